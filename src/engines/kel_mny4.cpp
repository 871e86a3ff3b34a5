// kel_mny4.cpp - 4-byte money: a signed 32-bit count of ten-thousandths,
// from -214748.3648 (INT32_MIN) to 214748.3647 (INT32_MAX).
//
// Addition, subtraction and negation work on the 32-bit count with checked
// arithmetic.  Everything else widens the operands to 8-byte money (always
// exact), runs the 8-byte routine and narrows the result, so rounding and
// truncation are those of kel_mony: products and conversions to integers
// and from floats round half away from zero, quotients truncate towards
// zero.  The families of wrappers (through the 8-byte routine, from and to
// integers, the public interface) are each written once below.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "engines/kel_mnyrep.h"
#include "kel_internal.h"
#include "kel_money.h"

KEL_SOURCE_PATH("generic\\src\\kel_mny4")

static_assert(sizeof(kel_mny4) == 4 && offsetof(kel_mny4, count) == 0);

namespace {

using Binary8 = int32_t (*)(const kel_mny *, const kel_mny *, kel_mny *);
template <Binary8 Op8>
int32_t through_wide(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);

template <class T, int32_t (*To8)(kel_mny *, const T *)>
int32_t from_integer(kel_mny4 *dst, const T *value);

template <class T, int32_t (*From8)(const kel_mny *, T *)>
int32_t to_integer(const kel_mny4 *m, T *out);

int32_t from_double(double x, kel_mny4 *dst);

kel_mny wide(const kel_mny4 *m) {
    kel_mny w;
    kel__mny4tomny(m, &w);
    return w;
}

using kel::mny::public_code;

}  // namespace

extern "C" {

// ---- Widening and narrowing -------------------------------------------

KEL_API void kel__mny4tomny(const kel_mny4 *src, kel_mny *dst) { kel::mny::put_count(dst, src->count); }

KEL_API int32_t kel__mnytomny4(const kel_mny *src, kel_mny4 *dst) {
    const int64_t c = kel::mny::count_of(src);
    if (c > std::numeric_limits<int32_t>::max() || c < std::numeric_limits<int32_t>::min()) {
        dst->count = c < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
        return -1;
    }
    dst->count = static_cast<int32_t>(c);
    return 4;
}

// ---- Arithmetic -------------------------------------------------------

KEL_API int32_t kel__mnyadd4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    int32_t r;
    const bool over = __builtin_add_overflow(a->count, b->count, &r);
    dst->count = over ? 0 : r;
    return over ? KEL_MNY_OVERFLOW : KEL_MNY_OK;
}

KEL_API int32_t kel__mnysub4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    int32_t r;
    const bool over = __builtin_sub_overflow(a->count, b->count, &r);
    dst->count = over ? 0 : r;
    return over ? KEL_MNY_OVERFLOW : KEL_MNY_OK;
}

KEL_API int32_t kel__mnyminus4(const kel_mny4 *src, kel_mny4 *dst) {
    if (src->count == std::numeric_limits<int32_t>::min()) return KEL_MNY_OVERFLOW;
    dst->count = -src->count;
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnymul4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    return through_wide<kel__mnymul>(a, b, dst);
}

KEL_API int32_t kel__mnydiv4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    return through_wide<kel__mnydiv>(a, b, dst);
}

KEL_API int32_t kel__mnyrem4(const kel_mny4 *, const kel_mny4 *, kel_mny4 *) { return KEL_MNY_OVERFLOW; }

// ---- Text -------------------------------------------------------------

KEL_API char *kel__mny4tochar(const kel_mny4 *m, char *buf, int32_t size, int32_t options) {
    KEL_REQUIRE_PTR(m);
    if (m == nullptr) return nullptr;
    const kel_mny w = wide(m);
    return kel__mnytochar(&w, buf, size, options);
}

KEL_API int32_t kel__mny4fromchar_mb(kel_mny4 *dst, const char *text, int32_t len_bytes, int32_t unused,
                                     const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(dst);
    if (dst == nullptr) return KEL_MNY_SYNTAX;
    kel_mny w;
    const int32_t code = kel__mnyfromchar_mb(&w, text, len_bytes, unused, attr);
    if (code != KEL_MNY_OK) return code;
    return kel__mnytomny4(&w, dst) == 4 ? KEL_MNY_OK : KEL_MNY_OVERFLOW;
}

// ---- Floats -----------------------------------------------------------

// The count over 10000 rounded once to the float type (through a double
// first, the single could round twice).
KEL_API int32_t kel__mny4toflt8(const kel_mny4 *m, double *out) {
    *out = kel::mny::count_to_float<double>(m->count);
    return 8;
}

KEL_API int32_t kel__mny4toflt4(const kel_mny4 *m, float *out) {
    *out = kel::mny::count_to_float<float>(m->count);
    return 4;
}

KEL_API int32_t kel__flt8tomny4(const double *src, int32_t src_len, kel_mny4 *dst, int32_t) {
    dst->count = 0;
    if (src == nullptr || src_len == 0) return 4;
    return from_double(*src, dst);
}

