// List creation, the node pool and list drop.

#include <gtest/gtest.h>

#include <string>

#include "kel_list.h"
#include "lm_fixture.h"

namespace {

using lm_test::item;
using lm_test::list_word;
using lm_test::LmTest;
using lm_test::op;
using lm_test::TestHeap;

// With KEL_UNUSED as the type, the list takes type 13, table size 10 and prefill 0, the same
// values a new context reports. Creation also puts the list at the head of the context's chain and
// makes it current.
TEST_F(LmTest, ANewListTakesTheContextDefaults) {
    lm_list *list = make(KEL_UNUSED);
    EXPECT_EQ(list_word(list, LM_PROP_LIST_TYPE), 13u);
    EXPECT_EQ(list->info->table_size, 10u);
    EXPECT_EQ(list_word(list, LM_PROP_PREFILL), 0u);
    EXPECT_EQ(list_word(list, LM_PROP_ITEM_COUNT), 0u);
    EXPECT_EQ(ctx_->shared->current_list, list);
    EXPECT_EQ(ctx_->shared->current_name, list->info->name);
    EXPECT_EQ(ctx_->lists, list);
    EXPECT_EQ(list->state, LM_READY);
    EXPECT_EQ(list->info->print_fn, nullptr);
    EXPECT_EQ(list->info->user_ptr, nullptr);
}

TEST_F(LmTest, AListWithItsOwnCallbacksTakesNothingFromTheContext) {
    TestHeap own;
    // Taken after the fixture has made the context, so the later comparison sees only what
    // creating this list and adding to it would take from the context's heap.
    const int64_t before = heap_.allocs;
    lm_list *list = nullptr;
    ASSERT_EQ(lm_list_alloc_ex(ctx_, LM_HASH_CHAINED, "own", KEL_NULLTERM, &list, TestHeap::alloc,
                               TestHeap::release, &own),
              1);
    const std::string key = "k";
    ASSERT_EQ(op(list, LM_ADD, key, item(1)), 1);
    EXPECT_EQ(heap_.allocs, before);
    EXPECT_GT(own.live_count(), 0u);
    // Forced because the list holds an item. The drop must also come before own goes out of scope,
    // since the list's memory is released through it.
    EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    EXPECT_EQ(own.live_count(), 0u);
}

TEST_F(LmTest, APrefilledChainedTableAddsFromItsPool) {
    set_ctx_word(LM_PROP_PREFILL, 3);
    lm_list *list = make(LM_HASH_CHAINED);
    EXPECT_EQ(list->pool_count, 3);
    const std::string keys[] = {"a", "b", "c", "d"};
    // Counted after creation, because filling the pool itself allocates nodes. From here the three
    // pooled nodes serve a, b and c, and only d needs the heap.
    const int64_t before = heap_.allocs;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(op(list, LM_ADD, keys[i], item(i + 1)), 1);
    EXPECT_EQ(heap_.allocs, before) << "the first three adds come from the pool";
    EXPECT_EQ(list->pool_count, 0);
    ASSERT_EQ(op(list, LM_ADD, keys[3], item(4)), 1);
    // One allocation covers the whole add: the node is a single block and there is no separate
    // block for the key.
    EXPECT_EQ(heap_.allocs, before + 1);
}

TEST_F(LmTest, AnOpenTableIgnoresTheDefaultPrefill) {
    set_ctx_word(LM_PROP_PREFILL, 3);
    lm_list *list = make(LM_HASH_OPEN);
    EXPECT_EQ(list_word(list, LM_PROP_PREFILL), 0u);
    EXPECT_EQ(list->pool, nullptr);
    EXPECT_EQ(list->pool_count, 0);
    // The open table has its slots from creation on, 10 of them from the default table size, each
    // already in state LM_READY. Its adds have no use for a node pool, which is why the prefill
    // reads 0.
    const auto *slots = static_cast<const lm_slots *>(list->storage);
    ASSERT_EQ(slots->size, 10u);
    for (uint32_t i = 0; i < slots->size; ++i) EXPECT_EQ(slots->slots[i]->state, LM_READY) << i;
}

TEST_F(LmTest, ThePoolKeepsAtMostThePrefill) {
    set_ctx_word(LM_PROP_PREFILL, 2);
    lm_list *list = make(LM_HASH_CHAINED);
    const std::string keys[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(op(list, LM_ADD, keys[i], item(i + 1)), 1);
    // With a prefill of 2, a and b took the pooled nodes and c was allocated. The first two
    // deletes refill the pool to its limit, so the third has to give its node back to the heap.
    const int64_t frees = heap_.frees;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(op(list, LM_DELETE, keys[i]), 1);
    EXPECT_EQ(list->pool_count, 2);
    EXPECT_EQ(heap_.frees, frees + 1) << "the third node is released";
    // Pooled nodes are chained through next and carry their own state, distinct from a node in use
    // and from a released one.
    for (lm_node *n = list->pool; n != nullptr; n = n->next) EXPECT_EQ(n->state, LM_POOLED);
}

TEST_F(LmTest, ReservedTypeSeventeenIsRefusedAndChangesNothing) {
    lm_list *first = make(LM_LINKED_LIST);
    // A recognisable non-null value, so the check below can tell an untouched out pointer from one
    // that was set to null.
    lm_list *list = reinterpret_cast<lm_list *>(&heap_);
    const size_t live = heap_.live_count();
    // Type 17 is answered with 0, whereas types 15 and 99 stop the process in
    // CreationProgrammingErrors.
    EXPECT_EQ(lm_list_alloc(ctx_, 17, "x", KEL_NULLTERM, &list), 0);
    EXPECT_EQ(list, reinterpret_cast<lm_list *>(&heap_)) << "out list untouched";
    EXPECT_EQ(ctx_->lists, first);
    EXPECT_EQ(ctx_->shared->list_count, 1);
    EXPECT_EQ(ctx_->shared->current_list, first);
    EXPECT_EQ(heap_.live_count(), live);
}

// The limits follow from the arithmetic: a chained table needs one bucket, while an open table's
// step modulo size - 1 would divide by zero at size 1, so 2 is its smallest size.
TEST_F(LmTest, HashTablesTooSmallToHashIntoAreRefused) {
    struct {
        uint32_t size;
        int32_t type;
        int32_t rc;
    } const cases[] = {
        {0, LM_HASH_CHAINED, 0},  // 1 no bucket to hash into
        {1, LM_HASH_CHAINED, 1},  // 2
        {0, LM_HASH_OPEN, 0},     // 3
        {1, LM_HASH_OPEN, 0},     // 4 the step is taken modulo size - 1
        {2, LM_HASH_OPEN, 1},     // 5
        {0, LM_LINKED_LIST, 1},   // 6 other types do not use the size
    };
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        // Must precede the creation, because a list takes its table size from the context when it
        // is made.
        set_ctx_word(LM_PROP_TABLE_SIZE, c.size);
        lm_list *list = nullptr;
        const size_t live = heap_.live_count();
        EXPECT_EQ(lm_list_alloc(ctx_, c.type, "t", KEL_NULLTERM, &list), c.rc) << n;
        if (c.rc != 1) {
            // A refusal must leave no partly built list behind.
            EXPECT_EQ(heap_.live_count(), live) << n;
            continue;
        }
        const std::string key = "abc";
        // Adding and finding one key shows that the smallest accepted sizes really work. The
        // linked list has no keys and is only created and dropped.
        if (c.type != LM_LINKED_LIST) {
            EXPECT_EQ(op(list, LM_ADD, key, item(7)), 1) << n;
            void *out = nullptr;
            EXPECT_EQ(op(list, LM_FIND, key, nullptr, &out), 1) << n;
            EXPECT_EQ(out, item(7)) << n;
        }
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1) << n;
    }
}

