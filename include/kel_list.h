/*
 * kel_list.h - the list manager: contexts, and the linked lists, queues,
 * stacks, chained hash tables and open-addressing hash tables that hang from
 * them.
 *
 * An item is a pointer to the caller's data and, in the hash tables, a key
 * (a pointer to bytes and a length).  The manager stores those pointers as
 * given: it never copies, reads or frees an item's data or key, so the
 * caller keeps them alive while the item is stored.  All memory of a
 * context and of each list comes from the allocation callbacks given when
 * it was made.
 *
 * Every record begins with a 32-bit state word (LM_NEW .. LM_EMPTIED); the
 * entry points check it, so a handle used after it was dropped stops the
 * process with an assertion as long as its memory has not been reused.
 *
 * Thread-safety: none of its own.  The manager takes no locks and keeps no
 * state outside its records; a context, its lists and their nodes must be
 * used by one thread at a time.  Different contexts are independent.
 */
#ifndef KEL_LIST_H
#define KEL_LIST_H

#include "kel_base.h"

KEL_BEGIN_DECLS

/* State words of every record. */
#define LM_NEW     11 /* allocated and being built */
#define LM_FREED   12 /* cleared and released */
#define LM_READY   13 /* complete; a node: prefilled, not yet linked, or a slot never used */
#define LM_POOLED  14 /* node in its list's free pool */
#define LM_LINKED  15 /* node in a linked list, queue or stack */
#define LM_STORED  16 /* node holding an item of a hash table */
#define LM_EMPTIED 17 /* open-addressing slot whose item was deleted */

/* List types. */
#define LM_LINKED_LIST  13 /* doubly linked list (lm_chain) */
#define LM_HASH_CHAINED 14 /* hash table with a chain per bucket (lm_buckets) */
#define LM_HASH_OPEN    16 /* open-addressing hash table (lm_slots) */
#define LM_QUEUE        18 /* adds at the tail, takes from the head (lm_chain) */
#define LM_STACK        19 /* adds and takes at the head (lm_chain) */

/* Operations of lm_list_op. */
#define LM_ADD       20
#define LM_DELETE    21
#define LM_FIND      22
#define LM_REPLACE   23
#define LM_NEXT      24
#define LM_PREVIOUS  25
#define LM_CURRENT   26
#define LM_FIRST     27 /* also the add position "at the head" */
#define LM_LAST      28 /* also the add position "at the tail" */
#define LM_PRINT     29 /* the current item */
#define LM_PRINT_ALL 30
#define LM_APPLY     31

/* Add positions in a linked list besides LM_FIRST and LM_LAST. */
#define LM_BEFORE 32 /* before the cursor */
#define LM_AFTER  33 /* after the cursor */

/* Property actions. */
#define LM_GET   33
#define LM_SET   34
#define LM_CLEAR 35 /* back to the default */

/* Result of an operation whose key is absent. */
#define LM_NOT_FOUND 34

/* Drop options (KEL_UNUSED refuses to drop what is not empty). */
#define LM_DROP_FORCE 35 /* lm_list_drop of a list that holds items */
#define LM_EXIT_FORCE 36 /* lm_exit of a context that has lists */

/* Properties; one numbering for contexts (1 to 7) and lists (1 to 3, 8 to 12). */
#define LM_PROP_LIST_TYPE     1  /* context: default list type; list: its type (read only) */
#define LM_PROP_TABLE_SIZE    2  /* context: default table size; list: its table size */
#define LM_PROP_PREFILL       3  /* context: default prefill; list: its pool prefill */
#define LM_PROP_VERSION       4  /* context: version (read only) */
#define LM_PROP_LIST_COUNT    5  /* context: number of lists (read only) */
#define LM_PROP_CURRENT_NAME  6  /* context: current list, by name */
#define LM_PROP_CURRENT_LIST  7  /* context: current list handle (read only) */
#define LM_PROP_ITEM_COUNT    8  /* list: number of items (read only) */
#define LM_PROP_CONTEXT       9  /* list: owning context (read only) */
#define LM_PROP_NAME          10 /* list: its name (read only) */
#define LM_PROP_PRINT_FN      11 /* list: print function */
#define LM_PROP_USER_PTR      12 /* list: the caller's pointer */

