// The region memory manager: the edge cases of its strategies, limits and
// sub-pools, a random sequence of operations per strategy against a shadow
// model, and every region allocation failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "cfg/kelmmgr.h"
#include "tbxintl.h"

namespace {

// Region callbacks that record what they are asked and can fail the nth
// request.
struct Regions {
    // Refused requests are recorded too, so after a run without failures the length of this list
    // says how many values of fail_nth are worth trying.
    std::vector<uint32_t> sizes;       // every size asked for
    int32_t live = 0;                  // regions not given back
    int32_t fail_nth = 0;              // 0: never
    int32_t asked = 0;
};

void *regions_alloc(kel_mm *, void *arg, uint32_t size) {
    auto *r = static_cast<Regions *>(arg);
    r->sizes.push_back(size);
    // The && stops early when fail_nth is 0, so asked counts only in failing runs. With fail_nth 2
    // the first request is served, the second gets null and the third is served again. A refused
    // request must not raise live, because no block exists that could be freed later.
    if (r->fail_nth != 0 && ++r->asked == r->fail_nth) return nullptr;
    ++r->live;
    return keln_malloc(size);
}

void regions_free(kel_mm *, void *arg, void *block) {
    --static_cast<Regions *>(arg)->live;
    keln_free(block);
}

// A manager built in a caller block, taking regions from `regions`.
class Manager {
public:
    // The calls keep a fixed order: ask for the header's size without a manager, build it in
    // block_, then install callbacks, strategy and granule. These settings have to come before the
    // first allocation, after which strategy and granule can no longer be changed.
    explicit Manager(Regions *regions, uint32_t strategy = KEL_MM_CLASSES, uint32_t granule = 0) {
        uint32_t need = 0;
        kel__mm_props(nullptr, KEL_MM_GET, KEL_MM_P_BUILTSIZE, &need, 0, nullptr);
        // Counts in 8-byte words and rounds up, which also aligns the block: a need of 100 bytes
        // gives 13 words, or 104 bytes. A need that is an exact multiple of 8 gets one spare word.
        block_.resize(need / 8 + 1);
        mm_ = reinterpret_cast<kel_mm *>(block_.data());
        // mm_ goes in already pointing at the block; the null buffer of size 0 means that no first
        // region is handed over.
        EXPECT_EQ(kel__mm_create_in_buffer(nullptr, 0, &mm_), KEL_MM_OK);
        // With null regions the manager has no way to get memory except from regions the test
        // gives it.
        if (regions != nullptr) {
            kel__mm_props(mm_, KEL_MM_SET, KEL_MM_P_ALLOC, kel_mm_fn(&regions_alloc), 0, nullptr);
            kel__mm_props(mm_, KEL_MM_SET, KEL_MM_P_FREE, kel_mm_fn(&regions_free), 0, nullptr);
            kel__mm_props(mm_, KEL_MM_SET, KEL_MM_P_CBARG, regions, 0, nullptr);
        }
        kel__mm_props(mm_, KEL_MM_SET, KEL_MM_P_STRATEGY, kel_mm_value(strategy), 0, nullptr);
        if (granule != 0) kel__mm_props(mm_, KEL_MM_SET, KEL_MM_P_GRANULE, kel_mm_value(granule), 0, nullptr);
    }
    ~Manager() {
        // Runs before block_ is destroyed, so the manager's header still exists while its regions
        // go back. The forced option is needed because a test may end with sub-pools alive.
        if (mm_ != nullptr) kel__mm_drop(mm_, KEL_MM_DROP_FORCED);
    }
    // A copy would hold the same mm_ and drop the same manager a second time.
    Manager(const Manager &) = delete;
    Manager &operator=(const Manager &) = delete;
    kel_mm *get() { return mm_; }
    // Folds every failure code into null; tests that care about the code call kel__mm_alloc
    // themselves.
    void *alloc(uint32_t size) {
        void *p = nullptr;
        return kel__mm_alloc(mm_, size, &p) == KEL_MM_OK ? p : nullptr;
    }
    int32_t drop(int32_t option) {
        const int32_t rc = kel__mm_drop(mm_, option);
        // Only a successful drop clears mm_. After a refused one the manager stays usable and the
        // destructor still has to drop it.
        if (rc == KEL_MM_OK) mm_ = nullptr;
        return rc;
    }

private:
    std::vector<uint64_t> block_;
    kel_mm *mm_ = nullptr;
};

// Reads the first word of the 8-byte header in front of a block. The tests expect the class number
// in its low four bits for a block from a page, and the requested size with the top bit set for a
// block with its own region.
uint32_t header_word(const void *p) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char *>(p) - 8, 4);
    return w;
}

