// kel_dateadd.cpp - date differences and additions in every date part, on
// the 1/300-second datetime and on the microsecond bigdatetime and bigtime,
// the two entry points that add to no-bounds value records, and the
// validity test of binary date data.
//
// Differences: the year, quarter, month, day and week parts count calendar
// boundaries crossed (weeks start on Sunday); hours, minutes, seconds,
// milliseconds and microseconds count whole units of elapsed time,
// truncated toward zero.  Additions of years, quarters and months keep the
// day of the month, lowered to the length of the month reached (31 January
// plus one month is the last day of February).
//
// Every intermediate is formed in 64 (or, for microsecond products, 128)
// bits, so a count of any size and a value of any bit pattern give either a
// correct result or the range code 1, never a wrapped result reported as a
// success.  Results must lie within 0001-01-01 to 9999-12-31 (the datetime
// floor of 1753 is the caller's test, kel__datetime_check_range).

#include "engines/kel_date_internal.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\datetime")

using namespace kel::dt;

namespace {

int32_t add_months(kel_daterec *r, int64_t months);
int32_t datediff_value(int32_t part, const kel_datetime *start, const kel_datetime *end,
                       int64_t *result);
int32_t bigdatediff_value(int32_t part, uint64_t start, uint64_t end, int64_t *result);
int32_t kel__bigdate_add(int32_t part, int32_t count, uint64_t *value, uint8_t token);

}  // namespace

