/*
 * kel_nobounds.h - the no-bounds conversions: type-pair conversions named
 * kelnb_<source>to<destination> that leave every check to the caller.
 *
 * A member takes the conversion settings (kelnb_conv_ctx), a source value
 * and a destination value (kelnb_value, the exact-numeric engine's
 * descriptor, kel_numeric.h) and returns 1 or a negative conversion code.
 * It tests no pointer and no datatype and consults no locale: the caller
 * picks the member by name and guarantees that the three pointers are
 * valid, that the source data holds a value of the member's source type
 * (fixed-size sources at their full size) and that the destination data
 * holds the room its type or its maximum length says.  Breaking these is
 * undefined behaviour, never a code.  Both records are the caller's; the
 * members keep no state, allocate nothing and take no lock, so any number
 * of threads may call them at once on distinct destinations.
 *
 * Of a value the members read: data always; len_bytes of a text source;
 * maxlen_bytes of a text or exact-numeric destination; precision and scale
 * of an exact-numeric destination; token of a kelnb_anytofixed destination.
 * They write len_bytes and the bytes at data.  A fixed-size destination
 * receives 1, 2, 4 or 8 bytes whatever its maximum length.  An
 * exact-numeric destination receives keln_num_getlen(precision) bytes, the
 * sign byte then the big-endian magnitude of value x 10^scale; its length
 * becomes its maximum length, which should equal that byte count.
 *
 * Return codes (KEL_E_* of kel_base.h):
 *   1     success
 *  -101   out of the destination's range (the nearest limit stored where a
 *         member says so), text without room, engine overflow
 *  -102   a nonzero float text that is 0 in the destination; an exact
 *         numeric below the range of an 8-byte integer (any negative one
 *         for an unsigned one)
 *  -103   exact-numeric destination precision outside 1 to 77
 *  -104   exact-numeric destination scale above 77
 *  -105   text that is no number, money, date or hexadecimal value, or of
 *         1024 bytes or more for a float or exact numeric; hexadecimal
 *         room below 2 bytes
 *  -106   conflicting format flags (only when a text result is finished)
 *  -107   a source outside its own domain (a bit other than 0 and 1; an
 *         exact numeric of precision 0 or above 77, scale above 77 or a
 *         length outside 2 to 33; a raw copy that gives an infinite or
 *         not-a-number float)
 *  -113   truncated (a raw copy cut to the room; hexadecimal digits beyond
 *         the destination's width; a fraction dropped, or digits beyond an
 *         exact-numeric scale without the rounding option)
 *  -114   a date style the formatters do not know
 *  -115   a character-set conversion between text values of different
 *         identities, which the family does not make
 * A failure code never undoes what was written before it.
 */
#ifndef KEL_NOBOUNDS_H
#define KEL_NOBOUNDS_H

#include "kel_base.h"
#include "kel_charattr.h"
#include "kel_datetime.h"
#include "kel_numeric.h"

KEL_BEGIN_DECLS

/* Format flags (kelnb_conv_ctx.flags). */
#define KELNB_FMT_NULLTERM 0x1 /* NUL-terminate a text result */
#define KELNB_FMT_PADZERO  0x2 /* pad with zero bytes up to the maximum length */
#define KELNB_FMT_PADBLANK 0x4 /* pad a text or fixed result with blanks */
#define KELNB_FMT_RIGHT    0x8 /* with 0x4: right-align a text result */

/* Options (kelnb_conv_ctx.options). */
#define KELNB_OPT_ROUND    0x1 /* a conversion to an exact numeric may round */

/* The settings of a conversion, 64 bytes, layout fixed:
 *   offset  0  caller      16 bytes of the caller's, never read
 *   offset 16  flags       KELNB_FMT_*
 *   offset 20  style       date style, or the money text options word
 *   offset 24  options     KELNB_OPT_*
 *   offset 32  months      the 12 full month names the date parsers accept
 *   offset 40  short_months  the 12 short month names
 *   offset 48  date_order  1 to 6: mdy, dmy, ymd, ydm, myd, dym
 *   offset 56  attr        attributes of the character set of every text
 *                          value; null: single-byte ASCII digits and signs */
typedef struct kelnb_conv_ctx {
    uint8_t caller[16];
    uint32_t flags;
    uint32_t style;
    uint32_t options;
    const char *const *months;
    const char *const *short_months;
    uint32_t date_order;
    const kel_char_attrib *attr;
} kelnb_conv_ctx;

/* Raw copies: min(source length, destination maximum length) bytes (0 for
 * a negative one) copied and set as the destination length; -113 when that
 * is below the source length (nothing padded).  kelnb_anytofixed then pads
 * the room with zero bytes (flag 0x2, which wins) or blanks (0x4), and
 * returns -107 when the destination token is 0x3B (flt4) or 0x3E (flt8)
 * and the 4 or 8 copied bytes are not a finite float (bytes and length
 * stay as copied); fewer copied bytes are not tested.  kelnb_anytovar pads,
 * terminates and tests nothing.  1 otherwise. */
