// The no-bounds members of money and exact-numeric sources: the generated
// case table (tools/mknbmnum_cases.py, a model of the rules in Python's
// Decimal and Fraction) through every member by name, the edge cases one by
// one, the member list against the library, the work buffers at the
// longest values, and the parity of every member with its typed twin over
// a seeded sweep.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "conv/conv_fixture.h"
#include "kel_conv.h"
#include "kel_money.h"
#include "kel_nobounds.h"
#include "kel_numeric.h"
#include "kel_test_util.h"
#include "nbmnum_cases.h"

namespace {

using kel_test::bytes_of;
using kel_test::from_hex;
using kel_test::to_hex;

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

NbFn member(const std::string &name) { return kel_test::member<NbFn>(name); }

constexpr size_t kRoom = 512;
constexpr uint8_t kFill = 0xEE;
constexpr int32_t kUntouched = 12345;

// What a call is given besides its source bytes.
struct Given {
    int32_t src_len = 0;
    uint8_t src_precision = 0, src_scale = 0;
    uint32_t style = 0, options = 0, flags = 0;
    int32_t maxlength = 0;
    uint8_t precision = 0, scale = 0;
};

struct Call {
    int32_t code;
    int32_t length;
    uint8_t dst[kRoom];
};

// One call: the source at an odd address, the destination filled, the
// context's caller bytes and the records' unread fields set to garbage that
// must survive; the context and the source are only read.
Call run(NbFn fn, const std::vector<uint8_t> &src, const Given &u) {
    std::vector<uint8_t> unaligned(src.size() + 9);
    if (!src.empty()) std::memcpy(unaligned.data() + 1, src.data(), src.size());
    const std::vector<uint8_t> src_before = unaligned;
    kelnb_conv_ctx ctx{};
    std::memset(ctx.caller, 0xA5, sizeof ctx.caller);
    ctx.flags = u.flags;
    ctx.style = u.style;
    ctx.options = u.options;
    const kelnb_conv_ctx ctx_before = ctx;
    kelnb_value s{};
    s.len_bytes = u.src_len;
    s.precision = u.src_precision;
    s.scale = u.src_scale;
    s.user = 0x5A5A;
    s.data = unaligned.data() + 1;
    const kelnb_value s_before = s;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    kelnb_value d{};
    d.len_bytes = kUntouched;
    d.maxlen_bytes = u.maxlength;
    d.precision = u.precision;
    d.scale = u.scale;
    d.user = 0x5A5A;
    d.data = c.dst;
    c.code = fn(&ctx, &s, &d);
    c.length = d.len_bytes;
    EXPECT_EQ(std::memcmp(&ctx, &ctx_before, sizeof ctx), 0) << "context changed";
    EXPECT_EQ(std::memcmp(&s, &s_before, sizeof s), 0) << "source record changed";
    EXPECT_EQ(unaligned, src_before) << "source bytes changed";
    EXPECT_EQ(d.user, 0x5A5A);
    EXPECT_EQ(d.maxlen_bytes, u.maxlength);
    EXPECT_EQ(d.precision, u.precision);
    EXPECT_EQ(d.scale, u.scale);
    EXPECT_EQ(d.data, c.dst);
    return c;
}

// The whole image: the pattern's bytes ("??" open), the fill after it.
void expect_bytes(const Call &c, const std::string &pattern) {
    const size_t n = pattern.size() / 2;
    for (size_t i = 0; i < kRoom; ++i) {
        const std::string want = i < n ? pattern.substr(2 * i, 2) : "ee";
        if (want == "??") continue;
        if (to_hex(&c.dst[i], 1) != want) {
            ADD_FAILURE() << "byte " << i << ": got " << to_hex(c.dst, n + 2) << " want " << pattern;
            return;
        }
    }
}

std::vector<uint8_t> money_of(int64_t count) {
    const kel_mny m{int32_t(count >> 32), uint32_t(uint64_t(count))};
    return bytes_of(m);
}

// An exact numeric's sign byte and magnitude from its decimal digits (no
// point), at the used length of `precision`.
std::vector<uint8_t> num_of(const std::string &digits, bool negative, int32_t precision) {
    const int32_t len = keln_num_getlen(precision);
    std::vector<uint8_t> b(size_t(len), 0);
    for (char ch : digits) {
        uint32_t carry = uint32_t(ch - '0');
        for (int32_t i = len - 1; i >= 1; --i) {
            const uint32_t x = b[size_t(i)] * 10u + carry;
            b[size_t(i)] = uint8_t(x & 0xFF);
            carry = x >> 8;
        }
    }
    b[0] = negative ? 1 : 0;
    return b;
}

Given num_src(const std::vector<uint8_t> &b, uint8_t p, uint8_t s) {
    Given u;
    u.src_len = int32_t(b.size());
    u.src_precision = p;
    u.src_scale = s;
    return u;
}

std::string text(const Call &c, size_t n) { return std::string(reinterpret_cast<const char *>(c.dst), n); }

// ---- The generated cases ------------------------------------------------------

TEST(NbMnum, EveryModelCase) {
    for (const NbMnCase &k : kNbMnCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " len " + std::to_string(k.src_len) + " p/s " +
                     std::to_string(k.src_precision) + "/" + std::to_string(k.src_scale) + " style " +
                     std::to_string(k.style) + " options " + std::to_string(k.options) + " flags " +
                     std::to_string(k.flags) + " room " + std::to_string(k.maxlength) + " dst p/s " +
                     std::to_string(k.precision) + "/" + std::to_string(k.scale));
        const NbFn fn = member(k.member);
        ASSERT_NE(fn, nullptr);
        Given u;
        u.src_len = k.src_len;
        u.src_precision = k.src_precision;
        u.src_scale = k.src_scale;
        u.style = k.style;
        u.options = k.options;
        u.flags = k.flags;
        u.maxlength = k.maxlength;
        u.precision = k.precision;
        u.scale = k.scale;
        const Call c = run(fn, from_hex(k.src_hex), u);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.length, k.length);
        expect_bytes(c, k.expect);
    }
}

