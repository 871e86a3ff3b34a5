// The date-time text scanner, name matching and token search.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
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
// digits, ':' ',' '-' '.' 'T', am/pm, M<month>, '$' the end, '!' a failure
// that left the position where it was, '!<n>' one that moved it n bytes on.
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
            EXPECT_EQ(t.kind, -5);  // a failure stores no kind
            EXPECT_EQ(t.digits, 0);
            EXPECT_EQ(left, before_left - int32_t(pos - before_pos));
            EXPECT_GE(pos, before_pos);
            if (pos == before_pos) {
                EXPECT_EQ(t.value, 0);
                return out + "!";
            }
            return out + "!" + std::to_string(pos - before_pos);
        }
        EXPECT_EQ(t.kind, k);
        EXPECT_EQ(left, before_left - int32_t(pos - before_pos));
        // Only a number has digits, 1 to 3 for kind 0, 4, 5, 6 or 8; a
        // token that is neither a number, a name nor '.' has value 0.
        switch (k) {
            case KEL_DTTOK_NUM: EXPECT_TRUE(t.digits >= 1 && t.digits <= 3) << t.digits; break;
            case KEL_DTTOK_NUM4: EXPECT_EQ(t.digits, 4); break;
            case KEL_DTTOK_NUM5: EXPECT_EQ(t.digits, 5); break;
            case KEL_DTTOK_NUM68: EXPECT_TRUE(t.digits == 6 || t.digits == 8) << t.digits; break;
            default: EXPECT_EQ(t.digits, 0); break;
        }
        if (k == KEL_DTTOK_COLON || k == KEL_DTTOK_COMMA || k == KEL_DTTOK_T || k == KEL_DTTOK_END) {
            EXPECT_EQ(t.value, 0);
        }
        switch (k) {
            case KEL_DTTOK_NUM: out.append("n").append(std::to_string(t.value)); break;
            case KEL_DTTOK_NUM4: out.append("y").append(std::to_string(t.value)); break;
            case KEL_DTTOK_NUM5: out.append("f").append(std::to_string(t.value)); break;
            case KEL_DTTOK_NUM68:
                out.append("d").append(std::to_string(t.digits)).append(":").append(std::to_string(t.value));
                break;
            case KEL_DTTOK_COLON: out += ":"; break;
            case KEL_DTTOK_COMMA: out += ","; break;
            case KEL_DTTOK_DATESEP: out += t.value == -1 ? "." : "-"; break;
            case KEL_DTTOK_T: out += "T"; break;
            case KEL_DTTOK_AMPM: out += t.value == 0 ? "am" : "pm"; break;
            case KEL_DTTOK_MONTH: out.append("M").append(std::to_string(t.value)); break;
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
        {6, "1234567", "!7"},  // a whole number of no kind: passed over
        {7, "123456789", "!"},
        {8, "99999999999999999999999999", "!"},  // many digits: no overflow
        {9, "0000000000", "!"},
        {10, "Jan5", "M0 n5 $"},
        {11, "pm", "pm $"},
        {12, "AM", "am $"},
        {13, "A.M.", "!1"},
        {14, "Tue", "T !2"},
        {15, "1\t2", "n1 !"},
        {16, "  1 ,/  ", "n1 , - $"},
        {17, "", "$"},
        {18, "   ", "$"},
        {19, "May june SEPTEMBER dec", "M4 M5 M8 M11 $"},
        {20, "Sept", "!4"},
        {21, "Janu", "!4"},
        {22, "t", "T $"},
        {23, "10:20PM", "n10 : n20 pm $"},
        {24, "#", "!1"},  // an identifier character, but no name
        {25, "+1", "!"},
        {26, "007", "n7 $"},
    };
    for (const auto &c : cases) EXPECT_EQ(scan_all(c.text), c.tokens) << c.n;
    // A NUL byte inside the length is a character of no class.
    EXPECT_EQ(scan_all(std::string("1\0", 2)), "n1 !");
    // One token: its digits (leading zeros count) and value, and the bytes
    // the position moved.  A whole number of no kind and a word of no name
    // are passed over, blanks before them included, a 7-digit number with
    // its value; a ninth digit or a character of no class moves nothing.
    struct One {
        int n;
        const char *text;
        int32_t kind, digits, value, moved;
    } ones[] = {
        {1, "007", KEL_DTTOK_NUM, 3, 7, 3},
        {2, " 5 ", KEL_DTTOK_NUM, 1, 5, 2},
        {3, "0005", KEL_DTTOK_NUM4, 4, 5, 4},
        {4, "00000", KEL_DTTOK_NUM5, 5, 0, 5},
        {5, "000105", KEL_DTTOK_NUM68, 6, 105, 6},
        {6, "  1234567 1", KEL_DTTOK_FAIL, 0, 1234567, 9},
        {7, " 123456789", KEL_DTTOK_FAIL, 0, 0, 0},
        {8, " Sept 5", KEL_DTTOK_FAIL, 0, 0, 5},
        {9, " ue", KEL_DTTOK_FAIL, 0, 0, 3},
        {10, "  \t", KEL_DTTOK_FAIL, 0, 0, 0},
        {11, " +", KEL_DTTOK_FAIL, 0, 0, 0},
    };
    for (const auto &d : ones) {
        const std::string text(d.text);
        std::vector<char> buf(text.begin(), text.end());
        const char *pos = buf.data();
        int32_t left = int32_t(buf.size());
        kel_dt_token t{-5, -5, -5};
        EXPECT_EQ(kel__dt_scan(&pos, &left, &t, kFull, kShort, nullptr), d.kind) << d.n;
        EXPECT_EQ(t.kind, d.kind == KEL_DTTOK_FAIL ? -5 : d.kind) << d.n;
        EXPECT_EQ(t.digits, d.digits) << d.n;
        EXPECT_EQ(t.value, d.value) << d.n;
        EXPECT_EQ(pos - buf.data(), d.moved) << d.n;
        EXPECT_EQ(left, int32_t(buf.size()) - d.moved) << d.n;
    }
}

