// Integers and the bit to every number, text and binary kind: the generated
// case table (tools/mkintconv_cases.py, a model of the rules in Python
// integers) through the built-in table's cells, the edge cases one by one,
// the entry checks of every member.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "case_runner.h"
#include "conv_fixture.h"
#include "intconv_cases.h"
#include "kel_conv.h"
#include "kel_money.h"
#include "kel_numeric.h"

namespace {

using kel_test::fmt;

using kel_test::from_hex;
using kel_test::to_hex;

// The dimension is dropped here. Users of the table index it as source * 40 + destination, a fixed
// stride that has to agree with the table's layout.
const kel_conv_cell *builtin() {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table;
}

// Null is no failure in itself here: a member may be reachable through its table cell without an
// exported symbol, and the tests then leave out the comparison or the member.
kel_conv_fn by_name(const char *name) { return reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, name)); }

// Must exceed the longest expected image, because expect_bytes walks the whole array looking for
// stray writes after it.
constexpr size_t kRoom = 1024;
// expect_bytes spells this byte as the text "ee", so the two have to change together. Data that
// happens to be 0xEE cannot be told from an untouched byte.
constexpr uint8_t kFill = 0xEE;

// Holds the complete destination by value, so the checks can run after the context and the source
// buffer of the call are gone.
struct Call {
    int32_t code;
    int32_t result_len;
    uint8_t dst[kRoom];
};

// One call with the source at an odd address and the destination filled.
Call run(kel_conv_fn fn, int32_t src_type, const std::vector<uint8_t> &src, kel_datafmt df, int32_t src_len = 0) {
    kel_test::TestContext tc;
    // The vector's storage starts at an aligned address, so one byte in is odd. This exercises
    // members on sources without the alignment of their type. The extra byte also keeps the buffer
    // from being empty when the source has no bytes.
    std::vector<uint8_t> unaligned(src.size() + 1);
    std::memcpy(unaligned.data() + 1, src.data(), src.size());
    // The source length matters for a binary source, whose size is the format's maximum length;
    // the integer tests leave it at 0.
    const kel_datafmt sf = fmt(src_type, src_len);
    // Kept for the comparison after the call: a member that works out a precision or scale of its
    // own, as with KEL_FROM_SOURCE, must not write it back into the caller's format.
    const kel_datafmt before = df;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    // A recognisable start value, so that a member which leaves the length alone can be told from
    // one that sets it to 0.
    c.result_len = 12345;
    c.code = fn(tc.get(), &sf, unaligned.data() + 1, &df, c.dst, &c.result_len);
    EXPECT_EQ(std::memcmp(&before, &df, sizeof df), 0) << "destination format changed";
    return c;
}

// The whole expected image: the pattern's bytes ("??" open), the fill after it.
void expect_bytes(const Call &c, const std::string &pattern) {
    const size_t n = pattern.size() / 2;
    for (size_t i = 0; i < kRoom; ++i) {
        const std::string want = i < n ? pattern.substr(2 * i, 2) : "ee";
        if (want == "??") continue;
        if (to_hex(&c.dst[i], 1) != want) {
            // Prints two bytes more than the pattern covers, so an overrun just past its end is
            // visible in the message.
            ADD_FAILURE() << "byte " << i << ": got " << to_hex(c.dst, std::max<size_t>(n, 1) + 2) << " want "
                          << pattern;
            // Stops at the first wrong byte; one call with a shifted image would otherwise report
            // up to kRoom failures.
            return;
        }
    }
}

// ---- The generated cases ------------------------------------------------------

TEST(IntConv, EveryModelCaseThroughItsCell) {
    const kel_conv_cell *table = builtin();
    size_t through_name = 0;
    for (const IntCase &k : kIntCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " (" + std::to_string(k.src_type) + ") dst " +
                     std::to_string(k.dst_type) + " room " + std::to_string(k.maxlength) + " flags " +
                     std::to_string(k.flags) + " p/s " + std::to_string(k.precision) + "/" +
                     std::to_string(k.scale));
        kel_conv_fn fn = table[k.src_type * 40 + k.dst_type].fn;
        const kel_conv_fn named = by_name(k.member);
        if (fn == nullptr) {
            // The character destinations 21, 22 and 34 have no cell: by name.
            ASSERT_NE(named, nullptr);
            fn = named;
            ++through_name;
        } else if (named != nullptr) {
            // A cell without an exported name is taken as it stands. Where both exist they must be
            // the same function, so a miswired cell fails even if its bytes happen to agree.
            ASSERT_EQ(fn, named);
        }
        kel_datafmt df = fmt(k.dst_type, k.maxlength, k.flags);
        df.precision = k.precision;
        df.scale = k.scale;
        const Call c = run(fn, k.src_type, from_hex(k.src_hex), df);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.result_len, k.result_len);
        expect_bytes(c, k.expect);
    }
    // Makes sure that the generated rows still include destinations without a cell; otherwise the
    // by-name branch would drop out of the test unnoticed.
    EXPECT_GT(through_name, 0u);
}

