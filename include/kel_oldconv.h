/*
 * kel_oldconv.h - the older conversion interface: its variable-length
 * forms, its return codes and the byte utilities kept for earlier callers.
 *
 * The older conversions work on the caller's raw buffers with explicit
 * lengths: (source, srclen, destination, dstlen[, extras]) in, a signed
 * 32-bit result out.  They need no context, no format record and no
 * registry, allocate nothing for the caller and keep no state, so any
 * number of threads may call them at once on distinct destinations.
 *
 * Text forms (dstlen is the destination's room in bytes):
 *   char        dstlen bytes, blank-padded, no terminator; -1 is unbounded
 *   string      text blank-padded to dstlen - 1 bytes, then a NUL; a dstlen
 *               below 1 is unbounded; a dstlen of 1 holds the NUL alone
 *   ntbstring   text then a NUL, no padding, at most dstlen - 1 text bytes;
 *               a dstlen below 1 is unbounded, 1 holds the NUL alone
 *   varychar    a 16-bit length word in machine byte order, then the text;
 *               dstlen is the room after the length word
 *   varybin     the same with bytes
 * A length word never holds more than KEL_VARY_MAXLEN; a varybin length
 * word is read as a signed 16-bit number.
 *
 * A null source pointer, a srclen of 0 or a varying source whose length
 * word is 0 is a null value: the conversion returns KEL_OLD_NULL and
 * writes nothing.
 */
#ifndef KEL_OLDCONV_H
#define KEL_OLDCONV_H

#include "kel_base.h"
#include "kel_charattr.h"

KEL_BEGIN_DECLS

/* The most bytes a varychar or varybin length word counts. */
#define KEL_VARY_MAXLEN 32767

/* Variable-length text: the length word, then that many bytes of text with
 * no terminator.  Callers may lay the record over a smaller buffer; the
 * conversions touch only the bytes their room allows. */
typedef struct kel_varychar {
    int16_t len;                 /* text bytes that follow, 0 to 32767 */
    char str[KEL_VARY_MAXLEN];
} kel_varychar;

/* Variable-length bytes: the length word, then that many bytes. */
typedef struct kel_varybin {
    int16_t len;                 /* bytes that follow, 0 to 32767 */
    unsigned char array[KEL_VARY_MAXLEN];
} kel_varybin;

/* Results of the older conversions: above 0 the bytes written (as each
 * form counts them), else one of these. */
#define KEL_OLD_NULL 0             /* null source, nothing written */
#define KEL_OLD_OVERFLOW (-1)      /* out of range, or no room in dstlen */
#define KEL_OLD_UNDERFLOW (-2)     /* below the range; float text underflow */
#define KEL_OLD_SYNTAX (-3)        /* bad text; date4 range; unusable length */
#define KEL_OLD_NULLSUBST (-5)     /* null substitute longer than the room */
#define KEL_OLD_DOMAIN (-6)        /* outside the destination type's domain */
#define KEL_OLD_PRECISION (-7)     /* precision outside 1 to 77 */
#define KEL_OLD_SCALE (-8)         /* scale outside 0 to 77 */

/* The default of the date-order extra, asked for with a negative id. */
#define KEL_OLD_DATEORDER_DEFAULT (-1)

/* Copies count bytes from src to dst, forwards and one at a time (an
 * overlapping dst above src therefore repeats the first bytes).  A count
 * of 0 or below copies nothing.  Source first, destination second. */
KEL_API void kel_bmove(const void *src, void *dst, int32_t count);

/* Writes count zero bytes at p; a count of 0 or below writes nothing. */
KEL_API void kel__bzero(void *p, int32_t count);

/* Cuts the trailing blanks of the first len bytes of buf, never its first
 * byte, and writes a NUL after the last byte kept (len + 1 bytes of room);
 * returns the address of that NUL.  A len of 0 or below writes the NUL at
 * buf[0]; all-blank text of 1 or more bytes keeps one blank. */
KEL_API char *kel__padntbstring(char *buf, int32_t len);

/* Writes the two lower-case hexadecimal digits of *byte, high nibble
 * first, at out[0] and out[1] (no terminator). */
KEL_API void kel_prhex(const unsigned char *byte, char *out);

/* ---- Shapes of the type-pair members ----------------------------------
 * Every type-pair member takes (source, srclen, destination, dstlen) and
 * returns a signed 32-bit result; some add extras after them.  Each
 * declaration below names its shape. */
#define KEL_OLD_PAIR_DECL(name) \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen);
/* Float to text: nopoint nonzero keeps ".0" off. */
#define KEL_OLD_FLTTEXT_DECL(name) \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen, int32_t nopoint);
/* Multibyte text source: the text's character attributes, null for the
 * built-in code page 850 descriptor. */
