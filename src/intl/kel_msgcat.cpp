// kel_msgcat.cpp - the message catalogue: shared nodes of converted
// messages per (language, character set), read from the message files of
// the language on demand.
//
// A node owns, under its mutex:
//   files     kel_err_file records in reading order, each with its layers
//             (one per section asked for) and each layer with its cached
//             messages, newest first;
//   newest    the age list through every cached message of the node, newest
//             first, linked by `older`; its length is `count`, at most
//             KEL_MSG_CACHE_MAX.  A new message beyond that evicts the last
//             message of the age list, the oldest by insertion (a look-up
//             does not make a message younger).
// Every record and text comes from keln_malloc.  Texts are stored in the
// character set of the locale's entry (the files hold UTF-8), terminated.
//
// Texts leave the node only as copies made under its mutex: a pointer into
// the cache would dangle as soon as another thread's addition evicts it.

#include "kel_msg.h"

#include "intl/kel_chardesc_internal.h"
#include "kel_csconv.h"
#include "kel_internal.h"
#include "kel_path.h"
#include "tbxintl.h"

#include <cstring>
#include <string>

KEL_SOURCE_PATH("generic\\src\\kel_msgcat")

// The records of a node; declared in kel_msg.h by name only.
struct kel_err_message {
    char sqlstate[8];               // at most 7 characters, terminated, in the locale's set
    uint32_t number;
    char *text;                     // terminated, in the locale's set
    int32_t text_len;               // bytes before the terminator
    struct kel_err_layer *owner;
    kel_err_message *older;         // next older message of the node's age list
    kel_err_message *next_in_layer;
};

struct kel_err_layer {
    uint32_t id;
    char *section;
    kel_err_message *messages;  // newest first
    kel_err_layer *next;
};

struct kel_err_file {
    char *name;
    kel_err_layer *layers;
    kel_err_file *next;
};

