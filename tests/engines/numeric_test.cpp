// The exact-numeric engine: its tables, element routines and arithmetic.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "kel_numeric.h"
#include "num_test_util.h"

using numtest::dest;
using numtest::Num;
using numtest::same_bytes;
using numtest::text_of;

namespace {

// ---- Tables -------------------------------------------------------------

TEST(NumTables, BytePowerRowsAreThePowersOfTen) {
    // 10^77 takes 32 bytes; the extra one is there because the loop multiplies once more after
    // checking the last row, and 10^78 needs 33.
    uint8_t p[33] = {};
    p[32] = 1;  // 10^i, big-endian, built here by multiplying by ten
    for (int32_t i = 0; i <= 77; ++i) {
        // Skips the leading zero bytes to find where the power begins. The value is never zero, so
        // the scan always stops inside the array. What remains, n bytes, is the magnitude as the
        // table stores it: left-aligned, behind a length in column 0 and a zero sign byte in
        // column 1.
        int32_t first = 0;
        while (p[first] == 0) ++first;
        const int32_t n = 33 - first;
        ASSERT_EQ(kelb_get_Byte_Power_val(i, 0), 1 + n) << "row " << i;
        EXPECT_EQ(kelb_get_Byte_Power_val(i, 1), 0) << "row " << i;
        for (int32_t k = 0; k < 32; ++k)
            EXPECT_EQ(kelb_get_Byte_Power_val(i, 2 + k), k < n ? p[first + k] : 0) << "row " << i << " col " << 2 + k;
        // Checks that the rows lie one after another, 34 bytes apart, so that a pointer into one
        // row can be computed from the start of the table: row 3, column 1 is at offset 103.
        EXPECT_EQ(kelb_get_Byte_Power_ptr(i, 1), kelb_get_Byte_Power_ptr(0, 0) + i * 34 + 1);
        // Multiplies the big-endian number by ten, from the last byte to the first. A byte gives
        // at most 255 * 10 + 9 = 2559, so the carry never exceeds 9.
        uint32_t c = 0;
        for (int32_t k = 32; k >= 0; --k) {
            const uint32_t v = p[k] * 10u + c;
            p[k] = static_cast<uint8_t>(v);
            c = v >> 8;
        }
    }
    // Row 3 is also checked against literal bytes, 1000 being 0x03E8, so that the test does not
    // rest on its own multiplication alone.
    EXPECT_EQ(kelb_get_Byte_Power_val(3, 2), 0x03);
    EXPECT_EQ(kelb_get_Byte_Power_val(3, 3), 0xE8);
    EXPECT_EQ(kelb_get_Byte_Power_val(77, 0), 33);
}

// The raw table behind kelb_get_Len_To_Prec is indexed by length minus 2: index 0 gives the 2
// digits of a two-byte value, and index 31 the 77 digits of 33 bytes. Indexes past its end give
// 255. keln_num_getprec takes the length itself and answers 0 for lengths 0 and 1, which have no
// magnitude.
TEST(NumTables, LengthAndPrecision) {
    struct Case { int n; int32_t arg; int32_t expected; int which; };  // which: 0 getlen, 1 getprec, 2 Len_To_Prec
    const Case cases[] = {
        {1, 1, 2, 0},   {2, 2, 2, 0},   {3, 3, 3, 0},   {4, 21, 10, 0}, {5, 77, 33, 0}, {6, 75, 33, 0},
        {7, 2, 2, 1},   {8, 33, 77, 1}, {9, 0, 0, 1},   {10, 1, 0, 1},  {11, 10, 21, 1},
        {12, 32, 255, 2}, {13, 34, 255, 2}, {14, 0, 2, 2}, {15, 31, 77, 2},
    };
    for (const Case &c : cases) {
        const int32_t got = c.which == 0 ? keln_num_getlen(c.arg)
                            : c.which == 1 ? keln_num_getprec(c.arg)
                                           : kelb_get_Len_To_Prec(c.arg);
        EXPECT_EQ(got, c.expected) << "case " << c.n;
    }
    // Compares every precision with a length computed from 10^p - 1, so a single wrong table entry
    // is caught. Going to a length and back may gain digits but must not lose them: precision 1
    // needs 2 bytes, and those hold 2 digits.
    for (int32_t p = 1; p <= 77; ++p) {
        EXPECT_EQ(kelb_get_Prec_To_Len(p), numtest::len_for(p)) << p;
        // Every length holds the largest precision the table gives it, and not one more.
        EXPECT_LE(kelb_get_Prec_To_Len(keln_num_getprec(kelb_get_Prec_To_Len(p))), kelb_get_Prec_To_Len(p));
        EXPECT_GE(keln_num_getprec(kelb_get_Prec_To_Len(p)), p);
    }
    EXPECT_EQ(kelb_get_Flt_Power(5), 0.0);
    EXPECT_EQ(kelb_get_Flt_256(5), 0.0);
}

// EXPECT_EXIT runs the call in a child process, so the abort does not end the test program, and
// matches what the child wrote to stderr. The arguments lie just outside the accepted ranges: 1 to
// 77 for a precision, 0 to 33 for a length.
TEST(NumTablesDeath, OutOfRangeLengthOrPrecisionStops) {
    EXPECT_EXIT(keln_num_getlen(0), ::testing::KilledBySignal(SIGABRT), "assertion failed");
    EXPECT_EXIT(keln_num_getlen(78), ::testing::KilledBySignal(SIGABRT), "assertion failed");
    EXPECT_EXIT(keln_num_getprec(34), ::testing::KilledBySignal(SIGABRT), "assertion failed");
    // The backslashes are halved twice, first by the C++ literal and then by the regular
    // expression, so the pattern matches a path with single backslashes in the message.
    EXPECT_EXIT(keln_num_getprec(-1), ::testing::KilledBySignal(SIGABRT), "generic\\\\src\\\\numfuncs");
}

// ---- Element routines ------------------------------------------------------

kel_exctnume raw(uint8_t *b, int32_t len) {
    // The descriptor borrows the caller's bytes and does not copy them, so they must outlive it,
    // and a routine that writes through it changes the caller's array. Precision and scale stay 0;
    // the length is what these tests vary.
    kel_exctnume e{};
    e.len_bytes = len;
    e.data = b;
    return e;
}

// Values are aligned at their last byte: a longer destination gets zeros after the sign, and a
// shorter one is possible only when the bytes cut off are zero. Copying {0, 0, 0, 5} to 2 bytes
// works, while {0, 1, 0, 5} would lose 256 and returns 1.
TEST(NumElements, CopyBetweenLengths) {
    uint8_t a4[] = {0, 0, 0, 5}, b4[] = {0, 1, 0, 5}, n2[] = {1, 7}, s5[] = {7, 0, 0, 0, 9};
    struct Case { int n; uint8_t *src; int32_t src_len; int32_t dst_len; int32_t code; std::basic_string<uint8_t> out; };
    const Case cases[] = {
        {1, a4, 4, 2, 0, {0x00, 0x05}},
        {2, b4, 4, 2, 1, {0xEE, 0x05}},  // significant byte lost: sign byte untouched
        {3, n2, 2, 4, 0, {0x01, 0x00, 0x00, 0x07}},
        {4, s5, 5, 5, 0, {0x07, 0, 0, 0, 0x09}},  // equal lengths copy the raw sign
        {5, s5, 5, 3, 0, {0x01, 0, 0x09}},        // shorter: sign written as 0 or 1
    };
    for (const Case &c : cases) {
        uint8_t out[8];
        std::memset(out, 0xEE, sizeof out);
        const kel_exctnume from = raw(c.src, c.src_len);
        kel_exctnume to = raw(out, c.dst_len);
        EXPECT_EQ(kel__exctnume_copy(&from, &to), c.code) << "case " << c.n;
        // The whole destination is compared, including the failing row, which fixes how far a
        // refused copy gets: the low byte is already there, and the sign byte still has its 0xEE
        // fill.
        EXPECT_EQ(std::basic_string<uint8_t>(out, out + c.dst_len), c.out) << "case " << c.n;
    }
}

// The step applies to the signed value, so the magnitude grows or shrinks depending on the sign:
// incrementing -256 takes the magnitude from 0x0100 to 0x00FF and so has to borrow, and
// decrementing 0 must flip the sign to reach -1.
TEST(NumElements, IncrementAndDecrement) {
    struct Case { int n; const char *in; bool inc; int32_t code; const char *out; };
    const Case cases[] = {
        {1, "-1", true, 0, "0"},   {2, "0", false, 0, "-1"},  {3, "41", true, 0, "42"},
        {4, "-41", false, 0, "-42"}, {5, "256", false, 0, "255"}, {6, "-256", true, 0, "-255"},
    };
    for (const Case &c : cases) {
        Num v(c.in, 5, 0);
        EXPECT_EQ(c.inc ? kel__exctnume_inc(&v.e) : kel__exctnume_dec(&v.e), c.code) << "case " << c.n;
        EXPECT_EQ(text_of(v.e), c.out) << "case " << c.n;
        if (std::string(c.out) == "0") { EXPECT_EQ(v.bytes[0], 0) << "case " << c.n << ": zero is positive"; }
    }
    // With a single magnitude byte, 255 + 1 has nowhere to carry. The byte wraps to 0 and code 1
    // reports it; -255 - 1 is the same case on the negative side.
    uint8_t ff[] = {0, 0xFF};
    kel_exctnume e = raw(ff, 2);
    EXPECT_EQ(kel__exctnume_inc(&e), 1);  // wrapped
    EXPECT_EQ(ff[1], 0);
    uint8_t nff[] = {1, 0xFF};
    e = raw(nff, 2);
    EXPECT_EQ(kel__exctnume_dec(&e), 1);
    // A set sign byte on a zero magnitude must not send the increment down the path for negative
    // values, where 0 - 1 would borrow through the whole string.
    uint8_t negzero[] = {1, 0};
    e = raw(negzero, 2);
    EXPECT_EQ(kel__exctnume_inc(&e), 0);  // -0 + 1 is 1
    EXPECT_EQ(negzero[0], 0);
    EXPECT_EQ(negzero[1], 1);
    // A length of 1 is a sign byte without a magnitude, so there is nothing to step; both routines
    // answer 2.
    uint8_t one[] = {0};
    e = raw(one, 1);
    EXPECT_EQ(kel__exctnume_inc(&e), 2);
    EXPECT_EQ(kel__exctnume_dec(&e), 2);
}

// The routine answers 1 for equal and 0 for different, unlike the three-way kel__exctnume_cmp, and
// compares magnitudes alone, so -7 equals 7.
TEST(NumElements, IntcmpIgnoresTheSign) {
    Num negzero("-0", 5, 0), seven("-7", 5, 0), big("263", 5, 0);
    negzero.bytes[0] = 1;
    EXPECT_EQ(kel__exctnume_intcmp(&negzero.e, 0), 1);
    EXPECT_EQ(kel__exctnume_intcmp(&seven.e, 7), 1);
    EXPECT_EQ(kel__exctnume_intcmp(&seven.e, 0), 0);
    EXPECT_EQ(kel__exctnume_intcmp(&big.e, 7), 0);  // 263 = 0x0107: the high byte counts
}

TEST(NumElements, DivideByTenShortensTheString) {
    uint8_t b[] = {0, 0x01, 0x00, 0x00};  // 65536
    uint8_t *p = b;
    int32_t len = 4;
    // Divides in place and returns the remainder, the lowest decimal digit; repeating it yields
    // the digits of a number from right to left. 65536 is 6553 * 10 + 6, and 6553 is 0x1999. When
    // the string shrinks, pointer and length change together, and the sign position moves with
    // them to p[0].
    EXPECT_EQ(kel__exctnume_divby10(&p, &len), 6);  // 6553 r 6
    EXPECT_EQ(len, 3);                              // 0x00 0x19 0x99: the leading zero dropped
    EXPECT_EQ(p, b + 1);
    EXPECT_EQ(p[1], 0x19);
    EXPECT_EQ(p[2], 0x99);
    // 0x09FF divided by ten leaves 0x00FF, whose first magnitude byte is zero, yet the length
    // stays 3. A caller therefore cannot take the length as the exact number of significant bytes.
    uint8_t c[] = {0, 0x09, 0xFF};  // 2559: 255 stays at 3 bytes, its last byte 255
    p = c;
    len = 3;
    EXPECT_EQ(kel__exctnume_divby10(&p, &len), 9);
    EXPECT_EQ(len, 3);
}

// ---- Comparison --------------------------------------------------------------

TEST(NumCompare, Table) {
    // With flags 3 both signs and scales count; with 1 the signs count, so -5 is below -3; with 0
    // the digits are compared as bare magnitudes, so -5 is above -3, and 1.25 is above 1.3 because
    // 125 is above 13. The last row would need 154 digits if the integer were scaled up to 77
    // fraction digits, so the comparison must cope with more than a value can hold.
    struct Case { int n; const char *a; int pa, sa; const char *b; int pb, sb; uint32_t flags; int32_t expected; };
    const Case cases[] = {
        {1, "1.25", 77, 2, "1.2", 76, 1, 3, 1},  // exact even where the scaled-up form would exceed 77 digits
        {2, "1.25", 5, 2, "1.2", 5, 1, 3, 1},
        {3, "1.20", 77, 2, "1.2", 76, 1, 3, 0},
        {4, "1.2", 5, 1, "1.25", 5, 2, 3, -1},
        {5, "-0", 5, 0, "0", 5, 0, 1, 0},
        {6, "-5", 5, 0, "-3", 5, 0, 1, -1},
        {7, "-5", 5, 0, "-3", 5, 0, 0, 1},  // magnitudes
        {8, "1.25", 5, 2, "1.3", 5, 1, 0, 1},  // 125 against 13 as they stand
        {9, "-1.25", 5, 2, "-1.2", 5, 1, 3, -1},
        {10, "3", 10, 0, "-3", 10, 0, 3, 1},
        {11, "12345678901234567890123456789012345678901234567890123456789012345678901234567", 77, 0,
         "12345678901234567890123456789012345678901234567890123456789012345678901234568", 77, 0, 3, -1},
        {12, "99999999999999999999999999999999999999999999999999999999999999999999999999999", 77, 0,
         "0.1", 77, 77, 3, 1},
    };
    for (const Case &c : cases) {
        Num a(c.a, c.pa, c.sa), b(c.b, c.pb, c.sb);
        if (std::string(c.a) == "-0") a.bytes[0] = 1;
        EXPECT_EQ(kel__exctnume_cmp(&a.e, &b.e, c.flags), c.expected) << "case " << c.n;
        // Swapping the operands must negate the result, which also runs each row with the larger
        // scale on the other side; equal values stay 0.
        EXPECT_EQ(kel__exctnume_cmp(&b.e, &a.e, c.flags), -c.expected) << "case " << c.n << " reversed";
    }
}

// ---- Rescaling and the precision check ----------------------------------------

TEST(NumScale, Table) {
    // A positive shift multiplies by a power of ten and a negative one divides. Code 6 means that
    // a nonzero digit was cut off: 12.345 shifted by -2 gives 12.3 with 6, while 12.300 gives the
    // same value with 0. Shifts beyond 77 either way return 2, and results too large for the
    // destination return 1.
    struct Case { int n; const char *in; int pin, sin; int32_t shift; int pd, sd; int32_t code; const char *out; };
    const Case cases[] = {
        {1, "12.345", 10, 3, -2, 10, 1, 6, "12.3"},
        {2, "12.300", 10, 3, -2, 10, 1, 0, "12.3"},
        {3, "-12.345", 10, 3, -2, 10, 1, 6, "-12.3"},  // truncation towards zero
        {4, "-0.001", 10, 3, -2, 10, 1, 6, "0.0"},     // a zero result is positive
        {5, "12.345", 10, 3, -78, 10, 1, 2, nullptr},
        {6, "12", 10, 0, 78, 10, 1, 2, nullptr},
        {7, "12", 10, 0, 3, 10, 3, 0, "12.000"},
        {8, "12", 2, 0, 3, 2, 3, 1, nullptr},           // 12000 does not fit 2 bytes
        {9, "99999", 10, 0, 0, 2, 0, 1, nullptr},       // copy into a shorter destination
        {10, "12345.6", 10, 1, -1, 3, 0, 1, nullptr},   // quotient beyond the destination's precision
    };
    for (const Case &c : cases) {
        Num src(c.in, c.pin, c.sin);
        Num d = dest(c.pd, c.sd);
        // A snapshot of the filled destination. Code 2 is decided before anything is written, so
        // the bytes must still match it; for code 1 the contents are left unchecked.
        const Num before = d;
        EXPECT_EQ(kel__exctnume_scale(&src.e, &d.e, c.shift, 0), c.code) << "case " << c.n;
        if (c.out != nullptr) {
            EXPECT_EQ(text_of(d.e), c.out) << "case " << c.n;
        } else if (c.code == 2) {
            EXPECT_EQ(std::memcmp(d.bytes, before.bytes, sizeof d.bytes), 0) << "case " << c.n;
        }
    }
    Num inplace("12.345", 10, 3);
    // A null destination rescales the source itself. The digits become 1234, but the descriptor's
    // scale is not adjusted, so the caller has to set it, as the next line does; with the old
    // scale of 3 the value would read as 1.234.
    EXPECT_EQ(kel__exctnume_scale(&inplace.e, nullptr, -1, 0), 6);
    inplace.e.scale = 2;
    EXPECT_EQ(text_of(inplace.e), "12.34");
    EXPECT_EQ(kel__exctnume_scale(&inplace.e, nullptr, 0, 0), 0);
}

TEST(NumScale, PrecisionCheck) {
    // The check counts digits, not bytes: 1000 is 0x03E8 and fits the two magnitude bytes of b,
    // but it has 4 digits where the precision allows 3.
    Num a("999", 3, 0), b("1000", 3, 0, 3), c("0", 1, 0), d("99999999999999999999999999999999999999999999999999999999999999999999999999999", 77, 0);
    EXPECT_EQ(kel__exctnume_checkprecision(&a.e), 0);
    EXPECT_EQ(kel__exctnume_checkprecision(&b.e), 1);
    EXPECT_EQ(kel__exctnume_checkprecision(&c.e), 0);
    EXPECT_EQ(kel__exctnume_checkprecision(&d.e), 0);
    // The bytes stay as they are and the descriptor alone is lowered, so the same 77 nines that
    // passed are now one digit too long.
    d.e.precision = 76;
    EXPECT_EQ(kel__exctnume_checkprecision(&d.e), 1);
}

// ---- Addition and subtraction --------------------------------------------------

TEST(NumAddSub, Table) {
    // Op 0 adds and 1 subtracts, and the operands of a row share one precision and scale. The
    // result is then brought to the destination's scale by truncation: 1.55 + 2.26 is 3.81, stored
    // at scale 1 as 3.8 with code 6. An overflow can show in two places: 999 + 1 fits two
    // magnitude bytes but not precision 3, while 120000 does not even fit the bytes.
    struct Case { int n; const char *a; const char *b; int p, s; uint32_t op; int pd, sd; int32_t code; const char *out; };
    const Case cases[] = {
        {1, "0.5", "-0.5", 5, 1, 0, 5, 1, 0, "0.0"},
        {2, "1.50", "2.25", 5, 2, 1, 5, 2, 0, "-0.75"},
        {3, "-1.50", "2.25", 5, 2, 1, 5, 2, 0, "-3.75"},
        {4, "-1.50", "-2.25", 5, 2, 1, 5, 2, 0, "0.75"},
        {5, "-1.50", "2.25", 5, 2, 0, 5, 2, 0, "0.75"},
        {6, "1.55", "2.26", 5, 2, 0, 5, 1, 6, "3.8"},    // rescaled down: truncated, code 6
        {7, "1.55", "2.25", 5, 2, 0, 6, 3, 0, "3.800"},
        {8, "999", "1", 3, 0, 0, 3, 0, 1, nullptr},      // fits the bytes, not the precision
        {9, "60000", "60000", 5, 0, 0, 2, 0, 1, "0"},   // not the bytes: destination cleared
        {10, "99999999999999999999999999999999999999999999999999999999999999999999999999999",
         "-99999999999999999999999999999999999999999999999999999999999999999999999999998", 77, 0, 0, 77, 0, 0, "1"},
    };
    for (const Case &c : cases) {
        Num a(c.a, c.p, c.s), b(c.b, c.p, c.s);
        const Num a0 = a, b0 = b;
        Num d = dest(c.pd, c.sd);
        EXPECT_EQ(kel__exctnume_addorsub(&a.e, &b.e, &d.e, c.op), c.code) << "case " << c.n;
        if (c.out != nullptr) {
            EXPECT_EQ(text_of(d.e), c.out) << "case " << c.n;
            // Opposite values cancel to a zero that must be stored as positive. The text cannot
            // show this, so the sign byte is read directly; the destination's 0xAB fill would
            // count as negative if it were left unwritten.
            EXPECT_EQ(d.bytes[0] != 0, c.out[0] == '-') << "case " << c.n << ": sign byte";
        }
        EXPECT_TRUE(same_bytes(a, a0) && same_bytes(b, b0)) << "case " << c.n << ": an operand changed";
        // An operand can serve as the destination only in rows where the destination has the
        // operands' precision and scale; elsewhere the expected result belongs to another shape.
        if (c.pd != c.p || c.sd != c.s) continue;
        // The destination may be either operand: the same code and value.
        for (int which = 0; which < 2; ++which) {
            // Fresh copies for each pass, since the call overwrites one of them. Copying a Num
            // points the descriptor at the copy's own bytes, so x and y share nothing with the
            // saved originals.
            Num x = a0, y = b0;
            kel_exctnume *into = which == 0 ? &x.e : &y.e;
            EXPECT_EQ(kel__exctnume_addorsub(&x.e, &y.e, into, c.op), c.code) << "case " << c.n << " aliased " << which;
            if (c.out != nullptr) { EXPECT_EQ(text_of(*into), c.out) << "case " << c.n << " aliased " << which; }
        }
    }
}

// ---- Multiplication ----------------------------------------------------------------

TEST(NumMul, Table) {
    // The product has the sum of both scales and is then cut to the destination's: 1.25 * 1.25 is
    // 1.5625, stored at scale 2 as 1.56 with code 6. The precision of the destination is checked
    // on the final value, so 99999 squared, 10 digits, is refused at precision 9.
    struct Case { int n; const char *a; int pa, sa; const char *b; int pb, sb; int pd, sd; int32_t code; const char *out; };
    const Case cases[] = {
        {1, "1.5", 5, 1, "-2", 5, 0, 10, 1, 0, "-3.0"},
        {2, "0.01", 40, 40, "0.01", 40, 40, 77, 0, 2, nullptr},  // product scale 80, 80 above the destination's
        {3, "1.25", 5, 2, "1.25", 5, 2, 10, 2, 6, "1.56"},       // 1.5625 truncated
        {4, "-1.25", 5, 2, "1.25", 5, 2, 10, 2, 6, "-1.56"},
        {5, "99999", 5, 0, "99999", 5, 0, 9, 0, 1, nullptr},     // 10 digits into precision 9
        {6, "0", 5, 0, "-7", 5, 0, 5, 0, 0, "0"},
        {7, "12345678901234567890123456789012345678", 38, 0, "10000000000000000000000000000000000000000", 41, 0,
         77, 0, 1, nullptr},  // 78 digits into precision 77
    };
    for (const Case &c : cases) {
        Num a(c.a, c.pa, c.sa), b(c.b, c.pb, c.sb);
        const Num a0 = a, b0 = b;
        Num d = dest(c.pd, c.sd);
        EXPECT_EQ(kel__exctnume_mul(&a.e, &b.e, &d.e), c.code) << "case " << c.n;
        if (c.out != nullptr) { EXPECT_EQ(text_of(d.e), c.out) << "case " << c.n; }
        EXPECT_TRUE(same_bytes(a, a0) && same_bytes(b, b0)) << "case " << c.n << ": an operand changed";
    }
    // Both factors lie between 2^64 and 2^128 and so fill two 64-bit limbs each, which brings in
    // the carries between partial products. The product has 77 digits, the most a value can have,
    // and serves again as the dividend of the long division test.
    Num a("123456789012345678901234567890123456789", 39, 0), b("98765432109876543210987654321098765432", 38, 0);
    Num d = dest(77, 0);
    ASSERT_EQ(kel__exctnume_mul(&a.e, &b.e, &d.e), 0);
    EXPECT_EQ(text_of(d.e), "12193263113702179522618503273386678859436366407632388355442114007012098917848");
}

// ---- Division ------------------------------------------------------------------

TEST(NumDiv, Table) {
    // The dividend is scaled up first so that an integer division gives the digits wanted: -10 /
    // -4 at scale 1 becomes 100 / 4 = 25, read as 2.5. A cut-off quotient still returns 0, where
    // multiplication would return 6, so the remainder is the way to learn that 1/3 was not exact.
    struct Case { int n; const char *a; int pa, sa; const char *b; int pb, sb; int pd, sd; int32_t code; const char *out; bool exact; };
    const Case cases[] = {
        {1, "1", 5, 0, "3", 5, 0, 10, 4, 0, "0.3333", false},
        {2, "-10", 5, 0, "3", 5, 0, 10, 4, 0, "-3.3333", false},
        {3, "-10", 5, 0, "-4", 5, 0, 10, 1, 0, "2.5", true},
        {4, "1", 5, 0, "0", 5, 0, 10, 4, 3, nullptr, false},
        {5, "100", 5, 0, "0.5", 5, 1, 2, 0, 1, nullptr, false},  // 200 beyond precision 2
        {6, "1", 5, 0, "7", 5, 0, 10, 78, 1, nullptr, false},    // shift beyond 77
        {7, "-1", 5, 0, "7", 5, 0, 10, 0, 0, "0", false},        // zero quotient is positive
        {8, "9999999999999999999999999999999999999999999999999999999999999999999999999999", 77, 0, "3", 5, 0, 77, 0, 0,
         "3333333333333333333333333333333333333333333333333333333333333333333333333333", true},
        {9, "1.25", 5, 2, "0.5", 5, 1, 10, 0, 0, "2", false},    // the divisor scaled up: 125 / 50
        {10, "1", 77, 0, "3", 5, 0, 77, 77, 0,  // a 33-byte dividend scaled by 10^77: formed in full
         "0.33333333333333333333333333333333333333333333333333333333333333333333333333333", false},
        {11, "1", 5, 0, "3", 5, 0, 77, 77, 0,
         "0.33333333333333333333333333333333333333333333333333333333333333333333333333333", false},
    };
    for (const Case &c : cases) {
        Num a(c.a, c.pa, c.sa), b(c.b, c.pb, c.sb);
        const Num a0 = a, b0 = b;
        Num d = dest(c.pd, c.sd);
        const Num before = d;
        kel_exctnume rem{};
        // Neither outcome leaves -1 in the length: an exact division sets it to 0 and an inexact
        // one to something else, so a remainder that was never filled in cannot pass for an exact
        // one.
        rem.len_bytes = -1;
        EXPECT_EQ(kel__exctnume_div(&a.e, &b.e, &d.e, &rem), c.code) << "case " << c.n;
        if (c.out != nullptr) {
            EXPECT_EQ(text_of(d.e), c.out) << "case " << c.n;
            EXPECT_EQ(rem.len_bytes == 0, c.exact) << "case " << c.n;
        }
        // Division by zero is found before the destination is touched, so its fill bytes must be
        // intact.
        if (c.code == 3) { EXPECT_EQ(std::memcmp(d.bytes, before.bytes, sizeof d.bytes), 0) << "case " << c.n; }
        EXPECT_TRUE(same_bytes(a, a0) && same_bytes(b, b0)) << "case " << c.n << ": an operand changed";
    }
    // A long divisor: the quotient digit correction paths of the long division.
    Num a("12193263113702179522618503273386678859436366407632388355442114007012098917848", 77, 0);
    a.e.precision = 77;
    // Divides the product from the multiplication test by one of its factors, so the other factor
    // must come back digit for digit. The null remainder shows that a caller may leave it out.
    Num b("98765432109876543210987654321098765432", 38, 0);
    Num q = dest(39, 0);
    ASSERT_EQ(kel__exctnume_div(&a.e, &b.e, &q.e, nullptr), 0);
    EXPECT_EQ(text_of(q.e), "123456789012345678901234567890123456789");
}

// A descriptor longer than the 33 bytes of precision 77 whose magnitude
// passes 2^256 is no value the engine can hold: every operation refuses it
// with its overflow code, whichever operand it is, and writes nothing past
// the destination's length (the sum and difference clear the destination).
TEST(NumBadInput, AMagnitudeBeyondFourLimbsIsRefused) {
    // Both values are given 40 bytes, more than the 33 of precision 77; Num has room for that in
    // its own array. Filling the 39 magnitude bytes with 0xFF makes big 2^312 - 1 and leaves its
    // sign byte at 0, while one keeps a small magnitude at the same length.
    Num big("0", 77, 0, 40), one("1", 77, 0, 40);
    std::memset(big.bytes + 1, 0xFF, 39);
    for (int which = 0; which < 2; ++which) {
        // Puts the oversized value first on the left and then on the right, because an operation
        // that checked one side alone would pass half of the cases.
        const kel_exctnume *a = which == 0 ? &big.e : &one.e, *b = which == 0 ? &one.e : &big.e;
        const char *const ops[] = {"add", "subtract", "multiply", "divide"};
        for (int k = 0; k < 4; ++k) {
            Num d = dest(77, 0);
            int32_t code = -1;
            switch (k) {
            case 0: code = kel__exctnume_addorsub(a, b, &d.e, 0); break;
            case 1: code = kel__exctnume_addorsub(a, b, &d.e, 1); break;
            case 2: code = kel__exctnume_mul(a, b, &d.e); break;
            case 3: code = kel__exctnume_div(a, b, &d.e, nullptr); break;
            }
            EXPECT_EQ(code, 1) << ops[k] << " operand " << which;
            if (k < 2) { EXPECT_EQ(text_of(d.e), "0") << ops[k] << " operand " << which << ": cleared"; }
            // The destination's length is 33, so this index is the first byte behind the value; it
            // still holds the 0xAB from dest unless the routine wrote too far.
            EXPECT_EQ(d.bytes[d.e.len_bytes], 0xAB) << ops[k] << " operand " << which << ": past the length";
        }
    }
    Num d = dest(77, 0);
    // The operations with one operand refuse the value as well. The precision check is among them,
    // so it must not stop at the low bytes of a long string.
    EXPECT_EQ(kel__exctnume_scale(&big.e, &d.e, 2, 0), 1);
    EXPECT_EQ(kel__exctnume_round(&big.e, 0, &d.e), 1);
    EXPECT_EQ(kel__exctnume_checkprecision(&big.e), 1);
    EXPECT_EQ(d.bytes[d.e.len_bytes], 0xAB);
}

// The rare steps of the long division (divisors of three and four 64-bit
// limbs), each reached by a dividend and divisor built for it: a trial
// quotient digit capped at 2^64 - 1, one corrected by the divisor's second
// limb, a correction that carries the trial remainder past 64 bits, and the
// add-back after a trial digit that was still one too large.  The rows come
// from tools/numeric_rare_cases.py, quotients from Python's integers.
TEST(NumDiv, RareStepsOfTheLongDivision) {
    struct Case { const char *step; const char *a; const char *b; const char *q; };
    const Case cases[] = {
        {"add-back, 3 limbs", "6277101735386680763495507056286727952638980837032266301441",
         "680564733841876926889855726716117319681", "9223372036854775807"},
        {"add-back, 4 limbs", "57896044618658097721201145107423975072066336816593415476830320639506691210960",
         "6277101735386680764856636523970481806476471933495120689181", "9223372036854775807"},
        {"capped digit, 3 limbs", "57896044618658097714924043372037294309233451778265992154697495569015263723520",
         "3138550867693340382258177078524771671505328957626930692095", "18446744073709551615"},
        {"corrected, 3 limbs", "57896044618658097708646941636650613545231499653294601705162665099868788171236",
         "3138550867693340382058174801302978998886303915801904676862", "18446744073709551614"},
        {"corrected, 4 limbs", "73813291599526038141842054024079316668565049095829890316228062985778534285312",
         "6425432244416296285110485022006012615228119804622625917081", "11487677216372458691"},
        {"remainder past 64 bits, 3 limbs", "57896044618658097721201145107423975072218535284171312412146923720776281314615",
         "522667746060671915472663721417279275006", "110770264771489177715781171858197617627"},
        {"remainder past 64 bits, 4 limbs", "57896044618658097721201145107423975072558817651092250875595565730294791143424",
         "12554203470773361527501437662954863600482246957249039695873", "4611686018427387904"},
    };
    // The step name is added to the messages, so a failure points to the branch of the division
    // that went wrong. Some quotients sit at the edges the steps are about: the capped row gives
    // 2^64 - 1 itself, and the add-back rows give 2^63 - 1, where a missing correction would give
    // 2^63.
    for (const Case &c : cases) {
        Num a(c.a, 77, 0), b(c.b, 77, 0);
        Num d = dest(77, 0);
        kel_exctnume rem{};
        rem.len_bytes = -1;
        ASSERT_EQ(kel__exctnume_div(&a.e, &b.e, &d.e, &rem), 0) << c.step;
        EXPECT_EQ(text_of(d.e), c.q) << c.step;
        // A remainder must be present in these rows. Together with the exact quotient digits this
        // rules out a trial digit that happened to divide evenly.
        EXPECT_GT(rem.len_bytes, 0) << c.step << ": not exact";
        // Negating the dividend tells truncation from rounding down: with a remainder left over, a
        // floor would give a quotient one lower than the negated digits.
        Num na(std::string("-") + c.a, 77, 0);  // truncated towards zero: the same digits, negative
        ASSERT_EQ(kel__exctnume_div(&na.e, &b.e, &d.e, nullptr), 0) << c.step;
        EXPECT_EQ(text_of(d.e), std::string("-") + c.q) << c.step;
    }
}

// ---- Rounding, ceiling and floor -----------------------------------------------

TEST(NumRound, HalfAwayFromZero) {
    // The result keeps the scale of the source, and the places below newscale become zeros: 2.345
    // rounded to 2 places reads 2.350. A negative newscale rounds to the left of the point, so 5.5
    // at -1 becomes 10.0 and 44.9 at -2 becomes 0.0. A newscale above the source's scale changes
    // nothing.
    struct Case { int n; const char *in; int p, s; int32_t newscale; const char *out; };
    const Case cases[] = {
        {1, "2.345", 5, 3, 2, "2.350"},   {2, "-2.344", 5, 3, 2, "-2.340"}, {3, "0.004", 5, 3, 2, "0.000"},
        {4, "-2.345", 5, 3, 2, "-2.350"}, {5, "5.5", 5, 1, 0, "6.0"},       {6, "5.4", 5, 1, 0, "5.0"},
        {7, "5.5", 5, 1, -1, "10.0"},     {8, "-45.5", 5, 1, -1, "-50.0"},  {9, "44.9", 5, 1, -2, "0.0"},
        {10, "99.95", 5, 2, 1, "100.00"}, {11, "1.25", 5, 2, 3, "1.25"},    {12, "-0.5", 5, 1, 0, "-1.0"},
        {13, "7", 5, 0, -5, "0"},         {14, "70000", 5, 0, -5, "100000"},
    };
    for (const Case &c : cases) {
        Num src(c.in, c.p, c.s);
        // Rounding up can add a digit, as 70000 at -5 becomes 100000, so the destination gets one
        // more digit of precision than the source.
        Num d = dest(c.p + 1, c.s);
        // The extra digit does not always bring an extra byte: precisions 5 and 6 both take 4
        // bytes. The length is therefore set by hand, so that these rows run with a destination
        // longer than the source.
        d.e.len_bytes = src.e.len_bytes + 1;
        EXPECT_EQ(kel__exctnume_round(&src.e, c.newscale, &d.e), 0) << "case " << c.n;
        EXPECT_EQ(text_of(d.e), c.out) << "case " << c.n;
        // Picks out the results made of zeros and a point alone. They must have a cleared sign
        // byte, which the fill value would otherwise hide behind the text.
        if (std::string(c.out).find_first_not_of("0.") == std::string::npos) { EXPECT_EQ(d.bytes[0], 0); }
    }
}

// Ceiling moves towards positive infinity and floor away from it, so the sign decides which of
// them changes the integer part: -1.5 gives -1 for the ceiling and -2 for the floor. A fraction of
// zeros leaves the value alone, as 3.000 shows, and 99.9 carries into 100, which still fits the 3
// digits of the source.
TEST(NumCeilingFloor, Table) {
    struct Case { int n; const char *in; int p, s; int ceiling; const char *out; };
    const Case cases[] = {
        {1, "-1.5", 5, 1, 1, "-1"}, {2, "-1.5", 5, 1, 0, "-2"}, {3, "1.2", 5, 1, 1, "2"},
        {4, "1.2", 5, 1, 0, "1"},   {5, "-0.0", 5, 1, 0, "0"},  {6, "-0.5", 5, 1, 1, "0"},
        {7, "3.000", 5, 3, 1, "3"}, {8, "99.9", 3, 1, 1, "100"},
    };
    for (const Case &c : cases) {
        Num src(c.in, c.p, c.s);
        if (std::string(c.in) == "-0.0") src.bytes[0] = 1;
        // The scale of 9 is wrong on purpose: the routine has to set the destination's scale to 0
        // itself, and a value left from the caller would fail the check below.
        Num d = dest(c.p, 9);
        EXPECT_EQ(kel__exctnume_ceilingfloor(&src.e, &d.e, c.ceiling), 0) << "case " << c.n;
        EXPECT_EQ(d.e.scale, 0);
        EXPECT_EQ(d.e.len_bytes, src.e.len_bytes);
        EXPECT_EQ(text_of(d.e), c.out) << "case " << c.n;
        // The ceiling of -0.5 is zero and the floor of a negative zero stays zero; in both cases
        // the sign byte must be cleared and not copied from the source.
        if (std::string(c.out) == "0") { EXPECT_EQ(d.bytes[0], 0) << "case " << c.n; }
    }
}

}  // namespace
