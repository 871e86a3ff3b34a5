// Installation paths: every builder with and without TABRIX_QES, the fit at
// every buffer size around the path, refused names, an unknown or too long
// home directory, the transport configuration name, the copying
// environment lookup and the four openers.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kel_context.h"
#include "kel_path.h"
#include "kel_test_util.h"
#include "tbxintl.h"

namespace {

// Runs path builders from tables: a row holds a lambda that calls one builder and, where a path is
// expected, its exact text. The same build rows serve the tests for buffer size and for an unknown
// home, which differ in the environment they set first. That environment and the transport
// configuration override belong to the whole process, so an Env object in each test saves and
// restores them. The Openers fixture goes further and reads real files from a temporary home
// directory.
constexpr const char *kHome = "/c/home";  // 7 characters
// The lengths of these two names enter the numbers expected in TransportConfigurationName, so
// changing either one means recounting there.
constexpr const char *kQes = "qes157";    // 6 characters

// Sets or unsets the variables the builders read, and puts them back.
class Env {
public:
    // Values are copied into strings because a later setenv may invalidate the pointer getenv
    // returned. An unset variable is kept as nullopt, apart from an empty one, since the two mean
    // different things for TABRIX.
    Env() {
        for (const char *name : kNames) {
            const char *v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~Env() {
        // saved_ and kNames run in the same order, so the index pairs each value with its name. A
        // null passed to set removes a variable that did not exist before.
        for (size_t i = 0; i < saved_.size(); ++i) set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        // The override set through kel_set_nxlcfg is not an environment variable, so it has to be
        // removed separately or it would reach later tests.
        kel_set_nxlcfg(nullptr);
    }
    // Static, so it also works without an object at hand, but the change is undone only when some
    // Env was created before it.
    static void set(const char *name, const char *value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }

private:
    // Just these names are restored. A test that changes another variable has to add it here.
    static constexpr const char *kNames[] = {"TABRIX", "TABRIX_QES", "TABRIX_NXL_CFG", "KEL_PATH_TEST_VAR"};
    std::vector<std::optional<std::string>> saved_;
};

using Builder = std::function<int32_t(kel_context *, char *, int32_t)>;

// One builder call and its result. The tests set the environment before they run build, because
// the builder reads it at the time of the call.
struct BuildCase {
    const char *id;
    const char *qes;       // TABRIX_QES, null for unset
    // The last argument of anyfile and cfgfile picks the root. In anyfile, 1 inserts the
    // TABRIX_QES directory while 0 and 2 stay directly under home; in cfgfile, 2 inserts it and 0
    // does not. With the variable unset, 1 in anyfile falls back to home, as in case 1.4.
    Builder build;
    // Also fixes the buffer size needed: "/c/home/ini/sql.ini" has 19 characters, so it takes 20
    // bytes.
    const char *expected;  // the path built
};

// 1.x anyfile, 2.x ifile, 3.x cfgfile, 4.x locfile, 5.x msgfile,
// 6.x charfile, 7.x categoryfile.
const BuildCase kBuildCases[] = {
    {"1.1", kQes, [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "locales", "x.dat", 0); },
     "/c/home/locales/x.dat"},
    {"1.2", kQes, [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "sub", "file", 1); },
     "/c/home/qes157/sub/file"},
    {"1.3", kQes, [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "sub", "file", 2); },
     "/c/home/sub/file"},
    {"1.4", nullptr, [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "sub", "file", 1); },
     "/c/home/sub/file"},
    {"1.5", kQes, [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, nullptr, nullptr, 1); },
     "/c/home/qes157"},
    {"1.6", nullptr, [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "a/b", nullptr, 0); },
     "/c/home/a/b"},
    {"2.1", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_ifile(c, b, n); }, "/c/home/ini/sql.ini"},
    {"3.1", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_cfgfile(c, "qes.cfg", b, n, 0); },
     "/c/home/ini/qes.cfg"},
    {"3.2", kQes, [](kel_context *, char *b, int32_t n) { return kel_path_cfgfile(nullptr, "qes.cfg", b, n, 2); },
     "/c/home/qes157/ini/qes.cfg"},
    {"3.3", nullptr, [](kel_context *c, char *b, int32_t n) { return kel_path_cfgfile(c, "objectid.dat", b, n, 1); },
     "/c/home/ini/objectid.dat"},
    {"4.1", kQes,
     [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, nullptr, nullptr, "locales.dat", b, n); },
     "/c/home/locales/locales.dat"},
    {"4.2", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, "french", "iso_1", "x", b, n); },
     "/c/home/locales/french/iso_1/x"},
    {"4.3", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, nullptr, "iso_1", "x", b, n); },
     "/c/home/locales/x"},
    {"4.4", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, "", "iso_1", "x", b, n); },
     "/c/home/locales/x"},
    {"4.5", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, "french", nullptr, "x", b, n); },
     "/c/home/locales/french/x"},
    {"5.1", kQes,
     [](kel_context *c, char *b, int32_t n) { return kel_path_msgfile(c, "french", 6, "kelnlib.loc", 11, b, n); },
     "/c/home/locales/message/french/kelnlib.loc"},
    {"5.2", kQes,  // the file's length argument is not trusted
     [](kel_context *, char *b, int32_t n) { return kel_path_msgfile(nullptr, "fr", -9, "kelmar.loc", 2, b, n); },
     "/c/home/locales/message/fr/kelmar.loc"},
    {"6.1", kQes,
     [](kel_context *c, char *b, int32_t n) { return kel_path_charfile(c, "roman8", "nocase", "srt", b, n); },
     "/c/home/charsets/roman8/nocase.srt"},
    {"6.2", kQes,
     [](kel_context *c, char *b, int32_t n) { return kel_path_charfile(c, "roman8", nullptr, "srt", b, n); },
     "/c/home/charsets/roman8"},
    {"6.3", kQes,
     [](kel_context *, char *b, int32_t n) { return kel_path_charfile(nullptr, "roman8", "charset.loc", nullptr, b, n); },
     "/c/home/charsets/roman8/charset.loc"},
    {"6.4", kQes,
     [](kel_context *c, char *b, int32_t n) { return kel_path_charfile(c, nullptr, nullptr, nullptr, b, n); },
     "/c/home/charsets"},
    {"6.5", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_charfile(c, "utf8", "binary", "", b, n); },
     "/c/home/charsets/utf8/binary"},
    {"7.1", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_categoryfile(c, 4, "us", b, n); },
     "/c/home/locales/money/us.mon"},
    {"7.2", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_categoryfile(c, 5, "us", b, n); },
     "/c/home/locales/numeric/us.num"},
    {"7.3", kQes, [](kel_context *c, char *b, int32_t n) { return kel_path_categoryfile(c, 6, "en", b, n); },
     "/c/home/locales/datetime/en.dt"},
};

