// kel_strwalk.h - the walks of the unsigned string comparisons: the common
// prefix of two terminated strings and the first difference of two byte
// runs, several bytes a step.  kel_ctype.cpp chooses the walk for the
// processor; the tests run each walk the processor has.
#ifndef KEL_STRWALK_H
#define KEL_STRWALK_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kel::strwalk {

// --- word-at-a-time comparison ------------------------------------------------
//
// The comparisons look at many bytes a step: 128 in AVX2 registers where the
// processor has them, else 64 in SSE2 registers, and 16 or 8 bytes near the
// end of a page.  The bounded forms read only the n bytes they are given.
// The terminated forms cannot know where a string ends before reading it,
// so a block may run past the terminator; but no block crosses into the next
// 4 KiB page (the smallest page the processor maps), so a block never
// touches a page the string does not reach: a read past the terminator stays
// inside a mapped page and cannot fault.  Such reads are outside the object
// for AddressSanitizer and ThreadSanitizer, so the two routines that make
// them are left out of their instrumentation; every byte read past the
// terminator is masked out of the result.  (Comparing byte-wise up to an
// aligned address and then by aligned words would need no such exemption,
// but two strings are rarely aligned alike, and then one of them is read
// unaligned anyway.)

constexpr uintptr_t kPageBytes = 4096;

// Every routine of the terminated walk, down to its loads, carries this.
#define KEL_READS_PAST_END __attribute__((no_sanitize("address", "thread")))

// An 8-byte load at any address; a plain load, not a memcpy that the
// sanitizers' runtime would check.
typedef uint64_t __attribute__((may_alias, aligned(1))) unaligned_word;

// Bytes from p to the end of its page.
inline size_t room(const unsigned char *p) { return kPageBytes - (reinterpret_cast<uintptr_t>(p) & (kPageBytes - 1)); }

inline uint64_t load_word(const unsigned char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The first of the 8 places at x and y where the bytes differ or x's is 0,
// or 8.  The zero test of a byte is exact up to the first zero byte, which is
// all the lowest set byte needs.
KEL_READS_PAST_END inline size_t word_stop_at(const unsigned char *x, const unsigned char *y) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const uint64_t u = *reinterpret_cast<const unaligned_word *>(x);
    const uint64_t v = *reinterpret_cast<const unaligned_word *>(y);
    const uint64_t m = (u ^ v) | ((u - kOnes) & ~u & kHighs);
    if (m == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) return size_t(__builtin_ctzll(m)) / 8;
    for (size_t k = 0;; ++k)
        if (x[k] != y[k] || x[k] == 0) return k;
}

#if defined(__SSE2__)
// 0 exactly where a pair of the 16 stops the walk: equal bytes become 0xFF,
// and the minimum with x's byte is 0 where they differ or x's is 0.
KEL_READS_PAST_END inline __m128i stops_of(const unsigned char *x, const unsigned char *y) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
    return _mm_min_epu8(u, _mm_cmpeq_epi8(u, v));
}

inline uint32_t stop_bits(__m128i stops) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(stops, _mm_setzero_si128())));
}

KEL_READS_PAST_END inline size_t block_stop_at(const unsigned char *x, const unsigned char *y) {
    const uint32_t m = stop_bits(stops_of(x, y));
    return m != 0 ? size_t(__builtin_ctz(m)) : 16;
}

KEL_READS_PAST_END inline bool stop_in_64(const unsigned char *x, const unsigned char *y) {
    return stop_bits(_mm_min_epu8(_mm_min_epu8(stops_of(x, y), stops_of(x + 16, y + 16)),
                                  _mm_min_epu8(stops_of(x + 32, y + 32), stops_of(x + 48, y + 48)))) != 0;
}

// Bit i set where byte i differs.
inline uint32_t diff_mask(const unsigned char *x, const unsigned char *y) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(u, v))) ^ 0xFFFFu;
}
#endif

// One short step at i, `fit` bytes from the nearer page end: the widest of
// 16, 8 or 1 bytes that fits.  True with *at set when the stop is in it;
// otherwise i has moved past it.
KEL_READS_PAST_END __attribute__((always_inline)) inline bool short_step(const unsigned char *x,
                                                                  const unsigned char *y, size_t fit,
                                                                  size_t &i, size_t *at) {
    size_t width = 1, k = 0;
#if defined(__SSE2__)
    if (fit >= 16) {
        width = 16;
        k = block_stop_at(x + i, y + i);
    } else
#endif
    if (fit >= 8) {
        width = 8;
        k = word_stop_at(x + i, y + i);
    } else {
        k = x[i] != y[i] || x[i] == 0 ? 0 : 1;
    }
    if (k < width) {
        *at = i + k;
        return true;
    }
    i += width;
    return false;
}

