// bc_dat4.cpp - the no-bounds conversions of the date4 (a day number from
// 1900-01-01 and minutes since midnight, 16 bits each) to the other date and
// time forms and to text.  The rules are those of legacy/kelnb_dateconv.h;
// the cells are this source's rows of kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_dat4")

#include "legacy/kelnb_dateconv.h"

#define KELNB_DATE_SOURCE_DATE4 EMIT
#include "legacy/kelnb_members.def"
