// The older interface's money members: the generated case table
// (tools/mkoldmoney_cases.py, exact integer, Decimal and Fraction models)
// through every member by name and every kind of dstlen, with guard bytes
// around the destination; the null-value rule for every row of the family;
// the single rounding of money into a double; and the parity of every
// number member with its no-bounds and typed twins over a seeded sweep.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "conv/conv_fixture.h"
#include "kel_conv.h"
#include "kel_money.h"
#include "kel_nobounds.h"
#include "kel_oldconv.h"
#include "kel_test_util.h"
#include "oldmoney_cases.h"

namespace {

using kel_test::bytes_of;
using kel_test::from_hex;
using kel_test::member;
using kel_test::to_hex;

using OldFn = int32_t (*)(const void *, int32_t, void *, int32_t);
using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

std::vector<uint8_t> money_of(int64_t count) {
    const kel_mny m{int32_t(count >> 32), uint32_t(uint64_t(count))};
    return bytes_of(m);
}

constexpr uint8_t kGuard = 0x5a;
constexpr size_t kRoom = 24;

// One call: the source at an odd address, the destination one byte into a
// guarded buffer.  The source must come back unchanged.
struct Call {
    int32_t code;
    std::vector<uint8_t> buf;  // kRoom + 2 bytes: guard, destination, guard
};

Call call(OldFn fn, const std::vector<uint8_t> &src, int32_t srclen, int32_t dstlen) {
    std::vector<uint8_t> unaligned(src.size() + 1, 0);
    if (!src.empty()) std::memcpy(unaligned.data() + 1, src.data(), src.size());
    const std::vector<uint8_t> before = unaligned;
    Call c{0, std::vector<uint8_t>(kRoom + 2, kGuard)};
    c.code = fn(unaligned.data() + 1, srclen, c.buf.data() + 1, dstlen);
    EXPECT_EQ(unaligned, before) << "source changed";
    return c;
}

// The destination holds `want` and nothing past it (nor before it) moved.
void expect_written(const Call &c, const std::vector<uint8_t> &want) {
    EXPECT_EQ(c.buf[0], kGuard) << "written before the destination";
    EXPECT_EQ(to_hex(c.buf.data() + 1, want.size()), to_hex(want.data(), want.size()));
    for (size_t i = 1 + want.size(); i < c.buf.size(); ++i) {
        if (c.buf[i] != kGuard) {
            ADD_FAILURE() << "byte " << i - 1 << " of the destination written past the value";
            return;
        }
    }
}

// ---- The generated table --------------------------------------------------------

TEST(OldMoney, GeneratedCases) {
    // dstlen is not read by these members: every kind of length gives the
    // same result.
    const int32_t dstlens[] = {-1, 0, 1, 8, 1000};
    for (const OldMoneyCase &k : kOldMoneyCases) {
        SCOPED_TRACE(std::string(k.member) + " " + k.src + " srclen " + std::to_string(k.srclen));
        const OldFn fn = member<OldFn>(k.member);
        ASSERT_NE(fn, nullptr);
        for (int32_t dstlen : dstlens) {
            SCOPED_TRACE(dstlen);
            const Call c = call(fn, from_hex(k.src), k.srclen, dstlen);
            EXPECT_EQ(c.code, k.code);
            expect_written(c, from_hex(k.dst));
        }
    }
}

// The cases a reader looks for first, spelled out.
TEST(OldMoney, NamedEdges) {
    struct Row {
        const char *member;
        std::vector<uint8_t> src;
        int32_t code;
        std::vector<uint8_t> dst;  // empty: nothing written
    };
    const Row rows[] = {
        {"kel_i4tomny4", bytes_of(int32_t(300000)), -1, bytes_of(int32_t(0x7fffffff))},
        {"kel_i4tomny4", bytes_of(int32_t(-214748)), 4, bytes_of(int32_t(-2147480000))},
        {"kel_flt8tomny", bytes_of(1e20), -1, money_of(0)},
        {"kel_flt8tomny", bytes_of(2.00006), 8, money_of(20001)},
        {"kel_flt8tomny", bytes_of(-2.00004), 8, money_of(-20000)},
        {"kel_flt8tomny", bytes_of(double(NAN)), -1, {}},
        {"kel_flt8tomny", bytes_of(-double(INFINITY)), -1, money_of(0)},
        {"kel_flt8tomny4", bytes_of(214749.0), -1, bytes_of(int32_t(0x7fffffff))},
        {"kel_flt8tomny4", bytes_of(1e20), -1, bytes_of(int32_t(0))},
        {"kel_flt4tomny4", bytes_of(NAN), -1, {}},
        {"kel_moneytoi1", money_of(2554999), 1, {255}},
        {"kel_moneytoi1", money_of(2555000), -1, {}},
        {"kel_moneytoi4", money_of(-21474836485000), -1, bytes_of(int32_t(INT32_MIN))},
        {"kel_mny4toi2", bytes_of(int32_t(327675000)), -1, {}},
        {"kel_mny4toi2", bytes_of(int32_t(-327685000)), -2, {}},
        {"kel_moneytomny4", money_of(-2147483649), -1, bytes_of(int32_t(INT32_MIN))},
        {"kel_bintomny4", {0x01, 0x02}, 4, {0x01, 0x02, 0x00, 0x00}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.member) + " " + to_hex(r.src.data(), r.src.size()));
        const Call c = call(member<OldFn>(r.member), r.src, int32_t(r.src.size()), 0);
        EXPECT_EQ(c.code, r.code);
        expect_written(c, r.dst);
    }
}

