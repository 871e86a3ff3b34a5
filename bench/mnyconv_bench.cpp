// keln_moneytochar beside snprintf, on the same values: 1024 money counts
// of 1 to 19 digits over the whole range, a third of them negative, into a
// character room of 32 without flags, with four decimals (precision 4) and
// with the default two (precision 0, the fraction rounded half away from
// zero).  snprintf is handed the whole units and the fraction digits of
// the magnitude ("%s%llu.%04u" and "%s%llu.%02u", the rounding done in
// integers first), the nearest a C program gets to printing money with the
// standard library.  Before anything is timed, both must give the same
// text for every value.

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
#include "kel_conv.h"
#include "kel_money.h"

namespace {

constexpr int32_t kRoom = 32;

const std::vector<kel_mny> &values() {
    static const std::vector<kel_mny> v = [] {
        std::mt19937_64 rng(141);
        std::vector<kel_mny> out;
        for (int i = 0; i < 1024; ++i) {
            const uint64_t bits = kel_bench::money_bits(rng, i);
            out.push_back(kel_mny{int32_t(uint32_t(bits >> 32)), uint32_t(bits)});
        }
        return out;
    }();
    return v;
}

// The text of m through the member; returns its length.
size_t member_text(const kel_mny &m, char *buf, int32_t precision) {
    static kel_context ctx{};
    kel_datafmt sf{};
    sf.datatype = 14;
    kel_datafmt df{};
    df.datatype = 0;
    df.maxlength = kRoom;
    df.precision = precision;
    int32_t len = 0;
    if (keln_moneytochar(&ctx, &sf, &m, &df, buf, &len) != 1) return 0;
    return size_t(len);
}

// The same text by snprintf: decimals 4 or 2 (half away from zero).
size_t printf_text(const kel_mny &m, char *buf, int32_t precision) {
    const uint64_t bits = (uint64_t(uint32_t(m.high)) << 32) | m.low;
    const bool neg = m.high < 0;
    const uint64_t mag = neg ? 0 - bits : bits;
    int n;
    if (precision == 4) {
        n = std::snprintf(buf, kRoom, "%s%" PRIu64 ".%04u", neg ? "-" : "", mag / 10000, unsigned(mag % 10000));
    } else {
        const uint64_t hundredths = mag / 100 + (mag % 100 >= 50 ? 1 : 0);
        n = std::snprintf(buf, kRoom, "%s%" PRIu64 ".%02u", neg ? "-" : "", hundredths / 100,
                          unsigned(hundredths % 100));
    }
    return n < 0 ? 0 : size_t(n);
}

void check_agree() {
    static const bool checked = [] {
        for (const int32_t p : {0, 4}) {
            for (const kel_mny &m : values()) {
                char a[kRoom], b[kRoom];
                const size_t na = member_text(m, a, p);
                const size_t nb = printf_text(m, b, p == 0 ? 2 : 4);
                if (na == 0 || na != nb || std::memcmp(a, b, na) != 0) {
                    std::fprintf(stderr, "texts differ: %.*s and %.*s\n", int(na), a, int(nb), b);
                    std::abort();
                }
            }
        }
        return true;
    }();
    (void)checked;
}

template <class Write>
void run(benchmark::State &state, Write write, int32_t precision) {
    check_agree();
    char buf[kRoom];
    const std::vector<kel_mny> &v = values();
    for (auto _ : state) {
        size_t total = 0;
        for (const kel_mny &m : v) {
            total += write(m, buf, precision);
            benchmark::DoNotOptimize(buf);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}

void BM_MoneyToChar(benchmark::State &s) { run(s, member_text, int32_t(s.range(0))); }
void BM_SnprintfMoney(benchmark::State &s) { run(s, printf_text, s.range(0) == 0 ? 2 : 4); }

}  // namespace

BENCHMARK(BM_MoneyToChar)->Arg(4)->Arg(0);
BENCHMARK(BM_SnprintfMoney)->Arg(4)->Arg(0);
