// lm_fixture.h - what the list-manager tests share: an allocator for the
// manager's callbacks that counts and tracks its blocks and can fail on
// demand, a context fixture that checks nothing leaks, and small readers of
// list properties.
#ifndef LM_FIXTURE_H
#define LM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kel_list.h"

namespace lm_test {

// The allocator handed to the manager.  fail_at = n makes the nth allocation
// from now fail (once); fail_from = n makes that one and every later one
// fail.  With keep_freed, released blocks are kept (not reused) until the
// heap goes, so a test can look at what the manager left in them.
struct TestHeap {
    int32_t fail_at = 0;
    int32_t fail_from = 0;
    bool keep_freed = false;
    int64_t allocs = 0;  // successful allocations
    int64_t frees = 0;
    std::unordered_map<void *, size_t> live;
    std::vector<void *> graveyard;

    ~TestHeap() {
        for (auto &entry : live) std::free(entry.first);
        for (void *p : graveyard) std::free(p);
    }

    static void *alloc(void *arg, size_t size) {
        auto *heap = static_cast<TestHeap *>(arg);
        if (heap->fail_at > 0 && --heap->fail_at == 0) return nullptr;
        if (heap->fail_from > 0 && --heap->fail_from <= 0) {
            heap->fail_from = 1;  // stay failing
            return nullptr;
        }
        void *p = std::malloc(size == 0 ? 1 : size);
        std::memset(p, 0xA5, size);  // the manager must not rely on zeroed memory
        heap->live[p] = size;
        ++heap->allocs;
        return p;
    }

    static void release(void *arg, void *p) {
        auto *heap = static_cast<TestHeap *>(arg);
        auto it = heap->live.find(p);
        if (it == heap->live.end()) {
            ADD_FAILURE() << "block released twice or never taken: " << p;
            return;
        }
        heap->live.erase(it);
        ++heap->frees;
        if (heap->keep_freed)
            heap->graveyard.push_back(p);
        else
            std::free(p);
    }

    size_t live_count() const { return live.size(); }
};

// A context made through a TestHeap; TearDown ends it and checks that every
// block went back.
class LmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(lm_initlm_ex(15701, "test context", KEL_NULLTERM, &ctx_, TestHeap::alloc, TestHeap::release,
                               &heap_),
                  1);
    }
    void TearDown() override {
        if (ctx_ != nullptr) {
            EXPECT_EQ(lm_exit(ctx_, LM_EXIT_FORCE), 1);
        }
        EXPECT_EQ(heap_.live_count(), 0u) << "blocks left behind";
    }

    lm_list *make(int32_t type, const char *name = "list") {
        lm_list *list = nullptr;
        EXPECT_EQ(lm_list_alloc(ctx_, type, name, KEL_NULLTERM, &list), 1);
        return list;
    }

    void set_ctx_word(int32_t prop, uint32_t value) {
        EXPECT_EQ(lm_property(ctx_, LM_SET, prop, &value, KEL_UNUSED, nullptr), 1);
    }

    TestHeap heap_;
    lm_ctx *ctx_ = nullptr;
};

// A 32-bit list property (type, table size, prefill, item count).
inline uint32_t list_word(lm_list *list, int32_t prop) {
    uint32_t value = 0xDEADBEEF;
    int32_t out_len = -1;
    const int32_t len = prop == LM_PROP_LIST_TYPE || prop == LM_PROP_ITEM_COUNT ? KEL_UNUSED : 4;
    EXPECT_EQ(lm_list_prop(list, LM_GET, prop, &value, len, &out_len), 1);
    EXPECT_EQ(out_len, 4);
    return value;
}

inline int32_t set_list_word(lm_list *list, int32_t prop, uint32_t value) {
    return lm_list_prop(list, LM_SET, prop, &value, 4, nullptr);
}

// Items are small integers cast to pointers; keys are std::strings that
// outlive the list.
inline void *item(intptr_t n) { return reinterpret_cast<void *>(n); }
inline intptr_t num(void *p) { return reinterpret_cast<intptr_t>(p); }

inline int32_t op(lm_list *list, int32_t operation, const std::string &key, void *data = nullptr,
                  void **out = nullptr) {
    return lm_list_op(list, operation, const_cast<char *>(key.data()), int32_t(key.size()), data, out);
}

}  // namespace lm_test

#endif  // LM_FIXTURE_H
