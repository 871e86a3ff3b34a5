// The no-bounds members of integer and bit sources, the hexadecimal members
// and the frame: the generated case table (tools/mknbconv_cases.py, a model
// of the rules in Python integers) through every member by name, the edge
// cases one by one, the member list against the library, hexadecimal text
// through character attributes, and the parity of every member with its
// typed twin over a seeded sweep.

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
#include "kel_nobounds.h"
#include "kel_numeric.h"
#include "kel_test_util.h"
#include "nbconv_cases.h"

namespace {

using kel_test::from_hex;
using kel_test::to_hex;

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

NbFn member(const std::string &name) { return kel_test::member<NbFn>(name); }

// expect_bytes scans this whole room, so a write anywhere past the expected bytes shows up. A
// pattern has to leave at least two bytes of it free, because the failure message prints two bytes
// beyond the pattern.
constexpr size_t kRoom = 512;
constexpr uint8_t kFill = 0xEE;
// Loaded into the destination length before the call. A row that expects 12345 afterwards says
// that the member stored no length, which is a different result from storing 0.
constexpr int32_t kUntouched = 12345;

// What a member left behind, returned by value so the checks can run after the buffers and records
// inside run are gone.
struct Call {
    int32_t code;
    int32_t length;
    uint8_t dst[kRoom];
};

// One call: the source at an odd address, the destination filled, the
// context's caller bytes and the records' unread fields set to garbage
// that must survive.
Call run(NbFn fn, const std::vector<uint8_t> &src, int32_t src_len, uint32_t flags, int32_t maxlength,
         uint8_t precision = 0, uint8_t scale = 0, uint8_t token = 0, const kel_char_attrib *attr = nullptr) {
    // One byte in front makes the address odd; the other eight stay zero behind the source. An
    // empty source therefore still has a valid pointer, and a read of up to eight bytes from it
    // stays inside the allocation even when src_len is 0.
    std::vector<uint8_t> unaligned(src.size() + 9);
    // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (!src.empty()) std::memcpy(unaligned.data() + 1, src.data(), src.size());
    kelnb_conv_ctx ctx{};
    std::memset(ctx.caller, 0xA5, sizeof ctx.caller);
    ctx.flags = flags;
    ctx.attr = attr;
    // Copied only after the caller bytes, flags and attributes are set, because the memcmp after
    // the call compares the whole context with this copy.
    const kelnb_conv_ctx ctx_before = ctx;
    kelnb_value s{};
    s.len_bytes = src_len;
    s.user = 0x5A5A;
    s.data = unaligned.data() + 1;
    const kelnb_value s_before = s;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    kelnb_value d{};
    d.len_bytes = kUntouched;
    d.maxlen_bytes = maxlength;
    d.precision = precision;
    d.scale = scale;
    d.token = token;
    d.user = 0x5A5A;
    d.data = c.dst;
    c.code = fn(&ctx, &s, &d);
    c.length = d.len_bytes;
    EXPECT_EQ(std::memcmp(&ctx, &ctx_before, sizeof ctx), 0) << "context changed";
    EXPECT_EQ(std::memcmp(&s, &s_before, sizeof s), 0) << "source record changed";
    EXPECT_EQ(d.user, 0x5A5A);
    EXPECT_EQ(d.maxlen_bytes, maxlength);
    EXPECT_EQ(d.data, c.dst);
    return c;
}

// The whole image: the pattern's bytes ("??" open), the fill after it.
void expect_bytes(const Call &c, const std::string &pattern) {
    const size_t n = pattern.size() / 2;
    for (size_t i = 0; i < kRoom; ++i) {
        const std::string want = i < n ? pattern.substr(2 * i, 2) : "ee";
        if (want == "??") continue;
        if (to_hex(&c.dst[i], 1) != want) {
            // Only the first mismatch is reported, then the function returns; otherwise one wrong
            // length could add hundreds of failures for a single case.
            ADD_FAILURE() << "byte " << i << ": got " << to_hex(c.dst, n + 2) << " want " << pattern;
            return;
        }
    }
}

// Gives the object representation in the host's byte order. The argument's type sets the number of
// bytes, which is why the rows spell out casts such as int16_t(-1) for two bytes.
template <class T>
std::vector<uint8_t> bytes_of(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Copies by the string's length, so embedded zero bytes are kept and no terminator is added.
std::vector<uint8_t> text_of(const std::string &t) { return {t.begin(), t.end()}; }

// ---- The generated cases ------------------------------------------------------

TEST(NbConv, EveryModelCase) {
    for (const NbCase &k : kNbCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " len " + std::to_string(k.src_len) + " room " +
                     std::to_string(k.maxlength) + " flags " + std::to_string(k.flags) + " p/s " +
                     std::to_string(k.precision) + "/" + std::to_string(k.scale) + " token " +
                     std::to_string(k.token));
        const NbFn fn = member(k.member);
        // A missing member ends the test here, because the next statement would call through a
        // null pointer.
        ASSERT_NE(fn, nullptr);
        // The source bytes and the source length are separate columns, so a row can give a length
        // that differs from the bytes supplied.
        const Call c = run(fn, from_hex(k.src_hex), k.src_len, k.flags, k.maxlength, k.precision, k.scale, k.token);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.length, k.length);
        expect_bytes(c, k.expect);
    }
}

