// cvtascii.cpp - folding of number text in a described character set to
// plain ASCII, for readers that know only ASCII (the float reader, the
// exact-numeric text reader).
//
// Each character with an ASCII equivalent becomes that one byte; any other
// character is copied unchanged so that the reader after us rejects it.  A
// character therefore never yields more bytes than it occupies, and the
// result is never longer than the source.  No byte at or beyond the source
// length is read and none at or beyond the room is written.

#include "intl/kel_mbrules.h"
#include "kel_internal.h"
#include "kel_numtext.h"

#include <cstring>

KEL_SOURCE_PATH("generic\\src\\cvtascii")

extern "C" {

KEL_API int32_t kel__conv2ascii(const char *src, int32_t src_len, char *dst, int32_t room,
                                const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(attr);
    if (src == nullptr || dst == nullptr || attr == nullptr) return 0;
    if (src_len <= 0 || room <= 0) return 0;

    const auto *p = reinterpret_cast<const uint8_t *>(src);
    const size_t total = size_t(src_len), limit = size_t(room);
    size_t at = 0, written = 0;
    while (at < total && written < limit) {
        const size_t left = total - at;
        const uint32_t len = kel::mb::char_len(attr->lentable, p + at, left);
        // A cut last character has no equivalent; what lies inside is copied.
        const size_t have = len < left ? len : left;
        const uint8_t ascii = len <= left ? kel::mb::ascii_of(attr, p + at, len, len) : 0;
        if (ascii != 0) {
            dst[written++] = char(ascii);
        } else {
            if (have > limit - written) break;  // never part of a character
            std::memmove(dst + written, src + at, have);  // dst may be src
            written += have;
        }
        at += have;
    }
    return int32_t(written);
}

}  // extern "C"
