// numfuncs.cpp - exact-numeric arithmetic for callers: add, subtract,
// multiply, divide and compare kel_numeric values.
//
// Each operation checks its operands (precision 1 to 77, scale 0 to 77),
// decides the result's precision p and scale s from theirs by the fixed
// rules below, writes them into the result's bytes 0 and 1 and lets the
// exact-numeric engine compute the value at that form, truncating towards
// zero.  With d the integer digits (p - s) of an operand:
//   add, subtract  d = max(d1, d2), s = max(s1, s2), p = d + s + 1
//   multiply       d = d1 + d2 + 1, s = s1 + s2, p = d + s
//   divide         d = p1 - s1 + s2, s = max(6, s2 + p1 + 1), p = d + s
// each capped at 77 (and the precision at least 1), the scale then cut to
// p - d where p - d is smaller.
//
// A result that is one of the operands is computed apart and stored after,
// so the result may be either operand.  Every engine answer has its code
// here; an answer the operations do not expect is an overflow, never
// success.
//
// Nothing here allocates, keeps state or takes a lock.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "engines/kel_nummag.h"
#include "kel_conv.h"
#include "kel_internal.h"
#include "kel_numeric.h"

KEL_SOURCE_PATH("generic\\src\\numfuncs")

namespace {

constexpr int32_t kMax = KEL_NUM_MAXPREC;

// The code of each engine answer (KEL_NUM_*, 0 to 6) in arithmetic: a
// shift beyond 77 places (2) is a result the form cannot hold.
constexpr int32_t kAnswerCode[] = {
    PV_SUCCEED,      // 0 KEL_NUM_OK
    KEL_E_OVERFLOW,  // 1 KEL_NUM_OVERFLOW
    KEL_E_OVERFLOW,  // 2 KEL_NUM_BADLEN: a shift beyond 77 places
    KEL_E_DIVZERO,   // 3 KEL_NUM_DIVZERO
    KEL_E_OVERFLOW,  // 4 not an answer of the arithmetic
    KEL_E_OVERFLOW,  // 5 KEL_NUM_UNDERFLOW: not an answer of the arithmetic
    KEL_E_OVERFLOW,  // 6 KEL_NUM_LOST: nonzero digits dropped
};

int32_t answer_code(int32_t answer) {
    if (answer < 0 || answer >= int32_t(std::size(kAnswerCode))) return KEL_E_OVERFLOW;
    return kAnswerCode[answer];
}

bool valid(const kel_numeric &n) {
    return n.precision >= 1 && n.precision <= kMax && n.scale <= KEL_NUM_MAXSCALE;
}

// The used length of a value of each precision 1 to 77, sign byte
// included: one byte more than 10^p - 1 needs.
struct LenTable {
    uint8_t len[kMax + 1];
};
consteval LenTable make_lens() {
    LenTable t{};
    uint64_t w[4] = {1, 0, 0, 0};  // 10^p, little-endian limbs (10^77 < 2^256)
    for (int32_t p = 1; p <= kMax; ++p) {
        unsigned __int128 carry = 0;
        for (uint64_t &limb : w) {
            const unsigned __int128 v = (unsigned __int128)limb * 10 + carry;
            limb = uint64_t(v);
            carry = v >> 64;
        }
        // 10^p - 1 has the bit length of 10^p, which is no power of two.
        int32_t top = 3;
        while (w[top] == 0) --top;
        int32_t bits = 64 * top;
        for (uint64_t v = w[top]; v != 0; v >>= 1) ++bits;
        t.len[p] = uint8_t(1 + (bits + 7) / 8);
    }
    return t;
}
constexpr LenTable kLens = make_lens();

// The engine's descriptor of a stored value, at its own precision and
// scale (1 to 77, checked by the caller).  Only the fields the engine
// reads are set.
void describe(kel_exctnume *e, const kel_numeric &n) {
    e->len_bytes = kLens.len[n.precision];
    e->precision = n.precision;
    e->scale = n.scale;
    e->data = const_cast<uint8_t *>(n.array);  // the engine only reads operands
}

// The result's form: writes it into the result.
// Operands far below 1 (scales well beyond their precisions) can make the
// rules ask for a precision below 1 for a product or a quotient: it is 1.
constexpr void set_form(kel_numeric *r, int32_t digits, int32_t precision, int32_t scale) {
    precision = std::max(1, precision);
    if (precision - digits < scale) scale = precision - digits;
    r->precision = uint8_t(precision);
    r->scale = uint8_t(scale);
}

// The magnitude bytes of a stored value of each precision.
constexpr int32_t mag_bytes(int32_t precision) { return kLens.len[precision] - 1; }

// `from` brought to precision p and scale s by the conversion's rescaling
// rule; its code.
int32_t rescale(const kel_numeric &from, int32_t p, int32_t s, kel_numeric *to) {
    kel_context ctx{};
    kel_datafmt src_fmt{}, dst_fmt{};
    src_fmt.datatype = 16;
    dst_fmt.datatype = 16;
    dst_fmt.precision = p;
    dst_fmt.scale = s;
    int32_t result_len = 0;
    return keln_numtonum(&ctx, &src_fmt, &from, &dst_fmt, to, &result_len);
}

bool args_present(const kel_numeric *first, const kel_numeric *second, const kel_numeric *result) {
    KEL_REQUIRE_PTR(first);
    KEL_REQUIRE_PTR(second);
    KEL_REQUIRE_PTR(result);
    return first != nullptr && second != nullptr && result != nullptr;
}

// The bodies below take valid operands and a result apart from both.

// Operands of one form, the result's form written.
[[gnu::noinline]] int32_t add_described(const kel_numeric &a, const kel_numeric &b, kel_numeric *result,
                                        uint32_t flag) {
    kel_exctnume ea, eb, er;
    describe(&ea, a);
    describe(&eb, b);
    describe(&er, *result);
    return answer_code(kel__exctnume_addorsub(&ea, &eb, &er, flag));
}

// Operands of one form.  The sum keeps their scale, so it goes straight
// to the engine's core on the stored bytes.
[[gnu::always_inline]] inline int32_t add_same_form(const kel_numeric &a, const kel_numeric &b, kel_numeric *result,
                                                    uint32_t flag) {
    const int32_t d = std::min(kMax, a.precision - a.scale);
    const int32_t s = a.scale;
    const int32_t n = mag_bytes(a.precision);
    set_form(result, d, std::min(kMax, d + s + 1), s);
    if (result->scale != s) [[unlikely]]
        return add_described(a, b, result, flag);
    return answer_code(kel::num::addorsub_one_form(a.array, b.array, result->array, n, mag_bytes(result->precision),
                                                   result->precision, flag));
}

// Operands of two forms: both brought to a common one first, the larger
// integer digits and the larger scale (-101 when one does not fit it).
[[gnu::noinline]] int32_t add_two_forms(const kel_numeric &a, const kel_numeric &b, kel_numeric *result,
                                        uint32_t flag) {
    const int32_t d = std::max(a.precision - a.scale, b.precision - b.scale);
    const int32_t s = std::max(a.scale, b.scale);
    const int32_t p = std::min(kMax, d + s);
    kel_numeric ra, rb;
    const kel_numeric *x = &a, *y = &b;
    if (p > a.precision || s > a.scale) {
        const int32_t r = rescale(a, p, s, &ra);
        if (r != PV_SUCCEED) return r;
        x = &ra;
    }
    if (p > b.precision || s > b.scale) {
        const int32_t r = rescale(b, p, s, &rb);
        if (r != PV_SUCCEED) return r;
        y = &rb;
    }
    return add_same_form(*x, *y, result, flag);
}

int32_t add_body(const kel_numeric &a, const kel_numeric &b, kel_numeric *result, uint32_t flag) {
    if (a.precision != b.precision || a.scale != b.scale) [[unlikely]]
        return add_two_forms(a, b, result, flag);
    return add_same_form(a, b, result, flag);
}

// A product whose scale the result's form cuts, the form written.  The
// engine brings a product down at most 77 places at once; a product of two
// scales summing to more than 77 above the result's (0.1 x 0.1 at scale 77
// each: scale 154 cut to 76) is brought down in two steps, 77 places into
// a full-size temporary and the rest into the result, both truncating.
// Nonzero digits dropped by either step are lost digits (-101).
[[gnu::noinline]] int32_t mul_described(const kel_numeric &a, const kel_numeric &b, kel_numeric *result) {
    kel_exctnume ea, eb, er;
    describe(&ea, a);
    describe(&eb, b);
    describe(&er, *result);
    const int32_t cut = int32_t(a.scale) + b.scale - result->scale;  // [-77, 154]
    if (cut <= KEL_NUM_MAXSCALE) return answer_code(kel__exctnume_mul(&ea, &eb, &er));
    // The product over 10^77 is below 10^77 (two factors below 10^77 each).
    uint8_t work[KEL_NUM_MAXLEN];
    kel_exctnume ew{};
    ew.len_bytes = KEL_NUM_MAXLEN;
    ew.precision = kMax;
    ew.scale = uint8_t(a.scale + b.scale - KEL_NUM_MAXSCALE);
    ew.data = work;
    const int32_t first = kel__exctnume_mul(&ea, &eb, &ew);
    if (first != KEL_NUM_OK) return answer_code(first);
    return answer_code(kel__exctnume_scale(&ew, &er, int32_t(result->scale) - ew.scale, 0));
}

// A product at its own scale (the usual case) goes straight to the
// engine's core on the stored bytes.
int32_t mul_body(const kel_numeric &a, const kel_numeric &b, kel_numeric *result, uint32_t) {
    const int32_t d = std::min(kMax, (a.precision - a.scale) + (b.precision - b.scale) + 1);
    const int32_t s = std::min(kMax, a.scale + b.scale);
    const int32_t na = mag_bytes(a.precision), nb = mag_bytes(b.precision), product_scale = a.scale + b.scale;
    set_form(result, d, std::min(kMax, d + s), s);
    if (result->scale != product_scale) [[unlikely]]
        return mul_described(a, b, result);
    return answer_code(kel::num::mul_stored(a.array, na, b.array, nb, result->array, mag_bytes(result->precision),
                                            result->precision));
}

// The quotient's form: writes it into the result.
void quotient_form(const kel_numeric &a, const kel_numeric &b, kel_numeric *result) {
    const int32_t d = std::min(kMax, a.precision - a.scale + b.scale);
    const int32_t s = std::min(kMax, std::max(6, b.scale + a.precision + 1));
    set_form(result, d, std::min(kMax, d + s), s);
}

// A quotient, the form written, by the engine on descriptors.
[[gnu::noinline]] int32_t div_described(const kel_numeric &a, const kel_numeric &b, kel_numeric *result) {
    kel_exctnume ea, eb, er;
    describe(&ea, a);
    describe(&eb, b);
    describe(&er, *result);
    return answer_code(kel__exctnume_div(&ea, &eb, &er, nullptr));
}

int32_t div_body(const kel_numeric &a, const kel_numeric &b, kel_numeric *result, uint32_t) {
    quotient_form(a, b, result);
    return div_described(a, b, result);
}

using Body = int32_t (*)(const kel_numeric &, const kel_numeric &, kel_numeric *, uint32_t);

// A result that is one of the operands: computed into a copy of it (whose
// bytes the operation does not write stay as they were), then stored.
[[gnu::noinline]] int32_t into_operand(Body body, const kel_numeric &a, const kel_numeric &b, kel_numeric *result,
                                       uint32_t flag) {
    kel_numeric out = *result;
    const int32_t code = body(a, b, &out, flag);
    *result = out;
    return code;
}

// The checks every operation makes, then its body.
template <Body B>
int32_t operate(const kel_numeric *first, const kel_numeric *second, kel_numeric *result, uint32_t flag) {
    if (!args_present(first, second, result)) return KEL_E_DOMAIN;
    if (!valid(*first) || !valid(*second)) return KEL_E_DOMAIN;
    if (result == first || result == second) [[unlikely]]
        return into_operand(B, *first, *second, result, flag);
    return B(*first, *second, result, flag);
}

// ---- Fast entries ------------------------------------------------------
// The usual call, two valid operands and a result apart from both, goes
// from the exported routine straight to the engine's cores, inlined here
// with the lengths the forms give; every other call takes operate() above.
// Both give the same codes and bytes.

// True when the call needs none of operate()'s reports or copies.
[[gnu::always_inline]] inline bool plain_call(const kel_numeric *first, const kel_numeric *second,
                                              const kel_numeric *result) {
    return first != nullptr && second != nullptr && result != nullptr && result != first && result != second &&
           valid(*first) && valid(*second);
}

// The precision and scale bytes of a value, as one number.
static_assert(offsetof(kel_numeric, precision) == 0 && offsetof(kel_numeric, scale) == 1);
[[gnu::always_inline]] inline uint16_t form_of(const kel_numeric *n) {
    uint16_t f;
    std::memcpy(&f, n, sizeof f);
    return f;
}

// operate() kept out of line, so that the fast entries save no registers.
template <Body B>
[[gnu::noinline]] int32_t operate_apart(const kel_numeric *first, const kel_numeric *second, kel_numeric *result,
                                        uint32_t flag) {
    return operate<B>(first, second, result, flag);
}

// A sum of operands of one form has the precision min(77, p + 1) and their
// scale: the rule's cut of the scale never applies to it.
consteval bool sum_keeps_scale() {
    for (int32_t p = 1; p <= kMax; ++p)
        for (int32_t s = 0; s <= KEL_NUM_MAXSCALE; ++s) {
            const int32_t d = std::min(kMax, p - s);
            const int32_t rp = std::max(1, std::min(kMax, d + s + 1));
            if (rp != std::min(kMax, p + 1) || rp - d < s) return false;
        }
    return true;
}
static_assert(sum_keeps_scale());

// add_same_form for operands of precision kP: every length is a constant.
template <int32_t kP>
int32_t add_precision(const kel_numeric &a, const kel_numeric &b, kel_numeric *result, uint32_t flag) {
    constexpr int32_t kSumPrecision = std::min(kMax, kP + 1);
    result->precision = uint8_t(kSumPrecision);
    result->scale = a.scale;
    return answer_code(kel::num::addorsub_core(a.array, mag_bytes(kP), b.array, mag_bytes(kP), result->array,
                                               mag_bytes(kSumPrecision), kSumPrecision, flag));
}

using FormBody = int32_t (*)(const kel_numeric &, const kel_numeric &, kel_numeric *, uint32_t);
template <int32_t... kI>
consteval std::array<FormBody, kMax + 1> make_add_precisions(std::integer_sequence<int32_t, kI...>) {
    return {nullptr, &add_precision<kI + 1>...};
}
constexpr std::array<FormBody, kMax + 1> kAddPrecision =
    make_add_precisions(std::make_integer_sequence<int32_t, kMax>{});

[[gnu::always_inline]] inline int32_t add_entry(const kel_numeric *first, const kel_numeric *second,
                                                kel_numeric *result, uint32_t flag) {
    // Operands of one form: the first one's check is the second one's.
    if (first != nullptr && second != nullptr && result != nullptr && result != first && result != second &&
        form_of(first) == form_of(second) && valid(*first)) [[likely]]
        return kAddPrecision[first->precision](*first, *second, result, flag);
    return operate_apart<add_body>(first, second, result, flag);
}

// The form mul_body gives a product depends only on the sums P = p1 + p2 +
// 1 and S = s1 + s2: it keeps the product's own scale S exactly when S is
// 0 or neither P nor S is beyond 77, and then has the precision
// min(77, P).  Every other product is cut to a smaller scale.
consteval bool product_form_rule() {
    for (int32_t sum_p = 3; sum_p <= 2 * kMax + 1; ++sum_p)
        for (int32_t sum_s = 0; sum_s <= 2 * KEL_NUM_MAXSCALE; ++sum_s) {
            kel_numeric r{};
            const int32_t d = std::min(kMax, sum_p - sum_s);  // (p1 - s1) + (p2 - s2) + 1
            const int32_t s = std::min(kMax, sum_s);
            set_form(&r, d, std::min(kMax, d + s), s);
            const bool own_scale = sum_s == 0 || std::max(sum_p, sum_s) <= kMax;
            if ((r.scale == sum_s) != own_scale || (own_scale && r.precision != std::min(kMax, sum_p))) return false;
        }
    return true;
}
static_assert(product_form_rule());

// A product at its own scale, the result's form written, of operands whose
// stored lengths have kLa and kLb limbs: mul_limbs where the full product
// has at most five limbs, mul_stored for the rest.  kFull: the result is
// of the full 33-byte form (precisions 75 to 77).
template <int32_t kLa, int32_t kLb, bool kFull>
int32_t mul_of_limbs(const kel_numeric &a, const kel_numeric &b, kel_numeric *result) {
    const int32_t na = mag_bytes(a.precision), nb = mag_bytes(b.precision), precision = result->precision;
    int32_t answer;
    if constexpr (kLa + kLb <= kel::num::kLoadLimbs + 1)
        answer = kel::num::mul_limbs<kLa, kLb, kFull>(a.array, na, b.array, nb, result->array,
                                                       mag_bytes(precision), precision);
    else
        answer = kel::num::mul_stored(a.array, na, b.array, nb, result->array, mag_bytes(precision), precision);
    return answer_code(answer);
}

// Index 16 kFull + 4 (kLa - 1) + (kLb - 1): a full result or not, then the
// first operand's limbs, then the second's.
using MulLimbs = int32_t (*)(const kel_numeric &, const kel_numeric &, kel_numeric *);
template <int32_t... kI>
consteval std::array<MulLimbs, 32> make_mul_limbs(std::integer_sequence<int32_t, kI...>) {
    return {&mul_of_limbs<((kI >> 2) & 3) + 1, (kI & 3) + 1, (kI >> 4) != 0>...};
}
constexpr std::array<MulLimbs, 32> kMulLimbs = make_mul_limbs(std::make_integer_sequence<int32_t, 32>{});

// The parts of that index for each precision: as the first operand, as
// the second and as the result.
struct MulIndexTable {
    uint8_t first[kMax + 1], second[kMax + 1], result[kMax + 1];
};
consteval MulIndexTable make_mul_index() {
    MulIndexTable t{};
    for (int32_t p = 1; p <= kMax; ++p) {
        const int32_t limbs = kel::num::stored_limbs(mag_bytes(p));
        t.first[p] = uint8_t(4 * (limbs - 1));
        t.second[p] = uint8_t(limbs - 1);
        t.result[p] = mag_bytes(p) == kel::num::kFullBytes ? 16 : 0;
    }
    return t;
}
constexpr MulIndexTable kMulIndex = make_mul_index();

[[gnu::always_inline]] inline int32_t mul_entry(const kel_numeric *first, const kel_numeric *second,
                                                kel_numeric *result) {
    if (plain_call(first, second, result)) [[likely]] {
        const int32_t pa = first->precision, pb = second->precision;
        const int32_t sum_p = pa + pb + 1, sum_s = first->scale + second->scale;
        if (sum_s == 0 || std::max(sum_p, sum_s) <= kMax) [[likely]] {
            const int32_t precision = std::min(kMax, sum_p);
            const MulLimbs mul = kMulLimbs[kMulIndex.result[precision] + kMulIndex.first[pa] + kMulIndex.second[pb]];
            result->precision = uint8_t(precision);
            result->scale = uint8_t(sum_s);
            return mul(*first, *second, result);
        }
    }
    return operate_apart<mul_body>(first, second, result, 0);
}

// A quotient whose dividend, pre-scaled by 10^k (k from 0 to 77) for the
// result's scale, stays within four limbs (38 digits at scale 39 and the
// like) runs the engine's four-limb division inline; the rest goes to the
// engine on descriptors, which takes its general path there.
[[gnu::always_inline]] inline int32_t div_entry(const kel_numeric *first, const kel_numeric *second,
                                                kel_numeric *result) {
    if (plain_call(first, second, result)) [[likely]] {
        quotient_form(*first, *second, result);
        const int32_t precision = result->precision;
        const int32_t k = int32_t(result->scale) - first->scale + second->scale;
        if (k >= 0 && k <= KEL_NUM_MAXSCALE) [[likely]] {
            kel::num::L4 x = kel::num::load4(first->array + 1, mag_bytes(first->precision));
            if (k == 0 || kel::num::prescale4(x, k, &x)) [[likely]] {
                kel::num::L4 rem;
                const bool neg = (first->array[0] != 0) != (second->array[0] != 0);
                return answer_code(kel::num::div_short_core(x, neg, second->array, mag_bytes(second->precision),
                                                            result->array, mag_bytes(precision), precision, &rem));
            }
        }
        return div_described(*first, *second, result);
    }
    return operate_apart<div_body>(first, second, result, 0);
}

}  // namespace

