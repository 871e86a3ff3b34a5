/*
 * kel_numeric.h - the exact-numeric engine: decimal numbers of up to 77
 * digits held as a sign byte and a big-endian base-256 magnitude.
 *
 * A stored value (kel_numeric) is a precision, a scale and an array whose
 * first keln_num_getlen(precision) bytes are the value: byte 0 the sign
 * (0 positive, anything else negative; the engine writes only 0 or 1), then
 * the magnitude, an unsigned integer equal to the value times 10^scale,
 * most significant byte first.  A valid value has magnitude below
 * 10^precision.  Byte lengths (sign byte included) run from 2 (precision 1
 * or 2) to 33 (precision 75 to 77).  A zero magnitude with sign 1 (negative
 * zero) compares equal to zero and prints without a minus.
 *
 * The engine works on descriptors (kel_exctnume) that point at the caller's
 * bytes.  It keeps no state, allocates nothing and takes no lock: any thread
 * may call it on descriptors no other thread writes.
 *
 * Engine result codes (KEL_NUM_*) are small integers; the conversions and
 * the numeric arithmetic interface map them to the library's return codes.
 */
#ifndef KEL_NUMERIC_H
#define KEL_NUMERIC_H

#include "kel_base.h"

KEL_BEGIN_DECLS

/* Limits of the representation. */
#define KEL_NUM_MAXPREC      77 /* most decimal digits of a value */
#define KEL_NUM_MAXSCALE     77 /* most digits after the point */
#define KEL_NUM_MAXLEN       33 /* most bytes of a value, sign byte included */
/* Longest text of a value: a sign, a 0 before the point of a value below 1,
 * the point and 77 digits.  Text buffers hold this plus a terminator. */
#define KEL_NUM_TEXT_MAX     80

/* Engine result codes. */
#define KEL_NUM_OK        0 /* success */
#define KEL_NUM_OVERFLOW  1 /* does not fit its bytes or precision; work area too small */
#define KEL_NUM_BADLEN    2 /* byte length out of range, shift above 77 digits, bad text */
#define KEL_NUM_DIVZERO   3 /* division by zero */
#define KEL_NUM_UNDERFLOW 5 /* float result became zero; integer at its negative limit */
#define KEL_NUM_LOST      6 /* nonzero digits dropped without rounding */

/* A stored exact numeric: 35 bytes, layout fixed. */
typedef struct kel_numeric {
    uint8_t precision; /* decimal digits, 1 to 77 */
    uint8_t scale;     /* digits after the point, 0 to 77 */
    uint8_t array[KEL_NUM_MAXLEN]; /* sign byte, then the magnitude */
} kel_numeric;

/* The engine's working descriptor of a value.  It owns nothing: the caller
 * owns the record and the bytes `data` points at.  The layout is shared with
 * the no-bounds value record, which hands its exact numerics to the engine
 * unchanged; the engine reads and writes only len_bytes, precision, scale and
 * data. */
typedef struct kel_exctnume {
    int32_t len_bytes;    /* byte length of the value, sign byte included */
    uint8_t token;        /* datatype token; not interpreted by the engine */
    int32_t maxlen_bytes; /* room of the data buffer; not interpreted */
    uint8_t precision;    /* decimal digits */
    uint8_t scale;        /* digits after the point */
    int32_t user;         /* the caller's; never read or written */
    const void *charset;  /* character-set identity of text values; not read */
    uint8_t *data;        /* sign byte followed by the magnitude */
} kel_exctnume;

/* ---- Constant tables and their accessors ------------------------------
 * Byte_Power: 78 rows of 34 bytes, row i is 10^i: byte 0 its byte length
 * (1 + the bytes of its minimal magnitude), byte 1 the sign 0, then the
 * minimal big-endian magnitude, the rest zero.  Len_To_Prec: 35 entries,
 * entry n-1 the largest precision n magnitude bytes always hold (n 1 to 32),
 * then three entries of 255.  Prec_To_Len: 78 entries, entry p the byte
 * length of a value of p digits.  The accessors check no bounds. */
KEL_API uint8_t kelb_get_Byte_Power_val(int32_t row, int32_t column);
KEL_API const uint8_t *kelb_get_Byte_Power_ptr(int32_t row, int32_t column);
KEL_API uint8_t kelb_get_Len_To_Prec(int32_t index);
KEL_API uint8_t kelb_get_Prec_To_Len(int32_t precision);
/* Kept for old callers: always 0.0. */
KEL_API double kelb_get_Flt_Power(int32_t index);
KEL_API double kelb_get_Flt_256(int32_t index);

/* Byte length (sign byte included) of a value of `precision` digits.
 * A precision outside 1 to 77 is a broken invariant (kel_bomb). */
KEL_API int32_t keln_num_getlen(int32_t precision);
/* Largest precision a value of `len_bytes` bytes holds; 0 for a length of 0
 * or 1.  A length outside 0 to 33 is a broken invariant (kel_bomb). */
