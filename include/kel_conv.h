/*
 * kel_conv.h - type-pair conversions: the function type every conversion
 * shares, the per-context conversion registry, the result finishers, and
 * the conversions of character and varchar text to numbers and binary.
 *
 * A type-pair function takes the context, the source format and bytes, the
 * destination format and buffer, and a result-length word.  It returns 1 on
 * success or a negative conversion code (KEL_E_* of kel_base.h), and sets
 * the result length on the paths its contract names.  A null pointer
 * argument, a character source length below 1 or a datatype the function
 * does not accept is a programming error: it is reported and the process
 * stops (kel_debug.h).  No conversion writes the caller's formats.
 *
 * The registry of a context (kel_conv_init to kel_conv_free) holds a
 * private copy of the built-in 40 by 40 table (row = source datatype,
 * column = destination datatype) and a list of the pairs where a datatype
 * is 40 or above.  Cells and overflow links are read and written
 * atomically: look-ups and installs may run on several threads at once,
 * but kel_conv_init and kel_conv_free must run alone.
 */
#ifndef KEL_CONV_H
#define KEL_CONV_H

#include "kel_base.h"
#include "kel_charattr.h"
#include "kel_context.h"
#include "kel_datafmt.h"

KEL_BEGIN_DECLS

typedef int32_t (*kel_conv_fn)(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                               const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);

/* ---- Registry --------------------------------------------------------- */

#define KEL_CONV_DIM 40 /* built-in datatypes 0 to 39 */

/* One cell of a conversion table: the function of the pair, or null. */
typedef struct kel_conv_cell {
    kel_conv_fn fn;
} kel_conv_cell;

/* One installed pair with a datatype of 40 or above.  The list is a list of
 * source groups in the order of their first install; a group's nodes follow
 * in install order.  Nodes live until kel_conv_free. */
typedef struct kel_conv_overflow_node {
    kel_datatype src_type;
    kel_datatype dst_type;
    kel_conv_fn fn;                             /* null after kel_conv_default */
    struct kel_conv_overflow_node *next_same;   /* next node of this source */
    struct kel_conv_overflow_node *next_group;  /* first node of the next source
                                                   (in a group's first node only) */
} kel_conv_overflow_node;

/* Creates the registry of a context: the dimension 40, a private copy of
 * the built-in table, an empty overflow list.  1; -1 when no memory is
 * left (dimension 40, table null: the registry must not be used). */
KEL_API int32_t kel_conv_init(kel_context *ctx);
/* Frees the table and every overflow node; dimension 0.  Always 1; a
 * second call finds nothing to free. */
KEL_API int32_t kel_conv_free(kel_context *ctx);
/* The function of a pair: null for a negative datatype; the table cell for
 * two datatypes below 40; else the pair's overflow node (null without). */
KEL_API kel_conv_fn kel_conv_func(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type);
/* Stores fn (null empties) for a pair: in the table below 40, else in the
 * pair's overflow node, made when absent.  1; -1 when no node can be made.
 * A negative datatype is a programming error. */
KEL_API int32_t kel_conv_install(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type, kel_conv_fn fn);
/* Below 40 the built-in cell comes back (kel_conv_install's code); else the
 * pair's node, if any, gets a null function (the node stays).  1. */
KEL_API int32_t kel_conv_default(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type);

/* The built-in table (constant, shared by every context) and its
 * dimension. */
KEL_API void kel__conv_builtin_table(const kel_conv_cell **table, uint32_t *dim);
KEL_API kel_conv_overflow_node *kel__conv_overflow_find(kel_context *ctx, kel_datatype src_type,
                                                        kel_datatype dst_type);
KEL_API kel_conv_fn kel__conv_overflow_func(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type);
KEL_API int32_t kel__conv_overflow_install(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type,
                                           kel_conv_fn fn);
KEL_API int32_t kel__conv_free_overflow(kel_context *ctx);

