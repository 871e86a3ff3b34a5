// kel_internal.h - helpers every source file of the library uses.
//
// Each source file names itself once with KEL_SOURCE_PATH, the backslash
// label that its traces and assertion messages print (for example
// "generic\\src\\kel_err"), and then uses the macros below, so that the file
// and line of every report point at the place that made it.
#ifndef KEL_INTERNAL_H
#define KEL_INTERNAL_H

#include "kel_debug.h"

// Defines the label of the current source file.
#define KEL_SOURCE_PATH(label) \
    namespace {                \
    [[maybe_unused]] constexpr const char kSourcePath[] = label; \
    }

// Passes a return code through the trace point with this file and line.
#define KEL_TRACE(code) kel_errtrace((code), kSourcePath, __LINE__)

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
