// The conversion registry: the built-in table against a cell map derived
// here from the table's patterns, the member list against the export map,
// install and default round trips, the overflow groups, allocation failure,
// double free, concurrent installs and look-ups, and the entry checks of
// every member (each pointer null in turn, a refused datatype).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conv_fixture.h"
#include "intl/dtloc_session.h"
#include "kel_conv.h"
#include "kel_datetime.h"
#include "kel_locator.h"
#include "kel_null.h"
#include "tbxintl.h"

namespace {

// ---- The cell map, from the patterns ------------------------------------

// Each pattern as "column:destination" words.
const std::map<std::string, std::string> kPatterns = {
    {"number",
     "0:char 2:char 4:char 1:bin 3:bin 5:bin 6:i1 7:i2 8:i4 9:flt4 10:flt8 11:bit 14:money 15:mny4 16:num 17:num "
     "18:varchar 19:varbin 20:i8 30:i8 25:unichar 29:unichar 31:ui2 32:ui4 33:ui8"},
    {"text", "@number 12:datetime 35:datetime 13:date4 21:char 22:char 34:char 27:datea 28:timea 36:timea"},
    {"binary", "@number 12:datetime 13:date4 27:datea 28:timea 34:char 35:bigdatetime 36:bigtime"},
    {"utf16", "@number 12:datetime 35:datetime 13:date4 27:datea 28:timea 36:timea"},
};

// The rows: "pattern shortname" and then "columns=function" words; a
// function "-" empties the columns.
const char *const kRowCells[40] = {
    /* 0 */ "text char | 37,38,39=keln_chartolocator",
    /* 1 */ "binary bin",
    /* 2 */ "text char",
    /* 3 */ "binary bin",
    /* 4 */ "text char | 25,29=keln_texttounichar",
    /* 5 */ "binary bin | 25=keln_imagetounichar",
    /* 6 */ "number i1",
    /* 7 */ "number i2",
    /* 8 */ "number i4",
    /* 9 */ "number flt4",
    /* 10 */ "number flt8",
    /* 11 */ "number bit | 14,15=-",
    /* 12 */ "| 0,2,4=keln_datetochar 12=keln_datetodate 13=keln_datetodate4 18=keln_datetovarchar "
             "19=keln_datetovarbin 25,29=keln_datetimetounichar 27=keln_datetodatea 28=keln_datetotimea "
             "35=keln_datetobigdatetime 36=keln_datetobigtime",
    /* 13 */ "| 0,2,4=keln_date4tochar 12=keln_date4todate 13=keln_date4todate4 18=keln_date4tovarchar "
             "19=keln_date4tovarbin 25,29=keln_date4tounichar 27=keln_date4todatea 28=keln_date4totimea "
             "35=keln_date4tobigdatetime 36=keln_date4tobigtime",
    /* 14 */ "number money",
    /* 15 */ "number mny4",
    /* 16 */ "number num",
    /* 17 */ "number num",
    /* 18 */ "text varchar",
    /* 19 */ "binary varbin",
    /* 20 */ "| 8=keln_i8toi4 16,17=keln_i8tonum 20,30=keln_i8toi8 31=keln_i8toui2 32=keln_i8toui4 "
             "33=keln_i8toui8",
    /* 21 */ "| 0,2,4,21=keln_chartochar 18=keln_chartovarchar",
    /* 22 */ "| 0,2,4,22=keln_chartochar 18=keln_chartovarchar",
    /* 23 */ "| 0-36=kel__conv_void_to_any 23=kel__conv_void_to_void",
    /* 24 */ "|",
    /* 25 */ "utf16 unichar | 4=keln_unichartotext 5=keln_unichartoimage",
    /* 26 */ "|",
    /* 27 */ "| 0,2,4=keln_dateatochar 12=keln_dateatodate 13=keln_dateatodate4 18=keln_dateatovarchar "
             "19=keln_dateatovarbin 25,29=keln_dateatounichar 27=keln_dateatodatea 35=keln_dateatobigdatetime",
    /* 28 */ "| 0,2,4=keln_timeatochar 12=keln_timeatodate 13=keln_timeatodate4 18=keln_timeatovarchar "
             "19=keln_timeatovarbin 25,29=keln_timeatounichar 28=keln_timeatotimea 35=keln_timeatobigdatetime "
             "36=keln_timeatobigtime",
    /* 29 */ "utf16 unichar",
    /* 30 */ "number i8",
    /* 31 */ "number ui2",
    /* 32 */ "number ui4",
    /* 33 */ "number ui8",
    /* 34 */ "| 0,2,4,34=keln_chartochar 1,3,5=keln_chartobin 18=keln_chartovarchar 19=keln_chartovarbin",
    /* 35 */ "| 0,2,4=keln_datetochar 12=keln_bigdatetodate 13=keln_bigdatetotime4 18=keln_datetovarchar "
             "19=keln_bigdatetovarbin 25,29=keln_datetimetounichar 27=keln_bigdatetodatea 28=keln_bigdatetotimea "
             "35=keln_bigdatetobigdate 36=keln_bigdatetobigtime",
    /* 36 */ "| 0,2,4=keln_timeatochar 12=keln_bigtimetodate 13=keln_bigtimetodate4 18=keln_timeatovarchar "
             "19=keln_bigtimetovarbin 25,29=keln_timeatounichar 28=keln_bigtimetotimea "
             "35=keln_bigtimetobigdatetime 36=keln_bigtimetobigtime",
    /* 37 */ "| 0=keln_locatortochar 4=keln_locatortotext 37=keln_locatortolocator",
    /* 38 */ "| 0=keln_locatortochar 5=keln_locatortoimage 38=keln_locatortolocator",
    /* 39 */ "| 0=keln_locatortochar 29=keln_locatortounitext 39=keln_locatortolocator",
};

using CellMap = std::array<std::array<std::string, 40>, 40>;

void apply_pattern(std::array<std::string, 40> &row, const std::string &pattern, const std::string &shortname) {
    std::istringstream words(kPatterns.at(pattern));
    for (std::string w; words >> w;) {
        if (w[0] == '@') {
            apply_pattern(row, w.substr(1), shortname);
            continue;
        }
        const size_t colon = w.find(':');
        row[size_t(std::stoi(w.substr(0, colon)))] = "keln_" + shortname + "to" + w.substr(colon + 1);
    }
}

std::vector<int> columns(const std::string &list) {
    std::vector<int> cols;
    std::istringstream parts(list);
    for (std::string p; std::getline(parts, p, ',');) {
        const size_t dash = p.find('-');
        if (dash == std::string::npos) {
            cols.push_back(std::stoi(p));
            continue;
        }
        for (int c = std::stoi(p.substr(0, dash)); c <= std::stoi(p.substr(dash + 1)); ++c) cols.push_back(c);
    }
    return cols;
}

CellMap derive_cell_map() {
    CellMap map;
    for (int r = 0; r < 40; ++r) {
        const std::string line = kRowCells[r];
        const size_t bar = line.find('|');
        std::istringstream head(line.substr(0, bar == std::string::npos ? line.size() : bar));
        std::string pattern, shortname;
        if (head >> pattern >> shortname) apply_pattern(map[size_t(r)], pattern, shortname);
        if (bar == std::string::npos) continue;
        std::istringstream cells(line.substr(bar + 1));
        for (std::string w; cells >> w;) {
            const size_t eq = w.find('=');
            const std::string fn = w.substr(eq + 1);
            for (int c : columns(w.substr(0, eq))) map[size_t(r)][size_t(c)] = fn == "-" ? "" : fn;
        }
    }
    return map;
}

// The exported function of a name, or null when no family provides it yet.
kel_conv_fn exported(const std::string &name) {
    return reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, name.c_str()));
}

