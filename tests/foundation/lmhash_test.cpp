// The key hash, bucket and step, and the operations of chained and
// open-addressing hash tables.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kel_debug.h"
#include "kel_list.h"
#include "kel_test_util.h"
#include "lm_fixture.h"
#include "lm_internal.h"

namespace {

using lm_test::item;
using lm_test::LmTest;
using lm_test::num;
using lm_test::op;

// Checks the list manager's key hash against fixed values, then the chained and open-addressing
// tables built on it. A key hashes to 32 bits, bucket_of reduces that to a home position, and
// step_of gives the offset an open table adds for its first probe. Table tests set the size on the
// context, make a list, drive it through lm_list_op and then look into its storage or its captured
// debug output. The keys abc, abcd and abcdefgh all have bucket 4 in a table of 10, so most table
// tests run with collisions.
const std::string kZero(4, '\0');

// The key is a std::string because several keys hold zero bytes, which a plain C string would end
// at. The table below is built at start-up from kZero, so kZero has to stay defined above it.
struct HashCase {
    std::string key;
    uint32_t hash;
};

// 1.x the worked examples; 2.x bytes of 0x80 and above; 3.x keys of 16
// bytes with runs of zero words: a zero word that would open a pair is
// dropped and the pair re-forms from the next word.
const HashCase kHashCases[] = {
    {"", 0},                                                   // 1.1
    {"abc", 0x6162635A},                                       // 1.2
    {"abcd", 0x61626364},                                      // 1.3
    {"abcdefgh", 0x789EC4DC},                                  // 1.4
    {kZero + "abcd", 0x61626364},                              // 1.5 like "abcd"
    {"abcde", 0x7892B7CE},                                     // 1.6 0x61626364 * 37 + 0x655A5A5A
    {std::string("\x80\x41\xFF\x10\x7F\x80", 6), 0xFF8037AA},  // 2.1
    {std::string("\xFF", 1), 0xFF5A5A5A},                      // 2.2 the widened high bits shift out
    {kZero + "abcd" + kZero + "efgh", 0x2C8BE92C},             // 3.1 (abcd * 37 + 0) * 37 + efgh
    {kZero + kZero + "abcdefgh", 0x789EC4DC},                  // 3.2 like "abcdefgh"
    {"abcd" + kZero + kZero + "efgh", 0x2C8BE92C},             // 3.3 the second zero opens and is dropped
    {"abcd" + kZero + "efgh" + kZero, 0x7038B35C},             // 3.4 a closing zero is folded
    // 4.x longer keys, whose pairs fold two words at a step until a zero.
    {"abcdefghijklmnopqrstuvwx", 0x4E85E084},                          // 4.1 three whole pairs
    {"abcdefgh" + kZero + "ijkl" + kZero + "mnopq", 0x824340E2},       // 4.2 zeros after a pair
    {std::string("abcd\x90" "efghijk\xA0" "lmno", 17), 0xA1A9DC82},    // 4.3 high bytes inside pairs
    {"abcdefgh" + kZero + "ijklmn", 0xB2DA9D72},                       // 4.4 a zero opening, then a tail
};

TEST(LmKeyHash, MatchesTheTable) {
    // Words are read high byte first and a short last word is filled up with 0x5A. For abcdefgh,
    // 0x61626364 * 37 wraps to 0x13385D74, and adding 0x65666768 gives 0x789EC4DC.
    for (const HashCase &c : kHashCases) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(c.key.data());
        EXPECT_EQ(kel::lm::lm_key_hash(bytes, c.key.size()), c.hash) << testing::PrintToString(c.key);
    }
    // The hash is usable at compile time as well.
    constexpr unsigned char kAbcde[] = {'a', 'b', 'c', 'd', 'e'};
    static_assert(kel::lm::lm_key_hash(kAbcde, 5) == 0x7892B7CE);
}

