// Object identifiers: the encoder against OpenSSL's encodings, the refused
// texts, the loader on small homes with one fault each and under every
// allocation failing in turn, both lookups of keln_globalid, round trips
// name -> record -> encoding -> names, the id/name tables, and the
// generated installation tree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kel_context.h"
#include "kel_intl.h"
#include "kel_objid.h"
#include "kel_test_util.h"
#include "objid_vectors.h"
#include "tbxintl.h"

namespace {

// The trailing slash lets a test append the bare name of a home, such as "good" or "bad_key".
const std::string kHomes = KEL_FIXTURES_DIR "/objid/";
const std::string kShare = KEL_FIXTURES_DIR "/../../share";

// Points TABRIX at a home for the life of the object.
struct Home : kel_test::ScopedEnv {
    explicit Home(const std::string &dir) : ScopedEnv("TABRIX", dir) {}
};

// A context with localisation globals and, once loaded, a table.
struct Ctx {
    kel_intl_globals globals{};
    kel_context ctx{};
    Ctx() { ctx.intl_globals = &globals; }
    // Runs after a failed load too, with a null table, which the drop call accepts (see
    // DropOfNullTable). Copying is deleted because ctx points at this object's own globals and two
    // copies would drop one table twice.
    ~Ctx() { keln_intl_drop_globalid(&ctx, globals.gid_table); }
    Ctx(const Ctx &) = delete;
    Ctx &operator=(const Ctx &) = delete;

    // TABRIX names the home only while the loader runs; later lookups work from the table in
    // globals. Call it once per object, because a second call would replace the table pointer
    // without dropping the first table.
    int32_t load(const std::string &home) {
        Home h(home);
        // A non-null garbage value, so a loader that fails without clearing its output is caught
        // by the null check below.
        keln_gid_table *table = reinterpret_cast<keln_gid_table *>(this);  // must be overwritten
        const int32_t rc = keln_intl_load_globalid(&ctx, &table);
        if (rc != 1) {
            EXPECT_EQ(table, nullptr);
        }
        // Stored on failure as well; it is null then, so the destructor has nothing to free.
        globals.gid_table = table;
        return rc;
    }
    // Looks a name up through the table, in all classes when cls is KEL_UNUSED. The length is
    // passed explicitly, so a name may hold zero bytes. The record returned belongs to the table
    // and must not be freed or used after the Ctx is gone.
    keln_gid_entry *by_name(const std::string &name, int32_t cls = KEL_UNUSED) {
        keln_gid_entry *rec = nullptr;
        const int32_t rc = keln_globalid(&ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED, const_cast<char *>(name.data()),
                                         int32_t(name.size()), nullptr, nullptr);
        return rc == 1 ? rec : nullptr;
    }
};

// Two lower-case digits per byte, high half first: the bytes 06 01 2b give "06012b".
std::string hex(const unsigned char *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
    return s;
}

// The whole encoding of a vector: tag, the library's length form, content.
std::string expected_encoding(const kel_test::OidVector &v) {
    // The vector's content is hex text, so two characters stand for one byte.
    const size_t content_len = std::strlen(v.content) / 2;
    std::string head = "06";
    // The library switches to the two-byte length form at 125 content bytes, not at 128 as plain
    // DER does: 124 bytes start with 06 7c, 125 bytes with 06 81 7d.
    if (content_len >= 125) head += "81";
    const char digits[] = "0123456789abcdef";
    // One length byte in two hex digits, which holds for contents of up to 255 bytes; a longer
    // vector would index past the digits.
    head += digits[content_len >> 4], head += digits[content_len & 15];
    return head + v.content;
}

// Collects the names in chain order. A name with null text becomes an empty string instead of
// being skipped, so positions in the result match the name indexes used by the lookup by encoding.
std::vector<std::string> names_of(const keln_gid_entry *e) {
    std::vector<std::string> out;
    for (const keln_gid_name *n = e->names; n != nullptr; n = n->next)
        out.emplace_back(n->text != nullptr ? std::string(n->text, n->len) : std::string());
    return out;
}

// Advances its own copy of the pointer, and gives 0 for a null chain, which is how an empty class
// looks.
size_t chain_len(const keln_gid_entry *e) {
    size_t n = 0;
    for (; e != nullptr; e = e->next) ++n;
    return n;
}

// ---- encoding --------------------------------------------------------------

TEST(ObjidEncode, MatchesOpenSslContentWithLibraryLengthForm) {
    for (const auto &v : kel_test::kOidVectors) {
        keln_gid_entry rec{};
        // The encoder works without a context. On success it allocates rec.encoding, and the
        // caller has to release it with keln_free.
        ASSERT_EQ(keln__encode_oid(nullptr, v.text, uint32_t(std::strlen(v.text)), &rec), 1) << v.text;
        EXPECT_EQ(hex(rec.encoding, rec.encoding_len), expected_encoding(v)) << v.text;
        EXPECT_LE(rec.encoding_len, uint32_t(KEL_GID_ENCODING_ROOM));
        keln_free(rec.encoding);
    }
}

// Empty arcs between dots are dropped and leading zeros do not count. The first two arcs share one
// byte, 1 * 40 + 3 = 43 = 2b, so "1..3" gives tag 06, length 01, content 2b; "1.3...6.1" adds 06
// and 01 and has length 03.
TEST(ObjidEncode, DotRunsAndEndsAreOneSeparator) {
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"1..3", "06012b"},
        {".1.3.", "06012b"},
        {"1.3...6.1", "06032b0601"},
        {"01.003", "06012b"},
    };
    for (const auto &c : cases) {
        keln_gid_entry rec{};
        ASSERT_EQ(keln__encode_oid(nullptr, c.text, uint32_t(std::strlen(c.text)), &rec), 1) << c.text;
        EXPECT_EQ(hex(rec.encoding, rec.encoding_len), c.expected) << c.text;
        keln_free(rec.encoding);
    }
}

