// The shared ground of the older conversion interface: the rooms of the
// text forms, the length word, the defaults of the extras, and the byte,
// padding and hexadecimal utilities at their boundaries.  Hexadecimal and
// trimming results come from tools/mkoldutil_cases.py (hexlify and Python
// slicing); every write is checked against guard bytes around the room.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kel_charattr.h"
#include "kel_oldconv.h"
#include "legacy/kelold_util.h"
#include "oldutil_cases.h"

namespace {

// Fills the room around a write. It is the letter Z, so a stray NUL, blank or hexadecimal digit
// cannot be mistaken for an untouched byte.
constexpr char kGuard = '\x5a';
// The two ends of the range catch counts that are negated, decremented or widened carelessly: the
// negative of this one does not fit in int32_t.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Callers ask for more bytes than the call under test should write; without that spare tail an
// overrun would have no guard byte to hit.
std::vector<char> guarded(size_t n) { return std::vector<char>(n, kGuard); }

// The first index from `from` on that no longer holds the guard byte, or
// the size when every byte does.
size_t untouched_from(const std::vector<char> &buf, size_t from) {
    // A start at or past the end returns the size at once, so a caller whose expected write fills
    // the whole buffer would check nothing.
    for (size_t i = from; i < buf.size(); ++i)
        if (buf[i] != kGuard) return i;
    return buf.size();
}

TEST(OldForms, RoomOfEachTextForm) {
    struct Row {
        int32_t dstlen;
        bool char_unbounded;
        int32_t char_bytes;
        bool string_unbounded;
        int32_t string_bytes;
    };
    // The two forms part ways at and below zero. A string is unbounded for every such length
    // tried, while a char is unbounded at -1 alone and has no room at 0 or -2. Above zero the
    // string gives one byte to its NUL: length 2 leaves 2 bytes for char and 1 for string.
    static const Row rows[] = {
        {kMin, false, 0, true, 0}, {-2, false, 0, true, 0}, {-1, true, 0, true, 0},
        {0, false, 0, true, 0},    {1, false, 1, false, 0}, {2, false, 2, false, 1},
        {kMax, false, kMax, false, kMax - 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.dstlen);
        kel::old::Room c = kel::old::char_room(r.dstlen);
        kel::old::Room s = kel::old::string_room(r.dstlen);
        EXPECT_EQ(c.unbounded, r.char_unbounded);
        // An unbounded room also carries 0 bytes, the same as an empty one, so code using a Room
        // has to look at the flag before the count.
        EXPECT_EQ(c.bytes, r.char_bytes);
        EXPECT_EQ(s.unbounded, r.string_unbounded);
        EXPECT_EQ(s.bytes, r.string_bytes);
    }
    // A string or ntbstring of length 1 has room for its NUL alone.
    EXPECT_TRUE(kel::old::fits(kel::old::string_room(1), 0));
    EXPECT_FALSE(kel::old::fits(kel::old::string_room(1), 1));
    // The unbounded flag has to win over the byte count here, which is 0 for length -1.
    EXPECT_TRUE(kel::old::fits(kel::old::char_room(-1), kMax));
    EXPECT_FALSE(kel::old::fits(kel::old::char_room(0), 1));
}

TEST(OldForms, LengthWordHoldsAtMost32767) {
    struct Row {
        int32_t count;
        int16_t stored;
        bool whole;
    };
    // The flag tells whether the count was cut at the top: 32768 is stored as 32767 and reported
    // as not whole. A negative count is raised to 0 and still counts as whole, as -5 shows.
    static const Row rows[] = {
        {0, 0, true},         {1, 1, true},          {32767, 32767, true}, {32768, 32767, false},
        {65535, 32767, false}, {kMax, 32767, false}, {-5, 0, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.count);
        // The word takes the first two bytes; the filler behind it shows a store that is too wide.
        unsigned char rec[4] = {0xee, 0xee, 0xee, 0xee};
        EXPECT_EQ(kel::old::store_len_word(rec, r.count), r.whole);
        EXPECT_EQ(kel::old::load_len_word(rec), r.stored);
        EXPECT_EQ(rec[2], 0xee);
    }
    // The word is machine-order and read signed, as the record declares it.
    kel_varybin vb;
    // Set through the field, because store_len_word would turn a negative count into 0 and the
    // signed load would go untested.
    vb.len = -3;
    EXPECT_EQ(kel::old::load_len_word(&vb), -3);
    EXPECT_EQ(kel::old::vary_bytes(&vb), vb.array);
    kel_varychar vc;
    // 300 is 0x012C and needs both bytes of the word, so a store of the low byte alone would read
    // back as 44.
    EXPECT_TRUE(kel::old::store_len_word(&vc, 300));
    EXPECT_EQ(vc.len, 300);
    // Going through void * compares the addresses whatever the element types are, and keeps the
    // macro from printing the unset array as text.
    EXPECT_EQ(static_cast<void *>(kel::old::vary_bytes(&vc)), static_cast<void *>(vc.str));
}

TEST(OldForms, ExtrasTakeTheirDefaults) {
    EXPECT_STREQ(kel::old::months_or_default(nullptr)[0], "January");
    EXPECT_STREQ(kel::old::months_or_default(nullptr)[11], "December");
    EXPECT_STREQ(kel::old::shortmonths_or_default(nullptr)[0], "Jan");
    EXPECT_STREQ(kel::old::shortmonths_or_default(nullptr)[11], "Dec");
    const char *const own[12] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    // This compares addresses, not names: a caller's table must come back as the very same array,
    // not as a copy.
    EXPECT_EQ(kel::old::months_or_default(own), own);
    EXPECT_EQ(kel::old::shortmonths_or_default(own), own);
    EXPECT_EQ(kel::old::dateorder_or_default(KEL_OLD_DATEORDER_DEFAULT), 1);
    // The lowest integer also ends at 1, whereas 3 is handed through unchanged.
    EXPECT_EQ(kel::old::dateorder_or_default(kMin), 1);
    EXPECT_EQ(kel::old::dateorder_or_default(3), 3);
    // Both calls must yield the same object, since only the pointers are compared.
    EXPECT_EQ(kel::old::charattrib_or_default(nullptr), kel_get_charattrib());
    kel_char_attrib mine{};
    EXPECT_EQ(kel::old::charattrib_or_default(&mine), &mine);
}

TEST(OldUtil, BmoveCopiesForwardsAndNothingForACountBelowOne) {
    for (int32_t count : {kMin, -1, 0, 1, 7}) {
        SCOPED_TRACE(count);
        const char src[] = "abcdefg";
        // The longest copy is 7 bytes, which leaves two guard bytes behind it.
        auto dst = guarded(9);
        kel_bmove(src, dst.data(), count);
        // Clamped before the casts below, since a negative count turned into size_t would become a
        // huge length.
        int32_t n = count > 0 ? count : 0;
        EXPECT_EQ(std::string(dst.data(), size_t(n)), std::string(src, size_t(n)));
        EXPECT_EQ(untouched_from(dst, size_t(n)), dst.size());
    }
    // One byte at a time: a destination one above the source repeats it.
    char buf[] = "xyz....";
    // Each step reads the byte the step before has just written, so the x travels up through index
    // 5. A copy that allowed for overlap, as memmove does, would give "xxyz..." instead.
    kel_bmove(buf, buf + 1, 5);
    EXPECT_STREQ(buf, "xxxxxx.");
}

TEST(OldUtil, BzeroWritesNothingForACountBelowOne) {
    for (int32_t count : {kMin, -1, 0, 1, 5}) {
        SCOPED_TRACE(count);
        auto buf = guarded(8);
        // Starting at index 1 leaves a guard byte in front as well as behind: a count of 5 clears
        // indexes 1 to 5 and must spare 0, 6 and 7.
        kel__bzero(buf.data() + 1, count);
        int32_t n = count > 0 ? count : 0;
        EXPECT_EQ(buf[0], kGuard);
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(buf[size_t(1 + i)], '\0');
        EXPECT_EQ(untouched_from(buf, size_t(1 + n)), buf.size());
    }
}

TEST(OldUtil, PadcharBlanksUpToTheField) {
    struct Row {
        int32_t field, written;
        const char *after;  // the field's bytes afterwards, '.' untouched
    };
    // Blanks go from index `written` up to, but not including, `field`: 5/2 fills indexes 2, 3 and
    // 4. With the field already full, or shorter than the text as in 3/5, nothing changes, and no
    // NUL is added.
    static const Row rows[] = {
        {5, 2, "ab   ...."}, {2, 2, "ab......."}, {-1, 0, "ab......."},
        {3, 5, "ab......."}, {1, 0, " b......."}, {0, 0, "ab......."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.field) + "/" + std::to_string(r.written));
        char buf[] = "ab.......";
        kel__padchar(buf, r.field, r.written);
        EXPECT_STREQ(buf, r.after);
    }
}

