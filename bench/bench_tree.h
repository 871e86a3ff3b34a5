// bench_tree.h - a context of the default installation tree (the source
// checkout's share/) for the benchmarks that convert text under its
// locales: a default locale of the benchmark's choosing (or one with no
// entries), and a locale of any other entry, all six categories on it,
// made on first request.  A failure ends the program, before any timed
// loop.
#ifndef KEL_BENCH_TREE_H
#define KEL_BENCH_TREE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "kel_chardesc.h"
#include "kel_conv.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_thread.h"

namespace kel_bench {

struct Tree {
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    char path[KEL_PATH_OPEN_ROOM] = {};
    std::map<std::string, kel_locale *> locales;

    explicit Tree(const char *default_entry) {
        setenv("TABRIX", KEL_SHARE_DIR, 1);
        ctx.intl_globals = &g;
        ctx.default_locale = &def;
        keln_create_mutex(&g.mutex);
        if (keln_intl_load_globalid(&ctx, &g.gid_table) != 1 || keln_intl_init(&ctx, path, sizeof path) != 1)
            fail("localisation did not start");
        if (default_entry == nullptr) return;
        kel_intl_entry *d = entry(default_entry);
        def.collate = def.ctype = def.message = def.monetary = def.numeric = def.time = d;
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    kel_intl_entry *entry(const char *name) {
        kel_intl_entry *e = nullptr;
        if (keln_intl_load(&ctx, name, int32_t(std::strlen(name)), &e, path, sizeof path) != 1) fail(name);
        return e;
    }
    // The locale of an entry; not for a timed loop, which keeps the pointer.
    kel_locale *locale(const char *name) {
        kel_locale *&l = locales[name];
        if (l == nullptr) {
            kel_intl_entry *e = entry(name);
            if (keln_loc_alloc(&ctx, &l) != 1) fail("no locale");
            l->collate = l->ctype = l->message = l->monetary = l->numeric = l->time = e;
        }
        return l;
    }

    [[noreturn]] static void fail(const char *what) {
        std::fprintf(stderr, "the default tree: %s\n", what);
        std::exit(1);
    }
};

// A data format of the type, length, locale and flags, the rest zero.
inline kel_datafmt format(kel_datatype type, int32_t len, kel_locale *loc, uint32_t flags = 0) {
    kel_datafmt f{};
    f.datatype = type;
    f.maxlength = len;
    f.format = flags;
    f.locale = loc;
    return f;
}

}  // namespace kel_bench

#endif  // KEL_BENCH_TREE_H
