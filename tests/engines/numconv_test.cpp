// Conversions of the exact-numeric engine: text, doubles, integers, money.

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "kel_money.h"
#include "kel_numeric.h"
#include "num_test_util.h"

using numtest::Num;
using numtest::text_of;

namespace {

// The buffer is filled with '#' first, so the byte at buf[size] acts as a guard: a write one past
// the given size changes it and fails the check. The text is right-aligned, starting at the
// returned index and ending at size, which is why the result is cut from buf + start to buf +
// size. A negative return becomes the marker "<-1>", which no number prints as, so tables can
// compare it like a text. Keep size below 128, since buf[size] is read.
std::string print(const kel_exctnume &e, int32_t size = KEL_NUM_TEXT_MAX) {
    char buf[128];
    std::memset(buf, '#', sizeof buf);
    const int32_t start = kel__subexctnumetochar(&e, buf, size);
    if (start < 0) return "<-1>";
    EXPECT_EQ(buf[size], '#') << "written past the end";
    return std::string(buf + start, buf + size);
}

TEST(NumToText, Table) {
    struct Case { int n; const char *in; int p, s; bool negzero; const char *out; };
    // Seventy-seven nines are the largest magnitude at precision 77, so they exercise the longest
    // digit string in both positions: as an integer, and wholly behind the point with a sign and a
    // leading zero in front.
    const std::string n77(77, '9');
    const Case cases[] = {
        {1, "0", 5, 3, false, "0.000"},  {2, "-0.5", 5, 2, false, "-0.50"}, {3, "1234", 5, 0, false, "1234"},
        {4, "0", 5, 0, true, "0"},       {5, "-0.001", 5, 3, false, "-0.001"}, {6, "10.5", 5, 1, false, "10.5"},
        {7, "-9999999999999999999.9999", 23, 4, false, "-9999999999999999999.9999"},
    };
    for (const Case &c : cases) {
        Num v(c.in, c.p, c.s);
        // Sets the sign byte on a zero magnitude by hand. The printer has to look at the magnitude
        // before it writes a '-': the expected text is "0", not "-0".
        if (c.negzero) v.bytes[0] = 1;
        EXPECT_EQ(print(v.e), c.out) << "case " << c.n;
    }
    Num big(n77, 77, 0);
    EXPECT_EQ(print(big.e), n77);
    Num tiny("-0." + n77, 77, 77);  // the longest text: 80 characters
    EXPECT_EQ(print(tiny.e), "-0." + n77);
    EXPECT_EQ(print(tiny.e, 79), "<-1>");
    // Every size around the boundary: -1 below the text's length, the text at it.
    Num v("-12.5", 5, 1);
    EXPECT_EQ(print(v.e, 4), "<-1>");
    EXPECT_EQ(print(v.e, 5), "-12.5");
    EXPECT_EQ(print(v.e, 0), "<-1>");
}

// What one conversion from text leaves behind. Precision, scale and length are the values after
// the call, because the converter takes them by pointer and may replace them; text is left empty
// for codes 1 and 2, where there is no value to decode.
struct Parsed {
    int32_t code;
    std::string text;
    int32_t precision, scale, len;
};

// Runs the converter on a fresh 40-byte area and decodes the result with text_of, independently of
// the engine's own printer. A len_bytes of 0 leaves the length to the converter, and precision 0
// with scale 255 asks it to work out both from the text. The 0xCD fill keeps bytes that were not
// written from passing as zeros.
Parsed parse(const std::string &in, int32_t precision, int32_t scale, int32_t round, int32_t len_bytes = 0) {
    uint8_t area[40];
    std::memset(area, 0xCD, sizeof area);
    uint8_t *data = area;
    int32_t len = len_bytes;
    uint8_t p = static_cast<uint8_t>(precision), s = static_cast<uint8_t>(scale);
    // The text is copied into an exact-size buffer so that a read past its end shows.
    std::string copy = in;
    const int32_t code = kel__subchartoexctnume(copy.data(), static_cast<int32_t>(copy.size()), &data, &len, &p, &s, round);
    kel_exctnume e{};
    e.len_bytes = len;
    e.data = data;
    e.precision = p;
    e.scale = s;
    // The value is turned into text before returning because data points into the local area,
    // which is gone afterwards. Code 6 is decoded as well, so a result that lost fraction digits
    // must still leave a readable descriptor.
    return {code, code == 1 || code == 2 ? "" : text_of(e), p, s, len};
}

// With precision and scale fixed by the caller, the codes are 0 for success, 1 for too many
// integer digits, 2 for malformed text and 6 for nonzero fraction digits lost while round is 0.
// Rounding looks at the first dropped digit alone: "-12.345" at scale 2 drops a 5 and becomes
// -12.35, while 0.45 at scale 0 drops a 4 and becomes 0.
TEST(TextToNum, GivenPrecisionAndScale) {
    struct Case { int n; const char *in; int p, s, round; int32_t code; const char *out; };
    const Case cases[] = {
        {1, "  -12.345", 10, 2, 1, 0, "-12.35"},
        {2, "  -12.345", 10, 2, 0, 6, nullptr},
        {3, "12.3x", 10, 2, 1, 2, nullptr},
        {4, "12.34567x", 10, 2, 1, 0, "12.35"},  // the scan stops at the first digit not taken
        {5, "1 2", 10, 0, 1, 2, nullptr},
        {6, "12  ", 10, 0, 1, 0, "12"},
        {7, "+ 5", 10, 0, 1, 0, "5"},
        {8, "--5", 10, 0, 1, 2, nullptr},
        {9, "", 10, 0, 1, 0, "0"},
        {10, "-0.001", 10, 2, 1, 0, "0.00"},
        {11, "1.5e2", 10, 0, 1, 0, "150"},
        {12, "5e-1", 10, 0, 1, 0, "1"},
        {13, "12.3400", 10, 2, 0, 0, "12.34"},  // only zeros dropped: nothing lost
        {14, "12.34001", 10, 2, 0, 6, nullptr},
        {15, "1.2.3", 10, 2, 1, 2, nullptr},
        {16, "12345", 4, 0, 1, 1, nullptr},     // beyond the precision
        {17, "-0.00", 10, 2, 1, 0, "0.00"},
        {18, "1e", 10, 0, 1, 0, "1"},
        {19, "1e5 ", 10, 0, 1, 2, nullptr},     // a blank may end the exponent only from its third character
        {20, "1e05 ", 10, 0, 1, 0, "100000"},
        {21, "1e0x", 10, 0, 1, 2, nullptr},
        {22, "2.5e-1", 10, 0, 1, 0, "0"},
        {23, "1999e-3", 10, 0, 1, 0, "2"},      // rounded where the exponent puts the point
        {24, "1999e-3", 10, 0, 0, 6, nullptr},
        {25, "1e78", 77, 0, 1, 2, nullptr},     // a shift of more than 77 digits
        {26, "1e-300", 10, 0, 1, 0, "0"},
        {27, "\t5", 10, 0, 1, 2, nullptr},
        {28, ". ", 10, 0, 1, 0, "0"},
        {29, "12 e5", 10, 0, 1, 2, nullptr},
        {30, "1E5e3", 10, 0, 1, 2, nullptr},
        {31, "-9.995", 5, 2, 1, 0, "-10.00"},
        {32, "00012", 10, 0, 1, 0, "12"},
        {33, "4.5e-1", 10, 0, 1, 0, "0"},       // 0.45: the first dropped digit is the 4
        {34, "-4.5e-5", 10, 4, 1, 0, "0.0000"},
        {35, "5.5e-1", 10, 0, 1, 0, "1"},
        {36, "4.5e-1", 10, 0, 0, 6, nullptr},
    };
    for (const Case &c : cases) {
        const Parsed r = parse(c.in, c.p, c.s, c.round);
        EXPECT_EQ(r.code, c.code) << "case " << c.n << " '" << c.in << "'";
        // Rows that end in an error carry a null text, so the comparison has to be skipped for
        // them.
        if (c.out != nullptr) { EXPECT_EQ(r.text, c.out) << "case " << c.n; }
        // With a given precision and no given length the value takes the full 33 bytes, whatever
        // its digits, and the rows that fail report the same length.
        EXPECT_EQ(r.len, 33) << "case " << c.n;
    }
}

// Here the precision comes from the digits of the text, and the length from that precision rather
// than from the value. For "-123.45" there are 5 digits, 2 of them after the point; 12345 would
// fit two bytes, but precision 5 must hold 99999, which takes three, so the length with the sign
// byte is 4. The columns ep, es and elen hold these expected results.
TEST(TextToNum, InferredPrecisionAndScale) {
    struct Case { int n; const char *in; int p, s; int32_t code; const char *out; int ep, es, elen; };
    const Case cases[] = {
        {1, "007", 0, 255, 0, "7", 1, 0, 2},
        {2, "0.50", 0, 255, 0, "0.50", 3, 2, 3},
        {3, "-123.45", 0, 255, 0, "-123.45", 5, 2, 4},
        {4, "0.5", 0, 3, 0, "0.500", 4, 3, 3},  // fewer fraction digits than the scale
        {5, "1.5e-3", 0, 255, 0, "0.0015", 5, 4, 4},
        {6, "", 0, 255, 0, "0", 1, 0, 2},
        {7, "99.96", 0, 1, 0, "100.0", 4, 1, 3},  // rounding added a digit
        {8, ".5", 0, 255, 0, "0.5", 1, 1, 2},     // no digit before the point: none counted
        {9, ".05", 0, 255, 0, "0.05", 2, 2, 2},
        {10, ".000", 0, 255, 0, "0.000", 3, 3, 3},
        {11, "0.000", 0, 255, 0, "0.000", 4, 3, 3},
        {12, ".5", 0, 1, 0, "0.5", 1, 1, 2},      // as many fraction digits as the scale
        {13, ".56", 0, 1, 0, "0.6", 1, 1, 2},     // more: rounded at the scale
        {14, ".96", 0, 1, 0, "1.0", 2, 1, 2},     // rounding added a digit
        {15, ".5e0", 0, 255, 0, "0.5", 1, 1, 2},  // an exponent of 0 changes nothing
    };
    for (const Case &c : cases) {
        // Rounding is on, so a row with a given scale may drop digits without an error. The carry
        // counts towards the precision: "99.96" at scale 1 becomes 100.0, which needs 4 digits
        // where 99.9 needed 3.
        const Parsed r = parse(c.in, c.p, c.s, 1);
        EXPECT_EQ(r.code, c.code) << "case " << c.n;
        EXPECT_EQ(r.text, c.out) << "case " << c.n;
        EXPECT_EQ(r.precision, c.ep) << "case " << c.n;
        EXPECT_EQ(r.scale, c.es) << "case " << c.n;
        EXPECT_EQ(r.len, c.elen) << "case " << c.n;
    }
    // The value ends where the caller's area ends.
    uint8_t area[33];
    uint8_t *data = area;
    int32_t len = 33;
    uint8_t p = 0, s = 255;
    // An ASSERT, because the lines below read through data and mean nothing if the conversion
    // failed. Three digits need a sign byte and two magnitude bytes, so the pointer is moved to 3
    // bytes before the end of the area; 300 is 1 * 256 + 44, giving 0x01 and 0x2C.
    ASSERT_EQ(kel__subchartoexctnume("-300", 4, &data, &len, &p, &s, 0), 0);
    EXPECT_EQ(data, area + 33 - 3);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[1], 0x01);
    EXPECT_EQ(data[2], 0x2C);

