// kel_i1.cpp - conversions of 1-byte integers (datatype 6: an unsigned
// byte, 0 to 255) to every number, text and binary kind.  The rules are those
// of kel_numconv.h; the cells are this source's rows of kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_i1")

#include "conv/kel_numconv.h"

#define KEL_NUM_SOURCE_I1 EMIT
#include "conv/kel_members.def"
