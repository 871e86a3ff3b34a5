// Character-set descriptions: loading charset.loc (both classes) from the
// loader fixtures and from the generated installation tree, the refusal of
// descriptions whose tables do not fit, sharing of loaded nodes, cleanup
// under allocation failure, and the loaded descriptors checked against the
// codecs of tools/mkcharset_expect.py (Python's, ICU's, and for the sets
// read through iconv a reader of glibc's charmap source files), against the
// converters themselves, and their bytes 0x00 to 0x7F against ascii_7's.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chardesc_home.h"
#include "charset_expect.h"
#include "kel_charattr.h"
#include "kel_csconv.h"
#include "kel_test_util.h"
#include "tbxunic.h"

namespace {

using kel_test::fixture_home;
using kel_test::HomeVar;
using kel_test::LocContext;
using kel_test::tree_home;

int32_t load_fixture(LocContext &lc, const std::string &dir, kel_intl_entry **entry_out = nullptr) {
    kel_intl_entry *e = lc.entry(dir);
    char path[KEL_PATH_OPEN_ROOM] = {};
    const int32_t rc = kel_intl_chardesc_load(&lc.ctx, lc.id(dir), e, path, sizeof path);
    if (entry_out != nullptr) *entry_out = e;
    return rc;
}

// Whether the two bytes of `two` are one of the n sequences of `list`.
bool listed(const char *two, const char *const *list, uint32_t n) {
    return std::any_of(list, list + n, [two](const char *e) { return std::strncmp(e, two, 2) == 0; });
}

struct FileCase {
    const char *dir;
    int32_t code;
};

// One fault a directory (tools/mkintl_fixtures.py); 1 for those that load.
constexpr FileCase kFileCases[] = {
    {"c1_ok", 1},
    {"c1_name_29", 1},
    {"c2_ok_two_pages", 1},
    {"c2_ok_no_tables", 1},
    {"c1_size_1284", 0},
    {"c1_size_1286", 0},
    {"c1_soundex_shared_entry", 0},
    {"c1_unknown_key", 0},
    {"c1_class_3", 0},
    {"c1_name_30", 0},
    {"c1_no_definition", 0},
    {"c1_no_section", 0},
    {"c1_value_too_long", 0},
    {"c1_bad_hex", 0},
    {"c1_0x_prefix", 0},
    {"c1_malformed", KEL_E_LOCREAD},
    {"no_such_set", KEL_E_LOCOPEN},
    {"../charsets/c1_ok", 0},                  // not a single path component
    {"..", 0},
    {"abcdefghijklmnopqrstuvwxyz0123", 0},     // 30 characters: longer than the field
    {"c2_typemap_2048_pages_1", 0},
    {"c2_size_1323", 0},
    {"c2_lead_page_outside", 0},
    {"c2_lentable_128", 0},
    {"c2_toascii_page_outside", 0},
    {"c2_toascii_part_page", 0},
    {"c2_tables_past_image_size", 0},
};

TEST(CharDesc, FixturesLoadOrAreRefused) {
    HomeVar home(fixture_home());
    for (const FileCase &c : kFileCases) {
        SCOPED_TRACE(c.dir);
        LocContext lc;
        kel_intl_entry *e = nullptr;
        EXPECT_EQ(load_fixture(lc, c.dir, &e), c.code);
        if (c.code == 1) {
            ASSERT_NE(e->charset, nullptr);
            EXPECT_EQ(lc.g.charsets, e->charset);
            EXPECT_NE(e->charset->attrib, nullptr);
        } else {
            EXPECT_EQ(e->charset, nullptr);
            EXPECT_EQ(lc.g.charsets, nullptr);
        }
        if (c.code == KEL_E_LOCREAD) { EXPECT_EQ(lc.ctx.last_reader_error, INTL_E_SYNTAX); }
        if (c.code == KEL_E_LOCOPEN) { EXPECT_EQ(lc.ctx.last_reader_error, INTL_E_OPEN); }
    }
}

TEST(CharDesc, DescriptorFieldsOfBothClasses) {
    HomeVar home(fixture_home());
    LocContext lc;
    kel_intl_entry *e1 = nullptr, *e2 = nullptr, *e3 = nullptr;
    ASSERT_EQ(load_fixture(lc, "c1_ok", &e1), 1);
    const kel_char_attrib *a = e1->charset->attrib;
    EXPECT_EQ(a->charset_class, 1);
    EXPECT_EQ(a->charset_id, 7);
    EXPECT_EQ(a->status, 0x0102);
    EXPECT_STREQ(a->name, "t");
    EXPECT_EQ(a->name_len, 1);
    const uint8_t attrib1[5] = {1, 1, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(a->attrib, attrib1, 5));
    EXPECT_EQ(a->lentable, nullptr);
    EXPECT_EQ(a->toascii, nullptr);
    char out[2] = {};
    keln_toupper(a, "q", out);
    EXPECT_EQ(out[0], 'Q');

    ASSERT_EQ(load_fixture(lc, "c2_ok_two_pages", &e2), 1);
    a = e2->charset->attrib;
    EXPECT_EQ(a->charset_class, 2);
    EXPECT_EQ(a->attrib[0], 2);
    EXPECT_EQ(a->attrib[3], 2);
    ASSERT_NE(a->lentable, nullptr);
    EXPECT_EQ(a->toascii, nullptr);
    EXPECT_EQ(keln_char_width(a, "\x81\x40"), 2);
    EXPECT_EQ(keln_char_width(a, "A"), 1);

    ASSERT_EQ(load_fixture(lc, "c2_ok_no_tables", &e3), 1);
    EXPECT_EQ(e3->charset->attrib->lentable, nullptr);
    EXPECT_EQ(e3->charset->attrib->toascii, nullptr);
    EXPECT_EQ(lc.charset_count(), 3u);
    EXPECT_EQ(lc.g.charsets, e3->charset);  // new nodes go to the head
}

TEST(CharDesc, SecondEntrySharesTheNodeWithoutReadingAndDropEmpties) {
    LocContext lc;
    keln_gid_entry *id = lc.id("c1_ok");
    char path[KEL_PATH_OPEN_ROOM];
    kel_intl_entry *a = lc.entry("c1_ok"), *b = lc.entry("c1_ok");
    {
        HomeVar home(fixture_home());
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, id, a, path, sizeof path), 1);
        EXPECT_NE(std::string(path).find("charsets/c1_ok/charset.loc"), std::string::npos);
    }
    {
        HomeVar home("/nonexistent/home");
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, id, b, path, sizeof path), 1);
        EXPECT_EQ(a->charset, b->charset);
        kel_intl_chardesc_drop(&lc.ctx);
        EXPECT_EQ(lc.g.charsets, nullptr);
        EXPECT_EQ(kel_intl_chardesc_load(&lc.ctx, id, lc.entry("c1_ok"), path, sizeof path), KEL_E_LOCOPEN);
    }
}

