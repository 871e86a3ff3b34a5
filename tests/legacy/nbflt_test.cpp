// The no-bounds members of float sources: the generated case table
// (tools/mknbflt_cases.py, a model of the rules in Python floats, Decimal
// and struct) through every member by name, the edge cases one by one,
// the member list against the library, and the parity of every member with
// its typed twin over a seeded sweep.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "conv/conv_fixture.h"
#include "kel_conv.h"
#include "kel_nobounds.h"
#include "kel_numeric.h"
#include "kel_test_util.h"
#include "nbflt_cases.h"

namespace {

using kel_test::bytes_of;
using kel_test::from_hex;
using kel_test::to_hex;

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

NbFn member(const std::string &name) { return kel_test::member<NbFn>(name); }

template <class T>
std::string image(T v) {
    return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

constexpr size_t kRoom = 128;
constexpr uint8_t kFill = 0xEE;
constexpr int32_t kUntouched = 12345;

struct Call {
    int32_t code;
    int32_t length;
    uint8_t dst[kRoom];
};

// One call: the source at an odd address, the destination filled, the
// context's caller bytes and the records' unread fields set to garbage
// that must survive.
Call run(NbFn fn, const std::vector<uint8_t> &src, uint32_t flags, int32_t maxlength, uint8_t precision = 0,
         uint8_t scale = 0) {
    std::vector<uint8_t> unaligned(src.size() + 9);
    std::memcpy(unaligned.data() + 1, src.data(), src.size());
    kelnb_conv_ctx ctx{};
    std::memset(ctx.caller, 0xA5, sizeof ctx.caller);
    ctx.flags = flags;
    const kelnb_conv_ctx ctx_before = ctx;
    kelnb_value s{};
    s.len_bytes = -7;  // never read
    s.user = 0x5A5A;
    s.data = unaligned.data() + 1;
    const kelnb_value s_before = s;
    const std::vector<uint8_t> src_before = unaligned;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    kelnb_value d{};
    d.len_bytes = kUntouched;
    d.maxlen_bytes = maxlength;
    d.precision = precision;
    d.scale = scale;
    d.user = 0x5A5A;
    d.data = c.dst;
    c.code = fn(&ctx, &s, &d);
    c.length = d.len_bytes;
    EXPECT_EQ(std::memcmp(&ctx, &ctx_before, sizeof ctx), 0) << "context changed";
    EXPECT_EQ(std::memcmp(&s, &s_before, sizeof s), 0) << "source record changed";
    EXPECT_EQ(unaligned, src_before) << "source bytes changed";
    EXPECT_EQ(d.user, 0x5A5A);
    EXPECT_EQ(d.maxlen_bytes, maxlength);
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

// ---- The generated cases ------------------------------------------------------

TEST(NbFlt, EveryModelCase) {
    for (const NbCase &k : kNbFltCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " room " + std::to_string(k.maxlength) +
                     " flags " + std::to_string(k.flags) + " p/s " + std::to_string(k.precision) + "/" +
                     std::to_string(k.scale));
        const NbFn fn = member(k.member);
        ASSERT_NE(fn, nullptr);
        const Call c = run(fn, from_hex(k.src_hex), k.flags, k.maxlength, k.precision, k.scale);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.length, k.length);
        expect_bytes(c, k.expect);
    }
}

// Every float row of the member list is an exported member with model cases.
TEST(NbFlt, EveryListedMemberIsExportedAndModelled) {
    const char *const names[] = {
#define KELNB_FLT_MEMBER(name, ...) #name,
#include "legacy/kelnb_members.def"
#undef KELNB_FLT_MEMBER
    };
    EXPECT_EQ(std::size(names), 30u);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(member(name), nullptr);
        bool modelled = false;
        for (const NbCase &k : kNbFltCases) modelled = modelled || std::strcmp(k.member, name) == 0;
        EXPECT_TRUE(modelled);
    }
}

// ---- Edge cases ---------------------------------------------------------------------

struct Edge {
    const char *member;
    std::vector<uint8_t> src;
    int32_t maxlength;
    uint32_t flags;
    uint8_t precision, scale;
    std::string expect;  // bytes from 0; "\xee" where nothing may be written
    int32_t length;
    int32_t code;
};