struct ListedMember {
    std::string name;
    bool exported;
};
const std::vector<ListedMember> kListed = {
#define EXPORTED true
#define TABLE_ONLY false
#define BY_NAME true
#define KEL_ANY_MEMBER(name, exported) {#name, exported},
#include "conv/kel_members.def"
#undef KEL_ANY_MEMBER
#undef EXPORTED
#undef TABLE_ONLY
#undef BY_NAME
};

// The members reached by name alone: exported, with no cell of the table.
const std::set<std::string> kByName = {
#define KEL_BYNAME_EXPORTED(name)
#define KEL_BYNAME_TABLE_ONLY(name)
#define KEL_BYNAME_BY_NAME(name) #name,
#define KEL_ANY_MEMBER(name, exported) KEL_BYNAME_##exported(name)
#include "conv/kel_members.def"
#undef KEL_ANY_MEMBER
#undef KEL_BYNAME_EXPORTED
#undef KEL_BYNAME_TABLE_ONLY
#undef KEL_BYNAME_BY_NAME
};

const ListedMember *listed(const std::string &name) {
    for (const ListedMember &m : kListed)
        if (m.name == name) return &m;
    return nullptr;
}

TEST(ConvTable, CellMapDerivedFromThePatterns) {
    const CellMap map = derive_cell_map();
    // Pattern sizes as the table's description gives them.
    std::array<std::string, 40> probe;
    const std::pair<const char *, int> sizes[] = {{"number", 25}, {"text", 34}, {"binary", 32}, {"utf16", 31}};
    for (auto [p, n] : sizes) {
        probe.fill("");
        apply_pattern(probe, p, "x");
        EXPECT_EQ(std::count_if(probe.begin(), probe.end(), [](const std::string &s) { return !s.empty(); }), n) << p;
    }
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    ASSERT_EQ(dim, 40u);
    std::set<std::string> in_map;
    int filled = 0;
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 40; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c) + " " + map[size_t(r)][size_t(c)]);
            const kel_conv_fn got = table[r * 40 + c].fn;
            if (map[size_t(r)][size_t(c)].empty()) {
                EXPECT_EQ(got, nullptr);
                continue;
            }
            const std::string &name = map[size_t(r)][size_t(c)];
            in_map.insert(name);
            filled += got != nullptr;
            // Every cell holds its member: the exported ones are their
            // symbol, the table-only ones are hidden (and checked by
            // behaviour in TableOnlyMembersBehaveAsTheirTwins).
            ASSERT_NE(got, nullptr);
            const ListedMember *m = listed(name);
            ASSERT_NE(m, nullptr) << "not a member of the list";
            if (m->exported)
                EXPECT_EQ(got, exported(name));
            else
                EXPECT_EQ(exported(name), nullptr);
        }
    }
    // The model has the table's 824 cells, and each holds its member.
    int model_cells = 0, still_empty = 0;
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 40; ++c) {
            if (map[size_t(r)][size_t(c)].empty()) continue;
            ++model_cells;
            still_empty += table[r * 40 + c].fn == nullptr;
        }
    }
    EXPECT_EQ(model_cells, 824);
    EXPECT_EQ(still_empty, 0);
    EXPECT_EQ(filled, 824);
    // The families built so far fill their cells: text to numbers (rows 0,
    // 2, 4, 21, 22, 34 have only some), varchar, text to binary, void.
    EXPECT_EQ(table[0 * 40 + 8].fn, &keln_chartoi4);
    EXPECT_EQ(table[18 * 40 + 16].fn, &keln_varchartonum);
    EXPECT_EQ(table[34 * 40 + 3].fn, &keln_chartobin);
    EXPECT_EQ(table[23 * 40 + 23].fn, &kel__conv_void_to_void);
    // The integer, bit, binary and varbinary rows are whole but for their
    // UTF-16 columns (25, 29), which belong to the UTF-16 family.
    for (int r : {1, 3, 5, 6, 7, 8, 11, 19, 20, 30, 31, 32, 33}) {
        for (int c = 0; c < 40; ++c) {
            if (c == 25 || c == 29 || map[size_t(r)][size_t(c)].empty()) continue;
            EXPECT_NE(table[r * 40 + c].fn, nullptr) << r << "," << c << " " << map[size_t(r)][size_t(c)];
        }
    }
    // The money rows likewise: every cell of the number pattern but the
    // UTF-16 columns, each the exported member of its name.
    for (int r : {14, 15}) {
        for (int c = 0; c < 40; ++c) {
            if (c == 25 || c == 29 || map[size_t(r)][size_t(c)].empty()) continue;
            EXPECT_NE(table[r * 40 + c].fn, nullptr) << r << "," << c << " " << map[size_t(r)][size_t(c)];
        }
    }
    EXPECT_EQ(table[14 * 40 + 15].fn, &keln_moneytomny4);
    EXPECT_EQ(table[15 * 40 + 30].fn, &keln_mny4toi8);
    EXPECT_EQ(table[15 * 40 + 20].fn, &keln_mny4toi8);
    // The exact-numeric rows 16 and 17: whole but for their UTF-16 columns.
    for (int r : {16, 17}) {
        for (int c = 0; c < 40; ++c) {
            if (c == 25 || c == 29 || map[size_t(r)][size_t(c)].empty()) continue;
            EXPECT_NE(table[r * 40 + c].fn, nullptr) << r << "," << c << " " << map[size_t(r)][size_t(c)];
        }
        EXPECT_EQ(table[r * 40 + 16].fn, &keln_numtonum);
        EXPECT_EQ(table[r * 40 + 17].fn, &keln_numtonum);
        EXPECT_EQ(table[r * 40 + 20].fn, &keln_numtoi8);
        EXPECT_EQ(table[r * 40 + 4].fn, &keln_numtochar);
        EXPECT_EQ(table[r * 40 + 21].fn, nullptr);  // keln_numtochar only by name
    }
    // The date and time rows are whole but for their UTF-16 columns.
    for (int r : {12, 13, 27, 28, 35, 36}) {
        for (int c = 0; c < 40; ++c) {
            if (c == 25 || c == 29 || map[size_t(r)][size_t(c)].empty()) continue;
            EXPECT_NE(table[r * 40 + c].fn, nullptr) << r << "," << c << " " << map[size_t(r)][size_t(c)];
        }
    }
    EXPECT_EQ(table[35 * 40 + 0].fn, &keln_datetochar);   // the text members serve the big forms
    EXPECT_EQ(table[36 * 40 + 18].fn, &keln_timeatovarchar);
    EXPECT_EQ(table[12 * 40 + 1].fn, nullptr);            // the byte images by name alone
    EXPECT_EQ(table[35 * 40 + 3].fn, nullptr);
    EXPECT_EQ(table[30 * 40 + 20].fn, &keln_i8toi8);
    EXPECT_EQ(table[20 * 40 + 30].fn, &keln_i8toi8);
    EXPECT_EQ(table[6 * 40 + 21].fn, nullptr);  // keln_i1tochar only by name
    EXPECT_EQ(table[1 * 40 + 34].fn, &keln_bintochar);
    // The float rows (9, 10) likewise; i8 has two columns, flt4 and flt8
    // copy, widen or narrow.
    for (int r : {9, 10}) {
        for (int c = 0; c < 40; ++c) {
            if (c == 25 || c == 29 || map[size_t(r)][size_t(c)].empty()) continue;
            EXPECT_NE(table[r * 40 + c].fn, nullptr) << r << "," << c << " " << map[size_t(r)][size_t(c)];
        }
    }
    EXPECT_EQ(table[10 * 40 + 20].fn, &keln_flt8toi8);
    EXPECT_EQ(table[9 * 40 + 30].fn, &keln_flt4toi8);
    EXPECT_EQ(table[9 * 40 + 10].fn, &keln_flt4toflt8);
    EXPECT_EQ(table[10 * 40 + 9].fn, &keln_flt8toflt4);
    EXPECT_EQ(table[10 * 40 + 17].fn, &keln_flt8tonum);
    EXPECT_EQ(table[9 * 40 + 21].fn, nullptr);  // keln_flt4tochar only by name
    // Text to text and to the date kinds: every character row and the
    // varchar row.
    for (int r : {0, 2, 4, 21, 22, 34, 18}) {
        const bool var = r == 18;
        for (int c : {0, 2, 4, 21, 22, 34}) {
            if (map[size_t(r)][size_t(c)].empty()) continue;
            EXPECT_EQ(table[r * 40 + c].fn, var ? &keln_varchartochar : &keln_chartochar) << r << "," << c;
        }
        EXPECT_EQ(table[r * 40 + 18].fn, var ? &keln_varchartovarchar : &keln_chartovarchar) << r;
        if (r == 21 || r == 22 || r == 34) continue;  // no date cells
        EXPECT_EQ(table[r * 40 + 12].fn, var ? &keln_varchartodatetime : &keln_chartodatetime) << r;
        EXPECT_EQ(table[r * 40 + 35].fn, var ? &keln_varchartodatetime : &keln_chartodatetime) << r;
        EXPECT_EQ(table[r * 40 + 13].fn, var ? &keln_varchartodate4 : &keln_chartodate4) << r;
        EXPECT_EQ(table[r * 40 + 27].fn, var ? &keln_varchartodatea : &keln_chartodatea) << r;
        EXPECT_EQ(table[r * 40 + 28].fn, var ? &keln_varchartotimea : &keln_chartotimea) << r;
        EXPECT_EQ(table[r * 40 + 36].fn, var ? &keln_varchartotimea : &keln_chartotimea) << r;
    }
    EXPECT_GT(filled, 0);
    // Every listed member stands in the table, and is exported as listed.
    for (const ListedMember &m : kListed) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(in_map.count(m.name), kByName.count(m.name) != 0 ? 0u : 1u);
        EXPECT_EQ(exported(m.name) != nullptr, m.exported);
    }
}

