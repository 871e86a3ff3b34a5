// kel_userconv.cpp - the caller's character-set conversion routines,
// registered on a context per pair of character sets.
//
// ctx->user_charconv_list chains kel_user_charconv records, newest first,
// at most one per (source identifier, destination identifier).  The
// identifiers are records of class charset of the context's
// object-identifier table, the same ones a loaded character-set
// description carries, so the engine finds a registration by pointer
// comparison.  The names are kept as first registered, at most 256 bytes,
// for the caller's reports only.

#include <cstring>

#include "kel_internal.h"
#include "kel_userconv.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_userconv")

namespace {

// The identifier of a character-set name, or null.
keln_gid_entry *charset_id(kel_context *ctx, const char *name, int32_t name_len) {
    keln_gid_entry *rec = nullptr;
    int32_t cls = KEL_GID_CHARSET;
    // The name direction only reads the name.
    if (keln_globalid(ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED, const_cast<char *>(name), name_len, nullptr,
                      nullptr) != PV_SUCCEED)
        return nullptr;
    return rec;
}

bool name_fits(int32_t len) { return len >= 0 && len <= KEL_USERCONV_NAME_ROOM; }

}  // namespace

extern "C" {

// Contract in kel_userconv.h.
KEL_API int32_t keln_set_user_charset_convert(kel_context *ctx, int32_t action, const char *src_name,
                                              int32_t src_name_len, const char *dst_name,
                                              int32_t dst_name_len, uint32_t *factor,
                                              kel_conv_fn *routine) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src_name);
    KEL_REQUIRE_PTR(dst_name);
    if (ctx == nullptr || src_name == nullptr || dst_name == nullptr) return KEL_TRACE(PV_FAIL);

    keln_gid_entry *src_id = charset_id(ctx, src_name, src_name_len);
    if (src_id == nullptr) return KEL_TRACE(KEL_E_NOOBJID);
    keln_gid_entry *dst_id = charset_id(ctx, dst_name, dst_name_len);
    if (dst_id == nullptr) return KEL_TRACE(KEL_E_NOOBJID);
    kel_user_charconv *reg = nullptr;
    kel__user_charconv_find(ctx, src_id, dst_id, &reg);

    switch (action) {
        case KEL_USERCONV_GET:
            KEL_REQUIRE_PTR(routine);
            if (routine == nullptr) return KEL_TRACE(PV_FAIL);
            *routine = reg != nullptr ? reg->routine : nullptr;
            if (reg != nullptr && factor != nullptr) *factor = reg->growth;
            return KEL_TRACE(PV_SUCCEED);

        case KEL_USERCONV_SET:
            KEL_REQUIRE_PTR(routine);
            if (routine == nullptr) return KEL_TRACE(PV_FAIL);
            if (reg == nullptr) {
                if (!name_fits(src_name_len) || !name_fits(dst_name_len)) return KEL_TRACE(KEL_E_SYNTAX);
                reg = static_cast<kel_user_charconv *>(keln_malloc(sizeof(kel_user_charconv)));
                if (reg == nullptr) return KEL_TRACE(PV_MEM_ERROR);
                std::memset(reg, 0, sizeof *reg);
                std::memcpy(reg->src_name, src_name, size_t(src_name_len));
                reg->src_name_len = uint32_t(src_name_len);
                std::memcpy(reg->dst_name, dst_name, size_t(dst_name_len));
                reg->dst_name_len = uint32_t(dst_name_len);
                reg->src_id = src_id;
                reg->dst_id = dst_id;
                reg->next = ctx->user_charconv_list;
                ctx->user_charconv_list = reg;
            }
            reg->routine = *routine;
            reg->growth = factor != nullptr ? *factor : 1;
            return KEL_TRACE(PV_SUCCEED);

        case KEL_USERCONV_CLEAR:
            if (reg != nullptr) {
                kel_user_charconv **link = &ctx->user_charconv_list;
                while (*link != reg) link = &(*link)->next;
                *link = reg->next;
                keln_free(reg);
            }
            return KEL_TRACE(PV_SUCCEED);

        default:
            kel_bomb(kSourcePath, __LINE__);
            return KEL_TRACE(PV_FAIL);
    }
}

// Contract in kel_userconv.h.
KEL_API int32_t kel__user_charconv_find(kel_context *ctx, const keln_gid_entry *src_id,
                                        const keln_gid_entry *dst_id, kel_user_charconv **reg_out) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(reg_out);
    if (ctx == nullptr || reg_out == nullptr) return PV_FAIL;
    for (kel_user_charconv *reg = ctx->user_charconv_list; reg != nullptr; reg = reg->next) {
        if (reg->src_id == src_id && reg->dst_id == dst_id) {
            *reg_out = reg;
            return PV_SUCCEED;
        }
    }
    *reg_out = nullptr;
    return PV_FAIL;
}

// Contract in kel_userconv.h.
KEL_API void keln_drop_user_charconv_list(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return;
    kel_user_charconv *reg = ctx->user_charconv_list;
    ctx->user_charconv_list = nullptr;
    while (reg != nullptr) {
        kel_user_charconv *next = reg->next;
        keln_free(reg);
        reg = next;
    }
}

}  // extern "C"
