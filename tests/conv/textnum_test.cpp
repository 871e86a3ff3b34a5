// Text to numbers: every destination kind through the character-text and
// the varchar adapter from one table of cases, the twin differences as
// overrides of a case, full-width digits through the Shift-JIS descriptor,
// a decimal-comma process locale, refused varchar length words.

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "../kel_charset_fixture.h"
#include "conv_fixture.h"
#include "intl/dtloc_session.h"
#include "kel_conv.h"
#include "kel_money.h"
#include "kel_unic.h"

namespace {

using kel_test::fmt;

// The members of the text family, by destination kind and source.
struct MemberRow {
    // A char and a varchar member for the same destination kind share one core, so core and source
    // together pick a function. In dsts, bit d stands for destination datatype d.
    const char *name;
    const char *source;  // "CHAR" or "VARCHAR"
    uint64_t dsts;
    const char *core;
    kel_conv_fn fn;
};
// The row macro stores the function itself, not just a name to look up, so a listed member that
// does not exist fails the build instead of a test.
const MemberRow kRows[] = {
#define KEL_TEXT_MEMBER(name, source, dsts, core, checks, exported) {#name, #source, dsts, #core, name},
#include "conv/kel_members.def"
#undef KEL_TEXT_MEMBER
};

// The UTF-16 members of each kind.
struct UnicRow {
    const char *core;
    kel_conv_fn fn;
};
const UnicRow kUnicRows[] = {
#define KEL_UNIC_MEMBER(name, dsts, rule, exported) {#rule, name},
#include "conv/kel_members.def"
#undef KEL_UNIC_MEMBER
};

// Searches the rule column, which uses the same kind names as the core column of the text members;
// that is what lets one case table drive both.
kel_conv_fn unic_member(const std::string &core) {
    for (const UnicRow &r : kUnicRows)
        if (r.core == core) return r.fn;
    ADD_FAILURE() << "no UTF-16 member for " << core;
    return nullptr;
}

// The text as utf-16-le writes it: every case text is 7-bit (or a NUL).
std::string utf16_of(const std::string &text) {
    // Low byte first, then a zero: the text 12 becomes 31 00 32 00. This is right only below 0x80,
    // hence the check on the sign of the char.
    std::string s;
    for (char c : text) {
        EXPECT_GE(c, 0) << "not 7-bit";
        s.push_back(c);
        s.push_back('\0');
    }
    return s;
}

kel_conv_fn member(const std::string &core, bool var) {
    for (const MemberRow &r : kRows)
        if (r.core == core && std::string(r.source) == (var ? "VARCHAR" : "CHAR")) return r.fn;
    ADD_FAILURE() << "no member for " << core;
    return nullptr;
}

// The bytes of the object in the machine's own order, so the expected image is as wide as T.
// Narrow kinds need T spelled out: with int16_t, -32768 gives two bytes, while the bare literal
// would give the four of an int.
template <class T>
std::string bytes_of(T v) {
    return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}
std::string mny(int64_t count) {
    // The count is in ten-thousandths: 1.5 is 15000, stored as high 0 and low 15000. Splitting it
    // unsigned turns INT64_MIN into the halves 0x80000000 and 0 without shifting a negative
    // number.
    const auto u = uint64_t(count);
    return bytes_of(kel_mny{int32_t(uint32_t(u >> 32)), uint32_t(u)});
}
std::string raw(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s.push_back(char(x));
    return s;
}

// Negative, so it cannot be taken for a length. A case that expects it says that the member
// returned without setting the length, as the char member does for a precision of 0.
constexpr int32_t kUntouched = -7;  // the result length before the call

struct Case {
    int n;
    const char *core;
    std::string text;
    kel_datatype dst;
    int32_t code;
    // Refused text gives -105 with length 0. A value out of range gives -101 or -102 but still
    // reports the length of its kind, as if it had been stored.
    int32_t rl;
    std::string out;  // the destination's first bytes; empty: not compared
    // The length of an exact numeric follows its precision. 123.45 at 5,2 takes 6 bytes: precision
    // 5, scale 2, sign 0 and the magnitude 00 30 39, which is 12345 with the most significant byte
    // first.
    int32_t prec = 0, scale = 0;
    uint32_t src_flags = 0;
    // Twin differences of the varchar member (nullopt: as the char member).
    std::optional<int32_t> var_code = std::nullopt, var_rl = std::nullopt;
    // The overrides in the table follow a few rules: where the text is good, an exact numeric
    // reports length 35 whatever its precision; a cut fraction is -101 and not -113; an inferred
    // precision is refused with -103, and a NUL inside the text with -105 even under the
    // terminator flag.
    std::optional<std::string> var_out = std::nullopt;
    bool char_only = false;  // longer than a varchar holds
};

// This text and the next stand on both sides of a length limit: as a float, 1023 characters read
// as 1 and 1024 are refused with -105, though both hold the same number.
const std::string k1023 = "1" + std::string(1022, ' ');
const std::string k1024 = "1" + std::string(1023, ' ');

// The float rows also fix the order of checks. A range error wins over trailing garbage, so 1e999x
// gives -101 and 1e-999x gives -102, not -105. For a single, the limit applies before narrowing:
// 3.402823466385289e38 is refused, as it lies just above FLT_MAX as a double.
const Case kCases[] = {
    // Integers and bit.
    {1, "I4", " -42 ", 8, 1, 4, bytes_of<int32_t>(-42)},
    {2, "I4", "12a", 8, -105, 0, ""},
    {3, "I4", "99999999999", 8, -101, 4, ""},
    {4, "I4", "    ", 8, 1, 4, bytes_of<int32_t>(0)},
    {5, "I4", "-", 8, 1, 4, bytes_of<int32_t>(0)},
    {6, "I4", "1 2", 8, -105, 0, ""},
    {7, "Bit", "5", 11, 1, 1, raw({1})},
    {8, "Bit", "-1", 11, 1, 1, raw({1})},
    {9, "Bit", "0", 11, 1, 1, raw({0})},
    {10, "Bit", "x", 11, -105, 0, raw({0x5A})},
    {11, "Bit", "99999999999", 11, -101, 1, raw({0x5A})},
    {12, "I1", "255", 6, 1, 1, raw({255})},
    {13, "I1", "256", 6, -101, 1, ""},
    {14, "I2", "-32768", 7, 1, 2, bytes_of<int16_t>(-32768)},
    {15, "I2", "32768", 7, -101, 2, ""},
    {16, "I8", "-9223372036854775808", 20, 1, 8, bytes_of<int64_t>(INT64_MIN)},
    {17, "I8", "9223372036854775807", 30, 1, 8, bytes_of<int64_t>(INT64_MAX)},
    {18, "I8", "9223372036854775808", 30, -101, 8, ""},
    {19, "Ui2", "65535", 31, 1, 2, bytes_of<uint16_t>(65535)},
    {20, "Ui2", "-1", 31, -105, 0, ""},
    {21, "Ui4", "4294967295", 32, 1, 4, bytes_of<uint32_t>(4294967295u)},
    {22, "Ui4", "4294967296", 32, -101, 4, ""},
    {23, "Ui8", "18446744073709551615", 33, 1, 8, bytes_of<uint64_t>(UINT64_MAX)},
    {24, "Ui8", "-0", 33, -105, 0, ""},
    {25, "I4", "-2147483648", 8, 1, 4, bytes_of<int32_t>(INT32_MIN)},
    {26, "I4", "-999999999", 8, 1, 4, bytes_of<int32_t>(-999999999)},
    {27, "I4", "+7", 8, 1, 4, bytes_of<int32_t>(7)},
    {28, "Ui4", "-5", 32, -105, 0, ""},
    {29, "I8", "-", 30, 1, 8, bytes_of<int64_t>(0)},
    // Plain digits at the bounds of the widest texts read at once.
    {87, "I4", "2147483647", 8, 1, 4, bytes_of<int32_t>(INT32_MAX)},
    {88, "I4", "2147483648", 8, -101, 4, ""},
    {89, "I4", "-2147483649", 8, -101, 4, ""},
    {90, "I4", "0000000042", 8, 1, 4, bytes_of<int32_t>(42)},
    {91, "I4", "-0", 8, 1, 4, bytes_of<int32_t>(0)},
    {92, "I8", "-9223372036854775809", 20, -101, 8, ""},
    {93, "Ui8", "9999999999999999999", 33, 1, 8, bytes_of<uint64_t>(UINT64_C(9999999999999999999))},
    {94, "Ui8", "18446744073709551616", 33, -101, 8, ""},
    {95, "Ui4", "04294967295", 32, 1, 4, bytes_of<uint32_t>(4294967295u)},
    // Floats.
    {30, "Flt8", " 1.5e3 ", 10, 1, 8, bytes_of(1500.0)},
    {31, "Flt8", "1e999", 10, -101, 8, bytes_of(DBL_MAX)},
    {32, "Flt8", "-1e999", 10, -101, 8, bytes_of(-DBL_MAX)},
    {33, "Flt8", "1e-999", 10, -102, 8, bytes_of(0.0)},
    {34, "Flt8", "1.5x", 10, -105, 0, bytes_of(-3.0)},
    {35, "Flt8", "1e999x", 10, -101, 8, bytes_of(DBL_MAX)},
    {36, "Flt8", "inf", 10, -105, 0, bytes_of(-3.0)},
    {37, "Flt8", "nan", 10, -105, 0, bytes_of(-3.0)},
    {38, "Flt8", "0x1p3", 10, -105, 0, bytes_of(-3.0)},
    {39, "Flt8", "   ", 10, 1, 8, bytes_of(0.0)},
    {40, "Flt8", "-.5", 10, 1, 8, bytes_of(-0.5)},
    {41, "Flt8", "+5.", 10, 1, 8, bytes_of(5.0)},
    {42, "Flt8", "1e", 10, -105, 0, bytes_of(-3.0)},
    {43, "Flt8", "+", 10, -105, 0, bytes_of(-3.0)},
    {44, "Flt8", "4e-320", 10, 1, 8, bytes_of(4e-320)},
    {45, "Flt8", "\t2.25\t", 10, 1, 8, bytes_of(2.25)},
    {49, "Flt8", "+-5", 10, -105, 0, bytes_of(-3.0)},
    {57, "Flt8", "-inf", 10, -105, 0, bytes_of(-3.0)},
    {58, "Flt8", "- 5", 10, -105, 0, bytes_of(-3.0)},
    {59, "Flt8", "1e-999x", 10, -102, 8, bytes_of(0.0)},
    {46, "Flt8", "1,5", 10, -105, 0, bytes_of(-3.0)},
    {47, "Flt8", k1023, 10, 1, 8, bytes_of(1.0), 0, 0, 0, {}, {}, {}, true},
    {48, "Flt8", k1024, 10, -105, 0, bytes_of(-3.0), 0, 0, 0, {}, {}, {}, true},
    {50, "Flt4", "1e39", 9, -101, 4, bytes_of(FLT_MAX)},
    {51, "Flt4", "-1e39", 9, -101, 4, bytes_of(-FLT_MAX)},
    {52, "Flt4", "3.4028235e38", 9, -101, 4, bytes_of(FLT_MAX)},  // above the bound, though it rounds to it
    {53, "Flt4", "1e-50", 9, -102, 4, bytes_of(0.0f)},
    {54, "Flt4", "1.5", 9, 1, 4, bytes_of(1.5f)},
    {55, "Flt4", "1.5x", 9, -105, 0, bytes_of(-3.0f)},
    {56, "Flt4", k1024, 9, -105, 0, "", 0, 0, 0, {}, {}, {}, true},
    {96, "Flt4", "-3.4028235e38", 9, -101, 4, bytes_of(-FLT_MAX)},
    {97, "Flt4", "3.40282347e38", 9, -101, 4, bytes_of(FLT_MAX)},
    {98, "Flt4", "3.402823466385289e38", 9, -101, 4, bytes_of(FLT_MAX)},
    {99, "Flt4", "-3.4028234663852886e38", 9, 1, 4, bytes_of(-FLT_MAX)},  // the bound itself
    // Exact numerics.
    {60, "Num", "123.45", 16, 1, 6, raw({5, 2, 0, 0, 0x30, 0x39}), 5, 2, 0, {}, 35},
    {61, "Num", "123.45", 17, -113, 6, "", 5, 1, 0, -101, 35},
    {62, "Num", "123.45", 16, -101, 4, "", 2, 0, 0, {}, 35},
    {63, "Num", "1", 16, -103, kUntouched, "", 0, 0, 0, {}, 35},
    {64, "Num", "1", 16, -103, kUntouched, "", 78, 0, 0, {}, 35},
    {65, "Num", "1", 16, -104, kUntouched, "", 5, 78, 0, {}, 35},
    {66, "Num", "1", 16, -104, kUntouched, "", 5, -1, 0, {}, 35},
    {67, "Num", "123.45", 16, 1, 6, raw({5, 2, 0, 0, 0x30, 0x39}), KEL_FROM_SOURCE, KEL_FROM_SOURCE, 0, -103,
     35, ""},
    {68, "Num", "1.2x", 16, -105, 0, "", 5, 1},
    {69, "Num", std::string("12\0 34", 6), 16, 1, 6, raw({5, 0, 0, 0, 0, 12}), 5, 0, KEL_FMT_NULLTERM, -105, 0, ""},
    {70, "Num", "-1.5", 16, 1, 5, raw({3, 1, 1, 0, 15}), 3, 1, 0, {}, 35},
    {71, "Num", "7", 16, 1, 5, raw({3, 0, 0, 0, 7}), 3, KEL_FROM_SOURCE, 0, {}, 35},
    {72, "Num", k1024, 16, -105, 0, "", 5, 0, 0, {}, {}, {}, true},
    // Money.
    {80, "Money", "1.5", 14, 1, 8, mny(15000)},
    {81, "Money", "-922337203685477.5808", 14, 1, 8, mny(INT64_MIN)},
    {82, "Money", "922337203685477.5808", 14, -101, 8, ""},
    {83, "Money", "1.5.", 14, -105, 0, ""},
    {84, "Mny4", "214748.3647", 15, 1, 4, bytes_of<int32_t>(INT32_MAX)},
    {85, "Mny4", "300000", 15, -101, 4, ""},
    {86, "Mny4", "x", 15, -105, 0, ""},
};

struct Outcome {
    int32_t code;
    int32_t rl;
    std::string out;
};

Outcome run(kel_conv_fn fn, kel_context *ctx, const kel_datafmt &sf, const void *src, const Case &c) {
    // 35 bytes hold a whole stored numeric, the largest kind in the table, so the remaining bytes
    // of dst serve as a guard.
    kel_datafmt df = fmt(c.dst, 35);
    df.precision = c.prec;
    df.scale = c.scale;
    const kel_datafmt df_before = df, sf_before = sf;
    unsigned char dst[40];
    std::memset(dst, 0x5A, sizeof dst);
    // An expected -3.0 stands for the old content: it is put into the destination before the call,
    // so finding it afterwards shows that refused text wrote nothing there.
    if (c.out == bytes_of(-3.0)) std::memcpy(dst, c.out.data(), 8);
    if (c.out == bytes_of(-3.0f)) std::memcpy(dst, c.out.data(), 4);
    int32_t rl = kUntouched;
    const int32_t code = fn(ctx, &sf, src, &df, dst, &rl);
    EXPECT_EQ(std::memcmp(&df, &df_before, sizeof df), 0) << "destination format written";
    EXPECT_EQ(std::memcmp(&sf, &sf_before, sizeof sf), 0) << "source format written";
    EXPECT_EQ(dst[35], 0x5A) << "written past the destination";
    // Only as many bytes as the case lists are handed back, so an empty image compares equal at
    // once and leaves the destination unchecked.
    const size_t n = c.out.size();
    return {code, rl, std::string(reinterpret_cast<char *>(dst), n)};
}

// The UTF-16 adapter reads its text as UTF-8 character text with flag 0x1,
// in a session of the default tree.
TEST(TextToNumber, EveryCaseThroughEveryAdapter) {
    kel_test::TestContext tc;
    kel_test::DtSession session;
    kel_intl_entry *us = nullptr;
    ASSERT_EQ(session.load("us_english", &us), 1);
    // One entry serves all six categories, so the adapter finds the same locale whichever of them
    // it asks.
    session.def.collate = session.def.ctype = session.def.message = session.def.monetary = session.def.numeric =
        session.def.time = us;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.n);
        {
            SCOPED_TRACE("char");
            const kel_datafmt sf = fmt(0, int32_t(c.text.size()), c.src_flags);
            const Outcome o = run(member(c.core, false), tc.get(), sf, c.text.data(), c);
            EXPECT_EQ(o.code, c.code);
            EXPECT_EQ(o.rl, c.rl);
            EXPECT_EQ(o.out, c.out);
        }
        if (c.char_only) continue;
        // This adapter reads as if the terminator flag were set, so a text with a NUL in it can
        // match the char result only when the case sets that flag too.
        if (c.src_flags == KEL_FMT_NULLTERM || c.text.find('\0') == std::string::npos) {
            SCOPED_TRACE("utf16");
            const std::string u = utf16_of(c.text);
            // The length counts bytes, two per character. The results must equal those of the char
            // member, with no overrides.
            const kel_datafmt sf = fmt(25, int32_t(u.size()));
            const Outcome o = run(unic_member(c.core), &session.ctx, sf, u.data(), c);
            EXPECT_EQ(o.code, c.code);
            EXPECT_EQ(o.rl, c.rl);
            EXPECT_EQ(o.out, c.out);
        }
        {
            SCOPED_TRACE("varchar");
            const kel_varchar v = kel_test::varchar(c.text);
            // 258 is the whole record, a two-byte length word and 256 bytes of text; how much of
            // that is used stands in the record itself.
            const kel_datafmt sf = fmt(18, 258, c.src_flags);
            const Outcome o = run(member(c.core, true), tc.get(), sf, &v, c);
            EXPECT_EQ(o.code, c.var_code.value_or(c.code));
            EXPECT_EQ(o.rl, c.var_rl.value_or(c.rl));
            // The image handed back is as long as c.out, so an override may compare the same
            // number of bytes or fewer, but a longer one could not match.
            const std::string want = c.var_out.value_or(c.out);
            EXPECT_EQ(o.out.substr(0, want.size()), want);
        }
    }
}

