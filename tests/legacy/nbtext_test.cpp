// The no-bounds members of text and binary sources: the generated case
// table (tools/mknbtext_cases.py, models of the rules in Python integers,
// floats, Decimal and datetime) through every member by name, the member
// list against the library, the edge cases one by one, text in a multibyte
// set, and the parity of every number, money and bit member with its typed
// twin over a seeded sweep of texts.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "conv/conv_fixture.h"
#include "kel_charset_fixture.h"
#include "kel_conv.h"
#include "kel_dtnames.h"
#include "kel_nobounds.h"
#include "kel_numeric.h"
#include "kel_test_util.h"
#include "nbtext_cases.h"

namespace {

using kel_test::from_hex;
using kel_test::to_hex;

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

// The lookup goes by exported name, so the tests can drive the members from tables of strings. A
// missing name shows up as a null pointer, which the table tests check before they call through
// it.
NbFn member(const std::string &name) { return kel_test::member<NbFn>(name); }

// Overload for byte strings held in a std::string. It passes size() on, so embedded zero bytes are
// part of the dump instead of ending it.
std::string to_hex(const std::string &s) { return to_hex(reinterpret_cast<const uint8_t *>(s.data()), s.size()); }

// Size of the destination buffer in each Call, and also how far EveryModelCase checks for stray
// writes. Any maximum length used in a test has to stay within it; the random text copies go up to
// 48.
constexpr size_t kRoom = 64;
// The model case check spells this value out as the text "ee", so the two must be changed
// together.
constexpr uint8_t kFill = 0xEE;
// Must equal the marker the generated table uses for a length that the member did not set.
constexpr int32_t kUntouched = 12345;

// The inputs of a call that vary from test to test. The defaults describe a fixed-size
// destination: no flags, no maximum length, and a null attr, meaning text without character set
// attributes.
struct Settings {
    uint32_t flags = 0;
    int32_t maxlength = 0;
    uint8_t precision = 0, scale = 0;
    uint32_t options = 0, style = 0;
    const kel_char_attrib *attr = nullptr;
};

// What a call left behind. dst keeps the whole buffer, not just the written part, so that a test
// can also look at the bytes after the result.
struct Call {
    int32_t code;
    int32_t length;
    uint8_t dst[kRoom];
};

// One call: the source in a buffer of exactly its length (so that a read
// past it is caught under the sanitizers), the destination filled, the
// built-in month names and date order 1, the records' unread fields set to
// garbage that must survive.
Call run(NbFn fn, const std::vector<uint8_t> &src, const Settings &st) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[src.size() + 1]);
    // An empty vector may hand out a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!src.empty()) std::memcpy(exact.get(), src.data(), src.size());
    kelnb_conv_ctx ctx{};
    // Garbage in the caller's area shows up in the comparison below if a member clears or writes
    // it.
    std::memset(ctx.caller, 0xA5, sizeof ctx.caller);
    ctx.flags = st.flags;
    ctx.style = st.style;
    ctx.options = st.options;
    ctx.months = kel__get_months();
    ctx.short_months = kel__get_shortmonths();
    ctx.date_order = 1;
    ctx.attr = st.attr;
    // Taken after the last field is set and before the call; a field assigned below this line
    // would be reported as a change made by the member.
    const kelnb_conv_ctx ctx_before = ctx;
    kelnb_value s{};
    s.len_bytes = int32_t(src.size());
    s.user = 0x5A5A;
    // For an empty source this is the end of the one-byte allocation: not null, but with nothing
    // readable behind it, so a member that looks at a first byte without checking the length reads
    // out of bounds.
    s.data = src.empty() ? exact.get() + 1 : exact.get();
    const kelnb_value s_before = s;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    kelnb_value d{};
    // Preset so that a member returning without setting the length can be told from one that sets
    // it to 0. Both happen on failure: the rejected bintonum rows keep 12345, the rejected
    // bintotimea row gives 0.
    d.len_bytes = kUntouched;
    d.maxlen_bytes = st.maxlength;
    d.precision = st.precision;
    d.scale = st.scale;
    d.user = 0x5A5A;
    // The member writes straight into the Call that is returned; d itself ends with this function.
    d.data = c.dst;
    c.code = fn(&ctx, &s, &d);
    c.length = d.len_bytes;
    EXPECT_EQ(std::memcmp(&ctx, &ctx_before, sizeof ctx), 0) << "context changed";
    EXPECT_EQ(std::memcmp(&s, &s_before, sizeof s), 0) << "source record changed";
    EXPECT_EQ(d.user, 0x5A5A);
    EXPECT_EQ(d.maxlen_bytes, st.maxlength);
    return c;
}

