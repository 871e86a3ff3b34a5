// kel_objid.cpp - object identifiers: the table of ini/objectid.dat, the
// lookups between local names and identifier records, the BER encoder and
// the id/name tables.
//
// The table is twelve chains of keln_gid_entry, one per class, in the order
// of first appearance in the file.  A record owns its dotted text (as the
// file wrote it, not terminated), its encoding (a buffer of
// KEL_GID_ENCODING_ROOM bytes: tag 6, a one- or two-byte length, content)
// and its chain of local names.  Within a class no two records share an
// encoding: a repeated identifier adds its names to the first record.
//
// Encoding (X.690 object identifier): the content is 40 * X + Y for the
// first two arcs, then each further arc, each in base 128 with the most
// significant group first and bit 7 set on all but the last byte.  The
// content holds at most 252 bytes; up to 124 its length is one byte, from
// 125 on it is 0x81 and the length (the long form starts at 125, not 128;
// both forms are valid BER, and peers compare the bytes).  Arcs are 32-bit; the
// first subidentifier is formed in 64 bits, so nothing wraps.
//
// Texts that are not dotted numbers (signs, blanks, letters) and arcs beyond
// 32 bits are refused rather than read leniently: a lenient reading would
// give two spellings the same record, or a wrapped arc another identifier.
//
// Every block comes from keln_malloc, and every failure of a load frees what
// the load made before it returns.

#include <array>
#include <cstring>

#include "kel_ctype.h"
#include "kel_internal.h"
#include "kel_intl.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_objid")

static_assert(sizeof(keln_gid_table) == KEL_GID_CLASS_COUNT * sizeof(void *));
static_assert(offsetof(keln_gid_entry, text) == 0 && offsetof(keln_gid_entry, text_len) == 8 &&
              offsetof(keln_gid_entry, encoding) == 16 && offsetof(keln_gid_entry, encoding_len) == 24 &&
              offsetof(keln_gid_entry, names) == 32 && offsetof(keln_gid_entry, name_count) == 40 &&
              offsetof(keln_gid_entry, next) == 48);
static_assert(offsetof(keln_gid_name, text) == 0 && offsetof(keln_gid_name, len) == 8 &&
              offsetof(keln_gid_name, next) == 16);

extern "C" KEL_API const keln_id_string_row keln_gid_class_names[KEL_GID_CLASS_COUNT + 1] = {
    {KEL_GID_CHARSET, "charset"},   {KEL_GID_NUMERIC, "numeric"},   {KEL_GID_MONEY, "money"},
    {KEL_GID_DATETIME, "datetime"}, {KEL_GID_COLLATE, "collate"},   {KEL_GID_NATLANG, "natlang"},
    {KEL_GID_INTEGER2, "integer2"}, {KEL_GID_INTEGER4, "integer4"}, {KEL_GID_INTEGER8, "integer8"},
    {KEL_GID_FLOAT4, "float4"},     {KEL_GID_FLOAT8, "float8"},     {KEL_GID_SECMECH, "secmech"},
    {KEL_UNUSED, nullptr},
};

namespace {

constexpr const char kFileName[] = "objectid.dat";
constexpr uint32_t kShortLengthMax = 124;  // content bytes with a one-byte length

int32_t kel__gid_read_file(kel_context *ctx, keln_gid_table *table);
int32_t kel__gid_read_section(kel_context *ctx, intl_reader *reader, int32_t cls, keln_gid_table *table);
int32_t kel__gid_entry_alloc(kel_context *ctx, const char *key, size_t key_len, keln_gid_entry **out);
int32_t kel__gid_read_names(kel_context *ctx, intl_reader *reader, keln_gid_entry *entry);
keln_gid_name *kel__gid_name_alloc(const char *text, size_t len);
void kel__gid_insert(keln_gid_table *table, int32_t cls, keln_gid_entry *entry);
void kel__gid_merge_names(keln_gid_entry *into, keln_gid_entry *from);
int32_t kel__globalid_by_oid(keln_gid_table *table, keln_gid_entry *const *record, int32_t *cls,
                             int32_t name_index, char *buf, int32_t buf_len, uint32_t *name_count_out,
                             uint32_t *name_len_out);
int32_t kel__globalid_by_name(keln_gid_table *table, keln_gid_entry **record, const int32_t *cls,
                              const char *name, int32_t name_len);
bool kel__gid_has_name(const keln_gid_entry *entry, const unsigned char *name, uint32_t len);
void kel__gid_entry_free(keln_gid_entry *entry);
void kel__gid_chain_free(keln_gid_entry *head);
void kel__gid_table_free(keln_gid_table *table);

// The outcome of encoding a dotted text.
struct Encoding {
    int32_t code;  // 1, or the refusal: 0, KEL_E_SYNTAX, KEL_E_OVERFLOW
    std::array<unsigned char, KEL_GID_ENCODING_ROOM> bytes;
    uint32_t len;
};
Encoding encode_dotted(const unsigned char *text, size_t len);

bool same_encoding(const keln_gid_entry *a, const unsigned char *bytes, uint32_t len) {
    return a->encoding_len == len && a->encoding != nullptr && std::memcmp(a->encoding, bytes, len) == 0;
}

}  // namespace

