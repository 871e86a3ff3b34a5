// kel_dat4.cpp - conversions of the date4 (datatype 13: a 16-bit day number
// from 1900-01-01, 0 to 65535, and 16-bit minutes since midnight, 0 to
// 1439) to the other date and time forms, to text and to binary.  The rules
// are those of kel_dateconv.h; the members are the DAT4 rows of
// kel_members.def.  As text a date4 is the datetime at its minute, except
// that the time-only styles 8, 108, 9 and 109 give style 0.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_dat4")

#include "conv/kel_dateconv.h"

#define KEL_DATE_FILE_DAT4 EMIT
#include "conv/kel_members.def"
