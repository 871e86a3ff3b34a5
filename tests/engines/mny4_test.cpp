// 4-byte money: arithmetic and its overflow at -214748.3648 and
// 214748.3647, widening and narrowing, integer, float and text conversions,
// and the public interface's codes.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "kel_charset_fixture.h"
#include "kel_money.h"

namespace {

// Money is held as a count of ten-thousandths, so the 32-bit limits are also the limits of the
// amount.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();  // 214748.3647
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();  // -214748.3648
// Lets a case tell a destination that was left alone from one that was set to zero.
constexpr int32_t kKeep = 4242;                                // a destination's earlier value

// Takes the raw count and not an amount: m4(25000) is 2.5.
kel_mny4 m4(int32_t c) { return kel_mny4{c}; }

// The public calls return 1 on success, -101 on overflow and -108 on division by zero. A failure
// sets the destination to zero, except in negation, which leaves it as it was. Products are scaled
// back by 10000 and rounded, so 3 x 5000 / 10000 = 1.5 gives 2, while quotients are cut off.
TEST(Money4, PublicArithmetic) {
    struct Case { int n; char op; int32_t a, b; int32_t code; int32_t out; };
    const Case cases[] = {
        {1, '+', kMax, 1, -101, 0},
        {2, '+', kMin, -1, -101, 0},
        {3, '+', kMax, kMin, 1, -1},
        {4, '-', kMin, 1, -101, 0},
        {5, '-', 0, kMin, -101, 0},
        {6, '-', -1, kMax, 1, kMin},
        {7, 'm', kMin, 0, -101, kKeep},      // negation of the smallest: untouched
        {8, 'm', kMax, 0, 1, -kMax},
        {9, '*', 4000000, 6000000, -101, 0},  // 400 x 600 = 240000 does not fit
        {10, '*', 3, 5000, 1, 2},             // 0.0003 x 0.5 = 0.00015: half up
        {11, '*', -3, 5000, 1, -2},
        {12, '*', kMax, 10000, 1, kMax},
        {13, '*', kMin, -10000, -101, 0},
        {14, '/', 10000, 30000, 1, 3333},     // truncated towards zero
        {15, '/', -10000, 30000, 1, -3333},
        {16, '/', 10000, 0, -108, 0},
        {17, '/', kMin, -1, -101, 0},         // 2147483648 x 10^4 fits 8 bytes only
        {18, '/', kMin, 10000, 1, kMin},
    };
    for (const Case &c : cases) {
        kel_mny4 a = m4(c.a), b = m4(c.b), d = m4(kKeep);
        // No case expects 0, so an operation letter that the switch does not handle fails the
        // check.
        int32_t code = 0;
        switch (c.op) {
        case '+': code = keln_mny4add(&a, &b, &d); break;
        case '-': code = keln_mny4sub(&a, &b, &d); break;
        case 'm': code = keln_mny4minus(&a, &d); break;
        case '*': code = keln_mny4mul(&a, &b, &d); break;
        case '/': code = keln_mny4divide(&a, &b, &d); break;
        }
        EXPECT_EQ(code, c.code) << "case " << c.n;
        EXPECT_EQ(d.count, c.out) << "case " << c.n;
    }
    // The destination may be an operand, also when the result overflows.
    kel_mny4 a = m4(kMax), one = m4(1);
    // The failing call zeroes its destination, so when that is also an operand the operand's old
    // value is lost.
    EXPECT_EQ(keln_mny4add(&a, &one, &a), -101);
    EXPECT_EQ(a.count, 0);
    a = m4(5);
    // The internal subtraction returns 0 for success, where the public calls return 1. The two
    // kinds of result must not be tested alike.
    EXPECT_EQ(kel__mnysub4(&a, &a, &a), 0);
    EXPECT_EQ(a.count, 0);
    kel_mny4 x = m4(7), y = m4(3);
    EXPECT_EQ(kel__mnyrem4(&x, &y, &a), 1);
    EXPECT_EQ(a.count, 0);
}

TEST(Money4, CompareCopyZero) {
    kel_mny4 a = m4(-1), b = m4(1), z = m4(99);
    EXPECT_EQ(keln_mny4cmp(&a, &b), -1);
    EXPECT_EQ(keln_mny4cmp(&b, &a), 1);
    EXPECT_EQ(keln_mny4cmp(&a, &a), 0);
    // The difference of these two does not fit 32 bits. A comparison made by subtracting would
    // wrap and could report the wrong order.
    kel_mny4 lo = m4(kMin), hi = m4(kMax);
    EXPECT_EQ(keln_mny4cmp(&lo, &hi), -1);
    // The source comes first and the destination second, so b takes the value of a.
    EXPECT_EQ(keln_mny4copy(&a, &b), 1);
    EXPECT_EQ(b.count, -1);
    EXPECT_EQ(keln_mny4zero(&z), &z);
    EXPECT_EQ(z.count, 0);
}

// Narrowing returns 4, the size of the result in bytes, or -1 after clamping to the nearer limit.
// Case 6 has a low word of 0, so a check that ignored the high word would accept it as zero.
TEST(Money4, WidenAndNarrow) {
    struct Case { int n; int64_t wide; int32_t code; int32_t out; };
    const Case cases[] = {
        {1, -1, 4, -1},
        {2, kMax, 4, kMax},
        {3, kMin, 4, kMin},
        {4, int64_t(kMax) + 1, -1, kMax},
        {5, int64_t(kMin) - 1, -1, kMin},
        {6, int64_t(1) << 32, -1, kMax},      // low word 0, high word 1
        {7, -(int64_t(1) << 32), -1, kMin},
    };
    for (const Case &c : cases) {
        // Splits the value as unsigned bits, because the structure holds a signed high word and an
        // unsigned low word. For example, -1 becomes high -1 and low 0xFFFFFFFF.
        const auto bits = static_cast<uint64_t>(c.wide);
        const kel_mny w{static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)), static_cast<uint32_t>(bits)};
        kel_mny4 d = m4(kKeep);
        EXPECT_EQ(kel__mnytomny4(&w, &d), c.code) << "case " << c.n;
        EXPECT_EQ(d.count, c.out) << "case " << c.n;
    }
    kel_mny w{};
    const kel_mny4 neg = m4(kMin);
    // Widening must extend the sign: with a high word of 0 the same low word would read as
    // +214748.3648.
    kel__mny4tomny(&neg, &w);
    EXPECT_EQ(w.high, -1);
    EXPECT_EQ(w.low, 0x80000000u);
}

