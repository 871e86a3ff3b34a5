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
#include "kel_numeric.h"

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
/* Text to text, character text (0, 2, 4, 21, 22, 34) and varchar (18) alike:
 * keln_chartochar, keln_varchartochar into character text, keln_chartovarchar,
 * keln_varchartovarchar into a varchar (at most 256 bytes, result length
 * 258, no terminator or padding).  Text whose two locales hold it in one
 * character set is copied, cut after the last whole character that fits;
 * text between two sets goes through keln_charset_convert.  With
 * destination flag 0x20 keln_chartochar doubles every single quote.  The
 * character-text result is finished as its format asks (terminator, blank
 * or zero padding; a terminator that needs the last byte of a full room
 * takes the place of the last character, of a doubled quote the place of
 * both quotes, so that no lone quote is left before it).  Returns 1;
 * -113 the text was cut (by the room, the 256 bytes of a varchar or the
 * terminator), finished all the same, also for a room of 0 (nothing
 * written); -106 both pad flags; -1 no memory for the copy aside of quote
 * doubling; the engine's codes other than 1 and -113 (result length 0, a
 * varchar's length word 0).  A destination maximum length below 0 is a
 * programming error.
 *
 * Text to dates and times: keln_chartodate4 (13), keln_chartodatetime (12
 * datetime, 35 bigdatetime), keln_chartodatea (27), keln_chartotimea (28
 * timea, 36 bigtime) and their varchar twins.  The text is converted from
 * the character set of the source locale's time category to UTF-8 (in a
 * work buffer of three times its length) and parsed with that locale's
 * month names and date order (the built-in English names and month-day-
 * year without a date-time record) and the date style set for the locale
 * by keln_intl_set_dtfmt, else style 0.  Result length 4 (8 for 12, 35,
 * 36).  Returns 1; -101 a date or time that cannot be built or lies
 * outside the destination's range; -105 text that is no date (result length
 * 0); -1 no memory; the UTF-8 step's codes; 0 after the report when
 * localisation has not started on the context.  The destination is written
 * on success only.  The context's localisation must have started. */
KEL_CONV_MEMBER_DECL(keln_chartochar)
KEL_CONV_MEMBER_DECL(keln_chartovarchar)
KEL_CONV_MEMBER_DECL(keln_chartodate4)
KEL_CONV_MEMBER_DECL(keln_chartodatetime)
KEL_CONV_MEMBER_DECL(keln_chartodatea)
KEL_CONV_MEMBER_DECL(keln_chartotimea)
KEL_CONV_MEMBER_DECL(keln_varchartochar)
KEL_CONV_MEMBER_DECL(keln_varchartovarchar)
KEL_CONV_MEMBER_DECL(keln_varchartodate4)
KEL_CONV_MEMBER_DECL(keln_varchartodatetime)
KEL_CONV_MEMBER_DECL(keln_varchartodatea)
KEL_CONV_MEMBER_DECL(keln_varchartotimea)
/* Integers and the bit to every number, text and binary kind: i1 (6, an
 * unsigned byte), i2 (7), i4 (8), i8 (30; the members to i4, i8, exact
 * numerics and the unsigned integers also accept 20) and bit (11).  The
 * members from ui2, ui4 and ui8 are reached through the conversion table
 * alone.  Every member returns 1 or:
 *  -101  above an integer destination's range (its largest value stored),
 *        below it where the pair says so (i2, i4 to i1; i4 to i2; i8 to i4;
 *        the smallest value stored), a money overflow (the nearest limit
 *        stored), an exact numeric beyond its precision, a text that does
 *        not fit its room ("*" and a NUL with room for two bytes, else
 *        nothing; result length never negative);
 *  -102  below an integer destination's range for the other pairs (i8 to
 *        i1, i2; every signed source to the unsigned integers; 0 or the
 *        smallest value stored);
 *  -103, -104  an exact-numeric destination precision outside 1 to 77, a
 *        scale outside 0 to 77 (i8 and ui8 honour -2562: a precision of
 *        -2562 stores the value unscaled at precision 21, a scale of -2562
 *        means 0; the caller's format keeps its -2562);
 *  -106  both pad flags on a text that fits;
 *  -107  a bit source byte other than 0 or 1 (nothing written);
 *  -113  a binary destination shorter than the value (its room written).
 * Fixed-size destinations are written at their full size (35 bytes for an
 * exact numeric); varchar text is followed by a NUL (not the bit's).  Pure
 * functions: any thread may call them. */