TEST(RegionManager, FirstSmallAllocationTakesAClassOneBlockFromANewPage) {
    Regions regions;
    Manager mm(&regions);
    void *p = mm.alloc(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(header_word(p) & 0xF, 1u);                 // class 1: 32 bytes, 24 usable
    // 4144 is a page of 4096 bytes plus 48 bytes of headers (8 + 8 + 32).
    EXPECT_EQ(regions.sizes, std::vector<uint32_t>{4144});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
}

TEST(RegionManager, ClassLimitsAndDirectBlocks) {
    Regions regions;
    Manager mm(&regions);
    // The largest size served from a class: 4088 plus the 8-byte header is exactly 4096, the block
    // size of class 8. One byte more no longer fits and gets a direct block.
    void *p = mm.alloc(4088);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(header_word(p) & 0xF, 8u);
    void *q = mm.alloc(4089);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(header_word(q), 4089u | 0x80000000u);
    EXPECT_EQ(kel__mm_free(mm.get(), q), KEL_MM_OK);
    EXPECT_EQ(kel__mm_free(mm.get(), p), KEL_MM_OK);
}

TEST(RegionManager, ResizeKeepsTheBlockWithinItsCapacity) {
    Regions regions;
    Manager mm(&regions);
    void *p = mm.alloc(2040);   // class 7: 2048 bytes, 2040 usable
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 2040);
    void *same = p;
    EXPECT_EQ(kel__mm_realloc(mm.get(), 2040, &same), KEL_MM_OK);
    EXPECT_EQ(same, p);
    void *moved = p;
    // 2041 plus the 8-byte header is 2049, one byte over class 7, so the block has to move and its
    // contents must be copied.
    EXPECT_EQ(kel__mm_realloc(mm.get(), 2041, &moved), KEL_MM_OK);
    EXPECT_NE(moved, p);
    const std::vector<unsigned char> expect(2040, 0x5A);
    EXPECT_EQ(std::memcmp(moved, expect.data(), 2040), 0);
}

TEST(RegionManager, LimitRefusesARegionEvenAfterOneWentBack) {
    Regions regions;
    Manager mm(&regions);
    // The limit covers what was ever taken, not what is held. Two regions of 4144 make 8288; a
    // third would make 12432, over 10000, although only 4144 bytes are held by then.
    ASSERT_EQ(kel__mm_props(mm.get(), KEL_MM_SET, KEL_MM_P_LIMIT, kel_mm_value(10000), 0, nullptr), KEL_MM_OK);
    ASSERT_NE(mm.alloc(1), nullptr);          // the page's region: 4144
    void *big = mm.alloc(4089);               // a region of its own: 4144
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(kel__mm_free(mm.get(), big), KEL_MM_OK);
    EXPECT_EQ(regions.live, 1);               // given back at once
    void *p = nullptr;
    EXPECT_EQ(kel__mm_alloc(mm.get(), 4089, &p), KEL_MM_NOMEM);
    EXPECT_EQ(p, nullptr);
}

TEST(RegionManager, AllocationsAreZeroFilled) {
    // The arena is left out because it refuses frees, so a used block could never come back.
    for (uint32_t strategy : {KEL_MM_CLASSES, KEL_MM_CELLS}) {
        Regions regions;
        Manager mm(&regions, strategy);
        auto *p = static_cast<unsigned char *>(mm.alloc(100));
        ASSERT_NE(p, nullptr);
        // Dirties the block first; without this, zeros in the second allocation could simply be
        // left over from the first.
        std::memset(p, 0xEE, 100);
        ASSERT_EQ(kel__mm_free(mm.get(), p), KEL_MM_OK);
        auto *q = static_cast<unsigned char *>(mm.alloc(100));
        // Must stop the test on a mismatch: a different block was never dirtied, so finding it
        // zero would prove nothing about reuse.
        ASSERT_EQ(q, p) << strategy;          // the same block comes back
        EXPECT_EQ(std::count(q, q + 100, 0), 100) << strategy;
    }
}

