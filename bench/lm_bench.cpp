// The list manager's chained and open-addressing hash tables beside
// std::unordered_map, on the same 10,000 string keys: find every key, and
// build a table by adding every key.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "kel_list.h"

namespace {

constexpr int kKeyCount = 10000;
constexpr uint32_t kChainedSize = 10007;  // one item per bucket on average
constexpr uint32_t kOpenSize = 20011;     // half full

const std::vector<std::string> &keys() {
    static const std::vector<std::string> k = [] {
        std::vector<std::string> v;
        v.reserve(kKeyCount);
        // 100003 is prime and larger than the key count, so the multiplication scatters the
        // numbers without repeating one. Key 1 is "section.7919.entry"; key 13 wraps to
        // "section.2944.entry". A repeated key would break the check that each key has its own
        // item.
        for (int i = 0; i < kKeyCount; ++i) v.push_back("section." + std::to_string(i * 7919 % 100003) + ".entry");
        return v;
    }();
    return k;
}

// Adding 1 keeps the first item from being null, which find() uses for a missing key. The pointers
// are only compared, never followed.
void *item_of(size_t i) { return reinterpret_cast<void *>(i + 1); }

int32_t add(lm_list *list, const std::string &key, void *data) {
    return lm_list_op(list, LM_ADD, const_cast<char *>(key.data()), int32_t(key.size()), data, nullptr);
}

// Every result but 1 is treated as not found.
void *find(lm_list *list, const std::string &key) {
    void *out = nullptr;
    if (lm_list_op(list, LM_FIND, const_cast<char *>(key.data()), int32_t(key.size()), nullptr, &out) != 1)
        return nullptr;
    return out;
}

// A context with one table of `type` holding every key.
struct Table {
    lm_ctx *ctx = nullptr;
    lm_list *list = nullptr;

    Table(int32_t type, uint32_t size, bool fill) {
        if (lm_initlm(15701, "bench", KEL_NULLTERM, &ctx) != 1) std::abort();
        // The size is set on the context before the list is allocated, so that the table is made
        // with it.
        if (lm_property(ctx, LM_SET, LM_PROP_TABLE_SIZE, &size, KEL_UNUSED, nullptr) != 1) std::abort();
        if (lm_list_alloc(ctx, type, "keys", KEL_NULLTERM, &list) != 1) std::abort();
        if (fill)
            for (size_t i = 0; i < keys().size(); ++i)
                if (add(list, keys()[i], item_of(i)) != 1) std::abort();
    }
    // The list is not freed separately: closing the context with force releases it too.
    ~Table() { lm_exit(ctx, LM_EXIT_FORCE); }
};

std::unordered_map<std::string, void *> filled_map() {
    std::unordered_map<std::string, void *> map;
    // Reserving room for all the keys avoids rehashing while they are added, to match tables made
    // at their final size.
    map.reserve(kKeyCount);
    for (size_t i = 0; i < keys().size(); ++i) map.emplace(keys()[i], item_of(i));
    return map;
}

// Both sides must find every key with its own item before anything is timed.
bool peers_agree() {
    Table chained(LM_HASH_CHAINED, kChainedSize, true);
    Table open(LM_HASH_OPEN, kOpenSize, true);
    const auto map = filled_map();
    for (size_t i = 0; i < keys().size(); ++i) {
        const auto it = map.find(keys()[i]);
        if (it == map.end() || it->second != item_of(i)) return false;
        if (find(chained.list, keys()[i]) != item_of(i)) return false;
        if (find(open.list, keys()[i]) != item_of(i)) return false;
    }
    // Every real key starts with "section.", so this one must miss in all three. Without it, a
    // lookup that never reports a miss would pass.
    const std::string absent = "no.such.entry";
    return find(chained.list, absent) == nullptr && find(open.list, absent) == nullptr && map.count(absent) == 0;
}

// Runs during static initialisation, before main. keys() builds its list on first use, so it is
// ready even this early.
const bool kChecked = [] {
    if (!peers_agree()) {
        std::fprintf(stderr, "lm_bench: the tables and std::unordered_map disagree\n");
        std::exit(1);
    }
    return true;
}();

// The table is filled before the loop, so only lookups are timed, in the order the keys were
// added.
void find_all(benchmark::State &state, int32_t type, uint32_t size) {
    Table table(type, size, true);
    for (auto _ : state)
        for (const std::string &k : keys()) benchmark::DoNotOptimize(find(table.list, k));
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeyCount);
}

void add_all(benchmark::State &state, int32_t type, uint32_t size) {
    for (auto _ : state) {
        // Declared inside the loop so that its destructor runs in every iteration, which puts the
        // release in the measured time.
        Table table(type, size, true);
        benchmark::DoNotOptimize(table.list);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeyCount);
}

void BM_find_chained(benchmark::State &state) { find_all(state, LM_HASH_CHAINED, kChainedSize); }
void BM_find_open(benchmark::State &state) { find_all(state, LM_HASH_OPEN, kOpenSize); }

void BM_find_unordered_map(benchmark::State &state) {
    const auto map = filled_map();
    // The result is used without comparing it to end(), which holds because the map was filled
    // from the same keys.
    for (auto _ : state)
        for (const std::string &k : keys()) benchmark::DoNotOptimize(map.find(k)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeyCount);
}

// Each add round makes the table at its final size, adds every key and
// releases it all again; the map is reserved to the same size.
void BM_add_chained(benchmark::State &state) { add_all(state, LM_HASH_CHAINED, kChainedSize); }
void BM_add_open(benchmark::State &state) { add_all(state, LM_HASH_OPEN, kOpenSize); }

void BM_add_unordered_map(benchmark::State &state) {
    for (auto _ : state) {
        // The map is destroyed at the end of each round, so its release is timed like the tables'.
        auto map = filled_map();
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeyCount);
}

}  // namespace

BENCHMARK(BM_find_chained);
BENCHMARK(BM_find_open);
BENCHMARK(BM_find_unordered_map);
BENCHMARK(BM_add_chained);
BENCHMARK(BM_add_open);
BENCHMARK(BM_add_unordered_map);