// Every character-text datatype is a source; every listed destination
// datatype a destination.
TEST(TextToNumber, EverySourceAndDestinationDatatype) {
    kel_test::TestContext tc;
    for (const MemberRow &r : kRows) {
        if (std::string(r.core) == "Bin" || std::string(r.core) == "Varbin") continue;
        // The text and date members have their own tests (chartext_test.cpp).
        if (std::set<std::string>{"Char", "Varchar", "Date4", "Datetime", "Datea", "Timea"}.count(r.core)) continue;
        const bool var = std::string(r.source) == "VARCHAR";
        const uint64_t srcs = var ? uint64_t(1) << 18 : 0x400600015ull;  // 0 2 4 21 22 34
        for (int s = 0; s < 40; ++s) {
            if ((srcs >> s & 1) == 0) continue;
            for (int d = 0; d < 40; ++d) {
                if ((r.dsts >> d & 1) == 0) continue;
                SCOPED_TRACE(std::string(r.name) + " " + std::to_string(s) + " to " + std::to_string(d));
                const kel_varchar v = kel_test::varchar("1");
                kel_datafmt sf = fmt(kel_datatype(s), 1);
                kel_datafmt df = fmt(kel_datatype(d), 35);
                // Exact-numeric destinations need a precision from 1 to 77; 0 would be refused
                // with -103. The other kinds get it too.
                df.precision = 5;
                unsigned char dst[40] = {};
                int32_t rl = 0;
                // Only acceptance is checked, with a text that is valid for the kinds left in the
                // loop; the values are the business of the case table.
                EXPECT_EQ(r.fn(tc.get(), &sf, var ? static_cast<const void *>(&v) : "1", &df, dst, &rl), 1);
            }
        }
    }
}

