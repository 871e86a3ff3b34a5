/*
 * kel_utf.h - conversion between UTF-8 and UTF-16 text, and a checking copy
 * of UTF-16 text, without the Unicode library and without any locale.
 *
 * UTF-16 text is 16-bit units in the machine's byte order; every length is
 * a count of bytes, so a UTF-16 length may be odd.  Buffers need no
 * alignment.
 *
 * The converters keep the family's own forms: UTF-8 read by them may use
 * more bytes than needed (C0 80 is U+0000) and may encode surrogate values
 * in three bytes (ED A0 80 is the unit 0xD800); a UTF-16 surrogate that is
 * not the high half of a pair followed by its low half is written as the
 * three-byte form of its own value (0xD800 0xE000 becomes ED A0 80 EE 80 80).
 * U+FFFE and U+FFFF are refused in both directions.
 *
 * Each converter stops at the end of the source, at the first sequence it
 * refuses (which is neither skipped nor replaced) or when the next character
 * does not fit, and returns exactly one of the flags below.  With a pad
 * pointer, the rest of the destination is then filled with the pad value
 * (whole 16-bit units for a UTF-16 destination, an odd last byte staying
 * untouched).  *src_used receives the source bytes consumed and
 * *dst_written the destination bytes written, padding included; either
 * pointer may be null.  Nothing is written past dst_len bytes, nothing is
 * allocated, the source is only read, and any number of threads may call
 * them.
 */
#ifndef KEL_UTF_H
#define KEL_UTF_H

#include "kel_base.h"

KEL_BEGIN_DECLS

#ifdef __cplusplus
typedef char16_t kel_utf16;
#else
typedef uint_least16_t kel_utf16;
#endif

/* Result flags. */
#define KEL_UTF_DONE    0u /* the whole source was converted */
#define KEL_UTF_NOROOM  2u /* the destination filled up before the source ended */
#define KEL_UTF_INVALID 4u /* a refused sequence, or a source cut inside a unit */

/* UTF-8 to UTF-16.  Refused: a lead byte 0x80 to 0xBF or 0xF8 to 0xFF, a
 * sequence cut by the end of the source, a continuation byte outside 0x80 to
 * 0xBF, U+FFFE, U+FFFF and values above U+10FFFF.  A value above U+FFFF
 * needs four bytes of room and becomes a surrogate pair. */
KEL_API uint32_t kel__fou_utf8_to_utf16(const void *src, uint32_t src_len, void *dst, uint32_t dst_len,
                                        uint32_t *src_used, uint32_t *dst_written, const kel_utf16 *pad);

/* UTF-16 to UTF-8.  Refused: U+FFFE, U+FFFF and an odd last byte.  A high
 * surrogate followed by a low one becomes one four-byte sequence. */
KEL_API uint32_t kel__fou_utf16_to_utf8(const void *src, uint32_t src_len, void *dst, uint32_t dst_len,
                                        uint32_t *src_used, uint32_t *dst_written, const uint8_t *pad);

/* UTF-16 to UTF-16: copies every unit but U+FFFE and U+FFFF (refused), and
 * refuses an odd last byte; surrogates are copied as they stand. */
KEL_API uint32_t kel__fou_utf16_to_utf16(const void *src, uint32_t src_len, void *dst, uint32_t dst_len,
                                         uint32_t *src_used, uint32_t *dst_written, const kel_utf16 *pad);

KEL_END_DECLS

#endif /* KEL_UTF_H */
