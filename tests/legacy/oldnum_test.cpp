// The older conversions of numbers, bits and raw bytes: the generated case
// table (tools/mkoldnum_cases.py, a model in Python integers and struct
// packing) through every member by name with guard bytes around the
// destination, the null-value rule for every member, the cut of a length
// word at 32767, and the parity of every number member with its no-bounds
// and typed twins over a seeded sweep, the permitted code differences
// listed as data.

#include <gtest/gtest.h>

#include <bit>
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
#include "kel_oldconv.h"
#include "kel_test_util.h"
#include "oldnum_cases.h"

namespace {

using kel_test::to_hex;

using OldFn = int32_t (*)(const void *, int32_t, void *, int32_t);

OldFn member(const std::string &name) { return kel_test::member<OldFn>(name); }

struct Row {
    const char *name;
    const char *source;
    const char *destination;
    const char *rule;
};
const Row kRows[] = {
#define KELOLD_NUM_MEMBER(name, shape, src, dst, rule, above, below) {#name, #src, #dst, #rule},
#include "legacy/kelold_members.def"
#undef KELOLD_NUM_MEMBER
};

constexpr uint8_t kGuard = 0xEE;
constexpr size_t kLead = 16;  // guard bytes before the destination

// A destination with guard bytes before and after it.
struct Guarded {
    std::vector<uint8_t> buf;
    explicit Guarded(size_t room) : buf(kLead + room + 16, kGuard) {}
    uint8_t *dst() { return buf.data() + kLead; }
    // Whether every byte outside the first `written` bytes of the
    // destination still holds the guard.
    bool untouched_but(size_t written) const {
        for (size_t i = 0; i < buf.size(); ++i)
            if ((i < kLead || i >= kLead + written) && buf[i] != kGuard) return false;
        return true;
    }
};

// A source copy at an odd address: the members must not need alignment.
struct Unaligned {
    std::vector<uint8_t> buf;
    Unaligned(const void *p, size_t n) : buf(n + 1) {
        if (n != 0) std::memcpy(buf.data() + 1, p, n);
    }
    const uint8_t *get() const { return buf.data() + 1; }
};

TEST(OldNum, GeneratedCases) {
    static_assert(std::endian::native == std::endian::little, "the generated length words are little-endian");
    for (const OldNumCase &c : kOldNumCases) {
        const OldFn fn = member(c.member);
        ASSERT_NE(fn, nullptr) << c.member;
        SCOPED_TRACE(std::string(c.member) + " src " + to_hex(reinterpret_cast<const uint8_t *>(c.src),
                                                                size_t(c.src_bytes)) +
                     " srclen " + std::to_string(c.srclen) + " dstlen " + std::to_string(c.dstlen));
        const Unaligned src(c.src, size_t(c.src_bytes));
        Guarded out(64);
        EXPECT_EQ(fn(src.get(), c.srclen, out.dst(), c.dstlen), c.result);
        EXPECT_EQ(to_hex(out.dst(), size_t(c.written_bytes)),
                  to_hex(reinterpret_cast<const uint8_t *>(c.written), size_t(c.written_bytes)));
        EXPECT_TRUE(out.untouched_but(size_t(c.written_bytes))) << "written beyond the expected bytes";
        // The source is read, never written.
        EXPECT_EQ(std::memcmp(src.get(), c.src, size_t(c.src_bytes)), 0);
    }
}

TEST(OldNum, NullSourceWritesNothing) {
    const uint8_t value[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Row &r : kRows) {
        SCOPED_TRACE(r.name);
        const OldFn fn = member(r.name);
        ASSERT_NE(fn, nullptr);
        for (int32_t srclen : {0, 1, 8}) {
            Guarded out(64);
            EXPECT_EQ(fn(nullptr, srclen, out.dst(), 32), KEL_OLD_NULL);
            EXPECT_TRUE(out.untouched_but(0));
        }
        Guarded out(64);
        EXPECT_EQ(fn(value, 0, out.dst(), 32), KEL_OLD_NULL);
        EXPECT_TRUE(out.untouched_but(0));
    }
}

// The edge cases one by one, as a caller writes them.
TEST(OldNum, EdgeCases) {
    int16_t i2 = 0x5a5a;
    int32_t v = 40000;
    EXPECT_EQ(kel_i4toi2(&v, 4, &i2, 0), -1);
    v = -40000;
    EXPECT_EQ(kel_i4toi2(&v, 4, &i2, 0), -2);
    EXPECT_EQ(i2, 0x5a5a);

    uint8_t i1 = 0x5a;
    double d = 255.5;
    EXPECT_EQ(kel_flt8toi1(&d, 8, &i1, 0), -1);
    d = -0.5;
    EXPECT_EQ(kel_flt8toi1(&d, 8, &i1, 0), -1);
    d = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(kel_flt8toi1(&d, 8, &i1, 0), -1);
    EXPECT_EQ(i1, 0x5a);
    d = 254.9;
    EXPECT_EQ(kel_flt8toi1(&d, 8, &i1, 0), 1);
    EXPECT_EQ(i1, 254);

    int32_t i4 = 0x5a5a5a5a;
    float f = 2147483648.0f;
    EXPECT_EQ(kel_flt4toi4(&f, 4, &i4, 0), -1);
    f = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(kel_flt4toi4(&f, 4, &i4, 0), -1);
    f = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(kel_flt4toi4(&f, 4, &i4, 0), -1);
    EXPECT_EQ(i4, 0x5a5a5a5a);

    uint8_t bit = 0x5a;
    d = -0.0;
    EXPECT_EQ(kel_flt8tobit(&d, 8, &bit, 0), 1);
    EXPECT_EQ(bit, 0);
    d = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(kel_flt8tobit(&d, 8, &bit, 0), 1);
    EXPECT_EQ(bit, 1);

    const uint8_t two[] = {0x01, 0x02};
    uint8_t four[4] = {9, 9, 9, 9};
    EXPECT_EQ(kel_bintoi4(two, 2, four, 0), 4);
    EXPECT_EQ(to_hex(four, 4), "01020000");

    const uint8_t five[] = {1, 2, 3, 4, 5};
    uint8_t eight[8];
    std::memset(eight, 9, 8);
    EXPECT_EQ(kel_anytobinary(five, 5, eight, 8), 5);
    EXPECT_EQ(to_hex(eight, 8), "0102030405000000");
    std::memset(eight, 9, 8);
    EXPECT_EQ(kel_anytobinary(five, 5, eight, 3), -1);
    EXPECT_EQ(to_hex(eight, 8), "0102030909090909");
    std::memset(eight, 9, 8);
    EXPECT_EQ(kel_anytobinary(five, 5, eight, 0), 5);
    EXPECT_EQ(to_hex(eight, 8), "0102030405090909");

    // A bit byte of 7 widens to 7.
    const uint8_t seven = 7;
    i4 = 0;
    EXPECT_EQ(kel_bittoi4(&seven, 1, &i4, 0), 4);
    EXPECT_EQ(i4, 7);
}

// A varybin of more than 32767 bytes cannot be described by its length
// word: the copy is cut to 32767 and reported, never stored with a count
// that reads back negative.
TEST(OldNum, LengthWordNeverAbove32767) {
    struct Case {
        int32_t srclen;
        int32_t dstlen;
        int32_t result;
        int16_t word;
    };
    const Case cases[] = {
        {32767, 32767, 32767, 32767},
        {32767, 40000, 32767, 32767},
        {32768, 40000, -1, 32767},
        {40000, 40000, -1, 32767},
        {40000, 32768, -1, 32767},
        {40000, 100, -1, 100},
    };
    std::vector<uint8_t> src(40000);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.srclen) + " into " + std::to_string(c.dstlen));
        Guarded out(2 + 40000);
        EXPECT_EQ(kel_anytovarybin(src.data(), c.srclen, out.dst(), c.dstlen), c.result);
        int16_t word;
        std::memcpy(&word, out.dst(), 2);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(std::memcmp(out.dst() + 2, src.data(), size_t(c.word)), 0);
        EXPECT_TRUE(out.untouched_but(2 + size_t(c.word)));
    }
    // A whole varybin of 32767 bytes copies into an unbounded room.
    std::vector<uint8_t> vary(2 + 32767);
    const int16_t full = 32767;
    std::memcpy(vary.data(), &full, 2);
    std::memcpy(vary.data() + 2, src.data(), 32767);
    Guarded out(2 + 32767);
    EXPECT_EQ(kel_varybintovarybin(vary.data(), 32767, out.dst(), -1), 32767);
    EXPECT_EQ(std::memcmp(out.dst(), vary.data(), vary.size()), 0);
    EXPECT_TRUE(out.untouched_but(vary.size()));
}

