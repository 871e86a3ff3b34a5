// Conversions to UTF-16 text beside the peer that does the same job, in a
// session of the default tree:
//   keln_chartounichar of cp1252 text (the locale "cp1252": straight into
//     UTF-16 through the single-byte table of the set) beside ICU's
//     ucnv_toUChars with a windows-1252 converter opened once;
//   keln_varchartounichar of the same texts as cp1252 varchars (the
//     varchar step, then the way of keln_chartounichar) beside the same
//     ICU call on the varchar's text;
//   keln_unichartochar of the same texts as UTF-16 into cp1252 text
//     (straight through the single-byte table of the set) beside
//     ICU's ucnv_fromUChars with the windows-1252 converter;
//   keln_i4tounichar beside std::to_chars and a widening loop.
// Setup checks that each pair gives the same units or bytes on every
// input.
//
// The three text conversions and their peers also run on 1 and on 8
// threads, timed by the wall clock: ours all on the one session, the way
// a multi-threaded caller shares its context; ICU with a converter of its
// own for each thread, opened before the timed loop, the way a
// multi-threaded ICU caller keeps one (an ICU converter is not to be
// shared between threads).  bench/run.sh prints their gains.

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_tree.h"
#include "kel_chardesc.h"
#include "kel_conv.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_unic.h"

namespace {

[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "unicto_bench: %s\n", what);
    std::exit(1);
}

// The default tree, its default locale "default" (UTF-8), with the locale
// "cp1252" made.
struct Session : kel_bench::Tree {
    kel_locale *cp1252;
    Session() : Tree("default"), cp1252(locale("cp1252")) {}
};

Session &session() {
    static Session s;
    return s;
}

using kel_bench::format;

// The timed loop of every benchmark: run(input) on the inputs in turn, one
// an iteration, its result and the output room kept from the optimiser.
template <class T, class Out, class Run>
void each_input(benchmark::State &state, const std::vector<T> &inputs, Out &out, Run run) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(inputs[i]));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % inputs.size();
    }
}

// 1024 cp1252 texts of 8 to 71 bytes (kel_bench::cp1252_texts).
const std::vector<std::string> &texts() {
    static const std::vector<std::string> all = kel_bench::cp1252_texts(1252);
    return all;
}

constexpr int32_t kRoomBytes = 320;

UConverter *open_cp1252() {
    UErrorCode e = U_ZERO_ERROR;
    UConverter *c = ucnv_open("windows-1252", &e);
    if (U_FAILURE(e)) die("no ICU converter");
    return c;
}

// The converter of the setup checks.
UConverter *icu_cp1252() {
    static UConverter *cv = open_cp1252();
    return cv;
}

// The windows-1252 converter of one run of a peer benchmark on one thread,
// opened before its timed loop and closed after it.
struct ThreadConverter {
    UConverter *cv = open_cp1252();
    ThreadConverter() = default;
    ThreadConverter(const ThreadConverter &) = delete;
    ThreadConverter &operator=(const ThreadConverter &) = delete;
    ~ThreadConverter() { ucnv_close(cv); }
};

// Each text conversion and its peer on 1 and on 8 threads, by the wall
// clock (Google Benchmark then reports the wall time of the run over the
// calls of all its threads).
void threaded(benchmark::internal::Benchmark *b) { b->Threads(1)->Threads(8)->UseRealTime(); }

std::u16string ours(const std::string &t) {
    Session &s = session();
    const kel_datafmt sf = format(0, int32_t(t.size()), s.cp1252);
    const kel_datafmt df = format(25, kRoomBytes, nullptr);
    char16_t out[kRoomBytes / 2];
    int32_t rl = 0;
    if (keln_chartounichar(&s.ctx, &sf, t.data(), &df, out, &rl) != 1) die("keln_chartounichar failed");
    return std::u16string(out, size_t(rl) / 2);
}

std::u16string theirs(const std::string &t) {
    UChar out[kRoomBytes / 2];
    UErrorCode e = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(icu_cp1252(), out, kRoomBytes / 2, t.data(), int32_t(t.size()), &e);
    if (U_FAILURE(e)) die("ucnv_toUChars failed");
    return std::u16string(reinterpret_cast<const char16_t *>(out), size_t(n));
}

