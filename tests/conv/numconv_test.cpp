// Exact numerics to every number, text and binary kind, and the
// exact-numeric arithmetic: the generated case tables
// (tools/mknumconv_cases.py, a model of the rules in Python decimal and
// fractions) through the built-in table's cells, the arithmetic with the
// result apart and aliased with each operand, the edge cases one by one,
// the text members under a decimal-comma process locale, and the entry
// checks of every member.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "case_runner.h"
#include "conv_fixture.h"
#include "kel_conv.h"
#include "kel_money.h"
#include "kel_numeric.h"
#include "numconv_cases.h"

namespace {

using kel_test::fmt;

using kel_test::from_hex;
using kel_test::to_hex;

// The table is one flat array, indexed by source datatype times 40 plus destination datatype: an
// exact numeric, 16, into datatype 8 is entry 16 * 40 + 8 = 648. The dimension reported by the
// engine is dropped here, so the 40 in the callers has to match it.
const kel_conv_cell *builtin() {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table;
}

// Searches the symbols loaded in the process, so it finds only what is exported under its plain C
// name. An unknown name gives null, which the callers assert against before they call.
kel_conv_fn by_name(const char *name) { return reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, name)); }

constexpr size_t kRoom = 512;
constexpr uint8_t kFill = 0xEE;

struct Call {
    int32_t code;
    int32_t result_len;
    uint8_t dst[kRoom];
};

// One call with the source record at an odd address, in a buffer of its
// own 35 bytes, and the destination filled.
Call run(kel_conv_fn fn, int32_t src_type, const std::vector<uint8_t> &src, kel_datafmt df) {
    kel_test::TestContext tc;
    // One byte longer than the record: the copy starts at offset 1 of an aligned allocation, hence
    // at an odd address, and ends where the allocation ends, so a member can neither count on
    // alignment nor read on past the record unnoticed by a memory checker.
    std::vector<uint8_t> unaligned(src.size() + 1);
    std::copy(src.begin(), src.end(), unaligned.begin() + 1);
    const std::vector<uint8_t> before_src = unaligned;
    const kel_datafmt sf = fmt(src_type, 3);
    const kel_datafmt before = df;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    // Larger than the whole destination, so a member that returns without setting the length shows
    // up as 12345.
    c.result_len = 12345;
    c.code = fn(tc.get(), &sf, unaligned.data() + 1, &df, c.dst, &c.result_len);
    EXPECT_EQ(std::memcmp(&before, &df, sizeof df), 0) << "destination format changed";
    EXPECT_EQ(unaligned, before_src) << "source changed";
    return c;
}

// The whole expected image: the pattern's bytes ("??" open), the fill after it.
void expect_bytes(const uint8_t *got, size_t room, const std::string &pattern, uint8_t fill = kFill) {
    const size_t n = pattern.size() / 2;
    for (size_t i = 0; i < room; ++i) {
        const std::string want = i < n ? pattern.substr(2 * i, 2) : to_hex(&fill, 1);
        if (want == "??") continue;
        if (to_hex(&got[i], 1) != want) {
            ADD_FAILURE() << "byte " << i << ": got " << to_hex(got, std::max<size_t>(n, 1) + 2) << " want "
                          << pattern;
            return;
        }
    }
}

// A stored numeric from its text: sign, digits, point.
kel_numeric num(const char *text, int32_t p, int32_t s) {
    // Zeroed first, so the array bytes past the used length are 0 and two numerics made from the
    // same text and form are equal byte for byte.
    kel_numeric n{};
    n.precision = uint8_t(p);
    n.scale = uint8_t(s);
    uint8_t *data = n.array;
    int32_t len = keln_num_getlen(p);
    // The parser gets precision and scale by address, so it is handed copies: the record keeps the
    // form the test asked for.
    uint8_t pb = n.precision, sb = n.scale;
    EXPECT_EQ(kel__subchartoexctnume(text, int32_t(std::strlen(text)), &data, &len, &pb, &sb, 0), 0) << text;
    return n;
}

std::vector<uint8_t> bytes_of(const kel_numeric &n) {
    std::vector<uint8_t> b(sizeof n);
    std::memcpy(b.data(), &n, sizeof n);
    return b;
}

