// bc_intl.cpp - the frame of the no-bounds conversions: the raw copies
// kelnb_anytofixed and kelnb_anytovar, the finishers of fixed and text
// results, and the refusal of character-set conversion.
//
// The family's value record is the exact-numeric engine's descriptor
// (kel_exctnume): an exact numeric passes to the engine as it stands.  The
// members trust their caller for every pointer and datatype; what they do
// guard is the room: a length that sizes a copy or a fill never counts
// below 0, and nothing is written at or beyond the maximum length of a
// variable-length destination.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\bc_intl")

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kel_nobounds.h"
#include "legacy/kelnb_frame.h"

// The records' layouts are the callers': pinned here.
static_assert(sizeof(kelnb_value) == 40);
static_assert(offsetof(kelnb_value, len_bytes) == 0);
static_assert(offsetof(kelnb_value, token) == 4);
static_assert(offsetof(kelnb_value, maxlen_bytes) == 8);
static_assert(offsetof(kelnb_value, precision) == 12);
static_assert(offsetof(kelnb_value, scale) == 13);
static_assert(offsetof(kelnb_value, user) == 16);
static_assert(offsetof(kelnb_value, charset) == 24);
static_assert(offsetof(kelnb_value, data) == 32);
static_assert(sizeof(kelnb_conv_ctx) == 64);
static_assert(offsetof(kelnb_conv_ctx, flags) == 16);
static_assert(offsetof(kelnb_conv_ctx, style) == 20);
static_assert(offsetof(kelnb_conv_ctx, options) == 24);
static_assert(offsetof(kelnb_conv_ctx, months) == 32);
static_assert(offsetof(kelnb_conv_ctx, short_months) == 40);
static_assert(offsetof(kelnb_conv_ctx, date_order) == 48);
static_assert(offsetof(kelnb_conv_ctx, attr) == 56);

namespace {

// Datatype tokens whose raw copies are checked as floats.
constexpr uint8_t kTokenFlt4 = 0x3B;
constexpr uint8_t kTokenFlt8 = 0x3E;

// The raw copy both copies share: min(source length, room) bytes, never
// fewer than 0.  Returns the count.
int32_t copy_raw(const kelnb_value *src, kelnb_value *dst) {
    const int32_t n = std::max(0, std::min(src->len_bytes, dst->maxlen_bytes));
    dst->len_bytes = n;
    if (n > 0) std::memcpy(dst->data, src->data, size_t(n));
    return n;
}

template <class F>
bool finite_at(const uint8_t *p) {
    F f;
    std::memcpy(&f, p, sizeof f);
    return std::isfinite(f);
}

// Fills [from, to) of the data with `byte`; nothing for an empty range.
void fill(kelnb_value *dst, int32_t from, int32_t to, int byte) {
    if (to > from) std::memset(dst->data + from, byte, size_t(to - from));
}

}  // namespace

extern "C" {

KEL_API int32_t kelnb_anytofixed(const kelnb_conv_ctx *ctx, const kelnb_value *src, kelnb_value *dst) {
    const int32_t n = copy_raw(src, dst);
    if (n < src->len_bytes) return KEL_E_TRUNCATED;
    const int32_t code = kelnb__fixed_result_finish(ctx, dst);
    // Only a whole float is tested: a shorter copy holds none.
    if (dst->token == kTokenFlt4 && n >= 4 && !finite_at<float>(dst->data)) return KEL_E_DOMAIN;
    if (dst->token == kTokenFlt8 && n >= 8 && !finite_at<double>(dst->data)) return KEL_E_DOMAIN;
    return code;
}

KEL_API int32_t kelnb_anytovar(const kelnb_conv_ctx *, const kelnb_value *src, kelnb_value *dst) {
    return copy_raw(src, dst) < src->len_bytes ? KEL_E_TRUNCATED : PV_SUCCEED;
}

}  // extern "C"

int32_t kelnb__fixed_result_finish(const kelnb_conv_ctx *ctx, kelnb_value *dst) {
    const int32_t m = dst->maxlen_bytes;
    const int32_t n = std::max(0, dst->len_bytes);
    if (m <= n) return PV_SUCCEED;
    if ((ctx->flags & KELNB_FMT_PADZERO) != 0) {
        fill(dst, n, m, 0);
    } else if ((ctx->flags & KELNB_FMT_PADBLANK) != 0) {
        fill(dst, n, m, ' ');
    } else {
        return PV_SUCCEED;
    }
    dst->len_bytes = m;
    return PV_SUCCEED;
}

int32_t kelnb__char_result_finish(const kelnb_conv_ctx *ctx, kelnb_value *dst) {
    const uint32_t f = ctx->flags;
    const int32_t m = dst->maxlen_bytes;
    const int32_t n = std::max(0, dst->len_bytes);
    const bool term = (f & KELNB_FMT_NULLTERM) != 0;
    if (m < n || (term && m == n)) return KEL_E_OVERFLOW;
    if ((f & KELNB_FMT_PADZERO) != 0) {
        // The zero bytes terminate the text too.
        if ((f & KELNB_FMT_PADBLANK) != 0) return KEL_E_PADFLAGS;
        if (m > n) {
            fill(dst, n, m, 0);
            dst->len_bytes = m;
        }
        return PV_SUCCEED;
    }
    if ((f & KELNB_FMT_PADBLANK) != 0) {
        const bool right = (f & KELNB_FMT_RIGHT) != 0;
        if (right && term) return KEL_E_PADFLAGS;
        if (m > n) {
            // Right-aligned, the text already stands in the last n bytes.
            right ? fill(dst, 0, m - n, ' ') : fill(dst, n, m, ' ');
            if (term) dst->data[m - 1] = 0;
            dst->len_bytes = m;
        }
        return PV_SUCCEED;
    }
    if (term) {
        dst->data[n] = 0;
        dst->len_bytes = n + 1;
    }
    return PV_SUCCEED;
}

int32_t kelnb__intl_convert(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *) {
    kel_bomb(kSourcePath, __LINE__);
    return KEL_E_NOCHARCONV;
}
