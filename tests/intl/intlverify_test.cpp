// The localisation-file check: the text it prints for each way a home can
// be broken, and the test of one message file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "intl/chardesc_home.h"
#include "kel_intload.h"
#include "kel_test_util.h"

namespace fs = std::filesystem;

namespace {

// Every test of the full report starts its expected text with this and compares the whole string,
// so an extra, missing or reordered line fails the test.
const std::string kOpening =
    "\n\nThe context allocation routine failed when it tried to load localization files!!\n"
    "One or more following problems may caused the failure\n\n";

using Var = kel_test::ScopedEnv;

// A home in a scratch directory, which is also the current directory (the
// printer appends to tbxinit.err there): objectid.dat and the message files
// of the tree, locales.dat and character-set folders as the test writes.
class VerifyTest : public ::testing::Test {
protected:
    // The old directory is saved before the move, since TearDown needs it. No locales.dat is made
    // here, so the file is absent until a test calls localesdat(). Of the character sets only
    // iso_1 is linked in; any other set a test names has no folder.
    void SetUp() override {
        old_cwd_ = fs::current_path();
        fs::current_path(dir_.path());
        home_ = (dir_.path() / "home").string();
        fs::create_directories(fs::path(home_) / "ini");
        fs::create_directories(fs::path(home_) / "locales");
        fs::create_directories(fs::path(home_) / "charsets");
        const fs::path share(KEL_SHARE_DIR);
        fs::create_symlink(share / "ini" / "objectid.dat", fs::path(home_) / "ini" / "objectid.dat");
        fs::create_directory_symlink(share / "locales" / "message", fs::path(home_) / "locales" / "message");
        fs::create_directory_symlink(share / "charsets" / "iso_1", fs::path(home_) / "charsets" / "iso_1");
    }
    // Runs before the members are destroyed, so the process has already left the scratch directory
    // when dir_ goes away.
    void TearDown() override { fs::current_path(old_cwd_); }

    // Replaces the whole file on each call. The temporary stream closes at the end of the
    // statement, so the text is on disk before run() reads it.
    void localesdat(const std::string &text) {
        std::ofstream(fs::path(home_) / "locales" / "locales.dat") << text;
    }
    // Gives back what one check writes to descriptor 2. The context is all zeros, so the report
    // has to come from the environment and the files under the home, not from a loaded locale.
    std::string run() {
        kel_test::FdCapture err(2);
        kel_context ctx{};
        kel_intl_verify_ctxloc(&ctx);
        return err.text();
    }
    std::string home_line() const {
        return "Your tabrix home directory is " + home_ +
               ". Check the environment variable TABRIX if it is not the one you want!\n";
    }

    kel_test::TempDir dir_;
    fs::path old_cwd_;
    std::string home_;
    // Both variables are cleared for each test, so the locale of the shell that runs the tests
    // cannot change the name the check picks. A test that needs one sets it with a local Var.
    Var lc_all_{"LC_ALL", std::nullopt};
    Var lang_{"LANG", std::nullopt};
};

}  // namespace

TEST_F(VerifyTest, NoHomeDirectory) {
    Var home("TABRIX", std::string());  // empty: no home (unset falls back to the installed tree)
    const std::string printed = run();
    EXPECT_EQ(printed, kOpening + "Cannot access the tabrix home directory, please check environment variable "
                                  "TABRIX or ~tabrix\n");
    // The relative name works because SetUp moved into the scratch directory. As that directory is
    // new for each test, the appended log holds this one run and can be compared whole.
    EXPECT_EQ(kel_test::read_file("tbxinit.err"), printed) << "the same text goes to the error log";
}

TEST_F(VerifyTest, MissingLocalesDatStopsTheWalk) {
    Var home("TABRIX", home_);
    // The report ends here without a "Using ... locale name" line: that line appears only in the
    // tests that have a locales.dat.
    EXPECT_EQ(run(), kOpening + home_line() + "Cannot access file " + home_ + "/locales/locales.dat\n");
}

TEST_F(VerifyTest, DefaultNameAndACompleteLocale) {
    Var home("TABRIX", home_);
    localesdat("[NT]\nlocale = default, us_english, iso_1\n");
    // Every file is there but the set's .cfg, which the tree does not have.
    EXPECT_EQ(run(), kOpening + home_line() + "Using default locale name: \"default\"\n" + "Cannot access " +
                         home_ + "/charsets/iso_1/iso_1.cfg file\n");
}

