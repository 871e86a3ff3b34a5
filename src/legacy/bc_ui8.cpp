// bc_ui8.cpp - the no-bounds conversions of 8-byte unsigned integers to every
// number and text kind.  The rules are those of legacy/kelnb_conv.h; the
// cells are this source's rows of kelnb_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_ui8")

#include "legacy/kelnb_conv.h"

#define KELNB_SOURCE_UI8 EMIT
#include "legacy/kelnb_members.def"
