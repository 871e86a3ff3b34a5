// Hexadecimal text to binary: trimming, odd digit counts, the room, bad
// digits and zero padding.

#include <gtest/gtest.h>

#include <csignal>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conv_fixture.h"
#include "kel_conv.h"

namespace {

struct HexCase {
    int n;
    const char *text;
    int32_t room;
    uint32_t flags;
    int32_t code;
    int32_t result_len;
    // Rows with a zero byte give the length explicitly, because a plain literal would end at the
    // first \x00. An empty string means the contents are not compared.
    std::string bytes;  // the destination's first bytes afterwards
};

TEST(CharToBin, Table) {
    // In row 1 the blanks and the 0x are dropped, leaving 0A1. With an odd count the first digit
    // forms a byte alone, so the result is 00 A1. Row 4 has three bytes for a room of two: the two
    // that fit are written and the code is -113.
    const HexCase cases[] = {
        {1, " 0x0A1 ", 4, 0, 1, 2, std::string("\x00\xA1", 2)},
        {2, " 0x0A1 ", 4, KEL_FMT_PADZERO, 1, 4, std::string("\x00\xA1\x00\x00", 4)},
        {3, "0A1G", 4, 0, -105, 0, ""},
        {4, "0A1B2C", 2, 0, -113, 2, "\x0A\x1B"},
        {5, "abc", 0, 0, -101, 0, ""},
        {6, "ABCD", 2, 0, 1, 2, "\xAB\xCD"},
        {7, "0X", 4, 0, 1, 0, ""},
        {8, "   ", 4, KEL_FMT_PADZERO, 1, 4, std::string(4, '\0')},
        {9, "12 34", 4, 0, -105, 0, "\x01"},  // odd: "1" alone, then "2 " is no pair
        {12, "1234 56", 4, 0, -105, 0, std::string("\x01\x23", 2)},
        {10, "f", 1, 0, 1, 1, "\x0F"},
        {11, "fff", 1, 0, -113, 1, "\x0F"},
    };
    for (const HexCase &c : cases) {
        SCOPED_TRACE(c.n);
        kel_datafmt sf{};
        sf.datatype = 0;
        sf.maxlength = int32_t(std::strlen(c.text));
        kel_datafmt df{};
        df.datatype = 1;
        df.maxlength = c.room;
        df.format = c.flags;
        unsigned char out[8];
        std::memset(out, 0xEE, sizeof out);
        // A value the conversion would not produce, so a length that was never written is told
        // apart from a written 0.
        int32_t len = -7;
        EXPECT_EQ(keln_chartobin(nullptr, &sf, c.text, &df, out, &len), c.code);
        EXPECT_EQ(len, c.result_len);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), c.bytes.size()), c.bytes);
        // The room is at most 4, so this index stays inside out; with room 0 it checks the very
        // first byte.
        EXPECT_EQ(out[std::max(c.room, int32_t(c.bytes.size()))], 0xEE);  // nothing past the room
    }
}

// Every text datatype converts into every binary one alike; any other pair
// is a programming error.
TEST(CharToBin, EveryTextAndBinaryDatatypePair) {
    // "BEEF" fills the two bytes exactly, so neither padding nor truncation can hide a difference
    // between the datatypes.
    for (kel_datatype from : {0, 2, 4, 21, 22, 34}) {
        for (kel_datatype to : {1, 3, 5}) {
            kel_datafmt sf{}, df{};
            sf.datatype = from;
            sf.maxlength = 4;
            df.datatype = to;
            df.maxlength = 2;
            unsigned char out[2] = {0, 0};
            int32_t len = -7;
            EXPECT_EQ(keln_chartobin(nullptr, &sf, "BEEF", &df, out, &len), 1) << from << " to " << to;
            EXPECT_EQ(len, 2);
            EXPECT_EQ(out[0], 0xBE);
            EXPECT_EQ(out[1], 0xEF);
        }
    }
}

TEST(CharToBinDeathTest, OtherDatatypesAreProgrammingErrors) {
    // A binary source, a text destination, both at once, and a destination that is neither.
    const struct {
        kel_datatype from, to;
    } pairs[] = {{1, 1}, {0, 0}, {3, 2}, {0, 40}};
    for (const auto &p : pairs) {
        kel_datafmt sf{}, df{};
        sf.datatype = p.from;
        sf.maxlength = 2;
        df.datatype = p.to;
        df.maxlength = 2;
        unsigned char out[2];
        int32_t len = 0;
        // The call aborts in a child process, so the remaining pairs still run. The literal's four
        // backslashes reach the regular expression as two, which match one.
        EXPECT_EXIT(keln_chartobin(nullptr, &sf, "AB", &df, out, &len), ::testing::KilledBySignal(SIGABRT),
                    "assertion failed, file 'generic\\\\src\\\\kel_char'")
            << p.from << " to " << p.to;
    }
}

}  // namespace

