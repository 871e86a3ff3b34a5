// The date-time text scanner, name matching and token search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel_charset_fixture.h"
#include "kel_dateparse.h"
#include "kel_dtnames.h"

namespace {

using kel_test::SjisDescriptor;
using kel_test::ToyDescriptor;

const char *const *kFull = kel__get_months();
const char *const *kShort = kel__get_shortmonths();

// Scans the whole text from an exactly sized heap copy (so that a read past
// the length is caught by the sanitizers) and writes the tokens compactly:
// n<v> 1-3 digits, y<v> 4 digits, f<v> 5 digits, d<digits>:<v> 6 or 8
// digits, ':' ',' '-' '.' 'T', am/pm, M<month>, '$' the end, '!' a failure.
std::string scan_all(const std::string &text, const kel_char_attrib *attr = nullptr,
                     const char *const *full = kFull, const char *const *shortm = kShort) {
    std::vector<char> buf(text.begin(), text.end());
    const char *pos = buf.data();
    int32_t left = int32_t(buf.size());
    std::string out;
    for (int i = 0; i < 40; ++i) {
        kel_dt_token t{-5, -5, -5};
        const char *before_pos = pos;
        const int32_t before_left = left;
        const int32_t k = kel__dt_scan(&pos, &left, &t, full, shortm, attr);
        if (!out.empty()) out += ' ';
        if (k == KEL_DTTOK_FAIL) {
            EXPECT_EQ(pos, before_pos);
            EXPECT_EQ(left, before_left);
            EXPECT_EQ(t.kind, -5);  // a failure stores no kind
            return out + "!";
        }
        EXPECT_EQ(t.kind, k);
        EXPECT_EQ(left, before_left - int32_t(pos - before_pos));
        switch (k) {
            case KEL_DTTOK_NUM: out += "n" + std::to_string(t.value); break;
            case KEL_DTTOK_NUM4: out += "y" + std::to_string(t.value); break;
            case KEL_DTTOK_NUM5: out += "f" + std::to_string(t.value); break;
            case KEL_DTTOK_NUM68: out += "d" + std::to_string(t.digits) + ":" + std::to_string(t.value); break;
            case KEL_DTTOK_COLON: out += ":"; break;
            case KEL_DTTOK_COMMA: out += ","; break;
            case KEL_DTTOK_DATESEP: out += t.value == -1 ? "." : "-"; break;
            case KEL_DTTOK_T: out += "T"; break;
            case KEL_DTTOK_AMPM: out += t.value == 0 ? "am" : "pm"; break;
            case KEL_DTTOK_MONTH: out += "M" + std::to_string(t.value); break;
            case KEL_DTTOK_END: EXPECT_EQ(left, 0); return out + "$";
            default: ADD_FAILURE() << "kind " << k; return out;
        }
    }
    return out;
}

TEST(DateScan, TokensOfSingleByteText) {
    struct Case {
        int n;
        const char *text;
        const char *tokens;
    } cases[] = {
        {1, "10:20", "n10 : n20 $"},
        {2, "2000-01-05T10:20:30.5", "y2000 - n1 - n5 T n10 : n20 : n30 . n5 $"},
        {3, "20000105", "d8:20000105 $"},
        {4, "000105", "d6:105 $"},
        {5, "12345", "f12345 $"},
        {6, "1234567", "!"},
        {7, "123456789", "!"},
        {8, "99999999999999999999999999", "!"},  // many digits: no overflow
        {9, "0000000000", "!"},
        {10, "Jan5", "M0 n5 $"},
        {11, "pm", "pm $"},
        {12, "AM", "am $"},
        {13, "A.M.", "!"},
        {14, "Tue", "T !"},
        {15, "1\t2", "n1 !"},
        {16, "  1 ,/  ", "n1 , - $"},
        {17, "", "$"},
        {18, "   ", "$"},
        {19, "May june SEPTEMBER dec", "M4 M5 M8 M11 $"},
        {20, "Sept", "!"},
        {21, "Janu", "!"},
        {22, "t", "T $"},
        {23, "10:20PM", "n10 : n20 pm $"},
        {24, "#", "!"},  // an identifier character, but no name
        {25, "+1", "!"},
        {26, "007", "n7 $"},
    };
    for (const auto &c : cases) EXPECT_EQ(scan_all(c.text), c.tokens) << c.n;
    // A NUL byte inside the length is a character of no class.
    EXPECT_EQ(scan_all(std::string("1\0", 2)), "n1 !");
}

TEST(DateScan, WordsWithoutMonthNames) {
    EXPECT_EQ(scan_all("10:20 AM", nullptr, nullptr, nullptr), "n10 : n20 am $");
    EXPECT_EQ(scan_all("Jan 5", nullptr, nullptr, nullptr), "!");
    EXPECT_EQ(scan_all("Jan 5", nullptr, kFull, nullptr), "!");
    EXPECT_EQ(scan_all("Jan 5", nullptr, nullptr, kShort), "!");
}

TEST(DateScan, CallersNamesAndTwoLetterWords) {
    // A two-letter word that is not AM or PM is still tried as a month.
    const char *full[12] = {"janvier", "f\x82vrier", "mars", "avril", "mai", "juin",
                            "juillet", "ao\x96t", "septembre", "octobre", "novembre", "d\x82" "cembre"};
    const char *shortm[12] = {"ja", "fe", "mr", "ap", "mi", "jn", "jl", "au", "se", "oc", "no", "de"};
    EXPECT_EQ(scan_all("fe 5", nullptr, full, shortm), "M1 n5 $");
    EXPECT_EQ(scan_all("pm fe", nullptr, full, shortm), "pm M1 $");
    // Code page 850: the built-in descriptor folds the accented capitals too.
    EXPECT_EQ(scan_all("F\x90VRIER D\x90" "CEMBRE", nullptr, full, shortm), "M1 M11 $");
    // A null name never matches and is passed over.
    const char *gappy[12] = {nullptr, "Feb", nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(scan_all("feb", nullptr, gappy, gappy), "M1 $");
    EXPECT_EQ(scan_all("jan", nullptr, gappy, gappy), "!");
}

TEST(DateScan, MatchNameBounds) {
    const std::string n30(30, 'x'), n31(31, 'x');
    const char *names[3] = {"Jan", n30.c_str(), n31.c_str()};
    struct Case {
        int n;
        std::string word;
        int32_t index;
    } cases[] = {
        {1, "jan", 0},        {2, "JAN", 0}, {3, "ja", -1}, {4, "janu", -1},
        {5, n30, 1},          // the longest word that can match
        {6, n31, -1},         // a 31-byte word fails even though a name is equal
        {7, std::string(30, 'X'), 1},
        {8, "", -1},
    };
    for (const auto &c : cases) {
        std::vector<char> buf(c.word.begin(), c.word.end());
        EXPECT_EQ(kel__dt_match_name(buf.data(), int32_t(buf.size()), names, 3, nullptr), c.index) << c.n;
    }
    // A name longer than the buffer is folded only up to it and never matches.
    const std::string huge(5000, 'y');
    const char *long_names[2] = {huge.c_str(), "y"};
    EXPECT_EQ(kel__dt_match_name("y", 1, long_names, 2, nullptr), 1);
    EXPECT_EQ(kel__dt_match_name("yy", -1, long_names, 2, nullptr), -1);
    EXPECT_EQ(kel__dt_match_name("y", 1, nullptr, 2, nullptr), -1);
    // A 31-byte word in the scanner is no name, even if a name begins with it.
    EXPECT_EQ(scan_all("Januaryyyyyyyyyyyyyyyyyyyyyyyyy"), "!");
}

TEST(DateScan, ShiftJisFullWidthForms) {
    SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    struct Case {
        int n;
        const char *text;
        const char *tokens;
    } cases[] = {
        // "２０００／０１／０５　１０：２０．５" in full-width forms
        {1, "\x82\x51\x82\x4f\x82\x4f\x82\x4f\x81\x5e\x82\x4f\x82\x50\x81\x5e\x82\x4f\x82\x54\x81\x40"
            "\x82\x50\x82\x4f\x81\x46\x82\x51\x82\x4f\x81\x44\x82\x54",
         "y2000 - n1 - n5 n10 : n20 . n5 $"},
        {2, "\x82\x50" "2\x82\x52", "n123 $"},               // full-width and ASCII digits mixed
        {3, "\x82\x69\x82\x81\x82\x8e 5", "M0 n5 $"},         // "Ｊａｎ": case kept by the map
        {4, "\x82\x8a\x82\x81\x82\x8e 5", "!"},               // "ｊａｎ" is no name here
        {5, "\x82\x6f\x82\x6c", "pm $"},                      // "ＰＭ"
        {6, "\x90\x94\x8e\x9a", "!"},                         // a kanji word
        {7, "1\x82", "n1 !"},                                 // a lead byte cut by the end
        {8, "\x82", "!"},
        {9, "\x81\x40\x81\x40", "$"},                         // ideographic blanks
    };
    for (const auto &c : cases) EXPECT_EQ(scan_all(c.text, sjis.get()), c.tokens) << c.n;
}

TEST(DateScan, LengthTableThatDisagreesWithTheText) {
    ToyDescriptor toy;
    // A length longer than the text left: the character is cut and fails,
    // and nothing past the length is read.
    toy.lentable['5'] = 0x1F;
    EXPECT_EQ(scan_all("10:5", toy.get()), "n10 : !");
    EXPECT_EQ(scan_all("15", toy.get()), "n1 !");  // the number stops before the cut character
    // A length of 0 counts as one byte.
    toy.lentable['5'] = 0x00;
    EXPECT_EQ(scan_all("10:5", toy.get()), "n10 : n5 $");
    // A two-byte character cut at the end of a word.
    EXPECT_EQ(scan_all(std::string("Jan\x81", 4), toy.get()), "M0 !");
}

TEST(DateScan, TokenFind) {
    const kel_dt_token end_first[KEL_DT_TOKENS] = {{KEL_DTTOK_END, 0, 0}, {KEL_DTTOK_NUM, 1, 5}};
    for (int32_t k : {0, 1, 2, 7, 9, -9, -7, -0, -1}) EXPECT_EQ(kel__dt_token_find(end_first, k), -1) << k;

    kel_dt_token t[KEL_DT_TOKENS] = {{KEL_DTTOK_USED, 0, 0}, {KEL_DTTOK_NUM, 2, 10}, {KEL_DTTOK_COLON, 0, 0},
                                     {KEL_DTTOK_NUM, 2, 20}, {KEL_DTTOK_END, 0, 0},  {KEL_DTTOK_AMPM, 0, 1}};
    EXPECT_EQ(kel__dt_token_find(t, KEL_DTTOK_NUM), 1);
    EXPECT_EQ(kel__dt_token_find(t, KEL_DTTOK_COLON), 2);
    EXPECT_EQ(kel__dt_token_find(t, KEL_DTTOK_AMPM), -1);  // behind the end
    EXPECT_EQ(kel__dt_token_find(t, -KEL_DTTOK_USED), 1);
    EXPECT_EQ(kel__dt_token_find(t, KEL_DTTOK_USED), 0);
    EXPECT_EQ(kel__dt_token_find(t, -KEL_DTTOK_COLON), 0);

    // An array without an end token is searched no further than its records.
    kel_dt_token full[KEL_DT_TOKENS];
    for (auto &r : full) r = {KEL_DTTOK_USED, 0, 0};
    EXPECT_EQ(kel__dt_token_find(full, -KEL_DTTOK_USED), -1);
}

}  // namespace