KEL_API int32_t kelnb_anytofixed(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst);
KEL_API int32_t kelnb_anytovar(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst);

/* ---- Integer and bit sources ------------------------------------------
 * Sources: bit (one byte, 0 or 1; any other byte is -107 with nothing
 * written, but the length of a num destination is set first), i1 (an
 * unsigned byte), i2, i4, i8, ui2, ui4, ui8, native byte order, unaligned
 * allowed; the source length is not read.
 *
 * Integer destinations: the value, or beside -101 the nearest limit of the
 * destination (0 below an unsigned one); length the destination's size,
 * but 0 after a failure of kelnb_i2toui2, kelnb_i2toui4 and kelnb_i2toui8.
 * bit: 0 for 0, 1 for any other value.
 * flt4, flt8: the nearest float (ties to even); an i8 from
 * 9223370000000000000 (flt4) or 9223372036854769700 (flt8) on, and a ui8
 * from 18446700000000000000 (flt4) or 18446744073709500000 (flt8) on, give
 * the fixed value just below 2^63 or 2^64 that rounding gives there.
 * num: the length becomes the maximum length; -103 or -104 for a bad
 * precision or scale, -101 for a maximum length below the precision's byte
 * count (nothing written) or a value that does not fit the precision at
 * the scale (the bytes then open).
 * mny4, money: value x 10000; -101 beyond the range with the nearest
 * limit stored.
 * char: the decimal text (a minus sign for negative values); -101 with
 * nothing copied when it does not fit, or when flag 0x1 finds no room for
 * the NUL (the length then the smaller of the text length and the room).
 * With 0x4 and 0x8 the text stands in the last bytes of the room, blanks
 * before it.  Then finished by the flags: 0x1 a NUL after the text (or, with
 * 0x4, in the last byte of the room), 0x2 zero bytes, 0x4 blanks, up to the
 * maximum length, which becomes the length; 0x2 with 0x4, or 0x8 with 0x4
 * and 0x1, is -106 after the text was copied.  The bit writes its digit
 * whenever the room is at least 1 byte, its length 1, before the finish.
 * varchar: the text without terminator or padding; -101 with nothing
 * copied when it does not fit (the length the room, 0 for none). */
#define KELNB_MEMBER_DECL(name) \
    KEL_API int32_t name(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst);
