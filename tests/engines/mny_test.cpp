// 8-byte money: arithmetic at its limits, scaling, integer and float
// conversions, and the public interface's codes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "kel_money.h"

namespace {

// Checks the 8-byte money functions by treating a value as one signed 64-bit count of
// ten-thousandths, so 10000 stands for 1. Two helpers convert between that count and the high and
// low words of the structure. Most tests walk a table of inputs, expected codes and expected
// counts, and print the row number when a check fails. Destinations usually start with a marker
// value, so a row can tell a result that was written as zero from one left alone. Success codes
// differ between functions: keln_mnyadd gives 1, kel__mnyadd gives 0, and the float conversions
// give a byte size.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Splits the count through uint64_t, so a negative one is shifted as plain bits: -1 becomes high
// -1 and low 0xFFFFFFFF.
kel_mny mny(int64_t count) {
    const auto bits = static_cast<uint64_t>(count);
    return kel_mny{static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)), static_cast<uint32_t>(bits)};
}

// The inverse of mny(): the low word joins as unsigned bits, so high 1 with low 0 gives
// 4294967296.
int64_t count(const kel_mny &m) {
    return static_cast<int64_t>((uint64_t(uint32_t(m.high)) << 32) | m.low);
}

TEST(Money, LayoutAndLimits) {
    kel_mny m;
    keln_mnymaxpos(&m);
    EXPECT_EQ(m.high, 0x7FFFFFFF);
    EXPECT_EQ(m.low, 0xFFFFFFFFu);
    keln_mnymaxneg(&m);
    EXPECT_EQ(static_cast<uint32_t>(m.high), 0x80000000u);
    EXPECT_EQ(m.low, 0u);
    EXPECT_EQ(keln_mnyzero(&m), &m);
    EXPECT_EQ(count(m), 0);
}

TEST(Money, AddSubIncDecMinus) {
    struct Case { int n; char op; int64_t a, b; int32_t code; int64_t out; };
    // Overflow gives -101 throughout, but what is stored depends on the operation: add and
    // subtract store 0, increment and decrement wrap to the opposite limit, and negating kMin
    // stores kMin again. Rows 7, 8 and 15 carry or borrow across the boundary between the two
    // words.
    const Case cases[] = {
        {1, '+', kMax, 1, -101, 0},        {2, '+', kMin, -1, -101, 0},   {3, '+', kMax, kMin, 1, -1},
        {4, '-', kMin, 1, -101, 0},        {5, '-', 0, kMin, -101, 0},    {6, '-', -1, kMax, 1, kMin},
        {7, '+', 0xFFFFFFFF, 1, 1, 0x100000000}, {8, '-', 0x100000000, 1, 1, 0xFFFFFFFF},
        {9, 'i', kMax, 0, -101, kMin},     {10, 'i', -1, 0, 1, 0},         {11, 'd', kMin, 0, -101, kMax},
        {12, 'd', 0, 0, 1, -1},            {13, 'm', kMin, 0, -101, kMin}, {14, 'm', kMax, 0, 1, -kMax},
        {15, 'm', 0x100000000, 0, 1, -0x100000000},
    };
    for (const Case &c : cases) {
        kel_mny a = mny(c.a), b = mny(c.b), d = mny(12345);
        int32_t code = 0;
        switch (c.op) {
        case '+': code = keln_mnyadd(&a, &b, &d); break;
        case '-': code = keln_mnysub(&a, &b, &d); break;
        // Increment and decrement work in place, so the result is copied to d for the shared
        // checks below.
        case 'i': code = keln_mnyinc(&a), d = a; break;
        case 'd': code = keln_mnydec(&a), d = a; break;
        case 'm': code = keln_mnyminus(&a, &d); break;
        }
        EXPECT_EQ(code, c.code) << "case " << c.n;
        EXPECT_EQ(count(d), c.out) << "case " << c.n;
    }
    kel_mny a = mny(5), b = mny(7);
    EXPECT_EQ(kel__mnyadd(&a, &b, &a), 0);  // the destination may be an operand
    EXPECT_EQ(count(a), 12);
    EXPECT_EQ(keln_mnycmp(&a, &b), 1);
    // The high words must compare as signed, or -1 would rank above 1. The pair big and p is
    // decided by high word 1 against 0, whatever the low words hold.
    kel_mny n = mny(-1), p = mny(1), big = mny(0x1FFFFFFFF);
    EXPECT_EQ(keln_mnycmp(&n, &p), -1);
    EXPECT_EQ(keln_mnycmp(&big, &p), 1);
    EXPECT_EQ(keln_mnycmp(&p, &p), 0);
    // The copy runs from the first argument to the second, so p takes the -1 of n.
    EXPECT_EQ(keln_mnycopy(&n, &p), 1);
    EXPECT_EQ(count(p), -1);
}

