// Code page to code page through the conversion engine (its UTF-16 route:
// two handles opened, text to UTF-16 and on to the destination), beside
// ICU's ucnv_convert and glibc's iconv (opened and closed per call, as the
// engine opens its handles per call) on the same texts: Latin text from
// Windows 1252 to code page 850, and Japanese from Shift-JIS to EUC-JP and
// from IBM 932 (a set ICU lacks, read from iconv's table) to EUC-JP.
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
// descriptions' charset ids.
struct Engine {
    kel_context ctx{};
    kel_intl_globals g{};
    std::map<std::string, std::unique_ptr<Set>> sets;

    Engine() {
        ctx.intl_globals = &g;
        g.utf8 = &set("utf8").node;
    }
    Set &set(const char *name) {
        auto &slot = sets[name];
        if (!slot) {
            slot = std::make_unique<Set>();
            slot->attr = *kel_get_charattrib();
            slot->attr.charset_id = uint8_t(charset_id_named(name));
            slot->node.attrib = &slot->attr;
            slot->entry.charset = &slot->node;
            kel_intl_entry *e = &slot->entry;
            slot->locale = kel_locale{e, e, e, e, e, e, &ctx, nullptr};
        }
        return *slot;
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

}  // namespace

BENCHMARK(BM_Engine<latin>)->Name("Latin1252to850/engine")->Arg(200)->Arg(4000);
BENCHMARK(BM_Icu<latin>)->Name("Latin1252to850/icu_ucnv_convert")->Arg(200)->Arg(4000);
BENCHMARK(BM_Iconv<latin>)->Name("Latin1252to850/glibc_iconv")->Arg(200)->Arg(4000);
BENCHMARK(BM_Engine<japanese>)->Name("SjisToEucjp/engine")->Arg(200)->Arg(4000);
BENCHMARK(BM_Icu<japanese>)->Name("SjisToEucjp/icu_ucnv_convert")->Arg(200)->Arg(4000);
BENCHMARK(BM_Iconv<japanese>)->Name("SjisToEucjp/glibc_iconv")->Arg(200)->Arg(4000);
BENCHMARK(BM_Engine<ibm932>)->Name("Ibm932ToEucjp/engine")->Arg(200)->Arg(4000);
BENCHMARK(BM_Iconv<ibm932>)->Name("Ibm932ToEucjp/glibc_iconv")->Arg(200)->Arg(4000);
