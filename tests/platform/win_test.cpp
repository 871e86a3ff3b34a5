// The kernel stand-in: handles, waits on several objects, hand-over of sets
// and releases to blocked waiters, semaphore limits, thread ends and
// thread-local storage.  Suites are named WinKernel* so that the
// ThreadSanitizer build picks them out with the thread layer's tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "tbxwin.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Gives threads just started time to block in their waits.  The tests below
// pass either way; the pause makes them test the hand-over to threads that
// are already blocked.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

TEST(WinKernelHandles, BadHandlesFailEverywhere) {
    const win_handle e = win_create_event(1, 1);
    ASSERT_NE(e, 0u);
    ASSERT_EQ(win_close_handle(e), 1);
    const win_handle s = win_create_semaphore(0, 1);
    ASSERT_NE(s, 0u);
    for (const win_handle bad : {win_handle{0}, e, win_handle{12345}, win_handle{e + 1}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(win_wait_one(bad, 0), WIN_WAIT_FAILED);
        EXPECT_EQ(win_set_event(bad), 0);
        EXPECT_EQ(win_close_handle(bad), 0);
        uint32_t code = 1;
        EXPECT_EQ(win_get_exit_code_thread(bad, &code), 0);
        EXPECT_EQ(code, 1u);
    }
    EXPECT_EQ(win_set_event(s), 0);                   // a semaphore is not an event
    EXPECT_EQ(win_release_semaphore(e, 1, nullptr), 0);
    const win_handle two[2] = {s, e};                 // one bad handle fails the whole wait
    EXPECT_EQ(win_wait_any(2, two, 0), WIN_WAIT_FAILED);
    EXPECT_EQ(win_wait_any(0, two, 0), WIN_WAIT_FAILED);
    EXPECT_EQ(win_wait_any(WIN_MAXIMUM_WAIT_OBJECTS + 1, two, 0), WIN_WAIT_FAILED);
    EXPECT_EQ(win_close_handle(s), 1);
}

TEST(WinKernelWait, LowestSignalledIndexWins) {
    const win_handle a = win_create_event(0, 0), b = win_create_event(1, 1), c = win_create_event(0, 1);
    const win_handle all[3] = {a, b, c};
    EXPECT_EQ(win_wait_any(3, all, 0), WIN_WAIT_OBJECT_0 + 1);
    EXPECT_EQ(win_wait_any(3, all, 0), WIN_WAIT_OBJECT_0 + 1);  // manual-reset: still set
    win_reset_event(b);
    EXPECT_EQ(win_wait_any(3, all, 0), WIN_WAIT_OBJECT_0 + 2);
    EXPECT_EQ(win_wait_any(3, all, 0), WIN_WAIT_TIMEOUT);        // c was auto-reset
    for (const win_handle h : all) win_close_handle(h);
}

TEST(WinKernelWait, TimeOutOnTheMonotonicClock) {
    const win_handle e = win_create_event(0, 0);
    const auto start = Clock::now();
    EXPECT_EQ(win_wait_one(e, 80), WIN_WAIT_TIMEOUT);
    const int64_t took = ms_since(start);
    EXPECT_GE(took, 75);
    EXPECT_LT(took, 5000);
    win_close_handle(e);
}

// Two blocked waiters, two sets (or a release of two) in a row before
// either runs: both go, nothing is merged.
TEST(WinKernelWait, SetsAndReleasesAreHandedToBlockedWaiters) {
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);  // 1: auto-reset event set twice; 2: semaphore released by 2
        const win_handle h = n == 1 ? win_create_event(0, 0) : win_create_semaphore(0, 2);
        std::atomic<int> woke{0};
        auto wait = [&] {
            if (win_wait_one(h, 5000) == WIN_WAIT_OBJECT_0) ++woke;
        };
        std::thread a(wait), b(wait);
        settle();
        if (n == 1) {
            EXPECT_EQ(win_set_event(h), 1);
            EXPECT_EQ(win_set_event(h), 1);
        } else {
            int32_t before = -1;
            EXPECT_EQ(win_release_semaphore(h, 2, &before), 1);
            EXPECT_EQ(before, 0);
        }
        a.join();
        b.join();
        EXPECT_EQ(woke.load(), 2);
        EXPECT_EQ(win_wait_one(h, 0), WIN_WAIT_TIMEOUT);  // both units were taken
        win_close_handle(h);
    }
}

