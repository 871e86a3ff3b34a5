/*
 * kel_intl.h - the localisation state of a context: the globals record, the
 * loaded locale (an entry of the locale cache), the locale object callers
 * pass to the library, and the category codes every locale function uses.
 *
 * The caller allocates a zero-filled kel_intl_globals, creates its
 * localisation mutex, stores the object-identifier table it got from
 * keln_intl_load_globalid and hangs the record on its context; the library
 * never allocates or frees the record itself.
 *
 * A kel_intl_entry owns only its seven name copies (NUL-terminated, length
 * without the terminator).  The objects it points to (character-set
 * description, sort order, message node, date-time, numeric and monetary
 * records) belong to the globals' own lists and are freed by their drops.
 * A kel_locale points to one entry per category and owns none of them.
 *
 * The records below are declared here so every facility sees one layout;
 * the records they point to are declared by the facilities that own them.
 */
#ifndef KEL_INTL_H
#define KEL_INTL_H

#include "kel_base.h"
#include "kel_charattr.h"
#include "kel_context.h"
#include "kel_datafmt.h"
#include "kel_list.h"
#include "kel_thread.h"

KEL_BEGIN_DECLS

/* Category codes: 1 to 6 select the kel_locale slot code - 1; 8 to 10
 * name the part of a locale that keln_intl_load_tbxtypes replaces. */
#define KEL_LC_COLLATE   1
#define KEL_LC_CTYPE     2
#define KEL_LC_MESSAGE   3
#define KEL_LC_MONETARY  4
#define KEL_LC_NUMERIC   5
#define KEL_LC_TIME      6
#define KEL_LC_ALL       7
#define KEL_LC_LANGUAGE  8
#define KEL_LC_CHARSET   9
#define KEL_LC_SORTORDER 10

struct kel_sortorder_node; /* a loaded sort order */
struct kel_msg_node;       /* a shared message-catalogue node */
struct kel_dtloc;          /* a date-time locale record */
struct keln_gid_entry;     /* one object identifier of a class */
struct keln_gid_table;     /* the object-identifier table */

/* One loaded character-set description, in the context's character-set
 * list; it owns its descriptor and the sort orders loaded for the set. */
typedef struct kel_chardesc_node {
    struct keln_gid_entry *id;               /* the set's identifier: the list's key */
    kel_char_attrib *attrib;                 /* owned */
    struct kel_sortorder_node *sortorders;   /* owned */
    struct kel_chardesc_node *next;
} kel_chardesc_node;

/* One loaded locale, shared by every kel_locale slot that uses it. */
typedef struct kel_intl_entry {
    char *locale_name;                       /* null in a derived entry */
    int32_t locale_name_len;
    char *charset_name;
    int32_t charset_name_len;
    struct kel_chardesc_node *charset;       /* first word: its object identifier */
    char *sortorder_name;
    int32_t sortorder_name_len;
    struct kel_sortorder_node *sortorder;    /* first word: its object identifier */
    char *language_name;
    int32_t language_name_len;
    struct kel_msg_node *messages;           /* first word: the language's identifier */
    char *time_name;                         /* a time category named in locales.dat */
    int32_t time_name_len;
    struct kel_dtloc *datetime;
    char *numeric_name;
    int32_t numeric_name_len;
    void *numeric;                           /* numeric category record */
    char *monetary_name;
    int32_t monetary_name_len;
    void *monetary;                          /* monetary category record */
    struct kel_intl_entry *next;             /* next entry of the locale cache */
} kel_intl_entry;

/* A locale object: one entry per category 1 to 6, the owning context and
 * the next object of that context's locale list. */
typedef struct kel_locale {
    kel_intl_entry *collate;
    kel_intl_entry *ctype;
    kel_intl_entry *message;
    kel_intl_entry *monetary;
    kel_intl_entry *numeric;
    kel_intl_entry *time;
    kel_context *owner;
    struct kel_locale *next;
} kel_locale;

/* The localisation state of one context. */
typedef struct kel_intl_globals {
    kel_intl_entry *cache;                   /* loaded entries, newest first */
    struct kel_chardesc_node *charsets;      /* loaded character-set descriptions */
    kel_locale *locales;                     /* the context's locale objects */
    keln_mutex mutex;                        /* guards the cache and the locale list */
    struct kel_dtloc *datetimes;             /* every loaded date-time record */
    void *monetary_records;                  /* monetary category records */
    void *numeric_records;                   /* numeric category records */
    struct kel_chardesc_node *utf8;          /* set by keln_intl_init: localisation started */
    struct kel_msg_node *msg_nodes;          /* shared message-catalogue nodes */
    lm_ctx *lm;                              /* made by keln_intl_init */
    lm_list *mnemonics;                      /* dropped by keln_intl_drop_mnemdb */
    struct keln_gid_entry *ucs2_id;          /* the identifier of "ucs2" */
    struct keln_gid_table *gid_table;        /* stored by the caller */
    struct kel_utf8_locale *utf8_locales;    /* the UTF-16 route's UTF-8 locales, newest
                                                first; freed with the cache */
} kel_intl_globals;

