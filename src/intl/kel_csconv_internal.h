// kel_csconv_internal.h - the short road of the character-set engine into
// UTF-16 (kel_csconv.cpp), for the conversions of character text into the
// UTF-16 text types.
//
// Those conversions carry character text into UTF-8 under the context's
// UTF-8 locale and then into UTF-16.  Where the engine would take the
// Unicode library for that first step, the text goes into UTF-16 through a
// converter kept for its set instead, skipping both UTF-8 passes and the
// handle a call would open; the road is taken only where its units are the
// ones the two steps give, and declines everything else.
#ifndef KEL_CSCONV_INTERNAL_H
#define KEL_CSCONV_INTERNAL_H

#include <cstdint>

#include "kel_intl.h"

namespace kel::intl {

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

}  // namespace kel::intl

#endif  // KEL_CSCONV_INTERNAL_H
