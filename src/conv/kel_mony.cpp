// kel_mony.cpp - conversions of 8-byte money (datatype 14: a signed high
// word and an unsigned low word, a count of ten-thousandths) to every
// number, text and binary kind.  The rules are those of kel_mnyconv.h; the
// cells are this source's rows of kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_mony")

#include "conv/kel_mnyconv.h"

#define KEL_MNY_SOURCE_MONEY EMIT
#include "conv/kel_members.def"
