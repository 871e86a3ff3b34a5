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
 *
 * Money text: kel__mnytochar writes a value right-aligned into a buffer,
 * kel__mnyfromchar_mb reads it from text in any described character set,
 * keln_mnyinit and keln_mnyndigit hand out its digits one at a time.
 *
 * 4-byte money (kel_mny4): a signed 32-bit count of ten-thousandths, from
 * -214748.3648 to 214748.3647.  Addition, subtraction and negation work on
 * the 32-bit count; everything else widens to kel_mny, runs the 8-byte
 * routine and narrows the result.
 */
#ifndef KEL_MONEY_H
#define KEL_MONEY_H

#include "kel_base.h"
#include "kel_charattr.h"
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
/* *out = the count / 10000 rounded once to the nearest double (flt8) or
 * single (flt4), ties to even; returns 8 or 4. */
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

/* ---- Money text -------------------------------------------------------- */

/* Options of kel__mnytochar: the low byte KEL_MNY_GROUP puts a ',' after
 * every three integer digits; KEL_MNY_DECIMALS(n) asks for n decimals
 * (0 means 2, 1 to 4 that many, more than 4 prints 4). */
#define KEL_MNY_GROUP 1
#define KEL_MNY_DECIMALS(n) ((n) << 8)

/* Writes m as text ending at buf[size - 1]: an optional '-', the integer
 * digits (at least one) with the grouping commas asked for, '.', and the
 * decimals asked for, rounded half away from zero.  No terminator.
 * Returns the first character of the text, or null when the text does not
 * fit `size` bytes (what was written before the room ran out stays; a size
 * of 0 or below writes nothing).  With grouping, a blank may be written in
 * the byte before the text, where a leading comma would have stood.
 * At most 25 bytes are needed ("-922,337,203,685,477.5808"). Thread-safe. */
KEL_API char *kel__mnytochar(const kel_mny *m, char *buf, int32_t size, int32_t options);

/* Reads money from `len_bytes` bytes of `text` (no terminator needed)
 * written in the character set of `attr` (null: the built-in code page 850
 * descriptor), character by character, each judged by its ASCII equivalent:
 * blanks, at most one sign and at most one currency sign (lexical class
 * KEL_LEX_CURRENCY) in any order; digits with at most one '.', grouping
 * commas (the first after one to three digits, or seven, each later one
 * after exactly three); then only white space.  Up to four decimals are
 * kept, the fifth rounds half away from zero, later ones are ignored.
 * Empty or all-blank text is zero.  No byte at or past len_bytes is read,
 * whatever the descriptor's length table says; a character cut by the end
 * of the text is a syntax error.
 * Returns KEL_MNY_OK with *dst the value; KEL_MNY_OVERFLOW when the value
 * is outside the money range, KEL_MNY_SYNTAX for anything else, *dst then
 * holding the unsigned count of the digits read so far.  `unused` is not
 * read. */
KEL_API int32_t kel__mnyfromchar_mb(kel_mny *dst, const char *text, int32_t len_bytes, int32_t unused,
                                    const kel_char_attrib *attr);

/* Replaces m by its magnitude divided by 10^digits, rounded half up by the
 * most significant dropped digit (digits of 0 or below drop none).  Returns
 * -1 when m was negative, else 0.  The smallest value with digits 0 has no
 * magnitude that fits; m is then left as it was and -1 returned. */
KEL_API int32_t keln_mnyinit(kel_mny *m, int32_t digits);
KEL_API int32_t kel__mnyinit_trim(kel_mny *m, int32_t digits);

/* Divides m by 10 in place and stores the remainder of its magnitude as
 * '0' to '9' in *digit.  Returns 1 while the quotient is not zero (more
 * digits follow), else 0: repeated calls give the digits of the magnitude
 * from the least significant. */
KEL_API int32_t keln_mnyndigit(kel_mny *m, char *digit);
KEL_API int32_t kel__mnyndigit(kel_mny *m, char *digit);

/* ---- 4-byte money ------------------------------------------------------ */

typedef struct kel_mny4 {
    int32_t count; /* signed count of ten-thousandths */
} kel_mny4;

/* Widening: dst = src, always exact. */
KEL_API void kel__mny4tomny(const kel_mny4 *src, kel_mny *dst);
/* Narrowing: 4 with dst = src when it fits; else -1 with dst clamped to
 * 214748.3647 or -214748.3648 in the value's direction. */
