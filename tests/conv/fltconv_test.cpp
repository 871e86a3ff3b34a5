// Floats to every number, text and binary kind: the generated case table
// (tools/mkfltconv_cases.py, a model of the rules in exact Python
// arithmetic) through the built-in table's cells, the edge cases one by
// one, the shared bound rule, text under a decimal-comma process locale,
// and the entry checks of every member.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "case_runner.h"
#include "conv/kel_fltbound.h"
#include "conv_fixture.h"
#include "fltconv_cases.h"
#include "kel_conv.h"
#include "kel_money.h"

namespace {

using kel_test::Call;
using kel_test::fmt;
using kel_test::kFill;
using kel_test::run;
using kel_test::to_hex;

// The table is flat, with a stride of 40 destinations per source, so 10 to 8 sits at entry 10 * 40
// + 8 = 408. A pair without a function gives null, which the caller has to test for before
// calling.
kel_conv_fn cell(int32_t src, int32_t dst) {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table[src * 40 + dst].fn;
}

// Looks the symbol up in the running process, so a name that no loaded object exports comes back
// as null. The cast relies on the symbol having the kel_conv_fn signature; nothing at run time
// checks that.
kel_conv_fn by_name(const char *name) { return reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, name)); }

// Gives the object's memory image in host byte order. Expectations further down that spell out
// such images, like "0800" for a length word of 8, hold on a little-endian machine.
template <class T>
std::vector<uint8_t> bytes_of(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The result length of a fixed-size destination.
int32_t fixed_size(int32_t dst) {
    // Kinds not listed fall to 8, which covers 14, 20, 30 and 33 as used below. The length is that
    // of the whole field: a numeric counts its full 35 bytes even at a small precision. Character
    // and binary kinds do not belong here, since their length can depend on the room.
    switch (dst) {
    case 6: return 1;
    case 7: case 31: return 2;
    case 8: case 15: case 32: return 4;
    case 16: case 17: return 35;
    default: return 8;
    }
}

// A source value as the datatype holds it: 9 a single, 10 a double.
std::vector<uint8_t> value(int32_t src, double v) { return src == 9 ? bytes_of(float(v)) : bytes_of(v); }

// ---- The generated cases ------------------------------------------------------

TEST(FltConv, EveryModelCaseThroughItsCell) {
    size_t through_name = 0;
    for (const IntCase &k : kFltCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " dst " + std::to_string(k.dst_type) + " room " +
                     std::to_string(k.maxlength) + " flags " + std::to_string(k.flags) + " p/s " +
                     std::to_string(k.precision) + "/" + std::to_string(k.scale));
        kel_conv_fn fn = cell(k.src_type, k.dst_type);
        const kel_conv_fn named = by_name(k.member);
        ASSERT_NE(named, nullptr);
        if (fn == nullptr) {
            fn = named;  // the character destinations 21, 22 and 34 have no cell
            ++through_name;
        } else {
            // Pins the wiring of the table as well as the arithmetic: a cell that points at a
            // different member fails here even where both would store the same bytes.
            ASSERT_EQ(fn, named);
        }
        kel_datafmt df = fmt(k.dst_type, k.maxlength, k.flags);
        df.precision = k.precision;
        df.scale = k.scale;
        const Call c = run(fn, k.src_type, kel_test::from_hex(k.src_hex), df);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.result_len, k.result_len);
        kel_test::expect_bytes(c, k.expect);
    }
    // Guards the loop itself: if the generated rows for 21, 22 and 34 disappeared, the by-name
    // branch would go unused while the remaining cases still passed.
    EXPECT_GT(through_name, 0u);
}

