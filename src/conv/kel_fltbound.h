// kel_fltbound.h - where a floating-point value meets an integer type: the
// one bound rule of every conversion from flt4 or flt8 to an integer.
//
// The value (a flt4 widened exactly to a double) is compared exactly with
// the integer type's smallest and largest values: it converts when
// min <= value <= max holds for the real numbers, and is then truncated
// toward zero.  Strictly below min (-0.5 for an unsigned type included) or
// strictly above max (255.5 for a byte included) it does not.  So every
// double whose integer part the type holds converts, at every width:
// -2^63 into a signed 64-bit integer, 2^64 - 2048 into an unsigned one.
//
// min is a double for every integer type (0 or -2^k).  max is one up to 53
// bits; above, max = 2^k - 1 lies between the doubles 2^k - 2^(k-53) and
// 2^k, so "value > max" is "value >= 2^k".  A NaN lies on neither side and
// is answered apart: no caller may truncate it.  The comparisons are the
// whole test; the truncation runs only on a value inside, where the cast
// is defined.
#ifndef KEL_FLTBOUND_H
#define KEL_FLTBOUND_H

#include <cstdint>
#include <limits>
#include <type_traits>

namespace kel::fltbound {

enum class Fit { In, Below, Above, NaN };

// The smallest double above every value of D that still converts, when
// max itself is no double (2^k); otherwise max.
template <class D>
constexpr double kMax = double(std::numeric_limits<D>::max());
template <class D>
constexpr bool kMaxExact = std::numeric_limits<D>::digits <= std::numeric_limits<double>::digits;
template <class D>
constexpr double kMin = double(std::numeric_limits<D>::min());  // exact: 0 or -2^k

// Where `v` lies against D's range.
template <class D>
constexpr Fit fit(double v) {
    static_assert(std::is_integral_v<D> && sizeof(D) <= 8);
    if (v != v) return Fit::NaN;
    if (v < kMin<D>) return Fit::Below;
    if constexpr (kMaxExact<D>) {
        if (v > kMax<D>) return Fit::Above;
    } else {
        if (v >= kMax<D>) return Fit::Above;  // kMax is 2^k here
    }
    return Fit::In;
}

// v truncated toward zero; only for a value that fit<D> answers In.
template <class D>
constexpr D truncate(double v) {
    return static_cast<D>(v);
}

static_assert(kMax<int64_t> == 9223372036854775808.0 && !kMaxExact<int64_t>);
static_assert(kMax<uint64_t> == 18446744073709551616.0 && !kMaxExact<uint64_t>);
static_assert(fit<int64_t>(-9223372036854775808.0) == Fit::In);
static_assert(fit<int64_t>(9223372036854774784.0) == Fit::In);
static_assert(fit<int64_t>(9223372036854775808.0) == Fit::Above);
static_assert(fit<uint64_t>(18446744073709549568.0) == Fit::In);
static_assert(fit<uint8_t>(255.5) == Fit::Above && fit<uint8_t>(-0.5) == Fit::Below);
static_assert(fit<int32_t>(-2147483648.0) == Fit::In && fit<int32_t>(-2147483648.5) == Fit::Below);

}  // namespace kel::fltbound

#endif  // KEL_FLTBOUND_H
