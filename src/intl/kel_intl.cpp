// kel_intl.cpp - the localisation globals of a context: the locale cache
// primitives and the character attributes of a data format's text.
//
// The locale cache is the chain kel_intl_globals.cache of kel_intl_entry,
// newest first.  An entry owns its seven name copies, each allocated with
// keln_malloc as length + 1 bytes and NUL-terminated, with the length
// (without the terminator) beside it; the loaded objects it points to belong
// to the globals' own lists.  A derived entry has no locale name and is
// never found by name.
//
// A data format names a locale, or leaves it to the context's default
// locale; the locale's ctype entry points at the loaded character-set
// description whose descriptor classifies the text.  Without a context the
// built-in single-byte descriptor stands in.

#include <cstring>
#include <initializer_list>

#include "kel_ctype.h"
#include "kel_intl.h"
#include "kel_internal.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_intl")

namespace {

const kel_char_attrib *entry_attrib(const kel_intl_entry *entry) {
    const kel_chardesc_node *node = entry->charset;
    return node != nullptr ? node->attrib : nullptr;
}

int32_t copy_name(const char *src, int32_t src_len, char **dst, int32_t *dst_len);

}  // namespace

extern "C" {

// Contract in kel_intl.h.
KEL_API int32_t kel__intl_entry_alloc(kel_context *, kel_intl_entry **entry_out) {
    KEL_REQUIRE_PTR(entry_out);
    if (entry_out == nullptr) return KEL_TRACE(PV_FAIL);
    *entry_out = nullptr;
    auto *entry = static_cast<kel_intl_entry *>(keln_malloc(sizeof(kel_intl_entry)));
    if (entry == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    std::memset(entry, 0, sizeof *entry);
    *entry_out = entry;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_intl.h.
KEL_API void kel__intl_entry_free(kel_context *, kel_intl_entry *entry) {
    KEL_REQUIRE_PTR(entry);
    if (entry == nullptr) return;
    for (char *name : {entry->locale_name, entry->charset_name, entry->sortorder_name, entry->language_name,
                       entry->time_name, entry->numeric_name, entry->monetary_name})
        keln_free(name);
    keln_free(entry);
}

// Contract in kel_intl.h.
KEL_API kel_intl_entry *kel__intl_cache_find(kel_context *ctx, const char *name, int32_t name_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(name);
    if (ctx == nullptr || name == nullptr) return nullptr;
    KEL_REQUIRE_PTR(ctx->intl_globals);
    if (ctx->intl_globals == nullptr || name_len < 0) return nullptr;
    for (kel_intl_entry *e = ctx->intl_globals->cache; e != nullptr; e = e->next) {
        // The length is checked first, so the comparison never runs past
        // a shorter cached name (the given name may hold zero bytes).
        if (e->locale_name == nullptr || std::strlen(e->locale_name) != size_t(name_len)) continue;
        if (kel_unsignstrncmp(name, e->locale_name, name_len) == 0) return e;
    }
    return nullptr;
}

// Contract in kel_intl.h.
KEL_API int32_t kel__intl_entry_copy(const kel_intl_entry *src, kel_intl_entry *dst) {
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst);
    if (src == nullptr || dst == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE(src != dst);
    if (src == dst) return KEL_TRACE(PV_FAIL);
    std::memset(dst, 0, sizeof *dst);
    if (copy_name(src->locale_name, src->locale_name_len, &dst->locale_name, &dst->locale_name_len) != PV_SUCCEED)
        return KEL_TRACE(PV_MEM_ERROR);
    if (copy_name(src->charset_name, src->charset_name_len, &dst->charset_name, &dst->charset_name_len) !=
        PV_SUCCEED)
        return KEL_TRACE(PV_MEM_ERROR);
    dst->charset = src->charset;
    if (copy_name(src->language_name, src->language_name_len, &dst->language_name, &dst->language_name_len) !=
        PV_SUCCEED)
        return KEL_TRACE(PV_MEM_ERROR);
    dst->messages = src->messages;
    if (copy_name(src->sortorder_name, src->sortorder_name_len, &dst->sortorder_name, &dst->sortorder_name_len) !=
        PV_SUCCEED)
        return KEL_TRACE(PV_MEM_ERROR);
    dst->sortorder = src->sortorder;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_intl.h.
KEL_API void kel_intl_loccache_drop(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return;
    kel_intl_globals *globals = ctx->intl_globals;
    KEL_REQUIRE_PTR(globals);
    if (globals == nullptr) return;
    kel_intl_entry *e = globals->cache;
    globals->cache = nullptr;
    while (e != nullptr) {
        kel_intl_entry *next = e->next;
        kel__intl_entry_free(ctx, e);
        e = next;
    }
}

// Contract in kel_intl.h.
KEL_API const kel_char_attrib *kel_intl_charattr(kel_context *ctx, const kel_datafmt *fmt) {
    if (fmt != nullptr && fmt->locale != nullptr) {
        const kel_intl_entry *entry = fmt->locale->ctype;
        KEL_REQUIRE(entry != nullptr);
        return entry != nullptr ? entry_attrib(entry) : nullptr;
    }
    if (ctx == nullptr) return kel_get_charattrib();
    const kel_locale *loc = ctx->default_locale;
    KEL_REQUIRE(loc != nullptr);
    if (loc == nullptr) return nullptr;
    KEL_REQUIRE(loc->ctype != nullptr);
    return loc->ctype != nullptr ? entry_attrib(loc->ctype) : nullptr;
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

// A fresh NUL-terminated copy of a present name into *dst; an absent name
// (null) leaves *dst null.  A present name must not be empty.
int32_t copy_name(const char *src, int32_t src_len, char **dst, int32_t *dst_len) {
    if (src == nullptr) return PV_SUCCEED;
    KEL_REQUIRE(src_len >= 1);
    if (src_len < 1) return PV_SUCCEED;
    auto *copy = static_cast<char *>(keln_malloc(size_t(src_len) + 1));
    if (copy == nullptr) return PV_MEM_ERROR;
    std::memcpy(copy, src, size_t(src_len));
    copy[src_len] = '\0';
    *dst = copy;
    *dst_len = src_len;
    return PV_SUCCEED;
}

}  // namespace
