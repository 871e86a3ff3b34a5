// kel_utf.cpp - UTF-8 to UTF-16, UTF-16 to UTF-8 and the UTF-16 checking
// copy, by hand, in one pass.
//
// Representation: both sides are plain bytes with lengths in bytes; a
// UTF-16 unit is two bytes in host order, read and written with memcpy so
// that neither buffer needs alignment.  `s`/`end` walk the source, `d`/`dend`
// the destination, and nothing is stored at or past `dend`.
//
// The family's UTF-8 differs from the standard's in what it accepts: forms
// longer than needed and three-byte surrogate values are converted like any
// other sequence, and a UTF-16 surrogate that is not a well-formed pair is
// written as the three-byte form of its own value.  U+FFFE and U+FFFF are
// refused everywhere.
//
// Speed: on processors with AVX2 and a fast PEXT, long texts go through the
// chunk steps of kel_utf_blocks.h (64 UTF-8 bytes or 32 UTF-16 units at a
// time, any mix of one- to three-byte characters, and also four-byte UTF-8
// sequences and UTF-16 surrogates), chosen once when the library is loaded;
// what the steps leave (the last bytes, the last room, a refused sequence)
// goes to the scalar loops below.  There, runs of ASCII are moved sixteen
// bytes (eight units) at a time with SSE2, eight bytes through a 64-bit
// word elsewhere.  Over stretches where the destination holds the worst
// case of the source (two UTF-16 bytes per UTF-8 byte, three UTF-8 bytes
// per UTF-16 unit) the per-character room tests are compiled out: the
// loops are templates on that one choice.

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kel_internal.h"
#include "kel_utf.h"
#include "kel_utf_blocks.h"

KEL_SOURCE_PATH("generic\\src\\kel_utf")

namespace {

inline void put16(uint8_t *d, uint32_t unit) {
    const uint16_t u = uint16_t(unit);
    std::memcpy(d, &u, 2);
}

inline uint32_t get16(const uint8_t *s) {
    uint16_t u;
    std::memcpy(&u, s, 2);
    return u;
}

// A 32-bit word read from memory, as if the machine were little-endian.
inline uint32_t le32(uint32_t w) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap32(w);
#else
    return w;
#endif
}

inline uint64_t le64(uint64_t w) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(w);
#else
    return w;
#endif
}

inline bool is_cont(uint8_t b) { return (b & 0xC0) == 0x80; }

// Widens the run of ASCII bytes at s into UTF-16 units at d, taking at most
// `limit` bytes; returns how many it took (0 when the run is shorter than a
// block, which the caller then handles byte by byte).  Writes only units it
// has read.
inline size_t widen_ascii(const uint8_t *s, uint8_t *d, size_t limit) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= limit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        if (high != 0) {
            const size_t run = size_t(__builtin_ctz(high));  // [0, 15]
            for (size_t j = 0; j < run; ++j) put16(d + 2 * (i + j), s[i + j]);
            return i + run;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 2 * i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 2 * i + 16), _mm_unpackhi_epi8(v, zero));
        i += 16;
    }
#else
    while (i + 8 <= limit) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if ((w & 0x8080808080808080ull) != 0) break;
        for (size_t j = 0; j < 8; ++j) put16(d + 2 * (i + j), s[i + j]);
        i += 8;
    }
#endif
    return i;
}

// Narrows the run of ASCII UTF-16 units at s into bytes at d, taking at
// most `limit` units; returns how many it took, like widen_ascii.
inline size_t narrow_ascii(const uint8_t *s, uint8_t *d, size_t limit) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(int16_t(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (i + 8 <= limit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 2 * i));
        const unsigned ascii = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)));
        if (ascii != 0xFFFF) {
            const size_t run = size_t(__builtin_ctz(~ascii)) / 2;  // [0, 7]
            for (size_t j = 0; j < run; ++j) d[i + j] = s[2 * (i + j)];
            return i + run;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + i), _mm_packus_epi16(v, v));
        i += 8;
    }
