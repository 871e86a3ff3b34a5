// kel_numconv.h - the frame of the conversions whose source is an integer
// or the bit: the source traits, the destination column rules and the
// member shell.
//
// A source loads its value with memcpy (the caller's bytes need not be
// aligned) into an intermediate value: a signed 64-bit integer for i1 (the
// byte zero-extended: i1 is never negative), i2, i4, i8 and the bit, an
// unsigned 64-bit integer for ui2, ui4 and ui8.  Each destination column
// has one rule over that intermediate value; what differs between the
// cells of one column (the code of a value below the range, whether -2562
// takes the source's precision, the text form) is the member's row of
// kel_members.def, handed to the rule as a Cell.  The rules take plain
// values, never a locale, so the no-bounds and older interfaces can call
// them with the same results.
//
// Each source file that defines members includes this header after its
// KEL_SOURCE_PATH, so that a shell's reports name that file.
#ifndef KEL_NUMCONV_H
#define KEL_NUMCONV_H

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "conv/kel_binconv.h"
#include "kel_conv.h"
#include "kel_internal.h"
#include "kel_money.h"
#include "kel_numeric.h"
#include "kel_varlen.h"

namespace kel::numconv {

enum class Src { I1, I2, I4, I8, UI2, UI4, UI8, BIT };
enum class Rule { Bit, I1, I2, I4, I8, Flt4, Flt8, Num, Mny4, Money, Char, Bin, Varchar, Varbin, Ui2, Ui4, Ui8 };
enum Sentinel : bool { NO_SRC = false, FROM_SRC = true };
enum Text : bool { PLAIN = false, STAR = true };

constexpr bool in_set(uint64_t set, kel_datatype t) { return t >= 0 && t < 64 && (set >> t & 1) != 0; }

// ---- Source traits --------------------------------------------------------

// Stored: the type as it lies in the caller's buffer; Value: the
// intermediate value.  load() fails only for a bit byte other than 0 or 1.
template <Src S> struct Source;
template <class Stored, class Value> struct IntSource {
    using stored_type = Stored;
    using value_type = Value;
    static constexpr int32_t size = int32_t(sizeof(Stored));
    // The longest decimal text of a value: digits and a minus sign.
    static constexpr int32_t text_max =
        std::numeric_limits<Stored>::digits10 + 1 + (std::is_signed_v<Stored> ? 1 : 0);
    static bool load(const void *src, Value *v) {
        Stored x;
        std::memcpy(&x, src, sizeof x);
        *v = Value(x);
        return true;
    }
};
template <> struct Source<Src::I1> : IntSource<uint8_t, int64_t> {};
template <> struct Source<Src::I2> : IntSource<int16_t, int64_t> {};
template <> struct Source<Src::I4> : IntSource<int32_t, int64_t> {};
template <> struct Source<Src::I8> : IntSource<int64_t, int64_t> {};
template <> struct Source<Src::UI2> : IntSource<uint16_t, uint64_t> {};
template <> struct Source<Src::UI4> : IntSource<uint32_t, uint64_t> {};
template <> struct Source<Src::UI8> : IntSource<uint64_t, uint64_t> {};
template <> struct Source<Src::BIT> {
    using stored_type = uint8_t;
    using value_type = int64_t;
    static constexpr int32_t size = 1;
    static constexpr int32_t text_max = 1;
    static bool load(const void *src, int64_t *v) {
        uint8_t b;
        std::memcpy(&b, src, 1);
        *v = b;
        return b <= 1;
    }
};

// ---- Cells ----------------------------------------------------------------

// What differs between the cells of one destination column.
struct Cell {
    int32_t below;      // code below an integer destination's range (0: unreachable)
    Sentinel sentinel;  // -2562 in a numeric destination's precision or scale
    Text text;          // "*" for a text that does not fit, NUL after varchar text
};

// The destination as a rule sees it.
struct Out {
    void *buf;
    const kel_datafmt *fmt;  // read only
    int32_t *result_len;
};

// ---- Integer and bit destinations ------------------------------------------

template <Rule R> struct IntDest;
template <> struct IntDest<Rule::I1> { using type = uint8_t; };
template <> struct IntDest<Rule::I2> { using type = int16_t; };
template <> struct IntDest<Rule::I4> { using type = int32_t; };
template <> struct IntDest<Rule::I8> { using type = int64_t; };
template <> struct IntDest<Rule::Ui2> { using type = uint16_t; };
template <> struct IntDest<Rule::Ui4> { using type = uint32_t; };
template <> struct IntDest<Rule::Ui8> { using type = uint64_t; };

template <class D>
inline void store(void *buf, D v) {
    std::memcpy(buf, &v, sizeof v);
}

// A value into an integer of type D: in range stored with 1; above it the
// largest D with -101, below it the smallest D (0 when unsigned) with the
// cell's code.  Clamped and coded without a branch: values in and out of
// range mix in a column, and a mispredicted branch costs more than the
// whole conversion.
template <class D, class V>
inline int32_t to_int(V v, int32_t below, const Out &out) {
    using DL = std::numeric_limits<D>;
    using VL = std::numeric_limits<V>;
    *out.result_len = int32_t(sizeof(D));
    const bool over = std::cmp_greater(v, DL::max());
    const bool under = std::cmp_less(v, DL::min());
    V c = v;
    // A limit that a V cannot pass is left out (it would not fit a V).
    if constexpr (std::cmp_greater(VL::max(), DL::max())) c = std::min(c, V(DL::max()));
    if constexpr (std::cmp_less(VL::min(), DL::min())) c = std::max(c, V(DL::min()));
    store<D>(out.buf, static_cast<D>(c));
    // Where both sides of the range give -101, the code is whether the
    // value moved.
    if (below == KEL_E_OVERFLOW || below == 0) return c != v ? KEL_E_OVERFLOW : PV_SUCCEED;
    return PV_SUCCEED + int32_t(over) * (KEL_E_OVERFLOW - PV_SUCCEED) + int32_t(under) * (below - PV_SUCCEED);
}

// An exact numeric truncated towards zero: its sign, whether its integer
// part needs more than 64 bits, the integer part's magnitude when it does
// not, and whether a nonzero fraction was dropped.
struct Whole {
    bool neg;       // the value (not only its integer part) is below zero
    bool beyond;    // the integer part is 2^64 or more
    bool fraction;  // the value is not a whole number
    uint64_t mag;
};

// e truncated towards zero; neg is whether e is below zero.  e is read only.
inline Whole whole_part(const kel_exctnume &e, bool neg) {
    uint8_t work[KEL_NUM_MAXLEN];
    kel_exctnume w{};
    w.len_bytes = KEL_NUM_MAXLEN;
    w.precision = KEL_NUM_MAXPREC;
    w.scale = 0;
    w.data = work;
    // Shifting down only truncates (6 when digits were dropped): the 33-byte
    // work value holds any integer part.  A magnitude above 10^77 does not
    // fit the work value's precision: it is beyond every integer.
    const int32_t r = kel__exctnume_scale(const_cast<kel_exctnume *>(&e), &w, -int32_t(e.scale), 0);
    Whole out{neg, r != KEL_NUM_OK && r != KEL_NUM_LOST, r == KEL_NUM_LOST, 0};
    for (int32_t i = 1; i < KEL_NUM_MAXLEN - 8 && !out.beyond; ++i) out.beyond = work[i] != 0;
    for (int32_t i = KEL_NUM_MAXLEN - 8; i < KEL_NUM_MAXLEN; ++i) out.mag = out.mag << 8 | work[i];
    return out;
}

// A truncated value into an integer of type D at buf: in range it is
// stored truncated with 1; above the range the largest D with -101; below
// it the smallest D (0 when unsigned) with `below`.  With value_bounds the
// range is the value's own (a limit plus a fraction is beyond it: 255.5
// above i1's, -32768.5 below i2's), else the integer part's.
template <class D>
inline int32_t whole_to_int(const Whole &w, bool value_bounds, int32_t below, void *buf) {
    using L = std::numeric_limits<D>;
    // A magnitude at the limit is beyond it when a fraction follows.
    const bool past_limit = value_bounds && w.fraction;
    if (!w.neg) {
        if (w.beyond || w.mag > uint64_t(L::max()) || (w.mag == uint64_t(L::max()) && past_limit)) {
            store<D>(buf, L::max());
            return KEL_E_OVERFLOW;
        }
        store<D>(buf, static_cast<D>(w.mag));
        return PV_SUCCEED;
    }
    if constexpr (std::is_unsigned_v<D>) {
        store<D>(buf, 0);
        return below;
    } else {
        constexpr uint64_t kBottom = uint64_t(0) - uint64_t(int64_t(L::min()));  // |min|
        if (w.beyond || w.mag > kBottom || (w.mag == kBottom && past_limit)) {
            store<D>(buf, L::min());
            return below;
        }
        store<D>(buf, static_cast<D>(static_cast<int64_t>(uint64_t(0) - w.mag)));
        return PV_SUCCEED;
    }
}

// ---- Floats ---------------------------------------------------------------

// The nearest float of a signed value, ties to even, except near the top:
// from the threshold on, the value that rounding gives just below it (not
// 2^63), so the result never decreases as the value grows.
template <class F>
inline F to_float(int64_t v) {
    if constexpr (std::is_same_v<F, float>) {
        if (v >= INT64_C(9223370000000000000)) return std::bit_cast<float>(UINT32_C(0x5EFFFFFC));
    } else {
        if (v >= INT64_C(9223372036854769700)) return std::bit_cast<double>(UINT64_C(0x43DFFFFFFFFFFFFA));
    }
    return static_cast<F>(v);
}

// An unsigned value: up to 2^63 - 1 as the signed value; above it the
// nearest value, rounded once (a sum of two converted halves would round
// twice and can land a step high); from the threshold on a fixed value
// just below 2^64.
template <class F>
inline F to_float(uint64_t v) {
    constexpr uint64_t kSignedMax = uint64_t(std::numeric_limits<int64_t>::max());
    if (v <= kSignedMax) return static_cast<F>(static_cast<int64_t>(v));
    if constexpr (std::is_same_v<F, float>) {
        if (v >= UINT64_C(18446700000000000000)) return std::bit_cast<float>(UINT32_C(0x5F7FFFD8));
    } else {
        if (v >= UINT64_C(18446744073709500000)) return std::bit_cast<double>(UINT64_C(0x43EFFFFFFFFFFFE7));
    }
    return static_cast<F>(v);
}

// ---- Money ----------------------------------------------------------------

inline int32_t to_mny4(int64_t v, kel_mny4 *m) { return kel__i8tomny4(m, &v); }
inline int32_t to_mny4(uint64_t v, kel_mny4 *m) { return kel__ui8tomny4(m, &v); }

// 8-byte money: out of range stores the nearest limit (the engine leaves
// the unscaled integer, which is no amount of the value's size).
inline int32_t to_money(int64_t v, kel_mny *m) {
    const int32_t r = kel__i8tomny(m, &v);
    if (r == KEL_MNY_OVERFLOW) v < 0 ? kel__mnymaxneg(m) : kel__mnymaxpos(m);
    return r;
}
inline int32_t to_money(uint64_t v, kel_mny *m) {
    const int32_t r = kel__ui8tomny(m, &v);
    if (r == KEL_MNY_OVERFLOW) kel__mnymaxpos(m);
    return r;
}

// ---- Exact numerics ---------------------------------------------------------

inline int32_t to_exctnume(int64_t v, uint8_t *data, int32_t len, uint8_t *p, uint8_t *s) {
    return kel__longlongtoexctnume(v, data, len, p, s);
}
inline int32_t to_exctnume(uint64_t v, uint8_t *data, int32_t len, uint8_t *p, uint8_t *s) {
    return kel__ulonglongtoexctnume(v, data, len, p, s);
}
// Money at the destination scale: a smaller scale than 4 rounds half away
// from zero, a larger one is exact.
inline int32_t to_exctnume(const kel_mny &v, uint8_t *data, int32_t len, uint8_t *p, uint8_t *s) {
    return kel__mnytoexctnume(&v, data, len, p, s, 0);
}

// The largest precision whose used length (10 bytes) holds every 64-bit
// integer: the form of a -2562 precision.
constexpr int32_t kIntPrecision = 21;

// Result length 35; -103 for a precision outside 1 to 77, -104 for a
// scale outside 0 to 77 (a negative one included); where the cell honours
// -2562, a precision of -2562 stores the value unscaled at precision 21
// and a scale of -2562 means 0.  The caller's format is only read.
template <class V>
inline int32_t to_num(V v, Sentinel sentinel, const Out &out) {
    *out.result_len = int32_t(sizeof(kel_numeric));
    int32_t p = out.fmt->precision;
    int32_t s = out.fmt->scale;
    const bool whole = sentinel == FROM_SRC && p == KEL_FROM_SOURCE;
    if (whole) {
        p = kIntPrecision;
    } else if (p < 1 || p > KEL_NUM_MAXPREC) {
        return KEL_E_PRECISION;
    }
    if (sentinel == FROM_SRC && s == KEL_FROM_SOURCE) s = 0;
    if (s < 0 || s > KEL_NUM_MAXPREC) return KEL_E_SCALE;
    if (whole) s = 0;
    auto *num = static_cast<uint8_t *>(out.buf);
    uint8_t pb = static_cast<uint8_t>(p);
    uint8_t sb = static_cast<uint8_t>(s);
    num[0] = pb;
    num[1] = sb;
    const int32_t r = to_exctnume(v, num + 2, keln_num_getlen(p), &pb, &sb);
    if (r == KEL_NUM_OK) return PV_SUCCEED;
    KEL_REQUIRE(r == KEL_NUM_OVERFLOW);
    return KEL_E_OVERFLOW;
}

// ---- Text -------------------------------------------------------------------

// The value at its source's own width, for the text builder: the 32-bit
// digit loop is the shorter one.
template <class S>
inline auto narrow(typename S::value_type v) {
    using T = typename S::stored_type;
    if constexpr (sizeof(T) <= 4)
        return static_cast<std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>>(v);
    else
        return v;
}

// The digit pairs "00" to "99", two bytes each: the writer below takes
// two digits a step.
struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text{} {
        for (int32_t i = 0; i < 100; ++i) {
            text[2 * i] = char('0' + i / 10);
            text[2 * i + 1] = char('0' + i % 10);
        }
    }
};
inline constexpr DigitPairs kDigitPairs{};

