// kelold_num.h - the older conversions of numbers, bits and raw bytes: the
// shared rules, and KELOLD_NUM_EMIT, which oldconv.cpp applies to this
// family's rows of kelold_members.def to define the members.
//
// A member is (source kind, destination kind, rule, code above, code
// below).  The kinds are small traits: the stored C type and its size for
// the fixed forms (i1 an unsigned byte, i2, i4, the bit byte, IEEE single
// and double), and the byte forms (binary: srclen raw bytes; varybin: a
// signed 16-bit length word, then the bytes).  The rule is one template
// each; the row's two codes are what a value above or below the accepted
// range gives (0 for rules that cannot fail).  A row that names a rule its
// two kinds do not allow does not compile.
//
// Every member first applies the null-value rule (a null source or a
// srclen of 0 returns 0 and writes nothing).  A varybin source's length
// word is its byte count, never more than srclen: 0 is a null value too, a
// negative word is refused with KEL_OLD_DOMAIN and nothing written.  A binary or any-bytes source with a negative
// srclen is a null value as well.  Fixed-size destinations ignore dstlen.  No member
// writes anything on a failure, except the byte copies, whose cut results
// keep the bytes that had room.
#ifndef KELOLD_NUM_H
#define KELOLD_NUM_H

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "kel_internal.h"
#include "kel_oldconv.h"
#include "legacy/kelold_util.h"

