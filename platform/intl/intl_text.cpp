// intl_text.cpp - text services of the internationalisation library:
// bounded copies, C-locale formatting, the environment and error texts
// (the default home directory has its own file, intl_home.cpp).
//
// Formatting runs under a C locale object installed for the calling thread
// only (uselocale), so the decimal point is '.' and no grouping is applied
// whatever the process locale is, and other threads are not disturbed.

#include "tbxintl.h"

#include "intl_home.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The process-wide C locale object, made once on first use.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Installs the C locale for this thread for the lifetime of the object.
class CLocaleScope {
public:
    CLocaleScope() : previous_(c_locale() ? uselocale(c_locale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t previous_;
};

// Copies `value` (of `len` bytes) with its terminator into buf of `size`
// bytes, or reports that it does not fit.
int32_t copy_whole(char *buf, int32_t size, const char *value, size_t len) {
    if (len >= static_cast<size_t>(size)) return INTL_E_NOROOM;
    std::memcpy(buf, value, len + 1);
    return static_cast<int32_t>(len);
}

struct ErrorText {
    int32_t code;      // one of the INTL_ codes
    const char *text;  // its constant text
};

constexpr ErrorText kErrorTexts[] = {
    {INTL_OK, "no error"},
    {INTL_E_MEMORY, "out of memory"},
    {INTL_E_NOHOME, "the installation home directory (TABRIX) is not set"},
    {INTL_E_NOROOM, "the value does not fit the buffer"},
    {INTL_E_ARG, "invalid argument"},
    {INTL_E_OPEN, "the file cannot be opened"},
    {INTL_E_READ, "the file cannot be read"},
    {INTL_E_SYNTAX, "the file is malformed"},
    {INTL_E_STATE, "the reader was called out of order"},
    {INTL_E_TOOBIG, "the file is too large"},
};

}  // namespace

extern "C" {

INTL_API size_t intl_strlcpy(char *dst, const char *src, size_t size) {
    const size_t len = std::strlen(src);
    if (size > 0) {
        const size_t n = len < size ? len : size - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

INTL_API size_t intl_strlcat(char *dst, const char *src, size_t size) {
    const size_t have = strnlen(dst, size);
    if (have == size) return size + std::strlen(src);  // destination not terminated within size
    return have + intl_strlcpy(dst + have, src, size - have);
}

INTL_API int32_t intl_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap) {
    CLocaleScope scope;
    if (size == 0) buf = nullptr;
    return std::vsnprintf(buf, size, fmt, ap);
}

INTL_API int32_t intl_snprintf(char *buf, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int32_t n = intl_vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

// An unset TABRIX falls back to the tree that came with the library; a
// TABRIX set to the empty text names no home at all.
INTL_API int32_t intl_home(char *buf, int32_t size) {
    if (buf == nullptr || size < 1) return INTL_E_ARG;
    const char *home = std::getenv("TABRIX");
    if (home == nullptr) home = intl_default_home();
    if (*home == '\0') return INTL_E_NOHOME;
    return copy_whole(buf, size, home, std::strlen(home));
}

INTL_API int32_t intlgetenv(char *buf, int32_t size, const char *name) {
    if (buf == nullptr || name == nullptr || size < 1) return INTL_E_ARG;
    const char *value = std::getenv(name);
    if (value == nullptr) {
        buf[0] = '\0';
        return 0;
    }
    return copy_whole(buf, size, value, std::strlen(value));
}

INTL_API const char *intl_errstr(int32_t code) {
    for (const ErrorText &row : kErrorTexts)
        if (row.code == code) return row.text;
    return "unknown error";
}

}  // extern "C"
