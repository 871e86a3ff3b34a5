// The older number and byte conversions beside the peers that do the same
// job, on the same inputs:
//   - kel_flt8toi4 (the value must lie in the 32-bit range, then it is
//     truncated) beside the same range test and a cast, inlined, over 1024
//     doubles of which about half are out of range and one in 16 NaN;
//   - kel_anytobinary of 64 bytes into a room of 80 (copy and zero fill)
//     beside memcpy and memset with the same lengths known at run time.
// Before anything is timed, each pair must agree on every input.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kel_oldconv.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

std::vector<double> doubles() {
    std::mt19937_64 rng(24121);
    std::vector<double> v;
    for (int i = 0; i < 1024; ++i) {
        const double x = std::ldexp(double(int64_t(rng() % 2000001) - 1000000), int(rng() % 24));
        v.push_back(i % 16 == 0 ? std::numeric_limits<double>::quiet_NaN() : x);
    }
    return v;
}

// The peer: the same rule written inline.
inline int32_t inline_flt8toi4(double v, int32_t *out) {
    if (v >= -2147483648.0 && v <= 2147483647.0) {
        *out = static_cast<int32_t>(v);
        return 4;
    }
    return -1;
}

void BM_OldFlt8ToI4(benchmark::State &state) {
    const std::vector<double> v = doubles();
    for (double x : v) {
        int32_t a = 0, b = 0;
        const int32_t ra = kel_flt8toi4(&x, 8, &a, 0);
        const int32_t rb = inline_flt8toi4(x, &b);
        check(ra == rb && a == b, "kel_flt8toi4 and the inline range test");
    }
    for (auto _ : state) {
        for (const double &x : v) {
            int32_t out = 0;
            benchmark::DoNotOptimize(kel_flt8toi4(&x, 8, &out, 0));
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_OldFlt8ToI4);

void BM_OldInlineFlt8ToI4(benchmark::State &state) {
    const std::vector<double> v = doubles();
    for (auto _ : state) {
        for (const double &x : v) {
            int32_t out = 0;
            benchmark::DoNotOptimize(inline_flt8toi4(x, &out));
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_OldInlineFlt8ToI4);

constexpr int32_t kBytes = 64;
constexpr int32_t kRoom = 80;

void BM_OldAnyToBinary(benchmark::State &state) {
    unsigned char src[kBytes], a[kRoom], b[kRoom];
    for (int32_t i = 0; i < kBytes; ++i) src[i] = uint8_t(i * 37 + 1);
    std::memset(a, 0xEE, sizeof a);
    check(kel_anytobinary(src, kBytes, a, kRoom) == kBytes, "kel_anytobinary's count");
    std::memcpy(b, src, kBytes);
    std::memset(b + kBytes, 0, kRoom - kBytes);
    check(std::memcmp(a, b, kRoom) == 0, "kel_anytobinary and memcpy with memset");
    for (auto _ : state) {
        benchmark::DoNotOptimize(kel_anytobinary(src, kBytes, a, kRoom));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OldAnyToBinary);

void BM_OldMemcpyMemset(benchmark::State &state) {
    unsigned char src[kBytes], b[kRoom];
    for (int32_t i = 0; i < kBytes; ++i) src[i] = uint8_t(i * 37 + 1);
    // The lengths reach the copy at run time, as the member's do.
    int32_t bytes = kBytes, room = kRoom;
    for (auto _ : state) {
        benchmark::DoNotOptimize(src);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(room);
        std::memcpy(b, src, size_t(bytes));
        std::memset(b + bytes, 0, size_t(room - bytes));
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OldMemcpyMemset);

}  // namespace
