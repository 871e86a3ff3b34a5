// kel_mbrules.h - the three rules that define a character of a described
// character set (its byte length, its typemap row and its ASCII
// equivalent), inline for the library's own text walkers: the exported
// helpers of kel_mbchar.cpp, the number readers and the ASCII folding.
//
// Every rule is bounded by what the caller says is readable: `avail` is the
// number of bytes of the text from the position on (at least 1), and no
// rule reads a byte at or beyond it.  A character whose length exceeds
// `avail` is cut; the walkers decide what a cut character means to them.
#ifndef KEL_MBRULES_H
#define KEL_MBRULES_H

#include "kel_charattr.h"
#include "kel_internal.h"

#include <cstddef>
#include <cstdint>

namespace kel {

// The built-in code page 850 descriptor (kel_charattr.cpp).
extern const kel_char_attrib kBuiltinCharAttrib;

namespace mb {

// A null descriptor stands for the built-in one.
inline const kel_char_attrib *resolve(const kel_char_attrib *attr) {
    return attr != nullptr ? attr : &kBuiltinCharAttrib;
}

// True when the length table asks for the four-byte rule.
inline bool four_byte_rule(const uint8_t *lentable) { return (lentable[255] >> 4) == 15; }

// Byte length of the character at p, 1 to 15.  A table entry of 0 counts as
// 1 so that a walk always moves forward.  The four-byte rule needs the
// second byte; when it is not readable the character counts as two bytes
// (it is cut either way).
inline uint32_t char_len(const uint8_t *lentable, const uint8_t *p, size_t avail) {
    KEL_DEBUG_REQUIRE(avail >= 1);
    if (lentable == nullptr) return 1;
    uint32_t n = lentable[p[0]] & 0x0Fu;
    if (n == 2 && four_byte_rule(lentable) && avail >= 2 && uint32_t(p[1] - '0') < 10u) n = 4;
    return n != 0 ? n : 1;
}

// The typemap row describing the character at p, of which `have` bytes
// (its length, or fewer when it is cut) are readable.  A lead row is
// followed only when the second byte is readable and its page lies inside
// the typemap; otherwise the lead row itself answers.  A descriptor without
// a typemap answers with a row of zeros.
inline bool lead_is_followed(const kel_char_attrib *a, const uint8_t *lead_row, size_t have) {
    return (lead_row[3] & KEL_TM_LEAD) != 0 && have >= 2 && lead_row[0] < a->attrib[3];
}

inline const uint8_t *typemap_row(const kel_char_attrib *a, const uint8_t *p, size_t have) {
    static constexpr uint8_t kNoRow[KEL_TYPEMAP_ROW_BYTES] = {0, 0, 0, 0};
    const uint8_t *t = a->typemap;
    if (t == nullptr) return kNoRow;
    const uint8_t *row = t + size_t(p[0]) * KEL_TYPEMAP_ROW_BYTES;
    if (lead_is_followed(a, row, have))
        row = t + size_t(row[0]) * KEL_TYPEMAP_PAGE_BYTES + size_t(p[1]) * KEL_TYPEMAP_ROW_BYTES;
    return row;
}

// ASCII equivalent (0: none) of the character at p of length `len` with
// `have` bytes readable.  A longer character whose second byte is not
// readable has none.
//
// The map does not carry its page count, so a page is followed only for a
// character whose first byte the typemap marks as a lead byte: in a
// consistent description those are exactly the bytes with a page, and a
// length table that disagrees with the map (a damaged description) can then
// never send the lookup outside the map.
inline uint8_t ascii_of(const kel_char_attrib *a, const uint8_t *p, uint32_t len, size_t have) {
    if (const uint8_t *m = a->toascii) {
        if (len == 1) return m[p[0]];
        const uint32_t page = m[p[0]];
        if (page == 0 || have < 2) return 0;
        const uint8_t *t = a->typemap;
        if (t == nullptr || (t[size_t(p[0]) * KEL_TYPEMAP_ROW_BYTES + 3] & KEL_TM_LEAD) == 0) return 0;
        return m[size_t(page) * KEL_TOASCII_PAGE_BYTES + p[1]];
    }
    if (a->typemap == nullptr) return p[0];
    return a->typemap[size_t(p[0]) * KEL_TYPEMAP_ROW_BYTES + 1];
}

// Stands for "the caller guarantees the whole character is readable".
constexpr size_t kWhole = SIZE_MAX;

}  // namespace mb
}  // namespace kel

#endif  // KEL_MBRULES_H
