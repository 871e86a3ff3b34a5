// kel_intlcat.cpp - category files and the monetary and numeric category
// records.
//
// A named category is loaded once per context: its file must exist, open
// and (monetary and numeric) hold a well-formed section of its category,
// and the record read from it is pushed on the chain of its category in
// the globals, where later loads find it by identifier.

#include <array>
#include <cstddef>
#include <cstring>

#include "kel_intlcat.h"
#include "kel_internal.h"
#include "kel_path.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_intlcat")

// The finders and the entry comparison read a record's identifier as its
// first word.
static_assert(offsetof(kel_intl_monrec, head) == 0 && offsetof(kel_intl_numrec, head) == 0);
static_assert(offsetof(kel_intl_catrec, id) == 0);

namespace {

kel_intl_catrec *find(void *chain, const keln_gid_entry *id) {
    for (auto *r = static_cast<kel_intl_catrec *>(chain); r != nullptr; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

// One key of a category file's section: its name, how many values it
// takes and the room of each (terminator included).
struct Key {
    const char *name;
    int32_t count;
    size_t room;
};

constexpr int32_t kMaxValues = 2;
using Values = char[kMaxValues][KEL_CAT_SYMBOL_ROOM];

// Reads the first section named `section` into values[k]: every key of
// `keys` exactly once with its number of values, each fitting its room.
// INTL_OK; INTL_E_SYNTAX for no such section, an unknown, repeated or
// missing key or a wrong number of values; INTL_E_NOROOM for a value too
// long; the reader's own failures.
template <size_t N>
int32_t read_section(intl_reader *reader, const char *section, const std::array<Key, N> &keys, Values (&values)[N]) {
    int32_t status = 0;
    const char *name;
    while ((name = intl_nextsection(reader, &status)) != nullptr && std::strcmp(name, section) != 0) {
    }
    if (name == nullptr) return status < 0 ? status : INTL_E_SYNTAX;
    std::array<bool, N> seen{};
    const char *key;
    while ((key = intl_nextentry(reader, &status)) != nullptr) {
        size_t k = 0;
        while (k < N && std::strcmp(key, keys[k].name) != 0) ++k;
        if (k == N || seen[k]) return INTL_E_SYNTAX;
        seen[k] = true;
        int32_t n = 0;
        const char *value;
        while ((value = intl_nextvalue(reader, &status)) != nullptr) {
            if (n == keys[k].count) return INTL_E_SYNTAX;
            if (std::strlen(value) >= keys[k].room) return INTL_E_NOROOM;
            intl_strlcpy(values[k][n++], value, keys[k].room);
        }
        if (status < 0) return status;
        if (n != keys[k].count) return INTL_E_SYNTAX;
    }
    if (status < 0) return status;
    for (bool s : seen)
        if (!s) return INTL_E_SYNTAX;
    return INTL_OK;
}

// A single decimal digit, the only numbers the category files hold.
bool digit(const char *text, int32_t *out) {
    if (text[0] < '0' || text[0] > '9' || text[1] != '\0') return false;
    *out = text[0] - '0';
    return true;
}

// Pushes the filled record on its chain and hands it out.
template <typename Record>
void push(void **chain, keln_gid_entry *id, Record *r, void **record) {
    r->head.id = id;
    r->head.next = static_cast<kel_intl_catrec *>(*chain);
    *chain = r;
    *record = r;
}

constexpr std::array<Key, 5> kMoneyKeys = {{{"currency", 1, sizeof kel_intl_monrec::currency},
                                             {"symbol", 1, KEL_CAT_SYMBOL_ROOM},
                                             {"decimal", 1, KEL_CAT_SEPARATOR_ROOM},
                                             {"group", 1, KEL_CAT_SEPARATOR_ROOM},
                                             {"fraction", 1, 2}}};

constexpr std::array<Key, 3> kNumericKeys = {{{"decimal", 1, KEL_CAT_SEPARATOR_ROOM},
                                               {"group", 1, KEL_CAT_SEPARATOR_ROOM},
                                               {"grouping", 2, 2}}};

// Reads a monetary section into r: INTL_OK or the failure of read_section,
// INTL_E_SYNTAX for an empty code, symbol or decimal separator or a
// fraction that is not one digit.
int32_t read_money(intl_reader *reader, kel_intl_monrec *r) {
    Values v[kMoneyKeys.size()] = {};
    const int32_t rc = read_section(reader, "money", kMoneyKeys, v);
    if (rc != INTL_OK) return rc;
    if (v[0][0][0] == '\0' || v[1][0][0] == '\0' || v[2][0][0] == '\0' || !digit(v[4][0], &r->fraction))
        return INTL_E_SYNTAX;
    intl_strlcpy(r->currency, v[0][0], sizeof r->currency);
    intl_strlcpy(r->symbol, v[1][0], sizeof r->symbol);
    intl_strlcpy(r->decimal, v[2][0], sizeof r->decimal);
    intl_strlcpy(r->group, v[3][0], sizeof r->group);
    return INTL_OK;
}

// Reads a numeric section into r: INTL_OK or the failure of read_section,
// INTL_E_SYNTAX for an empty decimal separator or a group size that is not
// one digit.
int32_t read_numeric(intl_reader *reader, kel_intl_numrec *r) {
    Values v[kNumericKeys.size()] = {};
    const int32_t rc = read_section(reader, "numeric", kNumericKeys, v);
    if (rc != INTL_OK) return rc;
    if (v[0][0][0] == '\0' || !digit(v[2][0], &r->grouping[0]) || !digit(v[2][1], &r->grouping[1]))
        return INTL_E_SYNTAX;
    intl_strlcpy(r->decimal, v[0][0], sizeof r->decimal);
    intl_strlcpy(r->group, v[1][0], sizeof r->group);
    return INTL_OK;
}

// Reads a record with `read` and pushes it on `chain`: 1, -1 without
// memory, -301 with the reader's code in the context for a malformed file.
template <typename Record>
int32_t load(kel_context *ctx, intl_reader *reader, keln_gid_entry *id, void **chain, void **record,
             int32_t (*read)(intl_reader *, Record *)) {
    auto *r = static_cast<Record *>(keln_calloc(1, sizeof(Record)));
    if (r == nullptr) return PV_MEM_ERROR;
    const int32_t rc = read(reader, r);
    if (rc != INTL_OK) {
        keln_free(r);
        ctx->last_reader_error = rc;
        return KEL_E_LOCREAD;
    }
    push(chain, id, r, record);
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
KEL_API int32_t kel__intl_mon_load(kel_context *ctx, intl_reader *reader, keln_gid_entry *id, void **record) {
    kel_intl_globals *g = globals_of(ctx);
    KEL_REQUIRE_PTR(reader);
    KEL_REQUIRE_PTR(record);
    if (g == nullptr || reader == nullptr || record == nullptr) return KEL_TRACE(PV_FAIL);
    return KEL_TRACE(load<kel_intl_monrec>(ctx, reader, id, &g->monetary_records, record, read_money));
}

// Contract in kel_intlcat.h.
KEL_API int32_t kel__intl_num_load(kel_context *ctx, intl_reader *reader, keln_gid_entry *id, void **record) {
    kel_intl_globals *g = globals_of(ctx);
    KEL_REQUIRE_PTR(reader);
    KEL_REQUIRE_PTR(record);
    if (g == nullptr || reader == nullptr || record == nullptr) return KEL_TRACE(PV_FAIL);
    return KEL_TRACE(load<kel_intl_numrec>(ctx, reader, id, &g->numeric_records, record, read_numeric));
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
