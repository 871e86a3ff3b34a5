// nt_thrd.cpp - the thread layer: recursive mutexes, events, counting
// semaphores, threads, thread identities, thread-local keys, condition
// variables and the coroutine mode, over the kernel services of tbxwin.h.
//
// Representation (nt_thrd_rec.h): a mutex is a heap record laid out as a
// critical section (lock word, owner, count of takes) whose uncontended
// take and release stay in the member; a thread that finds it owned sleeps
// on the lock word (std::atomic wait, the system's address wait) until the
// owner's last release wakes one such thread.  An
// event, a semaphore and a thread are heap boxes holding one kernel handle;
// a condition variable is a heap record of a lock and the queue of the
// threads waiting on it, each with its own wake event; a key is a kernel thread-local index widened to 64
// bits.  Every record comes from keln_malloc and goes back with keln_free.
//
// Time-outs are milliseconds; KELN_WAIT_FOREVER (-9999) and every value
// whose unsigned reading is 0xFFFFFFFF wait without limit.
//
// Priorities 0 to 15 map through kPriorityMap to the kernel's seven levels.
//
// Process-wide: the coroutine lock and the coroutine mode flag (1 on, 0
// off).  The flag is a relaxed atomic so that readers on other threads are
// race-free; the mode must still be started and ended while no other thread
// uses it.

#include "kel_internal.h"
#include "kel_thread.h"
#include "nt_thrd_rec.h"
#include "tbxintl.h"
#include "tbxwin.h"

#include <atomic>
#include <cstring>
#include <new>

KEL_SOURCE_PATH("nt386\\src\\nt_thrd")

namespace {

// Kernel priority of each of the caller's priorities 0 to 15.
constexpr int32_t kPriorityMap[16] = {
    WIN_THREAD_PRIORITY_IDLE,          WIN_THREAD_PRIORITY_IDLE,         WIN_THREAD_PRIORITY_IDLE,  // 0-2
    WIN_THREAD_PRIORITY_LOWEST,        WIN_THREAD_PRIORITY_LOWEST,                                  // 3-4
    WIN_THREAD_PRIORITY_BELOW_NORMAL,  WIN_THREAD_PRIORITY_BELOW_NORMAL,                            // 5-6
    WIN_THREAD_PRIORITY_NORMAL,        WIN_THREAD_PRIORITY_NORMAL,       WIN_THREAD_PRIORITY_NORMAL,  // 7-9
    WIN_THREAD_PRIORITY_ABOVE_NORMAL,  WIN_THREAD_PRIORITY_ABOVE_NORMAL,                              // 10-11
    WIN_THREAD_PRIORITY_HIGHEST,       WIN_THREAD_PRIORITY_HIGHEST,                                   // 12-13
    WIN_THREAD_PRIORITY_TIME_CRITICAL, WIN_THREAD_PRIORITY_TIME_CRITICAL,                             // 14-15
};
static_assert(sizeof(kPriorityMap) / sizeof(kPriorityMap[0]) == 16, "one kernel priority per caller priority");

constexpr uint32_t kKillGrace_ms = 1000;  // keln_kill_thread's wait before terminating

win_critsec g_coroutine_lock;             // valid while the mode is on
std::atomic<int32_t> g_coroutine_mode{0};  // 1 on, 0 off

// The calling thread's identity for the mutexes: its thread pointer, which
// no other running thread shares.  Read without a call.
inline uintptr_t self_id() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }

// Records the calling thread as the owner of a mutex whose lock word it has
// just taken, with its first take.
inline void become_owner(keln_mutex mutex, uintptr_t self) {
    mutex->owner.store(self, std::memory_order_relaxed);
    mutex->depth = 1;
}

