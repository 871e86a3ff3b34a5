// The character attributes of a data format's text: the format's locale,
// else the context's default locale, else the built-in descriptor.

#include <gtest/gtest.h>

#include <csignal>

#include "kel_context.h"
#include "kel_datafmt.h"
#include "kel_intl.h"

namespace {

using ::testing::KilledBySignal;

// A locale whose ctype entry names a character set with descriptor `attrib`
// (or no character set at all when `with_charset` is false).
struct Locale {
    kel_char_attrib attrib{};
    kel_chardesc_node node{};
    kel_intl_entry entry{};
    kel_locale loc{};
    explicit Locale(bool with_charset = true) {
        node.attrib = &attrib;
        entry.charset = with_charset ? &node : nullptr;
        loc.ctype = &entry;
    }
};

TEST(IntlCharattr, FormatLocaleThenDefaultLocaleThenBuiltIn) {
    Locale fmt_loc, default_loc, no_charset(false);
    kel_context ctx{};
    ctx.default_locale = &default_loc.loc;
    kel_datafmt named{}, unnamed{}, uncharted{};
    named.locale = &fmt_loc.loc;
    uncharted.locale = &no_charset.loc;
    struct {
        const char *what;
        kel_context *ctx;
        const kel_datafmt *fmt;
        const kel_char_attrib *want;
    } const cases[] = {
        {"the format's locale", &ctx, &named, &fmt_loc.attrib},
        {"the format's locale, no context", nullptr, &named, &fmt_loc.attrib},
        {"a locale without a character set", &ctx, &uncharted, nullptr},
        {"no locale in the format: the context's", &ctx, &unnamed, &default_loc.attrib},
        {"no format: the context's", &ctx, nullptr, &default_loc.attrib},
        {"neither: the built-in descriptor", nullptr, &unnamed, kel_get_charattrib()},
        {"nothing at all", nullptr, nullptr, kel_get_charattrib()},
    };
    for (const auto &c : cases) EXPECT_EQ(kel_intl_charattr(c.ctx, c.fmt), c.want) << c.what;
}

TEST(IntlCharattrDeathTest, AMissingLocaleOrCtypeEntryIsAProgrammingError) {
    kel_locale bare{};  // no ctype entry
    kel_datafmt fmt{};
    fmt.locale = &bare;
    EXPECT_EXIT(kel_intl_charattr(nullptr, &fmt), KilledBySignal(SIGABRT), "kel_intl");
    kel_context no_default{};
    EXPECT_EXIT(kel_intl_charattr(&no_default, nullptr), KilledBySignal(SIGABRT), "kel_intl");
    kel_context bare_default{};
    bare_default.default_locale = &bare;
    EXPECT_EXIT(kel_intl_charattr(&bare_default, nullptr), KilledBySignal(SIGABRT), "kel_intl");
}

}  // namespace
