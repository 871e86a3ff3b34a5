// List-manager contexts: creation and its memory failures, the context
// properties, ending a context.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kel_list.h"
#include "lm_fixture.h"
#include "tbxintl.h"

namespace {

using lm_test::LmTest;
using lm_test::TestHeap;

// Each row gives the name and length passed to lm_initlm_ex, then the length and bytes the context
// must hold. Only stored_len bytes of stored are compared, so for the measured row the literal's
// own NUL serves as the fourth byte.
struct NameCase {
    const char *name;
    int32_t len;
    int32_t stored_len;
    const char *stored;  // the bytes of the copy (stored_len of them)
};

// 1.1 measured: the NUL is kept and counted; 1.2 given: exactly those bytes;
// 1.3 no name at all.
const NameCase kNameCases[] = {
    {"abc", KEL_NULLTERM, 4, "abc"},
    {"abc", 3, 3, "abc"},
    {"abc", 0, 0, ""},
};

TEST(LmContext, CreationCopiesTheNameAsGiven) {
    for (const NameCase &c : kNameCases) {
        TestHeap heap;
        lm_ctx *ctx = nullptr;
        // The heap is passed as the last argument so that both callbacks work on this one
        // TestHeap; the live_count check at the end of the round then covers the memory taken for
        // the context.
        ASSERT_EQ(lm_initlm_ex(1100, c.name, c.len, &ctx, TestHeap::alloc, TestHeap::release, &heap), 1);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->state, LM_READY) << c.len;
        EXPECT_EQ(ctx->name_len, c.stored_len) << c.len;
        // With a length of 0 there are no bytes to compare, so that row checks only name_len and
        // makes no demand on the name pointer.
        if (c.stored_len > 0) {
            EXPECT_NE(ctx->name, c.name) << "the context keeps its own copy";
            EXPECT_EQ(std::memcmp(ctx->name, c.stored, size_t(c.stored_len)), 0) << c.len;
        }
        EXPECT_EQ(ctx->name_check, 0u);
        EXPECT_EQ(ctx->lists, nullptr);
        EXPECT_EQ(lm_exit(ctx, KEL_UNUSED), 1);
        EXPECT_EQ(heap.live_count(), 0u);
    }
}

TEST(LmContext, EveryFailedAllocationOfCreationLeavesNothing) {
    // Allocation 1 is the context, 2 its shared state, 3 the name copy.
    for (int32_t nth = 1; nth <= 3; ++nth) {
        TestHeap heap;
        // Arms the heap to fail its nth allocation, so each round breaks creation one step later:
        // round 3 lets two allocations succeed, and both must be given back.
        heap.fail_at = nth;
        // Starts as a non-null pointer, so the later null check passes only if the failing call
        // itself writes the out pointer.
        lm_ctx *ctx = reinterpret_cast<lm_ctx *>(&heap);  // must be overwritten
        EXPECT_EQ(lm_initlm_ex(1100, "abc", KEL_NULLTERM, &ctx, TestHeap::alloc, TestHeap::release, &heap), -1)
            << nth;
        EXPECT_EQ(ctx, nullptr) << nth;
        EXPECT_EQ(heap.live_count(), 0u) << nth;
    }
}

// Takes the creation path without caller callbacks. There is no TestHeap to count blocks here, so
// a failure shows only through the -1 result and the null context.
TEST(LmContext, LibraryAllocatorFailuresAreReportedToo) {
    for (int32_t nth = 1; nth <= 3; ++nth) {
        lm_ctx *ctx = nullptr;
        intl_fault_fail_nth(nth);
        EXPECT_EQ(lm_initlm(15701, "kelnlib list context", KEL_NULLTERM, &ctx), -1) << nth;
        // Disarms the fault before the next round and before the final creation, which has to
        // succeed.
        intl_fault_fail_nth(0);
        EXPECT_EQ(ctx, nullptr) << nth;
    }
    lm_ctx *ctx = nullptr;
    ASSERT_EQ(lm_initlm(15701, "kelnlib list context", KEL_NULLTERM, &ctx), 1);
    // The text has 20 characters, and a measured name counts its NUL, which gives 21.
    EXPECT_EQ(ctx->name_len, 21);
    EXPECT_EQ(lm_exit(ctx, KEL_UNUSED), 1);
}

