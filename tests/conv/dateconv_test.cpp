// The date and time members: the text of every date style in each locale
// of the default tree, and conversions between the forms on seeded random
// values, both against the model of tools/mkdateconv_expect.py; the text
// route's cuts, finishing and fallbacks; the entry checks; the locale date
// conventions; the current time through its seam, alone and on threads.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "conv/dateconv_expect.h"
#include "conv_fixture.h"
#include "intl/dtloc_session.h"
#include "kel_conv.h"
#include "kel_curtime.h"
#include "kel_datetime.h"
#include "kel_dtloc.h"
#include "kel_test_util.h"

namespace {

using kel_test::fmt;

// Bits of the format's flags. With kNullTerm the terminator counts in the returned length, so a
// 19-byte text returns 20, but a cut text gets no NUL. With kPadBlank the rest of the room is
// filled with blanks and the returned length is the whole room.
constexpr uint32_t kNullTerm = 1, kPadBlank = 4;

// The built-in table is flat and row-major: row is the source datatype, col the destination, and
// dim the row length. The bounds are not checked, so both must be below dim. An entry can be null
// where no conversion is registered, which is why callers test the result before using it.
kel_conv_fn cell(int32_t row, int32_t col) {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table[row * int32_t(dim) + col].fn;
}

// Holds only for the date and time datatypes used in this file: 12, 35 and 36 take eight bytes,
// and the rest, such as 13 and 28, take four.
int32_t size_of(int32_t type) { return type == 12 || type == 35 || type == 36 ? 8 : 4; }

// A session of the default tree with the locales of the text tests loaded;
// the context's default locale is "default" (utf8, us_english).
struct TreeLocales {
    kel_test::DtSession s;
    std::map<std::string, kel_locale *> loc;
    std::map<std::string, kel_intl_entry *> entry;

