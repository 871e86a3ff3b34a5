// kel_chardesc_internal.h - helpers the description and sort-order loaders
// share (kel_chardesc.cpp).
#ifndef KEL_CHARDESC_INTERNAL_H
#define KEL_CHARDESC_INTERNAL_H

#include "kel_context.h"
#include "kel_objid.h"

#include <cstdint>

namespace kel::intl {

// The canonical (directory or file) name of an identifier record into buf:
// its first local name, or `fallback` when the record has none.  False when
// the name does not fit the 29-character field or holds a zero byte.
bool canonical_name(const keln_gid_entry *id, const char *fallback, char (&buf)[30]);

// After a reader returned null with `status`: -301 with a negative status
// stored in the context's last-reader-error field, else `otherwise`.
int32_t reader_end(kel_context *ctx, int32_t status, int32_t otherwise);

}  // namespace kel::intl

#endif  // KEL_CHARDESC_INTERNAL_H