// Money into a double is the count over 10000 rounded once: the sum of the
// two words' parts in double arithmetic would lose the low digits of small
// negative values to cancellation (high -1, low 0xFFFFFFFF is -0.0001).
TEST(OldMoney, MoneyToDoubleRoundsOnce) {
    const OldFn fn = member<OldFn>("kel_moneytoflt8");
    for (const char *text : {"-0.0001", "-0.0003", "-1.2345", "-42949.6729", "123456789.0123"}) {
        SCOPED_TRACE(text);
        const double want = std::strtod(text, nullptr);
        const int64_t count = std::llround(want * 10000.0);
        const Call c = call(fn, money_of(count), 8, 0);
        ASSERT_EQ(c.code, 8);
        double got;
        std::memcpy(&got, c.buf.data() + 1, 8);
        EXPECT_EQ(got, want);
    }
}

// Every row of the family: a null source pointer or a srclen of 0 returns
// 0 and writes nothing.
TEST(OldMoney, NullSourceWritesNothing) {
    std::vector<std::string> names;
#define KELOLD_MONEY_MEMBER(name, shape, ...) names.push_back(#name);
#include "legacy/kelold_members.def"
#undef KELOLD_MONEY_MEMBER
    ASSERT_EQ(names.size(), 30u);
    const std::vector<uint8_t> src = {0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const OldFn fn = member<OldFn>(name);
        ASSERT_NE(fn, nullptr);
        std::vector<uint8_t> buf(kRoom, kGuard);
        EXPECT_EQ(fn(nullptr, 8, buf.data(), 8), 0);
        EXPECT_EQ(buf, std::vector<uint8_t>(kRoom, kGuard));
        const Call c = call(fn, src, 0, 8);
        EXPECT_EQ(c.code, 0);
        expect_written(c, {});
    }
}

// ---- Parity with the no-bounds and typed twins ---------------------------------

// The number members and their twins' datatypes.
struct Twin {
    const char *name;
    const char *nb;     // kelnb_ twin
    const char *typed;  // keln_ twin
    int32_t src_type, dst_type;
};
const Twin kTwins[] = {
    {"kel_i1tomoney", "kelnb_i1tomoney", "keln_i1tomoney", 6, 14},
    {"kel_i2tomoney", "kelnb_i2tomoney", "keln_i2tomoney", 7, 14},
    {"kel_i4tomoney", "kelnb_i4tomoney", "keln_i4tomoney", 8, 14},
    {"kel_i1tomny4", "kelnb_i1tomny4", "keln_i1tomny4", 6, 15},
    {"kel_i2tomny4", "kelnb_i2tomny4", "keln_i2tomny4", 7, 15},
    {"kel_i4tomny4", "kelnb_i4tomny4", "keln_i4tomny4", 8, 15},
    {"kel_flt8tomny", "kelnb_flt8tomoney", "keln_flt8tomoney", 10, 14},
    {"kel_flt4tomoney", "kelnb_flt4tomoney", "keln_flt4tomoney", 9, 14},
    {"kel_flt8tomny4", "kelnb_flt8tomny4", "keln_flt8tomny4", 10, 15},
    {"kel_flt4tomny4", "kelnb_flt4tomny4", "keln_flt4tomny4", 9, 15},
    {"kel_moneytoi1", "kelnb_moneytoi1", "keln_moneytoi1", 14, 6},
    {"kel_moneytoi2", "kelnb_moneytoi2", "keln_moneytoi2", 14, 7},
    {"kel_moneytoi4", "kelnb_moneytoi4", "keln_moneytoi4", 14, 8},
    {"kel_mny4toi1", "kelnb_mny4toi1", "keln_mny4toi1", 15, 6},
    {"kel_mny4toi2", "kelnb_mny4toi2", "keln_mny4toi2", 15, 7},
    {"kel_mny4toi4", "kelnb_mny4toi4", "keln_mny4toi4", 15, 8},
    {"kel_moneytoflt8", "kelnb_moneytoflt8", "keln_moneytoflt8", 14, 10},
    {"kel_moneytoflt4", "kelnb_moneytoflt4", "keln_moneytoflt4", 14, 9},
    {"kel_mny4toflt4", "kelnb_mny4toflt4", "keln_mny4toflt4", 15, 9},
    {"kel_mny4toflt8", "kelnb_mny4toflt8", "keln_mny4toflt8", 15, 10},
    {"kel_moneytomny4", "kelnb_moneytomny4", "keln_moneytomny4", 14, 15},
    {"kel_mny4tomoney", "kelnb_mny4tomoney", "keln_mny4tomoney", 15, 14},
    {"kel_moneytomoney", "kelnb_moneytomoney", "keln_moneytomoney", 14, 14},
    {"kel_mny4tomny4", "kelnb_mny4tomny4", "keln_mny4tomny4", 15, 15},
    {"kel_moneytobit", "kelnb_moneytobit", "keln_moneytobit", 14, 11},
    {"kel_mny4tobit", "kelnb_mny4tobit", "keln_mny4tobit", 15, 11},
};

