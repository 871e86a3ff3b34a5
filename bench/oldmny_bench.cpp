// kel_mnyxdiv beside plain integer division, on the same values: 1024
// dividends of 1 to 19 digits over the whole money range, a third of them
// negative, each divided by a divisor of 1 to 65535 (Arg 0) or of the whole
// nonzero 32-bit range (Arg 1).  The peers read the two words into a
// signed __int128 or int64_t, divide by the divisor in that type
// (truncating; the divisor is positive, so no case needs care at the
// smallest value) and store the two words back.
// Before anything is timed, both must give the same quotient for every
// pair.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_data.h"
#include "kel_money.h"
#include "kel_oldmny.h"

namespace {

struct Pair {
    kel_mny dividend;
    kel_mny divisor;  // only the low word counts
};

// 1024 pairs; divisors of 1 to 65535 (wide 0) or 1 to 2^32 - 1 (wide 1).
std::vector<Pair> make_pairs(int wide) {
    std::vector<Pair> out;
    std::mt19937_64 rng(6125 + uint64_t(wide));
    for (int i = 0; i < 1024; ++i) {
        const uint64_t bits = kel_bench::money_bits(rng, i);
        const uint32_t divisor = 1 + uint32_t(rng() % (wide != 0 ? 0xFFFFFFFFu : 0xFFFFu));
        out.push_back({{int32_t(uint32_t(bits >> 32)), uint32_t(bits)}, {0, divisor}});
    }
    return out;
}

const std::vector<Pair> &pairs(int wide) {
    static const std::vector<Pair> v[2] = {make_pairs(0), make_pairs(1)};
    return v[wide];
}

void int128_div(const kel_mny *dividend, const kel_mny *divisor, kel_mny *quotient) {
    const auto count = static_cast<__int128>(static_cast<int64_t>((uint64_t(uint32_t(dividend->high)) << 32) | dividend->low));
    const auto q = static_cast<uint64_t>(count / static_cast<__int128>(divisor->low));
    quotient->high = int32_t(uint32_t(q >> 32));
    quotient->low = uint32_t(q);
}

void int64_div(const kel_mny *dividend, const kel_mny *divisor, kel_mny *quotient) {
    const auto count = static_cast<int64_t>((uint64_t(uint32_t(dividend->high)) << 32) | dividend->low);
    const auto q = static_cast<uint64_t>(count / static_cast<int64_t>(divisor->low));
    quotient->high = int32_t(uint32_t(q >> 32));
    quotient->low = uint32_t(q);
}

void check_agree() {
    static const bool checked = [] {
        for (int wide = 0; wide < 2; ++wide) {
            for (const Pair &p : pairs(wide)) {
                kel_mny a{}, b{}, c{};
                kel_mnyxdiv(&p.dividend, &p.divisor, &a);
                int128_div(&p.dividend, &p.divisor, &b);
                int64_div(&p.dividend, &p.divisor, &c);
                if (a.high != b.high || a.low != b.low || a.high != c.high || a.low != c.low) {
                    std::fprintf(stderr, "quotients differ: %08x%08x / %u\n", unsigned(p.dividend.high),
                                 p.dividend.low, p.divisor.low);
                    std::abort();
                }
            }
        }
        return true;
    }();
    (void)checked;
}

template <void (*Div)(const kel_mny *, const kel_mny *, kel_mny *)>
void run(benchmark::State &state) {
    check_agree();
    const std::vector<Pair> &v = pairs(int(state.range(0)));
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const Pair &p : v) {
            kel_mny q;
            Div(&p.dividend, &p.divisor, &q);
            sum += q.low;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}

void BM_kel_mnyxdiv(benchmark::State &s) { run<kel_mnyxdiv>(s); }
void BM_int128_div(benchmark::State &s) { run<int128_div>(s); }
void BM_int64_div(benchmark::State &s) { run<int64_div>(s); }

}  // namespace

BENCHMARK(BM_kel_mnyxdiv)->Arg(0)->Arg(1);
BENCHMARK(BM_int128_div)->Arg(0)->Arg(1);
BENCHMARK(BM_int64_div)->Arg(0)->Arg(1);