void run_edges(const std::vector<Edge> &rows) {
    for (const Edge &e : rows) {
        SCOPED_TRACE(std::string(e.member) + " " + to_hex(e.src.data(), e.src.size()) + " room " +
                     std::to_string(e.maxlength));
        const Call c = run(member(e.member), e.src, e.flags, e.maxlength, e.precision, e.scale);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.length, e.length);
        EXPECT_EQ(to_hex(c.dst, e.expect.size()),
                  to_hex(reinterpret_cast<const uint8_t *>(e.expect.data()), e.expect.size()));
    }
}

const std::string kNothing = "\xee\xee\xee\xee\xee\xee\xee\xee\xee";

TEST(NbFlt, EdgeCasesOfTheMembers) {
    run_edges({
        // Float text: 17 significant digits, "0." shortened, ".0" after an
        // integer, an exponent form as it stands.
        {"kelnb_flt8tochar", bytes_of(0.1), 30, 0, 0, 0, ".10000000000000001\xee", 18, 1},
        {"kelnb_flt8tochar", bytes_of(-0.0), 30, 0, 0, 0, "0.0\xee", 3, 1},
        {"kelnb_flt8tochar", bytes_of(1e20), 30, 0, 0, 0, "1e+20\xee", 5, 1},
        {"kelnb_flt8tochar", bytes_of(-0.5), 30, 0, 0, 0, "-0.5\xee", 4, 1},
        {"kelnb_flt8tochar", bytes_of(100.0), 30, 0, 0, 0, "100.0\xee", 5, 1},
        {"kelnb_flt4tochar", bytes_of(0.1f), 30, 0, 0, 0, ".10000000149011612\xee", 18, 1},
        // A text without room: the flt4 member sets the length 0, the flt8
        // member leaves the room.
        {"kelnb_flt4tochar", bytes_of(12.5f), 3, 0, 0, 0, kNothing, 0, -101},
        {"kelnb_flt8tochar", bytes_of(12.5), 3, 0, 0, 0, kNothing, 3, -101},
        {"kelnb_flt4tochar", bytes_of(12.5f), 4, KELNB_FMT_NULLTERM, 0, 0, kNothing, 0, -101},
        {"kelnb_flt8tochar", bytes_of(12.5), 4, KELNB_FMT_NULLTERM, 0, 0, kNothing, 4, -101},
        {"kelnb_flt8tochar", bytes_of(12.5), 4, 0, 0, 0, "12.5\xee", 4, 1},
        {"kelnb_flt8tochar", bytes_of(12.5), 8, KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT, 0, 0, "    12.5\xee", 8, 1},
        {"kelnb_flt8tochar", bytes_of(12.5), 8, KELNB_FMT_PADBLANK | KELNB_FMT_NULLTERM, 0, 0,
         std::string("12.5   \0\xee", 9), 8, 1},
        {"kelnb_flt8tochar", bytes_of(12.5), 8, KELNB_FMT_PADZERO | KELNB_FMT_PADBLANK, 0, 0, "12.5\xee", 4, -106},
        {"kelnb_flt4tovarchar", bytes_of(12.5f), 3, 0, 0, 0, kNothing, 0, -101},
        {"kelnb_flt8tovarchar", bytes_of(12.5), 3, 0, 0, 0, kNothing, 3, -101},
        {"kelnb_flt8tovarchar", bytes_of(12.5), 4, KELNB_FMT_NULLTERM | KELNB_FMT_PADBLANK, 0, 0, "12.5\xee", 4, 1},
        {"kelnb_flt8tovarchar", bytes_of(12.5), -1, 0, 0, 0, kNothing, 0, -101},
        // Integers: the flt4 members to i1, i2 and i4 set the length 0
        // beside the limit.
        {"kelnb_flt4toi4", bytes_of(3e9f), 0, 0, 0, 0, image(INT32_MAX), 0, -101},
        {"kelnb_flt8toi4", bytes_of(3e9), 0, 0, 0, 0, image(INT32_MAX), 4, -101},
        {"kelnb_flt4toi1", bytes_of(-0.5f), 0, 0, 0, 0, image(uint8_t(0)), 0, -101},
        {"kelnb_flt4toi1", bytes_of(-0.0f), 0, 0, 0, 0, image(uint8_t(0)), 1, 1},
        {"kelnb_flt4toi1", bytes_of(255.9f), 0, 0, 0, 0, image(uint8_t(255)), 0, -101},
        {"kelnb_flt8toi1", bytes_of(254.9), 0, 0, 0, 0, image(uint8_t(254)), 1, 1},
        {"kelnb_flt8toi4", bytes_of(2147483647.9), 0, 0, 0, 0, image(INT32_MAX), 4, -101},
        {"kelnb_flt8toi4", bytes_of(-2147483648.0), 0, 0, 0, 0, image(INT32_MIN), 4, 1},
        {"kelnb_flt8toi2", bytes_of(-2.9), 0, 0, 0, 0, image(int16_t(-2)), 2, 1},
        // Below an unsigned type: -101 (the typed family says -102).
        {"kelnb_flt8toui2", bytes_of(-0.25), 0, 0, 0, 0, image(uint16_t(0)), 2, -101},
        {"kelnb_flt4toui8", bytes_of(-1.0f), 0, 0, 0, 0, image(uint64_t(0)), 8, -101},
        // The 8-byte limits are the types' own: every double whose integer
        // part the type holds converts.
        {"kelnb_flt8toi8", bytes_of(9.3e18), 0, 0, 0, 0, image(INT64_MAX), 8, -101},
        {"kelnb_flt8toi8", bytes_of(9223372036854774784.0), 0, 0, 0, 0, image(int64_t(9223372036854774784)), 8, 1},
        {"kelnb_flt8toi8", bytes_of(-9223372036854775808.0), 0, 0, 0, 0, image(INT64_MIN), 8, 1},
        {"kelnb_flt4toi8", bytes_of(9.2233715e18f), 0, 0, 0, 0, image(int64_t(9223371487098961920)), 8, 1},
        {"kelnb_flt8toui8", bytes_of(9223372036854775808.0), 0, 0, 0, 0, image(uint64_t(1) << 63), 8, 1},
        {"kelnb_flt8toui8", bytes_of(1.9e19), 0, 0, 0, 0, image(UINT64_MAX), 8, -101},
        {"kelnb_flt8toui8", bytes_of(18446744073709549568.0), 0, 0, 0, 0, image(uint64_t(18446744073709549568u)),
         8, 1},
        // Floats.
        {"kelnb_flt8toflt4", bytes_of(1e39), 0, 0, 0, 0, image(std::numeric_limits<float>::max()), 4, -101},
        {"kelnb_flt8toflt4", bytes_of(-1e39), 0, 0, 0, 0, image(-std::numeric_limits<float>::max()), 4, -101},
        {"kelnb_flt8toflt4", bytes_of(1e-50), 0, 0, 0, 0, image(0.0f), 4, 1},
        {"kelnb_flt4toflt8", bytes_of(0.1f), 0, 0, 0, 0, image(double(0.1f)), 8, 1},
        // Exact numerics: rounded half away from zero at the scale.
        {"kelnb_flt8tonum", bytes_of(1.25), 3, 0, 3, 1, std::string("\x00\x00\x0d", 3), 3, 1},
        {"kelnb_flt8tonum", bytes_of(-1.25), 3, 0, 3, 1, std::string("\x01\x00\x0d", 3), 3, 1},
        {"kelnb_flt8tonum", bytes_of(1.25), 2, 0, 1, 1, "", 2, -101},
        {"kelnb_flt4tonum", bytes_of(1.25f), 2, 0, 1, 1, "", 0, -101},
        {"kelnb_flt4tonum", bytes_of(0.1f), 3, 0, 3, 2, std::string("\x00\x00\x0a", 3), 3, 1},
        {"kelnb_flt8tonum", bytes_of(1.25), 2, 0, 0, 0, kNothing, 2, -103},
        {"kelnb_flt4tonum", bytes_of(1.25f), 2, 0, 78, 0, kNothing, 2, -103},
        {"kelnb_flt4tonum", bytes_of(1.25f), 2, 0, 3, 78, kNothing, 2, -104},
        // A room below the precision's byte count: nothing written.
        {"kelnb_flt8tonum", bytes_of(1.25), 4, 0, 10, 0, kNothing, 4, -101},
        {"kelnb_flt4tonum", bytes_of(1.25f), 4, 0, 10, 0, kNothing, 0, -101},
        // Money: half away from zero at the fifth decimal.
        {"kelnb_flt8tomoney", bytes_of(1.23455), 0, 0, 0, 0, image(int32_t(0)) + image(uint32_t(12346)), 8, 1},
        {"kelnb_flt8tomoney", bytes_of(-0.00005), 0, 0, 0, 0, image(int32_t(-1)) + image(uint32_t(0xFFFFFFFF)), 8,
         1},
        {"kelnb_flt8tomoney", bytes_of(922337203685478.0), 0, 0, 0, 0, image(uint64_t(0)), 8, -101},
        {"kelnb_flt4tomoney", bytes_of(1e16f), 0, 0, 0, 0, image(uint64_t(0)), 0, -101},
        {"kelnb_flt8tomny4", bytes_of(214748.3647), 0, 0, 0, 0, image(INT32_MAX), 4, 1},
        {"kelnb_flt8tomny4", bytes_of(300000.0), 0, 0, 0, 0, image(INT32_MAX), 4, -101},
        {"kelnb_flt4tomny4", bytes_of(-300000.0f), 0, 0, 0, 0, image(INT32_MIN), 0, -101},
        {"kelnb_flt8tomny4", bytes_of(1e16), 0, 0, 0, 0, image(int32_t(0)), 4, -101},
        // The bit.
        {"kelnb_flt8tobit", bytes_of(-0.0), 0, 0, 0, 0, "\x00", 1, 1},
        {"kelnb_flt4tobit", bytes_of(1e-45f), 0, 0, 0, 0, "\x01", 1, 1},
    });
}

