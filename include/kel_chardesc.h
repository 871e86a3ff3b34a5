/*
 * kel_chardesc.h - character-set descriptions: loading a set's charset.loc
 * into the context's character-set list, freeing the list, and the value
 * readers that the description and sort-order loaders share.
 *
 * A description is loaded once per context and character set, keyed by the
 * set's object-identifier record (class "charset"), and shared by every
 * locale entry that names the set.  The node owns its kel_char_attrib, the
 * descriptor's four tables and the sort orders loaded for the set
 * (kel_sortorder.h).  Loaders run inside the context's localisation lock;
 * drops take no lock.
 *
 * The set's directory is the canonical name of its identifier (the record's
 * first local name), so an entry that writes the name in another case
 * (UTF8 for utf8) finds the directory on a case-sensitive file system; a
 * record without names falls back to the entry's own spelling.
 *
 * charset.loc (docs/localisation-files.md): section "charset", the keys
 * class, name, description, id, status and image_size in any order, then
 * the table image as hexadecimal text in consecutive "definition" entries,
 * each table starting in its own entry.
 *   class 1: image_size 1285; the typemap (1028 bytes) and the soundex map
 *            (257 bytes).
 *   class 2: image_size at least 1324; a 44-byte header (the layout of a
 *            kind-1002 image, kel_charattr.h), then the length table, the
 *            to-ASCII map (each when its length is not 0), the typemap and
 *            the soundex map, of the lengths the header gives.
 * A description whose tables do not fit together is refused: the typemap
 * must be header byte 5 pages of 1024 bytes and the soundex map byte 7
 * pages of 256; a length table must be 256 bytes and a to-ASCII map whole
 * 256-byte pages; every page a lead row or the to-ASCII map names must lie
 * inside its table; the header and tables together must fit image_size;
 * and every table's text must decode to exactly its size.
 */
#ifndef KEL_CHARDESC_H
#define KEL_CHARDESC_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_intl.h"

KEL_BEGIN_DECLS

struct intl_reader;

/* Loads (or finds) the description of the entry's character set, whose
 * identifier record is `id`, and stores the node in entry->charset.  When
 * the context has a default locale and the entry names a sort order, that
 * sort order is loaded into the new node too (kel__sortord_load).
 * Returns 1; -1 no memory; 0 the file breaks a rule above, a name does not
 * fit its field, or the sort-order name has no identifier; -301 the reader
 * failed (its code in ctx->last_reader_error); -414 the file cannot be
 * opened; 0 or -301 from the path builder; a code of the sort-order load.
 * On every result but 1 entry->charset (and entry->sortorder) are null and
 * nothing of this call stays allocated.  path (path_size bytes, at least 1)
 * receives the path of the last file opened.  The context (with its
 * localisation globals), id, entry and path are required. */
KEL_API int32_t kel_intl_chardesc_load(kel_context *ctx, struct keln_gid_entry *id,
                                       kel_intl_entry *entry, char *path, uint32_t path_size);

/* Frees every node of the context's character-set list (descriptor,
 * tables, sort orders) and leaves the list empty.  The locale cache must
 * no longer be used.  The context and its globals are required. */
KEL_API void kel_intl_chardesc_drop(kel_context *ctx);

/* Opens and reads the entry's charset.loc into entry->charset, a node
 * without a descriptor.  Codes as kel_intl_chardesc_load; on failure the
 * descriptor read so far stays on the node for kel__chardesc_free. */
KEL_API int32_t kel__charset_read_file(kel_context *ctx, kel_intl_entry *entry, char *path,
                                       uint32_t path_size);

/* Frees a node with its descriptor, the descriptor's tables and the node's
 * sort orders.  The node is required. */
KEL_API void kel__chardesc_free(kel_chardesc_node *node);

/* The value readers: each reads the next value of the reader's current
 * entry into its destination and returns 1; 0 when the entry has no value
 * left; -301 after a reader failure (its code in ctx->last_reader_error).
 *   getbyte   the value's first byte
 *   getshort  its first two bytes, most significant first
 *   getlong   its first four bytes, most significant first
 *   getbool   "true" 1, "false" 0; any other text gives the result 0
 *   getname   with a null buffer the value is read and dropped (1);
 *             otherwise a value of `limit` bytes or more gives 0, and with
 *             ident 1 it must be a letter followed by letters, digits and
 *             "_" (else 0); then it is copied, NUL-terminated.  ident must
 *             be 0 or 1 (kel_bomb).
 * Values are always readable for four bytes (the reader pads them). */
KEL_API int32_t kel__sortord_getbyte(kel_context *ctx, struct intl_reader *reader, uint8_t *out);
KEL_API int32_t kel__sortord_getshort(kel_context *ctx, struct intl_reader *reader, uint16_t *out);
KEL_API int32_t kel__sortord_getlong(kel_context *ctx, struct intl_reader *reader, uint32_t *out);
KEL_API int32_t kel__sortord_getname(kel_context *ctx, struct intl_reader *reader, char *buf,
                                     int32_t ident, uint32_t limit);
KEL_API int32_t kel__sortord_getbool(kel_context *ctx, struct intl_reader *reader, int32_t *out);

KEL_END_DECLS

#endif /* KEL_CHARDESC_H */
