// Assertions, the abort modes, panic, the debug stream and its small
// formatter, the asserting bounded copies and the early error printer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kel_debug.h"
#include "kel_internal.h"
#include "kel_test_util.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;

// --- assertions and abort ----------------------------------------------------

TEST(AbortDeath, BombPrintsPathAndLineAndIsNotContinuable) {
    EXPECT_EXIT(kel_bomb("generic\\src\\kel_dbg", 120), KilledBySignal(SIGABRT),
                "^\n\rassertion failed, file 'generic\\\\src\\\\kel_dbg' line 120\n\r$");
}

TEST(AbortDeath, NullPointerReportPrintsItsMessage) {
    EXPECT_EXIT(kel_raise_invalid_null_pointer("generic\\src\\kel_path", 42), KilledBySignal(SIGABRT),
                "^\nInvalid NULL pointer , file 'generic\\\\src\\\\kel_path' line 42\n$");
}

TEST(AbortDeath, DefaultModeIgnoresAReturningHandler) {
    // Mode 1 cannot be continued: a handler that returns does not save the
    // process.
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, [](int) {});
            kel_bomb("p", 1);
            std::_Exit(0);
        },
        KilledBySignal(SIGABRT), "assertion failed");
}

volatile sig_atomic_t g_caught = 0;

TEST(AbortDeath, OtherModesContinueAfterAReturningHandler) {
    EXPECT_EXIT(
        {
            kel_toggle_abort(0);
            std::signal(SIGABRT, [](int) { g_caught = g_caught + 1; });
            kel_bomb("generic\\src\\kel_dbg", 7);
            kel_raise_invalid_null_pointer("generic\\src\\kel_dbg", 8);
            // Standard error was flushed, not closed: this still prints.
            std::fprintf(stderr, "went on after %d reports\n", int(g_caught));
            std::exit(3);
        },
        ExitedWithCode(3),
        "assertion failed, file 'generic\\\\src\\\\kel_dbg' line 7\n\r\nInvalid NULL pointer , file "
        "'generic\\\\src\\\\kel_dbg' line 8\nwent on after 2 reports\n");
}

TEST(AbortDeath, PanicExitsWithMinusOne) {
    EXPECT_EXIT(kel_panic("catalogue lost"), ExitedWithCode(255),
                "^\nINTERNAL ERROR: unrecoverable error: catalogue lost\n$");
}

TEST(AbortDeath, PanicWithoutTextIsANullArgument) {
    EXPECT_EXIT(kel_panic(nullptr), KilledBySignal(SIGABRT), "Invalid NULL pointer");
}

// The internal precondition check: in the builds that turn it on (the
// sanitizer and fuzz builds) a broken precondition is reported with this
// file and line and ends the process; elsewhere its condition is not even
// evaluated.
TEST(AbortDeath, DebugPreconditionIsReportedOnlyWhereChecksAreOn) {
    int evaluated = 0;
    KEL_DEBUG_REQUIRE(++evaluated == 1);  // holds
    EXPECT_EQ(evaluated, kel::kDebugChecks ? 1 : 0);
    if (!kel::kDebugChecks) GTEST_SKIP() << "internal precondition checks are off in this build";
    EXPECT_EXIT(KEL_DEBUG_REQUIRE(evaluated == 2), KilledBySignal(SIGABRT),
                "assertion failed, file '.*dbg_test\\.cpp' line [0-9]+");
}

TEST(DbgStack, IgnoresItsArguments) {
    kel_test::DebugCapture out;
    int x = 0;
    EXPECT_EQ(keln_dbg_stack(&x, nullptr, 5, &x), 0);
    EXPECT_EQ(out.text(), "");
}

// --- the debug stream --------------------------------------------------------

TEST(DebugStream, PrintGoesToTheDebugFileFlushed) {
    kel_test::TempDir dir;
    const std::string file = dir.file("dbg.txt");
    kel_test::write_file(file, "old contents");
    ASSERT_EQ(keln_debug_setfile(nullptr, file.c_str(), 1), 1);
    EXPECT_EQ(keln_debug_print("%d-%s|%5.1f", 12, "ab", 2.25), 1);
    EXPECT_EQ(kel_test::read_file(file), "12-ab|  2.2");  // "w" empties it; flushed at once
    EXPECT_EQ(keln_debug_setfile(nullptr, nullptr, 1), 1);
}

TEST(DebugStream, LongTextsPrintWhole) {
    kel_test::DebugCapture out;
    const std::string long_text(3000, 'x');
    keln_debug_print("<%s>", long_text.c_str());
    EXPECT_EQ(out.text(), "<" + long_text + ">");
}

TEST(DebugStream, NumbersIgnoreTheProcessLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    kel_test::DebugCapture out;
    keln_debug_print("%.2f", 2.5);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(out.text(), "2.50");
}

