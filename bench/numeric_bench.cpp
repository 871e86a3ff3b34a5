// The exact-numeric engine beside GMP (mpz_t on the same integers) for 38-
// and 77-digit addition, multiplication, division and text in and out, and
// 8-byte money beside plain __int128 arithmetic.

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kel_money.h"
#include "kel_numeric.h"

namespace {

// A value parsed by the engine, at scale 0.
struct Val {
    // `e.data` points into this object's own area, so a copied Val would still refer to the
    // source's bytes. Build each one in place and keep it alive as long as its `e` is used.
    uint8_t area[33];
    kel_exctnume e{};
    explicit Val(const std::string &digits, int32_t precision = 77) {
        // The parser takes the pointer, length, precision and scale by address. They go in as the
        // room of 33 bytes and the limits, and whatever they hold afterwards is put into `e`. The
        // initial scale of 0 fits the whole-number texts used here.
        uint8_t *data = area;
        int32_t len = 33;
        uint8_t p = static_cast<uint8_t>(precision), s = 0;
        if (kel__subchartoexctnume(digits.c_str(), static_cast<int32_t>(digits.size()), &data, &len, &p, &s, 0) != 0) {
            std::fprintf(stderr, "numeric_bench: cannot parse %s\n", digits.c_str());
            std::exit(1);
        }
        e.len_bytes = len;
        e.precision = p;
        e.scale = s;
        e.data = area;
    }
};

// The digits run from 1 to 9, so no operand starts with a zero or can be a zero divisor. With n =
// 3 and seed 1 the text is "297".
std::string digits(int32_t n, int32_t seed) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += static_cast<char>('1' + (i * 7 + seed) % 9);
    return s;
}

std::string text(const kel_exctnume &e) {
    char buf[KEL_NUM_TEXT_MAX];
    const int32_t start = kel__subexctnumetochar(&e, buf, sizeof buf);
    // A negative start means that no text was made. The empty string can never equal GMP's digits,
    // so peers_agree reports such a failure as a mismatch.
    return start < 0 ? "" : std::string(buf + start, buf + sizeof buf);
}

// Operands per size: add (n-1 digits twice), mul (half and half), div (n by n/2).
struct Operands {
    std::string add_a, add_b, mul_a, mul_b, div_a, div_b;
};
// Each operand has its own seed, so no two share a digit pattern. For n = 77 the sizes are 76 and
// 76, 38 and 39, 77 and 38, which keeps sums and products within 77 digits.
Operands operands(int32_t n) {
    return {digits(n - 1, 1), digits(n - 1, 2), digits(n / 2, 3), digits(n - n / 2, 4), digits(n, 5), digits(n / 2, 6)};
}

// The numeric values double as benchmark arguments and are cast back from state.range(0), so the
// order here must match the argument comment at the registrations.
enum Op { kAdd, kMul, kDiv };

