// The version, the driver version suffix and the application name.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "kel_version.h"

namespace {

// Both variables are reset to -1 on each pass, so the second call must store both values again.
TEST(Version, StoresTheNumberAndStatusEveryTime) {
    for (int i = 0; i < 2; ++i) {
        int32_t version = -1, status = -1;
        kel_version(&version, &status);
        EXPECT_EQ(version, 15701);
        EXPECT_EQ(status, 1);
    }
}

// Each call nulls one address and keeps the other valid, so both parameters are checked
// separately. The death test runs in a child process, which leaves the test run alive after
// SIGABRT.
TEST(VersionDeath, RefusesNullAddresses) {
    int32_t x = 0;
    EXPECT_EXIT(kel_version(nullptr, &x), ::testing::KilledBySignal(SIGABRT), "Invalid NULL pointer");
    EXPECT_EXIT(kel_version(&x, nullptr), ::testing::KilledBySignal(SIGABRT), "Invalid NULL pointer");
}

TEST(DriverVersionSuffix, IsOneEmptyBufferUntilWritten) {
    char *suffix = kel_get_driverversionsuffix();
    ASSERT_NE(suffix, nullptr);
    EXPECT_EQ(kel_get_driverversionsuffix(), suffix);
    // The explicit length compares all 10 bytes, where a plain C string comparison would stop at
    // the first zero.
    EXPECT_EQ(std::string(suffix, 10), std::string(10, '\0'));
    std::strcpy(suffix, "123456789");
    EXPECT_STREQ(kel_get_driverversionsuffix(), "123456789");
    // The buffer is shared, so without this reset a repeat in the same process would fail the
    // all-zero check.
    std::memset(suffix, 0, 10);
}

TEST(AppName, NameOfThisProgramInEachCaseMode) {
    char buf[64];
    ASSERT_EQ(keln__genappname_from_exec(nullptr, buf, sizeof buf, 0), 1);
    EXPECT_STREQ(buf, "foundation_tests");
    ASSERT_EQ(keln__genappname_from_exec(nullptr, buf, sizeof buf, 2), 1);
    EXPECT_STREQ(buf, "FOUNDATION_TESTS");
    ASSERT_EQ(keln__genappname_from_exec(nullptr, buf, sizeof buf, 7), 1);
    EXPECT_STREQ(buf, "foundation_tests");
    // One byte holds just the terminator, and the call still reports success.
    ASSERT_EQ(keln__genappname_from_exec(nullptr, buf, 1, 0), 1);
    EXPECT_STREQ(buf, "");
}

// The probe program is built as "Report.Tool.exe"; it prints modes 0, 1 and
// 2 and then mode 2 into a 4-byte buffer.
TEST(AppName, OnlyTheLastExtensionGoesAndLongNamesAreCut) {
    FILE *p = popen(KEL_APPNAME_PROBE, "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char chunk[128];
    while (std::fgets(chunk, sizeof chunk, p) != nullptr) out += chunk;
    EXPECT_EQ(pclose(p), 0);
    // Four bytes hold three characters and the terminator, hence REP.
    EXPECT_EQ(out, "Report.Tool\nreport.tool\nREPORT.TOOL\nREP\n");
}

TEST(AppNameDeath, RefusesNoRoom) {
    char buf[4];
    // Four backslashes in the source are two in the pattern, which match one in the message.
    EXPECT_EXIT(keln__genappname_from_exec(nullptr, nullptr, 4, 0), ::testing::KilledBySignal(SIGABRT),
                "Invalid NULL pointer , file 'nt386\\\\src\\\\kelexecappnm'");
    EXPECT_EXIT(keln__genappname_from_exec(nullptr, buf, 0, 0), ::testing::KilledBySignal(SIGABRT),
                "assertion failed");
}

}  // namespace