TEST_F(LmTest, EveryFailedAllocationOfCreationLeavesNothing) {
    // With a prefill, the pool's nodes are among the allocations that fail for the types that have
    // a pool.
    set_ctx_word(LM_PROP_PREFILL, 2);
    const int32_t types[] = {LM_LINKED_LIST, LM_HASH_CHAINED, LM_HASH_OPEN, LM_QUEUE, LM_STACK};
    for (int32_t type : types) {
        // Fail the 1st, 2nd, ... allocation until creation needs no more.
        for (int32_t nth = 1;; ++nth) {
            const size_t live = heap_.live_count();
            heap_.fail_at = nth;
            lm_list *list = nullptr;
            const int32_t rc = lm_list_alloc(ctx_, type, "values", KEL_NULLTERM, &list);
            // The heap uses up fail_at when the failure happens, so a value still above 0 means
            // creation made fewer than nth allocations. A type that needs 4 fails for nth 1 to 4
            // and leaves the loop at 5.
            if (heap_.fail_at > 0) {  // the failure was never reached: creation is done
                // Disarmed at once, or the remaining count would fail an allocation of the next
                // type.
                heap_.fail_at = 0;
                ASSERT_EQ(rc, 1) << type;
                // The first nth that is not reached is one more than the allocations made, so this
                // asks for at least 4 of them.
                EXPECT_GT(nth, 4) << type;
                EXPECT_EQ(lm_list_drop(list, KEL_UNUSED), 1);
                break;
            }
            EXPECT_EQ(rc, -1) << type << " allocation " << nth;
            EXPECT_EQ(list, nullptr) << type << " allocation " << nth;
            EXPECT_EQ(heap_.live_count(), live) << type << " allocation " << nth;
            // The context must not show a list whose creation failed, neither in its chain nor in
            // its count.
            EXPECT_EQ(ctx_->lists, nullptr);
            EXPECT_EQ(ctx_->shared->list_count, 0);
        }
    }
}