// Every allocation of a load failing in turn: each failure is reported,
// leaves no node and frees what the load had made (ASan sees leaks).
TEST(CharDesc, EachAllocationFailingInTurnLeavesNothing) {
    HomeVar home(fixture_home());
    for (const char *dir : {"c1_ok", "c2_ok_two_pages"}) {
        SCOPED_TRACE(dir);
        int32_t rc = 0;
        for (int32_t n = 1; n < 100 && rc != 1; ++n) {
            LocContext lc;
            kel_intl_entry *e = lc.entry(dir);
            char path[KEL_PATH_OPEN_ROOM];
            keln_gid_entry *id = lc.id(dir);
            intl_fault_fail_nth(n);
            rc = kel_intl_chardesc_load(&lc.ctx, id, e, path, sizeof path);
            intl_fault_fail_nth(0);
            if (rc != 1) {
                // Our own blocks give -1; the reader's give -414 (open) or -301.
                EXPECT_TRUE(rc == PV_MEM_ERROR || rc == KEL_E_LOCOPEN || rc == KEL_E_LOCREAD)
                    << "allocation " << n << ": " << rc;
                if (rc != PV_MEM_ERROR) { EXPECT_EQ(lc.ctx.last_reader_error, INTL_E_MEMORY); }
                EXPECT_EQ(e->charset, nullptr);
                EXPECT_EQ(lc.g.charsets, nullptr);
            }
        }
        EXPECT_EQ(rc, 1);
    }
}

std::vector<std::string> tree_sets() {
    std::vector<std::string> out;
    for (const auto &d : std::filesystem::directory_iterator(tree_home() + "/charsets"))
        if (d.is_directory()) out.push_back(d.path().filename().string());
    return out;
}

// Every set and sort order of the tree loads through the identifier table
// and the whole list drops without a leak.
TEST(CharDescTree, EverySetAndSortOrderLoads) {
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    size_t sets = 0, orders = 0;
    for (const std::string &name : tree_sets()) {
        SCOPED_TRACE(name);
        keln_gid_entry *id = lc.lookup(name, KEL_GID_CHARSET);
        ASSERT_NE(id, nullptr);
        kel_intl_entry *e = lc.entry(name);
        char path[KEL_PATH_OPEN_ROOM];
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, id, e, path, sizeof path), 1) << path;
        EXPECT_STREQ(e->charset->attrib->name, name.c_str());
        ++sets;
        for (const auto &f : std::filesystem::directory_iterator(tree_home() + "/charsets/" + name)) {
            if (f.path().extension() != ".srt") continue;
            const std::string so = f.path().stem().string();
            SCOPED_TRACE(so);
            keln_gid_entry *so_id = lc.lookup(so, KEL_GID_COLLATE);
            ASSERT_NE(so_id, nullptr);
            kel_intl_entry *se = lc.entry(name, so);
            se->charset = e->charset;
            ASSERT_EQ(kel__sortord_load(&lc.ctx, so_id, se, path, sizeof path), 1) << path;
            EXPECT_EQ(se->sortorder->header->binary == 1, se->sortorder->table == nullptr);
            ++orders;
        }
    }
    EXPECT_EQ(lc.charset_count(), sets);
    EXPECT_GE(sets, 30u);
    EXPECT_GE(orders, sets + 6);
    kel_intl_chardesc_drop(&lc.ctx);
    EXPECT_EQ(lc.g.charsets, nullptr);
}

