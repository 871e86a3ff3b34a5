// kel_cspieces.h - text of any length between a character set and UTF-16,
// through buffers of a fixed size: the tables of the single-byte sets, a
// source of UTF-16 units read in pieces, and the writers of those units
// into a room (UTF-16, UTF-8, a single-byte set, a set's converter), for
// the character-set engine's roads through UTF-16 (kel_csconv.cpp).
//
// Each writer gives what the engine's steps give for the whole text at
// once: the same units and bytes, the same cut at a short room, the same
// substitutes.  Nothing here allocates per call; the tables are made once
// per set and shared read-only by every thread.
#ifndef KEL_CSPIECES_H
#define KEL_CSPIECES_H

#include <cstddef>
#include <cstdint>

#include "tbxunic.h"

namespace kel::intl::pieces {

// The engine's substitutes on a handle out of UTF-16: '?' for a character
// the set lacks, "??" in a set whose characters are all two bytes.
void set_engine_substitutes(uniconv_handle *h);

// The tables of a single-byte set, read from its converter: the unit each
// byte reads as, and the byte each UTF-16 unit writes as (two stages: the
// unit's high byte chooses a block of 256 bytes).  The blocks of the
// surrogates hold what a lone surrogate writes as; a pair, a character
// above U+FFFF, writes as pair_byte.
struct SingleByte {
    char16_t unit[256];            // byte -> the unit it reads as, wherever it stands
    uint8_t block_of[256];         // unit >> 8 -> its block of `blocks`
    const uint8_t (*blocks)[256];  // [block][unit & 0xFF] -> the byte it writes as
    uint8_t pair_byte;             // what a pair of surrogates writes as
    bool refuses_cut_pair;         // a text that ends with a high half is refused (else: a lone one)
    bool plain;                    // no byte reads as a surrogate, U+FFFE or U+FFFF
    // The bytes that do not read as the unit of their own value all lie in
    // [odd_first, odd_first + odd_count): 0x80 to 0x9F in windows-1252,
    // none in ISO 8859-1, 0x80 to 0xFF in a DOS code page.
    uint8_t odd_first;
    uint16_t odd_count;
    // Where odd_count is at most 32, how the unit of each byte odd_first + k
    // differs from the byte's own value: its low byte XOR the byte, and its
    // high byte (both zero past odd_count).
    uint8_t odd_low[32];
    uint8_t odd_high[32];
    uint8_t utf8[256][4];          // byte -> the UTF-8 form of its unit (a surrogate's: U+FFFD's), its length last

    uint8_t byte_of(char16_t u) const { return blocks[block_of[u >> 8]][u & 0xFF]; }
    // Whether 0x00 to 0x7F read as themselves: no odd byte below 0x80.
    bool ascii_as_is() const { return odd_count == 0 || odd_first >= 0x80; }
};

// The units that n bytes at b read as by the table t (null: each byte as
// the unit of its value), written at d (any alignment) in the machine's
// byte order.
void widen_bytes(const SingleByte *t, const unsigned char *b, void *d, int32_t n);

// The tables of a row of kel_charset_table, made on first use from the
// row's converter (handles opened and set as the engine's own), or null
// when the row's set is not single-byte, has no converter or the tables
// cannot be made.  Any thread may call it.
const SingleByte *single_byte(int32_t row);

// The byte each byte of the set of src_row becomes in the set of
// dst_row, both single-byte (256 bytes, made on first use), or null.
const uint8_t *byte_to_byte(int32_t src_row, int32_t dst_row);

// UTF-16 units read in pieces: a text in a set, through its single-byte
// table or a converter handle (to UTF-16), or UTF-16 units as they stand
// (their bytes in the machine's order, at any alignment).  The source
// reads at most `limit` units, as a buffer of limit + 1 units holds them
// with a terminating zero: whole units, never the high half of a pair
// alone.  A piece never ends between the two halves of a pair.
class Units {
public:
    static Units of_table(const SingleByte &t, const char *text, int32_t len);
    static Units of_handle(uniconv_handle *h, const char *text, int32_t len);
    // UTF-16 units as they stand; with lone_as_three, a lone surrogate is
    // handed out as three U+FFFD (what its UTF-8 form reads as).
    static Units of_utf16(const void *units, int32_t n, bool lone_as_three = false);

