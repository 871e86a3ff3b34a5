// kel_datepart.cpp - date parts and names: the integer value of a part of a
// datetime or bigdatetime (year, quarter, month, weekday, day, day of year,
// hour, minute, second, millisecond, week, ISO year, ISO week, ISO weekday,
// microsecond: codes 0 to 14) and its text (a number, a month name or a
// weekday name).
//
// Weeks (code 10) start on Sunday and week 1 holds 1 January.  ISO weeks
// (ISO 8601) start on Monday and week 1 holds 4 January; the ISO year is the
// year of the Thursday of the week.  The weekday part (code 3) counts from
// the caller's first day of the week, 1 = Monday to 7 = Sunday (0 acts as
// 7); values outside 0 to 7 are not checked and give weekdays outside 1 to 7.
//
// Day numbers of any bit pattern are widened to 64 bits before the weekday
// arithmetic, which uses floored remainders, so no index ever goes negative.

#include "engines/kel_date_internal.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\datetime")

namespace {

constexpr int32_t kDatetimeType = 12;     // datatype number of kel_datetime
constexpr int32_t kBigdatetimeType = 35;  // datatype number of kel_bigdatetime
constexpr int32_t kNameMax = KEL_DATENAME_ROOM;

int32_t kel__datepart_value(int32_t part, const kel_daterec *rec, int32_t first_day, int64_t day,
                            int32_t datatype);
int32_t kel__datename_text(int32_t part, char *out, const char *const *months,
                           const char *const *weekdays, int32_t value, int64_t day);

}  // namespace

extern "C" {

KEL_API int32_t kel__datepart(int32_t part, const kel_datetime *value, int32_t first_day) {
    kel_daterec rec{};
    kel__datecrack(value, &rec);
    kel__timecrack(value, &rec);
    return kel__datepart_value(part, &rec, first_day, kel::dt::load_i32(value), kDatetimeType);
}

KEL_API int32_t kel__bigdatepart(int32_t part, const kel_bigdatetime *value, int32_t first_day) {
    kel_daterec rec{};
    const int64_t day = kel::dt::big_day_number(kel::dt::load_u64(value));
    kel__bigdatecrack(value, &rec);
    kel__bigtimecrack(value, &rec);
    return kel__datepart_value(part, &rec, first_day, day, kBigdatetimeType);
}

KEL_API int32_t kel__datename(int32_t part, const kel_datetime *value, char *out,
                              const char *const *months, const char *const *weekdays) {
    if (uint32_t(part) > KEL_DP_MICROSECOND) {
        KEL_REQUIRE(false);
        return 0;
    }
    const int64_t day = kel::dt::load_i32(value);
    const int32_t v = part == KEL_DP_WEEKDAY ? 0 : kel__datepart(part, value, 0);
    return kel__datename_text(part, out, months, weekdays, v, day);
}

KEL_API int32_t kel__bigdatename(int32_t part, const kel_bigdatetime *value, char *out,
                                 const char *const *months, const char *const *weekdays) {
    if (uint32_t(part) > KEL_DP_MICROSECOND) {
        KEL_REQUIRE(false);
        return 0;
    }
    const int64_t day = kel::dt::big_day_number(kel::dt::load_u64(value));
    const int32_t v = part == KEL_DP_WEEKDAY ? 0 : kel__bigdatepart(part, value, 0);
    return kel__datename_text(part, out, months, weekdays, v, day);
}

}  // extern "C"

// End of public API.  Implementation details follow.

namespace {

// Indexed by the weekday of 1 January (0 = Sunday): the days from 1 January
// to the Monday that starts ISO week 1, the week holding 4 January.
constexpr int32_t kel_isoweek_adjust[7] = {1, 0, -1, -2, -3, 3, 2};

constexpr int64_t year_length(int64_t year) { return kel::dt::is_leap_year(year) ? 366 : 365; }

// The Monday starting ISO week 1 of the year whose 1 January is day jan1.
constexpr int64_t iso_week1_start(int64_t jan1) {
    return jan1 + kel_isoweek_adjust[kel::dt::weekday_of(jan1)];
}

int32_t iso_year(const kel_daterec &r, int64_t day) {
    const int64_t jan1 = day - r.yday + 1;
    const int64_t rel = day - iso_week1_start(jan1);
    if (rel < 0) return r.year - 1;
    if (rel / 7 + 1 >= 52 && day >= iso_week1_start(jan1 + year_length(r.year))) return r.year + 1;
    return r.year;
}

int32_t iso_week(const kel_daterec &r, int64_t day) {
    const int64_t jan1 = day - r.yday + 1;
    const int64_t rel = day - iso_week1_start(jan1);
    if (rel < 0) return int32_t((day - iso_week1_start(jan1 - year_length(int64_t(r.year) - 1))) / 7 + 1);
    const int64_t w = rel / 7 + 1;
    if (w < 52) return int32_t(w);
    return day >= iso_week1_start(jan1 + year_length(r.year)) ? 1 : int32_t(w);
}

int32_t kel__datepart_value(int32_t part, const kel_daterec *rec, int32_t first_day, int64_t day,
                            int32_t datatype) {
    const kel_daterec &r = *rec;
    const int32_t w = kel::dt::weekday_of(day);
    switch (part) {
    case KEL_DP_YEAR: return r.year;
    case KEL_DP_QUARTER: return r.month / 3 + 1;
    case KEL_DP_MONTH: return r.month + 1;
    case KEL_DP_WEEKDAY: {
        const int64_t v = int64_t(w) + 1 - first_day;
        return int32_t(v < 1 ? v + 7 : v);
    }
    case KEL_DP_DAY: return r.mday;
    case KEL_DP_DAYOFYEAR: return r.yday;
    case KEL_DP_HOUR: return r.hour;
    case KEL_DP_MINUTE: return r.minute;
    case KEL_DP_SECOND: return r.second;
    case KEL_DP_MILLISECOND: return datatype == kBigdatetimeType ? r.fraction / 1000 : r.millisecond;
    case KEL_DP_WEEK: {
        const int64_t jan1_wday = kel::dt::floor_mod(day - r.yday + 693597, 7);
        return int32_t((r.yday + jan1_wday + 6) / 7);
    }
    case KEL_DP_ISOYEAR: return iso_year(r, day);
    case KEL_DP_ISOWEEK: return iso_week(r, day);
    case KEL_DP_ISOWEEKDAY: return w == 0 ? 7 : w;
    case KEL_DP_MICROSECOND: return datatype == kBigdatetimeType ? r.fraction : 0;
    default: KEL_REQUIRE(false); return KEL_E_OVERFLOW;
    }
}

int32_t copy_name(char *out, const char *const *names, int32_t idx) {
    if (names == nullptr || names[idx] == nullptr) return 0;
    const int32_t n = kel_dt_name_cut(names[idx], kNameMax);
    std::memcpy(out, names[idx], size_t(n));
    return n;
}

int32_t kel__datename_text(int32_t part, char *out, const char *const *months,
                           const char *const *weekdays, int32_t value, int64_t day) {
    switch (part) {
    case KEL_DP_MONTH:
        if (value < 1 || value > 12) return 0;
        return copy_name(out, months, value - 1);
    case KEL_DP_WEEKDAY:
    case KEL_DP_ISOWEEKDAY: return copy_name(out, weekdays, kel::dt::weekday_of(day));
    case KEL_DP_MICROSECOND: return kel__itochar(value, out, 6);
    default:
        if (uint32_t(part) > KEL_DP_MICROSECOND) return 0;
        return kel__itochar(value, out, 4);
    }
}

}  // namespace
