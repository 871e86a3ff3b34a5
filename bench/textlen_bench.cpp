// Conversions of text between a character set and UTF-16, and from one set
// to another, by the length of the text (16 bytes, 256 bytes, 4 KiB and
// 4 MiB), ours beside ICU on the same bytes, in a session of the default
// tree:
//   keln_chartounichar of text in cp1252 (the locale "cp1252"), Shift-JIS
//     ("japanese", set sjis) and UTF-8 ("default") into UTF-16, room 2 bytes
//     a source byte, beside ICU's ucnv_toUChars with a converter of the set
//     (windows-1252, ibm-943_P15A-2003, UTF-8) opened once;
//   keln_unichartochar of the same texts as UTF-16 back into their set, room
//     the text's length in bytes, beside ICU's ucnv_fromUChars;
//   keln_charset_convert (KEL_LC_CTYPE) from cp1252 to cp850, from cp1252 to
//     UTF-8 and from Shift-JIS to UTF-8, room the most the result can take
//     (1 byte a source byte into cp850, 3 into UTF-8), beside ICU's
//     ucnv_convertEx with the two converters kept; code page 850 lacks some
//     signs of cp1252 (the euro, quotes, dashes, oe), which ICU is given our
//     substitute for, "?".
// The texts are drawn from words: Latin words with accented letters (about
// one byte in six not ASCII) for cp1252, Japanese words among some ASCII
// for Shift-JIS, both for UTF-8.  Each length has as many texts of exactly
// that many bytes as make 16 KiB (1024 of 16 bytes, 64 of 256, 4 of 4 KiB),
// which each benchmark takes one an iteration in turn, or the one text of
// 4 MiB, which takes milliseconds a call: an iteration is then one call, and
// Google Benchmark's count of iterations follows from the minimum time as
// for every row (one call under CTest's brief run).  Every room holds the
// whole result.  Setup checks that ours and ICU give the same units or bytes
// on every text, and that the way back from UTF-16 gives the text itself.
// bench/run.sh prints the table by text length from these rows.

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench_tree.h"
#include "kel_chardesc.h"
#include "kel_conv.h"
#include "kel_csconv.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_unic.h"

