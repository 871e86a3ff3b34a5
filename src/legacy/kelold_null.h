// kelold_null.h - the older conversions of the null setters of every form: the
// shared rules, and KELOLD_NULL_EMIT, which oldconv.cpp applies to this
// family's rows of kelold_members.def to define the members.
#ifndef KELOLD_NULL_H
#define KELOLD_NULL_H

#include "legacy/kelold_util.h"

#define KELOLD_NULL_EMIT(name, shape, ...)

#endif  // KELOLD_NULL_H
