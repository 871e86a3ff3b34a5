// bc_bin.cpp - the no-bounds conversions of binary images to bit, exact
// numerics and the date and time forms.  The rules are those of
// legacy/kelnb_text.h; the cells are this source's rows of
// kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_bin")

#include "legacy/kelnb_text.h"

#define KELNB_SOURCE_BIN EMIT
#include "legacy/kelnb_members.def"
