/*
 * kel_numtext.h - decimal integers read from text in a described character
 * set, and the folding of such text to ASCII for readers that know only
 * ASCII.
 *
 * Text is length-delimited: no terminator is looked for and no byte at or
 * beyond the length is read.  A NUL byte inside the length is an ordinary
 * character.  The character attributes decide how text is stepped and
 * folded (kel_charattr.h); they are never taken from the process locale.
 *
 * All routines are pure functions of their arguments: no allocation, no
 * lock, no trace.  Any thread may call them at any time.
 */
#ifndef KEL_NUMTEXT_H
#define KEL_NUMTEXT_H

#include "kel_base.h"
#include "kel_charattr.h"

KEL_BEGIN_DECLS

/* Results of the text-to-integer readers. */
#define KEL_NUMTEXT_READ      4  /* a number (or blanks only, or a lone sign: 0) */
#define KEL_NUMTEXT_EMPTY     0  /* length 0 or below; the destination is 0 */
#define KEL_NUMTEXT_RANGE   (-1) /* outside the destination's range */
#define KEL_NUMTEXT_SYNTAX  (-2) /* syntax error */

/* Copies `src_len` bytes of a number written in the character set of
 * `attr` into `dst` as ASCII: each character with an ASCII equivalent
 * (full-width digits, signs, points, exponent letters) becomes that one
 * byte; any other is copied unchanged for the later parse to reject.
 * Returns the bytes written, at most `room` and at most `src_len`; no
 * terminator.  A character without equivalent that does not fit whole in
 * the room left ends the copy before it; a last character cut by `src_len`
 * is copied as the bytes that lie inside.  A src_len or room of 0 or below
 * writes nothing and returns 0.  `attr` is used as given (null is not the
 * built-in descriptor here): a null `src`, `dst` or `attr` is reported
 * through kel_raise_invalid_null_pointer and, if that returns, gives 0. */
KEL_API int32_t kel__conv2ascii(const char *src, int32_t src_len, char *dst, int32_t room,
                                const kel_char_attrib *attr);

/* The readers.  Each reads a decimal integer from `len` bytes of `text`:
 * blanks (' ' only; a tab is not one) may stand before a sign, between the
 * sign and the digits and after the digits; text of blanks only, or a lone
 * sign, reads 0.  With `attr` non-null and attr->attrib[0] at least 2 the
 * text is stepped by characters and each is classed by its ASCII
 * equivalent, so full-width digits, signs and blanks count like their ASCII
 * forms; a character without an equivalent, or one cut by `len`, is a
 * syntax error.  Otherwise raw bytes are compared and nothing is folded.
 *
 * Returns and what *dst holds then:
 *   4   the number read.
 *   0   length 0 or below; 0.
 *   -1  out of range.  chtoi4: the value accumulated when the overflow was
 *       seen (the value before the digit, or that value times ten);
 *       chtoi8: INT64_MIN for negative text, else INT64_MAX; chtoui4:
 *       UINT32_MAX; chtoui8: UINT64_MAX.
 *   -2  syntax error.  0 after a second sign ahead of the digits (and, for
 *       the unsigned readers, after any '-' there); else the value
 *       accumulated so far.
 * `text` and `dst` must be valid; they are not tested. */
KEL_API int32_t kel__chtoi4_mb(const char *text, int32_t len, int32_t *dst, const kel_char_attrib *attr);
KEL_API int32_t kel__chtoi8_mb(const char *text, int32_t len, int64_t *dst, const kel_char_attrib *attr);
KEL_API int32_t kel__chtoui4_mb(const char *text, int32_t len, uint32_t *dst, const kel_char_attrib *attr);
KEL_API int32_t kel__chtoui8_mb(const char *text, int32_t len, uint64_t *dst, const kel_char_attrib *attr);

/* The narrow readers read through kel__chtoi4_mb (chtoi1, chtoi2) or
 * kel__chtoui4_mb (chtoui2).  When that read gives 0, -1 or -2 they store 0
 * and return the same code.  When it gives 4 they store the low 8 or 16 bits
 * of the value and return 4 when it lies in their range (chtoi1 0 to 255,
 * chtoi2 -32768 to 32767, chtoui2 0 to 65535), else -1. */
KEL_API int32_t kel__chtoi1_mb(const char *text, int32_t len, uint8_t *dst, const kel_char_attrib *attr);
KEL_API int32_t kel__chtoi2_mb(const char *text, int32_t len, int16_t *dst, const kel_char_attrib *attr);
KEL_API int32_t kel__chtoui2_mb(const char *text, int32_t len, uint16_t *dst, const kel_char_attrib *attr);

KEL_END_DECLS

#endif /* KEL_NUMTEXT_H */
