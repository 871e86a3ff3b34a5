// kel_charattr.cpp - character-attribute descriptors: the built-in
// descriptor for code page 850 with its typemap and soundex map, the record
// allocator, and the builder that fills a descriptor from a table image held
// by the caller.
//
// The built-in typemap is made at compile time (kel_typemap_builtin.h).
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
#include "intl/kel_typemap_builtin.h"
#include "kel_charattr.h"
#include "tbxintl.h"

#include <array>
#include <cstring>


namespace kel {

namespace charattr_detail {

// Soundex digits of the letters A to Z (and a to z).
constexpr char kLetterSoundex[] = "01230120022455012623010202";
static_assert(sizeof(kLetterSoundex) == 27);

using Soundex = std::array<uint8_t, KEL_SOUNDEX_PAGE_BYTES>;

constexpr Soundex make_soundex(const Typemap &t) {
    Soundex s{};
    for (int i = 0; i < 26; ++i) s[size_t('A' + i)] = s[size_t('a' + i)] = uint8_t(kLetterSoundex[i]);
    for (int b = 0x80; b < 256; ++b)
        if ((t[size_t(b) * 4 + 3] & (KEL_TM_UPPER | KEL_TM_LOWER)) != 0 && b != 0xE1 && b != 0xE6)
            s[size_t(b)] = '0';
    return s;
}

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
