// kelnb_mnum.h - the no-bounds members whose source is money (4- or 8-byte)
// or an exact numeric: the destination column rules and the member shell.
//
// A money source loads its bytes with memcpy and widens them to a kel_mny,
// the intermediate value of every money rule, so that a 4-byte and an
// 8-byte amount convert alike.  Integers get the value rounded half away
// from zero by the money engine's own routines; floats the count over 10000
// rounded once (kel__mnytoflt8, kel__mnytoflt4); exact numerics the value
// at the destination scale (kel__mnytoexctnume); text the engine's money
// text with the context's style word as its options.
//
// An exact-numeric source is the kelnb_value itself, which is the engine's
// descriptor: precision 1 to 77, scale 0 to 77, a length of 2 to 33 bytes
// (sign byte included), data the sign byte and the big-endian magnitude of
// value x 10^scale.  Anything else is -107 before anything is written.
// Small integers take the value compared with their limits and truncated
// towards zero exactly, never through a double; the 8-byte integers, the
// floats, money and text go through the engine's routines.  Every work
// buffer has a fixed size that holds any valid value: 33 bytes for a
// magnitude, KEL_NUM_TEXT_MAX for an exact numeric's text, 32 for money
// text with grouping and four decimals.
//
// Each source file that defines members includes this header after its
// KEL_SOURCE_PATH, so that a member's reports name that file.
#ifndef KELNB_MNUM_H
#define KELNB_MNUM_H

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "kel_internal.h"
#include "kel_money.h"
#include "kel_nobounds.h"
#include "kel_numeric.h"
#include "legacy/kelnb_conv.h"
#include "legacy/kelnb_frame.h"

