/*
 * kel_cfg_example.c - opens the installation's runtime configuration
 * (ini/qes.cfg under the home: $TABRIX, or the tree that came with the
 * library) and prints every value of a key in a section, the section's own
 * values first, then those of the sections it includes.
 *
 *   kel_cfg_example [SECTION KEY]      (default: client server)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kel_cfg.h"
#include "kel_context.h"

static void *ctx_alloc(kel_context *ctx, size_t size) {
    (void)ctx;
    return malloc(size);
}

static void ctx_free(kel_context *ctx, void *block) {
    (void)ctx;
    free(block);
}

int main(int argc, char **argv) {
    const char *section = argc > 2 ? argv[1] : "client";
    const char *key = argc > 2 ? argv[2] : "server";
    kel_context ctx;
    keln_cfg *cfg = NULL;
    keln_cfg_iter *iter = NULL;
    char value[256];
    int32_t full = 0, rc, count = 0;

    memset(&ctx, 0, sizeof ctx);
    ctx.version = 114;
    ctx.alloc_fn = ctx_alloc;
    ctx.free_fn = ctx_free;
    if (keln_init_cfg(&ctx, NULL, KEL_CFG_DEFAULT_FILE, &cfg) != 1) {
        fprintf(stderr, "cannot open the default configuration (ini/qes.cfg under the home)\n");
        return 1;
    }
    while ((rc = keln_get_cfg(cfg, section, -9, key, -9, &iter, value, (int32_t)sizeof value - 1, &full)) == 1 ||
           rc == KEL_CFG_TRUNCATED) {
        if (rc == KEL_CFG_TRUNCATED) value[sizeof value - 1] = '\0';
        printf("[%s] %s = %s%s\n", section, key, value, rc == KEL_CFG_TRUNCATED ? "..." : "");
        ++count;
    }
    if (rc == 0) fprintf(stderr, "no section [%s]\n", section);
    else if (count == 0) printf("[%s] has no %s\n", section, key);
    keln_drop_cfg(cfg, KEL_CFG_DROP_NORMAL);
    return rc == KEL_CFG_NO_MORE ? 0 : 1;
}
