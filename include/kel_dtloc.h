/*
 * kel_dtloc.h - date-time locale records: the month, short month and day
 * names of a language, its first day of the week, date order and 12-hour
 * clock, read from the "datetime" section of the language's kelmar.loc.
 *
 * Records are shared by every entry of a language, kept on the chain
 * `datetimes` of the context's kel_intl_globals and freed together by
 * keln_intl_dt_drop.  keln_intl_set_dtfmt gives one locale its own default
 * date style through a nameless derived entry with a private record.
 */
#ifndef KEL_DTLOC_H
#define KEL_DTLOC_H

#include "kel_intl.h"

KEL_BEGIN_DECLS

typedef struct kel_dtloc {
    struct keln_gid_entry *id;     /* the language's identifier; null when made by keln_intl_set_dtfmt */
    uint32_t is12hour;             /* nonzero: times on a 12-hour clock */
    char *months[12];              /* owned UTF-8 copies, January first */
    uint32_t months_len[12];
    char *shortmonths[12];
    uint32_t shortmonths_len[12];
    char *days[7];                 /* the first day of the week first */
    uint32_t days_len[7];
    uint32_t firstday;             /* 1 (Monday) to 7 (Sunday) */
    char dateorder[4];             /* three of d, m, y and a NUL: "mdy" */
    uint32_t dtfmt;                /* default date style */
    uint32_t set_by_user;          /* 1 in a record of keln_intl_set_dtfmt */
    uint32_t dateorder_id;         /* 1 to 6 */
    struct kel_dtloc *next;        /* next record of the context's chain */
} kel_dtloc;

/* Date order ids: "mdy" 1, "dmy" 2, "ymd" 3, "ydm" 4, "myd" 5, "dym" 6;
 * any other text 1.  Nothing is read past the fourth byte. */
KEL_API uint32_t kel__dtloc_order_id(const char *dateorder);
/* The default date style of an order id: 0, 3, 11, 13, 14, 15; an id
 * outside 1 to 6 is a precondition failure and gives -1. */
KEL_API int32_t kel__dtloc_order_style(uint32_t order_id);

/* Gives the entry the date-time record of its language (entry->messages
 * must be attached, entry->charset loaded, the localisation mutex held):
 * one already on the chain, else read from the "datetime" section of the
 * language's kelmar.loc and pushed at the chain's head.  1 with
 * entry->datetime set; 0 when the file has no such section; -1 no memory;
 * -301 the reader failed (its code in ctx->last_reader_error); -414 or the
 * opener's other codes when the file cannot be opened.  The chain is
 * unchanged on every result but 1.  The path buffer receives the file's
 * path. */
KEL_API int32_t kel__dtloc_load(kel_context *ctx, kel_intl_entry *entry, char *path, uint32_t path_size);

/* Deep copy of src into the zero-filled dst: every field, the names as
 * fresh copies; dst->next stays null.  1; -1 when a name cannot be
 * allocated, after freeing dst and what it held (dst is then gone). */
KEL_API int32_t kel__dtloc_copy(const kel_dtloc *src, kel_dtloc *dst);

/* Frees every name of the record and the record; accepts null. */
KEL_API void kel__dtloc_free(kel_dtloc *rec);

/* 1 when the records are equal, else 0: with identifiers, equal exactly
 * when both have the same one; without, when every field but `next`
 * matches (names by length and bytes). */
KEL_API int32_t kel__dtloc_cmp(const kel_dtloc *a, const kel_dtloc *b);

/* Frees every record of the context's chain and empties it.  Runs after
 * kel_intl_loccache_drop (entries point to records); takes no lock. */
KEL_API void keln_intl_dt_drop(kel_context *ctx);

/* The default date style of the record in the time slot of `locale`, or of
 * the context's default locale when locale is null.  A missing locale,
 * entry or record is a precondition failure; the answer is then the
 * built-in English style 0.  No lock. */
KEL_API int32_t keln_intl_get_dtfmt(kel_context *ctx, const kel_locale *locale);

/* Gives `locale` (the context's default locale when null) a time category
 * whose default date style is *dtfmt: all six slots then point to one
 * nameless derived entry with a private record (identifier null,
 * set-by-user 1).  An equal cached entry is reused and moved with its
 * record to the heads of the cache and chain.  1; 0 when the localisation
 * mutex cannot be taken or an argument is missing; -1 no memory (cache,
 * chain and locale as they were).  Holds the localisation mutex. */
KEL_API int32_t keln_intl_set_dtfmt(kel_context *ctx, kel_locale *locale, const int32_t *dtfmt);

/* 1 when two cache entries are equal (names, character set, sort order,
 * language, date-time record, numeric and monetary records), else 0.
 * Absent names and records are accepted: two absent ones are equal, an
 * absent and a present one differ. */
KEL_API int32_t kel__intl_entry_cmp(const kel_intl_entry *a, const kel_intl_entry *b);

/* Finds the first cached entry equal to `entry`, takes it out of the cache
 * and its record out of the chain, and stores it in *found (null when none
 * is equal).  1; 0 when the found entry's record is not on the chain: then
 * nothing is unlinked and *found is null, so no entry is lost.  The caller
 * holds the localisation mutex. */
KEL_API int32_t kel__intl_entry_unlink(kel_context *ctx, const kel_intl_entry *entry, kel_intl_entry **found);

KEL_END_DECLS

#endif /* KEL_DTLOC_H */