#define KEL_OLD_MB_DECL(name)                                                    \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen, \
                         const kel_char_attrib *attrib);
/* Date to text: twelve short month names, null for "Jan" to "Dec". */
#define KEL_OLD_DATETEXT_DECL(name)                                              \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen, \
                         const char *const *shortmonths);
/* Date to text in a given style. */
#define KEL_OLD_DATETEXT_EX_DECL(name)                                           \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen, \
                         const char *const *shortmonths, int32_t style);
/* Text to date: full and short month names (null for the English ones)
 * and a date order id (negative for the default, mdy). */
#define KEL_OLD_TEXTDATE_DECL(name)                                              \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen, \
                         const char *const *months, const char *const *shortmonths, int32_t order);
#define KEL_OLD_MB_TEXTDATE_DECL(name)                                           \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen, \
                         const char *const *months, const char *const *shortmonths, int32_t order, \
                         const kel_char_attrib *attrib);
/* To an exact numeric of the given precision and scale. */
#define KEL_OLD_TONUM_DECL(name)                                                 \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen, \
                         int32_t precision, int32_t scale);
#define KEL_OLD_MB_TONUM_DECL(name)                                              \
    KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen, \
                         int32_t precision, int32_t scale, const kel_char_attrib *attrib);
/* Null setters: the destination, its length, then the substitute (null or
 * a length of 0 for the form's default). */
#define KEL_OLD_NULLSET_DECL(name) \
    KEL_API int32_t name(void *dst, int32_t dstlen, const void *subst, int32_t substlen);
#define KEL_OLD_NUMNULL_DECL(name)                                             \
    KEL_API int32_t name(void *dst, int32_t dstlen, const void *subst, int32_t substlen, \
                         int32_t precision, int32_t scale);

/* ---- Numbers, bits and bytes -------------------------------------------- */
/* Numbers, bits and raw bytes.  i1 is an unsigned byte (0 to 255); a bit
 * source is its whole byte (7 widens to 7).  dstlen is read only by the
 * members to binary and varybin.  Every member returns 0 for a null source
 * with nothing written; a varybin source whose length word is negative
 * gives KEL_OLD_DOMAIN with nothing written.  Success returns the
 * destination's size (1, 2, 4, 4, 8), the byte members their count.
 *   identity copies, widening, bits to integers, numbers to floats: always
 *     succeed (i4 into a single rounds to nearest);
 *   kel_i2toi1, kel_i4toi1: 0 to 255, else -1; kel_i4toi2: -1 above 32767,
 *     -2 below -32768; nothing written on failure;
 *   floats to i1, i2, i4 and kel_flt8toflt4: the value itself (a single
 *     widened to a double) must lie in the destination's range (i1: 0.0 to
 *     255.0; a single: its largest finite value of either sign), then it is
 *     truncated toward zero (rounded to nearest for a single); else -1 with
 *     nothing written, a NaN and the infinities included;
 *   to bit: 1 unless the source is zero (+0.0 and -0.0 are zero, a NaN is
 *     not; a binary or varybin source tests its first byte only);
 *   binary and varybin to a fixed value: the first min(count, size) bytes,
 *     zero-filled to the size (a varybin's count is its length word);
 *   kel_anytobinary: a dstlen below 1 is unbounded; a bounded dstlen below
 *     srclen receives dstlen bytes and gives -1; else the bytes, zeros up to
 *     dstlen, and the count; kel_varybintobinary likewise with the length
 *     word as the count;
 *   kel_anytovarybin: min(srclen, dstlen) bytes after the length word (none
 *     for a dstlen below 1) and the length word; -1 when that is short of
 *     srclen; a count above 32767 is cut to 32767 and gives -1;
 *   kel_varybintovarybin: -1 with nothing written when a dstlen of 1 or
 *     more is below the source's length word; else the length word and its
 *     bytes, and the length word.
 * A binary or any-bytes source with a negative srclen is taken as a null
 * value (0, nothing written). */
