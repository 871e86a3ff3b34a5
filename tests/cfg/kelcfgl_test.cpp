// The configuration scanner and its character reader: the tokens and their
// raw bytes for the rule table's edge cases, line ends, multibyte text, a
// file without a final newline, and the reader's failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_harness.h"
#include "kel_charset_fixture.h"

namespace {

using kel_cfg_test::Context;
using kel_cfg_test::Parse;
using kel_cfg_test::ReportLog;
using kel_cfg_test::Token;

constexpr int INC = CFG_T_INCLUDE, CONT = CFG_T_CONTINUE, EQ = CFG_T_EQUALS, ESC = CFG_T_ESCQUOTE,
              ID = CFG_T_IDENT, LB = CFG_T_LBRACKET, NL = CFG_T_NEWLINE, RB = CFG_T_RBRACKET,
              STR = CFG_T_STRTEXT, SEND = CFG_T_STREND, SSTART = CFG_T_STRSTART, STRAY = CFG_T_STRAY,
              VAL = CFG_T_VALUE, BL = CFG_T_BLANK;

std::vector<Token> scan_text(const std::string &text, const kel_char_attrib *attr = nullptr) {
    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    kel_test::write_file(path, text);
    Context ctx(attr);
    Parse parse(ctx.get(), path);
    return kel_cfg_test::scan(parse);
}

struct ScanCase {
    int id;
    const char *text;
    std::vector<Token> tokens;
};

// Each row: the file text and every token with its raw bytes.  A last line
// without LF ends with a newline token of no bytes.
const std::vector<ScanCase> kScanCases = {
    {1, "  ; note\n", {{BL, "  ; note"}, {NL, "\n"}}},
    {2, "a=b ;c\n", {{ID, "a"}, {EQ, "="}, {ID, "b"}, {BL, " "}, {VAL, ";c"}, {NL, "\n"}}},
    {3, "k=v   \r\n", {{ID, "k"}, {EQ, "="}, {ID, "v"}, {NL, "   \r\n"}}},
    {4, "include INCLUDE InClUdE includes\n",
     {{INC, "include"}, {BL, " "}, {INC, "INCLUDE"}, {BL, " "}, {INC, "InClUdE"}, {BL, " "}, {ID, "includes"},
      {NL, "\n"}}},
    {5, "a\\ b\n", {{VAL, "a\\ b"}, {NL, "\n"}}},
    {6, "\\[a\n", {{VAL, "\\[a"}, {NL, "\n"}}},
    {7, "ab\\\n", {{ID, "ab\\"}, {NL, "\n"}}},
    {8, "12\\\n", {{VAL, "12"}, {CONT, "\\\n"}}},
    {9, "\"w \"\"x\"\"\"\n",
     {{SSTART, "\""}, {STR, "w "}, {ESC, "\"\""}, {STR, "x"}, {ESC, "\"\""}, {SEND, "\""}, {NL, "\n"}}},
    {10, "k=v", {{ID, "k"}, {EQ, "="}, {ID, "v"}, {NL, ""}}},
    {11, "k=v  ", {{ID, "k"}, {EQ, "="}, {ID, "v"}, {NL, "  "}}},
    {12, "a\rb\n", {{ID, "a"}, {STRAY, "\r"}, {ID, "b"}, {NL, "\n"}}},
    {13, "[s t]\n", {{LB, "["}, {ID, "s"}, {BL, " "}, {ID, "t"}, {RB, "]"}, {NL, "\n"}}},
    {14, "\"a\\\nb\"\n", {{SSTART, "\""}, {STR, "a"}, {CONT, "\\\n"}, {STR, "b"}, {SEND, "\""}, {NL, "\n"}}},
    {15, "\"a\\\r\nb\"\n", {{SSTART, "\""}, {STR, "a\\\r\nb"}, {SEND, "\""}, {NL, "\n"}}},
    {16, "x \\\r\n", {{ID, "x"}, {BL, " "}, {CONT, "\\\r\n"}}},
    {17, "a\"b\xe9\n", {{ID, "a\"b"}, {VAL, "\xe9"}, {NL, "\n"}}},
    {18, "a\xe9 b\n", {{VAL, "a\xe9"}, {BL, " "}, {ID, "b"}, {NL, "\n"}}},
    {19, "9=\x01\n", {{VAL, "9"}, {EQ, "="}, {VAL, "\x01"}, {NL, "\n"}}},
    {20, "\r\r\n", {{STRAY, "\r"}, {NL, "\r\n"}}},
    {21, "a ;b\n;c\n", {{ID, "a"}, {BL, " "}, {VAL, ";b"}, {NL, "\n"}, {BL, ";c"}, {NL, "\n"}}},
    {22, "\\", {{CONT, "\\"}}},
    {23, "", {}},
    {24, "\n\n", {{NL, "\n"}, {NL, "\n"}}},
    {25, "\"abc", {{SSTART, "\""}, {STR, "abc"}}},
    {26, "a\r\nb\rc", {{ID, "a"}, {NL, "\r\n"}, {ID, "b"}, {STRAY, "\r"}, {ID, "c"}, {NL, ""}}},
    {27, "a=b\\\\c\n", {{ID, "a"}, {EQ, "="}, {ID, "b\\\\c"}, {NL, "\n"}}},
    {28, "=[]\"\n", {{EQ, "="}, {LB, "["}, {RB, "]"}, {SSTART, "\""}, {STR, "\n"}}},
    {29, "\t\f x\n", {{BL, "\t\f "}, {ID, "x"}, {NL, "\n"}}},
    {30, "x\n  ;c\r\n", {{ID, "x"}, {NL, "\n"}, {BL, "  ;c\r"}, {NL, "\n"}}},
    // A match that a longer one almost took: blanks before a lone CR, a
    // backslash before a CR without LF, a value before a continuation.
    {31, "a  \rb\n", {{ID, "a"}, {BL, "  "}, {STRAY, "\r"}, {ID, "b"}, {NL, "\n"}}},
    {32, "1\\\rx\n", {{VAL, "1"}, {STRAY, "\\"}, {STRAY, "\r"}, {ID, "x"}, {NL, "\n"}}},
    {33, "12\\\r\n", {{VAL, "12"}, {CONT, "\\\r\n"}}},
    {34, "\"ab\\", {{SSTART, "\""}, {STR, "ab"}, {CONT, "\\"}}},
};

TEST(CfgScanner, RuleTable) {
    for (const ScanCase &c : kScanCases) {
        EXPECT_EQ(scan_text(c.text), c.tokens) << "case " << c.id;
    }
}

TEST(CfgScanner, CrOnlyAndCrLfLineEnds) {
    // A lone CR is no line end: it is a stray character.
    EXPECT_EQ(scan_text("a\rb\rc\n"), (std::vector<Token>{{ID, "a"}, {STRAY, "\r"}, {ID, "b"}, {STRAY, "\r"}, {ID, "c"}, {NL, "\n"}}));
    // At the end of a file without LF, a CR joins the closing newline.
    EXPECT_EQ(scan_text("a\r"), (std::vector<Token>{{ID, "a"}, {NL, "\r"}}));
    EXPECT_EQ(scan_text("a \r\nb\r\n"), (std::vector<Token>{{ID, "a"}, {NL, " \r\n"}, {ID, "b"}, {NL, "\r\n"}}));
}

TEST(CfgScanner, ShiftJisTextKeepsRawBytes) {
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    // Full-width a b c then A B C: letters, so an ident; the upper-case ones
    // reach the scanner as upper-case images.  A kanji whose second byte is
    // a backslash has no image and is a value, the backslash not seen.
    const std::string letters = kel_fixture::kSjis_fw_letters;
    const std::string kanji = "\x95\x5c";
    const std::vector<Token> tokens = scan_text(letters + "=" + kanji + "\\\n", sjis.get());
    EXPECT_EQ(tokens, (std::vector<Token>{{ID, letters}, {EQ, "="}, {VAL, kanji}, {CONT, "\\\n"}}));

    // The same bytes read with the built-in single-byte set are other
    // characters: 0x82 is no letter there.
    const std::vector<Token> single = scan_text(letters + "\n");
    ASSERT_FALSE(single.empty());
    EXPECT_EQ(single[0].code, VAL);
}

TEST(CfgScanner, UpperCaseImageOfMultibyteLetter) {
    kel_test::SjisDescriptor sjis;
    // Full-width "INCLUDE" (0x82 0x68 ...) is the include keyword.
    std::string word;
    for (char c : std::string("INCLUDE")) {
        word += '\x82';
        word += char(0x60 + (c - 'A'));
    }
    EXPECT_EQ(scan_text(word + "\n", sjis.get()), (std::vector<Token>{{INC, word}, {NL, "\n"}}));
}

TEST(CfgScanner, MultibyteCharacterCutByTheEndIsTheEnd) {
    kel_test::SjisDescriptor sjis;
    ReportLog log;
    const std::vector<Token> tokens = scan_text("a=b\n\x82", sjis.get());
    EXPECT_EQ(tokens, (std::vector<Token>{{ID, "a"}, {EQ, "="}, {ID, "b"}, {NL, "\n"}}));
    EXPECT_EQ(log.numbers(), std::vector<uint32_t>{KEL_CFG_E_READ});
}

TEST(CfgScanner, CharacterLongerThanFourBytesIsRefused) {
    kel_test::BrokenSjisDescriptor broken;   // 0x00, 0x06, ... claim 15 bytes
    ReportLog log;
    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    kel_test::write_file(path, std::string("[s]\nab=\x06") + std::string(20, 'x') + "\n");
    Context ctx(broken.get());
    Parse parse(ctx.get(), path);
    EXPECT_EQ(parse.run(), 0);
    EXPECT_EQ(log.numbers(), std::vector<uint32_t>{KEL_CFG_E_READ});
}

TEST(CfgScanner, ReadErrorFailsTheLoad) {
    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    kel_test::write_file(path, "[s]\na=b\nc=d\n");
    Context ctx;
    ReportLog log;
    const int64_t before = intl_iocsf_fail_at(5);
    Parse parse(ctx.get(), path);
    EXPECT_EQ(parse.run(), 0);
    intl_iocsf_fail_at(before);
    EXPECT_EQ(log.numbers(), std::vector<uint32_t>{KEL_CFG_E_READ});
}

TEST(CfgScanner, FileThatCannotBeOpened) {
    kel_test::TempDir dir;
    Context ctx;
    ReportLog log;
    for (const std::string &path : {dir.file("missing.cfg"), dir.path().string()}) {
        Parse parse(ctx.get(), path);
        EXPECT_EQ(parse.start(), 0) << path;
    }
    ASSERT_EQ(log.reports().size(), 2u);
    EXPECT_EQ(log.reports()[0].number, KEL_CFG_E_OPEN);
    EXPECT_EQ(log.reports()[0].params, (std::vector<std::string>{"keln_init_cfg", dir.file("missing.cfg")}));
}

TEST(CfgScanner, LongTokensAcrossBufferGrowth) {
    // A value of 200,000 bytes, then more: the token keeps every byte.
    const std::string big(200000, 'v');
    const std::vector<Token> tokens = scan_text("k=" + big + "\nz\n");
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[2], (Token{ID, big}));
    EXPECT_EQ(tokens[4], (Token{ID, "z"}));
}

}  // namespace
