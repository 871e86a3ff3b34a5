// kel_locale.cpp - locale objects: the kel_locale records a context makes,
// its locale list and its default locale.
//
// The list is kel_intl_globals.locales, linked through kel_locale.next,
// newest first; every object on it was allocated here with keln_malloc and
// has the context as its owner.  The slots point into the locale cache and
// are never freed with an object.  The localisation mutex guards the list:
// every walk or change of it happens between keln_take_mutex and
// keln_release_mutex, and the result of the release is the result of the
// call.
//
// An object is only ever freed after it has been found on the list, so a
// stale or foreign pointer handed to keln_loc_drop frees nothing.
//
// Beside the list, the localisation state keeps the UTF-8 locales of the
// UTF-16 conversions (kel_intl_globals.utf8_locales, kel_locale_internal.h):
// one record per set of default slots and state of the entry cache, made
// under the mutex on first use, never changed after, freed with the entry
// cache.  A conversion thus finds its UTF-8 locale by a walk of that list
// without a lock instead of making, deriving and dropping one per call.

#include <atomic>
#include <cstring>

#include "kel_internal.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_locale_internal.h"
#include "kel_thread.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_locale")

static_assert(offsetof(kel_locale, collate) == 0 && offsetof(kel_locale, time) == 40 &&
              offsetof(kel_locale, owner) == 48 && offsetof(kel_locale, next) == 56);

namespace {

// Holds the localisation mutex from construction until release() or the
// end of the scope.
class ListLock {
public:
    explicit ListLock(keln_mutex mutex) : mutex_(mutex), taken_(keln_take_mutex(mutex)) {}
    ~ListLock() { release(); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

    // The result of keln_take_mutex: 1 when the lock is held.
    int32_t taken() const { return taken_; }
    // Releases a held lock; its result, or 1 when nothing was held.
    int32_t release() {
        if (taken_ != PV_SUCCEED) return PV_SUCCEED;
        taken_ = PV_FAIL;
        return keln_release_mutex(mutex_);
    }

private:
    keln_mutex mutex_;
    int32_t taken_;
};

void copy_slots(kel_locale *dst, const kel_locale *src) {
    dst->collate = src->collate;
    dst->ctype = src->ctype;
    dst->message = src->message;
    dst->monetary = src->monetary;
    dst->numeric = src->numeric;
    dst->time = src->time;
}

// The globals holding the context's list of locales, for a routine given
// a context and one locale: each null argument reported, then the globals;
// null (traced) when ctx, loc or the globals are missing.
kel_intl_globals *list_owner(kel_context *ctx, const kel_locale *loc) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(loc);
    if (ctx == nullptr || loc == nullptr) {
        (void)KEL_TRACE(PV_FAIL);
        return nullptr;
    }
    kel_intl_globals *globals = ctx->intl_globals;
    KEL_REQUIRE_PTR(globals);
    if (globals == nullptr) (void)KEL_TRACE(PV_FAIL);
    return globals;
}

// The globals of a context for a routine that makes a locale from its
// default locale into *loc_out: each null argument reported, *loc_out
// cleared, then the globals and the default locale; null when one of them
// is missing.
kel_intl_globals *maker_globals(kel_context *ctx, kel_locale **loc_out) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(loc_out);
    if (ctx == nullptr || loc_out == nullptr) return nullptr;
    *loc_out = nullptr;
    kel_intl_globals *globals = ctx->intl_globals;
    KEL_REQUIRE_PTR(globals);
    KEL_REQUIRE_PTR(ctx->default_locale);
    if (globals == nullptr || ctx->default_locale == nullptr) return nullptr;
    return globals;
}

}  // namespace

