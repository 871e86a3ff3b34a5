// Fuzzes the locale loader's reading of locales.dat: the input is the
// file.  Records of a few names are read and the locales loaded into a
// started context, which is then torn down whole.  Properties checked: no
// crash; every field read is terminated at its length, below 256 bytes,
// and a loaded entry carries the record's names; the tear-down ends the
// list-manager context and leaks nothing (the sanitizer build's leak
// checker).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kel_chardesc.h"
#include "kel_intlcat.h"
#include "kel_dtloc.h"
#include "kel_intload.h"
#include "kel_msg.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "tbxintl.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::filesystem::path scratch_root() {
    return std::filesystem::temp_directory_path() / ("localesdat_fuzz." + std::to_string(getpid()));
}

// A home with the default tree's character sets, identifiers and message
// files, removed again when the process exits.
const std::string &scratch_home() {
    static const std::string home = [] {
        namespace fs = std::filesystem;
        const fs::path root = scratch_root();
        const fs::path share(KEL_SHARE_DIR);
        fs::remove_all(root);
        fs::create_directories(root / "locales");
        fs::create_directory_symlink(share / "charsets", root / "charsets");
        fs::create_directory_symlink(share / "ini", root / "ini");
        fs::create_directory_symlink(share / "locales" / "message", root / "locales" / "message");
        setenv("TABRIX", root.c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(scratch_root()); });
        return root.string();
    }();
    return home;
}

void check_field(const char *field, int32_t len) {
    check(len >= 0 && len < KEL_LOCALESDAT_FIELD);
    check(std::strlen(field) == size_t(len));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &home = scratch_home();
    {
        std::FILE *f = std::fopen((home + "/locales/locales.dat").c_str(), "wb");
        if (f == nullptr) return 0;
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    kel_context ctx{};
    kel_intl_globals g{};
    ctx.intl_globals = &g;
    check(keln_create_mutex(&g.mutex) == 1);
    char path[KEL_PATH_OPEN_ROOM];
    check(keln_intl_load_globalid(&ctx, &g.gid_table) == 1);
    check(keln_intl_init(&ctx, path, sizeof path) == 1);

    for (const char *name : {"default", "a", "us_english", "french"}) {
        kel_localesdat_rec rec;
        const int32_t rc = kel__intl_read_localesdat(&ctx, name, int32_t(std::strlen(name)), &rec, path, sizeof path);
        if (rc == 1) {
            check_field(rec.charset, rec.charset_len);
            check_field(rec.language, rec.language_len);
            check_field(rec.sortorder, rec.sortorder_len);
            check_field(rec.time, rec.time_len);
            check_field(rec.numeric, rec.numeric_len);
            check_field(rec.monetary, rec.monetary_len);
            check(rec.sortorder_len > 0);
        }
        kel_intl_entry *e = nullptr;
        if (keln_intl_load(&ctx, name, int32_t(std::strlen(name)), &e, path, sizeof path) == 1) {
            check(e != nullptr && e->charset != nullptr && e->messages != nullptr && e->sortorder != nullptr);
            check(rc == 1 && std::string(e->charset_name, size_t(e->charset_name_len)) == rec.charset);
            check(std::string(e->language_name, size_t(e->language_name_len)) == rec.language);
        }
    }

    kel_intl_loccache_drop(&ctx);

    keln_intl_dt_drop(&ctx);
    kel_intl_chardesc_drop(&ctx);
    keln_intl_message_drop(&ctx);
    keln_intl_mon_drop(&ctx);
    keln_intl_num_drop(&ctx);
    keln_intl_drop_mnemdb(&ctx);
    keln_intl_drop_globalid(&ctx, g.gid_table);
    check(keln_lm_exit(&ctx) == 1);
    keln_delete_mutex(g.mutex);
    return 0;
}
