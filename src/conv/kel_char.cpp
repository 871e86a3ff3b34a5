// kel_char.cpp - conversions of character text to numbers and binary: the
// destination cores every text source shares, and the members whose source
// is character text (datatypes 0, 2, 4, 21, 22, 34).
//
// A core receives text, its length in bytes and the character attributes
// of the text's set (null: single-byte, nothing folded).  Integers and bit
// go through the text-to-integer readers, which fold multibyte digits
// themselves; floats and exact numerics fold the text to ASCII into a
// 1,024-byte work buffer first; money goes through the money readers;
// binary and varbinary decode hexadecimal text, two digits a byte.  Each
// core maps its engine's outcome to the library's codes through a constant
// table.  No core writes past its destination: fixed types by their size,
// binary by the format's room, varbinary by its 256 data bytes.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "kel_ctype.h"
#include "kel_hex.h"
#include "kel_internal.h"
#include "kel_money.h"
#include "kel_numeric.h"
#include "kel_numtext.h"

KEL_SOURCE_PATH("generic\\src\\kel_char")

#include "conv/kel_textconv.h"


namespace kel::textconv {
namespace {

// ---- Integers and bit ---------------------------------------------------

// A reader's result as the member's code: 4 (a value) and 0 (empty) are
// success, -1 out of range, -2 syntax.
int32_t reader_code(int32_t reader) {
    switch (reader) {
    case KEL_NUMTEXT_READ:
    case KEL_NUMTEXT_EMPTY: return PV_SUCCEED;
    case KEL_NUMTEXT_RANGE: return KEL_E_OVERFLOW;
    case KEL_NUMTEXT_SYNTAX: return KEL_E_SYNTAX;
    default: kel_bomb(kSourcePath, __LINE__); return KEL_E_SYNTAX;
    }
}

template <class T>
using Reader = int32_t (*)(const char *, int32_t, T *, const kel_char_attrib *);

// The most digits read at once: their value always fits the 64-bit
// accumulator, and is then measured against the destination's range.
template <class T>
constexpr int32_t kPlainDigits = sizeof(T) == 4 ? 10 : 19;

// The common shape of integer text read at once: an optional sign right at
// the start, 1 to kPlainDigits ASCII digits, nothing else, a value in the
// destination's range.  False for any other text, which the reader then
// reads; where this succeeds the reader gives the same value in every
// character set (ASCII digits and signs are one-byte characters that stand
// for themselves).
template <class T>
inline bool read_plain_decimal(const char *text, int32_t len, T *out) {
    using U = std::make_unsigned_t<T>;
    static_assert(sizeof(T) >= 4);
    const bool neg = len > 0 && text[0] == '-';
    if constexpr (!std::is_signed_v<T>)
        if (neg) return false;
    const char *p = text + int32_t(neg);
    const int32_t n = len - int32_t(neg);
    if (n < 1 || n > kPlainDigits<T>) return false;
    uint64_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - unsigned('0');
        if (d > 9) return false;
        v = v * 10 + d;
    }
    // A negative magnitude may pass the largest value by one.
    if (v > uint64_t(std::numeric_limits<T>::max()) + uint64_t(neg)) return false;
    *out = neg ? T(U(0) - U(v)) : T(v);
    return true;
}

// The integer cores: the reader writes a local, which is stored whatever it
// holds after a value or an overflow (the reader's own outcome).  Inlined
// into each member, so plain text never leaves the member.
template <class T, Reader<T> Read>
[[gnu::always_inline]] inline int32_t core_int(const TextIn &in, const Out &out, const Twin &) {
    *out.result_len = int32_t(sizeof(T));
    T v{};
    if constexpr (sizeof(T) >= 4) {
        if (read_plain_decimal(in.text, in.len, &v)) {
            std::memcpy(out.buf, &v, sizeof v);
            return PV_SUCCEED;
        }
    }
    const int32_t code = reader_code(Read(in.text, in.len, &v, in.attr));
    std::memcpy(out.buf, &v, sizeof v);
    if (code == KEL_E_SYNTAX) *out.result_len = 0;
    return code;
}

// Bit: 1 for any non-zero integer text, 0 for zero; untouched on failure.
int32_t core_bit(const TextIn &in, const Out &out, const Twin &) {
    *out.result_len = 1;
    int32_t v = 0;
    const int32_t code = reader_code(kel__chtoi4_mb(in.text, in.len, &v, in.attr));
    if (code == PV_SUCCEED) *static_cast<uint8_t *>(out.buf) = v != 0 ? 1 : 0;
    if (code == KEL_E_SYNTAX) *out.result_len = 0;
    return code;
}

// ---- ASCII work text ----------------------------------------------------

// The text folded to ASCII in `work` (kWorkBytes), its length returned.
// A set without a to-ASCII map folds nothing: the bytes are copied.
int32_t to_work(const TextIn &in, char *work) {
    if (in.attr == nullptr || in.attr->toascii == nullptr) {
        std::memcpy(work, in.text, size_t(in.len));
        return in.len;
    }
    return kel__conv2ascii(in.text, in.len, work, kWorkBytes - 1, in.attr);
}

// ---- Floats ---------------------------------------------------------------

constexpr bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The longest leading decimal number of text[0, n): white space, one sign,
// digits with at most one point (at least one digit), an exponent only when
// it has digits.  No letters: "inf", "nan" and 0x forms are not numbers.
struct Decimal {
    int32_t begin;      // first byte of the number (after white space and '+')
    int32_t end;        // one past its last byte; 0 when there is no number
    int64_t magnitude;  // decimal exponent of its first significant digit
    bool zero;          // every digit is 0
};

Decimal scan_decimal(const char *text, int32_t n) {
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
FltRead read_double(const char *text, int32_t n) {
    while (n > 0 && kel_isspace(static_cast<unsigned char>(text[n - 1]))) --n;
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

template <class F>
int32_t store_float(const Out &out, F v, int32_t code) {
    std::memcpy(out.buf, &v, sizeof v);
    return code;
}

// The smallest double that rounds to a 4-byte infinity: FLT_MAX plus half
// of its last place.
constexpr double kFlt4Overflow = 0x1.ffffffp127;

template <class F>
int32_t core_float(const TextIn &in, const Out &out, const Twin &) {
    if (in.len >= kWorkBytes) {
        *out.result_len = 0;
        return KEL_E_SYNTAX;
    }
    *out.result_len = int32_t(sizeof(F));
    FltRead r;
    if (in.attr == nullptr || in.attr->toascii == nullptr) {
        r = read_double(in.text, in.len);  // nothing to fold: read the text where it is
    } else {
        char work[kWorkBytes];
        r = read_double(work, to_work(in, work));
    }
    constexpr F kMax = std::numeric_limits<F>::max();
    switch (r.outcome) {
    case FltOutcome::Syntax:
        *out.result_len = 0;
        return KEL_E_SYNTAX;
    case FltOutcome::Underflow:
        return store_float<F>(out, F(0), KEL_E_UNDERFLOW);
    case FltOutcome::Overflow:
        return store_float<F>(out, r.value < 0 ? -kMax : kMax, KEL_E_OVERFLOW);
    case FltOutcome::Value:
        break;
    }
    if constexpr (sizeof(F) == 4) {
        if (std::fabs(r.value) >= kFlt4Overflow) return store_float<F>(out, r.value < 0 ? -kMax : kMax, KEL_E_OVERFLOW);
        const auto f = static_cast<float>(r.value);
        if (f == 0.0f && r.value != 0.0) return store_float<F>(out, 0.0f, KEL_E_UNDERFLOW);
        return store_float<F>(out, f, PV_SUCCEED);
    } else {
        return store_float<F>(out, r.value, PV_SUCCEED);
    }
}

// ---- Exact numerics -----------------------------------------------------

// The engine's codes as the member's: OK, OVERFLOW, BADLEN (syntax), LOST.
int32_t num_code(int32_t engine, const Twin &twin) {
    switch (engine) {
    case KEL_NUM_OK: return PV_SUCCEED;
    case KEL_NUM_OVERFLOW: return KEL_E_OVERFLOW;
    case KEL_NUM_BADLEN: return KEL_E_SYNTAX;
    case KEL_NUM_LOST: return twin.num_lost_code;
    default: kel_bomb(kSourcePath, __LINE__); return KEL_E_SYNTAX;
    }
}

constexpr uint8_t kInferred = 255;  // a precision or scale byte the engine infers

int32_t core_num(const TextIn &in, const Out &out, const Twin &twin) {
    const kel_datafmt &df = *out.fmt;
    if (twin.num_fixed_result_len) *out.result_len = int32_t(sizeof(kel_numeric));
    uint8_t prec;
    if (twin.num_from_source && df.precision == KEL_FROM_SOURCE)
        prec = kInferred;
    else if (df.precision < 1 || df.precision > KEL_NUM_MAXPREC)
        return KEL_E_PRECISION;
    else
        prec = uint8_t(df.precision);
    uint8_t scale;
    if (df.scale == KEL_FROM_SOURCE && twin.num_scale_source != 0)
        scale = uint8_t(twin.num_scale_source);
    else if (df.scale < 0 || df.scale > KEL_NUM_MAXSCALE)
        return KEL_E_SCALE;
    else
        scale = uint8_t(df.scale);
    if (in.len >= kWorkBytes) {
        *out.result_len = 0;
        return KEL_E_SYNTAX;
    }
    char work[kWorkBytes];
    int32_t n = to_work(in, work);
    if (twin.num_nul_ends_text && (in.src_flags & KEL_FMT_NULLTERM) != 0) {
        const void *nul = std::memchr(work, 0, size_t(n));
        if (nul != nullptr) n = int32_t(static_cast<const char *>(nul) - work);
    }
    auto *num = static_cast<uint8_t *>(out.buf);
    num[0] = prec;
    num[1] = scale;
    uint8_t *const area = num + 2;
    uint8_t *data = area;
    int32_t len_bytes = prec == kInferred ? 0 : keln_num_getlen(prec);
    const int32_t engine = kel__subchartoexctnume(work, n, &data, &len_bytes, &num[0], &num[1], 0);
    if (data != area) {
        // An inferred precision leaves the value at the end of the area.
        std::memmove(area, data, size_t(len_bytes));
        std::memset(area + len_bytes, 0, size_t(KEL_NUM_MAXLEN - len_bytes));
    }
    const int32_t code = num_code(engine, twin);
    if (!twin.num_fixed_result_len) {
        const uint8_t p = num[0];
        *out.result_len = p >= 1 && p <= KEL_NUM_MAXPREC ? kelb_get_Prec_To_Len(p) + 2 : int32_t(sizeof(kel_numeric));
    }
    if (code == KEL_E_SYNTAX) *out.result_len = 0;
    return code;
}

// ---- Money ----------------------------------------------------------------

int32_t money_code(int32_t engine) {
    switch (engine) {
    case KEL_MNY_OK: return PV_SUCCEED;
    case KEL_MNY_OVERFLOW: return KEL_E_OVERFLOW;
    case KEL_MNY_SYNTAX: return KEL_E_SYNTAX;
    default: kel_bomb(kSourcePath, __LINE__); return KEL_E_SYNTAX;
    }
}

template <class M, int32_t (*Read)(M *, const char *, int32_t, int32_t, const kel_char_attrib *)>
int32_t core_money(const TextIn &in, const Out &out, const Twin &) {
    *out.result_len = int32_t(sizeof(M));
    M m{};
    const int32_t code = money_code(Read(&m, in.text, in.len, 0, in.attr));
    if (code == KEL_E_SYNTAX) {
        *out.result_len = 0;
        return code;
    }
    std::memcpy(out.buf, &m, sizeof m);
    return code;
}

// ---- Hexadecimal text ---------------------------------------------------

using kel::hex_value;

// Decodes up to `room` bytes of trimmed hexadecimal text.  An odd count of
// digits makes the first byte of the first digit alone.
struct HexResult {
    enum Outcome { Done, Leftover, BadFirst, BadPair, NoRoom } outcome;
    int32_t written;
};

HexResult decode_hex(const char *text, int32_t len, uint8_t *out, int32_t room) {
    int32_t written = 0;
    if (len % 2 != 0) {
        if (room <= 0) return {HexResult::NoRoom, 0};
        const int v = hex_value(static_cast<unsigned char>(*text));
        if (v < 0) return {HexResult::BadFirst, 0};
        out[written++] = static_cast<uint8_t>(v);
        ++text;
        --len;
    }
    while (len > 0 && written < room) {
        const int hi = hex_value(static_cast<unsigned char>(text[0]));
        const int lo = hex_value(static_cast<unsigned char>(text[1]));
        if ((hi | lo) < 0) return {HexResult::BadPair, written};
        out[written++] = static_cast<uint8_t>(hi << 4 | lo);
        text += 2;
        len -= 2;
    }
    return {len > 0 ? HexResult::Leftover : HexResult::Done, written};
}

int32_t core_bin(const TextIn &in, const Out &out, const Twin &twin) {
    const int32_t room = out.fmt->maxlength;
    if (twin.bin_room_checked) {
        KEL_REQUIRE(room >= 0);
        if (room < 0) return KEL_E_DOMAIN;
    }
    const char *text = in.text;
    int32_t len = in.len;
    if (len > 0) kel__hex_trim(&text, &len);
    auto *buf = static_cast<uint8_t *>(out.buf);
    *out.result_len = 0;
    const HexResult r = decode_hex(text, len, buf, room);
    switch (r.outcome) {
    case HexResult::NoRoom: return KEL_E_OVERFLOW;
    case HexResult::BadFirst:
    case HexResult::BadPair: return KEL_E_SYNTAX;
    case HexResult::Leftover: *out.result_len = r.written; return twin.bin_leftover_code;
    case HexResult::Done: break;
    }
    *out.result_len = r.written;
    if (room > r.written) kel__bin_result_pad(r.written, out.fmt, buf, out.result_len);
    return PV_SUCCEED;
}

int32_t core_varbin(const TextIn &in, const Out &out, const Twin &twin) {
    const char *text = in.text;
    int32_t len = in.len;
    if (len > 0) kel__hex_trim(&text, &len);
    auto *buf = static_cast<uint8_t *>(out.buf);
    *out.result_len = 0;
    // The varchar twin wants room in the format for a lone first digit.
    const bool room_for_odd = !twin.varbin_count_below_room || out.fmt->maxlength > 0;
    if (len % 2 != 0 && !room_for_odd) return KEL_E_OVERFLOW;
    const HexResult r = decode_hex(text, len, buf + 2, KEL_VAR_MAXLEN);
    switch (r.outcome) {
    case HexResult::NoRoom: return KEL_E_OVERFLOW;  // not reached: the room is 256
    case HexResult::BadFirst:
        if (!twin.varbin_count_below_room) var_set_len(buf, 0);
        return KEL_E_SYNTAX;
    case HexResult::BadPair: var_set_len(buf, 0); return KEL_E_SYNTAX;
    case HexResult::Leftover:
    case HexResult::Done: break;
    }
    var_set_len(buf, r.written);
    if (r.outcome == HexResult::Leftover) {
        if (twin.varbin_count_below_room) {
            *out.result_len = r.written;
            return KEL_E_OVERFLOW;
        }
        *out.result_len = int32_t(sizeof(kel_varbinary));
        return KEL_E_TRUNCATED;
    }
    *out.result_len = int32_t(sizeof(kel_varbinary));
    if (twin.varbin_count_below_room && r.written >= out.fmt->maxlength) return KEL_E_OVERFLOW;
    return PV_SUCCEED;
}

}  // namespace

// Each core twice: inline for the character members below (char_core), and
// out of line for the other sources (run_core).
namespace {
template <Core C>
int32_t char_core(const TextIn &in, const Out &out, const Twin &twin);
}  // namespace

#define KEL_DEFINE_CORE(c, fn)                                                                         \
    namespace {                                                                                        \
    template <>                                                                                        \
    inline int32_t char_core<Core::c>(const TextIn &in, const Out &out, const Twin &twin) {            \
        return fn(in, out, twin);                                                                      \
    }                                                                                                  \
    }                                                                                                  \
    template <>                                                                                        \
    int32_t run_core<Core::c>(const TextIn &in, const Out &out, const Twin &twin) {                    \
        return char_core<Core::c>(in, out, twin);                                                      \
    }
KEL_DEFINE_CORE(Bit, core_bit)
KEL_DEFINE_CORE(I1, (core_int<uint8_t, kel__chtoi1_mb>))
KEL_DEFINE_CORE(I2, (core_int<int16_t, kel__chtoi2_mb>))
KEL_DEFINE_CORE(I4, (core_int<int32_t, kel__chtoi4_mb>))
KEL_DEFINE_CORE(I8, (core_int<int64_t, kel__chtoi8_mb>))
KEL_DEFINE_CORE(Ui2, (core_int<uint16_t, kel__chtoui2_mb>))
KEL_DEFINE_CORE(Ui4, (core_int<uint32_t, kel__chtoui4_mb>))
KEL_DEFINE_CORE(Ui8, (core_int<uint64_t, kel__chtoui8_mb>))
KEL_DEFINE_CORE(Flt4, core_float<float>)
KEL_DEFINE_CORE(Flt8, core_float<double>)
KEL_DEFINE_CORE(Num, core_num)
KEL_DEFINE_CORE(Mny4, (core_money<kel_mny4, kel__mny4fromchar_mb>))
KEL_DEFINE_CORE(Money, (core_money<kel_mny, kel__mnyfromchar_mb>))
KEL_DEFINE_CORE(Bin, core_bin)
KEL_DEFINE_CORE(Varbin, core_varbin)
#undef KEL_DEFINE_CORE

// The character members' fast roads: plain decimal text into the 4- and
// 8-byte integers; the other cores have none.
namespace {
template <class T>
bool fast_int(const char *text, int32_t len, void *dst, int32_t *result_len) {
    T v;
    if (!read_plain_decimal(text, len, &v)) return false;
    std::memcpy(dst, &v, sizeof v);
    *result_len = int32_t(sizeof(T));
    return true;
}

template <Core C>
constexpr FastFn char_fast = nullptr;
template <>
constexpr FastFn char_fast<Core::I4> = &fast_int<int32_t>;
template <>
constexpr FastFn char_fast<Core::I8> = &fast_int<int64_t>;
template <>
constexpr FastFn char_fast<Core::Ui4> = &fast_int<uint32_t>;
template <>
constexpr FastFn char_fast<Core::Ui8> = &fast_int<uint64_t>;
}  // namespace

}  // namespace kel::textconv

// ---- The members whose source is character text ----------------------------

#define KEL_TEXT_MEMBER(name, source, dsts, core, checks, exported) \
    KEL_TEXT_EMIT(source, CHAR)(name, dsts, core, checks, exported)
#include "conv/kel_members.def"
#undef KEL_TEXT_MEMBER
