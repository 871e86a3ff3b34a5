// kelnb_fltconv.h - the no-bounds members whose source is a float: flt4
// (IEEE single) or flt8 (IEEE double), to every number and text kind.
//
// The source is the typed family's float trait (conv/kel_fltconv.h): a
// memcpy load into a double, a flt4 widened exactly.  Each destination
// column reuses that family's rule for the value, so that a value converts
// alike through both families:
//   integers  the bound rule of conv/kel_fltbound.h: converted, truncated
//             toward zero, when it lies between the type's smallest and
//             largest value (compared exactly); beyond, the nearest limit
//             and -101 (0 below an unsigned type), an infinity alike; a
//             NaN -107 with nothing stored;
//   flt4      beyond the largest single, that single of the value's sign
//             and -101; otherwise the nearest single (a NaN a NaN);
//   money     the engine's rounding half away from zero to ten-thousandths;
//             beyond the 8-byte range 0 and -101, 4-byte money clamped to
//             its range with -101; a NaN -107 with nothing stored;
//   num       the value's 17-digit text read at the destination's
//             precision and scale, rounded half away from zero; an
//             infinity or a NaN -107 with nothing stored;
//   text      "%.17g" in the C locale shaped as the typed family shapes it
//             ("0." shortened to ".", ".0" after an integer's text, "inf",
//             "-inf" and "nan" as they stand), finished by the flags.
// What differs from the typed family is the frame: the value records, no
// entry checks, -101 below an unsigned type, text that does not fit left
// unwritten, and the length each member leaves beside a failure.  That
// length is the row's data (kelnb_members.def): the flt4 members to i1,
// i2, i4, num, mny4, money, char and varchar set it to 0 when the value is
// not stored, their flt8 twins keep the length they had set.
//
// Each source file that defines members includes this header after its
// KEL_SOURCE_PATH, so that a member's reports name that file.
#ifndef KELNB_FLTCONV_H
#define KELNB_FLTCONV_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "conv/kel_fltbound.h"
#include "conv/kel_fltconv.h"
#include "legacy/kelnb_conv.h"