TEST(RegionManager, ArenaIgnoresFreesAndDropsEverything) {
    Regions regions;
    {
        Manager mm(&regions, KEL_MM_ARENA);
        void *p = mm.alloc(10);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(kel__mm_free(mm.get(), p), KEL_MM_REFUSED);
        // The sizes run from 1 to 300 and repeat, 140,500 bytes in all, so that the arena has to
        // take further regions.
        for (int i = 0; i < 1000; ++i) ASSERT_NE(mm.alloc(uint32_t(i % 300 + 1)), nullptr);
        void *q = p;
        EXPECT_EQ(kel__mm_realloc(mm.get(), 20, &q), KEL_MM_REFUSED);
        EXPECT_GT(regions.live, 1);
        // A normal drop succeeds although no block was ever freed, since the arena gives its
        // regions back as a whole.
        EXPECT_EQ(mm.drop(KEL_MM_DROP_NORMAL), KEL_MM_OK);
    }
    EXPECT_EQ(regions.live, 0);
}

TEST(RegionManager, CellsTakeOneSizeOnly) {
    Regions regions;
    Manager mm(&regions, KEL_MM_CELLS);
    // The first request fixes the cell size at 20; the second shows that neighbouring cells lie
    // one stride apart.
    auto *a = static_cast<unsigned char *>(mm.alloc(20));
    auto *b = static_cast<unsigned char *>(mm.alloc(20));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 32);                     // stride 32
    void *p = nullptr;
    // A different size is refused outright rather than reported as lack of memory, and the output
    // pointer stays null.
    EXPECT_EQ(kel__mm_alloc(mm.get(), 24, &p), KEL_MM_REFUSED);
    EXPECT_EQ(p, nullptr);
}

TEST(RegionManager, SubPoolsAndDrops) {
    Regions regions;
    Manager mm(&regions);
    auto *kept = static_cast<unsigned char *>(mm.alloc(64));
    std::memset(kept, 0x11, 64);
    kel_mm *sub = nullptr;
    // Reading this property creates sub-pool 7 on the first request and finds it again on the
    // second. The number travels in the argument that other properties use for a length.
    ASSERT_EQ(kel__mm_props(mm.get(), KEL_MM_GET, KEL_MM_P_SUBPOOL, &sub, 7, nullptr), KEL_MM_OK);
    kel_mm *again = nullptr;
    ASSERT_EQ(kel__mm_props(mm.get(), KEL_MM_GET, KEL_MM_P_SUBPOOL, &again, 7, nullptr), KEL_MM_OK);
    EXPECT_EQ(again, sub);
    void *s = nullptr;
    // 5000 is above the 4088 limit of the classes, so this block gets a region of its own and its
    // return shows in regions.live.
    ASSERT_EQ(kel__mm_alloc(sub, 5000, &s), KEL_MM_OK);
    std::memset(s, 0x22, 5000);
    // A live sub-pool blocks a normal drop of its parent; the refused drop must leave both usable,
    // as the following steps rely on.
    EXPECT_EQ(kel__mm_drop(mm.get(), KEL_MM_DROP_NORMAL), KEL_MM_BUSY);
    // A forced drop of the sub-pool frees only the sub-pool.
    const int32_t before = regions.live;
    EXPECT_EQ(kel__mm_drop(sub, KEL_MM_DROP_FORCED), KEL_MM_OK);
    EXPECT_EQ(regions.live, before - 2);      // its block's region and its record's went back
    // The parent's block must keep its pattern, which would break if the sub-pool's drop released
    // or reused the parent's memory.
    EXPECT_EQ(std::count(kept, kept + 64, 0x11), 64);
    EXPECT_NE(mm.alloc(64), nullptr);
    // Succeeds with two 64-byte blocks still allocated: it was the sub-pool that kept the manager
    // busy, not unfreed blocks.
    EXPECT_EQ(mm.drop(KEL_MM_DROP_NORMAL), KEL_MM_OK);
    EXPECT_EQ(regions.live, 0);
}