    // A constructor cannot use ASSERT_EQ, which returns from the function, so a failed load is
    // recorded by name and the loop goes on. Each locale is kept under its name, so a test can
    // switch between them without loading again.
    TreeLocales() {
        for (const char *name : {"default", "us_english", "french", "german", "spanish", "japanese"}) {
            kel_intl_entry *e = nullptr;
            EXPECT_EQ(s.load(name, &e), 1) << name;
            entry[name] = e;
            loc[name] = s.locale(e);
        }
        kel_intl_entry *d = entry["default"];
        // All six categories of the default locale point at one entry. The tests that pass a null
        // locale get their answers from it.
        s.def.collate = s.def.ctype = s.def.message = s.def.monetary = s.def.numeric = s.def.time = d;
    }
    kel_context *ctx() { return &s.ctx; }
};

// Days count from 1900-01-01 and ticks are 1/300 second, so an hour is 1080000 ticks and a minute
// 18000. For kJan2, 106 years of 365 days plus 26 leap days plus one day give 38717, and 9:05
// gives 9720000 + 90000 = 9810000 ticks.
kel_datetime dt(int32_t days, uint32_t ticks) { return kel_datetime{days, ticks}; }
// 2006-01-02 09:05:00.
const kel_datetime kJan2 = dt(38717, 9 * 1080000 + 5 * 18000);

// ---- Text against the model -----------------------------------------------------

TEST(DateText, EveryStyleInEachLocaleOfTheTree) {
    TreeLocales t;
    std::string cur_locale;
    int32_t cur_style = -1;
    size_t n = 0;
    for (const kel_test::DateTextCase &c : kel_test::kDateTextCases) {
        kel_locale *loc = t.loc.at(c.locale);
        // The style is stored in the locale and stays until it is set again, so it is set only
        // when the case's locale or style differs from the one before. The empty starting name
        // makes the first case set it too.
        if (c.locale != cur_locale || c.style != cur_style) {
            ASSERT_EQ(keln_intl_set_dtfmt(t.ctx(), loc, &c.style), 1);
            cur_locale = c.locale;
            cur_style = c.style;
        }
        SCOPED_TRACE(std::string(c.locale) + " style " + std::to_string(c.style) + " type " +
                     std::to_string(c.src_type));
        const kel_datafmt src = fmt(c.src_type, size_of(c.src_type));
        // The function comes from column 0 in either case, but a source of type 13 gets a format
        // that says 22. The text member must therefore accept both destination datatypes.
        kel_datafmt dst = fmt(c.src_type == 13 ? 22 : 0, 64);
        dst.locale = loc;
        std::array<char, 80> out;
        out.fill('#');
        // A length no call returns, so a member that forgets to set the result length fails the
        // check below.
        int32_t rl = -7;
        ASSERT_EQ(cell(c.src_type, 0)(t.ctx(), &src, c.src, &dst, out.data(), &rl), PV_SUCCEED);
        ASSERT_EQ(rl, c.text_len);
        EXPECT_EQ(std::string(out.data(), size_t(rl)), std::string(c.text, size_t(c.text_len)));
        EXPECT_EQ(out[size_t(rl)], '#');  // no flags: nothing after the text

        // For a varchar the returned length is that of the whole structure, 258, whatever the
        // text; the length of the text itself is in v.len.
        kel_datafmt vdst = fmt(18, 258);
        vdst.locale = loc;
        kel_varchar v{};
        rl = -7;
        ASSERT_EQ(cell(c.src_type, 18)(t.ctx(), &src, c.src, &vdst, &v, &rl), PV_SUCCEED);
        EXPECT_EQ(rl, 258);
        EXPECT_EQ(std::string(v.str, size_t(v.len)), std::string(c.text, size_t(c.text_len)));
        ++n;
    }
    // Guards against an empty or shortened case table, with which the loop would pass without
    // testing much: more than 432 cases must have run.
    EXPECT_GT(n, 6u * 72u);
}

TEST(DateText, DefaultStyleFollowsTheDateOrder) {
    TreeLocales t;
    for (const kel_test::DefaultStyleCase &c : kel_test::kDefaultStyles) {
        SCOPED_TRACE(c.locale);
        // No style is set on these freshly loaded locales, so both look-ups must derive it from
        // the locale's own conventions: one starts from the destination format, the other from the
        // locale itself.
        kel_datafmt dst = fmt(0, 30);
        dst.locale = t.loc.at(c.locale);
        EXPECT_EQ(keln_get_datetochar_fmt(t.ctx(), &dst), c.style);
        EXPECT_EQ(keln_dtloc_format_fmt(t.ctx(), dst.locale), c.style);
    }
    // No locale in the format: the context's default locale.
    const kel_datafmt dst = fmt(0, 30);
    EXPECT_EQ(keln_get_datetochar_fmt(t.ctx(), &dst), 0);
    // This look-up gives the date order as a number, while the _fmt variant gives a style. Order 3
    // is year, month, day and order 1 is month, day, year, as the current-time cases further down
    // spell out.
    EXPECT_EQ(keln_dtloc_format(t.ctx(), t.loc.at("japanese")), 3u);
    EXPECT_EQ(keln_dtloc_format(t.ctx(), nullptr), 1u);
    EXPECT_EQ(keln_dtloc_is12hour(t.ctx(), t.loc.at("german")), 0u);
    EXPECT_EQ(keln_dtloc_is12hour(t.ctx(), t.loc.at("us_english")), 1u);
}

TEST(DateText, StylesTheFormattersDoNotKnowGiveStyleZero) {
    TreeLocales t;
    kel_locale *loc = t.loc.at("default");
    kel_datafmt dst = fmt(0, 30);
    dst.locale = loc;
    // Setting a style does not validate it. The unknown number stays in the locale and is mapped
    // to 0 only when a text is to be made, so the two look-ups below differ for each of these
    // values.
    for (int32_t style : {-1, 24, 35, 41, 99, 119, 120, 123, 135, 141, 100000}) {
        ASSERT_EQ(keln_intl_set_dtfmt(t.ctx(), loc, &style), 1);
        EXPECT_EQ(keln_get_datetochar_fmt(t.ctx(), &dst), 0) << style;
        EXPECT_EQ(keln_dtloc_format_fmt(t.ctx(), loc), style);  // the stored style, as it is
        const kel_datafmt src = fmt(12, 8);
        char out[30];
        int32_t rl = 0;
        ASSERT_EQ(keln_datetochar(t.ctx(), &src, &kJan2, &dst, out, &rl), 1);
        EXPECT_EQ(std::string(out, size_t(rl)), "Jan  2 2006  9:05AM");
    }
}

// ---- The text route -----------------------------------------------------------------

struct RouteCase {
    const char *what;
    const char *locale;
    int32_t style;  // -1: the locale's own
    kel_datatype src_type;
    const void *src;
    // The maxlength of the destination format, in bytes of the destination's character set.
    int32_t room;
    uint32_t flags;
    // 1 when the text fits, -113 when it had to be cut. A cut still leaves the leading bytes and
    // their count.
    int32_t code;
    // Can hold a NUL that belongs to the result, so it is compared over rl bytes and not as a C
    // string.
    const char *text;  // the destination's bytes
    int32_t rl;
};

// The short form counts minutes in the day, here 545, and has no place for seconds.
const kel_date4 kJan2d4{38717, 9 * 60 + 5};
// Ticks since midnight: 9720000 + 90000 + 2100 = 9812100. The seven seconds show whether a text
// keeps the seconds.
const kel_timea kNineOhFive = 9 * 1080000 + 5 * 18000 + 7 * 300;
// Microseconds since midnight: 32707 seconds give 32707000000, which is beyond 32 bits, so the
// factor must be a 64-bit constant.
const kel_bigtime kBigNineOhFive = (9 * 3600 + 5 * 60 + 7) * 1000000ULL;

TEST(DateText, RouteCutsFinishesAndFallsBack) {
    TreeLocales t;
    // The order of the cases matters, because they share one set of locales and a style set by one
    // case stays for the later ones. The "default" cases with style -1 rely on the locale's own
    // style and so must come before the first case that sets one. A style that does not suit the
    // source falls back: a time-only style on a date gives the full default text, and a date style
    // on a time gives 09:05:07.
    const RouteCase cases[] = {
        {"whole, no flags", "default", -1, 12, &kJan2, 30, 0, 1, "Jan  2 2006  9:05AM", 19},
        {"terminated", "default", -1, 12, &kJan2, 30, kNullTerm, 1, "Jan  2 2006  9:05AM\0", 20},
        {"cut by the room, no NUL", "default", -1, 12, &kJan2, 10, kNullTerm, -113, "Jan  2 200", 10},
        {"room 0 writes nothing", "default", -1, 12, &kJan2, 0, kNullTerm, -113, "", 0},
        {"date4 time-only style", "default", 8, 13, &kJan2d4, 30, 0, 1, "Jan  2 2006  9:05AM", 19},
        {"date4 style 109", "default", 109, 13, &kJan2d4, 30, 0, 1, "Jan  2 2006  9:05AM", 19},
        {"time alone, date style", "default", 3, 28, &kNineOhFive, 30, 0, 1, "09:05:07", 8},
        {"time alone, style 103", "default", 103, 28, &kNineOhFive, 30, 0, 1, "09:05:07", 8},
        {"bigtime, style 12", "default", 12, 36, &kBigNineOhFive, 30, 0, 1, "09:05:07", 8},
        {"bigtime, room 0", "default", 12, 36, &kBigNineOhFive, 0, 0, -113, "", 0},
        {"time style 0", "default", 0, 28, &kNineOhFive, 30, 0, 1, " 9:05AM", 7},
        // Finished from the converted length: the Shift-JIS text is one byte
        // shorter than its UTF-8.
        {"sjis fits its room", "japanese", 0, 12, &kJan2, 19, 0, 1, "1\x8c\x8e  2 2006  9:05AM", 19},
        {"sjis padded", "japanese", 0, 12, &kJan2, 22, kPadBlank, 1, "1\x8c\x8e  2 2006  9:05AM   ", 22},
        {"sjis terminated", "japanese", 0, 12, &kJan2, 20, kNullTerm, 1, "1\x8c\x8e  2 2006  9:05AM\0", 20},
        {"latin-1 cut", "french", 6, 12, &kJan2, 6, 0, -113, "02 jan", 6},
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.what);
        kel_locale *loc = t.loc.at(c.locale);
        // With -1 nothing is set and the locale keeps the style it has at this point.
        if (c.style >= 0) {
            ASSERT_EQ(keln_intl_set_dtfmt(t.ctx(), loc, &c.style), 1);
        }
        const kel_datafmt src = fmt(c.src_type, size_of(c.src_type));
        kel_datafmt dst = fmt(0, c.room, c.flags);
        dst.locale = loc;
        // Larger than the largest room of 30, so the byte just past the room can be read and
        // checked.
        std::array<char, 40> out;
        out.fill('#');
        int32_t rl = -7;
        EXPECT_EQ(cell(c.src_type, 0)(t.ctx(), &src, c.src, &dst, out.data(), &rl), c.code);
        ASSERT_EQ(rl, c.rl);
        EXPECT_EQ(std::string(out.data(), size_t(rl)), std::string(c.text, size_t(c.rl)));
        // The byte tested lies past the room, not just past the text. With a room of 30 and a text
        // of 19 it is out[30]; bytes 19 to 29 are not looked at.
        EXPECT_EQ(out[size_t(std::max(rl, c.room))], '#');  // nothing past the room
    }
}

