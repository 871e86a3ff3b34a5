/*
 * kel_userconv.h - character-set conversion routines that the caller
 * registers on a context for a pair of character sets.
 *
 * The conversion engine calls a registered routine instead of its own
 * conversion whenever it meets the pair, and takes the pair's worst-case
 * growth factor from the registration.  Registrations are keyed by the two
 * character sets' object identifiers (class charset of the context's
 * object-identifier table), so every spelling of a name that the table
 * knows selects the same registration.  A context holds at most one
 * registration per pair; they are chained on ctx->user_charconv_list, the
 * newest first, and point into the object-identifier table, which must
 * outlive them.
 *
 * Nothing here takes a lock: the caller registers and clears routines while
 * no conversion runs on the context.
 */
#ifndef KEL_USERCONV_H
#define KEL_USERCONV_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_conv.h"
#include "kel_objid.h"

KEL_BEGIN_DECLS

/* Room of a registered name. */
#define KEL_USERCONV_NAME_ROOM 256

/* Actions of keln_set_user_charset_convert. */
#define KEL_USERCONV_GET   33
#define KEL_USERCONV_SET   34
#define KEL_USERCONV_CLEAR 35

/* One registration. */
typedef struct kel_user_charconv {
    char src_name[KEL_USERCONV_NAME_ROOM]; /* the source name as first registered, not terminated */
    uint32_t src_name_len;                 /* 0 to 256 */
    char dst_name[KEL_USERCONV_NAME_ROOM]; /* the destination name as first registered */
    uint32_t dst_name_len;                 /* 0 to 256 */
    keln_gid_entry *src_id;                /* the source's identifier, class charset */
    keln_gid_entry *dst_id;                /* the destination's identifier, class charset */
    kel_conv_fn routine;                   /* the caller's conversion routine */
    uint32_t growth;                       /* most destination bytes per source byte */
    struct kel_user_charconv *next;
} kel_user_charconv;

/* Gets, sets or clears the routine of the pair (source name, destination
 * name); each length may be KEL_NULLTERM for a NUL-terminated name.
 *   get (33):   *routine receives the registered routine, or null when the
 *               pair has none; with a registration and a factor pointer,
 *               *factor receives its growth factor.  routine is required.
 *   set (34):   registers *routine with the factor *factor, or 1 when factor
 *               is null; a pair already registered keeps its names and
 *               gets the new routine and factor.  routine is required.
 *   clear (35): removes the pair's registration, if any.
 * Returns 1; -417 when either name has no identifier in class charset
 * (nothing changes); -105 when a new registration's name length is negative
 * (KEL_NULLTERM included) or above 256 (nothing changes); -1 no memory.
 * Other actions are assertion failures (kel_bomb).  The context needs its
 * object-identifier table. */
KEL_API int32_t keln_set_user_charset_convert(kel_context *ctx, int32_t action, const char *src_name,
                                              int32_t src_name_len, const char *dst_name,
                                              int32_t dst_name_len, uint32_t *factor,
                                              kel_conv_fn *routine);

/* The registration of the pair of identifiers: 1 with it in *reg_out, or 0
 * with null.  Not traced.  The context and reg_out are required. */
KEL_API int32_t kel__user_charconv_find(kel_context *ctx, const keln_gid_entry *src_id,
                                        const keln_gid_entry *dst_id, kel_user_charconv **reg_out);

/* Frees every registration of the context and empties its list.  The
 * context is required. */
KEL_API void keln_drop_user_charconv_list(kel_context *ctx);

KEL_END_DECLS

#endif /* KEL_USERCONV_H */