namespace {

constexpr char kLibraryFile[] = "kelnlib.loc";

constexpr kel_err_layerdef kLibraryLayers[] = {
    {KEL_MSG_LAYER_DEFAULTS, "keldefaults"},
    {KEL_MSG_LAYER_LAYER, "kellayer"},
    {KEL_MSG_LAYER_ORIGIN, "kelorigin"},
    {KEL_MSG_LAYER_API, "kelapierror"},
};

constexpr kel_err_msgid kLibraryPreload[] = {
    {KEL_MSG_LAYER_DEFAULTS, 1},
    {KEL_MSG_LAYER_DEFAULTS, 2},
    {KEL_MSG_LAYER_DEFAULTS, 3},
    {KEL_MSG_LAYER_DEFAULTS, 4},
};

// The text conversion kinds passed to the from-UTF-8 leg.
constexpr uint32_t kKindSqlstate = 1;
constexpr uint32_t kKindText = 2;

// What the loaders work on: the context, the node (its mutex held) and the
// entry whose character set the texts are converted into.
struct Scope {
    kel_context *ctx;
    kel_msg_node *node;
    const kel_intl_entry *entry;
};

// The wanted messages of a loading pass.
struct Wanted {
    const kel_err_msgid *ids;
    int32_t n;  // 1 to KEL_MSG_PRELOAD_MAX
    bool has(uint32_t layer, uint32_t number) const {
        for (int32_t i = 0; i < n; ++i)
            if (ids[i].layer == layer && ids[i].number == number) return true;
        return false;
    }
};

// Holds a node's mutex for the life of the object once take() succeeded.
class NodeLock {
public:
    explicit NodeLock(kel_msg_node *node) : node_(node) {}
    NodeLock(const NodeLock &) = delete;
    NodeLock &operator=(const NodeLock &) = delete;
    bool take() {
        held_ = keln_take_mutex(node_->mutex) == PV_SUCCEED;
        return held_;
    }
    ~NodeLock() {
        if (held_) keln_release_mutex(node_->mutex);
    }

private:
    kel_msg_node *node_;
    bool held_ = false;
};

char *copy_text(const char *s, size_t len) {
    auto *p = static_cast<char *>(keln_malloc(len + 1));
    if (p == nullptr) return nullptr;
    std::memcpy(p, s, len);
    p[len] = '\0';
    return p;
}

// The key of a message entry as a number, read the way atoi reads: blanks,
// an optional sign, decimal digits up to the first other byte.  Values past
// 32 bits keep their low 32 bits (the arithmetic is done on uint32_t, which
// wraps by definition).
uint32_t key_number(const char *key) {
    while (*key == ' ' || *key == '\t') ++key;
    bool negative = false;
    if (*key == '+' || *key == '-') negative = *key++ == '-';
    uint32_t v = 0;
    for (; *key >= '0' && *key <= '9'; ++key) v = v * 10u + uint32_t(*key - '0');
    return negative ? 0u - v : v;
}

// Appends `piece` to `out` with the catalogue's backslash escapes resolved.
void append_unescaped(std::string &out, const char *piece) {
    for (const char *p = piece; *p != '\0'; ++p) {
        if (*p != '\\' || p[1] == '\0') {
            out.push_back(*p);
            continue;
        }
        ++p;
        switch (*p) {
            case '"': out.push_back('"'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            default: out.push_back('\\'); break;  // the byte after it is dropped
        }
    }
}

kel_err_file *find_file(kel_msg_node *node, const char *name) {
    for (kel_err_file *f = node->files; f != nullptr; f = f->next)
        if (std::strcmp(f->name, name) == 0) return f;
    return nullptr;
}

kel_err_layer *find_layer(kel_err_file *file, uint32_t id) {
    for (kel_err_layer *l = file->layers; l != nullptr; l = l->next)
        if (l->id == id) return l;
    return nullptr;
}

kel_err_message *find_message(kel_err_layer *layer, uint32_t number) {
    for (kel_err_message *m = layer->messages; m != nullptr; m = m->next_in_layer)
        if (m->number == number) return m;
    return nullptr;
}

void free_message(kel_err_message *m) {
    keln_free(m->text);
    keln_free(m);
}

// Takes `m` off the node's age list.
void unlink_age(kel_msg_node *node, kel_err_message *m) {
    for (kel_err_message **pp = &node->newest; *pp != nullptr; pp = &(*pp)->older) {
        if (*pp == m) {
            *pp = m->older;
            --node->count;
            return;
        }
    }
}

// Takes `m` off its layer's list.
void unlink_layer(kel_err_message *m) {
    for (kel_err_message **pp = &m->owner->messages; *pp != nullptr; pp = &(*pp)->next_in_layer) {
        if (*pp == m) {
            *pp = m->next_in_layer;
            return;
        }
    }
}

// Drops the oldest message of a full node.
void evict_oldest(kel_msg_node *node) {
    KEL_DEBUG_REQUIRE(node->newest != nullptr && node->count == KEL_MSG_CACHE_MAX);
    kel_err_message **pp = &node->newest;
    while ((*pp)->older != nullptr) pp = &(*pp)->older;
    kel_err_message *oldest = *pp;
    *pp = nullptr;
    --node->count;
    unlink_layer(oldest);
    free_message(oldest);
}

// Frees a file with its layers and messages; with `node`, its messages
// are taken off the node's age list first.
void free_file(kel_msg_node *node, kel_err_file *file) {
    for (kel_err_layer *l = file->layers; l != nullptr;) {
        kel_err_layer *next_layer = l->next;
        for (kel_err_message *m = l->messages; m != nullptr;) {
            kel_err_message *next = m->next_in_layer;
            if (node != nullptr) unlink_age(node, m);
            free_message(m);
            m = next;
        }
        keln_free(l->section);
        keln_free(l);
        l = next_layer;
    }
    keln_free(file->name);
    keln_free(file);
}

// Converts `len` bytes of UTF-8 into the entry's character set, into a new
// block of *out from keln_malloc (terminated).  The first room is the text's
// own length; a cut text is converted once more into three times that room.
int32_t convert_text(const Scope &s, const char *text, size_t len, char **out, int32_t *out_len) {
    *out = nullptr;
    if (len > size_t(INT32_MAX / 3) - 1) return KEL_TRACE(KEL_E_OVERFLOW);
    int32_t room = int32_t(len);
    char *buf = static_cast<char *>(keln_malloc(size_t(room) + 1));
    if (buf == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    int32_t produced = 0;
    int32_t rc = PV_SUCCEED;
    if (len > 0) {
        kel_datafmt fmt{};
        fmt.datatype = 0;
        fmt.maxlength = room;
        rc = kel__charset_from_utf8(s.ctx, kKindText, text, int32_t(len), &fmt, s.entry, buf, &produced);
        if (rc == KEL_E_TRUNCATED) {
            keln_free(buf);
            room *= 3;
            buf = static_cast<char *>(keln_malloc(size_t(room) + 1));
            if (buf == nullptr) return KEL_TRACE(PV_MEM_ERROR);
            fmt.maxlength = room;
            produced = 0;
            rc = kel__charset_from_utf8(s.ctx, kKindText, text, int32_t(len), &fmt, s.entry, buf, &produced);
        }
    }
    if (rc != PV_SUCCEED && rc != KEL_E_USERCONV) {
        keln_free(buf);
        return KEL_TRACE(rc);
    }
    if (produced < 0 || produced > room) produced = room;
    buf[produced] = '\0';
    *out = buf;
    *out_len = produced;
    return PV_SUCCEED;
}

// Converts the SQLSTATE (as read: any length) into the message's 7 bytes.
int32_t convert_sqlstate(const Scope &s, const char *sqlstate, kel_err_message *m) {
    const size_t len = std::strlen(sqlstate);
    if (len == 0) return PV_SUCCEED;
    kel_datafmt fmt{};
    fmt.datatype = 0;
    fmt.maxlength = 7;
    int32_t produced = 0;
    // At most 7 characters of the value are kept; the conversion sees those.
    const size_t kept = len < 7 ? len : 7;
    const int32_t rc =
        kel__charset_from_utf8(s.ctx, kKindSqlstate, sqlstate, int32_t(kept), &fmt, s.entry, m->sqlstate, &produced);
    if (rc != PV_SUCCEED && rc != KEL_E_TRUNCATED && rc != KEL_E_USERCONV) return KEL_TRACE(rc);
    if (produced < 0 || produced > 7) produced = 7;
    m->sqlstate[produced] = '\0';
    return PV_SUCCEED;
}

// Adds a message to the node's cache and to its layer.  Nothing changes on
// failure.
int32_t kel__err_cache_add(const Scope &s, kel_err_layer *layer, uint32_t number, const char *sqlstate,
                           const std::string &text) {
    auto *m = static_cast<kel_err_message *>(keln_calloc(1, sizeof(kel_err_message)));
    if (m == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    int32_t rc = convert_text(s, text.data(), text.size(), &m->text, &m->text_len);
    if (rc == PV_SUCCEED) rc = convert_sqlstate(s, sqlstate, m);
    if (rc != PV_SUCCEED) {
        free_message(m);
        return rc;
    }
    if (s.node->count >= KEL_MSG_CACHE_MAX) evict_oldest(s.node);
    m->number = number;
    m->owner = layer;
    m->next_in_layer = layer->messages;
    layer->messages = m;
    m->older = s.node->newest;
    s.node->newest = m;
    ++s.node->count;
    return PV_SUCCEED;
}

// Loads the wanted messages of the reader's current section into `layer`.
int32_t kel__err_load_messages(const Scope &s, intl_reader *r, kel_err_layer *layer, const Wanted &wanted) {
    KEL_REQUIRE(wanted.n >= 1 && wanted.n <= KEL_MSG_PRELOAD_MAX);
    int32_t status = 0;
    int32_t counted = 0;
    while (counted < wanted.n) {
        const char *key = intl_nextentry(r, &status);
        if (key == nullptr) break;
        const uint32_t number = key_number(key);
        if (!wanted.has(layer->id, number)) continue;
        if (find_message(layer, number) != nullptr) {
            ++counted;
            continue;
        }
        const char *v = intl_nextvalue(r, &status);
        if (v == nullptr) return kel::intl::reader_end(s.ctx, status, KEL_TRACE(PV_FAIL));
        char sqlstate[8] = {};
        std::strncpy(sqlstate, v, 7);
        std::string text;
        do {
            v = intl_nextvalue(r, &status);
            if (v == nullptr) return kel::intl::reader_end(s.ctx, status, KEL_TRACE(PV_FAIL));
            append_unescaped(text, v);
        } while (status == 1);
        const int32_t rc = kel__err_cache_add(s, layer, number, sqlstate, text);
        if (rc != PV_SUCCEED) return rc;
        ++counted;
    }
    return kel::intl::reader_end(s.ctx, status, PV_SUCCEED);
}

// Reads the listed sections of an open file into `file`.
int32_t kel__err_load_sections(const Scope &s, intl_reader *r, kel_err_file *file, const kel_err_layerdef *layers,
                               int32_t n_layers, const Wanted *wanted) {
    KEL_REQUIRE(n_layers >= 1);
    int32_t status = 0;
    int32_t met = 0;
    while (met < n_layers) {
        const char *name = intl_nextsection(r, &status);
        if (name == nullptr) break;
        const kel_err_layerdef *row = nullptr;
        for (int32_t i = 0; i < n_layers && row == nullptr; ++i)
            if (layers[i].section != nullptr && std::strcmp(layers[i].section, name) == 0) row = &layers[i];
        if (row == nullptr) continue;
        ++met;
        kel_err_layer *layer = find_layer(file, row->layer);
        if (layer == nullptr) {
            layer = static_cast<kel_err_layer *>(keln_calloc(1, sizeof(kel_err_layer)));
            if (layer == nullptr) return KEL_TRACE(PV_MEM_ERROR);
            layer->section = copy_text(row->section, std::strlen(row->section));
            if (layer->section == nullptr) {
                keln_free(layer);
                return KEL_TRACE(PV_MEM_ERROR);
            }
            layer->id = row->layer;
            layer->next = file->layers;
            file->layers = layer;
        }
        if (wanted != nullptr) {
            const int32_t rc = kel__err_load_messages(s, r, layer, *wanted);
            if (rc != PV_SUCCEED) return rc;
        }
    }
    if (status < 0) return kel::intl::reader_end(s.ctx, status, 0);
    return met == n_layers ? PV_SUCCEED : KEL_TRACE(PV_FAIL);
}

// Closes the reader: 1, or -301 with the close's code in the context.
int32_t close_reader(kel_context *ctx, intl_reader *r) {
    const int32_t rc = intl_close(r);
    return rc < 0 ? kel::intl::reader_end(ctx, rc, 0) : PV_SUCCEED;
}

int32_t open_file(kel_context *ctx, const kel_intl_entry *entry, const char *file, intl_reader *r) {
    return kel__open_msgfile(ctx, entry->language_name, entry->language_name_len, file,
                             int32_t(std::strlen(file)), r, nullptr, 0);
}

// The node and message entry of a handle's locale; asserts on a handle
// whose locale has no message entry with its language and node.
const kel_intl_entry *handle_entry(const kel_err_handle *handle) {
    KEL_REQUIRE_PTR(handle->locale);
    if (handle->locale == nullptr) return nullptr;
    const kel_intl_entry *entry = handle->locale->message;
    KEL_REQUIRE(entry != nullptr && entry->language_name != nullptr && entry->messages != nullptr);
    if (entry == nullptr || entry->language_name == nullptr || entry->messages == nullptr) return nullptr;
    return entry;
}

// Finds a message, loading it from the handle's file on a miss; the node's
// mutex is held by the caller.  1 with *found set; 0, or a failure code.
int32_t find_or_load(const Scope &s, const kel_err_handle *handle, const kel_err_msgid &id,
                     const kel_err_message **found) {
    *found = nullptr;
    kel_err_file *file = find_file(s.node, handle->file_name);
    if (file == nullptr) return KEL_TRACE(PV_FAIL);
    kel_err_layer *layer = find_layer(file, id.layer);
    if (layer == nullptr) return KEL_TRACE(PV_FAIL);
    if ((*found = find_message(layer, id.number)) != nullptr) return PV_SUCCEED;

    intl_reader r;
    int32_t rc = open_file(s.ctx, s.entry, handle->file_name, &r);
    if (rc != PV_SUCCEED) return rc;
    int32_t status = 0;
    const char *name = nullptr;
    while ((name = intl_nextsection(&r, &status)) != nullptr)
        if (std::strcmp(name, layer->section) == 0) break;
    if (name == nullptr) {
        close_reader(s.ctx, &r);
        return kel::intl::reader_end(s.ctx, status, KEL_TRACE(PV_FAIL));
    }
    const Wanted one{&id, 1};
    rc = kel__err_load_messages(s, &r, layer, one);
    if (rc != PV_SUCCEED) {
        close_reader(s.ctx, &r);
        return rc;
    }
    *found = find_message(layer, id.number);
    rc = close_reader(s.ctx, &r);
    if (*found == nullptr) return KEL_TRACE(PV_FAIL);
    if (rc != PV_SUCCEED) *found = nullptr;
    return rc;
}

// Finds or loads message id of the handle's file with the node's mutex
// held and hands it to use while the mutex is still held; returns use's
// code, or PV_FAIL when the handle has no entry or the mutex cannot be
// taken, or the look-up's failure code.
template <class Use>
int32_t with_message(kel_context *ctx, kel_err_handle *handle, const kel_err_msgid &id, Use use) {
    const kel_intl_entry *entry = handle_entry(handle);
    if (entry == nullptr) return PV_FAIL;

    const Scope s{ctx, entry->messages, entry};
    NodeLock lock(s.node);
    if (!lock.take()) return KEL_TRACE(PV_FAIL);
    const kel_err_message *m = nullptr;
    const int32_t rc = find_or_load(s, handle, id, &m);
    if (rc != PV_SUCCEED) return rc;
    return use(*m);
}

}  // namespace

extern "C" {

// Contract in kel_msg.h.
KEL_API int32_t kel_err_init(kel_context *ctx, kel_err_handle *handle, const kel_err_layerdef *layers,
                             int32_t n_layers, const kel_err_msgid *preload, int32_t n_preload) {
    KEL_EXPECT_PTR(ctx, PV_FAIL);
    KEL_EXPECT_PTR(handle, PV_FAIL);
    KEL_EXPECT_PTR(layers, PV_FAIL);
    KEL_EXPECT_PTR(handle->file_name, PV_FAIL);
    KEL_EXPECT(n_layers >= 1, PV_FAIL);
    KEL_EXPECT(n_preload >= 0 && n_preload <= KEL_MSG_PRELOAD_MAX, PV_FAIL);
    const kel_intl_entry *entry = handle_entry(handle);
    if (entry == nullptr) return PV_FAIL;

    const Scope s{ctx, entry->messages, entry};
    NodeLock lock(s.node);
    if (!lock.take()) return KEL_TRACE(PV_FAIL);

    kel_err_file *file = find_file(s.node, handle->file_name);
    const bool is_new = file == nullptr;
    if (is_new) {
        file = static_cast<kel_err_file *>(keln_calloc(1, sizeof(kel_err_file)));
        if (file == nullptr) return KEL_TRACE(PV_MEM_ERROR);
        file->name = copy_text(handle->file_name, std::strlen(handle->file_name));
        if (file->name == nullptr) {
            keln_free(file);
            return KEL_TRACE(PV_MEM_ERROR);
        }
    }

    intl_reader r;
    int32_t rc = open_file(ctx, entry, handle->file_name, &r);
    if (rc == PV_SUCCEED) {
        const Wanted wanted{preload, n_preload};
        rc = kel__err_load_sections(s, &r, file, layers, n_layers,
                                    preload != nullptr && n_preload >= 1 ? &wanted : nullptr);
        const int32_t closed = close_reader(ctx, &r);
        if (rc == PV_SUCCEED) rc = closed;
    }
    if (rc != PV_SUCCEED) {
        if (is_new) free_file(s.node, file);
        return rc;
    }
    if (is_new) {
        kel_err_file **tail = &s.node->files;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = file;
    }
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_msg.h.
KEL_API int32_t kel_errinit(kel_context *ctx) {
    KEL_EXPECT_PTR(ctx, PV_FAIL);
    KEL_EXPECT_PTR(ctx->default_locale, PV_FAIL);
    auto *handle = static_cast<kel_err_handle *>(ctx->msg_handle);
    if (handle == nullptr) {
        handle = static_cast<kel_err_handle *>(keln_calloc(1, sizeof(kel_err_handle)));
        if (handle == nullptr) return KEL_TRACE(PV_MEM_ERROR);
        handle->file_name = copy_text(kLibraryFile, sizeof kLibraryFile - 1);
        if (handle->file_name == nullptr) {
            keln_free(handle);
            return KEL_TRACE(PV_MEM_ERROR);
        }
        ctx->msg_handle = handle;
    }
    handle->locale = ctx->default_locale;
    return kel_err_init(ctx, handle, kLibraryLayers, int32_t(std::size(kLibraryLayers)), kLibraryPreload,
                        int32_t(std::size(kLibraryPreload)));
}

// Contract in kel_msg.h.
KEL_API int32_t kel_errdrop(kel_context *ctx) {
    KEL_EXPECT_PTR(ctx, PV_FAIL);
    if (auto *handle = static_cast<kel_err_handle *>(ctx->msg_handle)) {
        keln_free(handle->file_name);
        keln_free(handle);
        ctx->msg_handle = nullptr;
    }
    return PV_SUCCEED;
}

// Contract in kel_msg.h.
KEL_API int32_t kel_err_msg(kel_context *ctx, kel_err_handle *handle, const kel_err_msgid *id, char **text_out) {
    KEL_EXPECT_PTR(ctx, PV_FAIL);
    KEL_EXPECT_PTR(handle, PV_FAIL);
    KEL_EXPECT_PTR(id, PV_FAIL);
    KEL_EXPECT_PTR(text_out, PV_FAIL);
    *text_out = nullptr;
    KEL_EXPECT_PTR(handle->file_name, PV_FAIL);
    // Copied while the mutex is held: after it is released the message may
    // be evicted by any thread.
    return with_message(ctx, handle, *id, [&](const kel_err_message &m) {
        *text_out = copy_text(m.text, size_t(m.text_len));
        return *text_out != nullptr ? PV_SUCCEED : KEL_TRACE(PV_MEM_ERROR);
    });
}

// Contract in kel_msg.h.
KEL_API int32_t kel_err_sqlstate(kel_context *ctx, kel_err_handle *handle, uint32_t number, uint32_t layer,
                                 char *buf, int32_t buf_len, int32_t *out_len) {
    KEL_EXPECT_PTR(ctx, PV_FAIL);
    KEL_EXPECT_PTR(handle, PV_FAIL);
    KEL_EXPECT(buf != nullptr && out_len != nullptr && buf_len >= 1, PV_FAIL);
    KEL_EXPECT_PTR(handle->file_name, PV_FAIL);
    const kel_err_msgid id{layer, number};
    return with_message(ctx, handle, id, [&](const kel_err_message &m) {
        const int32_t len = int32_t(std::strlen(m.sqlstate));
        *out_len = len;
        if (len > buf_len) return KEL_TRACE(PV_FAIL);
        std::memset(buf, 0, size_t(buf_len));
        std::memcpy(buf, m.sqlstate, size_t(len));
        return int32_t(PV_SUCCEED);
    });
}

// Contract in kel_msg.h.
KEL_API int32_t kel__msg_node_attach(kel_context *ctx, keln_gid_entry *language_id, kel_intl_entry *entry,
                                     void *unused) {
    (void)unused;
    KEL_EXPECT_PTR(ctx, PV_FAIL);
    KEL_EXPECT_PTR(language_id, PV_FAIL);
    KEL_EXPECT_PTR(entry, PV_FAIL);
    KEL_EXPECT_PTR(ctx->intl_globals, PV_FAIL);
    KEL_EXPECT_PTR(entry->charset, PV_FAIL);
    kel_intl_globals *g = ctx->intl_globals;
    keln_gid_entry *charset_id = entry->charset->id;

    for (kel_msg_node *n = g->msg_nodes; n != nullptr; n = n->next) {
        if (n->language_id == language_id && n->charset_id == charset_id) {
            entry->messages = n;
            return KEL_TRACE(PV_SUCCEED);
        }
    }
    auto *node = static_cast<kel_msg_node *>(keln_calloc(1, sizeof(kel_msg_node)));
    if (node == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    if (keln_create_mutex(&node->mutex) != PV_SUCCEED) {
        keln_free(node);
        return KEL_TRACE(PV_FAIL);
    }
    node->language_id = language_id;
    node->charset_id = charset_id;
    node->next = g->msg_nodes;
    g->msg_nodes = node;
    entry->messages = node;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_msg.h.
KEL_API void keln_intl_message_drop(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return;
    KEL_REQUIRE_PTR(ctx->intl_globals);
    if (ctx->intl_globals == nullptr) return;
    kel_intl_globals *g = ctx->intl_globals;
    for (kel_msg_node *n = g->msg_nodes; n != nullptr;) {
        kel_msg_node *next = n->next;
        for (kel_err_file *f = n->files; f != nullptr;) {
            kel_err_file *next_file = f->next;
            free_file(nullptr, f);
            f = next_file;
        }
        keln_delete_mutex(n->mutex);
        keln_free(n);
        n = next;
    }
    g->msg_nodes = nullptr;
}

}  // extern "C"
