// kel_char.cpp - conversions of character text: hexadecimal text to
// binary.
//
// Hexadecimal text is trimmed (blanks at both ends, then a leading 0x) and
// decoded two digits a byte, high digit first; an odd count of digits makes
// the first byte from the first digit alone.  The destination's maximum
// length is its room; nothing is written past it.

#include "kel_conv.h"
#include "kel_ctype.h"
#include "kel_internal.h"

#include <cstring>

KEL_SOURCE_PATH("generic\\src\\kel_char")

namespace {

constexpr bool is_char_type(kel_datatype t) {
    return t == 0 || t == 2 || t == 4 || t == 21 || t == 22 || t == 34;
}

constexpr bool is_bin_type(kel_datatype t) { return t == 1 || t == 3 || t == 5; }

// The value of a hexadecimal digit, or -1.
constexpr int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Skips trailing and then leading white space, then a leading 0x or 0X.
void hex_trim(const unsigned char *&text, int32_t &len_bytes) {
    while (len_bytes > 0 && kel_isspace(text[len_bytes - 1])) --len_bytes;
    while (len_bytes > 0 && kel_isspace(*text)) {
        ++text;
        --len_bytes;
    }
    if (len_bytes >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        len_bytes -= 2;
    }
}

}  // namespace

// End of public API. Implementation details follow.

extern "C" KEL_API int32_t keln_chartobin(kel_context *, const kel_datafmt *src_fmt, const void *src,
                                          const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) {
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(result_len);
    if (src_fmt == nullptr || src == nullptr || dst_fmt == nullptr || dst == nullptr || result_len == nullptr)
        return KEL_E_DOMAIN;
    KEL_REQUIRE(src_fmt->maxlength >= 1);
    KEL_REQUIRE(is_char_type(src_fmt->datatype));
    KEL_REQUIRE(is_bin_type(dst_fmt->datatype));
    KEL_REQUIRE(dst_fmt->maxlength >= 0);
    if (src_fmt->maxlength < 1 || dst_fmt->maxlength < 0) return KEL_E_DOMAIN;

    const auto *text = static_cast<const unsigned char *>(src);
    int32_t len_bytes = src_fmt->maxlength;
    hex_trim(text, len_bytes);
    auto *out = static_cast<unsigned char *>(dst);
    const int32_t room = dst_fmt->maxlength;
    int32_t written = 0;
    *result_len = 0;

    if (len_bytes % 2 != 0) {
        if (room == 0) return KEL_E_OVERFLOW;
        const int v = hex_value(*text);
        if (v < 0) return KEL_E_SYNTAX;
        out[written++] = static_cast<unsigned char>(v);
        *result_len = written;
        ++text;
        --len_bytes;
    }
    while (len_bytes > 0 && written < room) {
        const int hi = hex_value(text[0]);
        const int lo = hex_value(text[1]);
        if (hi < 0 || lo < 0) {
            *result_len = 0;
            return KEL_E_SYNTAX;
        }
        out[written++] = static_cast<unsigned char>(hi << 4 | lo);
        *result_len = written;
        text += 2;
        len_bytes -= 2;
    }
    if (len_bytes > 0) return KEL_E_TRUNCATED;
    if ((dst_fmt->format & KEL_FMT_PADZERO) != 0 && written < room) {
        std::memset(out + written, 0, size_t(room - written));
        *result_len = room;
    }
    return PV_SUCCEED;
}
