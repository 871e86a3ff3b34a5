// Large-object locators: clearing, the hexadecimal members, the deep copy,
// the chunk members against the whole text (any split of a text into
// chunks gives the result of the text in one piece), each allocation
// failing in turn, and the entry checks.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "conv_fixture.h"
#include "intl/dtloc_session.h"
#include "kel_conv.h"
#include "kel_locator.h"
#include "kel_null.h"
#include "tbxintl.h"

namespace {

// The built-in table is one flat array read row by row: the row is the source datatype, the column
// the destination, and the row width comes from the call. Cell (37, 4) is therefore entry 37 * dim
// + 4. Neither index is checked, so both must be below dim.
kel_conv_fn table_cell(int row, int col) {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table[row * int(dim) + col].fn;
}

// The members reached through the conversion table alone.
const kel_conv_fn keln_chartolocator = table_cell(0, 37);
// One row for each locator datatype: 37 goes to 4, 38 to 5 and 39 to 29. The tests below must give
// their source and destination formats these same pairs, since the members assert on the
// datatypes.
const kel_conv_fn keln_locatortotext = table_cell(37, 4);
const kel_conv_fn keln_locatortoimage = table_cell(38, 5);
const kel_conv_fn keln_locatortounitext = table_cell(39, 29);

using kel_test::fmt;

// A locator whose chunks the test owns: records from keln_malloc (as the
// library's clearing frees them), data in `data_`.
class Chunked {
  public:
    // The pieces are copied into data_ first and the records then point into those strings, so
    // data_ must not change while the locator lives. An empty piece still gets a record, of length
    // 0. Build this with no allocation failure armed, because the new record is written to at
    // once.
    Chunked(kel_datatype type, const std::vector<std::string> &pieces) : data_(pieces) {
        loc_.magic = KEL_LOCATOR_MAGIC;
        loc_.datatype = type;
        // The link holds the address of the pointer to fill next: first_chunk to begin with, then
        // the next field of the record just added. That keeps the pieces in order with no special
        // case for the first one.
        kel_locator_chunk **link = &loc_.first_chunk;
        for (std::string &p : data_) {
            auto *c = static_cast<kel_locator_chunk *>(keln_malloc(sizeof(kel_locator_chunk)));
            c->next = nullptr;
            c->length = int32_t(p.size());
            c->data = p.data();
            *link = c;
            link = &c->next;
        }
    }
    // Clearing frees the records, and the byte array if a test attached one. The chunk data is not
    // freed by it: it goes with data_, which is destroyed after this body has run.
    ~Chunked() { kel__locator_clear(&loc_); }
    // A copy would share the record chain, and the second destructor would free it again.
    Chunked(const Chunked &) = delete;
    Chunked &operator=(const Chunked &) = delete;
    kel_locator *get() { return &loc_; }

