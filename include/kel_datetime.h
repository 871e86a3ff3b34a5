/*
 * kel_datetime.h - the six stored date and time forms, the broken-down
 * record every date operation works through, and the date engines:
 * cracking, range checks, comparison, conversion between the forms,
 * formatting by date style, date parts and names, differences and additions.
 *
 * Representation (native little-endian byte order; the binary images are
 * also what binary data of these datatypes holds):
 *   kel_datetime     day number (days since 1900-01-01, day 0) and 1/300 s
 *                    ticks since midnight.  Valid: days -53690 (1753-01-01)
 *                    to 2958463 (9999-12-31), ticks 0 to 25919999.
 *   kel_date4        16-bit day number 0 to 65535 (1900-01-01 to 2079-06-06)
 *                    and 16-bit minutes since midnight 0 to 1439.
 *   kel_datea        a day number alone, -693595 (0001-01-01) to 2958463.
 *   kel_timea        ticks since midnight alone, 0 to 25919999.
 *   kel_bigdatetime  microseconds since 0000-01-01 00:00:00 of the proleptic
 *                    Gregorian calendar (year 0 a leap year); valid from
 *                    31622400000000 (0001-01-01) up to but not including
 *                    315569520000000000 (10000-01-01).
 *   kel_bigtime      microseconds since midnight, 0 to 86399999999.
 * The weekday of a day number is (day + 693596) mod 7, 0 = Sunday.
 *
 * The engines keep no state, allocate nothing and take no locks: any thread
 * may call them on distinct values.  Nothing here stops the process except
 * an unknown date-part code given to the part and add operations.
 */
#ifndef KEL_DATETIME_H
#define KEL_DATETIME_H

#include "kel_base.h"
#include "kel_numeric.h"

KEL_BEGIN_DECLS

/* ---- the stored forms ------------------------------------------------- */

typedef struct kel_datetime {
    int32_t dt_days;   /* days since 1900-01-01 */
    uint32_t dt_ticks; /* 1/300 s ticks since midnight */
} kel_datetime;

typedef struct kel_date4 {
    uint16_t d4_days;    /* days since 1900-01-01 */
    uint16_t d4_minutes; /* minutes since midnight */
} kel_date4;

typedef int32_t kel_datea;        /* days since 1900-01-01 */
typedef int32_t kel_timea;        /* 1/300 s ticks since midnight */
typedef uint64_t kel_bigdatetime; /* microseconds since 0000-01-01 */
typedef uint64_t kel_bigtime;     /* microseconds since midnight */

/* The broken-down date and time.  Cracking fills some fields and leaves the
 * others as they were; `reserved` is never read or written by the engines. */
typedef struct kel_daterec {
    int32_t year;        /* 1 to 9999 for a valid date */
    int32_t month;       /* 0 = January to 11 = December */
    int32_t mday;        /* day of the month, 1 to 31 */
    int32_t yday;        /* day of the year, 1 to 366 */
    int32_t wday;        /* 0 = Sunday to 6 = Saturday */
    int32_t hour;        /* 0 to 23 */
    int32_t minute;      /* 0 to 59 */
    int32_t second;      /* 0 to 59 */
    int32_t millisecond; /* 0 to 999; the sub-second part at scale 300 */
    int32_t reserved;    /* copied along, never interpreted */
    int32_t fraction;    /* microseconds 0 to 999999 at scale 1000000 */
    int32_t frac_scale;  /* 300 (tick forms) or 1000000 (microsecond forms) */
} kel_daterec;

/* Unit constants. */
#define KEL_TICKS_PER_SECOND 300
#define KEL_TICKS_PER_MINUTE 18000
#define KEL_TICKS_PER_HOUR   1080000
#define KEL_TICKS_PER_DAY    25920000
#define KEL_USEC_PER_DAY     86400000000ULL
#define KEL_USEC_TO_YEAR1    31622400000000ULL  /* 0000-01-01 to 0001-01-01 */
#define KEL_USEC_TO_YEAR10000 315569520000000000ULL

/* Day-number limits. */
#define KEL_DAY_1753_01_01 (-53690)
#define KEL_DAY_0001_01_01 (-693595)
#define KEL_DAY_9999_12_31 2958463

/* Engine result codes of the record builders and the arithmetic.  0 is
 * success; the builders report the first field found bad, in this order. */
