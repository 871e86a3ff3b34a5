// 4- and 8-byte money to every number, text and binary kind: the generated
// case table (tools/mkmnyconv_cases.py, a model in Python decimal and
// fractions) through the built-in table's cells, the edge cases one by
// one, the two roads to integers and floats agreeing, 4-byte money
// converting as its widened value, a process locale with a decimal comma,
// and the entry checks of every member.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "case_runner.h"
#include "conv_fixture.h"
#include "kel_conv.h"
#include "kel_money.h"
#include "kel_numeric.h"
#include "mnyconv_cases.h"

namespace {

using kel_test::fmt;

using kel_test::from_hex;
using kel_test::to_hex;

// Fetches the built-in table through its out-parameters and drops the dimension it reports; the
// caller strides through the result with its own constant of 40.
const kel_conv_cell *builtin() {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table;
}

// Looks the symbol up by its exported name among the loaded objects. A name that isn't in the
// dynamic symbol table comes back as null, so check the result before calling it wherever a name
// may be absent.
kel_conv_fn by_name(const std::string &name) {
    return reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, name.c_str()));
}

// Larger than the 258-byte image of the varying-length kinds, so a tail of fill remains behind the
// longest result in the edge rows and shows a write past it.
constexpr size_t kRoom = 300;
// Must agree with the "ee" that expect_bytes compares unwritten bytes with.
constexpr uint8_t kFill = 0xEE;

// What one conversion left behind: its return code, the length it reported and the whole
// destination, written or not.
struct Call {
    int32_t code;
    int32_t result_len;
    uint8_t dst[kRoom];
};

// One call with the source at an odd address and the destination filled;
// the destination format must come back as it went in.
Call run(kel_conv_fn fn, int32_t src_type, const std::vector<uint8_t> &src, kel_datafmt df) {
    kel_test::TestContext tc;
    // One spare byte in front shifts the source off the allocation's aligned start. The value ends
    // where the vector ends, so a memory checker can notice a read past it.
    std::vector<uint8_t> unaligned(src.size() + 1);
    std::memcpy(unaligned.data() + 1, src.data(), src.size());
    const kel_datafmt sf = fmt(src_type);
    const kel_datafmt before = df;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    // A nonzero start value tells a conversion that reports length 0, as the negative ui8 rows do,
    // from one that reports nothing.
    c.result_len = 12345;
    c.code = fn(tc.get(), &sf, unaligned.data() + 1, &df, c.dst, &c.result_len);
    // EXPECT and not ASSERT, because a fatal assertion returns void and this function returns a
    // Call.
    EXPECT_EQ(std::memcmp(&before, &df, sizeof df), 0) << "destination format changed";
    return c;
}

// The whole expected image: the pattern's bytes ("??" open), the fill after it.
void expect_bytes(const Call &c, const std::string &pattern) {
    const size_t n = pattern.size() / 2;
    for (size_t i = 0; i < kRoom; ++i) {
        const std::string want = i < n ? pattern.substr(2 * i, 2) : "ee";
        if (want == "??") continue;
        if (to_hex(&c.dst[i], 1) != want) {
            // Prints two bytes more than the pattern covers, so a short overrun is visible in the
            // message, then stops at the first difference instead of reporting up to 300 of them.
            ADD_FAILURE() << "byte " << i << ": got " << to_hex(c.dst, std::max<size_t>(n, 1) + 2) << " want "
                          << pattern;
            return;
        }
    }
}

// Builds the 8-byte layout, high word before low word, from a count of ten-thousandths: 25000 is
// 2.5. The count goes through uint64_t so that negative values split by bit pattern; -1 gives high
// -1 and low 0xFFFFFFFF.
std::vector<uint8_t> money_bytes(int64_t count) {
    kel_mny m;
    m.high = int32_t(uint64_t(count) >> 32);
    m.low = uint32_t(uint64_t(count));
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &m, 8);
    return b;
}

// The 4-byte kind is one signed 32-bit count of ten-thousandths in host byte order, without the
// word split of the 8-byte kind.
std::vector<uint8_t> mny4_bytes(int32_t count) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &count, 4);
    return b;
}

// Mind the argument order: precision and scale come before room and flags, although fmt takes room
// and flags directly after the type.
kel_datafmt numfmt(int32_t type, int32_t precision, int32_t scale, int32_t room = 0, uint32_t flags = 0) {
    kel_datafmt f = fmt(type, room, flags);
    f.precision = precision;
    f.scale = scale;
    return f;
}

