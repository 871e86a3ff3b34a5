// The type-pair conversions of text beside the peers that do the same job,
// on the same 1024 texts each:
//   - the typical request (registry look-up of (char, 4-byte integer), then
//     the function found) beside std::from_chars<int32_t>;
//   - text to 8-byte float beside std::from_chars<double> and strtod_l in
//     the C locale;
//   - text to exact numeric (38 digits) beside GMP's mpz_set_str;
//   - hexadecimal text to binary beside a plain table decoder and OpenSSL's
//     OPENSSL_hexstr2buf.
// Before anything is timed, each pair must agree on every text.

#include <benchmark/benchmark.h>
#include <gmp.h>
#include <locale.h>
#include <openssl/crypto.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kel_conv.h"
#include "kel_intl.h"

namespace {

// Builds four sets of 1024 pseudo-random texts from fixed seeds and times each kel conversion and
// its peers over the same set. Each set sits in a function-local static whose initialiser runs all
// sides on its texts and aborts at the first mismatch. A benchmark fetches its set before its
// loop, so building and checking stay outside the timing. The calls that need a context share the
// one from setup(). One iteration walks a whole set, so the item count is iterations times the
// number of texts.
struct Texts {
    std::string buf;            // the texts, each followed by a NUL for the C peers
    std::vector<size_t> start;
    std::vector<int32_t> len;
    // Offsets are stored rather than pointers because buf may move as it grows. The length leaves
    // out the NUL: adding "12" and then "-7" gives starts 0 and 3, and lengths 2 and 2.
    void add(const std::string &s) {
        start.push_back(buf.size());
        len.push_back(int32_t(s.size()));
        buf += s;
        buf += '\0';
    }
    // The pointer holds until the next add(), which may reallocate buf.
    const char *at(size_t i) const { return buf.data() + start[i]; }
};

// Up to ten digits reach 9999999999, which needs the 64-bit v. The remainder by 2147483647 brings
// that to 1410065411, so every text fits an int32_t with either sign.
Texts integers() {
    std::mt19937_64 rng(12345);
    Texts t;
    for (int i = 0; i < 1024; ++i) {
        const int digits = 1 + int(rng() % 10);
        uint64_t v = 0;
        for (int d = 0; d < digits; ++d) v = v * 10 + rng() % 10;
        t.add(std::string(i % 3 == 0 ? "-" : "").append(std::to_string(v % 2147483647u)));
    }
    return t;
}

// Magnitudes stay below about 1e22, since a mantissa under 1000 meets a power from -20 to 19. No
// text overflows a double.
Texts floats() {
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> mant(-1000.0, 1000.0);
    Texts t;
    for (int i = 0; i < 1024; ++i) {
        char s[40];
        // The star takes the precision, 1 to 17 significant digits, so short and long mantissas
        // are both measured. Even 17 digits with sign, point and exponent fit well inside the 40
        // bytes.
        std::snprintf(s, sizeof s, "%.*g", 1 + int(rng() % 17), mant(rng) * std::pow(10.0, int(rng() % 40) - 20));
        t.add(s);
    }
    return t;
}

Texts numerics() {
    std::mt19937_64 rng(99);
    Texts t;
    for (int i = 0; i < 1024; ++i) {
        std::string s = i % 2 ? "-" : "";
        // A first digit of 1 to 9 rules out leading zeros, so each number has exactly 38
        // significant digits. With the minus on odd indexes the text is 39 characters long.
        s += char('1' + rng() % 9);
        for (int d = 1; d < 38; ++d) s += char('0' + rng() % 10);
        t.add(s);
    }
    return t;
}

Texts hexes() {
    std::mt19937_64 rng(4242);
    Texts t;
    const char digits[] = "0123456789abcdefABCDEF";
    for (int i = 0; i < 1024; ++i) {
        std::string s;
        const int bytes = 4 + int(rng() % 60);
        // 22 counts the digits without the array's closing NUL. Two digits are drawn per byte, so
        // the length is even, from 8 to 126, and the decoded 4 to 63 bytes fit the 256-byte
        // buffers.
        for (int b = 0; b < 2 * bytes; ++b) s += digits[rng() % 22];
        t.add(s);
    }
    return t;
}

// A context with the built-in single-byte set as its default locale.
struct Setup {
    // ctx points to loc, loc to entry and entry to node, all inside this object. A copy would
    // still point into the original, so the object has to stay where it was built.
    kel_chardesc_node node{};
    kel_intl_entry entry{};
    kel_locale loc{};
    kel_context ctx{};
    Setup() {
        node.attrib = const_cast<kel_char_attrib *>(kel_get_charattrib());
        entry.charset = &node;
        loc.collate = loc.ctype = loc.message = loc.monetary = loc.numeric = loc.time = &entry;
        ctx.default_locale = &loc;
        if (kel_conv_init(&ctx) != 1) std::abort();
    }
    ~Setup() { kel_conv_free(&ctx); }
};

// Built on the first call and kept until exit, when the destructor frees the conversion state.
Setup &setup() {
    static Setup s;
    return s;
}

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark setup: %s disagree\n", what);
        std::abort();
    }
}

