// The text-to-integer readers: signs and blanks, empty text, syntax errors
// and what they leave, overflow at every width, the narrow readers' range
// tests, and full-width Shift-JIS digits, signs and blanks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kel_charset_fixture.h"
#include "kel_numtext.h"

namespace {

enum Reader { I1, I2, UI2, I4, I8, UI4, UI8 };

// Runs one reader on an exact-size copy of the text; the value comes back
// as decimal text so that every width compares alike.
struct Outcome {
    int32_t rc;
    std::string value;
};

// One reader into a destination that starts at 77, so that what a reader
// leaves (or does not touch) shows in the value.
template <class T>
Outcome read_with(int32_t (*reader)(const char *, int32_t, T *, const kel_char_attrib *), const char *text,
                  int32_t len, const kel_char_attrib *attr) {
    T v = 77;
    const int32_t rc = reader(text, len, &v, attr);
    return {rc, std::to_string(v)};
}

Outcome run(Reader r, const std::string &s, const kel_char_attrib *attr, int32_t len = INT32_MIN) {
    std::unique_ptr<char[]> text(new char[s.empty() ? 1 : s.size()]);
    std::memcpy(text.get(), s.data(), s.size());
    if (len == INT32_MIN) len = int32_t(s.size());  // the whole text
    switch (r) {
    case I1: return read_with(kel__chtoi1_mb, text.get(), len, attr);
    case I2: return read_with(kel__chtoi2_mb, text.get(), len, attr);
    case UI2: return read_with(kel__chtoui2_mb, text.get(), len, attr);
    case I4: return read_with(kel__chtoi4_mb, text.get(), len, attr);
    case I8: return read_with(kel__chtoi8_mb, text.get(), len, attr);
    case UI4: return read_with(kel__chtoui4_mb, text.get(), len, attr);
    case UI8: return read_with(kel__chtoui8_mb, text.get(), len, attr);
    }
    return {99, ""};
}

struct Case {
    int n;
    Reader reader;
    std::string text;
    int32_t rc;
    std::string value;
};

void check(const Case *cases, size_t count, const kel_char_attrib *attr) {
    for (size_t i = 0; i < count; ++i) {
        const Case &c = cases[i];
        const Outcome o = run(c.reader, c.text, attr);
        EXPECT_EQ(o.rc, c.rc) << "case " << c.n;
        EXPECT_EQ(o.value, c.value) << "case " << c.n;
    }
}

const Case kSignsAndBlanks[] = {
    {1, I4, "  -12  ", 4, "-12"},
    {2, I4, "- 12", 4, "-12"},
    {3, I4, "+7", 4, "7"},
    {4, I4, "", 0, "0"},
    {5, I4, "   ", 4, "0"},
    {6, I4, "-", 4, "0"},
    {7, I4, "+ ", 4, "0"},
    {8, I4, "007", 4, "7"},
    {9, UI4, "+ 42 ", 4, "42"},
    {10, I8, " -0 ", 4, "0"},
    {11, UI8, "0", 4, "0"},
    {12, I1, "255", 4, "255"},
    {13, I2, "-32768", 4, "-32768"},
    {14, UI2, "65535", 4, "65535"},
    {15, UI2, "", 0, "0"},
};

const Case kSyntax[] = {
    {1, I4, "--5", -2, "0"},
    {2, I4, "+-5", -2, "0"},
    {3, I4, "- -5", -2, "0"},
    {4, I4, "5-", -2, "5"},
    {5, I4, "1 2", -2, "1"},
    {6, I4, "0x10", -2, "0"},
    {7, I4, "\t5", -2, "0"},
    {8, I4, "5\t", -2, "5"},
    {9, I4, std::string("1\0", 2), -2, "1"},
    {10, I4, "12a", -2, "12"},
    {11, I8, "++1", -2, "0"},
    {12, I8, "-9x", -2, "-9"},
    {13, UI4, "-0", -2, "0"},
    {14, UI4, "++3", -2, "0"},
    {15, UI4, "3+", -2, "3"},
    {16, UI8, "-1", -2, "0"},
    {17, UI8, " 18 x", -2, "18"},
    {18, I1, "1 2", -2, "0"},
    {19, I2, "--1", -2, "0"},
    {20, UI2, "-1", -2, "0"},
    {21, I4, "\xef\xbc\x91", -2, "0"},  // multibyte text under a single-byte set
};

const Case kRange[] = {
    {1, I4, "2147483647", 4, "2147483647"},
    {2, I4, "-2147483648", 4, "-2147483648"},
    {3, I4, "2147483648", -1, "2147483640"},
    {4, I4, "-2147483649", -1, "-2147483640"},
    {5, I4, "99999999999", -1, "999999999"},
    {6, I4, "-99999999999", -1, "-999999999"},
    {7, I4, "21474836470", -1, "2147483647"},
    {8, I8, "9223372036854775807", 4, "9223372036854775807"},
    {9, I8, "-9223372036854775808", 4, "-9223372036854775808"},
    {10, I8, "9223372036854775808", -1, "9223372036854775807"},
    {11, I8, "-9223372036854775809", -1, "-9223372036854775808"},
    {12, I8, "-99999999999999999999", -1, "-9223372036854775808"},
    {13, UI4, "4294967295", 4, "4294967295"},
    {14, UI4, "4294967296", -1, "4294967295"},
    {15, UI4, "99999999999", -1, "4294967295"},
    {16, UI8, "18446744073709551615", 4, "18446744073709551615"},
    {17, UI8, "18446744073709551616", -1, "18446744073709551615"},
    {18, UI8, "184467440737095516150", -1, "18446744073709551615"},
    {19, I1, "256", -1, "0"},
    {20, I1, "300", -1, "44"},
    {21, I1, "-1", -1, "255"},
    {22, I1, "2147483648", -1, "0"},  // the 32-bit read overflowed
    {23, I2, "40000", -1, "-25536"},
    {24, I2, "32767", 4, "32767"},
    {25, I2, "-32769", -1, "32767"},
    {26, UI2, "70000", -1, "4464"},
    {27, UI2, "65536", -1, "0"},
    {28, UI2, "4294967296", -1, "0"},
};

TEST(TextToInteger, SignsBlanksAndEmptyText) { check(kSignsAndBlanks, std::size(kSignsAndBlanks), nullptr); }

TEST(TextToInteger, SyntaxErrorsAndWhatTheyLeave) { check(kSyntax, std::size(kSyntax), nullptr); }

TEST(TextToInteger, OutOfRangeAtEveryWidth) { check(kRange, std::size(kRange), nullptr); }

TEST(TextToInteger, NegativeLengthIsEmpty) {
    const Outcome o = run(I8, "123", nullptr, -5);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.value, "0");
    // The length bounds the text: only "12" is read.
    const Outcome p = run(I4, "123", nullptr, 2);
    EXPECT_EQ(p.rc, 4);
    EXPECT_EQ(p.value, "12");
}

