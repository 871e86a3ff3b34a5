// The older money interface: arithmetic with the engine's own codes and a
// zero result on every failure, the in-place steps, digit extraction,
// division by an integer, comparisons and setters, and text.  Expected
// values come from tools/mkoldmny_cases.py (money as Python integers);
// every binary row runs again with the result aliasing each operand, and
// the members are swept against their typed twins (keln_mny*).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kel_base.h"
#include "kel_money.h"
#include "kel_oldmny.h"
#include "oldmny_cases.h"

namespace {

// Money is a signed count of ten-thousandths, so these are the ends of the 8-byte range in counts,
// not in whole units.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int32_t kMax4 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin4 = std::numeric_limits<int32_t>::min();

// Splits a 64-bit pattern into the struct's signed high word and unsigned low word. A count of -1
// becomes high -1, low 0xFFFFFFFF, and a count of 2^32 becomes high 1, low 0.
kel_mny from_bits(uint64_t bits) { return kel_mny{int32_t(uint32_t(bits >> 32)), uint32_t(bits)}; }
kel_mny mny(int64_t count) { return from_bits(uint64_t(count)); }
// The inverse of from_bits. The low word is unsigned, so it joins without sign extension: high -1
// with low 0xFFFFFFF9 gives the pattern of -7, while high 0 with the same low word gives
// 4294967289.
uint64_t bits_of(const kel_mny &m) { return (uint64_t(uint32_t(m.high)) << 32) | m.low; }
int64_t count(const kel_mny &m) { return int64_t(bits_of(m)); }

// A value no case produces, to see what a routine leaves alone.
const kel_mny kJunk8 = mny(0x5A5A5A5A5A5A5A5ALL);
// The 4-byte counterpart of kJunk8. A destination filled with it before a call tells a written
// zero from a result that was never stored.
constexpr int32_t kJunk4 = 0x5A5A5A5A;

using Op8 = int32_t (*)(const kel_mny *, const kel_mny *, kel_mny *);
using Op4 = int32_t (*)(const kel_mny4 *, const kel_mny4 *, kel_mny4 *);

// Any letter other than +, - and * selects division, so a new operation in the case table needs
// its own case here or its rows run as quotients.
Op8 old8(char op) {
    switch (op) {
    case '+': return kel_mnyadd;
    case '-': return kel_mnysub;
    case '*': return kel_mnymul;
    default: return kel_mnydivide;
    }
}

Op4 old4(char op) {
    switch (op) {
    case '+': return kel_mny4add;
    case '-': return kel_mny4sub;
    case '*': return kel_mny4mul;
    default: return kel_mny4divide;
    }
}

// ---- Arithmetic -----------------------------------------------------------

TEST(OldMoney, Binary8Table) {
    for (const Binary8Case &c : kBinary8Cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << int64_t(c.a) << " " << int64_t(c.b));
        const Op8 op = old8(c.op);
        const kel_mny a = from_bits(c.a), b = from_bits(c.b);
        // The call works on copies, so the checks below can compare the operands with the row. r
        // starts as junk, so a failing call passes only if it really stores the zero its row
        // expects.
        kel_mny x = a, y = b, r = kJunk8;
        EXPECT_EQ(op(&x, &y, &r), c.code);
        EXPECT_EQ(bits_of(r), c.result);
        EXPECT_EQ(bits_of(x), c.a);  // operands unchanged
        EXPECT_EQ(bits_of(y), c.b);
        // The result in the place of the first, then of the second operand.
        kel_mny ra = a, rb = b;
        // With the result over an operand, a routine that stores one word before it has read both
        // words of its inputs would spoil its own input and show up here.
        EXPECT_EQ(op(&ra, &rb, &ra), c.code);
        EXPECT_EQ(bits_of(ra), c.result);
        // The call before put its result in ra, so the first operand is restored. rb was only an
        // input there and still holds b.
        ra = a;
        EXPECT_EQ(op(&ra, &rb, &rb), c.code);
        EXPECT_EQ(bits_of(rb), c.result);
    }
}