TEST(RegionManager, ForcedDropFreesTheSubPoolsRegionsToo) {
    Regions regions;
    {
        Manager mm(&regions);
        kel_mm *sub = nullptr;
        ASSERT_EQ(kel__mm_props(mm.get(), KEL_MM_GET, KEL_MM_P_SUBPOOL, &sub, 1, nullptr), KEL_MM_OK);
        void *s = nullptr;
        ASSERT_EQ(kel__mm_alloc(sub, 9000, &s), KEL_MM_OK);
        // The forced drop reaches down into the sub-pool, so sub and s both dangle from here on
        // and must not be used.
        EXPECT_EQ(mm.drop(KEL_MM_DROP_FORCED), KEL_MM_OK);
    }
    EXPECT_EQ(regions.live, 0);
}

TEST(RegionManager, CallerRegionsAndTheirLimits) {
    // Regions too small for their own headers are refused.
    std::vector<uint64_t> tiny(4);
    std::vector<uint64_t> exact(4152 / 8);   // outlives the manager
    Manager mm(nullptr);
    // For this property the value is the region's address and the next argument its length in
    // bytes, here the 32 bytes of the four words.
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_SET, KEL_MM_P_EXTRAREGION, tiny.data(), 32, nullptr), KEL_MM_REFUSED);
    // A page that fits a caller region with 8 bytes to spare takes the
    // chunk whole: the rest cannot hold a free chunk's link.
    ASSERT_EQ(kel__mm_props(mm.get(), KEL_MM_SET, KEL_MM_P_EXTRAREGION, exact.data(), 4152, nullptr), KEL_MM_OK);
    // The page takes 4144 of the 4152 bytes. The 8 left over go with it, so the region is used up
    // by this one allocation.
    ASSERT_NE(mm.alloc(1), nullptr);
    kel_mm *sub = nullptr;
    // A sub-pool needs memory for its record, and with the region used up and no callback there is
    // none.
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_GET, KEL_MM_P_SUBPOOL, &sub, 1, nullptr), KEL_MM_NOMEM);
    void *p = nullptr;
    EXPECT_EQ(kel__mm_alloc(mm.get(), 5000, &p), KEL_MM_NOMEM);   // no allocate callback
}

TEST(RegionManager, PropertiesAndSizeChecks) {
    Regions regions;
    Manager mm(&regions);
    uint32_t value = 0, len = 0;
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_GET, KEL_MM_P_STRATEGY, &value, 0, &len), KEL_MM_OK);
    EXPECT_EQ(value, KEL_MM_CLASSES);
    EXPECT_EQ(len, 4u);
    // A region can be added but not read back, and a limit can be set but not cleared. Both are
    // errors in the kind of access, unlike the refusals below, which depend on the manager's
    // state.
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_GET, KEL_MM_P_EXTRAREGION, &value, 0, nullptr), KEL_MM_BADPROP);
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_CLEAR, KEL_MM_P_LIMIT, nullptr, 0, nullptr), KEL_MM_BADPROP);
    ASSERT_NE(mm.alloc(8), nullptr);
    // Strategy and granule are fixed by the first allocation.
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_SET, KEL_MM_P_STRATEGY, kel_mm_value(KEL_MM_ARENA), 0, nullptr), KEL_MM_REFUSED);
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_SET, KEL_MM_P_GRANULE, kel_mm_value(64), 0, nullptr), KEL_MM_REFUSED);
    // Sizes near 4 GiB are refused, never wrapped into small blocks.
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u}) {
        void *p = nullptr;
        // Adding the 8-byte header to 0xFFFFFFFF in 32 bits would give 7, which looks like a tiny
        // request. 0x80000000 is the very bit that marks direct blocks in the header.
        EXPECT_EQ(kel__mm_alloc(mm.get(), size, &p), KEL_MM_NOMEM) << size;
    }
    // A huge granule keeps the classes within the class lists.
    Regions r2;
    Manager wide(&r2, KEL_MM_CLASSES, 1u << 30);
    void *w = wide.alloc(100);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(r2.sizes.size(), 1u);
    // Class 1 has blocks of 32 bytes and each class doubles that, so class 15 has 32 << 14 =
    // 524288. With 48 bytes of headers the region is 524336 bytes, far below the granule of 1 <<
    // 30.
    EXPECT_EQ(r2.sizes[0], (1u << 19) + 8 + 8 + 32);   // a page of class 15
}

// The first counter only grows and tells how many operations locked; the second returns to 0 when
// each take had its release.
int32_t g_locks_taken = 0, g_locks_held = 0;
int32_t take_lock(kel_mm *, void *) { ++g_locks_taken; ++g_locks_held; return 1; }
int32_t release_lock(kel_mm *, void *) { --g_locks_held; return 1; }

