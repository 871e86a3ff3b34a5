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
 * Returns the size; -3 for text that is no date; -1 for a date or time
 * that cannot be built or lies outside the destination (a datetime before
 * 1753-01-01, a date4 outside 1900-01-01 to 2079-06-06 23:59:29).  The
 * destination is written on success only; dstlen is not read. */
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


/* ---- Exact numerics ----------------------------------------------------- */


/* ---- Null setters ------------------------------------------------------- */


KEL_END_DECLS

#endif /* KEL_OLDCONV_H */