/* Allocation callbacks: the callback argument and a size in bytes; null when
 * there is no memory.  The release takes the argument and the block. */
typedef void *(*lm_alloc_fn)(void *arg, size_t size_bytes);
typedef void (*lm_free_fn)(void *arg, void *block);

/* The caller's item function: an item's data (or, when a hash table prints
 * all its items, also each key).  0 stops a walk, anything else goes on. */
typedef int32_t (*lm_item_fn)(void *item);

/* Bucket and step routines of the hash tables: key, key length, table size,
 * out value; 1 when the value was computed, 0 for a size too small. */
typedef int32_t (*lm_bucket_fn)(const void *key, int32_t key_len, uint32_t size, uint32_t *out);

typedef struct lm_ctx lm_ctx;
typedef struct lm_ctx_state lm_ctx_state;
typedef struct lm_list lm_list;
typedef struct lm_list_info lm_list_info;
typedef struct lm_node lm_node;
typedef struct lm_chain lm_chain;
typedef struct lm_buckets lm_buckets;
typedef struct lm_slots lm_slots;

/* A list-manager context. */
struct lm_ctx {
    int32_t state;           /* LM_NEW, LM_READY or LM_FREED */
    char *name;              /* the context's own copy of its name, or null */
    int32_t name_len;        /* bytes in the copy (a measured name counts its NUL) */
    uint32_t name_check;     /* 0 when made */
    lm_ctx_state *shared;    /* defaults for new lists and the current list */
    lm_list *lists;          /* newest list; the chain runs through next_list */
    lm_alloc_fn alloc_fn;    /* takes every block of the context */
    lm_free_fn free_fn;      /* and gives it back */
    void *cb_arg;            /* handed to both callbacks */
};

/* The shared state of a context. */
struct lm_ctx_state {
    int32_t state;               /* LM_NEW, LM_READY or LM_FREED */
    uint32_t default_type;       /* type of lists made with KEL_UNUSED; 13 when made */
    uint32_t default_table_size; /* buckets or slots of a new list; 10 when made */
    int32_t default_prefill;     /* pool prefill of a new list; 0 when made */
    int32_t version;             /* the creator's number, 1100 or more */
    int32_t list_count;          /* lists in the chain, never negative */
    char *current_name;          /* the current list's name copy (not a copy of it), or null */
    lm_list *current_list;       /* the current list, or null */
};

/* A list handle. */
struct lm_list {
    int32_t state;        /* LM_NEW, LM_READY or LM_FREED */
    lm_list_info *info;   /* the description */
    void *storage;        /* lm_chain, lm_buckets or lm_slots, by type */
    lm_node *pool;        /* first free node; pooled nodes are linked through next */
    int32_t pool_count;   /* nodes in the pool, at most the prefill */
    lm_node *cursor;      /* the current item, or null */
    lm_list *next_list;   /* the next (older) list of the same context */
    lm_alloc_fn alloc_fn; /* takes every block of this list */
    lm_free_fn free_fn;   /* and gives it back */
    void *cb_arg;         /* handed to both callbacks */
};

/* The description of a list. */
struct lm_list_info {
    int32_t state;        /* LM_NEW, LM_READY or LM_FREED */
    uint32_t type;        /* LM_LINKED_LIST .. LM_STACK */
    uint32_t table_size;  /* buckets or slots (used by the hash tables) */
    int32_t prefill;      /* free nodes the list keeps in its pool */
    int32_t item_count;   /* items stored */
    lm_ctx *ctx;          /* owning context */
    char *name;           /* the list's own copy of its name, or null */
    int32_t name_len;     /* bytes in the copy (a measured name counts its NUL) */
    lm_item_fn print_fn;  /* used by LM_PRINT and LM_PRINT_ALL, or null */
    void *user_ptr;       /* kept for the caller; null when made */
};

