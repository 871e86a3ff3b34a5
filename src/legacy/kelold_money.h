// kelold_money.h - the older conversions of integers and floats to money
// and of money to numbers: the shared rules, and KELOLD_MONEY_EMIT, which
// oldconv.cpp applies to this family's rows of kelold_members.def to
// define the members.
//
// A member loads its fixed-size source with memcpy (any alignment), runs
// one cell rule through the money engine and stores its fixed-size result
// with memcpy; dstlen is never read.  Forms (native byte order):
//   i1     an unsigned byte, 0 to 255, zero-extended as a source
//   i2/i4  signed 16- and 32-bit integers
//   flt4/flt8  IEEE single and double
//   money  kel_mny: the signed high word, then the unsigned low word, a
//          count of ten-thousandths
//   mny4   kel_mny4: a signed 32-bit count of ten-thousandths
//   bit    one byte, 0 or 1
//   bin    srclen raw bytes; varybin: a signed 16-bit length word, then
//          that many bytes
// Rounding: integers into money are exact (value x 10000); floats into
// money and money into integers round half away from zero; money into
// floats is the exact count over 10000 rounded once to the float type.
//
// Results: the destination's size on success; 0 for a null source (a null
// pointer, a srclen of 0, a varybin length word of 0) with nothing written;
// -1 (-2 below the range for mny4 into i2) on overflow, the destination
// then holding what the cell's rule names (nothing, zero, or the nearest
// limit); -6 for a negative varybin length word, nothing written.  A float
// that is not a number gives -1 and writes nothing: no float-to-integer
// conversion of it ever runs.
#ifndef KELOLD_MONEY_H
#define KELOLD_MONEY_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kel_money.h"
#include "legacy/kelold_num.h"
#include "legacy/kelold_util.h"

