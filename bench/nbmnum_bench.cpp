// The no-bounds exact-numeric text beside GMP: kelnb_numtochar and
// mpz_get_str on the same 1024 integers of 38 or 77 digits, both signs.
// Before anything is timed, the two texts must agree on every value.

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kel_nobounds.h"
#include "kel_numeric.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

// One value in both forms: the sign byte and magnitude at the used length
// of `precision`, and the GMP integer.
struct Value {
    uint8_t bytes[KEL_NUM_MAXLEN];
    int32_t len;
    mpz_t z;
};

struct Values {
    std::vector<Value> v;
    int32_t precision;
    explicit Values(int32_t precision_) : v(1024), precision(precision_) {
        // Seeding with the precision makes each run time the same integers, while 38 and 77 digits
        // get different sequences.
        std::mt19937_64 rng{uint64_t(precision_)};
        const int32_t len = keln_num_getlen(precision);
        for (Value &x : v) {
            // The first digit comes from 1 to 9, so the value has exactly `precision` digits and
            // GMP prints no fewer.
            std::string digits(1, char('1' + rng() % 9));
            while (int32_t(digits.size()) < precision) digits += char('0' + rng() % 10);
            const bool neg = (rng() & 1) != 0;
            mpz_init_set_str(x.z, digits.c_str(), 10);
            if (neg) mpz_neg(x.z, x.z);
            std::memset(x.bytes, 0, sizeof x.bytes);
            size_t count = 0;
            // mpz_export ignores the sign and writes the most significant byte first; `count`
            // receives the bytes written, which can be fewer than len - 1 and then need shifting.
            mpz_export(x.bytes + 1, &count, 1, 1, 1, 0, x.z);
            // Right-align the magnitude in the used length.
            std::memmove(x.bytes + len - count, x.bytes + 1, count);
            // This must follow the move: it clears the leading gap, where the unshifted bytes may
            // still lie. With count equal to len - 1 both steps change nothing.
            std::memset(x.bytes + 1, 0, size_t(len - 1) - count);
            x.bytes[0] = neg ? 1 : 0;
            x.len = len;
        }
    }
    ~Values() {
        for (Value &x : v) mpz_clear(x.z);
    }
};

int32_t ours(Value &x, int32_t precision, char *out, int32_t room) {
    static const kelnb_conv_ctx ctx{};
    kelnb_value src{};
    src.len_bytes = x.len;
    src.precision = uint8_t(precision);
    src.scale = 0;
    src.data = x.bytes;
    kelnb_value dst{};
    dst.maxlen_bytes = room;
    dst.data = reinterpret_cast<uint8_t *>(out);
    kelnb_numtochar(&ctx, &src, &dst);
    return dst.len_bytes;
}

// The first call builds both sets, and each set is checked once, on its first use. A precision
// other than 38 selects the 77-digit set.
Values &values(int32_t precision) {
    static Values v38(38), v77(77);
    Values &v = precision == 38 ? v38 : v77;
    static bool checked[2] = {false, false};
    bool &done = checked[precision == 38 ? 0 : 1];
    if (!done) {
        for (Value &x : v.v) {
            char a[100], b[100];
            const int32_t n = ours(x, precision, a, 100);
            mpz_get_str(b, 10, x.z);
            // The lengths are compared first, so memcmp reads no further than both texts reach.
            check(n == int32_t(std::strlen(b)) && std::memcmp(a, b, size_t(n)) == 0, "exact-numeric texts");
        }
        done = true;
    }
    return v;
}

void BM_NbNumToChar(benchmark::State &state) {
    const int32_t p = int32_t(state.range(0));
    Values &v = values(p);
    char out[100];
    for (auto _ : state)
        for (Value &x : v.v) {
            benchmark::DoNotOptimize(ours(x, p, out, 100));
            // Just the returned length is kept by DoNotOptimize; the clobber makes the compiler
            // treat the text in `out` as read, so its writes stay in the loop.
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}

void BM_NbGmpGetStr(benchmark::State &state) {
    Values &v = values(int32_t(state.range(0)));
    char out[100];
    for (auto _ : state)
        for (Value &x : v.v) {
            benchmark::DoNotOptimize(mpz_get_str(out, 10, x.z));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}

}  // namespace

BENCHMARK(BM_NbNumToChar)->Arg(38)->Arg(77);
BENCHMARK(BM_NbGmpGetStr)->Arg(38)->Arg(77);
