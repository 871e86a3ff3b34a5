// The older interface's exact-numeric members: the generated case table
// (tools/mkoldnumeric_cases.py, a model of the rules in Python's exact
// numbers), the null-value rule over every row of the member list, the
// code translation table, the multibyte text, the programming errors, and
// parity with the typed (keln_) and no-bounds (kelnb_) twins over a seeded
// sweep.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kel_charset_fixture.h"
#include "kel_conv.h"
#include "kel_nobounds.h"
#include "kel_numeric.h"
#include "kel_oldconv.h"
#include "kel_test_util.h"
#include "legacy/oldnum.h"
#include "oldnumeric_cases.h"

namespace {

using kel_test::from_hex;
using kel_test::to_hex;

constexpr int32_t kBuf = 96;
constexpr uint8_t kFill = 0xee;

// Every member called in one form: (src, srclen, dst, dstlen, precision,
// scale, attributes); a null setter takes the source as its substitute.
using Caller = int32_t (*)(const void *, int32_t, void *, int32_t, int32_t, int32_t, const kel_char_attrib *);

template <auto F>
int32_t call_pair(const void *s, int32_t sl, void *d, int32_t dl, int32_t, int32_t, const kel_char_attrib *) {
    return F(s, sl, d, dl);
}
template <auto F>
int32_t call_tonum(const void *s, int32_t sl, void *d, int32_t dl, int32_t p, int32_t sc, const kel_char_attrib *) {
    return F(s, sl, d, dl, p, sc);
}
template <auto F>
int32_t call_mb_tonum(const void *s, int32_t sl, void *d, int32_t dl, int32_t p, int32_t sc,
                      const kel_char_attrib *a) {
    return F(s, sl, d, dl, p, sc, a);
}
template <auto F>
int32_t call_numnull(const void *s, int32_t sl, void *d, int32_t dl, int32_t p, int32_t sc,
                     const kel_char_attrib *) {
    return F(d, dl, s, sl, p, sc);
}

struct Member {
    Caller call;
    bool setter;  // no source: the null-value rule does not apply
};

const std::map<std::string, Member> &members() {
    static const std::map<std::string, Member> m = [] {
        std::map<std::string, Member> out;
#define CALLER_PAIR(name) call_pair<name>
#define CALLER_TONUM(name) call_tonum<name>
#define CALLER_MB_TONUM(name) call_mb_tonum<name>
#define CALLER_NUMNULL(name) call_numnull<name>
#define KELOLD_NUMERIC_MEMBER(name, shape, ...) \
    out[#name] = Member{CALLER_##shape(name), std::string(#shape) == "NUMNULL"};
#include "legacy/kelold_members.def"
#undef KELOLD_NUMERIC_MEMBER
        return out;
    }();
    return m;
}

// The destination against a pattern: "??" open, every byte after the
// pattern untouched.
void expect_bytes(const std::array<uint8_t, kBuf> &dst, const std::string &pattern) {
    ASSERT_LE(pattern.size() / 2, size_t(kBuf));
    for (size_t i = 0; i < size_t(kBuf); ++i) {
        const std::string want = 2 * i < pattern.size() ? pattern.substr(2 * i, 2) : "ee";
        if (want == "??") continue;
        EXPECT_EQ(to_hex(&dst[i], 1), want) << "byte " << i << " of " << to_hex(dst.data(), 48);
    }
}

TEST(OldNumeric, EveryModelCase) {
    for (const OldNumCase &c : kOldNumCases) {
        SCOPED_TRACE(std::string(c.member) + " src " + c.src_hex + " dstlen " + std::to_string(c.dstlen) + " p " +
                     std::to_string(c.precision) + " s " + std::to_string(c.scale));
        const auto it = members().find(c.member);
        ASSERT_NE(it, members().end());
        std::vector<uint8_t> src = from_hex(c.src_hex);
        src.resize(src.size() + 8, 0);  // a source whose bytes are all read stays inside
        std::array<uint8_t, kBuf> dst;
        dst.fill(kFill);
        const std::vector<uint8_t> before = src;
        const int32_t r = it->second.call(src.data(), c.srclen, dst.data(), c.dstlen, c.precision, c.scale, nullptr);
        EXPECT_EQ(r, c.result);
        expect_bytes(dst, c.expect);
        EXPECT_EQ(src, before) << "the source was written";
    }
}

// Every member the list names is modelled by at least one case.
TEST(OldNumeric, EveryListedMemberIsModelled) {
    for (const auto &[name, m] : members()) {
        bool found = false;
        for (const OldNumCase &c : kOldNumCases) found = found || name == c.member;
        EXPECT_TRUE(found) << name;
    }
}

TEST(OldNumeric, NullSourceWritesNothing) {
    const uint8_t record[40] = {5, 2};
    uint8_t vary[8] = {0, 0, '1', '2'};  // a length word of 0
    for (const auto &[name, m] : members()) {
        if (m.setter) continue;
        SCOPED_TRACE(name);
        std::array<uint8_t, kBuf> dst;
        dst.fill(kFill);
        EXPECT_EQ(m.call(nullptr, 35, dst.data(), 40, 10, 2, nullptr), KEL_OLD_NULL);
        EXPECT_EQ(m.call(record, 0, dst.data(), 40, 10, 2, nullptr), KEL_OLD_NULL);
        if (name.find("vary") != std::string::npos && name.find("tovary") == std::string::npos) {
            EXPECT_EQ(m.call(vary, 2, dst.data(), 40, 10, 2, nullptr), KEL_OLD_NULL);
        }
        expect_bytes(dst, "");
    }
}

// The translation of the typed conversions' codes, row by row.
TEST(OldNumeric, CodeTranslationTable) {
    using kel::oldnum::kCodeTable;
    using kel::oldnum::old_code;
    const std::array<std::pair<int32_t, int32_t>, 6> want{
        {{-101, -1}, {-102, -2}, {-103, -7}, {-104, -8}, {-105, -3}, {-107, -6}}};
    ASSERT_EQ(kCodeTable.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(kCodeTable[i].typed, want[i].first);
        EXPECT_EQ(kCodeTable[i].old, want[i].second);
        EXPECT_EQ(old_code(want[i].first), want[i].second);
    }
    for (int32_t other : {-106, -108, -113, -114, -115, 0, 1})
        EXPECT_EQ(old_code(other), other) << other;
}

// The examples of the members' contract, as a caller writes them.
TEST(OldNumeric, ContractExamples) {
    kel_numeric n{};
    kel_numeric v{4, 2, {0, 0x04, 0xe2}};  // 12.50
    char text[16];

    const kel_numeric big{5, 0, {0, 0x00, 0x9c, 0x40}};  // 40000
    int16_t i2 = 0;
    EXPECT_EQ(kel_numtoi2(&big, 35, &i2, 2), KEL_OLD_OVERFLOW);

    const int32_t seven = 7;
    EXPECT_EQ(kel_i4tonum(&seven, 4, &n, 35, 0, 0), KEL_OLD_PRECISION);
    EXPECT_EQ(kel_i4tonum(&seven, 4, &n, 35, 5, 80), KEL_OLD_SCALE);
    EXPECT_EQ(kel_i4tonum(&seven, 4, &n, 35, KEL_FROM_SOURCE, 0), KEL_OLD_PRECISION);
    EXPECT_EQ(kel_numtonum(&v, 35, &n, 35, KEL_FROM_SOURCE, 2), KEL_OLD_PRECISION);
    EXPECT_EQ(kel_numtonum(&v, 35, &n, 35, 4, KEL_FROM_SOURCE), KEL_OLD_SCALE);

    const kel_numeric zero_prec{0, 0, {}};
    int32_t i4 = 0;
    EXPECT_EQ(kel_numtoi4(&zero_prec, 35, &i4, 4), KEL_OLD_DOMAIN);

    std::memset(text, '#', sizeof text);
    EXPECT_EQ(kel_numtochar(&v, 35, text, 10), 5);
    EXPECT_EQ(std::string(text, 11), "12.50     #");
    EXPECT_EQ(kel_numtochar(&v, 35, text, -2), KEL_OLD_OVERFLOW);  // refused before the typed conversion
    EXPECT_EQ(kel_numtostring(&v, 35, text, 5), KEL_OLD_OVERFLOW);
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(kel_numtostring(&v, 35, text, 6), 5);
    EXPECT_EQ(std::string(text, 7), std::string("12.50\0#", 7));

    kel_varychar vc{};
    EXPECT_EQ(kel_numtovarychar(&v, 35, &vc, 3), KEL_OLD_OVERFLOW);
    EXPECT_EQ(vc.len, 1);
    EXPECT_EQ(vc.str[0], '*');

    EXPECT_EQ(kel_mb_chartonum("123.45", 6, &n, 35, 5, 2, nullptr), 35);
    EXPECT_EQ(kel_mb_chartonum("123.456", 7, &n, 35, 5, 2, nullptr), KEL_OLD_OVERFLOW);
    EXPECT_EQ(kel_mb_chartonum("12x", 3, &n, 35, 5, 2, nullptr), KEL_OLD_SYNTAX);
    EXPECT_EQ(kel_mb_chartonum("1", 1, &n, 35, 78, 2, nullptr), KEL_OLD_PRECISION);

    std::memset(&n, 0xee, sizeof n);
    EXPECT_EQ(kel_setnumnull(&n, 35, nullptr, 0, 10, 3), 35);
    EXPECT_EQ(n.precision, 10);
    EXPECT_EQ(n.scale, 3);
    for (uint8_t b : n.array) EXPECT_EQ(b, 0);

    std::memset(&n, 0xee, sizeof n);
    const uint8_t two[2] = {0x12, 0x34};
    EXPECT_EQ(kel_bintonum(two, 2, &n, 35, 5, 1), 35);
    EXPECT_EQ(n.array[0], 0x12);
    EXPECT_EQ(n.array[1], 0x34);
    for (int i = 2; i < 33; ++i) EXPECT_EQ(n.array[i], 0) << i;
}

// Full-width text in Shift-JIS is folded to ASCII before it is read; a
// folded text of 1024 bytes is refused even when its source is longer.
TEST(OldNumeric, MultibyteText) {
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    kel_numeric n{};
    const std::string minus123 = kel_fixture::kSjis_fw_minus_123;
    EXPECT_EQ(kel_mb_chartonum(minus123.data(), int32_t(minus123.size()), &n, 35, 5, 0, sjis.get()), 35);
    int32_t i4 = 0;
    EXPECT_EQ(kel_numtoi4(&n, 35, &i4, 4), 4);
    EXPECT_EQ(i4, -123);
    // Without attributes the same bytes are no number.
    EXPECT_EQ(kel_mb_chartonum(minus123.data(), int32_t(minus123.size()), &n, 35, 5, 0, nullptr), KEL_OLD_SYNTAX);

    std::string vary(2, '\0');
    vary += minus123;
    const int16_t word = int16_t(minus123.size());
    std::memcpy(vary.data(), &word, 2);
    EXPECT_EQ(kel_mb_varychartonum(vary.data(), int32_t(minus123.size()), &n, 35, 5, 0, sjis.get()), 35);

    // A negative length is refused with and without attributes.
    EXPECT_EQ(kel_mb_chartonum("12", -1, &n, 35, 5, 0, sjis.get()), KEL_OLD_SYNTAX);
    EXPECT_EQ(kel_mb_chartonum("12", -1, &n, 35, 5, 0, nullptr), KEL_OLD_SYNTAX);

    // 1023 folded bytes are read, 1024 are refused.
    for (int32_t digits : {1023, 1024}) {
        std::string t;
        for (int32_t i = 0; i < digits - 1; ++i) t += "\x82\x4f";  // full-width 0
        t += "\x82\x50";                                           // full-width 1
        EXPECT_EQ(kel_mb_chartonum(t.data(), int32_t(t.size()), &n, 35, 5, 0, sjis.get()),
                  digits == 1023 ? 35 : KEL_OLD_SYNTAX)
            << digits;
    }
}

TEST(OldNumericDeathTest, NullDestinationIsAProgrammingError) {
    const kel_numeric v{4, 2, {0, 0x04, 0xe2}};
    EXPECT_DEATH(kel_numtovarychar(&v, 35, nullptr, 10), "Invalid NULL pointer");
    EXPECT_DEATH(kel_mb_chartonum("1", 1, nullptr, 35, 5, 0, nullptr), "Invalid NULL pointer");
    EXPECT_DEATH(kel_mb_varychartonum("\1\0" "1", 1, nullptr, 35, 5, 0, nullptr), "Invalid NULL pointer");
    EXPECT_DEATH(kel_setnumnull(nullptr, 35, nullptr, 0, 5, 0), "Invalid NULL pointer");
}

// ---- Parity with the typed and no-bounds twins --------------------------

kel_numeric random_num(std::mt19937_64 &rng) {
    static const int32_t precisions[] = {1, 2, 4, 5, 9, 10, 12, 18, 19, 20, 21, 30, 38, 77};
    kel_numeric n{};
    n.precision = uint8_t(precisions[rng() % std::size(precisions)]);
    n.scale = uint8_t(rng() % (n.precision + 1));
    const int32_t len = keln_num_getlen(n.precision);
    // A magnitude of up to `digits` decimal digits, built by the engine's
    // own text reader so that it stays below 10^precision.
    std::string text = (rng() & 1) ? "-" : "";
    const int32_t digits = 1 + int32_t(rng() % n.precision);
    for (int32_t i = 0; i < digits; ++i) text += char('0' + rng() % 10);
    uint8_t *data = n.array;
    int32_t lb = len;
    uint8_t p = n.precision, s = 0;
    (void)kel__subchartoexctnume(text.data(), int32_t(text.size()), &data, &lb, &p, &s, 0);
    return n;
}

kelnb_value nb_of(const kel_numeric &n) {
    kelnb_value v{};
    v.len_bytes = keln_num_getlen(n.precision);
    v.maxlen_bytes = v.len_bytes;
    v.precision = n.precision;
    v.scale = n.scale;
    v.data = const_cast<uint8_t *>(n.array);
    return v;
}

// One twin pair with a fixed-size destination from a numeric.
struct FromNumTwin {
    const char *name;
    int32_t (*old)(const void *, int32_t, void *, int32_t);
    kel_conv_fn typed;
    int32_t (*nb)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);
    kel_datatype dst_type;
    int32_t size;
    // Where the no-bounds twin's code differs from the typed one's: a
    // fraction dropped on the way to an integer is -113 there, success here.
    bool nb_reports_fraction;
};

const FromNumTwin kFromNum[] = {
    {"kel_numtobit", kel_numtobit, keln_numtobit, kelnb_numtobit, 11, 1, false},
    {"kel_numtoi1", kel_numtoi1, keln_numtoi1, kelnb_numtoi1, 6, 1, true},
    {"kel_numtoi2", kel_numtoi2, keln_numtoi2, kelnb_numtoi2, 7, 2, true},
    {"kel_numtoi4", kel_numtoi4, keln_numtoi4, kelnb_numtoi4, 8, 4, true},
    {"kel_numtoflt4", kel_numtoflt4, keln_numtoflt4, kelnb_numtoflt4, 9, 4, false},
    {"kel_numtoflt8", kel_numtoflt8, keln_numtoflt8, kelnb_numtoflt8, 10, 8, false},
    {"kel_numtomny4", kel_numtomny4, keln_numtomny4, kelnb_numtomny4, 15, 4, false},
    {"kel_numtomny", kel_numtomny, keln_numtomoney, kelnb_numtomoney, 14, 8, false},
};

bool has_fraction(const kel_numeric &n) {
    kel_exctnume e{};
    e.len_bytes = keln_num_getlen(n.precision);
    e.precision = n.precision;
    e.scale = n.scale;
    std::array<uint8_t, 33> copy{};
    std::memcpy(copy.data(), n.array, 33);
    e.data = copy.data();
    uint8_t work[33] = {};
    kel_exctnume w{};
    w.len_bytes = 33;
    w.precision = 77;
    w.data = work;
    return kel__exctnume_scale(&e, &w, -int32_t(n.scale), 0) == KEL_NUM_LOST;
}

// One source through the three twins of every fixed-size destination:
// the same bytes, the same code (translated, or -113 for a dropped fraction
// in the no-bounds family); the no-bounds bytes are compared where it
// writes or refuses alike.  The number of no-bounds comparisons.
int32_t expect_twins_agree(const kel_numeric &n) {
    int32_t nb_compared = 0;
    for (const FromNumTwin &t : kFromNum) {
        SCOPED_TRACE(std::string(t.name) + " " + to_hex(reinterpret_cast<const uint8_t *>(&n), 35));
        uint8_t a[8] = {}, b[8] = {}, c[8] = {};
        const int32_t ro = t.old(&n, 35, a, t.size);
        kel_context ctx{};
        kel_datafmt sf{}, df{};
        sf.datatype = 16;
        df.datatype = t.dst_type;
        df.maxlength = t.size;
        int32_t rl = 0;
        const int32_t rt = t.typed(&ctx, &sf, &n, &df, b, &rl);
        EXPECT_EQ(ro, rt == 1 ? t.size : kel::oldnum::old_code(rt));
        EXPECT_EQ(to_hex(a, 8), to_hex(b, 8));

        kelnb_conv_ctx nctx{};
        kelnb_value src = nb_of(n);
        kelnb_value dst{};
        dst.data = c;
        dst.maxlen_bytes = t.size;
        const int32_t rn = t.nb(&nctx, &src, &dst);
        const int32_t want_nb = (rt == 1 && t.nb_reports_fraction && has_fraction(n)) ? KEL_E_TRUNCATED : rt;
        EXPECT_EQ(rn, want_nb);
        if (rn == 1 || rn == KEL_E_TRUNCATED || rn == KEL_E_OVERFLOW) {
            EXPECT_EQ(to_hex(a, 8), to_hex(c, 8));
            ++nb_compared;
        }
    }
    return nb_compared;
}

TEST(OldNumericParity, FromNumericAgainstBothTwins) {
    std::mt19937_64 rng(126);
    int32_t nb_compared = 0;
    for (int i = 0; i < 3000; ++i) {
        nb_compared += expect_twins_agree(random_num(rng));
    }
    EXPECT_GT(nb_compared, 10000);
}

// Values beyond a small integer's limits by a fraction only (the limit and
// -101 in all three families), and beyond 8-byte money (-101 and nothing
// written in all three).
TEST(OldNumericParity, LimitsPassedByAFractionAndMoneyOverflow) {
    const char *const texts[] = {"255.999", "255.5", "-0.5", "32767.5", "-32768.5", "2147483647.5",
                                 "-2147483648.5", "922337203685477.58075", "-922337203685477.58085",
                                 "100000000000000000000", "-100000000000000000000", "214748.36475"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        kel_numeric n{};
        n.precision = 30;
        n.scale = uint8_t(std::strchr(text, '.') != nullptr ? std::strlen(std::strchr(text, '.') + 1) : 0);
        uint8_t *data = n.array;
        int32_t len = keln_num_getlen(30);
        uint8_t p = n.precision, s = n.scale;
        ASSERT_EQ(kel__subchartoexctnume(text, int32_t(std::strlen(text)), &data, &len, &p, &s, 0), 0);
        EXPECT_EQ(expect_twins_agree(n), int32_t(std::size(kFromNum)));
    }
}

// Into a numeric from the fixed types: the no-bounds twin rounds only with
// its rounding option, which the sweep sets.
TEST(OldNumericParity, ToNumericAgainstBothTwins) {
    struct Twin {
        const char *name;
        int32_t (*old)(const void *, int32_t, void *, int32_t, int32_t, int32_t);
        kel_conv_fn typed;
        int32_t (*nb)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);
        kel_datatype src_type;
        int32_t size;
    };
    const Twin twins[] = {
        {"kel_i1tonum", kel_i1tonum, keln_i1tonum, kelnb_i1tonum, 6, 1},
        {"kel_i2tonum", kel_i2tonum, keln_i2tonum, kelnb_i2tonum, 7, 2},
        {"kel_i4tonum", kel_i4tonum, keln_i4tonum, kelnb_i4tonum, 8, 4},
        {"kel_flt4tonum", kel_flt4tonum, keln_flt4tonum, kelnb_flt4tonum, 9, 4},
        {"kel_flt8tonum", kel_flt8tonum, keln_flt8tonum, kelnb_flt8tonum, 10, 8},
        {"kel_mny4tonum", kel_mny4tonum, keln_mny4tonum, kelnb_mny4tonum, 15, 4},
        {"kel_moneytonum", kel_moneytonum, keln_moneytonum, kelnb_moneytonum, 14, 8},
    };
    std::mt19937_64 rng(1126);
    for (int i = 0; i < 3000; ++i) {
        uint8_t raw[8];
        const uint64_t bits = rng();
        std::memcpy(raw, &bits, 8);
        // Small values now and then, so that most of them fit.
        if (rng() & 1) {
            const int32_t small = int32_t(rng() % 200001) - 100000;
            std::memcpy(raw, &small, 4);
            const double d = double(small) / 64.0;
            if (rng() & 1) std::memcpy(raw, &d, 8);
        }
        const int32_t p = 1 + int32_t(rng() % 40);
        const int32_t s = int32_t(rng() % (p + 1));
        for (const Twin &t : twins) {
            SCOPED_TRACE(std::string(t.name) + " " + to_hex(raw, 8) + " p " + std::to_string(p) + " s " +
                         std::to_string(s));
            kel_numeric a, b, c;
            std::memset(&a, 0xee, 35);
            std::memset(&b, 0xee, 35);
            std::memset(&c, 0xee, 35);
            const int32_t ro = t.old(raw, t.size, &a, 35, p, s);
            kel_context ctx{};
            kel_datafmt sf{}, df{};
            sf.datatype = t.src_type;
            sf.maxlength = t.size;
            df.datatype = 16;
            df.maxlength = 35;
            df.precision = p;
            df.scale = s;
            int32_t rl = 0;
            const int32_t rt = t.typed(&ctx, &sf, raw, &df, &b, &rl);
            EXPECT_EQ(ro, rt == 1 ? rl : kel::oldnum::old_code(rt));
            if (rt == 1) {
                EXPECT_EQ(to_hex(reinterpret_cast<uint8_t *>(&a), 35), to_hex(reinterpret_cast<uint8_t *>(&b), 35));
            }

            kelnb_conv_ctx nctx{};
            nctx.options = KELNB_OPT_ROUND;
            kelnb_value src{};
            src.data = raw;
            src.len_bytes = t.size;
            kelnb_value dst{};
            dst.data = c.array;
            dst.precision = uint8_t(p);
            dst.scale = uint8_t(s);
            dst.maxlen_bytes = keln_num_getlen(p);
            const int32_t rn = t.nb(&nctx, &src, &dst);
            EXPECT_EQ(rn, rt);
            if (rn == 1) {
                EXPECT_EQ(to_hex(a.array, size_t(keln_num_getlen(p))), to_hex(c.array, size_t(keln_num_getlen(p))));
            }
        }
    }
}

