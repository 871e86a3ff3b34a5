// newutils.cpp - the finishing steps the conversion families share: the fit
// test, termination and padding of character and UTF-16 results, zero
// padding of binary results, trimming of hexadecimal text, the quoted copy
// of character text and the multibyte truncation length.
//
// All of them work in the caller's buffers without allocating, and none
// writes outside the room the destination format gives (`max` bytes) or
// reads past the length of the text it is given.  Character widths come
// from the length table of the text's set (low four bits of a lead byte's
// entry; with the four-byte rule, a two-byte character whose second byte is
// an ASCII digit is four bytes); a character cut by the end of the text is
// as long as what remains of it.

#include <cstring>

#include "conv/kel_finish.h"
#include "kel_conv.h"
#include "kel_ctype.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\newutils")

namespace {

constexpr uint32_t kTerm = KEL_FMT_NULLTERM;
constexpr uint32_t kZero = KEL_FMT_PADZERO;
constexpr uint32_t kBlank = KEL_FMT_PADBLANK;

bool finisher_args_ok(const kel_datafmt *fmt, const void *buf, const int32_t *result_len, int32_t len) {
    KEL_REQUIRE_PTR(fmt);
    KEL_REQUIRE_PTR(buf);
    KEL_REQUIRE_PTR(result_len);
    if (fmt == nullptr || buf == nullptr || result_len == nullptr) return false;
    KEL_REQUIRE(len >= 0);
    KEL_REQUIRE(fmt->maxlength >= 0);
    return len >= 0 && fmt->maxlength >= 0;
}

// The character of text[0, len) that holds byte `at`: its start, and
// whether it is a doubled quote.  A one-byte `quote` character is read with
// the one after it as a pair (the text holds every quote doubled), so a
// pair is one unit here.
struct Unit {
    int32_t pos;
    bool pair;  // a doubled quote, two bytes
};
Unit unit_at(const kel_char_attrib *attr, const char *text, int32_t len, int32_t at, int32_t quote) {
    int32_t pos = 0;
    while (pos < len) {
        const int32_t w = kel::finish::char_width(attr, text, pos, len);
        const bool pair = w == 1 && static_cast<unsigned char>(text[pos]) == quote && pos + 1 < len;
        const int32_t unit = pair ? 2 : w;
        if (pos + unit > at) return {pos, pair};
        pos += unit;
    }
    return {at, false};
}

}  // namespace

namespace kel::finish {

int32_t char_width(const kel_char_attrib *attr, const char *text, int32_t pos, int32_t len) {
    if (attr == nullptr || attr->lentable == nullptr) return 1;
    const auto lead = static_cast<unsigned char>(text[pos]);
    int32_t w = attr->lentable[lead] & 0x0F;
    if (w == 0) w = 1;
    if (w == 2 && (attr->lentable[255] >> 4) == 0x0F && pos + 1 < len &&
        kel_isdigit(static_cast<unsigned char>(text[pos + 1])))
        w = 4;
    return w < len - pos ? w : len - pos;
}

int32_t char_result(int32_t len, const kel_datafmt *dst_fmt, void *buf, int32_t *result_len,
                    const kel_char_attrib *attr, int32_t quote) {
    if (!finisher_args_ok(dst_fmt, buf, result_len, len)) return KEL_E_DOMAIN;
    auto *b = static_cast<char *>(buf);
    const int32_t max = dst_fmt->maxlength;
    const uint32_t f = dst_fmt->format;
    const bool fits = len < max || (len == max && (f & kTerm) == 0);
    if (!fits) {
        if ((f & kTerm) != 0 && max >= 1) {
            // The terminator takes the place of the last character; a
            // doubled quote gives up both of its bytes.
            const Unit u = unit_at(attr, b, max, max - 1, quote);
            std::memset(b + u.pos, 0, u.pair ? 2 : 1);
        }
        return KEL_E_OVERFLOW;
    }
    const int32_t r = *result_len;
    if ((f & kZero) != 0) {
        if ((f & kBlank) != 0) return KEL_E_PADFLAGS;
        if (max > r && r >= 0) {
            std::memset(b + r, 0, size_t(max - r));
            *result_len = max;
        }
        return PV_SUCCEED;
    }
    if ((f & kBlank) != 0) {
        if (max > r && r >= 0) {
            std::memset(b + r, ' ', size_t(max - r));
            if ((f & kTerm) != 0) b[max - 1] = '\0';
            *result_len = max;
        }
        return PV_SUCCEED;
    }
    if ((f & kTerm) != 0 && r >= 0 && r < max) {
        b[r] = '\0';
        *result_len = r + 1;
    }
    return PV_SUCCEED;
}

}  // namespace kel::finish

// End of public API. Implementation details follow.