KEL_OLD_PAIR_DECL(kel_bittobit)
KEL_OLD_PAIR_DECL(kel_i1toi1)
KEL_OLD_PAIR_DECL(kel_i2toi2)
KEL_OLD_PAIR_DECL(kel_i4toi4)
KEL_OLD_PAIR_DECL(kel_flt4toflt4)
KEL_OLD_PAIR_DECL(kel_flt8toflt8)
KEL_OLD_PAIR_DECL(kel_i1toi2)
KEL_OLD_PAIR_DECL(kel_i1toi4)
KEL_OLD_PAIR_DECL(kel_i2toi4)
KEL_OLD_PAIR_DECL(kel_bittoi1)
KEL_OLD_PAIR_DECL(kel_bittoi2)
KEL_OLD_PAIR_DECL(kel_bittoi4)
KEL_OLD_PAIR_DECL(kel_i1toflt4)
KEL_OLD_PAIR_DECL(kel_i1toflt8)
KEL_OLD_PAIR_DECL(kel_bittoflt4)
KEL_OLD_PAIR_DECL(kel_bittoflt8)
KEL_OLD_PAIR_DECL(kel_i2toflt4)
KEL_OLD_PAIR_DECL(kel_i2toflt8)
KEL_OLD_PAIR_DECL(kel_i4toflt4)
KEL_OLD_PAIR_DECL(kel_i4toflt8)
KEL_OLD_PAIR_DECL(kel_flt4toflt8)
KEL_OLD_PAIR_DECL(kel_i2toi1)
KEL_OLD_PAIR_DECL(kel_i4toi1)
KEL_OLD_PAIR_DECL(kel_i4toi2)
KEL_OLD_PAIR_DECL(kel_flt4toi1)
KEL_OLD_PAIR_DECL(kel_flt8toi1)
KEL_OLD_PAIR_DECL(kel_flt4toi2)
KEL_OLD_PAIR_DECL(kel_flt8toi2)
KEL_OLD_PAIR_DECL(kel_flt4toi4)
KEL_OLD_PAIR_DECL(kel_flt8toi4)
KEL_OLD_PAIR_DECL(kel_flt8toflt4)
KEL_OLD_PAIR_DECL(kel_i1tobit)
KEL_OLD_PAIR_DECL(kel_i2tobit)
KEL_OLD_PAIR_DECL(kel_i4tobit)
KEL_OLD_PAIR_DECL(kel_flt4tobit)
KEL_OLD_PAIR_DECL(kel_flt8tobit)
KEL_OLD_PAIR_DECL(kel_bintobit)
KEL_OLD_PAIR_DECL(kel_varybintobit)
KEL_OLD_PAIR_DECL(kel_bintoi1)
KEL_OLD_PAIR_DECL(kel_bintoi2)
KEL_OLD_PAIR_DECL(kel_bintoi4)
KEL_OLD_PAIR_DECL(kel_bintoflt4)
KEL_OLD_PAIR_DECL(kel_bintoflt8)
KEL_OLD_PAIR_DECL(kel_varybintoi1)
KEL_OLD_PAIR_DECL(kel_varybintoi2)
KEL_OLD_PAIR_DECL(kel_varybintoi4)
KEL_OLD_PAIR_DECL(kel_varybintoflt4)
KEL_OLD_PAIR_DECL(kel_varybintoflt8)
KEL_OLD_PAIR_DECL(kel_anytobinary)
KEL_OLD_PAIR_DECL(kel_anytovarybin)
KEL_OLD_PAIR_DECL(kel_varybintobinary)
KEL_OLD_PAIR_DECL(kel_varybintovarybin)


/* ---- Numbers and money -------------------------------------------------- */
/* Integers and floats into money, money into integers, floats and bits,
 * and raw bytes into money (no dstlen is read; each writes its fixed-size
 * value).  Integers into money are exact: i1 (unsigned), i2 and i4 times
 * 10000 into money always return 8; into mny4 they return 4, or -1 with
 * the nearest limit stored beyond -214748 to 214748.  Floats round half
 * away from zero to ten-thousandths: 8 or 4, or -1 beyond the range with
 * zero stored (the nearest 4-byte limit when only the narrowing to mny4
 * overflows); a not-a-number float gives -1 with nothing written.  Money
 * into integers rounds half away from zero: i1 accepts 0 to 255, i2 -32768
 * to 32767, with -1 and nothing written outside (mny4 into i2: -2 below);
 * money into i4 stores the nearest limit and returns -1 beyond 32 bits;
 * mny4 into i4 always fits.  Money into floats is the exact count over
 * 10000, rounded once to the float.  money into mny4 stores the nearest
 * limit and returns -1 beyond the 4-byte range.  To bit: 0 for zero, else
 * 1.  From bin: the first min(srclen, size) bytes, the rest zero; from
 * varybin the same over the length word's bytes (at most srclen), -6 with
 * nothing written for a negative length word. */
