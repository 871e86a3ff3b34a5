// kelnb_text.h - the no-bounds members whose source is text (char,
// varchar) or binary: the destination rules and the member shell.
//
// Text is the source's len_bytes bytes at data; no terminator is looked for
// and no byte at or past the length is read.  The context's character
// attributes (null: a single-byte set whose digits, signs, points and
// blanks are ASCII) go to the engines' readers: the integer and money
// readers fold multibyte digits themselves, the float and exact-numeric
// rules fold the text to ASCII in a 1024-byte work buffer first, the date
// parsers take them with the context's style, date order and names, and
// the text copies cut at a character boundary with them.  Floats are read
// by the typed family's C-locale decimal reader (conv/kel_decread.h), so a
// text reads alike through both families and "inf", "nan" and hexadecimal
// floats are refused everywhere.
//
// Binary is raw bytes: a binary value converts only into a type whose
// bytes it already holds, and the member then checks that they are a value
// of that type.
//
// A row of kelnb_members.def names the cell's rule and length; both are
// checked against the source and destination at compile time.  Each
// source file that defines members includes this header after its
// KEL_SOURCE_PATH, so that a member's reports name that file.
#ifndef KELNB_TEXT_H
#define KELNB_TEXT_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "conv/kel_decread.h"
#include "engines/kel_date_internal.h"
#include "kel_charattr.h"
#include "kel_conv.h"
#include "kel_ctype.h"
#include "kel_dateparse.h"
#include "kel_datetime.h"
#include "kel_internal.h"
#include "kel_money.h"
#include "kel_nobounds.h"
#include "kel_numeric.h"
#include "kel_numtext.h"
#include "legacy/kelnb_frame.h"

