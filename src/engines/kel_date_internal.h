// kel_date_internal.h - the calendar core of the date engines and the
// conversions between the date forms that only the library itself calls
// (the datatype conversions, the no-bounds family and the date parser).
//
// Everything here is inline integer arithmetic on caller-owned values: no
// allocation, no state, no locks, no undefined behaviour for any bit
// pattern of a value (day numbers and ticks are widened to 64 bits before
// they are combined, and values are read and written through memcpy so a
// pointer to a lone 32-bit day number or an unaligned buffer serves).
//
// Calendar: proleptic Gregorian.  A day number counts days from 1900-01-01
// (day 0); 0001-01-01 is day -693595 and a Monday.  Dates are turned into
// year, month and day by Howard Hinnant's days-to-civil algorithm (counting
// from 0000-03-01 so that the leap day ends the counted year), which agrees
// with counting years and month lengths from 0001-01-01 and runs in
// constant time.
//
// Engine codes: 0 success; the builders return the code of the first bad
// field (KEL_DT_EYEAR .. KEL_DT_EFRACTION, kel_datetime.h); the 0/1
// conversions return 1 for a value out of the destination's range.
#ifndef KEL_DATE_INTERNAL_H
#define KEL_DATE_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "kel_datetime.h"

// One row of a month table.
struct kel_month_row {
    int16_t days;   // days in the month
    int16_t before; // days of the year before the month
};

// Common year, January first.
inline constexpr kel_month_row kel_month_lengths[12] = {
    {31, 0},   {28, 31},  {31, 59},  {30, 90},  {31, 120}, {30, 151},
    {31, 181}, {31, 212}, {30, 243}, {31, 273}, {30, 304}, {31, 334}};
// Leap year, January first.
inline constexpr kel_month_row kel_leap_month_lengths[12] = {
    {31, 0},   {29, 31},  {31, 60},  {30, 91},  {31, 121}, {30, 152},
    {31, 182}, {31, 213}, {30, 244}, {31, 274}, {30, 305}, {31, 335}};

