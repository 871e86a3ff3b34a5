// The date-time text parser and its entry points: styles, date orders,
// 12- and 24-hour text, short years, names, range limits of each form,
// errors (syntax negative, range positive) and double-byte text.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "date_test_util.h"
#include "kel_charset_fixture.h"
#include "kel_dateparse.h"
#include "kel_dtnames.h"

namespace {

using kel::test::big;
using kel::test::day_of;
using kel::test::dt;
using kel_test::SjisDescriptor;

// These two tables are the names most tests hand to the parser. A word found in neither, such as
// "Sept", is a syntax error.
const char *const *kFull = kel__get_months();
const char *const *kShort = kel__get_shortmonths();

// An exactly sized heap copy, so that a read past the length is caught.
struct Text {
    explicit Text(const std::string &s) : bytes(s.begin(), s.end()) {}
    // data() of an empty vector may be null, so empty text gets a valid pointer instead, with a
    // length of 0.
    const char *data() const { return bytes.empty() ? "" : bytes.data(); }
    int32_t len() const { return int32_t(bytes.size()); }
    std::vector<char> bytes;
};

// Both crack calls fill the same record, one the date fields and the other the clock fields, so
// both must run before printing. Month is zero-based in the record, hence the + 1.
std::string show(const kel_datetime &v) {
    kel_daterec r{};
    kel__datecrack(&v, &r);
    kel__timecrack(&v, &r);
    char buf[64];
    // Milliseconds come back from 1/300-second ticks, so they can differ from the text that was
    // parsed: .997 is stored as 299 ticks and shows as 996.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", r.year, r.month + 1, r.mday, r.hour,
                  r.minute, r.second, r.millisecond);
    return buf;
}

std::string show_big(const kel_bigdatetime &v) {
    kel_daterec r{};
    kel__bigdatecrack(&v, &r);
    kel__bigtimecrack(&v, &r);
    char buf[64];
    // The bigdatetime form carries its microseconds in the fraction field, so six digits are
    // printed and nothing is lost to ticks.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d", r.year, r.month + 1, r.mday, r.hour,
                  r.minute, r.second, r.fraction);
    return buf;
}

// ---- dates through kel__datefromchar_mb ---------------------------------

struct DateCase {
    int n;
    const char *text;
    // Most styles fix the layout of a date written with separators. Styles 0 and 9 leave that to
    // the order below.
    int32_t style;
    // Reading 1/2/3 shows the orders: 1 is month-day-year, 2 day-month-year, 3 year-month-day, 4
    // year-day-month, 5 month-year-day and 6 day-year-month.
    int32_t order;
    // Zero is success. In these tables -1 is text that cannot be read and -2 is readable parts
    // left over; 1 is a bad year or clock value, 2 a bad month, 3 a bad day and 9 an hour that
    // does not go with AM or PM.
    int32_t code;
    const char *value;  // checked when code is 0
    int32_t lost = 0;   // the lost-digits flag, checked when code is 0
};

// This runs one table through the datetime entry point. The row number and text are printed on
// failure, so a row can be found without a debugger.
void run_date_cases(const DateCase *cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const DateCase &c = cases[i];
        const Text t(c.text);
        kel_datetime v{7, 7};
        int32_t lost = -1;
        const int32_t code =
            kel__datefromchar_mb(&v, t.data(), t.len(), c.style, c.order, kFull, kShort, nullptr, &lost);
        EXPECT_EQ(code, c.code) << c.n << " " << c.text;
        // Failing rows carry a null value, and comparing a std::string with a null pointer is
        // undefined, so both the real and the expected code must be 0 first.
        if (code == 0 && c.code == 0) {
            EXPECT_EQ(show(v), c.value) << c.n << " " << c.text;
            EXPECT_EQ(lost, c.lost) << c.n << " " << c.text;
        }
        // The flag starts at -1, so this also proves that the entry point sets it when parsing
        // fails.
        EXPECT_TRUE(lost == 0 || lost == 1) << c.n;
    }
}

TEST(DateParse, MonthNames) {
    // A short year turns at 50: 49 becomes 2049 and 50 becomes 1950. A month with a year but no
    // day means the first of the month, while a month and day without a year are refused.
    const DateCase cases[] = {
        {1, "Jan 5 2000 10:20PM", 0, 1, 0, "2000-01-05 22:20:00.000"},
        {2, "5 Jan 2000 22:20", 0, 1, 0, "2000-01-05 22:20:00.000"},
        {3, "Jan 5, 2000 10:20 PM", 0, 1, 0, "2000-01-05 22:20:00.000"},
        {4, "2000-Jan-05 22:20", 0, 1, 0, "2000-01-05 22:20:00.000"},
        {5, "jan 5, 2000 10:20 pm", 0, 1, 0, "2000-01-05 22:20:00.000"},
        {6, "JANUARY 5 2000", 0, 1, 0, "2000-01-05 00:00:00.000"},
        {7, "5-Jan-00", 0, 1, 0, "2000-01-05 00:00:00.000"},
        {8, "Jan 5 99", 0, 1, 0, "1999-01-05 00:00:00.000"},
        {9, "Jan 2000", 0, 1, 0, "2000-01-01 00:00:00.000"},
        {10, "Dec 31 49", 0, 1, 0, "2049-12-31 00:00:00.000"},
        {11, "Dec 31 50", 0, 1, 0, "1950-12-31 00:00:00.000"},
        {12, "Feb 29 2000", 0, 1, 0, "2000-02-29 00:00:00.000"},
        {13, "Feb 29 1900", 0, 1, 3, nullptr},  // no leap day in 1900
        {14, "Feb 29 2001", 0, 1, 3, nullptr},
        {15, "Jan 5 123", 0, 1, 1, nullptr},     // a short year above 99
        {16, "Jan-5-2000", 0, 1, -2, nullptr},   // separators beside a leading name are left over
        {17, "Jan", 0, 1, -1, nullptr},          // no day, no year
        {18, "Jan 5", 0, 1, -1, nullptr},
        {19, "Sept 5 2000", 0, 1, -1, nullptr},
        {20, "Jan 5 2000 Feb", 0, 1, -2, nullptr},
        {21, "March 5 2000", 103, 4, 0, "2000-03-05 00:00:00.000"},  // style and order play no part
        {22, "Jan 5 2000 10:20:30:500 PM", 0, 1, 0, "2000-01-05 22:20:30.500"},
    };
    run_date_cases(cases, std::size(cases));
}

