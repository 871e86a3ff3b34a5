// Date differences and additions, and the validity test of binary dates.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "date_test_util.h"
#include "kel_datetime.h"
#include "kel_debug.h"

namespace {

using kel::test::big;
using kel::test::day_of;
using kel::test::dt;

// The expected value is b minus a, so it is negative where b is the earlier date. Where code is
// not 0, value is only a filler, because the test then looks for its own starting value instead.
struct DiffCase {
    int n;
    int part;
    kel_datetime a, b;
    int code, value;
};

TEST(DateDiff, Table) {
    // Hours and smaller parts count whole elapsed units, while days and calendar parts count
    // boundaries crossed: 23:30 to 00:10 is 0 hours and 40 minutes but 1 day. Weeks turn on Sunday
    // (10 March 2024), the ISO year on Monday 30 December 2019, and the weekday part gives whole
    // weeks, 14 days being 2. Row 13 fails because 25 days are 2160000000 milliseconds, more than
    // an int32_t holds; row 12 still fits, as 3012153 days times 24 is 72291672 hours.
    const DiffCase cases[] = {
        {1, KEL_DP_HOUR, dt(2024, 3, 5, 23, 30), dt(2024, 3, 6, 0, 10), 0, 0},
        {2, KEL_DP_MINUTE, dt(2024, 3, 5, 23, 30), dt(2024, 3, 6, 0, 10), 0, 40},
        {3, KEL_DP_DAY, dt(2024, 3, 5, 23, 30), dt(2024, 3, 6, 0, 10), 0, 1},
        {4, KEL_DP_HOUR, dt(2024, 3, 5, 10), dt(2024, 3, 4, 11), 0, -23},
        {5, KEL_DP_YEAR, dt(2023, 12, 31), dt(2024, 1, 1), 0, 1},
        {6, KEL_DP_MONTH, dt(2024, 1, 31), dt(2024, 2, 1), 0, 1},
        {7, KEL_DP_QUARTER, dt(2023, 12, 31), dt(2024, 1, 1), 0, 1},
        {8, KEL_DP_WEEK, dt(2024, 3, 9), dt(2024, 3, 10), 0, 1},
        {9, KEL_DP_WEEK, dt(2024, 3, 10), dt(2024, 3, 16), 0, 0},
        {10, KEL_DP_WEEK, dt(2024, 3, 10), dt(2024, 3, 9), 0, -1},
        {11, KEL_DP_MINUTE, dt(1753, 1, 1), dt(9999, 12, 31), 1, 0},
        {12, KEL_DP_HOUR, dt(1753, 1, 1), dt(9999, 12, 31), 0, 72291672},
        {13, KEL_DP_MILLISECOND, dt(2024, 1, 1), dt(2024, 1, 26), 1, 0},
        {14, KEL_DP_MILLISECOND, dt(2024, 1, 1), dt(2024, 1, 2, 0, 0, 1), 0, 86401000},
        {15, KEL_DP_MILLISECOND, dt(2024, 1, 2), dt(2024, 1, 1), 0, -86400000},
        {16, KEL_DP_SECOND, dt(2024, 1, 1), dt(2024, 1, 1, 0, 0, 1, 299), 0, 1},
        {17, KEL_DP_SECOND, dt(2024, 1, 1), dt(2093, 1, 1), 1, 0},
        {18, KEL_DP_ISOYEAR, dt(2019, 12, 29), dt(2019, 12, 30), 0, 1},
        {19, KEL_DP_WEEKDAY, dt(2024, 3, 1), dt(2024, 3, 15), 0, 2},
        {20, KEL_DP_DAYOFYEAR, dt(2024, 3, 1), dt(2023, 3, 1), 0, -366},
    };
    for (const auto &c : cases) {
        // An arbitrary start value that no row expects, so a write made on a failing call shows
        // up.
        int32_t r = 12345;
        EXPECT_EQ(kel__datediff(c.part, &c.a, &c.b, &r), c.code) << c.n;
        EXPECT_EQ(r, c.code == 0 ? c.value : 12345) << c.n;  // nothing written on failure
        // The rows that expect a failure code all use one of these three parts, so the checks
        // below can demand code 0 and the row's own value for whatever remains.
        if (c.part == KEL_DP_MILLISECOND || c.part == KEL_DP_MINUTE || c.part == KEL_DP_SECOND) continue;
        // The microsecond form agrees on the calendar and hour parts.
        kel_bigdatetime ba = 0, bb = 0;
        kel__datetobigdatetime(&c.a, &ba);
        kel__datetobigdatetime(&c.b, &bb);
        int64_t br = 0;
        EXPECT_EQ(kel__bigdatediff(c.part, &ba, &bb, &br), 0) << c.n;
        EXPECT_EQ(br, c.value) << c.n;
    }
}

TEST(DateDiff, UnknownPartIsAFailure) {
    const kel_datetime a = dt(2024, 1, 1), b = dt(2024, 1, 2);
    const kel_bigdatetime ba = big(2024, 1, 1), bb = big(2024, 1, 2);
    // Part 14 is refused here, as are 15 and negative numbers, and the result keeps its 7. An
    // unknown part has its own code, which callers can tell from the 1 of a result out of range.
    for (int part : {14, 15, -1, INT32_MIN}) {
        int32_t r = 7;
        EXPECT_EQ(kel__datediff(part, &a, &b, &r), KEL_DT_EPART) << part;
        EXPECT_EQ(r, 7);
    }
    int64_t br = 7;
    EXPECT_EQ(kel__bigdatediff(15, &ba, &bb, &br), KEL_DT_EPART);
    EXPECT_EQ(br, 7);
    // The microsecond part is accepted by the 64-bit form: one day is 86400 seconds times 1000000.
    EXPECT_EQ(kel__bigdatediff(KEL_DP_MICROSECOND, &ba, &bb, &br), 0);
    EXPECT_EQ(br, 86400000000LL);
    // 2000 years are five 400-year cycles of 146097 days, so 730485 days times 86400000
    // milliseconds. The result is far beyond 32 bits, which proves the arithmetic is 64-bit
    // throughout.
    const kel_bigdatetime y1 = big(1, 1, 1), y2001 = big(2001, 1, 1);
    EXPECT_EQ(kel__bigdatediff(KEL_DP_MILLISECOND, &y1, &y2001, &br), 0);
    EXPECT_EQ(br, 63113904000000LL);
    // The distance between these two is UINT64_MAX, about twice the largest int64_t, so the signed
    // result cannot hold it.
    const kel_bigdatetime lo = 0, hi = UINT64_MAX;
    EXPECT_EQ(kel__bigdatediff(KEL_DP_MICROSECOND, &lo, &hi, &br), 1);  // no 64-bit difference
}

// The date in to is compared on success, and also on failure for the day and week parts, where it
// repeats from.
struct AddCase {
    int n;
    int part;
    int32_t count;
    kel_datetime from;
    int code;
    kel_datetime to;
};

TEST(DateAdd, Table) {
    // Month, quarter and year steps keep the day of the month but cut it to the length of the
    // target month: 31 January plus one month is 29 February in 2024. A tick is 1/300 second, so 1
    // ms is 0.3 tick and is lost, while 2 ms is 0.6 and rounds up to one tick. In row 21,
    // 613566757 weeks times 7 is 2 to the power 32 plus 3, which would pass for 3 days if the
    // product wrapped. Row 25 is 24 days and 73883648 ms back, or 22165094 ticks, hence the borrow
    // from a 25th day.
    const AddCase cases[] = {
        {1, KEL_DP_MONTH, 1, dt(2024, 1, 31), 0, dt(2024, 2, 29)},
        {2, KEL_DP_MONTH, 1, dt(2023, 1, 31), 0, dt(2023, 2, 28)},
        {3, KEL_DP_YEAR, 1, dt(2024, 2, 29, 5), 0, dt(2025, 2, 28, 5)},
        {4, KEL_DP_MONTH, -1, dt(2024, 1, 15), 0, dt(2023, 12, 15)},
        {5, KEL_DP_MONTH, 13, dt(2024, 5, 10), 0, dt(2025, 6, 10)},
        {6, KEL_DP_QUARTER, 1, dt(2024, 11, 30), 0, dt(2025, 2, 28)},
        {7, KEL_DP_MONTH, -25, dt(2024, 1, 31), 0, dt(2021, 12, 31)},
        {8, KEL_DP_HOUR, 25, dt(2024, 3, 5, 23), 0, dt(2024, 3, 7)},
        {9, KEL_DP_SECOND, -1, dt(1900, 1, 1), 0, kel_datetime{-1, 25920000 - 300}},
        {10, KEL_DP_MILLISECOND, 1, dt(2024, 1, 1, 0, 0, 0, 7), 0, dt(2024, 1, 1, 0, 0, 0, 7)},
        {11, KEL_DP_MILLISECOND, 2, dt(2024, 1, 1, 0, 0, 0, 7), 0, dt(2024, 1, 1, 0, 0, 0, 8)},
        {12, KEL_DP_MILLISECOND, 86400001, dt(2024, 1, 1), 0, dt(2024, 1, 2)},
        {13, KEL_DP_DAY, 1, dt(9999, 12, 31), 1, dt(9999, 12, 31)},
        {14, KEL_DP_YEAR, -1, dt(1, 6, 1), 1, kel_datetime{0, 0}},
        {15, KEL_DP_WEEK, 2, dt(2024, 3, 5), 0, dt(2024, 3, 19)},
        {16, KEL_DP_MINUTE, 1440 * 3 + 1, dt(2024, 3, 5), 0, dt(2024, 3, 8, 0, 1)},
        {17, KEL_DP_YEAR, 7975, dt(2024, 3, 5), 0, dt(9999, 3, 5)},
        {18, KEL_DP_YEAR, 7976, dt(2024, 3, 5), 1, kel_datetime{0, 0}},
        // Counts that would wrap a 32-bit product report the range code.
        {19, KEL_DP_QUARTER, 715827883, dt(2024, 3, 5), 1, kel_datetime{0, 0}},
        {20, KEL_DP_QUARTER, INT32_MIN, dt(2024, 3, 5), 1, kel_datetime{0, 0}},
        {21, KEL_DP_WEEK, 613566757, dt(2024, 3, 5), 1, dt(2024, 3, 5)},
        {22, KEL_DP_WEEK, INT32_MIN, dt(2024, 3, 5), 1, dt(2024, 3, 5)},
        {23, KEL_DP_YEAR, INT32_MAX, dt(2024, 3, 5), 1, kel_datetime{0, 0}},
        {24, KEL_DP_MONTH, INT32_MAX, dt(2024, 3, 5), 1, kel_datetime{0, 0}},
        {25, KEL_DP_MILLISECOND, INT32_MIN, dt(2024, 3, 5), 0,
         kel_datetime{day_of(2024, 3, 5) - 25, 25920000 - 22165094}},
    };
    for (const auto &c : cases) {
        kel_datetime v = c.from;
        EXPECT_EQ(kel__date_add(c.part, c.count, &v), c.code) << c.n;
        // After a failure, day and week steps must leave the date as it was. For the other parts
        // the value is not checked, and their failing rows carry filler dates.
        if (c.code == 0 || c.part == KEL_DP_DAY || c.part == KEL_DP_WEEK) {
            EXPECT_EQ(v.dt_days, c.to.dt_days) << c.n;
            EXPECT_EQ(v.dt_ticks, c.to.dt_ticks) << c.n;
        }
    }
}

TEST(DateAdd, TicksOutsideTheDay) {
    kel_datetime v{0, 25920000};
    // Every count in this test is 0, so the results come from the check of the stored ticks alone.
    // 25920000 ticks are a full day, one more than the last valid tick.
    EXPECT_EQ(kel__date_add(KEL_DP_HOUR, 0, &v), 1);
    v = {0, uint32_t(-300)};  // negative: carried once into the day before
    EXPECT_EQ(kel__date_add(KEL_DP_MINUTE, 0, &v), 0);
    EXPECT_EQ(v.dt_days, -1);
    EXPECT_EQ(v.dt_ticks, 25920000u - 300u);
    // Read as signed this is -2147483648 ticks, nearly 83 days back, and a single borrowed day
    // cannot bring it into range.
    v = {0, 0x80000000u};  // negative by more than a day: invalid
    EXPECT_EQ(kel__date_add(KEL_DP_MINUTE, 0, &v), 1);
}

// Wraps the caller's storage without copying it, so the variable behind data must outlive the
// record. Destinations are built with length 0, which a successful call replaces with the length
// written.
kelnb_value rec(uint8_t token, int32_t length, int32_t maxlength, void *data) {
    kelnb_value v{};
    v.token = token;
    v.len_bytes = length;
    v.maxlen_bytes = maxlength;
    v.data = static_cast<uint8_t *>(data);
    return v;
}

TEST(DateAddDeathTest, UnknownCodeAsserts) {
    kel_datetime v = dt(2024, 3, 5);
    EXPECT_DEATH(kel__date_add(14, 1, &v), "assertion failed");
    // Four backslashes in the source become two in the pattern, which match one in the message.
    // The call runs in a child process, so v is unchanged here for later statements.
    EXPECT_DEATH(kel__date_add(-1, 1, &v), "assertion failed, file 'generic\\\\src\\\\datetime'");
    uint64_t b = big(2024, 3, 5), out = 0;
    kelnb_value src = rec(KEL_TOKEN_BIGDATETIME, 8, 8, &b), dst = rec(KEL_TOKEN_BIGDATETIME, 0, 8, &out);
    EXPECT_DEATH(kel__bigdateadd_both(15, 1, &src, &dst), "assertion failed");
}

// The child's exit status is a bit mask of failed checks: 1 for a wrong code from the addition, 2
// for a changed value, 4 for a wrong code from the record call, 8 for a touched destination or
// length. The abort mode and signal handler are set inside the child, so they do not leak into
// other tests.
TEST(DateAddDeathTest, AReturningAbortGivesTheFailureResults) {
    // Under a continuable abort mode the caller goes on after the report: the
    // addition gives -101 with the value unchanged, the record entry point 1
    // with the destination untouched.
    EXPECT_EXIT(
        {
            kel_toggle_abort(0);
            std::signal(SIGABRT, [](int) {});
            int bad = 0;
            kel_datetime v = dt(2024, 3, 5, 1, 2, 3);
            if (kel__date_add(14, 1, &v) != KEL_E_OVERFLOW) bad |= 1;
            if (v.dt_days != day_of(2024, 3, 5) || v.dt_ticks != dt(2024, 3, 5, 1, 2, 3).dt_ticks) bad |= 2;
            uint64_t b = big(2024, 3, 5);
            uint64_t out = 0xAAAA;
            kelnb_value src = rec(KEL_TOKEN_BIGDATETIME, 8, 8, &b);
            kelnb_value dst = rec(KEL_TOKEN_BIGDATETIME, 0, 8, &out);
            if (kel__bigdateadd_both(15, 1, &src, &dst) != 1) bad |= 4;
            if (out != 0xAAAA || dst.len_bytes != 0) bad |= 8;
            std::exit(bad);
        },
        ::testing::ExitedWithCode(0), "assertion failed");
}

TEST(DateAddBoth, ValueRecords) {
    // 1: a 4-byte time of 23:30 plus one hour into a time: 00:30.
    int32_t t = 23 * 1080000 + 30 * 18000, out4 = -1;
    // 24:30 is 26460000 ticks; less the 25920000 of a day that leaves 540000, so a plain time
    // wraps round midnight instead of failing.
    kelnb_value src = rec(KEL_TOKEN_TIMEA, 4, 4, &t), dst = rec(KEL_TOKEN_TIMEA, 0, 4, &out4);
    EXPECT_EQ(kel__dateadd_both(KEL_DP_HOUR, 1, &src, &dst), 0);
    EXPECT_EQ(out4, 30 * 18000);
    EXPECT_EQ(dst.len_bytes, 4);

    // 2: a 4-byte date into a datetime of maximum length 4: refused.
    int32_t d = day_of(2024, 3, 5);
    // Four bytes longer than a datetime and filled with a marker, so that a write past the value's
    // end, or one made by a refused call, is visible.
    uint8_t out8[12];
    std::memset(out8, 0xEE, sizeof out8);
    src = rec(KEL_TOKEN_DATEA, 4, 4, &d);
    dst = rec(KEL_TOKEN_DATETIME, 0, 4, out8);
    EXPECT_EQ(kel__dateadd_both(KEL_DP_DAY, 1, &src, &dst), 1);
    EXPECT_EQ(out8[0], 0xEE);

    // 3: a date into a datetime.
    dst.maxlen_bytes = 8;
    // Only the maximum length has changed since the refused call, which shows that it was the
    // cause.
    EXPECT_EQ(kel__dateadd_both(KEL_DP_DAY, 1, &src, &dst), 0);
    kel_datetime got;
    std::memcpy(&got, out8, 8);
    EXPECT_EQ(got.dt_days, d + 1);
    EXPECT_EQ(out8[8], 0xEE);

    // 4: an 8-byte datetime into a 4-byte time: only the ticks, no overrun.
    kel_datetime full = dt(2024, 3, 5, 23, 30);
    // The marker is put back because the step before overwrote the first eight bytes; byte 4 is
    // now the first one past the value.
    std::memset(out8, 0xEE, sizeof out8);
    src = rec(KEL_TOKEN_DATETIME, 8, 8, &full);
    dst = rec(KEL_TOKEN_TIMEA, 0, 4, out8);
    EXPECT_EQ(kel__dateadd_both(KEL_DP_HOUR, 1, &src, &dst), 0);
    int32_t ticks;
    std::memcpy(&ticks, out8, 4);
    EXPECT_EQ(ticks, 30 * 18000);
    EXPECT_EQ(out8[4], 0xEE);

    // 5: into a date4, and out of its range.
    kel_date4 d4{};
    dst = rec(KEL_TOKEN_DATE4, 0, 4, &d4);
    // The source is still 5 March 23:30 from step 4, so 30 minutes more land exactly on midnight
    // of the next day.
    EXPECT_EQ(kel__dateadd_both(KEL_DP_MINUTE, 30, &src, &dst), 0);
    EXPECT_EQ(d4.d4_days, day_of(2024, 3, 6));
    EXPECT_EQ(d4.d4_minutes, 0);
    // The year 2124 lies beyond day 65535, the last a date4 can hold.
    EXPECT_EQ(kel__dateadd_both(KEL_DP_YEAR, 100, &src, &dst), 1);

    // 6: a datetime before 1753 and a bad source length.
    kel_datetime old = dt(1753, 1, 1);
    src = rec(KEL_TOKEN_DATETIME, 8, 8, &old);
    dst = rec(KEL_TOKEN_DATETIME, 0, 8, out8);
    EXPECT_EQ(kel__dateadd_both(KEL_DP_DAY, -1, &src, &dst), 1);
    src.len_bytes = 6;
    EXPECT_EQ(kel__dateadd_both(KEL_DP_DAY, 1, &src, &dst), 1);
}

TEST(DateAddBoth, MicrosecondRecords) {
    uint64_t v = 23 * 3600000000ULL + 30 * 60000000ULL, out = 0;
    kelnb_value src = rec(KEL_TOKEN_BIGTIME, 8, 8, &v), dst = rec(KEL_TOKEN_BIGTIME, 0, 8, &out);
    // Unlike the 4-byte time above, a bigtime does not wrap: 24:30 is reported as out of range.
    EXPECT_EQ(kel__bigdateadd_both(KEL_DP_HOUR, 1, &src, &dst), 1);  // leaves the day
    EXPECT_EQ(kel__bigdateadd_both(KEL_DP_MINUTE, 29, &src, &dst), 0);
    EXPECT_EQ(out, 23 * 3600000000ULL + 59 * 60000000ULL);
    // The output still held 23:59 from the call before, so finding 23:30 in it proves that the
    // unchanged source was really written.
    EXPECT_EQ(kel__bigdateadd_both(KEL_DP_YEAR, 1, &src, &dst), 0);  // a time has no calendar
    EXPECT_EQ(out, v);

    // Rows 1 and 9 step past the end of year 9999 and row 8 before year 1. Rows 5 to 7 use counts
    // whose day totals are out of range or would wrap in 32 bits. In failing rows to is a filler.
    struct Case {
        int n;
        int part;
        int32_t count;
        uint64_t from;
        int code;
        uint64_t to;
    } cases[] = {
        {1, KEL_DP_MICROSECOND, 1, big(9999, 12, 31, 23, 59, 59, 999999), 1, 0},
        {2, KEL_DP_MILLISECOND, 1, big(2024, 3, 5), 0, big(2024, 3, 5) + 1000},
        {3, KEL_DP_MONTH, 1, big(2024, 1, 31, 1, 2, 3, 4), 0, big(2024, 2, 29, 1, 2, 3, 4)},
        {4, KEL_DP_QUARTER, 1, big(2024, 11, 30), 0, big(2025, 2, 28)},
        {5, KEL_DP_DAY, INT32_MAX, big(2024, 3, 5), 1, 0},
        {6, KEL_DP_WEEK, INT32_MIN, big(2024, 3, 5), 1, 0},
        {7, KEL_DP_WEEK, 613566757, big(2024, 3, 5), 1, 0},
        {8, KEL_DP_DAY, -1, big(1, 1, 1), 1, 0},
        {9, KEL_DP_YEAR, 1, big(9999, 1, 1), 1, 0},
        {10, KEL_DP_WEEK, 1, big(2024, 3, 5), 0, big(2024, 3, 12)},
    };
    for (const auto &c : cases) {
        uint64_t s = c.from, o = 0xAAAA;
        src = rec(KEL_TOKEN_BIGDATETIME, 8, 8, &s);
        dst = rec(KEL_TOKEN_BIGDATETIME, 0, 8, &o);
        EXPECT_EQ(kel__bigdateadd_both(c.part, c.count, &src, &dst), c.code) << c.n;
        EXPECT_EQ(o, c.code == 0 ? c.to : 0xAAAAu) << c.n;
    }
    src = rec(KEL_TOKEN_BIGDATETIME, 4, 8, &v);
    EXPECT_EQ(kel__bigdateadd_both(KEL_DP_DAY, 1, &src, &dst), 1);

    // A bigdatetime into a bigtime: the calendar step still has to succeed,
    // then the time of day is kept.
    struct TimeCase {
        // Row 1 goes through 29 February and keeps 10:00 with its 5 microseconds. Row 4 starts
        // below one day, so it has no calendar date to move and comes back as it was, although it
        // is tagged as a bigdatetime.
        int n;
        int part;
        int32_t count;
        uint64_t from;
        int code;
        uint64_t to;
    } time_cases[] = {
        {1, KEL_DP_MONTH, 1, big(2024, 1, 31, 10, 0, 0, 5), 0, 10 * 3600000000ULL + 5},
        {2, KEL_DP_YEAR, 1, big(9999, 6, 1, 10), 1, 0},
        {3, KEL_DP_QUARTER, -1, big(1, 2, 1, 10), 1, 0},
        {4, KEL_DP_YEAR, 5, 10 * 3600000000ULL, 0, 10 * 3600000000ULL},  // a time of day
        {5, KEL_DP_MINUTE, 1, big(2024, 1, 31, 10), 1, 0},  // not within one day
    };
    for (const auto &c : time_cases) {
        uint64_t s = c.from, o = 0xAAAA;
        src = rec(KEL_TOKEN_BIGDATETIME, 8, 8, &s);
        dst = rec(KEL_TOKEN_BIGTIME, 0, 8, &o);
        EXPECT_EQ(kel__bigdateadd_both(c.part, c.count, &src, &dst), c.code) << c.n;
        EXPECT_EQ(o, c.code == 0 ? c.to : 0xAAAAu) << c.n;
        // The length is set together with the value, so a refused call leaves it at 0.
        EXPECT_EQ(dst.len_bytes, c.code == 0 ? 8 : 0) << c.n;
    }
}

TEST(BinDateValid, LengthsAndValues) {
    // Day numbers run from -693595 (1 January of year 1) to 2958463 (31 December 9999), and ticks
    // up to 25919999. Rows 9 to 12 hold a valid day and tick, so it is the length alone that gets
    // them refused.
    struct Case {
        int n;
        int32_t length;
        int32_t days;
        uint32_t ticks;
        int valid;
    } cases[] = {
        {1, 8, 0, 25920000, 0}, {2, 8, 0, 25919999, 1}, {3, 8, -693595, 0, 1},
        {4, 8, -693595, uint32_t(-1), 0},  // carried before 0001-01-01
        {5, 8, 2958463, 0, 1},  {6, 8, 2958464, 0, 0},  {7, 8, 0, 0x80000000u, 0},
        {8, 8, INT32_MIN, 0, 0}, {9, 6, 0, 0, 0},       {10, 0, 0, 0, 0},
        {11, -8, 0, 0, 0},      {12, 16, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // As long as the largest length in the table. The day number goes into the first four
        // bytes and the ticks into the next four, the layout of a datetime.
        uint8_t bytes[16] = {};
        std::memcpy(bytes, &c.days, 4);
        std::memcpy(bytes + 4, &c.ticks, 4);
        EXPECT_EQ(kel__bin_date_valid(&c.length, bytes), c.valid) << c.n;
    }
    // Length 4 selects the date4 form, whose second field counts minutes of the day: 1439 is
    // 23:59, and 1440 would already be the next day.
    const kel_date4 last{65535, 1439};
    const int32_t four = 4;
    EXPECT_EQ(kel__bin_date_valid(&four, reinterpret_cast<const uint8_t *>(&last)), 1);
    const kel_date4 bad{0, 1440};
    EXPECT_EQ(kel__bin_date_valid(&four, reinterpret_cast<const uint8_t *>(&bad)), 0);
}

}  // namespace
