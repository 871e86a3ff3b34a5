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

// The five pointers of a byte copy, each null one reported in this order;
// true when none is null.
[[maybe_unused]] bool copy_args_present(const kel_context *ctx, const kel_datafmt *src_fmt, const void *dst,
                                        const kel_datafmt *dst_fmt, const int32_t *result_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    return ctx != nullptr && src_fmt != nullptr && dst != nullptr && dst_fmt != nullptr && result_len != nullptr;
}

// A fixed-size value of `size` bytes into a binary destination: result
// length min(room, size); -113 when the room is smaller (that many bytes
// written), else the padding of format flag 2 and 1.
[[maybe_unused]] int32_t fixed_to_bin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                      const kel_datafmt *dst_fmt, void *dst, int32_t *result_len, int32_t size) {
    if (!copy_args_present(ctx, src_fmt, dst, dst_fmt, result_len)) return KEL_E_DOMAIN;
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
    if (!copy_args_present(ctx, src_fmt, dst, dst_fmt, result_len)) return KEL_E_DOMAIN;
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

// The two digits of every byte value, high digit first.
struct HexPairs {
    char pair[256][2];
    constexpr HexPairs() : pair{} {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = kHexDigits[b >> 4];
            pair[b][1] = kHexDigits[b & 0x0F];
        }
    }
};
constexpr HexPairs kHexPairs{};

// The hexadecimal text of bytes[0, pairs) at out, two digits a byte.
[[maybe_unused]] void hex_pairs(const uint8_t *bytes, int32_t pairs, char *out) {
    for (int32_t i = 0; i < pairs; ++i) std::memcpy(out + 2 * i, kHexPairs.pair[bytes[i]], 2);
}

}  // namespace

// ---- The members' rules -------------------------------------------------------

enum class BinSrc { BIN, VARBIN };
enum class BinRule { Fixed, Datea, Timea, Num, Bit, Char, Varchar, Bin, Varbin };

