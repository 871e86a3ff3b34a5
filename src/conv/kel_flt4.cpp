// kel_flt4.cpp - conversions of 4-byte floats (datatype 9, IEEE single)
// to every number, text and binary kind.  The rules are those of
// kel_fltconv.h; the cells are this source's rows of kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_flt4")

#include "conv/kel_fltconv.h"

#define KEL_FLT_SOURCE_FLT4 EMIT
#include "conv/kel_members.def"
