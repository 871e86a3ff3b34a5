// bc_bit.cpp - the no-bounds conversions of bits (one byte, 0 or 1) to every
// number and text kind.  The rules are those of legacy/kelnb_conv.h; the
// cells are this source's rows of kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_bit")

#include "legacy/kelnb_conv.h"

#define KELNB_SOURCE_BIT EMIT
#include "legacy/kelnb_members.def"