TEST(DateText, VarcharHoldsTheTextAndItsLength) {
    TreeLocales t;
    const kel_datafmt src = fmt(12, 8);
    kel_datafmt dst = fmt(18, 258);
    kel_varchar v;
    // The fill shows that the text gets no terminator: byte 19, right after the text, must still
    // be '#'.
    std::memset(&v, '#', sizeof v);
    int32_t rl = 0;
    ASSERT_EQ(keln_datetovarchar(t.ctx(), &src, &kJan2, &dst, &v, &rl), 1);
    EXPECT_EQ(rl, 258);
    EXPECT_EQ(v.len, 19);
    EXPECT_EQ(std::string(v.str, 19), "Jan  2 2006  9:05AM");
    EXPECT_EQ(v.str[19], '#');
    // A format room of 3 gives a work room of 9: the text is cut there.
    dst.maxlength = 3;
    ASSERT_EQ(keln_datetovarchar(t.ctx(), &src, &kJan2, &dst, &v, &rl), -113);
    // The returned length stays that of the structure even when the text is cut; only v.len shows
    // the shorter text.
    EXPECT_EQ(rl, 258);
    EXPECT_EQ(std::string(v.str, size_t(v.len)), "Jan  2 20");
}

TEST(DateText, LocaleWithoutDateRecordUsesTheBuiltInNames) {
    TreeLocales t;
    // The french entry without its record: English names, style 0, order 1.
    kel_intl_entry bare = *t.entry.at("french");
    // The entry is a copy, so dropping its date record leaves the loaded french locale as it was.
    // Both bare and loc must live until the last call, since the format points to loc and loc to
    // bare.
    bare.datetime = nullptr;
    kel_locale loc{};
    loc.collate = loc.ctype = loc.message = loc.monetary = loc.numeric = loc.time = &bare;
    const kel_datafmt src = fmt(12, 8);
    kel_datafmt dst = fmt(0, 30);
    dst.locale = &loc;
    char out[30];
    int32_t rl = 0;
    ASSERT_EQ(keln_datetochar(t.ctx(), &src, &kJan2, &dst, out, &rl), 1);
    EXPECT_EQ(std::string(out, size_t(rl)), "Jan  2 2006  9:05AM");
    EXPECT_EQ(keln_get_datetochar_fmt(t.ctx(), &dst), 0);
    // Without a record the look-ups do not fail but answer with fixed conventions: month-day-year
    // order, style 0 and the 12-hour clock.
    EXPECT_EQ(keln_dtloc_format(t.ctx(), &loc), 1u);
    EXPECT_EQ(keln_dtloc_format_fmt(t.ctx(), &loc), 0);
    EXPECT_EQ(keln_dtloc_is12hour(t.ctx(), &loc), 1u);
}

