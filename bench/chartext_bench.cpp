// Text to text and to a datetime through the conversion members, in a
// session of the default tree, beside the peers that do the same job:
//   keln_chartodatetime (us_english, iso_1 text: converted to UTF-8, then
//     parsed) beside strptime into a struct tm and timegm;
//   keln_chartochar within one set (us_english to us_english, terminated)
//     beside memcpy and a NUL;
//   keln_chartochar from iso_1 to UTF-8 (us_english to default) beside
//     ICU's ucnv_convert (converters opened per call, as the engine opens
//     its handle per call).
// Setup checks that each pair gives the same result on every input.

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_tree.h"
#include "kel_conv.h"
#include "kel_datetime.h"
#include "kel_dtloc.h"
#include "kel_locale.h"
#include "kel_msg.h"

namespace {

// Used for any setup failure or differing result, so no timing is printed for functions that do
// not agree.
[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "chartext_bench: %s\n", what);
    std::exit(1);
}

// A context of the default tree, its default locale without entries,
// with the locales us_english (iso_1) and default (UTF-8).
struct Session : kel_bench::Tree {
    kel_locale *latin1;
    kel_locale *utf8;
    // The Tree base is complete before the members are initialised, which locale() needs. Passing
    // nullptr makes the Tree constructor return before it fills in the default locale. The two
    // pointers are looked up once here, so timed loops never search the map of locales.
    Session() : Tree(nullptr), latin1(locale("us_english")), utf8(locale("default")) {}
};

Session &session() {
    // The first call loads the tree. Each benchmark of this file reaches it through check_dates or
    // check_texts before its loop starts.
    static Session s;
    return s;
}

using kel_bench::format;

// ---- Date text -------------------------------------------------------------

std::vector<std::string> make_dates() {
    std::vector<std::string> out;
    uint32_t x = 1753;
    for (int i = 0; i < 512; ++i) {
        // A linear congruential step that wraps at 32 bits. The fields are taken from different
        // bits of x: years 1800 to 2199, months 1 to 12, and days 1 to 28, so that every date
        // exists whatever the month.
        x = x * 1103515245u + 12345u;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1800 + x % 400u, 1 + (x >> 9) % 12u,
                      1 + (x >> 13) % 28u, (x >> 18) % 24u, (x >> 23) % 60u, (x >> 3) % 60u);
        out.push_back(buf);
    }
    return out;
}

const std::vector<std::string> &dates() {
    static const std::vector<std::string> all = make_dates();
    return all;
}

// Seconds since 1900-01-01 of our datetime (whole seconds: the texts have
// no fraction).
int64_t ours_seconds(const std::string &text) {
    Session &s = session();
    const kel_datafmt sf = format(0, int32_t(text.size()), s.latin1);
    kel_datafmt df = format(12, 8, nullptr);
    kel_datetime dt{};
    int32_t rl = 0;
    // INT64_MIN stands for a failed conversion; no date in the range drawn comes near it.
    if (keln_chartodatetime(&s.ctx, &sf, text.data(), &df, &dt, &rl) != 1) return INT64_MIN;
    // A day has 86400 seconds and dt_ticks counts 300 to the second: 1900-01-02 00:00:01 is day 1
    // and tick 300, hence 86401.
    return int64_t(dt.dt_days) * 86400 + dt.dt_ticks / 300;
}

int64_t theirs_seconds(const std::string &text) {
    std::tm tm{};
    // strptime returns the place where it stopped, so only a pointer to the NUL proves that the
    // whole text was read.
    const char *end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    if (end == nullptr || *end != '\0') return INT64_MIN;
    constexpr int64_t k1900 = -2208988800;  // 1900-01-01 in seconds since 1970
    // timegm reads the fields as UTC, so the machine's time zone has no effect. Subtracting the
    // negative constant moves the origin back to 1900: 1970-01-01 gives 0 + 2208988800, which is
    // 25567 days of 86400 seconds.
    return int64_t(timegm(&tm)) - k1900;
}

void check_dates() {
    // The test for INT64_MIN comes first because two failures would otherwise compare as equal.
    for (const std::string &t : dates())
        if (ours_seconds(t) == INT64_MIN || ours_seconds(t) != theirs_seconds(t)) die(("dates differ: " + t).c_str());
}

void BM_CharToDatetime(benchmark::State &state) {
    check_dates();
    Session &s = session();
    // The target format is the same for all texts and is built once; the source format holds the
    // length of the text and is built anew in each round.
    kel_datafmt df = format(12, 8, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const std::string &t = dates()[i];
        const kel_datafmt sf = format(0, int32_t(t.size()), s.latin1);
        kel_datetime dt{};
        int32_t rl = 0;
        benchmark::DoNotOptimize(keln_chartodatetime(&s.ctx, &sf, t.data(), &df, &dt, &rl));
        benchmark::DoNotOptimize(dt);
        // Goes round the 512 texts, so the iteration count that the library picks need not be a
        // multiple of them.
        i = (i + 1) % dates().size();
    }
}
BENCHMARK(BM_CharToDatetime);

void BM_StrptimeTimegm(benchmark::State &state) {
    check_dates();
    size_t i = 0;
    for (auto _ : state) {
        // Cleared in each round: strptime sets the fields that its format names and may leave the
        // others as they were, while timegm takes the whole struct.
        std::tm tm{};
        benchmark::DoNotOptimize(strptime(dates()[i].c_str(), "%Y-%m-%d %H:%M:%S", &tm));
        benchmark::DoNotOptimize(timegm(&tm));
        i = (i + 1) % dates().size();
    }
}
BENCHMARK(BM_StrptimeTimegm);

