// intl_mem.cpp - the allocator of the internationalisation library.
//
// Every block the support library allocates, and every block it hands to a
// caller, comes from here.  Blocks are plain heap blocks; a size of 0 is
// rounded up to 1 so that a successful call always gives a distinct pointer.
//
// For tests the allocator can be told to fail one allocation: the counter
// `g_fail_countdown` holds how many allocations remain until the one that
// fails (0 = off).  It is atomic so that allocations of other threads count
// without a data race.

#include "tbxintl.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<int32_t> g_fail_countdown{0};

// True when the allocation now being made is the one chosen to fail.
bool injected_failure() {
    int32_t left = g_fail_countdown.load(std::memory_order_relaxed);
    while (left > 0) {
        if (g_fail_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return left == 1;
    }
    return false;
}

size_t at_least_one(size_t size) { return size == 0 ? 1 : size; }

}  // namespace

extern "C" {

INTL_API void *keln_malloc(size_t size) {
    if (injected_failure()) return nullptr;
    return std::malloc(at_least_one(size));
}

INTL_API void *keln_calloc(size_t count, size_t size) {
    if (injected_failure()) return nullptr;
    if (count == 0 || size == 0) return std::calloc(1, 1);
    if (count > SIZE_MAX / size) return nullptr;  // count * size does not fit
    return std::calloc(count, size);
}

INTL_API void *keln_realloc(void *block, size_t size) {
    if (injected_failure()) return nullptr;
    return std::realloc(block, at_least_one(size));
}

INTL_API void keln_free(void *block) { std::free(block); }

INTL_API int32_t intl_fault_fail_nth(int32_t nth) {
    return g_fail_countdown.exchange(nth < 0 ? 0 : nth, std::memory_order_relaxed);
}

}  // extern "C"