// Three outcomes are kept apart: 0 for text of digits and dots with too few arcs or too much
// content, KEL_E_SYNTAX for a character that is neither digit nor dot, and KEL_E_OVERFLOW for an
// arc above 4294967295.
TEST(ObjidEncode, RefusedTextsLeaveTheRecordAlone) {
    // "1.3" encodes to one byte and each of the 252 added ".1" arcs to one more, which makes 253
    // content bytes.
    const std::string ones252 = [] {
        std::string s = "1.3";
        for (int i = 0; i < 252; ++i) s += ".1";
        return s;
    }();
    const struct {
        // A std::string and not a plain pointer, so that one case can carry a zero byte in the
        // middle of the text.
        std::string text;
        int32_t code;
    } cases[] = {
        {"", 0},
        {"1", 0},
        {"...", 0},
        {"7.", 0},
        {ones252, 0},                          // 253 content bytes
        {"1.3.6.x", KEL_E_SYNTAX},
        {"1.3.-1", KEL_E_SYNTAX},              // no sign
        {"1.3.+1", KEL_E_SYNTAX},
        {" 1.3", KEL_E_SYNTAX},                // no blanks
        {"1.3 .6", KEL_E_SYNTAX},
        {std::string("1.3\0.6", 6), KEL_E_SYNTAX},
        {"1.3.4294967296", KEL_E_OVERFLOW},    // one past 32 bits: not saturated
        {"1.3.99999999999999999999999", KEL_E_OVERFLOW},
        {"4294967296.1", KEL_E_OVERFLOW},
    };
    for (const auto &c : cases) {
        keln_gid_entry rec{};
        EXPECT_EQ(keln__encode_oid(nullptr, c.text.data(), uint32_t(c.text.size()), &rec), c.code) << c.text;
        // A refusal leaves nothing to free, which is why this loop has no keln_free.
        EXPECT_EQ(rec.encoding, nullptr);
        EXPECT_EQ(rec.encoding_len, 0u);
    }
}