TEST(LmKeyHash, BucketAndStepOfTheExamples) {
    // For abc, 0x6162635A is 1633837914, so the bucket is 4. Times 7 it wraps to 2846930806, which
    // is 1 modulo 9, and adding 1 gives step 2.
    struct {
        uint32_t hash;
        uint32_t bucket;  // size 10
        uint32_t step;    // size 10
    } const cases[] = {{0x6162635A, 4, 2}, {0x61626364, 4, 9}, {0x789EC4DC, 4, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(kel::lm::bucket_of(c.hash, 10), c.bucket);
        EXPECT_EQ(kel::lm::step_of(c.hash, 10), c.step);
    }
    // The step is 1 to size - 1 whatever the hash.
    for (uint32_t h : {0u, 8u, 9u, 0xFFFFFFFFu}) {
        // A step of 0 would probe the same slot again. Hash 9 is the low edge: 63 modulo 9 is 0,
        // so the step is 1.
        EXPECT_GE(kel::lm::step_of(h, 10), 1u);
        EXPECT_LE(kel::lm::step_of(h, 10), 9u);
        // With two slots the divisor is 1 and the remainder 0, which leaves 1 as the only step.
        EXPECT_EQ(kel::lm::step_of(h, 2), 1u);
    }
}

// The routines the tables are built with are exported under their own
// names; found by name they agree with the hash above.
TEST(LmKeyHash, ExportedRoutinesReachedByName) {
    using hash_fn = int32_t (*)(const void *, int32_t, uint32_t *);
    using sized_fn = int32_t (*)(const void *, int32_t, uint32_t, uint32_t *);
    // dlsym returns an untyped address, so the compiler cannot check these casts. The function
    // types written here must be kept in line with the exported routines by hand.
    const auto hash = reinterpret_cast<hash_fn>(dlsym(RTLD_DEFAULT, "lm__hash_key"));
    const auto bucket = reinterpret_cast<sized_fn>(dlsym(RTLD_DEFAULT, "lm__hash_bucket"));
    const auto step = reinterpret_cast<sized_fn>(dlsym(RTLD_DEFAULT, "lm__hash_step"));
    ASSERT_NE(hash, nullptr);
    ASSERT_NE(bucket, nullptr);
    ASSERT_NE(step, nullptr);
    for (const HashCase &c : kHashCases) {
        const auto len = static_cast<int32_t>(c.key.size());
        // The start values differ from 0, so for the empty key, whose hash is 0, a routine that
        // wrote nothing would be noticed.
        uint32_t h = 1, b = 1, st = 1;
        EXPECT_EQ(hash(c.key.data(), len, &h), 1);
        EXPECT_EQ(h, c.hash) << testing::PrintToString(c.key);
        for (uint32_t size : {1u, 10u, 61u}) {
            EXPECT_EQ(bucket(c.key.data(), len, size, &b), 1);
            EXPECT_EQ(b, c.hash % size);
        }
        // Sizes start at 2 because the step is taken modulo size - 1.
        for (uint32_t size : {2u, 10u, 61u}) {
            EXPECT_EQ(step(c.key.data(), len, size, &st), 1);
            // The product must wrap at 32 bits before the remainder is taken; a 64-bit product
            // would give other steps.
            EXPECT_EQ(st, (c.hash * 7u) % (size - 1) + 1);
        }
        // No bucket of an empty table; no step with fewer than two slots.
        EXPECT_EQ(bucket(c.key.data(), len, 0, &b), 0);
        EXPECT_EQ(b, 0u);
        EXPECT_EQ(step(c.key.data(), len, 1, &st), 0);
        EXPECT_EQ(st, 0u);
    }

    const auto copy_out =
        reinterpret_cast<int32_t (*)(const void *, int32_t, int32_t, void *, int32_t, int32_t *)>(
            dlsym(RTLD_DEFAULT, "lm__copy_out"));
    ASSERT_NE(copy_out, nullptr);
    char buf[4] = {'x', 'x', 'x', 'x'};
    int32_t needed = 0;
    // The call answers 1 even though nothing was copied, so a caller learns of a short buffer only
    // by comparing needed with its size: 3 bytes and a NUL need 4.
    EXPECT_EQ(copy_out("abc", 3, 1, buf, 3, &needed), 1);  // no room for the NUL: nothing copied
    EXPECT_EQ(needed, 4);
    EXPECT_EQ(std::string(buf, 4), "xxxx");
    EXPECT_EQ(copy_out("abc", 3, 1, buf, 4, &needed), 1);
    EXPECT_EQ(needed, 4);
    EXPECT_STREQ(buf, "abc");
    // The given length of 3 is ignored for a null value, and without a NUL to add nothing is
    // needed.
    EXPECT_EQ(copy_out(nullptr, 3, 0, buf, 4, &needed), 1);  // a null value has length 0
    EXPECT_EQ(needed, 0);

    const auto alloc = reinterpret_cast<void *(*)(void *, size_t)>(dlsym(RTLD_DEFAULT, "lm__default_alloc"));
    const auto release = reinterpret_cast<void (*)(void *, void *)>(dlsym(RTLD_DEFAULT, "lm__default_free"));
    ASSERT_NE(alloc, nullptr);
    ASSERT_NE(release, nullptr);
    void *block = alloc(nullptr, 32);
    ASSERT_NE(block, nullptr);
    // Writing all 32 bytes touches the whole block, so a block made too small can show up under a
    // memory checker.
    std::memset(block, 0xA5, 32);
    release(nullptr, block);
}

// Table fixtures: the keys outlive the lists that point at them.
class HashTable : public LmTest {
protected:
    // The size must be set on the context before the list is made, since the new table takes it
    // from there. It stays set for later lists of the same context.
    lm_list *table(int32_t type, uint32_t size) {
        set_ctx_word(LM_PROP_TABLE_SIZE, size);
        return make(type);
    }
    // Reads the storage as a chained table without checking the kind, so it is for LM_HASH_CHAINED
    // lists with b below the table size. The items come in chain order, head first.
    std::vector<intptr_t> bucket_items(lm_list *list, uint32_t b) {
        std::vector<intptr_t> items;
        const auto *rec = static_cast<const lm_buckets *>(list->storage);
        for (lm_node *n = rec->buckets[b]; n != nullptr; n = n->next) items.push_back(num(n->data));
        return items;
    }
    // The counterpart for LM_HASH_OPEN lists; neither the kind nor the index is checked.
    const lm_node *slot(lm_list *list, uint32_t i) { return static_cast<const lm_slots *>(list->storage)->slots[i]; }

    // As fixture members the keys are destroyed only after TearDown has ended the context, so
    // lists that a test leaves behind still point at live keys.
    const std::string abc = "abc", abcd = "abcd", abcdefgh = "abcdefgh", abx = "abx";
};

// The operations of the two table kinds, reached by name, are those of
// lm_list_op on that kind.
TEST_F(HashTable, TableOperationsReachedByName) {
    using op_fn = int32_t (*)(lm_list *, int32_t, void *, int32_t, void *, void **);
    const struct {
        int32_t type;
        const char *name;
    } kinds[] = {{LM_HASH_CHAINED, "lm__hash_op"}, {LM_HASH_OPEN, "lm__slot_op"}};
    // The keys are the fixture's, which outlive the lists.
    void *a = const_cast<char *>(abc.data());
    void *b = const_cast<char *>(abcd.data());
    void *other = const_cast<char *>(abx.data());
    // Adds and deletes go in by name and are looked up through lm_list_op as well, which shows
    // that both routes work on the same storage.
    for (const auto &k : kinds) {
        const auto table_op = reinterpret_cast<op_fn>(dlsym(RTLD_DEFAULT, k.name));
        ASSERT_NE(table_op, nullptr) << k.name;
        lm_list *list = table(k.type, 7);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(table_op(list, LM_ADD, a, 3, item(1), nullptr), 1) << k.name;
        EXPECT_EQ(table_op(list, LM_ADD, b, 4, item(2), nullptr), 1) << k.name;
        void *found = nullptr;
        EXPECT_EQ(lm_list_op(list, LM_FIND, b, 4, nullptr, &found), 1) << k.name;
        EXPECT_EQ(num(found), 2) << k.name;
        found = nullptr;
        EXPECT_EQ(table_op(list, LM_FIND, a, 3, nullptr, &found), 1) << k.name;
        EXPECT_EQ(num(found), 1) << k.name;
        // The same pointer with length 2 is the key ab, which was never added.
        EXPECT_EQ(table_op(list, LM_FIND, a, 2, nullptr, &found), 34) << k.name;  // absent
        EXPECT_EQ(table_op(list, LM_DELETE, a, 3, nullptr, nullptr), 1) << k.name;
        EXPECT_EQ(lm_list_op(list, LM_FIND, a, 3, nullptr, &found), 34) << k.name;
    }

    // The look-ups make the key's item the current one.
    const auto hash_find =
        reinterpret_cast<int32_t (*)(lm_list *, void *, int32_t, uint32_t *)>(dlsym(RTLD_DEFAULT, "lm__hash_find"));
    const auto slot_find = reinterpret_cast<int32_t (*)(lm_list *, void *, int32_t)>(dlsym(RTLD_DEFAULT, "lm__slot_find"));
    ASSERT_NE(hash_find, nullptr);
    ASSERT_NE(slot_find, nullptr);
    lm_list *chained = table(LM_HASH_CHAINED, 10);
    lm_list *open = table(LM_HASH_OPEN, 10);
    for (lm_list *list : {chained, open}) {
        ASSERT_EQ(lm_list_op(list, LM_ADD, a, 3, item(7), nullptr), 1);
        ASSERT_EQ(lm_list_op(list, LM_ADD, b, 4, item(8), nullptr), 1);
    }
    // 99 is no bucket of a table of 10, so a look-up that failed to write the bucket would show.
    uint32_t bucket = 99;
    EXPECT_EQ(hash_find(chained, a, 3, &bucket), 1);
    EXPECT_EQ(bucket, 4u);  // 0x6162635A mod 10
    EXPECT_EQ(num(chained->cursor->data), 7);
    // Unlike the list operation, which answers 34 for an absent key, the look-ups answer 0.
    EXPECT_EQ(hash_find(chained, other, 3, &bucket), 0);
    EXPECT_EQ(slot_find(open, b, 4), 1);
    EXPECT_EQ(num(open->cursor->data), 8);
    EXPECT_EQ(slot_find(open, a, 2), 0);

    // A table of the other kind holds another storage record: refused.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto slot_op = reinterpret_cast<int32_t (*)(lm_list *, int32_t, void *, int32_t, void *, void **)>(
        dlsym(RTLD_DEFAULT, "lm__slot_op"));
    EXPECT_DEATH(slot_op(chained, LM_FIND, a, 3, nullptr, nullptr), "assertion failed");
    EXPECT_DEATH(hash_find(open, a, 3, &bucket), "assertion failed");
}

