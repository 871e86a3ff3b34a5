// Identifiers of wire representations and peers: codes to identifiers and
// back, encodings received from a peer, comparison, and the conversion
// acknowledgement.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "kel_intl.h"
#include "kel_objid.h"
#include "kel_oidutil.h"
#include "kel_test_util.h"

namespace {

const std::string kName254(254, 'n');  // a first name that just fits
const std::string kName300(300, 'l');  // one that does not

// Gives every test its own objectid.dat in a temporary home and the table loaded from it. Tests
// name records by position: first(cls) is the first line of that section and ->next the second, so
// reordering lines in the file text below changes what the expectations mean.
class OidUtil : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(home_.path() / "ini");
        // The first [charset] and the [datetime] line deliberately share one identifier,
        // 1.3.6.1.4.1.99999.1.1; the comparison test and the search over all classes both depend
        // on that clash. In [money] the 300-byte name comes before the 254-byte one.
        kel_test::write_file(home_.file("ini/objectid.dat"),
                             "[charset]\n"
                             "1.3.6.1.4.1.99999.1.1 = utf8\n"
                             "1.3.6.1.4.1.99999.1.2 = iso_1, int4_lsb_low\n"
                             "[numeric]\n"
                             "1.3.6.1.4.1.99999.2.1 = us_numeric\n"
                             "[money]\n"
                             "1.3.6.1.4.1.99999.3.1 = " + kName300 + "\n"
                             "1.3.6.1.4.1.99999.3.2 = " + kName254 + "\n"
                             "[datetime]\n"
                             "1.3.6.1.4.1.99999.1.1 = us_dates\n"
                             "[collate]\n"
                             "1.3.6.1.4.1.99999.5.50 = binary\n"
                             "[natlang]\n"
                             "1.3.6.1.4.1.99999.6.1 = us_english\n"
                             "1.3.6.1.4.1.99999.6.2 = french\n"
                             "[integer2]\n"
                             "1.3.6.1.4.1.99999.7.1 = int2_lsb_low\n"
                             "[integer4]\n"
                             "1.3.6.1.4.1.99999.8.1 = int4_lsb_low\n"
                             "1.3.6.1.4.1.99999.8.2 = int4_lsb_high\n"
                             "[float4]\n"
                             "1.3.6.1.4.1.99999.10.1 = flt4_ieee_lsb_low\n"
                             "[float8]\n"
                             "1.3.6.1.4.1.99999.11.1 = float_ieee_lsb_low\n");
        // The variable has to be set before the load, which finds the file through it. Holding the
        // ScopedEnv in an optional lets it start here, after the file is written, and end in
        // TearDown while home_ still exists.
        home_env_.emplace("TABRIX", home_.path().string());
        ASSERT_EQ(keln_intl_load_globalid(&ctx, &globals.gid_table), 1);
        ctx.intl_globals = &globals;
    }
    void TearDown() override {
        keln_intl_drop_globalid(&ctx, globals.gid_table);
        home_env_.reset();
    }
    keln_gid_entry *first(int32_t cls) { return globals.gid_table->classes[cls]; }

    kel_test::TempDir home_;
    std::optional<kel_test::ScopedEnv> home_env_;
    kel_intl_globals globals{};
    kel_context ctx{};
};

TEST_F(OidUtil, RepresentationNamesTable) {
    int32_t rows = 0;
    while (keln_tds_rep_names[rows].id != KEL_UNUSED) ++rows;
    // The loop stops at the KEL_UNUSED row, which the constant counts as well, hence the minus
    // one.
    EXPECT_EQ(rows, KEL_TDS_REP_NAME_ROWS - 1);
    EXPECT_STREQ(keln_tds_rep_names[0].name, "int2_lsb_high");
    // Row 13 carries id 15, so an id is not a row index and a lookup has to compare the id field.
    EXPECT_EQ(keln_tds_rep_names[13].id, 15);
}

