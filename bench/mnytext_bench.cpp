// Money to text beside snprintf, on the same values: 1024 money counts of 1
// to 19 digits over the whole range, a third of them negative, written with
// four decimals and no grouping.  snprintf is handed the whole units and
// the ten-thousandths of the magnitude ("%s%llu.%04u"), the nearest a C
// program gets to printing money with the standard library.  Before
// anything is timed, both must give the same text for every value.

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "kel_money.h"

namespace {

constexpr int32_t kOptions = KEL_MNY_DECIMALS(4);
constexpr int32_t kRoom = 32;

const std::vector<kel_mny> &values() {
    static const std::vector<kel_mny> v = [] {
        std::mt19937_64 rng(271828);
        std::vector<kel_mny> out;
        for (int i = 0; i < 1024; ++i) {
            const uint64_t bits = kel_bench::money_bits(rng, i);
            out.push_back(kel_mny{int32_t(uint32_t(bits >> 32)), uint32_t(bits)});
        }
        out.push_back(kel_mny{int32_t(0x80000000u), 0});  // the smallest value
        return out;
    }();
    return v;
}

// Text of m by kel__mnytochar; returns its length, the text ending at
// buf + kRoom.
size_t kel_text(const kel_mny &m, char *buf, const char **text) {
    *text = kel__mnytochar(&m, buf, kRoom, kOptions);
    return *text == nullptr ? 0 : size_t(buf + kRoom - *text);
}

// The same text by snprintf.
size_t printf_text(const kel_mny &m, char *buf, const char **text) {
    const uint64_t bits = (uint64_t(uint32_t(m.high)) << 32) | m.low;
    const bool neg = m.high < 0;
    const uint64_t mag = neg ? 0 - bits : bits;
    const int n = std::snprintf(buf, kRoom, "%s%" PRIu64 ".%04u", neg ? "-" : "", mag / 10000,
                                unsigned(mag % 10000));
    *text = buf;
    return n < 0 ? 0 : size_t(n);
}

template <class Write>
void run(benchmark::State &state, Write write) {
    char buf[kRoom];
    const std::vector<kel_mny> &v = values();
    for (auto _ : state) {
        size_t total = 0;
        for (const kel_mny &m : v) {
            const char *text;
            total += write(m, buf, &text);
            benchmark::DoNotOptimize(text);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}

void BM_kel_mnytochar(benchmark::State &s) { run(s, kel_text); }
void BM_snprintf_money(benchmark::State &s) { run(s, printf_text); }

bool peers_agree() {
    char a[kRoom], b[kRoom];
    for (const kel_mny &m : values()) {
        const char *ta, *tb;
        const size_t na = kel_text(m, a, &ta), nb = printf_text(m, b, &tb);
        if (na == 0 || na != nb || std::memcmp(ta, tb, na) != 0) return false;
    }
    return true;
}

const bool kChecked = [] {
    if (!peers_agree()) {
        std::fprintf(stderr, "mnytext_bench: kel__mnytochar and snprintf give different text\n");
        std::exit(1);
    }
    return true;
}();

}  // namespace

BENCHMARK(BM_kel_mnytochar);
BENCHMARK(BM_snprintf_money);