// ---- Edge cases -------------------------------------------------------------------

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Integer destinations: the value stored (its low bytes) and the code.
TEST(FltConv, IntegerBoundsCompareTheUnroundedValue) {
    struct Row {
        int32_t src, dst;
        double v;
        uint64_t stored;  // two's complement, the destination's size
        int32_t code;
    };
    // The range test uses the value before its fraction is cut: 255.9 into 6 is refused although
    // cutting gives 255, while 254.9 passes and stores 254. A refused value stores the nearest
    // limit. Below the range, 31, 32 and 33 answer -102 where 6 and the signed kinds answer -101;
    // above it the rows expect -101 throughout. The 8-byte rows sit on both sides of a power of
    // two: into 30, the double 2^63 - 1024 passes and 2^63 does not.
    const Row rows[] = {
        {10, 8, 2147483647.9, 2147483647, -101},
        {10, 8, 2147483647.0, 2147483647, 1},
        {10, 8, -2147483648.5, uint64_t(int64_t(INT32_MIN)), -101},
        {10, 8, -2147483648.0, uint64_t(int64_t(INT32_MIN)), 1},
        {10, 8, -2.9, uint64_t(int64_t(-2)), 1},
        {9, 6, -0.5, 0, -101},
        {9, 6, -0.0, 0, 1},
        {9, 6, 255.9, 255, -101},
        {9, 6, 254.9, 254, 1},
        {10, 31, -0.25, 0, -102},
        {10, 31, 65535.0, 65535, 1},
        {10, 32, -kInf, 0, -102},
        {10, 7, kInf, 32767, -101},
        // Every double whose integer part fits converts, at 8 bytes too.
        {10, 30, -9223372036854775808.0, uint64_t(INT64_MIN), 1},
        {10, 30, 9223372036854769664.0, 9223372036854769664u, 1},
        {10, 30, 9223372036854770688.0, 9223372036854770688u, 1},
        {10, 30, 9223372036854774784.0, 9223372036854774784u, 1},
        {10, 30, 9223372036854775808.0, uint64_t(INT64_MAX), -101},
        {10, 20, -9223372036854777856.0, uint64_t(INT64_MIN), -101},
        {10, 30, -kInf, uint64_t(INT64_MIN), -101},
        {9, 30, 9.2233715e18, 9223371487098961920u, 1},
        {9, 30, 9223372036854775808.0, uint64_t(INT64_MAX), -101},
        {10, 33, 9223372036854775808.0, 9223372036854775808u, 1},
        {10, 33, 1.8446744073709550e19, 18446744073709549568u, 1},
        {10, 33, 18446744073709551616.0, UINT64_MAX, -101},
        {10, 33, kInf, UINT64_MAX, -101},
        {9, 33, 18446742974197923840.0, 18446742974197923840u, 1},
        {9, 33, -0.5, 0, -102},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.src) + "->" + std::to_string(r.dst) + " " + std::to_string(r.v));
        const Call c = run(cell(r.src, r.dst), r.src, value(r.src, r.v), fmt(r.dst));
        const int32_t size = fixed_size(r.dst);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.result_len, size);
        // Starts at zero because fewer than 8 bytes may be copied in; on a little-endian machine
        // they land at the low end and the rest stays clear.
        uint64_t got = 0;
        std::memcpy(&got, c.dst, size_t(size));
        // A narrow destination is compared with the low bytes of the row: -2 into 8 is held as
        // 0xFFFFFFFFFFFFFFFE and masked to 0xFFFFFFFE. Size 8 needs its own branch because
        // shifting a 64-bit value by 64 is undefined.
        EXPECT_EQ(got, size == 8 ? r.stored : r.stored & ((uint64_t(1) << (8 * size)) - 1));
    }
}

