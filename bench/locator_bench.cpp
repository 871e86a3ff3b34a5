// Locator bytes to hexadecimal text (keln_locatortochar) beside a
// table-driven hexadecimal loop over the same bytes: 1024 locators of 16
// to 128 bytes.  Before anything is timed, both must give the same text
// for every locator.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kel_conv.h"
#include "kel_locator.h"
#include "tbxintl.h"

namespace {

// Aborting ends the process before any timing is printed, so no figures appear for conversions
// that differ.
void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

// Bounds each locator's byte count and sizes the text buffers at two digits a byte: 128 bytes need
// 256 characters, with no room for a terminator.
constexpr int32_t kMaxBytes = 128;

int32_t ours(kel_context *ctx, const kel_locator &loc, char *out) {
    static const kel_datafmt sf = [] {
        kel_datafmt f{};
        f.datatype = KEL_LOCATOR_IMAGE;
        return f;
    }();
    kel_datafmt df{};
    df.datatype = 0;
    df.maxlength = 2 * kMaxBytes;
    // The return code is dropped. Should the call leave rl at 0, the set-up's length comparison
    // fails, since the peer returns at least 32.
    int32_t rl = 0;
    keln_locatortochar(ctx, &sf, &loc, &df, out, &rl);
    return rl;
}

int32_t peer(const kel_locator &loc, char *out) {
    static const char digits[] = "0123456789abcdef";
    const auto *b = static_cast<const uint8_t *>(loc.bytes);
    for (int32_t i = 0; i < loc.byte_count; ++i) {
        // The high half of the byte goes first: 0xA7 becomes 'a', then '7'.
        out[2 * i] = digits[b[i] >> 4];
        out[2 * i + 1] = digits[b[i] & 15];
    }
    return 2 * loc.byte_count;
}

struct Setup {
    kel_context ctx{};
    std::vector<kel_locator> locs = std::vector<kel_locator>(1024);
    int64_t bytes = 0;
    Setup() {
        std::mt19937 rng(123);
        for (kel_locator &l : locs) {
            l.magic = KEL_LOCATOR_MAGIC;
            l.datatype = KEL_LOCATOR_IMAGE;
            // The remainder runs from 0 to 112, so the count runs from 16 to kMaxBytes and the
            // text fits the buffers.
            l.byte_count = uint16_t(16 + rng() % (kMaxBytes - 15));
            l.bytes = keln_malloc(l.byte_count);
            for (int i = 0; i < l.byte_count; ++i) static_cast<uint8_t *>(l.bytes)[i] = uint8_t(rng());
            bytes += l.byte_count;
            char a[2 * kMaxBytes], b[2 * kMaxBytes];
            const int32_t na = ours(&ctx, l, a), nb = peer(l, b);
            // The lengths are compared first, so memcmp reads only characters that both sides
            // report as written.
            check(na == nb && std::memcmp(a, b, size_t(na)) == 0, "hexadecimal texts");
        }
    }
    ~Setup() {
        for (kel_locator &l : locs) kel__locator_clear(&l);
    }
};

// Built on the first call, which both benchmarks make ahead of their timed loops, and shared by
// them afterwards.
Setup &setup() {
    static Setup s;
    return s;
}

void BM_LocatorToChar(benchmark::State &state) {
    Setup &s = setup();
    char out[2 * kMaxBytes];
    for (auto _ : state)
        for (const kel_locator &l : s.locs) {
            benchmark::DoNotOptimize(ours(&s.ctx, l, out));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    // One iteration converts all the locators, so the rate counts source bytes, not the digits
    // written.
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
}
BENCHMARK(BM_LocatorToChar);

void BM_LocatorHexTableLoop(benchmark::State &state) {
    Setup &s = setup();
    char out[2 * kMaxBytes];
    for (auto _ : state)
        for (const kel_locator &l : s.locs) {
            benchmark::DoNotOptimize(peer(l, out));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
}
BENCHMARK(BM_LocatorHexTableLoop);

}  // namespace
