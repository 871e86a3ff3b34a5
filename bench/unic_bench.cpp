// UTF-16 sources through the conversion members, in a session of the
// default tree (us_english default locale), beside the peers that do the
// same job:
//   keln_unichartoi4 beside ICU's u_strToUTF8 and std::from_chars;
//   keln_unichartounichar beside memcpy and a loop that checks every unit
//     (no odd byte, no U+FFFE or U+FFFF) as the member does.
// Setup checks that each pair gives the same result on every input.

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_tree.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_unic.h"

namespace {

// Ends the whole process with status 1, so no benchmark runs after a refusal or a mismatch.
[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "unic_bench: %s\n", what);
    std::exit(1);
}

// The default tree, its default locale us_english.
kel_bench::Tree &session() {
    // Built on the first call, which check_once makes, so the cost of making the tree stays out of
    // the timed loops.
    static kel_bench::Tree t("us_english");
    return t;
}

// 1024 integers of every length and sign, as UTF-16.
const std::vector<std::u16string> &int_texts() {
    static const std::vector<std::u16string> texts = [] {
        // The fixed seed gives the same texts on every run, so timings of different runs compare.
        std::mt19937 rng(16);
        std::vector<std::u16string> v;
        for (int i = 0; i < 1024; ++i) {
            // Picks 1 to 9 digits, then divides a number below 1000000000 by ten until at most
            // that many are left: with digits 3, 123456789 loses six and becomes 123. The
            // magnitude stays well inside int32_t, so the negation cannot overflow.
            const int digits = 1 + int(rng() % 9);
            int32_t x = int32_t(rng() % 1000000000u);
            for (int d = digits; d < 9; ++d) x /= 10;
            if (rng() % 2 != 0) x = -x;
            const std::string a = std::to_string(x);
            // Widens char by char, which is right because digits and the minus sign are ASCII.
            v.emplace_back(a.begin(), a.end());
        }
        return v;
    }();
    return texts;
}

// 1024 texts of 8 to 71 units, mixed scripts.
const std::vector<std::u16string> &copy_texts() {
    static const std::vector<std::u16string> texts = [] {
        std::mt19937 rng(17);
        // The last two units are the halves of a surrogate pair but are drawn singly, so a text
        // may hold unpaired halves, which both copies must accept. The modulus 10 below is the
        // size of this pool and has to change with it.
        const char16_t pool[] = {u'a', u'Z', u' ', u'7', 0xE9, 0x65E5, 0x672C, 0x0416, 0xD83D, 0xDE00};
        std::vector<std::u16string> v;
        for (int i = 0; i < 1024; ++i) {
            std::u16string s;
            // At most 71 units, or 142 bytes, which fits the 256 bytes of room that ours_copy
            // declares.
            const size_t n = 8 + rng() % 64;
            while (s.size() < n) s.push_back(pool[rng() % 10]);
            v.push_back(s);
        }
        return v;
    }();
    return texts;
}

int32_t ours_i4(const std::u16string &t) {
    // The source length is in bytes, not units: "-123" gives 8.
    const kel_datafmt sf{nullptr, 25, 0, int32_t(2 * t.size()), 0, 0, 0, nullptr};
    const kel_datafmt df{nullptr, 8, 0, 4, 0, 0, 0, nullptr};
    int32_t v = 0, rl = 0;
    if (keln_unichartoi4(&session().ctx, &sf, t.data(), &df, &v, &rl) != 1) die("keln_unichartoi4 refused");
    return v;
}

int32_t peer_i4(const std::u16string &t) {
    // Ample room: the longest text, such as "-999999999", takes 10 bytes.
    char buf[64];
    int32_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(buf, sizeof buf, &n, t.data(), int32_t(t.size()), &status);
    if (U_FAILURE(status)) die("u_strToUTF8 refused");
    int32_t v = 0;
    // No terminator is needed, as n bounds the digits.
    const auto r = std::from_chars(buf, buf + n, v);
    if (r.ec != std::errc()) die("from_chars refused");
    return v;
}

// The room is declared as 256 bytes whatever the text, so out must hold 128 units. Returns the
// result length in bytes, as peer_copy does.
int32_t ours_copy(const std::u16string &t, char16_t *out) {
    const kel_datafmt sf{nullptr, 25, 0, int32_t(2 * t.size()), 0, 0, 0, nullptr};
    const kel_datafmt df{nullptr, 25, 0, 256, 0, 0, 0, nullptr};
    int32_t rl = 0;
    if (keln_unichartounichar(&session().ctx, &sf, t.data(), &df, out, &rl) != 1) die("keln_unichartounichar refused");
    return rl;
}

// Scans the whole text before copying, so nothing is written when a unit is refused. It takes no
// room for out and relies on the caller's buffer being large enough.
int32_t peer_copy(const std::u16string &t, char16_t *out) {
    const size_t bytes = 2 * t.size();
    for (char16_t u : t)
        if (u >= 0xFFFE) die("invalid unit");
    std::memcpy(out, t.data(), bytes);
    return int32_t(bytes);
}

// Each benchmark calls this before its loop, so the comparison is made whichever one runs first;
// later calls return at once.
void check_once() {
    static bool checked = false;
    if (checked) return;
    for (const auto &t : int_texts())
        if (ours_i4(t) != peer_i4(t)) die("the integers differ");
    char16_t a[128], b[128];
    for (const auto &t : copy_texts()) {
        // The lengths are compared first, so memcmp runs only when ours reports the full 2 *
        // t.size() bytes.
        if (ours_copy(t, a) != peer_copy(t, b) || std::memcmp(a, b, 2 * t.size()) != 0) die("the copies differ");
    }
    checked = true;
}

void BM_UnicharToI4(benchmark::State &state) {
    check_once();
    const auto &texts = int_texts();
    for (auto _ : state)
        for (const auto &t : texts) benchmark::DoNotOptimize(ours_i4(t));
    // One iteration converts all 1024 texts, so the time shown is for a pass and the item rate is
    // for single conversions.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_UnicharToI4);

// Times both steps together, since from_chars reads char and cannot take the UTF-16 units
// directly.
void BM_IcuToUtf8FromChars(benchmark::State &state) {
    check_once();
    const auto &texts = int_texts();
    for (auto _ : state)
        for (const auto &t : texts) benchmark::DoNotOptimize(peer_i4(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_IcuToUtf8FromChars);

void BM_UnicharToUnichar(benchmark::State &state) {
    check_once();
    const auto &texts = copy_texts();
    char16_t out[128];
    for (auto _ : state) {
        for (const auto &t : texts) benchmark::DoNotOptimize(ours_copy(t, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_UnicharToUnichar);

// The timed work includes the scan of units, not the memcpy alone.
void BM_MemcpyAndCheck(benchmark::State &state) {
    check_once();
    const auto &texts = copy_texts();
    char16_t out[128];
    for (auto _ : state) {
        for (const auto &t : texts) benchmark::DoNotOptimize(peer_copy(t, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_MemcpyAndCheck);

}  // namespace