// 10^0 to 10^19, the bounds of the digit counts.
inline constexpr uint64_t kPow10[20] = {
    UINT64_C(1), UINT64_C(10), UINT64_C(100), UINT64_C(1000), UINT64_C(10000), UINT64_C(100000),
    UINT64_C(1000000), UINT64_C(10000000), UINT64_C(100000000), UINT64_C(1000000000),
    UINT64_C(10000000000), UINT64_C(100000000000), UINT64_C(1000000000000), UINT64_C(10000000000000),
    UINT64_C(100000000000000), UINT64_C(1000000000000000), UINT64_C(10000000000000000),
    UINT64_C(100000000000000000), UINT64_C(1000000000000000000), UINT64_C(10000000000000000000)};

// The number of decimal digits of a magnitude: [1, 20].  The bit width
// times log10(2) (1233 / 4096) is the count or one more than it; zero
// counts as one.
template <class U>
inline int32_t digit_count(U u) {
    static_assert(std::is_unsigned_v<U> && sizeof(U) <= 8);
    const int32_t t = (int32_t(std::bit_width(u | 1U)) * 1233) >> 12;  // [0, 19]
    return t + 1 - (uint64_t(u | 1U) < kPow10[t] ? 1 : 0);
}

// The n digits of a magnitude (n its digit_count) at b[0, n), two a step
// from the end back; returns the end.
template <class U>
[[gnu::always_inline]] inline char *write_digits(char *b, U u, int32_t n) {
    char *p = b + n;
    while (u >= 100) {
        const auto d = size_t(u % 100);  // [0, 99]
        u /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * d, 2);
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * size_t(u), 2);
    } else {
        *--p = char('0' + u);
    }
    return b + n;
}

