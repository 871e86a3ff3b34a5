// kel_chardesc.cpp - character-set descriptions: reading charset.loc into a
// kel_chardesc_node of the context's character-set list, the list's drop,
// and the value readers shared with the sort-order loader.
//
// A node owns its kel_char_attrib and the descriptor's tables (length table,
// to-ASCII map, typemap, soundex map; each from keln_calloc), and the sort
// orders loaded for the set.  A node is attached to the entry being loaded
// as soon as it exists and its descriptor to the node as soon as that
// exists, so that one kel__chardesc_free releases whatever a failed load
// had built; only a complete node enters the list.
//
// Table text is hexadecimal, two digits a byte, in the first value of each
// "definition" entry; a table starts in its own entry and may run over
// several.  The collected text of a table is exactly twice its size and
// must decode (keln_chartobin) to exactly its size.
//
// What the loaded tables must satisfy before a descriptor is handed out
// (the text helpers index by these numbers without further checks):
//   typemap      attrib[3] pages of 1024 bytes; every lead row (flag 0x80)
//                of page 0 names a page below attrib[3];
//   soundex      attrib[4] pages of 256 bytes, at least one;
//   length table exactly 256 bytes;
//   to-ASCII map whole pages of 256 bytes, at most 256 of them; every page
//                number page 0 holds for a lead byte lies inside the map.

#include "kel_chardesc.h"

#include "intl/kel_chardesc_internal.h"
#include "kel_charattr.h"
#include "kel_conv.h"
#include "kel_ctype.h"
#include "kel_internal.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_sortorder.h"
#include "tbxintl.h"

#include <cstring>
#include <type_traits>

KEL_SOURCE_PATH("generic\\src\\kel_chardesc")

namespace {

constexpr uint32_t kClass1ImageSize = 1285;
constexpr uint32_t kClass2MinImageSize = 1324;
constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kTypemap1Bytes = 1028;
constexpr uint32_t kSoundex1Bytes = 257;
constexpr uint32_t kLentableBytes = 256;
constexpr uint32_t kMaxToasciiPages = 256;

int32_t read_file(kel_context *ctx, kel_intl_entry *entry, char *path, uint32_t path_size);
int32_t kel__charset_read_class1(kel_context *ctx, kel_char_attrib *attr, uint32_t image_size, intl_reader *r);
int32_t kel__charset_read_class2(kel_context *ctx, kel_char_attrib *attr, uint32_t image_size, intl_reader *r);
int32_t kel__charset_read_definition(kel_context *ctx, uint8_t *dst, uint32_t size, intl_reader *r, bool more);
bool tables_fit(const kel_char_attrib *attr, uint32_t toascii_len);
const char *next_value(kel_context *ctx, intl_reader *r, int32_t *code);

// The next value of a sort-order file as an unsigned number of sizeof(T)
// bytes, most significant first: 1 with *out written, or the reader's code
// with *out untouched.
template <class T>
int32_t get_value(kel_context *ctx, intl_reader *reader, T *out) {
    static_assert(std::is_unsigned_v<T> && sizeof(T) <= 4);
    int32_t code = 0;
    const char *v = next_value(ctx, reader, &code);
    if (v == nullptr) return code;
    const auto *b = reinterpret_cast<const uint8_t *>(v);
    uint32_t x = 0;  // [0, 2^(8 * sizeof(T)))
    for (size_t i = 0; i < sizeof(T); ++i) x = (x << 8) | b[i];
    *out = T(x);
    return 1;
}

}  // namespace

namespace kel::intl {

bool canonical_name(const keln_gid_entry *id, const char *fallback, char (&buf)[30]) {
    if (id != nullptr && id->names != nullptr && id->names->text != nullptr && id->names->len > 0) {
        const keln_gid_name *n = id->names;
        if (n->len >= sizeof buf || std::memchr(n->text, 0, n->len) != nullptr) return false;
        std::memcpy(buf, n->text, n->len);
        buf[n->len] = '\0';
        return true;
    }
    if (fallback == nullptr) return false;
    return intl_strlcpy(buf, fallback, sizeof buf) < sizeof buf;
}

// Closes a reader on every path that does not close it explicitly.
class OpenFile {
public:
    explicit OpenFile(intl_reader *r) : r_(r) {}
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    ~OpenFile() {
        if (r_ != nullptr) intl_close(r_);
    }
    // Closes now: 1, or -301 with the close's code stored in the context.
    int32_t close(kel_context *ctx) {
        const int32_t rc = intl_close(r_);
        r_ = nullptr;
        if (rc < 0) {
            ctx->last_reader_error = rc;
            return KEL_E_LOCREAD;
        }
        return 1;
    }

private:
    intl_reader *r_;
};

int32_t reader_end(kel_context *ctx, int32_t status, int32_t otherwise) {
    if (status < 0) {
        ctx->last_reader_error = status;
        return KEL_E_LOCREAD;
    }
    return otherwise;
}

}  // namespace kel::intl

