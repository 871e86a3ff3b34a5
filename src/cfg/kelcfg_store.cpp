// kelcfg_store.cpp - the configuration store: opening a configuration file
// through a handle, sharing one parsed copy per file name among all
// handles, and dropping handles and copies.
//
// Locks, always in this order: the application global's mutex (the chain's
// lock: every chain link, every find and every last-drop decision), the
// process-wide parse lock, a file node's mutex (its ring, count and load
// state), the process-wide handle-link lock (each handle's node link), a
// parsed copy's mutex (its pool, and the look-ups' list cursors).
//
// A node is linked in the state "loading" by the open that did not find its
// name; that open holds the parse lock from before the node is visible until
// its load is decided, so an open that attaches to a loading node waits for
// the load by taking the parse lock.  A node whose load failed is marked
// before anyone can see the result and is skipped by finders.
//
// The store holds one reference to the application global while its chain
// is non-empty, and each operation holds its own while it uses the chain.

#include <cstring>
#include <mutex>

#include "cfg/kelcfg_records.h"
#include "kel_internal.h"
#include "kel_ctype.h"
#include "kel_path.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kelcfg")

namespace {

constexpr int32_t kMaxName = 512;
constexpr uint32_t kMinVersion = 114;

std::mutex g_parse;
// Guards each handle's node link, so that a look-up can read it (and take
// the copy's lock) without the chain's lock; taken last, inside the node's.
std::mutex g_handle_link;

void set_link(keln_cfg *h, keln_cfg_file *node) {
    std::lock_guard<std::mutex> guard(g_handle_link);
    h->file = node;
}

void *handle_alloc(kel_context *ctx) {
    void *p = ctx->alloc_fn != nullptr ? ctx->alloc_fn(ctx, sizeof(keln_cfg)) : keln_malloc(sizeof(keln_cfg));
    return p;
}

void handle_free(keln_cfg *h) {
    kel_context *ctx = h->ctx;
    if (ctx != nullptr && ctx->free_fn != nullptr) ctx->free_fn(ctx, h);
    else keln_free(h);
}

// A reference to the static application global with its mutex taken, or
// null.
kel_appglobal *enter_chain(kel_context *ctx) {
    kel_appglobal *g = nullptr;
    if (kel_appglobal_alloc(&g, const_cast<kel_mutex_callbacks *>(ctx != nullptr ? ctx->locks : nullptr),
                            KEL_APPGLOBAL_STATIC) != 1)
        return nullptr;
    if (keln_take_mutex(g->mutex) != 1) {
        kel_appglobal_drop(g, KEL_APPGLOBAL_STATIC);
        return nullptr;
    }
    return g;
}

// Releases the chain's lock and the operation's reference; `chain_delta` is
// +1 when the operation made the chain non-empty (its reference stays as the
// chain's), -1 when it emptied it (the chain's reference goes too).
void leave_chain(kel_appglobal *g, int chain_delta) {
    keln_release_mutex(g->mutex);
    if (chain_delta < 0) kel_appglobal_drop(g, KEL_APPGLOBAL_STATIC);
    if (chain_delta <= 0) kel_appglobal_drop(g, KEL_APPGLOBAL_STATIC);
}

void kel__cfg_attach_handle(keln_cfg_file *node, keln_cfg *h) {
    set_link(h, node);
    if (node->head == nullptr) {
        h->next = h->prev = h;
    } else {
        keln_cfg *head = node->head;
        h->next = head;
        h->prev = head->prev;
        head->prev->next = h;
        head->prev = h;
    }
    node->head = h;
    ++node->count;
}

void ring_remove(keln_cfg_file *node, keln_cfg *h) {
    if (h->next == h) {
        node->head = nullptr;
    } else {
        h->prev->next = h->next;
        h->next->prev = h->prev;
        if (node->head == h) node->head = h->next;
    }
    h->next = h->prev = nullptr;
    set_link(h, nullptr);
    --node->count;
}

// Takes the node off the chain (the chain's lock held).  Returns true when
// the chain is now empty.
bool kel__cfg_unlink_file(kel_appglobal *g, keln_cfg_file *node) {
    if (node->prev != nullptr) node->prev->next = node->next;
    else if (g->first_file == node) g->first_file = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
    return g->first_file == nullptr;
}

// Frees a node that no handle and no chain reaches any more.  Look-ups that
// took the copy before the node was unlinked hold the copy's mutex: taking it
// once waits for them.
void free_node(keln_cfg_file *node) {
    keln_cfg_data *data = node->data;
    if (data != nullptr && data->mutex != nullptr) {
        keln_take_mutex(data->mutex);
        keln_release_mutex(data->mutex);
    }
    kel__cfg_drop_data(data);
    if (node->mutex != nullptr) keln_delete_mutex(node->mutex);
    keln_free(node);
}

// Takes `h` out of its node; the node goes off the chain (when on it) and is
// freed when `h` was its last handle.
void leave_node(kel_context *ctx, keln_cfg_file *node, keln_cfg *h) {
    kel_appglobal *g = enter_chain(ctx);
    // Without the chain's lock the node stays where it is: its handle count
    // keeps it, and nothing is freed.
    if (g == nullptr) {
        keln_take_mutex(node->mutex);
        ring_remove(node, h);
        keln_release_mutex(node->mutex);
        return;
    }
    keln_take_mutex(node->mutex);
    ring_remove(node, h);
    const bool last = node->count == 0;
    bool emptied = false;
    if (node->state == KEL_CFG_FAILED && (node->prev != nullptr || g->first_file == node))
        emptied = kel__cfg_unlink_file(g, node);
    keln_release_mutex(node->mutex);
    leave_chain(g, emptied ? -1 : 0);
    if (last) free_node(node);
}

// After waiting for the load of h's node: true when the node is loaded and
// h stays on it; else h is taken off (a failed node goes off the chain and
// its last handle frees it).  The chain's lock keeps a node that h still
// names from being freed meanwhile.
bool settle(kel_context *ctx, keln_cfg *h) {
    kel_appglobal *g = enter_chain(ctx);
    if (g == nullptr) return false;
    keln_cfg_file *node = h->file;
    if (node == nullptr) {  // detached: a forced drop ended the node
        leave_chain(g, 0);
        return false;
    }
    keln_take_mutex(node->mutex);
    if (node->state == KEL_CFG_LOADED) {
        keln_release_mutex(node->mutex);
        leave_chain(g, 0);
        return true;
    }
    ring_remove(node, h);
    const bool last = node->count == 0;
    bool emptied = false;
    if (node->prev != nullptr || g->first_file == node) emptied = kel__cfg_unlink_file(g, node);
    keln_release_mutex(node->mutex);
    leave_chain(g, emptied ? -1 : 0);
    if (last) free_node(node);
    return false;
}

bool same_name(const keln_cfg_file *node, const char *name, int32_t len) {
    const keln_cfg_data *d = node->data;
    return d != nullptr && d->name_len == uint32_t(len) && kel_memcmpfn_nt(d->name, name, uint64_t(len)) == 0;
}

}  // namespace

