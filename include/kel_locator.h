/*
 * kel_locator.h - large-object locators: the locator record, its chain of
 * prefetched chunks, the routine that empties a locator, and the exported
 * conversions that read or fill one.
 *
 * A locator stands for a text (datatype 37), image (38) or unitext (39)
 * value held elsewhere.  The caller allocates and owns the kel_locator
 * record; a record is valid while its magic word is KEL_LOCATOR_MAGIC.
 * The byte array and the chunk records belong to the locator: the byte
 * array and every chunk record come from keln_malloc/keln_calloc and are
 * released by kel__locator_clear.  The chunks the library makes (the copy
 * of keln_locatortolocator) hold their data in the same block as their
 * record, so clearing releases the data with the record; the data of
 * chunks the caller builds stays the caller's.
 *
 * The members in the conversion table only: keln_chartolocator (character
 * text to 37, 38, 39), keln_locatortotext (37 to 4), keln_locatortoimage
 * (38 to 5), keln_locatortounitext (39 to 29).  A locator whose magic word
 * is wrong is never read past that word: the members return 0 for such a
 * source or destination (keln_locatortolocator stops the process for a
 * destination without it, as it does for a refused datatype).
 *
 * Layout (64-bit), pinned by the library's build:
 *   kel_locator        offset  0 magic, 4 datatype, 8 byte_count,
 *                      16 bytes, 24 opaque32, 32 first_chunk, 40 opaque64;
 *                      size 48
 *   kel_locator_chunk  offset  0 next, 8 length, 16 data; size 24
 *
 * No member takes a lock: a locator must not be filled, copied or cleared
 * on one thread while another uses it.
 */
#ifndef KEL_LOCATOR_H
#define KEL_LOCATOR_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_datafmt.h"

KEL_BEGIN_DECLS

#define KEL_LOCATOR_MAGIC (-779)
#define KEL_LOCATOR_TEXT    37
#define KEL_LOCATOR_IMAGE   38
#define KEL_LOCATOR_UNITEXT 39

/* One piece of prefetched data. */
typedef struct kel_locator_chunk {
    struct kel_locator_chunk *next; /* null for the last */
    int32_t length;                 /* data bytes, 0 or more */
    void *data;                     /* the data bytes */
} kel_locator_chunk;

typedef struct kel_locator {
    int32_t magic;                  /* KEL_LOCATOR_MAGIC in a valid locator */
    int32_t datatype;               /* 37, 38 or 39; 0 after clearing */
    uint16_t byte_count;            /* locator bytes */
    void *bytes;                    /* the locator bytes, opaque */
    int32_t opaque32;               /* copied and cleared, never read */
    kel_locator_chunk *first_chunk; /* prefetched data, or null */
    int64_t opaque64;               /* copied and cleared, never read */
} kel_locator;

/* Empties a valid locator: datatype, byte count and both opaque fields 0;
 * every chunk record (with the data of the chunks the library made) and
 * the byte array released with keln_free; both pointers null; the magic
 * word kept.  Returns 1, or 0 (nothing touched) for a null pointer or a
 * record without the magic word. */
KEL_API int32_t kel__locator_clear(kel_locator *loc);

/* A locator (datatypes 37, 38, 39; the source bytes are its kel_locator)
 * as lower-case hexadecimal text into character text, two digits a byte,
 * cut and finished as keln_bintochar does (its codes).  A locator without
 * bytes gives empty text: a NUL in the first byte when the room has one,
 * result length 0, code 1.  0 with result length 0 for a source without
 * the magic word.  Pure: any thread may call it. */
KEL_API int32_t keln_locatortochar(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                   const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);

/* A deep copy of one locator into another of the same datatype (37, 38,
 * 39 on both sides; the destination must hold the magic word).  The
 * destination is cleared first; then the byte array, the byte count, the
 * datatype, both opaque fields and every chunk are copied into new blocks.
 * Returns 1; 0 when the two formats name different datatypes (the
 * destination stays cleared) or the source lacks the magic word
 * (destination untouched); -1 when no memory is left: for the byte array
 * the destination stays cleared, for a chunk it keeps its bytes and has no
 * chunks.  The result length is never written. */
KEL_API int32_t keln_locatortolocator(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                      const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);

KEL_END_DECLS

#endif /* KEL_LOCATOR_H */