// Takes the mutex when that needs no waiting, by its owner again or when it
// is free: true, else false with nothing changed.
inline bool take_at_once(keln_mutex mutex, uintptr_t self) {
    if (mutex->owner.load(std::memory_order_relaxed) == self) {
        ++mutex->depth;
        return true;
    }
    uint32_t free_state = 0;
    if (!mutex->state.compare_exchange_strong(free_state, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    become_owner(mutex, self);
    return true;
}

void wait_for_mutex(keln_mutex mutex);
void wake_mutex_waiter(keln_mutex mutex);
uint32_t kernel_timeout(int32_t timeout_ms);
int32_t wait_result(uint32_t kernel_result);
int32_t put_tid(uint32_t id, void *buffer, int32_t buffer_len, int32_t *result_len);
void cond_lock(keln_cond cond);
void cond_unlock(keln_cond cond);
int32_t release_oldest(keln_cond cond);
int32_t cond_wait(keln_cond cond, keln_mutex mutex);

}  // namespace

extern "C" {

// --- mutexes -------------------------------------------------------------------

KEL_API int32_t keln_create_mutex(keln_mutex *mutex) {
    void *block = keln_malloc(sizeof(keln_mutex_rec));
    if (block == nullptr) return 0;
    *mutex = new (block) keln_mutex_rec;
    return 1;
}

KEL_API int32_t keln_take_mutex(keln_mutex mutex) {
    const uintptr_t self = self_id();
    if (take_at_once(mutex, self)) [[likely]]
        return 1;
    wait_for_mutex(mutex);
    become_owner(mutex, self);
    return 1;
}

KEL_API int32_t keln_try_mutex(keln_mutex mutex) { return take_at_once(mutex, self_id()) ? 1 : 0; }

// A release by a thread that does not own the mutex changes nothing.
KEL_API int32_t keln_release_mutex(keln_mutex mutex) {
    if (mutex->owner.load(std::memory_order_relaxed) != self_id()) return 1;
    if (--mutex->depth != 0) return 1;
    mutex->owner.store(0, std::memory_order_relaxed);
    if (mutex->state.fetch_sub(1, std::memory_order_release) != 1) [[unlikely]]
        wake_mutex_waiter(mutex);
    return 1;
}

KEL_API int32_t keln_delete_mutex(keln_mutex mutex) {
    if (mutex == nullptr) return 0;
    mutex->~keln_mutex_rec();
    keln_free(mutex);
    return 1;
}

// --- events ----------------------------------------------------------------------

KEL_API int32_t keln_create_event_ex(keln_event *event, int32_t kind) {
    KEL_REQUIRE_PTR(event);
    if (event == nullptr) return 0;
    auto *e = static_cast<keln_event>(keln_malloc(sizeof(keln_event_rec)));
    if (e == nullptr) return 0;
    e->event = win_create_event(kind == KELN_EVENT_AUTO_RESET ? 0 : 1, 0);
    if (e->event == 0) {
        keln_free(e);
        return 0;
    }
    *event = e;
    return 1;
}

KEL_API int32_t keln_create_event(keln_event *event) { return keln_create_event_ex(event, KELN_EVENT_AUTO_RESET); }

KEL_API int32_t keln_waitfor_event(keln_event event, int32_t timeout_ms) {
    KEL_REQUIRE_PTR(event);
    if (event == nullptr) return 0;
    return wait_result(win_wait_one(event->event, kernel_timeout(timeout_ms)));
}

KEL_API int32_t keln_signal_event(keln_event event) {
    KEL_REQUIRE_PTR(event);
    if (event == nullptr) return 0;
    return win_set_event(event->event) == 1 ? 1 : 0;
}

KEL_API int32_t keln_reset_event(keln_event event) {
    KEL_REQUIRE_PTR(event);
    if (event == nullptr) return 0;
    return win_reset_event(event->event) == 1 ? 1 : 0;
}

KEL_API int32_t keln_delete_event(keln_event event) {
    if (event == nullptr) return 0;
    if (win_close_handle(event->event) != 1) return 0;
    keln_free(event);
    return 1;
}

// --- semaphores --------------------------------------------------------------------

KEL_API int32_t keln_create_sem(keln_sem *sem, int32_t max_count) {
    *sem = nullptr;
    auto *s = static_cast<keln_sem>(keln_malloc(sizeof(keln_sem_rec)));
    if (s == nullptr) return 0;
    s->sem = win_create_semaphore(0, max_count);
    if (s->sem == 0) {
        keln_free(s);
        return 0;
    }
    *sem = s;
    return 1;
}

KEL_API int32_t keln_release_sem(keln_sem sem) { return win_release_semaphore(sem->sem, 1, nullptr) == 1 ? 1 : 0; }

KEL_API int32_t keln_waitfor_sem(keln_sem sem, int32_t poll) {
    return wait_result(win_wait_one(sem->sem, poll == 0 ? WIN_INFINITE : 0));
}

// The handle is read out of the box before the box is freed.
KEL_API int32_t keln_delete_sem(keln_sem sem) {
    win_close_handle(sem->sem);
    keln_free(sem);
    return 1;
}

// --- threads -------------------------------------------------------------------------

KEL_API int32_t keln_create_thread_ex(keln_thread *thread, keln_thread_fn routine, void *arg,
                                      uint32_t stack_size_bytes) {
    *thread = nullptr;
    auto *t = static_cast<keln_thread>(keln_malloc(sizeof(keln_thread_rec)));
    if (t == nullptr) return 0;
    t->thread = win_begin_thread(stack_size_bytes, routine, arg, nullptr);
    if (t->thread == 0) {
        keln_free(t);
        return 0;
    }
    *thread = t;
    return 1;
}

KEL_API int32_t keln_create_thread(keln_thread *thread, keln_thread_fn routine, void *arg) {
    return keln_create_thread_ex(thread, routine, arg, 0);
}

KEL_API int32_t keln_start_thread(keln_thread thread) {
    (void)thread;
    return 1;
}

KEL_API int32_t keln_join_thread(keln_thread thread) {
    return win_wait_one(thread->thread, WIN_INFINITE) == WIN_WAIT_OBJECT_0 ? 1 : 0;
}

KEL_API int32_t keln_detach_thread(keln_thread thread) {
    win_close_handle(thread->thread);
    keln_free(thread);
    return 1;
}

// A wait that fails (a bad handle) is a failure, not a thread that ended.
KEL_API int32_t keln_kill_thread(keln_thread thread) {
    switch (win_wait_one(thread->thread, kKillGrace_ms)) {
        case WIN_WAIT_OBJECT_0:
            return 1;
        case WIN_WAIT_TIMEOUT:
            return win_terminate_thread(thread->thread, 0) == 1 ? 1 : 0;
        default:
            return 0;
    }
}

KEL_API int32_t keln_cancel_thread(keln_thread thread) {
    const int32_t ok = win_terminate_thread(thread->thread, 0) == 1 ? 1 : 0;
    win_close_handle(thread->thread);
    keln_free(thread);
    return ok;
}

KEL_API void keln_exit_thread(const uint32_t *status) { win_end_thread(status ? *status : 0); }

KEL_API void keln_yield(void) { win_switch_to_thread(); }

KEL_API int32_t keln_set_priority(keln_thread thread, int32_t priority) {
    KEL_REQUIRE(thread != nullptr);
    if (thread == nullptr || priority < 0 || priority > 15) return 0;
    return win_set_thread_priority(thread->thread, kPriorityMap[priority]) == 1 ? 1 : 0;
}

KEL_API uint64_t keln_getsp(keln_thread thread) {
    KEL_REQUIRE(thread != nullptr);
    if (thread == nullptr) return 0;
    uint64_t sp = 0;
    return win_get_thread_stack_pointer(thread->thread, &sp) == 1 ? sp : 0;
}

KEL_API int32_t keln_set_cancelstate(void) { return 1; }

// --- thread identities ------------------------------------------------------------------

KEL_API uint32_t keln_thread_id(void) { return win_current_thread_id(); }

KEL_API int32_t keln_get_tid(void *buffer, int32_t buffer_len, int32_t *result_len) {
    return put_tid(win_current_thread_id(), buffer, buffer_len, result_len);
}

KEL_API int32_t keln_get_default_tid(void *buffer, int32_t buffer_len, int32_t *result_len) {
    return put_tid(0, buffer, buffer_len, result_len);
}

KEL_API int32_t keln_thread_equal(uint32_t a, uint32_t b) { return a == b ? 1 : 0; }

// --- thread-local keys --------------------------------------------------------------------

KEL_API int32_t keln_create_key(keln_key *key) {
    const uint32_t index = win_tls_alloc();
    if (index == WIN_TLS_OUT_OF_INDEXES) return 0;
    *key = index;
    return 1;
}

KEL_API int32_t keln_drop_key(keln_key key) { return win_tls_free(static_cast<uint32_t>(key)) == 1 ? 1 : 0; }

KEL_API void *keln_get_threaduserdata(keln_key key) { return win_tls_get_value(static_cast<uint32_t>(key)); }

KEL_API int32_t keln_set_threaduserdata(keln_key key, void *value) {
    return win_tls_set_value(static_cast<uint32_t>(key), value) == 1 ? 1 : 0;
}

// --- condition variables --------------------------------------------------------------------

KEL_API int32_t keln_create_cond(keln_cond *cond) {
    KEL_REQUIRE_PTR(cond);
    if (cond == nullptr) return 0;
    auto *c = static_cast<keln_cond>(keln_calloc(1, sizeof(keln_cond_rec)));
    if (c == nullptr) return 0;
    if (win_critsec_init(&c->lock) != 1) {
        keln_free(c);
        return 0;
    }
    *cond = c;
    return 1;
}

KEL_API int32_t keln_signal_cond(keln_cond cond) {
    KEL_REQUIRE_PTR(cond);
    if (cond == nullptr) return 0;
    cond_lock(cond);
    const int32_t ok = cond->head != nullptr ? release_oldest(cond) : 1;
    cond_unlock(cond);
    return ok;
}

KEL_API int32_t keln_broadcast_cond(keln_cond cond) {
    KEL_REQUIRE_PTR(cond);
    if (cond == nullptr) return 0;
    int32_t ok = 1;
    cond_lock(cond);
    while (cond->head != nullptr) ok &= release_oldest(cond);
    cond_unlock(cond);
    return ok;
}

KEL_API int32_t keln_wait_cond(keln_cond cond, keln_mutex mutex) {
    KEL_REQUIRE_PTR(cond);
    KEL_REQUIRE_PTR(mutex);
    if (cond == nullptr || mutex == nullptr) return 0;
    return cond_wait(cond, mutex);
}

KEL_API int32_t keln_delete_cond(keln_cond cond) {
    if (cond == nullptr) return 0;
    win_critsec_delete(&cond->lock);
    keln_free(cond);
    return 1;
}

// --- coroutine mode ---------------------------------------------------------------------------

KEL_API int32_t keln_start_coroutine_mode(void) {
    if (g_coroutine_mode.load(std::memory_order_relaxed) != 0) return 0;
    win_critsec_init(&g_coroutine_lock);
    g_coroutine_mode.store(1, std::memory_order_relaxed);
    return 1;
}

KEL_API int32_t keln_take_coroutine_control(void) {
    if (g_coroutine_mode.load(std::memory_order_relaxed) != 0) win_critsec_enter(&g_coroutine_lock);
    return 1;
}

KEL_API int32_t keln_release_coroutine_control(void) {
    if (g_coroutine_mode.load(std::memory_order_relaxed) != 0) win_critsec_leave(&g_coroutine_lock);
    return 1;
}

KEL_API int32_t keln_end_coroutine_mode(void) {
    if (g_coroutine_mode.load(std::memory_order_relaxed) == 0) return 1;
    win_critsec_leave(&g_coroutine_lock);
    g_coroutine_mode.store(0, std::memory_order_relaxed);
    win_critsec_delete(&g_coroutine_lock);
    std::memset(&g_coroutine_lock, 0, sizeof g_coroutine_lock);
    return 1;
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

// The contended take: the lock word becomes 2 (owned, a thread may be
// waiting) and the thread sleeps until a release leaves it 0, then takes it
// as 2, since other threads may still be waiting.
void wait_for_mutex(keln_mutex mutex) {
    uint32_t seen = mutex->state.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
        mutex->state.wait(2, std::memory_order_relaxed);
        seen = mutex->state.exchange(2, std::memory_order_acquire);
    }
}

// The last release of a mutex that a thread may be waiting for.
void wake_mutex_waiter(keln_mutex mutex) {
    mutex->state.store(0, std::memory_order_release);
    mutex->state.notify_one();
}

uint32_t kernel_timeout(int32_t timeout_ms) {
    return timeout_ms == KELN_WAIT_FOREVER ? WIN_INFINITE : static_cast<uint32_t>(timeout_ms);
}

int32_t wait_result(uint32_t kernel_result) {
    switch (kernel_result) {
        case WIN_WAIT_OBJECT_0:
            return 1;
        case WIN_WAIT_TIMEOUT:
            return PV_TIMED_OUT;
        default:
            return 0;
    }
}

int32_t put_tid(uint32_t id, void *buffer, int32_t buffer_len, int32_t *result_len) {
    if (buffer_len < static_cast<int32_t>(sizeof id)) return 0;
    std::memcpy(buffer, &id, sizeof id);
    if (result_len) *result_len = static_cast<int32_t>(sizeof id);
    return 1;
}

// Takes and leaves the lock of a condition.  Builds with the internal
// precondition checks note the thread inside it.
std::atomic_ref<uint32_t> cond_holder(keln_cond cond) { return std::atomic_ref<uint32_t>(cond->holder); }

void cond_lock(keln_cond cond) {
    win_critsec_enter(&cond->lock);
    if constexpr (kel::kDebugChecks) cond_holder(cond).store(win_current_thread_id(), std::memory_order_relaxed);
}

void cond_unlock(keln_cond cond) {
    if constexpr (kel::kDebugChecks) cond_holder(cond).store(0, std::memory_order_relaxed);
    win_critsec_leave(&cond->lock);
}

[[maybe_unused]] bool cond_lock_held(keln_cond cond) {
    return cond_holder(cond).load(std::memory_order_relaxed) == win_current_thread_id();
}

// Takes the oldest waiter off the queue and sets its wake event: 1, or 0
// when the kernel refuses.  Condition lock held; the queue is not empty.
int32_t release_oldest(keln_cond cond) {
    KEL_DEBUG_REQUIRE(cond_lock_held(cond) && cond->head != nullptr);
    keln_cond_waiter *w = cond->head;
    cond->head = w->next;
    if (cond->head == nullptr) cond->tail = nullptr;
    w->next = nullptr;
    w->queued = false;
    return win_set_event(w->wake) == 1 ? 1 : 0;
}

// A thread's entry in the queue of a condition.  Whatever way the wait ends
// (a release, a failed kernel wait, or the thread ended inside it), the
// destructor takes an entry that is still queued off the queue before its
// wake event is closed, so that no release is ever sent to a thread that
// has gone.
class CondEntry {
public:
    explicit CondEntry(keln_cond cond) : cond_(cond) { self_.wake = win_create_event(0, 0); }
    ~CondEntry() {
        if (self_.wake == 0) return;
        cond_lock(cond_);
        if (self_.queued) unlink();
        cond_unlock(cond_);
        win_close_handle(self_.wake);
    }
    CondEntry(const CondEntry &) = delete;
    CondEntry &operator=(const CondEntry &) = delete;

    // False when no wake event could be made.
    bool ready() const { return self_.wake != 0; }

    // Joins the queue as its youngest waiter.
    void enqueue() {
        cond_lock(cond_);
        if (cond_->tail) cond_->tail->next = &self_;
        else cond_->head = &self_;
        cond_->tail = &self_;
        self_.queued = true;
        cond_unlock(cond_);
    }

    // Waits until a signal or broadcast releases the entry: true, or false
    // when the kernel wait fails.  A release given before the wait begins is
    // kept by the wake event.
    bool wait_release() { return win_wait_one(self_.wake, WIN_INFINITE) == WIN_WAIT_OBJECT_0; }

private:
    // Condition lock held; the entry is queued.
    void unlink() {
        KEL_DEBUG_REQUIRE(cond_lock_held(cond_) && self_.queued);
        keln_cond_waiter *prev = nullptr;
        for (keln_cond_waiter *w = cond_->head; w != nullptr; prev = w, w = w->next) {
            if (w != &self_) continue;
            if (prev) prev->next = w->next;
            else cond_->head = w->next;
            if (cond_->tail == w) cond_->tail = prev;
            break;
        }
        self_.queued = false;
    }

    keln_cond cond_;
    keln_cond_waiter self_{0, nullptr, false};
};

int32_t cond_wait(keln_cond cond, keln_mutex mutex) {
    {
        CondEntry entry(cond);
        if (!entry.ready()) return 0;  // no kernel event: the mutex is still held
        entry.enqueue();
        if (keln_release_mutex(mutex) != 1) return 0;
        if (!entry.wait_release()) return 0;
    }
    if (keln_take_mutex(mutex) != 1) kel_bomb(kSourcePath, __LINE__);
    return 1;
}

}  // namespace
