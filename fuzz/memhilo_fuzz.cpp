// Fuzzes the byte-string ordering: the input is split in two at its first
// byte's position, and kel_memhilo must order the halves as
// std::lexicographical_compare on unsigned bytes does, and be antisymmetric.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kel_ctype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t cut = 1 + data[0] % size;
    // Exact-size copies so that a read past either end is caught.
    const std::vector<uint8_t> a(data + 1, data + cut), b(data + cut, data + size);
    const auto la = static_cast<int32_t>(a.size()), lb = static_cast<int32_t>(b.size());
    const uint8_t dummy = 0;
    const uint8_t *pa = a.empty() ? &dummy : a.data();
    const uint8_t *pb = b.empty() ? &dummy : b.data();

    const int32_t r = kel_memhilo(pa, la, pb, lb);
    const int32_t expected = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1
                             : std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) ? 1
                                                                                                    : 0;
    if (r != expected || kel_memhilo(pb, lb, pa, la) != -r) std::abort();
    return 0;
}
