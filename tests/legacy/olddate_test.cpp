// The older date conversions and the date interface: the generated tables
// (tools/mkolddate_cases.py, a model in Python's datetime of styles 0 and 9,
// the text forms, cracking, parts, names and comparisons) through every
// member by name, with guard bytes past the room; the edge cases one by one;
// and the parity of the members with their no-bounds and typed twins over a
// seeded sweep.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "conv/conv_fixture.h"
#include "intl/dtloc_session.h"
#include "kel_conv.h"
#include "kel_datetime.h"
#include "kel_dtnames.h"
#include "kel_nobounds.h"
#include "kel_oldconv.h"
#include "kel_olddate.h"
#include "kel_test_util.h"
#include "olddate_cases.h"

namespace {

using kel_test::member;
using kel_test::to_hex;

using TextFn = int32_t (*)(const void *, int32_t, void *, int32_t, const char *const *);
using TextExFn = int32_t (*)(const void *, int32_t, void *, int32_t, const char *const *, int32_t);
using FromFn = int32_t (*)(const void *, int32_t, void *, int32_t, const char *const *, const char *const *,
                           int32_t);
using MbFromFn = int32_t (*)(const void *, int32_t, void *, int32_t, const char *const *, const char *const *,
                             int32_t, const kel_char_attrib *);
using PairFn = int32_t (*)(const void *, int32_t, void *, int32_t);

// Decides in to_text whether a member takes the trailing style argument. The length check comes
// first because size() - 3 would wrap for a shorter name and compare would then throw; a name that
// is just "_ex" counts as false.
bool is_ex(const std::string &name) { return name.size() > 3 && name.compare(name.size() - 3, 3, "_ex") == 0; }
// rfind with start position 0 can match at index 0 alone, so this is a prefix test that does not
// search the rest of the name. It picks between MbFromFn and FromFn, whose argument counts differ.
bool is_mb(const std::string &name) { return name.rfind("kel_mb_", 0) == 0; }

// The value is neither ASCII text, a blank nor a NUL, so text, padding and terminators all show up
// when they land on a guard byte.
constexpr uint8_t kFill = 0xEE;
// The largest dstlen written out by hand in these tests is 64; with a 2-byte length word in front
// that still leaves 30 guard bytes.
constexpr size_t kRoom = 96;

// Twelve names with January first, so a zero-based month indexes them directly: March is 2, as the
// crack tests expect.
const char *const kFullMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// Seven names starting with Sunday. kel_datename gets the bare pointer, so the length is part of
// the agreement with the callee and cannot be checked there.
const char *const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Calls a date-to-text member by name into a buffer of kFill bytes.
struct TextCall {
    // The member's return as it came: the length of the text without padding, terminator or length
    // word, or 0 for a null value, or a negative code.
    int32_t result;
    uint8_t buf[kRoom];
};
// dstlen goes to the member unchanged and is not tied to kRoom. Values such as -1, or 0 for the
// string and varying forms, mean no limit, so the caller has to pick a source whose text fits in
// 96 bytes. The result is returned by value together with the whole buffer, guard bytes included.
TextCall to_text(const std::string &name, const void *src, int32_t srclen, int32_t dstlen,
                 const char *const *names, int32_t style) {
    TextCall c;
    std::memset(c.buf, kFill, sizeof c.buf);
    // The pointer type must match the real signature, since calling through the wrong one is
    // undefined. A plain member has no style argument, so the style given to to_text is dropped
    // for it.
    if (is_ex(name)) c.result = member<TextExFn>(name)(src, srclen, c.buf, dstlen, names, style);
    else c.result = member<TextFn>(name)(src, srclen, c.buf, dstlen, names);
    return c;
}

// ---- generated tables --------------------------------------------------

TEST(OldDate, ToTextTable) {
    for (const olddate::ToTextCase &r : olddate::kToTextCases) {
        SCOPED_TRACE(std::string(r.member) + " src " + to_hex(r.src, size_t(r.srclen)) + " dstlen " +
                     std::to_string(r.dstlen) + " style " + std::to_string(r.style) + " names " +
                     std::to_string(r.names));
        // A missing symbol ends the test here with a plain failure, before the name is looked up
        // again and called.
        ASSERT_NE(dlsym(RTLD_DEFAULT, r.member), nullptr);
        // r.names is a flag, not a table: nonzero passes the full month names, zero passes null
        // and leaves the member to its default names.
        const TextCall c = to_text(r.member, r.src, r.srclen, r.dstlen, r.names ? kFullMonths : nullptr, r.style);
        EXPECT_EQ(c.result, r.result);
        // Comparing in hex keeps length words, NULs and trailing blanks readable when a case
        // fails.
        EXPECT_EQ(to_hex(c.buf, size_t(r.image_len)), to_hex(r.image, size_t(r.image_len)));
        // Nothing past the image: the guard bytes stay.
        for (size_t i = size_t(r.image_len); i < kRoom; ++i) ASSERT_EQ(c.buf[i], kFill) << "byte " << i;
    }
}

TEST(OldDate, FromTextTable) {
    for (const olddate::FromTextCase &r : olddate::kFromTextCases) {
        SCOPED_TRACE(std::string(r.member) + " '" + r.text + "' order " + std::to_string(r.order));
        const int32_t len = int32_t(std::strlen(r.text));
        std::vector<char> src;
        // A varying source starts with a 2-byte length word in the machine's byte order. The
        // srclen passed below still counts the text alone: "Jan 1 2000" gives 10, though src holds
        // 12 bytes.
        if (r.vary) {
            const int16_t w = int16_t(len);
            src.resize(2);
            std::memcpy(src.data(), &w, 2);
        }
        src.insert(src.end(), r.text, r.text + len);
        uint8_t dst[16];
        std::memset(dst, kFill, sizeof dst);
        int32_t got;
        // dstlen is 0 in both calls while the table still expects value_len bytes, so the amount
        // written follows from the target type and not from this argument. The kel_mb_ members
        // take one more pointer, null here.
        if (is_mb(r.member))
            got = member<MbFromFn>(r.member)(src.data(), len, dst, 0, nullptr, nullptr, r.order, nullptr);
        else got = member<FromFn>(r.member)(src.data(), len, dst, 0, nullptr, nullptr, r.order);
        EXPECT_EQ(got, r.result);
        EXPECT_EQ(to_hex(dst, size_t(r.value_len)), to_hex(r.value, size_t(r.value_len)));
        // Written on success only, and never past the value.
        for (size_t i = size_t(r.value_len); i < sizeof dst; ++i) ASSERT_EQ(dst[i], kFill) << "byte " << i;
    }
}

TEST(OldDate, CrackTable) {
    for (const olddate::CrackCase &r : olddate::kCrackCases) {
        SCOPED_TRACE("days " + std::to_string(r.days) + " ticks " + std::to_string(r.ticks));
        const kel_datetime v{r.days, r.ticks};
        // The older record, with a sentinel word after it that no crack may touch.
        struct {
            kel_olddaterec rec;
            int32_t after;
        } box;
        // Filling with one repeated byte makes every untouched int32_t read 0x5A5A5A5A, which is
        // what the checks below look for.
        std::memset(&box, 0x5A, sizeof box);
        ASSERT_EQ(kel_datecrack(&v, &box.rec), 1);
        EXPECT_EQ(box.rec.year, r.f[0]);
        EXPECT_EQ(box.rec.month, r.f[1]);
        EXPECT_EQ(box.rec.mday, r.f[2]);
        EXPECT_EQ(box.rec.yday, r.f[3]);
        EXPECT_EQ(box.rec.wday, r.f[4]);
        EXPECT_EQ(box.rec.hour, 0x5A5A5A5A);  // the time fields keep the caller's values
        EXPECT_EQ(box.rec.millisecond, 0x5A5A5A5A);
        // The second crack runs on the same record on purpose: the year must still stand from the
        // first call while the time fields are now filled in.
        ASSERT_EQ(kel_timecrack(&v, &box.rec), 1);
        EXPECT_EQ(box.rec.year, r.f[0]);
        EXPECT_EQ(box.rec.hour, r.f[5]);
        EXPECT_EQ(box.rec.minute, r.f[6]);
        EXPECT_EQ(box.rec.second, r.f[7]);
        EXPECT_EQ(box.rec.millisecond, r.f[8]);
        EXPECT_EQ(box.rec.reserved, 0x5A5A5A5A);
        EXPECT_EQ(box.after, 0x5A5A5A5A);
    }
}

TEST(OldDate, PartTable) {
    for (const olddate::PartCase &r : olddate::kPartCases) {
        SCOPED_TRACE("part " + std::to_string(r.part) + " days " + std::to_string(r.days) + " first day " +
                     std::to_string(r.first_day));
        const kel_datetime v{r.days, r.ticks};
        // The part itself is the return value, with no separate status, which is why a code
        // outside the range has to answer with plain 0.
        EXPECT_EQ(kel_datepart(r.part, &v, r.first_day), r.value);
    }
}

TEST(OldDate, NameTable) {
    for (const olddate::NameCase &r : olddate::kNameCases) {
        SCOPED_TRACE("part " + std::to_string(r.part) + " days " + std::to_string(r.days));
        const kel_datetime v{r.days, r.ticks};
        // Eight bytes beyond the documented room keep out[n] inside the array even for the longest
        // name.
        char out[KEL_DATENAME_ROOM + 8];
        std::memset(out, char(kFill), sizeof out);
        const int32_t n = kel_datename(r.part, &v, out, kFullMonths, kWeekdays);
        // This is an ASSERT because n is used next as a string length and as an index; a wrong or
        // negative count must not get that far.
        ASSERT_EQ(n, int32_t(std::strlen(r.text)));
        EXPECT_EQ(std::string(out, size_t(n)), r.text);
        // The name is counted, not terminated: the byte after it is still the fill, so a caller
        // needing a C string has to add the NUL.
        EXPECT_EQ(uint8_t(out[n]), kFill);
    }
}

TEST(OldDate, CompareTable) {
    for (const olddate::CmpCase &r : olddate::kCmpCases) {
        const std::string fn = r.fn;
        SCOPED_TRACE(fn + " " + to_hex(r.a, size_t(r.len)) + " " + to_hex(r.b, size_t(r.len)));
        // Unaligned operands: the comparisons read through copies.
        alignas(8) char a[12], b[12];
        std::memcpy(a + 1, r.a, size_t(r.len));
        std::memcpy(b + 1, r.b, size_t(r.len));
        // 99 stays in place when no branch knows the function name, so a table row with a new name
        // fails instead of passing by accident.
        int32_t got = 99;
        if (fn == "kel_datecmp")
            got = kel_datecmp(reinterpret_cast<const kel_datetime *>(a + 1), reinterpret_cast<const kel_datetime *>(b + 1));
        else if (fn == "kel_date4cmp")
            got = kel_date4cmp(reinterpret_cast<const kel_date4 *>(a + 1), reinterpret_cast<const kel_date4 *>(b + 1));
        else if (fn == "kel_dateacmp")
            got = kel_dateacmp(reinterpret_cast<const kel_datea *>(a + 1), reinterpret_cast<const kel_datea *>(b + 1));
        else if (fn == "kel_timeacmp")
            got = kel_timeacmp(reinterpret_cast<const kel_timea *>(a + 1), reinterpret_cast<const kel_timea *>(b + 1));
        else if (fn == "kel_bigdatetimecmp")
            got = kel_bigdatetimecmp(reinterpret_cast<const kel_bigdatetime *>(a + 1),
                                     reinterpret_cast<const kel_bigdatetime *>(b + 1));
        EXPECT_EQ(got, r.result);
    }
}

// ---- edge cases ---------------------------------------------------------

TEST(OldDate, NullSourcesWriteNothing) {
    const kel_datetime v{0, 0};
    // The length word is 0 but letters follow it, so a member that ignored the word would find
    // text to parse.
    const char vary0[4] = {0, 0, 'J', 'a'};
    uint8_t dst[32];
    std::memset(dst, kFill, sizeof dst);
    for (const std::string name : {"kel_date2char", "kel_datetostring", "kel_datetontbstring", "kel_datetovarychar",
                                   "kel_date4tochar", "kel_date4tovarychar"}) {
        SCOPED_TRACE(name);
        // There are two ways to say null: no pointer with a positive length, and a real pointer
        // with length 0. Both must give 0.
        EXPECT_EQ(member<TextFn>(name)(nullptr, 8, dst, 30, nullptr), 0);
        EXPECT_EQ(member<TextFn>(name)(&v, 0, dst, 30, nullptr), 0);
    }
    EXPECT_EQ(kel_date2char_ex(nullptr, 8, dst, 30, nullptr, 9), 0);
    EXPECT_EQ(kel_chartodatetime(nullptr, 5, dst, 8, nullptr, nullptr, -1), 0);
    EXPECT_EQ(kel_chartodate4("Jan 1 2000", 0, dst, 8, nullptr, nullptr, -1), 0);
    // srclen is 2 here, so the null comes from the length word alone: the smaller of 2 and 0 is 0.
    EXPECT_EQ(kel_varychartodatetime(vary0, 2, dst, 8, nullptr, nullptr, -1), 0);
    EXPECT_EQ(kel_mb_varychartodate4(vary0, 2, dst, 8, nullptr, nullptr, -1, nullptr), 0);
    for (const std::string name : {"kel_datetodate", "kel_date4todate4", "kel_date4todate", "kel_datetodate4"}) {
        EXPECT_EQ(member<PairFn>(name)(nullptr, 8, dst, 8), 0) << name;
        EXPECT_EQ(member<PairFn>(name)(&v, 0, dst, 8), 0) << name;
    }
    // dst is filled once and not refreshed between calls, so this one loop covers all the calls
    // above: a stray write by any of them would still be visible here.
    for (uint8_t b : dst) ASSERT_EQ(b, kFill);
}

// A negative srclen, in every build: char text is no text (-3), a varychar
// source reads none of its text (a null value, 0); nothing is written.
TEST(OldDate, NegativeSrclenOfTextSources) {
    const char text[] = "Jan 1 2000";
    // The first two bytes are the length word, 10 in little-endian order, followed by the ten
    // characters of the same date as text. The word is valid, so the result depends on srclen
    // alone.
    const char vary[12] = {10, 0, 'J', 'a', 'n', ' ', '1', ' ', '2', '0', '0', '0'};
    struct Case {
        const char *member;
        const void *src;
        int32_t result;
    };
    const Case cases[] = {
        {"kel_chartodatetime", text, -3},     {"kel_chartodate4", text, -3},
        {"kel_mb_chartodatetime", text, -3},  {"kel_mb_chartodate4", text, -3},
        {"kel_varychartodatetime", vary, 0},  {"kel_varychartodate4", vary, 0},
        {"kel_mb_varychartodatetime", vary, 0}, {"kel_mb_varychartodate4", vary, 0},
    };
    for (const Case &c : cases) {
        // -10 is the true length with its sign turned, which would parse if a member took the
        // magnitude. The minimum is included because negating it overflows an int32_t.
        for (int32_t srclen : {-1, -10, std::numeric_limits<int32_t>::min()}) {
            SCOPED_TRACE(std::string(c.member) + " " + std::to_string(srclen));
            uint8_t dst[16];
            std::memset(dst, kFill, sizeof dst);
            const int32_t r = is_mb(c.member)
                                  ? member<MbFromFn>(c.member)(c.src, srclen, dst, 8, nullptr, nullptr, -1, nullptr)
                                  : member<FromFn>(c.member)(c.src, srclen, dst, 8, nullptr, nullptr, -1);
            EXPECT_EQ(r, c.result);
            for (uint8_t b : dst) ASSERT_EQ(b, kFill);
        }
    }
}

// The examples of the older interface's documentation, as texts.
TEST(OldDate, StyleNineAndZeroRooms) {
    // Day 0, tick 0 is 1900-01-01 at midnight. In style 9 the day takes two columns and midnight
    // reads 12 AM, which makes the text 26 characters long, the number the rows below turn on.
    const kel_datetime midnight{0, 0};
    const std::string nine = "Jan  1 1900 12:00:00:000AM";
    // The rows show how the forms use dstlen. The char form pads with blanks: 30 gives 26
    // characters and 4 blanks. The string form pads too but keeps the last byte for the NUL: 26, 3
    // blanks, NUL. The ntb form puts the NUL right after the text. The varying form keeps dstlen -
    // 1 characters behind its 2-byte word, so 27 is enough and 26 cuts. A cut returns -1 but
    // leaves the shortened text, and the varying form's word is then 0.
    struct Row {
        const char *member;
        int32_t dstlen;
        int32_t result;
        std::string image;
    } rows[] = {
        {"kel_date2char", 30, 26, nine + "    "},
        {"kel_date2char", 10, -1, nine.substr(0, 10)},
        {"kel_date2char", 26, 26, nine},
        {"kel_date2char", -1, 26, nine},
        {"kel_date2char", -2, -1, ""},
        {"kel_datetostring", 26, -1, nine.substr(0, 25) + std::string(1, '\0')},
        {"kel_datetostring", 27, 26, nine + std::string(1, '\0')},
        {"kel_datetostring", 30, 26, nine + "   " + std::string(1, '\0')},
        {"kel_datetostring", 0, 26, nine + std::string(1, '\0')},
        {"kel_datetontbstring", 26, -1, nine.substr(0, 25) + std::string(1, '\0')},
        {"kel_datetontbstring", 40, 26, nine + std::string(1, '\0')},
        {"kel_datetovarychar", 26, -1, std::string(2, '\0') + nine.substr(0, 25)},
        {"kel_datetovarychar", 27, 26, std::string("\x1a\x00", 2) + nine},
        {"kel_datetovarychar", 0, 26, std::string("\x1a\x00", 2) + nine},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.member) + " " + std::to_string(r.dstlen));
        // The members in these rows are the plain ones, so the 9 is not passed on; they produce
        // style 9 by themselves.
        const TextCall c = to_text(r.member, &midnight, 8, r.dstlen, nullptr, 9);
        EXPECT_EQ(c.result, r.result);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.buf), r.image.size()), r.image);
        // The byte just past the image must still be fill. For the -2 row the image is empty, so
        // this checks byte 0 and shows that nothing was written.
        EXPECT_EQ(c.buf[r.image.size()], kFill);
    }
    const kel_date4 d4{0, 0};
    // A date4 counts whole minutes, so its default text has no seconds: 19 characters, then 3
    // blanks up to the 22 asked for. The result counts the 19.
    const TextCall c = to_text("kel_date4tochar", &d4, 4, 22, nullptr, 0);
    EXPECT_EQ(c.result, 19);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.buf), 22), "Jan  1 1900 12:00AM   ");
}

