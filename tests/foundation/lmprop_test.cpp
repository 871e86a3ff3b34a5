// List properties, pool prefill changes and the rebuilding of hash tables
// at a new size, including every memory failure of a rebuild.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kel_list.h"
#include "lm_fixture.h"

namespace {

using lm_test::item;
using lm_test::list_word;
using lm_test::LmTest;
using lm_test::num;
using lm_test::op;
using lm_test::set_list_word;

// Exercises list properties by changing one and then checking the return code, the value read back
// and the list's own fields. filled builds a hash table and records its keys in keys_, and
// expect_all_found looks those keys up again after a rebuild. heap_ counts live blocks and can
// fail a chosen allocation, which exposes leaks and half-finished rebuilds. keys_ describes the
// latest filled list alone, so a test must check one list before it fills the next.
class ListProps : public LmTest {
protected:
    // A hash table of `size` holding `count` keys "key0", "key1", ... with
    // data 1, 2, ...
    lm_list *filled(int32_t type, uint32_t size, int count) {
        // The size goes into the context before make, because a new hash table starts with the
        // size the context holds at that moment.
        set_ctx_word(LM_PROP_TABLE_SIZE, size);
        lm_list *list = make(type);
        keys_.clear();
        // With the room reserved, push_back does not move the strings, so the characters of each
        // key keep their address while the list is being filled.
        keys_.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            keys_.push_back("key" + std::to_string(i));
            // EXPECT is used because ASSERT macros can't appear in a function that returns a
            // value. Data starts at 1, so "key0" holds 1 and "key24" holds 25.
            EXPECT_EQ(op(list, LM_ADD, keys_.back(), item(i + 1)), 1);
        }
        return list;
    }
    void expect_all_found(lm_list *list, const char *when) {
        for (size_t i = 0; i < keys_.size(); ++i) {
            void *out = nullptr;
            EXPECT_EQ(op(list, LM_FIND, keys_[i], nullptr, &out), 1) << when << " " << keys_[i];
            EXPECT_EQ(num(out), intptr_t(i + 1)) << when;
        }
        // The lookups alone would miss an item added twice by a rebuild; comparing the count with
        // the number of keys shows it.
        EXPECT_EQ(list_word(list, LM_PROP_ITEM_COUNT), keys_.size()) << when;
    }
    std::vector<std::string> keys_;
};

TEST_F(ListProps, ReadOnlyPropertiesReportTheList) {
    lm_list *list = make(KEL_UNUSED);
    EXPECT_EQ(list_word(list, LM_PROP_LIST_TYPE), 13u);
    ASSERT_EQ(lm_list_op(list, LM_ADD, nullptr, LM_LAST, item(1), nullptr), 1);
    EXPECT_EQ(list_word(list, LM_PROP_ITEM_COUNT), 1u);
    lm_ctx *owner = nullptr;
    int32_t out_len = -1;
    // A length of KEL_UNUSED is accepted for this fixed-size property, and out_len still receives
    // the 8 bytes of the pointer.
    EXPECT_EQ(lm_list_prop(list, LM_GET, LM_PROP_CONTEXT, &owner, KEL_UNUSED, &out_len), 1);
    EXPECT_EQ(owner, ctx_);
    EXPECT_EQ(out_len, 8);
    uint32_t value = 0;
    // A null list is answered with 0, unlike the mistakes in ProgrammingErrors, which stop the
    // process.
    EXPECT_EQ(lm_list_prop(nullptr, LM_GET, LM_PROP_LIST_TYPE, &value, KEL_UNUSED, nullptr), 0);
}

