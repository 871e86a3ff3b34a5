// kel_dateconv.h - the rules of the members whose source is a date or a
// time: date4 (13), datetime (12), datea (27), timea (28), bigdatetime (35)
// and bigtime (36), to the other date forms, to text in the destination
// locale's date style, and to binary and varbinary as their byte images.
//
// A source is a trait (its size and, for the text members, the formatter of
// each datatype it serves); a destination kind is a rule; the cell of a
// source and a destination form is one engine call (kel_date_internal.h)
// and the code it maps to.  Values are loaded and stored through memcpy:
// callers' buffers may be unaligned.
//
// Text: the engines' formatters write UTF-8 into a fixed local buffer
// (never more than KEL_DTFMT_MAXLEN bytes a text), and the character-set
// engine writes the text in the set of the destination locale's time
// category into the destination.  Nothing is allocated.
#ifndef KEL_DATECONV_H
#define KEL_DATECONV_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "conv/kel_binconv.h"
#include "conv/kel_finish.h"
#include "engines/kel_date_internal.h"
#include "kel_conv.h"
#include "kel_csconv.h"
#include "kel_dtquery.h"
#include "kel_internal.h"
#include "kel_varlen.h"

namespace kel::dateconv {

enum class DSrc { DATE4, DATETIME, DATEA, TIMEA, BIGDATETIME, BIGTIME };
enum class DRule { Date4, Datetime, Datea, Timea, Bigdatetime, Bigtime, Char, Varchar, Bin, Varbin };

// Byte size of each source form, in the order of DSrc.
constexpr int32_t kSrcSize[] = {4, 8, 4, 4, 8, 8};
constexpr int32_t src_size(DSrc s) { return kSrcSize[int(s)]; }

// The datatype number of each source form, in the order of DSrc.
constexpr kel_datatype kSrcType[] = {13, 12, 27, 28, 35, 36};

// Result length of each fixed destination kind, in the order of DRule (the
// text kinds are set by their routes).
constexpr int32_t kDstSize[] = {4, 8, 4, 4, 8, 8};

// The date-only styles: a time alone has no date to show in them, and the
// time members write the time in style 8 (HH:mm:ss) instead.
constexpr bool is_date_only_style(int32_t style) {
    const int32_t s = style >= 100 ? style - 100 : style;
    return (s >= 1 && s <= 7) || (s >= 10 && s <= 15);
}

// The styles the formatters know.
constexpr bool is_known_style(int32_t s) {
    return (s >= 0 && s <= 23) || (s >= 36 && s <= 40) || (s >= 100 && s <= 118) || s == 121 || s == 122 ||
           (s >= 136 && s <= 140);
}

namespace {

// ---- Date and time destinations ----------------------------------------------
// Each cell returns the member's code; the destination is written as the
// comments say.

// A datetime into a date4: -101 outside the date4 range, nothing written.
[[maybe_unused]] int32_t dt_to_date4(const kel_datetime &dt, void *dst) {
    kel_date4 d4{};
    if (kel__datetodate4(&dt, &d4) != 0) return KEL_E_OVERFLOW;
    store(dst, d4);
    return PV_SUCCEED;
}

template <DSrc S>
int32_t to_date4(const void *src, void *dst) {
    if constexpr (S == DSrc::DATE4) {
        store(dst, load<kel_date4>(src));
        return PV_SUCCEED;
    } else if constexpr (S == DSrc::DATETIME) {
        return dt_to_date4(load<kel_datetime>(src), dst);
    } else if constexpr (S == DSrc::DATEA) {
        // Day numbers before 1900-01-01 have no date4, whatever the datetime
        // route would make of them.
        const kel_datea day = load<kel_datea>(src);
        if (day < 0) return KEL_E_OVERFLOW;
        return dt_to_date4(kel_datetime{day, 0}, dst);
    } else if constexpr (S == DSrc::TIMEA) {
        const kel_timea t = load<kel_timea>(src);
        kel_datetime dt;
        kel__timeatodate(&t, &dt);
        return dt_to_date4(dt, dst);
    } else if constexpr (S == DSrc::BIGDATETIME) {
        const kel_bigdatetime v = load<kel_bigdatetime>(src);
        kel_date4 d4{};
        if (kel__bigdatetimetodate4(&v, &d4) != 0) return KEL_E_OVERFLOW;
        store(dst, d4);
        return PV_SUCCEED;
    } else {
        const kel_bigtime v = load<kel_bigtime>(src);
        kel_datetime dt;
        if (kel__bigtimetodate(&v, &dt) == KEL_E_UNDERFLOW) return KEL_E_UNDERFLOW;
        return dt_to_date4(dt, dst);
    }
}

template <DSrc S>
int32_t to_datetime(const void *src, void *dst) {
    kel_datetime dt{};
    int32_t code = PV_SUCCEED;
    if constexpr (S == DSrc::DATE4) {
        const kel_date4 d4 = load<kel_date4>(src);
        kel__date4todt(&d4, &dt);
    } else if constexpr (S == DSrc::DATETIME) {
        dt = load<kel_datetime>(src);
    } else if constexpr (S == DSrc::DATEA) {
        // Before 1753-01-01: day 0 at midnight is stored.
        const kel_datea day = load<kel_datea>(src);
        if (kel__dateatodate(&day, &dt) != 0) code = KEL_E_OVERFLOW;
    } else if constexpr (S == DSrc::TIMEA) {
        const kel_timea t = load<kel_timea>(src);
        kel__timeatodate(&t, &dt);
    } else if constexpr (S == DSrc::BIGDATETIME) {
        // Microseconds that are not whole milliseconds go unreported; a
        // value outside the datetime range writes nothing.
        const kel_bigdatetime v = load<kel_bigdatetime>(src);
        code = kel__bigdatetimetodate(&v, &dt);
        if (code == KEL_E_TRUNCATED) code = PV_SUCCEED;
        if (code != PV_SUCCEED) return code;
    } else {
        const kel_bigtime v = load<kel_bigtime>(src);
        code = kel__bigtimetodate(&v, &dt);
        if (code == KEL_E_TRUNCATED) code = PV_SUCCEED;
    }
    store(dst, dt);
    return code;
}

template <DSrc S>
int32_t to_datea(const void *src, void *dst) {
    kel_datea day = 0;
    if constexpr (S == DSrc::DATE4) {
        day = load<kel_date4>(src).d4_days;
    } else if constexpr (S == DSrc::DATETIME) {
        const kel_datetime dt = load<kel_datetime>(src);
        kel__datetodatea(&dt, &day);
    } else if constexpr (S == DSrc::DATEA) {
        day = load<kel_datea>(src);
    } else if constexpr (S == DSrc::BIGDATETIME) {
        const kel_bigdatetime v = load<kel_bigdatetime>(src);
        kel__bigdatetimetodatea(&v, &day);
    } else {
        static_assert(S == DSrc::DATE4, "no such cell");
    }
    store(dst, day);
    return PV_SUCCEED;
}

template <DSrc S>
int32_t to_timea(const void *src, void *dst) {
    kel_timea t = 0;
    if constexpr (S == DSrc::DATE4) {
        t = kel_timea(load<kel_date4>(src).d4_minutes) * KEL_TICKS_PER_MINUTE;
    } else if constexpr (S == DSrc::DATETIME) {
        const kel_datetime dt = load<kel_datetime>(src);
        kel__datetotimea(&dt, &t);
    } else if constexpr (S == DSrc::TIMEA) {
        t = load<kel_timea>(src);
    } else if constexpr (S == DSrc::BIGDATETIME) {
        const kel_bigdatetime v = load<kel_bigdatetime>(src);
        kel__bigdatetimetotimea(&v, &t);  // dropped microseconds go unreported
    } else if constexpr (S == DSrc::BIGTIME) {
        const kel_bigtime v = load<kel_bigtime>(src);
        kel__bigtimetotimea(&v, &t);
    } else {
        static_assert(S == DSrc::DATE4, "no such cell");
    }
    store(dst, t);
    return PV_SUCCEED;
}

template <DSrc S>
int32_t to_bigdatetime(const void *src, void *dst) {
    kel_bigdatetime v = 0;
    int32_t code = PV_SUCCEED;
    if constexpr (S == DSrc::DATE4) {
        const kel_date4 d4 = load<kel_date4>(src);
        kel__date4tobigdatetime(&d4, &v);
    } else if constexpr (S == DSrc::DATETIME) {
        const kel_datetime dt = load<kel_datetime>(src);
        kel__datetobigdatetime(&dt, &v);
    } else if constexpr (S == DSrc::DATEA) {
        const kel_datea day = load<kel_datea>(src);
        if (kel__dateatobigdatetime(&day, &v) != 0) code = KEL_E_OVERFLOW;  // 0 stored
    } else if constexpr (S == DSrc::TIMEA) {
        const kel_timea t = load<kel_timea>(src);
        if (kel__timeatobigdatetime(&t, &v) != 0) code = KEL_E_OVERFLOW;
    } else if constexpr (S == DSrc::BIGDATETIME) {
        v = load<kel_bigdatetime>(src);
    } else {
        v = load<kel_bigtime>(src) + KEL_USEC_TO_YEAR1;  // the time on 0001-01-01
    }
    store(dst, v);
    return code;
}

template <DSrc S>
int32_t to_bigtime(const void *src, void *dst) {
    kel_bigtime v = 0;
    int32_t code = PV_SUCCEED;
    if constexpr (S == DSrc::DATE4) {
        const kel_date4 d4 = load<kel_date4>(src);
        kel__date4tobigtime(&d4, &v);
    } else if constexpr (S == DSrc::DATETIME) {
        const kel_datetime dt = load<kel_datetime>(src);
        kel__datetobigtime(&dt, &v);
    } else if constexpr (S == DSrc::TIMEA) {
        const kel_timea t = load<kel_timea>(src);
        if (kel__timeatobigtime(&t, &v) != 0) code = KEL_E_OVERFLOW;
    } else if constexpr (S == DSrc::BIGDATETIME) {
        const kel_bigdatetime b = load<kel_bigdatetime>(src);
        kel__bigdatetimetobigtime(&b, &v);
    } else if constexpr (S == DSrc::BIGTIME) {
        v = load<kel_bigtime>(src);
    } else {
        static_assert(S == DSrc::DATE4, "no such cell");
    }
    store(dst, v);
    return code;
}

// ---- Text ---------------------------------------------------------------------

// The room of the formatters' buffer: the longest text of any style fits.
constexpr int32_t kTextBuf = 64;
static_assert(kTextBuf >= KEL_DTFMT_MAXLEN);

// The formatter of a source datatype, on the value's bytes.
[[maybe_unused]] int32_t format_value(kel_datatype type, const void *src, char *out, int32_t room, int32_t style,
                     const char *const *months) {
    switch (type) {
    case 13: {
        const kel_date4 v = load<kel_date4>(src);
        return kel__date4tochar(&v, out, room, style, months);
    }
    case 12: {
        const kel_datetime v = load<kel_datetime>(src);
        return kel__datetochar(&v, out, room, style, months);
    }
    case 35: {
        const kel_bigdatetime v = load<kel_bigdatetime>(src);
        return kel__bigdatetimetochar(&v, out, room, style, months);
    }
    case 27: {
        const kel_datea v = load<kel_datea>(src);
        return kel__dateatochar(&v, out, room, style, months);
    }
    case 28: {
        const kel_timea v = load<kel_timea>(src);
        return kel__timeatochar(&v, out, room, style, months);
    }
    default: {
        const kel_bigtime v = load<kel_bigtime>(src);
        return kel__bigtimetochar(&v, out, room, style, months);
    }
    }
}

// The UTF-8 text of a value, as the text routes hand it to the character
// set engine.
struct DateText {
    char bytes[kTextBuf];
    int32_t len;  // [0, kTextBuf]
    bool cut;     // the work room cut it
};

// The time entry the text is written for: the destination format's
// locale's, else the context's default locale's.  Null, after the report,
// when localisation has not started for the context or the locale has no
// time category.
[[maybe_unused]] const kel_intl_entry *time_entry(kel_context *ctx, const kel_datafmt *dst_fmt) {
    KEL_REQUIRE_PTR(ctx->intl_globals);
    if (ctx->intl_globals == nullptr) return nullptr;
    const kel_locale *loc = dst_fmt->locale != nullptr ? dst_fmt->locale : ctx->default_locale;
    KEL_REQUIRE_PTR(loc);
    if (loc == nullptr) return nullptr;
    KEL_REQUIRE_PTR(loc->time);
    return loc->time;
}

// Formats the value in the destination's date style with its short month
// names, into a work room of 3 x m bytes (2048 once m exceeds 2048; the
// longest text is far shorter, so only a small room cuts it).  1; -114 for
// an unknown style, -105 for other refusals of the formatter.
[[maybe_unused]] int32_t build_text(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                    const kel_datafmt *dst_fmt, bool date4_styles, DateText *t) {
    int32_t style = keln_get_datetochar_fmt(ctx, dst_fmt);
    const kel_datatype type = src_fmt->datatype;
    if (date4_styles && (style == 8 || style == 108 || style == 9 || style == 109)) style = 0;
    if ((type == 28 || type == 36) && is_date_only_style(style)) style = 8;
    const char *const *months = kel_intl_shortmonths(ctx, dst_fmt);
    const int32_t m = dst_fmt->maxlength;
    const int32_t work = m > 2048 ? 2048 : 3 * m;
    const int32_t room = std::min(work, kTextBuf);
    const int32_t r = format_value(type, src, t->bytes, room, style, months);
    if (r == KEL_DTFMT_BADSTYLE) return KEL_E_UNFORMATTABLE;
    if (r < 0) return KEL_E_SYNTAX;
    t->cut = r == KEL_DTFMT_CUT;
    t->len = t->cut ? room : r;
    return PV_SUCCEED;
}

// The character members' route.  The result length is the converted
// text's length; the finisher works from it too.
[[maybe_unused]] int32_t text_to_char(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                      const kel_datafmt *dst_fmt, void *dst, int32_t *result_len,
                                      bool date4_styles) {
    const kel_intl_entry *entry = time_entry(ctx, dst_fmt);
    if (entry == nullptr) return KEL_E_NOCHARCONV;
    DateText t;
    const int32_t built = build_text(ctx, src_fmt, src, dst_fmt, date4_styles, &t);
    if (built != PV_SUCCEED) return built;
    const int32_t conv = kel__charset_from_utf8(ctx, 1, t.bytes, t.len, dst_fmt, entry, static_cast<char *>(dst),
                                                result_len);
    if (conv != PV_SUCCEED && conv != KEL_E_USERCONV) return conv;
    const kel_char_attrib *attr = entry->charset != nullptr ? entry->charset->attrib : nullptr;
    const int32_t fin =
        kel::finish::char_result(*result_len, dst_fmt, dst, result_len, attr, kel::finish::kNoQuote);
    if (t.cut) return KEL_E_TRUNCATED;
    return conv == PV_SUCCEED ? fin : conv;
}

// The varchar members' route: at most 256 bytes of text after the length
// word, result length 258.
[[maybe_unused]] int32_t text_to_varchar(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                         const kel_datafmt *dst_fmt, void *dst, int32_t *result_len,
                                         bool date4_styles) {
    const kel_intl_entry *entry = time_entry(ctx, dst_fmt);
    if (entry == nullptr) return KEL_E_NOCHARCONV;
    DateText t;
    const int32_t built = build_text(ctx, src_fmt, src, dst_fmt, date4_styles, &t);
    *result_len = int32_t(sizeof(kel_varchar));
    if (built != PV_SUCCEED) return built;
    kel_datafmt tmp = *dst_fmt;
    tmp.datatype = 0;
    tmp.maxlength = KEL_VAR_MAXLEN;
    char *b = static_cast<char *>(dst);
    int32_t n = 0;
    const int32_t conv = kel__charset_from_utf8(ctx, 1, t.bytes, t.len, &tmp, entry, b + sizeof(int16_t), &n);
    var_set_len(b, std::clamp<int32_t>(n, 0, KEL_VAR_MAXLEN));
    if (t.cut && conv == PV_SUCCEED) return KEL_E_TRUNCATED;
    return conv;
}

// ---- The shell ------------------------------------------------------------------

// The reports of a refused argument, in the order of the entry checks; off
// the members' road.
[[maybe_unused, gnu::cold, gnu::noinline]] int32_t refuse(kel_context *ctx, const kel_datafmt *src_fmt,
                                                          const void *src, const kel_datafmt *dst_fmt,
                                                          const void *dst, const int32_t *result_len,
                                                          uint64_t srcs, uint64_t dsts, bool room) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr)
        return KEL_E_DOMAIN;
    KEL_REQUIRE(bin::in_set(srcs, src_fmt->datatype));
    KEL_REQUIRE(bin::in_set(dsts, dst_fmt->datatype));
    if (room) KEL_REQUIRE(dst_fmt->maxlength >= 0);
    return KEL_E_DOMAIN;
}

