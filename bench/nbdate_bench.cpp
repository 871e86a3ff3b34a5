// The no-bounds date to text (kelnb_datetochar: the formatter straight into
// the destination, the context's style and short month names, the
// finisher) beside strftime writing the same text, on the same 1024 values.
// Before anything is timed, both must write the same text for every value.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "kel_datetime.h"
#include "kel_nobounds.h"

namespace {

namespace c = std::chrono;
const c::sys_days kEpoch{c::year{1900} / 1 / 1};

const char *const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Sample {
    kel_datetime v;
    std::tm tm;
};

// Dates of 1763 to 9839 at whole minutes: strftime's fields, our value.
const std::vector<Sample> &samples() {
    static const std::vector<Sample> out = [] {
        std::vector<Sample> v;
        uint32_t x = 2006;
        for (int i = 0; i < 1024; ++i) {
            x = x * 1103515245u + 12345u;
            const int32_t day = int32_t(x % 2900000u) - 50000;
            const uint32_t minutes = (x >> 8) % 1440u;
            Sample s{};
            s.v = {day, minutes * 18000u};
            const c::year_month_day ymd{kEpoch + c::days{day}};
            s.tm.tm_year = int(ymd.year()) - 1900;
            s.tm.tm_mon = int(unsigned(ymd.month())) - 1;
            s.tm.tm_mday = int(unsigned(ymd.day()));
            s.tm.tm_hour = int(minutes / 60);
            s.tm.tm_min = int(minutes % 60);
            v.push_back(s);
        }
        return v;
    }();
    return out;
}

struct Pair {
    uint32_t style;
    const char *format;
};
// Style 0 and "%b %e %Y %l:%M%p" write the same text in the C locale, as
// do style 112 and "%Y%m%d".
constexpr Pair kNumeric{112, "%Y%m%d"};
constexpr Pair kNamed{0, "%b %e %Y %l:%M%p"};

kelnb_conv_ctx context(const Pair &p) {
    kelnb_conv_ctx ctx{};
    ctx.style = p.style;
    ctx.short_months = kShortMonths;
    return ctx;
}

int32_t ours(const kelnb_conv_ctx &ctx, const kel_datetime &v, char *out, int32_t room, int32_t *len) {
    kelnb_value src{};
    src.data = reinterpret_cast<uint8_t *>(const_cast<kel_datetime *>(&v));
    kelnb_value dst{};
    dst.maxlen_bytes = room;
    dst.data = reinterpret_cast<uint8_t *>(out);
    const int32_t code = kelnb_datetochar(&ctx, &src, &dst);
    *len = dst.len_bytes;
    return code;
}

void check_same_answers() {
    for (const Pair &p : {kNumeric, kNamed}) {
        const kelnb_conv_ctx ctx = context(p);
        for (const Sample &s : samples()) {
            char a[64], b[64];
            int32_t n = 0;
            const int32_t code = ours(ctx, s.v, a, 32, &n);
            const size_t m = std::strftime(b, sizeof b, p.format, &s.tm);
            if (code != 1 || size_t(n) != m || std::memcmp(a, b, m) != 0) {
                std::fprintf(stderr, "benchmark setup: style %u differs: %.*s / %s\n", p.style, n, a, b);
                std::abort();
            }
        }
    }
}

void BM_NbDateToChar(benchmark::State &state, Pair p) {
    const auto &in = samples();
    const kelnb_conv_ctx ctx = context(p);
    char out[64];
    int32_t n = 0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ours(ctx, in[i++ & 1023].v, out, 32, &n));
        benchmark::ClobberMemory();
    }
}

void BM_NbStrftime(benchmark::State &state, Pair p) {
    const auto &in = samples();
    char out[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strftime(out, sizeof out, p.format, &in[i++ & 1023].tm));
        benchmark::ClobberMemory();
    }
}

const bool kChecked = (check_same_answers(), true);

BENCHMARK_CAPTURE(BM_NbDateToChar, style_112, kNumeric);
BENCHMARK_CAPTURE(BM_NbStrftime, Ymd, kNumeric);
BENCHMARK_CAPTURE(BM_NbDateToChar, style_0, kNamed);
BENCHMARK_CAPTURE(BM_NbStrftime, b_e_Y_l_M_p, kNamed);

}  // namespace