// Every row of the money and exact-numeric block is an exported member
// with model cases.
TEST(NbMnum, EveryListedMemberIsExportedAndModelled) {
    const char *const names[] = {
#define KELNB_MNUM_MEMBER(name, source, destination, below) #name,
#include "legacy/kelnb_members.def"
#undef KELNB_MNUM_MEMBER
    };
    EXPECT_EQ(std::size(names), 45u);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(member(name), nullptr);
        bool modelled = false;
        for (const NbMnCase &k : kNbMnCases) modelled = modelled || std::strcmp(k.member, name) == 0;
        EXPECT_TRUE(modelled);
    }
}

// ---- Edge cases ---------------------------------------------------------------------

TEST(NbMnum, MoneyEdgeCases) {
    struct Row {
        const char *member;
        std::vector<uint8_t> src;
        Given u;
        std::string expect;  // bytes as text; compared over its length
        int32_t length, code;
    };
    const auto s = [](auto v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); };
    Given none;
    Given grouped3;
    grouped3.style = 0x0301;
    grouped3.maxlength = 40;
    Given plain40;
    plain40.maxlength = 40;
    Given p5s2;
    p5s2.maxlength = keln_num_getlen(5);
    p5s2.precision = 5;
    p5s2.scale = 2;
    Given p5s2r = p5s2;
    p5s2r.options = KELNB_OPT_ROUND;
    Given grouped4 = grouped3;
    grouped4.style = 0x0401;
    const Row rows[] = {
        // Half away from zero into integers.
        {"kelnb_moneytoi4", money_of(15000), none, s(int32_t(2)), 4, 1},
        {"kelnb_moneytoi4", money_of(-15000), none, s(int32_t(-2)), 4, 1},
        {"kelnb_moneytoi4", money_of(24999), none, s(int32_t(2)), 4, 1},
        // A negative value into an unsigned integer writes nothing, although
        // it would round to 0.
        {"kelnb_mny4toui2", bytes_of(int32_t(-4000)), none, "\xee\xee", 2, -101},
        {"kelnb_moneytoui8", money_of(-1), none, std::string(8, '\xee'), 8, -101},
        // Beyond 32 bits into i2 writes nothing; i4 gets the limit.
        {"kelnb_moneytoi2", money_of(int64_t(1) << 46), none, "\xee\xee", 2, -101},
        {"kelnb_moneytoi4", money_of(int64_t(1) << 46), none, s(INT32_MAX), 4, -101},
        // Money text: the style word's decimals and grouping.
        {"kelnb_moneytochar", money_of(12345678910), grouped3, "1,234,567.891", 13, 1},
        {"kelnb_moneytochar", money_of(12345678910), plain40, "1234567.89", 10, 1},
        // The longest text of all fits its work buffer.
        {"kelnb_moneytochar", money_of(INT64_MIN), grouped4, "-922,337,203,685,477.5808", 25, 1},
        {"kelnb_moneytovarchar", money_of(INT64_MIN), grouped4, "-922,337,203,685,477.5808", 25, 1},
        // Overflow into a numeric: 8-byte money writes the largest value with
        // its sign.
        {"kelnb_moneytonum", money_of(1234567000), p5s2, std::string("\x00\x01\x86\x9f", 4), 4, -101},
        {"kelnb_moneytonum", money_of(-1234567000), p5s2, std::string("\x01\x01\x86\x9f", 4), 4, -101},
        {"kelnb_mny4tonum", bytes_of(int32_t(1234567000)), p5s2, "", 4, -101},
        // Digits below the destination scale: -113 without the option.
        {"kelnb_mny4tonum", bytes_of(int32_t(12345)), p5s2, std::string("\x00\x00\x00\x7b", 4), 4, -113},
        {"kelnb_mny4tonum", bytes_of(int32_t(12345)), p5s2r, std::string("\x00\x00\x00\x7b", 4), 4, 1},
        {"kelnb_mny4tonum", bytes_of(int32_t(12355)), p5s2r, std::string("\x00\x00\x00\x7c", 4), 4, 1},
        // The count over 10000, rounded once.
        {"kelnb_moneytoflt8", money_of(1), none, s(0.0001), 8, 1},
        {"kelnb_moneytoflt8", money_of(INT64_MAX), none, s(922337203685477.5807), 8, 1},
        {"kelnb_mny4toflt4", bytes_of(int32_t(1)), none, s(0.0001f), 4, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.member) + " " + to_hex(r.src.data(), r.src.size()));
        const Call c = run(member(r.member), r.src, r.u);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.length, r.length);
        EXPECT_EQ(to_hex(c.dst, r.expect.size()),
                  to_hex(reinterpret_cast<const uint8_t *>(r.expect.data()), r.expect.size()));
    }
}