// The first three properties are asked with a length of 4 and the last two with KEL_UNUSED. Both
// ways must answer with a 4-byte value and report that length.
TEST_F(LmTest, NewContextReportsItsDefaults) {
    struct {
        int32_t prop;
        int32_t len;
        uint32_t expected;
    } const cases[] = {
        {LM_PROP_LIST_TYPE, 4, 13},       // 1
        {LM_PROP_TABLE_SIZE, 4, 10},      // 2
        {LM_PROP_PREFILL, 4, 0},          // 3
        {LM_PROP_VERSION, KEL_UNUSED, 15701},  // 4
        {LM_PROP_LIST_COUNT, KEL_UNUSED, 0},   // 5
    };
    for (const auto &c : cases) {
        // Both start values differ from everything expected, so the properties whose default is 0
        // pass only if the call really wrote a value.
        uint32_t value = 0xDEADBEEF;
        int32_t out_len = -1;
        EXPECT_EQ(lm_property(ctx_, LM_GET, c.prop, &value, c.len, &out_len), 1) << c.prop;
        EXPECT_EQ(value, c.expected) << c.prop;
        EXPECT_EQ(out_len, 4) << c.prop;
    }
}

TEST_F(LmTest, DefaultsSetAndClearBack) {
    // Both arrays are indexed by prop - 1, so the loop relies on the three property numbers
    // running from 1 to 3 in this order. Property 2, the table size, is set to 3, read back as 3,
    // and reads 10 again once cleared.
    const uint32_t set_to[] = {14, 3, 7};
    const uint32_t cleared[] = {13, 10, 0};
    for (int32_t prop = LM_PROP_LIST_TYPE; prop <= LM_PROP_PREFILL; ++prop) {
        uint32_t value = set_to[prop - 1];
        int32_t out_len = -1;
        EXPECT_EQ(lm_property(ctx_, LM_SET, prop, &value, KEL_UNUSED, &out_len), 1);
        EXPECT_EQ(out_len, 0) << "set reports no length";
        // Wipes the value just set, so the read-back cannot pass on what was left in the variable.
        // The read after the clear needs no wipe, because the set value still there differs from
        // the default.
        value = 0;
        EXPECT_EQ(lm_property(ctx_, LM_GET, prop, &value, KEL_UNUSED, nullptr), 1);
        EXPECT_EQ(value, set_to[prop - 1]) << prop;
        EXPECT_EQ(lm_property(ctx_, LM_CLEAR, prop, nullptr, KEL_UNUSED, nullptr), 1);
        EXPECT_EQ(lm_property(ctx_, LM_GET, prop, &value, KEL_UNUSED, nullptr), 1);
        EXPECT_EQ(value, cleared[prop - 1]) << prop;
    }
}

// Creation makes the new list current, and dropping the current list hands that place to the older
// one. Both the property and the shared state are checked, since the two must agree after each
// drop.
TEST_F(LmTest, ListCountAndCurrentListFollowCreationAndDrop) {
    lm_list *older = make(KEL_UNUSED, "older");
    lm_list *newer = make(KEL_UNUSED, "newer");
    uint32_t count = 0;
    EXPECT_EQ(lm_property(ctx_, LM_GET, LM_PROP_LIST_COUNT, &count, KEL_UNUSED, nullptr), 1);
    EXPECT_EQ(count, 2u);
    lm_list *current = nullptr;
    int32_t out_len = -1;
    EXPECT_EQ(lm_property(ctx_, LM_GET, LM_PROP_CURRENT_LIST, &current, KEL_UNUSED, &out_len), 1);
    EXPECT_EQ(current, newer);
    // The value of this property is a list pointer, so the caller must supply room for 8 bytes,
    // not the 4 of the number properties.
    EXPECT_EQ(out_len, 8);

    EXPECT_EQ(lm_list_drop(newer, KEL_UNUSED), 1);
    EXPECT_EQ(lm_property(ctx_, LM_GET, LM_PROP_CURRENT_LIST, &current, KEL_UNUSED, nullptr), 1);
    EXPECT_EQ(current, older);
    // These are pointers: the context's current name is the list's own name storage and not a
    // copy. A drop therefore has to move it to the next list, or it would point into released
    // memory.
    EXPECT_EQ(ctx_->shared->current_name, older->info->name);
    EXPECT_EQ(lm_list_drop(older, KEL_UNUSED), 1);
    EXPECT_EQ(ctx_->shared->current_list, nullptr);
    EXPECT_EQ(ctx_->shared->list_count, 0);
}

