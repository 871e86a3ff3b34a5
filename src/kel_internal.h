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

#endif  // KEL_INTERNAL_H