// ---- The generated cases ------------------------------------------------------

TEST(MnyConv, EveryModelCaseThroughItsCell) {
    const kel_conv_cell *table = builtin();
    size_t through_name = 0;
    for (const IntCase &k : kMnyCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " dst " + std::to_string(k.dst_type) + " room " +
                     std::to_string(k.maxlength) + " flags " + std::to_string(k.flags) + " p/s " +
                     std::to_string(k.precision) + "/" + std::to_string(k.scale));
        // The table is row-major with 40 destinations to a source, so money (14) to i4 (8) is cell
        // 14 * 40 + 8 = 568.
        kel_conv_fn fn = table[k.src_type * 40 + k.dst_type].fn;
        const kel_conv_fn named = by_name(k.member);
        ASSERT_NE(named, nullptr);  // every money member is exported
        if (fn == nullptr) {
            // The character destinations 21, 22 and 34 have no cell.
            fn = named;
            ++through_name;
        } else {
            // Cell and exported symbol must be the same function, so one call below covers both
            // ways of reaching it.
            ASSERT_EQ(fn, named);
        }
        const Call c = run(fn, k.src_type, from_hex(k.src_hex), numfmt(k.dst_type, k.precision, k.scale, k.maxlength,
                                                                      k.flags));
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.result_len, k.result_len);
        expect_bytes(c, k.expect);
    }
    // Proves that the fallback by name really ran. Without it, a case table that lost its rows for
    // the cell-less destinations would still pass.
    EXPECT_GT(through_name, 0u);
}

// ---- Edge cases -------------------------------------------------------------------

// One call: the source count (a mny4 when src is 15), the destination
// format, and what the destination starts with (hex, "" when nothing may
// be written), the result length and the code.
struct Edge {
    // The prefix of this name also decides whether the source is built as 4 or 8 bytes.
    const char *member;
    int64_t count;
    int32_t dst_type, precision, scale, room;
    uint32_t flags;
    // The bytes behind these are checked as well: they must still hold the fill.
    std::string hex;
    // Code 1 is success. In the rows below -101 goes with overflow or cut text, -103 with a
    // refused precision, -104 with a refused scale, -105 with a negative value into ui8, -106 with
    // both paddings at once and -113 with binary cut to its room.
    int32_t result_len, code;
};

// Measures with strlen, so a terminator can't be part of the text; rows that expect one append
// "00" themselves.
std::string hex_of(const char *text) { return to_hex(reinterpret_cast<const uint8_t *>(text), std::strlen(text)); }

void run_edges(const std::vector<Edge> &rows) {
    for (const Edge &e : rows) {
        SCOPED_TRACE(std::string(e.member) + " " + std::to_string(e.count));
        // Compares the nine characters of the prefix, so keln_moneytomny4, which has mny4 as its
        // destination, still counts as an 8-byte source.
        const bool four = std::strncmp(e.member, "keln_mny4", 9) == 0;
        // The count is narrowed for the 4-byte kind, so such a row must stay within the int32
        // range to mean what it says.
        const std::vector<uint8_t> src = four ? mny4_bytes(int32_t(e.count)) : money_bytes(e.count);
        const Call c = run(by_name(e.member), four ? 15 : 14, src,
                           numfmt(e.dst_type, e.precision, e.scale, e.room, e.flags));
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.result_len, e.result_len);
        expect_bytes(c, e.hex);
    }
}