    // An inferred precision that the scale makes longer than the area does
    // not fit: the data pointer and length stay inside the caller's area.
    struct AreaCase { int n; const char *in; int32_t area; uint8_t scale; int32_t code; };
    const AreaCase short_areas[] = {
        {1, " 0", 10, 73, 1},    // 74 digits need 32 bytes
        {2, "1.5", 3, 20, 1},    // 21 digits need 10 bytes
        {3, "1.5", 10, 20, 0},   // exactly fits
    };
    for (const AreaCase &c : short_areas) {
        uint8_t buf[33];
        std::memset(buf, 0xEE, sizeof buf);
        // The caller's area is placed at the tail of the buffer, so the bytes in front of it serve
        // as guards. With an area of 10, the first 23 bytes must still be 0xEE afterwards; a
        // converter that placed its value by the computed length of 32 instead would start inside
        // them.
        uint8_t *d = buf + 33 - c.area;
        int32_t l = c.area;
        uint8_t prec = 0, sc = c.scale;
        EXPECT_EQ(kel__subchartoexctnume(c.in, static_cast<int32_t>(std::strlen(c.in)), &d, &l, &prec, &sc, 1), c.code)
            << "case " << c.n;
        // These two bounds hold for the refused rows too: a caller may go on using the pointer and
        // length after code 1, so neither may describe more than was handed in.
        EXPECT_GE(d, buf + 33 - c.area) << "case " << c.n;
        EXPECT_LE(l, c.area) << "case " << c.n;
        for (int32_t i = 0; i < 33 - c.area; ++i) EXPECT_EQ(buf[i], 0xEE) << "case " << c.n << " byte " << i;
    }
}

