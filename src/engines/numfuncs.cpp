// numfuncs.cpp - the exact-numeric engine: its constant tables, the
// element routines and the arithmetic on kel_exctnume descriptors.
//
// Representation (see kel_numeric.h): a descriptor points at a sign byte
// (0 positive, nonzero negative) followed by a big-endian base-256
// magnitude equal to value x 10^scale; len_bytes counts the sign byte.  A
// valid value has at most 77 digits (magnitude below 10^precision) and at
// most 33 bytes.  The arithmetic loads magnitudes into 64-bit limbs
// (kel_nummag.h), computes exactly and stores the result back; the codes are
// those of the engine (KEL_NUM_*).
//
// Addition, multiplication and division of operands of at most 33 bytes
// that need no rescaling (the usual case), and division whose pre-scaled
// dividend stays within four limbs, take fast paths on four named limbs;
// every other case takes the general paths, and both give the same codes
// and bytes.
//
// Rounding rules: kel__exctnume_round rounds half away from zero; every
// other narrowing of the scale (rescaling, multiplication, division)
// truncates towards zero and says so with code 6 where it drops nonzero
// digits.
//
// Products and pre-scaled dividends are formed in full (up to eight limbs)
// and only the result brought to the destination's scale must fit it: 0.5
// x 0.5 at precision 40 and scale 40 each is 0.25, and 1 / 3 at scale 77
// has its 77 digits.
//
// Nothing here allocates or keeps state; every routine may run on any
// number of threads on descriptors that no other thread writes.

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "kel_internal.h"
#include "kel_nummag.h"
#include "kel_numeric.h"
#include "numtables.h"

KEL_SOURCE_PATH("generic\\src\\numfuncs")

using namespace kel::num;

// The stored value and the descriptor are exchanged with callers and with
// the no-bounds value record, which shares the descriptor's layout.
static_assert(sizeof(kel_numeric) == 35);
static_assert(offsetof(kel_numeric, precision) == 0 && offsetof(kel_numeric, scale) == 1 &&
              offsetof(kel_numeric, array) == 2);
static_assert(offsetof(kel_exctnume, len_bytes) == 0);
static_assert(offsetof(kel_exctnume, token) == 4);
static_assert(offsetof(kel_exctnume, maxlen_bytes) == 8);
static_assert(offsetof(kel_exctnume, precision) == 12);
static_assert(offsetof(kel_exctnume, scale) == 13);
static_assert(offsetof(kel_exctnume, user) == 16);
static_assert(offsetof(kel_exctnume, charset) == 24);
static_assert(offsetof(kel_exctnume, data) == 32);
static_assert(sizeof(kel_exctnume) == 40);