std::vector<uint8_t> text_of(const std::string &t) { return {t.begin(), t.end()}; }

// The object's bytes as they lie in memory, so expected values follow the byte order of the
// machine the test runs on. With the low byte first, int32_t(-12) becomes f4 ff ff ff.
template <class T>
std::string bytes(T v) {
    return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

// ---- The generated cases ------------------------------------------------------

TEST(NbText, EveryModelCase) {
    for (const NbTextCase &k : kNbTextCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " room " + std::to_string(k.maxlength) +
                     " flags " + std::to_string(k.flags) + " p/s " + std::to_string(k.precision) + "/" +
                     std::to_string(k.scale) + " options " + std::to_string(k.options));
        const NbFn fn = member(k.member);
        // ASSERT leaves the whole test, so one missing member stops the table here instead of
        // calling through a null pointer.
        ASSERT_NE(fn, nullptr);
        Settings st;
        st.flags = k.flags;
        st.maxlength = k.maxlength;
        st.precision = k.precision;
        st.scale = k.scale;
        st.options = k.options;
        st.style = k.style;
        const std::vector<uint8_t> src = from_hex(k.src_hex);
        // Checks the table against itself: run() takes the length from the decoded bytes, so a row
        // whose src_len disagreed would otherwise test something other than what it says.
        ASSERT_EQ(int32_t(src.size()), k.src_len);
        const Call c = run(fn, src, st);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.length, k.length);
        const std::string pattern = k.expect;
        for (size_t i = 0; i < kRoom; ++i) {
            const std::string want = 2 * i < pattern.size() ? pattern.substr(2 * i, 2) : "ee";
            if (want != "??" && to_hex(&c.dst[i], 1) != want) {
                ADD_FAILURE() << "byte " << i << ": got " << to_hex(c.dst, pattern.size() / 2 + 2) << " want "
                              << pattern;
                // One report per row is enough, since the message already prints the bytes and the
                // whole pattern.
                break;
            }
        }
    }
}

// Every text and binary row of the member list is an exported member with
// model cases.
TEST(NbText, EveryListedMemberIsExportedAndModelled) {
    // The macro turns each KELNB_TEXT_MEMBER row of the included list into its first argument as a
    // string literal followed by a comma, so the array follows the list without a second copy of
    // the names.
    const char *const names[] = {
#define KELNB_TEXT_MEMBER(name, ...) #name,
#include "legacy/kelnb_members.def"
#undef KELNB_TEXT_MEMBER
    };
    // A fixed count, so that a row dropped from or added to the list is noticed; it has to be
    // updated together with the list.
    EXPECT_EQ(std::size(names), 45u);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(member(name), nullptr);
        // Set once some row of the generated table names this member. A listed member without
        // model cases fails here even though it is exported.
        bool modelled = false;
        for (const NbTextCase &k : kNbTextCases) modelled = modelled || std::strcmp(k.member, name) == 0;
        EXPECT_TRUE(modelled);
    }
}

// ---- Edge cases ---------------------------------------------------------------------

struct Edge {
    const char *member;
    // A std::string rather than a C string, because the binary rows contain zero bytes.
    std::string src;
    Settings st;
    // An empty string compares no bytes at all, which suits rows where just the code and the
    // length matter. To demand that nothing was written, a row gives fill bytes instead.
    std::string expect;  // compared over its length
    int32_t length;
    int32_t code;
};

// Settings for text destinations, where the maximum length decides whether the text is cut.
Settings room(int32_t m, uint32_t flags = 0) {
    Settings s;
    s.maxlength = m;
    s.flags = flags;
    return s;
}
// Settings for exact numerics. A negative m means the full storage length for precision p, which
// leaves every value from 0 up free as a real maximum; num(1, 0, 0, 1) uses that to offer one byte
// where two are needed.
Settings num(uint8_t p, uint8_t s, uint32_t options = 0, int32_t m = -1) {
    Settings st;
    st.precision = p;
    st.scale = s;
    st.options = options;
    st.maxlength = m >= 0 ? m : keln_num_getlen(p);
    return st;
}