KEL_CONV_MEMBER_DECL(keln_i1tobit)
KEL_CONV_MEMBER_DECL(keln_i1toi1)
KEL_CONV_MEMBER_DECL(keln_i1toi2)
KEL_CONV_MEMBER_DECL(keln_i1toi4)
KEL_CONV_MEMBER_DECL(keln_i1toi8)
KEL_CONV_MEMBER_DECL(keln_i1toflt4)
KEL_CONV_MEMBER_DECL(keln_i1toflt8)
KEL_CONV_MEMBER_DECL(keln_i1tonum)
KEL_CONV_MEMBER_DECL(keln_i1tomny4)
KEL_CONV_MEMBER_DECL(keln_i1tomoney)
KEL_CONV_MEMBER_DECL(keln_i1tochar)
KEL_CONV_MEMBER_DECL(keln_i1tobin)
KEL_CONV_MEMBER_DECL(keln_i1tovarchar)
KEL_CONV_MEMBER_DECL(keln_i1tovarbin)
KEL_CONV_MEMBER_DECL(keln_i1toui2)
KEL_CONV_MEMBER_DECL(keln_i1toui4)
KEL_CONV_MEMBER_DECL(keln_i1toui8)
KEL_CONV_MEMBER_DECL(keln_i2tobit)
KEL_CONV_MEMBER_DECL(keln_i2toi1)
KEL_CONV_MEMBER_DECL(keln_i2toi2)
KEL_CONV_MEMBER_DECL(keln_i2toi4)
KEL_CONV_MEMBER_DECL(keln_i2toi8)
KEL_CONV_MEMBER_DECL(keln_i2toflt4)
KEL_CONV_MEMBER_DECL(keln_i2toflt8)
KEL_CONV_MEMBER_DECL(keln_i2tonum)
KEL_CONV_MEMBER_DECL(keln_i2tomny4)
KEL_CONV_MEMBER_DECL(keln_i2tomoney)
KEL_CONV_MEMBER_DECL(keln_i2tochar)
KEL_CONV_MEMBER_DECL(keln_i2tobin)
KEL_CONV_MEMBER_DECL(keln_i2tovarchar)
KEL_CONV_MEMBER_DECL(keln_i2tovarbin)
KEL_CONV_MEMBER_DECL(keln_i2toui2)
KEL_CONV_MEMBER_DECL(keln_i2toui4)
KEL_CONV_MEMBER_DECL(keln_i2toui8)
KEL_CONV_MEMBER_DECL(keln_i4tobit)
KEL_CONV_MEMBER_DECL(keln_i4toi1)
KEL_CONV_MEMBER_DECL(keln_i4toi2)
KEL_CONV_MEMBER_DECL(keln_i4toi4)
KEL_CONV_MEMBER_DECL(keln_i4toi8)
KEL_CONV_MEMBER_DECL(keln_i4toflt4)
KEL_CONV_MEMBER_DECL(keln_i4toflt8)
KEL_CONV_MEMBER_DECL(keln_i4tonum)
KEL_CONV_MEMBER_DECL(keln_i4tomny4)
KEL_CONV_MEMBER_DECL(keln_i4tomoney)
KEL_CONV_MEMBER_DECL(keln_i4tochar)
KEL_CONV_MEMBER_DECL(keln_i4tobin)
KEL_CONV_MEMBER_DECL(keln_i4tovarchar)
KEL_CONV_MEMBER_DECL(keln_i4tovarbin)
KEL_CONV_MEMBER_DECL(keln_i4toui2)
KEL_CONV_MEMBER_DECL(keln_i4toui4)
KEL_CONV_MEMBER_DECL(keln_i4toui8)
KEL_CONV_MEMBER_DECL(keln_i8tobit)
KEL_CONV_MEMBER_DECL(keln_i8toi1)
KEL_CONV_MEMBER_DECL(keln_i8toi2)
KEL_CONV_MEMBER_DECL(keln_i8toi4)
KEL_CONV_MEMBER_DECL(keln_i8toi8)
KEL_CONV_MEMBER_DECL(keln_i8toflt4)
KEL_CONV_MEMBER_DECL(keln_i8toflt8)
KEL_CONV_MEMBER_DECL(keln_i8tonum)
KEL_CONV_MEMBER_DECL(keln_i8tomny4)
KEL_CONV_MEMBER_DECL(keln_i8tomoney)
KEL_CONV_MEMBER_DECL(keln_i8tochar)
KEL_CONV_MEMBER_DECL(keln_i8tobin)
KEL_CONV_MEMBER_DECL(keln_i8tovarchar)
KEL_CONV_MEMBER_DECL(keln_i8tovarbin)
KEL_CONV_MEMBER_DECL(keln_i8toui2)
KEL_CONV_MEMBER_DECL(keln_i8toui4)
KEL_CONV_MEMBER_DECL(keln_i8toui8)
KEL_CONV_MEMBER_DECL(keln_bittobit)
KEL_CONV_MEMBER_DECL(keln_bittoi1)
KEL_CONV_MEMBER_DECL(keln_bittoi2)
KEL_CONV_MEMBER_DECL(keln_bittoi4)
KEL_CONV_MEMBER_DECL(keln_bittoi8)
KEL_CONV_MEMBER_DECL(keln_bittoflt4)
KEL_CONV_MEMBER_DECL(keln_bittoflt8)
KEL_CONV_MEMBER_DECL(keln_bittonum)
KEL_CONV_MEMBER_DECL(keln_bittochar)
KEL_CONV_MEMBER_DECL(keln_bittobin)
KEL_CONV_MEMBER_DECL(keln_bittovarchar)
KEL_CONV_MEMBER_DECL(keln_bittovarbin)
KEL_CONV_MEMBER_DECL(keln_bittoui2)
KEL_CONV_MEMBER_DECL(keln_bittoui4)
KEL_CONV_MEMBER_DECL(keln_bittoui8)
/* Binary (1, 3, 5: the bytes of the source format's maximum length, at
 * least 1) and varbinary (19) sources.  Bytes are copied as they lie.
 * Fixed-size destinations (integers, floats, money, dates) take the first
 * bytes: 1 when the count equals the size; -113 (binary) or -101
 * (varbinary) when it is larger; -102 when smaller (the rest of the
 * destination untouched).  The binary members to datea and timea then test
 * the value: outside its range -107 with result length 0.  Exact numerics:
 * the format's precision and scale bytes, then the 33-byte array; -103 and
 * -104 for a precision outside 1 to 77 or a scale outside 0 to 77, nothing
 * written.  Bit: the first byte tested (an empty varbinary gives 0).  Text
 * and varchar: lower-case hexadecimal, a cut text -113 or -101.  Binary:
 * a copy with the padding of flag 2.  A varbinary length word outside 0 to
 * 256 gives -105 with result length 0 and nothing else written.  Pure
 * functions. */