// The member of a source and a destination kind: the six pointers, the
// source datatype, the destination datatype and, where the destination has
// a room, a room of at least 0; then the cell.  Returns -107 after a
// refused argument when the abort mode lets the process go on.
template <DSrc S, uint64_t Srcs, uint64_t Dsts, DRule R>
int32_t run_date_member(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                        void *dst, int32_t *result_len) {
    constexpr bool reads_room = R == DRule::Char || R == DRule::Varchar || R == DRule::Bin;
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr || !bin::in_set(Srcs, src_fmt->datatype) || !bin::in_set(Dsts, dst_fmt->datatype) ||
        (reads_room && dst_fmt->maxlength < 0)) [[unlikely]]
        return refuse(ctx, src_fmt, src, dst_fmt, dst, result_len, Srcs, Dsts, reads_room);
    if constexpr (R == DRule::Char) {
        return text_to_char(ctx, src_fmt, src, dst_fmt, dst, result_len, S == DSrc::DATE4);
    } else if constexpr (R == DRule::Varchar) {
        return text_to_varchar(ctx, src_fmt, src, dst_fmt, dst, result_len, S == DSrc::DATE4);
    } else if constexpr (R == DRule::Bin) {
        return bin::fixed_to_bin(ctx, src_fmt, src, dst_fmt, dst, result_len, src_size(S));
    } else if constexpr (R == DRule::Varbin) {
        return bin::fixed_to_varbin(ctx, src_fmt, src, dst_fmt, dst, result_len, src_size(S));
    } else {
        *result_len = kDstSize[int(R)];
        if constexpr (R == DRule::Date4) return to_date4<S>(src, dst);
        else if constexpr (R == DRule::Datetime) return to_datetime<S>(src, dst);
        else if constexpr (R == DRule::Datea) return to_datea<S>(src, dst);
        else if constexpr (R == DRule::Timea) return to_timea<S>(src, dst);
        else if constexpr (R == DRule::Bigdatetime) return to_bigdatetime<S>(src, dst);
        else return to_bigtime<S>(src, dst);
    }
}

}  // namespace

}  // namespace kel::dateconv

