// kel_ctbl.cpp - the built-in conversion table: 40 by 40 cells (row =
// source datatype, column = destination datatype), constant once built and
// shared by every context.
//
// The table is described as the names of its functions: most rows follow
// one of four patterns, where the cell of a column holds
// keln_<row's short name>to<column's destination name>; the other rows, and
// the exceptions of pattern rows, name their functions cell by cell.  The
// builder resolves each name against the member lists of the families built
// into the library (kel_members.def): a name no family defines yet leaves
// its cell empty, so a family fills its cells by adding its rows there.

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "kel_conv.h"
#include "kel_internal.h"
#include "kel_null.h"

KEL_SOURCE_PATH("generic\\src\\kel_ctbl")

namespace {

constexpr int kDim = KEL_CONV_DIM;

struct Member {
    std::string_view name;
    kel_conv_fn fn;
};

// Every member of every family, by name.
constexpr Member kMembers[] = {
#define KEL_ANY_MEMBER(name, exported) {#name, name},
#include "conv/kel_members.def"
#undef KEL_ANY_MEMBER
};

kel_conv_fn resolve(std::string_view name) {
    for (const Member &m : kMembers)
        if (m.name == name) return m.fn;
    return nullptr;
}

struct PatternCell {
    int col;
    const char *dst;  // destination name
};

// Number pattern (25 cells).
constexpr PatternCell kNumber[] = {
    {0, "char"},  {2, "char"},  {4, "char"},    {1, "bin"},      {3, "bin"},     {5, "bin"},  {6, "i1"},
    {7, "i2"},    {8, "i4"},    {9, "flt4"},    {10, "flt8"},    {11, "bit"},    {14, "money"},
    {15, "mny4"}, {16, "num"},  {17, "num"},    {18, "varchar"}, {19, "varbin"}, {20, "i8"}, {30, "i8"},
    {25, "unichar"}, {29, "unichar"}, {31, "ui2"}, {32, "ui4"}, {33, "ui8"},
};
// Added by the text pattern (34 cells).
constexpr PatternCell kTextExtra[] = {
    {12, "datetime"}, {35, "datetime"}, {13, "date4"}, {21, "char"}, {22, "char"},
    {34, "char"},     {27, "datea"},    {28, "timea"}, {36, "timea"},
};
// Added by the binary pattern (32 cells).
constexpr PatternCell kBinaryExtra[] = {
    {12, "datetime"}, {13, "date4"}, {27, "datea"}, {28, "timea"}, {34, "char"}, {35, "bigdatetime"}, {36, "bigtime"},
};
// Added by the UTF-16 pattern (31 cells).
constexpr PatternCell kUnicharExtra[] = {
    {12, "datetime"}, {35, "datetime"}, {13, "date4"}, {27, "datea"}, {28, "timea"}, {36, "timea"},
};

enum class Pattern { Number, Text, Binary, Unichar };

// The names of the cells of the whole table.
class Names {
  public:
    void pattern(int row, Pattern p, const char *shortname) {
        put_all(row, kNumber, shortname);
        if (p == Pattern::Text) put_all(row, kTextExtra, shortname);
        if (p == Pattern::Binary) put_all(row, kBinaryExtra, shortname);
        if (p == Pattern::Unichar) put_all(row, kUnicharExtra, shortname);
    }
    void cells(int row, std::initializer_list<int> cols, const char *name) {
        for (int c : cols) at(row, c) = name;
    }
    void clear(int row, int col) { at(row, col).clear(); }
    const std::string &name(int row, int col) const { return names_[size_t(row * kDim + col)]; }

