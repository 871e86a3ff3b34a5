// kel_csconv_ascii.h - the character sets whose bytes 0x00 to 0x7F are not
// ASCII, which the conversion engine never hands to its 7-bit copy: the
// EBCDIC code pages (single-byte and the mixed, stateful Japanese, Korean
// and Chinese hosts), the stateful ISO-2022 Japanese set, and the 16- and
// 32-bit Unicode forms.  Every other set of the character-set table holds
// ASCII in those bytes.
#ifndef KEL_CSCONV_ASCII_H
#define KEL_CSCONV_ASCII_H

#include <cstdint>

namespace kel_csconv {

inline constexpr uint8_t kNotAsciiSets[] = {
    7,                                   // ebcdic
    29, 32, 33, 34, 35, 36, 38, 39, 45,  // cp273, cp280, cp284, cp285, cp297, cp277, cp870, cp871, cp278
    44, 48, 54, 57, 58,                  // cp1122, cp1123, cp880, cp1025, cp1112
    64, 65, 68,                          // ibm420, ibm918, cp1097
    77, 85, 95, 103,                     // cp875, cp424, cp1026, cp838
    110, 111, 112, 126,                  // cp037, cp500, cp1047, cp290
    128, 129, 131, 132, 133, 134,        // cp930, cp930yen, cp5026, cp5026yen, cp939, cp939yen
    136, 137, 155, 167, 175,             // cp5035, cp5035yen, cp933, cp937, cp935
    201, 202, 203, 204, 205,             // cp1140 to cp1144
    206, 207, 208, 209, 210,             // cp1145 to cp1149
    211, 213,                            // cp420, cp871v1
    143,                                 // jis (ISO-2022-JP, shift sequences in 7 bits)
    191, 192, 194,                       // ucs2, utf16, ucs4
    217,                                 // rcsu
};

// The same sets as a bitmap over the ids 0 to 255 (bit id % 64 of word
// id / 64), so that each conversion tests its two sets with one load each
// instead of a walk of the list.
struct SetBits {
    uint64_t words[4];
};
inline constexpr SetBits kNotAsciiBits = [] {
    SetBits b{};
    for (uint8_t id : kNotAsciiSets) b.words[id >> 6] |= uint64_t(1) << (id & 63);
    return b;
}();

// True when the bytes 0x00 to 0x7F of the set are ASCII.
constexpr bool ascii_compatible(uint32_t charset_id) {
    return charset_id > 255 || (kNotAsciiBits.words[charset_id >> 6] >> (charset_id & 63) & 1) == 0;
}
static_assert(!ascii_compatible(7) && !ascii_compatible(217) && ascii_compatible(1) && ascii_compatible(13) &&
              ascii_compatible(1000));

}  // namespace kel_csconv

#endif  // KEL_CSCONV_ASCII_H