namespace kel::old::money {

// ---- Sources ----------------------------------------------------------

enum class Src { I1, I2, I4, FLT4, FLT8, MONEY, MNY4, BIN, VARYBIN };

// The value a fixed-size source holds, in the type the engine takes.
template <Src S>
auto load_value(const void *src) {
    if constexpr (S == Src::I1) return int32_t(load<uint8_t>(src));  // unsigned, zero-extended
    else if constexpr (S == Src::I2) return int32_t(load<int16_t>(src));
    else if constexpr (S == Src::I4) return load<int32_t>(src);
    else if constexpr (S == Src::FLT4) return double(load<float>(src));  // exact widening
    else if constexpr (S == Src::FLT8) return load<double>(src);
    else if constexpr (S == Src::MONEY) return load<kel_mny>(src);
    else if constexpr (S == Src::MNY4) return load<kel_mny4>(src);
}

// ---- Destinations -----------------------------------------------------

enum class Dst { I1, I2, I4, FLT4, FLT8, MONEY, MNY4, BIT };

// The stored type of each destination.
template <Dst D>
struct Dest;
template <> struct Dest<Dst::I1>    { using type = uint8_t; };
template <> struct Dest<Dst::I2>    { using type = int16_t; };
template <> struct Dest<Dst::I4>    { using type = int32_t; };
template <> struct Dest<Dst::FLT4>  { using type = float; };
template <> struct Dest<Dst::FLT8>  { using type = double; };
template <> struct Dest<Dst::MONEY> { using type = kel_mny; };
template <> struct Dest<Dst::MNY4>  { using type = kel_mny4; };
template <> struct Dest<Dst::BIT>   { using type = uint8_t; };

template <Dst D>
using dest_t = typename Dest<D>::type;

template <Dst D>
constexpr int32_t kSize = int32_t(sizeof(dest_t<D>));

// ---- Cell rules -------------------------------------------------------
//   COPY     the source's own form, its bytes
//   SCALE    an integer times 10000 (kel__i4tomny, kel__i4tomny4)
//   FROMFLT  a float rounded half away from zero to ten-thousandths
//            (kel__flt8tomny, kel__flt8tomny4)
//   ROUND    money rounded half away from zero to a whole unit
//            (kel__mnytoi4, kel__mny4toi4), then the integer's range
//   TOFLT    money as a float (kel__mnytoflt8 .. kel__mny4toflt4)
//   NARROW   money to mny4 (kel__mnytomny4)
//   WIDEN    mny4 to money (kel__mny4tomny)
//   TRUTH    0 for a zero value, 1 otherwise
//   BYTES    the first min(srclen, size) bytes, the rest of the value zero
enum class Rule { COPY, SCALE, FROMFLT, ROUND, TOFLT, NARROW, WIDEN, TRUTH, BYTES };

// What a cell does beyond its engine call, by destination and source:
//
// | source | destination | overflow                                     |
// |--------|-------------|----------------------------------------------|
// | i4     | mny4        | -1, the nearest limit stored                 |
// | float  | money       | -1, zero stored                              |
// | float  | mny4        | -1, zero (8-byte step) or the nearest limit  |
// | money  | i1, i2      | -1, nothing written                          |
// | money  | i4          | -1, the nearest limit stored                 |
// | mny4   | i1          | -1, nothing written                          |
// | mny4   | i2          | -1 above, -2 below, nothing written          |
// | money  | mny4        | -1, the nearest limit stored                 |
//
// The code below a small integer's range: mny4 into i2 narrows as
// kel_i4toi2 does, -2 below; every other cell says -1.
template <Src S, Dst D>
constexpr int32_t kBelowCode = (S == Src::MNY4 && D == Dst::I2) ? KEL_OLD_UNDERFLOW : KEL_OLD_OVERFLOW;

template <Src S, Dst D, Rule R>
int32_t convert_fixed(const void *src, void *dst) {
    constexpr int32_t size = kSize<D>;
    if constexpr (R == Rule::COPY) {
        static_assert((S == Src::MONEY && D == Dst::MONEY) || (S == Src::MNY4 && D == Dst::MNY4));
        std::memcpy(dst, src, size_t(size));
        return size;
    } else if constexpr (R == Rule::SCALE) {
        static_assert(S == Src::I1 || S == Src::I2 || S == Src::I4);
        const int32_t v = load_value<S>(src);
        if constexpr (D == Dst::MONEY) {
            kel_mny m;
            kel__i4tomny(&m, &v);  // every 32-bit value fits
            store(dst, m);
            return size;
        } else {
            static_assert(D == Dst::MNY4);
            kel_mny4 m;
            const int32_t code = kel__i4tomny4(&m, &v);  // clamped beyond the range
            store(dst, m);
            return code == KEL_MNY_OK ? size : KEL_OLD_OVERFLOW;
        }
    } else if constexpr (R == Rule::FROMFLT) {
        static_assert(S == Src::FLT4 || S == Src::FLT8);
        const double x = load_value<S>(src);
        if (std::isnan(x)) return KEL_OLD_OVERFLOW;  // no money value: nothing written
        if constexpr (D == Dst::MONEY) {
            kel_mny m;
            const int32_t code = kel__flt8tomny(&x, 8, &m, 0);  // 8, or -1 with m zero
            store(dst, m);
            return code == 8 ? size : KEL_OLD_OVERFLOW;
        } else {
            static_assert(D == Dst::MNY4);
            kel_mny4 m;
            const int32_t code = kel__flt8tomny4(&x, 8, &m, 0);  // 4, or -1 with m zero or clamped
            store(dst, m);
            return code == 4 ? size : KEL_OLD_OVERFLOW;
        }
    } else if constexpr (R == Rule::ROUND) {
        static_assert(S == Src::MONEY || S == Src::MNY4);
        const auto m = load_value<S>(src);
        int32_t v = 0;
        int32_t code;
        if constexpr (S == Src::MONEY) code = kel__mnytoi4(&m, &v);  // clamped beyond 32 bits
        else code = kel__mny4toi4(&m, &v);                            // every mny4 fits
        if constexpr (D == Dst::I4) {
            store(dst, v);
            return code == KEL_MNY_OK ? size : KEL_OLD_OVERFLOW;
        } else {
            static_assert(D == Dst::I1 || D == Dst::I2);
            if (code != KEL_MNY_OK) return KEL_OLD_OVERFLOW;
            // The whole units narrow by the number family's rule for an i4
            // (i1: 0 to 255, i2: -32768 to 32767), nothing written outside.
            constexpr auto kind = D == Dst::I1 ? kel::oldnum::Kind::I1 : kel::oldnum::Kind::I2;
            return kel::oldnum::narrow<kel::oldnum::Kind::I4, kind, KEL_OLD_OVERFLOW, kBelowCode<S, D>>(&v, dst);
        }
    } else if constexpr (R == Rule::TOFLT) {
        static_assert((S == Src::MONEY || S == Src::MNY4) && (D == Dst::FLT4 || D == Dst::FLT8));
        const auto m = load_value<S>(src);
        dest_t<D> f;
        if constexpr (S == Src::MONEY && D == Dst::FLT8) kel__mnytoflt8(&m, 0, &f);
        else if constexpr (S == Src::MONEY) kel__mnytoflt4(&m, 0, &f);
        else if constexpr (D == Dst::FLT8) kel__mny4toflt8(&m, &f);
        else kel__mny4toflt4(&m, &f);
        store(dst, f);
        return size;
    } else if constexpr (R == Rule::NARROW) {
        static_assert(S == Src::MONEY && D == Dst::MNY4);
        const kel_mny m = load_value<S>(src);
        kel_mny4 n;
        const int32_t code = kel__mnytomny4(&m, &n);  // 4, or -1 clamped
        store(dst, n);
        return code == 4 ? size : KEL_OLD_OVERFLOW;
    } else if constexpr (R == Rule::WIDEN) {
        static_assert(S == Src::MNY4 && D == Dst::MONEY);
        const kel_mny4 n = load_value<S>(src);
        kel_mny m;
        kel__mny4tomny(&n, &m);
        store(dst, m);
        return size;
    } else if constexpr (R == Rule::TRUTH) {
        static_assert((S == Src::MONEY || S == Src::MNY4) && D == Dst::BIT);
        const auto m = load_value<S>(src);
        bool zero;
        if constexpr (S == Src::MONEY) zero = m.high == 0 && m.low == 0;
        else zero = m.count == 0;
        store(dst, uint8_t(zero ? 0 : 1));
        return size;
    } else {
        static_assert(R != R, "not a fixed-size cell");
        return KEL_OLD_OVERFLOW;
    }
}

// Raw bytes into a fixed-size value by the number family's rule: the
// first min(len, size) bytes in memory order (none for a negative len),
// the rest zero.  A len beyond the size is not an error.
template <Dst D>
int32_t bytes_to_fixed(const unsigned char *bytes, int32_t len, void *dst) {
    return kel::oldnum::bytes_to_image<kSize<D>>(bytes, len, dst);
}

template <Src S, Dst D, Rule R>
int32_t convert(const void *src, int32_t srclen, void *dst) {
    if (src == nullptr || srclen == 0) return KEL_OLD_NULL;
    if constexpr (R != Rule::BYTES) {
        return convert_fixed<S, D, R>(src, dst);
    } else if constexpr (S == Src::BIN) {
        // A negative srclen (against the caller's contract) is no value at
        // all, as in the number family, never a count of bytes.
        if (srclen < 0) return KEL_OLD_NULL;
        return bytes_to_fixed<D>(static_cast<const unsigned char *>(src), srclen, dst);
    } else {
        static_assert(S == Src::VARYBIN);
        const int32_t len = vary_source_len(src, srclen);
        if (len <= 0) return len;  // a null value, or a refused length word
        return bytes_to_fixed<D>(vary_bytes(src), len, dst);
    }
}

}  // namespace kel::old::money

// One row of the family: the exported member over its cell.
#define KELOLD_MONEY_EMIT(name, shape, source, destination, rule)                                        \
    extern "C" KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t /*dstlen*/) {   \
        using namespace kel::old::money;                                                                \
        return convert<Src::source, Dst::destination, Rule::rule>(src, srclen, dst);                    \
    }

#endif  // KELOLD_MONEY_H
