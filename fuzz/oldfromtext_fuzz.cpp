// Fuzzes the older conversions from text, plain and multibyte, with any
// bytes as the text.  Input: byte 0 picks the member, byte 1 the character
// attributes of a kel_mb_ member (none, the built-in descriptor, Shift-JIS,
// or Shift-JIS with a length table that claims 0 or 15 bytes), bytes 2-3
// the destination length (signed); the rest is the text.  A varychar
// member gets a length word of the text's length (never 0) in front.  The
// source is a heap copy of exactly its size, so a read past the text is
// caught.
//
// Property: every call returns a code of the family or a size (never more
// than the room its destination gives), and writes nothing beyond that
// room: a guard zone after it is checked.  The bit members are given no
// negative length (a programming error that stops the process).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "../tests/kel_charset_fixture.h"
#include "kel_oldconv.h"

namespace {

using PairFn = int32_t (*)(const void *, int32_t, void *, int32_t);
using MbFn = int32_t (*)(const void *, int32_t, void *, int32_t, const kel_char_attrib *);

struct Member {
    const char *name;
    PairFn pair;
    MbFn mb;
    bool vary;
    int32_t fixed;  // bytes of a fixed-size destination; 0 for binary and varybin
};

template <class F>
constexpr PairFn as_pair(F *f) {
    if constexpr (std::is_same_v<F *, PairFn>) return f;
    else return nullptr;
}
template <class F>
constexpr MbFn as_mb(F *f) {
    if constexpr (std::is_same_v<F *, MbFn>) return f;
    else return nullptr;
}

constexpr int32_t fixed_size(std::string_view name) {
    if (name.ends_with("i1") || name.ends_with("bit")) return 1;
    if (name.ends_with("i2")) return 2;
    if (name.ends_with("i4") || name.ends_with("flt4") || name.ends_with("mny4")) return 4;
    if (name.ends_with("flt8") || name.ends_with("money")) return 8;
    return 0;
}

const Member kMembers[] = {
#define KELOLD_FROMTEXT_MEMBER(name, shape, source, ...) \
    {#name, as_pair(&name), as_mb(&name), std::string_view(#source) != "CHAR", fixed_size(#name)},
#include "legacy/kelold_members.def"
#undef KELOLD_FROMTEXT_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

using Descriptors = kel_test::FuzzDescriptors;

constexpr size_t kHeader = 4;
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;
constexpr int32_t kMaxRoom = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const Descriptors d;
    if (size < kHeader || size > 4096) return 0;
    const Member &m = kMembers[data[0] % kMemberCount];
    const int which = data[1] % 4;
    const kel_char_attrib *attr = which == 0   ? nullptr
                                  : which == 1 ? kel_get_charattrib()
                                  : which == 2 ? d.sjis.get()
                                               : d.broken.get();
    int16_t dstlen16;
    std::memcpy(&dstlen16, data + 2, 2);
    int32_t dstlen = dstlen16 % (kMaxRoom + 1);

    const size_t n = size - kHeader;
    const size_t src_size = n + (m.vary ? 2 : 0);
    std::unique_ptr<uint8_t[]> src(new uint8_t[src_size == 0 ? 1 : src_size]);
    if (m.vary) {
        const auto word = int16_t(n == 0 ? 1 : n);
        if (n == 0) return 0;  // the word would claim a byte that is not there
        std::memcpy(src.get(), &word, 2);
    }
    if (n > 0) std::memcpy(src.get() + (m.vary ? 2 : 0), data + kHeader, n);

    // The room the destination gives: the fixed size; for binary dstlen
    // (unbounded below 1: the text's byte count); for varybin the length
    // word and dstlen.
    const int32_t bytes_of_text = int32_t(n / 2 + 1);
    int32_t room;
    if (m.fixed != 0) room = m.fixed;
    else if (std::string_view(m.name).ends_with("varybin")) room = 2 + (dstlen < 1 ? 0 : dstlen);
    else room = dstlen >= 1 ? dstlen : bytes_of_text;
    std::unique_ptr<uint8_t[]> dst(new uint8_t[size_t(room) + kGuard]);
    std::memset(dst.get(), kGuardByte, size_t(room) + kGuard);

    const auto srclen = int32_t(n);
    const int32_t rc = m.pair != nullptr ? m.pair(src.get(), srclen, dst.get(), dstlen)
                                         : m.mb(src.get(), srclen, dst.get(), dstlen, attr);
    if (rc < -3 || rc > room) std::abort();
    for (size_t i = size_t(room); i < size_t(room) + kGuard; ++i)
        if (dst[i] != kGuardByte) std::abort();
    if (std::string_view(m.name).ends_with("varybin") && n > 0) {  // a null value writes no word
        int16_t word;
        std::memcpy(&word, dst.get(), 2);
        if (word != (rc > 0 ? rc : 0)) std::abort();
    }
    return 0;
}