// Range is judged after rounding: 255.4999 becomes 255 and fits i1, while 255.5 becomes 256 and is
// stored as 255 with -101. Likewise -0.4999 is a good 0 for i1 but -0.5 rounds to -1 and
// overflows. The ui4 and ui2 rows differ: -0.0001 is refused there with nothing stored, although
// it would round to zero.
TEST(MnyConv, IntegersRoundHalfAwayFromZeroOnce) {
    run_edges({
        {"keln_moneytoi4", 25000, 8, 0, 0, 0, 0, "03000000", 4, 1},
        {"keln_moneytoi4", -25000, 8, 0, 0, 0, 0, "fdffffff", 4, 1},
        {"keln_moneytoi4", 24999, 8, 0, 0, 0, 0, "02000000", 4, 1},
        {"keln_moneytoi4", 30000000000000, 8, 0, 0, 0, 0, "ffffff7f", 4, -101},
        {"keln_moneytoi4", -30000000000000, 8, 0, 0, 0, 0, "00000080", 4, -101},
        // Beyond the engine's 32-bit temporary nothing is stored.
        {"keln_moneytoi1", 30000000000000, 6, 0, 0, 0, 0, "", 1, -101},
        {"keln_moneytoi1", 2554999, 6, 0, 0, 0, 0, "ff", 1, 1},
        {"keln_moneytoi1", 2555000, 6, 0, 0, 0, 0, "ff", 1, -101},
        {"keln_moneytoi1", -5000, 6, 0, 0, 0, 0, "00", 1, -101},
        {"keln_moneytoi1", -4999, 6, 0, 0, 0, 0, "00", 1, 1},
        {"keln_mny4toi2", 327675000, 7, 0, 0, 0, 0, "ff7f", 2, -101},
        {"keln_moneytoui4", -1, 32, 0, 0, 0, 0, "", 4, -101},
        {"keln_moneytoui4", 42949672954999, 32, 0, 0, 0, 0, "ffffffff", 4, 1},
        {"keln_moneytoui4", 42949672955000, 32, 0, 0, 0, 0, "ffffffff", 4, -101},
        {"keln_mny4toui2", -1, 31, 0, 0, 0, 0, "", 2, -101},
        // i8 and ui8: one rounding of the value, whatever the precision
        // (the printed 2.50 would have given 3).
        {"keln_mny4toi8", 5000, 30, 0, 0, 0, 0, "0100000000000000", 8, 1},
        {"keln_mny4toi8", -5000, 30, 0, 0, 0, 0, "ffffffffffffffff", 8, 1},
        {"keln_mny4toi8", 24951, 30, 0, 0, 0, 0, "0200000000000000", 8, 1},
        {"keln_mny4toi8", 24951, 20, 4, 0, 0, 0, "0200000000000000", 8, 1},
        {"keln_moneytoi8", 24950, 20, 0, 0, 0, 0, "0200000000000000", 8, 1},
        {"keln_moneytoi8", 25000, 20, 0, 0, 0, 0, "0300000000000000", 8, 1},
        {"keln_moneytoi8", INT64_MIN, 30, 0, 0, 0, 0, "9a779ca223b9fcff", 8, 1},
        {"keln_moneytoui8", -10000, 33, 0, 0, 0, 0, "0000000000000000", 0, -105},
        {"keln_moneytoui8", -1, 33, 0, 0, 0, 0, "0000000000000000", 0, -105},
        {"keln_moneytoui8", 5000, 33, 0, 0, 0, 0, "0100000000000000", 8, 1},
        {"keln_moneytoui8", INT64_MAX, 33, 0, 0, 0, 0, "6688635ddc460300", 8, 1},
    });
}

