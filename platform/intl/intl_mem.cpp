// intl_mem.cpp - the allocator of the internationalisation library.
//
// Every block the support library allocates, and every block it hands to a
// caller, comes from here.  Blocks are plain heap blocks; a size of 0 is
// rounded up to 1 so that a successful call always gives a distinct pointer.
//
// For tests the allocator can be told to fail one allocation
// (intl_fault_fail_nth, through the stand-ins' shared FaultCountdown).

#include "tbxintl.h"

#include "fault_countdown.h"

#include <cstdint>
#include <cstdlib>

namespace {

kel_platform::FaultCountdown g_alloc_faults;  // the test control's countdown

bool injected_failure() { return g_alloc_faults.fire(); }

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
    return g_alloc_faults.arm(nth);
}

}  // extern "C"