TEST(BinConv, EveryModelCaseThroughItsCell) {
    const kel_conv_cell *table = builtin();
    for (const BinCase &k : kBinCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + std::to_string(k.src_len) + " bytes (" +
                     std::to_string(k.src_type) + ") dst " + std::to_string(k.dst_type) + " room " +
                     std::to_string(k.maxlength) + " flags " + std::to_string(k.flags) + " p/s " +
                     std::to_string(k.precision) + "/" + std::to_string(k.scale));
        kel_conv_fn fn = table[k.src_type * 40 + k.dst_type].fn;
        const kel_conv_fn named = by_name(k.member);
        if (fn == nullptr) {
            fn = named;
        } else if (named != nullptr) {
            ASSERT_EQ(fn, named);
        }
        // Checked after the fallback, so a row fails cleanly when neither the table nor the symbol
        // lookup yields a function, and no null pointer is called.
        ASSERT_NE(fn, nullptr);
        kel_datafmt df = fmt(k.dst_type, k.maxlength, k.flags);
        df.precision = k.precision;
        df.scale = k.scale;
        // k.src_len becomes the source format's maximum length and tells a binary member how much
        // to read. A varbinary brings its length in the first two bytes of src_hex.
        const Call c = run(fn, k.src_type, from_hex(k.src_hex), df, k.src_len);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.result_len, k.result_len);
        expect_bytes(c, k.expect);
    }
}

// ---- Edge cases -------------------------------------------------------------------

template <class T>
std::vector<uint8_t> bytes_of(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

kel_conv_fn cell(int32_t src, int32_t dst) { return builtin()[src * 40 + dst].fn; }

TEST(IntConv, NarrowingCodesDifferByPair) {
    struct Row {
        int32_t src, dst;
        int64_t value;
        int64_t stored;
        int32_t code;
    };
    // An out-of-range value stores the nearest limit, but its code depends on the pair and not
    // just on the direction: -1 into 6 gives -101 from 7 and -102 from 30, with 0 stored both
    // times. Even one source differs by destination: too low from 30 is -102 into 7 and -101 into
    // 8. Too high is -101 in these rows.
    const Row rows[] = {
        {7, 6, -1, 0, -101},           {30, 6, -1, 0, -102},        {7, 6, 300, 255, -101},
        {30, 6, 300, 255, -101},       {8, 7, -40000, -32768, -101}, {30, 7, -40000, -32768, -102},
        {30, 8, -2147483649, INT32_MIN, -101}, {7, 32, -5, 0, -102}, {30, 32, 4294967296, 4294967295, -101},
        {31, 7, 40000, 32767, -101},   {32, 8, 2147483648, INT32_MAX, -101},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.src) + "->" + std::to_string(r.dst) + " " + std::to_string(r.value));
        std::vector<uint8_t> src;
        // Cuts the 64-bit row value to the source's own width, so 40000 for source 31 becomes the
        // two bytes of 0x9C40. Sources not listed keep 8 bytes, which suits 30.
        switch (r.src) {
        case 7: src = bytes_of(int16_t(r.value)); break;
        case 8: src = bytes_of(int32_t(r.value)); break;
        case 31: src = bytes_of(uint16_t(r.value)); break;
        case 32: src = bytes_of(uint32_t(r.value)); break;
        default: src = bytes_of(r.value); break;
        }
        const Call c = run(cell(r.src, r.dst), r.src, src, fmt(r.dst));
        EXPECT_EQ(c.code, r.code);
        int64_t got = 0;
        // Reads the result back with the destination's own signedness before widening it:
        // 0xFFFFFFFF has to come out as 4294967295 for 32 and not as -1.
        switch (r.dst) {
        case 6: got = c.dst[0]; break;
        case 7: { int16_t v; std::memcpy(&v, c.dst, 2); got = v; break; }
        case 8: { int32_t v; std::memcpy(&v, c.dst, 4); got = v; break; }
        case 32: { uint32_t v; std::memcpy(&v, c.dst, 4); got = v; break; }
        }
        EXPECT_EQ(got, r.stored);
    }
    // ui8 above the signed range into i8.
    const Call c = run(cell(33, 30), 33, bytes_of(uint64_t(1) << 63), fmt(30));
    // The source 2^63 has the bit pattern of INT64_MIN, so a plain reinterpretation would give the
    // wrong end of the range; the upper limit is expected.
    int64_t v;
    std::memcpy(&v, c.dst, 8);
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_EQ(c.code, -101);
}

