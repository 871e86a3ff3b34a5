// Formatting by date style, the field writers and the bounded output.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "date_test_util.h"
#include "kel_datetime.h"
#include "kel_dtnames.h"

namespace {

using kel::test::big;
using kel::test::dt;

// This is the default month table for fmt below. A test of the path without names has to pass
// nullptr explicitly, since leaving the argument out selects this table.
const char *const *kShort = kel__get_shortmonths();

// Formats into a guarded buffer and returns the text; *code gets the result.
template <class T, class F>
std::string fmt(F f, const T &v, int32_t style, int32_t *code = nullptr, int32_t room = 64,
                const char *const *months = kShort) {
    char buf[80];
    // None of the expected texts contains '#', so a stray write shows up. With the default room of
    // 64, bytes 64 to 79 are the guard; a room above 80 would let the formatter run off buf
    // itself.
    std::memset(buf, '#', sizeof buf);
    const int32_t r = f(&v, buf, room, style, months);
    if (code) *code = r;
    // A negative room counts as 0 here, because size_t(-1) would start the loop beyond the buffer
    // and check nothing. The whole buffer must then be untouched.
    for (size_t i = size_t(room < 0 ? 0 : room); i < sizeof buf; ++i)
        if (buf[i] != '#') ADD_FAILURE() << "written past the room at " << i;
    // Error codes and a length of 0 both come back as an empty string, so a test that cares about
    // the difference must pass code. The text is taken by length because the formatters add no
    // terminator.
    return r > 0 ? std::string(buf, size_t(r)) : std::string();
}

TEST(DateStyles, EveryLayout) {
    // The last argument counts ticks of 1/300 second: 299 ticks are 996.67 ms, cut to 996. The
    // microsecond styles expect 996000, so they show the same whole millisecond.
    const kel_datetime v = dt(2024, 3, 5, 13, 7, 9, 299);
    // Adding 100 mostly widens a two-digit year to four digits, as 1 gives 03/05/24 and 101 gives
    // 03/05/2024. Styles 0, 9 and 16 already write four digits, and clock styles such as 8 read
    // the same either way.
    struct Case {
        int style;
        const char *text;
    } cases[] = {
        {0, "Mar  5 2024  1:07PM"},     {100, "Mar  5 2024  1:07PM"},
        {1, "03/05/24"},                {101, "03/05/2024"},
        {2, "24.03.05"},                {102, "2024.03.05"},
        {3, "05/03/24"},                {103, "05/03/2024"},
        {4, "05.03.24"},                {104, "05.03.2024"},
        {5, "05-03-24"},                {105, "05-03-2024"},
        {6, "05 Mar 24"},               {106, "05 Mar 2024"},
        {7, "Mar 05, 24"},              {107, "Mar 05, 2024"},
        {8, "13:07:09"},                {108, "13:07:09"},
        {9, "Mar  5 2024  1:07:09:996PM"}, {109, "Mar  5 2024  1:07:09:996PM"},
        {10, "03-05-24"},               {110, "03-05-2024"},
        {11, "24/03/05"},               {111, "2024/03/05"},
        {12, "240305"},                 {112, "20240305"},
        {13, "24/05/03"},               {113, "2024/05/03"},
        {14, "03/24/05"},               {114, "03/2024/05"},
        {15, "05/24/03"},               {115, "05/2024/03"},
        {16, "Mar  5 2024 13:07:09"},   {116, "Mar  5 2024 13:07:09"},
        {17, " 1:07PM"},                {117, " 1:07PM"},
        {18, "13:07"},                  {118, "13:07"},
        {19, " 1:07:09:996PM"},         {20, "13:07:09:996"},
        {21, "24/03/05 13:07:09"},      {121, "2024/03/05 13:07:09"},
        {22, "24/03/05  1:07PM"},       {122, "2024/03/05  1:07PM"},
        {23, "2024-03-05T13:07:09"},
        {36, " 1:07:09.996000PM"},      {136, " 1:07:09.996000PM"},
        {37, "13:07:09.996000"},        {137, "13:07:09.996000"},
        {38, "Mar  5 24  1:07:09.996000PM"}, {138, "Mar  5 2024  1:07:09.996000PM"},
        {39, "Mar  5 24 13:07:09.996000"},   {139, "Mar  5 2024 13:07:09.996000"},
        {40, "24-03-05 13:07:09.996000"},    {140, "2024-03-05 13:07:09.996000"},
    };
    for (const auto &c : cases) {
        int32_t code = 0;
        EXPECT_EQ(fmt(kel__datetochar, v, c.style, &code), c.text) << c.style;
        EXPECT_EQ(code, int32_t(std::strlen(c.text))) << c.style;
    }
}

TEST(DateStyles, UnknownStylesAndMissingNames) {
    const kel_datetime v = dt(2024, 3, 5);
    // Styles 19, 20 and 23 exist but 119, 120 and 123 do not, so adding 100 is not valid for every
    // style. The two INT32 extremes must be refused as well, without wrapping round into a known
    // style.
    for (int32_t s : {24, 35, 41, 99, 119, 120, 123, 135, 141, -1, INT32_MIN, INT32_MAX}) {
        int32_t code = 0;
        fmt(kel__datetochar, v, s, &code);
        EXPECT_EQ(code, KEL_DTFMT_BADSTYLE) << s;
    }
    // These styles write a month name, so a null table must give KEL_DTFMT_NONAMES instead of
    // being read. A new style that uses a name belongs in this list.
    for (int32_t s : {0, 6, 7, 9, 16, 38, 39, 100, 106, 107, 109, 116, 138, 139}) {
        int32_t code = 0;
        fmt(kel__datetochar, v, s, &code, 64, nullptr);
        EXPECT_EQ(code, KEL_DTFMT_NONAMES) << s;
    }
    int32_t code = 0;
    EXPECT_EQ(fmt(kel__datetochar, v, 1, &code, 64, nullptr), "03/05/24");
}

TEST(DateStyles, ClockAndYearEdges) {
    // Midnight and noon both print hour 12, told apart by AM and PM. Short years are padded: 2000
    // gives 00, and year 1 gives 01 or 0001. The formatter accepts days before 1753, although the
    // parser's datetime entry point refuses them.
    struct Case {
        int n;
        kel_datetime v;
        int style;
        const char *text;
    } cases[] = {
        {1, dt(1900, 1, 1), 0, "Jan  1 1900 12:00AM"},
        {2, dt(1900, 1, 1, 12), 17, "12:00PM"},
        {3, dt(1900, 1, 1, 11, 59), 17, "11:59AM"},
        {4, dt(1900, 1, 1, 23, 59), 17, "11:59PM"},
        {5, dt(2000, 1, 1), 1, "01/01/00"},
        {6, dt(1753, 1, 1), 101, "01/01/1753"},
        {7, dt(9999, 12, 31, 23, 59, 59, 299), 109, "Dec 31 9999 11:59:59:996PM"},
        {8, dt(1, 1, 1), 112, "00010101"},
        {9, dt(1, 1, 1), 12, "010101"},
    };
    for (const auto &c : cases) EXPECT_EQ(fmt(kel__datetochar, c.v, c.style), c.text) << c.n;
}

TEST(DateStyles, RoomIsNeverExceeded) {
    const kel_datetime v = dt(2024, 3, 5);
    // Style 1 needs 8 bytes. A room of 7 keeps the first 7 and returns KEL_DTFMT_CUT, while a room
    // of exactly 8 succeeds because no byte is needed for a terminator.
    struct Case {
        int n;
        int32_t room;
        int32_t code;
        const char *text;
    } cases[] = {{1, 0, KEL_DTFMT_CUT, ""}, {2, 5, KEL_DTFMT_CUT, "03/05"}, {3, 7, KEL_DTFMT_CUT, "03/05/2"},
                 {4, 8, 8, "03/05/24"},     {5, 9, 8, "03/05/24"},          {6, -1, KEL_DTFMT_BADROOM, ""}};
    for (const auto &c : cases) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        // The formatter is called directly because fmt returns an empty string for a negative
        // code, which would hide the partial text checked here.
        EXPECT_EQ(kel__datetochar(&v, buf, c.room, 1, kShort), c.code) << c.n;
        const size_t want = std::strlen(c.text);
        EXPECT_EQ(std::string(buf, want), c.text) << c.n;
        EXPECT_EQ(buf[want], '#') << c.n;  // nothing past the text, no terminator
    }
}