TEST_F(LmTest, DropRefusesAListWithItemsUnlessForced) {
    lm_list *empty = make(LM_QUEUE);
    EXPECT_EQ(lm_list_drop(empty, KEL_UNUSED), 1);
    lm_list *list = make(LM_STACK);
    ASSERT_EQ(lm_list_op(list, LM_ADD, nullptr, 0, item(1), nullptr), 1);
    // The refused drop leaves the list whole: its item can still be read afterwards. A null list
    // is refused with the same 0, even when forced.
    EXPECT_EQ(lm_list_drop(list, KEL_UNUSED), 0);
    void *out = nullptr;
    EXPECT_EQ(lm_list_op(list, LM_CURRENT, nullptr, 0, nullptr, &out), 1);
    EXPECT_EQ(out, item(1));
    EXPECT_EQ(lm_list_drop(nullptr, LM_DROP_FORCE), 0);
}

// Reports a test failure and returns, so a wrong call is noticed without ending the run.
int32_t must_not_be_called(void *) {
    ADD_FAILURE() << "a drop called an item function";
    return 0;
}

TEST_F(LmTest, ADropNeverTouchesTheItems) {
    // One node comes from the pool and later ones from the heap in the types that use a pool, so
    // the drop meets both kinds.
    set_ctx_word(LM_PROP_PREFILL, 1);
    // Data and keys point at nothing readable: a drop that read them would
    // be caught by the address sanitizer.
    void *bogus = item(0x10);
    for (int32_t type : {LM_LINKED_LIST, LM_HASH_CHAINED, LM_HASH_OPEN, LM_QUEUE, LM_STACK}) {
        lm_list *list = make(type);
        lm_item_fn fn = must_not_be_called;
        // The property takes the address of the function pointer, and 8 is the size of that
        // pointer.
        ASSERT_EQ(lm_list_prop(list, LM_SET, LM_PROP_PRINT_FN, &fn, 8, nullptr), 1);
        for (int i = 0; i < 3; ++i) {
            const int32_t where = type == LM_LINKED_LIST ? LM_LAST : 0;
            // The third and fourth arguments depend on the type: key and key length for hash
            // tables, cursor and position for a linked list. The key length of 0 lets the add
            // accept the unreadable key without reading it.
            ASSERT_EQ(lm_list_op(list, LM_ADD, type == LM_HASH_CHAINED || type == LM_HASH_OPEN ? bogus : nullptr,
                                 type == LM_HASH_CHAINED || type == LM_HASH_OPEN ? 0 : where, bogus, nullptr),
                      1);
        }
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1) << type;
    }
}

TEST_F(LmTest, DroppedRecordsAreMarkedFreedAndAStaleHandleIsCaught) {
    heap_.keep_freed = true;
    lm_list *list = make(LM_HASH_CHAINED);
    // Saved before the drop, since the info record is released together with the list.
    lm_list_info *info = list->info;
    ASSERT_EQ(lm_list_drop(list, KEL_UNUSED), 1);
    EXPECT_EQ(list->state, LM_FREED);
    EXPECT_EQ(info->state, LM_FREED);
    // The file name in each message tells which entry point noticed the mark: lmop for operations,
    // lmlist for a second drop.
    EXPECT_DEATH(lm_list_op(list, LM_CURRENT, nullptr, 0, nullptr, nullptr),
                 "assertion failed, file 'generic\\\\src\\\\lmop'");
    EXPECT_DEATH(lm_list_drop(list, KEL_UNUSED), "assertion failed, file 'generic\\\\src\\\\lmlist'");
}

// Unknown types, a negative length that is not KEL_NULLTERM and an unknown drop flag all stop the
// process. A null out pointer does too, but with its own message.
TEST_F(LmTest, CreationProgrammingErrors) {
    lm_list *list = nullptr;
    EXPECT_DEATH(lm_list_alloc(ctx_, 15, "x", KEL_NULLTERM, &list), "assertion failed");
    EXPECT_DEATH(lm_list_alloc(ctx_, 99, "x", KEL_NULLTERM, &list), "assertion failed");
    EXPECT_DEATH(lm_list_alloc(ctx_, LM_QUEUE, "x", -2, &list), "assertion failed");
    EXPECT_DEATH(lm_list_alloc(ctx_, LM_QUEUE, "x", KEL_NULLTERM, nullptr), "Invalid NULL pointer");
    lm_list *q = make(LM_QUEUE);
    EXPECT_DEATH(lm_list_drop(q, 99), "assertion failed");
}

}  // namespace
