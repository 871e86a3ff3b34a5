// The stand-in's date-time record: a table of datetime sections, each
// giving its code and, when read, the record's fields at their positions.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kel_test_util.h"
#include "tbxintl.h"

namespace {

// The four pieces together make one complete section, and each ends its own line so they can be
// joined in any order. They must stay above kCases, which is built from them at start-up in order
// of definition.
const std::string kMonths =
    "months = January, February, March, April, May, June, July, August, September, October, November, December\n";
const std::string kShort = "shortmonths = Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec\n";
const std::string kDays = "days = Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday\n";
const std::string kRest = "firstday = 2\ndateorder = dmy\nhour12 = 0\n";

struct Case {
    const char *id;
    std::string section;  // the entries after "[datetime]"
    int32_t rc;
};

// A failing row departs from the complete section in one respect, so its code can be put down to
// that change. The rows of group 4 stand on both sides of a limit where they can: 20 bytes of
// month name fit and 21 do not.
const Case kCases[] = {
    {"1.1 all keys", kMonths + kShort + kDays + kRest, INTL_OK},
    {"1.2 any key order", kRest + kDays + kShort + kMonths, INTL_OK},
    {"2.1 missing hour12", kMonths + kShort + kDays + "firstday = 2\ndateorder = dmy\n", INTL_E_SYNTAX},
    {"2.2 repeated key", kMonths + kMonths + kShort + kDays + kRest, INTL_E_SYNTAX},
    {"2.3 unknown key", kMonths + kShort + kDays + kRest + "era = AD\n", INTL_E_SYNTAX},
    {"2.4 eleven months", "months = a, b, c, d, e, f, g, h, i, j, k\n" + kShort + kDays + kRest, INTL_E_SYNTAX},
    {"2.5 thirteen months", "months = a, b, c, d, e, f, g, h, i, j, k, l, m\n" + kShort + kDays + kRest,
     INTL_E_SYNTAX},
    {"3.1 first day 0", kMonths + kShort + kDays + "firstday = 0\ndateorder = dmy\nhour12 = 0\n", INTL_E_SYNTAX},
    {"3.2 first day 8", kMonths + kShort + kDays + "firstday = 8\ndateorder = dmy\nhour12 = 0\n", INTL_E_SYNTAX},
    {"3.3 first day text", kMonths + kShort + kDays + "firstday = mon\ndateorder = dmy\nhour12 = 0\n",
     INTL_E_SYNTAX},
    {"3.4 hour12 2", kMonths + kShort + kDays + "firstday = 1\ndateorder = dmy\nhour12 = 2\n", INTL_E_SYNTAX},
    {"4.1 month of 20 bytes", "months = " + std::string(20, 'm') + ", b, c, d, e, f, g, h, i, j, k, l\n" + kShort +
                                  kDays + kRest,
     INTL_OK},
    {"4.2 month of 21 bytes", "months = " + std::string(21, 'm') + ", b, c, d, e, f, g, h, i, j, k, l\n" + kShort +
                                  kDays + kRest,
     INTL_E_NOROOM},
    {"4.3 short month of 10 bytes", kMonths + "shortmonths = " + std::string(10, 's') +
                                        ", b, c, d, e, f, g, h, i, j, k, l\n" + kDays + kRest,
     INTL_E_NOROOM},
    {"4.4 day of 30 bytes", kMonths + kShort + "days = " + std::string(30, 'd') + ", b, c, d, e, f, g\n" + kRest,
     INTL_OK},
    {"4.5 day of 31 bytes", kMonths + kShort + "days = " + std::string(31, 'd') + ", b, c, d, e, f, g\n" + kRest,
     INTL_E_NOROOM},
    {"4.6 order of 4 bytes", kMonths + kShort + kDays + "firstday = 2\ndateorder = dmyy\nhour12 = 0\n",
     INTL_E_NOROOM},
};

// The parameter is a reference to an array of exactly 604 bytes, so the sizeof below is the
// record's size and not that of a pointer.
int32_t read_section(const std::string &section, unsigned char (&rec)[604]) {
    kel_test::TempDir dir;
    const std::string path = dir.file("kelmar.loc");
    // The neighbours on both sides make sure that the section is found by name and that reading
    // stops where the next one begins.
    kel_test::write_file(path, "[other]\nk = v\n[datetime]\n" + section + "[next]\nk = v\n");
    intl_reader r;
    // 99 marks a file that could not be opened. The record is still unset then, so a caller must
    // check the result before looking at it.
    if (intl_open(path.c_str(), &r) != INTL_OK) return 99;
    int32_t st = 0;
    // Stops with the reader inside the section and no entry taken yet, which is where
    // intl_datetime picks up.
    while (const char *name = intl_nextsection(&r, &st))
        if (std::strcmp(name, "datetime") == 0) break;
    std::memset(rec, 0, sizeof rec);
    // Kept before the close, so that closing cannot replace the result under test.
    const int32_t rc = intl_datetime(&r, rec);
    intl_close(&r);
    return rc;
}

int32_t int_at(const unsigned char *rec, size_t at) {
    // Copied out bytewise, because a plain byte array gives no promise of alignment for an
    // int32_t.
    int32_t v;
    std::memcpy(&v, rec + at, sizeof v);
    return v;
}

}  // namespace

TEST(IntlDatetime, SectionsOfTheTable) {
    for (const Case &c : kCases) {
        unsigned char rec[604];
        EXPECT_EQ(read_section(c.section, rec), c.rc) << c.id;
    }
}

TEST(IntlDatetime, FieldsAtTheirPositions) {
    unsigned char rec[604];
    // Fatal on failure, since the fields below mean nothing unless the section was read.
    ASSERT_EQ(read_section(kMonths + kShort + kDays + kRest, rec), INTL_OK);
    const char *p = reinterpret_cast<const char *>(rec);
    EXPECT_STREQ(p + 0, "January");
    // Each name has a slot of fixed width that includes its NUL. Twelve months of 21 bytes end at
    // 252, twelve short ones of 10 end at 372, and seven days of 31 end at 589; the first number
    // follows at 592, the next multiple of four.
    EXPECT_STREQ(p + 11 * 21, "December");
    EXPECT_STREQ(p + 252, "Jan");
    EXPECT_STREQ(p + 252 + 11 * 10, "Dec");
    EXPECT_STREQ(p + 372, "Monday");
    EXPECT_STREQ(p + 372 + 6 * 31, "Sunday");
    EXPECT_EQ(int_at(rec, 592), 2);
    EXPECT_STREQ(p + 596, "dmy");
    EXPECT_EQ(int_at(rec, 600), 0);
}

TEST(IntlDatetime, NullArguments) {
    unsigned char rec[604] = {};
    EXPECT_EQ(intl_datetime(nullptr, rec), INTL_E_ARG);
    // This reader was never opened, yet the missing record must be answered with the argument
    // code.
    intl_reader r{};
    EXPECT_EQ(intl_datetime(&r, nullptr), INTL_E_ARG);
}