TEST(OldDate, UnknownStylesWriteNothing) {
    const kel_datetime v{45354, 0};
    for (const int32_t style : {24, 41, 99, 119, 123, 141, -1, 1000}) {
        for (const std::string name : {"kel_date2char_ex", "kel_datetostring_ex", "kel_datetontbstring_ex"}) {
            SCOPED_TRACE(name + " " + std::to_string(style));
            const TextCall c = to_text(name, &v, 8, 64, nullptr, style);
            EXPECT_EQ(c.result, -1);
            // A cut text returns -1 as well, so the code alone does not tell the two apart. The
            // untouched buffer does: a cut leaves shortened text behind, an unknown style leaves
            // nothing.
            for (uint8_t b : c.buf) ASSERT_EQ(b, kFill);
        }
        // The varying form's length word is 0, never -1; its text untouched.
        const TextCall c = to_text("kel_datetovarychar_ex", &v, 8, 64, nullptr, style);
        EXPECT_EQ(c.result, -1);
        EXPECT_EQ(c.buf[0], 0);
        EXPECT_EQ(c.buf[1], 0);
        for (size_t i = 2; i < kRoom; ++i) ASSERT_EQ(c.buf[i], kFill);
    }
    // Every known style works through the _ex forms, and agrees with the
    // formatter.
    for (const int32_t style : {1, 2, 3, 8, 12, 16, 20, 23, 36, 40, 101, 109, 112, 121, 140}) {
        char want[64];
        // The formatter needs its month names passed in, while the member below gets null and
        // falls back to its own. Equal output therefore also shows that the default is the short
        // names.
        const int32_t n = kel__datetochar(&v, want, sizeof want, style, kel__get_shortmonths());
        ASSERT_GT(n, 0);
        const TextCall c = to_text("kel_datetontbstring_ex", &v, 8, 64, nullptr, style);
        EXPECT_EQ(c.result, n) << style;
        // One extra byte is compared so that the terminator has to stand directly after the text,
        // with no blanks before it in spite of the 64 bytes of room.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.buf), size_t(n) + 1), std::string(want, size_t(n)) + '\0');
    }
}