KEL_API int32_t keln_num_getprec(int32_t len_bytes);

/* ---- Element routines ------------------------------------------------- */

/* 1 when the magnitude of e equals v (0 to 255), the sign ignored; else 0.
 * kel__exctnume_intcmp(e, 0) is the engine's test for zero. */
KEL_API int32_t kel__exctnume_intcmp(const kel_exctnume *e, int32_t v);
/* Copies the magnitude right-aligned from one byte length to another.
 * Equal lengths: every byte, the raw sign included.  Longer destination: the
 * extra high bytes become 0 and the sign 0 or 1.  Shorter destination: 1 when
 * a dropped high byte is nonzero (the destination then holds the low bytes,
 * its sign byte untouched), else the sign 0 or 1 and 0. */
KEL_API int32_t kel__exctnume_copy(const kel_exctnume *from, kel_exctnume *to);
/* Divides the byte string (*bytes, *len_bytes), its first byte included, by
 * 10 as one big-endian number and returns the remainder 0 to 9.  Then drops
 * one leading byte (advancing *bytes, decrementing *len_bytes) when the
 * second byte is 0 and the length exceeds 2, unless the last byte is 255 and
 * the length would fall to 2.  Callers zero the first byte before the first
 * call so that it stays a zero sign slot. */
KEL_API int32_t kel__exctnume_divby10(uint8_t **bytes, int32_t *len_bytes);
/* Add one unit of the last place to the signed value (inc) or take one away
 * (dec).  0 on success; 1 when the magnitude wraps (inc of a positive value
 * whose bytes are all 0xFF, dec of such a negative value); 2 for a length
 * below 2.  -1 + 1 gives a positive zero; 0 - 1 gives -1. */
KEL_API int32_t kel__exctnume_inc(kel_exctnume *e);
KEL_API int32_t kel__exctnume_dec(kel_exctnume *e);

/* ---- Arithmetic --------------------------------------------------------
 * Destinations are prepared by the caller (length, precision, scale, data);
 * the routines fill the bytes.  Source and destination may be one record. */

/* -1, 0 or 1 as a is below, equal to or above b.  Flag 1: signed values
 * (zeros of either sign are equal); else magnitudes.  Flag 2: the values are
 * compared at one scale, exactly; else the magnitudes as they stand. */
KEL_API int32_t kel__exctnume_cmp(const kel_exctnume *a, const kel_exctnume *b, uint32_t flags);
/* Multiplies the value by 10^shift into dst (or in place when dst is null),
 * dropping digits towards zero for a negative shift.  0; 1 when the result
 * does not fit dst's bytes (or, shifting down, dst's precision), dst then
 * untouched; 2 for a shift beyond 77 either way; 6 when nonzero digits were
 * dropped (the truncated value is stored).  `flag` is not used. */
KEL_API int32_t kel__exctnume_scale(kel_exctnume *src, kel_exctnume *dst, int32_t shift, int32_t flag);
/* 1 when |e| is 10^precision or more, else 0. */
KEL_API int32_t kel__exctnume_checkprecision(const kel_exctnume *e);
/* dst = a + b (op 0) or a - b (op 1).  a and b share one scale; the result
 * is brought from it to dst's scale.  0; 1 when the result does not fit dst's
 * bytes (dst cleared) or precision; 2 or 6 from the rescaling (6: the
 * truncated result stands). */
KEL_API int32_t kel__exctnume_addorsub(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst, uint32_t op);
/* dst = a x b at dst's scale, truncated.  0; 1 when it does not fit dst;
 * 2 when the scales differ by more than 77; 6 when nonzero digits were
 * dropped (the truncated product stands). */
KEL_API int32_t kel__exctnume_mul(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst);
/* dst = a / b at dst's scale, truncated towards zero.  0; 1 when the quotient
 * does not fit dst's bytes or precision, or the scales need a shift beyond 77
 * digits; 3 for a zero divisor (dst untouched).  When rem is not null its
 * len_bytes is set to 0 for an exact division and above 0 otherwise; its
 * other fields are not touched. */
KEL_API int32_t kel__exctnume_div(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst, kel_exctnume *rem);
/* Writes src rounded half away from zero to `newscale` decimals (which may be
 * 0 or negative: tens, hundreds) into dst's bytes, keeping src's scale with
 * the dropped places zero; dst's precision and scale are not touched.
 * 0; 1 when the result does not fit dst's bytes (dst untouched). */
KEL_API int32_t kel__exctnume_round(const kel_exctnume *src, int32_t newscale, kel_exctnume *dst);
/* Writes the integer ceiling (ceiling nonzero) or floor of src into dst:
 * dst's length and precision become src's, its scale 0; dst's bytes must hold
 * src's length.  A zero result is positive.  Always 0. */
