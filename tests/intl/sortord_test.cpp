// Sort orders: the header and table rules on the loader fixtures, the
// weights a small file gives, comparison edge cases, and the generated
// orders of the tree compared with ICU's root collator at the strength they
// were made from, on random text.

#include <gtest/gtest.h>

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uchar.h>

#include <random>
#include <string>
#include <vector>

#include "chardesc_home.h"

namespace {

using kel_test::fixture_home;
using kel_test::HomeVar;
using kel_test::LocContext;
using kel_test::tree_home;

// Loads the fixture set `dir` and its sort order "t".
struct SortFixture {
    LocContext lc;
    kel_intl_entry *entry = nullptr;
    int32_t rc = 0;

    explicit SortFixture(const std::string &dir) {
        lc.ctx.default_locale = nullptr;  // no sort-order step in the set's load
        entry = lc.entry(dir, "t");
        char path[KEL_PATH_OPEN_ROOM];
        if (kel_intl_chardesc_load(&lc.ctx, lc.id(dir), entry, path, sizeof path) != 1) return;
        rc = kel__sortord_load(&lc.ctx, lc.id("t"), entry, path, sizeof path);
    }
    const kel_sorttable *table() const { return entry->sortorder->table; }
};

struct OrderCase {
    const char *dir;
    int32_t code;
};

constexpr OrderCase kOrderCases[] = {
    {"s_binary_header_only", 1},
    {"s_filler", 1},
    {"s_weights", 1},
    {"s_desc_254", 1},
    {"s_twobyte", 1},
    {"s_64_expansions", 1},   // 63 two-byte characters and the lead's own weights
    {"s_256_lines", 1},       // the 256th line, which repeats a byte, is not read
    {"s_ignore_char", 1},
    {"s_header_only", 0},
    {"s_no_menuname", 0},
    {"s_name_digit", 0},
    {"s_class2_alphabet", 0},
    {"s_lig_last", 0},
    {"s_bad_bool", 0},
    {"s_desc_255", 0},
    {"s_twice", 0},
    {"s_twobyte_twice", 0},
    {"s_twobyte_no_lead", 0},
    {"s_65_expansions", 0},
    {"s_51_ligatures", 0},
};

TEST(SortOrder, FixturesLoadOrAreRefused) {
    HomeVar home(fixture_home());
    for (const OrderCase &c : kOrderCases) {
        SCOPED_TRACE(c.dir);
        SortFixture f(c.dir);
        ASSERT_NE(f.entry->charset, nullptr);
        EXPECT_EQ(f.rc, c.code);
        if (c.code == 1) {
            ASSERT_NE(f.entry->sortorder, nullptr);
            EXPECT_EQ(f.entry->charset->sortorders, f.entry->sortorder);
            EXPECT_EQ(f.table() == nullptr, f.entry->sortorder->header->binary == 1);
            if (f.table() != nullptr) { EXPECT_LE(f.table()->expansions_used, KEL_SORT_EXPANSIONS); }
        } else {
            EXPECT_EQ(f.entry->sortorder, nullptr);
            EXPECT_EQ(f.entry->charset->sortorders, nullptr);
        }
    }
}

TEST(SortOrder, HeaderAndWeightsOfASmallFile) {
    HomeVar home(fixture_home());
    SortFixture f("s_weights");
    ASSERT_EQ(f.rc, 1);
    const kel_sortorder *h = f.entry->sortorder->header;
    EXPECT_EQ(h->order_class, 1u);
    EXPECT_EQ(h->id, 60u);
    EXPECT_STREQ(h->name, "t");
    EXPECT_STREQ(h->charset, "t");
    EXPECT_STREQ(h->description, "Test order");
    EXPECT_EQ(h->preference, 1);
    EXPECT_EQ(h->binary, 0);

    const kel_sorttable *t = f.table();
    auto w = [](const kel_sortweight &x) { return std::vector<int>{x.primary, x.secondary, x.tertiary}; };
    EXPECT_EQ(w(t->chars[uint8_t('a')]), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(w(t->chars[uint8_t('A')]), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(w(t->chars[uint8_t('b')]), (std::vector<int>{1, 2, 1}));  // one secondary kept for the ligature
    EXPECT_EQ(w(t->chars[0]), (std::vector<int>{0, 0, 1}));
    // The ligature: no own weights, a kind-3 entry of a and e.
    const kel_sortweight &lig = t->chars[0xE6];
    EXPECT_EQ(lig.tertiary, 0);
    ASSERT_LT(lig.successor, t->expansions_used);
    const kel_sortexpansion &e = t->expansions[lig.successor];
    EXPECT_EQ(e.kind, KEL_SORT_LIGATURE);
    EXPECT_EQ(w(e.a), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(e.b.primary, t->chars[uint8_t('e')].primary);
    EXPECT_EQ(e.b.secondary, t->chars[uint8_t('e')].secondary + 1);
    // Successors: the first character of the next primary weight.
    EXPECT_EQ(t->chars[uint8_t('a')].successor, 0x01);
    EXPECT_EQ(t->last_char, 0xFF);
}

struct CmpCase {
    const char *s1;
    const char *s2;
    int32_t sqlhilo;
    int32_t tord;
};

// On s_weights: a=A share a value, b is one secondary later, 0xE6 an
// "after" ligature of a and e; the other bytes each on their own.
constexpr CmpCase kCmpCases[] = {
    {"", "", 0, 0},
    {"", "  ", 0, 0},
    {"", "a", -1, 0},
    {"ab", "ab  ", 0, 0},
    {"ab  ", "ab", 0, 0},
    {"ab", "abc", -1, 0},
    {"abc", "ab", 1, 0},
    {"a", "A", 0, -1},
    {"ab", "Ab", 0, -1},
    {"ab", "bb", -1, 0},        // secondary difference only
    {"ba", "ab", 1, 0},
    {"bc", "ac", 1, 0},
    {"ac", "bb", 1, 0},         // c after b in primary: that wins over a < b
    {"\xe6", "ae", 1, 0},       // after ligature: just after the two written out
    {"\xe6", "a", 1, 0},        // greater than its first expansion character alone
    {"\xe6", "be", -1, 0},
};

TEST(SortOrder, ComparisonEdgeCases) {
    HomeVar home(fixture_home());
    SortFixture f("s_weights");
    ASSERT_EQ(f.rc, 1);
    for (const CmpCase &c : kCmpCases) {
        SCOPED_TRACE(std::string(c.s1) + " | " + c.s2);
        const uint32_t n1 = uint32_t(std::strlen(c.s1));
        const int32_t n2 = int32_t(std::strlen(c.s2));
        EXPECT_EQ(kel_ps_dl_sqlhilo(f.table(), c.s1, n1, c.s2, n2), c.sqlhilo);
        EXPECT_EQ(kel_ps_dl_sqlhilo(f.table(), c.s2, uint32_t(n2), c.s1, int32_t(n1)), -c.sqlhilo);
        EXPECT_EQ(kel_spec_tord(f.table(), c.s1, n1, c.s2, n2), c.tord);
    }
}

TEST(SortOrder, TwoByteCharactersInsideTheLengthOnly) {
    HomeVar home(fixture_home());
    SortFixture f("s_twobyte");
    ASSERT_EQ(f.rc, 1);
    const kel_sorttable *t = f.table();
    EXPECT_EQ(kel_ps_dl_sqlhilo(t, "\x81\x40", 2, "\x81\x41", 2), -1);
    EXPECT_EQ(kel_ps_dl_sqlhilo(t, "\x81\x40", 2, "A", 1), -1);  // primary 1 before everything
    // A lead byte at the end weighs as itself: its second byte lies outside.
    EXPECT_EQ(kel_ps_dl_sqlhilo(t, "\x81\x40", 1, "\x81\x41", 1), 0);
    EXPECT_EQ(kel_ps_dl_sqlhilo(t, "\x81", 1, "\x81\x40", 2), 1);
}

TEST(SortOrder, LoadedOnceASetAndPerSet) {
    LocContext lc;
    lc.ctx.default_locale = nullptr;
    keln_gid_entry *set_a = lc.id("s_filler"), *set_b = lc.id("s_weights"), *order = lc.id("t");
    char path[KEL_PATH_OPEN_ROOM];
    kel_intl_entry *a1 = lc.entry("s_filler", "t"), *a2 = lc.entry("s_filler", "t");
    kel_intl_entry *b1 = lc.entry("s_weights", "t");
    {
        HomeVar home(fixture_home());
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, set_a, a1, path, sizeof path), 1);
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, set_b, b1, path, sizeof path), 1);
        ASSERT_EQ(kel__sortord_load(&lc.ctx, order, a1, path, sizeof path), 1);
        ASSERT_EQ(kel__sortord_load(&lc.ctx, order, b1, path, sizeof path), 1);
        EXPECT_NE(a1->sortorder, b1->sortorder);
    }
    HomeVar gone("/nonexistent/home");
    a2->charset = a1->charset;
    ASSERT_EQ(kel__sortord_load(&lc.ctx, order, a2, path, sizeof path), 1);
    EXPECT_EQ(a2->sortorder, a1->sortorder);

