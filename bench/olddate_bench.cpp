// The older date conversions beside the C library on the same values: a
// date4 to style 0 string text beside strftime of the same layout, and
// month-name text to a datetime beside strptime and timegm.  Setup checks
// that both sides give the same text and the same day and time for every
// sample, and stops the program if not.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kel_datetime.h"
#include "kel_oldconv.h"

namespace {

// The 70 years from 1900 hold 17 leap days, as 1900 is not a leap year: 70 * 365 + 17 = 25567.
constexpr int64_t kDays1900To1970 = 25567;

struct Sample {
    kel_date4 d4;      // 1900-01-01 to 2079-06-06
    std::tm tm;        // the same moment
    std::string text;  // "Mon _d yyyy hh:miAM", as both write it
};

// Builds 512 samples from a fixed start value, so each run sees the same ones. The unsigned
// multiplication wraps at 32 bits by definition.
std::vector<Sample> make_samples() {
    std::vector<Sample> out;
    uint32_t x = 6124;
    for (int i = 0; i < 512; ++i) {
        x = x * 1103515245u + 12345u;
        Sample s{};
        // The low half picks any of the 65536 days and the high half a minute from 0 to 1439.
        s.d4 = {uint16_t(x % 65536u), uint16_t((x >> 16) % 1440u)};
        // Moments before 1970 come out negative: day 0 at minute 0 gives -25567 * 86400 =
        // -2208988800. The cast to int64_t keeps that subtraction signed, and gmtime_r applies no
        // local time zone.
        const std::time_t t = std::time_t((int64_t(s.d4.d4_days) - kDays1900To1970) * 86400 + s.d4.d4_minutes * 60);
        gmtime_r(&t, &s.tm);
        char buf[32];
        const int32_t n = kel_date4tontbstring(&s.d4, 4, buf, sizeof buf, nullptr);
        s.text.assign(buf, size_t(n));
        out.push_back(s);
    }
    return out;
}

const std::vector<Sample> &samples() {
    static const std::vector<Sample> all = make_samples();
    return all;
}

const char kFormat[] = "%b %e %Y %l:%M%p";
const char kParseFormat[] = "%b %d %Y %I:%M%p";

int32_t ours_text(const Sample &s, char *out, int32_t room) { return kel_date4tostring(&s.d4, 4, out, room, nullptr); }
size_t theirs_text(const Sample &s, char *out, size_t room) { return std::strftime(out, room, kFormat, &s.tm); }

int32_t ours_parse(const std::string &text, kel_datetime *v) {
    return kel_chartodatetime(text.data(), int32_t(text.size()), v, 8, nullptr, nullptr, -1);
}
bool theirs_parse(const std::string &text, kel_datetime *v) {
    std::tm tm{};
    const char *end = strptime(text.c_str(), kParseFormat, &tm);
    // A match that leaves characters unread counts as a failure.
    if (end == nullptr || *end != '\0') return false;
    const int64_t secs = int64_t(timegm(&tm));
    // Plain division truncates toward zero, which would put moments before 1970 on the wrong day,
    // so negative seconds are rounded down. For -1 this gives -(86400 / 86400) = -1, leaving 86399
    // seconds within that day.
    const int64_t day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    v->dt_days = int32_t(day + kDays1900To1970);
    // A second has 300 ticks, and the remainder is never negative because the day was rounded
    // down.
    v->dt_ticks = uint32_t((secs - day * 86400) * 300);
    return true;
}

void check_agreement() {
    static bool done = false;
    if (done) return;
    for (const Sample &s : samples()) {
        char a[32], b[32];
        // The room of 20 is exactly the 19 characters plus the terminating zero, which the
        // condition below looks for at a[19].
        const int32_t n = ours_text(s, a, 20);
        const size_t m = theirs_text(s, b, sizeof b);
        kel_datetime x{}, y{};
        // Both parsers must also return the original day and minute, not merely agree with each
        // other; a minute is 60 * 300 = 18000 ticks. Equal lengths are established before memcmp
        // runs.
        if (n != 19 || size_t(n) != m || std::memcmp(a, b, m) != 0 || a[19] != '\0' || ours_parse(s.text, &x) != 8 ||
            !theirs_parse(s.text, &y) || x.dt_days != y.dt_days || x.dt_ticks != y.dt_ticks ||
            x.dt_days != s.d4.d4_days || x.dt_ticks != uint32_t(s.d4.d4_minutes) * 18000u) {
            std::fprintf(stderr, "setup: the two sides disagree on \"%s\"\n", s.text.c_str());
            std::exit(1);
        }
    }
    done = true;
}

void BM_kel_date4tostring(benchmark::State &state) {
    // Called ahead of the loop in each benchmark, so the comparison happens untimed whichever one
    // is selected to run first.
    check_agreement();
    size_t i = 0;
    char out[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(ours_text(samples()[i], out, 20));
        benchmark::ClobberMemory();
        // Stepping through the samples varies the input from pass to pass. All four loops do it,
        // so its cost falls on both sides.
        i = (i + 1) % samples().size();
    }
}
BENCHMARK(BM_kel_date4tostring);

void BM_strftime_style0(benchmark::State &state) {
    check_agreement();
    size_t i = 0;
    char out[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(theirs_text(samples()[i], out, sizeof out));
        benchmark::ClobberMemory();
        i = (i + 1) % samples().size();
    }
}
BENCHMARK(BM_strftime_style0);

void BM_kel_chartodatetime(benchmark::State &state) {
    check_agreement();
    size_t i = 0;
    kel_datetime v{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ours_parse(samples()[i].text, &v));
        benchmark::DoNotOptimize(v);
        i = (i + 1) % samples().size();
    }
}
BENCHMARK(BM_kel_chartodatetime);

void BM_strptime_timegm(benchmark::State &state) {
    check_agreement();
    size_t i = 0;
    kel_datetime v{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(theirs_parse(samples()[i].text, &v));
        benchmark::DoNotOptimize(v);
        i = (i + 1) % samples().size();
    }
}
BENCHMARK(BM_strptime_timegm);

}  // namespace
