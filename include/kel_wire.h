/*
 * kel_wire.h - wire-protocol helpers: the protocol token maps, the secure
 * login option byte, the protocol state tables, and the reversible scrambler
 * of short strings.
 *
 * Everything here is a pure function of its arguments and of fixed tables,
 * except the scrambler's key table, which is built once per process from the
 * installation's key material (see "Key material" below) and then only read.
 * All functions may run on several threads at once.
 *
 * Arguments marked "not null" are checked: a null one is reported through
 * kel_raise_invalid_null_pointer, a broken precondition through kel_bomb;
 * both end the process under the default abort mode.
 */
#ifndef KEL_WIRE_H
#define KEL_WIRE_H

#include "kel_base.h"

KEL_BEGIN_DECLS

/* --- protocol token maps ---------------------------------------------------
 * Twenty fixed maps (ids 0 to 19) between the values of the programming
 * interface and those of the wire.  A one-to-one map gives the value of the
 * first pair that matches; a bit-mask map ORs together the other column of
 * every pair that shares a bit with the value.  A value of 0 is always
 * looked up one-to-one. */

#define KEL_TDS_TO_WIRE   1 /* interface value to wire value */
#define KEL_TDS_FROM_WIRE 2 /* wire value to interface value */

/* Maps `value` through map `map_id` in `direction` (KEL_TDS_TO_WIRE or
 * KEL_TDS_FROM_WIRE).  *result and *rest (not null) are first set to 0.
 * Returns 1 found: *result holds the mapped value; for a bit-mask map *rest
 * holds the bits of `value` no pair matched.  0 not found (one-to-one from
 * the wire): *result 0, *rest = value.  -107 for a map id outside 0 to 19,
 * with *result and *rest untouched.  An interface value that a one-to-one
 * map lacks is a caller error (kel_bomb). */
KEL_API int32_t kel_tds_maptoken(int32_t map_id, uint32_t value, uint32_t *result, uint32_t *rest,
                                 int32_t direction);

/* API protocol versions and their 4-byte wire forms:
 * 7360 = 4.0.0.0, 7361 = 4.2.0.0, 7362 = 4.6.0.0, 7363 = 4.9.5.0,
 * 7364 = 5.0.0.0.
 * To the wire (direction 1): writes the four bytes of *version into `wire`
 * (not null, `len_bytes` at least 4, else kel_bomb), sets *written to 4 when
 * `written` is not null, returns 1; another version returns 0 and writes
 * nothing.  From the wire (direction 2): sets *version from the bytes and
 * returns 1; unknown bytes, or fewer than 4 of them, return 0 with *version
 * untouched.  `version` is not null. */
KEL_API int32_t kel_tds_version_map(uint8_t *wire, int32_t len_bytes, uint32_t *version, int32_t direction,
                                    uint32_t *written);

/* The secure-login option byte: the five yes/no values (0 or 1) are the bits
 * 0x20, 0x01, 0x02, 0x04 and 0x08, in argument order.  Direction 1 ORs the
 * bit of every value that is 1 into *options (other bits stay); a value
 * other than 0 or 1 is a caller error (kel_bomb).  Direction 2 sets each
 * value to 1 when its bit is set, else 0.  Every pointer is not null.
 * Returns 1. */
KEL_API int32_t kel_tds_seclogin(uint8_t *options, uint32_t *opt1, uint32_t *opt2, uint32_t *opt3,
                                 uint32_t *opt4, uint32_t *opt5, int32_t direction);

/* --- protocol state tables --------------------------------------------------
 * The caller owns and fills the table; the four searches only read it.
 * States and events are bytes.  Every list is closed by the byte 255, and a
 * sought state or event of 255 is never found.  The state must index an
 * existing entry of the arrays. */

#define KEL_ST_END       255  /* closes every list */
#define KEL_ST_NOCHANGE  149  /* "the state itself" / "no next state" */
#define KEL_ST_NOTRANS   0xFE /* kel_st_trans: no pair for the event */

typedef struct kel_state_table {
    void *reserved1;             /* not read */
    unsigned char **next_states; /* per state: pairs (event, next state), 255-closed */
    void *reserved2;             /* not read */
    unsigned char **valid_events;/* per state: event bytes, 255-closed */
    unsigned char *dependencies; /* pairs (state, dependent state), 255-closed; may be null */
    unsigned char **transitions; /* per state: pairs (event, target), 255-closed; 149 = itself */
} kel_state_table;

/* 1 when `event` is in the valid-event list of `state`, else 0. */
KEL_API int32_t kel_st_ver(const kel_state_table *table, unsigned char state, unsigned char event);
/* 1 with *dependent set when the dependency list has a pair for `state`;
 * 0 (with *dependent untouched) when it has none or the list is null. */
KEL_API int32_t kel_st_depend(const kel_state_table *table, unsigned char state, unsigned char *dependent);
/* The target of the first transition pair for `event` in the list of
 * `state`, `state` itself for a target of 149, or 0xFE for no pair. */
KEL_API unsigned char kel_st_trans(const kel_state_table *table, unsigned char state, unsigned char event);
/* The next state of the first pair for `event` in the next-state list of
 * `state`, or 149 for no pair. */
KEL_API unsigned char kel_ns_trans(const kel_state_table *table, unsigned char state, unsigned char event);

