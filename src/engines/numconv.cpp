// numconv.cpp - conversions of the exact-numeric engine: decimal text in
// both directions, doubles in both directions, 32- and 64-bit integers in,
// 64-bit integers out, and 8-byte money in both directions.
//
// Text is single-byte ASCII ('0'-'9', '+', '-', '.', 'e', 'E', blanks),
// length-delimited and never read past its length; callers holding text in
// another character set fold it to ASCII first.  Text is written and read in
// the C locale whatever the process locale is.  The longest text of a valid
// value is KEL_NUM_TEXT_MAX (80) characters: a sign, "0.", and 77 digits.
//
// Rounding: the text reader with its round flag, doubles in and money in and
// out round half away from zero; integers out truncate towards zero.
//
// Text out cuts the magnitude into chunks of 19 digits by division by 10^19
// and writes each eight-digit part as four pairs of a digit-pair table,
// taken from one 48-bit fixed-point product (the technique of jeaiii's
// integer printer).  Text in takes plain digit text by a fast path: digit
// runs found eight characters a test, eight digits turned into a number at
// once by the SWAR parse of Lemire's fast_float, chunks of 19 digits
// combined by x 10^19 + chunk; any other text goes to the general reader.
//
// No allocation: fixed stack buffers of KEL_NUM_TEXT_MAX + 1 bytes for
// numeric text and 1024 bytes for a formatted double.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>

#include "kel_ctype.h"
#include "kel_internal.h"
#include "kel_money.h"
#include "kel_nummag.h"
#include "kel_numeric.h"
#include "numtables.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\numconv")

using namespace kel::num;