TEST(IntConv, FloatTopsNeverDecrease) {
    // i8 and ui8 into floats: the fixed values from the thresholds on equal
    // what rounding gives just below them.
    double d;
    float f;
    // Rounding to nearest would give 2^63, which is outside the i8 range. The expected value is
    // 2^63 - 6144, which converts back into 30 without overflow.
    Call c = run(cell(30, 10), 30, bytes_of(INT64_MAX), fmt(10));
    std::memcpy(&d, c.dst, 8);
    EXPECT_EQ(d, 9223372036854769664.0);
    // This source lies 35 above the fixed value. Doubles just under 2^63 are 1024 apart, so
    // ordinary rounding gives the same result and the sequence has no step down.
    c = run(cell(30, 10), 30, bytes_of(int64_t(9223372036854769699)), fmt(10));
    std::memcpy(&d, c.dst, 8);
    EXPECT_EQ(d, 9223372036854769664.0);
    // -2^63 is a power of two and exact in a single, so the low end needs no fixed value.
    c = run(cell(30, 9), 30, bytes_of(INT64_MIN), fmt(9));
    std::memcpy(&f, c.dst, 4);
    EXPECT_EQ(f, -9223372036854775808.0f);
    // 2^64 - 51200 rather than 2^64, which would not fit back into ui8.
    c = run(cell(33, 10), 33, bytes_of(UINT64_MAX), fmt(10));
    std::memcpy(&d, c.dst, 8);
    EXPECT_EQ(d, 18446744073709500416.0);
    // The single's fixed value is 2^64 - 40 * 2^40. Singles just under 2^64 are 2^40 apart, so it
    // lies 40 steps below the power.
    c = run(cell(33, 9), 33, bytes_of(UINT64_MAX), fmt(9));
    std::memcpy(&f, c.dst, 4);
    EXPECT_EQ(f, 18446700093244440576.0f);
    EXPECT_EQ(c.code, 1);
    // Monotone across every threshold, in steps around it.
    for (const auto &[src, top] : {std::pair{30, uint64_t(INT64_MAX)}, std::pair{33, UINT64_MAX}}) {
        for (int dst : {9, 10}) {
            double last = 0;
            // Starts 2^44 below the top and climbs in steps of 2^30, which makes 2^14 = 16384
            // calls for each pair. For source 30 the unsigned v stays under INT64_MAX, so its
            // bytes mean the same number when read as signed.
            for (uint64_t v = top - (uint64_t(1) << 44); v < top - 64; v += uint64_t(1) << 30) {
                const Call k = run(cell(src, dst), src, bytes_of(v), fmt(dst));
                double now;
                if (dst == 9) {
                    std::memcpy(&f, k.dst, 4);
                    // Widening a single to a double is exact, so the comparison with the previous
                    // result sees the stored value itself.
                    now = f;
                } else {
                    std::memcpy(&now, k.dst, 8);
                }
                EXPECT_GE(now, last) << src << "->" << dst << " at " << v;
                last = now;
            }
        }
    }
}

TEST(IntConv, MoneyOverflowStoresTheNearestLimit) {
    kel_mny max{}, min{};
    kel__mnymaxpos(&max);
    kel__mnymaxneg(&min);
    struct Row {
        int32_t src;
        std::vector<uint8_t> value;
        const kel_mny *want;
    };
    // Money counts ten-thousandths: 922337203685478 * 10000 = 9223372036854780000 is more than the
    // 64-bit maximum 9223372036854775807. From an integer source the overflow stores the limit on
    // the value's side, where a floating source of the same size stores 0.
    const Row rows[] = {
        {30, bytes_of(int64_t(922337203685478)), &max},
        {30, bytes_of(int64_t(-922337203685478)), &min},
        {30, bytes_of(INT64_MIN), &min},
        {33, bytes_of(UINT64_MAX), &max},
    };
    for (const Row &r : rows) {
        const Call c = run(cell(r.src, 14), r.src, r.value, fmt(14));
        EXPECT_EQ(c.code, -101);
        EXPECT_EQ(c.result_len, 8);
        EXPECT_EQ(std::memcmp(c.dst, r.want, 8), 0);
    }
}

