// Date-time text parsing beside strptime, on the same texts: ISO dates with
// a time, and month-name dates with a 12-hour time.  Setup checks that both
// give the same fields for every text and stops the program if not.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "kel_dateparse.h"
#include "kel_dtnames.h"

namespace {

// One generated moment, held as both texts and as the fields they were printed from. mo runs from
// 1 to 12, while both parsers report months from 0. The name form carries no seconds, so s can be
// expected back only from iso.
struct Sample {
    std::string iso;   // "yyyy-mm-dd hh:mm:ss"
    std::string name;  // "Mon d yyyy h:mmAM"
    int y, mo, d, h, mi, s;
};

std::vector<Sample> make_samples() {
    const char *const *shortm = kel__get_shortmonths();
    std::vector<Sample> out;
    // The fixed seed makes every run parse the same 512 moments.
    uint32_t x = 2024;
    for (int i = 0; i < 512; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus. The first step
        // gives 131874305, which becomes year 2105, month 12, day 26, 23:15:08.
        x = x * 1103515245u + 12345u;
        Sample s{};
        s.y = 1800 + int(x % 400u);
        s.mo = 1 + int((x >> 9) % 12u);
        // Days stop at 28, so the date exists in every month and no leap-year rule is needed.
        s.d = 1 + int((x >> 13) % 28u);
        s.h = int((x >> 18) % 24u);
        s.mi = int((x >> 23) % 60u);
        s.s = int((x >> 3) % 60u);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", s.y, s.mo, s.d, s.h, s.mi, s.s);
        s.iso = buf;
        // Hours 0 and 12 both print as 12, and 23 prints as 11; the AM or PM suffix tells the
        // halves of the day apart.
        const int h12 = s.h % 12 == 0 ? 12 : s.h % 12;
        std::snprintf(buf, sizeof buf, "%s %d %04d %d:%02d%s", shortm[s.mo - 1], s.d, s.y, h12, s.mi,
                      s.h < 12 ? "AM" : "PM");
        s.name = buf;
        out.push_back(s);
    }
    return out;
}

// Built on the first call and kept until exit, so the references handed out stay valid.
const std::vector<Sample> &samples() {
    static const std::vector<Sample> all = make_samples();
    return all;
}

// Returns the parser's own code, which check_agreement accepts only when it is 0. The lost output
// is required by the call but dropped here.
int ours(const std::string &text, kel_daterec *r) {
    int32_t lost = 0;
    return kel__dt_parse(r, text.data(), int32_t(text.size()), KEL_DTPARSE_DATETIME, 0, 1, kel__get_months(),
                         kel__get_shortmonths(), nullptr, 12, &lost);
}

// The record is cleared first because strptime writes only the fields its format names: without
// %S, tm_sec must already be 0. Success also needs the whole text consumed, so trailing characters
// count as a refusal.
bool theirs(const std::string &text, const char *format, std::tm *tm) {
    *tm = std::tm{};
    const char *end = strptime(text.c_str(), format, tm);
    return end != nullptr && *end == '\0';
}

const char kIsoFormat[] = "%Y-%m-%d %H:%M:%S";
const char kNameFormat[] = "%b %d %Y %I:%M%p";

// Both parsers must read every text to the same fields.
void check_agreement() {
    for (const Sample &s : samples()) {
        for (int form = 0; form < 2; ++form) {
            const std::string &text = form == 0 ? s.iso : s.name;
            kel_daterec r{};
            std::tm tm{};
            if (ours(text, &r) != 0 || !theirs(text, form == 0 ? kIsoFormat : kNameFormat, &tm)) {
                std::fprintf(stderr, "setup: a parser refused \"%s\"\n", text.c_str());
                std::exit(1);
            }
            const int second = form == 0 ? s.s : 0;
            // Comparing with the generated values as well catches a mistake that both parsers
            // share. tm_year counts from 1900, hence the offset.
            if (r.year != tm.tm_year + 1900 || r.month != tm.tm_mon || r.mday != tm.tm_mday ||
                r.hour != tm.tm_hour || r.minute != tm.tm_min || r.second != tm.tm_sec || r.year != s.y ||
                r.month != s.mo - 1 || r.mday != s.d || r.hour != s.h || r.minute != s.mi || r.second != second) {
                std::fprintf(stderr, "setup: the parsers disagree on \"%s\"\n", text.c_str());
                std::exit(1);
            }
        }
    }
}

void BM_ParseIso_Kel(benchmark::State &state) {
    // Runs ahead of the state loop, so the check is not part of the measured time.
    check_agreement();
    size_t i = 0;
    kel_daterec r{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ours(samples()[i].iso, &r));
        // Making the record observable keeps the stores into it from being removed as unused.
        benchmark::DoNotOptimize(r);
        i = (i + 1) % samples().size();
    }
}
BENCHMARK(BM_ParseIso_Kel);

void BM_ParseIso_Strptime(benchmark::State &state) {
    check_agreement();
    size_t i = 0;
    std::tm tm{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(theirs(samples()[i].iso, kIsoFormat, &tm));
        benchmark::DoNotOptimize(tm);
        i = (i + 1) % samples().size();
    }
}
BENCHMARK(BM_ParseIso_Strptime);

void BM_ParseMonthName_Kel(benchmark::State &state) {
    check_agreement();
    size_t i = 0;
    kel_daterec r{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ours(samples()[i].name, &r));
        benchmark::DoNotOptimize(r);
        i = (i + 1) % samples().size();
    }
}
BENCHMARK(BM_ParseMonthName_Kel);

void BM_ParseMonthName_Strptime(benchmark::State &state) {
    check_agreement();
    size_t i = 0;
    std::tm tm{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(theirs(samples()[i].name, kNameFormat, &tm));
        benchmark::DoNotOptimize(tm);
        i = (i + 1) % samples().size();
    }
}
BENCHMARK(BM_ParseMonthName_Strptime);

}  // namespace
