/*
 * kel_dateparse.h - reading date and time text: the scanner that cuts text
 * into tokens, the month-name and AM/PM matcher, the parser that assigns the
 * tokens to the fields of a kel_daterec by date style and date order, and
 * the entry points that build each stored date form from text.
 *
 * Text is length-delimited (never NUL-terminated) and read through the
 * kel_char_attrib of its character set; a null descriptor is the built-in
 * code page 850 one.  A character is classified by its ASCII equivalent, so
 * the full-width digits, blanks and separators of a double-byte set read
 * as their ASCII forms.  Nothing here reads the process locale, allocates,
 * locks or keeps state: any thread may call these on distinct values.
 *
 * Month names: two arrays of 12 NUL-terminated names (full and short,
 * January first), either of which may be null.  The AM/PM words are always
 * the built-in "AM" and "PM".
 *
 * Result convention of the parser and the entry points: 0 success, a
 * negative code for text that is not a date (syntax), a positive code for a
 * date or time that cannot be built or lies out of range.
 */
#ifndef KEL_DATEPARSE_H
#define KEL_DATEPARSE_H

#include "kel_base.h"
#include "kel_charattr.h"
#include "kel_datetime.h"

KEL_BEGIN_DECLS

/* ---- tokens ----------------------------------------------------------- */

/* Token kinds. */
#define KEL_DTTOK_NUM     0  /* a number of 1 to 3 digits */
#define KEL_DTTOK_NUM4    1  /* a number of 4 digits */
#define KEL_DTTOK_COLON   2  /* ':' */
#define KEL_DTTOK_AMPM    3  /* "AM" (value 0) or "PM" (value 1) */
#define KEL_DTTOK_MONTH   4  /* a month name, value 0 (January) to 11 */
#define KEL_DTTOK_COMMA   5  /* ',' */
#define KEL_DTTOK_DATESEP 6  /* '-' or '/' (value 0), '.' (value -1) */
#define KEL_DTTOK_END     7  /* the end of the text */
#define KEL_DTTOK_FAIL    8  /* returned only: the text cannot be scanned */
#define KEL_DTTOK_USED    9  /* the parser's mark of a token it has taken */
#define KEL_DTTOK_NUM68   10 /* a number of 6 or 8 digits */
#define KEL_DTTOK_T       11 /* 'T' or 't' */
#define KEL_DTTOK_NUM5    12 /* a number of 5 digits */

/* The records of one parse's token array: at most 20 tokens and the end. */
#define KEL_DT_TOKENS 21
/* The longest word or folded name that can match, in bytes. */
#define KEL_DT_NAME_MAX 30

/* One token. */
typedef struct kel_dt_token {
    int32_t kind;   /* KEL_DTTOK_ */
    int32_t digits; /* a number's digit count, else 0 */
    int32_t value;  /* a number's value, a name's index, -1 for '.', else 0 */
} kel_dt_token;

/* Reads the token at *pos, of which *remaining bytes are readable, into
 * *token and returns its kind.  Blanks (characters whose ASCII equivalent is
 * ' ') before it are skipped.  On every kind but KEL_DTTOK_FAIL the kind,
 * digits and value are stored and *pos and *remaining move past the token
 * and the blanks before it; a *remaining below 1 gives KEL_DTTOK_END.
 * KEL_DTTOK_FAIL stores no kind and digits 0.  After a whole number of 7
 * digits, a word that is neither AM/PM nor a month name, or any other word
 * when either name array is null, *pos and *remaining have moved past it
 * and the blanks before it, and a number's value is stored (else value 0).
 * After a character of no class, a ninth digit or a character whose bytes
 * run past *remaining, the value is 0 and *pos and *remaining are
 * untouched.  No byte at or beyond *remaining is read. */
KEL_API int32_t kel__dt_scan(const char **pos, int32_t *remaining, kel_dt_token *token,
                             const char *const *months, const char *const *shortmonths,
                             const kel_char_attrib *attr);

