// win_thread.cpp - threads, thread identity, priority and thread-local
// storage of the kernel stand-in.
//
// A thread is a detached POSIX thread with a ThreadObject in the handle
// table (win_kernel.h).  The record is shared by the handle and by the
// running thread, so either may go first.  The thread's start routine runs
// inside a guard that, however the routine ends (return, win_end_thread, or
// the unwinding of a cancellation), records the exit code, marks the record
// ended and releases the threads waiting for it.
//
// Identities are numbers handed out from 1 upwards, one per thread on its
// first request (a started thread gets its own at creation).
//
// Thread-local indexes are POSIX keys without destructors.

#include "win_kernel.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <exception>

namespace {

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "a key must fit a 32-bit index");

std::atomic<uint32_t> g_next_thread_id{1};
thread_local uint32_t t_thread_id = 0;
thread_local win::ThreadObject *t_self = nullptr;

uint32_t new_thread_id();
void *thread_start(void *holder);
bool valid_priority(int32_t priority);
size_t stack_size_for(uint32_t requested_bytes);

}  // namespace

extern "C" {

WIN_API win_handle win_begin_thread(uint32_t stack_size_bytes, win_thread_routine routine, void *arg,
                                    uint32_t *thread_id) {
    if (routine == nullptr || win::injected_failure()) return 0;
    std::shared_ptr<win::ThreadObject> t;
    std::shared_ptr<win::ThreadObject> *holder = nullptr;  // the thread's own reference
    try {
        t = std::make_shared<win::ThreadObject>();
        holder = new std::shared_ptr<win::ThreadObject>(t);
    } catch (const std::exception &) {
        return 0;
    }
    t->routine = routine;
    t->arg = arg;
    t->id = new_thread_id();

    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);  // the handle is entered before anyone can ask for it
    const win_handle h = win::add_object(k, t);
    if (h == 0) {
        delete holder;
        return 0;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = 0;
    if (stack_size_bytes > 0) rc = pthread_attr_setstacksize(&attr, stack_size_for(stack_size_bytes));
    if (rc == 0) rc = pthread_create(&t->pthread, &attr, thread_start, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        k.table.erase(h);
        return 0;
    }
    if (thread_id) *thread_id = t->id;
    return h;
}

WIN_API void win_end_thread(uint32_t exit_code) {
    if (win::ThreadObject *self = t_self) {
        win::Kernel &k = win::kernel();
        win::Hold hold(k.lock);
        self->record_exit(exit_code);
    }
    pthread_exit(nullptr);
}

WIN_API int32_t win_terminate_thread(win_handle thread, uint32_t exit_code) {
    win::Kernel &k = win::kernel();
    {
        win::Hold hold(k.lock);
        win::ThreadObject *t = win::find<win::ThreadObject>(k, thread);
        if (!t) return 0;
        if (t->ended) return 1;
        if (t != t_self) {
            t->record_exit(exit_code);
            t->end_requested = true;
            if (t->waiting) pthread_cond_signal(&t->waiting->wake);
            // Not ended, so the POSIX thread still exists.
            pthread_cancel(t->pthread);
            return 1;
        }
    }
    win_end_thread(exit_code);
}

WIN_API int32_t win_get_exit_code_thread(win_handle thread, uint32_t *exit_code) {
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    const win::ThreadObject *t = win::find<win::ThreadObject>(k, thread);
    if (!t || !exit_code) return 0;
    *exit_code = t->ended ? t->exit_code : WIN_STILL_ACTIVE;
    return 1;
}

WIN_API uint32_t win_current_thread_id(void) {
    if (t_thread_id == 0) t_thread_id = new_thread_id();
    return t_thread_id;
}

WIN_API int32_t win_set_thread_priority(win_handle thread, int32_t priority) {
    if (!valid_priority(priority)) return 0;
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    win::ThreadObject *t = win::find<win::ThreadObject>(k, thread);
    if (!t) return 0;
    t->priority = priority;
    return 1;
}

WIN_API int32_t win_get_thread_priority(win_handle thread) {
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    const win::ThreadObject *t = win::find<win::ThreadObject>(k, thread);
    return t ? t->priority : WIN_THREAD_PRIORITY_ERROR_RETURN;
}

WIN_API int32_t win_get_thread_stack_pointer(win_handle thread, uint64_t *sp) {
    win::Kernel &k = win::kernel();
    win::Hold hold(k.lock);
    const win::ThreadObject *t = win::find<win::ThreadObject>(k, thread);
    if (!t || t != t_self || !sp) return 0;
    *sp = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    return 1;
}

WIN_API int32_t win_switch_to_thread(void) {
    if (win::ThreadObject *self = t_self) {
        bool end = false;
        {
            win::Kernel &k = win::kernel();
            win::Hold hold(k.lock);
            end = self->end_requested;
        }
        if (end) win_end_thread(0);  // the code was recorded by the request
    }
    sched_yield();
    return 1;
}

WIN_API uint32_t win_tls_alloc(void) {
    if (win::injected_failure()) return WIN_TLS_OUT_OF_INDEXES;
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) return WIN_TLS_OUT_OF_INDEXES;
    return static_cast<uint32_t>(key);
}