TEST_F(HashTable, KeysSharingABucketAreKeptApart) {
    lm_list *list = table(LM_HASH_CHAINED, 10);
    ASSERT_EQ(op(list, LM_ADD, abc, item(1)), 1);
    ASSERT_EQ(op(list, LM_ADD, abcd, item(2)), 1);
    ASSERT_EQ(op(list, LM_ADD, abcdefgh, item(3)), 1);
    // All three keys have bucket 4, and each add goes in front of the chain.
    EXPECT_EQ(bucket_items(list, 4), (std::vector<intptr_t>{3, 2, 1})) << "newest at the head";
    // This order takes a node out of the middle of the chain first, then the tail, then the only
    // one left, so the links are tested in each position.
    const std::string *keys[] = {&abcd, &abc, &abcdefgh};
    for (const std::string *k : keys) {
        void *out = nullptr;
        EXPECT_EQ(op(list, LM_FIND, *k, nullptr, &out), 1) << *k;
        EXPECT_EQ(op(list, LM_DELETE, *k), 1) << *k;
        // The marker 99 tells an untouched out from one set to null.
        out = item(99);
        EXPECT_EQ(op(list, LM_FIND, *k, nullptr, &out), LM_NOT_FOUND) << *k;
        EXPECT_EQ(num(out), 99) << "an absent key leaves out data alone";
        // A delete by an absent key is 34 while the table holds items; on an
        // empty table any delete is a caller's error (ProgrammingErrors).
        if (list->info->item_count > 0) {
            EXPECT_EQ(op(list, LM_DELETE, *k), LM_NOT_FOUND) << *k;
        }
    }
    EXPECT_EQ(list->info->item_count, 0);
}

