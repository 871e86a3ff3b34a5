// The locale cache primitives (entry allocation, freeing, copying, look-up
// by name, dropping the cache) and the character attributes of a data
// format's text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kel_charattr.h"
#include "kel_context.h"
#include "kel_datafmt.h"
#include "kel_intl.h"
#include "tbxintl.h"

namespace {

// Loaded objects the entries point to: never freed by the cache, so they
// live on the stack here (freeing one would be caught by the sanitizers).
struct Objects {
    kel_chardesc_node charset{};
    // Only the addresses of these ints are stored in entries and compared. Their contents are not
    // read, so a cast to the real node type is enough.
    int sortorder = 0, messages = 0, datetime = 0, numeric = 0, monetary = 0;
};

// The names come from keln_malloc because the cache releases them itself when an entry is freed.
// The extra byte holds the terminator, so "en" takes three bytes.
char *dup_name(const std::string &s) {
    auto *p = static_cast<char *>(keln_malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A cache built through the primitives, newest entry first.
class Cache {
public:
    // The primitives reach the cache through ctx.intl_globals, so the link is set before a test
    // can push or look up anything. BrokenArgumentsStopTheProcess shows what happens without it.
    Cache() { ctx.intl_globals = &globals; }
    // The drop also runs when an ASSERT leaves a test early. It accepts an empty cache, so a test
    // that has already dropped its entries can still end here.
    ~Cache() { kel_intl_loccache_drop(&ctx); }
    // A copy would hold a context pointing at the other object's globals and a second pointer to
    // the same entries, which would then be freed twice.
    Cache(const Cache &) = delete;
    Cache &operator=(const Cache &) = delete;

    // Pushes an entry with every name present (a null locale name makes a
    // derived entry).
    kel_intl_entry *push(const char *locale) {
        kel_intl_entry *e = nullptr;
        // EXPECT is used because ASSERT returns without a value and cannot be used in a function
        // that returns a pointer.
        EXPECT_EQ(kel__intl_entry_alloc(&ctx, &e), 1);
        // With a null name both fields keep the zeros from the allocation, a null pointer and
        // length 0, and that is what marks a derived entry.
        if (locale != nullptr) set(&e->locale_name, &e->locale_name_len, locale);
        set(&e->charset_name, &e->charset_name_len, "utf8");
        set(&e->sortorder_name, &e->sortorder_name_len, "binary");
        set(&e->language_name, &e->language_name_len, "us_english");
        set(&e->time_name, &e->time_name_len, "us_time");
        set(&e->numeric_name, &e->numeric_name_len, "us_num");
        set(&e->monetary_name, &e->monetary_name_len, "us_mon");
        e->charset = &obj.charset;
        e->sortorder = reinterpret_cast<kel_sortorder_node *>(&obj.sortorder);
        e->messages = reinterpret_cast<kel_msg_node *>(&obj.messages);
        e->datetime = reinterpret_cast<kel_dtloc *>(&obj.datetime);
        e->numeric = &obj.numeric;
        e->monetary = &obj.monetary;
        // Linking at the head makes the newest entry the first one a search meets. FindByName
        // relies on this for its two "fr" entries.
        e->next = globals.cache;
        globals.cache = e;
        return e;
    }
    // The length leaves out the terminator: "utf8" is stored as five bytes with length 4. The name
    // must still be null, since an earlier one would be lost.
    static void set(char **name, int32_t *len, const std::string &s) {
        *name = dup_name(s);
        *len = int32_t(s.size());
    }

    kel_intl_globals globals{};
    kel_context ctx{};
    Objects obj;
};

TEST(IntlEntry, AllocGivesAZeroEntry) {
    kel_context ctx{};
    // The pointer starts out non-null, so the checks show that the call itself writes it: a new
    // entry on success, and null on failure further down.
    kel_intl_entry *e = reinterpret_cast<kel_intl_entry *>(&ctx);
    ASSERT_EQ(kel__intl_entry_alloc(&ctx, &e), 1);
    const kel_intl_entry zero{};
    // The comparison covers the raw bytes of the whole struct, so a field added later is checked
    // as well.
    EXPECT_EQ(std::memcmp(e, &zero, sizeof zero), 0);
    kel__intl_entry_free(&ctx, e);

    e = reinterpret_cast<kel_intl_entry *>(&ctx);
    // An argument of 1 makes the next allocation fail, and 0 switches the fault off again. It must
    // be off before unrelated code allocates.
    intl_fault_fail_nth(1);
    EXPECT_EQ(kel__intl_entry_alloc(&ctx, &e), -1);
    intl_fault_fail_nth(0);
    EXPECT_EQ(e, nullptr);
}

TEST(IntlCache, FindByName) {
    Cache c;
    kel_intl_entry *en_us = c.push("en_US.UTF-8");
    kel_intl_entry *en = c.push("en");
    kel_intl_entry *fr_old = c.push("fr");
    // The chain now runs fr_new, derived, fr_old, en, en_us. A search for either English name has
    // to step over the entry whose locale name is null.
    c.push(nullptr);  // derived
    kel_intl_entry *fr_new = c.push("fr");

    const struct {
        std::string name;
        int32_t len;  // -1: the name's size
        kel_intl_entry *expected;
    } cases[] = {
        {"en", -1, en},
        {"en_US.UTF-8", -1, en_us},
        {"en_US", -1, nullptr},           // a proper prefix of a cached name
        {"en_US.UTF-8.x", -1, nullptr},   // a cached name is a prefix of it
        {"e", -1, nullptr},
        {"EN", -1, nullptr},              // exact case
        {"fr", -1, fr_new},               // the newest of a name
        {"", -1, nullptr},                // never the derived entry
        {"en_US.UTF-8", 2, en},           // only the given length counts
        {std::string("en\0x", 4), -1, nullptr},
        {"de", -1, nullptr},
    };
    for (const auto &k : cases) {
        // A given length cuts the name short: "en_US.UTF-8" with 2 is a search for "en". The four
        // bytes of "en\0x" must not match "en", although a comparison that stops at the terminator
        // would accept them.
        const int32_t len = k.len < 0 ? int32_t(k.name.size()) : k.len;
        EXPECT_EQ(kel__intl_cache_find(&c.ctx, k.name.data(), len), k.expected) << k.name << "/" << len;
    }
    // The two entries must differ, or the "fr" case above could not tell the newest from the older
    // one.
    EXPECT_NE(fr_old, fr_new);
}

TEST(IntlCache, FindInAnEmptyCache) {
    Cache c;
    EXPECT_EQ(kel__intl_cache_find(&c.ctx, "en", 2), nullptr);
    // With length 0 there is neither a name nor an entry to compare, and the answer is still a
    // plain null.
    EXPECT_EQ(kel__intl_cache_find(&c.ctx, "", 0), nullptr);
}

TEST(IntlCache, CopyTakesFourPartsAsFreshNames) {
    Cache c;
    const kel_intl_entry *src = c.push("en_US.UTF-8");
    kel_intl_entry dst;
    // The fill puts a non-zero value in every field, so one that the copy neither sets nor clears
    // shows up in the null and zero checks below.
    std::memset(&dst, 0xA5, sizeof dst);  // copy zero-fills first
    ASSERT_EQ(kel__intl_entry_copy(src, &dst), 1);

    const struct {
        const char *what;
        const char *from, *to;
        int32_t from_len, to_len;
    } names[] = {
        {"locale", src->locale_name, dst.locale_name, src->locale_name_len, dst.locale_name_len},
        {"charset", src->charset_name, dst.charset_name, src->charset_name_len, dst.charset_name_len},
        {"language", src->language_name, dst.language_name, src->language_name_len, dst.language_name_len},
        {"sortorder", src->sortorder_name, dst.sortorder_name, src->sortorder_name_len, dst.sortorder_name_len},
    };
    for (const auto &n : names) {
        ASSERT_NE(n.to, nullptr) << n.what;
        // Both entries own their names, so a shared pointer would be freed twice. The loaded
        // objects below are the opposite: they are shared by address.
        EXPECT_NE(n.to, n.from) << n.what;
        EXPECT_STREQ(n.to, n.from) << n.what;
        EXPECT_EQ(n.to_len, n.from_len) << n.what;
    }
    EXPECT_EQ(dst.charset, src->charset);
    EXPECT_EQ(dst.messages, src->messages);
    EXPECT_EQ(dst.sortorder, src->sortorder);
    // No time, numeric or monetary part, and not linked anywhere.
    EXPECT_EQ(dst.time_name, nullptr);
    EXPECT_EQ(dst.time_name_len, 0);
    EXPECT_EQ(dst.datetime, nullptr);
    EXPECT_EQ(dst.numeric_name, nullptr);
    EXPECT_EQ(dst.numeric, nullptr);
    EXPECT_EQ(dst.monetary_name, nullptr);
    EXPECT_EQ(dst.monetary, nullptr);
    EXPECT_EQ(dst.next, nullptr);

    // dst is on the stack, so it cannot go through kel__intl_entry_free. The four copied names are
    // the only blocks it owns and are released one by one.
    for (char *p : {dst.locale_name, dst.charset_name, dst.language_name, dst.sortorder_name}) keln_free(p);
}

TEST(IntlCache, CopyOfADerivedEntryHasNoLocaleName) {
    Cache c;
    const kel_intl_entry *src = c.push(nullptr);
    kel_intl_entry *dst = nullptr;
    // This destination is allocated, unlike the stack one in the test before, so
    // kel__intl_entry_free can release the entry and its names together.
    ASSERT_EQ(kel__intl_entry_alloc(&c.ctx, &dst), 1);
    ASSERT_EQ(kel__intl_entry_copy(src, dst), 1);
    EXPECT_EQ(dst->locale_name, nullptr);
    EXPECT_EQ(dst->locale_name_len, 0);
    EXPECT_STREQ(dst->charset_name, "utf8");
    kel__intl_entry_free(&c.ctx, dst);
}

// Each of the four name copies failing in turn: -1, the names copied so far
// are in the destination and free with it (the sanitizers check the rest).
TEST(IntlCache, CopyWithEachAllocationFailing) {
    Cache c;
    const kel_intl_entry *src = c.push("en");
    for (int32_t nth = 1; nth <= 4; ++nth) {
        kel_intl_entry *dst = nullptr;
        ASSERT_EQ(kel__intl_entry_alloc(&c.ctx, &dst), 1);
        // The fault is armed after the destination has been allocated, because that allocation
        // would otherwise be counted as the first one.
        intl_fault_fail_nth(nth);
        EXPECT_EQ(kel__intl_entry_copy(src, dst), -1) << nth;
        intl_fault_fail_nth(0);
        const char *copied[] = {dst->locale_name, dst->charset_name, dst->language_name, dst->sortorder_name};
        // The array lists the names in the order they are copied. With nth = 3 the locale and
        // charset names are present, and the language and sort-order names are still null.
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(copied[i] != nullptr, i < nth - 1) << nth << " name " << i;
        kel__intl_entry_free(&c.ctx, dst);
    }
}

TEST(IntlCache, DropFreesEntriesOnly) {
    Cache c;
    kel_intl_loccache_drop(&c.ctx);  // empty: nothing to do
    EXPECT_EQ(c.globals.cache, nullptr);

    kel_chardesc_node loaded{};
    // The description is a stack object, so a drop that tried to free it would fail, and the head
    // pointer must come through unchanged.
    c.globals.charsets = &loaded;
    c.push("en");
    c.push(nullptr);
    c.push("fr");
    kel_intl_loccache_drop(&c.ctx);
    EXPECT_EQ(c.globals.cache, nullptr);
    EXPECT_EQ(c.globals.charsets, &loaded);
    EXPECT_EQ(kel__intl_cache_find(&c.ctx, "en", 2), nullptr);
}

TEST(IntlCache, BrokenArgumentsStopTheProcess) {
    // This context has no intl_globals, which each of the four calls below needs.
    kel_context bare{};
    EXPECT_DEATH(kel__intl_entry_alloc(&bare, nullptr), "kel_intl");
    EXPECT_DEATH(kel__intl_entry_free(&bare, nullptr), "kel_intl");
    EXPECT_DEATH(kel__intl_cache_find(&bare, "en", 2), "kel_intl");
    EXPECT_DEATH(kel_intl_loccache_drop(&bare), "kel_intl");
    kel_intl_entry src{}, dst{};
    char empty[] = "";
    src.charset_name = empty;  // present but empty
    EXPECT_DEATH(kel__intl_entry_copy(&src, &dst), "kel_intl");
    // Death-test statements run in a child process, so dst is still all zero here. Its
    // character-set name is null, where the case above has an empty one.
    EXPECT_DEATH(kel__intl_entry_copy(&dst, &dst), "kel_intl");
}

// ---- character attributes of a format's text ---------------------------------

TEST(IntlCharattr, FormatLocaleThenDefaultThenBuiltIn) {
    kel_char_attrib a{}, b{};
    kel_chardesc_node node_a{}, node_b{};
    node_a.attrib = &a;
    node_b.attrib = &b;
    kel_intl_entry entry_a{}, entry_b{};
    entry_a.charset = &node_a;
    entry_b.charset = &node_b;
    kel_locale loc_a{}, loc_b{};
    loc_a.ctype = &entry_a;
    loc_b.ctype = &entry_b;
    kel_context ctx{};
    // The default locale leads to b and the format's own to a, so the address returned tells which
    // source was used.
    ctx.default_locale = &loc_b;

    kel_datafmt named{}, unnamed{};
    named.locale = &loc_a;
    EXPECT_EQ(kel_intl_charattr(&ctx, &named), &a);
    // A format with its own locale needs no context at all.
    EXPECT_EQ(kel_intl_charattr(nullptr, &named), &a);
    EXPECT_EQ(kel_intl_charattr(&ctx, &unnamed), &b);
    EXPECT_EQ(kel_intl_charattr(&ctx, nullptr), &b);
    EXPECT_EQ(kel_intl_charattr(nullptr, &unnamed), kel_get_charattrib());
    EXPECT_EQ(kel_intl_charattr(nullptr, nullptr), kel_get_charattrib());

    // Only the ctype slot is read.
    kel_locale other = loc_a;
    other.ctype = &entry_b;
    // The other five slots lead to a, so reading one of them in place of ctype would return a.
    other.collate = other.message = other.monetary = other.numeric = other.time = &entry_a;
    named.locale = &other;
    EXPECT_EQ(kel_intl_charattr(&ctx, &named), &b);
}

TEST(IntlCharattr, MissingLocaleOrEntryStopsTheProcess) {
    kel_locale empty{};
    kel_datafmt fmt{};
    fmt.locale = &empty;
    EXPECT_DEATH(kel_intl_charattr(nullptr, &fmt), "kel_intl");
    kel_context ctx{};
    // A context that is present but has no default locale does not fall back to the built-in
    // descriptor; only a null context does.
    EXPECT_DEATH(kel_intl_charattr(&ctx, nullptr), "kel_intl");
    ctx.default_locale = &empty;
    EXPECT_DEATH(kel_intl_charattr(&ctx, nullptr), "kel_intl");
}

}  // namespace