WIN_API int32_t win_tls_free(uint32_t index) {
    return pthread_key_delete(static_cast<pthread_key_t>(index)) == 0 ? 1 : 0;
}

WIN_API void *win_tls_get_value(uint32_t index) { return pthread_getspecific(static_cast<pthread_key_t>(index)); }

WIN_API int32_t win_tls_set_value(uint32_t index, void *value) {
    return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0 ? 1 : 0;
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace win {

ThreadObject *current_thread() { return t_self; }

}  // namespace win

namespace {

uint32_t new_thread_id() {
    uint32_t id = g_next_thread_id.fetch_add(1, std::memory_order_relaxed);
    if (id == 0) id = g_next_thread_id.fetch_add(1, std::memory_order_relaxed);  // 0 is no thread
    return id;
}

// Marks the thread ended when the start routine is left by any road.
class EndGuard {
public:
    explicit EndGuard(win::ThreadObject *self) : self_(self) {}
    ~EndGuard() {
        win::Kernel &k = win::kernel();
        win::Hold hold(k.lock);
        self_->record_exit(0);  // only when nothing was recorded
        self_->ended = true;
        self_->offer();
        t_self = nullptr;
    }
    EndGuard(const EndGuard &) = delete;
    EndGuard &operator=(const EndGuard &) = delete;

private:
    win::ThreadObject *self_;
};

void *thread_start(void *holder) {
    auto *own = static_cast<std::shared_ptr<win::ThreadObject> *>(holder);
    const std::shared_ptr<win::ThreadObject> self = *own;
    delete own;
    t_self = self.get();
    t_thread_id = self->id;
    EndGuard guard(self.get());
    bool run = false;
    {
        win::Kernel &k = win::kernel();
        win::Hold hold(k.lock);
        run = !self->end_requested;
    }
    if (run) {
        const uint32_t code = self->routine(self->arg);
        win::Kernel &k = win::kernel();
        win::Hold hold(k.lock);
        self->record_exit(code);
    }
    return nullptr;
}

bool valid_priority(int32_t priority) {
    switch (priority) {
        case WIN_THREAD_PRIORITY_IDLE:
        case WIN_THREAD_PRIORITY_LOWEST:
        case WIN_THREAD_PRIORITY_BELOW_NORMAL:
        case WIN_THREAD_PRIORITY_NORMAL:
        case WIN_THREAD_PRIORITY_ABOVE_NORMAL:
        case WIN_THREAD_PRIORITY_HIGHEST:
        case WIN_THREAD_PRIORITY_TIME_CRITICAL:
            return true;
        default:
            return false;
    }
}

// The requested size raised to the system's minimum and rounded up to whole
// pages.
size_t stack_size_for(uint32_t requested_bytes) {
    const long page_l = sysconf(_SC_PAGESIZE);
    const size_t page = page_l > 0 ? static_cast<size_t>(page_l) : 4096u;
    size_t size = requested_bytes;
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = static_cast<size_t>(PTHREAD_STACK_MIN);
    return (size + page - 1) / page * page;  // size < 2^32, no overflow in 64 bits
}

}  // namespace