TEST(NbText, EdgeCasesOfTheMembers) {
    // One fill byte. In a row it stands for a byte that must stay unwritten, either the whole
    // destination or the byte just after the result.
    const std::string ee(1, char(kFill));
    const double dmax = std::numeric_limits<double>::max();
    const float fmax = std::numeric_limits<float>::max();
    // Some values worked out: 300 is 0x12C, whose low byte 0x2C is 44. 1.25 rounded to scale 1 is
    // 1.3, stored as 13 (0x0d) after a sign byte that is 1 for negatives. "hello" fills a room of
    // 5 and leaves none for the terminator, hence -113. 86400000000 microseconds are exactly 24
    // hours, the first time out of range: the image is still copied, but with length 0 and -107.
    // Strings with zero bytes are built with an explicit length, as they would otherwise end at
    // the first zero.
    const Edge rows[] = {
        // Narrow char readers keep the low bits; the varchar ones write nothing.
        {"kelnb_chartoi1", "300", {}, bytes(uint8_t(44)), 1, -101},
        {"kelnb_varchartoi1", "300", {}, ee, 1, -101},
        {"kelnb_varchartoi2", "-32769", {}, ee + ee, 2, -101},
        {"kelnb_varchartoui2", "65536", {}, ee + ee, 2, -101},
        {"kelnb_chartoi4", "  -12  ", {}, bytes(int32_t(-12)), 4, 1},
        {"kelnb_chartoi4", "12a", {}, "", 4, -105},
        {"kelnb_chartoi4", "", {}, bytes(int32_t(0)), 4, 1},
        // Floats: the limits, underflow, the value of a number before other text.
        {"kelnb_chartoflt8", "1e999", {}, bytes(dmax), 8, -101},
        {"kelnb_chartoflt8", "1e-999", {}, bytes(0.0), 8, -102},
        {"kelnb_chartoflt8", "1.5x", {}, bytes(1.5), 8, -105},
        {"kelnb_chartoflt4", "1.5x", {}, ee, 0, -105},
        {"kelnb_chartoflt4", "1e39", {}, bytes(fmax), 0, -101},
        {"kelnb_varchartoflt4", "1e39", {}, bytes(fmax), 4, -101},
        {"kelnb_chartoflt4", "1e-50", {}, bytes(0.0f), 0, -102},
        {"kelnb_varchartoflt4", "1e-50", {}, bytes(0.0f), 4, -102},
        // No locale, no special values, no hexadecimal floats.
        {"kelnb_chartoflt8", "inf", {}, bytes(0.0), 8, -105},
        {"kelnb_chartoflt8", "nan", {}, bytes(0.0), 8, -105},
        {"kelnb_chartoflt8", "0x1p3", {}, bytes(0.0), 8, -105},
        {"kelnb_chartoflt8", "1,5", {}, bytes(1.0), 8, -105},
        {"kelnb_chartoflt8", "   ", {}, bytes(0.0), 8, 1},
        // Exact numerics: the rounding option.
        {"kelnb_chartonum", "1.25", num(3, 1), "", 3, -113},
        {"kelnb_chartonum", "1.25", num(3, 1, KELNB_OPT_ROUND), std::string("\x00\x00\x0d", 3), 3, 1},
        {"kelnb_chartonum", "-1.25", num(3, 1, KELNB_OPT_ROUND), std::string("\x01\x00\x0d", 3), 3, 1},
        // Text copies.
        {"kelnb_chartochar", "hello", room(3), "hel" + ee, 3, -113},
        {"kelnb_chartochar", "hello", room(5, KELNB_FMT_NULLTERM), "hello" + ee, 5, -113},
        {"kelnb_chartochar", "abc", room(6, KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT), "   abc" + ee, 6, 1},
        {"kelnb_chartochar", "abc", room(6, KELNB_FMT_PADBLANK | KELNB_FMT_NULLTERM), std::string("abc  \0", 6), 6, 1},
        {"kelnb_varchartovarchar", "abc", room(6, KELNB_FMT_PADBLANK), "abc" + ee, 3, 1},
        // Bit text.
        {"kelnb_chartobit", "+ 0", {}, std::string(1, '\0'), 1, 1},
        {"kelnb_chartobit", "+-1", {}, ee, 1, -105},
        {"kelnb_chartobit", "-5", {}, "\x01", 1, 1},
        {"kelnb_chartobit", "1.0", {}, ee, 1, -105},
        // Binary images.
        {"kelnb_bintonum", std::string("\x02\x01", 2), num(1, 0), ee, kUntouched, -107},
        {"kelnb_bintonum", std::string("\x00\x01", 2), num(1, 0), std::string("\x00\x01", 2) + ee, 2, 1},
        {"kelnb_bintonum", std::string("\x00\x01", 2), num(1, 0, 0, 1), ee, kUntouched, -101},
        {"kelnb_bintonum", std::string("\x00\x01\x00", 3), num(2, 0, 0, 3), ee, kUntouched, -101},
        {"kelnb_bintobigtime", bytes(uint64_t(86400000000)), {}, bytes(uint64_t(86400000000)), 0, -107},
        {"kelnb_bintobigtime", bytes(uint64_t(86399999999)), {}, bytes(uint64_t(86399999999)), 8, 1},
        {"kelnb_bintotimea", bytes(int32_t(-1)), {}, bytes(int32_t(-1)), 0, -107},
        {"kelnb_bintodatea", "\x01\x02\x03", {}, "\x01\x02\x03" + ee, 0, -107},
        {"kelnb_bintobit", std::string("\x00\x00\x05", 3), {}, "\x01", 1, 1},
        {"kelnb_bintobit", "", {}, std::string(1, '\0'), 1, 1},
    };
    for (const Edge &e : rows) {
        SCOPED_TRACE(std::string(e.member) + " " + to_hex(e.src));
        const Call c = run(member(e.member), text_of(e.src), e.st);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.length, e.length);
        // Bytes past the expected ones are not looked at, so a row has to end in a fill byte to
        // catch a write beyond the result.
        EXPECT_EQ(to_hex(c.dst, e.expect.size()), to_hex(e.expect));
    }
}

