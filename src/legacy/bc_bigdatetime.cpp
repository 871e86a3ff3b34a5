// bc_bigdatetime.cpp - the no-bounds conversions of the bigdatetime
// (microseconds since the start of year 0) to the other date and time forms
// and to text.  The rules are those of legacy/kelnb_dateconv.h; the cells
// are this source's rows of kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_bigdatetime")

#include "legacy/kelnb_dateconv.h"

#define KELNB_DATE_SOURCE_BIGDATETIME EMIT
#include "legacy/kelnb_members.def"