/* The index of the first of `count` NUL-terminated names that the word of
 * `word_len` bytes matches after both are folded to ASCII (each character
 * with an ASCII equivalent becomes that byte, any other keeps its bytes);
 * -1 when none does, when the word is longer than KEL_DT_NAME_MAX bytes or
 * when `names` is null.  A null name, and a name whose folded form is longer
 * than KEL_DT_NAME_MAX bytes, never matches.  Case is ignored exactly when
 * the descriptor folds case (the built-in one does). */
KEL_API int32_t kel__dt_match_name(const char *word, int32_t word_len, const char *const *names,
                                   int32_t count, const kel_char_attrib *attr);

/* The index of the first token of `kind` in an array of KEL_DT_TOKENS
 * records; a negative kind -k asks for the first token whose kind is not k.
 * -1 when the end token (or the end of the array) comes first. */
KEL_API int32_t kel__dt_token_find(const kel_dt_token *tokens, int32_t kind);

/* ---- the parser ------------------------------------------------------- */

/* Parse kinds. */
#define KEL_DTPARSE_DATETIME 0 /* date and time; no token may be left over */
#define KEL_DTPARSE_DATE     1 /* tokens left over after a date are allowed */
#define KEL_DTPARSE_TIME     2 /* as KEL_DTPARSE_DATE, the time is what counts */
#define KEL_DTPARSE_TIMEONLY 3 /* a time alone; no date is looked for */

/* Parser results besides 0. */
#define KEL_DTPARSE_NODATE   99   /* only the time fields are meaningful */
#define KEL_DTPARSE_SYNTAX   (-1) /* not a date */
#define KEL_DTPARSE_LEFTOVER (-2) /* tokens that no rule used */
#define KEL_DTPARSE_EYEAR2   1    /* a short year outside 0 to 99 */
#define KEL_DTPARSE_EAMPM    9    /* AM or PM does not fit the hour */

/* Parses `len` bytes of `text` into *rec: year, month (0 = January), day,
 * hour, minute, second, millisecond, fraction and fraction scale (day of
 * year and weekday untouched; the year only when a date was found).  The
 * time group comes first (h:m[:s][:ms | .fraction][AM|PM], or h AM|PM); then
 * the date by the first rule that applies: a month name; two date
 * separators read in the order of `style` or of `order_id` (1 mdy, 2 dmy,
 * 3 ymd, 4 ydm, 5 myd, 6 dym); a number of 6 or 8 digits (yymmdd,
 * yyyymmdd); a lone four-digit year.  A time may follow the date behind
 * 'T'.  `result_type` 35 or 36 keeps a fraction in microseconds (scale
 * 1000000); any other turns it into milliseconds, rounded half up (999 at
 * most) with *lost_digits set to 1 when digits were dropped, else 0.
 * A fraction of up to six digits is read.
 * Returns 0 (date and time), KEL_DTPARSE_NODATE (no date, also for empty or
 * blank text), KEL_DTPARSE_SYNTAX, KEL_DTPARSE_LEFTOVER, KEL_DTPARSE_EYEAR2
 * or KEL_DTPARSE_EAMPM; after a failure *rec may hold some fields.  Field
 * ranges are left to the builders. */
KEL_API int32_t kel__dt_parse(kel_daterec *rec, const char *text, int32_t len, int32_t parse_kind,
                              int32_t style, int32_t order_id, const char *const *months,
                              const char *const *shortmonths, const kel_char_attrib *attr,
                              int32_t result_type, int32_t *lost_digits);

/* Adjusts rec->hour by AM (0) or PM (any other): AM fails above 12 and
 * turns 12 into 0; PM fails on 0 and adds 12 below 12.  0, or 1 (hour
 * untouched). */
KEL_API int32_t kel__dt_apply_ampm(kel_daterec *rec, int32_t pm);

/* The year of a two-digit year: 0 to 49 give 2000 to 2049, 50 to 99 give
 * 1950 to 1999; 1 for any other number. */
KEL_API int32_t kel__dt_year2(int32_t year);