using kel::intl::OpenFile;
using kel::intl::reader_end;

extern "C" {

KEL_API int32_t kel_intl_chardesc_load(kel_context *ctx, keln_gid_entry *id, kel_intl_entry *entry,
                                       char *path, uint32_t path_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(id);
    KEL_REQUIRE_PTR(entry);
    KEL_REQUIRE_PTR(path);
    if (ctx == nullptr || id == nullptr || entry == nullptr || path == nullptr) return 0;
    KEL_REQUIRE_PTR(ctx->intl_globals);
    if (ctx->intl_globals == nullptr) return 0;
    kel_intl_globals *g = ctx->intl_globals;

    for (kel_chardesc_node *n = g->charsets; n != nullptr; n = n->next) {
        if (n->id == id) {
            entry->charset = n;
            return 1;
        }
    }
    auto *node = static_cast<kel_chardesc_node *>(keln_calloc(1, sizeof(kel_chardesc_node)));
    if (node == nullptr) {
        entry->charset = nullptr;
        return KEL_TRACE(PV_MEM_ERROR);
    }
    node->id = id;
    entry->charset = node;

    int32_t rc = kel__charset_read_file(ctx, entry, path, path_size);
    if (rc == 1 && ctx->default_locale != nullptr && entry->sortorder_name != nullptr &&
        entry->sortorder_name_len > 0) {
        keln_gid_entry *so_id = nullptr;
        int32_t cls = KEL_GID_COLLATE;
        if (keln_globalid(ctx, KEL_GID_BY_NAME, &so_id, &cls, KEL_UNUSED, entry->sortorder_name,
                          entry->sortorder_name_len, nullptr, nullptr) != 1)
            rc = 0;
        else
            rc = kel__sortord_load(ctx, so_id, entry, path, path_size);
    }
    if (rc != 1) {
        // The sort order, when one was loaded, hangs on this node.
        if (entry->sortorder != nullptr) {
            for (kel_sortorder_node *s = node->sortorders; s != nullptr; s = s->next)
                if (s == entry->sortorder) entry->sortorder = nullptr;
        }
        kel__chardesc_free(node);
        entry->charset = nullptr;
        return KEL_TRACE(rc);
    }
    node->next = g->charsets;
    g->charsets = node;
    return 1;
}

KEL_API void kel_intl_chardesc_drop(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return;
    KEL_REQUIRE_PTR(ctx->intl_globals);
    if (ctx->intl_globals == nullptr) return;
    kel_chardesc_node *n = ctx->intl_globals->charsets;
    while (n != nullptr) {
        kel_chardesc_node *next = n->next;
        kel__chardesc_free(n);
        n = next;
    }
    ctx->intl_globals->charsets = nullptr;
}

KEL_API int32_t kel__charset_read_file(kel_context *ctx, kel_intl_entry *entry, char *path,
                                       uint32_t path_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(entry);
    KEL_REQUIRE_PTR(path);
    if (ctx == nullptr || entry == nullptr || path == nullptr) return 0;
    KEL_REQUIRE_PTR(entry->charset);
    if (entry->charset == nullptr) return 0;
    return read_file(ctx, entry, path, path_size);
}

KEL_API void kel__chardesc_free(kel_chardesc_node *node) {
    KEL_REQUIRE_PTR(node);
    if (node == nullptr) return;
    if (kel_char_attrib *a = node->attrib) {
        keln_free(const_cast<uint8_t *>(a->lentable));
        keln_free(const_cast<uint8_t *>(a->toascii));
        keln_free(const_cast<uint8_t *>(a->typemap));
        keln_free(const_cast<uint8_t *>(a->soundex));
        keln_free(a);
    }
    kel_sortorder_node *s = node->sortorders;
    while (s != nullptr) {
        kel_sortorder_node *next = s->next;
        kel__sortord_free(s);
        s = next;
    }
    keln_free(node);
}

KEL_API int32_t kel__sortord_getbyte(kel_context *ctx, intl_reader *reader, uint8_t *out) {
    return get_value(ctx, reader, out);
}

KEL_API int32_t kel__sortord_getshort(kel_context *ctx, intl_reader *reader, uint16_t *out) {
    return get_value(ctx, reader, out);
}

KEL_API int32_t kel__sortord_getlong(kel_context *ctx, intl_reader *reader, uint32_t *out) {
    return get_value(ctx, reader, out);
}

KEL_API int32_t kel__sortord_getname(kel_context *ctx, intl_reader *reader, char *buf, int32_t ident,
                                     uint32_t limit) {
    KEL_REQUIRE(ident == 0 || ident == 1);
    int32_t code = 0;
    const char *v = next_value(ctx, reader, &code);
    if (v == nullptr) return code;
    if (buf == nullptr) return 1;
    const size_t len = std::strlen(v);
    if (len > limit) return 0;
    if (ident == 1) {
        const auto *b = reinterpret_cast<const uint8_t *>(v);
        if (!kel_isalpha(b[0])) return 0;
        for (size_t i = 1; i < len; ++i)
            if (!kel_isalpha(b[i]) && !kel_isdigit(b[i]) && b[i] != '_') return 0;
    }
    return intl_strlcpy(buf, v, limit) >= limit ? 0 : 1;
}

KEL_API int32_t kel__sortord_getbool(kel_context *ctx, intl_reader *reader, int32_t *out) {
    int32_t code = 0;
    const char *v = next_value(ctx, reader, &code);
    if (v == nullptr) return code;
    if (std::strcmp(v, "true") == 0) {
        *out = 1;
        return 1;
    }
    if (std::strcmp(v, "false") == 0) {
        *out = 0;
        return 1;
    }
    return 0;
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

const char *next_value(kel_context *ctx, intl_reader *r, int32_t *code) {
    int32_t status = 0;
    const char *v = intl_nextvalue(r, &status);
    if (v == nullptr) *code = reader_end(ctx, status, 0);
    return v;
}

int32_t read_file(kel_context *ctx, kel_intl_entry *entry, char *path, uint32_t path_size) {
    kel_chardesc_node *node = entry->charset;
    char dir[30];
    if (!kel::intl::canonical_name(node->id, entry->charset_name, dir)) return 0;
    const int32_t room = path_size > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(path_size);
    intl_reader reader;
    int32_t rc = kel__open_charfile(ctx, dir, "charset.loc", nullptr, &reader, path, room);
    if (rc != 1) return rc;
    OpenFile file(&reader);

    int32_t status = 0;
    const char *section;
    while ((section = intl_nextsection(&reader, &status)) != nullptr && kel_unsignstrcmp(section, "charset") != 0) {
    }
    if (section == nullptr) return reader_end(ctx, status, 0);

    auto *attr = static_cast<kel_char_attrib *>(keln_calloc(1, sizeof(kel_char_attrib)));
    if (attr == nullptr) return PV_MEM_ERROR;
    node->attrib = attr;

    uint8_t klass = 0;
    uint32_t image_size = 0;
    const char *key;
    for (;;) {
        key = intl_nextentry(&reader, &status);
        if (key == nullptr) return reader_end(ctx, status, 0);
        if (kel_unsignstrcmp(key, "definition") == 0) break;
        if (kel_unsignstrcmp(key, "class") == 0) {
            rc = kel__sortord_getbyte(ctx, &reader, &klass);
            if (rc == 1 && klass != 1 && klass != 2) rc = 0;
        } else if (kel_unsignstrcmp(key, "name") == 0) {
            rc = kel__sortord_getname(ctx, &reader, attr->name, 0, sizeof attr->name);
            attr->name_len = uint16_t(std::strlen(attr->name));
        } else if (kel_unsignstrcmp(key, "description") == 0) {
            rc = kel__sortord_getname(ctx, &reader, nullptr, 0, 0);
        } else if (kel_unsignstrcmp(key, "id") == 0) {
            rc = kel__sortord_getbyte(ctx, &reader, &attr->charset_id);
        } else if (kel_unsignstrcmp(key, "status") == 0) {
            rc = kel__sortord_getshort(ctx, &reader, &attr->status);
        } else if (kel_unsignstrcmp(key, "image_size") == 0) {
            rc = kel__sortord_getlong(ctx, &reader, &image_size);
        } else {
            rc = 0;
        }
        if (rc != 1) return rc;
    }
    attr->charset_class = klass;
    rc = klass == 1 ? kel__charset_read_class1(ctx, attr, image_size, &reader) : kel__charset_read_class2(ctx, attr, image_size, &reader);
    if (rc != 1) return rc;
    return file.close(ctx);
}

int32_t kel__charset_read_class1(kel_context *ctx, kel_char_attrib *attr, uint32_t image_size, intl_reader *r) {
    if (image_size != kClass1ImageSize) return 0;
    auto *typemap = static_cast<uint8_t *>(keln_calloc(1, kTypemap1Bytes));
    if (typemap == nullptr) return PV_MEM_ERROR;
    attr->typemap = typemap;
    int32_t rc = kel__charset_read_definition(ctx, typemap, kTypemap1Bytes, r, false);
    if (rc != 1) return rc;
    auto *soundex = static_cast<uint8_t *>(keln_calloc(1, kSoundex1Bytes));
    if (soundex == nullptr) return PV_MEM_ERROR;
    attr->soundex = soundex;
    rc = kel__charset_read_definition(ctx, soundex, kSoundex1Bytes, r, true);
    if (rc != 1) return rc;
    const uint8_t attrib[5] = {1, 1, 0, 1, 1};
    std::memcpy(attr->attrib, attrib, sizeof attrib);
    // One typemap page: a lead row may name no other.
    return tables_fit(attr, 0) ? 1 : 0;
}

uint32_t be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

int32_t kel__charset_read_class2(kel_context *ctx, kel_char_attrib *attr, uint32_t image_size, intl_reader *r) {
    if (image_size < kClass2MinImageSize) return 0;
    uint8_t header[kHeaderBytes];
    int32_t rc = kel__charset_read_definition(ctx, header, kHeaderBytes, r, false);
    if (rc != 1) return rc;
    const uint32_t lentable_len = be32(header + 16), toascii_len = be32(header + 24);
    const uint32_t typemap_len = be32(header + 32), soundex_len = be32(header + 40);
    if (typemap_len == 0 || typemap_len != uint32_t(header[5]) * KEL_TYPEMAP_PAGE_BYTES) return 0;
    if (soundex_len == 0 || soundex_len != uint32_t(header[7]) * KEL_SOUNDEX_PAGE_BYTES) return 0;
    // Tables the text helpers could read past: refused before anything is
    // allocated for them.
    if (lentable_len != 0 && lentable_len != kLentableBytes) return 0;
    if (toascii_len % KEL_TOASCII_PAGE_BYTES != 0 || toascii_len / KEL_TOASCII_PAGE_BYTES > kMaxToasciiPages)
        return 0;
    const uint64_t total = uint64_t(kHeaderBytes) + lentable_len + toascii_len + typemap_len + soundex_len;
    if (total > image_size) return 0;

    struct Slot {
        uint32_t len;
        const uint8_t **table;
    };
    const Slot slots[] = {{lentable_len, &attr->lentable}, {toascii_len, &attr->toascii},
                          {typemap_len, &attr->typemap}, {soundex_len, &attr->soundex}};
    for (const Slot &s : slots) {
        if (s.len == 0) continue;
        auto *t = static_cast<uint8_t *>(keln_calloc(1, s.len));
        if (t == nullptr) return PV_MEM_ERROR;
        *s.table = t;
        rc = kel__charset_read_definition(ctx, t, s.len, r, true);
        if (rc != 1) return rc;
    }
    attr->attrib[0] = header[3];
    attr->attrib[1] = header[4];
    attr->attrib[2] = header[6];
    attr->attrib[3] = header[5];
    attr->attrib[4] = header[7];
    return tables_fit(attr, toascii_len) ? 1 : 0;
}

bool tables_fit(const kel_char_attrib *attr, uint32_t toascii_len) {
    const uint32_t pages = attr->attrib[3];
    const uint32_t toascii_pages = toascii_len / KEL_TOASCII_PAGE_BYTES;
    for (uint32_t b = 0; b < 256; ++b) {
        const uint8_t *row = attr->typemap + b * KEL_TYPEMAP_ROW_BYTES;
        if ((row[3] & KEL_TM_LEAD) == 0) continue;
        if (row[0] >= pages) return false;
        if (attr->toascii != nullptr && attr->toascii[b] >= toascii_pages) return false;
    }
    return true;
}

int32_t kel__charset_read_definition(kel_context *ctx, uint8_t *dst, uint32_t size, intl_reader *r, bool more) {
    KEL_REQUIRE(size >= 1);
    const size_t want = size_t(size) * 2;
    auto *text = static_cast<char *>(keln_malloc(want + 1));
    if (text == nullptr) return PV_MEM_ERROR;
    struct Free {
        char *p;
        ~Free() { keln_free(p); }
    } guard{text};

    size_t have = 0;
    int32_t status = 0;
    while (have < want) {
        if (more) {
            const char *key = intl_nextentry(r, &status);
            if (key == nullptr) return reader_end(ctx, status, 0);
            if (kel_unsignstrcmp(key, "definition") != 0) return 0;
        }
        more = true;
        const char *v = intl_nextvalue(r, &status);
        if (v == nullptr) return reader_end(ctx, status, 0);
        const size_t n = std::strlen(v);
        if (n > want - have) return 0;
        std::memcpy(text + have, v, n);
        have += n;
    }
    text[have] = '\0';

    kel_datafmt src{};
    src.datatype = 0;
    src.maxlength = int32_t(want);
    kel_datafmt dstfmt{};
    dstfmt.datatype = 1;
    dstfmt.maxlength = int32_t(size);
    int32_t out_len = 0;
    // Every byte of the table must come from the text: a text that carries
    // blanks or a 0x prefix decodes to fewer bytes and is refused.
    if (keln_chartobin(ctx, &src, text, &dstfmt, dst, &out_len) != 1) return 0;
    return out_len == int32_t(size) ? 1 : 0;
}

}  // namespace