TEST(TextToNum, LengthsAndAreas) {
    uint8_t area[33];
    uint8_t *data = area;
    int32_t len = 0;
    uint8_t p = 5, s = 0;
    // A negative text length and a value length of 1, which leaves room for the sign byte but none
    // for a magnitude, are both answered with code 2 rather than with the overflow code.
    EXPECT_EQ(kel__subchartoexctnume("1", -1, &data, &len, &p, &s, 1), 2);
    len = 1;
    EXPECT_EQ(kel__subchartoexctnume("1", 1, &data, &len, &p, &s, 1), 2);
    // A small area: 2 digits; a third integer digit does not fit.
    EXPECT_EQ(parse("99", 2, 0, 1, 2).code, 0);
    // The limit is counted in digits, not by the value: 123 is below 256 and would fit the single
    // magnitude byte, yet two bytes are good for 2 digits, so the third is refused.
    EXPECT_EQ(parse("123", 0, 255, 1, 2).code, 1);
    EXPECT_EQ(parse("123", 0, 255, 0, 2).code, 1);   // too large, not a lost fraction
    EXPECT_EQ(parse("123e-1", 0, 255, 0, 2).code, 6); // 12.3: the 3 is a fraction digit
    // Exactly the given length is read: no terminator is looked for.
    const char text[] = {'1', '2', 'e', '1', 'x'};
    data = area;
    len = 0;
    p = 10;
    s = 0;
    EXPECT_EQ(kel__subchartoexctnume(text, 4, &data, &len, &p, &s, 1), 0);
    // The initialiser is positional and so depends on the field order of kel_exctnume: the length
    // comes first, precision and scale are fourth and fifth, and the data pointer is last. The
    // value read back is 12e1, or 120, with the 'x' just beyond the given length.
    kel_exctnume e{33, 0, 0, p, s, 0, nullptr, data};
    EXPECT_EQ(text_of(e), "120");
}

