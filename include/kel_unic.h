/*
 * kel_unic.h - UTF-16 text (unichar 25, unitext 29): its length, the
 * temporary UTF-8 locale through which UTF-16 values meet the character
 * conversions, and the conversions whose source is UTF-16.
 *
 * A UTF-16 value is 16-bit units in the machine's byte order; its length
 * (a source format's maximum length, a result length) counts bytes.  An odd
 * last byte and the units U+FFFE and U+FFFF are invalid; lone surrogates
 * are not (kel_utf.h).
 */
#ifndef KEL_UNIC_H
#define KEL_UNIC_H

#include "kel_conv.h"
#include "kel_intl.h"
#include "kel_utf.h"

KEL_BEGIN_DECLS

/* The byte length of UTF-16 text that ends with a zero unit: twice the
 * units before it.  The text must not be null. */
KEL_API uint64_t keln_unistrlen(const kel_utf16 *text);

/* Makes a locale for UTF-8 text: a copy of the context's default locale
 * whose collate, ctype and time slots hold the entry of the default
 * locale's collate entry with its character set replaced by "utf8" (one
 * derived entry per context, kept in its entry cache), linked into the
 * context's locale list; stored in *loc_out.  1; else the code of the step
 * that failed (keln_loc_alloc, keln_intl_load_tbxtypes), after which
 * nothing stays allocated and *loc_out is null.  Takes the localisation
 * mutex.  Both arguments are required; the context needs a default locale
 * whose localisation has started.  The members do not call it: they use
 * the same locale made once per default locale and kept with the context's
 * localisation state, off the locale list. */
KEL_API int32_t kel__unic_utf8_locale(kel_context *ctx, kel_locale **loc_out);
/* Releases a locale of kel__unic_utf8_locale (keln_loc_drop's code). */
KEL_API int32_t kel__unic_locale_drop(kel_context *ctx, kel_locale *loc);

/* UTF-16 source (25 or 29, maximum length at least 1) to every kind.  The
 * UTF-16 text is converted to UTF-8 and read as character text whose set is
 * UTF-8, by the rules and codes of the keln_charto* member of the
 * destination kind (kel_conv.h), which also set the result length:
 *   numbers, money, bit (keln_unichartoi1 ... keln_unichartobit): -101 when
 *     the UTF-8 form is longer than the longest text of the kind (64 bytes
 *     for the integers, 1024 floats, 79 exact numerics, 24 money; a run of
 *     trailing blanks counts as one); -115 invalid UTF-16, except that the
 *     float members give -101 for it; nothing written then.  -1 no memory
 *     for a long bit text.  No locale is made.
 *   dates (keln_unichartodate4, ...datetime, ...datea, ...timea): the same
 *     with 2048 bytes, read under the context's UTF-8 locale (its default
 *     locale with the text and time categories in UTF-8, made once per
 *     default locale and kept until kel_intl_loccache_drop); -115 also when
 *     that locale cannot be made.
 *   keln_unichartochar, keln_unichartotext: into the set of the destination
 *     locale, finished by the destination's flags; the UTF-8 form is cut at
 *     3/2 of the destination room (-113 then, also when keln_chartochar
 *     kept all of it; result length 0 when not one character fits); -115
 *     invalid UTF-16 or no UTF-8 locale; -1 no memory.
 *   keln_unichartobin, keln_unichartounichar: a checked copy of the units
 *     (result length the bytes copied); -115 invalid UTF-16; -113 the room
 *     ran out (the units that fit; a unichar destination asking for a
 *     terminator gets one in its last whole unit); then the binary padding,
 *     resp. the UTF-16 finishing of the flags.
 *   keln_unichartoimage: the bytes as they stand, -113 when cut.
 *   keln_unichartovarchar, keln_unichartovarbin: the char or bin step into
 *     a work buffer, then keln_chartovarchar or keln_bintovarbin; -113 when
 *     either step was cut; -115, -1 from the first step.
 * Character text to and from UTF-16 of any length, in a set the Unicode
 * library converts and with no routine registered for the pair, goes
 * straight between the set and the room, through the set's single-byte
 * tables or a converter kept per set, a piece at a time, with the results
 * and codes of the two steps above; UTF-8 text is written or read as it
 * stands.  It allocates nothing, so -1 cannot come from it.
 * No member writes the caller's formats.  Any thread may call them. */
#define KEL_UNIC_MEMBER_DECL(name) \
    KEL_API int32_t name(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, \
                         const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);
KEL_UNIC_MEMBER_DECL(keln_unichartoi1)
KEL_UNIC_MEMBER_DECL(keln_unichartoi2)
KEL_UNIC_MEMBER_DECL(keln_unichartoi4)
KEL_UNIC_MEMBER_DECL(keln_unichartoi8)
KEL_UNIC_MEMBER_DECL(keln_unichartoui2)
KEL_UNIC_MEMBER_DECL(keln_unichartoui4)
KEL_UNIC_MEMBER_DECL(keln_unichartoui8)
KEL_UNIC_MEMBER_DECL(keln_unichartoflt4)
KEL_UNIC_MEMBER_DECL(keln_unichartoflt8)
KEL_UNIC_MEMBER_DECL(keln_unichartonum)
KEL_UNIC_MEMBER_DECL(keln_unichartomny4)
KEL_UNIC_MEMBER_DECL(keln_unichartomoney)
KEL_UNIC_MEMBER_DECL(keln_unichartodate4)
KEL_UNIC_MEMBER_DECL(keln_unichartodatetime)
KEL_UNIC_MEMBER_DECL(keln_unichartodatea)
KEL_UNIC_MEMBER_DECL(keln_unichartotimea)
KEL_UNIC_MEMBER_DECL(keln_unichartobit)
KEL_UNIC_MEMBER_DECL(keln_unichartochar)
KEL_UNIC_MEMBER_DECL(keln_unichartotext)
KEL_UNIC_MEMBER_DECL(keln_unichartobin)
KEL_UNIC_MEMBER_DECL(keln_unichartounichar)
KEL_UNIC_MEMBER_DECL(keln_unichartoimage)
KEL_UNIC_MEMBER_DECL(keln_unichartovarchar)
KEL_UNIC_MEMBER_DECL(keln_unichartovarbin)
#undef KEL_UNIC_MEMBER_DECL

KEL_END_DECLS

#endif /* KEL_UNIC_H */
