// The 4- and 8-byte text-to-integer readers beside std::from_chars and
// strtol/strtoll, on the same texts: 1024 decimal numbers of 1 to 10 (or
// 19) digits, a third of them negative.  Before anything is timed, all
// three must read every text to the same value.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kel_numtext.h"

namespace {

struct Texts {
    std::string buf;              // the numbers, each followed by a NUL for strtol
    // Offsets rather than pointers, because buf may move its storage while make_texts still
    // appends to it.
    std::vector<size_t> start;    // offset of each number
    std::vector<int32_t> len;     // its length without the NUL
};

Texts make_texts(int max_digits, uint64_t limit) {
    std::mt19937_64 rng(12345);
    Texts t;
    for (int i = 0; i < 1024; ++i) {
        // Draws the digit count first, so short numbers are as frequent as long ones; a plain draw
        // of the value would give nearly all texts the full length.
        const int digits = 1 + int(rng() % uint64_t(max_digits));
        uint64_t v = 0;
        // Nineteen digits make at most 10^19 - 1, which is below 2^64, so v cannot wrap.
        for (int d = 0; d < digits; ++d) v = v * 10 + rng() % 10;
        // Brings v into [0, limit - 1], so that it and its negative both fit the signed type:
        // 9999999999 becomes 1410065411 for the 32-bit limit.
        v %= limit;
        std::string s = i % 3 == 0 ? "-" : "";
        s += std::to_string(v);
        t.start.push_back(t.buf.size());
        // Taken before the NUL is appended, so the readers that go by length never see it.
        t.len.push_back(int32_t(s.size()));
        t.buf += s;
        t.buf += '\0';
    }
    return t;
}

const Texts &texts32() {
    static const Texts t = make_texts(10, 2147483647u);
    return t;
}
const Texts &texts64() {
    static const Texts t = make_texts(19, 9223372036854775807u);
    return t;
}

// Each iteration reads the whole set through one reader and adds up the results, so that no read
// can be discarded as unused. Signed results are converted to uint64_t first, because signed
// overflow would be undefined where unsigned wrapping is not.
template <class Read>
void run(benchmark::State &state, const Texts &t, Read read) {
    for (auto _ : state) {
        uint64_t sum = 0;  // wraps, unsigned
        for (size_t i = 0; i < t.start.size(); ++i) sum += uint64_t(read(t.buf.data() + t.start[i], t.len[i]));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.start.size()));
}

// This and the readers below return int64_t and take a pointer and a length, so that run and
// peers_agree can use any of them.
int64_t kel_i4(const char *p, int32_t n) {
    int32_t v;
    kel__chtoi4_mb(p, n, &v, nullptr);
    return v;
}
int64_t fc_i4(const char *p, int32_t n) {
    // from_chars leaves v unchanged when it finds no number, so v needs a value of its own.
    int32_t v = 0;
    std::from_chars(p, p + n, v);
    return v;
}
// Ignores the length and depends on the NUL after each number to stop.
int64_t strtol_i4(const char *p, int32_t) { return std::strtol(p, nullptr, 10); }
int64_t kel_i8(const char *p, int32_t n) {
    int64_t v;
    kel__chtoi8_mb(p, n, &v, nullptr);
    return v;
}
int64_t fc_i8(const char *p, int32_t n) {
    int64_t v = 0;
    std::from_chars(p, p + n, v);
    return v;
}
int64_t strtoll_i8(const char *p, int32_t) { return std::strtoll(p, nullptr, 10); }

void BM_kel_chtoi4(benchmark::State &s) { run(s, texts32(), kel_i4); }
void BM_from_chars_i32(benchmark::State &s) { run(s, texts32(), fc_i4); }
void BM_strtol_i32(benchmark::State &s) { run(s, texts32(), strtol_i4); }
void BM_kel_chtoi8(benchmark::State &s) { run(s, texts64(), kel_i8); }
void BM_from_chars_i64(benchmark::State &s) { run(s, texts64(), fc_i8); }
void BM_strtoll_i64(benchmark::State &s) { run(s, texts64(), strtoll_i8); }

bool peers_agree() {
    for (const Texts *t : {&texts32(), &texts64()}) {
        // Comparing addresses is enough, as texts64 returns the same static object on each call.
        const bool wide = t == &texts64();
        for (size_t i = 0; i < t->start.size(); ++i) {
            const char *p = t->buf.data() + t->start[i];
            const int32_t n = t->len[i];
            const int64_t a = wide ? kel_i8(p, n) : kel_i4(p, n);
            const int64_t b = wide ? fc_i8(p, n) : fc_i4(p, n);
            const int64_t c = wide ? strtoll_i8(p, n) : strtol_i4(p, n);
            if (a != b || a != c) return false;
        }
    }
    return true;
}

// The initialiser runs before main, so a disagreement ends the program before any benchmark
// starts. It can call texts32 and texts64 this early because each builds its static on first use,
// which also keeps that work out of the timed loops.
const bool kChecked = [] {
    if (!peers_agree()) {
        std::fprintf(stderr, "chtoint_bench: results differ from std::from_chars or strtol\n");
        std::exit(1);
    }
    return true;
}();

}  // namespace

BENCHMARK(BM_kel_chtoi4);
BENCHMARK(BM_from_chars_i32);
BENCHMARK(BM_strtol_i32);
BENCHMARK(BM_kel_chtoi8);
BENCHMARK(BM_from_chars_i64);
BENCHMARK(BM_strtoll_i64);