// Finds the node of `name` on the chain, or makes and links a new one, and
// attaches `h` to it.  *loaded is 1 for a loaded node, 2 for a node still
// being loaded by another open, 0 for a new node: the caller then holds the
// parse lock and loads it.  1, or 0 after a report.
int32_t kel__cfg_find_file(kel_context *ctx, const char *name, int32_t len, keln_cfg *h, keln_cfg_file **out,
                           int32_t *loaded) {
    kel_appglobal *g = enter_chain(ctx);
    if (g == nullptr) {
        // The global's mutex could not be made: the thread layer lacked memory.
        kel__cfg_raise(ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return KEL_TRACE(0);
    }
    for (keln_cfg_file *n = g->first_file; n != nullptr; n = n->next) {
        keln_take_mutex(n->mutex);
        const int32_t state = n->state;
        const bool usable = state != KEL_CFG_FAILED && same_name(n, name, len);
        if (usable) kel__cfg_attach_handle(n, h);
        keln_release_mutex(n->mutex);
        if (usable) {
            leave_chain(g, 0);
            *out = n;
            *loaded = state == KEL_CFG_LOADED ? 1 : 2;
            return KEL_TRACE(1);
        }
    }
    auto *node = static_cast<keln_cfg_file *>(keln_malloc(sizeof(keln_cfg_file)));
    if (node == nullptr) {
        leave_chain(g, 0);
        kel__cfg_raise(ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return KEL_TRACE(0);
    }
    *node = keln_cfg_file{};
    if (keln_create_mutex(&node->mutex) != 1) {
        node->mutex = nullptr;
        leave_chain(g, 0);
        keln_free(node);
        kel__cfg_raise(ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return KEL_TRACE(0);
    }
    if (kel__cfg_data_create(ctx, name, uint32_t(len), &node->data) != 1) {
        leave_chain(g, 0);
        keln_delete_mutex(node->mutex);
        keln_free(node);
        return KEL_TRACE(0);
    }
    node->state = KEL_CFG_LOADING;
    kel__cfg_attach_handle(node, h);
    const bool was_empty = g->first_file == nullptr;
    node->next = g->first_file;
    if (node->next != nullptr) node->next->prev = node;
    g->first_file = node;
    // Before the node can be seen by another open: the load's lock.
    g_parse.lock();
    leave_chain(g, was_empty ? 1 : 0);
    *out = node;
    *loaded = 0;
    return KEL_TRACE(1);
}

// Reads and parses the node's file (the caller holds the parse lock, which
// this releases) and decides the node's state.  1, or 0 after a report.
int32_t kel__cfg_load(keln_cfg_file *node, keln_cfg *h) {
    // The parse takes its reports' context from the ring's head, which an
    // open waiting for this load may have become: the opener's handle stands
    // there while the parse starts.
    keln_take_mutex(node->mutex);
    keln_cfg *head = node->head;
    node->head = h;
    int32_t rc = cfg__init_parse(node);
    node->head = head;
    keln_release_mutex(node->mutex);
    if (rc == 1) rc = cfg__parse(node);
    cfg__clean_parse(node);
    keln_take_mutex(node->mutex);
    node->state = rc == 1 ? KEL_CFG_LOADED : KEL_CFG_FAILED;
    keln_release_mutex(node->mutex);
    g_parse.unlock();
    return KEL_TRACE(rc == 1 ? 1 : 0);
}

KEL_API int32_t keln_init_cfg(kel_context *ctx, const char *name, int32_t name_len, keln_cfg **out) {
    KEL_EXPECT_PTR(ctx, 0);
    KEL_EXPECT(ctx->version >= kMinVersion, 0);
    KEL_EXPECT_PTR(out, 0);
    char local[kMaxName + 1];
    if (name_len == KEL_CFG_DEFAULT_FILE) {
        if (kel_path_cfgfile(ctx, "qes.cfg", local, sizeof local, 0) != 1) return KEL_TRACE(0);
        name = local;
        name_len = int32_t(std::strlen(local));
    } else {
        KEL_EXPECT_PTR(name, 0);
        if (name_len == KEL_NULLTERM) {
            const size_t n = std::strlen(name);
            name_len = n > size_t(kMaxName) ? kMaxName + 1 : int32_t(n);
        } else if (name_len < 1) {
            return KEL_TRACE(0);
        }
        if (name_len > kMaxName) {
            char cut[255];
            size_t i = 0;
            for (; i < 254 && name[i] != '\0'; ++i) cut[i] = name[i];
            cut[i] = '\0';
            kel__cfg_raise(ctx, KEL_CFG_E_NAMELEN, "keln_init_cfg", cut);
            return KEL_TRACE(0);
        }
        std::memcpy(local, name, size_t(name_len));
    }
    local[name_len] = '\0';
    auto *h = static_cast<keln_cfg *>(handle_alloc(ctx));
    if (h == nullptr) {
        kel__cfg_raise(ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return KEL_TRACE(0);
    }
    *h = keln_cfg{};
    h->ctx = ctx;
    for (;;) {
        keln_cfg_file *node = nullptr;
        int32_t loaded = 0;
        if (kel__cfg_find_file(ctx, local, name_len, h, &node, &loaded) != 1) {
            handle_free(h);
            return KEL_TRACE(0);
        }
        if (loaded == 0) {
            if (kel__cfg_load(node, h) != 1) {
                leave_node(ctx, node, h);
                handle_free(h);
                return KEL_TRACE(0);
            }
            break;
        }
        if (loaded == 1) break;
        // The loader holds the parse lock until it has decided.
        g_parse.lock();
        g_parse.unlock();
        if (settle(ctx, h)) break;
        // The load failed (or the node ended by a forced drop as soon as it
        // was loaded): look again, like an open after it.
        *h = keln_cfg{};
        h->ctx = ctx;
    }
    *out = h;
    return KEL_TRACE(1);
}

KEL_API int32_t keln_drop_cfg(keln_cfg *cfg, int32_t option) {
    KEL_EXPECT_PTR(cfg, 0);
    KEL_EXPECT(option == KEL_CFG_DROP_NORMAL || option == KEL_CFG_DROP_FORCED, 0);
    kel_context *own = cfg->ctx;
    kel_appglobal *g = enter_chain(own);
    if (g == nullptr) return KEL_TRACE(0);
    keln_cfg_file *node = cfg->file;
    if (node == nullptr) {
        leave_chain(g, 0);
        kel__cfg_raise(own, KEL_CFG_E_DETACHED, "keln_drop_cfg");
        handle_free(cfg);
        return KEL_TRACE(0);
    }
    keln_take_mutex(node->mutex);
    ring_remove(node, cfg);
    kel_context *others = nullptr;
    if (option == KEL_CFG_DROP_FORCED && node->count > 0) {
        others = node->head->ctx;
        while (node->head != nullptr) ring_remove(node, node->head);
    }
    const bool last = node->count == 0;
    const bool emptied = last && kel__cfg_unlink_file(g, node);
    keln_release_mutex(node->mutex);
    leave_chain(g, emptied ? -1 : 0);
    if (last) free_node(node);
    if (others != nullptr) kel__cfg_raise(others, KEL_CFG_E_OTHERS, "keln_drop_cfg");
    handle_free(cfg);
    return KEL_TRACE(1);
}

KEL_API void keln_globdrop_cfg(keln_cfg_file *first) {
    for (keln_cfg_file *node = first; node != nullptr;) {
        keln_cfg_file *next = node->next;
        while (node->head != nullptr) ring_remove(node, node->head);
        kel__cfg_drop_data(node->data);
        if (node->mutex != nullptr) keln_delete_mutex(node->mutex);
        keln_free(node);
        node = next;
    }
}

// The look-up's entry to a handle's parsed copy: the copy with its mutex
// taken, or null for a detached handle.  The copy's lock is taken before the
// link's lock is left: a drop that detaches the handle afterwards waits for
// the look-up before it frees the copy.
keln_cfg_data *kel__cfg_enter_data(keln_cfg *cfg) {
    std::lock_guard<std::mutex> guard(g_handle_link);
    keln_cfg_data *data = cfg->file != nullptr ? cfg->file->data : nullptr;
    if (data != nullptr) keln_take_mutex(data->mutex);
    return data;
}