TEST(DateParse, SeparatedDatesByStyleAndOrder) {
    // A style with its own layout wins over the order id: "05.01.2000" in style 104 is 5 January
    // even with order 1. With style 0, a leading four-digit year is followed by month and day,
    // except in order 4, where the day comes first. So 2000/1/5 is 5 January in orders 1, 2, 3, 5
    // and 6, but 1 May in order 4.
    const DateCase cases[] = {
        {1, "1/2/3", 0, 1, 0, "2003-01-02 00:00:00.000"},
        {2, "1/2/3", 0, 2, 0, "2003-02-01 00:00:00.000"},
        {3, "1/2/3", 0, 3, 0, "2001-02-03 00:00:00.000"},
        {4, "1/2/3", 0, 4, 0, "2001-03-02 00:00:00.000"},
        {5, "1/2/3", 0, 5, 0, "2002-01-03 00:00:00.000"},
        {6, "1/2/3", 0, 6, 0, "2002-03-01 00:00:00.000"},
        {7, "1/2/3", 0, 0, -1, nullptr},  // an order id outside 1 to 6
        {8, "1/2/3", 0, 7, -1, nullptr},
        {9, "1/2/3", 103, 1, -1, nullptr},  // the style asks for a four-digit year
        {10, "1/2/3", 6, 1, -1, nullptr},   // styles that write no separated date
        {11, "1/2/3", 12, 1, -1, nullptr},
        {12, "1/2", 0, 1, -1, nullptr},
        {13, "1/2/3/4", 0, 1, -2, nullptr},
        {14, "2000/1/5", 0, 1, 0, "2000-01-05 00:00:00.000"},
        {15, "2000/1/5", 0, 2, 0, "2000-01-05 00:00:00.000"},
        {16, "2000/1/5", 0, 5, 0, "2000-01-05 00:00:00.000"},
        {17, "2000/1/5", 0, 4, 0, "2000-05-01 00:00:00.000"},
        {18, "1/5/2000", 0, 1, 0, "2000-01-05 00:00:00.000"},
        {19, "5/1/2000", 0, 2, 0, "2000-01-05 00:00:00.000"},
        {20, "1-2000-5", 0, 5, 0, "2000-01-05 00:00:00.000"},
        {21, "5.2000.1", 0, 6, 0, "2000-01-05 00:00:00.000"},
        {22, "05.01.2000", 104, 1, 0, "2000-01-05 00:00:00.000"},
        {23, "1.2.3", 4, 1, 0, "2003-02-01 00:00:00.000"},
        {24, "01/05/00", 1, 2, 0, "2000-01-05 00:00:00.000"},
        {25, "01-05-00", 10, 2, 0, "2000-01-05 00:00:00.000"},
        {26, "01/05/2000", 1, 1, -1, nullptr},  // a two-digit-year style
        {27, "00.01.05", 2, 1, 0, "2000-01-05 00:00:00.000"},
        {28, "99/12/31", 11, 1, 0, "1999-12-31 00:00:00.000"},
        {29, "00/01/05 10:20:30", 21, 1, 0, "2000-01-05 10:20:30.000"},
        {30, "00/01/05 10:20AM", 22, 1, 0, "2000-01-05 10:20:00.000"},
        {31, "05/01/00", 3, 1, 0, "2000-01-05 00:00:00.000"},
        {32, "05-01-00", 5, 1, 0, "2000-01-05 00:00:00.000"},
        {33, "01/05/2000", 101, 2, 0, "2000-01-05 00:00:00.000"},
        {34, "01-05-2000", 110, 1, 0, "2000-01-05 00:00:00.000"},
        {35, "2000.01.05", 102, 1, 0, "2000-01-05 00:00:00.000"},
        {36, "2000/01/05", 111, 1, 0, "2000-01-05 00:00:00.000"},
        {37, "05/01/2000", 103, 1, 0, "2000-01-05 00:00:00.000"},
        {38, "05-01-2000", 105, 1, 0, "2000-01-05 00:00:00.000"},
        {39, "2000-01-05T10:20:30", 23, 1, 0, "2000-01-05 10:20:30.000"},
        {40, "2000-01-05", 9, 1, 0, "2000-01-05 00:00:00.000"},
        {41, "1/2/100", 0, 1, 1, nullptr},     // a short year above 99
        {42, "13/1/2000", 0, 1, 2, nullptr},   // month 13
        {43, "0/1/2000", 0, 1, 2, nullptr},    // month 0
        {44, "2/30/2000", 0, 1, 3, nullptr},
        {45, "2/0/2000", 0, 1, 3, nullptr},
        {46, "2/29/2000", 0, 1, 0, "2000-02-29 00:00:00.000"},
        {47, "2/29/2100", 0, 1, 3, nullptr},
        {48, "/1/2", 0, 1, -2, nullptr},       // a leading separator starts no date
        {49, "1//2", 0, 1, -1, nullptr},
        {50, "2000/1/5", 0, 3, 0, "2000-01-05 00:00:00.000"},
        {51, "2000/1/5", 0, 6, 0, "2000-01-05 00:00:00.000"},
        // A leading four-digit year sets the order before the order id is
        // looked at, so an id outside 1 to 6 does not matter then.
        {52, "2000/1/5", 0, 0, 0, "2000-01-05 00:00:00.000"},
        {53, "2000/1/5", 0, 7, 0, "2000-01-05 00:00:00.000"},
        {54, "1/5/2000", 0, 0, -1, nullptr},
        {55, "1/2000/5", 0, 4, 0, "2000-05-01 00:00:00.000"},
        {56, "10:20:30.5 1/2/3", 0, 1, 0, "2003-01-02 10:20:30.500"},  // the fraction's '.' is no date separator
    };
    run_date_cases(cases, std::size(cases));
}