KEL_OLD_PAIR_DECL(kel_i1tomoney)
KEL_OLD_PAIR_DECL(kel_i2tomoney)
KEL_OLD_PAIR_DECL(kel_i4tomoney)
KEL_OLD_PAIR_DECL(kel_i1tomny4)
KEL_OLD_PAIR_DECL(kel_i2tomny4)
KEL_OLD_PAIR_DECL(kel_i4tomny4)
KEL_OLD_PAIR_DECL(kel_flt8tomny)
KEL_OLD_PAIR_DECL(kel_flt4tomoney)
KEL_OLD_PAIR_DECL(kel_flt8tomny4)
KEL_OLD_PAIR_DECL(kel_flt4tomny4)
KEL_OLD_PAIR_DECL(kel_moneytoi1)
KEL_OLD_PAIR_DECL(kel_moneytoi2)
KEL_OLD_PAIR_DECL(kel_moneytoi4)
KEL_OLD_PAIR_DECL(kel_mny4toi1)
KEL_OLD_PAIR_DECL(kel_mny4toi2)
KEL_OLD_PAIR_DECL(kel_mny4toi4)
KEL_OLD_PAIR_DECL(kel_moneytoflt8)
KEL_OLD_PAIR_DECL(kel_moneytoflt4)
KEL_OLD_PAIR_DECL(kel_mny4toflt4)
KEL_OLD_PAIR_DECL(kel_mny4toflt8)
KEL_OLD_PAIR_DECL(kel_moneytomny4)
KEL_OLD_PAIR_DECL(kel_mny4tomoney)
KEL_OLD_PAIR_DECL(kel_moneytomoney)
KEL_OLD_PAIR_DECL(kel_mny4tomny4)
KEL_OLD_PAIR_DECL(kel_moneytobit)
KEL_OLD_PAIR_DECL(kel_mny4tobit)
KEL_OLD_PAIR_DECL(kel_bintomoney)
KEL_OLD_PAIR_DECL(kel_bintomny4)
KEL_OLD_PAIR_DECL(kel_varybintomoney)
KEL_OLD_PAIR_DECL(kel_varybintomny4)


/* ---- Conversions to text ------------------------------------------------ */
/* From i1, i2, i4, bit, flt4, flt8, money, mny4, binary, varybin, char and
 * varychar to the four text forms.  The text: integers in plain decimal
 * (i1 and bit unsigned); floats with 17 significant digits as "%.17g"
 * writes them in the C locale, a leading "0." shortened to ".", and unless
 * nopoint is nonzero ".0" after a text with neither point nor exponent
 * (string and ntbstring also put ".0" before the 'e' of an exponent text
 * without point), "inf", "-inf" and "nan" as they stand; money with two
 * decimals rounded half up; bytes as lower-case hexadecimal pairs; text as
 * it stands (ntbstring drops its trailing blanks).
 * Results: the text length (the length word for varychar) when it fits;
 * KEL_OLD_NULL for a null source; KEL_OLD_OVERFLOW when it does not fit,
 * leaving: integers and floats "*" finished by the form (bit: the "*"
 * alone), money nothing, hexadecimal the pairs that fit, text the bytes
 * that fit (varychar to varychar: nothing).  A string or ntbstring dstlen
 * of 1 holds the NUL alone.  Unbounded dstlen values: char -1 (binary and
 * varybin also 0), string and ntbstring below 1 (floats: 0 to -2, below
 * that KEL_OLD_SYNTAX with nothing written; binary and varybin: 0 and -1),
 * varychar -1 (floats, varychar sources: below 1; binary, varybin: 0 and
 * -1).  A varying source holds the smaller of srclen and its length word;
 * a negative length word is KEL_OLD_DOMAIN, nothing written.  A varychar
 * destination's dstlen counts the bytes after its length word, which never
 * exceeds 32767 (a longer text is cut there, KEL_OLD_OVERFLOW).  A negative
 * srclen is a null value: KEL_OLD_NULL, nothing written. */
