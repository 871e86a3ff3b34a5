// kelnb_dateconv.h - the no-bounds members whose source is a date or a
// time: datetime (named date), date4, datea, timea, bigdatetime (named
// bigdate or bigdatetime) and bigtime, to the other date forms and to text
// in the context's date style.
//
// A cell is one or two calls of the date engines (kel_date_internal.h,
// kel_datetime.h), the same routines the typed family's members call, so
// a value converts alike through both families.  What differs is the frame:
// the value records, the context's style and short month names in place of
// a locale, and the codes of this family (dropped microseconds are -113
// here, a time in a date-only style is one NUL byte).  Values are loaded and
// stored through memcpy, at their full size; the source length is not read.
//
// Text: the source's formatter writes straight into the destination data
// with the maximum length as its room (a negative one counts as 0); no
// work buffer.  A row of kelnb_members.def names the cell's source,
// destination and rule; the rule is checked against the two at compile
// time.
#ifndef KELNB_DATECONV_H
#define KELNB_DATECONV_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engines/kel_date_internal.h"
#include "kel_datetime.h"
#include "kel_internal.h"
#include "kel_nobounds.h"
#include "legacy/kelnb_frame.h"

namespace kel::nbdate {

enum class DSrc { DATE4, DATETIME, DATEA, TIMEA, BIGDATETIME, BIGTIME };
enum class DDst { Date4, Datetime, Datea, Timea, Bigdatetime, Bigtime, Char, Varchar };
enum class DRule { COPY, CONVERT, TEXT, VARTEXT };

// The stored type of each form, in the order of DSrc and of the first six
// DDst.
template <int K> struct Form;
template <> struct Form<0> { using type = kel_date4; };
template <> struct Form<1> { using type = kel_datetime; };
template <> struct Form<2> { using type = kel_datea; };
template <> struct Form<3> { using type = kel_timea; };
template <> struct Form<4> { using type = kel_bigdatetime; };
template <> struct Form<5> { using type = kel_bigtime; };
template <DSrc S> using SrcT = typename Form<int(S)>::type;
template <DDst D> using DstT = typename Form<int(D)>::type;

// The row's rule as the two forms imply it: the same form is a copy, text
// is finished for char and not for varchar.
template <DSrc S, DDst D>
constexpr bool rule_holds(DRule r) {
    if constexpr (D == DDst::Char) return r == DRule::TEXT;
    else if constexpr (D == DDst::Varchar) return r == DRule::VARTEXT;
    else return r == (int(S) == int(D) ? DRule::COPY : DRule::CONVERT);
}

// Stores a value and sets the length to its size.
template <class T>
inline void store(kelnb_value *dst, const T &v) {
    std::memcpy(dst->data, &v, sizeof v);
    dst->len_bytes = int32_t(sizeof v);
}

// The cell of a source and a fixed destination: writes the value (or, on
// the failures the comments name, nothing) and returns the member's code.
// The length becomes the destination's size on every path.
template <DSrc S, DDst D>
inline int32_t convert(const SrcT<S> &v, kelnb_value *dst) {
    dst->len_bytes = int32_t(sizeof(DstT<D>));
    if constexpr (D == DDst::Date4) {
        // A datetime first where the source is not one, then narrowed;
        // nothing is written when either step fails.
        kel_datetime dt{};
        kel_date4 d4{};
        if constexpr (S == DSrc::DATETIME) {
            dt = v;
        } else if constexpr (S == DSrc::DATEA) {
            if (kel__dateatodate(&v, &dt) != 0) return KEL_E_OVERFLOW;
        } else if constexpr (S == DSrc::TIMEA) {
            if (kel__timeatodate(&v, &dt) != 0) return KEL_E_OVERFLOW;
        } else if constexpr (S == DSrc::BIGDATETIME) {
            // Rounded once to the nearest minute, from 30 seconds on.
            if (kel__bigdatetimetodate4(&v, &d4) != 0) return KEL_E_OVERFLOW;
            store(dst, d4);
            return PV_SUCCEED;
        } else {
            static_assert(S == DSrc::BIGTIME, "no such cell");
            // Dropped microseconds do not matter at minutes.
            if (kel__bigtimetodate(&v, &dt) == KEL_E_UNDERFLOW) return KEL_E_UNDERFLOW;
        }
        if (kel__datetodate4(&dt, &d4) != 0) return KEL_E_OVERFLOW;
        store(dst, d4);
        return PV_SUCCEED;
    } else if constexpr (D == DDst::Datetime) {
        kel_datetime dt{};
        int32_t code = PV_SUCCEED;
        if constexpr (S == DSrc::DATE4) {
            kel__date4todt(&v, &dt);
        } else if constexpr (S == DSrc::DATEA) {
            // Before 1753-01-01: day 0 at midnight is stored.
            if (kel__dateatodate(&v, &dt) != 0) code = KEL_E_OVERFLOW;
        } else if constexpr (S == DSrc::TIMEA) {
            if (kel__timeatodate(&v, &dt) != 0) code = KEL_E_OVERFLOW;
        } else if constexpr (S == DSrc::BIGDATETIME) {
            // 1, -101, -102 or -113; the engine's datetime is stored on every
            // path, meaningful for 1 and -113.
            code = kel__bigdatetimetodate(&v, &dt);
        } else {
            static_assert(S == DSrc::BIGTIME, "no such cell");
            code = kel__bigtimetodate(&v, &dt);  // 1 or -113
        }
        store(dst, dt);
        return code;
    } else if constexpr (D == DDst::Datea) {
        kel_datea day = 0;
        if constexpr (S == DSrc::DATE4) {
            kel_datetime dt{};
            kel__date4todt(&v, &dt);
            kel__datetodatea(&dt, &day);
        } else if constexpr (S == DSrc::DATETIME) {
            kel__datetodatea(&v, &day);
        } else {
            static_assert(S == DSrc::BIGDATETIME, "no such cell");
            kel__bigdatetimetodatea(&v, &day);
        }
        store(dst, day);
        return PV_SUCCEED;
    } else if constexpr (D == DDst::Timea) {
        kel_timea t = 0;
        int32_t code = PV_SUCCEED;
        if constexpr (S == DSrc::DATE4) {
            kel_datetime dt{};
            kel__date4todt(&v, &dt);
            kel__datetotimea(&dt, &t);
        } else if constexpr (S == DSrc::DATETIME) {
            kel__datetotimea(&v, &t);
        } else if constexpr (S == DSrc::BIGDATETIME) {
            code = kel__bigdatetimetotimea(&v, &t);  // 1 or -113
        } else {
            static_assert(S == DSrc::BIGTIME, "no such cell");
            code = kel__bigtimetotimea(&v, &t);  // 1 or -113
        }
        store(dst, t);
        return code;
    } else if constexpr (D == DDst::Bigdatetime) {
        kel_bigdatetime b = 0;
        int32_t code = PV_SUCCEED;
        if constexpr (S == DSrc::DATE4) {
            kel__date4tobigdatetime(&v, &b);
        } else if constexpr (S == DSrc::DATETIME) {
            kel__datetobigdatetime(&v, &b);
        } else if constexpr (S == DSrc::DATEA) {
            if (kel__dateatobigdatetime(&v, &b) != 0) code = KEL_E_OVERFLOW;  // 0 stored
        } else if constexpr (S == DSrc::TIMEA) {
            // The time on 0001-01-01, stored in or out of range.
            if (kel__timeatobigdatetime(&v, &b) != 0) code = KEL_E_OVERFLOW;
        } else {
            static_assert(S == DSrc::BIGTIME, "no such cell");
            b = v + KEL_USEC_TO_YEAR1;  // the time on 0001-01-01, unsigned
        }
        store(dst, b);
        return code;
    } else {
        static_assert(D == DDst::Bigtime);
        kel_bigtime b = 0;
        int32_t code = PV_SUCCEED;
        if constexpr (S == DSrc::DATE4) {
            kel_datetime dt{};
            kel__date4todt(&v, &dt);
            kel__datetobigtime(&dt, &b);
        } else if constexpr (S == DSrc::DATETIME) {
            kel__datetobigtime(&v, &b);
        } else if constexpr (S == DSrc::TIMEA) {
            if (kel__timeatobigtime(&v, &b) != 0) code = KEL_E_OVERFLOW;  // stored either way
        } else {
            static_assert(S == DSrc::BIGDATETIME, "no such cell");
            kel__bigdatetimetobigtime(&v, &b);
        }
        store(dst, b);
        return code;
    }
}

// The formatter of a source form.
template <DSrc S>
inline int32_t format(const SrcT<S> &v, char *out, int32_t room, int32_t style, const char *const *months) {
    if constexpr (S == DSrc::DATE4) return kel__date4tochar(&v, out, room, style, months);
    else if constexpr (S == DSrc::DATETIME) return kel__datetochar(&v, out, room, style, months);
    else if constexpr (S == DSrc::DATEA) return kel__dateatochar(&v, out, room, style, months);
    else if constexpr (S == DSrc::TIMEA) return kel__timeatochar(&v, out, room, style, months);
    else if constexpr (S == DSrc::BIGDATETIME) return kel__bigdatetimetochar(&v, out, room, style, months);
    else return kel__bigtimetochar(&v, out, room, style, months);
}

// The date text rule: the formatter into the room; -114 for a style it
// does not know and -105 for missing month names, the length untouched;
// a cut text stays with the room as its length and -113; otherwise the
// text's length, and for char the finish (right-aligned first when flags
// 0x4 and 0x8 ask for it and the room is larger).
// A right-aligned text is formatted aside and copied to the end of the
// room, so that the bytes before it are only ever the finisher's blanks.
template <DSrc S, bool Finish>
inline int32_t to_text(const kelnb_conv_ctx *ctx, const SrcT<S> &v, kelnb_value *dst) {
    constexpr uint32_t kRightAligned = KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT;
    const int32_t m = std::max(0, dst->maxlen_bytes);
    char *out = reinterpret_cast<char *>(dst->data);
    const bool right = Finish && (ctx->flags & kRightAligned) == kRightAligned;
    char aside[KEL_DTFMT_MAXLEN + 1];
    // The longest text fits aside: a room beyond it never cuts.
    const int32_t room = right ? std::min<int32_t>(m, sizeof aside) : m;
    const int32_t r = format<S>(v, right ? aside : out, room, int32_t(ctx->style), ctx->short_months);
    if (r == KEL_DTFMT_BADSTYLE) return KEL_E_UNFORMATTABLE;
    if (r < 0) return KEL_E_SYNTAX;
    if (r == KEL_DTFMT_CUT) {
        if (right) std::memcpy(out, aside, size_t(room));  // room == m here
        dst->len_bytes = m;
        return KEL_E_TRUNCATED;
    }
    dst->len_bytes = r;
    if constexpr (!Finish) {
        return PV_SUCCEED;
    } else {
        if (right) std::memcpy(out + (m > r ? m - r : 0), aside, size_t(r));
        return kelnb__char_result_finish(ctx, dst);
    }
}

template <DSrc S, DDst D, DRule R>
inline int32_t run_member(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    static_assert(rule_holds<S, D>(R), "the row's rule is what the two forms give");
    const SrcT<S> v = load<SrcT<S>>(src->data);
    if constexpr (R == DRule::COPY) {
        store(dst, v);
        return PV_SUCCEED;
    } else if constexpr (R == DRule::CONVERT) {
        return convert<S, D>(v, dst);
    } else {
        return to_text<S, R == DRule::TEXT>(ctx, v, dst);
    }
}

}  // namespace kel::nbdate

