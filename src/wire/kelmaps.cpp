// kelmaps.cpp - the protocol token maps, the wire version map, the secure
// login option byte and the four searches of a caller's protocol state
// table.
//
// A token map is a list of (interface value, wire value) pairs kept with its
// length: the values that closed the lists in their first form (0xFFFFFFFF
// for one-to-one maps, 0x70000000 for bit masks) are ordinary data here, so
// a wire value of 0xFFFFFFFF finds its pair like any other.  Three maps
// (2, 3 and 10) follow a rule with exceptions and are built by constexpr
// code from that rule; the others are written out pair by pair.
//
// The state tables are the caller's; each search walks one 255-closed list
// and tests the closing byte before the sought value, so a state or event of
// 255 is never found and no search reads past a list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kel_internal.h"
#include "kel_wire.h"

KEL_SOURCE_PATH("generic\\src\\kelmaps")

static_assert(sizeof(kel_state_table) == 6 * sizeof(void *));
static_assert(offsetof(kel_state_table, next_states) == 1 * sizeof(void *));
static_assert(offsetof(kel_state_table, valid_events) == 3 * sizeof(void *));
static_assert(offsetof(kel_state_table, dependencies) == 4 * sizeof(void *));
static_assert(offsetof(kel_state_table, transitions) == 5 * sizeof(void *));

