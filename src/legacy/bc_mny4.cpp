// bc_mny4.cpp - the no-bounds conversions of 4-byte money to every number and text
// kind.  The rules are those of legacy/kelnb_mnum.h; the cells are this
// source's rows of kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_mny4")

#include "legacy/kelnb_mnum.h"

#define KELNB_MNUM_SOURCE_MNY4 EMIT
#include "legacy/kelnb_members.def"
