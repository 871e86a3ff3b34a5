// Money text: the formatter (options, rounding, grouping, room), the digit
// extraction pair, and the reader in the built-in, Shift-JIS and a bent
// two-byte character set.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kel_charset_fixture.h"
#include "kel_money.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int32_t G = KEL_MNY_GROUP;

kel_mny mny(int64_t count) {
    const auto bits = static_cast<uint64_t>(count);
    return kel_mny{static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)), static_cast<uint32_t>(bits)};
}

int64_t count(const kel_mny &m) { return static_cast<int64_t>((uint64_t(uint32_t(m.high)) << 32) | m.low); }

// Formats into a buffer of exactly `size` bytes that sits between guard
// bytes; returns the text, or "<null>", and checks the guards.
std::string to_text(int64_t value, int32_t options, int32_t size) {
    std::vector<char> mem(size_t(size) + 16, '#');
    char *buf = mem.data() + 8;
    const kel_mny m = mny(value);
    const char *p = kel__mnytochar(&m, buf, size, options);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(mem[size_t(i)], '#') << "written before the buffer";
        EXPECT_EQ(mem[mem.size() - 1 - size_t(i)], '#') << "written after the buffer";
    }
    if (p == nullptr) return "<null>";
    EXPECT_TRUE(p >= buf && p < buf + size);
    return std::string(p, static_cast<const char *>(buf + size));
}

TEST(MoneyText, Format) {
    struct Case { int n; int64_t value; int32_t options; const char *text; };
    const Case cases[] = {
        {1, -12345678910, G | KEL_MNY_DECIMALS(2), "-1,234,567.89"},
        {2, 1234560000, G | KEL_MNY_DECIMALS(2), "123,456.00"},   // no leading comma
        {3, -1234560000, G | KEL_MNY_DECIMALS(2), "-123,456.00"},
        {4, 5000, KEL_MNY_DECIMALS(0), "0.50"},                   // 0 decimals means 2
        {5, 50, KEL_MNY_DECIMALS(2), "0.01"},                     // half up
        {6, -50, KEL_MNY_DECIMALS(2), "-0.01"},                   // half away from zero
        {7, 49, KEL_MNY_DECIMALS(2), "0.00"},
        {8, -49, KEL_MNY_DECIMALS(2), "-0.00"},
        {9, 12346, KEL_MNY_DECIMALS(4), "1.2346"},
        {10, 12345, KEL_MNY_DECIMALS(9), "1.2345"},               // above 4 prints 4
        {11, 12345, KEL_MNY_DECIMALS(1), "1.2"},
        {12, 99999, KEL_MNY_DECIMALS(1), "10.0"},                 // rounding carries
        {13, kMax, G | KEL_MNY_DECIMALS(4), "922,337,203,685,477.5807"},
        {14, kMin, G | KEL_MNY_DECIMALS(4), "-922,337,203,685,477.5808"},
        {15, kMin, KEL_MNY_DECIMALS(2), "-922337203685477.58"},
        {16, kMax, KEL_MNY_DECIMALS(1), "922337203685477.6"},
        {17, 12345670000, 2 | KEL_MNY_DECIMALS(2), "1234567.00"},  // low byte 2: no grouping
        {18, 12345670000, -1, "1234567.0000"},                      // low byte 255; decimals above 4
        {19, 0, 0, "0.00"},
        {20, 9990000, G, "999.00"},
        {21, 10000000, G | KEL_MNY_DECIMALS(3), "1,000.000"},
    };
    for (const Case &c : cases) {
        const auto len = int32_t(std::strlen(c.text));
        EXPECT_EQ(to_text(c.value, c.options, len), c.text) << "case " << c.n;      // exact fit
        EXPECT_EQ(to_text(c.value, c.options, len + 5), c.text) << "case " << c.n;  // right-aligned
        EXPECT_EQ(to_text(c.value, c.options, len - 1), "<null>") << "case " << c.n;
    }
    EXPECT_EQ(to_text(1, 0, 0), "<null>");
    EXPECT_EQ(to_text(1, 0, -3), "<null>");
}

TEST(MoneyText, FormatGroupingBlankAndPartialWrite) {
    // The comma that would stand before a full leading group is a blank just
    // outside the text; a negative value's sign takes its place.
    char buf[12];
    std::memset(buf, '#', sizeof buf);
    kel_mny m = mny(1234560000);
    const char *p = kel__mnytochar(&m, buf, 12, G);
    ASSERT_EQ(p, buf + 2);
    EXPECT_EQ(std::string(buf, 12), "# 123,456.00");
    // Running out of room leaves what was written in the buffer.
    std::memset(buf, '#', sizeof buf);
    m = mny(12345678910);
    EXPECT_EQ(kel__mnytochar(&m, buf, 8, G), nullptr);
    EXPECT_EQ(std::string(buf, 8), "4,567.89");
}

