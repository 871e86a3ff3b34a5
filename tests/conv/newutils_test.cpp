// Result finishing: the character, UTF-16 and binary finishers over every
// small room, length and flag set against a model of their rules; hex
// trimming; the quoted copy with single- and multibyte text; the multibyte
// truncation length.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../kel_charset_fixture.h"
#include "conv_fixture.h"
#include "kel_conv.h"

namespace {

using kel_test::fmt;

// Differs from the letters, blanks and zeros these tests write, so a byte that was left alone can
// be told from one that was filled.
constexpr unsigned char kSentinel = 0xEE;

// Outcome of a finisher as a model predicts it: code, reported length and the complete buffer, so
// stray writes count as differences.
struct Finished {
    int32_t code;
    int32_t rl;
    std::vector<unsigned char> buf;
};

// The character finisher's rules, byte by byte.
Finished model_char(int32_t n, int32_t max, uint32_t f, std::vector<unsigned char> buf) {
    // Bit 1 of f asks for a terminator, 2 for zero padding and 4 for blank padding. Text that
    // fills the room exactly fits only when no terminator is wanted: length 4 in a room of 4 is
    // fine with f 0 and too long with f 1.
    const bool fits = n < max || (n == max && !(f & 1));
    if (!fits) {
        // Cut text gives up its last byte to the terminator, while the reported length stays the
        // full n. A room of 0 has no byte to give, hence the test on max.
        if ((f & 1) && max >= 1) buf[size_t(max - 1)] = 0;
        return {-101, n, buf};
    }
    if (f & 2) {
        // The two paddings exclude each other. This comes after the fit test, so text that is too
        // long reports -101 even when both are set.
        if (f & 4) return {-106, n, buf};
        // No separate terminator is needed: with bit 1 set the fit test guarantees n < max, so at
        // least one zero is written here.
        for (int32_t i = n; i < max; ++i) buf[size_t(i)] = 0;
        return {1, max > n ? max : n, buf};
    }
    if (f & 4) {
        for (int32_t i = n; i < max; ++i) buf[size_t(i)] = ' ';
        // The terminator replaces the last blank and is not added behind it: length 3 in a room of
        // 8 gives four blanks and a zero.
        if ((f & 1) && max > n) buf[size_t(max - 1)] = 0;
        return {1, max > n ? max : n, buf};
    }
    if (f & 1) {
        // In bounds because the fit test with bit 1 set left at least one byte after n.
        buf[size_t(n)] = 0;
        return {1, n + 1, buf};
    }
    return {1, n, buf};
}

// The UTF-16 finisher's rules (lengths in bytes, even here).
Finished model_unichar(int32_t n, int32_t max, uint32_t f, std::vector<unsigned char> buf) {
    // A terminator takes two bytes here, so 4 bytes in a room of 5 don't fit once it is asked for.
    const bool fits = n <= max && (!(f & 1) || max - n >= 2);
    if (!fits) {
        // Rounds down to the start of the last whole unit inside the room: a room of 5 gives
        // offset 2 and a room of 7 gives 4. The odd last byte stays untouched, and below two bytes
        // nothing is written.
        if ((f & 1) && max >= 2) buf[size_t((max - 2) & ~1)] = buf[size_t(((max - 2) & ~1) + 1)] = 0;
        return {-101, n, buf};
    }
    if (f & 2) {
        if (f & 4) return {-106, n, buf};
        // Zeros go in byte by byte up to max, so an odd room is filled completely and the reported
        // length can be odd. Blank padding below works in whole units instead.
        for (int32_t i = n; i < max; ++i) buf[size_t(i)] = 0;
        return {1, max > n ? max : n, buf};
    }
    if (f & 4) {
        // Whole units only: 2 bytes in a room of 5 leave space for one blank, the length becomes 4
        // and byte 4 keeps its old value.
        const int32_t units = max > n ? (max - n) / 2 : 0;
        for (int32_t u = 0; u < units; ++u) {
            const bool last_zero = (f & 1) && u == units - 1;
            const char16_t c = last_zero ? 0 : u' ';
            // Copied as bytes because the buffer is not typed as char16_t; the unit lands in host
            // byte order.
            std::memcpy(&buf[size_t(n + 2 * u)], &c, 2);
        }
        return {1, units > 0 ? n + 2 * units : n, buf};
    }
    if (f & 1) {
        buf[size_t(n)] = buf[size_t(n + 1)] = 0;
        return {1, n + 2, buf};
    }
    return {1, n, buf};
}

TEST(Finishers, CharacterAndUtf16OverSmallRooms) {
    for (bool utf16 : {false, true}) {
        for (int32_t max = 0; max <= 7; ++max) {
            // Runs one past the room to reach the overflow branch. In steps of two, an even room
            // stops at n equal to max, so without a terminator the UTF-16 overflow is met in odd
            // rooms.
            for (int32_t n = 0; n <= max + 1; n += utf16 ? 2 : 1) {
                for (uint32_t f = 0; f < 8; ++f) {
                    SCOPED_TRACE(std::string(utf16 ? "utf16" : "char") + " room " + std::to_string(max) +
                                 " len " + std::to_string(n) + " flags " + std::to_string(f));
                    // Twice the longest text tried here, so writes behind the room land inside the
                    // vector and show up in the comparison.
                    std::vector<unsigned char> buf(16, kSentinel);
                    for (int32_t i = 0; i < n; ++i) buf[size_t(i)] = static_cast<unsigned char>('a' + i);
                    // The models take the buffer by value, so the real finisher still starts from
                    // the unfinished bytes.
                    const Finished want = utf16 ? model_unichar(n, max, f, buf) : model_char(n, max, f, buf);
                    const kel_datafmt df = fmt(0, max, f);
                    int32_t rl = n;
                    const int32_t code = utf16 ? kel__unichar_result_finish(n, &df, buf.data(), &rl)
                                               : kel__char_result_finish(n, &df, buf.data(), &rl);
                    EXPECT_EQ(code, want.code);
                    EXPECT_EQ(rl, want.rl);
                    EXPECT_EQ(buf, want.buf);
                }
            }
        }
    }
}

TEST(Finishers, NamedCases) {
    // Character: 3 bytes in a room of 8 with blanks and a terminator.
    std::string b = "abc" + std::string(5, 'x');
    kel_datafmt df = fmt(0, 8, KEL_FMT_PADBLANK | KEL_FMT_NULLTERM);
    int32_t rl = 3;
    EXPECT_EQ(kel__char_result_finish(3, &df, b.data(), &rl), 1);
    // The length is given explicitly because the expected text ends in a zero byte that the plain
    // constructor would drop.
    EXPECT_EQ(b, std::string("abc    \0", 8));
    EXPECT_EQ(rl, 8);
    // UTF-16: 4 bytes in a room of 5 with a terminator: the unit at 2 is zeroed.
    unsigned char u[6] = {'a', 0, 'b', 0, 9, 9};
    df = fmt(25, 5, KEL_FMT_NULLTERM);
    rl = 4;
    EXPECT_EQ(kel__unichar_result_finish(4, &df, u, &rl), -101);
    EXPECT_EQ(u[2], 0);
    EXPECT_EQ(u[3], 0);
    // Byte 4 lies in the room of 5 but belongs to no whole unit, so it must survive.
    EXPECT_EQ(u[4], 9);
    // A room below two bytes is left alone.
    df = fmt(25, 1, KEL_FMT_NULLTERM);
    unsigned char one[2] = {7, 7};
    rl = 2;
    EXPECT_EQ(kel__unichar_result_finish(2, &df, one, &rl), -101);
    EXPECT_EQ(one[0], 7);
}

// Of the three flag bits only zero padding has an effect here, and text longer than the room is no
// error: the code stays 1 and the length stays n.
TEST(Finishers, BinaryPad) {
    for (uint32_t f = 0; f < 8; ++f) {
        for (int32_t max = 0; max <= 6; ++max) {
            for (int32_t n = 0; n <= 6; ++n) {
                std::vector<unsigned char> buf(8, kSentinel);
                const kel_datafmt df = fmt(1, max, f);
                int32_t rl = n;
                EXPECT_EQ(kel__bin_result_pad(n, &df, buf.data(), &rl), 1);
                // Length 2 in a room of 5 zeroes bytes 2 to 4 and reports 5. The first two keep
                // the sentinel, since the data itself is not to be touched.
                const bool pads = (f & 2) && max > n;
                EXPECT_EQ(rl, pads ? max : n);
                for (int32_t i = 0; i < 8; ++i)
                    EXPECT_EQ(buf[size_t(i)], pads && i >= n && i < max ? 0 : kSentinel) << f << max << n << i;
            }
        }
    }
}

// Whitespace goes from both ends and then one leading 0x or 0X. The prefix counts only at the very
// front, so " 00x1" loses just its blank, and a lone "0" is kept as a digit.
TEST(Finishers, HexTrim) {
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {" 0x1F ", "1F"}, {"0X", ""}, {"0", "0"}, {"   ", ""}, {"\t0x\n", ""}, {"x0", "x0"}, {" 00x1", "00x1"},
    };
    for (const Case &c : cases) {
        // Exactly sized and without a terminator, so a memory checker can catch a scan that runs
        // past the length.
        std::vector<char> exact(c.in.begin(), c.in.end());
        const char *t = exact.data();
        int32_t n = int32_t(exact.size());
        // Trimming moves the pointer and shortens the length in place; the characters are neither
        // copied nor changed.
        kel__hex_trim(&t, &n);
        EXPECT_EQ(std::string(t, size_t(n)), c.out) << c.in;
    }
}