/* A node: one item, a pooled node or an open-addressing slot. */
struct lm_node {
    int32_t state;   /* LM_NEW .. LM_EMPTIED */
    void *key;       /* the caller's key bytes (hash tables only) */
    int32_t key_len; /* bytes of the key */
    uint32_t key_hash; /* the hash of the key (hash tables only) */
    void *data;      /* the caller's item */
    lm_node *prev;   /* previous node of the list or bucket chain */
    lm_node *next;   /* next node; also links the free pool */
};

/* Storage of a linked list, queue or stack. */
struct lm_chain {
    int32_t state; /* LM_NEW, LM_READY or LM_FREED */
    lm_node *head; /* first node, or null */
    lm_node *tail; /* last node, or null */
};

/* Storage of a chained hash table. */
struct lm_buckets {
    int32_t state;          /* LM_NEW, LM_READY or LM_FREED */
    lm_node **buckets;      /* size chain heads, each null or a chain linked both ways */
    uint32_t size;          /* number of buckets, fixed when built */
    lm_bucket_fn bucket_fn; /* key to bucket index */
};

/* Storage of an open-addressing hash table. */
struct lm_slots {
    int32_t state;          /* LM_NEW, LM_READY or LM_FREED */
    lm_node **slots;        /* size nodes, one per slot, made with the table */
    uint32_t size;          /* number of slots, fixed when built */
    lm_bucket_fn bucket_fn; /* key to the base of its probe sequence */
    lm_bucket_fn step_fn;   /* key to the offset of its first probe */
};

/* Creates a context named by `name_len` bytes of `name` (KEL_NULLTERM: the
 * text and its NUL are copied; 0: no name) whose memory all comes from
 * `alloc_fn` and goes back through `free_fn`, both called with `cb_arg`.
 * `version` must be at least 1100 and `out_ctx`, `alloc_fn` and `free_fn`
 * non-null (assertion otherwise, then 0).
 * Returns 1 with the context in *out_ctx; -1 when memory runs out, with
 * *out_ctx null and nothing left allocated. */
KEL_API int32_t lm_initlm_ex(int32_t version, const char *name, int32_t name_len, lm_ctx **out_ctx,
                             lm_alloc_fn alloc_fn, lm_free_fn free_fn, void *cb_arg);

/* lm_initlm_ex with the library allocator (keln_malloc and keln_free). */
KEL_API int32_t lm_initlm(int32_t version, const char *name, int32_t name_len, lm_ctx **out_ctx);

/* Ends a context.  `option` KEL_UNUSED refuses (0, nothing changes) while
 * the context has lists; LM_EXIT_FORCE first drops every list, newest first,
 * with LM_DROP_FORCE.  Returns 1 when the context is gone; 0 for a null
 * context or a refusal; otherwise the first failing drop's result (the lists
 * dropped so far stay dropped, the context stays). */
KEL_API int32_t lm_exit(lm_ctx *ctx, int32_t option);

/* Gets, sets or clears (`action` LM_GET, LM_SET, LM_CLEAR) context property
 * `prop` 1 to 7 through `buffer`:
 *   1, 2, 3: the default type, table size and prefill as 32-bit words
 *            (get writes 4 bytes; set reads 4 bytes, unchecked; clear
 *            restores 13, 10, 0);
 *   4, 5:    version and number of lists, get only, `len` KEL_UNUSED;
 *   6:       current list by name: get copies the name and a NUL if `len`
 *            bytes hold them (else nothing) and reports the needed length;
 *            set makes current the newest list whose name begins with the
 *            `len` bytes given (0 when none matches, nothing changes);
 *            clear makes the newest list current;
 *   7:       the current list handle, get only, `len` KEL_UNUSED (8 bytes).
 * *out_len (when given) is set to 0 first, then to the bytes written or
 * needed.  Returns 1; 0 for a null context or a refusal. */
KEL_API int32_t lm_property(lm_ctx *ctx, int32_t action, int32_t prop, void *buffer, int32_t len,
                            int32_t *out_len);