/* ---- Result finishing -------------------------------------------------- */

/* Finishes character text of `len` bytes already in `buf`; *result_len
 * holds the same length on entry.  The room is dst_fmt->maxlength.
 *   1     fits (len below the room, or equal without flag 0x1): flag 0x2
 *         zero-pads and 0x4 blank-pads to the room (0x4 with 0x1 makes the
 *         last byte 0), the result length then the room; 0x1 alone writes a
 *         NUL after the text and counts it;
 *  -101   does not fit: with 0x1 the last byte of the room becomes 0;
 *         result length unchanged;
 *  -106   fits, but 0x2 and 0x4 together: nothing written. */
KEL_API int32_t kel__char_result_finish(int32_t len, const kel_datafmt *dst_fmt, void *buf, int32_t *result_len);
/* The same in 2-byte UTF-16 units (lengths in bytes). */
KEL_API int32_t kel__unichar_result_finish(int32_t len, const kel_datafmt *dst_fmt, void *buf,
                                           int32_t *result_len);
/* With flag 0x2 and room left, zero-fills the room after `len` bytes and
 * sets the result length to the room.  Always 1. */
KEL_API int32_t kel__bin_result_pad(int32_t len, const kel_datafmt *dst_fmt, void *buf, int32_t *result_len);
/* Drops white space at both ends, then a leading 0x or 0X. */
KEL_API void kel__hex_trim(const char **text, int32_t *len);
/* Copies source text (length src_fmt->maxlength) into the destination
 * (room dst_fmt->maxlength) a character at a time, doubling every one-byte
 * character equal to `quote`; with destination flag 0x1 a one-byte NUL ends
 * the copy (counted).  1; -113 when the room ran out (whole characters
 * copied, the result length says how many bytes).  Never terminates or
 * pads. */
KEL_API int32_t kel__char_copy_quoted(const char *src, const kel_datafmt *src_fmt, char *dst,
                                      const kel_datafmt *dst_fmt, int32_t *result_len,
                                      const kel_char_attrib *attr, int32_t quote);
/* The longest prefix of `len` bytes of text that fits `max` bytes and ends
 * on a character boundary (len itself when below max). */
KEL_API int32_t kelnb__mb_trunclen(const kel_char_attrib *attr, const char *text, int32_t len, int32_t max);

/* ---- Character text to numbers and binary ------------------------------
 *
 * Sources: character text (datatypes 0, 2, 4, 21, 22, 34; maximum length =
 * the text length, at least 1) for keln_charto*, a kel_varchar (18) for
 * keln_varcharto*.  The text is read in the character set of the source
 * format's locale, else the context's default locale; full-width digits of
 * a multibyte set count as digits.  A varchar whose length word is outside
 * 0 to 256 gives -105, result length 0, nothing written.
 *
 * Integers and bit: blanks, one sign, digits, blanks; blanks only or a
 * lone sign read 0.  1 (result length the size); -101 out of range (the
 * destination holds what the reader left; bit: untouched); -105 syntax
 * (result length 0; an unsigned destination refuses any minus).  Bit is 1
 * for any non-zero integer text.
 *
 * Floats: decimal text read in the C locale (never the process locale);
 * "inf", "nan" and hexadecimal text are syntax errors.  1; -101 overflow or
 * outside the 4-byte range (the largest finite value of that sign stored);
 * -102 underflow, also a non-zero text that rounds to a 4-byte zero (0
 * stored); -105 text of 1,024 bytes or more, or text after the number
 * (result length 0, nothing stored).  Overflow wins over trailing text.
 *
 * Exact numeric (16, 17): the destination's precision (1 to 77) and scale
 * (0 to 77); the char member takes -2562 in either as "from the text".
 * -103 bad precision, -104 bad scale (result length untouched); 1; -101
 * does not fit the precision; -105 syntax or 1,024 bytes or more (result
 * length 0); -113 fraction digits beyond the scale (char member; the
 * varchar member gives -101).  Result length: 2 + the length of the
 * result's precision (char), always 35 (varchar).  With source flag 0x1 the
 * char member's text ends at its first NUL.
 *
 * Money (14, 15): 1; -101 outside the range; -105 syntax (result length
 * 0).
 *
 * Binary (1, 3, 5) and varbinary (19): hexadecimal text, see
 * keln_chartobin.  The varchar twin of keln_chartobin gives -101 for digits
 * left over; keln_chartovarbin writes at most 256 bytes, the length word
 * and result length 258; keln_varchartovarbin gives -101 when the byte
 * count is not below the destination's maximum length.
 *
 * All are pure functions of their arguments: any thread may call them.
 */

