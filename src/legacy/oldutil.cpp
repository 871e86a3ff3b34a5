// oldutil.cpp - the byte and padding utilities of the older conversion
// interface that earlier callers reach by name: a forward byte copy, a
// zero fill, the cut of trailing blanks to a NUL-terminated string and the
// two hexadecimal digits of a byte.  The internal utilities and the rules
// of the forms are in legacy/kelold_util.h.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\oldutil")

#include "legacy/kelold_util.h"

#include <cstddef>

extern "C" {

// Forwards, one byte at a time, so that an overlapping destination above
// the source repeats its first bytes as earlier callers expect.  Nothing
// for a count of 0 or below.  Thread-safe.
KEL_API void kel_bmove(const void *src, void *dst, int32_t count) {
    const auto *from = static_cast<const unsigned char *>(src);
    auto *to = static_cast<unsigned char *>(dst);
    for (int32_t i = 0; i < count; ++i) to[i] = from[i];
}

// count zero bytes at p; nothing for a count of 0 or below (a negative
// count is never taken as a huge unsigned one).  Thread-safe.
KEL_API void kel__bzero(void *p, int32_t count) {
    if (count > 0) std::memset(p, 0, size_t(count));
}

// Keeps the first byte whatever it holds, then everything up to the last
// non-blank; the NUL follows.  Needs len + 1 bytes of room (1 for a len of
// 0 or below).  Returns the NUL's address.  Thread-safe.
KEL_API char *kel__padntbstring(char *buf, int32_t len) {
    int32_t keep = len < 1 ? 0 : len;
    while (keep > 1 && buf[keep - 1] == ' ') --keep;
    buf[keep] = '\0';
    return buf + keep;
}

// Two lower-case digits, high nibble first, no terminator.  Thread-safe.
KEL_API void kel_prhex(const unsigned char *byte, char *out) {
    out[0] = kel::old::kHexDigits[*byte >> 4];
    out[1] = kel::old::kHexDigits[*byte & 0x0f];
}

}  // extern "C"

static_assert(sizeof(kel_varychar) == 2 + KEL_VARY_MAXLEN + 1, "kel_varychar: length word, bytes, padding");
static_assert(offsetof(kel_varychar, str) == 2, "kel_varychar text follows the length word");
static_assert(offsetof(kel_varybin, array) == 2, "kel_varybin bytes follow the length word");
