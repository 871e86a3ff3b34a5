// Fuzzes the older interface's money members with any bytes as values and
// any source and destination lengths.
// Input: byte 0 picks the member, bytes 1-2 the source length (signed, the
// bytes given counting when it is larger), bytes 3-4 the destination length
// (signed, never read); the rest is the source, a varybin length word first
// for the varybin members.
//
// Property: every call returns 0, the destination's size, -1, -2 or -6;
// writes at most the destination's size (a guard zone after it is
// checked) and nothing at all for 0, -2 and -6; and never changes the
// source.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_oldconv.h"

namespace {

using OldFn = int32_t (*)(const void *, int32_t, void *, int32_t);

struct Member {
    OldFn fn;
    int32_t size;  // the destination's size
    bool varybin;  // the source carries a length word
};

// The destination's size from the row's destination column.
constexpr int32_t size_of(const char *dst) {
    return dst[0] == 'I' ? (dst[1] == '1' ? 1 : dst[1] == '2' ? 2 : 4)
         : dst[0] == 'F' ? (dst[3] == '4' ? 4 : 8)
         : dst[0] == 'B' ? 1
         : dst[1] == 'N' ? 4 : 8;  // MNY4, MONEY
}

const Member kMembers[] = {
#define KELOLD_MONEY_MEMBER(name, shape, source, destination, rule) \
    {&name, size_of(#destination), #source[0] == 'V'},
#include "legacy/kelold_members.def"
#undef KELOLD_MONEY_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

constexpr size_t kHeader = 5;
constexpr size_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader || size > 4096) return 0;
    const Member &mb = kMembers[data[0] % kMemberCount];
    int16_t srclen16, dstlen16;
    std::memcpy(&srclen16, data + 1, 2);
    std::memcpy(&dstlen16, data + 3, 2);
    // The source buffer holds the bytes given, at least a fixed value's
    // worth, and no fewer than a non-negative srclen says.
    const size_t given = size - kHeader;
    size_t room = given < 8 ? 8 : given;
    if (srclen16 > 0 && size_t(srclen16) > room) room = size_t(srclen16);
    if (mb.varybin) {
        // The length word as the source will hold it: the bytes given,
        // zero-filled (one given byte is the word's low byte).
        uint8_t w[2] = {0, 0};
        std::memcpy(w, data + kHeader, given < 2 ? given : 2);
        int16_t word;
        std::memcpy(&word, w, 2);
        if (word > 0 && size_t(word) + 2 > room) room = size_t(word) + 2;
    }
    std::vector<uint8_t> src(room, 0);
    if (given > 0) std::memcpy(src.data(), data + kHeader, given);
    const std::vector<uint8_t> src_before = src;
    // A bin source counts its bytes by srclen, which must not run past them.
    const int32_t srclen = srclen16;

    std::vector<uint8_t> dst(size_t(mb.size) + kGuard, kGuardByte);
    const int32_t rc = mb.fn(src.data(), srclen, dst.data(), dstlen16);
    if (rc != 0 && rc != mb.size && rc != -1 && rc != -2 && rc != -6) std::abort();
    for (size_t i = size_t(mb.size); i < dst.size(); ++i)
        if (dst[i] != kGuardByte) std::abort();
    if (rc == 0 || rc == -2 || rc == -6)
        for (int32_t i = 0; i < mb.size; ++i)
            if (dst[size_t(i)] != kGuardByte) std::abort();
    if (src != src_before) std::abort();
    return 0;
}