// Between numerics, to text, and the text read back.
TEST(OldNumericParity, RescaleTextAndReadBack) {
    std::mt19937_64 rng(2126);
    for (int i = 0; i < 3000; ++i) {
        const kel_numeric n = random_num(rng);
        SCOPED_TRACE(to_hex(reinterpret_cast<const uint8_t *>(&n), 35));
        const int32_t p = 1 + int32_t(rng() % 77);
        const int32_t s = int32_t(rng() % (p + 1));

        kel_numeric a, b, c;
        std::memset(&a, 0xee, 35);
        std::memset(&b, 0xee, 35);
        std::memset(&c, 0xee, 35);
        const int32_t ro = kel_numtonum(&n, 35, &a, 35, p, s);
        kel_context ctx{};
        kel_datafmt sf{}, df{};
        sf.datatype = 16;
        df.datatype = 16;
        df.maxlength = 35;
        df.precision = p;
        df.scale = s;
        int32_t rl = 0;
        const int32_t rt = keln_numtonum(&ctx, &sf, &n, &df, &b, &rl);
        EXPECT_EQ(ro, rt == 1 ? rl : kel::oldnum::old_code(rt));
        EXPECT_EQ(to_hex(reinterpret_cast<uint8_t *>(&a), 35), to_hex(reinterpret_cast<uint8_t *>(&b), 35));
        kelnb_conv_ctx nctx{};
        kelnb_value src = nb_of(n);
        kelnb_value dst{};
        dst.data = c.array;
        dst.precision = uint8_t(p);
        dst.scale = uint8_t(s);
        dst.maxlen_bytes = keln_num_getlen(p);
        const int32_t rn = kelnb_numtonum(&nctx, &src, &dst);
        EXPECT_EQ(rn, rt);
        if (rn == 1 || rn == KEL_E_TRUNCATED) {
            EXPECT_EQ(to_hex(a.array, size_t(keln_num_getlen(p))), to_hex(c.array, size_t(keln_num_getlen(p))));
        }

        // The text: the older char form unbounded, the typed and no-bounds
        // ones with room to spare.
        char ot[96] = {}, tt[96] = {}, nt[96] = {};
        const int32_t on = kel_numtochar(&n, 35, ot, -1);
        df = kel_datafmt{};
        df.datatype = 0;
        df.maxlength = 90;
        rl = 0;
        ASSERT_EQ(keln_numtochar(&ctx, &sf, &n, &df, tt, &rl), 1);
        kelnb_value ndst{};
        ndst.data = reinterpret_cast<uint8_t *>(nt);
        ndst.maxlen_bytes = 90;
        ASSERT_EQ(kelnb_numtochar(&nctx, &src, &ndst), 1);
        ASSERT_EQ(on, rl);
        EXPECT_EQ(std::string(ot, size_t(on)), std::string(tt, size_t(rl)));
        EXPECT_EQ(std::string(ot, size_t(on)), std::string(nt, size_t(ndst.len_bytes)));

        // Read back at the source's own precision and scale: the same value.
        kel_numeric back;
        ASSERT_EQ(kel_mb_chartonum(ot, on, &back, 35, n.precision, n.scale, nullptr), 35) << std::string(ot, size_t(on));
        kelnb_value tsrc{};
        tsrc.data = reinterpret_cast<uint8_t *>(ot);
        tsrc.len_bytes = on;
        kel_numeric tback;
        kelnb_value tdst{};
        tdst.data = tback.array;
        tdst.precision = n.precision;
        tdst.scale = n.scale;
        tdst.maxlen_bytes = keln_num_getlen(n.precision);
        ASSERT_EQ(kelnb_chartonum(&nctx, &tsrc, &tdst), 1);
        const size_t used = size_t(keln_num_getlen(n.precision));
        EXPECT_EQ(to_hex(back.array, used), to_hex(tback.array, used));
        EXPECT_EQ(back.array[0] != 0, n.array[0] != 0 && kel__exctnume_intcmp(&src, 0) == 0);
    }
}