// A name written in another case than the directory resolves through the
// identifier's canonical name; with a default locale the entry's sort
// order comes with the set, and a sort-order name without an identifier
// fails the whole load.
TEST(CharDescTree, OtherCaseNamesAndTheSortOrderStep) {
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    char path[KEL_PATH_OPEN_ROOM];
    kel_intl_entry *e = lc.entry("ISO_1", "NoCase");
    ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup("ISO_1", KEL_GID_CHARSET), e, path, sizeof path), 1);
    ASSERT_NE(e->sortorder, nullptr);
    EXPECT_STREQ(e->sortorder->header->name, "nocase");
    EXPECT_EQ(e->charset->sortorders, e->sortorder);

    kel_intl_entry *bad = lc.entry("cp850", "nosuchorder");
    EXPECT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup("cp850", KEL_GID_CHARSET), bad, path, sizeof path), 0);
    EXPECT_EQ(bad->charset, nullptr);
    EXPECT_EQ(bad->sortorder, nullptr);
    EXPECT_EQ(lc.charset_count(), 1u);

    int32_t rc = 0;
    for (int32_t n = 1; n < 200 && rc != 1; ++n) {
        kel_intl_entry *f = lc.entry("cp1252", "noaccent");
        intl_fault_fail_nth(n);
        rc = kel_intl_chardesc_load(&lc.ctx, lc.lookup("cp1252", KEL_GID_CHARSET), f, path, sizeof path);
        intl_fault_fail_nth(0);
        if (rc != 1) {
            EXPECT_TRUE(rc == PV_MEM_ERROR || rc == KEL_E_LOCOPEN || rc == KEL_E_LOCREAD) << rc;
            EXPECT_EQ(f->charset, nullptr);
            EXPECT_EQ(f->sortorder, nullptr);
            EXPECT_EQ(lc.charset_count(), 1u);
        }
    }
    EXPECT_EQ(rc, 1);
}

// The loaded descriptors against the codecs: the longest character, case
// forms and classes of every single-byte character, the length and display
// width of every first byte, the digits and hexadecimal digits among the
// two-byte characters, and the case forms and ASCII equivalents of sample
// multibyte characters.
TEST(CharDescTree, DescriptorsAgreeWithTheirCodecs) {
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    for (const kel_expect::Set &s : kel_expect::kSets) {
        SCOPED_TRACE(s.name);
        kel_intl_entry *e = lc.entry(s.name);
        char path[KEL_PATH_OPEN_ROOM];
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup(s.name, KEL_GID_CHARSET), e, path, sizeof path), 1);
        const kel_char_attrib *a = e->charset->attrib;
        EXPECT_EQ(a->charset_class, s.multibyte ? 2 : 1);
        EXPECT_EQ(a->attrib[0], s.max_len);
        for (int b = 1; b < 256; ++b) {
            SCOPED_TRACE(b);
            const kel_expect::Byte &x = s.bytes[b];
            const char text[4] = {char(b), '\x40', '\x40', '\x40'};
            EXPECT_EQ(keln_char_width(a, text), x.len);
            EXPECT_EQ(keln_disp_width(a, text), x.columns);
            if (x.len == 2) {
                for (int t = 0; t < 256; ++t) {
                    const char two[3] = {char(b), char(t), '\0'};
                    EXPECT_EQ(keln_isdigit(a, two) != 0, listed(two, s.wide.digits, s.wide.digit_count)) << t;
                    EXPECT_EQ(keln_isxdigit(a, two) != 0, listed(two, s.wide.xdigits, s.wide.xdigit_count)) << t;
                }
            }
            if (x.len != 1) continue;
            char up = 0, low = 0;
            keln_toupper(a, text, &up);
            keln_tolower(a, text, &low);
            EXPECT_EQ(uint8_t(up), x.upper);
            EXPECT_EQ(uint8_t(low), x.lower);
            EXPECT_EQ(keln_isalpha(a, text) != 0, x.cased != 0);
            EXPECT_EQ(keln_isdigit(a, text) != 0, x.digit != 0);
            EXPECT_EQ(keln_isxdigit(a, text) != 0, x.xdigit != 0);
            EXPECT_EQ(keln_isspace(a, text) != 0, x.space != 0);
        }
        for (uint32_t i = 0; i < s.sample_count; ++i) {
            const kel_expect::Sample &m = s.samples[i];
            SCOPED_TRACE(i);
            const size_t n = std::strlen(m.bytes);
            EXPECT_EQ(keln_char_width(a, m.bytes), int32_t(n));
            std::string up(n, '\0'), low(n, '\0');
            keln_toupper(a, m.bytes, up.data());
            keln_tolower(a, m.bytes, low.data());
            if (n == 2) {  // the typemap describes two-byte characters only
                EXPECT_EQ(up, m.upper);
                EXPECT_EQ(low, m.lower);
                EXPECT_EQ(uint8_t(keln_to_ascii(a, m.bytes)), m.ascii);
            }
        }
    }
}

