// The list manager's heap copies: the length rule, new copies with and
// without their NUL, replacing a copy (by itself too), and every copy whose
// allocation fails through the intl stand-in's fault injection.  Leaks and
// reads of freed copies are what the ASan run of these tests looks for.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lm_internal.h"
#include "tbxintl.h"

namespace {

// Clears the fault injection whatever a test leaves armed.
struct FaultOff {
    ~FaultOff() { intl_fault_fail_nth(0); }
};

struct CopyCase {
    const char *value;  // null: a null value
    int32_t len;
    int32_t terminate;
    int32_t value_len;  // the length the copy counts (without its NUL)
    int32_t needed;     // the bytes the copy takes
};

// 1.x measured; 2.x given lengths, inner NUL bytes kept; 3.x no bytes at
// all: a null value whatever its length, an empty text, a length of 0.
const CopyCase kCopyCases[] = {
    {"abc", KEL_NULLTERM, 1, 3, 4},  // 1.1
    {"abc", KEL_NULLTERM, 0, 3, 3},  // 1.2
    {"abc", 2, 1, 2, 3},             // 2.1
    {"ab\0cd", 5, 0, 5, 5},          // 2.2
    {"ab\0cd", 5, 1, 5, 6},          // 2.3
    {nullptr, 7, 1, 0, 1},           // 3.1
    {nullptr, KEL_NULLTERM, 0, 0, 0},  // 3.2
    {"", KEL_NULLTERM, 1, 0, 1},     // 3.3
    {"abc", 0, 1, 0, 1},             // 3.4
};

TEST(LmCopy, LengthOfAValueAndOfItsCopy) {
    for (const CopyCase &c : kCopyCases) {
        SCOPED_TRACE(testing::Message() << (c.value ? c.value : "(null)") << " len " << c.len << " t "
                                        << c.terminate);
        int32_t value_len = -1, needed = -1;
        EXPECT_EQ(lm__copy_len(c.value, c.len, c.terminate, &value_len, &needed), 1);
        EXPECT_EQ(value_len, c.value_len);
        EXPECT_EQ(needed, c.needed);
    }
}

TEST(LmCopy, NewCopyHoldsTheBytesAndTheNulAsAsked) {
    for (const CopyCase &c : kCopyCases) {
        SCOPED_TRACE(testing::Message() << (c.value ? c.value : "(null)") << " len " << c.len << " t "
                                        << c.terminate);
        char stale = 'x';
        char *copy = &stale;  // overwritten, never freed
        int32_t len = -1;
        EXPECT_EQ(lm__copy_new(c.value, c.len, c.terminate, &copy, &len), 1);
        EXPECT_EQ(len, c.value_len);
        if (c.value_len == 0) {
            EXPECT_EQ(copy, nullptr);
            continue;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, c.value);
        EXPECT_EQ(std::memcmp(copy, c.value, size_t(c.value_len)), 0);
        if (c.terminate == 1) {
            EXPECT_EQ(copy[c.value_len], '\0');
        }
        keln_free(copy);
    }
}

TEST(LmCopy, NewCopyWithoutMemory) {
    FaultOff off;
    char stale = 'x';
    char *copy = &stale;
    int32_t len = -1;
    intl_fault_fail_nth(1);
    EXPECT_EQ(lm__copy_new("abc", KEL_NULLTERM, 1, &copy, &len), -1);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(len, 0);
    // A value of length 0 takes no memory and so cannot fail.
    intl_fault_fail_nth(1);
    EXPECT_EQ(lm__copy_new("", KEL_NULLTERM, 1, &copy, &len), 1);
    intl_fault_fail_nth(0);
}

struct ReplaceCase {
    const char *old_value;  // null: no copy held
    const char *value;      // given with KEL_NULLTERM
    const char *result;     // null: no copy afterwards
};

TEST(LmCopy, ReplaceFreesTheOldCopy) {
    const ReplaceCase cases[] = {
        {nullptr, "new", "new"},
        {"old", "newer", "newer"},
        {"older", "", nullptr},
        {nullptr, "", nullptr},
    };
    for (const ReplaceCase &c : cases) {
        SCOPED_TRACE(c.value);
        char *copy = nullptr;
        int32_t len = 0;
        if (c.old_value != nullptr) {
            ASSERT_EQ(lm__copy_new(c.old_value, KEL_NULLTERM, 1, &copy, &len), 1);
        }
        EXPECT_EQ(lm__copy_replace(c.value, KEL_NULLTERM, 1, &copy, &len), 1);
        if (c.result == nullptr) {
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(len, 0);
        } else {
            ASSERT_NE(copy, nullptr);
            EXPECT_STREQ(copy, c.result);
            EXPECT_EQ(len, int32_t(std::strlen(c.result)));
        }
        keln_free(copy);
    }
}

TEST(LmCopy, ReplaceByItself) {
    char *copy = nullptr;
    int32_t len = 0;
    ASSERT_EQ(lm__copy_new("same text", KEL_NULLTERM, 0, &copy, &len), 1);
    char *before = copy;
    EXPECT_EQ(lm__copy_replace(copy, len, 1, &copy, &len), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, before);
    EXPECT_EQ(len, 9);
    EXPECT_STREQ(copy, "same text");
    keln_free(copy);
}

TEST(LmCopy, ReplaceWithoutMemoryDropsTheOldCopyAndSaysSo) {
    FaultOff off;
    char *copy = nullptr;
    int32_t len = 0;
    ASSERT_EQ(lm__copy_new("old", KEL_NULLTERM, 1, &copy, &len), 1);
    intl_fault_fail_nth(1);
    EXPECT_EQ(lm__copy_replace("new", KEL_NULLTERM, 1, &copy, &len), -1);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(len, 0);
}

TEST(LmCopyDeath, ProgrammingErrorsStop) {
    char *copy = nullptr;
    int32_t len = 0, needed = 0;
    EXPECT_DEATH(lm__copy_len("abc", -2, 1, &len, &needed), "assertion failed, file 'generic\\\\src\\\\lminit'");
    EXPECT_DEATH(lm__copy_len("abc", 3, 2, &len, &needed), "assertion failed");
    EXPECT_DEATH(lm__copy_new("abc", -5, 0, &copy, &len), "assertion failed");
    EXPECT_DEATH(lm__copy_new("abc", 3, 0, nullptr, &len), "Invalid NULL pointer");
    EXPECT_DEATH(lm__copy_replace("abc", 3, 0, nullptr, &len), "Invalid NULL pointer");
}

}  // namespace