TEST(DateTextDeath, ContextWithoutLocalisationStops) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // fork, which matters in a program that also starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;  // a default locale, but no localisation globals
    const kel_datafmt src = fmt(12, 8);
    kel_datafmt dst = fmt(0, 30);
    char out[30];
    int32_t rl = 0;
    EXPECT_DEATH(keln_datetochar(tc.get(), &src, &kJan2, &dst, out, &rl), "Invalid NULL pointer");
    // The second way to fail: localisation globals are present, but there is no default locale,
    // and the format names none either.
    kel_context bare{};
    kel_intl_globals g{};
    bare.intl_globals = &g;  // started, but no default locale
    const kel_datafmt vdst = fmt(18, 258);
    kel_varchar v{};
    EXPECT_DEATH(keln_datetovarchar(&bare, &src, &kJan2, &vdst, &v, &rl), "Invalid NULL pointer");
    EXPECT_DEATH(keln_get_datetochar_fmt(&bare, nullptr), "Invalid NULL pointer");
}

// ---- Conversions between the forms against the model ----------------------------------

TEST(DateConv, RandomValuesOfEveryFormAgainstTheModel) {
    // A plain context is enough here. Conversions between the binary forms use no locale, unlike
    // the text members, which stop without localisation globals.
    kel_test::TestContext tc;
    size_t n = 0;
    for (const kel_test::DateConvCase &c : kel_test::kDateConvCases) {
        const int32_t dsize = size_of(c.dst_type);
        std::string src_hex;
        // The source bytes go into the failure trace as decimal numbers, so a failing random case
        // can be rebuilt by hand.
        for (int i = 0; i < size_of(c.src_type); ++i) src_hex += std::to_string(uint8_t(c.src[i])) + " ";
        SCOPED_TRACE(std::to_string(c.src_type) + " [" + src_hex + "] to " + std::to_string(c.dst_type));
        const kel_conv_fn fn = cell(c.src_type, c.dst_type);
        ASSERT_NE(fn, nullptr);
        const kel_datafmt src = fmt(c.src_type, size_of(c.src_type));
        const kel_datafmt dst = fmt(c.dst_type, dsize);
        // The largest value has eight bytes, which leaves at least four filler bytes behind it to
        // show a write past the end.
        std::array<uint8_t, 12> out;
        out.fill(0xAA);
        int32_t rl = -7;
        EXPECT_EQ(fn(tc.get(), &src, c.src, &dst, out.data(), &rl), c.code);
        // The result length is the size of the destination type even when the conversion fails.
        EXPECT_EQ(rl, dsize);
        // A case without expected bytes is one in which the destination must stay untouched, so
        // each byte must still hold the filler.
        if (c.dst == nullptr) {
            for (int i = 0; i < dsize; ++i) EXPECT_EQ(out[size_t(i)], 0xAA) << "byte " << i;
        } else {
            EXPECT_EQ(std::memcmp(out.data(), c.dst, size_t(dsize)), 0);
        }
        EXPECT_EQ(out[size_t(dsize)], 0xAA);  // nothing past the value
        ++n;
    }
    EXPECT_GT(n, 1000u);
}