// A character that occurs in none of the expected paths, so a byte that still holds it was not
// written by the builder.
constexpr int32_t kCanary = '#';

// Calls the builder with a buffer of `len` bytes followed by canaries.
int32_t call(const BuildCase &c, kel_context *ctx, int32_t len, std::string *out, bool *overrun) {
    // The builder is told of len bytes while 8 more follow as a guard. The text is read back with
    // strnlen, so a result without a terminator comes out as len characters and the reading does
    // not run on into the guard.
    std::vector<char> buf(static_cast<size_t>(len) + 8, kCanary);
    const int32_t rc = c.build(ctx, buf.data(), len);
    *overrun = false;
    for (size_t i = static_cast<size_t>(len); i < buf.size(); ++i) *overrun |= buf[i] != kCanary;
    *out = len > 0 ? std::string(buf.data(), strnlen(buf.data(), static_cast<size_t>(len))) : "";
    return rc;
}

TEST(Paths, EveryBuilderFitsExactlyAndFailsOneByteShort) {
    Env env;
    Env::set("TABRIX", kHome);
    for (const BuildCase &c : kBuildCases) {
        Env::set("TABRIX_QES", c.qes);
        kel_context ctx{};
        // An arbitrary mark that must survive every call, those with too little room included.
        ctx.last_reader_error = 77;
        const auto need = static_cast<int32_t>(std::strlen(c.expected)) + 1;
        std::string got;
        bool overrun = false;
        // Tries two sizes that are too small, the exact one and one to spare. For case 2.1 these
        // are 18, 19, 20 and 21.
        for (int32_t len = need - 2; len <= need + 1; ++len) {
            const int32_t rc = call(c, &ctx, len, &got, &overrun);
            EXPECT_FALSE(overrun) << c.id << " len " << len;
            if (len >= need) {
                EXPECT_EQ(rc, 1) << c.id << " len " << len;
                EXPECT_EQ(got, c.expected) << c.id << " len " << len;
            } else {
                EXPECT_EQ(rc, 0) << c.id << " len " << len;
                // A short buffer may be left empty or hold the beginning of the path, but no other
                // text.
                EXPECT_EQ(std::string(c.expected).compare(0, got.size(), got), 0)
                    << c.id << " holds " << got << ", not a prefix of the path";
                // With one byte missing, the whole path without its terminator would fill the
                // buffer and still pass as a prefix. Demanding a shorter text rules that out.
                EXPECT_LT(got.size(), std::string(c.expected).size()) << c.id;
            }
        }
        EXPECT_EQ(ctx.last_reader_error, 77) << c.id;  // a path too long changes no context
    }
}

