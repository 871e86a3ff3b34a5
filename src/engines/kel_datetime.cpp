// kel_datetime.cpp - the date and time values: cracking the six forms into a
// kel_daterec, the range checks, the comparison of two datetimes and the
// exported conversions between the forms.
//
// The calendar core and the conversions that only the library calls are in
// kel_date_internal.h.  Values are read through memcpy: a caller may hand a
// pointer to a lone 32-bit day number to kel__datecrack, and binary data of
// these datatypes may sit unaligned.  Every bit pattern is accepted; a value
// outside its form's range cracks by the same proleptic calendar.

#include <cstddef>

#include "engines/kel_date_internal.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\datetime")

using namespace kel::dt;

// The stored forms are binary images that callers and wire data rely on.
static_assert(sizeof(kel_datetime) == 8 && offsetof(kel_datetime, dt_ticks) == 4);
static_assert(sizeof(kel_date4) == 4 && offsetof(kel_date4, d4_minutes) == 2);
static_assert(sizeof(kel_datea) == 4 && sizeof(kel_timea) == 4);
static_assert(sizeof(kel_bigdatetime) == 8 && sizeof(kel_bigtime) == 8);
static_assert(sizeof(kel_daterec) == 48 && offsetof(kel_daterec, frac_scale) == 44);

extern "C" {

KEL_API void kel__datecrack(const kel_datetime *value, kel_daterec *rec) {
    crack_days(load_i32(value), rec);
}

KEL_API void kel__timecrack(const kel_datetime *value, kel_daterec *rec) {
    crack_ticks(load_u32(reinterpret_cast<const unsigned char *>(value) + 4), rec);
}

KEL_API void kel__bigdatecrack(const kel_bigdatetime *value, kel_daterec *rec) {
    crack_days(big_day_number(load_u64(value)), rec);
}

KEL_API void kel__bigtimecrack(const uint64_t *value, kel_daterec *rec) {
    crack_usec(load_u64(value), rec);
}

KEL_API int32_t kel__datetime_check_range(const kel_datetime *value) {
    return load_i32(value) < kDay1753 ? 1 : 0;
}

KEL_API int32_t kel__datea_check_range(const kel_datea *value) {
    const int32_t day = load_i32(value);
    return day < kDayMin || day > kDayMax ? 1 : 0;
}

KEL_API int32_t kel__timea_check_range(const kel_timea *value) {
    const int32_t ticks = load_i32(value);
    return ticks < 0 || ticks > kTicksPerDay - 1 ? 1 : 0;
}

KEL_API int32_t kel__datecmp(const kel_datetime *a, const kel_datetime *b) {
    const uint32_t da = load_u32(&a->dt_days), db = load_u32(&b->dt_days);
    if (da != db) return int32_t(da - db);
    return int32_t(load_u32(&a->dt_ticks) - load_u32(&b->dt_ticks));
}

KEL_API void kel__date4todt(const kel_date4 *src, kel_datetime *dst) {
    kel_date4 v;
    std::memcpy(&v, src, sizeof v);
    dst->dt_days = v.d4_days;
    dst->dt_ticks = uint32_t(v.d4_minutes) * 18000u;
}

KEL_API void kel__datetodatea(const kel_datetime *src, kel_datea *dst) {
    store_i32(dst, load_i32(&src->dt_days));
}

KEL_API void kel__datetotimea(const kel_datetime *src, kel_timea *dst) {
    store_u32(dst, load_u32(&src->dt_ticks));
}

KEL_API int32_t kel__dateatodate(const kel_datea *src, kel_datetime *dst) {
    const int32_t day = load_i32(src);
    dst->dt_ticks = 0;
    if (day < kDay1753) {
        dst->dt_days = 0;
        return 1;
    }
    dst->dt_days = day;
    return 0;
}

KEL_API int32_t kel__timeatodate(const kel_timea *src, kel_datetime *dst) {
    dst->dt_days = 0;
    dst->dt_ticks = load_u32(src);
    return kel__datetime_check_range(dst);
}

KEL_API int32_t kel__bigdatetimetodate(const kel_bigdatetime *src, kel_datetime *dst) {
    const uint64_t v = load_u64(src);
    kel_daterec r{};
    crack_days(big_day_number(v), &r);
    crack_usec(v, &r);
    if (kel__daterec_todate(dst, &r) != KEL_DT_OK || kel__daterec_totime(dst, &r) != KEL_DT_OK)
        return KEL_TRACE(KEL_E_OVERFLOW);
    if (kel__datetime_check_range(dst)) return KEL_TRACE(KEL_E_UNDERFLOW);
    return r.fraction % 1000 != 0 ? KEL_E_TRUNCATED : PV_SUCCEED;
}

KEL_API int32_t kel__bigtimetodate(const kel_bigtime *src, kel_datetime *dst) {
    bool dropped = false;
    dst->dt_days = 0;
    dst->dt_ticks = uint32_t(usec_to_ticks(load_u64(src) % kUsecPerDay, &dropped));
    return dropped ? KEL_E_TRUNCATED : PV_SUCCEED;
}

}  // extern "C"
