// kelold_text.h - the older conversions of every source to the four text forms: the
// shared rules, and KELOLD_TEXT_EMIT, which oldconv.cpp applies to this
// family's rows of kelold_members.def to define the members.
#ifndef KELOLD_TEXT_H
#define KELOLD_TEXT_H

#include "legacy/kelold_util.h"

#define KELOLD_TEXT_EMIT(name, shape, ...)

#endif  // KELOLD_TEXT_H
