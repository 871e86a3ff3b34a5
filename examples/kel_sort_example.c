/*
 * kel_sort_example.c - sorts a few ISO 8859-1 words by the sort orders of
 * the installation tree: loads the object identifiers, the character set
 * iso_1 and its orders "binary", "nocase" and "noaccent", sorts with each
 * and prints the results, then drops everything.
 *
 * The home is $TABRIX, or when it is not set, the tree that came with the
 * library (the source tree's share/ for the library of a build tree).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kel_chardesc.h"
#include "kel_ctype.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "kel_sortorder.h"

static const kel_sorttable *g_table; /* null: binary order */

static int by_order(const void *a, const void *b) {
    const char *x = *(const char *const *)a, *y = *(const char *const *)b;
    if (g_table == NULL) return kel_memhilo(x, (int32_t)strlen(x), y, (int32_t)strlen(y));
    return kel_ps_dl_sqlhilo(g_table, x, (uint32_t)strlen(x), y, (int32_t)strlen(y));
}

static struct keln_gid_entry *lookup(kel_context *ctx, const char *name, int32_t cls) {
    struct keln_gid_entry *rec = NULL;
    char copy[32];
    snprintf(copy, sizeof copy, "%s", name);
    return keln_globalid(ctx, KEL_GID_BY_NAME, &rec, &cls, KEL_UNUSED, copy, KEL_NULLTERM, NULL, NULL) == 1 ? rec
                                                                                                          : NULL;
}

int main(void) {
    static const char *const orders[] = {"binary", "nocase", "noaccent"};
    char charset[] = "iso_1";
    char path[KEL_PATH_OPEN_ROOM];
    kel_context ctx;
    kel_intl_globals g;
    kel_intl_entry set_entry;
    int failed = 0;
    size_t i, k;

    memset(&ctx, 0, sizeof ctx);
    memset(&g, 0, sizeof g);
    ctx.intl_globals = &g;
    if (keln_intl_load_globalid(&ctx, &g.gid_table) != 1) return 1;

    memset(&set_entry, 0, sizeof set_entry);
    set_entry.charset_name = charset;
    set_entry.charset_name_len = (int32_t)strlen(charset);
    if (kel_intl_chardesc_load(&ctx, lookup(&ctx, charset, KEL_GID_CHARSET), &set_entry, path, sizeof path) != 1) {
        fprintf(stderr, "cannot load %s\n", path);
        return 1;
    }
    for (k = 0; k < sizeof orders / sizeof orders[0]; ++k) {
        /* ISO 8859-1 text: Zoë, zoe, Ärger, arg, Éclair, eclair, aÿ */
        const char *words[] = {"Zo\xeb", "zoe", "\xc4rger", "arg", "\311clair", "eclair", "a\xff"};
        kel_intl_entry e = set_entry;
        char name[32];
        snprintf(name, sizeof name, "%s", orders[k]);
        e.sortorder_name = name;
        e.sortorder_name_len = (int32_t)strlen(name);
        if (kel__sortord_load(&ctx, lookup(&ctx, name, KEL_GID_COLLATE), &e, path, sizeof path) != 1) {
            fprintf(stderr, "cannot load %s\n", path);
            failed = 1;
            break;
        }
        g_table = e.sortorder->table;
        qsort(words, sizeof words / sizeof words[0], sizeof words[0], by_order);
        printf("%-8s:", orders[k]);
        for (i = 0; i < sizeof words / sizeof words[0]; ++i) printf(" %s", words[i]);
        printf("\n");
    }
    kel_intl_chardesc_drop(&ctx);
    keln_intl_drop_globalid(&ctx, g.gid_table);
    return failed;
}