extern "C" {

// Contract in kel_objid.h.
KEL_API int32_t keln_intl_load_globalid(kel_context *ctx, keln_gid_table **table_out) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(table_out);
    if (ctx == nullptr || table_out == nullptr) return KEL_TRACE(PV_FAIL);
    *table_out = nullptr;
    auto *table = static_cast<keln_gid_table *>(keln_malloc(sizeof(keln_gid_table)));
    if (table == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    std::memset(table, 0, sizeof *table);
    const int32_t rc = kel__gid_read_file(ctx, table);
    if (rc != PV_SUCCEED) {
        keln_intl_drop_globalid(ctx, table);
        return KEL_TRACE(rc);
    }
    *table_out = table;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_objid.h.
KEL_API int32_t keln_globalid(kel_context *ctx, uint32_t operation, keln_gid_entry **record, int32_t *cls,
                              int32_t name_index, char *name, int32_t name_len, uint32_t *name_count_out,
                              uint32_t *name_len_out) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return KEL_TRACE(PV_FAIL);
    const kel_intl_globals *globals = ctx->intl_globals;
    KEL_REQUIRE_PTR(globals);
    if (globals == nullptr) return KEL_TRACE(PV_FAIL);
    keln_gid_table *table = globals->gid_table;
    KEL_REQUIRE_PTR(table);
    KEL_REQUIRE_PTR(record);
    if (table == nullptr || record == nullptr) return KEL_TRACE(PV_FAIL);

    switch (operation) {
        case KEL_GID_BY_OID:
            KEL_REQUIRE_PTR(cls);
            KEL_REQUIRE_PTR(*record);
            if (cls == nullptr || *record == nullptr) return KEL_TRACE(PV_FAIL);
            return KEL_TRACE(kel__globalid_by_oid(table, record, cls, name_index, name, name_len,
                                                  name_count_out, name_len_out));
        case KEL_GID_BY_NAME:
            KEL_REQUIRE(name_index == KEL_UNUSED && name_count_out == nullptr && name_len_out == nullptr);
            KEL_REQUIRE_PTR(name);
            if (name == nullptr) return KEL_TRACE(PV_FAIL);
            return KEL_TRACE(kel__globalid_by_name(table, record, cls, name, name_len));
        default:
            kel_bomb(kSourcePath, __LINE__);
            return KEL_TRACE(PV_FAIL);
    }
}

// Contract in kel_objid.h.
KEL_API int32_t keln__encode_oid(kel_context *, const char *text, uint32_t text_len, keln_gid_entry *record) {
    KEL_REQUIRE_PTR(record);
    if (text_len > 0) KEL_REQUIRE_PTR(text);
    if (record == nullptr || (text == nullptr && text_len > 0)) return KEL_TRACE(PV_FAIL);
    const Encoding enc = encode_dotted(reinterpret_cast<const unsigned char *>(text), text_len);
    if (enc.code != PV_SUCCEED) return KEL_TRACE(enc.code);
    auto *buf = static_cast<unsigned char *>(keln_malloc(KEL_GID_ENCODING_ROOM));
    if (buf == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    std::memcpy(buf, enc.bytes.data(), enc.bytes.size());
    record->encoding = buf;
    record->encoding_len = enc.len;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_objid.h.
KEL_API int32_t keln_intl_drop_globalid(kel_context *, keln_gid_table *table) {
    if (table != nullptr) kel__gid_table_free(table);
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_objid.h.
KEL_API int32_t keln_string_to_id(kel_context *ctx, const keln_id_string_row *table, const char *name,
                                  int32_t *id_out) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(id_out);
    if (ctx == nullptr || name == nullptr || id_out == nullptr) return KEL_TRACE(PV_FAIL);
    for (const keln_id_string_row *row = table; row != nullptr && row->id != KEL_UNUSED; ++row) {
        if (row->name != nullptr && kel_unsignstrcmp(row->name, name) == 0) {
            *id_out = row->id;
            return KEL_TRACE(PV_SUCCEED);
        }
    }
    *id_out = KEL_UNUSED;
    return KEL_TRACE(PV_FAIL);
}

// Contract in kel_objid.h.
KEL_API int32_t keln_id_to_string(kel_context *ctx, const keln_id_string_row *table, int32_t id,
                                  const char **name_out) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(name_out);
    if (ctx == nullptr || name_out == nullptr) return KEL_TRACE(PV_FAIL);
    for (const keln_id_string_row *row = table; row != nullptr && row->id != KEL_UNUSED; ++row) {
        if (row->id == id) {
            *name_out = row->name;
            return KEL_TRACE(PV_SUCCEED);
        }
    }
    *name_out = nullptr;
    return KEL_TRACE(PV_FAIL);
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

// Reads every class section of objectid.dat into the table.  A class may
// have several sections: each one adds to the class read so far, and an
// identifier already there takes the new names (kel__gid_insert).
int32_t kel__gid_read_file(kel_context *ctx, keln_gid_table *table) {
    intl_reader reader;
    const int32_t opened = kel__open_cfgfile(ctx, kFileName, &reader, 0);
    if (opened != PV_SUCCEED) return opened;

    int32_t rc = PV_SUCCEED;
    int32_t status = 0;
    while (const char *section = intl_nextsection(&reader, &status)) {
        int32_t cls = KEL_UNUSED;
        if (keln_string_to_id(ctx, keln_gid_class_names, section, &cls) != PV_SUCCEED) continue;
        rc = kel__gid_read_section(ctx, &reader, cls, table);
        if (rc != PV_SUCCEED) break;
    }
    intl_close(&reader);
    if (rc != PV_SUCCEED) return rc;
    if (status < 0) {
        ctx->last_reader_error = status;
        return KEL_TRACE(KEL_E_LOCREAD);
    }
    return PV_SUCCEED;
}

// Reads the entries of one class section: each key an identifier, each
// value one of its local names.
int32_t kel__gid_read_section(kel_context *ctx, intl_reader *reader, int32_t cls, keln_gid_table *table) {
    int32_t status = 0;
    while (const char *key = intl_nextentry(reader, &status)) {
        keln_gid_entry *entry = nullptr;
        int32_t rc = kel__gid_entry_alloc(ctx, key, std::strlen(key), &entry);
        if (rc != PV_SUCCEED) return rc;
        rc = kel__gid_read_names(ctx, reader, entry);
        if (rc != PV_SUCCEED) {
            kel__gid_entry_free(entry);
            return rc;
        }
        kel__gid_insert(table, cls, entry);
    }
    if (status < 0) {
        ctx->last_reader_error = status;
        return KEL_TRACE(KEL_E_LOCREAD);
    }
    return PV_SUCCEED;
}

// A new record holding a copy of the dotted text and its encoding, with no
// names; *out receives it on 1.
int32_t kel__gid_entry_alloc(kel_context *ctx, const char *key, size_t key_len, keln_gid_entry **out) {
    *out = nullptr;
    if (key_len == 0 || key_len > UINT32_MAX) return KEL_TRACE(PV_FAIL);
    auto *entry = static_cast<keln_gid_entry *>(keln_malloc(sizeof(keln_gid_entry)));
    if (entry == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    std::memset(entry, 0, sizeof *entry);
    entry->text = static_cast<char *>(keln_malloc(key_len));
    if (entry->text == nullptr) {
        kel__gid_entry_free(entry);
        return KEL_TRACE(PV_MEM_ERROR);
    }
    std::memcpy(entry->text, key, key_len);
    entry->text_len = uint32_t(key_len);
    const int32_t rc = keln__encode_oid(ctx, entry->text, entry->text_len, entry);
    if (rc != PV_SUCCEED) {
        kel__gid_entry_free(entry);
        return rc;
    }
    *out = entry;
    return PV_SUCCEED;
}

// Appends every value of the current entry to the record's names.
int32_t kel__gid_read_names(kel_context *ctx, intl_reader *reader, keln_gid_entry *entry) {
    keln_gid_name **tail = &entry->names;
    while (*tail != nullptr) tail = &(*tail)->next;
    int32_t status = 0;
    while (const char *value = intl_nextvalue(reader, &status)) {
        keln_gid_name *name = kel__gid_name_alloc(value, std::strlen(value));
        if (name == nullptr) return KEL_TRACE(PV_MEM_ERROR);
        *tail = name;
        tail = &name->next;
        ++entry->name_count;
    }
    if (status < 0) {
        ctx->last_reader_error = status;
        return KEL_TRACE(KEL_E_LOCREAD);
    }
    return PV_SUCCEED;
}

// A name holding a copy of len bytes; an empty name holds no text.
keln_gid_name *kel__gid_name_alloc(const char *text, size_t len) {
    if (len > UINT32_MAX) return nullptr;
    auto *name = static_cast<keln_gid_name *>(keln_malloc(sizeof(keln_gid_name)));
    if (name == nullptr) return nullptr;
    std::memset(name, 0, sizeof *name);
    if (len > 0) {
        name->text = static_cast<char *>(keln_malloc(len));
        if (name->text == nullptr) {
            keln_free(name);
            return nullptr;
        }
        std::memcpy(name->text, text, len);
        name->len = uint32_t(len);
    }
    return name;
}

// Links the record at the end of its class's chain, or gives its names to
// the record of the class with the same encoding and frees it.
void kel__gid_insert(keln_gid_table *table, int32_t cls, keln_gid_entry *entry) {
    keln_gid_entry **link = &table->classes[cls];
    for (; *link != nullptr; link = &(*link)->next) {
        if (same_encoding(*link, entry->encoding, entry->encoding_len)) {
            kel__gid_merge_names(*link, entry);
            kel__gid_entry_free(entry);
            return;
        }
    }
    *link = entry;
}

// Moves every name of `from` to the end of the names of `into`.
void kel__gid_merge_names(keln_gid_entry *into, keln_gid_entry *from) {
    keln_gid_name **tail = &into->names;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = from->names;
    into->name_count += from->name_count;
    from->names = nullptr;
    from->name_count = 0;
}

int32_t kel__globalid_by_oid(keln_gid_table *table, keln_gid_entry *const *record, int32_t *cls,
                             int32_t name_index, char *buf, int32_t buf_len, uint32_t *name_count_out,
                             uint32_t *name_len_out) {
    const keln_gid_entry *probe = *record;
    const keln_gid_entry *found = nullptr;
    int32_t found_cls = 0;
    for (int32_t c = 0; c < KEL_GID_CLASS_COUNT && found == nullptr; ++c) {
        for (const keln_gid_entry *e = table->classes[c]; e != nullptr; e = e->next) {
            if (probe->encoding != nullptr && same_encoding(e, probe->encoding, probe->encoding_len)) {
                found = e;
                found_cls = c;
                break;
            }
        }
    }
    if (found == nullptr) return PV_FAIL;
    *cls = found_cls;
    if (name_count_out != nullptr) *name_count_out = found->name_count;

    if (buf == nullptr) {
        KEL_REQUIRE(name_index == KEL_UNUSED && buf_len == KEL_UNUSED && name_len_out == nullptr);
        return PV_SUCCEED;
    }
    KEL_REQUIRE(name_index >= 1 && buf_len >= 0);
    if (name_index < 1 || buf_len < 0 || uint32_t(name_index) > found->name_count) return PV_FAIL;
    const keln_gid_name *name = found->names;
    for (int32_t i = 1; i < name_index; ++i) name = name->next;
    if (name_len_out != nullptr) *name_len_out = name->len;
    if (name->len > uint32_t(buf_len)) return PV_FAIL;
    if (name->len > 0) std::memcpy(buf, name->text, name->len);
    return PV_SUCCEED;
}

int32_t kel__globalid_by_name(keln_gid_table *table, keln_gid_entry **record, const int32_t *cls,
                              const char *name, int32_t name_len) {
    if (name_len == KEL_NULLTERM) {
        const size_t measured = std::strlen(name);
        name_len = measured > INT32_MAX ? INT32_MAX : int32_t(measured);
    }
    if (name_len <= 0) return PV_FAIL;

    int32_t first = 0, last = KEL_GID_CLASS_COUNT - 1;
    if (cls != nullptr && *cls != KEL_UNUSED) {
        KEL_REQUIRE(*cls >= 0 && *cls < KEL_GID_CLASS_COUNT);
        if (*cls < 0 || *cls >= KEL_GID_CLASS_COUNT) return PV_FAIL;
        first = last = *cls;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(name);
    for (int32_t c = first; c <= last; ++c) {
        for (keln_gid_entry *e = table->classes[c]; e != nullptr; e = e->next) {
            if (kel__gid_has_name(e, bytes, uint32_t(name_len))) {
                *record = e;
                return PV_SUCCEED;
            }
        }
    }
    return PV_FAIL;
}

bool equal_nocase(const char *text, const unsigned char *name, uint32_t len) {
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    for (uint32_t i = 0; i < len; ++i)
        if (kel_tolower(t[i]) != kel_tolower(name[i])) return false;
    return true;
}

// Whether one of the record's names is the given one, ignoring letter case;
// a given name ending in a zero byte also matches without that byte.
bool kel__gid_has_name(const keln_gid_entry *entry, const unsigned char *name, uint32_t len) {
    const bool terminated = len > 0 && name[len - 1] == 0;
    for (const keln_gid_name *n = entry->names; n != nullptr; n = n->next) {
        if (n->len == len && equal_nocase(n->text, name, len)) return true;
        if (terminated && n->len == len - 1 && equal_nocase(n->text, name, len - 1)) return true;
    }
    return false;
}

void kel__gid_entry_free(keln_gid_entry *entry) {
    keln_gid_name *name = entry->names;
    while (name != nullptr) {
        keln_gid_name *next = name->next;
        keln_free(name->text);
        keln_free(name);
        name = next;
    }
    keln_free(entry->text);
    keln_free(entry->encoding);
    keln_free(entry);
}

void kel__gid_chain_free(keln_gid_entry *head) {
    while (head != nullptr) {
        keln_gid_entry *next = head->next;
        kel__gid_entry_free(head);
        head = next;
    }
}

void kel__gid_table_free(keln_gid_table *table) {
    for (keln_gid_entry *&head : table->classes) {
        kel__gid_chain_free(head);
        head = nullptr;
    }
    keln_free(table);
}

// Appends one subidentifier in base 128 to the content; false when the
// content would pass KEL_GID_CONTENT_MAX bytes.
bool put_subid(std::array<unsigned char, KEL_GID_CONTENT_MAX> &content, uint32_t &len, uint64_t value) {
    unsigned char groups[10];  // 64 bits take at most 10 groups of 7
    int n = 0;
    do {
        groups[n++] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    if (uint32_t(n) > KEL_GID_CONTENT_MAX - len) return false;
    while (n > 1) content[len++] = groups[--n] | 0x80;
    content[len++] = groups[0];
    return true;
}

Encoding encode_dotted(const unsigned char *text, size_t len) {
    Encoding out{};
    // One pass checks the text and reads the arcs; a second writes them, so
    // a refusal never depends on where in the text the content overflows.
    size_t arcs = 0;
    uint64_t first_arc = 0, second_arc = 0;
    std::array<unsigned char, KEL_GID_CONTENT_MAX> content{};
    uint32_t content_len = 0;
    bool too_long = false;

    size_t i = 0;
    while (i < len) {
        if (text[i] == '.') {
            ++i;
            continue;
        }
        uint64_t arc = 0;
        for (; i < len && text[i] != '.'; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                out.code = KEL_E_SYNTAX;
                return out;
            }
            arc = arc * 10 + uint64_t(text[i] - '0');
            if (arc > UINT32_MAX) {
                out.code = KEL_E_OVERFLOW;
                return out;
            }
        }
        ++arcs;
        if (arcs == 1) {
            first_arc = arc;
        } else if (arcs == 2) {
            second_arc = arc;
            too_long = !put_subid(content, content_len, 40 * first_arc + second_arc);
        } else if (!too_long) {
            too_long = !put_subid(content, content_len, arc);
        }
    }
    if (arcs < 2 || too_long) {
        out.code = PV_FAIL;
        return out;
    }
    uint32_t pos = 0;
    out.bytes[pos++] = 0x06;
    if (content_len > kShortLengthMax) out.bytes[pos++] = 0x81;
    out.bytes[pos++] = static_cast<unsigned char>(content_len);
    std::memcpy(out.bytes.data() + pos, content.data(), content_len);
    out.len = pos + content_len;
    out.code = PV_SUCCEED;
    return out;
}

}  // namespace
