/*
 * kel_intlcat.h - category files and the monetary and numeric category
 * records of a context.
 *
 * A locale may name its own monetary, numeric and time categories in
 * locales.dat.  Each has a file home/locales/money/NAME.mon,
 * .../numeric/NAME.num or .../datetime/NAME.dt, and the monetary and
 * numeric records loaded for them are chained from the globals
 * (monetary_records, numeric_records), found again by identifier and
 * shared by every entry that names the category.  A monetary file holds a
 * section [money], a numeric file a section [numeric] (keys in
 * docs/localisation-files.md); a time file is opened and not read.
 */
#ifndef KEL_INTLCAT_H
#define KEL_INTLCAT_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_intl.h"

KEL_BEGIN_DECLS

struct intl_reader;

/* The head of a loaded monetary or numeric category record.  The first
 * word is the category's identifier. */
typedef struct kel_intl_catrec {
    struct keln_gid_entry *id;
    struct kel_intl_catrec *next; /* next record of its chain */
} kel_intl_catrec;

/* Room of the texts of the records below, terminator included; the texts
 * are UTF-8 as the files hold them. */
#define KEL_CAT_SEPARATOR_ROOM 8
#define KEL_CAT_SYMBOL_ROOM 24

/* A monetary category: the currency's ISO 4217 code and symbol, the
 * separators of an amount and the currency's fraction digits (0 to 9). */
typedef struct kel_intl_monrec {
    kel_intl_catrec head;
    char currency[4];
    char symbol[KEL_CAT_SYMBOL_ROOM];
    char decimal[KEL_CAT_SEPARATOR_ROOM];
    char group[KEL_CAT_SEPARATOR_ROOM]; /* "" when amounts are not grouped */
    int32_t fraction;
} kel_intl_monrec;

/* A numeric category: the separators of a number and its group sizes,
 * the one next to the decimal separator first (0 to 9; 0: no grouping). */
typedef struct kel_intl_numrec {
    kel_intl_catrec head;
    char decimal[KEL_CAT_SEPARATOR_ROOM];
    char group[KEL_CAT_SEPARATOR_ROOM];
    int32_t grouping[2];
} kel_intl_numrec;

/* Gives the entry its record of category 4 (monetary), 5 (numeric) or 6
 * (time), whose identifier is `id`: the loaded record when there is one,
 * else the category file of the entry's category name is opened and its
 * loader run.  1; 0 for another category; -414 when the file cannot be
 * opened (the reader's code in ctx->last_reader_error); the path builder's
 * 0 (too long) or -301; the loader's code.  When the entry names the
 * category, path (path_size bytes, at least 1) receives the file's path.
 * Runs under the caller's localisation mutex.  The context with its
 * globals, the identifier and the entry are required. */
KEL_API int32_t kel__intl_load_category(kel_context *ctx, int32_t category, struct keln_gid_entry *id,
                                        kel_intl_entry *entry, char *path, uint32_t path_size);

/* The loaded monetary (numeric) record of an identifier, or null. */
KEL_API kel_intl_catrec *kel__intl_mon_find(kel_context *ctx, const struct keln_gid_entry *id);
KEL_API kel_intl_catrec *kel__intl_num_find(kel_context *ctx, const struct keln_gid_entry *id);

/* The loaders, given the open category file: the record read from it,
 * pushed on its chain and stored in *record (1); -301 when the file is
 * malformed (the reader's code in ctx->last_reader_error: INTL_E_SYNTAX
 * for a missing section, an unknown, repeated or missing key, a wrong
 * number of values or a value out of range, INTL_E_NOROOM for a text too
 * long for its field); -1 without memory.  Nothing is pushed on failure.
 * The time loader reads nothing, stores nothing and returns 1. */
KEL_API int32_t kel__intl_mon_load(kel_context *ctx, struct intl_reader *reader, struct keln_gid_entry *id,
                                   void **record);
KEL_API int32_t kel__intl_num_load(kel_context *ctx, struct intl_reader *reader, struct keln_gid_entry *id,
                                   void **record);
KEL_API int32_t kel__intl_dtcat_load(kel_context *ctx, struct intl_reader *reader, struct keln_gid_entry *id,
                                     void **record);

/* Free one record (null: nothing). */
KEL_API void kel__intl_mon_free(kel_intl_catrec *record);
KEL_API void kel__intl_num_free(kel_intl_catrec *record);

/* Free every record of the monetary (numeric) chain and empty it.  No
 * lock: run when nothing else uses the context's localisation.  The
 * context and its globals are required. */
KEL_API void keln_intl_mon_drop(kel_context *ctx);
KEL_API void keln_intl_num_drop(kel_context *ctx);

KEL_END_DECLS

#endif /* KEL_INTLCAT_H */