TEST(DateParse, DigitsAloneTimeAndErrors) {
    // The number of digits decides what a lone number is: eight are yyyymmdd, six are yymmdd with
    // the short-year rule, and four are a year, read as its first of January. Empty text and a
    // time alone both fall on 1900-01-01. The 1753 floor is tested here too, since this entry
    // point applies it.
    const DateCase cases[] = {
        {1, "20000105", 0, 1, 0, "2000-01-05 00:00:00.000"},
        {2, "000105", 0, 1, 0, "2000-01-05 00:00:00.000"},
        {3, "991231", 0, 1, 0, "1999-12-31 00:00:00.000"},
        {4, "2000", 0, 1, 0, "2000-01-01 00:00:00.000"},
        {5, "20001305", 0, 1, 2, nullptr},
        {6, "20000100", 0, 1, 3, nullptr},
        {7, "10:20", 0, 1, 0, "1900-01-01 10:20:00.000"},
        {8, "", 0, 1, 0, "1900-01-01 00:00:00.000"},
        {9, "    ", 0, 1, 0, "1900-01-01 00:00:00.000"},
        {10, "2000-01-05T10:20:30.123456", 0, 1, 0, "2000-01-05 10:20:30.123", 1},
        {11, "2000-01-05T", 0, 1, 0, "2000-01-05 00:00:00.000"},
        {12, "2000-01-05T10", 0, 1, -1, nullptr},
        {13, "T2000-01-05", 0, 1, -1, nullptr},  // no date behind 'T'
        {14, "10:20 11:30", 0, 1, -2, nullptr},
        {15, "25:00", 0, 1, 1, nullptr},
        {16, "2000-01-05 25:00", 0, 1, 1, nullptr},
        {17, "10:60", 0, 1, 1, nullptr},
        {18, "0 PM", 0, 1, 9, nullptr},
        {19, "13 AM", 0, 1, 9, nullptr},
        {20, "12345", 0, 1, -2, nullptr},        // five digits are only a fraction
        {21, "1234567", 0, 1, -1, nullptr},
        {22, "10:20 x", 0, 1, -1, nullptr},
        {23, "10\t20", 0, 1, -1, nullptr},
        {24, "AM", 0, 1, -2, nullptr},
        {25, ":20", 0, 1, -2, nullptr},
        {26, "10:", 0, 1, -1, nullptr},
        {27, "10:20:", 0, 1, -1, nullptr},
        {28, "10:20.", 0, 1, -1, nullptr},
        {29, "10:20 PM AM", 0, 1, -2, nullptr},
        {30, "1752-12-31", 0, 1, 1, nullptr},    // before 1753-01-01
        {31, "1753-01-01", 0, 1, 0, "1753-01-01 00:00:00.000"},
        {32, "9999-12-31 23:59:59.997", 0, 1, 0, "9999-12-31 23:59:59.996"},
        {33, "0000-01-01", 0, 1, 1, nullptr},    // year 0
        {34, "10000-01-01", 0, 1, -1, nullptr},
        {35, "99999999", 0, 1, 2, nullptr},
        {36, "10:20:30.12345678", 0, 1, -1, nullptr},  // below the microsecond
    };
    run_date_cases(cases, std::size(cases));

    // 21 numbers do not fit the token array; 20 are left over.
    std::string n20, n21;
    // The trailing blank matters: adding "1" to it makes a 21st number, whereas without the blank
    // the digits would join the last one.
    for (int i = 0; i < 20; ++i) n20 += "1 ";
    n21 = n20 + "1";
    kel_datetime v{};
    int32_t lost = 0;
    EXPECT_EQ(kel__datefromchar_mb(&v, n21.data(), int32_t(n21.size()), 0, 1, kFull, kShort, nullptr, &lost), -1);
    // The 20 numbers are split without trouble but form no date or time, hence the leftover code
    // -2. One number more overflows the array and gives -1.
    EXPECT_EQ(kel__datefromchar_mb(&v, n20.data(), int32_t(n20.size()), 0, 1, kFull, kShort, nullptr, &lost), -2);
    // A negative length is empty text.
    EXPECT_EQ(kel__datefromchar_mb(&v, "Jan", -5, 0, 1, kFull, kShort, nullptr, &lost), 0);
    // The base date shows that the letters "Jan" were not read; as a text of length 3 they give
    // -1.
    EXPECT_EQ(show(v), "1900-01-01 00:00:00.000");
}

// ---- the time group, in the parser's record -----------------------------

