// oldmny.cpp - the older money interface: entry points over the money
// engine (engines/kel_mony.cpp, kel_mny4.cpp, kel_mnytext.cpp) that keep
// the engine's own codes, 0 success, 1 overflow, 3 division by zero.
//
// Values are the engine's kel_mny (a 64-bit two's complement count of
// ten-thousandths in a signed high and an unsigned low word) and kel_mny4
// (a 32-bit count).  The engine reads every operand before it stores, so a
// result may alias an operand here too.
//
// What this layer adds to the engine:
//   - the binary operations leave a zero result on every failure code; the
//     engine's product and quotient keep the old result when only the final
//     narrowing to the money range fails;
//   - kel_precmnytochar puts its decimal places in bits 8 and up of the
//     options, replacing whatever the caller had there;
//   - kel_mnyxdiv is the engine's exact division by an integer: one 64-bit
//     division of the magnitude, truncated, the sign put back, for every
//     dividend and every 32-bit divisor.

#include "kel_internal.h"
#include "kel_money.h"
#include "kel_oldmny.h"

#include <cstdint>

KEL_SOURCE_PATH("generic\\src\\oldmny")

namespace {

// The engine's three-operand routine of one width, and the rule of this
// interface on top of it: any nonzero code leaves a zero result.
template <class M>
using Binary = int32_t (*)(const M *, const M *, M *);

void set_zero(kel_mny *m) { keln_mnyzero(m); }
void set_zero(kel_mny4 *m) { keln_mny4zero(m); }

template <class M, Binary<M> Op>
int32_t zero_on_failure(const M *a, const M *b, M *result) {
    const int32_t code = Op(a, b, result);
    if (code != KEL_MNY_OK) set_zero(result);
    return code;
}

// Bits 8 and up of the text options hold the decimals; the low byte holds
// the grouping flag.
constexpr uint32_t kFlagBits = 0xFF;
constexpr uint32_t kMostPlaces = 4;  // the formatter prints no more

}  // namespace