// A NaN has no value in an integer, money or numeric: -107, the result
// length set, nothing stored.  Elsewhere it is a value like any other.
TEST(FltConv, NaNIsOutsideTheDomainOfExactDestinations) {
    const float nan4 = std::numeric_limits<float>::quiet_NaN();
    for (int32_t src : {9, 10}) {
        // The double is negated to flip its sign bit, so the two sources bring NaNs of different
        // sign. The sign must not turn the answer into a below-range code.
        const std::vector<uint8_t> nan = src == 9 ? bytes_of(nan4) : bytes_of(-kNaN);
        for (int32_t dst : {6, 7, 8, 20, 30, 31, 32, 33, 14, 15, 16, 17}) {
            SCOPED_TRACE(std::to_string(src) + "->" + std::to_string(dst));
            kel_datafmt df = fmt(dst);
            // A valid precision and scale, so that for 16 and 17 the -107 comes from the value and
            // not from a refused format.
            df.precision = 10;
            df.scale = 2;
            const Call c = run(cell(src, dst), src, nan, df);
            EXPECT_EQ(c.code, -107);
            EXPECT_EQ(c.result_len, fixed_size(dst));
            EXPECT_EQ(c.dst[0], kFill);
        }
        // For the bit a NaN counts as not zero: it stores 1 and succeeds.
        const Call bit = run(cell(src, 11), src, nan, fmt(11));
        EXPECT_EQ(bit.code, 1);
        EXPECT_EQ(bit.dst[0], 1);
        float f;
        const Call narrow = run(cell(src, 9), src, nan, fmt(9));
        std::memcpy(&f, narrow.dst, 4);
        // A NaN compares unequal even to itself, so the copy is tested by class; which NaN bits
        // arrive is left open.
        EXPECT_TRUE(std::isnan(f));
        EXPECT_EQ(narrow.code, 1);
    }
}

TEST(FltConv, NarrowingToSingle) {
    struct Row {
        double v;
        uint32_t bits;
        int32_t code;
    };
    // Too large and too small are treated differently. A magnitude above the largest single,
    // infinity included, stores that single with the value's sign and -101. A magnitude too small
    // for a single succeeds and becomes a zero that keeps its sign.
    const Row rows[] = {
        {1e39, 0x7F7FFFFF, -101},
        {-kInf, 0xFF7FFFFF, -101},
        {3.4028235677973366e38, 0x7F7FFFFF, -101},  // above the largest single, though it would round to it
        {3.4028234663852886e38, 0x7F7FFFFF, 1},
        {1e-50, 0, 1},
        {-1e-50, 0x80000000, 1},
        {1e-40, 0x000116C2, 1},  // a subnormal
        {1.00000005960464477539, 0x3F800000, 1},  // a tie: to even
        {0.1, 0x3DCCCCCD, 1},
    };
    for (const Row &r : rows) {
        const Call c = run(&keln_flt8toflt4, 10, bytes_of(r.v), fmt(9));
        // Compared as bits, because -0.0f equals 0.0f as a float and the row for -1e-50 would then
        // pass with its sign lost.
        uint32_t got;
        std::memcpy(&got, c.dst, 4);
        EXPECT_EQ(got, r.bits) << r.v;
        EXPECT_EQ(c.code, r.code) << r.v;
        EXPECT_EQ(c.result_len, 4);
    }
}

