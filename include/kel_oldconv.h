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


/* ---- Conversions to text ------------------------------------------------ */


/* ---- Conversions from text ---------------------------------------------- */


/* ---- Dates -------------------------------------------------------------- */


/* ---- Exact numerics ----------------------------------------------------- */


/* ---- Null setters ------------------------------------------------------- */


KEL_END_DECLS

#endif /* KEL_OLDCONV_H */
