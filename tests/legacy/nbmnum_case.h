// nbmnum_case.h - one call of a no-bounds member whose source is money or an
// exact numeric, and what it must give (the rows come from
// tools/mknbmnum_cases.py).
#pragma once
#include <cstdint>

struct NbMnCase {
    const char *member;
    const char *src_hex;    // source bytes (an exact numeric: sign byte and magnitude)
    int32_t src_len;        // source length (exact numerics)
    uint8_t src_precision;  // source precision and scale (exact numerics)
    uint8_t src_scale;
    uint32_t style;         // context style word (money text options)
    uint32_t options;       // context options
    uint32_t flags;         // context format flags
    int32_t maxlength;      // destination maximum length
    uint8_t precision;      // destination precision
    uint8_t scale;          // destination scale
    const char *expect;     // destination bytes from 0: "??" open, "ee" untouched; the rest untouched
    int32_t length;         // destination length afterwards, 12345: untouched
    int32_t code;
};
