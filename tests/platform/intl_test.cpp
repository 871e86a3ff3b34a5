// The internationalisation library: allocator and fault injection, bounded
// copies, C-locale formatting and the environment (the home directory:
// intl_home_test.cpp).

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tbxintl.h"

namespace {

// Exercises the library's allocator, bounded string calls, formatter, environment reader and error
// texts through its C interface. The allocation tests share the library's one-shot fault counter,
// so a test that arms it also ends with intl_fault_fail_nth(0). The locale and environment tests
// change process-wide state and put it back or clear it, so that later tests are not affected.
// Buffers are often prefilled with a marker, which shows both writes past the stated size and
// calls that wrote nothing.
TEST(IntlMemory, BlocksAndZeroSizes) {
    void *a = keln_malloc(0);
    void *b = keln_malloc(0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    auto *z = static_cast<unsigned char *>(keln_calloc(4, 4));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], 0);
    z = static_cast<unsigned char *>(keln_realloc(z, 64));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z[15], 0);  // the old contents move along
    keln_free(a);
    keln_free(b);
    keln_free(z);
    keln_free(nullptr);
    EXPECT_EQ(keln_calloc(SIZE_MAX / 2, 4), nullptr);  // the product overflows
}

TEST(IntlMemory, FaultInjectionFailsTheNthAllocationOnce) {
    // The return value is the count still pending from before; 0 means that nothing was armed. The
    // count runs over malloc and calloc together, so the second keln_malloc below is the third
    // allocation.
    EXPECT_EQ(intl_fault_fail_nth(3), 0);
    void *first = keln_malloc(8);
    void *second = keln_calloc(1, 8);
    void *third = keln_malloc(8);
    void *fourth = keln_malloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);

    intl_fault_fail_nth(1);
    EXPECT_EQ(keln_realloc(first, 4096), nullptr);  // the old block stays valid
    std::memset(first, 1, 8);
    // A result of 0 shows that the realloc used up the fault, so realloc counts as an allocation
    // too.
    EXPECT_EQ(intl_fault_fail_nth(0), 0);
    keln_free(first);
    keln_free(second);
    keln_free(fourth);

    intl_fault_fail_nth(5);
    EXPECT_EQ(intl_fault_fail_nth(0), 5);  // switched off before it fired
    void *after = keln_malloc(1);
    EXPECT_NE(after, nullptr);
    keln_free(after);
}

TEST(IntlStrings, CopyIsCutAndTerminatedAtEverySize) {
    const char *src = "abcdef";
    for (size_t size = 0; size <= 8; ++size) {
        // One byte more than the largest size tried, so that buf[size] can still be checked when
        // size is 8.
        char buf[9];
        std::memset(buf, '#', sizeof buf);
        // The result is the full source length whatever the size, so a caller detects a cut by a
        // result of size or more.
        EXPECT_EQ(intl_strlcpy(buf, src, size), 6u) << size;
        if (size == 0) {
            EXPECT_EQ(buf[0], '#');
            continue;
        }
        // Size 4 keeps 3 characters, "abc"; size 8 has room for 7 but the source ends at 6.
        const size_t kept = size - 1 < 6 ? size - 1 : 6;
        EXPECT_EQ(std::string(buf), std::string(src, kept)) << size;
        EXPECT_EQ(buf[size], '#') << "wrote past size " << size;
    }
}

TEST(IntlStrings, AppendIsCutAndTerminatedAtEverySize) {
    for (size_t size = 1; size <= 8; ++size) {
        char buf[9];
        std::memset(buf, '#', sizeof buf);
        // Three bytes take the terminator along, so the destination starts as a string of length
        // 2.
        std::memcpy(buf, "ab", 3);
        const size_t need = intl_strlcat(buf, "cdef", size);
        if (size <= 2) {
            // At size 2 the zero of "ab" lies outside the bound, so the destination counts as 2
            // long and the result is 2 + 4 = 6; size 1 gives 5.
            EXPECT_EQ(need, size + 4) << size;  // destination not terminated within size
            continue;
        }
        EXPECT_EQ(need, 6u) << size;
        EXPECT_EQ(std::string(buf), std::string("abcdef", size - 1 < 6 ? size - 1 : 6)) << size;
        EXPECT_EQ(buf[size], '#') << size;
    }
}