    kel_locale loc{};
    kel_sorttable *t = nullptr;
    EXPECT_EQ(kel_intl_sortorder(&loc, &t), 0);
    loc.collate = a1;
    ASSERT_EQ(kel_intl_sortorder(&loc, &t), 1);
    EXPECT_EQ(t, a1->sortorder->table);
}

TEST(SortOrder, OrderNamesAreBoundedSingleComponents) {
    HomeVar home(fixture_home());
    for (const char *name : {"abcdefghijklmnopqrstuvwxyz0123", "../t", ".."}) {
        SCOPED_TRACE(name);
        SortFixture f("s_filler");
        char path[KEL_PATH_OPEN_ROOM];
        EXPECT_EQ(kel__sortord_load(&f.lc.ctx, f.lc.id(name), f.entry, path, sizeof path), 0);
    }
}

TEST(SortOrder, BinaryOrderHasNoTable) {
    HomeVar home(fixture_home());
    SortFixture f("s_binary_header_only");
    ASSERT_EQ(f.rc, 1);
    kel_locale loc{};
    loc.collate = f.entry;
    kel_sorttable *t = reinterpret_cast<kel_sorttable *>(&loc);
    ASSERT_EQ(kel_intl_sortorder(&loc, &t), 1);
    EXPECT_EQ(t, nullptr);
}

