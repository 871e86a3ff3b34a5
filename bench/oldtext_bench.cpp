// The older conversions to text beside the peers that do the same job:
//   - kel_i4tostring (unbounded, so the text and a NUL) on 1024 integers of
//     every width and both signs, beside snprintf("%d") and std::to_chars
//     followed by a NUL;
//   - kel_flt8tostring (unbounded, no-point flag set, so the text is the
//     peer's with "0." shortened) on 1024 doubles of every magnitude,
//     beside snprintf("%.17g").
// Before anything is timed, each member must give the peers' text for
// every value.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "kel_oldconv.h"

namespace {

// Times integer and double to text conversions against the C and C++ library routines on 1024
// values of each kind. ints() and doubles() build their values once, and compare the member with
// its peers while doing so, so a benchmark that has its input has also passed the check. Each
// benchmark fetches that input before its loop, which keeps building and checking out of the
// timing.
void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

// The members are called with a length of 0, which sets no bound, so the buffer itself must be
// large enough. The longest integer text, -2147483648, takes 12 bytes with its NUL, and the
// longest %.17g text, such as -1.2345678901234567e-308, takes 25.
constexpr int kRoom = 40;

const std::vector<int32_t> &ints() {
    static const std::vector<int32_t> vals = [] {
        std::mt19937_64 rng(24122);
        std::vector<int32_t> v;
        // The random shift spreads the widths: a shift of 20 leaves at most 4095, and one of 31
        // leaves 0 or 1. Values at odd indexes are negated.
        for (int i = 0; i < 1024; ++i) v.push_back(int32_t(uint32_t(rng()) >> (rng() % 32)) * (i % 2 ? -1 : 1));
        for (int32_t x : v) {
            char a[kRoom], b[kRoom], c[kRoom];
            const int32_t na = kel_i4tostring(&x, 4, a, 0);
            const int nb = std::snprintf(b, sizeof b, "%d", x);
            // std::to_chars writes no NUL, so one is stored at r.ptr before c is read as a C
            // string.
            const auto r = std::to_chars(c, c + sizeof c, x);
            *r.ptr = '\0';
            // The first comparison reads a up to its NUL and so tests the terminator. The second
            // takes exactly na characters, so na must be the length without the NUL.
            check(na > 0 && std::string(a) == std::string(b, size_t(nb)) && std::string(a, size_t(na)) == c,
                  "kel_i4tostring, snprintf and std::to_chars");
        }
        return v;
    }();
    return vals;
}

const std::vector<double> &doubles() {
    static const std::vector<double> vals = [] {
        std::vector<double> v = kel_bench::mixed_doubles(24123);
        for (double x : v) {
            char a[kRoom], b[kRoom];
            const int32_t na = kel_flt8tostring(&x, 8, a, 0, 1);
            std::snprintf(b, sizeof b, "%.17g", x);
            std::string peer = b;
            // Only a text that begins with "0." loses its zero: 0.25 becomes .25, while 10.5 and
            // -0.25 stay as they are.
            if (peer.rfind("0.", 0) == 0) peer.erase(0, 1);
            check(na > 0 && std::string(a) == peer, "kel_flt8tostring and snprintf");
        }
        return v;
    }();
    return vals;
}

void BM_OldI4ToString(benchmark::State &state) {
    const auto &v = ints();
    char out[kRoom];
    for (auto _ : state)
        for (int32_t x : v) {
            benchmark::DoNotOptimize(kel_i4tostring(&x, 4, out, 0));
            // Each conversion overwrites the same buffer, so the barrier follows every call rather
            // than every pass.
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_OldI4ToString);

void BM_SnprintfD(benchmark::State &state) {
    const auto &v = ints();
    char out[kRoom];
    for (auto _ : state)
        for (int32_t x : v) {
            benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%d", x));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_SnprintfD);

void BM_ToCharsI4(benchmark::State &state) {
    const auto &v = ints();
    char out[kRoom];
    for (auto _ : state)
        for (int32_t x : v) {
            const auto r = std::to_chars(out, out + sizeof out, x);
            *r.ptr = '\0';
            // The digits are not used afterwards, so the buffer is exposed here and the barrier
            // then forces the digits and the NUL to be stored.
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_ToCharsI4);

void BM_OldFlt8ToString(benchmark::State &state) {
    const auto &v = doubles();
    char out[kRoom];
    for (auto _ : state)
        for (double x : v) {
            benchmark::DoNotOptimize(kel_flt8tostring(&x, 8, out, 0, 0));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_OldFlt8ToString);

void BM_SnprintfG17(benchmark::State &state) {
    const auto &v = doubles();
    char out[kRoom];
    for (auto _ : state)
        for (double x : v) {
            benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.17g", x));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_SnprintfG17);

}  // namespace
