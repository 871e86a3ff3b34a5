// The thread layer: mutexes, events, semaphores, threads and their exit
// codes, identities, thread-local keys, condition variables and the
// coroutine mode.  Every suite is named Thrd* so that the ThreadSanitizer
// build can pick these tests out.
//
// Timing checks use short lower bounds and generous upper bounds so that a
// loaded machine (or a sanitizer) does not make them fail.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kel_thread.h"
#include "nt_thrd_rec.h"
#include "tbxintl.h"
#include "tbxwin.h"

namespace {

using Clock = std::chrono::steady_clock;

// Serves both as a polling deadline and, in later tests, as the timeout passed to
// keln_waitfor_event, so it has that parameter's type.
constexpr int32_t kSlow_ms = 5000;  // upper bound for anything that should be prompt

// The cast truncates towards zero, so 49.9 ms reads as 49 and a lower-bound check cannot pass on a
// rounded-up value.
int64_t ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls `pred` until it holds or kSlow_ms pass.
bool eventually(const std::function<bool()> &pred) {
    const auto start = Clock::now();
    // The predicate runs before the clock is read, so a condition that already holds returns
    // without a sleep. The limit is checked between calls: a predicate that blocks makes the whole
    // wait longer.
    while (!pred()) {
        if (ms_since(start) > kSlow_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs a callable on a thread of the layer.
using Body = std::function<uint32_t()>;

// The thread gets a pointer to the Body, not a copy, so the Body and whatever it captures by
// reference must live until the call has returned.
uint32_t run_body(void *arg) { return (*static_cast<Body *>(arg))(); }

keln_thread start(Body &body, uint32_t stack_size_bytes = 0) {
    keln_thread t = nullptr;
    // EXPECT rather than ASSERT, because an ASSERT needs a function returning void. After a
    // failure the caller gets whatever create left in `t`.
    EXPECT_EQ(keln_create_thread_ex(&t, run_body, &body, stack_size_bytes), 1);
    return t;
}

// Joins and releases a thread.
void finish(keln_thread t) {
    EXPECT_EQ(keln_join_thread(t), 1);
    // Detaching gives up the handle, so `t` must not be used after this; read an exit code between
    // the join and the detach.
    EXPECT_EQ(keln_detach_thread(t), 1);
}

uint32_t exit_code_of(keln_thread t) {
    // Starts at a value that no test expects, so a query that stores nothing cannot pass for exit
    // code 0.
    uint32_t code = 0xDEADu;
    EXPECT_EQ(win_get_exit_code_thread(t->thread, &code), 1);
    return code;
}

// Ties the handle to a scope. A thread that still uses the event must be joined before the scope
// ends, or the event must live elsewhere, as it does in Leftover.
struct Event {
    explicit Event(int32_t kind = KELN_EVENT_AUTO_RESET) { EXPECT_EQ(keln_create_event_ex(&e, kind), 1); }
    ~Event() { EXPECT_EQ(keln_delete_event(e), 1); }
    keln_event e = nullptr;
};

// --- mutexes -----------------------------------------------------------------------

TEST(ThrdMutex, TakenTwiceMustBeReleasedTwiceBeforeAnotherThreadGetsIt) {
    keln_mutex m = nullptr;
    ASSERT_EQ(keln_create_mutex(&m), 1);
    // Probes from a fresh thread, because the owner's own try would succeed. A successful probe
    // releases again, so it leaves the mutex as it found it, and the join makes `got` ready to
    // read.
    auto other_try = [&] {
        int32_t got = -1;
        std::thread([&] {
            got = keln_try_mutex(m);
            if (got == 1) keln_release_mutex(m);
        }).join();
        return got;
    };
    // The hold count goes 1, 2, then 1 and 0 with the two releases; the probes in between must see
    // 0, 0 and finally 1.
    EXPECT_EQ(keln_take_mutex(m), 1);
    EXPECT_EQ(keln_try_mutex(m), 1);  // the owner takes it again without waiting
    EXPECT_EQ(other_try(), 0);
    EXPECT_EQ(keln_release_mutex(m), 1);
    EXPECT_EQ(other_try(), 0);  // still held once
    EXPECT_EQ(keln_release_mutex(m), 1);
    EXPECT_EQ(other_try(), 1);
    EXPECT_EQ(keln_delete_mutex(m), 1);
}

TEST(ThrdMutex, TakeWaitsForTheOwner) {
    keln_mutex m = nullptr;
    ASSERT_EQ(keln_create_mutex(&m), 1);
    std::atomic<bool> taken{false};
    keln_take_mutex(m);
    std::thread other([&] {
        keln_take_mutex(m);
        taken = true;
        keln_release_mutex(m);
    });
    // Gives the other thread time to reach its take. If it starts late, `taken` is still false, so
    // a slow machine does not fail the check.
    pause_ms(50);
    EXPECT_FALSE(taken.load());
    keln_release_mutex(m);
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(keln_delete_mutex(m), 1);
}

// Threads that take the mutex nested twice around a plain counter, always
// contending: a lost wake-up would hang the test, a take that does not
// exclude would lose increments (and the ThreadSanitizer build reports the
// race on the counter).
TEST(ThrdMutex, ContendedNestedTakesExcludeAndWakeEveryWaiter) {
    keln_mutex m = nullptr;
    ASSERT_EQ(keln_create_mutex(&m), 1);
    // Two increments per round: 2 * 4 * 20000 = 160000 is the final count.
    constexpr int kThreads = 4, kRounds = 20000;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                keln_take_mutex(m);
                keln_take_mutex(m);
                ++counter;
                keln_release_mutex(m);
                // This increment runs after the inner release, at depth one. It is what shows that
                // one release of a double take still excludes the other threads.
                ++counter;
                keln_release_mutex(m);
            }
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(counter, int64_t(2) * kThreads * kRounds);
    // A round that left a hold behind would make this try return 0, since the threads that could
    // own it have ended.
    EXPECT_EQ(keln_try_mutex(m), 1);  // left free
    EXPECT_EQ(keln_release_mutex(m), 1);
    EXPECT_EQ(keln_delete_mutex(m), 1);
}

// A release by a thread that does not own the mutex leaves it as it was.
TEST(ThrdMutex, ReleaseByAnotherThreadChangesNothing) {
    keln_mutex m = nullptr;
    ASSERT_EQ(keln_create_mutex(&m), 1);
    keln_take_mutex(m);
    int32_t released = -1, got = -1;
    std::thread([&] {
        // The call reports 1 although it releases nothing, so its result does not tell a caller
        // whether it owned the mutex. The try that follows on the same thread does.
        released = keln_release_mutex(m);
        got = keln_try_mutex(m);
    }).join();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(got, 0);  // still the first thread's
    // One release must be enough: the foreign call changed neither the owner nor its count. The
    // next thread proves the mutex is now free.
    EXPECT_EQ(keln_release_mutex(m), 1);
    std::thread([&] {
        got = keln_try_mutex(m);
        if (got == 1) keln_release_mutex(m);
    }).join();
    EXPECT_EQ(got, 1);
    EXPECT_EQ(keln_delete_mutex(m), 1);
}

TEST(ThrdMutex, CreateWithoutMemoryAndDeleteOfNull) {
    // The variable's own address is a handy non-null value; it is compared, not dereferenced.
    keln_mutex m = reinterpret_cast<keln_mutex>(&m);  // a marker that must survive
    const keln_mutex marker = m;
    // Armed directly before the call under test, so that no other allocation uses up the fault.
    intl_fault_fail_nth(1);
    EXPECT_EQ(keln_create_mutex(&m), 0);
    EXPECT_EQ(m, marker);
    EXPECT_EQ(keln_delete_mutex(nullptr), 0);
}

// --- events ----------------------------------------------------------------------------

TEST(ThrdEvent, TimeOuts) {
    struct Case {
        int n;
        int32_t kind;
        bool set_first;
        int32_t timeout_ms;
        int32_t want;
        int64_t at_least_ms;  // elapsed, lower bound
    };
    // Cases 1 to 4 let an unset event run out of time, at once or after 60 ms; the lower bound of
    // 50 leaves 10 ms for clock granularity. Cases 6 and 7 wait without limit, so they must be set
    // first or the test would hang.
    const Case cases[] = {
        {1, KELN_EVENT_AUTO_RESET, false, 0, PV_TIMED_OUT, 0},
        {2, 0, false, 0, PV_TIMED_OUT, 0},
        {3, KELN_EVENT_AUTO_RESET, false, 60, PV_TIMED_OUT, 50},
        {4, 0, false, 60, PV_TIMED_OUT, 50},
        {5, KELN_EVENT_AUTO_RESET, true, 0, 1, 0},
        {6, 0, true, KELN_WAIT_FOREVER, 1, 0},
        {7, KELN_EVENT_AUTO_RESET, true, -1, 1, 0},  // 0xFFFFFFFF: without limit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Event ev(c.kind);
        if (c.set_first) {
            EXPECT_EQ(keln_signal_event(ev.e), 1);
        }
        // The clock starts after the signal, so just the wait is measured.
        const auto start = Clock::now();
        EXPECT_EQ(keln_waitfor_event(ev.e, c.timeout_ms), c.want);
        const int64_t took = ms_since(start);
        EXPECT_GE(took, c.at_least_ms);
        EXPECT_LT(took, kSlow_ms);
    }
}

TEST(ThrdEvent, WaitWithoutLimitEndsWhenAnotherThreadSignals) {
    Event ev;
    // 2 stands for "no result yet"; the wait's result overwrites it. It is atomic because the main
    // thread reads it while the waiter runs.
    std::atomic<int32_t> got{2};
    std::thread waiter([&] { got = keln_waitfor_event(ev.e, KELN_WAIT_FOREVER); });
    pause_ms(30);
    EXPECT_EQ(got.load(), 2);  // still waiting
    EXPECT_EQ(keln_signal_event(ev.e), 1);
    waiter.join();
    EXPECT_EQ(got.load(), 1);
    EXPECT_EQ(keln_waitfor_event(ev.e, 0), PV_TIMED_OUT);  // auto-reset: consumed
}

// Two waiters; one signal.  An auto-reset event lets exactly one through, a
// manual-reset event both, and stays set until it is reset.
TEST(ThrdEvent, AutoResetReleasesOneWaiterManualResetReleasesAll) {
    for (const int32_t kind : {KELN_EVENT_AUTO_RESET, 0}) {
        SCOPED_TRACE(kind);
        Event ev(kind);
        std::atomic<int> released{0};
        auto wait = [&] {
            if (keln_waitfor_event(ev.e, KELN_WAIT_FOREVER) == 1) ++released;
        };
        std::thread a(wait), b(wait);
        // No need to know that the waiters are already blocked: the event stays set until a waiter
        // consumes it (auto-reset) or it is reset (manual-reset), so a late starter still finds
        // it.
        EXPECT_EQ(keln_signal_event(ev.e), 1);
        if (kind == KELN_EVENT_AUTO_RESET) {
            EXPECT_TRUE(eventually([&] { return released == 1; }));
            // Time for the second waiter to slip through wrongly before the count is checked
            // again.
            pause_ms(50);
            EXPECT_EQ(released.load(), 1);
            // Sent after the first signal is known to be consumed. Signalling an auto-reset event
            // that is still set adds nothing, so two early signals could free one waiter and leave
            // the other join hanging.
            EXPECT_EQ(keln_signal_event(ev.e), 1);
            EXPECT_TRUE(eventually([&] { return released == 2; }));
            EXPECT_EQ(keln_waitfor_event(ev.e, 0), PV_TIMED_OUT);
        } else {
            EXPECT_TRUE(eventually([&] { return released == 2; }));
            EXPECT_EQ(keln_waitfor_event(ev.e, 0), 1);  // still set
            // Comes after both waiters are through; an earlier reset could leave one of them
            // blocked and the join below would not return.
            EXPECT_EQ(keln_reset_event(ev.e), 1);
            EXPECT_EQ(keln_waitfor_event(ev.e, 0), PV_TIMED_OUT);
        }
        a.join();
        b.join();
    }
}

TEST(ThrdEvent, CreateFailuresLeaveTheHandleUntouched) {
    // 1: no memory for the box; 2: the kernel refuses the event.
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        keln_event e = reinterpret_cast<keln_event>(&e);
        const keln_event marker = e;
        if (n == 1) intl_fault_fail_nth(1);
        if (n == 2) win_fault_fail_nth(1);
        EXPECT_EQ(keln_create_event(&e), 0);
        // Events, mutexes, conditions and keys leave the caller's variable alone on failure,
        // whereas semaphores and threads set it to null. Callers that test the handle instead of
        // the result depend on which one they use.
        EXPECT_EQ(e, marker);
    }
}

TEST(ThrdEvent, FailedKernelCallsAreReported) {
    keln_event e = nullptr;
    ASSERT_EQ(keln_create_event(&e), 1);
    ASSERT_EQ(win_close_handle(e->event), 1);  // the kernel object goes behind the box's back
    // A failed wait gives 0, where the time-out tests expect PV_TIMED_OUT, so callers can tell the
    // two apart.
    EXPECT_EQ(keln_waitfor_event(e, 0), 0);
    EXPECT_EQ(keln_signal_event(e), 0);
    EXPECT_EQ(keln_reset_event(e), 0);
    EXPECT_EQ(keln_delete_event(e), 0);  // closing fails: the box stays
    // The failed delete kept the box, so the test has to free it itself.
    keln_free(e);
    EXPECT_EQ(keln_delete_event(nullptr), 0);
}

// --- semaphores --------------------------------------------------------------------------

TEST(ThrdSem, CountUpToTheMaximum) {
    keln_sem s = nullptr;
    ASSERT_EQ(keln_create_sem(&s, 2), 1);
    // Polls with 1 ms, not 0: for a semaphore 0 means wait without limit, as
    // BlockingWaitEndsOnRelease uses it, while for an event 0 returns at once.
    EXPECT_EQ(keln_waitfor_sem(s, 1), PV_TIMED_OUT);  // starts at 0
    EXPECT_EQ(keln_release_sem(s), 1);
    EXPECT_EQ(keln_release_sem(s), 1);
    // Two units are in, so the third release must fail and leave the count at 2; the two
    // successful waits and the time-out below count them back out.
    EXPECT_EQ(keln_release_sem(s), 0);  // at its maximum
    EXPECT_EQ(keln_waitfor_sem(s, 1), 1);
    EXPECT_EQ(keln_waitfor_sem(s, 1), 1);
    EXPECT_EQ(keln_waitfor_sem(s, 1), PV_TIMED_OUT);  // the refused release added nothing
    EXPECT_EQ(keln_delete_sem(s), 1);
}

TEST(ThrdSem, BlockingWaitEndsOnRelease) {
    keln_sem s = nullptr;
    ASSERT_EQ(keln_create_sem(&s, 1), 1);
    std::atomic<int32_t> got{2};
    // 0 is the wait without limit here. Swapping in an event-style timeout would change what is
    // tested.
    std::thread waiter([&] { got = keln_waitfor_sem(s, 0); });
    pause_ms(30);
    EXPECT_EQ(got.load(), 2);
    EXPECT_EQ(keln_release_sem(s), 1);
    waiter.join();
    EXPECT_EQ(got.load(), 1);
    EXPECT_EQ(keln_waitfor_sem(s, 1), PV_TIMED_OUT);
    EXPECT_EQ(keln_delete_sem(s), 1);
}

TEST(ThrdSem, CreateFailuresStoreNull) {
    struct Case {
        int n;
        int32_t max_count;
        int fault;  // 0 none, 1 memory, 2 kernel
    };
    // Cases 1 and 2 are refused for their maximum alone, 0 and -5. Cases 3 and 4 use a valid
    // maximum of 4, so that the injected fault is the reason for the failure.
    const Case cases[] = {{1, 0, 0}, {2, -5, 0}, {3, 4, 1}, {4, 4, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        // Starts non-null so that the null found afterwards must have been stored by the failed
        // create.
        keln_sem s = reinterpret_cast<keln_sem>(&s);
        if (c.fault == 1) intl_fault_fail_nth(1);
        if (c.fault == 2) win_fault_fail_nth(1);
        EXPECT_EQ(keln_create_sem(&s, c.max_count), 0);
        EXPECT_EQ(s, nullptr);
    }
}

// --- threads ---------------------------------------------------------------------------------

// Sets a flag when the thread's stack is unwound past it.
struct Unwound {
    explicit Unwound(std::atomic<bool> &flag) : flag_(flag) {}
    // Runs on an ordinary return as well as on an exit or a termination, so a test can expect the
    // flag however its thread ended.
    ~Unwound() { flag_ = true; }
    std::atomic<bool> &flag_;
};

TEST(ThrdThread, ExitCodes) {
    struct Case {
        int n;
        int how;  // 0 return, 1 keln_exit_thread with a status, 2 with null
        uint32_t want;
    };
    // Case 4 returns 0xFFFFFFF0 to show that the full 32 bits come back, with the high bit set.
    // Case 3 exits with a null status, which must read as 0.
    const Case cases[] = {{1, 0, 7}, {2, 1, 42}, {3, 2, 0}, {4, 0, 0xFFFFFFF0u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        std::atomic<bool> unwound{false}, ran_past_exit{false};
        Body body = [&]() -> uint32_t {
            Unwound guard(unwound);
            if (c.how == 1) {
                const uint32_t status = 42;
                keln_exit_thread(&status);
            }
            if (c.how == 2) keln_exit_thread(nullptr);
            // With `how` 1 or 2 this line is reached only if keln_exit_thread returned, and then
            // it sets the flag. For a plain return it stores false.
            ran_past_exit = c.how != 0;
            return c.want;
        };
        keln_thread t = start(body);
        ASSERT_NE(t, nullptr);
        // The thread already runs once it is created; other tests here never call this and their
        // bodies still execute. The call just has to succeed.
        EXPECT_EQ(keln_start_thread(t), 1);
        EXPECT_EQ(keln_join_thread(t), 1);
        EXPECT_EQ(keln_join_thread(t), 1);  // the handle stays valid
        // Read before the detach, because it needs the handle inside `t`.
        EXPECT_EQ(exit_code_of(t), c.want);
        EXPECT_TRUE(unwound.load());
        EXPECT_FALSE(ran_past_exit.load());
        EXPECT_EQ(keln_detach_thread(t), 1);
    }
}

TEST(ThrdThread, StackSize) {
    struct Case {
        int n;
        uint32_t requested;
        size_t at_least;
    };
    // 1 MiB and 3 MiB must be granted in full. A request of 1 byte, too small for a real stack,
    // must still give a thread that runs.
    const Case cases[] = {{1, 1u << 20, 1u << 20}, {2, 3u << 20, 3u << 20}, {3, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        size_t got = 0;
        Body body = [&]() -> uint32_t {
            pthread_attr_t attr;
            // A GNU extension that reads the attributes of a running thread. If it fails, `got`
            // stays 0 and the size check fails instead of passing unnoticed. A filled `attr` has
            // to be destroyed.
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstacksize(&attr, &got);
                pthread_attr_destroy(&attr);
            }
            return 0;
        };
        // Joins before `got` is read and before `body` goes out of scope.
        finish(start(body, c.requested));
        EXPECT_GE(got, c.at_least);
    }
}

TEST(ThrdThread, CreateFailuresStoreNull) {
    Body body = [] { return 0u; };
    for (int n = 1; n <= 2; ++n) {  // 1: no memory, 2: the kernel refuses
        SCOPED_TRACE(n);
        keln_thread t = reinterpret_cast<keln_thread>(&t);
        if (n == 1) intl_fault_fail_nth(1);
        if (n == 2) win_fault_fail_nth(1);
        // No thread comes into being, so there is nothing to join or detach afterwards.
        EXPECT_EQ(keln_create_thread(&t, run_body, &body), 0);
        EXPECT_EQ(t, nullptr);
    }
}

// The state a thread released early may still touch after the test has seen
// it finish; kept until the process ends.
struct Leftover {
    Event go, done;
    std::atomic<bool> started{false};
    Body body;
};

Leftover &leftover() {
    // The vector holds pointers so that a Leftover keeps its address when the vector grows;
    // running threads hold references to it.
    static std::vector<std::unique_ptr<Leftover>> all;
    all.push_back(std::make_unique<Leftover>());
    return *all.back();
}

TEST(ThrdThread, DetachedThreadRunsOn) {
    Leftover &st = leftover();
    // Captures `st` and no locals, because after the detach nothing makes the test wait for the
    // thread to leave this body.
    st.body = [&st]() -> uint32_t {
        keln_waitfor_event(st.go.e, KELN_WAIT_FOREVER);
        keln_signal_event(st.done.e);
        return 0;
    };
    keln_thread t = start(st.body);
    // Happens while the thread cannot have got past `go`, so the handle is given up on a thread
    // that is still running. `done` then shows that it carried on.
    EXPECT_EQ(keln_detach_thread(t), 1);
    EXPECT_EQ(keln_signal_event(st.go.e), 1);
    EXPECT_EQ(keln_waitfor_event(st.done.e, kSlow_ms), 1);
}

TEST(ThrdThread, KillLetsAThreadThatEndsInTimeFinish) {
    Body body = []() -> uint32_t {
        pause_ms(50);
        return 9;
    };
    keln_thread t = start(body);
    // The kill first gives the thread time to end. This body needs about 50 ms, so it finishes by
    // itself and its 9 is kept.
    EXPECT_EQ(keln_kill_thread(t), 1);
    EXPECT_EQ(keln_join_thread(t), 1);
    EXPECT_EQ(exit_code_of(t), 9u);  // its own status, not the termination's 0
    EXPECT_EQ(keln_detach_thread(t), 1);
}

TEST(ThrdThread, KillTerminatesAThreadStillRunningAfterASecond) {
    Event never;
    std::atomic<bool> unwound{false}, woke{false};
    Body body = [&]() -> uint32_t {
        Unwound guard(unwound);
        keln_waitfor_event(never.e, KELN_WAIT_FOREVER);
        woke = true;
        return 5;
    };
    keln_thread t = start(body);
    const auto begin = Clock::now();
    EXPECT_EQ(keln_kill_thread(t), 1);
    // Half the grace period the test name speaks of: enough to show that the kill waited first,
    // with room for timing slack.
    EXPECT_GE(ms_since(begin), 500);
    EXPECT_EQ(keln_join_thread(t), 1);
    // The exit code is 0, not the body's 5. The guard's destructor ran although the wait never
    // returned, so a killed thread still has its stack unwound.
    EXPECT_EQ(exit_code_of(t), 0u);
    EXPECT_TRUE(unwound.load());
    EXPECT_FALSE(woke.load());
    EXPECT_EQ(keln_detach_thread(t), 1);
}

TEST(ThrdThread, KillReportsAFailedWait) {
    Body body = [] { return 0u; };
    keln_thread t = start(body);
    // The thread must be over before its handle is closed, since `body` is a local and no later
    // join is possible.
    ASSERT_EQ(keln_join_thread(t), 1);
    ASSERT_EQ(win_close_handle(t->thread), 1);  // nothing left to wait for
    EXPECT_EQ(keln_kill_thread(t), 0);
    // Frees the box directly, because the kernel handle inside it is already closed.
    keln_free(t);
}

TEST(ThrdThread, CancelEndsTheThreadAndReleasesTheHandle) {
    // 1: a thread blocked in a wait; 2: a thread spinning on keln_yield.
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        Leftover &st = leftover();  // `go` is never set; `done` is set by the unwinding
        // `n` is captured by value because the thread may outlive this loop iteration; `st` may be
        // captured by reference because a Leftover is kept until the process ends.
        st.body = [&st, n]() -> uint32_t {
            struct OnExit {
                keln_event e;
                ~OnExit() { keln_signal_event(e); }
            } on_exit{st.done.e};
            st.started = true;
            if (n == 1) keln_waitfor_event(st.go.e, KELN_WAIT_FOREVER);
            // The body has no way out of its own, so `done` can be signalled only by the
            // unwinding. For case 2 the cancel must therefore take effect in this loop.
            for (;;) keln_yield();
        };
        keln_thread t = start(st.body);
        // Once `started` is set, `on_exit` has been constructed. Cancelling earlier could end the
        // thread before there was anything to signal `done`.
        ASSERT_TRUE(eventually([&] { return st.started.load(); }));
        // The cancel also releases the handle, so no join or detach follows; `t` must not be used
        // again.
        EXPECT_EQ(keln_cancel_thread(t), 1);
        EXPECT_EQ(keln_waitfor_event(st.done.e, kSlow_ms), 1);
    }
}

TEST(ThrdThread, PriorityMapsToTheKernelLevels) {
    Event go;
    Body body = [&]() -> uint32_t { return static_cast<uint32_t>(keln_waitfor_event(go.e, KELN_WAIT_FOREVER)); };
    keln_thread t = start(body);
    // Indexed by the layer's priority: 0 to 2 give -15, 7 to 9 give 0, 12 and 13 give 2, 14 and 15
    // give 15. The thread stays blocked on `go` so that it is alive for the checks.
    const int32_t want[16] = {-15, -15, -15, -2, -2, -1, -1, 0, 0, 0, 1, 1, 2, 2, 15, 15};
    for (int32_t p = 0; p < 16; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(keln_set_priority(t, p), 1);
        EXPECT_EQ(win_get_thread_priority(t->thread), want[p]);
    }
    // 12 maps to 2, which differs from the normal level 0, so a refused call that reset the
    // priority would be noticed.
    EXPECT_EQ(keln_set_priority(t, 12), 1);
    for (const int32_t bad : {-1, 16, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(keln_set_priority(t, bad), 0);
        EXPECT_EQ(win_get_thread_priority(t->thread), WIN_THREAD_PRIORITY_HIGHEST);  // unchanged
    }
    EXPECT_EQ(keln_set_priority(t, 7), 1);
    EXPECT_EQ(win_get_thread_priority(t->thread), WIN_THREAD_PRIORITY_NORMAL);
    // Must come before finish(), whose join would otherwise wait on a blocked thread.
    keln_signal_event(go.e);
    finish(t);
}

TEST(ThrdThread, StackPointerOfTheCallingThreadOnly) {
    Event go;
    keln_thread t = nullptr;
    uint64_t sp = 0, local_addr = 0;
    Body body = [&]() -> uint32_t {
        keln_waitfor_event(go.e, KELN_WAIT_FOREVER);  // until `t` is stored
        int local = 0;
        local_addr = reinterpret_cast<uintptr_t>(&local);
        sp = keln_getsp(t);
        return 0;
    };
    // The body reads `t` through a reference. The event is signalled after this store, which
    // orders the store before that read.
    t = start(body);
    EXPECT_EQ(keln_getsp(t), 0u);  // another thread's registers are not readable
    keln_signal_event(go.e);
    finish(t);
    ASSERT_NE(sp, 0u);
    // Both values are unsigned, so the smaller is taken from the larger to avoid wrapping. Stack
    // growth may put either one higher.
    const uint64_t distance = sp > local_addr ? sp - local_addr : local_addr - sp;
    EXPECT_LT(distance, 64u * 1024u);  // on the thread's own stack
}

TEST(ThrdThread, CancelStateAndYieldDoNothing) {
    EXPECT_EQ(keln_set_cancelstate(), 1);
    // Has no result to check; on a thread that nobody has cancelled it simply has to return.
    keln_yield();
}

// --- thread identities ----------------------------------------------------------------------------

TEST(ThrdIdentity, EachThreadHasItsOwn) {
    const uint32_t mine = keln_thread_id();
    // 0 is what keln_get_default_tid writes, so a real thread must not have it.
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(keln_thread_id(), mine);
    uint32_t theirs = 0;
    std::thread([&] { theirs = keln_thread_id(); }).join();
    EXPECT_NE(theirs, 0u);
    EXPECT_EQ(keln_thread_equal(mine, mine), 1);
    EXPECT_EQ(keln_thread_equal(mine, theirs), 0);
}

TEST(ThrdIdentity, GetTidWritesFourBytes) {
    struct Case {
        int n;
        bool default_tid;
        int32_t buffer_len;
        bool with_len;
        int32_t want;
    };
    // The limit is 4 bytes: 3 and -1 are refused, 4 and 8 accepted. Case 3 also leaves out the
    // length pointer, which is optional.
    const Case cases[] = {
        {1, false, 3, true, 0}, {2, false, 4, true, 1}, {3, false, 8, false, 1},
        {4, true, 3, true, 0},  {5, true, 4, true, 1},  {6, false, -1, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        unsigned char buf[8];
        // A known fill shows which bytes were written; -7 does the same for the length.
        std::memset(buf, 0xAA, sizeof buf);
        int32_t len = -7;
        int32_t *len_p = c.with_len ? &len : nullptr;
        const int32_t got = c.default_tid ? keln_get_default_tid(buf, c.buffer_len, len_p)
                                          : keln_get_tid(buf, c.buffer_len, len_p);
        EXPECT_EQ(got, c.want);
        // A refusal must leave both the buffer and the length untouched.
        if (c.want == 0) {
            for (unsigned char b : buf) EXPECT_EQ(b, 0xAA);
            EXPECT_EQ(len, -7);
            continue;
        }
        uint32_t id = 0;
        std::memcpy(&id, buf, 4);
        EXPECT_EQ(id, c.default_tid ? 0u : keln_thread_id());
        // Even with 8 bytes on offer, the last four keep their fill.
        for (int i = 4; i < 8; ++i) EXPECT_EQ(buf[i], 0xAA);
        EXPECT_EQ(len, c.with_len ? 4 : -7);
    }
}

// --- thread-local keys -------------------------------------------------------------------------------

TEST(ThrdKey, ValuesArePerThread) {
    keln_key key = 0;
    ASSERT_EQ(keln_create_key(&key), 1);
    int a = 0, b = 0;
    // `seen_b` starts non-null, so the null expected below must come from the key.
    void *seen_a = nullptr, *seen_b = &b, *seen_b_after = nullptr;
    Event a_set, b_checked;
    std::thread ta([&] {
        // The events force the order: a stores its value, b finds null and stores its own, then a
        // reads again and must still see &a.
        keln_set_threaduserdata(key, &a);
        keln_signal_event(a_set.e);
        keln_waitfor_event(b_checked.e, KELN_WAIT_FOREVER);  // b sets its own meanwhile
        seen_a = keln_get_threaduserdata(key);
    });
    std::thread tb([&] {
        keln_waitfor_event(a_set.e, KELN_WAIT_FOREVER);
        seen_b = keln_get_threaduserdata(key);  // a's value is not b's
        EXPECT_EQ(keln_set_threaduserdata(key, &b), 1);
        seen_b_after = keln_get_threaduserdata(key);
        keln_signal_event(b_checked.e);
    });
    ta.join();
    tb.join();
    EXPECT_EQ(seen_a, &a);
    EXPECT_EQ(seen_b, nullptr);
    EXPECT_EQ(seen_b_after, &b);
    EXPECT_EQ(keln_get_threaduserdata(key), nullptr);  // never set on this thread
    EXPECT_EQ(keln_drop_key(key), 1);
    // The key is gone after the first drop, so a second drop and a later set both report 0.
    EXPECT_EQ(keln_drop_key(key), 0);
    EXPECT_EQ(keln_set_threaduserdata(key, &a), 0);
}

TEST(ThrdKey, CreateWhenTheKernelHasNoneLeft) {
    keln_key key = 0x1234;
    win_fault_fail_nth(1);
    EXPECT_EQ(keln_create_key(&key), 0);
    EXPECT_EQ(key, 0x1234u);
}

// --- condition variables -----------------------------------------------------------------------------

// A condition, its mutex and waiter threads that count their arrivals and
// releases under the mutex; each waiter also signals `returned`.
class ThrdCond : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(keln_create_cond(&cond_), 1);
        ASSERT_EQ(keln_create_mutex(&mutex_), 1);
        // A maximum of 64 is far above the four waiters a test adds at most, so a waiter's release
        // is not refused.
        ASSERT_EQ(keln_create_sem(&returned_, 64), 1);
    }
    void TearDown() override {
        // Joins first, because the waiters use the mutex and the semaphore up to their last step.
        // A test must therefore release each waiter it added, or this join hangs.
        for (auto &t : threads_) t.join();
        EXPECT_EQ(keln_delete_cond(cond_), 1);
        EXPECT_EQ(keln_delete_mutex(mutex_), 1);
        EXPECT_EQ(keln_delete_sem(returned_), 1);
    }

    void add_waiter() {
        threads_.emplace_back([this] {
            keln_take_mutex(mutex_);
            // Counted under the mutex, which this thread gives up next inside the wait. Whoever
            // reads the new count under the mutex therefore knows that the waiter is already
            // waiting.
            ++arrived_;
            EXPECT_EQ(keln_wait_cond(cond_, mutex_), 1);
            ++released_;  // under the mutex, taken again by the wait
            keln_release_mutex(mutex_);
            // Comes after `released_` is counted, so a test that takes this unit finds the count
            // up to date.
            keln_release_sem(returned_);
        });
    }
    // Takes a reference so that the counter is read under the mutex, not when the argument is
    // evaluated.
    int read(const int &counter) {
        keln_take_mutex(mutex_);
        const int v = counter;
        keln_release_mutex(mutex_);
        return v;
    }
    // Waits until `n` waiters are inside keln_wait_cond.
    bool arrived(int n) {
        return eventually([&] { return read(arrived_) == n; });
    }
    // Takes `n` "returned" units, each within the slow bound.
    bool returned(int n) {
        for (int i = 0; i < n; ++i)
            if (!eventually([&] { return keln_waitfor_sem(returned_, 1) == 1; })) return false;
        return true;
    }
    // True when no further waiter returns within `ms`.
    bool none_returns_within(int ms) {
        pause_ms(ms);
        // A unit found here is consumed by the check, so a failure also shifts later returned()
        // counts.
        return keln_waitfor_sem(returned_, 1) == PV_TIMED_OUT;
    }

    keln_cond cond_ = nullptr;
    keln_mutex mutex_ = nullptr;
    keln_sem returned_ = nullptr;
    // Plain ints, guarded by `mutex_`; use read() from the test thread while waiters may run.
    int arrived_ = 0, released_ = 0;
    std::vector<std::thread> threads_;
};

TEST_F(ThrdCond, SignalReleasesOneWaiter) {
    add_waiter();
    add_waiter();
    ASSERT_TRUE(arrived(2));
    EXPECT_EQ(keln_signal_cond(cond_), 1);
    EXPECT_TRUE(returned(1));
    EXPECT_TRUE(none_returns_within(60));
    EXPECT_EQ(read(released_), 1);
    // Also frees the second waiter, which TearDown has to join.
    EXPECT_EQ(keln_signal_cond(cond_), 1);
    EXPECT_TRUE(returned(1));
}

TEST_F(ThrdCond, TwoSignalsBeforeEitherWaiterRunsReleaseBoth) {
    add_waiter();
    add_waiter();
    ASSERT_TRUE(arrived(2));
    // A woken waiter needs this mutex before its wait can return. With it held, the second signal
    // must pick the other waiter and not be spent on the one already woken.
    keln_take_mutex(mutex_);  // neither can return before both signals are in
    EXPECT_EQ(keln_signal_cond(cond_), 1);
    EXPECT_EQ(keln_signal_cond(cond_), 1);
    keln_release_mutex(mutex_);
    EXPECT_TRUE(returned(2));
}

TEST_F(ThrdCond, BroadcastReleasesTheWaitersOfThatMomentOnly) {
    for (int i = 0; i < 3; ++i) add_waiter();
    ASSERT_TRUE(arrived(3));
    EXPECT_EQ(keln_broadcast_cond(cond_), 1);
    EXPECT_TRUE(returned(3));
    // A later wait waits again until it is signalled.
    add_waiter();
    // `arrived_` is a running total: the three released waiters plus the new one make 4.
    ASSERT_TRUE(arrived(4));
    EXPECT_TRUE(none_returns_within(100));
    EXPECT_EQ(keln_signal_cond(cond_), 1);
    EXPECT_TRUE(returned(1));
    EXPECT_EQ(read(released_), 4);
}

TEST_F(ThrdCond, SignalAndBroadcastWithoutWaitersAreNotKept) {
    // Both report success with nobody waiting, and the next wait must not find them stored.
    EXPECT_EQ(keln_signal_cond(cond_), 1);
    EXPECT_EQ(keln_broadcast_cond(cond_), 1);
    add_waiter();
    ASSERT_TRUE(arrived(1));
    EXPECT_TRUE(none_returns_within(100));
    EXPECT_EQ(keln_broadcast_cond(cond_), 1);
    EXPECT_TRUE(returned(1));
}

// Threads take turns through one condition: two by signal, three by
// broadcast (a signal could reach the wrong one of three).  A lost or stolen
// wake-up stops the round and the test never ends.
TEST_F(ThrdCond, ThreadsTakeTurns) {
    struct Case {
        int n;
        int threads;
        bool broadcast;
    };
    const Case cases[] = {{1, 2, false}, {2, 3, true}};
    constexpr int kRounds = 300;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        // Locals shared by reference and guarded by `mutex_`; the join at the end of the iteration
        // keeps them alive long enough. `me` is copied because the loop variable changes.
        int turn = 0, steps = 0;
        for (int me = 0; me < c.threads; ++me) {
            threads_.emplace_back([&, me] {
                keln_take_mutex(mutex_);
                while (steps < kRounds * c.threads) {
                    if (turn != me) {
                        EXPECT_EQ(keln_wait_cond(cond_, mutex_), 1);
                        // Goes back to test `steps` and `turn` again, since a broadcast also wakes
                        // threads whose turn it is not.
                        continue;
                    }
                    ++steps;
                    // With three threads the turn runs 0, 1, 2, 0, and the loop stops after 300 *
                    // 3 = 900 steps (600 for two threads).
                    turn = (turn + 1) % c.threads;
                    if (c.broadcast) keln_broadcast_cond(cond_);
                    else keln_signal_cond(cond_);
                }
                // Wakes threads still waiting after the last step, so that they see the final
                // count and leave too.
                keln_broadcast_cond(cond_);
                keln_release_mutex(mutex_);
            });
        }
        for (auto &t : threads_) t.join();
        // TearDown joins whatever is left in the vector, and joining a std::thread twice throws.
        threads_.clear();
        EXPECT_EQ(steps, kRounds * c.threads);
    }
}

TEST(ThrdCondCreate, CreateWithoutMemory) {
    keln_cond c = reinterpret_cast<keln_cond>(&c);
    const keln_cond marker = c;
    intl_fault_fail_nth(1);
    EXPECT_EQ(keln_create_cond(&c), 0);
    EXPECT_EQ(c, marker);
    EXPECT_EQ(keln_delete_cond(nullptr), 0);
}

TEST_F(ThrdCond, WaitWithoutAKernelEventKeepsTheMutex) {
    keln_take_mutex(mutex_);
    // The wait needs a kernel event of its own; with that refused it must return 0 without having
    // let go of the mutex.
    win_fault_fail_nth(1);
    EXPECT_EQ(keln_wait_cond(cond_, mutex_), 0);
    int32_t other = -1;
    std::thread([&] { other = keln_try_mutex(mutex_); }).join();
    EXPECT_EQ(other, 0);  // still ours
    keln_release_mutex(mutex_);
    // Nothing was left queued: a signal now is not kept for the next wait.
    EXPECT_EQ(keln_signal_cond(cond_), 1);
    add_waiter();
    ASSERT_TRUE(arrived(1));
    EXPECT_TRUE(none_returns_within(60));
    EXPECT_EQ(keln_signal_cond(cond_), 1);
    EXPECT_TRUE(returned(1));
}

// --- coroutine mode --------------------------------------------------------------------------------------

TEST(ThrdCoroutine, OffTakeAndReleaseDoNothing) {
    EXPECT_EQ(keln_take_coroutine_control(), 1);
    std::atomic<bool> other_took{false};
    // Runs while the main thread has "taken" control. If a lock existed, this join would not
    // return.
    std::thread([&] {
        keln_take_coroutine_control();  // does not wait: there is no lock
        other_took = true;
        keln_release_coroutine_control();
    }).join();
    EXPECT_TRUE(other_took.load());
    EXPECT_EQ(keln_release_coroutine_control(), 1);
    EXPECT_EQ(keln_end_coroutine_mode(), 1);
}

TEST(ThrdCoroutine, OnTheLockExcludesOtherThreads) {
    EXPECT_EQ(keln_start_coroutine_mode(), 1);
    // Starting while the mode is on is refused, while ending it when it is off, as in the test
    // above, reports 1.
    EXPECT_EQ(keln_start_coroutine_mode(), 0);
    EXPECT_EQ(keln_take_coroutine_control(), 1);
    std::atomic<bool> other_took{false};
    std::thread other([&] {
        keln_take_coroutine_control();
        other_took = true;
        keln_release_coroutine_control();
    });
    pause_ms(50);
    EXPECT_FALSE(other_took.load());
    EXPECT_EQ(keln_release_coroutine_control(), 1);
    other.join();
    EXPECT_TRUE(other_took.load());
    EXPECT_EQ(keln_take_coroutine_control(), 1);
    // Ends the mode with the lock held. The restart and the take below show that no stale lock or
    // owner remains.
    EXPECT_EQ(keln_end_coroutine_mode(), 1);  // leaves the lock we hold
    EXPECT_EQ(keln_start_coroutine_mode(), 1);  // and can start again
    EXPECT_EQ(keln_take_coroutine_control(), 1);
    // Leaves the mode off, as the neighbouring test expects to find it.
    EXPECT_EQ(keln_end_coroutine_mode(), 1);
}

// --- null handles ---------------------------------------------------------------------------------------------

TEST(ThrdDeath, NullArgumentsStopTheProcess) {
    // The child process runs the test afresh from its start instead of going on from a fork, which
    // suits a binary that has had threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Four backslashes in the source are two in the pattern, which match one in the message:
    // nt386\src\nt_thrd.
    const char *const null_ptr = "Invalid NULL pointer , file 'nt386\\\\src\\\\nt_thrd' line [0-9]+";
    const char *const bomb = "assertion failed, file 'nt386\\\\src\\\\nt_thrd' line [0-9]+";
    keln_mutex m = nullptr;
    keln_cond c = nullptr;
    // A real mutex and a real condition are needed so that each keln_wait_cond check has exactly
    // one null argument.
    ASSERT_EQ(keln_create_mutex(&m), 1);
    ASSERT_EQ(keln_create_cond(&c), 1);
    EXPECT_DEATH(keln_create_event_ex(nullptr, 1), null_ptr);
    EXPECT_DEATH(keln_waitfor_event(nullptr, 0), null_ptr);
    EXPECT_DEATH(keln_signal_event(nullptr), null_ptr);
    EXPECT_DEATH(keln_reset_event(nullptr), null_ptr);
    EXPECT_DEATH(keln_create_cond(nullptr), null_ptr);
    EXPECT_DEATH(keln_signal_cond(nullptr), null_ptr);
    EXPECT_DEATH(keln_broadcast_cond(nullptr), null_ptr);
    EXPECT_DEATH(keln_wait_cond(nullptr, m), null_ptr);
    EXPECT_DEATH(keln_wait_cond(c, nullptr), null_ptr);
    // These two stop with the assertion message, not the null-pointer one. The delete functions
    // differ again: other tests show them returning 0 for null.
    EXPECT_DEATH(keln_set_priority(nullptr, 7), bomb);
    EXPECT_DEATH(keln_getsp(nullptr), bomb);
    // The deaths happened in child processes, so the parent's handles are intact and still have to
    // be deleted.
    EXPECT_EQ(keln_delete_cond(c), 1);
    EXPECT_EQ(keln_delete_mutex(m), 1);
}

}  // namespace
