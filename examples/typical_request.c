/*
 * typical_request.c - the road of a typical request, as a client library
 * writes it: a context, its localisation (here a hand-built default locale
 * in the built-in single-byte character set), the conversion registry, the
 * function of the pair char -> 4-byte integer, the conversion with its
 * return code, and the tear-down.
 */
#include <stdio.h>
#include <string.h>

#include "kel_context.h"
#include "kel_conv.h"
#include "kel_intl.h"
#include "kel_null.h"

int main(void) {
    /* The localisation of the context: one character-set description and
     * one locale entry behind every category of the default locale. */
    kel_chardesc_node charset;
    kel_intl_entry entry;
    kel_locale locale;
    kel_context ctx;
    memset(&charset, 0, sizeof charset);
    memset(&entry, 0, sizeof entry);
    memset(&locale, 0, sizeof locale);
    memset(&ctx, 0, sizeof ctx);
    charset.attrib = (kel_char_attrib *)kel_get_charattrib();
    entry.charset = &charset;
    locale.collate = locale.ctype = locale.message = &entry;
    locale.monetary = locale.numeric = locale.time = &entry;
    locale.owner = &ctx;
    ctx.version = 114;
    ctx.default_locale = &locale;

    if (kel_conv_init(&ctx) != PV_SUCCEED || kel_null_init(&ctx) != PV_SUCCEED) {
        fprintf(stderr, "no memory for the registry\n");
        return 1;
    }

    /* 1. The function of the pair (char, 4-byte integer). */
    kel_conv_fn convert = kel_conv_func(&ctx, 0, 8);
    if (convert != keln_chartoi4) {
        fprintf(stderr, "unexpected function for (0, 8)\n");
        return 1;
    }

    /* 2. The conversion of each text, with its code. */
    const char *texts[] = {"  -42 ", "2147483647", "2147483648", "12a", "   "};
    int failures = 0;
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        kel_datafmt src, dst;
        memset(&src, 0, sizeof src);
        memset(&dst, 0, sizeof dst);
        src.datatype = 0;
        src.maxlength = (int32_t)strlen(texts[i]);
        dst.datatype = 8;
        dst.maxlength = 4;
        int32_t value = 0, result_len = 0;
        const int32_t code = convert(&ctx, &src, texts[i], &dst, &value, &result_len);
        printf("%-14s code %4d  length %d  value %d\n", texts[i], (int)code, (int)result_len,
               code == PV_SUCCEED ? (int)value : 0);
        const int32_t want[] = {PV_SUCCEED, PV_SUCCEED, KEL_E_OVERFLOW, KEL_E_SYNTAX, PV_SUCCEED};
        if (code != want[i]) ++failures;
    }

    /* 3. The tear-down. */
    kel_null_free(&ctx);
    kel_conv_free(&ctx);
    return failures == 0 ? 0 : 1;
}
