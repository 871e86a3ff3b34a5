// Protocol token maps, the wire version map and the secure-login byte:
// every map's pairs in both directions, the bit-mask walks, the values that
// closed the lists in their first form, and the refusals.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kel_wire.h"

namespace {

// Expected values kept in the test are compared with three library translations between API values
// and their wire form. Tables from one_to_one_map are looked up pair by pair in both directions,
// and single cases cover the bit-mask maps and the edges. Outputs are filled with a marker before
// most calls, which separates an output that was left alone from one set to 0. Throughout, a
// caller's mistake ends the process, while unknown data from the wire is answered with a return
// code.
constexpr uint32_t kNotGiven = 0xFFFE7961u;  // -99999
constexpr uint32_t kKeep = 0xA5A5A5A5u;

struct Pair { uint32_t api, wire; };

std::vector<Pair> range(uint32_t from, uint32_t to, int32_t wire_offset) {
    std::vector<Pair> v;
    // Both ends are included, so to must stay below the largest uint32_t or the loop never ends.
    // The sum is taken in 64 bits to allow a negative offset.
    for (uint32_t n = from; n <= to; ++n)
        v.push_back({n, static_cast<uint32_t>(static_cast<int64_t>(n) + wire_offset)});
    return v;
}

// The one-to-one maps as the protocol documents them, written independently
// of the library's tables.
std::vector<Pair> one_to_one_map(int32_t id) {
    // The order of pairs counts wherever a value occurs twice, because a lookup takes the first
    // match. Maps 4, 7 and 19 are walked bit by bit and get the empty default.
    switch (id) {
    case 0: return {{5370, 77}, {5371, 79}, {5372, 75}, {5373, 81}, {5374, 82}};
    case 1: return {{1, 1}, {2, 2}};
    case 2: {
        std::vector<Pair> v = range(1, 50, 0);
        v.push_back({51, 0xFFFFFFFFu});
        // From 52 on the wire value is one less than the API value, so 52 gives 51 and 105 gives
        // 104. Five values break the rule: 57, 58 and 59 give 58, 57 and 56, while 89 gives 89 and
        // 90 gives 88. No wire value occurs twice.
        for (uint32_t n = 52; n <= 105; ++n) {
            if (n == 89) { v.push_back({90, 88}); continue; }
            if (n == 90) { v.push_back({89, 89}); continue; }
            uint32_t w = n - 1;
            if (n == 57) w = 58;
            if (n == 58) w = 57;
            if (n == 59) w = 56;
            v.push_back({n, w});
        }
        return v;
    }
    case 3: return range(1, 70, 0);
    case 5: return {{711, 1}, {kNotGiven, 0}};
    case 6:
        // Several API values share a wire value, so the way back depends on order: 288 returns
        // 2048 and not 256, and 0 returns kNotGiven. Combinations need pairs of their own because
        // this map is not split into bits: 10240 is 8192 + 2048, and its 800 is 512 + 288.
        return {{kNotGiven, 0}, {16, 0},     {32, 0},      {2, 1},      {1, 2},      {64, 16},    {128, 0},
                {4096, 32},     {8192, 512}, {2048, 288},  {256, 288},  {512, 320},  {1024, 384}, {34, 1},
                {33, 2},        {10240, 800}, {8448, 800}, {8704, 832}, {12288, 544}, {8194, 513}, {8193, 514}};
    case 8: return {{717, 1}, {718, 2}, {711, 4}, {719, 8}, {720, 64}, {320, 64}, {721, 128}, {kNotGiven, 0}};
    case 9: return {{34, 1}, {35, 2}, {33, 3}, {39, 4}};
    case 10: {
        std::vector<Pair> v;
        for (uint32_t n = 5001; n <= 5050; ++n) {
            if (n == 5011 || n == 5012 || n == 5019 || n == 5022) continue;
            // This swaps the places of two pairs in the table and not their values: 5004 still
            // maps to 4 and 5003 to 3.
            const uint32_t api = n == 5003 ? 5004 : n == 5004 ? 5003 : n;
            v.push_back({api, api - 5000});
        }
        return v;
    }
    case 11: return {{0, 0}, {1, 1}};
    case 12: return range(1, 7, 0);
    case 13: return range(1, 6, 0);
    case 14: return range(0, 3, 0);
    case 15:
        // 1024 and 1056 occur twice. To the wire they give 1 and 33, yet 192 and 224 are still
        // understood on the way back.
        return {{1024, 1}, {32, 32}, {1056, 33}, {1024, 192}, {1056, 224},
                {256, 0},  {320, 0}, {kNotGiven, 0}, {0, 0}};
    case 16: return {{188, 1}, {189, 0}, {kNotGiven, 0}};
    case 17: return {{1024, 1}, {16384, 2}, {256, 0}};
    case 18: return {{1024, 1}, {256, 0}, {320, 0}, {0, 0}};
    default: return {};
    }
}

TEST(WireMaps, EveryOneToOnePairBothWays) {
    for (int32_t id : {0, 1, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
        const std::vector<Pair> pairs = one_to_one_map(id);
        for (size_t i = 0; i < pairs.size(); ++i) {
            // The first pair with the value is the one expected.
            uint32_t want_wire = 0, want_api = 0;
            // The expectation is searched for and not taken from the pair itself. For the pair
            // {1024, 192} of map 15 the wire value expected is 1, from the earlier pair.
            for (const Pair &p : pairs) if (p.api == pairs[i].api) { want_wire = p.wire; break; }
            for (const Pair &p : pairs) if (p.wire == pairs[i].wire) { want_api = p.api; break; }
            uint32_t result = kKeep, rest = kKeep;
            EXPECT_EQ(kel_tds_maptoken(id, pairs[i].api, &result, &rest, KEL_TDS_TO_WIRE), 1) << id << "/" << i;
            EXPECT_EQ(result, want_wire) << id << "/" << i;
            EXPECT_EQ(rest, 0u);
            result = rest = kKeep;
            EXPECT_EQ(kel_tds_maptoken(id, pairs[i].wire, &result, &rest, KEL_TDS_FROM_WIRE), 1) << id << "/" << i;
            EXPECT_EQ(result, want_api) << id << "/" << i;
            EXPECT_EQ(rest, 0u);
        }
    }
}

TEST(WireMaps, Cases) {
    struct Case { int n; int32_t id; uint32_t value; int32_t dir; int32_t code; uint32_t result, rest; };
    // Direction 1 goes to the wire and 2 comes back. In a bit-mask map the matches are combined
    // and unmatched bits land in rest, still with code 1: case 8 turns 0x70000001 into 16 and
    // leaves 0x70000000. Case 5 has four bits set but three in its result, with rest 0, so one bit
    // matches a pair that yields 0. A one-to-one miss from the wire gives code 0 and puts the
    // whole value in rest, as 78 does in case 16.
    const Case cases[] = {
        {1, 15, 1024, 1, 1, 1, 0},
        {2, 15, 1056, 1, 1, 33, 0},
        {3, 15, 192, 2, 1, 1024, 0},
        {4, 15, 0, 2, 1, 256, 0},               // the first pair with wire 0
        {5, 7, 0x0A05, 1, 1, 1 | 4 | 0 | 2048, 0},
        {6, 7, 0x10000, 1, 1, 0, 0x10000},
        {7, 19, 64, 2, 1, 32768 | 1024 | 320, 0},
        {8, 4, 0x70000001, 1, 1, 16, 0x70000000}, // the old end value is not a match
        {9, 4, 0x70000000, 2, 1, 0, 0x70000000},
        {10, 7, 0, 1, 1, 0, 0},                 // 0 is looked up one-to-one
        {11, 19, 0, 2, 1, 0, 0},
        {12, 7, 64, 2, 1, 64, 0},               // 0:64 gives no bit; 64:64 does
        {13, 19, 0xC0, 2, 1, 32768 | 65536 | 1024 | 320, 0},
        {14, 2, 0xFFFFFFFF, 2, 1, 51, 0},      // the old end value is data
        {16, 0, 78, 2, 0, 0, 78},
        {17, 10, 11, 2, 0, 0, 11},              // 5011 is left out
        {18, 6, 288, 2, 1, 2048, 0},
        {19, 8, 64, 2, 1, 720, 0},
    };
    for (const Case &c : cases) {
        uint32_t result = kKeep, rest = kKeep;
        EXPECT_EQ(kel_tds_maptoken(c.id, c.value, &result, &rest, c.dir), c.code) << "case " << c.n;
        EXPECT_EQ(result, c.result) << "case " << c.n;
        EXPECT_EQ(rest, c.rest) << "case " << c.n;
    }
}

TEST(WireMaps, RefusedIdsLeaveOutputsUntouched) {
    // Map ids end at 19, so 20 is the first one refused. Unlike a value that is not found, an
    // unknown id writes neither output.
    for (int32_t id : {20, -1, 1000, INT32_MIN}) {
        uint32_t result = kKeep, rest = kKeep;
        EXPECT_EQ(kel_tds_maptoken(id, 1, &result, &rest, 1), -107) << id;
        EXPECT_EQ(result, kKeep);
        EXPECT_EQ(rest, kKeep);
    }
}

TEST(WireMapsDeath, CallerErrorsStop) {
    uint32_t result, rest;
    // Map 0 has no API value 1. An unknown value going to the wire is the caller's mistake and
    // stops, whereas case 16 above shows an unknown wire value being answered with 0.
    EXPECT_DEATH(kel_tds_maptoken(0, 1, &result, &rest, 1), "assertion failed");
    EXPECT_DEATH(kel_tds_maptoken(0, 5370, &result, &rest, 3), "assertion failed");
    EXPECT_DEATH(kel_tds_maptoken(0, 5370, nullptr, &rest, 1), "Invalid NULL pointer");
    uint8_t seclogin = 0;
    uint32_t one = 1, two = 2;
    // The options take 0 or 1 only, so the 2 passed for the second one stops the call.
    EXPECT_DEATH(kel_tds_seclogin(&seclogin, &one, &two, &one, &one, &one, 1), "assertion failed");
    uint8_t wire[4] = {};
    uint32_t version = 7360;
    // A short buffer is fatal only when writing. Reading from one returns 0, as the From cases in
    // ToAndFromTheWire show.
    EXPECT_DEATH(kel_tds_version_map(wire, 3, &version, 1, nullptr), "assertion failed");
    EXPECT_DEATH(kel_tds_version_map(wire, 4, &version, 0, nullptr), "assertion failed");
}

TEST(WireVersion, ToAndFromTheWire) {
    struct Case { uint32_t api; uint8_t bytes[4]; };
    const Case cases[] = {{7360, {4, 0, 0, 0}}, {7361, {4, 2, 0, 0}}, {7362, {4, 6, 0, 0}},
                          {7363, {4, 9, 5, 0}}, {7364, {5, 0, 0, 0}}};
    for (const Case &c : cases) {
        uint8_t wire[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        uint32_t api = c.api, written = 0;
        EXPECT_EQ(kel_tds_version_map(wire, 4, &api, 1, &written), 1) << c.api;
        EXPECT_EQ(0, memcmp(wire, c.bytes, 4)) << c.api;
        EXPECT_EQ(written, 4u);
        uint32_t back = 0;
        EXPECT_EQ(kel_tds_version_map(wire, 4, &back, 2, nullptr), 1);
        EXPECT_EQ(back, c.api);
    }
    uint8_t wire[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // An unknown API version is refused with 0 here, without stopping as a token map does, and
    // both outputs keep their old contents.
    uint32_t api = 7365, written = 99;
    EXPECT_EQ(kel_tds_version_map(wire, 4, &api, 1, &written), 0);
    EXPECT_EQ(wire[0], 0xEE);
    EXPECT_EQ(written, 99u);

    struct From { uint8_t bytes[4]; int32_t len; int32_t code; uint32_t api; };
    // The third byte counts only after {4, 9}, where it must be 5, and the fourth never does: {4,
    // 9, 5, 9} is 7363 but {4, 9, 0, 0} is refused. A length above 4 is accepted.
    const From from[] = {
        {{4, 0, 7, 7}, 4, 1, 7360},  // the last two bytes do not count
        {{4, 6, 1, 2}, 8, 1, 7362},
        {{4, 9, 0, 0}, 4, 0, 0},
        {{4, 9, 5, 9}, 4, 1, 7363},
        {{5, 1, 0, 0}, 4, 0, 0},
        {{3, 0, 0, 0}, 4, 0, 0},
        {{4, 0, 0, 0}, 3, 0, 0},     // a peer's short buffer is an answer
        {{4, 0, 0, 0}, -1, 0, 0},
    };
    for (const From &f : from) {
        uint8_t bytes[4];
        memcpy(bytes, f.bytes, 4);
        uint32_t v = kKeep;
        EXPECT_EQ(kel_tds_version_map(bytes, f.len, &v, 2, nullptr), f.code);
        EXPECT_EQ(v, f.code == 1 ? f.api : kKeep);
    }
}

TEST(WireSeclogin, PackAndUnpack) {
    uint8_t byte = 0x80;
    uint32_t v[5] = {1, 1, 1, 1, 1};
    // Packing adds bits and clears none: the five options make 0x2F, and the 0x80 already in the
    // byte survives, giving 0xAF.
    EXPECT_EQ(kel_tds_seclogin(&byte, &v[0], &v[1], &v[2], &v[3], &v[4], 1), 1);
    EXPECT_EQ(byte, 0xAF);
    // Listed in argument order. The first option has the highest bit, 0x20, and the other four
    // fill the low bits.
    const uint8_t bits[5] = {0x20, 0x01, 0x02, 0x04, 0x08};
    for (int i = 0; i < 5; ++i) {
        uint32_t w[5] = {0, 0, 0, 0, 0};
        w[i] = 1;
        uint8_t b = 0;
        kel_tds_seclogin(&b, &w[0], &w[1], &w[2], &w[3], &w[4], 1);
        EXPECT_EQ(b, bits[i]) << i;
        uint32_t u[5] = {7, 7, 7, 7, 7};
        // 0xD0 covers exactly the three bits that no option uses (0x2F | 0xD0 is 0xFF). Unpacking
        // must ignore them and still replace each 7 with 0 or 1.
        b = static_cast<uint8_t>(b | 0xD0);  // bits of no option
        EXPECT_EQ(kel_tds_seclogin(&b, &u[0], &u[1], &u[2], &u[3], &u[4], 2), 1);
        for (int j = 0; j < 5; ++j) EXPECT_EQ(u[j], i == j ? 1u : 0u) << i << "/" << j;
    }
}

}  // namespace