// ---- The typical request ------------------------------------------------

// One column of a result: the caller's formats are made once and the text
// length set per value.
struct Column {
    kel_datafmt src{}, dst{};
    Column() {
        // This type must match the 8 that typical() asks kel_conv_func for, and the length must
        // match the int32_t it passes as the destination.
        dst.datatype = 8;
        dst.maxlength = 4;
    }
};

// The look-up is repeated for every text on purpose, as it is part of the request being timed.
// Only the source length changes between calls, so one Column serves a whole run.
int32_t typical(kel_context *ctx, Column &col, const char *text, int32_t len) {
    const kel_conv_fn fn = kel_conv_func(ctx, 0, 8);
    col.src.maxlength = len;
    int32_t v = 0, rl = 0;
    fn(ctx, &col.src, text, &col.dst, &v, &rl);
    return v;
}

// from_chars stops at the given end and needs no NUL. It leaves v alone when nothing parses, so
// such a text would give 0.
int32_t peer_int(const char *text, int32_t len) {
    int32_t v = 0;
    std::from_chars(text, text + len, v);
    return v;
}

const Texts &int_texts() {
    static const Texts t = [] {
        Texts x = integers();
        Column col;
        for (size_t i = 0; i < x.start.size(); ++i)
            check(typical(&setup().ctx, col, x.at(i), x.len[i]) == peer_int(x.at(i), x.len[i]), "integers");
        return x;
    }();
    return t;
}

void BM_TypicalRequest(benchmark::State &state) {
    const Texts &t = int_texts();
    kel_context *ctx = &setup().ctx;
    Column col;
    for (auto _ : state) {
        // 1024 values below 2^31 add up to less than 2^41, so the 64-bit sum cannot overflow.
        // Handing it to DoNotOptimize keeps the results in use.
        int64_t sum = 0;
        for (size_t i = 0; i < t.start.size(); ++i) sum += typical(ctx, col, t.at(i), t.len[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.start.size()));
}
BENCHMARK(BM_TypicalRequest);

void BM_FromCharsInt32(benchmark::State &state) {
    const Texts &t = int_texts();
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i < t.start.size(); ++i) sum += peer_int(t.at(i), t.len[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.start.size()));
}
BENCHMARK(BM_FromCharsInt32);

// ---- Text to 8-byte float -------------------------------------------------

double ours_flt8(kel_context *ctx, const char *text, int32_t len) {
    // Both formats are made afresh in each call, unlike Column, so their zeroing is part of the
    // measured time.
    kel_datafmt src{}, dst{};
    src.maxlength = len;
    dst.datatype = 10;
    double v = 0;
    int32_t rl = 0;
    keln_chartoflt8(ctx, &src, text, &dst, &v, &rl);
    return v;
}

double peer_double(const char *text, int32_t len) {
    double v = 0;
    std::from_chars(text, text + len, v);
    return v;
}

// Created once and kept for the life of the process. Number parsing through it uses the point as
// decimal sign whatever locale the program has set.
locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

