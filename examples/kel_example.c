/*
 * kel_example.c - a small C program that uses libtbxkeln64 from start to
 * end: it asks for the library's version and the program's name, traces a
 * few return codes at the most verbose level into a debug file, and shows
 * the library's locale-independent character classes.
 */
#include <stdio.h>
#include <string.h>

#include "kel_ctype.h"
#include "kel_debug.h"
#include "kel_version.h"

int main(void) {
    int32_t version = 0, status = 0;
    char app[64];
    char line[128];
    FILE *trace;

    kel_version(&version, &status);
    if (keln__genappname_from_exec(NULL, app, (int32_t)sizeof app, 1) != 1) return 1;
    printf("libtbxkeln64 version %d (status %d), running as \"%s\"\n", (int)version, (int)status, app);

    /* Trace every code into a file, then read the lines back. */
    kel_errset(3);
    if (keln_debug_setfile(NULL, "kel_example.trace", 1) != 1) return 1;
    kel_errtrace(PV_SUCCEED, "examples/kel_example", __LINE__);
    kel_errtrace(KEL_E_SYNTAX, "examples/kel_example", __LINE__);
    kel_errtrace(PV_END_DATA, "generic\\src\\kel_example", __LINE__);
    keln_debug_setfile(NULL, NULL, 0);
    kel_errset(1);

    trace = fopen("kel_example.trace", "r");
    if (trace == NULL) return 1;
    while (fgets(line, sizeof line, trace) != NULL) printf("trace: %s", line);
    fclose(trace);
    remove("kel_example.trace");

    printf("0xC9 lower-cases to 0x%02X; 0x0E is %sspace; 0x20 is %sgraphic\n",
           (unsigned)kel_tolower(0xC9), kel_isspace(0x0E) ? "" : "not ",
           kel_isgraph(0x20) ? "" : "not ");
    return strcmp(app, "kel_example") == 0 ? 0 : 1;
}