// Values no destination number can take: nothing stored, the length as
// each member leaves it beside a failure; the bit and the float columns
// take them as they are.
TEST(NbFlt, NonFiniteSources) {
    const double nan8 = std::numeric_limits<double>::quiet_NaN();
    const float nan4 = std::numeric_limits<float>::quiet_NaN();
    const double inf8 = std::numeric_limits<double>::infinity();
    const float inf4 = std::numeric_limits<float>::infinity();
    run_edges({
        {"kelnb_flt8toi1", bytes_of(nan8), 0, 0, 0, 0, kNothing, 1, -107},
        {"kelnb_flt4toi1", bytes_of(nan4), 0, 0, 0, 0, kNothing, 0, -107},
        {"kelnb_flt8toi4", bytes_of(-nan8), 0, 0, 0, 0, kNothing, 4, -107},
        {"kelnb_flt4toi4", bytes_of(nan4), 0, 0, 0, 0, kNothing, 0, -107},
        {"kelnb_flt8toi8", bytes_of(nan8), 0, 0, 0, 0, kNothing, 8, -107},
        {"kelnb_flt4toi8", bytes_of(nan4), 0, 0, 0, 0, kNothing, 8, -107},
        {"kelnb_flt8toui8", bytes_of(nan8), 0, 0, 0, 0, kNothing, 8, -107},
        {"kelnb_flt4toui4", bytes_of(nan4), 0, 0, 0, 0, kNothing, 4, -107},
        {"kelnb_flt8tomoney", bytes_of(nan8), 0, 0, 0, 0, kNothing, 8, -107},
        {"kelnb_flt4tomoney", bytes_of(nan4), 0, 0, 0, 0, kNothing, 0, -107},
        {"kelnb_flt8tomny4", bytes_of(nan8), 0, 0, 0, 0, kNothing, 4, -107},
        {"kelnb_flt4tomny4", bytes_of(nan4), 0, 0, 0, 0, kNothing, 0, -107},
        {"kelnb_flt8tonum", bytes_of(nan8), 6, 0, 10, 2, kNothing, 6, -107},
        {"kelnb_flt4tonum", bytes_of(nan4), 6, 0, 10, 2, kNothing, 0, -107},
        {"kelnb_flt8tonum", bytes_of(inf8), 6, 0, 10, 2, kNothing, 6, -107},
        {"kelnb_flt8tonum", bytes_of(-inf8), 6, 0, 10, 2, kNothing, 6, -107},
        {"kelnb_flt4tonum", bytes_of(inf4), 6, 0, 10, 2, kNothing, 0, -107},
        // An infinity is clamped like any large value.
        {"kelnb_flt8toi2", bytes_of(-inf8), 0, 0, 0, 0, image(int16_t(INT16_MIN)), 2, -101},
        {"kelnb_flt4toui8", bytes_of(inf4), 0, 0, 0, 0, image(UINT64_MAX), 8, -101},
        {"kelnb_flt8tomoney", bytes_of(inf8), 0, 0, 0, 0, image(uint64_t(0)), 8, -101},
        {"kelnb_flt8toflt4", bytes_of(-inf8), 0, 0, 0, 0, image(-std::numeric_limits<float>::max()), 4, -101},
        {"kelnb_flt8tobit", bytes_of(nan8), 0, 0, 0, 0, "\x01", 1, 1},
        {"kelnb_flt4tobit", bytes_of(-inf4), 0, 0, 0, 0, "\x01", 1, 1},
        // Text: as they stand, no ".0" appended.
        {"kelnb_flt8tochar", bytes_of(inf8), 30, 0, 0, 0, "inf\xee", 3, 1},
        {"kelnb_flt8tochar", bytes_of(-inf8), 30, 0, 0, 0, "-inf\xee", 4, 1},
        {"kelnb_flt8tochar", bytes_of(-nan8), 30, 0, 0, 0, "nan\xee", 3, 1},
        {"kelnb_flt4tochar", bytes_of(-inf4), 4, 0, 0, 0, "-inf\xee", 4, 1},
        {"kelnb_flt4tovarchar", bytes_of(nan4), 3, 0, 0, 0, "nan\xee", 3, 1},
        {"kelnb_flt8tovarchar", bytes_of(inf8), 2, 0, 0, 0, kNothing, 2, -101},
    });
    // The float columns keep a NaN a NaN.
    Call c = run(member("kelnb_flt8toflt4"), bytes_of(nan8), 0, 0);
    float f;
    std::memcpy(&f, c.dst, 4);
    EXPECT_EQ(c.code, 1);
    EXPECT_TRUE(std::isnan(f));
    c = run(member("kelnb_flt4toflt8"), bytes_of(nan4), 0, 0);
    double d;
    std::memcpy(&d, c.dst, 8);
    EXPECT_EQ(c.code, 1);
    EXPECT_TRUE(std::isnan(d));
    // A NaN's payload survives the same-type copy.
    const std::vector<uint8_t> payload = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf4, 0x7f};
    c = run(member("kelnb_flt8toflt8"), payload, 0, 0);
    EXPECT_EQ(to_hex(c.dst, 9), to_hex(payload.data(), 8) + "ee");
}