// Dates: the parser's rounding report, the context's style and order.
TEST(NbText, DateTextThroughTheContext) {
    Settings st;
    // Digits past the thousandths are rounded away; thousandths are not.
    Call c = run(member("kelnb_chartodatetime"), text_of("2000-01-05 10:20:30.1234"), st);
    EXPECT_EQ(c.code, -113);
    EXPECT_EQ(c.length, 8);
    // Day 36524 after 1 January 1900 is 1 January 2000, so the 5th is 36528. The time counts 1/300
    // seconds: 37230 s give 11169000, and .123 s adds 36.9, rounded to 37.
    EXPECT_EQ(to_hex(c.dst, 8), to_hex(bytes(int32_t(36528)) + bytes(uint32_t(11169037))));
    c = run(member("kelnb_chartodatetime"), text_of("2000-01-05 10:20:30.001"), st);
    // A thousandth is 0.3 of a 1/300 second tick, so the stored time cannot hold it, yet the code
    // stays 1: the report concerns the digits of the text, not the resolution of the ticks.
    EXPECT_EQ(c.code, 1);
    c = run(member("kelnb_varchartodatetime"), text_of("2000-01-05 10:20:30.1234"), st);
    EXPECT_EQ(c.code, -113);
    c = run(member("kelnb_chartotimea"), text_of("10:20:30.1234"), st);
    EXPECT_EQ(c.code, -113);
    // The same ticks as the second half of the datetime above, since timea holds the time of day
    // without the date.
    EXPECT_EQ(to_hex(c.dst, 4), to_hex(bytes(int32_t(11169037))));
    // The bigger forms keep microseconds: nothing rounded.
    c = run(member("kelnb_chartobigtime"), text_of("10:20:30.000001"), st);
    EXPECT_EQ(c.code, 1);
    // 10:20:30 is 37230 seconds, or 37230000000 microseconds, plus the one from the text.
    EXPECT_EQ(to_hex(c.dst, 8), to_hex(bytes(uint64_t(37230000001))));
    // 1/5/2000 is 5 January in month-day-year order, 1 May in day-month-year.
    c = run(member("kelnb_chartodatea"), text_of("1/5/2000"), st);
    EXPECT_EQ(to_hex(c.dst, 4), to_hex(bytes(int32_t(36528))));
    {
        // run() always sets date order 1, so the other order needs a context built by hand.
        std::vector<uint8_t> t = text_of("1/5/2000");
        kelnb_conv_ctx ctx{};
        ctx.months = kel__get_months();
        ctx.short_months = kel__get_shortmonths();
        ctx.date_order = 2;
        kelnb_value s{};
        s.len_bytes = int32_t(t.size());
        s.data = t.data();
        int32_t v = 0;
        kelnb_value d{};
        d.data = reinterpret_cast<uint8_t *>(&v);
        EXPECT_EQ(kelnb_chartodatea(&ctx, &s, &d), 1);
        // 1 May is 121 days after 1 January in the leap year 2000 (31 + 29 + 31 + 30), and 36524 +
        // 121 is 36645.
        EXPECT_EQ(v, 36645);
    }
}

