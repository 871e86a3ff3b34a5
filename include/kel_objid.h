/*
 * kel_objid.h - object identifiers: the table read from ini/objectid.dat,
 * the lookups between local names and identifier records, the BER encoder
 * of dotted identifiers, and the small id/name tables.
 *
 * Every name the localisation layer deals in (a character set, a language,
 * a sort order, a date-time, money or numeric convention, a data
 * representation, a security mechanism) belongs to one of twelve classes and
 * is tied to an object identifier.  The table holds, per class, a chain of
 * identifier records; a record keeps the dotted text as the file wrote it,
 * its BER encoding (tag 6, length, content) and the local names that the
 * file gave it.  An object identifier handed out by the library is a pointer
 * to one record of the context's table: two loaded objects name the same
 * thing exactly when they hold the same record.
 *
 * The table is built once by keln_intl_load_globalid, stored by the caller
 * in the context's kel_intl_globals (field gid_table) and read-only from
 * then on, so lookups may run on any number of threads.  Every block in it
 * comes from keln_malloc; keln_intl_drop_globalid frees it.
 *
 * Encoding rules (keln__encode_oid): a dotted identifier is one or more
 * arcs of decimal digits separated by dots; a run of dots counts as one
 * separator and dots at either end are ignored ("1..3" is "1.3").  Each arc
 * fits 32 bits.  The content is 40 * X + Y for the first two arcs X and Y,
 * then every further arc, each in base 128, most significant group first,
 * bit 7 set on every byte but the last.  The content holds at most 252
 * bytes; its length is one byte up to 124 content bytes, and 0x81 followed
 * by the length from 125 bytes on, so an encoding never exceeds 255 bytes.
 */
#ifndef KEL_OBJID_H
#define KEL_OBJID_H

#include "kel_base.h"
#include "kel_context.h"

KEL_BEGIN_DECLS

/* The classes, in the order of keln_gid_class_names and of the table. */
#define KEL_GID_CHARSET   0
#define KEL_GID_NUMERIC   1
#define KEL_GID_MONEY     2
#define KEL_GID_DATETIME  3
#define KEL_GID_COLLATE   4
#define KEL_GID_NATLANG   5
#define KEL_GID_INTEGER2  6
#define KEL_GID_INTEGER4  7
#define KEL_GID_INTEGER8  8
#define KEL_GID_FLOAT4    9
#define KEL_GID_FLOAT8   10
#define KEL_GID_SECMECH  11
#define KEL_GID_CLASS_COUNT 12

/* Room of an encoding buffer, and the most content bytes it takes. */
#define KEL_GID_ENCODING_ROOM 255
#define KEL_GID_CONTENT_MAX   252

/* Operations of keln_globalid. */
#define KEL_GID_BY_OID  1 /* the local names of an encoded identifier */
#define KEL_GID_BY_NAME 2 /* the identifier record of a local name */

/* One row of an id/name table; a row with id KEL_UNUSED (-99999) ends the
 * table. */
typedef struct keln_id_string_row {
    int32_t id;
    const char *name; /* NUL-terminated */
} keln_id_string_row;

/* One local name of an identifier. */
typedef struct keln_gid_name {
    char *text;                 /* owned, not terminated; null for an empty name */
    uint32_t len;               /* bytes at text */
    struct keln_gid_name *next; /* the next name, in file order */
} keln_gid_name;

/* One object identifier of a class. */
typedef struct keln_gid_entry {
    char *text;                  /* the dotted identifier as written, owned, not terminated */
    uint32_t text_len;           /* at least 1 */
    unsigned char *encoding;     /* KEL_GID_ENCODING_ROOM bytes, owned */
    uint32_t encoding_len;       /* bytes used: tag, length, content */
    keln_gid_name *names;        /* the first local name */
    uint32_t name_count;         /* length of the name chain */
    struct keln_gid_entry *next; /* the next identifier of the class, in file order */
} keln_gid_entry;

/* The object-identifier table: one chain per class, in class order. */
typedef struct keln_gid_table {
    keln_gid_entry *classes[KEL_GID_CLASS_COUNT];
} keln_gid_table;