// The decimal text of an integer, a minus sign first when it is negative,
// at b; b holds at least the longest text of the type.  Returns its length.
template <class V>
[[gnu::always_inline]] inline int32_t write_decimal(char *b, V v) {
    using U = std::make_unsigned_t<V>;
    U u = U(v);
    int32_t neg = 0;
    if constexpr (std::is_signed_v<V>) {
        // The sign without a branch: signs mix in a column.  The '-' is
        // overwritten by the first digit when the value is not negative.
        const bool negative = v < 0;
        *b = '-';
        u = negative ? U(U(0) - u) : u;
        neg = int32_t(negative);
    }
    return int32_t(write_digits(b + neg, u, digit_count(u)) - b);
}

// The decimal text of a value (at most 20 characters) in `work`.
template <class V>
inline int32_t decimal(V v, char (&work)[64]) {
    const auto r = std::to_chars(work, work + sizeof work, v);
    return int32_t(r.ptr - work);
}

// The integers' text into a character destination: the whole text, finished
// by the format flags; a text that does not fit gives -101 and, with room
// for two bytes, "*" and a NUL finished as a one-character text.  A
// negative room takes nothing: result length 0.
constexpr uint32_t kFinishFlags = KEL_FMT_NULLTERM | KEL_FMT_PADZERO | KEL_FMT_PADBLANK;

