/*
 * kel_charattr.h - character-attribute descriptors and the multibyte text
 * helpers that read them.
 *
 * The library never interprets text through the process locale.  Every
 * routine that steps through, classifies, case-maps, measures or converts
 * text reads the kel_char_attrib of the text's character set.  A null
 * descriptor pointer, wherever one is accepted, means the built-in
 * single-byte descriptor for code page 850 (kel_get_charattrib).
 *
 * A descriptor points to four byte tables:
 *
 *  - length table (256 bytes, may be null), indexed by the first byte of a
 *    character: low four bits the byte length of a character starting with
 *    it, high four bits its display width in columns.  When entry 255 has 15
 *    in its high four bits (the four-byte rule), a character whose first
 *    byte has length 2 and whose second byte is an ASCII digit is four bytes
 *    long.  Null: every character is one byte and one column.
 *
 *  - to-ASCII map (pages of 256 bytes, may be null): for a one-byte
 *    character page 0 at the byte is its ASCII equivalent (0: none); for a
 *    longer one page 0 at the first byte names a page p (0: none) and
 *    p * 256 + second byte holds the equivalent.
 *
 *  - typemap (KEL_TYPEMAP_PAGE_BYTES a page, attrib[3] pages, never null in a
 *    valid descriptor): rows of four bytes (upper-case form, lower-case form,
 *    lexical class KEL_LEX_*, flags KEL_TM_*).  Page 0 is indexed by the
 *    first byte of a character.  A row with KEL_TM_LEAD names in its byte 0
 *    the page whose row at the second byte describes the whole two-byte
 *    character (its bytes 0 and 1 then being the case forms of the second
 *    byte).
 *
 *  - soundex map (256 bytes): the soundex digit "0" to "6" of each byte, 0
 *    for a byte that is no letter.  Handed out with the descriptor; nothing
 *    in the library reads it.
 *
 * A descriptor is read-only once made; any number of threads may read it.
 */
#ifndef KEL_CHARATTR_H
#define KEL_CHARATTR_H

#include "kel_base.h"

KEL_BEGIN_DECLS

/* Values of the class field. */
#define KEL_CHARSET_SINGLEBYTE 1
#define KEL_CHARSET_MULTIBYTE  2

/* Image kinds of kel_build_char_attrib. */
#define KEL_CHARATTR_IMAGE_SB 1001 /* 1028-byte typemap, soundex map at 1028 */
#define KEL_CHARATTR_IMAGE_MB 1002 /* 44-byte big-endian header, then tables */

/* Sizes of the tables and of the kind-1002 header. */
#define KEL_TYPEMAP_ROW_BYTES    4
#define KEL_TYPEMAP_PAGE_BYTES   1024
#define KEL_TOASCII_PAGE_BYTES   256
#define KEL_SOUNDEX_PAGE_BYTES   256
#define KEL_LENTABLE_BYTES       256
#define KEL_CHARATTR_HEADER_BYTES 44
#define KEL_CHARATTR_NAME_BYTES  30

/* Lexical classes (byte 2 of a typemap row). */
#define KEL_LEX_IDENT    0x01
#define KEL_LEX_DIGIT    0x02
#define KEL_LEX_SPACE    0x08
#define KEL_LEX_QUOTE    0x10
#define KEL_LEX_OTHER    0x20
#define KEL_LEX_CURRENCY 0x40

/* Flags (byte 3 of a typemap row). */
#define KEL_TM_UPPER  0x01
#define KEL_TM_LOWER  0x02
#define KEL_TM_DIGIT  0x04
#define KEL_TM_SPACE  0x08
#define KEL_TM_XDIGIT 0x10
#define KEL_TM_PUNCT  0x20
#define KEL_TM_GRAPH  0x40
#define KEL_TM_LEAD   0x80 /* first byte of a two-byte character */