TEST(IntConv, SentinelOnlyWhereTheCellHonoursIt) {
    kel_datafmt df = fmt(16);
    df.precision = KEL_FROM_SOURCE;
    df.scale = 2;
    // i8 and ui8: precision 21, scale 0, unscaled; twice alike.
    for (int i = 0; i < 2; ++i) {
        // The member picks precision 21, 0x15, and scale 0, and ignores the scale 2 in the format:
        // the magnitude is 5 and not 500. The third byte is the sign, 1 for negative. The second
        // pass must match the first, which it would not if the format had been altered.
        const Call c = run(cell(30, 16), 30, bytes_of(int64_t(-5)), df);
        EXPECT_EQ(c.code, 1);
        EXPECT_EQ(to_hex(c.dst, 12), "150001000000000000000005");
    }
    const Call u = run(cell(33, 16), 33, bytes_of(UINT64_MAX), df);
    EXPECT_EQ(u.code, 1);
    // After the sign byte the magnitude takes nine bytes, high byte first, so the eight ff bytes
    // of UINT64_MAX follow one zero byte.
    EXPECT_EQ(to_hex(u.dst, 12), "15000000ffffffffffffffff");
    // i4 and the bit refuse it.
    EXPECT_EQ(run(cell(8, 16), 8, bytes_of(int32_t(1)), df).code, -103);
    EXPECT_EQ(run(cell(11, 16), 11, {1}, df).code, -103);
    df.precision = 10;
    // Now the precision is a plain 10 and the scale asks for the source's. Source 20 honours this
    // and stores 0a 00, the given precision with scale 0, whereas 8 and 11 answer -104.
    df.scale = KEL_FROM_SOURCE;
    EXPECT_EQ(run(cell(8, 16), 8, bytes_of(int32_t(1)), df).code, -104);
    EXPECT_EQ(run(cell(11, 16), 11, {1}, df).code, -104);
    const Call s = run(cell(20, 16), 20, bytes_of(int64_t(7)), df);
    EXPECT_EQ(s.code, 1);
    EXPECT_EQ(to_hex(s.dst, 2), "0a00");
}

TEST(IntConv, TextRoomEdges) {
    struct Row {
        int32_t room;
        uint32_t flags;
        const char *bytes;  // what the destination starts with
        int32_t result_len;
        int32_t code;
    };
    // i4 -2147483648 (11 characters).
    const Row rows[] = {
        {11, 0, "-2147483648", 11, 1},
        {11, KEL_FMT_NULLTERM, "*", 2, -101},
        {1, 0, "", 1, -101},
        {0, 0, "", 0, -101},
        {-5, 0, "", 0, -101},
        {12, KEL_FMT_NULLTERM, "-2147483648", 12, 1},
        {14, KEL_FMT_PADBLANK, "-2147483648   ", 14, 1},
        {14, KEL_FMT_PADBLANK | KEL_FMT_PADZERO, "-2147483648", 11, -106},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.room) + " " + std::to_string(r.flags));
        const Call c = run(&keln_i4tochar, 8, bytes_of(INT32_MIN), fmt(0, r.room, r.flags));
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.result_len, r.result_len);
        // strlen limits the comparison to the visible text, so a terminator after it is not
        // checked here.
        EXPECT_EQ(std::memcmp(c.dst, r.bytes, std::strlen(r.bytes)), 0);
        if (r.bytes[0] == '\0') {
            EXPECT_EQ(c.dst[0], kFill);
        }
    }
    // The bit's digit: no "*", the finisher's NUL in a full room.
    Call c = run(&keln_bittochar, 11, {1}, fmt(0, 1, KEL_FMT_NULLTERM));
    EXPECT_EQ(c.code, -101);
    EXPECT_EQ(c.dst[0], 0);
    // The bit's member treats a negative room as the i4 member does: a code and length 0, with the
    // process left running.
    c = run(&keln_bittochar, 11, {1}, fmt(0, -3));
    EXPECT_EQ(c.code, -101);
    EXPECT_EQ(c.result_len, 0);
}