TEST(ObjidEncode, NoMemory) {
    keln_gid_entry rec{};
    // Makes the very next library allocation fail; the call with 0 below disarms the fault so that
    // it cannot reach a later test.
    intl_fault_fail_nth(1);
    EXPECT_EQ(keln__encode_oid(nullptr, "1.3.6.1", 7, &rec), -1);
    intl_fault_fail_nth(0);
    EXPECT_EQ(rec.encoding, nullptr);
}

// ---- loading ---------------------------------------------------------------

TEST(ObjidLoad, GoodFileBuildsTheClassChains) {
    Ctx c;
    ASSERT_EQ(c.load(kHomes + "good"), 1);
    const keln_gid_table *t = c.globals.gid_table;
    ASSERT_NE(t, nullptr);

    // charset: four records in file order; the repeated identifier joined
    // the first, the Charset section and the unknown one were skipped.
    const keln_gid_entry *e = t->classes[KEL_GID_CHARSET];
    // Fatal on a mismatch, because the steps through e->next below rely on four records being
    // there.
    ASSERT_EQ(chain_len(e), 4u);
    EXPECT_EQ(std::string(e->text, e->text_len), "1.3.6.1.4.1.99999.1.1");
    // The record's own names come first, then those of the repeated identifier, each spelled as in
    // the file.
    EXPECT_EQ(names_of(e), (std::vector<std::string>{"utf8", "utf-8", "UTF8-alias"}));
    EXPECT_EQ(e->name_count, 3u);
    e = e->next;
    EXPECT_EQ(names_of(e), std::vector<std::string>{"iso_1"});
    e = e->next;
    // An identifier without names still gets a record, with a zero count and a null chain.
    EXPECT_EQ(e->name_count, 0u);
    EXPECT_EQ(e->names, nullptr);
    e = e->next;
    EXPECT_EQ(std::string(e->text, e->text_len), "1..3.6.1.4.1.99999.1.4.");  // the text as written
    // The empty name in the middle keeps its place and is counted, so "cp1252" is name 3 and not
    // name 2.
    EXPECT_EQ(names_of(e), (std::vector<std::string>{"roman8", "", "cp1252"}));
    EXPECT_EQ(e->name_count, 3u);

    // The same identifier in another class is another record.
    ASSERT_EQ(chain_len(t->classes[KEL_GID_NATLANG]), 2u);
    const keln_gid_entry *other = t->classes[KEL_GID_NATLANG]->next;
    const keln_gid_entry *iso = t->classes[KEL_GID_CHARSET]->next;
    EXPECT_NE(other, iso);
    // Merging goes by class and identifier together: equal encodings in charset and natlang stay
    // two records.
    EXPECT_EQ(hex(other->encoding, other->encoding_len), hex(iso->encoding, iso->encoding_len));

    EXPECT_EQ(chain_len(t->classes[KEL_GID_INTEGER4]), 1u);
    // The nine classes the file does not fill; with charset (0), natlang (5) and integer4 (7) they
    // make up all twelve.
    for (int cls : {1, 2, 3, 4, 6, 8, 9, 10, 11}) EXPECT_EQ(t->classes[cls], nullptr) << cls;
    // Searches every class, so a name from a skipped section must not have landed in some other
    // class either.
    EXPECT_EQ(c.by_name("skipped"), nullptr);
}

