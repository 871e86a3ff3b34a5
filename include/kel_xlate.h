/*
 * kel_xlate.h - the library's own small translator between ten character
 * sets, needing neither the Unicode library nor loaded tables: six
 * single-byte sets (ascii_8 0, iso_1 1, cp850 2, cp437 3, roman8 4, mac 5),
 * three Japanese double-byte sets (eucjis 140, sjis 141, deckanji 142) and
 * the built-in tbxchar set (255).  The numbers are the charset ids of the
 * sets' descriptors.
 *
 * A route table gives, for each ordered pair of these sets, a kind of route
 * and, for kinds 2 and 3, the routine that translates along it.  Routines
 * work byte by byte (or by double-byte character), write exactly as many
 * bytes as they read, never grow the text, and put "?" in place of each
 * source byte of a character the destination set lacks.
 *
 * Everything here is constant or stateless; any number of threads may use
 * it.  kel_intl_xlate reads the context's locales without a lock.  No result
 * passes through kel_errtrace.
 */
#ifndef KEL_XLATE_H
#define KEL_XLATE_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_datafmt.h"
#include "kel_intl.h"
#include "kel_varchar.h"

KEL_BEGIN_DECLS

/* Charset ids of the translator's sets. */
#define KEL_XLAT_ASCII_8   0u
#define KEL_XLAT_ISO_1     1u
#define KEL_XLAT_CP850     2u
#define KEL_XLAT_CP437     3u
#define KEL_XLAT_ROMAN8    4u
#define KEL_XLAT_MAC       5u
#define KEL_XLAT_EUCJIS  140u
#define KEL_XLAT_SJIS    141u
#define KEL_XLAT_DECKANJI 142u
#define KEL_XLAT_TBXCHAR 255u

/* Route kinds. */
#define KEL_XLAT_NONE      0u /* no route */
#define KEL_XLAT_SAME      1u /* identical sets: a plain copy */
#define KEL_XLAT_SEVENBIT  2u /* the generic 7-bit routine */
#define KEL_XLAT_DEDICATED 3u /* a routine of its own */

/* Flags of a translation routine. */
#define KEL_XLAT_REPLACED  1u /* at least one character became "?" */
#define KEL_XLAT_SHORT     2u /* the destination was shorter than the source */

/* A translation routine.  With n the smaller of src_len and dst_len (0 when
 * either is negative), it translates the first n source bytes into n
 * destination bytes and sets *src_used and *dst_written to n; a double-byte
 * character cut by the n-th byte is left out, both outs then stopping before
 * it.  Returns KEL_XLAT_* flags: 0 when the whole source was translated
 * without replacement.  Every pointer is required; the source is only read. */
typedef uint32_t kel_xlat_fn(const char *src, int32_t src_len, char *dst, int32_t dst_len, uint32_t *src_used,
                             uint32_t *dst_written);

/* One cell of the route table. */
typedef struct kel_xlat_route_cell {
    uint32_t dst_id;       /* destination charset id */
    uint32_t kind;         /* KEL_XLAT_NONE .. KEL_XLAT_DEDICATED */
    kel_xlat_fn *routine;  /* null for kinds 0 and 1 */
} kel_xlat_route_cell;

#define KEL_XLAT_SETS 10

/* One row: a source set and its cells for the ten destination sets, in the
 * order ascii_8, iso_1, cp850, cp437, roman8, mac, eucjis, sjis, deckanji,
 * tbxchar. */
typedef struct kel_xlat_route_row {
    uint32_t src_id;
    kel_xlat_route_cell cells[KEL_XLAT_SETS];
} kel_xlat_route_row;

/* The ten rows, for the source sets in the same order as the cells. */
KEL_API extern const kel_xlat_route_row kel_xlat_route_table[KEL_XLAT_SETS];

/* Writes to *kind the route kind between the character sets of the ctype
 * entries of the two formats' locales (a format without a locale uses the
 * context's default): KEL_XLAT_SAME when both formats have the same locale
 * or both sets the same charset id, KEL_XLAT_NONE when the source set has no
 * row or the destination set no cell in it.  All four pointers, both
 * locales and their ctype entries are required. */
KEL_API void kel_intl_will_xlate(kel_context *ctx, const kel_datafmt *src_fmt, const kel_datafmt *dst_fmt,
                                 uint32_t *kind);

