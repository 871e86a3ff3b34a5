// Fuzzes the no-bounds members of date and time sources with any bytes as
// values, any style and room, and short month names that are absent,
// English, multibyte, over-long, not UTF-8 or missing an entry.  Input:
// byte 0 picks the member, byte 1 the format flags, bytes 2-3 the style
// (below 256 taken as it is, else any 32-bit word), byte 4 the names,
// bytes 5-6 the destination's maximum length; the rest is the source
// value, zero-extended to 8 bytes.
//
// Property: every call returns one of the codes the date members give,
// writes nothing at or beyond its room (the type's size for a fixed
// destination, the maximum length, never below 0, for text), and leaves a
// length no larger than that room.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "kel_nobounds.h"

namespace {

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

struct Member {
    NbFn fn;
    bool text;
    int32_t size;  // of a fixed destination
};

constexpr int32_t size_of(std::string_view destination) {
    return destination == "Date4" || destination == "Datea" || destination == "Timea" ? 4 : 8;
}

const Member kMembers[] = {
#define KELNB_DATE_MEMBER(name, source, destination, rule) \
    {&name, std::string_view(#rule).find("TEXT") != std::string_view::npos, size_of(#destination)},
#include "legacy/kelnb_members.def"
#undef KELNB_DATE_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

const char *const kEnglish[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kFrench[12] = {"janv", "f\xc3\xa9vr", "mars", "avr", "mai",  "juin",
                                 "juil", "ao\xc3\xbbt", "sept", "oct", "nov", "d\xc3\xa9\x63"};
// Longer than a name may be written, cut inside a character, not UTF-8,
// or missing.
const char *const kOdd[12] = {"Septembers", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xff\xfe", nullptr, "",
                              "abcdefgh\xe2\x82\xac", "\x80", "Jul", "Aug", "\xe2\x82", "Nov", "Dec"};

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;
constexpr size_t kHeader = 7;

bool date_code(int32_t rc) {
    switch (rc) {
    case 1: case -101: case -102: case -105: case -106: case -113: case -114: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader || size > 64) return 0;
    const Member &m = kMembers[data[0] % kMemberCount];
    kelnb_conv_ctx ctx{};
    ctx.flags = data[1];
    uint16_t style;
    std::memcpy(&style, data + 2, 2);
    ctx.style = style < 256 ? style : uint32_t(style) * 65537u;
    const int which = data[4] % 4;
    ctx.short_months = which == 0 ? nullptr : which == 1 ? kEnglish : which == 2 ? kFrench : kOdd;
    int16_t maxlen;
    std::memcpy(&maxlen, data + 5, 2);
    std::vector<uint8_t> value(data + kHeader, data + size);
    if (value.size() < 8) value.resize(8, 0);
    kelnb_value src{};
    src.len_bytes = -1;  // not read
    src.data = value.data();

    const size_t room = m.text ? size_t(maxlen < 0 ? 0 : maxlen) : size_t(m.size);
    std::vector<uint8_t> buf(room + kGuard, kGuardByte);
    kelnb_value dst{};
    dst.len_bytes = 0;
    dst.maxlen_bytes = maxlen;
    dst.data = buf.data();

    const int32_t rc = m.fn(&ctx, &src, &dst);
    if (!date_code(rc)) std::abort();
    for (size_t i = room; i < buf.size(); ++i)
        if (buf[i] != kGuardByte) std::abort();
    if (dst.len_bytes < 0 || size_t(dst.len_bytes) > room) std::abort();
    return 0;
}