TEST(TextToNumber, VarcharLengthWordOutsideTheModelIsRefused) {
    kel_test::TestContext tc;
    // -1 and 257 are the first values on either side of the valid range 0 to 256, and the other
    // two are the ends of the 16-bit type.
    for (int16_t word : {int16_t(-1), int16_t(257), int16_t(-32768), int16_t(32767)}) {
        for (const MemberRow &r : kRows) {
            if (std::string(r.source) != "VARCHAR") continue;
            SCOPED_TRACE(std::string(r.name) + " " + std::to_string(word));
            kel_varchar v = kel_test::varchar("12");
            // Only the word changes, while the record keeps its size: a member that went by 32767
            // would read far past it, and -1 taken as unsigned would be a huge length. The check
            // must therefore come before the first read of the text.
            v.len = word;
            const kel_datafmt sf = fmt(18, 258);
            kel_datafmt df = fmt(kel_datatype(__builtin_ctzll(r.dsts)), 258);
            df.precision = 5;
            unsigned char dst[260];
            std::memset(dst, 0x5A, sizeof dst);
            int32_t rl = kUntouched;
            EXPECT_EQ(r.fn(tc.get(), &sf, &v, &df, dst, &rl), -105);
            // The length is set to 0 here, and the destination stays as it was over all 260 bytes,
            // two more than the format allows.
            EXPECT_EQ(rl, 0);
            for (unsigned char b : dst) ASSERT_EQ(b, 0x5A);
        }
    }
}

