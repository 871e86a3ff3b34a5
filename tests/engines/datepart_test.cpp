// Date parts and names, ISO weeks across year boundaries included.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "date_test_util.h"
#include "kel_datetime.h"
#include "kel_debug.h"
#include "kel_dtnames.h"

namespace {

using kel::test::big;
using kel::test::day_of;
using kel::test::dt;

// One row of the table: n just labels a failure, and first_day matters only to the parts that
// depend on where a week starts.
struct PartCase {
    int n;
    int y, m, d;
    int part, first_day, value;
};

// Rows 3 to 5 ask for the weekday of the same Tuesday: first_day 7 counts from Sunday and gives 3,
// 1 counts from Monday and gives 2, and 0 gives the same as 7. Row 23 is the highest plain week:
// 2000-01-01 is a Saturday and fills week 1 alone, so Sunday 2000-12-31 opens week 54.
TEST(DatePart, Table) {
    const PartCase cases[] = {
        {1, 2024, 3, 5, KEL_DP_QUARTER, 7, 1},      {2, 2024, 3, 5, KEL_DP_MONTH, 7, 3},
        {3, 2024, 3, 5, KEL_DP_WEEKDAY, 7, 3},      {4, 2024, 3, 5, KEL_DP_WEEKDAY, 1, 2},
        {5, 2024, 3, 5, KEL_DP_WEEKDAY, 0, 3},      {6, 2024, 3, 5, KEL_DP_WEEK, 7, 10},
        {7, 2024, 3, 5, KEL_DP_ISOWEEK, 7, 10},     {8, 2024, 3, 5, KEL_DP_ISOWEEKDAY, 7, 2},
        {9, 2024, 3, 5, KEL_DP_DAYOFYEAR, 7, 65},   {10, 2021, 1, 1, KEL_DP_ISOYEAR, 7, 2020},
        {11, 2021, 1, 1, KEL_DP_ISOWEEK, 7, 53},    {12, 2020, 12, 28, KEL_DP_ISOYEAR, 7, 2020},
        {13, 2020, 12, 28, KEL_DP_ISOWEEK, 7, 53},  {14, 2019, 12, 30, KEL_DP_ISOYEAR, 7, 2020},
        {15, 2019, 12, 30, KEL_DP_ISOWEEK, 7, 1},   {16, 2023, 1, 1, KEL_DP_WEEK, 7, 1},
        {17, 2023, 1, 1, KEL_DP_ISOWEEK, 7, 52},    {18, 2023, 1, 1, KEL_DP_ISOYEAR, 7, 2022},
        {19, 2023, 1, 1, KEL_DP_ISOWEEKDAY, 7, 7},  {20, 2023, 1, 7, KEL_DP_WEEK, 7, 1},
        {21, 2023, 1, 8, KEL_DP_WEEK, 7, 2},        {22, 2024, 12, 31, KEL_DP_WEEK, 7, 53},
        {23, 2000, 12, 31, KEL_DP_WEEK, 7, 54},     {24, 9999, 12, 31, KEL_DP_ISOYEAR, 7, 9999},
        {25, 1, 1, 1, KEL_DP_ISOWEEK, 7, 1},        {26, 2024, 12, 30, KEL_DP_ISOYEAR, 7, 2025},
    };
    for (const auto &c : cases) {
        // A time late in its second is set on purpose, since it must not shift any date part.
        const kel_datetime v = dt(c.y, c.m, c.d, 13, 7, 9, 299);
        EXPECT_EQ(kel__datepart(c.part, &v, c.first_day), c.value) << c.n;
        const kel_bigdatetime b = big(c.y, c.m, c.d, 13, 7, 9, 123456);
        EXPECT_EQ(kel__bigdatepart(c.part, &b, c.first_day), c.value) << c.n;
    }
}

// The 33 years cover each pairing of leap or common year with a first weekday, so every layout of
// a year boundary is met.
TEST(DatePart, IsoWeeksAgreeWithTheIsoCalendar) {
    // ISO year and week by their definition: the Thursday of the week.
    namespace c = std::chrono;
    // Day numbers count from 1900-01-01, so d serves both as the offset here and as the day field
    // of kel_datetime below.
    const c::sys_days epoch{c::year{1900} / 1 / 1};
    for (int32_t d = day_of(1999, 1, 1); d <= day_of(2031, 12, 31); ++d) {
        const c::sys_days day = epoch + c::days{d};
        const int iso_wd = int(c::weekday{day}.iso_encoding());
        // Monday moves 3 days on and Sunday 3 days back. Friday 2021-01-01 gives Thursday
        // 2020-12-31, which is 365 days after 2020-01-01, so the week is 365 / 7 + 1 = 53 of ISO
        // year 2020.
        const c::sys_days thursday = day + c::days{4 - iso_wd};
        const c::year_month_day ty{thursday};
        const int week = int((thursday - c::sys_days{ty.year() / 1 / 1}).count() / 7 + 1);
        const kel_datetime v{d, 0};
        // ASSERT ends the test at the first wrong day, so one mistake does not print thousands of
        // failures.
        ASSERT_EQ(kel__datepart(KEL_DP_ISOYEAR, &v, 7), int(ty.year())) << d;
        ASSERT_EQ(kel__datepart(KEL_DP_ISOWEEK, &v, 7), week) << d;
        ASSERT_EQ(kel__datepart(KEL_DP_ISOWEEKDAY, &v, 7), iso_wd) << d;
    }
}

TEST(DatePart, TimeParts) {
    const kel_datetime v = dt(2024, 3, 5, 13, 7, 9, 299);
    EXPECT_EQ(kel__datepart(KEL_DP_HOUR, &v, 7), 13);
    EXPECT_EQ(kel__datepart(KEL_DP_MINUTE, &v, 7), 7);
    EXPECT_EQ(kel__datepart(KEL_DP_SECOND, &v, 7), 9);
    // 299 three-hundredths of a second are 996.67 ms, and the fraction is dropped, not rounded up
    // to 997.
    EXPECT_EQ(kel__datepart(KEL_DP_MILLISECOND, &v, 7), 996);
    EXPECT_EQ(kel__datepart(KEL_DP_MICROSECOND, &v, 7), 0);
    const kel_bigdatetime b = big(2024, 3, 5, 13, 7, 9, 123456);
    EXPECT_EQ(kel__bigdatepart(KEL_DP_MILLISECOND, &b, 7), 123);
    // The microsecond part is the whole fraction of the second, 123456, and not the 456 left after
    // the milliseconds.
    EXPECT_EQ(kel__bigdatepart(KEL_DP_MICROSECOND, &b, 7), 123456);
}

TEST(DatePartDeathTest, UnknownCodeAsserts) {
    const kel_datetime v = dt(2024, 3, 5);
    // 15 and -1 lie just outside the codes 0 to 14 that the last test walks through.
    EXPECT_DEATH(kel__datepart(15, &v, 7), "assertion failed");
    EXPECT_DEATH(kel__datepart(-1, &v, 7), "assertion failed");
    const kel_bigdatetime b = big(2024, 3, 5);
    const char *const *m = kel__get_months();
    const char *const *w = kel__get_weekdays();
    char buf[KEL_DATENAME_ROOM];
    // The text is a regular expression, so four backslashes in the source match a single one in
    // the message.
    const char *where = "assertion failed, file 'generic\\\\src\\\\datetime'";
    EXPECT_DEATH(kel__bigdatepart(15, &b, 7), where);
    EXPECT_DEATH(kel__datename(15, &v, buf, m, w), where);
    EXPECT_DEATH(kel__bigdatename(-1, &b, buf, m, w), where);
}

// The block runs in a child process, so the changed abort mode and signal handler do not reach
// other tests. Each check owns one bit of the exit code: 5 would mean that the first and third
// failed.
TEST(DatePartDeathTest, AReturningAbortGivesTheFailureResults) {
    // Under a continuable abort mode the caller goes on after the report: the
    // part value is -101 and the name is empty, nothing written.
    EXPECT_EXIT(
        {
            kel_toggle_abort(0);
            std::signal(SIGABRT, [](int) {});
            const kel_datetime v = dt(2024, 3, 5);
            const kel_bigdatetime b = big(2024, 3, 5);
            char buf[KEL_DATENAME_ROOM];
            std::memset(buf, '#', sizeof buf);
            int bad = 0;
            if (kel__datepart(15, &v, 7) != KEL_E_OVERFLOW) bad |= 1;
            if (kel__bigdatepart(-1, &b, 7) != KEL_E_OVERFLOW) bad |= 2;
            if (kel__datename(15, &v, buf, kel__get_months(), kel__get_weekdays()) != 0) bad |= 4;
            if (kel__bigdatename(15, &b, buf, kel__get_months(), kel__get_weekdays()) != 0) bad |= 8;
            if (buf[0] != '#') bad |= 16;
            std::exit(bad);
        },
        ::testing::ExitedWithCode(0), "assertion failed");
}

// Returns the name as a string built from the reported length, because kel__datename writes no
// terminator. The '#' fill makes stray writes visible.
std::string name_of(int part, const kel_datetime &v, const char *const *m, const char *const *w,
                    int32_t *len) {
    char buf[KEL_DATENAME_ROOM + 8];
    std::memset(buf, '#', sizeof buf);
    *len = kel__datename(part, &v, buf, m, w);
    // The 8 extra bytes are a guard zone and must still hold the fill.
    for (size_t i = KEL_DATENAME_ROOM; i < sizeof buf; ++i)
        if (buf[i] != '#') ADD_FAILURE() << "written past the room";
    // When the name fills the room exactly, the next byte belongs to the guard zone, which the
    // loop has checked already.
    if (buf[*len] != '#' && *len < KEL_DATENAME_ROOM) ADD_FAILURE() << "terminator written";
    return std::string(buf, size_t(*len));
}

TEST(DateName, Texts) {
    const char *const *m = kel__get_months();
    const char *const *w = kel__get_weekdays();
    const kel_datetime v = dt(2024, 3, 5, 13, 7, 9);
    int32_t len = 0;
    EXPECT_EQ(name_of(KEL_DP_MONTH, v, m, w, &len), "March");
    EXPECT_EQ(len, 5);
    EXPECT_EQ(name_of(KEL_DP_WEEKDAY, v, m, w, &len), "Tuesday");
    EXPECT_EQ(name_of(KEL_DP_ISOWEEKDAY, v, m, w, &len), "Tuesday");
    EXPECT_EQ(name_of(KEL_DP_YEAR, v, m, w, &len), "2024");
    EXPECT_EQ(name_of(KEL_DP_DAYOFYEAR, v, m, w, &len), "65");
    EXPECT_EQ(name_of(KEL_DP_MICROSECOND, v, m, w, &len), "0");
    // A missing table gives an empty name, but only for the part that needs that table.
    EXPECT_EQ(name_of(KEL_DP_MONTH, v, nullptr, w, &len), "");
    EXPECT_EQ(len, 0);
    EXPECT_EQ(name_of(KEL_DP_WEEKDAY, v, m, nullptr, &len), "");

    // A long name is cut at the room, on a character boundary.
    const char *long_months[12];
    // The other months get a one-byte name, so a wrong index shows up as a wrong size.
    for (auto &p : long_months) p = "x";
    long_months[2] = "\xD0\xBC\xD0\xB0\xD1\x80\xD1\x82\xD0\xBC\xD0\xB0\xD1\x80\xD1\x82\xD0\xBC\xD0\xB0\xD1\x80"
                     "\xD1\x82\xD0\xBC\xD0\xB0\xD1\x80\xD1\x82\xD0";  // 31 bytes of Cyrillic
    // 30 bytes are 15 whole two-byte characters, with no half character at the end.
    EXPECT_EQ(name_of(KEL_DP_MONTH, v, long_months, w, &len).size(), 30u);

    const kel_bigdatetime b = big(2024, 3, 5, 0, 0, 0, 5);
    char buf[KEL_DATENAME_ROOM];
    // The number is not padded to six digits, so 5 microseconds give one character.
    EXPECT_EQ(kel__bigdatename(KEL_DP_MICROSECOND, &b, buf, m, w), 1);
    EXPECT_EQ(buf[0], '5');
    EXPECT_EQ(kel__bigdatename(KEL_DP_WEEKDAY, &b, buf, m, w), 7);
}

TEST(DateName, ArbitraryValuesIndexNamesSafely) {
    const char *const *m = kel__get_months();
    const char *const *w = kel__get_weekdays();
    // Day -1 would give a negative remainder in a plain % 7, and -693596 is the day before
    // 0001-01-01. The time field is far beyond one day as well.
    for (int32_t d : {INT32_MIN, -693596, -1, INT32_MAX}) {
        const kel_datetime v{d, 0xFFFFFFFFu};
        char buf[KEL_DATENAME_ROOM];
        for (int part = 0; part <= 14; ++part) {
            const int32_t n = kel__datename(part, &v, buf, m, w);
            EXPECT_GE(n, 0);
            // A length equal to the room is allowed, as no byte is kept for a terminator.
            EXPECT_LE(n, KEL_DATENAME_ROOM);
        }
    }
}

}  // namespace