TEST(DateConv, ByteImagesByName) {
    kel_test::TestContext tc;
    // Eight different byte values, so a swapped, shifted or missing byte would show. The
    // comparison is with the value as it lies in memory, in the host's byte order.
    const kel_bigdatetime big = 0x0102030405060708ULL;
    const kel_datafmt src = fmt(35, 8);
    kel_datafmt bin = fmt(3, 10, 2);  // zero padding
    std::array<uint8_t, 12> out;
    out.fill(0xAA);
    int32_t rl = 0;
    ASSERT_EQ(keln_bigdatetobin(tc.get(), &src, &big, &bin, out.data(), &rl), 1);
    // The eight bytes of the value are followed by two zero bytes up to the room of 10, and the
    // padding counts in the returned length.
    EXPECT_EQ(rl, 10);
    EXPECT_EQ(std::memcmp(out.data(), &big, 8), 0);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[10], 0xAA);
    // A room of 3 is too small for the eight-byte and the four-byte source alike: both give -113,
    // and the returned length is the room.
    bin = fmt(1, 3);
    const kel_datafmt btsrc = fmt(36, 8);
    EXPECT_EQ(keln_bigtimetobin(tc.get(), &btsrc, &big, &bin, out.data(), &rl), -113);
    const kel_datafmt tsrc = fmt(28, 4);
    EXPECT_EQ(keln_timeatobin(tc.get(), &tsrc, &kNineOhFive, &bin, out.data(), &rl), -113);
    EXPECT_EQ(rl, 3);
    const kel_datafmt vb = fmt(19, 258);
    kel_varbinary v{};
    const kel_datafmt d4src = fmt(13, 4);
    ASSERT_EQ(keln_date4tovarbin(tc.get(), &d4src, &kJan2d4, &vb, &v, &rl), 1);
    EXPECT_EQ(rl, 258);
    EXPECT_EQ(v.len, 4);
    EXPECT_EQ(std::memcmp(v.array, &kJan2d4, 4), 0);
}

// ---- Entry checks -----------------------------------------------------------------