// Overflow into a numeric whose scale exceeds its precision still writes the
// largest magnitude it holds: 0.00999 at precision 3, scale 5.
TEST(NbMnum, MoneyOverflowWhenTheScaleExceedsThePrecision) {
    Given u;
    u.precision = 3;
    u.scale = 5;
    u.maxlength = keln_num_getlen(3);
    const Call c = run(member("kelnb_moneytonum"), money_of(-10000), u);
    EXPECT_EQ(c.code, -101);
    EXPECT_EQ(c.length, 3);
    EXPECT_EQ(to_hex(c.dst, 4), "0103e7ee");  // -999 x 10^-5
}

TEST(NbMnum, NumericEdgeCases) {
    const auto s = [](auto v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); };
    struct Row {
        const char *member;
        std::string digits;
        bool negative;
        uint8_t p, sc;
        uint32_t options;
        int32_t maxlength;
        uint8_t dp, ds;
        std::string expect;
        int32_t length, code;
    };
    const Row rows[] = {
        {"kelnb_numtoi4", "1275", false, 4, 2, 0, 0, 0, 0, s(int32_t(12)), 4, -113},
        {"kelnb_numtoi4", "3000000000", true, 10, 0, 0, 0, 0, 0, s(INT32_MIN), 4, -101},
        {"kelnb_numtoi8", "10000000000000000000", true, 20, 0, 0, 0, 0, 0, s(INT64_MIN), 8, -102},
        {"kelnb_numtoui8", "5", true, 1, 1, 0, 0, 0, 0, s(uint64_t(0)), 8, -102},
        // Exact, not through a double: twenty nines after the point.
        {"kelnb_numtoi4", "499999999999999999999", false, 21, 20, 0, 0, 0, 0, s(int32_t(4)), 4, -113},
        {"kelnb_numtoi2", "327685", true, 6, 1, 0, 0, 0, 0, s(int16_t(-32768)), 2, -101},
        {"kelnb_numtochar", "12345", false, 5, 2, 0, 4, 0, 0, "123.", 4, -113},
        {"kelnb_numtochar", "12345", false, 5, 2, 0, 2, 0, 0, "12", 2, -101},
        {"kelnb_numtochar", "12345", false, 5, 2, 0, 3, 0, 0, "123", 3, -113},
        {"kelnb_numtonum", "1005", false, 4, 3, 0, 3, 3, 2, std::string("\x00\x00\x64", 3), 3, -113},
        {"kelnb_numtonum", "1005", false, 4, 3, KELNB_OPT_ROUND, 3, 3, 2, std::string("\x00\x00\x65", 3), 3, 1},
        {"kelnb_numtonum", "1005", true, 4, 3, KELNB_OPT_ROUND, 3, 3, 2, std::string("\x01\x00\x65", 3), 3, 1},
        {"kelnb_numtomny4", "2147483648", false, 10, 4, 0, 0, 0, 0, s(INT32_MAX), 4, -101},
        {"kelnb_numtomoney", "922337203685477580800", false, 21, 6, 0, 0, 0, 0, std::string(8, '\xee'), 8, -101},
        {"kelnb_numtomny4", std::string("1").append(30, '0'), true, 77, 0, 0, 0, 0, 0, std::string(4, '\xee'), 4, -101},
        // 4 x 10^39 is above the largest single.
        {"kelnb_numtoflt4", std::string("4").append(39, '0'), false, 40, 0, 0, 0, 0, 0, s(FLT_MAX), 4, -101},
        {"kelnb_numtoflt4", std::string("4").append(39, '0'), true, 40, 0, 0, 0, 0, 0, s(-FLT_MAX), 4, -101},
        // The single nearest to the exact value: 16777217 is a tie, to even.
        {"kelnb_numtoflt4", "16777217", false, 8, 0, 0, 0, 0, 0, s(16777216.0f), 4, 1},
        {"kelnb_numtoflt4", "167772170000000000000000001", false, 27, 19, 0, 0, 0, 0, s(16777218.0f), 4, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.member) + " " + (r.negative ? "-" : "") + r.digits);
        const std::string &digits = r.digits;
        const std::vector<uint8_t> b = num_of(digits, r.negative, r.p);
        Given u = num_src(b, r.p, r.sc);
        u.options = r.options;
        u.maxlength = r.maxlength;
        u.precision = r.dp;
        u.scale = r.ds;
        const Call c = run(member(r.member), b, u);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.length, r.length);
        EXPECT_EQ(to_hex(c.dst, r.expect.size()),
                  to_hex(reinterpret_cast<const uint8_t *>(r.expect.data()), r.expect.size()));
    }
}