namespace {

// True when m is below 10^precision; precisions beyond the table always fit.
bool fits_precision(const Mag &m, int32_t precision) {
    if (precision > KEL_NUM_MAXPREC) return true;
    return cmp(m, pow10(precision)) < 0;
}

void clear_bytes(kel_exctnume *e) {
    if (e->len_bytes > 0) std::memset(e->data, 0, static_cast<size_t>(e->len_bytes));
}

void set_sign(kel_exctnume *e, bool neg, const Mag &m) {
    if (e->len_bytes > 0) e->data[0] = (neg && !is_zero(m)) ? 1 : 0;
}

// Brings the magnitude r (of sign neg) to dst by 10^shift, stores it and
// checks dst's precision: the common tail of rescaling, addition and
// multiplication.  Codes: 0, 1 (does not fit dst's bytes or, shifting down,
// its precision: dst untouched), 2 (shift beyond 77), 6 (nonzero digits
// dropped: the truncated value is stored).  check_after runs the precision
// check on the stored result.
int32_t place(const Mag &r, bool neg, int32_t shift, kel_exctnume *dst, bool check_after) {
    if (shift == 0) {  // the common case: no rescaling, no copy
        if (!store(r, dst)) return KEL_NUM_OVERFLOW;
        set_sign(dst, neg, r);
        return check_after && !fits_precision(r, dst->precision) ? KEL_NUM_OVERFLOW : KEL_NUM_OK;
    }
    int32_t code = KEL_NUM_OK;
    Mag out;
    if (shift > KEL_NUM_MAXSCALE || shift < -KEL_NUM_MAXSCALE) {
        return KEL_NUM_BADLEN;
    } else if (shift > 0) {
        if (is_zero(r)) {
            out.n = 0;
        } else {
            if (r.n + pow10(shift).n > kMagLimbs) return KEL_NUM_OVERFLOW;
            kel__exctnume_mulmag(out, r, pow10(shift));
        }
    } else {
        Mag rem;
        kel__exctnume_divmag(out, rem, r, pow10(-shift));
        if (!fits_precision(out, dst->precision)) return KEL_NUM_OVERFLOW;
        if (!is_zero(rem)) code = KEL_NUM_LOST;
    }
    if (!store(out, dst)) return KEL_NUM_OVERFLOW;
    set_sign(dst, neg, out);
    if (code == KEL_NUM_OK && check_after && !fits_precision(out, dst->precision)) return KEL_NUM_OVERFLOW;
    return code;
}

// Magnitude comparison of two descriptors that load() refused (more than 32
// significant bytes): aligned from the least significant byte.
int32_t cmp_bytes(const kel_exctnume *a, const kel_exctnume *b) {
    const int32_t la = a->len_bytes - 1, lb = b->len_bytes - 1;
    const int32_t n = la > lb ? la : lb;
    for (int32_t i = n; i > 0; --i) {
        const uint8_t x = i <= la ? a->data[1 + la - i] : 0;
        const uint8_t y = i <= lb ? b->data[1 + lb - i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// ---- Fast paths ---------------------------------------------------------

// Operands and destination of at most 33 bytes (four limbs) and no
// rescaling: the usual case.  They give exactly the codes and bytes of the
// general paths below, without trimming loops or copies of magnitudes.

// addorsub_core with the lengths known only at run time.
[[gnu::noinline]] int32_t addorsub_lengths(const uint8_t *a, int32_t na, const uint8_t *b, int32_t nb, uint8_t *d,
                                           int32_t nd, int32_t precision, uint32_t op) {
    return addorsub_core(a, na, b, nb, d, nd, precision, op);
}

// kel__exctnume_addorsub when a's scale is dst's.
int32_t addorsub_same_scale(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst, uint32_t op) {
    return addorsub_lengths(a->data, a->len_bytes - 1, b->data, b->len_bytes - 1, dst->data, dst->len_bytes - 1,
                            dst->precision, op);
}

// addorsub_core with operands of kN magnitude bytes each and a result of
// kN + kWider: every length test and byte shuffle folds to constants.
template <int32_t kN, int32_t kWider>
int32_t addorsub_fixed(const uint8_t *a, const uint8_t *b, uint8_t *d, int32_t precision, uint32_t op) {
    return addorsub_core(a, kN, b, kN, d, kN + kWider, precision, op);
}

// The routine of a result one byte longer than operands of kN bytes; none
// beyond 32.
template <int32_t kN>
constexpr AddOneForm add_wider() {
    if constexpr (kN < kLoadLimbs * 8)
        return &addorsub_fixed<kN, 1>;
    else
        return nullptr;
}

// Row kN - 1: operands of kN bytes, a result of kN and of kN + 1 bytes.
template <int32_t... kI>
constexpr AddOneFormTable make_add_table(std::integer_sequence<int32_t, kI...>) {
    return AddOneFormTable{{{&addorsub_fixed<kI + 1, 0>, add_wider<kI + 1>()}...}};
}

// True when the 32 magnitude bytes at mag hold a value below 2^64: their
// top 24 bytes are zero, seen without byte swaps.
[[gnu::always_inline]] inline bool one_limb_full(const uint8_t *mag) {
    uint64_t w0, w1, w2;
    std::memcpy(&w0, mag, 8);
    std::memcpy(&w1, mag + 8, 8);
    std::memcpy(&w2, mag + 16, 8);
    return (w0 | w1 | w2) == 0;
}

// mul_core<true> for two factors below 2^64: one product, the store of its
// two limbs and zeros, and none of the registers the four-limb core needs.
[[gnu::always_inline]] inline int32_t mul_one_limbs_full(const uint8_t *da, const uint8_t *db, uint8_t *dd,
                                                         int32_t precision) {
    const u128 p = u128(be64_at(da + 1 + 24)) * be64_at(db + 1 + 24);
    const L4 r{static_cast<uint64_t>(p), static_cast<uint64_t>(p >> 64), 0, 0};
    store4(r, dd + 1, kFullBytes);
    dd[0] = (da[0] != 0) != (db[0] != 0) && p != 0 ? 1 : 0;
    return fits_precision4(r, precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
}

template <bool kFull>
[[gnu::noinline]] int32_t mul_same_scale(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst) {
    return mul_core<kFull>(a->data, a->len_bytes - 1, b->data, b->len_bytes - 1, dst->data, dst->len_bytes - 1,
                           dst->precision);
}

// kel__exctnume_div of short forms whose dividend, pre-scaled or not, is
// x, of at most four limbs.
[[gnu::always_inline]] inline int32_t div_short(const L4 &x, const kel_exctnume *a, const kel_exctnume *b,
                                                kel_exctnume *dst, kel_exctnume *rem) {
    L4 r;
    const int32_t code = div_short_core(x, negative(a) != negative(b), b->data, b->len_bytes - 1, dst->data,
                                        dst->len_bytes - 1, dst->precision, &r);
    if (code != KEL_NUM_DIVZERO && rem != nullptr) rem->len_bytes = is_zero4(r) ? 0 : byte_count4(r) + 1;
    return code;
}

// The general path of kel__exctnume_addorsub: any lengths and scales.
[[gnu::noinline]] int32_t addorsub_general(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst, uint32_t op) {
    Mag ma, mb, r;
    if (!load(ma, a) || !load(mb, b)) {
        clear_bytes(dst);
        return KEL_NUM_OVERFLOW;
    }
    const bool na = negative(a), nb = negative(b);
    const bool subtract = op != 0;
    const int32_t a_scale = a->scale;
    bool neg;
    if (subtract ? na != nb : na == nb) {
        kel__exctnume_addmag(r, ma, mb);
        neg = na;
    } else {
        const int32_t c = cmp(ma, mb);
        if (c == 0) {
            clear_bytes(dst);
            return KEL_NUM_OK;
        }
        if (c < 0) {
            kel__exctnume_submag(r, mb, ma);
            neg = subtract != nb;
        } else {
            kel__exctnume_submag(r, ma, mb);
            neg = na;
        }
    }
    if (byte_count(r) > dst->len_bytes - 1) {
        clear_bytes(dst);
        return KEL_NUM_OVERFLOW;
    }
    return place(r, neg, int32_t(dst->scale) - a_scale, dst, true);
}

// The general path of kel__exctnume_mul: any lengths and scales.
[[gnu::noinline]] int32_t mul_general(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst) {
    Mag ma, mb, r;
    if (!load(ma, a) || !load(mb, b)) return KEL_NUM_OVERFLOW;
    const bool neg = negative(a) != negative(b);
    const int32_t product_scale = int32_t(a->scale) + b->scale;
    kel__exctnume_mulmag(r, ma, mb);  // at most eight limbs: the whole product
    return place(r, neg, int32_t(dst->scale) - product_scale, dst, true);
}

}  // namespace

// ---- Element routines that are not exported ---------------------------

namespace kel::num {

// magnitude := magnitude x 10 + digit over bytes 1..len-1; 1 when a carry
// is left above byte 1.
int32_t kel__exctnume_mul10_add(kel_exctnume *e, int16_t digit) {
    uint32_t carry = static_cast<uint16_t>(digit);
    for (int32_t i = e->len_bytes - 1; i >= 1; --i) {
        const uint32_t v = uint32_t(e->data[i]) * 10 + carry;
        e->data[i] = static_cast<uint8_t>(v);
        carry = v >> 8;
    }
    return carry != 0 ? 1 : 0;
}

constinit const AddOneFormTable kAddOneForm = make_add_table(std::make_integer_sequence<int32_t, kLoadLimbs * 8>{});

int32_t addorsub_any_lengths(const uint8_t *a, const uint8_t *b, uint8_t *dst, int32_t nbytes, int32_t dst_nbytes,
                             int32_t dst_precision, uint32_t op) {
    return addorsub_lengths(a, nbytes, b, nbytes, dst, dst_nbytes, dst_precision, op);
}

// 1 when every magnitude byte is 0xFF.
int32_t kel__exctnume_allones(const kel_exctnume *e) {
    for (int32_t i = 1; i < e->len_bytes; ++i)
        if (e->data[i] != 0xFF) return 0;
    return 1;
}

}  // namespace kel::num

extern "C" {

// ---- Tables -----------------------------------------------------------

KEL_API uint8_t kelb_get_Byte_Power_val(int32_t row, int32_t column) { return kByte_Power[row][column]; }
KEL_API const uint8_t *kelb_get_Byte_Power_ptr(int32_t row, int32_t column) { return &kByte_Power[row][column]; }
KEL_API uint8_t kelb_get_Len_To_Prec(int32_t index) { return kLen_To_Prec[index]; }
KEL_API uint8_t kelb_get_Prec_To_Len(int32_t precision) { return kPrec_To_Len[precision]; }
KEL_API double kelb_get_Flt_Power(int32_t) { return 0.0; }
KEL_API double kelb_get_Flt_256(int32_t) { return 0.0; }

KEL_API int32_t keln_num_getlen(int32_t precision) {
    KEL_REQUIRE(precision >= 1 && precision <= KEL_NUM_MAXPREC);
    if (precision < 1 || precision > KEL_NUM_MAXPREC) return 0;  // continuable abort mode
    return kPrec_To_Len[precision];
}

KEL_API int32_t keln_num_getprec(int32_t len_bytes) {
    KEL_REQUIRE(len_bytes >= 0 && len_bytes <= KEL_NUM_MAXLEN);
    if (len_bytes < 2 || len_bytes > KEL_NUM_MAXLEN) return 0;
    return kLen_To_Prec[len_bytes - 2];
}

// ---- Element routines -------------------------------------------------

KEL_API int32_t kel__exctnume_intcmp(const kel_exctnume *e, int32_t v) {
    if (e->len_bytes < 2) return v == 0 ? 1 : 0;
    for (int32_t i = 1; i < e->len_bytes - 1; ++i)
        if (e->data[i] != 0) return 0;
    return int32_t(e->data[e->len_bytes - 1]) == v ? 1 : 0;
}

KEL_API int32_t kel__exctnume_copy(const kel_exctnume *from, kel_exctnume *to) {
    const int32_t fl = from->len_bytes, tl = to->len_bytes;
    if (tl < 1) return 0;
    if (fl < 1) {  // no value at all: zero
        clear_bytes(to);
        return 0;
    }
    if (fl == tl) {
        std::memmove(to->data, from->data, static_cast<size_t>(fl));
        return 0;
    }
    const uint8_t sign = from->data[0] != 0 ? 1 : 0;
    if (tl > fl) {
        const int32_t pad = tl - fl;
        std::memmove(to->data + 1 + pad, from->data + 1, static_cast<size_t>(fl - 1));
        std::memset(to->data + 1, 0, static_cast<size_t>(pad));
        to->data[0] = sign;
        return 0;
    }
    const int32_t extra = fl - tl;
    bool lost = false;
    for (int32_t i = 1; i <= extra; ++i) lost = lost || from->data[i] != 0;
    std::memmove(to->data + 1, from->data + 1 + extra, static_cast<size_t>(tl - 1));
    if (lost) return 1;
    to->data[0] = sign;
    return 0;
}

KEL_API int32_t kel__exctnume_divby10(uint8_t **bytes, int32_t *len_bytes) {
    uint8_t *p = *bytes;
    const int32_t len = *len_bytes;
    uint32_t rem = 0;
    for (int32_t i = 0; i < len; ++i) {
        const uint32_t cur = (rem << 8) | p[i];  // [0, 2559]
        p[i] = static_cast<uint8_t>(cur / 10);
        rem = cur % 10;
    }
    if (len > 2 && p[1] == 0 && !(p[len - 1] == 255 && len - 1 == 2)) {
        *bytes = p + 1;
        *len_bytes = len - 1;
    }
    return static_cast<int32_t>(rem);
}

KEL_API int32_t kel__exctnume_inc(kel_exctnume *e) {
    if (e->len_bytes < 2) return KEL_NUM_BADLEN;
    if (e->data[0] != 0) {
        if (kel__exctnume_intcmp(e, 0)) {  // negative zero: + 1 is plus one
            e->data[0] = 0;
            return kel__exctnume_inc(e);
        }
        e->data[0] = 0;
        const int32_t r = kel__exctnume_dec(e);
        KEL_REQUIRE(r == 0);
        if (!kel__exctnume_intcmp(e, 0)) e->data[0] = 1;
        return KEL_NUM_OK;
    }
    for (int32_t i = e->len_bytes - 1; i >= 1; --i)
        if (++e->data[i] != 0) return KEL_NUM_OK;
    return KEL_NUM_OVERFLOW;  // wrapped to zero
}

KEL_API int32_t kel__exctnume_dec(kel_exctnume *e) {
    if (e->len_bytes < 2) return KEL_NUM_BADLEN;
    if (e->data[0] != 0) {
        e->data[0] = 0;
        const int32_t r = kel__exctnume_inc(e);
        e->data[0] = 1;
        return r == 0 ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
    }
    if (kel__exctnume_intcmp(e, 0)) {
        clear_bytes(e);
        e->data[e->len_bytes - 1] = 1;
        e->data[0] = 1;
        return KEL_NUM_OK;
    }
    for (int32_t i = e->len_bytes - 1; i >= 1; --i)
        if (e->data[i]-- != 0) break;
    return KEL_NUM_OK;
}

// ---- Arithmetic -------------------------------------------------------

KEL_API int32_t kel__exctnume_cmp(const kel_exctnume *a, const kel_exctnume *b, uint32_t flags) {
    Mag ma, mb;
    const bool la = load(ma, a), lb = load(mb, b);
    const bool za = la && is_zero(ma), zb = lb && is_zero(mb);
    int32_t outer = 1;  // -1 when both values are negative
    if (flags & 1) {
        const bool na = negative(a) && !za, nb = negative(b) && !zb;
        if (na != nb) return na ? -1 : 1;
        if (na) outer = -1;
    }
    if (!la || !lb) return outer * cmp_bytes(a, b);
    if ((flags & 2) && a->scale != b->scale) {
        // Compare exactly: the operand of smaller scale is multiplied up.
        const bool a_lo = a->scale < b->scale;
        Mag &lo = a_lo ? ma : mb;
        const Mag &hi = a_lo ? mb : ma;
        const int32_t d = a_lo ? b->scale - a->scale : a->scale - b->scale;
        int32_t c;
        if (d > KEL_NUM_MAXSCALE) {
            // |hi| < 2^256 < 10^78 <= |lo| x 10^d unless lo is zero.
            c = !is_zero(lo) ? 1 : (is_zero(hi) ? 0 : -1);
        } else {
            Mag scaled;
            kel__exctnume_mulmag(scaled, lo, pow10(d));
            c = cmp(scaled, hi);
        }
        return outer * (a_lo ? c : -c);
    }
    return outer * cmp(ma, mb);
}

KEL_API int32_t kel__exctnume_scale(kel_exctnume *src, kel_exctnume *dst, int32_t shift, int32_t) {
    if (shift == 0) return dst != nullptr ? kel__exctnume_copy(src, dst) : KEL_NUM_OK;
    if (shift > KEL_NUM_MAXSCALE || shift < -KEL_NUM_MAXSCALE) return KEL_NUM_BADLEN;
    Mag m;
    if (!load(m, src)) return KEL_NUM_OVERFLOW;
    return place(m, negative(src), shift, dst != nullptr ? dst : src, false);
}

KEL_API int32_t kel__exctnume_checkprecision(const kel_exctnume *e) {
    Mag m;
    if (!load(m, e)) return 1;
    return fits_precision(m, e->precision) ? 0 : 1;
}

KEL_API int32_t kel__exctnume_addorsub(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst,
                                       uint32_t op) {
    if (a->scale == dst->scale) {
        // Three values of the full 33-byte form (precisions 75 to 77, and
        // every value the conversion interface rescales to 77 digits): the
        // core inline with its lengths constant, no hop and no length tests.
        if (a->len_bytes == KEL_NUM_MAXLEN && b->len_bytes == KEL_NUM_MAXLEN && dst->len_bytes == KEL_NUM_MAXLEN)
            return addorsub_core(a->data, kFullBytes, b->data, kFullBytes, dst->data, kFullBytes, dst->precision, op);
        if (short_form(a) && short_form(b) && short_form(dst)) return addorsub_same_scale(a, b, dst, op);
    }
    return addorsub_general(a, b, dst, op);
}

KEL_API int32_t kel__exctnume_mul(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst) {
    if (int32_t(dst->scale) == int32_t(a->scale) + b->scale) {
        if (a->len_bytes == KEL_NUM_MAXLEN && b->len_bytes == KEL_NUM_MAXLEN && dst->len_bytes == KEL_NUM_MAXLEN) {
            // Two factors below 2^64, the usual case, without the hop.
            if (one_limb_full(a->data + 1) && one_limb_full(b->data + 1))
                return mul_one_limbs_full(a->data, b->data, dst->data, dst->precision);
            return mul_same_scale<true>(a, b, dst);
        }
        if (short_form(a) && short_form(b) && short_form(dst)) return mul_same_scale<false>(a, b, dst);
    }
    return mul_general(a, b, dst);
}

KEL_API int32_t kel__exctnume_div(const kel_exctnume *a, const kel_exctnume *b, kel_exctnume *dst,
                                  kel_exctnume *rem) {
    const int32_t k = int32_t(dst->scale) - a->scale + b->scale;
    const bool short_forms = short_form(a) && short_form(b) && short_form(dst);
    if (k == 0 && short_forms) return div_short(load4(a), a, b, dst, rem);
    if (k > 0 && k <= KEL_NUM_MAXSCALE && short_forms) {
        L4 n;
        if (prescale4(load4(a), k, &n)) return div_short(n, a, b, dst, rem);
    }
    if (k > KEL_NUM_MAXSCALE || k < -KEL_NUM_MAXSCALE) return KEL_NUM_OVERFLOW;
    Mag ma, mb, n, d, q, r;
    if (!load(ma, a) || !load(mb, b)) return KEL_NUM_OVERFLOW;
    if (is_zero(mb)) return KEL_NUM_DIVZERO;
    const Mag *dividend = &ma, *divisor = &mb;  // pre-scaled only when k asks
    if (k > 0 && !is_zero(ma)) {
        kel__exctnume_mulmag(n, ma, pow10(k));
        dividend = &n;
    }
    if (k < 0) {
        kel__exctnume_mulmag(d, mb, pow10(-k));
        divisor = &d;
    }
    kel__exctnume_divmag(q, r, *dividend, *divisor);
    if (rem != nullptr) rem->len_bytes = is_zero(r) ? 0 : byte_count(r) + 1;
    if (is_zero(q)) {
        clear_bytes(dst);
        return KEL_NUM_OK;
    }
    if (!store(q, dst)) return KEL_NUM_OVERFLOW;
    set_sign(dst, negative(a) != negative(b), q);
    return fits_precision(q, dst->precision) ? KEL_NUM_OK : KEL_NUM_OVERFLOW;
}

KEL_API int32_t kel__exctnume_round(const kel_exctnume *src, int32_t newscale, kel_exctnume *dst) {
    Mag m;
    if (!load(m, src)) return KEL_NUM_OVERFLOW;
    const bool neg = negative(src);
    const int64_t dropped = int64_t(src->scale) - newscale;  // digits to drop
    Mag out;
    if (dropped <= 0) {
        out = m;
    } else if (dropped > KEL_NUM_MAXPREC) {
        out.n = 0;  // |m| < 10^78: the first dropped digit is 0 or beyond the value
    } else {
        const int32_t n = static_cast<int32_t>(dropped);
        Mag q, r, twice;
        kel__exctnume_divmag(q, r, m, pow10(n));
        kel__exctnume_addmag(twice, r, r);
        if (cmp(twice, pow10(n)) >= 0) {  // first dropped digit 5 or more
            Mag one;
            set_u64(one, 1);
            kel__exctnume_addmag(q, q, one);
        }
        if (is_zero(q))
            out.n = 0;
        else
            kel__exctnume_mulmag(out, q, pow10(n));
    }
    if (!store(out, dst)) return KEL_NUM_OVERFLOW;
    set_sign(dst, neg, out);
    return KEL_NUM_OK;
}

KEL_API int32_t kel__exctnume_ceilingfloor(const kel_exctnume *src, kel_exctnume *dst, int32_t ceiling) {
    Mag m, q, r;
    const bool neg = negative(src);
    const int32_t len = src->len_bytes, precision = src->precision, scale = src->scale;
    if (!load(m, src)) {
        m.n = 0;
    }
    if (scale > KEL_NUM_MAXPREC) {
        q.n = 0;
        r = m;
    } else {
        kel__exctnume_divmag(q, r, m, pow10(scale));
    }
    if (!is_zero(r) && (ceiling != 0) != neg) {
        Mag one;
        set_u64(one, 1);
        kel__exctnume_addmag(q, q, one);
    }
    dst->len_bytes = len;
    dst->precision = static_cast<uint8_t>(precision);
    dst->scale = 0;
    if (!store(q, dst)) clear_bytes(dst);  // cannot happen for a valid source
    set_sign(dst, neg, q);
    return KEL_NUM_OK;
}

}  // extern "C"