KEL_CONV_MEMBER_DECL(keln_bintoi1)
KEL_CONV_MEMBER_DECL(keln_bintoi2)
KEL_CONV_MEMBER_DECL(keln_bintoi4)
KEL_CONV_MEMBER_DECL(keln_bintoi8)
KEL_CONV_MEMBER_DECL(keln_bintoflt4)
KEL_CONV_MEMBER_DECL(keln_bintoflt8)
KEL_CONV_MEMBER_DECL(keln_bintonum)
KEL_CONV_MEMBER_DECL(keln_bintomny4)
KEL_CONV_MEMBER_DECL(keln_bintomoney)
KEL_CONV_MEMBER_DECL(keln_bintodate4)
KEL_CONV_MEMBER_DECL(keln_bintodatetime)
KEL_CONV_MEMBER_DECL(keln_bintodatea)
KEL_CONV_MEMBER_DECL(keln_bintotimea)
KEL_CONV_MEMBER_DECL(keln_bintoui2)
KEL_CONV_MEMBER_DECL(keln_bintoui4)
KEL_CONV_MEMBER_DECL(keln_bintoui8)
KEL_CONV_MEMBER_DECL(keln_bintobit)
KEL_CONV_MEMBER_DECL(keln_bintochar)
KEL_CONV_MEMBER_DECL(keln_bintovarchar)
KEL_CONV_MEMBER_DECL(keln_bintobin)
KEL_CONV_MEMBER_DECL(keln_bintovarbin)
KEL_CONV_MEMBER_DECL(keln_varbintoi1)
KEL_CONV_MEMBER_DECL(keln_varbintoi2)
KEL_CONV_MEMBER_DECL(keln_varbintoi4)
KEL_CONV_MEMBER_DECL(keln_varbintoi8)
KEL_CONV_MEMBER_DECL(keln_varbintoflt4)
KEL_CONV_MEMBER_DECL(keln_varbintoflt8)
KEL_CONV_MEMBER_DECL(keln_varbintonum)
KEL_CONV_MEMBER_DECL(keln_varbintomny4)
KEL_CONV_MEMBER_DECL(keln_varbintomoney)
KEL_CONV_MEMBER_DECL(keln_varbintodate4)
KEL_CONV_MEMBER_DECL(keln_varbintodatetime)
KEL_CONV_MEMBER_DECL(keln_varbintodatea)
KEL_CONV_MEMBER_DECL(keln_varbintotimea)
KEL_CONV_MEMBER_DECL(keln_varbintoui2)
KEL_CONV_MEMBER_DECL(keln_varbintoui4)
KEL_CONV_MEMBER_DECL(keln_varbintoui8)
KEL_CONV_MEMBER_DECL(keln_varbintobit)
KEL_CONV_MEMBER_DECL(keln_varbintochar)
KEL_CONV_MEMBER_DECL(keln_varbintovarchar)
KEL_CONV_MEMBER_DECL(keln_varbintobin)
KEL_CONV_MEMBER_DECL(keln_varbintovarbin)
/* Floats to every number, text and binary kind: flt4 (9, IEEE single,
 * widened exactly to a double) and flt8 (10, IEEE double).  Every member
 * returns 1 or:
 *  -101  integers: a value above the destination's range (its largest value
 *        stored), or below it for i1, i2, i4, i8 (the smallest stored); the
 *        value converts, truncated toward zero, when it lies between the
 *        smallest and the largest integer (-2^63 into i8 does; 255.5 into
 *        i1 and -0.5 into ui2 do not); an infinity counts as out of range;
 *        flt4: beyond the largest single (that single of the sign stored);
 *        money: beyond the 8-byte range (0 stored) or, for mny4, beyond its
 *        own (the nearest limit stored); numeric: a value that does not fit
 *        the precision, or an infinity (nothing stored); text: a text that
 *        does not fit its room ("*" and a NUL with room for two bytes, else
 *        nothing written);
 *  -102  below 0 for ui2, ui4, ui8 (0 stored);
 *  -103, -104  a numeric destination precision outside 1 to 77, a scale
 *        outside 0 to 77 (nothing stored);
 *  -106  both pad flags on a text that fits;
 *  -107  a NaN into an integer, money or numeric (nothing stored);
 *  -113  a binary destination shorter than the value (its room written).
 * Bit: 0 for either zero, else 1 (a NaN too).  Money rounds half away from
 * zero to ten-thousandths; a numeric is the value's 17-digit text rounded
 * half away from zero at the destination scale.  Text: "%.17g" in the C
 * locale whatever the process locale, "0." shortened to ".", ".0" after a
 * text without point or exponent (0.5 is .5, 3 is 3.0, -0.0 is 0.0); an
 * infinity is inf or -inf and a NaN nan; varchar text is not followed by a
 * NUL.  Binary: the value's bytes.  Fixed-size destinations are written at
 * their full size (35 bytes for a numeric) and their result length is set
 * whatever the code; a negative character room stops the process.  Pure
 * functions: any thread may call them. */
