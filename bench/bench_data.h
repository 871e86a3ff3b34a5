// bench_data.h - inputs that several benchmarks draw alike: number texts,
// doubles of every kind, money values and short Windows 1252 texts.  Each
// is a seeded draw, so that every run measures the same inputs; each
// benchmark keeps its own seed.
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

// 1024 Windows 1252 texts of 8 to 71 bytes: about one byte in eight an
// accented small letter (0xE0 to 0xFB), one in sixteen a sign of 0x80 to
// 0x9F that cp1252 has and Latin-1 and code page 850 lack (the euro,
// quotes, dashes), the rest ASCII letters, digits and spaces.
inline std::vector<std::string> cp1252_texts(uint32_t seed) {
    std::vector<std::string> out;
    uint32_t x = seed;
    const char latin[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
    const unsigned char signs[] = {0x80, 0x82, 0x84, 0x85, 0x91, 0x92, 0x93, 0x94, 0x96, 0x97, 0x99, 0x9C};
    for (int i = 0; i < 1024; ++i) {
        x = x * 1103515245u + 12345u;
        std::string t;
        const size_t n = 8 + (x >> 7) % 64u;  // [8, 71]
        for (size_t k = 0; k < n; ++k) {
            x = x * 1103515245u + 12345u;
            const uint32_t pick = (x >> 11) % 8u;
            if (pick == 0)
                t += char(0xE0 + (x >> 13) % 28u);
            else if (pick == 1 && (x >> 20) % 2u == 0)
                t += char(signs[(x >> 14) % sizeof signs]);
            else
                t += latin[(x >> 16) % 64u];
        }
        out.push_back(t);
    }
    return out;
}

}  // namespace kel_bench

#endif  // KEL_BENCH_DATA_H