/* Translates the text of `src` into `dst` along the route between the two
 * formats' character sets.  The source is a kel_varchar when src_fmt's
 * datatype is 18 (its length, 0 to 256), else src_fmt->maxlength bytes; the
 * destination a kel_varchar (room 256, its length set to the bytes
 * written) when dst_fmt's datatype is 18, else dst_fmt->maxlength bytes.
 * Results:
 *   1     the whole source translated; *src_used and *dst_len the bytes
 *         read and written (a double-byte character cut by the end of the
 *         source is left out and not counted)
 *   -101  the destination was shorter: as much as fits is translated
 *   -115  characters were replaced by "?" (also when the destination was
 *         shorter as well); the text is otherwise complete
 *   -116  no route joins the sets; both outs 0, nothing written
 * An empty source gives 1 with both outs 0 (and a varchar destination's
 * length 0).  A negative source length, a varchar length above 256 or a
 * negative room stop the process through kel_bomb before anything is
 * copied (0 with both outs 0 when the abort mode lets the caller go on).
 * All seven pointers are required. */
KEL_API int32_t kel_intl_xlate(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                               const kel_datafmt *dst_fmt, void *dst, int32_t *src_used, int32_t *dst_len);

/* The routine of the route cell between the two formats' sets, or null when
 * the locales are the same, the charset ids are equal, or no row or cell
 * joins them.  Requirements as kel_intl_will_xlate. */
KEL_API kel_xlat_fn *kel__xlat_route(kel_context *ctx, const kel_datafmt *src_fmt, const kel_datafmt *dst_fmt);

/* The charset id of the entry's character-set descriptor; the entry, its
 * description and its descriptor are required. */
KEL_API uint32_t kel__xlat_charset_id(const kel_intl_entry *entry);

/* The routines.  kel__xlat_7bit copies bytes below 128 and turns every
 * other byte into "?".  The table-driven ones copy bytes below 128 and look
 * the others up in a table of the source and destination sets.  The
 * Japanese ones read the double-byte forms of their sets and turn what the
 * destination cannot hold, or what is no valid character, into one "?" per
 * byte.  kel__xlat_sjis_to_euc serves both eucjis and deckanji, which share
 * their double-byte form.  kel__xlat_to_tbxchar (from ascii_8 and iso_1) is
 * a plain copy. */
KEL_API kel_xlat_fn kel__xlat_7bit;
KEL_API kel_xlat_fn kel__xlat_cp437_to_cp850;
KEL_API kel_xlat_fn kel__xlat_cp850_to_cp437;
KEL_API kel_xlat_fn kel__xlat_cp437_to_iso_1;
KEL_API kel_xlat_fn kel__xlat_cp437_to_roman8;
KEL_API kel_xlat_fn kel__xlat_cp437_to_mac;
KEL_API kel_xlat_fn kel__xlat_cp850_to_iso_1;
KEL_API kel_xlat_fn kel__xlat_cp850_to_roman8;
KEL_API kel_xlat_fn kel__xlat_cp850_to_mac;
KEL_API kel_xlat_fn kel__xlat_iso_1_to_cp437;
KEL_API kel_xlat_fn kel__xlat_iso_1_to_cp850;
KEL_API kel_xlat_fn kel__xlat_iso_1_to_roman8;
KEL_API kel_xlat_fn kel__xlat_iso_1_to_mac;
KEL_API kel_xlat_fn kel__xlat_roman8_to_cp437;
KEL_API kel_xlat_fn kel__xlat_roman8_to_iso_1;
KEL_API kel_xlat_fn kel__xlat_roman8_to_cp850;
KEL_API kel_xlat_fn kel__xlat_roman8_to_mac;
KEL_API kel_xlat_fn kel__xlat_mac_to_iso_1;
KEL_API kel_xlat_fn kel__xlat_mac_to_cp850;
KEL_API kel_xlat_fn kel__xlat_mac_to_cp437;
KEL_API kel_xlat_fn kel__xlat_mac_to_roman8;
KEL_API kel_xlat_fn kel__xlat_deckanji_to_eucjis;
KEL_API kel_xlat_fn kel__xlat_deckanji_to_sjis;
KEL_API kel_xlat_fn kel__xlat_eucjis_to_deckanji;
KEL_API kel_xlat_fn kel__xlat_eucjis_to_sjis;
KEL_API kel_xlat_fn kel__xlat_sjis_to_euc;
KEL_API kel_xlat_fn kel__xlat_to_tbxchar;

KEL_END_DECLS

#endif /* KEL_XLATE_H */
