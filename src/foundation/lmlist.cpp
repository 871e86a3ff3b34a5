// lmlist.cpp - list creation, the storage of each list kind, the node pool
// and list drop.
//
// A list is a handle (lm_list) with a description (lm_list_info: type,
// table size, prefill, item count, owning context, name copy, print
// function, caller pointer), a storage record that fits its type and a pool
// of free nodes:
//   lm_chain   (linked list, queue, stack): head and tail of a doubly linked
//              list of LM_LINKED nodes;
//   lm_buckets (chained hash table): table_size chain heads;
//   lm_slots   (open-addressing hash table): table_size slots, each with a
//              node of its own made with the table and kept until the table
//              is dropped or rebuilt.
// Every block of a list comes from the list's own allocate callback and goes
// back through its free callback.
//
// The pool is a stack of free nodes linked through their next fields; it
// never holds more than the prefill (0 for an open-addressing table, whose
// slots never use it).  A node given back to a full pool is released.
//
// A chained table needs at least 1 bucket and an open-addressing table at
// least 2 slots; smaller sizes are refused when the list is made.

#include "lm_internal.h"

#include "kel_ctype.h"

#include <cstring>

// Creates and drops lists. Creation allocates a handle, fills in its description from the
// context's defaults, builds the storage for its type and stocks the pool, and only then links the
// handle into the context as the current list, so a failure on the way leaves the context
// untouched. Dropping runs the other way: storage and pool first, since they need the type,
// prefill and item count in the description, then the description, the link in the context and
// finally the handle. In between, lm__node_get and lm__node_put move single nodes between the pool
// and the allocate and free callbacks.
KEL_SOURCE_PATH("generic\\src\\lmlist")

namespace {

int32_t lm__list_setup(lm_ctx *ctx, int32_t type, const char *name, int32_t name_len, lm_list *list);
int32_t lm__chain_build(lm_list *list);
int32_t lm__chain_drop(lm_list *list);
int32_t release_storage(lm_list *list);
void release_node(lm_list *list, lm_node *node);
void unlink_from_context(lm_ctx *ctx, lm_list *list);

// The default type can be any 32-bit word, because lm_property stores it without checking, so a
// list's type is first tested here, when the list is made.
bool is_list_type(uint32_t type) {
    return type == LM_LINKED_LIST || type == LM_HASH_CHAINED || type == LM_HASH_OPEN || type == LM_QUEUE ||
           type == LM_STACK;
}

}  // namespace

