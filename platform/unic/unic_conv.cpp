// unic_conv.cpp - the Unicode library over ICU's converters.
//
// Each id of the family's numbering maps to one exact ICU converter name by
// the table below; family names are never handed to ICU as aliases, since
// ICU resolves several of them to other variants (TIS-620 to Windows 874,
// greek8 to ISO 8859-7, ibm-5026 to ibm-930).  An id whose set ICU does not
// carry faithfully has a null name and fails to open like an unknown id.
//
// Where ICU has no table for a set, the row names the C library's iconv
// table of that set instead (unic_iconv.h): it is read once into a table of
// our own, and the handles of that id convert through it with the same
// results, cuts and substitutes as the ICU converters.  A row names only a
// table that is its set byte for byte: TIS-620 is iconv's TIS-620 (ICU's is
// Windows 874, which adds characters in 0x80 to 0xA0), IBM 932 is iconv's
// IBM932 (ICU's ibm-932 is ibm-942, which adds five single bytes); iconv's
// IBM930 and IBM939 decode every byte and pair as ICU's ibm-930 and ibm-939
// do, so they are no table of 5026 or 5035 either.
//
// A prototype converter per id is opened once, on first use, and never
// converts; every handle is a clone of it.  A shared handle has its own
// lock, so that threads sharing it use it one at a time; a private handle
// (one thread's own) takes none.  An iconv table is immutable and shared
// by the handles of its id.
//
// Bytes 0x00 to 0x7F: when a prototype is opened, each of them is read
// alone through it (AsciiForm).  A set holds ASCII when each reads as the
// code point of its value, or when the only exceptions are control
// characters that the table permutes among themselves, write back as they
// read and never stand second in a pair: IBM's tables of the PC code pages
// read 0x1A as U+001C, 0x1C as U+007F and 0x7F as U+001A.  Such a set's
// handles undo the permutation: a source byte is handed to the converter
// as the byte it reads as the wanted code point, and a code point as the
// one it writes as the wanted byte, so that these bytes mean the same
// whether the text around them is 7-bit or not (the support library copies
// 7-bit text byte for byte), as Python's codecs and glibc's tables of
// these code pages read them.
//
// A character the set lacks becomes the handle's substitute, whatever the
// character: ICU's own substitution callback drops the default-ignorable
// ones (soft hyphen, zero-width space and joiners, word joiner, byte-order
// mark) instead, so every handle gets a callback of its own.

#include "tbxunic.h"
#include "unic_iconv.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace {

struct IdRow {
    constexpr IdRow(int32_t id_, const char *icu_, const char *iconv_ = nullptr)
        : id(id_), icu(icu_), iconv(iconv_) {}
    int32_t id;         // the family's Unicode-library id
    const char *icu;    // exact ICU converter name; null: none that is faithful
    const char *iconv;  // with no ICU name: iconv's name of the same set, or null
};

constexpr const char *kUtf16Native =
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    "UTF-16LE";
#else
    "UTF-16BE";
#endif

