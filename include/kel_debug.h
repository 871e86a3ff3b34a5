/*
 * kel_debug.h - return-code tracing, assertions, abort, panic and the debug
 * output stream.
 *
 * Process-wide settings (none of them locked; set them while the process is
 * single-threaded): the trace level (initially 1), the abort mode (initially
 * 1) and the debug stream (initially standard output).
 */
#ifndef KEL_DEBUG_H
#define KEL_DEBUG_H

#include <stdarg.h>

#include "kel_base.h"

KEL_BEGIN_DECLS

/* One row of the return-code name table. */
typedef struct kel_retcode_name {
    int32_t code;     /* a named return code */
    const char *name; /* its name, e.g. "PV_SUCCEED" */
} kel_retcode_name;

/* The 17 named return codes with their names, in the order 1, 0, -1 .. -5,
 * -202 .. -208, -210, -211, -213. */
#define KEL_RETCODE_NAME_COUNT 17
KEL_API extern const kel_retcode_name kel_retcode_names[KEL_RETCODE_NAME_COUNT];

/* Sets the process-wide trace level: 1 prints nothing, 2 prints every code
 * but 1, -2, -5, -204, -205 and -206, 3 prints every code.  Any other level
 * is an assertion failure (kel_bomb) and the level keeps its old value. */
KEL_API void kel_errset(int32_t level);

/* Returns `code` unchanged.  When the trace level asks for it, first prints
 * "(NAME) file PATH, line LINE\n" (or "(CODE) file ..." for a code without a
 * name) on the debug stream; PATH is the part of `path` after its last '/'.
 * Thread-safe; lines of concurrent callers may interleave. */
KEL_API int32_t kel_errtrace(int32_t code, const char *path, int32_t line);

/* Report a broken invariant or a null argument on standard error, naming the
 * source path and line, then end the process through the abort routine:
 * under abort mode 1 (the default) standard error is closed and SIGABRT ends
 * the process; under any other mode standard error is flushed and SIGABRT is
 * raised, and if a handler returns so does this function. */
KEL_API void kel_bomb(const char *path, int32_t line);
KEL_API void kel_raise_invalid_null_pointer(const char *path, int32_t line);

/* Sets the abort mode; only 1 is told apart from the other values. */
KEL_API void kel_toggle_abort(int32_t mode);

/* Prints "\nINTERNAL ERROR: unrecoverable error: TEXT\n" on standard error
 * and exits with status -1 (seen by a parent as 255).  Does not return. */
KEL_API void kel_panic(const char *text) __attribute__((noreturn));

/* Ignores its arguments, prints nothing and returns 0. */
KEL_API int32_t keln_dbg_stack(void *a, void *b, int32_t c, void *d);

/* With a non-zero switch and a name: closes any open debug file, opens `name`
 * with mode "w" and makes it the debug stream; returns 1, or 0 when it cannot
 * be opened (output then goes to standard output).  With a zero switch or a
 * null name: closes the debug file, returns to standard output, returns 1.
 * The context is not used.  Must not run while another thread prints. */
KEL_API int32_t keln_debug_setfile(kel_context *ctx, const char *name, int32_t on);

/* printf-style output on the debug stream, flushed; returns 1. */
KEL_API int32_t keln_debug_print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* Output on the debug stream through the library's small formatter, which
 * knows the conversions %c, %d, %x, %X, %s, %ld and %lx with flags, width
 * and precision, and %% (see the source for the exact rules); flushed;
 * returns 1.  A null %s argument prints "(null)". */
KEL_API int32_t keln_debug_vprint(const char *fmt, va_list ap);

/* Bounded copy and append that assert that the text fits: `size` must be at
 * least 1 and the whole result shorter than `size`, else kel_bomb.  Return
 * the length of the text now in `dst`. */
KEL_API int32_t kel_copstr(char *dst, const char *src, int32_t size);
KEL_API int32_t kel_catstr(char *dst, const char *src, int32_t size);

/* Writes `text` verbatim to standard error and appends it to the file
 * "tbxinit.err" of the current directory (never through a symbolic link);
 * a log that cannot be opened is skipped. */
KEL_API void kel_perr(const char *text);

KEL_END_DECLS

#endif /* KEL_DEBUG_H */
