// Operations on linked lists, queues and stacks: adds at each position,
// walks both ways, deletes and where the cursor goes, caller cursors, print
// and apply, and memory failure.

#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

#include "kel_list.h"
#include "kel_test_util.h"
#include "lm_fixture.h"

namespace {

using lm_test::item;
using lm_test::LmTest;
using lm_test::num;

// The items are small numbers carried in the data pointer. None is 0, because current() gives 0
// when there is no cursor.
constexpr intptr_t A = 1, B = 2, C = 3, D = 4;

// An item function that records what it is called with and gives 0 on call
// number stop_at (0: never).
std::vector<intptr_t> g_calls;
// The item function receives nothing but the item, so its settings and its record are globals. A
// test that uses them must reset both first.
int g_stop_at = 0;
// The call is recorded before the comparison, so the item that stops the walk is in g_calls too:
// with g_stop_at 2 the first call gives 1, the second gives 0, and both are recorded. The size is
// at least 1 here, so a g_stop_at of 0 cannot match.
int32_t record(void *p) {
    g_calls.push_back(num(p));
    return int(g_calls.size()) == g_stop_at ? 0 : 1;
}

class LinkedList : public LmTest {
protected:
    // The base set-up has to run first, because make() creates the list in the context it
    // provides.
    void SetUp() override {
        LmTest::SetUp();
        list_ = make(LM_LINKED_LIST);
        g_calls.clear();
        g_stop_at = 0;
    }
    int32_t run(int32_t operation, int32_t where = 0, void *data = nullptr, void **out = nullptr,
                lm_node **cursor = nullptr) {
        // The cursor comes last in run() so that most calls can omit it, but third in lm_list_op.
        // A null cursor means the list's own.
        return lm_list_op(list_, operation, cursor, where, data, out);
    }
    // The items from head to tail, and checks the backward links agree.
    std::vector<intptr_t> order() {
        std::vector<intptr_t> fwd, back;
        const auto *chain = static_cast<const lm_chain *>(list_->storage);
        for (lm_node *n = chain->head; n != nullptr; n = n->next) fwd.push_back(num(n->data));
        // Walks from the tail and inserts each item at the front, so back ends up in head-to-tail
        // order and must equal fwd. An add or delete that repaired only one direction of the links
        // shows up here.
        for (lm_node *n = chain->tail; n != nullptr; n = n->prev) back.insert(back.begin(), num(n->data));
        EXPECT_EQ(fwd, back) << "links disagree";
        EXPECT_EQ(int32_t(fwd.size()), list_->info->item_count);
        return fwd;
    }
    // Reads the cursor directly rather than through LM_CURRENT, so checking it does not depend on
    // the operation code.
    intptr_t current() { return list_->cursor == nullptr ? 0 : num(list_->cursor->data); }
    // C, A, B
    void fill_cab() {
        ASSERT_EQ(run(LM_ADD, LM_LAST, item(A)), 1);
        ASSERT_EQ(run(LM_ADD, LM_LAST, item(B)), 1);
        // C is added last but at the head, so the list starts with its cursor on C, the newest
        // item.
        ASSERT_EQ(run(LM_ADD, LM_FIRST, item(C)), 1);
    }
    lm_list *list_ = nullptr;
};

TEST_F(LinkedList, AddsAtHeadAndTailAndWalksBothWays) {
    fill_cab();
    EXPECT_EQ(order(), (std::vector<intptr_t>{C, A, B}));
    void *out = nullptr;
    ASSERT_EQ(run(LM_FIRST, 0, nullptr, &out), 1);
    EXPECT_EQ(num(out), C);
    ASSERT_EQ(run(LM_NEXT, 0, nullptr, &out), 1);
    EXPECT_EQ(num(out), A);
    ASSERT_EQ(run(LM_NEXT, 0, nullptr, &out), 1);
    EXPECT_EQ(num(out), B);
    // Marks out with a value that is not in the list, so a refused step that wrote to it would be
    // seen.
    out = item(99);
    EXPECT_EQ(run(LM_NEXT, 0, nullptr, &out), 0);
    EXPECT_EQ(num(out), 99) << "a refused step leaves out data alone";
    // Walking off the end is refused without moving the cursor, so the LM_PREVIOUS that follows
    // starts from B and gives A.
    EXPECT_EQ(current(), B);

    ASSERT_EQ(run(LM_PREVIOUS, 0, nullptr, &out), 1);
    EXPECT_EQ(num(out), A);
    ASSERT_EQ(run(LM_PREVIOUS, 0, nullptr, &out), 1);
    EXPECT_EQ(num(out), C);
    EXPECT_EQ(run(LM_PREVIOUS, 0, nullptr, &out), 0);
    EXPECT_EQ(current(), C);
    ASSERT_EQ(run(LM_LAST, 0, nullptr, &out), 1);
    EXPECT_EQ(num(out), B);
    ASSERT_EQ(run(LM_CURRENT, 0, nullptr, &out), 1);
    EXPECT_EQ(num(out), B);
}

TEST_F(LinkedList, AddsBeforeAndAfterTheCursor) {
    struct {
        intptr_t cursor_on;
        int32_t where;
        std::vector<intptr_t> order;
    } const cases[] = {
        {A, LM_BEFORE, {C, D, A, B}},  // 1
        {A, LM_AFTER, {C, A, D, B}},   // 2
        {C, LM_BEFORE, {D, C, A, B}},  // 3 before the head: the new head
        {B, LM_AFTER, {C, A, B, D}},   // 4 after the tail: the new tail
    };
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        // Each row needs a fresh C, A, B, since the add changes both the order and the cursor.
        ASSERT_EQ(lm_list_drop(list_, LM_DROP_FORCE), 1);
        list_ = make(LM_LINKED_LIST);
        fill_cab();
        // Filling leaves the cursor on C; the walk starts at the head and steps until it reaches
        // the item the row names.
        run(LM_FIRST);
        while (current() != c.cursor_on) ASSERT_EQ(run(LM_NEXT), 1);
        void *out = nullptr;
        ASSERT_EQ(run(LM_ADD, c.where, item(D), &out), 1) << n;
        EXPECT_EQ(order(), c.order) << n;
        // The new item becomes current at whichever position it was added, and out data gives it
        // too.
        EXPECT_EQ(current(), D) << n;
        EXPECT_EQ(num(out), D) << n;
    }
}