// A German locale writes the decimal point as a comma, so a conversion from double that went
// through locale-dependent formatting would see "1,25" and lose or reject the fraction.
TEST(TextToNum, ProcessLocaleDoesNotMatter) {
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // The name has to be copied, because the string returned by setlocale may be overwritten by
    // the next call to it. If the German locale is not installed, the failed call changes nothing
    // and the test can be skipped without restoring.
    const std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
    uint8_t b[33] = {};
    uint8_t p = 10, s = 2;
    EXPECT_EQ(kel__doubletoexctnume(1.25, b, 6, &p, &s), 0);
    kel_exctnume e{6, 0, 0, p, s, 0, nullptr, b};
    EXPECT_EQ(text_of(e), "1.25");
    // The locale belongs to the whole process, so it is put back for the tests that run later. The
    // checks above are EXPECTs, which do not leave the function, so this line is reached even when
    // they fail.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumDoubles, ToDouble) {
    struct Case { int n; const char *in; int p, s; int32_t code; double out; };
    const Case cases[] = {
        {1, "0", 5, 0, 0, 0.0}, {2, "-12.5", 5, 1, 0, -12.5}, {3, "0.1", 5, 1, 0, 0.1},
        {4, "123456789012345678", 20, 0, 0, 123456789012345678.0},
    };
    for (const Case &c : cases) {
        Num v(c.in, c.p, c.s);
        double d = 99.0;
        EXPECT_EQ(kel__subexctnumetoflt8(&v.e, &d), c.code) << "case " << c.n;
        EXPECT_EQ(d, c.out) << "case " << c.n;
    }
    // Seventy-seven threes behind the point give far more digits than a double holds, so the
    // result is compared with 1/3 by EXPECT_DOUBLE_EQ, which allows a few units in the last place.
    // The table above compares exactly.
    const std::string d77(77, '3');
    Num pos("0." + d77, 77, 77), neg("-0." + d77, 77, 77);
    double d = 0;
    EXPECT_EQ(kel__subexctnumetoflt8(&pos.e, &d), 0);
    EXPECT_DOUBLE_EQ(d, 1.0 / 3);
    EXPECT_EQ(kel__subexctnumetoflt8(&neg.e, &d), 0);  // the negative text has room too
    EXPECT_DOUBLE_EQ(d, -1.0 / 3);
    // A descriptor with length 0 and no data reports success but writes nothing. The output is set
    // to 7.0 first so that a stored zero would be noticed.
    kel_exctnume empty{};
    d = 7.0;
    EXPECT_EQ(kel__subexctnumetoflt8(&empty, &d), 0);
    EXPECT_EQ(d, 7.0);
}