// A UTF-8 locale kept for the UTF-16 conversions: the locale, the two
// default entries its UTF-8 entries were derived from and the head of the
// entry cache when it was made (a look-up against a cache with another
// head might find other entries).  Its message, monetary and numeric slots
// are the default locale's own, and the default ctype entry plays no part.
struct kel_utf8_locale {
    kel_locale loc;
    const kel_intl_entry *from_collate;
    const kel_intl_entry *from_time;
    const kel_intl_entry *cache_head;
    kel_utf8_locale *next;
};

namespace {

// Whether r is the UTF-8 locale of the default locale def.
bool made_from(const kel_utf8_locale *r, const kel_locale *def) {
    return r->from_collate == def->collate && r->from_time == def->time && r->loc.message == def->message &&
           r->loc.monetary == def->monetary && r->loc.numeric == def->numeric;
}

// The UTF-8 locale of def for the entry cache as it stands, or null.  The
// records never change once made and are only ever put at the head of the
// list (published by a release store after they are filled), so the list
// is walked without a lock.
kel_utf8_locale *find_utf8_locale(kel_intl_globals *globals, const kel_locale *def) {
    const kel_intl_entry *cache = kel::intl::cache_head(globals);
    kel_utf8_locale *r = std::atomic_ref<kel_utf8_locale *>(globals->utf8_locales).load(std::memory_order_acquire);
    for (; r != nullptr; r = r->next)
        if (r->cache_head == cache && made_from(r, def)) return r;
    return nullptr;
}

}  // namespace