TEST(DateParse, TimeGroupFractionsAndAmPm) {
    struct Case {
        int n;
        const char *text;
        // With type 12 the digits after a point end up in millisecond; with 35 and 36 they go to
        // fraction with a frac_scale of 1000000. Digits after a third colon are whole milliseconds
        // in both, so ":5" is 5 ms but ".5" is 500 ms.
        int32_t type;  // result datatype
        // A code of 99 is a success too: the text was read but held no date, so the caller has to
        // supply one.
        int32_t code;
        // Type 12 rounds to the nearest millisecond but stops at 999: .0005 becomes 1, while .9996
        // stays 999 and does not carry into the seconds. In both cases lost is 1; .120 fits
        // exactly and leaves it 0.
        int32_t h = 0, mi = 0, s = 0, ms = 0, fraction = 0, scale = 0, lost = 0;
    } cases[] = {
        {1, "10:20", 12, 99, 10, 20, 0, 0, 0, 0, 0},
        {2, "10:20:30:5", 12, 99, 10, 20, 30, 5, 0, 0, 0},
        {3, "10:20.5", 12, 99, 10, 20, 0, 500, 0, 0, 0},
        {4, "10:20:30.9996", 12, 99, 10, 20, 30, 999, 0, 0, 1},
        {5, "10:20:30.9994", 12, 99, 10, 20, 30, 999, 0, 0, 1},
        {6, "10:20:30.12345", 12, 99, 10, 20, 30, 123, 0, 0, 1},
        {7, "10:20:30.0005", 12, 99, 10, 20, 30, 1, 0, 0, 1},
        {8, "10:20:30.120", 12, 99, 10, 20, 30, 120, 0, 0, 0},
        {9, "10:20:30.123456", 35, 99, 10, 20, 30, 0, 123456, 1000000, 0},
        {10, "10:20:30.1", 36, 99, 10, 20, 30, 0, 100000, 1000000, 0},
        {11, "10:20:30:5", 35, 99, 10, 20, 30, 5, 0, 0, 0},
        {12, "12 AM", 12, 99, 0, 0, 0, 0, 0, 0, 0},
        {13, "12 PM", 12, 99, 12, 0, 0, 0, 0, 0, 0},
        {14, "13 PM", 12, 99, 13, 0, 0, 0, 0, 0, 0},
        {15, "1 pm", 12, 99, 13, 0, 0, 0, 0, 0, 0},
        {16, "12:00 AM", 12, 99, 0, 0, 0, 0, 0, 0, 0},
        {17, "11:59:59:999PM", 12, 99, 23, 59, 59, 999, 0, 0, 0},
        {18, "10:20:30.5 PM", 12, 99, 22, 20, 30, 500, 0, 0, 0},
        {19, "0 PM", 12, 9},
        {20, "13 AM", 12, 9},
        {21, "13:00 AM", 12, 9},
        {22, "10:20:30:1000", 12, -1},  // four digits are no millisecond
        {23, "1000:20", 12, -1},
    };
    for (const auto &c : cases) {
        const Text t(c.text);
        kel_daterec r{};
        // No expected value is -7, so a field the parser leaves alone can be told from one it sets
        // to 0.
        r.yday = r.wday = -7;
        r.year = -7;
        int32_t lost = -1;
        const int32_t code = kel__dt_parse(&r, t.data(), t.len(), KEL_DTPARSE_DATETIME, 0, 1, kFull, kShort,
                                           nullptr, c.type, &lost);
        EXPECT_EQ(code, c.code) << c.n;
        EXPECT_EQ(r.yday, -7) << c.n;  // never written
        EXPECT_EQ(r.wday, -7) << c.n;
        // The field checks apply to rows that succeed. Rows expecting an error leave the remaining
        // members at their zero defaults.
        if (code != 99 || c.code != 99) continue;
        EXPECT_EQ(r.year, -7) << c.n;  // no date: the year is not set
        EXPECT_EQ(r.month, 0) << c.n;
        // The record started at zero, so the parser wrote this 1 itself. Without a date it
        // prepares 1 January and leaves the choice of year to its caller.
        EXPECT_EQ(r.mday, 1) << c.n;
        EXPECT_EQ(r.hour, c.h) << c.n;
        EXPECT_EQ(r.minute, c.mi) << c.n;
        EXPECT_EQ(r.second, c.s) << c.n;
        EXPECT_EQ(r.millisecond, c.ms) << c.n;
        EXPECT_EQ(r.fraction, c.fraction) << c.n;
        EXPECT_EQ(r.frac_scale, c.scale) << c.n;
        EXPECT_EQ(lost, c.lost) << c.n;
    }
}

TEST(DateParse, ParseKindsAndHelpers) {
    kel_daterec r{};
    int32_t lost = 0;
    const Text a("Jan-5-2000"), b("10:20:30 PM"), c("2000-01-05 10:20");
    // The same text gives different results by kind: KEL_DTPARSE_DATETIME leaves over the
    // separators beside the leading month name, while KEL_DTPARSE_DATE and KEL_DTPARSE_TIME accept
    // them.
    EXPECT_EQ(kel__dt_parse(&r, a.data(), a.len(), KEL_DTPARSE_DATETIME, 0, 1, kFull, kShort, nullptr, 12, &lost), -2);
    EXPECT_EQ(kel__dt_parse(&r, a.data(), a.len(), KEL_DTPARSE_DATE, 0, 1, kFull, kShort, nullptr, 12, &lost), 0);
    EXPECT_EQ(kel__dt_parse(&r, a.data(), a.len(), KEL_DTPARSE_TIME, 0, 1, kFull, kShort, nullptr, 12, &lost), 0);
    // KEL_DTPARSE_TIMEONLY reads no date, so null name tables and an order of 0 do no harm. A date
    // in the text is then left over, as the next call shows.
    EXPECT_EQ(kel__dt_parse(&r, b.data(), b.len(), KEL_DTPARSE_TIMEONLY, 0, 0, nullptr, nullptr, nullptr, 12, &lost), 99);
    EXPECT_EQ(kel__dt_parse(&r, c.data(), c.len(), KEL_DTPARSE_TIMEONLY, 0, 1, kFull, kShort, nullptr, 12, &lost), -2);

    // Years 0 to 49 gain 2000 and 50 to 99 gain 1900. Other input returns 1, which cannot be
    // confused with a year because good results lie between 1950 and 2049.
    struct {
        int32_t n, in;
        int32_t out;
    } years[] = {{1, 0, 2000}, {2, 49, 2049}, {3, 50, 1950}, {4, 99, 1999}, {5, 100, 1}, {6, -1, 1}, {7, INT32_MIN, 1}};
    for (const auto &y : years) EXPECT_EQ(kel__dt_year2(y.in), y.out) << y.n;

    kel_daterec h{};
    // The second argument is 0 for AM and 1 for PM. 12 AM becomes hour 0, and 13 PM keeps its
    // hour, so a 24-hour time may carry a PM.
    h.hour = 12;
    EXPECT_EQ(kel__dt_apply_ampm(&h, 0), 0);
    EXPECT_EQ(h.hour, 0);
    h.hour = 13;
    // The helper reports 1 here, but kel__dt_parse turns the same mistake, "13 AM", into code 9.
    EXPECT_EQ(kel__dt_apply_ampm(&h, 0), 1);
    EXPECT_EQ(h.hour, 13);  // untouched on failure
    EXPECT_EQ(kel__dt_apply_ampm(&h, 1), 0);
    EXPECT_EQ(h.hour, 13);
    h.hour = 0;
    EXPECT_EQ(kel__dt_apply_ampm(&h, 5), 1);
}

