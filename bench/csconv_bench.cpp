// Code page to code page through the conversion engine (its UTF-16 route:
// text to UTF-16 and on to the destination), beside ICU's ucnv_convert and
// glibc's iconv (both opened and closed per call) on the same texts: Latin
// text from Windows 1252 to code page 850, and Japanese from Shift-JIS to
// EUC-JP and from IBM 932 (a set ICU lacks, read from iconv's table) to
// EUC-JP.
//
// Ours at 200 bytes of Latin and of Japanese text, and on the 1024 cp1252
// texts of 8 to 71 bytes of kel_bench::cp1252_texts, also runs on 1 and on
// 8 threads, timed by the wall clock, all threads on the one context, the
// way a multi-threaded caller shares it; beside it ICU's ucnv_convertEx
// with the two converters each thread keeps, opened before its timed loop
// (an ICU converter is not to be shared between threads).  bench/run.sh
// prints their gains.
//
// Setup checks that all of them give the same bytes.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "kel_charattr.h"
#include "kel_csconv.h"
#include "kel_intl.h"

namespace {

[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "csconv_bench: %s\n", what);
    std::exit(1);
}

uint32_t charset_id_named(const char *name) {
    for (const kel_charset_entry &row : kel_charset_table)
        if (std::strcmp(row.name, name) == 0) return row.charset_id;
    die("no such set");
}

struct Set {
    kel_char_attrib attr{};
    kel_chardesc_node node{};
    kel_intl_entry entry{};
    kel_locale locale{};
};

// A context with hand-made locales: the engine needs only their
// descriptions' charset ids.  Every set of the benchmarks is made here,
// so that threads sharing the context only read it.
struct Engine {
    kel_context ctx{};
    kel_intl_globals g{};
    std::map<std::string, std::unique_ptr<Set>> sets;

    Engine() {
        ctx.intl_globals = &g;
        for (const char *name : {"utf8", "cp1252", "cp850", "sjis", "eucjis", "cp932"}) {
            auto &slot = sets[name];
            slot = std::make_unique<Set>();
            slot->attr = *kel_get_charattrib();
            slot->attr.charset_id = uint8_t(charset_id_named(name));
            slot->node.attrib = &slot->attr;
            slot->entry.charset = &slot->node;
            kel_intl_entry *e = &slot->entry;
            slot->locale = kel_locale{e, e, e, e, e, e, &ctx, nullptr};
        }
        g.utf8 = &set("utf8").node;
    }
    Set &set(const char *name) {
        const auto it = sets.find(name);
        if (it == sets.end()) die("no such set made");
        return *it->second;
    }
    std::string convert(const char *from, const char *to, const std::string &text) {
        kel_datafmt s{};
        s.maxlength = int32_t(text.size());
        s.locale = &set(from).locale;
        kel_datafmt d{};
        d.maxlength = int32_t(text.size() * 3);
        d.locale = &set(to).locale;
        std::string out(text.size() * 3, '\0');
        uint32_t n = 0;
        if (keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, text.data(), &d, out.data(), &n) != 1) die("engine failed");
        out.resize(n);
        return out;
    }
};

Engine &engine() {
    static Engine e;
    return e;
}

std::string icu_convert(const char *to, const char *from, const std::string &text) {
    std::string out(text.size() * 3 + 1, '\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_convert(to, from, out.data(), int32_t(out.size()), text.data(), int32_t(text.size()), &err);
    if (U_FAILURE(err)) die("ucnv_convert failed");
    out.resize(size_t(n));
    return out;
}

// The two ICU converters, source and destination, that one thread keeps
// for ucnv_convertEx: opened before the timed loop, closed after it.  A
// character the destination lacks becomes `substitute` when one is given
// (the engine's "?"), else ICU's substitute for the set.
struct IcuPair {
    UConverter *from, *to;
    IcuPair(const char *from_name, const char *to_name, const char *substitute = nullptr)
        : from(open(from_name)), to(open(to_name)) {
        UErrorCode err = U_ZERO_ERROR;
        if (substitute != nullptr) ucnv_setSubstChars(to, substitute, int8_t(std::strlen(substitute)), &err);
        if (U_FAILURE(err)) die("no ICU substitute");
    }
    IcuPair(const IcuPair &) = delete;
    IcuPair &operator=(const IcuPair &) = delete;
    ~IcuPair() {
        ucnv_close(from);
        ucnv_close(to);
    }
    // Converts len bytes of text into `out` (room bytes) through the
    // internal pivot, both converters reset first; the bytes written.
    size_t convert(const char *text, size_t len, char *out, size_t room) {
        UErrorCode err = U_ZERO_ERROR;
        char *o = out;
        ucnv_convertEx(to, from, &o, out + room, &text, text + len, nullptr, nullptr, nullptr, nullptr, true, true,
                       &err);
        if (U_FAILURE(err)) die("ucnv_convertEx failed");
        return size_t(o - out);
    }
    static UConverter *open(const char *name) {
        UErrorCode err = U_ZERO_ERROR;
        UConverter *c = ucnv_open(name, &err);
        if (U_FAILURE(err)) die("no ICU converter");
        return c;
    }
};

std::string icu_convert_ex(const char *from, const char *to, const std::string &text,
                           const char *substitute = nullptr) {
    IcuPair cv(from, to, substitute);
    std::string out(text.size() * 3, '\0');
    out.resize(cv.convert(text.data(), text.size(), out.data(), out.size()));
    return out;
}

std::string glibc_convert(const char *to, const char *from, const std::string &text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) die("iconv_open failed");
    std::string out(text.size() * 3, '\0');
    char *in = const_cast<char *>(text.data());
    size_t in_left = text.size();
    char *o = out.data();
    size_t o_left = out.size();
    if (iconv(cd, &in, &in_left, &o, &o_left) == size_t(-1)) die("iconv failed");
    iconv_close(cd);
    out.resize(out.size() - o_left);
    return out;
}

