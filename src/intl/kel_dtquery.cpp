// kel_dtquery.cpp - the date-time queries of a locale (the record in its
// time slot, kel_dtloc.h): the older getters handing out the record's own
// values, and the newer functions copying one name into a caller's buffer
// in the locale's character set.
//
// Every query first reduces its arguments to a View: the record's values,
// or the built-in English ones when there is no locale at all or the entry
// has no record (a null record never reaches a caller).

#include "kel_dtquery.h"

#include <cstring>

#include "intl/kel_dtnames_builtin.h"
#include "kel_csconv.h"
#include "kel_dtloc.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_dtquery")

namespace {

// The category whose character set names are converted into.
constexpr uint32_t kNameCategory = KEL_LC_COLLATE;

struct View {
    const char *const *months;       // 12 names
    const char *const *shortmonths;  // 12 names
    const char *const *days;         // 7 names, first day first
    uint32_t firstday;               // [1, 7]
    const char *dateorder;
    uint32_t dateorder_id;           // [1, 6]
    uint32_t is12hour;
};

// The built-in result; `days` the short ("Sun") or full ("Sunday") names.
View builtin(const char *const *days) {
    return View{kel::kMonthNames, kel::kShortMonthNames, days, uint32_t(kel__get_firstday()), kel__get_dateorder(),
                uint32_t(kel__get_dateorder_id()), 1};
}

View of_record(const kel_dtloc *r) {
    return View{r->months, r->shortmonths, r->days, r->firstday, r->dateorder, r->dateorder_id, r->is12hour};
}

// The older getters' choice: the format's locale, the context's default
// locale, else the built-in result.
View older_view(kel_context *ctx, const kel_datafmt *fmt) {
    const kel_intl_entry *e = nullptr;
    if (fmt != nullptr && fmt->locale != nullptr) {
        KEL_REQUIRE_PTR(fmt->locale->time);
        e = fmt->locale->time;
    } else if (ctx != nullptr) {
        KEL_REQUIRE_PTR(ctx->default_locale);
        if (ctx->default_locale != nullptr) {
            KEL_REQUIRE_PTR(ctx->default_locale->time);
            e = ctx->default_locale->time;
        }
    }
    if (e == nullptr || e->datetime == nullptr) return builtin(kel::kShortWeekdayNames);
    return of_record(e->datetime);
}

// The newer functions' entry: the locale's time slot, or the context's
// default locale's; null after the report when one is missing.
const kel_intl_entry *newer_entry(kel_context *ctx, const kel_locale *locale) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return nullptr;
    if (locale == nullptr) {
        KEL_REQUIRE_PTR(ctx->default_locale);
        locale = ctx->default_locale;
        if (locale == nullptr) return nullptr;
    }
    KEL_REQUIRE_PTR(locale->time);
    return locale->time;
}

View newer_view(const kel_intl_entry *e) {
    return e->datetime != nullptr ? of_record(e->datetime) : builtin(kel::kWeekdayNames);
}

// Converts a UTF-8 name into the entry's character set in buf.
int32_t copy_out(kel_context *ctx, const kel_locale *locale, const kel_intl_entry *e, const char *name,
                 char *buf, int32_t buf_len, int32_t *out_len) {
    kel_datafmt dst{};
    dst.datatype = 0;  // char
    dst.maxlength = buf_len;
    dst.locale = const_cast<kel_locale *>(locale);
    return kel__charset_from_utf8(ctx, kNameCategory, name, int32_t(std::strlen(name)), &dst, e, buf, out_len);
}

}  // namespace

extern "C" {

// Contracts of the older getters in kel_dtquery.h.
KEL_API uint32_t kel_intl_dateorder_id(kel_context *ctx, const kel_datafmt *fmt) {
    return older_view(ctx, fmt).dateorder_id;
}
KEL_API const char *const *kel_intl_shortmonths(kel_context *ctx, const kel_datafmt *fmt) {
    return older_view(ctx, fmt).shortmonths;
}
KEL_API const char *const *kel_intl_months(kel_context *ctx, const kel_datafmt *fmt) {
    return older_view(ctx, fmt).months;
}
KEL_API const char *const *kel_intl_days(kel_context *ctx, const kel_datafmt *fmt) {
    return older_view(ctx, fmt).days;
}
KEL_API uint32_t kel_intl_firstday(kel_context *ctx, const kel_datafmt *fmt) {
    return older_view(ctx, fmt).firstday;
}
KEL_API const char *kel_intl_dateorder(kel_context *ctx, const kel_datafmt *fmt) {
    return older_view(ctx, fmt).dateorder;
}
KEL_API uint32_t kel_intl_is12hour(kel_context *ctx, const kel_datafmt *fmt) {
    return older_view(ctx, fmt).is12hour;
}

// Contract in kel_dtquery.h.
KEL_API int32_t kel_intl_convt_firstday(int32_t day, int32_t first, int32_t wanted) {
    const int64_t shifted = (int64_t(day) + int64_t(first) - 1) % 7;  // (-7, 7)
    return int32_t((shifted + 8 - int64_t(wanted)) % 7);               // (-7, 7)
}

// Contract in kel_dtquery.h.
KEL_API int32_t keln_intl_month(kel_context *ctx, const kel_locale *locale, int32_t kind, int32_t index, char *buf,
                                int32_t buf_len, int32_t *out_len) {
    KEL_EXPECT(index >= 0 && index <= 11, KEL_E_DOMAIN);
    KEL_EXPECT(kind == KEL_DTNAME_MONTHS || kind == KEL_DTNAME_SHORTMONTHS, PV_FAIL);
    const kel_intl_entry *e = newer_entry(ctx, locale);
    if (e == nullptr) return KEL_TRACE(PV_FAIL);
    const View v = newer_view(e);
    const char *name = kind == KEL_DTNAME_MONTHS ? v.months[index] : v.shortmonths[index];
    return KEL_TRACE(copy_out(ctx, locale, e, name, buf, buf_len, out_len));
}

// Contract in kel_dtquery.h.
KEL_API int32_t keln_intl_day(kel_context *ctx, const kel_locale *locale, int32_t kind, int32_t index, char *buf,
                              int32_t buf_len, int32_t *out_len) {
    KEL_EXPECT(index >= 0 && index <= 6, KEL_E_DOMAIN);
    KEL_EXPECT(kind == KEL_DTNAME_DAYS, PV_FAIL);
    const kel_intl_entry *e = newer_entry(ctx, locale);
    if (e == nullptr) return KEL_TRACE(PV_FAIL);
    return KEL_TRACE(copy_out(ctx, locale, e, newer_view(e).days[index], buf, buf_len, out_len));
}

// Contract in kel_dtquery.h.
KEL_API int32_t keln_intl_dateorder(kel_context *ctx, const kel_locale *locale, char *buf, int32_t buf_len,
                                    int32_t *out_len) {
    const kel_intl_entry *e = newer_entry(ctx, locale);
    if (e == nullptr) return KEL_TRACE(PV_FAIL);
    return KEL_TRACE(copy_out(ctx, locale, e, newer_view(e).dateorder, buf, buf_len, out_len));
}

// Contract in kel_dtquery.h.
KEL_API int32_t keln_intl_is12hour(kel_context *ctx, const kel_locale *locale) {
    const kel_intl_entry *e = newer_entry(ctx, locale);
    if (e == nullptr) return 1;
    return int32_t(newer_view(e).is12hour);
}

}  // extern "C"
