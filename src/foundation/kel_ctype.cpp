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

// --- word-at-a-time comparison ------------------------------------------------
//
// The comparisons look at 16 bytes (an SSE2 register; 8 bytes in a 64-bit
// word elsewhere) at a time.  The bounded forms read only the n bytes they
// are given.  The terminated forms cannot know where a string ends before
// reading it, so a block may run past the terminator; it never crosses into
// the next 4 KiB page, the smallest page the processor maps, so it never
// touches a page the string does not: a read past the terminator stays inside
// a mapped page and cannot fault.  Near the end of a page they step a byte at
// a time until the block fits again.  Such reads are outside the object as
// far as AddressSanitizer and ThreadSanitizer are concerned, so the one
// routine that makes them is left out of their instrumentation; every byte it
// reads past the terminator is masked out of the result.

constexpr uintptr_t kPageBytes = 4096;

#if defined(__SSE2__)
constexpr size_t kBlock = 16;

// Bit i set where byte i of the two blocks differs or the first is 0.
uint32_t stop_mask(__m128i u, __m128i v) {
    const __m128i same = _mm_cmpeq_epi8(u, v);
    const __m128i nul = _mm_cmpeq_epi8(u, _mm_setzero_si128());
    return uint32_t(_mm_movemask_epi8(_mm_andnot_si128(nul, same))) ^ 0xFFFFu;
}

uint32_t block_mask(const unsigned char *x, const unsigned char *y) {
    return stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(y)));
}

// Nonzero when some byte of the 64 at x and y differs or the one at x is 0:
// equal bytes become 0xFF, the minimum with x's byte is 0 exactly at a stop.
bool stop_in_64(const unsigned char *x, const unsigned char *y) {
    __m128i low = _mm_set1_epi8(-1);
    for (size_t k = 0; k < 64; k += 16) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + k));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + k));
        low = _mm_min_epu8(low, _mm_min_epu8(u, _mm_cmpeq_epi8(u, v)));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128())) != 0;
}

// Bit i set where byte i differs.
uint32_t diff_mask(const unsigned char *x, const unsigned char *y) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(u, v))) ^ 0xFFFFu;
}
#else
constexpr size_t kBlock = 8;
constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;

uint64_t load_word(const unsigned char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// A nonzero result when the words differ or the first holds a 0 byte; its
// lowest set byte (little-endian order) marks the first such place.
uint64_t word_stop(uint64_t u, uint64_t v) {
    const uint64_t zero = (u - kOnes) & ~u & kHighs;  // exact up to the first 0 byte
    return (u ^ v) | zero;
}
#endif

// Whether `bytes` bytes from p lie in p's page.
bool fits(const unsigned char *p, uintptr_t bytes) {
    return (reinterpret_cast<uintptr_t>(p) & (kPageBytes - 1)) <= kPageBytes - bytes;
}

// Length of the common prefix of two terminated strings: the index of the
// first pair that differs, or of the first string's terminator.
__attribute__((no_sanitize("address", "thread"))) size_t common_prefix(const unsigned char *x,
                                                                      const unsigned char *y) {
    size_t i = 0;
    for (;;) {
#if defined(__SSE2__)
        // Long equal runs go 64 bytes a step while both fit in their pages.
        while (fits(x + i, 64) && fits(y + i, 64) && !stop_in_64(x + i, y + i)) i += 64;
#endif
        if (fits(x + i, kBlock) && fits(y + i, kBlock)) {
#if defined(__SSE2__)
            const uint32_t m = block_mask(x + i, y + i);
            if (m != 0) return i + size_t(__builtin_ctz(m));
#else
            const uint64_t m = word_stop(load_word(x + i), load_word(y + i));
            if (m != 0) {
                if constexpr (std::endian::native == std::endian::little) return i + size_t(__builtin_ctzll(m) / 8);
                for (size_t k = 0;; ++k)
                    if (x[i + k] != y[i + k] || x[i + k] == 0) return i + k;
            }
#endif
            i += kBlock;
        } else {
            if (x[i] != y[i] || x[i] == 0) return i;
            ++i;
        }
    }
}

// Index of the first of n pairs that differs, or n.
size_t first_difference(const unsigned char *x, const unsigned char *y, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; n - i >= kBlock; i += kBlock)
        if (const uint32_t m = diff_mask(x + i, y + i); m != 0) return i + size_t(__builtin_ctz(m));
#else
    for (; n - i >= kBlock; i += kBlock) {
        const uint64_t m = load_word(x + i) ^ load_word(y + i);
        if (m != 0) {
            if constexpr (std::endian::native == std::endian::little) return i + size_t(__builtin_ctzll(m) / 8);
            break;
        }
    }
#endif
    for (; i < n; ++i)
        if (x[i] != y[i]) return i;
    return n;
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
    KEL_REQUIRE_PTR(a);
    KEL_REQUIRE_PTR(b);
    const int32_t common = len_a < len_b ? len_a : len_b;
    KEL_REQUIRE(common >= 0);
    if (common > 0) {
        const int d = std::memcmp(a, b, static_cast<size_t>(common));  // memcmp reads bytes unsigned
        if (d != 0) return d < 0 ? -1 : 1;
    }
    if (len_a == len_b) return 0;
    return len_a < len_b ? -1 : 1;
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
