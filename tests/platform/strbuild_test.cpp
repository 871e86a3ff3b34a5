// strbuild_test.cpp - message templates: placeholders, parameter formats,
// room and refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tbxintl.h"

namespace {

// Checks how intl_strbuild puts parameters, described by a printf-like format, into the numbered
// placeholders of a template. Success returns the length without the terminator; a refusal returns
// an error code. The first test covers the text produced, the second the room needed and the
// arguments refused.
TEST(IntlStrbuild, PlaceholdersAndFormats) {
    char buf[64];
    struct Case {
        const char *tmpl;
        int32_t rc;
        const char *out;
    } two[] = {
        // parameters: "abc" (%s) and -42 (%ld)
        {"%1 and %2", 11, "abc and -42"},
        {"%2%1%2", 9, "-42abc-42"},
        {"no placeholder", 14, "no placeholder"},
        {"100%% of %1", 11, "100% of abc"},
        {"%s stays, %x stays, %", 21, "%s stays, %x stays, %"},
        {"%3", INTL_E_ARG, ""},
        {"", 0, ""},
    };
    for (const Case &c : two) {
        SCOPED_TRACE(c.tmpl);
        // The fill proves that an empty result was written by the call, as for "%3", which has no
        // third parameter.
        std::memset(buf, '#', sizeof buf);
        // The number in a placeholder picks the parameter, so "%2%1%2" uses -42 twice: 3 + 3 + 3 =
        // 9 characters.
        EXPECT_EQ(intl_strbuild(0, buf, sizeof buf, c.tmpl, "%s %ld", "abc", int32_t(-42)), c.rc);
        EXPECT_STREQ(buf, c.out);
    }
    // The smallest value has no positive counterpart in 32 bits; its 11 characters and the
    // brackets make 13.
    EXPECT_EQ(intl_strbuild(0, buf, sizeof buf, "[%1]", "%d", INT32_MIN), 13);
    EXPECT_STREQ(buf, "[-2147483648]");
    EXPECT_EQ(intl_strbuild(0, buf, sizeof buf, "%1%2%3", "%s %s %d", "a", "b", int32_t(7)), 3);
    EXPECT_STREQ(buf, "ab7");
}

TEST(IntlStrbuild, RoomAndRefusals) {
    char buf[8];
    // "abc-42" needs 7 bytes with its terminator.
    EXPECT_EQ(intl_strbuild(0, buf, 7, "%1%2", "%s %ld", "abc", int32_t(-42)), 6);
    EXPECT_EQ(intl_strbuild(0, buf, 6, "%1%2", "%s %ld", "abc", int32_t(-42)), INTL_E_NOROOM);
    // Too little room gives an empty string, not a cut one.
    EXPECT_STREQ(buf, "");
    // Plain template text needs room too: "abc" takes 4 bytes with its zero.
    EXPECT_EQ(intl_strbuild(0, buf, 3, "abc", "%s", "x"), INTL_E_NOROOM);
    EXPECT_EQ(intl_strbuild(0, buf, 0, "abc", "%s", "x"), INTL_E_ARG);
    EXPECT_EQ(intl_strbuild(1, buf, sizeof buf, "abc", "%s", "x"), INTL_E_ARG);
    EXPECT_EQ(intl_strbuild(0, buf, sizeof buf, "%1", "%f", 1.0), INTL_E_ARG);
    EXPECT_EQ(intl_strbuild(0, buf, sizeof buf, "%1", "%s", static_cast<const char *>(nullptr)), INTL_E_ARG);
    EXPECT_EQ(intl_strbuild(0, nullptr, 8, "abc", "%s", "x"), INTL_E_ARG);
    EXPECT_EQ(intl_strbuild(0, buf, sizeof buf, nullptr, "%s", "x"), INTL_E_ARG);
}

}  // namespace