KEL_CONV_MEMBER_DECL(keln_flt4tobit)
KEL_CONV_MEMBER_DECL(keln_flt4toi1)
KEL_CONV_MEMBER_DECL(keln_flt4toi2)
KEL_CONV_MEMBER_DECL(keln_flt4toi4)
KEL_CONV_MEMBER_DECL(keln_flt4toi8)
KEL_CONV_MEMBER_DECL(keln_flt4toflt4)
KEL_CONV_MEMBER_DECL(keln_flt4toflt8)
KEL_CONV_MEMBER_DECL(keln_flt4tonum)
KEL_CONV_MEMBER_DECL(keln_flt4tomny4)
KEL_CONV_MEMBER_DECL(keln_flt4tomoney)
KEL_CONV_MEMBER_DECL(keln_flt4tochar)
KEL_CONV_MEMBER_DECL(keln_flt4tobin)
KEL_CONV_MEMBER_DECL(keln_flt4tovarchar)
KEL_CONV_MEMBER_DECL(keln_flt4tovarbin)
KEL_CONV_MEMBER_DECL(keln_flt4toui2)
KEL_CONV_MEMBER_DECL(keln_flt4toui4)
KEL_CONV_MEMBER_DECL(keln_flt4toui8)
KEL_CONV_MEMBER_DECL(keln_flt8tobit)
KEL_CONV_MEMBER_DECL(keln_flt8toi1)
KEL_CONV_MEMBER_DECL(keln_flt8toi2)
KEL_CONV_MEMBER_DECL(keln_flt8toi4)
KEL_CONV_MEMBER_DECL(keln_flt8toi8)
KEL_CONV_MEMBER_DECL(keln_flt8toflt4)
KEL_CONV_MEMBER_DECL(keln_flt8toflt8)
KEL_CONV_MEMBER_DECL(keln_flt8tonum)
KEL_CONV_MEMBER_DECL(keln_flt8tomny4)
KEL_CONV_MEMBER_DECL(keln_flt8tomoney)
KEL_CONV_MEMBER_DECL(keln_flt8tochar)
KEL_CONV_MEMBER_DECL(keln_flt8tobin)
KEL_CONV_MEMBER_DECL(keln_flt8tovarchar)
KEL_CONV_MEMBER_DECL(keln_flt8tovarbin)
KEL_CONV_MEMBER_DECL(keln_flt8toui2)
KEL_CONV_MEMBER_DECL(keln_flt8toui4)
KEL_CONV_MEMBER_DECL(keln_flt8toui8)
/* 4-byte (15) and 8-byte (14) money to every number, text and binary kind.
 * Integers take the value rounded half away from zero to a whole unit (the
 * unsigned ones half up, refusing any negative source); floats the exact
 * count over 10000 rounded once to the nearest; exact numerics the value at
 * the destination scale (a smaller scale than 4 rounds half away from
 * zero); text the engine's money text with the decimals of the destination
 * precision (0 or below: 2; above 4: 4), ungrouped, in any locale; varchar
 * with two decimals and no NUL.  Every member returns 1 or:
 *  -101  i1, i2, i4 beyond their range (the limit passed stored; i1 and i2
 *        store nothing beyond the 32-bit range); ui2, ui4 for any negative
 *        source (nothing stored) or above their range (the largest value
 *        stored; ui2 nothing beyond the unsigned 32-bit range); money to
 *        mny4 beyond its range (the limit stored); an exact numeric beyond
 *        its precision; text that does not fit its room (the room's
 *        characters, the last a NUL when a terminator was asked);
 *  -103, -104  an exact-numeric precision outside 1 to 77, a scale outside
 *        0 to 77 (-2562 is refused in both);
 *  -105  ui8 of a negative source (0 stored, result length 0);
 *  -106  both pad flags on a text that fits;
 *  -113  a binary destination shorter than the value (its room written).
 * No member writes the caller's formats.  A negative room of a character
 * destination is a programming error.  Pure functions. */
