// kel_utf_blocks.h - the chunk steps of the UTF converters for processors
// with AVX2 and BMI2 (x86-64 only; the caller checks the processor).
//
// Each step looks at one chunk of the source (64 UTF-8 bytes, or 32 UTF-16
// units) and converts the longest prefix of whole characters that the
// scalar loop would convert the same way; it returns how much of the source
// that prefix is, 0 when the chunk starts with something it leaves to the
// scalar loop (a four-byte UTF-8 sequence out of range, U+FFFE/U+FFFF, a
// byte out of place).  Four-byte UTF-8 sequences and UTF-16 surrogates,
// paired or not, are taken inside the steps.
//
// UTF-8 to UTF-16 decodes its chunk as four fixed blocks of 16 lanes and
// gathers the units of each block by a byte shuffle from a table; before it
// stores anything it saves the caller's 16 bytes just past where its text
// will end, and puts them back after.  UTF-16 to UTF-8 takes an all-ASCII
// chunk at once, otherwise two steps of 16 units (the second only when the
// first took all of its own), whose forms are packed by shuffles from
// tables, 16 bytes a store; up to 16 scratch bytes follow the text, and
// *kept holds the caller's 16 bytes there, brought forward before a step
// stores past them, for the caller to put back when it leaves the steps.
// Either way a byte past the text is never left changed.
//
// Room: the steps read 80 source bytes (UTF-8) or 66 (UTF-16: a chunk and
// the unit after it), and need 144 destination bytes (UTF-8 to UTF-16: the
// worst case of a chunk and 16 bytes) or 112 (UTF-16 to UTF-8: the worst
// case of two steps and 16 bytes).

#ifndef KEL_UTF_BLOCKS_H
#define KEL_UTF_BLOCKS_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kel::utf {

// The target of the steps and of the loops that inline them.
#define KEL_UTF_BLOCK_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

// Source and room a step needs (see above).
constexpr ptrdiff_t kUtf8ChunkRead = 80;
constexpr ptrdiff_t kUtf8ChunkRoom = 144;
constexpr ptrdiff_t kUtf16ChunkRead = 66;
constexpr ptrdiff_t kUtf16ChunkRoom = 112;

// The top bits of the 64 bytes of lo and hi.
KEL_UTF_BLOCK_TARGET __attribute__((always_inline)) inline uint64_t bytes_mask(__m256i lo, __m256i hi) {
    return uint64_t(uint32_t(_mm256_movemask_epi8(lo))) | uint64_t(uint32_t(_mm256_movemask_epi8(hi))) << 32;
}

// For each set of the eight lanes of a block half (8 bits, lane 0 lowest),
// the byte shuffle that gathers those lanes' units at the front.
struct Utf16Gather {
    alignas(16) uint8_t order[256][16];
};

constexpr Utf16Gather make_utf16_gather() {
    Utf16Gather g{};
    for (int set = 0; set < 256; ++set) {
        int to = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if ((set >> lane & 1) == 0) continue;
            g.order[set][to++] = uint8_t(2 * lane);
            g.order[set][to++] = uint8_t(2 * lane + 1);
        }
        while (to < 16) g.order[set][to++] = 0x80;  // a zero byte
    }
    return g;
}

inline constexpr Utf16Gather kUtf16Gather = make_utf16_gather();

