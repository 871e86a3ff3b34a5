// kel_nummag.h - unsigned magnitudes of the exact-numeric engine in 64-bit
// limbs, for the sources of the engine and the conversion interface's
// arithmetic (src/conv/numfuncs.cpp), which inlines the cores below.
//
// The stored form of a value is a big-endian byte string; the engine loads
// the magnitude into a Mag (little-endian 64-bit limbs, `n` significant
// limbs, 0 for zero), computes, and stores the result back right-aligned.
// A valid magnitude is below 10^77 < 2^256, four limbs; products and
// pre-scaled dividends reach eight, and the normalised division nine, so
// kMagLimbs = 10 leaves room.  load() refuses more than four significant
// limbs, which keeps every later step inside the array.
//
// A magnitude of at most 32 bytes is also held as an L4, four named limbs
// the compiler keeps in registers; the fast paths of the arithmetic and the
// text conversions work on L4 without limb counts, trimming or copies.
//
// Division by a divisor of three or more limbs is Knuth's Algorithm D
// (TAOCP vol. 2, 4.3.1) in base 2^64, with a 128-by-64 bit hardware
// division for each quotient digit.  One- and two-limb divisors (and 10^19,
// for text output) use the reciprocal methods of Moller and Granlund,
// "Improved division by invariant integers" (2011): the 2-by-1 and 3-by-2
// division steps, and the reciprocal itself by their Algorithm 2 (a table
// estimate and Newton steps, no hardware division).
#ifndef KEL_NUMMAG_H
#define KEL_NUMMAG_H

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "kel_internal.h"
#include "kel_numeric.h"