KEL_CONV_MEMBER_DECL(keln_mny4tobit)
KEL_CONV_MEMBER_DECL(keln_mny4toi1)
KEL_CONV_MEMBER_DECL(keln_mny4toi2)
KEL_CONV_MEMBER_DECL(keln_mny4toi4)
KEL_CONV_MEMBER_DECL(keln_mny4toi8)
KEL_CONV_MEMBER_DECL(keln_mny4toflt4)
KEL_CONV_MEMBER_DECL(keln_mny4toflt8)
KEL_CONV_MEMBER_DECL(keln_mny4tonum)
KEL_CONV_MEMBER_DECL(keln_mny4tomny4)
KEL_CONV_MEMBER_DECL(keln_mny4tomoney)
KEL_CONV_MEMBER_DECL(keln_mny4tochar)
KEL_CONV_MEMBER_DECL(keln_mny4tobin)
KEL_CONV_MEMBER_DECL(keln_mny4tovarchar)
KEL_CONV_MEMBER_DECL(keln_mny4tovarbin)
KEL_CONV_MEMBER_DECL(keln_mny4toui2)
KEL_CONV_MEMBER_DECL(keln_mny4toui4)
KEL_CONV_MEMBER_DECL(keln_mny4toui8)
KEL_CONV_MEMBER_DECL(keln_moneytobit)
KEL_CONV_MEMBER_DECL(keln_moneytoi1)
KEL_CONV_MEMBER_DECL(keln_moneytoi2)
KEL_CONV_MEMBER_DECL(keln_moneytoi4)
KEL_CONV_MEMBER_DECL(keln_moneytoi8)
KEL_CONV_MEMBER_DECL(keln_moneytoflt4)
KEL_CONV_MEMBER_DECL(keln_moneytoflt8)
KEL_CONV_MEMBER_DECL(keln_moneytonum)
KEL_CONV_MEMBER_DECL(keln_moneytomny4)
KEL_CONV_MEMBER_DECL(keln_moneytomoney)
KEL_CONV_MEMBER_DECL(keln_moneytochar)
KEL_CONV_MEMBER_DECL(keln_moneytobin)
KEL_CONV_MEMBER_DECL(keln_moneytovarchar)
KEL_CONV_MEMBER_DECL(keln_moneytovarbin)
KEL_CONV_MEMBER_DECL(keln_moneytoui2)
KEL_CONV_MEMBER_DECL(keln_moneytoui4)
KEL_CONV_MEMBER_DECL(keln_moneytoui8)
/* Exact-numeric sources (16, 17): the source's own precision and scale
 * bytes describe it; a precision outside 1 to 77 or a scale above 77 gives
 * -107 with nothing written, the result length included.  Integers get the
 * value truncated towards zero, exactly; above the range the largest value
 * and -101, below it the smallest (0 for the unsigned ones, which take
 * every negative value, -0.5 included, as below) and -102 for i8, ui2, ui4
 * and ui8, -101 for i1, i2 and i4.  i1, i2, i4, ui2 and ui4 compare the
 * value itself with their range (255.5 into i1 is 255 and -101), i8 and
 * ui8 its integer part.  Floats: the value correctly rounded
 * (flt4 beyond the largest single: that single and -101).  Exact numerics:
 * -2562 in the precision or the scale takes the source's; -103 for a
 * precision outside 1 to 77, -104 for a scale outside 0 to 77 (result
 * length unwritten); the value is rescaled, truncating, then checked:
 * -101 when it needs more than the precision, -113 when nonzero digits
 * were dropped; result length 2 + the used length.  Money: rounded half
 * away from zero to four decimals; beyond the range of 8-byte money -101
 * with nothing written; mny4 beyond its own range the nearest limit and
 * -101.  Text: a '-' for a negative value, the integer digits (at least
 * one), then for a scale above 0 a point and exactly scale digits; as much
 * as the room holds, finished by the format flags (-101 when it does not
 * fit); varchar: length word and text, no NUL, result length 258.  Binary
 * and varbinary: the 33 array bytes as keln_fixedtobin and
 * keln_fixedtovarbin copy them.  Pure functions: any thread may call them. */
