// kel_chtoint.cpp - decimal integers read from length-delimited text, one
// reader per destination width and signedness.
//
// A read runs through three phases: leading (blanks and at most one sign),
// digits, trailing (blanks only).  The value is accumulated in the
// destination's own type; a negative number is accumulated downwards so
// that the most negative value is reachable, and every multiplication and
// addition is tested against the type's limit before it is made.
//
// Two ways of taking units from the text share the phases:
//   - single-byte: one unit a byte, compared raw;
//   - multibyte (descriptor given with a maximum of two or more bytes a
//     character): one unit a character, stepped by its length and classed
//     by its ASCII equivalent, so full-width digits, signs and blanks count
//     like ASCII ones.  A character without equivalent, or cut by the end of
//     the text, is a unit of class "other".
// Units are ' ' (blank), '-', '+', '0' to '9' and anything else.

#include "intl/kel_mbrules.h"
#include "kel_numtext.h"

#include <cstdint>
#include <limits>
#include <type_traits>


namespace {

template <class T>
int32_t read_integer(const char *text, int32_t len, T *dst, const kel_char_attrib *attr);

template <class Narrow, class Wide, class Reader>
int32_t read_narrow(Reader reader, const char *text, int32_t len, Narrow *dst,
                    const kel_char_attrib *attr);

}  // namespace

extern "C" {

KEL_API int32_t kel__chtoi4_mb(const char *text, int32_t len, int32_t *dst, const kel_char_attrib *attr) {
    return read_integer(text, len, dst, attr);
}

KEL_API int32_t kel__chtoi8_mb(const char *text, int32_t len, int64_t *dst, const kel_char_attrib *attr) {
    return read_integer(text, len, dst, attr);
}

KEL_API int32_t kel__chtoui4_mb(const char *text, int32_t len, uint32_t *dst, const kel_char_attrib *attr) {
    return read_integer(text, len, dst, attr);
}

KEL_API int32_t kel__chtoui8_mb(const char *text, int32_t len, uint64_t *dst, const kel_char_attrib *attr) {
    return read_integer(text, len, dst, attr);
}

KEL_API int32_t kel__chtoi1_mb(const char *text, int32_t len, uint8_t *dst, const kel_char_attrib *attr) {
    return read_narrow<uint8_t, int32_t>(read_integer<int32_t>, text, len, dst, attr);
}

KEL_API int32_t kel__chtoi2_mb(const char *text, int32_t len, int16_t *dst, const kel_char_attrib *attr) {
    return read_narrow<int16_t, int32_t>(read_integer<int32_t>, text, len, dst, attr);
}

KEL_API int32_t kel__chtoui2_mb(const char *text, int32_t len, uint16_t *dst, const kel_char_attrib *attr) {
    return read_narrow<uint16_t, uint32_t>(read_integer<uint32_t>, text, len, dst, attr);
}

}  // extern "C"

// End of public API.  Implementation details follow.

