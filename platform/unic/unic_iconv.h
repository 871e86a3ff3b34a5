// unic_iconv.h - the Unicode library's second source of converters: a
// character set that ICU has no table for, read once out of the C library's
// iconv table of the same set.
//
// A table is built by asking iconv what every byte, and every pair of bytes
// after a lead byte, decodes to; it is then immutable and shared by every
// handle of its set.  Encoding is the exact inverse of decoding: a character
// encodes only to bytes that decode back to it, so that iconv's one-way
// fallbacks (IBM 932 writes e-acute as 0x7F) never reach a caller; every
// other character is the handle's substitute.  Sets are single-byte, or
// single-byte with lead bytes of two-byte characters; stateful sets are not
// read.
#ifndef UNIC_ICONV_H
#define UNIC_ICONV_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace unic_iconv {

class Table {
  public:
    // The table of iconv's set `name`, or null when iconv does not know it,
    // it is stateful or it holds no character.
    static std::unique_ptr<Table> load(const char *name);

    // The most bytes one character takes: 1 or 2.
    int32_t max_char_bytes() const { return pairs_.empty() ? 1 : 2; }

    // The character that starts at p (left >= 1 bytes remain): its code
    // point and its length.  A byte or pair the set does not define is
    // U+FFFD: a lead byte with a well-formed but undefined trail takes both
    // bytes, one with any other trail (or none) takes the lead alone, so
    // that the next character is read again.
    struct Decoded {
        char32_t cp;      // [0, 0x10FFFF]
        int32_t n_bytes;  // [1, 2]
    };
    Decoded decode(const unsigned char *p, int32_t left) const;

    // The bytes of code point cp into out: their number (1 or 2), or 0 when
    // the set lacks the character.
    int32_t encode(char32_t cp, unsigned char out[2]) const;

    // Whether byte b starts a character of two bytes.
    bool lead(unsigned char b) const { return single_[b] == kLead; }

  private:
    Table() = default;
    static constexpr char32_t kUndefined = 0xFFFFFFFFu;
    static constexpr char32_t kLead = 0xFFFFFFFEu;

    std::array<char32_t, 256> single_{};  // a code point, kUndefined or kLead
    std::vector<char32_t> pairs_;         // lead * 256 + trail -> code point or kUndefined; empty
                                          // in a single-byte set
    std::array<bool, 256> trail_{};       // a byte that ends some pair
    // Code point -> bytes, sorted by code point for binary search.
    struct Encoding {
        char32_t cp;
        uint16_t bytes;   // a single byte, or lead << 8 | trail
        uint8_t n_bytes;  // [1, 2]
    };
    std::vector<Encoding> encode_;
};

}  // namespace unic_iconv

#endif  // UNIC_ICONV_H