TEST_F(LmTest, CurrentNameCopiesOutOnlyWhenItFits) {
    make(KEL_UNUSED, "abc");  // stored as 4 bytes with its NUL; 5 needed with the added NUL
    struct {
        int32_t buf_len;
        bool copied;
    } const cases[] = {{4, false}, {5, true}, {64, true}};
    for (const auto &c : cases) {
        char buf[64];
        // The filler shows how far the call wrote. In the 64-byte case the sixth byte must still
        // be '#', so exactly 5 bytes were copied even though there was room for more.
        std::memset(buf, '#', sizeof buf);
        int32_t needed = -1;
        // The call answers 1 even when the name does not fit. A caller learns that nothing was
        // copied by comparing the needed length with its own buffer length: 5 against 4 in the
        // first row.
        EXPECT_EQ(lm_property(ctx_, LM_GET, LM_PROP_CURRENT_NAME, buf, c.buf_len, &needed), 1) << c.buf_len;
        EXPECT_EQ(needed, 5) << c.buf_len;
        if (c.copied)
            EXPECT_EQ(std::memcmp(buf, "abc\0\0#", 6), 0) << c.buf_len;
        else
            EXPECT_EQ(buf[0], '#') << "nothing copied into " << c.buf_len;
    }
}

TEST_F(LmTest, CurrentNameSelectsTheNewestListWhoseNameBeginsWithTheBytes) {
    lm_list *sections = make(LM_LINKED_LIST, "sections");
    lm_list *entries = make(LM_LINKED_LIST, "entries");
    lm_list *entries2 = make(LM_LINKED_LIST, "entries");
    struct {
        const char *bytes;
        int32_t len;
        int32_t rc;
        lm_list *current;
    } const cases[] = {
        {"sections", 8, 1, sections},        // 1 the name without its NUL
        {"entries", 7, 1, entries2},         // 2 two alike: the newest
        {"sect", 4, 1, sections},            // 3 a prefix matches
        {"sections!", 9, 0, sections},       // 4 9 bytes: the stored NUL differs from '!'
        {"tables", 6, 0, sections},          // 5 no such list: the current list stays
        {"sectionsXYZ", 11, 0, sections},    // 6 longer than any stored name
        {"entries", KEL_NULLTERM, 1, entries2},  // 7 measured
    };
    int n = 0;
    // The rows share one context and run in order, so each starts from the current list the row
    // before left. Rows 4 to 6 expect sections because row 3 selected it and a failed search must
    // not change it.
    for (const auto &c : cases) {
        ++n;
        EXPECT_EQ(lm_property(ctx_, LM_SET, LM_PROP_CURRENT_NAME, const_cast<char *>(c.bytes), c.len, nullptr),
                  c.rc)
            << n;
        EXPECT_EQ(ctx_->shared->current_list, c.current) << n;
        EXPECT_EQ(ctx_->shared->current_name, c.current->info->name) << n;
    }
    // Clearing the name answers 1 and leaves entries2 current, which is both the list row 7
    // selected and the newest one.
    EXPECT_EQ(lm_property(ctx_, LM_CLEAR, LM_PROP_CURRENT_NAME, nullptr, KEL_UNUSED, nullptr), 1);
    EXPECT_EQ(ctx_->shared->current_list, entries2);
    (void)entries;
}

TEST_F(LmTest, ExitRefusesWhileListsRemainUnlessForced) {
    lm_list *list = make(LM_LINKED_LIST);
    ASSERT_EQ(lm_list_op(list, LM_ADD, nullptr, LM_LAST, lm_test::item(1), nullptr), 1);
    // The refusal is a plain 0, not an assertion, and must come before anything is released: the
    // walk that follows still finds the item in the list.
    EXPECT_EQ(lm_exit(ctx_, KEL_UNUSED), 0);
    void *out = nullptr;
    EXPECT_EQ(lm_list_op(list, LM_FIRST, nullptr, 0, nullptr, &out), 1) << "still usable";
    EXPECT_EQ(out, lm_test::item(1));
    EXPECT_EQ(lm_exit(ctx_, LM_EXIT_FORCE), 1);
    // The context is gone after a successful exit, so the fixture's pointer must not be used
    // again.
    ctx_ = nullptr;
}

