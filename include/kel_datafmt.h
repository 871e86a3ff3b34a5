/*
 * kel_datafmt.h - the caller's description of a conversion's source or
 * destination.
 *
 * The caller owns every kel_datafmt; the library never allocates one and
 * no conversion writes one (members work on local copies).  Conversions read
 * six fields: datatype, format flags, maximum length, scale, precision and
 * locale.  The other fields are the caller's.
 *
 * Layout (64-bit), pinned by the library's build:
 *   offset  0  user_data   the caller's
 *   offset  8  datatype    kel_datatype
 *   offset 12  format      KEL_FMT_* flags
 *   offset 16  maxlength   room of a destination, length of a source
 *   offset 20  scale       fraction digits of an exact numeric (0 to 77)
 *   offset 24  precision   digits of an exact numeric (1 to 77)
 *   offset 28  status      the caller's
 *   offset 32  locale      null: the context's default locale
 *   size 40
 */
#ifndef KEL_DATAFMT_H
#define KEL_DATAFMT_H

#include "kel_base.h"

KEL_BEGIN_DECLS

struct kel_locale;

/* A datatype number: 0 to 39 are built in, 40 and above the caller's. */
typedef int32_t kel_datatype;

/* Format flags. */
#define KEL_FMT_NULLTERM   0x1  /* null-terminate a text result */
#define KEL_FMT_PADZERO    0x2  /* pad with zero bytes up to the maximum length */
#define KEL_FMT_PADBLANK   0x4  /* pad a text result with blanks */
#define KEL_FMT_QUOTES     0x20 /* double single quotes in char-to-char copies */

/* The value -2562 in an exact-numeric destination's precision or scale
 * asks the conversion to take that value from the source. */
#define KEL_FROM_SOURCE (-2562)

typedef struct kel_datafmt {
    void *user_data;            /* the caller's; no conversion reads it */
    kel_datatype datatype;
    uint32_t format;            /* KEL_FMT_* */
    int32_t maxlength;
    int32_t scale;
    int32_t precision;
    int32_t status;             /* the caller's; no conversion reads it */
    struct kel_locale *locale;  /* null: the context's default locale */
} kel_datafmt;

/* A varchar: a 16-bit length word (0 to 256) and then the text; a
 * varbinary likewise with bytes.  Both are 258 bytes.  A length word
 * outside 0 to 256 is refused by every conversion that reads one. */
#define KEL_VAR_MAXLEN 256
typedef struct kel_varchar {
    int16_t len;
    char str[KEL_VAR_MAXLEN];
} kel_varchar;

typedef struct kel_varbinary {
    int16_t len;
    uint8_t array[KEL_VAR_MAXLEN];
} kel_varbinary;

KEL_END_DECLS

#endif /* KEL_DATAFMT_H */