// ---- Text to text ------------------------------------------------------------

// 1024 Latin texts of 8 to 71 bytes, a quarter of them with accented letters.
std::vector<std::string> make_texts(bool accents) {
    std::vector<std::string> out;
    uint32_t x = 850;
    const char latin[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
    for (int i = 0; i < 1024; ++i) {
        x = x * 1103515245u + 12345u;
        std::string t;
        const size_t n = 8 + (x >> 7) % 64u;
        for (size_t k = 0; k < n; ++k) {
            x = x * 1103515245u + 12345u;
            // The choice is made per byte: with accents about one byte in four is from 0xE0 to
            // 0xFB. latin holds 64 characters, so the index 0 to 63 never reaches its NUL. x
            // advances alike in both modes, so the plain and the accented list have texts of equal
            // lengths that differ only in the replaced bytes.
            t += accents && (x >> 11) % 4u == 0 ? char(0xE0 + (x >> 13) % 28u) : latin[(x >> 16) % 64u];
        }
        out.push_back(t);
    }
    return out;
}

const std::vector<std::string> &plain_texts() {
    static const std::vector<std::string> all = make_texts(false);
    return all;
}
const std::vector<std::string> &accented_texts() {
    static const std::vector<std::string> all = make_texts(true);
    return all;
}

// Enough for the longest result: 71 iso_1 bytes take at most 2 bytes each in UTF-8, which with the
// NUL makes 143.
constexpr int32_t kRoom = 160;

// Converts one text between the given locales and returns rl bytes of the result. With
// KEL_FMT_NULLTERM the terminator is counted in rl, which is why check_texts adds a NUL to what it
// expects.
std::string ours_text(const std::string &t, kel_locale *from, kel_locale *to) {
    Session &s = session();
    const kel_datafmt sf = format(0, int32_t(t.size()), from);
    const kel_datafmt df = format(0, kRoom, to, KEL_FMT_NULLTERM);
    char out[kRoom];
    int32_t rl = 0;
    if (keln_chartochar(&s.ctx, &sf, t.data(), &df, out, &rl) != 1) die("keln_chartochar failed");
    return std::string(out, size_t(rl));
}

void check_texts() {
    Session &s = session();
    for (const std::string &t : plain_texts())
        if (ours_text(t, s.latin1, s.latin1) != t + '\0') die("one-set copy differs");
    for (const std::string &t : accented_texts()) {
        // ICU functions return at once when the code passed in already holds a failure, so it
        // starts afresh for each text.
        UErrorCode err = U_ZERO_ERROR;
        char out[kRoom];
        // The target set is named before the source set. The length returned leaves out the NUL,
        // which the comparison below adds.
        const int32_t n = ucnv_convert("UTF-8", "ISO-8859-1", out, kRoom, t.data(), int32_t(t.size()), &err);
        if (U_FAILURE(err) || ours_text(t, s.latin1, s.utf8) != std::string(out, size_t(n)) + '\0')
            die("iso_1 to UTF-8 differs from ICU");
    }
}

void BM_CharToCharOneSet(benchmark::State &state) {
    check_texts();
    Session &s = session();
    const kel_datafmt df = format(0, kRoom, s.latin1, KEL_FMT_NULLTERM);
    char out[kRoom];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &t = plain_texts()[i];
        const kel_datafmt sf = format(0, int32_t(t.size()), s.latin1);
        int32_t rl = 0;
        benchmark::DoNotOptimize(keln_chartochar(&s.ctx, &sf, t.data(), &df, out, &rl));
        // Makes the compiler assume that out is read, so no round's writes can be dropped as
        // overwritten by the next.
        benchmark::ClobberMemory();
        i = (i + 1) % plain_texts().size();
    }
}
BENCHMARK(BM_CharToCharOneSet);

void BM_MemcpyAndNul(benchmark::State &state) {
    check_texts();
    char out[kRoom];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &t = plain_texts()[i];
        // Hides the source pointer from the optimiser, so the copy cannot be worked out from known
        // contents.
        benchmark::DoNotOptimize(t.data());
        std::memcpy(out, t.data(), t.size());
        out[t.size()] = '\0';
        benchmark::ClobberMemory();
        i = (i + 1) % plain_texts().size();
    }
}
BENCHMARK(BM_MemcpyAndNul);

void BM_CharToCharLatin1ToUtf8(benchmark::State &state) {
    check_texts();
    Session &s = session();
    // Only the target locale differs from the one-set benchmark; with accented input a byte may
    // become two.
    const kel_datafmt df = format(0, kRoom, s.utf8, KEL_FMT_NULLTERM);
    char out[kRoom];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &t = accented_texts()[i];
        const kel_datafmt sf = format(0, int32_t(t.size()), s.latin1);
        int32_t rl = 0;
        benchmark::DoNotOptimize(keln_chartochar(&s.ctx, &sf, t.data(), &df, out, &rl));
        benchmark::ClobberMemory();
        i = (i + 1) % accented_texts().size();
    }
}
BENCHMARK(BM_CharToCharLatin1ToUtf8);

void BM_IcuUcnvConvert(benchmark::State &state) {
    check_texts();
    char out[kRoom];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &t = accented_texts()[i];
        // Reset within the loop, as in check_texts: a failure left from one round would turn all
        // later calls into immediate returns.
        UErrorCode err = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_convert("UTF-8", "ISO-8859-1", out, kRoom, t.data(), int32_t(t.size()), &err));
        benchmark::ClobberMemory();
        i = (i + 1) % accented_texts().size();
    }
}
BENCHMARK(BM_IcuUcnvConvert);

}  // namespace
