// kel_enc2.cpp - the FEAL-8 block cipher, the scrambler's key table and the
// scrambling of one 8-byte block.
//
// FEAL-8 itself is in kel_feal.h.
//
// The key table has 256 rows of 33 bytes (four 8-byte FEAL keys, one per
// pass, and a zero byte), built once per process from the key file under
// the installation home: row 0 is piece 0 of the file's block less a fixed
// byte, row 1 is piece 1 deciphered under the keys of piece 0, and row r
// from 2 on is piece r-1 XOR piece r.  A block is scrambled by nine
// encipherments, under rows chosen from the caller's key by the file's
// selection rules; unscrambling runs them backwards.  The subkeys of every
// row and pass are scheduled once with the table, so a block costs nine
// encipherments.  No heap is used after the key file has been read.

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "kel_hex.h"
#include "kel_internal.h"
#include "kel_path.h"
#include "kel_wire.h"
#include "wire/kel_feal.h"
#include "wire/kel_netkey.h"

KEL_SOURCE_PATH("generic\\src\\kel_enc2")

namespace {

constexpr size_t kSourceBytes = 8192;                 // 256 pieces of 32 bytes
constexpr size_t kParamBytes = sizeof(kel::wire::NetkeyParams);
constexpr size_t kKeyFileBytes = kSourceBytes + kParamBytes;
constexpr size_t kKeyFileMaxText = 256 * 1024;        // a longer file is malformed
static_assert(kParamBytes == 8);

using kel::feal::Subkeys;

// The key table and its state.  The rows are written only inside the
// once-only build and read after it; kelb_get_Netkey hands out their address.
alignas(64) uint8_t g_table[256][KEL_NETKEY_ROW_LEN];
// The FEAL-8 subkeys of every row and pass, made with the table so that a
// block costs nine encipherments and no key schedule.
alignas(64) Subkeys g_subkeys[256][4];
kel::wire::NetkeyParams g_params;
std::once_flag g_once;
std::atomic<bool> g_ready{false};

// Reads the key file's hexadecimal text into 8200 bytes; false with a reason
// for a file that is missing, unreadable, too long, not hexadecimal or of
// another size.
bool read_key_file(const char *path, std::vector<uint8_t> &out, const char **why) {
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        *why = "cannot be opened";
        return false;
    }
    std::vector<char> text(kKeyFileMaxText + 1);
    const size_t n = std::fread(text.data(), 1, text.size(), f);
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) {
        *why = "cannot be read";
        return false;
    }
    if (n > kKeyFileMaxText) {
        *why = "is too long";
        return false;
    }
    out.clear();
    out.reserve(kKeyFileBytes);
    int high = -1;
    bool line_start = true, comment = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n') {
            line_start = true;
            comment = false;
            continue;
        }
        if (comment) continue;
        if (line_start && c == '#') {
            comment = true;
            continue;
        }
        line_start = false;
        if (c == ' ' || c == '\t' || c == '\r') continue;
        const int v = kel::hex_value(static_cast<unsigned char>(c));
        if (v < 0) {
            *why = "holds a character that is not a hexadecimal digit";
            return false;
        }
        if (high < 0) {
            high = v;
        } else {
            if (out.size() == kKeyFileBytes) {
                *why = "holds more than 8200 bytes";
                return false;
            }
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0 || out.size() != kKeyFileBytes) {
        *why = "does not hold exactly 8200 bytes";
        return false;
    }
    return true;
}

void kel__netkey_build(const uint8_t *source, const uint8_t *params) {
    std::memcpy(&g_params, params, kParamBytes);
    const uint8_t *piece0 = source;
    const uint8_t *piece1 = source + 32;
    for (size_t b = 0; b < 32; ++b) g_table[0][b] = static_cast<uint8_t>(piece0[b] - g_params.row0_offset);
    for (size_t p = 0; p < 4; ++p) {
        Subkeys k;
        kel__feal_key_schedule(piece0 + 8 * p, k.data());
        kel__feal_decipher(piece1 + 8 * p, &g_table[1][8 * p], k.data());
    }
    for (size_t r = 2; r < 256; ++r) {
        const uint8_t *prev = source + 32 * (r - 1);
        const uint8_t *cur = source + 32 * r;
        for (size_t b = 0; b < 32; ++b) g_table[r][b] = static_cast<uint8_t>(prev[b] ^ cur[b]);
    }
    for (size_t r = 0; r < 256; ++r)
        for (size_t p = 0; p < 4; ++p) kel__feal_key_schedule(&g_table[r][8 * p], g_subkeys[r][p].data());
}

