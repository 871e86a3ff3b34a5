// The datatype catalogue: every wire code 0..255 and every datatype -1..40
// through each look-up, against a second transcription of the tables
// (written here as text and searched by a plain model); storage lengths;
// the traces of the look-ups.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kel_debug.h"
#include "kel_dtype.h"
#include "kel_test_util.h"

namespace {

struct Row {
    // The fields are long to match the %ld conversions in parse(). lib is the library datatype,
    // and len doubles as a search key in the variable-length table.
    long wire, lib, len, flag, prefix;
};

// Rows are split at white space, so a row must not contain blanks. Their order is kept, because
// first() returns the earliest match.
std::vector<Row> parse(const char *text) {
    std::vector<Row> rows;
    std::istringstream in(text);
    for (std::string t; in >> t;) {
        Row r{};
        if (std::sscanf(t.c_str(), "(%ld,%ld,%ld,%ld,%ld)", &r.wire, &r.lib, &r.len, &r.flag, &r.prefix) != 5)
            ADD_FAILURE() << t;
        rows.push_back(r);
    }
    return rows;
}

// Wire-keyed, without their end rows: (wire, library, length, flag, prefix).
const std::vector<Row> kFixed = parse(
    "(45,1,255,0,1) (37,1,255,1,1) (47,0,255,1,1) (39,0,255,1,1) (48,6,1,0,0) (52,7,2,0,0) (56,8,4,0,0) "
    "(59,9,4,0,0) (62,10,8,0,0) (58,13,4,0,0) (61,12,8,0,0) (122,15,4,0,0) (60,14,8,0,0) (50,11,1,0,0) "
    "(175,2,2147483647,0,4) (225,3,2147483647,0,4) (35,4,2147483647,0,4) (34,5,2147483647,0,4) "
    "(34,5,2147483647,0,4) (108,16,33,0,1) (106,17,33,0,1) (103,21,255,1,1) (104,22,255,1,1) (36,26,0,0,0) "
    "(31,23,0,1,1) (49,27,4,0,0) (51,28,4,0,0) (174,29,2147483647,0,4) (191,30,8,0,0) (65,31,2,0,0) "
    "(66,32,4,0,0) (67,33,8,0,0) (163,34,2147483647,0,4) (187,35,8,1,1) (188,36,8,1,1)");
// Here one wire code can stand for several datatypes, told apart by length: code 38 is datatype 6,
// 7, 8 or 30 for lengths 1, 2, 4 and 8. Rows that share a code have the same flag and prefix.
const std::vector<Row> kVar = parse(
    "(37,1,255,1,1) (39,0,255,1,1) (38,6,1,1,1) (38,7,2,1,1) (38,8,4,1,1) (109,9,4,1,1) (109,10,8,1,1) "
    "(111,13,4,1,1) (111,12,8,1,1) (110,15,4,1,1) (110,14,8,1,1) (31,23,0,1,1) (123,27,4,1,1) (147,28,4,1,1) "
    "(38,30,8,1,1) (68,31,2,1,1) (68,32,4,1,1) (68,33,8,1,1)");
// By library datatype: "type:wire,length,flag,prefix|nullable" ("=" the
// same, "-" no wire form).
const char *const kByType =
    "0:47,255,1,1|39,255,1,1 1:45,255,0,1|37,255,0,1 2:175,2147483647,0,4|= 3:225,2147483647,0,4|= "
    "4:35,2147483647,0,4|= 5:34,2147483647,0,4|= 6:48,1,0,0|38,1,0,1 7:52,2,0,0|38,2,0,1 8:56,4,0,0|38,4,0,1 "
    "9:59,4,0,0|109,4,0,1 10:62,8,0,0|109,8,0,1 11:50,1,0,0|= 12:61,8,0,0|111,8,0,1 13:58,4,0,0|111,4,0,1 "
    "14:60,8,0,0|110,8,0,1 15:122,4,0,0|110,4,0,1 16:108,33,0,1|= 17:106,33,0,1|= 18:-|- 19:-|- 20:-|- "
    "21:103,255,1,1|= 22:104,255,1,1|= 23:31,0,1,1|= 24:-|- 25:225,2147483647,0,4|= 26:36,0,1,0|= "
    "27:49,4,0,0|123,4,0,1 28:51,4,0,0|147,4,0,1 29:174,2147483647,0,4|= 30:191,8,0,0|38,8,0,1 "
    "31:65,2,0,0|68,2,0,1 32:66,4,0,0|68,4,0,1 33:67,8,0,0|68,8,0,1 34:163,2147483647,0,4|= 35:187,8,1,1|= "
    "36:188,8,1,1|= 37:36,0,1,0|= 38:36,0,1,0|= 39:36,0,1,0|=";

struct Form {
    long wire, len, flag, prefix;
};
struct TypeForms {
    // An empty value means that the datatype has no wire form and the look-up must fail.
    std::optional<Form> fixed, nullable;
};

// Takes "8:56,4,0,0|38,4,0,1" apart at the colon and the bar: type 8, fixed form 56,4,0,0 and
// nullable form 38,4,0,1. The result has a slot for each datatype from 0 to 39.
std::vector<TypeForms> by_type() {
    std::vector<TypeForms> forms(40);
    std::istringstream in(kByType);
    for (std::string t; in >> t;) {
        const int type = std::stoi(t.substr(0, t.find(':')));
        const std::string f = t.substr(t.find(':') + 1, t.find('|') - t.find(':') - 1);
        const std::string n = t.substr(t.find('|') + 1);
        auto read = [](const std::string &s) -> std::optional<Form> {
            Form x{};
            // A "-" yields no numbers, so it falls out here as "no form".
            if (std::sscanf(s.c_str(), "%ld,%ld,%ld,%ld", &x.wire, &x.len, &x.flag, &x.prefix) != 4)
                return std::nullopt;
            return x;
        };
        forms[size_t(type)].fixed = read(f);
        // "=" copies the fixed form, which must therefore be read first.
        forms[size_t(type)].nullable = n == "=" ? forms[size_t(type)].fixed : read(n);
    }
    return forms;
}

// Without a length the code alone decides. The pointer leads into the table passed in, or is null
// when nothing matches.
const Row *first(const std::vector<Row> &t, long wire, std::optional<long> len = std::nullopt) {
    for (const Row &r : t)
        if (r.wire == wire && (!len || r.len == *len)) return &r;
    return nullptr;
}

TEST(WireTables, EveryWireCode) {
    for (long w = 0; w < 256; ++w) {
        SCOPED_TRACE(w);
        // 77 occurs nowhere in the tables, so finding it after a call proves that a failed look-up
        // left the output alone.
        uint32_t prefix = 77, flag = 77;
        const Row *info = first(kFixed, w);
        // Any row of the code will do for the variable-length table, since only flag and prefix
        // are read from it.
        if (info == nullptr) info = first(kVar, w);
        EXPECT_EQ(kel_tds_get_tdsdatainfo(uint32_t(w), &prefix, &flag), info ? 1 : KEL_TDS_E_WIRETYPE);
        EXPECT_EQ(prefix, info ? uint32_t(info->prefix) : 77u);
        EXPECT_EQ(flag, info ? uint32_t(info->flag) : 77u);

        int32_t len = 77;
        const Row *fixed = first(kFixed, w);
        EXPECT_EQ(kel_tds_get_tdsfixedlen(uint32_t(w), &len), fixed ? 1 : KEL_TDS_E_WIRETYPE);
        EXPECT_EQ(len, fixed ? int32_t(fixed->len) : 77);

        for (long l : {0L, 1L, 2L, 3L, 4L, 8L, 33L, 255L, 2147483647L}) {
            kel_datatype lib = 77;
            // A code in the fixed table ignores the length; otherwise code and length must both
            // match. Code 47 is found with any length, while code 38 with length 3 is refused.
            const Row *pv = fixed ? fixed : first(kVar, w, l);
            EXPECT_EQ(kel_tds_get_pvtype(uint32_t(w), int32_t(l), &lib), pv ? 1 : KEL_TDS_E_WIRETYPE) << l;
            EXPECT_EQ(lib, pv ? kel_datatype(pv->lib) : 77) << l;
        }
    }
}

TEST(WireTables, EveryLibraryDatatype) {
    const std::vector<TypeForms> forms = by_type();
    for (int t = -1; t <= 40; ++t) {
        SCOPED_TRACE(t);
        for (bool nullable : {false, true}) {
            std::optional<Form> f;
            // -1 and 40 lie just outside the table. They must not be used as an index, and they
            // expect the same failure as a datatype without a wire form.
            if (t >= 0 && t < 40) f = nullable ? forms[size_t(t)].nullable : forms[size_t(t)].fixed;
            uint32_t wire = 77, prefix = 77;
            int32_t len = 77;
            const int32_t code = nullable ? kel_tds_get_nullable_tdstype(t, &wire, &prefix, &len)
                                          : kel_tds_get_fixed_tdstype(t, &wire, &prefix, &len);
            EXPECT_EQ(code, f ? 1 : KEL_TDS_E_NOWIRE);
            EXPECT_EQ(wire, f ? uint32_t(f->wire) : 77u);
            EXPECT_EQ(prefix, f ? uint32_t(f->prefix) : 77u);
            EXPECT_EQ(len, f ? int32_t(f->len) : 77);
        }
    }
}

// Literal answers, independent of the search model above: code 38 changes its datatype with the
// length, and code 47 accepts even 12345.
TEST(WireTables, NamedCases) {
    kel_datatype lib = 0;
    EXPECT_EQ(kel_tds_get_pvtype(38, 8, &lib), 1);
    EXPECT_EQ(lib, 30);
    EXPECT_EQ(kel_tds_get_pvtype(38, 4, &lib), 1);
    EXPECT_EQ(lib, 8);
    EXPECT_EQ(kel_tds_get_pvtype(38, 3, &lib), KEL_TDS_E_WIRETYPE);
    EXPECT_EQ(kel_tds_get_pvtype(47, 12345, &lib), 1);
    EXPECT_EQ(lib, 0);
    uint32_t prefix = 0, flag = 0;
    EXPECT_EQ(kel_tds_get_tdsdatainfo(37, &prefix, &flag), 1);
    EXPECT_EQ(flag, 1u);
    int32_t len = 0;
    // Code 38 is only in the variable-length table, so it has no fixed length.
    EXPECT_EQ(kel_tds_get_tdsfixedlen(38, &len), KEL_TDS_E_WIRETYPE);
    uint32_t wire = 0;
    EXPECT_EQ(kel_tds_get_fixed_tdstype(30, &wire, &prefix, &len), 1);
    EXPECT_EQ(wire, 191u);
    EXPECT_EQ(prefix, 0u);
    EXPECT_EQ(len, 8);
}

TEST(WireTables, ResultsAreTraced) {
    // Level 3 turns the traces on for the two calls below, and the level goes back to 1 before the
    // checks.
    kel_errset(3);
    kel_test::DebugCapture cap;
    uint32_t p = 0, f = 0;
    kel_tds_get_tdsdatainfo(38, &p, &f);
    kel_tds_get_tdsdatainfo(250, &p, &f);
    const std::string text = cap.text();
    kel_errset(1);
    EXPECT_NE(text.find("(PV_SUCCEED) file generic\\src\\keldtyp"), std::string::npos) << text;
    // Code 250 is in neither table. Its failure is traced as a number, while success is traced by
    // name.
    EXPECT_NE(text.find("(67175721) file generic\\src\\keldtyp"), std::string::npos) << text;
}

TEST(WireTablesDeath, NullOutPointer) {
    int32_t len = 0;
    uint32_t w = 0;
    // 56 and the datatype 8 below are valid, so only the null output pointer can end the process.
    EXPECT_DEATH(kel_tds_get_tdsfixedlen(56, nullptr), "keldtyp");
    EXPECT_DEATH(kel_tds_get_fixed_tdstype(8, &w, nullptr, &len), "keldtyp");
}

TEST(TypeLen, EveryDatatype) {
    // (datatype, storage length); every other datatype gives the length passed.
    const std::pair<int, int> fixed[] = {
        {6, 1},  {11, 1}, {7, 2},  {25, 2}, {31, 2}, {8, 4},  {9, 4},  {13, 4},   {15, 4},   {27, 4},
        {28, 4}, {32, 4}, {10, 8}, {12, 8}, {14, 8}, {30, 8}, {33, 8}, {35, 8},   {36, 8},   {16, 35},
        {17, 35}, {18, 258}, {19, 258},
    };
    for (int t = -1; t <= 45; ++t) {
        // 17 is no storage length in the list, so a result of 17 means that the length passed came
        // back.
        int want = 17;
        for (auto [ft, l] : fixed)
            if (ft == t) want = l;
        EXPECT_EQ(keln_typelen(t, 17), want) << t;
    }
    EXPECT_EQ(keln_typelen(20, 8), 8);
    EXPECT_EQ(keln_typelen(20, 3), 3);
    // A fixed storage length wins over the argument, even over 0.
    EXPECT_EQ(keln_typelen(18, 0), 258);
}

}  // namespace