// A class given in several sections is one class: each section adds its
// identifiers, and one met again takes the later names after its own.
TEST(ObjidLoad, ClassInSeveralSectionsIsOneClass) {
    Ctx c;
    ASSERT_EQ(c.load(kHomes + "class_twice"), 1);
    const keln_gid_table *t = c.globals.gid_table;
    const struct {
        int32_t cls;
        std::vector<std::string> texts;               // the chain in order
        std::vector<std::vector<std::string>> names;  // the names of each record
    } cases[] = {
        {KEL_GID_CHARSET, {"1.3.6.1", "1.3.6.3"}, {{"a", "a2"}, {"c"}}},
        {KEL_GID_NATLANG, {"1.3.6.2", "1.3.6.4"}, {{"b", "b2"}, {"d"}}},
    };
    for (const auto &k : cases) {
        const keln_gid_entry *e = t->classes[k.cls];
        ASSERT_EQ(chain_len(e), k.texts.size()) << k.cls;
        for (size_t i = 0; i < k.texts.size(); ++i, e = e->next) {
            EXPECT_EQ(std::string(e->text, e->text_len), k.texts[i]) << k.cls;
            EXPECT_EQ(names_of(e), k.names[i]) << k.cls << ' ' << k.texts[i];
            EXPECT_EQ(e->name_count, k.names[i].size()) << k.cls << ' ' << k.texts[i];
        }
    }
    // A name added by the later section leads to the record made by the earlier one, whatever its
    // case.
    EXPECT_EQ(c.by_name("B2", KEL_GID_NATLANG), t->classes[KEL_GID_NATLANG]);
}

// One bad entry refuses the whole load. Faults the loader finds in an entry, including the
// encoder's 0 for one arc or too much content, leave last_reader_error alone; failures of the file
// reader are stored there next to the loader's own code.
TEST(ObjidLoad, FaultyHomesAreRefused) {
    const struct {
        const char *home;
        int32_t code;
        int32_t reader_error;  // expected in last_reader_error, 0 for untouched
    } cases[] = {
        {"bad_key", KEL_E_SYNTAX, 0},
        {"big_arc", KEL_E_OVERFLOW, 0},
        {"one_arc", 0, 0},
        {"long_content", 0, 0},
        {"malformed", KEL_E_LOCREAD, INTL_E_SYNTAX},
        {"no_file", KEL_E_LOCOPEN, INTL_E_OPEN},
    };
    for (const auto &k : cases) {
        // A fresh context per home, so that last_reader_error starts at 0 and cannot carry over
        // from the case before.
        Ctx c;
        EXPECT_EQ(c.load(kHomes + k.home), k.code) << k.home;
        EXPECT_EQ(c.ctx.last_reader_error, k.reader_error) << k.home;
    }
}

TEST(ObjidLoad, UnknownHome) {
    Ctx c;
    kel_test::ScopedEnv no_home("TABRIX", std::string());
    keln_gid_table *table = nullptr;
    // Calls the loader directly because Ctx::load would set TABRIX itself. An unknown home gives
    // KEL_E_LOCREAD, unlike a missing file, which gives KEL_E_LOCOPEN; the reader's code tells it
    // from a malformed file.
    EXPECT_EQ(keln_intl_load_globalid(&c.ctx, &table), KEL_E_LOCREAD);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(c.ctx.last_reader_error, INTL_E_NOHOME);
}

// Every allocation of a load fails in turn: the load reports it and leaves
// nothing behind (the sanitizer build checks for leaks), and the load after
// the last failing point succeeds.
TEST(ObjidLoad, EachAllocationFailingInTurn) {
    Home h(kHomes + "good");
    int32_t nth = 1;
    for (;; ++nth) {
        // No globals are attached: the loader hands the table back through its argument and does
        // not need intl_globals.
        kel_context ctx{};
        keln_gid_table *table = nullptr;
        intl_fault_fail_nth(nth);
        const int32_t rc = keln_intl_load_globalid(&ctx, &table);
        // Disarms the fault and tells whether it fired: 0 means the nth allocation was reached and
        // failed, anything else that the load made fewer than nth allocations.
        const int32_t pending = intl_fault_fail_nth(0);
        if (pending != 0) {  // the failure was never reached: the whole load ran
            ASSERT_EQ(rc, 1);
            keln_intl_drop_globalid(&ctx, table);
            break;
        }
        // The code depends on where memory ran out: -1 in the library itself, or an open or read
        // error when the file reader was the one refused.
        EXPECT_TRUE(rc == -1 || rc == KEL_E_LOCREAD || rc == KEL_E_LOCOPEN) << nth << ": " << rc;
        EXPECT_EQ(table, nullptr) << nth;
        // Ends the test if the load never gets through, where the loop would otherwise run
        // forever.
        ASSERT_LT(nth, 10000);
    }
    // Guards against a fault hook that does nothing: at least 20 allocations must have failed
    // before the load succeeded.
    EXPECT_GT(nth, 20);
}

