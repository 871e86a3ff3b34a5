// Fuzzes the older conversions to text.  Input: byte 0 picks the member
// (over the text rows of the member list), bytes 1-2 the dstlen (signed,
// widened so that the rare values below -2 and the boundaries around 0
// come up often), byte 3 the no-point flag; the rest is the source image
// (a varying source's length word included) and its length is srclen.
//
// The destination is a heap block of exactly the bytes the form may take
// for that dstlen (dstlen for char, and string and ntbstring when bounded;
// the length word and dstlen for varychar; a generous block, checked for
// the text's own bound, when unbounded), so a write past the room is
// caught by the address checker.
//
// Properties: the result is the text length or 0, -1, -3 or -6; a string
// or ntbstring result is terminated (a bounded string at dstlen - 1, after
// its padding); a varychar length word is
// never above 32767 and equals a positive result.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "kel_oldconv.h"

namespace {

using Call = int32_t (*)(const void *, int32_t, void *, int32_t, int32_t);
struct Member {
    Call call;
    std::string_view name;
};

#define OLDTEXT_CALL_PAIR(name) \
    [](const void *s, int32_t sl, void *d, int32_t dl, int32_t) { return name(s, sl, d, dl); }
#define OLDTEXT_CALL_FLTTEXT(name) \
    [](const void *s, int32_t sl, void *d, int32_t dl, int32_t np) { return name(s, sl, d, dl, np); }

const Member kMembers[] = {
#define KELOLD_TEXT_MEMBER(name, shape, ...) {OLDTEXT_CALL_##shape(name), #name},
#include "legacy/kelold_members.def"
#undef KELOLD_TEXT_MEMBER
};

void require(bool ok) {
    if (!ok) std::abort();
}

bool ends_with(std::string_view s, std::string_view t) { return s.size() >= t.size() && s.substr(s.size() - t.size()) == t; }

// The fixed size of a member's source, 0 for a byte or text source.
int32_t fixed_size(std::string_view name) {
    constexpr std::pair<std::string_view, int32_t> kSizes[] = {
        {"kel_i1to", 1}, {"kel_i2to", 2}, {"kel_i4to", 4}, {"kel_bitto", 1}, {"kel_flt4to", 4},
        {"kel_flt8to", 8}, {"kel_moneyto", 8}, {"kel_mny4to", 4}};
    for (const auto &[prefix, size] : kSizes)
        if (name.starts_with(prefix)) return size;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const Member &m = kMembers[data[0] % (sizeof kMembers / sizeof kMembers[0])];
    int16_t raw;
    std::memcpy(&raw, data + 1, 2);
    const int32_t dstlen = raw % 64 == raw ? raw : raw / 256;  // mostly small rooms
    const int32_t nopoint = data[3] & 1;
    const size_t body = size - 4;
    const int32_t fixed = fixed_size(m.name);
    if (fixed != 0 && body < size_t(fixed)) return 0;
    const bool vary_src = m.name.starts_with("kel_vary");
    if (vary_src && body < 2) return 0;
    std::vector<uint8_t> src(data + 4, data + size);
    const int32_t srclen = fixed != 0 ? fixed : int32_t(vary_src ? body - 2 : body);

    const bool to_vary = ends_with(m.name, "tovarychar");
    const bool to_str = ends_with(m.name, "tostring") || ends_with(m.name, "tontbstring");
    // Bytes the form may take: the room when bounded, else the longest
    // text this source can make (twice the bytes for hexadecimal) and its
    // NUL or length word.
    const size_t unbounded_room = 2 * body + 64;
    size_t bytes;
    if (dstlen > 0)
        bytes = size_t(dstlen) + (to_vary ? 2 : 0);
    else
        bytes = unbounded_room + 2;
    auto dst = std::make_unique<uint8_t[]>(bytes);
    std::memset(dst.get(), 0xA5, bytes);
    const int32_t r = m.call(src.data(), srclen, dst.get(), dstlen, nopoint);
    require(r >= -1 || r == -3 || r == -6);
    // The NUL follows the text, or ends a blank-padded bounded string.
    if (r > 0 && to_str) require(dst[ends_with(m.name, "tostring") && dstlen > 0 ? size_t(dstlen - 1) : size_t(r)] == 0);
    if (to_vary && dst[0] != 0xA5) {
        int16_t w;
        std::memcpy(&w, dst.get(), 2);
        require(w >= 0);  // a count above 32767 would read as negative
        if (r > 0) require(w == r);
    }
    require(body == 0 || std::memcmp(src.data(), data + 4, body) == 0);
    return 0;
}