// The text of a stored numeric, through the engine.
std::string text_of(const kel_numeric &n) {
    kel_numeric c = n;
    kel_exctnume e{};
    e.len_bytes = keln_num_getlen(c.precision);
    e.precision = c.precision;
    e.scale = c.scale;
    e.data = c.array;
    char buf[KEL_NUM_TEXT_MAX];
    // The text is built at the end of the buffer: the return value is the index of its first
    // character, and it runs to the last byte without a terminator. A failure becomes a question
    // mark, which equals none of the expected texts.
    const int32_t start = kel__subexctnumetochar(&e, buf, sizeof buf);
    return start < 0 ? "?" : std::string(buf + start, buf + sizeof buf);
}

// ---- The generated cases ------------------------------------------------------

TEST(NumConv, EveryModelCaseThroughItsCell) {
    const kel_conv_cell *table = builtin();
    size_t through_name = 0;
    for (const IntCase &k : kNumCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " (" + std::to_string(k.src_type) + ") dst " +
                     std::to_string(k.dst_type) + " room " + std::to_string(k.maxlength) + " flags " +
                     std::to_string(k.flags) + " p/s " + std::to_string(k.precision) + "/" +
                     std::to_string(k.scale));
        kel_conv_fn fn = table[k.src_type * 40 + k.dst_type].fn;
        // The member named by the model is looked up apart from the table, so a cell wired to
        // another member fails even where both would give the same bytes.
        const kel_conv_fn named = by_name(k.member);
        ASSERT_NE(named, nullptr);
        if (fn == nullptr) {
            fn = named;  // the character destinations 21, 22 and 34 have no cell
            ++through_name;
        } else {
            ASSERT_EQ(fn, named);
        }
        kel_datafmt df = fmt(k.dst_type, k.maxlength, k.flags);
        df.precision = k.precision;
        df.scale = k.scale;
        const Call c = run(fn, k.src_type, from_hex(k.src_hex), df);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.result_len, k.result_len);
        expect_bytes(c.dst, kRoom, k.expect);
    }
    EXPECT_GT(through_name, 0u);
}

using ArithFn = int32_t (*)(const kel_numeric *, const kel_numeric *, kel_numeric *);

// Whatever is not one of the three names goes to division, so a new operation in the case table
// needs its own line here.
ArithFn arith_fn(const std::string &op) {
    if (op == "add") return &keln_numadd;
    if (op == "sub") return &keln_numsub;
    if (op == "mul") return &keln_nummul;
    return &keln_numdivide;
}

// Each case three times: into a result of its own, into the first operand
// and into the second.  Nothing written ("") leaves the result as it was.
TEST(NumArith, EveryModelCaseApartAndAliased) {
    for (const ArithCase &k : kArithCases) {
        SCOPED_TRACE(std::string(k.op) + " " + k.a + " " + k.b);
        kel_numeric a, b;
        const std::vector<uint8_t> ab = from_hex(k.a), bb = from_hex(k.b);
        std::memcpy(&a, ab.data(), sizeof a);
        std::memcpy(&b, bb.data(), sizeof b);
        const ArithFn fn = arith_fn(k.op);
        kel_numeric r;
        std::memset(&r, kFill, sizeof r);
        EXPECT_EQ(fn(&a, &b, &r), k.code);
        expect_bytes(reinterpret_cast<const uint8_t *>(&r), sizeof r, k.expect);
        EXPECT_EQ(bytes_of(a), ab);
        EXPECT_EQ(bytes_of(b), bb);
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(which == 0 ? "into the first" : "into the second");
            // Fresh copies for both passes, because the call overwrites one of them; the last
            // check of the pass confirms that the other came through unchanged.
            kel_numeric x = a, y = b;
            kel_numeric *into = which == 0 ? &x : &y;
            EXPECT_EQ(fn(&x, &y, into), k.code);
            if (k.expect[0] == '\0') {
                EXPECT_EQ(bytes_of(*into), which == 0 ? ab : bb);
            } else {
                // The value bytes past the result's used length are the operand's.
                const std::vector<uint8_t> &old = which == 0 ? ab : bb;
                // The pattern covers only what the operation writes and is filled up to the whole
                // record from the operand: after 6 expected bytes it is 12 digits long, so the
                // next byte appended is old[6].
                std::string pattern = k.expect;
                while (pattern.size() < 2 * sizeof(kel_numeric)) pattern += to_hex(&old[pattern.size() / 2], 1);
                expect_bytes(reinterpret_cast<const uint8_t *>(into), sizeof *into, pattern);
            }
            EXPECT_EQ(bytes_of(which == 0 ? y : x), which == 0 ? bb : ab);
        }
    }
}