extern "C" {

KEL_API int32_t kel__datediff(int32_t part, const kel_datetime *start, const kel_datetime *end,
                              int32_t *result) {
    int64_t diff = 0;
    const int32_t code = datediff_value(part, start, end, &diff);
    if (code != KEL_DT_OK) return code;
    if (diff < INT32_MIN || diff > INT32_MAX) return KEL_DT_RANGE;
    *result = int32_t(diff);
    return KEL_DT_OK;
}

KEL_API int32_t kel__bigdatediff(int32_t part, const kel_bigdatetime *start,
                                 const kel_bigdatetime *end, int64_t *result) {
    int64_t diff = 0;
    const int32_t code = bigdatediff_value(part, load_u64(start), load_u64(end), &diff);
    if (code == KEL_DT_OK) *result = diff;
    return code;
}

KEL_API int32_t kel__date_add(int32_t part, int32_t count, kel_datetime *value) {
    const int64_t day = load_i32(&value->dt_days);
    switch (part) {
    case KEL_DP_YEAR:
    case KEL_DP_ISOYEAR:
    case KEL_DP_QUARTER:
    case KEL_DP_MONTH: {
        kel_daterec r{};
        crack_days(day, &r);
        int32_t code;
        if (part == KEL_DP_YEAR || part == KEL_DP_ISOYEAR) {
            const int64_t year = int64_t(r.year) + count;
            if (year < 1 || year > 9999) {
                value->dt_days = 0;
                return KEL_DT_RANGE;
            }
            r.year = int32_t(year);
            kel__daterec_clampday(&r);
            code = KEL_DT_OK;
        } else {
            code = add_months(&r, int64_t(count) * (part == KEL_DP_QUARTER ? 3 : 1));
        }
        if (code != KEL_DT_OK) {
            value->dt_days = 0;
            return code;
        }
        return kel__daterec_todate(value, &r);
    }
    case KEL_DP_WEEKDAY:
    case KEL_DP_DAY:
    case KEL_DP_DAYOFYEAR:
    case KEL_DP_ISOWEEKDAY:
    case KEL_DP_WEEK:
    case KEL_DP_ISOWEEK: {
        const int64_t days = (part == KEL_DP_WEEK || part == KEL_DP_ISOWEEK) ? int64_t(count) * 7 : count;
        const int64_t d = day + days;
        if (d < kDayMin || d > kDayMax) return KEL_DT_RANGE;
        value->dt_days = int32_t(d);
        return KEL_DT_OK;
    }
    case KEL_DP_HOUR:
    case KEL_DP_MINUTE:
    case KEL_DP_SECOND:
    case KEL_DP_MILLISECOND: {
        const int64_t ticks = load_i32(&value->dt_ticks);
        if (ticks >= kTicksPerDay) return KEL_DT_RANGE;
        // units a day, ticks a unit (milliseconds: handled apart)
        static constexpr int64_t kUnitsPerDay[4] = {24, 1440, 86400, 86400000};
        static constexpr int64_t kTicksPerUnit[3] = {kTicksPerHour, kTicksPerMinute, kTicksPerSecond};
        const int32_t unit = part - KEL_DP_HOUR;
        const int64_t per_day = kUnitsPerDay[unit];
        int64_t n = count, carry = 0;
        if (n > per_day || n < -per_day) {
            carry = n / per_day;
            n %= per_day;
        }
        int64_t t = ticks + (part == KEL_DP_MILLISECOND ? ms_to_ticks_rounded(n) : n * kTicksPerUnit[unit]);
        if (t < 0) t += kTicksPerDay, --carry;
        else if (t >= kTicksPerDay) t -= kTicksPerDay, ++carry;
        // Ticks that were negative beyond one day stay outside the day.
        if (t < 0 || t >= kTicksPerDay) return KEL_DT_RANGE;
        value->dt_ticks = uint32_t(t);
        const int64_t d = day + carry;
        if (d < kDayMin || d > kDayMax) return KEL_DT_RANGE;
        value->dt_days = int32_t(d);
        return KEL_DT_OK;
    }
    default: KEL_REQUIRE(false); return KEL_E_OVERFLOW;
    }
}

KEL_API int32_t kel__dateadd_both(int32_t part, int32_t count, const kelnb_value *src,
                                  kelnb_value *dst) {
    if (src->len_bytes != 8 && src->len_bytes != 4) return KEL_DT_RANGE;
    kel_datetime v{0, 0};
    if (src->len_bytes == 8) {
        // A datetime, whichever the destination (a time destination takes
        // the time of day of the result).
        std::memcpy(&v, src->data, 8);
    } else if (dst->token == KEL_TOKEN_TIMEA) {
        std::memcpy(&v.dt_ticks, src->data, 4);
    } else {
        std::memcpy(&v.dt_days, src->data, 4);
    }
    if (kel__date_add(part, count, &v) != KEL_DT_OK) return KEL_DT_RANGE;
    switch (dst->token) {
    case KEL_TOKEN_DATETIME:
        if (dst->maxlen_bytes != 8 || kel__datetime_check_range(&v)) return KEL_DT_RANGE;
        std::memcpy(dst->data, &v, 8);
        dst->len_bytes = 8;
        return KEL_DT_OK;
    case KEL_TOKEN_DATEA:
        if (dst->maxlen_bytes != 4) return KEL_DT_RANGE;
        std::memcpy(dst->data, &v.dt_days, 4);
        dst->len_bytes = 4;
        return KEL_DT_OK;
    case KEL_TOKEN_TIMEA:
        if (dst->maxlen_bytes != 4) return KEL_DT_RANGE;
        std::memcpy(dst->data, &v.dt_ticks, 4);
        dst->len_bytes = 4;
        return KEL_DT_OK;
    case KEL_TOKEN_DATE4: {
        if (dst->maxlen_bytes != 4) return KEL_DT_RANGE;
        kel_date4 d4{};
        if (kel__datetodate4(&v, &d4) != 0) return KEL_DT_RANGE;
        std::memcpy(dst->data, &d4, 4);
        dst->len_bytes = 4;
        return KEL_DT_OK;
    }
    default: return KEL_DT_RANGE;
    }
}

KEL_API int32_t kel__bigdateadd_both(int32_t part, int32_t count, const kelnb_value *src,
                                     kelnb_value *dst) {
    if (src->len_bytes != 8) return KEL_DT_RANGE;
    uint64_t v = load_u64(src->data);
    if (kel__bigdate_add(part, count, &v, dst->token) != KEL_DT_OK) return KEL_DT_RANGE;
    if (dst->maxlen_bytes != 8) return KEL_DT_RANGE;
    if (dst->token == KEL_TOKEN_BIGDATETIME) {
        store_u64(dst->data, v);
    } else if (dst->token == KEL_TOKEN_BIGTIME) {
        store_u64(dst->data, v % kUsecPerDay);
    } else {
        return KEL_DT_RANGE;
    }
    dst->len_bytes = 8;
    return KEL_DT_OK;
}

}  // extern "C"

// End of public API.  Implementation details follow.