// Characters the number readers turn on: only ASCII digits and letters and
// their full-width forms are digits and hexadecimal digits, not the
// superscripts, ordinal indicators and circled numbers whose compatibility
// forms are digits or letters; half-width katakana are one column wide;
// each set's longest character.
TEST(CharDescTree, DigitsWidthsAndLongestCharacters) {
    struct Case {
        const char *set;
        const char *bytes;
        int32_t digit, xdigit, columns;
    } cases[] = {
        {"iso_1", "\xb2", 0, 0, 1},       // superscript two
        {"iso_1", "\xaa", 0, 0, 1},       // feminine ordinal indicator
        {"iso_1", "7", 1, 1, 1},
        {"cp850", "\xfd", 0, 0, 1},       // superscript two
        {"cp850", "\xa6", 0, 0, 1},       // feminine ordinal indicator
        {"big5", "\xc7\xe9", 0, 0, 2},    // circled one
        {"big5", "\xa2\xb0", 1, 1, 2},    // full-width one
        {"cp932ms", "\x87\x40", 0, 0, 2}, // circled one (a row IBM 932 lacks)
        {"sjis", "\x82\x60", 0, 1, 2},    // full-width A
        {"sjis", "\x82\x66", 0, 0, 2},    // full-width G
        {"eucksc", "\xa8\xe7", 0, 0, 2},  // circled one
        {"eucgb", "\xa2\xd9", 0, 0, 2},   // circled one
        {"eucjis", "\x8e\xb1", 0, 0, 1},  // half-width katakana a
        {"eucjis", "\xa5\xa2", 0, 0, 2},  // katakana a
        {"utf8", "\xc2\xb2", 0, 0, 2},    // superscript two
        {"utf8", "\xc2\xaa", 0, 0, 2},    // feminine ordinal indicator
    };
    struct Longest {
        const char *set;
        uint8_t bytes;
    } longest[] = {{"iso_1", 1}, {"sjis", 2}, {"big5", 2}, {"eucjis", 3}, {"gb18030", 4}, {"utf8", 4}};
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    auto attrib = [&lc](const char *set) -> const kel_char_attrib * {
        kel_intl_entry *e = lc.entry(set);
        char path[KEL_PATH_OPEN_ROOM];
        if (kel_intl_chardesc_load(&lc.ctx, lc.lookup(set, KEL_GID_CHARSET), e, path, sizeof path) != 1) return nullptr;
        return e->charset->attrib;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + kel_test::to_hex(c.bytes, std::strlen(c.bytes)));
        const kel_char_attrib *a = attrib(c.set);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(keln_isdigit(a, c.bytes) != 0, c.digit != 0);
        EXPECT_EQ(keln_isxdigit(a, c.bytes) != 0, c.xdigit != 0);
        EXPECT_EQ(keln_disp_width(a, c.bytes), c.columns);
    }
    for (const Longest &l : longest) {
        SCOPED_TRACE(l.set);
        const kel_char_attrib *a = attrib(l.set);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->attrib[0], l.bytes);
    }
}

// ---------------------------------------------------------------------------
// Every description of the tree against the converter its set converts
// through: what the set's Unicode-library handle (the road of
// keln_charset_convert once its copies do not apply) reads each byte, and
// each pair after a lead byte, as.  Expected classes come from ICU's
// character properties here, not from the generator's Python model.  And
// the bytes 0x00 to 0x7F of every description against ascii_7's: a set
// that holds ASCII (uniconv_HoldsAscii) reads and writes them as ASCII
// wherever they stand, so the 7-bit copy and the converter agree, and its
// description says of them just what ASCII's says.

// The converter of one set, one sequence a call.
class SetReader {
  public:
    explicit SetReader(int32_t library_id) { opened_ = uniconv_HandleGet(library_id, &h_) == UNICONV_OK; }
    ~SetReader() {
        if (h_ != nullptr) uniconv_HandleFree(h_);
    }
    SetReader(const SetReader &) = delete;
    SetReader &operator=(const SetReader &) = delete;
    bool opened() const { return opened_; }

