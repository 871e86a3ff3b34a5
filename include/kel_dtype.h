/*
 * kel_dtype.h - the datatype catalogue: storage lengths of the built-in
 * datatypes 0 to 39, and the translation between library datatypes and the
 * datatype codes of the TDS wire protocol.
 *
 * Datatypes 0 to 39 are built in; 40 and above are the caller's.  The four
 * wire tables are constant: two keyed by wire datatype (searched from the
 * first row, the first match wins; an end row with library datatype -1
 * stops the search) and two indexed by library datatype (the fixed and the
 * nullable wire form).
 *
 * The wire-table functions pass every result, success included, through
 * kel_errtrace.  Their errors are positive error numbers: KEL_TDS_E_WIRETYPE
 * for a wire datatype no table knows, KEL_TDS_E_NOWIRE for a library
 * datatype without a wire form; out values are then untouched.  A null out
 * pointer is a programming error (the process stops).  All of them are pure
 * look-ups: any thread may call them.
 */
#ifndef KEL_DTYPE_H
#define KEL_DTYPE_H

#include "kel_base.h"
#include "kel_datafmt.h"

KEL_BEGIN_DECLS

/* Error numbers: layer 4, origin 1 or 2, severity 5 or 6, number 41. */
#define KEL_TDS_E_WIRETYPE 0x04010529
#define KEL_TDS_E_NOWIRE   0x04020629

/* One row of a wire table (also the layout of the constant data). */
typedef struct kel_tds_typerow {
    uint32_t wire_type;   /* TDS datatype; 0xFFFFFFFF: no wire form */
    int32_t lib_type;     /* library datatype; -1 in an end row */
    int32_t length;       /* fixed length, 255, 33, 2147483647 or 0; -1 without wire form */
    uint32_t flag;        /* 0 or 1, handed out, not interpreted */
    uint32_t prefix;      /* bytes of the length prefix: 0, 1 or 4; 0xFFFFFFFF without wire form */
} kel_tds_typerow;

/* The prefix size and flag word of a wire datatype: the fixed table, then
 * the variable one, by wire datatype alone.  1 or KEL_TDS_E_WIRETYPE. */
KEL_API int32_t kel_tds_get_tdsdatainfo(uint32_t wire_type, uint32_t *prefix, uint32_t *flag);

/* The fixed length of a wire datatype, from the fixed table only.
 * 1 or KEL_TDS_E_WIRETYPE. */
KEL_API int32_t kel_tds_get_tdsfixedlen(uint32_t wire_type, int32_t *length);

/* The library datatype of a wire datatype: the fixed table by wire datatype
 * alone, else the variable table by wire datatype and length.
 * 1 or KEL_TDS_E_WIRETYPE. */
KEL_API int32_t kel_tds_get_pvtype(uint32_t wire_type, int32_t length, kel_datatype *lib_type);

/* The nullable / fixed wire form of a library datatype 0 to 39: wire
 * datatype, prefix size and length, written in that order.
 * 1 or KEL_TDS_E_NOWIRE (outside 0 to 39, or 18, 19, 20, 24). */
KEL_API int32_t kel_tds_get_nullable_tdstype(kel_datatype lib_type, uint32_t *wire_type, uint32_t *prefix,
                                             int32_t *length);
KEL_API int32_t kel_tds_get_fixed_tdstype(kel_datatype lib_type, uint32_t *wire_type, uint32_t *prefix,
                                          int32_t *length);

/* The storage length of a value of a datatype: 1 for 6 and 11; 2 for 7, 25
 * and 31; 4 for 8, 9, 13, 15, 27, 28 and 32; 8 for 10, 12, 14, 30, 33, 35
 * and 36; 35 for 16 and 17; 258 for 18 and 19; `length` for every other
 * datatype (the caller's, 20, 29 and negative numbers included). */
KEL_API int32_t keln_typelen(kel_datatype datatype, int32_t length);

KEL_END_DECLS

#endif /* KEL_DTYPE_H */