extern "C" {

// Contract in kel_list.h.
KEL_API int32_t lm_list_alloc_ex(lm_ctx *ctx, int32_t type, const char *name, int32_t name_len,
                                 lm_list **out_list, lm_alloc_fn alloc_fn, lm_free_fn free_fn,
                                 void *cb_arg) {
    using kel::lm::live;
    if (ctx == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_EXPECT(live(ctx) && live(ctx->shared), PV_FAIL);
    KEL_EXPECT_PTR(out_list, PV_FAIL);
    KEL_EXPECT_PTR(alloc_fn, PV_FAIL);
    KEL_EXPECT_PTR(free_fn, PV_FAIL);

    auto *list = static_cast<lm_list *>(alloc_fn(cb_arg, sizeof(lm_list)));
    if (list == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    *list = lm_list{};
    list->state = LM_NEW;
    // The callbacks must be in the handle before the setup, which takes and gives back its blocks
    // through lm__take and lm__give.
    list->alloc_fn = alloc_fn;
    list->free_fn = free_fn;
    list->cb_arg = cb_arg;

    const int32_t rc = lm__list_setup(ctx, type, name, name_len, list);
    if (rc != PV_SUCCEED) {
        // The setup has already given back whatever it took, so the handle is the only block left;
        // *out_list is not written on this path.
        free_fn(cb_arg, list);
        return KEL_TRACE(rc);
    }
    list->state = LM_READY;
    // Newest first: the list becomes the head of the chain, and unlink_from_context relies on that
    // order when it picks a new current list.
    list->next_list = ctx->lists;
    ctx->lists = list;
    ctx->shared->current_list = list;
    // This is the list's own name copy, not a second one, so it has to change whenever the current
    // list does.
    ctx->shared->current_name = list->info->name;
    ctx->shared->list_count += 1;
    *out_list = list;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_list.h.
KEL_API int32_t lm_list_alloc(lm_ctx *ctx, int32_t type, const char *name, int32_t name_len,
                              lm_list **out_list) {
    if (ctx == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_EXPECT(kel::lm::live(ctx), PV_FAIL);
    // The list takes over the context's callbacks as they are now and keeps them in its handle for
    // its whole life.
    return KEL_TRACE(lm_list_alloc_ex(ctx, type, name, name_len, out_list, ctx->alloc_fn, ctx->free_fn, ctx->cb_arg));
}

// Contract in kel_list.h.
KEL_API int32_t lm_list_drop(lm_list *list, int32_t option) {
    using kel::lm::live;
    if (list == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_EXPECT(live(list) && live(list->info), PV_FAIL);
    // Read now, because the description that holds this pointer is zeroed and released before the
    // context is needed again.
    lm_ctx *ctx = list->info->ctx;
    KEL_EXPECT(live(ctx) && live(ctx->shared), PV_FAIL);
    if (option == KEL_UNUSED) {
        // Without force, a list that still holds items is refused before anything is touched, so
        // it stays fully usable.
        if (list->info->item_count > 0) return KEL_TRACE(PV_FAIL);
    } else {
        KEL_EXPECT(option == LM_DROP_FORCE, PV_FAIL);
    }

    // Must come before the description goes: it reads the type and the prefill there and checks
    // the item count against what it releases.
    const int32_t rc = release_storage(list);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);

    lm_list_info *info = list->info;
    if (info->name != nullptr) {
        kel_secure_memset(info->name, 0, uint64_t(info->name_len));
        lm__give(list, info->name);
    }
    *info = lm_list_info{};
    info->state = LM_FREED;
    lm__give(list, info);
    list->info = nullptr;
    KEL_EXPECT(list->storage == nullptr && list->pool == nullptr && list->pool_count == 0, PV_FAIL);

    // Needs list->next_list, so it runs before the handle is zeroed. It also moves current_name
    // off the name copy released above if this list was the current one.
    unlink_from_context(ctx, list);

    // Zeroing the handle wipes the callbacks too, so they are saved first for the last release.
    const lm_free_fn free_fn = list->free_fn;
    void *const cb_arg = list->cb_arg;
    *list = lm_list{};
    list->state = LM_FREED;
    free_fn(cb_arg, list);
    return KEL_TRACE(PV_SUCCEED);
}

}  // extern "C"

// --- blocks, storage records and the pool -------------------------------------

void *lm__take(lm_list *list, size_t size_bytes) { return list->alloc_fn(list->cb_arg, size_bytes); }

// Null is ignored, so cleanup paths can pass a name that was never allocated.
void lm__give(lm_list *list, void *block) {
    if (block != nullptr) list->free_fn(list->cb_arg, block);
}

// Takes the record and then the array of heads. On failure it gives back what it took and leaves
// *out unset; the caller stores the record in the list.
int32_t lm__buckets_build(lm_list *list, lm_buckets **out) {
    KEL_EXPECT(list->info->type == LM_HASH_CHAINED, PV_FAIL);
    auto *rec = static_cast<lm_buckets *>(lm__take(list, sizeof(lm_buckets)));
    if (rec == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    *rec = lm_buckets{};
    rec->state = LM_NEW;
    rec->size = list->info->table_size;
    // 32-bit size times 8 bytes always fits a 64-bit size_t.
    static_assert(sizeof(size_t) >= 8);
    const size_t array_bytes = size_t(rec->size) * sizeof(lm_node *);
    rec->buckets = static_cast<lm_node **>(lm__take(list, array_bytes));
    if (rec->buckets == nullptr) {
        lm__give(list, rec);
        return KEL_TRACE(PV_MEM_ERROR);
    }
    // The callback's memory may hold anything, and lm__buckets_drop follows each head until null,
    // so empty buckets must be null.
    for (uint32_t i = 0; i < rec->size; ++i) rec->buckets[i] = nullptr;
    rec->bucket_fn = lm__hash_bucket;
    rec->state = LM_READY;
    *out = rec;
    return KEL_TRACE(PV_SUCCEED);
}

// Makes the record, the slot array and one node for each slot, all or nothing. An empty slot is
// therefore a node in state LM_READY, not a null pointer.
int32_t lm__slots_build(lm_list *list, lm_slots **out) {
    KEL_EXPECT(list->info->type == LM_HASH_OPEN, PV_FAIL);
    auto *rec = static_cast<lm_slots *>(lm__take(list, sizeof(lm_slots)));
    if (rec == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    *rec = lm_slots{};
    rec->state = LM_NEW;
    const uint32_t size = list->info->table_size;
    rec->slots = static_cast<lm_node **>(lm__take(list, size_t(size) * sizeof(lm_node *)));
    if (rec->slots == nullptr) {
        lm__give(list, rec);
        return KEL_TRACE(PV_MEM_ERROR);
    }
    for (uint32_t i = 0; i < size; ++i) {
        auto *node = static_cast<lm_node *>(lm__take(list, sizeof(lm_node)));
        // Slots 0 to i-1 are filled at this point. If the node for slot 3 fails, slots 2, 1 and 0
        // are given back, then the array and the record.
        if (node == nullptr) {
            while (i > 0) lm__give(list, rec->slots[--i]);  // last first
            lm__give(list, rec->slots);
            lm__give(list, rec);
            return KEL_TRACE(PV_MEM_ERROR);
        }
        *node = lm_node{};
        node->state = LM_READY;
        rec->slots[i] = node;
    }
    rec->size = size;
    rec->bucket_fn = lm__hash_bucket;
    rec->step_fn = lm__hash_step;
    rec->state = LM_READY;
    *out = rec;
    return KEL_TRACE(PV_SUCCEED);
}

// Releases the nodes directly, past the pool, and reports how many there were so that
// release_storage can check the item count.
int32_t lm__buckets_drop(lm_list *list, lm_buckets *rec, int32_t *out_items) {
    KEL_EXPECT(kel::lm::live(rec) && rec->buckets != nullptr, PV_FAIL);
    int32_t items = 0;
    for (uint32_t i = 0; i < rec->size; ++i) {
        for (lm_node *node = rec->buckets[i]; node != nullptr;) {
            // release_node zeroes the node, so its successor has to be read first.
            lm_node *next = node->next;
            release_node(list, node);
            ++items;
            node = next;
        }
    }
    lm__give(list, rec->buckets);
    *rec = lm_buckets{};
    rec->state = LM_FREED;
    lm__give(list, rec);
    *out_items = items;
    return KEL_TRACE(PV_SUCCEED);
}

int32_t lm__slots_drop(lm_list *list, lm_slots *rec, int32_t *out_items) {
    KEL_EXPECT(kel::lm::live(rec) && rec->slots != nullptr, PV_FAIL);
    int32_t items = 0;
    for (uint32_t i = 0; i < rec->size; ++i) {
        // Every slot has a node, but only those in state LM_STORED hold an item. The state must be
        // read before release_node overwrites it.
        if (rec->slots[i]->state == LM_STORED) ++items;
        release_node(list, rec->slots[i]);
    }
    lm__give(list, rec->slots);
    *rec = lm_slots{};
    rec->state = LM_FREED;
    lm__give(list, rec);
    *out_items = items;
    return KEL_TRACE(PV_SUCCEED);
}

// Tops the pool up to the prefill; counted is the number of nodes taken as already there. With a
// prefill of 5 and counted 2, three nodes are added. Counted equal to the prefill is refused, so
// callers must ask only when there is something to add.
int32_t lm__pool_fill(lm_list *list, int32_t counted) {
    const int32_t prefill = list->info->prefill;
    KEL_EXPECT(counted >= 0 && counted < prefill, PV_FAIL);
    for (int32_t i = counted; i < prefill; ++i) {
        auto *node = static_cast<lm_node *>(lm__take(list, sizeof(lm_node)));
        if (node == nullptr) {
            // A failed allocation empties the whole pool, including nodes that were there before
            // the call, and leaves it consistent with a count of 0.
            while (list->pool != nullptr) {
                lm_node *next = list->pool->next;
                release_node(list, list->pool);
                list->pool = next;
            }
            list->pool_count = 0;
            return KEL_TRACE(PV_MEM_ERROR);
        }
        *node = lm_node{};
        node->state = LM_READY;
        node->next = list->pool;
        list->pool = node;
        list->pool_count += 1;
    }
    return KEL_TRACE(PV_SUCCEED);
}

// Expects the new prefill to be in the description already, with the old one in previous.
int32_t lm__pool_shrink(lm_list *list, int32_t previous) {
    const int32_t prefill = list->info->prefill;
    // Equal values mean empty the pool, which is how the drop paths call it. Otherwise the
    // difference goes: from 10 down to 4 releases up to 6 nodes, fewer if the pool runs out first.
    // A raised prefill gives a negative number and releases nothing.
    int32_t to_release = previous == prefill ? prefill : previous - prefill;
    while (to_release > 0 && list->pool_count > 0) {
        lm_node *node = list->pool;
        list->pool = node->next;
        release_node(list, node);
        list->pool_count -= 1;
        --to_release;
    }
    if (list->pool_count == 0) list->pool = nullptr;
    return KEL_TRACE(PV_SUCCEED);
}

// Hands out the top of the pool, or a newly allocated node when the pool is empty. A new node is
// zeroed and in state LM_NEW; a pooled one keeps its state and all fields but next, so callers
// cannot count on the two looking alike.
int32_t lm__node_get(lm_list *list, lm_node **out) {
    KEL_EXPECT(kel::lm::live(list), PV_FAIL);
    lm_node *node = nullptr;
    if (list->pool_count < 1) {
        node = static_cast<lm_node *>(lm__take(list, sizeof(lm_node)));
        if (node == nullptr) return KEL_TRACE(PV_MEM_ERROR);
        *node = lm_node{};
        node->state = LM_NEW;
    } else {
        node = list->pool;
        KEL_EXPECT(kel::lm::live(node), PV_FAIL);
        list->pool = node->next;
        node->next = nullptr;
        list->pool_count -= 1;
        // The count and the head must agree on whether the pool is empty, since the test above
        // goes by the count alone.
        KEL_EXPECT((list->pool_count == 0) == (list->pool == nullptr), PV_FAIL);
    }
    *out = node;
    return KEL_TRACE(PV_SUCCEED);
}

// The node must already be out of its chain, because pooling it overwrites next. The item count is
// left to the caller.
int32_t lm__node_put(lm_list *list, lm_node *node) {
    KEL_EXPECT(kel::lm::live(list) && list->info != nullptr, PV_FAIL);
    // With a prefill of 0 this holds at once and every node goes straight back to the free
    // callback.
    if (list->pool_count >= list->info->prefill) {
        node->state = LM_FREED;
        lm__give(list, node);
    } else {
        node->state = LM_POOLED;
        node->next = list->pool;
        list->pool = node;
        list->pool_count += 1;
    }
    return KEL_TRACE(PV_SUCCEED);
}

// End of public API. Implementation details follow.

namespace {

void release_node(lm_list *list, lm_node *node) {
    *node = lm_node{};
    node->state = LM_FREED;
    lm__give(list, node);
}

// Builds the description and the storage of a new list; on failure nothing
// of them stays allocated.
int32_t lm__list_setup(lm_ctx *ctx, int32_t type, const char *name, int32_t name_len, lm_list *list) {
    list->info = nullptr;
    list->storage = nullptr;
    list->pool = nullptr;
    list->pool_count = 0;
    list->cursor = nullptr;
    list->next_list = nullptr;

    const lm_ctx_state *st = ctx->shared;
    // KEL_UNUSED as the type selects the context's default. All checks from here to the name
    // length come before the first allocation, so they can return with nothing to undo.
    const uint32_t list_type = type == KEL_UNUSED ? st->default_type : static_cast<uint32_t>(type);
    if (list_type == 17) return PV_FAIL;  // reserved: refused without a report
    KEL_EXPECT(is_list_type(list_type), PV_FAIL);
    const uint32_t size = st->default_table_size;
    if (list_type == LM_HASH_CHAINED && size < kel::lm::kMinChainedSize) return PV_FAIL;
    if (list_type == LM_HASH_OPEN && size < kel::lm::kMinOpenSize) return PV_FAIL;
    int32_t copy_len = 0;
    KEL_EXPECT(lm__measure(name, name_len, true, &copy_len), PV_FAIL);

    auto *info = static_cast<lm_list_info *>(lm__take(list, sizeof(lm_list_info)));
    if (info == nullptr) return PV_MEM_ERROR;
    *info = lm_list_info{};
    info->state = LM_NEW;
    info->type = list_type;
    // Recorded for every type, though only the two hash tables build anything from it.
    info->table_size = size;
    info->prefill = list_type == LM_HASH_OPEN ? 0 : st->default_prefill;
    info->item_count = 0;
    info->ctx = ctx;
    // A length of 0 leaves the name null. "abc" with KEL_NULLTERM gives a copy of 4 bytes with its
    // NUL; with a length of 3 the copy is 3 bytes and has no NUL.
    if (copy_len > 0) {
        info->name = static_cast<char *>(lm__take(list, size_t(copy_len)));
        if (info->name == nullptr) {
            lm__give(list, info);
            return PV_MEM_ERROR;
        }
        std::memcpy(info->name, name, size_t(copy_len));
    }
    info->name_len = copy_len;
    info->print_fn = nullptr;
    info->user_ptr = nullptr;
    info->state = LM_READY;
    // The builders below read the type, table size and prefill through list->info, so it must be
    // set before they run.
    list->info = info;

    int32_t rc = PV_SUCCEED;
    switch (list_type) {
        case LM_HASH_CHAINED: {
            lm_buckets *rec = nullptr;
            rc = lm__buckets_build(list, &rec);
            if (rc == PV_SUCCEED) {
                list->storage = rec;
                // The fill refuses a prefill of 0, so it is called only when there are nodes to
                // make.
                if (info->prefill > 0) rc = lm__pool_fill(list, 0);
                if (rc != PV_SUCCEED) {
                    int32_t items = 0;
                    // The failed fill has already emptied the pool, and the new table has no
                    // items, so this releases just the array and the record.
                    lm__buckets_drop(list, rec, &items);
                    list->storage = nullptr;
                }
            }
            break;
        }
        case LM_HASH_OPEN: {
            lm_slots *rec = nullptr;
            rc = lm__slots_build(list, &rec);
            if (rc == PV_SUCCEED) list->storage = rec;
            break;
        }
        default:
            rc = lm__chain_build(list);
            break;
    }
    if (rc != PV_SUCCEED) {
        lm__give(list, info->name);
        lm__give(list, info);
        list->info = nullptr;
    }
    return rc;
}

// Sets list->storage only after the pool is filled, so on failure the list never points to the
// released record.
int32_t lm__chain_build(lm_list *list) {
    auto *rec = static_cast<lm_chain *>(lm__take(list, sizeof(lm_chain)));
    if (rec == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    *rec = lm_chain{};
    rec->state = LM_NEW;
    rec->head = nullptr;
    rec->tail = nullptr;
    rec->state = LM_READY;
    if (list->info->prefill > 0) {
        const int32_t rc = lm__pool_fill(list, 0);
        if (rc != PV_SUCCEED) {
            lm__give(list, rec);
            return KEL_TRACE(rc);
        }
    }
    list->storage = rec;
    return KEL_TRACE(PV_SUCCEED);
}

int32_t lm__chain_drop(lm_list *list) {
    auto *rec = static_cast<lm_chain *>(list->storage);
    KEL_EXPECT(kel::lm::live(rec), PV_FAIL);
    for (lm_node *node = rec->head; node != nullptr;) {
        lm_node *next = node->next;
        release_node(list, node);
        // Counted down per node so that the check below finds a chain that disagrees with the item
        // count: 3 nodes against a count of 4 leave 1, and the drop fails with the chain record
        // still in place.
        list->info->item_count -= 1;
        node = next;
    }
    KEL_EXPECT(list->info->item_count == 0, PV_FAIL);
    *rec = lm_chain{};
    rec->state = LM_FREED;
    lm__give(list, rec);
    list->storage = nullptr;
    // Passing the current prefill as the previous one selects the case that empties the pool.
    return lm__pool_shrink(list, list->info->prefill);
}

// Releases the storage and the pool of a list that is being dropped.
int32_t release_storage(lm_list *list) {
    lm_list_info *info = list->info;
    uint32_t type = info->type;
    if (type == 15 || type == 17) {
        kel_bomb(kSourcePath, __LINE__);  // never a list type; treated as its neighbour
        type = type == 15 ? LM_HASH_OPEN : LM_QUEUE;
    }
    int32_t items = 0;
    int32_t rc = PV_SUCCEED;
    switch (type) {
        case LM_LINKED_LIST:
        case LM_QUEUE:
        case LM_STACK:
            return lm__chain_drop(list);
        case LM_HASH_CHAINED:
            rc = lm__buckets_drop(list, static_cast<lm_buckets *>(list->storage), &items);
            break;
        case LM_HASH_OPEN:
            rc = lm__slots_drop(list, static_cast<lm_slots *>(list->storage), &items);
            break;
        default:
            KEL_UNREACHED(PV_FAIL);
    }
    if (rc != PV_SUCCEED) return rc;
    list->storage = nullptr;
    // The table's own tally must bring the count to exactly 0, or the drop stops before the pool
    // is released.
    info->item_count -= items;
    KEL_EXPECT(info->item_count == 0, PV_FAIL);
    return lm__pool_shrink(list, info->prefill);
}

// Walks the links rather than the lists, so taking out the head and taking out a later list are
// the same assignment.
void unlink_from_context(lm_ctx *ctx, lm_list *list) {
    lm_list **link = &ctx->lists;
    while (*link != nullptr && *link != list) link = &(*link)->next_list;
    if (*link == nullptr) {
        kel_bomb(kSourcePath, __LINE__);  // not in its context's chain
        return;
    }
    *link = list->next_list;
    lm_ctx_state *st = ctx->shared;
    st->list_count -= 1;
    KEL_REQUIRE(st->list_count >= 0);
    // The newest remaining list takes over, not the neighbour. With C, B, A in the chain and A
    // current, dropping A makes C current; dropping B leaves A current. The head is read after the
    // unlinking, so it cannot be the dropped list.
    if (st->current_list == list) {
        st->current_list = ctx->lists;
        st->current_name = ctx->lists != nullptr ? ctx->lists->info->name : nullptr;
    }
}

}  // namespace
