// keldtyp.cpp - the datatype catalogue: storage lengths and the four TDS
// wire tables with their look-ups.
//
// The wire-keyed tables are searched from the first row; the first match
// wins, so the repeated row of wire type 34 and the rows that another table
// answers differently are kept exactly as they stand.  An end row (library
// datatype -1) stops a search.  The by-type tables have one row per library
// datatype 0 to 39, row n describing datatype n.

#include <array>

#include "kel_dtype.h"
#include "kel_internal.h"

// Answers type questions from constant tables: what a wire datatype means to the library, which
// wire datatype carries a library one, and how many bytes a value takes. Look-ups by wire datatype
// scan rows through find_wire, while look-ups by library datatype index a row directly through
// by_type. The exported functions check their output pointers, pick the table and copy fields out
// of the row found; a failed look-up leaves the outputs untouched. keln_typelen stands apart and
// answers from its own switch. The tables never change at run time, so there is no order of calls
// to keep.
KEL_SOURCE_PATH("generic\\src\\keldtyp")

static_assert(sizeof(kel_tds_typerow) == 20);

namespace {

// Marks a by-type row whose datatype has no wire form; by_type tests for it in the wire field
// before it copies anything out.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kLong = 2147483647;  // a value with a 4-byte length prefix

// Keyed by wire datatype: (wire, library, length, flag, prefix).
constexpr std::array<kel_tds_typerow, 36> kWireFixed = {{
    {45, 1, 255, 0, 1},     {37, 1, 255, 1, 1},     {47, 0, 255, 1, 1},     {39, 0, 255, 1, 1},
    {48, 6, 1, 0, 0},       {52, 7, 2, 0, 0},       {56, 8, 4, 0, 0},       {59, 9, 4, 0, 0},
    {62, 10, 8, 0, 0},      {58, 13, 4, 0, 0},      {61, 12, 8, 0, 0},      {122, 15, 4, 0, 0},
    {60, 14, 8, 0, 0},      {50, 11, 1, 0, 0},      {175, 2, kLong, 0, 4},  {225, 3, kLong, 0, 4},
    {35, 4, kLong, 0, 4},   {34, 5, kLong, 0, 4},   {34, 5, kLong, 0, 4},   {108, 16, 33, 0, 1},
    {106, 17, 33, 0, 1},    {103, 21, 255, 1, 1},   {104, 22, 255, 1, 1},   {36, 26, 0, 0, 0},
    {31, 23, 0, 1, 1},      {49, 27, 4, 0, 0},      {51, 28, 4, 0, 0},      {174, 29, kLong, 0, 4},
    {191, 30, 8, 0, 0},     {65, 31, 2, 0, 0},      {66, 32, 4, 0, 0},      {67, 33, 8, 0, 0},
    {163, 34, kLong, 0, 4}, {187, 35, 8, 1, 1},     {188, 36, 8, 1, 1},     {0, -1, 0, 0, 0},
}};

// Keyed by wire datatype and length.
constexpr std::array<kel_tds_typerow, 19> kWireVar = {{
    {37, 1, 255, 1, 1},  {39, 0, 255, 1, 1},  {38, 6, 1, 1, 1},    {38, 7, 2, 1, 1},   {38, 8, 4, 1, 1},
    {109, 9, 4, 1, 1},   {109, 10, 8, 1, 1},  {111, 13, 4, 1, 1},  {111, 12, 8, 1, 1}, {110, 15, 4, 1, 1},
    {110, 14, 8, 1, 1},  {31, 23, 0, 1, 1},   {123, 27, 4, 1, 1},  {147, 28, 4, 1, 1}, {38, 30, 8, 1, 1},
    {68, 31, 2, 1, 1},   {68, 32, 4, 1, 1},   {68, 33, 8, 1, 1},   {0, -1, 0, 0, 0},
}};

// The row still carries its own number n, so that the order check below holds for datatypes
// without a wire form.
#define KEL_NOWIRE(n) {kNone, n, -1, 0, kNone}

// Indexed by library datatype: the fixed wire form.
constexpr std::array<kel_tds_typerow, 40> kFixedByType = {{
    {47, 0, 255, 1, 1},      {45, 1, 255, 0, 1},      {175, 2, kLong, 0, 4},   {225, 3, kLong, 0, 4},
    {35, 4, kLong, 0, 4},    {34, 5, kLong, 0, 4},    {48, 6, 1, 0, 0},        {52, 7, 2, 0, 0},
    {56, 8, 4, 0, 0},        {59, 9, 4, 0, 0},        {62, 10, 8, 0, 0},       {50, 11, 1, 0, 0},
    {61, 12, 8, 0, 0},       {58, 13, 4, 0, 0},       {60, 14, 8, 0, 0},       {122, 15, 4, 0, 0},
    {108, 16, 33, 0, 1},     {106, 17, 33, 0, 1},     KEL_NOWIRE(18),          KEL_NOWIRE(19),
    KEL_NOWIRE(20),          {103, 21, 255, 1, 1},    {104, 22, 255, 1, 1},    {31, 23, 0, 1, 1},
    KEL_NOWIRE(24),          {225, 25, kLong, 0, 4},  {36, 26, 0, 1, 0},       {49, 27, 4, 0, 0},
    {51, 28, 4, 0, 0},       {174, 29, kLong, 0, 4},  {191, 30, 8, 0, 0},      {65, 31, 2, 0, 0},
    {66, 32, 4, 0, 0},       {67, 33, 8, 0, 0},       {163, 34, kLong, 0, 4},  {187, 35, 8, 1, 1},
    {188, 36, 8, 1, 1},      {36, 37, 0, 1, 0},       {36, 38, 0, 1, 0},       {36, 39, 0, 1, 0},
}};

// Indexed by library datatype: the nullable wire form.
constexpr std::array<kel_tds_typerow, 40> kNullableByType = {{
    {39, 0, 255, 1, 1},      {37, 1, 255, 0, 1},      {175, 2, kLong, 0, 4},   {225, 3, kLong, 0, 4},
    {35, 4, kLong, 0, 4},    {34, 5, kLong, 0, 4},    {38, 6, 1, 0, 1},        {38, 7, 2, 0, 1},
    {38, 8, 4, 0, 1},        {109, 9, 4, 0, 1},       {109, 10, 8, 0, 1},      {50, 11, 1, 0, 0},
    {111, 12, 8, 0, 1},      {111, 13, 4, 0, 1},      {110, 14, 8, 0, 1},      {110, 15, 4, 0, 1},
    {108, 16, 33, 0, 1},     {106, 17, 33, 0, 1},     KEL_NOWIRE(18),          KEL_NOWIRE(19),
    KEL_NOWIRE(20),          {103, 21, 255, 1, 1},    {104, 22, 255, 1, 1},    {31, 23, 0, 1, 1},
    KEL_NOWIRE(24),          {225, 25, kLong, 0, 4},  {36, 26, 0, 1, 0},       {123, 27, 4, 0, 1},
    {147, 28, 4, 0, 1},      {174, 29, kLong, 0, 4},  {38, 30, 8, 0, 1},       {68, 31, 2, 0, 1},
    {68, 32, 4, 0, 1},       {68, 33, 8, 0, 1},       {163, 34, kLong, 0, 4},  {187, 35, 8, 1, 1},
    {188, 36, 8, 1, 1},      {36, 37, 0, 1, 0},       {36, 38, 0, 1, 0},       {36, 39, 0, 1, 0},
}};

#undef KEL_NOWIRE

// Indexing by datatype is right only while row n holds datatype n. A row left out is caught as
// well: the array's tail is then filled with zeros, and a library type of 0 fails at any index but
// the first.
constexpr bool by_type_rows_in_order(const std::array<kel_tds_typerow, 40> &t) {
    for (int32_t i = 0; i < 40; ++i)
        if (t[size_t(i)].lib_type != i) return false;
    return true;
}
static_assert(by_type_rows_in_order(kFixedByType) && by_type_rows_in_order(kNullableByType));
// The end row must be last. If a row were dropped without lowering the array size, a zero-filled
// row would follow the end row and this check would fail the build.
static_assert(kWireFixed.back().lib_type == -1 && kWireVar.back().lib_type == -1);

// The first row of a wire-keyed table with this wire datatype (and, when
// asked, this length); null at the end row.
template <size_t N>
const kel_tds_typerow *find_wire(const std::array<kel_tds_typerow, N> &table, uint32_t wire, bool with_len,
                                 int32_t length) {
    for (const kel_tds_typerow &row : table) {
        // The end row's wire field is 0, so it has to be recognised before the wire comparison;
        // otherwise a search for wire type 0 would return it as a match.
        if (row.lib_type == -1) break;
        if (row.wire_type == wire && (!with_len || row.length == length)) return &row;
    }
    return nullptr;
}

// The line is the caller's, so the trace names the exported function that was called and not this
// shared helper.
int32_t by_type(const std::array<kel_tds_typerow, 40> &table, kel_datatype lib_type, uint32_t *wire_type,
                uint32_t *prefix, int32_t *length, int32_t line) {
    // The range test must come before the indexing, since the datatype arrives unchecked from the
    // caller.
    if (lib_type < 0 || lib_type >= 40) return kel_errtrace(KEL_TDS_E_NOWIRE, kSourcePath, line);
    const kel_tds_typerow &row = table[size_t(lib_type)];
    if (row.wire_type == kNone) return kel_errtrace(KEL_TDS_E_NOWIRE, kSourcePath, line);
    *wire_type = row.wire_type;
    *prefix = row.prefix;
    *length = row.length;
    return kel_errtrace(PV_SUCCEED, kSourcePath, line);
}

}  // namespace