KEL_CONV_MEMBER_DECL(keln_numtobit)
KEL_CONV_MEMBER_DECL(keln_numtoi1)
KEL_CONV_MEMBER_DECL(keln_numtoi2)
KEL_CONV_MEMBER_DECL(keln_numtoi4)
KEL_CONV_MEMBER_DECL(keln_numtoi8)
KEL_CONV_MEMBER_DECL(keln_numtoflt4)
KEL_CONV_MEMBER_DECL(keln_numtoflt8)
KEL_CONV_MEMBER_DECL(keln_numtonum)
KEL_CONV_MEMBER_DECL(keln_numtomny4)
KEL_CONV_MEMBER_DECL(keln_numtomoney)
KEL_CONV_MEMBER_DECL(keln_numtochar)
KEL_CONV_MEMBER_DECL(keln_numtobin)
KEL_CONV_MEMBER_DECL(keln_numtovarchar)
KEL_CONV_MEMBER_DECL(keln_numtovarbin)
KEL_CONV_MEMBER_DECL(keln_numtoui2)
KEL_CONV_MEMBER_DECL(keln_numtoui4)
KEL_CONV_MEMBER_DECL(keln_numtoui8)
/* Date and time sources: date4 (13), datetime (12; the text members also
 * take a bigdatetime, 35), datea (27) and timea (28; the text members also
 * take a bigtime, 36); the members from the two big forms are reached
 * through the conversion table, the binary images of every form by name.
 * Between the date forms every member returns 1 or:
 *  -101  a date4 destination outside 1900-01-01 to 2079-06-06 (the time
 *        rounded to the nearest minute first, half a minute up; nothing
 *        written), a datea before 1753-01-01 for a datetime (day 0 at
 *        midnight stored), a result outside the bigdatetime or bigtime
 *        range (a datea's then 0), a bigdatetime outside years 1 to 9999
 *        for a datetime;
 *  -102  a bigdatetime before 1753-01-01 for a datetime.
 * Microseconds dropped on the way to a 1/300-second form are not reported.
 * Text (char 0, 2, 4, 21, 22, 34 and varchar 18): the value in the date
 * style of the destination locale (the context's default locale when the
 * format has none; keln_get_datetochar_fmt), with its short month names,
 * in the character set of its time category; a date4 writes the time-only
 * styles 8, 108, 9, 109 as style 0, a time alone writes a date-only style
 * as style 8.  Character destinations: result length the converted
 * length, 1 or the finisher's code; -113 when the room cut the text (the
 * part that fits written, no NUL or padding; a room of 0 writes nothing).
 * Varchar: at most 256 bytes, result length 258, 1 or -113.  Either: the
 * character-set engine's other codes passed on; -115 with nothing written
 * when localisation has not started for the context (reported first).
 * Binary (1, 3, 5) and varbinary (19): the byte image, as keln_fixedtobin
 * and keln_fixedtovarbin.  No state, no lock, no allocation. */