TEST(Money, MultiplyAndDivide) {
    struct Case { int n; char op; int64_t a, b; int32_t code; int64_t out; };
    const int64_t keep = 424242;
    // A product is a x b / 10000 and a quotient a x 10000 / b, in counts. Row 1 gives 150015000 /
    // 10000 = 15001.5, hence 15002; row 8 gives 1000000000 / 30000 = 33333.3, hence 33333.
    const Case cases[] = {
        {1, '*', 10001, 15000, 1, 15002},   // 1.0001 x 1.5 = 1.50015: half away from zero
        {2, '*', -10001, 15000, 1, -15002},
        {3, '*', 10001, 14999, 1, 15000},   // 1.50004999
        {4, '*', 0, kMin, 1, 0},
        {5, '*', kMin, 10000, 1, kMin},     // the smallest value times one
        {6, '*', kMin, -10000, -101, keep}, // out of range: destination as it was
        {7, '*', kMax, 20000, -101, keep},
        {8, '/', 100000, 30000, 1, 33333},  // 10 / 3
        {9, '/', -100000, 30000, 1, -33333},
        {10, '/', 10000, 0, -108, 0},
        {11, '/', kMin, 10000, 1, kMin},
        {12, '/', kMin, -10000, -101, keep},  // 19 digits, beyond the range: untouched
        {13, '/', kMax, 1, -101, 0},          // more than 19 digits: zeroed
        {14, '/', 1, 30000, 1, 0},
        {15, '/', -9223372036854775807, 10000, 1, -9223372036854775807},
    };
    for (const Case &c : cases) {
        kel_mny a = mny(c.a), b = mny(c.b), d = mny(keep);
        const int32_t code = c.op == '*' ? keln_mnymul(&a, &b, &d) : keln_mnydivide(&a, &b, &d);
        EXPECT_EQ(code, c.code) << "case " << c.n;
        EXPECT_EQ(count(d), c.out) << "case " << c.n;
    }
    kel_mny a = mny(1), b = mny(1), d = mny(9);
    EXPECT_EQ(kel__mnyrem(&a, &b, &d), 1);
    EXPECT_EQ(count(d), 9);
}

TEST(Money, ScaleAndDown) {
    struct Case { int n; int64_t in; uint32_t mul; int32_t add; int32_t code; int64_t out; };
    // The addend moves a negative count away from zero: -5 x 10000 with 3 gives -50003. With
    // multiplier 0 the signed addend itself is the result, as in row 3. Row 5 fails even with
    // multiplier 1, because the magnitude of kMin is 2^63.
    const Case cases[] = {
        {1, 5, 10000, 0, 1, 50000},   {2, -5, 10000, 3, 1, -50003}, {3, 9, 0, -7, 1, -7},
        {4, 922337203685478, 10000, 0, -101, 922337203685478},  // unchanged on overflow
        {5, kMin, 1, 0, -101, kMin},  {6, 1, 1, -1, 1, 4294967296},  // a negative addend counts as +2^32 - 1
        {7, 0x100000000, 0x7FFFFFFF, 0, 1, 0x7FFFFFFF00000000},
    };
    for (const Case &c : cases) {
        kel_mny m = mny(c.in);
        EXPECT_EQ(keln_mnyscale(&m, c.mul, c.add), c.code) << "case " << c.n;
        EXPECT_EQ(count(m), c.out) << "case " << c.n;
    }
    kel_mny m = mny(0x7FFFFFFF00000000);
    EXPECT_EQ(kel__mnyscale(&m, 2, 0), 1);  // magnitude reaches 2^63
    EXPECT_EQ(count(m), 0x7FFFFFFF00000000);

    struct Down { int n; int64_t in; uint32_t div; int32_t rem; int64_t out; };
    // Only the low 16 bits of the divisor count: 65536 acts as 0 and 65546 as 10. A zero divisor
    // returns 0 and keeps the value. The remainder is that of the magnitude, so it is positive for
    // negative values too.
    const Down downs[] = {
        {1, 100007, 10, 7, 10000}, {2, -100007, 10, 7, -10000}, {3, 5, 0, 0, 5},
        {4, kMin, 10000, 5808, -922337203685477}, {5, 123, 65536, 0, 123}, {6, 123, 65546, 3, 12},
        {7, kMin, 1, 0, kMin},
    };
    for (const Down &c : downs) {
        kel_mny d = mny(c.in);
        EXPECT_EQ(keln_mnydown(&d, c.div), c.rem) << "case " << c.n;
        EXPECT_EQ(count(d), c.out) << "case " << c.n;
    }
}

