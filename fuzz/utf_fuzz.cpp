// Fuzzes the UTF-8 and UTF-16 converters.  Input: byte 0 picks the
// converter (bits 0-1: 8 to 16, 16 to 8, 16 to 16) and a pad (bit 2);
// bytes 1 and 2 give the room (little-endian, below 1024); the rest is the
// source, in an exact-size copy, converted into an exact-size destination so
// that AddressSanitizer sees any access outside either.
//
// Properties: one of the three flags; the counts within their buffers; with
// a pad the destination is full (but an odd last byte of UTF-16); without
// one the bytes past the count are untouched; and what a converter produced
// converts back: UTF-16 through UTF-8 returns unchanged, and the UTF-16 made
// from UTF-8 makes the same UTF-16 again after a trip through UTF-8.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_utf.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr uint8_t kFill = 0x5A;

struct Run {
    uint32_t flags, used, written;
    std::vector<uint8_t> out;
};

Run convert(int which, const uint8_t *src, uint32_t len, uint32_t room, bool pad) {
    std::vector<uint8_t> in(src, src + len);  // exact size
    Run r{0, 0, 0, std::vector<uint8_t>(room, kFill)};
    const kel_utf16 unit = 0x3000;
    const uint8_t byte = ' ';
    const void *s = in.empty() ? nullptr : in.data();
    void *d = r.out.empty() ? nullptr : r.out.data();
    switch (which) {
        case 0: r.flags = kel__fou_utf8_to_utf16(s, len, d, room, &r.used, &r.written, pad ? &unit : nullptr); break;
        case 1: r.flags = kel__fou_utf16_to_utf8(s, len, d, room, &r.used, &r.written, pad ? &byte : nullptr); break;
        default: r.flags = kel__fou_utf16_to_utf16(s, len, d, room, &r.used, &r.written, pad ? &unit : nullptr);
    }
    check(r.flags == 0 || r.flags == 2 || r.flags == 4);
    check(r.used <= len && r.written <= room);
    check(r.flags != 0 || r.used == len);
    if (pad)
        check(r.written == (which == 1 ? room : room & ~1u));
    else
        for (uint32_t i = r.written; i < room; ++i) check(r.out[i] == kFill);
    if (which != 1) check(r.written % 2 == 0 || pad);
    r.out.resize(r.written);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const int which = data[0] & 3;
    if (which == 3) return 0;
    const bool pad = (data[0] & 4) != 0;
    const uint32_t room = (uint32_t(data[1]) | uint32_t(data[2]) << 8) % 1024;
    const uint8_t *src = data + 3;
    const uint32_t len = uint32_t(size - 3);
    const Run r = convert(which, src, len, room, pad);
    if (pad) return 0;

    if (which == 1) {
        // UTF-16 -> UTF-8 -> UTF-16 gives back the units consumed.
        const Run back = convert(0, r.out.data(), uint32_t(r.out.size()), r.used, false);
        check(back.flags == 0 && back.written == r.used &&
              (r.used == 0 || std::memcmp(back.out.data(), src, r.used) == 0));
    } else if (which == 0) {
        const Run u8 = convert(1, r.out.data(), uint32_t(r.out.size()), 3 * uint32_t(r.out.size()), false);
        check(u8.flags == 0);
        const Run u16 = convert(0, u8.out.data(), uint32_t(u8.out.size()), uint32_t(r.out.size()), false);
        check(u16.flags == 0 && u16.out == r.out);
    } else {
        check(r.written == 0 || std::memcmp(r.out.data(), src, r.written) == 0);
    }
    return 0;
}