TEST(DebugStream, NewFileClosesTheEarlierOne) {
    kel_test::TempDir dir;
    const std::string first = dir.file("first"), second = dir.file("second");
    ASSERT_EQ(keln_debug_setfile(nullptr, first.c_str(), 1), 1);
    keln_debug_print("one");
    ASSERT_EQ(keln_debug_setfile(nullptr, second.c_str(), 1), 1);
    keln_debug_print("two");
    EXPECT_EQ(keln_debug_setfile(nullptr, "ignored", 0), 1);
    keln_debug_print("%s", "");
    EXPECT_EQ(kel_test::read_file(first), "one");
    EXPECT_EQ(kel_test::read_file(second), "two");
    EXPECT_FALSE(std::filesystem::exists("ignored"));
}

TEST(DebugStream, UnopenableFileFallsBackToStandardOutput) {
    kel_test::FdCapture out(1);
    EXPECT_EQ(keln_debug_setfile(nullptr, "/nonexistent-dir/x/dbg.txt", 1), 0);
    keln_debug_print("to stdout %d\n", 5);
    EXPECT_EQ(out.text(), "to stdout 5\n");
}

TEST(DebugStream, ZeroSwitchReturnsToStandardOutput) {
    kel_test::TempDir dir;
    ASSERT_EQ(keln_debug_setfile(nullptr, dir.file("d").c_str(), 1), 1);
    ASSERT_EQ(keln_debug_setfile(nullptr, nullptr, 0), 1);
    kel_test::FdCapture out(1);
    keln_debug_print("back");
    EXPECT_EQ(out.text(), "back");
}

// --- the small formatter ------------------------------------------------------

std::string vprint(const char *fmt, ...) {
    kel_test::DebugCapture out;
    va_list ap;
    va_start(ap, fmt);
    EXPECT_EQ(keln_debug_vprint(fmt, ap), 1);
    va_end(ap);
    return out.text();
}

