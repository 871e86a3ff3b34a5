/*
 * kel_example.c - a small C program that uses libtbxkeln64 from start to
 * end, the way a client library of the family does for a row of text
 * values: it reads an integer, two money amounts and a date from text,
 * computes with them, writes the results as text, and traces the return
 * codes it meets into a debug file, which it reads back at the end.
 */
#include <stdio.h>
#include <string.h>

#include "kel_dateparse.h"
#include "kel_datetime.h"
#include "kel_debug.h"
#include "kel_dtnames.h"
#include "kel_money.h"
#include "kel_numtext.h"
#include "kel_version.h"

static const char kTraceFile[] = "kel_example.trace";

/* Prints `len` bytes of text that carries no terminator. */
static void show(const char *label, const char *text, int32_t len) {
    printf("%-22s %.*s\n", label, (int)len, text);
}

int main(void) {
    int32_t version = 0, status = 0, count = 0, lost = 0, n;
    char app[64], line[128], money_text[32], date_text[64];
    const char *amount_text[2] = {"  1,234.5678 ", "-0.00015"};
    const char date_in[] = "Jan 5 2000 10:20PM";
    kel_mny amount[2], total;
    kel_datetime when;
    const char *text;
    FILE *trace;

    kel_version(&version, &status);
    if (keln__genappname_from_exec(NULL, app, (int32_t)sizeof app, 1) != 1) return 1;
    printf("libtbxkeln64 %d (status %d), running as \"%s\"\n", (int)version, (int)status, app);

    /* Every code passes the trace point; level 2 prints all but the routine ones. */
    kel_errset(2);
    if (keln_debug_setfile(NULL, kTraceFile, 1) != 1) return 1;

    /* An integer, with blanks around it, in the built-in character set. */
    if (kel__chtoi4_mb(" -12345 ", 8, &count, NULL) != 4) return 1;
    printf("%-22s %d\n", "integer read:", (int)count);

    /* Two money amounts added; the second rounds half away from zero. */
    for (n = 0; n < 2; ++n)
        if (kel__mnyfromchar_mb(&amount[n], amount_text[n], (int32_t)strlen(amount_text[n]), 0, NULL) !=
            KEL_MNY_OK)
            return 1;
    kel_errtrace(keln_mnyadd(&amount[0], &amount[1], &total), "examples\\kel_example", __LINE__);
    text = kel__mnytochar(&total, money_text, (int32_t)sizeof money_text, KEL_MNY_GROUP | KEL_MNY_DECIMALS(4));
    if (text == NULL) return 1;
    show("money total:", text, (int32_t)(money_text + sizeof money_text - text));

    /* A date in month-day-year order, written back in two styles. */
    if (kel__datefromchar_mb(&when, date_in, (int32_t)strlen(date_in), 0, 1, kel__get_months(),
                             kel__get_shortmonths(), NULL, &lost) != 0)
        return 1;
    n = kel__datetochar(&when, date_text, (int32_t)sizeof date_text, 121, kel__get_shortmonths());
    show("date, style 121:", date_text, n);
    n = kel__datetochar(&when, date_text, (int32_t)sizeof date_text, 109, kel__get_shortmonths());
    show("date, style 109:", date_text, n);

    /* A text that is no number: the syntax code is traced. */
    kel_errtrace(kel__chtoi4_mb("12a", 3, &count, NULL) == -2 ? KEL_E_SYNTAX : 1, "examples\\kel_example",
                 __LINE__);

    keln_debug_setfile(NULL, NULL, 0);
    kel_errset(1);
    trace = fopen(kTraceFile, "r");
    if (trace == NULL) return 1;
    while (fgets(line, sizeof line, trace) != NULL) printf("trace: %s", line);
    fclose(trace);
    remove(kTraceFile);
    return 0;
}
