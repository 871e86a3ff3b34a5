// kel_varb.cpp - conversions of varbinary values (datatype 19: a 16-bit
// length word, 0 to 256, then the bytes) to every fixed-size, text and
// binary kind, and the byte-image copies between varbinary and fixed-size
// values.  The rules are those of kel_binconv.h; the members are the
// VARBIN rows of kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_varb")

#include "conv/kel_binconv.h"

#define KEL_BIN_SOURCE_VARBIN EMIT
#include "conv/kel_members.def"

extern "C" KEL_API int32_t keln_varbintofixed(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                              const kel_datafmt *dst_fmt, void *dst, int32_t *result_len,
                                              int32_t size) {
    using namespace kel::bin;
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(src);  // the length word is always read
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if (ctx == nullptr || src_fmt == nullptr || src == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr)
        return KEL_E_DOMAIN;
    KEL_REQUIRE(in_set(kVarbinTypes, src_fmt->datatype));
    KEL_REQUIRE(size >= 0);
    if (!in_set(kVarbinTypes, src_fmt->datatype) || size < 0) return KEL_E_DOMAIN;
    BytesIn in;
    if (!load_bytes<BinSrc::VARBIN>(src_fmt, src, &in)) {
        *result_len = 0;
        return KEL_E_SYNTAX;
    }
    return bytes_to_fixed(in, dst, result_len, size);
}

extern "C" KEL_API int32_t keln_fixedtovarbin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                              const kel_datafmt *dst_fmt, void *dst, int32_t *result_len,
                                              int32_t size) {
    return kel::bin::fixed_to_varbin(ctx, src_fmt, src, dst_fmt, dst, result_len, size);
}