struct DateMember {
    const char *name;
    // Bit t is set when the member accepts datatype t as a source or as a destination.
    uint64_t srcs, dsts;
};
// The list is generated from the same definition file that names the members, so a member added
// there is tested here after a rebuild. Only the name and the two masks are taken; the other macro
// arguments are dropped.
const DateMember kDateMembers[] = {
#define KEL_DATE_MEMBER(name, file, source, srcs, dsts, rule, exported) {#name, srcs, dsts},
#include "conv/kel_members.def"
#undef KEL_DATE_MEMBER
};

// Gives the lowest datatype in the mask: bits 12 and 13 give 12. The masks must not be empty,
// since the result is used as a table index.
int32_t first_of(uint64_t mask) {
    for (int32_t t = 0; t < 64; ++t)
        if ((mask >> t & 1) != 0) return t;
    return -1;
}

// A member through its first cell, or by name when it has none.
kel_conv_fn member_fn(const DateMember &m) {
    if (kel_conv_fn fn = cell(first_of(m.srcs), first_of(m.dsts))) return fn;
    // Finds the function among the symbols visible to the process, so a member without a cell must
    // be exported. A missing symbol gives null, which the test asserts against.
    return reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, m.name));
}
// Gives the lowest datatype from 0 to 39 that the mask lacks: a mask with only bit 0 gives 1. A
// full mask gives -1, which is no datatype either.
int32_t first_not_of(uint64_t mask) {
    for (int32_t t = 0; t < 40; ++t)
        if ((mask >> t & 1) == 0) return t;
    return -1;
}

TEST(DateConvDeath, RefusedDatatypesAndNullPointers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    // The source is read from the start and the destination begins at byte 16, so the two do not
    // overlap. 16 + 258 = 274 bytes fit into the 300.
    uint8_t buf[300] = {};
    int32_t rl = 0;
    for (const DateMember &m : kDateMembers) {
        SCOPED_TRACE(m.name);
        const kel_conv_fn fn = member_fn(m);
        ASSERT_NE(fn, nullptr);
        const kel_datafmt src = fmt(first_of(m.srcs), 8);
        const kel_datafmt dst = fmt(first_of(m.dsts), 258);
        // Each call below has exactly one bad argument, so the message that ends the process can
        // only come from that check. Wrong datatypes and negative lengths report a failed
        // assertion, null pointers their own text.
        const kel_datafmt bad_src = fmt(first_not_of(m.srcs), 8);
        const kel_datafmt bad_dst = fmt(first_not_of(m.dsts), 258);
        EXPECT_DEATH(fn(tc.get(), &bad_src, buf, &dst, buf + 16, &rl), "assertion failed");
        EXPECT_DEATH(fn(tc.get(), &src, buf, &bad_dst, buf + 16, &rl), "assertion failed");
        EXPECT_DEATH(fn(tc.get(), &src, buf, &dst, buf + 16, nullptr), "Invalid NULL pointer");
    }
    // Each pointer in turn, on one member of each rule.
    const kel_datafmt src = fmt(12, 8);
    const kel_datafmt dst = fmt(0, 30);
    EXPECT_DEATH(keln_datetochar(nullptr, &src, buf, &dst, buf + 16, &rl), "Invalid NULL pointer");
    EXPECT_DEATH(keln_datetochar(tc.get(), nullptr, buf, &dst, buf + 16, &rl), "Invalid NULL pointer");
    EXPECT_DEATH(keln_datetochar(tc.get(), &src, nullptr, &dst, buf + 16, &rl), "Invalid NULL pointer");
    EXPECT_DEATH(keln_datetochar(tc.get(), &src, buf, nullptr, buf + 16, &rl), "Invalid NULL pointer");
    EXPECT_DEATH(keln_datetochar(tc.get(), &src, buf, &dst, nullptr, &rl), "Invalid NULL pointer");
    // A room of 0 is allowed and gives a cut text, as the route cases show; a negative one is a
    // caller's error and stops the process.
    const kel_datafmt neg = fmt(0, -1);
    EXPECT_DEATH(keln_datetochar(tc.get(), &src, buf, &neg, buf + 16, &rl), "assertion failed");
    const kel_datafmt negbin = fmt(1, -1);
    EXPECT_DEATH(keln_datetobin(tc.get(), &src, buf, &negbin, buf + 16, &rl), "assertion failed");
}

// ---- The current time --------------------------------------------------------------

