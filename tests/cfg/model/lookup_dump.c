/* lookup_dump - opens a configuration file through the public interface and
 * answers queries read one a line from standard input, "SECTION KEY" (tab
 * between), with a line of the values an iteration gives, hex-encoded and
 * separated by blanks, then the closing code: "v1 v2 ... =-204". */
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
    kel_context ctx;
    keln_cfg *cfg = NULL;
    char line[4096], value[4096];
    if (argc < 2) return 2;
    memset(&ctx, 0, sizeof ctx);
    ctx.version = 114;
    ctx.alloc_fn = ctx_alloc;
    ctx.free_fn = ctx_free;
    if (keln_init_cfg(&ctx, argv[1], -9, &cfg) != 1) return 1;
    while (fgets(line, sizeof line, stdin) != NULL) {
        char *tab = strchr(line, '\t'), *end = strchr(line, '\n');
        keln_cfg_iter *iter = NULL;
        int32_t rc, full = 0, i;
        if (tab == NULL || end == NULL) return 2;
        *tab = '\0';
        *end = '\0';
        while ((rc = keln_get_cfg(cfg, line, -9, tab + 1, -9, &iter, value, (int32_t)sizeof value, &full)) == 1) {
            for (i = 0; i < full; ++i) printf("%02x", (unsigned char)value[i]);
            printf(" ");
        }
        printf("=%d\n", (int)rc);
    }
    keln_drop_cfg(cfg, KEL_CFG_DROP_NORMAL);
    return 0;
}
