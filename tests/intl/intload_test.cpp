// Locale loading: starting localisation, locales.dat records and their
// edge cases, loading every locale of the default tree, derived entries,
// the mnemonic list and the whole tear-down, also with every allocation
// failing in turn and with several threads loading into one context.
#include <gtest/gtest.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "intl/chardesc_home.h"
#include "kel_charattr.h"
#include "kel_intlcat.h"
#include "kel_dtloc.h"
#include "kel_intload.h"
#include "kel_list.h"
#include "kel_locale.h"
#include "kel_msg.h"
#include "tbxintl.h"

using namespace kel_test;

namespace {

// A home whose locales.dat (and optionally objectid.dat and message files)
// the test writes; the character sets and the languages' message files are
// the default tree's.
class LoadHome {
public:
    // The name keeps the homes of different tests apart under the build directory. A home must be
    // complete before a Session is built on it, because the Session reads it at once.
    explicit LoadHome(const std::string &name)
        : root_(std::filesystem::path(KEL_TEST_BINARY_DIR) / ("loadhome_" + name)) {
        namespace fs = std::filesystem;
        // A run that was cut short may have left its directory behind, and creating the links
        // again would then fail. Removal takes the links themselves and does not follow them into
        // the shared tree.
        fs::remove_all(root_);
        fs::create_directories(root_ / "locales");
        fs::create_directories(root_ / "ini");
        const fs::path share(KEL_SHARE_DIR);
        fs::create_directory_symlink(share / "charsets", root_ / "charsets");
        fs::create_directories(root_ / "locales" / "message");
        // The message directory is a real one with a link for each language, where charsets is a
        // single link. A test can therefore add a language beside the others without writing into
        // the shared tree.
        for (const fs::directory_entry &d : fs::directory_iterator(share / "locales" / "message"))
            fs::create_directory_symlink(d.path(), root_ / "locales" / "message" / d.path().filename());
        // The identifier file starts as a copy of the tree's, so a test can edit the text and
        // write it back without changing the original.
        write_objectid(read(share / "ini" / "objectid.dat"));
    }
    ~LoadHome() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    LoadHome(const LoadHome &) = delete;
    LoadHome &operator=(const LoadHome &) = delete;

    std::string path() const { return root_.string(); }
    // Each call replaces the whole file. The stream is a temporary that closes at the end of the
    // statement, so the text is on disk before the next call reads it. A new home has no
    // locales.dat until this is called.
    void write_localesdat(const std::string &text) const {
        std::ofstream(root_ / "locales" / "locales.dat", std::ios::binary) << text;
    }
    void remove_localesdat() const { std::filesystem::remove(root_ / "locales" / "locales.dat"); }
    // A category file: a well-formed one of its directory unless given.
    void write_category(const std::string &dir, const std::string &file, std::string body = "") const {
        // An empty body asks for the default text, so an empty file cannot be written this way;
        // FileContents passes a single blank instead. The three escaped bytes are the euro sign in
        // UTF-8.
        if (body.empty() && dir == "money")
            body = "[money]\ncurrency = EUR\nsymbol = \"\xe2\x82\xac\"\ndecimal = \",\"\ngroup = \".\"\n"
                   "fraction = 2\n";
        if (body.empty() && dir == "numeric") body = "[numeric]\ndecimal = \",\"\ngroup = \".\"\ngrouping = 3, 3\n";
        // Directories other than money and numeric get only a comment line, which is enough for
        // the time category in FilesRecordsAndDrops.
        if (body.empty()) body = "; a category file\n";
        std::filesystem::create_directories(root_ / "locales" / dir);
        std::ofstream(root_ / "locales" / dir / file, std::ios::binary) << body;
    }
    // A message file of a language of its own.
    void write_message(const std::string &language, const std::string &file, const std::string &body) const {
        // The language must be one the tree does not have. An existing one is a link, and the file
        // would be written through it into the shared tree.
        std::filesystem::create_directories(root_ / "locales" / "message" / language);
        std::ofstream(root_ / "locales" / "message" / language / file, std::ios::binary) << body;
    }
    void write_objectid(const std::string &text) const {
        std::ofstream(root_ / "ini" / "objectid.dat", std::ios::binary) << text;
    }
    // Binary mode keeps the line ends as they are. A file that cannot be opened gives an empty
    // string and no error, so callers notice it only when a search in the text fails.
    static std::string read(const std::filesystem::path &p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::filesystem::path root_;
};

// A context as a client sets it up: globals with their mutex and the
// identifier table, then keln_intl_init.  The destructor runs the whole
// tear-down in order and checks that the list-manager context ends.
struct Session {
    // home is declared first, so it is built before anything reads a file and is destroyed only
    // after the tear-down in the destructor body.
    HomeVar home;
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    // The calls made through this struct share the buffer. After a failure it holds the path of
    // the file concerned, which the tests compare.
    char path[KEL_PATH_OPEN_ROOM] = {};
    int32_t init_rc = 0;
    bool torn_down = false;

