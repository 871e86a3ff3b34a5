// kelold_date.h - the older conversions of dates to dates and text, text to dates: the
// shared rules, and KELOLD_DATE_EMIT, which oldconv.cpp applies to this
// family's rows of kelold_members.def to define the members.
#ifndef KELOLD_DATE_H
#define KELOLD_DATE_H

#include "legacy/kelold_util.h"

#define KELOLD_DATE_EMIT(name, shape, ...)

#endif  // KELOLD_DATE_H