TEST(OldUtil, PadstringTerminatesAtTheFieldOrAfterTheText) {
    struct Row {
        int32_t field, written;
        const char *after;  // '#' marks the NUL
    };
    // The NUL lands at the larger of `written` and `field - 1`, with blanks between the text and
    // it. 5/2 puts blanks at 2 and 3 and the NUL at 4; 6/0 puts it at 5. When the field is too
    // short, as in 1/2, the text is kept whole and the NUL goes to index 2, beyond the field.
    static const Row rows[] = {
        {5, 2, "ab  #...."}, {0, 2, "ab#......"}, {-7, 2, "ab#......"}, {1, 0, "#b......."},
        {3, 2, "ab#......"}, {2, 2, "ab#......"}, {1, 2, "ab#......"}, {6, 0, "     #..."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.field) + "/" + std::to_string(r.written));
        char buf[] = "ab.......";
        kel__padstring(buf, r.field, r.written);
        // Built with an explicit length so that the bytes behind the written NUL are compared too;
        // only the array's own final NUL is left off.
        std::string seen(buf, sizeof buf - 1);
        for (char &c : seen)
            if (c == '\0') c = '#';
        EXPECT_EQ(seen, r.after);
    }
}

TEST(OldUtil, PadntbstringCutsTrailingBlanksButNotTheFirstByte) {
    for (const PadNtbCase &c : kPadNtbCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" " + std::to_string(c.len));
        auto buf = guarded(16);
        // The text is copied without its NUL, so a terminator found later can only come from the
        // call. Each text in the table has to fit these 16 bytes with some to spare.
        std::memcpy(buf.data(), c.text, std::strlen(c.text));
        char *nul = kel__padntbstring(buf.data(), c.len);
        size_t kept = std::strlen(c.kept);
        EXPECT_EQ(nul, buf.data() + kept);
        EXPECT_EQ(*nul, '\0');
        EXPECT_EQ(std::string(buf.data(), kept), c.kept);
        // Cut blanks stay in the buffer behind the new NUL, so the guard check starts after the
        // longer of the old text and the kept text with its NUL. Four bytes cut to two are checked
        // from index 4; four bytes kept whole are checked from index 5.
        EXPECT_EQ(untouched_from(buf, std::strlen(c.text) > kept + 1 ? std::strlen(c.text) : kept + 1),
                  buf.size());
    }
}

