// kel_bit.cpp - conversions of the bit (datatype 11: one byte, 0 or 1;
// any other byte gives -107 with nothing written) to every number, text
// and binary kind.  The rules are those
// of kel_numconv.h; the cells are this source's rows of kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_bit")

#include "conv/kel_numconv.h"

#define KEL_NUM_SOURCE_BIT EMIT
#include "conv/kel_members.def"