TEST(TextToInteger, SameResultsThroughTheMultibytePath) {
    // Every ASCII case reads alike when stepped by characters of a
    // double-byte set.
    kel_test::SjisDescriptor sjis;
    check(kSignsAndBlanks, std::size(kSignsAndBlanks), sjis.get());
    check(kRange, std::size(kRange), sjis.get());
    check(kSyntax, std::size(kSyntax) - 1, sjis.get());
}

TEST(TextToInteger, FullWidthShiftJis) {
    namespace fx = kel_fixture;
    kel_test::SjisDescriptor sjis;
    const std::string fw_cut = std::string(fx::kSjis_fw_minus_123).substr(0, 7);  // last digit cut
    const Case cases[] = {
        {1, I4, fx::kSjis_fw_minus_123, 4, "-123"},
        {2, I4, fx::kSjis_fw_plus_7, 4, "7"},
        {3, I4, fx::kSjis_fw_blank_42_blank, 4, "42"},
        {4, I4, fx::kSjis_fw_mixed_digits, 4, "123"},
        {5, I8, fx::kSjis_fw_int64_max, 4, "9223372036854775807"},
        {6, I8, fx::kSjis_fw_int64_min, 4, "-9223372036854775808"},
        {7, UI4, fx::kSjis_fw_uint32_over, -1, "4294967295"},
        {8, I4, fx::kSjis_kanji_digits, -2, "0"},
        {9, I4, fw_cut, -2, "-12"},
        {10, UI4, fx::kSjis_fw_minus_123, -2, "0"},
        {11, I2, fx::kSjis_fw_minus_123, 4, "-123"},
        {12, I4, std::string(fx::kSjis_fw_plus_7) + "\x82", -2, "7"},  // a lone lead byte at the end
        {13, I4, std::string("12") + fx::kSjis_kanji_digits, -2, "12"},
    };
    check(cases, std::size(cases), sjis.get());

    // The same text under a single-byte descriptor, or none, is not a number.
    for (const kel_char_attrib *attr : {static_cast<const kel_char_attrib *>(nullptr), kel_get_charattrib()}) {
        const Outcome o = run(I4, fx::kSjis_fw_minus_123, attr);
        EXPECT_EQ(o.rc, -2);
        EXPECT_EQ(o.value, "0");
    }
}

TEST(TextToInteger, SingleByteDescriptorIsNotFolded) {
    // A descriptor that folds but says one byte a character takes the raw
    // path: 'A' is not read as a digit even where the map would say so.
    kel_test::ToyDescriptor toy;
    toy.attr.attrib[0] = 1;
    toy.set_row(0, 'A', 'A', '1', 0x01, KEL_TM_UPPER);
    const Outcome raw = run(I4, "A", toy.get());
    EXPECT_EQ(raw.rc, -2);
    toy.attr.attrib[0] = 2;  // now stepped by characters and folded
    const Outcome folded = run(I4, "A", toy.get());
    EXPECT_EQ(folded.rc, 4);
    EXPECT_EQ(folded.value, "1");
}

}  // namespace
