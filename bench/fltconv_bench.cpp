// The float-to-text member beside the peers that do the same job, on the
// same 1024 doubles (every magnitude from 1e-300 to 1e300, fractions,
// integers, both signs) into a room of 32:
//   - keln_flt8tochar beside std::to_chars with 17 significant digits in
//     general form (the member's own formatter, before its shaping);
//   - beside snprintf("%.17g") in the C locale.
// Before anything is timed, the three must give the same digits for every
// value (the member's text is the peers' with "0." shortened and ".0"
// added).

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
#include "kel_conv.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

struct Setup {
    kel_context ctx{};
    Setup() {
        if (kel_conv_init(&ctx) != 1) std::abort();
    }
    ~Setup() { kel_conv_free(&ctx); }
};

Setup &setup() {
    static Setup s;
    return s;
}

constexpr int32_t kRoom = 32;

int32_t ours(double v, char *out) {
    // A caller's column: the formats are made once.
    static const kel_datafmt sf = {nullptr, 10, 0, 0, 0, 0, 0, nullptr};
    static const kel_datafmt df = {nullptr, 0, 0, kRoom, 0, 0, 0, nullptr};
    int32_t rl = 0;
    keln_flt8tochar(&setup().ctx, &sf, &v, &df, out, &rl);
    return rl;
}

int32_t peer_to_chars(double v, char *out) {
    const auto r = std::to_chars(out, out + kRoom, v, std::chars_format::general, 17);
    return r.ec == std::errc() ? int32_t(r.ptr - out) : 0;
}

int32_t peer_snprintf(double v, char *out) { return std::snprintf(out, size_t(kRoom), "%.17g", v); }

// The member's shaping of a peer's text, for the setup check.
std::string shaped(std::string t) {
    if (t == "-0") t = "0";
    if (t.rfind("0.", 0) == 0) t.erase(0, 1);
    if (t.find('.') == std::string::npos && t.find('e') == std::string::npos) t += ".0";
    return t;
}

const std::vector<double> &values() {
    static const std::vector<double> vals = [] {
        std::vector<double> v = kel_bench::mixed_doubles(140);
        for (double x : v) {
            char a[kRoom], b[kRoom], c[kRoom];
            const int32_t na = ours(x, a), nb = peer_to_chars(x, b), nc = peer_snprintf(x, c);
            check(std::string(b, size_t(nb)) == std::string(c, size_t(nc)), "std::to_chars and snprintf");
            check(std::string(a, size_t(na)) == shaped(std::string(b, size_t(nb))), "float texts");
        }
        return v;
    }();
    return vals;
}

void BM_Flt8ToChar(benchmark::State &state) {
    const auto &v = values();
    char out[kRoom];
    for (auto _ : state)
        for (double x : v) benchmark::DoNotOptimize(ours(x, out));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_Flt8ToChar);

void BM_ToCharsDouble17(benchmark::State &state) {
    const auto &v = values();
    char out[kRoom];
    for (auto _ : state)
        for (double x : v) {
            benchmark::DoNotOptimize(peer_to_chars(x, out));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_ToCharsDouble17);

void BM_SnprintfG17(benchmark::State &state) {
    const auto &v = values();
    char out[kRoom];
    for (auto _ : state)
        for (double x : v) {
            benchmark::DoNotOptimize(peer_snprintf(x, out));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_SnprintfG17);

}  // namespace