// Ticks are 1/300 second, 18000 to a minute and 25920000 to a day, and the expected minutes follow
// from (ticks + 9000) / 18000. For 25919850 that is 25928850 / 18000 = 1440, a full day, so the
// result is day 1, minute 0. On day 65535 the same carry leads to 65536, which the 16-bit day
// cannot hold, hence -3.
TEST(OldDate, DatesToDates) {
    struct Row {
        int32_t days;
        uint32_t ticks;
        int32_t result;
        uint16_t d4_days, d4_minutes;
    } rows[] = {
        {-1, 0, -3, 0, 0},                                // before 1900-01-01
        {0, 25919850, 4, 1, 0},                           // 23:59:59.5 carries into the next day
        {0, 539, 4, 0, 0},                                // 1.797 s rounds down
        {0, 9000, 4, 0, 1},                               // half a minute rounds up
        {65535, 25910999, 4, 65535, 1439},                // 2079-06-06 23:59:29.997
        {65535, 25911000, -3, 0, 0},                      // 23:59:30 would pass 2079-06-06
        {65536, 0, -3, 0, 0},
        {45354, 0x2000000 + 18000 * 61, 4, 45354, 61},    // the low 25 bits of the ticks
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.days) + " " + std::to_string(r.ticks));
        const kel_datetime v{r.days, r.ticks};
        uint8_t dst[8];
        std::memset(dst, kFill, sizeof dst);
        // The return value is the size of the value written, 4, and not a plain 1 as in the crack
        // functions.
        ASSERT_EQ(kel_datetodate4(&v, 8, dst, 4), r.result);
        if (r.result == 4) {
            // dst is a byte array with no promise of alignment, so the value is copied out instead
            // of being read through a cast pointer.
            kel_date4 d4;
            std::memcpy(&d4, dst, 4);
            EXPECT_EQ(d4.d4_days, r.d4_days);
            EXPECT_EQ(d4.d4_minutes, r.d4_minutes);
        }
        // After a success the guard starts behind the 4 value bytes; after a refusal it starts at
        // 0, since a failed conversion must leave the target alone.
        for (size_t i = r.result == 4 ? 4 : 0; i < sizeof dst; ++i) ASSERT_EQ(dst[i], kFill);
    }
    const kel_date4 d4{45354, 787};
    kel_datetime wide{};
    EXPECT_EQ(kel_date4todate(&d4, 4, &wide, 8), 8);
    EXPECT_EQ(wide.dt_days, 45354);
    // Widening loses nothing: 787 minutes is 13:07, or 14166000 ticks, with seconds at zero.
    EXPECT_EQ(wide.dt_ticks, 787u * 18000u);
    // The same-type members are plain copies with the older return convention: 8 for a datetime, 4
    // for a date4.
    kel_datetime copy{};
    EXPECT_EQ(kel_datetodate(&wide, 8, &copy, 8), 8);
    EXPECT_EQ(std::memcmp(&copy, &wide, 8), 0);
    kel_date4 copy4{};
    EXPECT_EQ(kel_date4todate4(&d4, 4, &copy4, 4), 4);
    EXPECT_EQ(std::memcmp(&copy4, &d4, 4), 0);
}

