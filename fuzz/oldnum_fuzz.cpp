// Fuzzes the older conversions of numbers, bits and raw bytes with any
// bytes as values, lengths and length words.  Input: byte 0 picks the
// member, bytes 1-2 srclen and 3-4 dstlen (signed 16-bit, machine order);
// the rest is the source (for a varybin source its first two bytes are
// the length word), laid in a buffer of the largest varybin so that any
// length word the input gives names bytes the caller owns.  A positive
// srclen is bounded by the bytes the input gives.
//
// Property: every call returns the family's codes (0, -1, -2, -6 or a
// count no larger than the room), writes nothing beyond the room its
// destination gives (a fixed value's size; binary: dstlen, or every byte
// when unbounded; varybin: the length word and dstlen bytes, or the whole
// source when varybin to varybin is unbounded), checked with a guard zone
// after it, and never writes the source.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kel_oldconv.h"

namespace {

using OldFn = int32_t (*)(const void *, int32_t, void *, int32_t);

struct Member {
    OldFn fn;
    const char *source;
    const char *destination;
    int32_t size;  // a fixed destination's size, else 0
};

constexpr int32_t size_of(const char *k) {
    const std::string_view s = k;
    if (s == "BIT" || s == "I1") return 1;
    if (s == "I2") return 2;
    if (s == "I4" || s == "FLT4") return 4;
    if (s == "FLT8") return 8;
    return 0;
}

const Member kMembers[] = {
#define KELOLD_NUM_MEMBER(name, shape, src, dst, rule, above, below) {&name, #src, #dst, size_of(#dst)},
#include "legacy/kelold_members.def"
#undef KELOLD_NUM_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

constexpr size_t kHeader = 5;
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;
constexpr size_t kSourceRoom = 2 + KEL_VARY_MAXLEN + 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader || size > kSourceRoom) return 0;
    const Member &m = kMembers[data[0] % kMemberCount];
    int16_t srclen16, dstlen16;
    std::memcpy(&srclen16, data + 1, 2);
    std::memcpy(&dstlen16, data + 3, 2);
    const size_t given = size - kHeader;
    std::vector<uint8_t> src(kSourceRoom, 0);
    std::memcpy(src.data(), data + kHeader, given);
    const std::vector<uint8_t> before = src;
    const bool vary_source = std::string_view(m.source) == "VARYBIN";
    int32_t srclen = srclen16;
    if (!vary_source && srclen > int32_t(given)) srclen = int32_t(given);
    const int32_t dstlen = dstlen16;

    // The bytes the source offers, which bounds an unbounded destination.
    int16_t word;
    std::memcpy(&word, src.data(), 2);
    const int32_t count = vary_source ? std::max<int32_t>(word, 0) : std::max<int32_t>(srclen, 0);
    const std::string_view dst_kind = m.destination;
    size_t room;
    if (m.size != 0) room = size_t(m.size);
    else if (dst_kind == "BIN") room = size_t(dstlen >= 1 ? dstlen : count);
    else if (vary_source) room = 2 + size_t(dstlen >= 1 ? dstlen : count);
    else room = 2 + size_t(std::max<int32_t>(dstlen, 0));

    std::vector<uint8_t> out(room + kGuard, kGuardByte);
    const int32_t rc = m.fn(src.data(), srclen, out.data(), dstlen);
    switch (rc) {
    case 0: case -1: case -2: case -6: break;
    default:
        if (rc < 0 || size_t(rc) > room) std::abort();
    }
    for (size_t i = room; i < out.size(); ++i)
        if (out[i] != kGuardByte) std::abort();
    if (src != before) std::abort();
    return 0;
}
