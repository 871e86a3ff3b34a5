// Locale objects: making them from the default locale, the context's list,
// dropping one, all, or one that is not on the list, validation, copying,
// and the list under several threads of one context.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "kel_context.h"
#include "kel_intl.h"
#include "kel_locale.h"
#include "kel_thread.h"
#include "tbxintl.h"

namespace {

// A context with localisation globals, their mutex and a caller-made
// default locale whose slots point to six distinct entries.
class Ctx {
public:
    Ctx() {
        EXPECT_EQ(keln_create_mutex(&globals.mutex), 1);
        ctx.intl_globals = &globals;
        set_default(0);
        ctx.default_locale = &first_default;
    }
    ~Ctx() {
        keln_loc_drop_all(&ctx);
        keln_delete_mutex(globals.mutex);
    }
    Ctx(const Ctx &) = delete;
    Ctx &operator=(const Ctx &) = delete;

    // Points the caller's default locale at entries[base .. base + 5].
    void set_default(size_t base) {
        kel_intl_entry **slots[] = {&first_default.collate, &first_default.ctype, &first_default.message,
                                    &first_default.monetary, &first_default.numeric, &first_default.time};
        for (size_t i = 0; i < 6; ++i) *slots[i] = &entries[base + i];
    }
    std::vector<kel_locale *> list() const {
        std::vector<kel_locale *> out;
        for (kel_locale *l = globals.locales; l != nullptr; l = l->next) out.push_back(l);
        return out;
    }
    kel_locale *alloc() {
        kel_locale *loc = nullptr;
        EXPECT_EQ(keln_loc_alloc(&ctx, &loc), 1);
        return loc;
    }