// The export map lists every exported member of the list.
TEST(ConvTable, ExportMapListsTheMembers) {
    std::ifstream in(std::string(KEL_FIXTURES_DIR) + "/../../src/libtbxkeln64.map");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    std::set<std::string> names;
    std::istringstream words(text.str());
    for (std::string w; words >> w;)
        if (w.back() == ';') names.insert(w.substr(0, w.size() - 1));
    for (const ListedMember &m : kListed) EXPECT_EQ(names.count(m.name), m.exported ? 1u : 0u) << m.name;
}

// ---- Table-only members against their named twins --------------------------
//
// A table-only member has no symbol to compare its cell with, so each cell
// is called on probes and must give what an exported twin gives: the
// unsigned-integer sources as the signed member of the same size (values
// both read alike), the binary sources to the big date-time kinds as the
// copy to datetime, the date and time members as the exported text member
// of the source read back by the exported text-to-date member of the
// destination (probes on whole minutes, which the text shows exactly), the
// date-time images as the exported by-name image member, and the locator
// members as the text and binary members they hand their work to.

struct Outcome {
    int32_t code = 0;
    int32_t rl = -7;
    std::vector<uint8_t> out = std::vector<uint8_t>(300, 0xA5);
};

Outcome call(kel_conv_fn fn, kel_context *ctx, const kel_datafmt &sf, const void *src, const kel_datafmt &df) {
    Outcome o;
    o.code = fn(ctx, &sf, src, &df, o.out.data(), &o.rl);
    return o;
}

