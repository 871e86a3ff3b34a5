/*
 * kel_ctype.h - the library's own single-byte character table, class tests
 * and case mapping (independent of the process locale), unsigned byte-string
 * comparisons, a fill that is never optimised away, a heap string setter and
 * thin wrappers of the runtime's memory and time calls.
 *
 * Everything here is reentrant.
 */
#ifndef KEL_CTYPE_H
#define KEL_CTYPE_H

#include "kel_base.h"

KEL_BEGIN_DECLS

/* Class flags of a table row. */
#define KEL_CT_UPPER  0x01
#define KEL_CT_LOWER  0x02
#define KEL_CT_DIGIT  0x04
#define KEL_CT_SPACE  0x08
#define KEL_CT_XDIGIT 0x10
#define KEL_CT_PUNCT  0x20
#define KEL_CT_GRAPH  0x40

/* One row of the character table, indexed by the byte value. */
typedef struct kel_ctype_entry {
    uint8_t upper;    /* upper-case form of the byte */
    uint8_t lower;    /* lower-case form of the byte */
    uint8_t reserved; /* always 0 */
    uint8_t flags;    /* KEL_CT_ flags */
} kel_ctype_entry;

/* Class tests return the masked flag bits: non-zero (not necessarily 1)
 * when the byte is in the class. */
KEL_API int32_t kel_isalpha(unsigned char c);  /* upper or lower */
KEL_API int32_t kel_isupper(unsigned char c);
KEL_API int32_t kel_islower(unsigned char c);
KEL_API int32_t kel_isdigit(unsigned char c);
KEL_API int32_t kel_isspace(unsigned char c);  /* 0x09 to 0x0F and 0x20 */
KEL_API int32_t kel_isxdigit(unsigned char c);
KEL_API int32_t kel_isgraph(unsigned char c);
KEL_API int32_t kel_toupper(unsigned char c);
KEL_API int32_t kel_tolower(unsigned char c);

/* Comparisons of bytes as unsigned values; each returns the difference of
 * the first pair that differs (first minus second), or 0. */
KEL_API int32_t kel_unsignstrcmp(const char *a, const char *b);
/* Exactly n pairs, zero bytes included; n <= 0 gives 0. */
KEL_API int32_t kel_unsignstrncmp(const char *a, const char *b, int32_t n);
/* Through the runtime's tolower in the process locale, until a pair differs
 * or the first string ends. */
KEL_API int32_t kel_unsignstricmp(const char *a, const char *b);
KEL_API int32_t kel_unsignstrnicmp(const char *a, const char *b, int32_t n);

/* Orders two byte strings of given lengths: -1, 0 or 1; a shorter string
 * that is a prefix of the other orders first.  Null pointers and a negative
 * smaller length are programming errors. */
KEL_API int32_t kel_memhilo(const void *a, int32_t len_a, const void *b, int32_t len_b);

/* Stores `c` into each of `count` bytes, always, even when nothing reads
 * them afterwards (for wiping secrets).  Returns p. */
KEL_API void *kel_secure_memset(void *p, int32_t c, uint64_t count);

/* Replaces the heap string *str (null or a keln_malloc block) with a copy of
 * `len` bytes of `text` (KEL_NULLTERM: measure it) and a terminator; stores
 * the length in *str_len.  Returns 1; 0 when an address is null or the
 * length is 0 or below (nothing changed); -1 when memory runs out, and then
 * the old block is freed, *str is null and *str_len 0. */
KEL_API int32_t kel_setstring(char **str, int32_t *str_len, const char *text, int32_t len);

/* The runtime's memset, memmove and memcmp. */
KEL_API void *kel_memsetfn_nt(void *p, int32_t c, uint64_t count);
KEL_API void *kel_memmovefn_nt(void *dst, const void *src, uint64_t count);
KEL_API int32_t kel_memcmpfn_nt(const void *a, const void *b, uint64_t count);

/* Seconds since 1970-01-01 00:00 UTC, also stored in *t when t is not null. */
KEL_API int64_t kel_timefn_nt(int64_t *t);

KEL_END_DECLS

#endif /* KEL_CTYPE_H */
