// Comparison by a loaded sort order beside ICU's root collator at the same
// strength (on text already in UTF-16, ICU's own form), and the binary
// order's byte comparison beside memcmp, on the same pairs of Latin-1
// strings; and loading every character set and sort order of the
// installation tree.

#include <benchmark/benchmark.h>

#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kel_chardesc.h"
#include "kel_ctype.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_sortorder.h"

namespace {

// Times string comparison under two loaded sort orders against ICU collators, and under plain byte
// order against memcmp, then times loading the whole tree of character sets. The comparison
// benchmarks share the pairs from pairs(), and those on sort orders also share the tables from
// orders(); both are built at first use and kept until exit. Each benchmark of a sort order or of
// ICU runs check_agree before its loop, and run_binary does the same for the exported byte orders.
// The load benchmark builds and destroys a Loc of its own in every iteration. Any failure or
// disagreement ends the process here.
[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "sortcmp_bench: %s\n", what);
    std::exit(1);
}

void set_home() { setenv("TABRIX", KEL_SHARE_DIR, 1); }

// Owns one loaded locale state. ctx points at the member g, and the destructor releases what was
// loaded, so a Loc must stay in place: a copy would still point at the first object's g and
// release the same data again.
struct Loc {
    kel_context ctx{};
    kel_intl_globals g{};
    // Sized once and never grown, because load hands out pointers into it that a reallocation
    // would invalidate.
    std::vector<kel_intl_entry> entries = std::vector<kel_intl_entry>(512);
    size_t used = 0;

    Loc() {
        // The environment variable must be set before the load below, which relies on it to find
        // the installation tree.
        set_home();
        ctx.intl_globals = &g;
        if (keln_intl_load_globalid(&ctx, &g.gid_table) != 1) die("objectid.dat does not load");
    }
    ~Loc() {
        // Released in the reverse of the loading order: character set data first, then the
        // identifier table.
        kel_intl_chardesc_drop(&ctx);
        keln_intl_drop_globalid(&ctx, g.gid_table);
    }
    keln_gid_entry *lookup(const std::string &name, int32_t cls) {
        keln_gid_entry *rec = nullptr;
        // The call takes a pointer to writable characters, so it gets a copy and the caller's
        // const name is left alone.
        std::string copy = name;
        if (keln_globalid(&ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED, copy.data(), int32_t(copy.size()), nullptr,
                          nullptr) != 1)
            die("a name of the tree has no identifier");
        return rec;
    }
    kel_intl_entry *load(const std::string &set, const std::string &order) {
        // Every call uses a new slot, even for a character set loaded before, so 512 bounds the
        // number of calls on one Loc.
        if (used == entries.size()) die("too many entries");
        kel_intl_entry *e = &entries[used++];
        *e = kel_intl_entry{};
        e->charset_name = const_cast<char *>(set.c_str());
        e->charset_name_len = int32_t(set.size());
        char path[KEL_PATH_OPEN_ROOM];
        if (kel_intl_chardesc_load(&ctx, lookup(set, KEL_GID_CHARSET), e, path, sizeof path) != 1) die(path);
        // An empty order loads the character set alone. Otherwise the sort order goes into the
        // same entry, after its character set.
        if (!order.empty()) {
            e->sortorder_name = const_cast<char *>(order.c_str());
            e->sortorder_name_len = int32_t(order.size());
            if (kel__sortord_load(&ctx, lookup(order, KEL_GID_COLLATE), e, path, sizeof path) != 1) die(path);
        }
        return e;
    }
};

// Pairs of ISO 8859-1 text: letters (accented and not, both cases),
// digits, blanks and punctuation; every third pair shares a prefix.
struct Pairs {
    // The four vectors run in parallel: ua[i] is a[i] in UTF-16 and ub[i] is b[i]. Converting
    // ahead of time keeps that work out of the ICU loops.
    std::vector<std::string> a, b;
    std::vector<std::u16string> ua, ub;
};

std::u16string latin1_to_utf16(const std::string &s) {
    std::u16string u;
    // Latin-1 bytes equal their Unicode code points, so widening is the whole conversion. The loop
    // variable must be unsigned: where char is signed, 0xE9 would widen to 0xFFE9.
    for (unsigned char c : s) u.push_back(char16_t(c));
    return u;
}

