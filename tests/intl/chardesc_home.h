// chardesc_home.h - a context with localisation globals over an installation
// home (the generated tree share/ or the loader fixtures), identifier
// records made by hand for the fixtures, and locale entries naming a set
// and a sort order.
#ifndef KEL_TEST_CHARDESC_HOME_H
#define KEL_TEST_CHARDESC_HOME_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "kel_chardesc.h"
#include "kel_context.h"
#include "kel_intl.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_sortorder.h"
#include "tbxintl.h"

namespace kel_test {

// Sets TABRIX for the life of the object and puts the old value back.
class HomeVar {
public:
    explicit HomeVar(const std::string &home) {
        if (const char *old = std::getenv("TABRIX")) old_ = old, had_ = true;
        setenv("TABRIX", home.c_str(), 1);
    }
    ~HomeVar() {
        if (had_) setenv("TABRIX", old_.c_str(), 1);
        else unsetenv("TABRIX");
    }
    HomeVar(const HomeVar &) = delete;
    HomeVar &operator=(const HomeVar &) = delete;

private:
    std::string old_;
    bool had_ = false;
};

inline std::string tree_home() { return KEL_SHARE_DIR; }
inline std::string fixture_home() { return std::string(KEL_FIXTURES_DIR) + "/home"; }

// A context with zero-filled globals and a default locale object.
struct LocContext {
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    std::deque<keln_gid_entry> ids;   // hand-made identifier records
    std::deque<keln_gid_name> names;
    std::deque<std::string> texts;
    std::deque<kel_intl_entry> entries;

    LocContext() {
        ctx.intl_globals = &g;
        ctx.default_locale = &def;
    }
    ~LocContext() {
        kel_intl_chardesc_drop(&ctx);
        if (g.gid_table != nullptr) keln_intl_drop_globalid(&ctx, g.gid_table);
    }
    LocContext(const LocContext &) = delete;
    LocContext &operator=(const LocContext &) = delete;

    // An identifier record outside any table, with one local name.
    keln_gid_entry *id(const std::string &name) {
        texts.push_back(name);
        names.push_back(keln_gid_name{texts.back().data(), uint32_t(name.size()), nullptr});
        ids.push_back(keln_gid_entry{});
        ids.back().names = &names.back();
        ids.back().name_count = 1;
        return &ids.back();
    }
    // The record of a name in a class of the loaded table, or null.
    keln_gid_entry *lookup(const std::string &name, int32_t cls) {
        keln_gid_entry *rec = nullptr;
        std::string copy = name;
        if (keln_globalid(&ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED, copy.data(), int32_t(copy.size()),
                          nullptr, nullptr) != 1)
            return nullptr;
        return rec;
    }
    // A fresh entry naming a character set and optionally a sort order.
    kel_intl_entry *entry(const std::string &charset, const std::string &sortorder = "") {
        entries.push_back(kel_intl_entry{});
        kel_intl_entry *e = &entries.back();
        texts.push_back(charset);
        e->charset_name = texts.back().data();
        e->charset_name_len = int32_t(charset.size());
        if (!sortorder.empty()) {
            texts.push_back(sortorder);
            e->sortorder_name = texts.back().data();
            e->sortorder_name_len = int32_t(sortorder.size());
        }
        return e;
    }
    int32_t load_table() { return keln_intl_load_globalid(&ctx, &g.gid_table); }
    size_t charset_count() const {
        size_t n = 0;
        for (const kel_chardesc_node *c = g.charsets; c != nullptr; c = c->next) ++n;
        return n;
    }
};

}  // namespace kel_test

#endif  // KEL_TEST_CHARDESC_HOME_H
