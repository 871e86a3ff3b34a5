// The older exact-numeric members beside a direct call of the typed member
// they wrap: kel_numtoi4, kel_i4tonum and kel_numtochar against
// keln_numtoi4, keln_i4tonum and keln_numtochar with the caller's own
// context and formats, on the same 1024 values.  What the wrapper adds is
// its zeroed frame and the code translation.  Before anything is timed,
// both must give the same bytes for every value.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kel_conv.h"
#include "kel_numeric.h"
#include "kel_oldconv.h"

namespace {

// Times three exact-numeric conversions twice each, once through the older member and once through
// the typed member with a caller's context and formats, over one shared set of 1024 numerics and
// 1024 integers. values() builds that set at its first call, and the timed loops only read it.
// Typed carries the context and the two formats that a typed call needs. setup_check runs both
// sides on every value and aborts through check at the first difference; the BM_Old functions call
// it ahead of their loops.
void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

// 1024 numerics of precision 12, scale 2, in the range of a 4-byte integer
// (their integer parts), both signs; and 1024 integers.
struct Values {
    std::vector<kel_numeric> nums;
    std::vector<int32_t> ints;
    Values() : nums(1024), ints(1024) {
        std::mt19937_64 rng{126};
        for (size_t i = 0; i < nums.size(); ++i) {
            std::string text = (rng() & 1) ? "-" : "";
            // The integer part is at most 1999999999, below the int32_t limit of 2147483647. The
            // fraction is drawn from 10 to 99, so it has two digits, as scale 2 needs; a drawn 5
            // would print as .5 and mean fifty hundredths.
            text += std::to_string(rng() % 2000000000) + "." + std::to_string(10 + rng() % 90);
            kel_numeric &n = nums[i];
            n = kel_numeric{};
            n.precision = 12;
            n.scale = 2;
            uint8_t *data = n.array;
            int32_t len = keln_num_getlen(12);
            check(kel__subchartoexctnume(text.data(), int32_t(text.size()), &data, &len, &n.precision, &n.scale,
                                         0) == KEL_NUM_OK,
                  "the setup texts and the engine");
            // The low 32 bits of the draw cover the whole int32_t range. Even -2147483648 has ten
            // digits, which with two decimals fills precision 12 exactly.
            ints[i] = int32_t(rng());
        }
    }
};

const Values &values() {
    static const Values v;
    return v;
}

// Everything not set by the constructor stays zero, the context included. In the calls below, 16
// with 35 goes with a kel_numeric, 8 with 4 with an int32_t, and 0 with 32 with a char array of
// 32.
struct Typed {
    kel_context ctx{};
    kel_datafmt src{};
    kel_datafmt dst{};
    Typed(kel_datatype s, int32_t smax, kel_datatype d, int32_t dmax, int32_t p = 0, int32_t sc = 0) {
        src.datatype = s;
        src.maxlength = smax;
        dst.datatype = d;
        dst.maxlength = dmax;
        dst.precision = p;
        dst.scale = sc;
    }
};

void setup_check() {
    const Values &v = values();
    Typed toi4(16, 35, 8, 4), tonum(8, 4, 16, 35, 12, 2), tochar(16, 35, 0, 32);
    for (size_t i = 0; i < v.nums.size(); ++i) {
        int32_t a = 0, b = 0, rl = 0;
        // The older member reports success as the byte count of its result, here 4, while the
        // typed one returns 1.
        check(kel_numtoi4(&v.nums[i], 35, &a, 4) == 4, "kel_numtoi4's result");
        check(keln_numtoi4(&toi4.ctx, &toi4.src, &v.nums[i], &toi4.dst, &b, &rl) == 1 && a == b,
              "kel_numtoi4 and keln_numtoi4");
        // Both results start zeroed because the memcmp below covers the whole struct, including
        // bytes that a conversion may leave unwritten.
        kel_numeric na{}, nb{};
        const int32_t ra = kel_i4tonum(&v.ints[i], 4, &na, 35, 12, 2);
        const int32_t rb = keln_i4tonum(&tonum.ctx, &tonum.src, &v.ints[i], &tonum.dst, &nb, &rl);
        // This is the code translation: a typed result of 1 must appear as the length 35, and any
        // other as -1. The bytes must match in both cases.
        check((rb == 1 ? ra == 35 : ra == -1) && std::memcmp(&na, &nb, sizeof na) == 0,
              "kel_i4tonum and keln_i4tonum");
        char ta[32], tb[32];
        // With -1 as the room, the returned length must equal the typed member's rl. It is
        // compared before memcmp uses it, and only that many bytes count, since ta and tb start
        // uninitialized.
        const int32_t la = kel_numtochar(&v.nums[i], 35, ta, -1);
        check(keln_numtochar(&tochar.ctx, &tochar.src, &v.nums[i], &tochar.dst, tb, &rl) == 1 && la == rl &&
                  std::memcmp(ta, tb, size_t(la)) == 0,
              "kel_numtochar and keln_numtochar");
    }
}

void BM_OldNumToI4(benchmark::State &state) {
    setup_check();
    const Values &v = values();
    int32_t out = 0;
    for (auto _ : state) {
        for (const kel_numeric &n : v.nums) benchmark::DoNotOptimize(kel_numtoi4(&n, 35, &out, 4));
        // One barrier for each pass over the 1024 values keeps the stores to out without adding a
        // barrier to each conversion.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.nums.size()));
}
BENCHMARK(BM_OldNumToI4);

void BM_TypedNumToI4(benchmark::State &state) {
    const Values &v = values();
    // The formats are built once, outside the loop, so this side does not pay for setting up a
    // frame on each call.
    Typed t(16, 35, 8, 4);
    int32_t out = 0, rl = 0;
    for (auto _ : state) {
        for (const kel_numeric &n : v.nums)
            benchmark::DoNotOptimize(keln_numtoi4(&t.ctx, &t.src, &n, &t.dst, &out, &rl));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.nums.size()));
}
BENCHMARK(BM_TypedNumToI4);

void BM_OldI4ToNum(benchmark::State &state) {
    setup_check();
    const Values &v = values();
    kel_numeric out{};
    for (auto _ : state) {
        for (const int32_t &x : v.ints) benchmark::DoNotOptimize(kel_i4tonum(&x, 4, &out, 35, 12, 2));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.ints.size()));
}
BENCHMARK(BM_OldI4ToNum);

