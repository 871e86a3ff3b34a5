// lmop.cpp - the one operation entry point of the list manager and the
// operations of linked lists, queues and stacks.
//
// lm_list_op hands an operation to the routine of the list's type.  A
// linked list keeps its LM_LINKED nodes in order between the head and the
// tail of its lm_chain, linked both ways; a queue adds at the tail and takes
// from the head; a stack adds and takes at the head (its top).  Queues and
// stacks are linked lists that only their own operations change.
//
// Cursor: every list has one (lm_list.cursor), the current item, null when
// there is none; in a linked list it is null only when the list is empty.  A
// linked-list operation may instead run on a caller cursor (the key argument
// is then the address of the caller's node pointer): it starts from the node
// held there, or from the list's cursor when that is null, and leaves its
// result there while the list's cursor stays (an add to an empty list sets
// both).  When a delete removes the node the list's cursor rests on, the
// list's cursor moves with it, so that it never points at a released node.
//
// Out data: when given, it receives the current item's data (or null) at the
// end of an operation; it stays untouched when the operation returns early.

#include "lm_internal.h"

#include "kel_debug.h"

KEL_SOURCE_PATH("generic\\src\\lmop")

namespace {

// Where a linked-list operation starts and where it leaves its result.
struct Position {
    lm_node **caller;  // the caller's cursor, or null to use the list's
    lm_node *node;     // the current node while the operation runs
};

int32_t chain_add(lm_list *list, lm_chain *chain, Position &pos, int32_t where, void *data);
void chain_delete(lm_list *list, lm_chain *chain, Position &pos);
int32_t walk_chain(const lm_chain *chain, lm_item_fn fn);
int32_t take_first(lm_list *list, int32_t op, void *data, void **out_data);

}  // namespace

