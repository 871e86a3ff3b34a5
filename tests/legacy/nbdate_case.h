// nbdate_case.h - one call of a no-bounds member of a date or time source
// and what it must give (the rows come from tools/mknbdate_cases.py).
#pragma once
#include <cstdint>

struct NbDateCase {
    const char *member;
    const char *src_hex;  // source bytes, the form's full size
    uint32_t style;       // context date style
    int32_t names;        // context short month names: 0 none, 1 English, 2 French (UTF-8)
    int32_t maxlength;    // destination maximum length
    uint32_t flags;       // context format flags
    const char *expect;   // destination bytes from 0; the rest untouched
    int32_t length;       // destination length afterwards, 12345: untouched
    int32_t code;
};