TEST(IntConv, BitSourceOutsideItsDomainWritesNothing) {
    for (uint8_t b : {2, 7, 255}) {
        for (int dst : {11, 6, 7, 8, 20, 30, 9, 10, 16, 0, 1, 18, 19, 31, 32, 33}) {
            // Room 10 and precision 5 suit the character and numeric destinations, so the -107 can
            // be put down to the source byte.
            kel_datafmt df = fmt(dst, 10);
            df.precision = 5;
            const Call c = run(cell(11, dst), 11, {b}, df);
            EXPECT_EQ(c.code, -107) << dst;
            // The length keeps its start value, because the bit is checked before the result
            // length is set. A NaN source also answers -107 but does set the length.
            EXPECT_EQ(c.result_len, 12345);
            EXPECT_EQ(c.dst[0], kFill);
        }
    }
}

TEST(BinConv, VarbinaryLengthWordOutsideTheRecordIsRefused) {
    // The record holds 256 data bytes after its word, so 0 to 256 is the valid range. -1 and 257
    // lie just outside it, the other two at the ends of int16_t.
    for (int16_t word : {int16_t(-1), int16_t(257), int16_t(32767), int16_t(-32768)}) {
        std::vector<uint8_t> src(2);
        std::memcpy(src.data(), &word, 2);  // only the word: no data byte may be read
        for (int dst : {8, 16, 11, 0, 18, 1, 19, 27}) {
            kel_datafmt df = fmt(dst, 10);
            df.precision = 10;
            const Call c = run(cell(19, dst), 19, src, df);
            EXPECT_EQ(c.code, -105) << word << "->" << dst;
            // Unlike a bit outside its domain, a bad length word sets the result length to 0.
            EXPECT_EQ(c.result_len, 0);
            EXPECT_EQ(c.dst[0], kFill);
        }
        kel_test::TestContext tc;
        const kel_datafmt sf = fmt(19), df = fmt(8);
        int32_t rl = 12345;
        uint8_t out[8];
        std::memset(out, kFill, sizeof out);
        // The shared copy takes the destination size, 4, as an extra last argument and is called
        // directly, so its own check of the length word is tested without a member in front of it.
        EXPECT_EQ(keln_varbintofixed(tc.get(), &sf, src.data(), &df, out, &rl, 4), -105);
        EXPECT_EQ(rl, 0);
        EXPECT_EQ(out[0], kFill);
    }
}

TEST(BinConv, SharedCopies) {
    kel_test::TestContext tc;
    // Stored on a little-endian machine, this value's bytes run 01 to 08 in order, which makes a
    // cut or a shift in the copy easy to read from the hex.
    const uint64_t value = 0x0807060504030201;
    const kel_datafmt sf = fmt(30);
    struct Row {
        int32_t room;
        uint32_t flags;
        const char *bytes;
        int32_t result_len, code;
    };
    // The last argument of the copy gives 8 source bytes. Room 12 with KEL_FMT_PADZERO is filled
    // with zeros and reports 12; without the flag the tail stays untouched and the length is 8.
    // Room 4 keeps the first four bytes and answers -113. The trailing "ee" in a row shows where
    // writing has to stop.
    const Row rows[] = {
        {12, KEL_FMT_PADZERO, "010203040506070800000000", 12, 1},
        {12, 0, "0102030405060708eeeeeeee", 8, 1},
        {8, KEL_FMT_PADZERO, "0102030405060708ee", 8, 1},
        {4, KEL_FMT_PADZERO, "01020304ee", 4, -113},
        {0, 0, "ee", 0, -113},
    };
    for (const Row &r : rows) {
        uint8_t out[16];
        std::memset(out, kFill, sizeof out);
        const kel_datafmt df = fmt(1, r.room, r.flags);
        int32_t rl = -1;
        EXPECT_EQ(keln_fixedtobin(tc.get(), &sf, &value, &df, out, &rl, 8), r.code) << r.room;
        EXPECT_EQ(rl, r.result_len);
        EXPECT_EQ(to_hex(out, std::strlen(r.bytes) / 2), r.bytes);
    }
    kel_varbinary vb{};
    const kel_datafmt vf = fmt(19);
    int32_t rl = 0;
    EXPECT_EQ(keln_fixedtovarbin(tc.get(), &sf, &value, &vf, &vb, &rl, 8), 1);
    EXPECT_EQ(vb.len, 8);
    // The result length is the size of the whole record, while vb.len holds the 8 data bytes in
    // use.
    EXPECT_EQ(rl, 258);
    EXPECT_EQ(std::memcmp(vb.array, &value, 8), 0);
    // Binary to fixed: a short source keeps the rest of the destination.
    const uint8_t two[2] = {0xAA, 0xBB};
    const kel_datafmt bf = fmt(1, 2), i4 = fmt(8);
    uint32_t got = 0x11223344;
    // Two source bytes for a 4-byte destination give -102 and length 2. They replace the low bytes
    // of 0x11223344, AA first, which makes 0x1122BBAA.
    EXPECT_EQ(keln_bintofixed(tc.get(), &bf, two, &i4, &got, &rl, 4), -102);
    EXPECT_EQ(rl, 2);
    EXPECT_EQ(got, 0x1122BBAAu);
}