// ---- Edge cases -------------------------------------------------------------------

kel_conv_fn cell(int32_t src, int32_t dst) { return builtin()[src * 40 + dst].fn; }

TEST(NumConv, IntegersTruncateExactlyNeverThroughADouble) {
    struct Row {
        const char *text;
        int32_t p, s, dst;
        int64_t stored;
        int32_t code;
    };
    // The range test differs by kind. For 6, 7, 8, 31 and 32 the fraction counts: 255.999 into 6
    // stores 255 but returns -101, though its integer part fits. For 30 only the integer part
    // counts. A negative fraction into 33 is still refused: -0.5 stores 0 with -102. Rows out of
    // range store the nearest limit, so value and code are both checked.
    const Row rows[] = {
        {"4.99999999999999999999", 21, 20, 8, 4, 1},
        {"-4.99999999999999999999", 21, 20, 7, -4, 1},
        {"2147483647.9999999999", 20, 10, 8, 2147483647, -101},  // beyond the limit by a fraction
        {"-2147483648.9999999999", 20, 10, 8, INT32_MIN, -101},
        {"2147483646.9999999999", 20, 10, 8, 2147483646, 1},  // a double would make it 2147483647
        {"2147483648", 10, 0, 8, INT32_MAX, -101},
        {"255.99999999999999999", 20, 17, 6, 255, -101},
        {"255.999", 6, 3, 6, 255, -101},
        {"-32768.5", 6, 1, 7, -32768, -101},
        {"65535.5", 6, 1, 31, 65535, -101},
        {"4294967295.5", 11, 1, 32, 4294967295, -101},
        {"9223372036854775807.5", 20, 1, 30, INT64_MAX, 1},  // i8 and ui8 take the integer part
        {"-9223372036854775808.5", 20, 1, 30, INT64_MIN, 1},
        {"2.9", 2, 1, 8, 2, 1},
        {"-2.9", 2, 1, 8, -2, 1},
        {"-0.5", 1, 1, 6, 0, -101},
        {"-0.5", 1, 1, 31, 0, -102},
        {"-0.5", 1, 1, 30, 0, 1},
        {"-0.5", 1, 1, 33, 0, -102},
        {"9223372036854775808", 19, 0, 30, INT64_MAX, -101},
        {"-9223372036854775809", 19, 0, 30, INT64_MIN, -102},
        {"-9223372036854775808", 19, 0, 30, INT64_MIN, 1},
        {"18446744073709551615", 20, 0, 33, -1, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.text) + " -> " + std::to_string(r.dst));
        const Call c = run(cell(16, r.dst), 16, bytes_of(num(r.text, r.p, r.s)), fmt(r.dst));
        EXPECT_EQ(c.code, r.code);
        // The value is read at the width of its kind and then widened, so a signed -4 stays -4 and
        // an unsigned 65535 does not turn into -1. Eight-byte kinds are copied as they are, which
        // is why 18446744073709551615 stands in the table as -1.
        int64_t got = 0;
        switch (r.dst) {
        case 6: got = c.dst[0]; break;
        case 7: { int16_t v; std::memcpy(&v, c.dst, 2); got = v; break; }
        case 8: { int32_t v; std::memcpy(&v, c.dst, 4); got = v; break; }
        case 31: { uint16_t v; std::memcpy(&v, c.dst, 2); got = v; break; }
        case 32: { uint32_t v; std::memcpy(&v, c.dst, 4); got = v; break; }
        default: std::memcpy(&got, c.dst, 8); break;
        }
        EXPECT_EQ(got, r.stored);
    }
}