#else
    while (i + 4 <= limit) {
        uint64_t w;
        std::memcpy(&w, s + 2 * i, 8);
        if ((w & 0xFF80FF80FF80FF80ull) != 0) break;
        for (size_t j = 0; j < 4; ++j) d[i + j] = s[2 * (i + j)];
        i += 4;
    }
#endif
    return i;
}

// Whether `need` bytes fit between d and dend; always, when the whole
// source is known to fit (kRoomy).
template <bool kRoomy>
inline bool fits(const uint8_t *d, const uint8_t *dend, ptrdiff_t need) {
    return kRoomy || dend - d >= need;
}

struct Progress {
    const uint8_t *s;
    uint8_t *d;
    uint32_t flags;
};

// Converts the characters that start before `stop` (at most `end`);
// sequences are checked against `end`.  Flags 0: stopped at `stop`.
// kRoomy: the caller knows that every character starting before `stop` fits,
// so the room tests are left out.
template <bool kRoomy>
Progress utf8_to_utf16(const uint8_t *s, const uint8_t *stop, const uint8_t *end, uint8_t *d,
                       const uint8_t *dend) {
    while (s < stop) {
        const uint32_t c = *s;
        if (c < 0x80) {
            if constexpr (kRoomy) {
                // Short runs, as between accented letters, go byte by byte;
                // one that reaches sixteen bytes goes on in blocks.
                const uint8_t *run_end = s + std::min(size_t(stop - s), size_t(16));
                do {
                    put16(d, *s);
                    ++s;
                    d += 2;
                } while (s < run_end && *s < 0x80);
                if (s != run_end || s == stop) continue;
            }
            const size_t run = widen_ascii(s, d, std::min(size_t(end - s), size_t(dend - d) / 2));
            if (run != 0) {
                s += run;
                d += 2 * run;
                continue;
            }
            if (s >= stop || *s >= 0x80) continue;
            if (!fits<kRoomy>(d, dend, 2)) return {s, d, KEL_UTF_NOROOM};
            put16(d, *s);
            ++s;
            d += 2;
            continue;
        }
        if constexpr (kRoomy) {
            // Inside a safe stretch eight source bytes can be read from any
            // character before the stop: two three-byte sequences in a row,
            // as in CJK text, are tested in one comparison, and then a
            // single two- or three-byte sequence.
            const uint8_t *pairs_from = s;
            while (stop - s >= 5) {
                uint64_t w2;
                std::memcpy(&w2, s, 8);
                w2 = le64(w2);
                if ((w2 & 0xC0C0F0C0C0F0ull) != 0x8080E08080E0ull) break;
                const uint32_t a = uint32_t(w2 & 0x0F) << 12 | uint32_t(w2 >> 2 & 0x0FC0) | uint32_t(w2 >> 16 & 0x3F);
                const uint32_t b = uint32_t(w2 >> 24 & 0x0F) << 12 | uint32_t(w2 >> 26 & 0x0FC0) |
                                   uint32_t(w2 >> 40 & 0x3F);
                if (a >= 0xFFFE || b >= 0xFFFE) break;
                put16(d, a);
                put16(d + 2, b);
                s += 6;
                d += 4;
            }
            if (s != pairs_from) continue;
            uint32_t w;
            std::memcpy(&w, s, 4);
            w = le32(w);
            if ((w & 0x00C0C0F0u) == 0x008080E0u) {
                const uint32_t v = (w & 0x0F) << 12 | (w >> 2 & 0x0FC0) | (w >> 16 & 0x3F);  // [0, 0xFFFF]
                if (v < 0xFFFE) {
                    put16(d, v);
                    s += 3;
                    d += 2;
                    continue;
                }
            } else if ((w & 0xC0E0u) == 0x80C0u) {
                put16(d, (w & 0x1F) << 6 | (w >> 8 & 0x3F));
                s += 2;
                d += 2;
                continue;
            }
        }
        const ptrdiff_t left = end - s;
        if (c < 0xC0) return {s, d, KEL_UTF_INVALID};
        if (c < 0xE0) {
            if (left < 2 || !is_cont(s[1])) return {s, d, KEL_UTF_INVALID};
            if (!fits<kRoomy>(d, dend, 2)) return {s, d, KEL_UTF_NOROOM};
            put16(d, (c & 0x1F) << 6 | (s[1] & 0x3Fu));
            s += 2;
            d += 2;
        } else if (c < 0xF0) {
            if (left < 3 || !is_cont(s[1]) || !is_cont(s[2])) return {s, d, KEL_UTF_INVALID};
            // The room is tested before the value, so a refused value met
            // with a full destination reports the full destination.
            if (!fits<kRoomy>(d, dend, 2)) return {s, d, KEL_UTF_NOROOM};
            const uint32_t v = (c & 0x0F) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);  // [0, 0xFFFF]
            if (v >= 0xFFFE) return {s, d, KEL_UTF_INVALID};
            put16(d, v);
            s += 3;
            d += 2;
        } else if (c < 0xF8) {
            if (left < 4 || !is_cont(s[1]) || !is_cont(s[2]) || !is_cont(s[3])) return {s, d, KEL_UTF_INVALID};
            const uint32_t v = (c & 0x07) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 |
                               (s[3] & 0x3Fu);  // [0, 0x1FFFFF]
            if (v == 0xFFFE || v == 0xFFFF || v >= 0x110000) return {s, d, KEL_UTF_INVALID};
            if (v < 0x10000) {
                if (!fits<kRoomy>(d, dend, 2)) return {s, d, KEL_UTF_NOROOM};
                put16(d, v);
                d += 2;
            } else {
                if (!fits<kRoomy>(d, dend, 4)) return {s, d, KEL_UTF_NOROOM};
                put16(d, 0xD800 | ((v - 0x10000) >> 10 & 0x3FF));
                put16(d + 2, 0xDC00 | (v & 0x3FF));
                d += 4;
            }
            s += 4;
        } else {
            return {s, d, KEL_UTF_INVALID};
        }
    }
    return {s, d, KEL_UTF_DONE};
}

