// bench_data.h - inputs that several benchmarks draw alike: number texts,
// doubles of every kind and money values.  Each is a seeded draw, so that
// every run measures the same inputs; each benchmark keeps its own seed.
#ifndef KEL_BENCH_DATA_H
#define KEL_BENCH_DATA_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kel_bench {

// 1024 texts of numbers: by turns the "%.17g" text of a double of random
// bits (finite ones only) and a decimal of 1 to 6 digits and two places,
// a third of those negative.
inline std::vector<std::string> number_texts(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::string> v;
    char buf[64];
    for (int i = 0; i < 1024; ++i) {
        if (i % 2 == 0) {
            double d;
            do {
                const uint64_t bits = rng();
                std::memcpy(&d, &bits, sizeof d);
            } while (!std::isfinite(d));
            std::snprintf(buf, sizeof buf, "%.17g", d);
        } else {
            const int digits = 1 + int(rng() % 6);
            const long m = long(rng() % 1000000) % long(std::pow(10, digits));
            std::snprintf(buf, sizeof buf, "%s%ld.%02d", rng() % 3 == 0 ? "-" : "", m, int(rng() % 100));
        }
        v.emplace_back(buf);
    }
    return v;
}

// 1024 finite doubles, by turns of any magnitude, integers, money-like
// values with two places and fractions below 1; every third negated.
inline std::vector<double> mixed_doubles(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<double> v;
    for (int i = 0; i < 1024; ++i) {
        double x;
        switch (i % 4) {
        case 0: x = std::ldexp(double(rng() >> 11), int(rng() % 2000) - 1000); break;  // any magnitude
        case 1: x = double(int64_t(rng() >> (rng() % 60))); break;                     // integers
        case 2: x = double(rng() % 100000) / 100.0; break;                             // money-like
        default: x = std::ldexp(double(rng() >> 11), -53); break;                      // fractions
        }
        x = std::isfinite(x) ? x : 1.0;
        v.push_back(i % 3 == 0 ? -x : x);
    }
    return v;
}

// The 64 bits of the i-th money value of a draw: a count of 1 to 19
// random decimal digits, in [0, 2^63 - 1], negated when i is a multiple
// of 3.
inline uint64_t money_bits(std::mt19937_64 &rng, int i) {
    const int digits = 1 + int(rng() % 19);
    uint64_t mag = 0;
    for (int d = 0; d < digits; ++d) mag = mag * 10 + rng() % 10;
    mag &= ~(uint64_t(1) << 63);  // [0, 2^63 - 1]
    return i % 3 == 0 ? 0 - mag : mag;
}

}  // namespace kel_bench

#endif  // KEL_BENCH_DATA_H
