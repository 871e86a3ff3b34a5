// kel_intl.cpp - the localisation globals of a context: the character
// attributes of a data format's text.
//
// A data format names a locale, or leaves it to the context's default
// locale; the locale's ctype entry points at the loaded character-set
// description whose descriptor classifies the text.  Without a context the
// built-in single-byte descriptor stands in.

#include "kel_intl.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kel_intl")

namespace {

const kel_char_attrib *entry_attrib(const kel_intl_entry *entry) {
    const kel_chardesc_node *node = entry->charset;
    return node != nullptr ? node->attrib : nullptr;
}

}  // namespace

extern "C" KEL_API const kel_char_attrib *kel_intl_charattr(kel_context *ctx, const kel_datafmt *fmt) {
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