// ---- Text in a multibyte set ---------------------------------------------------------

TEST(NbText, MultibyteTextThroughTheAttributes) {
    kel_test::SjisDescriptor sjis;
    // Without a built descriptor the attributes below would mean nothing, so the test stops here.
    ASSERT_EQ(sjis.built(), 1);
    Settings st;
    // The attributes belong to sjis, which therefore has to outlive every call made with these
    // settings.
    st.attr = sjis.get();
    // Full-width 1, 2 and 3.
    const std::string fw123 = "\x82\x50\x82\x51\x82\x52";
    Call c = run(member("kelnb_chartoi4"), text_of(fw123), st);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(to_hex(c.dst, 4), to_hex(bytes(int32_t(123))));
    c = run(member("kelnb_varchartoi2"), text_of(fw123), st);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(to_hex(c.dst, 2), to_hex(bytes(int16_t(123))));
    // Full-width 1, point, 5 as a float and an exact numeric.
    const std::string fw15 = "\x82\x50\x81\x44\x82\x54";
    c = run(member("kelnb_chartoflt8"), text_of(fw15), st);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(to_hex(c.dst, 8), to_hex(bytes(1.5)));
    Settings ns = num(5, 1);
    ns.attr = sjis.get();
    c = run(member("kelnb_varchartonum"), text_of(fw15), ns);
    EXPECT_EQ(c.code, 1);
    // 1.5 at scale 1 is the integer 15: a zero sign byte, then 0x0f in the last of the three
    // magnitude bytes.
    EXPECT_EQ(to_hex(c.dst, 4), to_hex(std::string("\x00\x00\x00\x0f", 4)));
    // Without the attributes the same bytes are no number.
    c = run(member("kelnb_chartoflt8"), text_of(fw15), {});
    EXPECT_EQ(c.code, -105);
    // Double-byte characters whose fourth byte starts a character: a room
    // of 4 takes 3 bytes (one-byte "a", then a whole character).
    const std::string mixed = "a\x82\x50\x82\x51";
    Settings cs = room(4);
    cs.attr = sjis.get();
    c = run(member("kelnb_chartochar"), text_of(mixed), cs);
    EXPECT_EQ(c.code, -113);
    EXPECT_EQ(c.length, 3);
    // The fourth byte must still be the fill: half a character is neither written nor counted in
    // the length.
    EXPECT_EQ(to_hex(c.dst, 4), to_hex("a\x82\x50" + std::string(1, char(kFill))));
    c = run(member("kelnb_varchartovarchar"), text_of(mixed), cs);
    EXPECT_EQ(c.length, 3);
    // Without attributes the bytes are cut where the room ends.
    c = run(member("kelnb_chartochar"), text_of(mixed), room(4));
    // Here the copy ends in 0x82, the first half of a character, because nothing tells the member
    // that the bytes belong in pairs.
    EXPECT_EQ(c.length, 4);
    EXPECT_EQ(c.code, -113);
}

// ---- Parity with the typed family ---------------------------------------------------

// Texts of digits, signs, blanks, points and exponents, some with a letter
// or a tab, and the limits of every width.
std::vector<std::string> sweep() {
    // The fixed seed makes every call return the same list, so all twins see the same texts and a
    // failure can be repeated.
    std::mt19937 rng(23);
    // 0, 1, 9 and the blank are repeated to make them more frequent, giving more leading zeros,
    // long runs and blanks between signs and digits.
    const std::string alphabet = "0123456789000111999  +-.eE";
    // Besides the integer limits, 214748.3647 and 922337203685477.5807 are the largest 4- and
    // 8-byte integers divided by 10000, the limits of the two money types.
    std::vector<std::string> v = {"0", "-0", "255", "256", "32767", "-32768", "65535", "2147483647", "-2147483648",
                                  "4294967295", "9223372036854775807", "-9223372036854775808",
                                  "18446744073709551615", "3.4028235e38", "3.4028234e38", "1e-46", "1e308", "1e309",
                                  "214748.3647", "922337203685477.5807", "1,000.25", " \t1", "1x", "+ 5"};
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        // 1 to 22 characters, which leaves room for more than the 20 digits of the largest
        // unsigned 8-byte integer.
        const int n = int(rng() % 22) + 1;
        for (int j = 0; j < n; ++j) t += alphabet[rng() % alphabet.size()];
        // About one text in 16 gets a character outside the alphabet at a random place, to reach
        // the error paths.
        if (rng() % 16 == 0) t[rng() % t.size()] = "x\t,"[rng() % 3];
        v.push_back(t);
    }
    return v;
}

