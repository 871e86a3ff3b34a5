// The built-in English date names and defaults.

#include <gtest/gtest.h>

#include <cstring>

#include "intl/kel_dtnames_builtin.h"
#include "kel_dtnames.h"

namespace {

// Two calls must return the same array, not a fresh one, because the query tests compare addresses
// with kel__get_months.
TEST(DateNames, ExportedArraysAreStableAndComplete) {
    const char *const *m = kel__get_months();
    EXPECT_EQ(m, kel__get_months());
    EXPECT_STREQ(m[0], "January");
    EXPECT_STREQ(m[6], "July");
    EXPECT_STREQ(m[11], "December");
    const char *const *s = kel__get_shortmonths();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(std::strlen(s[i]), 3u) << i;
        EXPECT_EQ(std::strncmp(s[i], m[i], 3), 0) << i;  // each short name begins its long name
    }
    const char *const *w = kel__get_weekdays();
    EXPECT_STREQ(w[0], "Sunday");
    EXPECT_STREQ(w[6], "Saturday");
    for (int i = 0; i < 7; ++i) EXPECT_EQ(std::strncmp(kel__get_shortdays()[i], w[i], 3), 0) << i;
}

TEST(DateNames, Defaults) {
    EXPECT_STREQ(kel__get_ampm()[0], "AM");
    EXPECT_STREQ(kel__get_ampm()[1], "PM");
    // Days count from Monday as 1, so 7 is Sunday and agrees with the weekday list, whose index 0
    // is Sunday.
    EXPECT_EQ(kel__get_firstday(), 7);
    EXPECT_STREQ(kel__get_dateorder(), "mdy");
    // 1 is also the identifier the order table gives "mdy".
    EXPECT_EQ(kel__get_dateorder_id(), 1);
}

}  // namespace