void load_once() {
    char path[KEL_PATH_OPEN_ROOM];
    const char *why = nullptr;
    std::vector<uint8_t> bytes;
    if (kel_path_anyfile(path, sizeof path, "ini", "netkey.dat", 0) != 1) {
        std::fprintf(stderr, "libtbxkeln64: wire key material: the installation home (TABRIX) is not usable; "
                             "scrambling is disabled\n");
        return;
    }
    if (!read_key_file(path, bytes, &why)) {
        std::fprintf(stderr, "libtbxkeln64: wire key material: %s %s; scrambling is disabled\n", path, why);
        return;
    }
    kel__netkey_build(bytes.data(), bytes.data() + kSourceBytes);
    g_ready.store(true, std::memory_order_release);
}

uint8_t select_first(const kel::wire::NetkeyParams &p, uint8_t key0) { return key0 ^ p.sel1_mask; }
uint8_t select_round(const kel::wire::NetkeyParams &p, uint8_t key_i, uint32_t i) {
    return static_cast<uint8_t>(key_i + p.sel2_mul * i + p.sel2_add);
}

// One FEAL-8 step of a block under the pass key of a row; table built.
void encipher_row(uint8_t *block, uint8_t row, int32_t pass) {
    kel::feal::encipher(block, block, g_subkeys[row][pass].data());
}
void decipher_row(uint8_t *block, uint8_t row, int32_t pass) {
    kel::feal::decipher(block, block, g_subkeys[row][pass].data());
}

}  // namespace

namespace kel::wire {

const NetkeyParams *netkey_ready() {
    std::call_once(g_once, load_once);
    return g_ready.load(std::memory_order_acquire) ? &g_params : nullptr;
}

}  // namespace kel::wire

namespace {

// The frame shared by both directions: with the parameters ready and the
// pass in [0, 3], copies the 8-byte block in, lets rounds work on the copy,
// writes it to out and returns 1; otherwise zeroes out and returns 0.
template <class Rounds>
int32_t run_block(const uint8_t *in, uint8_t *out, int32_t pass, Rounds rounds) {
    const kel::wire::NetkeyParams *p = kel::wire::netkey_ready();
    if (p == nullptr || pass < 0 || pass > 3) {
        std::memset(out, 0, 8);
        return 0;
    }
    uint8_t block[8];
    std::memcpy(block, in, 8);
    rounds(block, *p);
    std::memcpy(out, block, 8);
    return 1;
}

}  // namespace

extern "C" {

// ---- FEAL-8 (not exported) --------------------------------------------

uint32_t kel__feal_f(uint32_t alpha, uint16_t beta) { return kel::feal::f(alpha, beta); }
uint32_t kel__feal_fk(uint32_t alpha, uint32_t beta) { return kel::feal::fk(alpha, beta); }
void kel__feal_key_schedule(const uint8_t *key, uint8_t *subkeys) { kel::feal::key_schedule(key, subkeys); }
void kel__feal_encipher(const uint8_t *in, uint8_t *out, const uint8_t *subkeys) {
    kel::feal::encipher(in, out, subkeys);
}
void kel__feal_decipher(const uint8_t *in, uint8_t *out, const uint8_t *subkeys) {
    kel::feal::decipher(in, out, subkeys);
}

// ---- The key table and one block --------------------------------------

KEL_API const uint8_t *kelb_get_Netkey(int32_t row) {
    KEL_REQUIRE(row >= 0 && row <= 255);
    if (row < 0 || row > 255) return nullptr;
    return g_table[row];
}

KEL_API int32_t kel__char_initialize(const uint8_t *in, const uint8_t *key, uint8_t *out, int32_t pass) {
    KEL_REQUIRE(pass >= 0 && pass <= 3);
    return run_block(in, out, pass, [&](uint8_t *block, const kel::wire::NetkeyParams &p) {
        encipher_row(block, select_first(p, key[0]), pass);
        for (uint32_t i = 0; i < 8; ++i) encipher_row(block, select_round(p, key[i], i), pass);
    });
}

KEL_API int32_t kel__char_uninitialize(const uint8_t *in, const uint8_t *key, uint8_t *out, int32_t pass) {
    KEL_REQUIRE(pass >= 0 && pass <= 3);
    return run_block(in, out, pass, [&](uint8_t *block, const kel::wire::NetkeyParams &p) {
        for (uint32_t i = 8; i-- > 0;) decipher_row(block, select_round(p, key[i], i), pass);
        decipher_row(block, select_first(p, key[0]), pass);
    });
}

int32_t kel__char_initialize_indexed(const uint8_t *in, int32_t, uint8_t *out, int32_t *out_len) {
    const kel::wire::NetkeyParams *p = kel::wire::netkey_ready();
    if (p == nullptr) {
        std::memset(out, 0, 8);
        *out_len = 0;
        return 0;
    }
    uint8_t row = p->sel3_mask;
    for (size_t i = 0; i < 8; ++i) row ^= in[i];
    // The first eight bytes of the selected row are the key.
    uint8_t key[8];
    std::memcpy(key, g_table[row], sizeof key);
    const int32_t ok = kel__char_initialize(in, key, out, 0);
    *out_len = ok == 1 ? 8 : 0;
    return ok;
}

}  // extern "C"