inline int32_t text_star(const char *text, int32_t n, const Out &out) {
    const int32_t m = out.fmt->maxlength;
    *out.result_len = std::max<int32_t>(0, std::min(n, m));
    const bool fits = m > n || (m == n && (out.fmt->format & KEL_FMT_NULLTERM) == 0);
    auto *b = static_cast<char *>(out.buf);
    if (fits) {
        std::memcpy(b, text, size_t(n));
        // Without a terminator or padding the finisher has nothing to add.
        if ((out.fmt->format & kFinishFlags) == 0) return PV_SUCCEED;
        return kel__char_result_finish(n, out.fmt, b, out.result_len);
    }
    if (m < 2) return KEL_E_OVERFLOW;
    b[0] = '*';
    b[1] = '\0';
    *out.result_len = 1;
    (void)kel__char_result_finish(1, out.fmt, b, out.result_len);
    return KEL_E_OVERFLOW;
}

// The bit's one digit: written when there is room, then finished by the
// format flags (-101 from the finisher when it does not fit).
inline int32_t text_plain(const char *text, int32_t n, const Out &out) {
    const int32_t m = out.fmt->maxlength;
    *out.result_len = std::max<int32_t>(0, std::min(n, m));
    if (m < n) return KEL_E_OVERFLOW;
    std::memcpy(out.buf, text, size_t(n));
    return kel__char_result_finish(n, out.fmt, out.buf, out.result_len);
}

