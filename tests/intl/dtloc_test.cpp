// Date-time locale records: the records of every language of the tree
// checked against ICU's locale data they were generated from, each list of
// names one of ICU's forms, sharing per language, the date orders,
// copies and comparisons, keln_intl_set_dtfmt's derived entries, the drop,
// and every allocation failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "intl/dtforms_expect.h"
#include "intl/dtloc_expect.h"
#include "intl/dtloc_session.h"
#include "kel_dtloc.h"
#include "kel_dtnames.h"
#include "kel_intlcat.h"
#include "kel_intload.h"
#include "kel_list.h"
#include "kel_locale.h"
#include "kel_msg.h"
#include "tbxintl.h"

using namespace kel_test;

// dtloc 1.x: every language of the tree, against ICU.
TEST(Dtloc, EveryLanguageMatchesItsSource) {
    for (const DtlocExpect &x : kDtlocExpect) {
        SCOPED_TRACE(x.language);
        DtSession s;
        kel_intl_entry *e = nullptr;
        ASSERT_EQ(s.load(x.locale, &e), 1) << s.path;
        EXPECT_EQ(name(e->language_name, uint32_t(e->language_name_len)), x.language);
        const kel_dtloc *r = e->datetime;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->id, e->messages->language_id);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(name(r->months[i], r->months_len[i]), x.months[i]);
            EXPECT_EQ(name(r->shortmonths[i], r->shortmonths_len[i]), x.shortmonths[i]);
        }
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(name(r->days[i], r->days_len[i]), x.days[(x.firstday - 1 + i) % 7]) << i;
        EXPECT_EQ(r->firstday, x.firstday);
        EXPECT_STREQ(r->dateorder, x.dateorder);
        EXPECT_EQ(r->dateorder_id, kel__dtloc_order_id(x.dateorder));
        EXPECT_EQ(int32_t(r->dtfmt), kel__dtloc_order_style(r->dateorder_id));
        EXPECT_EQ(r->is12hour, x.is12hour);
        EXPECT_EQ(r->set_by_user, 0u);
        EXPECT_EQ(s.chain_size(), 1u);
    }
}

// dtloc 1.5: every locale of the tree's locales.dat has the record of its
// language: a row of the ICU table for each language, and the names loaded
// are that row's.
TEST(Dtloc, EveryLocaleOfTheTreeHasItsLanguagesRecord) {
    DtSession s;
    const std::vector<TreeLocale> locales = tree_locales();
    for (const TreeLocale &l : locales) {
        SCOPED_TRACE(l.name + " " + l.language);
        const DtlocExpect *x = expect_of(l.language);
        ASSERT_NE(x, nullptr);
        kel_intl_entry *e = nullptr;
        ASSERT_EQ(s.load(l.name, &e), 1) << s.path;
        ASSERT_NE(e->datetime, nullptr);
        EXPECT_EQ(e->datetime->id, e->messages->language_id);
        EXPECT_EQ(name(e->datetime->months[0], e->datetime->months_len[0]), x->months[0]);
        EXPECT_EQ(name(e->datetime->days[0], e->datetime->days_len[0]), x->days[x->firstday - 1]);
    }
    EXPECT_GT(locales.size(), 100u);
    EXPECT_EQ(s.chain_size(), std::size(kDtlocExpect));
}