// A source outside the type's domain is -107 from every num member before
// anything is written; numtonum has set its length first.
TEST(NbMnum, InvalidNumericSourcesAreRefused) {
    const char *const names[] = {
#define KELNB_MNUM_MEMBER(name, source, destination, below) #source[1] == 'U' ? #name : nullptr,
#include "legacy/kelnb_members.def"
#undef KELNB_MNUM_MEMBER
    };
    struct Bad {
        uint8_t p, s;
        int32_t len;
    };
    const Bad bads[] = {{0, 0, 3}, {78, 0, 3}, {5, 78, 3}, {5, 0, 1}, {5, 0, 34}, {5, 0, -7}};
    size_t members = 0;
    for (const char *name : names) {
        if (name == nullptr) continue;
        ++members;
        for (const Bad &b : bads) {
            SCOPED_TRACE(std::string(name) + " p " + std::to_string(b.p) + " s " + std::to_string(b.s) + " len " +
                         std::to_string(b.len));
            Given u;
            u.src_len = b.len;
            u.src_precision = b.p;
            u.src_scale = b.s;
            u.maxlength = 6;
            u.precision = 10;
            const Call c = run(member(name), std::vector<uint8_t>(40, 0), u);
            EXPECT_EQ(c.code, -107);
            EXPECT_EQ(c.length, std::strcmp(name, "kelnb_numtonum") == 0 ? 6 : kUntouched);
            EXPECT_EQ(c.dst[0], kFill);
        }
    }
    EXPECT_EQ(members, 15u);
}