namespace {

// One byte a unit, compared raw.
struct ByteUnits {
    const uint8_t *p, *end;
    bool next(uint8_t &unit) {
        if (p == end) return false;
        unit = *p++;
        return true;
    }
};

// One character a unit, classed by its ASCII equivalent (0: other).
struct CharUnits {
    const uint8_t *p, *end;
    const kel_char_attrib *attr;
    bool next(uint8_t &unit) {
        if (p == end) return false;
        const size_t left = size_t(end - p);
        const uint32_t len = kel::mb::char_len(attr->lentable, p, left);
        if (len > left) {  // cut by the end of the text
            unit = 0;
            p = end;
            return true;
        }
        unit = kel::mb::ascii_of(attr, p, len, len);
        p += len;
        return true;
    }
};

// Adds digit d to v, or reports overflow leaving in v the value held at that
// moment: v itself when it is already beyond a tenth of the limit, v times
// ten when the digit does not fit.
template <class T, bool Negative>
bool add_digit(T &v, unsigned d) {
    using L = std::numeric_limits<T>;
    if constexpr (Negative) {
        if (v < L::min() / 10) return false;  // [min/10, 0] from here on
        v = T(v * 10);                         // [min - min % 10, 0]
        if (T(L::min() - v) > T(-T(d))) return false;
        v = T(v - T(d));
    } else {
        if (v > L::max() / 10) return false;  // [0, max/10]
        v = T(v * 10);                         // [0, max - max % 10]
        if (T(L::max() - v) < T(d)) return false;
        v = T(v + T(d));
    }
    return true;
}

// What an overflowing read leaves: the 32-bit signed reader its partial
// value, the others their limit in the direction of the sign.
template <class T, bool Negative>
T overflow_value(T partial) {
    if constexpr (std::is_same_v<T, int32_t>) return partial;
    else if constexpr (Negative) return std::numeric_limits<T>::min();
    else return std::numeric_limits<T>::max();
}

// The digits and trailing phases, from the first unit after the leading
// phase.
template <class T, bool Negative, class Units>
int32_t read_digits(Units units, uint8_t unit, T *dst) {
    T v = 0;
    // The first digits10 digits cannot overflow (9 for 32 bits, 18 or 19 for
    // 64), so they are taken without the limit tests; the tests would not
    // fire on them either, and what a read leaves is the same.
    for (int i = 0; i < std::numeric_limits<T>::digits10; ++i) {
        const unsigned d = unsigned(unit) - '0';
        if (d > 9) goto trailing;
        v = Negative ? T(v * 10 - T(d)) : T(v * 10 + T(d));
        if (!units.next(unit)) {
            *dst = v;
            return KEL_NUMTEXT_READ;
        }
    }
    for (;;) {
        const unsigned d = unsigned(unit) - '0';
        if (d > 9) break;
        if (!add_digit<T, Negative>(v, d)) {
            *dst = overflow_value<T, Negative>(v);
            return KEL_NUMTEXT_RANGE;
        }
        if (!units.next(unit)) {
            *dst = v;
            return KEL_NUMTEXT_READ;
        }
    }
trailing:
    for (;;) {
        if (unit != ' ') {
            *dst = v;
            return KEL_NUMTEXT_SYNTAX;
        }
        if (!units.next(unit)) {
            *dst = v;
            return KEL_NUMTEXT_READ;
        }
    }
}

// The leading phase: blanks, and one sign ('-' only when T is signed).
template <class T, class Units>
int32_t read_units(Units units, T *dst) {
    uint8_t unit = 0;
    if (!units.next(unit)) {
        *dst = 0;
        return KEL_NUMTEXT_READ;
    }
    // Most texts start with a digit: straight to the digits phase.
    if (unsigned(unit) - '0' <= 9u) return read_digits<T, false>(units, unit, dst);
    bool minus = false, plus = false;
    for (;;) {
        if (unit == '-' || unit == '+') {
            if (minus || plus || (unit == '-' && !std::is_signed_v<T>)) {
                *dst = 0;
                return KEL_NUMTEXT_SYNTAX;
            }
            (unit == '-' ? minus : plus) = true;
        } else if (unit != ' ') {
            break;
        }
        if (!units.next(unit)) {
            *dst = 0;
            return KEL_NUMTEXT_READ;
        }
    }
    if constexpr (std::is_signed_v<T>) {
        if (minus) return read_digits<T, true>(units, unit, dst);
    }
    return read_digits<T, false>(units, unit, dst);
}

template <class T>
int32_t read_integer(const char *text, int32_t len, T *dst, const kel_char_attrib *attr) {
    if (len <= 0) {
        *dst = 0;
        return KEL_NUMTEXT_EMPTY;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(text);
    if (attr != nullptr && attr->attrib[0] >= 2)
        return read_units(CharUnits{p, p + len, attr}, dst);
    return read_units(ByteUnits{p, p + len}, dst);
}

template <class Narrow, class Wide, class Reader>
int32_t read_narrow(Reader reader, const char *text, int32_t len, Narrow *dst,
                    const kel_char_attrib *attr) {
    Wide wide = 0;
    const int32_t rc = reader(text, len, &wide, attr);
    if (rc != KEL_NUMTEXT_READ) {
        *dst = 0;
        return rc;
    }
    // The low bits of the value (conversion to a narrower type is modular).
    *dst = static_cast<Narrow>(wide);
    using L = std::numeric_limits<Narrow>;
    const bool fits = std::is_signed_v<Wide> && !std::is_signed_v<Narrow>
                          ? wide >= 0 && uint32_t(wide) <= L::max()
                          : wide >= Wide(L::min()) && wide <= Wide(L::max());
    return fits ? KEL_NUMTEXT_READ : KEL_NUMTEXT_RANGE;
}

}  // namespace