    // The one character the bytes read as, or none: refused, more than one
    // character, or the converter's substitute (U+FFFD, or U+001A from
    // bytes other than the set's own U+001A).
    std::optional<UChar32> read(const uint8_t *p, int32_t n) {
        unic_utf16 buf[8];
        int32_t count = 0;
        const int32_t rc = uniconv_unistrFromS(h_, buf, 8, reinterpret_cast<const char *>(p), n, &count);
        if ((rc != UNICONV_OK && rc != UNICONV_OK_SUBST) || count < 2) return std::nullopt;
        const auto *u = reinterpret_cast<const UChar *>(buf);
        int32_t i = 0;
        UChar32 c = 0;
        U16_NEXT(u, i, count - 1, c);
        if (i != count - 1 || c == 0xFFFD) return std::nullopt;
        if (c == 0x1A && write(0x1A) != std::string(reinterpret_cast<const char *>(p), size_t(n))) return std::nullopt;
        return c;
    }
    // The bytes the converter writes c as, when they read back as c; else
    // empty.
    std::string write(UChar32 c) {
        UChar u[3];
        int32_t n = 0;
        U16_APPEND_UNSAFE(u, n, c);
        u[n] = 0;
        char out[16];
        int32_t count = 0;
        const int32_t rc = uniconv_unistrToS(h_, out, sizeof out, reinterpret_cast<const unic_utf16 *>(u), n, &count);
        if (rc != UNICONV_OK || count < 2) return {};
        std::string bytes(out, size_t(count - 1));
        unic_utf16 back[8];
        int32_t units = 0;
        if (uniconv_unistrFromS(h_, back, 8, bytes.data(), int32_t(bytes.size()), &units) != UNICONV_OK ||
            units != n + 1 || std::memcmp(back, u, size_t(n) * sizeof(UChar)) != 0)
            return {};
        return bytes;
    }

  private:
    uniconv_handle *h_ = nullptr;
    bool opened_ = false;
};

// Lexical class and flags of a character: a digit or hexadecimal digit is
// one a number reader accepts (ASCII or full-width); white space is
// Unicode's space separators and the white-space, paragraph and segment
// separator directions, and the ideographic space.
struct Classes {
    uint8_t lex, flags;
    bool operator==(const Classes &o) const { return lex == o.lex && flags == o.flags; }
};

bool is_wide(UChar32 c, UChar32 first_ascii, UChar32 last_ascii) {
    return (c >= first_ascii && c <= last_ascii) || (c >= 0xFF00 + first_ascii - 0x20 && c <= 0xFF00 + last_ascii - 0x20);
}

UChar32 nfkc_single(UChar32 c) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2 *nfkc = unorm2_getNFKCInstance(&err);
    UChar in[3], out[32];
    int32_t n = 0;
    U16_APPEND_UNSAFE(in, n, c);
    const int32_t m = unorm2_normalize(nfkc, in, n, out, 32, &err);
    if (U_FAILURE(err)) return -1;
    int32_t i = 0;
    UChar32 f = 0;
    U16_NEXT(out, i, m, f);
    return i == m ? f : -1;
}

Classes classes_of(UChar32 c) {
    const int8_t cat = u_charType(c);
    const UCharDirection dir = u_charDirection(c);
    if (cat == U_SPACE_SEPARATOR || dir == U_WHITE_SPACE_NEUTRAL || dir == U_BLOCK_SEPARATOR ||
        dir == U_SEGMENT_SEPARATOR)
        return {KEL_LEX_SPACE, KEL_TM_SPACE};
    const uint32_t mask = U_MASK(cat);
    const bool digit = is_wide(c, '0', '9');
    const bool xdigit = digit || is_wide(c, 'a', 'f') || is_wide(c, 'A', 'F');
    uint8_t flags = 0;
    if (cat == U_UPPERCASE_LETTER) flags |= KEL_TM_UPPER;
    if (cat == U_LOWERCASE_LETTER) flags |= KEL_TM_LOWER;
    if (digit) flags |= KEL_TM_DIGIT;
    if (xdigit) flags |= KEL_TM_XDIGIT;
    if (mask & (U_GC_P_MASK | U_GC_S_MASK)) flags |= KEL_TM_PUNCT;
    if (!(mask & (U_GC_C_MASK | U_GC_Z_MASK))) flags |= KEL_TM_GRAPH;
    const UChar32 folded = nfkc_single(c);
    uint8_t lex = KEL_LEX_OTHER;
    if (digit) lex = KEL_LEX_DIGIT;
    else if ((mask & (U_GC_L_MASK | U_GC_N_MASK)) || c == '_') lex = KEL_LEX_IDENT;
    else if (folded == '\'' || folded == '"') lex = KEL_LEX_QUOTE;
    else if (cat == U_CURRENCY_SYMBOL) lex = KEL_LEX_CURRENCY;
    else if (c == 0) lex = KEL_LEX_SPACE;
    return {lex, flags};
}

// The one character c becomes in full upper (or lower) case, or c itself.
UChar32 other_case(UChar32 c, bool upper) {
    UChar in[3], out[8];
    int32_t n = 0;
    U16_APPEND_UNSAFE(in, n, c);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t m = upper ? u_strToUpper(out, 8, in, n, "", &err) : u_strToLower(out, 8, in, n, "", &err);
    if (U_FAILURE(err)) return c;
    int32_t i = 0;
    UChar32 r = 0;
    U16_NEXT(out, i, m, r);
    return i == m ? r : c;
}

// The ASCII character a character stands for: its compatibility form when
// that is one printable ASCII character, a space for the ideographic space.
uint8_t ascii_fold(UChar32 c) {
    if (c == 0x3000) return ' ';
    const UChar32 f = nfkc_single(c);
    return f >= 0x20 && f < 0x7F ? uint8_t(f) : 0;
}