// Every id of the character-set table, in the table's order of first use.
constexpr std::array kIds = {
    IdRow{0, "US-ASCII"},                     // ascii_8, iso646, ascii_7
    IdRow{1, "ISO-8859-1"},                   // iso_1
    IdRow{2, "ibm-850_P100-1995"},            // cp850
    IdRow{3, "ibm-437_P100-1995"},            // cp437
    IdRow{4, "ibm-1051_P100-1995"},           // roman8 (HP Roman-8)
    IdRow{5, "macos-0_2-10.2"},               // mac
    IdRow{860, "ibm-860_P100-1995"},
    IdRow{863, "ibm-863_P100-1995"},
    IdRow{1252, "ibm-5348_P100-1997"},        // Windows 1252
    IdRow{21, "ibm-923_P100-1998"},           // iso15 (ISO 8859-15)
    IdRow{861, "ibm-861_P100-1995"},
    IdRow{12, "ibm-912_P100-1995"},           // iso88592
    IdRow{852, "ibm-852_P100-1995"},
    IdRow{1250, "ibm-5346_P100-1998"},        // Windows 1250
    IdRow{27, "macos-29-10.2"},               // mac_ee (Mac Central European)
    IdRow{273, "ibm-273_P100-1995"},
    IdRow{1257, "ibm-9449_P100-2002"},        // Windows 1257
    IdRow{42, "ibm-921_P100-1995"},           // iso13 (ISO 8859-13)
    IdRow{280, "ibm-280_P100-1995"},
    IdRow{284, "ibm-284_P100-1995"},
    IdRow{285, "ibm-285_P100-1995"},
    IdRow{297, "ibm-297_P100-1995"},
    IdRow{277, "ibm-277_P100-1995"},
    IdRow{775, "ibm-775_P100-1996"},
    IdRow{870, "ibm-870_P100-1995"},
    IdRow{19, "ibm-913_P100-2000"},           // iso88593
    IdRow{20, "ibm-914_P100-1995"},           // iso88594
    IdRow{18, "iso-8859_10-1998"},            // iso10
    IdRow{865, "ibm-865_P100-1995"},
    IdRow{278, "ibm-278_P100-1995"},
    IdRow{921, "ibm-921_P100-1995"},
    IdRow{13, "ibm-915_P100-1995"},           // iso88595
    IdRow{855, "ibm-855_P100-1995"},
    IdRow{866, "ibm-866_P100-1995"},
    IdRow{1251, "ibm-5347_P100-1998"},        // Windows 1251
    IdRow{32, "ibm-878_P100-1996"},           // koi8 (KOI8-R)
    IdRow{26, "macos-7_3-10.2"},              // mac_cyr
    IdRow{14, "ibm-1089_P100-1995"},          // iso88596
    IdRow{1256, "ibm-9448_X100-2005"},        // Windows 1256
    IdRow{864, "ibm-864_X110-1999"},
    IdRow{15, "ibm-9005_X110-2007"},          // iso88597
    IdRow{30, nullptr, "HP-GREEK8"},          // greek8: HP Greek-8 (iconv's GREEK8 is ISO 8859-7)
    IdRow{869, "ibm-869_P100-1995"},
    IdRow{1253, "ibm-5349_P100-1998"},        // Windows 1253
    IdRow{28, "macos-6_2-10.4"},              // macgreek
    IdRow{737, "ibm-737_P100-1997"},
    IdRow{875, "ibm-875_P100-1995"},
    IdRow{16, "ibm-5012_P100-1999"},          // iso88598
    IdRow{1255, "ibm-9447_P100-2002"},        // Windows 1255
    IdRow{856, "ibm-856_P100-1995"},
    IdRow{424, "ibm-424_P100-1995"},
    IdRow{862, "ibm-862_P100-1995"},
    IdRow{17, "ibm-920_P100-1995"},           // iso88599
    IdRow{31, nullptr, "HP-TURKISH8"},        // turkish8: HP Turkish-8
    IdRow{1254, "ibm-5350_P100-1998"},        // Windows 1254
    IdRow{857, "ibm-857_P100-1995"},
    IdRow{29, "macos-35-10.2"},               // macturk
    IdRow{1026, "ibm-1026_P100-1995"},
    IdRow{33, nullptr, "TIS-620"},            // tis620: ICU has only Windows 874 under that name
    IdRow{874, "windows-874-2000"},           // Windows 874
    IdRow{41, nullptr},                       // macthai: neither ICU's data nor iconv holds Mac Thai
    IdRow{37, "ibm-37_P100-1995"},
    IdRow{500, "ibm-500_P100-1995"},
    IdRow{1047, "ibm-1047_P100-1995"},
    IdRow{1258, "ibm-5354_P100-1998"},        // Windows 1258
    IdRow{290, "ibm-290_P100-1995"},
    IdRow{930, "ibm-930_P120-1999"},
    IdRow{3000, nullptr},                     // cp930yen: no yen variant of 930 in ICU or iconv
    IdRow{1006, "ibm-1006_P100-1995"},
    IdRow{5026, nullptr},                     // ICU's ibm-5026 is ibm-930, and so is iconv's IBM930
    IdRow{3002, nullptr},                     // cp5026yen
    IdRow{939, "ibm-939_P120-1999"},
    IdRow{3001, nullptr},                     // cp939yen
    IdRow{5035, nullptr},                     // ICU's ibm-5035 is ibm-939, and so is iconv's IBM939
    IdRow{3003, nullptr},                     // cp5035yen
    IdRow{954, "ibm-954_P101-2007"},          // IBM EUC-JP
    IdRow{49, "ibm-954_P101-2007"},           // eucjis (EUC-JP)
    IdRow{50, "ibm-943_P15A-2003"},           // sjis (Shift_JIS)
    IdRow{8, nullptr},                        // deckanji: DEC Kanji, not in ICU or iconv
    IdRow{932, nullptr, "IBM932"},            // IBM 932 (ICU's ibm-932 is ibm-942)
    IdRow{11, "ibm-943_P15A-2003"},           // cp932ms (Windows 932)
    IdRow{36, "ibm-970_P110_P110-2006_U2"},   // eucksc (EUC-KR)
    IdRow{949, "windows-949-2000"},
    IdRow{933, "ibm-933_P110-1995"},
    IdRow{9, "ibm-964_P110-1999"},            // euccns (EUC-TW)
    IdRow{34, "windows-950-2000"},            // big5
    IdRow{47, "ibm-1375_P100-2008"},          // big5hk (Big5-HKSCS)
    IdRow{950, "windows-950-2000"},
    IdRow{937, "ibm-937_P110-1999"},
    IdRow{10, "ibm-1383_P110-1999"},          // eucgb (EUC-CN)
    IdRow{936, "windows-936-2000"},           // GBK
    IdRow{48, "gb18030"},
    IdRow{935, "ibm-935_P110-1999"},
    IdRow{UNICONV_ID_UTF8, "UTF-8"},
    IdRow{UNICONV_ID_UTF16, kUtf16Native},
    IdRow{43, "iso-8859_14-1998"},            // iso14
    IdRow{1140, "ibm-1140_P100-1997"},
    IdRow{1141, "ibm-1141_P100-1997"},
    IdRow{1142, "ibm-1142_P100-1997"},
    IdRow{1143, "ibm-1143_P100-1997"},
    IdRow{1144, "ibm-1144_P100-1997"},
    IdRow{1145, "ibm-1145_P100-1997"},
    IdRow{1146, "ibm-1146_P100-1997"},
    IdRow{1147, "ibm-1147_P100-1997"},
    IdRow{1148, "ibm-1148_P100-1997"},
    IdRow{1149, "ibm-1149_P100-1997"},
    IdRow{420, "ibm-420_X120-1999"},
    IdRow{858, "ibm-858_P100-1997"},
    IdRow{871, "ibm-871_P100-1995"},          // cp871v1
    IdRow{46, "ibm-874_P100-1995"},           // cp874ibm
    IdRow{923, "ibm-923_P100-1998"},
    IdRow{45, "macos-0_2-10.2"},              // mac_euro
    IdRow{-5, nullptr},                       // rcsu: not in ICU or iconv
    IdRow{44, nullptr, "HP-ROMAN9"},          // roman9: HP Roman-9, not in ICU
    IdRow{54, nullptr, "RK1048"},             // kz1048: KZ-1048; ICU's tables are not installed
};

// What a set's table makes of the bytes 0x00 to 0x7F (see the top of this
// file): whether the set holds ASCII, and the control characters whose
// bytes its handles hand over moved.
struct AsciiForm {
    bool holds = false;     // every byte 0x00 to 0x7F reads as itself, once undone
    uint64_t moved[2] = {}; // bit b (b < 0x80): byte b and U+00b are undone
    uint8_t byte_in[128];   // byte b -> the byte the table reads as U+00b
    char16_t unit_in[128];  // U+00b -> the code point the table writes as the byte b

    bool any_moved() const { return (moved[0] | moved[1]) != 0; }
    bool is_moved(uint32_t c) const { return c < 0x80 && (moved[c >> 6] >> (c & 63) & 1) != 0; }
};

constexpr bool is_control(int32_t c) { return (c >= 0 && c < 0x20) || c == 0x7F; }