    void set_limit(int32_t limit) { limit_ = limit; }
    // The next piece into buf (cap units, at least 2): the units written,
    // 0 at the end of the text or the limit, or after a failure.
    int32_t next(char16_t *buf, int32_t cap);
    // The source from its start again.
    void rewind();
    bool failed() const { return failed_; }
    // Whether the limit stopped the text before its end.
    bool limited() const { return limited_; }
    int32_t read() const { return read_; }  // units handed out so far
    // Whether the text has no units left to hand out.
    bool at_end() const {
        if (failed_ || limited_) return true;
        if (has_carry_) return false;
        return kind_ == Kind::HANDLE ? done_ : pos_ >= len_;
    }
    // The caller's own units, where the source hands them out as they
    // stand (UTF-16, no lone surrogate taken as three), none read yet and
    // the limit past them: their bytes (at any alignment), *n their number;
    // else null.  A writer may then read them in place.
    const void *unread_units(int32_t *n) const {
        if (kind_ != Kind::UTF16 || lone_as_three_ || pos_ != 0 || has_carry_ || limit_ < len_) return nullptr;
        *n = len_;
        return text_;
    }
    // The same for a text read through a single-byte table: its bytes,
    // *len their number and *t the table; else null.
    const char *unread_bytes(const SingleByte **t, int32_t *len) const {
        if (kind_ != Kind::TABLE || pos_ != 0 || has_carry_ || limit_ < len_) return nullptr;
        *t = table_;
        *len = len_;
        return static_cast<const char *>(text_);
    }
    // The same for a text read through a converter handle, which is
    // reset: its bytes, *len their number and *h the handle; else null.
    // A caller that converts the whole text itself then tells the source
    // with units_taken(n) (n the units it made), and may check them
    // against limit().
    const char *unread_handle_text(uniconv_handle **h, int32_t *len) const {
        if (kind_ != Kind::HANDLE || pos_ != 0 || has_carry_ || done_ || failed_) return nullptr;
        *h = handle_;
        *len = len_;
        return static_cast<const char *>(text_);
    }
    void units_taken(int32_t n) {
        pos_ = len_;
        done_ = true;
        read_ = n;
    }
    int32_t limit() const { return limit_; }

private:
    enum class Kind { TABLE, HANDLE, UTF16 };
    Units(Kind kind, const void *text, int32_t len) : kind_(kind), text_(text), len_(len) {}
    int32_t raw(char16_t *buf, int32_t cap);

    Kind kind_;
    const void *text_;
    int32_t len_;                       // bytes (TABLE, HANDLE) or units (UTF16)
    const SingleByte *table_ = nullptr;
    uniconv_handle *handle_ = nullptr;
    int32_t pos_ = 0;                   // bytes or units read of text_
    int32_t limit_ = INT32_MAX;
    int32_t read_ = 0;
    char16_t carry_ = 0;                // a high half held for the next piece
    bool has_carry_ = false;
    bool done_ = false;                 // the converter has written the whole text
    bool failed_ = false;
    bool limited_ = false;
    bool lone_as_three_ = false;
};

// What a writer produced: its code (1; -113 when the room cut the text
// after a whole character; 0 the converter failed) and the bytes written.
struct Written {
    int32_t code;
    int32_t bytes;
};

// The units into a UTF-16 room of `room` bytes as the UTF-8 decoder writes
// their UTF-8 form (a lone surrogate is U+FFFD there): whole characters,
// stopping at U+FFFE or U+FFFF (`invalid`, the units before written).
struct Utf16Written {
    int32_t bytes;
    bool cut;
    bool invalid;
    bool failed;  // the source failed; nothing is to be used
};
Utf16Written to_utf16_room(Units &src, void *dst, int32_t room);

// The units as UTF-8 into dst (room bytes), whole characters, a lone
// surrogate as U+FFFD.
Written to_utf8_room(Units &src, char *dst, int32_t room);

// The units into a single-byte set, a byte a character.
Written to_table_room(Units &src, const SingleByte &t, char *dst, int32_t room);

// The units into the set of a converter handle (the engine's substitutes
// set on it), as uniconv_unistrToS writes them into room + 1 bytes: all of
// them, or the longest prefix of whole units whose bytes fit.  Bytes of dst
// past what is written keep what they held.
Written to_handle_room(Units &src, uniconv_handle *h, char *dst, int32_t room);

}  // namespace kel::intl::pieces

#endif  // KEL_CSPIECES_H