  private:
    template <size_t N>
    void put_all(int row, const PatternCell (&cells)[N], const char *shortname) {
        for (const PatternCell &c : cells) at(row, c.col) = std::string("keln_") + shortname + "to" + c.dst;
    }
    std::string &at(int row, int col) { return names_[size_t(row * kDim + col)]; }
    std::array<std::string, kDim * kDim> names_;
};

Names table_names() {
    Names n;
    n.pattern(0, Pattern::Text, "char");
    n.cells(0, {37, 38, 39}, "keln_chartolocator");
    n.pattern(1, Pattern::Binary, "bin");
    n.pattern(2, Pattern::Text, "char");
    n.pattern(3, Pattern::Binary, "bin");
    n.pattern(4, Pattern::Text, "char");
    n.cells(4, {25, 29}, "keln_texttounichar");
    n.pattern(5, Pattern::Binary, "bin");
    n.cells(5, {25}, "keln_imagetounichar");
    n.pattern(6, Pattern::Number, "i1");
    n.pattern(7, Pattern::Number, "i2");
    n.pattern(8, Pattern::Number, "i4");
    n.pattern(9, Pattern::Number, "flt4");
    n.pattern(10, Pattern::Number, "flt8");
    n.pattern(11, Pattern::Number, "bit");
    n.clear(11, 14);
    n.clear(11, 15);
    // 12 datetime, 13 date4.
    n.cells(12, {0, 2, 4}, "keln_datetochar");
    n.cells(12, {12}, "keln_datetodate");
    n.cells(12, {13}, "keln_datetodate4");
    n.cells(12, {18}, "keln_datetovarchar");
    n.cells(12, {19}, "keln_datetovarbin");
    n.cells(12, {25, 29}, "keln_datetimetounichar");
    n.cells(12, {27}, "keln_datetodatea");
    n.cells(12, {28}, "keln_datetotimea");
    n.cells(12, {35}, "keln_datetobigdatetime");
    n.cells(12, {36}, "keln_datetobigtime");
    n.cells(13, {0, 2, 4}, "keln_date4tochar");
    n.cells(13, {12}, "keln_date4todate");
    n.cells(13, {13}, "keln_date4todate4");
    n.cells(13, {18}, "keln_date4tovarchar");
    n.cells(13, {19}, "keln_date4tovarbin");
    n.cells(13, {25, 29}, "keln_date4tounichar");
    n.cells(13, {27}, "keln_date4todatea");
    n.cells(13, {28}, "keln_date4totimea");
    n.cells(13, {35}, "keln_date4tobigdatetime");
    n.cells(13, {36}, "keln_date4tobigtime");
    n.pattern(14, Pattern::Number, "money");
    n.pattern(15, Pattern::Number, "mny4");
    n.pattern(16, Pattern::Number, "num");
    n.pattern(17, Pattern::Number, "num");
    n.pattern(18, Pattern::Text, "varchar");
    n.pattern(19, Pattern::Binary, "varbin");
    n.cells(20, {8}, "keln_i8toi4");
    n.cells(20, {16, 17}, "keln_i8tonum");
    n.cells(20, {20, 30}, "keln_i8toi8");
    n.cells(20, {31}, "keln_i8toui2");
    n.cells(20, {32}, "keln_i8toui4");
    n.cells(20, {33}, "keln_i8toui8");
    n.cells(21, {0, 2, 4, 21}, "keln_chartochar");
    n.cells(21, {18}, "keln_chartovarchar");
    n.cells(22, {0, 2, 4, 22}, "keln_chartochar");
    n.cells(22, {18}, "keln_chartovarchar");
    // 23 void: every column 0 to 36.
    for (int c = 0; c <= 36; ++c) n.cells(23, {c}, c == 23 ? "kel__conv_void_to_void" : "kel__conv_void_to_any");
    // 24 and 26 are empty.
    n.pattern(25, Pattern::Unichar, "unichar");
    n.cells(25, {4}, "keln_unichartotext");
    n.cells(25, {5}, "keln_unichartoimage");
    n.cells(27, {0, 2, 4}, "keln_dateatochar");
    n.cells(27, {12}, "keln_dateatodate");
    n.cells(27, {13}, "keln_dateatodate4");
    n.cells(27, {18}, "keln_dateatovarchar");
    n.cells(27, {19}, "keln_dateatovarbin");
    n.cells(27, {25, 29}, "keln_dateatounichar");
    n.cells(27, {27}, "keln_dateatodatea");
    n.cells(27, {35}, "keln_dateatobigdatetime");
    n.cells(28, {0, 2, 4}, "keln_timeatochar");
    n.cells(28, {12}, "keln_timeatodate");
    n.cells(28, {13}, "keln_timeatodate4");
    n.cells(28, {18}, "keln_timeatovarchar");
    n.cells(28, {19}, "keln_timeatovarbin");
    n.cells(28, {25, 29}, "keln_timeatounichar");
    n.cells(28, {28}, "keln_timeatotimea");
    n.cells(28, {35}, "keln_timeatobigdatetime");
    n.cells(28, {36}, "keln_timeatobigtime");
    n.pattern(29, Pattern::Unichar, "unichar");
    n.pattern(30, Pattern::Number, "i8");
    n.pattern(31, Pattern::Number, "ui2");
    n.pattern(32, Pattern::Number, "ui4");
    n.pattern(33, Pattern::Number, "ui8");
    n.cells(34, {0, 2, 4, 34}, "keln_chartochar");
    n.cells(34, {1, 3, 5}, "keln_chartobin");
    n.cells(34, {18}, "keln_chartovarchar");
    n.cells(34, {19}, "keln_chartovarbin");
    n.cells(35, {0, 2, 4}, "keln_datetochar");
    n.cells(35, {12}, "keln_bigdatetodate");
    n.cells(35, {13}, "keln_bigdatetotime4");
    n.cells(35, {18}, "keln_datetovarchar");
    n.cells(35, {19}, "keln_bigdatetovarbin");
    n.cells(35, {25, 29}, "keln_datetimetounichar");
    n.cells(35, {27}, "keln_bigdatetodatea");
    n.cells(35, {28}, "keln_bigdatetotimea");
    n.cells(35, {35}, "keln_bigdatetobigdate");
    n.cells(35, {36}, "keln_bigdatetobigtime");
    n.cells(36, {0, 2, 4}, "keln_timeatochar");
    n.cells(36, {12}, "keln_bigtimetodate");
    n.cells(36, {13}, "keln_bigtimetodate4");
    n.cells(36, {18}, "keln_timeatovarchar");
    n.cells(36, {19}, "keln_bigtimetovarbin");
    n.cells(36, {25, 29}, "keln_timeatounichar");
    n.cells(36, {28}, "keln_bigtimetotimea");
    n.cells(36, {35}, "keln_bigtimetobigdatetime");
    n.cells(36, {36}, "keln_bigtimetobigtime");
    n.cells(37, {0}, "keln_locatortochar");
    n.cells(37, {4}, "keln_locatortotext");
    n.cells(37, {37}, "keln_locatortolocator");
    n.cells(38, {0}, "keln_locatortochar");
    n.cells(38, {5}, "keln_locatortoimage");
    n.cells(38, {38}, "keln_locatortolocator");
    n.cells(39, {0}, "keln_locatortochar");
    n.cells(39, {29}, "keln_locatortounitext");
    n.cells(39, {39}, "keln_locatortolocator");
    return n;
}

struct BuiltinTable {
    std::array<kel_conv_cell, kDim * kDim> cells{};
    BuiltinTable() {
        const Names names = table_names();
        for (int r = 0; r < kDim; ++r)
            for (int c = 0; c < kDim; ++c)
                if (!names.name(r, c).empty()) cells[size_t(r * kDim + c)].fn = resolve(names.name(r, c));
    }
};

const BuiltinTable &builtin() {
    static const BuiltinTable table;  // built once, on first use, by whichever thread comes first
    return table;
}

}  // namespace

// End of public API. Implementation details follow.

extern "C" KEL_API void kel__conv_builtin_table(const kel_conv_cell **table, uint32_t *dim) {
    KEL_REQUIRE_PTR(table);
    KEL_REQUIRE_PTR(dim);
    if (table == nullptr || dim == nullptr) return;
    *table = builtin().cells.data();
    *dim = kDim;
}