TEST(DateScan, WordsWithoutMonthNames) {
    EXPECT_EQ(scan_all("10:20 AM", nullptr, nullptr, nullptr), "n10 : n20 am $");
    EXPECT_EQ(scan_all("Jan 5", nullptr, nullptr, nullptr), "!3");
    EXPECT_EQ(scan_all("Jan 5", nullptr, kFull, nullptr), "!3");
    EXPECT_EQ(scan_all("Jan 5", nullptr, nullptr, kShort), "!3");
}

TEST(DateScan, CallersNamesAndTwoLetterWords) {
    // A two-letter word that is not AM or PM is still tried as a month.
    const char *full[12] = {"janvier", "f\x82vrier", "mars", "avril", "mai", "juin",
                            "juillet", "ao\x96t", "septembre", "octobre", "novembre", "d\202cembre"};
    const char *shortm[12] = {"ja", "fe", "mr", "ap", "mi", "jn", "jl", "au", "se", "oc", "no", "de"};
    EXPECT_EQ(scan_all("fe 5", nullptr, full, shortm), "M1 n5 $");
    EXPECT_EQ(scan_all("pm fe", nullptr, full, shortm), "pm M1 $");
    // Code page 850: the built-in descriptor folds the accented capitals too.
    EXPECT_EQ(scan_all("F\x90VRIER D\x90" "CEMBRE", nullptr, full, shortm), "M1 M11 $");
    // A null name never matches and is passed over.
    const char *gappy[12] = {nullptr, "Feb", nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(scan_all("feb", nullptr, gappy, gappy), "M1 $");
    EXPECT_EQ(scan_all("jan", nullptr, gappy, gappy), "!3");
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
    EXPECT_EQ(scan_all("Januaryyyyyyyyyyyyyyyyyyyyyyyyy"), "!31");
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
        {4, "\x82\x8a\x82\x81\x82\x8e 5", "!6"},              // "ｊａｎ" is no name here
        {5, "\x82\x6f\x82\x6c", "pm $"},                      // "ＰＭ"
        {6, "\x90\x94\x8e\x9a", "!4"},                        // a kanji word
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

// The scanner reads text of a descriptor without a length table a byte at a
// time through a class per byte (for the built-in descriptor from a table
// made at compile time), and text of any other descriptor through the
// descriptor's rules.  The same description must give the same tokens and
// the same parse either way.
//
// Three descriptors describe code page 850 alike: the built-in one, a copy
// of it (another address, so not the built-in table), and a copy with a
// length table of all ones (every character walks through the rules).
struct OneByteTwins {
    OneByteTwins() : copy(*kel_get_charattrib()), ruled(*kel_get_charattrib()) {
        lentable.fill(0x11);
        ruled.lentable = lentable.data();
    }
    kel_char_attrib copy;
    kel_char_attrib ruled;
    std::array<uint8_t, 256> lentable{};
};

// The texts both ways are held to: every byte alone, between digits, after
// a digit run and inside a word, and a table of whole dates.
std::vector<std::string> differential_texts() {
    std::vector<std::string> out;
    for (int b = 0; b < 256; ++b) {
        const std::string ch(1, char(b));
        for (const std::string &t : {ch, "1" + ch + "2", "2000" + ch, "Ja" + ch + "n", ch + "pm", "10:20" + ch})
            out.push_back(t);
    }
    const char *const texts[] = {
        "2000-01-05 10:20:30",       "2000-01-05T10:20:30.5",   "Jan 5 2000 10:20PM",
        "january 05, 2000 12:00am",  "05.01.00",                "20000105",
        "000105 1:2:3:4",            "12345",                   "1234567",
        "123456789",                 "  10 PM  ",               "\x90VRIER 5 2000",
        "2000/1/5 23:59:59.999999",  "Dec,31,1999",             "t10:20",
        "10:20 AM Jan 2000",         "1.2.3",                   "Janu 5",
        "",                          " ",                       "9999-12-31 23:59:59:999",
    };
    for (const char *t : texts) out.push_back(t);
    return out;
}

TEST(DateScan, OneBytePathsAgreeWithTheDescriptorRules) {
    OneByteTwins twins;
    const std::vector<std::string> texts = differential_texts();
    for (size_t n = 0; n < texts.size(); ++n) {
        const std::string ruled = scan_all(texts[n], &twins.ruled);
        EXPECT_EQ(scan_all(texts[n], nullptr), ruled) << n;
        EXPECT_EQ(scan_all(texts[n], &twins.copy), ruled) << n;
    }
}

TEST(DateScan, OneBytePathsAgreeInTheParser) {
    OneByteTwins twins;
    const std::vector<std::string> texts = differential_texts();
    auto parse = [](const std::string &text, const kel_char_attrib *attr, int32_t kind, int32_t style) {
        std::vector<char> buf(text.begin(), text.end());
        kel_daterec r{};
        int32_t lost = -1;
        const int32_t code = kel__dt_parse(&r, buf.data(), int32_t(buf.size()), kind, style, 1, kFull, kShort,
                                           attr, 12, &lost);
        char out[160];
        std::snprintf(out, sizeof out, "%d: %d %d %d %d:%d:%d.%d %d/%d lost %d", code, r.year, r.month, r.mday,
                      r.hour, r.minute, r.second, r.millisecond, r.fraction, r.frac_scale, lost);
        return std::string(out);
    };
    for (size_t n = 0; n < texts.size(); ++n)
        for (int32_t kind : {KEL_DTPARSE_DATETIME, KEL_DTPARSE_DATE, KEL_DTPARSE_TIMEONLY})
            for (int32_t style : {0, 3, 102}) {
                const std::string ruled = parse(texts[n], &twins.ruled, kind, style);
                EXPECT_EQ(parse(texts[n], nullptr, kind, style), ruled) << n << " " << kind << " " << style;
                EXPECT_EQ(parse(texts[n], &twins.copy, kind, style), ruled) << n << " " << kind << " " << style;
            }
}

// Built-in text of exactly the shape "yyyy-mm-dd hh:mm:ss" has its tokens
// written without the byte walk (inside the parser's whole-text scan, so
// it is seen through kel__dt_parse); every byte at every place of that
// text, and the text cut or lengthened by one, must parse as the rules
// read it, and kel__dt_scan's tokens of it must agree as well.
TEST(DateScan, NumericShapeAgreesWithTheDescriptorRules) {
    OneByteTwins twins;
    const std::string base = "1987-06-05 04:03:02";
    std::vector<std::string> texts = {base, base.substr(0, 18), base + "1", base + " ",
                                      std::string(" ").append(base, 1), "0000-00-00 00:00:00", "9999-99-99 99:99:99"};
    for (size_t at = 0; at < base.size(); ++at)
        for (int b = 0; b < 256; ++b) {
            std::string t = base;
            t[at] = char(b);
            texts.push_back(t);
        }
    for (size_t n = 0; n < texts.size(); ++n) {
        EXPECT_EQ(scan_all(texts[n], nullptr), scan_all(texts[n], &twins.ruled)) << n;
        std::vector<char> buf(texts[n].begin(), texts[n].end());
        kel_daterec ours{}, ruled{};
        int32_t lost_ours = -1, lost_ruled = -1;
        const int32_t len = int32_t(buf.size());
        EXPECT_EQ(kel__dt_parse(&ours, buf.data(), len, KEL_DTPARSE_DATETIME, 0, 1, kFull, kShort, nullptr, 12,
                                &lost_ours),
                  kel__dt_parse(&ruled, buf.data(), len, KEL_DTPARSE_DATETIME, 0, 1, kFull, kShort, &twins.ruled,
                                12, &lost_ruled))
            << n;
        EXPECT_EQ(std::memcmp(&ours, &ruled, sizeof ours), 0) << n;
        EXPECT_EQ(lost_ours, lost_ruled) << n;
    }
    EXPECT_EQ(scan_all(base), "y1987 - n6 - n5 n4 : n3 : n2 $");
}

// The parser reads the kinds of "yyyy-mm-dd hh:mm:ss" (the blank no token)
// by a plan instead of its searches, for text without a length table; text
// through a length table keeps to the searches.  Both must give the same
// code, every field (those the parse leaves alone included) and the same
// lost-digits flag for that shape and its near relatives, in every parse
// kind, style and order.
TEST(DateScan, NumericPlanAgreesWithTheGeneralRules) {
    OneByteTwins twins;
    const char *const texts[] = {
        "2000-01-05 10:20:30",    "2000/01/05 10:20:30",     "2000.01.05 10:20:30",  " 2000-1-5  1:2:3 ",
        "0000-000-999 999:0:999", "9999-12-31 23:59:59",     "2000-01-05 10:20:30.5", "2000-01-05T10:20:30",
        "2000-01-05 10:20",       "2000-01-05 10:20:30 PM",  "2000-01-05 10:20:30:7", "12000-01-05 10:20:30",
        "2000-01-05 10:20:30,",   "2000-01-05 10:20:30 1",   "1-2000-05 10:20:30",    "2000-01-2000 10:20:30",
        "2000-01-05-10:20:30",    "2000:01:05 10-20-30",     "20-01-05 10:20:30",     "2000-01-05 10:20:3000",
    };
    auto parse = [](const char *text, const kel_char_attrib *attr, int32_t kind, int32_t style, int32_t order,
                    int32_t type) {
        std::vector<char> buf(text, text + std::strlen(text));
        kel_daterec r;
        std::memset(&r, 0x5a, sizeof r);  // a field the parse does not write keeps this
        int32_t lost = -1;
        const int32_t code = kel__dt_parse(&r, buf.data(), int32_t(buf.size()), kind, style, order, kFull,
                                           kShort, attr, type, &lost);
        char out[200];
        std::snprintf(out, sizeof out, "%d: %d %d %d %d %d %d:%d:%d.%d %d %d/%d lost %d", code, r.year, r.month,
                      r.mday, r.yday, r.wday, r.hour, r.minute, r.second, r.millisecond, r.reserved, r.fraction,
                      r.frac_scale, lost);
        return std::string(out);
    };
    const int32_t styles[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 21, 22, 23, 100, 101, 102, 103, 104,
                              105, 110, 111, 112, -1, 200};
    int32_t planned = 0;  // parses of the numeric shape that succeed (so the plan ran)
    for (const char *text : texts)
        for (int32_t kind = -1; kind <= 4; ++kind)
            for (int32_t style : styles)
                for (int32_t order = -1; order <= 7; ++order)
                    for (int32_t type : {12, 35}) {
                        const std::string ruled = parse(text, &twins.ruled, kind, style, order, type);
                        EXPECT_EQ(parse(text, nullptr, kind, style, order, type), ruled)
                            << text << " " << kind << " " << style << " " << order << " " << type;
                        EXPECT_EQ(parse(text, &twins.copy, kind, style, order, type), ruled)
                            << text << " " << kind << " " << style << " " << order << " " << type;
                        if (text == texts[0] && ruled.rfind("0:", 0) == 0) ++planned;
                    }
    EXPECT_GT(planned, 0);
}

// A bent single-byte description, where the byte-at-a-time classes must
// follow the descriptor's tables and not code page 850: a to-ASCII map, a
// byte whose equivalent is a digit but whose row is no digit's, a digit row
// whose equivalent is no digit, a separator that is also an identifier
// character, an ASCII digit whose own row lost the digit flag, and no
// typemap at all.
TEST(DateScan, OneBytePathFollowsABentDescriptor) {
    struct Bent {
        std::array<uint8_t, KEL_TYPEMAP_PAGE_BYTES> typemap{};
        std::array<uint8_t, 256> toascii{};
        std::array<uint8_t, 256> lentable{};
        kel_char_attrib one_byte{};
        kel_char_attrib ruled{};
        Bent(bool with_map, bool with_typemap) {
            std::memcpy(typemap.data(), kel_get_typemap(), typemap.size());
            for (int b = 0; b < 256; ++b) toascii[size_t(b)] = uint8_t(b);
            toascii[0xB1] = '5';                // equivalent '5', row of no digit
            typemap[0xB1 * 4 + 3] = 0;
            toascii[0xB2] = '7';                // equivalent '7', row of a digit
            typemap[0xB2 * 4 + 3] = KEL_TM_DIGIT;
            toascii[0xB3] = 'x';                // a digit row, equivalent no digit
            typemap[0xB3 * 4 + 3] = KEL_TM_DIGIT;
            typemap[size_t(',') * 4 + 2] = KEL_LEX_IDENT;  // ',' inside words
            typemap[size_t('8') * 4 + 3] = 0;              // '8' starts no number
            toascii['J'] = 'J';                            // upper-case stays upper
            one_byte = *kel_get_charattrib();
            one_byte.toascii = with_map ? toascii.data() : nullptr;
            one_byte.typemap = with_typemap ? typemap.data() : nullptr;
            ruled = one_byte;
            lentable.fill(0x11);
            ruled.lentable = lentable.data();
        }
    };
    struct Case {
        int n;
        const char *text;
    } cases[] = {
        {1, "1\xB1"}, {2, "\xB1"},    {3, "1\xB2\xB2"}, {4, "\xB2"},     {5, "1\xB3"},
        {6, "\xB3"},  {7, "Jan,5"},   {8, ",5"},        {9, "18"},       {10, "81"},
        {11, "Jan 5"}, {12, "jan 5"}, {13, "10:20 pm"}, {14, "2000-1-5"}, {15, "\xB2\xB2:\xB2"},
    };
    for (bool with_map : {false, true})
        for (bool with_typemap : {false, true}) {
            Bent bent(with_map, with_typemap);
            for (const auto &c : cases)
                EXPECT_EQ(scan_all(c.text, &bent.one_byte), scan_all(c.text, &bent.ruled))
                    << c.n << " map " << with_map << " typemap " << with_typemap;
        }
}

}  // namespace