    // With init false the test calls keln_intl_init itself, usually after arming a fault. The
    // mutex and the identifier table exist by then, so their allocations are not counted.
    explicit Session(const std::string &home_dir, bool init = true) : home(home_dir) {
        ctx.intl_globals = &g;
        EXPECT_EQ(keln_create_mutex(&g.mutex), 1);
        // objectid.dat is read here, so a test that changes it has to write it before it builds
        // the Session.
        EXPECT_EQ(keln_intl_load_globalid(&ctx, &g.gid_table), 1);
        if (init) init_rc = keln_intl_init(&ctx, path, sizeof path);
    }
    ~Session() {
        // A test may have run the tear-down itself to look at the result; the flag keeps it from
        // running twice. The mutex is deleted last on both paths.
        if (!torn_down) { EXPECT_EQ(tear_down(), 1); }
        keln_delete_mutex(g.mutex);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int32_t tear_down() {
        // The flag is set before any work. The order goes from users to what they use: locale
        // objects, then cached entries, then the records, descriptions and messages the entries
        // point to, and at the end the identifier table and the list context.
        torn_down = true;
        keln_loc_drop_all(&ctx);
        kel_intl_loccache_drop(&ctx);
        keln_intl_dt_drop(&ctx);
        kel_intl_chardesc_drop(&ctx);
        // utf8 points to a character-set description, so it is cleared as soon as the descriptions
        // have been dropped.
        g.utf8 = nullptr;
        keln_intl_message_drop(&ctx);
        keln_intl_mon_drop(&ctx);
        keln_intl_num_drop(&ctx);
        keln_intl_drop_mnemdb(&ctx);
        if (g.gid_table != nullptr) keln_intl_drop_globalid(&ctx, g.gid_table);
        g.gid_table = nullptr;
        // ucs2_id was looked up in the identifier table, so it is cleared together with the table.
        g.ucs2_id = nullptr;
        // The exit reports 0 while a list still exists, so a result of 1 shows that the drops
        // above left none. A session that never started its list context has nothing to end and
        // counts as 1.
        return g.lm != nullptr ? keln_lm_exit(&ctx) : 1;
    }

    int32_t load(const std::string &name, kel_intl_entry **out) {
        return keln_intl_load(&ctx, name.c_str(), int32_t(name.size()), out, path, sizeof path);
    }
    // The new entry takes the named part for the category and the rest from base. The result is an
    // entry already cached with the same parts, or a new one without a name.
    int32_t derive(int32_t category, const std::string &name, kel_intl_entry *base, kel_intl_entry **out) {
        return keln_intl_load_tbxtypes(&ctx, category, name.data(), int32_t(name.size()), path, sizeof path,
                                       base, out);
    }
    // The identifier of a name in a class, or null.
    keln_gid_entry *id(int32_t cls, const std::string &name) {
        // The result code is not looked at: rec starts null and stays null when the class does not
        // know the name. The cast is there because the parameter is not const.
        keln_gid_entry *rec = nullptr;
        keln_globalid(&ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED, const_cast<char *>(name.c_str()),
                      int32_t(name.size()), nullptr, nullptr);
        return rec;
    }
    // The walk takes no lock, so it may run only while no other thread is loading.
    size_t cache_size() const {
        size_t n = 0;
        for (const kel_intl_entry *e = g.cache; e != nullptr; e = e->next) ++n;
        return n;
    }
};

// A null name reads as "<null>" and so differs from an empty one. The stored length decides how
// much is compared, so a wrong length fails the test too.
std::string text(const char *p, int32_t len) { return p != nullptr ? std::string(p, size_t(len)) : "<null>"; }

// The locale lines of the tree's locales.dat: name, language, set, order,
// time, numeric and monetary category.
std::vector<std::vector<std::string>> tree_locales() {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(LoadHome::read(std::filesystem::path(KEL_SHARE_DIR) / "locales" / "locales.dat"));
    std::string line;
    while (std::getline(in, line)) {
        // Only lines starting with exactly these nine characters count, and substr(9) below cuts
        // the same nine off.
        if (line.rfind("locale = ", 0) != 0) continue;
        std::vector<std::string> fields;
        std::istringstream f(line.substr(9));
        std::string v;
        while (std::getline(f, v, ',')) {
            // A field of blanks only has no first non-blank character, so the erase takes
            // everything and leaves an empty string. From "a, french" come "a" and "french".
            v.erase(0, v.find_first_not_of(' '));
            fields.push_back(v);
        }
        // getline yields no field after a trailing comma, and a line may simply end early. Padding
        // to seven lets callers index up to l[6].
        if (fields.size() < 7) fields.resize(7);
        // The loader stores "binary" for an empty sort order, so the expected value is changed in
        // the same way.
        if (fields[3].empty()) fields[3] = "binary";
        out.push_back(fields);
    }
    return out;
}

}  // namespace

TEST(IntlInit, StartsOnceAndLoadsNothingTheSecondTime) {
    Session s(tree_home());
    ASSERT_EQ(s.init_rc, 1);
    ASSERT_NE(s.g.utf8, nullptr);
    ASSERT_NE(s.g.utf8->sortorders, nullptr);
    // The start loads one sort order for utf8. A second start that loaded it again would leave
    // another node behind it, and the same check is made after that start.
    EXPECT_EQ(s.g.utf8->sortorders->next, nullptr);
    ASSERT_NE(s.g.ucs2_id, nullptr);
    ASSERT_NE(s.g.lm, nullptr);
    // The name is compared by an explicit length; "kelnlib list context" has 20 characters.
    EXPECT_EQ(text(s.g.lm->name, 20), "kelnlib list context");
    kel_chardesc_node *charsets = s.g.charsets;
    EXPECT_EQ(keln_intl_init(&s.ctx, s.path, sizeof s.path), 1);
    EXPECT_EQ(s.g.charsets, charsets);
    EXPECT_EQ(s.g.utf8->sortorders->next, nullptr);
}

// A start that failed on an allocation and is called again completes the
// missing pieces; it never reports success with half the globals set.
TEST(IntlInit, RetryAfterAFailedStartCompletesIt) {
    int32_t rc = 0;
    // Each round fails one later allocation in a new session. When n passes the number of
    // allocations a start makes, the start succeeds and the loop ends. The limit of 200 only
    // prevents an endless loop, and the last check reports reaching it.
    for (int32_t n = 1; n < 200 && rc != 1; ++n) {
        Session s(tree_home(), false);
        intl_fault_fail_nth(n);
        rc = keln_intl_init(&s.ctx, s.path, sizeof s.path);
        intl_fault_fail_nth(0);
        if (rc == 1) break;
        // An allocation that fails while a file is being opened or read may come back as the open
        // or read code, so three codes are accepted.
        EXPECT_TRUE(rc == PV_MEM_ERROR || rc == KEL_E_LOCOPEN || rc == KEL_E_LOCREAD) << n << ": " << rc;
        // The second start runs on what the failed one left in the same globals, with the fault
        // switched off.
        EXPECT_EQ(keln_intl_init(&s.ctx, s.path, sizeof s.path), 1) << "allocation " << n;
        EXPECT_NE(s.g.utf8, nullptr);
        EXPECT_NE(s.g.ucs2_id, nullptr);
        EXPECT_NE(s.g.lm, nullptr);
        ASSERT_NE(s.g.utf8->sortorders, nullptr);
        EXPECT_EQ(s.g.utf8->sortorders->next, nullptr) << "the binary order is loaded once";
    }
    EXPECT_EQ(rc, 1);
}

TEST(IntlInit, NamesWithoutIdentifiersGiveZero) {
    for (const char *gone : {"= utf8, utf-8", "= ucs2"}) {
        SCOPED_TRACE(gone);
        LoadHome h("noid");
        std::string oid = LoadHome::read(std::filesystem::path(KEL_SHARE_DIR) / "ini" / "objectid.dat");
        // The identifier stays in the table but is no longer known by the name the start looks
        // for. If the text were missing from objectid.dat, replace would throw, so the test cannot
        // pass on an unchanged file.
        oid.replace(oid.find(gone), std::string(gone).size(), "= renamed");
        h.write_objectid(oid);
        Session s(h.path(), false);
        EXPECT_EQ(keln_intl_init(&s.ctx, s.path, sizeof s.path), 0);
        // The list context must not exist when a name is missing, so the tear-down has none to
        // end.
        EXPECT_EQ(s.g.lm, nullptr);
    }
}

// Every locale of the default tree loads by name with the parts its line
// names, its monetary category among them, and a second load gives the same
// entry.  Its numeric category is named and its file loads too.
TEST(IntlLoad, EveryLocaleOfTheTree) {
    Session s(tree_home());
    ASSERT_EQ(s.init_rc, 1);
    const auto locales = tree_locales();
    // If parsing found no lines, the loop below would pass without checking anything; this guard
    // prevents that.
    ASSERT_GT(locales.size(), 20u);
    for (const auto &l : locales) {
        SCOPED_TRACE(l[0]);
        kel_intl_entry *e = nullptr;
        ASSERT_EQ(s.load(l[0], &e), 1) << s.path;
        EXPECT_EQ(text(e->locale_name, e->locale_name_len), l[0]);
        EXPECT_EQ(text(e->language_name, e->language_name_len), l[1]);
        EXPECT_EQ(text(e->charset_name, e->charset_name_len), l[2]);
        EXPECT_EQ(text(e->sortorder_name, e->sortorder_name_len), l[3]);
        EXPECT_NE(e->charset, nullptr);
        EXPECT_NE(e->messages, nullptr);
        EXPECT_NE(e->sortorder, nullptr);
        EXPECT_EQ(e->time_name, nullptr);
        ASSERT_FALSE(l[5].empty());
        ASSERT_FALSE(l[6].empty());
        EXPECT_EQ(text(e->numeric_name, e->numeric_name_len), l[5]);
        EXPECT_EQ(text(e->monetary_name, e->monetary_name_len), l[6]);
        const auto *mon = static_cast<const kel_intl_monrec *>(e->monetary);
        ASSERT_NE(mon, nullptr);
        EXPECT_EQ(std::strlen(mon->currency), 3u);
        EXPECT_NE(mon->symbol[0], '\0');
        // The locale load stores only the name of the numeric category. Its file is opened by this
        // separate call, which needs the category's identifier.
        keln_gid_entry *numeric = s.id(KEL_GID_NUMERIC, l[5]);
        ASSERT_EQ(kel__intl_load_category(&s.ctx, KEL_LC_NUMERIC, numeric, e, s.path, sizeof s.path), 1)
            << s.path;
        const auto *num = static_cast<const kel_intl_numrec *>(e->numeric);
        ASSERT_NE(num, nullptr);
        EXPECT_NE(num->decimal[0], '\0');
        kel_intl_entry *again = nullptr;
        // The second load must return the same pointer, not merely an entry with equal names.
        EXPECT_EQ(s.load(l[0], &again), 1);
        EXPECT_EQ(again, e);
    }
    // There is one entry for each line: neither the repeated load nor the numeric category adds to
    // the cache.
    EXPECT_EQ(s.cache_size(), locales.size());
}

TEST(IntlLoad, TheCacheAnswersWithoutOpeningAFile) {
    LoadHome h("cached");
    h.write_localesdat("[NT]\nlocale = mine, us_english, iso_1\n");
    Session s(h.path());
    kel_intl_entry *e = nullptr;
    ASSERT_EQ(s.load("mine", &e), 1);
    // With the file gone, the second load of "mine" can succeed only from the cache. The name
    // "other" is not cached, so that load has to open the file and fails.
    h.remove_localesdat();
    kel_intl_entry *again = nullptr;
    EXPECT_EQ(s.load("mine", &again), 1);
    EXPECT_EQ(again, e);
    EXPECT_EQ(s.load("other", &again), KEL_E_LOCOPEN);
    EXPECT_NE(std::string(s.path).find("locales.dat"), std::string::npos) << s.path;
}

// The records of locales.dat: each case is a file, a name, the result and
// the sort order (or category) read.
TEST(IntlLoad, LocalesDatRecords) {
    // This is one byte more than a field of the record can hold.
    const std::string big(256, 'x');
    struct Case {
        const char *what;
        std::string file;
        const char *name;
        // 0 means that no usable record was found, whether the name is absent or one of its parts
        // is unknown or too long. The negative code is for a file that could not be parsed.
        int32_t rc;
        const char *sortorder;
    } cases[] = {
        {"only name and language", "[NT]\nlocale = a, us_english\n", "a", 0, nullptr},
        {"absent name", "[NT]\nlocale = a, us_english, iso_1\n", "b", 0, nullptr},
        {"names compare exactly", "[NT]\nlocale = a, us_english, iso_1\n", "A", 0, nullptr},
        {"first entry not locale", "[NT]\nother = x\nlocale = a, us_english, iso_1\n", "a", 0, nullptr},
        {"no NT section", "[XX]\nlocale = a, us_english, iso_1\n", "a", 0, nullptr},
        {"NT after another section", "[XX]\nlocale = a, french, iso_1\n[NT]\nlocale = a, us_english, iso_1\n",
         "a", 1, "binary"},
        {"empty sort order", "[NT]\nlocale = a, us_english, iso_1, \n", "a", 1, "binary"},
        {"named sort order", "[NT]\nlocale = a, us_english, iso_1, nocase\n", "a", 1, "nocase"},
        {"unknown sort order", "[NT]\nlocale = a, us_english, iso_1, nosuch\n", "a", 0, nullptr},
        {"unknown character set", "[NT]\nlocale = a, us_english, nosuch\n", "a", 0, nullptr},
        {"unknown language", "[NT]\nlocale = a, nosuch, iso_1\n", "a", 0, nullptr},
        {"value of 256 bytes", "[NT]\nlocale = a, us_english, " + big + "\n", "a", 0, nullptr},
        {"time category of 256 bytes", "[NT]\nlocale = a, us_english, iso_1, binary, " + big + "\n", "a", 0,
         nullptr},
        {"unknown time category", "[NT]\nlocale = a, us_english, iso_1, binary, nosuch\n", "a", 0, nullptr},
        {"empty categories", "[NT]\nlocale = a, us_english, iso_1, binary, , , \n", "a", 1, "binary"},
        {"syntax error", "[NT\nlocale = a, us_english, iso_1\n", "a", KEL_E_LOCREAD, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The home is rebuilt for each case. The Session is declared after it and is therefore
        // destroyed first, while the files are still there.
        LoadHome h("records");
        h.write_localesdat(c.file);
        Session s(h.path());
        kel_intl_entry *e = nullptr;
        EXPECT_EQ(s.load(c.name, &e), c.rc);
        if (c.rc == 1 && e != nullptr) {
            EXPECT_EQ(text(e->sortorder_name, e->sortorder_name_len), c.sortorder);
        } else {
            // After a failure the output pointer is still null and the cache is empty, so no
            // half-built entry can be found by a later load.
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(s.g.cache, nullptr);
        }
        if (c.rc == KEL_E_LOCREAD) { EXPECT_EQ(s.ctx.last_reader_error, INTL_E_SYNTAX); }
    }
}

// A language without its date-time record fails the load of its locales,
// and a derived entry of that language, with the record loader's code;
// nothing is cached.
TEST(IntlLoad, ALanguageWithoutItsDateTimeRecordFails) {
    // This is the body of a well-formed date-time section without its heading, which is put in
    // front of it where the file is written.
    const std::string names = "months = a, b, c, d, e, f, g, h, i, j, k, l\n"
                              "shortmonths = a, b, c, d, e, f, g, h, i, j, k, l\n"
                              "days = a, b, c, d, e, f, g\nfirstday = 1\ndateorder = dmy\nhour12 = 0\n";
    struct Case {
        const char *what;
        // There are three forms: null writes no file, an empty string writes the well-formed
        // section, and other text is written as it stands.
        const char *kelmar;  // null: the language has no directory
        int32_t rc;
        int32_t reader_error;
    } cases[] = {
        {"no kelmar.loc", nullptr, KEL_E_LOCOPEN, 0},
        {"no datetime section", "[kelmar]\n-414 = HY000, \"cannot be opened\"\n", 0, 0},
        {"a section named Datetime", "[Datetime]\nfirstday = 1\n", 0, 0},
        {"datetime section without its keys", "[datetime]\n", KEL_E_LOCREAD, INTL_E_SYNTAX},
        {"a datetime section", "", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadHome h("nodt");
        std::string objectid = LoadHome::read(std::filesystem::path(KEL_SHARE_DIR) / "ini" / "objectid.dat");
        const size_t at = objectid.find("[natlang]\n");
        ASSERT_NE(at, std::string::npos);
        // "[natlang]\n" is ten bytes long, so the new identifier becomes the first line of that
        // section. Without it the language would be unknown and the load would stop before it
        // looked for the date-time record.
        objectid.insert(at + 10, "1.3.6.1.4.1.99999.6.900 = klingon\n");
        h.write_objectid(objectid);
        h.write_localesdat("[NT]\nlocale = en, us_english, iso_1\nlocale = tlh, klingon, iso_1\n");
        if (c.kelmar != nullptr) h.write_message("klingon", "kelmar.loc", *c.kelmar ? c.kelmar : "[datetime]\n" + names);
        Session s(h.path());
        kel_intl_entry *e = nullptr, *base = nullptr, *d = nullptr;
        // This locale is loaded before the English one, so the cache and the date-time chain must
        // both be empty after a failure.
        EXPECT_EQ(s.load("tlh", &e), c.rc);
        if (c.rc != 1) {
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(s.g.cache, nullptr);
            EXPECT_EQ(s.g.datetimes, nullptr);
            EXPECT_NE(std::string(s.path).find("klingon/kelmar.loc"), std::string::npos) << s.path;
        }
        if (c.reader_error != 0) { EXPECT_EQ(s.ctx.last_reader_error, c.reader_error); }
        // The English load shows that the context still works after the failure, and it gives the
        // base entry for the derivation.
        ASSERT_EQ(s.load("en", &base), 1);
        const size_t cached = s.cache_size();
        // Deriving an entry for the language needs the same date-time record, so it returns the
        // same code as the load by name.
        EXPECT_EQ(s.derive(KEL_LC_LANGUAGE, "klingon", base, &d), c.rc);
        if (c.rc != 1) { EXPECT_EQ(s.cache_size(), cached); }
    }
}

// A field holds 255 bytes and a terminator: 255 is read whole, 256 refused.
TEST(IntlLoad, FieldBoundary) {
    for (size_t n : {255u, 256u}) {
        LoadHome h("boundary");
        h.write_localesdat("[NT]\nlocale = a, us_english, iso_1, binary, " + std::string(n, 't') + ", num\n");
        Session s(h.path());
        // The record reader is called directly because 255 letters are not a known time category,
        // and a full load would refuse them for that reason.
        kel_localesdat_rec rec;
        const int32_t rc = kel__intl_read_localesdat(&s.ctx, "a", 1, &rec, s.path, sizeof s.path);
        if (n == 255) {
            ASSERT_EQ(rc, 1);
            EXPECT_EQ(rec.time_len, 255);
            EXPECT_EQ(std::string(rec.time), std::string(255, 't'));
            // The field after the long one must still be read correctly. The monetary field is
            // missing from the line and comes back with length 0.
            EXPECT_EQ(std::string(rec.numeric), "num");
            EXPECT_EQ(rec.monetary_len, 0);
        } else {
            EXPECT_EQ(rc, 0);
        }
    }
}

// Named categories keep their names when their class knows them; only the
// monetary one needs its file, whose record all its locales share.
TEST(IntlLoad, NamedCategories) {
    LoadHome h("named");
    std::string oid = LoadHome::read(std::filesystem::path(KEL_SHARE_DIR) / "ini" / "objectid.dat");
    // Each replacement gives an existing identifier a new name: num1 in the numeric class, mon1 in
    // the monetary class and time1 in the time class. The names are then known although their
    // files do not exist yet.
    for (auto [from, to] : {std::pair<std::string, std::string>{"99999.2.1 = ", "99999.2.1 = num1, "},
                            {"99999.3.1 = ", "99999.3.1 = mon1, "},
                            {"99999.4.1 =", "99999.4.1 = time1"}})
        oid.replace(oid.find(from), from.size(), to);
    h.write_objectid(oid);
    // Locale a names all three categories, b puts mon1 in the numeric field, c shares only the
    // monetary category under another language, and d has no monetary category.
    h.write_localesdat("[NT]\nlocale = a, us_english, iso_1, , time1, num1, mon1\n"
                       "locale = b, us_english, iso_1, , time1, mon1\n"
                       "locale = c, french, iso_1, , , , mon1\n"
                       "locale = d, us_english, iso_1, , time1, num1\n");
    Session s(h.path());
    kel_intl_entry *e = nullptr;
    // The name mon1 is known but its file is missing, so the load fails with the open code and
    // leaves neither an entry nor a record.
    EXPECT_EQ(s.load("a", &e), KEL_E_LOCOPEN);
    EXPECT_EQ(std::string(s.path), h.path() + "/locales/money/mon1.mon");
    EXPECT_EQ(s.g.cache, nullptr);
    EXPECT_EQ(s.g.monetary_records, nullptr);
    // A numeric category opens no file.
    ASSERT_EQ(s.load("d", &e), 1);
    // The name is kept and the record pointer stays null, because a locale load does not read
    // numeric files.
    EXPECT_EQ(e->numeric, nullptr);

    h.write_category("money", "mon1.mon");
    // The same locale loads once the file is there, so the earlier failure has left nothing that
    // gets in the way.
    ASSERT_EQ(s.load("a", &e), 1);
    EXPECT_EQ(text(e->time_name, e->time_name_len), "time1");
    EXPECT_EQ(text(e->numeric_name, e->numeric_name_len), "num1");
    EXPECT_EQ(text(e->monetary_name, e->monetary_name_len), "mon1");
    ASSERT_NE(e->monetary, nullptr);
    kel_intl_entry *c = nullptr;
    ASSERT_EQ(s.load("c", &c), 1);
    // The second locale gets the record that was found by its identifier. The chain check below
    // confirms that no second copy was made.
    EXPECT_EQ(c->monetary, e->monetary);
    EXPECT_EQ(static_cast<kel_intl_catrec *>(s.g.monetary_records)->next, nullptr) << "one record";
    // A named time category has its language's record, never a null one,
    // and a derived date style keeps the entry's other categories.
    ASSERT_NE(e->datetime, nullptr);
    EXPECT_NE(c->datetime, e->datetime) << "french has its own";
    // The six categories share one entry at first. Setting the date style puts a derived entry in
    // the time slot, and the checks below look at what each slot then holds.
    kel_locale loc{e, e, e, e, e, e, nullptr, nullptr};
    const int32_t style = 3;
    ASSERT_EQ(keln_intl_set_dtfmt(&s.ctx, &loc, &style), 1);
    EXPECT_EQ(loc.monetary->monetary, e->monetary);
    EXPECT_EQ(text(loc.time->time_name, loc.time->time_name_len), "time1");
    EXPECT_EQ(text(loc.numeric->numeric_name, loc.numeric->numeric_name_len), "num1");
    EXPECT_EQ(loc.time->datetime->dtfmt, 3u);
    // Names are looked up within the class of their field, so a monetary name in the numeric field
    // makes the whole record unusable.
    EXPECT_EQ(s.load("b", &e), 0) << "mon1 is no numeric category";
}

TEST(IntlCategory, FilesRecordsAndDrops) {
    LoadHome h("category");
    Session s(h.path());
    keln_intl_mon_drop(&s.ctx);  // empty chains: nothing
    keln_intl_num_drop(&s.ctx);
    // Records are matched by the address of the identifier: id1 and id2 are both all zero, yet a
    // search for id2 finds nothing after id1 has been loaded.
    keln_gid_entry id1{}, id2{};
    char mon[] = "m1", num[] = "n1", tim[] = "t1";
    kel_intl_entry e{};
    // The file name is built from these names, so the monetary name m1 leads to money/m1.mon. The
    // entry is on the stack and only borrows the arrays, so it must not be passed to
    // kel__intl_entry_free.
    e.monetary_name = mon, e.monetary_name_len = 2;
    e.numeric_name = num, e.numeric_name_len = 2;
    e.time_name = tim, e.time_name_len = 2;
    struct Case {
        int32_t category;
        const char *dir, *file;
    } cases[] = {{KEL_LC_MONETARY, "money", "m1.mon"}, {KEL_LC_NUMERIC, "numeric", "n1.num"},
                 {KEL_LC_TIME, "datetime", "t1.dt"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The first call runs before the file exists and must fail with the path filled in. The
        // same call succeeds once the file is written, so a failure is not remembered.
        EXPECT_EQ(kel__intl_load_category(&s.ctx, c.category, &id1, &e, s.path, sizeof s.path), KEL_E_LOCOPEN);
        EXPECT_EQ(std::string(s.path), h.path() + "/locales/" + c.dir + "/" + c.file);
        EXPECT_EQ(s.ctx.last_reader_error, INTL_E_OPEN);
        h.write_category(c.dir, c.file);
        EXPECT_EQ(kel__intl_load_category(&s.ctx, c.category, &id1, &e, s.path, sizeof s.path), 1);
    }
    // The ctype category has no file of this kind, and the call answers 0 without an error code.
    EXPECT_EQ(kel__intl_load_category(&s.ctx, KEL_LC_CTYPE, &id1, &e, s.path, sizeof s.path), 0);
    ASSERT_NE(e.monetary, nullptr);
    ASSERT_NE(e.numeric, nullptr);
    EXPECT_EQ(kel__intl_mon_find(&s.ctx, &id1), e.monetary);
    EXPECT_EQ(kel__intl_num_find(&s.ctx, &id1), e.numeric);
    EXPECT_EQ(kel__intl_mon_find(&s.ctx, &id2), nullptr);
    // Found again by identifier, with no file opened.
    h.remove_localesdat();
    // With the file gone, the next load can succeed only through the record already in the chain.
    std::filesystem::remove(std::filesystem::path(h.path()) / "locales" / "money" / "m1.mon");
    kel_intl_entry other{};
    EXPECT_EQ(kel__intl_load_category(&s.ctx, KEL_LC_MONETARY, &id1, &other, s.path, sizeof s.path), 1);
    EXPECT_EQ(other.monetary, e.monetary);
    // Every allocation failing in turn: no record until the load succeeds.
    e.monetary = nullptr;
    // The file is written again because id2 has no record yet and its load must really read it.
    h.write_category("money", "m1.mon");
    int32_t rc = 0;
    for (int32_t n = 1; n < 20 && rc != 1; ++n) {
        intl_fault_fail_nth(n);
        rc = kel__intl_load_category(&s.ctx, KEL_LC_MONETARY, &id2, &e, s.path, sizeof s.path);
        intl_fault_fail_nth(0);
        if (rc == 1) break;
        EXPECT_TRUE(rc == PV_MEM_ERROR || rc == KEL_E_LOCOPEN || rc == KEL_E_LOCREAD) << n << ": " << rc;
        // A load that fails part-way must not leave a record in the chain, or a later load would
        // find it and use it unfinished.
        EXPECT_EQ(kel__intl_mon_find(&s.ctx, &id2), nullptr);
    }
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(kel__intl_mon_find(&s.ctx, &id2), e.monetary);
    keln_intl_mon_drop(&s.ctx);
    keln_intl_num_drop(&s.ctx);
    // The drop must also clear the head of the chain, because the session's tear-down drops both
    // chains again.
    EXPECT_EQ(s.g.monetary_records, nullptr);
    EXPECT_EQ(s.g.numeric_records, nullptr);
}

// What a category file holds: each case is a file's text and, for a
// malformed one, the reader's code stored in the context.
TEST(IntlCategory, FileContents) {
    LoadHome h("contents");
    Session s(h.path());
    // These tails supply the remaining keys of a well-formed section, so in the cases that use
    // them only the text in front decides the result.
    const std::string mon_tail = "symbol = $\ndecimal = .\ngroup = \",\"\nfraction = 2\n";
    const std::string num_tail = "group = \"\"\ngrouping = 0, 0\n";
    // The cases fix the room in each record: a currency of 3 bytes fits and 4 do not, a symbol of
    // 23 bytes fits and 24 do not, a decimal separator of 8 bytes is too long, and a fraction of
    // 10 is out of range. Exceeding a limit gives INTL_E_NOROOM; wrong structure gives
    // INTL_E_SYNTAX.
    struct Case {
        int32_t category;
        std::string body;
        int32_t reader_rc;  // 0: loads
    } cases[] = {
        {KEL_LC_MONETARY, "[money]\ncurrency = USD\n" + mon_tail, 0},
        {KEL_LC_MONETARY, "; before it\n[other]\nx = 1\n[money]\ncurrency = USD\n" + mon_tail, 0},
        {KEL_LC_MONETARY, "[money]\n" + mon_tail, INTL_E_SYNTAX},                          // a key missing
        {KEL_LC_MONETARY, "[money]\ncurrency = USD\ncurrency = USD\n" + mon_tail, INTL_E_SYNTAX},  // twice
        {KEL_LC_MONETARY, "[money]\ncurrency = USD\nrate = 1\n" + mon_tail, INTL_E_SYNTAX},  // unknown key
        {KEL_LC_MONETARY, "[money]\ncurrency = USD, EUR\n" + mon_tail, INTL_E_SYNTAX},       // two values
        {KEL_LC_MONETARY, "[money]\ncurrency =\n" + mon_tail, INTL_E_SYNTAX},                // no value
        {KEL_LC_MONETARY, "[money]\ncurrency = \"\"\n" + mon_tail, INTL_E_SYNTAX},           // empty code
        {KEL_LC_MONETARY, "[money]\ncurrency = USDX\n" + mon_tail, INTL_E_NOROOM},           // too long
        {KEL_LC_MONETARY, "[money]\ncurrency = USD\nsymbol = " + std::string(23, 's') +
                              "\ndecimal = .\ngroup = \",\"\nfraction = 2\n", 0},
        {KEL_LC_MONETARY, "[money]\ncurrency = USD\nsymbol = " + std::string(24, 's') +
                              "\ndecimal = .\ngroup = \",\"\nfraction = 2\n", INTL_E_NOROOM},
        {KEL_LC_MONETARY, "[money]\ncurrency = USD\nsymbol = $\ndecimal = .\ngroup = \",\"\nfraction = 10\n",
         INTL_E_NOROOM},
        {KEL_LC_MONETARY, "[money]\ncurrency = USD\nsymbol = $\ndecimal = .\ngroup = \",\"\nfraction = x\n",
         INTL_E_SYNTAX},
        {KEL_LC_MONETARY, "[money]\ncurrency = USD\nsymbol = $\ndecimal = \"\"\ngroup = \",\"\nfraction = 2\n",
         INTL_E_SYNTAX},
        {KEL_LC_MONETARY, "[numeric]\ndecimal = .\n" + num_tail, INTL_E_SYNTAX},  // no money section
        {KEL_LC_MONETARY, "[money\n", INTL_E_SYNTAX},
        {KEL_LC_MONETARY, "", INTL_E_SYNTAX},
        {KEL_LC_NUMERIC, "[numeric]\ndecimal = .\n" + num_tail, 0},
        {KEL_LC_NUMERIC, "[numeric]\ndecimal = .\ngroup = \"\"\ngrouping = 3\n", INTL_E_SYNTAX},
        {KEL_LC_NUMERIC, "[numeric]\ndecimal = .\ngroup = \"\"\ngrouping = 3, 2, 1\n", INTL_E_SYNTAX},
        {KEL_LC_NUMERIC, "[numeric]\ndecimal = .\ngroup = \"\"\ngrouping = 3, -\n", INTL_E_SYNTAX},
        {KEL_LC_NUMERIC, "[numeric]\ndecimal = 12345678\n" + num_tail, INTL_E_NOROOM},
    };
    char mon[] = "m", num[] = "n";
    std::vector<keln_gid_entry> ids(std::size(cases));  // one identifier a case: none is found loaded
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const bool money = c.category == KEL_LC_MONETARY;
        // write_category would replace an empty body with a well-formed default, so the empty case
        // is written as one blank.
        h.write_category(money ? "money" : "numeric", money ? "m.mon" : "n.num", c.body.empty() ? " " : c.body);
        keln_gid_entry &id = ids[size_t(&c - cases)];
        kel_intl_entry e{};
        e.monetary_name = mon, e.monetary_name_len = 1;
        e.numeric_name = num, e.numeric_name_len = 1;
        // The code is cleared first, because one left by an earlier case could make this one pass.
        s.ctx.last_reader_error = 0;
        const int32_t rc = kel__intl_load_category(&s.ctx, c.category, &id, &e, s.path, sizeof s.path);
        void *chain = money ? s.g.monetary_records : s.g.numeric_records;
        if (c.reader_rc == 0) {
            EXPECT_EQ(rc, 1);
            ASSERT_NE(chain, nullptr);
            EXPECT_EQ(money ? e.monetary : e.numeric, chain);
            // New records go to the front of the chain, so after a success the head must carry
            // this case's identifier.
            EXPECT_EQ(static_cast<kel_intl_catrec *>(chain)->id, &id);
        } else {
            EXPECT_EQ(rc, KEL_E_LOCREAD);
            EXPECT_EQ(s.ctx.last_reader_error, c.reader_rc);
            EXPECT_EQ(e.monetary, nullptr);
            EXPECT_EQ(e.numeric, nullptr);
            // The chain may still hold records from earlier good cases, so the check is that its
            // head does not belong to the case that failed.
            if (chain != nullptr) { EXPECT_NE(static_cast<kel_intl_catrec *>(chain)->id, &id); }
        }
    }
    const auto *m = static_cast<const kel_intl_monrec *>(s.g.monetary_records);
    ASSERT_NE(m, nullptr);
    // The last monetary case that loads is the one with a symbol of 23 bytes, so its record is at
    // the head and shows that the symbol was stored whole.
    EXPECT_EQ(std::string(m->symbol), std::string(23, 's'));
    const auto *n = static_cast<const kel_intl_numrec *>(s.g.numeric_records);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n->decimal), ".");
    EXPECT_EQ(std::string(n->group), "");
    EXPECT_EQ(n->grouping[0], 0);
}

// A locale whose monetary file is broken (a misspelt key) does not load:
// -301 with the reader's code, the path names the file, nothing is cached.
TEST(IntlCategory, ABrokenFileFailsTheLocaleLoad) {
    LoadHome h("broken");
    std::string oid = LoadHome::read(std::filesystem::path(KEL_SHARE_DIR) / "ini" / "objectid.dat");
    // The text replaced is 12 bytes long. The new name goes in front of the existing ones, so the
    // category is known and the load gets as far as its file.
    oid.replace(oid.find("99999.3.1 = "), 12, "99999.3.1 = misspelt_key, ");
    h.write_objectid(oid);
    h.write_localesdat("[NT]\nlocale = a, us_english, iso_1, , , , misspelt_key\n");
    // The well-formed default is not used here; the broken text comes from a fixture.
    h.write_category("money", "misspelt_key.mon",
                     LoadHome::read(std::filesystem::path(KEL_FIXTURES_DIR) / "category" / "misspelt_key.mon"));
    Session s(h.path());
    kel_intl_entry *e = nullptr;
    EXPECT_EQ(s.load("a", &e), KEL_E_LOCREAD);
    EXPECT_EQ(s.ctx.last_reader_error, INTL_E_SYNTAX);
    EXPECT_EQ(std::string(s.path), h.path() + "/locales/money/misspelt_key.mon");
    EXPECT_EQ(s.g.cache, nullptr);
    EXPECT_EQ(s.g.monetary_records, nullptr);
}

namespace {

std::string utf8_of(const UChar *text, int32_t len) {
    char out[64];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8(out, int32_t(sizeof out), &n, text, len, &status);
    // The length is used and not a terminator, which ICU leaves out when the text fills the buffer
    // exactly. Text that does not fit gives a failure status and reads as "<bad>", which matches
    // no real symbol.
    return U_SUCCESS(status) ? std::string(out, size_t(n)) : "<bad>";
}

std::string symbol(const UNumberFormat *fmt, UNumberFormatSymbol which) {
    UChar buf[32];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = unum_getSymbol(fmt, which, buf, 32, &status);
    return U_SUCCESS(status) ? utf8_of(buf, len) : "<bad>";
}

struct Formats {
    UNumberFormat *currency, *number;
    explicit Formats(const std::string &locale) {
        // One status serves both calls: ICU functions return at once when it already holds a
        // failure, so the single check after them covers the two formats.
        UErrorCode status = U_ZERO_ERROR;
        currency = unum_open(UNUM_CURRENCY, nullptr, 0, locale.c_str(), nullptr, &status);
        number = unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    }
    ~Formats() {
        unum_close(currency);
        unum_close(number);
    }
    Formats(const Formats &) = delete;
    Formats &operator=(const Formats &) = delete;
};

}  // namespace

// The tree's categories hold ICU's conventions of the locale they are
// named after: currency, symbol, separators, fraction digits, group sizes.
TEST(IntlCategory, TreeFilesHoldIcuConventions) {
    Session s(tree_home());
    std::set<std::string> done;
    for (const auto &l : tree_locales()) {
        // Many locales share a category, so each one is compared only the first time its name
        // appears.
        if (!done.insert(l[6]).second) continue;
        SCOPED_TRACE(l[0] + " -> " + l[6]);
        // The tree gives a locale's numeric and monetary categories the same name, which lets one
        // pair of ICU formats serve both records.
        ASSERT_EQ(l[5], l[6]);
        kel_intl_entry e{};
        // The entry borrows the string's memory and uses the same pointer for both names. That
        // works only because the entry stays on the stack and is not freed as a cache entry.
        e.monetary_name = const_cast<char *>(l[6].c_str()), e.monetary_name_len = int32_t(l[6].size());
        e.numeric_name = e.monetary_name, e.numeric_name_len = e.monetary_name_len;
        ASSERT_EQ(kel__intl_load_category(&s.ctx, KEL_LC_MONETARY, s.id(KEL_GID_MONEY, l[6]), &e, s.path,
                                          sizeof s.path),
                  1);
        ASSERT_EQ(kel__intl_load_category(&s.ctx, KEL_LC_NUMERIC, s.id(KEL_GID_NUMERIC, l[5]), &e, s.path,
                                          sizeof s.path),
                  1);
        const auto *mon = static_cast<const kel_intl_monrec *>(e.monetary);
        const auto *num = static_cast<const kel_intl_numrec *>(e.numeric);
        Formats f(l[6]);
        EXPECT_EQ(mon->currency, symbol(f.currency, UNUM_INTL_CURRENCY_SYMBOL));
        EXPECT_EQ(mon->symbol, symbol(f.currency, UNUM_CURRENCY_SYMBOL));
        EXPECT_EQ(mon->decimal, symbol(f.currency, UNUM_MONETARY_SEPARATOR_SYMBOL));
        // ICU still returns a separator symbol for a locale that does not group digits. The file
        // holds an empty string in that case, so grouping is checked first.
        const bool grouped = unum_getAttribute(f.currency, UNUM_GROUPING_USED) != 0 &&
                             unum_getAttribute(f.currency, UNUM_GROUPING_SIZE) > 0;
        EXPECT_EQ(mon->group, grouped ? symbol(f.currency, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL) : "");
        EXPECT_EQ(mon->fraction, unum_getAttribute(f.currency, UNUM_MAX_FRACTION_DIGITS));
        EXPECT_EQ(num->decimal, symbol(f.number, UNUM_DECIMAL_SEPARATOR_SYMBOL));
        const int32_t size = unum_getAttribute(f.number, UNUM_GROUPING_USED) != 0
                                 ? unum_getAttribute(f.number, UNUM_GROUPING_SIZE)
                                 : 0;
        // ICU gives 0 or less when there is no separate size for the further groups, and the file
        // then repeats the first one. A pattern like 12,34,567 has 3 and 2, while 1,234,567 gives
        // 3 and 3.
        const int32_t further = unum_getAttribute(f.number, UNUM_SECONDARY_GROUPING_SIZE);
        EXPECT_EQ(num->grouping[0], size);
        EXPECT_EQ(num->grouping[1], further > 0 ? further : size);
        EXPECT_EQ(num->group, size > 0 ? symbol(f.number, UNUM_GROUPING_SEPARATOR_SYMBOL) : "");
    }
    // The count shows that the loop really compared categories and did not skip nearly all of them
    // as repeated.
    EXPECT_GT(done.size(), 100u);
}

TEST(IntlDerive, FindsAMatchingEntryOrMakesANamelessOne) {
    Session s(tree_home());
    kel_intl_entry *english = nullptr, *nocase = nullptr, *out = nullptr;
    ASSERT_EQ(s.load("us_english", &english), 1);
    ASSERT_EQ(s.load("us_english_nocase", &nocase), 1);
    const kel_chardesc_node *charsets = s.g.charsets;

    // The same parts as a cached entry: that entry, nothing loaded.
    EXPECT_EQ(s.derive(KEL_LC_SORTORDER, "nocase", english, &out), 1);
    EXPECT_EQ(out, nocase);
    EXPECT_EQ(s.derive(KEL_LC_CHARSET, "iso_1", english, &out), 1);
    EXPECT_EQ(out, english);
    EXPECT_EQ(s.g.charsets, charsets);
    EXPECT_EQ(s.cache_size(), 2u);

    struct Case {
        int32_t category;
        const char *name;
        const char *language, *charset, *sortorder;
    } cases[] = {
        {KEL_LC_LANGUAGE, "french", "french", "iso_1", "binary"},
        {KEL_LC_CHARSET, "cp850", "us_english", "cp850", "binary"},
        {KEL_LC_SORTORDER, "noaccent", "us_english", "iso_1", "noaccent"},
    };
    // Each case starts again from the English entry, so exactly one part differs and the other two
    // must be carried over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kel_intl_entry *d = nullptr;
        ASSERT_EQ(s.derive(c.category, c.name, english, &d), 1) << s.path;
        // A new entry goes to the front of the cache.
        EXPECT_EQ(s.g.cache, d);
        EXPECT_EQ(d->locale_name, nullptr);
        EXPECT_EQ(d->locale_name_len, 0);
        EXPECT_EQ(text(d->language_name, d->language_name_len), c.language);
        EXPECT_EQ(text(d->charset_name, d->charset_name_len), c.charset);
        EXPECT_EQ(text(d->sortorder_name, d->sortorder_name_len), c.sortorder);
        EXPECT_NE(d->charset, nullptr);
        EXPECT_NE(d->messages, nullptr);
        EXPECT_NE(d->sortorder, nullptr);
        kel_intl_entry *again = nullptr;
        // The nameless entry is found again by its parts, so repeating a derivation does not make
        // the cache grow.
        EXPECT_EQ(s.derive(c.category, c.name, english, &again), 1);
        EXPECT_EQ(again, d);
    }
    // The two locales loaded by name and the three derived entries make five.
    EXPECT_EQ(s.cache_size(), 5u);
    // With a new character set the sort order is that set's own.
    kel_intl_entry *cp850_nocase = nullptr;
    // The cp850 entry derived earlier has the binary order, so it does not match and a sixth entry
    // is made.
    ASSERT_EQ(s.derive(KEL_LC_CHARSET, "cp850", nocase, &cp850_nocase), 1);
    EXPECT_EQ(text(cp850_nocase->sortorder_name, cp850_nocase->sortorder_name_len), "nocase");
    bool on_its_set = false;
    // A sort order belongs to the list of one character set. The entry must point into the cp850
    // list; keeping the base's node would pair it with an order made for iso_1.
    for (const kel_sortorder_node *o = cp850_nocase->charset->sortorders; o != nullptr; o = o->next)
        on_its_set = on_its_set || o == cp850_nocase->sortorder;
    EXPECT_TRUE(on_its_set);
    EXPECT_NE(cp850_nocase->sortorder, nocase->sortorder);
    // The two nodes differ but carry the same identifier: it is the same order, loaded for two
    // sets.
    EXPECT_EQ(cp850_nocase->sortorder->id, nocase->sortorder->id);
    EXPECT_EQ(s.cache_size(), 6u);
    // A derived entry is never found by name.
    EXPECT_EQ(kel__intl_cache_find(&s.ctx, "", 0), nullptr);