Classes described(const kel_char_attrib *a, const char *p) {
    const uint8_t flags = uint8_t((keln_isupper(a, p) ? KEL_TM_UPPER : 0) | (keln_islower(a, p) ? KEL_TM_LOWER : 0) |
                                  (keln_isdigit(a, p) ? KEL_TM_DIGIT : 0) | (keln_isspace(a, p) ? KEL_TM_SPACE : 0) |
                                  (keln_isxdigit(a, p) ? KEL_TM_XDIGIT : 0) | (keln_ispunct(a, p) ? KEL_TM_PUNCT : 0) |
                                  (keln_isgraph(a, p) ? KEL_TM_GRAPH : 0));
    return {uint8_t(keln_get_lex(a, p)), flags};
}

std::string hex_of(const uint8_t *p, int32_t n) { return kel_test::to_hex(p, size_t(n)); }

// One character of a set, by its bytes, against c, what the converter reads
// them as.  Returns the number of disagreements (each is reported).
int check_character(const kel_char_attrib *a, SetReader &conv, const uint8_t *p, int32_t n,
                    const std::optional<UChar32> &c) {
    const char *text = reinterpret_cast<const char *>(p);
    const Classes got = described(a, text);
    int bad = 0;
    if (!c) {
        if (got.flags != 0) {
            ADD_FAILURE() << hex_of(p, n) << ": not a character, described with flags " << int(got.flags);
            ++bad;
        }
        return bad;
    }
    const Classes want = classes_of(*c);
    if (!(got == want)) {
        ADD_FAILURE() << hex_of(p, n) << " reads as U+" << std::hex << *c << ": described lex " << int(got.lex)
                      << " flags " << int(got.flags) << ", its character has lex " << int(want.lex) << " flags "
                      << int(want.flags);
        ++bad;
    }
    // Case forms: another character of the set, for a character that
    // round-trips, whose other case does too; a two-byte form only with
    // the same lead byte (the typemap keeps the first byte).
    const std::string self(text, size_t(n));
    const bool round_trips = conv.write(*c) == self;
    for (const bool upper : {true, false}) {
        const UChar32 oc = other_case(*c, upper);
        std::string want_bytes = self;
        if (round_trips && oc != *c) {
            const std::string ob = conv.write(oc);
            if (ob.size() == size_t(n) && (n == 1 || ob[0] == self[0])) want_bytes = ob;
        }
        char out[4] = {};
        (upper ? keln_toupper : keln_tolower)(a, text, out);
        if (std::string(out, size_t(n)) != want_bytes) {
            ADD_FAILURE() << hex_of(p, n) << " (U+" << std::hex << *c << "): " << (upper ? "upper" : "lower")
                          << " case described as " << kel_test::to_hex(out, size_t(n)) << ", the set writes "
                          << kel_test::to_hex(want_bytes.data(), want_bytes.size());
            ++bad;
        }
    }
    if (a->toascii != nullptr) {
        const uint8_t want_ascii = n == 1 && *c < 0x80 ? uint8_t(*c) : ascii_fold(*c);
        const uint8_t got_ascii = uint8_t(keln_to_ascii(a, text));
        if (got_ascii != want_ascii) {
            ADD_FAILURE() << hex_of(p, n) << " (U+" << std::hex << *c << "): folds to ASCII " << int(got_ascii)
                          << ", its character to " << int(want_ascii);
            ++bad;
        }
    }
    return bad;
}

// Probes for a character of three or four bytes that starts with b.
bool reads_longer(SetReader &conv, uint8_t b, int32_t n, bool four_byte_rule) {
    static constexpr uint8_t kProbes[] = {0x80, 0x90, 0xA0, 0xA1, 0xA2, 0xB0, 0xC0};
    if (four_byte_rule) {
        const uint8_t seq[4] = {b, 0x30, 0x81, 0x30};
        if (conv.read(seq, 4)) return true;
    }
    for (const uint8_t x : kProbes)
        for (const uint8_t y : kProbes) {
            const uint8_t seq[4] = {b, x, y, y};
            if (conv.read(seq, n)) return true;
        }
    return false;
}

// What a description says of the bytes 0x00 to 0x7F, against what
// ascii_7's says of them: all of it (kAscii); nothing like it, its space
// not at 0x20 and not one of 'A' to 'Z' at 0x41 to 0x5A (kForeign, as
// EBCDIC); or ASCII but for some bytes (kMixed), which no set may be.
enum class AsciiHalf { kAscii, kForeign, kMixed };

const char *half_name(AsciiHalf h) {
    return h == AsciiHalf::kAscii ? "ASCII" : h == AsciiHalf::kForeign ? "not ASCII" : "ASCII but for some bytes";
}