void BM_TypedI4ToNum(benchmark::State &state) {
    const Values &v = values();
    Typed t(8, 4, 16, 35, 12, 2);
    kel_numeric out{};
    int32_t rl = 0;
    for (auto _ : state) {
        for (const int32_t &x : v.ints) benchmark::DoNotOptimize(keln_i4tonum(&t.ctx, &t.src, &x, &t.dst, &out, &rl));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.ints.size()));
}
BENCHMARK(BM_TypedI4ToNum);

void BM_OldNumToChar(benchmark::State &state) {
    setup_check();
    const Values &v = values();
    char out[32];
    for (auto _ : state) {
        for (const kel_numeric &n : v.nums) benchmark::DoNotOptimize(kel_numtochar(&n, 35, out, 32));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.nums.size()));
}
BENCHMARK(BM_OldNumToChar);

// The typed member with the flag that blank-pads to the room, as the
// older char form does.
void BM_TypedNumToChar(benchmark::State &state) {
    const Values &v = values();
    Typed t(16, 35, 0, 32);
    // The older call timed above gets a room of 32, so this side must also fill 32 bytes to do
    // equal work. setup_check compares the unpadded texts instead.
    t.dst.format = KEL_FMT_PADBLANK;
    char out[32];
    int32_t rl = 0;
    for (auto _ : state) {
        for (const kel_numeric &n : v.nums)
            benchmark::DoNotOptimize(keln_numtochar(&t.ctx, &t.src, &n, &t.dst, out, &rl));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.nums.size()));
}
BENCHMARK(BM_TypedNumToChar);

}  // namespace
