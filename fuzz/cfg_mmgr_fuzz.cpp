// Fuzz target: the region memory manager over random operation sequences.
//
// Byte 0 picks the strategy, then each 3 bytes are one operation
// (allocate, resize, free) with a size or a block index.  A shadow model
// checks that new memory is zero, that contents stay, and that live blocks
// never overlap; ASan catches a write outside a region.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cfg/kelmmgr.h"
#include "tbxintl.h"

namespace {

// The shadow model's view of one block: between operations, all size bytes at p hold fill.
struct Live {
    unsigned char *p;
    uint32_t size;
    unsigned char fill;
};

void *region_alloc(kel_mm *, void *, uint32_t size) { return keln_malloc(size); }
void region_free(kel_mm *, void *, void *block) { keln_free(block); }

// Compares every live block with its fill byte, then sorts the address ranges by start, so that an
// overlap shows up between neighbours. Ranges that only touch, such as 16 to 32 and 32 to 48,
// pass.
void check(const std::vector<Live> &live) {
    std::vector<std::pair<uintptr_t, uintptr_t>> spans;
    for (const Live &l : live) {
        for (uint32_t i = 0; i < l.size; ++i)
            if (l.p[i] != l.fill) std::abort();
        spans.emplace_back(uintptr_t(l.p), uintptr_t(l.p) + l.size);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i - 1].second > spans[i].first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t strategies[] = {KEL_MM_CLASSES, KEL_MM_ARENA, KEL_MM_CELLS};
    const uint32_t strategy = strategies[data[0] % 3];
    uint32_t need = 0;
    kel__mm_props(nullptr, KEL_MM_GET, KEL_MM_P_BUILTSIZE, &need, 0, nullptr);
    // Words of 64 bits align the buffer for the manager; a need of 100 bytes gives 13 words, 104
    // bytes.
    std::vector<uint64_t> block(need / 8 + 1);
    auto *mm = reinterpret_cast<kel_mm *>(block.data());
    if (kel__mm_create_in_buffer(nullptr, 0, &mm) != KEL_MM_OK) std::abort();
    kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_ALLOC, kel_mm_fn(&region_alloc), 0, nullptr);
    kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_FREE, kel_mm_fn(&region_free), 0, nullptr);
    kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_STRATEGY, kel_mm_value(strategy), 0, nullptr);
    // The shift binds before the OR, so the exponent is 4 to 7 and the granule 16 to 128; 0x30
    // gives 1 | 4 = 5, hence 32.
    if (data[0] & 0x10)
        kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_GRANULE, kel_mm_value(uint32_t(1) << (data[0] >> 5 | 4)), 0, nullptr);
    std::vector<Live> live;
    for (size_t at = 1; at + 3 <= size; at += 3) {
        const uint8_t op = data[at];
        const uint32_t arg = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        // An empty model forces an allocation, which keeps the modulo by live.size() below from
        // dividing by zero.
        if (op % 3 == 0 || live.empty()) {
            // The 1 is added outside the cell strategy only, so n is never 0: arg 700 gives 101,
            // or 701 with the top bit of op set.
            const uint32_t n = strategy == KEL_MM_CELLS ? 40 : (op & 0x80 ? arg : arg % 300) + 1;
            void *p = nullptr;
            if (kel__mm_alloc(mm, n, &p) != KEL_MM_OK) continue;
            auto *b = static_cast<unsigned char *>(p);
            for (uint32_t i = 0; i < n; ++i)
                if (b[i] != 0) std::abort();
            // Never zero, so a reused block that was not cleared fails the zero test above.
            const auto fill = uint8_t(op | 1);
            std::memset(b, fill, n);
            live.push_back({b, n, fill});
        } else if (op % 3 == 1 && strategy == KEL_MM_CLASSES) {
            Live &l = live[arg % live.size()];
            const uint32_t n = (op & 0x80 ? arg : arg % 500) + 1;
            void *p = l.p;
            // A failed resize leaves the model unchanged, so the old block must still hold its
            // bytes.
            if (kel__mm_realloc(mm, n, &p) != KEL_MM_OK) continue;
            auto *b = static_cast<unsigned char *>(p);
            // Only the part common to both sizes must survive.
            for (uint32_t i = 0; i < std::min(n, l.size); ++i)
                if (b[i] != l.fill) std::abort();
            std::memset(b, l.fill, n);
            l.p = b;
            l.size = n;
        } else {
            // Also reached by resize operations under the other two strategies.
            const size_t i = arg % live.size();
            kel__mm_free(mm, live[i].p);
            live.erase(live.begin() + long(i));
        }
    }
    // Reads through the stored pointers, so it has to precede the drop.
    check(live);
    kel__mm_drop(mm, KEL_MM_DROP_FORCED);
    return 0;
}