TEST(RegionManager, EveryOperationRunsUnderTheLock) {
    Regions regions;
    Manager mm(&regions);
    kel__mm_props(mm.get(), KEL_MM_SET, KEL_MM_P_TAKELOCK, kel_mm_fn(&take_lock), 0, nullptr);
    kel__mm_props(mm.get(), KEL_MM_SET, KEL_MM_P_RELEASELOCK, kel_mm_fn(&release_lock), 0, nullptr);
    // A lock that is already installed cannot be replaced; it has to be cleared first.
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_SET, KEL_MM_P_TAKELOCK, kel_mm_fn(&take_lock), 0, nullptr), KEL_MM_REFUSED);
    // Restarts the count so that it covers just the three operations below and not the property
    // calls made while installing the lock.
    g_locks_taken = 0;
    void *p = mm.alloc(10);
    EXPECT_EQ(kel__mm_realloc(mm.get(), 100, &p), KEL_MM_OK);
    EXPECT_EQ(kel__mm_free(mm.get(), p), KEL_MM_OK);
    EXPECT_EQ(g_locks_taken, 3);
    EXPECT_EQ(g_locks_held, 0);
    // Clearing the lock gives back the take of the clearing call itself.
    EXPECT_EQ(kel__mm_props(mm.get(), KEL_MM_CLEAR, KEL_MM_P_LOCKARG, nullptr, 0, nullptr), 1);
    EXPECT_EQ(g_locks_held, 0);
    EXPECT_NE(mm.alloc(10), nullptr);
    // Three operations and the clearing call make 4; the allocation after it must add nothing.
    EXPECT_EQ(g_locks_taken, 4);
}

// A context's allocator and lock callbacks.
int32_t g_ctx_locks = 0, g_ctx_takes = 0, g_ctx_blocks = 0;
// Hands out the counter's address as the lock, which gives the manager a handle that is not null
// without a real mutex behind it.
int32_t ctx_create(void **lock) { *lock = &g_ctx_locks; ++g_ctx_locks; return 1; }
int32_t ctx_destroy(void *) { --g_ctx_locks; return 1; }
int32_t ctx_take(void *) { ++g_ctx_takes; return 1; }
int32_t ctx_release(void *) { return 1; }
void *ctx_alloc(kel_context *, size_t size) { ++g_ctx_blocks; return keln_malloc(size); }
void ctx_free(kel_context *, void *block) { --g_ctx_blocks; keln_free(block); }

TEST(RegionManager, MadeFromAContext) {
    const kel_mutex_callbacks locks = {ctx_create, ctx_destroy, ctx_take, ctx_release};
    kel_context ctx{};
    ctx.version = 114;
    ctx.alloc_fn = ctx_alloc;
    ctx.free_fn = ctx_free;
    ctx.locks = &locks;
    kel_mm *mm = nullptr;
    ASSERT_EQ(kel__mm_create(&ctx, &mm), KEL_MM_OK);
    EXPECT_EQ(g_ctx_locks, 1);
    void *p = nullptr;
    ASSERT_EQ(kel__mm_alloc(mm, 100, &p), KEL_MM_OK);
    EXPECT_EQ(kel__mm_free(mm, p), KEL_MM_OK);
    // Only the allocation and the free lock; creating the manager does not, otherwise the count
    // would be higher.
    EXPECT_EQ(g_ctx_takes, 2);
    EXPECT_EQ(g_ctx_blocks, 3);   // header, record, one region
    // A sub-pool whose record has a region of its own: its drop gives the
    // region back and still releases the shared lock.
    kel_mm *sub = nullptr;
    ASSERT_EQ(kel__mm_props(mm, KEL_MM_GET, KEL_MM_P_SUBPOOL, &sub, 3, nullptr), KEL_MM_OK);
    ASSERT_EQ(kel__mm_alloc(sub, 10, &p), KEL_MM_OK);
    EXPECT_EQ(kel__mm_drop(sub, KEL_MM_DROP_NORMAL), KEL_MM_OK);
    // Both the record's region and the page behind the 10-byte block are back, though that block
    // was never freed itself.
    EXPECT_EQ(g_ctx_blocks, 3);
    EXPECT_EQ(kel__mm_drop(mm, KEL_MM_DROP_NORMAL), KEL_MM_OK);
    // The parent and its sub-pool share one lock, so it is destroyed once, with the parent.
    EXPECT_EQ(g_ctx_locks, 0);
    EXPECT_EQ(g_ctx_blocks, 0);
}