namespace kel::nbconv::flt {

using fltconv::Src;

// What a row does with the value.
enum class Rule {
    TRUTH,   // 0 for +0 and -0, 1 otherwise (a NaN included)
    BOUND,   // integer by the bound rule
    COPY,    // the source's own type: its bytes as they lie
    WIDEN,   // flt4 to flt8, exact
    NARROW,  // flt8 to flt4: the largest single beyond it, -101
    NUM,     // exact numeric
    MONEY,   // 4- or 8-byte money through the engine
    TEXT,    // float text, finished by the flags
    VARTEXT  // float text, no flag read
};

// What the destination length becomes: the destination's size, its
// maximum length or the text length; the *0 forms set 0 instead when the
// value is not stored (-101, -107).
enum class Len { SIZE, SIZE0, MAXLEN, MAXLEN0, TEXTLEN, TEXTLEN0 };

constexpr bool zero_on_failure(Len l) { return l == Len::SIZE0 || l == Len::MAXLEN0 || l == Len::TEXTLEN0; }

// The row's rule and length as the two types imply them: a row that
// disagrees with them does not compile.
template <Src S, Dst D>
constexpr bool rule_holds(Rule r) {
    if constexpr (D == Dst::Bit) return r == Rule::TRUTH;
    else if constexpr (is_int(D)) return r == Rule::BOUND;
    else if constexpr (D == Dst::Flt4) return r == (S == Src::FLT4 ? Rule::COPY : Rule::NARROW);
    else if constexpr (D == Dst::Flt8) return r == (S == Src::FLT8 ? Rule::COPY : Rule::WIDEN);
    else if constexpr (D == Dst::Num) return r == Rule::NUM;
    else if constexpr (D == Dst::Mny4 || D == Dst::Money) return r == Rule::MONEY;
    else if constexpr (D == Dst::Char) return r == Rule::TEXT;
    else return r == Rule::VARTEXT;
}

constexpr bool length_holds(Rule r, Len l) {
    switch (r) {
    case Rule::NUM: return l == Len::MAXLEN || l == Len::MAXLEN0;
    case Rule::TEXT:
    case Rule::VARTEXT: return l == Len::TEXTLEN || l == Len::TEXTLEN0;
    case Rule::BOUND:
    case Rule::MONEY: return l == Len::SIZE || l == Len::SIZE0;
    default: return l == Len::SIZE;  // these never fail
    }
}

// The length beside a value that was not stored.
template <Len L>
inline int32_t failed(kelnb_value *dst, int32_t code) {
    if constexpr (zero_on_failure(L)) dst->len_bytes = 0;
    return code;
}

// ---- Integers ----------------------------------------------------------------------

template <class T, Len L>
inline int32_t to_int(double v, kelnb_value *dst) {
    dst->len_bytes = int32_t(sizeof(T));
    switch (fltbound::fit<T>(v)) {
    case fltbound::Fit::In: store<T>(dst, fltbound::truncate<T>(v)); return PV_SUCCEED;
    case fltbound::Fit::Below: store<T>(dst, std::numeric_limits<T>::min()); break;
    case fltbound::Fit::Above: store<T>(dst, std::numeric_limits<T>::max()); break;
    case fltbound::Fit::NaN: return failed<L>(dst, KEL_E_DOMAIN);
    }
    return failed<L>(dst, KEL_E_OVERFLOW);
}

// ---- Exact numerics ----------------------------------------------------------------

// The length first; a bad precision or scale keeps it.  A room below the
// precision's byte count is -101 with nothing written, as for the integer
// sources.
template <Len L>
inline int32_t to_num(double v, kelnb_value *dst) {
    dst->len_bytes = dst->maxlen_bytes;
    const int32_t p = dst->precision;
    const int32_t s = dst->scale;
    if (p < 1 || p > KEL_NUM_MAXPREC) return KEL_E_PRECISION;
    if (s > KEL_NUM_MAXSCALE) return KEL_E_SCALE;
    const int32_t need = keln_num_getlen(p);
    if (dst->maxlen_bytes < need) return failed<L>(dst, KEL_E_OVERFLOW);
    // No number text: outside what a numeric can be.
    if (!std::isfinite(v)) return failed<L>(dst, KEL_E_DOMAIN);
    uint8_t pb = uint8_t(p);
    uint8_t sb = uint8_t(s);
    const int32_t r = kel__doubletoexctnume(v, dst->data, need, &pb, &sb);
    if (r == KEL_NUM_OK) return PV_SUCCEED;
    // A finite value that needs more digits than any precision holds is
    // the engine's "no place for it" too.
    KEL_REQUIRE(r == KEL_NUM_OVERFLOW || r == KEL_NUM_BADLEN);
    return failed<L>(dst, KEL_E_OVERFLOW);
}

// ---- Money -------------------------------------------------------------------------

template <Dst D, Len L>
inline int32_t to_money(double v, kelnb_value *dst) {
    using M = std::conditional_t<D == Dst::Mny4, kel_mny4, kel_mny>;
    dst->len_bytes = int32_t(sizeof(M));
    if (v != v) return failed<L>(dst, KEL_E_DOMAIN);
    M m{};
    int32_t r;
    if constexpr (D == Dst::Mny4)
        r = kel__flt8tomny4(&v, 8, &m, 0);
    else
        r = kel__flt8tomny(&v, 8, &m, 0);
    store(dst, m);
    return r < 0 ? failed<L>(dst, KEL_E_OVERFLOW) : PV_SUCCEED;
}

// ---- Text ----------------------------------------------------------------------------

// The text rule: the whole text into the room (at its end when right
// aligned), then the finisher; -101 with nothing copied when it does not
// fit or leaves no room for a terminator.  A room that holds the longest
// text, not right aligned, takes it without a test.
template <Len L>
inline int32_t to_char(const kelnb_conv_ctx *ctx, double v, kelnb_value *dst) {
    const int32_t m = dst->maxlen_bytes;
    const uint32_t f = ctx->flags;
    char work[fltconv::kTextRoom];
    int32_t n = 0;
    const char *text = fltconv::float_text(v, work, &n);
    if (m > fltconv::kTextMax && !right_aligned(f)) [[likely]] {
        fltconv::copy_text(reinterpret_cast<char *>(dst->data), text, n);
        dst->len_bytes = n;
        if ((f & kFinishFlags) == 0) [[likely]]
            return PV_SUCCEED;
        return kelnb__char_result_finish(ctx, dst);
    }
    dst->len_bytes = std::max(0, std::min(n, m));
    if (m < n || (m == n && (f & KELNB_FMT_NULLTERM) != 0)) return failed<L>(dst, KEL_E_OVERFLOW);
    fltconv::copy_text(reinterpret_cast<char *>(dst->data) + (right_aligned(f) ? m - n : 0), text, n);
    dst->len_bytes = n;
    if ((f & kFinishFlags) == 0) return PV_SUCCEED;
    return kelnb__char_result_finish(ctx, dst);
}

template <Len L>
inline int32_t to_varchar(double v, kelnb_value *dst) {
    char work[fltconv::kTextRoom];
    int32_t n = 0;
    const char *text = fltconv::float_text(v, work, &n);
    dst->len_bytes = std::max(0, std::min(n, dst->maxlen_bytes));
    if (dst->len_bytes < n) return failed<L>(dst, KEL_E_OVERFLOW);
    fltconv::copy_text(reinterpret_cast<char *>(dst->data), text, n);
    return PV_SUCCEED;
}

// ---- The shell ------------------------------------------------------------------------

template <Src S, Dst D, Rule R, Len L>
inline int32_t run_member(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    static_assert(rule_holds<S, D>(R), "the row's rule is what the two types give");
    static_assert(length_holds(R, L), "the row's length belongs to its rule");
    using Source = fltconv::Source<S>;
    const double v = Source::load(src->data);
    if constexpr (R == Rule::TRUTH) {
        store<uint8_t>(dst, v != 0 ? 1 : 0);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::BOUND) {
        return to_int<typename IntOf<D>::type, L>(v, dst);
    } else if constexpr (R == Rule::COPY) {
        std::memcpy(dst->data, src->data, size_t(Source::size));  // a NaN keeps its payload
        dst->len_bytes = Source::size;
        return PV_SUCCEED;
    } else if constexpr (R == Rule::WIDEN) {
        store<double>(dst, v);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::NARROW) {
        dst->len_bytes = 4;
        if (v > fltconv::kFlt4Max || v < -fltconv::kFlt4Max) {
            store<float>(dst, v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max());
            return KEL_E_OVERFLOW;
        }
        store<float>(dst, static_cast<float>(v));  // in range or a NaN: defined
        return PV_SUCCEED;
    } else if constexpr (R == Rule::NUM) {
        return to_num<L>(v, dst);
    } else if constexpr (R == Rule::MONEY) {
        return to_money<D, L>(v, dst);
    } else if constexpr (R == Rule::TEXT) {
        return to_char<L>(ctx, v, dst);
    } else {
        static_assert(R == Rule::VARTEXT);
        return to_varchar<L>(v, dst);
    }
}

}  // namespace kel::nbconv::flt

// Defines the members of one source from kelnb_members.def: a source file
// defines KELNB_SOURCE_<source> as EMIT before the include; the rows of
// the other source expand to nothing.
#define KELNB_FLT_PICK_EMIT(name, source, destination, rule, length)                                      \
    extern "C" KEL_API int32_t name(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) { \
        using namespace kel::nbconv::flt;                                                                 \
        return run_member<Src::source, kel::nbconv::Dst::destination, Rule::rule, Len::length>(ctx, src, dst); \
    }
#define KELNB_FLT_PICK_KELNB_SOURCE_FLT4(...)
#define KELNB_FLT_PICK_KELNB_SOURCE_FLT8(...)
#define KELNB_FLT_PICK_(what) KELNB_FLT_PICK_##what
#define KELNB_FLT_PICK(what) KELNB_FLT_PICK_(what)
#define KELNB_FLT_MEMBER(name, source, ...) KELNB_FLT_PICK(KELNB_SOURCE_##source)(name, source, __VA_ARGS__)

#endif  // KELNB_FLTCONV_H