TEST(DateStyles, MicrosecondForm) {
    int32_t code = 0;
    // Style 20 rounds microseconds to the nearest millisecond but stops at 999: 999600 would round
    // to 1000 and carry into the seconds. Below, 123456 gives 123 and 500 rounds up to 001.
    EXPECT_EQ(fmt(kel__bigdatetimetochar, big(2024, 3, 5, 1, 2, 3, 999600), 20), "01:02:03:999");
    EXPECT_EQ(fmt(kel__bigdatetimetochar, big(2024, 3, 5, 1, 2, 3, 123456), 20), "01:02:03:123");
    EXPECT_EQ(fmt(kel__bigdatetimetochar, big(2024, 3, 5, 1, 2, 3, 123456), 137), "01:02:03.123456");
    EXPECT_EQ(fmt(kel__bigdatetimetochar, big(2024, 3, 5, 1, 2, 3, 500), 20), "01:02:03:001");
    EXPECT_EQ(fmt(kel__bigdatetimetochar, big(1, 1, 1), 140, &code), "0001-01-01 00:00:00.000000");
    EXPECT_EQ(fmt(kel__bigdatetimetochar, big(9999, 12, 31, 23, 59, 59, 999999), 23),
              "9999-12-31T23:59:59");
}

TEST(DateStyles, OtherForms) {
    // A date4 holds a day number and the minute of the day, here 787 for 13:07. The largest day,
    // 65535, is 2079-06-06, and minute 1439 is 23:59.
    const kel_date4 d4{uint16_t(kel::test::day_of(2024, 3, 5)), 13 * 60 + 7};
    EXPECT_EQ(fmt(kel__date4tochar, d4, 0), "Mar  5 2024  1:07PM");
    EXPECT_EQ(fmt(kel__date4tochar, kel_date4{65535, 1439}, 101), "06/06/2079");

    const kel_datea da = kel::test::day_of(2024, 3, 5);
    // Styles 0 and 9 leave the clock out for a plain date, while style 100 writes it as midnight.
    EXPECT_EQ(fmt(kel__dateatochar, da, 0), "Mar  5 2024");
    EXPECT_EQ(fmt(kel__dateatochar, da, 9), "Mar  5 2024");
    EXPECT_EQ(fmt(kel__dateatochar, da, 100), "Mar  5 2024 12:00AM");
    EXPECT_EQ(fmt(kel__dateatochar, da, 101), "03/05/2024");
    int32_t code = 0;
    fmt(kel__dateatochar, da, 0, &code, 64, nullptr);
    EXPECT_EQ(code, KEL_DTFMT_NONAMES);
    fmt(kel__dateatochar, da, 0, &code, 4);
    EXPECT_EQ(code, KEL_DTFMT_CUT);
    fmt(kel__dateatochar, da, 0, &code, -1);
    EXPECT_EQ(code, KEL_DTFMT_BADROOM);

    // A timea counts 300 ticks a second, so an hour is 1080000 ticks and a minute 18000. The sum
    // for 13:07:09 plus 299 ticks is 14168999.
    const kel_timea t0 = 0, t = 13 * 1080000 + 7 * 18000 + 9 * 300 + 299;
    EXPECT_EQ(fmt(kel__timeatochar, t0, 0), "12:00AM");
    // Style 0 writes the time alone, but 100 and 109 put a base date in front. That base is
    // 1900-01-01 for timea and 0001-01-01 for bigtime.
    EXPECT_EQ(fmt(kel__timeatochar, t0, 100), "Jan  1 1900 12:00AM");
    EXPECT_EQ(fmt(kel__timeatochar, t, 9), " 1:07:09:996PM");
    EXPECT_EQ(fmt(kel__timeatochar, t, 109), "Jan  1 1900  1:07:09:996PM");
    EXPECT_EQ(fmt(kel__timeatochar, t, 8), "13:07:09");
    const kel_bigtime bt0 = 0, bt = 13 * 3600000000ULL + 7 * 60000000ULL + 9 * 1000000ULL + 5;
    EXPECT_EQ(fmt(kel__bigtimetochar, bt0, 100), "Jan  1 0001 12:00AM");
    EXPECT_EQ(fmt(kel__bigtimetochar, bt, 37), "13:07:09.000005");
}