// The form of a table from its own readings: read(bytes, n) is the one
// code point that n bytes read as alone, or -1 (refused, substituted or
// not one character); write(cp, out) the bytes that the table writes cp
// as (into out, 8 bytes), or -1.
template <typename Read, typename Write>
AsciiForm find_ascii_form(Read read, Write write) {
    AsciiForm f;
    int32_t r[128];  // what each byte reads as: a code point or -1
    for (int32_t b = 0; b < 128; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        r[b] = read(&byte, 1);
    }
    bool seen[128] = {};
    for (int32_t b = 0; b < 128; ++b) {
        if (r[b] == b) continue;
        // Only controls moved among themselves: each to a moved byte, no
        // two to one.
        if (!is_control(b) || !is_control(r[b]) || r[r[b]] == r[b] || seen[r[b]]) return AsciiForm{};
        seen[r[b]] = true;
        unsigned char out[8];
        if (write(char32_t(r[b]), out) != 1 || out[0] != b) return AsciiForm{};
        f.moved[b >> 6] |= uint64_t(1) << (b & 63);
    }
    // A moved byte that ends a pair would be handed over moved inside it.
    for (int32_t lead = 0x80; f.any_moved() && lead < 0x100; ++lead) {
        const unsigned char one = static_cast<unsigned char>(lead);
        if (read(&one, 1) >= 0) continue;
        for (int32_t m = 0; m < 128; ++m) {
            const unsigned char pair[2] = {one, static_cast<unsigned char>(m)};
            if (f.is_moved(uint32_t(m)) && read(pair, 2) >= 0) return AsciiForm{};
        }
    }
    for (int32_t b = 0; b < 128; ++b) {
        f.byte_in[r[b]] = uint8_t(b);  // r is a permutation of [0, 128)
        f.unit_in[b] = char16_t(r[b]);
    }
    f.holds = true;
    return f;
}

// The form of an ICU converter, read through a clone that stops at every
// error instead of substituting.
AsciiForm icu_ascii_form(const UConverter *proto) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *c = ucnv_clone(proto, &err);
    if (U_FAILURE(err) || c == nullptr) return AsciiForm{};
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) {
        ucnv_close(c);
        return AsciiForm{};
    }
    auto read = [c](const unsigned char *bytes, int32_t n) -> int32_t {
        UErrorCode e = U_ZERO_ERROR;
        ucnv_resetToUnicode(c);
        UChar out[4];
        UChar *target = out;
        const char *src = reinterpret_cast<const char *>(bytes);
        ucnv_toUnicode(c, &target, out + 4, &src, src + n, nullptr, true, &e);
        const int32_t len = int32_t(target - out);
        if (U_FAILURE(e) || len == 0) return -1;
        int32_t i = 0;
        UChar32 cp;
        U16_NEXT(out, i, len, cp);
        return i == len && !U_IS_SURROGATE(cp) ? cp : -1;
    };
    auto write = [c](char32_t cp, unsigned char out[8]) -> int32_t {
        UErrorCode e = U_ZERO_ERROR;
        ucnv_resetFromUnicode(c);
        UChar in[2];
        int32_t len = 0;
        U16_APPEND_UNSAFE(in, len, UChar32(cp));
        char *target = reinterpret_cast<char *>(out);
        const UChar *src = in;
        ucnv_fromUnicode(c, &target, target + 8, &src, in + len, nullptr, true, &e);
        return U_FAILURE(e) ? -1 : int32_t(target - reinterpret_cast<char *>(out));
    };
    AsciiForm f = find_ascii_form(read, write);
    ucnv_close(c);
    return f;
}

// The form of an iconv table.
AsciiForm table_ascii_form(const unic_iconv::Table &t) {
    auto read = [&t](const unsigned char *bytes, int32_t n) -> int32_t {
        const unic_iconv::Table::Decoded d = t.decode(bytes, n);
        return d.n_bytes == n && d.cp != U'\uFFFD' ? int32_t(d.cp) : -1;
    };
    auto write = [&t](char32_t cp, unsigned char out[8]) -> int32_t {
        const int32_t n = t.encode(cp, out);
        return n > 0 ? n : -1;
    };
    return find_ascii_form(read, write);
}

// The prototype of one row: opened on first use, never converts; an ICU
// converter or an iconv table, or neither when the row has none or it
// cannot be opened.
struct Prototype {
    std::once_flag once;
    UConverter *conv = nullptr;
    std::unique_ptr<unic_iconv::Table> table;
    AsciiForm ascii;
    std::once_flag single_once;  // single_byte is found on first request
    bool single_byte = false;

    bool usable() const { return conv != nullptr || table != nullptr; }
    int32_t min_char_bytes() const { return conv ? ucnv_getMinCharSize(conv) : 1; }
    int32_t max_char_bytes() const { return conv ? ucnv_getMaxCharSize(conv) : table->max_char_bytes(); }
};

std::array<Prototype, kIds.size()> g_prototypes;

int index_of(int32_t id) {
    for (size_t i = 0; i < kIds.size(); ++i)
        if (kIds[i].id == id) return int(i);
    return -1;
}

// The prototype of an id, or null when the id has no converter.
Prototype *prototype(int32_t id) {
    int i = index_of(id);
    if (i < 0) return nullptr;
    const IdRow &row = kIds[size_t(i)];
    if (row.icu == nullptr && row.iconv == nullptr) return nullptr;
    Prototype &p = g_prototypes[size_t(i)];
    std::call_once(p.once, [&] {
        if (row.icu != nullptr) {
            UErrorCode err = U_ZERO_ERROR;
            UConverter *c = ucnv_open(row.icu, &err);
            if (U_FAILURE(err)) {
                if (c) ucnv_close(c);
                c = nullptr;
            }
            p.conv = c;
            if (c != nullptr) p.ascii = icu_ascii_form(c);
            return;
        }
        try {
            p.table = unic_iconv::Table::load(row.iconv);
        } catch (const std::bad_alloc &) {
            p.table = nullptr;  // the id then stays without a converter
        }
        if (p.table) p.ascii = table_ascii_form(*p.table);
    });
    return p.usable() ? &p : nullptr;
}

std::atomic<int64_t> g_live_handles{0};  // handles open now, of every kind

}  // namespace

// A handle converts through its own ICU converter, or through the shared
// iconv table of its id with its own substitute.
struct uniconv_handle {
    explicit uniconv_handle(bool shared_) : shared(shared_) { g_live_handles.fetch_add(1, std::memory_order_relaxed); }
    ~uniconv_handle() {
        if (conv) ucnv_close(conv);
        g_live_handles.fetch_sub(1, std::memory_order_relaxed);
    }
    uniconv_handle(const uniconv_handle &) = delete;
    uniconv_handle &operator=(const uniconv_handle &) = delete;