// A doubled quote goes in whole or not at all: with a room of 3, "it's" stops at "it" although one
// byte is free. With the terminator flag, a zero byte in the source ends the copy and is itself
// copied; without the flag it is ordinary data.
TEST(QuotedCopy, SingleByte) {
    struct Case { int32_t room; uint32_t flags; std::string in; int32_t code; std::string out; };
    const Case cases[] = {
        {5, 0, "it's", 1, "it''s"},
        {4, 0, "it's", -113, "it''"},
        {3, 0, "it's", -113, "it"},
        {10, 0, "''", 1, "''''"},
        {10, KEL_FMT_NULLTERM, std::string("a\0b", 3), 1, std::string("a\0", 2)},
        {10, 0, std::string("a\0b", 3), 1, std::string("a\0b", 3)},
        {0, 0, "a", -113, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in + " room " + std::to_string(c.room));
        std::vector<char> exact(c.in.begin(), c.in.end());
        // The source length travels in the format's maxlength, not as an argument of its own.
        const kel_datafmt sf = fmt(0, int32_t(exact.size()));
        const kel_datafmt df = fmt(0, c.room, c.flags);
        // Four bytes beyond the room let the last check see an overrun, and keep that index valid
        // even for a room of 0.
        std::vector<char> dst(size_t(c.room) + 4, char(kSentinel));
        int32_t rl = -1;
        EXPECT_EQ(kel__char_copy_quoted(exact.data(), &sf, dst.data(), &df, &rl, nullptr, '\''), c.code);
        EXPECT_EQ(rl, int32_t(c.out.size()));
        EXPECT_EQ(std::string(dst.data(), c.out.size()), c.out);
        EXPECT_EQ(dst[size_t(c.room)], char(kSentinel));
    }
}