// Rounding works on the decimal digits of the double, with halves going away from zero: 0.5 at
// scale 0 gives 1. At scale 4, 2.5e-5 drops a 2 and becomes zero; at scale 5 it drops the 5 and
// becomes 0.00003. NaN, infinity and 1e300 return 2, whereas 123456 at precision 5 is an ordinary
// overflow and returns 1.
TEST(NumDoubles, FromDouble) {
    struct Case { int n; double in; int p, s, len; int32_t code; const char *out; };
    const Case cases[] = {
        {1, 0.5, 5, 0, 3, 0, "1"},         {2, -0.5, 5, 0, 3, 0, "-1"},     {3, 1e300, 77, 0, 33, 2, nullptr},
        {4, NAN, 10, 0, 6, 2, nullptr},    {5, INFINITY, 10, 0, 6, 2, nullptr}, {6, -0.0, 5, 2, 3, 0, "0.00"},
        {7, 1.005, 10, 2, 6, 0, "1.00"},   // 1.005 is 1.00499999999999989... in binary
        {8, 123456.0, 5, 0, 3, 1, nullptr}, {9, 1e20, 21, 0, 10, 0, "100000000000000000000"},
        {10, 2.5e-5, 10, 4, 6, 0, "0.0000"}, {11, 2.5e-5, 10, 5, 6, 0, "0.00003"},
        {12, 4.5e-5, 10, 4, 6, 0, "0.0000"},  // 4.5000000000000003e-05: the first dropped digit is the 4
    };
    for (const Case &c : cases) {
        uint8_t b[33];
        std::memset(b, 0xEE, sizeof b);
        uint8_t p = static_cast<uint8_t>(c.p), s = static_cast<uint8_t>(c.s);
        EXPECT_EQ(kel__doubletoexctnume(c.in, b, c.len, &p, &s), c.code) << "case " << c.n;
        if (c.out != nullptr) {
            kel_exctnume e{c.len, 0, 0, p, s, 0, nullptr, b};
            EXPECT_EQ(text_of(e), c.out) << "case " << c.n;
            // text_of never shows a '-' on zero, so the sign byte is checked on its own. This
            // matters for -0.0, whose result must be stored as a positive zero.
            EXPECT_EQ(b[0] != 0, c.out[0] == '-') << "case " << c.n << ": sign byte";
        }
    }
    uint8_t b[33];
    // Precision 0 lets the converter choose, and the scale of 9 passed along with it is then
    // replaced by 0 instead of being used.
    uint8_t p = 0, s = 9;
    EXPECT_EQ(kel__doubletoexctnume(42.0, b, 10, &p, &s), 0);
    EXPECT_EQ(p, 21);  // the largest precision of 10 bytes
    EXPECT_EQ(s, 0);
}

