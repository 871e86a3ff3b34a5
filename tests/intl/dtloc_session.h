// A context of the default tree for the date-time tests: localisation
// started as a client starts it, torn down in order at the end, where the
// chain of records must end empty and the list-manager context must end.
#ifndef KEL_TEST_DTLOC_SESSION_H
#define KEL_TEST_DTLOC_SESSION_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "intl/chardesc_home.h"
#include "intl/dtloc_expect.h"
#include "kel_dtloc.h"
#include "kel_intlcat.h"
#include "kel_intload.h"
#include "kel_list.h"
#include "kel_locale.h"
#include "kel_msg.h"

namespace kel_test {

// A context as a client sets it up, torn down in order at the end; the
// tear-down must end the list-manager context.
struct DtSession {
    HomeVar home;
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    char path[KEL_PATH_OPEN_ROOM] = {};

    DtSession() : home(tree_home()) {
        ctx.intl_globals = &g;
        ctx.default_locale = &def;
        EXPECT_EQ(keln_create_mutex(&g.mutex), 1);
        EXPECT_EQ(keln_intl_load_globalid(&ctx, &g.gid_table), 1);
        EXPECT_EQ(keln_intl_init(&ctx, path, sizeof path), 1);
    }
    ~DtSession() {
        keln_loc_drop_all(&ctx);
        kel_intl_loccache_drop(&ctx);
        keln_intl_dt_drop(&ctx);
        EXPECT_EQ(g.datetimes, nullptr);
        kel_intl_chardesc_drop(&ctx);
        g.utf8 = nullptr;
        keln_intl_message_drop(&ctx);
        keln_intl_mon_drop(&ctx);
        keln_intl_num_drop(&ctx);
        keln_intl_drop_mnemdb(&ctx);
        keln_intl_drop_globalid(&ctx, g.gid_table);
        g.ucs2_id = nullptr;
        EXPECT_EQ(keln_lm_exit(&ctx), 1);
        keln_delete_mutex(g.mutex);
    }
    DtSession(const DtSession &) = delete;
    DtSession &operator=(const DtSession &) = delete;

    int32_t load(const std::string &name, kel_intl_entry **out) {
        return keln_intl_load(&ctx, name.c_str(), int32_t(name.size()), out, path, sizeof path);
    }
    // A locale object whose six slots hold the entry.
    kel_locale *locale(kel_intl_entry *e) {
        kel_locale *loc = nullptr;
        EXPECT_EQ(keln_loc_alloc(&ctx, &loc), 1);
        if (loc != nullptr) loc->collate = loc->ctype = loc->message = loc->monetary = loc->numeric = loc->time = e;
        return loc;
    }
    size_t chain_size() const {
        size_t n = 0;
        for (const kel_dtloc *r = g.datetimes; r != nullptr; r = r->next) ++n;
        return n;
    }
    size_t cache_size() const {
        size_t n = 0;
        for (const kel_intl_entry *e = g.cache; e != nullptr; e = e->next) ++n;
        return n;
    }
};

inline std::string name(const char *p, uint32_t len) { return p != nullptr ? std::string(p, len) : "<null>"; }

// One locale of the tree's locales.dat: its name, language and character
// set as the file writes them.
struct TreeLocale {
    std::string name, language, charset;
};

inline std::vector<TreeLocale> tree_locales() {
    std::ifstream in(tree_home() + "/locales/locales.dat");
    std::vector<TreeLocale> out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("locale = ", 0) != 0) continue;
        std::vector<std::string> f;
        std::istringstream fields(line.substr(9));
        for (std::string v; std::getline(fields, v, ',');) f.push_back(v.erase(0, v.find_first_not_of(' ')));
        f.resize(3);
        out.push_back(TreeLocale{f[0], f[1], f[2]});
    }
    return out;
}

// The row of a language in the ICU table, or null.
inline const DtlocExpect *expect_of(const std::string &language) {
    for (const DtlocExpect &x : kDtlocExpect)
        if (language == x.language) return &x;
    return nullptr;
}

}  // namespace kel_test

#endif  // KEL_TEST_DTLOC_SESSION_H
