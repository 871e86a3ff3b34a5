/*
 * kel_conv.h - type-pair conversions: the function type every conversion
 * shares, and the conversions of character text.
 *
 * A type-pair function takes the context, the source format and bytes, the
 * destination format and buffer, and a result-length word.  It returns 1 on
 * success or a negative conversion code (KEL_E_* of kel_base.h), and sets
 * the result length on the paths its contract names.  A null pointer
 * argument, a source length below 1 or a datatype the function does not
 * accept is a programming error: it is reported and the process stops
 * (kel_debug.h).
 */
#ifndef KEL_CONV_H
#define KEL_CONV_H

#include "kel_base.h"
#include "kel_datafmt.h"

KEL_BEGIN_DECLS

typedef int32_t (*kel_conv_fn)(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                               const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);

/* Hexadecimal text (datatypes 0, 2, 4, 21, 22, 34) to binary (1, 3, 5).
 * Blanks at both ends and then a leading 0x or 0X are skipped; with an odd
 * count of digits the first digit alone makes the first byte; each pair
 * after it makes one byte, high digit first, until the destination holds
 * its maximum length.  Returns:
 *   1     every digit used; with format flag 0x2 the rest of the room is
 *         zero-filled and the result length is the room, else the result
 *         length counts the bytes written;
 *  -113   digits left after the room was filled (the bytes stay written);
 *  -101   an odd first digit and a room of 0 (nothing written);
 *  -105   a byte that is not a hexadecimal digit: result length 0, the
 *         bytes before it stay written.
 * A negative destination maximum length is a programming error.  The
 * context is not read. */
KEL_API int32_t keln_chartobin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                               const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);

KEL_END_DECLS

#endif /* KEL_CONV_H */