namespace {

using Names = std::vector<std::string>;

template <size_t N>
Names names_of(const char *const (&form)[N]) {
    return Names(std::begin(form), std::end(form));
}

// The form a list of a record should be: the first of forms (widest first)
// whose every name fits room bytes; -1 when none fits whole.
int widest_fitting(const std::vector<Names> &forms, size_t room) {
    for (size_t k = 0; k < forms.size(); ++k)
        if (std::all_of(forms[k].begin(), forms[k].end(), [&](const std::string &n) { return n.size() <= room; }))
            return int(k);
    return -1;
}

// got is whole cut within room: a non-empty start of it that ends on a
// UTF-8 character boundary.
bool is_cut_of(const std::string &got, const std::string &whole, size_t room) {
    return !got.empty() && got.size() <= room && got.size() < whole.size() && whole.compare(0, got.size(), got) == 0 &&
           (static_cast<unsigned char>(whole[got.size()]) & 0xc0) != 0x80;
}

// A list of the record against its forms: the widest form that fits whole,
// or, when none does, the narrowest with each name longer than the room cut.
void expect_one_form(const char *what, const Names &got, const std::vector<Names> &forms, size_t room) {
    SCOPED_TRACE(what);
    const int k = widest_fitting(forms, room);
    if (k >= 0) {
        EXPECT_EQ(got, forms[size_t(k)]) << "not form " << k << ", the widest whose names all fit " << room;
        return;
    }
    const Names &last = forms.back();
    ASSERT_EQ(got.size(), last.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (last[i].size() <= room) EXPECT_EQ(got[i], last[i]) << i;
        else EXPECT_TRUE(is_cut_of(got[i], last[i], room)) << i << ": " << got[i] << " of " << last[i];
    }
}

}  // namespace

// dtloc 1.6: no list of a record mixes forms.  Each list of every language
// is one of ICU's forms, the widest whose every name fits its room in the
// reader's record (months 20 bytes, short months 9, days 30), or, when no
// form fits whole, the narrowest with every name too long cut to whole
// characters within the room.
TEST(Dtloc, EveryListTakesOneForm) {
    constexpr size_t kMonthRoom = 20, kShortMonthRoom = 9, kDayRoom = 30;
    for (const DtformsExpect &x : kDtformsExpect) {
        SCOPED_TRACE(x.language);
        DtSession s;
        kel_intl_entry *e = nullptr;
        ASSERT_EQ(s.load(x.locale, &e), 1) << s.path;
        const kel_dtloc *r = e->datetime;
        ASSERT_NE(r, nullptr);
        Names months, shortmonths, days(7);
        for (int i = 0; i < 12; ++i) {
            months.push_back(name(r->months[i], r->months_len[i]));
            shortmonths.push_back(name(r->shortmonths[i], r->shortmonths_len[i]));
        }
        // The record holds the days from its first day on; the forms Monday first.
        for (uint32_t i = 0; i < 7; ++i) days[(r->firstday - 1 + i) % 7] = name(r->days[i], r->days_len[i]);
        std::vector<Names> month_forms, shortmonth_forms, day_forms;
        for (const auto &f : x.months) month_forms.push_back(names_of(f));
        for (const auto &f : x.shortmonths) shortmonth_forms.push_back(names_of(f));
        for (const auto &f : x.days) day_forms.push_back(names_of(f));
        expect_one_form("months", months, month_forms, kMonthRoom);
        expect_one_form("shortmonths", shortmonths, shortmonth_forms, kShortMonthRoom);
        expect_one_form("days", days, day_forms, kDayRoom);
    }
    EXPECT_EQ(std::size(kDtformsExpect), std::size(kDtlocExpect));
}

