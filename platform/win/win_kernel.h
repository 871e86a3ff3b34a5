// win_kernel.h - the object model shared by the sources of the kernel
// stand-in: the handle table, the waitable objects and the waiters blocked
// on them, and the record of a thread started here.
//
// One process-wide lock (the kernel lock) guards the handle table and every
// field of every object below; nothing here is touched without it.  A
// thread blocked in a wait owns a Waiter on its stack and is listed in the
// waiter list of each object it waits for; whoever makes an object
// signalled hands it to the listed waiters at once (Object::offer), so a
// set or release is never lost between two waits.
#ifndef WIN_KERNEL_H
#define WIN_KERNEL_H

#include "tbxwin.h"

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win {

// A scoped hold of a POSIX mutex.
class Hold {
public:
    explicit Hold(pthread_mutex_t &m) : m_(m) { pthread_mutex_lock(&m_); }
    ~Hold() { pthread_mutex_unlock(&m_); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    pthread_mutex_t &mutex() { return m_; }

private:
    pthread_mutex_t &m_;
};

// A thread blocked in a wait.  `satisfied` and `index` are written by the
// thread that hands it an object, under the kernel lock.
struct Waiter {
    Waiter();
    ~Waiter();
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;

    pthread_cond_t wake;     // on the monotonic clock
    bool satisfied = false;  // an object was handed over
    uint32_t index = 0;      // its position in the wait's handle array
};

// A waitable kernel object.
struct Object {
    virtual ~Object() = default;
    virtual bool signalled() const = 0;
    // Called once for each wait this object satisfies.
    virtual void take() {}

    // Hands the object to waiting threads, oldest first, while it stays
    // signalled.  Kernel lock held.
    void offer();

    // Waiters listed with the index this object has in their handle array.
    std::vector<std::pair<Waiter *, uint32_t>> waiters;
};

// A thread started by win_begin_thread.  It is kept alive by its handle and
// by the running thread itself.
struct ThreadObject final : Object {
    bool signalled() const override { return ended; }
    // The first of return, win_end_thread and win_terminate_thread decides
    // the exit code.
    void record_exit(uint32_t code) {
        if (!exit_recorded) {
            exit_recorded = true;
            exit_code = code;
        }
    }

    pthread_t pthread{};
    win_thread_routine routine = nullptr;
    void *arg = nullptr;
    uint32_t id = 0;
    bool ended = false;           // finished; the object is signalled
    bool exit_recorded = false;
    uint32_t exit_code = 0;       // valid once exit_recorded
    bool end_requested = false;   // win_terminate_thread asked it to end
    Waiter *waiting = nullptr;    // the wait it is blocked in, if any
    int32_t priority = WIN_THREAD_PRIORITY_NORMAL;
};

// The kernel lock and the handle table.
struct Kernel {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::unordered_map<win_handle, std::shared_ptr<Object>> table;
    win_handle next_handle = 4;  // handles go up by 4 and are never reused
};

// The one kernel; never destroyed, so threads still running at process exit
// can use it.
Kernel &kernel();

// Enters `object` in the table and returns its new handle; 0 when no memory
// is left.  Kernel lock held.
win_handle add_object(Kernel &k, std::shared_ptr<Object> object);

// The open object of `handle` if it is a T, else null.  Kernel lock held.
template <class T>
T *find(Kernel &k, win_handle handle) {
    auto it = k.table.find(handle);
    return it == k.table.end() ? nullptr : dynamic_cast<T *>(it->second.get());
}

// The open object of `handle`, shared so that it outlives a close made while
// the caller waits on it; null when the handle is not open.  Kernel lock
// held.
inline std::shared_ptr<Object> find_shared(Kernel &k, win_handle handle) {
    auto it = k.table.find(handle);
    return it == k.table.end() ? nullptr : it->second;
}

// True when the object creation now being made is the one chosen to fail.
bool injected_failure();

// The record of the calling thread if win_begin_thread started it, else
// null.
ThreadObject *current_thread();

}  // namespace win

#endif  // WIN_KERNEL_H
