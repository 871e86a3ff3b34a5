// msgcat_home.h - a message catalogue over a home of the test's own: the
// character sets of the default tree (linked in) and message files written
// by the test, with a locale entry built by hand (language, character set,
// catalogue node) as the locale loader would hang it on the default locale.
#ifndef KEL_TEST_MSGCAT_HOME_H
#define KEL_TEST_MSGCAT_HOME_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "intl/chardesc_home.h"
#include "kel_msg.h"

namespace kel_test {

// A home directory under the test's binary directory, named for the test.
class MsgHome {
public:
    explicit MsgHome(const std::string &name)
        : root_(std::filesystem::path(KEL_TEST_BINARY_DIR) / ("msghome_" + name)) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "locales" / "message");
        std::filesystem::create_directory_symlink(std::filesystem::path(KEL_SHARE_DIR) / "charsets",
                                                  root_ / "charsets");
    }
    ~MsgHome() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    MsgHome(const MsgHome &) = delete;
    MsgHome &operator=(const MsgHome &) = delete;

    std::string path() const { return root_.string(); }
    // Writes FILE of LANG with the given text.
    void write(const std::string &lang, const std::string &file, const std::string &text) const {
        std::filesystem::create_directories(root_ / "locales" / "message" / lang);
        std::ofstream(root_ / "locales" / "message" / lang / file, std::ios::binary) << text;
    }
    void remove(const std::string &lang, const std::string &file) const {
        std::filesystem::remove(root_ / "locales" / "message" / lang / file);
    }

private:
    std::filesystem::path root_;
};

// A context whose default locale's message entry names LANG in CHARSET,
// with the catalogue node attached.  TABRIX names `home` while it lives.
struct Catalogue {
    HomeVar home;
    LocContext lc;
    kel_intl_entry *entry = nullptr;
    std::string lang;

    Catalogue(const std::string &home_dir, const std::string &language, const std::string &charset = "utf8")
        : home(home_dir), lang(language) {
        // The utf8 description is the globals' own: texts in a utf8 locale
        // are copied, not converted.
        kel_intl_entry *u = lc.entry("utf8");
        char path[KEL_PATH_OPEN_ROOM] = {};
        EXPECT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.id("utf8"), u, path, sizeof path), 1);
        lc.g.utf8 = u->charset;
        entry = charset == "utf8" ? u : lc.entry(charset);
        if (entry != u) {
            EXPECT_EQ(kel_intl_chardesc_load(&lc.ctx, lc.id(charset), entry, path, sizeof path), 1);
        }
        lc.texts.push_back(language);
        entry->language_name = lc.texts.back().data();
        entry->language_name_len = int32_t(language.size());
        EXPECT_EQ(kel__msg_node_attach(&lc.ctx, lc.id(language), entry, nullptr), 1);
        lc.def.message = entry;
    }
    ~Catalogue() {
        kel_errdrop(&lc.ctx);
        keln_intl_message_drop(&lc.ctx);
    }
    Catalogue(const Catalogue &) = delete;
    Catalogue &operator=(const Catalogue &) = delete;

    kel_context *ctx() { return &lc.ctx; }
    kel_msg_node *node() { return entry->messages; }
    kel_err_handle *handle() { return static_cast<kel_err_handle *>(lc.ctx.msg_handle); }

    // The text of (layer, number): the code, and the text when it is 1.
    std::pair<int32_t, std::string> msg(uint32_t layer, uint32_t number) {
        const kel_err_msgid id{layer, number};
        char *text = nullptr;
        const int32_t rc = kel_err_msg(&lc.ctx, handle(), &id, &text);
        std::string out = text != nullptr ? text : "";
        keln_free(text);
        return {rc, out};
    }
};

// The four sections of the library's catalogue with the given bodies.
inline std::string kelnlib(const std::string &defaults, const std::string &layers, const std::string &origins,
                           const std::string &messages) {
    return "[keldefaults]\n" + defaults + "[kellayer]\n" + layers + "[kelorigin]\n" + origins +
           "[kelapierror]\n" + messages;
}

inline const std::string kDefaults =
    "1 = , \"default memory\"\n2 = , \"default layer\"\n3 = , \"default origin\"\n4 = , \"default message\"\n";

}  // namespace kel_test

#endif  // KEL_TEST_MSGCAT_HOME_H
