// bc_datea.cpp - the no-bounds conversions of the datea (a day number alone)
// to the other date and time forms and to text.  The rules are those of
// legacy/kelnb_dateconv.h; the cells are this source's rows of
// kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_datea")

#include "legacy/kelnb_dateconv.h"

#define KELNB_DATE_SOURCE_DATEA EMIT
#include "legacy/kelnb_members.def"