const Pairs &pairs() {
    static const Pairs p = [] {
        Pairs out;
        std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.-";
        // Adds the accented letters but not the multiplication and division signs at 0xD7 and
        // 0xF7. That makes 66 + 62 = 128 characters.
        for (int c = 0xC0; c <= 0xFF; ++c)
            if (c != 0xD7 && c != 0xF7) alphabet.push_back(char(c));
        std::mt19937 rng(7);
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), len(8, 24);
        // Gives 8 to 24 random characters. A blank in last place is replaced by z, so the returned
        // text never ends in one.
        auto text = [&] {
            std::string s(len(rng), 'x');
            for (char &ch : s) ch = alphabet[pick(rng)];
            while (s.back() == ' ') s.back() = 'z';
            return s;
        };
        for (int i = 0; i < 1024; ++i) {
            std::string x = text(), y = text();
            // y becomes x without its last two characters, followed by the first two of the old y.
            // For an x of 10 characters, 8 are shared and the comparison has to reach the end to
            // decide. The minimum length of 8 keeps both substr calls in range.
            if (i % 3 == 0) y = x.substr(0, x.size() - 2) + y.substr(0, 2);
            out.a.push_back(x);
            out.b.push_back(y);
            out.ua.push_back(latin1_to_utf16(x));
            out.ub.push_back(latin1_to_utf16(y));
        }
        return out;
    }();
    return p;
}

// The table pointers lead into data loaded through loc, so they are valid only as long as loc
// lives.
struct Orders {
    Loc loc;
    const kel_sorttable *nocase = nullptr;
    const kel_sorttable *noaccent = nullptr;
    Orders() {
        nocase = loc.load("iso_1", "nocase")->sortorder->table;
        noaccent = loc.load("iso_1", "noaccent")->sortorder->table;
    }
};

Orders &orders() {
    static Orders o;
    return o;
}

UCollator *collator(UColAttributeValue strength) {
    // ICU calls do nothing when the status passed in already holds an error, so it must start as
    // U_ZERO_ERROR. The empty locale name selects the root collator.
    UErrorCode st = U_ZERO_ERROR;
    UCollator *c = ucol_open("", &st);
    if (U_FAILURE(st)) die("ucol_open");
    ucol_setStrength(c, strength);
    return c;
}

// Both sides must order every pair alike before anything is timed.
void check_agree(const kel_sorttable *t, UCollator *c) {
    const Pairs &p = pairs();
    for (size_t i = 0; i < p.a.size(); ++i) {
        const int32_t ours = kel_ps_dl_sqlhilo(t, p.a[i].data(), uint32_t(p.a[i].size()), p.b[i].data(),
                                               int32_t(p.b[i].size()));
        const int32_t theirs = ucol_strcoll(c, reinterpret_cast<const UChar *>(p.ua[i].data()), int32_t(p.ua[i].size()),
                                            reinterpret_cast<const UChar *>(p.ub[i].data()), int32_t(p.ub[i].size()));
        // The values themselves must match, not just their signs: ucol_strcoll returns -1, 0 or 1,
        // so the sort order has to return exactly these.
        if (ours != theirs) die("the sort order and ICU disagree");
    }
}

void run_ours(benchmark::State &state, const kel_sorttable *t) {
    const Pairs &p = pairs();
    for (auto _ : state) {
        int32_t sum = 0;
        for (size_t i = 0; i < p.a.size(); ++i)
            sum += kel_ps_dl_sqlhilo(t, p.a[i].data(), uint32_t(p.a[i].size()), p.b[i].data(), int32_t(p.b[i].size()));
        // Summing the results and keeping the sum makes every comparison count, at the cost of one
        // addition each.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.a.size()));
}

void run_icu(benchmark::State &state, UCollator *c) {
    const Pairs &p = pairs();
    for (auto _ : state) {
        int32_t sum = 0;
        for (size_t i = 0; i < p.a.size(); ++i)
            sum += ucol_strcoll(c, reinterpret_cast<const UChar *>(p.ua[i].data()), int32_t(p.ua[i].size()),
                                reinterpret_cast<const UChar *>(p.ub[i].data()), int32_t(p.ub[i].size()));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.a.size()));
}

void BM_sortorder_nocase(benchmark::State &state) {
    // Secondary strength tells accents apart but not case, which matches nocase. The static opens
    // the collator once, although the library may call this function several times.
    static UCollator *c = collator(UCOL_SECONDARY);
    check_agree(orders().nocase, c);
    run_ours(state, orders().nocase);
}
void BM_icu_secondary(benchmark::State &state) {
    static UCollator *c = collator(UCOL_SECONDARY);
    check_agree(orders().nocase, c);
    run_icu(state, c);
}
void BM_sortorder_noaccent(benchmark::State &state) {
    // Primary strength ignores both case and accents, the counterpart of noaccent.
    static UCollator *c = collator(UCOL_PRIMARY);
    check_agree(orders().noaccent, c);
    run_ours(state, orders().noaccent);
}
void BM_icu_primary(benchmark::State &state) {
    static UCollator *c = collator(UCOL_PRIMARY);
    check_agree(orders().noaccent, c);
    run_icu(state, c);
}

