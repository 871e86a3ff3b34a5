// kel_mony.cpp - 8-byte money: arithmetic, scaling, integer and float
// conversions, and the public money interface.
//
// A kel_mny is a 64-bit two's complement count of ten-thousandths kept as a
// signed high word and an unsigned low word (kel_money.h).  The routines
// read the pair into a count (count_of), compute with checked 64- or 128-bit
// arithmetic, and write the pair back (put_count); nothing relies on signed
// wrap-around.  Multiplication and division are exact in 128 bits and give
// the results of the exact-numeric engine at scale 4: the product rounded
// half away from zero, the quotient truncated towards zero.
//
// Limits: -922337203685477.5808 (high 0x80000000, low 0) to
// 922337203685477.5807 (high 0x7FFFFFFF, low 0xFFFFFFFF).

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "kel_internal.h"
#include "kel_money.h"
#include "engines/kel_mnyrep.h"

KEL_SOURCE_PATH("generic\\src\\kel_mony")

// Two 32-bit words, the signed high word first.
static_assert(sizeof(kel_mny) == 8 && offsetof(kel_mny, high) == 0 && offsetof(kel_mny, low) == 4);

namespace {

using u128 = unsigned __int128;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kUnit = 10000;         // ten-thousandths in one unit
constexpr u128 kTen19 = u128(10000000000000000000ull);

using kel::mny::count_of;
using kel::mny::magnitude;
using kel::mny::put_count;

// The count of sign `neg` and magnitude `mag`; false when out of range.
bool from_magnitude(u128 mag, bool neg, int64_t *out) {
    if (neg) {
        if (mag > u128(1) << 63) return false;
        *out = mag == (u128(1) << 63) ? kMin : -static_cast<int64_t>(mag);
    } else {
        if (mag > u128(kMax)) return false;
        *out = static_cast<int64_t>(mag);
    }
    return true;
}

// Maps a money engine code to the library's return code.
using kel::mny::public_code;

// Divides the count by 10000 rounding half away from zero.
int64_t whole_units(const kel_mny *m) {
    const int64_t c = count_of(m);
    const uint64_t mag = magnitude(c);
    uint64_t q = mag / kUnit;
    if (mag % kUnit >= kUnit / 2) ++q;  // q <= 922337203685478
    return c < 0 ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

}  // namespace

extern "C" {

// ---- Internal routines ------------------------------------------------

KEL_API int32_t kel__mnycopy(const kel_mny *src, kel_mny *dst) {
    std::memmove(dst, src, sizeof *dst);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnyinc(kel_mny *m) {
    const int64_t c = count_of(m);
    put_count(m, c == kMax ? kMin : c + 1);
    return c == kMax ? KEL_MNY_OVERFLOW : KEL_MNY_OK;
}

KEL_API int32_t kel__mnydec(kel_mny *m) {
    const int64_t c = count_of(m);
    put_count(m, c == kMin ? kMax : c - 1);
    return c == kMin ? KEL_MNY_OVERFLOW : KEL_MNY_OK;
}

KEL_API int32_t kel__mnyminus(const kel_mny *src, kel_mny *dst) {
    const int64_t c = count_of(src);
    put_count(dst, c == kMin ? kMin : -c);
    return c == kMin ? KEL_MNY_OVERFLOW : KEL_MNY_OK;
}

KEL_API int32_t kel__mnyadd(const kel_mny *a, const kel_mny *b, kel_mny *dst) {
    int64_t r;
    if (__builtin_add_overflow(count_of(a), count_of(b), &r)) {
        put_count(dst, 0);
        return KEL_MNY_OVERFLOW;
    }
    put_count(dst, r);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnysub(const kel_mny *a, const kel_mny *b, kel_mny *dst) {
    int64_t r;
    if (__builtin_sub_overflow(count_of(a), count_of(b), &r)) {
        put_count(dst, 0);
        return KEL_MNY_OVERFLOW;
    }
    put_count(dst, r);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnymul(const kel_mny *a, const kel_mny *b, kel_mny *dst) {
    const int64_t x = count_of(a), y = count_of(b);
    if (x == 0 || y == 0) {
        put_count(dst, 0);
        return KEL_MNY_OK;
    }
    // |x y| < 2^126; the product has 8 decimals, rounded to 4.
    const u128 p = u128(magnitude(x)) * magnitude(y);
    u128 q = p / kUnit;
    if (p % kUnit >= kUnit / 2) ++q;
    int64_t r;
    if (!from_magnitude(q, (x < 0) != (y < 0), &r)) return KEL_MNY_OVERFLOW;
    put_count(dst, r);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnydiv(const kel_mny *a, const kel_mny *b, kel_mny *dst) {
    const int64_t x = count_of(a), y = count_of(b);
    if (y == 0) {
        put_count(dst, 0);
        return KEL_MNY_DIVZERO;
    }
    // The quotient at scale 4: x 10^4 / y, truncated.  More than 19 digits
    // does not fit the engine's 19-digit quotient (dst zeroed); 19 digits
    // beyond the range of the count leave dst alone.
    const u128 q = u128(magnitude(x)) * kUnit / magnitude(y);
    if (q >= kTen19) {
        put_count(dst, 0);
        return KEL_MNY_OVERFLOW;
    }
    int64_t r;
    if (!from_magnitude(q, (x < 0) != (y < 0), &r)) return KEL_MNY_OVERFLOW;
    put_count(dst, r);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnyrem(const kel_mny *, const kel_mny *, kel_mny *) { return KEL_MNY_OVERFLOW; }

KEL_API int32_t kel__mnyscale(kel_mny *m, uint32_t multiplier, int32_t addend) {
    if (multiplier == 0) {
        put_count(m, addend);
        return KEL_MNY_OK;
    }
    const int64_t c = count_of(m);
    const u128 product = u128(magnitude(c)) * multiplier;
    if (product >> 64 != 0) return KEL_MNY_OVERFLOW;
    const u128 sum = product + static_cast<uint32_t>(addend);  // addend as unsigned 32 bits
    if (sum >= u128(1) << 63) return KEL_MNY_OVERFLOW;
    const auto mag = static_cast<int64_t>(sum);
    put_count(m, c < 0 ? -mag : mag);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnydown(kel_mny *m, uint32_t divisor) {
    const uint32_t d = divisor & 0xFFFF;
    if (d == 0) return 0;
    const int64_t c = count_of(m);
    const uint64_t mag = magnitude(c);
    const auto q = static_cast<int64_t>(mag / d);  // below 2^63 since d >= 2, or exact for d = 1
    const auto rem = static_cast<int32_t>(mag % d);
    if (d == 1) return 0;  // value unchanged
    put_count(m, c < 0 ? -q : q);
    return rem;
}

KEL_API void kel__mnymaxpos(kel_mny *m) { put_count(m, kMax); }
KEL_API void kel__mnymaxneg(kel_mny *m) { put_count(m, kMin); }

KEL_API int32_t kel__i4tomny(kel_mny *dst, const int32_t *value) {
    put_count(dst, int64_t(*value) * kUnit);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__i8tomny(kel_mny *dst, const int64_t *value) {
    put_count(dst, *value);
    return kel__mnyscale(dst, kUnit, 0);
}

KEL_API int32_t kel__ui4tomny(kel_mny *dst, const uint32_t *value) {
    put_count(dst, int64_t(*value) * kUnit);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__ui8tomny(kel_mny *dst, const uint64_t *value) {
    put_count(dst, *value > uint64_t(kMax) ? kMax : static_cast<int64_t>(*value));
    return kel__mnyscale(dst, kUnit, 0);
}

KEL_API int32_t kel__mnytoi4(const kel_mny *m, int32_t *out) {
    const int64_t v = whole_units(m);
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) {
        *out = v < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
        return KEL_MNY_OVERFLOW;
    }
    *out = static_cast<int32_t>(v);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnytoi8(const kel_mny *m, int64_t *out) {
    *out = whole_units(m);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnytoui4(const kel_mny *m, uint32_t *out) {
    if (count_of(m) < 0) return KEL_MNY_OVERFLOW;
    const int64_t v = whole_units(m);
    if (v > int64_t(std::numeric_limits<uint32_t>::max())) {
        *out = std::numeric_limits<uint32_t>::max();
        return KEL_MNY_OVERFLOW;
    }
    *out = static_cast<uint32_t>(v);
    return KEL_MNY_OK;
}

KEL_API int32_t kel__mnytoui8(const kel_mny *m, uint64_t *out) {
    if (count_of(m) < 0) return KEL_MNY_OVERFLOW;
    *out = static_cast<uint64_t>(whole_units(m));
    return KEL_MNY_OK;
}

// The exact count over 10000, rounded once to the float type: summing the
// two words' parts in double would round twice and lose the low digits of
// a small negative value to cancellation (-0.0001 is high -1, low
// 0xFFFFFFFF).
KEL_API int32_t kel__mnytoflt8(const kel_mny *m, int32_t, double *out) {
    *out = kel::mny::count_to_float<double>(count_of(m));
    return 8;
}

KEL_API int32_t kel__mnytoflt4(const kel_mny *m, int32_t, float *out) {
    *out = kel::mny::count_to_float<float>(count_of(m));
    return 4;
}

KEL_API int32_t kel__flt8tomny(const double *src, int32_t src_len, kel_mny *dst, int32_t) {
    put_count(dst, 0);
    if (src == nullptr || src_len == 0) return 8;
    const double x = *src;
    const double ax = std::fabs(x);
    constexpr double kLimit = 922337203685477.6;  // the double next above the largest value
    if (!(ax <= kLimit)) return -1;  // beyond the range, or not a number
    if (ax == kLimit) {
        put_count(dst, x < 0 ? -kMax : kMax);
        return 8;
    }
    // The count is |x| x 10000 rounded half away from zero, taken exactly
    // from the double's mantissa and exponent: |x| = mant x 2^shift, so the
    // count is (mant x 10000 + 2^(-shift-1)) >> -shift.  (Adding 0.00005 in
    // double arithmetic rounds the sum itself: 32085.78125 would come out
    // 32085.7812.)
    int exp2 = 0;
    const double frac = std::frexp(ax, &exp2);                     // ax = frac x 2^exp2, frac in [0.5, 1)
    const auto mant = static_cast<uint64_t>(std::ldexp(frac, 53));  // exact: 53 bits
    const u128 scaled = u128(mant) * kUnit;                         // < 2^67
    const int shift = exp2 - 53;                                    // ax < 2^50: shift < 0
    u128 c;
    if (shift >= 0)
        c = scaled << shift;
    else if (-shift > 68)  // scaled < 2^67 is below half a unit
        c = 0;
    else
        c = (scaled + (u128(1) << (-shift - 1))) >> -shift;
    if (c > u128(kMax)) c = u128(kMax);  // cannot happen below the limit
    const auto count = static_cast<int64_t>(c);
    put_count(dst, x < 0 ? -count : count);
    return 8;
}

KEL_API int32_t kel__flt4tomny(const float *src, int32_t src_len, kel_mny *dst, int32_t, int32_t) {
    if (src == nullptr || src_len == 0) return 8;
    const double d = *src;
    return kel__flt8tomny(&d, 8, dst, 0);
}

// ---- Public interface -------------------------------------------------

KEL_API int32_t keln_mnycopy(const kel_mny *src, kel_mny *dst) { return KEL_TRACE(public_code(kel__mnycopy(src, dst))); }

KEL_API kel_mny *keln_mnyzero(kel_mny *m) {
    m->high = 0;
    m->low = 0;
    return m;
}

KEL_API int32_t keln_mnycmp(const kel_mny *a, const kel_mny *b) {
    if (a->high != b->high) return a->high < b->high ? -1 : 1;
    if (a->low != b->low) return a->low < b->low ? -1 : 1;
    return 0;
}

KEL_API int32_t keln_mnyinc(kel_mny *m) { return KEL_TRACE(public_code(kel__mnyinc(m))); }
KEL_API int32_t keln_mnydec(kel_mny *m) { return KEL_TRACE(public_code(kel__mnydec(m))); }
KEL_API int32_t keln_mnyminus(const kel_mny *src, kel_mny *dst) { return KEL_TRACE(public_code(kel__mnyminus(src, dst))); }
KEL_API int32_t keln_mnyadd(const kel_mny *a, const kel_mny *b, kel_mny *dst) {
    return KEL_TRACE(public_code(kel__mnyadd(a, b, dst)));
}
KEL_API int32_t keln_mnysub(const kel_mny *a, const kel_mny *b, kel_mny *dst) {
    return KEL_TRACE(public_code(kel__mnysub(a, b, dst)));
}
KEL_API int32_t keln_mnymul(const kel_mny *a, const kel_mny *b, kel_mny *dst) {
    return KEL_TRACE(public_code(kel__mnymul(a, b, dst)));
}
KEL_API int32_t keln_mnydivide(const kel_mny *a, const kel_mny *b, kel_mny *dst) {
    return KEL_TRACE(public_code(kel__mnydiv(a, b, dst)));
}
KEL_API int32_t keln_mnyscale(kel_mny *m, uint32_t multiplier, int32_t addend) {
    return KEL_TRACE(public_code(kel__mnyscale(m, multiplier, addend)));
}
KEL_API int32_t keln_mnydown(kel_mny *m, uint32_t divisor) { return kel__mnydown(m, divisor); }
KEL_API void keln_mnymaxpos(kel_mny *m) { kel__mnymaxpos(m); }
KEL_API void keln_mnymaxneg(kel_mny *m) { kel__mnymaxneg(m); }

KEL_API void keln_mnyxdiv(const kel_mny *dividend, const kel_mny *divisor, kel_mny *quotient) {
    const uint32_t d = divisor->low;
    const int64_t c = count_of(dividend);
    if (d == 0) {
        put_count(quotient, 0);
        return;
    }
    const uint64_t q = magnitude(c) / d;  // below 2^63 unless d is 1 and c the smallest value
    put_count(quotient, c < 0 ? static_cast<int64_t>(0 - q) : static_cast<int64_t>(q));
}

}  // extern "C"
