/*
 * tbxwin.h - the kernel services the support library's thread layer is built
 * on: re-entrant critical sections, kernel objects (events, semaphores,
 * threads) named by handles, waits with a time-out, thread-local storage,
 * thread identity and priority.  Written over POSIX threads.
 *
 * Kernel objects.  A handle is a 64-bit number, never 0, never reused while
 * the process runs: a closed or made-up handle is recognised and every call
 * on it fails instead of touching freed memory.  An object lives until its
 * handle is closed and, for a thread, until the thread has ended as well.
 * Each object is signalled or not:
 *   - a manual-reset event while it is set; a wait leaves it set;
 *   - an auto-reset event while it is set; the wait it satisfies resets it,
 *     so one set releases exactly one waiter;
 *   - a semaphore while its count is above 0; a satisfied wait takes one;
 *   - a thread once it has ended; it stays signalled.
 * A set or release hands the object to threads already waiting on it at that
 * moment (oldest first), so that sets and releases are never merged while
 * waiters are blocked.
 *
 * Time-outs are in milliseconds on the monotonic clock; WIN_INFINITE
 * (0xFFFFFFFF) waits without limit and 0 only tests.
 *
 * Ending threads.  win_end_thread ends the calling thread at once, unwinding
 * its stack.  win_terminate_thread cannot stop a thread at an arbitrary point
 * on this platform without losing the locks it holds, so it asks the thread
 * to end: a thread blocked in (or entering) a wait or win_switch_to_thread
 * of this library ends there, and any other thread at its next POSIX
 * cancellation point (a sleep, a blocking read); its stack is unwound in
 * both cases.  The thread's exit code is then the one given to the first of
 * return, win_end_thread and win_terminate_thread.
 *
 * All functions may be called from any thread.
 */
#ifndef TBXWIN_H
#define TBXWIN_H

#include <pthread.h>
#include <stdint.h>

#if defined(WIN_BUILDING)
#define WIN_API __attribute__((visibility("default")))
#else
#define WIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t win_handle; /* 0 is no handle */

#define WIN_INFINITE           0xFFFFFFFFu /* a time-out without limit */
#define WIN_WAIT_OBJECT_0      0u          /* + index of the object that satisfied the wait */
#define WIN_WAIT_TIMEOUT       0x102u      /* the time-out passed first */
#define WIN_WAIT_FAILED        0xFFFFFFFFu /* a bad handle or argument */
#define WIN_MAXIMUM_WAIT_OBJECTS 64u       /* handles one wait takes at most */
#define WIN_TLS_OUT_OF_INDEXES 0xFFFFFFFFu /* win_tls_alloc found none left */
#define WIN_STILL_ACTIVE       259u        /* exit code of a running thread */

/* Thread priorities, the only values win_set_thread_priority takes. */
#define WIN_THREAD_PRIORITY_IDLE          (-15)
#define WIN_THREAD_PRIORITY_LOWEST         (-2)
#define WIN_THREAD_PRIORITY_BELOW_NORMAL   (-1)
#define WIN_THREAD_PRIORITY_NORMAL           0
#define WIN_THREAD_PRIORITY_ABOVE_NORMAL     1
#define WIN_THREAD_PRIORITY_HIGHEST          2
#define WIN_THREAD_PRIORITY_TIME_CRITICAL   15
#define WIN_THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

/* --- critical sections ---------------------------------------------------
 * A re-entrant lock in the caller's memory: the owning thread may enter it
 * again and must leave it as often.  Only the owner may leave it.  Not a
 * kernel object: no handle, no wait with a time-out. */
typedef struct win_critsec {
    pthread_mutex_t mutex; /* a recursive POSIX mutex */
} win_critsec;

/* Initialises `cs`; 1, or 0 when the system refuses (cs unusable). */
WIN_API int32_t win_critsec_init(win_critsec *cs);
/* Waits until the calling thread owns `cs`. */
WIN_API void win_critsec_enter(win_critsec *cs);
/* Enters `cs` only if that needs no waiting: 1 entered, 0 owned elsewhere. */
WIN_API int32_t win_critsec_try_enter(win_critsec *cs);
/* Leaves `cs` once. */
WIN_API void win_critsec_leave(win_critsec *cs);
/* Releases what win_critsec_init took; `cs` must be unowned. */
WIN_API void win_critsec_delete(win_critsec *cs);

/* --- events and semaphores ----------------------------------------------- */

/* A new event, manual-reset when `manual_reset` is non-zero, set when
 * `initially_set` is non-zero.  0 when the object cannot be made. */
WIN_API win_handle win_create_event(int32_t manual_reset, int32_t initially_set);
/* Sets / resets an event: 1, or 0 for a handle that is not an open event. */
WIN_API int32_t win_set_event(win_handle event);
WIN_API int32_t win_reset_event(win_handle event);