TEST(FltConv, MoneyRoundsHalfAwayFromZero) {
    kel_mny max{};
    kel__mnymaxpos(&max);
    // Money is one signed 64-bit count of ten-thousandths split over two words. They are joined in
    // unsigned arithmetic, so a negative high word is not shifted as a signed value.
    const int64_t kMax = int64_t(uint64_t(uint32_t(max.high)) << 32 | max.low);
    struct Row {
        int32_t src, dst;
        double v;
        int64_t count;
        int32_t code;
    };
    // Counts are in ten-thousandths: 32085.78125 is 320857812.5 of them and goes to 320857813, and
    // -0.00005 is half a unit and goes to -1. Near the top, 922337203685477.625 succeeds with the
    // limit, while 922337203685478.0 is refused and stores 0. The 4-byte kind has two outcomes
    // with -101: 300000.0, still in reach of the 8-byte kind, stores the nearest limit, and 1e16,
    // beyond that as well, stores 0.
    const Row rows[] = {
        {10, 14, 1.23455, 12346, 1},
        {10, 14, -0.00005, -1, 1},
        {10, 14, 0.000049999, 0, 1},
        {10, 14, 32085.78125, 320857813, 1},
        {10, 14, 922337203685478.0, 0, -101},
        {10, 14, 922337203685477.625, kMax, 1},
        {10, 14, -922337203685477.625, -kMax, 1},
        {10, 14, 922337203685477.5, 9223372036854775000, 1},
        {10, 14, -kInf, 0, -101},
        {9, 14, 0.1, 1000, 1},
        {10, 15, 214748.3647, 2147483647, 1},
        {10, 15, -214748.3648, INT32_MIN, 1},
        {10, 15, 300000.0, 2147483647, -101},
        {10, 15, -300000.0, INT32_MIN, -101},
        {10, 15, 1e16, 0, -101},
        {10, 15, kInf, 0, -101},
        {9, 15, 1e16, 0, -101},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.src) + "->" + std::to_string(r.dst) + " " + std::to_string(r.v));
        const Call c = run(cell(r.src, r.dst), r.src, value(r.src, r.v), fmt(r.dst));
        EXPECT_EQ(c.code, r.code);
        // Kind 15 is a single 4-byte count, read as a signed 32-bit number; kind 14 is put
        // together from its two words as kMax was.
        if (r.dst == 15) {
            int32_t got;
            std::memcpy(&got, c.dst, 4);
            EXPECT_EQ(got, r.count);
            EXPECT_EQ(c.result_len, 4);
        } else {
            kel_mny got;
            std::memcpy(&got, c.dst, 8);
            EXPECT_EQ(int64_t(uint64_t(uint32_t(got.high)) << 32 | got.low), r.count);
            EXPECT_EQ(c.result_len, 8);
        }
    }
}

TEST(FltConv, NumericFromTheSeventeenDigitText) {
    struct Row {
        int32_t src;
        double v;
        int32_t p, s;
        const char *bytes;  // the destination's start
        int32_t code;
    };
    // The hex reads as precision, scale, a sign byte that is 1 for negative, then the magnitude
    // with its high byte first. 123.456 at 5/2 rounds to 12346, 0x303a, which gives 05 02 00 00 30
    // 3a. At 4/2 the five digits do not fit, and the row pins just the precision and scale next to
    // -101. A refused precision answers -103, a refused scale -104.
    const Row rows[] = {
        {10, 123.456, 5, 2, "05020000303a", 1},  // 123.46
        {10, 123.456, 4, 2, "0402", -101},
        {10, 1.5, 3, 0, "0300000002", 1},
        {10, -1.5, 3, 0, "0300010002", 1},
        {10, 0.125, 3, 2, "030200000d", 1},
        {9, 0.1, 3, 2, "030200000a", 1},        // 0.10000000149011612
        {10, -0.001, 3, 2, "0302000000", 1},    // rounds to a positive zero
        {10, 1e300, 10, 0, "0a00", -101},
        {10, 1e-300, 10, 10, "0a0a000000000000", 1},
        {10, kInf, 10, 0, "", -101},
        {10, 1.0, 78, 0, "", -103},
        {10, 1.0, -2562, 0, "", -103},
        {10, 1.0, 10, -1, "", -104},
        {10, 1.0, 10, -2562, "", -104},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.v) + " " + std::to_string(r.p) + "/" + std::to_string(r.s));
        kel_datafmt df = fmt(17);
        df.precision = r.p;
        df.scale = r.s;
        const Call c = run(cell(r.src, 17), r.src, value(r.src, r.v), df);
        EXPECT_EQ(c.code, r.code);
        // The length is reported as 35 for refused rows too, so it says nothing about whether a
        // value was stored.
        EXPECT_EQ(c.result_len, 35);
        const std::string want = r.bytes;
        // Two hex digits make a byte, so just the row's prefix is compared. For a row without
        // bytes this holds trivially, and the look at the fill below does the work.
        EXPECT_EQ(to_hex(c.dst, want.size() / 2), want);
        if (want.empty()) {
            EXPECT_EQ(c.dst[0], kFill);
        }
    }
}

