// kel_enc.cpp - the wire string scrambler: a text of at most 30 bytes is
// spread over a 32-byte block filled with the pad byte, and the block's four
// 8-byte pieces are scrambled one per pass; the 33-byte form adds the text
// length, unscrambled.  The hexadecimal form is "0x01" and the 33 bytes as
// 66 lower-case digits.
//
// The text occupies the positions start, start+1, ... modulo 32 of the
// block, where start comes from key[0] by the rule of the key material.  A
// form from a peer is checked before anything is written: its length byte
// must be at most 30, so a peer's byte never drives a write past 30 bytes.

#include <array>
#include <cstring>

#include "kel_ctype.h"
#include "kel_hex.h"
#include "kel_internal.h"
#include "kel_wire.h"
#include "wire/kel_netkey.h"

KEL_SOURCE_PATH("generic\\src\\kel_enc")

namespace {

constexpr int32_t kKeyLen = 8;
constexpr char kHexPrefix[] = "0x01";
constexpr char kHexDigits[] = "0123456789abcdef";

using Block = std::array<uint8_t, 32>;

// Fills the block with the pad byte and places the text from the start.
void kel__string_spread(const kel::wire::NetkeyParams &p, uint8_t key0, const uint8_t *text, uint32_t n,
                        Block &block) {
    block.fill(p.pad);
    const uint32_t start = kel::wire::text_start(p, key0);
    for (uint32_t j = 0; j < n; ++j) block[(start + j) % 32] = text[j];
}

// Reads the text of n bytes back from the block.
void kel__string_gather(const kel::wire::NetkeyParams &p, uint8_t key0, const Block &block, uint32_t n,
                        uint8_t *out) {
    const uint32_t start = kel::wire::text_start(p, key0);
    for (uint32_t j = 0; j < n; ++j) out[j] = block[(start + j) % 32];
}

int hex_value(char c) { return kel::hex_value(static_cast<unsigned char>(c)); }

}  // namespace

extern "C" {

KEL_API int32_t kel__string_initialize(const uint8_t *key, int32_t key_len, const uint8_t *text, int32_t text_len,
                                       uint8_t *out, int32_t *out_len) {
    if (key_len != kKeyLen || text_len < 0) return 0;
    const kel::wire::NetkeyParams *p = kel::wire::netkey_ready();
    if (p == nullptr) return 0;
    const uint32_t n = text_len > KEL_SCRAMBLE_TEXT_MAX ? KEL_SCRAMBLE_TEXT_MAX : static_cast<uint32_t>(text_len);
    Block block;
    kel__string_spread(*p, key[0], text, n, block);
    for (int32_t pass = 0; pass < 4; ++pass) kel__char_initialize(&block[8 * pass], key, out + 8 * pass, pass);
    out[32] = static_cast<uint8_t>(n);
    *out_len = KEL_SCRAMBLED_LEN;
    return 1;
}

KEL_API int32_t kel__string_uninitialize(const uint8_t *key, int32_t key_len, const uint8_t *form,
                                         int32_t form_len, uint8_t *out, int32_t *out_len) {
    if (key_len != kKeyLen || form_len != KEL_SCRAMBLED_LEN) return 0;
    if (form[32] > KEL_SCRAMBLE_TEXT_MAX) return 0;
    const kel::wire::NetkeyParams *p = kel::wire::netkey_ready();
    if (p == nullptr) return 0;
    Block block;
    for (int32_t pass = 0; pass < 4; ++pass) kel__char_uninitialize(form + 8 * pass, key, &block[8 * pass], pass);
    kel__string_gather(*p, key[0], block, form[32], out);
    *out_len = form[32];
    return 1;
}

KEL_API int32_t kel_initialize_tds_strings(kel_context *, const uint8_t *text, int32_t text_len, const uint8_t *key,
                                           int32_t key_len, uint8_t *out, int32_t *out_len) {
    KEL_REQUIRE_PTR(key);
    KEL_REQUIRE_PTR(out);
    KEL_REQUIRE_PTR(out_len);
    if (key == nullptr || out == nullptr || out_len == nullptr) return 1;
    if (text_len != 0) KEL_REQUIRE_PTR(text);
    if (text_len != 0 && text == nullptr) return 1;
    *out_len = 0;
    if (key_len == kKeyLen && text_len >= 0 && kel::wire::netkey_ready() == nullptr) return 0;
    kel__string_initialize(key, key_len, text, text_len, out, out_len);
    return 1;
}

KEL_API int32_t kel_uninitialize_tds_text(kel_context *, const uint8_t *in, int32_t in_len, uint8_t *out,
                                          int32_t *out_len) {
    KEL_REQUIRE_PTR(in);
    KEL_REQUIRE_PTR(out);
    KEL_REQUIRE_PTR(out_len);
    if (in == nullptr || out == nullptr || out_len == nullptr) return 1;
    if (in_len < 8) {
        *out_len = 0;
        return 1;
    }
    return kel__char_initialize_indexed(in, in_len, out, out_len);
}

KEL_API int32_t kel_initialize_hex_strings(const uint8_t *key, int32_t key_len, const uint8_t *text,
                                           int32_t text_len, char *out, int32_t *out_len) {
    if (text_len < 1 || text_len > KEL_SCRAMBLE_TEXT_MAX || key_len != kKeyLen) return 0;
    uint8_t form[KEL_SCRAMBLED_LEN];
    int32_t form_len = 0;
    if (kel__string_initialize(key, key_len, text, text_len, form, &form_len) != 1) return 0;
    std::memcpy(out, kHexPrefix, 4);
    for (size_t i = 0; i < sizeof form; ++i) {
        out[4 + 2 * i] = kHexDigits[form[i] >> 4];
        out[5 + 2 * i] = kHexDigits[form[i] & 0x0F];
    }
    *out_len = KEL_SCRAMBLED_HEX_LEN;
    return 1;
}

KEL_API int32_t kel_uninitialize_hex_strings(const uint8_t *key, int32_t key_len, const char *text,
                                             int32_t text_len, uint8_t *out, int32_t *out_len) {
    if (text_len != KEL_SCRAMBLED_HEX_LEN) return 0;
    if (kel_unsignstrncmp(text, kHexPrefix, 4) != 0) return 0;
    uint8_t form[KEL_SCRAMBLED_LEN];
    for (size_t i = 0; i < sizeof form; ++i) {
        const int hi = hex_value(text[4 + 2 * i]);
        const int lo = hex_value(text[5 + 2 * i]);
        if (hi < 0 || lo < 0) return 0;
        form[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return kel__string_uninitialize(key, key_len, form, sizeof form, out, out_len);
}

}  // extern "C"