// Sets TZ for the life of the object.
class ScopedTz {
  public:
    // The member sets the variable before the body runs, so tzset() already reads the new zone.
    // The call is needed because localtime_r need not look at TZ again by itself. TZ belongs to
    // the whole process, so create the object before starting threads.
    explicit ScopedTz(const char *tz) : env_("TZ", std::string(tz)) { tzset(); }
    ~ScopedTz() { tzset(); }

  private:
    kel_test::ScopedEnv env_;
};

// 2006-01-02 09:05:07 UTC.
constexpr int64_t kJan2Utc = 1136192707;

struct TimeCase {
    const char *tz;
    int64_t at;
    uint32_t order, is12;
    // The size counts the NUL: 17 characters need 18 bytes, and " AM" or " PM" makes that 21.
    int32_t buf_len;
    int32_t code;
    const char *text;
    // The size the text takes, reported also when the buffer is too small, so a caller can learn
    // it from a failed call.
    int32_t needed;
};

TEST(CurTime, TextAndFieldsAtFixedTimesAndZones) {
    // Orders 1 to 6 are the six arrangements of month, day and year, and 7 is treated like 1. On
    // the 12-hour clock 21:05 becomes 09:05 PM and 12:29 stays 12:29 PM, but half past midnight is
    // written 00:30 AM, not 12:30. In TZ strings the sign is reversed, so JST-9 is nine hours
    // ahead of UTC. In the last case 04:05:07 UTC is still 23:05:07 of the day before.
    const TimeCase cases[] = {
        {"UTC0", kJan2Utc, 1, 0, 18, 1, "01/02/06 09:05:07", 18},
        {"UTC0", kJan2Utc, 2, 0, 18, 1, "02/01/06 09:05:07", 18},
        {"UTC0", kJan2Utc, 3, 0, 18, 1, "06/01/02 09:05:07", 18},
        {"UTC0", kJan2Utc, 4, 0, 18, 1, "06/02/01 09:05:07", 18},
        {"UTC0", kJan2Utc, 5, 0, 18, 1, "01/06/02 09:05:07", 18},
        {"UTC0", kJan2Utc, 6, 0, 18, 1, "02/06/01 09:05:07", 18},
        {"UTC0", kJan2Utc, 7, 0, 18, 1, "01/02/06 09:05:07", 18},
        {"UTC0", kJan2Utc, 1, 2, 18, 1, "01/02/06 09:05:07", 18},  // only a flag of 1 is the 12-hour clock
        {"UTC0", kJan2Utc + 12 * 3600, 1, 1, 21, 1, "01/02/06 09:05:07 PM", 21},
        {"UTC0", kJan2Utc - 9 * 3600 - 5 * 60 - 7 + 30 * 60, 1, 1, 21, 1, "01/02/06 00:30:00 AM", 21},
        {"UTC0", kJan2Utc + 3 * 3600 + 25 * 60 - 7 - 60, 1, 1, 21, 1, "01/02/06 12:29:00 PM", 21},
        {"UTC0", kJan2Utc, 1, 0, 17, 0, "", 18},
        {"UTC0", kJan2Utc, 1, 1, 20, 0, "", 21},
        // The same instant in other zones.
        {"JST-9", kJan2Utc, 1, 0, 18, 1, "01/02/06 18:05:07", 18},
        {"EST5", kJan2Utc, 1, 0, 18, 1, "01/02/06 04:05:07", 18},
        {"EST5", kJan2Utc - 5 * 3600, 3, 1, 21, 1, "06/01/01 11:05:07 PM", 21},
    };
    for (const TimeCase &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.at) + " order " + std::to_string(c.order));
        ScopedTz tz(c.tz);
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        int32_t needed = -1;
        kel_timefields f{};
        // An impossible year, so the check after a failed call can tell whether the fields were
        // written.
        f.year = -5;
        EXPECT_EQ(kel__time_at(c.at, c.order, c.is12, buf, c.buf_len, &needed, &f), c.code);
        EXPECT_EQ(needed, c.needed);
        if (c.code == 1) {
            EXPECT_STREQ(buf, c.text);
        } else {
            EXPECT_EQ(buf[0], '#');
            EXPECT_EQ(f.year, -5);  // the fields untouched too
        }
    }
}