template <bool kRoomy>
Progress utf16_to_utf8(const uint8_t *s, const uint8_t *stop, const uint8_t *end, uint8_t *d,
                       const uint8_t *dend) {
    // In a safe stretch the stop is a whole number of units from s, before
    // the end; a checked one may stop on the odd last byte.
    while (s < stop && (kRoomy || end - s >= 2)) {
        const uint32_t u = get16(s);
        if (u < 0x80) {
            if constexpr (kRoomy) {
                // Short runs, as between accented letters, go unit by unit;
                // one that reaches eight units goes on in blocks.
                const uint8_t *run_end = s + std::min(size_t(stop - s), size_t(16));
                uint32_t v = u;
                do {
                    *d++ = uint8_t(v);
                    s += 2;
                } while (s < run_end && (v = get16(s)) < 0x80);
                if (s != run_end || s == stop) continue;
            }
            const size_t run = narrow_ascii(s, d, std::min(size_t(end - s) / 2, size_t(dend - d)));
            if (run != 0) {
                s += 2 * run;
                d += run;
                continue;
            }
            // In a safe stretch the blocks stopped at once after sixteen
            // units taken one by one: the next round reads the unit at s.
            if constexpr (kRoomy) continue;
            if (!fits<kRoomy>(d, dend, 1)) return {s, d, KEL_UTF_NOROOM};
            *d++ = uint8_t(u);
            s += 2;
        } else if (u >= 0x800 && u < 0xD800) {
            // The three-byte form first: the common case of CJK text, whose
            // runs stay in this loop.
            if (!fits<kRoomy>(d, dend, 3)) return {s, d, KEL_UTF_NOROOM};
            uint32_t v = u;
            do {
                d[0] = uint8_t(0xE0 | v >> 12);
                d[1] = uint8_t(0x80 | (v >> 6 & 0x3F));
                d[2] = uint8_t(0x80 | (v & 0x3F));
                s += 2;
                d += 3;
                if (!kRoomy || s >= stop) break;
                v = get16(s);
            } while (v >= 0x800 && v < 0xD800);
        } else if (u < 0x800) {
            if (!fits<kRoomy>(d, dend, 2)) return {s, d, KEL_UTF_NOROOM};
            d[0] = uint8_t(0xC0 | u >> 6);
            d[1] = uint8_t(0x80 | (u & 0x3F));
            s += 2;
            d += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF && end - s >= 4 && (get16(s + 2) & 0xFC00) == 0xDC00) {
            if (!fits<kRoomy>(d, dend, 4)) return {s, d, KEL_UTF_NOROOM};
            const uint32_t v = ((u & 0x3FF) << 10 | (get16(s + 2) & 0x3FF)) + 0x10000;  // [0x10000, 0x10FFFF]
            d[0] = uint8_t(0xF0 | v >> 18);
            d[1] = uint8_t(0x80 | (v >> 12 & 0x3F));
            d[2] = uint8_t(0x80 | (v >> 6 & 0x3F));
            d[3] = uint8_t(0x80 | (v & 0x3F));
            s += 4;
            d += 4;
        } else {
            // Every other unit, a surrogate that is not the head of a pair
            // included, takes the three-byte form of its own value.
            if (u >= 0xFFFE) return {s, d, KEL_UTF_INVALID};
            if (!fits<kRoomy>(d, dend, 3)) return {s, d, KEL_UTF_NOROOM};
            d[0] = uint8_t(0xE0 | u >> 12);
            d[1] = uint8_t(0x80 | (u >> 6 & 0x3F));
            d[2] = uint8_t(0x80 | (u & 0x3F));
            s += 2;
            d += 3;
        }
    }
    return {s, d, end - s == 1 ? KEL_UTF_INVALID : KEL_UTF_DONE};
}