// Every integer, bit and hexadecimal row of the member list is an exported
// member with model cases (the other sources have tables of their own).
TEST(NbConv, EveryListedMemberIsExportedAndModelled) {
    // The member list is included with two row macros defined to yield just the stringified name,
    // so this array follows the list without being edited. The macros are undefined again because
    // the parity rows further down include the same list with another definition.
    const char *const names[] = {
#define KELNB_INT_MEMBER(name, ...) #name,
#define KELNB_HEX_MEMBER(name, ...) #name,
#include "legacy/kelnb_members.def"
#undef KELNB_INT_MEMBER
#undef KELNB_HEX_MEMBER
    };
    // The count is pinned on purpose: adding or removing an integer, bit or hexadecimal row in the
    // list fails here until the number is changed with it.
    EXPECT_EQ(std::size(names), 128u);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(member(name), nullptr);
        // Names are compared by content, since the two tables hold separate literals whose
        // addresses need not match. Once a case is found, the short circuit skips the remaining
        // comparisons.
        bool modelled = false;
        for (const NbCase &k : kNbCases) modelled = modelled || std::strcmp(k.member, name) == 0;
        EXPECT_TRUE(modelled);
    }
}

// ---- Edge cases ---------------------------------------------------------------------

struct Edge {
    // Only as many bytes as the expected text holds are compared, unlike the full scan of the
    // model cases. A closing \xee in a row therefore extends the check by one byte, proving that
    // the member stopped there, and a row of just "\xee" shows that the first byte was not
    // written.
    const char *member;
    std::vector<uint8_t> src;
    int32_t maxlength;
    uint32_t flags;
    uint8_t precision, scale;
    std::string expect;  // bytes as text; compared over its length
    int32_t length;
    int32_t code;
};