// A second add of the same key is not refused and does not replace the first. Each delete by key
// takes away one entry, the newest, and uncovers the older one.
TEST_F(HashTable, AKeyAddedTwiceIsFoundNewestFirst) {
    lm_list *list = table(LM_HASH_CHAINED, 10);
    ASSERT_EQ(op(list, LM_ADD, abc, item(1)), 1);
    ASSERT_EQ(op(list, LM_ADD, abc, item(2)), 1);
    void *out = nullptr;
    ASSERT_EQ(op(list, LM_FIND, abc, nullptr, &out), 1);
    EXPECT_EQ(num(out), 2);
    ASSERT_EQ(op(list, LM_DELETE, abc), 1);
    ASSERT_EQ(op(list, LM_FIND, abc, nullptr, &out), 1);
    EXPECT_EQ(num(out), 1);
}

TEST_F(HashTable, DeleteWithoutAKeyRemovesTheCurrentItem) {
    lm_list *list = table(LM_HASH_CHAINED, 10);
    ASSERT_EQ(op(list, LM_ADD, abc, item(1)), 1);
    ASSERT_EQ(op(list, LM_ADD, abcd, item(2)), 1);
    ASSERT_EQ(op(list, LM_ADD, abcdefgh, item(3)), 1);  // chain 3, 2, 1
    void *out = nullptr;
    // The find asks for no data; it is there to make abcd, the middle of the chain, the current
    // item.
    ASSERT_EQ(op(list, LM_FIND, abcd), 1);
    ASSERT_EQ(lm_list_op(list, LM_DELETE, nullptr, KEL_UNUSED, nullptr, &out), 1);
    EXPECT_EQ(num(out), 3) << "to its predecessor in the chain";
    EXPECT_EQ(bucket_items(list, 4), (std::vector<intptr_t>{3, 1}));
    ASSERT_EQ(lm_list_op(list, LM_DELETE, nullptr, KEL_UNUSED, nullptr, &out), 1);
    EXPECT_EQ(num(out), 1) << "the head goes: to its successor";
    // Item 1 is the last one, with no neighbour to move to, so both out and the cursor become
    // null.
    ASSERT_EQ(lm_list_op(list, LM_DELETE, nullptr, KEL_UNUSED, nullptr, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(list->cursor, nullptr);
    EXPECT_EQ(bucket_items(list, 4), std::vector<intptr_t>{});
}

// The first probe is bucket plus step, modulo the size. For abc that is 4 + 2 = 6; abcdefgh also
// lands on 6, finds it taken and goes into slot 7.
TEST_F(HashTable, OpenAddressingProbesPastEmptiedSlots) {
    lm_list *list = table(LM_HASH_OPEN, 10);
    ASSERT_EQ(op(list, LM_ADD, abc, item(1)), 1);
    ASSERT_EQ(op(list, LM_ADD, abcdefgh, item(3)), 1);
    EXPECT_EQ(slot(list, 6)->state, LM_STORED);
    EXPECT_EQ(num(slot(list, 6)->data), 1);
    EXPECT_EQ(num(slot(list, 7)->data), 3);
    void *out = item(99);
    ASSERT_EQ(op(list, LM_DELETE, abc, nullptr, &out), 1);
    EXPECT_EQ(out, nullptr) << "the cursor stays on the emptied slot";
    // An emptied slot has its own state because a search must go on past it. Were slot 6 to look
    // unused, the search for abcdefgh would end there and never reach slot 7.
    EXPECT_EQ(slot(list, 6)->state, LM_EMPTIED);
    ASSERT_EQ(op(list, LM_FIND, abcdefgh, nullptr, &out), 1);
    EXPECT_EQ(num(out), 3);
    EXPECT_EQ(op(list, LM_FIND, abc), LM_NOT_FOUND);
}

TEST_F(HashTable, AFullOpenTableRefusesAddsUntilADelete) {
    lm_list *list = table(LM_HASH_OPEN, 3);
    const std::string keys[] = {"k1", "k2", "k3", "k4"};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(op(list, LM_ADD, keys[i], item(i + 1)), 1);
    // Taken after the table is full, so the comparison below covers the refused add and the one
    // that goes into the emptied slot.
    const int64_t allocs = heap_.allocs;
    // A full table answers 0, not the -1 of a failed allocation, and the item count stays as it
    // was.
    EXPECT_EQ(op(list, LM_ADD, keys[3], item(4)), 0);
    EXPECT_EQ(list->info->item_count, 3);
    ASSERT_EQ(op(list, LM_DELETE, keys[1]), 1);
    ASSERT_EQ(op(list, LM_ADD, keys[3], item(4)), 1);
    EXPECT_EQ(heap_.allocs, allocs) << "open-addressing adds allocate nothing";
    void *out = nullptr;
    for (int i : {0, 2, 3}) {
        ASSERT_EQ(op(list, LM_FIND, keys[i], nullptr, &out), 1) << i;
        EXPECT_EQ(num(out), i + 1);
    }
}

TEST_F(HashTable, APrefixOfAStoredKeyIsNotFound) {
    for (int32_t type : {LM_HASH_CHAINED, LM_HASH_OPEN}) {
        lm_list *list = table(type, 10);
        ASSERT_EQ(op(list, LM_ADD, abcdefgh, item(1)), 1);
        // In the chained table abcd falls into the same bucket as the stored key, so the bucket
        // alone cannot tell them apart.
        EXPECT_EQ(op(list, LM_FIND, abcd), LM_NOT_FOUND) << type;
        EXPECT_EQ(lm_list_op(list, LM_FIND, const_cast<char *>(abcdefgh.data()), 7, nullptr, nullptr),
                  LM_NOT_FOUND)
            << type;
        // A measured key is the same key.
        EXPECT_EQ(lm_list_op(list, LM_FIND, const_cast<char *>("abcdefgh"), KEL_NULLTERM, nullptr, nullptr), 1)
            << type;
        // The list still holds its item, so it is dropped with LM_DROP_FORCE.
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    }
}

TEST_F(HashTable, ReplaceFindsByKeyAndNeedsACurrentItem) {
    for (int32_t type : {LM_HASH_CHAINED, LM_HASH_OPEN}) {
        lm_list *list = table(type, 10);
        void *out = item(99);
        // With no key and no current item a replace answers 0, whereas a key that is not there
        // gives LM_NOT_FOUND. Both leave out as it was.
        EXPECT_EQ(lm_list_op(list, LM_REPLACE, nullptr, KEL_UNUSED, item(5), &out), 0) << type;
        EXPECT_EQ(num(out), 99);
        ASSERT_EQ(op(list, LM_ADD, abc, item(1)), 1);
        ASSERT_EQ(op(list, LM_ADD, abcd, item(2)), 1);
        EXPECT_EQ(op(list, LM_REPLACE, abcdefgh, item(5), &out), LM_NOT_FOUND) << type;
        EXPECT_EQ(num(out), 99);
        ASSERT_EQ(op(list, LM_REPLACE, abc, item(5), &out), 1) << type;
        // After a replace, out holds the new item and not the one it displaced.
        EXPECT_EQ(num(out), 5);
        ASSERT_EQ(op(list, LM_FIND, abc, nullptr, &out), 1);
        EXPECT_EQ(num(out), 5);
        ASSERT_EQ(op(list, LM_DELETE, abc), 1);
        ASSERT_EQ(op(list, LM_DELETE, abcd), 1);
        // The last delete left no current item (chained) or the cursor on an
        // emptied slot (open): nothing to replace.
        EXPECT_EQ(lm_list_op(list, LM_REPLACE, nullptr, KEL_UNUSED, item(6), nullptr), 0) << type;
        EXPECT_EQ(list->info->item_count, 0);
        // Both items are deleted by now, so the drop needs no force.
        EXPECT_EQ(lm_list_drop(list, KEL_UNUSED), 1);
    }
}

// An item function receives only the item, so the calls are gathered in a global, which a test has
// to clear before its walk.
std::vector<intptr_t> g_calls;
int32_t record(void *p) {
    g_calls.push_back(num(p));
    return 1;
}
// Prints through the debug output, so the text lands in the same capture as the headings of the
// walk. It is called for keys as well as data, and both must end in a NUL; the fixture's keys do,
// being std::string data.
int32_t print_text(void *p) {
    keln_debug_print("%s,", static_cast<const char *>(p));
    return 1;
}

TEST_F(HashTable, ApplyVisitsEveryItemOnce) {
    lm_list *list = table(LM_HASH_OPEN, 10);
    ASSERT_EQ(op(list, LM_ADD, abc, item(1)), 1);
    ASSERT_EQ(op(list, LM_ADD, abcd, item(2)), 1);
    ASSERT_EQ(op(list, LM_ADD, abcdefgh, item(3)), 1);
    ASSERT_EQ(op(list, LM_DELETE, abcd), 1);
    g_calls.clear();
    lm_item_fn fn = record;
    // The data argument is the address of a variable holding the function pointer, not the
    // function itself.
    EXPECT_EQ(lm_list_op(list, LM_APPLY, nullptr, KEL_UNUSED, &fn, nullptr), 1);
    // Item 2 sat in slot 3 and is gone; items 1 and 3 are in slots 6 and 7.
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{1, 3})) << "slot order, emptied slots left out";
}

