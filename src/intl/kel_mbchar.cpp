// kel_mbchar.cpp - multibyte classification, case mapping and stepping
// through the tables of a character-attribute descriptor.
//
// Each helper looks at the character that starts at a position and reads at
// most two typemap rows, two to-ASCII bytes and one length-table byte (the
// rules are in kel_mbrules.h).  A null descriptor is the built-in code page
// 850 one.  The helpers that walk text (keln_whole_char, keln_str_to_ascii,
// keln_mb_strchr) read nothing at or past the end they are given, whatever
// the length table says: a character length of 0 counts as 1, and a
// character that runs past the end is reported as cut, copied as the bytes
// inside, or ends the search.

#include "intl/kel_mbrules.h"
#include "kel_charattr.h"
#include "kel_internal.h"

#include <cstring>

KEL_SOURCE_PATH("generic\\src\\kel_mbchar")

namespace {

const uint8_t *bytes(const char *p) { return reinterpret_cast<const uint8_t *>(p); }

int32_t flags_of(const kel_char_attrib *attr, const char *pos, uint8_t mask);
void map_case(const kel_char_attrib *attr, const char *src, char *dst, size_t byte_of_row);

}  // namespace

extern "C" {

KEL_API void keln_toupper(const kel_char_attrib *attr, const char *src, char *dst) {
    map_case(attr, src, dst, 0);
}

KEL_API void keln_tolower(const kel_char_attrib *attr, const char *src, char *dst) {
    map_case(attr, src, dst, 1);
}

KEL_API int32_t keln_isalpha(const kel_char_attrib *a, const char *p) {
    return flags_of(a, p, KEL_TM_UPPER | KEL_TM_LOWER);
}
KEL_API int32_t keln_isupper(const kel_char_attrib *a, const char *p) { return flags_of(a, p, KEL_TM_UPPER); }
KEL_API int32_t keln_islower(const kel_char_attrib *a, const char *p) { return flags_of(a, p, KEL_TM_LOWER); }
KEL_API int32_t keln_isdigit(const kel_char_attrib *a, const char *p) { return flags_of(a, p, KEL_TM_DIGIT); }
KEL_API int32_t keln_isspace(const kel_char_attrib *a, const char *p) { return flags_of(a, p, KEL_TM_SPACE); }
KEL_API int32_t keln_isxdigit(const kel_char_attrib *a, const char *p) { return flags_of(a, p, KEL_TM_XDIGIT); }
KEL_API int32_t keln_ispunct(const kel_char_attrib *a, const char *p) { return flags_of(a, p, KEL_TM_PUNCT); }
KEL_API int32_t keln_isgraph(const kel_char_attrib *a, const char *p) { return flags_of(a, p, KEL_TM_GRAPH); }

KEL_API int32_t keln_char_width(const kel_char_attrib *attr, const char *pos) {
    KEL_REQUIRE_PTR(pos);
    if (pos == nullptr) return 1;
    return int32_t(kel::mb::char_len(kel::mb::resolve(attr)->lentable, bytes(pos), kel::mb::kWhole));
}

KEL_API char *keln_inc_char(const kel_char_attrib *attr, char **pos) {
    KEL_REQUIRE_PTR(pos);
    if (pos == nullptr) return nullptr;
    KEL_REQUIRE_PTR(*pos);
    if (*pos == nullptr) return nullptr;
    *pos += kel::mb::char_len(kel::mb::resolve(attr)->lentable, bytes(*pos), kel::mb::kWhole);
    return *pos;
}

KEL_API int32_t keln_disp_width(const kel_char_attrib *attr, const char *pos) {
    KEL_REQUIRE_PTR(pos);
    const uint8_t *lt = kel::mb::resolve(attr)->lentable;
    if (lt == nullptr || pos == nullptr) return 1;
    return int32_t(lt[bytes(pos)[0]] >> 4);
}

KEL_API void keln_whole_char(const kel_char_attrib *attr, const char *start, const char *end,
                             uint32_t *whole_bytes, uint32_t *cut_inside, uint32_t *cut_beyond,
                             uint32_t *whole_chars) {
    KEL_REQUIRE_PTR(start);
    KEL_REQUIRE_PTR(end);
    uint32_t bytes_out = 0, inside = 0, beyond = 0, chars = 0;
    if (start != nullptr && end != nullptr && end > start) {
        const uint8_t *lt = kel::mb::resolve(attr)->lentable;
        const uint8_t *p = bytes(start);
        const size_t total = size_t(end - start);
        size_t at = 0;
        while (at < total) {
            const size_t left = total - at;
            const uint32_t len = kel::mb::char_len(lt, p + at, left);
            if (len > left) {  // the last character runs past the end
                inside = uint32_t(left);
                beyond = uint32_t(len - left);
                break;
            }
            at += len;
            ++chars;
        }
        bytes_out = uint32_t(at);
    }
    if (whole_bytes != nullptr) *whole_bytes = bytes_out;
    if (cut_inside != nullptr) *cut_inside = inside;
    if (cut_beyond != nullptr) *cut_beyond = beyond;
    if (whole_chars != nullptr) *whole_chars = chars;
}

KEL_API char keln_to_ascii(const kel_char_attrib *attr, const char *pos) {
    KEL_REQUIRE_PTR(pos);
    if (pos == nullptr) return 0;
    const kel_char_attrib *a = kel::mb::resolve(attr);
    const uint32_t len = kel::mb::char_len(a->lentable, bytes(pos), kel::mb::kWhole);
    return char(kel::mb::ascii_of(a, bytes(pos), len, len));
}

KEL_API char keln_get_lex(const kel_char_attrib *attr, const char *pos) {
    KEL_REQUIRE_PTR(pos);
    if (pos == nullptr) return 0;
    const kel_char_attrib *a = kel::mb::resolve(attr);
    const uint32_t len = kel::mb::char_len(a->lentable, bytes(pos), kel::mb::kWhole);
    return char(kel::mb::typemap_row(a, bytes(pos), len)[2]);
}

KEL_API void keln_str_to_ascii(const char *src, int32_t src_len, char *dst, uint32_t *out_len,
                               const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(out_len);
    if (out_len == nullptr) return;
    *out_len = 0;
    if (src_len <= 0) return;  // nothing to read or write: src and dst are not looked at
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst);
    if (src == nullptr || dst == nullptr) return;
    const kel_char_attrib *a = kel::mb::resolve(attr);
    const uint8_t *p = bytes(src);
    const size_t total = size_t(src_len);
    size_t at = 0, written = 0;
    while (at < total) {
        const size_t left = total - at;
        const uint32_t len = kel::mb::char_len(a->lentable, p + at, left);
        if (len > left) {
            // A cut last character has no equivalent: keep what lies inside.
            std::memmove(dst + written, src + at, left);
            written += left;
            break;
        }
        const uint8_t ascii = kel::mb::ascii_of(a, p + at, len, len);
        if (ascii != 0) {
            dst[written++] = char(ascii);
        } else {
            // dst may be src: the write position never passes the read one.
            std::memmove(dst + written, src + at, len);
            written += len;
        }
        at += len;
    }
    *out_len = uint32_t(written);
}

