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
// Speed: runs of ASCII are moved sixteen bytes at a time with SSE2 (eight
// through a 64-bit word elsewhere).  When the destination is large enough
// for the worst case of the whole source (two UTF-16 bytes per UTF-8 byte,
// three UTF-8 bytes per UTF-16 unit) the per-character room tests are
// compiled out: the converters are templates on that one choice.

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kel_internal.h"
#include "kel_utf.h"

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

inline bool is_cont(uint8_t b) { return (b & 0xC0) == 0x80; }

// Widens the ASCII bytes at s into UTF-16 units at d while whole blocks of
// ASCII fit in both buffers; stops at the block holding the first byte of
// 0x80 or more.  Writes only units it has read.
inline void widen_ascii(const uint8_t *&s, const uint8_t *end, uint8_t *&d, const uint8_t *dend) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - s >= 16 && dend - d >= 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        if (_mm_movemask_epi8(v) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), _mm_unpackhi_epi8(v, zero));
        s += 16;
        d += 32;
    }
#endif
    while (end - s >= 8 && dend - d >= 16) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        if ((w & 0x8080808080808080ull) != 0) break;
        for (int i = 0; i < 8; ++i) put16(d + 2 * i, s[i]);
        s += 8;
        d += 16;
    }
}

// Narrows ASCII UTF-16 units at s into bytes at d, block by block, like
// widen_ascii.
inline void narrow_ascii(const uint8_t *&s, const uint8_t *end, uint8_t *&d, const uint8_t *dend) {
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(int16_t(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (end - s >= 32 && dend - d >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
        const __m128i bits = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(bits, zero)) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(a, b));
        s += 32;
        d += 16;
    }
#endif
    while (end - s >= 16 && dend - d >= 8) {
        uint64_t w[2];
        std::memcpy(w, s, 16);
        if (((w[0] | w[1]) & 0xFF80FF80FF80FF80ull) != 0) break;
        for (int i = 0; i < 8; ++i) d[i] = s[2 * i];
        s += 16;
        d += 8;
    }
}

struct Progress {
    const uint8_t *s;
    uint8_t *d;
    uint32_t flags;
};

// kRoomy: the destination holds the worst case of the whole source, so the
// room tests can never fail and are left out.
template <bool kRoomy>
Progress utf8_to_utf16(const uint8_t *s, const uint8_t *end, uint8_t *d, const uint8_t *dend) {
    auto room = [&](ptrdiff_t need) { return kRoomy || dend - d >= need; };
    while (s < end) {
        const uint32_t c = *s;
        if (c < 0x80) {
            const uint8_t *before = s;
            widen_ascii(s, end, d, dend);
            if (s != before) continue;
            if (!room(2)) return {s, d, KEL_UTF_NOROOM};
            put16(d, c);
            ++s;
            d += 2;
            continue;
        }
        const ptrdiff_t left = end - s;
        if (c < 0xC0) return {s, d, KEL_UTF_INVALID};
        if (c < 0xE0) {
            if (left < 2 || !is_cont(s[1])) return {s, d, KEL_UTF_INVALID};
            if (!room(2)) return {s, d, KEL_UTF_NOROOM};
            put16(d, (c & 0x1F) << 6 | (s[1] & 0x3Fu));
            s += 2;
            d += 2;
        } else if (c < 0xF0) {
            if (left < 3 || !is_cont(s[1]) || !is_cont(s[2])) return {s, d, KEL_UTF_INVALID};
            // The room is tested before the value, so a refused value met
            // with a full destination reports the full destination.
            if (!room(2)) return {s, d, KEL_UTF_NOROOM};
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
                if (!room(2)) return {s, d, KEL_UTF_NOROOM};
                put16(d, v);
                d += 2;
            } else {
                if (!room(4)) return {s, d, KEL_UTF_NOROOM};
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
Progress utf16_to_utf8(const uint8_t *s, const uint8_t *end, uint8_t *d, const uint8_t *dend) {
    auto room = [&](ptrdiff_t need) { return kRoomy || dend - d >= need; };
    while (end - s >= 2) {
        const uint32_t u = get16(s);
        if (u < 0x80) {
            const uint8_t *before = s;
            narrow_ascii(s, end, d, dend);
            if (s != before) continue;
            if (!room(1)) return {s, d, KEL_UTF_NOROOM};
            *d++ = uint8_t(u);
            s += 2;
        } else if (u < 0x800) {
            if (!room(2)) return {s, d, KEL_UTF_NOROOM};
            d[0] = uint8_t(0xC0 | u >> 6);
            d[1] = uint8_t(0x80 | (u & 0x3F));
            s += 2;
            d += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF && end - s >= 4 && (get16(s + 2) & 0xFC00) == 0xDC00) {
            if (!room(4)) return {s, d, KEL_UTF_NOROOM};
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
            if (!room(3)) return {s, d, KEL_UTF_NOROOM};
            d[0] = uint8_t(0xE0 | u >> 12);
            d[1] = uint8_t(0x80 | (u >> 6 & 0x3F));
            d[2] = uint8_t(0x80 | (u & 0x3F));
            s += 2;
            d += 3;
        }
    }
    return {s, d, s == end ? KEL_UTF_DONE : KEL_UTF_INVALID};
}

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
    Progress p = uint64_t(dst_len) >= 2 * uint64_t(src_len) ? utf8_to_utf16<true>(s, end, d, dend)
                                                            : utf8_to_utf16<false>(s, end, d, dend);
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
    // Worst case: three bytes for every two-byte unit.
    Progress p = 2 * uint64_t(dst_len) >= 3 * uint64_t(src_len) ? utf16_to_utf8<true>(s, end, d, dend)
                                                                : utf16_to_utf8<false>(s, end, d, dend);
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
