/*
 * kel_varchar.h - the variable-length text record: a 16-bit length followed
 * by at most 256 bytes of text.  Conversions that take or give a varchar
 * (datatype 18) read its length and write it back with the bytes produced.
 */
#ifndef KEL_VARCHAR_H
#define KEL_VARCHAR_H

#include "kel_base.h"
#include "kel_datafmt.h"

KEL_BEGIN_DECLS

/* The record itself is kel_datafmt.h's (text in `str`). */
#define KEL_VARCHAR_ROOM KEL_VAR_MAXLEN

#ifndef KEL_DT_VARCHAR
#define KEL_DT_VARCHAR 18 /* the datatype number of a kel_varchar */
#endif

KEL_END_DECLS

#endif /* KEL_VARCHAR_H */