TEST(OldMoney, Binary4Table) {
    for (const Binary4Case &c : kBinary4Cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.a << " " << c.b);
        const Op4 op = old4(c.op);
        kel_mny4 x{c.a}, y{c.b}, r{kJunk4};
        EXPECT_EQ(op(&x, &y, &r), c.code);
        EXPECT_EQ(r.count, c.result);
        EXPECT_EQ(x.count, c.a);
        EXPECT_EQ(y.count, c.b);
        kel_mny4 ra{c.a}, rb{c.b};
        EXPECT_EQ(op(&ra, &rb, &ra), c.code);
        EXPECT_EQ(ra.count, c.result);
        // Restores the first operand after the aliased call, as in the 8-byte table, before the
        // result goes over the second.
        ra.count = c.a;
        EXPECT_EQ(op(&ra, &rb, &rb), c.code);
        EXPECT_EQ(rb.count, c.result);
    }
}

TEST(OldMoney, MinusIncDecTable) {
    for (const Unary8Case &c : kUnary8Cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << int64_t(c.a));
        kel_mny m = from_bits(c.a), r = kJunk8;
        // Minus has a separate destination and is tried both apart and in place. The increment and
        // the decrement take a single pointer, so for them in place is the only form.
        switch (c.op) {
        case 'm':
            EXPECT_EQ(kel_mnyminus(&m, &r), c.code);
            EXPECT_EQ(bits_of(m), c.a);
            EXPECT_EQ(bits_of(r), c.result);
            EXPECT_EQ(kel_mnyminus(&m, &m), c.code);  // in place
            EXPECT_EQ(bits_of(m), c.result);
            break;
        case 'i':
            EXPECT_EQ(kel_mnyinc(&m), c.code);
            EXPECT_EQ(bits_of(m), c.result);
            break;
        default:
            EXPECT_EQ(kel_mnydec(&m), c.code);
            EXPECT_EQ(bits_of(m), c.result);
            break;
        }
    }
    for (const Minus4Case &c : kMinus4Cases) {
        SCOPED_TRACE(c.a);
        kel_mny4 m{c.a}, r{kJunk4};
        EXPECT_EQ(kel_mny4minus(&m, &r), c.code);
        // Unlike the 8-byte members, this one may leave its destination alone. Where the row says
        // nothing is written the junk must survive here, and the original operand must survive in
        // the in-place call below.
        EXPECT_EQ(r.count, c.written ? c.result : kJunk4);
        EXPECT_EQ(kel_mny4minus(&m, &m), c.code);
        EXPECT_EQ(m.count, c.written ? c.result : c.a);
    }
}

TEST(OldMoney, ScaleAndDownTables) {
    for (const ScaleCase &c : kScaleCases) {
        SCOPED_TRACE(testing::Message() << int64_t(c.m) << " x " << c.multiplier << " + " << c.addend);
        kel_mny m = from_bits(c.m);
        // Both the multiplication and the addend act on the money where it stands, so m is built
        // afresh for each row and checked after the call.
        EXPECT_EQ(kel_mnyscale(&m, c.multiplier, c.addend), c.code);
        EXPECT_EQ(bits_of(m), c.result);
    }
    for (const DownCase &c : kDownCases) {
        SCOPED_TRACE(testing::Message() << int64_t(c.m) << " / " << c.divisor);
        kel_mny m = from_bits(c.m);
        // One call gives two results: the remainder is returned and the quotient replaces the
        // dividend in m.
        EXPECT_EQ(kel_mnydown(&m, c.divisor), c.remainder);
        EXPECT_EQ(bits_of(m), c.result);
    }
}

TEST(OldMoney, DigitExtraction) {
    for (const InitCase &c : kInitCases) {
        SCOPED_TRACE(testing::Message() << int64_t(c.m) << " less " << c.digits);
        kel_mny m = from_bits(c.m);
        // The sign comes back as the return value, while the money itself is rewritten in place to
        // the row's result.
        EXPECT_EQ(kel_mnyinit(&m, c.digits), c.sign);
        EXPECT_EQ(bits_of(m), c.result);
    }
    // The digits of the magnitude, least significant first, until the call
    // that returns 0.
    for (const DigitCase &c : kDigitCases) {
        SCOPED_TRACE(int64_t(c.m));
        kel_mny m = from_bits(c.m);
        std::string got;
        // A 64-bit magnitude has at most 19 decimal digits (2^63 is 9223372036854775808), so 25
        // rounds are ample. The bound ends the loop even if the routine never returns 0.
        for (int guard = 0; guard < 25; ++guard) {
            // A question mark in the collected text means that a call returned without storing a
            // digit.
            char d = '?';
            const int32_t more = kel_mnyndigit(&m, &d);
            got += d;
            // The test follows the append because the call that returns 0 still delivers a digit,
            // the most significant one.
            if (more == 0) break;
            EXPECT_EQ(more, 1);
        }
        EXPECT_EQ(got, c.digits);
        EXPECT_EQ(count(m), 0);
    }
}