// Some rows come in pairs around a limit. Four-byte money counts ten-thousandths, so 214748
// becomes 2147480000 and fits, while 214749 would be 2147490000, above INT32_MAX, and gives the
// limit with -101. For num, -5 at scale 2 is 500, or 0x01f4, stored high byte first behind a sign
// byte of 1: 01 00 00 00 01 f4. INT64_MIN takes 20 characters, so a room of 20 holds it, but not
// with a terminator as well.
TEST(NbConv, EdgeCasesOfTheMembers) {
    // This is 6144 below 2^63. Doubles just under 2^63 are 1024 apart, so it is exact, and
    // INT64_MAX, which would round up to 2^63 itself, is expected to stop here with code 1. The
    // neighbouring row with 9223372036854769699 is 35 higher and reaches the same double by
    // ordinary rounding.
    const double top8 = 9223372036854769664.0;
    // The unsigned counterpart, 51200 below 2^64. Doubles are 2048 apart there, so this value is
    // exact too.
    const double utop8 = 18446744073709500416.0;
    // Turns a value into its raw bytes as a string with an explicit size, so zero bytes inside it
    // survive. The type of the argument decides how many bytes the row compares.
    const auto s = [](auto v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); };
    // The hexadecimal rows show which end is kept. Writing 255 into a room of 2 leaves the lowest
    // digit and the terminator, "F" and a zero byte, with -101. Reading "123456789" into four
    // bytes keeps the first eight digits, 0x12345678, with -113; leading zeros do not count
    // towards the eight, so "0000000123456789" gives the same. A trailing blank is not skipped:
    // "12 " gives value 0, length 0 and -105.
    const Edge rows[] = {
        {"kelnb_i2toui2", bytes_of(int16_t(-1)), 0, 0, 0, 0, s(uint16_t(0)), 0, -101},
        {"kelnb_i4toui2", bytes_of(int32_t(-1)), 0, 0, 0, 0, s(uint16_t(0)), 2, -101},
        {"kelnb_i4toi2", bytes_of(int32_t(32768)), 0, 0, 0, 0, s(int16_t(32767)), 2, -101},
        {"kelnb_i4toi2", bytes_of(int32_t(-32769)), 0, 0, 0, 0, s(int16_t(-32768)), 2, -101},
        {"kelnb_i8toflt8", bytes_of(INT64_MAX), 0, 0, 0, 0, s(top8), 8, 1},
        {"kelnb_i8toflt8", bytes_of(int64_t(9223372036854769699)), 0, 0, 0, 0, s(9223372036854769664.0), 8, 1},
        {"kelnb_i8tochar", bytes_of(INT64_MIN), 20, 0, 0, 0, "-9223372036854775808", 20, 1},
        {"kelnb_i8tochar", bytes_of(INT64_MIN), 20, KELNB_FMT_NULLTERM, 0, 0, "", 20, -101},
        {"kelnb_i8tochar", bytes_of(INT64_MIN), 25, KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT, 0, 0,
         "     -9223372036854775808", 25, 1},
        {"kelnb_i1tochar", {255}, 8, 0, 0, 0, "255", 3, 1},
        {"kelnb_bittochar", {2}, 8, 0, 0, 0, "\xee", kUntouched, -107},
        {"kelnb_bittochar", {1}, 0, 0, 0, 0, "\xee", 1, -101},
        {"kelnb_i4tovarchar", bytes_of(int32_t(100)), 2, 0, 0, 0, "\xee", 2, -101},
        {"kelnb_i4tonum", bytes_of(int32_t(12345)), 3, 0, 4, 0, "", 3, -101},
        {"kelnb_i4tonum", bytes_of(int32_t(12345)), 3, 0, 0, 0, "\xee", 3, -103},
        {"kelnb_ui8toi8", bytes_of(uint64_t(1) << 63), 0, 0, 0, 0, s(INT64_MAX), 8, -101},
        {"kelnb_ui8toflt8", bytes_of(UINT64_MAX), 0, 0, 0, 0, s(utop8), 8, 1},
        {"kelnb_ui4tomny4", bytes_of(uint32_t(214748)), 0, 0, 0, 0, s(int32_t(2147480000)), 4, 1},
        {"kelnb_ui4tomny4", bytes_of(uint32_t(214749)), 0, 0, 0, 0, s(INT32_MAX), 4, -101},
        {"kelnb_ui8tochar", bytes_of(UINT64_MAX), 20, 0, 0, 0, "18446744073709551615", 20, 1},
        // 8-byte money beyond its range holds the nearest limit.
        {"kelnb_i8tomoney", bytes_of(INT64_MIN), 0, 0, 0, 0, s(INT32_MIN) + s(uint32_t(0)), 8, -101},
        {"kelnb_ui8tomoney", bytes_of(UINT64_MAX), 0, 0, 0, 0, s(INT32_MAX) + s(UINT32_MAX), 8, -101},
        // A num room below what the precision needs: nothing written.
        {"kelnb_i4tonum", bytes_of(int32_t(5)), 4, 0, 10, 0, "\xee\xee\xee\xee\xee", 4, -101},
        {"kelnb_i4tonum", bytes_of(int32_t(-5)), 6, 0, 10, 2, std::string("\x01\x00\x00\x00\x01\xf4\xee", 7), 6, 1},
        // Hexadecimal text.
        {"kelnb_i4tohex", bytes_of(int32_t(255)), 9, 0, 0, 0, std::string("000000FF\0", 9), kUntouched, 1},
        {"kelnb_i4tohex", bytes_of(int32_t(255)), 2, 0, 0, 0, std::string("F\0\xee", 3), kUntouched, -101},
        {"kelnb_i4tohex", bytes_of(int32_t(255)), 1, 0, 0, 0, "\xee", kUntouched, -105},
        {"kelnb_i8tohex", bytes_of(int64_t(-1)), 17, 0, 0, 0, std::string("FFFFFFFFFFFFFFFF\0", 17), kUntouched, 1},
        {"kelnb_hextoi4", text_of("0x00ff"), 0, 0, 0, 0, s(int32_t(255)), 4, 1},
        {"kelnb_hextoi4", text_of("0X1a2B"), 0, 0, 0, 0, s(int32_t(6699)), 4, 1},
        {"kelnb_hextoi4", text_of(""), 0, 0, 0, 0, s(int32_t(0)), 4, 1},
        {"kelnb_hextoi4", text_of("0x"), 0, 0, 0, 0, s(int32_t(0)), 4, 1},
        {"kelnb_hextoi4", text_of("123456789"), 0, 0, 0, 0, s(int32_t(0x12345678)), 4, -113},
        {"kelnb_hextoi4", text_of("0000000123456789"), 0, 0, 0, 0, s(int32_t(0x12345678)), 4, -113},
        {"kelnb_hextoi4", text_of("12 "), 0, 0, 0, 0, s(int32_t(0)), 0, -105},
        {"kelnb_hextoi8", std::vector<uint8_t>(256, '0'), 0, 0, 0, 0, "\xee", kUntouched, -101},
    };
    for (const Edge &e : rows) {
        SCOPED_TRACE(std::string(e.member) + " " + to_hex(e.src.data(), e.src.size()));
        const Call c = run(member(e.member), e.src, int32_t(e.src.size()), e.flags, e.maxlength, e.precision, e.scale);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.length, e.length);
        // Both sides are compared as hexadecimal text, so zero and fill bytes are readable when a
        // row fails.
        EXPECT_EQ(to_hex(c.dst, e.expect.size()),
                  to_hex(reinterpret_cast<const uint8_t *>(e.expect.data()), e.expect.size()));
    }
}

