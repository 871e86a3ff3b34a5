/*
 * tbxunic.h - the family's Unicode library: conversion handles for the
 * character sets it knows by number, conversion between a handle's set and
 * UTF-16, between UTF-16 and UTF-8, growth factors and substitute
 * characters.
 *
 * Character sets are named by the library's own ids (the last column of the
 * support library's character-set table).  Each id that this library
 * converts has exactly one converter: one of ICU's, or, for a set ICU has
 * no table for, the C library's iconv table of the same set, read once
 * into a table of the library's own (see uniconv_IconvName).  Both kinds
 * give the same results, cuts and substitutes.  An id without either fails
 * to open like an id nobody knows.
 *
 * Texts are given with their lengths, so an embedded zero is converted like
 * any other character; a length of -1 means zero-terminated text.  Results
 * are zero-terminated when the buffer has room, and counts include that
 * terminating zero, so a caller that gives one unit or byte more than the
 * text needs always gets it.
 *
 * UTF-16 is in the machine's byte order.  Converters are shared read-only
 * prototypes built once per id; every handle is a private clone.  A handle
 * of uniconv_HandleGet serialises its calls by its own lock, so it may be
 * shared by several threads; one of uniconv_HandleGetPrivate takes no lock
 * and serves one thread at a time.
 *
 * The bytes 0x00 to 0x7F of a set that holds ASCII read as the code points
 * of the same values and those code points write as those bytes, wherever
 * they stand.  Which sets hold ASCII is found once from each converter's
 * own table (see uniconv_HoldsAscii): IBM's tables of the PC code pages
 * (ICU's, and iconv's IBM932) swap the controls 0x1A, 0x1C and 0x7F, and
 * their handles undo that swap on the way in and out.
 */
#ifndef TBXUNIC_H
#define TBXUNIC_H

#include <stdint.h>

#if defined(UNIC_BUILDING)
#define UNIC_API __attribute__((visibility("default")))
#else
#define UNIC_API
#endif