/* A new semaphore with count `initial` and limit `maximum`.  0 when
 * maximum < 1, initial < 0, initial > maximum or the object cannot be made. */
WIN_API win_handle win_create_semaphore(int32_t initial, int32_t maximum);
/* Adds `count` (at least 1) to the count.  1 with the count before it in
 * *previous (when not null); 0 when the count would pass the maximum (the
 * count is then unchanged), for count < 1 or for a bad handle. */
WIN_API int32_t win_release_semaphore(win_handle sem, int32_t count, int32_t *previous);

/* --- waits ---------------------------------------------------------------
 * win_wait_any waits until one of the `count` objects (1 to 64) is
 * signalled, takes it as described at the top and returns WIN_WAIT_OBJECT_0
 * plus its index (the lowest index when several are signalled);
 * WIN_WAIT_TIMEOUT when `timeout_ms` passed first; WIN_WAIT_FAILED for a
 * bad count, a null array or any handle that is not open.  A thread asked to
 * end by win_terminate_thread ends inside the wait. */
WIN_API uint32_t win_wait_any(uint32_t count, const win_handle *handles, uint32_t timeout_ms);
/* win_wait_any with the one handle. */
WIN_API uint32_t win_wait_one(win_handle handle, uint32_t timeout_ms);

/* Closes a handle: 1, or 0 when it is not open.  Threads waiting on the
 * object keep waiting; a thread runs on. */
WIN_API int32_t win_close_handle(win_handle handle);

/* --- threads ------------------------------------------------------------- */

/* The routine of a thread: takes the argument, returns the exit code. */
typedef uint32_t (*win_thread_routine)(void *arg);

/* Starts a thread running routine(arg) at once, with a stack of at least
 * `stack_size_bytes` (0 for the system's default; small sizes are raised to
 * the system's minimum).  Returns its handle and stores its identity in
 * *thread_id when not null; 0 (nothing stored) when it cannot be started. */
WIN_API win_handle win_begin_thread(uint32_t stack_size_bytes, win_thread_routine routine, void *arg,
                                    uint32_t *thread_id);
/* Ends the calling thread with `exit_code`, unwinding its stack. */
WIN_API void win_end_thread(uint32_t exit_code) __attribute__((noreturn));
/* Asks the thread to end with `exit_code` (see the top).  1 when asked or
 * already ended, 0 for a bad handle.  On the calling thread's own handle it
 * ends the thread at once. */
WIN_API int32_t win_terminate_thread(win_handle thread, uint32_t exit_code);
/* The exit code of a thread, WIN_STILL_ACTIVE while it runs: 1, or 0 for a
 * bad handle (*exit_code untouched). */
WIN_API int32_t win_get_exit_code_thread(win_handle thread, uint32_t *exit_code);
/* The calling thread's identity: never 0, unique among the threads of the
 * process. */
WIN_API uint32_t win_current_thread_id(void);
/* Sets a thread's priority, one of the WIN_THREAD_PRIORITY_ values: 1, or 0
 * for another value or a bad handle.  The level is kept with the thread;
 * ordinary threads on this platform cannot be raised above the normal
 * level without privileges, so it does not change the scheduling. */
WIN_API int32_t win_set_thread_priority(win_handle thread, int32_t priority);
/* The level last set (initially normal), or WIN_THREAD_PRIORITY_ERROR_RETURN
 * for a bad handle. */
WIN_API int32_t win_get_thread_priority(win_handle thread);
/* The stack pointer of a thread: 1 with it in *sp for the calling thread's
 * own handle; 0 for any other thread (its registers cannot be read here) or
 * a bad handle. */
WIN_API int32_t win_get_thread_stack_pointer(win_handle thread, uint64_t *sp);
/* Gives the rest of the time slice to another ready thread; always 1. */
WIN_API int32_t win_switch_to_thread(void);

/* --- thread-local storage ------------------------------------------------
 * An index names one pointer-sized slot in every thread, null until that
 * thread sets it. */

/* A new index, or WIN_TLS_OUT_OF_INDEXES when none is left. */
WIN_API uint32_t win_tls_alloc(void);
/* Frees an index: 1, or 0 when it is not allocated. */
WIN_API int32_t win_tls_free(uint32_t index);
/* The calling thread's value for the index (null when never set or when the
 * index is not allocated). */
WIN_API void *win_tls_get_value(uint32_t index);
/* Sets the calling thread's value: 1, or 0 when the index is not allocated
 * or no memory is left. */
WIN_API int32_t win_tls_set_value(uint32_t index, void *value);

/* Test control: make the nth object creation from now (1 = the next call of
 * win_create_event, win_create_semaphore, win_begin_thread or win_tls_alloc)
 * fail, once.  0 turns the injection off, the state at load.  Returns the
 * previous setting; creations of every thread count. */
WIN_API int32_t win_fault_fail_nth(int32_t nth);

#ifdef __cplusplus
}
#endif

#endif /* TBXWIN_H */
