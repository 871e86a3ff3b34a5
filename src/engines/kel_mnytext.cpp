// kel_mnytext.cpp - money text: the formatter that writes 8-byte money into
// a caller's buffer, the digit-by-digit extraction pair, and the reader of
// money text in any described character set.
//
// Values are 64-bit counts of ten-thousandths (kel_mnyrep.h), from
// -922337203685477.5808 to 922337203685477.5807; the code works on the
// unsigned magnitude (up to 2^63) and a sign, so the smallest value needs
// no special case.  Rounding is half up on the magnitude, that is half away
// from zero for the value.
//
// Text out is built backwards from the end of the buffer through one
// bounded writer.  Text in is read one whole character at a time through
// the descriptor's rules (intl/kel_mbrules.h), never past the length given:
// a character whose length runs past the end is cut and counts as a
// character of no class.  Every table lookup indexes with unsigned bytes.

#include <cstddef>
#include <cstdint>

#include "engines/kel_mnyrep.h"
#include "intl/kel_mbrules.h"
#include "kel_internal.h"
#include "kel_money.h"

KEL_SOURCE_PATH("generic\\src\\kel_mnytext")

namespace {

char *format(uint64_t mag, bool negative, char *buf, size_t size, int32_t options);
int32_t parse(const uint8_t *text, size_t len_bytes, const kel_char_attrib *attr, kel_mny *dst);
int32_t trim(kel_mny *m, int32_t digits);

}  // namespace

extern "C" {

KEL_API char *kel__mnytochar(const kel_mny *m, char *buf, int32_t size, int32_t options) {
    KEL_REQUIRE_PTR(m);
    if (m == nullptr || size <= 0) return nullptr;
    KEL_REQUIRE_PTR(buf);
    if (buf == nullptr) return nullptr;
    const int64_t c = kel::mny::count_of(m);
    return format(kel::mny::magnitude(c), c < 0, buf, size_t(size), options);
}

KEL_API int32_t kel__mnyfromchar_mb(kel_mny *dst, const char *text, int32_t len_bytes, int32_t,
                                    const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(dst);
    if (dst == nullptr) return KEL_MNY_SYNTAX;
    kel::mny::put_count(dst, 0);
    if (len_bytes <= 0) return KEL_MNY_OK;
    KEL_REQUIRE_PTR(text);
    if (text == nullptr) return KEL_MNY_SYNTAX;
    return parse(reinterpret_cast<const uint8_t *>(text), size_t(len_bytes), kel::mb::resolve(attr), dst);
}

KEL_API int32_t keln_mnyinit(kel_mny *m, int32_t digits) { return kel__mnyinit_trim(m, digits); }

KEL_API int32_t kel__mnyinit_trim(kel_mny *m, int32_t digits) {
    KEL_REQUIRE_PTR(m);
    if (m == nullptr) return 0;
    return trim(m, digits);
}

KEL_API int32_t keln_mnyndigit(kel_mny *m, char *digit) { return kel__mnyndigit(m, digit); }

KEL_API int32_t kel__mnyndigit(kel_mny *m, char *digit) {
    KEL_REQUIRE_PTR(m);
    KEL_REQUIRE_PTR(digit);
    if (m == nullptr || digit == nullptr) return 0;
    const int32_t rem = kel__mnydown(m, 10);  // [0, 9]; the quotient keeps the sign
    *digit = char('0' + rem);
    return kel::mny::count_of(m) != 0 ? 1 : 0;
}

}  // extern "C"

// End of public API.  Implementation details follow.

namespace {

constexpr uint64_t kTop = uint64_t(1) << 63;  // magnitude of the smallest value

// ---- Text out ---------------------------------------------------------

// Writes characters backwards into [begin, begin + size): each put() goes
// before the ones already written and fails, writing nothing, when the
// buffer is full.
class BackWriter {
  public:
    BackWriter(char *begin, size_t size) : begin_(begin), pos_(begin + size) {}
    bool put(char c) {
        if (pos_ == begin_) return false;
        *--pos_ = c;
        return true;
    }
    // Writes c in the byte before the text without making it part of it;
    // nothing when there is no such byte.
    void mark(char c) const {
        if (pos_ != begin_) pos_[-1] = c;
    }
    char *text() const { return pos_; }

