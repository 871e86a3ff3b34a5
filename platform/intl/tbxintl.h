/*
 * tbxintl.h - the internationalisation library: memory and text services.
 *
 * This is the library that the support library takes its memory from and
 * that reads the installation's environment.  Everything it formats or parses
 * is done in the C locale, whatever locale the process has selected.
 *
 * All functions are safe to call from several threads at once.
 */
#ifndef TBXINTL_H
#define TBXINTL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(INTL_BUILDING)
#define INTL_API __attribute__((visibility("default")))
#else
#define INTL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of this library; intl_errstr gives their texts. */
#define INTL_OK          0
#define INTL_E_MEMORY   -1 /* out of memory */
#define INTL_E_NOHOME   -2 /* TABRIX is not set or is empty */
#define INTL_E_NOROOM   -3 /* a value does not fit the buffer given */
#define INTL_E_ARG      -4 /* a null pointer or a negative size */
#define INTL_E_OPEN     -5 /* a file cannot be opened */
#define INTL_E_READ     -6 /* a file cannot be read */
#define INTL_E_SYNTAX   -7 /* a file is malformed */
#define INTL_E_STATE    -8 /* a reader call out of order */

/* Memory.  keln_malloc and keln_calloc give a block or null; keln_realloc
 * with a null block makes a new one, and on failure leaves the old block
 * as it was.  A size of 0 still gives a distinct block.  keln_free accepts
 * null. */
INTL_API void *keln_malloc(size_t size);
INTL_API void *keln_calloc(size_t count, size_t size);
INTL_API void *keln_realloc(void *block, size_t size);
INTL_API void keln_free(void *block);

/* Test control: make the nth allocation from now (1 = the very next call of
 * keln_malloc, keln_calloc or keln_realloc) fail with null, once.  0 turns the
 * injection off, which is the state at load.  Returns the previous setting.
 * Meant for tests of out-of-memory paths; it counts allocations of every
 * thread. */
INTL_API int32_t intl_fault_fail_nth(int32_t nth);

/* Bounded copy and append of NUL-terminated text into a destination of
 * `size` bytes.  The result is always terminated when size is at least 1.
 * Both return the length the whole text needs (for intl_strlcat: the length
 * of the destination's text plus the source's, where the destination's is
 * counted at most up to size); a result at or above size means the text was
 * cut. */
INTL_API size_t intl_strlcpy(char *dst, const char *src, size_t size);
INTL_API size_t intl_strlcat(char *dst, const char *src, size_t size);

/* Bounded printf-style formatting in the C locale.  Always terminated when
 * size is at least 1; returns the length the whole text needs, or a negative
 * value when the format is invalid. */
INTL_API int32_t intl_snprintf(char *buf, size_t size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
INTL_API int32_t intl_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));

/* The installation's home directory (the variable TABRIX) copied into buf.
 * Returns its length; INTL_E_NOHOME when it is not set or empty,
 * INTL_E_NOROOM when it does not fit with its terminator (buf untouched),
 * INTL_E_ARG for a null buffer. */
INTL_API int32_t intl_home(char *buf, int32_t size);

/* The value of the environment variable `name` copied into buf.  Returns its
 * length, 0 when the variable is not set (buf then holds ""), INTL_E_NOROOM
 * when the value does not fit with its terminator (buf untouched: a value is
 * never cut silently), INTL_E_ARG for a null argument or a size below 1. */
INTL_API int32_t intlgetenv(char *buf, int32_t size, const char *name);

/* The constant text of one of the codes above; unknown codes give
 * "unknown error". */
INTL_API const char *intl_errstr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* TBXINTL_H */