TEST(NbConv, FrameEdgeCases) {
    // The same four NaN bytes go through twice with only the token changed. With 0x3B the member
    // reports -107 but has still copied the bytes and set the length; with 0x3A it reports
    // success. The result thus depends on the token in the destination record, not on the bytes
    // alone.
    const std::vector<uint8_t> nan4 = bytes_of(std::numeric_limits<float>::quiet_NaN());
    Call c = run(member("kelnb_anytofixed"), nan4, 4, 0, 8, 0, 0, 0x3B);
    EXPECT_EQ(c.code, -107);
    EXPECT_EQ(c.length, 4);
    EXPECT_EQ(std::memcmp(c.dst, nan4.data(), 4), 0);
    c = run(member("kelnb_anytofixed"), nan4, 4, 0, 8, 0, 0, 0x3A);
    EXPECT_EQ(c.code, 1);
    // Ten bytes into eight: cut, not padded.
    c = run(member("kelnb_anytofixed"), text_of("0123456789"), 10, KELNB_FMT_PADZERO, 8);
    EXPECT_EQ(c.code, -113);
    EXPECT_EQ(c.length, 8);
    // Nine bytes are read from a room of eight, so the last one must still be the fill.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(c.dst), 9), "01234567\xee");
    c = run(member("kelnb_anytofixed"), text_of("abc"), 3, KELNB_FMT_PADZERO, 8);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(c.length, 8);
    // The explicit size is needed because the literal contains zero bytes: three of text, five of
    // padding, then the untouched fill.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(c.dst), 9), std::string("abc\0\0\0\0\0\xee", 9));
    // A fixed result pads with zero bytes where text refuses the two flags.
    c = run(member("kelnb_anytofixed"), text_of("abc"), 3, KELNB_FMT_PADZERO | KELNB_FMT_PADBLANK, 5);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(c.dst), 5), std::string("abc\0\0", 5));
    c = run(member("kelnb_i4tochar"), bytes_of(int32_t(123)), 4, KELNB_FMT_PADZERO | KELNB_FMT_PADBLANK, 8);
    EXPECT_EQ(c.code, -106);
    // An empty source is a success of length 0, not an error.
    c = run(member("kelnb_anytovar"), {}, 0, 0, 8);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(c.length, 0);
    // Three bytes right-aligned in eight; with a terminator too, refused.
    c = run(member("kelnb_i4tochar"), bytes_of(int32_t(123)), 4, KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT, 8);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(c.length, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(c.dst), 9), "     123\xee");
    c = run(member("kelnb_i4tochar"), bytes_of(int32_t(123)), 4,
            KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT | KELNB_FMT_NULLTERM, 8);
    EXPECT_EQ(c.code, -106);
}

// ---- Hexadecimal text in a multibyte set ---------------------------------------------

