// numtables.h - the exact-numeric engine's three constant tables, built at
// compile time from their rules and checked against reference rows.
//
// kByte_Power  78 rows x 34 bytes; row i is 10^i in the engine's byte form:
//              [0] byte length (1 + bytes of the minimal magnitude),
//              [1] sign 0, [2..] minimal big-endian magnitude, rest 0.
// kLen_To_Prec 35 entries; entry n-1 (n = 1..32 magnitude bytes) is the
//              largest precision d with 10^d - 1 < 256^n, i.e.
//              floor(8 n log10 2); entries 32 to 34 are 255.
// kPrec_To_Len 78 entries; entry p is 1 + the bytes of 10^p - 1 (entry 0
//              is 2, like precision 1).
#ifndef KEL_NUMTABLES_H
#define KEL_NUMTABLES_H

#include <array>
#include <cstdint>

namespace kel::num {

constexpr int32_t kPowRows = 78;
constexpr int32_t kPowCols = 34;

using PowTable = std::array<std::array<uint8_t, kPowCols>, kPowRows>;

// Big-endian magnitude of at most 33 bytes for the table builders.
struct BeNum {
    uint8_t b[33]{};  // b[32] least significant
    constexpr void mul10() {
        uint32_t carry = 0;
        for (int32_t i = 32; i >= 0; --i) {
            const uint32_t v = uint32_t(b[i]) * 10 + carry;
            b[i] = static_cast<uint8_t>(v);
            carry = v >> 8;
        }
    }
    constexpr void dec() {  // subtract 1 from a nonzero value
        for (int32_t i = 32; i >= 0; --i)
            if (b[i]-- != 0) break;
    }
    constexpr int32_t minimal_bytes() const {
        int32_t i = 0;
        while (i < 33 && b[i] == 0) ++i;
        return 33 - i;
    }
};

consteval PowTable make_byte_power() {
    PowTable t{};
    BeNum p;
    p.b[32] = 1;
    for (int32_t i = 0; i < kPowRows; ++i) {
        const int32_t n = p.minimal_bytes();
        t[i][0] = static_cast<uint8_t>(1 + n);
        t[i][1] = 0;
        for (int32_t k = 0; k < n; ++k) t[i][2 + k] = p.b[33 - n + k];
        p.mul10();
    }
    return t;
}

consteval std::array<uint8_t, 78> make_prec_to_len() {
    std::array<uint8_t, 78> t{};
    BeNum p;
    p.b[32] = 1;
    for (int32_t i = 0; i < 78; ++i) {
        BeNum m = p;
        m.dec();  // 10^i - 1
        const int32_t n = m.minimal_bytes();
        t[i] = static_cast<uint8_t>(1 + (n == 0 ? 1 : n));
        p.mul10();
    }
    return t;
}

consteval std::array<uint8_t, 35> make_len_to_prec(const PowTable &pow) {
    std::array<uint8_t, 35> t{};
    for (int32_t n = 1; n <= 32; ++n) {
        int32_t d = 0;
        // 10^d - 1 < 256^n exactly when 10^d has at most n bytes.
        while (d + 1 < kPowRows && pow[d + 1][0] - 1 <= n) ++d;
        t[n - 1] = static_cast<uint8_t>(d);
    }
    t[32] = t[33] = t[34] = 255;
    return t;
}

inline constexpr PowTable kByte_Power = make_byte_power();
inline constexpr std::array<uint8_t, 78> kPrec_To_Len = make_prec_to_len();
inline constexpr std::array<uint8_t, 35> kLen_To_Prec = make_len_to_prec(kByte_Power);

// Reference rows: the tables as the engine's stored values have always
// used them.
inline constexpr std::array<uint8_t, 35> kLen_To_Prec_Ref = {
    2,  4,  7,  9,  12, 14, 16, 19, 21, 24, 26, 28, 31, 33, 36, 38, 40, 43,
    45, 48, 50, 52, 55, 57, 60, 62, 65, 67, 69, 72, 74, 77, 255, 255, 255};
inline constexpr std::array<uint8_t, 78> kPrec_To_Len_Ref = {
    2,  2,  2,  3,  3,  4,  4,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  9,
    10, 10, 11, 11, 11, 12, 12, 13, 13, 14, 14, 14, 15, 15, 16, 16, 16, 17, 17, 18,
    18, 19, 19, 19, 20, 20, 21, 21, 21, 22, 22, 23, 23, 24, 24, 24, 25, 25, 26, 26,
    26, 27, 27, 28, 28, 28, 29, 29, 30, 30, 31, 31, 31, 32, 32, 33, 33, 33};

static_assert(kLen_To_Prec == kLen_To_Prec_Ref);
static_assert(kPrec_To_Len == kPrec_To_Len_Ref);
static_assert(kByte_Power[0][0] == 2 && kByte_Power[0][1] == 0 && kByte_Power[0][2] == 1);
static_assert(kByte_Power[3][0] == 3 && kByte_Power[3][2] == 0x03 && kByte_Power[3][3] == 0xE8);
static_assert(kByte_Power[77][0] == 33);

}  // namespace kel::num

#endif  // KEL_NUMTABLES_H