TEST(FltConv, TextForms) {
    struct Row {
        int32_t src;
        double v;
        const char *text;
    };
    // The rows follow seventeen significant digits with printf's %g choice of form: 1e16 stays
    // plain and 1e17 takes an exponent, .0001 stays plain and 1e-5 does not. On top of that, a
    // positive value below one drops its leading zero while a negative one keeps it, a plain whole
    // number gains ".0", and zero and NaN lose their sign.
    const Row rows[] = {
        {10, 0.5, ".5"},
        {10, -0.5, "-0.5"},
        {10, 0.0, "0.0"},
        {10, -0.0, "0.0"},
        {10, 3, "3.0"},
        {10, 100, "100.0"},
        {10, 0.1, ".10000000000000001"},
        {9, 0.1, ".10000000149011612"},
        {10, 1e20, "1e+20"},
        {10, 1e16, "10000000000000000.0"},
        {10, 1e17, "1e+17"},
        {10, 1e-5, "1.0000000000000001e-05"},
        {10, 0.0001, ".0001"},
        {10, -2.2250738585072014e-308, "-2.2250738585072014e-308"},
        {10, kInf, "inf"},
        {10, -kInf, "-inf"},
        {10, -kNaN, "nan"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const Call c = run(cell(r.src, 0), r.src, value(r.src, r.v), fmt(0, 64));
        EXPECT_EQ(c.code, 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.dst), size_t(c.result_len)), r.text);
        // The varchar record is a 2-byte length followed by the text, so the characters begin at
        // offset 2. The result length is that of the whole record, 258, however short the text.
        const Call v = run(cell(r.src, 18), r.src, value(r.src, r.v), fmt(18));
        int16_t len;
        std::memcpy(&len, v.dst, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(v.dst + 2), size_t(len)), r.text);
        EXPECT_EQ(v.dst[2 + len], kFill);  // no NUL after varchar text
        EXPECT_EQ(v.result_len, 258);
    }
}

TEST(FltConv, TextRoomEdges) {
    struct Row {
        double v;
        int32_t room;
        uint32_t flags;
        std::string bytes;  // what the destination starts with; the fill after it
        int32_t result_len, code;
    };
    // Text that does not fit is replaced by "*" and a NUL, not cut short. A requested terminator
    // counts towards the room: "3.0" fails at 3 with KEL_FMT_NULLTERM and succeeds at 4 with
    // length 4. Blank padding fills the room and is counted, 6 here. Both pad flags together give
    // -106 with the text stored unpadded. Strings holding a NUL are built with an explicit length,
    // as the constructor would otherwise stop at it.
    const Row rows[] = {
        {0.5, 3, 0, ".5", 2, 1},
        {1234.5, 3, 0, std::string("*\0", 2), 1, -101},
        {1234.5, 1, 0, "", 1, -101},
        {1234.5, 0, 0, "", 0, -101},
        {3, 3, KEL_FMT_NULLTERM, std::string("*\0", 2), 2, -101},
        {3, 3, 0, "3.0", 3, 1},
        {3, 4, KEL_FMT_NULLTERM, std::string("3.0\0", 4), 4, 1},
        {3, 6, KEL_FMT_PADBLANK, "3.0   ", 6, 1},
        {3, 6, KEL_FMT_PADZERO | KEL_FMT_PADBLANK, "3.0", 3, -106},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.v) + " room " + std::to_string(r.room));
        const Call c = run(&keln_flt8tochar, 10, bytes_of(r.v), fmt(0, r.room, r.flags));
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.result_len, r.result_len);
        EXPECT_EQ(std::memcmp(c.dst, r.bytes.data(), r.bytes.size()), 0);
        // The byte after the expected ones must still hold the fill, which catches a stray
        // terminator or unwanted padding.
        EXPECT_EQ(c.dst[r.bytes.size()], kFill);
    }
}

