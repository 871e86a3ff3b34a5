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

// One call of a member whose source is binary or varbinary.
struct BinCase {
    const char *member;
    int32_t src_type;
    const char *src_hex;  // a varbinary's bytes with its length word
    int32_t src_len;      // the source format's maximum length (binary)
    int32_t dst_type;
    int32_t maxlength;
    uint32_t flags;
    int32_t precision;
    int32_t scale;
    const char *expect;
    int32_t result_len;
    int32_t code;
};