TEST(Paths, AnyfileAndMsgfileClearTheWholeBuffer) {
    Env env;
    Env::set("TABRIX", kHome);
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(kel_path_anyfile(buf, 40, "ini", "a", 0), 1);
    // "/c/home/ini/a" has 13 characters, so bytes 13 to 39 must be zero although only the first of
    // them is needed as terminator.
    for (int i = static_cast<int>(std::strlen(buf)); i < 40; ++i) EXPECT_EQ(buf[i], '\0') << i;
    // The clearing stops at the size passed in, 40, and not at the real size of the array.
    EXPECT_EQ(buf[40], '#');
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(kel_path_msgfile(nullptr, "fr", 2, "k.loc", 5, buf, 50), 1);
    for (int i = static_cast<int>(std::strlen(buf)); i < 50; ++i) EXPECT_EQ(buf[i], '\0') << i;
    EXPECT_EQ(buf[50], '#');
}

// Has no expected text, because a refusal returns 0 and leaves an empty string. Single names must
// not be empty where one is required, nor be "." or "..", nor contain a slash or backslash. The
// subdirectory of anyfile may have several levels, but none of them may be "..", even if the whole
// would stay below home, as in case 18.
struct RefusedCase {
    const char *id;
    Builder build;
};

// Names from callers or files that would leave their directory.
const RefusedCase kRefusedCases[] = {
    {"1", [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, "..", nullptr, "x", b, n); }},
    {"2", [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, "fr", "a/b", "x", b, n); }},
    {"3", [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, "fr", "iso_1", "", b, n); }},
    {"4", [](kel_context *c, char *b, int32_t n) { return kel_path_locfile(c, nullptr, nullptr, "a\\b", b, n); }},
    {"5", [](kel_context *c, char *b, int32_t n) { return kel_path_msgfile(c, "", 0, "k.loc", 5, b, n); }},
    {"6", [](kel_context *c, char *b, int32_t n) { return kel_path_msgfile(c, "fr", 2, "../../etc/passwd", 16, b, n); }},
    {"7", [](kel_context *c, char *b, int32_t n) { return kel_path_charfile(c, ".", "charset.loc", nullptr, b, n); }},
    {"8", [](kel_context *c, char *b, int32_t n) { return kel_path_charfile(c, "roman8", "..", "srt", b, n); }},
    {"9", [](kel_context *c, char *b, int32_t n) { return kel_path_charfile(c, "roman8", "x", "/../y", b, n); }},
    {"10", [](kel_context *c, char *b, int32_t n) { return kel_path_categoryfile(c, 6, "../en", b, n); }},
    {"11", [](kel_context *c, char *b, int32_t n) { return kel_path_categoryfile(c, 4, "", b, n); }},
    {"12", [](kel_context *c, char *b, int32_t n) { return kel_path_cfgfile(c, "x/qes.cfg", b, n, 0); }},
    {"13", [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "ini", "..", 0); }},
    {"14", [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "..", "x", 0); }},
    {"15", [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "../etc", "passwd", 0); }},
    {"16", [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "a/..", nullptr, 0); }},
    {"17", [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "a/b/../../..", "x", 1); }},
    {"18", [](kel_context *, char *b, int32_t n) { return kel_path_anyfile(b, n, "a//../b", "x", 0); }},
};

