// Fuzzes the no-bounds members of text and binary sources with any bytes as
// the source and random contexts and destinations.  Input: byte 0 picks the
// member, byte 1 the format flags, byte 2 the character attributes (none,
// Shift-JIS, or Shift-JIS with a length table that claims 0 or 15 bytes),
// the rounding option (0x80) and a negative source length (0x40), byte 3
// the date style, byte 4 the date order, bytes 5-6 the destination's
// maximum length, 7 and 8 its precision and scale; the rest is the source,
// in a heap copy of exactly its length so that a read past it is caught.
//
// Property: every call returns one of the family's codes, writes nothing
// beyond the room that its destination type or maximum length gives (a
// guard zone after it is checked), and leaves a length no larger than
// that room.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../tests/kel_charset_fixture.h"
#include "kel_dtnames.h"
#include "kel_nobounds.h"

namespace {

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

const NbFn kMembers[] = {
#define KELNB_TEXT_MEMBER(name, ...) &name,
#include "legacy/kelnb_members.def"
#undef KELNB_TEXT_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

// Styles the parsers know and a few they do not.
constexpr uint32_t kStyles[] = {0, 1, 3, 9, 10, 12, 20, 23, 36, 100, 101, 103, 109, 112, 121, 140, 24, 99, 1000};

using Descriptors = kel_test::FuzzDescriptors;

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;
constexpr size_t kHeader = 9;

bool family_code(int32_t rc) {
    switch (rc) {
    case 1: case -101: case -102: case -103: case -104: case -105: case -106: case -107: case -113: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const Descriptors d;
    if (size < kHeader || size > 4096) return 0;
    const NbFn fn = kMembers[data[0] % kMemberCount];
    kelnb_conv_ctx ctx{};
    ctx.flags = data[1];
    const int which = (data[2] & 0x3F) % 3;
    ctx.attr = which == 0 ? nullptr : which == 1 ? d.sjis.get() : d.broken.get();
    ctx.options = data[2] & 0x80 ? KELNB_OPT_ROUND : 0;
    ctx.style = kStyles[data[3] % (sizeof kStyles / sizeof kStyles[0])];
    ctx.date_order = data[4] % 8;
    ctx.months = kel__get_months();
    ctx.short_months = kel__get_shortmonths();
    int16_t maxlen;
    std::memcpy(&maxlen, data + 5, 2);

    const size_t n = size - kHeader;
    std::unique_ptr<uint8_t[]> text(new uint8_t[n == 0 ? 1 : n]);
    if (n > 0) std::memcpy(text.get(), data + kHeader, n);
    kelnb_value src{};
    src.len_bytes = data[2] & 0x40 ? -int32_t(n) : int32_t(n);
    src.data = text.get();

    // Fixed-size destinations take up to 8 bytes whatever the maximum length.
    const size_t room = size_t(std::max<int32_t>(maxlen, 8));
    std::vector<uint8_t> buf(room + kGuard, kGuardByte);
    kelnb_value dst{};
    dst.maxlen_bytes = maxlen;
    dst.precision = data[7];
    dst.scale = data[8];
    dst.data = buf.data();

    const int32_t rc = fn(&ctx, &src, &dst);
    if (!family_code(rc)) std::abort();
    for (size_t i = room; i < buf.size(); ++i)
        if (buf[i] != kGuardByte) std::abort();
    if (dst.len_bytes > int32_t(room)) std::abort();
    return 0;
}
