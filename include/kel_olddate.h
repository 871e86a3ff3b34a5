/*
 * kel_olddate.h - the date interface of earlier callers: cracking a date
 * into a broken-down record, date parts and their names, two formatter
 * entry points, comparisons, and the setters of a zero or given value.
 * The older type-pair conversions of dates are in kel_oldconv.h.
 *
 * The forms are those of kel_datetime.h.  The older date record is the
 * first ten fields of kel_daterec (year to reserved); its callers lay out
 * no fraction and no fraction scale, and nothing here writes past those
 * ten fields of it.
 *
 * Everything here is a pure function of its arguments and the built-in
 * tables: any number of threads may call it on distinct records.
 */
#ifndef KEL_OLDDATE_H
#define KEL_OLDDATE_H

#include "kel_base.h"
#include "kel_datetime.h"

KEL_BEGIN_DECLS

/* The broken-down date and time of earlier callers. */
typedef struct kel_olddaterec {
    int32_t year;        /* 1 to 9999 for a valid date */
    int32_t month;       /* 0 = January to 11 = December */
    int32_t mday;        /* day of the month, 1 to 31 */
    int32_t yday;        /* day of the year, 1 to 366 */
    int32_t wday;        /* 0 = Sunday to 6 = Saturday */
    int32_t hour;        /* 0 to 23 */
    int32_t minute;      /* 0 to 59 */
    int32_t second;      /* 0 to 59 */
    int32_t millisecond; /* 0 to 999 */
    int32_t reserved;    /* the caller's, never read or written */
} kel_olddaterec;

/* ---- cracking ----------------------------------------------------------- */

/* Fills year, month, day, day of year and weekday from the day number; the
 * time fields and the spare field keep the caller's values.  Returns 1, or
 * 0 with nothing written when rec is null. */
KEL_API int32_t kel_datecrack(const kel_datetime *value, kel_olddaterec *rec);
/* Fills hour, minute, second and millisecond from the ticks (their low 25
 * bits); the date fields and the spare field keep the caller's values.
 * Returns 1, or 0 with nothing written when rec is null. */
KEL_API int32_t kel_timecrack(const kel_datetime *value, kel_olddaterec *rec);
/* The date fields of a bigdatetime into the twelve-field record, the others
 * untouched (kel__bigdatecrack). */
KEL_API void kel_bigdatecrack(const kel_bigdatetime *value, kel_daterec *rec);
/* Hour, minute, second, millisecond 0, the microsecond fraction and its
 * scale 1000000 of a bigtime (or of the time of day of a bigdatetime) into
 * the twelve-field record (kel__bigtimecrack). */
KEL_API void kel_bigtimecrack(const kel_bigtime *value, kel_daterec *rec);

/* Copies the first ten fields of `from` to `to`, and the fraction and its
 * scale as well when datatype is 35 or 36 (bigdatetime, bigtime; both
 * records then have twelve fields).  Any other datatype (the cracking
 * functions give 12) copies the ten fields of the older record alone.
 * Returns 1, or 0 with nothing copied when either pointer is null. */
KEL_API int32_t kel__daterec_copy(const void *from, void *to, int32_t datatype);

/* ---- parts and names ---------------------------------------------------- */

/* The value of a date part (KEL_DP_ codes of kel_datetime.h, 0 to 13; the
 * microsecond part 14 is 0 for a datetime) of the value; first_day (1 =
 * Monday to 7 = Sunday, 0 acting as 7) shifts the weekday part alone.  A
 * code outside 0 to 14 gives 0. */
KEL_API int32_t kel_datepart(int32_t part, const kel_datetime *value, int32_t first_day);
/* Writes the text of a part, without NUL, and returns its length: the
 * number in decimal ("*" when it is longer than 4 digits), the month name
 * of `months` for part 2, the weekday name of `weekdays` (Sunday first)
 * for parts 3 and 13, each cut at KEL_DATENAME_ROOM bytes; a null name
 * array writes nothing and gives 0.  Room: KEL_DATENAME_ROOM bytes.  A
 * code outside 0 to 14 writes nothing and gives 0. */
KEL_API int32_t kel_datename(int32_t part, const kel_datetime *value, char *out, const char *const *months,
                             const char *const *weekdays);

/* ---- formatting ---------------------------------------------------------- */

/* The value as text in the date style (kel__datetochar, kel__date4tochar):
 * at most out_len bytes, no terminator; an out_len of -1 is unbounded (the
 * longest text, KEL_DTFMT_MAXLEN bytes).  Returns the text length; 0 when
 * out_len cut the text (the cut text written); KEL_DTFMT_BADSTYLE for an
 * unknown style, KEL_DTFMT_NONAMES for a style with a month name and null
 * names, KEL_DTFMT_BADROOM for an out_len below -1, nothing written. */
KEL_API int32_t kel_cvtdatetochar(const kel_datetime *value, char *out, int32_t out_len, int32_t style,
                                  const char *const *months);
KEL_API int32_t kel_cvtdate4tochar(const kel_date4 *value, char *out, int32_t out_len, int32_t style,
                                   const char *const *months);

/* ---- comparison ---------------------------------------------------------- */

/* -1, 0 or 1 as a lies before, at or after b: the day numbers, then the
 * ticks, both as signed numbers. */
KEL_API int32_t kel_datecmp(const kel_datetime *a, const kel_datetime *b);
/* The days, then the minutes, both unsigned. */
KEL_API int32_t kel_date4cmp(const kel_date4 *a, const kel_date4 *b);
/* Signed day numbers; signed tick counts. */
KEL_API int32_t kel_dateacmp(const kel_datea *a, const kel_datea *b);
KEL_API int32_t kel_timeacmp(const kel_timea *a, const kel_timea *b);
/* Unsigned 64-bit microsecond counts. */
KEL_API int32_t kel_bigdatetimecmp(const kel_bigdatetime *a, const kel_bigdatetime *b);

/* ---- setters ------------------------------------------------------------- */

/* Day 0 and ticks 0 (1900-01-01 00:00). */
KEL_API void kel_datezero(kel_datetime *value);
/* Four zero bytes (1900-01-01 00:00); returns value. */
KEL_API kel_date4 *kel_date4zero(kel_date4 *value);
/* Stores the day number and the ticks as given, unchecked; returns value. */
KEL_API kel_datetime *kel_setdatetime(kel_datetime *value, int32_t days, uint32_t ticks);

KEL_END_DECLS

#endif /* KEL_OLDDATE_H */
