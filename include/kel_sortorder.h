/*
 * kel_sortorder.h - sort orders: the header of a sort-order file, the
 * 1796-byte sort table of a single-byte order, loading an order into its
 * character set's description, and comparison by a loaded table.
 *
 * A sort order is the file home/charsets/CHARSET/NAME.srt, section
 * "sortorder": header entries (class, id, name, charset, menuname,
 * description, and optionally preference and binary), then, unless the
 * order is binary, its table lines: "lig" lines first, then up to 255
 * "char" lines, one primary weight each (docs/localisation-files.md).
 *
 * The table.  Each byte value has a character entry: primary, secondary
 * and tertiary weight and a link.  A tertiary weight of 0 marks a character
 * without own weights, resolved through the chain of expansion entries that
 * starts at its link: a two-byte character (kind 1, its second byte and its
 * weights), the own weights of a character that also begins two-byte
 * characters (kind 0), or a ligature that sorts as two characters (kind 3,
 * two weight words).  A character with own weights holds in its link its
 * successor, the first character of the next primary weight.  Every link
 * and next number in a finished table names one of the entries in use (or
 * is 255, the end); the builder refuses any file that would need more.
 *
 * Loaded orders hang on their character set's kel_chardesc_node, keyed by
 * the order's identifier record (class "collate"), and are freed with it.
 * Tables are read-only once built: any number of threads may compare with
 * one table at once.
 */
#ifndef KEL_SORTORDER_H
#define KEL_SORTORDER_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_intl.h"

KEL_BEGIN_DECLS

#define KEL_SORTTABLE_BYTES   1796
#define KEL_SORT_EXPANSIONS   64  /* expansion entries of a table */
#define KEL_SORT_LIGATURES    50  /* ligature entries of a file */
#define KEL_SORT_LIG_CHARS    10  /* characters of one ligature entry */
#define KEL_SORT_END          255 /* end of a chain; no chain */

/* Kinds of an expansion entry. */
#define KEL_SORT_OWN      0 /* own weights of a character that begins two-byte ones */
#define KEL_SORT_TWOBYTE  1 /* a two-byte character: byte b4 its second byte */
#define KEL_SORT_LIGATURE 3 /* a ligature: two weight words */

/* The header of a sort-order file. */
typedef struct kel_sortorder {
    uint32_t order_class;    /* 1 single-byte with a table; 2 second class (no table) */
    uint32_t id;             /* 1 to 255 */
    char name[31];           /* at most 29 characters */
    char charset[31];        /* at most 29 characters */
    int32_t preference;      /* 1 (default) or 0 */
    char description[256];   /* at most 254 characters */
    int32_t binary;          /* 1 binary order (no table), else 0 */
} kel_sortorder;

/* A weight word: primary, secondary, tertiary weight and successor. */
typedef struct kel_sortweight {
    uint8_t primary;
    uint8_t secondary;
    uint8_t tertiary;
    uint8_t successor;       /* in a character entry: the link */
} kel_sortweight;

/* One expansion entry. */
typedef struct kel_sortexpansion {
    uint8_t next;            /* next entry of the chain, KEL_SORT_END at its end */
    uint8_t kind;            /* KEL_SORT_OWN, KEL_SORT_TWOBYTE or KEL_SORT_LIGATURE */
    uint8_t twobyte;         /* 1 in a kind-1 entry, else 0 */
    uint8_t zero;
    kel_sortweight a;        /* kind 1: a.primary is the second byte, the rest 0 */
    kel_sortweight b;
} kel_sortexpansion;

/* The sort table of a single-byte order: 1796 bytes. */
typedef struct kel_sorttable {
    uint8_t flags;           /* build flags 0x01 to 0x20; read by nothing */
    uint8_t zero;
    uint8_t last_char;       /* first byte of the last token of the last char line */
    uint8_t expansions_used; /* 0 to 64 */
    kel_sortweight chars[256];
    kel_sortexpansion expansions[KEL_SORT_EXPANSIONS];
} kel_sorttable;

/* One loaded sort order of a character set. */
typedef struct kel_sortorder_node {
    struct keln_gid_entry *id;          /* the order's identifier: the list's key */
    kel_sortorder *header;              /* owned */
    kel_sorttable *table;               /* owned; null for a binary order */
    struct kel_sortorder_node *next;    /* next order of the same character set */
} kel_sortorder_node;

/* Loads (or finds) the sort order entry->sortorder_name, whose identifier
 * record is `id`, for the entry's loaded character set, and stores the node
 * in entry->sortorder.  Returns 1; -1 no memory; 0 the file breaks a rule,
 * is of class 2, or a name does not fit its field; -301 the reader failed
 * (its code in ctx->last_reader_error); -414 the file cannot be opened; 0
 * or -301 from the path builder.  On failure nothing of this call stays
 * allocated and entry->sortorder is untouched.  path (path_size bytes, at
 * least 1) receives the path of the file.  Everything is required,
 * entry->charset included. */
KEL_API int32_t kel__sortord_load(kel_context *ctx, struct keln_gid_entry *id,
                                  kel_intl_entry *entry, char *path, uint32_t path_size);

/* Frees a node with its header and table.  The node is required. */
KEL_API void kel__sortord_free(kel_sortorder_node *node);

/* The table of the sort order of the locale's collate entry: 1 with
 * *table_out set (null for a binary order); 0 when the locale has no
 * collate entry, the entry no character-set description or no sort order,
 * or the description no sort order loaded (*table_out untouched).  Both
 * arguments are required.  Takes no lock. */
KEL_API int32_t kel_intl_sortorder(const kel_locale *locale, kel_sorttable **table_out);

/* Comparison of two byte strings by a table: the first primary difference
 * decides, then the first secondary difference; a string that ends where
 * the other has only blanks left compares by the secondary result, one that
 * ends where the other has more is the smaller.  Returns -1, 0 or 1.  The
 * table is required; a negative second length counts as 0 (kel_bomb). */
KEL_API int32_t kel_ps_dl_sqlhilo(const kel_sorttable *table, const void *s1, uint32_t len1,
                                  const void *s2, int32_t len2);
/* By tertiary weights alone, over the shorter string's weights: -1, 0, 1. */
KEL_API int32_t kel_spec_tord(const kel_sorttable *table, const void *s1, uint32_t len1,
                              const void *s2, int32_t len2);
/* The unfolded differences behind the two: a difference of weights
 * (-255 to 255), or -1/1 at the ends. */
KEL_API int32_t kel__sortord_strcmp(const kel_sorttable *table, const void *s1, uint32_t len1,
                                    const void *s2, int32_t len2);
KEL_API int32_t kel__sortord_strcmp3(const kel_sorttable *table, const void *s1, uint32_t len1,
                                     const void *s2, int32_t len2);

KEL_END_DECLS

#endif /* KEL_SORTORDER_H */
