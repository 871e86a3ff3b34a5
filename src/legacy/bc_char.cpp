// bc_char.cpp - the no-bounds conversions of character text to every number,
// money, bit, date and text kind.  The rules are those of
// legacy/kelnb_text.h; the cells are this source's rows of
// kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_char")

#include "legacy/kelnb_text.h"

#define KELNB_SOURCE_CHAR EMIT
#include "legacy/kelnb_members.def"
