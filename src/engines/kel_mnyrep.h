// kel_mnyrep.h - the word pair of 8-byte money read and written as one
// 64-bit count, and the mapping of the money engine's codes to the
// library's return codes; shared by the money facilities (arithmetic,
// text, 4-byte money).
//
// A kel_mny is a signed high word and an unsigned low word; together they
// are a 64-bit two's complement count of ten-thousandths.  The helpers
// convert through uint64_t so that nothing relies on signed wrap-around.
#ifndef KEL_MNYREP_H
#define KEL_MNYREP_H

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kel_internal.h"
#include "kel_money.h"

namespace kel::mny {

// The count of ten-thousandths held by m.
inline int64_t count_of(const kel_mny *m) {
    const uint64_t bits = (uint64_t(uint32_t(m->high)) << 32) | m->low;
    return static_cast<int64_t>(bits);  // modular conversion, well defined
}

// Stores the count c into m.
inline void put_count(kel_mny *m, int64_t c) {
    const auto bits = static_cast<uint64_t>(c);
    m->high = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    m->low = static_cast<uint32_t>(bits);
}

// Two's complement magnitude: 2^63 for the smallest value.
inline uint64_t magnitude(int64_t c) { return c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c); }

// The count of sign `negative` and magnitude `mag` (at most 2^63, and 2^63
// only when negative): the caller has checked the range.
inline int64_t signed_count(uint64_t mag, bool negative) {
    KEL_DEBUG_REQUIRE(mag < (uint64_t(1) << 63) || (negative && mag == uint64_t(1) << 63));
    return static_cast<int64_t>(negative ? 0 - mag : mag);  // modular conversion, well defined
}

// The float of type F nearest to count / 10000, ties to even: the exact
// quotient rounded once.  A count whose magnitude F holds exactly (up to
// 2^53 for double, 2^24 for float) is divided in F, which IEEE arithmetic
// rounds correctly.  A larger one is divided in integers: the magnitude
// times 2^k over 10000 (k may be negative: the divisor then takes the
// power) gives a quotient of exactly F's mantissa width and a remainder that
// decides the rounding; the result is that quotient times 2^-k.  Money
// values lie far inside F's range, so nothing overflows or underflows.
template <class F>
inline F count_to_float(int64_t count) {
    static_assert(std::is_same_v<F, float> || std::is_same_v<F, double>);
    using u128 = unsigned __int128;
    constexpr int32_t kDigits = std::numeric_limits<F>::digits;  // 24 or 53
    const uint64_t mag = magnitude(count);
    if (mag <= uint64_t(1) << kDigits) return static_cast<F>(count) / F(10000);
    // mag / 10000 lies in [2^(b-1), 2^b): with k = kDigits - b the quotient
    // lies in [2^(kDigits-1), 2^kDigits).  b is in [11, 50], k in [-26, 42].
    const int32_t k = kDigits - int32_t(std::bit_width(mag / 10000));
    const u128 num = k >= 0 ? u128(mag) << k : u128(mag);
    const u128 den = k >= 0 ? u128(10000) : u128(10000) << -k;
    u128 q = num / den;
    const u128 rem = num - q * den;  // [0, den)
    KEL_DEBUG_REQUIRE(q >= u128(1) << (kDigits - 1) && q < u128(1) << kDigits);
    if (rem * 2 > den || (rem * 2 == den && (q & 1) != 0)) ++q;  // 2^kDigits at most: still exact
    const F r = std::ldexp(static_cast<F>(static_cast<uint64_t>(q)), -k);
    return count < 0 ? -r : r;
}

// Maps a money engine code to the library's return code: 0 to PV_SUCCEED,
// 1 (overflow) and 6 (digits lost) to -101, 2 to -105, 3 to -108, anything
// else to PV_SUCCEED.
inline int32_t public_code(int32_t code) {
    switch (code) {
    case KEL_MNY_OK: return PV_SUCCEED;
    case KEL_MNY_OVERFLOW: return KEL_E_OVERFLOW;
    case KEL_MNY_SYNTAX: return KEL_E_SYNTAX;
    case KEL_MNY_DIVZERO: return KEL_E_DIVZERO;
    case KEL_NUM_LOST: return KEL_E_OVERFLOW;
    default: return PV_SUCCEED;
    }
}

}  // namespace kel::mny

#endif  // KEL_MNYREP_H