struct Pair {
    const char *from, *to;          // the engine's names
    const char *icu_from, *icu_to;  // ICU's converters for the same sets (null: ICU has none)
    const char *glibc_from, *glibc_to;
    std::string text;
};

std::string repeat(const std::string &s, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += s;
    return out;
}

// Latin text of about `bytes` in Windows 1252; Japanese in Shift-JIS.
Pair latin(size_t bytes) {
    return {"cp1252", "cp850", "ibm-5348_P100-1997", "ibm-850_P100-1995", "CP1252", "CP850",
            repeat("Caf\xe9 cr\xe8me, na\xefve fa\xe7" "ade; \xc4rger \xfc" "ber \xd6l. ", bytes)};
}
Pair japanese(size_t bytes) {
    return {"sjis", "eucjis", "ibm-943_P15A-2003", "ibm-954_P101-2007", "SHIFT_JIS", "EUC-JP",
            repeat("\x93\xfa\x96" "\x7b\x8c\xea\x82\xcc\x83" "e\x83" "L\x83" "X\x83" "g ABC ", bytes)};
}
// The same Japanese text, whose bytes IBM 932 shares with Shift-JIS.
Pair ibm932(size_t bytes) {
    Pair p = japanese(bytes);
    p.from = "cp932";
    p.icu_from = p.icu_to = nullptr;
    p.glibc_from = "IBM932";
    return p;
}

const Pair &checked(const Pair &p) {
    std::string a = engine().convert(p.from, p.to, p.text);
    if (p.icu_from != nullptr && a != icu_convert(p.icu_to, p.icu_from, p.text)) die("engine and ICU differ");
    if (p.icu_from != nullptr && a != icu_convert_ex(p.icu_from, p.icu_to, p.text))
        die("engine and ICU's ucnv_convertEx differ");
    if (a != glibc_convert(p.glibc_to, p.glibc_from, p.text)) die("engine and iconv differ");
    return p;
}

template <Pair (*Make)(size_t)>
void BM_Engine(benchmark::State &state) {
    const Pair p = Make(size_t(state.range(0)));
    checked(p);
    Engine &e = engine();
    kel_datafmt s{};
    s.maxlength = int32_t(p.text.size());
    s.locale = &e.set(p.from).locale;
    kel_datafmt d{};
    d.maxlength = int32_t(p.text.size() * 3);
    d.locale = &e.set(p.to).locale;
    std::string out(p.text.size() * 3, '\0');
    for (auto _ : state) {
        uint32_t n = 0;
        benchmark::DoNotOptimize(keln_charset_convert(&e.ctx, KEL_LC_CTYPE, &s, p.text.data(), &d, out.data(), &n));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.text.size()));
}

template <Pair (*Make)(size_t)>
void BM_Icu(benchmark::State &state) {
    const Pair p = Make(size_t(state.range(0)));
    std::string out(p.text.size() * 3 + 1, '\0');
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_convert(p.icu_to, p.icu_from, out.data(), int32_t(out.size()), p.text.data(),
                                              int32_t(p.text.size()), &err));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.text.size()));
}

template <Pair (*Make)(size_t)>
void BM_IcuEx(benchmark::State &state) {
    const Pair p = Make(size_t(state.range(0)));
    checked(p);
    IcuPair cv(p.icu_from, p.icu_to);
    std::string out(p.text.size() * 3, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(cv.convert(p.text.data(), p.text.size(), out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.text.size()));
}

template <Pair (*Make)(size_t)>
void BM_Iconv(benchmark::State &state) {
    const Pair p = Make(size_t(state.range(0)));
    std::string out(p.text.size() * 3, '\0');
    for (auto _ : state) {
        iconv_t cd = iconv_open(p.glibc_to, p.glibc_from);
        char *in = const_cast<char *>(p.text.data());
        size_t in_left = p.text.size();
        char *o = out.data();
        size_t o_left = out.size();
        benchmark::DoNotOptimize(iconv(cd, &in, &in_left, &o, &o_left));
        iconv_close(cd);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.text.size()));
}