// The binary order: byte comparison with the shorter length first.
int32_t memcmp_order(const std::string &x, const std::string &y) {
    const int r = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    // memcmp promises only a sign, so it is reduced to -1 or 1. When the common part is equal the
    // lengths decide: "ab" against "abc" gives -1.
    if (r != 0) return r < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

// The same order through the same kind of call as kel_memhilo: an exported
// function of a shared library, built on one memcmp
// (bench/peers/memcmp_order.cpp).
extern "C" int32_t bench_memcmp_order(const void *a, int32_t len_a, const void *b, int32_t len_b);

using BinaryOrder = int32_t (*)(const void *, int32_t, const void *, int32_t);

// The pairs through an exported order, after a check that it orders them as
// memcmp does; a template argument, so that the loop calls it directly.
template <BinaryOrder order>
void run_binary(benchmark::State &state, const char *disagreement) {
    const Pairs &p = pairs();
    for (size_t i = 0; i < p.a.size(); ++i) {
        const int32_t r = order(p.a[i].data(), int32_t(p.a[i].size()), p.b[i].data(), int32_t(p.b[i].size()));
        // Only the sign of r is compared: a result of 5 becomes 1 - 0 = 1.
        if ((r > 0) - (r < 0) != memcmp_order(p.a[i], p.b[i])) die(disagreement);
    }
    for (auto _ : state) {
        int32_t sum = 0;
        for (size_t i = 0; i < p.a.size(); ++i)
            sum += order(p.a[i].data(), int32_t(p.a[i].size()), p.b[i].data(), int32_t(p.b[i].size()));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.a.size()));
}

void BM_binary_memhilo(benchmark::State &state) { run_binary<kel_memhilo>(state, "kel_memhilo and memcmp disagree"); }

void BM_binary_memcmp(benchmark::State &state) {
    const Pairs &p = pairs();
    for (auto _ : state) {
        int32_t sum = 0;
        // This loop needs no check, because memcmp_order is the reference that run_binary tests
        // the others against.
        for (size_t i = 0; i < p.a.size(); ++i) sum += memcmp_order(p.a[i], p.b[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.a.size()));
}

void BM_binary_memcmp_exported(benchmark::State &state) {
    run_binary<bench_memcmp_order>(state, "the exported memcmp order and memcmp disagree");
}

// The identifier table, every character set and every sort order of the
// tree, then the drops.
void BM_load_tree(benchmark::State &state) {
    set_home();
    std::vector<std::pair<std::string, std::vector<std::string>>> tree;
    // The tree is listed before timing starts. Each entry under charsets must be a directory,
    // since directory_iterator throws on a plain file; its name is the character set, and the stem
    // of each .srt file is a sort order.
    for (const auto &d : std::filesystem::directory_iterator(std::string(KEL_SHARE_DIR) + "/charsets")) {
        std::vector<std::string> srt;
        for (const auto &f : std::filesystem::directory_iterator(d.path()))
            if (f.path().extension() == ".srt") srt.push_back(f.path().stem().string());
        tree.emplace_back(d.path().filename().string(), srt);
    }
    size_t files = 0;
    for (auto _ : state) {
        // Declared inside the loop so that loading the identifier table and the destructor's drops
        // are timed too.
        Loc loc;
        files = 0;
        for (const auto &[set, srt] : tree) {
            loc.load(set, "");
            ++files;
            for (const std::string &so : srt) {
                // Each sort order gets an entry of its own with the character set named again. A
                // set with 3 orders takes 4 entries and adds 4 to files.
                loc.load(set, so);
                ++files;
            }
        }
    }
    // files restarts at zero in each iteration, so the counter reports one pass over the tree, not
    // the total.
    state.counters["files"] = double(files);
}

BENCHMARK(BM_sortorder_nocase);
BENCHMARK(BM_icu_secondary);
BENCHMARK(BM_sortorder_noaccent);
BENCHMARK(BM_icu_primary);
BENCHMARK(BM_binary_memhilo);
BENCHMARK(BM_binary_memcmp);
BENCHMARK(BM_binary_memcmp_exported);
BENCHMARK(BM_load_tree)->Unit(benchmark::kMillisecond);

}  // namespace
