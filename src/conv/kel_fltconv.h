// kel_fltconv.h - the frame of the conversions whose source is a float:
// flt4 (datatype 9, IEEE single) or flt8 (10, IEEE double), to every
// number, text and binary kind.
//
// A source loads its value with memcpy into a double (a flt4 widened
// exactly), the intermediate value of every rule; the binary, varbinary
// and same-type rules take the caller's bytes as they lie.  The destination
// columns are those of the integer family (numconv::Rule); what differs
// between the cells of one column (the code of a value below an integer
// destination's range) is the member's row of kel_members.def.
//
// Values the destination cannot hold:
//   integers  the bound rule of kel_fltbound.h: below the range the
//             smallest value (0 unsigned) and the row's code, above it the
//             largest value and -101, an infinity alike; a NaN gives -107
//             and nothing is stored (no float-to-integer conversion of a
//             NaN or an out-of-range value ever runs);
//   money     the engine's rounding half away from zero to ten-thousandths;
//             beyond the 8-byte range (an infinity included) 0 and -101,
//             4-byte money then clamped to its range with -101; a NaN -107,
//             nothing stored;
//   numeric   the value's 17-digit text read at the destination's precision
//             and scale, rounded half away from zero; -101 when it does not
//             fit (an infinity included, nothing stored); a NaN -107,
//             nothing stored;
//   flt4      beyond the largest single, that single of the value's sign
//             and -101; otherwise the nearest single (ties to even, tiny
//             values to subnormals or zero, a NaN a NaN) and 1.
// A fixed result length is written before anything else, whatever the code.
//
// Each source file that defines members includes this header after its
// KEL_SOURCE_PATH, so that a shell's reports name that file.
#ifndef KEL_FLTCONV_H
#define KEL_FLTCONV_H

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "conv/kel_binconv.h"
#include "conv/kel_fltbound.h"
#include "conv/kel_numconv.h"
#include "kel_conv.h"
#include "kel_internal.h"
#include "kel_money.h"
#include "kel_numeric.h"

namespace kel::fltconv {

using numconv::Out;
using numconv::Rule;
using numconv::store;

enum class Src { FLT4, FLT8 };

// ---- Source traits --------------------------------------------------------

// Stored: the type as it lies in the caller's buffer.
template <Src S> struct Source;
template <class Stored> struct FloatSource {
    using stored_type = Stored;
    static constexpr int32_t size = int32_t(sizeof(Stored));
    static double load(const void *src) {
        Stored x;
        std::memcpy(&x, src, sizeof x);
        return double(x);  // exact
    }
};
template <> struct Source<Src::FLT4> : FloatSource<float> {};
template <> struct Source<Src::FLT8> : FloatSource<double> {};

// A negative character room is a caller's fault: reported, nothing written.
[[gnu::cold, gnu::noinline]] inline int32_t refuse_room(int32_t room) {
    KEL_REQUIRE(room >= 0);
    return KEL_E_DOMAIN;
}

// ---- Text -------------------------------------------------------------------

// The longest float text: a sign, 17 digits, a point and "e-308".
constexpr int32_t kTextMax = 24;
constexpr size_t kTextRoom = kTextMax + 8;

// The text of a value in `b`; returns where it starts and sets its length.
// Finite values: "%.17g" in the C locale (17 significant digits, exponent
// form from 10^17 on and below 10^-4), a zero of either sign as 0, a
// leading "0." shortened to ".", ".0" after a text with neither point nor
// exponent.  An infinity is "inf" or "-inf", a NaN "nan".
//
// Which texts lack both point and exponent is known from the value: the
// integers below 10^17.  A double that is no integer lies below 2^52 and
// keeps a nonzero fraction digit at 17 significant digits (its fraction is
// at least its spacing, more than half a unit of the last digit shown and
// no nearer than that to 1).
inline const char *float_text(double v, char (&b)[kTextRoom], int32_t *len) {
    if (!std::isfinite(v)) {
        const char *t = v != v ? "nan" : v < 0 ? "-inf" : "inf";
        *len = int32_t(std::strlen(t));
        return t;
    }
    if (v == 0) v = 0.0;  // -0.0 writes as 0
    b[1] = '\0';          // read below whatever the length
    // Without branches: the kind of text follows the value, which a column
    // of mixed values makes hard to predict.
    const int32_t add = int32_t(std::fabs(v) < 1e17) & int32_t(std::trunc(v) == v);
    const auto r = std::to_chars(b, b + kTextMax, v, std::chars_format::general, 17);
    int32_t n = int32_t(r.ptr - b);                                    // [1, kTextMax]
    const int32_t drop = int32_t(b[0] == '0') & int32_t(b[1] == '.');  // 10^-4 <= v < 1: never with add
    char *t = b + drop;
    n -= drop;
    t[n] = '.';  // counted only after an integer's text (at most 18 characters)
    t[n + 1] = '0';
    n += 2 * add;
    *len = n;
    return t;
}

// n bytes (1 to kTextMax) from a work buffer: overlapping moves of a fixed
// size instead of a call.  From 8 bytes on, three moves of 8 cover the
// text: at 0, at min(8, n - 8) and at n - 8.
[[gnu::always_inline]] inline void copy_text(char *dst, const char *src, int32_t n) {
    const auto k = size_t(n);
    if (k >= 8) [[likely]] {
        const size_t mid = k - 8 < 8 ? k - 8 : 8;
        std::memcpy(dst, src, 8);
        std::memcpy(dst + mid, src + mid, 8);
        std::memcpy(dst + k - 8, src + k - 8, 8);
    } else if (k >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + k - 4, src + k - 4, 4);
    } else {
        for (size_t i = 0; i < k; ++i) dst[i] = src[i];
    }
}