namespace kel::dt {

inline constexpr int64_t kTicksPerSecond = 300;
inline constexpr int64_t kTicksPerMinute = 18000;
inline constexpr int64_t kTicksPerHour = 1080000;
inline constexpr int64_t kTicksPerDay = 25920000;
inline constexpr uint64_t kUsecPerSecond = 1000000;
inline constexpr uint64_t kUsecPerMinute = 60000000;
inline constexpr uint64_t kUsecPerHour = 3600000000ULL;
inline constexpr uint64_t kUsecPerDay = 86400000000ULL;
inline constexpr uint64_t kUsecToYear1 = 31622400000000ULL;         // 0000-01-01 .. 0001-01-01
inline constexpr uint64_t kUsecToYear10000 = 315569520000000000ULL; // 0000-01-01 .. 10000-01-01
inline constexpr int32_t kDayMin = -693595;                          // 0001-01-01
inline constexpr int32_t kDayMax = 2958463;                          // 9999-12-31
inline constexpr int32_t kDay1753 = -53690;                          // 1753-01-01
inline constexpr int64_t kDaysYear1To1900 = 693595;

inline int32_t load_i32(const void *p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t load_u32(const void *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint64_t load_u64(const void *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store_i32(void *p, int32_t v) { std::memcpy(p, &v, sizeof v); }
inline void store_u32(void *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void store_u64(void *p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Remainder of floored division, in [0, m).
constexpr int64_t floor_mod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}
constexpr int64_t floor_div(int64_t a, int64_t m) { return (a - floor_mod(a, m)) / m; }

// Divisible by 400 is divisible by 100 and by 16.
constexpr bool is_leap_year(int64_t y) { return (y & 3) == 0 && (y % 100 != 0 || (y & 15) == 0); }
constexpr const kel_month_row *month_table(int64_t year) {
    return is_leap_year(year) ? kel_leap_month_lengths : kel_month_lengths;
}

// Weekday of a day number, 0 = Sunday.
constexpr int32_t weekday_of(int64_t day) { return int32_t(floor_mod(day + 693596, 7)); }

// Fills year, month, day, day of year and weekday from any 64-bit day
// number within a few million years of the epoch (Hinnant's algorithm in
// 64-bit arithmetic; the general path).
constexpr void crack_days_wide(int64_t day, kel_daterec *r) {
    const int64_t z = day + 693901;                   // days since 0000-03-01
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;             // [0, 146096]
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const int64_t doy_mar = doe - (365 * yoe + yoe / 4 - yoe / 100);           // [0, 365]
    const int64_t mp = (5 * doy_mar + 2) / 153;       // [0, 11], 0 = March
    const int64_t mday = doy_mar - (153 * mp + 2) / 5 + 1;  // [1, 31]
    const int64_t month = mp < 10 ? mp + 2 : mp - 10; // [0, 11], 0 = January
    const int64_t year = yoe + era * 400 + (month <= 1 ? 1 : 0);
    r->year = int32_t(year);
    r->month = int32_t(month);
    r->mday = int32_t(mday);
    r->yday = int32_t(month_table(year)[month].before + mday);
    r->wday = weekday_of(day);
}

// The same for day numbers of -12000000 to 250000000 (years about -30950
// to 686000), by Neri and Schneider's 32-bit Euclidean affine algorithm
// ("Euclidean affine functions and their application to calendar
// algorithms", 2022), which counts from 0000-03-01 shifted by 82 eras so
// that every intermediate is an unsigned 32-bit number.
constexpr void crack_days(int64_t day, kel_daterec *r) {
    constexpr int64_t kFastMin = -12000000, kFastMax = 250000000;
    if (day < kFastMin || day > kFastMax) {
        crack_days_wide(day, r);
        return;
    }
    constexpr uint32_t kEras = 82;
    const uint32_t n = uint32_t(day + 693901 + int64_t(146097) * kEras);  // [0, 2^28)
    const uint32_t n1 = 4 * n + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t n2 = (n1 % 146097) | 3;                               // 4 x day of century + 3
    const uint64_t p2 = uint64_t(2939745) * n2;
    const uint32_t year_of_century = uint32_t(p2 >> 32);
    const uint32_t doy_mar = uint32_t(p2) / 2939745 / 4;                 // [0, 365], 0 = 1 March
    const uint32_t n3 = 2141 * doy_mar + 197913;
    const uint32_t month_mar = n3 >> 16;                                 // [3, 14]
    const uint32_t mday = (n3 & 0xFFFF) / 2141 + 1;                      // [1, 31]
    const bool jan_feb = doy_mar >= 306;
    const int32_t year = int32_t(100 * century + year_of_century) - int32_t(400 * kEras) + (jan_feb ? 1 : 0);
    r->year = year;
    r->month = int32_t(jan_feb ? month_mar - 13 : month_mar - 1);
    r->mday = int32_t(mday);
    r->yday = jan_feb ? int32_t(doy_mar) - 305 : int32_t(doy_mar) + 60 + (is_leap_year(year) ? 1 : 0);
    r->wday = int32_t(uint32_t(day + 693596 + 7 * 2000000) % 7u);
}

// Hour, minute, second, millisecond, fraction 0 and scale 300 from ticks.
constexpr void crack_ticks(uint32_t ticks, kel_daterec *r) {
    const uint32_t t = ticks & 0x1FFFFFFu;
    r->hour = int32_t(t / 1080000u);
    r->minute = int32_t((t / 18000u) % 60u);
    r->second = int32_t((t / 300u) % 60u);
    r->millisecond = int32_t((t % 300u) * 10u / 3u);
    r->fraction = 0;
    r->frac_scale = 300;
}

// Hour, minute, second, millisecond 0, fraction and scale 1000000 from
// microseconds, taken modulo one day.
constexpr void crack_usec(uint64_t v, kel_daterec *r) {
    const uint64_t u = v % kUsecPerDay;
    r->hour = int32_t(u / kUsecPerHour);
    r->minute = int32_t((u / kUsecPerMinute) % 60u);
    r->second = int32_t((u / kUsecPerSecond) % 60u);
    r->millisecond = 0;
    r->fraction = int32_t(u % kUsecPerSecond);
    r->frac_scale = 1000000;
}

// The day number of a bigdatetime: whole days since 0001-01-01 (unsigned,
// so a value before 0001-01-01 wraps to a far future day) less 693595.
constexpr int64_t big_day_number(uint64_t v) {
    return int64_t((v - kUsecToYear1) / kUsecPerDay) - kDaysYear1To1900;
}

// Days from 0001-01-01 to 1 January of year index y (year y + 1).
constexpr int64_t days_before_year(int64_t y) { return 365 * y + y / 4 - y / 100 + y / 400; }

// Milliseconds to ticks, the third of a tick rounded half away from zero,
// except that 999 ms stays in its second (299 ticks).
constexpr int64_t ms_to_ticks(int64_t ms) {
    if (ms == 999) return 299;
    return ms >= 0 ? (3 * ms + 5) / 10 : (3 * ms - 5) / 10;
}

// Milliseconds to ticks for the arithmetic: the third of a tick rounded half
// away from zero, without the last-tick rule of the builders.
constexpr int64_t ms_to_ticks_rounded(int64_t ms) { return ms >= 0 ? (3 * ms + 5) / 10 : (3 * ms - 5) / 10; }

// Validates year, month and day of a record; the code of the first bad one.
constexpr int32_t check_date_fields(const kel_daterec *r) {
    if (r->year < 1 || r->year > 9999) return KEL_DT_EYEAR;
    if (r->month < 0 || r->month > 11) return KEL_DT_EMONTH;
    const int32_t len = month_table(r->year)[r->month].days;
    if (r->mday < 1 || r->mday > len) return KEL_DT_EDAY;
    return KEL_DT_OK;
}

// Days from 0001-01-01 to a validated record's date.
constexpr int64_t record_days_since_year1(const kel_daterec *r) {
    return days_before_year(r->year - 1) + month_table(r->year)[r->month].before + r->mday - 1;
}

// Microseconds to ticks: milliseconds of the microseconds truncated, the
// tick rule above, except that the last millisecond of the day gives the
// last tick.  *dropped tells whether microseconds were lost.
constexpr int64_t usec_to_ticks(uint64_t usec_of_day, bool *dropped) {
    const uint64_t ms = usec_of_day / 1000u;
    *dropped = usec_of_day % 1000u != 0;
    if (ms == 86399999u) return 25919999;
    return int64_t((3 * ms + 5) / 10);
}

}  // namespace kel::dt

// ---- calendar ------------------------------------------------------------

// Leap days among the years 1 to n (0 for a negative n).
constexpr int32_t kel__leapdays(int32_t n) { return n < 0 ? 0 : n / 4 - n / 100 + (n / 100) / 4; }

// 1 when year index i (year i + 1) is a leap year; index -1, year 0, is.
constexpr int32_t kel__isleap(int32_t i) {
    return kel::dt::is_leap_year(int64_t(i) + 1) ? 1 : 0;
}

// ---- record builders -----------------------------------------------------

// Writes the day number of the record's year, month and day.  0, or the
// code of the first bad field with the day number 0.  Ticks untouched.
inline int32_t kel__daterec_todate(kel_datetime *value, const kel_daterec *r) {
    value->dt_days = 0;
    const int32_t code = kel::dt::check_date_fields(r);
    if (code != KEL_DT_OK) return code;
    value->dt_days = int32_t(kel::dt::record_days_since_year1(r) - kel::dt::kDaysYear1To1900);
    return KEL_DT_OK;
}

// The sub-second milliseconds of a record: the millisecond field, or the
// microsecond fraction truncated at scale 1000000.
constexpr int64_t record_ms(const kel_daterec *r) {
    return r->frac_scale == 1000000 ? int64_t(r->fraction) * 1000 / 1000000 : r->millisecond;
}

// Writes the ticks of the record's time.  0, or 4 hour, 5 minute, 6 second,
// 7 millisecond above its range (the ticks then hold a partial sum).  The
// lower bounds are not checked: the parsers deliver non-negative fields.
inline int32_t kel__daterec_totime(kel_datetime *value, const kel_daterec *r) {
    using namespace kel::dt;
    int64_t ticks = 0;
    int32_t code = KEL_DT_OK;
    if (r->hour > 23) {
        code = KEL_DT_EHOUR;
    } else {
        ticks = int64_t(r->hour) * kTicksPerHour;
        if (r->minute > 59) {
            code = KEL_DT_EMINUTE;
        } else {
            ticks += int64_t(r->minute) * kTicksPerMinute;
            if (r->second > 59) {
                code = KEL_DT_ESECOND;
            } else {
                ticks += int64_t(r->second) * kTicksPerSecond;
                const int64_t ms = record_ms(r);
                if (ms > 999) code = KEL_DT_EFRACTION;
                else ticks += ms_to_ticks(ms);
            }
        }
    }
    value->dt_ticks = uint32_t(ticks);
    return code;
}

// Writes the microseconds from 0000-01-01 to midnight of the record's date;
// 0, or codes 1 to 3 with the output 0.
inline int32_t kel__daterec_tobigdate(uint64_t *out, const kel_daterec *r) {
    *out = 0;
    const int32_t code = kel::dt::check_date_fields(r);
    if (code != KEL_DT_OK) return code;
    *out = uint64_t(kel::dt::record_days_since_year1(r)) * kel::dt::kUsecPerDay + kel::dt::kUsecToYear1;
    return KEL_DT_OK;
}

// Writes the microseconds since midnight of the record's time; 0, or codes
// 4 to 7 (7: sub-second microseconds above 999999), the output a partial sum.
inline int32_t kel__daterec_tobigtime(uint64_t *out, const kel_daterec *r) {
    using namespace kel::dt;
    *out = 0;
    if (r->hour > 23) return KEL_DT_EHOUR;
    int64_t us = int64_t(r->hour) * int64_t(kUsecPerHour);
    if (r->minute > 59) return *out = uint64_t(us), KEL_DT_EMINUTE;
    us += int64_t(r->minute) * int64_t(kUsecPerMinute);
    if (r->second > 59) return *out = uint64_t(us), KEL_DT_ESECOND;
    us += int64_t(r->second) * int64_t(kUsecPerSecond);
    const int64_t sub = r->frac_scale == 1000000 ? r->fraction : int64_t(r->millisecond) * 1000;
    if (sub > 999999) return *out = uint64_t(us), KEL_DT_EFRACTION;
    *out = uint64_t(us + sub);
    return KEL_DT_OK;
}

// ---- range checks of the microsecond forms (1 out of range, else 0) ----

inline int32_t kel__bigdatetime_check_range(const kel_bigdatetime *value) {
    const uint64_t v = kel::dt::load_u64(value);
    return v < kel::dt::kUsecToYear1 || v >= kel::dt::kUsecToYear10000 ? 1 : 0;
}
inline int32_t kel__bigtime_check_range(const kel_bigtime *value) {
    return kel::dt::load_u64(value) > kel::dt::kUsecPerDay - 1 ? 1 : 0;
}

// ---- conversions between the forms ---------------------------------------

// Stores a day number and a rounded minute count [0, 1864] as a date4.  A
// count of a day or more carries into the next day: 1440 from 23:59:30 on,
// more only from a 25-bit tick word beyond the day, whose surplus minutes
// are kept rather than lost.
inline int32_t store_date4(kel_date4 *dst, int64_t day, int64_t minutes) {
    if (day < 0 || day > 65535) return 1;
    if (minutes >= 1440) {
        if (day == 65535) {
            dst->d4_days = 65535;
            dst->d4_minutes = uint16_t(minutes);
            return 1;
        }
        ++day;
        minutes -= 1440;  // [0, 424]
    }
    dst->d4_days = uint16_t(day);
    dst->d4_minutes = uint16_t(minutes);
    return 0;
}

// Datetime to date4, the low 25 bits of the ticks rounded to the nearest
// minute: 0, or 1 for a day outside 0 to 65535 (after a carry past 65535 the
// destination holds no meaningful value).
inline int32_t kel__datetodate4(const kel_datetime *src, kel_date4 *dst) {
    const int64_t day = kel::dt::load_i32(&src->dt_days);
    const int64_t ticks = kel::dt::load_u32(&src->dt_ticks) & 0x1FFFFFF;
    return store_date4(dst, day, (ticks + 9000) / 18000);
}

// Datetime to bigdatetime; the tick milliseconds truncated (1 tick, 3000 us).
// A datetime outside years 1 to 9999 has no microsecond date: only the
// microseconds of its time of day are stored.
inline void kel__datetobigdatetime(const kel_datetime *src, kel_bigdatetime *dst) {
    kel_daterec r{};
    kel::dt::crack_days(kel::dt::load_i32(&src->dt_days), &r);
    kel::dt::crack_ticks(kel::dt::load_u32(&src->dt_ticks), &r);
    uint64_t date = 0, time = 0;
    kel__daterec_tobigdate(&date, &r);
    kel__daterec_tobigtime(&time, &r);
    *dst = date + time;
}

// Datetime to bigtime: the microseconds of its time of day.
inline void kel__datetobigtime(const kel_datetime *src, kel_bigtime *dst) {
    kel_daterec r{};
    kel::dt::crack_ticks(kel::dt::load_u32(&src->dt_ticks), &r);
    uint64_t time = 0;
    kel__daterec_tobigtime(&time, &r);
    *dst = time;
}

// Date to bigdatetime at midnight: 0, or 1 with 0 stored outside the range.
inline int32_t kel__dateatobigdatetime(const kel_datea *src, kel_bigdatetime *dst) {
    const int64_t day = kel::dt::load_i32(src);
    if (day < kel::dt::kDayMin || day > kel::dt::kDayMax) {
        *dst = 0;
        return 1;
    }
    *dst = uint64_t(day + kel::dt::kDaysYear1To1900) * kel::dt::kUsecPerDay + kel::dt::kUsecToYear1;
    return 0;
}

// Ticks (sign-extended) as whole milliseconds in microseconds.
constexpr int64_t ticks_to_usec(int32_t ticks) { return int64_t(ticks) * 1000 / 300 * 1000; }

// Time to bigdatetime on 0001-01-01: the bigdatetime range check, the
// computed value stored either way.
inline int32_t kel__timeatobigdatetime(const kel_timea *src, kel_bigdatetime *dst) {
    *dst = uint64_t(ticks_to_usec(kel::dt::load_i32(src))) + kel::dt::kUsecToYear1;
    return kel__bigdatetime_check_range(dst);
}

// Time to bigtime: the bigtime range check, the value stored either way.
inline int32_t kel__timeatobigtime(const kel_timea *src, kel_bigtime *dst) {
    *dst = uint64_t(ticks_to_usec(kel::dt::load_i32(src)));
    return kel__bigtime_check_range(dst);
}

inline void kel__date4tobigdatetime(const kel_date4 *src, kel_bigdatetime *dst) {
    *dst = (uint64_t(src->d4_days) + 693595u) * kel::dt::kUsecPerDay +
           uint64_t(src->d4_minutes) * kel::dt::kUsecPerMinute + kel::dt::kUsecToYear1;
}

inline void kel__date4tobigtime(const kel_date4 *src, kel_bigtime *dst) {
    *dst = uint64_t(src->d4_minutes) * kel::dt::kUsecPerMinute;
}

// Bigdatetime to date4: 0, or 1 outside 1900-01-01 to 2079-06-06.  The
// time of day is rounded once to the nearest minute, a half minute (30
// seconds exactly) rounding up, as datetime to date4 rounds; the seconds
// are not rounded first, so 29.999999 seconds stay in their minute.
inline int32_t kel__bigdatetimetodate4(const kel_bigdatetime *src, kel_date4 *dst) {
    using namespace kel::dt;
    const uint64_t v = load_u64(src);
    if (v < kUsecToYear1) return 1;
    const uint64_t d = (v - kUsecToYear1) / kUsecPerDay;
    if (d < 693595u || d > 759130u) return 1;
    const uint64_t u = v % kUsecPerDay;                                   // [0, 86399999999]
    const uint64_t minutes = (u + kUsecPerMinute / 2) / kUsecPerMinute;   // [0, 1440]
    return store_date4(dst, int64_t(d) - 693595, int64_t(minutes));
}

// The day number of a bigdatetime, unchecked.
inline void kel__bigdatetimetodatea(const kel_bigdatetime *src, kel_datea *dst) {
    *dst = int32_t(kel::dt::big_day_number(kel::dt::load_u64(src)));
}

// Ticks of the time of day; 1, or -113 when microseconds were dropped.
inline int32_t kel__bigdatetimetotimea(const kel_bigdatetime *src, kel_timea *dst) {
    bool dropped = false;
    *dst = int32_t(kel::dt::usec_to_ticks(kel::dt::load_u64(src) % kel::dt::kUsecPerDay, &dropped));
    return dropped ? KEL_E_TRUNCATED : PV_SUCCEED;
}

inline void kel__bigdatetimetobigtime(const kel_bigdatetime *src, kel_bigtime *dst) {
    *dst = kel::dt::load_u64(src) % kel::dt::kUsecPerDay;
}

// Ticks of a bigtime (taken modulo one day); 1, or -113 when microseconds
// were dropped.
inline int32_t kel__bigtimetotimea(const kel_bigtime *src, kel_timea *dst) {
    return kel__bigdatetimetotimea(src, dst);
}

// How many leading bytes of a NUL-terminated name the formatters write when
// at most max_bytes may be: the whole name when it fits, else a cut that
// falls on a character boundary (kel_datefmt.cpp tells the rule).
int32_t kel_dt_name_cut(const char *name, int32_t max_bytes);

// Lowers the record's day to the length of its month when it is larger
// (leap years by the Gregorian rule).
inline void kel__daterec_clampday(kel_daterec *r) {
    if (r->month < 0 || r->month > 11) return;
    const int32_t len = kel::dt::month_table(r->year)[r->month].days;
    if (r->mday > len) r->mday = len;
}

// 1 when binary date data holds a usable value: exactly 4 bytes (a date4)
// or 8 bytes (a datetime) whose date lies in years 1 to 9999 and whose ticks
// lie within the day, a negative tick count of less than one day being
// carried into the previous day; any other length gives 0.  Reads *length
// and that many bytes.
inline int32_t kel__bin_date_valid(const int32_t *length, const uint8_t *bytes) {
    kel_datetime v;
    if (*length == 4) {
        kel_date4 d4;
        std::memcpy(&d4, bytes, sizeof d4);
        kel__date4todt(&d4, &v);
    } else if (*length == 8) {
        std::memcpy(&v, bytes, sizeof v);
    } else {
        return 0;
    }
    return kel__date_add(KEL_DP_YEAR, 0, &v) == 0 && kel__date_add(KEL_DP_MINUTE, 0, &v) == 0 ? 1 : 0;
}

#endif  // KEL_DATE_INTERNAL_H
