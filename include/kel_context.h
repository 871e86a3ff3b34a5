/*
 * kel_context.h - the caller's context record.
 *
 * The caller allocates the record, fills the fields the services it uses
 * need, passes it first to most functions and frees it; the library never
 * allocates one.  The fields below are the ones the library reads or
 * writes, in this order; the records they point to are declared by the
 * facilities that own them.
 */
#ifndef KEL_CONTEXT_H
#define KEL_CONTEXT_H

#include "kel_base.h"

KEL_BEGIN_DECLS

struct kel_locale;
struct kel_intl_globals;
struct kel_conv_cell;
struct kel_user_charconv;
struct kel_conv_overflow_node;
struct kel_nullsub_row;
struct kel_nullsub_user;

/* The caller's lock callbacks.  Each returns 1 on success.  `create`
 * stores a new lock's handle through its argument; the other three take
 * that handle. */
typedef struct kel_mutex_callbacks {
    int32_t (*create)(void **lock_out);
    int32_t (*destroy)(void *lock);
    int32_t (*take)(void *lock);
    int32_t (*release)(void *lock);
} kel_mutex_callbacks;

/* The caller's allocator: `alloc` returns `size` bytes or null; `release`
 * gives a block back.  Both receive the context they were called for. */
typedef void *(*kel_alloc_callback)(kel_context *ctx, size_t size);
typedef void (*kel_free_callback)(kel_context *ctx, void *block);

struct kel_context {
    uint32_t version;                         /* the caller's interface version (114 or more
                                                 for the configuration reader) */
    struct kel_locale *default_locale;        /* used when a format names no locale */
    void *locale_drop_block;                  /* released by keln_loc_drop_all */
    struct kel_intl_globals *intl_globals;    /* localisation state of the context */
    struct kel_conv_cell *conv_table;         /* the context's copy of the conversion table */
    uint32_t conv_table_size;                 /* its dimension: 40 */
    struct kel_conv_overflow_node *conv_overflow; /* pairs with a datatype of 40 or above */
    struct kel_nullsub_row *null_rows;        /* the null-substitution table */
    int32_t null_row_count;                   /* its row count: 40 */
    struct kel_nullsub_user *null_user_types; /* null values of the caller's datatypes */
    const kel_mutex_callbacks *locks;         /* the caller's lock callbacks */
    int32_t last_reader_error;                /* last negative code of the localisation-file
                                                 reader, intl_home or intl_open */
    struct kel_user_charconv *user_charconv_list; /* the caller's character-set conversion
                                                     routines, newest first */
    kel_alloc_callback alloc_fn;              /* the caller's allocator */
    kel_free_callback free_fn;                /* and its release */
    void *client_msg_fn;                      /* the client-message callback */
    void *msg_handle;                         /* the message catalogue */
};

KEL_END_DECLS

#endif /* KEL_CONTEXT_H */