extern "C" {

KEL_API int32_t kel__char_result_finish(int32_t len, const kel_datafmt *dst_fmt, void *buf, int32_t *result_len) {
    return kel::finish::char_result(len, dst_fmt, buf, result_len, nullptr, kel::finish::kNoQuote);
}

KEL_API int32_t kel__unichar_result_finish(int32_t len, const kel_datafmt *dst_fmt, void *buf,
                                           int32_t *result_len) {
    if (!finisher_args_ok(dst_fmt, buf, result_len, len)) return KEL_E_DOMAIN;
    auto *b = static_cast<unsigned char *>(buf);
    const int32_t max = dst_fmt->maxlength;
    const uint32_t f = dst_fmt->format;
    const char16_t zero = 0, blank = u' ';
    const bool fits = len <= max && ((f & kTerm) == 0 || max - len >= 2);
    if (!fits) {
        if ((f & kTerm) != 0 && max >= 2) std::memcpy(b + ((max - 2) & ~1), &zero, 2);
        return KEL_E_OVERFLOW;
    }
    const int32_t r = *result_len;
    if (r < 0) return PV_SUCCEED;
    const int32_t pos = r & ~1;  // the unit that holds byte r
    if ((f & kZero) != 0) {
        if ((f & kBlank) != 0) return KEL_E_PADFLAGS;
        if (max > pos) {
            std::memset(b + pos, 0, size_t(max - pos));
            *result_len = max;
        }
        return PV_SUCCEED;
    }
    if ((f & kBlank) != 0) {
        const int32_t units = max > pos ? (max - pos) / 2 : 0;
        for (int32_t i = 0; i < units; ++i) std::memcpy(b + pos + 2 * i, &blank, 2);
        if (units > 0) {
            if ((f & kTerm) != 0) std::memcpy(b + pos + 2 * (units - 1), &zero, 2);
            *result_len = pos + 2 * units;
        }
        return PV_SUCCEED;
    }
    if ((f & kTerm) != 0 && pos + 2 <= max) {
        std::memcpy(b + pos, &zero, 2);
        *result_len = pos + 2;
    }
    return PV_SUCCEED;
}

KEL_API int32_t kel__bin_result_pad(int32_t len, const kel_datafmt *dst_fmt, void *buf, int32_t *result_len) {
    if (!finisher_args_ok(dst_fmt, buf, result_len, len)) return PV_SUCCEED;
    const int32_t max = dst_fmt->maxlength;
    if ((dst_fmt->format & kZero) != 0 && max > len) {
        std::memset(static_cast<char *>(buf) + len, 0, size_t(max - len));
        *result_len = max;
    }
    return PV_SUCCEED;
}

KEL_API void kel__hex_trim(const char **text, int32_t *len) {
    KEL_REQUIRE_PTR(text);
    KEL_REQUIRE_PTR(len);
    if (text == nullptr || len == nullptr || *text == nullptr) return;
    KEL_REQUIRE(*len >= 1);
    const char *t = *text;
    int32_t n = *len;
    while (n > 0 && kel_isspace(static_cast<unsigned char>(t[n - 1]))) --n;
    while (n > 0 && kel_isspace(static_cast<unsigned char>(*t))) {
        ++t;
        --n;
    }
    if (n >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        t += 2;
        n -= 2;
    }
    *text = t;
    *len = n;
}

KEL_API int32_t kel__char_copy_quoted(const char *src, const kel_datafmt *src_fmt, char *dst,
                                      const kel_datafmt *dst_fmt, int32_t *result_len,
                                      const kel_char_attrib *attr, int32_t quote) {
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if (src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr || result_len == nullptr)
        return KEL_E_DOMAIN;
    const int32_t len = src_fmt->maxlength;
    const int32_t room = dst_fmt->maxlength;
    const bool nul_ends = (dst_fmt->format & kTerm) != 0;
    int32_t r = 0;
    *result_len = 0;
    for (int32_t pos = 0; pos < len;) {
        const int32_t w = kel::finish::char_width(attr, src, pos, len);
        // The quote and the terminator are one-byte characters, told by
        // their raw byte: a multibyte character never matches them.
        const bool one_byte = w == 1;
        const auto c = static_cast<unsigned char>(src[pos]);
        const bool is_quote = one_byte && c == static_cast<unsigned char>(quote);
        const int32_t cost = is_quote ? 2 * w : w;
        if (int64_t(r) + cost > room) return KEL_E_TRUNCATED;
        std::memcpy(dst + r, src + pos, size_t(w));
        if (is_quote) dst[r + 1] = src[pos];
        r += cost;
        *result_len = r;
        if (nul_ends && one_byte && c == 0) return PV_SUCCEED;
        pos += w;
    }
    return PV_SUCCEED;
}

KEL_API int32_t kelnb__mb_trunclen(const kel_char_attrib *attr, const char *text, int32_t len, int32_t max) {
    if (len < max) return len;
    int32_t pos = 0;
    while (pos < max) {
        const int32_t w = kel::finish::char_width(attr, text, pos, len);
        if (pos + w > max) break;
        pos += w;
    }
    return pos;
}

}  // extern "C"
