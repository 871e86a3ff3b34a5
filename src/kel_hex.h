// kel_hex.h - the value of a hexadecimal digit, for every reader of
// hexadecimal text in the library (conversions of hex text, the wire
// forms, the scrambler's key file).
#ifndef KEL_HEX_H
#define KEL_HEX_H

#include <array>
#include <cstdint>

namespace kel {

namespace hex_detail {
// The value of each byte as a hexadecimal digit (either case), or -1.
constexpr std::array<int8_t, 256> kValue = [] {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = -1;
    for (int c = 0; c < 10; ++c) t[size_t('0' + c)] = int8_t(c);
    for (int c = 0; c < 6; ++c) t[size_t('a' + c)] = t[size_t('A' + c)] = int8_t(10 + c);
    return t;
}();
}  // namespace hex_detail

// 0 to 15 for a hexadecimal digit, -1 for any other byte.
constexpr int hex_value(unsigned char c) { return hex_detail::kValue[c]; }

}  // namespace kel

#endif  // KEL_HEX_H