// Precision picks the number of decimals: 0 gives two, 1 to 4 give that many and 9 is held to
// four. Rounding is half away from zero, so 1.2345 at three decimals is 1.235, and a negative
// value that rounds to zero keeps its sign as -0.00. A terminator counts in the result length:
// 1234.57 needs a room of 8, and in 7 its last digit gives way to the zero.
TEST(MnyConv, Text) {
    run_edges({
        {"keln_moneytochar", 12345678, 0, 0, 0, 20, 0, hex_of("1234.57"), 7, 1},
        {"keln_moneytochar", 12345678, 0, 1, 0, 20, 0, hex_of("1234.6"), 6, 1},
        {"keln_moneytochar", 12345678, 0, 4, 0, 20, 0, hex_of("1234.5678"), 9, 1},
        {"keln_moneytochar", 12345678, 0, 9, 0, 20, 0, hex_of("1234.5678"), 9, 1},
        {"keln_moneytochar", 12345678, 0, 0, 0, 5, 0, hex_of("1234."), 5, -101},
        {"keln_moneytochar", 12345678, 0, 0, 0, 5, KEL_FMT_NULLTERM, hex_of("1234") + "00", 5, -101},
        {"keln_moneytochar", 12345678, 0, 0, 0, 8, KEL_FMT_NULLTERM, hex_of("1234.57") + "00", 8, 1},
        {"keln_moneytochar", 12345678, 0, 0, 0, 7, KEL_FMT_NULLTERM, hex_of("1234.5") + "00", 7, -101},
        {"keln_moneytochar", 12345, 0, 3, 0, 20, 0, hex_of("1.235"), 5, 1},
        {"keln_moneytochar", -12345, 0, 3, 0, 20, 0, hex_of("-1.235"), 6, 1},
        {"keln_moneytochar", -1, 0, 2, 0, 20, 0, hex_of("-0.00"), 5, 1},
        {"keln_moneytochar", INT64_MIN, 0, 4, 0, 21, 0, hex_of("-922337203685477.5808"), 21, 1},
        {"keln_moneytochar", INT64_MIN, 0, 4, 0, 25, KEL_FMT_PADBLANK, hex_of("-922337203685477.5808    "), 25, 1},
        {"keln_moneytochar", 1, 0, 4, 0, 8, KEL_FMT_PADZERO | KEL_FMT_PADBLANK, hex_of("0.0001"), 6, -106},
        {"keln_mny4tochar", -21474836480LL / 10, 34, 4, 0, 12, 0, hex_of("-214748.3648"), 12, 1},
        {"keln_mny4tochar", 0, 0, 0, 0, 0, 0, "", 0, -101},
        {"keln_moneytovarchar", -50, 18, 4, 0, 0, 0, "0500" + hex_of("-0.01"), 258, 1},
        {"keln_mny4tovarchar", 2147483647, 18, 0, 0, 0, 0, "0900" + hex_of("214748.36"), 258, 1},
    });
    // A negative precision prints two decimals; the caller's format keeps
    // its -3 (run() checks it is unchanged).
    run_edges({{"keln_mny4tochar", 12345, 0, -3, 0, 20, 0, hex_of("1.23"), 4, 1}});
}

// A numeric image is precision, scale, sign byte, then the magnitude with its high byte first.
// 12.3456 at scale 2 rounds to 12.35, so the magnitude is 1235, or 04d3. Precision 3 can't hold
// four digits, so that row reports -101 and leaves sign and magnitude open. Binary output is the
// raw memory image, which is why four bytes of money 1 are its zero high word.
TEST(MnyConv, NumbersMoneyAndBytes) {
    run_edges({
        {"keln_moneytonum", 123456, 16, 4, 2, 0, 0, "04020004d3", 35, 1},
        {"keln_moneytonum", 123456, 16, 3, 2, 0, 0, "0302??????", 35, -101},
        {"keln_moneytonum", 123456, 17, 10, 6, 0, 0, "0a06000000bc6100", 35, 1},
        {"keln_moneytonum", -12350, 16, 5, 2, 0, 0, "05020100007c", 35, 1},
        {"keln_moneytonum", -1, 16, 5, 2, 0, 0, "050200000000", 35, 1},  // rounds to zero: no sign
        {"keln_moneytonum", 10000, 16, 5, -1, 0, 0, "", 35, -104},  // as every family: no negative scale
        {"keln_moneytonum", 10000, 16, 5, KEL_FROM_SOURCE, 0, 0, "", 35, -104},
        {"keln_moneytonum", 10000, 16, 5, 78, 0, 0, "", 35, -104},
        {"keln_moneytonum", 10000, 16, KEL_FROM_SOURCE, 0, 0, 0, "", 35, -103},
        {"keln_moneytomny4", 2147483648, 15, 0, 0, 0, 0, "ffffff7f", 4, -101},
        {"keln_moneytomny4", -2147483649, 15, 0, 0, 0, 0, "00000080", 4, -101},
        {"keln_mny4tomoney", -1, 14, 0, 0, 0, 0, "ffffffffffffffff", 8, 1},
        {"keln_moneytobin", 1, 1, 0, 0, 8, 0, "0000000001000000", 8, 1},
        {"keln_moneytobin", 1, 3, 0, 0, 4, 0, "00000000", 4, -113},
        {"keln_mny4tovarbin", 1, 19, 0, 0, 0, 0, "040001000000", 258, 1},
        {"keln_moneytobit", -1, 11, 0, 0, 0, 0, "01", 1, 1},
        {"keln_moneytobit", 0, 11, 0, 0, 0, 0, "00", 1, 1},
    });
}

template <class F>
F float_of(const Call &c) {
    // Copied out with memcpy because the byte buffer has no alignment promise for F and can't be
    // read through an F pointer.
    F f;
    std::memcpy(&f, c.dst, sizeof f);
    return f;
}

