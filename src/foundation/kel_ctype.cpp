// kel_ctype.cpp - character classes and byte-string utilities.
//
// The class tests and case mapping read the library's constant table
// (kel_ctype_table.h), never the process locale.  The comparisons read bytes
// as unsigned values 0 to 255.  kel_unsignstricmp and kel_unsignstrnicmp are
// the exception: they compare the runtime's lower-case forms, which follow
// the process locale.

#include "kel_ctype.h"
#include "kel_ctype_table.h"
#include "kel_internal.h"
#include "tbxintl.h"

#include "kel_strwalk.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>

KEL_SOURCE_PATH("generic\\src\\kel_ctype")

namespace {

int32_t flags_of(unsigned char c, uint8_t mask) { return kel::ctype_row(c).flags & mask; }

int32_t runtime_lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// The walk of the terminated comparisons for this processor (kel_strwalk.h).
using kel::strwalk::first_difference;

#if defined(__x86_64__)
using PrefixFn = size_t (*)(const unsigned char *, const unsigned char *);

PrefixFn pick_common_prefix() {
    __builtin_cpu_init();
    using namespace kel::strwalk;
    return __builtin_cpu_supports("avx2") ? common_prefix_avx2 : common_prefix_blocks;
}

const PrefixFn g_common_prefix = pick_common_prefix();

size_t common_prefix(const unsigned char *x, const unsigned char *y) { return g_common_prefix(x, y); }
#else
size_t common_prefix(const unsigned char *x, const unsigned char *y) {
    return kel::strwalk::common_prefix_blocks(x, y);
}
#endif

// -1, 0 or 1 as a is below, equal to or above b.
template <class T>
int32_t three_way(T a, T b) {
    return int32_t(a > b) - int32_t(a < b);
}

// The W bytes at p as a number whose most significant byte is p[0], so
// that two such numbers order as their bytes do, read unsigned.
template <class W>
W big_endian(const unsigned char *p) {
    const auto w = kel::load<W>(p);
    if constexpr (std::endian::native != std::endian::little)
        return w;
    else if constexpr (sizeof(W) == 8)
        return __builtin_bswap64(w);
    else
        return __builtin_bswap32(w);
}

// -1 or 1 as the words p and q, which differ, order as big-endian numbers.
int32_t order_of_words(uint64_t p, uint64_t q) { return -int32_t(p < q) | 1; }

// The longest run that kel_memhilo compares itself.  A longer one goes to
// the C library's memcmp, which the C library picks for the processor when
// it loads and which from there on is as fast as anything written here; on
// shorter runs its call and its dispatch on the length cost more than the
// comparison itself.
constexpr uint32_t kShortRun = 32;

// The order of a run of 8 to kShortRun bytes whose first 8 are equal (0
// when all are): the words of 8 at 8 and 16 that end before its last 8
// bytes, then those last 8, which overlap the word before them where n is
// not a multiple of 8.  The first word that differs holds the first
// difference, and as big-endian numbers the two words order as that byte.
int32_t order_after_first_word(const unsigned char *x, const unsigned char *y, size_t n) {
    const size_t last = n - 8;
    for (size_t at = 8; at < last; at += 8) {
        const uint64_t p = big_endian<uint64_t>(x + at), q = big_endian<uint64_t>(y + at);
        if (p != q) return order_of_words(p, q);
    }
    const uint64_t p = big_endian<uint64_t>(x + last), q = big_endian<uint64_t>(y + last);
    return p == q ? 0 : order_of_words(p, q);
}

// A run above kShortRun bytes: memcmp, then the lengths.  Out of line, so
// that the short runs, which call nothing, save no registers for it.
[[gnu::noinline]] int32_t order_long_run(const void *a, int32_t len_a, const void *b, int32_t len_b, size_t n) {
    const int d = std::memcmp(a, b, n);
    return d != 0 ? (d < 0 ? -1 : 1) : three_way(len_a, len_b);
}

// kel_memhilo's refusals, reported in their order; out of line, so that the
// comparison keeps no registers for them.  When a report returns (a
// continuable abort mode) no byte is read: the lengths decide.
[[gnu::noinline, gnu::cold]] int32_t memhilo_refused(const void *a, int32_t len_a, const void *b, int32_t len_b) {
    KEL_REQUIRE_PTR(a);
    KEL_REQUIRE_PTR(b);
    KEL_REQUIRE((len_a < len_b ? len_a : len_b) >= 0);
    return three_way(len_a, len_b);
}

}  // namespace