// Levels that only look like a climb are ordinary names.
TEST(Paths, SubdirectoryLevelsNamedLikeDotsAreKept) {
    Env env;
    Env::set("TABRIX", kHome);
    char buf[128];
    // The levels are "..a", "b..", "..." and ".". None equals "..", which is the one refused as a
    // level, and the path keeps them as written without resolving the single dot.
    ASSERT_EQ(kel_path_anyfile(buf, sizeof buf, "..a/b../.../.", "f", 0), 1);
    EXPECT_EQ(std::string(buf), std::string(kHome) + "/..a/b../..././f");
}

TEST(Paths, NamesThatAreNotOneComponentAreRefused) {
    Env env;
    Env::set("TABRIX", kHome);
    for (const RefusedCase &c : kRefusedCases) {
        kel_context ctx{};
        char buf[128];
        // Filled first, so that the empty string found afterwards must come from the builder.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(c.build(&ctx, buf, sizeof buf), 0) << c.id;
        EXPECT_STREQ(buf, "") << c.id;
        // A refused name is reported by the return value alone; the context keeps its 0.
        EXPECT_EQ(ctx.last_reader_error, 0) << c.id;
    }
}

// A TABRIX set to the empty text names no home; unset, it is the tree
// installed with the library (tests/platform/intl_test.cpp).
TEST(Paths, UnknownHomeGivesMinus301AndTellsTheContext) {
    Env env;
    Env::set("TABRIX", "");
    for (const BuildCase &c : kBuildCases) {
        kel_context ctx{};
        char buf[128];
        EXPECT_EQ(c.build(&ctx, buf, sizeof buf), KEL_E_LOCREAD) << c.id;
        // The home directory is looked up before the room is considered, so a size of 0 still
        // gives the error code. With a known home the same size gives 0.
        EXPECT_EQ(c.build(&ctx, buf, 0), KEL_E_LOCREAD) << c.id << " without room";
    }
    // A separate context for a builder known to receive it, since some rows above leave theirs
    // unused.
    kel_context ctx{};
    char buf[64];
    EXPECT_EQ(kel_path_ifile(&ctx, buf, sizeof buf), KEL_E_LOCREAD);
    EXPECT_EQ(ctx.last_reader_error, INTL_E_NOHOME);
    EXPECT_EQ(kel_path_cfgfile(nullptr, "qes.cfg", buf, sizeof buf, 0), KEL_E_LOCREAD);  // touches no context
}