TEST(QuotedCopy, MultibyteCharactersAreNeverQuotesOrTerminators) {
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    struct Case { std::string in; uint32_t flags; int32_t room; int32_t code; std::string out; };
    // The literals are split before the b because a hex escape swallows all hex digits that
    // follow, and b is one of them.
    const Case cases[] = {
        // A kana (no ASCII equivalent) does not end a terminated copy.
        {"\x82\xA0" "b", KEL_FMT_NULLTERM, 10, 1, "\x82\xA0" "b"},
        // A full-width apostrophe is not doubled.
        {"\x81\x66'", 0, 10, 1, "\x81\x66''"},
        // A two-byte character does not fit a room of one.
        {"\x82\xA0", 0, 1, -113, ""},
        // A lead byte cut by the end of the text is copied as it stands.
        {"a\x82", 0, 10, 1, "a\x82"},
    };
    for (const Case &c : cases) {
        std::vector<char> exact(c.in.begin(), c.in.end());  // exact size: a read past it is caught
        const kel_datafmt sf = fmt(0, int32_t(exact.size()));
        const kel_datafmt df = fmt(0, c.room, c.flags);
        // No spare bytes here, unlike the single-byte test: an overrun leaves the vector itself.
        std::vector<char> dst(size_t(c.room), char(kSentinel));
        int32_t rl = -1;
        EXPECT_EQ(kel__char_copy_quoted(exact.data(), &sf, dst.data(), &df, &rl, sjis.get(), '\''), c.code);
        EXPECT_EQ(std::string(dst.data(), size_t(rl)), c.out);
    }
}

// The limit is lowered to a character boundary: with three two-byte characters, 5 becomes 4. A
// limit beyond the text is held to its 6 bytes. With the attributes from kel_get_charattrib the
// same bytes count singly, so 5 stays 5.
TEST(MbTruncLen, WholeCharacters) {
    kel_test::ToyDescriptor toy;
    const std::string t = "\x81\x41\x81\x41\x81\x41";
    EXPECT_EQ(kelnb__mb_trunclen(toy.get(), t.data(), 6, 5), 4);
    EXPECT_EQ(kelnb__mb_trunclen(toy.get(), t.data(), 6, 6), 6);
    EXPECT_EQ(kelnb__mb_trunclen(toy.get(), t.data(), 6, 7), 6);
    EXPECT_EQ(kelnb__mb_trunclen(toy.get(), t.data(), 6, 0), 0);
    EXPECT_EQ(kelnb__mb_trunclen(kel_get_charattrib(), t.data(), 6, 5), 5);
    // A lead byte at the end of the text counts as what is left of it.
    EXPECT_EQ(kelnb__mb_trunclen(toy.get(), "a\x81", 2, 2), 2);
}

// The pattern must appear in the death message, so a plain crash without it doesn't pass for a
// refused argument.
TEST(FinishersDeath, Preconditions) {
    kel_datafmt df = fmt(0, 4);
    char b[4];
    int32_t rl = 0;
    EXPECT_DEATH(kel__char_result_finish(1, nullptr, b, &rl), "newutils");
    EXPECT_DEATH(kel__char_result_finish(-1, &df, b, &rl), "newutils");
    df.maxlength = -1;
    EXPECT_DEATH(kel__bin_result_pad(0, &df, b, &rl), "newutils");
    const char *t = "a";
    // A length of 0 is refused, not treated as already trimmed, so callers have to deal with empty
    // text before calling.
    int32_t n = 0;
    EXPECT_DEATH(kel__hex_trim(&t, &n), "newutils");
}

}  // namespace