TEST(RegionManager, BuiltInABufferWithItsFirstRegion) {
    std::vector<uint64_t> buffer(8192 / 8);
    kel_mm *mm = nullptr;
    ASSERT_EQ(kel__mm_create_in_buffer(buffer.data(), 8192, &mm), KEL_MM_OK);
    // No callbacks: the rest of the buffer is all the manager has.
    std::vector<void *> blocks;
    void *p = nullptr;
    while (kel__mm_alloc(mm, 200, &p) == KEL_MM_OK) blocks.push_back(p);
    // 200 plus the 8-byte header needs class 4, blocks of 256. A page and its headers take 4144 of
    // the 8192 bytes, and the remaining 4048, less the manager's own header, cannot hold a second
    // page.
    EXPECT_EQ(blocks.size(), 16u);   // one page of 4096 bytes: sixteen blocks of 256
    for (void *b : blocks) {
        EXPECT_GE(static_cast<void *>(b), static_cast<void *>(buffer.data()));
        EXPECT_LT(static_cast<void *>(b), static_cast<void *>(buffer.data() + buffer.size()));
    }
    // The buffer stays with the caller after the drop, which is why it can be used again below.
    EXPECT_EQ(kel__mm_drop(mm, KEL_MM_DROP_NORMAL), KEL_MM_OK);
    uint32_t need = 0;
    kel__mm_props(nullptr, KEL_MM_GET, KEL_MM_P_BUILTSIZE, &need, 0, nullptr);
    kel_mm *small = nullptr;
    // One byte less than the header needs is refused before any manager exists.
    EXPECT_EQ(kel__mm_create_in_buffer(buffer.data(), need - 1, &small), KEL_MM_REFUSED);
}

using RegionManagerDeath = ::testing::Test;

TEST(RegionManagerDeath, DoubleFreesStopTheProcess) {
    // This style runs the test program afresh for each death check instead of continuing in a
    // forked copy, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (uint32_t strategy : {KEL_MM_CLASSES, KEL_MM_CELLS}) {
        // The body runs in a child process that has to die with the message, so the loop goes on
        // here with the next strategy. The arena would refuse the first free and never reach the
        // assertion.
        EXPECT_DEATH(
            {
                Regions regions;
                Manager mm(&regions, strategy);
                void *p = mm.alloc(40);
                kel__mm_free(mm.get(), p);
                kel__mm_free(mm.get(), p);
            },
            "assertion failed")
            << strategy;
    }
    // An address on the stack belongs to no region. The allocation before it makes sure the
    // manager has a page to compare against.
    EXPECT_DEATH(
        {
            Regions regions;
            Manager mm(&regions);
            mm.alloc(1);
            int outside = 0;
            kel__mm_free(mm.get(), &outside);
        },
        "assertion failed");
}

// A random sequence of allocations, resizes and frees checked against a
// shadow model: live blocks never overlap, new memory is zero, contents
// stay; then the same sequence with each region allocation failing in turn.
struct Live {
    unsigned char *p;
    uint32_t size;
    // Drawn from 1 to 255, never 0, so that memory handed out again without clearing shows up in
    // the zero check.
    unsigned char fill;
};

