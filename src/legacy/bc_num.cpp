// bc_num.cpp - the no-bounds conversions of exact numerics to every number and text
// kind.  The rules are those of legacy/kelnb_mnum.h; the cells are this
// source's rows of kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_num")

#include "legacy/kelnb_mnum.h"

#define KELNB_MNUM_SOURCE_NUM EMIT
#include "legacy/kelnb_members.def"
