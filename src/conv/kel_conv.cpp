// kel_conv.cpp - the conversion registry of a context: a private copy of
// the built-in 40 by 40 table of type-pair functions, and an overflow list
// for pairs where a datatype is 40 or above.
//
// Table: ctx->conv_table, dimension ctx->conv_table_size (40 while the
// registry lives, 0 after kel_conv_free), cell = source x 40 + destination.
// Overflow list: source groups in the order of their first install, each a
// chain of nodes in install order; a node lives until kel_conv_free.
//
// Look-ups and installs may run on several threads: every cell and every
// node's function is read and written atomically, and a new node is
// published, complete, by one compare-and-swap on the null link it is
// appended to (an install that loses the race walks again, so a pair never
// gets two nodes and a source never two groups).  kel_conv_init and
// kel_conv_free must run alone.

#include <atomic>
#include <cstddef>
#include <cstring>

#include "kel_conv.h"
#include "kel_internal.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_conv")

// The caller's records, as kel_datafmt.h documents them.
static_assert(offsetof(kel_datafmt, datatype) == 8 && offsetof(kel_datafmt, format) == 12 &&
              offsetof(kel_datafmt, maxlength) == 16 && offsetof(kel_datafmt, scale) == 20 &&
              offsetof(kel_datafmt, precision) == 24 && offsetof(kel_datafmt, locale) == 32 &&
              sizeof(kel_datafmt) == 40);
static_assert(sizeof(kel_varchar) == 258 && offsetof(kel_varchar, str) == 2);
static_assert(sizeof(kel_varbinary) == 258 && offsetof(kel_varbinary, array) == 2);
static_assert(sizeof(kel_conv_cell) == sizeof(kel_conv_fn));
static_assert(std::atomic_ref<kel_conv_fn>::is_always_lock_free &&
              std::atomic_ref<kel_conv_overflow_node *>::is_always_lock_free);

namespace {

using Node = kel_conv_overflow_node;

kel_conv_fn load_fn(kel_conv_fn &slot) { return std::atomic_ref<kel_conv_fn>(slot).load(std::memory_order_acquire); }
void store_fn(kel_conv_fn &slot, kel_conv_fn fn) {
    std::atomic_ref<kel_conv_fn>(slot).store(fn, std::memory_order_release);
}
Node *load_link(Node *&link) { return std::atomic_ref<Node *>(link).load(std::memory_order_acquire); }
bool publish(Node *&link, Node *node) {
    Node *expected = nullptr;
    return std::atomic_ref<Node *>(link).compare_exchange_strong(expected, node, std::memory_order_acq_rel,
                                                                 std::memory_order_acquire);
}

bool in_table(kel_datatype s, kel_datatype d) { return s < KEL_CONV_DIM && d < KEL_CONV_DIM; }

kel_conv_cell *table_of(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx->conv_table);
    return ctx->conv_table;
}

// kel_conv_func for every argument its single load does not answer, with
// the reports in their order.
[[gnu::noinline, gnu::cold]] kel_conv_fn lookup_slow(kel_context *ctx, kel_datatype src_type,
                                                     kel_datatype dst_type) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr || src_type < 0 || dst_type < 0) return nullptr;
    if (!in_table(src_type, dst_type)) return kel__conv_overflow_func(ctx, src_type, dst_type);
    kel_conv_cell *table = table_of(ctx);
    if (table == nullptr) return nullptr;
    return load_fn(table[src_type * KEL_CONV_DIM + dst_type].fn);
}

}  // namespace

// End of public API. Implementation details follow.

extern "C" {

KEL_API int32_t kel_conv_init(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_MEM_ERROR;
    const kel_conv_cell *builtin = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&builtin, &dim);
    ctx->conv_table_size = dim;
    const size_t bytes = sizeof(kel_conv_cell) * dim * dim;
    ctx->conv_table = static_cast<kel_conv_cell *>(keln_malloc(bytes));
    ctx->conv_overflow = nullptr;
    if (ctx->conv_table == nullptr) return PV_MEM_ERROR;
    std::memcpy(ctx->conv_table, builtin, bytes);
    return PV_SUCCEED;
}

KEL_API int32_t kel_conv_free(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_SUCCEED;
    keln_free(ctx->conv_table);
    ctx->conv_table = nullptr;
    ctx->conv_table_size = 0;
    return kel__conv_free_overflow(ctx);
}

