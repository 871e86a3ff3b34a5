/* hello.c - a program outside the source tree, built against an installed
 * libtbxkeln64: it reads money text, writes it back grouped, and prints the
 * installation home the library falls back to when TABRIX is not set. */
#include <stdio.h>
#include <string.h>

#include "kel_money.h"
#include "kel_path.h"

int main(void) {
    kel_mny amount;
    char text[32], path[512];
    const char *in = "1234567.891";
    if (kel__mnyfromchar_mb(&amount, in, (int32_t)strlen(in), 0, NULL) != KEL_MNY_OK) return 1;
    const char *out = kel__mnytochar(&amount, text, sizeof text, KEL_MNY_GROUP | KEL_MNY_DECIMALS(2));
    if (out == NULL || kel_path_anyfile(path, sizeof path, "ini", NULL, 0) != 1) return 1;
    printf("%.*s\n%s\n", (int)(text + sizeof text - out), out, path);
    return 0;
}
