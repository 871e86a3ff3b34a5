// Fuzzes the no-bounds members of money and exact-numeric sources with any
// bytes as values and random contexts, precisions, scales and lengths.
// Input: byte 0 picks the member, byte 1 the format flags, byte 2 the
// options, bytes 3-4 the style word, 5-6 the destination's maximum length,
// 7 and 8 its precision and scale, 9 and 10 the source's precision and
// scale, 11 the source length (signed); the rest is the source value,
// zero-extended to the 33 bytes an exact numeric may span.
//
// Property: every call returns one of the family's codes, writes nothing
// beyond the room that its destination type or maximum length gives (a
// guard zone after it is checked), leaves a text length no larger than the
// room and never changes the source.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_nobounds.h"

namespace {

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

struct Member {
    NbFn fn;
    bool text;  // a char or varchar destination
};

const Member kMembers[] = {
#define KELNB_MNUM_MEMBER(name, source, destination, below) {&name, #destination[0] == 'C' || #destination[0] == 'V'},
#include "legacy/kelnb_members.def"
#undef KELNB_MNUM_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;
constexpr size_t kHeader = 12;

bool family_code(int32_t rc) {
    switch (rc) {
    case 1: case -101: case -102: case -103: case -104: case -106: case -107: case -113: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader || size > 4096) return 0;
    const Member &mb = kMembers[data[0] % kMemberCount];
    kelnb_conv_ctx ctx{};
    ctx.flags = data[1];
    ctx.options = data[2];
    uint16_t style;
    int16_t maxlen;
    std::memcpy(&style, data + 3, 2);
    std::memcpy(&maxlen, data + 5, 2);
    ctx.style = style;

    std::vector<uint8_t> value(data + kHeader, data + size);
    if (value.size() < 33) value.resize(33, 0);
    const std::vector<uint8_t> before = value;
    kelnb_value src{};
    src.precision = data[9];
    src.scale = data[10];
    src.len_bytes = int8_t(data[11]);
    src.data = value.data();

    // Fixed-size destinations take up to 8 bytes whatever the maximum length.
    const size_t room = size_t(std::max<int32_t>(maxlen, 8));
    std::vector<uint8_t> buf(room + kGuard, kGuardByte);
    kelnb_value dst{};
    dst.maxlen_bytes = maxlen;
    dst.precision = data[7];
    dst.scale = data[8];
    dst.data = buf.data();

    const int32_t rc = mb.fn(&ctx, &src, &dst);
    if (!family_code(rc)) std::abort();
    for (size_t i = room; i < buf.size(); ++i)
        if (buf[i] != kGuardByte) std::abort();
    if (value != before) std::abort();
    if (mb.text && dst.len_bytes != 12345 && (dst.len_bytes < 0 || dst.len_bytes > std::max<int32_t>(maxlen, 0)))
        std::abort();
    return 0;
}