namespace {

// The source's bytes and count: a binary's format length (at least 1), a
// varbinary's length word; false for a length word outside 0 to 256.
template <BinSrc S>
bool load_bytes(const kel_datafmt *src_fmt, const void *src, BytesIn *in) {
    if constexpr (S == BinSrc::BIN) {
        *in = BytesIn{static_cast<const uint8_t *>(src), src_fmt->maxlength, KEL_E_TRUNCATED};
        return true;
    } else {
        VarText v;
        if (!var_text(src, &v)) return false;
        *in = BytesIn{reinterpret_cast<const uint8_t *>(v.text), v.len, KEL_E_OVERFLOW};
        return true;
    }
}

// Hexadecimal text into a character destination: result length
// min(room, 2n) and that much of the text (a cut at an odd room ends with
// the high digit of the next byte); a cut text returns the cut code with no
// NUL or padding, a whole one the finisher's code.
[[maybe_unused]] int32_t hex_to_char(const BytesIn &in, void *dst, const kel_datafmt *dst_fmt, int32_t *result_len) {
    const int32_t m = dst_fmt->maxlength;
    const int32_t whole = 2 * in.n;
    const int32_t w = std::min(m, whole);
    auto *out = static_cast<char *>(dst);
    hex_pairs(in.bytes, w / 2, out);
    if (w % 2 != 0) out[w - 1] = kHexDigits[in.bytes[w / 2] >> 4];
    *result_len = w;
    if (w < whole) return in.cut_code;
    return kel__char_result_finish(whole, dst_fmt, dst, result_len);
}

// Hexadecimal text into a varchar: the text of the first 128 bytes at most;
// result length 258.
[[maybe_unused]] int32_t hex_to_varchar(const BytesIn &in, void *dst, int32_t *result_len) {
    const int32_t w = std::min(2 * in.n, KEL_VAR_MAXLEN);
    auto *b = static_cast<char *>(dst);
    var_set_len(b, w);
    hex_pairs(in.bytes, w / 2, b + sizeof(int16_t));
    *result_len = int32_t(sizeof(kel_varchar));
    return w == 2 * in.n ? PV_SUCCEED : in.cut_code;
}

// A copy into a binary destination: min(n, room) bytes; a cut copy returns
// the cut code, a whole one the padding of format flag 2 and 1.
[[maybe_unused]] int32_t bytes_to_bin(const BytesIn &in, void *dst, const kel_datafmt *dst_fmt, int32_t *result_len) {
    const int32_t w = std::min(in.n, dst_fmt->maxlength);
    if (w > 0) std::memcpy(dst, in.bytes, size_t(w));
    *result_len = w;
    if (w < in.n) return in.cut_code;
    return kel__bin_result_pad(in.n, dst_fmt, dst, result_len);
}

// A copy into a varbinary: the first 256 bytes at most; result length 258.
[[maybe_unused]] int32_t bytes_to_varbin(const BytesIn &in, void *dst, int32_t *result_len) {
    const int32_t w = std::min(in.n, KEL_VAR_MAXLEN);
    auto *b = static_cast<char *>(dst);
    var_set_len(b, w);
    if (w > 0) std::memcpy(b + sizeof(int16_t), in.bytes, size_t(w));
    *result_len = int32_t(sizeof(kel_varbinary));
    return w == in.n ? PV_SUCCEED : KEL_E_TRUNCATED;
}

// The 33-byte array of an exact numeric, after its precision (1 to 77) and
// scale (0 to 77); nothing written, not even the result length, for a bad
// one.  Result length 35 and the fixed copy's code.
[[maybe_unused]] int32_t bytes_to_num(const BytesIn &in, void *dst, const kel_datafmt *dst_fmt, int32_t *result_len) {
    const int32_t p = dst_fmt->precision;
    const int32_t s = dst_fmt->scale;
    if (p < 1 || p > KEL_NUM_MAXPREC) return KEL_E_PRECISION;
    if (s < 0 || s > KEL_NUM_MAXSCALE) return KEL_E_SCALE;
    auto *num = static_cast<uint8_t *>(dst);
    num[0] = uint8_t(p);
    num[1] = uint8_t(s);
    const int32_t code = bytes_to_fixed(in, num + 2, result_len, KEL_NUM_MAXLEN);
    *result_len = int32_t(sizeof(kel_numeric));
    return code;
}

// The day numbers of a datea (0001-01-01 to 9999-12-31) and the ticks of a
// timea (one day of 300ths of a second).
constexpr int32_t kDateaMin = -693595, kDateaMax = 2958463;
constexpr int32_t kTimeaMin = 0, kTimeaMax = 25919999;

// A fixed copy of 4 bytes, then the destination tested as a datea or timea:
// outside its range the result length is 0 and the code -107.
template <int32_t Lo, int32_t Hi>
int32_t bytes_to_checked(const BytesIn &in, void *dst, int32_t *result_len) {
    const int32_t code = bytes_to_fixed(in, dst, result_len, 4);
    int32_t v;
    std::memcpy(&v, dst, sizeof v);
    if (v < Lo || v > Hi) {
        *result_len = 0;
        return KEL_E_DOMAIN;
    }
    return code;
}

// The reports of a refused argument, in the order of the entry checks; off
// the members' road.
[[maybe_unused, gnu::cold, gnu::noinline]] int32_t refuse_bin(kel_context *ctx, const kel_datafmt *src_fmt,
                                                              const void *src, const kel_datafmt *dst_fmt,
                                                              const void *dst, const int32_t *result_len,
                                                              uint64_t srcs, uint64_t dsts, bool reads_ctx,
                                                              bool src_len, bool room) {
    if (reads_ctx) KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if ((reads_ctx && ctx == nullptr) || src == nullptr || src_fmt == nullptr || dst == nullptr ||
        dst_fmt == nullptr || result_len == nullptr)
        return KEL_E_DOMAIN;
    KEL_REQUIRE(in_set(srcs, src_fmt->datatype));
    KEL_REQUIRE(in_set(dsts, dst_fmt->datatype));
    if (src_len) KEL_REQUIRE(src_fmt->maxlength >= 1);
    if (room) KEL_REQUIRE(dst_fmt->maxlength >= 0);
    return KEL_E_DOMAIN;
}

// The shell of the binary and varbinary members: the pointers, the source
// datatype, the destination datatype, a binary source's length of at least
// 1 and a destination room of at least 0 where it is read; a varbinary
// length word outside 0 to 256 is refused as the text family refuses a
// varchar's: -105, result length 0, nothing else written.
template <BinSrc S, uint64_t Dsts, BinRule R, int32_t Size>
int32_t run_bin_member(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                       void *dst, int32_t *result_len) {
    constexpr uint64_t srcs = S == BinSrc::BIN ? kBinTypes : kVarbinTypes;
    // The rules that go through a fixed copy check the context as it does.
    constexpr bool reads_ctx = R == BinRule::Fixed || R == BinRule::Datea || R == BinRule::Timea || R == BinRule::Num;
    constexpr bool reads_room = R == BinRule::Char || R == BinRule::Bin;
    if ((reads_ctx && ctx == nullptr) || src == nullptr || src_fmt == nullptr || dst == nullptr ||
        dst_fmt == nullptr || result_len == nullptr || !in_set(srcs, src_fmt->datatype) ||
        !in_set(Dsts, dst_fmt->datatype) || (S == BinSrc::BIN && src_fmt->maxlength < 1) ||
        (reads_room && dst_fmt->maxlength < 0)) [[unlikely]]
        return refuse_bin(ctx, src_fmt, src, dst_fmt, dst, result_len, srcs, Dsts, reads_ctx, S == BinSrc::BIN,
                          reads_room);
    BytesIn in;
    if (!load_bytes<S>(src_fmt, src, &in)) {
        *result_len = 0;
        return KEL_E_SYNTAX;
    }
    if constexpr (R == BinRule::Fixed) {
        return bytes_to_fixed(in, dst, result_len, Size);
    } else if constexpr (R == BinRule::Datea) {
        if constexpr (S == BinSrc::BIN) return bytes_to_checked<kDateaMin, kDateaMax>(in, dst, result_len);
        else return bytes_to_fixed(in, dst, result_len, 4);
    } else if constexpr (R == BinRule::Timea) {
        if constexpr (S == BinSrc::BIN) return bytes_to_checked<kTimeaMin, kTimeaMax>(in, dst, result_len);
        else return bytes_to_fixed(in, dst, result_len, 4);
    } else if constexpr (R == BinRule::Num) {
        return bytes_to_num(in, dst, dst_fmt, result_len);
    } else if constexpr (R == BinRule::Bit) {
        // An empty varbinary has no first byte: it reads as 0.
        *static_cast<uint8_t *>(dst) = in.n > 0 && in.bytes[0] != 0 ? 1 : 0;
        *result_len = 1;
        return PV_SUCCEED;
    } else if constexpr (R == BinRule::Char) {
        return hex_to_char(in, dst, dst_fmt, result_len);
    } else if constexpr (R == BinRule::Varchar) {
        return hex_to_varchar(in, dst, result_len);
    } else if constexpr (R == BinRule::Bin) {
        return bytes_to_bin(in, dst, dst_fmt, result_len);
    } else {
        return bytes_to_varbin(in, dst, result_len);
    }
}

}  // namespace

}  // namespace kel::bin