// The drivers alternate between stretches where the room cannot run out
// (each UTF-8 byte makes at most two UTF-16 bytes; each UTF-16 unit at most
// three UTF-8 bytes, a pair four) and short checked stretches near the end
// of the room or of the source.
Progress utf8_to_utf16_all(const uint8_t *s, const uint8_t *end, uint8_t *d, const uint8_t *dend) {
    for (;;) {
        const size_t safe = std::min(size_t(end - s), size_t(dend - d) / 2);
        // A sequence of up to four bytes that starts before safe - 3 ends
        // inside the safe stretch.
        const Progress p = safe >= 16 ? utf8_to_utf16<true>(s, s + safe - 3, end, d, dend)
                                      : utf8_to_utf16<false>(s, s + std::min(size_t(end - s), size_t(16)), end, d, dend);
        if (p.flags != KEL_UTF_DONE || p.s == end) return p;
        s = p.s;
        d = p.d;
    }
}

Progress utf16_to_utf8_all(const uint8_t *s, const uint8_t *end, uint8_t *d, const uint8_t *dend) {
    for (;;) {
        const size_t units = size_t(end - s) / 2;
        const size_t safe_units = std::min(units, size_t(dend - d) / 3);
        // A pair that starts before the last safe unit ends inside the
        // stretch and needs four of its six bytes; when the room holds
        // the rest of the text at three bytes a unit, the stretch is all
        // of it, a pair then ending within it.
        const bool all = safe_units == units && units > 0;
        const Progress p = all || safe_units >= 8
                               ? utf16_to_utf8<true>(s, s + 2 * safe_units - (all ? 0 : 2), end, d, dend)
                               : utf16_to_utf8<false>(s, s + std::min(size_t(end - s), size_t(32)), end, d, dend);
        if (p.flags != KEL_UTF_DONE || end - p.s < 2) return p;
        s = p.s;
        d = p.d;
    }
}