// The cursor goes to the predecessor of the deleted item, or to the new head if there is none.
// Deleting A from C, A, B leaves it on C.
TEST_F(LinkedList, DeleteMovesTheCursorToANeighbour) {
    struct {
        intptr_t remove;
        std::vector<intptr_t> left;
        intptr_t cursor_after;
    } const cases[] = {
        {C, {A, B}, A},  // 1 the head: the new head
        {B, {C, A}, A},  // 2 the tail: the new tail
        {A, {C, B}, C},  // 3 a middle item: its predecessor
    };
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        ASSERT_EQ(lm_list_drop(list_, LM_DROP_FORCE), 1);
        list_ = make(LM_LINKED_LIST);
        fill_cab();
        run(LM_FIRST);
        while (current() != c.remove) ASSERT_EQ(run(LM_NEXT), 1);
        void *out = nullptr;
        ASSERT_EQ(run(LM_DELETE, 0, nullptr, &out), 1) << n;
        EXPECT_EQ(order(), c.left) << n;
        EXPECT_EQ(current(), c.cursor_after) << n;
        // Out data is the item the cursor moved to, not the deleted one, so a caller who still
        // needs the deleted item must read it before the delete.
        EXPECT_EQ(num(out), c.cursor_after) << n;
    }
}

TEST_F(LinkedList, DeletingTheOnlyItemLeavesAnEmptyList) {
    ASSERT_EQ(run(LM_ADD, LM_LAST, item(A)), 1);
    void *out = item(99);
    ASSERT_EQ(run(LM_DELETE, 0, nullptr, &out), 1);
    // No neighbour is left, so the delete succeeds with null out data, and cursor, head and tail
    // are all cleared.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(list_->cursor, nullptr);
    const auto *chain = static_cast<const lm_chain *>(list_->storage);
    EXPECT_EQ(chain->head, nullptr);
    EXPECT_EQ(chain->tail, nullptr);
    out = item(99);
    // On an empty list LM_FIRST answers 1 with null data, while LM_NEXT answers 0. A caller
    // therefore has to look at the data as well as the result.
    EXPECT_EQ(run(LM_FIRST, 0, nullptr, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(run(LM_NEXT, 0, nullptr, &out), 0);
}

TEST_F(LinkedList, ACallerCursorWalksWhileTheListCursorStays) {
    fill_cab();  // list cursor on C, the last added
    // A caller cursor may start as null when the first operation is LM_FIRST, which sets it.
    lm_node *mine = nullptr;
    void *out = nullptr;
    ASSERT_EQ(run(LM_FIRST, 0, nullptr, &out, &mine), 1);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(num(mine->data), C);
    ASSERT_EQ(run(LM_NEXT, 0, nullptr, &out, &mine), 1);
    ASSERT_EQ(run(LM_NEXT, 0, nullptr, &out, &mine), 1);
    EXPECT_EQ(num(out), B);
    EXPECT_EQ(current(), C) << "the list's own cursor did not move";
    // LM_AFTER counts from the caller's cursor, here on B, so D becomes the tail. Had the list's
    // cursor been used, D would have followed C.
    ASSERT_EQ(run(LM_ADD, LM_AFTER, item(D), &out, &mine), 1);
    EXPECT_EQ(order(), (std::vector<intptr_t>{C, A, B, D}));
    EXPECT_EQ(num(mine->data), D);
    EXPECT_EQ(current(), C);
}

TEST_F(LinkedList, DeletingThroughACallerCursorMovesTheListCursorOffTheNode) {
    fill_cab();
    run(LM_FIRST);
    run(LM_NEXT);  // list cursor on A
    // Both cursors now stand on the same node, the case in which deleting through one would leave
    // the other on released memory.
    lm_node *mine = list_->cursor;
    void *out = nullptr;
    ASSERT_EQ(run(LM_DELETE, 0, nullptr, &out, &mine), 1);
    EXPECT_EQ(num(mine->data), C);
    EXPECT_EQ(current(), C) << "the list cursor must not keep the released node";
    // Stepping from C reaches B, which shows that the list cursor is on a live node and that A is
    // out of the chain.
    ASSERT_EQ(run(LM_NEXT, 0, nullptr, &out), 1);
    EXPECT_EQ(num(out), B);
}

TEST_F(LinkedList, ReplaceNeedsACurrentItem) {
    void *out = item(99);
    // On an empty list the replace is refused with 0 and leaves out data alone; it is not treated
    // as a programming error, as a delete is.
    EXPECT_EQ(run(LM_REPLACE, 0, item(D), &out), 0);
    EXPECT_EQ(num(out), 99);
    fill_cab();
    run(LM_LAST);
    ASSERT_EQ(run(LM_REPLACE, 0, item(D), &out), 1);
    EXPECT_EQ(num(out), D);
    // Only the data of the current node changes: D takes B's place at the tail and the count stays
    // the same.
    EXPECT_EQ(order(), (std::vector<intptr_t>{C, A, D}));
}

TEST_F(LinkedList, ApplyStopsAtTheFirstZero) {
    fill_cab();
    lm_item_fn fn = record;
    g_stop_at = 2;
    // The address of the function pointer is passed as the data argument. The walk goes from the
    // head and ends with the function's 0, so B is not visited.
    EXPECT_EQ(run(LM_APPLY, 0, &fn), 0);
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{C, A}));
    g_calls.clear();
    g_stop_at = 0;
    EXPECT_EQ(run(LM_APPLY, 0, &fn), 1);
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{C, A, B}));
    lm_item_fn none = nullptr;
    // A null function and a null address both answer 0, the same result as a walk that was
    // stopped.
    EXPECT_EQ(run(LM_APPLY, 0, &none), 0);
    EXPECT_EQ(run(LM_APPLY, 0, nullptr), 0);
}