KEL_API kel_conv_fn kel_conv_func(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type) {
    // A pair of the table with the table present: one load, nothing to report.
    if (ctx != nullptr && uint32_t(src_type) < KEL_CONV_DIM && uint32_t(dst_type) < KEL_CONV_DIM &&
        ctx->conv_table != nullptr) [[likely]]
        return load_fn(ctx->conv_table[src_type * KEL_CONV_DIM + dst_type].fn);
    return lookup_slow(ctx, src_type, dst_type);
}

KEL_API int32_t kel_conv_install(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type, kel_conv_fn fn) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_MEM_ERROR;
    KEL_REQUIRE(src_type >= 0 && dst_type >= 0);
    if (src_type < 0 || dst_type < 0) return KEL_E_DOMAIN;
    if (!in_table(src_type, dst_type)) return kel__conv_overflow_install(ctx, src_type, dst_type, fn);
    kel_conv_cell *table = table_of(ctx);
    if (table == nullptr) return KEL_E_DOMAIN;
    store_fn(table[src_type * KEL_CONV_DIM + dst_type].fn, fn);
    return PV_SUCCEED;
}

KEL_API int32_t kel_conv_default(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_SUCCEED;
    KEL_REQUIRE(src_type >= 0 && dst_type >= 0);
    if (src_type < 0 || dst_type < 0) return KEL_E_DOMAIN;
    if (in_table(src_type, dst_type)) {
        const kel_conv_cell *builtin = nullptr;
        uint32_t dim = 0;
        kel__conv_builtin_table(&builtin, &dim);
        return kel_conv_install(ctx, src_type, dst_type, builtin[uint32_t(src_type) * dim + uint32_t(dst_type)].fn);
    }
    Node *node = kel__conv_overflow_find(ctx, src_type, dst_type);
    if (node != nullptr) store_fn(node->fn, nullptr);
    return PV_SUCCEED;
}

KEL_API Node *kel__conv_overflow_find(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return nullptr;
    for (Node *g = load_link(ctx->conv_overflow); g != nullptr; g = load_link(g->next_group)) {
        if (g->src_type != src_type) continue;
        for (Node *n = g; n != nullptr; n = load_link(n->next_same))
            if (n->dst_type == dst_type) return n;
        return nullptr;
    }
    return nullptr;
}

KEL_API kel_conv_fn kel__conv_overflow_func(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type) {
    Node *n = kel__conv_overflow_find(ctx, src_type, dst_type);
    return n != nullptr ? load_fn(n->fn) : nullptr;
}

KEL_API int32_t kel__conv_overflow_install(kel_context *ctx, kel_datatype src_type, kel_datatype dst_type,
                                           kel_conv_fn fn) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_MEM_ERROR;
    Node *fresh = nullptr;
    for (;;) {
        // Find the pair, or the null link a new node goes to: the end of
        // the source's chain, or after the last group.
        Node **link = &ctx->conv_overflow;
        Node *g = load_link(*link);
        while (g != nullptr && g->src_type != src_type) {
            link = &g->next_group;
            g = load_link(*link);
        }
        for (Node *n = g; n != nullptr; n = load_link(*link)) {
            if (n->dst_type == dst_type) {
                store_fn(n->fn, fn);
                keln_free(fresh);
                return PV_SUCCEED;
            }
            link = &n->next_same;
        }
        if (fresh == nullptr) {
            fresh = static_cast<Node *>(keln_malloc(sizeof(Node)));
            if (fresh == nullptr) return PV_MEM_ERROR;
            std::memset(fresh, 0, sizeof(Node));
            fresh->src_type = src_type;
            fresh->dst_type = dst_type;
            fresh->fn = fn;
        }
        if (publish(*link, fresh)) return PV_SUCCEED;
    }
}

KEL_API int32_t kel__conv_free_overflow(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_SUCCEED;
    Node *g = ctx->conv_overflow;
    while (g != nullptr) {
        Node *next_group = g->next_group;
        for (Node *n = g; n != nullptr;) {
            Node *next = n->next_same;
            keln_free(n);
            n = next;
        }
        g = next_group;
    }
    ctx->conv_overflow = nullptr;
    return PV_SUCCEED;
}

}  // extern "C"