#if defined(__x86_64__)
// The same conversions in chunk steps (kel_utf_blocks.h) while a whole
// chunk and the room for its worst case remain; a UTF-8 chunk that starts
// with a four-byte sequence the step leaves (any, until the text has had
// one; then the long form of a value below U+10000) gets it converted here.
// They return where they stopped, for the drivers above to go on from there
// (any other stop, the end of the source or of the room); the callers are
// compiled for the base processor, so that no scalar code runs inside them,
// and call them only with a whole chunk and its room ahead.
KEL_UTF_BLOCK_TARGET Progress utf8_to_utf16_blocks(const uint8_t *s, const uint8_t *end, uint8_t *d,
                                                   const uint8_t *dend) {
    using kel::utf::kUtf8ChunkRead, kel::utf::kUtf8ChunkRoom;
    bool fours = false;  // whether the text has had a four-byte sequence
    while (end - s >= kUtf8ChunkRead && dend - d >= kUtf8ChunkRoom) {
        size_t units = 0;
        const size_t took = fours ? kel::utf::utf8_chunk<true>(s, d, &units) : kel::utf::utf8_chunk<false>(s, d, &units);
        if (took != 0) {
            s += took;
            d += 2 * units;
            continue;
        }
        // A four-byte sequence here; anything else is the scalar loop's.
        const uint32_t c = s[0];
        if (c < 0xF0 || c >= 0xF8 || !is_cont(s[1]) || !is_cont(s[2]) || !is_cont(s[3])) break;
        const uint32_t v = (c & 0x07) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
        if (v == 0xFFFE || v == 0xFFFF || v >= 0x110000) break;
        if (v < 0x10000) {
            put16(d, v);
            d += 2;
        } else {
            put16(d, 0xD800 | ((v - 0x10000) >> 10 & 0x3FF));
            put16(d + 2, 0xDC00 | (v & 0x3FF));
            d += 4;
        }
        s += 4;
        fours = true;  // from here on the step that takes them
    }
    return {s, d, KEL_UTF_DONE};
}

KEL_UTF_BLOCK_TARGET Progress utf16_to_utf8_blocks(const uint8_t *s, const uint8_t *end, uint8_t *d,
                                                   const uint8_t *dend) {
    using kel::utf::kUtf16ChunkRead, kel::utf::kUtf16ChunkRoom;
    __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
    do {
        // The steps take surrogates, paired or not; they stop only at
        // U+FFFE and U+FFFF, which are the scalar loop's.
        size_t len = 0;
        const size_t took = kel::utf::utf16_chunk(s, d, &len, &kept);
        if (took == 0) break;
        s += 2 * took;
        d += len;
    } while (end - s >= kUtf16ChunkRead && dend - d >= kUtf16ChunkRoom);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), kept);
    return {s, d, KEL_UTF_DONE};
}

// The block steps pay where the processor has AVX2 and a fast PEXT (not
// the first two generations of AMD's Zen, which run it in microcode).
bool blocks_pay() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
           !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2");
}

using Converter = Progress (*)(const uint8_t *, const uint8_t *, uint8_t *, const uint8_t *);

// A text or a room too short for one chunk goes straight to the scalar
// steps.
Progress utf8_to_utf16_fast(const uint8_t *s, const uint8_t *end, uint8_t *d, const uint8_t *dend) {
    if (end - s < kel::utf::kUtf8ChunkRead || dend - d < kel::utf::kUtf8ChunkRoom)
        return utf8_to_utf16_all(s, end, d, dend);
    const Progress p = utf8_to_utf16_blocks(s, end, d, dend);
    return utf8_to_utf16_all(p.s, end, p.d, dend);
}

Progress utf16_to_utf8_fast(const uint8_t *s, const uint8_t *end, uint8_t *d, const uint8_t *dend) {
    if (end - s < kel::utf::kUtf16ChunkRead || dend - d < kel::utf::kUtf16ChunkRoom)
        return utf16_to_utf8_all(s, end, d, dend);
    const Progress p = utf16_to_utf8_blocks(s, end, d, dend);
    return utf16_to_utf8_all(p.s, end, p.d, dend);
}

