// kel_bigtime.cpp - conversions of the bigtime (datatype 36: microseconds
// since midnight, 0 to 86399999999) to the other date and time forms and to
// binary.  Its text members are the timea's (kel_time.cpp).  The rules are
// those of kel_dateconv.h; the members are the BIGTIME rows of
// kel_members.def.  A time alone lies on 1900-01-01 as a datetime and on
// 0001-01-01 as a bigdatetime.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_bigtime")

#include "conv/kel_dateconv.h"

#define KEL_DATE_FILE_BIGTIME EMIT
#include "conv/kel_members.def"