// UTF-8 to UTF-16 over the chunk at s: returns the bytes taken and sets
// *units to the units written at d.  One- to four-byte sequences are
// taken, long forms of one to three bytes and surrogate values included;
// not U+FFFE and U+FFFF, four-byte forms of values below U+10000 or above
// U+10FFFF, nor a sequence that runs past the chunk.
//
// The chunk is four blocks of 16 byte positions, each position a lane that
// is decoded as if it started a sequence of the length its byte says (from
// its own bytes: the sequence may run into the next block).  The lanes kept
// are those that start a character before the end of the prefix, and for a
// four-byte sequence also the lane after its lead, which makes the low
// surrogate; each half block gathers its kept lanes by a byte shuffle and
// stores 16 bytes where the text before it ends.  Scratch bytes so reach at
// most 16 bytes past the converted text: the step saves the caller's 16
// bytes there before it stores anything and puts them back after, so that
// no byte past the text is left changed.  It needs kUtf8ChunkRoom bytes of
// room (64 units and those 16).
//
// Without kFours the step stops at every four-byte lead, and leaves out the
// work for them: text that has none does not pay for it.
template <bool kFours>
KEL_UTF_BLOCK_TARGET __attribute__((always_inline)) inline size_t utf8_chunk(const uint8_t *s, uint8_t *d, size_t *units) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
    const uint64_t high = bytes_mask(v0, v1);  // bytes 0x80 and above
    if (high == 0) {
        for (int i = 0; i < 4; ++i) {
            const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16 * i));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 32 * i), _mm256_cvtepu8_epi16(part));
        }
        *units = 64;
        return 64;
    }
    // Bytes as signed: 0x80-0xBF are -128..-65, 0xC0-0xDF -64..-33,
    // 0xE0-0xEF -32..-17, 0xF0-0xFF -16..-1.
    const __m256i c0 = _mm256_set1_epi8(-64), e0 = _mm256_set1_epi8(-33), f0 = _mm256_set1_epi8(-17);
    const uint64_t cont = bytes_mask(_mm256_cmpgt_epi8(c0, v0), _mm256_cmpgt_epi8(c0, v1));
    const uint64_t lead = ~cont;
    const uint64_t two_up = high & lead;  // leads of two or more bytes
    const uint64_t three_up = bytes_mask(_mm256_cmpgt_epi8(v0, e0), _mm256_cmpgt_epi8(v1, e0)) & high;
    const uint64_t four_up = bytes_mask(_mm256_cmpgt_epi8(v0, f0), _mm256_cmpgt_epi8(v1, f0)) & high;

    // Where the leads say continuation bytes are; the first byte where that
    // and the bytes disagree ends the prefix before the sequence holding it.
    const uint64_t wrong = (two_up << 1 | three_up << 2 | four_up << 3) ^ cont;
    size_t take = 64;
    if (wrong != 0) {
        const uint64_t before = lead & ((uint64_t(1) << __builtin_ctzll(wrong)) - 1);
        take = before == 0 ? 0 : size_t(63 - __builtin_clzll(before));
    }
    // Leads the prefix stops at: sequences that run past the chunk, EF BF BE
    // and EF BF BF, and (below) four-byte leads out of range.
    uint64_t stops = (two_up & uint64_t(1) << 63) | (three_up & uint64_t(3) << 62) | (four_up & uint64_t(7) << 61);
    const uint64_t ef = bytes_mask(_mm256_cmpeq_epi8(v0, _mm256_set1_epi8(int8_t(0xEF))),
                                   _mm256_cmpeq_epi8(v1, _mm256_set1_epi8(int8_t(0xEF))));
    if (ef != 0) {
        const uint64_t bf = bytes_mask(_mm256_cmpeq_epi8(v0, _mm256_set1_epi8(int8_t(0xBF))),
                                       _mm256_cmpeq_epi8(v1, _mm256_set1_epi8(int8_t(0xBF))));
        const uint64_t be = bytes_mask(_mm256_cmpeq_epi8(v0, _mm256_set1_epi8(int8_t(0xBE))),
                                       _mm256_cmpeq_epi8(v1, _mm256_set1_epi8(int8_t(0xBE))));
        stops |= ef & bf >> 1 & (bf | be) >> 2;
    }
    if constexpr (!kFours) stops |= four_up;
    if (stops != 0) take = std::min(take, size_t(__builtin_ctzll(stops)));
    if ((lead & ~(uint64_t(1) << 63)) == 0x1249249249249249ull && take == 63 &&
        (three_up & ~four_up) == (lead | uint64_t(1) << 63)) {
        // Three-byte sequences only, as in CJK text: four blocks of five,
        // their bytes picked into lanes by fixed shuffles, and the next
        // chunk starts at a character again.  Each 16-byte store leaves 6
        // scratch bytes after its text.
        const __m128i saved = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 40));
        const __m128i six = _mm_set1_epi16(0x3F);
        for (int b = 0; b < 4; ++b) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 15 * b));
            const __m128i lead_bytes = _mm_shuffle_epi8(v, _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1));
            const __m128i mid_bytes = _mm_shuffle_epi8(v, _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1));
            const __m128i last_bytes = _mm_shuffle_epi8(v, _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1));
            const __m128i units5 = _mm_or_si128(
                _mm_or_si128(_mm_slli_epi16(lead_bytes, 12), _mm_slli_epi16(_mm_and_si128(mid_bytes, six), 6)),
                _mm_and_si128(last_bytes, six));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 10 * b), units5);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 40), saved);
        *units = 20;
        return 60;
    }
    if constexpr (kFours) {
        // Four-byte leads out of range, all but F1-F3, F0 90-BF and F4 80-8F
        // (a chunk of three-byte sequences only has none): each byte beside
        // the one after it (0x90 is -112 as signed).
        const __m256i n0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1));
        const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 33));
        const __m256i x90 = _mm256_set1_epi8(-112), xf5 = _mm256_set1_epi8(-12);
        const __m256i xf0 = _mm256_set1_epi8(int8_t(0xF0)), xf4 = _mm256_set1_epi8(int8_t(0xF4));
        const __m256i low0 = _mm256_cmpgt_epi8(x90, n0), low1 = _mm256_cmpgt_epi8(x90, n1);  // 80-8F
        const __m256i bad0 = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v0, xf0), low0),
                            _mm256_andnot_si256(low0, _mm256_cmpeq_epi8(v0, xf4))),
            _mm256_cmpgt_epi8(v0, xf5));
        const __m256i bad1 = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v1, xf0), low1),
                            _mm256_andnot_si256(low1, _mm256_cmpeq_epi8(v1, xf4))),
            _mm256_cmpgt_epi8(v1, xf5));
        const uint64_t out_of_range = bytes_mask(bad0, bad1) & four_up;  // ASCII is above F5 as signed
        if (out_of_range != 0) take = std::min(take, size_t(__builtin_ctzll(out_of_range)));
    }
    if (take == 0) {
        *units = 0;
        return 0;
    }

    // Every sequence that starts before `take` ends before it (at most at
    // byte 64).
    const uint64_t starts = take == 64 ? lead : lead & ((uint64_t(1) << take) - 1);
    const uint64_t keep = kFours ? starts | (starts & four_up) << 1 : starts;
    const size_t total = size_t(__builtin_popcountll(keep));
    const __m128i saved = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 2 * total));

    const __m256i low6 = _mm256_set1_epi16(0x3F);
    const __m256i low5 = _mm256_set1_epi16(0x1F);
    const __m256i one_end = _mm256_set1_epi16(0x80);
    const __m256i cont_end = _mm256_set1_epi16(0xC0);
    const __m256i two_max = _mm256_set1_epi16(0xDF);
    const __m256i three_max = _mm256_set1_epi16(0xEF);
    uint8_t *out = d;
    for (int b = 0; b < 4; ++b) {
        const uint8_t *at = s + 16 * b;
        const __m256i b0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
        const __m256i b1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 1)));
        const __m256i b2 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 2)));
        const __m256i t1 = _mm256_and_si256(b1, low6);
        const __m256i two = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(b0, low5), 6), t1);
        // The low 16 bits of the three-byte value: from a four-byte lead
        // the top bits of its value, from the byte after it the low ten.
        const __m256i three = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(b0, 12), _mm256_slli_epi16(t1, 6)),
                                              _mm256_and_si256(b2, low6));
        __m256i value = _mm256_blendv_epi8(two, three, _mm256_cmpgt_epi16(b0, two_max));
        if constexpr (kFours) {
            const __m256i high_half = _mm256_add_epi16(_mm256_srli_epi16(three, 4), _mm256_set1_epi16(int16_t(0xD7C0)));
            const __m256i low_half = _mm256_or_si256(_mm256_and_si256(three, _mm256_set1_epi16(0x3FF)),
                                                     _mm256_set1_epi16(int16_t(0xDC00)));
            value = _mm256_blendv_epi8(value, high_half, _mm256_cmpgt_epi16(b0, three_max));
            value = _mm256_blendv_epi8(value, low_half, _mm256_cmpgt_epi16(cont_end, b0));
        }
        value = _mm256_blendv_epi8(value, b0, _mm256_cmpgt_epi16(one_end, b0));

        const unsigned lanes_lo = unsigned(keep >> (16 * b)) & 0xFF;
        const unsigned lanes_hi = unsigned(keep >> (16 * b + 8)) & 0xFF;
        const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(value),
                                            _mm_load_si128(reinterpret_cast<const __m128i *>(kUtf16Gather.order[lanes_lo])));
        const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(value, 1),
                                            _mm_load_si128(reinterpret_cast<const __m128i *>(kUtf16Gather.order[lanes_hi])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lo);
        out += 2 * __builtin_popcount(lanes_lo);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), hi);
        out += 2 * __builtin_popcount(lanes_hi);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), saved);
    *units = total;
    return take;
}