#define KEL_DT_OK        0
#define KEL_DT_RANGE     1 /* out of range, overflow; also: year outside 1 to 9999 */
#define KEL_DT_EYEAR     1
#define KEL_DT_EMONTH    2 /* month outside 0 to 11 */
#define KEL_DT_EDAY      3 /* day outside 1 to the month's length */
#define KEL_DT_EHOUR     4 /* hour above 23 */
#define KEL_DT_EMINUTE   5 /* minute above 59 */
#define KEL_DT_ESECOND   6 /* second above 59 */
#define KEL_DT_EFRACTION 7 /* millisecond above 999 or microseconds above 999999 */
#define KEL_DT_EPART     8 /* unknown date-part code (differences) */

/* Date-part codes. */
#define KEL_DP_YEAR        0
#define KEL_DP_QUARTER     1
#define KEL_DP_MONTH       2
#define KEL_DP_WEEKDAY     3
#define KEL_DP_DAY         4
#define KEL_DP_DAYOFYEAR   5
#define KEL_DP_HOUR        6
#define KEL_DP_MINUTE      7
#define KEL_DP_SECOND      8
#define KEL_DP_MILLISECOND 9
#define KEL_DP_WEEK        10
#define KEL_DP_ISOYEAR     11
#define KEL_DP_ISOWEEK     12
#define KEL_DP_ISOWEEKDAY  13
#define KEL_DP_MICROSECOND 14

/* Formatter results besides the count of characters written. */
#define KEL_DTFMT_CUT       0  /* the room cut the text; the cut text is written */
#define KEL_DTFMT_BADSTYLE (-1) /* unknown date style; nothing written */
#define KEL_DTFMT_NONAMES  (-2) /* the style needs month names; nothing written */
#define KEL_DTFMT_BADROOM  (-3) /* negative output length; nothing written */

/* The longest text any date style writes, in bytes. */
#define KEL_DTFMT_MAXLEN 35
/* The most bytes kel__datename and kel__bigdatename write. */
#define KEL_DATENAME_ROOM 30

/* Wire datatype tokens read by the add entry points. */
#define KEL_TOKEN_DATEA       0x31
#define KEL_TOKEN_TIMEA       0x33
#define KEL_TOKEN_DATE4       0x3A
#define KEL_TOKEN_DATETIME    0x3D
#define KEL_TOKEN_BIGDATETIME 0xBB
#define KEL_TOKEN_BIGTIME     0xBC

/* The value record of the no-bounds conversion family, which the date
 * arithmetic also takes.  It has the layout of the exact-numeric engine's
 * descriptor, so that exact numerics pass to the engine unchanged: the
 * date routines read and write len_bytes (the value's bytes), maxlen_bytes
 * (the room of a destination), token (the wire datatype token, KEL_TOKEN_)
 * and data. */
typedef kel_exctnume kelnb_value;

/* ---- cracking ----------------------------------------------------------
 * Each reads the value (through an unaligned-safe copy) and fills only the
 * fields named; the others keep their contents.  Any bit pattern is
 * accepted: a day number outside the valid range cracks by the same
 * proleptic calendar (years below 1 or above 9999 then appear). */

/* Year, month, day, day of year and weekday from the day number, the only
 * field read (a pointer to a lone 32-bit day number serves as well). */
KEL_API void kel__datecrack(const kel_datetime *value, kel_daterec *rec);
/* Hour, minute, second, millisecond, fraction (0) and fraction scale (300)
 * from the low 25 bits of the ticks; 1 tick is 3 ms, 299 ticks 996 ms. */
KEL_API void kel__timecrack(const kel_datetime *value, kel_daterec *rec);
/* The date fields of a bigdatetime (its day number, see
 * kel__bigdatetimetodatea). */
KEL_API void kel__bigdatecrack(const kel_bigdatetime *value, kel_daterec *rec);
/* Hour, minute, second, millisecond (0), fraction and fraction scale
 * (1000000) of a bigtime, or of the time of day of a bigdatetime. */
KEL_API void kel__bigtimecrack(const uint64_t *value, kel_daterec *rec);

/* ---- range checks: 1 when out of range, else 0 ---------------------- */

/* 1 when the day number lies before 1753-01-01 (the upper end is kept by
 * the builders and the arithmetic). */
KEL_API int32_t kel__datetime_check_range(const kel_datetime *value);
/* 1 when the day number lies outside -693595 to 2958463. */
KEL_API int32_t kel__datea_check_range(const kel_datea *value);
/* 1 when the ticks lie outside 0 to 25919999. */
KEL_API int32_t kel__timea_check_range(const kel_timea *value);

/* Day-number difference a - b when the days differ, else the tick
 * difference; only the sign is meaningful (negative: a earlier).  Both
 * differences are taken modulo 2^32, as a 32-bit word holds them. */
