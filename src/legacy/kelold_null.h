// kelold_null.h - the null setters of the older conversion interface: the
// shared rules, and KELOLD_NULL_EMIT, which oldconv.cpp applies to this
// family's rows of kelold_members.def to define the members.
//
// A setter writes a null value into a destination of its form: the
// caller's substitute when one is given (a non-null pointer and a length
// other than 0), else the form's default.  One rule serves each kind of
// form:
//   Fixed      exactly the value's size from the substitute (its length
//              only tested for 0) or zero bytes; dstlen is not read
//   Char       the substitute blank-padded to dstlen, or blanks; -1 is
//              unbounded, a dstlen below -1 leaves no room
//   String     the substitute, blank-padded to dstlen - 1, then a NUL;
//              a dstlen below 1 is unbounded
//   Ntbstring  the substitute then a NUL; a dstlen below 1 is unbounded
//   Binary     the substitute zero-filled to dstlen, or zero bytes; a
//              dstlen below 1 is unbounded
//   Varying    a length word, then the substitute; dstlen is the room
//              after the length word (-1 unbounded, other values below 1
//              no room), and a length word never counts more than 32767
// A substitute the destination cannot hold whole gives -5 with as much of
// it as fits written (and, for string and ntbstring, the NUL; for the
// varying forms a length word counting the bytes placed).  A negative
// substitute length is a substitute nothing can hold: -5, no byte of it
// copied.  No result is negative other than -5.
#ifndef KELOLD_NULL_H
#define KELOLD_NULL_H

#include <cstdint>
#include <cstring>

#include "legacy/kelold_num.h"
#include "legacy/kelold_util.h"

namespace kel::old::nullset {

enum class Rule { Fixed, Char, String, Ntbstring, Binary, Varying };

inline bool given(const void *subst, int32_t substlen) { return subst != nullptr && substlen != 0; }

// Fixed-size forms: the caller's substitute holds a whole value.
inline int32_t set_fixed(void *dst, const void *subst, int32_t substlen, int32_t size) {
    if (given(subst, substlen))
        std::memcpy(dst, subst, size_t(size));
    else
        std::memset(dst, 0, size_t(size));
    return size;
}

inline int32_t set_char(char *dst, int32_t dstlen, const void *subst, int32_t substlen) {
    const Room room = char_room(dstlen);
    if (!given(subst, substlen)) {
        kel__padchar(dst, room.unbounded ? -1 : room.bytes, 0);
        return 0;
    }
    if (substlen < 0) return KEL_OLD_NULLSUBST;
    if (!fits(room, substlen)) {
        std::memcpy(dst, subst, size_t(room.bytes));  // the first dstlen bytes, no padding
        return KEL_OLD_NULLSUBST;
    }
    std::memcpy(dst, subst, size_t(substlen));
    if (!room.unbounded) kel__padchar(dst, room.bytes, substlen);
    return substlen;
}

// string and ntbstring share all but the padding.  The text length of a
// whole substitute is measured up to its first NUL.
template <bool Pad>
inline int32_t set_string(char *dst, int32_t dstlen, const void *subst, int32_t substlen) {
    const Room room = string_room(dstlen);
    if (!given(subst, substlen)) {
        if (Pad)
            kel__padstring(dst, dstlen, 0);
        else
            dst[0] = '\0';
        return 0;
    }
    if (substlen < 0) {
        dst[0] = '\0';
        return KEL_OLD_NULLSUBST;
    }
    if (!fits(room, substlen)) {
        std::memcpy(dst, subst, size_t(room.bytes));
        dst[room.bytes] = '\0';
        return KEL_OLD_NULLSUBST;
    }
    std::memcpy(dst, subst, size_t(substlen));
    dst[substlen] = '\0';
    const void *nul = std::memchr(dst, '\0', size_t(substlen));
    const int32_t text_len = nul == nullptr ? substlen : int32_t(static_cast<const char *>(nul) - dst);
    if (Pad) kel__padstring(dst, dstlen, text_len);
    return text_len;
}

// A substitute is copied by the number family's rule for bytes into
// binary (kel_anytobinary): a dstlen below 1 is unbounded, a shorter room
// takes its dstlen bytes unpadded, a longer one is zero-filled; the cut
// is this family's code.
inline int32_t set_binary(unsigned char *dst, int32_t dstlen, const void *subst, int32_t substlen) {
    if (!given(subst, substlen)) {
        if (dstlen >= 1) std::memset(dst, 0, size_t(dstlen));
        return 0;
    }
    if (substlen < 0) return KEL_OLD_NULLSUBST;
    const int32_t n = kel::oldnum::bytes_to_binary(subst, substlen, dst, dstlen);  // substlen, or -1 cut
    return n == KEL_OLD_OVERFLOW ? KEL_OLD_NULLSUBST : n;
}

// varychar and varybin: the room after the length word, and never more
// than the length word counts.
inline int32_t set_varying(void *dst, int32_t dstlen, const void *subst, int32_t substlen) {
    if (!given(subst, substlen)) {
        store_len_word(dst, 0);
        return 0;
    }
    if (substlen < 0) {
        store_len_word(dst, 0);
        return KEL_OLD_NULLSUBST;
    }
    const Room room = char_room(dstlen);
    const int32_t cap = room.unbounded || room.bytes > kVaryMax ? kVaryMax : room.bytes;
    const int32_t placed = substlen < cap ? substlen : cap;
    std::memcpy(vary_bytes(dst), subst, size_t(placed));
    store_len_word(dst, placed);
    return placed == substlen ? placed : KEL_OLD_NULLSUBST;
}

template <Rule R, int32_t Size>
inline int32_t run(void *dst, int32_t dstlen, const void *subst, int32_t substlen) {
    if constexpr (R == Rule::Fixed) {
        static_assert(Size > 0, "a fixed-size setter names its size");
        return set_fixed(dst, subst, substlen, Size);
    } else if constexpr (R == Rule::Char) {
        return set_char(static_cast<char *>(dst), dstlen, subst, substlen);
    } else if constexpr (R == Rule::String) {
        return set_string<true>(static_cast<char *>(dst), dstlen, subst, substlen);
    } else if constexpr (R == Rule::Ntbstring) {
        return set_string<false>(static_cast<char *>(dst), dstlen, subst, substlen);
    } else if constexpr (R == Rule::Binary) {
        return set_binary(static_cast<unsigned char *>(dst), dstlen, subst, substlen);
    } else {
        return set_varying(dst, dstlen, subst, substlen);
    }
}

}  // namespace kel::old::nullset

// One row: (name, NULLSET, rule, size); size is the value's byte count for
// the Fixed rule and 0 for the others.
#define KELOLD_NULL_EMIT(name, shape, rule, size)                                                        \
    extern "C" KEL_API int32_t name(void *dst, int32_t dstlen, const void *subst, int32_t substlen) {   \
        return kel::old::nullset::run<kel::old::nullset::Rule::rule, size>(dst, dstlen, subst, substlen); \
    }

#endif  // KELOLD_NULL_H
