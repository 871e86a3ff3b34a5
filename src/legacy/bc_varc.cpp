// bc_varc.cpp - the no-bounds conversions of varchar text to every number,
// money, bit and text kind, date4 and datetime.  The rules are those of
// legacy/kelnb_text.h; the cells are this source's rows of
// kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_varc")

#include "legacy/kelnb_text.h"

#define KELNB_SOURCE_VARCHAR EMIT
#include "legacy/kelnb_members.def"
