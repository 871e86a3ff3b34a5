/*
 * kel_thread.h - the thread layer: recursive mutexes, events, counting
 * semaphores, threads, thread identities, thread-local keys, condition
 * variables and the process-wide coroutine mode.
 *
 * Handles are opaque and owned by the caller from create to the matching
 * delete (mutexes, events, semaphores, conditions), detach or cancel
 * (threads) or drop (keys).  Results are 1 for success and 0 for failure
 * unless a function says otherwise; PV_TIMED_OUT (-208) reports a time-out.
 * An argument marked "not null" is checked: a null one is reported through
 * kel_raise_invalid_null_pointer (or kel_bomb where stated), which ends the
 * process under the default abort mode; the function returns 0 if the report
 * returns.  Other handle arguments must be live handles of this layer.
 *
 * The handles are as thread-safe as the kernel objects behind them; the
 * layer adds no locking of its own except the lock of a condition
 * variable's queue of waiters.
 */
#ifndef KEL_THREAD_H
#define KEL_THREAD_H

#include "kel_base.h"

KEL_BEGIN_DECLS

typedef struct keln_mutex_rec *keln_mutex;   /* a recursive lock */
typedef struct keln_event_rec *keln_event;   /* an auto- or manual-reset event */
typedef struct keln_sem_rec *keln_sem;       /* a counting semaphore */
typedef struct keln_thread_rec *keln_thread; /* a started thread */
typedef struct keln_cond_rec *keln_cond;     /* a condition variable */
typedef uint64_t keln_key;                   /* a thread-local index in the low 32 bits */

/* The routine of a thread: takes the argument, returns its exit status. */
typedef uint32_t (*keln_thread_fn)(void *arg);

/* A time-out of keln_waitfor_event that waits without limit. */
#define KELN_WAIT_FOREVER (-9999)

/* Kinds of keln_create_event_ex. */
#define KELN_EVENT_AUTO_RESET 1 /* any other kind is manual-reset */

/* --- mutexes ---------------------------------------------------------------
 * Recursive: the owning thread may take a mutex again and must release it as
 * often; only the owner may release it. */

/* Creates a mutex and stores it in *mutex: 1, or 0 when memory runs out
 * (*mutex untouched). */
KEL_API int32_t keln_create_mutex(keln_mutex *mutex);
/* Waits until the calling thread owns the mutex; 1. */
KEL_API int32_t keln_take_mutex(keln_mutex mutex);
/* Takes the mutex only if that needs no waiting: 1 taken, 0 owned by
 * another thread. */
KEL_API int32_t keln_try_mutex(keln_mutex mutex);
/* Releases the mutex once; 1. */
KEL_API int32_t keln_release_mutex(keln_mutex mutex);
/* Deletes an unowned mutex and frees it: 1, or 0 for a null handle. */
KEL_API int32_t keln_delete_mutex(keln_mutex mutex);

/* --- events ------------------------------------------------------------- */

/* Creates an event, not set, and stores it in *event (not null).  Kind
 * KELN_EVENT_AUTO_RESET (1) makes an auto-reset event (a set releases one
 * waiter and resets the event); any other kind a manual-reset event (it
 * stays set until keln_reset_event).  1, or 0 when memory or kernel
 * objects run out (*event untouched, nothing left allocated). */
KEL_API int32_t keln_create_event_ex(keln_event *event, int32_t kind);
/* keln_create_event_ex with kind 1. */
KEL_API int32_t keln_create_event(keln_event *event);
/* Waits for the event (not null).  `timeout_ms` KELN_WAIT_FOREVER (-9999)
 * waits without limit; any other value is a time-out in milliseconds read
 * as an unsigned 32-bit number (so -1 also waits without limit, and 0 only
 * tests).  1 when the event was set (an auto-reset event is reset again),
 * PV_TIMED_OUT (-208) on time-out, 0 when the wait fails. */
KEL_API int32_t keln_waitfor_event(keln_event event, int32_t timeout_ms);
/* Sets / resets the event (not null): 1, or 0 when the kernel refuses. */
KEL_API int32_t keln_signal_event(keln_event event);
KEL_API int32_t keln_reset_event(keln_event event);
/* Closes the event and frees it: 1; 0 for a null handle, or when closing
 * fails (the handle then stays allocated). */
KEL_API int32_t keln_delete_event(keln_event event);

/* --- semaphores --------------------------------------------------------- */

/* Stores null in *sem, then creates a semaphore with count 0 and the given
 * maximum count (at least 1) and stores it: 1, or 0 when memory or kernel
 * objects run out or the maximum is below 1 (*sem stays null). */
KEL_API int32_t keln_create_sem(keln_sem *sem, int32_t max_count);
/* Raises the count by one: 1, or 0 when it is at its maximum (unchanged). */
KEL_API int32_t keln_release_sem(keln_sem sem);
/* Takes one unit: with `poll` 0 waits for it without limit, with any other
 * value only tries.  1 when a unit was taken, PV_TIMED_OUT (-208) when none
 * was available, 0 when the wait fails. */
KEL_API int32_t keln_waitfor_sem(keln_sem sem, int32_t poll);
/* Closes the semaphore and frees it; 1. */
KEL_API int32_t keln_delete_sem(keln_sem sem);

/* --- threads -------------------------------------------------------------- */

/* Stores null in *thread, then starts a thread running routine(arg) at once
 * with a stack of `stack_size_bytes` (0 for the default; small sizes are
 * raised to the system's minimum) and stores its handle: 1, or 0 when
 * memory runs out or the thread cannot be started (*thread stays null). */
KEL_API int32_t keln_create_thread_ex(keln_thread *thread, keln_thread_fn routine, void *arg,
                                      uint32_t stack_size_bytes);
