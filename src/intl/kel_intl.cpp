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

#include "kel_csconv.h"
#include "kel_ctype.h"
#include "kel_intl.h"
#include "kel_internal.h"
#include "kel_locale_internal.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_intl")

namespace {

const kel_char_attrib *entry_attrib(const kel_intl_entry *entry) {
    const kel_chardesc_node *node = entry->charset;
    return node != nullptr ? node->attrib : nullptr;
}

int32_t copy_name(const char *src, int32_t src_len, char **dst, int32_t *dst_len);

// The entry of a locale's slot for category 1 to 6.
const kel_intl_entry *slot(const kel_locale *loc, int32_t category) {
    const kel_intl_entry *const slots[] = {loc->collate,  loc->ctype,   loc->message,
                                           loc->monetary, loc->numeric, loc->time};
    return slots[category - 1];
}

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
    kel::intl::utf8_locales_free(globals);
    kel_intl_entry *e = globals->cache;
    kel::intl::publish_cache_head(globals, nullptr);
    while (e != nullptr) {
        kel_intl_entry *next = e->next;
        kel__intl_entry_free(ctx, e);
        e = next;
    }
}

// Contract in kel_intl.h.
KEL_API int32_t kel_intl_getstr(const kel_locale *locale, int32_t category, int32_t kind, char *buf,
                                int32_t buf_len, int32_t *out_len) {
    KEL_REQUIRE_PTR(locale);
    KEL_REQUIRE_PTR(buf);
    KEL_REQUIRE_PTR(out_len);
    KEL_REQUIRE(buf_len >= 1);
    KEL_REQUIRE(category >= KEL_LC_COLLATE && category <= KEL_LC_TIME);
    KEL_REQUIRE(kind >= KEL_LOCSTR_CHARSET && kind <= KEL_LOCSTR_LANG_CS);
    if (locale == nullptr || buf == nullptr || out_len == nullptr || buf_len < 1 || category < KEL_LC_COLLATE ||
        category > KEL_LC_TIME || kind < KEL_LOCSTR_CHARSET || kind > KEL_LOCSTR_LANG_CS)
        return KEL_TRACE(PV_FAIL);
    const kel_intl_entry *e = slot(locale, category);
    KEL_REQUIRE(e != nullptr);
    if (e == nullptr) return KEL_TRACE(PV_FAIL);

    const char *text = nullptr;
    int32_t len = 0;
    switch (kind) {
    case KEL_LOCSTR_CHARSET: text = e->charset_name, len = e->charset_name_len; break;
    case KEL_LOCSTR_LANGUAGE: text = e->language_name, len = e->language_name_len; break;
    case KEL_LOCSTR_SORTORDER: text = e->sortorder_name, len = e->sortorder_name_len; break;
    default: {
        // language.charset, built in a working block freed before return.
        const size_t lang = size_t(e->language_name_len), cs = size_t(e->charset_name_len);
        auto *work = static_cast<char *>(keln_malloc(lang + cs + 1));
        if (work == nullptr) return KEL_TRACE(PV_MEM_ERROR);
        if (lang > 0) std::memcpy(work, e->language_name, lang);
        work[lang] = '.';
        if (cs > 0) std::memcpy(work + lang + 1, e->charset_name, cs);
        const int32_t total = int32_t(lang + cs + 1);
        int32_t rc = PV_FAIL;
        if (buf_len >= total) {
            std::memcpy(buf, work, size_t(total));
            *out_len = total;
            rc = PV_SUCCEED;
        }
        keln_free(work);
        return KEL_TRACE(rc);
    }
    }
    if (buf_len < len) return KEL_TRACE(PV_FAIL);
    if (len > 0) std::memcpy(buf, text, size_t(len));
    *out_len = len;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_intl.h.
KEL_API int32_t kel_intl_loccmp(int32_t category, int32_t kind, const kel_locale *a, const kel_locale *b) {
    if (a == b) return 0;
    KEL_REQUIRE_PTR(a);
    KEL_REQUIRE_PTR(b);
    KEL_REQUIRE(category >= KEL_LC_COLLATE && category <= KEL_LC_TIME);
    KEL_REQUIRE(kind >= KEL_LOCSTR_CHARSET && kind <= KEL_LOCSTR_SORTORDER);
    if (a == nullptr || b == nullptr || category < KEL_LC_COLLATE || category > KEL_LC_TIME ||
        kind < KEL_LOCSTR_CHARSET || kind > KEL_LOCSTR_SORTORDER)
        return 1;
    const kel_intl_entry *ea = slot(a, category);
    const kel_intl_entry *eb = slot(b, category);
    KEL_REQUIRE(ea != nullptr && eb != nullptr);
    if (ea == nullptr || eb == nullptr) return 1;
    if (ea == eb) return 0;
    switch (kind) {
    case KEL_LOCSTR_CHARSET: return ea->charset == eb->charset ? 0 : 1;
    case KEL_LOCSTR_LANGUAGE: return ea->messages == eb->messages ? 0 : 1;
    default: return ea->sortorder == eb->sortorder ? 0 : 1;
    }
}

// Contract in kel_intl.h.
KEL_API int32_t kel_intl_envloc(kel_context *ctx, int32_t category, char *buf, int32_t buf_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(buf);
    KEL_REQUIRE(buf_len >= 1);
    KEL_REQUIRE(category >= KEL_LC_COLLATE && category <= KEL_LC_ALL);
    if (ctx == nullptr || buf == nullptr || buf_len < 1 || category < KEL_LC_COLLATE || category > KEL_LC_ALL)
        return KEL_TRACE(KEL_E_LOCREAD);
    // Only category 7 reads LC_ALL; each other category its own variable.
    static constexpr const char *kVariable[] = {"LC_COLLATE", "LC_CTYPE", "LC_MESSAGE", "LC_MONETARY",
                                                "LC_NUMERIC", "LC_TIME",  "LC_ALL"};
    int32_t rc = intlgetenv(buf, buf_len, kVariable[category - 1]);
    if (rc == 0) rc = intlgetenv(buf, buf_len, "LANG");
    if (rc < 0) {
        ctx->last_reader_error = rc;
        return KEL_TRACE(KEL_E_LOCREAD);
    }
    if (rc == 0 && intl_strlcpy(buf, "default", size_t(buf_len)) >= size_t(buf_len))
        return KEL_TRACE(KEL_E_LOCREAD);
    return PV_SUCCEED;
}

// Contract in kel_intl.h.
KEL_API int32_t kel_intl_get_locname(kel_context *ctx, const kel_intl_entry *entry, char *buf, int32_t buf_len,
                                     int32_t *out_len) {
    KEL_REQUIRE_PTR(entry);
    KEL_REQUIRE_PTR(out_len);
    if (entry == nullptr || out_len == nullptr) return KEL_TRACE(PV_FAIL);
    if (entry->locale_name_len == 0 || entry->locale_name == nullptr) {
        *out_len = 0;
        return PV_SUCCEED;
    }
    KEL_REQUIRE_PTR(buf);
    if (buf == nullptr) return KEL_TRACE(PV_FAIL);
    kel_datafmt fmt{};
    fmt.datatype = 0;  // char
    fmt.maxlength = buf_len;
    return KEL_TRACE(
        kel__charset_from_utf8(ctx, KEL_LC_COLLATE, entry->locale_name, entry->locale_name_len, &fmt, entry, buf,
                               out_len));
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
