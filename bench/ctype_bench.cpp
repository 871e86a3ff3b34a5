// The character table and the unsigned comparisons beside the C library's
// <cctype> and strcmp on the same bytes.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kel_ctype.h"

namespace {

// Times kel_toupper and kel_unsignstrcmp against their C library counterparts over one generated
// 4096-byte text. The two sides are compared during static initialisation, before main can run a
// benchmark, and a difference ends the process with status 1. Each benchmark builds its own copy
// of the text outside its loop.
std::string sample_text() {
    std::string s;
    // 37 and 95 share no factor, so all 95 printable characters appear before any repeats: space,
    // then E, then j. None is NUL, so the string comparisons do not stop early.
    for (int i = 0; i < 4096; ++i) s += static_cast<char>(0x20 + (i * 37) % 95);
    return s;
}

void BM_kel_toupper(benchmark::State &state) {
    const std::string text = sample_text();
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        for (size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<char>(kel_toupper(static_cast<unsigned char>(text[i])));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_std_toupper(benchmark::State &state) {
    const std::string text = sample_text();
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        for (size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_kel_unsignstrcmp(benchmark::State &state) {
    // b is a plus one character, so the comparison must pass all 4096 equal bytes and is decided
    // at a's NUL.
    const std::string a = sample_text(), b = a + "x";
    for (auto _ : state) benchmark::DoNotOptimize(kel_unsignstrcmp(a.c_str(), b.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}

void BM_strcmp(benchmark::State &state) {
    const std::string a = sample_text(), b = a + "x";
    for (auto _ : state) benchmark::DoNotOptimize(std::strcmp(a.c_str(), b.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}

// Both sides must agree before anything is timed: ASCII letters case-map
// alike, and the comparisons agree in sign.
bool peers_agree() {
    // Only ASCII letters are compared; other characters are left out of the agreement.
    for (int c = 0; c < 128; ++c)
        if (std::isalpha(c) && kel_toupper(static_cast<unsigned char>(c)) != std::toupper(c)) return false;
    const std::string a = sample_text(), b = a + "x";
    // Only the sign is compared, since strcmp promises no particular magnitude.
    return (kel_unsignstrcmp(a.c_str(), b.c_str()) < 0) == (std::strcmp(a.c_str(), b.c_str()) < 0);
}

const bool kChecked = [] {
    if (!peers_agree()) {
        std::fprintf(stderr, "ctype_bench: results differ from the C library\n");
        std::exit(1);
    }
    return true;
}();

}  // namespace

BENCHMARK(BM_kel_toupper);
BENCHMARK(BM_std_toupper);
BENCHMARK(BM_kel_unsignstrcmp);
BENCHMARK(BM_strcmp);