    std::array<kel_intl_entry, 12> entries{};
    kel_locale first_default{};
    kel_intl_globals globals{};
    kel_context ctx{};
};

bool same_slots(const kel_locale *a, const kel_locale *b) {
    return a->collate == b->collate && a->ctype == b->ctype && a->message == b->message &&
           a->monetary == b->monetary && a->numeric == b->numeric && a->time == b->time;
}

TEST(LocaleObject, AllocCopiesTheDefaultAsItIsNow) {
    Ctx c;
    kel_locale *a = c.alloc();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(same_slots(a, &c.first_default));
    EXPECT_EQ(a->owner, &c.ctx);
    EXPECT_EQ(c.list(), std::vector<kel_locale *>{a});

    c.set_default(6);  // a later change of the default does not reach a
    EXPECT_EQ(a->collate, &c.entries[0]);
    EXPECT_EQ(a->time, &c.entries[5]);

    kel_locale *b = c.alloc();
    EXPECT_EQ(b->collate, &c.entries[6]);
    EXPECT_EQ(c.list(), (std::vector<kel_locale *>{b, a}));  // newest first
    EXPECT_EQ(keln_loc_validate(&c.ctx, a), 1);
    EXPECT_EQ(keln_loc_validate(&c.ctx, b), 1);
}

TEST(LocaleObject, AllocWithoutMemory) {
    Ctx c;
    kel_locale *a = c.alloc();
    kel_locale *loc = a;
    intl_fault_fail_nth(1);
    EXPECT_EQ(keln_loc_alloc(&c.ctx, &loc), -1);
    intl_fault_fail_nth(0);
    EXPECT_EQ(loc, nullptr);
    EXPECT_EQ(c.list(), std::vector<kel_locale *>{a});
}

TEST(LocaleObject, DropUnlinksFromAnyPlace) {
    // Which of three objects (0 newest) is dropped, and what remains.
    const struct {
        int drop;
        std::array<int, 2> left;
    } cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    for (const auto &k : cases) {
        Ctx c;
        kel_locale *oldest = c.alloc(), *middle = c.alloc(), *newest = c.alloc();
        kel_locale *objs[] = {newest, middle, oldest};
        EXPECT_EQ(keln_loc_drop(&c.ctx, objs[k.drop]), 1);
        EXPECT_EQ(c.list(), (std::vector<kel_locale *>{objs[k.left[0]], objs[k.left[1]]})) << k.drop;
        EXPECT_EQ(c.ctx.default_locale, &c.first_default) << "another object leaves the default";
    }
}

TEST(LocaleObject, DroppingTheDefaultClearsIt) {
    Ctx c;
    kel_locale *a = c.alloc();
    kel_locale *b = c.alloc();
    c.ctx.default_locale = a;
    EXPECT_EQ(keln_loc_drop(&c.ctx, b), 1);
    EXPECT_EQ(c.ctx.default_locale, a);
    EXPECT_EQ(keln_loc_drop(&c.ctx, a), 1);
    EXPECT_EQ(c.ctx.default_locale, nullptr);
    EXPECT_TRUE(c.list().empty());
}

// Objects that are not on the list: nothing is unlinked or freed (freeing
// the caller's own or the other context's object would be caught by the
// sanitizers, and the other context's list would break).
TEST(LocaleObject, DropOfAnObjectNotOnTheList) {
    Ctx c, other;
    kel_locale *mine = c.alloc();
    kel_locale *theirs = other.alloc();
    kel_locale callers_own = c.first_default;

    EXPECT_EQ(keln_loc_drop(&c.ctx, theirs), 0);
    EXPECT_EQ(keln_loc_drop(&c.ctx, &callers_own), 0);
    EXPECT_EQ(keln_loc_drop(&c.ctx, &c.first_default), 0);
    EXPECT_EQ(c.ctx.default_locale, &c.first_default);
    EXPECT_EQ(c.list(), std::vector<kel_locale *>{mine});
    EXPECT_EQ(other.list(), std::vector<kel_locale *>{theirs});
    EXPECT_EQ(keln_loc_validate(&other.ctx, theirs), 1);

    EXPECT_EQ(keln_loc_drop(&c.ctx, mine), 1);
    EXPECT_EQ(keln_loc_drop(&c.ctx, &callers_own), 0);  // an empty list
}

TEST(LocaleObject, DropAllEmptiesEverything) {
    Ctx c;
    kel_locale *a = c.alloc();
    c.alloc();
    c.ctx.default_locale = a;
    c.ctx.locale_drop_block = keln_malloc(64);  // freed by the drop
    EXPECT_EQ(keln_loc_drop_all(&c.ctx), 1);
    EXPECT_TRUE(c.list().empty());
    EXPECT_EQ(c.ctx.default_locale, nullptr);
    EXPECT_EQ(c.ctx.locale_drop_block, nullptr);
    EXPECT_EQ(keln_loc_validate(&c.ctx, &c.first_default), 0);

    EXPECT_EQ(keln_loc_drop_all(&c.ctx), 1);  // again, on nothing
}

TEST(LocaleObject, ValidateKnowsOnlyItsOwnList) {
    Ctx c, other;
    EXPECT_EQ(keln_loc_validate(&c.ctx, &c.first_default), 0);  // an empty list
    kel_locale *theirs = other.alloc();
    c.alloc();
    EXPECT_EQ(keln_loc_validate(&c.ctx, theirs), 0);
    EXPECT_EQ(keln_loc_validate(&c.ctx, &c.first_default), 0);
}

TEST(LocaleObject, CopyTakesTheSixSlotsOnly) {
    Ctx c;
    kel_locale *a = c.alloc();
    kel_locale *b = c.alloc();
    kel_locale src = *a;
    src.collate = src.ctype = src.message = &c.entries[11];
    src.owner = nullptr;
    src.next = b;
    EXPECT_EQ(keln_loc_copy(a, &src), 1);
    EXPECT_TRUE(same_slots(a, &src));
    EXPECT_EQ(a->owner, &c.ctx);
    EXPECT_EQ(a->next, nullptr);  // still the oldest
    EXPECT_EQ(c.list(), (std::vector<kel_locale *>{b, a}));

    const kel_locale before = *b;
    EXPECT_EQ(keln_loc_copy(b, b), 1);
    EXPECT_EQ(std::memcmp(&before, b, sizeof before), 0);
}

TEST(LocaleObject, BrokenArgumentsStopTheProcess) {
    Ctx c;
    kel_locale *loc = nullptr;
    kel_context bare{};
    EXPECT_DEATH(keln_loc_alloc(&bare, &loc), "kel_locale");
    c.ctx.default_locale = nullptr;
    EXPECT_DEATH(keln_loc_alloc(&c.ctx, &loc), "kel_locale");
    EXPECT_DEATH(keln_loc_alloc(&c.ctx, nullptr), "kel_locale");
    EXPECT_DEATH(keln_loc_drop(&c.ctx, nullptr), "kel_locale");
    EXPECT_DEATH(keln_loc_drop_all(&bare), "kel_locale");
    EXPECT_DEATH(keln_loc_validate(&c.ctx, nullptr), "kel_locale");
    EXPECT_DEATH(keln_loc_copy(nullptr, &c.first_default), "kel_locale");
}

// Several threads make, check and drop objects of one context at once; the
// list stays whole and ends empty.  Run under the thread sanitizer.
TEST(ThrdLocaleList, ConcurrentAllocValidateDrop) {
    Ctx c;
    constexpr int kThreads = 6, kRounds = 300;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                kel_locale *a = nullptr, *b = nullptr;
                if (keln_loc_alloc(&c.ctx, &a) != 1 || keln_loc_alloc(&c.ctx, &b) != 1) ++failures;
                if (keln_loc_validate(&c.ctx, a) != 1) ++failures;
                if (keln_loc_drop(&c.ctx, a) != 1) ++failures;
                if (keln_loc_validate(&c.ctx, b) != 1) ++failures;
                if (keln_loc_drop(&c.ctx, b) != 1) ++failures;
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(c.list().empty());
}

}  // namespace
