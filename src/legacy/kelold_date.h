// kelold_date.h - the older conversions of dates to dates and text, text to
// dates: the shared rules, and KELOLD_DATE_EMIT, which oldconv.cpp applies
// to this family's rows of kelold_members.def to define the members.
//
// Sources and destinations (kel_datetime.h; native byte order, read and
// written through copies, so any alignment is accepted):
//   Datetime  kel_datetime, 8 bytes: signed day number, 1/300 s ticks
//   Date4     kel_date4, 4 bytes: unsigned 16-bit days and minutes
//   Char      srclen bytes of text, no terminator
//   Varychar  a length word (only tested for zero), then srclen bytes
//
// Dates to text go through the date formatters of the engine (kel__datetochar,
// kel__date4tochar), which write at most the room they are given and report
// a cut with 0.  The room each form gives them:
//   char       dstlen; -1 is unbounded; below -1 nothing is written (-1)
//   string     dstlen - 1 (one byte is the NUL); below 1 unbounded
//   ntbstring  as string
//   varychar   dstlen - 1 after the length word; below 1 unbounded
// An unbounded room reaches the formatter as the longest text any style
// writes (KEL_DTFMT_MAXLEN), never as a negative length.  Then:
//   fits       char: blank-padded to dstlen; string: blank-padded to
//              dstlen - 1 and a NUL; ntbstring: a NUL after the text;
//              varychar: the length word.  The text length is returned.
//   cut        -1, the cut text written.  char: unpadded; string and
//              ntbstring: terminated in their last byte; varychar: length
//              word 0.
//   bad style  -1, nothing written but a varychar's length word of 0.
//
// Text to dates: the row's style (0) with the caller's date order (negative: mdy),
// month names and short month names (null: the English ones) and character
// attributes (null, and every member without the argument: the built-in
// code page 850 descriptor).  The engine's result maps by its sign: a
// negative one (not a date) -3, 0 the size written, a positive one (a date
// or time that cannot be built or lies outside the form) -1.  The
// destination is written on success only.
//
// Dates to dates: datetime and date4 copy (8, 4); date4 to datetime widens
// (8); datetime to date4 rounds to the minute (4), -3 outside 1900-01-01 to
// 2079-06-06 with nothing written.
//
// Every member is a pure function of its arguments and the built-in tables:
// any number of threads may call them on distinct destinations.
#ifndef KELOLD_DATE_H
#define KELOLD_DATE_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engines/kel_date_internal.h"
#include "kel_dateparse.h"
#include "kel_datetime.h"
#include "legacy/kelold_util.h"

