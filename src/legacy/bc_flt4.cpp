// bc_flt4.cpp - the no-bounds conversions of 4-byte floats (IEEE single) to
// every number and text kind.  The rules are those of
// legacy/kelnb_fltconv.h; the cells are this source's rows of
// kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_flt4")

#include "legacy/kelnb_fltconv.h"

#define KELNB_SOURCE_FLT4 EMIT
#include "legacy/kelnb_members.def"
