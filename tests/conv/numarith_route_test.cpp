// Exact-numeric arithmetic takes two routes: the usual call (a result apart
// from both operands) goes straight to the engine's cores, one routine per
// operand precision for sums and one per pair of stored limb counts for
// products; a result that is an operand is computed into a copy by the
// checked route.  Started from the same bytes, both must leave the same
// code and bytes, for every precision and pair of precisions (quotients
// too, whose usual call runs the engine's four-limb division), at scales
// that keep the product's own scale and at scales that cut it, on values
// of every length in their stored form (zero, small values in long forms,
// 10^p - 1, magnitudes beyond the precision and all-ones bytes) and with
// the bytes past the used length left as noise.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "kel_conv.h"
#include "kel_numeric.h"

namespace {

using ArithFn = int32_t (*)(const kel_numeric *, const kel_numeric *, kel_numeric *);

// A value of the given form: bytes past its used length are noise, the
// sign byte 0, 1 or 0x80, the magnitude of one of the kinds above.
kel_numeric value(std::mt19937_64 &rng, int32_t precision, int32_t scale) {
    kel_numeric n;
    for (uint8_t &b : n.array) b = uint8_t(rng());
    n.precision = uint8_t(precision);
    n.scale = uint8_t(scale);
    const int32_t len = keln_num_getlen(precision);
    const int32_t mag = len - 1;
    constexpr uint8_t kSigns[] = {0, 1, 0x80};
    n.array[0] = kSigns[rng() % 3];
    switch (rng() % 6) {
    case 0:  // zero
        std::memset(n.array + 1, 0, size_t(mag));
        break;
    case 1: {  // 10^p - 1
        uint8_t *data = n.array;
        int32_t l = len;
        uint8_t p = uint8_t(precision), s = 0;
        const std::string nines(size_t(precision), '9');
        EXPECT_EQ(kel__subchartoexctnume(nines.data(), int32_t(nines.size()), &data, &l, &p, &s, 0), 0);
        n.array[0] = kSigns[rng() % 3];
        break;
    }
    case 2:  // every magnitude byte 0xFF, beyond the precision
        std::memset(n.array + 1, 0xFF, size_t(mag));
        break;
    default: {  // random bytes below a random number of leading zero bytes
        const int32_t zeros = int32_t(rng() % uint64_t(mag + 1));
        std::memset(n.array + 1, 0, size_t(zeros));
        break;
    }
    }
    return n;
}

// The same call by both routes, from the same starting bytes.
void expect_routes_agree(ArithFn fn, const kel_numeric &a, const kel_numeric &b) {
    kel_numeric apart = a;
    const int32_t code_apart = fn(&a, &b, &apart);
    kel_numeric into = a;
    const int32_t code_into = fn(&into, &b, &into);
    ASSERT_EQ(code_apart, code_into);
    ASSERT_EQ(0, std::memcmp(&apart, &into, sizeof apart));
}

std::string form(const kel_numeric &a, const kel_numeric &b) {
    return std::to_string(a.precision) + "," + std::to_string(a.scale) + " and " + std::to_string(b.precision) + "," +
           std::to_string(b.scale);
}

TEST(NumArithRoutes, SumsAndDifferencesOfOneFormAtEveryPrecision) {
    std::mt19937_64 rng(1401);
    for (int32_t p = 1; p <= KEL_NUM_MAXPREC; ++p) {
        for (int32_t s : {0, 1, p / 2, p, KEL_NUM_MAXSCALE}) {
            for (int32_t i = 0; i < 40; ++i) {
                const kel_numeric a = value(rng, p, s), b = value(rng, p, s);
                SCOPED_TRACE(form(a, b));
                for (ArithFn fn : {&keln_numadd, &keln_numsub}) expect_routes_agree(fn, a, b);
            }
        }
    }
}

TEST(NumArithRoutes, ProductsAndQuotientsAtEveryPairOfPrecisions) {
    std::mt19937_64 rng(1402);
    for (int32_t pa = 1; pa <= KEL_NUM_MAXPREC; ++pa) {
        for (int32_t pb = 1; pb <= KEL_NUM_MAXPREC; ++pb) {
            // Scales: none, the product's own one within 77, and ones the
            // product's form cuts; for quotients they pre-scale the dividend
            // within four limbs, beyond them, or not at all (a dividend of
            // scale 77 by one of scale 1 scales the divisor).
            // Scales of 77 cut a product more than 77 places.
            const std::array<std::array<int32_t, 2>, 5> scales = {{{0, 0},
                                                                   {int32_t(rng() % uint64_t(pa + 1)),
                                                                    int32_t(rng() % uint64_t(pb + 1))},
                                                                   {40, 40},
                                                                   {77, 1},
                                                                   {77, 77}}};
            for (const auto &s : scales) {
                for (int32_t i = 0; i < 3; ++i) {
                    const kel_numeric a = value(rng, pa, s[0]), b = value(rng, pb, s[1]);
                    SCOPED_TRACE(form(a, b));
                    for (ArithFn fn : {&keln_nummul, &keln_numdivide}) expect_routes_agree(fn, a, b);
                }
            }
        }
    }
}

}  // namespace
