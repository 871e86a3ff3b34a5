/*
 * kel_dtquery.h - the date-time queries of a locale: the older kel_intl_
 * getters, which hand out a record's own values and name arrays (or the
 * built-in English ones), and the newer keln_intl_ functions, which copy
 * one name or the date order into a caller's buffer in the locale's
 * character set.
 *
 * No lock is taken: records change only under the localisation mutex.
 * An entry whose date-time record is missing is answered from the built-in
 * English names (kel_dtnames.h) rather than tripping a query.
 */
#ifndef KEL_DTQUERY_H
#define KEL_DTQUERY_H

#include "kel_datafmt.h"
#include "kel_intl.h"

KEL_BEGIN_DECLS

/* Name kinds of keln_intl_month and keln_intl_day. */
#define KEL_DTNAME_MONTHS      7340 /* month names, index 0 to 11 */
#define KEL_DTNAME_SHORTMONTHS 7341 /* short month names, index 0 to 11 */
#define KEL_DTNAME_DAYS        7342 /* day names, first day of the week first, 0 to 6 */

/* The older getters.  The record is that of the time slot of the format's
 * locale when the format names one, else of the context's default locale,
 * else (no context) the built-in result: date order id 1, the English
 * short month and month names, the short day names "Sun" to "Sat", first
 * day 7, date order "mdy", 12-hour flag 1.  A locale without a time entry,
 * or a context without a default locale, is a precondition failure and is
 * then answered with the built-in result.  Pointers point into the record
 * or the built-in tables: never change or free them; record names are
 * UTF-8. */
KEL_API uint32_t kel_intl_dateorder_id(kel_context *ctx, const kel_datafmt *fmt);
KEL_API const char *const *kel_intl_shortmonths(kel_context *ctx, const kel_datafmt *fmt);
KEL_API const char *const *kel_intl_months(kel_context *ctx, const kel_datafmt *fmt);
KEL_API const char *const *kel_intl_days(kel_context *ctx, const kel_datafmt *fmt);
KEL_API uint32_t kel_intl_firstday(kel_context *ctx, const kel_datafmt *fmt);
KEL_API const char *kel_intl_dateorder(kel_context *ctx, const kel_datafmt *fmt);
KEL_API uint32_t kel_intl_is12hour(kel_context *ctx, const kel_datafmt *fmt);

/* ((day + first - 1) rem 7 + 8 - wanted) rem 7, rem truncating toward zero
 * (negative inputs can give negative results); computed without overflow
 * for every input. */
KEL_API int32_t kel_intl_convt_firstday(int32_t day, int32_t first, int32_t wanted);

/* The newer functions copy a name of the record in the time slot of
 * `locale` (the context's default locale when null) into buf of buf_len
 * bytes, converted from UTF-8 into the entry's character set, with its
 * length in *out_len: kel__charset_from_utf8's codes (1, or truncation when
 * buf is too short).  keln_intl_month takes kinds 7340 and 7341 and index 0
 * to 11, keln_intl_day kind 7342 and index 0 to 6; an index outside is a
 * precondition failure giving -107, a wrong kind one giving 0; a missing
 * context, locale or entry gives 0 after the report. */
KEL_API int32_t keln_intl_month(kel_context *ctx, const kel_locale *locale, int32_t kind, int32_t index, char *buf,
                                int32_t buf_len, int32_t *out_len);
KEL_API int32_t keln_intl_day(kel_context *ctx, const kel_locale *locale, int32_t kind, int32_t index, char *buf,
                              int32_t buf_len, int32_t *out_len);
/* The date order's three letters (its measured length, no terminator). */
KEL_API int32_t keln_intl_dateorder(kel_context *ctx, const kel_locale *locale, char *buf, int32_t buf_len,
                                    int32_t *out_len);
/* The 12-hour flag of the record (1 from the built-in names). */
KEL_API int32_t keln_intl_is12hour(kel_context *ctx, const kel_locale *locale);

KEL_END_DECLS

#endif /* KEL_DTQUERY_H */
