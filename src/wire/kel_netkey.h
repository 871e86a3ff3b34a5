// kel_netkey.h - the scrambler's key material, shared by the block routines
// (kel_enc2.cpp) and the string routines (kel_enc.cpp).
#ifndef KEL_NETKEY_H
#define KEL_NETKEY_H

#include <cstdint>

namespace kel::wire {

// The eight parameter bytes that follow the 8192-byte source block of the
// key file, in file order.
struct NetkeyParams {
    uint8_t row0_offset;  // subtracted from piece 0 to give row 0
    uint8_t pad;          // fills the block positions a text leaves free
    uint8_t start_mul;    // start of a text = (key[0] * start_mul + start_add) mod 32
    uint8_t start_add;
    uint8_t sel1_mask;    // first row selector: key[0] XOR sel1_mask
    uint8_t sel2_mul;     // second: (key[i] + sel2_mul * i + sel2_add) mod 256
    uint8_t sel2_add;
    uint8_t sel3_mask;    // third: XOR of the eight input bytes and sel3_mask
};

// Builds the key table on the first call of the process (later and
// concurrent callers wait for that build) and returns the parameters, or
// null when the key material could not be read; that failure is reported
// once on standard error and holds for the life of the process.
const NetkeyParams *netkey_ready();

// Start position of a text in its 32-byte block.
inline uint32_t text_start(const NetkeyParams &p, uint8_t key0) {
    return (static_cast<uint32_t>(key0) * p.start_mul + p.start_add) % 32u;
}

}  // namespace kel::wire

// Library-internal entry points of the scrambler (not exported).
extern "C" {
int32_t kel__char_initialize_indexed(const uint8_t *in, int32_t len, uint8_t *out, int32_t *out_len);
uint32_t kel__feal_f(uint32_t alpha, uint16_t beta);
uint32_t kel__feal_fk(uint32_t alpha, uint32_t beta);
void kel__feal_key_schedule(const uint8_t *key, uint8_t *subkeys);
void kel__feal_encipher(const uint8_t *in, uint8_t *out, const uint8_t *subkeys);
void kel__feal_decipher(const uint8_t *in, uint8_t *out, const uint8_t *subkeys);
}

#endif  // KEL_NETKEY_H