// The byte and varying forms and the bit beside their typed twins.  Where
// the rules differ it is data: the typed bintonum copies without filling
// and calls a short source -102 (the older one zero-fills and succeeds),
// and the older varying forms return the length word where the typed ones
// give the record's size, 258.
TEST(OldNumericParity, BytesVaryingFormsAndBit) {
    std::mt19937_64 rng(3126);
    kel_context ctx{};
    for (int i = 0; i < 2000; ++i) {
        const kel_numeric n = random_num(rng);
        SCOPED_TRACE(to_hex(reinterpret_cast<const uint8_t *>(&n), 35));
        kel_datafmt sf{}, df{};
        sf.datatype = 16;
        int32_t rl = 0;

        uint8_t ob[40], tb[40];
        std::memset(ob, 0xee, sizeof ob);
        std::memset(tb, 0xee, sizeof tb);
        EXPECT_EQ(kel_numtobin(&n, 35, ob, 33), 33);
        df.datatype = 1;
        df.maxlength = 33;
        EXPECT_EQ(keln_numtobin(&ctx, &sf, &n, &df, tb, &rl), 1);
        EXPECT_EQ(rl, 33);
        EXPECT_EQ(to_hex(ob, 40), to_hex(tb, 40));

        kel_varybin ov{};
        kel_varbinary tv{};
        EXPECT_EQ(kel_numtovarybin(&n, 35, &ov, 33), 33);
        df.datatype = 19;
        df.maxlength = 258;
        EXPECT_EQ(keln_numtovarbin(&ctx, &sf, &n, &df, &tv, &rl), 1);
        EXPECT_EQ(rl, 258);  // the typed twin counts the record
        EXPECT_EQ(ov.len, tv.len);
        EXPECT_EQ(to_hex(ov.array, 33), to_hex(tv.array, 33));

        kel_varychar oc{};
        kel_varchar tc{};
        const int32_t on = kel_numtovarychar(&n, 35, &oc, 100);
        df.datatype = 18;
        df.maxlength = 258;
        EXPECT_EQ(keln_numtovarchar(&ctx, &sf, &n, &df, &tc, &rl), 1);
        EXPECT_EQ(rl, 258);
        EXPECT_EQ(on, tc.len);
        EXPECT_EQ(oc.len, tc.len);
        EXPECT_EQ(std::string(oc.str, size_t(oc.len)), std::string(tc.str, size_t(tc.len)));

        // Raw bytes into a numeric: 33 bytes agree; fewer are zero-filled
        // here and reported short there.
        uint8_t raw[33];
        for (uint8_t &b : raw) b = uint8_t(rng());
        const int32_t k = (rng() & 1) ? 33 : 1 + int32_t(rng() % 32);
        kel_numeric a, b;
        std::memset(&a, 0xee, 35);
        std::memset(&b, 0xee, 35);
        EXPECT_EQ(kel_bintonum(raw, k, &a, 35, n.precision, n.scale), 35);
        kel_datafmt bsf{}, bdf{};
        bsf.datatype = 1;
        bsf.maxlength = k;
        bdf.datatype = 16;
        bdf.precision = n.precision;
        bdf.scale = n.scale;
        EXPECT_EQ(keln_bintonum(&ctx, &bsf, raw, &bdf, &b, &rl), k == 33 ? 1 : KEL_E_UNDERFLOW);
        EXPECT_EQ(to_hex(reinterpret_cast<uint8_t *>(&a), size_t(2 + k)), to_hex(reinterpret_cast<uint8_t *>(&b), size_t(2 + k)));
        for (int32_t j = k; j < 33; ++j) EXPECT_EQ(a.array[j], 0) << j;
    }
    // The bit into a numeric, against both twins.
    for (uint8_t bit : {uint8_t(0), uint8_t(1)}) {
        for (int32_t p : {1, 5, 40}) {
            kel_numeric a, b, c;
            std::memset(&a, 0xee, 35);
            std::memset(&b, 0xee, 35);
            std::memset(&c, 0xee, 35);
            EXPECT_EQ(kel_bittonum(&bit, 1, &a, 35, p, 0), 35);
            kel_datafmt sf{}, df{};
            sf.datatype = 11;
            sf.maxlength = 1;
            df.datatype = 16;
            df.precision = p;
            int32_t rl = 0;
            EXPECT_EQ(keln_bittonum(&ctx, &sf, &bit, &df, &b, &rl), 1);
            kelnb_conv_ctx nctx{};
            kelnb_value src{};
            src.data = &bit;
            src.len_bytes = 1;
            kelnb_value dst{};
            dst.data = c.array;
            dst.precision = uint8_t(p);
            dst.maxlen_bytes = keln_num_getlen(p);
            EXPECT_EQ(kelnb_bittonum(&nctx, &src, &dst), 1);
            const size_t used = size_t(keln_num_getlen(p));
            EXPECT_EQ(to_hex(a.array, used), to_hex(b.array, used));
            EXPECT_EQ(to_hex(a.array, used), to_hex(c.array, used));
        }
    }
}

