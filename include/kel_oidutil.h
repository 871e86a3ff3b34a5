/*
 * kel_oidutil.h - object identifiers of wire representations and peers:
 * the mapping between a wire representation code and its identifier, the
 * look-up of an encoded identifier received from a peer, comparison of
 * identifiers, and the conversion acknowledgement, the eleven identifiers
 * that describe a side's integer and float representations and its
 * localisation.
 *
 * Everything here reads the object-identifier table of the context
 * (ctx->intl_globals->gid_table, kel_objid.h) and the caller's records; it
 * takes no lock.  A representation's identifier is found through its name
 * (keln_tds_rep_names), which objectid.dat must list as a local name of an
 * identifier in the class of the representation.
 */
#ifndef KEL_OIDUTIL_H
#define KEL_OIDUTIL_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_objid.h"

KEL_BEGIN_DECLS

/* The wire representation codes and their names, ended by KEL_UNUSED. */
#define KEL_TDS_REP_NAME_ROWS 15
KEL_API extern const keln_id_string_row keln_tds_rep_names[KEL_TDS_REP_NAME_ROWS];

/* The conversion acknowledgement: null where unknown; integer8 is always
 * null. */
typedef struct keln_convack {
    keln_gid_entry *integer2;
    keln_gid_entry *integer4;
    keln_gid_entry *integer8;
    keln_gid_entry *float4;
    keln_gid_entry *float8;
    keln_gid_entry *charset;
    keln_gid_entry *natlang;
    keln_gid_entry *collate;
    keln_gid_entry *datetime;
    keln_gid_entry *money;
    keln_gid_entry *numeric;
} keln_convack;

/* The identifier of wire representation `code` in class `cls` (0 to 11,
 * kel_bomb otherwise) into *record, which is set to null first: 1 found;
 * 0 when the code has no name or no identifier of the class has the name. */
KEL_API int32_t keln_tds_to_oid(kel_context *ctx, int32_t cls, int32_t code, keln_gid_entry **record);

/* The wire representation code of an identifier (its first local name)
 * into *code, which is set to KEL_UNUSED first: 1; 0 when no class holds
 * the record's encoding, its first name is longer than 254 bytes or is no
 * representation name. */
KEL_API int32_t keln_oid_to_tds(kel_context *ctx, const keln_gid_entry *record, int32_t *code);

/* The table's first record, in class `cls` or in every class when cls is
 * KEL_UNUSED, whose encoding is the `len` bytes at `bytes`, into *record
 * (set to null first): 1 found, or null bytes or a length of 0 (record
 * null); 0 not found.  A negative length or another class stops the
 * process (kel_bomb). */
KEL_API int32_t keln_gid_to_oid(kel_context *ctx, int32_t cls, const unsigned char *bytes, int32_t len,
                                keln_gid_entry **record);

/* The identifier of a locale's part into *record (set to null first):
 * kind 1 (KEL_LOCOID_CHARSET) that of the character set of its ctype entry,
 * in class charset; kind 2 (KEL_LOCOID_LANGUAGE) that of the language of
 * its message entry, in class natlang.  1 found; 0 not found or the name
 * does not fit 255 bytes; the other codes of kel_intl_getstr when the name
 * cannot be taken.  The context (with its identifier table), the locale and
 * record are required; another kind stops the process (kel_bomb). */
#define KEL_LOCOID_CHARSET  1
#define KEL_LOCOID_LANGUAGE 2
KEL_API int32_t keln_locale_to_oid(kel_context *ctx, const struct kel_locale *locale, int32_t kind,
                                   keln_gid_entry **record);

/* 1 when the two identifiers are equal: the same record (both null
 * included), the same encoding, or one null and the other without an
 * encoding; else 0. */
KEL_API int32_t keln_oid_cmp(kel_context *ctx, const keln_gid_entry *a, const keln_gid_entry *b);

/* Fills the acknowledgement: the representation identifiers of the four
 * codes (the integer8 code is not read), then the identifiers of the six
 * names whose lengths are at least 1 (KEL_NULLTERM: measured), in the
 * classes charset, natlang, collate, datetime, money and numeric.  1; or the
 * first failing step's code with the record cleared. */
KEL_API int32_t keln_init_convack(kel_context *ctx, keln_convack *ack, int32_t integer2, int32_t integer4,
                                  int32_t integer8, int32_t float4, int32_t float8, const char *charset,
                                  int32_t charset_len, const char *natlang, int32_t natlang_len,
                                  const char *collate, int32_t collate_len, const char *datetime,
                                  int32_t datetime_len, const char *money, int32_t money_len, const char *numeric,
                                  int32_t numeric_len);

/* Copies the eleven identifiers: always 1. */
KEL_API int32_t keln_copy_convack(kel_context *ctx, const keln_convack *src, keln_convack *dst);

/* 1 when integer2, integer4, integer8, float4, float8 and charset name
 * equal identifiers; else 0.  Not traced. */
KEL_API int32_t keln_cmp_convack(kel_context *ctx, const keln_convack *a, const keln_convack *b);

KEL_END_DECLS

#endif /* KEL_OIDUTIL_H */
