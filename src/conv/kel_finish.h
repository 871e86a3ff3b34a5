// kel_finish.h - the result finishers as the conversion families call them
// inside the library: the character finisher with the attributes of the
// destination's set, so that a terminator written into a full room never
// lands inside a multibyte character.
#ifndef KEL_FINISH_H
#define KEL_FINISH_H

#include <cstdint>

#include "kel_charattr.h"
#include "kel_datafmt.h"

namespace kel::finish {

// The single quote, which destination flag 0x20 doubles in character
// copies; kNoQuote when the text's quotes are not doubled.
inline constexpr int32_t kQuote = '\'';
inline constexpr int32_t kNoQuote = -1;

// kel__char_result_finish with the text's character attributes (null:
// single-byte): when a terminator must take the last byte of a full room,
// it goes at the start of the character that holds that byte.  `quote`
// names the one-byte character that the text holds doubled (kNoQuote when
// none): a pair of it gives its place whole, both bytes zeroed, so that a
// cut never leaves one of a pair behind.
int32_t char_result(int32_t len, const kel_datafmt *dst_fmt, void *buf, int32_t *result_len,
                    const kel_char_attrib *attr, int32_t quote);

// The byte length of the character at text[pos], never reaching past
// text[len - 1]: 1 without a length table or for an entry of 0.
int32_t char_width(const kel_char_attrib *attr, const char *text, int32_t pos, int32_t len);

}  // namespace kel::finish

#endif  // KEL_FINISH_H