TEST_F(VerifyTest, NameFromTheEnvironmentMissingInLocalesDat) {
    Var home("TABRIX", home_);
    Var lang("LANG", "french");
    // LC_ALL wins over LANG. The "%s" inside the name also shows that it is printed as plain text:
    // used as a format, it would not come out unchanged.
    Var all("LC_ALL", "no%such");
    // LANG's name does exist here, so falling back to it after LC_ALL fails would change the
    // output.
    localesdat("[NT]\nlocale = french, french, iso_1\n");
    EXPECT_EQ(run(), kOpening + home_line() +
                         "Using locale name \"no%such\" defined in environment variable LC_ALL\n"
                         "Locale name \"no%such\" doesn't exist in your " +
                         home_ + "/locales/locales.dat file\n");
}

TEST_F(VerifyTest, MissingFilesArePrintedAndTheWalkGoesOn) {
    Var home("TABRIX", home_);
    Var lang("LANG", "mine");
    // No message folder for "nolang", no folder for the set "cp850"; the
    // second locale names a time category, so its kelmar.loc is not tested.
    localesdat("[NT]\nlocale = mine, nolang, cp850, nocase\nlocale = timed, nolang, iso_1, , cal\n");
    const std::string msg = home_ + "/locales/message/nolang/";
    const std::string cs = home_ + "/charsets/cp850/";
    // The fields of "mine" are language, character set and sort order: nolang gives the two
    // message files, cp850 its folder, and nocase the file nocase.srt. Message files are reported
    // first, then the set's files.
    EXPECT_EQ(run(), kOpening + home_line() + "Using locale name \"mine\" defined in environment variable LANG\n" +
                         "Cannot access " + msg + "kelmar.loc file\n" + "Cannot access " + msg + "pvlib.loc file\n" +
                         "Cannot access " + cs + "nocase.srt file\n" + "Cannot access " + cs +
                         "charset.loc file\n" + "Cannot access " + cs + "cp850.cfg file\n");
    // LANG is still "mine", so the second run also relies on LC_ALL coming first. The empty fourth
    // field of "timed" means that no .srt file is reported.
    Var timed("LC_ALL", "timed");
    EXPECT_EQ(run(), kOpening + home_line() +
                         "Using locale name \"timed\" defined in environment variable LC_ALL\n" + "Cannot access " +
                         msg + "pvlib.loc file\n" + "Cannot access " + home_ + "/charsets/iso_1/iso_1.cfg file\n");
}

TEST_F(VerifyTest, EnvironmentValueTooLong) {
    Var home("TABRIX", home_);
    Var all("LC_ALL", std::string(300, 'x'));
    // A valid default entry is present, yet the 300-character value ends the check with an error;
    // it is neither cut short and looked up nor replaced by "default".
    localesdat("[NT]\nlocale = default, us_english, iso_1\n");
    EXPECT_EQ(run(), kOpening + home_line() +
                         "An intl library error occurs when trying to get locale name from environment variable "
                         "LC_ALL\n");
}

TEST_F(VerifyTest, OneMessageFile) {
    Var home("TABRIX", home_);
    char lang[] = "us_english";
    kel_intl_entry e{};
    e.language_name = lang;
    // The length leaves out the terminating null: "us_english" has 10 characters.
    e.language_name_len = 10;
    kel_locale loc{};
    loc.message = &e;
    kel_context ctx{};
    char buf[1025];
    EXPECT_EQ(kel_intl_verify_a_msgfile(&ctx, &loc, "pvlib.loc", buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), home_ + "/locales/message/us_english/pvlib.loc");
    // A missing file gives 0, but the full path is still written to the buffer, so a caller can
    // name the file it failed to find.
    EXPECT_EQ(kel_intl_verify_a_msgfile(&ctx, &loc, "nosuch.loc", buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), home_ + "/locales/message/us_english/nosuch.loc");
    // Eight bytes cannot hold the path. Although the file exists, the result is 0 and the buffer
    // holds "*" rather than a truncated path.
    char small[8];
    EXPECT_EQ(kel_intl_verify_a_msgfile(&ctx, &loc, "pvlib.loc", small, sizeof small), 0);
    EXPECT_STREQ(small, "*");
}
