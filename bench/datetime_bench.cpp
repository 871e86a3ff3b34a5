// Date formatting beside strftime, and cracking a day number beside the
// standard library's civil calendar (std::chrono::year_month_day), on the
// same values.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "kel_datetime.h"
#include "kel_dtnames.h"

namespace {

namespace c = std::chrono;
// Day 0 of the dt_days count, so adding a day number to it gives the calendar date.
const c::sys_days kEpoch{c::year{1900} / 1 / 1};

// The same moment in the two forms the formatters take.
struct Sample {
    kel_datetime v;
    std::tm tm;
};

// Builds 1024 values from a fixed seed, so each call returns an identical list. The benchmarks'
// index mask of 1023 depends on that count.
std::vector<Sample> samples() {
    std::vector<Sample> out;
    uint32_t x = 12345;
    for (int i = 0; i < 1024; ++i) {
        x = x * 1103515245u + 12345u;
        // The cast comes before the subtraction so that the result can be negative. Days run from
        // -50000 to 2849999, roughly years 1763 to 9703, so every year has four digits.
        const int32_t day = int32_t(x % 2900000u) - 50000;
        const uint32_t minutes = (x >> 8) % 1440u;
        Sample s{};
        // A minute is 18000 time units, or 300 a second; the largest value, 1439 * 18000 =
        // 25902000, fits easily in 32 bits.
        s.v = {day, minutes * 18000u};
        // The expected fields come from std::chrono, not from the library's own cracking, so the
        // later comparison is independent.
        const c::year_month_day ymd{kEpoch + c::days{day}};
        s.tm.tm_year = int(ymd.year()) - 1900;
        s.tm.tm_mon = int(unsigned(ymd.month())) - 1;
        s.tm.tm_mday = int(unsigned(ymd.day()));
        s.tm.tm_hour = int(minutes / 60);
        s.tm.tm_min = int(minutes % 60);
        s.tm.tm_wday = int(c::weekday{kEpoch + c::days{day}}.c_encoding());
        out.push_back(s);
    }
    return out;
}

// Style 0 and "%b %e %Y %l:%M%p" write the same text in the C locale, as
// do style 112 and "%Y%m%d".
struct Pair {
    int32_t style;
    const char *format;
};
constexpr Pair kNumeric{112, "%Y%m%d"};
constexpr Pair kNamed{0, "%b %e %Y %l:%M%p"};

void check_same_answers() {
    const char *const *months = kel__get_shortmonths();
    for (const Pair &p : {kNumeric, kNamed}) {
        for (const Sample &s : samples()) {
            char a[64], b[64];
            const int32_t n = kel__datetochar(&s.v, a, sizeof a, p.style, months);
            const size_t m = std::strftime(b, sizeof b, p.format, &s.tm);
            // The sign is tested before the cast, since a negative length would turn into a huge
            // size_t. Equal lengths then make m a valid count for both buffers.
            if (n <= 0 || size_t(n) != m || std::memcmp(a, b, m) != 0) {
                std::fprintf(stderr, "formatting differs for style %d: %.*s / %s\n", p.style, n, a, b);
                std::abort();
            }
        }
    }
    for (const Sample &s : samples()) {
        kel_daterec r{};
        kel__datecrack(&s.v, &r);
        // Both records count months from 0; only the year needs an offset.
        if (r.year != s.tm.tm_year + 1900 || r.month != s.tm.tm_mon || r.mday != s.tm.tm_mday) {
            std::fprintf(stderr, "cracking differs for day %d\n", s.v.dt_days);
            std::abort();
        }
    }
}

void BM_kel_format(benchmark::State &state, Pair p) {
    const auto in = samples();
    const char *const *months = kel__get_shortmonths();
    char out[64];
    size_t i = 0;
    for (auto _ : state) {
        // Masking with 1023 wraps the index without a division, which works because 1024 is a
        // power of two.
        benchmark::DoNotOptimize(kel__datetochar(&in[i++ & 1023].v, out, sizeof out, p.style, months));
        benchmark::ClobberMemory();
    }
}

void BM_strftime(benchmark::State &state, Pair p) {
    const auto in = samples();
    char out[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strftime(out, sizeof out, p.format, &in[i++ & 1023].tm));
        benchmark::ClobberMemory();
    }
}

void BM_kel_datecrack(benchmark::State &state) {
    const auto in = samples();
    size_t i = 0;
    for (auto _ : state) {
        kel_daterec r;
        kel__datecrack(&in[i++ & 1023].v, &r);
        benchmark::DoNotOptimize(r);
    }
}

void BM_chrono_year_month_day(benchmark::State &state) {
    const auto in = samples();
    size_t i = 0;
    for (auto _ : state) {
        const c::year_month_day ymd{kEpoch + c::days{in[i++ & 1023].v.dt_days}};
        benchmark::DoNotOptimize(ymd);
    }
}

// Initialising this constant runs the check before main, so a mismatch aborts before any timing.
// It must stay below kEpoch, which samples() reads, as objects in one file are initialised in
// order.
const bool kChecked = (check_same_answers(), true);

// The middle argument only labels the variant in the report; the last is passed to the function as
// p.
BENCHMARK_CAPTURE(BM_kel_format, numeric_style_112, kNumeric);
BENCHMARK_CAPTURE(BM_strftime, numeric_Ymd, kNumeric);
BENCHMARK_CAPTURE(BM_kel_format, named_style_0, kNamed);
BENCHMARK_CAPTURE(BM_strftime, named_b_e_Y_l_M_p, kNamed);
BENCHMARK(BM_kel_datecrack);
BENCHMARK(BM_chrono_year_month_day);

}  // namespace