TEST(ObjidLoad, DropOfNullTable) { EXPECT_EQ(keln_intl_drop_globalid(nullptr, nullptr), 1); }

// ---- lookups ---------------------------------------------------------------

class ObjidLookup : public ::testing::Test {
protected:
    // Each test gets its own table. A fatal failure here keeps the test body from running on a
    // null table.
    void SetUp() override { ASSERT_EQ(c.load(kHomes + "good"), 1); }
    Ctx c;
};

// Just one trailing zero byte is dropped: "utf8" with one zero (length 5) matches, while with two
// (length 6) a zero byte remains and nothing is found.
TEST_F(ObjidLookup, ByNameIgnoresCaseAndATrailingZeroByte) {
    // Expected records are picked by their place in the chain, so these tests depend on the order
    // that GoodFileBuildsTheClassChains checks.
    const keln_gid_entry *utf8 = c.globals.gid_table->classes[KEL_GID_CHARSET];
    const keln_gid_entry *iso_nat = c.globals.gid_table->classes[KEL_GID_NATLANG]->next;
    const struct {
        std::string name;
        int32_t cls;
        const keln_gid_entry *expected;
    } cases[] = {
        {"UTF8", KEL_GID_CHARSET, utf8},
        {"Utf-8", KEL_UNUSED, utf8},
        {"utf8-ALIAS", KEL_GID_CHARSET, utf8},           // a merged name
        {std::string("utf8\0", 5), KEL_GID_CHARSET, utf8},  // five bytes, the last zero
        {std::string("utf8\0\0", 6), KEL_GID_CHARSET, nullptr},
        {"utf", KEL_GID_CHARSET, nullptr},                 // a prefix is not a name
        {"utf88", KEL_GID_CHARSET, nullptr},
        {"us_english", KEL_GID_CHARSET, nullptr},          // only the class asked for
        {"us_english", KEL_UNUSED, c.globals.gid_table->classes[KEL_GID_NATLANG]},
        {"SAME IDENTIFIER AS ISO_1 IN ANOTHER CLASS", KEL_UNUSED, iso_nat},
        {"int4_lsb_low", KEL_GID_INTEGER4, c.globals.gid_table->classes[KEL_GID_INTEGER4]},
    };
    for (const auto &k : cases) {
        // A copy is passed by address, so the last check can compare it with the class asked for,
        // also when KEL_UNUSED searched all classes.
        int32_t cls = k.cls;
        keln_gid_entry *rec = nullptr;
        const int32_t rc = keln_globalid(&c.ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED,
                                         const_cast<char *>(k.name.data()), int32_t(k.name.size()), nullptr, nullptr);
        EXPECT_EQ(rc, k.expected ? 1 : 0) << k.name;
        EXPECT_EQ(rec, k.expected) << k.name;
        EXPECT_EQ(cls, k.cls) << "the class is not written back";
    }
}

TEST_F(ObjidLookup, ByNameLengths) {
    keln_gid_entry *rec = nullptr;
    char name[] = "iso_1";
    // KEL_NULLTERM measures the name up to its zero byte, and a null class pointer searches all
    // classes.
    EXPECT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_NAME, &rec, nullptr, KEL_UNUSED, name, KEL_NULLTERM, nullptr, nullptr), 1);
    EXPECT_EQ(rec, c.globals.gid_table->classes[KEL_GID_CHARSET]->next);
    // Cleared so that the final check shows that none of the misses below set it.
    rec = nullptr;
    // A zero or negative length is an ordinary miss, not a forbidden argument.
    EXPECT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_NAME, &rec, nullptr, KEL_UNUSED, name, 0, nullptr, nullptr), 0);
    EXPECT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_NAME, &rec, nullptr, KEL_UNUSED, name, -5, nullptr, nullptr), 0);
    // The roman8 record holds an empty name, yet an empty name is not found by name; it can be
    // reached only by its index.
    char empty[] = "";
    EXPECT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_NAME, &rec, nullptr, KEL_UNUSED, empty, KEL_NULLTERM, nullptr, nullptr),
              0);
    EXPECT_EQ(rec, nullptr);
}