// A magnitude of 33 bytes all 0xFF has 78 digits, more than any precision
// holds: every member still answers with one of its codes and stays within
// the room.
TEST(NbMnum, MagnitudeAboveEveryPrecision) {
    const char *const names[] = {
#define KELNB_MNUM_MEMBER(name, source, destination, below) #source[1] == 'U' ? #name : nullptr,
#include "legacy/kelnb_members.def"
#undef KELNB_MNUM_MEMBER
    };
    std::vector<uint8_t> b(33, 0xFF);
    b[0] = 1;
    for (uint8_t scale : {0, 5, 77}) {
        for (const char *name : names) {
            if (name == nullptr) continue;
            SCOPED_TRACE(std::string(name) + " scale " + std::to_string(scale));
            Given u = num_src(b, 77, scale);
            u.maxlength = std::string(name).find("char") != std::string::npos ? 100 : 33;
            u.precision = 77;
            const Call c = run(member(name), b, u);
            EXPECT_TRUE(c.code == 1 || c.code == -101 || c.code == -102 || c.code == -113) << c.code;
            EXPECT_EQ(c.dst[100], kFill);
        }
    }
}

// The text of a negative value of 77 digits, all after the point, fits the
// work buffer; cut by the room it keeps its integer part.
TEST(NbMnum, LongestNumericTextFits) {
    const std::string digits(77, '9');
    const std::vector<uint8_t> b = num_of(digits, true, 77);
    Given u = num_src(b, 77, 77);
    u.maxlength = 100;
    Call c = run(member("kelnb_numtochar"), b, u);
    EXPECT_EQ(c.code, 1);
    ASSERT_EQ(c.length, 80);
    EXPECT_EQ(text(c, 80), "-0." + digits);
    u.maxlength = 80;
    u.flags = KELNB_FMT_NULLTERM;
    c = run(member("kelnb_numtochar"), b, u);
    EXPECT_EQ(c.code, -101);  // no room for the terminator
    u.maxlength = 3;
    u.flags = 0;
    c = run(member("kelnb_numtovarchar"), b, u);
    EXPECT_EQ(c.code, -113);
    EXPECT_EQ(text(c, 4), "-0.\xee");
    // Into the same precision and scale: copied whole.
    u = num_src(b, 77, 77);
    u.maxlength = 33;
    u.precision = 77;
    u.scale = 77;
    c = run(member("kelnb_numtonum"), b, u);
    EXPECT_EQ(c.code, 1);
    EXPECT_EQ(to_hex(c.dst, 33), to_hex(b.data(), 33));
}

// A destination room below what its precision needs is refused, never
// written past (the room is the caller's maximum length).
TEST(NbMnum, NumericRoomBelowThePrecisionIsRefused) {
    const std::vector<uint8_t> b = num_of("12345", false, 5);
    Given u = num_src(b, 5, 2);
    u.maxlength = 3;
    u.precision = 10;
    const Call c = run(member("kelnb_numtonum"), b, u);
    EXPECT_EQ(c.code, -101);
    EXPECT_EQ(c.dst[0], kFill);
    const Call m = run(member("kelnb_mny4tonum"), bytes_of(int32_t(5)), u);
    EXPECT_EQ(m.code, -101);
    EXPECT_EQ(m.length, 3);
    EXPECT_EQ(m.dst[0], kFill);
}

