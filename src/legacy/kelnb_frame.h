// kelnb_frame.h - the routines the no-bounds members share (bc_intl.cpp):
// the two finishers and the refusal of character-set conversion.  Internal
// to the library.
#ifndef KELNB_FRAME_H
#define KELNB_FRAME_H

#include <cstdint>

#include "kel_nobounds.h"

// Pads a fixed-size or binary result: with flag 0x2 (which wins) zero
// bytes, else with 0x4 blanks, from the length up to the maximum length,
// which becomes the length.  Refuses no flags; always 1.  A negative length
// counts as 0.
int32_t kelnb__fixed_result_finish(const kelnb_conv_ctx *ctx, kelnb_value *dst);

// Terminates and pads a text result of dst->len_bytes bytes (a negative
// length counts as 0) in a room of dst->maxlen_bytes:
//   -101  the text does not fit, or flag 0x1 finds no room for its NUL;
//         nothing written
//   -106  0x2 with 0x4, or 0x4 with both 0x8 and 0x1; nothing written
//   1     0x2: zero bytes up to the room; 0x4: blanks after the text (with
//         0x8 before it: the caller wrote it into the last bytes of the
//         room), then with 0x1 a NUL in the last byte; the length becomes
//         the room.  Only 0x1: a NUL after the text, counted.
int32_t kelnb__char_result_finish(const kelnb_conv_ctx *ctx, kelnb_value *dst);

// A conversion between text values of different character-set identities,
// which the family does not make: reports the broken invariant (kel_bomb)
// and, when the abort mode lets the process go on, returns -115.
int32_t kelnb__intl_convert(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst);

#endif  // KELNB_FRAME_H
