// The older conversions to text: every member at the room boundaries of
// its form against the model of tools/mkoldtext_cases.py, the null-value
// rule, the length-word limits, and the values against the no-bounds
// twins over a seeded sweep.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kel_money.h"
#include "kel_nobounds.h"
#include "kel_oldconv.h"
#include "legacy/oldtext_cases.h"

namespace {

// Every member of the family, called through one shape (the no-point flag
// is dropped by the members that take none).
using Call = int32_t (*)(const void *, int32_t, void *, int32_t, int32_t);
struct Member {
    const char *name;
    Call call;
    bool flt;
};

#define OLDTEXT_CALL_PAIR(name) \
    [](const void *s, int32_t sl, void *d, int32_t dl, int32_t) { return name(s, sl, d, dl); }
#define OLDTEXT_CALL_FLTTEXT(name) \
    [](const void *s, int32_t sl, void *d, int32_t dl, int32_t np) { return name(s, sl, d, dl, np); }
#define OLDTEXT_IS_FLT_PAIR false
#define OLDTEXT_IS_FLT_FLTTEXT true

const std::vector<Member> &members() {
    static const std::vector<Member> all = {
#define KELOLD_TEXT_MEMBER(name, shape, ...) {#name, OLDTEXT_CALL_##shape(name), OLDTEXT_IS_FLT_##shape},
#include "legacy/kelold_members.def"
#undef KELOLD_TEXT_MEMBER
    };
    return all;
}

const Member *find(std::string_view name) {
    for (const Member &m : members())
        if (name == m.name) return &m;
    return nullptr;
}

std::string hex(const unsigned char *p, size_t n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
        s += i % 16 == 15 ? '\n' : ' ';
    }
    return s;
}

TEST(OldText, FamilyHasItsFortyEightMembers) { EXPECT_EQ(members().size(), 48u); }

// Each case: the source in a block of exactly its size (so that a read past
// it is seen by the address checker), a guard-filled destination, and the
// whole destination image compared afterwards; the source is unchanged.
TEST(OldText, RoomBoundariesOfEveryForm) {
    for (const OldTextCase &c : kOldTextCases) {
        SCOPED_TRACE(std::string(c.member) + " srclen " + std::to_string(c.srclen) + " dstlen " +
                     std::to_string(c.dstlen) + " nopoint " + std::to_string(c.nopoint));
        const Member *m = find(c.member);
        ASSERT_NE(m, nullptr);
        std::vector<unsigned char> src(c.src, c.src + c.src_bytes);
        unsigned char dst[kOldTextDstBytes];
        std::memset(dst, kOldTextGuard, sizeof dst);
        EXPECT_EQ(m->call(src.data(), c.srclen, dst, c.dstlen, c.nopoint), c.result);
        EXPECT_EQ(hex(dst, sizeof dst), hex(reinterpret_cast<const unsigned char *>(c.image), sizeof dst));
        EXPECT_EQ(std::memcmp(src.data(), c.src, size_t(c.src_bytes)), 0);
    }
}