namespace {

[[noreturn]] void die(const std::string &what) {
    std::fprintf(stderr, "textlen_bench: %s\n", what.c_str());
    std::exit(1);
}

// The default tree, its default locale "default" (UTF-8); the locales of
// the rows are made on first use, all before any timed loop.
kel_bench::Tree &session() {
    static kel_bench::Tree t("default");
    return t;
}

using kel_bench::format;

// ---- Sets, words and texts ------------------------------------------------------

// The lengths of the rows, in bytes of the set's text.
constexpr size_t kLengths[] = {16, 256, 4096, size_t(4) << 20};
// The bytes of text of each length shorter than that: as many texts as make
// them.
constexpr size_t kCorpusBytes = 16384;

// Latin words of French, German, Spanish and Portuguese, each with the
// space after it, in UTF-8; a few signs of cp1252 that code page 850 and
// Latin-1 lack.  About one byte in six of their cp1252 text is not ASCII.
constexpr const char *kLatinWords[] = {
    "café ", "crème ", "naïve ", "façade ", "déjà ", "élève ", "où ", "très ", "être ", "garçon ", "hôtel ",
    "forêt ", "Noël ", "fête ", "année ", "à ", "été ", "côté ", "Genève ", "Ärger ", "über ", "Öl ",
    "Müller ", "Straße ", "größer ", "schön ", "für ", "Mädchen ", "Zürich ", "Köln ", "señor ", "año ",
    "niño ", "mañana ", "acción ", "está ", "corazón ", "Málaga ", "São ", "coração ", "João ", "não ",
    "também ", "œuvre ", "cœur ", "le ", "la ", "et ", "de ", "des ", "une ", "und ", "der ", "die ",
    "das ", "ist ", "el ", "los ", "que ", "por ", "con ", "para ", "em ", "um ", "the ", "and ", "of ",
    "2024 ", "17 ", "€ ", "– ", "“oui” ", "n° ", ", ", ". ", " ",
};

// Japanese words (kanji, hiragana, katakana, the ideographic comma, full
// stop and brackets) among a few ASCII ones, in UTF-8: characters whose
// Shift-JIS bytes our sjis and ICU's ibm-943_P15A-2003 read alike (no
// backslash or tilde, no half-width katakana, no wave dash).
constexpr const char *kJapaneseWords[] = {
    "日本語", "東京", "大阪", "会社", "データベース", "文字", "変換", "テスト", "今日", "天気", "情報", "システム",
    "サーバー", "接続", "検索", "結果", "表示", "設定", "ファイル", "名前", "住所", "電話", "番号", "です",
    "ます", "ありがとう", "こんにちは", "の", "は", "を", "に", "が", "と", "で", "、", "。", "「", "」",
    " SQL ", " ID ", " 2024", " OK ", " user", " 42 ", " ",
};

enum class Words { kLatin, kJapanese, kBoth };

// A character set of the rows: its name in the benchmarks' names, the
// locale of the default tree whose set it is, ICU's converter of the set,
// the words of its texts and the seed of their draw.
struct CharSet {
    const char *name;
    const char *locale;
    const char *icu;
    Words words;
    uint64_t seed;
};

constexpr CharSet kCp1252{"cp1252", "cp1252", "windows-1252", Words::kLatin, 1252};
constexpr CharSet kSjis{"sjis", "japanese", "ibm-943_P15A-2003", Words::kJapanese, 943};
constexpr CharSet kUtf8{"utf8", "default", "UTF-8", Words::kBoth, 8};
// The destination of keln_charset_convert's first row (its words and seed
// unused).
constexpr CharSet kCp850{"cp850", "cp850", "ibm-850_P100-1995", Words::kLatin, 850};

// An ICU converter, opened by name and closed when it goes.  A character
// the set lacks becomes `substitute` when one is given, else ICU's own
// substitute for the set.
struct IcuConverter {
    UConverter *cv;
    explicit IcuConverter(const char *name, const char *substitute = nullptr) {
        UErrorCode e = U_ZERO_ERROR;
        cv = ucnv_open(name, &e);
        if (U_FAILURE(e)) die(std::string("no ICU converter ") + name);
        if (substitute != nullptr) ucnv_setSubstChars(cv, substitute, int8_t(std::strlen(substitute)), &e);
        if (U_FAILURE(e)) die("no ICU substitute");
    }
    IcuConverter(const IcuConverter &) = delete;
    IcuConverter &operator=(const IcuConverter &) = delete;
    ~IcuConverter() { ucnv_close(cv); }
};

// A word of a set's texts: its bytes in the set and the bytes of its UTF-8
// form.
struct Word {
    std::string bytes;
    size_t utf8_bytes;
};

// The words of a set, each turned from UTF-8 into the set by ICU, which
// must convert every character of them.
std::vector<Word> words_of(const CharSet &set) {
    std::vector<const char *> utf8;
    if (set.words != Words::kJapanese) utf8.insert(utf8.end(), std::begin(kLatinWords), std::end(kLatinWords));
    if (set.words != Words::kLatin) utf8.insert(utf8.end(), std::begin(kJapaneseWords), std::end(kJapaneseWords));
    const IcuConverter out(set.icu);
    UErrorCode e = U_ZERO_ERROR;
    ucnv_setFromUCallBack(out.cv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    std::vector<Word> words;
    for (const char *w : utf8) {
        UChar units[64];
        int32_t n = 0;
        u_strFromUTF8(units, 64, &n, w, -1, &e);
        char bytes[192];
        const int32_t len = ucnv_fromUChars(out.cv, bytes, sizeof bytes, units, n, &e);
        if (U_FAILURE(e)) die(std::string("a word the set ") + set.name + " lacks: " + w);
        words.push_back({std::string(bytes, size_t(len)), std::strlen(w)});
    }
    return words;
}

// Texts of exactly len bytes of the set: one when len is kCorpusBytes or
// more, else as many as make kCorpusBytes.  Each is whole words drawn in
// turn by a generator seeded for the set: a drawn word that does not fit
// the rest of the text is drawn again, up to 16 times, and what no word
// fills is spaces.  A text's UTF-8 form is kept within 3/2 of its length,
// so that keln_unichartochar converts all of it into a room of that
// length (it takes no more UTF-8 text than that).
std::vector<std::string> make_texts(const CharSet &set, size_t len) {
    const std::vector<Word> words = words_of(set);
    std::mt19937_64 rng(set.seed);
    std::vector<std::string> texts(len >= kCorpusBytes ? 1 : kCorpusBytes / len);
    for (std::string &t : texts) {
        t.reserve(len);
        size_t utf8_bytes = 0;
        for (int tries = 0; t.size() < len && tries < 16; ++tries) {
            const Word &w = words[rng() % words.size()];
            if (t.size() + w.bytes.size() > len || 2 * (utf8_bytes + w.utf8_bytes) > 3 * len) continue;
            t += w.bytes;
            utf8_bytes += w.utf8_bytes;
            tries = -1;
        }
        t.resize(len, ' ');
    }
    return texts;
}

// The texts of a set at one length and their UTF-16 form (ICU's, which the
// checks compare with ours).
struct Corpus {
    std::vector<std::string> texts;
    std::vector<std::u16string> utf16;
};

std::u16string icu_to_utf16(UConverter *cv, const std::string &t);

const Corpus &corpus(const CharSet &set, size_t len) {
    static std::map<std::pair<std::string, size_t>, Corpus> all;
    Corpus &c = all[{set.name, len}];
    if (c.texts.empty()) {
        c.texts = make_texts(set, len);
        const IcuConverter cv(set.icu);
        for (const std::string &t : c.texts) c.utf16.push_back(icu_to_utf16(cv.cv, t));
    }
    return c;
}

// Whether the check named `key` is still to be made; it is made once, on
// the first run of its benchmark.
bool first_time(const std::string &key) {
    static std::set<std::string> done;
    return done.insert(key).second;
}

[[noreturn]] void differ(const char *what, const CharSet &set, size_t len, size_t text) {
    die(std::string(what) + ": " + set.name + ", text " + std::to_string(text) + " of " + std::to_string(len) +
        " bytes");
}

// ---- The calls, timed and checked alike -------------------------------------------

// keln_chartounichar of t, text of loc, into out (2 bytes a byte of t);
// the code, *bytes the result length.
int32_t ours_to_utf16(kel_locale *loc, const std::string &t, char16_t *out, int32_t *bytes) {
    const kel_datafmt sf = format(0, int32_t(t.size()), loc);
    const kel_datafmt df = format(25, int32_t(2 * t.size()), nullptr);
    return keln_chartounichar(&session().ctx, &sf, t.data(), &df, out, bytes);
}

// ucnv_toUChars of t into out (a unit a byte of t); the units, or -1 on
// an ICU error.
int32_t icu_to_utf16(UConverter *cv, const std::string &t, char16_t *out) {
    UErrorCode e = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cv, reinterpret_cast<UChar *>(out), int32_t(t.size()), t.data(),
                                    int32_t(t.size()), &e);
    return U_FAILURE(e) ? -1 : n;
}

std::u16string icu_to_utf16(UConverter *cv, const std::string &t) {
    std::u16string u(t.size(), u'\0');
    const int32_t n = icu_to_utf16(cv, t, u.data());
    if (n < 0) die("ucnv_toUChars failed");
    u.resize(size_t(n));
    return u;
}

// keln_unichartochar of u into out, text of loc of room bytes; the code,
// *bytes the result length.
int32_t ours_from_utf16(kel_locale *loc, const std::u16string &u, char *out, size_t room, int32_t *bytes) {
    const kel_datafmt sf = format(25, int32_t(2 * u.size()), nullptr);
    const kel_datafmt df = format(0, int32_t(room), loc);
    return keln_unichartochar(&session().ctx, &sf, u.data(), &df, out, bytes);
}

// ucnv_fromUChars of u into out (room bytes); the bytes, or -1 on an ICU
// error.
int32_t icu_from_utf16(UConverter *cv, const std::u16string &u, char *out, size_t room) {
    UErrorCode e = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(cv, out, int32_t(room), reinterpret_cast<const UChar *>(u.data()),
                                      int32_t(u.size()), &e);
    return U_FAILURE(e) ? -1 : n;
}

// keln_charset_convert of t from the set of `from` into that of `to`, into
// out (room bytes); the code, *bytes the bytes written.
int32_t ours_convert(kel_locale *from, kel_locale *to, const std::string &t, char *out, size_t room,
                     uint32_t *bytes) {
    const kel_datafmt sf = format(0, int32_t(t.size()), from);
    const kel_datafmt df = format(0, int32_t(room), to);
    return keln_charset_convert(&session().ctx, KEL_LC_CTYPE, &sf, t.data(), &df, out, bytes);
}

// ucnv_convertEx of t from `from` into `to` (both reset first, the pivot
// ICU's own) into out (room bytes); the bytes, or -1 on an ICU error.
int64_t icu_convert(UConverter *from, UConverter *to, const std::string &t, char *out, size_t room) {
    UErrorCode e = U_ZERO_ERROR;
    char *o = out;
    const char *in = t.data();
    ucnv_convertEx(to, from, &o, out + room, &in, in + t.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                   &e);
    return U_FAILURE(e) ? -1 : int64_t(o - out);
}

// The timed loop of every benchmark: run(i) on the texts in turn, one an
// iteration; the bytes processed are those of the set's texts.
template <class Run>
void each_text(benchmark::State &state, size_t count, Run run) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(i));
        benchmark::ClobberMemory();
        if (++i == count) i = 0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// ---- Character text to UTF-16 -------------------------------------------------------

