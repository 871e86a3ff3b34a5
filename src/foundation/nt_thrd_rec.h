// nt_thrd_rec.h - the records behind the thread layer's opaque handles, for
// the layer itself and for white-box tests that need the kernel objects.
//
// Every record lives in memory from keln_malloc and is freed with keln_free.
#ifndef NT_THRD_REC_H
#define NT_THRD_REC_H

#include "kel_thread.h"
#include "tbxwin.h"

// keln_mutex: the critical section itself.
struct keln_mutex_rec {
    win_critsec cs;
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

// keln_cond: a condition variable.
//
// `signal_event` (auto-reset) carries signals: it is set while `signals` is
// above 0, and each thread it releases passes it on while signals remain.
// `broadcast_event` (manual-reset) releases the threads waiting at the
// moment of a broadcast; the waiters record the generation they came in
// under, so that the event only releases threads of an earlier generation,
// and the last of them to leave resets it.  `lock` guards the counters.
struct keln_cond_rec {
    win_handle signal_event;     // auto-reset: releases one waiter
    win_handle broadcast_event;  // manual-reset: releases the waiters of a broadcast
    win_critsec lock;
    uint32_t waiters;     // threads waiting that no signal or broadcast has released
    uint32_t signals;     // signals given and not yet taken, [0, waiters]
    uint32_t releasing;   // threads released by broadcasts that have not left yet
    uint32_t generation;  // number of broadcasts that released a thread
};

#endif  // NT_THRD_REC_H