// The four integer entry points share one table, with signed arguments in sv and unsigned ones in
// uv. The integer is scaled up before it is checked: INT32_MIN at scale 1 becomes 21474836480, 11
// digits, and overflows precision 10. In the failing rows precision and scale are expected back
// unchanged.
TEST(NumIntegers, IntoNumeric) {
    struct Case { int n; int kind; int64_t sv; uint64_t uv; int p, s, len; int32_t code; const char *out; int p_out, s_out; };
    // kind: 0 i32, 1 i64, 2 u32, 3 u64; p_out and s_out: precision and scale afterwards
    const Case cases[] = {
        {1, 0, INT32_MIN, 0, 10, 0, 6, 0, "-2147483648", 10, 0},
        {2, 0, INT32_MIN, 0, 10, 1, 6, 1, nullptr, 10, 1},   // 11 digits do not fit precision 10
        {3, 1, INT64_MIN, 0, 19, 0, 9, 0, "-9223372036854775808", 19, 0},
        {4, 3, 0, UINT64_MAX, 20, 0, 10, 0, "18446744073709551615", 20, 0},
        {5, 3, 0, UINT64_MAX, 20, 0, 8, 1, nullptr, 20, 0},  // does not fit 7 magnitude bytes
        {6, 2, 0, 7, 5, 2, 3, 0, "7.00", 5, 2},
        {7, 0, -5, 0, 5, 78, 3, 2, nullptr, 5, 78},         // scale above 77
        {8, 0, 0, 0, 0, 4, 3, 0, "0", 4, 0},                // precision not given: largest of 3 bytes, scale 0
        {9, 0, 5, 0, 5, 0, 1, 2, nullptr, 5, 0},            // no magnitude bytes
    };
    for (const Case &c : cases) {
        // One byte more than the longest value of 33, so there is always a guard byte at b[c.len]
        // to compare after the call.
        uint8_t b[34];
        std::memset(b, 0xEE, sizeof b);
        uint8_t p = static_cast<uint8_t>(c.p), s = static_cast<uint8_t>(c.s);
        int32_t code = -1;
        switch (c.kind) {
        case 0: code = kel__longtoexctnume(static_cast<int32_t>(c.sv), b, c.len, &p, &s); break;
        case 1: code = kel__longlongtoexctnume(c.sv, b, c.len, &p, &s); break;
        case 2: code = kel__ulongtoexctnume(static_cast<uint32_t>(c.uv), b, c.len, &p, &s); break;
        case 3: code = kel__ulonglongtoexctnume(c.uv, b, c.len, &p, &s); break;
        }
        EXPECT_EQ(code, c.code) << "case " << c.n;
        if (c.out != nullptr) {
            kel_exctnume e{c.len, 0, 0, p, s, 0, nullptr, b};
            EXPECT_EQ(text_of(e), c.out) << "case " << c.n;
        }
        if (c.len < 34) { EXPECT_EQ(b[c.len], 0xEE) << "case " << c.n << ": byte past the length"; }
        EXPECT_EQ(p, c.p_out) << "case " << c.n;
        EXPECT_EQ(s, c.s_out) << "case " << c.n;
    }
}

