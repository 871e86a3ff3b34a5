// Fuzzes the no-bounds members of integer and bit sources, the hexadecimal
// members and the raw copies with any bytes as values and random contexts
// and lengths.  Input: byte 0 picks the member, byte 1 the format flags,
// byte 2 the character attributes (none, Shift-JIS, or Shift-JIS with a
// length table that claims 0 or 15 bytes) and the destination token,
// bytes 3-4 the destination's maximum length, 5 and 6 its precision and
// scale, 7-8 the source length (bounded by the bytes that follow); the
// rest is the source value, in an exact-size copy.
//
// Property: every call returns one of the family's codes, writes nothing
// beyond the room that its destination type or maximum length gives (a
// guard zone after it is checked), and leaves a length no larger than
// that room.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/kel_charset_fixture.h"
#include "kel_nobounds.h"

namespace {

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

const NbFn kMembers[] = {
    &kelnb_anytofixed,
    &kelnb_anytovar,
#define KELNB_ANY_MEMBER(name) &name,
#define KELNB_FLT_MEMBER(...)  // nbflt_fuzz covers them; the saved inputs keep their members
#include "legacy/kelnb_members.def"
#undef KELNB_FLT_MEMBER
#undef KELNB_ANY_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

using Descriptors = kel_test::FuzzDescriptors;

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;
constexpr size_t kHeader = 9;

bool family_code(int32_t rc) {
    switch (rc) {
    case 1: case -101: case -102: case -103: case -104: case -105: case -106: case -107: case -113: case -114:
        return true;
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
    const int which = data[2] % 3;
    ctx.attr = which == 0 ? nullptr : which == 1 ? d.sjis.get() : d.broken.get();
    int16_t maxlen, src_len;
    std::memcpy(&maxlen, data + 3, 2);
    std::memcpy(&src_len, data + 7, 2);
    const size_t value_bytes = size - kHeader;
    // Fixed-size sources read up to 8 bytes: a shorter value is zero-extended.
    std::vector<uint8_t> value(data + kHeader, data + size);
    if (value.size() < 8) value.resize(8, 0);
    kelnb_value src{};
    src.len_bytes = std::min<int32_t>(src_len, int32_t(value_bytes));
    src.data = value.data();

    // Fixed-size destinations take up to 8 bytes whatever the maximum length.
    const size_t room = size_t(std::max<int32_t>(maxlen, 8));
    std::vector<uint8_t> buf(room + kGuard, kGuardByte);
    kelnb_value dst{};
    dst.len_bytes = 0;
    dst.token = uint8_t(data[2] & 0x80 ? 0x3E : data[2] & 0x40 ? 0x3B : 0);
    dst.maxlen_bytes = maxlen;
    dst.precision = data[5];
    dst.scale = data[6];
    dst.data = buf.data();

    const int32_t rc = fn(&ctx, &src, &dst);
    if (!family_code(rc)) std::abort();
    for (size_t i = room; i < buf.size(); ++i)
        if (buf[i] != kGuardByte) std::abort();
    // A num destination reports its maximum length, whatever it is.
    if (dst.len_bytes > int32_t(room)) std::abort();
    return 0;
}