namespace kel::intl {

int32_t utf8_slots(kel_context *ctx, kel_locale *loc) {
    static constexpr char kUtf8[] = "utf8";
    char path[1024];
    kel_intl_entry *text_entry = nullptr;
    int32_t rc = keln_intl_load_tbxtypes(ctx, KEL_LC_CHARSET, kUtf8, 4, path, sizeof path, loc->collate, &text_entry);
    // The time slot gets its own UTF-8 entry when it differs from collate,
    // so that its date names and order stay those of the default locale.
    kel_intl_entry *time_entry = text_entry;
    if (rc == PV_SUCCEED && loc->time != nullptr && loc->time != loc->collate)
        rc = keln_intl_load_tbxtypes(ctx, KEL_LC_CHARSET, kUtf8, 4, path, sizeof path, loc->time, &time_entry);
    if (rc != PV_SUCCEED) return rc;
    loc->collate = loc->ctype = text_entry;
    loc->time = time_entry;
    return PV_SUCCEED;
}

int32_t utf8_locale(kel_context *ctx, kel_locale **loc_out) {
    kel_intl_globals *globals = maker_globals(ctx, loc_out);
    if (globals == nullptr) return KEL_TRACE(PV_FAIL);
    const kel_locale *def = ctx->default_locale;
    if (kel_utf8_locale *r = find_utf8_locale(globals, def)) {
        *loc_out = &r->loc;
        return PV_SUCCEED;
    }

    ListLock lock(globals->mutex);
    if (lock.taken() != PV_SUCCEED) return KEL_TRACE(lock.taken());
    if (kel_utf8_locale *r = find_utf8_locale(globals, def)) {  // made by another thread meanwhile
        *loc_out = &r->loc;
        return lock.release();
    }
    auto *r = static_cast<kel_utf8_locale *>(keln_malloc(sizeof(kel_utf8_locale)));
    if (r == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    std::memset(r, 0, sizeof *r);
    copy_slots(&r->loc, def);
    r->loc.owner = ctx;
    r->from_collate = def->collate;
    r->from_time = def->time;
    // The look-ups take the (re-entrant) mutex again and may add entries.
    const int32_t rc = utf8_slots(ctx, &r->loc);
    if (rc != PV_SUCCEED) {
        keln_free(r);
        return KEL_TRACE(rc);
    }
    r->cache_head = globals->cache;
    r->next = globals->utf8_locales;
    std::atomic_ref<kel_utf8_locale *>(globals->utf8_locales).store(r, std::memory_order_release);
    *loc_out = &r->loc;
    return lock.release();
}

void utf8_locales_free(kel_intl_globals *globals) {
    kel_utf8_locale *r = globals->utf8_locales;
    globals->utf8_locales = nullptr;
    while (r != nullptr) {
        kel_utf8_locale *next = r->next;
        keln_free(r);
        r = next;
    }
}

}  // namespace kel::intl

extern "C" {

// Contract in kel_locale.h.
KEL_API int32_t keln_loc_alloc(kel_context *ctx, kel_locale **loc_out) {
    kel_intl_globals *globals = maker_globals(ctx, loc_out);
    if (globals == nullptr) return KEL_TRACE(PV_FAIL);

    auto *loc = static_cast<kel_locale *>(keln_malloc(sizeof(kel_locale)));
    if (loc == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    std::memset(loc, 0, sizeof *loc);
    copy_slots(loc, ctx->default_locale);
    loc->owner = ctx;

    ListLock lock(globals->mutex);
    if (lock.taken() != PV_SUCCEED) {
        keln_free(loc);
        return KEL_TRACE(lock.taken());
    }
    loc->next = globals->locales;
    globals->locales = loc;
    *loc_out = loc;
    return KEL_TRACE(lock.release());
}

// Contract in kel_locale.h.
KEL_API int32_t keln_loc_drop(kel_context *ctx, kel_locale *loc) {
    kel_intl_globals *globals = list_owner(ctx, loc);
    if (globals == nullptr) return PV_FAIL;

    ListLock lock(globals->mutex);
    if (lock.taken() != PV_SUCCEED) return KEL_TRACE(lock.taken());
    kel_locale **link = &globals->locales;
    while (*link != nullptr && *link != loc) link = &(*link)->next;
    if (*link == nullptr) {
        lock.release();
        return KEL_TRACE(PV_FAIL);
    }
    *link = loc->next;
    if (ctx->default_locale == loc) ctx->default_locale = nullptr;
    const int32_t released = lock.release();
    keln_free(loc);
    return KEL_TRACE(released);
}

// Contract in kel_locale.h.
KEL_API int32_t keln_loc_drop_all(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return KEL_TRACE(PV_FAIL);
    kel_intl_globals *globals = ctx->intl_globals;
    KEL_REQUIRE_PTR(globals);
    if (globals == nullptr) return KEL_TRACE(PV_FAIL);

    ListLock lock(globals->mutex);
    if (lock.taken() != PV_SUCCEED) return KEL_TRACE(lock.taken());
    kel_locale *loc = globals->locales;
    globals->locales = nullptr;
    while (loc != nullptr) {
        kel_locale *next = loc->next;
        std::memset(loc, 0, sizeof *loc);
        keln_free(loc);
        loc = next;
    }
    ctx->default_locale = nullptr;
    keln_free(ctx->locale_drop_block);
    ctx->locale_drop_block = nullptr;
    return KEL_TRACE(lock.release());
}

// Contract in kel_locale.h.
KEL_API int32_t keln_loc_validate(kel_context *ctx, const kel_locale *loc) {
    kel_intl_globals *globals = list_owner(ctx, loc);
    if (globals == nullptr) return PV_FAIL;

    ListLock lock(globals->mutex);
    if (lock.taken() != PV_SUCCEED) return KEL_TRACE(PV_FAIL);
    bool found = false;
    for (const kel_locale *l = globals->locales; l != nullptr && !found; l = l->next) found = l == loc;
    const int32_t released = lock.release();
    return KEL_TRACE(found && released == PV_SUCCEED ? PV_SUCCEED : PV_FAIL);
}

// Contract in kel_locale.h.
KEL_API int32_t keln_loc_copy(kel_locale *dst, const kel_locale *src) {
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(src);
    if (dst == nullptr || src == nullptr) return KEL_TRACE(PV_FAIL);
    if (dst != src) copy_slots(dst, src);
    return KEL_TRACE(PV_SUCCEED);
}

}  // extern "C"
