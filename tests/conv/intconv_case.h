// intconv_case.h - one call of a member whose source is an integer or the
// bit, and what it must give (the rows come from tools/mkintconv_cases.py).
#pragma once
#include <cstdint>

struct IntCase {
    const char *member;   // the member the cell names
    int32_t src_type;     // source datatype
    const char *src_hex;  // source bytes
    int32_t dst_type;     // destination datatype
    int32_t maxlength;    // destination room
    uint32_t flags;       // destination format flags
    int32_t precision;    // destination precision
    int32_t scale;        // destination scale
    const char *expect;   // destination bytes from 0, "??" open; the rest untouched
    int32_t result_len;   // 12345: untouched
    int32_t code;
};