    const bool shared;                // calls take the lock
    std::mutex lock;
    UConverter *conv = nullptr;
    const unic_iconv::Table *table = nullptr;
    const AsciiForm *moves = nullptr; // the set's controls to undo, or null
    unsigned char sub[2] = {'?', 0};  // with a table: the substitute's bytes
    int32_t sub_len = 1;              // [1, 2]
    bool mid_text = false;            // a conversion in pieces stopped before the end of its text
    // With a table: the rest of a character that the last target of a
    // conversion in pieces could not take whole, written first by the next.
    unsigned char held_bytes[2] = {};
    int32_t held_len = 0;             // [0, 1]
    UChar held_unit = 0;              // the low half of a pair
    bool has_held_unit = false;
};

namespace {

// The handle's lock for one call: taken on a shared handle, none on a
// private one.
std::unique_lock<std::mutex> call_lock(uniconv_handle *h) {
    return h->shared ? std::unique_lock<std::mutex>(h->lock) : std::unique_lock<std::mutex>();
}

// From Unicode: an unmappable or malformed character is written as the
// converter's substitute; the other calls (reset, close, clone) need nothing.
void substitute_every_character(const void *, UConverterFromUnicodeArgs *args, const UChar *, int32_t, UChar32,
                                UConverterCallbackReason reason, UErrorCode *err) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    if (*err != U_INVALID_CHAR_FOUND && *err != U_ILLEGAL_CHAR_FOUND) return;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, err);
}

int32_t open_handle(int32_t id, bool shared, uniconv_handle **out) {
    if (out == nullptr) return UNICONV_E_ARG;
    *out = nullptr;
    const Prototype *proto = prototype(id);
    if (proto == nullptr) return UNICONV_E_UNKNOWN;
    auto *h = new (std::nothrow) uniconv_handle(shared);
    if (h == nullptr) return UNICONV_E_MEMORY;
    if (proto->ascii.any_moved()) h->moves = &proto->ascii;
    if (proto->table) {
        h->table = proto->table.get();
        *out = h;
        return UNICONV_OK;
    }
    UErrorCode err = U_ZERO_ERROR;
    h->conv = ucnv_clone(proto->conv, &err);
    if (U_FAILURE(err) || h->conv == nullptr) {
        delete h;
        return UNICONV_E_MEMORY;
    }
    ucnv_setFromUCallBack(h->conv, substitute_every_character, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) {
        delete h;
        return UNICONV_E_CONVERT;
    }
    *out = h;
    return UNICONV_OK;
}

// Whether a text of bytes or UTF-16 units may hold a control character
// (below 0x20, or 0x7F), which every moved one is: eight bytes a word,
// with the bit tricks for a lane below a bound (x - bound & ~x & top; a
// lane with its top bit set is never below) and for a zero lane of x ^
// 0x7F.  A borrow only ever runs on from a lane that is below the bound,
// so the answer is exact for the text as a whole.
template <typename T>
bool may_hold_controls(const T *text, int32_t len) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    constexpr uint64_t kOnes = sizeof(T) == 1 ? 0x0101010101010101ULL : 0x0001000100010001ULL;
    constexpr uint64_t kTop = kOnes << (8 * sizeof(T) - 1);
    constexpr int32_t kPerWord = int32_t(8 / sizeof(T));
    uint64_t hit = 0;
    int32_t i = 0;
    for (; i + kPerWord <= len; i += kPerWord) {
        uint64_t w;
        std::memcpy(&w, text + i, sizeof w);
        const uint64_t del = w ^ (kOnes * 0x7F);
        hit |= ((w - kOnes * 0x20) & ~w) | ((del - kOnes) & ~del);
    }
    if ((hit & kTop) != 0) return true;
    for (; i < len; ++i) {
        const uint32_t c = uint32_t(std::make_unsigned_t<T>(text[i]));
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// A text (bytes on the way in, UTF-16 units on the way out) as the
// handle's converter must be given it: each moved control replaced by its
// entry of `to`, in `scratch`, with `text` then pointing there; untouched
// when the text holds none, which is the common case.  False when there is
// no memory.
template <typename T, typename To>
bool undo_moved(const AsciiForm &f, const To (&to)[128], const T *&text, int32_t len, std::vector<T> &scratch) {
    auto code = [](T c) { return uint32_t(std::make_unsigned_t<T>(c)); };
    if (!may_hold_controls(text, len)) return true;
    int32_t i = 0;
    while (i < len && !f.is_moved(code(text[i]))) ++i;
    if (i == len) return true;
    try {
        scratch.assign(text, text + len);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (; i < len; ++i)
        if (f.is_moved(code(text[i]))) scratch[size_t(i)] = T(to[code(text[i])]);
    text = scratch.data();
    return true;
}

int32_t text_units(const unic_utf16 *text, int32_t len) {
    return len >= 0 ? len : u_strlen(reinterpret_cast<const UChar *>(text));
}

// Bytes of the first `units` units of text in the converter's set, with a
// stateful set's shift state closed at the end.
int32_t encoded_length(UConverter *conv, const UChar *text, int32_t units) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(conv, nullptr, 0, text, units, &err);
    return (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(err)) ? n : -1;
}

// Steps back from a unit count that would split a surrogate pair.
int32_t whole_units(const UChar *text, int32_t units) {
    if (units > 0 && U16_IS_LEAD(text[units - 1])) return units - 1;
    return units;
}

// Text in the table's set to UTF-16, with the results of
// uniconv_unistrFromS: the whole text when it takes at most cap - 1 units,
// else the characters that fit, never half of a surrogate pair.
int32_t table_to_utf16(const unic_iconv::Table &table, UChar *out, int32_t cap, const char *text,
                       int32_t text_len, int32_t *count) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    int32_t n = 0;  // [0, cap - 1]
    int32_t code = UNICONV_OK;
    for (int32_t i = 0; i < text_len;) {
        const unic_iconv::Table::Decoded d = table.decode(p + i, text_len - i);
        const int32_t units = U16_LENGTH(d.cp);
        if (units > cap - 1 - n) {
            code = UNICONV_E_CUT;
            break;
        }
        U16_APPEND_UNSAFE(out, n, d.cp);
        i += d.n_bytes;
    }
    out[n] = 0;
    *count = n + 1;
    return code;
}