KEL_OLD_PAIR_DECL(kel_i1tochar)
KEL_OLD_PAIR_DECL(kel_i1tostring)
KEL_OLD_PAIR_DECL(kel_i1tontbstring)
KEL_OLD_PAIR_DECL(kel_i1tovarychar)
KEL_OLD_PAIR_DECL(kel_i2tochar)
KEL_OLD_PAIR_DECL(kel_i2tostring)
KEL_OLD_PAIR_DECL(kel_i2tontbstring)
KEL_OLD_PAIR_DECL(kel_i2tovarychar)
KEL_OLD_PAIR_DECL(kel_i4tochar)
KEL_OLD_PAIR_DECL(kel_i4tostring)
KEL_OLD_PAIR_DECL(kel_i4tontbstring)
KEL_OLD_PAIR_DECL(kel_i4tovarychar)
KEL_OLD_PAIR_DECL(kel_bittochar)
KEL_OLD_PAIR_DECL(kel_bittostring)
KEL_OLD_PAIR_DECL(kel_bittontbstring)
KEL_OLD_PAIR_DECL(kel_bittovarychar)
KEL_OLD_FLTTEXT_DECL(kel_flt4tochar)
KEL_OLD_FLTTEXT_DECL(kel_flt4tostring)
KEL_OLD_FLTTEXT_DECL(kel_flt4tontbstring)
KEL_OLD_FLTTEXT_DECL(kel_flt4tovarychar)
KEL_OLD_FLTTEXT_DECL(kel_flt8tochar)
KEL_OLD_FLTTEXT_DECL(kel_flt8tostring)
KEL_OLD_FLTTEXT_DECL(kel_flt8tontbstring)
KEL_OLD_FLTTEXT_DECL(kel_flt8tovarychar)
KEL_OLD_PAIR_DECL(kel_moneytochar)
KEL_OLD_PAIR_DECL(kel_moneytostring)
KEL_OLD_PAIR_DECL(kel_moneytontbstring)
KEL_OLD_PAIR_DECL(kel_moneytovarychar)
KEL_OLD_PAIR_DECL(kel_mny4tochar)
KEL_OLD_PAIR_DECL(kel_mny4tostring)
KEL_OLD_PAIR_DECL(kel_mny4tontbstring)
KEL_OLD_PAIR_DECL(kel_mny4tovarychar)
KEL_OLD_PAIR_DECL(kel_bintochar)
KEL_OLD_PAIR_DECL(kel_bintostring)
KEL_OLD_PAIR_DECL(kel_bintontbstring)
KEL_OLD_PAIR_DECL(kel_bintovarychar)
KEL_OLD_PAIR_DECL(kel_varybintochar)
KEL_OLD_PAIR_DECL(kel_varybintostring)
KEL_OLD_PAIR_DECL(kel_varybintontbstring)
KEL_OLD_PAIR_DECL(kel_varybintovarychar)
KEL_OLD_PAIR_DECL(kel_chartochar)
KEL_OLD_PAIR_DECL(kel_chartostring)
KEL_OLD_PAIR_DECL(kel_chartontbstring)
KEL_OLD_PAIR_DECL(kel_chartovarychar)
KEL_OLD_PAIR_DECL(kel_varychartochar)
KEL_OLD_PAIR_DECL(kel_varychartostring)
KEL_OLD_PAIR_DECL(kel_varychartontbstring)
KEL_OLD_PAIR_DECL(kel_varychartovarychar)


/* ---- Conversions from text ---------------------------------------------- */
/* Text to numbers, bit and bytes.  The kel_chartoX members read srclen
 * bytes of text; kel_varychartoX the text after a varychar's length word,
 * srclen bytes of it (the word only tested for zero), except the binary and
 * varybin members, which read as many bytes as the word counts.  The
 * kel_mb_ members take the text's character attributes last.  dstlen is
 * read only by the binary and varybin members.
 *
 *  i1 i2 i4   decimal integer, blanks around it, one sign (multibyte digits
 *             folded through the attributes, null: code page 850): the
 *             size; -3 syntax; -1 outside the type (the destination holds
 *             the low bits of a value that fitted 32 bits, else 0).
 *  bit        blanks at the end, digits before them: 1 with the byte 1 for
 *             a nonzero digit, else 0; -3 when anything else is left (the
 *             byte as far as it got).  A negative srclen stops the process
 *             through the assertion routines.
 *  flt4 flt8  decimal text read in the C locale (no "inf", "nan" or
 *             hexadecimal forms; a NUL ends the text): the size; -1 with
 *             the largest finite value of the sign beyond the range; -2
 *             with 0 on underflow; -3 for text that is no number (flt8
 *             keeps the value the text opens with; flt4 writes nothing).
 *             The kel_mb_ forms fold the text to ASCII through the
 *             attributes (null: read as it is), check its syntax first (-3,
 *             nothing written), and write the value the text opens with
 *             before a -3 for text left over.  They never clamp: an
 *             overflow leaves the infinity of the sign with -1, a value
 *             beyond the type's range the value as the type rounds it
 *             (flt4: the largest single or an infinity) with -1.  Texts
 *             of more than 1024 bytes that must be folded (a descriptor
 *             with a to-ASCII map) are refused with -3.
 *  money mny4 money text (blanks, a sign, digits, grouping commas, one
 *             point): the size; -1 out of range (mny4: its nearest limit);
 *             -3 syntax.
 *  binary     hexadecimal text, white space and one "0x" trimmed, an odd
 *             digit count giving the first byte one digit: the bytes, zero-
 *             filled to dstlen (below 1: unbounded); -1 when dstlen ran
 *             out (the bytes written stay); -3 at the first non-digit.
 *  varybin    the same after the length word, at most dstlen bytes (below 1
 *             none, never more than 32767); the word holds the bytes
 *             produced, 0 on failure.
 * Thread-safe; nothing is allocated. */