void check_to_utf16(const CharSet &set, size_t len) {
    if (!first_time(std::string("to UTF-16/") + set.name + "/" + std::to_string(len))) return;
    const Corpus &c = corpus(set, len);
    kel_locale *loc = session().locale(set.locale);
    std::vector<char16_t> out(len);
    for (size_t i = 0; i < c.texts.size(); ++i) {
        int32_t bytes = 0;
        if (ours_to_utf16(loc, c.texts[i], out.data(), &bytes) != 1) differ("keln_chartounichar failed", set, len, i);
        if (std::u16string(out.data(), size_t(bytes) / 2) != c.utf16[i])
            differ("keln_chartounichar and ucnv_toUChars differ", set, len, i);
    }
}

void BM_CharToUnicharLen(benchmark::State &state, const CharSet &set) {
    const size_t len = size_t(state.range(0));
    check_to_utf16(set, len);
    const Corpus &c = corpus(set, len);
    kel_locale *loc = session().locale(set.locale);
    std::vector<char16_t> out(len);
    each_text(state, c.texts.size(), [&](size_t i) {
        int32_t bytes = 0;
        return ours_to_utf16(loc, c.texts[i], out.data(), &bytes);
    });
}

void BM_IcuToUCharsLen(benchmark::State &state, const CharSet &set) {
    const size_t len = size_t(state.range(0));
    check_to_utf16(set, len);
    const Corpus &c = corpus(set, len);
    const IcuConverter cv(set.icu);
    std::vector<char16_t> out(len);
    each_text(state, c.texts.size(), [&](size_t i) { return icu_to_utf16(cv.cv, c.texts[i], out.data()); });
}

