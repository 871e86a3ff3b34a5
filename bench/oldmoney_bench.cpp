// The older money members beside the plain C++ that does the same job, on
// the same 1024 values: kel_moneytoflt8 (the count over 10000, rounded
// once) beside a division of the count as a double, exact for counts below
// 2^53, which the values are; and kel_moneytoi4 (rounded half away from
// zero, clamped to 32 bits) beside the same rounding in 64-bit integers.
// Before anything is timed, both sides must agree on every value.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kel_money.h"
#include "kel_oldconv.h"

namespace {

// Money counts of 1 to 15 digits, a third of them negative (below 2^53).
const std::vector<int64_t> &counts() {
    static const std::vector<int64_t> v = [] {
        std::mt19937_64 rng(121);
        std::vector<int64_t> out;
        for (int i = 0; i < 1024; ++i) {
            const int digits = 1 + int(rng() % 15);
            int64_t mag = 0;
            for (int d = 0; d < digits; ++d) mag = mag * 10 + int64_t(rng() % 10);
            out.push_back(i % 3 == 0 ? -mag : mag);
        }
        return out;
    }();
    return v;
}

const std::vector<kel_mny> &values() {
    static const std::vector<kel_mny> v = [] {
        std::vector<kel_mny> out;
        for (int64_t c : counts()) out.push_back(kel_mny{int32_t(c >> 32), uint32_t(uint64_t(c))});
        return out;
    }();
    return v;
}

double peer_flt8(int64_t count) { return double(count) / 10000.0; }

int32_t peer_i4(int64_t count, int32_t *out) {
    const int64_t q = (count < 0 ? count - 5000 : count + 5000) / 10000;
    if (q > INT32_MAX || q < INT32_MIN) {
        *out = q < 0 ? INT32_MIN : INT32_MAX;
        return -1;
    }
    *out = int32_t(q);
    return 4;
}

void check_agree() {
    static bool done = false;
    if (done) return;
    for (size_t i = 0; i < counts().size(); ++i) {
        double d = 0;
        int32_t a = 0, b = 0;
        if (kel_moneytoflt8(&values()[i], 8, &d, 8) != 8 || d != peer_flt8(counts()[i]) ||
            kel_moneytoi4(&values()[i], 8, &a, 4) != peer_i4(counts()[i], &b) || a != b) {
            std::fprintf(stderr, "oldmoney_bench: the member and the peer disagree on value %zu\n", i);
            std::abort();
        }
    }
    done = true;
}

void BM_OldMoneyToFlt8(benchmark::State &state) {
    check_agree();
    for (auto _ : state)
        for (const kel_mny &m : values()) {
            double d;
            benchmark::DoNotOptimize(kel_moneytoflt8(&m, 8, &d, 8));
            benchmark::DoNotOptimize(d);
        }
}
BENCHMARK(BM_OldMoneyToFlt8);

void BM_CountDivide(benchmark::State &state) {
    check_agree();
    for (auto _ : state)
        for (const kel_mny &m : values()) {
            kel_mny w;
            std::memcpy(&w, &m, sizeof w);  // the member reads its source the same way
            const int64_t c = int64_t((uint64_t(uint32_t(w.high)) << 32) | w.low);
            double d = peer_flt8(c);
            benchmark::DoNotOptimize(d);
        }
}
BENCHMARK(BM_CountDivide);

void BM_OldMoneyToI4(benchmark::State &state) {
    check_agree();
    for (auto _ : state)
        for (const kel_mny &m : values()) {
            int32_t v;
            benchmark::DoNotOptimize(kel_moneytoi4(&m, 8, &v, 4));
            benchmark::DoNotOptimize(v);
        }
}
BENCHMARK(BM_OldMoneyToI4);

void BM_IntegerRound(benchmark::State &state) {
    check_agree();
    for (auto _ : state)
        for (const kel_mny &m : values()) {
            kel_mny w;
            std::memcpy(&w, &m, sizeof w);
            const int64_t c = int64_t((uint64_t(uint32_t(w.high)) << 32) | w.low);
            int32_t v;
            benchmark::DoNotOptimize(peer_i4(c, &v));
            benchmark::DoNotOptimize(v);
        }
}
BENCHMARK(BM_IntegerRound);

}  // namespace