KEL_API int32_t kel__exctnume_ceilingfloor(const kel_exctnume *src, kel_exctnume *dst, int32_t ceiling);

/* ---- Conversions -------------------------------------------------------
 * Producers take the destination as its data bytes, their byte length and
 * pointers to a precision and a scale byte.  A precision of 0 or above 77 is
 * not given: the largest precision of the length is stored, and (except for
 * money) a scale of 0.  Lengths outside 2 to 33 give 2. */

/* Writes the text of e so that it ends at buf[size - 1]: an optional '-',
 * the integer digits (at least one), and for a scale above 0 a point and
 * exactly `scale` digits.  No terminator.  Returns the index of the first
 * character, or -1 when the text does not fit (the tail of buf may have been
 * written).  KEL_NUM_TEXT_MAX bytes always suffice for a valid value. */
KEL_API int32_t kel__subexctnumetochar(const kel_exctnume *e, char *buf, int32_t size);
/* Reads `len` bytes of ASCII decimal text (blanks, a sign, digits, one point,
 * an exponent after 'e' or 'E') into the value area (*data, *len_bytes); a
 * length of 0 asks for the whole 33-byte area and is set to 33.  A precision
 * byte of 0 or 78 and above and a scale byte of 78 and above are inferred
 * from the text and written back; with an inferred precision the length and
 * the data pointer are moved so that the value is the last bytes of the
 * area.  The value is the mantissa times ten to the exponent at the scale:
 * a given one, or else as many fraction digits as keep the value within the
 * area's digit count (and the scale within 77).  Digits beyond the scale's
 * place are rounded half away from zero when round_flag is 1 (the text after
 * the first fraction digit beyond it is then not examined).  Returns 0; 1
 * when the value does not fit the precision or the area; 2 for bad text, a
 * shift of more than 77 places, a negative text length or a bad area length;
 * 6 when nonzero digits are lost and round_flag is not 1: with a given
 * scale the value truncated at that scale stands, its sign and an inferred
 * precision written as for 0.  With the scale inferred the same holds
 * when the digits lost are digits before the text's point that a negative
 * exponent moves below the 77th decimal ("15e-78" stands as 1 at scale
 * 77); any other loss leaves the area cleared and the precision and scale
 * bytes as they came.  Never reads text[len] or beyond. */
KEL_API int32_t kel__subchartoexctnume(const char *text, int32_t len, uint8_t **data, int32_t *len_bytes,
                                       uint8_t *precision, uint8_t *scale, int32_t round_flag);
/* *out = the nearest double of e.  0 (a zero value gives +0.0; a length of 0
 * leaves *out untouched); 1 when the text of e does not fit its buffer or the
 * value is beyond the double range (the largest double of its sign stored);
 * 5 when it underflows to zero. */
KEL_API int32_t kel__subexctnumetoflt8(const kel_exctnume *e, double *out);
/* Writes `value` (formatted with 17 significant digits, C locale) into the
 * destination, rounding half away from zero at its scale.  0; 1 when it does
 * not fit the precision; 2 for a not-a-number, an infinity, a value needing a
 * shift of more than 77 digits, or a bad length. */
KEL_API int32_t kel__doubletoexctnume(double value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                      uint8_t *scale);
/* Integers into the destination at its scale.  0; 1 when the value does not
 * fit the bytes or the precision; 2 for a scale above 77 or a bad length.
 * Bytes past len_bytes are not touched. */
KEL_API int32_t kel__longtoexctnume(int32_t value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                    uint8_t *scale);
KEL_API int32_t kel__longlongtoexctnume(int64_t value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                        uint8_t *scale);
KEL_API int32_t kel__ulongtoexctnume(uint32_t value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                     uint8_t *scale);
KEL_API int32_t kel__ulonglongtoexctnume(uint64_t value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                         uint8_t *scale);
/* e truncated towards zero into a 64-bit integer.  0 (a length of 0 leaves
 * *out untouched); signed: 1 with INT64_MAX stored above the range, 5 with
 * INT64_MIN stored below it; unsigned: 5 with 0 stored for any negative
 * value, 1 with UINT64_MAX stored above the range. */
KEL_API int32_t kel__subexctnumetoi8(const kel_exctnume *e, int64_t *out);
KEL_API int32_t kel__subexctnumetoui8(const kel_exctnume *e, uint64_t *out);
/* Readers of the integer part of NUL-terminated text: an optional '-', then
 * (signed reader only) an optional '+' that makes the value positive again,
 * then digits up to the first non-digit.  No digit: errno EINVAL and 0.
 * Out of range: errno ERANGE and the limit in the value's direction (the
 * unsigned reader: 0 with ERANGE for a leading '-'). */
KEL_API int64_t kel__strtoi8(const char *text);
KEL_API uint64_t kel__strtoui8(const char *text);

KEL_END_DECLS

#endif /* KEL_NUMERIC_H */