TEST_F(OidUtil, CodesToIdentifiersAndBack) {
    keln_gid_entry *rec = reinterpret_cast<keln_gid_entry *>(1);
    EXPECT_EQ(keln_tds_to_oid(&ctx, KEL_GID_INTEGER4, 1, &rec), 1);
    EXPECT_EQ(rec, first(KEL_GID_INTEGER4));
    EXPECT_EQ(keln_tds_to_oid(&ctx, KEL_GID_INTEGER4, 0, &rec), 1);
    EXPECT_EQ(rec, first(KEL_GID_INTEGER4)->next);
    EXPECT_EQ(keln_tds_to_oid(&ctx, KEL_GID_INTEGER4, 8, &rec), 0);  // no such code
    // rec still pointed at the int4_lsb_high record from the call before, so null here shows that
    // a failed lookup clears the output.
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(keln_tds_to_oid(&ctx, KEL_GID_INTEGER2, 1, &rec), 0);  // not in that class
    EXPECT_EQ(rec, nullptr);
    // A class number of 12 ends the process instead of returning 0. EXPECT_DEATH runs the call in
    // a child process, so rec and the table here stay as they were.
    EXPECT_DEATH(keln_tds_to_oid(&ctx, 12, 1, &rec), "kel_oidutil");

    int32_t code = 0;
    EXPECT_EQ(keln_oid_to_tds(&ctx, first(KEL_GID_INTEGER4), &code), 1);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(keln_oid_to_tds(&ctx, first(KEL_GID_FLOAT8), &code), 1);
    EXPECT_EQ(code, 10);
    // A charset record whose first name is no representation name.
    EXPECT_EQ(keln_oid_to_tds(&ctx, first(KEL_GID_CHARSET)->next, &code), 0);
    // This record also lists int4_lsb_low, which is a representation name, but as its second name;
    // the first, iso_1, decides. The failure also replaces the 10 left by the float8 call.
    EXPECT_EQ(code, KEL_UNUSED);
    // First names of 300 and of exactly 254 bytes: the longer is refused,
    // the other read whole and terminated inside its buffer.
    code = 0;
    EXPECT_EQ(keln_oid_to_tds(&ctx, first(KEL_GID_MONEY), &code), 0);
    // code was reset to 0, which is itself a valid code (int4_lsb_high above), so KEL_UNUSED must
    // have been written by this call.
    EXPECT_EQ(code, KEL_UNUSED);
    EXPECT_EQ(keln_oid_to_tds(&ctx, first(KEL_GID_MONEY)->next, &code), 0);
    EXPECT_EQ(code, KEL_UNUSED);
    // An encoding that no class holds.
    keln_gid_entry stray{};
    unsigned char enc[] = {0x06, 0x01, 0x7f};
    stray.encoding = enc;
    stray.encoding_len = sizeof enc;
    EXPECT_EQ(keln_oid_to_tds(&ctx, &stray, &code), 0);
}

TEST_F(OidUtil, EncodingsFromAPeer) {
    // french is the second record of its class, so a match requires walking past the head of the
    // list.
    const keln_gid_entry *want = first(KEL_GID_NATLANG)->next;
    keln_gid_entry *rec = nullptr;
    EXPECT_EQ(keln_gid_to_oid(&ctx, KEL_GID_NATLANG, want->encoding, int32_t(want->encoding_len), &rec), 1);
    EXPECT_EQ(rec, want);
    // KEL_UNUSED as the class searches across classes instead of one.
    EXPECT_EQ(keln_gid_to_oid(&ctx, KEL_UNUSED, want->encoding, int32_t(want->encoding_len), &rec), 1);
    EXPECT_EQ(rec, want);
    EXPECT_EQ(keln_gid_to_oid(&ctx, KEL_GID_CHARSET, want->encoding, int32_t(want->encoding_len), &rec), 0);
    EXPECT_EQ(rec, nullptr);
    // The same encoding in two classes: the first class searched wins.
    const keln_gid_entry *dt = first(KEL_GID_DATETIME);
    EXPECT_EQ(keln_gid_to_oid(&ctx, KEL_UNUSED, dt->encoding, int32_t(dt->encoding_len), &rec), 1);
    EXPECT_EQ(rec, first(KEL_GID_CHARSET));
    // A shorter prefix of a real encoding matches nothing.
    EXPECT_EQ(keln_gid_to_oid(&ctx, KEL_UNUSED, want->encoding, int32_t(want->encoding_len) - 1, &rec), 0);
    // The junk pointer shows that rec is written. Empty input returns 1 with a null record, which
    // keeps "no identifier given" apart from "identifier unknown", which returns 0.
    rec = reinterpret_cast<keln_gid_entry *>(1);
    EXPECT_EQ(keln_gid_to_oid(&ctx, KEL_UNUSED, want->encoding, 0, &rec), 1);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(keln_gid_to_oid(&ctx, KEL_UNUSED, nullptr, 5, &rec), 1);
    EXPECT_EQ(rec, nullptr);
    EXPECT_DEATH(keln_gid_to_oid(&ctx, KEL_UNUSED, want->encoding, -1, &rec), "kel_oidutil");
}

TEST_F(OidUtil, Comparison) {
    // A zeroed record has no encoding and counts as equal to a null pointer, in either argument
    // position.
    keln_gid_entry empty{};
    struct Case {
        const keln_gid_entry *a, *b;
        int32_t equal;
    } cases[] = {
        {nullptr, nullptr, 1},
        {nullptr, &empty, 1},
        {&empty, nullptr, 1},
        {first(KEL_GID_CHARSET), first(KEL_GID_CHARSET), 1},
        {first(KEL_GID_CHARSET), first(KEL_GID_DATETIME), 1},  // different classes, same encoding
        {first(KEL_GID_CHARSET), first(KEL_GID_CHARSET)->next, 0},
        {first(KEL_GID_CHARSET), nullptr, 0},
        {&empty, first(KEL_GID_NATLANG), 0},
    };
    // The result is a truth value, 1 for equal and 0 for different, not an ordering like that of
    // strcmp.
    for (const Case &c : cases) EXPECT_EQ(keln_oid_cmp(&ctx, c.a, c.b), c.equal);
}

