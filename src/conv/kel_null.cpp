// kel_null.cpp - null substitution: per context, the value that stands for
// a database null in a destination of each datatype.
//
// Built-in datatypes 0 to 39 have one row each in ctx->null_rows (40 rows,
// ctx->null_row_count); every row owns an allocated copy of its value (at
// least one byte, even for an empty value) and a kind that says how
// kel_null_get finishes a copy.  The caller's datatypes (40 and above) are
// a singly linked list at ctx->null_user_types, newest first, at most one
// entry a datatype.
//
// Every replacement allocates the new value before it frees the old one,
// so a failed allocation leaves the row or entry as it was.  A failed
// kel_null_init frees everything it made.  Copies out of a row never read
// past the row's value and never write past the caller's buffer.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "conv/kel_finish.h"
#include "kel_conv.h"
#include "kel_intl.h"
#include "kel_dtype.h"
#include "kel_internal.h"
#include "kel_locator.h"
#include "kel_null.h"
#include "kel_numeric.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_null")

namespace {

// The null locator: a valid, empty locator record (the magic word, every
// other field zero).
constexpr int32_t kLocatorNullBytes = int32_t(sizeof(kel_locator));

// What a default value holds beyond zero bytes.
enum class Image { Zero, Numeric, Locator };

struct NullDefault {
    int32_t length;  // bytes of the value
    int32_t kind;    // KEL_NULL_KIND_*
    Image image;
};

constexpr int32_t C = KEL_NULL_KIND_CHAR, B = KEL_NULL_KIND_BIN, F = KEL_NULL_KIND_FIXED,
                  U = KEL_NULL_KIND_UNICHAR;

// The built-in rows, by datatype.  UTF-16 (25, 29) has the empty value.
constexpr std::array<NullDefault, 40> kNullDefaults = {{
    {0, C, Image::Zero},     // 0 char
    {0, B, Image::Zero},     // 1 bin
    {0, C, Image::Zero},     // 2
    {0, B, Image::Zero},     // 3
    {0, C, Image::Zero},     // 4 text
    {0, B, Image::Zero},     // 5 image
    {1, F, Image::Zero},     // 6 i1
    {2, F, Image::Zero},     // 7 i2
    {4, F, Image::Zero},     // 8 i4
    {4, F, Image::Zero},     // 9 flt4
    {8, F, Image::Zero},     // 10 flt8
    {1, F, Image::Zero},     // 11 bit
    {8, F, Image::Zero},     // 12 datetime
    {8, F, Image::Zero},     // 13 date4 (eight bytes)
    {8, F, Image::Zero},     // 14 money
    {8, F, Image::Zero},     // 15 mny4 (eight bytes)
    {35, F, Image::Numeric}, // 16 num
    {35, F, Image::Numeric}, // 17 num
    {258, F, Image::Zero},   // 18 varchar
    {258, F, Image::Zero},   // 19 varbin
    {8, F, Image::Zero},     // 20 i8
    {0, C, Image::Zero},     // 21
    {0, C, Image::Zero},     // 22
    {4, F, Image::Zero},     // 23 void
    {2, F, Image::Zero},     // 24
    {0, U, Image::Zero},     // 25 unichar
    {4, F, Image::Zero},     // 26
    {4, F, Image::Zero},     // 27 datea
    {4, F, Image::Zero},     // 28 timea
    {0, U, Image::Zero},     // 29 unichar
    {8, F, Image::Zero},     // 30 i8
    {2, F, Image::Zero},     // 31 ui2
    {4, F, Image::Zero},     // 32 ui4
    {8, F, Image::Zero},     // 33 ui8
    {0, C, Image::Zero},     // 34
    {8, F, Image::Zero},     // 35 bigdatetime
    {8, F, Image::Zero},     // 36 bigtime
    {kLocatorNullBytes, F, Image::Locator},  // 37 text locator
    {kLocatorNullBytes, F, Image::Locator},  // 38 image locator
    {kLocatorNullBytes, F, Image::Locator},  // 39 unitext locator
}};

constexpr bool is_numeric(kel_datatype t) { return t == 16 || t == 17; }

// A new block holding the default value of a datatype, or null.
void *default_value(kel_datatype t) {
    const NullDefault &d = kNullDefaults[size_t(t)];
    auto *v = static_cast<uint8_t *>(keln_malloc(size_t(std::max(d.length, 1))));
    if (v == nullptr) return nullptr;
    std::memset(v, 0, size_t(std::max(d.length, 1)));
    if (d.image == Image::Numeric) v[0] = 18;  // precision 18, scale 0
    if (d.image == Image::Locator) {
        const int32_t magic = KEL_LOCATOR_MAGIC;
        std::memcpy(v + offsetof(kel_locator, magic), &magic, sizeof magic);
    }
    return v;
}

// A new copy of `length` bytes (at least one byte allocated), or null.
void *copy_value(const void *value, int32_t length) {
    void *v = keln_malloc(size_t(std::max(length, 1)));
    if (v == nullptr) return nullptr;
    if (length > 0)
        std::memcpy(v, value, size_t(length));
    else
        *static_cast<uint8_t *>(v) = 0;
    return v;
}

bool have_rows(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx->null_rows);
    return ctx->null_rows != nullptr;
}

