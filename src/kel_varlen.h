// kel_varlen.h - the one reader of the length word of a varchar or a
// varbinary, shared by the conversions and the character-set engine.
//
// The word is a signed 16-bit count in the value's first two bytes, read
// with memcpy (a caller's value need not be aligned).  Only 0 to 256 is a
// length; anything else is a broken value that no reader may follow.
#ifndef KEL_VARLEN_H
#define KEL_VARLEN_H

#include <cstdint>
#include <cstring>

#include "kel_datafmt.h"

namespace kel {

// The text of a varchar (or the bytes of a varbinary) and their count.
struct VarText {
    const char *text;
    int32_t len;  // [0, 256]
};

// False for a length word outside 0 to 256; `out` is then left alone.
inline bool var_text(const void *value, VarText *out) {
    int16_t word;
    std::memcpy(&word, value, sizeof word);
    if (word < 0 || word > KEL_VAR_MAXLEN) return false;
    out->text = static_cast<const char *>(value) + sizeof word;
    out->len = word;
    return true;
}

// Stores a length word (0 to 256) at the start of a varchar or varbinary.
inline void var_set_len(void *value, int32_t len) {
    const auto word = static_cast<int16_t>(len);
    std::memcpy(value, &word, sizeof word);
}

}  // namespace kel

#endif  // KEL_VARLEN_H