// ---- Division by an integer ---------------------------------------------

TEST(OldMoney, XdivTable) {
    for (const XdivCase &c : kXdivCases) {
        SCOPED_TRACE(testing::Message() << int64_t(c.dividend) << " / " << c.divisor_low);
        const kel_mny a = from_bits(c.dividend);
        // The divisor is a plain integer carried in the two words of a money struct, not a count
        // of ten-thousandths, so the quotient is not scaled by 10000.
        const kel_mny d{c.divisor_high, c.divisor_low};
        kel_mny q = kJunk8;
        kel_mnyxdiv(&a, &d, &q);
        EXPECT_EQ(bits_of(q), c.quotient);
        // The quotient in the place of the dividend, then of the divisor.
        kel_mny qa = a;
        kel_mnyxdiv(&qa, &d, &qa);
        EXPECT_EQ(bits_of(qa), c.quotient);
        kel_mny qd = d;
        // Here the divisor is overwritten, so a routine that went back to it after storing part of
        // the quotient would give a wrong result.
        kel_mnyxdiv(&a, &qd, &qd);
        EXPECT_EQ(bits_of(qd), c.quotient);
    }
}

// ---- Copies, comparisons, setters ---------------------------------------

TEST(OldMoney, CopyCompareAndSetters) {
    struct Cmp { kel_mny a, b; int32_t result; };
    const Cmp cmps[] = {
        {{0, 0x80000000u}, {0, 1}, 1},  // low words compare unsigned
        {{0, 1}, {0, 0x80000000u}, -1},
        {{-1, 0}, {0, 0xFFFFFFFFu}, -1},  // high words compare signed
        {{kMin4, 0}, {kMax4, 0xFFFFFFFFu}, -1},
        {{5, 7}, {5, 7}, 0},
        {{1, 0}, {0, 0xFFFFFFFFu}, 1},
    };
    for (const Cmp &c : cmps) EXPECT_EQ(kel_mnycmp(&c.a, &c.b), c.result) << c.a.high << ":" << c.a.low;
    struct Cmp4 { int32_t a, b, result; };
    const Cmp4 cmps4[] = {{kMin4, kMax4, -1}, {kMax4, kMin4, 1}, {-1, 0, -1}, {0, -1, 1}, {7, 7, 0}};
    for (const Cmp4 &c : cmps4) {
        const kel_mny4 a{c.a}, b{c.b};
        EXPECT_EQ(kel_mny4cmp(&a, &b), c.result) << c.a << " " << c.b;
    }

    kel_mny m = kJunk8, n = kJunk8;
    const kel_mny src = mny(-123456789012345);
    EXPECT_EQ(kel_mnycopy(&src, &m), 0);
    EXPECT_EQ(count(m), -123456789012345);
    kel_mnyzero(&m);
    // The words are checked separately, so a failure shows which half was not cleared.
    EXPECT_EQ(m.high, 0);
    EXPECT_EQ(m.low, 0u);
    kel_mnymaxpos(&m);
    EXPECT_EQ(count(m), kMax);
    kel_mnymaxneg(&n);
    EXPECT_EQ(count(n), kMin);

    kel_mny4 m4{kJunk4};
    const kel_mny4 src4{kMin4};
    EXPECT_EQ(kel_mny4copy(&src4, &m4), 0);
    EXPECT_EQ(m4.count, kMin4);
    kel_mny4zero(&m4);
    EXPECT_EQ(m4.count, 0);
}

