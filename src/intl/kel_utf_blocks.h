// kel_utf_blocks.h - the chunk steps of the UTF converters for processors
// with AVX2 and BMI2 (x86-64 only; the caller checks the processor).
//
// Each step looks at one chunk of the source (64 UTF-8 bytes, or 32 UTF-16
// units) and converts the longest prefix of whole characters that the
// scalar loop would convert the same way; it returns how much of the source
// that prefix is, 0 when the chunk starts with something it leaves to the
// scalar loop (a surrogate, a four-byte sequence out of the UTF-8 step's
// range, U+FFFE/U+FFFF, a byte out of place).  The prefix is found once
// for the chunk from bit masks of its bytes, so that the decoding of its
// blocks of 16 bytes (8 units) does not wait on the end of the block before.
//
// The characters of a UTF-16 block are decoded in every lane at once and
// then packed (the UTF-8 step packs its own way, see there): the lanes that
// start a character are gathered with PEXT, eight bytes at a time, and each
// word is stored where the text before it ends.
// So only the 8 bytes after the converted text may hold scratch bytes;
// *kept holds what the caller had there, brought forward before a step
// stores anything from bytes no store has reached (those from 8 bytes past
// the end onwards).  The caller loads *kept from its first 8 destination
// bytes and puts it back when it leaves the steps: a byte past the text is
// never left changed.
//
// Room: the steps read 80 source bytes (UTF-8) or 64 (UTF-16), and need
// 144 destination bytes (UTF-8 to UTF-16) or 104 (UTF-16 to UTF-8): the
// worst case of a chunk and 16 bytes (8 for UTF-16 to UTF-8).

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
constexpr ptrdiff_t kUtf16ChunkRead = 64;
constexpr ptrdiff_t kUtf16ChunkRoom = 104;

// Brings *kept (the caller's bytes at d, d + 8) forward to d + advance.
// Bytes from d + 8 on are the caller's; d + advance + 8 is in the room.
KEL_UTF_BLOCK_TARGET inline void keep_ahead(const uint8_t *d, size_t advance, uint64_t *kept) {
    const size_t in_kept = std::min(advance, size_t(8));
    uint64_t next;
    std::memcpy(&next, d + 8 + (advance - in_kept), 8);
    const unsigned __int128 both = static_cast<unsigned __int128>(next) << 64 | *kept;
    *kept = uint64_t(both >> (8 * in_kept));
}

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