// ---- Entry checks -----------------------------------------------------------------

struct Member {
    const char *name;
    uint64_t srcs, dsts;
    bool needs_ctx;  // the binary members that do their own work read no context
};
// Indexed by BinRuleIndex, so the order must match the enum: Fixed, Datea, Timea and Num read the
// context, the rest do not.
constexpr bool kBinRuleCtx[] = {true, true, true, true, false, false, false, false, false};
// These names are what the rule argument in the member list expands to; the enum is unscoped so
// that they convert to an index into kBinRuleCtx.
enum BinRuleIndex { Fixed, Datea, Timea, Num, Bit, Char, Varchar, Bin, Varbin };
// BIN and VARBIN stand for source masks in the KEL_BIN_MEMBER entries, BIN covering 1, 3 and 5.
// They are defined just around the include and removed after it, so that such short names do not
// reach later code.
const Member kMembers[] = {
#define KEL_NUM_MEMBER(name, source, srcs, dsts, rule, below, sentinel, text, exported) {#name, srcs, dsts, true},
#define BIN (KEL_DT(1) | KEL_DT(3) | KEL_DT(5))
#define VARBIN KEL_DT(19)
#define KEL_BIN_MEMBER(name, source, dsts, rule, size, exported) {#name, source, dsts, kBinRuleCtx[rule]},
#include "conv/kel_members.def"
#undef KEL_NUM_MEMBER
#undef KEL_BIN_MEMBER
#undef BIN
#undef VARBIN
};

TEST(IntConvDeath, EachPointerNullInTurnAndRefusedDatatypes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    for (const Member &m : kMembers) {
        const kel_conv_fn fn = by_name(m.name);
        if (fn == nullptr) continue;  // table-only: reached through the cells above
        SCOPED_TRACE(m.name);
        // The lowest set bit gives a datatype the member accepts; the mask must not be 0, for
        // which __builtin_ctzll is undefined. The length 4 stays within the 8 bytes of value.
        const kel_datafmt sf = fmt(__builtin_ctzll(m.srcs), 4);
        kel_datafmt df = fmt(__builtin_ctzll(m.dsts), 258);
        df.precision = 10;
        const uint64_t value = 0;
        unsigned char dst[260];
        int32_t rl = 0;
        // One pointer a member, in turn: every pointer of every rule.
        int hole = int(&m - kMembers) % 6;
        // A member that does not read its context would not die from a null one, so such a row
        // leaves out the source value instead.
        if (hole == 0 && !m.needs_ctx) hole = 1;
        EXPECT_DEATH(fn(hole == 0 ? nullptr : tc.get(), hole == 2 ? nullptr : &sf, hole == 1 ? nullptr : &value,
                            hole == 4 ? nullptr : &df, hole == 3 ? nullptr : dst, hole == 5 ? nullptr : &rl),
                     "")
            << "pointer " << hole;
        // Takes the lowest datatype number whose bit is clear in the mask, first for the source
        // and then again for the destination, with the other arguments kept usable.
        int32_t refused = 0;
        while (((m.srcs >> refused) & 1) != 0) ++refused;
        const kel_datafmt bad_src = fmt(refused);
        EXPECT_DEATH(fn(tc.get(), &bad_src, &value, &df, dst, &rl), "");
        refused = 0;
        while (((m.dsts >> refused) & 1) != 0) ++refused;
        const kel_datafmt bad_dst = fmt(refused, 258);
        EXPECT_DEATH(fn(tc.get(), &sf, &value, &bad_dst, dst, &rl), "");
    }
}

}  // namespace