KEL_API char *keln_mb_strchr(const kel_char_attrib *attr, const char *text, char byte) {
    KEL_REQUIRE_PTR(text);
    if (text == nullptr) return nullptr;
    const uint8_t *lt = kel::mb::resolve(attr)->lentable;
    const uint8_t *p = bytes(text);
    const auto wanted = static_cast<uint8_t>(byte);
    for (;;) {
        if (*p == 0) return nullptr;
        if (*p == wanted) return const_cast<char *>(reinterpret_cast<const char *>(p));
        // The text ends at its terminator: a character whose trail bytes run
        // into it is cut, and nothing after the terminator is read.
        const uint32_t len = kel::mb::char_len(lt, p, 2 - (p[1] == 0));
        for (uint32_t i = 1; i < len; ++i)
            if (p[i] == 0) return nullptr;
        p += len;
    }
}

KEL_API const uint8_t *kel__mtyp_lentable(const kel_char_attrib *attr) {
    return kel::mb::resolve(attr)->lentable;
}

}  // extern "C"

// End of public API.  Implementation details follow.

namespace {

int32_t flags_of(const kel_char_attrib *attr, const char *pos, uint8_t mask) {
    KEL_REQUIRE_PTR(pos);
    if (pos == nullptr) return 0;
    const kel_char_attrib *a = kel::mb::resolve(attr);
    const uint32_t len = kel::mb::char_len(a->lentable, bytes(pos), kel::mb::kWhole);
    return kel::mb::typemap_row(a, bytes(pos), len)[3] & mask;
}

// byte_of_row: 0 for the upper-case form, 1 for the lower-case form.  The
// destination always receives the whole character: the mapped byte (or the
// lead byte and the mapped second byte) and then the character's other bytes
// unchanged, so that it holds a complete character whether or not it is the
// source itself.
void map_case(const kel_char_attrib *attr, const char *src, char *dst, size_t byte_of_row) {
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst);
    if (src == nullptr || dst == nullptr) return;
    const kel_char_attrib *a = kel::mb::resolve(attr);
    const uint8_t *p = bytes(src);
    const uint32_t len = kel::mb::char_len(a->lentable, p, kel::mb::kWhole);
    const uint8_t *first = kel::mb::typemap_row(a, p, 1);
    uint8_t head[2];
    size_t mapped = 0;  // leading bytes of dst that differ from src
    if ((first[3] & KEL_TM_LEAD) != 0) {
        if (kel::mb::lead_is_followed(a, first, len)) {
            head[0] = p[0];
            head[1] = kel::mb::typemap_row(a, p, len)[byte_of_row];
            mapped = 2;
        }
        // A lead row that cannot be followed names a page, not a case form:
        // the character stays as it is.
    } else if (first[byte_of_row] != 0) {
        head[0] = first[byte_of_row];
        mapped = 1;
    }
    if (dst != src) std::memmove(dst + mapped, src + mapped, len - mapped);
    std::memcpy(dst, head, mapped);
}

}  // namespace