void check_texts() {
    static const bool checked = [] {
        for (const std::string &t : texts())
            if (ours(t) != theirs(t)) die(("texts differ: " + t).c_str());
        return true;
    }();
    (void)checked;
}

void BM_CharToUnichar(benchmark::State &state) {
    check_texts();
    Session &s = session();
    const kel_datafmt df = format(25, kRoomBytes, nullptr);
    char16_t out[kRoomBytes / 2];
    each_input(state, texts(), out, [&](const std::string &t) {
        const kel_datafmt sf = format(0, int32_t(t.size()), s.cp1252);
        int32_t rl = 0;
        return keln_chartounichar(&s.ctx, &sf, t.data(), &df, out, &rl);
    });
}
BENCHMARK(BM_CharToUnichar);
BENCHMARK(BM_CharToUnichar)->Apply(threaded);

void BM_IcuToUChars(benchmark::State &state) {
    check_texts();
    const ThreadConverter own;
    UChar out[kRoomBytes / 2];
    each_input(state, texts(), out, [&](const std::string &t) {
        UErrorCode e = U_ZERO_ERROR;
        return ucnv_toUChars(own.cv, out, kRoomBytes / 2, t.data(), int32_t(t.size()), &e);
    });
}
BENCHMARK(BM_IcuToUChars);
BENCHMARK(BM_IcuToUChars)->Apply(threaded);

// ---- Varchar to UTF-16 -------------------------------------------------------------

const std::vector<kel_varchar> &varchars() {
    static const std::vector<kel_varchar> all = [] {
        std::vector<kel_varchar> v;
        for (const std::string &t : texts()) {
            kel_varchar x{};
            x.len = int16_t(t.size());
            std::memcpy(x.str, t.data(), t.size());
            v.push_back(x);
        }
        return v;
    }();
    return all;
}

std::u16string ours_varchar(const kel_varchar &v) {
    Session &s = session();
    const kel_datafmt sf = format(18, int32_t(sizeof v), s.cp1252);
    const kel_datafmt df = format(25, kRoomBytes, nullptr);
    char16_t out[kRoomBytes / 2];
    int32_t rl = 0;
    if (keln_varchartounichar(&s.ctx, &sf, &v, &df, out, &rl) != 1) die("keln_varchartounichar failed");
    return std::u16string(out, size_t(rl) / 2);
}

void check_varchars() {
    static const bool checked = [] {
        for (const kel_varchar &v : varchars()) {
            const std::string t(v.str, size_t(v.len));
            if (ours_varchar(v) != theirs(t)) die(("varchar texts differ: " + t).c_str());
        }
        return true;
    }();
    (void)checked;
}

void BM_VarcharToUnichar(benchmark::State &state) {
    check_varchars();
    Session &s = session();
    const kel_datafmt sf = format(18, int32_t(sizeof(kel_varchar)), s.cp1252);
    const kel_datafmt df = format(25, kRoomBytes, nullptr);
    char16_t out[kRoomBytes / 2];
    each_input(state, varchars(), out, [&](const kel_varchar &v) {
        int32_t rl = 0;
        return keln_varchartounichar(&s.ctx, &sf, &v, &df, out, &rl);
    });
}
BENCHMARK(BM_VarcharToUnichar);
BENCHMARK(BM_VarcharToUnichar)->Apply(threaded);

void BM_IcuVarcharToUChars(benchmark::State &state) {
    check_varchars();
    const ThreadConverter own;
    UChar out[kRoomBytes / 2];
    each_input(state, varchars(), out, [&](const kel_varchar &v) {
        UErrorCode e = U_ZERO_ERROR;
        return ucnv_toUChars(own.cv, out, kRoomBytes / 2, v.str, v.len, &e);
    });
}
BENCHMARK(BM_IcuVarcharToUChars);
BENCHMARK(BM_IcuVarcharToUChars)->Apply(threaded);

// ---- UTF-16 to cp1252 text -----------------------------------------------------------

const std::vector<std::u16string> &utf16_texts() {
    static const std::vector<std::u16string> all = [] {
        std::vector<std::u16string> v;
        for (const std::string &t : texts()) v.push_back(theirs(t));
        return v;
    }();
    return all;
}

std::string ours_char(const std::u16string &u) {
    Session &s = session();
    const kel_datafmt sf = format(25, int32_t(2 * u.size()), nullptr);
    const kel_datafmt df = format(0, kRoomBytes, s.cp1252);
    char out[kRoomBytes];
    int32_t rl = 0;
    if (keln_unichartochar(&s.ctx, &sf, u.data(), &df, out, &rl) != 1) die("keln_unichartochar failed");
    return std::string(out, size_t(rl));
}