// Pairs a no-bounds member with the typed one that reads the same kind of text. nb lacks the
// "kelnb_" prefix, which the test adds; typed is the full exported name.
struct Twin {
    const char *nb;
    const char *typed;
    int32_t dst_type;
    int32_t size;  // destination bytes compared; 0: an exact numeric
};

// Runs each text through both members and compares the codes, then the values where both
// succeeded. The branches in the loop list the places where the two families are allowed to
// differ.
TEST(NbText, SameValuesAsTheTypedTwins) {
    const Twin twins[] = {
        {"chartobit", "keln_chartobit", 11, 1},       {"chartoi1", "keln_chartoi1", 6, 1},
        {"chartoi2", "keln_chartoi2", 7, 2},          {"chartoi4", "keln_chartoi4", 8, 4},
        {"chartoi8", "keln_chartoi8", 30, 8},         {"chartoui2", "keln_chartoui2", 31, 2},
        {"chartoui4", "keln_chartoui4", 32, 4},       {"chartoui8", "keln_chartoui8", 33, 8},
        {"chartoflt4", "keln_chartoflt4", 9, 4},      {"chartoflt8", "keln_chartoflt8", 10, 8},
        {"chartonum", "keln_chartonum", 16, 0},       {"chartomny4", "keln_chartomny4", 15, 4},
        {"chartomoney", "keln_chartomoney", 14, 8},   {"varchartobit", "keln_varchartobit", 11, 1},
        {"varchartoi1", "keln_varchartoi1", 6, 1},    {"varchartoi2", "keln_varchartoi2", 7, 2},
        {"varchartoi4", "keln_varchartoi4", 8, 4},    {"varchartoi8", "keln_varchartoi8", 30, 8},
        {"varchartoui2", "keln_varchartoui2", 31, 2}, {"varchartoui4", "keln_varchartoui4", 32, 4},
        {"varchartoui8", "keln_varchartoui8", 33, 8}, {"varchartoflt4", "keln_varchartoflt4", 9, 4},
        {"varchartoflt8", "keln_varchartoflt8", 10, 8}, {"varchartonum", "keln_varchartonum", 16, 0},
        {"varchartomny4", "keln_varchartomny4", 15, 4}, {"varchartomoney", "keln_varchartomoney", 14, 8},
    };
    kel_test::TestContext tctx;
    size_t compared = 0;
    for (const Twin &t : twins) {
        const std::string name = std::string("kelnb_") + t.nb;
        const NbFn nb = member(name);
        const auto typed = reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, t.typed));
        ASSERT_NE(nb, nullptr) << name;
        ASSERT_NE(typed, nullptr) << t.typed;
        // Decides how the typed member gets its source: a varchar record (type 18) or the bare
        // bytes with their length in the format. The no-bounds member takes bytes and a length
        // either way.
        const bool varchar = name.rfind("kelnb_varchar", 0) == 0;
        const bool is_num = t.size == 0;
        const bool is_bit = t.dst_type == 11;
        const bool is_flt4 = t.dst_type == 9;
        const int32_t need = keln_num_getlen(30);
        for (const std::string &text : sweep()) {
            SCOPED_TRACE(name + " \"" + text + "\"");
            Settings st;
            if (is_num) st = num(30, 4);
            st.attr = kel_get_charattrib();
            const Call c = run(nb, text_of(text), st);
            kel_datafmt sf = kel_test::fmt(varchar ? 18 : 0, varchar ? 0 : int32_t(text.size()));
            kel_varchar vc = kel_test::varchar(text);
            const void *src = varchar ? static_cast<const void *>(&vc) : text.data();
            kel_datafmt df = kel_test::fmt(t.dst_type);
            df.precision = 30;
            df.scale = 4;
            uint8_t out[64];
            std::memset(out, kFill, sizeof out);
            int32_t typed_len = kUntouched;
            const int32_t tc = typed(tctx.get(), &sf, src, &df, out, &typed_len);
            // The typed numeric has two bytes in front of the sign and magnitude, which the
            // no-bounds image lacks; skipping them lines the two up.
            const uint8_t *tv = is_num ? out + 2 : out;
            const size_t n = is_num ? size_t(need) : size_t(t.size);
            if (is_bit) {
                // The bit rule reads digits without a range and checks the
                // whole text: where the
                // typed reader overflows it gives 1.
                // typed reader overflows gives 1, or -105 for what follows.
                if (tc == -101) {
                    // Either code is accepted because the bit reader goes on past the point where
                    // the typed one overflows: a long run of digits ending in x overflows there,
                    // while here the x makes it -105.
                    EXPECT_TRUE(c.code == 1 || c.code == -105) << c.code;
                    if (c.code == 1) {
                        EXPECT_EQ(c.dst[0], 1);
                    }
                } else {
                    EXPECT_EQ(c.code, tc);
                }
            } else if (is_num && varchar && tc == -101 && c.code == -113) {
                // Digits past the scale: -113 here, -101 in the typed varchar member.
            } else if (is_flt4 && tc == 1 && c.code == -101) {
                // A value above the largest float that rounds to it: clamped here.
                float f;
                std::memcpy(&f, out, 4);
                // 3.4028235e38 is such a text: it lies just above the largest float, about
                // 3.40282347e38, and rounds down to it. The typed member takes it as a success, so
                // its result must be exactly that maximum.
                EXPECT_EQ(f, std::numeric_limits<float>::max());
            } else {
                EXPECT_EQ(c.code, tc);
            }
            // After a failure the destinations are not compared. For exact numerics the lengths
            // are left out too, as the two layouts differ.
            if (tc == 1 && c.code == 1) {
                EXPECT_EQ(to_hex(c.dst, n), to_hex(tv, n));
                if (!is_num) {
                    EXPECT_EQ(c.length, typed_len);
                }
            }
            ++compared;
        }
    }
    // Guards against a loop that passes because it hardly ran: 26 twins times 3024 texts make
    // 78624 comparisons.
    EXPECT_GT(compared, 50000u);
}

