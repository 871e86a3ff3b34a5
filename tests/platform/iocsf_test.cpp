// Character-set-aware file input: bytes as they stand, regular files only,
// a read error told apart from the end of the file.
#include <gtest/gtest.h>

#include <string>

#include "kel_test_util.h"
#include "tbxintl.h"

namespace {

// Writes files into a temporary directory and reads them back through the library's file handle,
// checking the bytes and how reading stops. A read returns the number of whole items, and 0 can
// mean the end or an error, so each read loop is followed by intl_iocsferror. Injected faults are
// armed before the open and disarmed after it.
TEST(IntlIocsf, ReadsBytesInAnyItemSize) {
    kel_test::TempDir dir;
    const std::string path = dir.file("f");
    // The length 5 is given because the text holds a zero byte, at which a plain C string would
    // end.
    const std::string bytes = std::string("a\0\xff\r\n", 5) + std::string(100000, 'x');
    kel_test::write_file(path, bytes);
    intl_iocsf *f = intl_iocsfopen(path.c_str(), INTL_IOCSF_READ);
    ASSERT_NE(f, nullptr);
    std::string got;
    char c;
    ASSERT_EQ(intl_iocsfread(&c, 1, 1, f), 1u);
    got += c;
    char block[3000];
    size_t n;
    while ((n = intl_iocsfread(block, 3, 1000, f)) != 0) got.append(block, n * 3);
    EXPECT_EQ(intl_iocsferror(f), 0);
    // 100004 bytes after the first: 33334 items of 3, then 2 bytes cut off.
    EXPECT_EQ(got, bytes.substr(0, 1 + 33334 * 3));
    // The last block read already consumed the two odd bytes, so they cannot be fetched singly
    // afterwards.
    EXPECT_EQ(intl_iocsfread(&c, 1, 1, f), 0u);
    intl_iocsfclose(f);
}

TEST(IntlIocsf, RefusesWhatIsNoRegularFile) {
    kel_test::TempDir dir;
    kel_test::write_file(dir.file("f"), "x");
    EXPECT_EQ(intl_iocsfopen(dir.path().c_str(), INTL_IOCSF_READ), nullptr);
    EXPECT_EQ(intl_iocsfopen(dir.file("none").c_str(), INTL_IOCSF_READ), nullptr);
    EXPECT_EQ(intl_iocsfopen(dir.file("f").c_str(), 1), nullptr);
    EXPECT_EQ(intl_iocsfopen(nullptr, INTL_IOCSF_READ), nullptr);
    EXPECT_EQ(intl_iocsfopen("/dev/null", INTL_IOCSF_READ), nullptr);
    intl_iocsfclose(nullptr);
}

TEST(IntlIocsf, ReadErrorIsNotTheEnd) {
    kel_test::TempDir dir;
    const std::string path = dir.file("f");
    kel_test::write_file(path, std::string(70000, 'y'));
    const int64_t before = intl_iocsf_fail_at(66000);
    intl_iocsf *f = intl_iocsfopen(path.c_str(), INTL_IOCSF_READ);
    // The old setting is back before the first read, yet the reads still fail at 66000: the handle
    // keeps the offset that was in force when it was opened.
    intl_iocsf_fail_at(before);
    ASSERT_NE(f, nullptr);
    std::string got;
    char block[1000];
    size_t n;
    while ((n = intl_iocsfread(block, 1, sizeof block, f)) != 0) got.append(block, n);
    // 66 full blocks of 1000 arrive before the error, 4000 bytes short of the real end.
    EXPECT_EQ(got.size(), 66000u);
    EXPECT_NE(intl_iocsferror(f), 0);
    EXPECT_EQ(intl_iocsfread(block, 1, 1, f), 0u);   // sticky
    intl_iocsfclose(f);
}

TEST(IntlIocsf, OpenWithoutMemory) {
    kel_test::TempDir dir;
    kel_test::write_file(dir.file("f"), "x");
    // The file exists and the mode is valid, so the failed allocation alone accounts for the null
    // result.
    intl_fault_fail_nth(1);
    EXPECT_EQ(intl_iocsfopen(dir.file("f").c_str(), INTL_IOCSF_READ), nullptr);
    intl_fault_fail_nth(0);
}

}  // namespace
