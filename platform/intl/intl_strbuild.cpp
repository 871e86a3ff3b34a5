// intl_strbuild.cpp - message templates: parameters put into the %1 to %9
// placeholders of a template.
//
// The parameters are first collected from the variable arguments as the
// format text describes them (strings as pointers, integers as int32_t and
// formatted in decimal here), then the template is walked once and every
// piece is appended through one bounded writer, which refuses the result
// instead of cutting it.

#include "tbxintl.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

constexpr int kMaxParams = 9;

// One collected parameter: its text, with room for the decimal form of an
// integer (at most 11 characters: "-2147483648").
struct Param {
    std::string_view text;
    std::array<char, 12> digits{};
};

void to_decimal(Param &p, int32_t value) {
    // Work on the magnitude in 64 bits so that INT32_MIN has one.
    int64_t mag = value < 0 ? -int64_t(value) : int64_t(value);
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    int len = 0;
    if (value < 0) p.digits[size_t(len++)] = '-';
    while (n > 0) p.digits[size_t(len++)] = tmp[--n];
    p.text = std::string_view(p.digits.data(), size_t(len));
}

// Bounded writer: appends while the text fits with its terminator.
class Writer {
public:
    Writer(char *buf, size_t size) : buf_(buf), size_(size) {}
    bool put(std::string_view s) {
        if (s.size() >= size_ - len_) return false;
        std::memcpy(buf_ + len_, s.data(), s.size());
        len_ += s.size();
        return true;
    }
    size_t finish() {
        buf_[len_] = '\0';
        return len_;
    }

private:
    char *buf_;
    size_t size_;
    size_t len_ = 0;
};

}  // namespace

INTL_API int32_t intl_strbuild(int32_t flags, char *buf, size_t size, const char *tmpl, const char *fmt,
                               ...) {
    if (buf == nullptr || size == 0) return INTL_E_ARG;
    buf[0] = '\0';
    if (flags != 0 || tmpl == nullptr || fmt == nullptr) return INTL_E_ARG;

    std::array<Param, kMaxParams> params;
    int count = 0;
    va_list ap;
    va_start(ap, fmt);
    int32_t rc = INTL_OK;
    for (const char *f = fmt; *f != '\0' && rc == INTL_OK; ++f) {
        if (*f != '%') continue;
        ++f;
        if (*f == 'l') ++f;
        if (count == kMaxParams || (*f != 's' && *f != 'd')) {
            rc = INTL_E_ARG;
            break;
        }
        Param &p = params[size_t(count++)];
        if (*f == 's') {
            const char *s = va_arg(ap, const char *);
            if (s == nullptr) rc = INTL_E_ARG;
            else p.text = s;
        } else {
            to_decimal(p, va_arg(ap, int32_t));
        }
    }
    va_end(ap);
    if (rc != INTL_OK) return rc;

    Writer out(buf, size);
    const char *lit = tmpl;  // start of the literal text not yet written
    const char *t = tmpl;
    while (*t != '\0') {
        if (t[0] != '%' || (t[1] != '%' && (t[1] < '1' || t[1] > '9'))) {
            ++t;
            continue;
        }
        if (!out.put(std::string_view(lit, size_t(t - lit)))) rc = INTL_E_NOROOM;
        else if (t[1] == '%') {
            if (!out.put("%")) rc = INTL_E_NOROOM;
        } else {
            const int n = t[1] - '1';
            if (n >= count) rc = INTL_E_ARG;
            else if (!out.put(params[size_t(n)].text)) rc = INTL_E_NOROOM;
        }
        if (rc != INTL_OK) {
            buf[0] = '\0';
            return rc;
        }
        t += 2;
        lit = t;
    }
    if (!out.put(std::string_view(lit, size_t(t - lit)))) {
        buf[0] = '\0';
        return INTL_E_NOROOM;
    }
    return int32_t(out.finish());
}