TEST(FltConv, BinaryImages) {
    const float f = 1.5f;
    // A binary destination takes the number's memory image unconverted. With room 2 for 4 bytes
    // the first two are stored and -113 reports the cut.
    Call c = run(&keln_flt4tobin, 9, bytes_of(f), fmt(3, 2));
    EXPECT_EQ(c.code, -113);
    EXPECT_EQ(c.result_len, 2);
    EXPECT_EQ(std::memcmp(c.dst, &f, 2), 0);
    EXPECT_EQ(c.dst[2], kFill);
    const double d = -2.5;
    c = run(&keln_flt8tovarbin, 10, bytes_of(d), fmt(19));
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(c.result_len, 258);
    EXPECT_EQ(to_hex(c.dst, 10), "0800" + to_hex(bytes_of(d).data(), 8));
}

// The text is the C locale's whatever the process locale: a decimal comma
// there changes nothing here.
TEST(FltConv, DecimalCommaLocaleLeavesTheTextAlone) {
    // Copied into a string, because setlocale returns a pointer to storage that a later call may
    // overwrite, and the name is needed to restore the locale.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale changes nothing, so leaving the test here needs no restore.
    if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr && std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE locale on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // A non-fatal check on purpose of control flow: an ASSERT would return from the function
    // before the locale is put back.
    EXPECT_STREQ(probe, "1,5");  // the process locale is in force
    const Call c = run(&keln_flt8tochar, 10, bytes_of(1234.5), fmt(0, 32));
    const Call v = run(&keln_flt4tovarchar, 9, bytes_of(0.25f), fmt(18));
    kel_datafmt nf = fmt(16);
    nf.precision = 5;
    nf.scale = 2;
    const Call n = run(&keln_flt8tonum, 10, bytes_of(0.125), nf);
    // Restored right after the three calls and ahead of their checks, since the locale belongs to
    // the whole process and would carry over into later tests.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.dst), size_t(c.result_len)), "1234.5");
    EXPECT_EQ(to_hex(v.dst, 5), "03002e3235");  // ".25"
    EXPECT_EQ(n.code, 1);
    // 0.125 at scale 2 rounds to 0.13, a magnitude of 13, hence the final 0d.
    EXPECT_EQ(to_hex(n.dst, 6), "05020000000d");
}

// ---- The bound rule -----------------------------------------------------------------

template <class D>
void expect_bounds() {
    using kel::fltbound::Fit;
    using kel::fltbound::fit;
    // The minimum is zero or a negated power of two, so it converts to double exactly. For an
    // unsigned D the neighbour below zero is the smallest negative subnormal: it would truncate to
    // 0, yet it has to count as Below.
    const double lo = double(std::numeric_limits<D>::min());
    EXPECT_EQ(fit<D>(lo), Fit::In);
    EXPECT_EQ(fit<D>(std::nextafter(lo, -kInf)), Fit::Below);
    // The largest double not above max, and the next one.
    const int digits = std::numeric_limits<D>::digits;
    const double top = std::ldexp(1.0, digits);  // max + 1
    // With up to 53 digits max itself is a double: for uint8_t top is 256 and hi 255. For the
    // 64-bit types max has no exact double and top - 1 would round back to top, so hi is the
    // neighbour under the power of two, 2^63 - 1024 for int64_t.
    const double hi = digits <= 53 ? top - 1 : std::nextafter(top, 0.0);
    EXPECT_EQ(fit<D>(hi), Fit::In);
    EXPECT_EQ(double(kel::fltbound::truncate<D>(hi)), hi);
    // For a narrow D this neighbour is a tiny fraction above max, just over 255 for uint8_t, and
    // must be Above although it truncates to max.
    EXPECT_EQ(fit<D>(std::nextafter(hi, kInf)), Fit::Above);
    EXPECT_EQ(fit<D>(kInf), Fit::Above);
    EXPECT_EQ(fit<D>(-kInf), Fit::Below);
    EXPECT_EQ(fit<D>(kNaN), Fit::NaN);
    // Negative zero has its sign bit set but compares equal to zero, so the unsigned types have to
    // accept it too.
    EXPECT_EQ(fit<D>(-0.0), Fit::In);
}

