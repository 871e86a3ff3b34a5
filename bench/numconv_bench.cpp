// Exact numerics through the conversion interface beside GMP: keln_numtochar
// against mpz_get_str, keln_numtoflt8 against mpz_get_str plus strtod, and
// keln_numadd, keln_nummul and keln_numdivide against mpz_add, mpz_mul and
// mpz_tdiv_q on the same integers (the quotient at the result's scale: GMP
// first multiplies the dividend by the same power of ten), at 38 and 77
// digits.  Setup checks that both sides give the same digits and doubles.

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kel_conv.h"
#include "kel_numeric.h"

namespace {

// Makes n digits from 1 to 9 without a zero, so the length is exact. The step 7 shares no factor
// with 9, so nine successive digits are all different: n = 4 with seed 7 gives "8642".
std::string digits(int32_t n, int32_t seed) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += static_cast<char>('1' + (i * 7 + seed) % 9);
    return s;
}

// Parses straight into the record's own array, with the array length taken from the precision. The
// scale stays 0 from the zero initialisation, so `text` must be a whole number that fits
// `precision`. A failed parse ends the program.
kel_numeric num(const std::string &text, int32_t precision) {
    kel_numeric n{};
    n.precision = uint8_t(precision);
    uint8_t *data = n.array;
    int32_t len = keln_num_getlen(precision);
    uint8_t p = n.precision, s = 0;
    if (kel__subchartoexctnume(text.data(), int32_t(text.size()), &data, &len, &p, &s, 0) != 0) {
        std::fprintf(stderr, "numconv_bench: cannot read %s\n", text.c_str());
        std::exit(1);
    }
    return n;
}

// The digits of a stored value, the point taken out.
std::string digits_of(const kel_numeric &n) {
    // Works on a copy because the descriptor needs a writable data pointer and `n` is const.
    kel_numeric c = n;
    kel_exctnume e{};
    e.len_bytes = keln_num_getlen(c.precision);
    e.precision = c.precision;
    e.scale = c.scale;
    e.data = c.array;
    char buf[KEL_NUM_TEXT_MAX];
    // The text is written against the end of the buffer and `start` is the offset of its first
    // character, so the string runs from there to the end of buf.
    const int32_t start = kel__subexctnumetochar(&e, buf, sizeof buf);
    std::string s(buf + start, buf + sizeof buf);
    // Without its point the text equals the value times ten to its scale, the integer GMP
    // computes. Leading zeros go next, since GMP prints none: "0.25" becomes "025" and then "25",
    // and a lone "0" is kept.
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    while (s.size() > 1 && s[0] == '0') s.erase(0, 1);
    return s;
}

enum Op { kAdd, kMul, kDiv };

struct Operands {
    kel_numeric a, b;
    std::string x, y;
};

// add: two values of n - 1 digits; mul: n / 2 and n - n / 2 digits; div: n
// digits by n / 2.
Operands operands(Op op, int32_t n) {
    // The sizes keep sums and products within n digits. For n = 77, add takes 76 and 76 digits,
    // mul 38 and 39, div 77 and 38.
    const int32_t na = op == kAdd ? n - 1 : op == kMul ? n / 2 : n;
    const int32_t nb = op == kAdd ? n - 1 : op == kMul ? n - n / 2 : n / 2;
    Operands o;
    // Adding the operation to the seed gives each one different operands. The texts are kept
    // beside the parsed values so that GMP reads the very same digits.
    o.x = digits(na, 1 + op);
    o.y = digits(nb, 4 + op);
    o.a = num(o.x, na);
    o.b = num(o.y, nb);
    return o;
}

using ArithFn = int32_t (*)(const kel_numeric *, const kel_numeric *, kel_numeric *);
ArithFn fn_of(Op op) { return op == kAdd ? &keln_numadd : op == kMul ? &keln_nummul : &keln_numdivide; }

// GMP's side of one operation; `scale` is the power of ten of the quotient.
struct Gmp {
    mpz_t a, b, r, t, p10;
    // `scale` matters for division; the callers pass 0 otherwise, which makes p10 equal to 1. The
    // constructor does all parsing and the power of ten, so run() holds nothing but the
    // arithmetic.
    Gmp(const Operands &o, int32_t scale) {
        mpz_inits(a, b, r, t, p10, nullptr);
        mpz_set_str(a, o.x.c_str(), 10);
        mpz_set_str(b, o.y.c_str(), 10);
        mpz_ui_pow_ui(p10, 10, unsigned(scale));
        mpz_mul(r, a, a);
        mpz_mul(r, r, p10);  // room for any result
        mpz_set(t, r);
    }
    ~Gmp() { mpz_clears(a, b, r, t, p10, nullptr); }
    // Writes r and t and leaves a, b and p10 alone, so it can be repeated on the same object.
    // mpz_tdiv_q truncates toward zero: 7 / 3 at scale 2 becomes 700 / 3 = 233, the digits of
    // 2.33.
    void run(Op op, int32_t scale) {
        if (op == kAdd) {
            mpz_add(r, a, b);
        } else if (op == kMul) {
            mpz_mul(r, a, b);
        } else if (scale > 0) {
            mpz_mul(t, a, p10);
            mpz_tdiv_q(r, t, b);
        } else {
            mpz_tdiv_q(r, a, b);
        }
    }
};

// Runs the division once to learn the scale of its result, because GMP's integers carry none and
// must be scaled up to match. The return code is not looked at here; peers_agree tests it for the
// same operands.
int32_t quotient_scale(const Operands &o) {
    kel_numeric r;
    fn_of(kDiv)(&o.a, &o.b, &r);
    return r.scale;
}