// Brings *kept (the caller's 16 bytes at d) forward to d + advance, for
// the UTF-16 steps, whose stores may leave up to 16 scratch bytes after
// the text.  Bytes from d + 16 on are the caller's; d + advance + 16 is in
// the room.
KEL_UTF_BLOCK_TARGET __attribute__((always_inline)) inline void keep16_ahead(const uint8_t *d, size_t advance,
                                                                             __m128i *kept) {
    if (advance >= 16) {
        *kept = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + advance));
        return;
    }
    // Bytes advance.. of *kept, then the caller's bytes from d + 16.
    alignas(16) static constexpr uint8_t kSlide[48] = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kSlide + 16 + advance));
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kSlide + advance));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 16));
    *kept = _mm_or_si128(_mm_shuffle_epi8(*kept, down), _mm_shuffle_epi8(next, up));
}

// Shuffles that pack the UTF-8 forms of a UTF-16 step.  pack2[m]: eight
// 16-bit lanes of one or two bytes (bit i of m: lane i has two).
// pack3[k]: four 32-bit lanes of zero to three bytes, lane i having
// (k >> i & 1) + 2 * (k >> (4 + i) & 1); len3[k] is their sum.
struct Utf16Packs {
    uint8_t pack2[256][16];
    uint8_t pack3[256][16];
    uint8_t len3[256];
};