// Reads `text` (its bytes copied into an exact-size buffer, so that a read
// past the length is caught by the sanitizers).
struct Read { int32_t code; int64_t count; };
Read read(const std::string &text, const kel_char_attrib *attr = nullptr) {
    std::vector<char> copy(text.begin(), text.end());
    kel_mny m = mny(777);
    const int32_t code = kel__mnyfromchar_mb(&m, copy.empty() ? nullptr : copy.data(),
                                             int32_t(copy.size()), 0, attr);
    return {code, count(m)};
}

TEST(MoneyText, ParseBuiltin) {
    struct Case { int n; const char *text; int32_t code; int64_t count; };
    const Case cases[] = {
        {1, "$1,234.56", 0, 12345600},
        {2, "12,34,567", 2, -1},
        {3, "1,2345", 0, 123450000},
        {4, "1.23456", 0, 12346},                    // fifth decimal rounds up
        {5, "1.23454", 0, 12345},
        {6, "-1.23455", 0, -12346},                  // half away from zero
        {7, "1.234549999", 0, 12345},                // only the fifth decimal counts
        {8, "-922337203685477.5808", 0, kMin},
        {9, "922337203685477.5808", 1, -1},
        {10, "922337203685477.5807", 0, kMax},
        {11, "922337203685478", 1, -1},
        {12, "-922337203685477.58075", 0, kMin},     // rounds to the smallest value
        {13, "922337203685477.58075", 1, -1},
        {14, "-922337203685477.58085", 1, -1},
        {15, "-922337203685477.58", 0, kMin + 8},
        {16, "-922337203685477.58081", 0, kMin},      // rounds to the smallest value
        {17, "-922337203685477.59", 1, -1},
        {18, "99999999999999999999999", 1, -1},
        {19, "12   ", 0, 120000},
        {20, "12\t\n", 0, 120000},                   // any white space after the number
        {21, "12a", 2, -1},
        {22, "12 3", 2, -1},
        {23, "\t12", 2, -1},                         // before the number only blanks
        {24, "$$12", 2, -1},
        {25, "+-1", 2, -1},
        {26, " - $ 12.5", 0, -125000},               // blanks, sign, currency in any order
        {27, "$-12", 0, -120000},
        {28, "12$", 2, -1},
        {29, "", 0, 0},
        {30, "    ", 0, 0},
        {31, "1234567,890", 0, 12345678900000},      // a first comma may follow seven digits
        {32, "1234,567", 2, -1},
        {33, "1,234,567.891", 0, 12345678910},
        {34, "1.2.3", 2, -1},
        {35, ".5", 0, 5000},
        {36, "+0.0001", 0, 1},
        {37, "1,23", 0, 1230000},                    // the digits after the last comma are not counted
        {38, "1x", 2, -1},
    };
    for (const Case &c : cases) {
        const Read r = read(c.text);
        EXPECT_EQ(r.code, c.code) << "case " << c.n;
        if (c.code == 0) {
            EXPECT_EQ(r.count, c.count) << "case " << c.n;
        }
        const Read e = read(c.text, kel_get_charattrib());  // the same descriptor, given
        EXPECT_EQ(e.code, r.code) << "case " << c.n;
        EXPECT_EQ(e.count, r.count) << "case " << c.n;
    }
    // The length delimits the text; a NUL inside it is no white space.
    EXPECT_EQ(read(std::string("12\0", 3)).code, 2);
    kel_mny m = mny(5);
    EXPECT_EQ(kel__mnyfromchar_mb(&m, "123", 2, 0, nullptr), 0);
    EXPECT_EQ(count(m), 120000);
    EXPECT_EQ(kel__mnyfromchar_mb(&m, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(count(m), 0);
    // Overflow reports at once, leaving the digits read so far.
    EXPECT_EQ(kel__mnyfromchar_mb(&m, "92233720368547758079x", 21, 0, nullptr), 1);
    EXPECT_EQ(count(m), kMax);
}

TEST(MoneyText, ParseShiftJis) {
    const kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    struct Case { int n; std::string text; int32_t code; int64_t count; };
    const std::string yen = "\x81\x8f", dollar = "\x81\x90", comma = "\x81\x43", point = "\x81\x44";
    const std::string one = "\x82\x50", two = "\x82\x51", three = "\x82\x52", five = "\x82\x54";
    const Case cases[] = {
        {1, kel_fixture::kSjis_fw_minus_123, 0, -1230000},
        {2, kel_fixture::kSjis_fw_plus_7, 0, 70000},
        {3, kel_fixture::kSjis_fw_blank_42_blank, 0, 420000},      // ideographic blanks
        {4, yen + one + comma + two + three + five + point + five, 0, 12355000},
        {5, dollar + "-" + one + "." + two, 0, -12000},              // full and half width mixed
        {6, yen + yen + one, 2, -1},
        {7, yen + dollar + one, 2, -1},                              // two currency signs
        {8, kel_fixture::kSjis_fw_letters, 2, -1},
        {9, kel_fixture::kSjis_kanji_digits, 2, -1},
        {10, kel_fixture::kSjis_fw_int64_max, 1, -1},
        {11, one + two + "\x82", 2, -1},                             // a character cut by the end
        {12, "\x82", 2, -1},
        {13, one + "\x81\x40\x81", 2, -1},                           // cut inside the trailing blanks
        {14, "-922337203685477.5808", 0, kMin},
    };
    for (const Case &c : cases) {
        const Read r = read(c.text, sjis.get());
        EXPECT_EQ(r.code, c.code) << "case " << c.n;
        if (c.code == 0) {
            EXPECT_EQ(r.count, c.count) << "case " << c.n;
        }
    }
}

TEST(MoneyText, ParseBentLengthTable) {
    // A length table may claim 0 bytes (taken as 1) or more than the text
    // has left (the character is cut): the reader stays inside the text.
    kel_test::ToyDescriptor toy;
    toy.lentable['5'] = 0x10;
    toy.lentable['9'] = 0x1F;
    EXPECT_EQ(read("15", toy.get()).code, 0);
    EXPECT_EQ(read("15", toy.get()).count, 150000);
    EXPECT_EQ(read("19", toy.get()).code, 2);
    EXPECT_EQ(read("9", toy.get()).code, 2);
    // A two-byte character whose lead row points at no page is judged by
    // the lead row itself.
    toy.set_row(0, 0x81, 7, 7, 0x01, KEL_TM_LEAD);
    EXPECT_EQ(read("1\x81\x41", toy.get()).code, 2);
}

TEST(MoneyText, RoundTrip) {
    const int64_t values[] = {0, 1, -1, 9999, -10000, 12345678910, -98765432109876, kMax, kMin, kMin + 1};
    for (const int64_t v : values) {
        for (const int32_t options : {KEL_MNY_DECIMALS(4), G | KEL_MNY_DECIMALS(4)}) {
            char buf[40];
            kel_mny m = mny(v);
            const char *p = kel__mnytochar(&m, buf, sizeof buf, options);
            ASSERT_NE(p, nullptr);
            kel_mny back = mny(5);
            EXPECT_EQ(kel__mnyfromchar_mb(&back, p, int32_t(static_cast<const char *>(buf + sizeof buf) - p), 0, nullptr), 0) << v;
            EXPECT_EQ(count(back), v);
        }
    }
}

TEST(MoneyText, DigitExtraction) {
    kel_mny m = mny(-1234567);  // -123.4567
    EXPECT_EQ(keln_mnyinit(&m, 2), -1);
    EXPECT_EQ(count(m), 12346);
    std::string digits;
    std::vector<int32_t> more;
    char d = 0;
    int32_t r;
    do {
        r = keln_mnyndigit(&m, &d);
        digits += d;
        more.push_back(r);
    } while (r == 1);
    EXPECT_EQ(digits, "64321");
    EXPECT_EQ(more, (std::vector<int32_t>{1, 1, 1, 1, 0}));

    struct Case { int n; int64_t value; int32_t digits; int32_t result; int64_t after; };
    const Case cases[] = {
        {1, kMin, 0, -1, kMin},                 // no magnitude fits: left as it was
        {2, kMin, 1, -1, 922337203685477581},   // ...5808 / 10, rounded up
        {3, kMax, 19, 0, 1},
        {4, kMax, 20, 0, 0},
        {5, kMax, 1000, 0, 0},
        {6, 12345, -3, 0, 12345},
        {7, -5, 1, -1, 1},
        {8, -4, 1, -1, 0},
        {9, 0, 4, 0, 0},
    };
    for (const Case &c : cases) {
        kel_mny v = mny(c.value);
        EXPECT_EQ(kel__mnyinit_trim(&v, c.digits), c.result) << "case " << c.n;
        EXPECT_EQ(count(v), c.after) << "case " << c.n;
    }
    // A negative value gives the digits of its magnitude.
    m = mny(kMin);
    digits.clear();
    while (kel__mnyndigit(&m, &d) == 1) digits += d;
    digits += d;
    EXPECT_EQ(digits, "8085774586302733229");
    m = mny(0);
    EXPECT_EQ(keln_mnyndigit(&m, &d), 0);
    EXPECT_EQ(d, '0');
}

}  // namespace