TEST_F(ListProps, TableSizeBelongsToHashTablesOnly) {
    lm_list *list = make(LM_LINKED_LIST);
    uint32_t value = 5;
    int32_t out_len = -1;
    // Size 5 would suit a hash table, so the refusal comes from the list type. out_len starts at
    // -1, which shows that a refused get sets it to 0.
    EXPECT_EQ(lm_list_prop(list, LM_GET, LM_PROP_TABLE_SIZE, &value, 4, &out_len), 0);
    EXPECT_EQ(out_len, 0);
    EXPECT_EQ(lm_list_prop(list, LM_SET, LM_PROP_TABLE_SIZE, &value, 4, nullptr), 0);
    EXPECT_EQ(lm_list_prop(list, LM_CLEAR, LM_PROP_TABLE_SIZE, nullptr, 4, nullptr), 0);
}

TEST_F(ListProps, AChainedRebuildKeepsEveryItemAndTheCount) {
    lm_list *list = filled(LM_HASH_CHAINED, 10, 25);
    // Taken after the fill, so that the comparison after the rebuild covers the rebuild alone.
    const size_t live = heap_.live_count();
    // 25 items in 3 buckets must share chains; a chained table may hold more items than it has
    // buckets.
    ASSERT_EQ(set_list_word(list, LM_PROP_TABLE_SIZE, 3), 1);
    EXPECT_EQ(list_word(list, LM_PROP_TABLE_SIZE), 3u);
    EXPECT_EQ(static_cast<const lm_buckets *>(list->storage)->size, 3u);
    EXPECT_EQ(heap_.live_count(), live) << "a new record, array and nodes in place of the old";
    EXPECT_EQ(list->pool_count, 0) << "the old nodes are released, not pooled";
    expect_all_found(list, "after size 3");

    // The list was made with 10 and now has 3. Clearing takes the context's value at the time of
    // the call, so the result is 17.
    set_ctx_word(LM_PROP_TABLE_SIZE, 17);
    ASSERT_EQ(lm_list_prop(list, LM_CLEAR, LM_PROP_TABLE_SIZE, nullptr, 4, nullptr), 1);
    EXPECT_EQ(list_word(list, LM_PROP_TABLE_SIZE), 17u);
    expect_all_found(list, "after clear");
    // The same size again still rebuilds, and the cursor rests on the last
    // item re-added.
    ASSERT_EQ(set_list_word(list, LM_PROP_TABLE_SIZE, 17), 1);
    ASSERT_NE(list->cursor, nullptr);
    EXPECT_EQ(list->cursor->state, LM_STORED);
    ASSERT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
}

TEST_F(ListProps, ARebuildFindsADuplicatedKeyInItsOlderCopy) {
    set_ctx_word(LM_PROP_TABLE_SIZE, 10);
    lm_list *list = make(LM_HASH_CHAINED);
    const std::string key = "twice";
    ASSERT_EQ(op(list, LM_ADD, key, item(1)), 1);
    ASSERT_EQ(op(list, LM_ADD, key, item(2)), 1);
    void *out = nullptr;
    ASSERT_EQ(op(list, LM_FIND, key, nullptr, &out), 1);
    EXPECT_EQ(num(out), 2);
    // Keeping the size at 10 leaves the order as the one change. The chain reads 2, 1; adding 2
    // and then 1 at the front gives 1, 2, so a find now meets 1 first.
    ASSERT_EQ(set_list_word(list, LM_PROP_TABLE_SIZE, 10), 1);
    ASSERT_EQ(op(list, LM_FIND, key, nullptr, &out), 1);
    EXPECT_EQ(num(out), 1) << "the chain is re-added newest first";
}

