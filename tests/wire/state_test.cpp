// Protocol state tables: the four searches on empty lists, first-match
// order, the "no change" marker, a null dependency list, and a sought state
// or event of 255 (never found: the closing byte is tested first).

#include <gtest/gtest.h>

#include <vector>

#include "kel_wire.h"

namespace {

struct Table {
    // Exact-size heap lists, so that a read past a closing 255 is caught
    // under AddressSanitizer.
    std::vector<std::vector<unsigned char>> lists;
    std::vector<unsigned char *> next, valid, trans;
    kel_state_table t{};

    unsigned char *own(std::vector<unsigned char> v) {
        lists.push_back(std::move(v));
        return lists.back().data();
    }
    Table() {
        lists.reserve(64);
        for (int s = 0; s < 9; ++s) {
            next.push_back(own({255}));
            valid.push_back(own({255}));
            trans.push_back(own({255}));
        }
        next[7] = own({3, 149, 4, 5, 4, 6, 255});
        valid[7] = own({1, 2, 3, 2, 255});
        trans[7] = own({3, 149, 4, 8, 4, 1, 255});
        t.next_states = next.data();
        t.valid_events = valid.data();
        t.transitions = trans.data();
        t.dependencies = own({2, 7, 7, 3, 7, 4, 255});
    }
};

TEST(WireStateTable, Searches) {
    Table tb;
    struct Case { int n; unsigned char state, event; int32_t ver; unsigned char trans, next; };
    const Case cases[] = {
        {1, 0, 1, 0, 0xFE, 149},   // empty lists
        {2, 7, 2, 1, 0xFE, 149},
        {3, 7, 3, 1, 7, 149},      // target 149 is the state itself; next 149 is "none"
        {4, 7, 4, 0, 8, 5},        // two pairs for one event: the first wins
        {5, 7, 9, 0, 0xFE, 149},
        {6, 7, 255, 0, 0xFE, 149}, // 255 is never found
        {7, 8, 255, 0, 0xFE, 149},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kel_st_ver(&tb.t, c.state, c.event), c.ver) << "case " << c.n;
        EXPECT_EQ(kel_st_trans(&tb.t, c.state, c.event), c.trans) << "case " << c.n;
        EXPECT_EQ(kel_ns_trans(&tb.t, c.state, c.event), c.next) << "case " << c.n;
    }
}

TEST(WireStateTable, Dependencies) {
    Table tb;
    struct Case { unsigned char state; int32_t code; unsigned char out; };
    const Case cases[] = {{2, 1, 7}, {7, 1, 3}, {3, 0, 0x55}, {255, 0, 0x55}};
    for (const Case &c : cases) {
        unsigned char out = 0x55;
        EXPECT_EQ(kel_st_depend(&tb.t, c.state, &out), c.code) << int(c.state);
        EXPECT_EQ(out, c.out) << int(c.state);
    }
    tb.t.dependencies = nullptr;
    unsigned char out = 0x55;
    EXPECT_EQ(kel_st_depend(&tb.t, 2, &out), 0);
    EXPECT_EQ(out, 0x55);
    unsigned char empty[] = {255};
    tb.t.dependencies = empty;
    EXPECT_EQ(kel_st_depend(&tb.t, 2, &out), 0);
}

}  // namespace