TEST(Paths, HomeLongerThanTheBufferGivesZero) {
    Env env;
    const std::string home(300, 'h');
    // The slash makes the home 301 characters long, so it needs 302 bytes with its terminator,
    // exactly the size of buf.
    Env::set("TABRIX", ("/" + home).c_str());
    kel_context ctx{};
    ctx.last_reader_error = 5;
    char buf[302];
    std::memset(buf, '#', sizeof buf);
    // Not even the home fits in 100 bytes, so the result is an empty string and byte 100 stays as
    // it was.
    EXPECT_EQ(kel_path_ifile(&ctx, buf, 100), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(buf[100], '#');
    EXPECT_EQ(kel_path_locfile(&ctx, nullptr, nullptr, "locales.dat", buf, 302), 0);  // the home alone just fits
    // The home went in and the next part did not fit. A return of 0 can therefore leave a
    // beginning of the path in the buffer, which must not be used as a path.
    EXPECT_EQ(std::string(buf), "/" + home);
    EXPECT_EQ(kel_path_anyfile(buf, 0, nullptr, nullptr, 0), 0);
    // The slash is left from the call before; a size of 0 leaves no room even for a terminator.
    EXPECT_EQ(buf[0], '/');  // no room: nothing written
    EXPECT_EQ(ctx.last_reader_error, 5);
}

TEST(Paths, TransportConfigurationName) {
    Env env;
    Env::set("TABRIX", kHome);
    Env::set("TABRIX_QES", kQes);
    // The three sources are tried one after another, and each is removed before the next one is
    // tested.
    Env::set("TABRIX_NXL_CFG", nullptr);
    char buf[600];

    // 1 the override.
    const std::string p511(511, 'p'), p512(512, 'q');
    EXPECT_EQ(kel_set_nxlcfg(p511.c_str()), 1);
    // 511 characters are the most an override may have. A longer one is refused as a whole and not
    // cut.
    EXPECT_EQ(kel_set_nxlcfg(p512.c_str()), 0);
    // The return value is the length without the terminator, so the buffer must have at least one
    // byte more than that.
    EXPECT_EQ(kel_get_nxlcfg(buf, sizeof buf), 511);
    EXPECT_EQ(std::string(buf), p511);  // the refused path left the old one
    EXPECT_EQ(kel_set_nxlcfg("/etc/nxl.cfg"), 1);
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(kel_get_nxlcfg(buf, 12), 0);  // its length: no room for the terminator
    // When the room is too small nothing is written, unlike the path builders, which may leave a
    // beginning of the path.
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(kel_get_nxlcfg(buf, 13), 12);
    EXPECT_STREQ(buf, "/etc/nxl.cfg");

    // 2 the variable.
    EXPECT_EQ(kel_set_nxlcfg(nullptr), 1);
    Env::set("TABRIX_NXL_CFG", "/srv/transport.cfg");
    // The override is gone and TABRIX and TABRIX_QES are set, so this also shows that the variable
    // comes before the default.
    EXPECT_EQ(kel_get_nxlcfg(buf, sizeof buf), 18);
    EXPECT_STREQ(buf, "/srv/transport.cfg");
    EXPECT_EQ(kel_get_nxlcfg(buf, 18), 0);

    // 3 the default under the home directory.
    Env::set("TABRIX_NXL_CFG", nullptr);
    // 7 for the home, 7 for "/qes157", 5 for "/ini/" and 12 for the file name make 31. Without
    // TABRIX_QES the 7 drop out and 24 remain.
    EXPECT_EQ(kel_get_nxlcfg(buf, sizeof buf), 31);
    EXPECT_STREQ(buf, "/c/home/qes157/ini/libnxl64.cfg");
    EXPECT_EQ(kel_get_nxlcfg(buf, 31), 0);
    Env::set("TABRIX_QES", nullptr);
    EXPECT_EQ(kel_get_nxlcfg(buf, sizeof buf), 24);
    EXPECT_STREQ(buf, "/c/home/ini/libnxl64.cfg");
    Env::set("TABRIX", "");
    // An unknown home gives 0 here and not KEL_E_LOCREAD, so the caller can't tell it from a
    // buffer that is too small.
    EXPECT_EQ(kel_get_nxlcfg(buf, sizeof buf), 0);
}

TEST(Paths, GetenvCopiesTheValue) {
    Env env;
    // The limit lies between these two: 255 characters are copied, and 256 give null instead of a
    // shortened value. Both strings must outlive the table below, which holds pointers into them.
    const std::string v255(255, 'v'), v256(256, 'w');
    struct {
        const char *id;
        const char *value;  // null: unset
        const char *copy;   // null: no copy expected
    } cases[] = {
        {"1", "some value", "some value"}, {"2", nullptr, nullptr}, {"3", "", nullptr},
        {"4", v255.c_str(), v255.c_str()}, {"5", v256.c_str(), nullptr},
    };
    for (const auto &c : cases) {
        Env::set("KEL_PATH_TEST_VAR", c.value);
        char *copy = kel_getenv("KEL_PATH_TEST_VAR");
        // Unset, empty and too long all end in the same null, so a caller can't tell them apart.
        if (c.copy == nullptr) {
            EXPECT_EQ(copy, nullptr) << c.id;
        } else {
            ASSERT_NE(copy, nullptr) << c.id;
            EXPECT_STREQ(copy, c.copy) << c.id;
        }
        // The copy belongs to the caller and is released with keln_free. The call is also made for
        // the cases that returned null.
        keln_free(copy);
    }
    EXPECT_EQ(kel_getenv(nullptr), nullptr);
    Env::set("KEL_PATH_TEST_VAR", "x");
    // Makes the next allocation fail. The variable holds a short, valid value, so the null can
    // only come from that failure.
    intl_fault_fail_nth(1);
    EXPECT_EQ(kel_getenv("KEL_PATH_TEST_VAR"), nullptr);
    // Turns the fault off again so that it does not reach later tests.
    intl_fault_fail_nth(0);
}

// A small installation tree in a scratch folder.
class Openers : public ::testing::Test {
protected:
    void SetUp() override {
        Env::set("TABRIX", home_.path().c_str());
        // Without TABRIX_QES the configuration files are looked for in ini directly under the
        // home, where the tree puts them.
        Env::set("TABRIX_QES", nullptr);
        put("charsets/roman8/charset.loc", "[charset]\nname = roman8\n");
        put("locales/locales.dat", "[NT]\nlocale = default, us_english, utf8\n");
        // The doubled quote inside the quoted value stands for one quote, so the reader must
        // return d"accord.
        put("locales/message/french/kelnlib.loc", "[keldefaults]\n1 = 00000, \"d\"\"accord\"\n");
        put("ini/objectid.dat", "[charset]\n1.3.6.1.4.1.99999.1.1 = utf8\n");
    }
    void put(const std::string &rel, const std::string &text) {
        const std::filesystem::path p = home_.path() / rel;
        // Creates the missing levels first, so that the files can be put in place in any order.
        std::filesystem::create_directories(p.parent_path());
        kel_test::write_file(p.string(), text);
    }
    // The first section and entry and the entry's values, joined by "|".
    static std::string first_entry(intl_reader *r) {
        int32_t st = 0;
        // The calls must follow the nesting of the file: first the section, then an entry in it,
        // then that entry's values until a null ends the loop.
        std::string out = intl_nextsection(r, &st);
        out.append("|").append(intl_nextentry(r, &st));
        while (const char *v = intl_nextvalue(r, &st)) out.append("|").append(v);
        // Closing here lets a test open the next file with the same reader_. The reader passed in
        // must have been opened successfully.
        EXPECT_EQ(intl_close(r), INTL_OK);
        return out;
    }
    std::string path(const std::string &rel) const { return (home_.path() / rel).string(); }

    // Declared first, so it saves the variables before SetUp changes them and is destroyed last,
    // after the temporary directory.
    Env env_;
    kel_test::TempDir home_;
    kel_context ctx_{};
    intl_reader reader_{};
};

TEST_F(Openers, EachOpensItsFileAndNamesIt) {
    char out[KEL_PATH_OPEN_ROOM];
    ASSERT_EQ(kel__open_charfile(&ctx_, "roman8", "charset.loc", nullptr, &reader_, out, sizeof out), 1);
    // The name reported is the full path below the temporary home, and not just the file name
    // passed in.
    EXPECT_EQ(out, path("charsets/roman8/charset.loc"));
    EXPECT_EQ(first_entry(&reader_), "charset|name|roman8");

    // A null with size 0 means the caller does not want the path; the file is opened all the same.
    ASSERT_EQ(kel__open_locfile(&ctx_, nullptr, nullptr, "locales.dat", &reader_, nullptr, 0), 1);
    EXPECT_EQ(first_entry(&reader_), "NT|locale|default|us_english|utf8");

    // A path-out buffer that is too small does not fail the opening. Size 5 takes 4 characters and
    // the terminator, and the call still returns 1.
    ASSERT_EQ(kel__open_msgfile(&ctx_, "french", 6, "kelnlib.loc", 11, &reader_, out, 5), 1);
    EXPECT_EQ(std::string(out), path("").substr(0, 4));  // cut to the size less one
    EXPECT_EQ(first_entry(&reader_), "keldefaults|1|00000|d\"accord");

    ASSERT_EQ(kel__open_cfgfile(&ctx_, "objectid.dat", &reader_, 0), 1);
    EXPECT_EQ(first_entry(&reader_), "charset|1.3.6.1.4.1.99999.1.1|utf8");
    // Four successful openings leave the context's error at its initial 0.
    EXPECT_EQ(ctx_.last_reader_error, 0);
}

TEST_F(Openers, FailuresReportTheirCodes) {
    char out[KEL_PATH_OPEN_ROOM];

    // Missing file: -414, the reader's code in the context, the whole path out.
    EXPECT_EQ(kel__open_charfile(&ctx_, "cp850", "charset.loc", nullptr, &reader_, out, sizeof out), KEL_E_LOCOPEN);
    EXPECT_EQ(ctx_.last_reader_error, INTL_E_OPEN);
    // The path is written although the opening failed, so the caller can say which file is
    // missing.
    EXPECT_EQ(out, path("charsets/cp850/charset.loc"));
    EXPECT_EQ(kel__open_msgfile(&ctx_, "german", 6, "kelnlib.loc", 11, &reader_, nullptr, 0), KEL_E_LOCOPEN);

    // A path of more than 1024 characters: 0, the path-out buffer untouched.
    ctx_.last_reader_error = 0;
    const std::string long_name(1100, 'n');
    // A known text in the buffer shows whether a call wrote to it. The next two failures happen
    // while the path is built, before there is a path to report.
    std::strcpy(out, "untouched");
    EXPECT_EQ(kel__open_locfile(&ctx_, nullptr, nullptr, long_name.c_str(), &reader_, out, sizeof out), 0);
    EXPECT_STREQ(out, "untouched");
    // The code from the missing file was reset to 0 above, so this shows that a path too long adds
    // none.
    EXPECT_EQ(ctx_.last_reader_error, 0);

    // A refused name never reaches the file system.
    EXPECT_EQ(kel__open_charfile(&ctx_, "..", "etc", nullptr, &reader_, out, sizeof out), 0);
    EXPECT_STREQ(out, "untouched");

    // Unknown home: -301 with intl_home's code.
    Env::set("TABRIX", "");
    // The tree is still there, but with an empty TABRIX it can't be located, so the failure comes
    // before any opening.
    EXPECT_EQ(kel__open_cfgfile(&ctx_, "objectid.dat", &reader_, 0), KEL_E_LOCREAD);
    EXPECT_EQ(ctx_.last_reader_error, INTL_E_NOHOME);
}

TEST(PathsDeath, ProgrammingErrorsStop) {
    // Used as a regular expression: the doubled escaping leaves a pattern that matches single
    // backslashes in the message.
    const char *label = "generic\\\\src\\\\kel_path";
    char buf[64];
    kel_context ctx{};
    intl_reader r{};
    // Each statement runs in a child process that must end by SIGABRT, so the test itself goes on
    // to the next one.
    EXPECT_EXIT(kel_path_ifile(&ctx, nullptr, 10), ::testing::KilledBySignal(SIGABRT),
                std::string("Invalid NULL pointer , file '") + label);
    // locfile insists on a context, whereas cases 3.2, 5.2 and 6.3 pass null to cfgfile, msgfile
    // and charfile and still get their path.
    EXPECT_EXIT(kel_path_locfile(nullptr, nullptr, nullptr, "x", buf, 10), ::testing::KilledBySignal(SIGABRT),
                "Invalid NULL pointer");
    // The build cases use the categories 4, 5 and 6; 3 is stopped by an assertion and not answered
    // with a return code.
    EXPECT_EXIT(kel_path_categoryfile(&ctx, 3, "en", buf, sizeof buf), ::testing::KilledBySignal(SIGABRT),
                std::string("assertion failed, file '") + label);
    // The variable is set inside the statement, and so in the child alone, which is why this test
    // needs no Env. A known home lets the call get past the path to the null reader.
    EXPECT_EXIT(
        {
            setenv("TABRIX", "/c/home", 1);
            kel__open_cfgfile(&ctx, "x", nullptr, 0);
        },
        ::testing::KilledBySignal(SIGABRT), "Invalid NULL pointer");
    // A path-out buffer with size 0 is a contradiction and stops the process, while null with size
    // 0 is the accepted way to ask for no path.
    EXPECT_EXIT(
        {
            setenv("TABRIX", "/c/home", 1);
            kel__open_charfile(&ctx, "roman8", "charset.loc", nullptr, &r, buf, 0);
        },
        ::testing::KilledBySignal(SIGABRT), "assertion failed");
}

}  // namespace