namespace kel::nbtext {

enum class Src { CHAR, VARCHAR, BIN };
enum class Dst {
    Bit, I1, I2, I4, I8, Ui2, Ui4, Ui8, Flt4, Flt8, Num, Mny4, Money,
    Date, Date4, Datetime, Datea, Timea, Bigdatetime, Bigtime, Char, Varchar
};
// PARSE     the engine's integer reader of the destination's width
// PARSE32   the 32-bit reader into a work integer, the range tested here
// BITTEXT   the bit text rule
// FLOAT     the float text rule
// NUMTEXT   the exact-numeric text rule
// MONEY     the money reader of the destination's width
// DATE      the date parser of the destination
// DATEFRAC  as DATE, -113 when the parser rounded a fraction
// COPY      the text copy (finished for a char destination)
// ANYBYTE   binary to bit: 1 when any byte is nonzero
// BINNUM    binary to an exact numeric
// BINDATE   binary to a date or time form, then checked
enum class Rule { PARSE, PARSE32, BITTEXT, FLOAT, NUMTEXT, MONEY, DATE, DATEFRAC, COPY, ANYBYTE, BINNUM, BINDATE };
// SIZE the destination's size, set first; SIZE0 0 until success, then the
// size; MAXLEN the maximum length; COPIED the copied length
enum class Len { SIZE, SIZE0, MAXLEN, COPIED };

// ---- Destination types ----------------------------------------------------

template <Dst D> struct TypeOf { using type = void; };
template <> struct TypeOf<Dst::Bit> { using type = uint8_t; };
template <> struct TypeOf<Dst::I1> { using type = uint8_t; };
template <> struct TypeOf<Dst::I2> { using type = int16_t; };
template <> struct TypeOf<Dst::I4> { using type = int32_t; };
template <> struct TypeOf<Dst::I8> { using type = int64_t; };
template <> struct TypeOf<Dst::Ui2> { using type = uint16_t; };
template <> struct TypeOf<Dst::Ui4> { using type = uint32_t; };
template <> struct TypeOf<Dst::Ui8> { using type = uint64_t; };
template <> struct TypeOf<Dst::Flt4> { using type = float; };
template <> struct TypeOf<Dst::Flt8> { using type = double; };
template <> struct TypeOf<Dst::Mny4> { using type = kel_mny4; };
template <> struct TypeOf<Dst::Money> { using type = kel_mny; };
template <> struct TypeOf<Dst::Date> { using type = kel_datetime; };
template <> struct TypeOf<Dst::Date4> { using type = kel_date4; };
template <> struct TypeOf<Dst::Datetime> { using type = kel_datetime; };
template <> struct TypeOf<Dst::Datea> { using type = kel_datea; };
template <> struct TypeOf<Dst::Timea> { using type = kel_timea; };
template <> struct TypeOf<Dst::Bigdatetime> { using type = kel_bigdatetime; };
template <> struct TypeOf<Dst::Bigtime> { using type = kel_bigtime; };

constexpr bool is_int(Dst d) { return d >= Dst::I1 && d <= Dst::Ui8; }
constexpr bool is_date(Dst d) { return d >= Dst::Date && d <= Dst::Bigtime; }

// The row's rule and length as the source and destination imply them: a
// row that disagrees does not compile.
template <Src S, Dst D>
constexpr bool rule_holds(Rule r) {
    if constexpr (S == Src::BIN) {
        if constexpr (D == Dst::Bit) return r == Rule::ANYBYTE;
        else if constexpr (D == Dst::Num) return r == Rule::BINNUM;
        else return is_date(D) && D != Dst::Date4 && D != Dst::Datetime && r == Rule::BINDATE;
    } else if constexpr (is_int(D)) {
        // The varchar members read i1, i2 and ui2 through the 32-bit readers.
        constexpr bool narrow = D == Dst::I1 || D == Dst::I2 || D == Dst::Ui2;
        return r == (S == Src::VARCHAR && narrow ? Rule::PARSE32 : Rule::PARSE);
    } else if constexpr (D == Dst::Bit) {
        return r == Rule::BITTEXT;
    } else if constexpr (D == Dst::Flt4 || D == Dst::Flt8) {
        return r == Rule::FLOAT;
    } else if constexpr (D == Dst::Num) {
        return r == Rule::NUMTEXT;
    } else if constexpr (D == Dst::Mny4 || D == Dst::Money) {
        return r == Rule::MONEY;
    } else if constexpr (D == Dst::Datetime || D == Dst::Timea) {
        return r == Rule::DATEFRAC;
    } else if constexpr (D == Dst::Date4 || D == Dst::Datea || D == Dst::Bigdatetime || D == Dst::Bigtime) {
        // The varchar set has only date4 and datetime among the dates.
        return r == Rule::DATE && (S == Src::CHAR || D == Dst::Date4);
    } else if constexpr (D == Dst::Char || D == Dst::Varchar) {
        return r == Rule::COPY;
    } else {
        return false;
    }
}

template <Src S, Dst D>
constexpr bool length_holds(Rule r, Len l) {
    switch (r) {
    case Rule::FLOAT: return l == (S == Src::CHAR && D == Dst::Flt4 ? Len::SIZE0 : Len::SIZE);
    case Rule::NUMTEXT: return l == Len::MAXLEN;
    case Rule::COPY:
    case Rule::BINNUM:
    case Rule::BINDATE: return l == Len::COPIED;
    default: return l == Len::SIZE;
    }
}

// ---- Shared pieces ----------------------------------------------------------

// The text of a source: its bytes and its length, never below 0.
struct Text {
    const char *p;
    int32_t n;
};
inline Text text_of(const kelnb_value *src) {
    return {reinterpret_cast<const char *>(src->data), std::max(0, src->len_bytes)};
}

// A destination value of type T as an engine sees it: the destination's
// bytes loaded (so that what the engine leaves alone stays as it was),
// handed over, stored back.  The destination may be unaligned.
template <class T>
struct Slot {
    T v;
    explicit Slot(const kelnb_value *dst) { std::memcpy(&v, dst->data, sizeof v); }
    void store(kelnb_value *dst) const { std::memcpy(dst->data, &v, sizeof v); }
};

// The work buffer of the float and exact-numeric rules; a text of this
// many bytes or more is refused.
constexpr int32_t kWorkBytes = 1024;

// The text mapped to ASCII (attributes with a to-ASCII map) or copied into
// `work`, terminated there; returns its length.  n is below kWorkBytes.
inline int32_t to_work(const Text &t, const kel_char_attrib *attr, char *work) {
    int32_t n;
    if (attr == nullptr || attr->toascii == nullptr) {
        if (t.n > 0) std::memcpy(work, t.p, size_t(t.n));
        n = t.n;
    } else {
        n = kel__conv2ascii(t.p, t.n, work, kWorkBytes - 1, attr);
    }
    work[n] = 0;
    return n;
}

// ---- Integers ------------------------------------------------------------------

template <class T>
using Reader = int32_t (*)(const char *, int32_t, T *, const kel_char_attrib *);

template <class T> inline constexpr Reader<T> kReader = nullptr;
template <> inline constexpr Reader<uint8_t> kReader<uint8_t> = kel__chtoi1_mb;
template <> inline constexpr Reader<int16_t> kReader<int16_t> = kel__chtoi2_mb;
template <> inline constexpr Reader<int32_t> kReader<int32_t> = kel__chtoi4_mb;
template <> inline constexpr Reader<int64_t> kReader<int64_t> = kel__chtoi8_mb;
template <> inline constexpr Reader<uint16_t> kReader<uint16_t> = kel__chtoui2_mb;
template <> inline constexpr Reader<uint32_t> kReader<uint32_t> = kel__chtoui4_mb;
template <> inline constexpr Reader<uint64_t> kReader<uint64_t> = kel__chtoui8_mb;

// A reader's result as the member's code: 4 (a number) and 0 (empty text)
// are success, -1 out of range, -2 syntax; anything else breaks the
// readers' contract.
inline int32_t reader_code(int32_t reader, int32_t line) {
    switch (reader) {
    case KEL_NUMTEXT_READ:
    case KEL_NUMTEXT_EMPTY: return PV_SUCCEED;
    case KEL_NUMTEXT_RANGE: return KEL_E_OVERFLOW;
    case KEL_NUMTEXT_SYNTAX: return KEL_E_SYNTAX;
    default: kel_bomb(kSourcePath, line); return KEL_E_OVERFLOW;
    }
}

// Whatever the reader stored is the destination's value, on every path
// (the narrow readers keep the low bits of a value out of their range).
template <class T>
inline int32_t parse_int(const kelnb_conv_ctx *ctx, const Text &t, kelnb_value *dst) {
    dst->len_bytes = int32_t(sizeof(T));
    Slot<T> s(dst);
    const int32_t code = reader_code(kReader<T>(t.p, t.n, &s.v, ctx->attr), __LINE__);
    s.store(dst);
    return code;
}

// Through the 32-bit reader into a work integer; the destination is
// written only with a value in its range.
template <class T>
inline int32_t parse_int32(const kelnb_conv_ctx *ctx, const Text &t, kelnb_value *dst) {
    dst->len_bytes = int32_t(sizeof(T));
    using W = std::conditional_t<std::is_signed_v<T> || std::is_same_v<T, uint8_t>, int32_t, uint32_t>;
    W w = 0;
    const int32_t code = reader_code(kReader<W>(t.p, t.n, &w, ctx->attr), __LINE__);
    if (code != PV_SUCCEED) return code;
    if (w < W(std::numeric_limits<T>::min()) || w > W(std::numeric_limits<T>::max())) return KEL_E_OVERFLOW;
    const T v = T(w);
    std::memcpy(dst->data, &v, sizeof v);
    return PV_SUCCEED;
}

// ---- Bit ---------------------------------------------------------------------------

// Blanks, "+" and "-" (at most one sign), decimal digits, blanks, and
// nothing else: 1 for a nonzero digit, else 0 (empty and blank text too).
// Any other text is -105 with nothing written.  Bytes are read as they are.
inline int32_t bit_text(const Text &t, kelnb_value *dst) {
    dst->len_bytes = 1;
    int32_t i = 0;
    int32_t signs = 0;
    for (; i < t.n && (t.p[i] == ' ' || t.p[i] == '+' || t.p[i] == '-'); ++i) signs += t.p[i] != ' ';
    bool nonzero = false;
    for (; i < t.n && t.p[i] >= '0' && t.p[i] <= '9'; ++i) nonzero = nonzero || t.p[i] != '0';
    while (i < t.n && t.p[i] == ' ') ++i;
    if (i != t.n || signs > 1) return KEL_E_SYNTAX;
    dst->data[0] = nonzero ? 1 : 0;
    return PV_SUCCEED;
}

// ---- Floats ------------------------------------------------------------------------

// The largest float as a double; a read value beyond it is clamped.
constexpr double kFltMax = double(std::numeric_limits<float>::max());

template <class F>
inline void put_float(kelnb_value *dst, F v) {
    std::memcpy(dst->data, &v, sizeof v);
}

// The text up to its first NUL, folded or copied to ASCII, read by the
// decimal reader.  -105 for a negative length, a text of 1024 bytes or
// more, or text that is not a number (a double destination then holds the
// value of the number the text opens with, 0 when none; a float one is
// untouched); -101 with the largest finite value of the sign beyond the
// range; -102 with 0 for a nonzero number that is 0 in the destination.
// SIZE0: the length stays 0 until success.
template <class F, Len L>
inline int32_t read_float(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    constexpr bool kDouble = sizeof(F) == 8;
    dst->len_bytes = L == Len::SIZE0 ? 0 : int32_t(sizeof(F));
    if (src->len_bytes < 0 || src->len_bytes >= kWorkBytes) return KEL_E_SYNTAX;
    const Text t = text_of(src);
    char work[kWorkBytes];
    const char *p;
    int32_t n;
    if (ctx->attr == nullptr || ctx->attr->toascii == nullptr) {
        p = t.p;  // nothing to fold: read the text where it is
        n = t.n;
    } else {
        p = work;
        n = to_work(t, ctx->attr, work);
    }
    decread::FltRead r = decread::read_double(p, n);
    // A NUL ends the text.  A number never holds one and stops before it,
    // so only a text that did not read whole may have one to cut at.
    if (r.outcome == decread::FltOutcome::Syntax) {
        if (const void *nul = std::memchr(p, 0, size_t(n)); nul != nullptr) {
            n = int32_t(static_cast<const char *>(nul) - p);
            r = decread::read_double(p, n);
        }
    }
    constexpr F kMax = std::numeric_limits<F>::max();
    switch (r.outcome) {
    case decread::FltOutcome::Syntax:
        if constexpr (kDouble) put_float<F>(dst, decread::leading_value(p, n));
        return KEL_E_SYNTAX;
    case decread::FltOutcome::Underflow:
        put_float<F>(dst, F(0));
        return KEL_E_UNDERFLOW;
    case decread::FltOutcome::Overflow:
        put_float<F>(dst, r.value < 0 ? -kMax : kMax);
        return KEL_E_OVERFLOW;
    case decread::FltOutcome::Value:
        break;
    }
    if constexpr (kDouble) {
        put_float<F>(dst, r.value);
    } else {
        if (std::fabs(r.value) > kFltMax) {
            put_float<F>(dst, r.value < 0 ? -kMax : kMax);
            return KEL_E_OVERFLOW;
        }
        const auto f = static_cast<float>(r.value);
        if (f == 0.0f && r.value != 0.0) {
            put_float<F>(dst, 0.0f);
            return KEL_E_UNDERFLOW;
        }
        put_float<F>(dst, f);
        dst->len_bytes = int32_t(sizeof(F));
    }
    return PV_SUCCEED;
}

// ---- Exact numerics ------------------------------------------------------------------

// The length becomes the maximum length; -103 and -104 for a bad
// precision or scale; -101 with nothing written for a room below the
// precision's byte count; -105 for a negative length or a text of 1024
// bytes or more; then the engine's outcome at the destination's precision
// and scale, rounding half away from zero with the rounding option:
// 1, -101 (does not fit), -105 (not a number), -113 (digits past the scale
// without the option).
inline int32_t read_num(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    dst->len_bytes = dst->maxlen_bytes;
    const int32_t p = dst->precision;
    const int32_t s = dst->scale;
    if (p < 1 || p > KEL_NUM_MAXPREC) return KEL_E_PRECISION;
    if (s > KEL_NUM_MAXSCALE) return KEL_E_SCALE;
    const int32_t need = keln_num_getlen(p);
    if (dst->maxlen_bytes < need) return KEL_E_OVERFLOW;
    if (src->len_bytes < 0 || src->len_bytes >= kWorkBytes) return KEL_E_SYNTAX;
    const bool round = (ctx->options & KELNB_OPT_ROUND) != 0;
    char work[kWorkBytes];
    const int32_t n = to_work(text_of(src), ctx->attr, work);
    uint8_t *data = dst->data;
    int32_t len_bytes = need;
    uint8_t pb = uint8_t(p);
    uint8_t sb = uint8_t(s);
    switch (kel__subchartoexctnume(work, n, &data, &len_bytes, &pb, &sb, round ? 1 : 0)) {
    case KEL_NUM_OK: return PV_SUCCEED;
    case KEL_NUM_OVERFLOW: return KEL_E_OVERFLOW;
    case KEL_NUM_BADLEN: return KEL_E_SYNTAX;
    case KEL_NUM_LOST: return round ? PV_SUCCEED : KEL_E_TRUNCATED;
    default: kel_bomb(kSourcePath, __LINE__); return KEL_E_OVERFLOW;
    }
}

// ---- Money ------------------------------------------------------------------------------

template <class M>
using MoneyReader = int32_t (*)(M *, const char *, int32_t, int32_t, const kel_char_attrib *);

// The reader's outcome: 1, -101 (beyond the range), -105 (not money); the
// destination holds what the reader stored (4-byte money: the nearest
// limit beyond the range, untouched after a syntax error; 8-byte: the
// count read so far after one).
template <class M, MoneyReader<M> Read>
inline int32_t read_money(const kelnb_conv_ctx *ctx, const Text &t, kelnb_value *dst) {
    dst->len_bytes = int32_t(sizeof(M));
    Slot<M> s(dst);
    const int32_t engine = Read(&s.v, t.p, t.n, 0, ctx->attr);
    s.store(dst);
    switch (engine) {
    case KEL_MNY_OK: return PV_SUCCEED;
    case KEL_MNY_OVERFLOW: return KEL_E_OVERFLOW;
    case KEL_MNY_SYNTAX: return KEL_E_SYNTAX;
    default: kel_bomb(kSourcePath, __LINE__); return KEL_E_OVERFLOW;
    }
}

// ---- Dates ------------------------------------------------------------------------------

// The parser of each date destination, with the context's style, order,
// names and attributes; `lost` receives the rounding report where the
// parser gives one.
template <Dst D>
inline int32_t parse_date(const kelnb_conv_ctx *ctx, const Text &t, typename TypeOf<D>::type *v, int32_t *lost) {
    const auto style = int32_t(ctx->style);
    const auto order = int32_t(ctx->date_order);
    const char *const *m = ctx->months;
    const char *const *sm = ctx->short_months;
    if constexpr (D == Dst::Date4) return kel__date4fromchar_mb(v, t.p, t.n, style, order, m, sm, ctx->attr);
    else if constexpr (D == Dst::Datetime) return kel__datefromchar_mb(v, t.p, t.n, style, order, m, sm, ctx->attr, lost);
    else if constexpr (D == Dst::Datea) return kel__dateafromchar_mb(v, t.p, t.n, style, order, m, sm, ctx->attr);
    else if constexpr (D == Dst::Timea) return kel__timeafromchar_mb(v, t.p, t.n, style, order, m, sm, ctx->attr, lost);
    else if constexpr (D == Dst::Bigdatetime) return kel__bigdatetimefromchar_mb(v, t.p, t.n, style, order, m, sm, ctx->attr);
    else return kel__bigtimefromchar_mb(v, t.p, t.n, style, order, m, sm, ctx->attr);
}

// 1; -105 text that is no date or time (the parser's negative codes);
// -101 a value that cannot be built or lies outside the form's range (its
// positive codes); -113 (DATEFRAC) a fraction the parser rounded.  The
// destination holds what the parser stored.
template <Dst D, Rule R>
inline int32_t read_date(const kelnb_conv_ctx *ctx, const Text &t, kelnb_value *dst) {
    using T = typename TypeOf<D>::type;
    dst->len_bytes = int32_t(sizeof(T));
    Slot<T> s(dst);
    int32_t lost = 0;
    const int32_t engine = parse_date<D>(ctx, t, &s.v, &lost);
    s.store(dst);
    if (engine < 0) return KEL_E_SYNTAX;
    if (engine > 0) return KEL_E_OVERFLOW;
    return R == Rule::DATEFRAC && lost != 0 ? KEL_E_TRUNCATED : PV_SUCCEED;
}

// ---- Text copies --------------------------------------------------------------------------

inline bool right_aligned(uint32_t flags) {
    constexpr uint32_t kBoth = KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT;
    return (flags & kBoth) == kBoth;
}

// At most the room's bytes, cut after a whole character of a multibyte
// set; -113 when fewer than the text's bytes were copied (a char result is
// then neither padded nor terminated).  A char result is then finished by
// the flags (right-aligned with 0x4 and 0x8), the finisher's -101 (no room
// for the terminator) becoming -113.  Text of two character sets is not
// converted: the refusal's report.
template <Dst D>
inline int32_t copy_text(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    const Text t = text_of(src);
    const int32_t m = std::max(0, dst->maxlen_bytes);
    int32_t n = std::min(t.n, m);
    dst->len_bytes = n;
    if (n > 0) {
        if (src->charset != dst->charset) return kelnb__intl_convert(ctx, src, dst);
        if (ctx->attr != nullptr && ctx->attr->attrib[0] > 1) {
            n = kelnb__mb_trunclen(ctx->attr, t.p, t.n, n);
            dst->len_bytes = n;
        }
        std::memmove(dst->data, t.p, size_t(n));
    }
    if (n < t.n) return KEL_E_TRUNCATED;
    if constexpr (D == Dst::Varchar) {
        return PV_SUCCEED;
    } else {
        if (right_aligned(ctx->flags) && m > n && n > 0) std::memmove(dst->data + (m - n), dst->data, size_t(n));
        const int32_t code = kelnb__char_result_finish(ctx, dst);
        return code == KEL_E_OVERFLOW ? KEL_E_TRUNCATED : code;
    }
}

// ---- Binary ----------------------------------------------------------------------------------

inline int32_t any_byte(const kelnb_value *src, kelnb_value *dst) {
    const int32_t n = std::max(0, src->len_bytes);
    uint8_t any = 0;
    for (int32_t i = 0; i < n; ++i) any |= src->data[i];
    dst->data[0] = any != 0 ? 1 : 0;
    dst->len_bytes = 1;
    return PV_SUCCEED;
}

// An exact-numeric image: a sign byte (0 or 1) then the big-endian
// magnitude at the destination's scale.  -103 and -104 for a bad precision
// or scale, -101 for a maximum length below the precision's byte count or
// above 33, -107 for an empty source or a first byte other than 0 and 1,
// -101 when the magnitude of the bytes that fit does not fit the
// precision; all with nothing written.  Else those bytes are copied as
// they are (never padded: a byte after the magnitude would multiply it)
// and are the length; -113 when the source was longer, else 1.
inline int32_t bin_num(const kelnb_value *src, kelnb_value *dst) {
    const int32_t p = dst->precision;
    if (p < 1 || p > KEL_NUM_MAXPREC) return KEL_E_PRECISION;
    if (dst->scale > KEL_NUM_MAXSCALE) return KEL_E_SCALE;
    const int32_t m = dst->maxlen_bytes;
    if (m < keln_num_getlen(p) || m > KEL_NUM_MAXLEN) return KEL_E_OVERFLOW;
    if (src->len_bytes < 1 || src->data[0] > 1) return KEL_E_DOMAIN;
    const int32_t n = std::min(src->len_bytes, m);  // [1, 33]
    uint8_t work[KEL_NUM_MAXLEN];
    std::memcpy(work, src->data, size_t(n));
    kel_exctnume e{};
    e.len_bytes = n;
    e.maxlen_bytes = m;
    e.precision = uint8_t(p);
    e.scale = dst->scale;
    e.data = work;
    if (kel__exctnume_checkprecision(&e) != 0) return KEL_E_OVERFLOW;
    std::memcpy(dst->data, work, size_t(n));
    dst->len_bytes = n;
    return n < src->len_bytes ? KEL_E_TRUNCATED : PV_SUCCEED;
}

// The bounds of the date and time forms that a range test checks.
constexpr int32_t kDateaMin = -693595, kDateaMax = 2958463;
constexpr int32_t kTimeaMin = 0, kTimeaMax = 25919999;
constexpr uint64_t kBigdatetimeMin = UINT64_C(31622400000000), kBigdatetimeMax = UINT64_C(315569519999999999);
constexpr uint64_t kBigtimeMax = UINT64_C(86399999999);

template <Dst D>
inline bool valid_date(const uint8_t *bytes) {
    using T = typename TypeOf<D>::type;
    T v;
    std::memcpy(&v, bytes, sizeof v);
    if constexpr (D == Dst::Date) {
        const int32_t len = int32_t(sizeof v);
        return kel__bin_date_valid(&len, bytes) != 0;
    } else if constexpr (D == Dst::Datea) {
        return v >= kDateaMin && v <= kDateaMax;
    } else if constexpr (D == Dst::Timea) {
        return v >= kTimeaMin && v <= kTimeaMax;
    } else if constexpr (D == Dst::Bigdatetime) {
        return v >= kBigdatetimeMin && v <= kBigdatetimeMax;
    } else {
        return v <= kBigtimeMax;
    }
}

// A raw copy of at most the form's size; a copy shorter than the form, or
// bytes that are no value of it, give -107 with the length 0 (the copied
// bytes stay).  Else the length is the size and the code -113 when the
// source was longer, else 1.
template <Dst D>
inline int32_t bin_date(const kelnb_value *src, kelnb_value *dst) {
    constexpr int32_t kSize = int32_t(sizeof(typename TypeOf<D>::type));
    const int32_t n = std::min(std::max(0, src->len_bytes), kSize);
    if (n > 0) std::memcpy(dst->data, src->data, size_t(n));
    dst->len_bytes = n;
    if (n < kSize || !valid_date<D>(dst->data)) {
        dst->len_bytes = 0;
        return KEL_E_DOMAIN;
    }
    return src->len_bytes > kSize ? KEL_E_TRUNCATED : PV_SUCCEED;
}

// ---- The member shell -------------------------------------------------------------------------

template <Src S, Dst D, Rule R, Len L>
inline int32_t run_member(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    static_assert(rule_holds<S, D>(R), "the row's rule is what the source and destination give");
    static_assert(length_holds<S, D>(R, L), "the row's length belongs to its rule");
    if constexpr (R == Rule::PARSE) return parse_int<typename TypeOf<D>::type>(ctx, text_of(src), dst);
    else if constexpr (R == Rule::PARSE32) return parse_int32<typename TypeOf<D>::type>(ctx, text_of(src), dst);
    else if constexpr (R == Rule::BITTEXT) return bit_text(text_of(src), dst);
    else if constexpr (R == Rule::FLOAT) return read_float<typename TypeOf<D>::type, L>(ctx, src, dst);
    else if constexpr (R == Rule::NUMTEXT) return read_num(ctx, src, dst);
    else if constexpr (D == Dst::Mny4) return read_money<kel_mny4, kel__mny4fromchar_mb>(ctx, text_of(src), dst);
    else if constexpr (D == Dst::Money) return read_money<kel_mny, kel__mnyfromchar_mb>(ctx, text_of(src), dst);
    else if constexpr (R == Rule::DATE || R == Rule::DATEFRAC) return read_date<D, R>(ctx, text_of(src), dst);
    else if constexpr (R == Rule::COPY) return copy_text<D>(ctx, src, dst);
    else if constexpr (R == Rule::ANYBYTE) return any_byte(src, dst);
    else if constexpr (R == Rule::BINNUM) return bin_num(src, dst);
    else return bin_date<D>(src, dst);
}

}  // namespace kel::nbtext

// Defines the members of one source from kelnb_members.def: a source file
// defines KELNB_SOURCE_<source> as EMIT before the include; the rows of
// the other sources expand to nothing.
#define KELNB_TPICK_EMIT(name, source, destination, rule, length)                                    \
    extern "C" KEL_API int32_t name(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) { \
        using namespace kel::nbtext;                                                                 \
        return run_member<Src::source, Dst::destination, Rule::rule, Len::length>(ctx, src, dst);    \
    }
#define KELNB_TPICK_KELNB_SOURCE_CHAR(...)
#define KELNB_TPICK_KELNB_SOURCE_VARCHAR(...)
#define KELNB_TPICK_KELNB_SOURCE_BIN(...)
#define KELNB_TPICK_(what) KELNB_TPICK_##what
#define KELNB_TPICK(what) KELNB_TPICK_(what)
#define KELNB_TEXT_MEMBER(name, source, ...) KELNB_TPICK(KELNB_SOURCE_##source)(name, source, __VA_ARGS__)

#endif  // KELNB_TEXT_H
