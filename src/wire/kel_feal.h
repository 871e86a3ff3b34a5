// kel_feal.h - the FEAL-8 block cipher (Shimizu and Miyaguchi, "Fast data
// encipherment algorithm FEAL", EUROCRYPT '87), with the eight-round key
// schedule of the FEAL-N description.
//
// A 64-bit key gives sixteen 16-bit subkeys K0 to K15 (32 bytes, K0 first,
// each high byte first); K8 to K15 whiten the block on the way in and out,
// K0 to K7 key the eight rounds.  Bytes are in the published order: byte 0
// of a key or block is its first byte, and the left half is bytes 0 to 3,
// read as a big-endian word.  Everything is constexpr, so the published
// vector is checked at compile time below.
#ifndef KEL_FEAL_H
#define KEL_FEAL_H

#include <array>
#include <cstdint>

namespace kel::feal {

using Block = std::array<uint8_t, 8>;
using Subkeys = std::array<uint8_t, 32>;

constexpr uint8_t rot2(uint8_t x) { return static_cast<uint8_t>((x << 2) | (x >> 6)); }
constexpr uint8_t s0(uint8_t a, uint8_t b) { return rot2(static_cast<uint8_t>(a + b)); }
constexpr uint8_t s1(uint8_t a, uint8_t b) { return rot2(static_cast<uint8_t>(a + b + 1)); }

constexpr uint8_t byte_of(uint32_t w, int i) { return static_cast<uint8_t>(w >> (24 - 8 * i)); }
constexpr uint32_t word_of(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return static_cast<uint32_t>(b0) << 24 | static_cast<uint32_t>(b1) << 16 | static_cast<uint32_t>(b2) << 8 | b3;
}
constexpr uint32_t load_be32(const uint8_t *p) { return word_of(p[0], p[1], p[2], p[3]); }
constexpr void store_be32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = byte_of(v, i);
}
constexpr uint16_t subkey(const uint8_t *k, int i) {
    return static_cast<uint16_t>(k[2 * i] << 8 | k[2 * i + 1]);
}
constexpr uint32_t subkey_pair(const uint8_t *k, int i) {
    return static_cast<uint32_t>(subkey(k, i)) << 16 | subkey(k, i + 1);
}

// The round function f(alpha, beta) of a 32-bit word and a 16-bit subkey.
constexpr uint32_t f(uint32_t alpha, uint16_t beta) {
    const uint8_t a0 = byte_of(alpha, 0), a1 = byte_of(alpha, 1), a2 = byte_of(alpha, 2), a3 = byte_of(alpha, 3);
    uint8_t f1 = static_cast<uint8_t>(a1 ^ (beta >> 8) ^ a0);
    uint8_t f2 = static_cast<uint8_t>(a2 ^ (beta & 0xFF) ^ a3);
    f1 = s1(f1, f2);
    f2 = s0(f2, f1);
    return word_of(s0(a0, f1), f1, f2, s1(a3, f2));
}

// The key-schedule function fK(alpha, beta) of two 32-bit words.
constexpr uint32_t fk(uint32_t alpha, uint32_t beta) {
    const uint8_t a0 = byte_of(alpha, 0), a1 = byte_of(alpha, 1), a2 = byte_of(alpha, 2), a3 = byte_of(alpha, 3);
    uint8_t k1 = a1 ^ a0;
    uint8_t k2 = a2 ^ a3;
    k1 = s1(k1, k2 ^ byte_of(beta, 0));
    k2 = s0(k2, k1 ^ byte_of(beta, 1));
    return word_of(s0(a0, k1 ^ byte_of(beta, 2)), k1, k2, s1(a3, k2 ^ byte_of(beta, 3)));
}

// Eight fK steps from A0 = key bytes 0-3, B0 = bytes 4-7, D0 = 0; step r
// gives the subkeys K(2r) and K(2r+1).
constexpr void key_schedule(const uint8_t *key, uint8_t *subkeys) {
    uint32_t a = load_be32(key), b = load_be32(key + 4), d = 0;
    for (int r = 0; r < 8; ++r) {
        const uint32_t next_b = fk(a, b ^ d);
        d = a;
        a = b;
        b = next_b;
        store_be32(subkeys + 4 * r, b);
    }
}

constexpr void encipher(const uint8_t *in, uint8_t *out, const uint8_t *k) {
    uint32_t l = load_be32(in) ^ subkey_pair(k, 8);
    uint32_t r = load_be32(in + 4) ^ subkey_pair(k, 10);
    r ^= l;
    for (int i = 0; i < 8; ++i) {
        const uint32_t next_r = l ^ f(r, subkey(k, i));
        l = r;
        r = next_r;
    }
    l ^= r;
    store_be32(out, r ^ subkey_pair(k, 12));
    store_be32(out + 4, l ^ subkey_pair(k, 14));
}

constexpr void decipher(const uint8_t *in, uint8_t *out, const uint8_t *k) {
    uint32_t r = load_be32(in) ^ subkey_pair(k, 12);
    uint32_t l = load_be32(in + 4) ^ subkey_pair(k, 14);
    l ^= r;
    for (int i = 7; i >= 0; --i) {
        const uint32_t prev_l = r ^ f(l, subkey(k, i));
        r = l;
        l = prev_l;
    }
    r ^= l;
    store_be32(out, l ^ subkey_pair(k, 8));
    store_be32(out + 4, r ^ subkey_pair(k, 10));
}

// The published vector: key 01 23 45 67 89 AB CD EF, plaintext 0.
constexpr Block kVectorKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr Block kVectorCipher = {0xCE, 0xEF, 0x2C, 0x86, 0xF2, 0x49, 0x07, 0x52};

constexpr Block encipher_block(const Block &key, const Block &in) {
    Subkeys k{};
    key_schedule(key.data(), k.data());
    Block out{};
    encipher(in.data(), out.data(), k.data());
    return out;
}
static_assert(encipher_block(kVectorKey, Block{}) == kVectorCipher);

}  // namespace kel::feal

#endif  // KEL_FEAL_H