// Varchar: the whole text (it always fits), a NUL after it where the cell
// asks; result length 258.
inline int32_t to_varchar(const char *text, int32_t n, Text form, const Out &out) {
    *out.result_len = int32_t(sizeof(kel_varchar));
    auto *b = static_cast<char *>(out.buf);
    var_set_len(b, n);
    std::memcpy(b + sizeof(int16_t), text, size_t(n));
    if (form == STAR) b[sizeof(int16_t) + size_t(n)] = '\0';
    return PV_SUCCEED;
}

// A character room that may not hold the longest text: the text in a work
// buffer first, then measured against the room.  Kept out of line, so the
// member's road for a room that holds any value saves no registers for it
// (the destination comes as plain values: no record spilled to the stack).
template <class S>
[[gnu::noinline]] int32_t text_in_room(typename S::value_type v, Text form, void *buf, const kel_datafmt *fmt,
                                      int32_t *result_len) {
    const Out out{buf, fmt, result_len};
    char work[64];
    const int32_t n = decimal(narrow<S>(v), work);
    KEL_REQUIRE(n >= 0 && n <= 63);
    return form == STAR ? text_star(work, n, out) : text_plain(work, n, out);
}

// ---- The rules ---------------------------------------------------------------

template <Rule R, class S>
inline int32_t apply(typename S::value_type v, const void *raw, const Cell &cell, kel_context *ctx,
                     const kel_datafmt *src_fmt, const Out &out) {
    if constexpr (R == Rule::Bit) {
        *out.result_len = 1;
        store<uint8_t>(out.buf, v != 0 ? 1 : 0);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Flt4 || R == Rule::Flt8) {
        using F = std::conditional_t<R == Rule::Flt4, float, double>;
        *out.result_len = int32_t(sizeof(F));
        store<F>(out.buf, to_float<F>(v));
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Num) {
        return to_num(v, cell.sentinel, out);
    } else if constexpr (R == Rule::Mny4) {
        *out.result_len = int32_t(sizeof(kel_mny4));
        kel_mny4 m{};
        const int32_t r = to_mny4(v, &m);
        std::memcpy(out.buf, &m, sizeof m);
        return r == KEL_MNY_OVERFLOW ? KEL_E_OVERFLOW : PV_SUCCEED;
    } else if constexpr (R == Rule::Money) {
        *out.result_len = int32_t(sizeof(kel_mny));
        kel_mny m{};
        const int32_t r = to_money(v, &m);
        std::memcpy(out.buf, &m, sizeof m);
        return r == KEL_MNY_OVERFLOW ? KEL_E_OVERFLOW : PV_SUCCEED;
    } else if constexpr (R == Rule::Char) {
        // A room that holds the longest text of the source, with nothing
        // to follow the text, takes it directly: it fits whatever the
        // value.  Every other room and flag goes through the work buffer.
        if (cell.text == STAR && (uint32_t(out.fmt->format) & kFinishFlags) == 0 &&
            out.fmt->maxlength >= S::text_max) [[likely]] {
            // [1, S::text_max].  No check here: a report call on this road
            // would make the member save registers.
            *out.result_len = write_decimal(static_cast<char *>(out.buf), narrow<S>(v));
            return PV_SUCCEED;
        }
        return text_in_room<S>(v, cell.text, out.buf, out.fmt, out.result_len);
    } else if constexpr (R == Rule::Varchar) {
        char work[64];
        const int32_t n = decimal(narrow<S>(v), work);
        KEL_REQUIRE(n >= 0 && n <= 63);
        return to_varchar(work, n, cell.text, out);
    } else if constexpr (R == Rule::Bin) {
        return bin::fixed_to_bin(ctx, src_fmt, raw, out.fmt, out.buf, out.result_len, S::size);
    } else if constexpr (R == Rule::Varbin) {
        return bin::fixed_to_varbin(ctx, src_fmt, raw, out.fmt, out.buf, out.result_len, S::size);
    } else {
        using D = typename IntDest<R>::type;
        return to_int<D>(v, cell.below, out);
    }
}

