/*
 * kel_locale.h - locale objects: making, copying, validating and dropping
 * the kel_locale records of a context.
 *
 * A locale object (declared in kel_intl.h) holds one shared kel_intl_entry
 * per category 1 to 6; it never owns them, they stay in the locale cache
 * until kel_intl_loccache_drop.  The objects made through a context are
 * kept on its locale list (kel_intl_globals.locales, newest first) with
 * their owner set to the context.  The context's default locale is used
 * whenever a data format names none; the caller provides the first one,
 * and keln_loc_alloc copies it.
 *
 * keln_loc_alloc, keln_loc_drop, keln_loc_drop_all and keln_loc_validate
 * hold the localisation mutex (kel_intl_globals.mutex, created by the
 * caller) while they read or change the list, so they may run on several
 * threads of one context.  keln_loc_copy takes no lock; slots are read
 * without one by every query.
 *
 * Null arguments are assertion failures (the process stops under the
 * default abort mode); the first four also require the context's
 * kel_intl_globals.  Results are traced.
 */
#ifndef KEL_LOCALE_H
#define KEL_LOCALE_H

#include "kel_intl.h"

KEL_BEGIN_DECLS

/* Makes a locale object whose six slots are those of the context's default
 * locale now (later changes of the default do not reach it), puts it at the
 * head of the context's locale list and stores it in *loc_out.  1; -1 when
 * there is no memory; the code of keln_take_mutex when the mutex cannot be
 * taken.  On any result but 1, *loc_out is null and nothing is allocated.
 * The context must have a default locale. */
KEL_API int32_t keln_loc_alloc(kel_context *ctx, kel_locale **loc_out);

/* Takes the object off the context's locale list, clears the context's
 * default locale when it is this object, and frees it: 1.  An object that
 * is not on the list (another context's, one already dropped, or one the
 * caller made itself) gives 0, and nothing is changed or freed.  The code of
 * keln_take_mutex when the mutex cannot be taken. */
KEL_API int32_t keln_loc_drop(kel_context *ctx, kel_locale *loc);

/* Frees every object of the context's locale list (each zero-filled first),
 * empties the list, clears the context's default locale, and frees the
 * block in ctx->locale_drop_block when there is one and clears that field:
 * 1, or the code of keln_take_mutex when the mutex cannot be taken. */
KEL_API int32_t keln_loc_drop_all(kel_context *ctx);

/* 1 when the object is on the context's locale list, else 0 (also when
 * the mutex cannot be taken). */
KEL_API int32_t keln_loc_validate(kel_context *ctx, const kel_locale *loc);

/* Copies the six category slots of `src` into `dst`; the owner and the next
 * object of `dst` stay as they are.  The two may be the same object.
 * Always 1. */
KEL_API int32_t keln_loc_copy(kel_locale *dst, const kel_locale *src);

KEL_END_DECLS

#endif /* KEL_LOCALE_H */
