// intl_home.cpp - the installation's default home directory.
//
// The home is the variable TABRIX when it is set (intl_home, in
// intl_text.cpp).  Otherwise it is the tree that came with this library, found from where the library's own file lies
// so that an install works at any prefix, after it has been moved, and as a
// DESTDIR staging copy:
//   1. the installed layout: the library's directory, then the home's path
//      relative to the library directory (INTL_HOME_FROM_LIBDIR, for
//      example "../share/tabrix"), when that is a directory;
//   2. the build tree: when this library is the one the build made, in the
//      build's own directory (INTL_BUILD_LIBDIR), the checkout's share/
//      (INTL_BUILD_HOME).  The paths are compared with symbolic links
//      resolved; an installed copy lies elsewhere and never takes this step;
//   3. the home the build was configured with (INTL_DEFAULT_HOME), which
//      may not exist.
// The library's file is found with dladdr on one of its own functions.  The
// default is worked out once per process: the library does not move while
// it is loaded.  Paths found in steps 1 and 2 are absolute, without
// symbolic links or "..".

#include "intl_home.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

// Set by the build.  An empty one is a step that finds nothing; with all
// of them empty, an unset TABRIX names no home.
#ifndef INTL_DEFAULT_HOME
#define INTL_DEFAULT_HOME ""
#endif
#ifndef INTL_HOME_FROM_LIBDIR
#define INTL_HOME_FROM_LIBDIR ""
#endif
#ifndef INTL_BUILD_LIBDIR
#define INTL_BUILD_LIBDIR ""
#endif
#ifndef INTL_BUILD_HOME
#define INTL_BUILD_HOME ""
#endif

namespace {

// A path with room for the longest one the system resolves.
struct Path {
    char text[PATH_MAX] = {};
};

// Resolves `path` into out (absolute, no symbolic links); false when it
// does not exist or cannot be resolved.
bool resolve(const char *path, Path &out) { return *path != '\0' && realpath(path, out.text) != nullptr; }

bool is_directory(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory of this library's file, resolved; false when the loader
// cannot say where the library lies.  The address asked about is this
// function's own: an exported name could be bound to another library's
// definition of it.
bool own_directory(Path &out) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&own_directory), &info) == 0 || info.dli_fname == nullptr) return false;
    if (!resolve(info.dli_fname, out)) return false;
    char *slash = std::strrchr(out.text, '/');
    if (slash == nullptr) return false;
    if (slash == out.text) ++slash;  // a library in the root directory
    *slash = '\0';
    return true;
}

// `dir` joined with `relative`, resolved, into out when it is a directory.
bool tree_under(const char *dir, const char *relative, Path &out) {
    if (*relative == '\0') return false;
    Path joined;
    const size_t dir_len = std::strlen(dir), rel_len = std::strlen(relative);
    if (dir_len + 1 + rel_len >= sizeof joined.text) return false;
    std::memcpy(joined.text, dir, dir_len);
    joined.text[dir_len] = '/';
    std::memcpy(joined.text + dir_len + 1, relative, rel_len + 1);
    return resolve(joined.text, out) && is_directory(out.text);
}

// The home when TABRIX is not set, by the steps of the file's header.
Path find_default_home() {
    Path home, dir;
    if (own_directory(dir)) {
        if (tree_under(dir.text, INTL_HOME_FROM_LIBDIR, home)) return home;
        Path build_dir;
        if (resolve(INTL_BUILD_LIBDIR, build_dir) && std::strcmp(dir.text, build_dir.text) == 0 &&
            resolve(INTL_BUILD_HOME, home) && is_directory(home.text))
            return home;
    }
    static_assert(sizeof INTL_DEFAULT_HOME <= sizeof home.text, "the configured home is too long");
    home = Path{};
    std::memcpy(home.text, INTL_DEFAULT_HOME, sizeof INTL_DEFAULT_HOME);
    return home;
}

}  // namespace

const char *intl_default_home() {
    static const Path home = find_default_home();
    return home.text;
}