// The order of the two steps decides the outcome. 9.99 into 2/1 first loses its last digit, 999 to
// 99, and 99 fits two digits; a fit check on 999 would have refused it. Lost digits are cut, not
// rounded, and give -113 with the value still written.
TEST(NumConv, RescaleFirstThenCheckTheFit) {
    struct Row {
        const char *text;
        int32_t p, s, p2, s2;
        const char *want;  // text of the result, nullptr: value unwritten
        // The length is two bytes for precision and scale plus the sign and magnitude bytes of the
        // target precision: 4 for precision 1 or 2, 5 for 3 or 4. It is set even when the value
        // does not fit.
        int32_t result_len, code;
    };
    const Row rows[] = {
        {"9.99", 3, 2, 2, 1, "9.9", 4, -113},
        {"1.23", 3, 2, 3, 1, "1.2", 5, -113},
        {"1.23", 3, 2, 4, 3, "1.230", 5, 1},
        {"1.23", 3, 2, 3, 3, nullptr, 5, -101},  // 1230 needs four digits
        {"1.23", 3, 2, KEL_FROM_SOURCE, KEL_FROM_SOURCE, "1.23", 5, 1},
        {"1.23", 3, 2, 2, 3, nullptr, 4, -101},
        {"6553.5", 5, 1, 3, 0, nullptr, 5, -101},
        {"65.5", 3, 1, 3, 0, "65", 5, -113},
        {"-0.5", 1, 1, 1, 0, "0", 4, -113},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.text) + " -> " + std::to_string(r.p2) + "/" + std::to_string(r.s2));
        kel_datafmt df = fmt(16);
        df.precision = r.p2;
        df.scale = r.s2;
        const Call c = run(&keln_numtonum, 17, bytes_of(num(r.text, r.p, r.s)), df);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.result_len, r.result_len);
        if (r.want != nullptr) {
            kel_numeric out;
            std::memcpy(&out, c.dst, sizeof out);
            EXPECT_EQ(text_of(out), r.want);
        } else {
            // Byte 2 is the sign byte, the first one after precision and scale. It keeps the fill
            // when the value was left unwritten; the two bytes before it are not looked at.
            EXPECT_EQ(c.dst[2], kFill);
        }
    }
}

TEST(NumConv, NegativeScale77Converts) {
    // One digit of precision, yet the scale asks for 77 decimals: sign, zero, point and 77 digits
    // make 80 characters, so a text buffer sized from the precision would be too short.
    const kel_numeric v = num("-0.00000000000000000000000000000000000000000000000000000000000000000000000000001", 1, 77);
    const std::string text = "-0.00000000000000000000000000000000000000000000000000000000000000000000000000001";
    ASSERT_EQ(text.size(), 80u);
    Call c = run(&keln_numtochar, 16, bytes_of(v), fmt(0, 81, KEL_FMT_NULLTERM));
    EXPECT_EQ(c.code, 1);
    // The terminator is counted: 80 characters and one NUL fill the room exactly.
    EXPECT_EQ(c.result_len, 81);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.dst)), text);
    c = run(cell(16, 18), 16, bytes_of(v), fmt(18));
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.dst + 2), 80), text);
    c = run(cell(16, 10), 16, bytes_of(v), fmt(10));
    double d;
    std::memcpy(&d, c.dst, 8);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(d, -1e-77);
    c = run(cell(16, 30), 16, bytes_of(v), fmt(30));
    EXPECT_EQ(c.code, 1);
}

TEST(NumConv, PartEdges) {
    // 1e40 into a single: its largest and -101.
    Call c = run(cell(16, 9), 16, bytes_of(num("10000000000000000000000000000000000000000", 41, 0)), fmt(9));
    float f;
    std::memcpy(&f, c.dst, 4);
    EXPECT_EQ(c.code, -101);
    EXPECT_EQ(f, 3.4028235e38f);
    // A single correctly rounded from the decimal, not from its double:
    // 1 + 2^-24 + 2^-80 lies above the midpoint of 1 and 1 + 2^-23, its
    // double (1 + 2^-24) on it.
    c = run(cell(16, 9), 16, bytes_of(num("1.00000005960464477539063354", 27, 26)), fmt(9));
    std::memcpy(&f, c.dst, 4);
    // The next single above 1. Going through the double would round twice: it lands on the
    // midpoint, and the tie then goes to the even neighbour, 1.0.
    EXPECT_EQ(f, 1.00000011920928955078125f);
    // Money rounds half away from zero; mny4 beyond its range.
    c = run(cell(16, 14), 16, bytes_of(num("1.23455", 6, 5)), fmt(14));
    // Money counts ten-thousandths in two 32-bit halves: 1.23455 is 12345.5 units, which rounds to
    // 12346 and lies wholly in the low half.
    kel_mny m;
    std::memcpy(&m, c.dst, 8);
    EXPECT_EQ(m.high, 0);
    EXPECT_EQ(m.low, 12346u);
    // 300000 is 3000000000 ten-thousandths, above the 2147483647 that a four-byte count can hold.
    c = run(cell(16, 15), 16, bytes_of(num("300000", 6, 0)), fmt(15));
    int32_t m4;
    std::memcpy(&m4, c.dst, 4);
    EXPECT_EQ(c.code, -101);
    EXPECT_EQ(m4, INT32_MAX);
    // Texts.
    for (auto [text, p, s] : {std::tuple{"-0.5", 1, 1}, {"0.00", 1, 2}, {"1200", 4, 0}}) {
        c = run(cell(16, 0), 16, bytes_of(num(text, p, s)), fmt(0, 20));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.dst), size_t(c.result_len)), text);
    }
    // Binary: the 33 array bytes and two zero bytes.
    c = run(cell(16, 1), 16, bytes_of(num("7", 1, 0)), fmt(1, 35, KEL_FMT_PADZERO));
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(c.result_len, 35);
    // Byte 0 is the sign, and precision 1 needs a single magnitude byte, so the 7 sits in byte 1.
    EXPECT_EQ(c.dst[1], 7);
    EXPECT_EQ(c.dst[33], 0);
    EXPECT_EQ(c.dst[34], 0);
    EXPECT_EQ(c.dst[35], kFill);
}