TEST(NbConv, HexTextFoldsThroughTheAttributes) {
    // Both descriptors have to outlive the loop below, because the rows keep raw pointers to their
    // attribute tables.
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    kel_test::BrokenSjisDescriptor broken;
    ASSERT_EQ(broken.built(), 1);
    struct Row {
        std::string text;
        const kel_char_attrib *attr;
        uint32_t value;
        int32_t length, code;
    };
    // Characters are folded before digits are read: the first row is eight bytes but four
    // characters, and gives 0x1F. In the second row the literal is split after \x50 because the
    // digits 2 and 3 would otherwise be taken into the hexadecimal escape.
    const Row rows[] = {
        // Full-width 0, x, 1 and F: "0x1F".
        {"\x82\x4f\x82\x98\x82\x50\x82\x65", sjis.get(), 0x1F, 4, 1},
        // A full-width 1 then ASCII digits.
        {"\x82\x50" "23", sjis.get(), 0x123, 4, 1},
        // A kanji has no ASCII equivalent: copied, not a digit.
        {"1\x88\x9f", sjis.get(), 0, 0, -105},
        // A lead byte cut by the length.
        {"12\x82", sjis.get(), 0, 0, -105},
        // Without attributes the bytes stand as they are.
        {"\x82\x50", nullptr, 0, 0, -105},
        // Lengths of 0 and 15 in the table: the walk ends inside the text.
        {std::string("\x00\x03\x06", 3), broken.get(), 0, 0, -105},
        {"0369", broken.get(), 0x369, 4, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(to_hex(reinterpret_cast<const uint8_t *>(r.text.data()), r.text.size()));
        // The room is 0 here, yet the good rows expect a length of 4: a four-byte integer result
        // does not depend on the maximum length.
        const Call c = run(member("kelnb_hextoi4"), text_of(r.text), int32_t(r.text.size()), 0, 0, 0, 0, 0, r.attr);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.length, r.length);
        uint32_t v;
        std::memcpy(&v, c.dst, 4);
        // The destination starts as fill, so the failing rows, which expect 0, show that the
        // member stores a zero on bad text instead of leaving the bytes alone.
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(c.dst[4], kFill);
    }
}

// ---- Parity with the typed family -------------------------------------------------------

struct Row {
    const char *name;
    const char *source;
    const char *destination;
};
// Only the integer and bit rows are taken for the parity sweep. Source and destination become
// strings, which datatype_of maps to type numbers; the rule and length columns are dropped.
const Row kRows[] = {
#define KELNB_INT_MEMBER(name, source, destination, rule, length) {#name, #source, #destination},
#include "legacy/kelnb_members.def"
#undef KELNB_INT_MEMBER
};

// The table holds capitals for sources such as UI2 and mixed case for destinations such as Ui2; I4
// and its like need one entry. An unknown name gives -1, and the parity test uses the result as a
// table index, so a new name in the member list needs its entry here first.
int32_t datatype_of(const std::string &k) {
    static const std::pair<const char *, int32_t> types[] = {
        {"BIT", 11}, {"I1", 6},    {"I2", 7},     {"I4", 8},    {"I8", 30},      {"UI2", 31},
        {"UI4", 32}, {"UI8", 33},  {"Bit", 11},   {"Ui2", 31},  {"Ui4", 32},     {"Ui8", 33},
        {"Flt4", 9}, {"Flt8", 10}, {"Num", 16},   {"Mny4", 15}, {"Money", 14},   {"Char", 0},
        {"Varchar", 18}};
    for (const auto &[name, type] : types)
        if (k == name) return type;
    return -1;
}

size_t size_of(const std::string &source) {
    if (source == "BIT" || source == "I1") return 1;
    if (source == "I2" || source == "UI2") return 2;
    if (source == "I4" || source == "UI4") return 4;
    return 8;
}

// The values of the sweep: every bit length, both signs, the limits.
std::vector<uint64_t> sweep() {
    // A fixed seed makes each call return the same values, so the members are compared on the same
    // inputs and a failure repeats.
    std::mt19937_64 rng(22);
    std::vector<uint64_t> v = {0, 1, 2, UINT64_MAX, uint64_t(1) << 63, (uint64_t(1) << 63) - 1};
    for (int bits = 1; bits <= 64; ++bits)
        for (int i = 0; i < 24; ++i) {
            // The mask keeps the lowest bits, for example 7 for three bits. The full width takes
            // the number as drawn, since shifting a 64-bit value by 64 is undefined.
            const uint64_t x = bits == 64 ? rng() : rng() & ((uint64_t(1) << bits) - 1);
            v.push_back(x);
            // Unsigned negation wraps, so 5 is joined by a pattern whose low one, two, four or
            // eight bytes read as -5.
            v.push_back(uint64_t(0) - x);
        }
    return v;
}

