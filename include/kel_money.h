/*
 * kel_money.h - 8-byte money: a signed count of ten-thousandths of a
 * currency unit, from -922337203685477.5808 to 922337203685477.5807.
 *
 * A kel_mny is two 32-bit words, the signed high word first and the unsigned
 * low word second, each in native byte order: value = (high x 2^32 + low) /
 * 10000, a 64-bit two's complement count.  It is never stored as one 64-bit
 * integer, so its bytes are the same whatever the platform's word order.
 *
 * The internal routines (kel__*) return the money engine's codes KEL_MNY_*;
 * the public interface (keln_mny*) maps them to the library's return codes:
 * 0 to PV_SUCCEED, 1 and 6 to -101, 2 to -105, 3 to -108, anything else to
 * PV_SUCCEED.  Everything here is pure computation on caller-owned values
 * and may run on any number of threads.
 */
#ifndef KEL_MONEY_H
#define KEL_MONEY_H

#include "kel_base.h"
#include "kel_numeric.h"

KEL_BEGIN_DECLS

/* Money engine codes. */
#define KEL_MNY_OK       0 /* success */
#define KEL_MNY_OVERFLOW 1 /* out of range */
#define KEL_MNY_SYNTAX   2 /* syntax error in text */
#define KEL_MNY_DIVZERO  3 /* division by zero */

typedef struct kel_mny {
    int32_t high; /* signed high 32 bits of the count */
    uint32_t low; /* unsigned low 32 bits of the count */
} kel_mny;

/* ---- Internal routines -------------------------------------------------
 * Operands are read before the result is stored, so the destination may be
 * one of them. */

/* dst = src; 0. */
KEL_API int32_t kel__mnycopy(const kel_mny *src, kel_mny *dst);
/* Adds (inc) or subtracts (dec) one ten-thousandth in place; 1 when the value
 * wraps from the largest to the smallest value (inc) or back (dec), else 0. */
KEL_API int32_t kel__mnyinc(kel_mny *m);
KEL_API int32_t kel__mnydec(kel_mny *m);
/* dst = -src; 1 when src is the smallest value (dst is then the smallest
 * value again), else 0. */
KEL_API int32_t kel__mnyminus(const kel_mny *src, kel_mny *dst);
/* dst = a + b or a - b; 1 on overflow with dst zeroed, else 0. */
KEL_API int32_t kel__mnyadd(const kel_mny *a, const kel_mny *b, kel_mny *dst);
KEL_API int32_t kel__mnysub(const kel_mny *a, const kel_mny *b, kel_mny *dst);
/* dst = a x b rounded half away from zero to ten-thousandths; 0, or 1 when
 * the product is out of range (dst untouched). */
KEL_API int32_t kel__mnymul(const kel_mny *a, const kel_mny *b, kel_mny *dst);
/* dst = a / b truncated towards zero to ten-thousandths.  0; 3 for a zero
 * divisor (dst zeroed); 1 when the quotient is out of range: dst zeroed when
 * it has more than 19 digits of ten-thousandths, untouched otherwise. */
KEL_API int32_t kel__mnydiv(const kel_mny *a, const kel_mny *b, kel_mny *dst);
/* The remainder is not supported: always 1, nothing written. */
KEL_API int32_t kel__mnyrem(const kel_mny *a, const kel_mny *b, kel_mny *dst);
/* m = m x multiplier + addend on the magnitude, the sign put back (a negative
 * addend counts as itself plus 2^32 and moves the value away from zero).
 * A multiplier of 0 sets m to the addend itself.  0, or 1 with m unchanged
 * when the magnitude reaches 2^63. */
KEL_API int32_t kel__mnyscale(kel_mny *m, uint32_t multiplier, int32_t addend);
/* Divides m in place by the low 16 bits of divisor, truncating towards zero,
 * and returns the remainder of the magnitude; a divisor of 0 (or a multiple
 * of 65536) returns 0 and leaves m alone. */
KEL_API int32_t kel__mnydown(kel_mny *m, uint32_t divisor);
/* The largest and the smallest value. */
KEL_API void kel__mnymaxpos(kel_mny *m);
KEL_API void kel__mnymaxneg(kel_mny *m);

/* Integers into money (value x 10000).  The 4-byte forms always give 0.  The
 * 8-byte forms give 1 when the product is out of range and leave the
 * integer itself, unscaled, in dst (an unsigned value of 2^63 or more as
 * 2^63 - 1). */