KELNB_MEMBER_DECL(kelnb_bittobit)
KELNB_MEMBER_DECL(kelnb_bittoi1)
KELNB_MEMBER_DECL(kelnb_bittoi2)
KELNB_MEMBER_DECL(kelnb_bittoi4)
KELNB_MEMBER_DECL(kelnb_bittoi8)
KELNB_MEMBER_DECL(kelnb_bittoui2)
KELNB_MEMBER_DECL(kelnb_bittoui4)
KELNB_MEMBER_DECL(kelnb_bittoui8)
KELNB_MEMBER_DECL(kelnb_bittoflt4)
KELNB_MEMBER_DECL(kelnb_bittoflt8)
KELNB_MEMBER_DECL(kelnb_bittonum)
KELNB_MEMBER_DECL(kelnb_bittomny4)
KELNB_MEMBER_DECL(kelnb_bittomoney)
KELNB_MEMBER_DECL(kelnb_bittochar)
KELNB_MEMBER_DECL(kelnb_bittovarchar)
KELNB_MEMBER_DECL(kelnb_i1tobit)
KELNB_MEMBER_DECL(kelnb_i1toi1)
KELNB_MEMBER_DECL(kelnb_i1toi2)
KELNB_MEMBER_DECL(kelnb_i1toi4)
KELNB_MEMBER_DECL(kelnb_i1toi8)
KELNB_MEMBER_DECL(kelnb_i1toui2)
KELNB_MEMBER_DECL(kelnb_i1toui4)
KELNB_MEMBER_DECL(kelnb_i1toui8)
KELNB_MEMBER_DECL(kelnb_i1toflt4)
KELNB_MEMBER_DECL(kelnb_i1toflt8)
KELNB_MEMBER_DECL(kelnb_i1tonum)
KELNB_MEMBER_DECL(kelnb_i1tomny4)
KELNB_MEMBER_DECL(kelnb_i1tomoney)
KELNB_MEMBER_DECL(kelnb_i1tochar)
KELNB_MEMBER_DECL(kelnb_i1tovarchar)
KELNB_MEMBER_DECL(kelnb_i2tobit)
KELNB_MEMBER_DECL(kelnb_i2toi1)
KELNB_MEMBER_DECL(kelnb_i2toi2)
KELNB_MEMBER_DECL(kelnb_i2toi4)
KELNB_MEMBER_DECL(kelnb_i2toi8)
KELNB_MEMBER_DECL(kelnb_i2toui2)
KELNB_MEMBER_DECL(kelnb_i2toui4)
KELNB_MEMBER_DECL(kelnb_i2toui8)
KELNB_MEMBER_DECL(kelnb_i2toflt4)
KELNB_MEMBER_DECL(kelnb_i2toflt8)
KELNB_MEMBER_DECL(kelnb_i2tonum)
KELNB_MEMBER_DECL(kelnb_i2tomny4)
KELNB_MEMBER_DECL(kelnb_i2tomoney)
KELNB_MEMBER_DECL(kelnb_i2tochar)
KELNB_MEMBER_DECL(kelnb_i2tovarchar)
KELNB_MEMBER_DECL(kelnb_i4tobit)
KELNB_MEMBER_DECL(kelnb_i4toi1)
KELNB_MEMBER_DECL(kelnb_i4toi2)
KELNB_MEMBER_DECL(kelnb_i4toi4)
KELNB_MEMBER_DECL(kelnb_i4toi8)
KELNB_MEMBER_DECL(kelnb_i4toui2)
KELNB_MEMBER_DECL(kelnb_i4toui4)
KELNB_MEMBER_DECL(kelnb_i4toui8)
KELNB_MEMBER_DECL(kelnb_i4toflt4)
KELNB_MEMBER_DECL(kelnb_i4toflt8)
KELNB_MEMBER_DECL(kelnb_i4tonum)
KELNB_MEMBER_DECL(kelnb_i4tomny4)
KELNB_MEMBER_DECL(kelnb_i4tomoney)
KELNB_MEMBER_DECL(kelnb_i4tochar)
KELNB_MEMBER_DECL(kelnb_i4tovarchar)
KELNB_MEMBER_DECL(kelnb_i8tobit)
KELNB_MEMBER_DECL(kelnb_i8toi1)
KELNB_MEMBER_DECL(kelnb_i8toi2)
KELNB_MEMBER_DECL(kelnb_i8toi4)
KELNB_MEMBER_DECL(kelnb_i8toi8)
KELNB_MEMBER_DECL(kelnb_i8toui2)
KELNB_MEMBER_DECL(kelnb_i8toui4)
KELNB_MEMBER_DECL(kelnb_i8toui8)
KELNB_MEMBER_DECL(kelnb_i8toflt4)
KELNB_MEMBER_DECL(kelnb_i8toflt8)
KELNB_MEMBER_DECL(kelnb_i8tonum)
KELNB_MEMBER_DECL(kelnb_i8tomny4)
KELNB_MEMBER_DECL(kelnb_i8tomoney)
KELNB_MEMBER_DECL(kelnb_i8tochar)
KELNB_MEMBER_DECL(kelnb_i8tovarchar)
KELNB_MEMBER_DECL(kelnb_ui2tobit)
KELNB_MEMBER_DECL(kelnb_ui2toi1)
KELNB_MEMBER_DECL(kelnb_ui2toi2)
KELNB_MEMBER_DECL(kelnb_ui2toi4)
KELNB_MEMBER_DECL(kelnb_ui2toi8)
KELNB_MEMBER_DECL(kelnb_ui2toui2)
KELNB_MEMBER_DECL(kelnb_ui2toui4)
KELNB_MEMBER_DECL(kelnb_ui2toui8)
KELNB_MEMBER_DECL(kelnb_ui2toflt4)
KELNB_MEMBER_DECL(kelnb_ui2toflt8)
KELNB_MEMBER_DECL(kelnb_ui2tonum)
KELNB_MEMBER_DECL(kelnb_ui2tomny4)
KELNB_MEMBER_DECL(kelnb_ui2tomoney)
KELNB_MEMBER_DECL(kelnb_ui2tochar)
KELNB_MEMBER_DECL(kelnb_ui2tovarchar)
KELNB_MEMBER_DECL(kelnb_ui4tobit)
KELNB_MEMBER_DECL(kelnb_ui4toi1)
KELNB_MEMBER_DECL(kelnb_ui4toi2)
KELNB_MEMBER_DECL(kelnb_ui4toi4)
KELNB_MEMBER_DECL(kelnb_ui4toi8)
KELNB_MEMBER_DECL(kelnb_ui4toui2)
KELNB_MEMBER_DECL(kelnb_ui4toui4)
KELNB_MEMBER_DECL(kelnb_ui4toui8)
KELNB_MEMBER_DECL(kelnb_ui4toflt4)
KELNB_MEMBER_DECL(kelnb_ui4toflt8)
KELNB_MEMBER_DECL(kelnb_ui4tonum)
KELNB_MEMBER_DECL(kelnb_ui4tomny4)
KELNB_MEMBER_DECL(kelnb_ui4tomoney)
KELNB_MEMBER_DECL(kelnb_ui4tochar)
KELNB_MEMBER_DECL(kelnb_ui4tovarchar)
KELNB_MEMBER_DECL(kelnb_ui8tobit)
KELNB_MEMBER_DECL(kelnb_ui8toi1)
KELNB_MEMBER_DECL(kelnb_ui8toi2)
KELNB_MEMBER_DECL(kelnb_ui8toi4)
KELNB_MEMBER_DECL(kelnb_ui8toi8)
KELNB_MEMBER_DECL(kelnb_ui8toui2)
KELNB_MEMBER_DECL(kelnb_ui8toui4)
KELNB_MEMBER_DECL(kelnb_ui8toui8)
KELNB_MEMBER_DECL(kelnb_ui8toflt4)
KELNB_MEMBER_DECL(kelnb_ui8toflt8)
KELNB_MEMBER_DECL(kelnb_ui8tonum)
KELNB_MEMBER_DECL(kelnb_ui8tomny4)
KELNB_MEMBER_DECL(kelnb_ui8tomoney)
KELNB_MEMBER_DECL(kelnb_ui8tochar)
KELNB_MEMBER_DECL(kelnb_ui8tovarchar)

