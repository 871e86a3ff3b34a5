// kel_dtnames.cpp - the exported getters of the built-in English month and
// weekday names (the tables live in kel_dtnames_builtin.h).

#include "kel_dtnames.h"

#include "intl/kel_dtnames_builtin.h"

extern "C" {

KEL_API const char *const *kel__get_months(void) { return kel::kMonthNames; }
KEL_API const char *const *kel__get_shortmonths(void) { return kel::kShortMonthNames; }
KEL_API const char *const *kel__get_weekdays(void) { return kel::kWeekdayNames; }

}  // extern "C"
