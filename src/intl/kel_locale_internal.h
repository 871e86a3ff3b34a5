// kel_locale_internal.h - the UTF-8 locales of the UTF-16 route, kept with
// a context's localisation state (kel_locale.cpp).
//
// A UTF-8 locale is a copy of the context's default locale whose collate
// and ctype slots hold the default collate entry with its character set
// replaced by "utf8", and whose time slot holds the default time entry in
// "utf8" (the collate one when the two slots share an entry); its message,
// monetary and numeric slots stay those of the default locale.  The UTF-16
// conversions read and write their UTF-8 text under it.
#ifndef KEL_LOCALE_INTERNAL_H
#define KEL_LOCALE_INTERNAL_H

#include <atomic>
#include <cstdint>

#include "kel_intl.h"

namespace kel::intl {

// Fills loc's slots, copied from the default locale, with their UTF-8
// entries (keln_intl_load_tbxtypes: found in the entry cache, else derived
// and added to it).  1; else the code of the look-up that failed, and loc
// is left as it was.
int32_t utf8_slots(kel_context *ctx, kel_locale *loc);

// The UTF-8 locale of the context's default locale as it stands, made on
// the first call for those default entries (all but ctype, which it
// replaces without reading) and kept in the localisation state
// (kel_intl_globals.utf8_locales); it is made again when the entry cache
// has gained or reordered entries since, so that it always holds what the
// look-ups would find now.  It is not on the context's locale list, never
// changes once made and lives until kel_intl_loccache_drop.  1 and
// *loc_out; else -1 (no memory), the code of keln_take_mutex, or the code
// of the look-up that failed, *loc_out null and nothing kept.  A UTF-8
// locale already made for the default entries and cache as they stand is
// found without a lock; only making one takes the localisation mutex.  Any
// thread may call it.  The context needs its
// localisation state and a default locale.
int32_t utf8_locale(kel_context *ctx, kel_locale **loc_out);

// The same locale for a conversion that needs only whether it exists:
// null when utf8_locale fails.
inline kel_locale *utf8_locale_or_null(kel_context *ctx) {
    kel_locale *loc = nullptr;
    return utf8_locale(ctx, &loc) == PV_SUCCEED ? loc : nullptr;
}

// The head of the state's entry cache.  Every change of the head (made
// under the localisation mutex) is published with publish_cache_head, so
// that a thread that holds no lock may compare the head it reads with the
// one a UTF-8 locale was made under.
inline kel_intl_entry *cache_head(kel_intl_globals *globals) {
    return std::atomic_ref<kel_intl_entry *>(globals->cache).load(std::memory_order_acquire);
}
inline void publish_cache_head(kel_intl_globals *globals, kel_intl_entry *head) {
    std::atomic_ref<kel_intl_entry *>(globals->cache).store(head, std::memory_order_release);
}

// Frees every UTF-8 locale the state keeps (with its entry cache, whose
// entries they point to).  The caller holds the state alone.
void utf8_locales_free(kel_intl_globals *globals);

}  // namespace kel::intl

#endif  // KEL_LOCALE_INTERNAL_H