KEL_API int32_t kel__mnytomny4(const kel_mny *src, kel_mny4 *dst);

/* dst = a + b or a - b; 1 on overflow with dst zeroed, else 0.  The
 * operands are read first, so dst may be one of them. */
KEL_API int32_t kel__mnyadd4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);
KEL_API int32_t kel__mnysub4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);
/* dst = -src; 1 for the smallest value with dst untouched, else 0. */
KEL_API int32_t kel__mnyminus4(const kel_mny4 *src, kel_mny4 *dst);
/* dst = a x b rounded half away from zero (kel__mnymul), or a / b truncated
 * towards zero (kel__mnydiv).  0; the 8-byte routine's code (1, or 3 for a
 * zero divisor) or 1 when the result does not fit 4 bytes, dst then zeroed. */
KEL_API int32_t kel__mnymul4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);
KEL_API int32_t kel__mnydiv4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);
/* The remainder is not supported: always 1, nothing written. */
KEL_API int32_t kel__mnyrem4(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);

/* As kel__mnytochar for the widened value (same options, room and result). */
KEL_API char *kel__mny4tochar(const kel_mny4 *m, char *buf, int32_t size, int32_t options);
/* As kel__mnyfromchar_mb; a parse failure returns its code with dst
 * untouched; a value outside the 4-byte range gives 1 with dst clamped. */
KEL_API int32_t kel__mny4fromchar_mb(kel_mny4 *dst, const char *text, int32_t len_bytes, int32_t unused,
                                     const kel_char_attrib *attr);

/* *out = count / 10000 rounded once to the nearest double or single, ties
 * to even; return 8 or 4. */
KEL_API int32_t kel__mny4toflt8(const kel_mny4 *m, double *out);
KEL_API int32_t kel__mny4toflt4(const kel_mny4 *m, float *out);
/* dst = *src rounded half away from zero to ten-thousandths.  dst is zeroed
 * first; a null src or a length of 0 returns 4 at once.  Returns 4; -1 with
 * dst zero when the value is outside the 8-byte range or not a number; -1
 * with dst clamped when it is outside the 4-byte range only. */
KEL_API int32_t kel__flt8tomny4(const double *src, int32_t src_len, kel_mny4 *dst, int32_t unused);
KEL_API int32_t kel__flt4tomny4(const float *src, int32_t src_len, kel_mny4 *dst, int32_t unused);

/* Integers into 4-byte money (value x 10000): 0, or 1 with dst clamped to
 * the limit in the value's direction when it does not fit. */
KEL_API int32_t kel__i4tomny4(kel_mny4 *dst, const int32_t *value);
KEL_API int32_t kel__i8tomny4(kel_mny4 *dst, const int64_t *value);
KEL_API int32_t kel__ui4tomny4(kel_mny4 *dst, const uint32_t *value);
KEL_API int32_t kel__ui8tomny4(kel_mny4 *dst, const uint64_t *value);
/* 4-byte money into integers, rounded half away from zero to a whole unit,
 * with the codes of kel__mnytoi4 .. kel__mnytoui8 (a negative value gives 1
 * and leaves an unsigned result untouched). */
KEL_API int32_t kel__mny4toi4(const kel_mny4 *m, int32_t *out);
KEL_API int32_t kel__mny4toi8(const kel_mny4 *m, int64_t *out);
KEL_API int32_t kel__mny4toui4(const kel_mny4 *m, uint32_t *out);
KEL_API int32_t kel__mny4toui8(const kel_mny4 *m, uint64_t *out);

/* Public interface: codes mapped as for 8-byte money (1, -101, -105,
 * -108); the destination holds what the internal routine leaves. */
KEL_API kel_mny4 *keln_mny4zero(kel_mny4 *m);
KEL_API int32_t keln_mny4copy(const kel_mny4 *src, kel_mny4 *dst);
/* -1, 0 or 1 as a is below, equal to or above b. */
KEL_API int32_t keln_mny4cmp(const kel_mny4 *a, const kel_mny4 *b);
KEL_API int32_t keln_mny4minus(const kel_mny4 *src, kel_mny4 *dst);
KEL_API int32_t keln_mny4add(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);
KEL_API int32_t keln_mny4sub(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);
KEL_API int32_t keln_mny4divide(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);
KEL_API int32_t keln_mny4mul(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *dst);

KEL_END_DECLS

#endif /* KEL_MONEY_H */
