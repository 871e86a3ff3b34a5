// The older text-to-float members beside the peer that does the same job:
// kel_chartoflt8, and kel_mb_chartoflt8 in the built-in character set
// (folded to ASCII, syntax checked, then read), against std::from_chars
// (general format) on the same 1024 texts: doubles of every magnitude with
// 17 significant digits, and short decimals.  Before anything is timed, all
// must read every text to the same bits.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "kel_oldconv.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

std::vector<std::string> texts() { return kel_bench::number_texts(6123); }

double ours(const std::string &t) {
    double out = 0;
    kel_chartoflt8(t.data(), int32_t(t.size()), &out, 8);
    return out;
}

double ours_mb(const std::string &t) {
    static const kel_char_attrib *const attr = kel_get_charattrib();
    double out = 0;
    kel_mb_chartoflt8(t.data(), int32_t(t.size()), &out, 8, attr);
    return out;
}

double peer(const std::string &t) {
    double out = 0;
    std::from_chars(t.data(), t.data() + t.size(), out);
    return out;
}

const std::vector<std::string> &checked_texts() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> t = texts();
        for (const std::string &s : t) {
            const double a = ours(s), b = peer(s), c = ours_mb(s);
            check(std::memcmp(&a, &b, sizeof a) == 0, "kel_chartoflt8 and std::from_chars");
            check(std::memcmp(&c, &b, sizeof c) == 0, "kel_mb_chartoflt8 and std::from_chars");
        }
        return t;
    }();
    return v;
}

void BM_OldCharToFlt8(benchmark::State &state) {
    const auto &v = checked_texts();
    for (auto _ : state)
        for (const std::string &t : v) benchmark::DoNotOptimize(ours(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_OldCharToFlt8);

void BM_OldMbCharToFlt8(benchmark::State &state) {
    const auto &v = checked_texts();
    for (auto _ : state)
        for (const std::string &t : v) benchmark::DoNotOptimize(ours_mb(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_OldMbCharToFlt8);

void BM_OldFromCharsDouble(benchmark::State &state) {
    const auto &v = checked_texts();
    for (auto _ : state)
        for (const std::string &t : v) benchmark::DoNotOptimize(peer(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_OldFromCharsDouble);

}  // namespace
