// kelaglob.cpp - the process-wide application global: a reference-counted
// record that anchors the chain of parsed configuration files.
//
// The static instance's first reference and last drop are serialised by a
// process-wide lock, so its mutex is made once per life of the instance and
// deleted only when no reference (and so no holder of the mutex) is left.
// A caller's own record counts under its own mutex.

#include <cstring>
#include <mutex>

#include "cfg/kelcfg_records.h"
#include "kel_internal.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kelaglob")

namespace {

kel_appglobal g_static{};
std::mutex g_static_life;  // orders the static instance's count changes

// The last reference is gone: the chain, the mutex, the record.
void end_record(kel_appglobal *g, bool is_static) {
    for (uint32_t u : g->usage) KEL_REQUIRE(u == 0);
    if (g->first_file != nullptr) keln_globdrop_cfg(g->first_file);
    if (g->mutex != nullptr) KEL_REQUIRE(keln_delete_mutex(g->mutex) == 1);
    std::memset(static_cast<void *>(g), 0, sizeof *g);
    if (!is_static) keln_free(g);
}

}  // namespace

KEL_API int32_t kel_appglobal_alloc(kel_appglobal **out, void *caller_value, uint32_t flags) {
    KEL_EXPECT_PTR(out, 0);
    if ((flags & KEL_APPGLOBAL_STATIC) != 0) {
        std::lock_guard<std::mutex> life(g_static_life);
        KEL_EXPECT(g_static.refcount >= 0, 0);
        if (g_static.refcount == 0) {
            if (keln_create_mutex(&g_static.mutex) != 1) {
                g_static.mutex = nullptr;
                return KEL_TRACE(0);
            }
            g_static.caller_value = caller_value;
        }
        ++g_static.refcount;
        *out = &g_static;
        return KEL_TRACE(1);
    }
    auto *g = static_cast<kel_appglobal *>(keln_malloc(sizeof(kel_appglobal)));
    if (g == nullptr) return KEL_TRACE(-1);
    std::memset(static_cast<void *>(g), 0, sizeof *g);
    if (keln_create_mutex(&g->mutex) != 1) {
        keln_free(g);
        return KEL_TRACE(0);
    }
    g->caller_value = caller_value;
    g->refcount = 1;
    *out = g;
    return KEL_TRACE(1);
}

KEL_API int32_t kel_appglobal_drop(kel_appglobal *global, uint32_t flags) {
    KEL_EXPECT_PTR(global, 0);
    const bool is_static = global == &g_static;
    // The flag must name the record exactly: bit 1 for the static instance
    // and only for it.
    KEL_EXPECT(is_static == ((flags & KEL_APPGLOBAL_STATIC) != 0), 0);
    if (is_static) {
        std::lock_guard<std::mutex> life(g_static_life);
        KEL_EXPECT(g_static.refcount > 0, 0);
        if (--g_static.refcount > 0) return KEL_TRACE(1);
        end_record(&g_static, true);
        return KEL_TRACE(1);
    }
    if (keln_take_mutex(global->mutex) != 1) return KEL_TRACE(0);
    const int32_t left = --global->refcount;
    keln_release_mutex(global->mutex);
    KEL_EXPECT(left >= 0, 0);
    if (left > 0) return KEL_TRACE(1);
    end_record(global, false);
    return KEL_TRACE(1);
}

// The static instance, for the configuration store.
kel_appglobal *kel__appglobal_static() { return &g_static; }