namespace {

constexpr int32_t kTextBuf = KEL_NUM_TEXT_MAX + 1;  // text plus terminator
constexpr int32_t kDoubleBuf = 1024;

bool fits_precision(const Mag &m, int32_t precision) {
    return precision > KEL_NUM_MAXPREC || cmp(m, pow10(precision)) < 0;
}

bool precision_given(uint8_t p) { return p >= 1 && p <= KEL_NUM_MAXPREC; }

// Two decimal digits per entry, for the text writer.
struct DigitPairs {
    char c[200];
};
consteval DigitPairs make_pairs() {
    DigitPairs t{};
    for (int32_t i = 0; i < 100; ++i) {
        t.c[2 * i] = static_cast<char>('0' + i / 10);
        t.c[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}
constexpr DigitPairs kPairs = make_pairs();

constexpr int32_t kDigitsBuf = 96;  // digits of any magnitude of four limbs (78) plus chunk slack

// Writes the eight digits of v < 10^8 at out, two at a time from the pair
// table.  y = v ceil(2^48 / 10^6) holds v / 10^6 in 48-bit fixed point
// with an error below 10^8 / 2^48 < 3.6e-7; each pair is the integer part,
// and the fraction times 100 gives the next pair.  After three steps the
// error is below 0.36 of the last pair's unit, so every pair is exact
// (checked for all 10^8 values when this was written).
[[gnu::always_inline]] inline void put8(char *out, uint32_t v) {
    constexpr uint64_t kScale = ((uint64_t(1) << 48) + 999999) / 1000000;  // 281474977
    constexpr uint64_t kFrac = (uint64_t(1) << 48) - 1;
    uint64_t y = uint64_t(v) * kScale;  // < 2^55
    std::memcpy(out, &kPairs.c[2 * (y >> 48)], 2);
    y = (y & kFrac) * 100;
    std::memcpy(out + 2, &kPairs.c[2 * (y >> 48)], 2);
    y = (y & kFrac) * 100;
    std::memcpy(out + 4, &kPairs.c[2 * (y >> 48)], 2);
    y = (y & kFrac) * 100;
    std::memcpy(out + 6, &kPairs.c[2 * (y >> 48)], 2);
}

// Writes the nineteen digits of v < 10^19 at out, leading zeros included.
[[gnu::always_inline]] inline void put19(char *out, uint64_t v) {
    const uint64_t top = v / 10000000000000000ull;   // [0, 999]
    const uint64_t rest = v % 10000000000000000ull;  // [0, 10^16)
    out[0] = static_cast<char>('0' + top / 100);
    std::memcpy(out + 1, &kPairs.c[2 * (top % 100)], 2);
    put8(out + 3, static_cast<uint32_t>(rest / 100000000));
    put8(out + 11, static_cast<uint32_t>(rest % 100000000));
}

// x = x / 10^19 over its significant limbs; returns the remainder.
[[gnu::always_inline]] inline uint64_t divmod4_ten19(L4 &x) {
    uint64_t r = 0;
    switch (limbs4(x)) {
    case 4: x.w3 = div_ten19(r, x.w3, &r); [[fallthrough]];
    case 3: x.w2 = div_ten19(r, x.w2, &r); [[fallthrough]];
    case 2: x.w1 = div_ten19(r, x.w1, &r); [[fallthrough]];
    case 1: x.w0 = div_ten19(r, x.w0, &r); [[fallthrough]];
    default: break;
    }
    return r;
}

// Writes the decimal digits of m, most significant first and without
// leading zeros, into out (kDigitsBuf characters); returns their count
// (0 for zero).  m (at most four limbs, as load() gives it) is cut into
// chunks of 19 digits by division by 10^19.
int32_t digits_msf(const Mag &m, char *out) {
    if (m.n == 0) return 0;
    L4 x{m.w[0], m.w[1], m.w[2], m.w[3]};
    uint64_t chunk[5];  // least significant first; 10^95 > 2^256
    int32_t nc = 0;
    while (!is_zero4(x)) chunk[nc++] = divmod4_ten19(x);
    char lead[19];
    put19(lead, chunk[nc - 1]);
    int32_t skip = 0;  // leading zeros of the top chunk, which is nonzero
    while (lead[skip] == '0') ++skip;
    const int32_t n_lead = 19 - skip;
    std::memcpy(out, lead + skip, static_cast<size_t>(n_lead));
    int32_t n = n_lead;
    for (int32_t i = nc - 2; i >= 0; --i, n += 19) put19(out + n, chunk[i]);
    return n;
}

// The text of a value that does not fit buf[0..size): written backwards,
// character by character, as far as it goes, then -1.
int32_t write_short_buffer(const char *digs, int32_t nd, bool minus, int32_t scale, char *buf, int32_t size) {
    int32_t pos = size;
    auto put = [&](char c) {
        if (pos <= 0) return false;
        buf[--pos] = c;
        return true;
    };
    for (int32_t i = 0; i < scale; ++i)
        if (!put(i < nd ? digs[nd - 1 - i] : '0')) return -1;
    if (scale > 0 && !put('.')) return -1;
    if (nd <= scale) {
        if (!put('0')) return -1;
    } else {
        for (int32_t i = scale; i < nd; ++i)
            if (!put(digs[nd - 1 - i])) return -1;
    }
    if (minus && !put('-')) return -1;
    return -1;  // only reached when the text would fit, which the caller ruled out
}

// A producer's destination: checks the length, fills in a precision that
// is not given.  False for a length outside 2 to 33.
bool prepare_dest(int32_t len_bytes, uint8_t *precision, uint8_t *scale, bool set_scale) {
    if (len_bytes < 2 || len_bytes > KEL_NUM_MAXLEN) return false;
    if (!precision_given(*precision)) {
        *precision = kLen_To_Prec[len_bytes - 2];
        if (set_scale) *scale = 0;
    }
    return true;
}

// Integer producers: magnitude `mag` of sign `neg` at the destination's scale.
int32_t integer_to_num(bool neg, uint64_t mag, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                       uint8_t *scale) {
    if (!prepare_dest(len_bytes, precision, scale, true)) return KEL_NUM_BADLEN;
    std::memset(data, 0, static_cast<size_t>(len_bytes));
    Mag m;
    set_u64(m, mag);
    // The integer is stored first, then scaled in place: one that does not
    // fit the bytes is an overflow whatever the scale asks.
    if (!store(m, data + 1, len_bytes - 1)) return KEL_NUM_OVERFLOW;
    if (*scale > KEL_NUM_MAXSCALE) return KEL_NUM_BADLEN;
    if (*scale > 0 && !is_zero(m)) {
        Mag r;
        kel__exctnume_mulmag(r, m, pow10(*scale));
        m = r;
    }
    if (!store(m, data + 1, len_bytes - 1)) return KEL_NUM_OVERFLOW;
    data[0] = neg && !is_zero(m) ? 1 : 0;
    return fits_precision(m, *precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads the exponent text[from..len): an optional sign, then digits; the
// first two characters after the sign must be digits, and from the third on
// a blank ends the exponent, followed by blanks only.  The value saturates
// at +-10^9, far beyond any usable shift.
bool read_exponent(const char *text, int32_t from, int32_t len, int64_t *exp) {
    int32_t i = from;
    bool neg = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    int64_t v = 0;
    bool ended = false;
    for (int32_t k = 0; i < len; ++i, ++k) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (ended) {
            if (c != ' ') return false;
        } else if (is_digit(c)) {
            v = v * 10 + (c - '0');
            if (v > 1000000000) v = 1000000000;
        } else if (c == ' ' && k >= 2) {
            ended = true;
        } else {
            return false;
        }
    }
    *exp = neg ? -v : v;
    return true;
}

// The digits text[0..n) as a number, n in [0, 19]: eight at a time by
// SWAR where the target is little-endian, then one at a time.
[[gnu::always_inline]] inline uint64_t digits_value(const char *text, int32_t n) {
    uint64_t acc = 0;
    int32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, text + i, 8);  // text[i] in the low byte
            w -= 0x3030303030303030ull;     // each byte a digit 0 to 9
            w = (w * 10) + (w >> 8);        // pairs in the even bytes
            w = (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
                 (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
                32;
            acc = acc * 100000000 + (w & 0xFFFFFFFFull);  // [0, 10^8)
        }
    }
    for (; i < n; ++i) acc = acc * 10 + static_cast<uint64_t>(text[i] - '0');
    return acc;
}

// Length of the run of digits at text[from..len), eight characters a test
// where eight remain: a byte is a digit exactly when its high nibble is 3
// and adding 6 leaves it 3 (a carry out of a byte only spoils a test that
// fails anyway).
inline int32_t digit_run(const char *text, int32_t from, int32_t len) {
    int32_t i = from;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        const uint64_t hi = w & 0xF0F0F0F0F0F0F0F0ull, hi6 = (w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull;
        if ((hi | (hi6 >> 4)) != 0x3333333333333333ull) break;
    }
    while (i < len && is_digit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
}

// The reader's fast path: blanks, an optional sign, blanks, integer digits,
// optionally a point and fraction digits, and nothing else, with at least
// one digit, the significant digits within max_digits and the fraction
// digits within frac_limit.  Every digit is then taken exactly as the
// general reader takes it: *v is the number of all the digits, *frac_taken
// their count after the point, *taken the count of all digits taken (leading
// zeros included) and *sig that of the significant ones.  False (outputs
// unspecified) for any other text, which the general reader handles.
bool read_plain(const char *text, int32_t len, int32_t max_digits, int32_t frac_limit, Mag *v, bool *neg,
                int32_t *frac_taken, int32_t *taken, int32_t *sig) {
    int32_t i = 0;
    while (i < len && text[i] == ' ') ++i;
    *neg = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) {
        *neg = text[i] == '-';
        ++i;
        while (i < len && text[i] == ' ') ++i;
    }
    const int32_t zeros_from = i;
    while (i < len && text[i] == '0') ++i;  // leading zeros: not significant
    const int32_t int_from = i, n_int = digit_run(text, i, len);
    i += n_int;
    int32_t frac_from = i, n_frac = 0;
    if (i < len && text[i] == '.') {
        frac_from = i + 1;
        n_frac = digit_run(text, frac_from, len);
        i = frac_from + n_frac;
    }
    if (i != len) return false;  // anything else: the general reader
    if (int_from == zeros_from && n_int == 0 && n_frac == 0) return false;  // no digit at all
    if (n_int + n_frac > max_digits || n_frac > frac_limit) return false;
    // Most significant chunk first, 19 digits a chunk, across the point:
    // the digits are gathered only when a point splits them.
    char gathered[KEL_NUM_MAXPREC];
    const char *digs = text + int_from;
    if (n_frac > 0) {
        std::memcpy(gathered, text + int_from, static_cast<size_t>(n_int));
        std::memcpy(gathered + n_int, text + frac_from, static_cast<size_t>(n_frac));
        digs = gathered;
    }
    const int32_t nd = n_int + n_frac;  // [0, 77]
    int32_t head = nd % 19;
    L4 x{digits_value(digs, head), 0, 0, 0};
    for (int32_t at = head; at < nd; at += 19) {
        // x = x 10^19 + chunk; below 10^77 < 2^256 throughout.
        const uint64_t chunk = digits_value(digs + at, 19);
        u128 t = u128(x.w0) * kTen19 + chunk;
        x.w0 = static_cast<uint64_t>(t);
        t = u128(x.w1) * kTen19 + static_cast<uint64_t>(t >> 64);
        x.w1 = static_cast<uint64_t>(t);
        t = u128(x.w2) * kTen19 + static_cast<uint64_t>(t >> 64);
        x.w2 = static_cast<uint64_t>(t);
        t = u128(x.w3) * kTen19 + static_cast<uint64_t>(t >> 64);
        x.w3 = static_cast<uint64_t>(t);
    }
    to_mag(*v, x);
    *frac_taken = n_frac;
    *taken = (int_from - zeros_from) + nd;
    int32_t frac_zeros = 0;  // leading zeros of the fraction of a value below 1
    if (n_int == 0)
        while (frac_zeros < n_frac && text[frac_from + frac_zeros] == '0') ++frac_zeros;
    *sig = nd - frac_zeros;
    return true;
}

// The common start of the conversions that go through the value's text.
// Answers true with *first at e's terminated text in `text`; otherwise
// false with *code the result: a value of length 0 is left alone (0), a
// zero stores 0 (0), and text that does not fit is an overflow (1).
template <class T>
bool through_text(const kel_exctnume *e, T *out, char (&text)[kTextBuf], const char **first, int32_t *code) {
    *code = KEL_NUM_OK;
    if (e->len_bytes == 0) return false;
    if (kel__exctnume_intcmp(e, 0)) {
        *out = T{};
        return false;
    }
    const int32_t start = kel__subexctnumetochar(e, text, kTextBuf - 1);
    if (start < 0) {
        *code = KEL_NUM_OVERFLOW;
        return false;
    }
    text[kTextBuf - 1] = '\0';
    *first = text + start;
    return true;
}

// What a reader found in a text: the value brought to its scale, and the
// counts that the inferred precision is made from.
struct TextValue {
    Mag v;                 // magnitude at `scale`, rounded or truncated
    bool neg = false;      // the text had a '-'
    int64_t scale = 0;     // [0, 77]
    int64_t exp = 0;       // the exponent, 0 without one
    int32_t taken = 0;     // digits taken, leading zeros included
    int32_t sig = 0;       // significant digits taken
    int32_t frac_taken = 0;
    bool frac_dropped = false;  // a fraction digit was not taken
    int32_t code = KEL_NUM_OK;  // 0, or 6 when nonzero digits were dropped without rounding
};

// The general reader: any text, the exponent included.
//
// The mantissa's digits are found first, where they lie in the text (the
// significant integer digits, then the fraction digits, one run each), and
// the value is then formed from them exactly: the digits down to the
// scale's place, rounded half away from zero by the first digit beyond it
// (with the round flag) or truncated with code 6 when a nonzero digit is
// dropped.  Only the first dropped digit decides a rounding, so with the
// round flag the scan stops at the first fraction digit beyond the scale's
// place and the rest of the text is not examined.
//
// A given scale is the place: with an exponent, the fraction digits taken
// are those down to scale + exponent.  An inferred scale takes fraction
// digits while the significant digits stay within the area's digit count
// (max_digits) and the scale within 77; a rounding carry that gives the
// value one digit more than the area's count then gives up the last
// fraction digit, a zero.
//
// Returns 0 with *out filled, or the code to return at once: 2 for bad
// text or a shift of more than 77 places, 1 for a value of more than 78
// digits, 6 for a nonzero digit dropped without rounding with the scale
// inferred, where the scan meets it (a fraction digit, or an integer digit
// beyond the area's digit count).  With a given scale a dropped nonzero
// digit leaves the truncated value in *out with code 6, so that the caller
// reports a value too large for the area or the precision as such first.
int32_t read_general(const char *text, int32_t len, int32_t max_digits, bool scale_given, int32_t given_scale,
                     bool rounding, TextValue *out) {
    // The exponent starts at the first 'e' or 'E'.
    int32_t mantissa_len = len;
    int64_t exp = 0;
    for (int32_t i = 0; i < len; ++i) {
        if (text[i] == 'e' || text[i] == 'E') {
            mantissa_len = i;
            if (!read_exponent(text, i + 1, len, &exp)) return KEL_NUM_BADLEN;
            break;
        }
    }
    out->exp = exp;

    bool neg = false, in_frac = false, dropped = false;
    int32_t phase = 0;                         // 0 before anything, 1 after the sign, 2 in the number
    int32_t int_zeros = 0;                     // leading zeros of the integer part
    int32_t int_from = 0, n_int = 0;           // significant integer digits text[int_from..+n_int)
    int32_t frac_from = 0, n_frac = 0;         // fraction digits taken text[frac_from..+n_frac)
    int32_t frac_zeros = 0;                    // leading zeros of the fraction of a value below 1
    int32_t nsig = 0;                          // significant digits taken
    int32_t drop_digit = 0;                    // the first fraction digit not taken
    for (int32_t i = 0; i < mantissa_len; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (phase < 2 && c == ' ') continue;
        if (c == '+' || c == '-') {
            if (phase != 0) return KEL_NUM_BADLEN;
            neg = c == '-';
            phase = 1;
            continue;
        }
        phase = 2;
        if (!is_digit(c)) {
            if (c == '.') {
                if (in_frac) return KEL_NUM_BADLEN;
                in_frac = true;
                frac_from = i + 1;
                continue;
            }
            if (!kel_isspace(c)) return KEL_NUM_BADLEN;
            // White space ends the number; only white space may follow.
            for (int32_t j = i + 1; j < len; ++j)
                if (!kel_isspace(static_cast<unsigned char>(text[j]))) return KEL_NUM_BADLEN;
            break;
        }
        const int32_t d = c - '0';
        if (!in_frac) {
            if (nsig == 0 && d == 0) {
                ++int_zeros;
                continue;
            }
            // With the scale inferred the area's digit count bounds the
            // integer digits too; without rounding a nonzero one beyond it
            // is lost at once.
            if (!scale_given && !rounding && nsig >= max_digits && d != 0) return KEL_NUM_LOST;
            if (n_int == 0) int_from = i;
            ++n_int;
            ++nsig;
            continue;
        }
        if (dropped) {  // only without rounding: every later digit is dropped too
            if (d == 0) continue;
            if (!scale_given) return KEL_NUM_LOST;
            drop_digit = d;  // nothing rounds here: it only marks the value as cut
            break;
        }
        const int64_t place = int64_t(n_frac) + 1 - exp;  // the digit's place after the value's point
        const bool leading_zero = nsig == 0 && d == 0;
        if (!scale_given && !rounding && !leading_zero && nsig >= max_digits && d != 0) return KEL_NUM_LOST;
        // With the scale inferred a digit that the exponent puts before the
        // value's point is taken like an integer digit.
        const bool take = scale_given ? place <= given_scale
                                      : (leading_zero || nsig < max_digits || place <= 0) && place <= KEL_NUM_MAXSCALE;
        if (take) {
            ++n_frac;
            if (leading_zero)
                ++frac_zeros;
            else
                ++nsig;
            continue;
        }
        dropped = true;
        drop_digit = d;
        // A nonzero dropped digit without rounding ends the scan too.  With
        // the scale inferred that is code 6 at once; with a given scale the
        // value is truncated with code 6, unless its integer digits do not
        // fit, which is a value too large.
        if (!rounding && d == 0) continue;  // a dropped zero loses nothing
        if (!rounding && !scale_given) return KEL_NUM_LOST;
        break;  // the first dropped digit decides; the rest is not examined
    }

    // The significant digits D: the integer run, then the fraction run
    // after its leading zeros, then the first dropped fraction digit (the
    // rounding digit when nothing before it was dropped).
    const int32_t n_frac_sig = n_frac - frac_zeros;
    int32_t nd = n_int + n_frac_sig + (dropped ? 1 : 0);
    if (nd == 1 && n_int + n_frac_sig == 0 && drop_digit == 0) nd = 0;  // only a dropped zero: no digit
    const int32_t frac_sig_from = frac_from + frac_zeros;
    auto digit_at = [&](int64_t k) {  // D[k], k in [0, nd)
        return k < n_int ? text[int_from + k] - '0' : text[frac_sig_from + (k - n_int)] - '0';
    };
    // Digits of D before the value's point (negative: zeros after it).
    const int64_t n_before = (n_int > 0 ? int64_t(n_int) : -int64_t(frac_zeros)) + exp;

    int64_t scale;
    if (scale_given)
        scale = given_scale;
    else if (nd == 0)
        scale = std::clamp<int64_t>(int64_t(n_frac) - exp, 0, KEL_NUM_MAXSCALE);
    else
        scale = std::clamp<int64_t>(std::min<int64_t>(int64_t(n_frac) - exp, max_digits - n_before), 0,
                                    KEL_NUM_MAXSCALE);

    Mag &v = out->v;
    v.n = 0;
    const int64_t keep = n_before + scale;  // digits of D down to the scale's place
    int32_t code = KEL_NUM_OK;
    if (nd > 0) {
        const int64_t zeros = keep - nd;  // places filled with zeros after the last digit
        if (zeros > KEL_NUM_MAXSCALE) return KEL_NUM_BADLEN;
        if (keep > KEL_NUM_MAXPREC + 1) return KEL_NUM_OVERFLOW;  // at least 10^78: beyond any area
        int32_t round_digit = 0;
        bool lost = false;
        if (keep <= 0) {
            round_digit = keep == 0 ? digit_at(0) : 0;
            lost = true;  // D[0] is nonzero
        } else {
            const auto nk = static_cast<int32_t>(std::min<int64_t>(keep, nd));  // [1, 78]
            for (int32_t i = 0; i < nk;) {
                uint64_t chunk = 0, f = 1;
                for (int32_t j = 0; j < 19 && i < nk; ++j, ++i) chunk = chunk * 10 + uint64_t(digit_at(i)), f *= 10;
                mul_small_add(v, f, chunk);
            }
            if (zeros > 0) {
                Mag r;
                kel__exctnume_mulmag(r, v, pow10(static_cast<int32_t>(zeros)));
                v = r;
            }
            if (keep < nd) {
                round_digit = digit_at(keep);
                for (int64_t i = keep; i < nd && !lost; ++i) lost = digit_at(i) != 0;
            }
        }
        if (rounding) {
            if (round_digit >= 5) mul_small_add(v, 1, 1);
        } else if (lost || drop_digit != 0) {
            code = KEL_NUM_LOST;  // drop_digit: a nonzero digit beyond the scale's place
        }
        // A carry to one digit more than an inferred scale allows: 9.96 in
        // an area of two digits is 10, not 10.0.
        if (!scale_given && scale > 0 && digit_count(v) > max_digits) {
            divmod_small(v, v, 10);
            --scale;
        }
    }
    out->neg = neg;
    out->scale = scale;
    out->taken = int_zeros + n_int + n_frac;
    out->sig = static_cast<int32_t>(std::clamp<int64_t>(keep, 0, nd));
    out->frac_taken = n_frac;
    out->frac_dropped = dropped;
    out->code = code;
    return KEL_NUM_OK;
}

}  // namespace

extern "C" {

// ---- Text out ---------------------------------------------------------

KEL_API int32_t kel__subexctnumetochar(const kel_exctnume *e, char *buf, int32_t size) {
    if (size <= 0) return -1;
    Mag m;
    if (!load(m, e)) return -1;
    const int32_t scale = e->scale;
    char digs[kDigitsBuf];
    const int32_t nd = digits_msf(m, digs);
    const bool minus = nd > 0 && negative(e);
    const int32_t int_digits = nd > scale ? nd - scale : 1;  // "0" before the point of a value below 1
    const int32_t total = (minus ? 1 : 0) + int_digits + (scale > 0 ? 1 + scale : 0);
    if (total > size) return write_short_buffer(digs, nd, minus, scale, buf, size);
    char *p = buf + (size - total);
    if (minus) *p++ = '-';
    if (nd > scale) {
        std::memcpy(p, digs, static_cast<size_t>(int_digits));
        p += int_digits;
        if (scale > 0) {
            *p++ = '.';
            std::memcpy(p, digs + int_digits, static_cast<size_t>(scale));
        }
    } else {
        *p++ = '0';
        if (scale > 0) {
            *p++ = '.';
            std::memset(p, '0', static_cast<size_t>(scale - nd));
            std::memcpy(p + (scale - nd), digs, static_cast<size_t>(nd));
        }
    }
    return size - total;
}

// ---- Text in ----------------------------------------------------------

KEL_API int32_t kel__subchartoexctnume(const char *text, int32_t len, uint8_t **data, int32_t *len_bytes,
                                       uint8_t *precision, uint8_t *scale, int32_t round_flag) {
    if (len < 0) return KEL_NUM_BADLEN;
    int32_t area = *len_bytes;
    if (area == 0) area = KEL_NUM_MAXLEN;
    if (area < 2 || area > KEL_NUM_MAXLEN) return KEL_NUM_BADLEN;
    *len_bytes = area;
    uint8_t *bytes = *data;
    if (area == KEL_NUM_MAXLEN)  // the usual full area: a fixed-size clear, no call
        std::memset(bytes, 0, KEL_NUM_MAXLEN);
    else
        std::memset(bytes, 0, static_cast<size_t>(area));
    const int32_t max_digits = kLen_To_Prec[area - 2];
    const bool rounding = round_flag == 1;
    const bool scale_given = *scale <= KEL_NUM_MAXSCALE;
    const bool prec_given = precision_given(*precision);

    TextValue r;
    if (read_plain(text, len, max_digits, scale_given ? *scale : INT32_MAX, &r.v, &r.neg, &r.frac_taken, &r.taken,
                   &r.sig)) {
        // Every digit taken: the value stands at its own scale, and a given
        // scale (never below its fraction digits here) only appends zeros.
        r.scale = scale_given ? *scale : r.frac_taken;
        if (r.scale > r.frac_taken && !is_zero(r.v)) {
            Mag t;
            kel__exctnume_mulmag(t, r.v, pow10(static_cast<int32_t>(r.scale - r.frac_taken)));
            r.v = t;
        }
    } else {
        const int32_t stop = read_general(text, len, max_digits, scale_given, *scale, rounding, &r);
        if (stop != KEL_NUM_OK) return stop;
    }
    const Mag &v = r.v;
    const int64_t exp = r.exp, target_scale = r.scale;
    const int32_t taken = r.taken, sig = r.sig, frac_taken = r.frac_taken;
    const bool frac_dropped = r.frac_dropped;
    const int32_t code = r.code;
    if (!store(v, bytes + 1, area - 1)) return KEL_NUM_OVERFLOW;
    if (!scale_given) *scale = static_cast<uint8_t>(target_scale);

    const uint8_t sign = r.neg && !is_zero(v) ? 1 : 0;
    if (prec_given) {
        bytes[0] = sign;
        if (!fits_precision(v, *precision)) return KEL_NUM_OVERFLOW;
        return code;
    }
    // Inferred precision.  For a plain text that reaches the scale's place
    // it is the count of digits taken, leading zeros included ("007" takes
    // three, ".05" two); when that exceeds both the scale and the
    // significant digits, the significant digits or, when the scale is not
    // below them, scale + 1 (one digit before the point: "0.50" has 3).  So
    // ".5" has precision 1 and "0.5" precision 2.  An exponent of 0 changes
    // nothing.  Other texts (other exponents, fewer fraction digits than the
    // scale) get the value's digits, at least scale + 1.  Either way at
    // least the value's digits (rounding can add one: "9.96" at scale 1 is
    // 10.0), at least 1, at most 77.
    const int32_t nd = digit_count(v);
    if (nd > KEL_NUM_MAXPREC) return KEL_NUM_OVERFLOW;
    int64_t p;
    if (exp == 0 && (!scale_given || frac_taken >= target_scale || frac_dropped)) {
        p = taken > 1 ? taken : 1;
        if (p > target_scale && p > sig) p = target_scale < sig ? sig : target_scale + 1;
        if (p < nd) p = nd;
    } else {
        p = nd > target_scale + 1 ? nd : target_scale + 1;
    }
    if (p > KEL_NUM_MAXPREC) p = KEL_NUM_MAXPREC;
    const int32_t new_len = kPrec_To_Len[p];
    // The scale alone can ask for more bytes than the area has (" 0" at
    // scale 73 in 10 bytes): the value does not fit the area, and the data
    // pointer must never move before its start.
    if (new_len > area) return KEL_NUM_OVERFLOW;
    *precision = static_cast<uint8_t>(p);
    *data = bytes + (area - new_len);
    *len_bytes = new_len;
    (*data)[0] = sign;
    return code;
}

// ---- Doubles ----------------------------------------------------------

KEL_API int32_t kel__subexctnumetoflt8(const kel_exctnume *e, double *out) {
    char text[kTextBuf];
    const char *first = nullptr;
    int32_t code = KEL_NUM_OK;
    if (!through_text(e, out, text, &first, &code)) return code;
    double d = 0.0;
    const char *last = text + kTextBuf - 1;
    const auto res = std::from_chars(first, last, d);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the range when the integer part is nonzero, else below it.
        const char *p = *first == '-' ? first + 1 : first;
        if (*p != '0') {
            *out = *first == '-' ? -DBL_MAX : DBL_MAX;
            return KEL_NUM_OVERFLOW;
        }
        *out = 0.0;
        return KEL_NUM_UNDERFLOW;
    }
    *out = d;
    return KEL_NUM_OK;
}

KEL_API int32_t kel__doubletoexctnume(double value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                      uint8_t *scale) {
    if (!prepare_dest(len_bytes, precision, scale, true)) return KEL_NUM_BADLEN;
    if (value == 0.0) value = 0.0;  // -0.0 becomes +0.0
    char text[kDoubleBuf];
    const int32_t n = intl_snprintf(text, sizeof text, "%.*g", 17, value);
    if (n < 0 || n >= kDoubleBuf) return KEL_NUM_BADLEN;
    uint8_t *area = data;
    int32_t area_len = len_bytes;
    const int32_t code = kel__subchartoexctnume(text, n, &area, &area_len, precision, scale, 1);
    switch (code) {
    case KEL_NUM_OK:
    case KEL_NUM_LOST: return KEL_NUM_OK;
    case KEL_NUM_OVERFLOW: return KEL_NUM_OVERFLOW;
    case KEL_NUM_BADLEN: return KEL_NUM_BADLEN;
    default: KEL_REQUIRE(false); return KEL_NUM_BADLEN;
    }
}

// ---- Integers in ------------------------------------------------------

KEL_API int32_t kel__longtoexctnume(int32_t value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                    uint8_t *scale) {
    const uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(int64_t(value)) : static_cast<uint64_t>(value);
    return integer_to_num(value < 0, mag, data, len_bytes, precision, scale);
}

KEL_API int32_t kel__longlongtoexctnume(int64_t value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                        uint8_t *scale) {
    const uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return integer_to_num(value < 0, mag, data, len_bytes, precision, scale);
}

KEL_API int32_t kel__ulongtoexctnume(uint32_t value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                     uint8_t *scale) {
    return integer_to_num(false, value, data, len_bytes, precision, scale);
}

KEL_API int32_t kel__ulonglongtoexctnume(uint64_t value, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                         uint8_t *scale) {
    return integer_to_num(false, value, data, len_bytes, precision, scale);
}

// ---- Integers out -----------------------------------------------------

KEL_API int64_t kel__strtoi8(const char *text) {
    const char *p = text;
    bool neg = false;
    if (*p == '-') neg = true, ++p;
    if (*p == '+') neg = false, ++p;
    if (!is_digit(static_cast<unsigned char>(*p))) {
        errno = EINVAL;
        return 0;
    }
    const uint64_t limit = neg ? uint64_t(1) << 63 : uint64_t(INT64_MAX);
    uint64_t acc = 0;
    bool over = false;
    for (; is_digit(static_cast<unsigned char>(*p)); ++p) {
        const auto d = static_cast<uint64_t>(*p - '0');
        if (acc > (limit - d) / 10)
            over = true;
        else
            acc = acc * 10 + d;
    }
    if (over) {
        errno = ERANGE;
        return neg ? INT64_MIN : INT64_MAX;
    }
    if (!neg) return static_cast<int64_t>(acc);
    return acc == uint64_t(1) << 63 ? INT64_MIN : -static_cast<int64_t>(acc);
}

KEL_API uint64_t kel__strtoui8(const char *text) {
    const char *p = text;
    if (*p == '-') {
        errno = ERANGE;
        return 0;
    }
    if (*p == '+') ++p;
    if (!is_digit(static_cast<unsigned char>(*p))) {
        errno = EINVAL;
        return 0;
    }
    uint64_t acc = 0;
    bool over = false;
    for (; is_digit(static_cast<unsigned char>(*p)); ++p) {
        const auto d = static_cast<uint64_t>(*p - '0');
        if (acc > (UINT64_MAX - d) / 10)
            over = true;
        else
            acc = acc * 10 + d;
    }
    if (over) {
        errno = ERANGE;
        return UINT64_MAX;
    }
    return acc;
}

KEL_API int32_t kel__subexctnumetoi8(const kel_exctnume *e, int64_t *out) {
    char text[kTextBuf];
    const char *first = nullptr;
    int32_t code = KEL_NUM_OK;
    if (!through_text(e, out, text, &first, &code)) return code;
    errno = 0;
    const int64_t v = kel__strtoi8(first);  // stops at the point: truncation towards zero
    const bool err = errno == ERANGE || errno == EINVAL;
    *out = v;
    if (err && v == 0) return KEL_NUM_UNDERFLOW;
    if (err && v == INT64_MAX) return KEL_NUM_OVERFLOW;
    if (err && v == INT64_MIN) return KEL_NUM_UNDERFLOW;
    return KEL_NUM_OK;
}

KEL_API int32_t kel__subexctnumetoui8(const kel_exctnume *e, uint64_t *out) {
    char text[kTextBuf];
    const char *first = nullptr;
    int32_t code = KEL_NUM_OK;
    if (!through_text(e, out, text, &first, &code)) return code;
    errno = 0;
    const uint64_t v = kel__strtoui8(first);
    const bool err = errno == ERANGE || errno == EINVAL;
    *out = v;
    if (err && v == 0) return KEL_NUM_UNDERFLOW;
    if (err && v == UINT64_MAX) return KEL_NUM_OVERFLOW;
    return KEL_NUM_OK;
}

// ---- Money ------------------------------------------------------------

KEL_API int32_t kel__exctnumetomny(const kel_exctnume *e, kel_mny *m) {
    Mag v, q{};
    if (!load(v, e)) return 0;
    const int32_t scale = e->scale;
    if (scale > KEL_NUM_MAXSCALE) return 0;
    if (scale > 4) {  // round half away from zero to four decimals
        Mag r, twice;
        const Mag &p = pow10(scale - 4);
        kel__exctnume_divmag(q, r, v, p);
        kel__exctnume_addmag(twice, r, r);
        if (cmp(twice, p) >= 0) mul_small_add(q, 1, 1);
    } else if (scale < 4 && !is_zero(v)) {
        kel__exctnume_mulmag(q, v, pow10(4 - scale));
    } else {
        q = v;
    }
    if (q.n > 1) return 0;
    const uint64_t mag = q.n == 0 ? 0 : q.w[0];
    const bool neg = negative(e) && mag != 0;
    int64_t count;
    if (neg) {
        if (mag > uint64_t(1) << 63) return 0;
        count = mag == uint64_t(1) << 63 ? INT64_MIN : -static_cast<int64_t>(mag);
    } else {
        if (mag > uint64_t(INT64_MAX)) return 0;
        count = static_cast<int64_t>(mag);
    }
    const auto bits = static_cast<uint64_t>(count);
    m->high = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    m->low = static_cast<uint32_t>(bits);
    return 1;
}

KEL_API int32_t kel__mnytoexctnume(const kel_mny *m, uint8_t *data, int32_t len_bytes, uint8_t *precision,
                                   uint8_t *scale, int32_t) {
    if (!prepare_dest(len_bytes, precision, scale, false)) return KEL_NUM_BADLEN;
    if (*scale > KEL_NUM_MAXSCALE) *scale = 0;
    const uint64_t bits = (uint64_t(uint32_t(m->high)) << 32) | m->low;
    const bool neg = m->high < 0;
    const uint64_t mag = neg ? 0 - bits : bits;  // 2^63 for the smallest value
    Mag v, q{};
    set_u64(v, mag);
    const int32_t s = *scale;
    if (s < 4) {  // round half away from zero to s decimals
        Mag r, twice;
        const Mag &p = pow10(4 - s);
        kel__exctnume_divmag(q, r, v, p);
        kel__exctnume_addmag(twice, r, r);
        if (cmp(twice, p) >= 0) mul_small_add(q, 1, 1);
    } else if (s > 4 && !is_zero(v)) {
        kel__exctnume_mulmag(q, v, pow10(s - 4));
    } else {
        q = v;
    }
    if (!store(q, data + 1, len_bytes - 1)) return KEL_NUM_OVERFLOW;
    data[0] = neg && !is_zero(q) ? 1 : 0;
    return fits_precision(q, *precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
}

}  // extern "C"