// ---- UTF-16 to character text -------------------------------------------------------

void check_from_utf16(const CharSet &set, size_t len) {
    if (!first_time(std::string("from UTF-16/") + set.name + "/" + std::to_string(len))) return;
    const Corpus &c = corpus(set, len);
    kel_locale *loc = session().locale(set.locale);
    const IcuConverter cv(set.icu);
    std::vector<char> a(len), b(len);
    for (size_t i = 0; i < c.texts.size(); ++i) {
        int32_t bytes = 0;
        if (ours_from_utf16(loc, c.utf16[i], a.data(), len, &bytes) != 1)
            differ("keln_unichartochar failed", set, len, i);
        const int32_t n = icu_from_utf16(cv.cv, c.utf16[i], b.data(), len);
        if (n < 0) differ("ucnv_fromUChars failed", set, len, i);
        const std::string ours(a.data(), size_t(bytes)), theirs(b.data(), size_t(n));
        if (ours != theirs) differ("keln_unichartochar and ucnv_fromUChars differ", set, len, i);
        if (ours != c.texts[i]) differ("keln_unichartochar does not give the text back", set, len, i);
    }
}

void BM_UnicharToCharLen(benchmark::State &state, const CharSet &set) {
    const size_t len = size_t(state.range(0));
    check_from_utf16(set, len);
    const Corpus &c = corpus(set, len);
    kel_locale *loc = session().locale(set.locale);
    std::vector<char> out(len);
    each_text(state, c.texts.size(), [&](size_t i) {
        int32_t bytes = 0;
        return ours_from_utf16(loc, c.utf16[i], out.data(), len, &bytes);
    });
}

void BM_IcuFromUCharsLen(benchmark::State &state, const CharSet &set) {
    const size_t len = size_t(state.range(0));
    check_from_utf16(set, len);
    const Corpus &c = corpus(set, len);
    const IcuConverter cv(set.icu);
    std::vector<char> out(len);
    each_text(state, c.texts.size(), [&](size_t i) { return icu_from_utf16(cv.cv, c.utf16[i], out.data(), len); });
}

