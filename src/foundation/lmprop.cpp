// lmprop.cpp - list properties and the rebuilding of hash tables.
//
// The properties of a list live in its description (type, table size,
// prefill, item count, owning context, name, print function, caller
// pointer) and its pool.  Changing the table size of a hash table rebuilds
// it: a new storage record of the same kind is built at the new size and
// every item is added to it again, in the old table's order (bucket by
// bucket from index 0 and each chain from its head, or slot by slot); then
// the old record and its nodes are released.  The item count is the same
// before and after; a rebuild that fails leaves the old table, count,
// cursor and size in place.  Changing the prefill fills or trims the pool.

#include "lm_internal.h"

#include <cstring>

KEL_SOURCE_PATH("generic\\src\\lmprop")

namespace {

int32_t table_size_property(lm_list *list, int32_t action, void *buffer, int32_t *out_len);
int32_t prefill_property(lm_list *list, int32_t action, void *buffer, int32_t *out_len);
int32_t pointer_property(void **field, int32_t action, void *buffer, int32_t *out_len);
int32_t lm__buckets_rehash(lm_list *list);
int32_t lm__slots_rehash(lm_list *list);

}  // namespace

extern "C" {

// Contract in kel_list.h.
KEL_API int32_t lm_list_prop(lm_list *list, int32_t action, int32_t prop, void *buffer, int32_t len,
                             int32_t *out_len) {
    using kel::lm::live;
    if (list == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_EXPECT(live(list) && live(list->info), PV_FAIL);
    if (out_len != nullptr) *out_len = 0;
    lm_list_info *info = list->info;
    switch (prop) {
        case LM_PROP_LIST_TYPE:
        case LM_PROP_ITEM_COUNT:
        case LM_PROP_CONTEXT:
            KEL_EXPECT(action == LM_GET && len == KEL_UNUSED, PV_FAIL);
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            if (prop == LM_PROP_CONTEXT)
                kel::lm::put_pointer(buffer, out_len, info->ctx);
            else
                kel::lm::put_word(buffer, out_len,
                         prop == LM_PROP_LIST_TYPE ? info->type : static_cast<uint32_t>(info->item_count));
            return KEL_TRACE(PV_SUCCEED);
        case LM_PROP_TABLE_SIZE:
            return KEL_TRACE(table_size_property(list, action, buffer, out_len));
        case LM_PROP_PREFILL:
            return KEL_TRACE(prefill_property(list, action, buffer, out_len));
        case LM_PROP_NAME:
            KEL_EXPECT(action == LM_GET, PV_FAIL);
            return KEL_TRACE(lm__copy_out(info->name, info->name_len, 1, buffer, len, out_len));
        case LM_PROP_PRINT_FN: {
            // The function pointer travels as a pointer-sized word.
            void *fn = nullptr;
            std::memcpy(&fn, &info->print_fn, sizeof fn);
            const int32_t rc = pointer_property(&fn, action, buffer, out_len);
            std::memcpy(&info->print_fn, &fn, sizeof fn);
            return KEL_TRACE(rc);
        }
        case LM_PROP_USER_PTR:
            return KEL_TRACE(pointer_property(&info->user_ptr, action, buffer, out_len));
        default:
            KEL_UNREACHED(PV_FAIL);  // context-only properties and unknown numbers
    }
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

static_assert(sizeof(lm_item_fn) == sizeof(void *));

int32_t table_size_property(lm_list *list, int32_t action, void *buffer, int32_t *out_len) {
    lm_list_info *info = list->info;
    if (info->type != LM_HASH_CHAINED && info->type != LM_HASH_OPEN) return PV_FAIL;
    uint32_t size = 0;
    switch (action) {
        case LM_GET:
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            kel::lm::put_word(buffer, out_len, info->table_size);
            return PV_SUCCEED;
        case LM_SET:
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            std::memcpy(&size, buffer, sizeof size);
            break;
        case LM_CLEAR:
            KEL_EXPECT(kel::lm::live(info->ctx) && kel::lm::live(info->ctx->shared), PV_FAIL);
            size = info->ctx->shared->default_table_size;
            break;
        default:
            KEL_UNREACHED(PV_FAIL);
    }
    const bool chained = info->type == LM_HASH_CHAINED;
    // A table too small to hash into, or too small for its items, is refused.
    if (size < (chained ? kel::lm::kMinChainedSize : kel::lm::kMinOpenSize)) return PV_FAIL;
    if (!chained && size < static_cast<uint32_t>(info->item_count)) return PV_FAIL;
    const uint32_t old_size = info->table_size;
    info->table_size = size;
    const int32_t rc = chained ? lm__buckets_rehash(list) : lm__slots_rehash(list);
    if (rc != PV_SUCCEED) info->table_size = old_size;
    return rc;
}

int32_t prefill_property(lm_list *list, int32_t action, void *buffer, int32_t *out_len) {
    lm_list_info *info = list->info;
    int32_t prefill = 0;
    switch (action) {
        case LM_GET:
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            kel::lm::put_word(buffer, out_len, static_cast<uint32_t>(info->prefill));
            return PV_SUCCEED;
        case LM_SET:
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            std::memcpy(&prefill, buffer, sizeof prefill);
            break;
        case LM_CLEAR:
            KEL_EXPECT(kel::lm::live(info->ctx) && kel::lm::live(info->ctx->shared), PV_FAIL);
            prefill = info->ctx->shared->default_prefill;
            break;
        default:
            KEL_UNREACHED(PV_FAIL);
    }
    if (prefill < 0) return PV_FAIL;
    const int32_t old = info->prefill;
    info->prefill = prefill;
    if (prefill > old) {
        const int32_t rc = lm__pool_fill(list, old);
        if (rc != PV_SUCCEED) info->prefill = old;
        return rc;
    }
    if (prefill < old) return lm__pool_shrink(list, old);
    return PV_SUCCEED;
}

int32_t pointer_property(void **field, int32_t action, void *buffer, int32_t *out_len) {
    switch (action) {
        case LM_GET:
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            kel::lm::put_pointer(buffer, out_len, *field);
            return PV_SUCCEED;
        case LM_SET:
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            std::memcpy(field, buffer, sizeof *field);
            return PV_SUCCEED;
        case LM_CLEAR:
            *field = nullptr;
            return PV_SUCCEED;
        default:
            KEL_UNREACHED(PV_FAIL);
    }
}

// The shape of both rebuilds: Rec is the storage record, Build and Release
// its builder and release, ForEachItem calls its argument with every node
// holding an item in the old table's order and stops when it returns false,
// Add re-adds one item.
template <class Rec, class Build, class Release, class ForEachItem, class Add>
int32_t rehash(lm_list *list, Build build, Release release, ForEachItem for_each_item, Add add) {
    auto *old_rec = static_cast<Rec *>(list->storage);
    KEL_EXPECT(kel::lm::live(old_rec), PV_FAIL);
    Rec *new_rec = nullptr;
    int32_t rc = build(list, &new_rec);
    if (rc != PV_SUCCEED) return rc;

    lm_list_info *info = list->info;
    const int32_t old_count = info->item_count;
    lm_node *const old_cursor = list->cursor;
    list->storage = new_rec;
    info->item_count = 0;
    for_each_item(old_rec, [&](lm_node *node) {
        rc = add(list, node);
        return rc == PV_SUCCEED;
    });

    int32_t released = 0;
    if (rc != PV_SUCCEED) {
        release(list, new_rec, &released);
        list->storage = old_rec;
        info->item_count = old_count;
        list->cursor = old_cursor;
        return rc;
    }
    KEL_EXPECT(info->item_count == old_count, PV_FAIL);
    // The old record's nodes are released, not pooled; the count is kept.
    release(list, old_rec, &released);
    // The cursor rests on the last item added; with none it cannot stay on a
    // node of the old table.
    if (old_count == 0) list->cursor = nullptr;
    return PV_SUCCEED;
}

int32_t lm__buckets_rehash(lm_list *list) {
    return rehash<lm_buckets>(
        list, lm__buckets_build, lm__buckets_drop,
        [](lm_buckets *rec, auto &&visit) {
            for (uint32_t i = 0; i < rec->size; ++i)
                for (lm_node *n = rec->buckets[i]; n != nullptr; n = n->next)
                    if (!visit(n)) return;
        },
        [](lm_list *l, lm_node *n) { return lm__hash_op(l, LM_ADD, n->key, n->key_len, n->data, nullptr); });
}

int32_t lm__slots_rehash(lm_list *list) {
    return rehash<lm_slots>(
        list, lm__slots_build, lm__slots_drop,
        [](lm_slots *rec, auto &&visit) {
            for (uint32_t i = 0; i < rec->size; ++i)
                if (rec->slots[i]->state == LM_STORED && !visit(rec->slots[i])) return;
        },
        [](lm_list *l, lm_node *n) { return lm__slot_op(l, LM_ADD, n->key, n->key_len, n->data, nullptr); });
}

}  // namespace