// UTF-16 to UTF-8 over the chunk at s: returns the units taken (those
// before the first surrogate, U+FFFE or U+FFFF) and sets *len to the bytes
// written at d.
KEL_UTF_BLOCK_TARGET __attribute__((always_inline)) inline size_t utf16_chunk(const uint8_t *s, uint8_t *d, size_t *len, uint64_t *kept) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
    if (_mm256_testz_si256(_mm256_or_si256(v0, v1), _mm256_set1_epi16(int16_t(0xFF80)))) {  // ASCII only
        keep_ahead(d, 32, kept);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8));
        *len = 32;
        return 32;
    }
    const __m256i f800 = _mm256_set1_epi16(int16_t(0xF800));
    const __m256i d800 = _mm256_set1_epi16(int16_t(0xD800));
    const __m256i ones = _mm256_set1_epi16(-1);
    const __m256i one = _mm256_set1_epi16(1);
    // Two mask bits a unit.
    const uint64_t stops =
        bytes_mask(_mm256_or_si256(_mm256_cmpeq_epi16(_mm256_and_si256(v0, f800), d800),
                                   _mm256_cmpeq_epi16(_mm256_or_si256(v0, one), ones)),
                   _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_and_si256(v1, f800), d800),
                                   _mm256_cmpeq_epi16(_mm256_or_si256(v1, one), ones)));
    const size_t take = stops == 0 ? 32 : size_t(__builtin_ctzll(stops)) / 2;  // [0, 32]
    if (take == 0) {
        *len = 0;
        return 0;
    }
    const uint64_t taken = take == 32 ? ~uint64_t(0) : (uint64_t(1) << (2 * take)) - 1;
    // Bytes of the forms: one a unit, one more from 0x80, one more from 0x800.
    const __m256i x7f = _mm256_set1_epi16(0x7F);
    const __m256i x7ff = _mm256_set1_epi16(0x7FF);
    const uint64_t two_up = bytes_mask(_mm256_cmpgt_epi16(v0, x7f), _mm256_cmpgt_epi16(v1, x7f)) & taken;
    const uint64_t three = bytes_mask(_mm256_cmpgt_epi16(v0, x7ff), _mm256_cmpgt_epi16(v1, x7ff)) & taken;
    // Units from 0x8000 are negative as signed 16-bit numbers.
    const uint64_t negative = bytes_mask(v0, v1) & taken & 0xAAAAAAAAAAAAAAAAull;
    const uint64_t neg_pairs = negative | negative >> 1;
    const size_t total = take + size_t(__builtin_popcountll(two_up | neg_pairs)) / 2 +
                         size_t(__builtin_popcountll(three | neg_pairs)) / 2;
    keep_ahead(d, total, kept);

    const uint64_t three_bytes = three | neg_pairs;
    const __m256i low6 = _mm256_set1_epi32(0x3F);
    const __m256i two_min = _mm256_set1_epi32(0x7F);
    const __m256i three_min = _mm256_set1_epi32(0x7FF);
    uint8_t *out = d;
    for (size_t at = 0; at < take; at += 8) {
        // Every unit in its own 32-bit lane as the bytes of its form, first
        // byte lowest, and a mask of the bytes that form has.
        const __m256i u = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 2 * at)));
        const __m256i two = _mm256_or_si256(
            _mm256_or_si256(_mm256_srli_epi32(u, 6), _mm256_slli_epi32(_mm256_and_si256(u, low6), 8)),
            _mm256_set1_epi32(0x80C0));
        const __m256i three_form = _mm256_or_si256(
            _mm256_or_si256(_mm256_srli_epi32(u, 12),
                            _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(u, 6), low6), 8)),
            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(u, low6), 16), _mm256_set1_epi32(0x8080E0)));
        const __m256i is_two_up = _mm256_cmpgt_epi32(u, two_min);
        const __m256i is_three = _mm256_cmpgt_epi32(u, three_min);
        if ((three_bytes >> (2 * at) & 0xFFFF) == 0xFFFF) {
            // Eight three-byte forms, as in CJK text: three bytes of each
            // lane by a fixed shuffle; each 16-byte store leaves 4 scratch
            // bytes after its 12.
            const __m256i packed = _mm256_shuffle_epi8(
                three_form, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                             8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 12), _mm256_extracti128_si256(packed, 1));
            out += 24;
            continue;
        }
        const __m256i form = _mm256_blendv_epi8(_mm256_blendv_epi8(u, two, is_two_up), three_form, is_three);
        const __m256i in_take = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(take - at)),
                                                   _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i bytes = _mm256_and_si256(
            in_take, _mm256_or_si256(_mm256_set1_epi32(0xFF),
                                     _mm256_or_si256(_mm256_and_si256(is_two_up, _mm256_set1_epi32(0xFF00)),
                                                     _mm256_and_si256(is_three, _mm256_set1_epi32(0xFF0000)))));
        const __m128i flo = _mm256_castsi256_si128(form);
        const __m128i fhi = _mm256_extracti128_si256(form, 1);
        const __m128i mlo = _mm256_castsi256_si128(bytes);
        const __m128i mhi = _mm256_extracti128_si256(bytes, 1);
        const uint64_t words[4] = {uint64_t(_mm_cvtsi128_si64(flo)), uint64_t(_mm_extract_epi64(flo, 1)),
                                   uint64_t(_mm_cvtsi128_si64(fhi)), uint64_t(_mm_extract_epi64(fhi, 1))};
        const uint64_t masks[4] = {uint64_t(_mm_cvtsi128_si64(mlo)), uint64_t(_mm_extract_epi64(mlo, 1)),
                                   uint64_t(_mm_cvtsi128_si64(mhi)), uint64_t(_mm_extract_epi64(mhi, 1))};
        for (int q = 0; q < 4; ++q) {
            const uint64_t word = _pext_u64(words[q], masks[q]);
            std::memcpy(out, &word, 8);
            out += __builtin_popcountll(masks[q]) / 8;
        }
    }
    *len = total;
    return take;
}

}  // namespace kel::utf

#endif  // __x86_64__

#endif  // KEL_UTF_BLOCKS_H