/* ---- Hexadecimal text --------------------------------------------------
 * To text: the 32 or 64 bits of the integer as upper-case hexadecimal
 * digits, right-aligned and zero-filled in a room of maximum length m:
 * m - 1 characters, then a NUL in the last byte; the length is not
 * written.  -105 for a room below 2 or a null data pointer (nothing
 * written); -101 when the digits need more room (the low digits and the
 * NUL written, the positions to their left untouched).
 * From text: at most 255 bytes (-101 above, nothing written), folded to
 * ASCII through the context's character attributes (null: taken as
 * they are), an optional 0x or 0X prefix, leading zeros, then at most 8 or
 * 16 digits of either case.  1 with the value and length 4 or 8; -113 when
 * more digits follow (the value of the first 8 or 16 kept); -105 for any
 * other character, blanks included (value 0, length 0).  An empty text or
 * a bare prefix is 0.  The unsigned members are the signed ones. */
KELNB_MEMBER_DECL(kelnb_i4tohex)
KELNB_MEMBER_DECL(kelnb_i8tohex)
KELNB_MEMBER_DECL(kelnb_ui4tohex)
KELNB_MEMBER_DECL(kelnb_ui8tohex)
KELNB_MEMBER_DECL(kelnb_hextoi4)
KELNB_MEMBER_DECL(kelnb_hextoi8)
KELNB_MEMBER_DECL(kelnb_hextoui4)
KELNB_MEMBER_DECL(kelnb_hextoui8)

/* ---- Float sources ------------------------------------------------------
 * Sources: flt4 (IEEE single, widened exactly to a double for every test
 * and computation) and flt8 (IEEE double), native byte order, unaligned
 * allowed; the source length is not read.
 *
 * Integer destinations: the value truncated toward zero when it lies
 * between the destination's smallest and largest value, compared exactly
 * (-2^63 into i8 converts, 255.5 into i1 and -0.5 into ui2 do not);
 * beyond, the nearest limit (0 below an unsigned one, i1 included) and
 * -101, an infinity alike; a NaN is -107 with nothing stored.
 * bit: 0 for +0 and -0, 1 for any other value, a NaN included.
 * flt4 from flt8: beyond the largest single, that single of the value's
 * sign and -101; otherwise the nearest single (ties to even, a NaN stays a
 * NaN).  flt4 to flt8 is exact; flt4 to flt4 and flt8 to flt8 copy the
 * bytes.
 * num: the length becomes the maximum length; -103 or -104 for a bad
 * precision or scale; -101 for a maximum length below the precision's byte
 * count (nothing written) or a value that does not fit the precision;
 * -107 for an infinity or a NaN (nothing written).  The value is read from
 * its 17-digit text at the destination scale, rounded half away from zero.
 * mny4, money: the value rounded half away from zero to ten-thousandths;
 * beyond the 8-byte range 0 and -101; 4-byte money beyond its own range
 * the nearest limit and -101; a NaN -107 with nothing stored.
 * char, varchar: the text of printf's "%.17g" in the C locale, a zero of
 * either sign as 0, "0." shortened to "." (0.5 gives .5), ".0" appended
 * to a text with neither point nor exponent (3 gives 3.0); an infinity is
 * inf or -inf, a NaN nan.  At most 24 characters.  Room, flags and codes
 * as for the integer sources.
 * Length beside a failure: the flt4 members to i1, i2, i4, num, mny4,
 * money, char and varchar set it to 0 when the value is not stored (-101,
 * -107); every other member keeps the length it set (the destination's
 * size, the maximum length, or for text the smaller of the text length and
 * the room). */
