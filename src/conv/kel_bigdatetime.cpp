// kel_bigdatetime.cpp - conversions of the bigdatetime (datatype 35:
// microseconds since 0000-01-01, valid from 0001-01-01 up to 10000-01-01)
// to the other date and time forms and to binary.  Its text members are the
// datetime's (kel_date.cpp).  The rules are those of kel_dateconv.h; the
// members are the BIGDATETIME rows of kel_members.def.  A bigdatetime goes
// to a 1/300-second form through its milliseconds, truncated, and the
// microseconds dropped on the way are not reported.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_bigdatetime")

#include "conv/kel_dateconv.h"

#define KEL_DATE_FILE_BIGDATETIME EMIT
#include "conv/kel_members.def"