KEL_API int32_t kel__datecmp(const kel_datetime *a, const kel_datetime *b);

/* ---- conversions between the forms ---------------------------------- */

/* Same day number; ticks = minutes x 18000.  Always succeeds. */
KEL_API void kel__date4todt(const kel_date4 *src, kel_datetime *dst);
/* The day number.  Always succeeds. */
KEL_API void kel__datetodatea(const kel_datetime *src, kel_datea *dst);
/* The tick word, all 32 bits.  Always succeeds. */
KEL_API void kel__datetotimea(const kel_datetime *src, kel_timea *dst);
/* The day at midnight: 0; a day before 1753-01-01: day 0, ticks 0 and 1. */
KEL_API int32_t kel__dateatodate(const kel_datea *src, kel_datetime *dst);
/* Day 0 (1900-01-01) with the ticks copied; returns 0. */
KEL_API int32_t kel__timeatodate(const kel_timea *src, kel_datetime *dst);
/* Rebuilds the date and time as a datetime (microseconds truncated to
 * milliseconds, 999 ms giving the last tick of the second).  Returns 1
 * (PV_SUCCEED); -101 when the value cracks to a year outside 1 to 9999;
 * -102 when it lies before 1753-01-01; -113 when microseconds that are not
 * whole milliseconds were dropped.  The destination is written in every
 * case and is meaningful only for 1 and -113. */
KEL_API int32_t kel__bigdatetimetodate(const kel_bigdatetime *src, kel_datetime *dst);
/* Day 0 and the ticks of the microseconds (see kel__bigtimetotimea; the
 * value is taken modulo one day).  Returns 1, or -113 when microseconds
 * were dropped. */
KEL_API int32_t kel__bigtimetodate(const kel_bigtime *src, kel_datetime *dst);

/* ---- formatting by date style ----------------------------------------
 * The styles: 0 to 23, 36 to 40, 100 to 118, 121, 122 and 136 to 140 (a
 * style of 100 or more writes the four-digit year where the style 100
 * below writes two).  Every other number is unknown.
 *
 * The six entry points take the value, the output, its length in bytes, the
 * style and the month names (twelve pointers, January first; only the
 * styles with a month name read them).  They return the number of bytes
 * written; KEL_DTFMT_CUT (0) when the output length cut the text (the cut
 * text is written); KEL_DTFMT_BADSTYLE, KEL_DTFMT_NONAMES or
 * KEL_DTFMT_BADROOM with nothing written.  No NUL terminator is written,
 * except the single NUL byte that the time formatters write for a
 * date-only style (result 1; with an output length of 0 nothing is written
 * and the result is 0).  An output length of 0 never writes a byte; the
 * longest text is KEL_DTFMT_MAXLEN bytes.
 *
 * A month name is written up to its NUL and at most 9 bytes.  A longer name
 * is cut at the last character boundary within 9 bytes when its leading
 * bytes, through the character that crosses the limit, are well-formed
 * UTF-8; otherwise it keeps only its 7-bit bytes before the first byte
 * above 0x7F (at most 9), so that a cut never falls inside a character of
 * any ASCII-compatible multibyte character set. */
KEL_API int32_t kel__datetochar(const kel_datetime *value, char *out, int32_t out_len,
                                int32_t style, const char *const *months);
KEL_API int32_t kel__bigdatetimetochar(const kel_bigdatetime *value, char *out, int32_t out_len,
                                       int32_t style, const char *const *months);
KEL_API int32_t kel__date4tochar(const kel_date4 *value, char *out, int32_t out_len,
                                 int32_t style, const char *const *months);
/* Styles 0 and 9 write the date alone, "Mon _d yyyy". */
KEL_API int32_t kel__dateatochar(const kel_datea *value, char *out, int32_t out_len,
                                 int32_t style, const char *const *months);
/* The time on 1900-01-01: styles 0 and 9 write the time alone; 100 and 109
 * date and time; the date-only styles write one NUL byte. */
KEL_API int32_t kel__timeatochar(const kel_timea *value, char *out, int32_t out_len,
                                 int32_t style, const char *const *months);
/* As kel__timeatochar for the time on 0001-01-01 (value taken modulo one
 * day), with microseconds. */
KEL_API int32_t kel__bigtimetochar(const kel_bigtime *value, char *out, int32_t out_len,
                                   int32_t style, const char *const *months);

/* Writes exactly |width| bytes: the low |width| decimal digits of `value`,
 * right-aligned, filled on the left with blanks (width > 0) or zeros
 * (width < 0); then `sep` unless it is NUL.  Returns |width| plus 1 for the
 * separator.  A negative value is written as its magnitude.  Room: |width|
 * + 1 bytes.  A width of 0 writes only the separator. */