// ---- Parity with the typed family -------------------------------------------------------

struct Row {
    const char *name;
    const char *source;
    const char *destination;
    const char *length;
};
const Row kRows[] = {
#define KELNB_FLT_MEMBER(name, source, destination, rule, length) {#name, #source, #destination, #length},
#include "legacy/kelnb_members.def"
#undef KELNB_FLT_MEMBER
};

int32_t datatype_of(const std::string &k) {
    static const std::pair<const char *, int32_t> types[] = {
        {"FLT4", 9}, {"FLT8", 10}, {"Bit", 11}, {"I1", 6},     {"I2", 7},      {"I4", 8},
        {"I8", 30},  {"Ui2", 31},  {"Ui4", 32}, {"Ui8", 33},   {"Flt4", 9},    {"Flt8", 10},
        {"Num", 16}, {"Mny4", 15}, {"Money", 14}, {"Char", 0}, {"Varchar", 18}};
    for (const auto &[name, type] : types)
        if (k == name) return type;
    return -1;
}

// Doubles of every kind: the bounds of every column and their neighbours,
// any bit pattern, integers and money-like amounts, both signs.
std::vector<double> sweep() {
    std::mt19937_64 rng(104);
    std::vector<double> v = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    const double bounds[] = {0.5, 255.0, 255.5, 32767.0, 32768.0, 65535.0, 65536.0, 2147483647.0, 2147483648.0,
                             4294967295.0, 4294967296.0, 214748.3647, 922337203685477.5, 9.3e18, 0x1p63, 0x1p64,
                             3.4028234663852886e38, 1e39, 1e-50};
    for (double b : bounds)
        for (double x : {b, -b}) {
            v.push_back(x);
            v.push_back(std::nextafter(x, HUGE_VAL));
            v.push_back(std::nextafter(x, -HUGE_VAL));
        }
    for (int i = 0; i < 600; ++i) {
        const uint64_t bits = rng();
        double x;
        switch (i % 4) {
        case 0: std::memcpy(&x, &bits, 8); break;                                   // any pattern
        case 1: x = std::ldexp(double(bits >> 11), int(rng() % 140) - 80); break;    // up to 2^113
        case 2: x = double(int64_t(bits) >> (rng() % 64)); break;                    // integers
        default: x = double(int64_t(rng() % 20000000) - 10000000) / 100.0; break;  // amounts
        }
        v.push_back(x);
    }
    return v;
}