/* keln_create_thread_ex with the default stack size. */
KEL_API int32_t keln_create_thread(keln_thread *thread, keln_thread_fn routine, void *arg);
/* Does nothing (threads run from creation); 1. */
KEL_API int32_t keln_start_thread(keln_thread thread);
/* Waits without limit for the thread to end: 1, or 0 when the wait fails.
 * The handle stays valid. */
KEL_API int32_t keln_join_thread(keln_thread thread);
/* Releases the handle; the thread runs on.  1. */
KEL_API int32_t keln_detach_thread(keln_thread thread);
/* Waits up to 1000 ms for the thread to end and, if it still runs then,
 * terminates it with exit status 0.  1 when it ended or was terminated; 0
 * when the wait or the termination fails.  The handle stays valid. */
KEL_API int32_t keln_kill_thread(keln_thread thread);
/* Terminates the thread with exit status 0 and releases the handle,
 * whatever the outcome: 1 when the termination succeeded, else 0. */
KEL_API int32_t keln_cancel_thread(keln_thread thread);
/* Ends the calling thread with *status, or 0 when status is null.  Does not
 * return. */
KEL_API void keln_exit_thread(const uint32_t *status) __attribute__((noreturn));
/* Gives the rest of the time slice to another ready thread. */
KEL_API void keln_yield(void);
/* Sets the thread's priority (thread not null, kel_bomb): the caller's
 * priorities 0 to 15 map to idle (0-2), lowest (3-4), below normal (5-6),
 * normal (7-9), above normal (10-11), highest (12-13) and time critical
 * (14-15).  0 for a priority outside 0 to 15 (nothing changes); else 1, or
 * 0 when the kernel refuses. */
KEL_API int32_t keln_set_priority(keln_thread thread, int32_t priority);
/* The thread's stack pointer (thread not null, kel_bomb) when the kernel can
 * report it, which here it can only for the calling thread's own handle;
 * else 0. */
KEL_API uint64_t keln_getsp(keln_thread thread);
/* Does nothing; 1. */
KEL_API int32_t keln_set_cancelstate(void);

/* --- thread identities ----------------------------------------------------
 * An identity is a 32-bit number, never 0 for a thread; 0 stands for no
 * thread. */

/* The calling thread's identity. */
KEL_API uint32_t keln_thread_id(void);
/* Writes the calling thread's identity as a 32-bit integer into the first 4
 * bytes of `buffer` and 4 into *result_len (when not null): 1; 0 when
 * `buffer_len` is below 4 (nothing written). */
KEL_API int32_t keln_get_tid(void *buffer, int32_t buffer_len, int32_t *result_len);
/* keln_get_tid with the identity 0. */
KEL_API int32_t keln_get_default_tid(void *buffer, int32_t buffer_len, int32_t *result_len);
/* 1 when the two identities are equal, else 0. */
KEL_API int32_t keln_thread_equal(uint32_t a, uint32_t b);

/* --- thread-local keys ------------------------------------------------------ */

/* Allocates a key and stores it in *key: 1, or 0 when none is left (*key
 * untouched). */
KEL_API int32_t keln_create_key(keln_key *key);
/* Frees the key: 1, or 0 when it is not allocated. */
KEL_API int32_t keln_drop_key(keln_key key);
/* The calling thread's value for the key; null when it never set one. */
KEL_API void *keln_get_threaduserdata(keln_key key);
/* Sets the calling thread's value: 1, or 0 when the key is not allocated. */
KEL_API int32_t keln_set_threaduserdata(keln_key key, void *value);

/* --- condition variables ----------------------------------------------------
 * Waiters re-test their condition after every return.  A signal releases one
 * thread waiting at that moment; a broadcast releases every thread waiting
 * at that moment, and later waits wait again. */

/* Creates a condition and stores it in *cond (not null): 1, or 0 when memory
 * runs out (*cond untouched). */
KEL_API int32_t keln_create_cond(keln_cond *cond);
/* Releases the oldest waiting thread (cond not null); 1, or 0 when the
 * kernel refuses.  With no thread waiting it does nothing. */
KEL_API int32_t keln_signal_cond(keln_cond cond);
/* Releases every waiting thread (cond not null); 1, or 0 likewise. */
KEL_API int32_t keln_broadcast_cond(keln_cond cond);
/* The caller holds `mutex` (taken once).  Releases it, waits until a signal
 * or broadcast releases the caller, takes the mutex again and returns 1.
 * Returns 0 at once, with the mutex still held, when the kernel has no
 * event left for the wait or releasing the mutex fails; 0 without the mutex
 * when the wait fails.  Failing to take the mutex again is an assertion
 * failure (kel_bomb).  Both arguments not null. */
KEL_API int32_t keln_wait_cond(keln_cond cond, keln_mutex mutex);
/* Deletes a condition nobody waits on and frees it: 1, or 0 for a null
 * handle. */
KEL_API int32_t keln_delete_cond(keln_cond cond);

/* --- coroutine mode ----------------------------------------------------------
 * One process-wide lock that callers running cooperative tasks take around
 * each slice of work.  Start and end the mode while no other thread uses
 * the layer's coroutine calls; the end is called by the thread holding the
 * lock. */

/* Switches the mode on: 1, or 0 when it is on already. */
KEL_API int32_t keln_start_coroutine_mode(void);
/* With the mode on, waits for and takes the coroutine lock; always 1. */
KEL_API int32_t keln_take_coroutine_control(void);
/* With the mode on, releases the coroutine lock; always 1. */
KEL_API int32_t keln_release_coroutine_control(void);
/* With the mode on, releases the lock (held by the caller), switches the
 * mode off and deletes the lock; always 1. */
KEL_API int32_t keln_end_coroutine_mode(void);

KEL_END_DECLS

#endif /* KEL_THREAD_H */