/* The character-attribute descriptor of a character set. */
typedef struct kel_char_attrib {
    uint16_t status;        /* status word of the description; carried only */
    uint8_t charset_class;  /* KEL_CHARSET_SINGLEBYTE or KEL_CHARSET_MULTIBYTE */
    uint8_t charset_id;     /* the family's character-set number, 0 to 255 */
    uint16_t name_len;      /* length of the stored name (loaded) or of the
                               full name given (built); may exceed 29 */
    char name[KEL_CHARATTR_NAME_BYTES]; /* NUL-terminated, at most 29 chars */
    uint8_t attrib[5];      /* [0] maximum bytes in one character (1 for a
                               single-byte set); [1], [2] carried only;
                               [3] typemap pages; [4] soundex pages */
    const uint8_t *lentable; /* length table or null */
    const uint8_t *toascii;  /* to-ASCII map or null */
    const uint8_t *typemap;  /* typemap, attrib[3] pages */
    const uint8_t *soundex;  /* soundex map */
} kel_char_attrib;

/* --- Descriptors --------------------------------------------------------- */

/* The built-in descriptor for code page 850: status 0, class 1, charset id
 * 2, name "cp850", attributes 1, 1, 0, 1, 1, no length table, no to-ASCII
 * map, a one-page typemap and a 256-byte soundex map.  Constant, shared by
 * every thread, never freed. */
KEL_API const kel_char_attrib *kel_get_charattrib(void);

/* The built-in typemap: 256 rows of 4 bytes. */
KEL_API const uint8_t *kel_get_typemap(void);

/* A new, uninitialised descriptor record from keln_malloc, or null when no
 * memory is left.  Free it with kel_free_char_attrib. */
KEL_API kel_char_attrib *kel_alloc_char_attrib(void);

/* Frees the record with keln_free; the tables it points to are not touched.
 * Accepts null. */
KEL_API void kel_free_char_attrib(kel_char_attrib *attr);

/* Fills `attr` from a table image held by the caller.  The descriptor then
 * points into the image, which the caller keeps alive while the descriptor
 * is used.  Only the low byte of `charset_id` is stored; `name` is copied
 * cut to 29 characters while name_len keeps its full length (at most
 * 65535).
 *
 *  kind 1001: a single-byte image, 1028 bytes of typemap (256 rows and four
 *    unread bytes), then the 256-byte soundex map.
 *  kind 1002: a 44-byte header whose eight 32-bit fields at offsets 12 to 43
 *    (offset and length of the length table, the to-ASCII map, the typemap
 *    and the soundex map, from the start of the image) are big-endian.  They
 *    are rewritten in place in host order, so an image serves one build
 *    only.  A table whose length is 0 (length table, to-ASCII map) is
 *    absent.  The caller guarantees every table lies inside the image.
 *
 * Returns 1 when the descriptor was filled; 0 for a null image, descriptor
 * or name, or another kind, the descriptor and the image then untouched.
 * Not thread-safe on a shared image or descriptor. */
KEL_API int32_t kel_build_char_attrib(int32_t kind, uint32_t charset_id, const char *name,
                                      void *image, kel_char_attrib *attr);

/* --- Multibyte helpers ------------------------------------------------------
 *
 * Each looks at the character that starts at the position given; `attr`
 * null means the built-in descriptor.  The text must hold every byte of that
 * character (its length is keln_char_width).  A length-table entry of 0
 * counts as a length of 1, so stepping always moves forward.  A row marked
 * KEL_TM_LEAD is followed to its page only when the character has a second
 * byte and the page lies inside the typemap (attrib[3] pages); otherwise the
 * lead row itself describes the character.  Bytes are read as unsigned.
 * A null position is reported through kel_raise_invalid_null_pointer.
 * None allocates, locks or keeps state; all are thread-safe. */

/* Upper- (lower-) case form of the character at `src`, written to `dst`:
 * for a character whose lead row is followed, the first byte unchanged and
 * the mapped second byte; for one whose lead row is not followed, the
 * character unchanged (byte 0 of a lead row names a page, not a case form);
 * else the mapped first byte when its row has one (non-zero).  The
 * character's other bytes follow unchanged.  Exactly
 * keln_char_width(src) bytes are written (1 to 15; 4 at most for a valid
 * descriptor); `dst` may be `src`. */
