// The conversions of integers and binary values beside the peers that do
// the same job, on the same 1024 values each:
//   - i4 and i8 to character text beside std::to_chars into the same room;
//   - i8 to i4 (a narrowing member) beside std::clamp and a cast;
//   - i8 to exact numeric (precision 30, scale 4) beside GMP: mpz_set_si,
//     the scaling by 10^4, mpz_export of the magnitude;
//   - 64-byte binary values to hexadecimal text beside a table-driven loop;
//   - a member called through kel_conv_func beside the direct call.
// Before anything is timed, each pair must agree on every value.

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kel_conv.h"
#include "kel_numeric.h"

namespace {

// An explicit test rather than assert, so it still stops the program in builds that define NDEBUG.
void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

// Owns the conversion context: initialised once, with any result but 1 fatal, and freed by the
// destructor.
struct Setup {
    kel_context ctx{};
    Setup() {
        if (kel_conv_init(&ctx) != 1) std::abort();
    }
    ~Setup() { kel_conv_free(&ctx); }
};

// The first caller creates the context and all later ones share it. It lives until exit, so
// pointers to its ctx may be kept across benchmarks.
Setup &setup() {
    static Setup s;
    return s;
}

// Values of every length of text, both signs.
template <class T>
std::vector<T> values(uint64_t seed) {
    // A fixed seed per caller makes the values repeatable, so a member and its peer work on equal
    // input.
    std::mt19937_64 rng(seed);
    std::vector<T> v;
    for (int i = 0; i < 1024; ++i) {
        // Picks a width of 1 to 31 bits for int32_t, or 1 to 63 for int64_t. Drawing the width
        // first gives short numbers as often as long ones; plain random integers would nearly all
        // have the full number of digits.
        const int bits = 1 + int(rng() % (8 * sizeof(T) - 1));
        // The shift is between 1 and 63, never the undefined 64. With bits = 5 it leaves 0 to 31.
        // The sign bit stays clear, so x is not negative.
        T x = T(rng() >> (64 - bits));
        // Every third value is negated. This cannot overflow, because x is never negative and the
        // type's minimum is never produced.
        v.push_back(i % 3 == 0 ? T(-x) : x);
    }
    return v;
}

// Fields not set here are zero. Being constexpr lets ours_text build its formats at compile time.
constexpr kel_datafmt fmt(kel_datatype t, int32_t maxlength = 0) {
    kel_datafmt f{};
    f.datatype = t;
    f.maxlength = maxlength;
    return f;
}

// ---- Integers to text -------------------------------------------------------

template <class T>
int32_t ours_text(kel_context *ctx, kel_conv_fn fn, kel_datatype src_type, T v, char *out, int32_t room) {
    // A caller's column: the formats are made once.
    static constexpr kel_datafmt sf8 = fmt(8), sf30 = fmt(30), df11 = fmt(0, 11), df20 = fmt(0, 20);
    int32_t rl = 0;
    // Only the pairs used below are told apart: type 8 or else 30, room 11 or else 20. A further
    // type or room would need its own format here. The rooms fit the longest texts, such as
    // -2147483647 with 11 characters.
    fn(ctx, src_type == 8 ? &sf8 : &sf30, &v, room == 11 ? &df11 : &df20, out, &rl);
    return rl;
}

// std::to_chars writes no terminator, so the length is the only mark of where the text ends. A
// text that does not fit gives 0.
template <class T>
int32_t peer_text(T v, char *out, int32_t room) {
    const auto r = std::to_chars(out, out + room, v);
    return r.ec == std::errc() ? int32_t(r.ptr - out) : 0;
}

// The static list exists once per T, not once per argument set. The first call's fn, type and room
// decide what is checked, and later calls ignore theirs, so all callers with the same T must pass
// the same arguments.
template <class T>
const std::vector<T> &text_values(kel_conv_fn fn, kel_datatype src_type, int32_t room) {
    static const std::vector<T> vals = [&] {
        std::vector<T> v = values<T>(sizeof(T));
        for (T x : v) {
            char a[32], b[32];
            const int32_t na = ours_text(&setup().ctx, fn, src_type, x, a, room), nb = peer_text(x, b, room);
            // The lengths are compared first, so memcmp reads only bytes that both sides have
            // written.
            check(na == nb && std::memcmp(a, b, size_t(na)) == 0, "integer texts");
        }
        return v;
    }();
    return vals;
}

void BM_I4ToChar(benchmark::State &state) {
    const auto &v = text_values<int32_t>(&keln_i4tochar, 8, 11);
    // Fetched once outside the loop, which keeps the static's initialisation test out of each
    // conversion.
    kel_context *ctx = &setup().ctx;
    char out[32];
    for (auto _ : state)
        for (int32_t x : v) benchmark::DoNotOptimize(ours_text(ctx, &keln_i4tochar, 8, x, out, 11));
    // One iteration converts the whole list, so the items are iterations times 1024 and the rate
    // reads per value.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_I4ToChar);

void BM_ToCharsInt32(benchmark::State &state) {
    const auto &v = text_values<int32_t>(&keln_i4tochar, 8, 11);
    char out[32];
    for (auto _ : state)
        for (int32_t x : v) {
            benchmark::DoNotOptimize(peer_text(x, out, 11));
            // The buffer is never read afterwards. This and the clobber make its contents count as
            // used, so the character stores cannot be dropped.
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_ToCharsInt32);

void BM_I8ToChar(benchmark::State &state) {
    const auto &v = text_values<int64_t>(&keln_i8tochar, 30, 20);
    kel_context *ctx = &setup().ctx;
    char out[32];
    for (auto _ : state)
        for (int64_t x : v) benchmark::DoNotOptimize(ours_text(ctx, &keln_i8tochar, 30, x, out, 20));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_I8ToChar);

void BM_ToCharsInt64(benchmark::State &state) {
    const auto &v = text_values<int64_t>(&keln_i8tochar, 30, 20);
    char out[32];
    for (auto _ : state)
        for (int64_t x : v) {
            benchmark::DoNotOptimize(peer_text(x, out, 20));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_ToCharsInt64);

// ---- Narrowing ----------------------------------------------------------------

// Both sides do the same job: read the value from memory, narrow it, store
// it, report whether it was clamped.
int32_t ours_narrow(kel_context *ctx, const int64_t *v, int32_t *out) {
    static const kel_datafmt sf = fmt(30), df = fmt(8);
    int32_t rl = 0;
    // The return code is passed on, as it is how the member reports clamping and is compared with
    // the peer's.
    return keln_i8toi4(ctx, &sf, v, &df, out, &rl);
}

int32_t peer_narrow(const int64_t *v, int32_t *out) {
    const int64_t x = *v;
    // The template argument is spelled out because x is int64_t and the limits are int, which
    // would defeat deduction.
    const int64_t c = std::clamp<int64_t>(x, INT32_MIN, INT32_MAX);
    *out = int32_t(c);
    // These codes must equal the member's, since narrow_values compares them. For example,
    // 3000000000 is stored as 2147483647 with -101, while 5 is stored unchanged with 1.
    return c == x ? 1 : -101;
}

const std::vector<int64_t> &narrow_values() {
    // Widths of up to 63 bits put roughly half the values outside the int32_t range, so both the
    // clamped and the plain path are checked and timed.
    static const std::vector<int64_t> v = [] {
        std::vector<int64_t> x = values<int64_t>(77);
        for (const int64_t &a : x) {
            int32_t o = 0, p = 0;
            const int32_t ro = ours_narrow(&setup().ctx, &a, &o), rp = peer_narrow(&a, &p);
            check(o == p && ro == rp, "narrowed integers");
        }
        return x;
    }();
    return v;
}

void BM_I8ToI4(benchmark::State &state) {
    const auto &v = narrow_values();
    kel_context *ctx = &setup().ctx;
    for (auto _ : state)
        for (const int64_t &x : v) {
            const int64_t *in = &x;
            int32_t out;
            // Hiding the pointer's origin forces a real load from memory for every value, which is
            // part of the job being compared.
            benchmark::DoNotOptimize(in);
            const int32_t rc = ours_narrow(ctx, in, &out);
            benchmark::DoNotOptimize(out);
            benchmark::DoNotOptimize(rc);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_I8ToI4);

void BM_ClampCast(benchmark::State &state) {
    const auto &v = narrow_values();
    for (auto _ : state)
        for (const int64_t &x : v) {
            const int64_t *in = &x;
            int32_t out;
            benchmark::DoNotOptimize(in);
            const int32_t rc = peer_narrow(in, &out);
            benchmark::DoNotOptimize(out);
            benchmark::DoNotOptimize(rc);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_ClampCast);

// ---- i8 to exact numeric ---------------------------------------------------------

constexpr int32_t kPrec = 30, kScale = 4;

// Converts to precision 30 and scale 4, so 7 is held as the magnitude 70000. The widest input has
// 19 digits, which with 4 more stays within the precision.
void ours_num(int64_t v, kel_numeric *n) {
    // fmt() has no parameters for precision and scale, so a lambda adds them once, on the first
    // call.
    static const kel_datafmt df = [] {
        kel_datafmt f = fmt(16);
        f.precision = kPrec;
        f.scale = kScale;
        return f;
    }();
    static const kel_datafmt sf = fmt(30);
    int32_t rl = 0;
    keln_i8tonum(&setup().ctx, &sf, &v, &df, n, &rl);
}

// The same bytes through GMP: sign byte, magnitude x 10^4 big-endian,
// right-aligned in the used length.
struct Gmp {
    // z is reused from run to run, so its storage is normally not allocated again for each value.
    mpz_t z, scale;
    Gmp() {
        mpz_init(z);
        mpz_init_set_ui(scale, 10000);
    }
    ~Gmp() {
        mpz_clear(z);
        mpz_clear(scale);
    }
    void run(int64_t v, uint8_t *array, int32_t len) {
        // mpz_set_si takes a long, so the full range of v needs a 64-bit long.
        mpz_set_si(z, long(v));
        mpz_mul(z, z, scale);
        size_t count = 0;
        uint8_t mag[32];
        // Writes single bytes, most significant first, and ignores the sign. A value below 2^63
        // times 10^4 needs at most 10 bytes, well within mag. Zero writes nothing and sets count
        // to 0.
        mpz_export(mag, &count, 1, 1, 1, 0, z);
        std::memset(array, 0, size_t(len));
        array[0] = mpz_sgn(z) < 0 ? 1 : 0;
        // Right-aligns the magnitude over the zeros set above. For v = -3 the product 30000 is
        // 0x7530, so array[0] is 1, the last two bytes are 75 and 30, and the rest stay 0.
        std::memcpy(array + len - count, mag, count);
    }
};

const std::vector<int64_t> &num_values() {
    static const std::vector<int64_t> v = [] {
        std::vector<int64_t> x = values<int64_t>(5);
        Gmp g;
        // Only this many bytes are compared, because run() fills no more of peer than that.
        const int32_t len = keln_num_getlen(kPrec);
        for (int64_t a : x) {
            kel_numeric n{};
            uint8_t peer[KEL_NUM_MAXLEN];
            ours_num(a, &n);
            g.run(a, peer, len);
            check(std::memcmp(n.array, peer, size_t(len)) == 0, "exact numerics");
        }
        return x;
    }();
    return v;
}

void BM_I8ToNum(benchmark::State &state) {
    const auto &v = num_values();
    kel_numeric n{};
    for (auto _ : state)
        for (int64_t x : v) {
            ours_num(x, &n);
            benchmark::DoNotOptimize(n);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_I8ToNum);

void BM_GmpScaleExport(benchmark::State &state) {
    const auto &v = num_values();
    // Set up outside the loop, so mpz_init and mpz_clear are not timed.
    Gmp g;
    uint8_t out[KEL_NUM_MAXLEN];
    const int32_t len = keln_num_getlen(kPrec);
    for (auto _ : state)
        for (int64_t x : v) {
            g.run(x, out, len);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_GmpScaleExport);

// ---- Binary to hexadecimal text ------------------------------------------------------

constexpr int32_t kBinBytes = 64;

const std::vector<uint8_t> &bin_values();

int32_t ours_hex(const uint8_t *bytes, char *out) {
    // Each byte becomes two characters, so 64 bytes need a room of 128.
    static const kel_datafmt sf = fmt(1, kBinBytes), df = fmt(0, 2 * kBinBytes);
    int32_t rl = 0;
    keln_bintochar(&setup().ctx, &sf, bytes, &df, out, &rl);
    return rl;
}

int32_t peer_hex(const uint8_t *bytes, char *out) {
    // Lower case is required, as bin_values compares the two texts byte for byte.
    static const char digits[] = "0123456789abcdef";
    for (int32_t i = 0; i < kBinBytes; ++i) {
        // The high half of the byte goes first: 0xa7 gives 'a', then '7'.
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return 2 * kBinBytes;
}

const std::vector<uint8_t> &bin_values() {
    static const std::vector<uint8_t> v = [] {
        std::mt19937_64 rng(150);
        // The 1024 values lie end to end in one block, value i starting at i * 64.
        std::vector<uint8_t> x(size_t(kBinBytes) * 1024);
        for (uint8_t &b : x) b = uint8_t(rng());
        for (size_t i = 0; i < 1024; ++i) {
            char a[2 * kBinBytes], b[2 * kBinBytes];
            check(ours_hex(&x[i * kBinBytes], a) == peer_hex(&x[i * kBinBytes], b) &&
                      std::memcmp(a, b, sizeof a) == 0,
                  "hexadecimal texts");
        }
        return x;
    }();
    return v;
}

void BM_BinToChar(benchmark::State &state) {
    const auto &v = bin_values();
    char out[2 * kBinBytes];
    for (auto _ : state)
        for (size_t i = 0; i < 1024; ++i) {
            benchmark::DoNotOptimize(ours_hex(&v[i * kBinBytes], out));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    // Counts the 65536 input bytes of each iteration, not the 131072 characters written.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_BinToChar);

void BM_HexTableLoop(benchmark::State &state) {
    const auto &v = bin_values();
    char out[2 * kBinBytes];
    for (auto _ : state)
        for (size_t i = 0; i < 1024; ++i) {
            benchmark::DoNotOptimize(peer_hex(&v[i * kBinBytes], out));
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_HexTableLoop);

// ---- Dispatch ----------------------------------------------------------------------

void BM_DirectI4ToI8(benchmark::State &state) {
    // The same seed as in BM_DispatchedI4ToI8, so both convert equal values.
    const std::vector<int32_t> v = values<int32_t>(9);
    const kel_datafmt sf = fmt(8), df = fmt(30);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t x : v) {
            int64_t out = 0;
            int32_t rl = 0;
            keln_i4toi8(&setup().ctx, &sf, &x, &df, &out, &rl);
            // Summing makes every result matter without a barrier per value. 1024 values of at
            // most 31 bits stay far below the int64_t limit.
            sum += out;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_DirectI4ToI8);

void BM_DispatchedI4ToI8(benchmark::State &state) {
    const std::vector<int32_t> v = values<int32_t>(9);
    const kel_datafmt sf = fmt(8), df = fmt(30);
    kel_context *ctx = &setup().ctx;
    // Confirms that the lookup yields the very function the direct benchmark calls, so the two
    // differ in how it is reached and not in the conversion.
    check(kel_conv_func(ctx, 8, 30) == &keln_i4toi8, "the cell and the member");
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t x : v) {
            int64_t out = 0;
            int32_t rl = 0;
            // The lookup is deliberately inside the loop: its cost and the indirect call are what
            // this measures. Keeping the pointer in a variable would leave only the call.
            kel_conv_func(ctx, 8, 30)(ctx, &sf, &x, &df, &out, &rl);
            sum += out;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_DispatchedI4ToI8);

}  // namespace