// Both sides agree on every operation before anything is timed.
bool peers_agree(int32_t n) {
    const Operands o = operands(n);
    mpz_t a, b, r;
    mpz_inits(a, b, r, nullptr);
    bool ok = true;
    for (Op op : {kAdd, kMul, kDiv}) {
        const std::string &x = op == kAdd ? o.add_a : op == kMul ? o.mul_a : o.div_a;
        const std::string &y = op == kAdd ? o.add_b : op == kMul ? o.mul_b : o.div_b;
        // `d` is parsed from "0" so that its descriptor already points at an area the operation
        // can write into.
        Val va(x), vb(y), d("0");
        mpz_set_str(a, x.c_str(), 10);
        mpz_set_str(b, y.c_str(), 10);
        int32_t code;
        // The comma operator runs both sides in one branch, so the engine's code and GMP's r
        // always belong to the same operation.
        if (op == kAdd) code = kel__exctnume_addorsub(&va.e, &vb.e, &d.e, 0), mpz_add(r, a, b);
        else if (op == kMul) code = kel__exctnume_mul(&va.e, &vb.e, &d.e), mpz_mul(r, a, b);
        else code = kel__exctnume_div(&va.e, &vb.e, &d.e, nullptr), mpz_tdiv_q(r, a, b);
        char *g = mpz_get_str(nullptr, 10, r);
        // Success is code 0 here. The text is compared as it stands, so the quotient must print as
        // a plain truncated integer, like mpz_tdiv_q's, with no decimal point.
        ok = ok && code == 0 && text(d.e) == g;
        std::free(g);
    }
    mpz_clears(a, b, r, nullptr);
    // Money against 128-bit arithmetic.
    const kel_mny x{12345, 67890}, y{0, 123456789};
    kel_mny d;
    // A money value is one integer counting ten-thousandths, with `high` above the 32 bits of
    // `low`. The widening comes before the shift so that no high bits are lost.
    const __int128 cx = (__int128(12345) << 32) + 67890, cy = 123456789;
    kel__mnymul(&x, &y, &d);
    // Multiplying two scaled values leaves the factor 10000 in twice, so one is divided out.
    // Adding 5000 first rounds a half up for these positive values: 3 * 5000 = 15000 becomes 20000
    // / 10000 = 2.
    const __int128 prod = (cx * cy + 5000) / 10000;
    ok = ok && ((__int128(d.high) << 32) | d.low) == prod;
    kel__mnydiv(&x, &y, &d);
    // The dividend is scaled before dividing, because the factor would otherwise cancel out. The
    // quotient is truncated, not rounded: 10000 * 10000 / 30000 = 3333.
    ok = ok && ((__int128(d.high) << 32) | d.low) == cx * 10000 / cy;
    return ok;
}

// Evaluated before main, so differing results stop the program before a time is measured.
const bool kChecked = [] {
    if (!peers_agree(38) || !peers_agree(77)) {
        std::fprintf(stderr, "numeric_bench: results differ from GMP\n");
        std::exit(1);
    }
    return true;
}();

void BM_kel(benchmark::State &state) {
    const auto op = static_cast<Op>(state.range(0));
    const Operands o = operands(static_cast<int32_t>(state.range(1)));
    const std::string &x = op == kAdd ? o.add_a : op == kMul ? o.mul_a : o.div_a;
    const std::string &y = op == kAdd ? o.add_b : op == kMul ? o.mul_b : o.div_b;
    // Parsing happens before the loop, so just the operation on ready values is timed.
    Val a(x), b(y), d("0");
    for (auto _ : state) {
        int32_t code;
        // The operation is chosen inside the loop, as in BM_gmp, so both sides pay for the same
        // tests.
        if (op == kAdd) code = kel__exctnume_addorsub(&a.e, &b.e, &d.e, 0);
        else if (op == kMul) code = kel__exctnume_mul(&a.e, &b.e, &d.e);
        else code = kel__exctnume_div(&a.e, &b.e, &d.e, nullptr);
        benchmark::DoNotOptimize(code);
        // The result bytes lie in the area, not in `e`, so the area is what must count as used.
        benchmark::DoNotOptimize(d.area);
    }
}

void BM_gmp(benchmark::State &state) {
    const auto op = static_cast<Op>(state.range(0));
    const Operands o = operands(static_cast<int32_t>(state.range(1)));
    const std::string &x = op == kAdd ? o.add_a : op == kMul ? o.mul_a : o.div_a;
    const std::string &y = op == kAdd ? o.add_b : op == kMul ? o.mul_b : o.div_b;
    mpz_t a, b, r;
    mpz_inits(a, b, r, nullptr);
    mpz_set_str(a, x.c_str(), 10);
    mpz_set_str(b, y.c_str(), 10);
    mpz_mul(r, a, a);  // room for any result
    for (auto _ : state) {
        if (op == kAdd) mpz_add(r, a, b);
        else if (op == kMul) mpz_mul(r, a, b);
        else mpz_tdiv_q(r, a, b);
        benchmark::DoNotOptimize(r->_mp_d);
    }
    mpz_clears(a, b, r, nullptr);
}

