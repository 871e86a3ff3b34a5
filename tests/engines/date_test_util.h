// Small builders of date values for the date engine tests.
#ifndef KEL_DATE_TEST_UTIL_H
#define KEL_DATE_TEST_UTIL_H

#include "engines/kel_date_internal.h"

namespace kel::test {

// Day number of a calendar date (month 1 to 12), through the record builder.
inline int32_t day_of(int32_t y, int32_t m, int32_t d) {
    kel_daterec r{};
    r.year = y, r.month = m - 1, r.mday = d;
    kel_datetime v{};
    if (kel__daterec_todate(&v, &r) != 0) return INT32_MIN;
    return v.dt_days;
}

inline kel_datetime dt(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0,
                       uint32_t sub_ticks = 0) {
    return kel_datetime{day_of(y, mo, d), uint32_t(h) * 1080000u + uint32_t(mi) * 18000u +
                                              uint32_t(s) * 300u + sub_ticks};
}

inline kel_bigdatetime big(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0,
                           uint32_t usec = 0) {
    const int64_t days = int64_t(day_of(y, mo, d)) + 693595;
    return uint64_t(days) * 86400000000ULL + 31622400000000ULL + uint64_t(h) * 3600000000ULL +
           uint64_t(mi) * 60000000ULL + uint64_t(s) * 1000000ULL + usec;
}

}  // namespace kel::test

#endif
