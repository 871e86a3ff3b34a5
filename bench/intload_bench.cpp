// Loading a locale: a first load into a fresh context (locales.dat, the
// character-set description, its sort order and the message node) and a
// cached load of a name already loaded, beside glibc's newlocale of
// de_DE.utf8 (when installed) and a duplocale of a loaded one.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstring>
#include <cstdlib>
#include <locale.h>

#include "kel_dtloc.h"
#include "kel_intlcat.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_msg.h"
#include "kel_chardesc.h"
#include "kel_objid.h"
#include "kel_path.h"

namespace {

// A complete locale environment that can be made and torn down repeatedly. ctx points into the
// object's own g, so a Context must stay where it was constructed.
struct Context {
    kel_context ctx{};
    kel_intl_globals g{};
    char path[KEL_PATH_OPEN_ROOM] = {};

    Context() {
        setenv("TABRIX", KEL_SHARE_DIR, 1);
        ctx.intl_globals = &g;
        keln_create_mutex(&g.mutex);
        // The || keeps the order: the global id table is loaded first, and keln_intl_init runs
        // only if that returned 1.
        if (keln_intl_load_globalid(&ctx, &g.gid_table) != 1 || keln_intl_init(&ctx, path, sizeof path) != 1)
            std::abort();
    }
    ~Context() {
        // The loaded pieces are dropped while the context and mutex still exist; the mutex,
        // created before any loading, goes last.
        kel_intl_loccache_drop(&ctx);
        keln_intl_dt_drop(&ctx);
        kel_intl_chardesc_drop(&ctx);
        keln_intl_message_drop(&ctx);
        keln_intl_mon_drop(&ctx);
        keln_intl_num_drop(&ctx);
        keln_intl_drop_globalid(&ctx, g.gid_table);
        keln_lm_exit(&ctx);
        keln_delete_mutex(g.mutex);
    }
    // Any result but 1 aborts, so a failed load can never be timed as a fast one.
    kel_intl_entry *load(const char *name) {
        kel_intl_entry *e = nullptr;
        if (keln_intl_load(&ctx, name, int32_t(std::strlen(name)), &e, path, sizeof path) != 1) std::abort();
        return e;
    }
};

void BM_KelLoadFirst(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A new context for each iteration makes every load a first one. Building and deleting it
        // happen with the timer paused.
        auto *c = new Context;
        state.ResumeTiming();
        benchmark::DoNotOptimize(c->load("german"));
        state.PauseTiming();
        delete c;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KelLoadFirst);

void BM_KelLoadCached(benchmark::State &state) {
    Context c;
    // Loads the name once beforehand, so every timed call finds it already there.
    c.load("german");
    for (auto _ : state) benchmark::DoNotOptimize(c.load("german"));
}
BENCHMARK(BM_KelLoadCached);

void BM_GlibcNewlocale(benchmark::State &state) {
    // Tests once whether the locale exists, so that its absence is reported as a skip instead of
    // timing failed calls.
    locale_t probe = newlocale(LC_ALL_MASK, "de_DE.utf8", nullptr);
    if (probe == nullptr) {
        state.SkipWithError("de_DE.utf8 is not installed");
        return;
    }
    freelocale(probe);
    for (auto _ : state) {
        locale_t l = newlocale(LC_ALL_MASK, "de_DE.utf8", nullptr);
        benchmark::DoNotOptimize(l);
        // Each handle is freed within the iteration, so release is timed along with loading.
        freelocale(l);
    }
}
BENCHMARK(BM_GlibcNewlocale);

void BM_GlibcDuplocale(benchmark::State &state) {
    // The source for every copy, so it is freed only after the loop.
    locale_t base = newlocale(LC_ALL_MASK, "de_DE.utf8", nullptr);
    if (base == nullptr) {
        state.SkipWithError("de_DE.utf8 is not installed");
        return;
    }
    for (auto _ : state) {
        locale_t l = duplocale(base);
        benchmark::DoNotOptimize(l);
        freelocale(l);
    }
    freelocale(base);
}
BENCHMARK(BM_GlibcDuplocale);

}  // namespace