// Whether a description says of byte b (below 0x80) what ascii_7's says:
// the same typemap row (classes, case pair), one byte and one column, and
// where it has a to-ASCII map, b itself as its ASCII form.
bool described_as_ascii(const kel_char_attrib *a, const kel_char_attrib *ascii, int b) {
    const char text[4] = {char(b), '\x40', '\x40', '\x40'};
    const size_t row = size_t(b) * KEL_TYPEMAP_ROW_BYTES;
    return std::memcmp(a->typemap + row, ascii->typemap + row, KEL_TYPEMAP_ROW_BYTES) == 0 &&
           keln_char_width(a, text) == 1 && keln_disp_width(a, text) == 1 &&
           (a->toascii == nullptr || uint8_t(keln_to_ascii(a, text)) == b);
}

// The half of a description, and into `differing` the bytes it describes
// otherwise than ascii_7's does.
AsciiHalf ascii_half(const kel_char_attrib *a, const kel_char_attrib *ascii, std::vector<int> &differing) {
    differing.clear();
    for (int b = 0; b < 0x80; ++b)
        if (!described_as_ascii(a, ascii, b)) differing.push_back(b);
    if (differing.empty()) return AsciiHalf::kAscii;
    const auto in = [&differing](int lo, int hi) {
        return std::count_if(differing.begin(), differing.end(), [lo, hi](int b) { return b >= lo && b <= hi; });
    };
    return in(' ', ' ') == 1 && in('A', 'Z') == 26 ? AsciiHalf::kForeign : AsciiHalf::kMixed;
}

std::string hex_list(const std::vector<int> &bytes) {
    std::string out;
    for (const int b : bytes) {
        const uint8_t byte = uint8_t(b);
        if (!out.empty()) out += ' ';
        out += kel_test::to_hex(&byte, 1);
    }
    return out;
}

TEST(CharDescTree, DescriptionsReadAsTheirConvertersRead) {
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    char path[KEL_PATH_OPEN_ROOM];
    kel_intl_entry *ascii_entry = lc.entry("ascii_7");
    ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup("ascii_7", KEL_GID_CHARSET), ascii_entry, path, sizeof path),
              1);
    const kel_char_attrib *ascii = ascii_entry->charset->attrib;
    size_t checked = 0;
    // Sets by what the Unicode library says of them (1, 0, or no converter)
    // and by what their descriptions say of 0x00 to 0x7F.
    size_t holding_ascii = 0, not_holding = 0, unconverted_ascii = 0, unconverted_foreign = 0;
    for (const std::string &name : tree_sets()) {
        SCOPED_TRACE(name);
        kel_intl_entry *e = lc.entry(name);
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup(name, KEL_GID_CHARSET), e, path, sizeof path), 1);
        const kel_char_attrib *a = e->charset->attrib;
        int32_t library_id = 0;
        const bool has_id = kel__charset_unicode_id(a->charset_id, &library_id) == 1;

        // Bytes 0x00 to 0x7F: a set that holds ASCII is described exactly
        // as ASCII, one that does not is nothing like it; a set without a
        // converter is one or the other by its description alone.
        const int32_t holds = has_id ? uniconv_HoldsAscii(library_id) : UNICONV_E_UNKNOWN;
        std::vector<int> differing;
        const AsciiHalf half = ascii_half(a, ascii, differing);
        const AsciiHalf want = holds == 1 ? AsciiHalf::kAscii : holds == 0 ? AsciiHalf::kForeign : half;
        if (holds != 1 && holds != 0 && holds != UNICONV_E_UNKNOWN) ADD_FAILURE() << "uniconv_HoldsAscii: " << holds;
        if (half != want || half == AsciiHalf::kMixed)
            ADD_FAILURE() << "bytes 0x00 to 0x7F described as " << half_name(half) << " (uniconv_HoldsAscii "
                          << holds << "); described otherwise than ASCII: " << hex_list(differing);
        if (holds == 1) ++holding_ascii;
        if (holds == 0) ++not_holding;
        if (holds == UNICONV_E_UNKNOWN && half == AsciiHalf::kAscii) ++unconverted_ascii;
        if (holds == UNICONV_E_UNKNOWN && half == AsciiHalf::kForeign) ++unconverted_foreign;

        if (!has_id) continue;
        SetReader conv(library_id);
        EXPECT_EQ(conv.opened(), holds != UNICONV_E_UNKNOWN);
        if (!conv.opened()) continue;  // a set the library does not convert
        ++checked;
        const bool four_byte_rule = a->lentable != nullptr && (a->lentable[255] >> 4) == 15;
        int bad = 0;
        for (int b = 0; b < 256 && bad < 20; ++b) {
            const uint8_t first = uint8_t(b);
            // A byte that is a character alone, a lead byte of pairs, or
            // the first of a longer character (its length only).
            // pairs[t]: what first and t read as, where first is not a
            // character alone (a digit after a first byte starts a
            // four-byte character under the four-byte rule); a trail from
            // 0x21 on makes first a lead byte.
            const std::optional<UChar32> alone = conv.read(&first, 1);
            std::optional<UChar32> pairs[256];
            bool has_pairs = false;
            for (int t = 0; t < 256 && !alone; ++t) {
                const uint8_t two[2] = {first, uint8_t(t)};
                if (!(four_byte_rule && t >= '0' && t <= '9')) pairs[t] = conv.read(two, 2);
                has_pairs = has_pairs || (t >= 0x21 && pairs[t].has_value());
            }
            const char probe[4] = {char(b), '\x40', '\x40', '\x40'};
            const int32_t len = keln_char_width(a, probe);
            if (len > 2) {
                if (!reads_longer(conv, first, len, four_byte_rule)) {
                    ADD_FAILURE() << "byte " << b << ": described as starting " << len
                                  << "-byte characters, the set reads none";
                    ++bad;
                }
                continue;
            }
            const int32_t want_len = has_pairs ? 2 : 1;
            if (len != want_len) {
                ADD_FAILURE() << "byte " << b << ": described length " << len << ", the set reads " << want_len;
                ++bad;
                continue;
            }
            if (want_len == 1) {
                bad += check_character(a, conv, &first, 1, alone);
                // (Entry 255's width 15 marks the four-byte rule.)
                if (!(four_byte_rule && b == 255)) {
                    EXPECT_EQ(keln_disp_width(a, probe), 1) << b;
                }
                continue;
            }
            bool all_narrow = true, any = false;
            for (int t = 0; t < 256; ++t) {
                if (four_byte_rule && t >= '0' && t <= '9') continue;
                const uint8_t two[2] = {first, uint8_t(t)};
                bad += check_character(a, conv, two, 2, pairs[t]);
                if (const std::optional<UChar32> &c = pairs[t]) {
                    any = true;
                    const int32_t w = u_getIntPropertyValue(*c, UCHAR_EAST_ASIAN_WIDTH);
                    all_narrow = all_narrow && (w == U_EA_HALFWIDTH || w == U_EA_NARROW);
                }
            }
            EXPECT_EQ(keln_disp_width(a, probe), any && all_narrow ? 1 : 2) << "byte " << b;
        }
        EXPECT_LT(bad, 20) << "further disagreements of " << name << " not listed";
    }
    EXPECT_GE(checked, 60u);
    EXPECT_GT(holding_ascii, 0u);
    EXPECT_GT(not_holding, 0u);
    EXPECT_GT(unconverted_ascii, 0u);
    EXPECT_GT(unconverted_foreign, 0u);
}