// EXPECT_EQ compares exactly, with no tolerance. INT64_MAX has 63 significant bits and a double
// holds 53, so turning the count into a double and then dividing rounds twice and may miss the
// nearest value, which is what the literal stands for.
TEST(MnyConv, FloatsAreTheExactQuotientRoundedOnce) {
    const Call d = run(&keln_moneytoflt8, 14, money_bytes(-1), fmt(10));
    EXPECT_EQ(float_of<double>(d), -0.0001);
    EXPECT_EQ(run(&keln_moneytoflt8, 14, money_bytes(INT64_MAX), fmt(10)).code, 1);
    EXPECT_EQ(float_of<double>(run(&keln_moneytoflt8, 14, money_bytes(INT64_MAX), fmt(10))), 922337203685477.5807);
    EXPECT_EQ(float_of<float>(run(&keln_moneytoflt4, 14, money_bytes(-1), fmt(9))), -0.0001f);
    EXPECT_EQ(float_of<float>(run(&keln_mny4toflt4, 15, mny4_bytes(INT32_MIN), fmt(9))), -214748.3648f);
}

// The members and the engine's routines give one answer, and a 4-byte
// value converts as its widened 8-byte value, into every kind.
TEST(MnyConv, BothRoadsAgree) {
    // A fixed seed gives the same counts on each run, so a failure can be repeated.
    std::mt19937_64 rng(4141);
    std::vector<int64_t> counts = {0, 1, -1, 5000, -5000, 24950, INT64_MAX, INT64_MIN, INT32_MAX, INT32_MIN};
    for (int i = 0; i < 400; ++i) {
        const int64_t r = int64_t(rng());
        counts.push_back(r);
        // The shift spreads the magnitudes. From 32 places on, the value is sure to fit 4 bytes;
        // full-range random numbers alone would hardly ever reach the second half of the loop.
        counts.push_back(r >> (i % 60));
    }
    for (const int64_t count : counts) {
        SCOPED_TRACE(count);
        kel_mny m;
        m.high = int32_t(uint64_t(count) >> 32);
        m.low = uint32_t(uint64_t(count));
        double d;
        float f;
        int64_t i8;
        kel__mnytoflt8(&m, 0, &d);
        kel__mnytoflt4(&m, 0, &f);
        kel__mnytoi8(&m, &i8);
        EXPECT_EQ(float_of<double>(run(&keln_moneytoflt8, 14, money_bytes(count), fmt(10))), d);
        EXPECT_EQ(float_of<float>(run(&keln_moneytoflt4, 14, money_bytes(count), fmt(9))), f);
        int64_t got;
        // The Call is a temporary that lives to the end of this statement, so its bytes are copied
        // within the same expression.
        std::memcpy(&got, run(&keln_moneytoi8, 14, money_bytes(count), fmt(30)).dst, 8);
        EXPECT_EQ(got, i8);
        // Counts outside the int32 range have no 4-byte form to compare with.
        if (count < INT32_MIN || count > INT32_MAX) continue;
        const char *const kinds[] = {"bit", "i1", "i2", "i4", "i8", "flt4", "flt8", "num", "mny4", "money",
                                     "char", "varchar", "ui2", "ui4", "ui8"};
        // Parallel to kinds: the entry at each index must be the type number of the name there.
        // Index 7 is num, which the loop below treats specially.
        const int32_t types[] = {11, 6, 7, 8, 30, 9, 10, 16, 15, 14, 0, 18, 31, 32, 33};
        for (size_t k = 0; k < std::size(kinds); ++k) {
            // num needs a precision wide enough for the value, so it gets 20 with scale 3. The
            // others get 0 to 7 from the low bits of the count, which varies the decimals of the
            // text kinds. A room of 30 holds the longest 4-byte text, the 12 characters of
            // -214748.3648.
            const kel_datafmt df = numfmt(types[k], k == 7 ? 20 : int32_t(count & 7), k == 7 ? 3 : 0, 30);
            const Call a = run(by_name(std::string("keln_mny4to") + kinds[k]), 15, mny4_bytes(int32_t(count)), df);
            const Call b = run(by_name(std::string("keln_moneyto") + kinds[k]), 14, money_bytes(count), df);
            EXPECT_EQ(a.code, b.code) << kinds[k];
            EXPECT_EQ(a.result_len, b.result_len) << kinds[k];
            // Compares the whole buffer with its fill, so both members must also leave the same
            // bytes unwritten.
            EXPECT_EQ(std::memcmp(a.dst, b.dst, sizeof a.dst), 0) << kinds[k];
        }
    }
}