void expect_same(const Outcome &got, const Outcome &want) {
    EXPECT_EQ(got.code, want.code);
    EXPECT_EQ(got.rl, want.rl);
    EXPECT_EQ(got.out, want.out);
}

kel_datafmt probe_fmt(kel_datatype t, int32_t len, kel_locale *loc = nullptr) {
    kel_datafmt f = kel_test::fmt(t, len);
    f.precision = 20;
    f.scale = 2;
    f.locale = loc;
    return f;
}

// The exported text member of a date or time source, and the exported
// text-to-date member of a date or time destination.
kel_conv_fn date_text_member(kel_datatype t) {
    switch (t) {
    case 13: return &keln_date4tochar;
    case 12: case 35: return &keln_datetochar;
    case 27: return &keln_dateatochar;
    default: return &keln_timeatochar;  // 28, 36
    }
}
kel_conv_fn date_parse_member(kel_datatype t) {
    switch (t) {
    case 13: return &keln_chartodate4;
    case 12: case 35: return &keln_chartodatetime;
    case 27: return &keln_chartodatea;
    default: return &keln_chartotimea;  // 28, 36
    }
}
int32_t date_size(kel_datatype t) { return t == 13 || t == 27 || t == 28 ? 4 : 8; }

TEST(ConvTable, TableOnlyMembersBehaveAsTheirTwins) {
    const CellMap map = derive_cell_map();
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    kel_test::DtSession s;
    kel_intl_entry *us = nullptr;
    ASSERT_EQ(s.load("us_english", &us), 1);
    kel_locale *loc = s.locale(us);
    kel_context *ctx = &s.ctx;
    ctx->default_locale = loc;  // for the formats of the probes

    // Date and time probes: 1900-01-02 09:05 in each form (the big forms
    // read from text by the exported members).
    std::map<kel_datatype, std::vector<uint8_t>> dates;
    const auto put = [&](kel_datatype t, const void *v) {
        dates[t].assign(static_cast<const uint8_t *>(v), static_cast<const uint8_t *>(v) + date_size(t));
    };
    const kel_date4 d4{1, 9 * 60 + 5};
    const kel_datetime dt{1, (9 * 60 + 5) * 60 * 300};
    const int32_t da = 1;
    const int32_t ta = (9 * 60 + 5) * 60 * 300;
    put(13, &d4);
    put(12, &dt);
    put(27, &da);
    put(28, &ta);
    for (kel_datatype big : {35, 36}) {
        const std::string text = "Jan 2 1900 9:05AM";
        const Outcome o = call(date_parse_member(big), ctx, probe_fmt(0, int32_t(text.size()), loc), text.data(),
                               probe_fmt(big, 8, loc));
        ASSERT_EQ(o.code, 1) << big;
        put(big, o.out.data());
    }

    int checked = 0;
    for (const ListedMember &m : kListed) {
        if (m.exported) continue;
        for (int r = 0; r < 40; ++r) {
            for (int c = 0; c < 40; ++c) {
                if (map[size_t(r)][size_t(c)] != m.name) continue;
                const kel_conv_fn fn = table[r * 40 + c].fn;
                ASSERT_NE(fn, nullptr);
                SCOPED_TRACE(m.name + " at " + std::to_string(r) + "," + std::to_string(c));
                const int32_t room = c == 18 || c == 19 ? 258 : 40;
                ++checked;
                if (m.name.rfind("keln_ui", 0) == 0 || m.name.rfind("keln_i8to", 0) == 0) {
                    // Unsigned integer sources: the signed member of the
                    // size; the table-only i8 members: the i4 member.
                    const bool i8 = m.name[6] == '8';
                    const int size = i8 ? 8 : m.name[7] == '2' ? 2 : m.name[7] == '4' ? 4 : 8;
                    const kel_datatype twin_src = i8 ? 8 : size == 2 ? 7 : size == 4 ? 8 : 30;
                    // A twin that is table-only itself (ui8 to UTF-16: the i8
                    // member) is taken from its own cell.
                    const std::string twin_name = i8 ? "keln_i4" + m.name.substr(7) : "keln_i" + m.name.substr(7);
                    kel_conv_fn twin = exported(twin_name);
                    if (twin == nullptr) twin = table[twin_src * 40 + c].fn;
                    ASSERT_NE(twin, nullptr);
                    const int twin_size = i8 ? 4 : size;
                    for (uint64_t v : {uint64_t(7), uint64_t(300)}) {
                        SCOPED_TRACE(v);
                        uint8_t bytes[8];
                        std::memcpy(bytes, &v, 8);  // little-endian: the low bytes first
                        expect_same(call(fn, ctx, probe_fmt(r, size), bytes, probe_fmt(c, room)),
                                    call(twin, ctx, probe_fmt(twin_src, twin_size), bytes, probe_fmt(c, room)));
                    }
                } else if (m.name.rfind("keln_bin", 0) == 0 || m.name.rfind("keln_varbin", 0) == 0) {
                    // Binary to the big date-time kinds: the 8-byte copy.
                    const bool var = m.name[5] == 'v';
                    const kel_conv_fn twin = var ? &keln_varbintodatetime : &keln_bintodatetime;
                    for (int len : {8, 5}) {
                        SCOPED_TRACE(len);
                        kel_varbinary vb{};
                        vb.len = int16_t(len);
                        for (int i = 0; i < len; ++i) vb.array[i] = uint8_t(0x11 * (i + 1));
                        const void *src = var ? static_cast<const void *>(&vb) : vb.array;
                        expect_same(call(fn, ctx, probe_fmt(r, len), src, probe_fmt(c, 8)),
                                    call(twin, ctx, probe_fmt(r, len), src, probe_fmt(12, 8)));
                    }
                } else if (dates.count(r) != 0) {
                    const std::vector<uint8_t> &x = dates[kel_datatype(r)];
                    if (c == 19) {
                        // The varbinary image: the by-name image member's bytes.
                        const kel_conv_fn twin = r == 35 ? &keln_bigdatetobin : &keln_bigtimetobin;
                        const Outcome got = call(fn, ctx, probe_fmt(r, 8), x.data(), probe_fmt(19, 258));
                        const Outcome img = call(twin, ctx, probe_fmt(r, 8), x.data(), probe_fmt(1, 8));
                        EXPECT_EQ(got.code, 1);
                        EXPECT_EQ(got.rl, 258);
                        kel_varbinary vb;
                        std::memcpy(&vb, got.out.data(), sizeof vb);
                        EXPECT_EQ(vb.len, img.rl);
                        EXPECT_EQ(std::memcmp(vb.array, img.out.data(), 8), 0);
                        continue;
                    }
                    // The value through text: the source's text member, then
                    // the destination's text-to-date member.
                    const Outcome text =
                        call(date_text_member(r), ctx, probe_fmt(r, date_size(r), loc), x.data(), probe_fmt(0, 40, loc));
                    ASSERT_EQ(text.code, 1);
                    const std::string t(text.out.begin(), text.out.begin() + text.rl);
                    expect_same(call(fn, ctx, probe_fmt(r, date_size(r), loc), x.data(), probe_fmt(c, 8, loc)),
                                call(date_parse_member(c), ctx, probe_fmt(0, int32_t(t.size()), loc), t.data(),
                                     probe_fmt(c, 8, loc)));
                } else if (m.name == "keln_chartolocator") {
                    // The locator bytes are those keln_chartobin writes.
                    const std::string hex = "0a1b2";
                    kel_locator dst{};
                    dst.magic = KEL_LOCATOR_MAGIC;
                    int32_t rl = 0;
                    const kel_datafmt sf = probe_fmt(0, 5), df = probe_fmt(c, 48);
                    EXPECT_EQ(fn(ctx, &sf, hex.data(), &df, &dst, &rl), 1);
                    const Outcome bin = call(&keln_chartobin, ctx, sf, hex.data(), probe_fmt(1, 3));
                    EXPECT_EQ(dst.datatype, c);
                    ASSERT_EQ(dst.byte_count, bin.rl);
                    EXPECT_EQ(std::memcmp(dst.bytes, bin.out.data(), size_t(bin.rl)), 0);
                    kel__locator_clear(&dst);
                } else if (m.name == "keln_locatortotext" || m.name == "keln_locatortoimage" ||
                           m.name == "keln_locatortounitext") {
                    // One chunk: what the member for its data gives.
                    std::string data = m.name == "keln_locatortounitext" ? std::string("a\0b\0'\0", 6) : "ab'";
                    kel_locator_chunk chunk{nullptr, int32_t(data.size()), data.data()};
                    kel_locator src{};
                    src.magic = KEL_LOCATOR_MAGIC;
                    src.datatype = r;
                    src.first_chunk = &chunk;
                    kel_datafmt df = probe_fmt(c, 12);
                    df.format = c == 5 ? KEL_FMT_PADZERO : KEL_FMT_NULLTERM;
                    const kel_datafmt chunk_fmt = probe_fmt(c == 4 ? 0 : c == 5 ? 1 : 25, int32_t(data.size()));
                    kel_conv_fn twin = c == 4 ? &keln_chartochar : c == 5 ? &keln_bintobin : table[25 * 40 + 25].fn;
                    if (twin == nullptr) continue;  // the UTF-16 copy is not merged yet
                    expect_same(call(fn, ctx, probe_fmt(r, 0), &src, df), call(twin, ctx, chunk_fmt, data.data(), df));
                } else {
                    ADD_FAILURE() << "a table-only member without a twin";
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
    ctx->default_locale = &s.def;
}

// ---- Registry -------------------------------------------------------------

int32_t fake_a(kel_context *, const kel_datafmt *, const void *, const kel_datafmt *, void *, int32_t *) { return 11; }
int32_t fake_b(kel_context *, const kel_datafmt *, const void *, const kel_datafmt *, void *, int32_t *) { return 12; }

class Registry : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(kel_conv_init(&ctx), 1); }
    void TearDown() override { kel_conv_free(&ctx); }
    kel_context ctx{};
};

TEST_F(Registry, FreshLookups) {
    EXPECT_EQ(ctx.conv_table_size, 40u);
    EXPECT_EQ(kel_conv_func(&ctx, 0, 8), &keln_chartoi4);
    EXPECT_EQ(kel_conv_func(&ctx, 23, 23), &kel__conv_void_to_void);
    EXPECT_EQ(kel_conv_func(&ctx, 23, 8), &kel__conv_void_to_any);
    for (auto [s, d] : {std::pair{24, 0}, {26, 0}, {-1, 0}, {0, -1}, {0, 41}, {41, 0}, {23, 37}})
        EXPECT_EQ(kel_conv_func(&ctx, s, d), nullptr) << s << "," << d;
}

TEST_F(Registry, InstallAndDefaultRoundTrip) {
    EXPECT_EQ(kel_conv_install(&ctx, 0, 8, fake_a), 1);
    EXPECT_EQ(kel_conv_func(&ctx, 0, 8), &fake_a);
    EXPECT_EQ(kel_conv_func(&ctx, 2, 8), &keln_chartoi4);  // other cells untouched
    EXPECT_EQ(kel_conv_default(&ctx, 0, 8), 1);
    EXPECT_EQ(kel_conv_func(&ctx, 0, 8), &keln_chartoi4);
    EXPECT_EQ(kel_conv_install(&ctx, 0, 8, nullptr), 1);
    EXPECT_EQ(kel_conv_func(&ctx, 0, 8), nullptr);
    // The built-in table is shared and never changes.
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    EXPECT_EQ(table[8].fn, &keln_chartoi4);
}

TEST_F(Registry, OverflowGroups) {
    EXPECT_EQ(kel_conv_install(&ctx, 45, 3, fake_a), 1);
    EXPECT_EQ(kel_conv_install(&ctx, 45, 7, fake_a), 1);
    EXPECT_EQ(kel_conv_install(&ctx, 41, 3, fake_b), 1);
    EXPECT_EQ(kel_conv_install(&ctx, 0, 41, fake_b), 1);  // one datatype above 39: a list pair
    const kel_conv_overflow_node *g = ctx.conv_overflow;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->src_type, 45);
    ASSERT_NE(g->next_same, nullptr);
    EXPECT_EQ(g->next_same->dst_type, 7);
    ASSERT_NE(g->next_group, nullptr);
    EXPECT_EQ(g->next_group->src_type, 41);
    ASSERT_NE(g->next_group->next_group, nullptr);
    EXPECT_EQ(g->next_group->next_group->src_type, 0);
    EXPECT_EQ(ctx.conv_table[0 * 40 + 1].fn, &keln_chartobin);  // (0, 41) is not in the table

    // Replacing a pair makes no node, even when allocations fail.
    intl_fault_fail_nth(1);
    EXPECT_EQ(kel_conv_install(&ctx, 45, 7, fake_b), 1);
    intl_fault_fail_nth(0);
    EXPECT_EQ(kel_conv_func(&ctx, 45, 7), &fake_b);
    EXPECT_EQ(g->next_same->next_same, nullptr);
    EXPECT_EQ(kel_conv_func(&ctx, 45, 9), nullptr);
    EXPECT_EQ(kel_conv_func(&ctx, 0, 41), &fake_b);

    EXPECT_EQ(kel_conv_default(&ctx, 45, 7), 1);
    EXPECT_EQ(kel_conv_func(&ctx, 45, 7), nullptr);
    EXPECT_EQ(g->next_same->dst_type, 7);  // the node stays
    EXPECT_EQ(kel_conv_default(&ctx, 50, 50), 1);

    intl_fault_fail_nth(1);
    EXPECT_EQ(kel_conv_install(&ctx, 46, 1, fake_a), -1);
    intl_fault_fail_nth(0);
    EXPECT_EQ(kel_conv_func(&ctx, 46, 1), nullptr);
}

TEST(RegistryLife, FailedInitAndDoubleFree) {
    kel_context ctx{};
    intl_fault_fail_nth(1);
    EXPECT_EQ(kel_conv_init(&ctx), -1);
    intl_fault_fail_nth(0);
    EXPECT_EQ(ctx.conv_table, nullptr);
    EXPECT_EQ(ctx.conv_table_size, 40u);
    EXPECT_EQ(kel_conv_free(&ctx), 1);
    ASSERT_EQ(kel_conv_init(&ctx), 1);
    ASSERT_EQ(kel_conv_install(&ctx, 40, 40, fake_a), 1);
    EXPECT_EQ(kel_conv_free(&ctx), 1);
    EXPECT_EQ(ctx.conv_table, nullptr);
    EXPECT_EQ(ctx.conv_table_size, 0u);
    EXPECT_EQ(ctx.conv_overflow, nullptr);
    EXPECT_EQ(kel_conv_free(&ctx), 1);
}

TEST(RegistryDeath, RefusedArguments) {
    kel_context ctx{};
    EXPECT_DEATH(kel_conv_func(nullptr, 0, 8), "kel_conv");
    EXPECT_DEATH(kel_conv_func(&ctx, 0, 8), "kel_conv");  // no table
    EXPECT_DEATH(kel_conv_init(nullptr), "kel_conv");
    ASSERT_EQ(kel_conv_init(&ctx), 1);
    EXPECT_DEATH(kel_conv_install(&ctx, -1, 0, fake_a), "kel_conv");
    EXPECT_DEATH(kel_conv_default(&ctx, 0, -1), "kel_conv");
    kel_conv_free(&ctx);
}

// Installs and look-ups from several threads: every reader sees either the
// old or the new function, and every pair ends with exactly one node.
TEST(ConvRegistryThreads, ConcurrentInstallsAndLookups) {
    kel_context ctx{};
    ASSERT_EQ(kel_conv_init(&ctx), 1);
    constexpr int kThreads = 4, kPairs = 64;
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPairs; ++i) {
                const kel_conv_fn fn = (i + t) % 2 ? fake_a : fake_b;
                if (kel_conv_install(&ctx, 40 + i % 8, 40 + i, fn) != 1) bad = true;
                if (kel_conv_install(&ctx, 0, 8, fn) != 1) bad = true;
                const kel_conv_fn seen = kel_conv_func(&ctx, 40 + i % 8, 40 + i);
                if (seen != fake_a && seen != fake_b) bad = true;
                const kel_conv_fn cell = kel_conv_func(&ctx, 0, 8);
                if (cell != fake_a && cell != fake_b) bad = true;
            }
        });
    }
    for (std::thread &th : threads) th.join();
    EXPECT_FALSE(bad);
    std::set<std::pair<int, int>> pairs;
    int groups = 0;
    for (const kel_conv_overflow_node *g = ctx.conv_overflow; g != nullptr; g = g->next_group, ++groups)
        for (const kel_conv_overflow_node *n = g; n != nullptr; n = n->next_same) {
            EXPECT_EQ(n->src_type, g->src_type);
            EXPECT_TRUE(pairs.insert({n->src_type, n->dst_type}).second);
        }
    EXPECT_EQ(groups, 8);
    EXPECT_EQ(pairs.size(), size_t(kPairs));
    kel_conv_free(&ctx);
}