TEST(NumConv, TextIgnoresADecimalCommaLocale) {
    const char *const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
    // Copied into a string at once: setlocale may overwrite the text it returned on a later call,
    // and the name is needed to restore the locale at the end.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const char *got = nullptr;
    for (const char *n : names)
        if ((got = std::setlocale(LC_ALL, n)) != nullptr) break;
    if (got == nullptr) GTEST_SKIP() << "no decimal-comma locale installed";
    // Makes sure the locale really uses a comma; with a point the checks below would pass without
    // proving anything.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const kel_numeric v = num("-1234.5678", 8, 4);
    Call c = run(cell(16, 0), 16, bytes_of(v), fmt(0, 20));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.dst), size_t(c.result_len)), "-1234.5678");
    c = run(cell(16, 10), 16, bytes_of(v), fmt(10));
    double d;
    std::memcpy(&d, c.dst, 8);
    EXPECT_EQ(d, -1234.5678);
    c = run(cell(16, 9), 16, bytes_of(v), fmt(9));
    float f;
    std::memcpy(&f, c.dst, 4);
    EXPECT_EQ(f, -1234.5678f);
    kel_numeric r;
    EXPECT_EQ(keln_numdivide(&v, &v, &r), 1);
    // Thirteen decimals: the dividend's scale 4 plus the divisor's precision 8 plus 1.
    EXPECT_EQ(text_of(r), "1.0000000000000");
    std::setlocale(LC_ALL, old.c_str());
}

TEST(NumArith, PartEdges) {
    kel_numeric r;
    kel_numeric a = num("1.5", 2, 1), b = num("10", 2, 0);
    EXPECT_EQ(keln_numadd(&a, &b, &r), 1);
    EXPECT_EQ(text_of(r), "11.5");
    // Two digits before the point as in 10, one after it and one for a carry make 4, though 11.5
    // itself needs only three.
    EXPECT_EQ(r.precision, 4);
    const std::string nines(77, '9');
    a = num(nines.c_str(), 77, 0);
    EXPECT_EQ(keln_numadd(&a, &a, &r), -101);
    EXPECT_EQ(r.precision, 77);
    a = num("2.50", 3, 2);
    b = num("2.5", 2, 1);
    EXPECT_EQ(keln_numsub(&a, &b, &r), 1);
    EXPECT_EQ(r.array[0], 0);
    EXPECT_EQ(text_of(r), "0.00");
    a = num("1.5", 2, 1);
    b = num("2.25", 3, 2);
    EXPECT_EQ(keln_nummul(&a, &b, &r), 1);
    EXPECT_EQ(text_of(r), "3.375");
    // The scales add up, 1 + 2 = 3, and the precision is the sum of both plus one: 2 + 3 + 1 = 6.
    EXPECT_EQ(r.precision, 6);
    a = num("1", 1, 0);
    b = num("3", 1, 0);
    EXPECT_EQ(keln_numdivide(&a, &b, &r), 1);
    EXPECT_EQ(text_of(r), "0.333333");
    EXPECT_EQ(r.precision, 7);
    b = num("0", 1, 0);
    std::memset(&r, kFill, sizeof r);
    EXPECT_EQ(keln_numdivide(&a, &b, &r), -108);
    // Division by zero still writes the form of the result, the same precision 7 and scale 6 as
    // for 1 / 3, although there is no quotient.
    EXPECT_EQ(r.precision, 7);
    EXPECT_EQ(r.scale, 6);
    // Comparison: one scale, zeros of either sign equal.
    a = num("1.50", 3, 2);
    b = num("1.5", 2, 1);
    EXPECT_EQ(keln_numcmp(&a, &b), 0);
    a = num("0", 1, 0);
    b = a;
    b.array[0] = 1;
    EXPECT_EQ(keln_numcmp(&a, &b), 0);
    a = num("-2", 1, 0);
    b = num("1", 1, 0);
    EXPECT_EQ(keln_numcmp(&a, &b), -1);
    EXPECT_EQ(keln_numcmp(&b, &a), 1);
    // An operand outside the domain: nothing written.
    a.precision = 78;
    // The precision is now one above the largest. With the result filled beforehand, an untouched
    // precision byte shows that this refusal comes before the form is written, unlike division by
    // zero.
    std::memset(&r, kFill, sizeof r);
    for (ArithFn fn : {&keln_numadd, &keln_numsub, &keln_nummul, &keln_numdivide}) {
        EXPECT_EQ(fn(&a, &b, &r), -107);
        EXPECT_EQ(r.precision, kFill);
    }
}