KEL_API int32_t kel__i4tomny(kel_mny *dst, const int32_t *value);
KEL_API int32_t kel__i8tomny(kel_mny *dst, const int64_t *value);
KEL_API int32_t kel__ui4tomny(kel_mny *dst, const uint32_t *value);
KEL_API int32_t kel__ui8tomny(kel_mny *dst, const uint64_t *value);
/* Money into integers, rounded half away from zero to a whole unit.
 * i4: 1 with INT32_MIN or INT32_MAX stored when out of range, else 0.
 * i8: always 0.  ui4: 1 for a negative value (out untouched), 1 with
 * UINT32_MAX above the range, else 0.  ui8: 1 for a negative value (out
 * untouched), else 0. */
KEL_API int32_t kel__mnytoi4(const kel_mny *m, int32_t *out);
KEL_API int32_t kel__mnytoi8(const kel_mny *m, int64_t *out);
KEL_API int32_t kel__mnytoui4(const kel_mny *m, uint32_t *out);
KEL_API int32_t kel__mnytoui8(const kel_mny *m, uint64_t *out);
/* *out = low / 10000.0 + high x 429496.7296; returns 8 (flt8) or 4 (flt4,
 * the same value narrowed). */
KEL_API int32_t kel__mnytoflt8(const kel_mny *m, int32_t unused, double *out);
KEL_API int32_t kel__mnytoflt4(const kel_mny *m, int32_t unused, float *out);
/* dst = *src rounded half away from zero to ten-thousandths.  dst is zeroed
 * first; a null src or a length of 0 returns 8 at once.  Returns 8, or -1
 * (dst zero) when the value is out of range or not a number. */
KEL_API int32_t kel__flt8tomny(const double *src, int32_t src_len, kel_mny *dst, int32_t unused);
/* As kel__flt8tomny for a float; a null src or a length of 0 returns 8 with
 * dst untouched. */
KEL_API int32_t kel__flt4tomny(const float *src, int32_t src_len, kel_mny *dst, int32_t unused1,
                               int32_t unused2);

/* Exact numeric to money, rounded half away from zero to four decimals.
 * Note the sense: 1 on success, 0 (m untouched) when out of range. */
KEL_API int32_t kel__exctnumetomny(const kel_exctnume *e, kel_mny *m);
/* Money into an exact-numeric destination at its scale (a smaller scale than
 * 4 rounds half away from zero, a larger one is exact).  A precision of 0 or
 * above 77 is stored as the largest of the length; a scale above 77 is
 * stored as 0.  0; 1 when the value does not fit the bytes or precision;
 * 2 for a length outside 2 to 33.  `flag` has no effect. */
KEL_API int32_t kel__mnytoexctnume(const kel_mny *m, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                   uint8_t *scale, int32_t flag);

/* ---- Public interface ------------------------------------------------- */

KEL_API int32_t keln_mnycopy(const kel_mny *src, kel_mny *dst);
/* Sets m to zero and returns it. */
KEL_API kel_mny *keln_mnyzero(kel_mny *m);
/* -1, 0 or 1 as a is below, equal to or above b. */
KEL_API int32_t keln_mnycmp(const kel_mny *a, const kel_mny *b);
KEL_API int32_t keln_mnyinc(kel_mny *m);
KEL_API int32_t keln_mnydec(kel_mny *m);
KEL_API int32_t keln_mnyminus(const kel_mny *src, kel_mny *dst);
KEL_API int32_t keln_mnyadd(const kel_mny *a, const kel_mny *b, kel_mny *dst);
KEL_API int32_t keln_mnysub(const kel_mny *a, const kel_mny *b, kel_mny *dst);
KEL_API int32_t keln_mnymul(const kel_mny *a, const kel_mny *b, kel_mny *dst);
KEL_API int32_t keln_mnydivide(const kel_mny *a, const kel_mny *b, kel_mny *dst);
KEL_API int32_t keln_mnyscale(kel_mny *m, uint32_t multiplier, int32_t addend);
/* kel__mnydown's remainder, unmapped. */
KEL_API int32_t keln_mnydown(kel_mny *m, uint32_t divisor);
KEL_API void keln_mnymaxpos(kel_mny *m);
KEL_API void keln_mnymaxneg(kel_mny *m);
/* quotient = dividend's count / the divisor's low word as an unsigned 32-bit
 * integer (its high word is not read), truncated towards zero.  A low word of
 * 0 gives a zero quotient. */
KEL_API void keln_mnyxdiv(const kel_mny *dividend, const kel_mny *divisor, kel_mny *quotient);

KEL_END_DECLS

#endif /* KEL_MONEY_H */