KEL_OLD_PAIR_DECL(kel_chartoi1)
KEL_OLD_PAIR_DECL(kel_varychartoi1)
KEL_OLD_MB_DECL(kel_mb_chartoi1)
KEL_OLD_MB_DECL(kel_mb_varychartoi1)
KEL_OLD_PAIR_DECL(kel_chartoi2)
KEL_OLD_PAIR_DECL(kel_varychartoi2)
KEL_OLD_MB_DECL(kel_mb_chartoi2)
KEL_OLD_MB_DECL(kel_mb_varychartoi2)
KEL_OLD_PAIR_DECL(kel_chartoi4)
KEL_OLD_PAIR_DECL(kel_varychartoi4)
KEL_OLD_MB_DECL(kel_mb_chartoi4)
KEL_OLD_MB_DECL(kel_mb_varychartoi4)
KEL_OLD_PAIR_DECL(kel_chartobit)
KEL_OLD_PAIR_DECL(kel_varychartobit)
KEL_OLD_PAIR_DECL(kel_chartoflt4)
KEL_OLD_PAIR_DECL(kel_varychartoflt4)
KEL_OLD_MB_DECL(kel_mb_chartoflt4)
KEL_OLD_MB_DECL(kel_mb_varychartoflt4)
KEL_OLD_PAIR_DECL(kel_chartoflt8)
KEL_OLD_PAIR_DECL(kel_varychartoflt8)
KEL_OLD_MB_DECL(kel_mb_chartoflt8)
KEL_OLD_MB_DECL(kel_mb_varychartoflt8)
KEL_OLD_PAIR_DECL(kel_chartomoney)
KEL_OLD_PAIR_DECL(kel_varychartomoney)
KEL_OLD_MB_DECL(kel_mb_chartomoney)
KEL_OLD_MB_DECL(kel_mb_varychartomoney)
KEL_OLD_PAIR_DECL(kel_chartomny4)
KEL_OLD_PAIR_DECL(kel_varychartomny4)
KEL_OLD_MB_DECL(kel_mb_chartomny4)
KEL_OLD_MB_DECL(kel_mb_varychartomny4)
KEL_OLD_PAIR_DECL(kel_chartobinary)
KEL_OLD_PAIR_DECL(kel_varychartobinary)
KEL_OLD_PAIR_DECL(kel_chartovarybin)
KEL_OLD_PAIR_DECL(kel_varychartovarybin)


/* ---- Dates -------------------------------------------------------------- */
/* Dates to text: a kel_datetime in style 9 (the _ex forms: the style given
 * last), or a kel_date4 in style 0, with the twelve short month names given
 * (null for "Jan" to "Dec"), into the char, string, ntbstring or varychar
 * form.  Style 9 is "Mon dd yyyy hh:mi:ss:mmmAM", 26 bytes with three-letter
 * names (day and 12-hour hour blank-padded); style 0 "Mon dd yyyy hh:miAM",
 * 19 bytes.  The room given to the text: char dstlen (-1 unbounded; a
 * dstlen below -1 writes nothing and returns -1); string, ntbstring and
 * varychar dstlen - 1 (unbounded when dstlen is below 1; a varychar's text
 * follows its length word).  Returns the text length, padded and
 * terminated as the form asks; -1 when the text does not fit (the cut text
 * written: a char unpadded, a string or ntbstring with a NUL in its last
 * byte, a varychar with a length word of 0) or for a style the formatter
 * does not know (nothing written but a varychar's length word of 0). */
KEL_OLD_DATETEXT_DECL(kel_date2char)
KEL_OLD_DATETEXT_EX_DECL(kel_date2char_ex)
KEL_OLD_DATETEXT_DECL(kel_datetostring)
KEL_OLD_DATETEXT_EX_DECL(kel_datetostring_ex)
KEL_OLD_DATETEXT_DECL(kel_datetontbstring)
KEL_OLD_DATETEXT_EX_DECL(kel_datetontbstring_ex)
KEL_OLD_DATETEXT_DECL(kel_datetovarychar)
KEL_OLD_DATETEXT_EX_DECL(kel_datetovarychar_ex)
KEL_OLD_DATETEXT_DECL(kel_date4tochar)
KEL_OLD_DATETEXT_DECL(kel_date4tostring)
KEL_OLD_DATETEXT_DECL(kel_date4tontbstring)
KEL_OLD_DATETEXT_DECL(kel_date4tovarychar)
/* Text to dates: srclen bytes of char text, or of varychar text after its
 * length word, read as a date and time (style 0 with the date order given)
 * into a kel_datetime (8) or kel_date4 (4, rounded to the minute).  The
 * kel_mb_ forms read the text through the character attributes given.
 * Returns the size; -3 for text that is no date (a char source with a
 * negative srclen included); -1 for a date or time that cannot be built or
 * lies outside the destination (a datetime before 1753-01-01, a date4
 * outside 1900-01-01 to 2079-06-06 23:59:29).  The destination is written
 * on success only; dstlen is not read. */
