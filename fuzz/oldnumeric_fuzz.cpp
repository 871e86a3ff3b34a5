// Fuzzes the older exact-numeric members that read text or raw bytes, and
// those that write the four text forms and the two byte forms, with any
// bytes as sources and any destination lengths, precisions and scales.
// Input: byte 0 picks the member, bytes 1-2 the destination length
// (signed), 3 and 4 the precision and scale (signed), byte 5 whether the
// text is read with the built-in character attributes; the rest is the
// source (text, bytes, or an exact numeric padded to its 35 bytes; a
// varying source gets its length word in front).
//
// Property: every call returns 0, a byte count its form allows or one of
// the interface's codes, writes nothing beyond the room its form gives (a
// guard zone after it is checked), reads nothing past the source (the
// source is an exact-size heap block) and never changes the source.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_charattr.h"
#include "kel_oldconv.h"

namespace {

enum class Kind { Char, String, Ntbstring, Varychar, ToBin, ToVarybin, BinToNum, VarybinToNum, TextToNum,
                  VaryTextToNum };

struct Member {
    Kind kind;
    int32_t (*pair)(const void *, int32_t, void *, int32_t);
    int32_t (*tonum)(const void *, int32_t, void *, int32_t, int32_t, int32_t);
    int32_t (*mb)(const void *, int32_t, void *, int32_t, int32_t, int32_t, const kel_char_attrib *);
};

const Member kMembers[] = {
    {Kind::Char, kel_numtochar, nullptr, nullptr},
    {Kind::String, kel_numtostring, nullptr, nullptr},
    {Kind::Ntbstring, kel_numtontbstring, nullptr, nullptr},
    {Kind::Varychar, kel_numtovarychar, nullptr, nullptr},
    {Kind::ToBin, kel_numtobin, nullptr, nullptr},
    {Kind::ToVarybin, kel_numtovarybin, nullptr, nullptr},
    {Kind::BinToNum, nullptr, kel_bintonum, nullptr},
    {Kind::VarybinToNum, nullptr, kel_varybintonum, nullptr},
    {Kind::TextToNum, nullptr, nullptr, kel_mb_chartonum},
    {Kind::VaryTextToNum, nullptr, nullptr, kel_mb_varychartonum},
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;
constexpr size_t kHeader = 6;
constexpr int32_t kLongestText = 80;  // a minus sign, "0.", 77 digits

// The bytes a member may write for a destination length.
int32_t room_of(Kind k, int32_t dstlen) {
    switch (k) {
    case Kind::Char: return dstlen >= 0 ? dstlen : dstlen == -1 ? kLongestText : 0;
    case Kind::String:
    case Kind::Ntbstring: return dstlen >= 1 ? dstlen : kLongestText + 1;
    case Kind::Varychar: return dstlen >= 0 ? 2 + dstlen : dstlen == -1 ? 2 + kLongestText : 0;
    case Kind::ToBin: return dstlen >= 1 ? dstlen : 33;
    case Kind::ToVarybin: return 2 + std::clamp(dstlen, 0, 33);
    default: return 35;
    }
}

bool allowed(int32_t rc, int32_t room) {
    if (rc > 0) return rc <= std::max(room, 35);
    switch (rc) {
    case 0: case -1: case -3: case -6: case -7: case -8: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader || size > 4096) return 0;
    const Member &mb = kMembers[data[0] % kMemberCount];
    int16_t dstlen16;
    std::memcpy(&dstlen16, data + 1, 2);
    // Lengths far out of the room the guard covers are only checked below
    // 0, where the forms are unbounded or refused.
    const int32_t dstlen = dstlen16 > 256 ? 256 : dstlen16;
    const int32_t precision = int8_t(data[3]);
    const int32_t scale = int8_t(data[4]);
    const kel_char_attrib *attr = (data[5] & 1) ? kel_get_charattrib() : nullptr;
    const uint8_t *body = data + kHeader;
    const size_t n = size - kHeader;

    std::vector<uint8_t> src;
    int32_t srclen = int32_t(n);
    switch (mb.kind) {
    case Kind::Char: case Kind::String: case Kind::Ntbstring: case Kind::Varychar: case Kind::ToBin:
    case Kind::ToVarybin:
        src.assign(body, body + n);
        src.resize(35, 0);  // an exact numeric is read at its full size
        srclen = 35;
        break;
    case Kind::VarybinToNum:
        // The length word is the input's first two bytes, whatever it says;
        // 33 bytes stand after it, as many as the member may read.
        src.assign(body, body + n);
        src.resize(std::max<size_t>(src.size(), 35), 0);
        srclen = int32_t(src.size());
        break;
    case Kind::VaryTextToNum: {
        const int16_t word = int16_t(std::min<size_t>(n, 32767));
        src.assign(2 + n, 0);
        std::memcpy(src.data(), &word, 2);
        if (n > 0) std::memcpy(src.data() + 2, body, n);
        break;
    }
    default:
        src.assign(body, body + n);
        break;
    }
    if (src.empty()) src.push_back(0);
    const std::vector<uint8_t> before = src;

    const int32_t room = room_of(mb.kind, dstlen);
    std::vector<uint8_t> buf(size_t(std::max(room, 35)) + kGuard, kGuardByte);
    int32_t rc;
    if (mb.pair != nullptr)
        rc = mb.pair(src.data(), srclen, buf.data(), dstlen);
    else if (mb.tonum != nullptr)
        rc = mb.tonum(src.data(), srclen, buf.data(), dstlen, precision, scale);
    else
        rc = mb.mb(src.data(), srclen, buf.data(), dstlen, precision, scale, attr);

    if (!allowed(rc, room)) std::abort();
    for (size_t i = size_t(room); i < buf.size(); ++i)
        if (buf[i] != kGuardByte) std::abort();
    if (src != before) std::abort();
    return 0;
}