  private:
    char *const begin_;
    char *pos_;
};

// Decimals asked by the options: bits 8 and up, 0 meaning 2, above 4
// meaning 4.
unsigned decimals_of(int32_t options) {
    const uint32_t n = uint32_t(options) >> 8;
    return n == 0 ? 2u : n > 4 ? 4u : unsigned(n);
}

char *format(uint64_t mag, bool negative, char *buf, size_t size, int32_t options) {
    const bool group = (options & 0xFF) == KEL_MNY_GROUP;
    const unsigned decimals = decimals_of(options);  // [1, 4]

    // Drop 4 - decimals places; the first dropped digit rounds half up.
    unsigned dropped = 0;
    for (unsigned i = decimals; i < 4; ++i) {
        dropped = unsigned(mag % 10);
        mag /= 10;
    }
    if (dropped >= 5) ++mag;  // mag <= 2^63 / 10 + 1 here: no overflow

    BackWriter out(buf, size);
    for (unsigned i = 0; i < decimals; ++i, mag /= 10)
        if (!out.put(char('0' + mag % 10))) return nullptr;
    if (!out.put('.')) return nullptr;
    unsigned digits = 0;  // integer digits written
    do {
        if (group && digits != 0 && digits % 3 == 0 && !out.put(',')) return nullptr;
        if (!out.put(char('0' + mag % 10))) return nullptr;
        mag /= 10;
        ++digits;
    } while (mag != 0);
    // A comma after a full leading group would stand first: it becomes a
    // blank outside the text (overwritten by the sign of a negative value).
    if (group && digits % 3 == 0) out.mark(' ');
    if (negative && !out.put('-')) return nullptr;
    return out.text();
}

// ---- Digit extraction -------------------------------------------------

int32_t trim(kel_mny *m, int32_t digits) {
    const int64_t c = kel::mny::count_of(m);
    const int32_t sign = c < 0 ? -1 : 0;
    uint64_t mag = kel::mny::magnitude(c);
    // A magnitude has at most 19 digits: after 20 divisions it is 0 and so
    // is the last dropped digit, whatever more are asked.
    const int32_t n = digits < 0 ? 0 : digits > 20 ? 20 : digits;
    unsigned dropped = 0;
    for (int32_t i = 0; i < n; ++i) {
        dropped = unsigned(mag % 10);
        mag /= 10;
    }
    if (dropped >= 5) ++mag;
    if (mag >= kTop) return sign;  // the smallest value with nothing dropped
    kel::mny::put_count(m, int64_t(mag));
    return sign;
}

// ---- Text in ----------------------------------------------------------

// What the reader needs of one character.
struct Unit {
    uint8_t ascii;  // ASCII equivalent, 0 for none
    uint8_t lex;    // lexical class KEL_LEX_*
    bool space;     // white space (typemap flag KEL_TM_SPACE)
};

// The characters of [p, end), one whole character at a time.  A character
// that runs past the end is taken as one unit of no equivalent, no class
// and no space, and ends the text.
struct Chars {
    const uint8_t *p, *end;
    const kel_char_attrib *attr;
    bool next(Unit &u) {
        if (p == end) return false;
        const size_t left = size_t(end - p);
        const uint32_t len = kel::mb::char_len(attr->lentable, p, left);  // [1, 15]
        if (len > left) {
            u = Unit{0, 0, false};
            p = end;
            return true;
        }
        const uint8_t *row = kel::mb::typemap_row(attr, p, len);
        u = Unit{kel::mb::ascii_of(attr, p, len, len), row[2], (row[3] & KEL_TM_SPACE) != 0};
        p += len;
        return true;
    }
};

// Multiplier of the count by the number of fraction digits read (0 to 3);
// four digits need none.
constexpr uint32_t kFractionScale[4] = {
    10000,  // no point, or no digit after it
    1000,   // one decimal
    100,    // two decimals
    10,     // three decimals
};

// A failed read leaves the unsigned count of the digits read so far.
int32_t fail(kel_mny *dst, uint64_t mag, int32_t code) {
    kel::mny::put_count(dst, static_cast<int64_t>(mag));  // modular for 2^63, well defined
    return code;
}

int32_t parse(const uint8_t *text, size_t len_bytes, const kel_char_attrib *attr, kel_mny *dst) {
    Chars in{text, text + len_bytes, attr};
    Unit u{};

    // Leading part: blanks, one sign and one currency sign in any order.
    bool sign = false, negative = false, currency = false;
    for (;;) {
        if (!in.next(u)) return KEL_MNY_OK;  // nothing but the leading part: zero
        if (u.ascii == ' ') continue;
        if (u.ascii == '+' || u.ascii == '-') {
            if (sign) return KEL_MNY_SYNTAX;
            sign = true;
            negative = u.ascii == '-';
        } else if (u.lex == KEL_LEX_CURRENCY) {
            if (currency) return KEL_MNY_SYNTAX;
            currency = true;
        } else {
            break;
        }
    }

    // The number: digits, one point, grouping commas.  The magnitude may
    // reach 2^63 only for a negative value.
    const uint64_t limit = negative ? kTop : kTop - 1;
    uint64_t mag = 0;     // [0, limit]
    int fraction = -1;    // -1 before the point, then the fraction digits read
    int group = -4;       // digits since the last comma; -4 before the first
    bool ended = true;    // u is a character that ends the number
    for (;;) {
        const unsigned d = unsigned(u.ascii) - unsigned('0');
        if (d <= 9) {
            if (fraction < 4) {
                if (mag > (limit - d) / 10) {
                    return fail(dst, mag, KEL_MNY_OVERFLOW);
                }
                mag = mag * 10 + d;
                ++group;
                if (fraction >= 0) ++fraction;
            } else if (fraction == 4) {  // the fifth decimal rounds; later ones are ignored
                if (d >= 5) {
                    if (mag == limit) {
                        return fail(dst, mag, KEL_MNY_OVERFLOW);
                    }
                    ++mag;
                }
                fraction = 5;
            }
        } else if (u.ascii == '.' && fraction < 0) {
            fraction = 0;
        } else if (u.ascii == ',' && (group < 0 || group == 3)) {
            group = 0;
        } else {
            break;
        }
        if (!in.next(u)) {
            ended = false;
            break;
        }
    }

    // Trailing part: from the character that ended the number, white space.
    if (ended) {
        do {
            if (!u.space) {
                return fail(dst, mag, KEL_MNY_SYNTAX);
            }
        } while (in.next(u));
    }

    const int read = fraction < 0 ? 0 : fraction;  // fraction digits seen, [0, 5]
    if (read < 4) {
        const uint32_t scale = kFractionScale[read];
        if (mag > limit / scale) {
            return fail(dst, mag, KEL_MNY_OVERFLOW);
        }
        mag *= scale;
    }
    kel::mny::put_count(dst, kel::mny::signed_count(mag, negative));
    return KEL_MNY_OK;
}

}  // namespace
