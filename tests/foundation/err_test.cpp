// Return-code names and the trace point at each level.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "kel_debug.h"
#include "kel_test_util.h"

namespace {

// Tests the trace point, whose level is process-wide state: kel_errset chooses how much is printed
// and kel_errtrace prints one line for a code, then hands the same code back. At level 1 nothing
// comes out, level 2 leaves out several codes and level 3 prints those too. The fixture captures
// the debug output and puts the level back to 1 after each test, so that one test's level does not
// reach the next.
class Trace : public ::testing::Test {
protected:
    void TearDown() override { kel_errset(1); }
    kel_test::DebugCapture out_;
};

TEST(RetcodeNames, HoldTheSeventeenCodesInOrder) {
    const int32_t codes[] = {1, 0, -1, -2, -3, -4, -5, -202, -203, -204, -205, -206, -207, -208, -210, -211, -213};
    const char *names[] = {"PV_SUCCEED", "PV_FAIL", "PV_MEM_ERROR", "PV_PENDING", "PV_QUIET", "PV_BUSY",
                           "PV_INTERRUPT", "PV_CANCELED", "PV_ROW_FAIL", "PV_END_DATA", "PV_END_RESULTS",
                           "PV_END_ITEM", "PV_NOMSG", "PV_TIMED_OUT", "PV_PASSTHRU_EOM", "PV_PASSTHRU_MORE",
                           "PV_TRYING"};
    // Ties the loop bound to the length of codes at compile time, so a table that grows or shrinks
    // fails to build here.
    static_assert(sizeof codes / sizeof codes[0] == KEL_RETCODE_NAME_COUNT);
    for (int i = 0; i < KEL_RETCODE_NAME_COUNT; ++i) {
        EXPECT_EQ(kel_retcode_names[i].code, codes[i]) << i;
        EXPECT_STREQ(kel_retcode_names[i].name, names[i]) << i;
    }
}

// The level is not set here, so the test rests on level 1 being in force when it starts.
TEST_F(Trace, LevelOnePrintsNothing) {
    for (int32_t code : {1, 0, -101, -204, -414})
        EXPECT_EQ(kel_errtrace(code, "a/b/c", 7), code);
    EXPECT_EQ(out_.text(), "");
}

struct LevelCase {
    int32_t level;
    int32_t code;
    const char *path;
    const char *expected;  // the whole output, "" for none
};

// 1.x level 2, 2.x level 3.
const LevelCase kLevelCases[] = {
    {2, 0, "a/b/c", "(PV_FAIL) file c, line 7\n"},
    {2, 1, "a/b/c", ""},
    {2, -2, "a/b/c", ""},
    {2, -5, "a/b/c", ""},
    {2, -204, "a/b/c", ""},
    {2, -205, "a/b/c", ""},
    {2, -206, "a/b/c", ""},
    {2, -1, "x", "(PV_MEM_ERROR) file x, line 7\n"},
    {2, -213, "/abs/dir/", "(PV_TRYING) file , line 7\n"},
    {2, -414, "generic\\src\\kel_path", "(-414) file generic\\src\\kel_path, line 7\n"},
    {2, -209, "p", "(-209) file p, line 7\n"},
    {3, 1, "a/b/c", "(PV_SUCCEED) file c, line 7\n"},
    {3, -204, "d/e", "(PV_END_DATA) file e, line 7\n"},
    {3, -2147483647 - 1, "f", "(-2147483648) file f, line 7\n"},
    {3, 77, "generic\\src/kel_err", "(77) file kel_err, line 7\n"},
};

TEST_F(Trace, LevelsTwoAndThreePrintTheirCodes) {
    for (const LevelCase &c : kLevelCases) {
        // A fresh capture for each row lets expected be the whole output of that row.
        kel_test::DebugCapture out;
        kel_errset(c.level);
        EXPECT_EQ(kel_errtrace(c.code, c.path, 7), c.code);
        EXPECT_EQ(out.text(), c.expected) << "level " << c.level << " code " << c.code;
    }
}

TEST_F(Trace, LinesFollowEachOtherWithoutPrefix) {
    kel_errset(3);
    kel_errtrace(-101, "src/kel_conv", 10);
    // The largest 32-bit line number must come out in full.
    kel_errtrace(-105, "src/kel_conv", 2147483647);
    EXPECT_EQ(out_.text(), "(-101) file kel_conv, line 10\n(-105) file kel_conv, line 2147483647\n");
}

TEST(TraceDeath, LevelOutsideOneToThreeStops) {
    for (int32_t level : {0, 4, -1}) {
        // The statement runs in a child process, so the level of this process does not move. The
        // four backslashes become one literal backslash after the C++ string and the regular
        // expression have each taken their half.
        EXPECT_EXIT(kel_errset(level), ::testing::KilledBySignal(SIGABRT),
                    "assertion failed, file 'generic\\\\src\\\\kel_err' line [0-9]+")
            << level;
    }
}

TEST(TraceDeath, RefusedLevelKeepsTheOldOne) {
    // Under the continuable mode the refusal returns; the level must not move.
    kel_test::DebugCapture out;
    kel_errset(2);
    kel_toggle_abort(0);
    // A handler that does nothing keeps a raised SIGABRT from ending the process, so the test can
    // go on and look at the level.
    auto *old = std::signal(SIGABRT, [](int) {});
    kel_errset(9);
    std::signal(SIGABRT, old);
    kel_toggle_abort(1);
    // The two calls pin the level from both sides: at 3 this line would be printed too, and at 1
    // the next would be missing.
    kel_errtrace(-204, "p", 1);  // printed at level 3, not at level 2
    kel_errtrace(0, "p", 2);
    // This test has no fixture to reset the level, so it does so itself.
    kel_errset(1);
    EXPECT_EQ(out.text(), "(PV_FAIL) file p, line 2\n");
}

}  // namespace
