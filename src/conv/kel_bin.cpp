// kel_bin.cpp - conversions of binary values (datatypes 1 binary, 3 long
// binary, 5 image: the bytes of the source format's maximum length, at
// least 1) to every fixed-size, text and binary kind, and the byte-image
// copies between binary and fixed-size values that every family shares.
// The rules are those of kel_binconv.h; the members are the BIN rows of
// kel_members.def.

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_bin")

#include "conv/kel_binconv.h"

#define KEL_BIN_SOURCE_BIN EMIT
#include "conv/kel_members.def"

extern "C" KEL_API int32_t keln_bintofixed(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                           const kel_datafmt *dst_fmt, void *dst, int32_t *result_len,
                                           int32_t size) {
    using namespace kel::bin;
    if (!copy_args_present(ctx, src_fmt, dst, dst_fmt, result_len)) return KEL_E_DOMAIN;
    KEL_REQUIRE(in_set(kBinTypes, src_fmt->datatype));
    KEL_REQUIRE(src_fmt->maxlength >= 1);
    KEL_REQUIRE(size >= 0);
    if (!in_set(kBinTypes, src_fmt->datatype) || src_fmt->maxlength < 1 || size < 0) return KEL_E_DOMAIN;
    if (size > 0) {
        KEL_REQUIRE_PTR(src);
        if (src == nullptr) return KEL_E_DOMAIN;
    }
    return bytes_to_fixed(BytesIn{static_cast<const uint8_t *>(src), src_fmt->maxlength, KEL_E_TRUNCATED}, dst,
                          result_len, size);
}

extern "C" KEL_API int32_t keln_fixedtobin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                           const kel_datafmt *dst_fmt, void *dst, int32_t *result_len,
                                           int32_t size) {
    return kel::bin::fixed_to_bin(ctx, src_fmt, src, dst_fmt, dst, result_len, size);
}