// ---- Parity with the typed family -------------------------------------------------------

struct Row {
    const char *name;
    const char *source;
    const char *destination;
};
const Row kRows[] = {
#define KELNB_MNUM_MEMBER(name, source, destination, below) {#name, #source, #destination},
#include "legacy/kelnb_members.def"
#undef KELNB_MNUM_MEMBER
};

int32_t datatype_of(const std::string &k) {
    static const std::pair<const char *, int32_t> types[] = {
        {"MNY4", 15}, {"MONEY", 14}, {"NUM", 16}, {"Bit", 11}, {"I1", 6},    {"I2", 7},      {"I4", 8},
        {"I8", 30},   {"Ui2", 31},   {"Ui4", 32}, {"Ui8", 33}, {"Flt4", 9},  {"Flt8", 10},   {"Num", 16},
        {"Mny4", 15}, {"Money", 14}, {"Char", 0}, {"Varchar", 18}};
    for (const auto &[name, type] : types)
        if (k == name) return type;
    return -1;
}

// A source value of the sweep: its bytes for this family and the typed one.
struct Value {
    std::vector<uint8_t> nb;     // money bytes, or sign and magnitude
    std::vector<uint8_t> typed;  // money bytes, or the 35-byte record
    uint8_t p = 0, s = 0;
};

std::vector<Value> sweep(const std::string &source) {
    std::mt19937_64 rng(105);
    std::vector<Value> out;
    if (source != "NUM") {
        std::vector<int64_t> counts = {0, 1, -1, 5000, -5000, 15000, -15000, 24999, INT64_MAX, INT64_MIN,
                                       INT32_MAX, INT32_MIN, 2555000, 655355000, 42949672955000};
        for (int bits = 1; bits <= 63; ++bits)
            for (int i = 0; i < 8; ++i) {
                const int64_t x = int64_t(rng() & ((uint64_t(1) << bits) - 1));
                counts.push_back(x);
                counts.push_back(-x);
            }
        for (int64_t c : counts) {
            Value v;
            if (source == "MNY4") {
                if (c < INT32_MIN || c > INT32_MAX) continue;
                v.nb = bytes_of(int32_t(c));
            } else {
                v.nb = money_of(c);
            }
            v.typed = v.nb;
            out.push_back(v);
        }
        return out;
    }
    // Values beyond a small integer's limits by a fraction only.
    for (const char *digits : {"2555", "2565", "327675", "327685", "655355", "21474836475", "21474836485",
                               "42949672955", "92233720368547758075", "184467440737095516155"}) {
        for (bool neg : {false, true}) {
            Value v;
            v.p = 21;
            v.s = 1;
            v.nb = num_of(digits, neg, 21);
            v.typed.assign(sizeof(kel_numeric), 0);
            v.typed[0] = 21;
            v.typed[1] = 1;
            std::memcpy(v.typed.data() + 2, v.nb.data(), v.nb.size());
            out.push_back(v);
        }
    }
    const std::pair<uint8_t, uint8_t> shapes[] = {{1, 0}, {5, 2}, {10, 0}, {19, 4}, {20, 0}, {30, 10},
                                                  {38, 38}, {60, 5}, {77, 0}, {77, 40}};
    for (const auto &[p, s] : shapes)
        for (int i = 0; i < 60; ++i) {
            std::string digits;
            const int n = 1 + int(rng() % p);
            for (int k = 0; k < n; ++k) digits += char('0' + rng() % 10);
            Value v;
            v.p = p;
            v.s = s;
            v.nb = num_of(digits, (rng() & 1) != 0, p);
            v.typed.assign(sizeof(kel_numeric), 0);
            v.typed[0] = p;
            v.typed[1] = s;
            std::memcpy(v.typed.data() + 2, v.nb.data(), v.nb.size());
            out.push_back(v);
        }
    return out;
}