constexpr Utf16Packs make_utf16_packs() {
    Utf16Packs p{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i) {
            p.pack2[m][n++] = uint8_t(2 * i);
            if (m >> i & 1) p.pack2[m][n++] = uint8_t(2 * i + 1);
        }
        while (n < 16) p.pack2[m][n++] = 0x80;
        n = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned bytes = (m >> i & 1) + 2 * (m >> (4 + i) & 1);
            for (unsigned b = 0; b < bytes; ++b) p.pack3[m][n++] = uint8_t(4 * i + b);
        }
        p.len3[m] = uint8_t(n);
        while (n < 16) p.pack3[m][n++] = 0x80;
    }
    return p;
}

alignas(64) inline constexpr Utf16Packs kUtf16Packs = make_utf16_packs();

// The shuffles of pack3 for two groups, one a 128-bit lane.
KEL_UTF_BLOCK_TARGET __attribute__((always_inline)) inline __m256i pack3_pair(unsigned lo, unsigned hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kUtf16Packs.pack3[lo]))),
        _mm_load_si128(reinterpret_cast<const __m128i *>(kUtf16Packs.pack3[hi])), 1);
}

// Packs the forms of the first `take` of 16 units into d: u the units,
// form2 their one- and two-byte forms (and the halves of pairs), first
// byte lowest, use2 the lanes whose form is in form2; t, a, b one bit a
// taken unit: taken, of two bytes or more, of three.
KEL_UTF_BLOCK_TARGET __attribute__((always_inline)) inline void utf16_pack(__m256i u, __m256i form2, __m256i use2,
                                                                           uint32_t t, uint32_t a, uint32_t b,
                                                                           size_t take, uint8_t *d, size_t *len,
                                                                           __m128i *kept) {
    const size_t total = take + size_t(__builtin_popcount(a) + __builtin_popcount(b));
    keep16_ahead(d, total, kept);
    *len = total;

    if (b == 0 && take == 16) {
        // One- and two-byte forms only, as in Latin or Cyrillic text:
        // eight lanes of 16 bits packed by one shuffle.
        const unsigned m0 = a & 0xFF, m1 = a >> 8;
        const __m128i p0 = _mm_shuffle_epi8(_mm256_castsi256_si128(form2),
                                            _mm_load_si128(reinterpret_cast<const __m128i *>(kUtf16Packs.pack2[m0])));
        const __m128i p1 = _mm_shuffle_epi8(_mm256_extracti128_si256(form2, 1),
                                            _mm_load_si128(reinterpret_cast<const __m128i *>(kUtf16Packs.pack2[m1])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), p0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 8 + __builtin_popcount(m0)), p1);
        return;
    }

    // Forms of up to three bytes in 32-bit lanes: the first two bytes (the
    // three-byte forms' where form2 has none) and the third interleaved, which puts units 0-3 and 8-11 in one vector,
    // 4-7 and 12-15 in the other; each group of four is packed by the
    // shuffle its lengths pick.
    const __m256i low6 = _mm256_set1_epi16(0x3F);
    const __m256i lead = _mm256_blendv_epi8(
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(u, 12),
                                        _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(u, 6), low6), 8)),
                        _mm256_set1_epi16(int16_t(0x80E0))),
        form2, use2);
    const __m256i third = _mm256_or_si256(_mm256_and_si256(u, low6), _mm256_set1_epi16(0x80));
    const __m256i even = _mm256_unpacklo_epi16(lead, third);
    const __m256i odd = _mm256_unpackhi_epi16(lead, third);
    const uint32_t first = t ^ a ^ b;  // lanes of one or three bytes
    const uint32_t k02 = (first & 0x0F0F) | (a & 0x0F0F) << 4;
    const uint32_t k13 = (first >> 4 & 0x0F0F) | (a & 0xF0F0);
    const unsigned k0 = k02 & 0xFF, k2 = k02 >> 8, k1 = k13 & 0xFF, k3 = k13 >> 8;
    const __m256i p02 = _mm256_shuffle_epi8(even, pack3_pair(k0, k2));
    const __m256i p13 = _mm256_shuffle_epi8(odd, pack3_pair(k1, k3));
    uint8_t *out = d;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(p02));
    out += kUtf16Packs.len3[k0];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(p13));
    out += kUtf16Packs.len3[k1];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(p02, 1));
    out += kUtf16Packs.len3[k2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(p13, 1));
}