TEST(DateStyles, TimeFormatterDateOnlyStyles) {
    const kel_timea t = 0;
    // A time has nothing to show in a date-only style, so the result is a single NUL byte with
    // length 1, not an empty text of length 0.
    for (int32_t s : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 101, 105, 106, 107, 110, 115}) {
        char buf[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(kel__timeatochar(&t, buf, 4, s, nullptr), 1) << s;  // no names needed
        EXPECT_EQ(buf[0], '\0') << s;
        EXPECT_EQ(buf[1], '#') << s;
        buf[0] = '#';
        EXPECT_EQ(kel__timeatochar(&t, buf, 0, s, kShort), KEL_DTFMT_CUT) << s;
        EXPECT_EQ(buf[0], '#') << s;  // a room of 0 writes nothing, not even the NUL
        const kel_bigtime b = 0;
        EXPECT_EQ(kel__bigtimetochar(&b, buf, 0, s, kShort), KEL_DTFMT_CUT) << s;
        EXPECT_EQ(buf[0], '#') << s;
    }
    char buf[4];
    // The room and the style are still checked for a time value: a room of -1 and the unknown
    // style 24 give errors, not the one-byte answer.
    EXPECT_EQ(kel__timeatochar(&t, buf, -1, 1, kShort), KEL_DTFMT_BADROOM);
    EXPECT_EQ(kel__timeatochar(&t, buf, 4, 24, kShort), KEL_DTFMT_BADSTYLE);
}