const kel_conv_cell *builtin() {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table;
}

// Each member gives its typed twin's value and code, except where the two
// families differ: -101 where the typed member says -102 (below an
// unsigned type), and the length beside a value not stored, which the
// flt4 members to i1, i2, i4, num, mny4 and money set to 0.  Exact numerics
// are compared at precision 30 and scale 4 in a room of their byte count,
// text in a room that holds it.
TEST(NbFlt, SameValuesAsTheTypedTwins) {
    kel_context zero_ctx{};
    size_t compared = 0;
    for (const Row &r : kRows) {
        const std::string name = r.name;
        const std::string src_kind = r.source;
        const std::string dest = r.destination;
        kel_conv_fn typed = builtin()[datatype_of(src_kind) * KEL_CONV_DIM + datatype_of(dest)].fn;
        ASSERT_NE(typed, nullptr) << name;
        ASSERT_EQ(typed, reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, ("keln_" + name.substr(6)).c_str())));
        const NbFn nb = member(name);
        ASSERT_NE(nb, nullptr) << name;
        const bool flt4 = src_kind == "FLT4";
        const bool zero_on_failure = std::string(r.length).back() == '0';
        const bool is_num = dest == "Num";
        const int32_t need = keln_num_getlen(30);
        for (double x : sweep()) {
            std::vector<uint8_t> src;
            if (flt4) {
                if (std::fabs(x) > std::numeric_limits<float>::max() && std::isfinite(x)) continue;
                src = bytes_of(static_cast<float>(x));
            } else {
                src = bytes_of(x);
            }
            SCOPED_TRACE(name + " " + to_hex(src.data(), src.size()));
            const Call c = run(nb, src, 0, is_num ? need : 64, 30, 4);
            kel_datafmt sf = kel_test::fmt(datatype_of(src_kind));
            kel_datafmt df = kel_test::fmt(datatype_of(dest), dest == "Char" ? 64 : 0);
            df.precision = 30;
            df.scale = 4;
            uint8_t out[300];
            std::memset(out, kFill, sizeof out);
            int32_t typed_len = kUntouched;
            const int32_t typed_code = typed(&zero_ctx, &sf, src.data(), &df, out, &typed_len);
            // An infinity into an exact numeric is -107 here and -101 in the
            // typed family; nothing is stored by either.
            const bool inf_num = is_num && std::isinf(x);
            EXPECT_EQ(c.code, inf_num ? -107 : typed_code == -102 ? -101 : typed_code);
            if (inf_num) {
                EXPECT_EQ(typed_code, -101);
            }
            const bool stored = c.code == 1 || (c.code == -101 && !is_num);
            if (is_num) {
                EXPECT_EQ(c.length, c.code == 1 || !zero_on_failure ? need : 0);
                if (c.code == 1) {
                    EXPECT_EQ(to_hex(c.dst, size_t(need)), to_hex(out + 2, size_t(need)));
                }
            } else if (dest == "Char") {
                ASSERT_EQ(c.length, typed_len);
                EXPECT_EQ(to_hex(c.dst, size_t(c.length)), to_hex(out, size_t(typed_len)));
            } else if (dest == "Varchar") {
                int16_t n;
                std::memcpy(&n, out, 2);
                ASSERT_EQ(c.length, n);
                EXPECT_EQ(to_hex(c.dst, size_t(n)), to_hex(out + 2, size_t(n)));
            } else {
                EXPECT_EQ(c.length, c.code != 1 && zero_on_failure ? 0 : typed_len);
                if (stored) {
                    EXPECT_EQ(to_hex(c.dst, size_t(typed_len)), to_hex(out, size_t(typed_len)));
                } else {
                    EXPECT_EQ(c.dst[0], kFill);
                }
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 15000u);
}

}  // namespace