// Fractions are cut off towards zero, and a value out of range is clamped to the nearest limit
// with code 1 above it and 5 below it. The unsigned reader tests the sign before the fraction is
// dropped: -0.5 gives 0 with code 0 when signed, but 0 with code 5 when unsigned.
TEST(NumIntegers, OutOfNumeric) {
    struct Case { int n; const char *in; int p, s; int32_t scode; int64_t sv; int32_t ucode; uint64_t uv; };
    const Case cases[] = {
        {1, "12.9", 5, 1, 0, 12, 0, 12},
        {2, "-12.9", 5, 1, 0, -12, 5, 0},
        {3, "-1", 5, 0, 0, -1, 5, 0},
        {4, "9223372036854775807", 20, 0, 0, INT64_MAX, 0, 9223372036854775807ull},
        {5, "9223372036854775808", 20, 0, 1, INT64_MAX, 0, 9223372036854775808ull},
        {6, "-9223372036854775808", 20, 0, 0, INT64_MIN, 5, 0},
        {7, "-9223372036854775809", 20, 0, 5, INT64_MIN, 5, 0},
        {8, "18446744073709551616", 21, 0, 1, INT64_MAX, 1, UINT64_MAX},
        {9, "0", 5, 3, 0, 0, 0, 0},
        {10, "-0.5", 5, 1, 0, 0, 5, 0},
    };
    for (const Case &c : cases) {
        Num v(c.in, c.p, c.s);
        // Both outputs start at 77, which no row expects, so a conversion that returns a code
        // without storing its clamped result fails.
        int64_t si = 77;
        uint64_t ui = 77;
        EXPECT_EQ(kel__subexctnumetoi8(&v.e, &si), c.scode) << "case " << c.n;
        EXPECT_EQ(si, c.sv) << "case " << c.n;
        EXPECT_EQ(kel__subexctnumetoui8(&v.e, &ui), c.ucode) << "case " << c.n;
        EXPECT_EQ(ui, c.uv) << "case " << c.n;
    }
}

TEST(NumIntegers, TextReaders) {
    struct Case { int n; const char *in; int64_t sv; int serr; uint64_t uv; int uerr; };
    const Case cases[] = {
        {1, "123.9", 123, 0, 123, 0},
        {2, "-+5", 5, 0, 0, ERANGE},
        {3, "+7", 7, 0, 7, 0},
        {4, "x", 0, EINVAL, 0, EINVAL},
        {5, "99999999999999999999", INT64_MAX, ERANGE, UINT64_MAX, ERANGE},
        {6, "-99999999999999999999", INT64_MIN, ERANGE, 0, ERANGE},
        {7, "-9223372036854775808", INT64_MIN, 0, 0, ERANGE},
    };
    for (const Case &c : cases) {
        // errno is cleared before each call because the rows that succeed expect it to be 0, and
        // an ERANGE left by the previous call would otherwise show up here.
        errno = 0;
        EXPECT_EQ(kel__strtoi8(c.in), c.sv) << "case " << c.n;
        EXPECT_EQ(errno, c.serr) << "case " << c.n;
        errno = 0;
        EXPECT_EQ(kel__strtoui8(c.in), c.uv) << "case " << c.n;
        EXPECT_EQ(errno, c.uerr) << "case " << c.n;
    }
}

// Builds a money value from a count of ten-thousandths, so 12345 stands for 1.2345. The count goes
// through uint64_t so that the shift is well defined for negatives: -10001 is 0xFFFFFFFFFFFFD8EF,
// which splits into high -1 and low 0xFFFFD8EF.
kel_mny mny(int64_t count) {
    const auto bits = static_cast<uint64_t>(count);
    return kel_mny{static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)), static_cast<uint32_t>(bits)};
}

