// Taking and releasing a keln_mutex beside std::recursive_mutex, both
// uncontended, once and nested twice.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "kel_thread.h"

namespace {

// Each iteration takes the lock state.range(0) times and then releases it
// as often: depth 1 is the plain take and release, depth 2 a nested take.
void BM_keln_mutex(benchmark::State &state) {
    const int64_t depth = state.range(0);
    keln_mutex m = nullptr;
    if (keln_create_mutex(&m) != 1) {
        state.SkipWithError("keln_create_mutex failed");
        return;
    }
    for (auto _ : state) {
        for (int64_t i = 0; i < depth; ++i) keln_take_mutex(m);
        for (int64_t i = 0; i < depth; ++i) keln_release_mutex(m);
    }
    keln_delete_mutex(m);
}

void BM_std_recursive_mutex(benchmark::State &state) {
    const int64_t depth = state.range(0);
    std::recursive_mutex m;
    for (auto _ : state) {
        for (int64_t i = 0; i < depth; ++i) m.lock();
        for (int64_t i = 0; i < depth; ++i) m.unlock();
    }
}

// Both must behave alike before anything is timed: the owner takes the lock
// twice, another thread cannot take it until both releases, then can.
template <class TryOther, class Take, class Release>
bool recursive_and_exclusive(TryOther try_other, Take take, Release release) {
    take();
    take();
    const bool held_twice = !try_other();
    release();
    const bool held_once = !try_other();
    release();
    return held_twice && held_once && try_other();
}

bool other_thread(const std::function<bool()> &attempt) {
    bool got = false;
    std::thread([&] { got = attempt(); }).join();
    return got;
}

bool peers_agree() {
    keln_mutex m = nullptr;
    if (keln_create_mutex(&m) != 1) return false;
    const bool ours = recursive_and_exclusive(
        [&] {
            return other_thread([&] {
                if (keln_try_mutex(m) != 1) return false;
                keln_release_mutex(m);
                return true;
            });
        },
        [&] { keln_take_mutex(m); }, [&] { keln_release_mutex(m); });
    keln_delete_mutex(m);
    std::recursive_mutex r;
    const bool peer = recursive_and_exclusive(
        [&] {
            return other_thread([&] {
                if (!r.try_lock()) return false;
                r.unlock();
                return true;
            });
        },
        [&] { r.lock(); }, [&] { r.unlock(); });
    return ours && peer;
}

const bool kChecked = [] {
    if (!peers_agree()) {
        std::fprintf(stderr, "thrd_bench: keln_mutex and std::recursive_mutex do not behave alike\n");
        std::exit(1);
    }
    return true;
}();

}  // namespace

BENCHMARK(BM_keln_mutex)->Arg(1)->Arg(2);
BENCHMARK(BM_std_recursive_mutex)->Arg(1)->Arg(2);