KEL_OLD_TEXTDATE_DECL(kel_chartodatetime)
KEL_OLD_TEXTDATE_DECL(kel_chartodate4)
KEL_OLD_TEXTDATE_DECL(kel_varychartodatetime)
KEL_OLD_TEXTDATE_DECL(kel_varychartodate4)
KEL_OLD_MB_TEXTDATE_DECL(kel_mb_chartodatetime)
KEL_OLD_MB_TEXTDATE_DECL(kel_mb_chartodate4)
KEL_OLD_MB_TEXTDATE_DECL(kel_mb_varychartodatetime)
KEL_OLD_MB_TEXTDATE_DECL(kel_mb_varychartodate4)
/* Dates to dates: the value copied (8, 4); a date4 widened to a datetime
 * (same day, minutes x 18000 ticks; 8); a datetime narrowed to a date4,
 * rounded to the nearest minute (4), or -3 outside 1900-01-01 to
 * 2079-06-06 with nothing written.  dstlen is not read. */
KEL_OLD_PAIR_DECL(kel_datetodate)
KEL_OLD_PAIR_DECL(kel_date4todate4)
KEL_OLD_PAIR_DECL(kel_date4todate)
KEL_OLD_PAIR_DECL(kel_datetodate4)


/* ---- Exact numerics -----------------------------------------------------
 * Conversions to and from kel_numeric (35 bytes: precision, scale, the
 * 33-byte sign-and-magnitude array).  Every member returns 0 for a null
 * source, else the bytes written or a code.
 *
 * The wrapped members call the typed conversion of their pair (keln_*,
 * kel_conv.h) and translate its code: -101 to -1, -102 to -2, -103 to -7,
 * -104 to -8, -105 to -3, -107 to -6 (a source precision or scale outside
 * its range), any other code unchanged; on success they return the typed
 * conversion's result length (35 into a numeric from the fixed types, 2 +
 * the used bytes from kel_numtonum).  What the destination holds after a
 * failure is what the typed conversion left.  Fixed destinations take the
 * value whatever dstlen says.  The conversions to a numeric take the
 * destination precision (1 to 77) and scale (0 to 77); there is no
 * "take it from the source" value here, so -2562 is refused like any other
 * value out of range (-7, -8).
 *
 * Text: the value with all its scale digits.  kel_numtochar blank-pads to
 * dstlen (-1 unbounded); kel_numtostring pads to dstlen - 1 and adds a
 * NUL, kel_numtontbstring adds only the NUL (a dstlen below 1 unbounded,
 * the NUL's byte always kept); kel_numtovarychar stores the text length in
 * the length word (-1 unbounded).  A text that does not fit returns -1:
 * char, string and ntbstring then hold the start of the text that fitted
 * and nothing more; varychar holds "*" with a length word of 1 (a length
 * word of 0 when dstlen is 0).  A dstlen below -1 for char and varychar
 * returns -1 with nothing written.  kel_numtovarychar reports a null
 * destination as a programming error.
 *
 * Bytes: kel_numtobin and kel_numtovarybin copy the 33-byte array of the
 * source as the binary and varybin forms do (binary: a dstlen below 1 is
 * unbounded; a dstlen below 33 writes its first dstlen bytes and returns
 * -1, a larger one zero-fills the rest; varybin: a dstlen below 33 returns
 * -1 with the bytes that fitted and their count in the length word).
 * kel_bintonum stores precision and scale (-7, -8 for values outside 1 to
 * 77 and 0 to 77, nothing written), copies the first min(srclen, 33)
 * source bytes into the array and zero-fills the rest; returns 35.
 * kel_varybintonum does the same with the bytes after the source's length
 * word (a negative length word copies nothing).
 *
 * kel_mb_chartonum reads text (blanks, a sign, digits, one point, an
 * exponent after "e" or "E") at the given precision and scale without
 * rounding: 35; -1 when the value does not fit or fraction digits beyond
 * the scale are not zero; -3 for bad text, a negative srclen or text of
 * 1024 ASCII bytes or more; -7, -8 for the precision or scale.  With character attributes the
 * text is first folded to ASCII; without, it is read as it stands.  A null
 * destination is a programming error.  kel_mb_varychartonum reads srclen
 * bytes after the source's length word.
 *
 * kel_setnumnull: -7, -8 for the precision or scale, nothing written;
 * with a substitute (non-null, nonzero length) kel_numtonum of it; else a
 * zero of that precision and scale, 35.  A null destination is a
 * programming error.
 *
 * None allocates, keeps state or takes a lock. */
