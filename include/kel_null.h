/*
 * kel_null.h - null substitution: the value a context writes for a
 * database null into a destination of each datatype.
 *
 * The built-in datatypes 0 to 39 have one row each (kel_null_init fills
 * them from the built-in defaults); the caller's datatypes (40 and above)
 * live in a list made by kel_null_set.  Every row owns a copy of its value.
 * The table belongs to its context and takes no lock: one thread at a time.
 *
 * The UTF-16 text datatypes (unichar 25 and unitext 29) have the empty value
 * (length 0), finished in whole 2-byte units: nothing without flags, one
 * U+0000 unit (result length 2) with null termination, U+0020 units with
 * blank padding.  They never hold a single zero byte, which would be half a
 * unit and no UTF-16 text.
 */
#ifndef KEL_NULL_H
#define KEL_NULL_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_datafmt.h"

KEL_BEGIN_DECLS

/* How kel_null_get finishes a copied value. */
#define KEL_NULL_KIND_CHAR    1 /* kel__char_result_finish */
#define KEL_NULL_KIND_BIN     2 /* kel__bin_result_pad */
#define KEL_NULL_KIND_FIXED   3 /* none (exact numerics get the format's precision and scale) */
#define KEL_NULL_KIND_UNICHAR 4 /* kel__unichar_result_finish */

typedef struct kel_nullsub_row {
    void *value;     /* owned copy, at least one byte */
    int32_t length;  /* bytes of the value */
    int32_t kind;    /* KEL_NULL_KIND_* */
} kel_nullsub_row;

typedef struct kel_nullsub_user {
    kel_datatype datatype;          /* 40 or above */
    void *value;                    /* owned copy; null for length 0 */
    int32_t length;
    struct kel_nullsub_user *next;
} kel_nullsub_user;

/* Makes the 40 rows from the defaults; empties the user list.  1; -1 when
 * no memory is left (then nothing is kept: no rows, row count 0). */
KEL_API int32_t kel_null_init(kel_context *ctx);
/* Frees every row, value and user entry.  Always 1. */
KEL_API int32_t kel_null_free(kel_context *ctx);
/* Writes the null value of the format's datatype into buf (buf_len bytes).
 *   Caller datatype: without an entry nothing is written, result length 0,
 *   1; else the value cut to the buffer and a NUL, counted (1), or, when
 *   the value fills the buffer, no NUL and -101.
 *   Built-in: min(buf_len, the value's length) bytes (exact numerics: the
 *   length the format's precision 1 to 77 needs, the rest of a shorter
 *   stored value zero-filled, then the format's precision and scale in the
 *   first two bytes; -101 for a buffer below two bytes), finished within
 *   the buffer as the format's flags ask: the finisher's code (1, -101,
 *   -106). */
KEL_API int32_t kel_null_get(kel_context *ctx, const kel_datafmt *fmt, void *buf, int32_t buf_len,
                             int32_t *result_len);
/* Replaces the null value of a datatype with a copy of `length` bytes (0:
 * the empty value).  1; -1 when no memory is left (the old value stays). */
KEL_API int32_t kel_null_set(kel_context *ctx, kel_datatype datatype, const void *value, int32_t length);
/* Restores a built-in datatype's default, or removes a caller datatype's
 * entry (none is no error).  1; -1 when no memory is left (the row as it
 * was). */
KEL_API int32_t kel_null_reinstall(kel_context *ctx, kel_datatype datatype);

/* The conversions of the void datatype 23: to any type its null value
 * (kel_null_get with the buffer length keln_typelen gives); void to void
 * does nothing, not even the result length.  Built-in table only, but
 * callable by name. */
KEL_API int32_t kel__conv_void_to_any(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                      const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);
KEL_API int32_t kel__conv_void_to_void(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                       const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);

/* The list operations on caller datatypes. */
KEL_API kel_nullsub_user *kel__null_get_user(kel_context *ctx, kel_datatype datatype);
KEL_API int32_t kel__null_set_user(kel_context *ctx, kel_datatype datatype, const void *value, int32_t length);
KEL_API int32_t kel__null_remove_user(kel_context *ctx, kel_datatype datatype);
KEL_API int32_t kel__null_free_user(kel_context *ctx);

KEL_END_DECLS

#endif /* KEL_NULL_H */