TEST_F(ObjidLookup, ByOidNamesAndBuffers) {
    const keln_gid_entry *roman = c.globals.gid_table->classes[KEL_GID_CHARSET]->next->next->next;
    // A record from outside the table: only its encoding is read.
    keln_gid_entry probe{};
    // The probe borrows the table's bytes, so it must not be freed.
    probe.encoding = roman->encoding;
    probe.encoding_len = roman->encoding_len;
    keln_gid_entry *rec = &probe;

    int32_t cls = -1;
    uint32_t count = 0, len = 0;
    // With index and room both KEL_UNUSED no name is copied; the call reports just the class and
    // the number of names.
    EXPECT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_OID, &rec, &cls, KEL_UNUSED, nullptr, KEL_UNUSED, &count, nullptr), 1);
    EXPECT_EQ(cls, KEL_GID_CHARSET);
    EXPECT_EQ(count, 3u);
    // Here the record is input only, unlike in the lookup by name, which stores the record found.
    EXPECT_EQ(rec, &probe);

    const struct {
        // Name indexes start at 1: roman8 is 1, the empty name 2 and cp1252 3.
        int32_t index, room, code;
        uint32_t len;
        const char *bytes;  // what the buffer holds afterwards
    } cases[] = {
        {1, 6, 1, 6, "roman8##"},
        {1, 8, 1, 6, "roman8##"},  // no terminator written
        {1, 5, 0, 6, "########"},  // one byte short: the length is still told
        {2, 0, 1, 0, "########"},  // the empty name fits any buffer
        {3, 6, 1, 6, "cp1252##"},
        {4, 8, 0, 99, "########"},  // beyond the names
    };
    for (const auto &k : cases) {
        // Eight marks and a terminator of the test's own, so the comparison shows every byte the
        // call wrote or left alone.
        char buf[9] = "########";
        // A mark that tells two refusals apart: a buffer that is too small still sets the length
        // to 6, while an index beyond the names leaves 99.
        len = 99;
        EXPECT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_OID, &rec, &cls, k.index, buf, k.room, nullptr, &len), k.code)
            << k.index << "/" << k.room;
        EXPECT_EQ(len, k.len) << k.index << "/" << k.room;
        EXPECT_STREQ(buf, k.bytes) << k.index << "/" << k.room;
    }

    // An encoding no record has.
    const unsigned char unknown[] = {0x06, 0x01, 0x2C};
    // 2C is 44 = 1 * 40 + 4, the identifier 1.4: well formed, but held by no record.
    probe.encoding = const_cast<unsigned char *>(unknown);
    probe.encoding_len = 3;
    cls = -1;
    EXPECT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_OID, &rec, &cls, KEL_UNUSED, nullptr, KEL_UNUSED, nullptr, nullptr), 0);
    EXPECT_EQ(cls, -1);
}

TEST_F(ObjidLookup, ByOidFindsTheFirstClassHoldingTheEncoding) {
    keln_gid_entry *rec = c.globals.gid_table->classes[KEL_GID_NATLANG]->next;  // shares iso_1's encoding
    int32_t cls = -1;
    char buf[16];
    uint32_t len = 0;
    // Classes are searched from 0 upwards, so charset (0) wins over natlang (5), and the name
    // returned is iso_1 and not the one of the record passed in.
    EXPECT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_OID, &rec, &cls, 1, buf, sizeof buf, nullptr, &len), 1);
    EXPECT_EQ(cls, KEL_GID_CHARSET);
    EXPECT_EQ(std::string(buf, len), "iso_1");
}