  private:
    std::vector<std::string> data_;
    kel_locator loc_{};
};

// A valid, empty locator, cleared when it goes.
struct Empty {
    // Clearing ignores a locator without the magic word, so without this line the destructor would
    // do nothing and whatever a test stored in the locator would leak.
    Empty() { loc.magic = KEL_LOCATOR_MAGIC; }
    ~Empty() { kel__locator_clear(&loc); }
    kel_locator loc{};
};

// Gives the units as raw bytes in the machine's own order, two for each unit, so u"ab" becomes 4
// bytes. As bytes, the text can be cut in the middle of a unit.
std::string utf16(const std::u16string &s) { return std::string(reinterpret_cast<const char *>(s.data()), 2 * s.size()); }

// Joins the chunks by their lengths, not by terminators, so zero bytes are kept and empty chunks
// add nothing. An empty chain gives an empty string.
std::string chain_bytes(const kel_locator &loc) {
    std::string all;
    for (const kel_locator_chunk *c = loc.first_chunk; c != nullptr; c = c->next)
        all.append(static_cast<const char *>(c->data), size_t(c->length));
    return all;
}

class Locator : public ::testing::Test {
  protected:
    kel_test::TestContext tc;
    kel_context *ctx() { return tc.get(); }
};

// ---- Clearing ---------------------------------------------------------

TEST_F(Locator, ClearEmptiesAValidLocatorOnly) {
    // A null pointer is allowed and reported with 0, the same code as for a locator without the
    // magic word.
    EXPECT_EQ(kel__locator_clear(nullptr), 0);
    kel_locator bad{};
    bad.magic = 5;
    // A nonzero marker: if the clearing touched a locator it should refuse, this would turn into
    // 0.
    bad.datatype = 37;
    EXPECT_EQ(kel__locator_clear(&bad), 0);
    EXPECT_EQ(bad.datatype, 37);

    Empty e;
    // The fields are given nonzero values first, so that the zeros expected afterwards can only
    // come from the clearing.
    e.loc.datatype = 38;
    e.loc.byte_count = 2;
    e.loc.bytes = keln_malloc(2);
    e.loc.opaque32 = 7;
    e.loc.opaque64 = -9;
    EXPECT_EQ(kel__locator_clear(&e.loc), 1);
    // The magic word outlives the clearing. The locator can be filled again, and the second
    // clearing in the destructor finds a valid, empty one.
    EXPECT_EQ(e.loc.magic, KEL_LOCATOR_MAGIC);
    EXPECT_EQ(e.loc.datatype, 0);
    EXPECT_EQ(e.loc.byte_count, 0);
    EXPECT_EQ(e.loc.bytes, nullptr);
    EXPECT_EQ(e.loc.opaque32, 0);
    EXPECT_EQ(e.loc.opaque64, 0);
    EXPECT_EQ(e.loc.first_chunk, nullptr);
}

// ---- Locator bytes and hexadecimal text ---------------------------------

TEST_F(Locator, LocatorToChar) {
    Empty e;
    e.loc.datatype = 38;
    e.loc.bytes = keln_malloc(2);
    // Two bytes become four lowercase digits, high half first: 0x01 gives "01" and 0xab gives
    // "ab".
    std::memcpy(e.loc.bytes, "\x01\xab", 2);
    e.loc.byte_count = 2;
    const kel_datafmt sf = fmt(38);
    struct Case {
        int n;
        int32_t room;
        uint32_t flags;
        int32_t code, rl;
        std::string out;
    };
    // The length counts what is written besides the digits: 4 digits and a terminator make 5, and
    // blanks fill a room of 6 up to 6. A room of 3 takes three of the four digits, ending in the
    // middle of the second byte, and gives -113.
    const Case cases[] = {
        {1, 10, 0, 1, 4, "01ab"},
        {2, 10, KEL_FMT_NULLTERM, 1, 5, std::string("01ab\0", 5)},
        {3, 6, KEL_FMT_PADBLANK, 1, 6, "01ab  "},
        {4, 3, 0, -113, 3, "01a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        const kel_datafmt df = fmt(0, c.room, c.flags);
        char out[16];
        std::memset(out, 'Z', sizeof out);
        int32_t rl = -7;
        EXPECT_EQ(keln_locatortochar(ctx(), &sf, &e.loc, &df, out, &rl), c.code);
        // The length is compared only for a successful call.
        if (c.code == 1) { EXPECT_EQ(rl, c.rl); }
        EXPECT_EQ(std::string(out, c.out.size()), c.out);
        // The buffer is filled with Z and the largest room is 10 of its 16 bytes, so the byte just
        // past the room shows whether the call wrote too far.
        EXPECT_EQ(out[c.room], 'Z');
    }
    // No bytes: empty text.  No magic: 0, nothing written.
    Empty none;
    const kel_datafmt df = fmt(0, 4);
    char out[4] = {'Z', 'Z', 'Z', 'Z'};
    int32_t rl = -7;
    EXPECT_EQ(keln_locatortochar(ctx(), &sf, &none.loc, &df, out, &rl), 1);
    // The length is 0 although a terminator is written at out[0] without being asked for: the NUL
    // of an empty result is not counted.
    EXPECT_EQ(rl, 0);
    EXPECT_EQ(out[0], '\0');
    kel_locator bad{};
    bad.byte_count = 2;  // and a pointer that must not be read
    bad.bytes = reinterpret_cast<void *>(uintptr_t(16));
    // The call before put a NUL here. The marker is set again so that a write by the refused call
    // would show.
    out[0] = 'Z';
    EXPECT_EQ(keln_locatortochar(ctx(), &sf, &bad, &df, out, &rl), 0);
    EXPECT_EQ(rl, 0);
    EXPECT_EQ(out[0], 'Z');
}

TEST_F(Locator, CharToLocator) {
    struct Case {
        int n;
        std::string text;
        kel_datatype type;
        int32_t code;
        std::string bytes;  // the locator's bytes after the call
    };
    // An odd number of digits is filled up with a zero at the front: "1abcd" is read as 01 ab cd.
    // Case 3 is 9 characters long, but only the digits 1ab count, which gives the two bytes 01 ab.
    // In case 4 the x is not part of a leading 0x, so the text is refused with -105.
    const Case cases[] = {
        {1, "1abcd", 38, 1, "\x01\xab\xcd"},
        {2, "0102", 37, 1, "\x01\x02"},
        // Blanks and a 0x prefix: only the bytes written are counted.
        {3, "  0x1ab  ", 39, 1, "\x01\xab"},
        {4, "12x4", 37, -105, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Empty e;
        e.loc.bytes = keln_malloc(4);  // cleared first
        e.loc.byte_count = 4;
        const kel_datafmt sf = fmt(0, int32_t(c.text.size()));
        // The termination flag must have no effect here: the byte counts expected in the cases
        // include no terminator.
        kel_datafmt df = fmt(c.type, 48, KEL_FMT_NULLTERM);
        const kel_datafmt before = df;
        int32_t rl = 0;
        EXPECT_EQ(keln_chartolocator(ctx(), &sf, c.text.data(), &df, &e.loc, &rl), c.code);
        EXPECT_EQ(std::memcmp(&df, &before, sizeof df), 0);  // the caller's format is never written
        // The datatype is set even when the digits are refused: case 4 expects 37 along with -105
        // and no bytes.
        EXPECT_EQ(e.loc.datatype, c.type);
        ASSERT_EQ(e.loc.byte_count, c.bytes.size());
        // After a refusal there may be no byte array at all, so the bytes are only looked at when
        // some are expected.
        if (!c.bytes.empty()) { EXPECT_EQ(std::string(static_cast<char *>(e.loc.bytes), c.bytes.size()), c.bytes); }
    }

    // More than 65535 bytes: -101, the locator cleared and without bytes.
    const std::string big(2 * 65535 + 1, 'a');
    // 131071 digits need 65536 bytes, one more than the limit.
    const kel_datafmt sf = fmt(0, int32_t(big.size()));
    const kel_datafmt df = fmt(37, 48);
    Empty e;
    e.loc.bytes = keln_malloc(1);
    e.loc.byte_count = 1;
    int32_t rl = 0;
    EXPECT_EQ(keln_chartolocator(ctx(), &sf, big.data(), &df, &e.loc, &rl), -101);
    EXPECT_EQ(e.loc.bytes, nullptr);
    EXPECT_EQ(e.loc.byte_count, 0);
    // One digit less makes 131070 digits, exactly 65535 bytes, the largest size that is accepted.
    // The same locator is used again, which shows that the failed call left it valid.
    const kel_datafmt sf2 = fmt(0, 2 * 65535);
    EXPECT_EQ(keln_chartolocator(ctx(), &sf2, big.data(), &df, &e.loc, &rl), 1);
    EXPECT_EQ(e.loc.byte_count, 65535);

    // No magic: 0, destination untouched.
    kel_locator bad{};
    bad.datatype = 12;
    // Freeing or reading this address would crash, so the magic word has to be checked before the
    // usual clearing of the destination.
    bad.bytes = reinterpret_cast<void *>(uintptr_t(16));
    const kel_locator bad_before = bad;
    // The format still states a length of 131071 for a text of two characters. The call must
    // therefore refuse the locator before it reads any text.
    EXPECT_EQ(keln_chartolocator(ctx(), &sf, "12", &df, &bad, &rl), 0);
    EXPECT_EQ(std::memcmp(&bad, &bad_before, sizeof bad), 0);
}

// ---- Copy ---------------------------------------------------------------

TEST_F(Locator, CopyIsDeep) {
    // The source is on the heap so that it can be destroyed before the copy is looked at. A
    // pointer shared between the two would then be dangling.
    auto *src = new Chunked(37, {"abc", "", "defg"});
    src->get()->bytes = keln_malloc(3);
    std::memcpy(src->get()->bytes, "xyz", 3);
    src->get()->byte_count = 3;
    src->get()->opaque32 = 32;
    // This value needs more than 32 bits; passed through a 32-bit integer it would come out as 0.
    src->get()->opaque64 = int64_t(1) << 40;
    Empty d;
    d.loc.bytes = keln_malloc(1);  // cleared first
    d.loc.byte_count = 1;
    const kel_datafmt sf = fmt(37), df = fmt(37);
    int32_t rl = -7;
    EXPECT_EQ(keln_locatortolocator(ctx(), &sf, src->get(), &df, &d.loc, &rl), 1);
    EXPECT_EQ(rl, -7);  // never written
    delete src;         // clears the source: the copy keeps its own blocks
    EXPECT_EQ(d.loc.datatype, 37);
    EXPECT_EQ(d.loc.byte_count, 3);
    EXPECT_EQ(std::string(static_cast<char *>(d.loc.bytes), 3), "xyz");
    EXPECT_EQ(d.loc.opaque32, 32);
    EXPECT_EQ(d.loc.opaque64, int64_t(1) << 40);
    std::vector<int32_t> lengths;
    for (const kel_locator_chunk *c = d.loc.first_chunk; c != nullptr; c = c->next) lengths.push_back(c->length);
    // The copy keeps the division into chunks, the empty one included, and does not join them into
    // one block.
    EXPECT_EQ(lengths, (std::vector<int32_t>{3, 0, 4}));
    EXPECT_EQ(chain_bytes(d.loc), "abcdefg");
    // Clearing the copy frees its chunks' data with them (leak check).
}

TEST_F(Locator, CopyRefusals) {
    Chunked src(37, {"abc"});
    const kel_datafmt text = fmt(37), image = fmt(38);
    Empty d;
    // The destination starts with a byte array, so the null pointer expected after the refusal
    // proves that it was cleared.
    d.loc.bytes = keln_malloc(1);
    d.loc.byte_count = 1;
    int32_t rl = 0;
    // Different locator datatypes: 0, the destination cleared.
    EXPECT_EQ(keln_locatortolocator(ctx(), &text, src.get(), &image, &d.loc, &rl), 0);
    EXPECT_EQ(d.loc.bytes, nullptr);
    EXPECT_EQ(d.loc.first_chunk, nullptr);
    // A source without the magic word: 0, its pointers unread, the
    // destination untouched.
    kel_locator bad{};
    bad.first_chunk = reinterpret_cast<kel_locator_chunk *>(uintptr_t(16));
    // The marker tells the two refusals apart: mismatched datatypes are found after the
    // destination is cleared, a missing magic word in the source before.
    d.loc.opaque32 = 3;
    EXPECT_EQ(keln_locatortolocator(ctx(), &text, &bad, &text, &d.loc, &rl), 0);
    EXPECT_EQ(d.loc.opaque32, 3);
}

// ---- The chunk members -----------------------------------------------------

TEST_F(Locator, ChunksToText) {
    // Room and length are in bytes, and the expected output is compared over its own size only. It
    // can thus contain NULs and need not fill the room.
    struct Case {
        int n;
        std::vector<std::string> chunks;
        int32_t room;
        uint32_t flags;
        int32_t code, rl;
        std::string out;
    };
    // In case 4 the terminator takes the last of three places, leaving two for text. In case 15
    // the room of 4 leaves three: i and t take two, the doubled quote does not fit in the one
    // left, and both remaining places become NUL, with a length of 4. An empty result gets an
    // uncounted NUL and no padding (cases 6 and 7). Case 9 reports the clashing pad flags only
    // after copying the text, while in case 11 the lack of room is reported first.
    const Case cases[] = {
        {1, {"abc", "def"}, 10, KEL_FMT_NULLTERM, 1, 7, std::string("abcdef\0", 7)},
        {2, {"abc", "def"}, 8, KEL_FMT_PADBLANK, 1, 8, "abcdef  "},
        {3, {"abc", "def"}, 4, 0, -113, 4, "abcd"},
        {4, {"abc", "def"}, 3, KEL_FMT_NULLTERM, -113, 3, std::string("ab\0", 3)},
        // Empty chunks are skipped, also an empty last one: the result is
        // still terminated.
        {5, {"", "abc", "", "def", ""}, 10, KEL_FMT_NULLTERM, 1, 7, std::string("abcdef\0", 7)},
        {6, {"", ""}, 4, KEL_FMT_PADBLANK, 1, 0, std::string("\0", 1)},
        {7, {}, 4, KEL_FMT_NULLTERM, 1, 0, std::string("\0", 1)},
        // Quote doubling is kept for every chunk.
        {8, {"a'", "'b"}, 10, KEL_FMT_QUOTES, 1, 6, "a''''b"},
        {9, {"abc", "def"}, 10, KEL_FMT_PADBLANK | KEL_FMT_PADZERO, -106, 6, "abcdef"},
        // The quoted copy into a terminated room ends after a NUL, in
        // whichever chunk it is.
        {10, {"a'", std::string("b\0c", 3), "d"}, 10, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, 1, 6,
         std::string("a''b\0\0", 6)},
        {11, {"abc"}, 0, KEL_FMT_PADBLANK | KEL_FMT_PADZERO, -113, 0, ""},
        // A doubled quote at the end of a full, terminated room gives its
        // place whole, whether the chunk ends after it or inside the text.
        {12, {"it'", "s"}, 1, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, -113, 1, std::string("\0", 1)},
        {13, {"it'", "s"}, 2, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, -113, 2, std::string("i\0", 2)},
        {14, {"it'", "s"}, 3, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, -113, 3, std::string("it\0", 3)},
        {15, {"it'", "s"}, 4, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, -113, 4, std::string("it\0\0", 4)},
        {16, {"it'", "s"}, 5, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, -113, 5, std::string("it''\0", 5)},
        {17, {"it'", "s"}, 6, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, 1, 6, std::string("it''s\0", 6)},
        {18, {"it's"}, 4, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, -113, 4, std::string("it\0\0", 4)},
        {19, {"a'", "'"}, 4, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, -113, 4, std::string("a''\0", 4)},
        {20, {"a'", "'"}, 5, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, -113, 5, std::string("a''\0\0", 5)},
        {21, {"a'", "'"}, 6, KEL_FMT_QUOTES | KEL_FMT_NULLTERM, 1, 6, std::string("a''''\0", 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Chunked loc(37, c.chunks);
        const kel_datafmt sf = fmt(37);
        kel_datafmt df = fmt(4, c.room, c.flags);
        const kel_datafmt before = df;
        char out[16];
        std::memset(out, 'Z', sizeof out);
        int32_t rl = -7;
        EXPECT_EQ(keln_locatortotext(ctx(), &sf, loc.get(), &df, out, &rl), c.code);
        EXPECT_EQ(rl, c.rl);
        EXPECT_EQ(std::string(out, c.out.size()), c.out);
        // Terminating and padding happen once, at the end of the last chunk, and must stay inside
        // the room.
        EXPECT_EQ(out[c.room], 'Z');
        // The caller's format is const for the member and must be the same after the call, however
        // many chunks were converted with it.
        EXPECT_EQ(std::memcmp(&df, &before, sizeof df), 0);
    }
}

TEST_F(Locator, ChunksToUnitext) {
    struct Case {
        int n;
        std::vector<std::string> chunks;
        int32_t room;
        uint32_t flags;
        int32_t code, rl;
        std::u16string out;
    };
    const std::string ab = utf16(u"ab"), cd = utf16(u"cd");
    // Rooms and lengths are in bytes, not units: "abcd" is 8, or 10 with its terminator. Case 3
    // cuts the same 8 bytes into chunks of 3, 2, 0 and 3. In case 6 the terminator takes two of
    // the 8 bytes, so three units fit. Case 8 ends on half a unit and gets the same -115 as an
    // invalid unit. Case 9 writes a zero unit, although termination is not asked for, and counts
    // nothing.
    const Case cases[] = {
        {1, {ab, cd}, 10, 0, 1, 8, u"abcd"},
        {2, {ab, cd}, 12, KEL_FMT_NULLTERM, 1, 10, std::u16string(u"abcd\0", 5)},
        // A unit split across chunks (odd lengths) is copied whole.
        {3, {ab.substr(0, 3), ab.substr(3) + cd.substr(0, 1), "", cd.substr(1)}, 10, 0, 1, 8, u"abcd"},
        // A surrogate pair split between chunks stays a pair.
        {4, {utf16(u"a\xD83D"), utf16(u"\xDE00")}, 10, 0, 1, 6, u"a\xD83D\xDE00"},
        {5, {ab, cd}, 6, 0, -113, 6, u"abc"},
        {6, {ab, cd}, 8, KEL_FMT_NULLTERM, -113, 8, std::u16string(u"abc\0", 4)},
        // Invalid UTF-16: -115, the units before it stay.
        {7, {ab, utf16(u"\xFFFF")}, 10, 0, -115, 4, u"ab"},
        {8, {ab, "c"}, 10, 0, -115, 4, u"ab"},
        {9, {}, 10, 0, 1, 0, std::u16string(u"\0", 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Chunked loc(39, c.chunks);
        const kel_datafmt sf = fmt(39);
        kel_datafmt df = fmt(29, c.room, c.flags);
        const kel_datafmt before = df;
        char16_t out[8];
        std::fill(std::begin(out), std::end(out), u'Z');
        int32_t rl = -7;
        EXPECT_EQ(keln_locatortounitext(ctx(), &sf, loc.get(), &df, out, &rl), c.code);
        EXPECT_EQ(rl, c.rl);
        EXPECT_EQ(std::u16string(out, c.out.size()), c.out);
        // The room is halved to get the index of the first unit past it, and the test keeps that
        // index within the 8 units of the buffer.
        if (c.room / 2 < 8) { EXPECT_EQ(out[c.room / 2], u'Z'); }
        EXPECT_EQ(std::memcmp(&df, &before, sizeof df), 0);
    }
}

TEST_F(Locator, ChunksToImage) {
    struct Case {
        int n;
        std::vector<std::string> chunks;
        int32_t room;
        uint32_t flags;
        int32_t code, rl;
        std::string out;
    };
    // Padding counts toward the length: 7 bytes in a room of 10 give 10. A room that is exactly
    // full is a success (cases 3 and 4); only bytes left over give -113. Without chunks the buffer
    // stays as it was, unlike the text members, which write a NUL.
    const Case cases[] = {
        {1, {"abc", "defg"}, 10, KEL_FMT_PADZERO, 1, 10, std::string("abcdefg\0\0\0", 10)},
        {2, {"abc", "defg"}, 5, KEL_FMT_PADZERO, -113, 5, "abcde"},
        {3, {"abc", "", "defg"}, 7, 0, 1, 7, "abcdefg"},
        {4, {"abc"}, 3, 0, 1, 3, "abc"},
        {5, {}, 4, KEL_FMT_PADZERO, 1, 0, "ZZZZ"},  // nothing written, no padding
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Chunked loc(38, c.chunks);
        const kel_datafmt sf = fmt(38), df = fmt(5, c.room, c.flags);
        char out[16];
        std::memset(out, 'Z', sizeof out);
        int32_t rl = -7;
        EXPECT_EQ(keln_locatortoimage(ctx(), &sf, loc.get(), &df, out, &rl), c.code);
        EXPECT_EQ(rl, c.rl);
        EXPECT_EQ(std::string(out, c.out.size()), c.out);
        EXPECT_EQ(out[c.room], 'Z');
    }
}

TEST_F(Locator, ChunkMembersRefuseASourceWithoutMagic) {
    kel_locator bad{};
    bad.first_chunk = reinterpret_cast<kel_locator_chunk *>(uintptr_t(16));
    char out[8] = "ZZZZZZZ";
    int32_t rl = -7;
    const kel_datafmt s37 = fmt(37), s38 = fmt(38), s39 = fmt(39);
    const kel_datafmt d4 = fmt(4, 8), d5 = fmt(5, 8), d29 = fmt(29, 8);
    EXPECT_EQ(keln_locatortotext(ctx(), &s37, &bad, &d4, out, &rl), 0);
    EXPECT_EQ(keln_locatortoimage(ctx(), &s38, &bad, &d5, out, &rl), 0);
    EXPECT_EQ(keln_locatortounitext(ctx(), &s39, &bad, &d29, out, &rl), 0);
    // The length started at -7, so a refusal does set it to 0 while leaving the output alone.
    EXPECT_EQ(rl, 0);
    EXPECT_STREQ(out, "ZZZZZZZ");
}

// ---- Any split gives the result of the whole text ---------------------------

// A double-byte set: leads 0x81 to 0xFE take two bytes; with the four-byte
// rule a lead followed by an ASCII digit takes four.
struct DoubleByteSet {
    // The attributes point at the table inside this same object. It must therefore outlive the
    // context built on it, and a copy would still refer to the table of the first object.
    explicit DoubleByteSet(bool four_byte_rule) {
        for (int b = 0x81; b <= 0xFE; ++b) lentable[b] = 2;
        // Entry 255 lies just past the last lead, 0xFE, so the mark for the four-byte rule does
        // not replace the length of a lead.
        if (four_byte_rule) lentable[255] = 0xF1;
        attr.charset_class = KEL_CHARSET_MULTIBYTE;
        attr.attrib[0] = four_byte_rule ? 4 : 2;
        attr.lentable = lentable;
    }
    uint8_t lentable[256]{};
    kel_char_attrib attr{};
};

// Cuts at arbitrary byte positions, also inside a character. The pieces with content are 1 to 5
// bytes long, so the loop moves on each time, and joined together they give the text again. Empty
// chunks can come first, in between or last.
std::vector<std::string> random_split(const std::string &text, std::mt19937 &rng) {
    std::vector<std::string> chunks;
    size_t pos = 0;
    while (pos < text.size()) {
        if (rng() % 6 == 0) chunks.emplace_back();  // an empty chunk now and then
        const size_t n = std::min(text.size() - pos, size_t(1 + rng() % 5));
        chunks.push_back(text.substr(pos, n));
        pos += n;
    }
    if (rng() % 4 == 0) chunks.emplace_back();
    return chunks;
}

// The order matters: the test for 16-bit text draws from the first five entries only, which hold
// neither the quote flag nor the clashing pair of pad flags. New sets with either belong after
// those.
constexpr uint32_t kFlagSets[] = {0, KEL_FMT_NULLTERM, KEL_FMT_PADBLANK, KEL_FMT_PADZERO,
                                  KEL_FMT_NULLTERM | KEL_FMT_PADBLANK, KEL_FMT_QUOTES,
                                  KEL_FMT_QUOTES | KEL_FMT_PADBLANK, KEL_FMT_QUOTES | KEL_FMT_NULLTERM,
                                  KEL_FMT_PADBLANK | KEL_FMT_PADZERO};

TEST(LocatorSplit, TextChunksGiveTheWholeText) {
    for (bool rule : {false, true}) {
        DoubleByteSet set(rule);
        kel_test::TestContext tc(&set.attr);
        // Fixed seeds give the same texts and splits in each run, so a failing iteration can be
        // repeated from its number.
        std::mt19937 rng(rule ? 17 : 4);
        for (int iter = 0; iter < 1500; ++iter) {
            // Letters, quotes, two-byte characters, four-byte ones, and now
            // and then a character cut by the end of the text.
            std::string text;
            const int chars = 1 + int(rng() % 10);
            for (int i = 0; i < chars; ++i) {
                switch (rng() % 6) {
                case 0: text += '\''; break;
                // A NUL inside the text matters for the quoted copy into a terminated room, which
                // ends after it.
                case 4: text += '\0'; break;
                // The second byte runs from 0x40 to 0x6F and is never a digit, so this stays a
                // two-byte character under the four-byte rule too.
                case 1: text += char(0x81 + rng() % 0x7E), text += char(0x40 + rng() % 0x30); break;
                // A lead followed by a digit: one character of four bytes with the rule, two of
                // two bytes without it. The literal is in pieces because a digit right after \x90
                // would be read as part of the escape.
                case 2: text += "\x90" "1\x91" "2"; break;
                default: text += char('a' + rng() % 26); break;
                }
            }
            if (rng() % 8 == 0) text += '\x85';
            // The room runs from 0 to twice the text plus 2. Ten quotes double to 20 bytes and
            // need 21 with a terminator, and the largest room is then 22, so both cut and complete
            // results occur.
            const int32_t room = int32_t(rng() % (text.size() * 2 + 3));
            const uint32_t flags = kFlagSets[rng() % std::size(kFlagSets)];
            SCOPED_TRACE(testing::Message() << "iteration " << iter << " room " << room << " flags " << flags);

            const kel_datafmt whole_fmt = fmt(0, int32_t(text.size()));
            const kel_datafmt df = fmt(4, room, flags);
            std::string want(size_t(room) + 8, 'Z');
            int32_t want_rl = -7;
            // The expected result comes from the plain character member given the same text in one
            // piece, so code, length and bytes need no values written out here.
            const int32_t want_code = keln_chartochar(tc.get(), &whole_fmt, text.data(), &df, want.data(), &want_rl);

            Chunked loc(37, random_split(text, rng));
            const kel_datafmt sf = fmt(37);
            std::string got(size_t(room) + 8, 'Z');
            int32_t got_rl = -7;
            ASSERT_EQ(keln_locatortotext(tc.get(), &sf, loc.get(), &df, got.data(), &got_rl), want_code);
            ASSERT_EQ(got_rl, want_rl);
            ASSERT_EQ(got, want);  // the bytes past the room included
        }
    }
}

TEST(LocatorSplit, UnitextChunksGiveTheWholeText) {
    kel_test::TestContext tc;
    std::mt19937 rng(29);
    // A high surrogate and two low ones, drawn at random, give valid pairs as well as lone halves.
    // The seventh unit, 0xFFFE, is drawn in every third iteration only.
    const char16_t units[] = {u'a', u'b', 0xD83D, 0xDE00, 0xDC00, 0x00E9, 0xFFFE};
    for (int iter = 0; iter < 1500; ++iter) {
        std::u16string text;
        const int n = 1 + int(rng() % 8);
        for (int i = 0; i < n; ++i) text += units[rng() % (iter % 3 == 0 ? 7 : 6)];
        std::string bytes = utf16(text);
        if (rng() % 8 == 0) bytes += 'x';  // a trailing odd byte
        // The room is in bytes and can be odd, which leaves half a unit that cannot be filled.
        const int32_t room = int32_t(rng() % (bytes.size() + 5));
        const uint32_t flags = kFlagSets[rng() % 5];
        SCOPED_TRACE(testing::Message() << "iteration " << iter << " room " << room << " flags " << flags);
        const kel_datafmt sf = fmt(39), df = fmt(29, room, flags);

        // Here the expected result comes from the same member with a single chunk. The test shows
        // that splitting changes nothing; the values themselves are checked in ChunksToUnitext.
        Chunked whole(39, {bytes});
        std::string want(size_t(room) + 8, 'Z');
        int32_t want_rl = -7;
        const int32_t want_code = keln_locatortounitext(tc.get(), &sf, whole.get(), &df, want.data(), &want_rl);

        Chunked split(39, random_split(bytes, rng));
        std::string got(size_t(room) + 8, 'Z');
        int32_t got_rl = -7;
        ASSERT_EQ(keln_locatortounitext(tc.get(), &sf, split.get(), &df, got.data(), &got_rl), want_code);
        ASSERT_EQ(got_rl, want_rl);
        ASSERT_EQ(got, want);
    }
}

// ---- Each allocation failing in turn ------------------------------------

TEST_F(Locator, CopyWithEachAllocationFailing) {
    Chunked src(38, {"abc", "de", "", "f"});
    src.get()->bytes = keln_malloc(2);
    std::memcpy(src.get()->bytes, "\x01\x02", 2);
    src.get()->byte_count = 2;
    const kel_datafmt f = fmt(38);
    int32_t rl = 0;
    int failures = 0;
    // Each round fails one allocation later than the last. The loop ends with the first success,
    // when the number is past the last allocation the copy makes.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        Empty d;
        intl_fault_fail_nth(nth);
        const int32_t rc = keln_locatortolocator(ctx(), &f, src.get(), &f, &d.loc, &rl);
        // The failure is switched off right after the call, so that it cannot reach the checks or
        // the clearing that follow.
        intl_fault_fail_nth(0);
        if (rc == 1) {
            EXPECT_EQ(chain_bytes(d.loc), "abcdef");
            break;
        }
        ++failures;
        ASSERT_EQ(rc, -1);
        // Chunks copied before the failure are freed again: a partial chain is never left behind.
        // Bytes that remain are freed by the destructor of the locator.
        EXPECT_EQ(d.loc.first_chunk, nullptr);
        // The byte array fails first (cleared locator), then a chunk (the
        // bytes stay).
        EXPECT_EQ(d.loc.byte_count, nth == 1 ? 0 : 2);
    }
    // One allocation for each chunk, the empty one included, so a record and its data share a
    // block.
    EXPECT_EQ(failures, 5);  // the byte array and four chunks
}

TEST_F(Locator, FillAndChunkMembersWithEachAllocationFailing) {
    for (int nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE(nth);
        Empty e;
        const kel_datafmt sf = fmt(0, 4), df = fmt(37, 48);
        int32_t rl = 0;
        intl_fault_fail_nth(nth);
        const int32_t rc = keln_chartolocator(ctx(), &sf, "0a0b", &df, &e.loc, &rl);
        intl_fault_fail_nth(0);
        // Filling from text allocates once, for the bytes. From the second round on the failure is
        // never reached and the call must succeed.
        EXPECT_TRUE(rc == 1 || (rc == -1 && nth == 1)) << rc;
        if (rc == -1) { EXPECT_EQ(e.loc.bytes, nullptr); }

        Chunked loc(37, {"a'", "b", "c'"});
        const kel_datafmt s37 = fmt(37), d4 = fmt(4, 16, KEL_FMT_QUOTES);
        char out[16];
        intl_fault_fail_nth(nth);
        const int32_t tc = keln_locatortotext(ctx(), &s37, loc.get(), &d4, out, &rl);
        intl_fault_fail_nth(0);
        // How many allocations this member makes is left open: either code is accepted, and what
        // counts is that nothing else comes back.
        EXPECT_TRUE(tc == 1 || tc == -1) << tc;
    }
}

// Text between two character sets goes through the character-set engine
// chunk by chunk: a character split between chunks converts whole, and
// each allocation failing in turn gives a code, never a leak.
TEST(LocatorSession, ChunksBetweenCharacterSets) {
    kel_test::DtSession s;
    kel_intl_entry *latin = nullptr, *utf8 = nullptr;
    ASSERT_EQ(s.load("us_english", &latin), 1);
    ASSERT_EQ(s.load("default", &utf8), 1);
    kel_locale *from = s.locale(latin), *to = s.locale(utf8);
    // UTF-8 text into Latin-1, the two bytes of each accented letter in
    // two chunks.
    Chunked loc(37, {"caf\xC3", "\xA9 cr\xC3", "\xA8me"});
    kel_datafmt sf = fmt(37), df = fmt(4, 16, KEL_FMT_NULLTERM);
    // The names run against the direction: the source gets the UTF-8 locale held in `to`, the
    // destination the Latin-1 locale held in `from`.
    sf.locale = to;
    df.locale = from;
    char out[16];
    int32_t rl = 0;
    ASSERT_EQ(keln_locatortotext(&s.ctx, &sf, loc.get(), &df, out, &rl), 1);
    // Each two-byte letter becomes one byte, C3 A9 to E9 and C3 A8 to E8. That makes 10
    // characters, and 11 bytes with the terminator, which the length includes.
    EXPECT_EQ(std::string(out, size_t(rl)), std::string("caf\xE9 cr\xE8me\0", 11));
    for (int nth = 1; nth <= 12; ++nth) {
        SCOPED_TRACE(nth);
        intl_fault_fail_nth(nth);
        const int32_t rc = keln_locatortotext(&s.ctx, &sf, loc.get(), &df, out, &rl);
        intl_fault_fail_nth(0);
        // A failure inside the character-set engine may also come back as 0, so three codes are
        // accepted.
        EXPECT_TRUE(rc == 1 || rc == -1 || rc == 0) << rc;
    }
}

// ---- Entry checks ---------------------------------------------------------

struct LocMember {
    const char *name;
    kel_conv_fn fn;
    uint64_t sources, dsts;
};
// Gives the lowest datatype in a mask, 37 for one with bits 37 to 39 set. The mask must not be 0,
// for which the builtin has no defined result.
#define KEL_DT_FIRST(mask) kel_datatype(__builtin_ctzll(mask))
// Built from the library's own member list, so a member added there is tested here without further
// work. The rule and exported arguments are not used.
const LocMember kLocMembers[] = {
#define KEL_LOC_MEMBER(name, rule, sources, dsts, exported) {#name, name, sources, dsts},
#include "conv/kel_members.def"
#undef KEL_LOC_MEMBER
};

TEST(LocatorDeath, EachPointerNullInTurnAndRefusedDatatypes) {
    // In this style the child process starts the test program afresh and runs up to the statement
    // that should die, instead of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    for (const LocMember &m : kLocMembers) {
        SCOPED_TRACE(m.name);
        Empty a, b;
        const kel_datatype st = KEL_DT_FIRST(m.sources), dt = KEL_DT_FIRST(m.dsts);
        const kel_datafmt sf = fmt(st, 2), df = fmt(dt, 48);
        // Datatypes from 37 up are locators; any other source is the text "12", whose two
        // characters match the length in the format.
        const void *src = st >= 37 ? static_cast<const void *>(&a.loc) : "12";
        void *dst = &b.loc;
        int32_t rl = 0;
        // The hole is the position of the one argument passed as null; the other five stay valid,
        // so the death can only be due to that one.
        for (int hole = 0; hole < 6; ++hole)
            EXPECT_DEATH(m.fn(hole == 0 ? nullptr : tc.get(), hole == 1 ? nullptr : &sf, hole == 2 ? nullptr : src,
                              hole == 3 ? nullptr : &df, hole == 4 ? nullptr : dst, hole == 5 ? nullptr : &rl),
                         "Invalid NULL pointer")
                << "pointer " << hole;
        // The wrong datatypes lie outside what the member takes: a locator source is replaced by 1
        // and a text source by 37. A destination of 37 becomes 36, and any other becomes 37.
        const kel_datafmt wrong_src = fmt(st >= 37 ? 1 : 37, 2), wrong_dst = fmt(dt == 37 ? 36 : 37, 48);
        EXPECT_DEATH(m.fn(tc.get(), &wrong_src, src, &df, dst, &rl), "assertion failed");
        EXPECT_DEATH(m.fn(tc.get(), &sf, src, &wrong_dst, dst, &rl), "assertion failed");
    }
    // The copy's destination must be a locator.
    Empty a;
    kel_locator bad{};
    const kel_datafmt f = fmt(37);
    int32_t rl = 0;
    // A destination without the magic word ends the program, while a source without it only gives
    // 0. The source here is valid, so the assertion can only concern the destination.
    EXPECT_DEATH(keln_locatortolocator(tc.get(), &f, &a.loc, &f, &bad, &rl), "assertion failed");
}

// ---- The null value ---------------------------------------------------------

TEST(LocatorNull, TheNullLocatorIsValidAndEmpty) {
    kel_test::TestContext tc;
    ASSERT_EQ(kel_null_init(tc.get()), 1);
    for (kel_datatype t : {37, 38, 39}) {
        kel_locator loc;
        // The memory starts with a nonzero pattern, so the zeros and null pointers checked below
        // must have been written by the call.
        std::memset(&loc, 0x5A, sizeof loc);
        const kel_datafmt f = fmt(t, int32_t(sizeof loc));
        int32_t rl = 0;
        EXPECT_EQ(kel_null_get(tc.get(), &f, &loc, int32_t(sizeof loc), &rl), 1);
        EXPECT_EQ(rl, int32_t(sizeof loc));
        EXPECT_EQ(loc.magic, KEL_LOCATOR_MAGIC);
        EXPECT_EQ(loc.datatype, 0);
        EXPECT_EQ(loc.byte_count, 0);
        EXPECT_EQ(loc.bytes, nullptr);
        EXPECT_EQ(loc.first_chunk, nullptr);
        EXPECT_EQ(loc.opaque32, 0);
        EXPECT_EQ(loc.opaque64, 0);
        // It can be filled at once.
        const kel_datafmt sf = fmt(0, 2);
        // This works only because the null value carries the magic word: without it the member
        // would return 0 and leave the locator alone.
        EXPECT_EQ(keln_chartolocator(tc.get(), &sf, "7f", &f, &loc, &rl), 1);
        EXPECT_EQ(loc.byte_count, 1);
        // This locator has no destructor to clear it, and the next round overwrites its pointers
        // with the pattern, so the byte array has to be freed here.
        kel__locator_clear(&loc);
    }
    kel_null_free(tc.get());
}

}  // namespace