#ifdef __cplusplus
extern "C" {
typedef char16_t unic_utf16;
#else
typedef uint_least16_t unic_utf16;
#endif

/* Results.  Every call returns UNICONV_OK on success. */
#define UNICONV_OK             1
#define UNICONV_OK_SUBST   -1328 /* converted; some characters were substituted */
#define UNICONV_E_NOROOM   -1327 /* the text does not fit: the longest prefix of whole
                                    characters that does was written */
#define UNICONV_E_NOROOM2  -1342 /* (not produced: the same meaning as -1327) */
#define UNICONV_E_CUT      -1333 /* to UTF-16: the text was cut to the buffer */
#define UNICONV_E_UNKNOWN  -1301 /* no converter for the id */
#define UNICONV_E_ARG      -1302 /* a null pointer or a negative size */
#define UNICONV_E_CONVERT  -1303 /* the converter failed */
#define UNICONV_E_MEMORY   -1304 /* no memory */
#define UNIUTF8_E_NOROOM      -2 /* UTF-8: the text does not fit */
#define UNIUTF8_E_FAIL        -3 /* UTF-8: a null pointer, a negative size or a failure */

/* Ids with a meaning of their own. */
#define UNICONV_ID_UTF16 (-1)
#define UNICONV_ID_NONE  (-3)
#define UNICONV_ID_UTF8  (-4)

typedef struct uniconv_handle uniconv_handle;

/* The request record of uniconv_HandleGetU.  i18nuni_RequestSetDefaults
 * fills it; the field at byte offset 8 chooses the kind of tables (2: the
 * installation's conversion tables). */
typedef struct uniconv_request {
    int32_t version;    /* offset 0: 1 */
    int32_t options;    /* offset 4: 0 */
    int32_t table_kind; /* offset 8 */
    int32_t reserved[5];
} uniconv_request;

/* Opens a handle for the id into *handle: 1, or UNICONV_E_UNKNOWN (the id
 * has no converter), UNICONV_E_MEMORY, UNICONV_E_ARG with *handle null. */
UNIC_API int32_t uniconv_HandleGet(int32_t id, uniconv_handle **handle);

/* As uniconv_HandleGet, for a handle that takes no lock: it must not be
 * used by two threads at once (a thread's own handle; any thread may free
 * it when none uses it). */
UNIC_API int32_t uniconv_HandleGetPrivate(int32_t id, uniconv_handle **handle);

/* As uniconv_HandleGet, for a request and a table directory (UTF-16, zero
 * terminated, may be null).  The converters come from the library's own
 * tables whatever the directory; flags must be 0. */
UNIC_API int32_t uniconv_HandleGetU(int32_t id, uniconv_request *request, const unic_utf16 *table_dir,
                                    int32_t flags, uniconv_handle **handle);

/* Releases a handle (null accepted): 1. */
UNIC_API int32_t uniconv_HandleFree(uniconv_handle *handle);

/* Text of text_len bytes in the handle's set to UTF-16 in buf (cap units).
 * 1 with *count the units written including the terminating zero;
 * UNICONV_E_CUT when the text needs more than cap - 1 units: cap - 1 units
 * (never half a surrogate pair) and a zero written, *count the units
 * including it.  Bytes the set does not define become U+FFFD. */
UNIC_API int32_t uniconv_unistrFromS(uniconv_handle *handle, unic_utf16 *buf, int32_t cap,
                                     const char *text, int32_t text_len, int32_t *count);

/* UTF-16 text of text_len units to the handle's set in buf (cap bytes).
 * 1 with *count the bytes written including the terminating zero;
 * UNICONV_E_NOROOM when the text needs more than cap - 1 bytes: the
 * longest prefix of whole characters that fits, with a stateful set's shift
 * state closed, then a zero, *count the bytes including it.  Characters the
 * set lacks become the handle's substitute. */
UNIC_API int32_t uniconv_unistrToS(uniconv_handle *handle, char *buf, int32_t cap,
                                   const unic_utf16 *text, int32_t text_len, int32_t *count);

/* Conversion in pieces, for text of any length through buffers of a fixed
 * size.  uniconv_HandleReset puts the handle in its initial state, where
 * every conversion of a whole text starts; uniconv_ToUnicode (bytes of the
 * handle's set to UTF-16) or uniconv_FromUnicode (UTF-16 to the set) is
 * then called until the text is read and written.  Each call reads from
 * *source up to source_end, writes at *target up to target_end, and
 * advances both past what it read and wrote; flush is non-zero when
 * source_end is the end of the text.  1: the source was read (with flush,
 * and all of it written); UNICONV_E_NOROOM: the target filled first (call
 * again with room; nothing is lost); UNICONV_E_ARG, UNICONV_E_CONVERT.
 * Together the pieces hold what uniconv_unistrFromS or uniconv_unistrToS
 * writes for the whole text (without the terminating zero), but that the
 * units or bytes of one character may be split between two targets, and
 * that without flush the end of a piece that may not be a whole character
 * waits, in the handle or unread at *source, for the next piece.  A
 * shared handle takes its lock for each call: one conversion in pieces
 * must not run on it from two threads at once. */
UNIC_API int32_t uniconv_HandleReset(uniconv_handle *handle);
UNIC_API int32_t uniconv_ToUnicode(uniconv_handle *handle, unic_utf16 **target, const unic_utf16 *target_end,
                                   const char **source, const char *source_end, int32_t flush);
UNIC_API int32_t uniconv_FromUnicode(uniconv_handle *handle, char **target, const char *target_end,
                                     const unic_utf16 **source, const unic_utf16 *source_end, int32_t flush);

/* Whether the set of an id is single-byte: 1 when every character is one
 * byte, read as one UTF-16 unit whatever stands around it, and every
 * character written is one byte (no sequence of characters is written as
 * one, no character above U+FFFF is in the set); 0 when not;
 * UNICONV_E_UNKNOWN when the id has no converter. */
UNIC_API int32_t uniconv_IsSingleByte(int32_t id);

/* UTF-16 to UTF-8 in buf (cap bytes): the bytes written, not counting the
 * terminating zero written after them when there is room; UNIUTF8_E_NOROOM
 * when the text needs more than cap bytes, buf then holding the whole
 * characters that fit and *written their bytes.  A lone surrogate becomes
 * U+FFFD.  written may be null. */
UNIC_API int32_t uniutf8_unistrToUTF8(char *buf, int32_t cap, const unic_utf16 *text, int32_t text_len,
                                      int32_t *written);

/* UTF-8 to UTF-16 in buf (cap units): the units written including the
 * terminating zero; UNIUTF8_E_NOROOM when they do not fit (buf then holds
 * cap - 1 whole units and a zero).  A malformed sequence becomes U+FFFD.
 * written (may be null) receives the units written without the zero. */
UNIC_API int32_t uniutf8_unistrFromUTF8(unic_utf16 *buf, int32_t cap, const char *text, int32_t text_len,
                                        int32_t *written);

/* The most bytes one UTF-16 unit becomes in the handle's set: 1. */
UNIC_API int32_t uniconv_GetExpansionFactor(uniconv_handle *handle, int32_t *factor);

/* The most destination bytes one source byte becomes between two ids: 1,
 * or UNICONV_E_UNKNOWN. */
UNIC_API int32_t uniconv_GetExpansion(int32_t src_id, int32_t dst_id, int32_t *factor);

/* Substitutes for characters the handle's set lacks: a single-byte
 * character (given as its ASCII byte, written in the set's own coding), and
 * the two-byte substitute of a set whose characters are all two bytes. */
UNIC_API int32_t uniconv_SetSubstituteChar(uniconv_handle *handle, char sub);
UNIC_API int32_t uniconv_SetDBCSSubstituteChar(uniconv_handle *handle, uint16_t sub);

/* Fills a request record with its defaults (version 1, options 0, table
 * kind 1): 1. */
UNIC_API int32_t i18nuni_RequestSetDefaults(uniconv_request *request);

/* The converter behind an id (the ICU converter name), or null for an id
 * without one. */
UNIC_API const char *uniconv_ConverterName(int32_t id);

/* The iconv set behind an id that has no ICU converter, or null.  When
 * iconv cannot open that set on this system, the id fails to open. */
UNIC_API const char *uniconv_IconvName(int32_t id);

/* Whether the set of an id holds ASCII: 1 when each byte 0x00 to 0x7F,
 * read alone, is the code point of its value (a permutation of control
 * characters among themselves excepted, which the handles undo: see the
 * top of this header), 0 when it does not (EBCDIC, UTF-16), and
 * UNICONV_E_UNKNOWN when the id has no converter.  Decided once per id from
 * its table; any thread may ask. */
UNIC_API int32_t uniconv_HoldsAscii(int32_t id);

/* The number of handles open now, of every kind (for leak checks). */
UNIC_API int64_t uniconv_LiveHandles(void);

/* Every id of the library's table, in order, into ids (cap entries): the
 * number of ids in the table. */
UNIC_API int32_t uniconv_KnownIds(int32_t *ids, int32_t cap);

#ifdef __cplusplus
}
#endif

#endif /* TBXUNIC_H */
