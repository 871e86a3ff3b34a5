/*
 * kel_dtnames.h - the built-in English month and weekday names, the names
 * the date-time queries fall back on when a locale has none of its own.
 *
 * The arrays and their texts are process-wide constants: callers read them
 * and never free them, from any thread at any time.
 */
#ifndef KEL_DTNAMES_H
#define KEL_DTNAMES_H

#include "kel_base.h"

KEL_BEGIN_DECLS

/* Twelve pointers, "January" to "December". */
KEL_API const char *const *kel__get_months(void);
/* Twelve pointers, "Jan" to "Dec". */
KEL_API const char *const *kel__get_shortmonths(void);
/* Seven pointers, "Sunday" to "Saturday". */
KEL_API const char *const *kel__get_weekdays(void);

KEL_END_DECLS

#endif /* KEL_DTNAMES_H */
