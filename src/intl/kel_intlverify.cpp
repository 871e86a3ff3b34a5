// kel_intlverify.cpp - the localisation-file check: explains why a context
// could not load its localisation files by walking the loaders' road and
// testing each file for reading.
//
// Each finding is formatted into a 1024-byte text and printed verbatim
// with kel_perr, so a path or locale name holding '%' prints unchanged.  A
// file counts as readable when access() grants read permission on it.

#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "kel_debug.h"
#include "kel_intload.h"
#include "kel_internal.h"
#include "kel_path.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_intlverify")

namespace {

constexpr size_t kTextRoom = 1024;
constexpr int32_t kPathRoom = 1024;
constexpr int32_t kNameRoom = 256;

template <typename... Args>
void report(const char *fmt, Args... args) {
    char text[kTextRoom];
    intl_snprintf(text, sizeof text, fmt, args...);
    kel_perr(text);
}

int32_t readable(int32_t built, char *buf, int32_t buf_len) {
    if (built != PV_SUCCEED) {
        intl_strlcpy(buf, "*", size_t(buf_len));
        return built;
    }
    return ::access(buf, R_OK) == 0 ? PV_SUCCEED : PV_FAIL;
}

// home/locales/message/LANG/FILE readable: 1, 0, or the builder's code.
int32_t test_msgfile(kel_context *ctx, const char *lang, int32_t lang_len, const char *file, int32_t file_len,
                     char *buf, int32_t buf_len) {
    KEL_REQUIRE(buf_len > 0);
    if (buf_len <= 0) return PV_FAIL;
    return readable(kel_path_msgfile(ctx, lang, lang_len, file, file_len, buf, buf_len), buf, buf_len);
}

// home/charsets/CHARSET/FILE[.EXT] readable: 1, 0, or the builder's code.
int32_t test_charfile(kel_context *ctx, const char *charset, const char *file, const char *ext, char *buf,
                      int32_t buf_len) {
    KEL_REQUIRE(buf_len > 0);
    if (buf_len <= 0) return PV_FAIL;
    return readable(kel_path_charfile(ctx, charset, file, ext, buf, buf_len), buf, buf_len);
}

// Builds a file's path with `build` and tests it; on failure prints the
// path (or the file's name when no path could be built).
template <typename Build>
bool config_file_ok(const char *file, char *path, Build build) {
    intl_strlcpy(path, file, size_t(kPathRoom));
    if (build() == PV_SUCCEED && ::access(path, R_OK) == 0) return true;
    if (path[0] == '\0') intl_strlcpy(path, file, size_t(kPathRoom));
    report("Cannot access file %s\n", path);
    return false;
}

}  // namespace

extern "C" {

// Contract in kel_intload.h.
KEL_API void kel_intl_verify_ctxloc(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return;
    kel_perr("\n\nThe context allocation routine failed when it tried to load localization files!!\n");
    kel_perr("One or more following problems may caused the failure\n\n");

    char home[kPathRoom];
    if (intl_home(home, int32_t(sizeof home)) < 0) {
        kel_perr("Cannot access the tabrix home directory, please check environment variable TABRIX or ~tabrix\n");
        return;
    }
    report("Your tabrix home directory is %s. ", home);
    kel_perr("Check the environment variable TABRIX if it is not the one you want!\n");

    char path[kPathRoom];
    if (!config_file_ok("objectid.dat", path,
                        [&] { return kel_path_cfgfile(ctx, "objectid.dat", path, kPathRoom, 0); }))
        return;
    if (!config_file_ok("locales.dat", path,
                        [&] { return kel_path_locfile(ctx, nullptr, nullptr, "locales.dat", path, kPathRoom); }))
        return;

    // The name the loaders are given: kel_intl_envloc's order for
    // KEL_LC_ALL, which the client's default locale is loaded by.
    char name[kNameRoom];
    const char *variable = nullptr;
    int32_t rc = 0;
    for (const char *v : {"LC_ALL", "LANG"}) {
        variable = v;
        rc = intlgetenv(name, int32_t(sizeof name), v);
        if (rc != 0) break;
    }
    if (rc < 0) {
        report("An intl library error occurs when trying to get locale name from environment variable %s\n",
               variable);
        return;
    }
    if (rc == 0) {
        intl_strlcpy(name, "default", sizeof name);
        report("Using default locale name: \"%s\"\n", name);
    } else {
        report("Using locale name \"%s\" defined in environment variable %s\n", name, variable);
    }

    kel_localesdat_rec rec;
    char path2[kPathRoom] = {};
    rc = kel__intl_read_localesdat(ctx, name, int32_t(std::strlen(name)), &rec, path2, uint32_t(sizeof path2));
    if (rc == KEL_E_LOCOPEN) {
        report("An intl library error occurs when trying to get local names from file: %s, can't continue!\n",
               path2);
        return;
    }
    if (rc == PV_FAIL) {
        report("Locale name \"%s\" doesn't exist in your %s file\n", name, path);
        return;
    }

    // From here every missing file is printed and the walk goes on.
    auto check = [&](int32_t result) {
        if (result != PV_SUCCEED) report("Cannot access %s file\n", path2);
    };
    if (rec.time_len == 0)
        check(test_msgfile(ctx, rec.language, rec.language_len, "kelmar.loc", 10, path2, kPathRoom));
    check(test_msgfile(ctx, rec.language, rec.language_len, "pvlib.loc", 9, path2, kPathRoom));
    check(test_charfile(ctx, rec.charset, rec.sortorder, "srt", path2, kPathRoom));
    check(test_charfile(ctx, rec.charset, "charset.loc", nullptr, path2, kPathRoom));
    check(test_charfile(ctx, rec.charset, rec.charset, "cfg", path2, kPathRoom));
}

// Contract in kel_intload.h.
KEL_API int32_t kel_intl_verify_a_msgfile(kel_context *ctx, const kel_locale *locale, const char *file, char *buf,
                                          int32_t buf_len) {
    KEL_REQUIRE_PTR(locale);
    if (locale == nullptr) return KEL_TRACE(PV_FAIL);
    const kel_intl_entry *entry = locale->message;
    KEL_REQUIRE_PTR(entry);
    KEL_REQUIRE_PTR(file);
    KEL_REQUIRE_PTR(buf);
    if (entry == nullptr || file == nullptr || buf == nullptr) return KEL_TRACE(PV_FAIL);
    return test_msgfile(ctx, entry->language_name, entry->language_name_len, file, int32_t(std::strlen(file)), buf,
                        buf_len);
}

}  // extern "C"
