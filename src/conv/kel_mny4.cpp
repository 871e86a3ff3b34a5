// kel_mny4.cpp - conversions of 4-byte money (datatype 15: a signed 32-bit
// count of ten-thousandths) to every number, text and binary kind.  The
// rules are those of kel_mnyconv.h; the cells are this source's rows of
// kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_mny4")

#include "conv/kel_mnyconv.h"

#define KEL_MNY_SOURCE_MNY4 EMIT
#include "conv/kel_members.def"
