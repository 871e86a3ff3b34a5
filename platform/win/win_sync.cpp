// win_sync.cpp - critical sections, events, semaphores, waits and handles of
// the kernel stand-in.
//
// Critical sections are recursive POSIX mutexes in the caller's memory.
// Events and semaphores are objects of the handle table (win_kernel.h); a
// wait lists itself with each object it waits for and sleeps on its own
// condition variable, which runs on CLOCK_MONOTONIC so that a change of the
// wall clock neither shortens nor stretches a time-out.  Waits switch POSIX
// cancellation off while they sleep (the unwinding of a cancelled wait would
// leave the kernel lock held); a thread asked to end by
// win_terminate_thread is woken and ends when the wait returns to it.

#include "win_kernel.h"

#include "fault_countdown.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <exception>

namespace {

struct Event final : win::Object {
    bool signalled() const override { return set; }
    void take() override {
        if (!manual_reset) set = false;
    }
    bool manual_reset = false;
    bool set = false;
};

struct Semaphore final : win::Object {
    bool signalled() const override { return count > 0; }
    void take() override { --count; }
    int32_t count = 0;    // [0, maximum]
    int32_t maximum = 1;  // at least 1
};

kel_platform::FaultCountdown g_object_faults;  // the test control's countdown

// How a wait ended, besides the object index it returns.
enum class WaitEnd { kDone, kEndThread };

WaitEnd wait_for(uint32_t count, const win_handle *handles, uint32_t timeout_ms, uint32_t *result);

// A new object of type T, or null when no memory is left.
template <class T>
std::shared_ptr<T> make_object() {
    try {
        return std::make_shared<T>();
    } catch (const std::exception &) {
        return nullptr;
    }
}

}  // namespace

extern "C" {

// --- critical sections -------------------------------------------------------

WIN_API int32_t win_critsec_init(win_critsec *cs) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return 0;
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? 1 : 0;
}

WIN_API void win_critsec_enter(win_critsec *cs) { pthread_mutex_lock(&cs->mutex); }

WIN_API int32_t win_critsec_try_enter(win_critsec *cs) { return pthread_mutex_trylock(&cs->mutex) == 0 ? 1 : 0; }

WIN_API void win_critsec_leave(win_critsec *cs) { pthread_mutex_unlock(&cs->mutex); }

WIN_API void win_critsec_delete(win_critsec *cs) { pthread_mutex_destroy(&cs->mutex); }

// --- events and semaphores ---------------------------------------------------

WIN_API win_handle win_create_event(int32_t manual_reset, int32_t initially_set) {
    if (win::injected_failure()) return 0;
    std::shared_ptr<Event> e = make_object<Event>();
    if (!e) return 0;
    e->manual_reset = manual_reset != 0;
    e->set = initially_set != 0;
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    return win::add_object(k, std::move(e));
}

WIN_API int32_t win_set_event(win_handle event) {
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    Event *e = win::find<Event>(k, event);
    if (!e) return 0;
    e->set = true;
    e->offer();
    return 1;
}

WIN_API int32_t win_reset_event(win_handle event) {
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    Event *e = win::find<Event>(k, event);
    if (!e) return 0;
    e->set = false;
    return 1;
}

WIN_API win_handle win_create_semaphore(int32_t initial, int32_t maximum) {
    if (maximum < 1 || initial < 0 || initial > maximum) return 0;
    if (win::injected_failure()) return 0;
    std::shared_ptr<Semaphore> s = make_object<Semaphore>();
    if (!s) return 0;
    s->count = initial;
    s->maximum = maximum;
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    return win::add_object(k, std::move(s));
}

WIN_API int32_t win_release_semaphore(win_handle sem, int32_t count, int32_t *previous) {
    if (count < 1) return 0;
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    Semaphore *s = win::find<Semaphore>(k, sem);
    if (!s || count > s->maximum - s->count) return 0;  // no overflow: count <= maximum
    if (previous) *previous = s->count;
    s->count += count;
    s->offer();
    return 1;
}

// --- waits and handles ---------------------------------------------------------

WIN_API uint32_t win_wait_any(uint32_t count, const win_handle *handles, uint32_t timeout_ms) {
    uint32_t result = WIN_WAIT_FAILED;
    if (wait_for(count, handles, timeout_ms, &result) == WaitEnd::kEndThread) win_end_thread(0);
    return result;
}

WIN_API uint32_t win_wait_one(win_handle handle, uint32_t timeout_ms) { return win_wait_any(1, &handle, timeout_ms); }

WIN_API int32_t win_close_handle(win_handle handle) {
    std::shared_ptr<win::Object> doomed;  // destroyed after the lock is left
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    auto it = k.table.find(handle);
    if (it == k.table.end()) return 0;
    doomed = std::move(it->second);
    k.table.erase(it);
    return 1;
}