extern "C" {

// Contract in kel_list.h.
KEL_API int32_t lm_list_op(lm_list *list, int32_t op, void *key, int32_t key_len, void *data,
                           void **out_data) {
    if (list == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_EXPECT(kel::lm::live(list) && kel::lm::live(list->info), PV_FAIL);
    switch (list->info->type) {
        case LM_LINKED_LIST:
            return KEL_TRACE(lm__chain_op(list, op, key, key_len, data, out_data));
        case LM_HASH_CHAINED:
            return KEL_TRACE(lm__hash_op(list, op, key, key_len, data, out_data));
        case LM_HASH_OPEN:
            return KEL_TRACE(lm__slot_op(list, op, key, key_len, data, out_data));
        case LM_QUEUE:
            return KEL_TRACE(lm__queue_op(list, op, data, out_data));
        case LM_STACK:
            return KEL_TRACE(lm__stack_op(list, op, data, out_data));
        case 15:
            kel_bomb(kSourcePath, __LINE__);
            return KEL_TRACE(lm__slot_op(list, op, key, key_len, data, out_data));
        case 17:
            kel_bomb(kSourcePath, __LINE__);
            return KEL_TRACE(lm__queue_op(list, op, data, out_data));
        default:
            KEL_UNREACHED(PV_FAIL);
    }
}

}  // extern "C"

int32_t lm__chain_op(lm_list *list, int32_t op, void *key, int32_t key_len, void *data, void **out_data) {
    using kel::lm::live;
    KEL_EXPECT(live(list) && live(list->info), PV_FAIL);
    auto *chain = static_cast<lm_chain *>(list->storage);
    KEL_EXPECT(live(chain), PV_FAIL);

    Position pos{static_cast<lm_node **>(key), list->cursor};
    if (pos.caller != nullptr && *pos.caller != nullptr) {
        pos.node = *pos.caller;
        KEL_EXPECT(pos.node->state == LM_LINKED, PV_FAIL);
    }

    int32_t rc = PV_SUCCEED;
    switch (op) {
        case LM_ADD:
            rc = chain_add(list, chain, pos, key_len, data);
            if (rc != PV_SUCCEED) return KEL_TRACE(rc);
            break;
        case LM_DELETE:
            KEL_EXPECT(pos.node != nullptr && list->info->item_count >= 1, PV_FAIL);
            chain_delete(list, chain, pos);
            break;
        case LM_REPLACE:
            // Without a current item there is nothing to replace.
            if (pos.node == nullptr) return KEL_TRACE(PV_FAIL);
            pos.node->data = data;
            break;
        case LM_NEXT:
            if (pos.node == nullptr || pos.node->next == nullptr) return KEL_TRACE(PV_FAIL);
            pos.node = pos.node->next;
            break;
        case LM_PREVIOUS:
            if (pos.node == nullptr || pos.node->prev == nullptr) return KEL_TRACE(PV_FAIL);
            pos.node = pos.node->prev;
            break;
        case LM_CURRENT:
            break;
        case LM_FIRST:
            pos.node = chain->head;
            break;
        case LM_LAST:
            pos.node = chain->tail;
            break;
        case LM_PRINT: {
            const lm_item_fn fn = kel::lm::item_function(list, op, data);
            if (fn == nullptr) return KEL_TRACE(PV_FAIL);
            if (pos.node == nullptr)
                keln_debug_print("\nNULL\n");
            else
                rc = fn(pos.node->data);
            break;
        }
        case LM_PRINT_ALL:
        case LM_APPLY: {
            const lm_item_fn fn = kel::lm::item_function(list, op, data);
            if (fn == nullptr) return KEL_TRACE(PV_FAIL);
            rc = walk_chain(chain, fn);
            break;
        }
        default:
            KEL_UNREACHED(PV_FAIL);  // LM_FIND and unknown operations
    }

    if (out_data != nullptr) *out_data = pos.node != nullptr ? pos.node->data : nullptr;
    if (pos.caller != nullptr)
        *pos.caller = pos.node;
    else
        list->cursor = pos.node;
    return KEL_TRACE(rc);
}

int32_t lm__queue_op(lm_list *list, int32_t op, void *data, void **out_data) {
    KEL_EXPECT(kel::lm::live(list), PV_FAIL);
    switch (op) {
        case LM_ADD:
            return KEL_TRACE(lm__chain_op(list, LM_ADD, nullptr, LM_LAST, data, out_data));
        case LM_DELETE:
            return KEL_TRACE(take_first(list, op, data, out_data));
        case LM_CURRENT:
            return KEL_TRACE(lm__chain_op(list, LM_FIRST, nullptr, KEL_UNUSED, data, out_data));
        case LM_PRINT:
        case LM_PRINT_ALL:
        case LM_APPLY:
            return KEL_TRACE(lm__chain_op(list, op, nullptr, KEL_UNUSED, data, out_data));
        default:
            KEL_UNREACHED(PV_FAIL);
    }
}

int32_t lm__stack_op(lm_list *list, int32_t op, void *data, void **out_data) {
    KEL_EXPECT(kel::lm::live(list), PV_FAIL);
    switch (op) {
        case LM_ADD:
            return KEL_TRACE(lm__chain_op(list, LM_ADD, nullptr, LM_FIRST, data, out_data));
        case LM_DELETE:
            return KEL_TRACE(take_first(list, op, data, out_data));
        case LM_CURRENT:
        case LM_PRINT:
        case LM_PRINT_ALL:
        case LM_APPLY:
            return KEL_TRACE(lm__chain_op(list, op, nullptr, KEL_UNUSED, data, out_data));
        default:
            KEL_UNREACHED(PV_FAIL);
    }
}

// End of public API. Implementation details follow.

namespace {


int32_t chain_add(lm_list *list, lm_chain *chain, Position &pos, int32_t where, void *data) {
    if (chain->head != nullptr) {
        // Check the position before a node is taken, so a bad one changes nothing.
        KEL_EXPECT(where == LM_FIRST || where == LM_LAST || where == LM_BEFORE || where == LM_AFTER, PV_FAIL);
        KEL_EXPECT(where == LM_FIRST || where == LM_LAST || pos.node != nullptr, PV_FAIL);
    }
    lm_node *node = nullptr;
    const int32_t rc = lm__node_get(list, &node);
    if (rc != PV_SUCCEED) return rc;
    node->data = data;
    node->prev = nullptr;
    node->next = nullptr;
    node->state = LM_READY;

    if (chain->head == nullptr) {
        chain->head = chain->tail = node;
        list->cursor = node;
    } else {
        lm_node *at = where == LM_FIRST ? chain->head : where == LM_LAST ? chain->tail : pos.node;
        if (where == LM_FIRST || where == LM_BEFORE) {
            node->prev = at->prev;
            node->next = at;
            if (at->prev != nullptr) at->prev->next = node; else chain->head = node;
            at->prev = node;
        } else {
            node->next = at->next;
            node->prev = at;
            if (at->next != nullptr) at->next->prev = node; else chain->tail = node;
            at->next = node;
        }
    }
    node->state = LM_LINKED;
    list->info->item_count += 1;
    pos.node = node;
    return PV_SUCCEED;
}

void chain_delete(lm_list *list, lm_chain *chain, Position &pos) {
    lm_node *gone = pos.node;
    lm_node *moved_to = nullptr;
    if (gone == chain->head) {
        chain->head = gone->next;
        if (chain->head != nullptr) chain->head->prev = nullptr; else chain->tail = nullptr;
        moved_to = chain->head;
    } else if (gone == chain->tail) {
        chain->tail = gone->prev;
        chain->tail->next = nullptr;
        moved_to = chain->tail;
    } else {
        gone->prev->next = gone->next;
        gone->next->prev = gone->prev;
        moved_to = gone->prev;
    }
    list->info->item_count -= 1;
    if (list->info->item_count == 0) {
        KEL_REQUIRE(moved_to == nullptr);
        chain->head = chain->tail = nullptr;
    } else if (list->info->item_count == 1) {
        KEL_REQUIRE(chain->head == moved_to && chain->tail == moved_to);
    }
    pos.node = moved_to;
    if (list->cursor == gone) list->cursor = moved_to;
    lm__node_put(list, gone);
}

// Calls fn with the data of every item from the head on; a call that gives 0
// ends the walk.  1 for an empty list, else the last call's result.
int32_t walk_chain(const lm_chain *chain, lm_item_fn fn) {
    int32_t rc = PV_SUCCEED;
    for (lm_node *node = chain->head; node != nullptr; node = node->next) {
        rc = fn(node->data);
        if (rc == 0) break;
    }
    return rc;
}

// The delete of a queue or stack: the head (first in line, or the top) goes
// and the cursor moves to the new head.
int32_t take_first(lm_list *list, int32_t op, void *data, void **out_data) {
    const auto *chain = static_cast<const lm_chain *>(list->storage);
    KEL_EXPECT(kel::lm::live(chain) && chain->head != nullptr, PV_FAIL);
    int32_t rc = lm__chain_op(list, LM_FIRST, nullptr, KEL_UNUSED, data, nullptr);
    if (rc != PV_SUCCEED) return rc;
    const lm_node *successor = list->cursor->next;
    rc = lm__chain_op(list, op, nullptr, KEL_UNUSED, data, out_data);
    if (rc != PV_SUCCEED) return rc;
    KEL_REQUIRE(list->cursor == successor);
    return PV_SUCCEED;
}

}  // namespace