TEST(Money, Integers) {
    kel_mny m;
    const int32_t i4 = INT32_MIN;
    EXPECT_EQ(kel__i4tomny(&m, &i4), 0);
    EXPECT_EQ(count(m), int64_t(INT32_MIN) * 10000);
    const uint32_t u4 = UINT32_MAX;
    EXPECT_EQ(kel__ui4tomny(&m, &u4), 0);
    EXPECT_EQ(count(m), int64_t(UINT32_MAX) * 10000);
    // 922337203685477 is the largest whole amount that fits once multiplied by 10000; one more
    // passes kMax.
    const int64_t i8ok = -922337203685477, i8big = 922337203685478;
    EXPECT_EQ(kel__i8tomny(&m, &i8ok), 0);
    EXPECT_EQ(count(m), -9223372036854770000);
    EXPECT_EQ(kel__i8tomny(&m, &i8big), 1);
    EXPECT_EQ(count(m), i8big);  // the integer itself, unscaled
    const uint64_t u8huge = UINT64_MAX, u8ok = 7;
    EXPECT_EQ(kel__ui8tomny(&m, &u8huge), 1);
    EXPECT_EQ(count(m), kMax);
    EXPECT_EQ(kel__ui8tomny(&m, &u8ok), 0);
    EXPECT_EQ(count(m), 70000);

    struct Case { int n; int64_t in; int32_t c4; int32_t v4; int32_t cu4; uint32_t vu4; int64_t v8; int32_t cu8; uint64_t vu8; };
    const uint32_t untouched = 99;
    // Halves round away from zero, so 2.5 becomes 3. Signed results out of range are clamped with
    // code 1. The unsigned conversions clamp only at the top: a negative input, even -0.0001,
    // gives code 1 and leaves the destination alone. Row 7 is 4294967295.5, which rounds just past
    // UINT32_MAX.
    const Case cases[] = {
        {1, 25000, 0, 3, 0, 3, 3, 0, 3},       {2, -25000, 0, -3, 1, untouched, -3, 1, untouched},
        {3, 24999, 0, 2, 0, 2, 2, 0, 2},       {4, -1, 0, 0, 1, untouched, 0, 1, untouched},
        {5, kMax, 1, INT32_MAX, 1, UINT32_MAX, 922337203685478, 0, 922337203685478},
        {6, kMin, 1, INT32_MIN, 1, untouched, -922337203685478, 1, untouched},
        {7, 42949672955000, 1, INT32_MAX, 1, UINT32_MAX, 4294967296, 0, 4294967296},
    };
    for (const Case &c : cases) {
        const kel_mny v = mny(c.in);
        int32_t o4 = 99;
        uint32_t ou4 = untouched;
        int64_t o8 = 99;
        uint64_t ou8 = untouched;
        EXPECT_EQ(kel__mnytoi4(&v, &o4), c.c4) << "case " << c.n;
        EXPECT_EQ(o4, c.v4) << "case " << c.n;
        EXPECT_EQ(kel__mnytoui4(&v, &ou4), c.cu4) << "case " << c.n;
        EXPECT_EQ(ou4, c.vu4) << "case " << c.n;
        // The code is 0 for every row, since the largest rounded magnitude, 922337203685478, fits
        // easily in 64 bits.
        EXPECT_EQ(kel__mnytoi8(&v, &o8), 0) << "case " << c.n;
        EXPECT_EQ(o8, c.v8) << "case " << c.n;
        EXPECT_EQ(kel__mnytoui8(&v, &ou8), c.cu8) << "case " << c.n;
        EXPECT_EQ(ou8, c.vu8) << "case " << c.n;
    }
    const kel_mny edge = mny(42949672954999);  // 4294967295.4999 rounds to UINT32_MAX
    uint32_t ou4 = 0;
    EXPECT_EQ(kel__mnytoui4(&edge, &ou4), 0);
    EXPECT_EQ(ou4, UINT32_MAX);
}