// `buf` must hold the digits, a possible sign and the terminating zero; the callers' 128 bytes
// cover 77 digits.
double gmp_to_double(const mpz_t v, char *buf) {
    mpz_get_str(buf, 10, v);
    return std::strtod(buf, nullptr);
}

// Compares the three operations, then the text and double conversions, for one size. `ok` stays
// false after a first mismatch, and the && chains then skip the later conversions.
bool peers_agree(int32_t n) {
    bool ok = true;
    for (Op op : {kAdd, kMul, kDiv}) {
        const Operands o = operands(op, n);
        const int32_t scale = op == kDiv ? quotient_scale(o) : 0;
        Gmp g(o, scale);
        g.run(op, scale);
        kel_numeric r;
        const int32_t code = fn_of(op)(&o.a, &o.b, &r);
        // With a null buffer mpz_get_str allocates the text itself; under GMP's default allocator
        // it is released with free.
        char *want = mpz_get_str(nullptr, 10, g.r);
        ok = ok && code == 1 && digits_of(r) == want;
        std::free(want);
    }
    // Text and double of an n-digit value.
    const std::string text = digits(n, 7);
    const kel_numeric v = num(text, n);
    kel_context ctx{};
    kel_datafmt sf{}, cf{}, ff{};
    sf.datatype = 16;
    cf.datatype = 0;
    cf.maxlength = 100;
    ff.datatype = 10;
    char out[100];
    int32_t rl = 0;
    // The conversion reports its length in `rl`, so the string is built from that length and no
    // terminating zero is relied on. && guarantees that `rl` is set before it is read.
    ok = ok && keln_numtochar(&ctx, &sf, &v, &cf, out, &rl) == 1 && std::string(out, size_t(rl)) == text;
    double d = 0;
    ok = ok && keln_numtoflt8(&ctx, &sf, &v, &ff, &d, &rl) == 1 && d == std::strtod(text.c_str(), nullptr);
    return ok;
}

// This initialiser runs before main, so a disagreement ends the program before a benchmark starts.
const bool kChecked = [] {
    if (!peers_agree(38) || !peers_agree(77)) {
        std::fprintf(stderr, "numconv_bench: results differ from GMP\n");
        std::exit(1);
    }
    return true;
}();

void BM_kel_numarith(benchmark::State &state) {
    const auto op = static_cast<Op>(state.range(0));
    const Operands o = operands(op, int32_t(state.range(1)));
    // The function is looked up before the loop, so choosing the operation is not timed on this
    // side. In BM_gmp_numarith the choice sits inside run() and is timed.
    const ArithFn fn = fn_of(op);
    kel_numeric r;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(&o.a, &o.b, &r));
        benchmark::DoNotOptimize(r);
    }
}

void BM_gmp_numarith(benchmark::State &state) {
    const auto op = static_cast<Op>(state.range(0));
    const Operands o = operands(op, int32_t(state.range(1)));
    const int32_t scale = op == kDiv ? quotient_scale(o) : 0;
    Gmp g(o, scale);
    for (auto _ : state) {
        g.run(op, scale);
        // Keeps the pointer to the result's limbs in use, so the operation cannot be dropped as
        // dead code.
        benchmark::DoNotOptimize(g.r->_mp_d);
    }
}

void BM_kel_numtochar(benchmark::State &state) {
    // The seed 7 matches the value used by peers_agree and by the GMP counterparts, so the timed
    // conversions are the ones that were compared.
    const kel_numeric v = num(digits(int32_t(state.range(0)), 7), int32_t(state.range(0)));
    kel_context ctx{};
    kel_datafmt sf{}, df{};
    sf.datatype = 16;
    df.datatype = 0;
    // Has to stay equal to the size of `out` below, as it is the room the conversion is told
    // about.
    df.maxlength = 100;
    char out[100];
    int32_t rl = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keln_numtochar(&ctx, &sf, &v, &df, out, &rl));
        benchmark::DoNotOptimize(out);
    }
}

void BM_gmp_get_str(benchmark::State &state) {
    mpz_t a;
    mpz_init_set_str(a, digits(int32_t(state.range(0)), 7).c_str(), 10);
    char buf[128];
    for (auto _ : state) benchmark::DoNotOptimize(mpz_get_str(buf, 10, a));
    mpz_clear(a);
}

void BM_kel_numtoflt8(benchmark::State &state) {
    const kel_numeric v = num(digits(int32_t(state.range(0)), 7), int32_t(state.range(0)));
    kel_context ctx{};
    kel_datafmt sf{}, df{};
    sf.datatype = 16;
    df.datatype = 10;
    double d = 0;
    int32_t rl = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keln_numtoflt8(&ctx, &sf, &v, &df, &d, &rl));
        benchmark::DoNotOptimize(d);
    }
}

// The decimal text is part of the timed work, as this side reaches the double by way of the
// digits.
void BM_gmp_get_str_strtod(benchmark::State &state) {
    mpz_t a;
    mpz_init_set_str(a, digits(int32_t(state.range(0)), 7).c_str(), 10);
    char buf[128];
    for (auto _ : state) benchmark::DoNotOptimize(gmp_to_double(a, buf));
    mpz_clear(a);
}

}  // namespace

// Arguments: operation (0 add, 1 mul, 2 div), digits.
BENCHMARK(BM_kel_numarith)->ArgsProduct({{kAdd, kMul, kDiv}, {38, 77}});
BENCHMARK(BM_gmp_numarith)->ArgsProduct({{kAdd, kMul, kDiv}, {38, 77}});
BENCHMARK(BM_kel_numtochar)->Arg(38)->Arg(77);
BENCHMARK(BM_gmp_get_str)->Arg(38)->Arg(77);
BENCHMARK(BM_kel_numtoflt8)->Arg(38)->Arg(77);
BENCHMARK(BM_gmp_get_str_strtod)->Arg(38)->Arg(77);