TEST(CurTime, FieldsWithoutText) {
    ScopedTz tz("UTC0");
    kel_timefields f{};
    int32_t needed = -1;
    // A null buffer asks for the fields alone. No text size is worked out then, so needed keeps
    // its -1.
    ASSERT_EQ(kel__time_at(kJan2Utc, 1, 0, nullptr, 0, &needed, &f), 1);
    EXPECT_EQ(needed, -1);
    const int32_t want[8] = {2006, 0, 2, 2, 1, 9, 5, 7};
    // The comparison takes the structure as eight consecutive 32-bit integers in this order.
    // Changing the fields or their order means changing this array.
    EXPECT_EQ(std::memcmp(&f, want, sizeof want), 0);
    // The clock's own time agrees with the system's.
    const int64_t before = int64_t(std::time(nullptr));
    ASSERT_EQ(keln_time(1, 0, nullptr, 0, nullptr, &f), 1);
    struct tm tm {};
    const time_t now = time_t(before);
    gmtime_r(&now, &tm);
    // Only the year and the day of the year are compared, because the seconds can move on between
    // the two clock readings. With TZ at UTC0, local time and gmtime_r agree.
    EXPECT_EQ(f.year, tm.tm_year + 1900);
    EXPECT_EQ(f.yday, tm.tm_yday + 1);
    char buf[18];
    EXPECT_EQ(keln_time(1, 0, buf, 18, nullptr, nullptr), 1);
    EXPECT_EQ(std::strlen(buf), 17u);
}

TEST(CurTimeThreads, EachCallBreaksDownItsOwnTime) {
    // Set once before the threads start and kept until they are joined, since changing the
    // environment while others read it is a data race.
    ScopedTz tz("UTC0");
    std::vector<std::thread> threads;
    // One counter per thread, sized before the threads start. Each thread writes only its own
    // element, so no lock is needed, and the counters are read after the joins.
    std::vector<int> bad(8, 0);
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([k, &bad] {
            const int64_t at = kJan2Utc + int64_t(k) * 86400 * 31;  // a month apart: distinct texts
            char want[32];
            {
                const time_t t = time_t(at);
                struct tm tm {};
                gmtime_r(&t, &tm);
                std::snprintf(want, sizeof want, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                              tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
            }
            // Many rounds make the calls overlap. If the broken-down time lay in storage shared by
            // the threads, one thread would now and then get the text of another's month.
            for (int i = 0; i < 2000; ++i) {
                char buf[32];
                kel_timefields f{};
                if (kel__time_at(at, 1, 0, buf, sizeof buf, nullptr, &f) != 1 || std::strcmp(buf, want) != 0)
                    ++bad[size_t(k)];
            }
        });
    }
    for (std::thread &t : threads) t.join();
    for (int k = 0; k < 8; ++k) EXPECT_EQ(bad[size_t(k)], 0) << k;
}

TEST(CurTime, FileModificationTime) {
    kel_test::TempDir dir;
    const std::string path = dir.file("f");
    kel_test::write_file(path, "x");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(keln_file_modtime(path.c_str()), int64_t(st.st_mtime));
    // A file that cannot be found gives 0 and does not stop the process, unlike a null path.
    EXPECT_EQ(keln_file_modtime(dir.file("missing").c_str()), 0);
}

TEST(CurTime, QueriesWithoutLocaleOrContext) {
    // With neither a locale nor a context the look-ups give the same fixed answers as for a locale
    // without a date record.
    EXPECT_EQ(keln_dtloc_format(nullptr, nullptr), 1u);
    EXPECT_EQ(keln_dtloc_format_fmt(nullptr, nullptr), 0);
    EXPECT_EQ(keln_dtloc_is12hour(nullptr, nullptr), 1u);
}

TEST(CurTimeDeath, QueriesStopOnAMissingTimeCategory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A locale that is given must have its time category, and a context that is given must have a
    // default locale. The fixed answers are for callers that pass neither.
    kel_locale no_time{};
    EXPECT_DEATH(keln_dtloc_format(nullptr, &no_time), "assertion failed");
    kel_context no_default{};
    EXPECT_DEATH(keln_dtloc_is12hour(&no_default, nullptr), "assertion failed");
    EXPECT_DEATH(keln_dtloc_format_fmt(&no_default, nullptr), "assertion failed");
    EXPECT_DEATH(keln_file_modtime(nullptr), "Invalid NULL pointer");
}

}  // namespace
