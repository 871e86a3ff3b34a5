// kel_time.cpp - conversions of the timea (datatype 28: 1/300-second ticks
// since midnight, 0 to 25919999) to the other date and time forms, to text
// and to binary; and the small services beside them: the date conventions
// of a locale's time category, the current local time as text and fields,
// and a file's modification time.
//
// The conversions' rules are those of kel_dateconv.h; the members are the
// TIME rows of kel_members.def.  A time alone is the time on 1900-01-01 (a
// datetime) or on 0001-01-01 (a bigdatetime); as text, a style that shows
// only a date writes the time in style 8 (HH:mm:ss) instead.
//
// The current time is broken down with localtime_r into the call's own
// record, so keln_time may run on several threads at once.

#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_time")

#include "conv/kel_dateconv.h"
#include "kel_curtime.h"
#include "kel_dtloc.h"
#include "tbxintl.h"

#define KEL_DATE_FILE_TIME EMIT
#include "conv/kel_members.def"

namespace {

// The three fields the queries read, as the record or the built-in order
// gives them.
struct DtConventions {
    uint32_t order_id;  // [1, 6]
    uint32_t is12hour;
    int32_t style;
};

constexpr DtConventions kBuiltin{1, 1, 0};

// The record of the locale's time category, else of the context's default
// locale's; the built-in values without either, or without a record.
DtConventions conventions(kel_context *ctx, const kel_locale *locale) {
    if (locale == nullptr) {
        if (ctx == nullptr) return kBuiltin;
        KEL_REQUIRE(ctx->default_locale != nullptr);
        locale = ctx->default_locale;
        if (locale == nullptr) return kBuiltin;
    }
    KEL_REQUIRE(locale->time != nullptr);
    if (locale->time == nullptr || locale->time->datetime == nullptr) return kBuiltin;
    const kel_dtloc *r = locale->time->datetime;
    return DtConventions{r->dateorder_id, r->is12hour, int32_t(r->dtfmt)};
}

// The date fields in the order of a date order id, an unknown id as 1.
struct DateOrder {
    int8_t first, second, third;  // 0 month, 1 day, 2 year
};
constexpr DateOrder kOrders[] = {
    {0, 1, 2},  // 1 mdy
    {1, 0, 2},  // 2 dmy
    {2, 0, 1},  // 3 ymd
    {2, 1, 0},  // 4 ydm
    {0, 2, 1},  // 5 myd
    {1, 2, 0},  // 6 dym
};

}  // namespace

extern "C" {

// Contracts in kel_curtime.h.
KEL_API uint32_t keln_dtloc_format(kel_context *ctx, const kel_locale *locale) {
    return conventions(ctx, locale).order_id;
}
KEL_API uint32_t keln_dtloc_is12hour(kel_context *ctx, const kel_locale *locale) {
    return conventions(ctx, locale).is12hour;
}
KEL_API int32_t keln_dtloc_format_fmt(kel_context *ctx, const kel_locale *locale) {
    return conventions(ctx, locale).style;
}

// Contract in kel_curtime.h.
KEL_API int32_t kel__time_at(int64_t epoch_seconds, uint32_t order_id, uint32_t is12hour, char *buf,
                             int32_t buf_len, int32_t *needed, kel_timefields *fields) {
    const time_t t = time_t(epoch_seconds);
    struct tm tm {};
    if (int64_t(t) != epoch_seconds || localtime_r(&t, &tm) == nullptr) return KEL_TRACE(PV_FAIL);
    if (buf != nullptr) {
        char time_text[30];
        char date_text[30];
        if (is12hour == 1) {
            // Hours 0 to 12 as they are: midnight shows as 00.
            const int hour = tm.tm_hour > 12 ? tm.tm_hour - 12 : tm.tm_hour;
            intl_snprintf(time_text, sizeof time_text, "%02d:%02d:%02d %s", hour, tm.tm_min, tm.tm_sec,
                          tm.tm_hour < 12 ? "AM" : "PM");
        } else {
            intl_snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        }
        const int32_t parts[3] = {tm.tm_mon + 1, tm.tm_mday, int32_t((int64_t(tm.tm_year) + 1900) % 100)};
        const DateOrder o = order_id >= 1 && order_id <= 6 ? kOrders[order_id - 1] : kOrders[0];
        intl_snprintf(date_text, sizeof date_text, "%02d/%02d/%02d", parts[o.first], parts[o.second],
                      parts[o.third]);
        const int32_t need = int32_t(std::strlen(date_text) + std::strlen(time_text) + 2);
        if (needed != nullptr) *needed = need;
        if (buf_len < need) return KEL_TRACE(PV_FAIL);
        intl_snprintf(buf, size_t(buf_len), "%s %s", date_text, time_text);
    }
    if (fields != nullptr) {
        *fields = kel_timefields{int32_t(int64_t(tm.tm_year) + 1900), tm.tm_mon, tm.tm_mday, tm.tm_yday + 1,
                                 tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_curtime.h.
KEL_API int32_t keln_time(uint32_t order_id, uint32_t is12hour, char *buf, int32_t buf_len, int32_t *needed,
                          kel_timefields *fields) {
    return kel__time_at(int64_t(std::time(nullptr)), order_id, is12hour, buf, buf_len, needed, fields);
}

// Contract in kel_curtime.h.
KEL_API int64_t keln_file_modtime(const char *path) {
    KEL_EXPECT_PTR(path, 0);
    struct stat st {};
    if (stat(path, &st) != 0) return 0;
    return int64_t(st.st_mtime);
}

}  // extern "C"