// Here the destination is the first argument, 0 means success and 1 means the result was clamped.
// 214749 x 10000 = 2147490000 is above the limit and gives kMax. A value that already fails in the
// 8-byte step is clamped by its sign as well.
TEST(Money4, Integers) {
    struct Case { int n; char type; int64_t value; int32_t code; int32_t out; };
    const Case cases[] = {
        {1, 'i', 214749, 1, kMax},
        {2, 'i', -214748, 0, -2147480000},
        {3, 'i', -214749, 1, kMin},
        {4, 'I', std::numeric_limits<int64_t>::min(), 1, kMin},  // fails in the 8-byte step
        {5, 'I', 214748, 0, 2147480000},
        {6, 'u', 4000000000, 1, kMax},
        {7, 'U', -1, 1, kMax},  // 2^64 - 1
        {8, 'U', 3, 0, 30000},
    };
    for (const Case &c : cases) {
        kel_mny4 d = m4(kKeep);
        int32_t code = -9;
        switch (c.type) {
        case 'i': { const auto v = int32_t(c.value); code = kel__i4tomny4(&d, &v); break; }
        case 'I': { const int64_t v = c.value; code = kel__i8tomny4(&d, &v); break; }
        case 'u': { const auto v = uint32_t(c.value); code = kel__ui4tomny4(&d, &v); break; }
        case 'U': { const auto v = uint64_t(c.value); code = kel__ui8tomny4(&d, &v); break; }
        }
        EXPECT_EQ(code, c.code) << "case " << c.n;
        EXPECT_EQ(d.count, c.out) << "case " << c.n;
    }
    // Out of money: rounded half away from zero.
    const kel_mny4 p = m4(25000), n = m4(-25000), low = m4(24999), tiny = m4(-1), top = m4(kMin);
    int32_t i4 = 0;
    int64_t i8 = 0;
    // The unsigned results start at 77 to show that a refused negative amount leaves them
    // unwritten.
    uint32_t u4 = 77;
    uint64_t u8 = 77;
    EXPECT_EQ(kel__mny4toi4(&p, &i4), 0);
    EXPECT_EQ(i4, 3);
    EXPECT_EQ(kel__mny4toi4(&n, &i4), 0);
    EXPECT_EQ(i4, -3);
    EXPECT_EQ(kel__mny4toi8(&low, &i8), 0);
    EXPECT_EQ(i8, 2);
    EXPECT_EQ(kel__mny4toi8(&top, &i8), 0);
    EXPECT_EQ(i8, -214748);
    // -0.0001 would round to 0, yet it is refused: the sign is judged before rounding.
    EXPECT_EQ(kel__mny4toui4(&tiny, &u4), 1);
    EXPECT_EQ(u4, 77u);
    EXPECT_EQ(kel__mny4toui8(&tiny, &u8), 1);
    EXPECT_EQ(u8, 77u);
    EXPECT_EQ(kel__mny4toui8(&p, &u8), 0);
    EXPECT_EQ(u8, 3u);
}