// Text read at a smaller scale: the no-bounds twin reports the dropped
// fraction digits with -113, the older member with -1 (its only overflow
// code); otherwise they agree.
TEST(OldNumericParity, TextWithTooManyFractionDigits) {
    struct Row {
        const char *text;
        int32_t old_code;
        int32_t nb_code;
    };
    const Row rows[] = {
        {"1.25", 35, 1}, {"1.255", -1, KEL_E_TRUNCATED}, {"1.250", 35, 1}, {"-999.99", 35, 1},
        {"1000", -1, KEL_E_OVERFLOW}, {"1x", -3, KEL_E_SYNTAX}, {"2e1", 35, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        kel_numeric a{}, b{};
        EXPECT_EQ(kel_mb_chartonum(r.text, int32_t(std::strlen(r.text)), &a, 35, 5, 2, nullptr), r.old_code);
        kelnb_conv_ctx nctx{};
        kelnb_value src{};
        src.data = reinterpret_cast<uint8_t *>(const_cast<char *>(r.text));
        src.len_bytes = int32_t(std::strlen(r.text));
        kelnb_value dst{};
        dst.data = b.array;
        dst.precision = 5;
        dst.scale = 2;
        dst.maxlen_bytes = keln_num_getlen(5);
        EXPECT_EQ(kelnb_chartonum(&nctx, &src, &dst), r.nb_code);
        if (r.old_code == 35) {
            EXPECT_EQ(to_hex(a.array, 4), to_hex(b.array, 4));
        }
    }
}

}  // namespace
