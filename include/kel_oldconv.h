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


/* ---- Numbers and money -------------------------------------------------- */


/* ---- Conversions to text ------------------------------------------------ */


/* ---- Conversions from text ---------------------------------------------- */


/* ---- Dates -------------------------------------------------------------- */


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


KEL_END_DECLS

#endif /* KEL_OLDCONV_H */