/* Parses (result type 12) and builds a datetime.  *out is set to 0, 0
 * first.  Returns 0 with *out built (day 0, 1900-01-01, when the text held
 * no date); 1 when the time cannot be built; the date builder's 1 (year
 * outside 1 to 9999), 2 (month) or 3 (day); any other parser result as it
 * came, *out then partly written. */
KEL_API int32_t kel__dt_parse_date(kel_datetime *out, const char *text, int32_t len,
                                   int32_t parse_kind, int32_t style, int32_t order_id,
                                   const char *const *months, const char *const *shortmonths,
                                   const kel_char_attrib *attr, int32_t *lost_digits);

/* Parses (result type 35) and builds a bigdatetime; *out is set to 0
 * first.  Returns 0 with *out built (on 0001-01-01 when the text held no
 * date); 1, 2 or 3 from the date builder, 4 to 7 from the time builder
 * (hour, minute, second, fraction); 1 when a time without a date cannot be
 * built; any other parser result as it came. */
KEL_API int32_t kel__dt_parse_bigdate(kel_bigdatetime *out, const char *text, int32_t len,
                                      int32_t parse_kind, int32_t style, int32_t order_id,
                                      const char *const *months, const char *const *shortmonths,
                                      const kel_char_attrib *attr);

/* ---- entry points by form ---------------------------------------------
 * Each parses `len` bytes of `text` and returns 0 with the value stored, a
 * negative code for text that is not a date or time, or a positive code
 * for a value that cannot be built or lies outside the form's range.  The
 * first three write straight into *out, which holds no meaningful value
 * after a failure; the others store only on success. */

/* Date and time; 1 also for a date before 1753-01-01. */
KEL_API int32_t kel__datefromchar_mb(kel_datetime *out, const char *text, int32_t len, int32_t style,
                                     int32_t order_id, const char *const *months,
                                     const char *const *shortmonths, const kel_char_attrib *attr,
                                     int32_t *lost_digits);
/* Date and time with microseconds, years 1 to 9999. */
KEL_API int32_t kel__bigdatetimefromchar_mb(kel_bigdatetime *out, const char *text, int32_t len,
                                            int32_t style, int32_t order_id,
                                            const char *const *months,
                                            const char *const *shortmonths,
                                            const kel_char_attrib *attr);
/* A time alone (no month names, no date), stored on 1900-01-01. */
KEL_API int32_t kel__timefromchar_mb(kel_datetime *out, const char *text, int32_t len, int32_t style,
                                     const kel_char_attrib *attr, int32_t *lost_digits);
/* The day number of the date; a time in the text is allowed and dropped. */
KEL_API int32_t kel__dateafromchar_mb(kel_datea *out, const char *text, int32_t len, int32_t style,
                                      int32_t order_id, const char *const *months,
                                      const char *const *shortmonths, const kel_char_attrib *attr);
/* The ticks of the time; a date in the text is allowed and dropped. */
KEL_API int32_t kel__timeafromchar_mb(kel_timea *out, const char *text, int32_t len, int32_t style,
                                      int32_t order_id, const char *const *months,
                                      const char *const *shortmonths, const kel_char_attrib *attr,
                                      int32_t *lost_digits);
/* The microseconds of the time of day; a date in the text is allowed. */
KEL_API int32_t kel__bigtimefromchar_mb(kel_bigtime *out, const char *text, int32_t len, int32_t style,
                                        int32_t order_id, const char *const *months,
                                        const char *const *shortmonths, const kel_char_attrib *attr);
/* Date and time to the nearest minute, 1900-01-01 to 2079-06-06 23:59:29;
 * 1 outside that range. */
KEL_API int32_t kel__date4fromchar_mb(kel_date4 *out, const char *text, int32_t len, int32_t style,
                                      int32_t order_id, const char *const *months,
                                      const char *const *shortmonths, const kel_char_attrib *attr);

KEL_END_DECLS

#endif /* KEL_DATEPARSE_H */