TEST(WinKernelSemaphore, Limits) {
    struct Case {
        int n;
        int32_t initial, maximum;
        bool made;
    };
    const Case cases[] = {{1, 0, 1, true}, {2, 3, 3, true}, {3, 0, 0, false}, {4, -1, 2, false}, {5, 3, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        const win_handle s = win_create_semaphore(c.initial, c.maximum);
        EXPECT_EQ(s != 0, c.made);
        if (s) win_close_handle(s);
    }
    const win_handle s = win_create_semaphore(1, 3);
    int32_t before = -1;
    EXPECT_EQ(win_release_semaphore(s, 3, &before), 0);  // 1 + 3 > 3: refused, unchanged
    EXPECT_EQ(before, -1);
    EXPECT_EQ(win_release_semaphore(s, 0, &before), 0);
    EXPECT_EQ(win_release_semaphore(s, 2, &before), 1);
    EXPECT_EQ(before, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(win_wait_one(s, 0), WIN_WAIT_OBJECT_0);
    EXPECT_EQ(win_wait_one(s, 0), WIN_WAIT_TIMEOUT);
    win_close_handle(s);
}

uint32_t wait_then_return(void *arg) {
    win_wait_one(*static_cast<win_handle *>(arg), WIN_INFINITE);
    return 17;
}

TEST(WinKernelThread, ExitCodeAndTermination) {
    win_handle gate = win_create_event(1, 0);
    uint32_t id = 0;
    // 1: the thread returns; 2: it is terminated while it waits.
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        win_reset_event(gate);
        const win_handle t = win_begin_thread(0, wait_then_return, &gate, &id);
        ASSERT_NE(t, 0u);
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, win_current_thread_id());
        uint32_t code = 0;
        EXPECT_EQ(win_get_exit_code_thread(t, &code), 1);
        EXPECT_EQ(code, WIN_STILL_ACTIVE);
        EXPECT_EQ(win_wait_one(t, 20), WIN_WAIT_TIMEOUT);
        if (n == 1) win_set_event(gate);
        if (n == 2) {
            EXPECT_EQ(win_terminate_thread(t, 3), 1);
        }
        EXPECT_EQ(win_wait_one(t, WIN_INFINITE), WIN_WAIT_OBJECT_0);
        EXPECT_EQ(win_get_exit_code_thread(t, &code), 1);
        EXPECT_EQ(code, n == 1 ? 17u : 3u);
        EXPECT_EQ(win_terminate_thread(t, 4), 1);  // already ended: nothing changes
        EXPECT_EQ(win_get_exit_code_thread(t, &code), 1);
        EXPECT_EQ(code, n == 1 ? 17u : 3u);
        EXPECT_EQ(win_close_handle(t), 1);
    }
    win_close_handle(gate);
}

TEST(WinKernelTls, SlotsPerThread) {
    const uint32_t index = win_tls_alloc();
    ASSERT_NE(index, WIN_TLS_OUT_OF_INDEXES);
    int mine = 0, theirs = 0;
    EXPECT_EQ(win_tls_set_value(index, &mine), 1);
    void *seen_first = &mine, *seen_after = nullptr;
    std::thread([&] {
        seen_first = win_tls_get_value(index);
        win_tls_set_value(index, &theirs);
        seen_after = win_tls_get_value(index);
    }).join();
    EXPECT_EQ(seen_first, nullptr);
    EXPECT_EQ(seen_after, &theirs);
    EXPECT_EQ(win_tls_get_value(index), &mine);
    EXPECT_EQ(win_tls_free(index), 1);
    EXPECT_EQ(win_tls_free(index), 0);
    EXPECT_EQ(win_tls_get_value(WIN_TLS_OUT_OF_INDEXES), nullptr);
}

TEST(WinKernelCritsec, ReentrantAndExclusive) {
    win_critsec cs;
    ASSERT_EQ(win_critsec_init(&cs), 1);
    win_critsec_enter(&cs);
    EXPECT_EQ(win_critsec_try_enter(&cs), 1);
    int32_t other = -1;
    std::thread([&] { other = win_critsec_try_enter(&cs); }).join();
    EXPECT_EQ(other, 0);
    win_critsec_leave(&cs);
    win_critsec_leave(&cs);
    std::thread([&] {
        other = win_critsec_try_enter(&cs);
        if (other) win_critsec_leave(&cs);
    }).join();
    EXPECT_EQ(other, 1);
    win_critsec_delete(&cs);
}

}  // namespace
