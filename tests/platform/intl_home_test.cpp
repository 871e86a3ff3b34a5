// The installation's home directory: TABRIX, else the tree that came with
// the library, found from where the library's file lies.
//
// The library of this build tree is checked in this process.  The installed
// layouts are checked on copies of the library's file placed in scratch
// trees and loaded with dlopen: each copy is a library of its own, which
// works out its default home from its own place.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "kel_test_util.h"
#include "tbxintl.h"

namespace {

namespace fs = std::filesystem;

// The path with symbolic links resolved, as the library reports its homes.
std::string resolved(const fs::path &p) { return fs::canonical(p).string(); }

TEST(IntlHome, TabrixOrTheTreeOfTheBuild) {
    char buf[512];
    kel_test::ScopedEnv unset("TABRIX", std::nullopt);
    // The library of the build tree takes the checkout's tree.
    const std::string tree = resolved(KEL_SHARE_DIR);
    EXPECT_EQ(intl_home(buf, sizeof buf), int32_t(tree.size()));
    EXPECT_EQ(buf, tree);
    std::strcpy(buf, "untouched");
    EXPECT_EQ(intl_home(buf, int32_t(tree.size())), INTL_E_NOROOM);
    EXPECT_STREQ(buf, "untouched");
    setenv("TABRIX", "", 1);
    EXPECT_EQ(intl_home(buf, sizeof buf), INTL_E_NOHOME);
    setenv("TABRIX", "/opt/tabrix", 1);
    EXPECT_EQ(intl_home(buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "/opt/tabrix");
    EXPECT_EQ(intl_home(buf, 12), 11);
    std::strcpy(buf, "untouched");
    EXPECT_EQ(intl_home(buf, 11), INTL_E_NOROOM);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(intl_home(nullptr, 11), INTL_E_ARG);
}

// Where a copy of the library lies, and what its scratch tree holds.
enum class Tree {
    beside,      // the home at its installed place relative to the library
    none,        // no home anywhere near the library
    behind_link  // the library reached through a symbolic link from a
                 // directory without a tree; the tree lies beside the file
};

struct HomeCase {
    const char *label;
    Tree tree;
    const char *tabrix;  // TABRIX, or null for unset
    const char *expect;  // "tree" (the copy's tree), "configured", or
                         // the literal home; null for INTL_E_NOHOME
};

constexpr HomeCase kHomeCases[] = {
    {"1 installed tree", Tree::beside, nullptr, "tree"},
    {"2 no tree: the configured home", Tree::none, nullptr, "configured"},
    {"3 through a link: the tree beside the file", Tree::behind_link, nullptr, "tree"},
    {"4 TABRIX before the tree", Tree::beside, "/elsewhere/home", "/elsewhere/home"},
    {"5 empty TABRIX: no home, tree or not", Tree::beside, "", nullptr},
};

using HomeFn = int32_t (*)(char *, int32_t);

// A copy of the library opened from a path of its own; closed on exit.
class LibraryCopy {
public:
    explicit LibraryCopy(const fs::path &file) : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LibraryCopy() {
        if (handle_) dlclose(handle_);
    }
    LibraryCopy(const LibraryCopy &) = delete;
    LibraryCopy &operator=(const LibraryCopy &) = delete;

    HomeFn home() const { return handle_ ? reinterpret_cast<HomeFn>(dlsym(handle_, "intl_home")) : nullptr; }

private:
    void *handle_;
};

TEST(IntlHome, AnInstalledCopyFindsTheTreeBesideIt) {
    const std::string from_libdir = KEL_INSTALL_HOME_FROM_LIBDIR;
    if (from_libdir.empty()) GTEST_SKIP() << "the home is configured as an absolute path";
    for (const HomeCase &c : kHomeCases) {
        SCOPED_TRACE(c.label);
        kel_test::TempDir root;
        const fs::path libdir = root.path() / "prefix" / KEL_INSTALL_LIBDIR;
        const fs::path tree = (libdir / from_libdir).lexically_normal();
        fs::create_directories(libdir);
        fs::copy_file(KEL_INTL_LIBRARY, libdir / "libtbxintl64.so.15");
        if (c.tree != Tree::none) fs::create_directories(tree);
        fs::path opened = libdir / "libtbxintl64.so.15";
        if (c.tree == Tree::behind_link) {
            const fs::path linkdir = root.path() / "other" / KEL_INSTALL_LIBDIR;
            fs::create_directories(linkdir);
            fs::create_symlink(opened, linkdir / "libtbxintl64.so.15");
            opened = linkdir / "libtbxintl64.so.15";
        }
        std::optional<std::string> tabrix;
        if (c.tabrix) tabrix = c.tabrix;
        kel_test::ScopedEnv env("TABRIX", tabrix);

        const LibraryCopy copy(opened);
        const HomeFn home = copy.home();
        ASSERT_NE(home, nullptr) << dlerror();
        char buf[PATH_MAX];
        const int32_t len = home(buf, int32_t(sizeof buf));
        if (c.expect == nullptr) {
            EXPECT_EQ(len, INTL_E_NOHOME);
            continue;
        }
        const std::string want = std::strcmp(c.expect, "tree") == 0         ? resolved(tree)
                                 : std::strcmp(c.expect, "configured") == 0 ? std::string(KEL_INSTALL_HOME)
                                                                            : std::string(c.expect);
        EXPECT_EQ(len, int32_t(want.size()));
        EXPECT_EQ(std::string(buf), want);
    }
}

}  // namespace
