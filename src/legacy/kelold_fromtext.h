// kelold_fromtext.h - the older conversions whose source is text: char and
// varychar text, plain or in a described character set (the kel_mb_
// forms), to i1, i2, i4, bit, flt4, flt8, money, mny4, and hexadecimal
// text to binary and varybin.  The shared rules, and KELOLD_FROMTEXT_EMIT,
// which oldconv.cpp applies to this family's rows of kelold_members.def to
// define the members.
//
// Text is length-delimited: the rules read text[0, len) and nothing
// beyond; no copy is made and nothing is allocated.  The source kinds:
//   CHAR          srclen bytes of text
//   VARYCHAR      the text after the length word (the numbers and bit)
//   VARYCHAR_LEN  the same (the hexadecimal members)
// A varying source's text is as many bytes as its length word counts, but
// never more than srclen; a negative word is refused (-6, nothing written).
// A null source, a srclen of 0 or a varying source whose length word is 0 is
// a null value: 0, nothing written.
//
// Character attributes: the plain members read text in the built-in code
// page 850 descriptor; the kel_mb_ integer and money members in the
// caller's (null: the built-in one); the kel_mb_ float members fold the
// caller's text to ASCII through its descriptor first and class digits by
// its typemap, and with a null descriptor read the text as it is.
//
// The rules, by destination (codes of include/kel_oldconv.h):
//   INT     the engine's integer reader of the destination's width:
//           its syntax error -3, out of range -1, else the size; the
//           destination holds whatever the reader stored.
//   BITTEXT from the end: trailing blanks, then digits; 1 for a nonzero
//           digit, else 0; -3 (the bit found so far kept) when anything
//           else is left before them.
//   FLOAT   the shared C-locale decimal reader on the text where it is.
//   MBFLOAT the same after folding, and after the float syntax check.
//   MONEY   the money engine: 0 the size, 1 -1, else -3.
//   HEX     hexadecimal digits to bytes, zero-filled to the room.
#ifndef KELOLD_FROMTEXT_H
#define KELOLD_FROMTEXT_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "conv/kel_decread.h"
#include "kel_charattr.h"
#include "kel_ctype.h"
#include "kel_money.h"
#include "kel_numtext.h"
#include "legacy/kelold_util.h"

// Returns 0 when text[0, len) is a well-formed decimal number and 1 when it
// is not.  `typemap` is page 0 of a descriptor's typemap (rows of four
// bytes, KEL_TM_DIGIT in the fourth), null to class digits with
// kel_isdigit.  Walked once:
//   digit    counts; once an exponent letter came, as an exponent digit
//   + -      before anything but blanks, the sign; later only as the
//            exponent's sign: after the letter, before its digits, once
//   e E      only one, and only after a digit
//   .        only one
//   blank, tab  skipped while only blanks and a sign came; after a digit or
//            a point, everything left must be blanks and tabs
//   else     bad
// At the end there must be a digit, and an exponent sign needs a digit
// after it.  A letter without exponent digits passes: the reader then
// leaves it over.  A NUL byte is an ordinary (bad) character here.
inline int32_t kel__mb_floatsyntax(const char *text, int32_t len, const uint8_t *typemap) {
    bool sign = false, digit = false, point = false, exp = false, exp_sign = false, exp_digit = false;
    bool tail = false;  // after a digit or point, a blank was seen: only blanks may follow
    for (int32_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool blank = c == ' ' || c == '\t';
        if (tail) {
            if (!blank) return 1;
            continue;
        }
        const bool is_digit = typemap != nullptr ? (typemap[size_t(c) * KEL_TYPEMAP_ROW_BYTES + 3] & KEL_TM_DIGIT) != 0
                                                 : kel_isdigit(c) != 0;
        if (is_digit) {
            digit = true;
            if (exp) exp_digit = true;
        } else if (c == '+' || c == '-') {
            if (!sign && !digit && !point && !exp) {
                sign = true;
            } else if (exp && !exp_sign && !exp_digit) {
                exp_sign = true;
            } else {
                return 1;
            }
        } else if (c == 'e' || c == 'E') {
            if (exp || !digit) return 1;
            exp = true;
        } else if (c == '.') {
            if (point) return 1;
            point = true;
        } else if (blank) {
            if (digit || point) tail = true;  // before them a blank is skipped
        } else {
            return 1;
        }
    }
    return !digit || (exp_sign && !exp_digit) ? 1 : 0;
}