namespace kel::oldnum {

enum class Kind { BIT, I1, I2, I4, FLT4, FLT8, BIN, VARYBIN, ANY };

enum class Rule {
    COPY,      // the value's bytes, same kind on both sides
    WIDEN,     // every source value is a destination value (single: nearest)
    NARROW,    // integer to a narrower integer: its range, else the codes
    FRANGE,    // float: the value itself in the range, then truncated / rounded
    TRUTH,     // to bit: 0 for a zero source (a byte source: its first byte)
    BINFIX,    // bytes to a fixed value: the first bytes, zero-filled
    ANYBIN,    // bytes to binary: a dstlen below 1 is unbounded; cut -1
    ANYVARY,   // bytes to varybin: min(count, dstlen) stored; cut -1
    VARYVARY,  // varybin to varybin: refused whole when it lacks the room
};

// ---- Kinds ------------------------------------------------------------------

template <Kind K> struct Form { using type = void; };
template <> struct Form<Kind::BIT> { using type = uint8_t; };
template <> struct Form<Kind::I1> { using type = uint8_t; };
template <> struct Form<Kind::I2> { using type = int16_t; };
template <> struct Form<Kind::I4> { using type = int32_t; };
template <> struct Form<Kind::FLT4> { using type = float; };
template <> struct Form<Kind::FLT8> { using type = double; };

template <Kind K> using value_t = typename Form<K>::type;

constexpr bool is_fixed(Kind k) { return k <= Kind::FLT8; }
constexpr bool is_int(Kind k) { return k == Kind::I1 || k == Kind::I2 || k == Kind::I4; }
constexpr bool is_float(Kind k) { return k == Kind::FLT4 || k == Kind::FLT8; }
constexpr bool is_bytes(Kind k) { return k == Kind::BIN || k == Kind::VARYBIN || k == Kind::ANY; }

// The stored size of a fixed value: the result of a successful conversion.
template <Kind K> constexpr int32_t kSize = int32_t(sizeof(value_t<K>));

// A kind's value, read and written through the library's
// unaligned accessors; store gives the size a success returns.
template <Kind K> value_t<K> load(const void *p) { return kel::load<value_t<K>>(p); }
template <Kind K> int32_t store(void *p, value_t<K> v) {
    kel::store(p, v);
    return kSize<K>;
}

// The accepted range of a destination, as doubles (exact for every bound):
// the integer limits (i1 is 0 to 255) and, for a single, its largest
// finite value of either sign.
template <Kind D> constexpr double kLow =
    is_float(D) ? -double(std::numeric_limits<value_t<D>>::max()) : double(std::numeric_limits<value_t<D>>::min());
template <Kind D> constexpr double kHigh = double(std::numeric_limits<value_t<D>>::max());

static_assert(kLow<Kind::I1> == 0.0 && kHigh<Kind::I1> == 255.0);
static_assert(kLow<Kind::I4> == -2147483648.0 && kHigh<Kind::I4> == 2147483647.0);
static_assert(kHigh<Kind::FLT4> == 3.4028234663852886e38 && kLow<Kind::FLT4> == -3.4028234663852886e38);

// Whether every value of the integer or bit kind S is a value of the
// integer kind D.
template <Kind S, Kind D> constexpr bool int_fits() {
    using T = value_t<S>;
    using U = value_t<D>;
    return std::numeric_limits<T>::min() >= std::numeric_limits<U>::min() &&
           std::numeric_limits<T>::max() <= std::numeric_limits<U>::max();
}

// The rules a pair of kinds allows.
template <Kind S, Kind D> constexpr bool rule_holds(Rule r) {
    if constexpr (D == Kind::BIT) {
        return r == (S == Kind::BIT ? Rule::COPY : Rule::TRUTH);
    } else if constexpr (is_fixed(S) && is_fixed(D)) {
        if (S == D) return r == Rule::COPY;
        if constexpr (is_float(S)) {
            return r == (D == Kind::FLT8 ? Rule::WIDEN : Rule::FRANGE);
        } else if constexpr (is_float(D)) {
            return r == Rule::WIDEN;
        } else {
            return r == (int_fits<S, D>() ? Rule::WIDEN : Rule::NARROW);
        }
    } else if constexpr ((S == Kind::BIN || S == Kind::VARYBIN) && is_fixed(D)) {
        return r == Rule::BINFIX;
    } else if constexpr (D == Kind::BIN) {
        return (S == Kind::ANY || S == Kind::VARYBIN) && r == Rule::ANYBIN;
    } else if constexpr (D == Kind::VARYBIN) {
        return (S == Kind::ANY && r == Rule::ANYVARY) || (S == Kind::VARYBIN && r == Rule::VARYVARY);
    } else {
        return false;
    }
}

// Whether a rule may fail on a value (and so needs the row's codes).
constexpr bool rule_fails(Rule r) { return r == Rule::NARROW || r == Rule::FRANGE; }

// ---- Rules on a value -----------------------------------------------------------
// Each takes the source bytes with their count (for a varybin source: the
// bytes after the length word and the word's value, 1 or more) and the
// destination with its room, and returns the member's result.

template <Kind S, Kind D> int32_t copy_value(const void *src, void *dst) { return store<D>(dst, load<S>(src)); }

template <Kind S, Kind D> int32_t widen(const void *src, void *dst) {
    // Integer to integer: zero- or sign-extension by the source type; to a
    // float: the nearest value (exact but for i4 into a single); a single
    // into a double: exact.
    return store<D>(dst, static_cast<value_t<D>>(load<S>(src)));
}

template <Kind S, Kind D, int32_t Above, int32_t Below> int32_t narrow(const void *src, void *dst) {
    const auto v = load<S>(src);
    if (v > std::numeric_limits<value_t<D>>::max()) return Above;
    if (v < std::numeric_limits<value_t<D>>::min()) return Below;
    return store<D>(dst, static_cast<value_t<D>>(v));
}

// The value itself, widened to a double, must lie in the range: 255.5
// into i1 is refused although it would truncate to 255.  A NaN fails
// every comparison and is refused as out of range (-1 with nothing
// written), so no out-of-range or NaN value ever reaches the conversion.
template <Kind S, Kind D, int32_t Above, int32_t Below> int32_t float_in_range(const void *src, void *dst) {
    const double v = double(load<S>(src));
    if (v >= kLow<D> && v <= kHigh<D>) return store<D>(dst, static_cast<value_t<D>>(v));
    return v < kLow<D> ? Below : Above;
}

template <Kind S> int32_t truth(const void *src, int32_t count, void *dst) {
    uint8_t bit;
    if constexpr (is_bytes(S)) {
        // The first byte alone.
        KEL_DEBUG_REQUIRE(count >= 1);
        bit = static_cast<const uint8_t *>(src)[0] != 0;
    } else {
        // Floats: +0.0 and -0.0 compare equal to 0; a NaN does not.
        (void)count;
        bit = load<S>(src) != 0;
    }
    return store<Kind::BIT>(dst, bit);
}

// The first min(count, Size) bytes in memory order (none for a count
// below 1), the rest of the Size-byte value zero; returns Size.  The money
// family reads its byte sources through it too.
template <int32_t Size> int32_t bytes_to_image(const void *src, int32_t count, void *dst) {
    unsigned char image[Size] = {};
    if (count > 0) std::memcpy(image, src, size_t(count < Size ? count : Size));
    std::memcpy(dst, image, size_t(Size));
    return Size;
}

template <Kind D> int32_t bytes_to_fixed(const void *src, int32_t count, void *dst) {
    return bytes_to_image<kSize<D>>(src, count, dst);
}

// dstlen below 1 takes every byte.  A bounded room shorter than the bytes
// receives its dstlen bytes and no fill (-1); otherwise the bytes, then
// zeros up to dstlen.
inline int32_t bytes_to_binary(const void *src, int32_t count, void *dst, int32_t dstlen) {
    auto *out = static_cast<unsigned char *>(dst);
    if (dstlen >= 1 && dstlen < count) {
        std::memcpy(out, src, size_t(dstlen));
        return KEL_OLD_OVERFLOW;
    }
    std::memcpy(out, src, size_t(count));
    if (dstlen > count) std::memset(out + count, 0, size_t(dstlen - count));
    return count;
}

// dstlen is the room after the length word; there is no unbounded room.
// The stored count is min(count, dstlen) and never above what a length
// word holds: a longer source is cut to it and gives -1.
inline int32_t bytes_to_varybin(const void *src, int32_t count, void *dst, int32_t dstlen) {
    int32_t n = count < dstlen ? count : dstlen;
    if (n < 0) n = 0;
    const bool whole = old::store_len_word(dst, n);
    if (!whole) n = old::kVaryMax;
    std::memcpy(old::vary_bytes(dst), src, size_t(n));
    return n == count ? n : KEL_OLD_OVERFLOW;
}

// The source's own length word is tested against the room (a dstlen
// below 1 is unbounded); a varybin that lacks the room is not cut but
// refused, nothing written.
inline int32_t varybin_to_varybin(const void *bytes, int32_t count, void *dst, int32_t dstlen) {
    if (dstlen >= 1 && dstlen < count) return KEL_OLD_OVERFLOW;
    old::store_len_word(dst, count);  // 1 to 32767: always whole
    std::memcpy(old::vary_bytes(dst), bytes, size_t(count));
    return count;
}

// ---- The member shell -----------------------------------------------------------

template <Kind S, Kind D, Rule R, int32_t Above, int32_t Below>
int32_t run(const void *src, int32_t count, void *dst, int32_t dstlen) {
    if constexpr (R == Rule::COPY) return copy_value<S, D>(src, dst);
    else if constexpr (R == Rule::WIDEN) return widen<S, D>(src, dst);
    else if constexpr (R == Rule::NARROW) return narrow<S, D, Above, Below>(src, dst);
    else if constexpr (R == Rule::FRANGE) return float_in_range<S, D, Above, Below>(src, dst);
    else if constexpr (R == Rule::TRUTH) return truth<S>(src, count, dst);
    else if constexpr (R == Rule::BINFIX) return bytes_to_fixed<D>(src, count, dst);
    else if constexpr (R == Rule::ANYBIN) return bytes_to_binary(src, count, dst, dstlen);
    else if constexpr (R == Rule::ANYVARY) return bytes_to_varybin(src, count, dst, dstlen);
    else return varybin_to_varybin(src, count, dst, dstlen);
}

template <Kind S, Kind D, Rule R, int32_t Above, int32_t Below>
int32_t member(const void *src, int32_t srclen, void *dst, int32_t dstlen) {
    static_assert(rule_holds<S, D>(R), "the row's rule does not suit its source and destination");
    static_assert(rule_fails(R) ? (Above < 0 && Below < 0) : (Above == 0 && Below == 0),
                  "a rule that can fail names its two codes, the others 0");
    if (src == nullptr || srclen == 0) return KEL_OLD_NULL;
    if constexpr (S == Kind::VARYBIN) {
        const int32_t count = old::vary_source_len(src, srclen);
        if (count <= 0) return count;  // a null value, or a refused length word
        return run<S, D, R, Above, Below>(old::vary_bytes(src), count, dst, dstlen);
    } else {
        // The byte sources copy srclen bytes: a negative one (against the
        // caller's contract) is taken as no value at all rather than as a
        // huge count.  The fixed sources do not read srclen further.
        if (is_bytes(S) && srclen < 0) return KEL_OLD_NULL;
        return run<S, D, R, Above, Below>(src, srclen, dst, dstlen);
    }
}

}  // namespace kel::oldnum

// One member of a row: (name, PAIR, source kind, destination kind, rule,
// code above the range, code below it).
#define KELOLD_NUM_EMIT(name, shape, src_kind, dst_kind, rule, above, below)                          \
    extern "C" KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen) {    \
        return kel::oldnum::member<kel::oldnum::Kind::src_kind, kel::oldnum::Kind::dst_kind,          \
                                   kel::oldnum::Rule::rule, above, below>(src, srclen, dst, dstlen); \
    }

#endif  // KELOLD_NUM_H