/* Creates a list of `type` (KEL_UNUSED: the context's default type) named by
 * `name_len` bytes of `name` (as for lm_initlm_ex) in `ctx`, with its own
 * callbacks.  The list takes the context's default table size and, except
 * for an open-addressing table (prefill 0), its default prefill; its pool is
 * filled to the prefill.  A hash table needs a table size of at least 1
 * (chained) or 2 (open addressing).
 * Returns 1 with the list in *out_list, put first in the context's chain and
 * made its current list; 0 for a null context, type 17 or a table size too
 * small (nothing changes); -1 when memory runs out (nothing stays
 * allocated). */
KEL_API int32_t lm_list_alloc_ex(lm_ctx *ctx, int32_t type, const char *name, int32_t name_len,
                                 lm_list **out_list, lm_alloc_fn alloc_fn, lm_free_fn free_fn,
                                 void *cb_arg);

/* lm_list_alloc_ex with the context's callbacks and argument. */
KEL_API int32_t lm_list_alloc(lm_ctx *ctx, int32_t type, const char *name, int32_t name_len,
                              lm_list **out_list);

/* Drops a list and its nodes (never the items' data or keys).  `option`
 * KEL_UNUSED refuses a list that holds items; LM_DROP_FORCE drops it all the
 * same.  When the list was current, the newest remaining list becomes
 * current.  Returns 1 when the list is gone; 0 for a null list, a refusal or
 * an unknown option. */
KEL_API int32_t lm_list_drop(lm_list *list, int32_t option);

/* Runs operation `op` (LM_ADD .. LM_APPLY) on a list.
 *   key, key_len: hash tables: the key bytes and their length (KEL_NULLTERM:
 *     measured; KEL_UNUSED or a null key: no key); linked lists: `key` is
 *     null or the address of a caller cursor (an lm_node pointer the caller
 *     keeps), and `key_len` the add position (LM_FIRST, LM_LAST, LM_BEFORE,
 *     LM_AFTER); queues and stacks ignore both.
 *   data: the item for LM_ADD and LM_REPLACE; for LM_APPLY the address of an
 *     lm_item_fn.
 *   out_data: when given, receives the data of the current item after the
 *     operation (null when there is none); untouched when the operation
 *     returns early (a refused LM_NEXT or LM_PREVIOUS, an absent key, no
 *     memory, no item function, no current item to replace).
 * Returns 1; 0 when refused (a null list, no next or previous item, no item
 * function, no current item for LM_REPLACE, a full open-addressing table);
 * LM_NOT_FOUND when a key is absent; -1 when no node can be had; for
 * LM_PRINT, LM_PRINT_ALL and LM_APPLY the last result of the item function
 * (0 when one stopped the walk).  LM_DELETE without a current item, or on
 * an empty linked list, queue, stack or chained table (by key or not), is
 * an assertion failure (kel_bomb). */
KEL_API int32_t lm_list_op(lm_list *list, int32_t op, void *key, int32_t key_len, void *data,
                           void **out_data);

/* Gets, sets or clears list property `prop` (1 to 3, 8 to 12) through
 * `buffer`:
 *   1, 8:   type and item count, get only with `len` KEL_UNUSED (4 bytes);
 *   2:      table size of a hash table (0 for other types): set rebuilds the
 *           table at the size read from the buffer, clear at the context's
 *           default; a size below 1 (chained), 2 or the item count (open
 *           addressing) is refused with 0;
 *   3:      pool prefill: set and clear fill or trim the pool; a negative
 *           prefill is refused with 0;
 *   9:      owning context, get only with `len` KEL_UNUSED (8 bytes);
 *   10:     the name: get copies it and a NUL when `len` bytes hold them
 *           (else nothing) and reports the needed length;
 *   11, 12: print function and caller pointer (8 bytes; clear sets null).
 * *out_len (when given) is set to 0 first, then to the bytes written or
 * needed.  Returns 1; 0 for a null list or a refusal; -1 when a rebuild or
 * pool fill runs out of memory (the list then keeps its storage, items,
 * count, cursor, size and prefill). */
