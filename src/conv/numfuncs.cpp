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
// The operands are copied before the result is written, so the result may
// be either operand.  Every engine answer has its code here; an answer the
// operations do not expect is an overflow, never success.
//
// Nothing here allocates, keeps state or takes a lock.

#include <algorithm>
#include <cstring>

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

// The engine's descriptor of a stored value, at its own precision and scale.
kel_exctnume describe(kel_numeric &n) {
    kel_exctnume e{};
    e.len_bytes = keln_num_getlen(n.precision);
    e.precision = n.precision;
    e.scale = n.scale;
    e.data = n.array;
    return e;
}

// The result's form: writes it into the result and returns its descriptor.
// Operands far below 1 (scales well beyond their precisions) can make the
// rules ask for a precision below 1 for a product or a quotient: it is 1.
kel_exctnume result_form(kel_numeric *r, int32_t digits, int32_t precision, int32_t scale) {
    precision = std::max(1, precision);
    if (precision - digits < scale) scale = precision - digits;
    r->precision = uint8_t(precision);
    r->scale = uint8_t(scale);
    return describe(*r);
}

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

}  // namespace

// End of public API. Implementation details follow.

extern "C" {

KEL_API int32_t keln__numaddorsub(const kel_numeric *first, const kel_numeric *second, kel_numeric *result,
                                  int32_t flag) {
    KEL_REQUIRE_PTR(first);
    KEL_REQUIRE_PTR(second);
    KEL_REQUIRE_PTR(result);
    if (first == nullptr || second == nullptr || result == nullptr) return KEL_E_DOMAIN;
    KEL_REQUIRE(flag == 0 || flag == 1);
    if (flag != 0 && flag != 1) return KEL_E_DOMAIN;
    kel_numeric a = *first, b = *second;  // the result may be either
    if (!valid(a) || !valid(b)) return KEL_E_DOMAIN;
    if (a.precision != b.precision || a.scale != b.scale) {
        // A common form: the larger integer digits and the larger scale.
        const int32_t d = std::max(a.precision - a.scale, b.precision - b.scale);
        const int32_t s = std::max(a.scale, b.scale);
        const int32_t p = std::min(kMax, d + s);
        for (kel_numeric *x : {&a, &b}) {
            if (p <= x->precision && s <= x->scale) continue;
            kel_numeric t;
            const int32_t r = rescale(*x, p, s, &t);
            if (r != PV_SUCCEED) return r;
            *x = t;
        }
    }
    const int32_t d = std::min(kMax, std::max(a.precision - a.scale, b.precision - b.scale));
    const int32_t s = std::min<int32_t>(kMax, std::max(a.scale, b.scale));
    const int32_t p = std::min(kMax, d + s + 1);
    kel_exctnume r = result_form(result, d, p, s);
    const kel_exctnume ea = describe(a), eb = describe(b);
    return answer_code(kel__exctnume_addorsub(&ea, &eb, &r, uint32_t(flag)));
}

KEL_API int32_t keln_numadd(const kel_numeric *first, const kel_numeric *second, kel_numeric *result) {
    return keln__numaddorsub(first, second, result, 0);
}

KEL_API int32_t keln_numsub(const kel_numeric *first, const kel_numeric *second, kel_numeric *result) {
    return keln__numaddorsub(first, second, result, 1);
}

KEL_API int32_t keln_nummul(const kel_numeric *first, const kel_numeric *second, kel_numeric *result) {
    KEL_REQUIRE_PTR(first);
    KEL_REQUIRE_PTR(second);
    KEL_REQUIRE_PTR(result);
    if (first == nullptr || second == nullptr || result == nullptr) return KEL_E_DOMAIN;
    kel_numeric a = *first, b = *second;
    if (!valid(a) || !valid(b)) return KEL_E_DOMAIN;
    const int32_t d = std::min(kMax, (a.precision - a.scale) + (b.precision - b.scale) + 1);
    const int32_t s = std::min(kMax, a.scale + b.scale);
    kel_exctnume r = result_form(result, d, std::min(kMax, d + s), s);
    const kel_exctnume ea = describe(a), eb = describe(b);
    return answer_code(kel__exctnume_mul(&ea, &eb, &r));
}

KEL_API int32_t keln_numdivide(const kel_numeric *first, const kel_numeric *second, kel_numeric *result) {
    KEL_REQUIRE_PTR(first);
    KEL_REQUIRE_PTR(second);
    KEL_REQUIRE_PTR(result);
    if (first == nullptr || second == nullptr || result == nullptr) return KEL_E_DOMAIN;
    kel_numeric a = *first, b = *second;
    if (!valid(a) || !valid(b)) return KEL_E_DOMAIN;
    const int32_t d = std::min(kMax, a.precision - a.scale + b.scale);
    const int32_t s = std::min(kMax, std::max(6, b.scale + a.precision + 1));
    kel_exctnume r = result_form(result, d, std::min(kMax, d + s), s);
    const kel_exctnume ea = describe(a), eb = describe(b);
    return answer_code(kel__exctnume_div(&ea, &eb, &r, nullptr));
}

KEL_API int32_t keln_numcmp(const kel_numeric *first, const kel_numeric *second) {
    KEL_REQUIRE_PTR(first);
    KEL_REQUIRE_PTR(second);
    if (first == nullptr || second == nullptr) return 0;
    kel_numeric a = *first, b = *second;
    const kel_exctnume ea = describe(a), eb = describe(b);
    return kel__exctnume_cmp(&ea, &eb, 3);
}

}  // extern "C"
