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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The 4 bytes at p as a number whose most significant byte is p[0], so that
// two such numbers order as their bytes do, read unsigned.
uint64_t big_half(const unsigned char *p) {
    const auto w = kel::load<uint32_t>(p);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(w);
    return w;
}

#if defined(__SSE2__)
// Bit i set where byte i of the 16 bytes at x and y differ (diff_mask), or
// of the 8 bytes (differ8).
using kel::strwalk::diff_mask;
uint32_t differ8(const unsigned char *x, const unsigned char *y) {
    const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(x));
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(y));
    return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(u, v))) & 0xFFu;
}

// The order of x and y by the first place that `differ` marks, 0 when it
// marks none.
int32_t order_at_first(const unsigned char *x, const unsigned char *y, uint32_t differ) {
    if (differ == 0) return 0;
    const unsigned i = unsigned(__builtin_ctz(differ));
    return three_way(x[i], y[i]);
}

// A run of 16 to 32 bytes as its first 16 and its last 16, which overlap
// where n < 32: the places the last block marks move to where they stand in
// the run, so the lowest mark of the two is the first difference.
int32_t order_16_to_32(const unsigned char *x, const unsigned char *y, size_t n) {
    return order_at_first(x, y, diff_mask(x, y) | diff_mask(x + n - 16, y + n - 16) << (n - 16));
}

// A run of 8 to 32 bytes: its first 8 decide most pairs at once; else the
// rest is covered the same way, by the 8 after them and the last 8 or 16.
int32_t order_8_to_32(const unsigned char *x, const unsigned char *y, size_t n) {
    const uint32_t head = differ8(x, y);
    if (head != 0) return order_at_first(x, y, head);
    if (n <= 16) return order_at_first(x, y, differ8(x + n - 8, y + n - 8) << (n - 8));
    return order_at_first(x, y, differ8(x + 8, y + 8) << 8 | diff_mask(x + n - 16, y + n - 16) << (n - 16));
}
#endif

// The order of the first n bytes (n >= 1) of x and y, read as unsigned
// values: -1, 0 or 1.  Only those n bytes are read.  From 8 bytes on, the
// run is compared in blocks of 8 or 16 bytes, marking the places that
// differ; runs above 32 bytes go 32 bytes a step and end with their last
// 32.  A run of 4 to 7 bytes is its first 4 and its last 4 (which overlap)
// as one big-endian number, one of 1 to 3 its first, middle and last byte:
// wherever the first difference lies, it decides between the two numbers.
int32_t order_bytes(const unsigned char *x, const unsigned char *y, size_t n) {
    if (n >= 8) {
#if defined(__SSE2__)
        if (n > 32) {
            const unsigned char *x_end = x + (n - 32), *y_end = y + (n - 32);
            for (; x < x_end; x += 32, y += 32) {
                const int32_t d = order_16_to_32(x, y, 32);
                if (d != 0) return d;
            }
            return order_16_to_32(x_end, y_end, 32);
        }
        return order_8_to_32(x, y, n);
#else
        return three_way(std::memcmp(x, y, n), 0);
#endif
    }
    if (n >= 4)
        return three_way(big_half(x) << 32 | big_half(x + n - 4), big_half(y) << 32 | big_half(y + n - 4));
    const auto three = [n](const unsigned char *p) { return uint32_t(p[0]) << 16 | uint32_t(p[n / 2]) << 8 | p[n - 1]; };
    return three_way(three(x), three(y));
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
    if (a == nullptr || b == nullptr || common < 0) [[unlikely]]
        return memhilo_refused(a, len_a, b, len_b);
    if (common > 0) {
        const int32_t d = order_bytes(static_cast<const unsigned char *>(a), static_cast<const unsigned char *>(b),
                                      static_cast<size_t>(common));
        if (d != 0) return d;
    }
    return three_way(len_a, len_b);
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