KEL_CONV_MEMBER_DECL(keln_date4todate4)
KEL_CONV_MEMBER_DECL(keln_date4todate)
KEL_CONV_MEMBER_DECL(keln_date4tochar)
KEL_CONV_MEMBER_DECL(keln_date4tobin)
KEL_CONV_MEMBER_DECL(keln_date4tovarchar)
KEL_CONV_MEMBER_DECL(keln_date4tovarbin)
KEL_CONV_MEMBER_DECL(keln_date4todatea)
KEL_CONV_MEMBER_DECL(keln_date4totimea)
KEL_CONV_MEMBER_DECL(keln_datetodate4)
KEL_CONV_MEMBER_DECL(keln_datetodate)
KEL_CONV_MEMBER_DECL(keln_datetochar)
KEL_CONV_MEMBER_DECL(keln_datetobin)
KEL_CONV_MEMBER_DECL(keln_datetovarchar)
KEL_CONV_MEMBER_DECL(keln_datetovarbin)
KEL_CONV_MEMBER_DECL(keln_datetodatea)
KEL_CONV_MEMBER_DECL(keln_datetotimea)
KEL_CONV_MEMBER_DECL(keln_dateatodate4)
KEL_CONV_MEMBER_DECL(keln_dateatodate)
KEL_CONV_MEMBER_DECL(keln_dateatochar)
KEL_CONV_MEMBER_DECL(keln_dateatobin)
KEL_CONV_MEMBER_DECL(keln_dateatovarchar)
KEL_CONV_MEMBER_DECL(keln_dateatovarbin)
KEL_CONV_MEMBER_DECL(keln_dateatodatea)
KEL_CONV_MEMBER_DECL(keln_timeatodate4)
KEL_CONV_MEMBER_DECL(keln_timeatodate)
KEL_CONV_MEMBER_DECL(keln_timeatochar)
KEL_CONV_MEMBER_DECL(keln_timeatobin)
KEL_CONV_MEMBER_DECL(keln_timeatovarchar)
KEL_CONV_MEMBER_DECL(keln_timeatovarbin)
KEL_CONV_MEMBER_DECL(keln_timeatotimea)
KEL_CONV_MEMBER_DECL(keln_bigdatetobin)
KEL_CONV_MEMBER_DECL(keln_bigtimetobin)

/* The date style of a destination's text: the default date style of the
 * format's locale (the context's default locale when it has none) when the
 * formatters know it (0 to 23, 36 to 40, 100 to 118, 121, 122, 136 to
 * 140), else 0.  A locale whose time category has no date-time record
 * gives 0.  The format must not be null (reported; 0). */
KEL_API int32_t keln_get_datetochar_fmt(kel_context *ctx, const kel_datafmt *dst_fmt);
#undef KEL_CONV_MEMBER_DECL

/* Byte images between fixed-size values and binary or varbinary values;
 * the arguments of a type-pair member and the size `size` of the value.
 * keln_bintofixed, keln_varbintofixed: the first min(count, size) bytes of
 *   a binary or varbinary source into the destination, result length that
 *   count; 1 when the count equals the size, -113 (binary) or -101
 *   (varbinary) when larger, -102 when smaller (the destination's other
 *   bytes untouched).  A varbinary length word outside 0 to 256: -105,
 *   result length 0, nothing else written.
 * keln_fixedtobin: the value into a binary destination (1, 3, 5), result
 *   length min(room, size); -113 when the room is smaller, else the zero
 *   padding of format flag 2 up to the room and 1.
 * keln_fixedtovarbin: the value into a varbinary (19): length word and
 *   bytes, result length 258, 1 (-101 for a size above 256).
 * Pure functions: any thread may call them. */
KEL_API int32_t keln_bintofixed(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                const kel_datafmt *dst_fmt, void *dst, int32_t *result_len, int32_t size);
KEL_API int32_t keln_varbintofixed(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                   const kel_datafmt *dst_fmt, void *dst, int32_t *result_len, int32_t size);
KEL_API int32_t keln_fixedtobin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                const kel_datafmt *dst_fmt, void *dst, int32_t *result_len, int32_t size);
KEL_API int32_t keln_fixedtovarbin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                   const kel_datafmt *dst_fmt, void *dst, int32_t *result_len, int32_t size);

/* Exact-numeric arithmetic: result = first + second, first - second,
 * first x second, first / second.  The result's precision and scale are
 * chosen from the operands' and written into its bytes 0 and 1 (the
 * caller gives room for a whole kel_numeric); the result may be one of the
 * operands.  Addition and subtraction first bring operands of different
 * forms to a common one (-101 when one does not fit it, the result then
 * unwritten).  Codes: 1; -101 when the result does not fit its precision
 * or nonzero digits would be lost bringing it to its scale (the value
 * bytes then unspecified); -107 for an operand whose precision byte is 0
 * or above 77 or whose scale byte is above 77 (nothing written); -108 for
 * division by zero (precision and scale written).  keln__numaddorsub is
 * the common body of addition (flag 0) and subtraction (flag 1).
 * keln_numcmp: -1, 0 or 1 as first is below, equal to or above second, at
 * one scale, zeros of either sign equal.  A null argument, a flag other
 * than 0 or 1 and an operand of keln_numcmp with a precision outside 1 to
 * 77 are programming errors.  Pure functions: any thread may call them. */
