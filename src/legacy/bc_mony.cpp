// bc_mony.cpp - the no-bounds conversions of 8-byte money to every number
// and text kind.  The rules are those of legacy/kelnb_mnum.h; the cells are
// this source's rows of kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_mony")

#include "legacy/kelnb_mnum.h"

#define KELNB_MNUM_SOURCE_MONEY EMIT
#include "legacy/kelnb_members.def"