TEST_F(HashTable, PrintAllWritesEachTableKindsLayout) {
    // In a chained table of size 2 both keys have even hashes and share bucket 0, so bucket 1 is
    // printed as empty. Within the chain abcd comes first because it was added last.
    struct {
        int32_t type;
        uint32_t size;
        int keys;  // 0, or 2 for abc and abcd
        const char *expected;
    } const cases[] = {
        {LM_HASH_CHAINED, 2, 0, "\n***Chain empty***\n\n***Chain empty***\n"},          // 1
        {LM_HASH_CHAINED, 2, 2, "\nKeys:\nabcd,abc,\nData:\nD2,D1,\n\n***Chain empty***\n"},  // 2
        {LM_HASH_OPEN, 10, 0, "Keys:\n\nData:\n\n"},                                    // 3
        {LM_HASH_OPEN, 10, 2, "Keys:\nabcd,abc,\nData:\nD2,D1,\n"},                     // 4 slots 3 and 6
    };
    char d1[] = "D1", d2[] = "D2";
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        lm_list *list = table(c.type, c.size);
        if (c.keys > 0) {
            ASSERT_EQ(op(list, LM_ADD, abc, d1), 1);
            ASSERT_EQ(op(list, LM_ADD, abcd, d2), 1);
        }
        EXPECT_EQ(lm_list_op(list, LM_PRINT_ALL, nullptr, KEL_UNUSED, nullptr, nullptr), 0) << "no print function";
        lm_item_fn fn = print_text;
        ASSERT_EQ(lm_list_prop(list, LM_SET, LM_PROP_PRINT_FN, &fn, 8, nullptr), 1);
        // Capturing starts only now, after the refused call, so the text compared is that of the
        // second call alone.
        kel_test::DebugCapture debug;
        EXPECT_EQ(lm_list_op(list, LM_PRINT_ALL, nullptr, KEL_UNUSED, nullptr, nullptr), 1) << n;
        EXPECT_EQ(debug.text(), c.expected) << n;
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    }
}