// The two builders behind the entry points: the datetime one builds the
// ticks before the day number, the bigdatetime one the day before the time
// of day, each with its own codes; a text without a date lies on
// 1900-01-01 or 0001-01-01.  Neither tests the 1753 floor.
TEST(DateParse, ParseDateAndParseBigdate) {
    struct Case {
        int n;
        const char *text;
        int32_t kind;
        int32_t code;      // kel__dt_parse_date
        // With a date in the text, a bad hour, minute or second gives 4, 5 or 6, where the
        // datetime builder gives 1 for each. Without a date a bad hour is 1 here as well. Row 3
        // shows the order of checks: month 13 with hour 25 gives 2 here but 1 from the datetime
        // builder.
        int32_t big_code;  // kel__dt_parse_bigdate
        // Row 12 traces the rounding: .123456 is cut to 123 ms, which is 36.9 ticks and is stored
        // as 37, with lost set to 1. The bigdatetime value keeps all six digits.
        kel_datetime value{};
        kel_bigdatetime big_value = 0;
        int32_t lost = 0;
    } cases[] = {
        {1, "25:00", KEL_DTPARSE_DATETIME, 1, 1},
        {2, "2000-01-05 25:00", KEL_DTPARSE_DATETIME, 1, 4},
        {3, "2000-13-05 25:00", KEL_DTPARSE_DATETIME, 1, 2},
        {4, "2000-13-05 10:20", KEL_DTPARSE_DATETIME, 2, 2},
        {5, "2000-01-05 10:60", KEL_DTPARSE_DATETIME, 1, 5},
        {6, "2000-01-05 10:20:60", KEL_DTPARSE_DATETIME, 1, 6},
        {7, "2000-02-30 10:20", KEL_DTPARSE_DATETIME, 3, 3},
        {8, "0000-01-01", KEL_DTPARSE_DATETIME, 1, 1},
        {9, "10:20", KEL_DTPARSE_DATETIME, 0, 0, dt(1900, 1, 1, 10, 20), big(1, 1, 1, 10, 20)},
        {10, "", KEL_DTPARSE_DATETIME, 0, 0, dt(1900, 1, 1), big(1, 1, 1)},
        {11, "1752-12-31 10:20", KEL_DTPARSE_DATETIME, 0, 0, dt(1752, 12, 31, 10, 20), big(1752, 12, 31, 10, 20)},
        {12, "2000-01-05 10:20:30.123456", KEL_DTPARSE_DATETIME, 0, 0, dt(2000, 1, 5, 10, 20, 30, 37),
         big(2000, 1, 5, 10, 20, 30, 123456), 1},
        {13, "Jan-5-2000", KEL_DTPARSE_DATETIME, -2, -2},
        {14, "Jan-5-2000", KEL_DTPARSE_DATE, 0, 0, dt(2000, 1, 5), big(2000, 1, 5)},
        {15, "10:20 11:30", KEL_DTPARSE_DATETIME, -2, -2},
        {16, "Jan 5 123", KEL_DTPARSE_DATETIME, 1, 1},
        {17, "13 AM", KEL_DTPARSE_DATETIME, 9, 9},
        {18, "x", KEL_DTPARSE_DATETIME, -1, -1},
        {19, "10:20 PM", KEL_DTPARSE_TIMEONLY, 0, 0, dt(1900, 1, 1, 22, 20), big(1, 1, 1, 22, 20)},
    };
    for (const auto &c : cases) {
        const Text t(c.text);
        kel_datetime v{7, 7};
        int32_t lost = -1;
        EXPECT_EQ(kel__dt_parse_date(&v, t.data(), t.len(), c.kind, 0, 1, kFull, kShort, nullptr, &lost), c.code)
            << c.n;
        // For a failing row the code is compared but the value is not, so this test makes no
        // promise about what the output holds after an error.
        if (c.code == 0) {
            EXPECT_EQ(v.dt_days, c.value.dt_days) << c.n;
            EXPECT_EQ(v.dt_ticks, c.value.dt_ticks) << c.n;
            EXPECT_EQ(lost, c.lost) << c.n;
        }
        kel_bigdatetime b = 7;
        // This builder takes no lost-digits flag, unlike the datetime one.
        EXPECT_EQ(kel__dt_parse_bigdate(&b, t.data(), t.len(), c.kind, 0, 1, kFull, kShort, nullptr), c.big_code)
            << c.n;
        if (c.big_code == 0) {
            EXPECT_EQ(b, c.big_value) << c.n;
        }
    }
}

// ---- the other entry points ---------------------------------------------

TEST(DateParse, BigDatetimeLimitsAndMicroseconds) {
    // The range here runs from year 1 to year 9999, so 1752-12-31 passes although the datetime
    // entry point refuses it. A time alone lies on 0001-01-01, and ":5" after the seconds is 5 ms,
    // shown as .005000.
    struct Case {
        int n;
        const char *text;
        int32_t code;
        const char *value;
    } cases[] = {
        {1, "2000-01-05T10:20:30.123456", 0, "2000-01-05 10:20:30.123456"},
        {2, "0001-01-01", 0, "0001-01-01 00:00:00.000000"},
        {3, "9999-12-31 23:59:59.999999", 0, "9999-12-31 23:59:59.999999"},
        {4, "10:20", 0, "0001-01-01 10:20:00.000000"},
        {5, "", 0, "0001-01-01 00:00:00.000000"},
        {6, "1752-12-31", 0, "1752-12-31 00:00:00.000000"},
        {7, "0000-12-31", 1, nullptr},
        {8, "25:00", 1, nullptr},
        {9, "2000-01-05 25:00", 4, nullptr},
        {10, "2000-01-05 10:60", 5, nullptr},
        {11, "2000-01-05 10:20:60", 6, nullptr},
        {12, "2000-13-05", 2, nullptr},
        {13, "2000-02-30", 3, nullptr},
        {14, "2000-01-05 10:20:30:5", 0, "2000-01-05 10:20:30.005000"},
        {15, "Jan 5 2000 12:01:02.5 AM", 0, "2000-01-05 00:01:02.500000"},
        {16, "2000-01-05x", -1, nullptr},
    };
    for (const auto &c : cases) {
        const Text t(c.text);
        kel_bigdatetime v = 7;
        const int32_t code = kel__bigdatetimefromchar_mb(&v, t.data(), t.len(), 0, 1, kFull, kShort, nullptr);
        EXPECT_EQ(code, c.code) << c.n;
        // The expected value is null in rows that fail, so it may be looked at only when both
        // codes are 0.
        if (code == 0 && c.code == 0) {
            EXPECT_EQ(show_big(v), c.value) << c.n;
        }
    }
}