TEST(OldDate, TextToDateCodesAgreeAcrossForms) {
    // An out-of-range day gives the same code through char and varychar;
    // text that is no date gives -3 through both.
    for (const char *text : {"Feb 30 2001", "not a date", "Jan 1 1700", "Mar 5 2024"}) {
        SCOPED_TRACE(text);
        const int32_t len = int32_t(std::strlen(text));
        std::vector<char> vary(2 + size_t(len));
        const int16_t w = int16_t(len);
        std::memcpy(vary.data(), &w, 2);
        std::memcpy(vary.data() + 2, text, size_t(len));
        // Both values start at zero, so the memcmp below holds for refused texts too, provided
        // neither form writes on failure.
        kel_datetime a{}, b{};
        const int32_t ca = kel_chartodatetime(text, len, &a, 8, nullptr, nullptr, -1);
        const int32_t cb = kel_varychartodatetime(vary.data(), len, &b, 8, nullptr, nullptr, -1);
        EXPECT_EQ(ca, cb);
        EXPECT_EQ(std::memcmp(&a, &b, 8), 0);
    }
    kel_datetime v{};
    // The two refusals differ: text that reads as a date but names a day that does not exist gives
    // -1, text that is no date at all gives -3.
    EXPECT_EQ(kel_chartodatetime("Feb 30 2001", 11, &v, 8, nullptr, nullptr, -1), -1);
    EXPECT_EQ(kel_chartodatetime("not a date", 10, &v, 8, nullptr, nullptr, -1), -3);
    // The text is read no further than srclen: the rest of the buffer is not a date.
    EXPECT_EQ(kel_chartodatetime("Mar 5 2024 garbage", 10, &v, 8, nullptr, nullptr, -1), 8);
    EXPECT_EQ(v.dt_days, 45354);
    // The caller's names and date order.
    const char *const french[12] = {"janvier", "fevrier", "mars",      "avril",   "mai",      "juin",
                                    "juillet", "aout",    "septembre", "octobre", "novembre", "decembre"};
    // Here the caller's full names replace the defaults, so "mars" is understood as the third
    // month.
    EXPECT_EQ(kel_chartodatetime("5 mars 2024", 11, &v, 8, french, nullptr, -1), 8);
    EXPECT_EQ(v.dt_days, 45354);
    EXPECT_EQ(kel_chartodatetime("5 Mar 2024", 10, &v, 8, french, nullptr, -1), 8);  // short names default
    kel_date4 d4{};
    // The same digits under two orders: order 2 puts the day first and gives 5 March, day 45354.
    // With -1 the month comes first and the result is 3 May, 59 days later, 45413.
    EXPECT_EQ(kel_chartodate4("05/03/2024", 10, &d4, 4, nullptr, nullptr, 2), 4);
    EXPECT_EQ(d4.d4_days, 45354);
    EXPECT_EQ(kel_chartodate4("05/03/2024", 10, &d4, 4, nullptr, nullptr, -1), 4);
    EXPECT_EQ(d4.d4_days, 45413);  // 3 May
}