// An item function that prints the item and gives 0 (stop) at `g_stop_at`.
const char *g_stop_at = nullptr;
// The text is printed before it is compared, so the item that stops the walk still appears in the
// output. g_stop_at must point at a text before any call, since a std::string cannot be compared
// with a null pointer.
int32_t print_until(void *p) {
    const char *text = static_cast<const char *>(p);
    keln_debug_print("%s,", text);
    return std::string(text) == g_stop_at ? 0 : 1;
}

// A call that gives 0 ends the pass it is in: a chained table still runs the
// data pass of that bucket and stops after it, an open table still runs its
// data pass; an apply stops at once.  The walk answers 0 either way.
TEST_F(HashTable, AnItemFunctionThatGivesZeroStopsTheWalk) {
    struct {
        int32_t type;
        uint32_t size;
        int32_t op;
        const char *stop_at;
        const char *expected;
    } const cases[] = {
        {LM_HASH_CHAINED, 2, LM_PRINT_ALL, "abc", "\nKeys:\nabcd,abc,\nData:\nD2,D1,\n"},  // 1 bucket 1 never shown
        {LM_HASH_CHAINED, 2, LM_PRINT_ALL, "D2", "\nKeys:\nabcd,abc,\nData:\nD2,\n"},      // 2
        {LM_HASH_OPEN, 10, LM_PRINT_ALL, "abcd", "Keys:\nabcd,\nData:\nD2,D1,\n"},          // 3
        {LM_HASH_OPEN, 10, LM_PRINT_ALL, "D2", "Keys:\nabcd,abc,\nData:\nD2,\n"},           // 4
        {LM_HASH_CHAINED, 2, LM_APPLY, "D2", "D2,"},                                           // 5
        {LM_HASH_OPEN, 10, LM_APPLY, "D2", "D2,"},                                             // 6
    };
    char d1[] = "D1", d2[] = "D2";
    int n = 0;
    for (const auto &c : cases) {
        ++n;
        lm_list *list = table(c.type, c.size);
        ASSERT_EQ(op(list, LM_ADD, abc, d1), 1);
        ASSERT_EQ(op(list, LM_ADD, abcd, d2), 1);
        lm_item_fn fn = print_until;
        ASSERT_EQ(lm_list_prop(list, LM_SET, LM_PROP_PRINT_FN, &fn, 8, nullptr), 1);
        g_stop_at = c.stop_at;
        kel_test::DebugCapture debug;
        // An apply takes its function from the data argument, while a print uses the one stored as
        // a property and gets null here.
        EXPECT_EQ(lm_list_op(list, c.op, nullptr, KEL_UNUSED, c.op == LM_APPLY ? &fn : nullptr, nullptr), 0) << n;
        EXPECT_EQ(debug.text(), c.expected) << n;
        // Stopping a walk early must not cost the list any items.
        EXPECT_EQ(list->info->item_count, 2) << n;
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    }
}