std::string theirs_char(const std::u16string &u) {
    char out[kRoomBytes];
    UErrorCode e = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(icu_cp1252(), out, kRoomBytes, reinterpret_cast<const UChar *>(u.data()),
                                      int32_t(u.size()), &e);
    if (U_FAILURE(e)) die("ucnv_fromUChars failed");
    return std::string(out, size_t(n));
}

void check_utf16_texts() {
    static const bool checked = [] {
        for (size_t k = 0; k < texts().size(); ++k) {
            const std::string a = ours_char(utf16_texts()[k]), b = theirs_char(utf16_texts()[k]);
            if (a != b || a != texts()[k]) die(("UTF-16 texts differ: " + texts()[k]).c_str());
        }
        return true;
    }();
    (void)checked;
}

void BM_UnicharToChar(benchmark::State &state) {
    check_utf16_texts();
    Session &s = session();
    const kel_datafmt df = format(0, kRoomBytes, s.cp1252);
    char out[kRoomBytes];
    each_input(state, utf16_texts(), out, [&](const std::u16string &u) {
        const kel_datafmt sf = format(25, int32_t(2 * u.size()), nullptr);
        int32_t rl = 0;
        return keln_unichartochar(&s.ctx, &sf, u.data(), &df, out, &rl);
    });
}
BENCHMARK(BM_UnicharToChar);
BENCHMARK(BM_UnicharToChar)->Apply(threaded);

void BM_IcuFromUChars(benchmark::State &state) {
    check_utf16_texts();
    const ThreadConverter own;
    char out[kRoomBytes];
    each_input(state, utf16_texts(), out, [&](const std::u16string &u) {
        UErrorCode e = U_ZERO_ERROR;
        return ucnv_fromUChars(own.cv, out, kRoomBytes, reinterpret_cast<const UChar *>(u.data()), int32_t(u.size()),
                               &e);
    });
}
BENCHMARK(BM_IcuFromUChars);
BENCHMARK(BM_IcuFromUChars)->Apply(threaded);

// ---- i4 -------------------------------------------------------------------------

std::vector<int32_t> make_values() {
    std::vector<int32_t> out;
    uint32_t x = 4;
    for (int i = 0; i < 1024; ++i) {
        x = x * 1103515245u + 12345u;
        out.push_back(int32_t(x) >> ((x >> 3) % 31u));
    }
    return out;
}

const std::vector<int32_t> &values() {
    static const std::vector<int32_t> all = make_values();
    return all;
}

int32_t to_chars_units(int32_t v, char16_t *out) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const auto n = int32_t(r.ptr - buf);
    for (int32_t k = 0; k < n; ++k) out[k] = char16_t(buf[k]);
    return n;
}

void check_values() {
    static const bool checked = [] {
        Session &s = session();
        const kel_datafmt sf = format(8, 4, nullptr);
        const kel_datafmt df = format(25, 64, nullptr);
        for (int32_t v : values()) {
            char16_t a[32], b[32];
            int32_t rl = 0;
            if (keln_i4tounichar(&s.ctx, &sf, &v, &df, a, &rl) != 1) die("keln_i4tounichar failed");
            const int32_t n = to_chars_units(v, b);
            if (rl != 2 * n || std::memcmp(a, b, size_t(rl)) != 0) die("values differ");
        }
        return true;
    }();
    (void)checked;
}

void BM_I4ToUnichar(benchmark::State &state) {
    check_values();
    Session &s = session();
    const kel_datafmt sf = format(8, 4, nullptr);
    const kel_datafmt df = format(25, 64, nullptr);
    char16_t out[32];
    each_input(state, values(), out, [&](const int32_t &v) {
        int32_t rl = 0;
        return keln_i4tounichar(&s.ctx, &sf, &v, &df, out, &rl);
    });
}
BENCHMARK(BM_I4ToUnichar);

void BM_ToCharsWiden(benchmark::State &state) {
    check_values();
    char16_t out[32];
    each_input(state, values(), out, [&](int32_t v) { return to_chars_units(v, out); });
}
BENCHMARK(BM_ToCharsWiden);

}  // namespace