std::string runtime_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string runtime_printf(const char *fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

TEST(DebugVprint, KnownConversionsMatchTheRuntime) {
    EXPECT_EQ(vprint("%5d|%-3s|%c|%lx", 42, "ab", 'z', 255L), runtime_printf("%5d|%-3s|%c|%lx", 42, "ab", 'z', 255L));
    EXPECT_EQ(vprint("%5d|%-3s|%c|%lx", 42, "ab", 'z', 255L), "   42|ab |z|ff");
    EXPECT_EQ(vprint("%X %#x %08x %-4d| %+d", 255, 255, 48879, -3, 9),
              runtime_printf("%X %#x %08x %-4d| %+d", 255, 255, 48879, -3, 9));
    EXPECT_EQ(vprint("%ld %ld %-6ld|", -5L, 2147483647L, 12L), runtime_printf("%ld %ld %-6ld|", -5L, 2147483647L, 12L));
    EXPECT_EQ(vprint("%.2s|%6.3s|", "abcdef", "xyzw"), runtime_printf("%.2s|%6.3s|", "abcdef", "xyzw"));
    EXPECT_EQ(vprint("100%% sure %%d"), "100% sure %d");
    EXPECT_EQ(vprint("plain text"), "plain text");
    EXPECT_EQ(vprint(""), "");
}

// h and hh before d, x or X read one int, as every passed specification
// does, and the runtime narrows it; anywhere else they make the text form.
// The runtime is given the narrowed values its format names, so that the
// compiler's format check holds; what it prints is the same.
TEST(DebugVprint, ShortLengthModifiersPassToTheRuntime) {
    EXPECT_EQ(vprint("%hd|%hhx|%04hX|%hhd|%-6hx|", 70000, 0x1FF, 0xABCDE, -129, 65535),
              runtime_printf("%hd|%hhx|%04hX|%hhd|%-6hx|", static_cast<short>(70000), static_cast<unsigned char>(0x1FF),
                             static_cast<unsigned short>(0xABCDE), static_cast<signed char>(-129),
                             static_cast<unsigned short>(65535)));
    EXPECT_EQ(vprint("%hd|%hhx|%04hX|%hhd|", 70000, 0x1FF, 0xABCDE, -129), "4464|ff|BCDE|127|");
    EXPECT_EQ(vprint("%hhhd|%d", 1, 2), "%hhhd|2");  // three h
    EXPECT_EQ(vprint("%h5d|%d", 1, 2), "%h5d|2");    // h before the width
    EXPECT_EQ(vprint("%hs|%hc|%d", "ab", 'c', 3), "%hs|%hc|3");
}

TEST(DebugVprint, CharacterIsTheLowByte) {
    EXPECT_EQ(vprint("[%c][%3c]", 0x141, 'q'), "[A][  q]");
}

TEST(DebugVprint, NullStringPrintsNullUnderTheSameSpecification) {
    EXPECT_EQ(vprint("%s", static_cast<const char *>(nullptr)), "(null)");
    EXPECT_EQ(vprint("%-8s|%8s", static_cast<const char *>(nullptr), static_cast<const char *>(nullptr)),
              "(null)  |  (null)");
}

TEST(DebugVprint, UnterminatedSpecificationEndsTheWalk) {
    EXPECT_EQ(vprint("abc%"), "abcillegal format specification\n");
    EXPECT_EQ(vprint("n=%5.2f"), "n=illegal format specification\n");
}

// Specifications the runtime cannot take safely are written as text and
// consume their argument, so later conversions still meet their own.
TEST(DebugVprint, UnsafeSpecificationsPrintAsText) {
    EXPECT_EQ(vprint("%lu|%d", 7L, 9), "%lu|9");      // lone l: "%l" as text, then "u"
    EXPECT_EQ(vprint("%lX|%d", 7L, 9), "%lX|9");
    EXPECT_EQ(vprint("%*d|%d", 5, 6), "%*d|6");      // '*' would read a missing argument
    EXPECT_EQ(vprint("%.*s|%d", "ab", 6), "%.*s|6");
    EXPECT_EQ(vprint("%u %d|%d", 1, 2), "%u %d|2");  // two conversions in one specification
    EXPECT_EQ(vprint("%5.2f %x", 1), "%5.2f %x");
    EXPECT_EQ(vprint("%n%d", 1), "%n%d");
    // 23 characters fit the collection buffer with its terminator; 24 do not.
    const char *fits = "%000000000000000000005d";
    EXPECT_EQ(vprint(fits, 7), std::string(4, '0') + "7");
    EXPECT_EQ(vprint("%0000000000000000000005d|%d", 7, 8), "%0000000000000000000005d|8");
}

// --- the asserting bounded copies --------------------------------------------

TEST(CopStr, CopiesWhatFits) {
    char buf[8] = "zzzzzzz";
    EXPECT_EQ(kel_copstr(buf, "abc", 4), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(kel_copstr(buf, "", 1), 0);
    EXPECT_STREQ(buf, "");
}

TEST(CatStr, AppendsWhatFits) {
    char buf[8] = "ab";
    EXPECT_EQ(kel_catstr(buf, "cd", 5), 4);
    EXPECT_STREQ(buf, "abcd");
}

TEST(CopStrDeath, TextThatDoesNotFitStops) {
    char buf[8] = "";
    EXPECT_EXIT(kel_copstr(buf, "abcd", 4), KilledBySignal(SIGABRT), "assertion failed, file 'generic\\\\src\\\\kel_dbg'");
    EXPECT_EXIT(kel_copstr(buf, "", 0), KilledBySignal(SIGABRT), "assertion failed");
    EXPECT_EXIT(kel_copstr(nullptr, "a", 4), KilledBySignal(SIGABRT), "Invalid NULL pointer");
    EXPECT_EXIT(kel_copstr(buf, nullptr, 4), KilledBySignal(SIGABRT), "Invalid NULL pointer");
}

TEST(CatStrDeath, TextThatDoesNotFitStops) {
    char buf[8] = "ab";
    EXPECT_EXIT(kel_catstr(buf, "cd", 4), KilledBySignal(SIGABRT), "assertion failed");
    EXPECT_EXIT(kel_catstr(buf, "", -1), KilledBySignal(SIGABRT), "assertion failed");
    EXPECT_EXIT(kel_catstr(nullptr, "cd", 4), KilledBySignal(SIGABRT), "Invalid NULL pointer");
}

TEST(CopStr, ContinuableModeStaysWithinTheBuffer) {
    // After a refused copy the caller goes on; the copy is still bounded.
    char buf[4] = "xyz";
    kel_toggle_abort(0);
    auto *old = std::signal(SIGABRT, [](int) {});
    kel_test::FdCapture err(2);
    EXPECT_EQ(kel_copstr(buf, "abcdef", 4), 6);
    EXPECT_EQ(kel_copstr(buf, "abcdef", 0), 6);
    std::signal(SIGABRT, old);
    kel_toggle_abort(1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_NE(err.text().find("assertion failed"), std::string::npos);
}

// --- the early error printer -----------------------------------------------------

class Perr : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(old_); }
    kel_test::TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(Perr, WritesVerbatimToStandardErrorAndAppendsToTheLog) {
    kel_test::write_file("tbxinit.err", "before\n");
    kel_test::FdCapture err(2);
    kel_perr("100%s done %d\n");
    kel_perr("second\n");
    EXPECT_EQ(err.text(), "100%s done %d\nsecond\n");
    EXPECT_EQ(kel_test::read_file("tbxinit.err"), "before\n100%s done %d\nsecond\n");
}

TEST_F(Perr, DoesNotFollowASymbolicLink) {
    kel_test::write_file("target", "keep");
    std::filesystem::create_symlink("target", "tbxinit.err");
    kel_test::FdCapture err(2);
    kel_perr("text\n");
    EXPECT_EQ(err.text(), "text\n");
    EXPECT_EQ(kel_test::read_file("target"), "keep");
}

TEST_F(Perr, UnwritableLogReachesStandardErrorOnly) {
    std::filesystem::create_directory("tbxinit.err");
    kel_test::FdCapture err(2);
    kel_perr("only here\n");
    EXPECT_EQ(err.text(), "only here\n");
}

}  // namespace