// GB 18030: a lead byte followed by a digit starts a four-byte character.
TEST(CharDescTree, FourByteRuleOfGb18030) {
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    kel_intl_entry *e = lc.entry("gb18030");
    char path[KEL_PATH_OPEN_ROOM];
    ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup("gb18030", KEL_GID_CHARSET), e, path, sizeof path), 1);
    EXPECT_EQ(keln_char_width(e->charset->attrib, "\x81\x30\x81\x30"), 4);
    EXPECT_EQ(keln_char_width(e->charset->attrib, "\xb0\xa1"), 2);
}

}  // namespace

namespace {

// Every locale of locales.dat names a language, a character set and a sort
// order that the identifier table knows, and its set and order load (the
// set through the name as the locale writes it).
TEST(CharDescTree, EveryLocaleOfLocalesDatLoads) {
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    intl_reader r;
    ASSERT_EQ(intl_open((tree_home() + "/locales/locales.dat").c_str(), &r), INTL_OK);
    int32_t st = 0;
    const char *section = intl_nextsection(&r, &st);
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section, "NT");
    size_t locales = 0;
    std::vector<std::string> names;
    while (intl_nextentry(&r, &st) != nullptr) {
        std::vector<std::string> v;
        for (const char *x; (x = intl_nextvalue(&r, &st)) != nullptr;) v.emplace_back(x);
        ASSERT_GE(v.size(), 3u);
        names.push_back(v[0]);
        SCOPED_TRACE(v[0]);
        EXPECT_NE(lc.lookup(v[1], KEL_GID_NATLANG), nullptr) << v[1];
        const std::string order = v.size() > 3 && !v[3].empty() ? v[3] : "binary";
        kel_intl_entry *e = lc.entry(v[2], order);
        char path[KEL_PATH_OPEN_ROOM];
        keln_gid_entry *set = lc.lookup(v[2], KEL_GID_CHARSET), *so = lc.lookup(order, KEL_GID_COLLATE);
        ASSERT_NE(set, nullptr) << v[2];
        ASSERT_NE(so, nullptr) << order;
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, set, e, path, sizeof path), 1) << path;
        ASSERT_EQ(kel__sortord_load(&lc.ctx, so, e, path, sizeof path), 1) << path;
        ++locales;
    }
    EXPECT_EQ(st, 0);
    EXPECT_EQ(intl_close(&r), INTL_OK);
    EXPECT_GT(locales, 100u);
    for (const char *must : {"default", "C", "POSIX", "en_US.UTF-8", "en_US.utf8", "us_english", "C.UTF-8"})
        EXPECT_NE(std::find(names.begin(), names.end(), must), names.end()) << must;
    kel_intl_chardesc_drop(&lc.ctx);
}

}  // namespace
