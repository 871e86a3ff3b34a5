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

struct kel_locale;
struct kel_intl_globals;
struct kel_lock_callbacks;

struct kel_context {
    int32_t version;                          /* the caller's interface version (114 or more
                                                 for the configuration reader) */
    struct kel_locale *default_locale;        /* used when a format names no locale */
    void *locale_drop_block;                  /* released by keln_loc_drop_all */
    struct kel_intl_globals *intl_globals;    /* localisation state of the context */
    void *conv_table;                         /* the context's copy of the conversion table */
    int32_t conv_table_size;                  /* 40 */
    void *conv_overflow;                      /* registrations for datatypes of 40 and above */
    void *null_rows;                          /* the null-substitution table */
    int32_t null_row_count;                   /* 40 */
    void *null_user_types;                    /* null values of the caller's datatypes */
    const struct kel_lock_callbacks *locks;   /* the caller's create, take and release callbacks */
    int32_t last_reader_error;                /* last negative code of the localisation-file
                                                 reader, intl_home or intl_open */
    void *user_charconv_list;                 /* the caller's character-set conversion routines */
    void *(*alloc_fn)(size_t size);           /* the caller's allocator */
    void (*free_fn)(void *block);             /* and its release */
    void *client_msg_fn;                      /* the client-message callback */
    void *msg_handle;                         /* the message catalogue */
};

#endif /* KEL_CONTEXT_H */
