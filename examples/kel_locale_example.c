/*
 * kel_locale_example.c - starts localisation as a client does: the
 * identifier table, keln_intl_init, then the locale the environment asks
 * for (LANG; "default" without it) as the context's default locale.  It
 * prints the locale's parts, a date in two date styles with the built-in
 * month names (there are no date-time locale records to take them from), and
 * an error text with parameters from the locale's message catalogue, then
 * tears the localisation down in order.
 *
 *     TABRIX=share LANG=french build/default/examples/kel_locale_example
 */
#include <stdio.h>
#include <string.h>

#include "kel_chardesc.h"
#include "kel_datetime.h"
#include "kel_dtnames.h"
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

    /* 2026-12-19 14:05 in the styles 0 and 106 ("dd Mon yyyy"). */
    {
        const char *const *months = kel__get_shortmonths();
        kel_datetime when;
        char text[KEL_DTFMT_MAXLEN + 1];
        int32_t n;
        when.dt_days = 46373;
        when.dt_ticks = (14u * 60u + 5u) * 60u * 300u;
        n = kel__datetochar(&when, text, (int32_t)sizeof text - 1, 0, months);
        if (n > 0) printf("date, style 0:   %.*s\n", (int)n, text);
        n = kel__datetochar(&when, text, (int32_t)sizeof text - 1, 106, months);
        if (n > 0) printf("date, style 106: %.*s\n", (int)n, text);
    }

    /* An error text with two parameters from the locale's catalogue. */
    rc = kel_errinit(&ctx);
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
