// Multibyte classification, case mapping and stepping: the built-in
// single-byte descriptor, real Shift-JIS text through the generated
// descriptor, the four-byte rule, and descriptors whose tables are broken
// (lengths of 0 or beyond the text, lead rows without a page), which must
// never make a helper loop or touch a byte outside what it was given.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel_charattr.h"
#include "kel_charset_fixture.h"

namespace {

using kel_test::SjisDescriptor;
using kel_test::ToyDescriptor;

// An exact-size heap copy, so that AddressSanitizer sees a read past it.
std::unique_ptr<char[]> exact(const std::string &s) {
    std::unique_ptr<char[]> p(new char[s.size() == 0 ? 1 : s.size()]);
    std::memcpy(p.get(), s.data(), s.size());
    return p;
}

std::string to_ascii_str(const std::string &src, const kel_char_attrib *attr) {
    auto in = exact(src);
    std::string out(src.size() + 4, '#');
    uint32_t n = 12345;
    keln_str_to_ascii(in.get(), int32_t(src.size()), out.data(), &n, attr);
    EXPECT_LE(n, src.size());
    EXPECT_EQ(out.substr(n), std::string(out.size() - n, '#'));  // nothing beyond the length
    return out.substr(0, n);
}

// --- the built-in descriptor ------------------------------------------------

TEST(MbBuiltin, NullMeansTheBuiltinDescriptor) {
    const kel_char_attrib *b = kel_get_charattrib();
    for (int v = 0; v < 256; ++v) {
        const char c[2] = {char(v), 0};
        EXPECT_EQ(keln_isalpha(nullptr, c), keln_isalpha(b, c));
        EXPECT_EQ(keln_isupper(nullptr, c), keln_isupper(b, c));
        EXPECT_EQ(keln_islower(nullptr, c), keln_islower(b, c));
        EXPECT_EQ(keln_isdigit(nullptr, c), keln_isdigit(b, c));
        EXPECT_EQ(keln_isspace(nullptr, c), keln_isspace(b, c));
        EXPECT_EQ(keln_isxdigit(nullptr, c), keln_isxdigit(b, c));
        EXPECT_EQ(keln_ispunct(nullptr, c), keln_ispunct(b, c));
        EXPECT_EQ(keln_to_ascii(nullptr, c), keln_to_ascii(b, c));
        EXPECT_EQ(keln_get_lex(nullptr, c), keln_get_lex(b, c));
        char u1[4] = {}, u2[4] = {}, l1[4] = {}, l2[4] = {};
        keln_toupper(nullptr, c, u1), keln_toupper(b, c, u2);
        keln_tolower(nullptr, c, l1), keln_tolower(b, c, l2);
        EXPECT_EQ(std::memcmp(u1, u2, 4), 0);
        EXPECT_EQ(std::memcmp(l1, l2, 4), 0);
        // One byte, one column, never graphic; rows read with unsigned bytes.
        EXPECT_EQ(keln_char_width(nullptr, c), 1);
        EXPECT_EQ(keln_disp_width(nullptr, c), 1);
        EXPECT_EQ(keln_isgraph(nullptr, c), 0);
        EXPECT_EQ(uint8_t(keln_get_lex(nullptr, c)), kel_get_typemap()[v * 4 + 2]);
    }
    EXPECT_EQ(kel__mtyp_lentable(nullptr), nullptr);

    // The walkers, over text that holds every byte value but 0.
    std::string all;
    for (int v = 1; v < 256; ++v) all += char(v);
    auto text = exact(all + '\0');
    char *pn = text.get(), *pb = text.get();
    for (int v = 1; v < 256; ++v) {
        EXPECT_EQ(keln_char_width(nullptr, pn), keln_char_width(b, pb)) << v;
        EXPECT_EQ(keln_disp_width(nullptr, pn), keln_disp_width(b, pb)) << v;
        EXPECT_EQ(keln_inc_char(nullptr, &pn), keln_inc_char(b, &pb)) << v;
    }
    uint32_t wn[4], wb[4];
    keln_whole_char(nullptr, text.get(), text.get() + all.size(), &wn[0], &wn[1], &wn[2], &wn[3]);
    keln_whole_char(b, text.get(), text.get() + all.size(), &wb[0], &wb[1], &wb[2], &wb[3]);
    EXPECT_EQ(std::memcmp(wn, wb, sizeof wn), 0);
    EXPECT_EQ(wn[0], all.size());
    EXPECT_EQ(to_ascii_str(all, nullptr), to_ascii_str(all, b));
    for (int v = 1; v < 256; ++v)
        EXPECT_EQ(keln_mb_strchr(nullptr, text.get(), char(v)), keln_mb_strchr(b, text.get(), char(v))) << v;
}

TEST(MbBuiltin, Classes) {
    struct Case {
        int n;
        char c;
        int alpha, upper, lower, digit, space, xdigit, punct;
    } cases[] = {
        {1, 'b', 2, 0, 2, 0, 0, 16, 0},
        {2, 'B', 1, 1, 0, 0, 0, 16, 0},
        {3, 'z', 2, 0, 2, 0, 0, 0, 0},
        {4, '7', 0, 0, 0, 4, 0, 16, 0},
        {5, ' ', 0, 0, 0, 0, 8, 0, 0},
        {6, '\x7f', 0, 0, 0, 0, 8, 0, 0},
        {7, ',', 0, 0, 0, 0, 0, 0, 32},
        {8, '\x80', 1, 1, 0, 0, 0, 0, 0},   // C cedilla
        {9, '\xe1', 2, 0, 2, 0, 0, 0, 0},   // sharp s
        {10, '\xff', 0, 0, 0, 0, 8, 0, 0},  // no-break space
    };
    for (const Case &k : cases) {
        const char *p = &k.c;
        EXPECT_EQ(keln_isalpha(nullptr, p), k.alpha) << k.n;
        EXPECT_EQ(keln_isupper(nullptr, p), k.upper) << k.n;
        EXPECT_EQ(keln_islower(nullptr, p), k.lower) << k.n;
        EXPECT_EQ(keln_isdigit(nullptr, p), k.digit) << k.n;
        EXPECT_EQ(keln_isspace(nullptr, p), k.space) << k.n;
        EXPECT_EQ(keln_isxdigit(nullptr, p), k.xdigit) << k.n;
        EXPECT_EQ(keln_ispunct(nullptr, p), k.punct) << k.n;
    }
    EXPECT_EQ(keln_get_lex(nullptr, "$"), KEL_LEX_CURRENCY);
    EXPECT_EQ(keln_get_lex(nullptr, "'"), KEL_LEX_QUOTE);
    EXPECT_EQ(keln_get_lex(nullptr, "_"), KEL_LEX_IDENT);
}

TEST(MbBuiltin, CaseMappingAndAscii) {
    struct Case {
        int n;
        unsigned char c, up, low, ascii;
    } cases[] = {
        {1, 'a', 'A', 'a', 'a'},  {2, 'A', 'A', 'a', 'a'},    {3, '7', '7', '7', '7'},
        {4, 0x87, 0x80, 0x87, 0x87}, {5, 0x80, 0x80, 0x87, 0x87}, {6, 0x82, 0x90, 0x82, 0x82},
        {7, 0x98, 0x59, 0x98, 0x98}, {8, 0xD5, 0x49, 0xD5, 0xD5}, {9, 0xE1, 0xE1, 0xE1, 0xE1},
        {10, 0xED, 0xED, 0xEC, 0xEC},
    };
    for (const Case &k : cases) {
        const char src[1] = {char(k.c)};
        char up[2] = {'#', '#'}, low[2] = {'#', '#'};
        keln_toupper(nullptr, src, up);
        keln_tolower(nullptr, src, low);
        EXPECT_EQ(uint8_t(up[0]), k.up) << k.n;
        EXPECT_EQ(uint8_t(low[0]), k.low) << k.n;
        EXPECT_EQ(up[1], '#') << k.n;  // one byte written
        EXPECT_EQ(uint8_t(keln_to_ascii(nullptr, src)), k.ascii) << k.n;
    }
    EXPECT_EQ(to_ascii_str("AbC", nullptr), "abc");
    // With nothing to fold the text and the destination are not looked at.
    for (const int32_t len : {0, -4}) {
        uint32_t n = 9;
        keln_str_to_ascii(nullptr, len, nullptr, &n, nullptr);
        EXPECT_EQ(n, 0u) << len;
    }
}

TEST(MbBuiltinDeathTest, NullTextToFoldIsAProgrammingError) {
    char dst[4];
    uint32_t n = 0;
    EXPECT_DEATH(keln_str_to_ascii(nullptr, 1, dst, &n, nullptr), "kel_mbchar");
    EXPECT_DEATH(keln_str_to_ascii("a", 1, nullptr, &n, nullptr), "kel_mbchar");
    EXPECT_DEATH(keln_str_to_ascii("a", 0, dst, nullptr, nullptr), "kel_mbchar");
}

// --- Shift-JIS --------------------------------------------------------------

TEST(MbShiftJis, ClassesWidthsAndAscii) {
    SjisDescriptor sjis;
    const kel_char_attrib *d = sjis.get();
    struct Case {
        int n;
        const char *ch;
        int width, columns, digit, space, upper, lower;
        char ascii;
    } cases[] = {
        {1, "\x82\x50", 2, 2, 4, 0, 0, 0, '1'},     // full-width 1
        {2, "\x81\x40", 2, 2, 0, 8, 0, 0, ' '},     // ideographic space
        {3, "\x81\x7c", 2, 2, 0, 0, 0, 0, '-'},     // full-width minus
        {4, "\x82\x60", 2, 2, 0, 0, 1, 0, 'A'},     // full-width A
        {5, "\x82\x81", 2, 2, 0, 0, 0, 2, 'a'},     // full-width a
        {6, "\x90\x94", 2, 2, 0, 0, 0, 0, 0},       // a kanji
        {7, "7", 1, 1, 4, 0, 0, 0, '7'},
        {8, "\xb1", 1, 1, 0, 0, 0, 0, 0},           // half-width katakana
    };
    for (const Case &k : cases) {
        EXPECT_EQ(keln_char_width(d, k.ch), k.width) << k.n;
        EXPECT_EQ(keln_disp_width(d, k.ch), k.columns) << k.n;
        EXPECT_EQ(keln_isdigit(d, k.ch), k.digit) << k.n;
        EXPECT_EQ(keln_isspace(d, k.ch), k.space) << k.n;
        EXPECT_EQ(keln_isupper(d, k.ch), k.upper) << k.n;
        EXPECT_EQ(keln_islower(d, k.ch), k.lower) << k.n;
        EXPECT_EQ(keln_to_ascii(d, k.ch), k.ascii) << k.n;
    }
    EXPECT_NE(keln_isgraph(d, "\x90\x94"), 0);
    EXPECT_EQ(keln_get_lex(d, "\x82\x50"), KEL_LEX_DIGIT);
}

TEST(MbShiftJis, CaseMappingKeepsTheLeadByte) {
    SjisDescriptor sjis;
    const kel_char_attrib *d = sjis.get();
    struct Case {
        int n;
        const char *src, *up, *low;
    } cases[] = {
        {1, "\x82\x81", "\x82\x60", "\x82\x81"},  // full-width a
        {2, "\x82\x60", "\x82\x60", "\x82\x81"},  // full-width A
        {3, "\x83\xbf", "\x83\x9f", "\x83\xbf"},  // Greek alpha
        {4, "\x90\x94", "\x90\x94", "\x90\x94"},  // a kanji stays
    };
    for (const Case &k : cases) {
        char up[3] = {'#', '#', '#'}, low[3] = {'#', '#', '#'};
        keln_toupper(d, k.src, up);
        keln_tolower(d, k.src, low);
        EXPECT_EQ(std::string(up, 2), k.up) << k.n;
        EXPECT_EQ(std::string(low, 2), k.low) << k.n;
        EXPECT_EQ(up[2], '#') << k.n;
        EXPECT_EQ(low[2], '#') << k.n;
    }
    char in_place[2] = {'\x82', '\x81'};
    keln_toupper(d, in_place, in_place);
    EXPECT_EQ(std::string(in_place, 2), "\x82\x60");
}

TEST(MbShiftJis, SteppingAndFolding) {
    SjisDescriptor sjis;
    const kel_char_attrib *d = sjis.get();
    std::string text = std::string(kel_fixture::kSjis_fw_mixed_digits) + "x";
    char *p = text.data();
    const int steps[] = {2, 1, 2, 1};
    for (int s : steps) {
        char *before = p;
        EXPECT_EQ(keln_inc_char(d, &p), before + s);
        EXPECT_EQ(p, before + s);
    }
    EXPECT_EQ(to_ascii_str(kel_fixture::kSjis_fw_minus_123, d), "-123");
    EXPECT_EQ(to_ascii_str(kel_fixture::kSjis_fw_blank_42_blank, d), " 42 ");
    EXPECT_EQ(to_ascii_str(kel_fixture::kSjis_kanji_digits, d), kel_fixture::kSjis_kanji_digits);
    // A character cut by the length keeps the byte that lies inside.
    EXPECT_EQ(to_ascii_str(std::string("\x82\x50\x82", 3), d), "1\x82");
    // In place, as callers use it.
    std::string buf = kel_fixture::kSjis_fw_letters;
    uint32_t n = 0;
    keln_str_to_ascii(buf.data(), int32_t(buf.size()), buf.data(), &n, d);
    EXPECT_EQ(buf.substr(0, n), "abcABC");
}

TEST(MbShiftJis, StrchrNeverMatchesATrailByte) {
    SjisDescriptor sjis;
    const kel_char_attrib *d = sjis.get();
    struct Case {
        int n;
        const char *text;
        char byte;
        int at;  // -1: not found
    } cases[] = {
        {1, kel_fixture::kSjis_kanji_table_backslash, '\\', 2},  // 0x95 0x5C, then '\'
        {2, kel_fixture::kSjis_katakana_so_eq, '=', 2},
        {3, kel_fixture::kSjis_katakana_so_eq, '\\', -1},       // only a trail byte
        {4, kel_fixture::kSjis_katakana_so_eq, '\0', -1},
        {5, "\x83", '=', -1},                                    // lead byte, then the end
        {6, "ab=", '=', 2},
    };
    for (const Case &k : cases) {
        auto text = exact(std::string(k.text) + '\0');
        const char *r = keln_mb_strchr(d, text.get(), k.byte);
        EXPECT_EQ(r == nullptr ? -1 : int(r - text.get()), k.at) << k.n;
    }
    // The built-in set compares every byte.
    const char *t = "\x83\x5c";
    EXPECT_EQ(keln_mb_strchr(nullptr, t, '\\'), t + 1);
}

TEST(MbShiftJis, WholeChar) {
    SjisDescriptor sjis;
    const kel_char_attrib *d = sjis.get();
    struct Case {
        int n;
        std::string text;
        uint32_t bytes, inside, beyond, chars;
    } cases[] = {
        {1, "\x82\x50\x82", 2, 1, 1, 1},     // one character and a lead byte
        {2, "\x82\x50\x82\x51", 4, 0, 0, 2},  // exactly two
        {3, "a\x82\x50z", 4, 0, 0, 3},
        {4, "", 0, 0, 0, 0},
        {5, "\x90", 0, 1, 1, 0},
    };
    for (const Case &k : cases) {
        auto text = exact(k.text);
        uint32_t bytes = 9, inside = 9, beyond = 9, chars = 9;
        keln_whole_char(d, text.get(), text.get() + k.text.size(), &bytes, &inside, &beyond, &chars);
        EXPECT_EQ(bytes, k.bytes) << k.n;
        EXPECT_EQ(inside, k.inside) << k.n;
        EXPECT_EQ(beyond, k.beyond) << k.n;
        EXPECT_EQ(chars, k.chars) << k.n;
    }
    // An end before the start is an empty range.
    const char *t = "abc";
    uint32_t bytes = 9, inside = 9, beyond = 9, chars = 9;
    keln_whole_char(d, t + 2, t, &bytes, &inside, &beyond, &chars);
    EXPECT_EQ(bytes + inside + beyond + chars, 0u);
}

// --- the four-byte rule -----------------------------------------------------

TEST(MbFourByteRule, DigitSecondByteMakesFourBytes) {
    struct Case {
        int n;
        bool rule;
        std::string text;
        std::vector<int> widths;  // of each character in turn
    } cases[] = {
        {1, true, "\x81\x30\x81\x30", {4}},
        {2, true, "\x81\x40", {2}},
        {3, true, "\x81\x39\x81\x39\x81\x40", {4, 2}},
        {4, false, "\x81\x30\x81\x30", {2, 2}},
    };
    for (const Case &k : cases) {
        ToyDescriptor toy;
        if (k.rule) toy.lentable[255] = 0xF1;
        auto text = exact(k.text);
        char *p = text.get();
        for (int w : k.widths) {
            EXPECT_EQ(keln_char_width(toy.get(), p), w) << k.n;
            keln_inc_char(toy.get(), &p);
        }
        EXPECT_EQ(p, text.get() + k.text.size()) << k.n;
        EXPECT_EQ(keln_disp_width(toy.get(), text.get()), 2) << k.n;  // the rule plays no part
    }
    // A four-byte character cut after its lead: the second byte is not read,
    // so it counts as two.
    ToyDescriptor toy;
    toy.lentable[255] = 0xF1;
    auto lead = exact("\x81");
    uint32_t bytes = 9, inside = 9, beyond = 9, chars = 9;
    keln_whole_char(toy.get(), lead.get(), lead.get() + 1, &bytes, &inside, &beyond, &chars);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(inside, 1u);
    EXPECT_EQ(beyond, 1u);
    EXPECT_EQ(chars, 0u);

    // Cut after its second byte, it is known to be four bytes long.
    auto three = exact("a\x81\x30\x81");
    keln_whole_char(toy.get(), three.get(), three.get() + 4, &bytes, &inside, &beyond, &chars);
    EXPECT_EQ(bytes, 1u);
    EXPECT_EQ(inside, 3u);
    EXPECT_EQ(beyond, 1u);
    EXPECT_EQ(chars, 1u);
    // The search steps over all four bytes: '=' as the third and fourth
    // byte is no character of its own.
    auto eq = exact(std::string("\x81\x30==x=") + '\0');
    EXPECT_EQ(keln_mb_strchr(toy.get(), eq.get(), '='), eq.get() + 5);
}

TEST(MbToy, LeadRowCaseMapping) {
    ToyDescriptor toy;
    char out[3] = {'#', '#', '#'};
    keln_toupper(toy.get(), "\x85\x61", out);
    EXPECT_EQ(std::string(out, 3), "\x85\x41#");
    keln_tolower(toy.get(), "\x85\x41", out);
    EXPECT_EQ(std::string(out, 3), "\x85\x61#");
    // Without a to-ASCII map the equivalent is the lower-case form of the
    // first byte's row.
    EXPECT_EQ(keln_to_ascii(toy.get(), "Q"), 'q');
    EXPECT_EQ(kel__mtyp_lentable(toy.get()), toy.lentable.data());
}

// --- broken descriptors -----------------------------------------------------

TEST(MbBroken, ZeroLengthStepsOneByte) {
    ToyDescriptor toy;
    toy.lentable.fill(0x10);  // every length 0
    auto text = exact("ab=c");
    char *p = text.get();
    EXPECT_EQ(keln_char_width(toy.get(), p), 1);
    EXPECT_EQ(keln_inc_char(toy.get(), &p), text.get() + 1);
    uint32_t bytes, inside, beyond, chars;
    keln_whole_char(toy.get(), text.get(), text.get() + 4, &bytes, &inside, &beyond, &chars);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(chars, 4u);
    EXPECT_EQ(to_ascii_str("AbC", toy.get()), "abc");
    EXPECT_STREQ(keln_mb_strchr(toy.get(), "ab=c", '='), "=c");
}

TEST(MbBroken, LengthBeyondTheTextIsBounded) {
    ToyDescriptor toy;
    toy.lentable['a'] = 0x1F;  // 'a' claims 15 bytes
    const std::string s = "xa12";
    uint32_t bytes, inside, beyond, chars;
    auto text = exact(s);
    keln_whole_char(toy.get(), text.get(), text.get() + s.size(), &bytes, &inside, &beyond, &chars);
    EXPECT_EQ(bytes, 1u);
    EXPECT_EQ(inside, 3u);
    EXPECT_EQ(beyond, 12u);
    EXPECT_EQ(chars, 1u);
    EXPECT_EQ(to_ascii_str(s, toy.get()), "xa12");  // the cut character copied as it lies
    // The search ends at the terminator inside the long character.
    auto z = exact(std::string("xa1") + '\0');
    EXPECT_EQ(keln_mb_strchr(toy.get(), z.get(), '1'), nullptr);
}

TEST(MbBroken, LeadRowWithoutAUsablePage) {
    struct Case {
        int n;
        uint8_t lentable_entry;  // of the lead byte 0x85
        uint8_t page;            // named by its lead row
        int written;             // bytes toupper writes
    } cases[] = {
        {1, 0x11, 1, 1},  // the length table says one byte: the lead row is not followed
        {2, 0x22, 7, 2},  // a page beyond the typemap: copied whole
    };
    for (const Case &k : cases) {
        ToyDescriptor toy;
        toy.lentable[0x85] = k.lentable_entry;
        toy.set_row(0, 0x85, k.page, k.page, 0x01, KEL_TM_LEAD);
        auto src = exact("\x85\x61");
        char out[4] = {'#', '#', '#', '#'};
        keln_toupper(toy.get(), src.get(), out);
        EXPECT_EQ(std::string(out, size_t(k.written)), std::string("\x85\x61", size_t(k.written))) << k.n;
        EXPECT_EQ(out[k.written], '#') << k.n;
        EXPECT_EQ(keln_isupper(toy.get(), src.get()), 0) << k.n;
        EXPECT_EQ(keln_get_lex(toy.get(), src.get()), KEL_LEX_IDENT) << k.n;
    }
}

TEST(MbBroken, ToupperWritesTheWholeCharacterAndNoMore) {
    // A row with a case form on a three-byte character replaces the first
    // byte and keeps the other two.
    ToyDescriptor toy;
    toy.lentable['q'] = 0x13;
    char out[5] = {'#', '#', '#', '#', '#'};
    keln_toupper(toy.get(), "qrs", out);
    EXPECT_EQ(std::string(out, 5), "Qrs##");
}

}  // namespace
