// The exact-numeric engine's fast paths (short operands, no rescaling;
// plain digit text) against two references: decimal arithmetic on digit
// strings done here, and the engine's general paths, which take over when
// an operand is longer than 33 bytes or the text has an exponent.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engines/kel_nummag.h"
#include "kel_numeric.h"
#include "num_test_util.h"

using numtest::Num;
using numtest::text_of;

namespace {

// ---- Decimal reference on digit strings (no sign, no leading zeros) -------

int32_t dcmp(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string strip(std::string s) {
    size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    return s.substr(i);
}

std::string dadd(const std::string &a, const std::string &b) {
    std::string r;
    int carry = 0;
    for (size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
        const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
        const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        const int s = x + y + carry;
        r.insert(r.begin(), static_cast<char>('0' + s % 10));
        carry = s / 10;
    }
    return strip(r);
}

std::string dsub(const std::string &a, const std::string &b) {  // a >= b
    std::string r = a;
    int borrow = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const size_t k = r.size() - 1 - i;
        int d = (r[k] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = d < 0;
        if (d < 0) d += 10;
        r[k] = static_cast<char>('0' + d);
    }
    return strip(r);
}

std::string dmul(const std::string &a, const std::string &b) {
    std::string r(a.size() + b.size(), '0');
    for (size_t i = a.size(); i-- > 0;) {
        int carry = 0;
        for (size_t j = b.size(); j-- > 0;) {
            const int t = (r[i + j + 1] - '0') + (a[i] - '0') * (b[j] - '0') + carry;
            r[i + j + 1] = static_cast<char>('0' + t % 10);
            carry = t / 10;
        }
        r[i] = static_cast<char>(r[i] + carry);
    }
    return strip(r);
}

// Quotient and remainder by long division; b nonzero.
std::string ddiv(const std::string &a, const std::string &b, std::string *rem) {
    std::string q, r = "0";
    for (char c : a) {
        r = strip(r + c);
        int d = 0;
        while (dcmp(r, b) >= 0) r = dsub(r, b), ++d;
        q += static_cast<char>('0' + d);
    }
    *rem = r;
    return strip(q.empty() ? "0" : q);
}

// 2^k - 1 and 2^k in decimal: the limb edges.
std::string pow2(int32_t k) {
    std::string s = "1";
    for (int32_t i = 0; i < k; ++i) s = dadd(s, s);
    return s;
}

struct Gen {
    std::mt19937_64 rng{20261218};
    int32_t below(int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint64_t>(n)); }
    // A magnitude of 1 to max_digits digits, now and then a limb edge.
    std::string magnitude(int32_t max_digits) {
        const int32_t kind = below(8);
        if (kind == 0) {
            const int32_t k = 1 + below(255);
            std::string p = pow2(k);
            p = below(2) ? dsub(p, "1") : p;
            if (static_cast<int32_t>(p.size()) <= max_digits && p != "0") return p;
        }
        const int32_t n = 1 + below(max_digits);
        std::string s;
        for (int32_t i = 0; i < n; ++i) s += static_cast<char>('0' + (kind == 1 ? 9 : below(10)));
        s = strip(s);
        return s;
    }
};

std::string signed_text(bool neg, const std::string &mag) { return (neg && mag != "0" ? "-" : "") + mag; }

// A value of up to p digits with s of them after the point, of either sign.
std::string random_value(Gen &g, int32_t p, int32_t s) {
    std::string m = g.magnitude(p);
    if (s > 0) {
        while (static_cast<int32_t>(m.size()) <= s) m.insert(m.begin(), '0');
        m.insert(m.end() - s, '.');
    }
    return signed_text(g.below(2) != 0, m);
}

// ---- Division steps against the hardware division -------------------------

TEST(NumFastSteps, ReciprocalAndTwoByOneStepMatchDivision) {
    using kel::num::u128;
    std::mt19937_64 rng(7);
    for (int32_t n = 0; n < 200000; ++n) {
        uint64_t d = rng() | (uint64_t(1) << 63);
        if (n % 4 == 1) d = (uint64_t(1) << 63) + static_cast<uint64_t>(n);  // just above 2^63
        if (n % 4 == 2) d = ~uint64_t(0) - static_cast<uint64_t>(n);         // just below 2^64
        if (n % 4 == 3) d = (rng() >> (rng() % 64)) | (uint64_t(1) << 63);   // long runs of zeros
        const uint64_t v = kel::num::reciprocal(d);
        ASSERT_EQ(v, static_cast<uint64_t>(~u128(0) / d)) << "case " << n << ": d " << d;
        const uint64_t hi = rng() % d, lo = rng();
        uint64_t r;
        const uint64_t q = kel::num::div_2by1_pre(hi, lo, d, v, &r);
        const u128 x = (u128(hi) << 64) | lo;
        ASSERT_EQ(q, static_cast<uint64_t>(x / d)) << "case " << n;
        ASSERT_EQ(r, static_cast<uint64_t>(x % d)) << "case " << n;
    }
}

TEST(NumFastSteps, ThreeByTwoStepMatchesDivision) {
    using kel::num::u128;
    std::mt19937_64 rng(11);
    for (int32_t n = 0; n < 200000; ++n) {
        const uint64_t d1 = rng() | (uint64_t(1) << 63), d0 = n % 3 == 0 ? 0 : n % 3 == 1 ? ~uint64_t(0) : rng();
        const u128 d = (u128(d1) << 64) | d0;
        const uint64_t v = kel::num::reciprocal_3by2(d1, d0);
        // (n2:n1) below (d1:d0), so the quotient is one limb.
        const u128 top = (((u128(rng()) << 64) | rng()) % d);
        const uint64_t n2 = static_cast<uint64_t>(top >> 64), n1 = static_cast<uint64_t>(top), n0 = rng();
        uint64_t r1, r0;
        const uint64_t q = kel::num::div_3by2_pre(n2, n1, n0, d1, d0, v, &r1, &r0);
        // Check n = q d + r with r < d in 192-bit arithmetic on limbs.
        const u128 lo = u128(q) * d0, hi = u128(q) * d1;  // q d = hi 2^64 + lo
        const u128 rr = (u128(r1) << 64) | r0;
        ASSERT_LT(rr, d) << "case " << n;
        u128 s0 = u128(static_cast<uint64_t>(lo)) + r0;
        u128 s1 = (lo >> 64) + static_cast<uint64_t>(hi) + r1 + (s0 >> 64);
        const u128 s2 = (hi >> 64) + (s1 >> 64);
        ASSERT_EQ(static_cast<uint64_t>(s0), n0) << "case " << n;
        ASSERT_EQ(static_cast<uint64_t>(s1), n1) << "case " << n;
        ASSERT_EQ(static_cast<uint64_t>(s2), n2) << "case " << n;
    }
}

// ---- Arithmetic against the decimal reference ----------------------------

TEST(NumFastArith, AddSubMulDivMatchDecimalReference) {
    Gen g;
    for (int32_t n = 0; n < 3000; ++n) {
        const std::string x = g.magnitude(77), y = g.magnitude(g.below(2) ? 77 : 39);
        const bool nx = g.below(2) != 0, ny = g.below(2) != 0;
        Num a(signed_text(nx, x), 77, 0), b(signed_text(ny, y), 77, 0);
        const int32_t op = g.below(4);  // 0 add, 1 subtract, 2 multiply, 3 divide
        Num d = numtest::dest(77, 0);
        d.e.len_bytes = 33;
        int32_t code;
        std::string mag;
        bool neg;
        if (op <= 1) {
            code = kel__exctnume_addorsub(&a.e, &b.e, &d.e, static_cast<uint32_t>(op));
            const bool ey = op == 1 ? !ny : ny;  // the sign y is added with
            if (nx == ey) {
                mag = dadd(x, y), neg = nx;
            } else if (dcmp(x, y) >= 0) {
                mag = dsub(x, y), neg = nx;
            } else {
                mag = dsub(y, x), neg = ey;
            }
        } else if (op == 2) {
            code = kel__exctnume_mul(&a.e, &b.e, &d.e);
            mag = dmul(x, y), neg = nx != ny;
        } else {
            if (y == "0") continue;
            kel_exctnume rem{};
            rem.len_bytes = -7;
            code = kel__exctnume_div(&a.e, &b.e, &d.e, &rem);
            std::string r;
            mag = ddiv(x, y, &r), neg = nx != ny;
            EXPECT_EQ(rem.len_bytes == 0, r == "0") << "case " << n << ": " << x << " / " << y;
        }
        if (mag.size() > 77) {
            EXPECT_EQ(code, KEL_NUM_OVERFLOW) << "case " << n << " op " << op << ": " << x << ", " << y;
            continue;
        }
        ASSERT_EQ(code, KEL_NUM_OK) << "case " << n << " op " << op << ": " << x << ", " << y;
        EXPECT_EQ(text_of(d.e), signed_text(neg, mag)) << "case " << n << " op " << op << ": " << x << ", " << y;
        EXPECT_EQ(d.bytes[0], neg && mag != "0" ? 1 : 0) << "case " << n;
    }
}

// ---- Fast paths against the general paths ---------------------------------

// The same value in an area of 40 bytes, which the fast paths leave to the
// general ones.
Num long_form(const Num &v) {
    Num w = v;
    std::memset(w.bytes, 0, sizeof w.bytes);
    w.e.len_bytes = 40;
    w.bytes[0] = v.bytes[0];
    std::memcpy(w.bytes + 1 + (40 - v.e.len_bytes), v.bytes + 1, static_cast<size_t>(v.e.len_bytes - 1));
    return w;
}

TEST(NumFastArith, SameCodesAndBytesAsTheGeneralPath) {
    Gen g;
    for (int32_t n = 0; n < 4000; ++n) {
        const int32_t pa = 1 + g.below(77), pb = 1 + g.below(77), pd = 1 + g.below(77);
        const int32_t op = g.below(4);
        // Fast-path shapes: one scale for add and divide, the product's for multiply.
        const int32_t sa = g.below(pa + 1), sb = op == 2 ? g.below(pb + 1) : op == 3 ? 0 : sa;
        const int32_t sd = op == 2 ? sa + sb : sa;
        Num a(random_value(g, pa, sa), pa, sa), b(random_value(g, pb, sb), pb, sb);
        if (sd > 77) continue;
        Num d1 = numtest::dest(pd, sd), d2 = numtest::dest(pd, sd);
        if (g.below(4) == 0) d1.e.len_bytes = d2.e.len_bytes = 2 + g.below(32);  // any room, even too little
        const Num la = long_form(a), lb = long_form(b);
        int32_t c1, c2;
        kel_exctnume r1{}, r2{};
        r1.len_bytes = r2.len_bytes = -7;
        switch (op) {
        case 0:
        case 1:
            c1 = kel__exctnume_addorsub(&a.e, &b.e, &d1.e, static_cast<uint32_t>(op));
            c2 = kel__exctnume_addorsub(&la.e, &lb.e, &d2.e, static_cast<uint32_t>(op));
            break;
        case 2:
            c1 = kel__exctnume_mul(&a.e, &b.e, &d1.e);
            c2 = kel__exctnume_mul(&la.e, &lb.e, &d2.e);
            break;
        default:
            d1.e.scale = d2.e.scale = static_cast<uint8_t>(sa);  // no pre-scaling: k = 0
            c1 = kel__exctnume_div(&a.e, &b.e, &d1.e, &r1);
            c2 = kel__exctnume_div(&la.e, &lb.e, &d2.e, &r2);
            break;
        }
        ASSERT_EQ(c1, c2) << "case " << n << " op " << op << ": " << text_of(a.e) << ", " << text_of(b.e);
        EXPECT_EQ(std::memcmp(d1.bytes, d2.bytes, sizeof d1.bytes), 0)
            << "case " << n << " op " << op << ": " << text_of(a.e) << ", " << text_of(b.e);
        EXPECT_EQ(r1.len_bytes == 0, r2.len_bytes == 0) << "case " << n;
        EXPECT_EQ(r1.len_bytes, r2.len_bytes) << "case " << n;
    }
}

// Quotients whose dividend is pre-scaled (the destination's scale above the
// dividend's): within four limbs the short path, beyond it the general one,
// both with the general path's codes, bytes and remainder lengths.
TEST(NumFastArith, PreScaledQuotientsMatchTheGeneralPath) {
    Gen g;
    for (int32_t n = 0; n < 4000; ++n) {
        const int32_t pa = 1 + g.below(77), pb = 1 + g.below(77), pd = 1 + g.below(77);
        const int32_t sa = g.below(pa + 1), sb = g.below(pb + 1);
        const int32_t sd = sa - sb + 1 + g.below(77);  // k = sd - sa + sb in [1, 77]
        if (sd < 0 || sd > 77) continue;
        Num a(random_value(g, pa, sa), pa, sa), b(random_value(g, pb, sb), pb, sb);
        Num d1 = numtest::dest(pd, sd), d2 = numtest::dest(pd, sd);
        if (g.below(4) == 0) d1.e.len_bytes = d2.e.len_bytes = 2 + g.below(32);  // any room, even too little
        const Num la = long_form(a), lb = long_form(b);
        kel_exctnume r1{}, r2{};
        r1.len_bytes = r2.len_bytes = -7;
        const int32_t c1 = kel__exctnume_div(&a.e, &b.e, &d1.e, &r1);
        const int32_t c2 = kel__exctnume_div(&la.e, &lb.e, &d2.e, &r2);
        ASSERT_EQ(c1, c2) << "case " << n << ": " << text_of(a.e) << " / " << text_of(b.e) << " at scale " << sd;
        EXPECT_EQ(std::memcmp(d1.bytes, d2.bytes, sizeof d1.bytes), 0)
            << "case " << n << ": " << text_of(a.e) << " / " << text_of(b.e) << " at scale " << sd;
        EXPECT_EQ(r1.len_bytes, r2.len_bytes) << "case " << n;
    }
}

TEST(NumFastArith, EdgeCases) {
    struct Case { int n; int op; const char *a; const char *b; int32_t pd; int32_t len_d; int32_t code; const char *text; bool untouched; };
    // untouched: the destination's bytes are as they were before the call
    const std::string max77(77, '9'), neg_max77 = "-" + max77;
    const Case cases[] = {
        {1, 0, "0", "0", 77, 33, KEL_NUM_OK, "0", false},
        {2, 1, "-5", "-5", 77, 33, KEL_NUM_OK, "0", false},
        {3, 0, max77.c_str(), "1", 77, 33, KEL_NUM_OVERFLOW, nullptr, false},
        {4, 1, "0", max77.c_str(), 77, 33, KEL_NUM_OK, neg_max77.c_str(), false},
        {5, 0, "255", "1", 3, 2, KEL_NUM_OVERFLOW, nullptr, false},  // 256 needs two bytes
        {6, 0, "254", "1", 3, 2, KEL_NUM_OK, "255", false},
        {7, 0, "999", "1", 3, 3, KEL_NUM_OVERFLOW, nullptr, false},  // fits the bytes, not the precision
        {8, 2, "18446744073709551616", "18446744073709551616", 77, 33, KEL_NUM_OK, "340282366920938463463374607431768211456", false},
        {9, 2, "-1", "0", 77, 33, KEL_NUM_OK, "0", false},
        {10, 3, "340282366920938463463374607431768211455", "18446744073709551615", 77, 33, KEL_NUM_OK, "18446744073709551617", false},
        {11, 3, "340282366920938463463374607431768211456", "340282366920938463463374607431768211455", 77, 33, KEL_NUM_OK, "1", false},
        {12, 3, "7", "340282366920938463463374607431768211455", 77, 33, KEL_NUM_OK, "0", false},
        {13, 3, "-100", "7", 77, 33, KEL_NUM_OK, "-14", false},
        {14, 3, "100", "0", 77, 33, KEL_NUM_DIVZERO, nullptr, true},
        {15, 3, max77.c_str(), "1", 76, 33, KEL_NUM_OVERFLOW, nullptr, false},
        {16, 2, "99999999999999999999999999999999999999", "99999999999999999999999999999999999999", 77, 33,
         KEL_NUM_OK, "9999999999999999999999999999999999999800000000000000000000000000000000000001", false},
    };
    for (const Case &c : cases) {
        Num a(c.a, 77, 0), b(c.b, 77, 0);
        const Num a0 = a, b0 = b;
        Num d = numtest::dest(c.pd, 0);
        d.e.len_bytes = c.len_d;
        const Num before = d;
        const int32_t code = c.op == 0   ? kel__exctnume_addorsub(&a.e, &b.e, &d.e, 0)
                             : c.op == 1 ? kel__exctnume_addorsub(&a.e, &b.e, &d.e, 1)
                             : c.op == 2 ? kel__exctnume_mul(&a.e, &b.e, &d.e)
                                         : kel__exctnume_div(&a.e, &b.e, &d.e, nullptr);
        EXPECT_EQ(code, c.code) << "case " << c.n;
        if (c.text != nullptr) {
            EXPECT_EQ(text_of(d.e), c.text) << "case " << c.n;
        }
        EXPECT_EQ(std::memcmp(d.bytes, before.bytes, sizeof d.bytes) == 0, c.untouched) << "case " << c.n;
        EXPECT_TRUE(numtest::same_bytes(a, a0) && numtest::same_bytes(b, b0)) << "case " << c.n << ": an operand changed";
    }
}

// Products whose operands end at every limb boundary, both ways round, into
// full and shorter destinations: the fast path (33-byte operands) gives the
// general path's code and bytes, overflow included.
// Magnitudes 2^(64 k) + delta, k in [0, 4], delta in {-1, 0, 1}, below 2^256,
// as 32 big-endian bytes.
std::vector<std::vector<uint8_t>> limb_edge_magnitudes() {
    std::vector<std::vector<uint8_t>> mags;
    for (int32_t k = 0; k <= 4; ++k) {
        for (int32_t delta = -1; delta <= 1; ++delta) {
            std::vector<uint8_t> m(32, 0);  // big-endian
            if (k == 4 && delta >= 0) continue;
            if (delta < 0) {
                if (k == 0) continue;
                for (int32_t i = 0; i < 8 * k; ++i) m[31 - i] = 0xFF;  // 2^(64 k) - 1
            } else {
                if (k > 0) m[31 - 8 * k] = 1;
                m[31] = static_cast<uint8_t>(m[31] + delta);
            }
            mags.push_back(m);
        }
    }
    return mags;
}

TEST(NumFastArith, ProductsAtLimbBoundariesMatchTheGeneralPath) {
    const std::vector<std::vector<uint8_t>> mags = limb_edge_magnitudes();
    int32_t n = 0;
    for (const auto &ma : mags) {
        for (const auto &mb : mags) {
            for (int32_t len_d : {33, 25, 17, 9}) {
                ++n;
                Num a("0", 77, 0), b("-0", 77, 0);
                std::memcpy(a.bytes + 1, ma.data(), 32);
                std::memcpy(b.bytes + 1, mb.data(), 32);
                b.bytes[0] = 1;
                Num d1 = numtest::dest(77, 0), d2 = numtest::dest(77, 0);
                d1.e.len_bytes = d2.e.len_bytes = len_d;
                const Num la = long_form(a), lb = long_form(b);
                const int32_t c1 = kel__exctnume_mul(&a.e, &b.e, &d1.e);
                const int32_t c2 = kel__exctnume_mul(&la.e, &lb.e, &d2.e);
                ASSERT_EQ(c1, c2) << "case " << n;
                EXPECT_EQ(std::memcmp(d1.bytes, d2.bytes, sizeof d1.bytes), 0) << "case " << n;
            }
        }
    }
}

// Sums and differences of limb-edge magnitudes of every sign, equal ones
// included, into full and shorter destinations: the full-form path gives the
// general path's code and bytes (carry out of the top limb, a borrow that
// turns the difference round, a zero with a positive sign).
TEST(NumFastArith, SumsAtLimbBoundariesMatchTheGeneralPath) {
    const std::vector<std::vector<uint8_t>> mags = limb_edge_magnitudes();
    int32_t n = 0;
    for (const auto &ma : mags) {
        for (const auto &mb : mags) {
            for (int32_t signs = 0; signs < 4; ++signs) {
                for (uint32_t op : {0u, 1u}) {
                    for (int32_t len_d : {33, 25}) {
                        ++n;
                        Num a("0", 77, 0), b("0", 77, 0);
                        std::memcpy(a.bytes + 1, ma.data(), 32);
                        std::memcpy(b.bytes + 1, mb.data(), 32);
                        a.bytes[0] = static_cast<uint8_t>(signs & 1);
                        b.bytes[0] = static_cast<uint8_t>(signs >> 1);
                        Num d1 = numtest::dest(77, 0), d2 = numtest::dest(77, 0);
                        d1.e.len_bytes = d2.e.len_bytes = len_d;
                        const Num la = long_form(a), lb = long_form(b);
                        const int32_t c1 = kel__exctnume_addorsub(&a.e, &b.e, &d1.e, op);
                        const int32_t c2 = kel__exctnume_addorsub(&la.e, &lb.e, &d2.e, op);
                        ASSERT_EQ(c1, c2) << "case " << n;
                        EXPECT_EQ(std::memcmp(d1.bytes, d2.bytes, sizeof d1.bytes), 0) << "case " << n;
                    }
                }
            }
        }
    }
}

// Quotients of limb-edge magnitudes, with a divisor of one limb among them
// (a dividend of two limbs whose top limb is below, equal to or above it):
// the same codes, bytes and remainder lengths as the general path.
TEST(NumFastArith, QuotientsAtLimbBoundariesMatchTheGeneralPath) {
    std::vector<std::vector<uint8_t>> mags = limb_edge_magnitudes();
    // 2^64 - 1 as a divisor and a dividend top limb, against (2^64 - 1) 2^64 + k.
    for (uint8_t low : {0x00, 0xFE, 0xFF}) {
        std::vector<uint8_t> m(32, 0);
        for (int32_t i = 16; i < 24; ++i) m[i] = 0xFF;
        m[31] = low;
        mags.push_back(m);
    }
    int32_t n = 0;
    for (const auto &ma : mags) {
        for (const auto &mb : mags) {
            for (int32_t len_d : {33, 17, 9}) {
                ++n;
                Num a("0", 77, 0), b("-0", 77, 0);
                std::memcpy(a.bytes + 1, ma.data(), 32);
                std::memcpy(b.bytes + 1, mb.data(), 32);
                b.bytes[0] = 1;
                Num d1 = numtest::dest(77, 0), d2 = numtest::dest(77, 0);
                d1.e.len_bytes = d2.e.len_bytes = len_d;
                const Num la = long_form(a), lb = long_form(b);
                kel_exctnume r1{}, r2{};
                r1.len_bytes = r2.len_bytes = -7;
                const int32_t c1 = kel__exctnume_div(&a.e, &b.e, &d1.e, &r1);
                const int32_t c2 = kel__exctnume_div(&la.e, &lb.e, &d2.e, &r2);
                ASSERT_EQ(c1, c2) << "case " << n;
                EXPECT_EQ(std::memcmp(d1.bytes, d2.bytes, sizeof d1.bytes), 0) << "case " << n;
                EXPECT_EQ(r1.len_bytes, r2.len_bytes) << "case " << n;
            }
        }
    }
}

// ---- Text out -------------------------------------------------------------

TEST(NumFastText, OutMatchesReferenceAndShortBuffersGetTheTail) {
    Gen g;
    for (int32_t n = 0; n < 3000; ++n) {
        const int32_t p = 1 + g.below(77), s = g.below(78);
        std::string m = g.below(10) == 0 ? "0" : g.magnitude(p);
        Num v(m, p, 0);  // the magnitude as it stands, read at scale s
        v.e.scale = static_cast<uint8_t>(s);
        if (g.below(3) == 0) v.bytes[0] = 1;
        const std::string want = text_of(v.e);
        char buf[KEL_NUM_TEXT_MAX + 8];
        const int32_t size = static_cast<int32_t>(sizeof buf);
        const int32_t start = kel__subexctnumetochar(&v.e, buf, size);
        ASSERT_GE(start, 0) << "case " << n;
        EXPECT_EQ(std::string(buf + start, buf + size), want) << "case " << n;
        // Every size below the text: -1 and the text's last `k` characters.
        const int32_t k = 1 + g.below(static_cast<int32_t>(want.size()));
        if (k < static_cast<int32_t>(want.size())) {
            char small[KEL_NUM_TEXT_MAX];
            std::memset(small, '#', sizeof small);
            EXPECT_EQ(kel__subexctnumetochar(&v.e, small, k), -1) << "case " << n;
            EXPECT_EQ(std::string(small, small + k), want.substr(want.size() - static_cast<size_t>(k))) << "case " << n;
            EXPECT_EQ(small[k], '#') << "case " << n;
        }
    }
}

// ---- Text in --------------------------------------------------------------

struct Read {
    int32_t code;
    uint8_t area[40];
    int32_t offset, len;
    uint8_t precision, scale;
};

Read read(const std::string &text, int32_t area_len, uint8_t precision, uint8_t scale, int32_t round_flag) {
    Read r{};
    std::memset(r.area, 0xCD, sizeof r.area);
    uint8_t *data = r.area;
    r.len = area_len;
    r.precision = precision;
    r.scale = scale;
    r.code = kel__subchartoexctnume(text.data(), static_cast<int32_t>(text.size()), &data, &r.len, &r.precision,
                                    &r.scale, round_flag);
    r.offset = static_cast<int32_t>(data - r.area);
    return r;
}

TEST(NumFastText, PlainTextReadsAsWithAnExponentOfZero) {
    Gen g;
    // Characters next to the digits in the code table, and ones whose
    // byte overflows when 6 is added; no blanks, since "e0" after a blank
    // that ends the number is bad text.
    const char odd[] = {'/', ':', '.', 'x', '+', '-', '*', '0', static_cast<char>(0xFA), static_cast<char>(0xFF)};
    for (int32_t n = 0; n < 5000; ++n) {
        std::string t;
        for (int32_t k = g.below(3); k > 0; --k) t += ' ';
        if (g.below(3) == 0) t += g.below(2) ? '-' : '+';
        for (int32_t k = g.below(2); k > 0; --k) t += ' ';
        for (int32_t k = g.below(4); k > 0; --k) t += '0';
        const int32_t ni = g.below(80), nf = g.below(3) == 0 ? 0 : g.below(80);
        for (int32_t k = 0; k < ni; ++k) t += static_cast<char>('0' + g.below(10));
        if (nf > 0 || g.below(4) == 0) t += '.';
        for (int32_t k = 0; k < nf; ++k) t += static_cast<char>('0' + g.below(10));
        if (g.below(6) == 0 && !t.empty()) t[static_cast<size_t>(g.below(static_cast<int32_t>(t.size())))] = odd[g.below(10)];
        const uint8_t prec = static_cast<uint8_t>(g.below(4) == 0 ? 0 : 1 + g.below(77));
        // An inferred precision may need the whole 33-byte area.
        const int32_t area = prec == 0 || g.below(5) == 0 ? 0 : 2 + g.below(32);
        const uint8_t scale = static_cast<uint8_t>(g.below(4) == 0 ? 200 : g.below(78));
        const int32_t round_flag = g.below(2);
        const Read fast = read(t, area, prec, scale, round_flag);
        const Read general = read(t + "e0", area, prec, scale, round_flag);
        ASSERT_EQ(fast.code, general.code) << "case " << n << ": \"" << t << "\"";
        EXPECT_EQ(std::memcmp(fast.area, general.area, sizeof fast.area), 0) << "case " << n << ": \"" << t << "\"";
        EXPECT_EQ(fast.offset, general.offset) << "case " << n;
        EXPECT_EQ(fast.len, general.len) << "case " << n;
        EXPECT_EQ(fast.precision, general.precision) << "case " << n;
        EXPECT_EQ(fast.scale, general.scale) << "case " << n;
    }
}

TEST(NumFastText, DigitsOfEveryLengthReadExactly) {
    Gen g;
    for (int32_t nd = 1; nd <= 77; ++nd) {
        for (int32_t rep = 0; rep < 20; ++rep) {
            std::string m;
            for (int32_t k = 0; k < nd; ++k) m += static_cast<char>('0' + (rep == 0 ? 9 : g.below(10)));
            const int32_t s = g.below(nd + 1);
            std::string t = m;
            if (s > 0) t.insert(t.end() - s, '.');
            const Read r = read(t, 33, 77, static_cast<uint8_t>(s), 0);
            ASSERT_EQ(r.code, KEL_NUM_OK) << t;
            Num want(t, 77, s);
            EXPECT_EQ(std::memcmp(r.area, want.bytes, 33), 0) << t;
        }
    }
}

// Text out divides by 10^19 through its reciprocal; for these magnitudes
// (a top limb below 10^19, so the second step divides the remainder and the
// low limb) the step needs its second, rare correction.  The values come
// from tools/numeric_rare_cases.py.
TEST(NumFastText, DivisionByTenToTheNineteenWithItsSecondCorrection) {
    const char *const cases[] = {
        "171412669711799272940138055816732366707",
        "184142150644889983760137496740882983706",
        "170141183460469231750134047789593657343",  // 2^127 + 2^64 - 1
    };
    for (const char *text : cases) {
        for (const std::string &t : {std::string(text), std::string("-").append(text)}) {
            Num v(t, 39, 0);
            char buf[KEL_NUM_TEXT_MAX];
            const int32_t size = static_cast<int32_t>(sizeof buf);
            const int32_t start = kel__subexctnumetochar(&v.e, buf, size);
            ASSERT_GE(start, 0) << t;
            EXPECT_EQ(std::string(buf + start, buf + size), t);
        }
    }
}

// ---- Preconditions of the limb routines ------------------------------------
// A product written over one of its operands, a division whose quotient is
// its dividend, a sum whose operand is already at the limb bound: the
// sanitizer builds catch each where it happens.  Other builds skip.

TEST(NumMagPreconditionDeathTest, BrokenPreconditionsAreCaught) {
    if (!kel::kDebugChecks) GTEST_SKIP() << "internal precondition checks are off in this build";
    using kel::num::Mag;
    Mag a{}, b{}, r{};
    kel::num::set_u64(a, 3);
    kel::num::set_u64(b, 5);
    kel::num::kel__exctnume_mulmag(r, a, b);  // distinct operands: no report
    EXPECT_EQ(r.w[0], 15u);
    EXPECT_DEATH(kel::num::kel__exctnume_mulmag(a, a, b), "assertion failed, file '.*kel_nummag\\.h'");
    EXPECT_DEATH(kel::num::kel__exctnume_divmag(a, r, a, b), "assertion failed, file '.*kel_nummag\\.h'");
    Mag full{};
    full.n = kel::num::kMagLimbs;
    EXPECT_DEATH(kel::num::kel__exctnume_addmag(r, full, b), "assertion failed, file '.*kel_nummag\\.h'");
    EXPECT_DEATH(kel::num::kel__exctnume_submag(r, a, b), "assertion failed, file '.*kel_nummag\\.h'");  // 3 - 5
    EXPECT_DEATH(kel::num::pow10(KEL_NUM_MAXPREC + 1), "assertion failed, file '.*kel_nummag\\.h'");
}

}  // namespace