TEST_F(HashTable, PrintLooksTheKeyUpFirst) {
    for (int32_t type : {LM_HASH_CHAINED, LM_HASH_OPEN}) {
        lm_list *list = table(type, 10);
        lm_item_fn fn = print_text;
        ASSERT_EQ(lm_list_prop(list, LM_SET, LM_PROP_PRINT_FN, &fn, 8, nullptr), 1);
        char d1[] = "D1";
        kel_test::DebugCapture debug;
        // With no key and no current item, printing succeeds and writes NULL on a line of its own.
        // The absent key further down adds nothing to the output.
        EXPECT_EQ(lm_list_op(list, LM_PRINT, nullptr, KEL_UNUSED, nullptr, nullptr), 1);
        ASSERT_EQ(op(list, LM_ADD, abc, d1), 1);
        EXPECT_EQ(op(list, LM_PRINT, abcd), LM_NOT_FOUND);
        EXPECT_EQ(op(list, LM_PRINT, abc), 1);
        EXPECT_EQ(debug.text(), "\nNULL\nD1,") << type;
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    }
}

TEST_F(HashTable, AChainedAddWithoutMemoryChangesNothing) {
    lm_list *list = table(LM_HASH_CHAINED, 10);
    ASSERT_EQ(op(list, LM_ADD, abc, item(1)), 1);
    // Only the next allocation fails, which is the one the add needs; later ones work again.
    heap_.fail_at = 1;
    void *out = item(99);
    EXPECT_EQ(op(list, LM_ADD, abcd, item(2), &out), -1);
    EXPECT_EQ(num(out), 99);
    EXPECT_EQ(list->info->item_count, 1);
    // The refused key belongs to this same bucket 4, so a node linked in before the failure would
    // be seen here.
    EXPECT_EQ(bucket_items(list, 4), (std::vector<intptr_t>{1}));
    EXPECT_EQ(op(list, LM_FIND, abcd), LM_NOT_FOUND);
}

