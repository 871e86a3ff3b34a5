// kel_ctype_table.h - the library's built-in single-byte character table,
// for the library's own sources (the public face is kel_ctype.h).
//
// The table is made at compile time from the range rows below, in the order
// of the byte values.  It differs from the runtime's classic table on
// purpose: 0x0E and 0x0F are space, the blank is graphic, 0x8E and 0x8F are
// upper case without being graphic, every byte from 0xA0 to 0xDF and 0xF7 is
// an upper-case letter and every byte from 0xE0 to 0xFF but 0xF7 a
// lower-case one; case pairs exist only for A-Z/a-z and 0xC0-0xDE/0xE0-0xFE
// (less 0xD7/0xF7).
#ifndef KEL_CTYPE_TABLE_H
#define KEL_CTYPE_TABLE_H

#include "kel_ctype.h"

#include <array>
#include <cstdint>

namespace kel {

namespace ctype_detail {

enum class Case : uint8_t {
    kSelf,      // upper and lower are the byte itself
    kHasLower,  // an upper-case letter: lower = byte + 0x20
    kHasUpper,  // a lower-case letter: upper = byte - 0x20
};

struct Range {
    uint8_t first, last;  // inclusive byte range
    uint8_t flags;        // KEL_CT_ flags of every byte in it
    Case cas;             // how the case forms are found
};

constexpr uint8_t kPunctGraph = KEL_CT_PUNCT | KEL_CT_GRAPH;
constexpr uint8_t kUpperGraph = KEL_CT_UPPER | KEL_CT_GRAPH;
constexpr uint8_t kLowerGraph = KEL_CT_LOWER | KEL_CT_GRAPH;

// Bytes not named here have no flags and map to themselves.
constexpr Range kRanges[] = {
    {0x09, 0x0F, KEL_CT_SPACE, Case::kSelf},
    {0x20, 0x20, KEL_CT_SPACE | KEL_CT_GRAPH, Case::kSelf},
    {0x21, 0x2F, kPunctGraph, Case::kSelf},
    {0x30, 0x39, KEL_CT_DIGIT | KEL_CT_XDIGIT | KEL_CT_GRAPH, Case::kSelf},
    {0x3A, 0x40, kPunctGraph, Case::kSelf},
    {0x41, 0x46, KEL_CT_UPPER | KEL_CT_XDIGIT | KEL_CT_GRAPH, Case::kHasLower},
    {0x47, 0x5A, kUpperGraph, Case::kHasLower},
    {0x5B, 0x60, kPunctGraph, Case::kSelf},
    {0x61, 0x66, KEL_CT_LOWER | KEL_CT_XDIGIT | KEL_CT_GRAPH, Case::kHasUpper},
    {0x67, 0x7A, kLowerGraph, Case::kHasUpper},
    {0x7B, 0x7E, kPunctGraph, Case::kSelf},
    {0x8E, 0x8F, KEL_CT_UPPER, Case::kSelf},
    {0xA0, 0xBF, kUpperGraph, Case::kSelf},
    {0xC0, 0xD6, kUpperGraph, Case::kHasLower},
    {0xD7, 0xD7, kUpperGraph, Case::kSelf},
    {0xD8, 0xDE, kUpperGraph, Case::kHasLower},
    {0xDF, 0xDF, kUpperGraph, Case::kSelf},
    {0xE0, 0xF6, kLowerGraph, Case::kHasUpper},
    {0xF7, 0xF7, kUpperGraph, Case::kSelf},
    {0xF8, 0xFE, kLowerGraph, Case::kHasUpper},
    {0xFF, 0xFF, kLowerGraph, Case::kSelf},
};

constexpr std::array<kel_ctype_entry, 256> make_table() {
    std::array<kel_ctype_entry, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = {uint8_t(b), uint8_t(b), 0, 0};
    for (const Range &r : kRanges) {
        for (unsigned b = r.first; b <= r.last; ++b) {
            t[b].flags = r.flags;
            if (r.cas == Case::kHasLower) t[b].lower = uint8_t(b + 0x20);
            if (r.cas == Case::kHasUpper) t[b].upper = uint8_t(b - 0x20);
        }
    }
    return t;
}

}  // namespace ctype_detail

// The 256 rows, indexed by the unsigned byte value.
inline constexpr std::array<kel_ctype_entry, 256> kCtypeTable = ctype_detail::make_table();

constexpr const kel_ctype_entry &ctype_row(unsigned char c) { return kCtypeTable[c]; }
constexpr bool ct_is(unsigned char c, uint8_t flags) { return (kCtypeTable[c].flags & flags) != 0; }

}  // namespace kel

#endif  // KEL_CTYPE_TABLE_H