TEST_F(LmTest, ExitWipesAndMarksWhatItGivesBack) {
    // Keeps released blocks readable, so the marks and the wiped name can be inspected after the
    // exit.
    heap_.keep_freed = true;
    // The name pointer, its length and the shared state are saved first, because the exit sets
    // ctx->name to null and the name bytes could not be reached through the context afterwards.
    char *name = ctx_->name;
    const int32_t name_len = ctx_->name_len;
    lm_ctx_state *st = ctx_->shared;
    lm_ctx *ctx = ctx_;
    ASSERT_EQ(lm_exit(ctx_, KEL_UNUSED), 1);
    ctx_ = nullptr;
    EXPECT_EQ(ctx->state, LM_FREED);
    EXPECT_EQ(st->state, LM_FREED);
    EXPECT_EQ(ctx->name, nullptr);
    for (int32_t i = 0; i < name_len; ++i) EXPECT_EQ(name[i], 0) << i;
}

// A null context is answered with 0 and does not stop the process, unlike the programming errors
// of the next test.
TEST(LmContext, NullContextIsRefused) {
    uint32_t value = 0;
    EXPECT_EQ(lm_exit(nullptr, LM_EXIT_FORCE), 0);
    EXPECT_EQ(lm_property(nullptr, LM_GET, LM_PROP_LIST_TYPE, &value, KEL_UNUSED, nullptr), 0);
    // The out pointer is null as well, and the answer is still 0. With a good context a null out
    // pointer stops the process, so the context has to be looked at first.
    EXPECT_EQ(lm_list_alloc(nullptr, KEL_UNUSED, "x", KEL_NULLTERM, nullptr), 0);
}

// EXPECT_DEATH runs its statement in a child process, so ctx_ stays intact here and each line
// starts from the same context. In the patterns four backslashes in the source become two in the
// string, which as a regular expression match one in the message.
TEST_F(LmTest, ProgrammingErrorsStopTheProcess) {
    lm_ctx *other = nullptr;
    uint32_t value = 1;
    // Version 1099 is refused, while 1100 is accepted by the creation tests above.
    EXPECT_DEATH(lm_initlm_ex(1099, "v", KEL_NULLTERM, &other, TestHeap::alloc, TestHeap::release, &heap_),
                 "assertion failed, file 'generic\\\\src\\\\lminit'");
    EXPECT_DEATH(lm_initlm(1100, "v", KEL_NULLTERM, nullptr), "Invalid NULL pointer");
    // The item count belongs to a list, so a context does not accept it; on the next line the
    // version is a context property but cannot be set.
    EXPECT_DEATH(lm_property(ctx_, LM_GET, LM_PROP_ITEM_COUNT, &value, KEL_UNUSED, nullptr), "assertion failed");
    EXPECT_DEATH(lm_property(ctx_, LM_SET, LM_PROP_VERSION, &value, KEL_UNUSED, nullptr), "assertion failed");
    EXPECT_DEATH(lm_property(ctx_, LM_GET, LM_PROP_CURRENT_LIST, &value, KEL_UNUSED, nullptr),
                 "assertion failed");  // no current list
    EXPECT_DEATH(lm_exit(ctx_, 7), "assertion failed");
}

TEST(LmContextDeath, AStaleContextIsCaught) {
    TestHeap heap;
    // The second exit reads the state of a released context. Keeping the block readable lets it
    // find the LM_FREED mark there and stop with the assertion.
    heap.keep_freed = true;
    lm_ctx *ctx = nullptr;
    ASSERT_EQ(lm_initlm_ex(1100, "x", KEL_NULLTERM, &ctx, TestHeap::alloc, TestHeap::release, &heap), 1);
    ASSERT_EQ(lm_exit(ctx, KEL_UNUSED), 1);
    EXPECT_DEATH(lm_exit(ctx, KEL_UNUSED), "assertion failed, file 'generic\\\\src\\\\lminit'");
}

}  // namespace