KEL_API int32_t kel__cpint(char *dst, int32_t value, char sep, int32_t width);
/* Copies `src` up to its NUL or `max` bytes, then `sep` unless NUL; returns
 * the bytes written.  Room: max + 1 bytes.  A max of 0 or less copies
 * nothing of the source. */
KEL_API int32_t kel__cpchar(char *dst, const char *src, char sep, int32_t max);
/* Writes the decimal text of `value` ("%d" in the C locale) without a NUL
 * and returns its length; when `width` > 0 and the text is longer, writes
 * the single character '*' and returns 1.  A width of 0 or less sets no
 * limit.  Room: width bytes, or 11 bytes when the width is 0 or less. */
KEL_API int32_t kel__itochar(int32_t value, char *dst, int32_t width);

/* ---- date parts and names -------------------------------------------- */

/* The value of a part (codes 0 to 13; 14 gives 0 for this form) of a
 * datetime; `first_day` (1 = Monday to 7 = Sunday, 0 acts as 7) shifts
 * only the weekday part.  An unknown code is an assertion failure; should
 * the abort routine return, the result is -101. */
KEL_API int32_t kel__datepart(int32_t part, const kel_datetime *value, int32_t first_day);
/* The same for a bigdatetime, codes 0 to 14. */
KEL_API int32_t kel__bigdatepart(int32_t part, const kel_bigdatetime *value, int32_t first_day);
/* Writes the text of a part, without NUL, and returns its length: numbers
 * in decimal ("*" when longer than 4 digits, 6 for the microseconds), the
 * month name for part 2 and the weekday name for parts 3 and 13 (names cut
 * as the formatters cut month names, at KEL_DATENAME_ROOM bytes).  A null
 * name array writes nothing and returns 0.  Room: KEL_DATENAME_ROOM bytes;
 * never more is written.  An unknown part code is an assertion failure
 * (0, nothing written, should the abort routine return). */
KEL_API int32_t kel__datename(int32_t part, const kel_datetime *value, char *out,
                              const char *const *months, const char *const *weekdays);
KEL_API int32_t kel__bigdatename(int32_t part, const kel_bigdatetime *value, char *out,
                                 const char *const *months, const char *const *weekdays);

/* ---- differences and additions -------------------------------------- */

/* Writes end minus start in the part (codes 0 to 13) to *result.  Returns
 * 0; 1 when the difference does not fit 32 bits (nothing written);
 * KEL_DT_EPART for an unknown code (nothing written). */
KEL_API int32_t kel__datediff(int32_t part, const kel_datetime *start, const kel_datetime *end,
                              int32_t *result);
/* The same for bigdatetimes, codes 0 to 14, a 64-bit difference: 0; 1 when
 * the difference does not fit 64 bits (only for values far outside the
 * bigdatetime range; nothing written); KEL_DT_EPART for an unknown code
 * (nothing written). */
KEL_API int32_t kel__bigdatediff(int32_t part, const kel_bigdatetime *start,
                                 const kel_bigdatetime *end, int64_t *result);
/* Adds `count` units of the part (codes 0 to 13) to the value in place.
 * Returns 0; 1 when the result leaves 0001-01-01 to 9999-12-31 or its time
 * of day leaves the day (the value then holds no meaningful date).  An
 * unknown code is an assertion failure; should the abort routine return,
 * the result is -101. */
KEL_API int32_t kel__date_add(int32_t part, int32_t count, kel_datetime *value);
/* Adds to a datetime (8 bytes), date or time (4 bytes) source and writes a
 * datetime, date, time or date4 destination; 0, or 1 with the destination
 * untouched. */
KEL_API int32_t kel__dateadd_both(int32_t part, int32_t count, const kelnb_value *src,
                                  kelnb_value *dst);
/* Adds to a bigdatetime or bigtime source (8 bytes) and writes a
 * bigdatetime or bigtime destination (the time of day of the result); 0, or
 * 1 with the destination untouched.  The result must lie within 0001-01-01
 * to 9999-12-31 for a bigdatetime destination and within one day for a
 * bigtime one; years, quarters and months leave a bigtime source unchanged,
 * and must keep a bigdatetime source within years 1 to 9999 whatever the
 * destination. */
KEL_API int32_t kel__bigdateadd_both(int32_t part, int32_t count, const kelnb_value *src,
                                     kelnb_value *dst);

KEL_END_DECLS

#endif /* KEL_DATETIME_H */