TEST(DateParse, Date4DateaTimeaTimeBigtime) {
    // date4: 1900-01-01 to 2079-06-06, to the nearest minute.
    struct D4 {
        int n;
        const char *text;
        int32_t code;
        // Seconds are rounded into the minute: 10:20:30 becomes 10 * 60 + 20 + 1 = 621, while
        // 10:20:29 stays 620. On the last day 23:59:29.998 still fits, but 23:59:30 rounds up to
        // 2079-06-07 and fails with 1.
        uint16_t days, minutes;
    } d4s[] = {
        {1, "1900-01-01", 0, 0, 0},
        {2, "2079-06-06 23:59", 0, 65535, 1439},
        {3, "2079-06-06 23:59:29.998", 0, 65535, 1439},
        {4, "2079-06-06 23:59:30", 1, 0, 0},
        {5, "2079-06-07", 1, 0, 0},
        {6, "1899-12-31 23:59", 1, 0, 0},
        {7, "2000-01-05 10:20:29", 0, uint16_t(day_of(2000, 1, 5)), 620},
        {8, "10:20:30", 0, 0, 621},
        {9, "Feb 30 2000", 3, 0, 0},
        {10, "Jan-5-2000", -2, 0, 0},
    };
    for (const auto &c : d4s) {
        const Text t(c.text);
        kel_date4 v{7, 7};
        EXPECT_EQ(kel__date4fromchar_mb(&v, t.data(), t.len(), 0, 1, kFull, kShort, nullptr), c.code) << c.n;
        EXPECT_EQ(v.d4_days, c.code == 0 ? c.days : 7) << c.n;  // stored only on success
        EXPECT_EQ(v.d4_minutes, c.code == 0 ? c.minutes : 7) << c.n;
    }

    // datea: years 1 to 9999; a time is allowed; the value only on success.
    struct DA {
        int n;
        const char *text;
        int32_t code;
        // Days count from 1900-01-01 as 0, so earlier dates are negative and a time alone gives 0.
        // A time beside the date is dropped but still checked: hour 25 fails with 1. "Jan-5-2000"
        // is accepted here, though the date4 entry point leaves its separators over.
        int32_t day;
    } das[] = {
        {1, "0001-01-01", 0, -693595},         {2, "9999-12-31", 0, 2958463},
        {3, "1752-12-31", 0, day_of(1752, 12, 31)}, {4, "Jan-5-2000", 0, day_of(2000, 1, 5)},
        {5, "2000-01-05 10:20", 0, day_of(2000, 1, 5)}, {6, "10:20", 0, 0},
        {7, "Feb 29 2001", 3, 0},              {8, "2000-01-05 25:00", 1, 0},
        {9, "1/2", -1, 0},                     {10, "2000-01-05 junk", -1, 0},
    };
    for (const auto &c : das) {
        const Text t(c.text);
        // No row expects day 77, so finding it afterwards means the function stored nothing.
        kel_datea v = 77;
        EXPECT_EQ(kel__dateafromchar_mb(&v, t.data(), t.len(), 0, 1, kFull, kShort, nullptr), c.code) << c.n;
        EXPECT_EQ(v, c.code == 0 ? c.day : 77) << c.n;
    }

    // timea: the ticks, a date allowed.
    kel_timea ta = 77;
    int32_t lost = -1;
    // These texts are shared by the timea, time and bigtime calls below, so changing one affects
    // several checks.
    const Text t1("10:20:30 PM"), t2("2000-01-05 10:20"), t3("10:20:30.0005"), t4("25:00");
    EXPECT_EQ(kel__timeafromchar_mb(&ta, t1.data(), t1.len(), 0, 1, kFull, kShort, nullptr, &lost), 0);
    // The expected ticks come from building the same clock time on 1900-01-01: 22:20:30 is 80430
    // seconds, or 24129000 ticks.
    EXPECT_EQ(ta, int32_t(dt(1900, 1, 1, 22, 20, 30).dt_ticks));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(kel__timeafromchar_mb(&ta, t2.data(), t2.len(), 0, 1, kFull, kShort, nullptr, &lost), 0);
    // The date in the text was read and then dropped; the ticks for 10:20 are what remains.
    EXPECT_EQ(ta, int32_t(dt(1900, 1, 1, 10, 20).dt_ticks));
    EXPECT_EQ(kel__timeafromchar_mb(&ta, t3.data(), t3.len(), 0, 1, kFull, kShort, nullptr, &lost), 0);
    // Half a millisecond cannot be kept, so the call succeeds but the flag tells the caller that
    // digits were lost.
    EXPECT_EQ(lost, 1);
    // The earlier calls stored real values, so the marker is set again before the failing call;
    // otherwise the check after it would prove nothing.
    ta = 77;
    EXPECT_EQ(kel__timeafromchar_mb(&ta, t4.data(), t4.len(), 0, 1, kFull, kShort, nullptr, &lost), 1);
    EXPECT_EQ(ta, 77);

    // time alone on 1900-01-01, no month names.
    kel_datetime v{};
    EXPECT_EQ(kel__timefromchar_mb(&v, t1.data(), t1.len(), 0, nullptr, &lost), 0);
    EXPECT_EQ(show(v), "1900-01-01 22:20:30.000");
    // This entry point reads a time and nothing else, so a numeric date beside it is left over and
    // gives -2.
    EXPECT_EQ(kel__timefromchar_mb(&v, t2.data(), t2.len(), 0, nullptr, &lost), -2);
    const Text t5("Jan 5");
    // Without name tables "Jan" cannot be a month, so the word itself is the error, -1 and not -2.
    EXPECT_EQ(kel__timefromchar_mb(&v, t5.data(), t5.len(), 0, nullptr, &lost), -1);

    // bigtime: the microseconds of the time of day.
    const Text b1("10:20"), b2("23:59:59.999999"), b3("9999-12-31 23:59:59.999999"), b4("24:00");
    kel_bigtime bt = 7;
    EXPECT_EQ(kel__bigtimefromchar_mb(&bt, b1.data(), b1.len(), 0, 1, kFull, kShort, nullptr), 0);
    // 10:20 is 37200 seconds, counted here in microseconds.
    EXPECT_EQ(bt, 37200000000ULL);
    EXPECT_EQ(kel__bigtimefromchar_mb(&bt, t2.data(), t2.len(), 0, 1, kFull, kShort, nullptr), 0);
    EXPECT_EQ(bt, 37200000000ULL);
    EXPECT_EQ(kel__bigtimefromchar_mb(&bt, b2.data(), b2.len(), 0, 1, kFull, kShort, nullptr), 0);
    // This is the largest time of day, one microsecond short of 24 hours: 86400000000 - 1.
    EXPECT_EQ(bt, 86399999999ULL);
    EXPECT_EQ(kel__bigtimefromchar_mb(&bt, b3.data(), b3.len(), 0, 1, kFull, kShort, nullptr), 0);
    EXPECT_EQ(bt, 86399999999ULL);
    EXPECT_EQ(kel__bigtimefromchar_mb(&bt, b4.data(), b4.len(), 0, 1, kFull, kShort, nullptr), 1);
    // "24:00" is refused, not wrapped to midnight, and the earlier value stays in place.
    EXPECT_EQ(bt, 86399999999ULL);
}

