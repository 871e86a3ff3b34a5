/* hello.c - a program outside the source tree, built against an installed
 * libtbxkeln64.  It reads money text and writes it back grouped, prints the
 * installation home the library uses (TABRIX, or when it is not set, the
 * tree installed with the library), and loads the locale "german" from
 * that home: its language and character set, its sort order and its name
 * of the twelfth month. */
#include <stdio.h>
#include <string.h>

#include "kel_chardesc.h"
#include "kel_dtloc.h"
#include "kel_dtquery.h"
#include "kel_intl.h"
#include "kel_intlcat.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_money.h"
#include "kel_msg.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_thread.h"

/* Loads the locale `name` into a fresh context and prints it; 0 when done. */
static int print_locale(const char *name) {
    kel_context ctx;
    kel_intl_globals g;
    kel_locale loc;
    kel_intl_entry *entry = NULL;
    char path[KEL_PATH_OPEN_ROOM], text[128];
    int32_t len = 0;
    int rc = 1;

    memset(&ctx, 0, sizeof ctx);
    memset(&g, 0, sizeof g);
    memset(&loc, 0, sizeof loc);
    ctx.intl_globals = &g;
    if (keln_create_mutex(&g.mutex) != 1) return 1;
    if (keln_intl_load_globalid(&ctx, &g.gid_table) == 1 && keln_intl_init(&ctx, path, sizeof path) == 1 &&
        keln_intl_load(&ctx, name, (int32_t)strlen(name), &entry, path, sizeof path) == 1) {
        loc.collate = loc.ctype = loc.message = loc.monetary = loc.numeric = loc.time = entry;
        if (kel_intl_getstr(&loc, KEL_LC_MESSAGE, KEL_LOCSTR_LANG_CS, text, (int32_t)sizeof text - 1, &len) == 1) {
            printf("locale %s: %.*s, sort order %.*s\n", name, (int)len, text, (int)entry->sortorder_name_len,
                   entry->sortorder_name);
            if (keln_intl_month(&ctx, &loc, KEL_DTNAME_MONTHS, 11, text, (int32_t)sizeof text, &len) == 1) {
                printf("month 12: %.*s\n", (int)len, text);
                rc = 0;
            }
        }
    } else {
        fprintf(stderr, "cannot load the locale %s (last file: %s)\n", name, path);
    }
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

int main(void) {
    kel_mny amount;
    char text[32], home[512];
    const char *in = "1234567.891";
    if (kel__mnyfromchar_mb(&amount, in, (int32_t)strlen(in), 0, NULL) != KEL_MNY_OK) return 1;
    const char *out = kel__mnytochar(&amount, text, sizeof text, KEL_MNY_GROUP | KEL_MNY_DECIMALS(2));
    if (out == NULL || kel_path_anyfile(home, sizeof home, NULL, NULL, 0) != 1) return 1;
    printf("%.*s\nhome %s\n", (int)(text + sizeof text - out), out, home);
    return print_locale("german");
}