// Defines the members of one source file from kel_members.def: the file
// defines KEL_DATE_FILE_<file> as EMIT before the include.
#define KEL_DATE_PICK_EMIT(name, file, source, srcs, dsts, rule, exported)                                  \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt,          \
                                                      const void *src, const kel_datafmt *dst_fmt, void *dst, \
                                                      int32_t *result_len) {                                \
        using namespace kel::dateconv;                                                                      \
        return run_date_member<DSrc::source, (srcs), (dsts), DRule::rule>(ctx, src_fmt, src, dst_fmt, dst,  \
                                                                          result_len);                      \
    }
#define KEL_DATE_PICK_KEL_DATE_FILE_DAT4(...)
#define KEL_DATE_PICK_KEL_DATE_FILE_DATE(...)
#define KEL_DATE_PICK_KEL_DATE_FILE_TIME(...)
#define KEL_DATE_PICK_KEL_DATE_FILE_BIGDATETIME(...)
#define KEL_DATE_PICK_KEL_DATE_FILE_BIGTIME(...)
#define KEL_DATE_PICK_(what) KEL_DATE_PICK_##what
#define KEL_DATE_PICK(what) KEL_DATE_PICK_(what)
#define KEL_DATE_MEMBER(name, file, ...) KEL_DATE_PICK(KEL_DATE_FILE_##file)(name, file, __VA_ARGS__)
#ifndef KEL_MEMBER_VIS_EXPORTED
#define KEL_MEMBER_VIS_EXPORTED KEL_API
#define KEL_MEMBER_VIS_TABLE_ONLY
#endif
#define KEL_MEMBER_VIS_BY_NAME KEL_API

#endif  // KEL_DATECONV_H