TEST_F(ListProps, TableSizesTooSmallAreRefused) {
    // An open table needs at least two slots and no fewer slots than items, so 4 items fit in 4
    // but not in 3. A chained table needs just one bucket.
    struct {
        int32_t type;
        int count;
        uint32_t size;
        int32_t rc;
    } const cases[] = {
        {LM_HASH_OPEN, 4, 3, 0},     // 1 below the item count
        {LM_HASH_OPEN, 4, 4, 1},     // 2
        {LM_HASH_OPEN, 0, 1, 0},     // 3 below two slots
        {LM_HASH_OPEN, 0, 0, 0},     // 4
        {LM_HASH_OPEN, 1, 2, 1},     // 5
        {LM_HASH_CHAINED, 5, 0, 0},  // 6 no bucket
        {LM_HASH_CHAINED, 5, 1, 1},  // 7 one chain holds them all
    };
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        lm_list *list = filled(c.type, 10, c.count);
        EXPECT_EQ(set_list_word(list, LM_PROP_TABLE_SIZE, c.size), c.rc) << n;
        // A refused size must leave the table at the 10 it was filled with.
        EXPECT_EQ(list_word(list, LM_PROP_TABLE_SIZE), c.rc == 1 ? c.size : 10u) << n;
        expect_all_found(list, "after the change");
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    }
}

