// kel_intload.cpp - starting a context's localisation, loading a locale by
// name, deriving nameless entries, and the last steps of the tear-down.
//
// locales.dat (under "locales" in the home directory) maps a locale name to
// its language, character set, sort order and optional time, numeric and
// monetary category names, in the first section named "NT":
//
//     [NT]
//     locale = french, french, iso_1, nocase
//
// Loading resolves each name to its object identifier and loads (or finds)
// the shared objects the entry points to: the character-set description,
// the message-catalogue node of the language and the sort order.  The
// loaders run inside the localisation mutex; the entry is pushed on the
// cache only when every step succeeded, so a failed load leaves the cache
// as it was (the shared objects loaded on the way stay for the next load).

#include <cstring>
#include <initializer_list>

#include "intl/kel_reader_guard.h"
#include "kel_chardesc.h"
#include "kel_ctype.h"
#include "kel_dtloc.h"
#include "kel_intlcat.h"
#include "kel_intload.h"
#include "kel_internal.h"
#include "kel_locale_internal.h"
#include "kel_list.h"
#include "kel_msg.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_sortorder.h"
#include "kel_thread.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_intload")

namespace {

constexpr int32_t kLmVersion = 15701;
constexpr char kLmName[] = "kelnlib list context";
static_assert(sizeof kLmName - 1 == 20);

// Holds the localisation mutex for the life of the object.
class IntlLock {
public:
    explicit IntlLock(keln_mutex mutex) : mutex_(mutex), taken_(keln_take_mutex(mutex)) {}
    ~IntlLock() {
        if (taken_ == PV_SUCCEED) keln_release_mutex(mutex_);
    }
    IntlLock(const IntlLock &) = delete;
    IntlLock &operator=(const IntlLock &) = delete;
    bool taken() const { return taken_ == PV_SUCCEED; }

private:
    keln_mutex mutex_;
    int32_t taken_;
};

// An entry being built: freed with its names unless released to the cache.
class PendingEntry {
public:
    explicit PendingEntry(kel_context *ctx) : ctx_(ctx) {}
    ~PendingEntry() {
        if (entry_ != nullptr) kel__intl_entry_free(ctx_, entry_);
    }
    PendingEntry(const PendingEntry &) = delete;
    PendingEntry &operator=(const PendingEntry &) = delete;
    kel_intl_entry **slot() { return &entry_; }
    kel_intl_entry *get() const { return entry_; }
    kel_intl_entry *release() {
        kel_intl_entry *e = entry_;
        entry_ = nullptr;
        return e;
    }

private:
    kel_context *ctx_;
    kel_intl_entry *entry_ = nullptr;
};

int32_t clamp_room(uint32_t size) { return size > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(size); }

// The end of a search: -301 after a reader error (its code kept in the
// context), else `otherwise`.
int32_t reader_end(kel_context *ctx, int32_t status, int32_t otherwise) {
    if (status < 0) {
        ctx->last_reader_error = status;
        return KEL_E_LOCREAD;
    }
    return otherwise;
}

// Copies a value with its terminator into a record field; false when it
// does not fit (256 bytes or more).
bool put_field(const char *value, char (&field)[KEL_LOCALESDAT_FIELD], int32_t *len) {
    const size_t n = std::strlen(value);
    if (n >= sizeof field) return false;
    std::memcpy(field, value, n + 1);
    *len = int32_t(n);
    return true;
}

// A fresh NUL-terminated copy of `len` bytes into *dst with its length.
bool copy_name(const char *src, int32_t len, char **dst, int32_t *dst_len) {
    auto *copy = static_cast<char *>(keln_malloc(size_t(len) + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, src, size_t(len));
    copy[len] = '\0';
    keln_free(*dst);
    *dst = copy;
    *dst_len = len;
    return true;
}

// The identifier of a name in a class: 1 with *id, else keln_globalid's code.
int32_t lookup(kel_context *ctx, int32_t cls, char *name, int32_t len, keln_gid_entry **id) {
    *id = nullptr;
    return keln_globalid(ctx, KEL_GID_BY_NAME, id, &cls, KEL_UNUSED, name, len, nullptr, nullptr);
}

int32_t load_entry(kel_context *ctx, const char *name, int32_t name_len, kel_localesdat_rec *rec,
                   kel_intl_entry **out, char *path, uint32_t path_size);

int32_t kel__mnemdb_free_item(void *item) {
    void **record = static_cast<void **>(item);
    keln_free(record[1]);
    keln_free(record);
    return PV_SUCCEED;
}

}  // namespace

extern "C" {

// Contract in kel_intload.h.
KEL_API int32_t keln_intl_init(kel_context *ctx, char *path, uint32_t path_size) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return KEL_TRACE(PV_FAIL);
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    KEL_REQUIRE_PTR(path);
    if (g == nullptr || path == nullptr) return KEL_TRACE(PV_FAIL);
    // The list-manager context is made last: with it, every piece is there.
    // A call after a failed one makes only what is still missing.
    if (g->utf8 != nullptr && g->ucs2_id != nullptr && g->lm != nullptr) return PV_SUCCEED;

    char utf8_name[] = "utf8";
    char binary_name[] = "binary";
    char ucs2_name[] = "ucs2";
    keln_gid_entry *id = nullptr;
    kel_intl_entry temp{};
    temp.charset_name = utf8_name;
    temp.charset_name_len = 4;
    if (g->utf8 == nullptr) {
        if (lookup(ctx, KEL_GID_CHARSET, utf8_name, 4, &id) != PV_SUCCEED) return KEL_TRACE(PV_FAIL);
        const int32_t rc = kel_intl_chardesc_load(ctx, id, &temp, path, path_size);
        if (rc != PV_SUCCEED) return KEL_TRACE(rc);
        g->utf8 = temp.charset;
    }
    temp.charset = g->utf8;
    temp.sortorder_name = binary_name;
    temp.sortorder_name_len = 6;
    // Finds the order when an earlier call loaded it.
    if (lookup(ctx, KEL_GID_COLLATE, binary_name, 6, &id) != PV_SUCCEED) return KEL_TRACE(PV_FAIL);
    int32_t rc = kel__sortord_load(ctx, id, &temp, path, path_size);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    if (g->ucs2_id == nullptr) {
        if (lookup(ctx, KEL_GID_CHARSET, ucs2_name, 4, &id) != PV_SUCCEED) return KEL_TRACE(PV_FAIL);
        g->ucs2_id = id;
    }
    if (g->lm == nullptr) {
        lm_ctx *lm = nullptr;
        rc = lm_initlm(kLmVersion, kLmName, int32_t(sizeof kLmName - 1), &lm);
        if (rc != PV_SUCCEED) return KEL_TRACE(rc);
        g->lm = lm;
    }
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_intload.h.
KEL_API int32_t kel__intl_read_localesdat(kel_context *ctx, const char *name, int32_t name_len,
                                          kel_localesdat_rec *rec, char *path, uint32_t path_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(rec);
    KEL_REQUIRE_PTR(path);
    if (ctx == nullptr || name == nullptr || rec == nullptr || path == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE(name_len >= 0);
    std::memset(rec, 0, sizeof *rec);
    intl_reader reader;
    int32_t rc = kel__open_locfile(ctx, nullptr, nullptr, "locales.dat", &reader, path, clamp_room(path_size));
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    kel::intl::ReaderGuard file(&reader);

    int32_t status = 0;
    const char *section;
    while ((section = intl_nextsection(&reader, &status)) != nullptr && kel_unsignstrcmp(section, "NT") != 0) {
    }
    if (section == nullptr) return KEL_TRACE(reader_end(ctx, status, PV_FAIL));

    const char *value = nullptr;
    for (;;) {
        const char *key = intl_nextentry(&reader, &status);
        if (key == nullptr) return KEL_TRACE(reader_end(ctx, status, PV_FAIL));
        if (kel_unsignstrcmp(key, "locale") != 0) return KEL_TRACE(PV_FAIL);
        value = intl_nextvalue(&reader, &status);
        if (value == nullptr) return KEL_TRACE(reader_end(ctx, status, PV_FAIL));
        if (kel_unsignstrcmp(value, name) == 0) break;
    }

    // Language and character set are required.  A value that does not fit
    // its field makes the record unusable: it is refused, never cut.
    value = intl_nextvalue(&reader, &status);
    if (value == nullptr) return KEL_TRACE(reader_end(ctx, status, PV_FAIL));
    if (!put_field(value, rec->language, &rec->language_len)) return KEL_TRACE(PV_FAIL);
    value = intl_nextvalue(&reader, &status);
    if (value == nullptr) return KEL_TRACE(reader_end(ctx, status, PV_FAIL));
    if (!put_field(value, rec->charset, &rec->charset_len)) return KEL_TRACE(PV_FAIL);

    value = intl_nextvalue(&reader, &status);
    if (status < 0) return KEL_TRACE(reader_end(ctx, status, PV_FAIL));
    if (value == nullptr || value[0] == '\0') value = "binary";
    if (!put_field(value, rec->sortorder, &rec->sortorder_len)) return KEL_TRACE(PV_FAIL);

    struct Optional {
        char (*field)[KEL_LOCALESDAT_FIELD];
        int32_t *len;
    };
    for (const Optional &o : {Optional{&rec->time, &rec->time_len}, Optional{&rec->numeric, &rec->numeric_len},
                              Optional{&rec->monetary, &rec->monetary_len}}) {
        *o.len = 0;
        value = intl_nextvalue(&reader, &status);
        if (status < 0) return KEL_TRACE(reader_end(ctx, status, PV_FAIL));
        if (value == nullptr) break;
        if (value[0] != '\0' && !put_field(value, *o.field, o.len)) return KEL_TRACE(PV_FAIL);
    }

    rc = file.close();
    ctx->last_reader_error = rc;
    return KEL_TRACE(rc < 0 ? KEL_E_LOCREAD : PV_SUCCEED);
}

// Contract in kel_intload.h.
KEL_API int32_t keln_intl_load(kel_context *ctx, const char *name, int32_t name_len, kel_intl_entry **entry_out,
                               char *path, uint32_t path_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(entry_out);
    KEL_REQUIRE_PTR(path);
    if (ctx == nullptr || name == nullptr || entry_out == nullptr || path == nullptr) return KEL_TRACE(PV_FAIL);
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    KEL_REQUIRE(name_len >= 0);
    if (g == nullptr || name_len < 0) return KEL_TRACE(PV_FAIL);

    IntlLock lock(g->mutex);
    if (!lock.taken()) return KEL_TRACE(PV_FAIL);
    if (kel_intl_entry *found = kel__intl_cache_find(ctx, name, name_len)) {
        *entry_out = found;
        return PV_SUCCEED;
    }
    kel_localesdat_rec rec;
    const int32_t rc = kel__intl_read_localesdat(ctx, name, name_len, &rec, path, path_size);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    return KEL_TRACE(load_entry(ctx, name, name_len, &rec, entry_out, path, path_size));
}

// Contract in kel_intload.h.
KEL_API int32_t keln_intl_load_tbxtypes(kel_context *ctx, int32_t category, const char *name, int32_t name_len,
                                        char *path, uint32_t path_size, kel_intl_entry *base,
                                        kel_intl_entry **entry_out) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(base);
    KEL_REQUIRE_PTR(entry_out);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(path);
    if (ctx == nullptr || base == nullptr || entry_out == nullptr || name == nullptr || path == nullptr)
        return KEL_TRACE(PV_FAIL);
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    KEL_REQUIRE(category >= KEL_LC_LANGUAGE && category <= KEL_LC_SORTORDER);
    KEL_REQUIRE(base->charset != nullptr && base->messages != nullptr && base->sortorder != nullptr);
    KEL_REQUIRE(name_len >= 1);
    if (g == nullptr || category < KEL_LC_LANGUAGE || category > KEL_LC_SORTORDER || base->charset == nullptr ||
        base->messages == nullptr || base->sortorder == nullptr || name_len < 1)
        return KEL_TRACE(PV_FAIL);

    keln_gid_entry *charset_id = base->charset->id;
    keln_gid_entry *language_id = base->messages->language_id;
    keln_gid_entry *sortorder_id = base->sortorder->id;
    bool has_sortorder_name = base->sortorder_name != nullptr;

    // The given name, as the lookup key and later the new entry's own copy.
    char *copy = nullptr;
    int32_t copy_len = 0;
    if (!copy_name(name, name_len, &copy, &copy_len)) return KEL_TRACE(PV_MEM_ERROR);
    struct FreeCopy {
        char **p;
        ~FreeCopy() { keln_free(*p); }
    } free_copy{&copy};

    static constexpr int32_t kClass[] = {KEL_GID_NATLANG, KEL_GID_CHARSET, KEL_GID_COLLATE};
    keln_gid_entry *id = nullptr;
    if (lookup(ctx, kClass[category - KEL_LC_LANGUAGE], copy, copy_len, &id) != PV_SUCCEED)
        return KEL_TRACE(KEL_E_NOOBJID);
    switch (category) {
    case KEL_LC_LANGUAGE: language_id = id; break;
    case KEL_LC_CHARSET: charset_id = id; break;
    default: sortorder_id = id, has_sortorder_name = true; break;
    }

    IntlLock lock(g->mutex);
    if (!lock.taken()) return KEL_TRACE(PV_FAIL);
    for (kel_intl_entry *e = g->cache; e != nullptr; e = e->next) {
        KEL_REQUIRE(e->charset != nullptr && e->sortorder != nullptr && e->messages != nullptr);
        if (e->charset == nullptr || e->sortorder == nullptr || e->messages == nullptr) continue;
        if (e->charset->id != charset_id || e->messages->language_id != language_id) continue;
        const bool named = e->sortorder_name != nullptr;
        if (named != has_sortorder_name) continue;
        if (named && e->sortorder->id != sortorder_id) continue;
        *entry_out = e;
        return KEL_TRACE(PV_SUCCEED);
    }

    PendingEntry pending(ctx);
    int32_t rc = kel__intl_entry_alloc(ctx, pending.slot());
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    kel_intl_entry *entry = pending.get();
    rc = kel__intl_entry_copy(base, entry);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    char **slot_name = nullptr;
    int32_t *slot_len = nullptr;
    switch (category) {
    case KEL_LC_LANGUAGE: slot_name = &entry->language_name, slot_len = &entry->language_name_len; break;
    case KEL_LC_CHARSET: slot_name = &entry->charset_name, slot_len = &entry->charset_name_len; break;
    default: slot_name = &entry->sortorder_name, slot_len = &entry->sortorder_name_len; break;
    }
    keln_free(*slot_name);
    *slot_name = copy;
    *slot_len = copy_len;
    copy = nullptr;

    switch (category) {
    case KEL_LC_LANGUAGE: rc = kel__msg_node_attach(ctx, id, entry, nullptr); break;
    case KEL_LC_CHARSET: rc = kel_intl_chardesc_load(ctx, id, entry, path, path_size); break;
    default: rc = kel__sortord_load(ctx, id, entry, path, path_size); break;
    }
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    // The date-time record follows the language.
    entry->datetime = base->datetime;
    if ((category == KEL_LC_LANGUAGE || entry->datetime == nullptr) &&
        (rc = kel__dtloc_load(ctx, entry, path, path_size)) != PV_SUCCEED)
        return KEL_TRACE(rc);
    // A sort order's tables belong to its character set: with a new set the
    // entry takes the same sort order of that set, never the base's.
    if (category == KEL_LC_CHARSET && (rc = kel__sortord_load(ctx, sortorder_id, entry, path, path_size)) !=
                                          PV_SUCCEED)
        return KEL_TRACE(rc);

    // Derived entries are nameless: keln_intl_load never finds them.
    keln_free(entry->locale_name);
    entry->locale_name = nullptr;
    entry->locale_name_len = 0;
    entry->next = g->cache;
    kel::intl::publish_cache_head(g, pending.release());
    *entry_out = entry;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_intload.h.
KEL_API void keln_intl_drop_mnemdb(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return;
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    if (g == nullptr || g->mnemonics == nullptr) return;
    lm_item_fn release = kel__mnemdb_free_item;
    lm_list_op(g->mnemonics, LM_APPLY, nullptr, KEL_UNUSED, reinterpret_cast<void *>(&release), nullptr);
    lm_list_drop(g->mnemonics, LM_DROP_FORCE);
    // Cleared so that a second drop finds nothing to free again.
    g->mnemonics = nullptr;
}

// Contract in kel_intload.h.
KEL_API int32_t keln_lm_exit(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return KEL_TRACE(PV_FAIL);
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    if (g == nullptr) return KEL_TRACE(PV_FAIL);
    const int32_t rc = lm_exit(g->lm, KEL_UNUSED);
    if (rc == PV_SUCCEED) g->lm = nullptr;
    return KEL_TRACE(rc);
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

// Builds the entry of a record read from locales.dat and pushes it on the
// cache (under the caller's lock).  Any failure frees the entry.
int32_t load_entry(kel_context *ctx, const char *name, int32_t name_len, kel_localesdat_rec *rec,
                   kel_intl_entry **out, char *path, uint32_t path_size) {
    kel_intl_globals *g = ctx->intl_globals;
    PendingEntry pending(ctx);
    int32_t rc = kel__intl_entry_alloc(ctx, pending.slot());
    if (rc != PV_SUCCEED) return rc;
    kel_intl_entry *e = pending.get();
    if (!copy_name(name, name_len, &e->locale_name, &e->locale_name_len)) return PV_MEM_ERROR;

    keln_gid_entry *id = nullptr;
    if (!copy_name(rec->charset, rec->charset_len, &e->charset_name, &e->charset_name_len)) return PV_MEM_ERROR;
    if ((rc = lookup(ctx, KEL_GID_CHARSET, rec->charset, rec->charset_len, &id)) != PV_SUCCEED) return rc;
    if ((rc = kel_intl_chardesc_load(ctx, id, e, path, path_size)) != PV_SUCCEED) return rc;

    if (!copy_name(rec->language, rec->language_len, &e->language_name, &e->language_name_len))
        return PV_MEM_ERROR;
    if ((rc = lookup(ctx, KEL_GID_NATLANG, rec->language, rec->language_len, &id)) != PV_SUCCEED) return rc;
    if ((rc = kel__msg_node_attach(ctx, id, e, nullptr)) != PV_SUCCEED) return rc;
    if ((rc = kel__dtloc_load(ctx, e, path, path_size)) != PV_SUCCEED) return rc;

    if (!copy_name(rec->sortorder, rec->sortorder_len, &e->sortorder_name, &e->sortorder_name_len))
        return PV_MEM_ERROR;
    if ((rc = lookup(ctx, KEL_GID_COLLATE, rec->sortorder, rec->sortorder_len, &id)) != PV_SUCCEED) return rc;
    if ((rc = kel__sortord_load(ctx, id, e, path, path_size)) != PV_SUCCEED) return rc;

    // The named categories: their names and identifiers.
    struct Named {
        char *value;
        int32_t len;
        char **name;
        int32_t *name_len;
        int32_t cls;
    };
    for (const Named &n : {Named{rec->time, rec->time_len, &e->time_name, &e->time_name_len, KEL_GID_DATETIME},
                           Named{rec->numeric, rec->numeric_len, &e->numeric_name, &e->numeric_name_len,
                                 KEL_GID_NUMERIC},
                           Named{rec->monetary, rec->monetary_len, &e->monetary_name, &e->monetary_name_len,
                                 KEL_GID_MONEY}}) {
        if (n.len == 0) continue;
        if (!copy_name(n.value, n.len, n.name, n.name_len)) return PV_MEM_ERROR;
        if ((rc = lookup(ctx, n.cls, n.value, n.len, &id)) != PV_SUCCEED) return rc;
        // Of the named categories only the monetary one has its file read.
        if (n.cls == KEL_GID_MONEY && (rc = kel__intl_load_category(ctx, KEL_LC_MONETARY, id, e, path,
                                                                    path_size)) != PV_SUCCEED)
            return rc;
    }

    e->next = g->cache;
    kel::intl::publish_cache_head(g, pending.release());
    *out = e;
    return PV_SUCCEED;
}

}  // namespace