TEST(TextToNumber, EmptyVarchar) {
    kel_test::TestContext tc;
    const kel_varchar v = kel_test::varchar("");
    const kel_datafmt sf = fmt(18, 258);
    struct Row { const char *core; kel_datatype dst; int32_t code; std::string out; };
    const Row rows[] = {
        {"I4", 8, 1, bytes_of<int32_t>(0)}, {"Bit", 11, 1, raw({0})}, {"Flt8", 10, 1, bytes_of(0.0)},
        {"Money", 14, 1, mny(0)},           {"Ui8", 33, 1, bytes_of<uint64_t>(0)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.core);
        const kel_datafmt df = fmt(r.dst, 8);
        unsigned char dst[16];
        // An empty text reads as zero, just as blanks do, and is no error. The fill is not zero,
        // so the test can tell that the zeros were written.
        std::memset(dst, 0x5A, sizeof dst);
        int32_t rl = 0;
        EXPECT_EQ(member(r.core, true)(tc.get(), &sf, &v, &df, dst, &rl), r.code);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(dst), r.out.size()), r.out);
    }
}

// Full-width digits, sign and point of Shift-JIS read like ASCII ones.
TEST(TextToNumber, FullWidthDigitsThroughShiftJis) {
    // Declared before the context that uses it, so it is destroyed after it.
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    kel_test::TestContext tc(sjis.get());
    // Each character takes two bytes, so this is a text of length 4 with the value 12.
    const std::string w12 = "\x82\x50\x82\x51";  // full-width 1, 2
    struct Row { const char *core; std::string text; kel_datatype dst; int32_t code; std::string out; };
    // The kana in the last row has the same lead byte, 0x82, as the digits, so its refusal rests
    // on the second byte.
    const Row rows[] = {
        {"I4", w12, 8, 1, bytes_of<int32_t>(12)},
        {"I8", "\x81\x7C" + w12, 30, 1, bytes_of<int64_t>(-12)},  // full-width minus
        {"Flt8", w12, 10, 1, bytes_of(12.0)},
        {"Flt8", w12 + "\x81\x44\x82\x54", 10, 1, bytes_of(12.5)},  // full-width point and 5
        {"Num", w12, 16, 1, raw({5, 0, 0, 0, 0, 12})},
        {"Money", w12, 14, 1, mny(120000)},
        {"I4", "\x82\xA0", 8, -105, ""},  // a kana is no digit
    };
    for (const Row &r : rows) {
        for (bool var : {false, true}) {
            SCOPED_TRACE(std::string(r.core) + (var ? " varchar" : " char"));
            const kel_varchar v = kel_test::varchar(r.text);
            const kel_datafmt sf = var ? fmt(18, 258) : fmt(0, int32_t(r.text.size()));
            kel_datafmt df = fmt(r.dst, 35);
            df.precision = 5;
            unsigned char dst[40] = {};
            int32_t rl = 0;
            const void *src = var ? static_cast<const void *>(&v) : r.text.data();
            EXPECT_EQ(member(r.core, var)(tc.get(), &sf, src, &df, dst, &rl), r.code);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(dst), r.out.size()), r.out);
        }
    }
}

