// kelold_money.h - the older conversions of integers and floats to money and money to numbers: the
// shared rules, and KELOLD_MONEY_EMIT, which oldconv.cpp applies to this
// family's rows of kelold_members.def to define the members.
#ifndef KELOLD_MONEY_H
#define KELOLD_MONEY_H

#include "legacy/kelold_util.h"

#define KELOLD_MONEY_EMIT(name, shape, ...)

#endif  // KELOLD_MONEY_H