TEST_F(LinkedList, PrintUsesThePrintFunction) {
    kel_test::DebugCapture debug;
    EXPECT_EQ(run(LM_PRINT), 0) << "no print function";
    lm_item_fn fn = record;
    ASSERT_EQ(lm_list_prop(list_, LM_SET, LM_PROP_PRINT_FN, &fn, 8, nullptr), 1);
    EXPECT_EQ(run(LM_PRINT), 1);
    // With no current item the text NULL is written and the print function is not called, yet the
    // result is 1.
    EXPECT_EQ(debug.text(), "\nNULL\n");
    EXPECT_TRUE(g_calls.empty());
    fill_cab();
    // Makes the first call give 0, so the result of LM_PRINT can only come from the function.
    // LM_PRINT handles just the current item, C, while LM_PRINT_ALL goes through the list from its
    // head.
    g_stop_at = 1;
    EXPECT_EQ(run(LM_PRINT), 0) << "the function's own result";
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{C}));
    g_calls.clear();
    g_stop_at = 0;
    EXPECT_EQ(run(LM_PRINT_ALL), 1);
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{C, A, B}));
}

TEST_F(LinkedList, AnAddWithoutMemoryChangesNothing) {
    fill_cab();
    // The next allocation fails, which is the one for the new node. The -1 tells lack of memory
    // from a refusal, and order, cursor and out data must be as before.
    heap_.fail_at = 1;
    void *out = item(99);
    EXPECT_EQ(run(LM_ADD, LM_LAST, item(D), &out), -1);
    EXPECT_EQ(num(out), 99);
    EXPECT_EQ(order(), (std::vector<intptr_t>{C, A, B}));
    EXPECT_EQ(current(), C);
}