// ---- Character text to character text ----------------------------------------------

// A pair of keln_charset_convert's rows: the sets, the destination's room
// in bytes a source byte (the most the result can take) and ICU's
// substitute for what the destination lacks (null: ICU's own).
struct SetPair {
    const CharSet &from, &to;
    size_t room_per_byte;
    const char *substitute;
};

constexpr SetPair kCp1252ToCp850{kCp1252, kCp850, 1, "?"};
constexpr SetPair kCp1252ToUtf8{kCp1252, kUtf8, 3, nullptr};
constexpr SetPair kSjisToUtf8{kSjis, kUtf8, 3, nullptr};

void check_convert(const SetPair &p, size_t len) {
    if (!first_time(std::string("convert/") + p.from.name + "/" + p.to.name + "/" + std::to_string(len))) return;
    const Corpus &c = corpus(p.from, len);
    kel_locale *from = session().locale(p.from.locale), *to = session().locale(p.to.locale);
    const IcuConverter icu_from(p.from.icu), icu_to(p.to.icu, p.substitute);
    const size_t room = p.room_per_byte * len;
    std::vector<char> a(room), b(room);
    for (size_t i = 0; i < c.texts.size(); ++i) {
        uint32_t bytes = 0;
        if (ours_convert(from, to, c.texts[i], a.data(), room, &bytes) != 1)
            differ("keln_charset_convert failed", p.from, len, i);
        const int64_t n = icu_convert(icu_from.cv, icu_to.cv, c.texts[i], b.data(), room);
        if (n < 0) differ("ucnv_convertEx failed", p.from, len, i);
        if (std::string(a.data(), bytes) != std::string(b.data(), size_t(n)))
            differ((std::string("keln_charset_convert and ucnv_convertEx differ into ") + p.to.name).c_str(), p.from,
                   len, i);
    }
}

void BM_CharsetConvertLen(benchmark::State &state, const SetPair &p) {
    const size_t len = size_t(state.range(0));
    check_convert(p, len);
    const Corpus &c = corpus(p.from, len);
    kel_locale *from = session().locale(p.from.locale), *to = session().locale(p.to.locale);
    std::vector<char> out(p.room_per_byte * len);
    each_text(state, c.texts.size(), [&](size_t i) {
        uint32_t bytes = 0;
        return ours_convert(from, to, c.texts[i], out.data(), out.size(), &bytes);
    });
}

void BM_IcuConvertExLen(benchmark::State &state, const SetPair &p) {
    const size_t len = size_t(state.range(0));
    check_convert(p, len);
    const Corpus &c = corpus(p.from, len);
    const IcuConverter from(p.from.icu), to(p.to.icu, p.substitute);
    std::vector<char> out(p.room_per_byte * len);
    each_text(state, c.texts.size(),
              [&](size_t i) { return icu_convert(from.cv, to.cv, c.texts[i], out.data(), out.size()); });
}

// ---- The rows -------------------------------------------------------------------

// Registers ours and ICU's benchmark of one row, NAME/ROW/LENGTH, for every
// length in turn.
template <class Row>
void row(const char *ours, const char *icu, const std::string &name, void (*ours_fn)(benchmark::State &, const Row &),
         void (*icu_fn)(benchmark::State &, const Row &), const Row &r) {
    for (size_t len : kLengths) {
        benchmark::RegisterBenchmark((std::string(ours) + "/" + name).c_str(), ours_fn, r)->Arg(int64_t(len));
        benchmark::RegisterBenchmark((std::string(icu) + "/" + name).c_str(), icu_fn, r)->Arg(int64_t(len));
    }
}

const bool kRegistered = [] {
    for (const CharSet *set : {&kCp1252, &kSjis, &kUtf8}) {
        row("BM_CharToUnicharLen", "BM_IcuToUCharsLen", set->name, BM_CharToUnicharLen, BM_IcuToUCharsLen, *set);
        row("BM_UnicharToCharLen", "BM_IcuFromUCharsLen", set->name, BM_UnicharToCharLen, BM_IcuFromUCharsLen, *set);
    }
    for (const SetPair *p : {&kCp1252ToCp850, &kCp1252ToUtf8, &kSjisToUtf8})
        row("BM_CharsetConvertLen", "BM_IcuConvertExLen", std::string(p->from.name) + "_" + p->to.name,
            BM_CharsetConvertLen, BM_IcuConvertExLen, *p);
    return true;
}();

}  // namespace