extern "C" {

// ---- 8-byte arithmetic --------------------------------------------------

// result = a + b; 0, or 1 with result zero.  Thread-safe.
KEL_API int32_t kel_mnyadd(const kel_mny *a, const kel_mny *b, kel_mny *result) {
    return zero_on_failure<kel_mny, kel__mnyadd>(a, b, result);
}

// result = a - b; 0, or 1 with result zero.  Thread-safe.
KEL_API int32_t kel_mnysub(const kel_mny *a, const kel_mny *b, kel_mny *result) {
    return zero_on_failure<kel_mny, kel__mnysub>(a, b, result);
}

// result = a x b rounded half away from zero; 0, or 1 with result zero.
// Thread-safe.
KEL_API int32_t kel_mnymul(const kel_mny *a, const kel_mny *b, kel_mny *result) {
    return zero_on_failure<kel_mny, kel__mnymul>(a, b, result);
}

// result = a / b truncated; 0, 1 out of range or 3 for a zero divisor, the
// result zero on both.  Thread-safe.
KEL_API int32_t kel_mnydivide(const kel_mny *a, const kel_mny *b, kel_mny *result) {
    return zero_on_failure<kel_mny, kel__mnydiv>(a, b, result);
}

// result = -src; 1 when src is the smallest value (result the smallest
// value), else 0.  Thread-safe.
KEL_API int32_t kel_mnyminus(const kel_mny *src, kel_mny *result) { return kel__mnyminus(src, result); }

// One ten-thousandth up or down in place; 1 on the wrap at either limit.
// Thread-safe.
KEL_API int32_t kel_mnyinc(kel_mny *m) { return kel__mnyinc(m); }
KEL_API int32_t kel_mnydec(kel_mny *m) { return kel__mnydec(m); }

// m = |m| x multiplier + (uint32_t)addend with m's sign; 0, or 1 with m
// unchanged.  A multiplier of 0 makes m the addend's 32 bits as an
// unsigned count (high word 0), as every other multiplier takes it; the
// engine's kel__mnyscale sign-extends it there instead.  Thread-safe.
KEL_API int32_t kel_mnyscale(kel_mny *m, uint32_t multiplier, int32_t addend) {
    if (multiplier == 0) {
        m->high = 0;
        m->low = static_cast<uint32_t>(addend);
        return KEL_MNY_OK;
    }
    return kel__mnyscale(m, multiplier, addend);
}

// m /= divisor (low 16 bits), returning the magnitude's remainder.
// Thread-safe.
KEL_API int32_t kel_mnydown(kel_mny *m, uint32_t divisor) { return kel__mnydown(m, divisor); }

// Digit extraction: the trim to `digits` fewer digits (-1 for a negative
// value, else 0) and the next digit of the magnitude (1 while more follow).
// Thread-safe.
KEL_API int32_t kel_mnyinit(kel_mny *m, int32_t digits) { return kel__mnyinit_trim(m, digits); }
KEL_API int32_t kel_mnyndigit(kel_mny *m, char *digit) { return kel__mnyndigit(m, digit); }

// dst = src; 0.  Thread-safe.
KEL_API int32_t kel_mnycopy(const kel_mny *src, kel_mny *dst) { return kel__mnycopy(src, dst); }

// -1, 0 or 1: high words signed, then low words unsigned.  Thread-safe.
KEL_API int32_t kel_mnycmp(const kel_mny *a, const kel_mny *b) { return keln_mnycmp(a, b); }

// Zero and the two limits.  Thread-safe.
KEL_API void kel_mnyzero(kel_mny *m) { keln_mnyzero(m); }
KEL_API void kel_mnymaxpos(kel_mny *m) { kel__mnymaxpos(m); }
KEL_API void kel_mnymaxneg(kel_mny *m) { kel__mnymaxneg(m); }

// quotient = dividend / divisor->low, truncated towards zero; a low word
// of 0 gives zero.  Exact for every dividend, including negative ones and
// the smallest value, and for every 32-bit divisor.  Thread-safe.
KEL_API void kel_mnyxdiv(const kel_mny *dividend, const kel_mny *divisor, kel_mny *quotient) {
    keln_mnyxdiv(dividend, divisor, quotient);
}

// ---- 4-byte arithmetic --------------------------------------------------

// result = a + b, a - b, a x b (half away from zero) or a / b (truncated);
// 0, or 1 (out of the 4-byte range) or 3 (zero divisor) with result zero.
// Thread-safe.
KEL_API int32_t kel_mny4add(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *result) {
    return zero_on_failure<kel_mny4, kel__mnyadd4>(a, b, result);
}
KEL_API int32_t kel_mny4sub(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *result) {
    return zero_on_failure<kel_mny4, kel__mnysub4>(a, b, result);
}
KEL_API int32_t kel_mny4mul(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *result) {
    return zero_on_failure<kel_mny4, kel__mnymul4>(a, b, result);
}
KEL_API int32_t kel_mny4divide(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *result) {
    return zero_on_failure<kel_mny4, kel__mnydiv4>(a, b, result);
}

// result = -src and 0; 1 with result untouched for the smallest value.
// Thread-safe.
KEL_API int32_t kel_mny4minus(const kel_mny4 *src, kel_mny4 *result) { return kel__mnyminus4(src, result); }

// dst = src; 0.  Thread-safe.
KEL_API int32_t kel_mny4copy(const kel_mny4 *src, kel_mny4 *dst) {
    dst->count = src->count;
    return KEL_MNY_OK;
}

// -1, 0 or 1, signed.  Thread-safe.
KEL_API int32_t kel_mny4cmp(const kel_mny4 *a, const kel_mny4 *b) { return keln_mny4cmp(a, b); }

KEL_API void kel_mny4zero(kel_mny4 *m) { keln_mny4zero(m); }

// ---- Text ---------------------------------------------------------------

// The text right-aligned in buf[0, size), its first character returned,
// or null when it does not fit.  Thread-safe.
KEL_API char *kel_cvtmnytochar(const kel_mny *m, char *buf, int32_t size, int32_t options) {
    return kel__mnytochar(m, buf, size, options);
}

KEL_API char *kel_cvtmny4tochar(const kel_mny4 *m, char *buf, int32_t size, int32_t options) {
    return kel__mny4tochar(m, buf, size, options);
}

// As kel_cvtmnytochar with `places` decimals.  The places replace bits 8
// and up of the options rather than being or-ed into them, so options that
// already name decimals cannot combine into a different count; places
// above 4 (and negative ones, seen as unsigned) ask for 4, as a count in
// those bits would.  Thread-safe.
KEL_API char *kel_precmnytochar(const kel_mny *m, char *buf, int32_t size, int32_t options, int32_t places) {
    const uint32_t p = uint32_t(places) > kMostPlaces ? kMostPlaces : uint32_t(places);  // [0, 4]
    const uint32_t merged = (uint32_t(options) & kFlagBits) | (p << 8);
    return kel__mnytochar(m, buf, size, int32_t(merged));
}

}  // extern "C"