// Whether a source's values can lie below an integer destination's range.
template <Rule R, class S>
constexpr bool can_fall_below() {
    if constexpr (R == Rule::I1 || R == Rule::I2 || R == Rule::I4 || R == Rule::I8 || R == Rule::Ui2 ||
                  R == Rule::Ui4 || R == Rule::Ui8)
        return std::cmp_less(std::numeric_limits<typename S::stored_type>::min(),
                             std::numeric_limits<typename IntDest<R>::type>::min());
    else
        return false;
}

namespace {

// The reports of a refused argument, in the order of the entry checks:
// each null pointer, then the source and the destination datatype.  Kept
// out of line, off the members' road.
[[maybe_unused, gnu::cold, gnu::noinline]] int32_t refuse(kel_context *ctx, const kel_datafmt *src_fmt,
                                                          const void *src, const kel_datafmt *dst_fmt,
                                                          const void *dst, const int32_t *result_len,
                                                          uint64_t srcs, uint64_t dsts) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr)
        return KEL_E_DOMAIN;
    KEL_REQUIRE(in_set(srcs, src_fmt->datatype));
    KEL_REQUIRE(in_set(dsts, dst_fmt->datatype));
    return KEL_E_DOMAIN;
}

// The shell every member of the family instantiates: the entry checks in
// their fixed order (the six pointers, the source datatype, the destination
// datatype), the load, the column's rule.  Returns KEL_E_DOMAIN after a
// refused argument when the abort mode lets the process go on.
template <Src SK, uint64_t Srcs, uint64_t Dsts, Rule R, int32_t Below, Sentinel Sn, Text Tx>
int32_t run_member(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                   void *dst, int32_t *result_len) {
    using S = Source<SK>;
    static_assert(Below == 0 || Below == KEL_E_OVERFLOW || Below == KEL_E_UNDERFLOW);
    static_assert((Below != 0) == can_fall_below<R, S>(), "a cell's code below the range matches its source");
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr || !in_set(Srcs, src_fmt->datatype) || !in_set(Dsts, dst_fmt->datatype)) [[unlikely]]
        return refuse(ctx, src_fmt, src, dst_fmt, dst, result_len, Srcs, Dsts);
    typename S::value_type v;
    if (!S::load(src, &v)) return KEL_E_DOMAIN;  // a bit byte other than 0 or 1
    return apply<R, S>(v, src, Cell{Below, Sn, Tx}, ctx, src_fmt, Out{dst, dst_fmt, result_len});
}

}  // namespace

}  // namespace kel::numconv

