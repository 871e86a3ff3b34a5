/*
 * kel_base.h - shared definitions of libtbxkeln64: the export macro, the
 * named return codes, the numeric codes without a name, the two argument
 * sentinels, and the caller-owned context record.
 *
 * Every public header of the library includes this one.  All headers are
 * valid C99 and C++.
 */
#ifndef KEL_BASE_H
#define KEL_BASE_H

#include <stddef.h>
#include <stdint.h>

#if defined(KEL_BUILDING)
#define KEL_API __attribute__((visibility("default")))
#else
#define KEL_API
#endif

#ifdef __cplusplus
#define KEL_BEGIN_DECLS extern "C" {
#define KEL_END_DECLS }
#else
#define KEL_BEGIN_DECLS
#define KEL_END_DECLS
#endif

/* Named return codes (kel_retcode_names gives their names). */
#define PV_SUCCEED          1
#define PV_FAIL             0
#define PV_MEM_ERROR       -1
#define PV_PENDING         -2
#define PV_QUIET           -3
#define PV_BUSY            -4
#define PV_INTERRUPT       -5
#define PV_CANCELED      -202
#define PV_ROW_FAIL      -203
#define PV_END_DATA      -204
#define PV_END_RESULTS   -205
#define PV_END_ITEM      -206
#define PV_NOMSG         -207
#define PV_TIMED_OUT     -208
#define PV_PASSTHRU_EOM  -210
#define PV_PASSTHRU_MORE -211
#define PV_TRYING        -213

/* Numeric codes without a name; they trace as numbers. */
#define KEL_E_OVERFLOW      -101 /* result out of range, or no room for it */
#define KEL_E_UNDERFLOW     -102 /* below the range, float underflow, short source */
#define KEL_E_PRECISION     -103 /* destination precision outside 1 to 77 */
#define KEL_E_SCALE         -104 /* destination scale above 77 */
#define KEL_E_SYNTAX        -105 /* syntax error in text */
#define KEL_E_PADFLAGS      -106 /* conflicting pad flags */
#define KEL_E_DOMAIN        -107 /* value outside the type's domain */
#define KEL_E_DIVZERO       -108 /* division by zero */
#define KEL_E_TRUNCATED     -113 /* result truncated */
#define KEL_E_UNFORMATTABLE -114 /* date or time not formattable */
#define KEL_E_NOCHARCONV    -115 /* characters replaced; no conversion possible */
#define KEL_E_NOROUTE       -116 /* no route joins the two character sets */
#define KEL_E_USERCONV      -117 /* passed on from a caller's conversion routine */
#define KEL_E_LOCREAD       -301 /* home directory or localisation file unreadable */
#define KEL_E_LOCOPEN       -414 /* a localisation file cannot be opened */
#define KEL_E_NOOBJID       -417 /* a name without an object identifier */

/* Sentinels of length and option arguments. */
#define KEL_UNUSED  (-99999) /* not given: use the default */
#define KEL_NULLTERM    (-9) /* NUL-terminated text: measure it */

/* The caller's context record.  Its fields are declared with the facilities
 * that use them. */
typedef struct kel_context kel_context;

#endif /* KEL_BASE_H */
