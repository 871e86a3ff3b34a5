// kelnb_conv.h - the no-bounds members whose source is an integer or the
// bit, and the hexadecimal members: the destination column rules and the
// member shell.
//
// The sources are the typed family's traits (conv/kel_numconv.h): a memcpy
// load into a signed 64-bit value (i1, i2, i4, i8, bit) or an unsigned one
// (ui2, ui4, ui8).  Each destination column reuses that family's rule for
// the value itself (the clamp, the float tops, the money engines and their
// limits, the exact-numeric engine, the decimal writer), so that a value
// converts alike through both families; what differs is the frame: the
// value records, no entry checks, the lengths and codes of this family.
// A row of kelnb_members.def names the cell's rule and length; both are
// checked against the two types at compile time.
//
// Each source file that defines members includes this header after its
// KEL_SOURCE_PATH, so that a member's reports name that file.
#ifndef KELNB_CONV_H
#define KELNB_CONV_H

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "conv/kel_numconv.h"
#include "kel_charattr.h"
#include "kel_hex.h"
#include "kel_internal.h"
#include "kel_money.h"
#include "kel_nobounds.h"
#include "kel_numeric.h"
#include "legacy/kelnb_frame.h"

namespace kel::nbconv {

using numconv::Src;

enum class Dst { Bit, I1, I2, I4, I8, Ui2, Ui4, Ui8, Flt4, Flt8, Num, Mny4, Money, Char, Varchar };
enum class Rule { COPY, WIDEN, CLAMP, TRUTH, EXACT, NEAREST, NUM, FITS, LIMIT, TEXT, DIGIT, VARTEXT };
enum class Len { SIZE, SIZE0, MAXLEN, TEXTLEN, ONE };

// ---- Destination types --------------------------------------------------------

template <Dst D> struct IntOf { using type = void; };
template <> struct IntOf<Dst::Bit> { using type = uint8_t; };
template <> struct IntOf<Dst::I1> { using type = uint8_t; };
template <> struct IntOf<Dst::I2> { using type = int16_t; };
template <> struct IntOf<Dst::I4> { using type = int32_t; };
template <> struct IntOf<Dst::I8> { using type = int64_t; };
template <> struct IntOf<Dst::Ui2> { using type = uint16_t; };
template <> struct IntOf<Dst::Ui4> { using type = uint32_t; };
template <> struct IntOf<Dst::Ui8> { using type = uint64_t; };

constexpr bool is_int(Dst d) { return d <= Dst::Ui8; }

// The least and greatest value of a source: the bit is 0 or 1.
template <Src S> constexpr auto kSrcMin = std::numeric_limits<typename numconv::Source<S>::stored_type>::min();
template <Src S>
constexpr auto kSrcMax = S == Src::BIT ? 1 : std::numeric_limits<typename numconv::Source<S>::stored_type>::max();

// Whether every value of S lies in [lo, hi].
template <Src S, class T>
constexpr bool within(T lo, T hi) {
    return std::cmp_less_equal(lo, kSrcMin<S>) && std::cmp_less_equal(kSrcMax<S>, hi);
}

// Whether every value of S is a float F exactly: its magnitude has no
// more bits than F's mantissa.
template <Src S, class F>
constexpr bool exact_in() {
    using T = typename numconv::Source<S>::stored_type;
    return S == Src::BIT || std::numeric_limits<T>::digits <= std::numeric_limits<F>::digits;
}

// Whether value x 10000 fits the money type of D for every value of S.
template <Src S, Dst D>
constexpr bool money_fits() {
    using Count = std::conditional_t<D == Dst::Mny4, int32_t, int64_t>;
    constexpr int64_t top = std::numeric_limits<Count>::max() / 10000;
    constexpr int64_t bottom = std::numeric_limits<Count>::min() / 10000;
    return within<S>(bottom, top);
}

// The row's rule and length as the two types imply them: a row that
// disagrees with them does not compile.
template <Src S, Dst D>
constexpr bool rule_holds(Rule r) {
    using T = typename numconv::Source<S>::stored_type;
    if constexpr (D == Dst::Bit) {
        return r == (S == Src::BIT ? Rule::COPY : Rule::TRUTH);
    } else if constexpr (is_int(D)) {
        using U = typename IntOf<D>::type;
        constexpr bool same = S != Src::BIT && std::is_same_v<T, U>;
        constexpr bool fits = within<S>(std::numeric_limits<U>::min(), std::numeric_limits<U>::max());
        return r == (same ? Rule::COPY : fits ? Rule::WIDEN : Rule::CLAMP);
    } else if constexpr (D == Dst::Flt4 || D == Dst::Flt8) {
        using F = std::conditional_t<D == Dst::Flt4, float, double>;
        return r == (exact_in<S, F>() ? Rule::EXACT : Rule::NEAREST);
    } else if constexpr (D == Dst::Num) {
        return r == Rule::NUM;
    } else if constexpr (D == Dst::Mny4 || D == Dst::Money) {
        return r == (money_fits<S, D>() ? Rule::FITS : Rule::LIMIT);
    } else if constexpr (D == Dst::Char) {
        return r == (S == Src::BIT ? Rule::DIGIT : Rule::TEXT);
    } else {
        return r == Rule::VARTEXT;
    }
}

constexpr bool length_holds(Rule r, Len l) {
    switch (r) {
    case Rule::NUM: return l == Len::MAXLEN;
    case Rule::TEXT:
    case Rule::VARTEXT: return l == Len::TEXTLEN;
    case Rule::DIGIT: return l == Len::ONE;
    case Rule::CLAMP: return l == Len::SIZE || l == Len::SIZE0;
    default: return l == Len::SIZE;
    }
}

// ---- Floats ----------------------------------------------------------------------

// The nearest float of a value, as the typed family converts it (the
// fixed tops of i8 and ui8 included).
template <class F>
inline F to_float(int64_t v) {
    return numconv::to_float<F>(v);
}
template <class F>
inline F to_float(uint64_t v) {
    return numconv::to_float<F>(v);
}

// ---- Text ------------------------------------------------------------------------

inline bool right_aligned(uint32_t flags) {
    constexpr uint32_t kBoth = KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT;
    return (flags & kBoth) == kBoth;
}
constexpr uint32_t kFinishFlags = KELNB_FMT_NULLTERM | KELNB_FMT_PADZERO | KELNB_FMT_PADBLANK;

// The text rule: the whole text into the room (at its end when right
// aligned), then the finisher; -101 with nothing copied when it does not
// fit or leaves no room for a terminator.
inline int32_t put_text(const kelnb_conv_ctx *ctx, kelnb_value *dst, const char *text, int32_t n) {
    const int32_t m = dst->maxlen_bytes;
    const uint32_t f = ctx->flags;
    dst->len_bytes = std::max(0, std::min(n, m));
    if (m < n || (m == n && (f & KELNB_FMT_NULLTERM) != 0)) return KEL_E_OVERFLOW;
    std::memcpy(dst->data + (right_aligned(f) ? m - n : 0), text, size_t(n));
    if ((f & kFinishFlags) == 0) return PV_SUCCEED;
    return kelnb__char_result_finish(ctx, dst);
}

// ---- The rules ---------------------------------------------------------------------

template <class T>
inline void store(kelnb_value *dst, T v) {
    std::memcpy(dst->data, &v, sizeof v);
    dst->len_bytes = int32_t(sizeof v);
}

template <Src S, Dst D, Rule R, Len L>
inline int32_t apply(const kelnb_conv_ctx *ctx, typename numconv::Source<S>::value_type v, kelnb_value *dst) {
    using V = typename numconv::Source<S>::value_type;
    if constexpr (D == Dst::Bit) {
        store<uint8_t>(dst, v != 0 ? 1 : 0);
        return PV_SUCCEED;
    } else if constexpr (is_int(D)) {
        using T = typename IntOf<D>::type;
        int32_t len = 0;
        const int32_t code = numconv::to_int<T>(v, KEL_E_OVERFLOW, numconv::Out{dst->data, nullptr, &len});
        dst->len_bytes = L == Len::SIZE0 && code != PV_SUCCEED ? 0 : len;
        return code;
    } else if constexpr (D == Dst::Flt4 || D == Dst::Flt8) {
        using F = std::conditional_t<D == Dst::Flt4, float, double>;
        store<F>(dst, to_float<F>(v));
        return PV_SUCCEED;
    } else if constexpr (D == Dst::Num) {
        // Precision and scale are checked before a length is taken from them.
        const int32_t p = dst->precision;
        const int32_t s = dst->scale;
        if (p < 1 || p > KEL_NUM_MAXPREC) return KEL_E_PRECISION;
        if (s > KEL_NUM_MAXSCALE) return KEL_E_SCALE;
        const int32_t need = keln_num_getlen(p);
        if (dst->maxlen_bytes < need) return KEL_E_OVERFLOW;
        uint8_t pb = uint8_t(p);
        uint8_t sb = uint8_t(s);
        const int32_t r = numconv::to_exctnume(v, dst->data, need, &pb, &sb);
        if (r == KEL_NUM_OK) return PV_SUCCEED;
        KEL_REQUIRE(r == KEL_NUM_OVERFLOW);
        return KEL_E_OVERFLOW;
    } else if constexpr (D == Dst::Mny4) {
        kel_mny4 m{};
        const int32_t r = numconv::to_mny4(v, &m);
        store(dst, m);
        return r == KEL_MNY_OVERFLOW ? KEL_E_OVERFLOW : PV_SUCCEED;
    } else if constexpr (D == Dst::Money) {
        kel_mny m{};
        const int32_t r = numconv::to_money(v, &m);
        store(dst, m);
        return r == KEL_MNY_OVERFLOW ? KEL_E_OVERFLOW : PV_SUCCEED;
    } else if constexpr (R == Rule::DIGIT) {
        const int32_t m = dst->maxlen_bytes;
        dst->len_bytes = 1;
        if (m > 0) dst->data[right_aligned(ctx->flags) ? m - 1 : 0] = uint8_t('0' + v);
        return kelnb__char_result_finish(ctx, dst);
    } else if constexpr (R == Rule::TEXT) {
        using Src_ = numconv::Source<S>;
        const int32_t m = dst->maxlen_bytes;
        const uint32_t f = ctx->flags;
        // A room that holds the longest text (and its terminator when one is
        // asked for), not right aligned: written in place, it always fits.
        const bool holds = m > Src_::text_max || (m == Src_::text_max && (f & KELNB_FMT_NULLTERM) == 0);
        if (holds && !right_aligned(f)) [[likely]] {
            const int32_t n = numconv::write_decimal(reinterpret_cast<char *>(dst->data), numconv::narrow<Src_>(v));
            dst->len_bytes = n;
            if ((f & kFinishFlags) == 0) [[likely]]
                return PV_SUCCEED;
            return kelnb__char_result_finish(ctx, dst);
        }
        char work[24];
        const int32_t n = numconv::write_decimal(work, numconv::narrow<Src_>(v));
        return put_text(ctx, dst, work, n);
    } else {
        static_assert(R == Rule::VARTEXT);
        char work[24];
        const int32_t n = numconv::write_decimal(work, numconv::narrow<numconv::Source<S>>(V(v)));
        dst->len_bytes = std::max(0, std::min(n, dst->maxlen_bytes));
        if (dst->len_bytes < n) return KEL_E_OVERFLOW;
        std::memcpy(dst->data, work, size_t(n));
        return PV_SUCCEED;
    }
}

// The shell of every integer and bit member: the bit rule (-107 before
// anything is written, but after a num destination's length), the row's
// rule.
template <Src S, Dst D, Rule R, Len L>
inline int32_t run_member(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    static_assert(rule_holds<S, D>(R), "the row's rule is what the two types give");
    static_assert(length_holds(R, L), "the row's length belongs to its rule");
    static_assert(L != Len::SIZE0 || S == Src::I2, "only the i2 rows set a zero length on failure");
    if constexpr (D == Dst::Num) dst->len_bytes = dst->maxlen_bytes;
    typename numconv::Source<S>::value_type v;
    if (!numconv::Source<S>::load(src->data, &v)) return KEL_E_DOMAIN;
    return apply<S, D, R, L>(ctx, v, dst);
}

// ---- Hexadecimal text --------------------------------------------------------------

// The eight upper-case hexadecimal digits of a 32-bit word, most
// significant first, as the bytes of a 64-bit word in memory order: each
// nibble spread to a byte of its own, then "0" to "9" or "A" to "F" chosen
// without a branch (a byte is at most 15 + 6, so nothing carries).
inline uint64_t hex8(uint32_t w) {
    uint64_t x = w;
    x = (x | x << 16) & UINT64_C(0x0000FFFF0000FFFF);
    x = (x | x << 8) & UINT64_C(0x00FF00FF00FF00FF);
    x = (x | x << 4) & UINT64_C(0x0F0F0F0F0F0F0F0F);  // byte i: nibble i of w
    const uint64_t letters = ((x + UINT64_C(0x0606060606060606)) >> 4) & UINT64_C(0x0101010101010101);
    x += UINT64_C(0x3030303030303030) + letters * 7;
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
}

// The upper-case digit of a nibble.
inline uint8_t hex_digit(uint32_t nibble) { return uint8_t(nibble < 10 ? '0' + nibble : 'A' - 10 + nibble); }

// The integer's bits as upper-case digits right-aligned in the room, a NUL
// in its last byte, "0" filling the rest.
template <class U>
inline int32_t hex_out(const kelnb_value *src, kelnb_value *dst) {
    constexpr int32_t kWidth = int32_t(2 * sizeof(U));
    const int32_t m = dst->maxlen_bytes;
    if (m < 2 || dst->data == nullptr) return KEL_E_SYNTAX;
    U v;
    std::memcpy(&v, src->data, sizeof v);
    uint8_t *b = dst->data;
    b[m - 1] = 0;
    if (m - 1 >= kWidth) [[likely]] {
        // Every digit fits: all of them, leading zeros being the fill.
        uint8_t *digits = b + (m - 1 - kWidth);
        std::memset(b, '0', size_t(m - 1 - kWidth));
        if constexpr (sizeof(U) == 8) {
            const uint64_t high = hex8(uint32_t(v >> 32));
            std::memcpy(digits, &high, 8);
            digits += 8;
        }
        const uint64_t low = hex8(uint32_t(v));
        std::memcpy(digits, &low, 8);
        return PV_SUCCEED;
    }
    int32_t p = m - 2;
    for (; v != 0 && p >= 0; --p, v = U(v >> 4)) b[p] = hex_digit(uint32_t(v & 15));
    if (v != 0) return KEL_E_OVERFLOW;
    std::memset(b, '0', size_t(p + 1));
    return PV_SUCCEED;
}

// The longest hexadecimal text a member reads.
constexpr int32_t kHexTextMax = 255;

// Hexadecimal text to the bits of a U: the text folded to ASCII, an
// optional 0x prefix, leading zeros, then at most 2 x sizeof(U) digits.
template <class U>
inline int32_t hex_in(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    constexpr int32_t kWidth = int32_t(2 * sizeof(U));
    const int32_t len = src->len_bytes;
    if (len > kHexTextMax) return KEL_E_OVERFLOW;
    // Without attributes the bytes are read as they stand.
    const char *work = reinterpret_cast<const char *>(src->data);
    int32_t n = std::max(0, len);
    char folded[kHexTextMax + 1];
    if (ctx->attr != nullptr && n > 0) {
        // Bounded by the text's length; a cut last character is kept as its
        // bytes, every character moves the walk forward.
        uint32_t out = 0;
        keln_str_to_ascii(work, n, folded, &out, ctx->attr);
        work = folded;
        n = int32_t(out);
    }
    int32_t i = 0;
    if (n >= 2 && work[0] == '0' && (work[1] == 'x' || work[1] == 'X')) i = 2;
    while (i < n && work[i] == '0') ++i;
    U v = 0;
    int32_t code = PV_SUCCEED;
    for (int32_t taken = 0; i < n; ++i, ++taken) {
        if (taken == kWidth) {
            code = KEL_E_TRUNCATED;
            break;
        }
        const int d = kel::hex_value(static_cast<unsigned char>(work[i]));
        if (d < 0) {
            store<U>(dst, 0);
            dst->len_bytes = 0;
            return KEL_E_SYNTAX;
        }
        v = U(v << 4 | U(d));
    }
    store<U>(dst, v);
    return code;
}

}  // namespace kel::nbconv

