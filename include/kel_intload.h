/*
 * kel_intload.h - starting a context's localisation, loading locales by
 * name from the installation's locales.dat, deriving nameless entries that
 * differ from a loaded one in one part, and the last steps of the
 * tear-down (the mnemonic list and the list-manager context).
 *
 * Calling order on a context: keln_intl_load_globalid and storing its
 * table in the globals, keln_intl_init, then keln_intl_load for each locale
 * name.  At the end: keln_loc_drop_all, kel_intl_loccache_drop,
 * keln_intl_dt_drop, kel_intl_chardesc_drop, keln_intl_message_drop, keln_intl_mon_drop,
 * keln_intl_num_drop, keln_intl_drop_mnemdb,
 * keln_intl_drop_globalid and last keln_lm_exit.
 */
#ifndef KEL_INTLOAD_H
#define KEL_INTLOAD_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_intl.h"

KEL_BEGIN_DECLS

/* Room of one text field of a locales.dat record: 255 bytes and a NUL. */
#define KEL_LOCALESDAT_FIELD 256

/* One locale as read from locales.dat.  Each value is NUL-terminated with
 * its length beside it; a length of 0 means absent or empty. */
typedef struct kel_localesdat_rec {
    char charset[KEL_LOCALESDAT_FIELD];
    int32_t charset_len;
    char language[KEL_LOCALESDAT_FIELD];
    int32_t language_len;
    char sortorder[KEL_LOCALESDAT_FIELD];
    int32_t sortorder_len;
    char time[KEL_LOCALESDAT_FIELD];
    int32_t time_len;
    char numeric[KEL_LOCALESDAT_FIELD];
    int32_t numeric_len;
    char monetary[KEL_LOCALESDAT_FIELD];
    int32_t monetary_len;
} kel_localesdat_rec;

/* Starts the context's localisation: the utf8 description (stored in the
 * globals), the binary sort order on it, the ucs2 identifier and the
 * list-manager context.  1 when done or already done; 0 when "utf8",
 * "binary" or "ucs2" has no identifier; otherwise the loader's or the list
 * manager's code.  A call after a failed one makes only the pieces still
 * missing.  path (path_size bytes, at least 1) receives the path of the
 * last file opened.  The context and its globals are required; takes no
 * lock (run it before the context is shared). */
KEL_API int32_t keln_intl_init(kel_context *ctx, char *path, uint32_t path_size);

/* Reads the record of locale `name` (NUL-terminated; name_len is its
 * length) from locales.dat into *rec, which is zero-filled first.  1 with
 * the record; 0 when the name is absent, the record lacks its language or
 * character set, or a value does not fit its field (256 bytes or more);
 * -301 the reader failed (its code in ctx->last_reader_error); -414 the
 * file cannot be opened; 0 or -301 from the path builder.  Everything is
 * required. */
KEL_API int32_t kel__intl_read_localesdat(kel_context *ctx, const char *name, int32_t name_len,
                                          kel_localesdat_rec *rec, char *path, uint32_t path_size);

/* Loads (or finds in the cache) the locale `name` (name_len bytes, also
 * NUL-terminated) into *entry_out.  1; 0 when the name is not in
 * locales.dat, its record lacks the language or character set, one of its
 * names has no identifier, or the localisation mutex cannot be taken; -1 no
 * memory; -301 the reader failed; -414 a file cannot be opened; any other
 * code of a loader.  On failure the cache is unchanged and *entry_out is
 * untouched.  Takes the localisation mutex.  Everything is required. */
KEL_API int32_t keln_intl_load(kel_context *ctx, const char *name, int32_t name_len,
                               kel_intl_entry **entry_out, char *path, uint32_t path_size);

/* Stores in *entry_out an entry equal to `base` with its language
 * (KEL_LC_LANGUAGE), character set (KEL_LC_CHARSET) or sort order
 * (KEL_LC_SORTORDER) replaced by `name` (name_len bytes): a cached entry
 * with the same three parts when there is one, else a new nameless entry
 * pushed on the cache.  1; -417 (KEL_E_NOOBJID) when the name has no
 * identifier in the category's class; 0 when the mutex cannot be taken;
 * -1 no memory; a loader's code.  Takes the localisation mutex. */
KEL_API int32_t keln_intl_load_tbxtypes(kel_context *ctx, int32_t category, const char *name, int32_t name_len,
                                        char *path, uint32_t path_size, kel_intl_entry *base,
                                        kel_intl_entry **entry_out);

/* Drops the globals' mnemonic list: every item (a record whose second word
 * points to an allocated block) is freed with its block, then the list;
 * the pointer is cleared, so a second call does nothing.  The context and
 * its globals are required. */
KEL_API void keln_intl_drop_mnemdb(kel_context *ctx);

/* Ends the globals' list-manager context: lm_exit's result, 0 (refused)
 * while any of its lists remains.  On success the pointer is cleared. */
KEL_API int32_t keln_lm_exit(kel_context *ctx);

/* --- the localisation-file check ------------------------------------------
 * For a context that failed to load its localisation: walks the loaders'
 * road (home directory, objectid.dat, locales.dat, the locale name of the
 * environment, its record, its message files, sort order and character-set
 * files) and prints each finding with kel_perr (standard error and the
 * error log).  No lock; nothing is returned but the printed text. */

/* Prints the diagnosis.  The locale name is the one the environment asks
 * for as kel_intl_envloc gives it for KEL_LC_ALL: LC_ALL, then LANG, then
 * "default".  The context is required. */
KEL_API void kel_intl_verify_ctxloc(kel_context *ctx);

/* Tests the message file `file` of the language of the locale's message
 * entry: 1 readable, 0 not (buf holds its path, cut to buf_len - 1); the
 * path builder's 0 or -301 with "*" in buf when the path cannot be built.
 * The locale, its message entry, file, buf and a buf_len of at least 1 are
 * required. */
KEL_API int32_t kel_intl_verify_a_msgfile(kel_context *ctx, const kel_locale *locale, const char *file, char *buf,
                                          int32_t buf_len);

KEL_END_DECLS

#endif /* KEL_INTLOAD_H */