namespace {

// Hexadecimal text into binary and varbinary through both adapters; the
// twin differences are separate expectations of one case.
struct VarHexCase {
    int n;
    std::string text;
    kel_datatype dst;
    int32_t room;
    uint32_t flags;
    int32_t code, rl;            // character-text member
    int32_t var_code, var_rl;    // varchar member
    // Only destination 19 has a length word; rows with destination 1 hold -1 and it is not looked
    // at.
    int word;                    // varbinary length word afterwards (-1: untouched)
    int var_word;
    std::string bytes;           // data bytes afterwards
    std::string var_bytes;
};

TEST(HexText, BinaryAndVarbinaryThroughBothAdapters) {
    // Rows 4 and 5 show how far each member got. In "x12" the lone first digit is bad, and only
    // the character member has written a length word of 0. In "1x2" the byte 01 is stored by both
    // before the bad pair x2.
    const VarHexCase cases[] = {
        {1, "0A1B2C", 1, 2, 0, -113, 2, -101, 2, -1, -1, "\x0A\x1B", "\x0A\x1B"},
        {2, "0A1B", 19, 2, 0, 1, 258, -101, 258, 2, 2, "\x0A\x1B", "\x0A\x1B"},
        {3, "0A1B", 19, 258, 0, 1, 258, 1, 258, 2, 2, "\x0A\x1B", "\x0A\x1B"},
        {4, "x12", 19, 258, 0, -105, 0, -105, 0, 0, -1, "", ""},
        {5, "1x2", 19, 258, 0, -105, 0, -105, 0, 0, 0, "\x01", "\x01"},
        {6, "abc", 19, 0, 0, 1, 258, -101, 0, 2, -1, "\x0A\xBC", "\xEE\xEE"},
        // 514 digits: 256 bytes and two digits left; a varchar holds 256 of them.
        {7, std::string(514, 'f'), 19, 258, 0, -113, 258, 1, 258, 256, 128, "\xFF\xFF", "\xFF\xFF"},
        {8, "", 1, 4, KEL_FMT_PADZERO, 1, 4, 1, 4, -1, -1, std::string(4, '\0'), std::string(4, '\0')},
        {9, "", 19, 258, 0, 1, 258, 1, 258, 0, 0, "", ""},
    };
    for (const VarHexCase &c : cases) {
        for (bool var : {false, true}) {
            if (!var && c.text.empty()) continue;  // a character source has at least one byte
            SCOPED_TRACE(std::to_string(c.n) + (var ? " varchar" : " char"));
            kel_test::TestContext tc;
            // Holds the digits without a terminator, so the conversion has to rely on the length
            // in the source format.
            const std::vector<char> exact(c.text.begin(), c.text.end());
            const kel_varchar v = kel_test::varchar(c.text.substr(0, 256));
            // The varchar's 258 is the 2-byte length word plus 256 characters, which is why the
            // 514 digits of row 7 are cut to 256 and give 128 bytes.
            const kel_datafmt sf = var ? kel_test::fmt(18, 258) : kel_test::fmt(0, int32_t(exact.size()));
            const kel_datafmt df = kel_test::fmt(c.dst, c.room, c.flags);
            unsigned char out[300];
            std::memset(out, 0xEE, sizeof out);
            int32_t rl = -7;
            const kel_conv_fn fn = c.dst == 19 ? (var ? keln_varchartovarbin : keln_chartovarbin)
                                               : (var ? keln_varchartobin : keln_chartobin);
            EXPECT_EQ(fn(tc.get(), &sf, var ? static_cast<const void *>(&v) : exact.data(), &df, out, &rl),
                      var ? c.var_code : c.code);
            EXPECT_EQ(rl, var ? c.var_rl : c.rl);
            const int word = var ? c.var_word : c.word;
            // Varbinary data starts behind the 2-byte length word.
            const size_t at = c.dst == 19 ? 2 : 0;
            if (c.dst == 19) {
                int16_t w;
                std::memcpy(&w, out, 2);
                if (word < 0)
                    EXPECT_EQ(w, int16_t(0xEEEE));
                else
                    EXPECT_EQ(w, word);
            }
            const std::string &bytes = var ? c.var_bytes : c.bytes;
            EXPECT_EQ(std::string(reinterpret_cast<char *>(out) + at, bytes.size()), bytes);
            // For varbinary the end is fixed at 2 + 256 bytes instead of c.room: in row 6 the
            // character member writes its word and data although the room is 0.
            EXPECT_EQ(out[c.dst == 19 ? 258 : size_t(c.room)], 0xEE);  // nothing past the room
        }
    }
}

}  // namespace