// A twin's code for an older result when the families agree: success is
// 1, overflow beyond either end -101.
int32_t twin_code(int32_t old_code) { return old_code > 0 ? 1 : -101; }

// Where the families differ by design, for a value whose results differ:
// the older member's code, the twin's code, and whether the twin's bytes
// still equal the older member's.  Rows apply to both twins and are looked
// at before the plain mapping of codes.
enum class When { ANY, NAN_SOURCE };
struct Difference {
    const char *member;
    When when;
    int32_t old_code;
    int32_t twin_code;
    bool compare_bytes;
};
const Difference kDifferences[] = {
    // Out of a small integer's range the older members write nothing; the
    // twins store the nearest limit.
    {"kel_moneytoi1", When::ANY, -1, -101, false},
    {"kel_moneytoi2", When::ANY, -1, -101, false},
    {"kel_mny4toi1", When::ANY, -1, -101, false},
    {"kel_mny4toi2", When::ANY, -1, -101, false},
    {"kel_mny4toi2", When::ANY, -2, -101, false},
    // A not-a-number float: nothing written here, outside the source's
    // domain there.
    {"kel_flt8tomny", When::NAN_SOURCE, -1, -107, false},
    {"kel_flt4tomoney", When::NAN_SOURCE, -1, -107, false},
    {"kel_flt8tomny4", When::NAN_SOURCE, -1, -107, false},
    {"kel_flt4tomny4", When::NAN_SOURCE, -1, -107, false},
};

bool allowed(const std::string &member, bool nan_source, int32_t old_code, int32_t code, bool *compare_bytes) {
    for (const Difference &d : kDifferences) {
        if (member == d.member && (d.when == When::ANY || nan_source) && d.old_code == old_code &&
            d.twin_code == code) {
            *compare_bytes = d.compare_bytes;
            return true;
        }
    }
    *compare_bytes = true;
    return code == twin_code(old_code);
}

bool is_nan_source(int32_t type, const std::vector<uint8_t> &v) {
    if (type == 9) {
        float f;
        std::memcpy(&f, v.data(), 4);
        return std::isnan(f);
    }
    if (type == 10) {
        double x;
        std::memcpy(&x, v.data(), 8);
        return std::isnan(x);
    }
    return false;
}

