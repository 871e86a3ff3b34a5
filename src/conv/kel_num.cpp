// kel_num.cpp - conversions of exact numerics (kel_numeric, datatypes 16
// numeric and 17 decimal; every member accepts both) to every number, text
// and binary kind.  The cells are the rows KEL_NUMERIC_MEMBER of
// kel_members.def; the destination rules shared with the integer family
// (integer stores, varchar text, the byte-image copies) come from
// kel_numconv.h and kel_binconv.h.
//
// A source is its precision byte p (1 to 77), its scale byte s (0 to 77)
// and, in the first keln_num_getlen(p) bytes of its 33-byte array, a sign
// byte and the big-endian magnitude of value x 10^s.  Any other precision
// or scale byte gives -107 before anything is written, the result length
// included.  The source format's precision, scale and length are not read.
//
// The value is never taken through a double on its way to an integer.
// The integers of one to four bytes compare the value itself with their
// limits (255.5 is above i1's, -32768.5 below i2's: the limit and the
// code) and truncate it towards zero only inside them; i8 and ui8 take the
// integer part and compare that (9223372036854775807.5 gives
// 9223372036854775807 and 1).  Either way exactly: 4.99999999999999999999
// gives 4.  A negative value into an unsigned destination (i1, ui2, ui4,
// ui8), -0.5 included, gives 0 and the cell's code.  Floats get the value's
// decimal text correctly rounded (std::from_chars, C locale).  Money gets
// the value rounded half away from zero to four decimals; a count beyond
// the range of 8-byte money gives -101 with the destination unwritten, and
// mny4 gets its nearest limit and -101 for a count beyond 32 bits.  Exact
// numerics are rescaled first (truncating) and then checked against the
// destination's precision, so 9.99 into precision 2, scale 1 is 9.9 and
// -113.  Text is built in a work buffer of KEL_NUM_TEXT_MAX + 1 bytes: the
// longest text (a minus sign, "0.", 77 digits) always fits.
//
// No member allocates, keeps state or takes a lock.

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_num")

#include "conv/kel_numconv.h"
#include "kel_numeric.h"

