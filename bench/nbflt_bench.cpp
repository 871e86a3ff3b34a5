// The no-bounds float-to-text member beside the peers that do the same job,
// on the same 1024 doubles (every magnitude from 1e-300 to 1e300,
// fractions, integers, money-like amounts, both signs) into a room of 32:
//   - kelnb_flt8tochar beside std::to_chars with 17 significant digits in
//     general form;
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

constexpr int32_t kRoom = 32;

// A caller's column: the context is made once, a call points the records
// at the value and the room.
int32_t ours(double v, char *out) {
    static const kelnb_conv_ctx ctx{};
    kelnb_value src{};
    src.data = reinterpret_cast<uint8_t *>(&v);
    kelnb_value dst{};
    dst.maxlen_bytes = kRoom;
    dst.data = reinterpret_cast<uint8_t *>(out);
    kelnb_flt8tochar(&ctx, &src, &dst);
    return dst.len_bytes;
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
        std::vector<double> v = kel_bench::mixed_doubles(104);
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

void BM_NbFlt8ToChar(benchmark::State &state) {
    const auto &v = values();
    char out[kRoom];
    for (auto _ : state)
        for (double x : v) benchmark::DoNotOptimize(ours(x, out));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_NbFlt8ToChar);

void BM_NbToCharsDouble17(benchmark::State &state) {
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
BENCHMARK(BM_NbToCharsDouble17);

void BM_NbSnprintfG17(benchmark::State &state) {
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
BENCHMARK(BM_NbSnprintfG17);

}  // namespace