// ---- Parity with the no-bounds and typed twins --------------------------------

int32_t datatype_of(const std::string &k) {
    static const std::pair<const char *, int32_t> types[] = {{"BIT", 11}, {"I1", 6},  {"I2", 7},  {"I4", 8},
                                                             {"FLT4", 9}, {"FLT8", 10}, {"BIN", 1}, {"VARYBIN", 19}};
    for (const auto &[name, type] : types)
        if (k == name) return type;
    return -1;
}

int32_t size_of(const std::string &k) {
    if (k == "BIT" || k == "I1") return 1;
    if (k == "I2") return 2;
    if (k == "I4" || k == "FLT4") return 4;
    return 8;
}

// The twin's name: keln_ or kelnb_ and the varbinary spelling.
std::string twin_name(const std::string &prefix, std::string name) {
    name = name.substr(4);
    if (name.rfind("varybin", 0) == 0) name = "varbin" + name.substr(7);
    return prefix + name;
}

// Where the twins answer a value differently, by rule: the older member's
// code, the code a twin may give instead, and why.  Any other disagreement
// on a code, or any difference in the bytes of a value both store, fails.
struct CodeDifference {
    const char *rule;   // the older member's rule, or "BIT" for every bit source
    bool nan_only;      // only for a NaN source
    int32_t old_code;   // 1 for a success (the member returns the size)
    int32_t twin_code;
    const char *why;
};
constexpr CodeDifference kDifferences[] = {
    {"NARROW", false, -1, -101, "beyond the destination: the twins store the nearest limit"},
    {"NARROW", false, -2, -101, "below -32768: the twins store the nearest limit with their overflow code"},
    {"FRANGE", false, -1, -101, "beyond the range: the twins store the nearest limit"},
    {"FRANGE", true, -1, -107, "a NaN into an integer: the twins refuse it with their domain code"},
    {"FRANGE", true, -1, 1, "a NaN into a single: the twins store a NaN; the older member takes no NaN"},
    {"BIT", false, 1, -107, "a bit byte other than 0 and 1: the twins refuse it, the older member takes the byte"},
};