// Money text is the same under a process locale with a decimal comma.
TEST(MnyConv, TextIgnoresTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char *chosen = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    // Skipping here needs no restore, since a setlocale call that fails leaves the locale as it
    // was.
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    char probe[16];
    // Shows that the chosen locale really prints a comma; otherwise the checks below would pass
    // without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const Call c = run(&keln_moneytochar, 14, money_bytes(-12345678), fmt(0, 20));
    const Call v = run(&keln_mny4tovarchar, 15, mny4_bytes(15000), fmt(18));
    const Call d = run(&keln_moneytoflt8, 14, money_bytes(15000), fmt(10));
    // Restored after the last conversion but before the expectations, so failure output and later
    // tests run under the original locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(probe, "1,5") << chosen;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.dst), size_t(c.result_len)), "-1234.57");
    // Skips the two-byte length in front of varying-length text.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(v.dst + 2), 4), "1.50");
    EXPECT_EQ(float_of<double>(d), 1.5);
}

// ---- Entry checks -----------------------------------------------------------------

struct Member {
    const char *name;
    // Bit masks over datatype numbers: bit t is set when the member accepts type t.
    uint64_t srcs, dsts;
    bool text;
};
// Each entry of the included list expands to one row here; the macro keeps the name and the two
// masks and ignores the other arguments.
const Member kMembers[] = {
#define KEL_MNY_MEMBER(name, source, srcs, dsts, rule, below, exported) {#name, srcs, dsts, (dsts) == KEL_CHARS},
#include "conv/kel_members.def"
#undef KEL_MNY_MEMBER
};

TEST(MnyConvDeath, EachPointerNullInTurnAndRefusedDatatypes) {
    // In this style the test binary is started again for each death check, instead of going on in
    // a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    // Catches a list that expanded to fewer rows than expected. Adding or removing a member means
    // changing this number too.
    ASSERT_EQ(std::size(kMembers), 34u);
    for (const Member &m : kMembers) {
        const kel_conv_fn fn = by_name(m.name);
        ASSERT_NE(fn, nullptr) << m.name;
        SCOPED_TRACE(m.name);
        // Takes the lowest accepted type. The mask must not be zero, as the builtin is undefined
        // for 0.
        const kel_datafmt sf = fmt(__builtin_ctzll(m.srcs));
        // Precision, scale and room are valid for the accepted types, so the death can only come
        // from the argument under test.
        const kel_datafmt df = numfmt(__builtin_ctzll(m.dsts), 10, 2, 258);
        const uint64_t value = 0;
        unsigned char dst[260];
        int32_t rl = 0;
        // The hole number is not the argument position: 0 context, 1 source value, 2 source
        // format, 3 destination, 4 destination format, 5 result length. One pointer is null per
        // call.
        for (int hole = 0; hole < 6; ++hole) {
            EXPECT_DEATH(fn(hole == 0 ? nullptr : tc.get(), hole == 2 ? nullptr : &sf, hole == 1 ? nullptr : &value,
                            hole == 4 ? nullptr : &df, hole == 3 ? nullptr : dst, hole == 5 ? nullptr : &rl),
                         "Invalid NULL pointer")
                << "pointer " << hole;
        }
        // A member that accepts just 14 is offered 15, and the others are offered 14.
        const kel_datafmt bad_src = fmt(m.srcs == (uint64_t(1) << 14) ? 15 : 14);
        EXPECT_DEATH(fn(tc.get(), &bad_src, &value, &df, dst, &rl), "assertion failed");
        int32_t refused = 0;
        while (((m.dsts >> refused) & 1) != 0) ++refused;
        // refused is now the lowest type number absent from the mask, found by stepping over the
        // set bits from 0 upwards.
        const kel_datafmt bad_dst = fmt(refused, 258);
        EXPECT_DEATH(fn(tc.get(), &sf, &value, &bad_dst, dst, &rl), "assertion failed");
        if (m.text) {
            // Type 0 with a room of -1: the type is accepted, so the negative length alone is what
            // gets refused.
            const kel_datafmt negative = fmt(0, -1);
            EXPECT_DEATH(fn(tc.get(), &sf, &value, &negative, dst, &rl), "assertion failed");
        }
    }
}

}  // namespace
