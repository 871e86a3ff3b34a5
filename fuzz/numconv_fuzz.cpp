// Fuzzes the members whose source is an exact numeric and the exact-numeric
// arithmetic.  Input: byte 0 picks the member (over the list) or one of the
// four operations, byte 1 the source datatype (16 or 17), byte 2 the
// destination datatype (among those the member accepts), byte 3 the
// destination's room, byte 4 the format flags, bytes 5 and 6 the
// destination precision and scale (255: -2562; others as signed bytes, so
// negative ones come too), then 35 bytes of a kel_numeric (any bytes:
// precision and scale bytes outside the domain, sign bytes other than 0
// or 1, magnitudes beyond the precision), and for the operations 35 more
// for the second operand.  Source and destination are exact-size heap
// blocks, so a read or write past either is caught.
//
// Properties of a member: one of its codes; -107 exactly when the source's
// precision or scale byte is outside the domain, the result length then
// untouched; the result length within the destination (the fixed size, 0
// to the room, 2 + the used length of the new precision, 258); a varchar's
// length word that of the value's text (1 to 80); an exact-numeric result
// within its precision.  Of an operation: one of its codes; on success a
// result within its form; the same bytes when the result is the first
// operand; the comparison antisymmetric.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../tests/conv/conv_fixture.h"
#include "kel_conv.h"
#include "kel_numeric.h"

namespace {

struct Row {
    uint64_t dsts;
};
const Row kRows[] = {
#define KEL_NUMERIC_MEMBER(name, dsts, rule, below, exported) {dsts},
#include "conv/kel_members.def"
#undef KEL_NUMERIC_MEMBER
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
constexpr size_t kOps = 4;
constexpr size_t kRecord = sizeof(kel_numeric);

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
    case 16: case 17: return int32_t(kRecord);
    case 18: case 19: return 258;
    default: return -1;  // text and binary: the room
    }
}

bool valid(const kel_numeric &n) { return n.precision >= 1 && n.precision <= 77 && n.scale <= 77; }

// True when a stored value lies within its own precision.
bool within(const kel_numeric &n) {
    kel_numeric c = n;
    kel_exctnume e{};
    e.len_bytes = keln_num_getlen(c.precision);
    e.precision = c.precision;
    e.scale = c.scale;
    e.data = c.array;
    return kel__exctnume_checkprecision(&e) == 0;
}

void fuzz_op(size_t op, const uint8_t *a_bytes, const uint8_t *b_bytes) {
    using Fn = int32_t (*)(const kel_numeric *, const kel_numeric *, kel_numeric *);
    const Fn fns[kOps] = {&keln_numadd, &keln_numsub, &keln_nummul, &keln_numdivide};
    std::unique_ptr<kel_numeric> a(new kel_numeric), b(new kel_numeric), r(new kel_numeric);
    std::memcpy(a.get(), a_bytes, kRecord);
    std::memcpy(b.get(), b_bytes, kRecord);
    std::memset(r.get(), 0xEE, kRecord);
    const int32_t code = fns[op](a.get(), b.get(), r.get());
    if (code != 1 && code != -101 && code != -107 && code != -108) std::abort();
    if ((code == -107) != (!valid(*a) || !valid(*b))) std::abort();
    if (code == -108 && op != 3) std::abort();
    if (code == 1 && (!valid(*r) || !within(*r))) std::abort();
    if (code == 1 || code == -108) {
        // Into the first operand: the same answer, the same bytes.
        std::unique_ptr<kel_numeric> x(new kel_numeric);
        std::memcpy(x.get(), a_bytes, kRecord);
        if (fns[op](x.get(), b.get(), x.get()) != code) std::abort();
        if (code == 1 && std::memcmp(x.get(), r.get(), 2 + size_t(keln_num_getlen(r->precision))) != 0) std::abort();
    }
    if (valid(*a) && valid(*b) && keln_numcmp(a.get(), b.get()) != -keln_numcmp(b.get(), a.get())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 7 + kRecord) return 0;
    const size_t choice = data[0] % (kRowCount + kOps);
    if (choice >= kRowCount) {
        if (size < 7 + 2 * kRecord) return 0;
        fuzz_op(choice - kRowCount, data + 7, data + 7 + kRecord);
        return 0;
    }
    const Row &row = kRows[choice];
    const int32_t st = 16 + (data[1] & 1);
    int32_t dt = pick(row.dsts, data[2]);
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    kel_conv_fn fn = table[st * 40 + dt].fn;
    if (fn == nullptr) {  // the text destinations 21, 22 and 34: through 0
        fn = table[st * 40 + 0].fn;
        dt = 0;
    }
    if (fn == nullptr) std::abort();

    std::unique_ptr<uint8_t[]> src(new uint8_t[kRecord]);
    std::memcpy(src.get(), data + 7, kRecord);
    kel_numeric source;
    std::memcpy(&source, src.get(), kRecord);
    const int32_t room = data[3];
    kel_datafmt sf = kel_test::fmt(st, int32_t(kRecord));
    kel_datafmt df = kel_test::fmt(dt, room, data[4] & 7u);
    df.precision = data[5] == 255 ? KEL_FROM_SOURCE : int8_t(data[5]);
    df.scale = data[6] == 255 ? KEL_FROM_SOURCE : int8_t(data[6]);
    const int32_t fixed = fixed_size(dt);
    const int32_t dst_size = fixed > 0 ? fixed : room;
    std::unique_ptr<uint8_t[]> dst(new uint8_t[size_t(std::max(dst_size, 1))]);

    kel_test::TestContext tc;
    const kel_datafmt df_before = df;
    int32_t rl = 12345;
    const int32_t code = fn(tc.get(), &sf, src.get(), &df, dst.get(), &rl);
    if (std::memcmp(&df, &df_before, sizeof df) != 0) std::abort();
    switch (code) {
    case 1: case -101: case -102: case -103: case -104: case -106: case -107: case -113: break;
    default: std::abort();
    }
    if ((code == -107) != !valid(source)) std::abort();
    if (rl == 12345) {
        if (code != -103 && code != -104 && code != -107) std::abort();
        return 0;
    }
    if (rl < 0 || rl > std::max(dst_size, 0)) std::abort();
    if (dt == 16 || dt == 17) {
        kel_numeric out;
        std::memcpy(&out, dst.get(), kRecord);
        if (rl != 2 + keln_num_getlen(out.precision)) std::abort();
        if ((code == 1 || code == -113) && !within(out)) std::abort();
    }
    if (dt == 18) {
        int16_t word;
        std::memcpy(&word, dst.get(), 2);
        if (rl != 258 || word < 1 || word > KEL_NUM_TEXT_MAX) std::abort();
    }
    if (dt == 19) {
        int16_t word;
        std::memcpy(&word, dst.get(), 2);
        if (rl != 258 || word != 33) std::abort();
    }
    return 0;
}