/* The character attributes of a data format's text: those of the
 * character set of the format's locale (its ctype slot must hold an entry),
 * else of the context's default locale (which must exist with a ctype
 * entry), else, without a context, the built-in descriptor.  A null result
 * means the built-in single-byte set.  Takes no lock. */
KEL_API const kel_char_attrib *kel_intl_charattr(kel_context *ctx, const kel_datafmt *fmt);

/* --- locale queries --------------------------------------------------------
 * Read-only; none loads anything or takes a lock. */

/* Kinds of kel_intl_getstr. */
#define KEL_LOCSTR_CHARSET   1
#define KEL_LOCSTR_LANGUAGE  2
#define KEL_LOCSTR_SORTORDER 3
#define KEL_LOCSTR_LANG_CS   4 /* language, a full stop, character set */

/* Copies the name of kind `kind` of the entry in the locale's slot for
 * `category` (1 to 6) into buf, without a terminator, and its length into
 * *out_len: 1; 0 when buf_len is shorter than the text (buf and *out_len
 * untouched); -1 when kind 4 cannot allocate its working text.  The locale
 * (with an entry in the slot), buf, out_len and a buf_len of at least 1 are
 * required. */
KEL_API int32_t kel_intl_getstr(const kel_locale *locale, int32_t category, int32_t kind, char *buf,
                                int32_t buf_len, int32_t *out_len);

/* Whether two locales share a part in the slot of `category` (1 to 6):
 * kind 1 the character-set description, 2 the message-catalogue node, 3 the
 * sort order.  0 shared, 1 not.  One locale object twice gives 0 at once;
 * otherwise both locales with entries in the slot are required. */
KEL_API int32_t kel_intl_loccmp(int32_t category, int32_t kind, const kel_locale *a, const kel_locale *b);

/* The locale name the environment asks for in `category`: categories 1 to
 * 6 read LC_COLLATE, LC_CTYPE, LC_MESSAGE, LC_MONETARY, LC_NUMERIC or
 * LC_TIME, category 7 LC_ALL; then LANG; then "default".  1 with the name
 * NUL-terminated in buf; -301 when a value does not fit buf_len bytes with
 * its terminator (the reader's code in ctx->last_reader_error) or when
 * "default" does not fit (the context untouched).  The context, buf and a
 * buf_len of at least 1 are required. */
KEL_API int32_t kel_intl_envloc(kel_context *ctx, int32_t category, char *buf, int32_t buf_len);

/* The entry's locale name converted from UTF-8 into the entry's own
 * character set, into buf of buf_len bytes (no terminator), its length in
 * *out_len: 1; 1 with length 0 for a nameless entry; otherwise the
 * conversion's code (-113 cut, *out_len the bytes written).  The entry and
 * out_len are required, and buf when the entry has a name. */
KEL_API int32_t kel_intl_get_locname(kel_context *ctx, const kel_intl_entry *entry, char *buf, int32_t buf_len,
                                     int32_t *out_len);

/* --- the locale cache ------------------------------------------------------
 * The cache is the chain globals->cache, newest first.  Its users (the
 * locale loaders) hold the localisation mutex around look-ups and pushes;
 * the primitives below take no lock themselves. */

/* Allocates an entry with every field zero into *entry_out: 1, or -1 with
 * *entry_out null when there is no memory.  entry_out is required. */
KEL_API int32_t kel__intl_entry_alloc(kel_context *ctx, kel_intl_entry **entry_out);

/* Frees the seven name copies that are present and then the entry; the
 * loaded objects it points to are left alone.  The entry is required. */
KEL_API void kel__intl_entry_free(kel_context *ctx, kel_intl_entry *entry);

/* The newest cached entry whose locale name is exactly the name_len bytes
 * of `name` (case-sensitive), or null.  Derived entries, which have no
 * locale name, are never found.  The context, its globals and the name are
 * required. */
KEL_API kel_intl_entry *kel__intl_cache_find(kel_context *ctx, const char *name, int32_t name_len);

/* Zero-fills `dst`, then gives it fresh copies of the locale name (when
 * present), the character-set name with its description, the language name
 * with its message node and the sort-order name with its sort order.  The
 * time, numeric and monetary parts are not copied.  1; -1 when a name
 * cannot be allocated, `dst` then holding the names copied so far (free it
 * with kel__intl_entry_free).  Both entries are required and distinct, and
 * a name present in the source must not be empty. */
KEL_API int32_t kel__intl_entry_copy(const kel_intl_entry *src, kel_intl_entry *dst);

/* Frees every entry of the locale cache and leaves it empty, with the
 * UTF-8 locales kept for the UTF-16 conversions (which point into it); the
 * character sets, sort orders, message nodes and category records stay
 * loaded.  Run
 * it after the locale objects are dropped and while no other thread uses
 * the context's localisation.  The context and its globals are required. */
KEL_API void kel_intl_loccache_drop(kel_context *ctx);

KEL_END_DECLS

#endif /* KEL_INTL_H */