namespace kel::num {

using u128 = unsigned __int128;

constexpr int32_t kMagLimbs = 10;
constexpr int32_t kLoadLimbs = 4;  // most significant limbs load() accepts

struct Mag {
    uint64_t w[kMagLimbs];  // little-endian limbs; w[n..] unspecified
    int32_t n;              // significant limbs, [0, kMagLimbs]
};

inline void trim(Mag &m) {
    while (m.n > 0 && m.w[m.n - 1] == 0) --m.n;
}

inline bool is_zero(const Mag &m) { return m.n == 0; }

inline void set_u64(Mag &m, uint64_t v) {
    m.w[0] = v;
    m.n = v != 0 ? 1 : 0;
}

// Big-endian helpers over at most eight bytes.  Every access is a memcpy of
// bytes inside the range given, so no alignment is assumed and nothing past
// the range is touched.
[[gnu::always_inline]] inline uint64_t be64_at(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

[[gnu::always_inline]] inline void put_be64(uint8_t *p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Big-endian value of p[0..r), r in [0, 8]: two overlapping loads of four
// (or two) bytes, the low one masked to the bytes the high one lacks.
[[gnu::always_inline]] inline uint64_t be_partial_at(const uint8_t *p, int32_t r) {
    KEL_DEBUG_REQUIRE(r >= 0 && r <= 8);
    if (r >= 4) {
        uint32_t hi, lo;
        std::memcpy(&hi, p, 4);
        std::memcpy(&lo, p + r - 4, 4);
        const int32_t extra_bits = 8 * (r - 4);  // [0, 32]
        return (uint64_t(__builtin_bswap32(hi)) << extra_bits) |
               (uint64_t(__builtin_bswap32(lo)) & ((uint64_t(1) << extra_bits) - 1));
    }
    if (r >= 2) {
        uint16_t hi, lo;
        std::memcpy(&hi, p, 2);
        std::memcpy(&lo, p + r - 2, 2);
        const int32_t extra_bits = 8 * (r - 2);  // [0, 8]
        return (uint64_t(__builtin_bswap16(hi)) << extra_bits) |
               (uint64_t(__builtin_bswap16(lo)) & ((uint64_t(1) << extra_bits) - 1));
    }
    return r == 1 ? p[0] : 0;
}

// Writes v < 256^r as r big-endian bytes at p, r in [1, 7]: the same
// overlapping halves as be_partial_at, which agree where they overlap.
[[gnu::always_inline]] inline void put_be_partial(uint8_t *p, int32_t r, uint64_t v) {
    KEL_DEBUG_REQUIRE(r >= 1 && r <= 7);
    if (r >= 4) {
        const uint32_t hi = __builtin_bswap32(static_cast<uint32_t>(v >> (8 * (r - 4))));
        const uint32_t lo = __builtin_bswap32(static_cast<uint32_t>(v));
        std::memcpy(p + r - 4, &lo, 4);
        std::memcpy(p, &hi, 4);
    } else if (r >= 2) {
        const uint16_t hi = __builtin_bswap16(static_cast<uint16_t>(v >> (8 * (r - 2))));
        const uint16_t lo = __builtin_bswap16(static_cast<uint16_t>(v));
        std::memcpy(p + r - 2, &lo, 2);
        std::memcpy(p, &hi, 2);
    } else {
        p[0] = static_cast<uint8_t>(v);
    }
}

// ---- Four-limb form of a short magnitude ------------------------------
static_assert(KEL_NUM_MAXLEN - 1 == kLoadLimbs * 8);

struct L4 {
    uint64_t w0, w1, w2, w3;  // least significant first
};

// True when the descriptor's magnitude is 1 to 32 bytes: an L4.
inline bool short_form(const kel_exctnume *e) { return e->len_bytes >= 2 && e->len_bytes <= KEL_NUM_MAXLEN; }

// The big-endian magnitude mag[0..nbytes), nbytes in [1, 32].  The partial
// top limb of a magnitude of eight bytes or more is the first eight bytes
// shifted down, so only a magnitude below eight bytes needs be_partial_at.
[[gnu::always_inline]] inline L4 load4(const uint8_t *mag, int32_t nbytes) {
    KEL_DEBUG_REQUIRE(nbytes >= 1 && nbytes <= kLoadLimbs * 8);
    if (nbytes == kLoadLimbs * 8)  // the full 33-byte form of precisions 75 to 77
        return L4{be64_at(mag + 24), be64_at(mag + 16), be64_at(mag + 8), be64_at(mag)};
    const uint8_t *end = mag + nbytes;
    const int32_t part = nbytes & 7;  // bytes of the partial top limb, [0, 7]
    L4 x{0, 0, 0, 0};
    if (nbytes < 8) {
        x.w0 = be_partial_at(mag, part);
        return x;
    }
    // (v >> 1) >> (63 - 8 part): the top `part` bytes of v, 0 for part 0.
    const uint64_t top = (be64_at(mag) >> 1) >> (63 - 8 * part);
    switch (nbytes >> 3) {
    case 4: x = {be64_at(end - 8), be64_at(end - 16), be64_at(end - 24), be64_at(end - 32)}; break;
    case 3: x = {be64_at(end - 8), be64_at(end - 16), be64_at(end - 24), top}; break;
    case 2: x = {be64_at(end - 8), be64_at(end - 16), top, 0}; break;
    default: x = {be64_at(end - 8), top, 0, 0}; break;
    }
    return x;
}

[[gnu::always_inline]] inline L4 load4(const kel_exctnume *e) { return load4(e->data + 1, e->len_bytes - 1); }

// Stores x right-aligned into mag[0..nbytes), nbytes in [1, 32]; the caller
// has checked fits_bytes4.  The partial top limb of eight bytes or more is
// written as eight bytes at mag, its low bytes then overwritten by the limb
// below.
[[gnu::always_inline]] inline void store4(const L4 &x, uint8_t *mag, int32_t nbytes) {
    KEL_DEBUG_REQUIRE(nbytes >= 1 && nbytes <= kLoadLimbs * 8);
    if (nbytes == kLoadLimbs * 8) {
        put_be64(mag, x.w3);
        put_be64(mag + 8, x.w2);
        put_be64(mag + 16, x.w1);
        put_be64(mag + 24, x.w0);
        return;
    }
    uint8_t *end = mag + nbytes;
    const int32_t part = nbytes & 7;  // [0, 7]
    if (nbytes < 8) {
        put_be_partial(mag, part, x.w0);
        return;
    }
    const int32_t full = nbytes >> 3;  // [1, 4]
    if (part != 0) {
        const uint64_t top = full == 3 ? x.w3 : full == 2 ? x.w2 : x.w1;
        put_be64(mag, top << (64 - 8 * part));
    }
    put_be64(end - 8, x.w0);
    if (full >= 2) put_be64(end - 16, x.w1);
    if (full >= 3) put_be64(end - 24, x.w2);
    if (full >= 4) put_be64(end - 32, x.w3);
}

inline int32_t limbs4(const L4 &x) { return x.w3 != 0 ? 4 : x.w2 != 0 ? 3 : x.w1 != 0 ? 2 : x.w0 != 0 ? 1 : 0; }


// The Mag of an L4, with its limb count.
inline void to_mag(Mag &m, const L4 &x) {
    m.w[0] = x.w0;
    m.w[1] = x.w1;
    m.w[2] = x.w2;
    m.w[3] = x.w3;
    m.n = limbs4(x);
}

// Loads the big-endian magnitude mag[0..nbytes).  False when it has more
// than kLoadLimbs significant limbs (m is then unusable).  Limbs n to
// kLoadLimbs - 1 are left zero.
inline bool load(Mag &m, const uint8_t *mag, int32_t nbytes) {
    while (nbytes > kLoadLimbs * 8 && *mag == 0) ++mag, --nbytes;  // only over-long areas
    if (nbytes > kLoadLimbs * 8) return false;
    if (nbytes <= 0) {
        m.w[0] = m.w[1] = m.w[2] = m.w[3] = 0;
        m.n = 0;
        return true;
    }
    to_mag(m, load4(mag, nbytes));
    return true;
}

// Loads the magnitude of a descriptor (the bytes after the sign byte).
inline bool load(Mag &m, const kel_exctnume *e) {
    if (e->len_bytes < 2) {
        m.n = 0;
        return true;
    }
    return load(m, e->data + 1, e->len_bytes - 1);
}

// Number of bytes of the minimal big-endian form, 0 for zero.
inline int32_t byte_count(const Mag &m) {
    if (m.n == 0) return 0;
    const uint64_t top = m.w[m.n - 1];
    return (m.n - 1) * 8 + (64 - __builtin_clzll(top) + 7) / 8;
}

// Stores m right-aligned into mag[0..nbytes), zero-filling the high bytes.
// False, nothing written, when it needs more bytes.
[[gnu::always_inline]] inline bool store(const Mag &m, uint8_t *mag, int32_t nbytes) {
    if (byte_count(m) > nbytes) return false;
    if (nbytes > kLoadLimbs * 8) {  // over-long area: zero its head
        std::memset(mag, 0, static_cast<size_t>(nbytes - kLoadLimbs * 8));
        mag += nbytes - kLoadLimbs * 8;
        nbytes = kLoadLimbs * 8;
    }
    if (nbytes <= 0) return true;  // a zero into no bytes
    // m fits nbytes <= 32, so m.n <= 4.
    const int32_t n = m.n;
    store4(L4{n > 0 ? m.w[0] : 0, n > 1 ? m.w[1] : 0, n > 2 ? m.w[2] : 0, n > 3 ? m.w[3] : 0}, mag, nbytes);
    return true;
}

// Stores m into the magnitude bytes of a descriptor.
inline bool store(const Mag &m, kel_exctnume *e) {
    if (e->len_bytes < 2) return m.n == 0;
    return store(m, e->data + 1, e->len_bytes - 1);
}

inline int32_t cmp(const Mag &a, const Mag &b) {
    if (a.n != b.n) return a.n < b.n ? -1 : 1;
    for (int32_t i = a.n - 1; i >= 0; --i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// r = a + b.  Needs max(a.n, b.n) < kMagLimbs.  r may alias a or b.
inline void kel__exctnume_addmag(Mag &r, const Mag &a, const Mag &b) {
    KEL_DEBUG_REQUIRE(a.n < kMagLimbs && b.n < kMagLimbs);
    const Mag &x = a.n >= b.n ? a : b;
    const Mag &y = a.n >= b.n ? b : a;
    const int32_t nx = x.n, ny = y.n;
    uint64_t carry = 0;
    for (int32_t i = 0; i < nx; ++i) {
        const u128 s = u128(x.w[i]) + (i < ny ? y.w[i] : 0) + carry;
        r.w[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    r.n = nx;
    if (carry != 0) r.w[r.n++] = carry;
}

// r = a - b, a >= b.  r may alias a or b.
inline void kel__exctnume_submag(Mag &r, const Mag &a, const Mag &b) {
    KEL_DEBUG_REQUIRE(cmp(a, b) >= 0);
    const int32_t na = a.n, nb = b.n;
    uint64_t borrow = 0;
    for (int32_t i = 0; i < na; ++i) {
        const uint64_t y = i < nb ? b.w[i] : 0;
        const uint64_t d = a.w[i] - y - borrow;
        borrow = (a.w[i] < y || (a.w[i] == y && borrow != 0)) ? 1 : 0;
        r.w[i] = d;
    }
    r.n = na;
    trim(r);
}

// r = a x b.  Needs a.n + b.n <= kMagLimbs; r must not alias a or b.
inline void kel__exctnume_mulmag(Mag &r, const Mag &a, const Mag &b) {
    KEL_DEBUG_REQUIRE(a.n + b.n <= kMagLimbs && &r != &a && &r != &b);
    if (a.n == 0 || b.n == 0) {
        r.n = 0;
        return;
    }
    const int32_t n = a.n + b.n;
    for (int32_t i = 0; i < n; ++i) r.w[i] = 0;
    for (int32_t j = 0; j < b.n; ++j) {
        uint64_t carry = 0;
        const uint64_t bj = b.w[j];
        for (int32_t i = 0; i < a.n; ++i) {
            const u128 t = u128(a.w[i]) * bj + r.w[i + j] + carry;
            r.w[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        r.w[j + a.n] = carry;
    }
    r.n = n;
    trim(r);
}

// m = m x f + addend.  Needs m.n < kMagLimbs.
inline void mul_small_add(Mag &m, uint64_t f, uint64_t addend) {
    KEL_DEBUG_REQUIRE(m.n < kMagLimbs);
    uint64_t carry = addend;
    for (int32_t i = 0; i < m.n; ++i) {
        const u128 t = u128(m.w[i]) * f + carry;
        m.w[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    if (carry != 0) m.w[m.n++] = carry;
    trim(m);
}

// (hi:lo) / d with hi < d; the remainder goes to *rem.
inline uint64_t div_2by1(uint64_t hi, uint64_t lo, uint64_t d, uint64_t *rem) {
    KEL_DEBUG_REQUIRE(hi < d);
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    *rem = r;
    return q;
#else
    const u128 x = (u128(hi) << 64) | lo;
    *rem = static_cast<uint64_t>(x % d);
    return static_cast<uint64_t>(x / d);
#endif
}

// Reciprocal of a normalised divisor d (top bit set): floor((2^128 - 1) / d)
// - 2^64, without a hardware division: Moller and Granlund's Algorithm 2,
// an 11-bit table estimate from the top nine bits of d refined by two
// Newton steps and a final one with a correction (checked against the
// hardware division for 5 x 10^7 divisors, the edges 2^63 + k and
// 2^64 - k included, when this was written).
struct RecipTable {
    uint16_t v[256];  // floor((2^19 - 3 x 2^8) / (256 + i)), [1023, 2045]
};
consteval RecipTable make_recip_table() {
    RecipTable t{};
    for (uint32_t i = 0; i < 256; ++i) t.v[i] = static_cast<uint16_t>(((1u << 19) - 3 * (1u << 8)) / (256 + i));
    return t;
}
inline constexpr RecipTable kRecipTable = make_recip_table();

inline uint64_t reciprocal(uint64_t d) {
    const uint64_t d40 = (d >> 24) + 1;       // [2^39 + 1, 2^40]
    const uint64_t d63 = (d >> 1) + (d & 1);  // ceil(d / 2)
    const uint64_t v0 = kRecipTable.v[(d >> 55) - 256];
    const uint64_t v1 = (v0 << 11) - ((v0 * v0 * d40) >> 40) - 1;                 // v0^2 d40 < 2^62
    const uint64_t v2 = (v1 << 13) + ((v1 * ((uint64_t(1) << 60) - v1 * d40)) >> 47);  // v1 d40 < 2^60
    const uint64_t e = ((v2 >> 1) & (0 - (d & 1))) - v2 * d63;                     // mod 2^64
    const uint64_t v3 = (v2 << 31) + static_cast<uint64_t>((u128(v2) * e) >> 65);
    const u128 p = u128(v3) * d + d;  // below 2^128
    return v3 - (static_cast<uint64_t>(p >> 64) + d);
}

// (hi:lo) / d with hi < d, d normalised and v = reciprocal(d): two
// multiplications and at most two corrections instead of a division.
inline uint64_t div_2by1_pre(uint64_t hi, uint64_t lo, uint64_t d, uint64_t v, uint64_t *rem) {
    KEL_DEBUG_REQUIRE(hi < d && (d >> 63) == 1);
    const u128 t = u128(v) * hi + ((u128(hi) << 64) | lo);
    uint64_t q1 = static_cast<uint64_t>(t >> 64) + 1;
    const uint64_t q0 = static_cast<uint64_t>(t);
    uint64_t r = lo - q1 * d;
    if (r > q0) {
        --q1;
        r += d;
    }
    if (r >= d) {
        ++q1;
        r -= d;
    }
    *rem = r;
    return q1;
}

// q = a / d, returns a % d; d nonzero.  q may alias a.  One limb is one
// hardware division; longer dividends use the reciprocal of d shifted to
// normalised form, the dividend shifted with it on the fly.
inline uint64_t divmod_small(Mag &q, const Mag &a, uint64_t d) {
    KEL_DEBUG_REQUIRE(d != 0);
    const int32_t n = a.n;
    if (n <= 1) {
        const uint64_t x = n == 1 ? a.w[0] : 0;
        q.w[0] = x / d;
        q.n = q.w[0] != 0 ? 1 : 0;
        return x % d;
    }
    const int s = __builtin_clzll(d);
    const uint64_t dn = d << s;
    const uint64_t v = reciprocal(dn);
    uint64_t r = s != 0 ? a.w[n - 1] >> (64 - s) : 0;  // < 2^s <= dn
    for (int32_t i = n - 1; i >= 0; --i) {
        const uint64_t lo = (a.w[i] << s) | (s != 0 && i > 0 ? a.w[i - 1] >> (64 - s) : 0);
        q.w[i] = div_2by1_pre(r, lo, dn, v, &r);
    }
    q.n = n;
    trim(q);
    return r >> s;
}

// Reciprocal of the normalised two-limb divisor (d1:d0):
// floor((2^192 - 1) / (d1:d0)) - 2^64.
inline uint64_t reciprocal_3by2(uint64_t d1, uint64_t d0) {
    uint64_t v = reciprocal(d1);
    uint64_t p = d1 * v + d0;
    if (p < d0) {  // the addition wrapped
        --v;
        if (p >= d1) {
            --v;
            p -= d1;
        }
        p -= d1;
    }
    const u128 t = u128(v) * d0;
    const uint64_t t1 = static_cast<uint64_t>(t >> 64), t0 = static_cast<uint64_t>(t);
    p += t1;
    if (p < t1) {
        --v;
        if (p > d1 || (p == d1 && t0 >= d0)) --v;
    }
    return v;
}

// (n2:n1:n0) / (d1:d0) with (n2:n1) < (d1:d0), the divisor normalised and
// v = reciprocal_3by2(d1, d0); the remainder goes to (*r1:*r0).
inline uint64_t div_3by2_pre(uint64_t n2, uint64_t n1, uint64_t n0, uint64_t d1, uint64_t d0, uint64_t v,
                             uint64_t *r1, uint64_t *r0) {
    KEL_DEBUG_REQUIRE(n2 < d1 || (n2 == d1 && n1 < d0));
    const u128 d = (u128(d1) << 64) | d0;
    const u128 qq = u128(v) * n2 + ((u128(n2) << 64) | n1);
    uint64_t q = static_cast<uint64_t>(qq >> 64);
    const uint64_t q0 = static_cast<uint64_t>(qq);
    // The two low limbs of n - (q + 1) d, modulo 2^128.
    const uint64_t top = n1 - d1 * q;
    u128 r = ((u128(top) << 64) | n0) - d - u128(d0) * q;
    ++q;
    if (static_cast<uint64_t>(r >> 64) >= q0) {  // one too many
        --q;
        r += d;
    }
    if (r >= d) {  // rare: one too few
        ++q;
        r -= d;
    }
    *r1 = static_cast<uint64_t>(r >> 64);
    *r0 = static_cast<uint64_t>(r);
    return q;
}

// q = a / b, r = a % b for a two-limb b and a >= b: the divisor and the
// dividend are shifted to normalised form and each quotient limb is one
// 3-by-2 step.  q and r must not alias a or b.
inline void divmod_2limb(Mag &q, Mag &r, const Mag &a, const Mag &b) {
    KEL_DEBUG_REQUIRE(b.n == 2 && cmp(a, b) >= 0 && a.n < kMagLimbs);
    KEL_DEBUG_REQUIRE(&q != &a && &q != &b && &r != &a && &r != &b);
    const int32_t m = a.n;  // [2, kMagLimbs)
    const int s = __builtin_clzll(b.w[1]);
    const uint64_t d1 = (b.w[1] << s) | (s != 0 ? b.w[0] >> (64 - s) : 0);
    const uint64_t d0 = b.w[0] << s;
    const uint64_t v = reciprocal_3by2(d1, d0);
    uint64_t un[kMagLimbs + 1];  // a << s
    un[m] = s != 0 ? a.w[m - 1] >> (64 - s) : 0;  // < 2^s <= d1
    for (int32_t i = m - 1; i > 0; --i) un[i] = (a.w[i] << s) | (s != 0 ? a.w[i - 1] >> (64 - s) : 0);
    un[0] = a.w[0] << s;
    uint64_t r1 = un[m], r0 = un[m - 1];
    for (int32_t j = m - 2; j >= 0; --j) q.w[j] = div_3by2_pre(r1, r0, un[j], d1, d0, v, &r1, &r0);
    q.n = m - 1;
    trim(q);
    r.w[0] = s != 0 ? (r0 >> s) | (r1 << (64 - s)) : r0;
    r.w[1] = r1 >> s;
    r.n = 2;
    trim(r);
}

// q = a / b, r = a % b; b nonzero, a.n < kMagLimbs.  q and r must not alias
// a, b or each other.
inline void kel__exctnume_divmag(Mag &q, Mag &r, const Mag &a, const Mag &b) {
    KEL_DEBUG_REQUIRE(b.n != 0 && a.n < kMagLimbs);
    KEL_DEBUG_REQUIRE(&q != &a && &q != &b && &r != &a && &r != &b && &q != &r);
    if (cmp(a, b) < 0) {
        q.n = 0;
        r = a;
        return;
    }
    if (b.n == 1) {
        set_u64(r, divmod_small(q, a, b.w[0]));
        return;
    }
    if (b.n == 2) {
        divmod_2limb(q, r, a, b);
        return;
    }
    // Normalise so that the divisor's top limb has its high bit set.
    const int32_t m = a.n, n = b.n;
    const int s = __builtin_clzll(b.w[n - 1]);
    uint64_t un[kMagLimbs + 1], vn[kMagLimbs];
    for (int32_t i = n - 1; i > 0; --i) vn[i] = (b.w[i] << s) | (s ? b.w[i - 1] >> (64 - s) : 0);
    vn[0] = b.w[0] << s;
    un[m] = s ? a.w[m - 1] >> (64 - s) : 0;
    for (int32_t i = m - 1; i > 0; --i) un[i] = (a.w[i] << s) | (s ? a.w[i - 1] >> (64 - s) : 0);
    un[0] = a.w[0] << s;

    for (int32_t j = m - n; j >= 0; --j) {
        // Trial digit from the top two limbs of the window, corrected with
        // the divisor's second limb; it is then at most one too large.
        uint64_t qhat, rhat;
        bool rhat_big = false;
        if (un[j + n] >= vn[n - 1]) {
            qhat = ~uint64_t(0);
            const u128 t = (u128(un[j + n]) << 64 | un[j + n - 1]) - u128(qhat) * vn[n - 1];
            rhat_big = (t >> 64) != 0;
            rhat = static_cast<uint64_t>(t);
        } else {
            qhat = div_2by1(un[j + n], un[j + n - 1], vn[n - 1], &rhat);
        }
        while (!rhat_big && u128(qhat) * vn[n - 2] > ((u128(rhat) << 64) | un[j + n - 2])) {
            --qhat;
            const uint64_t old = rhat;
            rhat += vn[n - 1];
            if (rhat < old) rhat_big = true;
        }
        // Multiply and subtract.
        uint64_t borrow = 0, carry = 0;
        for (int32_t i = 0; i < n; ++i) {
            const u128 p = u128(qhat) * vn[i] + carry;
            carry = static_cast<uint64_t>(p >> 64);
            const uint64_t lo = static_cast<uint64_t>(p);
            const uint64_t t = un[i + j] - lo - borrow;
            borrow = (un[i + j] < lo || (un[i + j] == lo && borrow)) ? 1 : 0;
            un[i + j] = t;
        }
        const uint64_t top = un[j + n];
        un[j + n] = top - carry - borrow;
        if (top < carry || (top == carry && borrow)) {
            // Subtracted one divisor too many: add it back.
            --qhat;
            uint64_t c = 0;
            for (int32_t i = 0; i < n; ++i) {
                const u128 t = u128(un[i + j]) + vn[i] + c;
                un[i + j] = static_cast<uint64_t>(t);
                c = static_cast<uint64_t>(t >> 64);
            }
            un[j + n] += c;
        }
        q.w[j] = qhat;
    }
    q.n = m - n + 1;
    trim(q);
    for (int32_t i = 0; i < n; ++i) r.w[i] = (un[i] >> s) | (s ? un[i + 1] << (64 - s) : 0);
    r.n = n;
    trim(r);
}

// ---- Powers of ten ----------------------------------------------------

struct Pow10Table {
    Mag p[KEL_NUM_MAXPREC + 1];
};

consteval Pow10Table make_pow10() {
    Pow10Table t{};
    t.p[0].w[0] = 1;
    t.p[0].n = 1;
    for (int32_t i = 1; i <= KEL_NUM_MAXPREC; ++i) {
        Mag m = t.p[i - 1];
        uint64_t carry = 0;
        for (int32_t k = 0; k < m.n; ++k) {
            const u128 v = u128(m.w[k]) * 10 + carry;
            m.w[k] = static_cast<uint64_t>(v);
            carry = static_cast<uint64_t>(v >> 64);
        }
        if (carry != 0) m.w[m.n++] = carry;
        t.p[i] = m;
    }
    return t;
}

inline constexpr Pow10Table kPow10 = make_pow10();

// 10^k for k in [0, 77].
inline const Mag &pow10(int32_t k) {
    KEL_DEBUG_REQUIRE(k >= 0 && k <= KEL_NUM_MAXPREC);
    return kPow10.p[k];
}

// ---- Fixed four-limb steps of the fast paths --------------------------
// A value of at most 32 magnitude bytes is four limbs, L4, held by name so
// that the compiler keeps it in registers; the table rows of 10^0 to 10^77
// are four limbs too (10^77 < 2^256), zero above their n.  The fast paths of
// the arithmetic work on L4 without limb counts or trimming.

inline bool is_zero4(const L4 &x) { return (x.w0 | x.w1 | x.w2 | x.w3) == 0; }

// -1, 0 or 1 as x is below, equal to or above y.
[[gnu::always_inline]] inline int32_t cmp4(const L4 &x, const L4 &y) {
    if (x.w3 != y.w3) return x.w3 < y.w3 ? -1 : 1;
    if (x.w2 != y.w2) return x.w2 < y.w2 ? -1 : 1;
    if (x.w1 != y.w1) return x.w1 < y.w1 ? -1 : 1;
    if (x.w0 != y.w0) return x.w0 < y.w0 ? -1 : 1;
    return 0;
}

// One limb of an addition or subtraction with carry or borrow c (0 or 1):
// the carry-flag instructions where the target has them.
[[gnu::always_inline]] inline uint64_t addc(uint64_t x, uint64_t y, uint64_t &c) {
#if defined(__x86_64__)
    unsigned long long s;
    c = _addcarry_u64(static_cast<unsigned char>(c), x, y, &s);
    return s;
#else
    uint64_t s;
    const bool c1 = __builtin_add_overflow(x, y, &s);
    const bool c2 = __builtin_add_overflow(s, c, &s);
    c = uint64_t(c1 | c2);
    return s;
#endif
}
[[gnu::always_inline]] inline uint64_t subb(uint64_t x, uint64_t y, uint64_t &b) {
#if defined(__x86_64__)
    unsigned long long d;
    b = _subborrow_u64(static_cast<unsigned char>(b), x, y, &d);
    return d;
#else
    uint64_t d;
    const bool b1 = __builtin_sub_overflow(x, y, &d);
    const bool b2 = __builtin_sub_overflow(d, b, &d);
    b = uint64_t(b1 | b2);
    return d;
#endif
}

// x + y; *carry gets the carry out (0 or 1).
[[gnu::always_inline]] inline L4 add4(const L4 &x, const L4 &y, uint64_t *carry) {
    uint64_t c = 0;
    L4 r;
    r.w0 = addc(x.w0, y.w0, c);
    r.w1 = addc(x.w1, y.w1, c);
    r.w2 = addc(x.w2, y.w2, c);
    r.w3 = addc(x.w3, y.w3, c);
    *carry = c;
    return r;
}

// x - y modulo 2^256; *borrow gets the borrow out (0 or 1), 1 when x < y.
[[gnu::always_inline]] inline L4 sub4(const L4 &x, const L4 &y, uint64_t *borrow) {
    uint64_t b = 0;
    L4 r;
    r.w0 = subb(x.w0, y.w0, b);
    r.w1 = subb(x.w1, y.w1, b);
    r.w2 = subb(x.w2, y.w2, b);
    r.w3 = subb(x.w3, y.w3, b);
    *borrow = b;
    return r;
}

// True when x is below 256^nbytes, nbytes in [1, 32].
[[gnu::always_inline]] inline bool fits_bytes4(const L4 &x, int32_t nbytes) {
    KEL_DEBUG_REQUIRE(nbytes >= 1 && nbytes <= kLoadLimbs * 8);
    if (nbytes == kLoadLimbs * 8) return true;
    const int32_t part_bits = 8 * (nbytes & 7);  // [0, 56]
    switch (nbytes >> 3) {
    case 4: return true;
    case 3: return (x.w3 >> part_bits) == 0;
    case 2: return x.w3 == 0 && (x.w2 >> part_bits) == 0;
    case 1: return (x.w3 | x.w2) == 0 && (x.w1 >> part_bits) == 0;
    default: return (x.w3 | x.w2 | x.w1) == 0 && (x.w0 >> part_bits) == 0;
    }
}

// True when x is below 10^precision; precisions beyond 77 always fit.
[[gnu::always_inline]] inline bool fits_precision4(const L4 &x, int32_t precision) {
    KEL_DEBUG_REQUIRE(precision >= 0);
    if (precision > KEL_NUM_MAXPREC) return true;
    const uint64_t *p = kPow10.p[precision].w;
    return cmp4(x, L4{p[0], p[1], p[2], p[3]}) < 0;
}

// x << s as five limbs u[0..4], s in [0, 63].  (w >> 1) >> (63 - s) is the
// top s bits of w, 0 for s 0, without a shift by 64.
[[gnu::always_inline]] inline void shl5(const L4 &x, int s, uint64_t *u) {
    KEL_DEBUG_REQUIRE(s >= 0 && s <= 63);
    auto spill = [s](uint64_t w) { return (w >> 1) >> (63 - s); };
    u[4] = spill(x.w3);
    u[3] = (x.w3 << s) | spill(x.w2);
    u[2] = (x.w2 << s) | spill(x.w1);
    u[1] = (x.w1 << s) | spill(x.w0);
    u[0] = x.w0 << s;
}

// x / d for one nonzero limb d, the remainder in *rem.  A dividend of one
// or two limbs takes one or two hardware divisions, which cost less than
// the reciprocal; a longer one has d normalised, its reciprocal taken once,
// then one 2-by-1 step a limb.
inline L4 div4_by1(const L4 &x, uint64_t d, uint64_t *rem) {
    KEL_DEBUG_REQUIRE(d != 0);
    if ((x.w3 | x.w2) == 0) {
        L4 q{0, 0, 0, 0};
        uint64_t hi = x.w1;
        if (hi >= d) {
            q.w1 = hi / d;
            hi %= d;
        }
        q.w0 = div_2by1(hi, x.w0, d, rem);  // hi < d
        return q;
    }
    const int s = __builtin_clzll(d);
    const uint64_t dn = d << s;
    const uint64_t v = reciprocal(dn);
    uint64_t u[5];
    shl5(x, s, u);
    L4 q{0, 0, 0, 0};
    uint64_t r;
    if ((x.w3 | x.w2) == 0) {  // two limbs: u[4] = u[3] = 0, u[2] < 2^s <= dn
        r = u[2];
    } else {
        r = u[4];  // < 2^s <= dn
        q.w3 = div_2by1_pre(r, u[3], dn, v, &r);
        q.w2 = div_2by1_pre(r, u[2], dn, v, &r);
    }
    q.w1 = div_2by1_pre(r, u[1], dn, v, &r);
    q.w0 = div_2by1_pre(r, u[0], dn, v, &r);
    *rem = r >> s;
    return q;
}

// x / (d1:d0) for a divisor of two limbs (d1 nonzero), the remainder in
// (*r1:*r0): normalised, its 3-by-2 reciprocal taken once, then one 3-by-2
// step a quotient limb; the quotient has at most three limbs.
inline L4 div4_by2(const L4 &x, uint64_t d1, uint64_t d0, uint64_t *r1, uint64_t *r0) {
    KEL_DEBUG_REQUIRE(d1 != 0);
    const int s = __builtin_clzll(d1);
    const uint64_t n1 = (d1 << s) | ((d0 >> 1) >> (63 - s));
    const uint64_t n0 = d0 << s;
    const uint64_t v = reciprocal_3by2(n1, n0);
    uint64_t u[5];
    shl5(x, s, u);
    uint64_t h = u[4], l = u[3];  // (h:l) < (n1:n0): h < 2^s <= n1
    L4 q;
    q.w3 = 0;
    q.w2 = div_3by2_pre(h, l, u[2], n1, n0, v, &h, &l);
    q.w1 = div_3by2_pre(h, l, u[1], n1, n0, v, &h, &l);
    q.w0 = div_3by2_pre(h, l, u[0], n1, n0, v, &h, &l);
    *r0 = s != 0 ? (l >> s) | (h << (64 - s)) : l;
    *r1 = h >> s;
    return q;
}

// Bytes of the minimal big-endian form of x, 0 for zero.
inline int32_t byte_count4(const L4 &x) {
    const int32_t n = limbs4(x);
    if (n == 0) return 0;
    const uint64_t top = n == 4 ? x.w3 : n == 3 ? x.w2 : n == 2 ? x.w1 : x.w0;
    return (n - 1) * 8 + (64 - __builtin_clzll(top) + 7) / 8;
}

// x y when it has at most four limbs; *beyond is nonzero when it has more.
// y is the operand with fewer high limbs (y.w2 | y.w3 no larger than
// x.w2 | x.w3).  Limbs i and j, the top ones nonzero, give a product of at
// least 2^(64 (i + j)), so a product within four limbs has i + j at most 3
// and y at most two limbs: a nonzero y.w2 or y.w3 means that x has a third
// limb too, and the product is beyond.  Then the product is the row of y.w0 and, for a
// nonzero y.w1, its row one limb up, which meets a nonzero x.w3 exactly
// when the product is beyond; so does a carry out of limb 3.  Two operands
// of one limb each are one product.
[[gnu::always_inline]] inline L4 mul4(const L4 &x, const L4 &y, uint64_t *beyond) {
    if ((x.w1 | x.w2 | x.w3 | y.w1) == 0 && (y.w2 | y.w3) == 0) {
        const u128 p = u128(x.w0) * y.w0;
        *beyond = 0;
        return L4{static_cast<uint64_t>(p), static_cast<uint64_t>(p >> 64), 0, 0};
    }
    // The products of a row are independent; only their halves are added
    // in a carry chain, so the row's latency is one product and the adds.
    auto product = [](uint64_t a, uint64_t b, uint64_t *hi) {
        const u128 p = u128(a) * b;
        *hi = static_cast<uint64_t>(p >> 64);
        return static_cast<uint64_t>(p);
    };
    uint64_t h0, h1, h2, h3;
    const uint64_t l0 = product(x.w0, y.w0, &h0), l1 = product(x.w1, y.w0, &h1);
    const uint64_t l2 = product(x.w2, y.w0, &h2), l3 = product(x.w3, y.w0, &h3);
    uint64_t c = 0;
    uint64_t r1 = addc(l1, h0, c), r2 = addc(l2, h1, c), r3 = addc(l3, h2, c);
    uint64_t over = (h3 + c) | y.w2 | y.w3;  // h3 < 2^64 - 1: no wrap
    if (y.w1 != 0) {
        uint64_t g0, g1, g2;
        const uint64_t m0 = product(x.w0, y.w1, &g0), m1 = product(x.w1, y.w1, &g1);
        const uint64_t m2 = product(x.w2, y.w1, &g2);
        c = 0;
        const uint64_t s2 = addc(m1, g0, c), s3 = addc(m2, g1, c);
        const uint64_t s4 = g2 + c;  // g2 < 2^64 - 1: no wrap
        c = 0;
        r1 = addc(r1, m0, c);
        r2 = addc(r2, s2, c);
        r3 = addc(r3, s3, c);
        over |= s4 | c | x.w3;
    }
    *beyond = over;
    return L4{l0, r1, r2, r3};
}

// ---- Division by 10^19 ------------------------------------------------

constexpr uint64_t kTen19 = 10000000000000000000ull;
// floor((2^128 - 1) / 10^19) - 2^64; 10^19 has its top bit set.
constexpr uint64_t kTen19Inv = static_cast<uint64_t>(~u128(0) / kTen19);

// (hi:lo) / 10^19 with hi < 10^19.
inline uint64_t div_ten19(uint64_t hi, uint64_t lo, uint64_t *rem) {
    KEL_DEBUG_REQUIRE(hi < kTen19);
    const u128 q = u128(kTen19Inv) * hi + ((u128(hi) << 64) | lo);
    uint64_t q1 = static_cast<uint64_t>(q >> 64) + 1;
    const uint64_t q0 = static_cast<uint64_t>(q);
    uint64_t r = lo - q1 * kTen19;
    if (r > q0) {
        --q1;
        r += kTen19;
    }
    if (r >= kTen19) {
        ++q1;
        r -= kTen19;
    }
    *rem = r;
    return q1;
}

// m = m / 10^19, returns the remainder.
inline uint64_t divmod_ten19(Mag &m) {
    uint64_t r = 0;
    for (int32_t i = m.n - 1; i >= 0; --i) m.w[i] = div_ten19(r, m.w[i], &r);
    trim(m);
    return r;
}

// Decimal digits of m (0 for zero).
inline int32_t digit_count(const Mag &m) {
    if (m.n == 0) return 0;
    int32_t lo = 0, hi = KEL_NUM_MAXPREC + 1;  // 10^lo <= m, m < 10^hi (or beyond the table)
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (cmp(m, pow10(mid)) >= 0)
            lo = mid;
        else
            hi = mid;
    }
    return lo + 1;
}

// ---- Cores of the arithmetic on stored bytes --------------------------
// Operands and destination of at most 33 bytes (four limbs) and no
// rescaling: the usual case.  They give exactly the codes and bytes of the
// general paths of numfuncs.cpp, without trimming loops or copies of
// magnitudes.  They are here so that the conversion interface inlines them
// with lengths it knows.

constexpr int32_t kFullBytes = KEL_NUM_MAXLEN - 1;  // magnitude bytes of the full form

// The sum (op 0) or difference (op 1) of the values at a and b (sign byte,
// then na and nb magnitude bytes) stored at d (nd magnitude bytes), all of
// one scale; the lengths are in [1, 32].  Inlined both with lengths known
// only at run time and with lengths fixed at compile time.
[[gnu::always_inline]] inline int32_t addorsub_core(const uint8_t *a, int32_t na, const uint8_t *b, int32_t nb,
                                                    uint8_t *d, int32_t nd, int32_t precision, uint32_t op) {
    const L4 x = load4(a + 1, na), y = load4(b + 1, nb);
    const bool neg_a = a[0] != 0, neg_b = b[0] != 0;
    const bool subtract = op != 0;
    L4 r;
    bool neg = neg_a;
    if (subtract ? neg_a != neg_b : neg_a == neg_b) {
        uint64_t carry;
        r = add4(x, y, &carry);
        if (carry != 0) {
            std::memset(d, 0, static_cast<size_t>(nd + 1));
            return KEL_NUM_OVERFLOW;
        }
    } else {
        // |x| - |y| without comparing first: a borrow out means |y| was the
        // larger, and the two's complement of the wrapped difference is
        // |y| - |x|, of the other sign.  Equal magnitudes give zero, stored
        // as zero with a positive sign below.
        uint64_t borrow;
        r = sub4(x, y, &borrow);
        if (borrow != 0) {
            r = sub4(L4{0, 0, 0, 0}, r, &borrow);
            neg = !neg_a;
        }
    }
    if (!fits_bytes4(r, nd)) {
        std::memset(d, 0, static_cast<size_t>(nd + 1));
        return KEL_NUM_OVERFLOW;
    }
    store4(r, d + 1, nd);
    d[0] = neg && !is_zero4(r) ? 1 : 0;
    return fits_precision4(r, precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
}

// kel__exctnume_mul when dst's scale is the product's: the product must
// fit dst as it stands, so fitting dst's bytes and precision is the whole
// test.  kFull: all three are of the full 33-byte form, so that the
// loads and the store are four whole limbs.
template <bool kFull>
[[gnu::always_inline]] inline int32_t mul_core(const uint8_t *da, int32_t na, const uint8_t *db, int32_t nb,
                                               uint8_t *dd, int32_t nd, int32_t precision) {
    const int32_t nbytes = kFull ? kFullBytes : nd;  // [1, 32]
    const L4 x = load4(da + 1, kFull ? kFullBytes : na);
    const L4 y = load4(db + 1, kFull ? kFullBytes : nb);
    const bool neg = (da[0] != 0) != (db[0] != 0);  // both sign bytes are there: lengths of 2 or more
    // The rows of products go over the operand with fewer high limbs.
    const bool swap = (y.w2 | y.w3) > (x.w2 | x.w3);
    uint64_t beyond;  // nonzero when the product has more than four limbs
    const L4 r = swap ? mul4(y, x, &beyond) : mul4(x, y, &beyond);
    if (beyond != 0 || !fits_bytes4(r, nbytes)) return KEL_NUM_OVERFLOW;
    store4(r, dd + 1, nbytes);
    dd[0] = neg && !is_zero4(r) ? 1 : 0;
    return fits_precision4(r, precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
}

// kel__exctnume_mul into dst at the product's scale: a, b and dst each a
// sign byte then na, nb and nd magnitude bytes, in [1, 32]; the same codes
// and bytes.
[[gnu::always_inline]] inline int32_t mul_stored(const uint8_t *a, int32_t na, const uint8_t *b, int32_t nb,
                                                 uint8_t *dst, int32_t nd, int32_t dst_precision) {
    if (na <= 8 && nb <= 8) {
        // Factors of at most eight bytes, precisions up to 19: one product.
        const uint64_t x = na == 8 ? be64_at(a + 1) : be_partial_at(a + 1, na);
        const uint64_t y = nb == 8 ? be64_at(b + 1) : be_partial_at(b + 1, nb);
        const u128 p = u128(x) * y;
        const L4 r{static_cast<uint64_t>(p), static_cast<uint64_t>(p >> 64), 0, 0};
        if (!fits_bytes4(r, nd)) return KEL_NUM_OVERFLOW;
        store4(r, dst + 1, nd);
        dst[0] = (a[0] != 0) != (b[0] != 0) && p != 0 ? 1 : 0;
        return fits_precision4(r, dst_precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
    }
    return mul_core<false>(a, na, b, nb, dst, nd, dst_precision);
}

// ---- Products of operands of known limb counts ------------------------
// mul_stored with the limb counts of both operands' stored lengths fixed
// at compile time, for the pairs whose full product has at most five
// limbs: the loads are whole limbs and one shifted top limb, and the
// product is the plain schoolbook one, with no tests of which limbs are
// nonzero.  The same codes and bytes as mul_stored.

// The big-endian magnitude mag[0..nbytes) as kL limbs w[0..kL), nbytes in
// [8 kL - 7, 8 kL] and at least 1.  Every load lies inside the range; the
// top limb is the first eight bytes shifted down to the bytes it holds.
template <int32_t kL>
[[gnu::always_inline]] inline void load_limbs(const uint8_t *mag, int32_t nbytes, uint64_t *w) {
    static_assert(kL >= 1 && kL <= kLoadLimbs);
    KEL_DEBUG_REQUIRE(nbytes >= 1 && nbytes >= 8 * kL - 7 && nbytes <= 8 * kL);
    if constexpr (kL == 1) {
        w[0] = nbytes == 8 ? be64_at(mag) : be_partial_at(mag, nbytes);
    } else {
        const uint8_t *end = mag + nbytes;
        for (int32_t i = 0; i < kL - 1; ++i) w[i] = be64_at(end - 8 * (i + 1));
        w[kL - 1] = be64_at(mag) >> (8 * (8 * kL - nbytes));  // a shift of 0 to 56
    }
}

// Limbs of the stored length of nbytes magnitude bytes, nbytes in [1, 32].
constexpr int32_t stored_limbs(int32_t nbytes) { return (nbytes + 7) / 8; }

// kFull: dst is of the full 33-byte form (nd is 32).
template <int32_t kLa, int32_t kLb, bool kFull>
[[gnu::always_inline]] inline int32_t mul_limbs(const uint8_t *a, int32_t na, const uint8_t *b, int32_t nb,
                                                uint8_t *dst, int32_t nd, int32_t dst_precision) {
    KEL_DEBUG_REQUIRE(!kFull || nd == kFullBytes);
    if constexpr (kFull) nd = kFullBytes;
    static_assert(kLa + kLb <= kLoadLimbs + 1);
    constexpr int32_t kN = kLa + kLb;
    uint64_t x[kLa], y[kLb], r[kN];
    load_limbs<kLa>(a + 1, na, x);
    load_limbs<kLb>(b + 1, nb, y);
    for (int32_t j = 0; j < kLb; ++j) {
        uint64_t carry = 0;
        for (int32_t i = 0; i < kLa; ++i) {
            // At most (2^64 - 1)^2 + 2 (2^64 - 1) = 2^128 - 1: no wrap.
            const u128 t = u128(x[i]) * y[j] + (j != 0 ? r[i + j] : 0) + carry;
            r[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        r[j + kLa] = carry;
    }
    const L4 p{r[0], r[1], kN > 2 ? r[kN > 2 ? 2 : 0] : 0, kN > 3 ? r[kN > 3 ? 3 : 0] : 0};
    const uint64_t beyond = kN > kLoadLimbs ? r[kN - 1] : 0;  // nonzero when the product has five limbs
    if (beyond != 0 || !fits_bytes4(p, nd)) return KEL_NUM_OVERFLOW;
    store4(p, dst + 1, nd);
    dst[0] = (a[0] != 0) != (b[0] != 0) && !is_zero4(p) ? 1 : 0;
    return fits_precision4(p, dst_precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
}

// ---- Quotients of short forms ------------------------------------------

// The quotient of the dividend x (pre-scaled already where it is) by the
// magnitude of the stored value b (sign byte, then nb bytes), stored at dst
// (sign byte, then nd bytes; sign negative when neg) with kel__exctnume_div's
// codes and bytes; the lengths are in [1, 32].  *rem gets the remainder
// except for a division by zero.
[[gnu::always_inline]] inline int32_t div_short_core(const L4 &x, bool neg, const uint8_t *b, int32_t nb,
                                                     uint8_t *dst, int32_t nd, int32_t precision, L4 *rem) {
    const L4 y = load4(b + 1, nb);
    const int32_t ny = limbs4(y);
    if (ny == 0) return KEL_NUM_DIVZERO;
    L4 q, r;
    if (cmp4(x, y) < 0) {
        q = L4{0, 0, 0, 0};
        r = x;
    } else if (ny == 1) {
        q = div4_by1(x, y.w0, &r.w0);
        r.w1 = r.w2 = r.w3 = 0;
    } else if (ny == 2) {
        q = div4_by2(x, y.w1, y.w0, &r.w1, &r.w0);
        r.w2 = r.w3 = 0;
    } else {
        Mag mx, my, mq, mr;
        to_mag(mx, x);
        to_mag(my, y);
        kel__exctnume_divmag(mq, mr, mx, my);  // quotient and remainder of at most four limbs
        q = L4{mq.n > 0 ? mq.w[0] : 0, mq.n > 1 ? mq.w[1] : 0, 0, 0};
        r = L4{mr.n > 0 ? mr.w[0] : 0, mr.n > 1 ? mr.w[1] : 0, mr.n > 2 ? mr.w[2] : 0, mr.n > 3 ? mr.w[3] : 0};
    }
    *rem = r;
    if (is_zero4(q)) {
        std::memset(dst, 0, static_cast<size_t>(nd + 1));
        return KEL_NUM_OK;
    }
    if (!fits_bytes4(q, nd)) return KEL_NUM_OVERFLOW;
    store4(q, dst + 1, nd);
    dst[0] = neg ? 1 : 0;
    return fits_precision4(q, precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
}

// x 10^k into *n, k in [1, 77]; false when the product has more than four
// limbs (38 digits at scale 39 and the like stay within them).
[[gnu::always_inline]] inline bool prescale4(const L4 &x, int32_t k, L4 *n) {
    KEL_DEBUG_REQUIRE(k >= 1 && k <= KEL_NUM_MAXPREC);
    const uint64_t *p = pow10(k).w;
    const L4 t{p[0], p[1], p[2], p[3]};
    uint64_t beyond;
    *n = (t.w2 | t.w3) > (x.w2 | x.w3) ? mul4(t, x, &beyond) : mul4(x, t, &beyond);
    return beyond == 0;
}

// Element routines kept inside the library (numfuncs.cpp).
// magnitude := magnitude x 10 + digit; 1 when a carry is left above byte 1.
int32_t kel__exctnume_mul10_add(kel_exctnume *e, int16_t digit);
// kel__exctnume_addorsub of two values of one form (sign byte, then nbytes
// magnitude bytes, in [1, 32]) into dst (dst_nbytes in [1, 32]) at their
// scale and dst_precision: the same codes and bytes.  The usual lengths (a
// result as long as the operands or one byte longer) have a routine each,
// with every length test folded; row nbytes - 1, column dst_nbytes -
// nbytes.
using AddOneForm = int32_t (*)(const uint8_t *a, const uint8_t *b, uint8_t *dst, int32_t dst_precision, uint32_t op);
using AddOneFormTable = std::array<std::array<AddOneForm, 2>, kLoadLimbs * 8>;
extern const AddOneFormTable kAddOneForm;
int32_t addorsub_any_lengths(const uint8_t *a, const uint8_t *b, uint8_t *dst, int32_t nbytes, int32_t dst_nbytes,
                             int32_t dst_precision, uint32_t op);

[[gnu::always_inline]] inline int32_t addorsub_one_form(const uint8_t *a, const uint8_t *b, uint8_t *dst,
                                                        int32_t nbytes, int32_t dst_nbytes, int32_t dst_precision,
                                                        uint32_t op) {
    const int32_t wider = dst_nbytes - nbytes;
    if (wider == 0 || (wider == 1 && nbytes < kLoadLimbs * 8)) [[likely]]
        return kAddOneForm[nbytes - 1][wider](a, b, dst, dst_precision, op);
    return addorsub_any_lengths(a, b, dst, nbytes, dst_nbytes, dst_precision, op);
}

// 1 when every magnitude byte is 0xFF (the next increment would carry out).
int32_t kel__exctnume_allones(const kel_exctnume *e);

// Sign of a descriptor: any nonzero sign byte is negative.
inline bool negative(const kel_exctnume *e) { return e->len_bytes >= 1 && e->data[0] != 0; }

}  // namespace kel::num

#endif  // KEL_NUMMAG_H