KEL_API int32_t kel__flt4tomny4(const float *src, int32_t src_len, kel_mny4 *dst, int32_t) {
    dst->count = 0;
    if (src == nullptr || src_len == 0) return 4;
    return from_double(double(*src), dst);
}

// ---- Integers ---------------------------------------------------------

KEL_API int32_t kel__i4tomny4(kel_mny4 *dst, const int32_t *v) { return from_integer<int32_t, kel__i4tomny>(dst, v); }
KEL_API int32_t kel__i8tomny4(kel_mny4 *dst, const int64_t *v) { return from_integer<int64_t, kel__i8tomny>(dst, v); }
KEL_API int32_t kel__ui4tomny4(kel_mny4 *dst, const uint32_t *v) { return from_integer<uint32_t, kel__ui4tomny>(dst, v); }
KEL_API int32_t kel__ui8tomny4(kel_mny4 *dst, const uint64_t *v) { return from_integer<uint64_t, kel__ui8tomny>(dst, v); }

KEL_API int32_t kel__mny4toi4(const kel_mny4 *m, int32_t *out) { return to_integer<int32_t, kel__mnytoi4>(m, out); }
KEL_API int32_t kel__mny4toi8(const kel_mny4 *m, int64_t *out) { return to_integer<int64_t, kel__mnytoi8>(m, out); }
KEL_API int32_t kel__mny4toui4(const kel_mny4 *m, uint32_t *out) { return to_integer<uint32_t, kel__mnytoui4>(m, out); }
KEL_API int32_t kel__mny4toui8(const kel_mny4 *m, uint64_t *out) { return to_integer<uint64_t, kel__mnytoui8>(m, out); }

// ---- Public interface -------------------------------------------------

KEL_API kel_mny4 *keln_mny4zero(kel_mny4 *m) {
    m->count = 0;
    return m;
}

KEL_API int32_t keln_mny4copy(const kel_mny4 *src, kel_mny4 *dst) {
    *dst = *src;
    return PV_SUCCEED;
}

KEL_API int32_t keln_mny4cmp(const kel_mny4 *a, const kel_mny4 *b) {
    return a->count < b->count ? -1 : a->count > b->count ? 1 : 0;
}

KEL_API int32_t keln_mny4minus(const kel_mny4 *src, kel_mny4 *dst) {
    return KEL_TRACE(public_code(kel__mnyminus4(src, dst)));
}
KEL_API int32_t keln_mny4add(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    return KEL_TRACE(public_code(kel__mnyadd4(a, b, dst)));
}
KEL_API int32_t keln_mny4sub(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    return KEL_TRACE(public_code(kel__mnysub4(a, b, dst)));
}
KEL_API int32_t keln_mny4divide(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    return KEL_TRACE(public_code(kel__mnydiv4(a, b, dst)));
}
KEL_API int32_t keln_mny4mul(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    return KEL_TRACE(public_code(kel__mnymul4(a, b, dst)));
}

}  // extern "C"

// End of public API.  Implementation details follow.

namespace {

// The 8-byte routine on the widened operands, into a temporary: its
// nonzero code, or a result that does not fit 4 bytes (1), zeroes dst.
template <Binary8 Op8>
int32_t through_wide(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst) {
    const kel_mny wa = wide(a), wb = wide(b);
    kel_mny r;
    kel::mny::put_count(&r, 0);
    int32_t code = Op8(&wa, &wb, &r);
    if (code == KEL_MNY_OK && kel__mnytomny4(&r, dst) != 4) code = KEL_MNY_OVERFLOW;
    if (code != KEL_MNY_OK) dst->count = 0;
    return code;
}

// The integer scaled to 8-byte money and narrowed; 1 with the limit in the
// value's direction when either step does not fit.  (A failed 8-byte step
// leaves the integer itself, of the same sign, in the temporary.)
template <class T, int32_t (*To8)(kel_mny *, const T *)>
int32_t from_integer(kel_mny4 *dst, const T *value) {
    kel_mny w;
    const int32_t code = To8(&w, value);
    if (code != KEL_MNY_OK) {
        dst->count = kel::mny::count_of(&w) < 0 ? std::numeric_limits<int32_t>::min()
                                                 : std::numeric_limits<int32_t>::max();
        return KEL_MNY_OVERFLOW;
    }
    return kel__mnytomny4(&w, dst) == 4 ? KEL_MNY_OK : KEL_MNY_OVERFLOW;
}

template <class T, int32_t (*From8)(const kel_mny *, T *)>
int32_t to_integer(const kel_mny4 *m, T *out) {
    const kel_mny w = wide(m);
    return From8(&w, out);
}

// dst (already zero) = x through kel__flt8tomny: -1 with dst zero beyond
// the 8-byte range, -1 with dst clamped beyond the 4-byte range, else 4.
int32_t from_double(double x, kel_mny4 *dst) {
    kel_mny w;
    if (kel__flt8tomny(&x, 8, &w, 0) != 8) return -1;
    return kel__mnytomny4(&w, dst);
}

}  // namespace
