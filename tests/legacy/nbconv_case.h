// nbconv_case.h - one call of a no-bounds member and what it must give
// (the rows come from tools/mknbconv_cases.py).
#pragma once
#include <cstdint>

struct NbCase {
    const char *member;
    const char *src_hex;  // source bytes
    int32_t src_len;      // source length (text and raw sources)
    uint8_t token;        // destination token
    int32_t maxlength;    // destination maximum length
    uint32_t flags;       // context format flags
    uint8_t precision;    // destination precision
    uint8_t scale;        // destination scale
    const char *expect;   // destination bytes from 0: "??" open, "ee" untouched; the rest untouched
    int32_t length;       // destination length afterwards, 12345: untouched
    int32_t code;
};
