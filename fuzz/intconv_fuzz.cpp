// Fuzzes the members whose source is an integer, the bit, binary or
// varbinary.  Input: byte 0 picks the member (over the list), byte 1 its
// source datatype and byte 2 its destination datatype (among those it
// accepts), byte 3 the destination's room (negative rooms only for text
// destinations of integers, which take them), byte 4 the format flags,
// bytes 5 and 6 the precision and scale (255: -2562), the rest the source
// value in an exact-size copy (a varbinary in a 258-byte record, its length
// word from the input).  The destination is an exact-size heap block, so a
// write past it is caught.
//
// Properties: every call returns one of the family's codes; the result
// length lies within the destination (0 to the room, the fixed size, 258);
// a varchar or varbinary result has a length word of 0 to 256; a source
// byte of the bit other than 0 or 1 leaves the result length untouched; a
// refused varbinary length word gives -105 and result length 0.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../tests/conv/conv_fixture.h"
#include "kel_conv.h"
#include "kel_numeric.h"

namespace {

struct Row {
    uint64_t srcs, dsts;
    int32_t src_size;  // an integer's size; 0 for binary, -1 for varbinary
};
#define KEL_NUM_MEMBER(name, source, srcs, dsts, rule, below, sentinel, text, exported) \
    {srcs, dsts, source},
#define I1 1
#define I2 2
#define I4 4
#define I8 8
#define UI2 2
#define UI4 4
#define UI8 8
#define BIT 1
#define BIN 0
#define VARBIN -1
#define KEL_BIN_MEMBER(name, source, dsts, rule, size, exported) \
    {source == 0 ? (KEL_DT(1) | KEL_DT(3) | KEL_DT(5)) : KEL_DT(19), dsts, source},
const Row kRows[] = {
#include "conv/kel_members.def"
};
#undef KEL_NUM_MEMBER
#undef KEL_BIN_MEMBER
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

// The n-th (mod count) datatype of a mask.
int32_t pick(uint64_t mask, uint8_t n) {
    const int count = __builtin_popcountll(mask);
    int k = n % count;
    for (int t = 0; t < 64; ++t)
        if ((mask >> t & 1) != 0 && k-- == 0) return t;
    return -1;
}

int32_t fixed_size(int32_t t) {
    switch (t) {
    case 6: case 11: return 1;
    case 7: case 31: return 2;
    case 8: case 9: case 13: case 15: case 27: case 28: case 32: return 4;
    case 10: case 12: case 14: case 20: case 30: case 33: case 35: case 36: return 8;
    case 16: case 17: return 35;
    case 18: case 19: return 258;
    default: return -1;  // text and binary: the room
    }
}

bool allowed(int32_t code) {
    switch (code) {
    case 1: case -101: case -102: case -103: case -104: case -105: case -106: case -107: case -113: return true;
    default: return false;
    }
}

bool is_char(int32_t t) { return t == 0 || t == 2 || t == 4 || t == 21 || t == 22 || t == 34; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 7 || size > 600) return 0;
    const Row &row = kRows[data[0] % kRowCount];
    const int32_t st = pick(row.srcs, data[1]);
    const int32_t dt = pick(row.dsts, data[2]);
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    // Through the table; the text cells of 21, 22 and 34 and the cells an i8
    // member shares with row 20 are reached through the first row instead.
    kel_conv_fn fn = table[st * 40 + dt].fn;
    if (fn == nullptr) fn = table[st * 40 + 0].fn;
    if (fn == nullptr) return 0;
    const int32_t dst_type = table[st * 40 + dt].fn != nullptr ? dt : 0;

    const std::vector<uint8_t> value(data + 7, data + size);
    int32_t room = data[3];
    if (is_char(dst_type) && row.src_size > 0) room = int8_t(data[3]);
    if (row.src_size <= 0 && is_char(dst_type)) room = 2 * data[3];

    kel_datafmt sf = kel_test::fmt(st, 0);
    std::unique_ptr<uint8_t[]> src;
    if (row.src_size > 0) {
        if (value.size() < size_t(row.src_size)) return 0;
        src.reset(new uint8_t[size_t(row.src_size)]);
        std::memcpy(src.get(), value.data(), size_t(row.src_size));
    } else if (row.src_size == 0) {
        if (value.empty()) return 0;
        src.reset(new uint8_t[value.size()]);
        std::memcpy(src.get(), value.data(), value.size());
        sf.maxlength = int32_t(value.size());
    } else {
        if (value.size() < 2) return 0;
        src.reset(new uint8_t[sizeof(kel_varbinary)]());
        std::memcpy(src.get(), value.data(), std::min(value.size(), sizeof(kel_varbinary)));
    }

    kel_datafmt df = kel_test::fmt(dst_type, room, data[4] & 7u);
    df.precision = data[5] == 255 ? KEL_FROM_SOURCE : data[5] % 80;
    df.scale = data[6] == 255 ? KEL_FROM_SOURCE : int8_t(data[6]) % 80;
    const int32_t fixed = fixed_size(dst_type);
    const int32_t dst_size = fixed > 0 ? fixed : std::max(room, 0);
    std::unique_ptr<uint8_t[]> dst(new uint8_t[size_t(dst_size)]);

    kel_test::TestContext tc;
    const kel_datafmt df_before = df;
    int32_t rl = 12345;
    const int32_t code = fn(tc.get(), &sf, src.get(), &df, dst.get(), &rl);
    if (!allowed(code)) std::abort();
    if (std::memcmp(&df, &df_before, sizeof df) != 0) std::abort();
    if (row.srcs == (uint64_t(1) << 11) && src[0] > 1) {
        if (code != -107 || rl != 12345) std::abort();
        return 0;
    }
    if (rl == 12345) {
        // Only the refusals that write nothing leave it.
        if (code != -103 && code != -104 && code != -107) std::abort();
        return 0;
    }
    if (rl < 0 || rl > dst_size) std::abort();
    if (code == -105) {
        if (row.src_size != -1 || rl != 0) std::abort();
        return 0;
    }
    if (dst_type == 18 || dst_type == 19) {
        int16_t word;
        std::memcpy(&word, dst.get(), 2);
        if (rl != 258 || word < 0 || word > 256) std::abort();
    }
    return 0;
}
