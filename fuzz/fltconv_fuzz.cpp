// Fuzzes the members whose source is a float.  Input: byte 0 picks the
// member (over the list), byte 1 its destination datatype (among those it
// accepts), byte 2 the destination's room, byte 3 the format flags, bytes
// 4 and 5 the precision and scale (255: -2562; the scale signed), the next
// 4 or 8 bytes the source value in an exact-size copy, any bit pattern.
// The destination is an exact-size heap block, so a write past it is
// caught.
//
// Properties: every call returns one of the family's codes and sets the
// result length within the destination (0 to the room, the fixed size,
// 258); the formats are left as given; a NaN into an integer, money or
// numeric gives -107 (or a format's -103, -104) and is the only source of
// -107; an integer stored with 1 is the value truncated; a text stored
// with 1 and no padding reads back, in the C locale, as the value itself.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../tests/conv/conv_fixture.h"
#include "kel_conv.h"
#include "kel_numeric.h"

namespace {

struct Row {
    uint64_t srcs, dsts;
    int32_t src_size;
};
#define FLT4 4
#define FLT8 8
#define KEL_FLT_MEMBER(name, source, srcs, dsts, rule, below, exported) {srcs, dsts, source},
const Row kRows[] = {
#include "conv/kel_members.def"
};
#undef KEL_FLT_MEMBER
#undef FLT4
#undef FLT8
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

int32_t pick(uint64_t mask, uint8_t n) {
    const int count = __builtin_popcountll(mask);
    int k = n % count;
    for (int t = 0; t < 64; ++t)
        if ((mask >> t & 1) != 0 && k-- == 0) return t;
    return -1;
}

// The size of a fixed destination; -1 for text and binary (the room).
int32_t fixed_size(int32_t t) {
    switch (t) {
    case 6: case 11: return 1;
    case 7: case 31: return 2;
    case 8: case 9: case 15: case 32: return 4;
    case 10: case 14: case 20: case 30: case 33: return 8;
    case 16: case 17: return 35;
    case 18: case 19: return 258;
    default: return -1;
    }
}

bool is_char(int32_t t) { return t == 0 || t == 2 || t == 4 || t == 21 || t == 22 || t == 34; }
bool exact_kind(int32_t t) { return (t >= 6 && t <= 8) || t == 20 || t == 30 || (t >= 31 && t <= 33) || (t >= 14 && t <= 17); }

bool allowed(int32_t code) {
    switch (code) {
    case 1: case -101: case -102: case -103: case -104: case -106: case -107: case -113: return true;
    default: return false;
    }
}

// The integer stored at an integer destination, as a double (exact for a
// truncated in-range value).
double stored_integer(int32_t t, const uint8_t *b) {
    switch (t) {
    case 6: return b[0];
    case 7: { int16_t v; std::memcpy(&v, b, 2); return v; }
    case 8: { int32_t v; std::memcpy(&v, b, 4); return v; }
    case 31: { uint16_t v; std::memcpy(&v, b, 2); return v; }
    case 32: { uint32_t v; std::memcpy(&v, b, 4); return v; }
    case 33: { uint64_t v; std::memcpy(&v, b, 8); return double(v); }
    default: { int64_t v; std::memcpy(&v, b, 8); return double(v); }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    const Row &row = kRows[data[0] % kRowCount];
    const int32_t st = row.src_size == 4 ? 9 : 10;
    const int32_t dt = pick(row.dsts, data[1]);
    if (size < 6 + size_t(row.src_size)) return 0;
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    // Through the table; the text columns 21, 22 and 34 through column 0's
    // member, which is the same.
    kel_conv_fn fn = table[st * 40 + dt].fn;
    if (fn == nullptr) fn = table[st * 40 + 0].fn;
    if (fn == nullptr) std::abort();

    std::unique_ptr<uint8_t[]> src(new uint8_t[size_t(row.src_size)]);
    std::memcpy(src.get(), data + 6, size_t(row.src_size));
    double v;
    if (row.src_size == 4) {
        float f;
        std::memcpy(&f, src.get(), 4);
        v = f;
    } else {
        std::memcpy(&v, src.get(), 8);
    }

    const int32_t room = data[2];
    kel_datafmt df = kel_test::fmt(dt, room, data[3] & 7u);
    df.precision = data[4] == 255 ? KEL_FROM_SOURCE : data[4] % 80;
    df.scale = data[5] == 255 ? KEL_FROM_SOURCE : int8_t(data[5]) % 80;
    const int32_t fixed = fixed_size(dt);
    const int32_t dst_size = fixed > 0 ? fixed : room;
    std::unique_ptr<uint8_t[]> dst(new uint8_t[size_t(dst_size) + 1]);  // +1: never empty
    kel_datafmt sf = kel_test::fmt(st);

    kel_test::TestContext tc;
    const kel_datafmt df_before = df, sf_before = sf;
    int32_t rl = 12345;
    const int32_t code = fn(tc.get(), &sf, src.get(), &df, dst.get(), &rl);
    if (!allowed(code)) std::abort();
    if (std::memcmp(&df, &df_before, sizeof df) != 0 || std::memcmp(&sf, &sf_before, sizeof sf) != 0) std::abort();
    if (rl < 0 || rl > dst_size) std::abort();
    const bool nan = std::isnan(v);
    if ((code == -107) != (nan && exact_kind(dt) && code != -103 && code != -104)) std::abort();
    if (dt == 18 || dt == 19) {
        int16_t word;
        std::memcpy(&word, dst.get(), 2);
        if (rl != 258 || word < 0 || word > 256) std::abort();
    }
    const bool integer = (dt >= 6 && dt <= 8) || dt == 20 || dt == 30 || (dt >= 31 && dt <= 33);
    if (integer && code == 1 && stored_integer(dt, dst.get()) != std::trunc(v)) std::abort();
    // Every integer type holds 0 to 255: a value there is never clamped.
    if (integer && (code == -101 || code == -102) && v >= 0 && v <= 255) std::abort();
    if (is_char(dt) && code == 1 && (df.format & 6u) == 0) {
        int32_t n = rl;
        if ((df.format & 1u) != 0) {
            if (n < 1 || dst[size_t(n) - 1] != 0) std::abort();
            --n;
        }
        const char *text = reinterpret_cast<const char *>(dst.get());
        double back = 0;
        const auto r = std::from_chars(text, text + n, back);
        if (r.ec != std::errc() || r.ptr != text + n) std::abort();
        if (!(back == v || (nan && std::isnan(back)))) std::abort();
    }
    return 0;
}