extern "C" {

KEL_API int32_t keln__numaddorsub(const kel_numeric *first, const kel_numeric *second, kel_numeric *result,
                                  int32_t flag) {
    KEL_REQUIRE(flag == 0 || flag == 1);
    if (flag != 0 && flag != 1) return KEL_E_DOMAIN;
    return add_entry(first, second, result, uint32_t(flag));
}

KEL_API int32_t keln_numadd(const kel_numeric *first, const kel_numeric *second, kel_numeric *result) {
    return add_entry(first, second, result, 0);
}

KEL_API int32_t keln_numsub(const kel_numeric *first, const kel_numeric *second, kel_numeric *result) {
    return add_entry(first, second, result, 1);
}

KEL_API int32_t keln_nummul(const kel_numeric *first, const kel_numeric *second, kel_numeric *result) {
    return mul_entry(first, second, result);
}

KEL_API int32_t keln_numdivide(const kel_numeric *first, const kel_numeric *second, kel_numeric *result) {
    return div_entry(first, second, result);
}

KEL_API int32_t keln_numcmp(const kel_numeric *first, const kel_numeric *second) {
    KEL_REQUIRE_PTR(first);
    KEL_REQUIRE_PTR(second);
    if (first == nullptr || second == nullptr) return 0;
    // A precision outside 1 to 77 is a broken invariant here.
    if (keln_num_getlen(first->precision) == 0 || keln_num_getlen(second->precision) == 0) return 0;
    kel_exctnume ea, eb;
    describe(&ea, *first);
    describe(&eb, *second);
    return kel__exctnume_cmp(&ea, &eb, 3);
}

}  // extern "C"
