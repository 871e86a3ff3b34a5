// nbtext_case.h - one call of a no-bounds member with a text or binary
// source and what it must give (the rows come from
// tools/mknbtext_cases.py).
#pragma once
#include <cstdint>

struct NbTextCase {
    const char *member;
    const char *src_hex;  // source bytes
    int32_t src_len;      // source length
    int32_t maxlength;    // destination maximum length
    uint32_t flags;       // context format flags
    uint8_t precision;    // destination precision
    uint8_t scale;        // destination scale
    uint32_t options;     // context options
    uint32_t style;       // context date style
    const char *expect;   // destination bytes from 0: "??" open; the rest untouched
    int32_t length;       // destination length afterwards, 12345: untouched
    int32_t code;
};