extern "C" {

KEL_API int32_t kel_isalpha(unsigned char c) { return flags_of(c, KEL_CT_UPPER | KEL_CT_LOWER); }
KEL_API int32_t kel_isupper(unsigned char c) { return flags_of(c, KEL_CT_UPPER); }
KEL_API int32_t kel_islower(unsigned char c) { return flags_of(c, KEL_CT_LOWER); }
KEL_API int32_t kel_isdigit(unsigned char c) { return flags_of(c, KEL_CT_DIGIT); }
KEL_API int32_t kel_isspace(unsigned char c) { return flags_of(c, KEL_CT_SPACE); }
KEL_API int32_t kel_isxdigit(unsigned char c) { return flags_of(c, KEL_CT_XDIGIT); }
KEL_API int32_t kel_isgraph(unsigned char c) { return flags_of(c, KEL_CT_GRAPH); }
KEL_API int32_t kel_toupper(unsigned char c) { return kel::ctype_row(c).upper; }
KEL_API int32_t kel_tolower(unsigned char c) { return kel::ctype_row(c).lower; }

KEL_API int32_t kel_unsignstrcmp(const char *a, const char *b) {
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    const size_t i = common_prefix(x, y);
    return int32_t(x[i]) - int32_t(y[i]);
}

KEL_API int32_t kel_unsignstrncmp(const char *a, const char *b, int32_t n) {
    if (n <= 0) return 0;
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    const size_t i = first_difference(x, y, size_t(n));
    return i == size_t(n) ? 0 : int32_t(x[i]) - int32_t(y[i]);
}

// Bytes that are equal are equal in lower case too: only a pair that
// differs goes through the runtime's tolower.
KEL_API int32_t kel_unsignstricmp(const char *a, const char *b) {
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    for (;; ++x, ++y) {
        const size_t i = common_prefix(x, y);
        x += i;
        y += i;
        const int32_t d = runtime_lower(char(*x)) - runtime_lower(char(*y));
        if (d != 0 || *x == '\0') return d;
    }
}

KEL_API int32_t kel_unsignstrnicmp(const char *a, const char *b, int32_t n) {
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    size_t left = n > 0 ? size_t(n) : 0;
    while (left > 0) {
        const size_t i = first_difference(x, y, left);
        if (i == left) break;
        const int32_t d = runtime_lower(char(x[i])) - runtime_lower(char(y[i]));
        if (d != 0) return d;
        x += i + 1;
        y += i + 1;
        left -= i + 1;
    }
    return 0;
}

KEL_API int32_t kel_memhilo(const void *a, int32_t len_a, const void *b, int32_t len_b) {
    const int32_t common = len_a < len_b ? len_a : len_b;
    // Each test its own jump: joined, they cost the common path more
    // instructions than the comparison of most pairs takes.  A negative
    // length fails the range test of the common case, so it is refused
    // only off that path, still before any byte is read.
    if (a == nullptr) [[unlikely]]
        return memhilo_refused(a, len_a, b, len_b);
    if (b == nullptr) [[unlikely]]
        return memhilo_refused(a, len_a, b, len_b);
    const auto *x = static_cast<const unsigned char *>(a);
    const auto *y = static_cast<const unsigned char *>(b);
    if (uint32_t(common) - 8 <= kShortRun - 8) {  // 8 to kShortRun bytes
        // Most pairs differ in their first 8 bytes: one word each decides.
        const uint64_t p = big_endian<uint64_t>(x), q = big_endian<uint64_t>(y);
        if (p != q) return order_of_words(p, q);
        const int32_t d = order_after_first_word(x, y, size_t(common));
        return d != 0 ? d : three_way(len_a, len_b);
    }
    if (common < 0) [[unlikely]]
        return memhilo_refused(a, len_a, b, len_b);
    const auto n = static_cast<size_t>(common);
    if (n > kShortRun) return order_long_run(a, len_a, b, len_b, n);
    int32_t d = 0;
    if (n >= 4) {
        // The first 4 and the last 4 (which overlap) as one number.
        const auto word = [n](const unsigned char *r) {
            return uint64_t(big_endian<uint32_t>(r)) << 32 | big_endian<uint32_t>(r + n - 4);
        };
        d = three_way(word(x), word(y));
    } else if (n > 0) {
        // The first, middle and last byte as one number.
        const auto three = [n](const unsigned char *r) {
            return uint32_t(r[0]) << 16 | uint32_t(r[n / 2]) << 8 | r[n - 1];
        };
        d = three_way(three(x), three(y));
    }
    return d != 0 ? d : three_way(len_a, len_b);
}

KEL_API void *kel_secure_memset(void *p, int32_t c, uint64_t count) {
    // Volatile stores cannot be dropped as dead, whatever follows.
    volatile unsigned char *q = static_cast<volatile unsigned char *>(p);
    const auto byte = static_cast<unsigned char>(c);
    for (uint64_t i = 0; i < count; ++i) q[i] = byte;
    return p;
}

KEL_API int32_t kel_setstring(char **str, int32_t *str_len, const char *text, int32_t len) {
    if (str == nullptr || str_len == nullptr || text == nullptr) return 0;
    if (len == KEL_NULLTERM) {
        const size_t measured = std::strlen(text);
        if (measured > static_cast<size_t>(INT32_MAX - 1)) return 0;
        len = static_cast<int32_t>(measured);
    }
    if (len <= 0) return 0;
    char *block = static_cast<char *>(keln_realloc(*str, static_cast<size_t>(len) + 1));
    if (block == nullptr) {
        // keln_realloc left the old block alone: release it rather than leak it.
        keln_free(*str);
        *str = nullptr;
        *str_len = 0;
        return -1;
    }
    std::memcpy(block, text, static_cast<size_t>(len));
    block[len] = '\0';
    *str = block;
    *str_len = len;
    return 1;
}

// The wrappers accept a count of 0 with any pointers, null included, as
// callers expect of memset and friends (the C library itself does not
// promise that).
KEL_API void *kel_memsetfn_nt(void *p, int32_t c, uint64_t count) {
    return count == 0 ? p : std::memset(p, c, count);
}

KEL_API void *kel_memmovefn_nt(void *dst, const void *src, uint64_t count) {
    return count == 0 ? dst : std::memmove(dst, src, count);
}

KEL_API int32_t kel_memcmpfn_nt(const void *a, const void *b, uint64_t count) {
    return count == 0 ? 0 : std::memcmp(a, b, count);
}

KEL_API int64_t kel_timefn_nt(int64_t *t) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (t != nullptr) *t = now;
    return now;
}

}  // extern "C"