namespace {

struct TokenPair {
    uint32_t api;   // value of the programming interface
    uint32_t wire;  // value on the wire
};

enum class MapKind : int32_t { bit_mask = 0, one_to_one = 1 };

struct MapDesc {
    int32_t id;                       // equal to the row's index
    std::span<const TokenPair> pairs;  // in stored order; the first match wins
    MapKind kind;
};

constexpr uint32_t kNotGiven = static_cast<uint32_t>(KEL_UNUSED);  // 0xFFFE7961

// Map 2: n:n for 1 to 50, 51:0xFFFFFFFF, n:n-1 for 52 to 105 with five
// exceptions; 90 is stored before 89.
constexpr std::array<TokenPair, 105> make_map2() {
    std::array<TokenPair, 105> m{};
    size_t i = 0;
    auto wire_of = [](uint32_t n) -> uint32_t {
        if (n <= 50) return n;
        if (n == 51) return 0xFFFFFFFFu;
        switch (n) {
        case 57: return 58;
        case 58: return 57;
        case 59: return 56;
        case 89: return 89;
        case 90: return 88;
        default: return n - 1;
        }
    };
    for (uint32_t n = 1; n <= 105; ++n) {
        const uint32_t api = n == 89 ? 90 : n == 90 ? 89 : n;
        m[i++] = {api, wire_of(api)};
    }
    return m;
}

// Map 3: n:n for 1 to 70.
constexpr std::array<TokenPair, 70> make_map3() {
    std::array<TokenPair, 70> m{};
    for (uint32_t n = 1; n <= 70; ++n) m[n - 1] = {n, n};
    return m;
}

// Map 10: n:n-5000 for 5001 to 5050 without 5011, 5012, 5019 and 5022;
// 5004 is stored before 5003.
constexpr std::array<TokenPair, 46> make_map10() {
    std::array<TokenPair, 46> m{};
    size_t i = 0;
    for (uint32_t n = 5001; n <= 5050; ++n) {
        if (n == 5011 || n == 5012 || n == 5019 || n == 5022) continue;
        const uint32_t api = n == 5003 ? 5004 : n == 5004 ? 5003 : n;
        m[i++] = {api, api - 5000};
    }
    return m;
}

constexpr TokenPair kMap0[] = {{5370, 77}, {5371, 79}, {5372, 75}, {5373, 81}, {5374, 82}};
constexpr TokenPair kMap1[] = {{1, 1}, {2, 2}};
constexpr auto kMap2 = make_map2();
constexpr auto kMap3 = make_map3();
constexpr TokenPair kMap4[] = {{1, 16}, {2, 8}, {2048, 4}, {4096, 32}, {0, 0}};
constexpr TokenPair kMap5[] = {{711, 1}, {kNotGiven, 0}};
constexpr TokenPair kMap6[] = {{kNotGiven, 0}, {16, 0},      {32, 0},      {2, 1},       {1, 2},       {64, 16},
                               {128, 0},       {4096, 32},   {8192, 512},  {2048, 288},  {256, 288},   {512, 320},
                               {1024, 384},    {34, 1},      {33, 2},      {10240, 800}, {8448, 800},  {8704, 832},
                               {12288, 544},   {8194, 513},  {8193, 514}};
constexpr TokenPair kMap7[] = {{0, 0},     {1, 1},     {2, 2},       {4, 4},       {8, 8},       {16, 16},
                               {32, 32},   {0, 64},    {64, 64},     {128, 128},   {256, 256},   {512, 0},
                               {1024, 1024}, {2048, 2048}, {4096, 4096}, {8192, 8192}};
constexpr TokenPair kMap8[] = {{717, 1},  {718, 2},   {711, 4},   {719, 8},
                               {720, 64}, {320, 64},  {721, 128}, {kNotGiven, 0}};
constexpr TokenPair kMap9[] = {{34, 1}, {35, 2}, {33, 3}, {39, 4}};
constexpr auto kMap10 = make_map10();
constexpr TokenPair kMap11[] = {{0, 0}, {1, 1}};
constexpr TokenPair kMap12[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
constexpr TokenPair kMap13[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
constexpr TokenPair kMap14[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
constexpr TokenPair kMap15[] = {{1024, 1}, {32, 32}, {1056, 33},       {1024, 192}, {1056, 224},
                                {256, 0},  {320, 0}, {kNotGiven, 0}, {0, 0}};
constexpr TokenPair kMap16[] = {{188, 1}, {189, 0}, {kNotGiven, 0}};
constexpr TokenPair kMap17[] = {{1024, 1}, {16384, 2}, {256, 0}};
constexpr TokenPair kMap18[] = {{1024, 1}, {256, 0}, {320, 0}, {0, 0}};
constexpr TokenPair kMap19[] = {{1, 1},        {2, 2},       {4, 4},      {8, 8},    {16, 16}, {32, 32},
                                {32768, 64},   {65536, 128}, {1024, 192}, {320, 64}, {0, 0}};

constexpr MapKind O = MapKind::one_to_one;
constexpr MapKind B = MapKind::bit_mask;

// id, pairs, kind: one row per map, indexed by id.
constexpr std::array<MapDesc, 20> kMaps = {{
    {0, kMap0, O},   {1, kMap1, O},   {2, kMap2, O},   {3, kMap3, O},   {4, kMap4, B},
    {5, kMap5, O},   {6, kMap6, O},   {7, kMap7, B},   {8, kMap8, O},   {9, kMap9, O},
    {10, kMap10, O}, {11, kMap11, O}, {12, kMap12, O}, {13, kMap13, O}, {14, kMap14, O},
    {15, kMap15, O}, {16, kMap16, O}, {17, kMap17, O}, {18, kMap18, O}, {19, kMap19, B},
}};

constexpr bool rows_are_indexed() {
    for (size_t i = 0; i < kMaps.size(); ++i)
        if (kMaps[i].id != static_cast<int32_t>(i)) return false;
    return true;
}
static_assert(rows_are_indexed());
static_assert(kMap2[88].api == 90 && kMap2[88].wire == 88 && kMap2[89].api == 89 && kMap2[50].wire == 0xFFFFFFFFu);
static_assert(kMap10[2].api == 5004 && kMap10[45].api == 5050);

constexpr uint32_t api_of(const TokenPair &p) { return p.api; }
constexpr uint32_t wire_of(const TokenPair &p) { return p.wire; }

// One-to-one search on one column: 1 with the other column of the first
// pair that matches, 0 when none does (result 0, rest = value).
template <uint32_t (*From)(const TokenPair &), uint32_t (*To)(const TokenPair &)>
int32_t find_one(std::span<const TokenPair> pairs, uint32_t value, uint32_t *result, uint32_t *rest) {
    for (const TokenPair &p : pairs) {
        if (From(p) == value) {
            *result = To(p);
            return 1;
        }
    }
    *rest = value;
    return 0;
}

// Bit-mask walk: ORs the other column of every pair that shares a bit with
// the value; the rest is the value without the bits matched.
template <uint32_t (*From)(const TokenPair &), uint32_t (*To)(const TokenPair &)>
int32_t find_bits(std::span<const TokenPair> pairs, uint32_t value, uint32_t *result, uint32_t *rest) {
    uint32_t out = 0, matched = 0;
    for (const TokenPair &p : pairs) {
        const uint32_t shared = From(p) & value;
        if (shared != 0) {
            out |= To(p);
            matched |= shared;
        }
    }
    *result = out;
    *rest = value & ~matched;
    return 1;
}

struct WireVersion {
    uint32_t api;
    std::array<uint8_t, 4> bytes;
};

constexpr std::array<WireVersion, 5> kVersions = {{
    {7360, {4, 0, 0, 0}},
    {7361, {4, 2, 0, 0}},
    {7362, {4, 6, 0, 0}},
    {7363, {4, 9, 5, 0}},
    {7364, {5, 0, 0, 0}},
}};

// The API version of four wire bytes, or 0 for bytes that name none.
uint32_t version_from_wire(const uint8_t *w) {
    if (w[0] == 4) {
        if (w[1] == 0) return 7360;
        if (w[1] == 2) return 7361;
        if (w[1] == 6) return 7362;
        if (w[1] == 9 && w[2] == 5) return 7363;
        return 0;
    }
    if (w[0] == 5 && w[1] == 0) return 7364;
    return 0;
}

// The secure-login bits, in argument order.
constexpr std::array<uint8_t, 5> kSecloginBits = {0x20, 0x01, 0x02, 0x04, 0x08};

}  // namespace

extern "C" {

// ---- Token maps -------------------------------------------------------

KEL_API int32_t kel_tds_maptoken(int32_t map_id, uint32_t value, uint32_t *result, uint32_t *rest,
                                 int32_t direction) {
    if (map_id < 0 || map_id >= static_cast<int32_t>(kMaps.size())) return KEL_E_DOMAIN;
    KEL_REQUIRE_PTR(result);
    KEL_REQUIRE_PTR(rest);
    if (result == nullptr || rest == nullptr) return 0;
    KEL_REQUIRE(direction == KEL_TDS_TO_WIRE || direction == KEL_TDS_FROM_WIRE);
    const MapDesc &map = kMaps[static_cast<size_t>(map_id)];
    *result = 0;
    *rest = 0;
    const bool to_wire = direction == KEL_TDS_TO_WIRE;
    if (value == 0 || map.kind == MapKind::one_to_one) {
        if (!to_wire) return find_one<wire_of, api_of>(map.pairs, value, result, rest);
        const int32_t found = find_one<api_of, wire_of>(map.pairs, value, result, rest);
        // An interface value the map lacks is the caller's mistake.
        KEL_REQUIRE(found == 1);
        return found;
    }
    return to_wire ? find_bits<api_of, wire_of>(map.pairs, value, result, rest)
                   : find_bits<wire_of, api_of>(map.pairs, value, result, rest);
}

KEL_API int32_t kel_tds_version_map(uint8_t *wire, int32_t len_bytes, uint32_t *version, int32_t direction,
                                    uint32_t *written) {
    KEL_REQUIRE_PTR(wire);
    KEL_REQUIRE_PTR(version);
    if (wire == nullptr || version == nullptr) return 0;
    if (direction == KEL_TDS_FROM_WIRE) {
        // A peer's bytes: a short buffer is an answer, not a programming error.
        if (len_bytes < 4) return 0;
        const uint32_t v = version_from_wire(wire);
        if (v == 0) return 0;
        *version = v;
        return 1;
    }
    KEL_REQUIRE(direction == KEL_TDS_TO_WIRE);
    KEL_REQUIRE(len_bytes >= 4);
    if (direction != KEL_TDS_TO_WIRE || len_bytes < 4) return 0;
    for (const WireVersion &v : kVersions) {
        if (v.api == *version) {
            for (size_t i = 0; i < v.bytes.size(); ++i) wire[i] = v.bytes[i];
            if (written != nullptr) *written = 4;
            return 1;
        }
    }
    return 0;
}

KEL_API int32_t kel_tds_seclogin(uint8_t *options, uint32_t *opt1, uint32_t *opt2, uint32_t *opt3,
                                 uint32_t *opt4, uint32_t *opt5, int32_t direction) {
    uint32_t *const opts[5] = {opt1, opt2, opt3, opt4, opt5};
    KEL_REQUIRE_PTR(options);
    if (options == nullptr) return 1;
    for (uint32_t *o : opts) {
        KEL_REQUIRE_PTR(o);
        if (o == nullptr) return 1;
    }
    KEL_REQUIRE(direction == 1 || direction == 2);
    for (size_t i = 0; i < kSecloginBits.size(); ++i) {
        if (direction == 1) {
            KEL_REQUIRE(*opts[i] <= 1);
            if (*opts[i] == 1) *options = static_cast<uint8_t>(*options | kSecloginBits[i]);
        } else if (direction == 2) {
            *opts[i] = (*options & kSecloginBits[i]) != 0 ? 1 : 0;
        }
    }
    return 1;
}

// ---- State tables -----------------------------------------------------

KEL_API int32_t kel_st_ver(const kel_state_table *table, unsigned char state, unsigned char event) {
    for (const unsigned char *p = table->valid_events[state]; *p != KEL_ST_END; ++p)
        if (*p == event) return 1;
    return 0;
}

KEL_API int32_t kel_st_depend(const kel_state_table *table, unsigned char state, unsigned char *dependent) {
    if (table->dependencies == nullptr) return 0;
    for (const unsigned char *p = table->dependencies; *p != KEL_ST_END; p += 2) {
        if (*p == state) {
            *dependent = p[1];
            return 1;
        }
    }
    return 0;
}

KEL_API unsigned char kel_st_trans(const kel_state_table *table, unsigned char state, unsigned char event) {
    for (const unsigned char *p = table->transitions[state]; *p != KEL_ST_END; p += 2)
        if (*p == event) return p[1] == KEL_ST_NOCHANGE ? state : p[1];
    return KEL_ST_NOTRANS;
}

KEL_API unsigned char kel_ns_trans(const kel_state_table *table, unsigned char state, unsigned char event) {
    for (const unsigned char *p = table->next_states[state]; *p != KEL_ST_END; p += 2)
        if (*p == event) return p[1];
    return KEL_ST_NOCHANGE;
}

}  // extern "C"
