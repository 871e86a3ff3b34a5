// bc_timea.cpp - the no-bounds conversions of the timea (1/300-second ticks
// since midnight) to the other date and time forms and to text.  The rules
// are those of legacy/kelnb_dateconv.h; the cells are this source's rows of
// kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_timea")

#include "legacy/kelnb_dateconv.h"

#define KELNB_DATE_SOURCE_TIMEA EMIT
#include "legacy/kelnb_members.def"