// UTF-16 text to the table's set, with the results of uniconv_unistrToS:
// a character the set lacks, and a lone surrogate, is the handle's
// substitute; the text is cut after the last whole character that fits
// cap - 1 bytes.
int32_t table_from_utf16(const uniconv_handle &h, char *buf, int32_t cap, const UChar *text, int32_t text_len,
                         int32_t *count) {
    int32_t n = 0;  // [0, cap - 1]
    int32_t code = UNICONV_OK;
    for (int32_t i = 0; i < text_len;) {
        UChar32 c;
        int32_t next = i;
        U16_NEXT(text, next, text_len, c);
        unsigned char bytes[2];
        int32_t len = U_IS_SURROGATE(c) ? 0 : h.table->encode(char32_t(c), bytes);
        const unsigned char *from = bytes;
        if (len == 0) {
            from = h.sub;
            len = h.sub_len;
        }
        if (len > cap - 1 - n) {
            code = UNICONV_E_NOROOM;
            break;
        }
        std::memcpy(buf + n, from, size_t(len));
        n += len;
        i = next;
    }
    buf[n] = 0;
    *count = n + 1;
    return code;
}


// ---- Conversion in pieces ---------------------------------------------------

// The size of the pieces a text with moved controls is undone in.
constexpr int32_t kUndoPiece = 512;

// ICU's outcome of a call in pieces as the library's result.
int32_t piece_result(UErrorCode err) {
    if (err == U_BUFFER_OVERFLOW_ERROR) return UNICONV_E_NOROOM;
    return U_SUCCESS(err) ? UNICONV_OK : UNICONV_E_CONVERT;
}

