// The no-bounds text-to-float member beside the peer that does the same
// job: kelnb_chartoflt8 and std::from_chars (general format) on the same
// 1024 texts: doubles of every magnitude written with 17 significant
// digits, and short decimals of one to six digits.  Before anything is
// timed, both must read every text to the same bits.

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
#include "kel_nobounds.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

std::vector<std::string> texts() { return kel_bench::number_texts(8); }

double ours(const std::string &t) {
    static const kelnb_conv_ctx ctx{};
    kelnb_value src{};
    src.len_bytes = int32_t(t.size());
    src.data = reinterpret_cast<uint8_t *>(const_cast<char *>(t.data()));
    double out = 0;
    kelnb_value dst{};
    dst.data = reinterpret_cast<uint8_t *>(&out);
    kelnb_chartoflt8(&ctx, &src, &dst);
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
            const double a = ours(s), b = peer(s);
            check(std::memcmp(&a, &b, sizeof a) == 0, "kelnb_chartoflt8 and std::from_chars");
        }
        return t;
    }();
    return v;
}

void BM_NbCharToFlt8(benchmark::State &state) {
    const auto &v = checked_texts();
    for (auto _ : state)
        for (const std::string &t : v) benchmark::DoNotOptimize(ours(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_NbCharToFlt8);

void BM_NbFromCharsDouble(benchmark::State &state) {
    const auto &v = checked_texts();
    for (auto _ : state)
        for (const std::string &t : v) benchmark::DoNotOptimize(peer(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_NbFromCharsDouble);

}  // namespace