// Misuse of the interface ends the process instead of returning a code. Each call runs in a child
// process, so the table here survives, and "kel_objid" has to appear in the child's error output.
TEST_F(ObjidLookup, ForbiddenArgumentsStopTheProcess) {
    keln_gid_entry *rec = c.globals.gid_table->classes[KEL_GID_CHARSET];
    int32_t cls = 0;
    uint32_t n = 0;
    char buf[8];
    // 3 is neither of the two lookup modes.
    EXPECT_DEATH(keln_globalid(&c.ctx, 3, &rec, &cls, KEL_UNUSED, buf, 4, nullptr, nullptr), "kel_objid");
    // A name index belongs to the lookup by encoding only, and so does the name count asked for in
    // the next call.
    EXPECT_DEATH(keln_globalid(&c.ctx, KEL_GID_BY_NAME, &rec, &cls, 1, buf, 4, nullptr, nullptr), "kel_objid");
    EXPECT_DEATH(keln_globalid(&c.ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED, buf, 4, &n, nullptr), "kel_objid");
    EXPECT_DEATH(keln_globalid(&c.ctx, KEL_GID_BY_OID, &rec, &cls, 1, nullptr, KEL_UNUSED, nullptr, nullptr),
                 "kel_objid");
    // Index 0 is forbidden because names count from 1, whereas an index past the last name merely
    // returns 0.
    EXPECT_DEATH(keln_globalid(&c.ctx, KEL_GID_BY_OID, &rec, &cls, 0, buf, 4, nullptr, nullptr), "kel_objid");
    EXPECT_DEATH(keln_globalid(&c.ctx, KEL_GID_BY_OID, &rec, &cls, 1, buf, -1, nullptr, nullptr), "kel_objid");
    // One past the last class; the valid numbers end at KEL_GID_CLASS_COUNT - 1.
    cls = KEL_GID_CLASS_COUNT;
    EXPECT_DEATH(keln_globalid(&c.ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED, buf, 4, nullptr, nullptr),
                 "kel_objid");
    // A context without localisation globals has no table to search.
    kel_context bare{};
    EXPECT_DEATH(keln_globalid(&bare, KEL_GID_BY_NAME, &rec, nullptr, KEL_UNUSED, buf, 4, nullptr, nullptr),
                 "kel_objid");
}

// name -> record -> encoding (checked against OpenSSL) -> names, for every
// vector, through a file written from the vector table.
TEST(ObjidRoundTrip, NameToEncodingAndBack) {
    kel_test::TempDir home;
    std::filesystem::create_directory(home.path() / "ini");
    std::string file = "[secmech]\n";
    size_t i = 0;
    // Each vector is named by its position, "v0", "v1" and so on, which ties a record back to its
    // vector in the loop below.
    for (const auto &v : kel_test::kOidVectors) file += std::string(v.text) + " = v" + std::to_string(i++) + "\n";
    kel_test::write_file(home.file("ini/objectid.dat"), file);

    Ctx c;
    ASSERT_EQ(c.load(home.path().string()), 1);
    i = 0;
    for (const auto &v : kel_test::kOidVectors) {
        // Upper case on purpose: the file has "v0", so finding "V0" also exercises the comparison
        // without case.
        const std::string name = "V" + std::to_string(i++);
        keln_gid_entry *rec = c.by_name(name, KEL_GID_SECMECH);
        ASSERT_NE(rec, nullptr) << v.text;
        EXPECT_EQ(hex(rec->encoding, rec->encoding_len), expected_encoding(v)) << v.text;

        // The bytes are copied so that the lookup has to compare contents and cannot succeed by
        // meeting the same pointer.
        std::vector<unsigned char> copy(rec->encoding, rec->encoding + rec->encoding_len);
        keln_gid_entry probe{};
        probe.encoding = copy.data();
        probe.encoding_len = uint32_t(copy.size());
        keln_gid_entry *p = &probe;
        int32_t cls = -1;
        char buf[16];
        uint32_t len = 0;
        ASSERT_EQ(keln_globalid(&c.ctx, KEL_GID_BY_OID, &p, &cls, 1, buf, sizeof buf, nullptr, &len), 1) << v.text;
        EXPECT_EQ(cls, KEL_GID_SECMECH);
        // The name comes back as the file spells it: the search for "V12" ends in "v12".
        EXPECT_EQ(std::string(buf, len), "v" + name.substr(1));
    }
}