TEST(NumMoney, BothWays) {
    // Money into numerics at several scales, and back.
    struct Case { int n; int64_t count; int p, s, len; int32_t code; const char *out; };
    // Scales below 4 round by the first dropped digit: 1.2345 at scale 2 drops a 4 and gives 1.23,
    // 1.2355 drops a 5 and gives 1.24, and -0.5 at scale 0 gives -1. Scales above 4 append zeros,
    // which can overflow, as INT64_MIN does at scale 5.
    const Case cases[] = {
        {1, INT64_MIN, 19, 4, 9, 0, "-922337203685477.5808"},
        {2, INT64_MAX, 19, 4, 9, 0, "922337203685477.5807"},
        {3, 12345, 10, 2, 6, 0, "1.23"},
        {4, 12355, 10, 2, 6, 0, "1.24"},
        {5, -12355, 10, 2, 6, 0, "-1.24"},
        {6, 12345, 10, 6, 6, 0, "1.234500"},
        {7, 12345, 2, 4, 2, 1, nullptr},  // 12345 does not fit precision 2
        {8, -5000, 5, 0, 3, 0, "-1"},
        {9, INT64_MIN, 19, 5, 9, 1, nullptr},  // 20 digits do not fit 8 magnitude bytes
    };
    for (const Case &c : cases) {
        const kel_mny m = mny(c.count);
        uint8_t b[33] = {};
        uint8_t p = static_cast<uint8_t>(c.p), s = static_cast<uint8_t>(c.s);
        EXPECT_EQ(kel__mnytoexctnume(&m, b, c.len, &p, &s, 0), c.code) << "case " << c.n;
        if (c.out == nullptr) continue;
        kel_exctnume e{c.len, 0, 0, p, s, 0, nullptr, b};
        EXPECT_EQ(text_of(e), c.out) << "case " << c.n;
        // At scale 4 the numeric keeps all of the money value's fraction digits, so converting
        // back must give the same two halves. The way back returns 1 for success, the reverse of
        // the conversions that return 0.
        if (c.s == 4) {
            kel_mny back{1, 1};
            EXPECT_EQ(kel__exctnumetomny(&e, &back), 1) << "case " << c.n;
            EXPECT_EQ(back.high, m.high) << "case " << c.n;
            EXPECT_EQ(back.low, m.low) << "case " << c.n;
        }
    }
    struct Back { int n; const char *in; int p, s; int32_t code; int64_t count; };
    // The fifth fraction digit is rounded before the range is checked, and the negative side
    // reaches one unit further: 922337203685477.5808 is out of range, while the same amount below
    // zero is INT64_MIN and is accepted.
    const Back backs[] = {
        {1, "922337203685477.58075", 25, 5, 0, 0},  // rounds to 922337203685477.5808: out of range
        {2, "922337203685477.58074", 25, 5, 1, INT64_MAX},
        {3, "-922337203685477.58084", 25, 5, 1, INT64_MIN},
        {4, "-922337203685477.58085", 25, 5, 0, 0},
        {5, "1.00005", 10, 5, 1, 10001},
        {6, "-1.00005", 10, 5, 1, -10001},
        {7, "12", 5, 0, 1, 120000},
        {8, "1000000000000000", 16, 0, 0, 0},
        {9, "-0.00004", 10, 5, 1, 0},
    };
    for (const Back &c : backs) {
        Num v(c.in, c.p, c.s);
        // The 7s show that a refused conversion leaves the caller's money value alone, in both
        // halves.
        kel_mny out{7, 7};
        EXPECT_EQ(kel__exctnumetomny(&v.e, &out), c.code) << "case " << c.n;
        if (c.code == 1) {
            const kel_mny want = mny(c.count);
            EXPECT_EQ(out.high, want.high) << "case " << c.n;
            EXPECT_EQ(out.low, want.low) << "case " << c.n;
        } else {
            EXPECT_EQ(out.high, 7);
            EXPECT_EQ(out.low, 7u);
        }
    }
}

}  // namespace