namespace kel::old::date {

// ---- sources and destinations --------------------------------------------

// A stored date form: its record, its size and its formatter.
struct Datetime {
    using Value = kel_datetime;
    static constexpr int32_t kSize = 8;
    static int32_t format(const Value *v, char *out, int32_t room, int32_t style, const char *const *names) {
        return kel__datetochar(v, out, room, style, names);
    }
    // Parses text; 0, negative (not a date) or positive (cannot be built,
    // before 1753-01-01).  A fraction finer than a tick is rounded silently.
    static int32_t parse(Value *v, const char *text, int32_t len, int32_t style, int32_t order,
                         const char *const *months, const char *const *shortmonths, const kel_char_attrib *attr) {
        int32_t lost = 0;
        return kel__datefromchar_mb(v, text, len, style, order, months, shortmonths, attr, &lost);
    }
};

struct Date4 {
    using Value = kel_date4;
    static constexpr int32_t kSize = 4;
    static int32_t format(const Value *v, char *out, int32_t room, int32_t style, const char *const *names) {
        return kel__date4tochar(v, out, room, style, names);
    }
    // Parses text; 0, negative (not a date) or positive (cannot be built,
    // outside 1900-01-01 to 2079-06-06 23:59:29).
    static int32_t parse(Value *v, const char *text, int32_t len, int32_t style, int32_t order,
                         const char *const *months, const char *const *shortmonths, const kel_char_attrib *attr) {
        return kel__date4fromchar_mb(v, text, len, style, order, months, shortmonths, attr);
    }
};

// Text sources: where the text starts and how long it is; a length of 0
// is a null value, a negative one the code of a refused source.
struct Char {
    static int32_t length(const void *src, int32_t srclen) {
        if (src == nullptr) return 0;
        return srclen < 0 ? KEL_OLD_SYNTAX : srclen;  // a negative srclen is no text
    }
    static const char *text(const void *src) { return static_cast<const char *>(src); }
};
struct Varychar {
    static int32_t length(const void *src, int32_t srclen) {
        return src == nullptr || srclen == 0 ? 0 : vary_source_len(src, srclen);
    }
    static const char *text(const void *src) { return reinterpret_cast<const char *>(vary_bytes(src)); }
};

// Text destinations.
enum class Form { kChar, kString, kNtbstring, kVarychar };
struct String;
struct Ntbstring;

template <class T> struct FormOf;
template <> struct FormOf<Char> { static constexpr Form kForm = Form::kChar; };
template <> struct FormOf<String> { static constexpr Form kForm = Form::kString; };
template <> struct FormOf<Ntbstring> { static constexpr Form kForm = Form::kNtbstring; };
template <> struct FormOf<Varychar> { static constexpr Form kForm = Form::kVarychar; };

// The room handed to the formatter; `usable` is false for a char length
// below -1, which holds no text and is not unbounded.
struct FmtRoom {
    bool usable;
    int32_t bytes;  // [0, INT32_MAX - 1]
};

constexpr FmtRoom formatter_room(Form form, int32_t dstlen) {
    switch (form) {
    case Form::kChar:
        if (dstlen == -1) return {true, KEL_DTFMT_MAXLEN};
        if (dstlen < -1) return {false, 0};
        return {true, dstlen};
    case Form::kString:
    case Form::kNtbstring:
    case Form::kVarychar: break;
    }
    return dstlen < 1 ? FmtRoom{true, KEL_DTFMT_MAXLEN} : FmtRoom{true, dstlen - 1};
}

// ---- cores ------------------------------------------------------------------

template <class Src, class Dst>
int32_t to_text(const void *src, int32_t srclen, void *dst, int32_t dstlen, const char *const *shortmonths,
                int32_t style) {
    constexpr Form form = FormOf<Dst>::kForm;
    if (src == nullptr || srclen == 0) return KEL_OLD_NULL;
    const FmtRoom room = formatter_room(form, dstlen);
    if (!room.usable) return KEL_OLD_OVERFLOW;
    typename Src::Value value;
    std::memcpy(&value, src, sizeof value);
    char *out = form == Form::kVarychar ? reinterpret_cast<char *>(vary_bytes(dst)) : static_cast<char *>(dst);
    const int32_t n = Src::format(&value, out, room.bytes, style, shortmonths_or_default(shortmonths));
    if (n <= 0) {
        // A cut (0) leaves the cut text; an unknown style (below 0) nothing.
        if (form == Form::kVarychar) store_len_word(dst, 0);
        else if (n == KEL_DTFMT_CUT && form != Form::kChar) out[room.bytes] = '\0';
        return KEL_OLD_OVERFLOW;
    }
    switch (form) {
    case Form::kChar: kel__padchar(out, dstlen, n); break;
    case Form::kString: kel__padstring(out, dstlen, n); break;
    case Form::kNtbstring: out[n] = '\0'; break;
    case Form::kVarychar: store_len_word(dst, n); break;
    }
    return n;
}

template <class Src, class Dst>
int32_t from_text(const void *src, int32_t srclen, void *dst, int32_t style, const char *const *months,
                  const char *const *shortmonths, int32_t order, const kel_char_attrib *attrib) {
    const int32_t len = Src::length(src, srclen);
    if (len == 0) return KEL_OLD_NULL;
    if (len < 0) return len;  // a refused length word, or a negative srclen of char text
    typename Dst::Value value{};
    const int32_t rc = Dst::parse(&value, Src::text(src), len, style, dateorder_or_default(order),
                                  months_or_default(months), shortmonths_or_default(shortmonths),
                                  charattrib_or_default(attrib));
    if (rc < 0) return KEL_OLD_SYNTAX;
    if (rc > 0) return KEL_OLD_OVERFLOW;
    std::memcpy(dst, &value, sizeof value);
    return Dst::kSize;
}

// Datetime to datetime and date4 to date4: the bytes as they are.
template <class Src, class Dst>
int32_t to_date(const void *src, int32_t srclen, void *dst) {
    static_assert(std::is_same_v<Src, Dst>);
    if (src == nullptr || srclen == 0) return KEL_OLD_NULL;
    std::memmove(dst, src, sizeof(typename Src::Value));
    return Src::kSize;
}

template <>
inline int32_t to_date<Date4, Datetime>(const void *src, int32_t srclen, void *dst) {
    if (src == nullptr || srclen == 0) return KEL_OLD_NULL;
    kel_date4 in;
    std::memcpy(&in, src, sizeof in);
    kel_datetime out;
    kel__date4todt(&in, &out);
    std::memcpy(dst, &out, sizeof out);
    return Datetime::kSize;
}

template <>
inline int32_t to_date<Datetime, Date4>(const void *src, int32_t srclen, void *dst) {
    if (src == nullptr || srclen == 0) return KEL_OLD_NULL;
    kel_datetime in;
    std::memcpy(&in, src, sizeof in);
    kel_date4 out{};
    if (kel__datetodate4(&in, &out) != 0) return KEL_OLD_SYNTAX;
    std::memcpy(dst, &out, sizeof out);
    return Date4::kSize;
}

}  // namespace kel::old::date