namespace kel::nbmnum {

using nbconv::Dst;
using nbconv::IntOf;
using nbconv::right_aligned;
using nbconv::store;
using numconv::Whole;

enum class Src { MNY4, MONEY, NUM };

// What a value below an integer destination's lower limit gives, cell by
// cell (the rows of kelnb_members.def name it).
enum class Below {
    NONE,     // no value of the source lies below it, or not an integer cell
    LIMIT,    // the lower limit stored, -101
    KEEP,     // -101, the destination's bytes unwritten (money into ui2, ui4, ui8)
    LIMIT102, // the lower limit stored, -102 (exact numerics into i8, ui8)
};

constexpr int32_t kArea = KEL_NUM_MAXLEN;         // bytes of the largest value
constexpr int32_t kNumText = KEL_NUM_TEXT_MAX;    // the longest exact-numeric text
// Money text: "-922,337,203,685,477.5808" (25 bytes) and the byte before it,
// where the engine may put a blank for a leading comma.
constexpr int32_t kMnyText = 32;

template <Src S, Dst D>
constexpr Below below_of() {
    if constexpr (D == Dst::I8 && S != Src::NUM) return Below::NONE;
    else if constexpr (D == Dst::I8 || D == Dst::Ui8) return S == Src::NUM ? Below::LIMIT102 : Below::KEEP;
    else if constexpr (D == Dst::Ui2 || D == Dst::Ui4) return S == Src::NUM ? Below::LIMIT : Below::KEEP;
    else if constexpr (D == Dst::I1 || D == Dst::I2 || D == Dst::I4) return Below::LIMIT;
    else return Below::NONE;
}

// ---- Sources -------------------------------------------------------------------

inline kel_mny load_money(Src s, const uint8_t *p) {
    kel_mny w{};
    if (s == Src::MNY4) {
        kel_mny4 m;
        std::memcpy(&m, p, sizeof m);
        kel__mny4tomny(&m, &w);
    } else {
        std::memcpy(&w, p, sizeof w);
    }
    return w;
}

// An exact-numeric source within its type's domain.
inline bool valid_num(const kelnb_value *e) {
    return e->precision >= 1 && e->precision <= KEL_NUM_MAXPREC && e->scale <= KEL_NUM_MAXSCALE &&
           e->len_bytes >= 2 && e->len_bytes <= kArea;
}

inline bool num_is_zero(const kelnb_value *e) { return kel__exctnume_intcmp(e, 0) != 0; }
inline bool num_is_negative(const kelnb_value *e) { return e->data[0] != 0 && !num_is_zero(e); }

// A 33-byte work value at `scale` (precision 77): the caller's bytes.
inline kel_exctnume work_value(uint8_t (&bytes)[kArea], int32_t scale) {
    kel_exctnume w{};
    w.len_bytes = kArea;
    w.precision = KEL_NUM_MAXPREC;
    w.scale = uint8_t(scale);
    w.data = bytes;
    return w;
}

// The value truncated towards zero (the conversions' shared reading).
inline Whole whole_part(const kelnb_value *e) { return numconv::whole_part(*e, num_is_negative(e)); }

// ---- Exact-numeric destinations ----------------------------------------------

// The destination's precision and scale checked before a length is taken
// from them; 1 when they hold, else the code.
inline int32_t check_num_dest(const kelnb_value *dst) {
    if (dst->precision < 1 || dst->precision > KEL_NUM_MAXPREC) return KEL_E_PRECISION;
    if (dst->scale > KEL_NUM_MAXSCALE) return KEL_E_SCALE;
    return PV_SUCCEED;
}

// The largest magnitude of the destination's precision at its scale, with
// the sign given, written over its used length: 10^precision - 1, also when
// the scale exceeds the precision (0.00999 for precision 3, scale 5).
inline void write_largest(kelnb_value *dst, int32_t len, bool negative) {
    const int32_t p = dst->precision;
    const int32_t s = dst->scale;
    char text[2 + 2 * KEL_NUM_MAXPREC + 2];
    int32_t n = 0;
    text[n++] = negative ? '-' : '+';
    for (int32_t i = 0; i < p - s; ++i) text[n++] = '9';
    text[n++] = '.';
    for (int32_t i = 0; i < s - p; ++i) text[n++] = '0';
    for (int32_t i = 0; i < std::min(p, s); ++i) text[n++] = '9';
    uint8_t *data = dst->data;
    int32_t len_bytes = len;
    uint8_t pb = uint8_t(p);
    uint8_t sb = uint8_t(s);
    const int32_t r = kel__subchartoexctnume(text, n, &data, &len_bytes, &pb, &sb, 0);
    KEL_REQUIRE(r == KEL_NUM_OK);
    (void)r;
}

// Money into an exact numeric (the numeric-from-money rule): the length the
// maximum length, -103/-104 for the destination, -101 for a room below the
// precision's bytes.  Digits beyond the destination scale are rounded half
// away from zero when `round` is set, else cut (the cut value stored) and
// -113.  Overflow: -101, the largest value of the destination with the
// source's sign first when `largest` is set.
inline int32_t money_to_num(kel_mny w, bool round, bool largest, kelnb_value *dst) {
    dst->len_bytes = dst->maxlen_bytes;
    const int32_t ok = check_num_dest(dst);
    if (ok != PV_SUCCEED) return ok;
    const int32_t need = keln_num_getlen(dst->precision);
    if (dst->maxlen_bytes < need) return KEL_E_OVERFLOW;
    const bool negative = w.high < 0;
    bool lost = false;
    if (dst->scale < 4) {
        // The count's digits below the destination scale.
        int64_t c = int64_t(uint64_t(uint32_t(w.high)) << 32 | w.low);
        int64_t unit = 1;
        for (int32_t i = dst->scale; i < 4; ++i) unit *= 10;
        const int64_t rem = c % unit;
        lost = rem != 0;
        if (lost && !round) {
            c -= rem;  // towards zero: the engine then has nothing to round
            w.high = int32_t(uint64_t(c) >> 32);
            w.low = uint32_t(uint64_t(c));
        }
    }
    uint8_t pb = dst->precision;
    uint8_t sb = dst->scale;
    const int32_t r = kel__mnytoexctnume(&w, dst->data, need, &pb, &sb, 0);
    if (r == KEL_NUM_OVERFLOW) {
        if (largest) write_largest(dst, need, negative);
        return KEL_E_OVERFLOW;
    }
    KEL_REQUIRE(r == KEL_NUM_OK);
    if (r != KEL_NUM_OK) return KEL_E_OVERFLOW;
    return lost && !round ? KEL_E_TRUNCATED : PV_SUCCEED;
}

// The numeric-to-numeric rule in a 33-byte work value: the value brought to
// the destination scale (rounded half away from zero with `round`, else
// truncated), checked against the destination precision, then copied into
// the destination's used length.  -101 with nothing written when it does
// not fit; -113 with the cut value stored when digits were dropped without
// rounding.
inline int32_t num_to_num(const kelnb_value *src, bool round, kelnb_value *dst) {
    const bool dp_ok = dst->precision >= 1 && dst->precision <= KEL_NUM_MAXPREC;
    const int32_t need = dp_ok ? keln_num_getlen(dst->precision) : 0;
    if (dp_ok) dst->len_bytes = need;
    if (!valid_num(src)) return KEL_E_DOMAIN;
    const int32_t ok = check_num_dest(dst);
    if (ok != PV_SUCCEED) return ok;
    if (dst->maxlen_bytes < need) return KEL_E_OVERFLOW;
    const int32_t shift = int32_t(dst->scale) - int32_t(src->scale);
    uint8_t bytes[kArea];
    kel_exctnume w = work_value(bytes, dst->scale);
    kel_exctnume *from = const_cast<kelnb_value *>(src);
    uint8_t rounded_bytes[kArea];
    kel_exctnume rounded = work_value(rounded_bytes, src->scale);
    if (shift < 0 && round) {
        // Rounded at the source scale first (the dropped places become 0),
        // so that the shift below drops only zeros.
        if (kel__exctnume_round(from, dst->scale, &rounded) != KEL_NUM_OK) return KEL_E_OVERFLOW;
        rounded_bytes[0] = from->data[0] != 0 ? 1 : 0;
        from = &rounded;
    }
    const int32_t r = kel__exctnume_scale(from, &w, shift, 0);
    if (r != KEL_NUM_OK && r != KEL_NUM_LOST) return KEL_E_OVERFLOW;
    w.precision = dst->precision;
    if (kel__exctnume_checkprecision(&w) != 0) return KEL_E_OVERFLOW;
    kel_exctnume d{};
    d.len_bytes = need;
    d.precision = dst->precision;
    d.scale = dst->scale;
    d.data = dst->data;
    (void)kel__exctnume_copy(&w, &d);  // fits: below 10^precision
    // A value that became zero is a positive zero.
    d.data[0] = bytes[0] != 0 && kel__exctnume_intcmp(&d, 0) == 0 ? 1 : 0;
    return r == KEL_NUM_LOST ? KEL_E_TRUNCATED : PV_SUCCEED;
}

// ---- Text ------------------------------------------------------------------------

// The start of the text, as much as the room takes, at the start of the
// room (at its end when flags 0x4 and 0x8 ask for right alignment); the
// length becomes that count.  Returns it.
inline int32_t put_prefix(const kelnb_conv_ctx *ctx, kelnb_value *dst, const char *text, int32_t n, bool align) {
    const int32_t m = std::max(0, dst->maxlen_bytes);
    const int32_t k = std::min(n, m);
    dst->len_bytes = k;
    if (k > 0) std::memcpy(dst->data + (align && right_aligned(ctx->flags) ? m - k : 0), text, size_t(k));
    return k;
}

// The money text of w with the style word as options, ending at the end of
// `work`; its length.
inline const char *money_text(const kelnb_conv_ctx *ctx, const kel_mny &w, char (&work)[kMnyText], int32_t *n) {
    const char *p = kel__mnytochar(&w, work, kMnyText, int32_t(ctx->style));
    KEL_REQUIRE(p != nullptr);  // the room holds every value's text
    if (p == nullptr) p = work + kMnyText;
    *n = int32_t(work + kMnyText - p);
    return p;
}

// The exact numeric's text, ending at the end of `work`; its length.
inline const char *num_text(const kelnb_value *e, char (&work)[kNumText], int32_t *n) {
    const int32_t first = kel__subexctnumetochar(e, work, kNumText);
    KEL_REQUIRE(first >= 0);  // the room holds every valid value's text
    const int32_t at = first < 0 ? kNumText : first;
    *n = kNumText - at;
    return work + at;
}

// The code of a cut exact-numeric text: -113 when the integer part (the
// text up to its point, or all of it without one) was kept, else -101.
inline int32_t cut_code(const char *text, int32_t n, int32_t m) {
    const void *point = std::memchr(text, '.', size_t(n));
    const int32_t at = point != nullptr ? int32_t(static_cast<const char *>(point) - text) : n;
    return at <= m ? KEL_E_TRUNCATED : KEL_E_OVERFLOW;
}

// ---- The rules -------------------------------------------------------------------

template <Dst D>
inline constexpr bool is_int = nbconv::is_int(D) && D != Dst::Bit;

// Money sources.
template <Src S, Dst D, Below B>
inline int32_t apply_money(const kelnb_conv_ctx *ctx, const kel_mny &w, kelnb_value *dst) {
    if constexpr (D == Dst::Bit) {
        store<uint8_t>(dst, w.high != 0 || w.low != 0 ? 1 : 0);
        return PV_SUCCEED;
    } else if constexpr (D == Dst::I1 || D == Dst::I2 || D == Dst::I4) {
        using T = typename IntOf<D>::type;
        dst->len_bytes = int32_t(sizeof(T));
        int32_t t = 0;
        const int32_t r = kel__mnytoi4(&w, &t);
        if constexpr (D == Dst::I4) {
            std::memcpy(dst->data, &t, sizeof t);  // the limit beyond the range
            return r == KEL_MNY_OK ? PV_SUCCEED : KEL_E_OVERFLOW;
        } else {
            if (r != KEL_MNY_OK) return KEL_E_OVERFLOW;  // beyond 32 bits: nothing written
            return numconv::to_int<T>(t, KEL_E_OVERFLOW, numconv::Out{dst->data, nullptr, &dst->len_bytes});
        }
    } else if constexpr (D == Dst::I8) {
        int64_t t = 0;
        (void)kel__mnytoi8(&w, &t);  // always fits
        store<int64_t>(dst, t);
        return PV_SUCCEED;
    } else if constexpr (D == Dst::Ui2 || D == Dst::Ui4) {
        using T = typename IntOf<D>::type;
        dst->len_bytes = int32_t(sizeof(T));
        if (w.high < 0) return KEL_E_OVERFLOW;  // any negative value: nothing written
        uint32_t t = 0;
        const int32_t r = kel__mnytoui4(&w, &t);
        if constexpr (D == Dst::Ui4) {
            std::memcpy(dst->data, &t, sizeof t);
            return r == KEL_MNY_OK ? PV_SUCCEED : KEL_E_OVERFLOW;
        } else {
            if (r != KEL_MNY_OK) return KEL_E_OVERFLOW;
            return numconv::to_int<T>(t, KEL_E_OVERFLOW, numconv::Out{dst->data, nullptr, &dst->len_bytes});
        }
    } else if constexpr (D == Dst::Ui8) {
        dst->len_bytes = 8;
        uint64_t t = 0;
        if (kel__mnytoui8(&w, &t) != KEL_MNY_OK) return KEL_E_OVERFLOW;  // negative: nothing written
        store<uint64_t>(dst, t);
        return PV_SUCCEED;
    } else if constexpr (D == Dst::Flt4) {
        float f = 0;
        (void)kel__mnytoflt4(&w, 0, &f);
        store<float>(dst, f);
        return PV_SUCCEED;
    } else if constexpr (D == Dst::Flt8) {
        double d = 0;
        (void)kel__mnytoflt8(&w, 0, &d);
        store<double>(dst, d);
        return PV_SUCCEED;
    } else if constexpr (D == Dst::Num) {
        // 4-byte money rounds as the options say; 8-byte money always
        // rounds and writes the largest value on overflow.
        const bool round = S == Src::MONEY || (ctx->options & KELNB_OPT_ROUND) != 0;
        return money_to_num(w, round, S == Src::MONEY, dst);
    } else if constexpr (D == Dst::Mny4) {
        kel_mny4 m{};
        const int32_t r = kel__mnytomny4(&w, &m);  // 4, or -1 with the limit
        store(dst, m);
        return r == 4 ? PV_SUCCEED : KEL_E_OVERFLOW;
    } else if constexpr (D == Dst::Money) {
        store(dst, w);
        return PV_SUCCEED;
    } else {
        static_assert(D == Dst::Char || D == Dst::Varchar);
        char work[kMnyText];
        int32_t n = 0;
        const char *text = money_text(ctx, w, work, &n);
        const int32_t k = put_prefix(ctx, dst, text, n, D == Dst::Char);
        if (k < n) return KEL_E_OVERFLOW;  // a cut prefix stays written
        if constexpr (D == Dst::Varchar) return PV_SUCCEED;
        if ((ctx->flags & nbconv::kFinishFlags) == 0) return PV_SUCCEED;
        return kelnb__char_result_finish(ctx, dst);
    }
}

// Exact-numeric sources (valid).
template <Dst D, Below B>
inline int32_t apply_num(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    if constexpr (D == Dst::Bit) {
        store<uint8_t>(dst, num_is_zero(src) ? 0 : 1);
        return PV_SUCCEED;
    } else if constexpr (D == Dst::I8 || D == Dst::Ui8) {
        using T = typename IntOf<D>::type;
        dst->len_bytes = 8;
        T t = 0;
        int32_t r;
        if constexpr (D == Dst::I8)
            r = kel__subexctnumetoi8(src, &t);
        else
            r = kel__subexctnumetoui8(src, &t);
        std::memcpy(dst->data, &t, sizeof t);
        if (r == KEL_NUM_OVERFLOW) return KEL_E_OVERFLOW;
        if (r == KEL_NUM_UNDERFLOW) return KEL_E_UNDERFLOW;
        KEL_REQUIRE(r == KEL_NUM_OK);
        return whole_part(src).fraction ? KEL_E_TRUNCATED : PV_SUCCEED;
    } else if constexpr (is_int<D>) {
        using T = typename IntOf<D>::type;
        dst->len_bytes = int32_t(sizeof(T));
        const Whole v = whole_part(src);
        // Compared with the limits as the exact value: -32768.5 is below
        // the lower limit of i2, 255.5 above the upper limit of i1.
        const int32_t r = numconv::whole_to_int<T>(v, true, KEL_E_OVERFLOW, dst->data);
        if (r != PV_SUCCEED) return r;
        return v.fraction ? KEL_E_TRUNCATED : PV_SUCCEED;
    } else if constexpr (D == Dst::Flt8) {
        dst->len_bytes = 8;
        double d = 0.0;
        const int32_t r = kel__subexctnumetoflt8(src, &d);
        if (r == KEL_NUM_OVERFLOW) return KEL_E_OVERFLOW;  // nothing written
        std::memcpy(dst->data, &d, sizeof d);
        return PV_SUCCEED;
    } else if constexpr (D == Dst::Flt4) {
        // The single nearest to the exact value (not to its double);
        // beyond the largest single, as the double measures it, that
        // single of the value's sign and -101.
        dst->len_bytes = 4;
        if (num_is_zero(src)) {
            store<float>(dst, 0.0f);
            return PV_SUCCEED;
        }
        char work[kNumText];
        int32_t n = 0;
        const char *text = num_text(src, work, &n);
        double d = 0.0;
        (void)std::from_chars(text, text + n, d);  // below 10^77: within the double range
        float f = 0.0f;
        int32_t code = PV_SUCCEED;
        if (std::fabs(d) > double(FLT_MAX)) {
            f = d < 0 ? -FLT_MAX : FLT_MAX;
            code = KEL_E_OVERFLOW;
        } else if (std::from_chars(text, text + n, f).ec == std::errc::result_out_of_range) {
            f = std::copysign(0.0f, float(d));  // below the least single
        }
        std::memcpy(dst->data, &f, sizeof f);
        return code;
    } else if constexpr (D == Dst::Num) {
        return num_to_num(src, (ctx->options & KELNB_OPT_ROUND) != 0, dst);
    } else if constexpr (D == Dst::Mny4 || D == Dst::Money) {
        dst->len_bytes = D == Dst::Mny4 ? 4 : 8;
        kel_mny m{};
        if (kel__exctnumetomny(src, &m) != 1) return KEL_E_OVERFLOW;  // nothing written
        if constexpr (D == Dst::Money) {
            std::memcpy(dst->data, &m, sizeof m);
            return PV_SUCCEED;
        } else {
            kel_mny4 m4{};
            const int32_t r = kel__mnytomny4(&m, &m4);  // 4, or -1 with the limit
            std::memcpy(dst->data, &m4, sizeof m4);
            return r == 4 ? PV_SUCCEED : KEL_E_OVERFLOW;
        }
    } else {
        static_assert(D == Dst::Char || D == Dst::Varchar);
        char work[kNumText];
        int32_t n = 0;
        const char *text = num_text(src, work, &n);
        const int32_t m = std::max(0, dst->maxlen_bytes);
        (void)put_prefix(ctx, dst, text, n, D == Dst::Char);
        if constexpr (D == Dst::Varchar) {
            return n <= m ? PV_SUCCEED : cut_code(text, n, m);
        } else {
            if (n <= m && (ctx->flags & nbconv::kFinishFlags) == 0) return PV_SUCCEED;
            const int32_t r = kelnb__char_result_finish(ctx, dst);
            return r == PV_SUCCEED && n > m ? cut_code(text, n, m) : r;
        }
    }
}

// The shell of every money and exact-numeric member.
template <Src S, Dst D, Below B>
inline int32_t run_member(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    static_assert(B == below_of<S, D>(), "a cell's code below the range matches its column");
    if constexpr (S == Src::NUM) {
        if constexpr (D == Dst::Num) {
            return apply_num<D, B>(ctx, src, dst);  // sets the length before the source test
        } else {
            if (!valid_num(src)) return KEL_E_DOMAIN;
            return apply_num<D, B>(ctx, src, dst);
        }
    } else {
        return apply_money<S, D, B>(ctx, load_money(S, src->data), dst);
    }
}

}  // namespace kel::nbmnum

// Defines the members of one source from kelnb_members.def: a source file
// defines KELNB_MNUM_SOURCE_<source> as EMIT before the include.
#define KELNB_MNUM_PICK_EMIT(name, source, destination, below)                                       \
    extern "C" KEL_API int32_t name(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) { \
        using namespace kel::nbmnum;                                                                 \
        return run_member<Src::source, Dst::destination, Below::below>(ctx, src, dst);               \
    }
#define KELNB_MNUM_PICK_KELNB_MNUM_SOURCE_MNY4(...)
#define KELNB_MNUM_PICK_KELNB_MNUM_SOURCE_MONEY(...)
#define KELNB_MNUM_PICK_KELNB_MNUM_SOURCE_NUM(...)
#define KELNB_MNUM_PICK_(what) KELNB_MNUM_PICK_##what
#define KELNB_MNUM_PICK(what) KELNB_MNUM_PICK_(what)
#define KELNB_MNUM_MEMBER(name, source, ...) KELNB_MNUM_PICK(KELNB_MNUM_SOURCE_##source)(name, source, __VA_ARGS__)

#endif  // KELNB_MNUM_H
