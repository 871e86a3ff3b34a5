// kel_csconv_internal.h - the direct roads of the character-set engine
// between a set and UTF-16 (kel_csconv.cpp), for the conversions between
// character text and the UTF-16 text types.
//
// Those conversions carry character text into UTF-8 under the context's
// UTF-8 locale and then into UTF-16, and UTF-16 text back through UTF-8.
// Where the engine would take the Unicode library for its step, the text
// goes between its set and UTF-16 at once instead, through the set's
// single-byte table or a converter kept for it, a piece at a time: no
// UTF-8 between and no buffer that grows with the text.  The roads are
// taken only where they give what the steps give, and decline everything
// else.
#ifndef KEL_CSCONV_INTERNAL_H
#define KEL_CSCONV_INTERNAL_H

#include <cstdint>

#include "kel_charattr.h"
#include "kel_intl.h"

namespace kel::intl {

// Whether the set of a descriptor (null: the built-in one) holds ASCII in
// 0x00 to 0x7F: each of those bytes reads as the code point of its value
// and each of those code points writes as that byte, in every position.
// Its converter says (the Unicode library finds it from the set's table,
// once per set); a set without a converter is decided by its description
// (ASCII's letters, digits and space where ASCII has them, each one
// byte).  Text of those bytes alone then reads the same in every such set,
// and is copied byte for byte.  Any thread may call it.
bool holds_ascii(const kel_char_attrib *attr);

// Whether the two entries hold text in one character set: one entry, one
// description, or two descriptions of one descriptor.  Text between such
// entries is copied, whatever else they differ in.
bool one_charset(const kel_intl_entry *a, const kel_intl_entry *b);

// What the road into UTF-16 wrote: the bytes (whole units), and whether
// the room cut the text or a unit the UTF-8 decoder refuses (U+FFFE,
// U+FFFF) stopped it.
struct Utf16Text {
    int32_t bytes;
    bool cut;
    bool invalid;
};

// Character text of len bytes (1 or more) in the set of src_fmt's locale
// (the context's default locale when it has none) into UTF-16 in dst
// (room bytes), as keln_charset_convert would carry it into the set of
// utf8_entry (the ctype entry of the context's UTF-8 locale) and the UTF-8
// decoder then into the room: the same units, cut after the whole
// characters that fit, stopped at a unit the decoder refuses.  One pass,
// a piece at a time, with nothing allocated.  True with *out; false, with
// nothing promised of dst, where the engine would take another road (one
// set on both sides, a routine registered for the pair, the process-wide
// handle, a set without a converter) or its converter fails.  Any thread
// may call it.
bool charset_to_utf16(kel_context *ctx, const kel_datafmt *src_fmt, const char *text, int32_t len,
                      const kel_intl_entry *utf8_entry, void *dst, int32_t room, Utf16Text *out);

// n UTF-16 units at `units` (their bytes, at any alignment), with no
// U+FFFE or U+FFFF among them and lone surrogates only where `lone` says,
// utf8_len bytes long in UTF-8 (a lone surrogate as the three bytes of its
// value), into the set of dst_fmt's locale (the context's default locale
// when it has none) in dst (room bytes), as keln_charset_convert would
// convert their UTF-8 form from the set of utf8_entry (the ctype entry of
// the context's UTF-8 locale) for the ctype category: the UTF-8 converter
// reads each of those three bytes as U+FFFD.  True with *code (1;
// -113 when the room cut the text after a whole character; 0 when the
// converter failed, *converted then 0) and *converted the bytes written,
// dst's other bytes as the engine leaves them; false, with nothing
// written, where the engine would take another road (one set on both
// sides, or two descriptions of one descriptor, which the member copies; a
// registered routine; the destination UTF-8; a set without a converter).
// One pass, a piece at a time, with nothing allocated.  Any thread may
// call it.
bool utf16_to_charset(kel_context *ctx, const kel_intl_entry *utf8_entry, const kel_datafmt *dst_fmt,
                      const void *units, int32_t n, bool lone, int32_t utf8_len, char *dst, int32_t room,
                      int32_t *code, int32_t *converted);

}  // namespace kel::intl

#endif  // KEL_CSCONV_INTERNAL_H