KELNB_MEMBER_DECL(kelnb_flt4tobit)
KELNB_MEMBER_DECL(kelnb_flt4toi1)
KELNB_MEMBER_DECL(kelnb_flt4toi2)
KELNB_MEMBER_DECL(kelnb_flt4toi4)
KELNB_MEMBER_DECL(kelnb_flt4toi8)
KELNB_MEMBER_DECL(kelnb_flt4toui2)
KELNB_MEMBER_DECL(kelnb_flt4toui4)
KELNB_MEMBER_DECL(kelnb_flt4toui8)
KELNB_MEMBER_DECL(kelnb_flt4toflt4)
KELNB_MEMBER_DECL(kelnb_flt4toflt8)
KELNB_MEMBER_DECL(kelnb_flt4tonum)
KELNB_MEMBER_DECL(kelnb_flt4tomny4)
KELNB_MEMBER_DECL(kelnb_flt4tomoney)
KELNB_MEMBER_DECL(kelnb_flt4tochar)
KELNB_MEMBER_DECL(kelnb_flt4tovarchar)
KELNB_MEMBER_DECL(kelnb_flt8tobit)
KELNB_MEMBER_DECL(kelnb_flt8toi1)
KELNB_MEMBER_DECL(kelnb_flt8toi2)
KELNB_MEMBER_DECL(kelnb_flt8toi4)
KELNB_MEMBER_DECL(kelnb_flt8toi8)
KELNB_MEMBER_DECL(kelnb_flt8toui2)
KELNB_MEMBER_DECL(kelnb_flt8toui4)
KELNB_MEMBER_DECL(kelnb_flt8toui8)
KELNB_MEMBER_DECL(kelnb_flt8toflt4)
KELNB_MEMBER_DECL(kelnb_flt8toflt8)
KELNB_MEMBER_DECL(kelnb_flt8tonum)
KELNB_MEMBER_DECL(kelnb_flt8tomny4)
KELNB_MEMBER_DECL(kelnb_flt8tomoney)
KELNB_MEMBER_DECL(kelnb_flt8tochar)
KELNB_MEMBER_DECL(kelnb_flt8tovarchar)
/* ---- Date and time sources ----------------------------------------------
 * Sources, read at their full size (the source length is not read), native
 * byte order, unaligned allowed: kel_datetime (named date), kel_date4
 * (date4, time4 in kelnb_bigdatetotime4), kel_datea, kel_timea,
 * kel_bigdatetime (bigdate, bigdatetime) and kel_bigtime (kel_datetime.h).
 * A fixed destination receives its 4 or 8 bytes and its size as length on
 * every path; the value is that of the date engines, as the typed family
 * converts it, with these codes:
 *   -101  outside the destination's range: to date4 (nothing written),
 *         datea before 1753-01-01 to date (day 0 stored), datea outside
 *         years 1 to 9999 to bigdatetime (0 stored), timea to bigdatetime
 *         or bigtime beyond their ranges (the value stored), bigdatetime
 *         outside years 1 to 9999 to date (day 0 at midnight stored)
 *   -102  bigdatetime before 1753-01-01 to date (its day and time stored)
 *   -113  bigdatetime or bigtime to date or timea when microseconds that
 *         are not whole milliseconds were dropped (the value stored)
 * bigdatetime to date4 rounds the time of day once to the nearest minute
 * (from 30 seconds on); bigtime to bigdatetime is the time on 0001-01-01.
 *
 * Text (char, varchar): the source's formatter writes the text straight
 * into the data in the context's style (ctx->style) with its short month
 * names, the maximum length as the room (a negative one counts as 0).
 *   -114  a style the formatters do not know; length untouched
 *   -105  a style with a month name and no short month names; length
 *         untouched
 *   -113  the room cut the text: the cut text stays, the length is the
 *         room, nothing is terminated or padded
 *   1     varchar: the text, its length
 * char then finishes the text by the flags as the integer sources' char
 * members do (with 0x4 and 0x8 it is first moved to the end of the room)
 * and returns the finisher's code.  The time-only sources write styles 0
 * and 9 as the time alone, 100 and 109 with the date of their day
 * (1900-01-01 for timea, 0001-01-01 for bigtime), and the date-only styles
 * as one NUL byte of length 1; datea writes styles 0 and 9 as the date
 * alone. */
