// kel_binconv.h - byte images in and out of binary and varbinary values:
// the four copy routines every fixed-size family shares, and the rules of
// the members whose source is binary (datatypes 1, 3, 5; the count is the
// source format's maximum length, at least 1) or varbinary (19; the count
// is its own length word, 0 to 256, read through kel::var_text).
//
// Bytes are moved as they lie: byte i of the source is byte i of the
// destination, nothing reversed or checked unless a rule says so.  A
// binary destination's room is its format's maximum length (at least 0);
// no routine writes past it, nor past the 256 data bytes of a varbinary.
#ifndef KEL_BINCONV_H
#define KEL_BINCONV_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kel_conv.h"
#include "kel_internal.h"
#include "kel_numeric.h"
#include "kel_varlen.h"

namespace kel::bin {

constexpr uint64_t dt_bit(int32_t t) { return uint64_t(1) << t; }
constexpr uint64_t kBinTypes = dt_bit(1) | dt_bit(3) | dt_bit(5);
constexpr uint64_t kVarbinTypes = dt_bit(19);
constexpr bool in_set(uint64_t set, kel_datatype t) { return t >= 0 && t < 64 && (set >> t & 1) != 0; }

namespace {

// A fixed-size value of `size` bytes into a binary destination: result
// length min(room, size); -113 when the room is smaller (that many bytes
// written), else the padding of format flag 2 and 1.
[[maybe_unused]] int32_t fixed_to_bin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                      const kel_datafmt *dst_fmt, void *dst, int32_t *result_len, int32_t size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if (ctx == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr || result_len == nullptr)
        return KEL_E_DOMAIN;
    KEL_REQUIRE(in_set(kBinTypes, dst_fmt->datatype));
    KEL_REQUIRE(size >= 1);
    KEL_REQUIRE(dst_fmt->maxlength >= 0);
    if (!in_set(kBinTypes, dst_fmt->datatype) || size < 1 || dst_fmt->maxlength < 0) return KEL_E_DOMAIN;
    KEL_REQUIRE_PTR(src);
    if (src == nullptr) return KEL_E_DOMAIN;
    const int32_t room = dst_fmt->maxlength;
    const int32_t n = std::min(room, size);
    *result_len = n;
    std::memcpy(dst, src, size_t(n));
    if (room < size) return KEL_E_TRUNCATED;
    return kel__bin_result_pad(size, dst_fmt, dst, result_len);
}

// A fixed-size value into a varbinary: length word min(size, 256), those
// bytes, result length 258; -101 for a value longer than 256 bytes.
[[maybe_unused]] int32_t fixed_to_varbin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                         const kel_datafmt *dst_fmt, void *dst, int32_t *result_len,
                                         int32_t size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if (ctx == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr || result_len == nullptr)
        return KEL_E_DOMAIN;
    KEL_REQUIRE(in_set(kVarbinTypes, dst_fmt->datatype));
    KEL_REQUIRE(size >= 0);
    if (!in_set(kVarbinTypes, dst_fmt->datatype) || size < 0) return KEL_E_DOMAIN;
    const int32_t n = std::min<int32_t>(size, KEL_VAR_MAXLEN);
    if (n > 0) {
        KEL_REQUIRE_PTR(src);
        if (src == nullptr) return KEL_E_DOMAIN;
    }
    auto *b = static_cast<char *>(dst);
    var_set_len(b, n);
    if (n > 0) std::memcpy(b + sizeof(int16_t), src, size_t(n));
    *result_len = int32_t(sizeof(kel_varbinary));
    return size > KEL_VAR_MAXLEN ? KEL_E_OVERFLOW : PV_SUCCEED;
}

}  // namespace

// A binary or varbinary source as the rules see it.
struct BytesIn {
    const uint8_t *bytes;
    int32_t n;           // [0, ...): the count of bytes
    int32_t cut_code;    // a cut result: -113 (binary) or -101 (varbinary)
};

namespace {

// The first min(n, size) bytes into a fixed-size value: 1 when the count
// equals the size, the cut code when it is larger, -102 when smaller (the
// destination's other bytes keep what they held).
[[maybe_unused]] int32_t bytes_to_fixed(const BytesIn &in, void *dst, int32_t *result_len, int32_t size) {
    const int32_t c = std::min(in.n, size);
    *result_len = c;
    if (c > 0) std::memcpy(dst, in.bytes, size_t(c));
    if (in.n == size) return PV_SUCCEED;
    return in.n > size ? in.cut_code : KEL_E_UNDERFLOW;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// The hexadecimal text of bytes[0, n / 2) at out, two digits a byte.
[[maybe_unused]] void hex_pairs(const uint8_t *bytes, int32_t pairs, char *out) {
    for (int32_t i = 0; i < pairs; ++i) {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
}

}  // namespace

}  // namespace kel::bin

#endif  // KEL_BINCONV_H