TEST(DateStyles, MonthNamesAreCutOnCharacterBoundaries) {
    const kel_datetime v = dt(2024, 3, 5);
    // A name is limited to 9 bytes and never split inside a character. In row 5 the two-byte
    // character would end at byte 10, so it is dropped whole. Bytes that are not UTF-8 end the
    // name at the first one above 7 bits, so the 0x60 in row 8 is not mistaken for a letter.
    struct Case {
        int n;
        const char *name;
        const char *text;  // style 6
    } cases[] = {
        {1, "Mar", "05 Mar 24"},
        {2, "Marchmarch", "05 Marchmarc 24"},                     // ASCII: 9 bytes
        {3, "123456789", "05 123456789 24"},                      // exactly 9: whole
        {4, "m\xC3\xA4rz-m\xC3\xA4rz", "05 m\xC3\xA4rz-m\xC3\xA4 24"}, // UTF-8, 9 bytes whole chars
        {5, "abcdefgh\xC3\xA4", "05 abcdefgh 24"},                 // 2-byte char across 9
        {6, "\xE3\x80\x81\xE3\x80\x81\xE3\x80\x81\xE3", "05 \xE3\x80\x81\xE3\x80\x81\xE3\x80\x81 24"},
        {7, "ab\x8E\xA1\x8E\xA1\x8E\xA1\x8E\xA1", "05 ab 24"},     // not UTF-8: 7-bit prefix only
        {8, "abcdefg\x82\x60xyz", "05 abcdefg 24"},                // Shift-JIS pair with a 7-bit trail
    };
    for (const auto &c : cases) {
        const char *names[12] = {};
        // The month index is zero-based, so entry 2 is March. The other entries hold "x", which
        // would show up if the wrong month were picked.
        for (auto &p : names) p = "x";
        names[2] = c.name;
        EXPECT_EQ(fmt(kel__datetochar, v, 6, nullptr, 64, names), c.text) << c.n;
    }
}

TEST(FieldWriters, CpintCpcharItochar) {
    char b[16];
    // A positive width pads with spaces and a negative one with zeros. Digits that do not fit are
    // lost from the left, so 12345 in width -2 gives 45. The sign is dropped, and the magnitude of
    // INT32_MIN does not fit an int32_t.
    struct Case {
        int n;
        int32_t value, width;
        char sep;
        const char *text;
    } cases[] = {{1, 5, -3, '\0', "005"}, {2, 12345, -2, '\0', "45"}, {3, 7, 2, ':', " 7:"},
                 {4, 0, 2, '\0', " 0"},   {5, 0, -2, '\0', "00"},     {6, -42, -4, '\0', "0042"},
                 {7, INT32_MIN, -10, '\0', "2147483648"}};
    for (const auto &c : cases) {
        std::memset(b, '#', sizeof b);
        EXPECT_EQ(kel__cpint(b, c.value, c.sep, c.width), int32_t(std::strlen(c.text))) << c.n;
        EXPECT_EQ(std::string(b, std::strlen(c.text)), c.text) << c.n;
        EXPECT_EQ(b[std::strlen(c.text)], '#') << c.n;
    }
    std::memset(b, '#', sizeof b);
    EXPECT_EQ(kel__cpchar(b, "September", ',', 4), 5);
    // The sixth byte is still '#', so the separator ends the output. The width caps the name
    // without padding it: "May" in width 9 stays 3 bytes.
    EXPECT_EQ(std::string(b, 6), "Sept,#");
    EXPECT_EQ(kel__cpchar(b, "May", '\0', 9), 3);

    // Here a number that is too wide becomes "*" instead of losing digits, and the minus sign
    // counts: -123 needs 4 places. A width of 0 or less sets no limit.
    struct ICase {
        int n;
        int32_t value, width;
        const char *text;
    } icases[] = {{1, 12345, 4, "*"},       {2, -5, 4, "-5"},        {3, 123, 0, "123"},
                  {4, 1234, 4, "1234"},     {5, -123, 3, "*"},       {6, INT32_MIN, 0, "-2147483648"},
                  {7, 0, 1, "0"},           {8, 99, -1, "99"}};
    for (const auto &c : icases) {
        std::memset(b, '#', sizeof b);
        EXPECT_EQ(kel__itochar(c.value, b, c.width), int32_t(std::strlen(c.text))) << c.n;
        EXPECT_EQ(std::string(b, std::strlen(c.text)), c.text) << c.n;
        EXPECT_EQ(b[std::strlen(c.text)], '#') << c.n;  // no terminator
    }
}

}  // namespace
