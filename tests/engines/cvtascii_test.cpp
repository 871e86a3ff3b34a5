// Folding number text to ASCII: single-byte sets with and without a
// to-ASCII map, full-width Shift-JIS text, the room and the source length
// as hard bounds, and a character cut by the end of the source.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "kel_charset_fixture.h"
#include "kel_numtext.h"

namespace {

struct Case {
    int n;
    std::string src;
    int32_t room;
    std::string out;
};

void check(const Case *cases, size_t count, const kel_char_attrib *attr) {
    for (size_t i = 0; i < count; ++i) {
        const Case &c = cases[i];
        std::unique_ptr<char[]> src(new char[c.src.empty() ? 1 : c.src.size()]);
        std::memcpy(src.get(), c.src.data(), c.src.size());
        std::string dst(size_t(c.room > 0 ? c.room : 0) + 4, '#');
        const int32_t n = kel__conv2ascii(src.get(), int32_t(c.src.size()), dst.data(), c.room, attr);
        ASSERT_GE(n, 0) << c.n;
        EXPECT_EQ(dst.substr(0, size_t(n)), c.out) << "case " << c.n;
        EXPECT_EQ(dst.substr(size_t(n)), std::string(dst.size() - size_t(n), '#')) << "case " << c.n;
    }
}

TEST(Conv2Ascii, BuiltinDescriptorFoldsToLowerCase) {
    const Case cases[] = {
        {1, "1E5", 1024, "1e5"},
        {2, "-12.5", 1024, "-12.5"},
        {3, "", 1024, ""},
        {4, "123", 0, ""},
        {5, "12345", 3, "123"},
        {6, "\x82\x90", 8, "\x82\x82"},  // e acute and E acute fold to e acute
    };
    check(cases, std::size(cases), kel_get_charattrib());
    char dst[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(kel__conv2ascii("12", -3, dst, 4, kel_get_charattrib()), 0);
    EXPECT_EQ(dst[0], '#');
}

TEST(Conv2Ascii, IdentityMapCopiesByteForByte) {
    kel_test::ToyDescriptor toy;
    uint8_t map[256] = {};
    for (int b = 1; b < 128; ++b) map[b] = uint8_t(b);
    toy.attr.lentable = nullptr;
    toy.attr.toascii = map;
    const Case cases[] = {{1, "+1.5E-3", 64, "+1.5E-3"}};
    check(cases, std::size(cases), toy.get());
}

TEST(Conv2Ascii, ShiftJisFullWidthForms) {
    namespace fx = kel_fixture;
    kel_test::SjisDescriptor sjis;
    const std::string minus123 = fx::kSjis_fw_minus_123;
    const Case cases[] = {
        {1, minus123, 1024, "-123"},
        {2, fx::kSjis_fw_blank_42_blank, 1024, " 42 "},
        {3, fx::kSjis_fw_letters, 1024, "abcABC"},
        {4, fx::kSjis_kanji_digits, 1024, fx::kSjis_kanji_digits},  // no equivalent: bytes kept
        {5, minus123, 2, "-1"},
        {6, fx::kSjis_kanji_digits, 3, "\x90\x94"},                 // the second kanji does not fit
        {7, fx::kSjis_kanji_digits, 1, ""},
        {8, minus123.substr(0, 7), 1024, "-12\x82"},                // a cut last character
        {9, minus123.substr(0, 7), 3, "-12"},
        {10, std::string("\x81\x7b") + "5", 1024, "+5"},
    };
    check(cases, std::size(cases), sjis.get());
}

TEST(Conv2Ascii, InPlace) {
    kel_test::SjisDescriptor sjis;
    std::string buf = kel_fixture::kSjis_fw_minus_123;
    const int32_t n = kel__conv2ascii(buf.data(), int32_t(buf.size()), buf.data(), int32_t(buf.size()), sjis.get());
    EXPECT_EQ(buf.substr(0, size_t(n)), "-123");
}

TEST(Conv2AsciiDeathTest, NullDescriptorIsAProgrammingError) {
    char dst[8];
    EXPECT_DEATH(kel__conv2ascii("1", 1, dst, 8, nullptr), "cvtascii");
}

}  // namespace