// ---- Entry checks -----------------------------------------------------------------

struct Member {
    const char *name;
    uint64_t dsts;
};
// The row macro keeps the name and the destination mask, in which bit d stands for datatype d, and
// drops the other columns. A member added to the list is thus tested here, once the count asserted
// below is raised.
const Member kMembers[] = {
#define KEL_NUMERIC_MEMBER(name, dsts, rule, below, exported) {#name, dsts},
#include "conv/kel_members.def"
#undef KEL_NUMERIC_MEMBER
};

TEST(NumConvDeath, EachPointerNullInTurnAndRefusedDatatypes) {
    // This style starts the test binary anew for the child instead of going on from a bare fork,
    // so threads of the parent cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    ASSERT_EQ(std::size(kMembers), 17u);
    const kel_numeric value = num("1", 1, 0);
    for (const Member &m : kMembers) {
        const kel_conv_fn fn = by_name(m.name);
        ASSERT_NE(fn, nullptr) << m.name;
        SCOPED_TRACE(m.name);
        const kel_datafmt sf = fmt(16, 35);
        // The lowest set bit is the first datatype the member accepts. The mask must not be 0, for
        // which this builtin has no defined result.
        kel_datafmt df = fmt(__builtin_ctzll(m.dsts), 258);
        df.precision = 10;
        unsigned char dst[260];
        int32_t rl = 0;
        // One null pointer per member, chosen by its row: 0 context, 1 source, 2 source format, 3
        // destination, 4 destination format, 5 result length. With 17 rows, 0 to 4 come up three
        // times and 5 twice.
        const int hole = int(&m - kMembers) % 6;
        EXPECT_DEATH(fn(hole == 0 ? nullptr : tc.get(), hole == 2 ? nullptr : &sf, hole == 1 ? nullptr : &value,
                        hole == 4 ? nullptr : &df, hole == 3 ? nullptr : dst, hole == 5 ? nullptr : &rl),
                     "")
            << "pointer " << hole;
        const kel_datafmt bad_src = fmt(15);
        EXPECT_DEATH(fn(tc.get(), &bad_src, &value, &df, dst, &rl), "");
        // Steps over accepted datatypes to the first clear bit: a mask of binary 0111 gives 3, and
        // one without bit 0 gives 0 at once.
        int32_t refused = 0;
        while (((m.dsts >> refused) & 1) != 0) ++refused;
        const kel_datafmt bad_dst = fmt(refused, 258);
        EXPECT_DEATH(fn(tc.get(), &sf, &value, &bad_dst, dst, &rl), "");
    }
    // A negative room of a character destination is a programming error.
    const kel_datafmt sf = fmt(16, 35), negative_room = fmt(0, -1);
    unsigned char dst[8];
    int32_t rl = 0;
    EXPECT_DEATH(keln_numtochar(tc.get(), &sf, &value, &negative_room, dst, &rl), "");
    kel_numeric r;
    EXPECT_DEATH(keln_numadd(nullptr, &value, &r), "");
    EXPECT_DEATH(keln__numaddorsub(&value, &value, &r, 2), "");
    kel_numeric bad = value;
    bad.precision = 0;
    // The comparison has no code to report an error with, as -1, 0 and 1 are its results, so a
    // precision out of range ends the process here where the arithmetic returns -107.
    EXPECT_DEATH(keln_numcmp(&bad, &value), "");
}

}  // namespace
