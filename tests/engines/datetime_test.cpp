// Date and time values: cracking, builders, range checks, comparison and
// the conversions between the six forms.

#include <gtest/gtest.h>

#include <chrono>

#include "date_test_util.h"
#include "kel_datetime.h"

namespace {

using kel::test::big;
using kel::test::day_of;
using kel::test::dt;

TEST(DateCrack, DayNumbersAgreeWithChronoOverTheWholeRange) {
    // Every day of years 1 to 9999 and some way beyond, against the standard
    // library's civil calendar.
    namespace c = std::chrono;
    const c::sys_days epoch = c::sys_days{c::year{1900} / 1 / 1};
    // Day -693595 is 1 January of year 1 and 2958463 is 31 December 9999. The 800 extra days at
    // each end reach into years -2 and 10002, so the cracker must keep counting correctly through
    // year 0 and negative years.
    for (int64_t d = -693595 - 800; d <= 2958463 + 800; d += 1) {
        kel_datetime v{int32_t(d), 0};
        kel_daterec r{};
        kel__datecrack(&v, &r);
        const c::year_month_day ymd{epoch + c::days{d}};
        ASSERT_EQ(r.year, int(ymd.year())) << d;
        // The record's month counts from 0, so 1 is added before it is compared with chrono's 1 to
        // 12. The day of the month and the day of the year count from 1.
        ASSERT_EQ(r.month + 1, int(unsigned(ymd.month()))) << d;
        ASSERT_EQ(r.mday, int(unsigned(ymd.day()))) << d;
        // c_encoding gives 0 for Sunday to 6 for Saturday, so wday must use the same numbering.
        // Day 0, a Monday, gives 1.
        ASSERT_EQ(r.wday, int(c::weekday{epoch + c::days{d}}.c_encoding())) << d;
        const c::sys_days jan1{ymd.year() / 1 / 1};
        ASSERT_EQ(r.yday, (epoch + c::days{d} - jan1).count() + 1) << d;
    }
}

struct CrackCase {
    int n;
    int32_t day;
    int y, m, d, yday, wday;
};

// Pins the first and last days of several ranges with literal values, so a mistake shared with the
// helper functions would still show. Day 59 is the telling one: January and February 1900 have 31
// + 28 = 59 days, so it is 1 March and day 60 of the year.
TEST(DateCrack, Limits) {
    const CrackCase cases[] = {
        {1, 0, 1900, 0, 1, 1, 1},          {2, -693595, 1, 0, 1, 1, 1},
        {3, 2958463, 9999, 11, 31, 365, 5}, {4, -53690, 1753, 0, 1, 1, 1},
        {5, 65535, 2079, 5, 6, 157, 2},     {6, 59, 1900, 2, 1, 60, 4},  // 1900 is common
        {7, day_of(2000, 2, 29), 2000, 1, 29, 60, 2},
    };
    for (const auto &c : cases) {
        kel_daterec r{};
        // Marks two fields that are not part of the date. Cracking the date must leave them alone
        // so that a date and a time can be cracked into one record, in either order.
        r.reserved = 77;
        r.hour = 5;
        kel__datecrack(reinterpret_cast<const kel_datetime *>(&c.day), &r);  // a lone day number
        EXPECT_EQ(r.year, c.y) << c.n;
        EXPECT_EQ(r.month, c.m) << c.n;
        EXPECT_EQ(r.mday, c.d) << c.n;
        EXPECT_EQ(r.yday, c.yday) << c.n;
        EXPECT_EQ(r.wday, c.wday) << c.n;
        EXPECT_EQ(r.hour, 5) << c.n;      // untouched
        EXPECT_EQ(r.reserved, 77) << c.n; // untouched
    }
}

TEST(DateCrack, ArbitraryDayNumbersAndTicksAreSafe) {
    // Takes the two days just outside years 1 to 9999 and the extremes of the 32-bit word. The
    // year is not checked, but month and weekday must stay in range. For negative days that needs
    // a remainder that never goes negative, unlike the plain % operator.
    for (int32_t d : {INT32_MIN, INT32_MIN + 1, -693596, 2958464, INT32_MAX}) {
        kel_datetime v{d, 0xFFFFFFFFu};
        kel_daterec r{};
        kel__datecrack(&v, &r);
        kel__timecrack(&v, &r);
        EXPECT_GE(r.month, 0);
        EXPECT_LE(r.month, 11);
        EXPECT_GE(r.wday, 0);
        EXPECT_LE(r.wday, 6);
        // The mask leaves 33554431 ticks, and an hour is 3600 x 300 = 1080000 ticks, so the
        // expected hour is 31. Cracking does not limit the hour to 23; rejecting such a value is
        // left to the range checks.
        EXPECT_EQ(r.hour, int(0x1FFFFFF / 1080000));  // only the low 25 bits
    }
}

// A tick is 1/300 second, and its milliseconds are truncated: 2 ticks are 6.67 ms and give 6, and
// the last 299 ticks of a second give 996.
TEST(TimeCrack, TicksAndMicroseconds) {
    struct Case {
        int n;
        uint32_t ticks;
        int h, mi, s, ms;
    } cases[] = {{1, 0, 0, 0, 0, 0},       {2, 1, 0, 0, 0, 3},          {3, 2, 0, 0, 0, 6},
                 {4, 3, 0, 0, 0, 10},      {5, 25919999, 23, 59, 59, 996},
                 {6, 0x02000000u + 300, 0, 0, 1, 0}};  // bit 25 and above ignored
    for (const auto &c : cases) {
        kel_datetime v{0, c.ticks};
        kel_daterec r{};
        kel__timecrack(&v, &r);
        EXPECT_EQ(r.hour, c.h) << c.n;
        EXPECT_EQ(r.minute, c.mi) << c.n;
        EXPECT_EQ(r.second, c.s) << c.n;
        EXPECT_EQ(r.millisecond, c.ms) << c.n;
        EXPECT_EQ(r.frac_scale, 300) << c.n;
    }
    // Three whole days are put in front of 13:07:09.123456. Cracking the time must drop them and
    // keep only the part within the day.
    const uint64_t us = 86400000000ULL * 3 + 13 * 3600000000ULL + 7 * 60000000ULL + 9 * 1000000ULL + 123456;
    kel_daterec r{};
    kel__bigtimecrack(&us, &r);
    EXPECT_EQ(r.hour, 13);
    EXPECT_EQ(r.minute, 7);
    EXPECT_EQ(r.second, 9);
    EXPECT_EQ(r.fraction, 123456);
    // Microseconds go to fraction and leave millisecond at 0. frac_scale tells a reader which of
    // the two fields holds the value: 300 for milliseconds taken from ticks, 1000000 for
    // microseconds.
    EXPECT_EQ(r.millisecond, 0);
    EXPECT_EQ(r.frac_scale, 1000000);
}

TEST(BigDateCrack, YearZeroIsLeap) {
    // The microsecond count starts at 1 January of year 0. As that year has 366 days, year 1
    // starts at 366 x 86400 x 1000000. With a 365-day year 0 every date would be off by one.
    const kel_bigdatetime first = 31622400000000ULL;
    kel_daterec r{};
    kel__bigdatecrack(&first, &r);
    EXPECT_EQ(r.year, 1);
    EXPECT_EQ(r.mday, 1);
    EXPECT_EQ(r.wday, 1);
    // One microsecond before year 10000, which is the last value that still cracks to 31 December
    // 9999.
    const kel_bigdatetime last = 315569520000000000ULL - 1;
    kel__bigdatecrack(&last, &r);
    EXPECT_EQ(r.year, 9999);
    EXPECT_EQ(r.month, 11);
    EXPECT_EQ(r.mday, 31);
}

// Each builder returns 0 or the code of the field it rejects: 1 year, 2 month, 3 day, 4 hour, 5
// minute, 6 second, 7 fraction. Milliseconds round to the nearest tick, so 5 ms is 1.5 ticks and
// gives 2. The exception is 999 ms: 299.7 would round to 300 and spill into the next second, so it
// stays at 299.
TEST(Builders, FieldCodes) {
    struct Case {
        int n;
        int y, mo, d, h, mi, s, ms;
        int date_code, time_code;
        uint32_t ticks;
    } cases[] = {
        {1, 2024, 1, 29, 0, 0, 0, 999, 0, 0, 299},
        {2, 2024, 1, 29, 0, 0, 0, 998, 0, 0, 299},
        {3, 2024, 1, 29, 0, 0, 0, 1, 0, 0, 0},
        {4, 2024, 1, 29, 0, 0, 0, 2, 0, 0, 1},
        {5, 2024, 1, 29, 0, 0, 0, 5, 0, 0, 2},
        {6, 10000, 0, 1, 0, 0, 0, 0, 1, 0, 0},
        {7, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0},
        {8, 1900, 1, 29, 0, 0, 0, 0, 3, 0, 0},  // 1900 is common
        {9, 2023, 12, 1, 24, 0, 0, 0, 2, 4, 0},
        {10, 2023, 0, 0, 23, 60, 0, 0, 3, 5, 0},
        {11, 2023, 0, 1, 23, 59, 60, 0, 0, 6, 0},
        {12, 2023, 0, 1, 23, 59, 59, 1000, 0, 7, 0},
    };
    for (const auto &c : cases) {
        kel_daterec r{};
        r.year = c.y, r.month = c.mo, r.mday = c.d, r.hour = c.h, r.minute = c.mi, r.second = c.s;
        r.millisecond = c.ms;
        r.frac_scale = 300;
        // Starts from values no case expects, so the zero day checked after a failure must have
        // been written by the builder.
        kel_datetime v{123, 456};
        EXPECT_EQ(kel__daterec_todate(&v, &r), c.date_code) << c.n;
        if (c.date_code != 0) {
            EXPECT_EQ(v.dt_days, 0) << c.n;
        }
        // Date and time are judged separately on the same record. Case 8 fails on its day yet its
        // time is accepted, and case 9 reports month 12 from one builder and hour 24 from the
        // other.
        EXPECT_EQ(kel__daterec_totime(&v, &r), c.time_code) << c.n;
        if (c.time_code == 0) {
            // The remainder by 300 removes the whole seconds and leaves the ticks that came from
            // the milliseconds.
            EXPECT_EQ(v.dt_ticks % 300, c.ticks) << c.n;
        }
        uint64_t b = 9;
        EXPECT_EQ(kel__daterec_tobigdate(&b, &r), c.date_code) << c.n;
        if (c.date_code != 0) {
            EXPECT_EQ(b, 0u) << c.n;
        }
        const int big_time_code = kel__daterec_tobigtime(&b, &r);
        EXPECT_EQ(big_time_code, c.time_code) << c.n;
    }
    // The microsecond fraction is truncated to milliseconds for ticks.
    kel_daterec r{};
    // With a scale of 1000000 the builder reads fraction instead of millisecond. 999999 becomes
    // 999 ms and then 299 ticks, so the value cannot round up into the next second.
    r.fraction = 999999, r.frac_scale = 1000000;
    kel_datetime v{};
    EXPECT_EQ(kel__daterec_totime(&v, &r), 0);
    EXPECT_EQ(v.dt_ticks, 299u);
    // A fraction equal to the scale is a full second, the first value that is refused.
    r.fraction = 1000000;
    uint64_t b = 0;
    EXPECT_EQ(kel__daterec_tobigtime(&b, &r), 7);
}

TEST(RangeChecks, Limits) {
    // The 8-byte form starts at 1 January 1753, day -53690, although the calendar code itself
    // reaches back much further. The checks return 0 for a value in range and 1 for one outside.
    kel_datetime a{-53690, 0}, b{-53691, 0}, c{2958463, 0};
    EXPECT_EQ(kel__datetime_check_range(&a), 0);
    EXPECT_EQ(kel__datetime_check_range(&b), 1);
    EXPECT_EQ(kel__datetime_check_range(&c), 0);
    // The date-only form has the same upper limit but starts in year 1.
    for (auto [d, want] : {std::pair{-693595, 0}, {-693596, 1}, {2958463, 0}, {2958464, 1}})
        EXPECT_EQ(kel__datea_check_range(&d), want) << d;
    // A day has 86400 x 300 = 25920000 ticks, so that count is already the next midnight and is
    // refused.
    for (auto [t, want] : {std::pair{0, 0}, {-1, 1}, {25919999, 0}, {25920000, 1}})
        EXPECT_EQ(kel__timea_check_range(&t), want) << t;
    for (auto [v, want] : {std::pair{uint64_t(31622400000000ULL), 0}, {uint64_t(31622399999999ULL), 1},
                           {uint64_t(315569519999999999ULL), 0}, {uint64_t(315569520000000000ULL), 1}})
        EXPECT_EQ(kel__bigdatetime_check_range(&v), want) << v;
    for (auto [v, want] : {std::pair{uint64_t(86399999999ULL), 0}, {uint64_t(86400000000ULL), 1}})
        EXPECT_EQ(kel__bigtime_check_range(&v), want) << v;
}

// On the same day the result is the difference in ticks, 300 for one second. On different days it
// is only a sign, so callers may not read it as a distance.
TEST(DateCmp, SignAndTickDifference) {
    kel_datetime a = dt(2024, 3, 5, 10, 0, 0), b = dt(2024, 3, 5, 10, 0, 1), c = dt(2024, 3, 6);
    EXPECT_EQ(kel__datecmp(&a, &b), -300);
    EXPECT_EQ(kel__datecmp(&b, &a), 300);
    EXPECT_EQ(kel__datecmp(&a, &a), 0);
    // Midnight of the 6th has fewer ticks than 10:00 on the 5th, so this holds only if the day is
    // compared before the ticks.
    EXPECT_EQ(kel__datecmp(&c, &a), 1);
    kel_datetime lo{INT32_MIN, 0}, hi{INT32_MAX, 0};
    (void)kel__datecmp(&lo, &hi);  // wraps as a 32-bit word; no undefined behaviour
}

TEST(Conversions, Date4) {
    kel_datetime v{100, 25919999 - 299 - 300 * 29 + 0};  // 23:59:30.000 is 25911000
    // The small form rounds to the nearest minute, with 30 seconds going up. From 23:59:30 that
    // carries into the next day, so day 100 becomes day 101 at minute 0.
    v.dt_ticks = 23 * 1080000 + 59 * 18000 + 30 * 300;
    kel_date4 d4{};
    EXPECT_EQ(kel__datetodate4(&v, &d4), 0);
    EXPECT_EQ(d4.d4_days, 101);
    EXPECT_EQ(d4.d4_minutes, 0);
    v.dt_ticks -= 1;  // 23:59:29.996
    EXPECT_EQ(kel__datetodate4(&v, &d4), 0);
    EXPECT_EQ(d4.d4_days, 100);
    EXPECT_EQ(d4.d4_minutes, 1439);
    // Day 65535 is the last one the small form can hold. Rounding up here would need day 65536, so
    // a value whose own day is still in range is refused.
    v = {65535, 23 * 1080000 + 59 * 18000 + 30 * 300};
    EXPECT_EQ(kel__datetodate4(&v, &d4), 1);
    v = {65536, 0};
    EXPECT_EQ(kel__datetodate4(&v, &d4), 1);
    v = {-1, 0};
    EXPECT_EQ(kel__datetodate4(&v, &d4), 1);
    struct D4Case {
        int n;
        int32_t days;
        uint32_t ticks;
        int code, d4_days, d4_minutes;
    } d4_cases[] = {
        {1, 0, 0, 0, 0, 0},
        {2, 0, 8999, 0, 0, 0},  // 29.996 s rounds down
        {3, 0, 9000, 0, 0, 1},  // 30 s rounds up
        {4, 65535, 25919999 - 9000, 0, 65535, 1439},
        // A tick word beyond the day keeps its surplus minutes in the next day.
        {5, 100, 25920000 + 18000 * 5, 0, 101, 5},
        {6, 100, 0x1FFFFFFu, 0, 101, 424},
        {7, 100, 0x02000000u + 18000, 0, 100, 1},  // bits above the low 25 ignored
        {8, 65535, 25920000, 1, 0, 0},
    };
    // The output is checked only on success, so nothing is promised about its contents after code
    // 1.
    for (const auto &c : d4_cases) {
        kel_datetime in{c.days, c.ticks};
        kel_date4 out{7, 7};
        EXPECT_EQ(kel__datetodate4(&in, &out), c.code) << c.n;
        if (c.code == 0) {
            EXPECT_EQ(out.d4_days, c.d4_days) << c.n;
            EXPECT_EQ(out.d4_minutes, c.d4_minutes) << c.n;
        }
    }

    const kel_date4 last{65535, 1439};
    kel_datetime back{};
    kel__date4todt(&last, &back);
    EXPECT_EQ(back.dt_days, 65535);
    EXPECT_EQ(back.dt_ticks, 1439u * 18000u);
    kel_bigdatetime b = 0;
    kel__date4tobigdatetime(&last, &b);
    EXPECT_EQ(b, big(2079, 6, 6, 23, 59));
    // Only the time of day is kept: minute 1439 gives 23:59 in microseconds, whatever the date.
    kel_bigtime bt = 0;
    kel__date4tobigtime(&last, &bt);
    EXPECT_EQ(bt, 1439ULL * 60000000ULL);

    // Rounding looks at the full microsecond value, so 29.999999 seconds still goes down. The
    // lower limit is tested before rounding: case 4 would round up to 1 January 1900, which is
    // representable, yet it is refused.
    struct Case {
        int n;
        uint64_t v;
        int code, days, minutes;
    } cases[] = {{1, big(2000, 1, 1, 12, 0, 30, 0), 0, day_of(2000, 1, 1), 721},
                 {2, big(2000, 1, 1, 12, 0, 29, 999999), 0, day_of(2000, 1, 1), 720},
                 {9, big(2000, 1, 1, 12, 0, 29, 500000), 0, day_of(2000, 1, 1), 720},
                 {3, big(1900, 1, 1), 0, 0, 0},
                 {4, big(1899, 12, 31, 23, 59, 59), 1, 0, 0},
                 {5, big(2079, 6, 6, 23, 59, 29), 0, 65535, 1439},
                 {6, big(2079, 6, 6, 23, 59, 30), 1, 0, 0},
                 {7, big(2079, 6, 7), 1, 0, 0},
                 {8, 5, 1, 0, 0}};
    for (const auto &c : cases) {
        kel_date4 o{};
        EXPECT_EQ(kel__bigdatetimetodate4(&c.v, &o), c.code) << c.n;
        if (c.code == 0) {
            EXPECT_EQ(o.d4_days, c.days) << c.n;
            EXPECT_EQ(o.d4_minutes, c.minutes) << c.n;
        }
    }
}

TEST(Conversions, TickAndMicrosecondForms) {
    const kel_datetime v = dt(2024, 3, 5, 13, 7, 9, 1);
    kel_bigdatetime b = 0;
    kel__datetobigdatetime(&v, &b);
    EXPECT_EQ(b, big(2024, 3, 5, 13, 7, 9, 3000));
    kel_bigtime bt = 0;
    kel__datetobigtime(&v, &bt);
    EXPECT_EQ(bt, big(1, 1, 1, 13, 7, 9, 3000) - 31622400000000ULL);

    kel_datea da = 0;
    kel__datetodatea(&v, &da);
    EXPECT_EQ(da, v.dt_days);
    kel_timea ta = 0;
    kel__datetotimea(&v, &ta);
    EXPECT_EQ(uint32_t(ta), v.dt_ticks);

    kel_datetime o{7, 7};
    // The last day before 1753 is valid as a date-only value but not in the 8-byte form. The call
    // returns 1 and resets the day to 0.
    kel_datea early = day_of(1752, 12, 31);
    EXPECT_EQ(kel__dateatodate(&early, &o), 1);
    EXPECT_EQ(o.dt_days, 0);
    kel_datea ok = day_of(1753, 1, 1);
    EXPECT_EQ(kel__dateatodate(&ok, &o), 0);
    EXPECT_EQ(o.dt_days, -53690);
    EXPECT_EQ(o.dt_ticks, 0u);

    kel_datea first = -693595, past = 2958464;
    EXPECT_EQ(kel__dateatobigdatetime(&first, &b), 0);
    EXPECT_EQ(b, 31622400000000ULL);
    EXPECT_EQ(kel__dateatobigdatetime(&past, &b), 1);
    EXPECT_EQ(b, 0u);

    // A time without a date lands on a different base day in each form: 1 January of year 1 for
    // microseconds, day 0 or 1 January 1900 for ticks.
    kel_timea t0 = 0, t1 = 1, tneg = -1, tbig = 25920000;
    EXPECT_EQ(kel__timeatobigdatetime(&t0, &b), 0);
    EXPECT_EQ(b, 31622400000000ULL);
    EXPECT_EQ(kel__timeatobigdatetime(&t1, &b), 0);
    // One tick is 3333 microseconds, but the conversion goes through whole milliseconds and gives
    // 3000.
    EXPECT_EQ(b, 31622400003000ULL);
    EXPECT_EQ(kel__timeatobigtime(&tbig, &bt), 1);
    // The converted value is written even though the code is 1, so the caller must look at the
    // code and not at the output.
    EXPECT_EQ(bt, 86400000000ULL);
    EXPECT_EQ(kel__timeatobigtime(&tneg, &bt), 1);
    EXPECT_EQ(kel__timeatodate(&t1, &o), 0);
    EXPECT_EQ(o.dt_days, 0);
    EXPECT_EQ(o.dt_ticks, 1u);
}

// The last microsecond of a day cannot round up to the next midnight. It becomes the last tick,
// 25919999, with KEL_E_TRUNCATED. For 999 ms the full date conversion stops at tick 299 of the
// second, while the time conversions round up to 300.
TEST(Conversions, MicrosecondsToTicks) {
    struct Case {
        int n;
        uint64_t v;
        int code;
        int32_t days;
        uint32_t ticks;
    } to_date[] = {
        {1, big(9999, 12, 31, 23, 59, 59, 999999), KEL_E_TRUNCATED, 2958463, 25919999},
        {2, big(1752, 12, 31), KEL_E_UNDERFLOW, 0, 0},
        {3, big(2000, 1, 1, 12, 0, 0, 999000), PV_SUCCEED, day_of(2000, 1, 1), 12 * 1080000 + 299},
        {4, 100, KEL_E_OVERFLOW, 0, 0},  // before 0001-01-01: cracks far beyond 9999
    };
    for (const auto &c : to_date) {
        kel_datetime o{};
        EXPECT_EQ(kel__bigdatetimetodate(&c.v, &o), c.code) << c.n;
        if (c.code == PV_SUCCEED || c.code == KEL_E_TRUNCATED) {
            EXPECT_EQ(o.dt_days, c.days) << c.n;
            EXPECT_EQ(o.dt_ticks, c.ticks) << c.n;
        }
    }
    struct TCase {
        int n;
        uint64_t v;
        int code;
        int32_t ticks;
    } to_time[] = {{1, 86399999999ULL, KEL_E_TRUNCATED, 25919999},
                   {2, 999000, PV_SUCCEED, 300},  // 999 ms of any other second rounds up
                   {3, 1000, PV_SUCCEED, 0},
                   {4, 2000, PV_SUCCEED, 1}};
    for (const auto &c : to_time) {
        kel_timea t = -5;
        EXPECT_EQ(kel__bigtimetotimea(&c.v, &t), c.code) << c.n;
        EXPECT_EQ(t, c.ticks) << c.n;
        kel_datetime o{5, 5};
        EXPECT_EQ(kel__bigtimetodate(&c.v, &o), c.code) << c.n;
        EXPECT_EQ(o.dt_days, 0) << c.n;
        EXPECT_EQ(o.dt_ticks, uint32_t(c.ticks)) << c.n;
        // Adding a midnight changes the date only, so the time taken from the sum must match that
        // of the bare time value, code included.
        const uint64_t shifted = c.v + big(2000, 1, 1);
        EXPECT_EQ(kel__bigdatetimetotimea(&shifted, &t), c.code) << c.n;
        EXPECT_EQ(t, c.ticks) << c.n;
    }
    const kel_bigdatetime b = big(2024, 3, 5, 1, 2, 3, 4);
    kel_datea da = 0;
    kel__bigdatetimetodatea(&b, &da);
    EXPECT_EQ(da, day_of(2024, 3, 5));
    kel_bigtime bt = 0;
    kel__bigdatetimetobigtime(&b, &bt);
    // 1:02:03 is 3723 seconds, and the 4 microseconds must survive unrounded.
    EXPECT_EQ(bt, 3723000004ULL);
}

// kel__isleap takes the year minus one, so 1899 asks about 1900. kel__leapdays counts the leap
// days of that many full years: 1899/4 - 1899/100 + 1899/400 = 474 - 18 + 4 = 460. Negative
// arguments count as 0.
TEST(Calendar, LeapRules) {
    EXPECT_EQ(kel__isleap(-1), 1);   // year 0
    EXPECT_EQ(kel__isleap(1899), 0); // 1900
    EXPECT_EQ(kel__isleap(1999), 1); // 2000
    EXPECT_EQ(kel__isleap(2023), 1); // 2024
    EXPECT_EQ(kel__leapdays(-5), 0);
    EXPECT_EQ(kel__leapdays(1899), 460);
    // The two month tables may differ only in February's length, and each before value must equal
    // the sum of the earlier months. A changed length therefore needs every later before value
    // changed too.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(kel_month_lengths[i].days + (i == 1), kel_leap_month_lengths[i].days);
        if (i > 0) {
            EXPECT_EQ(kel_month_lengths[i].before, kel_month_lengths[i - 1].before + kel_month_lengths[i - 1].days);
            EXPECT_EQ(kel_leap_month_lengths[i].before,
                      kel_leap_month_lengths[i - 1].before + kel_leap_month_lengths[i - 1].days);
        }
    }
    // Fixes the binary layout at compile time, so a field added or reordered in these structures
    // stops the build.
    static_assert(sizeof(kel_datetime) == 8 && sizeof(kel_date4) == 4 && sizeof(kel_daterec) == 48);
    static_assert(offsetof(kel_daterec, fraction) == 40 && offsetof(kel_datetime, dt_ticks) == 4);
}

}  // namespace