// The documented limits, each as a caller would meet it.
TEST(OldMoney, LimitsAsCallersMeetThem) {
    kel_mny r = kJunk8;
    // These are counts: unit is 0.0001, the smallest step, and ten is 100000 ten-thousandths, that
    // is 10.0000.
    const kel_mny top = mny(kMax), bottom = mny(kMin), unit = mny(1), zero = mny(0), ten = mny(100000);
    EXPECT_EQ(kel_mnyadd(&top, &unit, &r), KEL_MNY_OVERFLOW);
    EXPECT_EQ(count(r), 0);
    kel_mny m = top;
    // The increment does not zero its operand on overflow as the addition above does. It returns 1
    // and wraps, so the highest count becomes the lowest.
    EXPECT_EQ(kel_mnyinc(&m), 1);
    EXPECT_EQ(count(m), kMin);
    // The lowest count has no positive counterpart: 2^63 is one more than the highest count.
    EXPECT_EQ(kel_mnyminus(&bottom, &r), 1);
    r = kJunk8;
    EXPECT_EQ(kel_mnydivide(&ten, &zero, &r), KEL_MNY_DIVZERO);
    EXPECT_EQ(count(r), 0);
    // The product and the quotient beyond the range only after their exact
    // step: zero all the same.
    const kel_mny x10001 = mny(10001), x9999 = mny(9999);
    // As money 10001 is 1.0001 and 9999 is 0.9999, so multiplying by the first or dividing by the
    // second pushes the top value just past the range. The junk is put back before each call so
    // that an old zero cannot pass for a new one.
    r = kJunk8;
    EXPECT_EQ(kel_mnymul(&top, &x10001, &r), KEL_MNY_OVERFLOW);
    EXPECT_EQ(count(r), 0);
    r = kJunk8;
    EXPECT_EQ(kel_mnydivide(&top, &x9999, &r), KEL_MNY_OVERFLOW);
    EXPECT_EQ(count(r), 0);

    kel_mny4 m4{kMin4}, r4{kJunk4};
    EXPECT_EQ(kel_mny4minus(&m4, &r4), 1);
    // The 4-byte minus stores nothing when it fails, so the junk is still there.
    EXPECT_EQ(r4.count, kJunk4);

    // The quotient drops its fraction: 1000000 / 7 is 142857.14 and gives 142857, and 1000000 /
    // 65536 is 15.26 and gives 15.
    const kel_mny million = mny(1000000), seven{0, 7}, big{0, 65536};
    kel_mnyxdiv(&million, &seven, &r);
    EXPECT_EQ(count(r), 142857);
    kel_mnyxdiv(&million, &big, &r);
    EXPECT_EQ(count(r), 15);

    char buf[32];
    const kel_mny v = mny(12345678912);  // 1234567.8912
    char *t = kel_precmnytochar(&v, buf, sizeof buf, KEL_MNY_GROUP, 3);
    ASSERT_NE(t, nullptr);
    // The text is set against the end of the buffer, so it runs from the returned pointer to the
    // buffer's end and its length comes from there, not from a terminator.
    EXPECT_EQ(std::string(t, buf + sizeof buf), "1,234,567.891");
}

// ---- Text -----------------------------------------------------------------

constexpr char kGuard = '\x5a';
constexpr size_t kPad = 8;  // guard bytes on either side of the room

// Checks the room [kPad, kPad + size) of buf after a call that returned
// `got`: the text at its end, at most a blank before it, guards elsewhere.
void check_text(const std::vector<char> &buf, int32_t size, const char *got, const char *text, bool blank) {
    const char *room = buf.data() + kPad;
    for (size_t i = 0; i < kPad; ++i) EXPECT_EQ(buf[i], kGuard) << "byte before the room";
    // A size of zero or less leaves no room at all, so every byte of the buffer then counts as a
    // guard.
    const size_t end = kPad + size_t(size > 0 ? size : 0);
    for (size_t i = end; i < buf.size(); ++i) EXPECT_EQ(buf[i], kGuard) << "byte after the room";
    // A row without text expects a null return. Only the guards outside the room are checked then;
    // bytes inside it may have changed.
    if (text == nullptr) {
        EXPECT_EQ(got, nullptr);
        return;
    }
    ASSERT_NE(got, nullptr);
    const size_t len = std::strlen(text);
    // The start follows from the length alone. With size 10 and the text 1.00 the pointer must be
    // room + 6, bytes 0 to 5 must still be guards, and byte 5 is a space instead if the row allows
    // for a blank.
    EXPECT_EQ(got, room + size - int32_t(len));
    EXPECT_EQ(std::string(got, len), text);
    for (const char *p = room; p < got; ++p) {
        if (blank && p == got - 1)
            EXPECT_EQ(*p, ' ');
        else
            EXPECT_EQ(*p, kGuard) << "written before the text at " << (p - room);
    }
}

