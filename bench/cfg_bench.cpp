// Configuration reader: parsing 1 MiB and 16 MiB files beside inih and
// GLib's GKeyFile on the same files, and the region manager's small
// allocations beside glibc malloc and std::pmr::unsynchronized_pool_resource.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "../tests/kel_test_util.h"
#include "cfg/kelcfg_records.h"
#include "cfg/kelmmgr.h"
#include "tbxintl.h"

namespace {

// A file of `bytes` bytes: sections of 40 entries "key_N = words N".
std::string make_file(size_t bytes) {
    std::string text;
    // The size is tested only before a section is begun, so a file ends with a whole section and
    // may run past `bytes` by part of one.
    for (int s = 0; text.size() < bytes; ++s) {
        text += "[section_" + std::to_string(s) + "]\n";
        // Key names repeat in each section while the value numbers run on through the file: entry
        // 5 of section 2 is "key_5 = value text 85".
        for (int e = 0; e < 40; ++e)
            text += "key_" + std::to_string(e) + " = value text " + std::to_string(s * 40 + e) + "\n";
    }
    return text;
}

// The two input files, written once by the constructor and then only read, so that the parsers
// compared work on the same bytes.
struct Files {
    kel_test::TempDir dir;  // removed with the files when the program ends
    // Members are initialised in the order of their declaration, and these initialisers call
    // dir.file, so dir has to stay declared above them.
    std::string small_path = dir.file("small.cfg"), large_path = dir.file("large.cfg");
    Files() {
        write(small_path, make_file(size_t(1) << 20));
        write(large_path, make_file(size_t(16) << 20));
    }
    static void write(const std::string &path, const std::string &text) {
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
};

const Files &files() {
    // Built on the first call, which check_agree's caller makes through path_of ahead of its timed
    // loop, so writing 17 MiB is not measured.
    static const Files f;
    return f;
}

// The two hooks are a pair: a block from keln_malloc has to go back through keln_free. Neither
// looks at the context.
void *ctx_alloc(kel_context *, size_t size) { return keln_malloc(size); }
void ctx_free(kel_context *, void *block) { keln_free(block); }

// Ours: entries and total value bytes of one file, or -1.
struct Counts {
    long entries = 0;
    long value_bytes = 0;
};

// Sets up by hand the context, handle and file node that the parser works on, then creates, parses
// and drops the data in one call. True means that each of creation, initialisation and parse
// returned 1. With counts null the walk over the result is left out, so a timed call covers the
// parse and its teardown alone.
bool parse_ours(const std::string &path, Counts *counts) {
    kel_context ctx{};
    ctx.version = 114;
    ctx.alloc_fn = ctx_alloc;
    ctx.free_fn = ctx_free;
    keln_cfg handle{};
    handle.ctx = &ctx;
    // The handle is linked to itself both ways, a ring of one, and the node's head points at it.
    handle.next = handle.prev = &handle;
    keln_cfg_file node{};
    node.head = &handle;
    if (kel__cfg_data_create(&ctx, path.data(), uint32_t(path.size()), &node.data) != 1) return false;
    bool ok = cfg__init_parse(&node) == 1;
    // cfg__clean_parse belongs to a successful cfg__init_parse: it runs even when cfg__parse
    // fails, and is passed over when the initialisation failed.
    if (ok) {
        ok = cfg__parse(&node) == 1;
        cfg__clean_parse(&node);
    }
    if (ok && counts != nullptr) {
        // The callback receives only the item and must convert to a plain function pointer, so the
        // lambda can capture nothing. A static local can be named without a capture and carries
        // the caller's counts in. It is shared by all calls, so counting has to stay on one
        // thread.
        static Counts *g;
        g = counts;
        lm_item_fn fn = [](void *item) -> int32_t {
            auto *s = static_cast<keln_cfg_section *>(item);
            for (keln_cfg_entry *e = s->first_entry; e != nullptr; e = e->next_in_section) {
                ++g->entries;
                lm_node *cursor = nullptr;
                void *v = nullptr;
                // One value per entry is counted, the one that LM_FIRST yields. That matches the
                // other two readers, as make_file gives each key a single value.
                lm_list_op(e->values, LM_FIRST, &cursor, 0, nullptr, &v);
                g->value_bytes += static_cast<keln_cfg_value *>(v)->len;
            }
            return 1;
        };
        // What is passed is the address of the variable fn, not the function pointer itself, so fn
        // must live until the call returns.
        lm_list_op(node.data->sections, LM_APPLY, nullptr, 0, reinterpret_cast<void *>(&fn), nullptr);
    }
    // Comes after the walk, which reads node.data->sections, and is reached after a failed parse
    // too.
    kel__cfg_drop_data(node.data);
    return ok;
}

// inih calls this once per name and value, and takes a return of 0 as an error, hence the 1.
int inih_handler(void *user, const char *, const char *, const char *value) {
    auto *c = static_cast<Counts *>(user);
    ++c->entries;
    c->value_bytes += long(std::strlen(value));
    return 1;
}

// Loads a new GKeyFile on each call and frees it on both outcomes. The group and key arrays and
// each value are copies that the caller owns: g_strfreev releases an array with its strings,
// g_free a single string.
bool parse_gkeyfile(const std::string &path, Counts *counts) {
    GKeyFile *kf = g_key_file_new();
    const bool ok = g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, nullptr) != 0;
    if (ok && counts != nullptr) {
        gsize ngroups = 0;
        gchar **groups = g_key_file_get_groups(kf, &ngroups);
        for (gsize g = 0; g < ngroups; ++g) {
            gsize nkeys = 0;
            gchar **keys = g_key_file_get_keys(kf, groups[g], &nkeys, nullptr);
            for (gsize k = 0; k < nkeys; ++k) {
                // get_value returns the value as it stands in the file, where get_string would
                // resolve escapes; the byte totals are compared with readers that count raw text.
                gchar *v = g_key_file_get_value(kf, groups[g], keys[k], nullptr);
                ++counts->entries;
                counts->value_bytes += long(std::strlen(v));
                g_free(v);
            }
            g_strfreev(keys);
        }
        g_strfreev(groups);
    }
    g_key_file_free(kf);
    return ok;
}

// All three read the same entries and values.
void check_agree(benchmark::State &state, const std::string &path) {
    // The tests run left to right and stop at the first failure, so counts are compared only when
    // all three parses succeeded; ini_parse reports success as 0, the other two as true. After
    // SkipWithError the body of the timed loop is not entered.
    Counts ours, inih, glib;
    if (!parse_ours(path, &ours) || ini_parse(path.c_str(), inih_handler, &inih) != 0 ||
        !parse_gkeyfile(path, &glib) || ours.entries != inih.entries || ours.entries != glib.entries ||
        ours.value_bytes != inih.value_bytes || ours.value_bytes != glib.value_bytes)
        state.SkipWithError("the parsers disagree on the file");
}

// The argument is the size in MiB as registered below, 1 or 16. Any value but 1 selects the large
// file, so a further size needs a file and a case here.
const std::string &path_of(int64_t mib) { return mib == 1 ? files().small_path : files().large_path; }

void BM_ParseOurs(benchmark::State &state) {
    const std::string &path = path_of(state.range(0));
    check_agree(state, path);
    for (auto _ : state) benchmark::DoNotOptimize(parse_ours(path, nullptr));
    // Counts the nominal size: the argument 16 gives 16 << 20 = 16777216 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}

void BM_ParseInih(benchmark::State &state) {
    const std::string &path = path_of(state.range(0));
    for (auto _ : state) {
        // A new Counts for each parse; inih keeps no table of its own, so the handler's strlen is
        // the only work done with a value.
        Counts c;
        benchmark::DoNotOptimize(ini_parse(path.c_str(), inih_handler, &c));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}

void BM_ParseGKeyFile(benchmark::State &state) {
    const std::string &path = path_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(parse_gkeyfile(path, nullptr));
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}

BENCHMARK(BM_ParseOurs)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseInih)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseGKeyFile)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// ---- small allocations: 1024 blocks of 8 to 128 bytes, then freed ----------

constexpr int kBlocks = 1024;

std::vector<uint32_t> block_sizes() {
    std::mt19937 rng(3);
    std::vector<uint32_t> sizes(kBlocks);
    // The remainder lies in [0, 120], so a size lies in [8, 128]. The constant seed hands the same
    // list to all three allocation benchmarks.
    for (uint32_t &s : sizes) s = rng() % 121 + 8;
    return sizes;
}

void BM_SmallAllocRegion(benchmark::State &state) {
    const std::vector<uint32_t> sizes = block_sizes();
    std::vector<void *> blocks(kBlocks);
    // Asks, with no manager yet, how many bytes one takes, and reserves that in 8-byte words to
    // have it aligned. The division rounds down and the added word makes up for it: 100 bytes give
    // 12 + 1 = 13 words, or 104 bytes.
    uint32_t need = 0;
    kel__mm_props(nullptr, KEL_MM_GET, KEL_MM_P_BUILTSIZE, &need, 0, nullptr);
    std::vector<uint64_t> storage(need / 8 + 1);
    auto *mm = reinterpret_cast<kel_mm *>(storage.data());
    kel__mm_create_in_buffer(nullptr, 0, &mm);
    // Both hooks are set before the loop, so every timed block is obtained and released through
    // the same pair.
    kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_ALLOC, kel_mm_fn(&kel__cfg_pool_alloc), 0, nullptr);
    kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_FREE, kel_mm_fn(&kel__cfg_pool_free), 0, nullptr);
    for (auto _ : state) {
        // All 1024 blocks are live at once before the first is freed, and they are freed in the
        // order they were allocated. The two peers below follow the same pattern.
        for (int i = 0; i < kBlocks; ++i) kel__mm_alloc(mm, sizes[size_t(i)], &blocks[size_t(i)]);
        for (int i = 0; i < kBlocks; ++i) kel__mm_free(mm, blocks[size_t(i)]);
    }
    // The manager lives inside storage, so it is dropped before that vector goes out of scope.
    kel__mm_drop(mm, KEL_MM_DROP_FORCED);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}