// A seed fixes the sequence up to the first failure; a failed allocation skips the draw of its
// fill byte, so later steps may differ. The manager is dropped on return, also after a failed
// assertion, so callers can then expect no live regions.
void run_sequence(uint32_t strategy, uint32_t seed, Regions *regions, int32_t *failures, int steps = 3000) {
    Manager mm(regions, strategy);
    std::mt19937 rng(seed);
    std::vector<Live> live;
    const uint32_t cell = 48;
    auto check_all = [&] {
        std::vector<std::pair<uintptr_t, uintptr_t>> spans;
        for (const Live &l : live) {
            ASSERT_EQ(size_t(std::count(l.p, l.p + l.size, l.fill)), size_t(l.size));
            spans.emplace_back(uintptr_t(l.p), uintptr_t(l.p) + l.size);
        }
        std::sort(spans.begin(), spans.end());
        // After sorting by start address, comparing neighbours is enough to rule out every
        // overlap. The ends are exclusive, so 100 to 120 followed by 120 to 140 passes.
        for (size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first);
    };
    for (int step = 0; step < steps; ++step) {
        // Half of the draws allocate. For the classes two in ten resize and three free; the other
        // strategies free in all five remaining cases. An empty list always allocates, as there is
        // nothing else to pick.
        const uint32_t op = rng() % 10;
        if (op < 5 || live.empty()) {
            // One request in eight goes up to 9000 and so can pass the 4088 limit into direct
            // blocks; the rest stay at 200 or less. Cells must ask for one size throughout or they
            // would be refused.
            uint32_t size = strategy == KEL_MM_CELLS ? cell : (rng() % 8 == 0 ? rng() % 9000 + 1 : rng() % 200 + 1);
            void *p = nullptr;
            const int32_t rc = kel__mm_alloc(mm.get(), size, &p);
            if (rc != KEL_MM_OK) {
                ASSERT_EQ(rc, KEL_MM_NOMEM);
                ++*failures;
                continue;
            }
            auto *b = static_cast<unsigned char *>(p);
            ASSERT_EQ(size_t(std::count(b, b + size, 0)), size_t(size));
            const auto fill = static_cast<unsigned char>(rng() % 255 + 1);
            std::memset(b, fill, size);
            live.push_back({b, size, fill});
        } else if (op < 7 && strategy == KEL_MM_CLASSES) {
            Live &l = live[rng() % live.size()];
            const uint32_t size = rng() % 6000 + 1;
            void *p = l.p;
            const int32_t rc = kel__mm_realloc(mm.get(), size, &p);
            if (rc != KEL_MM_OK) {
                ASSERT_EQ(rc, KEL_MM_NOMEM);
                // A failed resize must leave the old block in place. Its entry stays in the list
                // unchanged, so check_all goes on verifying its contents.
                ASSERT_EQ(p, l.p);
                ++*failures;
                continue;
            }
            auto *b = static_cast<unsigned char *>(p);
            // Only the shorter length survives a resize: from 5000 to 100, and from 100 to 5000,
            // the first 100 bytes are compared.
            const uint32_t kept = std::min(size, l.size);
            ASSERT_EQ(size_t(std::count(b, b + kept, l.fill)), size_t(kept));
            // Fills the grown part too, since check_all expects the fill byte over the whole new
            // size.
            std::memset(b, l.fill, size);
            l.p = b;
            l.size = size;
        } else {
            const size_t at = rng() % live.size();
            const int32_t rc = kel__mm_free(mm.get(), live[at].p);
            ASSERT_EQ(rc, strategy == KEL_MM_ARENA ? KEL_MM_REFUSED : KEL_MM_OK);
            // The entry goes even when the arena refused the free; that block remains allocated
            // but is no longer checked.
            live.erase(live.begin() + long(at));
        }
        if (step % 100 == 0) check_all();
    }
    check_all();
}

TEST(RegionManager, RandomSequencesAgainstAShadowModel) {
    for (uint32_t strategy : {KEL_MM_CLASSES, KEL_MM_ARENA, KEL_MM_CELLS}) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            Regions regions;
            int32_t failures = 0;
            run_sequence(strategy, seed, &regions, &failures);
            EXPECT_EQ(failures, 0);
            EXPECT_EQ(regions.live, 0) << strategy;
        }
    }
}

TEST(RegionManager, EveryRegionAllocationFailingInTurn) {
    for (uint32_t strategy : {KEL_MM_CLASSES, KEL_MM_ARENA, KEL_MM_CELLS}) {
        Regions counting;
        int32_t none = 0;
        run_sequence(strategy, 9, &counting, &none, 600);
        // Each request of the undisturbed run gives one n to try. The failing run matches it up to
        // the nth request, so that request is sure to happen.
        const auto total = int32_t(counting.sizes.size());
        for (int32_t n = 1; n <= total; ++n) {
            Regions regions;
            regions.fail_nth = n;
            int32_t failures = 0;
            run_sequence(strategy, 9, &regions, &failures, 600);
            // The refused region must surface as at least one out-of-memory result. Later requests
            // are served again, so the rest of the run also shows that the manager still works
            // after the failure.
            EXPECT_GE(failures, 1) << strategy << " region " << n;
            EXPECT_EQ(regions.live, 0) << strategy << " region " << n;
        }
    }
}

}  // namespace
