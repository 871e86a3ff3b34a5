/* Prints the application name that the library derives for this program
 * (built as "Report.Tool.exe") in each case mode, and cut to a 4-byte
 * buffer, one per line. */
#include <stdio.h>

#include "kel_version.h"

int main(void) {
    char buf[64];
    int32_t mode;
    for (mode = 0; mode <= 2; ++mode) {
        if (keln__genappname_from_exec(NULL, buf, (int32_t)sizeof buf, mode) != 1) return 1;
        printf("%s\n", buf);
    }
    if (keln__genappname_from_exec(NULL, buf, 4, 2) != 1) return 1;
    printf("%s\n", buf);
    return 0;
}
