// memcmp_order.cpp - the binary order built on one call of the C library's
// memcmp, exported from a shared library of its own.  The sort-order
// benchmark sets kel_memhilo beside it: the same entry checks, the same
// answers (-1, 0 or 1, the lengths deciding a tie) and the same call
// through the dynamic linker's table, with memcmp doing the comparison.

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int32_t bench_memcmp_order(const void *a, int32_t len_a,
                                                                              const void *b, int32_t len_b) {
    const int32_t common = len_a < len_b ? len_a : len_b;
    if (a == nullptr || b == nullptr || common < 0) std::abort();
    const int d = std::memcmp(a, b, static_cast<size_t>(common));
    if (d != 0) return d < 0 ? -1 : 1;
    return int32_t(len_a > len_b) - int32_t(len_a < len_b);
}
