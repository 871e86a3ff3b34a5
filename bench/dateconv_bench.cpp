// Date to text through the conversion (keln_datetochar: the locale's date
// style and month names, the character-set step and the finisher) beside
// strftime writing the same text, on the same values.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "kel_conv.h"
#include "kel_datetime.h"
#include "kel_dtloc.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_objid.h"
#include "kel_thread.h"

namespace {

namespace c = std::chrono;
// Generates 1024 repeatable moments, each held both as a kel_datetime and as a std::tm, so both
// writers get the same input. A session loaded once supplies a locale for each of the two date
// styles. Static initialisation writes every sample both ways in both styles and aborts on a
// difference; the benchmarks then format one sample per iteration.
const c::sys_days kEpoch{c::year{1900} / 1 / 1};

struct Sample {
    kel_datetime v;
    std::tm tm;
};

std::vector<Sample> samples() {
    std::vector<Sample> out;
    uint32_t x = 2006;
    for (int i = 0; i < 1024; ++i) {
        x = x * 1103515245u + 12345u;
        // Days run from -50000 to 2849999 around 1900-01-01, that is from 1763 into January 9703,
        // so every year has four digits.
        const int32_t day = int32_t(x % 2900000u) - 50000;
        const uint32_t minutes = (x >> 8) % 1440u;
        Sample s{};
        // A minute is 18000 units, or 300 a second: minute 750 becomes 13500000 here and 12:30 in
        // the tm. Seconds stay zero, and neither format prints them.
        s.v = {day, minutes * 18000u};
        const c::year_month_day ymd{kEpoch + c::days{day}};
        // std::tm counts years from 1900 and months from 0, hence the two subtractions. The
        // weekday stays unset because the formats do not use it.
        s.tm.tm_year = int(ymd.year()) - 1900;
        s.tm.tm_mon = int(unsigned(ymd.month())) - 1;
        s.tm.tm_mday = int(unsigned(ymd.day()));
        s.tm.tm_hour = int(minutes / 60);
        s.tm.tm_min = int(minutes % 60);
        out.push_back(s);
    }
    return out;
}

// A context of the default tree with the locale "default" (utf8, English
// names), one locale object per date style measured.
struct Session {
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    kel_locale *style0 = nullptr;
    kel_locale *style112 = nullptr;

    Session() {
        // The final 1 replaces any value already in the environment, and this comes before the
        // loading calls.
        setenv("TABRIX", KEL_SHARE_DIR, 1);
        char path[1024];
        ctx.intl_globals = &g;
        ctx.default_locale = &def;
        kel_intl_entry *e = nullptr;
        // The chain stops at the first call that does not return 1, so each step runs only after
        // the ones before it succeeded. Its order matters: e is filled by the last call and used
        // just below.
        if (keln_create_mutex(&g.mutex) != 1 || keln_intl_load_globalid(&ctx, &g.gid_table) != 1 ||
            keln_intl_init(&ctx, path, sizeof path) != 1 ||
            keln_intl_load(&ctx, "default", 7, &e, path, sizeof path) != 1)
            fail("the default tree could not be loaded");
        def.collate = def.ctype = def.message = def.monetary = def.numeric = def.time = e;
        const int32_t s0 = 0, s112 = 112;
        if (keln_loc_alloc(&ctx, &style0) != 1 || keln_loc_alloc(&ctx, &style112) != 1 ||
            keln_intl_set_dtfmt(&ctx, style0, &s0) != 1 || keln_intl_set_dtfmt(&ctx, style112, &s112) != 1)
            fail("the styles could not be set");
    }
    [[noreturn]] static void fail(const char *what) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
};

Session &session() {
    static Session s;
    return s;
}

struct Pair {
    int32_t style;
    const char *format;
};
// Style 0 and "%b %e %Y %l:%M%p" write the same text in the C locale, as
// do style 112 and "%Y%m%d".
constexpr Pair kNumeric{112, "%Y%m%d"};
constexpr Pair kNamed{0, "%b %e %Y %l:%M%p"};

kel_datafmt src_datetime() {
    kel_datafmt f{};
    f.datatype = 12;
    f.maxlength = 8;
    return f;
}

kel_datafmt dst_of(const Pair &p) {
    kel_datafmt f{};
    f.datatype = 0;
    // The longest text, such as "Jan  1 1900 12:00AM", has 19 characters, so 32 leaves room and
    // stays inside the callers' 64-byte buffers.
    f.maxlength = 32;
    f.locale = p.style == 0 ? session().style0 : session().style112;
    return f;
}

void check_same_answers() {
    const kel_datafmt src = src_datetime();
    for (const Pair &p : {kNumeric, kNamed}) {
        const kel_datafmt dst = dst_of(p);
        for (const Sample &s : samples()) {
            char a[64], b[64];
            int32_t n = 0;
            const int32_t code = keln_datetochar(&session().ctx, &src, &s.v, &dst, a, &n);
            const size_t m = std::strftime(b, sizeof b, p.format, &s.tm);
            // strftime returns the length without its NUL, so it compares directly with n. The
            // lengths are tested before the bytes.
            if (code != 1 || size_t(n) != m || std::memcmp(a, b, m) != 0) {
                std::fprintf(stderr, "style %d differs: %.*s / %s\n", p.style, n, a, b);
                std::abort();
            }
        }
    }
}

void BM_kel_datetochar(benchmark::State &state, Pair p) {
    const auto in = samples();
    const kel_datafmt src = src_datetime();
    const kel_datafmt dst = dst_of(p);
    char out[64];
    int32_t n = 0;
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index from 1023 back to 0. It works only because the sample count is
        // a power of two, so a new count must be one too and the mask must follow it.
        benchmark::DoNotOptimize(keln_datetochar(&session().ctx, &src, &in[i++ & 1023].v, &dst, out, &n));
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

// The comma runs the check for its effect and yields true. As a namespace-scope initialiser it
// runs before main, so no benchmark starts on differing answers.
const bool kChecked = (check_same_answers(), true);

BENCHMARK_CAPTURE(BM_kel_datetochar, style_112, kNumeric);
BENCHMARK_CAPTURE(BM_strftime, Ymd, kNumeric);
BENCHMARK_CAPTURE(BM_kel_datetochar, style_0, kNamed);
BENCHMARK_CAPTURE(BM_strftime, b_e_Y_l_M_p, kNamed);

}  // namespace