void BM_SmallAllocMalloc(benchmark::State &state) {
    const std::vector<uint32_t> sizes = block_sizes();
    std::vector<void *> blocks(kBlocks);
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) blocks[size_t(i)] = std::malloc(sizes[size_t(i)]);
        // Lets the pointers escape; otherwise the compiler may remove a malloc whose block is only
        // freed.
        benchmark::DoNotOptimize(blocks.data());
        for (int i = 0; i < kBlocks; ++i) std::free(blocks[size_t(i)]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}

void BM_SmallAllocPmrPool(benchmark::State &state) {
    const std::vector<uint32_t> sizes = block_sizes();
    std::vector<void *> blocks(kBlocks);
    // Declared outside the loop, so memory that the pool took from its upstream in one iteration
    // can serve the next.
    std::pmr::unsynchronized_pool_resource pool;
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) blocks[size_t(i)] = pool.allocate(sizes[size_t(i)], 8);
        benchmark::DoNotOptimize(blocks.data());
        // A memory resource has to be given back the size and alignment of the request, so sizes
        // is read again here; std::free needs only the pointer.
        for (int i = 0; i < kBlocks; ++i) pool.deallocate(blocks[size_t(i)], sizes[size_t(i)], 8);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}

BENCHMARK(BM_SmallAllocRegion);
BENCHMARK(BM_SmallAllocMalloc);
BENCHMARK(BM_SmallAllocPmrPool);

}  // namespace