TEST(OldUtil, PrhexMatchesHexlifyForEveryByte) {
    // Borrows the row that converts 256 bytes with room 0 as a lookup table: the digits of byte b
    // are expected at index 2 * b, so byte 31 is looked up at 62. Changing that row's source order
    // would break this test.
    const BinToHexCase *all = nullptr;
    for (const BinToHexCase &c : kBinToHexCases)
        if (c.srclen == 256 && c.room == 0) all = &c;
    // Has to be fatal, as the loop below reads through the pointer.
    ASSERT_NE(all, nullptr);
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        char out[3] = {kGuard, kGuard, kGuard};
        kel_prhex(&byte, out);
        EXPECT_EQ(std::string(out, 2), std::string(all->digits + 2 * b, 2)) << b;
        EXPECT_EQ(out[2], kGuard);
    }
}

TEST(OldUtil, BintohexWritesWholePairsWithinTheRoom) {
    for (const BinToHexCase &c : kBinToHexCases) {
        SCOPED_TRACE(std::to_string(c.srclen) + " bytes, room " + std::to_string(c.room));
        // Sized from the source and not from the room, so a call that ignores its room still
        // writes inside the buffer and is caught by the guard check.
        auto dst = guarded(2 * size_t(c.srclen) + 4);
        int32_t rc = kel__bintohex(reinterpret_cast<const unsigned char *>(c.src), c.srclen, dst.data(), c.room);
        EXPECT_EQ(rc, c.result);
        size_t n = std::strlen(c.digits);
        EXPECT_EQ(std::string(dst.data(), n), c.digits);
        // The guard bytes must begin right after the last digit, which also means that no NUL is
        // written.
        EXPECT_EQ(untouched_from(dst, n), dst.size());
    }
}

TEST(OldUtil, HexlenTrimsBlanksAndThePrefix) {
    for (const HexLenCase &c : kHexLenCases) {
        // The text is taken by its length, since the function is given a count and does not depend
        // on a NUL. A negative length cannot pass through this line, which is why that case stands
        // apart below.
        SCOPED_TRACE(std::string("\"") + std::string(c.text, size_t(c.len)) + "\"");
        // Pointer and length are both passed by address and changed by the call; the distance
        // moved is the number of bytes trimmed in front.
        const char *p = c.text;
        int32_t len = c.len;
        EXPECT_EQ(kel__hexlen(&p, &len), c.result);
        EXPECT_EQ(p - c.text, c.offset);
        EXPECT_EQ(len, c.trimmed);
    }
    const char *p = "abc";
    int32_t len = -4;
    EXPECT_EQ(kel__hexlen(&p, &len), 0);
    EXPECT_EQ(len, 0);
}

TEST(OldUtil, Shiftright1MovesTheBytesOnePlaceUp) {
    struct Row {
        int32_t count;
        const char *after;
    };
    // The first byte stays and is doubled, so count + 1 bytes are touched: a count of 1 turns
    // "abcd.." into "aacd..". Unlike kel_bmove, the overlap must not repeat the first byte, as the
    // row for 4 shows.
    static const Row rows[] = {{-1, "abcd.."}, {0, "abcd.."}, {1, "aacd.."}, {4, "aabcd."}, {5, "aabcd."}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.count);
        char buf[] = "abcd..";
        // A count of 5 moves the first '.' too, onto the second.
        kel__shiftright1(reinterpret_cast<unsigned char *>(buf), r.count);
        EXPECT_STREQ(buf, r.after);
    }
}

}  // namespace