// Length of the common prefix of two terminated strings: the index of the
// first pair that differs, or of the first string's terminator.
KEL_READS_PAST_END inline size_t common_prefix_blocks(const unsigned char *x,
                                                                             const unsigned char *y) {
    size_t i = 0, at = 0;
    for (;;) {
        size_t fit = std::min(room(x + i), room(y + i));
#if defined(__SSE2__)
        for (; fit >= 64 && !stop_in_64(x + i, y + i); fit -= 64) i += 64;
#endif
        if (short_step(x, y, fit, i, &at)) return at;
    }
}

#if defined(__x86_64__)
// 0 exactly where a pair of the 32 stops the walk.
KEL_READS_PAST_END __attribute__((target("avx2"), always_inline)) inline __m256i stops_of_256(
    const unsigned char *p, const unsigned char *q) {
    __m256i u = _mm256_load_si256(reinterpret_cast<const __m256i *>(p));  // p is 32-byte aligned
    // Keep u in a register: folded into both instructions below it would be
    // loaded twice, and the loads are what limit this loop.
    asm("" : "+x"(u));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
    return _mm256_min_epu8(u, _mm256_cmpeq_epi8(u, v));
}

// Pairs [i, i + len) in short steps, each kept inside both pages.  True
// with *at set when the stop is among them.
KEL_READS_PAST_END __attribute__((always_inline)) inline bool short_steps(
    const unsigned char *x, const unsigned char *y, size_t i, size_t len, size_t *at) {
    for (size_t end = i + len; i < end;) {
        const size_t fit = std::min({room(x + i), room(y + i), end - i});
        if (short_step(x, y, fit, i, at)) return true;
    }
    return false;
}

// The walk 128 bytes a step in AVX2 registers.  x is read at 32-byte
// boundaries (after a short head), so none of its blocks crosses a cache
// line or a page; a 32-byte block in which y reaches the end of its page is
// taken in short steps, and the walk goes on at the next boundary.
KEL_READS_PAST_END __attribute__((target("avx2"))) inline size_t common_prefix_avx2(
    const unsigned char *x, const unsigned char *y) {
    const __m256i zero = _mm256_setzero_si256();
    size_t at = 0;
    size_t i = (32 - (reinterpret_cast<uintptr_t>(x) & 31)) & 31;
    if (short_steps(x, y, 0, i, &at)) return at;
    for (;;) {
        size_t fit = std::min(room(x + i), room(y + i));
        for (; fit >= 128; fit -= 128, i += 128) {
            const __m256i low = _mm256_min_epu8(
                _mm256_min_epu8(stops_of_256(x + i, y + i), stops_of_256(x + i + 32, y + i + 32)),
                _mm256_min_epu8(stops_of_256(x + i + 64, y + i + 64), stops_of_256(x + i + 96, y + i + 96)));
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero)) != 0) break;
        }
        for (; fit >= 32; fit -= 32, i += 32) {
            const auto m = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(stops_of_256(x + i, y + i), zero)));
            if (m != 0) return i + size_t(__builtin_ctz(m));
        }
        // Here x + i is at a page boundary (the next pass starts a new page)
        // or y's block would cross its page.
        if (room(y + i) < 32) {
            if (short_steps(x, y, i, 32, &at)) return at;
            i += 32;
        }
    }
}
#endif

// Index of the first of n pairs that differs, or n; reads those n pairs only.
inline size_t first_difference(const unsigned char *x, const unsigned char *y, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; n - i >= 16; i += 16)
        if (const uint32_t m = diff_mask(x + i, y + i); m != 0) return i + size_t(__builtin_ctz(m));
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; n - i >= 8; i += 8)
            if (const uint64_t m = load_word(x + i) ^ load_word(y + i); m != 0)
                return i + size_t(__builtin_ctzll(m)) / 8;
    }
    for (; i < n; ++i)
        if (x[i] != y[i]) return i;
    return n;
}

}  // namespace kel::strwalk

#endif  // KEL_STRWALK_H