TEST(DateParse, CallersNamesAndShiftJis) {
    // Names the caller gives, in code page 850 (e-acute 0x82, E-acute 0x90).
    const char *full[12] = {"janvier", "f\x82vrier", "mars", "avril", "mai", "juin",
                            "juillet", "ao\x96t", "septembre", "octobre", "novembre", "d\202cembre"};
    // The last name uses an octal escape because in "\x82c" the letter c would be read as another
    // hex digit. An octal escape ends after three digits. The v after \x82 in the second name is
    // no hex digit, so that one is fine.
    const char *shortm[12] = {"janv", "f\x82vr", "mars", "avr", "mai", "juin",
                              "juil", "ao\x96t", "sept", "oct", "nov", "d\202c"};
    // Row 1 matches the capital letter 0x90 against 0x82 in the table, so case is ignored for this
    // accented letter as well as for ASCII. "sept" works here because the caller's short table
    // contains it.
    struct Case {
        int n;
        const char *text;
        int32_t code;
        const char *value;
    } cp850[] = {
        {1, "3 F\x90VRIER 2000", 0, "2000-02-03 00:00:00.000"},
        {2, "sept 3, 99", 0, "1999-09-03 00:00:00.000"},
        {3, "3 Feb 2000", -1, nullptr},  // the English names are not these
        {4, "29 f\x82vr 2001", 3, nullptr},
    };
    for (const auto &c : cp850) {
        const Text t(c.text);
        kel_datetime v{};
        int32_t lost = 0;
        EXPECT_EQ(kel__datefromchar_mb(&v, t.data(), t.len(), 0, 1, full, shortm, nullptr, &lost), c.code) << c.n;
        if (c.code == 0) {
            EXPECT_EQ(show(v), c.value) << c.n;
        }
    }

    SjisDescriptor sjis;
    // The loop over the fullwidth rows depends on this descriptor, so the test stops here if it
    // was not built.
    ASSERT_EQ(sjis.built(), 1);
    // Each fullwidth character takes two bytes and is mapped to ASCII before the usual date rules
    // apply. That covers digits, minus, colon, full stop, blank and letters. Row 5 ends in a lone
    // lead byte, which is a syntax error and must not make the parser read past the length.
    Case fullwidth[] = {
        // "２０００－０１－０５　１０：２０：３０．５"
        {1, "\x82\x51\x82\x4f\x82\x4f\x82\x4f\x81\x7c\x82\x4f\x82\x50\x81\x7c\x82\x4f\x82\x54\x81\x40"
            "\x82\x50\x82\x4f\x81\x46\x82\x51\x82\x4f\x81\x46\x82\x52\x82\x4f\x81\x44\x82\x54",
         0, "2000-01-05 10:20:30.500"},
        // "Ｊａｎ　５　２０００　１０：２０ＰＭ"
        {2, "\x82\x69\x82\x81\x82\x8e\x81\x40\x82\x54\x81\x40\x82\x51\x82\x4f\x82\x4f\x82\x4f\x81\x40"
            "\x82\x50\x82\x4f\x81\x46\x82\x51\x82\x4f\x82\x6f\x82\x6c",
         0, "2000-01-05 22:20:00.000"},
        // "ｊａｎ　５　２０００": the to-ASCII map keeps case, so no name
        {3, "\x82\x8a\x82\x81\x82\x8e\x81\x40\x82\x54\x81\x40\x82\x51\x82\x4f\x82\x4f\x82\x4f", -1, nullptr},
        // "２００００１０５" and a cut lead byte at the end
        {4, "\x82\x51\x82\x4f\x82\x4f\x82\x4f\x82\x4f\x82\x50\x82\x4f\x82\x54", 0, "2000-01-05 00:00:00.000"},
        {5, "2000-01-05\x82", -1, nullptr},
    };
    for (const auto &c : fullwidth) {
        const Text t(c.text);
        kel_datetime v{};
        int32_t lost = 0;
        // This is the same call as in the loop above, but with a descriptor in place of the null
        // one; that is what lets two-byte characters be read.
        EXPECT_EQ(kel__datefromchar_mb(&v, t.data(), t.len(), 0, 1, kFull, kShort, sjis.get(), &lost), c.code)
            << c.n;
        if (c.code == 0) {
            EXPECT_EQ(show(v), c.value) << c.n;
        }
    }
}