KEL_API int32_t keln_numadd(const kel_numeric *first, const kel_numeric *second, kel_numeric *result);
KEL_API int32_t keln_numsub(const kel_numeric *first, const kel_numeric *second, kel_numeric *result);
KEL_API int32_t keln_nummul(const kel_numeric *first, const kel_numeric *second, kel_numeric *result);
KEL_API int32_t keln_numdivide(const kel_numeric *first, const kel_numeric *second, kel_numeric *result);
KEL_API int32_t keln_numcmp(const kel_numeric *first, const kel_numeric *second);
KEL_API int32_t keln__numaddorsub(const kel_numeric *first, const kel_numeric *second, kel_numeric *result,
                                  int32_t flag);

/* ---- Conversions to UTF-16 text --------------------------------------
 *
 * Destinations: unichar (25) and unitext (29), UTF-16 units in the
 * machine's byte order; the room and the result length count bytes.  A
 * number, bit or money value is written as its text (the text of the
 * source's character member, money with the destination's precision) and
 * turned into UTF-16; a date or time value as the text of its character
 * member under the context's UTF-8 locale (its default locale with text
 * categories in UTF-8, kept with its localisation state); character text from the set of its own locale; binary and
 * image bytes are taken as UTF-16 and copied with the checks of
 * kel__fou_utf16_to_utf16; a varchar's or varbinary's own length word
 * bounds what is read.  The result is finished by the destination's
 * flags: 0x1 appends U+0000, 0x2 pads with zero bytes, 0x4 with U+0020.
 *   1     the whole text, finished (an empty value gives an empty result);
 *  -113   the room ran out, or it leaves no place for the terminator: the
 *         whole units that fit stay (never half a surrogate pair) and, with
 *         0x1 and a room of two bytes or more, U+0000 takes the first unit
 *         after them or else their last character; a room too small for
 *         anything gives result length 0.  The binary and image copies
 *         copy as keln_unichartounichar does: unit by unit (a cut may keep
 *         a pair's high half, counted), U+0000 on the last unit written;
 *  -115   the value's text is not valid UTF-8, binary bytes are not valid
 *         UTF-16 (odd length, U+FFFE, U+FFFF; the units before stay, the
 *         result length counts them), or the UTF-8 locale cannot be
 *         made;
 *  -106   both pad flags;
 *  -1     no memory for a work buffer (character text that a routine
 *         registered for its set and UTF-8, the process-wide handle or a
 *         set without a converter takes through UTF-8; text that the
 *         Unicode library converts goes into UTF-16 a piece at a time and
 *         needs none, whatever its length);
 * and the first step's own codes (the destination then untouched, the
 * result length as that step reported it).  A negative room is a
 * programming error; so is a source length below 1 for character, binary
 * and image sources.  keln_i8tounichar, keln_ui2tounichar,
 * keln_ui4tounichar and keln_ui8tounichar are reached through the
 * conversion table only.  Any thread may call them; the date, time and
 * character members take the context's localisation mutex. */
#define KEL_UNI_MEMBER_DECL(name) \
    KEL_API int32_t name(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, \
                         const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);
KEL_UNI_MEMBER_DECL(keln_bittounichar)
KEL_UNI_MEMBER_DECL(keln_i1tounichar)
KEL_UNI_MEMBER_DECL(keln_i2tounichar)
KEL_UNI_MEMBER_DECL(keln_i4tounichar)
KEL_UNI_MEMBER_DECL(keln_flt4tounichar)
KEL_UNI_MEMBER_DECL(keln_flt8tounichar)
KEL_UNI_MEMBER_DECL(keln_numtounichar)
KEL_UNI_MEMBER_DECL(keln_mny4tounichar)
KEL_UNI_MEMBER_DECL(keln_moneytounichar)
KEL_UNI_MEMBER_DECL(keln_date4tounichar)
KEL_UNI_MEMBER_DECL(keln_datetimetounichar)
KEL_UNI_MEMBER_DECL(keln_chartounichar)
KEL_UNI_MEMBER_DECL(keln_texttounichar)
KEL_UNI_MEMBER_DECL(keln_dateatounichar)
KEL_UNI_MEMBER_DECL(keln_timeatounichar)
KEL_UNI_MEMBER_DECL(keln_bintounichar)
KEL_UNI_MEMBER_DECL(keln_imagetounichar)
KEL_UNI_MEMBER_DECL(keln_varchartounichar)
KEL_UNI_MEMBER_DECL(keln_varbintounichar)
#undef KEL_UNI_MEMBER_DECL

KEL_END_DECLS

#endif /* KEL_CONV_H */