TEST_F(ListProps, RebuildingAnEmptiedOpenTableLeavesNoStaleCursor) {
    lm_list *list = filled(LM_HASH_OPEN, 10, 1);
    ASSERT_EQ(op(list, LM_DELETE, keys_[0]), 1);  // the cursor rests on the emptied slot
    keys_.clear();
    // No item is left to re-add, so nothing would place the cursor in the new array. Unless the
    // rebuild resets it, it keeps pointing at a slot of the replaced one.
    ASSERT_EQ(set_list_word(list, LM_PROP_TABLE_SIZE, 5), 1);
    EXPECT_EQ(list->cursor, nullptr);
    // A non-null start value proves that LM_CURRENT writes the null itself. Having no current item
    // is a success for LM_CURRENT but makes LM_REPLACE return 0.
    void *out = item(99);
    EXPECT_EQ(lm_list_op(list, LM_CURRENT, nullptr, KEL_UNUSED, nullptr, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(lm_list_op(list, LM_REPLACE, nullptr, KEL_UNUSED, item(1), nullptr), 0);
}

TEST_F(ListProps, EveryFailedAllocationOfARebuildLeavesTheTableAsItWas) {
    for (int32_t type : {LM_HASH_CHAINED, LM_HASH_OPEN}) {
        // The loop has no end condition: nth grows until a rebuild finishes before its nth
        // allocation, and that pass checks the success and breaks out.
        for (int32_t nth = 1;; ++nth) {
            lm_list *list = filled(type, 8, 4);
            ASSERT_EQ(op(list, LM_FIND, keys_[2]), 1);
            lm_node *const cursor = list->cursor;
            void *const storage = list->storage;
            const size_t live = heap_.live_count();
            // Set after the fill and the find, so that the count starts with the rebuild's own
            // allocations.
            heap_.fail_at = nth;
            const int32_t rc = set_list_word(list, LM_PROP_TABLE_SIZE, 5);
            // fail_at reaches 0 when the chosen allocation is hit. A value still above 0 means the
            // rebuild made fewer than nth allocations.
            const bool reached = heap_.fail_at == 0;
            // Switched off before the lookups, the drop and the next fill, which must not fail.
            heap_.fail_at = 0;
            if (!reached) {
                EXPECT_EQ(rc, 1) << type;
                // The first nth not reached is one more than the number of allocations, so this
                // demands that at least two failures were tried.
                EXPECT_GT(nth, 2) << type;
                expect_all_found(list, "rebuilt");
                EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
                break;
            }
            EXPECT_EQ(rc, -1) << type << " allocation " << nth;
            EXPECT_EQ(list->storage, storage) << nth;
            // Compared before expect_all_found runs finds of its own on the list.
            EXPECT_EQ(list->cursor, cursor) << nth;
            EXPECT_EQ(list_word(list, LM_PROP_TABLE_SIZE), 8u) << nth;
            // An equal count shows that whatever was built before the failure has been released.
            EXPECT_EQ(heap_.live_count(), live) << type << " allocation " << nth;
            expect_all_found(list, "after a failed rebuild");
            EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
        }
    }
}

TEST_F(ListProps, PrefillFillsAndTrimsThePool) {
    lm_list *list = make(LM_LINKED_LIST);
    ASSERT_EQ(set_list_word(list, LM_PROP_PREFILL, 5), 1);
    EXPECT_EQ(list_word(list, LM_PROP_PREFILL), 5u);
    EXPECT_EQ(list->pool_count, 5);
    const int64_t frees = heap_.frees;
    ASSERT_EQ(set_list_word(list, LM_PROP_PREFILL, 2), 1);
    EXPECT_EQ(list->pool_count, 2);
    // Going from 5 to 2 releases the three surplus nodes at once.
    EXPECT_EQ(heap_.frees, frees + 3);
    EXPECT_EQ(set_list_word(list, LM_PROP_PREFILL, uint32_t(-1)), 0);
    EXPECT_EQ(list_word(list, LM_PROP_PREFILL), 2u);

    // A fill that runs out of memory keeps the old prefill and empties the pool.
    heap_.fail_at = 2;
    // The fill has to add 4 nodes to the 2 pooled ones. Its first allocation succeeds and its
    // second fails, after which even the 2 older nodes are gone.
    EXPECT_EQ(set_list_word(list, LM_PROP_PREFILL, 6), -1);
    EXPECT_EQ(list_word(list, LM_PROP_PREFILL), 2u);
    EXPECT_EQ(list->pool_count, 0);
    EXPECT_EQ(list->pool, nullptr);

    set_ctx_word(LM_PROP_PREFILL, 3);
    // The fill adds new prefill minus old prefill, 3 - 2 = 1, whatever the pool holds. As the
    // failed fill emptied it, the pool ends with 1 node and not 3.
    ASSERT_EQ(lm_list_prop(list, LM_CLEAR, LM_PROP_PREFILL, nullptr, 4, nullptr), 1);
    EXPECT_EQ(list_word(list, LM_PROP_PREFILL), 3u);
    EXPECT_EQ(list->pool_count, 1) << "the difference from the old prefill of 2";
}

struct NameCase {
    const char *name;
    int32_t name_len;
    int32_t buf_len;
    // Stored bytes plus one terminator, reported even when the buffer is too small. "values"
    // measured with KEL_NULLTERM stores its own NUL as well, giving 7 + 1 = 8; with length 6 it
    // gives 7.
    int32_t needed;
    bool copied;
    const char *bytes;  // what the buffer then starts with (needed bytes)
};

// 1.x "values" measured (7 bytes stored); 2.x given without its NUL; 3.x no name.
const NameCase kNameCases[] = {
    {"values", KEL_NULLTERM, 8, 8, true, "values\0"},  // 1.1
    {"values", KEL_NULLTERM, 7, 8, false, ""},         // 1.2
    {"values", 6, 7, 7, true, "values"},               // 2.1
    {"values", 6, 6, 7, false, ""},                    // 2.2
    {"", 0, 1, 1, true, ""},                           // 3.1 a single NUL
    {"", 0, 0, 1, false, ""},                          // 3.2
};

TEST_F(ListProps, NameCopiesOutOnlyWhenItFits) {
    int n = 0;
    for (const NameCase &c : kNameCases) {
        ++n;
        lm_list *list = nullptr;
        ASSERT_EQ(lm_list_alloc(ctx_, LM_QUEUE, c.name, c.name_len, &list), 1);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        int32_t needed = -1;
        // The get returns 1 even if nothing was copied, so a caller has to compare needed with its
        // buffer size.
        EXPECT_EQ(lm_list_prop(list, LM_GET, LM_PROP_NAME, buf, c.buf_len, &needed), 1) << n;
        EXPECT_EQ(needed, c.needed) << n;
        if (c.copied)
            EXPECT_EQ(std::memcmp(buf, c.bytes, size_t(c.needed)), 0) << n;
        else
            EXPECT_EQ(buf[0], '#') << n;
        // For case 1.1 this looks at buf[8], the first byte after the copy; for a name that did
        // not fit it looks at buf[0].
        EXPECT_EQ(buf[c.copied ? c.needed : 0], '#') << "nothing written past the copy, case " << n;
        EXPECT_EQ(lm_list_drop(list, KEL_UNUSED), 1);
    }
}

int32_t print_one(void *) { return 1; }

TEST_F(ListProps, PrintFunctionAndCallerPointerAreKept) {
    lm_list *list = make(LM_STACK);
    ASSERT_EQ(lm_list_op(list, LM_ADD, nullptr, 0, item(1), nullptr), 1);
    lm_item_fn fn = print_one;
    // The property is passed by the address of a variable that holds the function pointer, and 8
    // is the size of that pointer.
    ASSERT_EQ(lm_list_prop(list, LM_SET, LM_PROP_PRINT_FN, &fn, 8, nullptr), 1);
    lm_item_fn got = nullptr;
    int32_t out_len = -1;
    ASSERT_EQ(lm_list_prop(list, LM_GET, LM_PROP_PRINT_FN, &got, 8, &out_len), 1);
    EXPECT_EQ(got, print_one);
    EXPECT_EQ(out_len, 8);
    EXPECT_EQ(lm_list_op(list, LM_PRINT_ALL, nullptr, 0, nullptr, nullptr), 1);
    ASSERT_EQ(lm_list_prop(list, LM_CLEAR, LM_PROP_PRINT_FN, nullptr, 8, nullptr), 1);
    // The item is still in the list, so the 0 comes from the missing print function.
    EXPECT_EQ(lm_list_op(list, LM_PRINT_ALL, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(lm_list_op(list, LM_PRINT, nullptr, 0, nullptr, nullptr), 0);

    void *mine = &out_len;
    ASSERT_EQ(lm_list_prop(list, LM_SET, LM_PROP_USER_PTR, &mine, 8, nullptr), 1);
    void *back = nullptr;
    ASSERT_EQ(lm_list_prop(list, LM_GET, LM_PROP_USER_PTR, &back, 8, nullptr), 1);
    EXPECT_EQ(back, mine);
    ASSERT_EQ(lm_list_prop(list, LM_CLEAR, LM_PROP_USER_PTR, nullptr, 8, nullptr), 1);
    // back still holds the old pointer here, so a null afterwards must have been written by the
    // get.
    ASSERT_EQ(lm_list_prop(list, LM_GET, LM_PROP_USER_PTR, &back, 8, nullptr), 1);
    EXPECT_EQ(back, nullptr);
}

TEST_F(ListProps, ProgrammingErrors) {
    lm_list *list = make(LM_HASH_CHAINED);
    uint32_t value = 1;
    // Each death check runs in a child process, so the list stays usable for the next one. Four
    // backslashes in the source become two in the pattern, which match a single one in the
    // message.
    EXPECT_DEATH(lm_list_prop(list, LM_GET, LM_PROP_VERSION, &value, KEL_UNUSED, nullptr),
                 "assertion failed, file 'generic\\\\src\\\\lmprop'");
    EXPECT_DEATH(lm_list_prop(list, LM_GET, 13, &value, KEL_UNUSED, nullptr), "assertion failed");
    EXPECT_DEATH(lm_list_prop(list, LM_SET, LM_PROP_LIST_TYPE, &value, KEL_UNUSED, nullptr), "assertion failed");
    EXPECT_DEATH(lm_list_prop(list, LM_GET, LM_PROP_ITEM_COUNT, &value, 4, nullptr), "assertion failed");
    EXPECT_DEATH(lm_list_prop(list, LM_SET, LM_PROP_NAME, &value, 4, nullptr), "assertion failed");
    EXPECT_DEATH(lm_list_prop(list, 40, LM_PROP_TABLE_SIZE, &value, 4, nullptr), "assertion failed");
}

}  // namespace
