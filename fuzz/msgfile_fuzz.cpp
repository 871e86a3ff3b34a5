// Fuzzes the message-file reading of the catalogue: the input is the
// library's message file "kelnlib.loc" of a language.  The catalogue is
// opened on it (kel_errinit), messages of every layer are looked up, an
// error text with two parameters is built from them, and everything is
// dropped.  Properties checked: no crash; every text handed out is
// terminated and a SQLSTATE holds at most 7 bytes; a node never holds more
// than 100 messages; the whole walk leaks nothing (the sanitizer build's
// leak checker).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kel_chardesc.h"
#include "kel_msg.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "tbxintl.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::filesystem::path scratch_root() {
    return std::filesystem::temp_directory_path() / ("msgfile_fuzz." + std::to_string(getpid()));
}

// A home with the default tree's character sets and the language "xx",
// removed again when the process exits.
const std::string &scratch_home() {
    static const std::string home = [] {
        const std::filesystem::path root = scratch_root();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "locales" / "message" / "xx");
        std::filesystem::create_directory_symlink(std::filesystem::path(KEL_SHARE_DIR) / "charsets",
                                                  root / "charsets");
        setenv("TABRIX", root.c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(scratch_root()); });
        return root.string();
    }();
    return home;
}

keln_gid_entry make_id(keln_gid_name *name, const char *text) {
    *name = keln_gid_name{const_cast<char *>(text), uint32_t(std::strlen(text)), nullptr};
    keln_gid_entry id{};
    id.names = name;
    id.name_count = 1;
    return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &home = scratch_home();
    {
        std::FILE *f = std::fopen((home + "/locales/message/xx/kelnlib.loc").c_str(), "wb");
        if (f == nullptr) return 0;
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    kel_intl_entry entry{};
    ctx.intl_globals = &g;
    ctx.default_locale = &def;
    char charset[] = "utf8";
    char lang[] = "xx";
    entry.charset_name = charset;
    entry.charset_name_len = 4;
    entry.language_name = lang;
    entry.language_name_len = 2;
    keln_gid_name n1, n2;
    keln_gid_entry charset_id = make_id(&n1, charset);
    keln_gid_entry lang_id = make_id(&n2, lang);
    char path[KEL_PATH_OPEN_ROOM];
    if (kel_intl_chardesc_load(&ctx, &charset_id, &entry, path, sizeof path) != 1) return 0;
    g.utf8 = entry.charset;
    check(kel__msg_node_attach(&ctx, &lang_id, &entry, nullptr) == 1);
    def.message = &entry;

    const int32_t init = kel_errinit(&ctx);
    auto *handle = static_cast<kel_err_handle *>(ctx.msg_handle);
    check(handle != nullptr);
    if (init == 1) {
        for (uint32_t layer = 1; layer <= 5; ++layer) {
            for (uint32_t number = 0; number < 12; ++number) {
                const kel_err_msgid id{layer, number};
                char *text = nullptr;
                if (kel_err_msg(&ctx, handle, &id, &text) == 1) {
                    check(text != nullptr);
                    (void)std::strlen(text);
                }
                keln_free(text);
                char state[8];
                int32_t len = -1;
                if (kel_err_sqlstate(&ctx, handle, number, layer, state, sizeof state, &len) == 1)
                    check(len >= 0 && len <= 7);
                check(entry.messages->count <= KEL_MSG_CACHE_MAX);
            }
        }
        kel_errparams ep;
        int32_t d = 5;
        kel_ep_sds(&ep, "fuzz", &d, "token");
        char buf[300];
        int32_t len = -1;
        check(kel_notrunc_errmsg(&ctx, handle, 0x01020303, &ep, nullptr, 0, 4, 1, buf, sizeof buf, &len) == 1);
        check(len >= 0 && len <= int32_t(sizeof buf));
    }
    kel_errdrop(&ctx);
    keln_intl_message_drop(&ctx);
    kel_intl_chardesc_drop(&ctx);
    return 0;
}