// The source format's own locale wins over the context's default.
TEST(TextToNumber, SourceFormatLocaleWins) {
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    kel_test::TestContext tc;  // single-byte default
    kel_test::TestLocale sjis_locale(sjis.get());
    const std::string w7 = "\x82\x56";
    kel_datafmt sf = fmt(0, 2);
    const kel_datafmt df = fmt(8, 4);
    int32_t v = 0, rl = 0;
    // In a single-byte character set the pair is 0x82 followed by the letter V, which is no
    // number.
    EXPECT_EQ(keln_chartoi4(tc.get(), &sf, w7.data(), &df, &v, &rl), -105);
    // Nothing but this pointer changes between the two calls, so it alone accounts for the
    // different result.
    sf.locale = sjis_locale.get();
    EXPECT_EQ(keln_chartoi4(tc.get(), &sf, w7.data(), &df, &v, &rl), 1);
    EXPECT_EQ(v, 7);
}

// Floats are read in the C locale whatever the process locale says.
TEST(TextToNumber, DecimalCommaProcessLocale) {
    const char *old = std::setlocale(LC_ALL, nullptr);
    // Kept as a copy, since the next setlocale call may overwrite the text that old points to.
    const std::string saved = old != nullptr ? old : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
    kel_test::TestContext tc;
    const kel_datafmt df = fmt(10, 8);
    double d = 0;
    int32_t rl = 0;
    const kel_datafmt sf = fmt(0, 3);
    EXPECT_EQ(keln_chartoflt8(tc.get(), &sf, "1.5", &df, &d, &rl), 1);
    EXPECT_EQ(d, 1.5);
    // A reader bound to the process locale would do the reverse: stop at the point in 1.5 and
    // accept 1,5 as a number.
    EXPECT_EQ(keln_chartoflt8(tc.get(), &sf, "1,5", &df, &d, &rl), -105);
    float f = 0;
    const kel_datafmt df4 = fmt(9, 4);
    EXPECT_EQ(keln_chartoflt4(tc.get(), &sf, "2.5", &df4, &f, &rl), 1);
    EXPECT_EQ(f, 2.5f);
    // Later tests in the same process share this setting, so it has to be put back.
    std::setlocale(LC_ALL, saved.c_str());
}