/* --- the wire string scrambler ----------------------------------------------
 * A text of at most 30 bytes is spread over a 32-byte block and each of its
 * four 8-byte pieces (passes 0 to 3) is enciphered nine times with FEAL-8,
 * under keys taken from a 256-row key table chosen by the bytes of the
 * caller's 8-byte key.
 *
 * Scrambled form: 33 bytes, the 32 scrambled block bytes and then the text
 * length (0 to 30, not scrambled).  Hexadecimal form: 70 characters, no NUL:
 * "0x01" and then the 33 bytes as 66 lower-case hexadecimal digits, high
 * nibble first (either case is read).
 *
 * Key material.  The key table, the pad byte, the start position of a text
 * in its block and the three row-selection rules come from the file
 * "ini/netkey.dat" under the installation home ($TABRIX), read once, on the
 * first scrambling or unscrambling of the process.  Both sides of a
 * connection must use the same file.  The file is text: lines starting with
 * '#' are comments, everything else is hexadecimal digits and white space
 * that give exactly 8200 bytes: the 8192-byte source block of the table and
 * then eight parameter bytes (row 0 offset, pad byte, start multiplier,
 * start offset, first-selector mask, second-selector multiplier,
 * second-selector offset, third-selector mask).  The default installation
 * tree ships a file generated from a published seed (tools/mknetkey.py).
 * When $TABRIX is not set, or the file is missing, unreadable or malformed,
 * the first use prints one message on standard error and every scrambling
 * and unscrambling of the process fails as stated below; nothing falls back
 * to other key material. */

#define KEL_SCRAMBLE_TEXT_MAX 30 /* bytes of text a scrambled form holds */
#define KEL_SCRAMBLED_LEN     33 /* bytes of the scrambled form */
#define KEL_SCRAMBLED_HEX_LEN 70 /* characters of the hexadecimal form */
#define KEL_NETKEY_ROW_LEN    33 /* bytes of one row of the key table */

/* Scrambles `text` (`text_len` bytes, of which the first 30 are used; null
 * only with a length of 0) with `key` (not null) into `out` (not null, room
 * for 33 bytes).  *out_len (not null) is set to 0 first, then to 33 on
 * success.  A key length other than 8 or a negative text length leaves
 * *out_len 0 and nothing written.  Returns 1, or 0 when the key material
 * cannot be used (*out_len 0).  `ctx` is not used. */
KEL_API int32_t kel_initialize_tds_strings(kel_context *ctx, const uint8_t *text, int32_t text_len,
                                           const uint8_t *key, int32_t key_len, uint8_t *out, int32_t *out_len);

/* Scrambles the first 8 bytes of `in` (not null, `in_len` of them at least)
 * under the key-table row that those bytes select, into `out` (not null,
 * room for 8); *out_len (not null) becomes 8.  With fewer than 8 input bytes
 * the output is empty (*out_len 0).  Returns 1, or 0 when the key material
 * cannot be used (*out_len 0).  `ctx` is not used. */
KEL_API int32_t kel_uninitialize_tds_text(kel_context *ctx, const uint8_t *in, int32_t in_len, uint8_t *out,
                                          int32_t *out_len);

/* Writes the 70-character hexadecimal form of `text` (1 to 30 bytes) into
 * `out` (room for 70) and sets *out_len to 70: 1.  A text length outside 1
 * to 30, a key length other than 8 or unusable key material: 0, nothing
 * written. */
KEL_API int32_t kel_initialize_hex_strings(const uint8_t *key, int32_t key_len, const uint8_t *text,
                                           int32_t text_len, char *out, int32_t *out_len);

/* Reads a 70-character hexadecimal form and writes its text (at most 30
 * bytes; `out` needs room for 30) and length: 1.  0, with nothing written,
 * for another length, a prefix other than "0x01", a character that is not a
 * hexadecimal digit, a key length other than 8, a length byte above 30 or
 * unusable key material. */
KEL_API int32_t kel_uninitialize_hex_strings(const uint8_t *key, int32_t key_len, const char *text,
                                             int32_t text_len, uint8_t *out, int32_t *out_len);

/* The scrambled form of `text` (see kel_initialize_tds_strings): 1 with 33
 * bytes in `out` and *out_len 33; 0 with nothing written for a key length
 * other than 8, a negative text length or unusable key material. */
KEL_API int32_t kel__string_initialize(const uint8_t *key, int32_t key_len, const uint8_t *text, int32_t text_len,
                                       uint8_t *out, int32_t *out_len);

/* The text of a 33-byte scrambled form: 1 with the text in `out` (room for
 * 30 bytes) and its length in *out_len; 0 with nothing written for a key
 * length other than 8, a form length other than 33, a length byte above 30
 * (a form this library never makes; a peer's byte never drives a write past
 * 30 bytes) or unusable key material. */
KEL_API int32_t kel__string_uninitialize(const uint8_t *key, int32_t key_len, const uint8_t *form,
                                         int32_t form_len, uint8_t *out, int32_t *out_len);

/* One 8-byte block scrambled (initialize) or unscrambled (uninitialize)
 * under the 8-byte `key` for pass 0 to 3 (another pass is a caller error,
 * kel_bomb).  Returns 1; 0 with the output zeroed when the key material
 * cannot be used.  `in` and `out` may be the same block. */
KEL_API int32_t kel__char_initialize(const uint8_t *in, const uint8_t *key, uint8_t *out, int32_t pass);
KEL_API int32_t kel__char_uninitialize(const uint8_t *in, const uint8_t *key, uint8_t *out, int32_t pass);

/* The address of row `row` (0 to 255; another index is a caller error,
 * kel_bomb) of the key table: 33 bytes, zeros until the first scrambling or
 * unscrambling of the process builds the table. */
KEL_API const uint8_t *kelb_get_Netkey(int32_t row);

KEL_END_DECLS

#endif /* KEL_WIRE_H */