// ---- Short cp1252 texts to code page 850 ----------------------------------------

// The room of every short text: three bytes a byte of the longest.
constexpr size_t kShortRoomBytes = 3 * 71;

const std::vector<std::string> &short_texts() {
    static const std::vector<std::string> all = kel_bench::cp1252_texts(1252);
    return all;
}

// The sets and ICU converters of the Latin pair (its text unused).  The
// short texts hold signs that code page 850 lacks: ICU is given the
// engine's substitute for them, "?" (its own is 0x7F).
const Pair kLatinSets = latin(0);
constexpr const char *kShortSubstitute = "?";

void check_short_texts() {
    static const bool same = [] {
        for (const std::string &t : short_texts())
            if (engine().convert(kLatinSets.from, kLatinSets.to, t) !=
                icu_convert_ex(kLatinSets.icu_from, kLatinSets.icu_to, t, kShortSubstitute))
                die(("engine and ICU's ucnv_convertEx differ on " + t).c_str());
        return true;
    }();
    (void)same;
}

void BM_EngineShort(benchmark::State &state) {
    check_short_texts();
    Engine &e = engine();
    const std::vector<std::string> &texts = short_texts();
    kel_datafmt s{};
    s.locale = &e.set(kLatinSets.from).locale;
    kel_datafmt d{};
    d.maxlength = int32_t(kShortRoomBytes);
    d.locale = &e.set(kLatinSets.to).locale;
    char out[kShortRoomBytes];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &t = texts[i];
        s.maxlength = int32_t(t.size());
        uint32_t n = 0;
        benchmark::DoNotOptimize(keln_charset_convert(&e.ctx, KEL_LC_CTYPE, &s, t.data(), &d, out, &n));
        benchmark::ClobberMemory();
        i = (i + 1) % texts.size();
    }
}

void BM_IcuExShort(benchmark::State &state) {
    check_short_texts();
    const std::vector<std::string> &texts = short_texts();
    IcuPair cv(kLatinSets.icu_from, kLatinSets.icu_to, kShortSubstitute);
    char out[kShortRoomBytes];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &t = texts[i];
        benchmark::DoNotOptimize(cv.convert(t.data(), t.size(), out, sizeof out));
        benchmark::ClobberMemory();
        i = (i + 1) % texts.size();
    }
}

// The threaded rows: 1 and 8 threads, by the wall clock (Google Benchmark
// then reports the wall time of the run over the calls of all its threads).
void threaded(benchmark::internal::Benchmark *b) { b->Threads(1)->Threads(8)->UseRealTime(); }

}  // namespace

BENCHMARK(BM_Engine<latin>)->Name("Latin1252to850/engine")->Arg(200)->Arg(4000);
BENCHMARK(BM_Icu<latin>)->Name("Latin1252to850/icu_ucnv_convert")->Arg(200)->Arg(4000);
BENCHMARK(BM_Iconv<latin>)->Name("Latin1252to850/glibc_iconv")->Arg(200)->Arg(4000);
BENCHMARK(BM_Engine<japanese>)->Name("SjisToEucjp/engine")->Arg(200)->Arg(4000);
BENCHMARK(BM_Icu<japanese>)->Name("SjisToEucjp/icu_ucnv_convert")->Arg(200)->Arg(4000);
BENCHMARK(BM_Iconv<japanese>)->Name("SjisToEucjp/glibc_iconv")->Arg(200)->Arg(4000);
BENCHMARK(BM_Engine<ibm932>)->Name("Ibm932ToEucjp/engine")->Arg(200)->Arg(4000);
BENCHMARK(BM_Iconv<ibm932>)->Name("Ibm932ToEucjp/glibc_iconv")->Arg(200)->Arg(4000);
BENCHMARK(BM_Engine<latin>)->Name("Latin1252to850/engine")->Arg(200)->Apply(threaded);
BENCHMARK(BM_IcuEx<latin>)->Name("Latin1252to850/icu_ucnv_convertEx")->Arg(200)->Apply(threaded);
BENCHMARK(BM_Engine<japanese>)->Name("SjisToEucjp/engine")->Arg(200)->Apply(threaded);
BENCHMARK(BM_IcuEx<japanese>)->Name("SjisToEucjp/icu_ucnv_convertEx")->Arg(200)->Apply(threaded);
BENCHMARK(BM_EngineShort)->Name("Latin1252to850Short/engine")->Apply(threaded);
BENCHMARK(BM_IcuExShort)->Name("Latin1252to850Short/icu_ucnv_convertEx")->Apply(threaded);