KEL_API int32_t lm_list_prop(lm_list *list, int32_t action, int32_t prop, void *buffer, int32_t len,
                             int32_t *out_len);

/* The manager's own routines that its lists are built with, callable by
 * name.
 * lm__default_alloc and lm__default_free: the allocate and free callbacks
 * of lm_initlm (keln_malloc and keln_free; the argument is not used).
 * lm__copy_out: copies `len` bytes of `value` (null: length 0) and, with
 * `terminate` 1, a NUL into `buffer` when they fit in `buf_len` bytes,
 * otherwise nothing; *out_needed (when given) receives the length needed.
 * 1, or 0 after a programming error (a null buffer, a negative length).
 * lm__copy_len: the length of a value (null: 0; -9: its strlen) in
 * *out_len and the length its copy needs (one more with `terminate` 1) in
 * *out_needed; 1, or 0 with both 0 after a programming error.
 * lm__copy_new: *out_copy a new copy of the value in a keln_malloc block
 * (with a NUL after it for `terminate` 1), *out_len its length; a value of
 * length 0 makes no copy (null, 0).  1; -1 without memory (null, 0); 0
 * after a programming error.  What *out_copy held is overwritten.
 * lm__copy_replace: the same into *inout_copy, whose old copy is freed
 * with keln_free once the new one is made (the value may be the old copy
 * itself); without memory -1 with the old copy freed all the same; 0 after
 * a programming error, the old copy kept.
 * lm__hash_key: the key hash of `len` bytes of `key` in *out_hash; 1.
 * lm__hash_bucket: the hash modulo `size` in *out_bucket; 1, or 0 (and 0
 * stored) for a size of 0.  lm__hash_step: the probe step of an
 * open-addressing table of `size` slots, ((hash x 7) mod 2^32) mod (size -
 * 1) + 1, in *out_step; 1, or 0 (and 0 stored) for a size below 2.
 * lm__hash_op and lm__slot_op: lm_list_op on a chained (LM_HASH_CHAINED)
 * and an open-addressing (LM_HASH_OPEN) table; a list of another type is a
 * programming error (0).
 * lm__hash_find and lm__slot_find: look `key_len` bytes of `key` up in a
 * table of that kind and make its item the current one: 1 found (the
 * chained table also stores the key's bucket in *out_bucket), 0 not. */
KEL_API void *lm__default_alloc(void *arg, size_t size_bytes);
KEL_API void lm__default_free(void *arg, void *block);
KEL_API int32_t lm__copy_out(const void *value, int32_t len, int32_t terminate, void *buffer, int32_t buf_len,
                             int32_t *out_needed);
KEL_API int32_t lm__copy_len(const void *value, int32_t len, int32_t terminate, int32_t *out_len,
                             int32_t *out_needed);
KEL_API int32_t lm__copy_new(const void *value, int32_t len, int32_t terminate, char **out_copy, int32_t *out_len);
KEL_API int32_t lm__copy_replace(const void *value, int32_t len, int32_t terminate, char **inout_copy,
                                 int32_t *out_len);
KEL_API int32_t lm__hash_key(const void *key, int32_t len, uint32_t *out_hash);
KEL_API int32_t lm__hash_bucket(const void *key, int32_t len, uint32_t size, uint32_t *out_bucket);
KEL_API int32_t lm__hash_step(const void *key, int32_t len, uint32_t size, uint32_t *out_step);
KEL_API int32_t lm__hash_op(lm_list *list, int32_t op, void *key, int32_t key_len, void *data, void **out_data);
KEL_API int32_t lm__slot_op(lm_list *list, int32_t op, void *key, int32_t key_len, void *data, void **out_data);
KEL_API int32_t lm__hash_find(lm_list *list, void *key, int32_t key_len, uint32_t *out_bucket);
KEL_API int32_t lm__slot_find(lm_list *list, void *key, int32_t key_len);

KEL_END_DECLS

#endif /* KEL_LIST_H */