TEST(Money, Floats) {
    struct Case { int n; double in; int32_t code; int64_t out; };
    // Near the limits doubles are 1/8 apart, so the literal in row 1 is really
    // 922337203685477.625, slightly beyond the range, and is still expected to give kMax. Rows 3,
    // 8 and 9 are refused with -1 and store 0 over the marker 77.
    const Case cases[] = {
        {1, 922337203685477.5807, 8, kMax},
        {2, -922337203685477.5807, 8, -kMax},
        {3, 1e15, -1, 0},
        {4, -1.23456, 8, -12346},
        {5, 0.00004, 8, 0},
        {6, 0.00005, 8, 1},
        {7, 488875478389411.0, 8, 4888754783894110000},  // just below a multiple of 2^32 ten-thousandths
        {8, NAN, -1, 0},
        {9, -INFINITY, -1, 0},
        {10, 429496.7296, 8, 4294967296},
    };
    for (const Case &c : cases) {
        kel_mny m = mny(77);
        EXPECT_EQ(kel__flt8tomny(&c.in, 8, &m, 0), c.code) << "case " << c.n;
        EXPECT_EQ(count(m), c.out) << "case " << c.n;
    }
    // Every value near a multiple of 2^32 ten-thousandths lands within a
    // ten-thousandth of its double.
    for (int64_t k = 1; k < 2000000; k += 9973) {
        for (int64_t delta = -3; delta <= 3; ++delta) {
            // The count stays below 2^53, so its conversion to double is exact and only the
            // division can round.
            const double x = static_cast<double>(k * 4294967296 + delta * 10000) / 10000.0;
            kel_mny m;
            ASSERT_EQ(kel__flt8tomny(&x, 8, &m, 0), 8);
            const double back = static_cast<double>(count(m)) / 10000.0;
            // The fixed term allows one count of error; the relative term covers the rounding of
            // the doubles, about 3.4e-4 at the largest x.
            ASSERT_LE(std::fabs(back - x), std::fabs(x) * 4e-16 + 1e-4) << k << " " << delta;
        }
    }
    kel_mny m = mny(5);
    // A null source stores zero and still reports 8, whereas the zero length below leaves the
    // destination as it was.
    EXPECT_EQ(kel__flt8tomny(nullptr, 8, &m, 0), 8);
    EXPECT_EQ(count(m), 0);
    const float f = 2.5f;
    m = mny(5);
    EXPECT_EQ(kel__flt4tomny(&f, 0, &m, 0, 0), 8);
    EXPECT_EQ(count(m), 5);  // untouched
    EXPECT_EQ(kel__flt4tomny(&f, 4, &m, 0, 0), 8);
    EXPECT_EQ(count(m), 25000);

    const kel_mny v = mny(-12345678);
    double d = 0;
    float fl = 0;
    EXPECT_EQ(kel__mnytoflt8(&v, 0, &d), 8);
    EXPECT_EQ(d, -1234.5678);  // the exact count over 10000, rounded once
    EXPECT_EQ(kel__mnytoflt4(&v, 0, &fl), 4);
    EXPECT_EQ(fl, -1234.5678f);
    // A small negative value: the two words' parts would cancel.
    const kel_mny tiny = mny(-1);
    EXPECT_EQ(kel__mnytoflt8(&tiny, 0, &d), 8);
    EXPECT_EQ(d, -0.0001);
    // As a float the low word 4294967295 rounds to 4294967296, so adding it to the high word's
    // -4294967296 would give 0.
    EXPECT_EQ(kel__mnytoflt4(&tiny, 0, &fl), 4);
    EXPECT_EQ(fl, -0.0001f);
    // The largest values: counts a double cannot hold exactly.
    const kel_mny top = mny(kMax), bottom = mny(kMin);
    EXPECT_EQ(kel__mnytoflt8(&top, 0, &d), 8);
    EXPECT_EQ(d, 922337203685477.5807);
    EXPECT_EQ(kel__mnytoflt8(&bottom, 0, &d), 8);
    EXPECT_EQ(d, -922337203685477.5808);
    EXPECT_EQ(kel__mnytoflt4(&top, 0, &fl), 4);
    EXPECT_EQ(fl, 922337203685477.5807f);
}

TEST(Money, DivideByInteger) {
    struct Case { int n; int64_t dividend; uint32_t low; int32_t high; int64_t out; };
    // The divisor is a plain unsigned integer in the low word, not a scaled amount: 100000 over 3
    // gives 33333. Unlike in keln_mnydown, all 32 bits count, as rows 3 and 4 show. A zero divisor
    // stores 0 over the starting 1.
    const Case cases[] = {
        {1, 100000, 3, 0, 33333},  {2, 100000, 3, -1, 33333},  // the high word is not read
        {3, kMax, 65537, 0, kMax / 65537}, {4, kMax, 0xFFFFFFFF, 0, kMax / 0xFFFFFFFF},
        {5, -100000, 3, 0, -33333}, {6, 5, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const kel_mny a = mny(c.dividend);
        const kel_mny d{c.high, c.low};
        kel_mny q = mny(1);
        keln_mnyxdiv(&a, &d, &q);
        EXPECT_EQ(count(q), c.out) << "case " << c.n;
    }
}

}  // namespace