std::vector<std::vector<uint8_t>> sweep(int32_t type) {
    std::mt19937_64 rng(121);
    std::vector<std::vector<uint8_t>> out;
    switch (type) {
    case 6:
        for (int v = 0; v < 256; ++v) out.push_back({uint8_t(v)});
        break;
    case 7:
        for (int v : {0, 1, -1, 32767, -32768}) out.push_back(bytes_of(int16_t(v)));
        for (int i = 0; i < 300; ++i) out.push_back(bytes_of(int16_t(rng())));
        break;
    case 8:
        for (int32_t v : {0, 1, -1, 214748, -214748, 214749, -214749, INT32_MAX, INT32_MIN})
            out.push_back(bytes_of(v));
        for (int i = 0; i < 300; ++i) out.push_back(bytes_of(int32_t(uint32_t(rng()) >> (rng() % 32))));
        for (int i = 0; i < 300; ++i) out.push_back(bytes_of(-int32_t(uint32_t(rng()) >> (1 + rng() % 31))));
        break;
    case 9:
    case 10: {
        std::vector<double> xs = {0.0, -0.0, 0.00005, -0.00005, 2.00006, -2.00004, 214748.3647, 214749.0,
                                  922337203685477.5, 922337203685477.6, 1e15, 1e20, INFINITY, -INFINITY, NAN};
        for (int i = 0; i < 600; ++i) {
            const double mag = std::ldexp(double(rng() >> 11), -int(rng() % 70));  // [0, 2^53) x 2^-k
            xs.push_back((rng() & 1) ? -mag : mag);
        }
        for (double x : xs) {
            if (type == 9) out.push_back(bytes_of(float(x)));
            else out.push_back(bytes_of(x));
        }
        break;
    }
    case 14: {
        std::vector<int64_t> counts = {0, 1, -1, 5000, -5000, 2554999, 2555000, 327675000, -327685000,
                                       21474836475000, -21474836485000, INT64_MAX, INT64_MIN, INT32_MAX, INT32_MIN};
        for (int bits = 1; bits <= 63; ++bits)
            for (int i = 0; i < 8; ++i) {
                const int64_t x = int64_t(rng() & ((uint64_t(1) << bits) - 1));
                counts.push_back(x);
                counts.push_back(-x);
            }
        for (int64_t c : counts) out.push_back(money_of(c));
        break;
    }
    case 15:
        for (int32_t v : {0, 1, -1, 5000, -5000, 2554999, 2555000, 327675000, -327685000, INT32_MAX, INT32_MIN})
            out.push_back(bytes_of(v));
        for (int i = 0; i < 400; ++i) out.push_back(bytes_of(int32_t(uint32_t(rng()) >> (rng() % 32))));
        for (int i = 0; i < 400; ++i) out.push_back(bytes_of(-int32_t(uint32_t(rng()) >> (1 + rng() % 31))));
        break;
    }
    return out;
}

TEST(OldMoney, SameValuesAsTheTwins) {
    kel_context zero_ctx{};
    size_t compared = 0;
    for (const Twin &t : kTwins) {
        const OldFn old = member<OldFn>(t.name);
        const NbFn nb = member<NbFn>(t.nb);
        const auto typed = member<kel_conv_fn>(t.typed);
        ASSERT_NE(old, nullptr) << t.name;
        ASSERT_NE(nb, nullptr) << t.nb;
        ASSERT_NE(typed, nullptr) << t.typed;
        for (const std::vector<uint8_t> &v : sweep(t.src_type)) {
            SCOPED_TRACE(std::string(t.name) + " " + to_hex(v.data(), v.size()));
            const Call c = call(old, v, int32_t(v.size()), 0);
            const size_t size = c.code > 0 ? size_t(c.code) : 8;

            // The no-bounds twin.
            kelnb_conv_ctx ctx{};
            kelnb_value s{};
            s.len_bytes = int32_t(v.size());
            s.data = const_cast<uint8_t *>(v.data());
            uint8_t nb_out[16];
            std::memset(nb_out, kGuard, sizeof nb_out);
            kelnb_value d{};
            d.data = nb_out;
            const int32_t nb_code = nb(&ctx, &s, &d);
            const bool nan_source = is_nan_source(t.src_type, v);
            bool bytes = false;
            EXPECT_TRUE(allowed(t.name, nan_source, c.code, nb_code, &bytes)) << "no-bounds code " << nb_code << ", older "
                                                                  << c.code;
            if (bytes && c.code != 0) {
                EXPECT_EQ(to_hex(c.buf.data() + 1, size), to_hex(nb_out, size)) << "no-bounds";
            }

            // The typed twin.
            const kel_datafmt sf = kel_test::fmt(t.src_type, int32_t(v.size()));
            const kel_datafmt df = kel_test::fmt(t.dst_type);
            uint8_t typed_out[16];
            std::memset(typed_out, kGuard, sizeof typed_out);
            int32_t len = -7;
            const int32_t typed_code = typed(&zero_ctx, &sf, v.data(), &df, typed_out, &len);
            EXPECT_TRUE(allowed(t.name, nan_source, c.code, typed_code, &bytes)) << "typed code " << typed_code << ", older "
                                                                     << c.code;
            if (bytes && c.code != 0) {
                EXPECT_EQ(to_hex(c.buf.data() + 1, size), to_hex(typed_out, size)) << "typed";
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 8000u);
}

}  // namespace
