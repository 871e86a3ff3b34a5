// nt_thrd_rec.h - the records behind the thread layer's opaque handles, for
// the layer itself and for white-box tests that need the kernel objects.
//
// Every record lives in memory from keln_malloc and is freed with keln_free.
#ifndef NT_THRD_REC_H
#define NT_THRD_REC_H

#include <atomic>
#include <cstdint>

#include "kel_thread.h"
#include "tbxwin.h"

// keln_mutex: a re-entrant lock laid out as a critical section is: a lock
// word, the owning thread and the owner's count of takes, so that a take and
// a release without contention are a few instructions of the member itself.
//   state: 0 free, 1 owned, 2 owned while another thread may be waiting
//          (such a thread sleeps on the word until a release wakes it);
//   owner: the owning thread's identity (its thread pointer), 0 when free.
//          Only the owner writes its own identity and clears it, so a thread
//          that reads its own identity there holds the lock; relaxed;
//   depth: takes by the owner not yet released, touched by the owner only.
struct keln_mutex_rec {
    std::atomic<uint32_t> state{0};
    std::atomic<uintptr_t> owner{0};
    int32_t depth = 0;
};

// keln_event: one kernel event.
struct keln_event_rec {
    win_handle event;
};

// keln_sem: one kernel semaphore (initial count 0).
struct keln_sem_rec {
    win_handle sem;
};

// keln_thread: the kernel handle of the thread.
struct keln_thread_rec {
    win_handle thread;
};

// One thread inside keln_wait_cond; lives on that thread's stack.
struct keln_cond_waiter {
    win_handle wake;         // auto-reset event, set when the thread is released
    keln_cond_waiter *next;  // the next younger waiter
    bool queued;             // on the condition's queue, not yet released
};

// keln_cond: a condition variable.
//
// The threads waiting on it form a queue, oldest first, each with its own
// wake event.  A signal takes the oldest off the queue and sets its event; a
// broadcast does so for the whole queue.  So a release reaches exactly the
// threads that were waiting when it was given: a thread that starts waiting
// later cannot take it, and nothing of it is left over for later waits.
// `lock` guards the queue and the `queued` flags.  Builds with the internal
// precondition checks note in `holder` the kernel id of the thread inside
// `lock` (0 when none), so that the routines that need it held can check.
struct keln_cond_rec {
    win_critsec lock;
    keln_cond_waiter *head;  // oldest waiter, or null
    keln_cond_waiter *tail;  // youngest waiter, or null
    uint32_t holder;         // read and written through std::atomic_ref
};

#endif  // NT_THRD_REC_H
