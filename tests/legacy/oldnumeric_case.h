// oldnumeric_case.h - one call of an older exact-numeric member and what it
// must give (the rows come from tools/mkoldnumeric_cases.py).
#pragma once
#include <cstdint>

struct OldNumCase {
    const char *member;
    const char *src_hex;  // source bytes (for kel_setnumnull the substitute)
    int32_t srclen;
    int32_t dstlen;
    int32_t precision;    // the conversions to a numeric and the setter only
    int32_t scale;
    const char *expect;   // destination bytes from 0: "??" open, "ee" untouched; the rest untouched
    int32_t result;
};
