// kel_charattr.cpp - character-attribute descriptors: the built-in
// descriptor for code page 850 with its typemap and soundex map, the record
// allocator, and the builder that fills a descriptor from a table image held
// by the caller.
//
// The built-in typemap is made at compile time from the range rows below
// (lexical class and flags of every byte) and the case-pair list; a
// static_assert checks that the range rows name every byte exactly once.
// The built-in soundex map is made from the typemap: the ASCII letters carry
// their soundex digits, every other letter of the code page (by its case
// flags) the digit "0", except 0xE1 and 0xE6, and everything else 0.
//
// Table image kinds (all offsets from the start of the image):
//   1001  typemap at 0 (256 rows and 4 unread bytes), soundex map at 1028.
//   1002  44-byte header: status (2 bytes as they lie), class, attrib[0],
//         attrib[1], attrib[3], attrib[2], attrib[4], 4 unread bytes, then
//         big-endian offset/length pairs of the length table, the to-ASCII
//         map, the typemap and the soundex map.

#include "intl/kel_mbrules.h"
#include "kel_charattr.h"
#include "tbxintl.h"

#include <array>
#include <cstring>


namespace kel {

namespace charattr_detail {

// Lexical class and flags of an inclusive byte range.
struct ClassRange {
    uint8_t first, last;  // inclusive byte range
    uint8_t lex;          // KEL_LEX_* lexical class
    uint8_t flags;        // KEL_TM_* flags
};

// Every byte once, grouped by (lexical class, flags) as the code page's
// classification gives them.
constexpr ClassRange kClassRanges[] = {
    // 08 / 00: the NUL byte
    {0x00, 0x00, 0x08, 0x00},
    // 20 / 20: controls and punctuation
    {0x01, 0x06, 0x20, 0x20}, {0x0E, 0x13, 0x20, 0x20}, {0x16, 0x1B, 0x20, 0x20},
    {0x1D, 0x1F, 0x20, 0x20}, {0x21, 0x21, 0x20, 0x20}, {0x25, 0x26, 0x20, 0x20},
    {0x28, 0x2F, 0x20, 0x20}, {0x3A, 0x3F, 0x20, 0x20}, {0x5B, 0x5E, 0x20, 0x20},
    {0x60, 0x60, 0x20, 0x20}, {0x7B, 0x7E, 0x20, 0x20}, {0x9E, 0x9F, 0x20, 0x20},
    {0xA6, 0xB4, 0x20, 0x20}, {0xB8, 0xBD, 0x20, 0x20}, {0xBF, 0xC5, 0x20, 0x20},
    {0xC8, 0xCE, 0x20, 0x20}, {0xD9, 0xDD, 0x20, 0x20}, {0xDF, 0xDF, 0x20, 0x20},
    {0xF0, 0xF3, 0x20, 0x20}, {0xF6, 0xF6, 0x20, 0x20}, {0xFB, 0xFE, 0x20, 0x20},
    // 08 / 20: bell, backspace, file separator
    {0x07, 0x08, 0x08, 0x20}, {0x1C, 0x1C, 0x08, 0x20},
    // 08 / 08: white space
    {0x09, 0x0D, 0x08, 0x08}, {0x20, 0x20, 0x08, 0x08}, {0xFF, 0xFF, 0x08, 0x08},
    // 20 / 08: delete
    {0x7F, 0x7F, 0x20, 0x08},
    // 01 / 20: identifier characters that are not letters
    {0x14, 0x15, 0x01, 0x20}, {0x23, 0x23, 0x01, 0x20}, {0x40, 0x40, 0x01, 0x20},
    {0x5F, 0x5F, 0x01, 0x20}, {0xEE, 0xEF, 0x01, 0x20}, {0xF4, 0xF5, 0x01, 0x20},
    {0xF7, 0xFA, 0x01, 0x20},
    // 10 / 20: quotes
    {0x22, 0x22, 0x10, 0x20}, {0x27, 0x27, 0x10, 0x20},
    // 40 / 20: currency signs
    {0x24, 0x24, 0x40, 0x20}, {0x9C, 0x9C, 0x40, 0x20}, {0xBE, 0xBE, 0x40, 0x20},
    {0xCF, 0xCF, 0x40, 0x20},
    // 02 / 14: decimal digits
    {0x30, 0x39, 0x02, 0x14},
    // 01 / 11: upper-case hexadecimal letters
    {0x41, 0x46, 0x01, 0x11},
    // 01 / 01: upper-case letters
    {0x47, 0x5A, 0x01, 0x01}, {0x80, 0x80, 0x01, 0x01}, {0x8E, 0x90, 0x01, 0x01},
    {0x92, 0x92, 0x01, 0x01}, {0x99, 0x9A, 0x01, 0x01}, {0x9D, 0x9D, 0x01, 0x01},
    {0xA5, 0xA5, 0x01, 0x01}, {0xB5, 0xB7, 0x01, 0x01}, {0xC7, 0xC7, 0x01, 0x01},
    {0xD1, 0xD4, 0x01, 0x01}, {0xD6, 0xD8, 0x01, 0x01}, {0xDE, 0xDE, 0x01, 0x01},
    {0xE0, 0xE0, 0x01, 0x01}, {0xE2, 0xE3, 0x01, 0x01}, {0xE5, 0xE5, 0x01, 0x01},
    {0xE8, 0xEB, 0x01, 0x01}, {0xED, 0xED, 0x01, 0x01},
    // 01 / 12: lower-case hexadecimal letters
    {0x61, 0x66, 0x01, 0x12},
    // 01 / 02: lower-case letters
    {0x67, 0x7A, 0x01, 0x02}, {0x81, 0x8D, 0x01, 0x02}, {0x91, 0x91, 0x01, 0x02},
    {0x93, 0x98, 0x01, 0x02}, {0x9B, 0x9B, 0x01, 0x02}, {0xA0, 0xA4, 0x01, 0x02},
    {0xC6, 0xC6, 0x01, 0x02}, {0xD0, 0xD0, 0x01, 0x02}, {0xD5, 0xD5, 0x01, 0x02},
    {0xE1, 0xE1, 0x01, 0x02}, {0xE4, 0xE4, 0x01, 0x02}, {0xE6, 0xE7, 0x01, 0x02},
    {0xEC, 0xEC, 0x01, 0x02},
};

// Case pairs beyond the ASCII letters: upper-case byte, lower-case byte.
struct CasePair {
    uint8_t upper, lower;
};
constexpr CasePair kCasePairs[] = {
    {0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82}, {0x92, 0x91}, {0x99, 0x94},
    {0x9A, 0x81}, {0x9D, 0x9B}, {0xA5, 0xA4}, {0xB5, 0xA0}, {0xB6, 0x83}, {0xB7, 0x85},
    {0xC7, 0xC6}, {0xD1, 0xD0}, {0xD2, 0x88}, {0xD3, 0x89}, {0xD4, 0x8A}, {0xD6, 0xA1},
    {0xD7, 0x8C}, {0xD8, 0x8B}, {0xDE, 0x8D}, {0xE0, 0xA2}, {0xE2, 0x93}, {0xE3, 0x95},
    {0xE5, 0xE4}, {0xE8, 0xE7}, {0xE9, 0xA3}, {0xEA, 0x96}, {0xEB, 0x97}, {0xED, 0xEC},
};

// Lower-case bytes whose upper-case form is an ASCII letter that maps back
// to its own ASCII pair (y with diaeresis to Y, dotless i to I).
constexpr CasePair kOneWay[] = {{0x59, 0x98}, {0x49, 0xD5}};

// Soundex digits of the letters A to Z (and a to z).
constexpr char kLetterSoundex[] = "01230120022455012623010202";
static_assert(sizeof(kLetterSoundex) == 27);

constexpr bool ranges_cover_every_byte_once() {
    int seen[256] = {};
    for (const ClassRange &r : kClassRanges) {
        if (r.first > r.last) return false;
        for (int b = r.first; b <= r.last; ++b) ++seen[b];
    }
    for (int n : seen)
        if (n != 1) return false;
    return true;
}
static_assert(ranges_cover_every_byte_once());

using Typemap = std::array<uint8_t, KEL_TYPEMAP_PAGE_BYTES>;

constexpr Typemap make_typemap() {
    Typemap t{};
    for (int b = 0; b < 256; ++b) t[size_t(b) * 4] = t[size_t(b) * 4 + 1] = uint8_t(b);
    for (const ClassRange &r : kClassRanges)
        for (int b = r.first; b <= r.last; ++b) {
            t[size_t(b) * 4 + 2] = r.lex;
            t[size_t(b) * 4 + 3] = r.flags;
        }
    auto pair = [&t](uint8_t up, uint8_t low) {
        t[size_t(up) * 4 + 1] = low;
        t[size_t(low) * 4 + 0] = up;
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(uint8_t(c), uint8_t(c + 0x20));
    for (const CasePair &p : kCasePairs) pair(p.upper, p.lower);
    for (const CasePair &p : kOneWay) t[size_t(p.lower) * 4 + 0] = p.upper;
    return t;
}

using Soundex = std::array<uint8_t, KEL_SOUNDEX_PAGE_BYTES>;

constexpr Soundex make_soundex(const Typemap &t) {
    Soundex s{};
    for (int i = 0; i < 26; ++i) s[size_t('A' + i)] = s[size_t('a' + i)] = uint8_t(kLetterSoundex[i]);
    for (int b = 0x80; b < 256; ++b)
        if ((t[size_t(b) * 4 + 3] & (KEL_TM_UPPER | KEL_TM_LOWER)) != 0 && b != 0xE1 && b != 0xE6)
            s[size_t(b)] = '0';
    return s;
}

constexpr Typemap kTypemap = make_typemap();
constexpr Soundex kSoundex = make_soundex(kTypemap);

}  // namespace charattr_detail

const kel_char_attrib kBuiltinCharAttrib = {
    0,                       // status
    KEL_CHARSET_SINGLEBYTE,  // class
    2,                       // charset id of cp850
    5,                       // name length
    "cp850",                 // name
    {1, 1, 0, 1, 1},         // one byte a character, one typemap page, one soundex page
    nullptr,                 // no length table: one byte, one column
    nullptr,                 // no to-ASCII map
    charattr_detail::kTypemap.data(),
    charattr_detail::kSoundex.data(),
};

}  // namespace kel

// The record's layout is shared with callers and with stored descriptions.
static_assert(sizeof(kel_char_attrib) == 80);
static_assert(offsetof(kel_char_attrib, charset_class) == 2);
static_assert(offsetof(kel_char_attrib, charset_id) == 3);
static_assert(offsetof(kel_char_attrib, name_len) == 4);
static_assert(offsetof(kel_char_attrib, name) == 6);
static_assert(offsetof(kel_char_attrib, attrib) == 36);
static_assert(offsetof(kel_char_attrib, lentable) == 48);
static_assert(offsetof(kel_char_attrib, soundex) == 72);

namespace {

void set_name(kel_char_attrib *attr, uint32_t charset_id, const char *name);
void build_single_byte(uint8_t *image, kel_char_attrib *attr);
void build_multibyte(uint8_t *image, kel_char_attrib *attr);

}  // namespace

extern "C" {

KEL_API const kel_char_attrib *kel_get_charattrib(void) { return &kel::kBuiltinCharAttrib; }

KEL_API const uint8_t *kel_get_typemap(void) { return kel::charattr_detail::kTypemap.data(); }

KEL_API kel_char_attrib *kel_alloc_char_attrib(void) {
    return static_cast<kel_char_attrib *>(keln_malloc(sizeof(kel_char_attrib)));
}

KEL_API void kel_free_char_attrib(kel_char_attrib *attr) { keln_free(attr); }

KEL_API int32_t kel_build_char_attrib(int32_t kind, uint32_t charset_id, const char *name,
                                      void *image, kel_char_attrib *attr) {
    if (image == nullptr || attr == nullptr || name == nullptr) return 0;
    auto *bytes = static_cast<uint8_t *>(image);
    switch (kind) {
    case KEL_CHARATTR_IMAGE_SB: build_single_byte(bytes, attr); break;
    case KEL_CHARATTR_IMAGE_MB: build_multibyte(bytes, attr); break;
    default: return 0;
    }
    set_name(attr, charset_id, name);
    return 1;
}

}  // extern "C"

// End of public API.  Implementation details follow.

namespace {

constexpr size_t kSbSoundexOffset = 1028;  // after 256 rows and 4 unread bytes

// Header offsets of a kind-1002 image.
constexpr size_t kHdrStatus = 0, kHdrClass = 2, kHdrAttr0 = 3, kHdrAttr1 = 4, kHdrAttr3 = 5,
                 kHdrAttr2 = 6, kHdrAttr4 = 7;
constexpr size_t kHdrFirstWord = 12, kHdrWordCount = 8;  // offsets 12 to 43
static_assert(kHdrFirstWord + 4 * kHdrWordCount == KEL_CHARATTR_HEADER_BYTES);
// Index of each table's (offset, length) pair among the eight words.
constexpr size_t kWordLentable = 0, kWordToascii = 2, kWordTypemap = 4, kWordSoundex = 6;

void set_name(kel_char_attrib *attr, uint32_t charset_id, const char *name) {
    attr->charset_id = uint8_t(charset_id & 0xFFu);
    const size_t full = std::strlen(name);
    attr->name_len = uint16_t(full < 0xFFFFu ? full : 0xFFFFu);
    intl_strlcpy(attr->name, name, sizeof attr->name);
}

void build_single_byte(uint8_t *image, kel_char_attrib *attr) {
    attr->status = 0;
    attr->charset_class = KEL_CHARSET_SINGLEBYTE;
    const uint8_t attrib[5] = {1, 1, 0, 1, 1};
    std::memcpy(attr->attrib, attrib, sizeof attrib);
    attr->lentable = nullptr;
    attr->toascii = nullptr;
    attr->typemap = image;
    attr->soundex = image + kSbSoundexOffset;
}

void build_multibyte(uint8_t *image, kel_char_attrib *attr) {
    // Rewrite the eight big-endian words in host order, in place.
    uint32_t word[kHdrWordCount];
    for (size_t i = 0; i < kHdrWordCount; ++i) {
        uint8_t *w = image + kHdrFirstWord + 4 * i;
        word[i] = uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | uint32_t(w[3]);
        std::memcpy(w, &word[i], sizeof word[i]);
    }
    auto table = [&](size_t pair, bool may_be_absent) -> const uint8_t * {
        if (may_be_absent && word[pair + 1] == 0) return nullptr;
        return image + word[pair];
    };
    std::memcpy(&attr->status, image + kHdrStatus, sizeof attr->status);
    attr->charset_class = image[kHdrClass];
    attr->attrib[0] = image[kHdrAttr0];
    attr->attrib[1] = image[kHdrAttr1];
    attr->attrib[2] = image[kHdrAttr2];
    attr->attrib[3] = image[kHdrAttr3];
    attr->attrib[4] = image[kHdrAttr4];
    attr->lentable = table(kWordLentable, true);
    attr->toascii = table(kWordToascii, true);
    attr->typemap = table(kWordTypemap, false);
    attr->soundex = table(kWordSoundex, false);
}

}  // namespace