// A null pointer, a srclen of 0 or below and a varying source whose length
// word is 0 are null values: 0, nothing written, whatever the room, in every
// build.
TEST(OldText, NullValuesWriteNothing) {
    const unsigned char zeros[16] = {};
    const unsigned char some[16] = {3, 0, 'a', 'b', 'c', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (const Member &m : members()) {
        SCOPED_TRACE(m.name);
        const bool vary = std::string_view(m.name).starts_with("kel_vary");
        for (int32_t dstlen : {-3, -1, 0, 1, 10}) {
            unsigned char dst[32];
            std::memset(dst, 0xA5, sizeof dst);
            EXPECT_EQ(m.call(nullptr, 8, dst, dstlen, 0), KEL_OLD_NULL);
            EXPECT_EQ(m.call(some, 0, dst, dstlen, 0), KEL_OLD_NULL);
            for (int32_t negative : {-1, -8, std::numeric_limits<int32_t>::min()})
                EXPECT_EQ(m.call(some, negative, dst, dstlen, 0), KEL_OLD_NULL) << negative;
            if (vary) {
                EXPECT_EQ(m.call(zeros, 8, dst, dstlen, 0), KEL_OLD_NULL);
            }
            for (unsigned char b : dst) ASSERT_EQ(b, 0xA5);
        }
    }
}

// The documented examples, as a caller reads them.
struct Example {
    const char *member;
    std::vector<unsigned char> src;
    int32_t dstlen;
    int32_t nopoint;
    std::string text;  // bytes written from offset 0 (varychar: after the word)
    int32_t result;
};

template <class T>
std::vector<unsigned char> image(T v) {
    std::vector<unsigned char> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

std::vector<unsigned char> money(int64_t count) {
    const int32_t hi = int32_t(count >> 32);
    const uint32_t lo = uint32_t(uint64_t(count));
    std::vector<unsigned char> b(8);
    std::memcpy(b.data(), &hi, 4);
    std::memcpy(b.data() + 4, &lo, 4);
    return b;
}

TEST(OldText, ExamplesReadAsTheyAreTold) {
    using namespace std::string_literals;
    const std::vector<Example> ex = {
        {"kel_i4tochar", image(int32_t(-123)), 6, 0, "-123  ", 4},
        {"kel_i4tochar", image(int32_t(-123)), 3, 0, "*  ", -1},
        {"kel_i4tochar", image(int32_t(-123)), -1, 0, "-123", 4},
        {"kel_i1tostring", {200}, 4, 0, "200\0"s, 3},
        {"kel_i1tostring", {200}, 3, 0, "* \0"s, -1},
        {"kel_bittochar", {200}, 2, 0, "*", -1},
        {"kel_flt8tochar", image(0.5), -1, 0, ".5", 2},
        {"kel_flt8tochar", image(3.0), -1, 0, "3.0", 3},
        {"kel_flt8tochar", image(3.0), -1, 1, "3", 1},
        {"kel_flt8tochar", image(1e20), -1, 0, "1e+20", 5},
        {"kel_flt8tostring", image(1e20), 0, 0, "1.0e+20\0"s, 7},
        {"kel_flt8tostring", image(-0.5), 0, 0, "-0.5\0"s, 4},
        {"kel_flt8tostring", image(std::numeric_limits<double>::infinity()), 0, 0, "inf\0"s, 3},
        {"kel_flt8tochar", image(-std::numeric_limits<double>::infinity()), -1, 0, "-inf", 4},
        {"kel_flt8tontbstring", image(std::nan("")), 0, 0, "nan\0"s, 3},
        {"kel_flt8tontbstring", image(-std::nan("")), 0, 0, "nan\0"s, 3},
        {"kel_flt8tostring", image(1.0), -5, 0, "", -3},
        {"kel_moneytochar", money(12345678), 10, 0, "1234.57   ", 7},
        {"kel_moneytochar", money(12345678), 5, 0, "", -1},
        {"kel_moneytostring", money(10000), 4, 0, "", -1},
        {"kel_moneytostring", money(10000), 5, 0, "1.00\0"s, 4},
        {"kel_moneytochar", money(-50), -1, 0, "-0.01", 5},
        {"kel_bintochar", {0xAB, 0x01}, -1, 0, "ab01", 4},
        {"kel_bintontbstring", {0xAB, 0x01}, 4, 0, "ab\0"s, -1},
        {"kel_bintostring", {0xAB, 0x01}, 1, 0, "\0"s, -1},
        {"kel_i4tontbstring", image(int32_t(5)), 1, 0, "\0"s, -1},
        {"kel_chartontbstring", {'a', 'b', ' ', ' '}, 0, 0, "ab\0"s, 2},
    };
    for (const Example &e : ex) {
        SCOPED_TRACE(std::string(e.member) + " dstlen " + std::to_string(e.dstlen));
        const Member *m = find(e.member);
        ASSERT_NE(m, nullptr);
        char dst[32];
        std::memset(dst, 0x5A, sizeof dst);
        EXPECT_EQ(m->call(e.src.data(), int32_t(e.src.size()), dst, e.dstlen, e.nopoint), e.result);
        EXPECT_EQ(std::string(dst, e.text.size()), e.text);
        EXPECT_EQ(dst[e.text.size()], 0x5A) << "a byte past the text was written";
    }
    // varychar: 123.25 into 4 bytes stores the word 1 and "*".
    unsigned char v[8];
    std::memset(v, 0x5A, sizeof v);
    const double x = 123.25;
    EXPECT_EQ(kel_flt8tovarychar(&x, 8, v, 4, 0), -1);
    int16_t w;
    std::memcpy(&w, v, 2);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(v[2], '*');
    EXPECT_EQ(v[3], 0x5A);
}

// No length word written holds more than 32767: a longer text is cut
// there and reported, and not one byte goes past the word's count.
TEST(OldText, LengthWordsStopAt32767) {
    std::vector<char> text(40000, 'q');
    std::vector<unsigned char> dst(2 + 40000, 0xA5);
    EXPECT_EQ(kel_chartovarychar(text.data(), 40000, dst.data(), -1), KEL_OLD_OVERFLOW);
    int16_t w;
    std::memcpy(&w, dst.data(), 2);
    EXPECT_EQ(w, KEL_VARY_MAXLEN);
    EXPECT_EQ(dst[2 + KEL_VARY_MAXLEN - 1], 'q');
    EXPECT_EQ(dst[2 + KEL_VARY_MAXLEN], 0xA5);

    std::vector<unsigned char> bytes(20000, 0x3c);
    std::fill(dst.begin(), dst.end(), 0xA5);
    EXPECT_EQ(kel_bintovarychar(bytes.data(), 20000, dst.data(), 0), KEL_OLD_OVERFLOW);
    std::memcpy(&w, dst.data(), 2);
    EXPECT_EQ(w, KEL_VARY_MAXLEN - 1);  // whole pairs only
    EXPECT_EQ(dst[2 + KEL_VARY_MAXLEN - 2], 'c');
    EXPECT_EQ(dst[2 + KEL_VARY_MAXLEN - 1], 0xA5);

    // Exactly 32767 text bytes fit whole.
    std::fill(dst.begin(), dst.end(), 0xA5);
    EXPECT_EQ(kel_chartovarychar(text.data(), KEL_VARY_MAXLEN, dst.data(), -1), KEL_VARY_MAXLEN);
}

// ---- The values against the no-bounds twins ------------------------------

// The no-bounds member's text of the same source, unbounded and unflagged.
std::string nb_text(int32_t (*fn)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *),
                    const void *src, int32_t len) {
    kelnb_conv_ctx ctx{};
    unsigned char in[16] = {};
    std::memcpy(in, src, size_t(len));
    kelnb_value s{};
    s.data = in;
    s.len_bytes = len;
    s.maxlen_bytes = len;
    unsigned char out[128] = {};
    kelnb_value d{};
    d.data = out;
    d.maxlen_bytes = int32_t(sizeof out);
    EXPECT_EQ(fn(&ctx, &s, &d), 1);
    return std::string(reinterpret_cast<char *>(out), size_t(d.len_bytes));
}

std::string old_text(int32_t (*fn)(const void *, int32_t, void *, int32_t), const void *src, int32_t len) {
    char out[128];
    const int32_t n = fn(src, len, out, -1);
    EXPECT_GT(n, 0);
    return std::string(out, size_t(n > 0 ? n : 0));
}

// The one difference the older interface has by design: a negative zero
// keeps the sign "%.17g" writes for it, where the no-bounds text is "0.0".
struct FltDifference {
    double value;
    const char *old_text;
    const char *nb_text;
};
constexpr FltDifference kFltDifferences[] = {{-0.0, "-0.0", "0.0"}};

TEST(OldText, ValuesMatchTheNoBoundsTwins) {
    std::mt19937_64 rng(24122);
    for (int i = 0; i < 4000; ++i) {
        const auto bits = rng();
        const int32_t i4 = int32_t(uint32_t(bits));
        EXPECT_EQ(old_text(kel_i4tochar, &i4, 4), nb_text(kelnb_i4tochar, &i4, 4));
        const int16_t i2 = int16_t(bits >> 16);
        EXPECT_EQ(old_text(kel_i2tochar, &i2, 2), nb_text(kelnb_i2tochar, &i2, 2));
        const uint8_t i1 = uint8_t(bits >> 40);
        EXPECT_EQ(old_text(kel_i1tochar, &i1, 1), nb_text(kelnb_i1tochar, &i1, 1));

        // Doubles of every magnitude and plain decimals.
        double d;
        if (i % 2 == 0) {
            std::memcpy(&d, &bits, 8);
        } else {
            d = double(int64_t(bits % 2000001) - 1000000) / 1000.0;
        }
        if (d == 0) d = 0.0;
        char out[64];
        const int32_t n = kel_flt8tochar(&d, 8, out, -1, 0);
        ASSERT_GT(n, 0);
        const std::string nb = nb_text(kelnb_flt8tochar, &d, 8);
        if (std::isnan(d))
            EXPECT_EQ(std::string(out, size_t(n)), "nan");  // every NaN, whatever its sign
        else
            EXPECT_EQ(std::string(out, size_t(n)), nb) << d;
        float f = float(d);
        if (f == 0) f = 0.0f;  // a tiny double narrows to a signed zero: see kFltDifferences
        EXPECT_EQ(old_text([](const void *s, int32_t l, void *o, int32_t dl) { return kel_flt4tochar(s, l, o, dl, 0); },
                           &f, 4),
                  std::isnan(f) ? std::string("nan") : nb_text(kelnb_flt4tochar, &f, 4));

        // Money of every size, and 4-byte money.
        const int64_t count = int64_t(bits);
        const auto m = money(count);
        EXPECT_EQ(old_text(kel_moneytochar, m.data(), 8), nb_text(kelnb_moneytochar, m.data(), 8));
        const int32_t m4 = int32_t(uint32_t(bits >> 7));
        EXPECT_EQ(old_text(kel_mny4tochar, &m4, 4), nb_text(kelnb_mny4tochar, &m4, 4));
    }
    for (const FltDifference &c : kFltDifferences) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(old_text([](const void *s, int32_t l, void *o, int32_t dl) { return kel_flt8tochar(s, l, o, dl, 0); },
                           &c.value, 8),
                  c.old_text);
        EXPECT_EQ(nb_text(kelnb_flt8tochar, &c.value, 8), c.nb_text);
    }
}

}  // namespace
