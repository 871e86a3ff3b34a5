// UTF-8 to UTF-16 and back beside ICU's u_strFromUTF8 and u_strToUTF8, on
// ASCII, Latin (French-like text with accents), CJK and mixed text of about
// 16 KiB.  Setup checks that both sides produce the same text.
//
// The destinations are large enough for the whole text, as callers that
// size them by the growth factor have them.

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kel_utf.h"

namespace {

// Ends the process with status 1, so a failed conversion or mismatch found while the texts are
// built stops the run before that text is timed.
[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "utf_bench: %s\n", what);
    std::exit(1);
}

// Labels indexed by the benchmark argument; the order must match the cases in make_text, where 3
// falls to the default branch.
const char *const kKinds[] = {"ascii", "latin", "cjk", "mixed"};

// The seed depends only on the kind, so each run converts the same text. Whole words are appended
// until 8192 units are reached, so the result can run slightly over but never ends inside a
// surrogate pair.
std::u16string make_text(int kind) {
    std::mt19937 rng(uint32_t(kind) + 11);
    std::u16string s;
    // The moduli 12 and 10 below are the lengths of these two arrays and must change with them.
    const std::u16string latin_words[] = {u"été", u"crème", u"garçon", u"la", u"de", u"naïve", u"fenêtre",
                                          u"übung", u"straße", u"año", u"the", u"déjà"};
    const std::u16string mixed_words[] = {u"order", u"42", u"注文", u"東京", u"café", u"Москва",
                                          u"データ", u"id=7", u"😀", u"straße"};
    while (s.size() < 8192) {
        switch (kind) {
            case 0: s.push_back(char16_t(u'a' + rng() % 26)); if (rng() % 6 == 0) s.push_back(u' '); break;
            case 1: s += latin_words[rng() % 12]; s.push_back(u' '); break;
            // The highest value is 0x4E00 + 0x4FFF = 0x9DFF, below the surrogates at 0xD800, so
            // each unit is a whole character of three UTF-8 bytes.
            case 2: s.push_back(char16_t(0x4E00 + rng() % 0x5000)); if (rng() % 20 == 0) s.push_back(0x3002); break;
            default: s += mixed_words[rng() % 10]; s.push_back(u' '); break;
        }
    }
    return s;
}

struct Text {
    std::u16string utf16;
    std::string utf8;
};

// Takes a kind from 0 to 3, with no range check. The first call builds and checks all four texts,
// outside the timing loops; later calls return references into the same vector.
const Text &text(int kind) {
    static std::vector<Text> texts = [] {
        std::vector<Text> all;
        for (int k = 0; k < 4; ++k) {
            Text t{make_text(k), {}};
            UErrorCode err = U_ZERO_ERROR;
            int32_t n = 0;
            // One UTF-16 unit needs at most three UTF-8 bytes and a surrogate pair four, so four
            // per unit is always enough.
            t.utf8.resize(4 * t.utf16.size());
            u_strToUTF8(t.utf8.data(), int32_t(t.utf8.size()), &n, t.utf16.data(), int32_t(t.utf16.size()), &err);
            if (U_FAILURE(err)) die("ICU cannot make the UTF-8 text");
            t.utf8.resize(size_t(n));

            // Both sides agree in both directions.
            std::u16string ours16(t.utf16.size(), u'\0');
            uint32_t used = 0, written = 0;
            // This call takes its sizes in bytes, hence the doubling, and returns 0 on success. A
            // short result would leave zero units in ours16 and fail the comparison.
            if (kel__fou_utf8_to_utf16(t.utf8.data(), uint32_t(n), ours16.data(), uint32_t(2 * ours16.size()), &used,
                                       &written, nullptr) != 0 ||
                ours16 != t.utf16)
                die("UTF-8 to UTF-16 differs from ICU");
            std::string ours8(t.utf8.size(), '\0');
            if (kel__fou_utf16_to_utf8(t.utf16.data(), uint32_t(2 * t.utf16.size()), ours8.data(),
                                       uint32_t(ours8.size()), &used, &written, nullptr) != 0 ||
                ours8 != t.utf8)
                die("UTF-16 to UTF-8 differs from ICU");
            all.push_back(std::move(t));
        }
        return all;
    }();
    return texts[size_t(kind)];
}

void BM_Utf8To16_Ours(benchmark::State &state) {
    const Text &t = text(int(state.range(0)));
    std::u16string out(t.utf16.size() + 8, u'\0');
    for (auto _ : state) {
        uint32_t used, written;
        benchmark::DoNotOptimize(kel__fou_utf8_to_utf16(t.utf8.data(), uint32_t(t.utf8.size()), out.data(),
                                                        uint32_t(2 * out.size()), &used, &written, nullptr));
        // Makes the compiler treat the output buffer as read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetLabel(kKinds[state.range(0)]);
    // All four benchmarks count UTF-8 bytes, whichever side is the input, so their rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.utf8.size()));
}

void BM_Utf8To16_Icu(benchmark::State &state) {
    const Text &t = text(int(state.range(0)));
    std::u16string out(t.utf16.size() + 8, u'\0');
    for (auto _ : state) {
        // Reset on each pass because ICU functions return at once when handed an error code that
        // already holds a failure.
        UErrorCode err = U_ZERO_ERROR;
        int32_t n;
        // ICU takes the capacity in UTF-16 units, not bytes.
        benchmark::DoNotOptimize(
            u_strFromUTF8(out.data(), int32_t(out.size()), &n, t.utf8.data(), int32_t(t.utf8.size()), &err));
        benchmark::ClobberMemory();
    }
    state.SetLabel(kKinds[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.utf8.size()));
}

void BM_Utf16To8_Ours(benchmark::State &state) {
    const Text &t = text(int(state.range(0)));
    std::string out(t.utf8.size() + 8, '\0');
    for (auto _ : state) {
        uint32_t used, written;
        benchmark::DoNotOptimize(kel__fou_utf16_to_utf8(t.utf16.data(), uint32_t(2 * t.utf16.size()), out.data(),
                                                        uint32_t(out.size()), &used, &written, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetLabel(kKinds[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.utf8.size()));
}

void BM_Utf16To8_Icu(benchmark::State &state) {
    const Text &t = text(int(state.range(0)));
    std::string out(t.utf8.size() + 8, '\0');
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n;
        benchmark::DoNotOptimize(
            u_strToUTF8(out.data(), int32_t(out.size()), &n, t.utf16.data(), int32_t(t.utf16.size()), &err));
        benchmark::ClobberMemory();
    }
    state.SetLabel(kKinds[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.utf8.size()));
}

// DenseRange includes both ends, giving one run per kind.
BENCHMARK(BM_Utf8To16_Ours)->DenseRange(0, 3);
BENCHMARK(BM_Utf8To16_Icu)->DenseRange(0, 3);
BENCHMARK(BM_Utf16To8_Ours)->DenseRange(0, 3);
BENCHMARK(BM_Utf16To8_Icu)->DenseRange(0, 3);

}  // namespace
