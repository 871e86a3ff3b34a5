// kel_decread.h - the decimal reader of the text-to-float conversions:
// ASCII text in the C locale, decimal forms only.
//
// std::from_chars never consults the process locale, and only a digit or a
// point may open a number, so "inf", "nan", their signed forms and 0x
// forms are no numbers.  Overflow and underflow are told apart by the
// decimal exponent of the first significant digit, which the scan finds
// without converting.  Internal to the library; shared by the typed and
// the no-bounds families so that a text reads alike through both.
#ifndef KEL_DECREAD_H
#define KEL_DECREAD_H

#include <charconv>
#include <cmath>
#include <cstdint>


namespace kel::decread {

constexpr bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// The white space removed after a number: the library's blanks
// (kel_isspace: 0x09 to 0x0F and 0x20), tested inline.
constexpr bool is_trailing_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0F); }

// The longest leading decimal number of text[0, n): white space, one sign,
// digits with at most one point (at least one digit), an exponent only when
// it has digits.  No letters: "inf", "nan" and 0x forms are not numbers.
struct Decimal {
    int32_t begin;      // first byte of the number (after white space and '+')
    int32_t end;        // one past its last byte; 0 when there is no number
    int64_t magnitude;  // decimal exponent of its first significant digit
    bool zero;          // every digit is 0
};

inline Decimal scan_decimal(const char *text, int32_t n) {
    Decimal d{0, 0, 0, true};
    int32_t i = 0;
    while (i < n && is_c_space(static_cast<unsigned char>(text[i]))) ++i;
    int32_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
        if (text[start] == '+') start = i;  // from_chars takes no '+'
    }
    int32_t digits = 0;
    int64_t lead = 0;  // position of the first significant digit, relative to the point
    bool seen_sig = false;
    int64_t int_digits = 0;
    for (; i < n && is_ascii_digit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        ++int_digits;
        if (!seen_sig && text[i] != '0') {
            seen_sig = true;
            lead = 0;
        }
        if (seen_sig) ++lead;
    }
    if (i < n && text[i] == '.') {
        ++i;
        int64_t frac_pos = 0;
        for (; i < n && is_ascii_digit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
            ++frac_pos;
            if (!seen_sig && text[i] != '0') {
                seen_sig = true;
                lead = 1 - frac_pos;
            }
        }
    }
    if (digits == 0) return d;  // no number: nothing consumed
    int64_t exp = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        int32_t j = i + 1;
        bool neg = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) neg = text[j++] == '-';
        if (j < n && is_ascii_digit(static_cast<unsigned char>(text[j]))) {
            for (; j < n && is_ascii_digit(static_cast<unsigned char>(text[j])); ++j)
                if (exp < 1000000) exp = exp * 10 + (text[j] - '0');
            if (neg) exp = -exp;
            i = j;
        }
    }
    d.begin = start;
    d.end = i;
    d.zero = !seen_sig;
    d.magnitude = lead - 1 + exp;
    return d;
}

// The float outcomes and their codes.
enum class FltOutcome { Value, Overflow, Underflow, Syntax };

struct FltRead {
    FltOutcome outcome;
    double value;  // the value; +-HUGE_VAL for an overflow
};

// Reads the decimal number of ASCII text in the C locale (std::from_chars
// never consults the process locale).  Only a digit or a point may open
// the number, so "inf", "nan" and their signed forms are no numbers, and a
// 0x form stops at its x.
inline FltRead read_double(const char *text, int32_t n) {
    while (n > 0 && is_trailing_space(static_cast<unsigned char>(text[n - 1]))) --n;
    int32_t i = 0;
    while (i < n && is_c_space(static_cast<unsigned char>(text[i]))) ++i;
    if (i == n) return {FltOutcome::Value, 0.0};  // blanks only: 0
    int32_t first = i;
    if (text[i] == '+')
        i = first = i + 1;  // from_chars takes no '+', and nothing may follow it but the number
    else if (text[i] == '-')
        first = i + 1;
    if (first >= n || !(is_ascii_digit(static_cast<unsigned char>(text[first])) || text[first] == '.'))
        return {FltOutcome::Syntax, 0.0};
    double v = 0.0;
    const auto r = std::from_chars(text + i, text + n, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow or underflow wins over text after the number.
        const Decimal d = scan_decimal(text, n);
        const bool neg = text[d.begin] == '-';
        if (d.magnitude > 0) return {FltOutcome::Overflow, neg ? -HUGE_VAL : HUGE_VAL};
        return {FltOutcome::Underflow, 0.0};
    }
    if (r.ec != std::errc() || r.ptr != text + n) return {FltOutcome::Syntax, 0.0};
    return {FltOutcome::Value, v};
}

// The value of the longest leading decimal number of text[0, n) (white
// space, a sign, digits and one point, an exponent with digits), 0 when
// there is none; +-HUGE_VAL or 0 when it is out of range.  For callers that
// keep the value of a number followed by other text.
inline double leading_value(const char *text, int32_t n) {
    const Decimal d = scan_decimal(text, n);
    if (d.end == 0) return 0.0;
    double v = 0.0;
    const auto r = std::from_chars(text + d.begin, text + d.end, v);
    if (r.ec == std::errc::result_out_of_range) {
        const bool neg = text[d.begin] == '-';
        return d.magnitude > 0 ? (neg ? -HUGE_VAL : HUGE_VAL) : (neg ? -0.0 : 0.0);
    }
    return r.ec == std::errc() ? v : 0.0;
}

}  // namespace kel::decread

#endif  // KEL_DECREAD_H
