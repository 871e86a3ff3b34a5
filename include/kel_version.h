/*
 * kel_version.h - the library's version, the driver version suffix and the
 * application name of the running program.
 */
#ifndef KEL_VERSION_H
#define KEL_VERSION_H

#include "kel_base.h"

KEL_BEGIN_DECLS

#define KEL_VERSION_NUMBER 15701

/* Stores 15701 in *version and 1 in *status; both must not be null. */
KEL_API void kel_version(int32_t *version, int32_t *status);

/* The address of the process-wide driver version suffix: 10 bytes, empty at
 * load, room for 9 characters and a terminator.  The library never writes
 * it; a calling driver fills it before other threads read it. */
KEL_API char *kel_get_driverversionsuffix(void);

/* Writes the running program's file name, without its directory and its last
 * extension, into buf (cut to buf_len - 1 characters), then folds it by
 * `case_mode`: 1 lower case, 2 upper case (the runtime's tolower/toupper in
 * the process locale), anything else unchanged.  Returns 1; 0 when the name
 * cannot be derived (buf untouched).  buf must not be null and buf_len must
 * be at least 1.  The context is not used. */
KEL_API int32_t keln__genappname_from_exec(kel_context *ctx, char *buf, int32_t buf_len,
                                           int32_t case_mode);

KEL_END_DECLS

#endif /* KEL_VERSION_H */
