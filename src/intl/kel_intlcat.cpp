// kel_intlcat.cpp - category files and the monetary and numeric category
// records.
//
// A named category is loaded once per context: its file must exist and
// open (a missing file fails the locale load), and the record made for it
// is pushed on the chain of its category in the globals, where later loads
// find it by identifier.  The files carry no content the library reads.

#include <cstring>

#include "kel_intlcat.h"
#include "kel_internal.h"
#include "kel_path.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_intlcat")

namespace {

kel_intl_catrec *find(void *chain, const keln_gid_entry *id) {
    for (auto *r = static_cast<kel_intl_catrec *>(chain); r != nullptr; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

int32_t push(void **chain, keln_gid_entry *id, void **record) {
    auto *r = static_cast<kel_intl_catrec *>(keln_malloc(sizeof(kel_intl_catrec)));
    if (r == nullptr) return PV_MEM_ERROR;
    r->id = id;
    r->next = static_cast<kel_intl_catrec *>(*chain);
    *chain = r;
    *record = r;
    return PV_SUCCEED;
}

void drop(void **chain) {
    auto *r = static_cast<kel_intl_catrec *>(*chain);
    *chain = nullptr;
    while (r != nullptr) {
        kel_intl_catrec *next = r->next;
        keln_free(r);
        r = next;
    }
}

kel_intl_globals *globals_of(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return nullptr;
    KEL_REQUIRE_PTR(ctx->intl_globals);
    return ctx->intl_globals;
}

}  // namespace

extern "C" {

// Contract in kel_intlcat.h.
KEL_API int32_t kel__intl_load_category(kel_context *ctx, int32_t category, keln_gid_entry *id,
                                        kel_intl_entry *entry, char *path, uint32_t path_size) {
    kel_intl_globals *g = globals_of(ctx);
    KEL_REQUIRE_PTR(entry);
    KEL_REQUIRE_PTR(id);
    if (g == nullptr || entry == nullptr || id == nullptr) return KEL_TRACE(PV_FAIL);

    const char *name = nullptr;
    void **field = nullptr;
    switch (category) {
    case KEL_LC_MONETARY:
        if (kel_intl_catrec *r = kel__intl_mon_find(ctx, id)) {
            entry->monetary = r;
            return PV_SUCCEED;
        }
        name = entry->monetary_name, field = &entry->monetary;
        break;
    case KEL_LC_NUMERIC:
        if (kel_intl_catrec *r = kel__intl_num_find(ctx, id)) {
            entry->numeric = r;
            return PV_SUCCEED;
        }
        name = entry->numeric_name, field = &entry->numeric;
        break;
    case KEL_LC_TIME: {
        name = entry->time_name;
        break;
    }
    default: return KEL_TRACE(PV_FAIL);
    }
    KEL_REQUIRE_PTR(name);
    if (name == nullptr) return KEL_TRACE(PV_FAIL);

    char built[KEL_PATH_OPEN_ROOM];
    int32_t rc = kel_path_categoryfile(ctx, category, name, built, int32_t(sizeof built));
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    KEL_REQUIRE_PTR(path);
    KEL_REQUIRE(path_size >= 1);
    if (path == nullptr || path_size < 1) return KEL_TRACE(PV_FAIL);
    intl_strlcpy(path, built, path_size);

    intl_reader reader;
    rc = intl_open(built, &reader);
    if (rc < 0) {
        ctx->last_reader_error = rc;
        return KEL_TRACE(KEL_E_LOCOPEN);
    }
    void *unused = nullptr;
    switch (category) {
    case KEL_LC_MONETARY: rc = kel__intl_mon_load(ctx, &reader, id, field); break;
    case KEL_LC_NUMERIC: rc = kel__intl_num_load(ctx, &reader, id, field); break;
    default: rc = kel__intl_dtcat_load(ctx, &reader, id, &unused); break;
    }
    intl_close(&reader);
    return KEL_TRACE(rc);
}

// Contract in kel_intlcat.h.
KEL_API kel_intl_catrec *kel__intl_mon_find(kel_context *ctx, const keln_gid_entry *id) {
    kel_intl_globals *g = globals_of(ctx);
    return g != nullptr ? find(g->monetary_records, id) : nullptr;
}

// Contract in kel_intlcat.h.
KEL_API kel_intl_catrec *kel__intl_num_find(kel_context *ctx, const keln_gid_entry *id) {
    kel_intl_globals *g = globals_of(ctx);
    return g != nullptr ? find(g->numeric_records, id) : nullptr;
}

// Contract in kel_intlcat.h.
KEL_API int32_t kel__intl_mon_load(kel_context *ctx, intl_reader *, keln_gid_entry *id, void **record) {
    kel_intl_globals *g = globals_of(ctx);
    KEL_REQUIRE_PTR(record);
    if (g == nullptr || record == nullptr) return KEL_TRACE(PV_FAIL);
    return KEL_TRACE(push(&g->monetary_records, id, record));
}

// Contract in kel_intlcat.h.
KEL_API int32_t kel__intl_num_load(kel_context *ctx, intl_reader *, keln_gid_entry *id, void **record) {
    kel_intl_globals *g = globals_of(ctx);
    KEL_REQUIRE_PTR(record);
    if (g == nullptr || record == nullptr) return KEL_TRACE(PV_FAIL);
    return KEL_TRACE(push(&g->numeric_records, id, record));
}

// Contract in kel_intlcat.h.
KEL_API int32_t kel__intl_dtcat_load(kel_context *, intl_reader *, keln_gid_entry *, void **) {
    return PV_SUCCEED;
}

// Contract in kel_intlcat.h.
KEL_API void kel__intl_mon_free(kel_intl_catrec *record) { keln_free(record); }

// Contract in kel_intlcat.h.
KEL_API void kel__intl_num_free(kel_intl_catrec *record) { keln_free(record); }

// Contract in kel_intlcat.h.
KEL_API void keln_intl_mon_drop(kel_context *ctx) {
    kel_intl_globals *g = globals_of(ctx);
    if (g != nullptr) drop(&g->monetary_records);
}

// Contract in kel_intlcat.h.
KEL_API void keln_intl_num_drop(kel_context *ctx) {
    kel_intl_globals *g = globals_of(ctx);
    if (g != nullptr) drop(&g->numeric_records);
}

}  // extern "C"