TEST(SortOrder, EachAllocationFailingInTurnLeavesNothing) {
    HomeVar home(fixture_home());
    LocContext lc;
    lc.ctx.default_locale = nullptr;
    char path[KEL_PATH_OPEN_ROOM];
    kel_intl_entry *e = lc.entry("s_weights", "t");
    ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.id("s_weights"), e, path, sizeof path), 1);
    int32_t rc = 0;
    for (int32_t n = 1; n < 100 && rc != 1; ++n) {
        intl_fault_fail_nth(n);
        rc = kel__sortord_load(&lc.ctx, lc.id("t"), e, path, sizeof path);
        intl_fault_fail_nth(0);
        if (rc != 1) {
            EXPECT_TRUE(rc == PV_MEM_ERROR || rc == KEL_E_LOCOPEN || rc == KEL_E_LOCREAD) << rc;
            EXPECT_EQ(e->sortorder, nullptr);
            EXPECT_EQ(e->charset->sortorders, nullptr);
        }
    }
    EXPECT_EQ(rc, 1);
}

// The generated orders against ICU's root collator at the strength each
// was derived from.  The random text is drawn from the characters of the
// set that ICU weighs as one or two characters of the set (letters,
// digits, punctuation, symbols and the blank); it never ends in a blank,
// since the order ignores trailing blanks and ICU does not.  The middle dot
// is left out: ICU's root contracts "l" and a middle dot into one weight,
// which a table of single characters cannot express.
struct IcuCase {
    const char *charset;
    const char *converter;
    const char *order;
    UColAttributeValue strength;
};

