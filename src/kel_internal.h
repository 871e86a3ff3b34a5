// kel_internal.h - helpers every source file of the library uses.
//
// Each source file names itself once with KEL_SOURCE_PATH, the backslash
// label that its traces and assertion messages print (for example
// "generic\\src\\kel_err"), and then uses the macros below, so that the file
// and line of every report point at the place that made it.
#ifndef KEL_INTERNAL_H
#define KEL_INTERNAL_H

#include "kel_debug.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// Defines the label of the current source file.
#define KEL_SOURCE_PATH(label) \
    namespace {                \
    [[maybe_unused]] constexpr const char kSourcePath[] = label; \
    }

// Passes a return code through the trace point with this file and line.
// At trace level 1 (the default) the trace point prints nothing, and the
// code returns without the call.
#define KEL_TRACE(code) kel::trace((code), kSourcePath, __LINE__)

namespace kel {

// The process-wide trace level (kel_err.cpp), read without ordering.
extern std::atomic<int32_t> g_trace_level;

// Code built with KEL_TRACE_CALLS (objects that white-box tests link
// outside the library, where the library's hidden trace level cannot be
// reached) always makes the exported call, which reads the level itself.
inline int32_t trace(int32_t code, const char *path, int32_t line) {
#if !defined(KEL_TRACE_CALLS)
    if (g_trace_level.load(std::memory_order_relaxed) == 1) return code;
#endif
    return kel_errtrace(code, path, line);
}

}  // namespace kel

// Reports a null pointer argument; under a continuable abort mode the caller
// goes on after the check, as the abort routine allows.
#define KEL_REQUIRE_PTR(p)                                         \
    do {                                                           \
        if ((p) == nullptr) kel_raise_invalid_null_pointer(kSourcePath, __LINE__); \
    } while (0)

// Reports a broken invariant.
#define KEL_REQUIRE(cond)                                   \
    do {                                                    \
        if (!(cond)) kel_bomb(kSourcePath, __LINE__);       \
    } while (0)

// A precondition of the calling routine that a caller can break through the
// public interface: when it does not hold, report it (kel_bomb, or the
// null-pointer report) and, should the abort mode let the process go on,
// leave the routine with `rc` through the trace point.
#define KEL_EXPECT(cond, rc)                     \
    do {                                         \
        if (!(cond)) {                           \
            kel_bomb(kSourcePath, __LINE__);     \
            return KEL_TRACE(rc);                \
        }                                        \
    } while (0)

#define KEL_EXPECT_PTR(p, rc)                                     \
    do {                                                          \
        if ((p) == nullptr) {                                     \
            kel_raise_invalid_null_pointer(kSourcePath, __LINE__); \
            return KEL_TRACE(rc);                                 \
        }                                                         \
    } while (0)

// An unconditional report: the routine's path was not meant to be reached.
#define KEL_UNREACHED(rc)                \
    do {                                 \
        kel_bomb(kSourcePath, __LINE__); \
        return KEL_TRACE(rc);            \
    } while (0)

// A precondition between the library's own routines, the kind a comment
// states and only the library's code can break: operands that must not
// alias, a lock the caller must hold, an index within its range, a limb
// count below its bound.  Builds with KEL_DEBUG_CHECKS set to 1 (the
// sanitizer and fuzz builds) report a broken one through kel_bomb with the
// file and line of the check; other builds compile it to nothing, and the
// condition, still parsed, is never evaluated.  It may be used in headers
// and in constexpr functions (the report is then not a constant expression,
// so a broken precondition fails a constant evaluation too).
#ifndef KEL_DEBUG_CHECKS
#define KEL_DEBUG_CHECKS 0
#endif

namespace kel {
inline constexpr bool kDebugChecks = KEL_DEBUG_CHECKS != 0;

// Values in callers' buffers are read and written with memcpy: the buffers
// need no alignment.
template <class T>
inline T load(const void *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void store(void *p, const T &v) {
    std::memcpy(p, &v, sizeof v);
}
}  // namespace kel

#if KEL_DEBUG_CHECKS
#define KEL_DEBUG_REQUIRE(cond)                          \
    do {                                                 \
        if (!(cond)) kel_bomb(__FILE__, __LINE__);       \
    } while (0)
#else
#define KEL_DEBUG_REQUIRE(cond)       \
    do {                              \
        (void)sizeof(!(cond));        \
    } while (0)
#endif

#endif  // KEL_INTERNAL_H