TEST(OldDate, VarycharTextIsTheSmallerOfSrclenAndItsLengthWord) {
    const char text[] = "Mar 5 2024 garbage";
    // The vector holds the word and the 18 characters without the literal's NUL, so reading past
    // the text would also leave the allocation.
    std::vector<char> vary(2 + sizeof text - 1);
    std::memcpy(vary.data() + 2, text, sizeof text - 1);
    // Rewrites the length word in place and returns the start of the buffer, so the calls below
    // use the same text with different claims about its length. The pointer stays good because the
    // vector is not resized.
    auto with_word = [&](int16_t w) {
        std::memcpy(vary.data(), &w, 2);
        return vary.data();
    };
    kel_datetime v{};
    // The word counts the date alone; srclen would take the garbage too.
    EXPECT_EQ(kel_varychartodatetime(with_word(10), 18, &v, 8, nullptr, nullptr, -1), 8);
    EXPECT_EQ(v.dt_days, 45354);
    // srclen counts the date alone; the word claims more than the caller gives.
    v = kel_datetime{};
    EXPECT_EQ(kel_varychartodatetime(with_word(18), 10, &v, 8, nullptr, nullptr, -1), 8);
    EXPECT_EQ(v.dt_days, 45354);
    // A negative word is refused, nothing written.
    kel_date4 d4{7, 7};
    EXPECT_EQ(kel_varychartodate4(with_word(-10), 18, &d4, 4, nullptr, nullptr, -1), KEL_OLD_DOMAIN);
    EXPECT_EQ(d4.d4_days, 7);
    EXPECT_EQ(d4.d4_minutes, 7);
}

TEST(OldDate, CrackKeepsTheCallersFields) {
    // 1080000 ticks make an hour, so this is 13:00:00 and 299 ticks. Those are 996.67 ms, and the
    // 996 expected below shows that the fraction is dropped, not rounded.
    const kel_datetime v{45354, 13 * 1080000 + 299};
    kel_olddaterec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.hour = 7;
    rec.reserved = 42;
    EXPECT_EQ(kel_datecrack(&v, &rec), 1);
    EXPECT_EQ(rec.hour, 7);
    EXPECT_EQ(rec.reserved, 42);
    EXPECT_EQ(rec.year, 2024);
    // A false year is planted before the time crack; if that call touched the date fields, the 1
    // would be gone.
    rec.year = 1;
    EXPECT_EQ(kel_timecrack(&v, &rec), 1);
    EXPECT_EQ(rec.year, 1);
    EXPECT_EQ(rec.hour, 13);
    EXPECT_EQ(rec.millisecond, 996);
    EXPECT_EQ(rec.reserved, 42);
    EXPECT_EQ(kel_datecrack(&v, nullptr), 0);
    EXPECT_EQ(kel_timecrack(&v, nullptr), 0);

    // The big crackers fill the twelve-field record.
    const kel_bigdatetime big = 63876863229123456ull;  // 2024-03-05 13:07:09.123456
    kel_daterec r{};
    // Planted like the hour above, so that the date crack is shown to leave the time alone until
    // kel_bigtimecrack fills it.
    r.hour = 5;
    kel_bigdatecrack(&big, &r);
    EXPECT_EQ(r.year, 2024);
    // Months count from 0, so 2 is March.
    EXPECT_EQ(r.month, 2);
    EXPECT_EQ(r.mday, 5);
    EXPECT_EQ(r.hour, 5);
    // The value counts microseconds with whole days first, so the remainder is the time of day:
    // 47229123456 microseconds, which is 13:07:09.123456.
    const kel_bigtime t = big % KEL_USEC_PER_DAY;
    kel_bigtimecrack(&t, &r);
    EXPECT_EQ(r.hour, 13);
    EXPECT_EQ(r.second, 9);
    EXPECT_EQ(r.fraction, 123456);
    // The fraction comes with its own denominator: 123456 out of 1000000. Code that reads the
    // fraction needs both fields.
    EXPECT_EQ(r.frac_scale, 1000000);
}

TEST(OldDate, DaterecCopy) {
    kel_daterec from;
    // Numbers the fields 1 to 12 by treating the record as twelve int32_t in a row. A change to
    // the field count or to a field's width would break this loop and the comparison below.
    for (int32_t i = 0; i < 12; ++i) reinterpret_cast<int32_t *>(&from)[i] = i + 1;
    for (const int32_t type : {12, 0, 34, 37, 35, 36}) {
        SCOPED_TRACE(type);
        kel_daterec to;
        std::memset(&to, 0, sizeof to);
        EXPECT_EQ(kel__daterec_copy(&from, &to, type), 1);
        // Types 35 and 36 copy all twelve fields. The other types, 0 among them, copy the first
        // ten and leave the last two of the target alone, so indexes 10 and 11 must still be the
        // zeros set before the call.
        const bool big = type == 35 || type == 36;
        for (int32_t i = 0; i < 12; ++i)
            EXPECT_EQ(reinterpret_cast<int32_t *>(&to)[i], i < 10 || big ? i + 1 : 0) << i;
    }
    kel_daterec to{};
    EXPECT_EQ(kel__daterec_copy(nullptr, &to, 12), 0);
    EXPECT_EQ(kel__daterec_copy(&from, nullptr, 35), 0);
}