    EXPECT_EQ(s.derive(KEL_LC_CHARSET, "nosuch", english, &out), KEL_E_NOOBJID);
    // iso_1 is a known name, but of a character set. The category picks the class to search, so as
    // a language it is unknown.
    EXPECT_EQ(s.derive(KEL_LC_LANGUAGE, "iso_1", english, &out), KEL_E_NOOBJID);
    EXPECT_EQ(s.cache_size(), 6u);
}

// Japanese in each of its sets: the entry takes the set's own description,
// Windows 932 (cp932ms) with its NEC row 0x87 that IBM 932 (cp932) lacks.
TEST(IntlDerive, JapaneseInEachOfItsSets) {
    Session s(tree_home());
    kel_intl_entry *japanese = nullptr;
    ASSERT_EQ(s.load("japanese", &japanese), 1);
    const struct {
        const char *set;
        int32_t nec_row_width;  // of 0x87 0x40, circled digit one in Windows 932
    } cases[] = {{"cp932ms", 2}, {"cp932", 1}, {"sjis", 2}, {"cp954", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        kel_intl_entry *d = nullptr;
        ASSERT_EQ(s.derive(KEL_LC_CHARSET, c.set, japanese, &d), 1) << s.path;
        EXPECT_EQ(text(d->language_name, d->language_name_len), "japanese");
        EXPECT_EQ(text(d->charset_name, d->charset_name_len), c.set);
        ASSERT_NE(d->charset, nullptr);
        // A width of 2 means that 0x87 starts a two-byte character in this set, and 1 means that
        // it does not. The result shows which description the entry really took.
        EXPECT_EQ(keln_char_width(d->charset->attrib, "\x87\x40"), c.nec_row_width);
        EXPECT_NE(d->sortorder, nullptr);
    }
}

TEST(IntlDerive, EachAllocationFailingInTurnLeavesTheCache) {
    int32_t rc = 0;
    for (int32_t n = 1; n < 200 && rc != 1; ++n) {
        Session s(tree_home());
        kel_intl_entry *english = nullptr, *out = nullptr;
        ASSERT_EQ(s.load("us_english", &english), 1);
        // The base locale is loaded before the fault is armed, so only the allocations of the
        // derivation are counted.
        intl_fault_fail_nth(n);
        rc = s.derive(KEL_LC_CHARSET, "cp850", english, &out);
        intl_fault_fail_nth(0);
        if (rc != 1) {
            EXPECT_TRUE(rc == PV_MEM_ERROR || rc == KEL_E_LOCOPEN || rc == KEL_E_LOCREAD) << n << ": " << rc;
            // Only the English entry may be in the cache; a derived entry left behind unfinished
            // would match a later request.
            EXPECT_EQ(s.cache_size(), 1u);
        }
    }
    EXPECT_EQ(rc, 1);
}

// Items of the mnemonic list are records whose second word is a block.
TEST(IntlTearDown, MnemonicListIsDroppedOnce) {
    Session s(tree_home());
    keln_intl_drop_mnemdb(&s.ctx);  // no list: nothing
    ASSERT_EQ(lm_list_alloc(s.g.lm, LM_LINKED_LIST, "mnem", 4, &s.g.mnemonics), 1);
    for (int i = 0; i < 3; ++i) {
        // The record and its block come from the keln allocators because the drop frees both.
        // calloc leaves the first word null.
        auto **rec = static_cast<void **>(keln_calloc(2, sizeof(void *)));
        rec[1] = keln_malloc(16);
        ASSERT_EQ(lm_list_op(s.g.mnemonics, LM_ADD, nullptr, LM_LAST, rec, nullptr), 1);
    }
    EXPECT_EQ(keln_lm_exit(&s.ctx), 0) << "refused while a list remains";
    keln_intl_drop_mnemdb(&s.ctx);
    EXPECT_EQ(s.g.mnemonics, nullptr);
    keln_intl_drop_mnemdb(&s.ctx);  // a second drop frees nothing again
    // The tear-down is called here, not left to the destructor, so that the list context can be
    // checked afterwards.
    EXPECT_EQ(s.tear_down(), 1);
    EXPECT_EQ(s.g.lm, nullptr);
}

// The whole tear-down after loads and locale objects, with every
// allocation failing in turn; ASan reports anything left behind.
TEST(IntlTearDown, EndsTheListContextAfterEveryFailure) {
    int32_t rc = 0;
    // The fault stays armed across the start, the load and the locale object, so the failing
    // allocation moves through all three as n grows. The limit is higher than in the earlier loops
    // because more is allocated.
    for (int32_t n = 1; n < 400 && rc != 1; ++n) {
        Session s(tree_home(), false);
        intl_fault_fail_nth(n);
        rc = keln_intl_init(&s.ctx, s.path, sizeof s.path);
        kel_intl_entry *e = nullptr;
        if (rc == 1) rc = s.load("french", &e);
        kel_locale *loc = nullptr;
        if (rc == 1) {
            // The default locale is a member of the session, so it stays valid until the tear-down
            // has finished. Its six slots may share one entry.
            s.def.collate = s.def.ctype = s.def.message = s.def.monetary = s.def.numeric = s.def.time = e;
            s.ctx.default_locale = &s.def;
        }
        if (rc == 1) rc = keln_loc_alloc(&s.ctx, &loc);
        intl_fault_fail_nth(0);
        // A start that failed early has no list context. The tear-down must then still release the
        // other pieces and report 1.
        if (rc != 1 && s.g.lm == nullptr) {
            EXPECT_EQ(s.tear_down(), 1);
            continue;
        }
        EXPECT_EQ(s.tear_down(), 1) << "allocation " << n;
    }
    EXPECT_EQ(rc, 1);
}

// Several threads load locales into one context at once: every name gives
// one entry, whoever loaded it first.
TEST(IntlLoadThreads, LoadIntoOneContext) {
    Session s(tree_home());
    const std::vector<std::string> names{"us_english", "french", "german", "spanish", "japanese", "cp850"};
    constexpr int kThreads = 6;
    // The rows are sized in advance and each thread writes only to its own, so the results need no
    // lock.
    std::vector<std::vector<kel_intl_entry *>> got(kThreads, std::vector<kel_intl_entry *>(names.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own path buffer. The one in the session is shared, and threads
            // using it would write over each other.
            char path[KEL_PATH_OPEN_ROOM];
            for (size_t i = 0; i < names.size(); ++i) {
                // The threads start at different names: thread 2 begins with the third and at i =
                // 5 reaches index 7 % 6 = 1. All of them go through every name, so the same locale
                // is requested by several threads.
                const std::string &n = names[(i + size_t(t)) % names.size()];
                kel_intl_entry *e = nullptr;
                // A failed load leaves the slot null, and the checks after the join report it from
                // the main thread.
                if (keln_intl_load(&s.ctx, n.c_str(), int32_t(n.size()), &e, path, sizeof path) == 1)
                    got[size_t(t)][(i + size_t(t)) % names.size()] = e;
            }
        });
    for (auto &th : threads) th.join();
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(got[0][i], nullptr) << names[i];
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[size_t(t)][i], got[0][i]) << names[i];
    }
    // Two threads that both loaded a name must not both have added it, so the cache holds exactly
    // one entry for each name.
    EXPECT_EQ(s.cache_size(), names.size());
}