const bool g_blocks = blocks_pay();
const Converter g_utf8_to_utf16 = g_blocks ? utf8_to_utf16_fast : utf8_to_utf16_all;
const Converter g_utf16_to_utf8 = g_blocks ? utf16_to_utf8_fast : utf16_to_utf8_all;
#else
const auto g_utf8_to_utf16 = utf8_to_utf16_all;
const auto g_utf16_to_utf8 = utf16_to_utf8_all;
#endif

Progress utf16_to_utf16(const uint8_t *s, const uint8_t *end, uint8_t *d, const uint8_t *dend) {
    while (end - s >= 2) {
        const uint32_t u = get16(s);
        if (u >= 0xFFFE) return {s, d, KEL_UTF_INVALID};
        if (dend - d < 2) return {s, d, KEL_UTF_NOROOM};
        std::memcpy(d, s, 2);
        s += 2;
        d += 2;
    }
    return {s, d, s == end ? KEL_UTF_DONE : KEL_UTF_INVALID};
}

// Fills the rest of a UTF-16 destination with whole pad units.
uint8_t *pad_units(uint8_t *d, const uint8_t *dend, const kel_utf16 *pad) {
    if (pad == nullptr) return d;
    uint16_t unit;
    std::memcpy(&unit, pad, 2);
    while (dend - d >= 2) {
        std::memcpy(d, &unit, 2);
        d += 2;
    }
    return d;
}

uint32_t finish(const Progress &p, const void *src, const void *dst, uint32_t *src_used,
                uint32_t *dst_written) {
    if (src_used != nullptr) *src_used = uint32_t(p.s - static_cast<const uint8_t *>(src));
    if (dst_written != nullptr) *dst_written = uint32_t(p.d - static_cast<const uint8_t *>(dst));
    return p.flags;
}

}  // namespace

extern "C" {

// Contract in kel_utf.h.
KEL_API uint32_t kel__fou_utf8_to_utf16(const void *src, uint32_t src_len, void *dst, uint32_t dst_len,
                                        uint32_t *src_used, uint32_t *dst_written, const kel_utf16 *pad) {
    const auto *s = static_cast<const uint8_t *>(src);
    auto *d = static_cast<uint8_t *>(dst);
    const uint8_t *end = s + src_len;
    const uint8_t *dend = d + dst_len;
    Progress p = g_utf8_to_utf16(s, end, d, dend);
    p.d = pad_units(p.d, dend, pad);
    return finish(p, src, dst, src_used, dst_written);
}

// Contract in kel_utf.h.
KEL_API uint32_t kel__fou_utf16_to_utf8(const void *src, uint32_t src_len, void *dst, uint32_t dst_len,
                                        uint32_t *src_used, uint32_t *dst_written, const uint8_t *pad) {
    const auto *s = static_cast<const uint8_t *>(src);
    auto *d = static_cast<uint8_t *>(dst);
    const uint8_t *end = s + src_len;
    const uint8_t *dend = d + dst_len;
    Progress p = g_utf16_to_utf8(s, end, d, dend);
    if (pad != nullptr && p.d < dend) {
        std::memset(p.d, *pad, size_t(dend - p.d));
        p.d = d + dst_len;
    }
    return finish(p, src, dst, src_used, dst_written);
}

// Contract in kel_utf.h.
KEL_API uint32_t kel__fou_utf16_to_utf16(const void *src, uint32_t src_len, void *dst, uint32_t dst_len,
                                         uint32_t *src_used, uint32_t *dst_written, const kel_utf16 *pad) {
    const auto *s = static_cast<const uint8_t *>(src);
    auto *d = static_cast<uint8_t *>(dst);
    Progress p = utf16_to_utf16(s, s + src_len, d, d + dst_len);
    p.d = pad_units(p.d, d + dst_len, pad);
    return finish(p, src, dst, src_used, dst_written);
}

}  // extern "C"