TEST(OldDate, PartsOutsideTheCodesGiveZero) {
    const kel_datetime v{45354, 0};
    char out[KEL_DATENAME_ROOM];
    std::memset(out, char(kFill), sizeof out);
    // The smallest value is written as a subtraction because 2147483648 does not fit an int, so a
    // minus sign in front of it would not give an int constant. Both extremes are there to catch a
    // range check that overflows or tests one side only.
    for (const int32_t part : {-1, 15, 16, 255, -2147483647 - 1, 2147483647}) {
        EXPECT_EQ(kel_datepart(part, &v, 7), 0) << part;
        EXPECT_EQ(kel_datename(part, &v, out, kFullMonths, kWeekdays), 0) << part;
    }
    for (char b : out) ASSERT_EQ(uint8_t(b), kFill);
    EXPECT_EQ(kel_datepart(KEL_DP_MICROSECOND, &v, 7), 0);
    EXPECT_EQ(kel_datename(KEL_DP_MONTH, &v, out, nullptr, kWeekdays), 0);  // no names, nothing written
}

TEST(OldDate, FormatterEntryPoints) {
    // 13:07:09 plus 299 ticks, written out as hours, minutes and seconds in ticks. It gives 996 ms
    // in the text below.
    const kel_datetime v{45354, 13 * 1080000 + 7 * 18000 + 9 * 300 + 299};
    char out[48];
    std::memset(out, char(kFill), sizeof out);
    // A room of -1 means no limit and adds no padding, and no terminator follows: the byte after
    // the 26 characters is still fill.
    EXPECT_EQ(kel_cvtdatetochar(&v, out, -1, 9, kel__get_shortmonths()), 26);
    EXPECT_EQ(std::string(out, 26), "Mar  5 2024  1:07:09:996PM");
    EXPECT_EQ(uint8_t(out[26]), kFill);
    // These entry points have a separate code for each refusal, where the text members above
    // answer -1 to a cut and to an unknown style alike. Style 1 is 8 characters long, so 5 cuts it
    // and 8 is enough, with no extra byte for a NUL.
    EXPECT_EQ(kel_cvtdatetochar(&v, out, 5, 1, nullptr), KEL_DTFMT_CUT);
    EXPECT_EQ(kel_cvtdatetochar(&v, out, 8, 1, nullptr), 8);
    EXPECT_EQ(std::string(out, 8), "03/05/24");
    EXPECT_EQ(kel_cvtdatetochar(&v, out, 40, 24, nullptr), KEL_DTFMT_BADSTYLE);
    // Null names are accepted by style 1, which prints digits, but not by style 6. There is no
    // fallback to default names at this level, unlike in the members that call for text.
    EXPECT_EQ(kel_cvtdatetochar(&v, out, 40, 6, nullptr), KEL_DTFMT_NONAMES);
    EXPECT_EQ(kel_cvtdatetochar(&v, out, -2, 1, nullptr), KEL_DTFMT_BADROOM);
    const kel_date4 d4{45354, 787};
    EXPECT_EQ(kel_cvtdate4tochar(&d4, out, -1, 0, kel__get_shortmonths()), 19);
    EXPECT_EQ(std::string(out, 19), "Mar  5 2024  1:07PM");
}

TEST(OldDate, Setters) {
    kel_datetime v{5, 6};
    kel_datezero(&v);
    EXPECT_EQ(v.dt_days, 0);
    EXPECT_EQ(v.dt_ticks, 0u);
    kel_date4 d4{5, 6};
    // kel_date4zero returns the pointer it was given, as kel_setdatetime does below, so the calls
    // can be used inside an expression.
    EXPECT_EQ(kel_date4zero(&d4), &d4);
    EXPECT_EQ(d4.d4_days, 0);
    EXPECT_EQ(d4.d4_minutes, 0);
    // The lowest day of the datetime range, with the last tick of a day: 24 * 1080000 - 1.
    EXPECT_EQ(kel_setdatetime(&v, -53690, 25919999u), &v);
    EXPECT_EQ(v.dt_days, -53690);
    EXPECT_EQ(v.dt_ticks, 25919999u);
}

// ---- parity with the twins ------------------------------------------------

std::vector<kel_datetime> sweep_datetimes(std::mt19937 &rng, size_t n) {
    // The fixed values come first so that the limits are covered whatever the generator yields:
    // both ends of the datetime range, the day before 1900, and the first tick on day 65535 that
    // rounds out of the date4 range.
    std::vector<kel_datetime> out = {{0, 0}, {-53690, 0}, {2958463, 25919999}, {45354, 299}, {-1, 0}, {65535, 25911000}};
    // near surrounds the date4 range of 0 to 65535 with a small margin on either side. Drawn over
    // the full range alone, few values would convert, and the date4 comparisons would mostly see
    // refusals.
    std::uniform_int_distribution<int32_t> days(-53690, 2958463), near(-400, 66000);
    std::uniform_int_distribution<uint32_t> ticks(0, 25919999);
    // Odd turns draw from the full range and even turns from near it. The braces evaluate from
    // left to right, so the day is drawn before the tick and a given seed repeats the same
    // sequence with the same library.
    for (size_t i = 0; i < n; ++i) out.push_back({i % 2 ? days(rng) : near(rng), ticks(rng)});
    return out;
}

// A no-bounds value over the caller's bytes.
kelnb_value nbv(const void *data, size_t len, int32_t maxlen) {
    kelnb_value v{};
    v.len_bytes = int32_t(len);
    v.maxlen_bytes = maxlen;
    v.data = static_cast<uint8_t *>(const_cast<void *>(data));
    return v;
}

// The older members are called in the sweep with null names and order -1 and fill in their own
// defaults. This context has to spell out names and order for both families to start from the same
// point.
kelnb_conv_ctx nb_ctx(uint32_t style) {
    kelnb_conv_ctx c{};
    c.style = style;
    c.months = kel__get_months();
    c.short_months = kel__get_shortmonths();
    c.date_order = 1;
    return c;
}

