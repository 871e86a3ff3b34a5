/*
 * kel_locale_example.c - starts localisation as a client does: the
 * identifier table, keln_intl_init, then the locale the environment asks
 * for (LANG; "default" without it) as the context's default locale.  It
 * prints the locale's parts, a date in the locale's own date style and in
 * the style 106 ("dd mon yyyy") with the locale's short month names, the
 * locale's name of the date's month, and an error text with parameters
 * from the message catalogue, then tears the localisation down in order.
 *
 * Names and texts come out in the locale's character set (iso_1 for the
 * locales french and german): on a UTF-8 terminal take a UTF-8 locale of
 * the language or convert the output.
 *
 *     LANG=fr_FR.UTF-8 build/default/examples/kel_locale_example
 *     LANG=german build/default/examples/kel_locale_example | iconv -f latin1
 *
 * A language without a message catalogue of its own (kelnlib.loc) takes
 * the us_english catalogue, still in the locale's character set: the
 * message slot of the default locale is given an entry derived from the
 * locale with that language.
 */
#include <stdio.h>
#include <string.h>

#include "kel_chardesc.h"
#include "kel_datetime.h"
#include "kel_dtquery.h"
#include "kel_intlcat.h"
#include "kel_dtloc.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_msg.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_thread.h"

int main(void) {
    kel_context ctx;
    kel_intl_globals g;
    kel_locale def;
    char path[KEL_PATH_OPEN_ROOM];
    char name[256];
    kel_intl_entry *entry = NULL;
    int rc = 1;

    memset(&ctx, 0, sizeof ctx);
    memset(&g, 0, sizeof g);
    memset(&def, 0, sizeof def);
    ctx.intl_globals = &g;
    if (keln_create_mutex(&g.mutex) != 1) return 1;
    if (keln_intl_load_globalid(&ctx, &g.gid_table) != 1 || keln_intl_init(&ctx, path, sizeof path) != 1) {
        kel_intl_verify_ctxloc(&ctx);
        return 1;
    }

    /* The locale of LANG (the message category reads LC_MESSAGE, then LANG). */
    if (kel_intl_envloc(&ctx, KEL_LC_MESSAGE, name, (int32_t)sizeof name) != 1 ||
        keln_intl_load(&ctx, name, (int32_t)strlen(name), &entry, path, sizeof path) != 1) {
        fprintf(stderr, "cannot load the locale \"%s\" (last file: %s)\n", name, path);
        kel_intl_verify_ctxloc(&ctx);
        goto done;
    }
    def.collate = def.ctype = def.message = def.monetary = def.numeric = def.time = entry;
    ctx.default_locale = &def;
    {
        char lang_cs[128];
        int32_t len = 0;
        if (kel_intl_getstr(&def, KEL_LC_MESSAGE, KEL_LOCSTR_LANG_CS, lang_cs, (int32_t)sizeof lang_cs - 1,
                            &len) == 1) {
            lang_cs[len] = '\0';
            printf("locale %s: %s, sort order %.*s\n", name, lang_cs, (int)entry->sortorder_name_len,
                   entry->sortorder_name);
        }
    }

    /* 2026-12-19 14:05 in the locale's date style and in the style 106,
     * with the locale's short month names, and the month's full name. */
    {
        char names[12][32];
        const char *months[12];
        kel_datetime when;
        char text[KEL_DTFMT_MAXLEN + 1];
        int32_t n, style, i;
        for (i = 0; i < 12; ++i) {
            if (keln_intl_month(&ctx, &def, KEL_DTNAME_SHORTMONTHS, i, names[i], (int32_t)sizeof names[i] - 1,
                                &n) != 1)
                goto done;
            names[i][n] = '\0';
            months[i] = names[i];
        }
        when.dt_days = 46373;
        when.dt_ticks = (14u * 60u + 5u) * 60u * 300u;
        style = keln_intl_get_dtfmt(&ctx, &def);
        n = kel__datetochar(&when, text, (int32_t)sizeof text - 1, style, months);
        if (n > 0) printf("date, the locale's style %d: %.*s\n", (int)style, (int)n, text);
        n = kel__datetochar(&when, text, (int32_t)sizeof text - 1, 106, months);
        if (n > 0) printf("date, style 106: %.*s\n", (int)n, text);
        if (keln_intl_month(&ctx, &def, KEL_DTNAME_MONTHS, 11, text, (int32_t)sizeof text, &n) == 1)
            printf("month 12: %.*s\n", (int)n, text);
    }

    /* An error text with two parameters from the locale's catalogue, or
     * from the us_english one when the language has none. */
    rc = kel_errinit(&ctx);
    if (rc == KEL_E_LOCOPEN) {
        kel_intl_entry *english = NULL;
        if (keln_intl_load_tbxtypes(&ctx, KEL_LC_LANGUAGE, "us_english", 10, path, sizeof path, entry,
                                    &english) == 1) {
            printf("no message catalogue for %.*s: the us_english one\n", (int)entry->language_name_len,
                   entry->language_name);
            def.message = english;
            rc = kel_errinit(&ctx);
        }
    }
    if (rc != 1) {
        printf("no message catalogue for %.*s (%d)\n", (int)entry->language_name_len, entry->language_name, rc);
        kel_errdrop(&ctx);
    } else {
        kel_errparams ep;
        char text[512];
        int32_t len = 0;
        const int32_t line = 12;
        const uint32_t errnum = 1u << 24 | 1u << 16 | 8u; /* library layer, caller's request, message 8 */
        kel_build_errmsg(&ctx, (kel_err_handle *)ctx.msg_handle, errnum, kel_ep_sds(&ep, "example", &line, "[NT"),
                         NULL, 0, KEL_MSG_LAYER_API, text, (int32_t)sizeof text, &len);
        printf("error text: %.*s\n", (int)len, text);
        kel_errdrop(&ctx);
    }
    rc = 0;

done:
    keln_loc_drop_all(&ctx);
    kel_intl_loccache_drop(&ctx);
    keln_intl_dt_drop(&ctx);
    kel_intl_chardesc_drop(&ctx);
    keln_intl_message_drop(&ctx);
    keln_intl_mon_drop(&ctx);
    keln_intl_num_drop(&ctx);
    keln_intl_drop_mnemdb(&ctx);
    keln_intl_drop_globalid(&ctx, g.gid_table);
    if (keln_lm_exit(&ctx) != 1) rc = 1;
    keln_delete_mutex(g.mutex);
    return rc;
}
