/*
 * kel_csconv.h - conversion of text between the character sets of two
 * locales: the built-in table of character-set names and numbers, the
 * conversion of a locale category's text, its two UTF-8 legs, the worst-case
 * growth factor, and the process-wide Unicode conversion handle.
 *
 * A conversion tries, in order: a plain copy when both sides have the same
 * character set; the caller's routine registered for the pair
 * (kel_userconv.h); a copy of pure 7-bit text when both sets hold ASCII in
 * their bytes 0x00 to 0x7F; and otherwise the family's Unicode library,
 * through UTF-16.  In a set that holds ASCII (found from its converter's
 * table; a set without a converter, from its description) those bytes read
 * and write as ASCII on every road, beside other characters too: the IBM
 * PC code pages' 0x1A, 0x1C and 0x7F are the controls of those values,
 * not the swapped controls of IBM's tables.  Texts are length-delimited: a
 * zero byte is a character like any other.
 *
 * A result that does not fit its room is cut after the last whole character
 * that fits (with a stateful set's shift state closed) and reported as -113
 * with the bytes actually written; a cut is never reported as success.
 * Characters the destination set lacks become "?" (or its two-byte
 * substitute), which is not an error.
 *
 * Nothing here takes a lock: the locales, their entries and descriptions and
 * the context's registered routines must stay unchanged while conversions
 * run.  Each thread keeps converter handles of its own, one per set and
 * direction it converts, opened on first use and released when the thread
 * ends, so conversions on many threads never wait on each other; the
 * from-UTF-8 leg opens its handle for the call.  A single-byte set needs no
 * handle: it converts through tables read once from its converter and
 * shared by every thread, and goes into UTF-8 by the UTF-8 forms of its
 * bytes.  Other text goes through UTF-16, and into UTF-8, a piece at a
 * time through buffers of a fixed size, so that those roads
 * allocate nothing whatever the length; "no memory" (-1) comes only from
 * the road of the process-wide handle and the from-UTF-8 leg, whose buffers
 * hold the whole text.
 */
#ifndef KEL_CSCONV_H
#define KEL_CSCONV_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_datafmt.h"
#include "kel_intl.h"
#include "kel_varchar.h"

KEL_BEGIN_DECLS

/* Unicode-library ids with a meaning of their own. */
#define KEL_UNIC_UTF16 (-1)
#define KEL_UNIC_NONE  (-3)  /* the library has no converter for the set */
#define KEL_UNIC_UTF8  (-4)
#define KEL_UNIC_RCSU  (-5)

/* One row of the character-set table. */
typedef struct kel_charset_entry {
    uint32_t charset_id;   /* the family's number: descriptors, charset.loc, translator */
    const char *name;      /* NUL-terminated */
    uint32_t name_len;     /* bytes of name */
    int32_t library_id;    /* the set's id in the Unicode library, or KEL_UNIC_* */
} kel_charset_entry;

#define KEL_CHARSET_TABLE_ROWS 172

/* The 172 character sets.  Not sorted by number; look-ups scan from the
 * first row and take the first match. */
KEL_API extern const kel_charset_entry kel_charset_table[KEL_CHARSET_TABLE_ROWS];

/* Converts the text of `src` (a kel_varchar when src_fmt's datatype is 18,
 * else src_fmt->maxlength bytes) from the character set of the category's
 * entry of the source locale (the format's locale, else the context's
 * default) into that of the destination's, into `dst` (a kel_varchar, room
 * 256, when dst_fmt's datatype is 18, else dst_fmt->maxlength bytes).
 * category is 2 to 6 (kel_bomb otherwise); all pointers, both locales and
 * both entries are required.
 *   1     converted; *out_len the bytes written (a varchar's length too)
 *   -113  cut to the room after a whole character; *out_len the bytes written
 *   0     no conversion possible: a set without a Unicode-library converter,
 *         a handle that cannot be opened, a text that cannot be converted, or
 *         a source length below 0 (above 256 for a varchar) or a negative
 *         room, both refused before anything is read or written
 *   -1    no memory
 *   a registered routine's own code, with *out_len and dst as it left them.
 * *out_len is written on every path that writes the destination (0 when
 * the library fails at the last step); the early refusals leave it. */
KEL_API int32_t keln_charset_convert(kel_context *ctx, uint32_t category, const kel_datafmt *src_fmt,
                                     const void *src, const kel_datafmt *dst_fmt, void *dst,
                                     uint32_t *out_len);

/* Converts src_fmt->maxlength bytes of `text` from the character set of
 * `entry` into UTF-8 in `dst` (room bytes).  The category word is not read.
 * 1; -113 cut after a whole character, *out_len the bytes written; 0 no
 * conversion possible (also for a negative source length); -1 no memory; a
 * registered routine's code. */
KEL_API int32_t kel__charset_to_utf8(kel_context *ctx, uint32_t category, const kel_datafmt *src_fmt,
                                     const kel_intl_entry *entry, const char *text, char *dst, uint32_t room,
                                     uint32_t *out_len);

/* Converts text_len bytes of UTF-8 into the character set of `entry`, into
 * `dst` of dst_fmt->maxlength bytes.  The category word is not read.
 * 1; -113 cut after a whole character, *out_len the bytes written; 0 no
 * conversion possible (a negative or too large length, a negative room);
 * -1 no memory; -301 or 0 when the path of the conversion tables cannot be
 * built; a registered routine's code (callers take -117 as usable). */
KEL_API int32_t kel__charset_from_utf8(kel_context *ctx, uint32_t category, const char *text, int32_t text_len,
                                       const kel_datafmt *dst_fmt, const kel_intl_entry *entry, char *dst,
                                       int32_t *out_len);

/* The worst-case destination bytes per source byte for text of the category
 * between two locales (null: the context's default; categories other than 2
 * to 6 use the ctype slot): 1; 0 when a set has no row in kel_charset_table
 * or the library knows no factor (*factor untouched). */
KEL_API int32_t keln_convert_max_multiplier(kel_context *ctx, int32_t category, const kel_locale *src_loc,
                                            const kel_locale *dst_loc, uint32_t *factor);

/* The factor between two entries: a registered routine's recorded factor,
 * else the Unicode library's.  1 or 0. */
KEL_API int32_t kel__charset_expansion(kel_context *ctx, const kel_intl_entry *src, const kel_intl_entry *dst,
                                       uint32_t *factor);

/* The library id of the row named exactly `name` (case-sensitive): 1, else
 * 0 with *library_id untouched.  Not traced. */
KEL_API int32_t kel_get_csid(const char *name, int32_t *library_id);

/* The library id of the first row with that charset id: 1, else 0.  Not
 * traced. */
KEL_API int32_t kel__charset_unicode_id(uint32_t charset_id, int32_t *library_id);

/* Copies the smaller of room and len bytes while they are below 128:
 * 1 all of len copied; -113 room bytes copied, the text being longer;
 * -116 at the first byte of 128 or more (copied too), *out_len then 0. */
KEL_API int32_t kel__charset_copy7bit(char *dst, int32_t room, const char *src, int32_t len, int32_t *out_len);

/* Stores a Unicode-library handle (uniconv_handle *) that both UTF-8 legs
 * then use for every conversion instead of opening their own, or null to
 * clear it; returns the handle.  The caller owns it; set it before
 * conversions start and clear it after they end.  The handle serialises its
 * own use, so conversions on several threads may share it. */
KEL_API void *keln_set_persistent_handle(void *handle);

/* The stored process-wide handle, or null. */
KEL_API void *kel__persistent_handle(void);

KEL_END_DECLS

#endif /* KEL_CSCONV_H */