WIN_API int32_t win_fault_fail_nth(int32_t nth) {
    return g_object_faults.arm(nth);
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace win {

Waiter::Waiter() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&wake, &attr);
    pthread_condattr_destroy(&attr);
}

Waiter::~Waiter() { pthread_cond_destroy(&wake); }

void Object::offer() {
    for (auto &[waiter, index] : waiters) {
        if (!signalled()) return;
        if (waiter->satisfied) continue;
        waiter->satisfied = true;
        waiter->index = index;
        take();
        pthread_cond_signal(&waiter->wake);
    }
}

Kernel &kernel() {
    static Kernel *const k = new Kernel;
    return *k;
}

win_handle add_object(Kernel &k, std::shared_ptr<Object> object) {
    try {
        const win_handle h = k.next_handle;
        k.table.emplace(h, std::move(object));
        k.next_handle += 4;
        return h;
    } catch (const std::exception &) {
        return 0;
    }
}

bool injected_failure() { return g_object_faults.fire(); }

}  // namespace win

namespace {

// Switches POSIX cancellation off for its lifetime.
class NoCancel {
public:
    NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
    ~NoCancel() { pthread_setcancelstate(old_, &old_); }
    NoCancel(const NoCancel &) = delete;
    NoCancel &operator=(const NoCancel &) = delete;

private:
    int old_ = PTHREAD_CANCEL_ENABLE;
};

// The monotonic time `ms` milliseconds from now.
timespec deadline_after(uint32_t ms) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += static_cast<time_t>(ms / 1000u);
    t.tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// Lists `waiter` with each object and takes it off again when it goes.
class Listing {
public:
    Listing(win::Waiter &waiter, std::shared_ptr<win::Object> *objects) : waiter_(waiter), objects_(objects) {}
    // Lists the waiter with the first `count` objects; false when no memory
    // is left (what was listed is taken off by the destructor).
    bool add(uint32_t count) {
        try {
            for (; listed_ < count; ++listed_) objects_[listed_]->waiters.emplace_back(&waiter_, listed_);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    ~Listing() {
        for (uint32_t i = 0; i < listed_; ++i) {
            auto &list = objects_[i]->waiters;
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->first == &waiter_) {
                    list.erase(it);
                    break;
                }
            }
        }
    }
    Listing(const Listing &) = delete;
    Listing &operator=(const Listing &) = delete;

private:
    win::Waiter &waiter_;
    std::shared_ptr<win::Object> *objects_;
    uint32_t listed_ = 0;
};

bool end_requested(const win::ThreadObject *self) { return self != nullptr && self->end_requested; }

// Sleeps until the waiter is handed an object, the thread is asked to end
// or the deadline passes.  Kernel lock held.
void sleep_until_woken(win::Hold &hold, win::Waiter &waiter, win::ThreadObject *self, uint32_t timeout_ms) {
    const timespec deadline = deadline_after(timeout_ms);
    while (!waiter.satisfied && !end_requested(self)) {
        const int rc = timeout_ms == WIN_INFINITE ? pthread_cond_wait(&waiter.wake, &hold.mutex())
                                                  : pthread_cond_timedwait(&waiter.wake, &hold.mutex(), &deadline);
        if (rc == ETIMEDOUT) return;
    }
}

WaitEnd wait_for(uint32_t count, const win_handle *handles, uint32_t timeout_ms, uint32_t *result) {
    *result = WIN_WAIT_FAILED;
    if (count == 0 || count > WIN_MAXIMUM_WAIT_OBJECTS || handles == nullptr) return WaitEnd::kDone;
    NoCancel no_cancel;
    std::shared_ptr<win::Object> objects[WIN_MAXIMUM_WAIT_OBJECTS];
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    for (uint32_t i = 0; i < count; ++i) {
        objects[i] = win::find_shared(k, handles[i]);
        if (!objects[i]) return WaitEnd::kDone;
    }
    win::ThreadObject *self = win::current_thread();
    if (end_requested(self)) return WaitEnd::kEndThread;
    for (uint32_t i = 0; i < count; ++i) {
        if (objects[i]->signalled()) {
            objects[i]->take();
            *result = WIN_WAIT_OBJECT_0 + i;
            return WaitEnd::kDone;
        }
    }
    if (timeout_ms == 0) {
        *result = WIN_WAIT_TIMEOUT;
        return WaitEnd::kDone;
    }
    win::Waiter waiter;
    {
        Listing listing(waiter, objects);
        if (!listing.add(count)) return WaitEnd::kDone;
        if (self) self->waiting = &waiter;
        sleep_until_woken(hold, waiter, self, timeout_ms);
        if (self) self->waiting = nullptr;
    }
    // A thread asked to end ends even when an object reached it meanwhile.
    if (end_requested(self)) return WaitEnd::kEndThread;
    *result = waiter.satisfied ? WIN_WAIT_OBJECT_0 + waiter.index : WIN_WAIT_TIMEOUT;
    return WaitEnd::kDone;
}

}  // namespace