// End of public API. Implementation details follow.

extern "C" {

KEL_API int32_t kel_tds_get_tdsdatainfo(uint32_t wire_type, uint32_t *prefix, uint32_t *flag) {
    KEL_REQUIRE_PTR(prefix);
    KEL_REQUIRE_PTR(flag);
    // This second test covers the case where the report above returns instead of ending the
    // process.
    if (prefix == nullptr || flag == nullptr) return KEL_TRACE(KEL_TDS_E_WIRETYPE);
    const kel_tds_typerow *row = find_wire(kWireFixed, wire_type, false, 0);
    // The length can be ignored here because rows that share a wire type agree on prefix and flag:
    // wire 38 stops at its one-byte row, yet gives 1 and 1 for each of its lengths.
    if (row == nullptr) row = find_wire(kWireVar, wire_type, false, 0);
    if (row == nullptr) return KEL_TRACE(KEL_TDS_E_WIRETYPE);
    *prefix = row->prefix;
    *flag = row->flag;
    return KEL_TRACE(PV_SUCCEED);
}

KEL_API int32_t kel_tds_get_tdsfixedlen(uint32_t wire_type, int32_t *length) {
    KEL_REQUIRE_PTR(length);
    if (length == nullptr) return KEL_TRACE(KEL_TDS_E_WIRETYPE);
    // Only the fixed table is asked. Wire 38 is refused, as its length varies from value to value,
    // while wire 56 gives 4 and wire 35 gives 2147483647.
    const kel_tds_typerow *row = find_wire(kWireFixed, wire_type, false, 0);
    if (row == nullptr) return KEL_TRACE(KEL_TDS_E_WIRETYPE);
    *length = row->length;
    return KEL_TRACE(PV_SUCCEED);
}

KEL_API int32_t kel_tds_get_pvtype(uint32_t wire_type, int32_t length, kel_datatype *lib_type) {
    KEL_REQUIRE_PTR(lib_type);
    if (lib_type == nullptr) return KEL_TRACE(KEL_TDS_E_WIRETYPE);
    const kel_tds_typerow *row = find_wire(kWireFixed, wire_type, false, 0);
    // Length matters only for wire types the fixed table lacks. Wire 38 with length 4 gives
    // datatype 8 and with length 8 gives 30, but length 3 matches no row and fails. Wire 37 is
    // answered by the fixed table as 1 whatever the length.
    if (row == nullptr) row = find_wire(kWireVar, wire_type, true, length);
    if (row == nullptr) return KEL_TRACE(KEL_TDS_E_WIRETYPE);
    *lib_type = row->lib_type;
    return KEL_TRACE(PV_SUCCEED);
}

// Datatype 8 gives wire 38 with a 1-byte prefix here, against wire 56 with no prefix from the
// fixed form. Datatype 11 gives wire 50 without a prefix in both.
KEL_API int32_t kel_tds_get_nullable_tdstype(kel_datatype lib_type, uint32_t *wire_type, uint32_t *prefix,
                                             int32_t *length) {
    KEL_REQUIRE_PTR(wire_type);
    KEL_REQUIRE_PTR(prefix);
    KEL_REQUIRE_PTR(length);
    if (wire_type == nullptr || prefix == nullptr || length == nullptr) return KEL_TRACE(KEL_TDS_E_NOWIRE);
    return by_type(kNullableByType, lib_type, wire_type, prefix, length, __LINE__);
}

// The answer does not always lead back through kel_tds_get_pvtype: datatype 25 goes out as wire
// 225, which returns as 3, and 37 to 39 go out as wire 36, which returns as 26.
KEL_API int32_t kel_tds_get_fixed_tdstype(kel_datatype lib_type, uint32_t *wire_type, uint32_t *prefix,
                                          int32_t *length) {
    KEL_REQUIRE_PTR(wire_type);
    KEL_REQUIRE_PTR(prefix);
    KEL_REQUIRE_PTR(length);
    if (wire_type == nullptr || prefix == nullptr || length == nullptr) return KEL_TRACE(KEL_TDS_E_NOWIRE);
    return by_type(kFixedByType, lib_type, wire_type, prefix, length, __LINE__);
}

KEL_API int32_t keln_typelen(kel_datatype datatype, int32_t length) {
    switch (datatype) {
    case 6: case 11: return 1;
    case 7: case 25: case 31: return 2;
    case 8: case 9: case 13: case 15: case 27: case 28: case 32: return 4;
    case 10: case 12: case 14: case 30: case 33: case 35: case 36: return 8;
    // This is the size in storage, not the 33 that the wire tables give for these two datatypes.
    case 16: case 17: return 35;
    // A 2-byte length word and room for 256 bytes of value, however few are in use.
    case 18: case 19: return 258;
    // Every other datatype, unknown ones included, takes the caller's length back unchecked, even
    // when it is zero or negative.
    default: return length;
    }
}

}  // extern "C"
