/*
 * kel_oldmny.h - the older money interface: arithmetic, comparison, zero
 * and limit setters, digit extraction, division by an integer and text, on
 * 8-byte money (kel_mny) and 4-byte money (kel_mny4) of kel_money.h.
 *
 * Unlike the older type-pair conversions these take value pointers only:
 * no lengths, no null-value rule.  Every pointer must be valid; none is
 * tested.  Results are the money engine's own codes, unmapped:
 *   KEL_MNY_OK (0) success, KEL_MNY_OVERFLOW (1) out of range,
 *   KEL_MNY_DIVZERO (3) division by zero,
 * and never the library's return codes.  The two- and three-operand
 * routines read their operands before they store, so the result may be one
 * of the operands.  Everything here is pure computation on the caller's
 * values and may run on any number of threads at once.
 */
#ifndef KEL_OLDMNY_H
#define KEL_OLDMNY_H

#include "kel_base.h"
#include "kel_money.h"

KEL_BEGIN_DECLS

/* ---- 8-byte arithmetic ------------------------------------------------
 * result = a + b, a - b, a x b (rounded half away from zero to
 * ten-thousandths) or a / b (truncated towards zero to ten-thousandths).
 * 0 on success.  On any failure the result is zero and the code is
 * returned: 1 when the exact result is out of range, 3 for a zero divisor
 * (divide only). */
KEL_API int32_t kel_mnyadd(const kel_mny *a, const kel_mny *b, kel_mny *result);
KEL_API int32_t kel_mnysub(const kel_mny *a, const kel_mny *b, kel_mny *result);
KEL_API int32_t kel_mnymul(const kel_mny *a, const kel_mny *b, kel_mny *result);
KEL_API int32_t kel_mnydivide(const kel_mny *a, const kel_mny *b, kel_mny *result);

/* result = -src; 0, or 1 when src is the smallest value (result is then the
 * smallest value again). */
KEL_API int32_t kel_mnyminus(const kel_mny *src, kel_mny *result);

/* Adds (inc) or subtracts (dec) one ten-thousandth in place; 1 when the
 * value wraps from the largest to the smallest value (inc) or from the
 * smallest to the largest (dec), else 0. */
KEL_API int32_t kel_mnyinc(kel_mny *m);
KEL_API int32_t kel_mnydec(kel_mny *m);

/* In place: the magnitude times multiplier plus addend taken as an
 * unsigned 32-bit number, the sign put back.  A multiplier of 0 sets the
 * high word to 0 and the low word to the addend (-1 gives 4294967295 ten-
 * thousandths).  0, or 1 with m unchanged when the magnitude would reach
 * 2^63. */
KEL_API int32_t kel_mnyscale(kel_mny *m, uint32_t multiplier, int32_t addend);

/* Divides m in place by a divisor of 1 to 65535, the magnitude truncated
 * and the sign kept, and returns the remainder of the magnitude.  Only the
 * divisor's low 16 bits take part; when they are 0 nothing changes and 0
 * is returned. */
KEL_API int32_t kel_mnydown(kel_mny *m, uint32_t divisor);

/* Digit extraction.  kel_mnyinit replaces m by its magnitude with `digits`
 * low decimal digits dropped, rounded half up by the first digit dropped
 * (0 or below drops none), and returns -1 when m was negative, else 0
 * (the smallest value with none dropped is left as it was, -1).
 * kel_mnyndigit divides m by 10 in place, stores the remainder of its
 * magnitude as '0' to '9' in *digit and returns 1 while m is still
 * nonzero, else 0. */
KEL_API int32_t kel_mnyinit(kel_mny *m, int32_t digits);
KEL_API int32_t kel_mnyndigit(kel_mny *m, char *digit);

/* dst = src; 0. */
KEL_API int32_t kel_mnycopy(const kel_mny *src, kel_mny *dst);

/* -1, 0 or 1 as a is below, equal to or above b (the high words compared
 * signed, then the low words unsigned). */
KEL_API int32_t kel_mnycmp(const kel_mny *a, const kel_mny *b);

/* Zero, the largest (922337203685477.5807) and the smallest
 * (-922337203685477.5808) value. */
KEL_API void kel_mnyzero(kel_mny *m);
KEL_API void kel_mnymaxpos(kel_mny *m);
KEL_API void kel_mnymaxneg(kel_mny *m);

/* quotient = the dividend's count divided by the divisor's low word taken
 * as an unsigned 32-bit integer (its high word is not read), truncated
 * towards zero, for dividends of either sign.  A low word of 0 gives a
 * zero quotient.  The quotient may be one of the operands. */
KEL_API void kel_mnyxdiv(const kel_mny *dividend, const kel_mny *divisor, kel_mny *quotient);

/* ---- 4-byte arithmetic ------------------------------------------------
 * As the 8-byte routines, with the 4-byte range (-214748.3648 to
 * 214748.3647): 0, or the code with the result zero; a product or quotient
 * outside the 4-byte range is 1. */
KEL_API int32_t kel_mny4add(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *result);
KEL_API int32_t kel_mny4sub(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *result);
KEL_API int32_t kel_mny4mul(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *result);
KEL_API int32_t kel_mny4divide(const kel_mny4 *a, const kel_mny4 *b, kel_mny4 *result);

/* result = -src and 0; 1 with result untouched when src is the smallest
 * value. */
KEL_API int32_t kel_mny4minus(const kel_mny4 *src, kel_mny4 *result);

/* dst = src; 0. */
KEL_API int32_t kel_mny4copy(const kel_mny4 *src, kel_mny4 *dst);
/* -1, 0 or 1 as a is below, equal to or above b. */
KEL_API int32_t kel_mny4cmp(const kel_mny4 *a, const kel_mny4 *b);
KEL_API void kel_mny4zero(kel_mny4 *m);

/* ---- Text -------------------------------------------------------------
 * Writes the value right-aligned so that the text ends at buf[size - 1]:
 * an optional '-', the integer digits, '.', the decimals.  No terminator.
 * Options: a low byte of KEL_MNY_GROUP puts a ',' between groups of three
 * integer digits (a blank may then be written in the byte before the text);
 * bits 8 and up give the decimals, 0 meaning 2 and above 4 meaning 4;
 * dropped digits round half up on the magnitude.  Returns the first
 * character of the text, or a null pointer when it does not fit `size`
 * bytes (25 always suffice).  kel_precmnytochar takes the decimals from
 * `places` instead: they replace bits 8 and up of the options, whose low
 * byte is kept. */
KEL_API char *kel_cvtmnytochar(const kel_mny *m, char *buf, int32_t size, int32_t options);
KEL_API char *kel_cvtmny4tochar(const kel_mny4 *m, char *buf, int32_t size, int32_t options);
KEL_API char *kel_precmnytochar(const kel_mny *m, char *buf, int32_t size, int32_t options, int32_t places);

KEL_END_DECLS

#endif /* KEL_OLDMNY_H */