TEST(IntlFormat, BoundedAndTerminated) {
    char buf[8];
    // The whole text "12345-abcdef" has 12 characters; 7 of them and the zero fill the buffer.
    EXPECT_EQ(intl_snprintf(buf, sizeof buf, "%d-%s", 12345, "abcdef"), 12);
    EXPECT_STREQ(buf, "12345-a");
    buf[0] = 'x';
    EXPECT_EQ(intl_snprintf(buf, 0, "%d", 5), 1);
    EXPECT_EQ(buf[0], 'x');
}

TEST(IntlFormat, NumbersUseTheCLocale) {
    // Copied into a string because a later setlocale call may overwrite the text the pointer
    // refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char *locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    const char *chosen = nullptr;
    for (const char *name : locales)
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    char ours[32], theirs[32];
    std::snprintf(theirs, sizeof theirs, "%.2f", 1.5);
    intl_snprintf(ours, sizeof ours, "%.2f", 1.5);
    // Restored before the checks, once both texts are formatted, so that a failure cannot leave
    // the foreign locale set.
    std::setlocale(LC_ALL, saved.c_str());
    // Proves that the chosen locale really writes a comma; otherwise "1.50" from the library would
    // show nothing.
    EXPECT_STREQ(theirs, "1,50") << chosen;
    EXPECT_STREQ(ours, "1.50");
}

class IntlEnv : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("TABRIX");
        unsetenv("KEL_TEST_VAR");
    }
};

TEST_F(IntlEnv, GetenvNeverCutsAValue) {
    char buf[8];
    unsetenv("KEL_TEST_VAR");
    std::strcpy(buf, "zz");
    EXPECT_EQ(intlgetenv(buf, sizeof buf, "KEL_TEST_VAR"), 0);
    EXPECT_STREQ(buf, "");
    setenv("KEL_TEST_VAR", "1234567", 1);
    // Seven characters and the zero fill the 8 bytes exactly; the 8-character value below needs 9
    // and is refused with the buffer untouched.
    EXPECT_EQ(intlgetenv(buf, 8, "KEL_TEST_VAR"), 7);
    EXPECT_STREQ(buf, "1234567");
    setenv("KEL_TEST_VAR", "12345678", 1);
    std::strcpy(buf, "keep");
    EXPECT_EQ(intlgetenv(buf, 8, "KEL_TEST_VAR"), INTL_E_NOROOM);
    EXPECT_STREQ(buf, "keep");
    EXPECT_LT(intlgetenv(buf, 0, "KEL_TEST_VAR"), 0);
    EXPECT_LT(intlgetenv(nullptr, 8, "KEL_TEST_VAR"), 0);
    EXPECT_LT(intlgetenv(buf, 8, nullptr), 0);
}

TEST(IntlErrors, EveryCodeHasItsOwnText) {
    // Listed by hand: a new code is checked only once it is added here.
    const int32_t codes[] = {INTL_OK, INTL_E_MEMORY, INTL_E_NOHOME, INTL_E_NOROOM, INTL_E_ARG,
                             INTL_E_OPEN, INTL_E_READ, INTL_E_SYNTAX, INTL_E_STATE, INTL_E_TOOBIG};
    for (int32_t a : codes) {
        EXPECT_STRNE(intl_errstr(a), "unknown error") << a;
        for (int32_t b : codes) {
            if (a != b) {
                EXPECT_STRNE(intl_errstr(a), intl_errstr(b));
            }
        }
    }
    EXPECT_STREQ(intl_errstr(-12345), "unknown error");
}

}  // namespace