bool is_nan(const Row &r, const std::vector<uint8_t> &value) {
    if (std::string(r.source) == "FLT4") {
        float f;
        std::memcpy(&f, value.data(), 4);
        return std::isnan(f);
    }
    if (std::string(r.source) == "FLT8") {
        double d;
        std::memcpy(&d, value.data(), 8);
        return std::isnan(d);
    }
    return false;
}

bool permitted(const Row &r, bool nan, int32_t old_code, int32_t twin_code) {
    for (const CodeDifference &d : kDifferences) {
        const bool applies = std::string(d.rule) == "BIT" ? std::string(r.source) == "BIT" : d.rule == std::string(r.rule);
        if (applies && (nan || !d.nan_only) && d.old_code == old_code && d.twin_code == twin_code) return true;
    }
    return false;
}

// Seeded source values: random bit patterns of the source's size (every
// float class among them) and the patterns at the integer and float limits.
std::vector<std::vector<uint8_t>> sweep(int32_t size) {
    std::mt19937_64 rng(24121);
    std::vector<std::vector<uint8_t>> out;
    auto add = [&](uint64_t bits) {
        std::vector<uint8_t> b(static_cast<size_t>(size));
        std::memcpy(b.data(), &bits, size_t(size));
        out.push_back(b);
    };
    for (uint64_t bits : {0ull, 1ull, 0x80ull, 0xffull, 0x7fffull, 0x8000ull, 0x7fffffffull, 0x80000000ull,
                          0x7f7fffffull, 0x7f800000ull, 0x7fc00000ull, 0x4f000000ull, 0xcf000000ull,
                          0x7fefffffffffffffull, 0x7ff0000000000000ull, 0x7ff8000000000000ull,
                          0x41dfffffffc00000ull, 0xc1e0000000000000ull, 0x406fe00000000000ull,
                          0x8000000000000000ull, 0x47efffffe0000000ull, 0x47efffffffffffffull})
        add(bits);
    for (int i = 0; i < 3000; ++i) {
        uint64_t bits = rng();
        if (i % 3 == 0) {
            // Small magnitudes, where the range boundaries of the integers lie.
            const double x = std::ldexp(double(int64_t(rng() % 2000001) - 1000000), int(rng() % 40) - 20);
            bits = size == 4 ? uint64_t(std::bit_cast<uint32_t>(float(x))) : std::bit_cast<uint64_t>(x);
            if (size < 4) bits = rng();
        }
        add(bits);
    }
    return out;
}

