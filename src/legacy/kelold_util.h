// kelold_util.h - what every member of the older conversion interface
// shares: the room each text form gives its text, the length word of the
// varying forms, the defaults of the optional extras, and the padding and
// hexadecimal utilities.  Internal to the library; the four utilities that
// earlier callers use are exported from oldutil.cpp over these.
//
// Lengths are signed 32-bit counts of bytes.  No routine here allocates,
// and every writer stays inside the room its contract names.
#ifndef KELOLD_UTIL_H
#define KELOLD_UTIL_H

#include <cstdint>
#include <cstring>
#include <limits>

#include "intl/kel_dtnames_builtin.h"
#include "kel_charattr.h"
#include "kel_ctype.h"
#include "kel_dtnames.h"
#include "kel_internal.h"
#include "kel_oldconv.h"

namespace kel::old {

// ---- Rooms of the text forms ------------------------------------------

// The room a text form leaves for the text itself.
struct Room {
    bool unbounded;  // the text is written whole
    int32_t bytes;   // [0, INT32_MAX - 1] when bounded
};

// char and varychar: the destination length is the room; -1 is unbounded.
// Other negative lengths leave no room (members that treat them otherwise
// say so).
constexpr Room char_room(int32_t dstlen) {
    if (dstlen == -1) return {true, 0};
    return {false, dstlen < 0 ? 0 : dstlen};
}

// string and ntbstring: one byte goes to the NUL, so a length of 1 leaves
// no room at all (never "unbounded"); a length below 1 is unbounded.
constexpr Room string_room(int32_t dstlen) {
    if (dstlen < 1) return {true, 0};
    return {false, dstlen - 1};
}

constexpr bool fits(Room room, int64_t text_len) { return room.unbounded || text_len <= room.bytes; }

// ---- Length words -------------------------------------------------------

inline constexpr int32_t kVaryMax = KEL_VARY_MAXLEN;
inline constexpr int32_t kLenWordBytes = 2;

// The length word of a varying form, read as a signed 16-bit number in
// machine byte order.
inline int16_t load_len_word(const void *rec) {
    int16_t n;
    std::memcpy(&n, rec, sizeof n);
    return n;
}

// Stores a count in a length word.  A count above 32767 cannot be held:
// it is stored as 32767 and false returned, so that the caller cuts its
// bytes to match and reports the cut; a negative count is stored as 0.
inline bool store_len_word(void *rec, int32_t count) {
    bool whole = count <= kVaryMax;
    int16_t n = int16_t(count < 0 ? 0 : (whole ? count : kVaryMax));
    std::memcpy(rec, &n, sizeof n);
    return whole;
}

inline unsigned char *vary_bytes(void *rec) { return static_cast<unsigned char *>(rec) + kLenWordBytes; }
inline const unsigned char *vary_bytes(const void *rec) {
    return static_cast<const unsigned char *>(rec) + kLenWordBytes;
}

// The byte count of a varychar or varybin source: its length word, but
// never more than the caller's srclen, so that nothing past the record the
// caller describes is read.  0 is a null value (a word of 0, or no srclen);
// a negative word is refused with KEL_OLD_DOMAIN.  Every member with a
// varying source reads its length here.
inline int32_t vary_source_len(const void *rec, int32_t srclen) {
    const int16_t word = load_len_word(rec);
    if (word < 0) return KEL_OLD_DOMAIN;
    return word < srclen ? word : (srclen < 0 ? 0 : srclen);
}

// ---- Optional extras ------------------------------------------------------

// Twelve full month names, January first; null takes "January" to
// "December".
inline const char *const *months_or_default(const char *const *months) {
    return months != nullptr ? months : kel__get_months();
}
// Twelve short month names; null takes "Jan" to "Dec".
inline const char *const *shortmonths_or_default(const char *const *months) {
    return months != nullptr ? months : kel__get_shortmonths();
}
// A date order id, 1 mdy to 6 dym; a negative id takes the default, 1.
inline int32_t dateorder_or_default(int32_t id) { return id < 0 ? kel__get_dateorder_id() : id; }
// Character attributes; null takes the built-in code page 850 descriptor.
inline const kel_char_attrib *charattrib_or_default(const kel_char_attrib *attrib) {
    return attrib != nullptr ? attrib : kel_get_charattrib();
}

// ---- Padding and hexadecimal utilities -----------------------------------

inline constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace kel::old

// Writes blanks from offset `written` up to `field_len`; nothing when
// `written` is not below `field_len` (a field length of -1 pads nothing).
inline void kel__padchar(char *buf, int32_t field_len, int32_t written) {
    KEL_DEBUG_REQUIRE(written >= 0);
    if (written < field_len) std::memset(buf + written, ' ', size_t(field_len - written));
}

// For a field length of 1 or more: blanks from `written` up to
// field_len - 1, then one NUL at max(written, field_len - 1).  For a
// smaller field length: one NUL at `written`.
inline void kel__padstring(char *buf, int32_t field_len, int32_t written) {
    KEL_DEBUG_REQUIRE(written >= 0);
    if (field_len < 1) {
        buf[written] = '\0';
        return;
    }
    int32_t text_end = field_len - 1;
    if (written < text_end) {
        std::memset(buf + written, ' ', size_t(text_end - written));
        buf[text_end] = '\0';
    } else {
        buf[written] = '\0';
    }
}

// Writes each source byte as two lower-case hexadecimal digits, no
// terminator.  A room of 0 or -1 is unbounded; otherwise a pair goes in only
// while the room left is above 1.  Returns twice the bytes converted when
// every source byte was written, else -1 with the pairs written left in
// place.  A source too long for its digit count to fit the result (above
// 2^30 - 1 bytes) is converted as far as that count and gives -1.
inline int32_t kel__bintohex(const unsigned char *src, int32_t srclen, char *dst, int32_t room) {
    constexpr int32_t kMaxBytes = std::numeric_limits<int32_t>::max() / 2;
    int32_t n = srclen < 0 ? 0 : srclen;
    int32_t fit = n < kMaxBytes ? n : kMaxBytes;
    if (room != 0 && room != -1) {
        int32_t pairs = room > 1 ? room / 2 : 0;  // pairs while the room left is above 1
        if (pairs < fit) fit = pairs;
    }
    for (int32_t i = 0; i < fit; ++i) {
        dst[2 * i] = kel::old::kHexDigits[src[i] >> 4];
        dst[2 * i + 1] = kel::old::kHexDigits[src[i] & 0x0f];
    }
    return fit == n ? 2 * n : -1;
}

// Trims trailing, then leading white space (kel_isspace) and then a leading
// "0x" or "0X" from the text at *text of *len bytes, moving the caller's
// pointer and length; returns the bytes the remaining digits make, half the
// digit count rounded up.  A negative length counts as 0.
inline int32_t kel__hexlen(const char **text, int32_t *len) {
    const char *p = *text;
    int32_t n = *len < 0 ? 0 : *len;
    while (n > 0 && kel_isspace(static_cast<unsigned char>(p[n - 1]))) --n;
    while (n > 0 && kel_isspace(static_cast<unsigned char>(*p))) {
        ++p;
        --n;
    }
    if (n >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        n -= 2;
    }
    *text = p;
    *len = n;
    return n / 2 + n % 2;
}

// Moves the first `count` bytes of buf one place towards the end (byte i to
// i + 1, the last byte first); count + 1 bytes of room.  A count of 0 or
// below does nothing.
inline void kel__shiftright1(unsigned char *buf, int32_t count) {
    if (count > 0) std::memmove(buf + 1, buf, size_t(count));
}

#endif  // KELOLD_UTIL_H