// Text copies within one set: the same bytes, length and code, char
// destinations cut to the room and terminated by flag 0x1 alike.
TEST(NbText, TextCopiesSameAsTheTypedTwins) {
    kel_test::TestContext tctx;
    std::mt19937 rng(25);
    size_t compared = 0;
    for (const char *pair : {"chartochar", "varchartochar", "chartovarchar", "varchartovarchar"}) {
        const std::string p = pair;
        const NbFn nb = member("kelnb_" + p);
        const auto typed = reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, ("keln_" + p).c_str()));
        ASSERT_NE(typed, nullptr);
        const bool from_varchar = p.rfind("varchar", 0) == 0;
        // Looks at the last six characters, so "chartovarchar", which ends in "archar", is not
        // taken for a char destination.
        const bool to_char = p.size() >= 6 && p.compare(p.size() - 6, 6, "tochar") == 0;
        for (int i = 0; i < 600; ++i) {
            std::string text(1 + rng() % 40, ' ');
            for (char &ch : text) ch = char('a' + rng() % 26);
            // Rooms of 0 to 47 against texts of 1 to 40 characters give cut, exact and roomy
            // copies. A varchar destination gets 48, so its text is never cut.
            const int32_t m = to_char ? int32_t(rng() % 48) : 48;
            const uint32_t flags = to_char && rng() % 2 ? KELNB_FMT_NULLTERM : 0;
            SCOPED_TRACE(p + " \"" + text + "\" room " + std::to_string(m) + " flags " + std::to_string(flags));
            const Call c = run(nb, text_of(text), room(m, flags));
            kel_datafmt sf = kel_test::fmt(from_varchar ? 18 : 0, from_varchar ? 0 : int32_t(text.size()));
            kel_varchar vc = kel_test::varchar(text);
            const void *src = from_varchar ? static_cast<const void *>(&vc) : text.data();
            kel_datafmt df = kel_test::fmt(to_char ? 0 : 18, m, flags);
            uint8_t out[300];
            std::memset(out, kFill, sizeof out);
            int32_t len = kUntouched;
            const int32_t tc = typed(tctx.get(), &sf, src, &df, out, &len);
            EXPECT_EQ(c.code, tc);
            // m > 0 is needed because the checks below index byte m - 1; a room of 0 falls to the
            // plain comparison.
            if (to_char && tc == -113 && flags != 0 && m > 0) {
                // Cut text: the typed member puts its NUL in the last byte,
                // this family leaves the cut text unterminated.
                EXPECT_EQ(c.length, len);
                // With "hello" and a room of 5 the typed member gives "hell" and a NUL, this one
                // "hello". The first m - 1 bytes agree and the last is checked for each side
                // separately.
                EXPECT_EQ(to_hex(c.dst, size_t(m - 1)), to_hex(out, size_t(m - 1)));
                EXPECT_EQ(out[m - 1], 0);
                // Safe to index: a terminated copy is cut when the text and its NUL exceed the
                // room, so the text has at least m characters.
                EXPECT_EQ(c.dst[m - 1], uint8_t(text[size_t(m - 1)]));
            } else if (to_char) {
                EXPECT_EQ(c.length, len);
                EXPECT_EQ(to_hex(c.dst, size_t(c.length)), to_hex(out, size_t(len)));
            } else {
                int16_t n;
                // The typed varchar starts with a 2-byte length and the text follows it, while
                // here the length is in the destination record and the text starts at byte 0.
                std::memcpy(&n, out, 2);
                EXPECT_EQ(c.length, n);
                EXPECT_EQ(to_hex(c.dst, size_t(c.length)), to_hex(out + 2, size_t(n)));
            }
            ++compared;
        }
    }
    // Four pairs of 600 texts each.
    EXPECT_EQ(compared, 2400u);
}

