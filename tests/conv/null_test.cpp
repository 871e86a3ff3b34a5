// Null substitution: the defaults of every datatype, the finishing of
// character, binary and exact-numeric values, set and reinstall of built-in
// and caller datatypes, every allocation failing in turn, and the void
// conversions.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../kel_charset_fixture.h"
#include "conv_fixture.h"
#include "kel_conv.h"
#include "kel_dtype.h"
#include "kel_locator.h"
#include "kel_null.h"
#include "tbxintl.h"

namespace {

using kel_test::fmt;

// Gives each test a zeroed context with the default null values installed, and releases the values
// afterwards, including what the test itself set.
class Null : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(kel_null_init(&ctx), 1); }
    void TearDown() override { kel_null_free(&ctx); }

    // Reads the null value of a format into a buffer of buf_len bytes.
    std::string get(const kel_datafmt &f, int32_t buf_len, int32_t *code, int32_t *rl) {
        // Eight bytes more than the call is told about, all holding a marker, so writes past
        // buf_len are seen.
        std::vector<char> buf(size_t(buf_len) + 8, char(0x5A));
        *rl = -7;
        *code = kel_null_get(&ctx, &f, buf.data(), buf_len, rl);
        for (size_t i = size_t(buf_len); i < buf.size(); ++i) EXPECT_EQ(buf[i], char(0x5A)) << "past the buffer";
        // Returns the whole buffer and not just the reported length. Bytes the call left alone
        // appear as the marker, and callers cut the string to what they want to compare.
        return std::string(buf.data(), size_t(buf_len));
    }
    kel_context ctx{};
};

TEST_F(Null, DefaultsOfEveryDatatype) {
    // (datatype, length) of the fixed-kind rows; character and binary rows
    // are empty, UTF-16 rows too.
    for (int t = 0; t < 40; ++t) {
        SCOPED_TRACE(t);
        const kel_nullsub_row &row = ctx.null_rows[t];
        // Empty defaults must have a pointer too; emptiness is expressed by the length alone.
        ASSERT_NE(row.value, nullptr);
        int want_len;
        switch (t) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 21: case 22: case 25: case 29: case 34: want_len = 0; break;
        case 6: case 11: want_len = 1; break;
        case 7: case 24: case 31: want_len = 2; break;
        case 16: case 17: want_len = 35; break;
        case 37: case 38: case 39: want_len = int(sizeof(kel_locator)); break;
        case 18: case 19: want_len = 258; break;
        case 10: case 12: case 13: case 14: case 15: case 20: case 30: case 33: case 35: case 36: want_len = 8; break;
        default: want_len = 4; break;
        }
        EXPECT_EQ(row.length, want_len);
        // Kind 4 is UTF-16 text (25 and 29), 2 is the binary types 1, 3 and 5, 1 is the remaining
        // character types, and 3 is all the rest, including the varying-length types 18 and 19.
        const int want_kind = t == 25 || t == 29 ? 4
                              : (t <= 5 || t == 21 || t == 22 || t == 34) ? ((t == 1 || t == 3 || t == 5) ? 2 : 1)
                                                                          : 3;
        EXPECT_EQ(row.kind, want_kind);
        const auto *v = static_cast<const unsigned char *>(row.value);
        const int32_t magic = -779;
        unsigned char magic_bytes[4];
        // Taken through memory so that the expected bytes follow the host's byte order.
        std::memcpy(magic_bytes, &magic, 4);
        for (int i = 0; i < row.length; ++i) {
            int want = 0;
            // A default numeric is zero with precision 18 and scale 0, so just its first byte is
            // nonzero.
            if ((t == 16 || t == 17) && i == 0) want = 18;
            if (t >= 37 && i < 4) want = magic_bytes[i];  // a valid locator, empty
            EXPECT_EQ(v[i], want) << i;
        }
    }
}

