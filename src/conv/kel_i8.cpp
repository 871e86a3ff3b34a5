// kel_i8.cpp - conversions of 8-byte signed integers (datatype 30; some
// members also accept 20) to every number, text and binary kind.  The rules are those
// of kel_numconv.h; the cells are this source's rows of kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_i8")

#include "conv/kel_numconv.h"

#define KEL_NUM_SOURCE_I8 EMIT
#include "conv/kel_members.def"