TEST(OldNum, SameValuesAsTheTwins) {
    kel_context zero_ctx{};
    size_t compared = 0;
    for (const Row &r : kRows) {
        const std::string src_kind = r.source;
        const std::string dst_kind = r.destination;
        const bool byte_source = src_kind == "BIN" || src_kind == "VARYBIN";
        if (datatype_of(dst_kind) < 0 || dst_kind == "BIN" || dst_kind == "VARYBIN" || src_kind == "ANY")
            continue;  // the byte copies have no value to compare
        const OldFn old = member(r.name);
        const auto typed = kel_test::member<kel_conv_fn>(twin_name("keln_", r.name));
        ASSERT_NE(old, nullptr) << r.name;
        ASSERT_NE(typed, nullptr) << twin_name("keln_", r.name);
        using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);
        // The no-bounds family has number twins only (its binary reader tests
        // every byte for a bit: not a twin of the first-byte test).
        const auto nb = byte_source ? nullptr : kel_test::member<NbFn>(twin_name("kelnb_", r.name));
        if (!byte_source) {
            ASSERT_NE(nb, nullptr) << twin_name("kelnb_", r.name);
        }
        const int32_t dst_size = size_of(dst_kind);
        const int32_t value_size = byte_source ? (dst_kind == "BIT" ? 1 : dst_size) : size_of(src_kind);

        for (const std::vector<uint8_t> &value : sweep(value_size)) {
            SCOPED_TRACE(std::string(r.name) + " " + to_hex(value.data(), value.size()));
            // The source as each family lays it out: a varybin with its length word.
            const bool vary = src_kind == "VARYBIN";
            std::vector<uint8_t> src(vary ? 2 + KEL_VAR_MAXLEN : value.size(), 0);
            const int16_t word = int16_t(value_size);
            if (vary) std::memcpy(src.data(), &word, 2);
            std::memcpy(src.data() + (vary ? 2 : 0), value.data(), value.size());

            Guarded o(16);
            const int32_t old_code = old(src.data(), value_size, o.dst(), dst_size);
            if (old_code < 0) {
                EXPECT_TRUE(o.untouched_but(0));
            }

            kel_datafmt sf = kel_test::fmt(datatype_of(src_kind), src_kind == "BIN" ? value_size : 0);
            kel_datafmt df = kel_test::fmt(datatype_of(dst_kind));
            uint8_t t_out[16];
            std::memset(t_out, kGuard, sizeof t_out);
            int32_t t_len = 0;
            const int32_t t_code = typed(&zero_ctx, &sf, src.data(), &df, t_out, &t_len);

            struct Twin {
                const char *family;
                int32_t code;
                const uint8_t *bytes;
            };
            std::vector<Twin> twins = {{"typed", t_code, t_out}};
            uint8_t nb_out[16];
            if (nb != nullptr) {
                kelnb_conv_ctx ctx{};
                kelnb_value s{};
                s.len_bytes = value_size;
                s.data = const_cast<uint8_t *>(src.data());
                std::memset(nb_out, kGuard, sizeof nb_out);
                kelnb_value d{};
                d.maxlen_bytes = dst_size;
                d.data = nb_out;
                twins.push_back({"no-bounds", nb(&ctx, &s, &d), nb_out});
            }
            for (const Twin &t : twins) {
                SCOPED_TRACE(t.family);
                if (old_code > 0 && t.code == 1) {
                    EXPECT_EQ(old_code, dst_size);
                    EXPECT_EQ(to_hex(o.dst(), size_t(dst_size)), to_hex(t.bytes, size_t(dst_size)));
                } else {
                    EXPECT_TRUE(permitted(r, is_nan(r, value), old_code > 0 ? 1 : old_code, t.code))
                        << "older code " << old_code << ", twin code " << t.code;
                }
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 100000u);
}

}  // namespace