TEST_F(HashTable, ProgrammingErrors) {
    for (int32_t type : {LM_HASH_CHAINED, LM_HASH_OPEN}) {
        lm_list *list = table(type, 10);
        // A new list has no current item, so a delete without a key has nothing to remove and
        // stops the program instead of returning a code.
        EXPECT_DEATH(lm_list_op(list, LM_DELETE, nullptr, KEL_UNUSED, nullptr, nullptr),
                     "assertion failed, file 'generic\\\\src\\\\lmhash'");
        // By key: an empty chained table is a caller's error; an open table
        // only needs the key to be found.
        if (type == LM_HASH_CHAINED) {
            EXPECT_DEATH(op(list, LM_DELETE, abc), "assertion failed, file 'generic\\\\src\\\\lmhash'");
        } else {
            EXPECT_EQ(op(list, LM_DELETE, abc), LM_NOT_FOUND);
        }
        // With an item stored, the deaths below are due to the operation or the length and not to
        // an empty table.
        ASSERT_EQ(op(list, LM_ADD, abc, item(1)), 1);
        // Neither table kind accepts these operations, so the order of its items can be seen only
        // through a walk.
        for (int32_t bad : {LM_NEXT, LM_PREVIOUS, LM_FIRST, LM_LAST, 19, 32})
            EXPECT_DEATH(lm_list_op(list, bad, nullptr, KEL_UNUSED, nullptr, nullptr), "assertion failed") << bad;
        EXPECT_DEATH(lm_list_op(list, LM_FIND, const_cast<char *>("abc"), -2, nullptr, nullptr), "assertion failed");
        // The deaths happened in child processes, so the list here still holds its item and can be
        // dropped as usual.
        EXPECT_EQ(lm_list_drop(list, LM_DROP_FORCE), 1);
    }
}

}  // namespace
