// kelold_num.h - the older conversions of numbers, bits and raw bytes: the
// shared rules, and KELOLD_NUM_EMIT, which oldconv.cpp applies to this
// family's rows of kelold_members.def to define the members.
#ifndef KELOLD_NUM_H
#define KELOLD_NUM_H

#include "legacy/kelold_util.h"

#define KELOLD_NUM_EMIT(name, shape, ...)

#endif  // KELOLD_NUM_H