// Defines the members of one source from kel_members.def: a source file
// defines KEL_NUM_SOURCE_<source> as EMIT before the include; the rows of
// the other sources expand to nothing.
#define KEL_NUM_PICK_EMIT(name, source, srcs, dsts, rule, below, sentinel, text, exported)                  \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt,          \
                                                      const void *src, const kel_datafmt *dst_fmt, void *dst, \
                                                      int32_t *result_len) {                                \
        using namespace kel::numconv;                                                                       \
        return run_member<Src::source, (srcs), (dsts), Rule::rule, (below), sentinel, text>(                \
            ctx, src_fmt, src, dst_fmt, dst, result_len);                                                   \
    }
#define KEL_NUM_PICK_KEL_NUM_SOURCE_I1(...)
#define KEL_NUM_PICK_KEL_NUM_SOURCE_I2(...)
#define KEL_NUM_PICK_KEL_NUM_SOURCE_I4(...)
#define KEL_NUM_PICK_KEL_NUM_SOURCE_I8(...)
#define KEL_NUM_PICK_KEL_NUM_SOURCE_UI2(...)
#define KEL_NUM_PICK_KEL_NUM_SOURCE_UI4(...)
#define KEL_NUM_PICK_KEL_NUM_SOURCE_UI8(...)
#define KEL_NUM_PICK_KEL_NUM_SOURCE_BIT(...)
#define KEL_NUM_PICK_(what) KEL_NUM_PICK_##what
#define KEL_NUM_PICK(what) KEL_NUM_PICK_(what)
#define KEL_NUM_MEMBER(name, source, ...) KEL_NUM_PICK(KEL_NUM_SOURCE_##source)(name, source, __VA_ARGS__)
#ifndef KEL_MEMBER_VIS_EXPORTED
#define KEL_MEMBER_VIS_EXPORTED KEL_API
#define KEL_MEMBER_VIS_TABLE_ONLY
#endif

#endif  // KEL_NUMCONV_H