// Defines the members of one source from kelnb_members.def: a source file
// defines KELNB_SOURCE_<source> as EMIT before the include; the rows of
// the other sources expand to nothing.
#define KELNB_PICK_EMIT(name, source, destination, rule, length)                                     \
    extern "C" KEL_API int32_t name(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) { \
        using namespace kel::nbconv;                                                                 \
        return run_member<Src::source, Dst::destination, Rule::rule, Len::length>(ctx, src, dst);    \
    }
#define KELNB_PICK_KELNB_SOURCE_BIT(...)
#define KELNB_PICK_KELNB_SOURCE_I1(...)
#define KELNB_PICK_KELNB_SOURCE_I2(...)
#define KELNB_PICK_KELNB_SOURCE_I4(...)
#define KELNB_PICK_KELNB_SOURCE_I8(...)
#define KELNB_PICK_KELNB_SOURCE_UI2(...)
#define KELNB_PICK_KELNB_SOURCE_UI4(...)
#define KELNB_PICK_KELNB_SOURCE_UI8(...)
#define KELNB_PICK_(what) KELNB_PICK_##what
#define KELNB_PICK(what) KELNB_PICK_(what)
#define KELNB_INT_MEMBER(name, source, ...) KELNB_PICK(KELNB_SOURCE_##source)(name, source, __VA_ARGS__)

#endif  // KELNB_CONV_H