// Success returns 4 and overflow -1, but the stored value depends on how far off the input is.
// Beyond 4 bytes it is the nearer limit; beyond 8 bytes it is zero. The integer conversions clamp
// in both situations.
TEST(Money4, Floats) {
    struct Case { int n; double value; int32_t code; int32_t out; };
    const Case cases[] = {
        {1, 214749.0, -1, kMax},    // beyond 4 bytes: clamped
        {2, -214749.0, -1, kMin},
        {3, 1e20, -1, 0},           // beyond 8 bytes: zero
        {4, -1e20, -1, 0},
        {5, 1.23456, 4, 12346},
        {6, -1.23456, 4, -12346},
        {7, 214748.3647, 4, kMax},
        {8, -214748.3648, 4, kMin},
        {9, 0.00004, 4, 0},
    };
    for (const Case &c : cases) {
        kel_mny4 d = m4(kKeep);
        EXPECT_EQ(kel__flt8tomny4(&c.value, 8, &d, 0), c.code) << "case " << c.n;
        EXPECT_EQ(d.count, c.out) << "case " << c.n;
    }
    kel_mny4 d = m4(kKeep);
    // A null source counts as zero money and reports success. A length of 0 does the same even
    // with a valid pointer.
    EXPECT_EQ(kel__flt8tomny4(nullptr, 8, &d, 0), 4);
    EXPECT_EQ(d.count, 0);
    const double one = 1.0;
    d = m4(kKeep);
    EXPECT_EQ(kel__flt8tomny4(&one, 0, &d, 0), 4);
    EXPECT_EQ(d.count, 0);
    const float f = 1.5f, fbig = 3e5f;
    EXPECT_EQ(kel__flt4tomny4(&f, 4, &d, 0), 4);
    EXPECT_EQ(d.count, 15000);
    EXPECT_EQ(kel__flt4tomny4(&fbig, 4, &d, 0), -1);
    EXPECT_EQ(d.count, kMax);
    d = m4(kKeep);
    EXPECT_EQ(kel__flt4tomny4(nullptr, 4, &d, 0), 4);
    EXPECT_EQ(d.count, 0);

    const kel_mny4 m = m4(-12345);
    double x = 0;
    float y = 0;
    EXPECT_EQ(kel__mny4toflt8(&m, &x), 8);
    // Compares exactly, so the conversion must give the very same floating-point value as the
    // literal. The return value is the size of the type written.
    EXPECT_EQ(x, -1.2345);
    EXPECT_EQ(kel__mny4toflt4(&m, &y), 4);
    EXPECT_EQ(y, -1.2345f);
}

TEST(Money4, Text) {
    char buf[16];
    const kel_mny4 lo = m4(kMin), hi = m4(kMax);
    // The text is placed at the end of the buffer and the returned pointer marks its first
    // character. There is no terminator to rely on, so the string is built from that pointer up to
    // the buffer's end.
    const char *p = kel__mny4tochar(&lo, buf, sizeof buf, KEL_MNY_GROUP | KEL_MNY_DECIMALS(4));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, static_cast<const char *>(buf + sizeof buf)), "-214,748.3648");
    p = kel__mny4tochar(&hi, buf, sizeof buf, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, static_cast<const char *>(buf + sizeof buf)), "214748.36");
    EXPECT_EQ(kel__mny4tochar(&hi, buf, 8, 0), nullptr);  // "214748.36" needs 9

    // The cases keep pointers taken from this descriptor, so it has to outlive them.
    const kel_test::SjisDescriptor sjis;
    // Code 1 covers two outcomes: beyond 4 bytes the destination is clamped, beyond 8 bytes it is
    // untouched. Code 2 is text that cannot be read as money, again untouched. In case 4 the fifth
    // decimal rounds the count to -2147483649, one past the limit; cutting it off would have
    // fitted.
    struct Case { int n; std::string text; const kel_char_attrib *attr; int32_t code; int32_t out; };
    const Case cases[] = {
        {1, "214748.3647", nullptr, 0, kMax},
        {2, "-214748.3648", nullptr, 0, kMin},
        {3, "214748.3648", nullptr, 1, kMax},     // beyond 4 bytes: clamped
        {4, "-214,748.36485", nullptr, 1, kMin},
        {5, "922337203685478", nullptr, 1, kKeep},  // beyond 8 bytes: untouched
        {6, "12a", nullptr, 2, kKeep},
        {7, "\x81\x8f\x82\x50\x81\x44\x82\x54", sjis.get(), 0, 15000},  // full-width yen 1.5
        {8, "\x81\x7c\x82\x51\x82", sjis.get(), 2, kKeep},                // cut at the end
    };
    for (const Case &c : cases) {
        const std::string copy = c.text;
        kel_mny4 d = m4(kKeep);
        // The length is given in bytes, not characters, so the four double-byte characters of case
        // 7 count as 8.
        EXPECT_EQ(kel__mny4fromchar_mb(&d, copy.data(), int32_t(copy.size()), 0, c.attr), c.code) << "case " << c.n;
        EXPECT_EQ(d.count, c.out) << "case " << c.n;
    }
}

}  // namespace