// One row of the family: (name, shape, source, destination, style).  The
// shape picks the core; the style column is the fixed style of the text
// rows (the _ex rows take it as their last argument instead).
#define KELOLD_DATE_EMIT(name, shape, src, dst, style) KELOLD_DATE_EMIT_##shape(name, src, dst, style)

#define KELOLD_DATE_EMIT_DATETEXT(name, src, dst, style)                                                 \
    extern "C" KEL_API int32_t name(const void *s, int32_t srclen, void *d, int32_t dstlen,              \
                                    const char *const *shortmonths) {                                    \
        return kel::old::date::to_text<kel::old::date::src, kel::old::date::dst>(s, srclen, d, dstlen,   \
                                                                                 shortmonths, style);    \
    }
#define KELOLD_DATE_EMIT_DATETEXT_EX(name, src, dst, style)                                              \
    extern "C" KEL_API int32_t name(const void *s, int32_t srclen, void *d, int32_t dstlen,              \
                                    const char *const *shortmonths, int32_t given_style) {               \
        return kel::old::date::to_text<kel::old::date::src, kel::old::date::dst>(s, srclen, d, dstlen,   \
                                                                                 shortmonths, given_style); \
    }
#define KELOLD_DATE_EMIT_TEXTDATE(name, src, dst, style)                                                 \
    extern "C" KEL_API int32_t name(const void *s, int32_t srclen, void *d, int32_t dstlen,              \
                                    const char *const *months, const char *const *shortmonths,           \
                                    int32_t order) {                                                     \
        (void)dstlen;                                                                                    \
        return kel::old::date::from_text<kel::old::date::src, kel::old::date::dst>(                      \
            s, srclen, d, style, months, shortmonths, order, nullptr);                                          \
    }
#define KELOLD_DATE_EMIT_MB_TEXTDATE(name, src, dst, style)                                              \
    extern "C" KEL_API int32_t name(const void *s, int32_t srclen, void *d, int32_t dstlen,              \
                                    const char *const *months, const char *const *shortmonths,           \
                                    int32_t order, const kel_char_attrib *attrib) {                      \
        (void)dstlen;                                                                                    \
        return kel::old::date::from_text<kel::old::date::src, kel::old::date::dst>(                      \
            s, srclen, d, style, months, shortmonths, order, attrib);                                           \
    }
#define KELOLD_DATE_EMIT_PAIR(name, src, dst, style)                                                     \
    extern "C" KEL_API int32_t name(const void *s, int32_t srclen, void *d, int32_t dstlen) {            \
        (void)dstlen;                                                                                    \
        return kel::old::date::to_date<kel::old::date::src, kel::old::date::dst>(s, srclen, d);          \
    }

#endif  // KELOLD_DATE_H