void free_rows(kel_nullsub_row *rows, int32_t count) {
    for (int32_t i = 0; i < count; ++i) keln_free(rows[i].value);
    keln_free(rows);
}

}  // namespace

// End of public API. Implementation details follow.

extern "C" {

KEL_API int32_t kel_null_init(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_MEM_ERROR;
    auto *rows = static_cast<kel_nullsub_row *>(keln_malloc(sizeof(kel_nullsub_row) * kNullDefaults.size()));
    if (rows == nullptr) return PV_MEM_ERROR;
    std::memset(rows, 0, sizeof(kel_nullsub_row) * kNullDefaults.size());
    for (int32_t t = 0; t < int32_t(kNullDefaults.size()); ++t) {
        rows[t].value = default_value(t);
        if (rows[t].value == nullptr) {
            free_rows(rows, t);
            return PV_MEM_ERROR;
        }
        rows[t].length = kNullDefaults[size_t(t)].length;
        rows[t].kind = kNullDefaults[size_t(t)].kind;
    }
    ctx->null_rows = rows;
    ctx->null_row_count = int32_t(kNullDefaults.size());
    ctx->null_user_types = nullptr;
    return PV_SUCCEED;
}

KEL_API int32_t kel_null_free(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_SUCCEED;
    if (ctx->null_rows != nullptr) free_rows(ctx->null_rows, ctx->null_row_count);
    ctx->null_rows = nullptr;
    ctx->null_row_count = 0;
    return kel__null_free_user(ctx);
}

KEL_API int32_t kel_null_get(kel_context *ctx, const kel_datafmt *fmt, void *buf, int32_t buf_len,
                             int32_t *result_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(buf);
    KEL_REQUIRE_PTR(result_len);
    KEL_REQUIRE_PTR(fmt);
    if (ctx == nullptr || buf == nullptr || result_len == nullptr || fmt == nullptr) return KEL_E_DOMAIN;
    const kel_datatype t = fmt->datatype;
    KEL_REQUIRE(t >= 0);
    KEL_REQUIRE(buf_len >= 0);
    if (t < 0 || buf_len < 0) return KEL_E_DOMAIN;
    auto *out = static_cast<uint8_t *>(buf);

    if (t >= KEL_CONV_DIM) {
        const kel_nullsub_user *u = kel__null_get_user(ctx, t);
        if (u == nullptr) {
            *result_len = 0;
            return PV_SUCCEED;
        }
        const int32_t m = std::min(u->length, buf_len);
        if (m > 0) std::memcpy(out, u->value, size_t(m));
        if (m == buf_len) {
            *result_len = m;
            return KEL_E_OVERFLOW;
        }
        out[m] = 0;
        *result_len = m + 1;
        return PV_SUCCEED;
    }

    if (!have_rows(ctx)) return KEL_E_DOMAIN;
    const kel_nullsub_row &row = ctx->null_rows[t];
    int32_t r = std::min(buf_len, row.length);
    if (is_numeric(t)) {
        if (buf_len < 2) return KEL_E_OVERFLOW;  // no room for precision and scale
        if (fmt->precision >= 1 && fmt->precision <= KEL_NUM_MAXPREC) {
            const int32_t need = kelb_get_Prec_To_Len(fmt->precision) + 2;
            r = std::min(buf_len, need);
        }
    }
    const int32_t have = std::min(r, row.length);
    if (have > 0) std::memcpy(out, row.value, size_t(have));
    if (r > have) std::memset(out + have, 0, size_t(r - have));
    *result_len = r;

    // The finishers work within the caller's buffer.
    kel_datafmt within = *fmt;
    within.maxlength = std::min(fmt->maxlength, buf_len);
    switch (row.kind) {
    case KEL_NULL_KIND_CHAR: {
        // A terminator in a full room goes before the character it would cut.
        const bool has_locale = fmt->locale != nullptr || ctx->default_locale != nullptr;
        const kel_char_attrib *attr = has_locale ? kel_intl_charattr(ctx, fmt) : nullptr;
        return kel::finish::char_result(r, &within, out, result_len, attr, kel::finish::kNoQuote);
    }
    case KEL_NULL_KIND_BIN: return kel__bin_result_pad(r, &within, out, result_len);
    case KEL_NULL_KIND_UNICHAR: return kel__unichar_result_finish(r, &within, out, result_len);
    default: break;
    }
    if (is_numeric(t)) {
        out[0] = static_cast<uint8_t>(fmt->precision & 0xFF);
        out[1] = static_cast<uint8_t>(fmt->scale & 0xFF);
    }
    return PV_SUCCEED;
}

KEL_API int32_t kel_null_set(kel_context *ctx, kel_datatype datatype, const void *value, int32_t length) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(value);
    if (ctx == nullptr || value == nullptr) return KEL_E_SYNTAX;
    KEL_REQUIRE(length >= 0);
    if (length < 0) return KEL_E_SYNTAX;
    KEL_REQUIRE(datatype >= 0);
    if (datatype < 0) return KEL_E_SYNTAX;
    if (datatype >= KEL_CONV_DIM) return kel__null_set_user(ctx, datatype, value, length);
    if (!have_rows(ctx)) return KEL_E_SYNTAX;
    void *copy = copy_value(value, length);
    if (copy == nullptr) return PV_MEM_ERROR;
    kel_nullsub_row &row = ctx->null_rows[datatype];
    keln_free(row.value);
    row.value = copy;
    row.length = length;
    return PV_SUCCEED;
}