TEST(OldMoney, TextTable) {
    for (const TextCase &c : kTextCases) {
        SCOPED_TRACE(testing::Message() << int64_t(c.m) << (c.four ? " (4)" : "") << " options " << c.options
                                        << " size " << c.size);
        // A negative size is clamped only for the allocation. The member still receives the row's
        // own value.
        std::vector<char> buf(kPad * 2 + size_t(c.size > 0 ? c.size : 0), kGuard);
        char *room = buf.data() + kPad;
        char *got;
        if (c.four) {
            // For a 4-byte row the low 32 bits of the pattern are the count, read as signed.
            const kel_mny4 m{int32_t(uint32_t(c.m))};
            got = kel_cvtmny4tochar(&m, room, c.size, c.options);
        } else {
            const kel_mny m = from_bits(c.m);
            got = kel_cvtmnytochar(&m, room, c.size, c.options);
        }
        check_text(buf, c.size, got, c.text, c.blank);
    }
}

TEST(OldMoney, PrecisionTextTable) {
    for (const PrecCase &c : kPrecCases) {
        SCOPED_TRACE(testing::Message() << int64_t(c.m) << " options " << c.options << " places " << c.places);
        // The size is not clamped here, so the rows of this table must give zero or more.
        std::vector<char> buf(kPad * 2 + size_t(c.size), kGuard);
        const kel_mny m = from_bits(c.m);
        char *got = kel_precmnytochar(&m, buf.data() + kPad, c.size, c.options, c.places);
        check_text(buf, c.size, got, c.text, c.blank);
    }
}

// ---- Against the typed twins ----------------------------------------------

// The engine code of an older member as the typed twin reports it.
int32_t typed_code(int32_t old_code) {
    // Maps the engine's codes to the typed interface's, so that one comparison serves both
    // families.
    switch (old_code) {
    case KEL_MNY_OK: return PV_SUCCEED;
    case KEL_MNY_OVERFLOW: return -101;
    case KEL_MNY_DIVZERO: return -108;
    default: return 0;
    }
}

// Values of every magnitude, a third negative, and the limits.
std::vector<int64_t> sweep_values(uint64_t seed, int n, int max_digits) {
    std::mt19937_64 rng(seed);
    std::vector<int64_t> out = {0, 1, -1, kMax, kMin, 10000, -10000};
    for (int i = 0; i < n; ++i) {
        // Drawing the number of digits first makes short amounts as common as long ones. Uniform
        // 64-bit values would nearly all have 18 or 19 digits.
        const int digits = 1 + int(rng() % uint64_t(max_digits));
        uint64_t mag = 0;
        for (int d = 0; d < digits; ++d) mag = mag * 10 + rng() % 10;
        // Nineteen digits can exceed the signed range. Clearing the top bit brings
        // 9999999999999999999 down to 776627963145224191, and the negation below then cannot
        // overflow.
        mag &= ~(uint64_t(1) << 63);
        out.push_back(i % 3 == 0 ? -int64_t(mag) : int64_t(mag));
    }
    return out;
}