// The no-bounds family's codes as the older interface gives them: success
// as the size, -105 (not a date) as -3, -101 (outside the form) as -1; and
// -113 (a fraction finer than a tick rounded) as success, which the older
// interface does not report.
int32_t old_code_of_nb(int32_t nb, int32_t size) {
    switch (nb) {
    case 1: return size;
    case -113: return size;
    case -105: return -3;
    case -101: return -1;
    // A code not foreseen here becomes a number the older members do not give, such as 896 for
    // -104. The comparison then fails, and taking 1000 off the printed value gives the original
    // code.
    default: return 1000 + nb;
    }
}

TEST(OldDate, SameValuesAsTheNoBoundsTwins) {
    // A fixed seed, so a failing value comes up again on the next run.
    std::mt19937 rng(24124);
    const std::vector<kel_datetime> values = sweep_datetimes(rng, 3000);
    size_t texts = 0;
    for (const kel_datetime &v : values) {
        SCOPED_TRACE(std::to_string(v.dt_days) + " " + std::to_string(v.dt_ticks));
        // Date to text: kel_date2char(_ex) and kel_datetovarychar(_ex) against
        // kelnb_datetochar and kelnb_datetovarchar in the same style.
        for (const int32_t style : {9, 0, 1, 12, 23, 109, 140}) {
            const kelnb_conv_ctx ctx = nb_ctx(uint32_t(style));
            uint8_t nbbuf[64];
            const kelnb_value src = nbv(&v, 8, 0);
            // The text length comes back in dst.len_bytes, not in the return value, which is 1 for
            // success.
            kelnb_value dst = nbv(nbbuf, 0, 64);
            ASSERT_EQ(kelnb_datetochar(&ctx, &src, &dst), 1);
            // Style 9 goes through the plain member and the others through its _ex form, so both
            // are held against the twin. With dstlen -1 there is no padding, and the two lengths
            // can be compared directly.
            const TextCall c = style == 9 ? to_text("kel_date2char", &v, 8, -1, nullptr, 9)
                                          : to_text("kel_date2char_ex", &v, 8, -1, nullptr, style);
            ASSERT_EQ(c.result, int32_t(dst.len_bytes));
            EXPECT_EQ(to_hex(c.buf, size_t(c.result)), to_hex(nbbuf, dst.len_bytes));
            kelnb_value vdst = nbv(nbbuf, 0, 64);
            ASSERT_EQ(kelnb_datetovarchar(&ctx, &src, &vdst), 1);
            const TextCall vc = to_text("kel_datetovarychar_ex", &v, 8, 64, nullptr, style);
            ASSERT_EQ(vc.result, int32_t(vdst.len_bytes));
            // The older form has its text behind the 2-byte length word, while the twin writes
            // bare text and keeps the length in the value, hence the offset on one side.
            EXPECT_EQ(to_hex(vc.buf + 2, size_t(vc.result)), to_hex(nbbuf, vdst.len_bytes));
            ++texts;
        }
        // Datetime to date4 and back.
        {
            const kelnb_conv_ctx ctx = nb_ctx(0);
            kel_date4 nb4{}, old4{};
            const kelnb_value src = nbv(&v, 8, 0);
            kelnb_value dst = nbv(&nb4, 0, 4);
            const int32_t nbc = kelnb_datetodate4(&ctx, &src, &dst);
            // The mapping is written out here and not taken from old_code_of_nb, because the same
            // -101 means -3 for this conversion and -1 for the text ones.
            const int32_t oc = kel_datetodate4(&v, 8, &old4, 4);
            // The older interface reports a date outside the date4 range with -3.
            EXPECT_EQ(oc, nbc == 1 ? 4 : (nbc == -101 ? -3 : 1000 + nbc));
            // The way back is worth testing only after a success. Both families then start from
            // old4, already known to be equal to nb4, so a difference must come from the widening
            // itself.
            if (oc == 4) {
                EXPECT_EQ(std::memcmp(&nb4, &old4, 4), 0);
                kel_datetime nbw{}, oldw{};
                const kelnb_value s4 = nbv(&old4, 4, 0);
                kelnb_value dw = nbv(&nbw, 0, 8);
                ASSERT_EQ(kelnb_date4todate(&ctx, &s4, &dw), 1);
                ASSERT_EQ(kel_date4todate(&old4, 4, &oldw, 8), 8);
                EXPECT_EQ(std::memcmp(&nbw, &oldw, 8), 0);
                // date4 text in style 0 against kelnb_date4tochar.
                uint8_t nbbuf[64];
                kelnb_value tb = nbv(nbbuf, 0, 64);
                ASSERT_EQ(kelnb_date4tochar(&ctx, &s4, &tb), 1);
                // With dstlen 0 this form has no limit and no padding. Its NUL lies outside the
                // compared length, since the twin writes none that is counted.
                const TextCall c = to_text("kel_date4tontbstring", &old4, 4, 0, nullptr, 0);
                ASSERT_EQ(c.result, int32_t(tb.len_bytes));
                EXPECT_EQ(to_hex(c.buf, size_t(c.result)), to_hex(nbbuf, tb.len_bytes));
            }
        }
        // Text to datetime and date4: the style 9 text of the value, and
        // the same text with one byte changed, through both families.
        char text[64];
        const int32_t n = kel__datetochar(&v, text, sizeof text, 9, kel__get_shortmonths());
        ASSERT_GT(n, 0);
        // The range 32 to 126 is printable ASCII, so the changed text has no NUL or high byte in
        // it. The new byte may equal the old one, in which case the same text is simply tried
        // twice.
        std::uniform_int_distribution<int32_t> pos(0, n - 1), byte(32, 126);
        std::string mutated(text, size_t(n));
        mutated[size_t(pos(rng))] = char(byte(rng));
        // The changed text may be a different valid date, an impossible one or no date at all. No
        // outcome is expected in advance; the two families just have to agree on it.
        for (const std::string &t : {std::string(text, size_t(n)), mutated}) {
            SCOPED_TRACE(t);
            const kelnb_conv_ctx ctx = nb_ctx(0);
            const kelnb_value src = nbv(t.data(), t.size(), 0);
            kel_datetime nbdt{}, oldv{};
            kelnb_value dst = nbv(&nbdt, 0, 8);
            const int32_t nbc = kelnb_chartodatetime(&ctx, &src, &dst);
            const int32_t oc = kel_chartodatetime(t.data(), int32_t(t.size()), &oldv, 8, nullptr, nullptr, -1);
            // Milliseconds that are not a multiple of 10 fall between ticks: 996 ms is 298.8
            // ticks. That is why the mapping has to accept the twin's rounding code as a success.
            EXPECT_EQ(oc, old_code_of_nb(nbc, 8));
            if (oc == 8) {
                EXPECT_EQ(std::memcmp(&nbdt, &oldv, 8), 0);
            }
            kel_date4 nb4{}, old4{};
            kelnb_value dst4 = nbv(&nb4, 0, 4);
            const int32_t nbc4 = kelnb_chartodate4(&ctx, &src, &dst4);
            const int32_t oc4 = kel_chartodate4(t.data(), int32_t(t.size()), &old4, 4, nullptr, nullptr, -1);
            // A text whose date is valid but outside the date4 range is expected as -1 here,
            // unlike the -3 that kel_datetodate4 gives for such a day.
            EXPECT_EQ(oc4, old_code_of_nb(nbc4, 4));
            if (oc4 == 4) {
                EXPECT_EQ(std::memcmp(&nb4, &old4, 4), 0);
            }
        }
    }
    // 3000 random and 6 fixed values in 7 styles make 21042 texts. The floor catches a sweep that
    // was cut down without notice.
    EXPECT_GT(texts, 20000u);
}

