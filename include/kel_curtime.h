/*
 * kel_curtime.h - the date conventions of a locale's time category (date
 * order, 12-hour clock, default date style), the current local date and
 * time as text and fields, and a file's modification time.
 *
 * Date order ids: 1 mdy, 2 dmy, 3 ymd, 4 ydm, 5 myd, 6 dym; 1 is the
 * built-in order.
 */
#ifndef KEL_CURTIME_H
#define KEL_CURTIME_H

#include "kel_intl.h"

KEL_BEGIN_DECLS

/* The broken-down local time of keln_time: eight 32-bit fields. */
typedef struct kel_timefields {
    int32_t year;   /* full year, such as 2006 */
    int32_t month;  /* 0 = January to 11 */
    int32_t mday;   /* 1 to 31 */
    int32_t yday;   /* day of the year, 1 to 366 */
    int32_t wday;   /* 0 = Sunday to 6 */
    int32_t hour;   /* 0 to 23 */
    int32_t minute; /* 0 to 59 */
    int32_t second; /* 0 to 60 (a leap second, where the system has them) */
} kel_timefields;

/* The date order id, the 12-hour flag and the default date style of the
 * time category of `locale`, else of the context's default locale.  With
 * neither a locale nor a context: order 1, 12-hour flag 1, style 0 (the
 * built-in order's).  A time category without a date-time record answers
 * the same built-in values.  A given locale without a time category, or a
 * context without a default locale, is a broken invariant (kel_bomb: a
 * stop under the default abort mode), answered with the built-in values
 * should the abort routine return.  No lock; only
 * the shared record is read. */
KEL_API uint32_t keln_dtloc_format(kel_context *ctx, const kel_locale *locale);
KEL_API uint32_t keln_dtloc_is12hour(kel_context *ctx, const kel_locale *locale);
KEL_API int32_t keln_dtloc_format_fmt(kel_context *ctx, const kel_locale *locale);

/* The current local time (time zone from the environment, as localtime_r
 * takes it).  With a text buffer: the date "%02d/%02d/%02d" (month 1 to 12,
 * day, year mod 100) in the given date order (an unknown id gives order 1),
 * a blank, and the time "%02d:%02d:%02d" (hour, minute, second) or, with a
 * 12-hour flag of exactly 1, "%02d:%02d:%02d AM" or "PM" (hours above 12
 * less 12; midnight shows as 00), then a NUL.  The needed length (18 with
 * the 24-hour clock, 21 with the 12-hour one) is stored through `needed`
 * when it is not null.  A buffer length below it returns 0 with nothing
 * written but the needed length (the fields untouched too).  With `fields`:
 * the eight fields.  Returns 1, or 0 also when the system cannot break the
 * time down (nothing written).  Safe on several threads: the broken-down
 * time is the call's own. */
KEL_API int32_t keln_time(uint32_t order_id, uint32_t is12hour, char *buf, int32_t buf_len, int32_t *needed,
                          kel_timefields *fields);
/* keln_time at a given time: seconds since 1970-01-01 00:00 UTC. */
KEL_API int32_t kel__time_at(int64_t epoch_seconds, uint32_t order_id, uint32_t is12hour, char *buf,
                             int32_t buf_len, int32_t *needed, kel_timefields *fields);

/* The modification time of the file at `path` in seconds since 1970-01-01
 * 00:00 UTC; 0 when its status cannot be read (a file time of exactly 0
 * cannot be told from that).  A null path is reported and gives 0. */
KEL_API int64_t keln_file_modtime(const char *path);

KEL_END_DECLS

#endif /* KEL_CURTIME_H */