// ---- id/name tables ------------------------------------------------------------

TEST(ObjidTables, ClassNames) {
    const char *expected[] = {"charset",  "numeric",  "money",    "datetime", "collate", "natlang",
                              "integer2", "integer4", "integer8", "float4",   "float8",  "secmech"};
    for (int32_t i = 0; i < KEL_GID_CLASS_COUNT; ++i) {
        // The id equals the position, so the class number can index this table directly, as
        // GeneratedTableLoads does.
        EXPECT_EQ(keln_gid_class_names[i].id, i);
        EXPECT_STREQ(keln_gid_class_names[i].name, expected[i]);
    }
    // The entry after the last class carries KEL_UNUSED and ends the table for the searches.
    EXPECT_EQ(keln_gid_class_names[KEL_GID_CLASS_COUNT].id, KEL_UNUSED);
}

TEST(ObjidTables, StringToIdAndBack) {
    kel_context ctx{};
    const struct {
        const char *name;
        int32_t code, id;
    } cases[] = {
        {"float4", 1, 9}, {"secmech", 1, 11}, {"charset", 1, 0},
        {"money ", 0, KEL_UNUSED}, {"Charset", 0, KEL_UNUSED}, {"", 0, KEL_UNUSED},
    };
    for (const auto &k : cases) {
        // A mark that must be replaced: a miss stores KEL_UNUSED. Class names match exactly, case
        // and blanks included, unlike the names in keln_globalid.
        int32_t id = 1234;
        EXPECT_EQ(keln_string_to_id(&ctx, keln_gid_class_names, k.name, &id), k.code) << k.name;
        EXPECT_EQ(id, k.id) << k.name;
    }
    const char *name = "x";
    EXPECT_EQ(keln_id_to_string(&ctx, keln_gid_class_names, 5, &name), 1);
    EXPECT_STREQ(name, "natlang");
    // 12 is one past the last class, and KEL_UNUSED is the id of the closing entry, which must not
    // be taken for a match.
    for (int32_t id : {12, -1, KEL_UNUSED}) {
        name = "x";
        EXPECT_EQ(keln_id_to_string(&ctx, keln_gid_class_names, id, &name), 0) << id;
        EXPECT_EQ(name, nullptr);
    }
}

// ---- the installation tree --------------------------------------------------------

TEST(ObjidShare, GeneratedTableLoads) {
    // The tree is produced by a separate step, so its absence skips the test and does not fail it.
    if (!std::filesystem::exists(kShare + "/ini/objectid.dat")) GTEST_SKIP() << "no generated tree";
    Ctx c;
    ASSERT_EQ(c.load(kShare), 1);
    const keln_gid_table *t = c.globals.gid_table;
    for (int cls : {KEL_GID_CHARSET, KEL_GID_COLLATE, KEL_GID_NATLANG}) EXPECT_NE(t->classes[cls], nullptr) << cls;
    // Within a class a name belongs to one record only.
    for (int cls = 0; cls < KEL_GID_CLASS_COUNT; ++cls)
        for (const keln_gid_entry *e = t->classes[cls]; e != nullptr; e = e->next)
            for (const keln_gid_name *n = e->names; n != nullptr; n = n->next) {
                // Empty names only hold a place and cannot be found by name.
                if (n->len == 0) continue;
                // If an earlier record of the class had the same name, ignoring case, the lookup
                // would return that record and not e.
                EXPECT_EQ(c.by_name(std::string(n->text, n->len), cls), e)
                    << keln_gid_class_names[cls].name << " " << std::string(n->text, n->len);
            }
    EXPECT_NE(c.by_name("utf8", KEL_GID_CHARSET), nullptr);
}

}  // namespace