void BM_kel_text_out(benchmark::State &state) {
    // The value is parsed with the default precision of 77 even for 38 digits; the argument
    // changes the number of digits, not the declared precision.
    Val v(digits(static_cast<int32_t>(state.range(0)), 7));
    char buf[KEL_NUM_TEXT_MAX];
    for (auto _ : state) {
        benchmark::DoNotOptimize(kel__subexctnumetochar(&v.e, buf, sizeof buf));
        benchmark::DoNotOptimize(buf);
    }
}

void BM_gmp_text_out(benchmark::State &state) {
    mpz_t a;
    mpz_init_set_str(a, digits(static_cast<int32_t>(state.range(0)), 7).c_str(), 10);
    char buf[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(mpz_get_str(buf, 10, a));
    }
    mpz_clear(a);
}

void BM_kel_text_in(benchmark::State &state) {
    const std::string s = digits(static_cast<int32_t>(state.range(0)), 8);
    uint8_t area[33];
    for (auto _ : state) {
        // Set afresh in every pass because the parser receives them by address and may change
        // them. Each pass must start with the full 33 bytes and precision 77.
        uint8_t *data = area;
        int32_t len = 33;
        uint8_t p = 77, sc = 0;
        benchmark::DoNotOptimize(kel__subchartoexctnume(s.data(), static_cast<int32_t>(s.size()), &data, &len, &p, &sc, 0));
        benchmark::DoNotOptimize(area);
    }
}

void BM_gmp_text_in(benchmark::State &state) {
    const std::string s = digits(static_cast<int32_t>(state.range(0)), 8);
    mpz_t a;
    // 77 decimal digits need at most 256 bits, so 512 reserve the space in advance and keep
    // allocation out of the loop.
    mpz_init2(a, 512);
    for (auto _ : state) {
        benchmark::DoNotOptimize(mpz_set_str(a, s.c_str(), 10));
    }
    mpz_clear(a);
}

// The operands are the ones peers_agree uses, and BM_int128 holds the same two amounts as plain
// integers.
void BM_mny(benchmark::State &state) {
    const kel_mny x{12345, 67890}, y{0, 123456789};
    kel_mny d;
    const auto op = static_cast<Op>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(op == kAdd ? kel__mnyadd(&x, &y, &d) : op == kMul ? kel__mnymul(&x, &y, &d) : kel__mnydiv(&x, &y, &d));
        benchmark::DoNotOptimize(d);
    }
}

void BM_int128(benchmark::State &state) {
    __int128 x = (__int128(12345) << 32) + 67890, y = 123456789, d = 0;
    const auto op = static_cast<Op>(state.range(0));
    for (auto _ : state) {
        // Marking x and y as possibly changed stops the compiler from computing the result once at
        // compile time or moving it out of the loop.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        // The same rounding and scaling as in peers_agree: the product is rounded half up, the
        // quotient truncated.
        d = op == kAdd ? x + y : op == kMul ? (x * y + 5000) / 10000 : x * 10000 / y;
        benchmark::DoNotOptimize(d);
    }
}

}  // namespace

// Arguments: operation (0 add, 1 mul, 2 div), digits.
BENCHMARK(BM_kel)->ArgsProduct({{kAdd, kMul, kDiv}, {38, 77}});
BENCHMARK(BM_gmp)->ArgsProduct({{kAdd, kMul, kDiv}, {38, 77}});
BENCHMARK(BM_kel_text_out)->Arg(38)->Arg(77);
BENCHMARK(BM_gmp_text_out)->Arg(38)->Arg(77);
BENCHMARK(BM_kel_text_in)->Arg(38)->Arg(77);
BENCHMARK(BM_gmp_text_in)->Arg(38)->Arg(77);
BENCHMARK(BM_mny)->Arg(kAdd)->Arg(kMul)->Arg(kDiv);
BENCHMARK(BM_int128)->Arg(kAdd)->Arg(kMul)->Arg(kDiv);