namespace {

// Moves the record by a month count (any 64-bit count, already multiplied
// for quarters) and lowers the day to the new month's length; 0, or 1 when
// the year leaves 1 to 9999.
int32_t add_months(kel_daterec *r, int64_t months) {
    const int64_t m = int64_t(r->month) + months;
    const int64_t year = int64_t(r->year) + floor_div(m, 12);
    if (year < 1 || year > 9999) return KEL_DT_RANGE;
    r->year = int32_t(year);
    r->month = int32_t(floor_mod(m, 12));
    kel__daterec_clampday(r);
    return KEL_DT_OK;
}

// Whole units of elapsed time between two datetimes of D days and t ticks
// apart, for units of `unit` ticks and `per_day` units a day.
int64_t elapsed_units(int64_t days, int64_t t, int64_t unit, int64_t per_day) {
    if (days == 0) return t / unit;
    if (days > 0) return (days - 1) * per_day + (t + kTicksPerDay) / unit;
    return (days + 1) * per_day + (t - kTicksPerDay) / unit;
}

// The minute and second parts overflow 32 bits by these tests on the day
// and tick differences.
bool elapsed_overflows(int64_t days, int64_t t, int64_t unit, int64_t per_day) {
    const int64_t safe_days = INT32_MAX / per_day;
    if (days > 0) return t > 0 ? days > (INT32_MAX - t / unit) / per_day : days > safe_days;
    if (days < 0) return t < 0 ? days < (int64_t(INT32_MIN) - t / unit) / per_day : days < -safe_days;
    return false;
}

// Year, quarter or month boundaries crossed between two day numbers: the
// difference of the calendar fields, whatever the days of the month.
int64_t calendar_diff(int32_t part, int64_t start_day, int64_t end_day) {
    kel_daterec s{}, e{};
    crack_days(start_day, &s);
    crack_days(end_day, &e);
    const int64_t years = int64_t(e.year) - s.year;
    if (part == KEL_DP_YEAR) return years;
    if (part == KEL_DP_QUARTER) return e.month / 3 - s.month / 3 + 4 * years;
    return e.month - s.month + 12 * years;
}

// Week boundaries (Sunday) crossed between two days D apart.
int64_t weeks_crossed(int64_t days, int32_t start_wday, int32_t end_wday) {
    return days >= 0 ? (days + start_wday) / 7 : (days - end_wday) / 7;
}

int32_t datediff_value(int32_t part, const kel_datetime *start, const kel_datetime *end,
                       int64_t *result) {
    const int64_t sd = load_i32(&start->dt_days), ed = load_i32(&end->dt_days);
    const int64_t days = ed - sd;
    const int64_t t = int64_t(load_u32(&end->dt_ticks)) - int64_t(load_u32(&start->dt_ticks));
    switch (part) {
    case KEL_DP_YEAR:
    case KEL_DP_QUARTER:
    case KEL_DP_MONTH: *result = calendar_diff(part, sd, ed); return KEL_DT_OK;
    case KEL_DP_WEEKDAY:
    case KEL_DP_ISOWEEKDAY: *result = days / 7; return KEL_DT_OK;
    case KEL_DP_DAY:
    case KEL_DP_DAYOFYEAR: *result = days; return KEL_DT_OK;
    case KEL_DP_HOUR: *result = elapsed_units(days, t, kTicksPerHour, 24); return KEL_DT_OK;
    case KEL_DP_MINUTE:
    case KEL_DP_SECOND: {
        const int64_t unit = part == KEL_DP_MINUTE ? kTicksPerMinute : kTicksPerSecond;
        const int64_t per_day = part == KEL_DP_MINUTE ? 1440 : 86400;
        if (elapsed_overflows(days, t, unit, per_day)) return KEL_DT_RANGE;
        *result = elapsed_units(days, t, unit, per_day);
        return KEL_DT_OK;
    }
    case KEL_DP_MILLISECOND: {
        const int64_t m = t * 10 / 3;
        if (days > 0 && (m > 0 ? days > (INT32_MAX - m) / 86400000 : days > 24)) return KEL_DT_RANGE;
        if (days < 0 && (m < 0 ? days < (int64_t(INT32_MIN) - m) / 86400000 : days < -24))
            return KEL_DT_RANGE;
        *result = days * 86400000 + m;
        return KEL_DT_OK;
    }
    case KEL_DP_WEEK:
    case KEL_DP_ISOWEEK: *result = weeks_crossed(days, weekday_of(sd), weekday_of(ed)); return KEL_DT_OK;
    case KEL_DP_ISOYEAR:
        *result = int64_t(kel__datepart(KEL_DP_ISOYEAR, end, 0)) - kel__datepart(KEL_DP_ISOYEAR, start, 0);
        return KEL_DT_OK;
    default: return KEL_DT_EPART;
    }
}

int32_t bigdatediff_value(int32_t part, uint64_t start, uint64_t end, int64_t *result) {
    const int64_t days = int64_t(end / kUsecPerDay) - int64_t(start / kUsecPerDay);
    const __int128 v128 = __int128(end) - __int128(start);
    switch (part) {
    case KEL_DP_YEAR:
    case KEL_DP_QUARTER:
    case KEL_DP_MONTH: *result = calendar_diff(part, big_day_number(start), big_day_number(end)); return KEL_DT_OK;
    case KEL_DP_WEEKDAY:
    case KEL_DP_ISOWEEKDAY: *result = days / 7; return KEL_DT_OK;
    case KEL_DP_DAY:
    case KEL_DP_DAYOFYEAR: *result = days; return KEL_DT_OK;
    case KEL_DP_WEEK:
    case KEL_DP_ISOWEEK:
        *result = weeks_crossed(days, weekday_of(big_day_number(start)), weekday_of(big_day_number(end)));
        return KEL_DT_OK;
    case KEL_DP_ISOYEAR:
        *result = int64_t(kel__bigdatepart(KEL_DP_ISOYEAR, &end, 0)) - kel__bigdatepart(KEL_DP_ISOYEAR, &start, 0);
        return KEL_DT_OK;
    case KEL_DP_HOUR:
    case KEL_DP_MINUTE:
    case KEL_DP_SECOND:
    case KEL_DP_MILLISECOND:
    case KEL_DP_MICROSECOND: {
        // microseconds a unit, hour first
        static constexpr int64_t kUsecPerUnit[5] = {3600000000LL, 60000000, 1000000, 1000, 1};
        const __int128 q = v128 / kUsecPerUnit[part == KEL_DP_MICROSECOND ? 4 : part - KEL_DP_HOUR];
        if (q < INT64_MIN || q > INT64_MAX) return KEL_DT_RANGE;
        *result = int64_t(q);
        return KEL_DT_OK;
    }
    default: return KEL_DT_EPART;
    }
}

// Adds to a microsecond value in place; 0, 1 out of range or overflow, or
// a builder code for the calendar parts.  Token 0xBB keeps the result in
// 0001-01-01 to 9999-12-31 23:59:59.999999, 0xBC within one day; any other
// token only within the 64-bit form.  The calendar parts (years, quarters,
// months) do not look at the token, with one exception: a bigtime has no
// calendar, so a value that lies before 0001-01-01 (a time of day) bound
// for a bigtime is left unchanged.  A bigdatetime bound for a bigtime is
// moved in its calendar first, and fails when that leaves years 1 to 9999.
int32_t kel__bigdate_add(int32_t part, int32_t count, uint64_t *value, uint8_t token) {
    const uint64_t v = *value;
    switch (part) {
    case KEL_DP_YEAR:
    case KEL_DP_ISOYEAR:
    case KEL_DP_QUARTER:
    case KEL_DP_MONTH: {
        if (token == KEL_TOKEN_BIGTIME && v < kUsecToYear1) return KEL_DT_OK;
        kel_daterec r{};
        crack_days(big_day_number(v), &r);
        crack_usec(v, &r);
        int32_t code;
        if (part == KEL_DP_YEAR || part == KEL_DP_ISOYEAR) {
            const int64_t year = int64_t(r.year) + count;
            if (year < 1 || year > 9999) return KEL_DT_RANGE;
            r.year = int32_t(year);
            kel__daterec_clampday(&r);
            code = KEL_DT_OK;
        } else {
            code = add_months(&r, int64_t(count) * (part == KEL_DP_QUARTER ? 3 : 1));
        }
        if (code != KEL_DT_OK) return code;
        uint64_t date = 0, time = 0;
        if ((code = kel__daterec_tobigdate(&date, &r)) != KEL_DT_OK) return code;
        if ((code = kel__daterec_tobigtime(&time, &r)) != KEL_DT_OK) return code;
        *value = date + time;
        return KEL_DT_OK;
    }
    default: break;
    }
    // microseconds a unit, by part code 3 to 14
    static constexpr int64_t kUsecPerUnit[12] = {
        86400000000LL,     // 3 weekday
        86400000000LL,     // 4 day
        86400000000LL,     // 5 day of year
        3600000000LL,      // 6 hour
        60000000,          // 7 minute
        1000000,           // 8 second
        1000,              // 9 millisecond
        7 * 86400000000LL, // 10 week
        0,                 // 11 ISO year: handled above
        7 * 86400000000LL, // 12 ISO week
        86400000000LL,     // 13 ISO weekday
        1,                 // 14 microsecond
    };
    if (part < KEL_DP_WEEKDAY || part > KEL_DP_MICROSECOND) {
        KEL_REQUIRE(false);
        return KEL_E_OVERFLOW;
    }
    const __int128 r = __int128(v) + __int128(count) * kUsecPerUnit[part - KEL_DP_WEEKDAY];
    __int128 lo = 0, hi = __int128(UINT64_MAX);
    if (token == KEL_TOKEN_BIGDATETIME) lo = __int128(kUsecToYear1), hi = __int128(kUsecToYear10000) - 1;
    else if (token == KEL_TOKEN_BIGTIME) hi = __int128(kUsecPerDay) - 1;
    if (r < lo || r > hi) return KEL_DT_RANGE;
    *value = uint64_t(r);
    return KEL_DT_OK;
}

}  // namespace