KELNB_MEMBER_DECL(kelnb_bigdatetobigdate)
KELNB_MEMBER_DECL(kelnb_bigdatetobigtime)
KELNB_MEMBER_DECL(kelnb_bigdatetodate)
KELNB_MEMBER_DECL(kelnb_bigdatetodatea)
KELNB_MEMBER_DECL(kelnb_bigdatetotime4)
KELNB_MEMBER_DECL(kelnb_bigdatetotimea)
KELNB_MEMBER_DECL(kelnb_bigdatetimetochar)
KELNB_MEMBER_DECL(kelnb_bigdatetimetovarchar)
KELNB_MEMBER_DECL(kelnb_bigtimetobigtime)
KELNB_MEMBER_DECL(kelnb_bigtimetobigdatetime)
KELNB_MEMBER_DECL(kelnb_bigtimetodate)
KELNB_MEMBER_DECL(kelnb_bigtimetodate4)
KELNB_MEMBER_DECL(kelnb_bigtimetotimea)
KELNB_MEMBER_DECL(kelnb_bigtimetochar)
KELNB_MEMBER_DECL(kelnb_datetodate)
KELNB_MEMBER_DECL(kelnb_datetodate4)
KELNB_MEMBER_DECL(kelnb_datetobigdatetime)
KELNB_MEMBER_DECL(kelnb_datetobigtime)
KELNB_MEMBER_DECL(kelnb_datetodatea)
KELNB_MEMBER_DECL(kelnb_datetotimea)
KELNB_MEMBER_DECL(kelnb_datetochar)
KELNB_MEMBER_DECL(kelnb_datetovarchar)
KELNB_MEMBER_DECL(kelnb_date4todate4)
KELNB_MEMBER_DECL(kelnb_date4todate)
KELNB_MEMBER_DECL(kelnb_date4tobigdatetime)
KELNB_MEMBER_DECL(kelnb_date4todatea)
KELNB_MEMBER_DECL(kelnb_date4totimea)
KELNB_MEMBER_DECL(kelnb_date4tobigtime)
KELNB_MEMBER_DECL(kelnb_date4tochar)
KELNB_MEMBER_DECL(kelnb_date4tovarchar)
KELNB_MEMBER_DECL(kelnb_dateatodatea)
KELNB_MEMBER_DECL(kelnb_dateatodate)
KELNB_MEMBER_DECL(kelnb_dateatobigdatetime)
KELNB_MEMBER_DECL(kelnb_dateatodate4)
KELNB_MEMBER_DECL(kelnb_dateatochar)
KELNB_MEMBER_DECL(kelnb_timeatotimea)
KELNB_MEMBER_DECL(kelnb_timeatodate)
KELNB_MEMBER_DECL(kelnb_timeatobigdatetime)
KELNB_MEMBER_DECL(kelnb_timeatobigtime)
KELNB_MEMBER_DECL(kelnb_timeatodate4)
KELNB_MEMBER_DECL(kelnb_timeatochar)

/* ---- Text and binary sources -------------------------------------------
 * Text (char and varchar alike): the source's len_bytes bytes (a negative
 * length counts as 0), no terminator read, in the set the context's
 * character attributes describe (null: single-byte, ASCII digits, signs
 * and blanks).  The destination length becomes the destination's size
 * first, on every path, except as said below.
 * Integers: the kel__chto*_mb reader of the width (kel_numtext.h); -105
 * syntax, -101 out of range, 1 otherwise (empty and blank text give 0);
 * the destination holds what the reader stored (the low bits of an
 * out-of-range value for chartoi1, chartoi2, chartoui2).  varchartoi1,
 * varchartoi2 and varchartoui2 read through the 32-bit readers and write
 * nothing beside any failure.
 * bit: blanks, "+" and "-" with at most one sign, decimal digits, blanks:
 * 1 when a digit is nonzero, else 0; anything else -105, nothing written.
 * flt4, flt8: the text up to its first NUL, folded to ASCII, read as a
 * decimal number in the C locale (no "inf", "nan" or hexadecimal forms);
 * -105 for a negative length, 1024 bytes or more, or no number (flt8 then
 * holds the value of the number the text opens with, 0 for none; flt4 is
 * untouched); -101 with the largest finite value of the sign beyond the
 * range (flt4: beyond 3.4028234663852886e38); -102 with 0 for a nonzero
 * number that is 0 in the destination.  chartoflt4 leaves the length 0
 * on every failure.
 * num: the length becomes the maximum length; -103, -104 for a bad
 * precision or scale; -101 with nothing written for a maximum length below
 * keln_num_getlen(precision); -105 for 1024 bytes or more or no number;
 * -101 when it does not fit; digits past the scale: -113, or rounded half
 * away from zero and 1 with KELNB_OPT_ROUND.
 * mny4, money: kel__mny4fromchar_mb, kel__mnyfromchar_mb: -101 beyond the
 * range, -105 no money; the destination holds what the reader stored.
 * date4, datetime, datea, timea, bigdatetime, bigtime: the date parsers
 * (kel_dateparse.h) with the context's style, date order, month names,
 * short month names and attributes: -105 not a date or time, -101 a value
 * outside the form; datetime and timea -113 when a fraction was rounded.
 * char, varchar: at most the maximum length, cut after a whole character
 * of a multibyte set; the length is the copied count; -113 when the text
 * was cut (then nothing more is done).  A char result is then finished by
 * the flags as the integer members' (right-aligned with 0x4 and 0x8), a
 * missing room for its NUL giving -113.  Text between different
 * charset identities is not converted: a broken invariant (kel_bomb).
 * Binary: bintobit 1 when any byte is nonzero, else 0.  bintonum: -103,
 * -104 for a bad precision or scale, -101 for a maximum length outside
 * keln_num_getlen(precision) to 33, -107 for an empty source or a first
 * byte other than 0 and 1, -101 when the magnitude of the bytes that fit
 * exceeds the precision (nothing written, length untouched); else those
 * bytes copied unpadded, their count the length, -113 when the source was
 * longer.  bintodate (a kel_datetime), bintodatea, bintotimea,
 * bintobigdatetime, bintobigtime: at most the form's size copied; fewer
 * bytes, or bytes outside the form's domain, give -107 with the length 0
 * (the bytes stay); else the length is the size, -113 when the source was
 * longer. */