TEST(DateParse, NumericDateAndTimeByStyleAndOrder) {
    // "yyyy-mm-dd hh:mm:ss" in the styles and orders that read it, and in
    // those that refuse it; the time fields whatever the date.
    struct Case {
        int n;
        const char *text;
        int32_t kind, style, order, code;
        // The month is zero-based, so 4 with mday 1 is 1 May. Rows 3, 4 and 9 read 2000-01-05 that
        // way: order 4 puts the day right after the year, and so does style 103.
        int32_t year, month, mday, hour, minute, second;
    } cases[] = {
        {1, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 0, 1, 0, 2000, 0, 5, 10, 20, 30},
        {2, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 0, 2, 0, 2000, 0, 5, 10, 20, 30},
        {3, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 0, 4, 0, 2000, 4, 1, 10, 20, 30},
        {4, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 103, 1, 0, 2000, 4, 1, 10, 20, 30},
        {5, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 101, 3, 0, 2000, 0, 5, 10, 20, 30},
        {6, "2000/1/5  1:2:3", KEL_DTPARSE_DATE, 102, 1, 0, 2000, 0, 5, 1, 2, 3},
        {7, "2000.01.05 10:20:30", KEL_DTPARSE_TIME, 9, 6, 0, 2000, 0, 5, 10, 20, 30},
        {8, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 0, 0, 0, 2000, 0, 5, 10, 20, 30},
        {9, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 9, 4, 0, 2000, 4, 1, 10, 20, 30},
        {10, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 0, 7, 0, 2000, 0, 5, 10, 20, 30},
        {11, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 1, 1, KEL_DTPARSE_SYNTAX, 0, 0, 0, 0, 0, 0},
        {12, "2000-01-05 10:20:30", KEL_DTPARSE_DATETIME, 6, 1, KEL_DTPARSE_SYNTAX, 0, 0, 0, 0, 0, 0},
        {13, "2000-01-05 10:20:30", KEL_DTPARSE_TIMEONLY, 0, 1, KEL_DTPARSE_LEFTOVER, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const Text t(c.text);
        kel_daterec r{};
        // The values 77 and 7 mark two fields that the parser must leave alone, whether it
        // succeeds or fails.
        r.yday = 77;
        r.wday = 7;
        int32_t lost = -1;
        EXPECT_EQ(kel__dt_parse(&r, t.data(), t.len(), c.kind, c.style, c.order, kFull, kShort, nullptr, 12, &lost),
                  c.code)
            << c.n;
        // No row has a fraction, so the flag must be 0, and it must have been set even in rows 11
        // to 13, which fail.
        EXPECT_EQ(lost, 0) << c.n;
        EXPECT_EQ(r.yday, 77) << c.n;
        EXPECT_EQ(r.wday, 7) << c.n;
        if (c.code != 0) continue;
        EXPECT_EQ(r.year, c.year) << c.n;
        EXPECT_EQ(r.month, c.month) << c.n;
        EXPECT_EQ(r.mday, c.mday) << c.n;
        EXPECT_EQ(r.hour, c.hour) << c.n;
        EXPECT_EQ(r.minute, c.minute) << c.n;
        EXPECT_EQ(r.second, c.second) << c.n;
        // With whole seconds the three fraction fields must all be 0, so a caller can add them in
        // without a test.
        EXPECT_EQ(r.millisecond, 0) << c.n;
        EXPECT_EQ(r.fraction, 0) << c.n;
        EXPECT_EQ(r.frac_scale, 0) << c.n;
    }
}

TEST(DateParse, StylesReadWhatTheyWrite) {
    // Text written in a style parses back (in that style, or style 0 with
    // the order the text has) to text that formats the same.
    struct Case {
        // Some four-digit layouts are read through style 0 and an order. Style 114 writes
        // 03/2024/05, which is month-year-day and so needs order 5. Styles that write just a clock
        // time are not listed.
        int32_t write, read, order;
    } cases[] = {
        {0, 0, 1},   {100, 100, 1}, {1, 1, 1},    {101, 101, 1}, {2, 2, 1},    {102, 102, 1},
        {3, 3, 1},   {103, 103, 1}, {4, 4, 1},    {104, 104, 1}, {5, 5, 1},    {105, 105, 1},
        {6, 6, 1},   {106, 106, 1}, {7, 7, 1},    {107, 107, 1}, {9, 9, 1},    {109, 109, 1},
        {10, 10, 1}, {110, 110, 1}, {11, 11, 1},  {111, 111, 1}, {12, 12, 1},  {112, 112, 1},
        {21, 21, 1}, {121, 0, 3},   {22, 22, 1},  {122, 0, 3},   {23, 23, 1},  {113, 0, 4},
        {114, 0, 5}, {115, 0, 6},   {116, 0, 1},  {138, 0, 1},   {139, 0, 1},  {140, 0, 1},
        {16, 16, 1},
    };
    // The years lie between 1950 and 2049, so a two-digit year comes back as the same year. The
    // clock times cover an afternoon, midnight as 12:00AM and half past noon; the second date ends
    // a year and the third is a leap day.
    const kel_datetime values[] = {dt(2024, 3, 5, 13, 7, 9), dt(1999, 12, 31, 0, 0, 0), dt(2000, 2, 29, 12, 30)};
    for (const auto &c : cases) {
        for (const kel_datetime &v : values) {
            char text[64], again[64];
            const int32_t n = kel__datetochar(&v, text, sizeof text, c.write, kShort);
            // n is used below as the text length, and the text has no terminator, so an error code
            // here must stop the test.
            ASSERT_GT(n, 0) << c.write;
            kel_datetime back{};
            int32_t lost = 0;
            ASSERT_EQ(kel__datefromchar_mb(&back, text, n, c.read, c.order, kFull, kShort, nullptr, &lost), 0)
                << c.write << " " << std::string(text, size_t(n));
            const int32_t m = kel__datetochar(&back, again, sizeof again, c.write, kShort);
            // The texts are compared, not the values, because a style may drop part of the value:
            // style 1 writes no clock, so 13:07:09 comes back as midnight yet prints the same.
            EXPECT_EQ(std::string(again, size_t(m)), std::string(text, size_t(n))) << c.write;
        }
    }
}

}  // namespace