const Texts &float_texts() {
    static const Texts t = [] {
        Texts x = floats();
        for (size_t i = 0; i < x.start.size(); ++i) {
            // Equality is exact, with no tolerance: all three readers must round to the same
            // double. strtod_l takes no length and stops at the NUL that add() stored.
            const double a = ours_flt8(&setup().ctx, x.at(i), x.len[i]);
            check(a == peer_double(x.at(i), x.len[i]), "floats (from_chars)");
            check(a == strtod_l(x.at(i), nullptr, c_locale()), "floats (strtod_l)");
        }
        return x;
    }();
    return t;
}

// The reader is a template parameter rather than a function pointer, so the compiler can inline it
// and the shared loop need not add an indirect call for any side.
template <class Read>
void run_float(benchmark::State &state, Read read) {
    const Texts &t = float_texts();
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < t.start.size(); ++i) sum += read(t, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.start.size()));
}

void BM_CharToFlt8(benchmark::State &state) {
    kel_context *ctx = &setup().ctx;
    run_float(state, [ctx](const Texts &t, size_t i) { return ours_flt8(ctx, t.at(i), t.len[i]); });
}
BENCHMARK(BM_CharToFlt8);
void BM_FromCharsDouble(benchmark::State &state) {
    run_float(state, [](const Texts &t, size_t i) { return peer_double(t.at(i), t.len[i]); });
}
BENCHMARK(BM_FromCharsDouble);
void BM_StrtodL(benchmark::State &state) {
    const locale_t c = c_locale();
    run_float(state, [c](const Texts &t, size_t i) { return strtod_l(t.at(i), nullptr, c); });
}
BENCHMARK(BM_StrtodL);

// ---- Text to exact numeric ----------------------------------------------

int32_t ours_num(kel_context *ctx, const char *text, int32_t len, uint8_t *out) {
    kel_datafmt src{}, dst{};
    src.maxlength = len;
    dst.datatype = 16;
    // Precision 38 with scale 0 makes every digit of the text an integer digit, which lets the
    // result be compared with GMP's integer.
    dst.precision = 38;
    dst.scale = 0;
    int32_t rl = 0;
    return keln_chartonum(ctx, &src, text, &dst, out, &rl);
}

const Texts &num_texts() {
    static const Texts t = [] {
        Texts x = numerics();
        mpz_t z;
        mpz_init(z);
        for (size_t i = 0; i < x.start.size(); ++i) {
            uint8_t out[35];
            // The code is checked first because out is uninitialised until a conversion succeeds.
            check(ours_num(&setup().ctx, x.at(i), x.len[i], out) == 1, "numerics (code)");
            check(mpz_set_str(z, x.at(i), 10) == 0, "numerics (gmp)");
            uint8_t mag[33] = {};
            size_t n = 0;
            // Exports whole bytes, most significant first, without sign or leading zeros. Values
            // from 10^37 to below 10^38 take 123 to 127 bits, so n comes out as 16.
            mpz_export(mag, &n, 1, 1, 1, 0, z);
            // Our magnitude: 16 bytes after the sign, big-endian.
            const int32_t len = 17 - 1;
            // Aligns the two magnitudes at their low ends: n of 16 compares from out + 3, and 15
            // would start at out + 4. Testing n first keeps the offset from going negative.
            check(n <= size_t(len) && std::memcmp(out + 3 + (len - int32_t(n)), mag, n) == 0, "numerics");
            check((out[2] != 0) == (mpz_sgn(z) < 0), "numerics (sign)");
        }
        mpz_clear(z);
        return x;
    }();
    return t;
}

void BM_CharToNum38(benchmark::State &state) {
    const Texts &t = num_texts();
    kel_context *ctx = &setup().ctx;
    uint8_t out[35];
    for (auto _ : state) {
        for (size_t i = 0; i < t.start.size(); ++i) ours_num(ctx, t.at(i), t.len[i], out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.start.size()));
}
BENCHMARK(BM_CharToNum38);

void BM_GmpSetStr38(benchmark::State &state) {
    const Texts &t = num_texts();
    mpz_t z;
    // 38 digits need at most 127 bits, so 160 bits reserved ahead of the loop hold any of the
    // values.
    mpz_init2(z, 160);
    for (auto _ : state) {
        for (size_t i = 0; i < t.start.size(); ++i) mpz_set_str(z, t.at(i), 10);
        benchmark::DoNotOptimize(z);
    }
    mpz_clear(z);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.start.size()));
}
BENCHMARK(BM_GmpSetStr38);