KELNB_MEMBER_DECL(kelnb_chartobit)
KELNB_MEMBER_DECL(kelnb_chartoi1)
KELNB_MEMBER_DECL(kelnb_chartoi2)
KELNB_MEMBER_DECL(kelnb_chartoi4)
KELNB_MEMBER_DECL(kelnb_chartoi8)
KELNB_MEMBER_DECL(kelnb_chartoui2)
KELNB_MEMBER_DECL(kelnb_chartoui4)
KELNB_MEMBER_DECL(kelnb_chartoui8)
KELNB_MEMBER_DECL(kelnb_chartoflt4)
KELNB_MEMBER_DECL(kelnb_chartoflt8)
KELNB_MEMBER_DECL(kelnb_chartonum)
KELNB_MEMBER_DECL(kelnb_chartomny4)
KELNB_MEMBER_DECL(kelnb_chartomoney)
KELNB_MEMBER_DECL(kelnb_chartochar)
KELNB_MEMBER_DECL(kelnb_chartovarchar)
KELNB_MEMBER_DECL(kelnb_chartodate4)
KELNB_MEMBER_DECL(kelnb_chartodatetime)
KELNB_MEMBER_DECL(kelnb_chartodatea)
KELNB_MEMBER_DECL(kelnb_chartotimea)
KELNB_MEMBER_DECL(kelnb_chartobigdatetime)
KELNB_MEMBER_DECL(kelnb_chartobigtime)
KELNB_MEMBER_DECL(kelnb_varchartobit)
KELNB_MEMBER_DECL(kelnb_varchartoi1)
KELNB_MEMBER_DECL(kelnb_varchartoi2)
KELNB_MEMBER_DECL(kelnb_varchartoi4)
KELNB_MEMBER_DECL(kelnb_varchartoi8)
KELNB_MEMBER_DECL(kelnb_varchartoui2)
KELNB_MEMBER_DECL(kelnb_varchartoui4)
KELNB_MEMBER_DECL(kelnb_varchartoui8)
KELNB_MEMBER_DECL(kelnb_varchartoflt4)
KELNB_MEMBER_DECL(kelnb_varchartoflt8)
KELNB_MEMBER_DECL(kelnb_varchartonum)
KELNB_MEMBER_DECL(kelnb_varchartomny4)
KELNB_MEMBER_DECL(kelnb_varchartomoney)
KELNB_MEMBER_DECL(kelnb_varchartochar)
KELNB_MEMBER_DECL(kelnb_varchartovarchar)
KELNB_MEMBER_DECL(kelnb_varchartodate4)
KELNB_MEMBER_DECL(kelnb_varchartodatetime)
KELNB_MEMBER_DECL(kelnb_bintobit)
KELNB_MEMBER_DECL(kelnb_bintonum)
KELNB_MEMBER_DECL(kelnb_bintodate)
KELNB_MEMBER_DECL(kelnb_bintodatea)
KELNB_MEMBER_DECL(kelnb_bintotimea)
KELNB_MEMBER_DECL(kelnb_bintobigdatetime)
KELNB_MEMBER_DECL(kelnb_bintobigtime)
/* ---- Money and exact-numeric sources ------------------------------------
 * Sources: mny4 (a signed 32-bit count of ten-thousandths) and money (the
 * signed high word, then the unsigned low word), native byte order,
 * unaligned allowed, the length not read; num: the record itself, its
 * precision 1 to 77, scale 0 to 77 and length 2 to 33 (sign byte included),
 * the data a sign byte (0 positive) and the big-endian magnitude of value x
 * 10^scale.  A num source outside that is -107 with nothing written.
 *
 * Integers from money: the value rounded half away from zero.  i1, i2: the
 * nearest limit and -101 beyond the destination, but an 8-byte value beyond
 * the 32-bit range is -101 with nothing written; i4: the limit and -101
 * beyond it; i8 always fits; ui2, ui4, ui8: any negative value (-0.4 too) is
 * -101 with nothing written, above the range the upper limit and -101 (an
 * 8-byte value beyond 32 bits into ui2 writes nothing).
 * Integers from num: the value compared with the destination's limits
 * exactly (the nearest limit and -101 beyond them, -102 below i8 and ui8,
 * where any negative value is below), else truncated towards zero, -113
 * when a fraction was dropped.
 * bit: 0 for zero, else 1.  flt4, flt8: the value correctly rounded (ties
 * to even); a num beyond the largest single gives it with its sign and -101.
 * num: the length becomes the maximum length (from num: the used length of
 * a valid destination precision); -103 or -104 for the destination, -101
 * for a maximum length below the precision's bytes or a value that does not
 * fit (8-byte money then writes the largest magnitude of the destination
 * with the value's sign).  Digits beyond the destination scale: 8-byte money
 * rounds half away from zero; mny4 and num round with KELNB_OPT_ROUND and
 * otherwise store the cut value and return -113.
 * mny4, money: from money copied, widened or clamped (the limit and -101);
 * from num rounded half away from zero to four decimals, -101 with nothing
 * written beyond 8-byte money, the 4-byte limit and -101 beyond 4 bytes.
 * char, varchar from money: the money text (a '-', the digits, grouped by
 * commas when the style word's low byte is 1, a point and the number of
 * decimals its bits 8 and up give, 0 meaning 2, at most 4); the start of it
 * that fits is copied (at the end of the room with 0x4 and 0x8 for char),
 * -101 when cut, else char is finished by the flags.
 * char, varchar from num: all the scale digits; cut to the room: -113 when
 * the integer part was kept, else -101; char is finished by the flags. */