// Defines the members of one source from kel_members.def: a source file
// defines KEL_BIN_SOURCE_<source> as EMIT before the include.
#define KEL_BIN_PICK_EMIT(name, source, dsts, rule, size, exported)                                         \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt,          \
                                                      const void *src, const kel_datafmt *dst_fmt, void *dst, \
                                                      int32_t *result_len) {                                \
        using namespace kel::bin;                                                                           \
        return run_bin_member<BinSrc::source, (dsts), BinRule::rule, (size)>(ctx, src_fmt, src, dst_fmt,    \
                                                                             dst, result_len);              \
    }
#define KEL_BIN_PICK_KEL_BIN_SOURCE_BIN(...)
#define KEL_BIN_PICK_KEL_BIN_SOURCE_VARBIN(...)
#define KEL_BIN_PICK_(what) KEL_BIN_PICK_##what
#define KEL_BIN_PICK(what) KEL_BIN_PICK_(what)
#define KEL_BIN_MEMBER(name, source, ...) KEL_BIN_PICK(KEL_BIN_SOURCE_##source)(name, source, __VA_ARGS__)
#ifndef KEL_MEMBER_VIS_EXPORTED
#define KEL_MEMBER_VIS_EXPORTED KEL_API
#define KEL_MEMBER_VIS_TABLE_ONLY
#endif

#endif  // KEL_BINCONV_H
