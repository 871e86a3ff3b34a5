// olddate.cpp - the date interface of earlier callers: cracking into the
// older ten-field date record, date parts and names, the two formatter entry
// points, comparisons and the zero and value setters.  The date engines do
// the work (kel_datetime.h); this file fixes the arguments, the defaults and
// what each call leaves in the caller's records.
//
// The older record is the first ten fields of kel_daterec.  The engines'
// crackers also write the fraction and its scale (fields 11 and 12), so a
// crack into an older record goes through a twelve-field work record and
// back through kel__daterec_copy, which writes only the ten fields.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\olddate")

#include <cstddef>
#include <cstring>

#include "engines/kel_date_internal.h"
#include "kel_datetime.h"
#include "kel_olddate.h"

namespace {

constexpr int32_t kOldRecordType = 12;  // the datatype the crackers copy with
constexpr int32_t kBigdatetimeType = 35;
constexpr int32_t kBigtimeType = 36;
constexpr size_t kOldFields = offsetof(kel_daterec, fraction);

// -1, 0 or 1 as a is below, equal to or above b.
template <class T> constexpr int32_t sign_of_cmp(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The twelve-field work record for a crack into an older record: the
// caller's ten fields, then what the crack writes, then back.
template <class Crack> int32_t crack_into_old(const kel_datetime *value, kel_olddaterec *rec, Crack crack) {
    if (rec == nullptr) return 0;
    kel_daterec work{};
    kel__daterec_copy(rec, &work, kOldRecordType);
    crack(value, &work);
    return kel__daterec_copy(&work, rec, kOldRecordType);
}

// A formatter's room: -1 is unbounded, which the engines take as their
// longest text; any other length passes as it is.
constexpr int32_t formatter_room(int32_t out_len) { return out_len == -1 ? KEL_DTFMT_MAXLEN : out_len; }

constexpr bool known_part(int32_t part) { return part >= KEL_DP_YEAR && part <= KEL_DP_MICROSECOND; }

}  // namespace

static_assert(sizeof(kel_olddaterec) == 10 * sizeof(int32_t), "kel_olddaterec: ten 32-bit fields");
static_assert(offsetof(kel_daterec, fraction) == sizeof(kel_olddaterec),
              "the older record is the first ten fields of kel_daterec");
static_assert(offsetof(kel_olddaterec, reserved) == offsetof(kel_daterec, reserved),
              "kel_olddaterec lays its fields out as kel_daterec");

extern "C" {

// Ten fields, or twelve for the microsecond forms (35, 36).  Byte copies:
// either record may be the older ten-field one, at any alignment.
// Thread-safe.
KEL_API int32_t kel__daterec_copy(const void *from, void *to, int32_t datatype) {
    if (from == nullptr || to == nullptr) return 0;
    const bool big = datatype == kBigdatetimeType || datatype == kBigtimeType;
    std::memmove(to, from, big ? sizeof(kel_daterec) : kOldFields);
    return 1;
}

// Date fields from the day number; 1, or 0 for a null record.  Thread-safe.
KEL_API int32_t kel_datecrack(const kel_datetime *value, kel_olddaterec *rec) {
    return crack_into_old(value, rec, kel__datecrack);
}

// Time fields from the ticks; 1, or 0 for a null record.  Thread-safe.
KEL_API int32_t kel_timecrack(const kel_datetime *value, kel_olddaterec *rec) {
    return crack_into_old(value, rec, kel__timecrack);
}

// The engine's crackers on the caller's twelve-field record.  Thread-safe.
KEL_API void kel_bigdatecrack(const kel_bigdatetime *value, kel_daterec *rec) { kel__bigdatecrack(value, rec); }
KEL_API void kel_bigtimecrack(const kel_bigtime *value, kel_daterec *rec) { kel__bigtimecrack(value, rec); }

// Codes outside 0 to 14 give 0 here rather than the engine's assertion,
// as earlier callers pass part codes through unchecked.  Thread-safe.
KEL_API int32_t kel_datepart(int32_t part, const kel_datetime *value, int32_t first_day) {
    if (!known_part(part)) return 0;
    return kel__datepart(part, value, first_day);
}

// At most KEL_DATENAME_ROOM bytes; an unknown code writes nothing and gives
// 0.  Thread-safe.
KEL_API int32_t kel_datename(int32_t part, const kel_datetime *value, char *out, const char *const *months,
                             const char *const *weekdays) {
    if (!known_part(part)) return 0;
    return kel__datename(part, value, out, months, weekdays);
}

// The engine's results; -1 is unbounded.  Thread-safe.
KEL_API int32_t kel_cvtdatetochar(const kel_datetime *value, char *out, int32_t out_len, int32_t style,
                                  const char *const *months) {
    return kel__datetochar(value, out, formatter_room(out_len), style, months);
}
KEL_API int32_t kel_cvtdate4tochar(const kel_date4 *value, char *out, int32_t out_len, int32_t style,
                                   const char *const *months) {
    return kel__date4tochar(value, out, formatter_room(out_len), style, months);
}

// The comparisons read their operands through copies.  Thread-safe.
KEL_API int32_t kel_datecmp(const kel_datetime *a, const kel_datetime *b) {
    kel_datetime x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x.dt_days != y.dt_days) return sign_of_cmp(x.dt_days, y.dt_days);
    return sign_of_cmp(int32_t(x.dt_ticks), int32_t(y.dt_ticks));
}

KEL_API int32_t kel_date4cmp(const kel_date4 *a, const kel_date4 *b) {
    kel_date4 x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x.d4_days != y.d4_days) return sign_of_cmp(x.d4_days, y.d4_days);
    return sign_of_cmp(x.d4_minutes, y.d4_minutes);
}

KEL_API int32_t kel_dateacmp(const kel_datea *a, const kel_datea *b) {
    return sign_of_cmp(kel::dt::load_i32(a), kel::dt::load_i32(b));
}

KEL_API int32_t kel_timeacmp(const kel_timea *a, const kel_timea *b) {
    return sign_of_cmp(kel::dt::load_i32(a), kel::dt::load_i32(b));
}

KEL_API int32_t kel_bigdatetimecmp(const kel_bigdatetime *a, const kel_bigdatetime *b) {
    return sign_of_cmp(kel::dt::load_u64(a), kel::dt::load_u64(b));
}

// Setters.  Thread-safe on distinct values.
KEL_API void kel_datezero(kel_datetime *value) { std::memset(value, 0, sizeof *value); }

KEL_API kel_date4 *kel_date4zero(kel_date4 *value) {
    std::memset(value, 0, sizeof *value);
    return value;
}

KEL_API kel_datetime *kel_setdatetime(kel_datetime *value, int32_t days, uint32_t ticks) {
    const kel_datetime v{days, ticks};
    std::memcpy(value, &v, sizeof v);
    return value;
}

}  // extern "C"