// ---- Entry checks of every member ---------------------------------------

struct MemberRow {
    const char *name;
    bool varchar;
    uint64_t dsts;
    bool needs_ctx;
    kel_conv_fn fn;
};
const MemberRow kMembers[] = {
#define CHAR false
#define VARCHAR true
#define ALL6 true
#define NO_CTX false
#define KEL_TEXT_MEMBER(name, source, dsts, core, checks, exported) {#name, source, dsts, checks, name},
#include "conv/kel_members.def"
#undef KEL_TEXT_MEMBER
#undef CHAR
#undef VARCHAR
#undef ALL6
#undef NO_CTX
};

TEST(ConvMemberDeath, EachPointerNullInTurnAndRefusedDatatypes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    for (const MemberRow &m : kMembers) {
        SCOPED_TRACE(m.name);
        const kel_varchar v = kel_test::varchar("1");
        const kel_datafmt sf = kel_test::fmt(m.varchar ? 18 : 0, 1);
        const kel_datafmt df = kel_test::fmt(kel_datatype(__builtin_ctzll(m.dsts)), 258);
        const void *src = m.varchar ? static_cast<const void *>(&v) : "1";
        unsigned char dst[260];
        int32_t rl = 0;
        for (int hole = 0; hole < 6; ++hole) {
            if (hole == 0 && !m.needs_ctx) continue;
            EXPECT_DEATH(m.fn(hole == 0 ? nullptr : tc.get(), hole == 2 ? nullptr : &sf, hole == 1 ? nullptr : src,
                              hole == 4 ? nullptr : &df, hole == 3 ? nullptr : dst, hole == 5 ? nullptr : &rl),
                         "Invalid NULL pointer")
                << "pointer " << hole;
        }
        const kel_datafmt wrong_src = kel_test::fmt(m.varchar ? 0 : 18, 1);
        EXPECT_DEATH(m.fn(tc.get(), &wrong_src, src, &df, dst, &rl), "assertion failed");
        const kel_datafmt wrong_dst = kel_test::fmt(m.dsts & (uint64_t(1) << 8) ? 7 : 8, 8);
        EXPECT_DEATH(m.fn(tc.get(), &sf, src, &wrong_dst, dst, &rl), "assertion failed");
        if (!m.varchar) {
            const kel_datafmt empty = kel_test::fmt(0, 0);
            EXPECT_DEATH(m.fn(tc.get(), &empty, src, &df, dst, &rl), "assertion failed");
        }
    }
}

}  // namespace