TEST(FltBound, EveryIntegerWidth) {
    expect_bounds<uint8_t>();
    expect_bounds<int16_t>();
    expect_bounds<uint16_t>();
    expect_bounds<int32_t>();
    expect_bounds<uint32_t>();
    expect_bounds<int64_t>();
    expect_bounds<uint64_t>();
}

// ---- Entry checks -----------------------------------------------------------------

struct Member {
    const char *name;
    // One bit per datatype number: bit 9 set in srcs means that the member takes a source of type
    // 9.
    uint64_t srcs, dsts;
};
// Built from the KEL_FLT_MEMBER entries of the member list; #name turns the identifier into the
// string that by_name looks up.
const Member kMembers[] = {
#define KEL_FLT_MEMBER(name, source, srcs, dsts, rule, below, exported) {#name, srcs, dsts},
#include "conv/kel_members.def"
#undef KEL_FLT_MEMBER
};

TEST(FltConvDeath, EachPointerNullInTurnAndRefusedArguments) {
    // In this style the child process runs the test binary afresh up to the death statement, so
    // the code before it runs again and must not depend on state left by another test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    // Pins the number of entries: adding a member to the list or taking one out has to change this
    // figure as well.
    EXPECT_EQ(std::size(kMembers), 34u);
    for (const Member &m : kMembers) {
        const kel_conv_fn fn = by_name(m.name);
        ASSERT_NE(fn, nullptr) << m.name;
        SCOPED_TRACE(m.name);
        // The lowest set bit picks the first datatype the member accepts. __builtin_ctzll is
        // undefined for 0, so a row needs a mask with at least one bit.
        const kel_datafmt sf = fmt(__builtin_ctzll(m.srcs));
        kel_datafmt df = fmt(__builtin_ctzll(m.dsts), 258);
        df.precision = 10;
        const double v = 1;
        unsigned char dst[260];
        int32_t rl = 0;
        // One pointer per member, chosen by row: 0 context, 1 source value, 2 source format, 3
        // destination, 4 destination format, 5 result length. Row 7 leaves out number 1.
        // Reordering the list changes which member meets which null.
        const int hole = int(&m - kMembers) % 6;
        EXPECT_DEATH(fn(hole == 0 ? nullptr : tc.get(), hole == 2 ? nullptr : &sf, hole == 1 ? nullptr : &v,
                        hole == 4 ? nullptr : &df, hole == 3 ? nullptr : dst, hole == 5 ? nullptr : &rl),
                     "")
            << "pointer " << hole;
        // Offers the floating type that the member does not take, which relies on its mask holding
        // just one of 9 and 10.
        const kel_datafmt bad_src = fmt(m.srcs == (uint64_t(1) << 9) ? 10 : 9);
        EXPECT_DEATH(fn(tc.get(), &bad_src, &v, &df, dst, &rl), "");
        // Finds the lowest datatype number whose bit is clear in the mask. The other arguments are
        // usable, so the death has to come from the destination datatype.
        int32_t refused = 0;
        while (((m.dsts >> refused) & 1) != 0) ++refused;
        const kel_datafmt bad_dst = fmt(refused, 258);
        EXPECT_DEATH(fn(tc.get(), &sf, &v, &bad_dst, dst, &rl), "");
    }
    // A negative character room.
    const kel_datafmt sf = fmt(10), df = fmt(0, -1);
    const double v = 1;
    char out[8];
    int32_t rl = 0;
    // Room 0 is answered with -101 in TextRoomEdges; a negative room must end the process instead.
    EXPECT_DEATH(keln_flt8tochar(tc.get(), &sf, &v, &df, out, &rl), "");
}

}  // namespace
