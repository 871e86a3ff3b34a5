// The exact-numeric text reader, the integer producers' codes and doubles
// to money, by case tables and against an exact rational model.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kel_money.h"
#include "kel_numeric.h"
#include "num_exact_model.h"
#include "num_test_util.h"

using exact::Nat;
using numtest::text_of;

namespace {

struct Read {
    int32_t code;
    std::string text;  // the value read, for codes 0 and 6
    int32_t precision, scale, len;
};

// Reads `in` (from an exact-size copy, so that a read past its end shows)
// into an area of `area` bytes (0: the full 33) at the end of a guarded
// buffer; checks that nothing outside the area was written and that the
// value's bytes end where the area ends.
Read read(const std::string &in, int32_t area, int32_t precision, int32_t scale, int32_t round) {
    uint8_t buf[48];
    std::memset(buf, 0xEE, sizeof buf);
    const int32_t room = area == 0 ? 33 : area;
    uint8_t *const first = buf + 40 - room;  // 8 guard bytes after the area
    uint8_t *data = first;
    int32_t len = area;
    uint8_t p = static_cast<uint8_t>(precision), s = static_cast<uint8_t>(scale);
    const std::string copy = in;
    const int32_t code = kel__subchartoexctnume(copy.data(), static_cast<int32_t>(copy.size()), &data, &len, &p, &s,
                                                round);
    for (uint8_t *g = buf; g < first; ++g) EXPECT_EQ(*g, 0xEE) << "'" << in << "': written before the area";
    for (uint8_t *g = buf + 40; g < buf + 48; ++g) EXPECT_EQ(*g, 0xEE) << "'" << in << "': written after the area";
    EXPECT_GE(data, first);
    EXPECT_EQ(data + len, buf + 40) << "'" << in << "': the value does not end at the area's end";
    kel_exctnume e{};
    e.len_bytes = len;
    e.precision = p;
    e.scale = s;
    e.data = data;
    return {code, code == 0 || code == 6 ? text_of(e) : "", p, s, len};
}

// ---- Case tables ------------------------------------------------------

// With the round flag and the scale inferred, the last digit that the
// area's digit count keeps is rounded half away from zero; without the
// flag, the dropped digits are reported as lost.
TEST(NumReadRounding, InferredScaleRoundsAtTheLastKeptDigit) {
    const std::string ones76(76, '1'), nines77(77, '9');
    struct Case { int n; std::string in; int area, p, s, round; int32_t code; const char *out; int ep, es; };
    const Case cases[] = {
        {1, "-14.83", 2, 0, 255, 1, 0, "-15", 2, 0},
        {2, "-14.83", 2, 0, 255, 0, 6, nullptr, 0, 0},
        {3, "14.49", 2, 0, 255, 1, 0, "14", 2, 0},
        {4, "1." + ones76 + "9", 0, 0, 255, 1, 0, nullptr, 77, 76},  // ...1112, checked below
        {5, "0.125", 2, 5, 255, 1, 0, "0.13", 5, 2},           // leading zeros are not counted
        {6, "-0.0000000000125", 2, 20, 255, 1, 0, "-0.000000000013", 20, 12},
        {7, "9.96", 2, 0, 255, 1, 0, "10", 2, 0},              // the carry gives up the fraction digit
        {8, "0.996", 2, 0, 255, 1, 0, "1.0", 2, 1},
        {9, "9.95", 2, 5, 255, 1, 0, "10", 5, 0},              // given precision, inferred scale
        {10, "99.5", 2, 0, 255, 1, 1, nullptr, 0, 0},          // 100 needs three digits
        {11, "9." + nines77.substr(0, 76) + "5", 0, 0, 255, 1, 0, nullptr, 77, 75},  // 10.00... at scale 75
        {12, nines77 + ".5", 0, 0, 255, 1, 1, nullptr, 0, 0},  // 10^77 has 78 digits
        {13, "123", 2, 0, 255, 1, 1, nullptr, 0, 0},           // three integer digits in a two-digit area
        {14, "123", 2, 0, 255, 0, 6, nullptr, 0, 0},
        {15, "12.5", 2, 0, 255, 1, 0, "13", 2, 0},
        {16, "-12.5x", 2, 0, 255, 1, 0, "-13", 2, 0},          // the scan stops at the rounding digit
        {17, "0.00", 0, 0, 255, 1, 0, "0.00", 3, 2},
        {19, "1.235e2", 2, 3, 255, 1, 0, "124", 3, 0},        // digits the exponent moves before the point
        {20, "1.2344e2", 3, 0, 255, 1, 0, "123.4", 4, 1},
        {21, "1.2355e2", 3, 0, 255, 1, 0, "123.6", 4, 1},
        {22, "1.23e2", 2, 3, 255, 0, 6, nullptr, 0, 0},      // three significant digits in a two-digit area
        {23, "0." + std::string(80, '0'), 0, 0, 255, 0, 0, nullptr, 77, 77},  // an inferred scale stays within 77
        {24, "0." + std::string(80, '0') + "1", 0, 0, 255, 0, 6, nullptr, 0, 0},
        {25, "0." + std::string(80, '0') + "1", 0, 0, 255, 1, 0, nullptr, 77, 77},
        {18, "0.125", 2, 0, 255, 1, 1, nullptr, 0, 0},         // an inferred precision of 3 needs three bytes
    };
    for (const Case &c : cases) {
        const Read r = read(c.in, c.area, c.p, c.s, c.round);
        EXPECT_EQ(r.code, c.code) << "case " << c.n;
        if (c.code != 0) continue;
        if (c.out != nullptr) { EXPECT_EQ(r.text, c.out) << "case " << c.n; }
        EXPECT_EQ(r.precision, c.ep) << "case " << c.n;
        EXPECT_EQ(r.scale, c.es) << "case " << c.n;
    }
    EXPECT_EQ(read("1." + ones76 + "9", 0, 0, 255, 1).text, "1." + std::string(75, '1') + "2");
    EXPECT_EQ(read("9." + nines77.substr(0, 76) + "5", 0, 0, 255, 1).text, "10." + std::string(75, '0'));
}

// A value that the area holds is read whole, correctly rounded; one that
// it does not hold is an overflow; no digit is ever replaced.
TEST(NumReadRounding, GivenScaleKeepsEveryDigitTheBytesHold) {
    struct Case { int n; const char *in; int area, p, s, round; int32_t code; const char *out; };
    const Case cases[] = {
        {1, "1.23456789", 4, 8, 7, 1, 0, "1.2345679"},
        {2, "1.23456789", 4, 8, 7, 0, 6, nullptr},
        {3, "1.2345678", 4, 8, 7, 0, 0, "1.2345678"},       // eight digits, three bytes: nothing lost
        {4, "1.6777216", 4, 8, 7, 1, 1, nullptr},           // 16777216 needs four bytes
        {5, "1.6777215", 4, 8, 7, 1, 0, "1.6777215"},       // the largest three bytes hold
        {6, "1.67772155", 4, 8, 7, 1, 1, nullptr},          // rounds up beyond three bytes
        {7, "12345678", 4, 8, 0, 1, 0, "12345678"},
        {8, "12345678", 4, 8, 0, 0, 0, "12345678"},
        {9, "-99999.995", 4, 7, 2, 1, 1, nullptr},          // 10000000 at scale 2 is beyond precision 7
        {10, "-9999.995", 4, 7, 2, 1, 0, "-10000.00"},
        {11, "1.23456789", 4, 0, 7, 1, 1, nullptr},         // inferred precision 8 needs five bytes
        {12, "0.000000005", 2, 2, 8, 1, 0, "0.00000001"},
        {13, "0.000000004", 2, 2, 8, 1, 0, "0.00000000"},
    };
    for (const Case &c : cases) {
        const Read r = read(c.in, c.area, c.p, c.s, c.round);
        EXPECT_EQ(r.code, c.code) << "case " << c.n;
        if (c.out != nullptr) { EXPECT_EQ(r.text, c.out) << "case " << c.n; }
    }
}

// Lost digits without the round flag (code 6): at a given scale the value
// truncated there stands, and so does one whose digits before the text's
// point an exponent moves below the 77th decimal with the scale inferred;
// any other loss with the scale inferred leaves the area cleared and the
// precision and scale bytes as they came.
TEST(NumReadLost, TruncatedValueOrClearedArea) {
    const std::string tiny = "0." + std::string(76, '0') + "1";  // 10^-77
    struct Case { int n; std::string in; int area, p, s; const char *out; int ep, es; };
    const Case cases[] = {
        {1, "1.239", 4, 8, 2, "1.23", 8, 2},
        {2, "-1.239", 4, 0, 2, "-1.23", 3, 2},  // the inferred precision is written
        {3, "15e-78", 0, 0, 255, nullptr, 77, 77},
        {4, "1.239", 2, 2, 255, nullptr, 2, 255},
        {5, "12.5e-78", 0, 0, 255, nullptr, 0, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        uint8_t area[KEL_NUM_MAXLEN];
        std::memset(area, 0xEE, sizeof area);
        uint8_t *data = area;
        int32_t len = c.area;
        uint8_t p = uint8_t(c.p), s = uint8_t(c.s);
        EXPECT_EQ(kel__subchartoexctnume(c.in.data(), int32_t(c.in.size()), &data, &len, &p, &s, 0), KEL_NUM_LOST);
        EXPECT_EQ(p, c.ep);
        EXPECT_EQ(s, c.es);
        if (c.es == 255) {  // nothing stored: the whole area cleared
            const int32_t room = c.area == 0 ? KEL_NUM_MAXLEN : c.area;
            for (int32_t i = 0; i < room; ++i) EXPECT_EQ(area[i], 0) << i;
            continue;
        }
        kel_exctnume e{};
        e.len_bytes = len;
        e.precision = p;
        e.scale = s;
        e.data = data;
        EXPECT_EQ(text_of(e), c.out != nullptr ? std::string(c.out) : tiny);
    }
}

// An exponent text is the mantissa times ten to the exponent, rounded at
// the destination's scale, whatever the mantissa's length.
TEST(NumReadExponent, MantissaTimesPowerRoundedAtTheScale) {
    struct Case { int n; const char *in; int area, p, s, round; int32_t code; const char *out; };
    const Case cases[] = {
        {1, "12345678e-5", 4, 5, 0, 1, 0, "123"},
        {2, "12345678e-5", 33, 5, 0, 1, 0, "123"},
        {3, "12345678e-5", 4, 5, 0, 0, 6, "123"},
        {4, "0004548819956e-09", 2, 1, 0, 1, 0, "5"},
        {5, "0004548819956e-09", 2, 1, 0, 0, 6, "4"},
        {6, "-12345678901234567890123e-22", 2, 2, 1, 1, 0, "-1.2"},
        {7, "12345678901234567890123e-22", 2, 2, 0, 1, 0, "1"},
        {8, "0.000123e4", 2, 2, 1, 1, 0, "1.2"},
        {9, "99999999999e-10", 2, 2, 0, 1, 0, "10"},
        {10, "99999999999e-10", 2, 1, 0, 1, 1, nullptr},   // 10 is beyond precision 1
        {11, "15e-1", 2, 1, 0, 1, 0, "2"},
        {12, "-25e-1", 2, 1, 0, 1, 0, "-3"},
        {13, "-249999e-5", 2, 1, 0, 1, 0, "-2"},
        {14, "5e-1", 2, 1, 0, 1, 0, "1"},
        {15, "49e-2", 2, 1, 0, 1, 0, "0"},
        {16, "1.5e-80", 33, 10, 77, 1, 0, nullptr},        // rounds to zero at scale 77
        {17, "1e78", 33, 77, 0, 1, 2, nullptr},            // a shift of more than 77 places
        {18, "1e77", 33, 77, 0, 1, 1, nullptr},
        {19, "12.5E+1", 2, 3, 0, 1, 0, "125"},             // 125 fits one byte
        {20, "1234.5e-2", 2, 2, 1, 1, 1, nullptr},         // 123 is beyond precision 2
        {21, "1e-300", 2, 1, 0, 0, 6, "0"},
        {22, "0e-300", 2, 1, 0, 0, 0, "0"},
    };
    for (const Case &c : cases) {
        const Read r = read(c.in, c.area, c.p, c.s, c.round);
        EXPECT_EQ(r.code, c.code) << "case " << c.n << " '" << c.in << "'";
        if (c.out != nullptr) { EXPECT_EQ(r.text, c.out) << "case " << c.n; }
    }
}

// ---- Integers in: "does not fit" before "scale above 77" --------------

TEST(NumIntegersIn, OverflowIsReportedBeforeAScaleAbove77) {
    struct Case { int n; int64_t value; int len, p, s; int32_t code; };
    const Case cases[] = {
        {1, 40456284, 4, 49, 78, 1},  // 40456284 needs four magnitude bytes
        {2, 4045628, 4, 49, 78, 2},   // fits three: the scale decides
        {3, 0, 4, 49, 78, 2},
        {4, 40456284, 5, 49, 78, 2},
        {5, 40456284, 4, 49, 0, 1},
        {6, 4045628, 4, 49, 1, 1},    // fits, but not once scaled
        {7, 4045628, 5, 49, 1, 0},
    };
    for (const Case &c : cases) {
        for (int member = 0; member < 4; ++member) {
            uint8_t bytes[33];
            uint8_t p = static_cast<uint8_t>(c.p), s = static_cast<uint8_t>(c.s);
            int32_t code = -1;
            switch (member) {
            case 0: code = kel__longtoexctnume(static_cast<int32_t>(-c.value), bytes, c.len, &p, &s); break;
            case 1: code = kel__ulongtoexctnume(static_cast<uint32_t>(c.value), bytes, c.len, &p, &s); break;
            case 2: code = kel__longlongtoexctnume(-c.value, bytes, c.len, &p, &s); break;
            default: code = kel__ulonglongtoexctnume(static_cast<uint64_t>(c.value), bytes, c.len, &p, &s); break;
            }
            EXPECT_EQ(code, c.code) << "case " << c.n << " member " << member;
        }
    }
}

// ---- Doubles to money ---------------------------------------------------

int64_t count_of(const kel_mny &m) { return static_cast<int64_t>((uint64_t(uint32_t(m.high)) << 32) | m.low); }

TEST(MoneyFromDouble, TiesAndNearTiesRoundHalfAwayFromZero) {
    struct Case { int n; double in; int64_t out; };
    const Case cases[] = {
        {1, 32085.78125, 320857813},    // an exact tie: x 10000 = 320857812.5
        {2, -32085.78125, -320857813},
        {3, 0.03125, 313},              // 312.5
        {4, -0.03125, -313},
        {5, 0.09375, 938},              // 937.5
        {6, 1.00005, 10001},            // the double is just above the tie
        {7, 0.00015, 1},                // the double is just below it
        {8, 1234.56785, 12345678},      // just below
        {16, 0.00025, 3},               // just above
        {17, 1.23455, 12346},           // just above
        {9, 0.00005, 1},
        {10, 0.000049999999999999996, 0},
        {11, 4.94065645841246544e-324, 0},  // the smallest double
        {12, 922337203685477.5, 9223372036854775000},
        {13, 281474976710655.96875, 2814749767106559688},  // a tie near 2^48
        {14, 0.0, 0},
        {15, -0.0, 0},
    };
    for (const Case &c : cases) {
        kel_mny m{1, 1};
        EXPECT_EQ(kel__flt8tomny(&c.in, 8, &m, 0), 8) << "case " << c.n;
        EXPECT_EQ(count_of(m), c.out) << "case " << c.n;
    }
}

// The count the model gives for a double: |x| x 10000 as the exact
// rational mantissa x 10000 / 2^k, rounded half away from zero by 2 r >= den.
bool model_money(double x, int64_t *count) {
    const auto bits = std::bit_cast<uint64_t>(x);
    const bool neg = (bits >> 63) != 0;
    const int32_t field = static_cast<int32_t>((bits >> 52) & 0x7FF);
    if (field == 0x7FF) return false;  // infinities and not-a-number
    uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
    int32_t e2 = field == 0 ? -1074 : field - 1075;  // x = mant x 2^e2
    if (field != 0) mant |= uint64_t(1) << 52;
    Nat num = Nat::mul(Nat::of(mant), Nat::of(10000)), den = Nat::of(1);
    const int64_t k = e2 >= 0 ? 0 : -e2;  // x 10000 = num / 2^k
    if (e2 >= 0)
        num = Nat::mul(num, Nat::pow(2, e2));
    else
        den = Nat::pow(2, k);
    // The limit: 922337203685477.625, the double next above the largest
    // value, in ten-thousandths.
    const int c = Nat::cmp(num, Nat::mul(Nat::of(9223372036854776250ull), den));
    if (c > 0) return false;
    if (c == 0) {
        *count = neg ? -std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::max();
        return true;
    }
    bool inexact;
    const Nat q = exact::divide_pow(num, 2, k, true, &inexact);
    const uint64_t v = q.w.empty() ? 0 : q.w.size() == 1 ? q.w[0] : (uint64_t(q.w[1]) << 32) | q.w[0];
    *count = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

TEST(MoneyFromDouble, RandomDoublesAgreeWithTheExactModel) {
    std::mt19937_64 rng(20261219);
    // The code and the count agree with the model (a zero count on -1).
    auto check = [](double x) -> ::testing::AssertionResult {
        int64_t want = 0;
        const bool ok = model_money(x, &want);
        kel_mny m{7, 7};
        const int32_t code = kel__flt8tomny(&x, 8, &m, 0);
        if (code == (ok ? 8 : -1) && count_of(m) == (ok ? want : 0)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << std::hexfloat << x << ": code " << code << " count " << count_of(m)
                                             << ", the model " << (ok ? 8 : -1) << " " << want;
    };
    for (int32_t i = 0; i < 4000; ++i) {
        // Ties: odd multiples of 1/32 are exactly half a ten-thousandth off.
        const int64_t odd = static_cast<int64_t>(rng() % (uint64_t(1) << 50)) | 1;
        const double tie = std::ldexp(static_cast<double>(odd), -5);
        ASSERT_TRUE(check(tie));
        ASSERT_TRUE(check(-tie));
        ASSERT_TRUE(check(std::nextafter(tie, 0.0)));
        ASSERT_TRUE(check(std::nextafter(tie, INFINITY)));
        // Near a count: c / 10000 and its neighbours.
        const int64_t c = static_cast<int64_t>(rng() % 9223372036854775807ull) >> (rng() % 63);
        const double near = static_cast<double>(c) / 10000.0;
        ASSERT_TRUE(check(near));
        ASSERT_TRUE(check(-std::nextafter(near, INFINITY)));
        // Any bit pattern of the range's exponents.
        const uint64_t bits = (rng() & 0x800FFFFFFFFFFFFFull) | ((uint64_t(900 + rng() % 180)) << 52);
        ASSERT_TRUE(check(std::bit_cast<double>(bits)));
    }
    for (double x : {922337203685477.625, -922337203685477.625, 922337203685477.5, 922337203685478.0, 1e300,
                     5e-324, -5e-324})
        EXPECT_TRUE(check(x));
}

// ---- Text reader against the exact model ------------------------------

// The parts a random text is built from.
struct TextParts {
    bool neg = false;
    std::string int_digits, frac_digits;  // as written, leading zeros included
    bool point = false;
    bool has_exp = false;
    int64_t exp = 0;
};

struct Expect {
    int32_t code;
    std::string text;  // for code 0, and 6 when the value is written
    int32_t precision = 0, scale = 0, len = 0;
    bool check_shape = false;  // precision, scale and length to compare
};

std::string strip_zeros(const std::string &s) {
    const size_t i = s.find_first_not_of('0');
    return i == std::string::npos ? "" : s.substr(i);
}

// Byte length of precision p: 1 + the bytes of 10^p - 1.
int32_t len_of_precision(int32_t p) {
    const Nat top = Nat::sub(Nat::pow(10, p), Nat::of(1));
    int32_t bytes = 0;
    for (Nat t = top; !t.zero(); ++bytes) {
        uint32_t r;
        t = t.over(256, &r);
    }
    return 1 + std::max(bytes, 1);
}

// The model: the value V = M x 10^(E - F) of the text, M its mantissa's
// digits and F its fraction digits, at a given scale S or at the inferred
// one (the most fraction digits of V, at most 77, that keep the integer
// part of V x 10^S within the area's digit count); with the round flag V
// x 10^S rounded half away from zero, else truncated and reported lost.
Expect model_read(const TextParts &t, int32_t area, int32_t precision, int32_t scale, bool round) {
    if (area == 1) return {KEL_NUM_BADLEN, ""};  // no byte for a magnitude
    const int32_t room = area == 0 ? 33 : area;
    // The area's digit count: the most digits that room - 1 bytes always
    // hold, 10^digits <= 256^(room - 1).
    static const std::vector<int32_t> kDigits = [] {
        std::vector<int32_t> t(34, 0);
        for (int32_t r = 2; r <= 33; ++r)
            while (Nat::cmp(Nat::pow(10, t[r] + 1), Nat::pow(256, r - 1)) <= 0) ++t[r];
        return t;
    }();
    const int32_t max_digits = kDigits[room];
    const Nat m = Nat::of_digits(t.int_digits + t.frac_digits);
    const int64_t f = static_cast<int64_t>(t.frac_digits.size()), e = t.exp;
    const bool scale_given = scale <= 77;
    const bool prec_given = precision >= 1 && precision <= 77;
    const int64_t written_frac = std::max<int64_t>(0, f - e);
    int64_t s;
    if (scale_given) {
        s = scale;
    } else if (m.zero()) {
        s = std::min<int64_t>(77, written_frac);
    } else {
        // The integer part of V x 10^c has digits(M) + c + e - f digits.
        const int64_t dm = m.digits();
        s = std::clamp<int64_t>(std::min<int64_t>(written_frac, max_digits - dm - e + f), 0, 77);
    }
    // Without the round flag and with the scale inferred some losses are
    // reported where the reader meets them: a nonzero fraction digit beyond
    // the scale's place, and a nonzero digit beyond the area's digit count.
    // With a given scale the value is truncated, and a value too large for
    // the area or the precision is reported as such before the lost digits.
    if (!round && !scale_given) {
        for (int64_t j = 1; j <= f; ++j)
            if (j - e > s && t.frac_digits[j - 1] != '0') return {KEL_NUM_LOST, ""};
        const std::string sig = strip_zeros(t.int_digits + t.frac_digits);
        if (!scale_given)
            for (size_t j = max_digits; j < sig.size(); ++j)
                if (sig[j] != '0') return {KEL_NUM_LOST, ""};
    }
    if (!m.zero() && s + e - f > 77) return {KEL_NUM_BADLEN, ""};
    bool inexact = false;
    Nat r = exact::scale10(m, s + e - f, round, &inexact);
    const int64_t s_taken = s;  // before a carry gives up a digit
    if (!scale_given && s > 0 && r.digits() > max_digits) {
        uint32_t rem;
        r = r.over(10, &rem);
        --s;
    }
    if (Nat::cmp(r, Nat::pow(256, room - 1)) >= 0) return {KEL_NUM_OVERFLOW, ""};
    const int32_t code = !round && inexact ? KEL_NUM_LOST : KEL_NUM_OK;
    // The value's text at scale s.
    std::string digits = r.decimal();
    if (s > 0) {
        if (static_cast<int64_t>(digits.size()) <= s) digits.insert(0, static_cast<size_t>(s + 1 - digits.size()), '0');
        digits.insert(digits.size() - static_cast<size_t>(s), ".");
    }
    if (t.neg && !r.zero()) digits.insert(0, "-");
    if (prec_given) {
        if (Nat::cmp(r, Nat::pow(10, precision)) >= 0) return {KEL_NUM_OVERFLOW, ""};
        Expect x{code, digits, precision, static_cast<int32_t>(s), room};
        x.check_shape = true;
        return x;
    }
    // Inferred precision: for a text without exponent that reaches the
    // scale's place, the digits taken (leading zeros included) or, when
    // that exceeds both the scale and the significant digits taken, the
    // significant digits or scale + 1; else the value's digits, at least
    // scale + 1.  At least the value's digits, at most 77.
    const int32_t nd = r.digits();
    if (nd > 77) return {KEL_NUM_OVERFLOW, ""};
    int64_t p;
    if (e == 0 && (!scale_given || f >= s)) {
        const std::string taken_frac = t.frac_digits.substr(0, static_cast<size_t>(std::min<int64_t>(f, s_taken)));
        const int64_t taken = static_cast<int64_t>(t.int_digits.size() + taken_frac.size());
        const int64_t sig = static_cast<int64_t>(strip_zeros(t.int_digits + taken_frac).size());
        p = std::max<int64_t>(taken, 1);
        if (p > s && p > sig) p = s < sig ? sig : s + 1;
        p = std::max<int64_t>(p, nd);
    } else {
        p = std::max<int64_t>(nd, s + 1);
    }
    p = std::min<int64_t>(p, 77);
    const int32_t len = len_of_precision(static_cast<int32_t>(p));
    if (len > room) return {KEL_NUM_OVERFLOW, ""};
    Expect x{code, digits, static_cast<int32_t>(p), static_cast<int32_t>(s), len};
    x.check_shape = true;
    return x;
}

std::string random_digits(std::mt19937_64 &rng, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t k = rng() % 10;
        // Runs of 9s, 0s and 5s make the carries, the dropped zeros and the ties.
        s += static_cast<char>('0' + (k < 2 ? 9 : k < 4 ? 0 : k < 5 ? 5 : rng() % 10));
    }
    return s;
}

TEST(NumReadModel, RandomTextsAgreeWithTheExactModel) {
    std::mt19937_64 rng(77);
    int32_t seen[7] = {};
    for (int32_t iter = 0; iter < 30000; ++iter) {
        const int32_t area = static_cast<int32_t>(rng() % 34);  // 0 is the full area, 1 too short
        const int32_t room_digits = area == 0 || area >= 33 ? 77 : (area - 1) * 12 / 5;
        TextParts t;
        t.neg = rng() % 2 == 0;
        const int32_t zeros = rng() % 4 == 0 ? static_cast<int32_t>(rng() % 4) : 0;
        t.int_digits = std::string(static_cast<size_t>(zeros), '0') +
                       random_digits(rng, static_cast<int32_t>(rng() % (room_digits + 4)));
        t.point = rng() % 3 != 0;
        if (t.point) {
            t.frac_digits = random_digits(rng, static_cast<int32_t>(rng() % (room_digits + 6)));
            if (rng() % 4 == 0) t.frac_digits.insert(0, static_cast<size_t>(rng() % 12), '0');
        }
        if (t.int_digits.empty() && t.frac_digits.empty()) t.int_digits = "0";
        t.has_exp = rng() % 2 == 0;
        if (t.has_exp) t.exp = static_cast<int64_t>(rng() % 61) - 30;
        // The text: blanks, a sign, blanks, the mantissa, the exponent (two
        // digits at least, so that blanks may follow it), blanks.
        std::string text(rng() % 3, ' ');
        if (t.neg) text += '-';
        else if (rng() % 3 == 0) text += '+';
        if (rng() % 4 == 0) text += ' ';
        text += t.int_digits;
        if (t.point) text += '.' + t.frac_digits;
        if (t.has_exp) {
            char e[32];
            std::snprintf(e, sizeof e, "%c%s%02lld", rng() % 2 ? 'e' : 'E',
                          t.exp < 0 ? "-" : rng() % 2 ? "+" : "", static_cast<long long>(std::llabs(t.exp)));
            text += e;
        }
        text += std::string(rng() % 3, ' ');

        const int32_t precision = rng() % 3 == 0 ? (rng() % 2 ? 0 : 78 + static_cast<int32_t>(rng() % 100))
                                                 : 1 + static_cast<int32_t>(rng() % 77);
        const int32_t scale = rng() % 3 == 0 ? 255 : static_cast<int32_t>(rng() % (rng() % 2 ? 78 : 8));
        const bool round = rng() % 2 == 0;
        const Expect want = model_read(t, area, precision, scale, round);
        const Read got = read(text, area, precision, scale, round ? 1 : 0);
        ++seen[want.code];
        ASSERT_EQ(got.code, want.code) << "'" << text << "' area " << area << " p " << precision << " s " << scale
                                       << " round " << round;
        if (!want.check_shape) continue;
        ASSERT_EQ(got.text, want.text) << "'" << text << "' area " << area << " p " << precision << " s " << scale
                                       << " round " << round;
        ASSERT_EQ(got.precision, want.precision) << "'" << text << "' area " << area << " s " << scale;
        ASSERT_EQ(got.scale, want.scale) << "'" << text << "' area " << area << " p " << precision;
        ASSERT_EQ(got.len, want.len) << "'" << text << "' area " << area << " p " << precision << " s " << scale;
    }
    // Every outcome is exercised.
    EXPECT_GT(seen[KEL_NUM_OK], 3000);
    EXPECT_GT(seen[KEL_NUM_OVERFLOW], 1000);
    EXPECT_GT(seen[KEL_NUM_LOST], 1000);
    EXPECT_GT(seen[KEL_NUM_BADLEN], 0);
}

}  // namespace