TEST_F(Null, Get) {
    struct Case {
        // Case number, used only to name the failing row in the trace.
        int n;
        kel_datatype type;
        int32_t maxlength;
        uint32_t flags;
        int32_t prec, scale;
        int32_t buf_len;
        // A length of -7 is the helper's start value, so it means that the call did not set one.
        int32_t code, rl;
        std::string out;  // the first bytes of the buffer
    };
    const std::string zeros(40, '\0');
    // A numeric result is sized by the format's precision: 10 digits take 5 magnitude bytes, plus
    // sign, precision and scale, making 8. With precision 0 the full 35 bytes come back. Fixed and
    // numeric values are cut to a smaller buffer without an error, but a numeric needs at least
    // the two bytes for precision and scale. Binary takes zero padding and ignores the terminator
    // flag.
    const Case cases[] = {
        {1, 8, 4, 0, 0, 0, 4, 1, 4, zeros.substr(0, 4)},
        {2, 13, 8, 0, 0, 0, 8, 1, 8, zeros.substr(0, 8)},
        {3, 13, 4, 0, 0, 0, 4, 1, 4, zeros.substr(0, 4)},
        {4, 16, 35, 0, 10, 2, 35, 1, 8, std::string("\x0a\x02", 2) + zeros.substr(0, 6)},
        {5, 16, 35, 0, 0, 7, 35, 1, 35, std::string("\x00\x07", 2) + zeros.substr(0, 33)},
        {6, 17, 35, 0, 10, 2, 5, 1, 5, std::string("\x0a\x02", 2) + zeros.substr(0, 3)},
        {7, 16, 35, 0, 10, 2, 1, -101, -7, "\x5A"},  // no room for precision and scale
        {8, 0, 10, KEL_FMT_NULLTERM, 0, 0, 10, 1, 1, std::string("\0", 1)},
        {9, 0, 10, KEL_FMT_PADBLANK, 0, 0, 10, 1, 10, std::string(10, ' ')},
        {10, 0, 10, KEL_FMT_PADBLANK | KEL_FMT_PADZERO, 0, 0, 10, -106, 0, ""},
        {11, 1, 4, KEL_FMT_PADZERO, 0, 0, 4, 1, 4, zeros.substr(0, 4)},
        {12, 1, 4, KEL_FMT_NULLTERM, 0, 0, 4, 1, 0, "\x5A\x5A\x5A\x5A"},
        // The finishers work within the buffer, not the format's room.
        {13, 0, 100, KEL_FMT_PADBLANK, 0, 0, 6, 1, 6, std::string(6, ' ')},
        {14, 25, 10, KEL_FMT_NULLTERM, 0, 0, 10, 1, 2, std::string("\0\0", 2)},
        {15, 25, 10, 0, 0, 0, 10, 1, 0, ""},
        {16, 18, 258, 0, 0, 0, 4, 1, 4, zeros.substr(0, 4)},  // cut to the buffer, no error
        // UTF-16 text (25, 29) has the empty value: no half unit, only
        // what the 2-byte finisher adds in whole units.
        {17, 29, 10, 0, 0, 0, 10, 1, 0, ""},
        {18, 29, 10, KEL_FMT_NULLTERM, 0, 0, 10, 1, 2, std::string("\0\0", 2)},
        {19, 29, 6, KEL_FMT_PADBLANK, 0, 0, 6, 1, 6, std::string(" \0 \0 \0", 6)},
        {20, 25, 1, KEL_FMT_NULLTERM, 0, 0, 1, -101, 0, "\x5A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        kel_datafmt f = fmt(c.type, c.maxlength, c.flags);
        f.precision = c.prec;
        f.scale = c.scale;
        int32_t code = 0, rl = 0;
        const std::string got = get(f, c.buf_len, &code, &rl);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(rl, c.rl);
        // Compares as many bytes as the row lists, so an empty string leaves the contents
        // unchecked and the row rests on code and length.
        EXPECT_EQ(got.substr(0, c.out.size()), c.out);
    }
}

TEST_F(Null, SetAndReinstallBuiltIn) {
    int32_t code = 0, rl = 0;
    const kel_datafmt f0 = fmt(0, 10);
    // Four characters go in and four come back; after the reinstall below the default of length 0
    // is in force again.
    ASSERT_EQ(kel_null_set(&ctx, 0, "abcd", 4), 1);
    EXPECT_EQ(get(f0, 10, &code, &rl).substr(0, 4), "abcd");
    EXPECT_EQ(rl, 4);
    EXPECT_EQ(kel_null_reinstall(&ctx, 0), 1);
    get(f0, 10, &code, &rl);
    EXPECT_EQ(rl, 0);
    // Length 0 is accepted even for a fixed-size type, and the value read back is then empty
    // instead of two zero bytes.
    ASSERT_EQ(kel_null_set(&ctx, 7, "", 0), 1);
    get(fmt(7, 2), 2, &code, &rl);
    EXPECT_EQ(rl, 0);
    // A stored numeric value shorter than the precision asks: the rest is 0.
    ASSERT_EQ(kel_null_set(&ctx, 16, "\x01\x02\x03", 3), 1);
    kel_datafmt num = fmt(16, 35);
    num.precision = 20;  // a sign byte, 9 magnitude bytes, 2
    num.scale = 4;
    const std::string got = get(num, 35, &code, &rl);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(rl, 12);
    // Precision 20 (0x14) and scale 4 from the format replace the stored 1 and 2. The stored third
    // byte, 3, stays in its place, and the nine bytes beyond the stored value are zero.
    EXPECT_EQ(got.substr(0, 12), std::string("\x14\x04\x03", 3) + std::string(9, '\0'));
}

// A terminator that takes the last byte of a full room never cuts a
// two-byte character: it goes where that character starts.
TEST(NullMultibyte, TerminatorKeepsCharactersWhole) {
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    kel_test::TestContext tc(sjis.get());
    kel_context *ctx = tc.get();
    ASSERT_EQ(kel_null_init(ctx), 1);
    // Five bytes: one single-byte character followed by two double-byte ones, at offsets 1 and 3.
    ASSERT_EQ(kel_null_set(ctx, 0, "a\x82\xA0\x82\xA0", 5), 1);
    const kel_datafmt f = fmt(0, 4, KEL_FMT_NULLTERM);
    char buf[4];
    int32_t rl = 0;
    EXPECT_EQ(kel_null_get(ctx, &f, buf, 4, &rl), -101);
    // In a room of 4 the last byte is offset 3, where the second double-byte character starts, so
    // the zero goes exactly there.
    EXPECT_EQ(std::string(buf, 4), std::string("a\x82\xA0\0", 4));
    const kel_datafmt f3 = fmt(0, 3, KEL_FMT_NULLTERM);
    // In a room of 3 the last byte is offset 2, the second half of a character, so the zero moves
    // back to offset 1.
    EXPECT_EQ(kel_null_get(ctx, &f3, buf, 3, &rl), -101);
    EXPECT_EQ(std::string(buf, 2), std::string("a\0", 2));  // not a\x82 with a cut character
    kel_null_free(ctx);
}

TEST_F(Null, CallerDatatypes) {
    int32_t code = 0, rl = 0;
    ASSERT_EQ(kel_null_set(&ctx, 45, "xy", 2), 1);
    // Values of caller datatypes come back with a zero byte behind them that is counted: two
    // characters report 3. In a buffer of 2 the characters still arrive, without the zero and with
    // -101.
    EXPECT_EQ(get(fmt(45), 8, &code, &rl).substr(0, 3), std::string("xy\0", 3));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(rl, 3);
    EXPECT_EQ(get(fmt(45), 2, &code, &rl), "xy");
    EXPECT_EQ(code, -101);
    EXPECT_EQ(rl, 2);
    get(fmt(46), 8, &code, &rl);
    // A caller datatype that has no value set reads as empty and is not an error.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(rl, 0);
    ASSERT_EQ(kel_null_set(&ctx, 46, "m", 1), 1);
    ASSERT_EQ(kel_null_set(&ctx, 47, "n", 1), 1);
    ASSERT_EQ(kel_null_set(&ctx, 45, "z", 1), 1);  // replaces, no second entry
    // Takes an entry out from between the other two; both neighbours must stay reachable, which
    // the next reads check.
    EXPECT_EQ(kel_null_reinstall(&ctx, 46), 1);
    EXPECT_EQ(get(fmt(45), 4, &code, &rl)[0], 'z');
    EXPECT_EQ(get(fmt(47), 4, &code, &rl)[0], 'n');
    get(fmt(46), 4, &code, &rl);
    EXPECT_EQ(rl, 0);
    EXPECT_EQ(kel_null_reinstall(&ctx, 47), 1);  // the head
    EXPECT_EQ(get(fmt(45), 4, &code, &rl)[0], 'z');
    // Removing a datatype that was never set counts as success.
    EXPECT_EQ(kel_null_reinstall(&ctx, 99), 1);
    int entries = 0;
    // Walks the list itself. Setting 45 twice must have left one entry; a duplicate would make the
    // count 2.
    for (const kel_nullsub_user *u = ctx.null_user_types; u != nullptr; u = u->next) ++entries;
    EXPECT_EQ(entries, 1);
}

// Each allocation of each call fails in turn: the call says -1 and what
// was there stays; nothing leaks (the sanitizer build checks).
TEST(NullFaults, EveryAllocationFailingInTurn) {
    // The bound must not exceed the number of allocations that init makes, or the last round would
    // succeed and fail the test. Change it together with the number of datatypes.
    for (int nth = 1; nth <= 41; ++nth) {
        SCOPED_TRACE(nth);
        kel_context ctx{};
        intl_fault_fail_nth(nth);
        EXPECT_EQ(kel_null_init(&ctx), -1);
        // Disarms the fault before the checks, so it can't hit a later allocation.
        intl_fault_fail_nth(0);
        // A failed init must leave no half-built table, and freeing such a context still reports
        // success.
        EXPECT_EQ(ctx.null_rows, nullptr);
        EXPECT_EQ(ctx.null_row_count, 0);
        EXPECT_EQ(kel_null_free(&ctx), 1);
    }
    kel_context ctx{};
    ASSERT_EQ(kel_null_init(&ctx), 1);
    ASSERT_EQ(kel_null_set(&ctx, 0, "old", 3), 1);
    ASSERT_EQ(kel_null_set(&ctx, 50, "old", 3), 1);
    // The lambdas capture nothing, so they convert to plain function pointers. The last field is
    // how many allocations the call makes, and the loop fails them one at a time.
    struct Op { const char *name; int32_t (*call)(kel_context *); int allocations; };
    const Op ops[] = {
        {"set built-in", [](kel_context *c) { return kel_null_set(c, 0, "new", 3); }, 1},
        {"set caller", [](kel_context *c) { return kel_null_set(c, 50, "new", 3); }, 1},
        {"new caller", [](kel_context *c) { return kel_null_set(c, 51, "new", 3); }, 2},
        {"reinstall", [](kel_context *c) { return kel_null_reinstall(c, 0); }, 1},
    };
    for (const Op &op : ops) {
        for (int nth = 1; nth <= op.allocations; ++nth) {
            SCOPED_TRACE(std::string(op.name) + " " + std::to_string(nth));
            intl_fault_fail_nth(nth);
            EXPECT_EQ(op.call(&ctx), -1);
            intl_fault_fail_nth(0);
            const kel_datafmt f0 = fmt(0, 8);
            char buf[8];
            int32_t rl = 0;
            // Type 0 still reads "old" after any failure, including a failed reinstall: the
            // replacement has to be allocated before the old value is given up.
            kel_null_get(&ctx, &f0, buf, 8, &rl);
            EXPECT_EQ(std::string(buf, size_t(rl)), "old");
            // Type 51 needs two allocations, so a failure of the second must not leave a partial
            // entry in the list.
            EXPECT_EQ(kel__null_get_user(&ctx, 51), nullptr);
            // Fatal, because the next line follows the pointer.
            ASSERT_NE(kel__null_get_user(&ctx, 50), nullptr);
            EXPECT_EQ(std::memcmp(kel__null_get_user(&ctx, 50)->value, "old", 3), 0);
        }
    }
    kel_null_free(&ctx);
    EXPECT_EQ(ctx.null_rows, nullptr);
    EXPECT_EQ(ctx.null_user_types, nullptr);
    // A second free finds null pointers and succeeds, so callers may free twice.
    EXPECT_EQ(kel_null_free(&ctx), 1);
}

TEST_F(Null, VoidConversions) {
    const kel_datafmt src = fmt(23, 4);
    const kel_datafmt df = fmt(8, 4);
    // The 77 shows that the conversion really stores the null value: an i4 has to read 0
    // afterwards.
    int32_t out = 77, rl = 0;
    EXPECT_EQ(kel__conv_void_to_any(&ctx, &src, "", &df, &out, &rl), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(rl, 4);
    // Void to void must leave the length as it is, and an odd start value makes any store visible.
    rl = 12345;
    EXPECT_EQ(kel__conv_void_to_void(&ctx, &src, "", &df, &out, &rl), 1);
    EXPECT_EQ(rl, 12345);
    // Through the registry.
    ASSERT_EQ(kel_conv_init(&ctx), 1);
    kel_conv_fn fn = kel_conv_func(&ctx, 23, 16);
    // Fatal, as fn is called further down and must be the void conversion for those checks to make
    // sense.
    ASSERT_EQ(fn, &kel__conv_void_to_any);
    kel_datafmt num = fmt(16, 35);
    num.precision = 5;
    num.scale = 1;
    unsigned char n[35];
    std::memset(n, 0x5A, sizeof n);
    EXPECT_EQ(fn(&ctx, &src, "", &num, n, &rl), 1);
    // Precision 5 takes 3 magnitude bytes; with sign, precision and scale that makes 6 of the 35
    // bytes.
    EXPECT_EQ(rl, 6);
    EXPECT_EQ(n[0], 5);
    EXPECT_EQ(n[1], 1);
    // Frees what kel_conv_init set up in this test; the fixture's TearDown calls just
    // kel_null_free.
    kel_conv_free(&ctx);
}

TEST(NullDeath, RefusedArguments) {
    kel_context ctx{};
    char buf[4];
    int32_t rl = 0;
    const kel_datafmt f = fmt(8, 4);
    // Has to come before kel_null_init, because the refusal tested here is that of a context
    // without a table.
    EXPECT_DEATH(kel_null_get(&ctx, &f, buf, 4, &rl), "Invalid NULL pointer");  // no table
    ASSERT_EQ(kel_null_init(&ctx), 1);
    EXPECT_DEATH(kel_null_get(&ctx, nullptr, buf, 4, &rl), "kel_null");
    const kel_datafmt neg = fmt(-1, 4);
    EXPECT_DEATH(kel_null_get(&ctx, &neg, buf, 4, &rl), "kel_null");
    // A null pointer is refused even with length 0. To set an empty value, pass a valid pointer
    // such as "" with length 0.
    EXPECT_DEATH(kel_null_set(&ctx, 0, nullptr, 0), "kel_null");
    EXPECT_DEATH(kel_null_set(&ctx, 0, "a", -1), "kel_null");
    EXPECT_DEATH(kel_null_reinstall(&ctx, -1), "kel_null");
    kel_null_free(&ctx);
}

}  // namespace
