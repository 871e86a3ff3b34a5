// kel_err.cpp - return codes and tracing.
//
// Every routine that can fail returns a signed 32-bit code and most of them
// pass it through kel_errtrace on the way out.  The process-wide trace level
// decides which codes print: 1 (the default) none, 2 all but the routine
// ones (success, pending, interrupt and the three end-of-sequence codes),
// 3 all.  The level is a relaxed atomic: unlocked, but without a data race
// for threads that trace while another changes it.

#include "kel_debug.h"
#include "kel_internal.h"

#include <atomic>
#include <cstring>

KEL_SOURCE_PATH("generic\\src\\kel_err")

extern "C" {

const kel_retcode_name kel_retcode_names[KEL_RETCODE_NAME_COUNT] = {
    {PV_SUCCEED, "PV_SUCCEED"},
    {PV_FAIL, "PV_FAIL"},
    {PV_MEM_ERROR, "PV_MEM_ERROR"},
    {PV_PENDING, "PV_PENDING"},
    {PV_QUIET, "PV_QUIET"},
    {PV_BUSY, "PV_BUSY"},
    {PV_INTERRUPT, "PV_INTERRUPT"},
    {PV_CANCELED, "PV_CANCELED"},
    {PV_ROW_FAIL, "PV_ROW_FAIL"},
    {PV_END_DATA, "PV_END_DATA"},
    {PV_END_RESULTS, "PV_END_RESULTS"},
    {PV_END_ITEM, "PV_END_ITEM"},
    {PV_NOMSG, "PV_NOMSG"},
    {PV_TIMED_OUT, "PV_TIMED_OUT"},
    {PV_PASSTHRU_EOM, "PV_PASSTHRU_EOM"},
    {PV_PASSTHRU_MORE, "PV_PASSTHRU_MORE"},
    {PV_TRYING, "PV_TRYING"},
};

}  // extern "C"

namespace kel {
std::atomic<int32_t> g_trace_level{1};
}  // namespace kel

namespace {

using kel::g_trace_level;

// Level 2 leaves out the codes that callers meet on every ordinary road.
bool is_routine_code(int32_t code) {
    switch (code) {
        case PV_SUCCEED:
        case PV_PENDING:
        case PV_INTERRUPT:
        case PV_END_DATA:
        case PV_END_RESULTS:
        case PV_END_ITEM:
            return true;
        default:
            return false;
    }
}

const char *code_name(int32_t code) {
    for (const kel_retcode_name &row : kel_retcode_names)
        if (row.code == code) return row.name;
    return nullptr;
}

// The part of `path` after its last '/'; backslash paths print whole.
const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

extern "C" {

// Stores a new trace level.  Only 1, 2 and 3 are levels; anything else is a
// programming error reported through kel_bomb, and the level is kept.
KEL_API void kel_errset(int32_t level) {
    if (level < 1 || level > 3) {
        kel_bomb(kSourcePath, __LINE__);
        return;
    }
    g_trace_level.store(level, std::memory_order_relaxed);
}

// Returns `code` unchanged; prints its trace line first when the level asks
// for it.  A null path prints as "(null)" rather than faulting.
KEL_API int32_t kel_errtrace(int32_t code, const char *path, int32_t line) {
    const int32_t level = g_trace_level.load(std::memory_order_relaxed);
    if (level == 1 || (level == 2 && is_routine_code(code))) return code;

    const char *file = path ? base_name(path) : "(null)";
    if (const char *name = code_name(code))
        keln_debug_print("(%s) file %s, line %d\n", name, file, line);
    else
        keln_debug_print("(%ld) file %s, line %d\n", static_cast<long>(code), file, line);
    return code;
}

}  // extern "C"