KEL_OLD_PAIR_DECL(kel_numtobit)
KEL_OLD_PAIR_DECL(kel_numtoi1)
KEL_OLD_PAIR_DECL(kel_numtoi2)
KEL_OLD_PAIR_DECL(kel_numtoi4)
KEL_OLD_PAIR_DECL(kel_numtoflt4)
KEL_OLD_PAIR_DECL(kel_numtoflt8)
KEL_OLD_PAIR_DECL(kel_numtomny4)
KEL_OLD_PAIR_DECL(kel_numtomny)
KEL_OLD_TONUM_DECL(kel_numtonum)
KEL_OLD_TONUM_DECL(kel_bittonum)
KEL_OLD_TONUM_DECL(kel_i1tonum)
KEL_OLD_TONUM_DECL(kel_i2tonum)
KEL_OLD_TONUM_DECL(kel_i4tonum)
KEL_OLD_TONUM_DECL(kel_flt4tonum)
KEL_OLD_TONUM_DECL(kel_flt8tonum)
KEL_OLD_TONUM_DECL(kel_mny4tonum)
KEL_OLD_TONUM_DECL(kel_moneytonum)
KEL_OLD_PAIR_DECL(kel_numtochar)
KEL_OLD_PAIR_DECL(kel_numtostring)
KEL_OLD_PAIR_DECL(kel_numtontbstring)
KEL_OLD_PAIR_DECL(kel_numtovarychar)
KEL_OLD_PAIR_DECL(kel_numtobin)
KEL_OLD_PAIR_DECL(kel_numtovarybin)
KEL_OLD_TONUM_DECL(kel_bintonum)
KEL_OLD_TONUM_DECL(kel_varybintonum)
KEL_OLD_MB_TONUM_DECL(kel_mb_chartonum)
KEL_OLD_MB_TONUM_DECL(kel_mb_varychartonum)
KEL_OLD_NUMNULL_DECL(kel_setnumnull)


/* ---- Null setters ------------------------------------------------------- */
/* Null setters: write a null value into a destination of the form the name
 * gives, the substitute when one is given (a non-null pointer and a length
 * other than 0), else the form's default.
 *   bit, i1, i2, i4, flt4, flt8, mny4, money, datetime, datetime4: exactly
 *     the value's size (1, 1, 2, 4, 4, 8, 4, 8, 8, 4) from the substitute,
 *     whose length is only tested for 0, or zero bytes; dstlen is not
 *     read; the result is the size.
 *   char: the substitute blank-padded to dstlen, or dstlen blanks; -1 is
 *     unbounded (no padding), a dstlen below -1 has no room.  Result: the
 *     bytes copied.
 *   string: the substitute, then blanks to dstlen - 1 and a NUL, or an
 *     empty text so padded; ntbstring: the substitute and a NUL, or a NUL.
 *     A dstlen below 1 is unbounded.  Result: the text length up to the
 *     substitute's first NUL.
 *   binary: the substitute, zero-filled to dstlen, or dstlen zero bytes; a
 *     dstlen below 1 is unbounded.  Result: the bytes copied.
 *   varychar, varybin: a length word, then the substitute, or a length
 *     word of 0.  dstlen is the room after the length word: -1 is unbounded,
 *     0 and other negative values leave no room, and the length word never
 *     counts more than KEL_VARY_MAXLEN bytes.  Result: the length word.
 * KEL_OLD_NULLSUBST (-5): the substitute cannot be held whole (longer than
 * the room or than a length word counts, or a negative length).  The
 * destination then holds as much of it as fits: the first room bytes (char
 * and binary without padding or fill), the NUL of string and ntbstring, the
 * length word of the bytes placed for the varying forms.  The caller gives
 * a destination of the room dstlen says (the fixed forms their size, the
 * varying forms 2 bytes more, string and ntbstring unbounded the
 * substitute and its NUL).  Thread-safe. */
KEL_OLD_NULLSET_DECL(kel_setbitnull)
KEL_OLD_NULLSET_DECL(kel_seti1null)
KEL_OLD_NULLSET_DECL(kel_seti2null)
KEL_OLD_NULLSET_DECL(kel_seti4null)
KEL_OLD_NULLSET_DECL(kel_setflt4null)
KEL_OLD_NULLSET_DECL(kel_setflt8null)
KEL_OLD_NULLSET_DECL(kel_setmny4null)
KEL_OLD_NULLSET_DECL(kel_setmoneynull)
KEL_OLD_NULLSET_DECL(kel_setdatetimenull)
KEL_OLD_NULLSET_DECL(kel_setdatetime4null)
KEL_OLD_NULLSET_DECL(kel_setcharnull)
KEL_OLD_NULLSET_DECL(kel_setstringnull)
KEL_OLD_NULLSET_DECL(kel_setntbstringnull)
KEL_OLD_NULLSET_DECL(kel_setbinarynull)
KEL_OLD_NULLSET_DECL(kel_setvarycharnull)
KEL_OLD_NULLSET_DECL(kel_setvarybinnull)


KEL_END_DECLS

#endif /* KEL_OLDCONV_H */