TEST(OldMoney, AgreesWithTypedTwins) {
    // Where the twins part: on an overflow the older product and quotient
    // are always zero, while the typed twin leaves its destination as it
    // was when only the final step to the money range fails.
    struct Twin8 {
        char op;
        Op8 old;
        Op8 typed;
        bool typed_may_keep;  // on an overflow
    };
    const Twin8 twins8[] = {
        {'+', kel_mnyadd, keln_mnyadd, false},
        {'-', kel_mnysub, keln_mnysub, false},
        {'*', kel_mnymul, keln_mnymul, true},
        {'/', kel_mnydivide, keln_mnydivide, true},
    };
    struct Twin4 {
        char op;
        Op4 old;
        Op4 typed;
    };
    const Twin4 twins4[] = {
        {'+', kel_mny4add, keln_mny4add},
        {'-', kel_mny4sub, keln_mny4sub},
        {'*', kel_mny4mul, keln_mny4mul},
        {'/', kel_mny4divide, keln_mny4divide},
    };
    // With the 7 fixed values this makes 127, each paired below with 8 partners. The fixed seeds
    // repeat the same pairs on every run.
    const std::vector<int64_t> v = sweep_values(6125, 120, 19);
    std::mt19937_64 rng(61250);
    for (const int64_t x : v) {
        for (int k = 0; k < 8; ++k) {
            // Partners come from the same list, so zero and both limits also turn up as second
            // operands and as divisors.
            const int64_t y = v[rng() % v.size()];
            SCOPED_TRACE(testing::Message() << x << " " << y);
            const kel_mny a = mny(x), b = mny(y);
            for (const Twin8 &t : twins8) {
                kel_mny ro = kJunk8, rt = kJunk8;
                const int32_t co = t.old(&a, &b, &ro), ct = t.typed(&a, &b, &rt);
                EXPECT_EQ(typed_code(co), ct) << t.op;
                // Any failure of a product or quotient comes here, division by zero included. The
                // older result must be zero, while the typed one may be zero or untouched junk;
                // the codes have already been compared.
                if (co != KEL_MNY_OK && t.typed_may_keep) {
                    EXPECT_EQ(count(ro), 0) << t.op;
                    EXPECT_TRUE(count(rt) == 0 || bits_of(rt) == bits_of(kJunk8)) << t.op;
                } else {
                    EXPECT_EQ(bits_of(ro), bits_of(rt)) << t.op;
                }
            }
            EXPECT_EQ(kel_mnycmp(&a, &b), keln_mnycmp(&a, &b));
            // The first operand is the low 32 bits of x, so it covers the whole 4-byte range. The
            // remainder keeps the sign of y and stays below 100000000 in magnitude, so it fits
            // without being cut.
            const kel_mny4 a4{int32_t(uint64_t(x) & 0xFFFFFFFF)}, b4{int32_t(y % 100000000)};
            for (const Twin4 &t : twins4) {
                kel_mny4 ro{kJunk4}, rt{kJunk4};
                EXPECT_EQ(typed_code(t.old(&a4, &b4, &ro)), t.typed(&a4, &b4, &rt)) << t.op;
                EXPECT_EQ(ro.count, rt.count) << t.op;
            }
            EXPECT_EQ(kel_mny4cmp(&a4, &b4), keln_mny4cmp(&a4, &b4));
            kel_mny4 mo{kJunk4}, mt{kJunk4};
            EXPECT_EQ(typed_code(kel_mny4minus(&a4, &mo)), keln_mny4minus(&a4, &mt));
            // Both destinations began with the same junk, so the counts also agree when neither
            // member writes.
            EXPECT_EQ(mo.count, mt.count);

            kel_mny qo = kJunk8, qt = kJunk8;
            kel_mnyxdiv(&a, &b, &qo);
            keln_mnyxdiv(&a, &b, &qt);
            EXPECT_EQ(bits_of(qo), bits_of(qt));
        }
        const kel_mny a = mny(x);
        kel_mny mo = kJunk8, mt = kJunk8;
        EXPECT_EQ(typed_code(kel_mnyminus(&a, &mo)), keln_mnyminus(&a, &mt));
        EXPECT_EQ(bits_of(mo), bits_of(mt));
        kel_mny io = a, it = a;
        EXPECT_EQ(typed_code(kel_mnyinc(&io)), keln_mnyinc(&it));
        EXPECT_EQ(bits_of(io), bits_of(it));
        // The decrement goes on from what the increment left, so a sweep value of kMax enters it
        // as kMin.
        EXPECT_EQ(typed_code(kel_mnydec(&io)), keln_mnydec(&it));
        EXPECT_EQ(bits_of(io), bits_of(it));
        for (const uint32_t mult : {0u, 3u, 10000u, 0xFFFFFFFFu}) {
            kel_mny so = a, st = a;
            EXPECT_EQ(typed_code(kel_mnyscale(&so, mult, -7)), keln_mnyscale(&st, mult, -7));
            // A multiplier of 0: the addend's 32 bits as an unsigned count
            // here, the addend itself in the typed interface.
            if (mult == 0) {
                // The pattern 0xFFFFFFF9 is 2^32 - 7, so the older member leaves the count
                // 4294967289 where the typed one leaves -7.
                EXPECT_EQ(bits_of(so), 0xFFFFFFF9u);
                EXPECT_EQ(count(st), -7);
            } else {
                EXPECT_EQ(bits_of(so), bits_of(st));
            }
        }
        kel_mny d_o = a, d_t = a;
        // The remainders are compared as return values first, then the quotients left in place.
        EXPECT_EQ(kel_mnydown(&d_o, 977), keln_mnydown(&d_t, 977));
        EXPECT_EQ(bits_of(d_o), bits_of(d_t));
        kel_mny init_o = a, init_t = a;
        EXPECT_EQ(kel_mnyinit(&init_o, 3), keln_mnyinit(&init_t, 3));
        EXPECT_EQ(bits_of(init_o), bits_of(init_t));
    }
}

}  // namespace