TEST_F(OidUtil, IdentifiersOfALocalesParts) {
    // A locale whose ctype entry names a character set and whose message
    // entry names a language; names compare ignoring case.
    char cs_known[] = "ISO_1", lang_known[] = "french", cs_unknown[] = "koi8", lang_long[300];
    // All 300 bytes are filled and no terminator is left, so only the length passed with the name
    // bounds it.
    std::memset(lang_long, 'x', sizeof lang_long);
    struct Case {
        const char *what;
        char *charset;
        int32_t charset_len;
        char *language;
        int32_t language_len;
        int32_t kind;
        int32_t code;
        keln_gid_entry *want;
    } cases[] = {
        {"charset found", cs_known, 5, lang_known, 6, KEL_LOCOID_CHARSET, 1, first(KEL_GID_CHARSET)->next},
        {"language found", cs_known, 5, lang_known, 6, KEL_LOCOID_LANGUAGE, 1, first(KEL_GID_NATLANG)->next},
        {"charset not in the table", cs_unknown, 4, lang_known, 6, KEL_LOCOID_CHARSET, 0, nullptr},
        {"language longer than 255 bytes", cs_known, 5, lang_long, 300, KEL_LOCOID_LANGUAGE, 0, nullptr},
    };
    for (const Case &c : cases) {
        kel_intl_entry ctype{}, message{};
        ctype.charset_name = c.charset;
        ctype.charset_name_len = c.charset_len;
        message.language_name = c.language;
        message.language_name_len = c.language_len;
        kel_locale loc{};
        loc.ctype = &ctype;
        loc.message = &message;
        // The money record is no case's expected answer, so a call that left record untouched
        // would fail the check below, including in the two cases that expect null.
        keln_gid_entry *record = first(KEL_GID_MONEY);  // overwritten
        EXPECT_EQ(keln_locale_to_oid(&ctx, &loc, c.kind, &record), c.code) << c.what;
        EXPECT_EQ(record, c.want) << c.what;
    }
}

TEST_F(OidUtil, ConversionAcknowledgements) {
    keln_convack a{};
    EXPECT_EQ(keln_init_convack(&ctx, &a, 3, 1, 77, 13, 10, "iso_1", 5, "french", 6, "binary", 6, "us_dates", 8,
                                "", 0, "us_numeric", KEL_NULLTERM),
              1);
    EXPECT_EQ(a.integer2, first(KEL_GID_INTEGER2));
    EXPECT_EQ(a.integer4, first(KEL_GID_INTEGER4));
    // Code 77 finds no record, yet the call returned 1: an unresolved integer8 code just leaves
    // its slot null, whereas the unknown float8 code 99 further down fails the whole call.
    EXPECT_EQ(a.integer8, nullptr);
    EXPECT_EQ(a.float4, first(KEL_GID_FLOAT4));
    EXPECT_EQ(a.float8, first(KEL_GID_FLOAT8));
    EXPECT_EQ(a.charset, first(KEL_GID_CHARSET)->next);
    EXPECT_EQ(a.natlang, first(KEL_GID_NATLANG)->next);
    EXPECT_EQ(a.collate, first(KEL_GID_COLLATE));
    EXPECT_EQ(a.datetime, first(KEL_GID_DATETIME));
    EXPECT_EQ(a.money, nullptr);  // length 0
    EXPECT_EQ(a.numeric, first(KEL_GID_NUMERIC));

    // A language of length 0 leaves its slot null; the rest compares equal
    // whatever the language.
    keln_convack b{};
    EXPECT_EQ(keln_init_convack(&ctx, &b, 3, 1, 0, 13, 10, "iso_1", 5, "x", 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                nullptr, 0),
              1);
    EXPECT_EQ(b.natlang, nullptr);
    // b was also given no collate, datetime or numeric name, while a holds records in those slots.
    // The result is still 1, so these gaps do not count as a difference; the changed charset below
    // does.
    EXPECT_EQ(keln_cmp_convack(&ctx, &a, &b), 1);
    b.charset = first(KEL_GID_CHARSET);
    EXPECT_EQ(keln_cmp_convack(&ctx, &a, &b), 0);

    keln_convack c{};
    EXPECT_EQ(keln_copy_convack(&ctx, &a, &c), 1);
    // Equal bytes mean equal pointers: the copy refers to the same table records and does not
    // duplicate them.
    EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0);

    // An unknown float8 code, or an unknown name: everything cleared.
    EXPECT_EQ(keln_init_convack(&ctx, &c, 3, 1, 0, 13, 99, "iso_1", 5, "french", 6, nullptr, 0, nullptr, 0, nullptr,
                                0, nullptr, 0),
              0);
    const keln_convack zero{};
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
    // c is filled again first, so that the zero check after the next failure proves clearing and
    // does not just see the earlier zeros. In that call the codes and iso_1 resolve and only
    // "klingon" does not, yet every slot ends up null.
    EXPECT_EQ(keln_copy_convack(&ctx, &a, &c), 1);
    EXPECT_EQ(keln_init_convack(&ctx, &c, 3, 1, 0, 13, 10, "iso_1", 5, "klingon", 7, nullptr, 0, nullptr, 0, nullptr,
                                0, nullptr, 0),
              0);
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
}

}  // namespace
