// kelold_fromtext.h - the older conversions of text and multibyte text to numbers, bits and bytes: the
// shared rules, and KELOLD_FROMTEXT_EMIT, which oldconv.cpp applies to this
// family's rows of kelold_members.def to define the members.
#ifndef KELOLD_FROMTEXT_H
#define KELOLD_FROMTEXT_H

#include "legacy/kelold_util.h"

#define KELOLD_FROMTEXT_EMIT(name, shape, ...)

#endif  // KELOLD_FROMTEXT_H
