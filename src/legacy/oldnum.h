// oldnum.h - the code translation of the older exact-numeric members: the
// typed conversions' codes (kel_base.h) as the older interface's own
// (kel_oldconv.h).  Internal; oldnum.cpp applies it to every wrapped result
// other than 1, and the tests read it row by row.
#ifndef KELOLD_OLDNUM_H
#define KELOLD_OLDNUM_H

#include <array>
#include <cstdint>

#include "kel_base.h"
#include "kel_oldconv.h"

namespace kel::oldnum {

struct CodeRow {
    int32_t typed;  // the typed conversion's code
    int32_t old;    // what the older member returns for it
};

// Every other code passes through unchanged.
inline constexpr std::array<CodeRow, 6> kCodeTable{{
    {KEL_E_OVERFLOW, KEL_OLD_OVERFLOW},    // out of range, or the text does not fit
    {KEL_E_UNDERFLOW, KEL_OLD_UNDERFLOW},  // below the range, underflow
    {KEL_E_PRECISION, KEL_OLD_PRECISION},  // bad destination precision
    {KEL_E_SCALE, KEL_OLD_SCALE},          // bad destination scale
    {KEL_E_SYNTAX, KEL_OLD_SYNTAX},        // syntax
    {KEL_E_DOMAIN, KEL_OLD_DOMAIN},        // source precision or scale out of range
}};

constexpr int32_t old_code(int32_t typed) {
    for (const CodeRow &r : kCodeTable)
        if (r.typed == typed) return r.old;
    return typed;
}

}  // namespace kel::oldnum

#endif  // KELOLD_OLDNUM_H
