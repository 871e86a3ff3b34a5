// kel_intl_attr.h - the character attributes of a data format's text, read
// inline by the library's own hot paths (the text conversion members).
//
// The common case, a format whose locale (its own, or else the context's
// default) has a ctype entry, is answered here with loads alone; every
// other case, with its reports, goes to kel_intl_charattr (kel_intl.cpp),
// so both give the same attributes.
#ifndef KEL_INTL_ATTR_H
#define KEL_INTL_ATTR_H

#include "kel_intl.h"

namespace kel::intl {

// The locale whose ctype entry a format's text is read with: its own, or
// else the context's default (null when neither is there).
inline const kel_locale *text_locale(const kel_context *ctx, const kel_datafmt *fmt) {
    return fmt != nullptr && fmt->locale != nullptr ? fmt->locale : ctx != nullptr ? ctx->default_locale : nullptr;
}

// True when charattr(ctx, fmt) is answered inline, with nothing to report.
inline bool charattr_inline(const kel_context *ctx, const kel_datafmt *fmt) {
    const kel_locale *loc = text_locale(ctx, fmt);
    return loc != nullptr && loc->ctype != nullptr;
}

// kel_intl_charattr(ctx, fmt), with its common case inline.
inline const kel_char_attrib *charattr(kel_context *ctx, const kel_datafmt *fmt) {
    const kel_locale *loc = text_locale(ctx, fmt);
    if (loc != nullptr && loc->ctype != nullptr) [[likely]] {
        const kel_chardesc_node *node = loc->ctype->charset;
        return node != nullptr ? node->attrib : nullptr;
    }
    return kel_intl_charattr(ctx, fmt);
}

}  // namespace kel::intl

#endif  // KEL_INTL_ATTR_H