/* The twelve class names, "charset" 0 to "secmech" 11, and the end row. */
KEL_API extern const keln_id_string_row keln_gid_class_names[KEL_GID_CLASS_COUNT + 1];

/* Reads home/ini/objectid.dat into a new table.  Each section whose name is
 * a class name (exactly, case-sensitive) is a class; other sections are
 * skipped.  Each entry is one identifier (its key the dotted text), each of
 * its values one local name.  The same identifier twice in a class is one
 * record, the later names appended to the earlier ones.
 *
 * Returns 1 with the table in *table_out (the caller owns it and frees it
 * with keln_intl_drop_globalid).  On any other result *table_out is null and
 * nothing is left allocated:
 *   -1     no memory;
 *   -414   the file cannot be opened; -301 the reader failed while reading
 *          (in both cases the reader's code is in ctx->last_reader_error);
 *   0/-301 the path cannot be built (home directory too long or unknown);
 *   0      an identifier has fewer than two arcs or more than 252 content
 *          bytes;
 *   -105   a key is not a dotted number, or a class's section comes twice;
 *   -101   an arc does not fit 32 bits.
 * Both arguments are required. */
KEL_API int32_t keln_intl_load_globalid(kel_context *ctx, keln_gid_table **table_out);

/* The lookups of the table in ctx->intl_globals->gid_table.
 *
 * KEL_GID_BY_OID: *record is read for its encoding only (it may come from
 * outside the table); the first record of classes 0 to 11 with the same
 * encoding is the match.  Its class goes to *cls and, when name_count_out
 * is given, its name count there.  Without a name buffer (name null),
 * name_index and name_len must be KEL_UNUSED and name_len_out null.  With
 * one, name_index (from 1) selects the name, whose length goes to
 * name_len_out when given; the name's bytes are copied to name, not
 * terminated, when they fit in name_len bytes.  record and cls are required.
 *
 * KEL_GID_BY_NAME: name, name_len bytes (KEL_NULLTERM: measured) is looked
 * up among the local names of class *cls, or of every class in order when
 * cls is null or *cls is KEL_UNUSED; *cls is not written.  Names compare
 * ignoring letter case; a given name whose last byte is zero also matches a
 * local name one byte shorter.  The first match goes to *record.
 * name_index must be KEL_UNUSED and both out counts null.  record and name
 * are required.
 *
 * Returns 1 found; 0 not found, a name index beyond the names, or a name
 * longer than the buffer (nothing copied).  Arguments an operation forbids
 * and other operations are assertion failures (kel_bomb). */
KEL_API int32_t keln_globalid(kel_context *ctx, uint32_t operation, keln_gid_entry **record,
                              int32_t *cls, int32_t name_index, char *name, int32_t name_len,
                              uint32_t *name_count_out, uint32_t *name_len_out);

/* Encodes the dotted text (text_len bytes) into a new encoding buffer
 * stored in record->encoding with record->encoding_len; the rest of the
 * record is not touched.  Returns 1; 0 with fewer than two arcs or more
 * than 252 content bytes; -105 when the text is not a dotted number; -101
 * when an arc does not fit 32 bits; -1 no memory.  On any result but 1 the
 * record is unchanged. */
KEL_API int32_t keln__encode_oid(kel_context *ctx, const char *text, uint32_t text_len,
                                 keln_gid_entry *record);

/* Frees every record of the table with its names, text and encoding, then
 * the table.  A null table is accepted.  Always 1; the caller clears the
 * pointer it kept. */
KEL_API int32_t keln_intl_drop_globalid(kel_context *ctx, keln_gid_table *table);

/* The id of the first row of `table` whose name equals `name` byte for
 * byte: 1; 0 with *id_out set to KEL_UNUSED when no row matches.  The
 * context, the name and id_out are required. */
KEL_API int32_t keln_string_to_id(kel_context *ctx, const keln_id_string_row *table,
                                  const char *name, int32_t *id_out);

/* The name of the first row of `table` with that id: 1; 0 with *name_out
 * null.  The context and name_out are required. */
KEL_API int32_t keln_id_to_string(kel_context *ctx, const keln_id_string_row *table, int32_t id,
                                  const char **name_out);

KEL_END_DECLS

#endif /* KEL_OBJID_H */