TEST_F(LinkedList, ProgrammingErrors) {
    // Has to come before the fill, because deleting is an error only while the list is empty.
    EXPECT_DEATH(run(LM_DELETE), "assertion failed, file 'generic\\\\src\\\\lmop'");
    fill_cab();
    EXPECT_DEATH(run(LM_FIND), "assertion failed");
    EXPECT_DEATH(run(LM_ADD, 40, item(D)), "assertion failed");
    EXPECT_DEATH(run(19), "assertion failed");
    EXPECT_DEATH(run(32), "assertion failed");
}

// --- queues and stacks -------------------------------------------------------

struct KindCase {
    int32_t type;
    intptr_t current;        // LM_CURRENT after A, B, C
    intptr_t after_delete;   // out data of the first delete
    intptr_t second_delete;  // of the second
};

// 1.1 a queue serves A first; 1.2 a stack C.
const KindCase kKindCases[] = {
    {LM_QUEUE, A, B, C},
    {LM_STACK, C, B, A},
};

TEST_F(LmTest, QueuesAndStacksTakeFromTheirEnd) {
    for (const KindCase &c : kKindCases) {
        lm_list *list = make(c.type);
        // Out data of an add is the new item for both types, even for a queue, where LM_CURRENT
        // afterwards still gives A.
        for (intptr_t v : {A, B, C}) {
            void *out = nullptr;
            ASSERT_EQ(lm_list_op(list, LM_ADD, nullptr, 0, item(v), &out), 1);
            EXPECT_EQ(num(out), v) << "the new item is current";
        }
        void *out = nullptr;
        ASSERT_EQ(lm_list_op(list, LM_CURRENT, nullptr, 0, nullptr, &out), 1);
        EXPECT_EQ(num(out), c.current) << c.type;
        // A delete removes the item being served and gives the next one. The queue holding A, B, C
        // gives B, then C, then null; the stack gives B, then A, then null.
        ASSERT_EQ(lm_list_op(list, LM_DELETE, nullptr, 0, nullptr, &out), 1);
        EXPECT_EQ(num(out), c.after_delete) << c.type;
        ASSERT_EQ(lm_list_op(list, LM_DELETE, nullptr, 0, nullptr, &out), 1);
        EXPECT_EQ(num(out), c.second_delete) << c.type;
        ASSERT_EQ(lm_list_op(list, LM_DELETE, nullptr, 0, nullptr, &out), 1);
        EXPECT_EQ(out, nullptr) << c.type;
        EXPECT_EQ(list->info->item_count, 0);
        out = item(99);
        // Asking an empty queue or stack for its current item succeeds with null data, whereas a
        // delete at this point would be a programming error.
        ASSERT_EQ(lm_list_op(list, LM_CURRENT, nullptr, 0, nullptr, &out), 1);
        EXPECT_EQ(out, nullptr);

        // This test does not go through LinkedList::SetUp, and the record still holds the calls of
        // the previous round.
        g_calls.clear();
        g_stop_at = 0;
        lm_item_fn fn = record;
        for (intptr_t v : {A, B}) lm_list_op(list, LM_ADD, nullptr, 0, item(v), nullptr);
        EXPECT_EQ(lm_list_op(list, LM_APPLY, nullptr, 0, &fn, nullptr), 1);
        // The walk follows the order in which items would be taken: A, B from a queue and B, A
        // from a stack.
        EXPECT_EQ(g_calls, c.type == LM_QUEUE ? (std::vector<intptr_t>{A, B}) : (std::vector<intptr_t>{B, A}));
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    }
}

TEST_F(LmTest, QueueAndStackProgrammingErrors) {
    for (int32_t type : {LM_QUEUE, LM_STACK}) {
        lm_list *list = make(type);
        EXPECT_DEATH(lm_list_op(list, LM_DELETE, nullptr, 0, nullptr, nullptr), "assertion failed");
        // An item is present for the next two checks, so they fail because these types lack the
        // operation and not because the list is empty.
        lm_list_op(list, LM_ADD, nullptr, 0, item(A), nullptr);
        EXPECT_DEATH(lm_list_op(list, LM_NEXT, nullptr, 0, nullptr, nullptr), "assertion failed");
        EXPECT_DEATH(lm_list_op(list, LM_REPLACE, nullptr, 0, item(B), nullptr), "assertion failed");
    }
}