constexpr IcuCase kIcuCases[] = {
    {"iso_1", "ISO-8859-1", "nocase", UCOL_SECONDARY},
    {"iso_1", "ISO-8859-1", "noaccent", UCOL_PRIMARY},
    {"cp850", "ibm-850", "nocase", UCOL_SECONDARY},
    {"cp850", "ibm-850", "noaccent", UCOL_PRIMARY},
    {"cp1252", "windows-1252", "nocase", UCOL_SECONDARY},
    {"cp1252", "windows-1252", "noaccent", UCOL_PRIMARY},
};

struct Icu {
    UCollator *coll = nullptr;
    UConverter *conv = nullptr;
    Icu(const char *converter, UColAttributeValue strength) {
        UErrorCode st = U_ZERO_ERROR;
        coll = ucol_open("", &st);
        ucol_setStrength(coll, strength);
        conv = ucnv_open(converter, &st);
        EXPECT_TRUE(U_SUCCESS(st)) << u_errorName(st);
    }
    ~Icu() {
        ucol_close(coll);
        ucnv_close(conv);
    }
    std::u16string to_utf16(const std::string &s) const {
        std::u16string out(s.size() * 2 + 2, u'\0');
        UErrorCode st = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), s.data(),
                                        int32_t(s.size()), &st);
        out.resize(size_t(n));
        return out;
    }
    int32_t cmp(const std::u16string &a, const std::u16string &b) const {
        return ucol_strcoll(coll, reinterpret_cast<const UChar *>(a.data()), int32_t(a.size()),
                            reinterpret_cast<const UChar *>(b.data()), int32_t(b.size()));
    }
};

TEST(SortOrderTree, AgreesWithIcuOnRandomText) {
    HomeVar home(tree_home());
    LocContext lc;
    ASSERT_EQ(lc.load_table(), 1);
    for (const IcuCase &c : kIcuCases) {
        SCOPED_TRACE(std::string(c.charset) + "/" + c.order);
        kel_intl_entry *e = lc.entry(c.charset, c.order);
        char path[KEL_PATH_OPEN_ROOM];
        ASSERT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.lookup(c.charset, KEL_GID_CHARSET), e, path, sizeof path), 1);
        // A set loaded before brings no sort order: load it on its own.
        ASSERT_EQ(kel__sortord_load(&lc.ctx, lc.lookup(c.order, KEL_GID_COLLATE), e, path, sizeof path), 1);
        const kel_sorttable *t = e->sortorder->table;
        ASSERT_NE(t, nullptr);
        Icu icu(c.converter, c.strength);
        std::vector<char> alphabet;
        for (int b = 0x20; b < 256; ++b) {
            const std::u16string u = icu.to_utf16(std::string(1, char(b)));
            if (u.size() != 1 || u_iscntrl(u[0]) || u[0] == 0xAD || u[0] == 0xB7) continue;
            // ICU's weights of one character: at most two primaries.
            UErrorCode st = U_ZERO_ERROR;
            UCollationElements *it = ucol_openElements(icu.coll, reinterpret_cast<const UChar *>(u.data()), 1, &st);
            int primaries = 0;
            for (int32_t ce; (ce = ucol_next(it, &st)) != UCOL_NULLORDER;)
                if (ucol_primaryOrder(ce) != 0) ++primaries;
            ucol_closeElements(it);
            if (primaries >= 1 && primaries <= 2) alphabet.push_back(char(b));
        }
        ASSERT_GT(alphabet.size(), 150u);
        std::mt19937 rng(12345);
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), len(0, 8);
        auto random_text = [&] {
            std::string s(len(rng), ' ');
            for (char &ch : s) ch = alphabet[pick(rng)];
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        };
        int mismatches = 0;
        for (int i = 0; i < 20000; ++i) {
            std::string a = random_text(), b = random_text();
            if (i % 3 == 0) b = a.substr(0, a.size() / 2) + b;  // share a prefix now and then
            const int32_t ours = kel_ps_dl_sqlhilo(t, a.data(), uint32_t(a.size()), b.data(), int32_t(b.size()));
            const int32_t theirs = icu.cmp(icu.to_utf16(a), icu.to_utf16(b));
            if (ours != theirs && ++mismatches <= 5)
                ADD_FAILURE() << "\"" << a << "\" vs \"" << b << "\": ours " << ours << ", ICU " << theirs;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