// Where the two families differ by design, for a value whose results
// differ: the codes of this family, then whether the typed family's bytes
// are expected at all.
struct Difference {
    bool allowed;
    bool compare_bytes;
};

Difference difference(const std::string &name, int32_t nb_code, int32_t typed_code) {
    // Dropped fractions: this family reports -113 where the typed one
    // reports success, and -101 below a small integer's range where the
    // typed one says -102.
    if (name.rfind("kelnb_numto", 0) == 0) {
        if (nb_code == -113 && typed_code == 1) return {true, true};
        if (nb_code == -101 && typed_code == -102) return {true, true};
    }
    // A negative value into ui8: -101 with nothing written here, 0 and -105
    // there.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "ui8") == 0 && nb_code == -101 && typed_code == -105)
        return {true, false};
    return {nb_code == typed_code, true};
}

TEST(NbMnum, SameValuesAsTheTypedTwins) {
    kel_context zero_ctx{};
    size_t compared = 0;
    for (const Row &r : kRows) {
        const std::string name = r.name;
        const std::string twin = "keln_" + name.substr(6);
        const auto typed = reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, twin.c_str()));
        ASSERT_NE(typed, nullptr) << twin;
        const NbFn nb = member(name);
        ASSERT_NE(nb, nullptr) << name;
        const std::string dest = r.destination;
        const bool is_num = dest == "Num";
        const bool is_text = dest == "Char" || dest == "Varchar";
        const int32_t need = keln_num_getlen(30);
        for (const Value &v : sweep(r.source)) {
            SCOPED_TRACE(name + " " + to_hex(v.nb.data(), v.nb.size()) + " p/s " + std::to_string(v.p) + "/" +
                         std::to_string(v.s));
            // This family: two decimals of money text, no rounding option
            // (the typed family truncates exact numerics), precision 30,
            // scale 4.
            Given u;
            u.src_len = int32_t(v.nb.size());
            u.src_precision = v.p;
            u.src_scale = v.s;
            u.maxlength = is_num ? need : 96;
            u.precision = 30;
            u.scale = 4;
            const Call c = run(nb, v.nb, u);
            // The typed twin.
            kel_datafmt sf = kel_test::fmt(datatype_of(r.source));
            kel_datafmt df = kel_test::fmt(datatype_of(dest), is_text ? 96 : 0);
            df.precision = is_num ? 30 : 0;
            df.scale = 4;
            uint8_t out[300];
            std::memset(out, kFill, sizeof out);
            int32_t typed_len = kUntouched;
            const int32_t typed_code = typed(&zero_ctx, &sf, v.typed.data(), &df, out, &typed_len);
            const Difference diff = difference(name, c.code, typed_code);
            EXPECT_TRUE(diff.allowed) << "codes " << c.code << " and " << typed_code;
            if (!diff.compare_bytes) {
                ++compared;
                continue;
            }
            if (is_num) {
                EXPECT_EQ(c.length, need);
                if (c.code == 1 || c.code == -113) {
                    EXPECT_EQ(to_hex(c.dst, size_t(need)), to_hex(out + 2, size_t(need)));
                }
            } else if (dest == "Char") {
                ASSERT_EQ(c.length, typed_len);
                EXPECT_EQ(text(c, size_t(c.length)), std::string(reinterpret_cast<char *>(out), size_t(typed_len)));
            } else if (dest == "Varchar") {
                int16_t n;
                std::memcpy(&n, out, 2);
                ASSERT_EQ(c.length, n);
                EXPECT_EQ(text(c, size_t(n)), std::string(reinterpret_cast<char *>(out + 2), size_t(n)));
            } else {
                EXPECT_EQ(c.length, typed_len);
                EXPECT_EQ(to_hex(c.dst, size_t(typed_len)), to_hex(out, size_t(typed_len)));
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000u);
}

}  // namespace