// UTF-16 to UTF-8 over the 16 units at s (reading one unit more): returns
// the units taken and sets *len to the bytes written at d.  Every unit but
// U+FFFE and U+FFFF is taken: a surrogate pair as one four-byte form (its
// high unit making the first two bytes, its low unit the last two), any
// other surrogate as the three-byte form of its own value.  The step stops
// before U+FFFE/U+FFFF, and before a high surrogate in the last lane that
// pairs with the unit after the step, which the next step takes whole; so a
// step never starts on the low half of a pair it did not see.
KEL_UTF_BLOCK_TARGET __attribute__((always_inline)) inline size_t utf16_step(const uint8_t *s, uint8_t *d, size_t *len,
                                                                             __m128i *kept) {
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i f800 = _mm256_set1_epi16(int16_t(0xF800));
    const __m256i fc00 = _mm256_set1_epi16(int16_t(0xFC00));
    const __m256i d800 = _mm256_set1_epi16(int16_t(0xD800));
    const __m256i low6 = _mm256_set1_epi16(0x3F);
    // Masks of the units, two bits a unit.
    const __m256i is_ascii = _mm256_cmpeq_epi16(_mm256_and_si256(u, _mm256_set1_epi16(int16_t(0xFF80))), zero);
    const __m256i below_800 = _mm256_cmpeq_epi16(_mm256_and_si256(u, f800), zero);
    const uint32_t two_up = ~uint32_t(_mm256_movemask_epi8(is_ascii));
    uint32_t three = ~uint32_t(_mm256_movemask_epi8(below_800));
    uint32_t taken = ~uint32_t(0);

    // The two-byte forms, first byte lowest; ASCII as it is.
    __m256i form2 = _mm256_blendv_epi8(
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(u, 6), _mm256_slli_epi16(_mm256_and_si256(u, low6), 8)),
                        _mm256_set1_epi16(int16_t(0x80C0))),
        u, is_ascii);
    __m256i use2 = below_800;  // lanes whose form is in form2
    // Surrogates and U+FFFE/U+FFFF are all from U+D800: one test for both.
    const __m256i d7ff = _mm256_set1_epi16(int16_t(0xD7FF));
    if (!_mm256_testc_si256(_mm256_cmpeq_epi16(_mm256_max_epu16(u, d7ff), d7ff), _mm256_set1_epi16(-1))) {
        const uint32_t refused = uint32_t(
            _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_or_si256(u, _mm256_set1_epi16(1)), _mm256_set1_epi16(-1))));
        if (refused != 0) taken = (uint32_t(1) << __builtin_ctz(refused)) - 1;
        const __m256i surrogate = _mm256_cmpeq_epi16(_mm256_and_si256(u, f800), d800);
        if (!_mm256_testz_si256(surrogate, surrogate)) {
            // Pairs: a high unit whose next unit is low.  With w = (high &
            // 0x3FF) + 0x40, the high unit makes F0 | w >> 8, 80 | (w >> 2 &
            // 0x3F); the low one 80 | (high & 3) << 4 | (low >> 6 & 0xF),
            // 80 | (low & 0x3F).
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 2));
            const __m256i prev = _mm256_alignr_epi8(u, _mm256_permute2x128_si256(u, u, 0x08), 14);
            const __m256i dc00 = _mm256_set1_epi16(int16_t(0xDC00));
            const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_and_si256(u, fc00), d800),
                                                  _mm256_cmpeq_epi16(_mm256_and_si256(next, fc00), dc00));
            const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_and_si256(u, fc00), dc00),
                                                 _mm256_cmpeq_epi16(_mm256_and_si256(prev, fc00), d800));
            const uint32_t highs = uint32_t(_mm256_movemask_epi8(high));
            if (highs != 0) {
                if (highs >> 30 != 0) taken &= 0x3FFFFFFF;  // its low unit is the next step's
                const __m256i w =
                    _mm256_add_epi16(_mm256_and_si256(u, _mm256_set1_epi16(0x3FF)), _mm256_set1_epi16(0x40));
                const __m256i high_form =
                    _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(w, 8),
                                                    _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(w, 2), low6), 8)),
                                    _mm256_set1_epi16(int16_t(0x80F0)));
                const __m256i low_form = _mm256_or_si256(
                    _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(prev, _mm256_set1_epi16(3)), 4),
                                    _mm256_and_si256(_mm256_srli_epi16(u, 6), _mm256_set1_epi16(0xF))),
                    _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(u, low6), 8),
                                    _mm256_set1_epi16(int16_t(0x8080))));
                const __m256i paired = _mm256_or_si256(high, low);
                form2 = _mm256_blendv_epi8(_mm256_blendv_epi8(form2, high_form, high), low_form, low);
                use2 = _mm256_or_si256(use2, paired);
                three &= ~uint32_t(_mm256_movemask_epi8(paired));
            }
        }
    }
    // One bit a unit from here on.  Most steps take all 16 units, and say
    // so by a constant, so that the next step's loads need not wait for
    // the masks of this one.
    const uint32_t a = _pext_u32(two_up & taken, 0x55555555u);
    const uint32_t b = _pext_u32(three & taken, 0x55555555u);
    if (taken == ~uint32_t(0)) {
        utf16_pack(u, form2, use2, 0xFFFF, a, b, 16, d, len, kept);
        return 16;
    }
    const uint32_t t = _pext_u32(taken, 0x55555555u);
    const size_t take = size_t(__builtin_popcount(t));
    if (take == 0) {
        *len = 0;
        return 0;
    }
    utf16_pack(u, form2, use2, t, a, b, take, d, len, kept);
    return take;
}

// UTF-16 to UTF-8 over the chunk at s: 32 units of ASCII at once, else two
// steps of 16 (above), the second only after a whole first.  Returns the
// units taken and sets *len to the bytes written at d.
KEL_UTF_BLOCK_TARGET __attribute__((always_inline)) inline size_t utf16_chunk(const uint8_t *s, uint8_t *d, size_t *len,
                                                                              __m128i *kept) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
    if (_mm256_testz_si256(_mm256_or_si256(v0, v1), _mm256_set1_epi16(int16_t(0xFF80)))) {  // ASCII only
        keep16_ahead(d, 32, kept);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8));
        *len = 32;
        return 32;
    }
    const size_t took = utf16_step(s, d, len, kept);
    if (took != 16) return took;
    size_t more = 0;
    const size_t took2 = utf16_step(s + 32, d + *len, &more, kept);
    *len += more;
    return 16 + took2;
}

}  // namespace kel::utf

#endif  // __x86_64__

#endif  // KEL_UTF_BLOCKS_H