namespace kel::numconv {
namespace {

constexpr uint64_t kNumTypes = uint64_t(1) << 16 | uint64_t(1) << 17;
constexpr int32_t kArea = KEL_NUM_MAXLEN;           // bytes of a value's array
constexpr int32_t kTextRoom = KEL_NUM_TEXT_MAX;     // longest text of a value
constexpr int32_t kRecord = int32_t(sizeof(kel_numeric));

// ---- The source -------------------------------------------------------------

// A loaded source: a copy of its used bytes and the engine's descriptor of
// them.
struct NumValue {
    uint8_t bytes[kRecord];
    kel_exctnume e;
};

// Reads the precision and scale bytes and copies the used bytes; false for
// a precision outside 1 to 77 or a scale above 77.
bool load_num(const void *src, NumValue *v) {
    uint8_t ps[2];
    std::memcpy(ps, src, 2);
    if (ps[0] < 1 || ps[0] > KEL_NUM_MAXPREC || ps[1] > KEL_NUM_MAXSCALE) return false;
    const int32_t len = kelb_get_Prec_To_Len(ps[0]);  // [2, 33]
    std::memcpy(v->bytes, src, size_t(2 + len));
    v->e = kel_exctnume{};
    v->e.len_bytes = len;
    v->e.precision = ps[0];
    v->e.scale = ps[1];
    v->e.data = v->bytes + 2;
    return true;
}

bool is_zero(const NumValue &v) { return kel__exctnume_intcmp(&v.e, 0) != 0; }
bool is_negative(const NumValue &v) { return v.e.data[0] != 0 && !is_zero(v); }

// The value's text at text[*first, kTextRoom): its length.
int32_t num_text(const NumValue &v, char (&text)[kTextRoom + 1], const char **first) {
    const int32_t start = kel__subexctnumetochar(&v.e, text, kTextRoom);
    KEL_REQUIRE(start >= 0);  // kTextRoom holds the text of any 32-byte magnitude
    if (start < 0) return -1;
    text[kTextRoom] = '\0';
    *first = text + start;
    return kTextRoom - start;
}

// ---- Integers -----------------------------------------------------------------

// The value into an integer of type D: in range it is stored truncated
// with 1; above the range the largest D with -101; below it the smallest D
// with the cell's code.  An unsigned D takes every negative value as below.
// The range is the value's own for D of up to four bytes (a limit plus a
// fraction is beyond it) and the integer part's for the 8-byte integers.
template <class D>
int32_t num_to_int(const NumValue &v, int32_t below, const Out &out) {
    *out.result_len = int32_t(sizeof(D));
    return whole_to_int<D>(whole_part(v.e, is_negative(v)), sizeof(D) < 8, below, out.buf);
}

// ---- Floats -----------------------------------------------------------------------

int32_t num_to_flt8(const NumValue &v, const Out &out) {
    *out.result_len = 8;
    double d = 0.0;
    const int32_t r = kel__subexctnumetoflt8(&v.e, &d);
    if (r == KEL_NUM_OVERFLOW) return KEL_E_OVERFLOW;  // no text: nothing written
    store<double>(out.buf, d);
    return r == KEL_NUM_OK ? PV_SUCCEED : KEL_E_UNDERFLOW;
}

// The single nearest to the value's exact decimal (not the single nearest
// to its double); beyond the largest single (as the double measures it)
// that single of the value's sign and -101.
int32_t num_to_flt4(const NumValue &v, const Out &out) {
    *out.result_len = 4;
    if (is_zero(v)) {
        store<float>(out.buf, 0.0f);
        return PV_SUCCEED;
    }
    char text[kTextRoom + 1];
    const char *first = nullptr;
    const int32_t n = num_text(v, text, &first);
    if (n < 0) return KEL_E_OVERFLOW;
    double d = 0.0;
    (void)std::from_chars(first, first + n, d);  // within the double range: below 2^256
    if (std::fabs(d) > double(FLT_MAX)) {
        store<float>(out.buf, d < 0 ? -FLT_MAX : FLT_MAX);
        return KEL_E_OVERFLOW;
    }
    float f = 0.0f;
    const auto res = std::from_chars(first, first + n, f);
    if (res.ec == std::errc::result_out_of_range) f = std::copysign(0.0f, float(d));  // below the least single
    store<float>(out.buf, f);
    return PV_SUCCEED;
}

// ---- Exact numerics ---------------------------------------------------------------

// The rescaling rule.  -2562 in the precision or the scale takes the
// source's; otherwise a precision outside 1 to 77 gives -103 and a scale
// outside 0 to 77 -104, the result length unwritten (byte 0 already holds
// the precision on -104).  The value is brought to the new scale first,
// truncating, and only then checked: -101 when it needs more than the new
// precision (the value bytes unwritten), else -113 when nonzero digits
// were dropped, else 1.
int32_t num_to_num(NumValue &v, const Out &out) {
    auto *dst = static_cast<uint8_t *>(out.buf);
    int32_t p = out.fmt->precision;
    if (p == KEL_FROM_SOURCE) p = v.e.precision;
    if (p < 1 || p > KEL_NUM_MAXPREC) return KEL_E_PRECISION;
    dst[0] = uint8_t(p);
    int32_t s = out.fmt->scale;
    if (s == KEL_FROM_SOURCE) s = v.e.scale;
    if (s < 0 || s > KEL_NUM_MAXSCALE) return KEL_E_SCALE;
    dst[1] = uint8_t(s);
    const int32_t len = kelb_get_Prec_To_Len(p);
    *out.result_len = 2 + len;

    uint8_t work[kArea];
    kel_exctnume w{};
    w.len_bytes = kArea;
    w.precision = KEL_NUM_MAXPREC;
    w.scale = uint8_t(s);
    w.data = work;
    const int32_t r = kel__exctnume_scale(&v.e, &w, s - int32_t(v.e.scale), 0);
    if (r == KEL_NUM_BADLEN) return KEL_E_SCALE;  // a shift beyond 77 places
    if (r != KEL_NUM_OK && r != KEL_NUM_LOST) return KEL_E_OVERFLOW;
    w.precision = uint8_t(p);
    if (kel__exctnume_checkprecision(&w) != 0) return KEL_E_OVERFLOW;
    kel_exctnume d{};
    d.len_bytes = len;
    d.precision = uint8_t(p);
    d.scale = uint8_t(s);
    d.data = dst + 2;
    (void)kel__exctnume_copy(&w, &d);  // fits: below 10^p
    d.data[0] = work[0] != 0 && kel__exctnume_intcmp(&d, 0) == 0 ? 1 : 0;
    return r == KEL_NUM_LOST ? KEL_E_TRUNCATED : PV_SUCCEED;
}

// ---- Money --------------------------------------------------------------------

// The count of ten-thousandths, rounded half away from zero; false when
// it lies beyond the range of 8-byte money (*m then holds no amount).
bool num_to_count(const NumValue &v, kel_mny *m) { return kel__exctnumetomny(&v.e, m) == 1; }

// ---- Text ---------------------------------------------------------------------

// The text into a character room: as much as fits, finished by the format
// flags with the whole length (-101 when it does not fit).
int32_t text_cut(const char *text, int32_t n, const Out &out) {
    const int32_t m = out.fmt->maxlength;
    const int32_t w = std::max<int32_t>(0, std::min(n, m));
    *out.result_len = w;
    if (w > 0) std::memcpy(out.buf, text, size_t(w));
    if (m > n && (out.fmt->format & kFinishFlags) == 0) return PV_SUCCEED;
    return kel__char_result_finish(n, out.fmt, out.buf, out.result_len);
}

// ---- The rules ------------------------------------------------------------------

template <Rule R>
int32_t apply_num(NumValue &v, const void *raw, int32_t below, kel_context *ctx, const kel_datafmt *src_fmt,
                  const Out &out) {
    if constexpr (R == Rule::Bit) {
        *out.result_len = 1;
        store<uint8_t>(out.buf, is_zero(v) ? 0 : 1);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Flt4) {
        return num_to_flt4(v, out);
    } else if constexpr (R == Rule::Flt8) {
        return num_to_flt8(v, out);
    } else if constexpr (R == Rule::Num) {
        return num_to_num(v, out);
    } else if constexpr (R == Rule::Money) {
        *out.result_len = int32_t(sizeof(kel_mny));
        kel_mny m{};
        if (!num_to_count(v, &m)) return KEL_E_OVERFLOW;  // nothing written
        std::memcpy(out.buf, &m, sizeof m);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Mny4) {
        *out.result_len = int32_t(sizeof(kel_mny4));
        kel_mny m{};
        if (!num_to_count(v, &m)) return KEL_E_OVERFLOW;  // nothing written
        kel_mny4 m4{};
        const bool fits = kel__mnytomny4(&m, &m4) == 4;  // else m4 holds the nearest limit
        std::memcpy(out.buf, &m4, sizeof m4);
        return fits ? PV_SUCCEED : KEL_E_OVERFLOW;
    } else if constexpr (R == Rule::Char || R == Rule::Varchar) {
        char text[kTextRoom + 1];
        const char *first = nullptr;
        const int32_t n = num_text(v, text, &first);
        if (n < 0) return KEL_E_OVERFLOW;
        if constexpr (R == Rule::Char)
            return text_cut(first, n, out);
        else
            return to_varchar(first, n, PLAIN, out);
    } else if constexpr (R == Rule::Bin) {
        return bin::fixed_to_bin(ctx, src_fmt, static_cast<const uint8_t *>(raw) + 2, out.fmt, out.buf,
                                 out.result_len, kArea);
    } else if constexpr (R == Rule::Varbin) {
        return bin::fixed_to_varbin(ctx, src_fmt, static_cast<const uint8_t *>(raw) + 2, out.fmt, out.buf,
                                    out.result_len, kArea);
    } else {
        return num_to_int<typename IntDest<R>::type>(v, below, out);
    }
}

// The shell of every member: the entry checks in their fixed order (the
// six pointers, the source datatype, the destination datatype), the source
// check, the column's rule.
template <uint64_t Dsts, Rule R, int32_t Below>
int32_t run_num_member(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                       void *dst, int32_t *result_len) {
    constexpr bool kIntColumn = R == Rule::I1 || R == Rule::I2 || R == Rule::I4 || R == Rule::I8 ||
                                R == Rule::Ui2 || R == Rule::Ui4 || R == Rule::Ui8;
    static_assert(kIntColumn ? (Below == KEL_E_OVERFLOW || Below == KEL_E_UNDERFLOW) : Below == 0,
                  "an integer cell names its code below the range, no other cell has one");
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr || !in_set(kNumTypes, src_fmt->datatype) || !in_set(Dsts, dst_fmt->datatype))
        [[unlikely]]
        return refuse(ctx, src_fmt, src, dst_fmt, dst, result_len, kNumTypes, Dsts);
    NumValue v;
    if (!load_num(src, &v)) return KEL_E_DOMAIN;
    return apply_num<R>(v, src, Below, ctx, src_fmt, Out{dst, dst_fmt, result_len});
}

}  // namespace
}  // namespace kel::numconv

#define KEL_NUMERIC_MEMBER(name, dsts, rule, below, exported)                                                 \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt,          \
                                                      const void *src, const kel_datafmt *dst_fmt, void *dst, \
                                                      int32_t *result_len) {                                \
        using namespace kel::numconv;                                                                       \
        return run_num_member<(dsts), Rule::rule, (below)>(ctx, src_fmt, src, dst_fmt, dst, result_len);    \
    }
#include "conv/kel_members.def"