// Binary: the bit of any nonzero byte (the typed member reads the first),
// the day numbers and ticks of datea and timea alike.
TEST(NbText, BinarySameAsTheTypedTwins) {
    std::mt19937 rng(24);
    kel_context zero_ctx{};
    const struct {
        const char *nb, *typed;
        int32_t dst_type;
    } twins[] = {{"kelnb_bintobit", "keln_bintobit", 11},
                 {"kelnb_bintodatea", "keln_bintodatea", 27},
                 {"kelnb_bintotimea", "keln_bintotimea", 28}};
    for (const auto &t : twins) {
        const NbFn nb = member(t.nb);
        const auto typed = reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, t.typed));
        ASSERT_NE(typed, nullptr);
        for (int i = 0; i < 4000; ++i) {
            // Four or five bytes: the fifth lets the date and time members see a source longer
            // than their value.
            std::vector<uint8_t> b(4 + rng() % 2);
            const int32_t pick = int32_t(rng() % 4);
            // A quarter of the values span all 32 bits, a quarter are day numbers from -700000 to
            // 2299999, and half run from 0 to 25999999, just past the 25920000 ticks of 1/300
            // second in a day, so both sides of the limits are hit.
            const int32_t v = pick == 0 ? int32_t(rng()) : pick == 1 ? int32_t(rng() % 3000000) - 700000
                                                                     : int32_t(rng() % 26000000);
            std::memcpy(b.data(), &v, 4);
            if (b.size() > 4) b[4] = uint8_t(rng());
            SCOPED_TRACE(std::string(t.nb) + " " + to_hex(b.data(), b.size()));
            const Call c = run(nb, b, {});
            kel_datafmt sf = kel_test::fmt(1, int32_t(b.size()));
            kel_datafmt df = kel_test::fmt(t.dst_type);
            uint8_t out[16];
            int32_t len = kUntouched;
            const int32_t tc = typed(&zero_ctx, &sf, b.data(), &df, out, &len);
            if (t.dst_type == 11) {
                bool any = false;
                for (uint8_t x : b) any = any || x != 0;
                // Worked out from the source itself, because the twins disagree when the first
                // byte is zero and a later one is not: 00 00 05 gives 1 here. The typed result is
                // therefore checked just for a nonzero first byte.
                EXPECT_EQ(c.dst[0], any ? 1 : 0);
                if (b[0] != 0) {
                    EXPECT_EQ(out[0], 1);
                }
                // The bit case ends here; its codes and lengths are not compared.
                continue;
            }
            EXPECT_EQ(c.code, tc);
            EXPECT_EQ(c.length, len);
            // out is not filled before the call, so its bytes are compared just when the value was
            // not rejected.
            if (tc != -107) {
                EXPECT_EQ(to_hex(c.dst, 4), to_hex(out, 4));
            }
        }
    }
}

}  // namespace