// The text into a character room: a room that holds the longest text takes
// it whatever the value; others go through the integers' rule ("*" for a
// text that does not fit).
inline int32_t to_char(double v, const Out &out) {
    const int32_t m = out.fmt->maxlength;
    if (m < 0) [[unlikely]]
        return refuse_room(m);
    char work[kTextRoom];
    int32_t n = 0;
    const char *text = float_text(v, work, &n);
    if (m > kTextMax) [[likely]] {
        copy_text(static_cast<char *>(out.buf), text, n);
        *out.result_len = n;
        if ((out.fmt->format & numconv::kFinishFlags) == 0) [[likely]]
            return PV_SUCCEED;
        return kel__char_result_finish(n, out.fmt, out.buf, out.result_len);
    }
    return numconv::text_star(text, n, out);
}

// ---- The rules ----------------------------------------------------------------

// A value into the integer type D by the bound rule.
template <class D>
inline int32_t to_int(double v, int32_t below, const Out &out) {
    *out.result_len = int32_t(sizeof(D));
    switch (fltbound::fit<D>(v)) {
    case fltbound::Fit::In: store<D>(out.buf, fltbound::truncate<D>(v)); return PV_SUCCEED;
    case fltbound::Fit::Below: store<D>(out.buf, std::numeric_limits<D>::min()); return below;
    case fltbound::Fit::Above: store<D>(out.buf, std::numeric_limits<D>::max()); return KEL_E_OVERFLOW;
    case fltbound::Fit::NaN: break;
    }
    return KEL_E_DOMAIN;
}

// The largest single, and the test the narrowing makes against it.
constexpr double kFlt4Max = double(std::numeric_limits<float>::max());

inline int32_t to_flt4(double v, const Out &out) {
    *out.result_len = 4;
    if (v > kFlt4Max || v < -kFlt4Max) {
        store<float>(out.buf, v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max());
        return KEL_E_OVERFLOW;
    }
    store<float>(out.buf, static_cast<float>(v));  // in range or a NaN: defined
    return PV_SUCCEED;
}

// Result length 35; -103 for a precision outside 1 to 77, -104 for a scale
// outside 0 to 77 (-2562 is no request here); then -107 for a NaN and -101
// for an infinity with nothing stored; else the precision and scale bytes
// and the engine's value: 1, or -101 when it does not fit (the engine's
// "no place for the digits" of a finite value is that too).
inline int32_t to_num(double v, const Out &out) {
    *out.result_len = int32_t(sizeof(kel_numeric));
    const int32_t p = out.fmt->precision;
    const int32_t s = out.fmt->scale;
    if (p < 1 || p > KEL_NUM_MAXPREC) return KEL_E_PRECISION;
    if (s < 0 || s > KEL_NUM_MAXPREC) return KEL_E_SCALE;
    if (v != v) return KEL_E_DOMAIN;
    if (!std::isfinite(v)) return KEL_E_OVERFLOW;
    auto *num = static_cast<uint8_t *>(out.buf);
    uint8_t pb = static_cast<uint8_t>(p);
    uint8_t sb = static_cast<uint8_t>(s);
    num[0] = pb;
    num[1] = sb;
    const int32_t r = kel__doubletoexctnume(v, num + 2, keln_num_getlen(p), &pb, &sb);
    if (r == KEL_NUM_OK) return PV_SUCCEED;
    KEL_REQUIRE(r == KEL_NUM_OVERFLOW || r == KEL_NUM_BADLEN);
    return KEL_E_OVERFLOW;
}

inline int32_t to_money(double v, const Out &out) {
    *out.result_len = int32_t(sizeof(kel_mny));
    if (v != v) return KEL_E_DOMAIN;
    kel_mny m{};
    const int32_t r = kel__flt8tomny(&v, 8, &m, 0);
    std::memcpy(out.buf, &m, sizeof m);
    return r < 0 ? KEL_E_OVERFLOW : PV_SUCCEED;
}