KELNB_MEMBER_DECL(kelnb_mny4tobit)
KELNB_MEMBER_DECL(kelnb_mny4toi1)
KELNB_MEMBER_DECL(kelnb_mny4toi2)
KELNB_MEMBER_DECL(kelnb_mny4toi4)
KELNB_MEMBER_DECL(kelnb_mny4toi8)
KELNB_MEMBER_DECL(kelnb_mny4toui2)
KELNB_MEMBER_DECL(kelnb_mny4toui4)
KELNB_MEMBER_DECL(kelnb_mny4toui8)
KELNB_MEMBER_DECL(kelnb_mny4toflt4)
KELNB_MEMBER_DECL(kelnb_mny4toflt8)
KELNB_MEMBER_DECL(kelnb_mny4tonum)
KELNB_MEMBER_DECL(kelnb_mny4tomny4)
KELNB_MEMBER_DECL(kelnb_mny4tomoney)
KELNB_MEMBER_DECL(kelnb_mny4tochar)
KELNB_MEMBER_DECL(kelnb_mny4tovarchar)
KELNB_MEMBER_DECL(kelnb_moneytobit)
KELNB_MEMBER_DECL(kelnb_moneytoi1)
KELNB_MEMBER_DECL(kelnb_moneytoi2)
KELNB_MEMBER_DECL(kelnb_moneytoi4)
KELNB_MEMBER_DECL(kelnb_moneytoi8)
KELNB_MEMBER_DECL(kelnb_moneytoui2)
KELNB_MEMBER_DECL(kelnb_moneytoui4)
KELNB_MEMBER_DECL(kelnb_moneytoui8)
KELNB_MEMBER_DECL(kelnb_moneytoflt4)
KELNB_MEMBER_DECL(kelnb_moneytoflt8)
KELNB_MEMBER_DECL(kelnb_moneytonum)
KELNB_MEMBER_DECL(kelnb_moneytomny4)
KELNB_MEMBER_DECL(kelnb_moneytomoney)
KELNB_MEMBER_DECL(kelnb_moneytochar)
KELNB_MEMBER_DECL(kelnb_moneytovarchar)
KELNB_MEMBER_DECL(kelnb_numtobit)
KELNB_MEMBER_DECL(kelnb_numtoi1)
KELNB_MEMBER_DECL(kelnb_numtoi2)
KELNB_MEMBER_DECL(kelnb_numtoi4)
KELNB_MEMBER_DECL(kelnb_numtoi8)
KELNB_MEMBER_DECL(kelnb_numtoui2)
KELNB_MEMBER_DECL(kelnb_numtoui4)
KELNB_MEMBER_DECL(kelnb_numtoui8)
KELNB_MEMBER_DECL(kelnb_numtoflt4)
KELNB_MEMBER_DECL(kelnb_numtoflt8)
KELNB_MEMBER_DECL(kelnb_numtonum)
KELNB_MEMBER_DECL(kelnb_numtomny4)
KELNB_MEMBER_DECL(kelnb_numtomoney)
KELNB_MEMBER_DECL(kelnb_numtochar)
KELNB_MEMBER_DECL(kelnb_numtovarchar)

KEL_END_DECLS

#endif /* KEL_NOBOUNDS_H */