// The end of the stretch of text from `text` that holds no control that
// the form f moves: at most `end`, else the first moved one.  Vectors and
// words are tested for any control (below 0x20, or 0x7F), and one that
// holds one is read element by element, so that text with line breaks
// and tabs, which no set moves, stays one stretch.
template <typename T>
const T *moved_free_end(const AsciiForm &f, const T *text, const T *end) {
    auto first_moved = [&f](const T *at, ptrdiff_t n) -> const T * {
        for (ptrdiff_t i = 0; i < n; ++i)
            if (f.is_moved(uint32_t(std::make_unsigned_t<T>(at[i])))) return at + i;
        return nullptr;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time, two vectors a round: a control is a byte (a
    // unit) at most 0x1F, or 0x7F.
    constexpr int32_t kPerVector = int32_t(16 / sizeof(T));
    auto controls = [](const T *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        if constexpr (sizeof(T) == 1) {
            return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
        } else {
            // Units: below 0x20 as signed 16-bit numbers after a shift of
            // the range, so that units from 0x8000 up are not below.
            const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
            return _mm_or_si128(_mm_cmplt_epi16(_mm_xor_si128(v, bias), _mm_set1_epi16(int16_t(0x8020))),
                                _mm_cmpeq_epi16(v, _mm_set1_epi16(0x7F)));
        }
    };
    for (; end - text >= 2 * kPerVector; text += 2 * kPerVector)
        if (_mm_movemask_epi8(_mm_or_si128(controls(text), controls(text + kPerVector))) != 0)
            if (const T *m = first_moved(text, 2 * kPerVector)) return m;
    for (; end - text >= kPerVector; text += kPerVector)
        if (_mm_movemask_epi8(controls(text)) != 0)
            if (const T *m = first_moved(text, kPerVector)) return m;
#endif
    constexpr int32_t kPerWord = int32_t(8 / sizeof(T));
    for (; end - text >= kPerWord; text += kPerWord)
        if (may_hold_controls(text, kPerWord))
            if (const T *m = first_moved(text, kPerWord)) return m;
    const T *m = first_moved(text, end - text);
    return m != nullptr ? m : end;
}

// One call of ICU's converter in pieces, from a text of bytes or units
// (T), through convert(target, target_end, source, source_end, flush,
// err).  Where the handle's set has moved controls, the stretches that
// hold none of them go to the converter as they stand and the rest through
// a buffer of kUndoPiece elements at a time with them undone (bytes by
// byte_in, units by unit_in); *source advances by what the converter
// read, and flush reaches only the end of the text.
template <typename T, typename Tgt, typename Convert>
int32_t icu_pieces(const AsciiForm *moves, Tgt *&target, const Tgt *target_end, const T *&source,
                   const T *source_end, bool flush, Convert convert) {
    UErrorCode err = U_ZERO_ERROR;
    if (moves == nullptr) {
        convert(&target, target_end, &source, source_end, flush, &err);
        return piece_result(err);
    }
    const auto &to = [moves]() -> const auto & {
        if constexpr (sizeof(T) == 1) return moves->byte_in;
        else return moves->unit_in;
    }();
    auto code = [](T c) { return uint32_t(std::make_unsigned_t<T>(c)); };
    T buf[kUndoPiece];
    for (;;) {
        // The scan looks no further than the target can take (a unit from
        // at most four bytes, a byte from at least one unit), so that a
        // text converted a target at a time is scanned once.
        const ptrdiff_t ahead = (target_end - target) * (sizeof(T) == 1 ? 4 : 1) + 64;
        const T *bound = source_end - source > ahead ? source + ahead : source_end;
        const T *plain_end = moved_free_end(*moves, source, bound);
        if (plain_end > source || source == source_end) {
            const bool at_end = plain_end == source_end;
            convert(&target, target_end, &source, plain_end, flush && at_end, &err);
            if (U_FAILURE(err) || at_end) return piece_result(err);
            if (plain_end == bound) continue;
        }
        const int32_t n = int32_t(std::min<ptrdiff_t>(kUndoPiece, source_end - source));  // [1, kUndoPiece]
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t c = code(source[i]);
            buf[i] = moves->is_moved(c) ? T(to[c]) : source[i];
        }
        const bool last = source + n == source_end;
        const T *p = buf;
        convert(&target, target_end, &p, buf + n, flush && last, &err);
        source += p - buf;
        if (U_FAILURE(err) || last) return piece_result(err);
    }
}

// Bytes of the table's set into UTF-16.  A pair that the target cannot
// take whole is split, its low half held for the next call; without flush
// a lead byte that ends the piece stays unread.
int32_t table_to_unicode(uniconv_handle &h, UChar *&target, const UChar *target_end, const char *&source,
                         const char *source_end, bool flush) {
    const unic_iconv::Table &t = *h.table;
    const AsciiForm *moves = h.moves;
    auto byte = [moves](const char *p) {
        const auto b = static_cast<unsigned char>(*p);
        return moves != nullptr && moves->is_moved(b) ? moves->byte_in[b] : b;
    };
    if (h.has_held_unit) {
        if (target == target_end) return UNICONV_E_NOROOM;
        *target++ = h.held_unit;
        h.has_held_unit = false;
    }
    while (source < source_end) {
        const int32_t left = int32_t(std::min<ptrdiff_t>(2, source_end - source));  // [1, 2]
        const unsigned char bytes[2] = {byte(source), left > 1 ? byte(source + 1) : uint8_t(0)};
        if (left == 1 && !flush && t.lead(bytes[0])) return UNICONV_OK;
        if (target == target_end) return UNICONV_E_NOROOM;
        const unic_iconv::Table::Decoded d = t.decode(bytes, left);
        UChar units[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(units, n, d.cp);
        source += d.n_bytes;
        *target++ = units[0];
        if (n == 2) {
            if (target == target_end) {
                h.held_unit = units[1];
                h.has_held_unit = true;
                return UNICONV_E_NOROOM;
            }
            *target++ = units[1];
        }
    }
    return UNICONV_OK;
}

// UTF-16 into the table's set.  A character of two bytes that the target
// cannot take whole is split, its second byte held for the next call;
// without flush a lead surrogate that ends the piece stays unread.  A
// character the set lacks, and a lone surrogate, is the handle's
// substitute.
int32_t table_from_unicode(uniconv_handle &h, char *&target, const char *target_end, const UChar *&source,
                           const UChar *source_end, bool flush) {
    if (h.held_len > 0) {
        if (target == target_end) return UNICONV_E_NOROOM;
        *target++ = char(h.held_bytes[0]);
        h.held_len = 0;
    }
    while (source < source_end) {
        const int32_t left = int32_t(source_end - source);
        if (left == 1 && !flush && U16_IS_LEAD(source[0])) return UNICONV_OK;
        if (target == target_end) return UNICONV_E_NOROOM;
        UChar32 c;
        int32_t next = 0;
        U16_NEXT(source, next, left, c);
        if (h.moves != nullptr && h.moves->is_moved(uint32_t(c))) c = h.moves->unit_in[c];
        unsigned char bytes[2];
        int32_t len = U_IS_SURROGATE(c) ? 0 : h.table->encode(char32_t(c), bytes);
        const unsigned char *from = bytes;
        if (len == 0) {
            from = h.sub;
            len = h.sub_len;
        }
        source += next;
        *target++ = char(from[0]);
        if (len == 2) {
            if (target == target_end) {
                h.held_bytes[0] = from[1];
                h.held_len = 1;
                return UNICONV_E_NOROOM;
            }
            *target++ = char(from[1]);
        }
    }
    return UNICONV_OK;
}

// Whether an ICU converter's set is single-byte (uniconv_IsSingleByte):
// one byte a character both ways, and nothing it writes from a sequence
// of characters or a character beyond U+FFFF.
bool icu_single_byte(const UConverter *conv) {
    if (ucnv_getMaxCharSize(conv) != 1) return false;
    UErrorCode err = U_ZERO_ERROR;
    USet *set = uset_openEmpty();
    if (set == nullptr) return false;
    ucnv_getUnicodeSet(conv, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &err);
    bool single = U_SUCCESS(err);
    for (int32_t i = 0, n = uset_getItemCount(set); single && i < n; ++i) {
        UChar32 start = 0, end = 0;
        UChar str[8];
        UErrorCode e = U_ZERO_ERROR;
        const int32_t len = uset_getItem(set, i, &start, &end, str, 8, &e);
        single = len == 0 && end < 0x10000;  // a range of the BMP, not a string
    }
    uset_close(set);
    return single;
}

}  // namespace

extern "C" {

UNIC_API int32_t uniconv_HandleGet(int32_t id, uniconv_handle **handle) { return open_handle(id, true, handle); }

UNIC_API int32_t uniconv_HandleGetPrivate(int32_t id, uniconv_handle **handle) {
    return open_handle(id, false, handle);
}

UNIC_API int32_t uniconv_HandleGetU(int32_t id, uniconv_request *request, const unic_utf16 *table_dir,
                                    int32_t flags, uniconv_handle **handle) {
    (void)table_dir;  // the converters come from ICU's data whatever the directory
    if (request == nullptr || flags != 0) {
        if (handle) *handle = nullptr;
        return UNICONV_E_ARG;
    }
    return open_handle(id, true, handle);
}

UNIC_API int32_t uniconv_HandleFree(uniconv_handle *handle) {
    delete handle;
    return UNICONV_OK;
}

UNIC_API int32_t uniconv_unistrFromS(uniconv_handle *handle, unic_utf16 *buf, int32_t cap, const char *text,
                                     int32_t text_len, int32_t *count) {
    if (handle == nullptr || buf == nullptr || text == nullptr || cap < 1 || count == nullptr)
        return UNICONV_E_ARG;
    if (text_len < 0) text_len = int32_t(std::strlen(text));
    std::vector<char> undone;
    if (handle->moves != nullptr && !undo_moved(*handle->moves, handle->moves->byte_in, text, text_len, undone))
        return UNICONV_E_MEMORY;
    const auto guard = call_lock(handle);
    handle->mid_text = true;  // whatever the outcome, the next conversion in pieces starts afresh
    UChar *out = reinterpret_cast<UChar *>(buf);
    if (handle->table) return table_to_utf16(*handle->table, out, cap, text, text_len, count);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(handle->conv, out, cap, text, text_len, &err);
    if (U_SUCCESS(err) && n < cap) {
        out[n] = 0;
        *count = n + 1;
        return UNICONV_OK;
    }
    if (err != U_BUFFER_OVERFLOW_ERROR && err != U_STRING_NOT_TERMINATED_WARNING) return UNICONV_E_CONVERT;
    // Cut: convert whole into a scratch buffer and keep what fits.
    std::vector<UChar> all;
    try {
        all.resize(size_t(n) + 1);
    } catch (const std::bad_alloc &) {
        return UNICONV_E_MEMORY;
    }
    err = U_ZERO_ERROR;
    n = ucnv_toUChars(handle->conv, all.data(), n + 1, text, text_len, &err);
    if (U_FAILURE(err)) return UNICONV_E_CONVERT;
    int32_t keep = whole_units(all.data(), cap - 1);
    std::memcpy(out, all.data(), size_t(keep) * sizeof(UChar));
    out[keep] = 0;
    *count = keep + 1;
    return UNICONV_E_CUT;
}

UNIC_API int32_t uniconv_unistrToS(uniconv_handle *handle, char *buf, int32_t cap, const unic_utf16 *text,
                                   int32_t text_len, int32_t *count) {
    if (handle == nullptr || buf == nullptr || text == nullptr || cap < 1 || count == nullptr)
        return UNICONV_E_ARG;
    const UChar *src = reinterpret_cast<const UChar *>(text);
    text_len = text_units(text, text_len);
    std::vector<UChar> undone;
    if (handle->moves != nullptr && !undo_moved(*handle->moves, handle->moves->unit_in, src, text_len, undone))
        return UNICONV_E_MEMORY;
    const auto guard = call_lock(handle);
    handle->mid_text = true;  // whatever the outcome, the next conversion in pieces starts afresh
    if (handle->table) return table_from_utf16(*handle, buf, cap, src, text_len, count);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(handle->conv, buf, cap, src, text_len, &err);
    if (U_SUCCESS(err) && n < cap) {
        buf[n] = 0;
        *count = n + 1;
        return UNICONV_OK;
    }
    if (err != U_BUFFER_OVERFLOW_ERROR && err != U_STRING_NOT_TERMINATED_WARNING) return UNICONV_E_CONVERT;
    // Too long: the longest prefix of whole characters whose bytes, shift
    // state closed, fit cap - 1 bytes.  The encoded length grows with the
    // prefix, so a binary search over unit counts finds it.
    int32_t lo = 0, hi = text_len;  // lo units fit, hi units do not
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t len = encoded_length(handle->conv, src, whole_units(src, mid));
        if (len >= 0 && len <= cap - 1) lo = mid;
        else hi = mid;
    }
    lo = whole_units(src, lo);
    err = U_ZERO_ERROR;
    n = ucnv_fromUChars(handle->conv, buf, cap, src, lo, &err);
    if (U_FAILURE(err) || n >= cap) return UNICONV_E_CONVERT;
    buf[n] = 0;
    *count = n + 1;
    return UNICONV_E_NOROOM;
}

UNIC_API int32_t uniconv_HandleReset(uniconv_handle *handle) {
    if (handle == nullptr) return UNICONV_E_ARG;
    const auto guard = call_lock(handle);
    // A converter that ran a text to its end is in its initial state again.
    if (handle->conv != nullptr && handle->mid_text) ucnv_reset(handle->conv);
    handle->mid_text = false;
    handle->held_len = 0;
    handle->has_held_unit = false;
    return UNICONV_OK;
}

UNIC_API int32_t uniconv_ToUnicode(uniconv_handle *handle, unic_utf16 **target, const unic_utf16 *target_end,
                                   const char **source, const char *source_end, int32_t flush) {
    if (handle == nullptr || target == nullptr || *target == nullptr || source == nullptr || *source == nullptr ||
        target_end < *target || source_end < *source)
        return UNICONV_E_ARG;
    const auto guard = call_lock(handle);
    UChar *t = reinterpret_cast<UChar *>(*target);
    const UChar *te = reinterpret_cast<const UChar *>(target_end);
    int32_t r;
    if (handle->table != nullptr) {
        r = table_to_unicode(*handle, t, te, *source, source_end, flush != 0);
    } else {
        r = icu_pieces(handle->moves, t, te, *source, source_end, flush != 0,
                       [conv = handle->conv](UChar **tg, const UChar *tge, const char **src, const char *srce,
                                             bool fl, UErrorCode *e) {
                           ucnv_toUnicode(conv, tg, tge, src, srce, nullptr, fl, e);
                       });
    }
    *target = reinterpret_cast<unic_utf16 *>(t);
    handle->mid_text = r != UNICONV_OK || flush == 0;
    return r;
}

UNIC_API int32_t uniconv_FromUnicode(uniconv_handle *handle, char **target, const char *target_end,
                                     const unic_utf16 **source, const unic_utf16 *source_end, int32_t flush) {
    if (handle == nullptr || target == nullptr || *target == nullptr || source == nullptr || *source == nullptr ||
        target_end < *target || source_end < *source)
        return UNICONV_E_ARG;
    const auto guard = call_lock(handle);
    const UChar *s = reinterpret_cast<const UChar *>(*source);
    const UChar *se = reinterpret_cast<const UChar *>(source_end);
    int32_t r;
    if (handle->table != nullptr) {
        r = table_from_unicode(*handle, *target, target_end, s, se, flush != 0);
    } else {
        // A high half that ends a piece waits unread for the next: ICU
        // would hold it and, flushed by an empty call, drop it, where the
        // whole text refuses it.
        if (flush == 0 && se > s && U16_IS_LEAD(se[-1])) --se;
        r = icu_pieces(handle->moves, *target, target_end, s, se, flush != 0,
                       [conv = handle->conv](char **tg, const char *tge, const UChar **src, const UChar *srce,
                                             bool fl, UErrorCode *e) {
                           ucnv_fromUnicode(conv, tg, tge, src, srce, nullptr, fl, e);
                       });
    }
    *source = reinterpret_cast<const unic_utf16 *>(s);
    handle->mid_text = r != UNICONV_OK || flush == 0;
    return r;
}

UNIC_API int32_t uniconv_IsSingleByte(int32_t id) {
    Prototype *p = prototype(id);
    if (p == nullptr) return UNICONV_E_UNKNOWN;
    std::call_once(p->single_once, [p] {
        p->single_byte = p->table != nullptr ? p->table->max_char_bytes() == 1 : icu_single_byte(p->conv);
    });
    return p->single_byte ? 1 : 0;
}

UNIC_API int32_t uniutf8_unistrToUTF8(char *buf, int32_t cap, const unic_utf16 *text, int32_t text_len,
                                      int32_t *written) {
    if (buf == nullptr || text == nullptr || cap < 0) return UNIUTF8_E_FAIL;
    const UChar *src = reinterpret_cast<const UChar *>(text);
    text_len = text_units(text, text_len);
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(buf, cap, &n, src, text_len, 0xFFFD, nullptr, &err);
    if (U_SUCCESS(err)) {
        if (n < cap) buf[n] = 0;
        if (written) *written = n;
        return n;
    }
    if (err != U_BUFFER_OVERFLOW_ERROR) return UNIUTF8_E_FAIL;
    // Keep the whole characters that fit.
    int32_t i = 0, bytes = 0;
    while (i < text_len) {
        UChar32 c;
        int32_t next = i;
        U16_NEXT(src, next, text_len, c);
        int32_t w = U_IS_SURROGATE(c) ? 3 : U8_LENGTH(c);
        if (bytes + w > cap) break;
        bytes += w;
        i = next;
    }
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(buf, cap, &n, src, i, 0xFFFD, nullptr, &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return UNIUTF8_E_FAIL;
    if (n < cap) buf[n] = 0;
    if (written) *written = n;
    return UNIUTF8_E_NOROOM;
}

UNIC_API int32_t uniutf8_unistrFromUTF8(unic_utf16 *buf, int32_t cap, const char *text, int32_t text_len,
                                        int32_t *written) {
    if (buf == nullptr || text == nullptr || cap < 1) return UNIUTF8_E_FAIL;
    if (text_len < 0) text_len = int32_t(std::strlen(text));
    UChar *out = reinterpret_cast<UChar *>(buf);
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out, cap, &n, text, text_len, 0xFFFD, nullptr, &err);
    if (U_SUCCESS(err) && n < cap) {
        out[n] = 0;
        if (written) *written = n;
        return n + 1;
    }
    if (err != U_BUFFER_OVERFLOW_ERROR && err != U_STRING_NOT_TERMINATED_WARNING) return UNIUTF8_E_FAIL;
    std::vector<UChar> all;
    try {
        all.resize(size_t(n) + 1);
    } catch (const std::bad_alloc &) {
        return UNIUTF8_E_FAIL;
    }
    err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(all.data(), n + 1, &n, text, text_len, 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return UNIUTF8_E_FAIL;
    int32_t keep = whole_units(all.data(), cap - 1);
    std::memcpy(out, all.data(), size_t(keep) * sizeof(UChar));
    out[keep] = 0;
    if (written) *written = keep;
    return UNIUTF8_E_NOROOM;
}

UNIC_API int32_t uniconv_GetExpansionFactor(uniconv_handle *handle, int32_t *factor) {
    if (handle == nullptr || factor == nullptr) return UNICONV_E_ARG;
    const auto guard = call_lock(handle);
    *factor = handle->table ? handle->table->max_char_bytes() : ucnv_getMaxCharSize(handle->conv);
    return UNICONV_OK;
}

UNIC_API int32_t uniconv_GetExpansion(int32_t src_id, int32_t dst_id, int32_t *factor) {
    if (factor == nullptr) return UNICONV_E_ARG;
    const Prototype *src = prototype(src_id);
    const Prototype *dst = prototype(dst_id);
    if (src == nullptr || dst == nullptr) return UNICONV_E_UNKNOWN;
    // One source character of at least min bytes gives at most two UTF-16
    // units, each of at most max destination bytes; a single unit comes
    // from a character of min bytes, a pair from one of at least 4 - 1
    // bytes, so per source byte the worst case is max / min rounded up,
    // and 2 * max / 4 for the pairs, which is never more.
    int32_t min_src = std::max<int32_t>(1, src->min_char_bytes());
    int32_t max_dst = std::max<int32_t>(1, dst->max_char_bytes());
    *factor = (max_dst + min_src - 1) / min_src;
    return UNICONV_OK;
}

UNIC_API int32_t uniconv_SetSubstituteChar(uniconv_handle *handle, char sub) {
    if (handle == nullptr) return UNICONV_E_ARG;
    const auto guard = call_lock(handle);
    // Written in the set's own coding: "?" is 0x6F in EBCDIC.
    UChar s = UChar(static_cast<unsigned char>(sub));
    if (handle->moves != nullptr && handle->moves->is_moved(s)) s = handle->moves->unit_in[s];
    if (handle->table) {
        unsigned char bytes[2];
        const int32_t len = handle->table->encode(char32_t(s), bytes);
        if (len == 0) return UNICONV_E_CONVERT;  // the set lacks it: the substitute stays
        std::memcpy(handle->sub, bytes, sizeof bytes);
        handle->sub_len = len;
        return UNICONV_OK;
    }
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setSubstString(handle->conv, &s, 1, &err);
    return U_SUCCESS(err) ? UNICONV_OK : UNICONV_E_CONVERT;
}

UNIC_API int32_t uniconv_SetDBCSSubstituteChar(uniconv_handle *handle, uint16_t sub) {
    if (handle == nullptr) return UNICONV_E_ARG;
    const auto guard = call_lock(handle);
    // Only a set whose every character is two bytes takes a two-byte
    // substitute; the others keep the single-byte one.  No iconv table is
    // such a set.
    if (handle->table != nullptr) return UNICONV_OK;
    if (ucnv_getMinCharSize(handle->conv) != 2 || ucnv_getType(handle->conv) == UCNV_UTF16_LittleEndian ||
        ucnv_getType(handle->conv) == UCNV_UTF16_BigEndian)
        return UNICONV_OK;
    const char bytes[2] = {char(sub >> 8), char(sub & 0xFF)};
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setSubstChars(handle->conv, bytes, 2, &err);
    return U_SUCCESS(err) ? UNICONV_OK : UNICONV_E_CONVERT;
}

UNIC_API int32_t i18nuni_RequestSetDefaults(uniconv_request *request) {
    if (request == nullptr) return UNICONV_E_ARG;
    *request = uniconv_request{};
    request->version = 1;
    request->table_kind = 1;
    return UNICONV_OK;
}

UNIC_API const char *uniconv_ConverterName(int32_t id) {
    int i = index_of(id);
    return i < 0 ? nullptr : kIds[size_t(i)].icu;
}

UNIC_API const char *uniconv_IconvName(int32_t id) {
    int i = index_of(id);
    return i < 0 ? nullptr : kIds[size_t(i)].iconv;
}

UNIC_API int32_t uniconv_HoldsAscii(int32_t id) {
    const Prototype *p = prototype(id);
    if (p == nullptr) return UNICONV_E_UNKNOWN;
    return p->ascii.holds ? 1 : 0;
}

UNIC_API int64_t uniconv_LiveHandles(void) { return g_live_handles.load(std::memory_order_relaxed); }

UNIC_API int32_t uniconv_KnownIds(int32_t *ids, int32_t cap) {
    for (size_t i = 0; i < kIds.size() && ids != nullptr && int32_t(i) < cap; ++i) ids[i] = kIds[i].id;
    return int32_t(kIds.size());
}

}  // extern "C"
