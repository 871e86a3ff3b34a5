// num_test_util.h - exact numerics for the engine tests, built and read
// without the engine: decimal text to sign and big-endian bytes by
// multiply-by-ten, bytes back to text by repeated division.
#ifndef NUM_TEST_UTIL_H
#define NUM_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <string>

#include "kel_numeric.h"

namespace numtest {

// Byte length of a value of p digits: 1 + bytes of 10^p - 1.
inline int32_t len_for(int32_t p) {
    uint8_t b[40] = {};
    b[39] = 1;
    for (int32_t i = 0; i < p; ++i) {
        uint32_t c = 0;
        for (int32_t k = 39; k >= 0; --k) {
            const uint32_t v = b[k] * 10u + c;
            b[k] = static_cast<uint8_t>(v);
            c = v >> 8;
        }
    }
    for (int32_t k = 39; k >= 0; --k)
        if (b[k]-- != 0) break;
    int32_t first = 0;
    while (first < 40 && b[first] == 0) ++first;
    const int32_t n = 40 - first;
    return 1 + (n == 0 ? 1 : n);
}

// A value with its own bytes.  Text: optional '-', digits, optional point;
// the magnitude is padded with zeros to `scale` fraction digits.
struct Num {
    uint8_t bytes[72] = {};
    kel_exctnume e{};

    Num(const std::string &text, int32_t precision, int32_t scale, int32_t len = 0) {
        e.len_bytes = len > 0 ? len : len_for(precision);
        e.precision = static_cast<uint8_t>(precision);
        e.scale = static_cast<uint8_t>(scale);
        e.data = bytes;
        size_t i = 0;
        bool neg = false;
        if (i < text.size() && text[i] == '-') neg = true, ++i;
        int32_t frac = -1;
        auto digit = [&](int32_t d) {
            uint32_t c = static_cast<uint32_t>(d);
            for (int32_t k = e.len_bytes - 1; k >= 1; --k) {
                const uint32_t v = bytes[k] * 10u + c;
                bytes[k] = static_cast<uint8_t>(v);
                c = v >> 8;
            }
        };
        for (; i < text.size(); ++i) {
            if (text[i] == '.') {
                frac = 0;
                continue;
            }
            digit(text[i] - '0');
            if (frac >= 0) ++frac;
        }
        for (int32_t f = frac < 0 ? 0 : frac; f < scale; ++f) digit(0);
        bytes[0] = neg ? 1 : 0;
    }
    Num(const Num &o) : e(o.e) {
        std::memcpy(bytes, o.bytes, sizeof bytes);
        e.data = bytes;
    }
};

// The value's text: '-' for a nonzero value with the sign byte set, the
// integer digits, and a point with `scale` digits when the scale is above 0.
inline std::string text_of(const kel_exctnume &e) {
    uint8_t b[72] = {};
    const int32_t n = e.len_bytes - 1;
    if (n > 0) std::memcpy(b, e.data + 1, static_cast<size_t>(n));
    std::string rev;
    bool zero = true;
    for (int32_t k = 0; k < n; ++k) zero = zero && b[k] == 0;
    const bool neg = !zero && e.data[0] != 0;
    int32_t produced = 0;
    for (;;) {
        uint32_t r = 0;
        bool any = false;
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t cur = (r << 8) | b[k];
            b[k] = static_cast<uint8_t>(cur / 10);
            r = cur % 10;
            any = any || b[k] != 0;
        }
        rev += static_cast<char>('0' + r);
        ++produced;
        if (produced == e.scale) rev += '.';
        if (!any && produced > e.scale) break;
    }
    if (rev.back() == '.') rev += '0';
    if (neg) rev += '-';
    return std::string(rev.rbegin(), rev.rend());
}

// A destination of the given shape, zero-filled except for a marker byte
// pattern, to see what a routine leaves untouched.
inline Num dest(int32_t precision, int32_t scale, uint8_t fill = 0xAB) {
    Num d("0", precision, scale);
    std::memset(d.bytes, fill, sizeof d.bytes);
    return d;
}

// True when two values have the same descriptor fields and bytes: an
// operand read by a routine must come out of it as it went in.
inline bool same_bytes(const Num &x, const Num &y) {
    return x.e.len_bytes == y.e.len_bytes && x.e.precision == y.e.precision && x.e.scale == y.e.scale &&
           std::memcmp(x.bytes, y.bytes, sizeof x.bytes) == 0;
}

}  // namespace numtest

#endif  // NUM_TEST_UTIL_H