KEL_API int32_t kel_null_reinstall(kel_context *ctx, kel_datatype datatype) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return KEL_E_SYNTAX;
    KEL_REQUIRE(datatype >= 0);
    if (datatype < 0) return KEL_E_SYNTAX;
    if (datatype >= KEL_CONV_DIM) return kel__null_remove_user(ctx, datatype);
    if (!have_rows(ctx)) return KEL_E_SYNTAX;
    void *value = default_value(datatype);
    if (value == nullptr) return PV_MEM_ERROR;
    kel_nullsub_row &row = ctx->null_rows[datatype];
    keln_free(row.value);
    row.value = value;
    row.length = kNullDefaults[size_t(datatype)].length;
    row.kind = kNullDefaults[size_t(datatype)].kind;
    return PV_SUCCEED;
}

KEL_API int32_t kel__conv_void_to_any(kel_context *ctx, const kel_datafmt *, const void *,
                                      const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) {
    KEL_REQUIRE_PTR(dst_fmt);
    if (dst_fmt == nullptr) return KEL_E_DOMAIN;
    return kel_null_get(ctx, dst_fmt, dst, keln_typelen(dst_fmt->datatype, dst_fmt->maxlength), result_len);
}

KEL_API int32_t kel__conv_void_to_void(kel_context *, const kel_datafmt *, const void *, const kel_datafmt *,
                                       void *, int32_t *) {
    return PV_SUCCEED;
}

// ---- Caller datatypes ---------------------------------------------------

KEL_API kel_nullsub_user *kel__null_get_user(kel_context *ctx, kel_datatype datatype) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return nullptr;
    for (kel_nullsub_user *u = ctx->null_user_types; u != nullptr; u = u->next)
        if (u->datatype == datatype) return u;
    return nullptr;
}

KEL_API int32_t kel__null_set_user(kel_context *ctx, kel_datatype datatype, const void *value, int32_t length) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_MEM_ERROR;
    void *copy = nullptr;
    if (length > 0) {
        copy = copy_value(value, length);
        if (copy == nullptr) return PV_MEM_ERROR;
    }
    kel_nullsub_user *u = kel__null_get_user(ctx, datatype);
    if (u == nullptr) {
        u = static_cast<kel_nullsub_user *>(keln_malloc(sizeof *u));
        if (u == nullptr) {
            keln_free(copy);
            return PV_MEM_ERROR;
        }
        u->datatype = datatype;
        u->value = nullptr;
        u->next = ctx->null_user_types;
        ctx->null_user_types = u;
    }
    keln_free(u->value);
    u->value = copy;
    u->length = length;
    return PV_SUCCEED;
}

KEL_API int32_t kel__null_remove_user(kel_context *ctx, kel_datatype datatype) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_SUCCEED;
    for (kel_nullsub_user **link = &ctx->null_user_types; *link != nullptr; link = &(*link)->next) {
        kel_nullsub_user *u = *link;
        if (u->datatype != datatype) continue;
        *link = u->next;
        keln_free(u->value);
        keln_free(u);
        break;
    }
    return PV_SUCCEED;
}

KEL_API int32_t kel__null_free_user(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return PV_SUCCEED;
    kel_nullsub_user *u = ctx->null_user_types;
    while (u != nullptr) {
        kel_nullsub_user *next = u->next;
        keln_free(u->value);
        keln_free(u);
        u = next;
    }
    ctx->null_user_types = nullptr;
    return PV_SUCCEED;
}

}  // extern "C"