// The reported dimension is dropped here; the caller steps through the table with KEL_CONV_DIM, so
// the two have to agree.
const kel_conv_cell *builtin() {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table;
}

TEST(NbConv, SameValuesAsTheTypedTwins) {
    kel_context zero_ctx{};
    size_t compared = 0;
    for (const Row &r : kRows) {
        const std::string name = r.name;
        // Removes the six characters of "kelnb_", so kelnb_i4tochar is paired with keln_i4tochar.
        const std::string twin = "keln_" + name.substr(6);
        // The unsigned sources' twins are reached through their cells only.
        kel_conv_fn typed = builtin()[datatype_of(r.source) * KEL_CONV_DIM + datatype_of(r.destination)].fn;
        // The conversion table comes first, and an empty cell falls back to the exported symbol of
        // the twin's name. Both routes must give a function with the kel_conv_fn signature.
        if (typed == nullptr) typed = reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, twin.c_str()));
        if (typed == nullptr) {
            // bit to money has no typed twin.
            EXPECT_TRUE(name == "kelnb_bittomny4" || name == "kelnb_bittomoney") << name;
            continue;
        }
        const NbFn nb = member(name);
        ASSERT_NE(nb, nullptr) << name;
        const std::string dest = r.destination;
        const size_t size = size_of(r.source);
        const bool is_num = dest == "Num";
        const bool is_text = dest == "Char" || dest == "Varchar";
        const int32_t need = keln_num_getlen(30);
        for (uint64_t raw : sweep()) {
            // A bit source accepts 0 and 1; the edge cases show 2 refused with -107, so the sweep
            // keeps just the lowest bit.
            if (std::string(r.source) == "BIT") raw &= 1;
            std::vector<uint8_t> src(size);
            std::memcpy(src.data(), &raw, size);  // the low bytes of the pattern
            SCOPED_TRACE(name + " " + to_hex(src.data(), size));
            // This family.
            const Call c = run(nb, src, 0, 0, is_num ? need : 64, 30, 4);
            // The typed twin.
            kel_datafmt sf = kel_test::fmt(datatype_of(r.source));
            kel_datafmt df = kel_test::fmt(datatype_of(dest), is_text ? 64 : 0);
            df.precision = 30;
            df.scale = 4;
            uint8_t out[300];
            std::memset(out, kFill, sizeof out);
            int32_t typed_len = kUntouched;
            const int32_t typed_code = typed(&zero_ctx, &sf, src.data(), &df, out, &typed_len);
            // Codes: a value below the range is -102 in some typed cells.
            if (typed_code == -102)
                EXPECT_EQ(c.code, -101);
            else
                EXPECT_EQ(c.code, typed_code);
            if (is_num) {
                EXPECT_EQ(c.length, need);
                // The twin's num begins with two bytes that this family does not write, hence out
                // + 2. On failure only the code and the length are compared.
                if (c.code == 1) {
                    EXPECT_EQ(to_hex(c.dst, size_t(need)), to_hex(out + 2, size_t(need)));
                }
            } else if (dest == "Char") {
                // The length has to match before it is used as the size of the byte comparison, so
                // this check ends the test.
                ASSERT_EQ(c.length, typed_len);
                EXPECT_EQ(to_hex(c.dst, size_t(c.length)), to_hex(out, size_t(typed_len)));
            } else if (dest == "Varchar") {
                int16_t n;
                // The twin's varchar is a two-byte length followed by the text, while this family
                // puts the length in the record and the text at the start.
                std::memcpy(&n, out, 2);
                ASSERT_EQ(c.length, n);
                EXPECT_EQ(to_hex(c.dst, size_t(n)), to_hex(out + 2, size_t(n)));
            } else {
                // Lengths: the i2 rows to unsigned types set 0 on failure.
                if (c.code != 1 && name.rfind("kelnb_i2toui", 0) == 0)
                    EXPECT_EQ(c.length, 0);
                else
                    EXPECT_EQ(c.length, typed_len);
                // The bytes are compared on failure too, so for a value out of range both families
                // must store the same limit.
                EXPECT_EQ(to_hex(c.dst, size_t(typed_len)), to_hex(out, size_t(typed_len)));
            }
            ++compared;
        }
    }
    // The sweep has 6 + 64 * 24 * 2 = 3078 values, so at least four members must have been
    // compared; a list that came out empty cannot pass.
    EXPECT_GT(compared, 10000u);
}

}  // namespace
