// kel_csconv_internal.h - the short roads of the character-set engine
// between a set and UTF-16 (kel_csconv.cpp), for the conversions between
// character text and the UTF-16 text types.
//
// Those conversions carry character text into UTF-8 under the context's
// UTF-8 locale and then into UTF-16, and UTF-16 text back through UTF-8.
// Where the engine would take the Unicode library for its step, the text
// goes between its set and UTF-16 through a converter kept for that set
// instead, skipping the UTF-8 passes and the handles and buffers a call
// would make; the roads are taken only where they give what the steps
// give, and decline everything else.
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

// The longest text the short road takes, in bytes (a varchar's text).
constexpr int32_t kDirectUtf16MaxLen = 256;

// Character text of len bytes (1 to kDirectUtf16MaxLen) in the set of
// src_fmt's locale (the context's default locale when it has none) into
// UTF-16 units in buf (room for len + 1 units), as keln_charset_convert
// would carry it into the set of utf8_entry (the ctype entry of the
// context's UTF-8 locale) and the UTF-8 decoder then into UTF-16.  True
// with *units the units written; false, with buf's contents unspecified
// and nothing else written, where the engine would take another road (one
// set on both sides, a routine registered for the pair, the process-wide
// handle, a set without a converter) or where the units would not come
// back unchanged from UTF-8 (surrogates, U+FFFE, U+FFFF, a converter that
// fails).  Any thread may call it.
bool charset_to_utf16(kel_context *ctx, const kel_datafmt *src_fmt, const char *text, int32_t len,
                      const kel_intl_entry *utf8_entry, char16_t *buf, int32_t *units);

// Whether every unit of u[0, n) comes back unchanged from UTF-8 on the
// roads into and out of UTF-16: none is a surrogate, U+FFFE or U+FFFF.
bool plain_utf16(const char16_t *u, int32_t n);

// The most bytes the short road out of UTF-16 writes (a room above it
// takes the engine's road).
constexpr int32_t kDirectFromUtf16MaxRoom = 1024;

// UTF-16 units u[0, n), plain as plain_utf16 says and utf8_len bytes
// long in UTF-8, into the set of
// dst_fmt's locale (the context's default locale when it has none) in
// dst (room bytes, at most kDirectFromUtf16MaxRoom), as
// keln_charset_convert would convert their UTF-8 form from the set of
// utf8_entry (the ctype entry of the context's UTF-8 locale) for the
// ctype category.  True with *code (1, or -113 when the room cut the
// text after a whole character) and *converted the bytes written, no
// byte past them touched; false, with nothing written, where the engine
// would take another road (one set on both sides, or two descriptions of
// one descriptor, which the member copies; a registered routine; the
// destination UTF-8; a set without a converter) or its converter fails.  Any thread may call it.
bool utf16_to_charset(kel_context *ctx, const kel_intl_entry *utf8_entry, const kel_datafmt *dst_fmt,
                      const char16_t *u, int32_t n, int32_t utf8_len, char *dst, int32_t room, int32_t *code,
                      int32_t *converted);

}  // namespace kel::intl

#endif  // KEL_CSCONV_INTERNAL_H