// ---- Hexadecimal text to binary -----------------------------------------

int32_t ours_hex(const char *text, int32_t len, uint8_t *out) {
    kel_datafmt src{}, dst{};
    src.maxlength = len;
    dst.datatype = 1;
    // Has to stay within the size of the caller's buffer; the callers here pass 256 bytes.
    dst.maxlength = 256;
    int32_t rl = 0;
    keln_chartobin(nullptr, &src, text, &dst, out, &rl);
    return rl;
}

// The plain decoder: a 256-entry table, two digits a byte.
struct HexTable {
    int8_t v[256];
    HexTable() {
        // Filling with 0xFF bytes makes each int8_t entry -1, the mark for a character that is no
        // digit. The loops below then overwrite the 22 valid ones.
        std::memset(v, -1, sizeof v);
        for (int c = 0; c < 10; ++c) v['0' + c] = int8_t(c);
        for (int c = 0; c < 6; ++c) v['a' + c] = v['A' + c] = int8_t(10 + c);
    }
};
int32_t plain_hex(const char *text, int32_t len, uint8_t *out) {
    static const HexTable t;
    int32_t n = 0;
    for (int32_t i = 0; i + 1 < len; i += 2) {
        // The cast keeps characters above 0x7F from giving a negative index where char is signed.
        const int hi = t.v[uint8_t(text[i])], lo = t.v[uint8_t(text[i + 1])];
        // The OR is negative when either value is, so one test covers both digits. For "4f" the
        // values 4 and 15 pass and give 4 * 16 + 15 = 79.
        if ((hi | lo) < 0) return -1;
        out[n++] = uint8_t(hi << 4 | lo);
    }
    return n;
}

const Texts &hex_texts() {
    static const Texts t = [] {
        Texts x = hexes();
        for (size_t i = 0; i < x.start.size(); ++i) {
            uint8_t a[256], b[256];
            const int32_t na = ours_hex(x.at(i), x.len[i], a);
            check(na == plain_hex(x.at(i), x.len[i], b) && std::memcmp(a, b, size_t(na)) == 0, "hex (plain)");
            long nc = 0;
            // OpenSSL returns a buffer of its own, which must be freed for every text. The null
            // test below comes before the bytes are compared.
            unsigned char *c = OPENSSL_hexstr2buf(x.at(i), &nc);
            check(c != nullptr && nc == na && std::memcmp(a, c, size_t(na)) == 0, "hex (OpenSSL)");
            OPENSSL_free(c);
        }
        return x;
    }();
    return t;
}

template <class Decode>
void run_hex(benchmark::State &state, Decode decode) {
    const Texts &t = hex_texts();
    uint8_t out[256];
    for (auto _ : state) {
        // Summing the byte counts uses each decoder's return value, and out is handed over as well
        // so that the written bytes count as used.
        int64_t n = 0;
        for (size_t i = 0; i < t.start.size(); ++i) n += decode(t, i, out);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.start.size()));
}

void BM_CharToBin(benchmark::State &state) {
    run_hex(state, [](const Texts &t, size_t i, uint8_t *o) { return ours_hex(t.at(i), t.len[i], o); });
}
BENCHMARK(BM_CharToBin);
void BM_PlainHexTable(benchmark::State &state) {
    run_hex(state, [](const Texts &t, size_t i, uint8_t *o) { return plain_hex(t.at(i), t.len[i], o); });
}
BENCHMARK(BM_PlainHexTable);
void BM_OpensslHexstr2buf(benchmark::State &state) {
    // The output pointer goes unnamed because OpenSSL allocates its result. That allocation and
    // its release are therefore part of this row's time.
    run_hex(state, [](const Texts &t, size_t i, uint8_t *) {
        long n = 0;
        unsigned char *c = OPENSSL_hexstr2buf(t.at(i), &n);
        OPENSSL_free(c);
        return int32_t(n);
    });
}
BENCHMARK(BM_OpensslHexstr2buf);

}  // namespace