// An inferred precision and scale: the caller's format still reads -2562
// in both fields afterwards, after a refusal too.
TEST(TextToNumber, InferredPrecisionLeavesTheFormat) {
    kel_test::TestContext tc;
    kel_datafmt df = fmt(16, 35);
    df.precision = KEL_FROM_SOURCE;
    // One above the largest scale, in a call that also has to infer the precision: an inferred
    // value written into the caller's format before the refusal would show in the next check.
    df.scale = 78;
    // Both texts below are six characters long, so one source format serves the two calls.
    const kel_datafmt sf = fmt(0, 6);
    unsigned char dst[35];
    int32_t rl = 0;
    EXPECT_EQ(keln_chartonum(tc.get(), &sf, "123.45", &df, dst, &rl), -104);
    EXPECT_EQ(df.precision, KEL_FROM_SOURCE);
    df.scale = KEL_FROM_SOURCE;
    EXPECT_EQ(keln_chartonum(tc.get(), &sf, "-0.001", &df, dst, &rl), 1);
    EXPECT_EQ(df.precision, KEL_FROM_SOURCE);
    EXPECT_EQ(df.scale, KEL_FROM_SOURCE);
    EXPECT_EQ(dst[1], 3);  // scale from the text
    EXPECT_EQ(dst[2], 1);  // negative
    EXPECT_EQ(rl, 2 + 3);  // the inferred precision takes three bytes
    // The magnitude is 00 01, most significant byte first: 1 at scale 3 is 0.001. The inferred
    // precision itself, in dst[0], is not compared.
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(dst[4], 1);
}

}  // namespace