KEL_API void keln_toupper(const kel_char_attrib *attr, const char *src, char *dst);
KEL_API void keln_tolower(const kel_char_attrib *attr, const char *src, char *dst);

/* Class tests: the flags of the character's typemap row masked by the
 * test's mask (isalpha 0x03, isupper 0x01, islower 0x02, isdigit 0x04,
 * isspace 0x08, isxdigit 0x10, ispunct 0x20, isgraph 0x40).  The masked
 * value itself is returned, e.g. 2 for a lower-case letter under isalpha. */
KEL_API int32_t keln_isalpha(const kel_char_attrib *attr, const char *pos);
KEL_API int32_t keln_isupper(const kel_char_attrib *attr, const char *pos);
KEL_API int32_t keln_islower(const kel_char_attrib *attr, const char *pos);
KEL_API int32_t keln_isdigit(const kel_char_attrib *attr, const char *pos);
KEL_API int32_t keln_isspace(const kel_char_attrib *attr, const char *pos);
KEL_API int32_t keln_isxdigit(const kel_char_attrib *attr, const char *pos);
KEL_API int32_t keln_ispunct(const kel_char_attrib *attr, const char *pos);
KEL_API int32_t keln_isgraph(const kel_char_attrib *attr, const char *pos);

/* Byte length of the character at `pos`, 1 to 15. */
KEL_API int32_t keln_char_width(const kel_char_attrib *attr, const char *pos);

/* Advances *pos by one character and returns the new position.  Both `pos`
 * and *pos must be non-null. */
KEL_API char *keln_inc_char(const kel_char_attrib *attr, char **pos);

/* Display width in columns: 1 without a length table, else the high four
 * bits of its entry for the first byte (the four-byte rule plays no part). */
KEL_API int32_t keln_disp_width(const kel_char_attrib *attr, const char *pos);

/* Walks [start, end) by characters, reading no byte at or past `end`.
 * Outputs (each may be null): whole bytes and whole characters in the
 * range; when the last character runs past `end`, the bytes of it inside
 * the range and the bytes it would need beyond (a four-byte-rule character
 * whose second byte lies beyond counts as two bytes).  An empty range, or
 * `end` before `start`, gives four zeros. */
KEL_API void keln_whole_char(const kel_char_attrib *attr, const char *start, const char *end,
                             uint32_t *whole_bytes, uint32_t *cut_inside,
                             uint32_t *cut_beyond, uint32_t *whole_chars);

/* ASCII equivalent of the character at `pos`, 0 for none.  Without a
 * to-ASCII map it is the lower-case byte of the first byte's page-0 row, so
 * the built-in descriptor gives 'a' for 'A'. */
KEL_API char keln_to_ascii(const kel_char_attrib *attr, const char *pos);

/* Lexical class (KEL_LEX_*) of the character at `pos`. */
KEL_API char keln_get_lex(const kel_char_attrib *attr, const char *pos);

/* Writes the ASCII image of `src_len` bytes of `src` into `dst`: each
 * character with an ASCII equivalent becomes that one byte, any other is
 * copied unchanged; a last character cut by `src_len` is copied as the bytes
 * that lie inside.  *out_len receives the bytes written, never more than
 * src_len (so `dst` needs src_len bytes and may be `src` itself).  No
 * terminator.  A src_len of 0 or below writes nothing but *out_len = 0,
 * and `src` and `dst` may then be null.  `out_len` must be non-null, and so
 * must `src` and `dst` when src_len is above 0. */
KEL_API void keln_str_to_ascii(const char *src, int32_t src_len, char *dst, uint32_t *out_len,
                               const kel_char_attrib *attr);

/* The first character of the NUL-terminated `text` whose first byte is
 * `byte`, or null.  Trail bytes are never matched; searching for 0 gives
 * null; a character whose bytes run into the terminator ends the search. */
KEL_API char *keln_mb_strchr(const kel_char_attrib *attr, const char *text, char byte);

/* Internal accessor: the length table of `attr` (null for the built-in
 * descriptor, which has none). */
KEL_API const uint8_t *kel__mtyp_lentable(const kel_char_attrib *attr);

KEL_END_DECLS

#endif /* KEL_CHARATTR_H */