namespace kel::old::fromtext {

enum class Src { CHAR, VARYCHAR, VARYCHAR_LEN };
enum class Dst { I1, I2, I4, BIT, FLT4, FLT8, MONEY, MNY4, BINARY, VARYBIN };
enum class Rule { INT, BITTEXT, FLOAT, MBFLOAT, MONEY, HEX };

// The row's rule as its destination and shape imply it: a row that
// disagrees does not compile.  Only the hexadecimal members read a varychar
// source's length word, and they and bit have no multibyte form.
constexpr bool rule_holds(Src s, Dst d, Rule r, bool mb) {
    const bool hex = d == Dst::BINARY || d == Dst::VARYBIN;
    if (hex ? s == Src::VARYCHAR : s == Src::VARYCHAR_LEN) return false;
    switch (d) {
    case Dst::I1:
    case Dst::I2:
    case Dst::I4: return r == Rule::INT;
    case Dst::BIT: return r == Rule::BITTEXT && !mb;
    case Dst::FLT4:
    case Dst::FLT8: return r == (mb ? Rule::MBFLOAT : Rule::FLOAT);
    case Dst::MONEY:
    case Dst::MNY4: return r == Rule::MONEY;
    case Dst::BINARY:
    case Dst::VARYBIN: return r == Rule::HEX && !mb;
    }
    return false;
}

// The text of a source, or none: a null value (n 0) or a refused length
// word (n the code).
struct Text {
    const char *p;
    int32_t n;
    bool null;
};

template <Src S>
inline Text text_of(const void *src, int32_t srclen) {
    if (src == nullptr || srclen == 0) return {nullptr, 0, true};
    if constexpr (S == Src::CHAR) {
        return {static_cast<const char *>(src), srclen, false};
    } else {
        const int32_t n = vary_source_len(src, srclen);
        if (n == 0) return {nullptr, 0, true};
        if (n < 0) return {nullptr, n, true};  // a refused length word
        return {reinterpret_cast<const char *>(vary_bytes(src)), n, false};
    }
}

// ---- Integers ------------------------------------------------------------

template <Dst D> struct IntOf;
template <> struct IntOf<Dst::I1> { using type = uint8_t; };
template <> struct IntOf<Dst::I2> { using type = int16_t; };
template <> struct IntOf<Dst::I4> { using type = int32_t; };

inline int32_t read_int(const char *text, int32_t len, uint8_t *v, const kel_char_attrib *attr) {
    return kel__chtoi1_mb(text, len, v, attr);
}
inline int32_t read_int(const char *text, int32_t len, int16_t *v, const kel_char_attrib *attr) {
    return kel__chtoi2_mb(text, len, v, attr);
}
inline int32_t read_int(const char *text, int32_t len, int32_t *v, const kel_char_attrib *attr) {
    return kel__chtoi4_mb(text, len, v, attr);
}

// The reader's syntax error is -3, out of range -1, anything else (a
// number, blanks only) the size.  The destination holds what the reader
// stored on every path; it may be unaligned.
template <class T>
inline int32_t text_to_int(const Text &t, void *dst, const kel_char_attrib *attr) {
    T v;
    std::memcpy(&v, dst, sizeof v);
    const int32_t reader = read_int(t.p, t.n, &v, attr);
    std::memcpy(dst, &v, sizeof v);
    if (reader == KEL_NUMTEXT_SYNTAX) return KEL_OLD_SYNTAX;
    if (reader == KEL_NUMTEXT_RANGE) return KEL_OLD_OVERFLOW;
    return int32_t(sizeof(T));
}

// ---- Bit -------------------------------------------------------------------

// The byte is set to 0 first; trailing blanks are skipped, then digits are
// read from the end, a nonzero one setting the byte to 1.  1 when that
// used the whole text, else -3 with the byte as far as it got (so a leading
// blank or sign is an error, and blanks alone give 0).
inline int32_t text_to_bit(const Text &t, void *dst) {
    auto *bit = static_cast<uint8_t *>(dst);
    *bit = 0;
    int32_t i = t.n;
    while (i > 0 && t.p[i - 1] == ' ') --i;
    for (; i > 0 && t.p[i - 1] >= '0' && t.p[i - 1] <= '9'; --i)
        if (t.p[i - 1] != '0') *bit = 1;
    return i == 0 ? 1 : KEL_OLD_SYNTAX;
}

// ---- Floats ------------------------------------------------------------------

template <Dst D> struct FloatOf;
template <> struct FloatOf<Dst::FLT4> { using type = float; };
template <> struct FloatOf<Dst::FLT8> { using type = double; };

// v as an F: a double as it is, a single rounded to the nearest, an
// infinity from the point where the rounding leaves the finite range.
template <class F>
inline void put_float(void *dst, double v) {
    F f;
    if constexpr (sizeof(F) == 4) {
        constexpr double kInfinityFrom = 0x1.ffffffp127;  // the largest single plus half its last place
        constexpr float kInf = std::numeric_limits<float>::infinity();
        f = std::fabs(v) >= kInfinityFrom ? (v < 0 ? -kInf : kInf) : static_cast<float>(v);
    } else {
        f = v;
    }
    std::memcpy(dst, &f, sizeof f);
}

// Whether v lies beyond the type's largest finite value in either direction.
template <class F>
inline bool beyond(double v) {
    return std::fabs(v) > double(std::numeric_limits<F>::max());
}

// Beyond the type's range: that value with the sign, and true.
template <class F>
inline bool clamped(void *dst, double v) {
    if (!beyond<F>(v)) return false;
    constexpr double kMax = double(std::numeric_limits<F>::max());
    put_float<F>(dst, v < 0 ? -kMax : kMax);
    return true;
}

// A NUL inside the length ends the text, as it ends a string: a number
// never holds one, so only text the reader did not take whole is cut.
inline decread::FltRead read_to_nul(const char *p, int32_t *n) {
    decread::FltRead r = decread::read_double(p, *n);
    if (r.outcome == decread::FltOutcome::Syntax) {
        if (const void *nul = std::memchr(p, 0, size_t(*n)); nul != nullptr) {
            *n = int32_t(static_cast<const char *>(nul) - p);
            r = decread::read_double(p, *n);
        }
    }
    return r;
}

// Plain members.  Underflow 0 and -2; overflow the largest finite value of
// the sign and -1; text that is no number (trailing white space aside) -3,
// with the value of the number the text opens with in a double destination
// (0 when none) and nothing in a single one; a value beyond the type's
// range clamped and -1; else the value and the size.  A negative srclen is
// no text: -3, nothing written.
template <class F>
inline int32_t text_to_float(const Text &t, void *dst) {
    if (t.n < 0) return KEL_OLD_SYNTAX;
    int32_t n = t.n;
    const decread::FltRead r = read_to_nul(t.p, &n);
    switch (r.outcome) {
    case decread::FltOutcome::Underflow: put_float<F>(dst, 0.0); return KEL_OLD_UNDERFLOW;
    case decread::FltOutcome::Overflow: clamped<F>(dst, r.value); return KEL_OLD_OVERFLOW;
    case decread::FltOutcome::Syntax:
        if constexpr (sizeof(F) == 8) put_float<F>(dst, decread::leading_value(t.p, n));
        return KEL_OLD_SYNTAX;
    case decread::FltOutcome::Value: break;
    }
    if (clamped<F>(dst, r.value)) return KEL_OLD_OVERFLOW;
    put_float<F>(dst, r.value);
    return int32_t(sizeof(F));
}

// The area a described text is folded into.  The fold never lengthens a
// text, so any text of up to this many bytes folds whole; a longer one is
// refused (-3): a number needs far fewer bytes, and the area stays on the
// stack.  The same bound as the typed and no-bounds members' work area.
inline constexpr int32_t kFoldBytes = 1024;

// Multibyte members.  With a descriptor digits are classed by its typemap,
// and the text is first folded to ASCII through its to-ASCII map when it
// has one; without a descriptor the text is read as it is.  Trailing white
// space is cut, a NUL ends the text, and what is left must pass
// kel__mb_floatsyntax (else -3, nothing written).  Then the value read is
// written as it is, never clamped (rounded to single for flt4): underflow 0
// and -2; overflow the infinity of the sign and -1; a value beyond the
// type's largest finite value -1 (a flt4 then holds the single it rounds
// to, the largest or an infinity); -3 when text is left over after the
// number; else the size.
template <class F>
inline int32_t mbtext_to_float(const Text &t, void *dst, const kel_char_attrib *attr) {
    if (t.n < 0) return KEL_OLD_SYNTAX;
    const char *p = t.p;
    int32_t n = t.n;
    const uint8_t *typemap = nullptr;
    char folded[kFoldBytes];
    if (attr != nullptr) {
        typemap = attr->typemap;
        // A set without a to-ASCII map has no character to fold: its text
        // is read where it is, as the typed and no-bounds members read it.
        if (attr->toascii != nullptr) {
            if (n > kFoldBytes) return KEL_OLD_SYNTAX;
            n = kel__conv2ascii(p, n, folded, kFoldBytes, attr);
            p = folded;
        }
    }
    if (const void *nul = std::memchr(p, 0, size_t(n)); nul != nullptr) n = int32_t(static_cast<const char *>(nul) - p);
    while (n > 0 && kel_isspace(static_cast<unsigned char>(p[n - 1]))) --n;
    if (n > 0 && kel__mb_floatsyntax(p, n, typemap) != 0) return KEL_OLD_SYNTAX;
    const decread::FltRead r = decread::read_double(p, n);
    double v = r.value;
    switch (r.outcome) {
    case decread::FltOutcome::Underflow: put_float<F>(dst, 0.0); return KEL_OLD_UNDERFLOW;
    case decread::FltOutcome::Overflow: put_float<F>(dst, r.value); return KEL_OLD_OVERFLOW;  // +-HUGE_VAL
    case decread::FltOutcome::Syntax: v = decread::leading_value(p, n); break;
    case decread::FltOutcome::Value: break;
    }
    put_float<F>(dst, v);
    if (beyond<F>(v)) return KEL_OLD_OVERFLOW;
    return r.outcome == decread::FltOutcome::Syntax ? KEL_OLD_SYNTAX : int32_t(sizeof(F));
}

// ---- Money -----------------------------------------------------------------------

inline int32_t read_money(kel_mny *m, const Text &t, const kel_char_attrib *attr) {
    return kel__mnyfromchar_mb(m, t.p, t.n, 0, attr);
}
inline int32_t read_money(kel_mny4 *m, const Text &t, const kel_char_attrib *attr) {
    return kel__mny4fromchar_mb(m, t.p, t.n, 0, attr);
}

// The engine's 0 is the size, its overflow -1, anything else -3; the
// destination holds what the engine stored (8-byte money: zero first, then
// the digits read so far; 4-byte: the nearest limit when only the narrowing
// overflowed, untouched after a failed parse).
template <class M>
inline int32_t text_to_money(const Text &t, void *dst, const kel_char_attrib *attr) {
    M m;
    std::memcpy(&m, dst, sizeof m);
    const int32_t engine = read_money(&m, t, attr);
    std::memcpy(dst, &m, sizeof m);
    if (engine == KEL_MNY_OK) return int32_t(sizeof(M));
    return engine == KEL_MNY_OVERFLOW ? KEL_OLD_OVERFLOW : KEL_OLD_SYNTAX;
}

// ---- Hexadecimal text --------------------------------------------------------------

inline int32_t hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits text[0, len), already trimmed and without prefix, making `bytes`
// bytes, into at most `room` bytes (unbounded: no limit), from the left; an
// odd count gives the first byte one digit, as its low nibble.  -3 at the
// first character that is no digit (the bytes before it stay); -1 when the
// room ran out first (the bytes written stay); else the bytes are zero-
// filled up to `fill_to` and their count returned.
inline int32_t hex_to_bytes(const char *text, int32_t len, int32_t bytes, unsigned char *dst, Room room,
                            int32_t fill_to) {
    int32_t at = 0, written = 0;
    while (at < len && (room.unbounded || written < room.bytes)) {
        int32_t hi = 0;
        if (at > 0 || len % 2 == 0) {
            hi = hex_digit(text[at++]);
            if (hi < 0) return KEL_OLD_SYNTAX;
        }
        const int32_t lo = hex_digit(text[at++]);
        if (lo < 0) return KEL_OLD_SYNTAX;
        dst[written++] = static_cast<unsigned char>(hi << 4 | lo);
    }
    if (written < bytes) return KEL_OLD_OVERFLOW;
    if (written < fill_to) std::memset(dst + written, 0, size_t(fill_to - written));
    return written;
}

// Binary: a dstlen of 1 or more is the room, and the fill; below 1 there is
// no limit and no fill.
inline int32_t hex_to_binary(const Text &t, void *dst, int32_t dstlen) {
    const char *p = t.p;
    int32_t n = t.n;
    const int32_t bytes = kel__hexlen(&p, &n);
    const Room room = dstlen >= 1 ? Room{false, dstlen} : Room{true, 0};
    return hex_to_bytes(p, n, bytes, static_cast<unsigned char *>(dst), room, dstlen);
}

// Varybin: the bytes after the length word, dstlen of them at most (below 1
// none) and never more than a length word counts; white space and one
// "0x" are trimmed once.  The word receives the bytes produced, 0 when the
// conversion failed; the bytes written before a failure stay.
inline int32_t hex_to_varybin(const Text &t, void *dst, int32_t dstlen) {
    const char *p = t.p;
    int32_t n = t.n;
    const int32_t bytes = kel__hexlen(&p, &n);
    const Room room{false, dstlen < 1 ? 0 : (dstlen < kVaryMax ? dstlen : kVaryMax)};
    const int32_t result = hex_to_bytes(p, n, bytes, vary_bytes(dst), room, dstlen);
    store_len_word(dst, result > 0 ? result : 0);
    return result;
}

// ---- The member shell ------------------------------------------------------------------

template <Src S, Dst D, Rule R, bool kMb>
inline int32_t run_member(const void *src, int32_t srclen, void *dst, int32_t dstlen, const kel_char_attrib *attr) {
    static_assert(rule_holds(S, D, R, kMb), "the row's rule is what its destination and shape give");
    if constexpr (D == Dst::BIT) KEL_EXPECT(srclen >= 0 || src == nullptr, KEL_OLD_SYNTAX);
    const Text t = text_of<S>(src, srclen);
    if (t.null) return t.n;  // KEL_OLD_NULL, or a refused length word
    // The plain members read text in the built-in descriptor; the
    // multibyte integer and money members default to it.
    const kel_char_attrib *text_attr = kMb ? charattrib_or_default(attr) : kel_get_charattrib();
    if constexpr (R == Rule::INT) return text_to_int<typename IntOf<D>::type>(t, dst, text_attr);
    else if constexpr (R == Rule::BITTEXT) return text_to_bit(t, dst);
    else if constexpr (R == Rule::FLOAT) return text_to_float<typename FloatOf<D>::type>(t, dst);
    else if constexpr (R == Rule::MBFLOAT) return mbtext_to_float<typename FloatOf<D>::type>(t, dst, attr);
    else if constexpr (D == Dst::MONEY) return text_to_money<kel_mny>(t, dst, text_attr);
    else if constexpr (D == Dst::MNY4) return text_to_money<kel_mny4>(t, dst, text_attr);
    else if constexpr (D == Dst::BINARY) return hex_to_binary(t, dst, dstlen);
    else return hex_to_varybin(t, dst, dstlen);
}

}  // namespace kel::old::fromtext

// One row: the exported member of its shape (PAIR for the plain members,
// MB for the kel_mb_ ones, which take the text's character attributes).
#define KELOLD_FROMTEXT_EMIT_PAIR(name, source, destination, rule)                                   \
    extern "C" KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen) {      \
        using namespace kel::old::fromtext;                                                            \
        return run_member<Src::source, Dst::destination, Rule::rule, false>(src, srclen, dst, dstlen, nullptr); \
    }
#define KELOLD_FROMTEXT_EMIT_MB(name, source, destination, rule)                                     \
    extern "C" KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen,        \
                                    const kel_char_attrib *attrib) {                                   \
        using namespace kel::old::fromtext;                                                            \
        return run_member<Src::source, Dst::destination, Rule::rule, true>(src, srclen, dst, dstlen, attrib); \
    }
#define KELOLD_FROMTEXT_EMIT(name, shape, source, destination, rule) \
    KELOLD_FROMTEXT_EMIT_##shape(name, source, destination, rule)

#endif  // KELOLD_FROMTEXT_H