/* Hexadecimal text to binary (1, 3, 5).  Blanks at both ends and then a
 * leading 0x or 0X are skipped; with an odd count of digits the first
 * digit alone makes the first byte; each pair after it makes one byte,
 * high digit first, until the destination holds its maximum length.
 * Returns:
 *   1     every digit used; with format flag 0x2 the rest of the room is
 *         zero-filled and the result length is the room, else the result
 *         length counts the bytes written;
 *  -113   digits left after the room was filled (the bytes stay written);
 *  -101   an odd first digit and a room of 0 (nothing written);
 *  -105   a byte that is not a hexadecimal digit: result length 0, the
 *         bytes before it stay written.
 * A negative destination maximum length is a programming error. */
KEL_API int32_t keln_chartobin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                               const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);

#define KEL_CONV_MEMBER_DECL(name) \
    KEL_API int32_t name(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, \
                         const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);
KEL_CONV_MEMBER_DECL(keln_chartobit)
KEL_CONV_MEMBER_DECL(keln_chartoi1)
KEL_CONV_MEMBER_DECL(keln_chartoi2)
KEL_CONV_MEMBER_DECL(keln_chartoi4)
KEL_CONV_MEMBER_DECL(keln_chartoi8)
KEL_CONV_MEMBER_DECL(keln_chartoui2)
KEL_CONV_MEMBER_DECL(keln_chartoui4)
KEL_CONV_MEMBER_DECL(keln_chartoui8)
KEL_CONV_MEMBER_DECL(keln_chartoflt4)
KEL_CONV_MEMBER_DECL(keln_chartoflt8)
KEL_CONV_MEMBER_DECL(keln_chartonum)
KEL_CONV_MEMBER_DECL(keln_chartomny4)
KEL_CONV_MEMBER_DECL(keln_chartomoney)
KEL_CONV_MEMBER_DECL(keln_chartovarbin)
KEL_CONV_MEMBER_DECL(keln_varchartobit)
KEL_CONV_MEMBER_DECL(keln_varchartoi1)
KEL_CONV_MEMBER_DECL(keln_varchartoi2)
KEL_CONV_MEMBER_DECL(keln_varchartoi4)
KEL_CONV_MEMBER_DECL(keln_varchartoi8)
KEL_CONV_MEMBER_DECL(keln_varchartoui2)
KEL_CONV_MEMBER_DECL(keln_varchartoui4)
KEL_CONV_MEMBER_DECL(keln_varchartoui8)
KEL_CONV_MEMBER_DECL(keln_varchartoflt4)
KEL_CONV_MEMBER_DECL(keln_varchartoflt8)
KEL_CONV_MEMBER_DECL(keln_varchartonum)
KEL_CONV_MEMBER_DECL(keln_varchartomny4)
KEL_CONV_MEMBER_DECL(keln_varchartomoney)
KEL_CONV_MEMBER_DECL(keln_varchartobin)
KEL_CONV_MEMBER_DECL(keln_varchartovarbin)
#undef KEL_CONV_MEMBER_DECL

KEL_END_DECLS

#endif /* KEL_CONV_H */
