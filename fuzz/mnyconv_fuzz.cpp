// Fuzzes the members whose source is 4- or 8-byte money.  Input: byte 0
// picks the member (over the list), byte 1 its destination datatype (among
// those it accepts), byte 2 the destination's room, byte 3 the format
// flags, bytes 4 and 5 the precision and scale (signed; 127: -2562), the
// rest the source value, copied into an exact-size block (any bytes are a
// money value).  The destination is an exact-size heap block, so a write
// past it is caught.
//
// Properties: every call returns one of the family's codes and leaves the
// destination format as it was; the result length matches the code: the
// fixed size of a number destination (35 for an exact numeric, also after
// -103 and -104; 0 only with -105 from ui8), 258 for a varchar or
// varbinary, at most the room for text and binary; a character result that
// fits is money text (an optional '-', digits, '.', 1 to 4 digits), and
// with four decimals it reads back as the source value; a varchar holds
// the text with two decimals, without a NUL.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../tests/conv/conv_fixture.h"
#include "kel_conv.h"
#include "kel_money.h"
#include "kel_numeric.h"

namespace {

struct Row {
    uint64_t srcs, dsts;
};
#define KEL_MNY_MEMBER(name, source, srcs, dsts, rule, below, exported) {srcs, dsts},
const Row kRows[] = {
#include "conv/kel_members.def"
};
#undef KEL_MNY_MEMBER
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
    case 8: case 9: case 15: case 32: return 4;
    case 10: case 14: case 20: case 30: case 33: return 8;
    case 16: case 17: return 35;
    case 18: case 19: return 258;
    default: return -1;  // text and binary: the room
    }
}

bool allowed(int32_t code) {
    switch (code) {
    case 1: case -101: case -103: case -104: case -105: case -106: case -113: return true;
    default: return false;
    }
}

bool is_char(int32_t t) { return t == 0 || t == 2 || t == 4 || t == 21 || t == 22 || t == 34; }

// Whether text[0, n) is money text with `decimals` digits after the point.
bool money_text(const uint8_t *text, int32_t n, int32_t decimals) {
    int32_t i = 0;
    if (i < n && text[i] == '-') ++i;
    const int32_t digits_from = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits_from || i >= n || text[i] != '.') return false;
    if (i - digits_from > 1 && text[digits_from] == '0') return false;  // no leading zeros
    ++i;
    const int32_t fraction_from = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    return i == n && i - fraction_from == decimals;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6 || size > 64) return 0;
    const Row &row = kRows[data[0] % kRowCount];
    const int32_t st = pick(row.srcs, 0);
    const int32_t dt = pick(row.dsts, data[1]);
    const int32_t src_size = st == 15 ? 4 : 8;
    if (size - 6 < size_t(src_size)) return 0;
    std::unique_ptr<uint8_t[]> src(new uint8_t[size_t(src_size)]);
    std::memcpy(src.get(), data + 6, size_t(src_size));
    kel_mny value;
    if (st == 15) {
        kel_mny4 m4;
        std::memcpy(&m4, src.get(), 4);
        kel__mny4tomny(&m4, &value);
    } else {
        std::memcpy(&value, src.get(), 8);
    }

    const int32_t room = data[2];
    kel_datafmt df = kel_test::fmt(dt, room, data[3] & 7u);
    df.precision = int8_t(data[4]) == 127 ? KEL_FROM_SOURCE : int8_t(data[4]);
    df.scale = int8_t(data[5]) == 127 ? KEL_FROM_SOURCE : int8_t(data[5]);
    const int32_t fixed = fixed_size(dt);
    const int32_t dst_size = fixed > 0 ? fixed : room;
    std::unique_ptr<uint8_t[]> dst(new uint8_t[size_t(std::max(dst_size, 1))]);

    const kel_datafmt sf = kel_test::fmt(st, 0);
    kel_test::TestContext tc;
    const kel_datafmt df_before = df;
    int32_t rl = 12345;
    const kel_conv_fn fn = [&] {
        const kel_conv_cell *table = nullptr;
        uint32_t dim = 0;
        kel__conv_builtin_table(&table, &dim);
        // The character destinations 21, 22 and 34 have no cell: the
        // member of column 0 is the same function.
        return table[st * 40 + (is_char(dt) ? 0 : dt)].fn;
    }();
    if (fn == nullptr) std::abort();
    const int32_t code = fn(tc.get(), &sf, src.get(), &df, dst.get(), &rl);
    if (!allowed(code)) std::abort();
    if (std::memcmp(&df, &df_before, sizeof df) != 0) std::abort();

    if (code == -105) {
        // ui8 of a negative value: 0 stored, result length 0.
        uint64_t got;
        std::memcpy(&got, dst.get(), 8);
        if (dt != 33 || value.high >= 0 || rl != 0 || got != 0) std::abort();
        return 0;
    }
    if (fixed > 0) {
        if (rl != fixed) std::abort();
        if (dt == 18) {
            int16_t word;
            std::memcpy(&word, dst.get(), 2);
            if (code != 1 || !money_text(dst.get() + 2, word, 2)) std::abort();
        }
        return 0;
    }
    if (rl < 0 || rl > room) std::abort();
    if (!is_char(dt)) return 0;  // binary: -113 only when the room is short
    if (code == -101) {
        if (rl != room) std::abort();
        return 0;
    }
    if (code != 1 || (df.format & (KEL_FMT_PADZERO | KEL_FMT_PADBLANK)) != 0) return 0;
    const int32_t n = rl - ((df.format & KEL_FMT_NULLTERM) != 0 ? 1 : 0);
    const int32_t decimals = df.precision <= 0 ? 2 : std::min(df.precision, 4);
    if (n < 0 || !money_text(dst.get(), n, decimals)) std::abort();
    if ((df.format & KEL_FMT_NULLTERM) != 0 && dst[size_t(n)] != 0) std::abort();
    if (decimals == 4) {
        kel_mny back;
        if (kel__mnyfromchar_mb(&back, reinterpret_cast<const char *>(dst.get()), n, 0, nullptr) != KEL_MNY_OK ||
            back.high != value.high || back.low != value.low)
            std::abort();
    }
    return 0;
}