// Defines the members of one source from kelnb_members.def: a source file
// defines KELNB_DATE_SOURCE_<source> as EMIT before the include.
#define KELNB_DATE_PICK_EMIT(name, source, destination, rule)                                       \
    extern "C" KEL_API int32_t name(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) { \
        using namespace kel::nbdate;                                                                \
        return run_member<DSrc::source, DDst::destination, DRule::rule>(ctx, src, dst);             \
    }
#define KELNB_DATE_PICK_KELNB_DATE_SOURCE_DATE4(...)
#define KELNB_DATE_PICK_KELNB_DATE_SOURCE_DATETIME(...)
#define KELNB_DATE_PICK_KELNB_DATE_SOURCE_DATEA(...)
#define KELNB_DATE_PICK_KELNB_DATE_SOURCE_TIMEA(...)
#define KELNB_DATE_PICK_KELNB_DATE_SOURCE_BIGDATETIME(...)
#define KELNB_DATE_PICK_KELNB_DATE_SOURCE_BIGTIME(...)
#define KELNB_DATE_PICK_(what) KELNB_DATE_PICK_##what
#define KELNB_DATE_PICK(what) KELNB_DATE_PICK_(what)
#define KELNB_DATE_MEMBER(name, source, ...) KELNB_DATE_PICK(KELNB_DATE_SOURCE_##source)(name, source, __VA_ARGS__)

#endif  // KELNB_DATECONV_H
