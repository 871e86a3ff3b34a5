// bc_flt8.cpp - the no-bounds conversions of 8-byte floats (IEEE double) to
// every number and text kind.  The rules are those of
// legacy/kelnb_fltconv.h; the cells are this source's rows of
// kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_flt8")

#include "legacy/kelnb_fltconv.h"

#define KELNB_SOURCE_FLT8 EMIT
#include "legacy/kelnb_members.def"