// The typed members in a session of the default tree: us_english's date
// style set to 9 (then 0) for the text members, its names and date order
// (English, month-day-year) for the parsers.  Codes: the typed members' 1
// is the older size, -105 (not a date) -3, -101 (outside the form) -1, and
// -101 of datetime to date4 is the older -3.
TEST(OldDate, SameValuesAsTheTypedTwins) {
    kel_test::DtSession t;
    kel_intl_entry *e = nullptr;
    ASSERT_EQ(t.load("us_english", &e), 1);
    kel_locale *loc = t.locale(e);
    // All six categories of the session's defaults point to the one loaded entry, so no category
    // can bring in names or an order from elsewhere.
    t.def.collate = t.def.ctype = t.def.message = t.def.monetary = t.def.numeric = t.def.time = e;
    std::mt19937 rng(61240);
    const std::vector<kel_datetime> values = sweep_datetimes(rng, 1500);
    // The same translation as old_code_of_nb without the rounding code. An unexpected code is
    // again moved up by 1000 so that it cannot match.
    const auto typed_code = [](int32_t rc, int32_t size) {
        return rc == 1 ? size : rc == -105 ? -3 : rc == -101 ? -1 : 1000 + rc;
    };
    size_t compared = 0;
    for (const int32_t style : {9, 0}) {
        // The typed members take their style from the locale and not from an argument, so it has
        // to be set before the values are run, once for each pass.
        ASSERT_EQ(keln_intl_set_dtfmt(&t.ctx, loc, &style), 1);
        for (const kel_datetime &v : values) {
            SCOPED_TRACE(std::to_string(v.dt_days) + " " + std::to_string(v.dt_ticks) + " style " +
                         std::to_string(style));
            // Type 12 with 8 bytes describes a datetime, type 0 a text and, further down, type 13
            // with 4 bytes a date4. The locale hangs on the text side in both directions, since
            // that is where the style, names and order matter.
            kel_datafmt sf = kel_test::fmt(12, 8);
            kel_datafmt df = kel_test::fmt(0, 64);
            df.locale = loc;
            char typed[64];
            // -7 is no possible length, so a member that returned success without setting it would
            // be noticed.
            int32_t typed_len = -7;
            ASSERT_EQ(keln_datetochar(&t.ctx, &sf, &v, &df, typed, &typed_len), 1);
            // With dstlen 64 the older member pads with blanks up to 64, so the comparison below
            // stops at typed_len.
            const TextCall c = style == 9 ? to_text("kel_date2char", &v, 8, 64, nullptr, 9)
                                          : to_text("kel_date2char_ex", &v, 8, 64, nullptr, 0);
            ASSERT_EQ(c.result, typed_len);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.buf), size_t(typed_len)),
                      std::string(typed, size_t(typed_len)));
            // The text back to a datetime and a date4.
            kel_datafmt tf = kel_test::fmt(0, typed_len);
            tf.locale = loc;
            kel_datafmt dtf = kel_test::fmt(12, 8);
            kel_datetime tv{}, ov{};
            int32_t len = -7;
            const int32_t tc = keln_chartodatetime(&t.ctx, &tf, typed, &dtf, &tv, &len);
            const int32_t oc = kel_chartodatetime(typed, typed_len, &ov, 8, nullptr, nullptr, -1);
            EXPECT_EQ(oc, typed_code(tc, 8));
            // The two parses are compared with each other and not with v: style 0 drops seconds
            // and milliseconds, so the original value cannot be expected back.
            if (oc == 8) {
                EXPECT_EQ(std::memcmp(&tv, &ov, 8), 0);
            }
            kel_datafmt d4f = kel_test::fmt(13, 4);
            kel_date4 t4{}, o4{};
            const int32_t tc4 = keln_chartodate4(&t.ctx, &tf, typed, &d4f, &t4, &len);
            const int32_t oc4 = kel_chartodate4(typed, typed_len, &o4, 4, nullptr, nullptr, -1);
            EXPECT_EQ(oc4, typed_code(tc4, 4));
            if (oc4 == 4) {
                EXPECT_EQ(std::memcmp(&t4, &o4, 4), 0);
            }
            // Datetime to date4 and back.
            kel_date4 n4{};
            const int32_t nc = keln_datetodate4(&t.ctx, &sf, &v, &d4f, &n4, &len);
            kel_date4 m4{};
            const int32_t mc = kel_datetodate4(&v, 8, &m4, 4);
            // Written out again because -101 stands for -3 here, where typed_code would turn it
            // into -1.
            EXPECT_EQ(mc, nc == 1 ? 4 : nc == -101 ? -3 : 1000 + nc);
            if (mc == 4) {
                EXPECT_EQ(std::memcmp(&n4, &m4, 4), 0);
                kel_datetime nw{}, mw{};
                kel_datafmt s4 = kel_test::fmt(13, 4);
                // sf described the source datetime above and serves as the target's format now;
                // both are the same type and size.
                ASSERT_EQ(keln_date4todate(&t.ctx, &s4, &m4, &sf, &nw, &len), 1);
                ASSERT_EQ(kel_date4todate(&m4, 4, &mw, 8), 8);
                EXPECT_EQ(std::memcmp(&nw, &mw, 8), 0);
            }
            ++compared;
        }
    }
    // 1506 values in two styles make 3012 rounds, just above this floor, so shortening the sweep
    // means adjusting the number as well.
    EXPECT_GT(compared, 3000u);
}

}  // namespace