// dtloc 2.x: the date order table.
TEST(Dtloc, DateOrders) {
    struct Case {
        const char *order;
        uint32_t id;
        int32_t style;
    } cases[] = {
        {"mdy", 1, 0}, {"dmy", 2, 3}, {"ymd", 3, 11}, {"ydm", 4, 13},
        {"myd", 5, 14}, {"dym", 6, 15}, {"xyz", 1, 0}, {"", 1, 0}, {"md", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(kel__dtloc_order_id(c.order), c.id);
        EXPECT_EQ(kel__dtloc_order_style(c.id), c.style);
    }
    EXPECT_DEATH(kel__dtloc_order_style(0), "kel_dtloc");
    EXPECT_DEATH(kel__dtloc_order_style(7), "kel_dtloc");
}

// dtloc 3.x: one record a language, shared by its locales and read once.
TEST(Dtloc, SharedPerLanguage) {
    DtSession s;
    kel_intl_entry *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    ASSERT_EQ(s.load("us_english", &a), 1);
    ASSERT_EQ(s.load("cp850", &b), 1);
    EXPECT_EQ(a->datetime, b->datetime);
    EXPECT_EQ(s.chain_size(), 1u);
    // Chinese and traditional Chinese are two languages with a record each.
    ASSERT_EQ(s.load("chinese", &c), 1);
    ASSERT_EQ(s.load("tchinese", &d), 1);
    ASSERT_NE(c->datetime, nullptr);
    ASSERT_NE(d->datetime, nullptr);
    EXPECT_NE(c->datetime, a->datetime);
    EXPECT_NE(c->datetime, d->datetime);
    EXPECT_EQ(c->datetime->id, c->messages->language_id);
    EXPECT_EQ(d->datetime->id, d->messages->language_id);
    EXPECT_EQ(s.chain_size(), 3u);
}

// dtloc 4.x: derived entries of other parts keep or reload the record.
TEST(Dtloc, DerivedEntriesHaveTheirLanguagesRecord) {
    DtSession s;
    kel_intl_entry *english = nullptr, *french = nullptr, *d = nullptr;
    ASSERT_EQ(s.load("us_english", &english), 1);
    ASSERT_EQ(s.load("french", &french), 1);
    ASSERT_EQ(keln_intl_load_tbxtypes(&s.ctx, KEL_LC_CHARSET, "cp850", 5, s.path, sizeof s.path, english, &d), 1);
    EXPECT_EQ(d->datetime, english->datetime);
    ASSERT_EQ(keln_intl_load_tbxtypes(&s.ctx, KEL_LC_LANGUAGE, "german", 6, s.path, sizeof s.path, english, &d), 1);
    ASSERT_NE(d->datetime, nullptr);
    EXPECT_STREQ(d->datetime->months[2], "M\303\244rz");
    EXPECT_EQ(s.chain_size(), 3u);
}

// dtloc 5.x: copies and comparisons.
TEST(Dtloc, CopyAndCompare) {
    DtSession s;
    kel_intl_entry *e = nullptr;
    ASSERT_EQ(s.load("german", &e), 1);
    kel_dtloc copy{};
    auto *dst = static_cast<kel_dtloc *>(keln_calloc(1, sizeof(kel_dtloc)));
    ASSERT_EQ(kel__dtloc_copy(e->datetime, dst), 1);
    EXPECT_EQ(kel__dtloc_cmp(e->datetime, dst), 1);  // same identifier
    for (int i = 0; i < 12; ++i) EXPECT_NE(dst->months[i], e->datetime->months[i]);
    EXPECT_EQ(dst->next, nullptr);
    copy = *dst;
    copy.id = nullptr;
    EXPECT_EQ(kel__dtloc_cmp(e->datetime, &copy), 0);  // one identifier only
    kel_dtloc other = copy;
    EXPECT_EQ(kel__dtloc_cmp(&copy, &other), 1);
    struct Case {
        const char *what;
        void (*change)(kel_dtloc *);
    } cases[] = {
        {"set-by-user", [](kel_dtloc *r) { r->set_by_user = 1; }},
        {"style", [](kel_dtloc *r) { r->dtfmt = 11; }},
        {"12-hour", [](kel_dtloc *r) { r->is12hour ^= 1; }},
        {"first day", [](kel_dtloc *r) { r->firstday = 3; }},
        {"order", [](kel_dtloc *r) { r->dateorder[0] = 'y'; }},
        {"order id", [](kel_dtloc *r) { r->dateorder_id = 6; }},
        {"month length", [](kel_dtloc *r) { r->months_len[0] -= 1; }},
        {"absent day", [](kel_dtloc *r) { r->days[6] = nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kel_dtloc changed = copy;
        c.change(&changed);
        EXPECT_EQ(kel__dtloc_cmp(&copy, &changed), 0);
    }
    kel__dtloc_free(dst);

    // Every allocation of a copy failing in turn: -1, nothing left.
    int32_t rc = 0;
    for (int32_t n = 1; n < 100 && rc != 1; ++n) {
        auto *d = static_cast<kel_dtloc *>(keln_calloc(1, sizeof(kel_dtloc)));
        intl_fault_fail_nth(n);
        rc = kel__dtloc_copy(e->datetime, d);
        intl_fault_fail_nth(0);
        if (rc == 1) kel__dtloc_free(d);
        else EXPECT_EQ(rc, PV_MEM_ERROR);
    }
    EXPECT_EQ(rc, 1);
}

// dtloc 6.x: entries compare by their parts, absent names accepted.
TEST(Dtloc, EntryComparison) {
    DtSession s;
    kel_intl_entry *a = nullptr, *b = nullptr;
    ASSERT_EQ(s.load("us_english", &a), 1);
    ASSERT_EQ(s.load("us_english_nocase", &b), 1);
    EXPECT_EQ(kel__intl_entry_cmp(a, a), 1);
    EXPECT_EQ(kel__intl_entry_cmp(a, b), 0);
    kel_intl_entry x = *a, y = *a;
    x.locale_name = y.locale_name = nullptr;
    x.locale_name_len = y.locale_name_len = 0;
    EXPECT_EQ(kel__intl_entry_cmp(&x, &y), 1);
    EXPECT_EQ(kel__intl_entry_cmp(&x, a), 0);
    y.sortorder_name = nullptr;
    EXPECT_EQ(kel__intl_entry_cmp(&x, &y), 0);
    // A numeric or monetary category named in one entry only, or named
    // apart (the tree's entries hold no numeric record to tell them apart).
    ASSERT_NE(x.numeric_name, nullptr);
    ASSERT_NE(x.monetary_name, nullptr);
    for (char *kel_intl_entry::*name : {&kel_intl_entry::numeric_name, &kel_intl_entry::monetary_name}) {
        y = x;
        y.*name = nullptr;
        EXPECT_EQ(kel__intl_entry_cmp(&x, &y), 0);
        EXPECT_EQ(kel__intl_entry_cmp(&y, &x), 0);
        y.*name = const_cast<char *>("de_DE_");
        EXPECT_EQ(kel__intl_entry_cmp(&x, &y), 0);
    }
    y = x;
    y.datetime = nullptr;
    EXPECT_EQ(kel__intl_entry_cmp(&x, &y), 0);
}

// dtloc 7.x: keln_intl_set_dtfmt.
TEST(Dtloc, SetDateStyleDerivesOneNamelessEntry) {
    DtSession s;
    kel_intl_entry *e = nullptr;
    ASSERT_EQ(s.load("us_english", &e), 1);
    kel_locale *loc = s.locale(e);
    kel_locale *other = s.locale(e);
    s.def = *other;
    EXPECT_EQ(keln_intl_get_dtfmt(&s.ctx, loc), 0);
    const int32_t style = 3;
    ASSERT_EQ(keln_intl_set_dtfmt(&s.ctx, loc, &style), 1);
    kel_intl_entry *d = loc->time;
    ASSERT_NE(d, e);
    for (kel_intl_entry *slot : {loc->collate, loc->ctype, loc->message, loc->monetary, loc->numeric})
        EXPECT_EQ(slot, d);
    EXPECT_EQ(d->locale_name, nullptr);
    ASSERT_NE(d->datetime, nullptr);
    EXPECT_EQ(d->datetime->id, nullptr);
    EXPECT_EQ(d->datetime->dtfmt, 3u);
    EXPECT_EQ(d->datetime->set_by_user, 1u);
    EXPECT_STREQ(d->datetime->months[0], "January");
    EXPECT_EQ(keln_intl_get_dtfmt(&s.ctx, loc), 3);
    EXPECT_EQ(keln_intl_get_dtfmt(&s.ctx, nullptr), 0);  // the other locale keeps its style
    EXPECT_EQ(s.g.cache, d);
    EXPECT_EQ(s.g.datetimes, d->datetime);
    EXPECT_EQ(s.cache_size(), 2u);
    EXPECT_EQ(s.chain_size(), 2u);

    // Again: the same entry, moved to the heads; nothing added.
    kel_intl_entry *f = nullptr;
    ASSERT_EQ(s.load("french", &f), 1);
    EXPECT_EQ(s.g.cache, f);
    ASSERT_EQ(keln_intl_set_dtfmt(&s.ctx, loc, &style), 1);
    EXPECT_EQ(loc->time, d);
    EXPECT_EQ(s.g.cache, d);
    EXPECT_EQ(s.g.datetimes, d->datetime);
    EXPECT_EQ(s.cache_size(), 3u);
    EXPECT_EQ(s.chain_size(), 3u);

    // Another style on the default locale: a second derived entry.
    const int32_t ymd = 11;
    ASSERT_EQ(keln_intl_set_dtfmt(&s.ctx, nullptr, &ymd), 1);
    EXPECT_EQ(keln_intl_get_dtfmt(&s.ctx, nullptr), 11);
    EXPECT_EQ(keln_intl_get_dtfmt(&s.ctx, loc), 3);
    EXPECT_EQ(s.cache_size(), 4u);
}

// dtloc 8.x: every allocation failing in turn leaves cache and chain.
TEST(Dtloc, SetDateStyleEachAllocationFailingInTurn) {
    int32_t rc = 0;
    for (int32_t n = 1; n < 200 && rc != 1; ++n) {
        DtSession s;
        kel_intl_entry *e = nullptr;
        ASSERT_EQ(s.load("spanish", &e), 1);
        kel_locale *loc = s.locale(e);
        const int32_t style = 14;
        intl_fault_fail_nth(n);
        rc = keln_intl_set_dtfmt(&s.ctx, loc, &style);
        intl_fault_fail_nth(0);
        if (rc != 1) {
            EXPECT_EQ(rc, PV_MEM_ERROR) << n;
            EXPECT_EQ(loc->time, e);
            EXPECT_EQ(s.cache_size(), 1u);
            EXPECT_EQ(s.chain_size(), 1u);
        }
    }
    EXPECT_EQ(rc, 1);
}

// dtloc 9.x: loading with every allocation failing in turn; the drop
// leaves nothing (the session's tear-down, checked under ASan).
TEST(Dtloc, LoadEachAllocationFailingInTurn) {
    int32_t rc = 0;
    for (int32_t n = 1; n < 400 && rc != 1; ++n) {
        DtSession s;
        kel_intl_entry *e = nullptr;
        intl_fault_fail_nth(n);
        rc = s.load("japanese", &e);
        intl_fault_fail_nth(0);
        if (rc == 1) {
            ASSERT_NE(e->datetime, nullptr);
        } else {
            EXPECT_EQ(s.cache_size(), 0u);
        }
    }
    EXPECT_EQ(rc, 1);
}

// dtloc 10.x: unlinking a derived entry whose record is off the chain
// loses nothing.
TEST(Dtloc, UnlinkLosesNoEntry) {
    DtSession s;
    kel_intl_entry *e = nullptr, *found = e;
    ASSERT_EQ(s.load("us_english", &e), 1);
    kel_locale *loc = s.locale(e);
    const int32_t style = 3;
    ASSERT_EQ(keln_intl_set_dtfmt(&s.ctx, loc, &style), 1);
    kel_intl_entry *d = loc->time;
    kel_dtloc *rec = s.g.datetimes;
    ASSERT_EQ(rec, d->datetime);
    s.g.datetimes = rec->next;  // the record off the chain
    kel_intl_entry probe = *d;
    EXPECT_EQ(kel__intl_entry_unlink(&s.ctx, &probe, &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(s.cache_size(), 2u);
    rec->next = s.g.datetimes;
    s.g.datetimes = rec;
    EXPECT_EQ(kel__intl_entry_unlink(&s.ctx, &probe, &found), 1);
    EXPECT_EQ(found, d);
    EXPECT_EQ(s.cache_size(), 1u);
    EXPECT_EQ(s.chain_size(), 1u);
    d->next = s.g.cache;  // back, for the tear-down
    s.g.cache = d;
    rec->next = s.g.datetimes;
    s.g.datetimes = rec;
}