inline int32_t to_mny4(double v, const Out &out) {
    *out.result_len = int32_t(sizeof(kel_mny4));
    if (v != v) return KEL_E_DOMAIN;
    kel_mny4 m{};
    const int32_t r = kel__flt8tomny4(&v, 8, &m, 0);
    std::memcpy(out.buf, &m, sizeof m);
    return r < 0 ? KEL_E_OVERFLOW : PV_SUCCEED;
}

template <Rule R, class S>
inline int32_t apply(double v, const void *raw, int32_t below, kel_context *ctx, const kel_datafmt *src_fmt,
                     const Out &out) {
    using Stored = typename S::stored_type;
    if constexpr (R == Rule::Bit) {
        *out.result_len = 1;
        store<uint8_t>(out.buf, v != 0 ? 1 : 0);  // a NaN is not 0
        return PV_SUCCEED;
    } else if constexpr ((R == Rule::Flt4 && std::is_same_v<Stored, float>) ||
                         (R == Rule::Flt8 && std::is_same_v<Stored, double>)) {
        *out.result_len = S::size;
        std::memcpy(out.buf, raw, size_t(S::size));  // the bytes as they lie
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Flt8) {
        *out.result_len = 8;
        store<double>(out.buf, v);  // the single widened exactly
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Flt4) {
        return to_flt4(v, out);
    } else if constexpr (R == Rule::Num) {
        return to_num(v, out);
    } else if constexpr (R == Rule::Mny4) {
        return to_mny4(v, out);
    } else if constexpr (R == Rule::Money) {
        return to_money(v, out);
    } else if constexpr (R == Rule::Char) {
        return to_char(v, out);
    } else if constexpr (R == Rule::Varchar) {
        char work[kTextRoom];
        int32_t n = 0;
        const char *text = float_text(v, work, &n);
        return numconv::to_varchar(text, n, numconv::PLAIN, out);
    } else if constexpr (R == Rule::Bin) {
        return bin::fixed_to_bin(ctx, src_fmt, raw, out.fmt, out.buf, out.result_len, S::size);
    } else if constexpr (R == Rule::Varbin) {
        return bin::fixed_to_varbin(ctx, src_fmt, raw, out.fmt, out.buf, out.result_len, S::size);
    } else {
        return to_int<typename numconv::IntDest<R>::type>(v, below, out);
    }
}

// The code of a value below an integer destination's range: -102 for the
// unsigned 2-, 4- and 8-byte integers, -101 for i1 and the signed ones,
// none for the other columns.
template <Rule R>
constexpr int32_t below_code() {
    if constexpr (R == Rule::Ui2 || R == Rule::Ui4 || R == Rule::Ui8)
        return KEL_E_UNDERFLOW;
    else if constexpr (R == Rule::I1 || R == Rule::I2 || R == Rule::I4 || R == Rule::I8)
        return KEL_E_OVERFLOW;
    else
        return 0;
}

namespace {

// The shell every member of the family instantiates: the entry checks in
// their fixed order (the six pointers, the source datatype, the destination
// datatype), the load, the column's rule.  Returns KEL_E_DOMAIN after a
// refused argument when the abort mode lets the process go on.
template <Src SK, uint64_t Srcs, uint64_t Dsts, Rule R, int32_t Below>
int32_t run_member(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                   void *dst, int32_t *result_len) {
    using S = Source<SK>;
    static_assert(Below == below_code<R>(), "a cell's code below the range matches its column");
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr || !numconv::in_set(Srcs, src_fmt->datatype) ||
        !numconv::in_set(Dsts, dst_fmt->datatype)) [[unlikely]]
        return numconv::refuse(ctx, src_fmt, src, dst_fmt, dst, result_len, Srcs, Dsts);
    return apply<R, S>(S::load(src), src, Below, ctx, src_fmt, Out{dst, dst_fmt, result_len});
}

}  // namespace

}  // namespace kel::fltconv

// Defines the members of one source from kel_members.def: a source file
// defines KEL_FLT_SOURCE_<source> as EMIT before the include; the rows of
// the other source expand to nothing.
#define KEL_FLT_PICK_EMIT(name, source, srcs, dsts, rule, below, exported)                                   \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt,          \
                                                      const void *src, const kel_datafmt *dst_fmt, void *dst, \
                                                      int32_t *result_len) {                                \
        using namespace kel::fltconv;                                                                       \
        return run_member<Src::source, (srcs), (dsts), Rule::rule, (below)>(ctx, src_fmt, src, dst_fmt, dst, \
                                                                             result_len);                   \
    }
#define KEL_FLT_PICK_KEL_FLT_SOURCE_FLT4(...)
#define KEL_FLT_PICK_KEL_FLT_SOURCE_FLT8(...)
#define KEL_FLT_PICK_(what) KEL_FLT_PICK_##what
#define KEL_FLT_PICK(what) KEL_FLT_PICK_(what)
#define KEL_FLT_MEMBER(name, source, ...) KEL_FLT_PICK(KEL_FLT_SOURCE_##source)(name, source, __VA_ARGS__)

#endif  // KEL_FLTCONV_H
