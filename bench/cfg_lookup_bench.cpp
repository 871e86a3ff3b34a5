// Configuration look-up: one value of a key through a handle beside GLib's
// g_key_file_get_string and an inih parse into a map, on the same file; and
// opening a name whose copy is already shared beside a std::unordered_map
// find under a mutex.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "../tests/kel_test_util.h"
#include "kel_cfg.h"
#include "kel_context.h"
#include "tbxintl.h"

namespace {

// 200 sections of 40 entries; the key looked up sits in the middle.
std::string make_file() {
    std::string text;
    // Writes 200 * 40 = 8000 entries. The number s * 40 + e occurs once in the file, so a value
    // found under the wrong section or key shows up as a mismatch.
    for (int s = 0; s < 200; ++s) {
        text += "[section_" + std::to_string(s) + "]\n";
        for (int e = 0; e < 40; ++e)
            text += "key_" + std::to_string(e) + " = value text " + std::to_string(s * 40 + e) + "\n";
    }
    return text;
}

// This pair selects "value text 4703", as 117 * 40 + 23 = 4703.
const char kSection[] = "section_117";
const char kKey[] = "key_23";

const std::string &file_path() {
    // dir is completed before path, whose initialiser uses it, and is destroyed after it. Being
    // static, it needs no capture in the lambda.
    static const kel_test::TempDir dir;  // removed with the file when the program ends
    static const std::string path = [] {
        std::string p = dir.file("bench.cfg");
        const std::string text = make_file();
        FILE *f = std::fopen(p.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void *ctx_alloc(kel_context *, size_t size) { return keln_malloc(size); }
void ctx_free(kel_context *, void *block) { keln_free(block); }

kel_context *context() {
    // One context for the whole program: every handle is opened under it, and its address stays
    // the same.
    static kel_context ctx = [] {
        kel_context c{};
        c.version = 114;
        c.alloc_fn = ctx_alloc;
        c.free_fn = ctx_free;
        return c;
    }();
    return &ctx;
}

// Holds a handle for a scope and drops it at the end. The result of the opening is not kept; users
// test h for null instead.
struct Opened {
    keln_cfg *h = nullptr;
    Opened() { keln_init_cfg(context(), file_path().c_str(), KEL_NULLTERM, &h); }
    ~Opened() {
        if (h != nullptr) keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
    }
};

// Returns the value as a string, or an empty one when the call does not return 1. full serves as
// the string's length, so it must not count a terminator; the comparison with `want` in
// BM_GetCfgOurs would show it if it did. The 15 bytes of the value fit easily in buf.
std::string ours(keln_cfg *h) {
    char buf[64];
    int32_t full = 0;
    if (keln_get_cfg(h, kSection, KEL_NULLTERM, kKey, KEL_NULLTERM, nullptr, buf, int32_t(sizeof buf), &full) != 1)
        return {};
    return std::string(buf, size_t(full));
}

using InihMap = std::map<std::pair<std::string, std::string>, std::string>;

int inih_into_map(void *user, const char *section, const char *name, const char *value) {
    // emplace leaves an existing element alone, so the first of two equal section and name pairs
    // would win. The return of 1 tells inih that the line was accepted.
    static_cast<InihMap *>(user)->emplace(std::make_pair(section, name), value);
    return 1;
}

std::string glib_value(GKeyFile *kf) {
    // The string is a copy that the caller frees. A missing key gives null, which becomes an empty
    // string here, and g_free accepts null.
    gchar *v = g_key_file_get_string(kf, kSection, kKey, nullptr);
    std::string out = v != nullptr ? v : "";
    g_free(v);
    return out;
}

void BM_GetCfgOurs(benchmark::State &state) {
    // The handle stays open through the loop, so opening and parsing are not part of the measured
    // look-up. The GKeyFile and the map exist only for the comparison made first.
    Opened o;
    GKeyFile *kf = g_key_file_new();
    g_key_file_load_from_file(kf, file_path().c_str(), G_KEY_FILE_NONE, nullptr);
    InihMap map;
    ini_parse(file_path().c_str(), inih_into_map, &map);
    const std::string want = "value text " + std::to_string(117 * 40 + 23);
    // The null test stands first, so ours is never called without a handle. Indexing the map with
    // a missing key inserts an empty string, which differs from `want` and is reported like any
    // other mismatch.
    if (o.h == nullptr || ours(o.h) != want || glib_value(kf) != want || map[{kSection, kKey}] != want)
        state.SkipWithError("the readers disagree on the value");
    g_key_file_free(kf);
    char buf[64];
    int32_t full = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            keln_get_cfg(o.h, kSection, KEL_NULLTERM, kKey, KEL_NULLTERM, nullptr, buf, int32_t(sizeof buf), &full));
        benchmark::ClobberMemory();
    }
}

void BM_GetCfgGKeyFile(benchmark::State &state) {
    GKeyFile *kf = g_key_file_new();
    g_key_file_load_from_file(kf, file_path().c_str(), G_KEY_FILE_NONE, nullptr);
    for (auto _ : state) {
        // Each call allocates a new string, so the measured time includes that allocation and its
        // release.
        gchar *v = g_key_file_get_string(kf, kSection, kKey, nullptr);
        benchmark::DoNotOptimize(v);
        g_free(v);
    }
    g_key_file_free(kf);
}

void BM_GetCfgInihMap(benchmark::State &state) {
    InihMap map;
    ini_parse(file_path().c_str(), inih_into_map, &map);
    char buf[64];
    for (auto _ : state) {
        // Two std::string objects are made from the constants for each search, and their cost
        // counts as part of the look-up.
        auto it = map.find({kSection, kKey});
        // Copies the value out as keln_get_cfg does, at most 63 bytes so that the NUL still fits.
        // Here n is 15 and the NUL goes to buf[15].
        const size_t n = std::min(it->second.size(), sizeof buf - 1);
        std::memcpy(buf, it->second.data(), n);
        buf[n] = '\0';
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
}

// Opening a name whose copy another handle keeps, and dropping the handle.
void BM_OpenCachedOurs(benchmark::State &state) {
    // This handle has to outlive the loop. Without it the handle dropped in each round would be
    // the only one on the file, and no copy would be held from one opening to the next.
    Opened keep;
    if (keep.h == nullptr) state.SkipWithError("cannot open the file");
    const std::string &path = file_path();
    for (auto _ : state) {
        keln_cfg *h = nullptr;
        // The same path as in Opened, given here by its length instead of KEL_NULLTERM.
        keln_init_cfg(context(), path.data(), int32_t(path.size()), &h);
        benchmark::DoNotOptimize(h);
        keln_drop_cfg(h, KEL_CFG_DROP_NORMAL);
    }
}

void BM_OpenCachedUnorderedMap(benchmark::State &state) {
    std::unordered_map<std::string, int> cache;
    std::mutex lock;
    // Four other names and the real one make five entries, so the find works on a small table.
    for (int i = 0; i < 4; ++i) cache.emplace("/tmp/other_" + std::to_string(i) + ".cfg", i);
    cache.emplace(file_path(), 99);
    const std::string &path = file_path();
    for (auto _ : state) {
        // Taken and released in each iteration, and never contended, as one thread runs the loop.
        std::lock_guard<std::mutex> g(lock);
        auto it = cache.find(path);
        benchmark::DoNotOptimize(it);
    }
}

BENCHMARK(BM_GetCfgOurs);
BENCHMARK(BM_GetCfgGKeyFile);
BENCHMARK(BM_GetCfgInihMap);
BENCHMARK(BM_OpenCachedOurs);
BENCHMARK(BM_OpenCachedUnorderedMap);

}  // namespace
