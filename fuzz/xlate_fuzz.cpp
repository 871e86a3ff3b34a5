// Fuzzes the built-in translation routines.  Input: byte 0 picks the
// routine, byte 1 is the destination length (signed, so negative lengths are
// tried too), the rest is the source (at least one byte), in an exact-size copy, translated into
// an exact-size destination.
//
// Properties: flags within 1 | 2, flag 2 exactly when the destination is the
// shorter; as many bytes written as read, never more than the smaller
// length and at most two fewer (a cut double-byte character); ASCII copied;
// and a translation in place gives the same bytes and counts.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_xlate.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

kel_xlat_fn *const kRoutines[] = {
    kel__xlat_7bit,
    kel__xlat_cp437_to_cp850,     kel__xlat_cp850_to_cp437,    kel__xlat_cp437_to_iso_1,
    kel__xlat_cp437_to_roman8,    kel__xlat_cp437_to_mac,      kel__xlat_cp850_to_iso_1,
    kel__xlat_cp850_to_roman8,    kel__xlat_cp850_to_mac,      kel__xlat_iso_1_to_cp437,
    kel__xlat_iso_1_to_cp850,     kel__xlat_iso_1_to_roman8,   kel__xlat_iso_1_to_mac,
    kel__xlat_roman8_to_cp437,    kel__xlat_roman8_to_iso_1,   kel__xlat_roman8_to_cp850,
    kel__xlat_roman8_to_mac,      kel__xlat_mac_to_iso_1,      kel__xlat_mac_to_cp850,
    kel__xlat_mac_to_cp437,       kel__xlat_mac_to_roman8,     kel__xlat_deckanji_to_eucjis,
    kel__xlat_deckanji_to_sjis,   kel__xlat_eucjis_to_deckanji, kel__xlat_eucjis_to_sjis,
    kel__xlat_sjis_to_euc,        kel__xlat_to_tbxchar,
};
constexpr size_t kCount = sizeof kRoutines / sizeof kRoutines[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    kel_xlat_fn *fn = kRoutines[data[0] % kCount];
    const int32_t room = int8_t(data[1]);
    const int32_t len = int32_t(size - 2);
    std::vector<char> src(data + 2, data + size);
    std::vector<char> dst(size_t(std::max(room, 0)) + (room > 0 ? 0 : 1));
    uint32_t used = 0, written = 0;
    const uint32_t flags = fn(src.data(), len, dst.data(), room, &used, &written);
    const uint32_t n = uint32_t(std::max(std::min(len, room), 0));
    check((flags & ~3u) == 0);
    check(((flags & KEL_XLAT_SHORT) != 0) == (room < len));
    check(used == written && used <= n && used + 2 >= n);
    for (uint32_t i = 0; i < written; ++i)
        if (uint8_t(src[i]) < 0x80 && fn != kel__xlat_sjis_to_euc && fn != kel__xlat_eucjis_to_sjis &&
            fn != kel__xlat_deckanji_to_sjis)
            check(dst[i] == src[i] || dst[i] == '?');

    // In place.
    std::vector<char> inplace(src);
    uint32_t used2 = 0, written2 = 0;
    const int32_t room2 = std::min(room, len);
    const uint32_t flags2 = fn(inplace.data(), len, inplace.data(), room2, &used2, &written2);
    check((flags2 & KEL_XLAT_REPLACED) == (flags & KEL_XLAT_REPLACED) && used2 == used);
    check(std::memcmp(inplace.data(), dst.data(), written) == 0);
    return 0;
}