// Under a continuable abort mode (kel_toggle_abort(0) and a SIGABRT handler
// that returns) a caller's programming error is reported and the call goes
// on: it answers 0 and leaves the list as it was.
class ContinuableAbort {
public:
    // The capture of descriptor 2 begins in the initialiser, before the mode changes, so a report
    // made under the mode cannot be missed.
    ContinuableAbort() : err_(2) {
        kel_toggle_abort(0);
        old_ = std::signal(SIGABRT, [](int) {});
    }
    // Ends the mode even when the scope is left without a call to restore().
    ~ContinuableAbort() { restore(); }
    // Ends the mode and gives what was reported on standard error.
    std::string restore() {
        // SIG_ERR in old_ means the mode has already ended. A second call, such as the
        // destructor's after an explicit restore(), then only gives the saved text again.
        if (old_ != SIG_ERR) {
            std::signal(SIGABRT, old_);
            kel_toggle_abort(1);
            old_ = SIG_ERR;
            text_ = err_.text();
        }
        return text_;
    }

private:
    // Declared first, so it is built before the constructor body runs and destroyed after the
    // destructor body has read its text.
    kel_test::FdCapture err_;
    void (*old_)(int) = SIG_ERR;
    std::string text_;
};

TEST_F(LmTest, UnderTheContinuableModeAProgrammingErrorAnswersZeroAndChangesNothing) {
    struct {
        int n;
        int32_t type;
        bool filled;  // two items first
        int32_t op;
        const char *key;
        // Holds the key length for hash tables and the position for linked lists, which is how row
        // 3 passes the position 40.
        int32_t key_len;
    } const cases[] = {
        {1, LM_LINKED_LIST, false, LM_DELETE, nullptr, 0},  // nothing to delete
        {2, LM_LINKED_LIST, true, LM_FIND, nullptr, 0},     // no keys in a linked list
        {3, LM_LINKED_LIST, true, LM_ADD, nullptr, 40},     // no such position
        {4, LM_LINKED_LIST, true, 19, nullptr, 0},          // no such operation
        {5, LM_QUEUE, false, LM_DELETE, nullptr, 0},
        {6, LM_QUEUE, true, LM_NEXT, nullptr, 0},
        {7, LM_STACK, true, LM_REPLACE, nullptr, 0},
        {8, LM_HASH_CHAINED, false, LM_DELETE, nullptr, KEL_UNUSED},
        {9, LM_HASH_CHAINED, false, LM_DELETE, "abc", 3},   // an empty chained table, by key
        {10, LM_HASH_CHAINED, true, LM_NEXT, nullptr, KEL_UNUSED},
        {11, LM_HASH_OPEN, true, 32, nullptr, KEL_UNUSED},
        {12, LM_HASH_OPEN, true, LM_FIND, "abc", -2},      // a bad key length
    };
    for (const auto &c : cases) {
        lm_list *list = make(c.type);
        const bool keyed = c.type == LM_HASH_CHAINED || c.type == LM_HASH_OPEN;
        // A hash table gets the keys abc and abcd, the other types two items without keys. Rows
        // that are not filled test the errors of an empty list.
        if (c.filled) {
            ASSERT_EQ(lm_list_op(list, LM_ADD, keyed ? const_cast<char *>("abc") : nullptr, keyed ? 3 : LM_LAST,
                                 item(A), nullptr), 1);
            ASSERT_EQ(lm_list_op(list, LM_ADD, keyed ? const_cast<char *>("abcd") : nullptr, keyed ? 4 : LM_LAST,
                                 item(B), nullptr), 1);
        }
        const int32_t count = list->info->item_count;
        void *out = item(99);
        // Starts at a value the call is not expected to give, so a 0 must come from the call
        // itself.
        int32_t rc = -7;
        std::string report;
        {
            // The inner scope keeps the mode to this one call; the expectations below run with the
            // normal abort behaviour and standard error restored.
            ContinuableAbort mode;
            rc = lm_list_op(list, c.op, const_cast<char *>(c.key), c.key_len, item(C), &out);
            report = mode.restore();
        }
        EXPECT_EQ(rc, 0) << "case " << c.n;
        // The result 0 is also an ordinary refusal, so the captured text is needed to show that
        // the assertion was really raised.
        EXPECT_NE(report.find("assertion failed"), std::string::npos) << "case " << c.n;
        EXPECT_EQ(list->info->item_count, count) << "case " << c.n;
        EXPECT_EQ(num(out), 99) << "case " << c.n << ": out data untouched";
        // The drop has to succeed, which also shows that the list is still usable after the
        // reported error.
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    }
}

}  // namespace
