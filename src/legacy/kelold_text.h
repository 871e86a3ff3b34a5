// kelold_text.h - the older conversions of every source to the four text
// forms (char, string, ntbstring, varychar): the shared rules, and
// KELOLD_TEXT_EMIT, which oldconv.cpp applies to this family's rows of
// kelold_members.def to define the members.
//
// A member is a producer and a fitter.  The five producers make the text:
//   INT    i1 and bit as unsigned bytes (0 to 255), i2 and i4 signed, in
//          plain decimal with a leading '-', no grouping, any locale;
//   FLT    the value as a double (a flt4 widened exactly) with 17
//          significant digits in the C locale, as "%.17g" writes it
//          (std::to_chars, general form, precision 17), then a leading
//          "0." shortened to "." and, unless the no-point flag is set, the
//          row's point rule; an infinity is "inf" or "-inf", a NaN "nan";
//   MONEY  the money engine's text with options 0: two decimals rounded
//          half up on the magnitude, a leading '-', at most 19 characters;
//   HEX    two lower-case digits a byte, high nibble first, in whole pairs
//          (kel__bintohex);
//   COPY   the source text as it stands (ntbstring rows drop its trailing
//          blanks first).
// The four fitters (one a form) copy as much of the text as the room
// takes and finish it by the form: char blank-pads to dstlen, string
// blank-pads to dstlen - 1 and terminates, ntbstring terminates, varychar
// stores the count in its length word.  What differs between the members
// is data of their rows: which dstlen values are unbounded, what a text
// that does not fit leaves behind, and how the text is shaped.
//
// Rooms.  For char and varychar the room is dstlen, for string and
// ntbstring dstlen - 1 (so a dstlen of 1 holds the NUL alone; that room of
// 0 is no room, never unbounded).  A bounded dstlen below 0 leaves no
// destination at all: nothing is written and the result is -1.
//
// Varying sources.  The text of a varychar and the bytes of a varybin are
// the smaller of the caller's srclen and the length word; a length word of
// 0 is a null value, a negative one is refused with -6 and nothing
// written.  No length word written here ever holds more than 32767: a
// longer text is cut there and the result is -1.
#ifndef KELOLD_TEXT_H
#define KELOLD_TEXT_H

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kel_money.h"
#include "legacy/kelold_util.h"

namespace kel::old::text {

// The source of a row: its loader and producer.
enum class Src { I1, I2, I4, BIT, FLT4, FLT8, MONEY, MNY4, BIN, VARYBIN, CHAR, VARYCHAR };
// The destination form.
enum class Form { CHAR, STRING, NTB, VARY };
// Which dstlen values mean unbounded (the rest are bounded rooms).
enum class Unb {
    M1,    // only -1
    LT1,   // every dstlen below 1
    Z_M1,  // 0 and -1
    Z_M2,  // 0, -1 and -2; below -2 is refused with -3, nothing written
};
// What a text that does not fit the room leaves.
enum class Miss {
    STAR,       // "*" finished by the form (string, ntbstring: the NUL alone
                // when the room is 0; char, varychar: nothing then)
    STAR_ONLY,  // the single "*" and nothing after it (the NUL alone for a
                // string or ntbstring room of 0)
    NOTHING,    // nothing written
    CUT,        // as much of the text as the room takes, finished by the form
                // (char without padding); a varychar length word counts it
};
// How the producer's text is shaped before it is fitted.
enum class Shape {
    AS_IS,
    POINT_APPEND,  // floats: ".0" after a text with neither '.' nor 'e'
    POINT_INSERT,  // as POINT_APPEND, and ".0" before the 'e' of an
                   // exponent text without '.'
    TRIM,          // text copies: trailing blanks dropped
};

// ---- Producers ------------------------------------------------------------

// A text to fit: literal characters, or the bytes whose hexadecimal digits
// make it.  len_chars counts characters either way.
struct Text {
    const char *chars;           // null for hexadecimal text
    const unsigned char *bytes;  // the bytes of hexadecimal text
    int64_t len_chars;           // [0, 2^32)
};

// Writes the first `count` characters of the text at dst (count even for
// hexadecimal text).
inline void put_text(const Text &t, char *dst, int32_t count) {
    if (count <= 0) return;
    if (t.chars != nullptr) {
        std::memcpy(dst, t.chars, size_t(count));
    } else {
        [[maybe_unused]] const int32_t r = kel__bintohex(t.bytes, count / 2, dst, -1);
        KEL_DEBUG_REQUIRE(r == count);
    }
}

// Room for the longest text of each producer that builds its own.
constexpr size_t kIntRoom = 12;     // "-2147483648"
constexpr size_t kFltRoom = 32;     // a sign, 17 digits, a point, "e-308", ".0"
constexpr int32_t kMnyRoom = 24;    // the engine's work area; its text is at most 19

inline int32_t int_text(int32_t v, char (&b)[kIntRoom]) {
    const auto r = std::to_chars(b, b + sizeof b, v);
    return int32_t(r.ptr - b);
}

// The float text shaped by the row: see the header.  A zero of either sign
// keeps what "%.17g" writes for it ("0", "-0").
inline int32_t float_text(double v, Shape shape, bool nopoint, char (&b)[kFltRoom]) {
    if (!std::isfinite(v)) {
        const char *t = v != v ? "nan" : v < 0 ? "-inf" : "inf";
        const int32_t n = int32_t(std::strlen(t));
        std::memcpy(b, t, size_t(n));
        return n;
    }
    const auto r = std::to_chars(b, b + sizeof b - 2, v, std::chars_format::general, 17);
    int32_t n = int32_t(r.ptr - b);  // [1, 24]
    if (n >= 2 && b[0] == '0' && b[1] == '.') {
        std::memmove(b, b + 1, size_t(n - 1));
        --n;
    }
    if (nopoint || shape == Shape::AS_IS) return n;
    const char *end = b + n;
    const char *point = std::find(b, b + n, '.');
    const char *e = std::find(b, b + n, 'e');
    if (point != end) return n;
    if (e == end) {
        b[n] = '.';
        b[n + 1] = '0';
        return n + 2;
    }
    if (shape == Shape::POINT_INSERT) {
        const int32_t at = int32_t(e - b);
        std::memmove(b + at + 2, b + at, size_t(n - at));
        b[at] = '.';
        b[at + 1] = '0';
        return n + 2;
    }
    return n;
}

// The money text, which the engine writes at the end of the work area.
template <class M>
inline Text money_text(const M &m, char (&b)[kMnyRoom]) {
    const char *t;
    if constexpr (sizeof(M) == 8)
        t = kel__mnytochar(&m, b, kMnyRoom, 0);
    else
        t = kel__mny4tochar(&m, b, kMnyRoom, 0);
    KEL_REQUIRE(t != nullptr);  // the longest money text is 19 characters
    return {t, nullptr, int64_t(b + kMnyRoom - t)};
}

// ---- Fitters ---------------------------------------------------------------

struct Row {
    Form form;
    Unb unb;
    Miss miss;
};

constexpr bool is_unbounded(Unb u, int32_t dstlen) {
    switch (u) {
    case Unb::M1: return dstlen == -1;
    case Unb::LT1: return dstlen < 1;
    case Unb::Z_M1: return dstlen == 0 || dstlen == -1;
    case Unb::Z_M2: return dstlen <= 0 && dstlen >= -2;
    }
    return false;
}

constexpr bool has_nul(Form f) { return f == Form::STRING || f == Form::NTB; }

// Places `count` characters of the text and finishes them by the form.
// `pad` asks for the char and string blank padding up to the room.
inline void place(Form f, const Text &t, int32_t count, char *d, int32_t dstlen, bool bounded, bool pad) {
    switch (f) {
    case Form::CHAR:
        put_text(t, d, count);
        if (bounded && pad) kel__padchar(d, dstlen, count);
        break;
    case Form::STRING:
        put_text(t, d, count);
        if (bounded && pad)
            kel__padstring(d, dstlen, count);
        else
            d[count] = '\0';
        break;
    case Form::NTB:
        put_text(t, d, count);
        d[count] = '\0';
        break;
    case Form::VARY:
        put_text(t, reinterpret_cast<char *>(vary_bytes(d)), count);
        store_len_word(d, count);
        break;
    }
}

inline const Text kStar{"*", nullptr, 1};

// Fits a text into the destination by the row: the text's length (the
// length word for varychar) when it fits whole, else -1 with what the
// row's miss names left behind.
inline int32_t fit(const Row &row, const Text &t, void *dst, int32_t dstlen) {
    char *d = static_cast<char *>(dst);
    const bool bounded = !is_unbounded(row.unb, dstlen);
    if (row.unb == Unb::Z_M2 && dstlen < -2) return KEL_OLD_SYNTAX;
    int64_t room = std::numeric_limits<int32_t>::max() - 1;  // what a result can count
    if (row.form == Form::VARY) room = kVaryMax;
    if (bounded) {
        const int64_t r = has_nul(row.form) ? int64_t(dstlen) - 1 : int64_t(dstlen);
        if (r < 0) return KEL_OLD_OVERFLOW;  // no destination at all
        room = std::min(room, r);
    }
    if (t.chars == nullptr) room -= room % 2;  // hexadecimal digits go in whole pairs
    if (t.len_chars <= room) {
        const int32_t n = int32_t(t.len_chars);
        place(row.form, t, n, d, dstlen, bounded, true);
        return n;
    }
    // The text does not fit the room.
    switch (row.miss) {
    case Miss::NOTHING: break;
    case Miss::STAR:
    case Miss::STAR_ONLY:
        if (room >= 1) {
            if (row.miss == Miss::STAR_ONLY && row.form != Form::VARY)
                d[0] = '*';
            else
                place(row.form, kStar, 1, d, dstlen, bounded, true);
        } else if (has_nul(row.form)) {
            d[0] = '\0';
        }
        break;
    case Miss::CUT: place(row.form, t, int32_t(room), d, dstlen, bounded, row.form != Form::CHAR); break;
    }
    return KEL_OLD_OVERFLOW;
}

// ---- Sources -----------------------------------------------------------------

constexpr bool is_float(Src s) { return s == Src::FLT4 || s == Src::FLT8; }

// The text of the source for the row, or the code that stops the member
// (0 for a null value, -6 for a negative varying length word).
struct Made {
    int32_t code;  // 1 to go on
    Text text;
};

// The member: the null-value rule, the producer, the fitter.
template <Src S>
inline int32_t convert(const Row &row, Shape shape, const void *src, int32_t srclen, void *dst, int32_t dstlen,
                       int32_t nopoint) {
    // A negative srclen is no source at all: a null value, nothing read and
    // nothing written, in every build.
    if (src == nullptr || srclen <= 0) return KEL_OLD_NULL;
    if constexpr (S == Src::I1 || S == Src::I2 || S == Src::I4 || S == Src::BIT) {
        using T = std::conditional_t<S == Src::I2, int16_t, std::conditional_t<S == Src::I4, int32_t, uint8_t>>;
        char b[kIntRoom];
        const int32_t n = int_text(int32_t(load<T>(src)), b);
        return fit(row, {b, nullptr, n}, dst, dstlen);
    } else if constexpr (is_float(S)) {
        using T = std::conditional_t<S == Src::FLT4, float, double>;
        char b[kFltRoom];
        const int32_t n = float_text(double(load<T>(src)), shape, nopoint != 0, b);
        return fit(row, {b, nullptr, n}, dst, dstlen);
    } else if constexpr (S == Src::MONEY || S == Src::MNY4) {
        using M = std::conditional_t<S == Src::MONEY, kel_mny, kel_mny4>;
        char b[kMnyRoom];
        return fit(row, money_text(load<M>(src), b), dst, dstlen);
    } else if constexpr (S == Src::BIN || S == Src::VARYBIN) {
        const auto *bytes = static_cast<const unsigned char *>(src);
        int32_t n = srclen;
        if constexpr (S == Src::VARYBIN) {
            n = vary_source_len(src, srclen);
            if (n <= 0) return n;
            bytes = vary_bytes(src);
        }
        return fit(row, {nullptr, bytes, int64_t(n) * 2}, dst, dstlen);
    } else {
        static_assert(S == Src::CHAR || S == Src::VARYCHAR);
        const char *chars = static_cast<const char *>(src);
        int32_t n = srclen;
        if constexpr (S == Src::VARYCHAR) {
            n = vary_source_len(src, srclen);
            if (n <= 0) return n;
            chars = reinterpret_cast<const char *>(vary_bytes(src));
        }
        // An all-blank text trims to the empty text, which fits every room
        // that holds its NUL and returns 0.
        if (shape == Shape::TRIM)
            while (n > 0 && chars[n - 1] == ' ') --n;
        return fit(row, {chars, nullptr, n}, dst, dstlen);
    }
}

}  // namespace kel::old::text

// One member of a row: (name, shape, source, form, unbounded, miss, text
// shape).  The float rows take the no-point flag as their fifth argument.
#define KELOLD_TEXT_ARGS_PAIR const void *src, int32_t srclen, void *dst, int32_t dstlen
#define KELOLD_TEXT_ARGS_FLTTEXT const void *src, int32_t srclen, void *dst, int32_t dstlen, int32_t nopoint
#define KELOLD_TEXT_NOPOINT_PAIR 0
#define KELOLD_TEXT_NOPOINT_FLTTEXT nopoint
#define KELOLD_TEXT_EMIT(name, shape, source, form, unb, miss, tshape)                                  \
    extern "C" KEL_API int32_t name(KELOLD_TEXT_ARGS_##shape) {                                          \
        using namespace kel::old::text;                                                                  \
        static constexpr Row kRow{Form::form, Unb::unb, Miss::miss};                                     \
        return convert<Src::source>(kRow, Shape::tshape, src, srclen, dst, dstlen, KELOLD_TEXT_NOPOINT_##shape); \
    }

#endif  // KELOLD_TEXT_H
