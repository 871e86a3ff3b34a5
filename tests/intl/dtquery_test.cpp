// Date-time queries: the older getters with and without a locale, the
// newer functions copying names in each language of the tree converted
// into the locale's character set (checked against ICU's names converted
// by iconv), truncation, wrong kinds and indexes, and kel_intl_convt_firstday.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "intl/dtloc_expect.h"
#include "intl/dtloc_session.h"
#include "kel_dtnames.h"
#include "kel_dtquery.h"

using namespace kel_test;

namespace {

// The tree's locale of each language, its set and the iconv name of it.
struct LangLocale {
    const char *language;
    const char *locale;
    const char *iconv_set;
};
constexpr LangLocale kLocales[] = {
    {"us_english", "us_english", "ISO-8859-1"}, {"us_english", "default", "UTF-8"},
    {"french", "french", "ISO-8859-1"},         {"german", "german", "ISO-8859-1"},
    {"spanish", "spanish", "ISO-8859-1"},       {"japanese", "japanese", "SHIFT_JIS"},
};

// The iconv name of each character set the tree's locales.dat uses.
struct IconvName {
    const char *charset;
    const char *iconv_set;
};
constexpr IconvName kIconvNames[] = {
    {"utf8", "UTF-8"},        {"iso_1", "ISO-8859-1"},  {"iso88592", "ISO-8859-2"}, {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"}, {"iso88597", "ISO-8859-7"}, {"iso88598", "ISO-8859-8"}, {"iso88599", "ISO-8859-9"},
    {"iso13", "ISO-8859-13"}, {"iso15", "ISO-8859-15"}, {"cp850", "CP850"},         {"cp1251", "CP1251"},
    {"cp1252", "CP1252"},     {"koi8", "KOI8-R"},       {"tis620", "TIS-620"},    {"eucjis", "EUC-JP"},
    {"sjis", "SHIFT_JIS"},    {"eucgb", "GB2312"},      {"gb18030", "GB18030"},     {"big5", "BIG5"},
    {"eucksc", "EUC-KR"},
};

std::string iconv_to(const char *set, const std::string &utf8) {
    iconv_t cd = iconv_open(set, "UTF-8");
    if (cd == iconv_t(-1)) return "<no iconv>";
    std::string in = utf8;
    char out[256];
    char *ip = in.data(), *op = out;
    size_t il = in.size(), ol = sizeof out;
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (rc == size_t(-1)) return "<iconv failed>";
    return std::string(out, size_t(op - out));
}

std::string copied(int32_t rc, const char *buf, int32_t len) {
    return rc == 1 ? std::string(buf, size_t(len)) : "<rc " + std::to_string(rc) + ">";
}

// Every month, short month and day name that loc hands out is x's, converted
// into iconv_set; the days from the record's first day on.
void expect_names(DtSession &s, kel_locale &loc, const DtlocExpect &x, const char *iconv_set) {
    char buf[64];
    int32_t len = 0;
    for (int32_t i = 0; i < 12; ++i) {
        int32_t rc = keln_intl_month(&s.ctx, &loc, KEL_DTNAME_MONTHS, i, buf, sizeof buf, &len);
        EXPECT_EQ(copied(rc, buf, len), iconv_to(iconv_set, x.months[i])) << i;
        rc = keln_intl_month(&s.ctx, &loc, KEL_DTNAME_SHORTMONTHS, i, buf, sizeof buf, &len);
        EXPECT_EQ(copied(rc, buf, len), iconv_to(iconv_set, x.shortmonths[i])) << i;
    }
    for (uint32_t i = 0; i < 7; ++i) {
        const int32_t rc = keln_intl_day(&s.ctx, &loc, KEL_DTNAME_DAYS, int32_t(i), buf, sizeof buf, &len);
        EXPECT_EQ(copied(rc, buf, len), iconv_to(iconv_set, x.days[(x.firstday - 1 + i) % 7])) << i;
    }
}

}  // namespace

// dtquery 1.x: without any locale, the built-in results.
TEST(DtQuery, OlderGettersWithoutALocale) {
    EXPECT_STREQ(kel_intl_months(nullptr, nullptr)[0], "January");
    EXPECT_STREQ(kel_intl_shortmonths(nullptr, nullptr)[11], "Dec");
    const char *const *days = kel_intl_days(nullptr, nullptr);
    const char *want[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(days[i], want[i]);
    EXPECT_EQ(kel_intl_firstday(nullptr, nullptr), 7u);
    EXPECT_STREQ(kel_intl_dateorder(nullptr, nullptr), "mdy");
    EXPECT_EQ(kel_intl_dateorder_id(nullptr, nullptr), 1u);
    EXPECT_EQ(kel_intl_is12hour(nullptr, nullptr), 1u);
    kel_datafmt fmt{};
    EXPECT_EQ(kel_intl_months(nullptr, &fmt), kel__get_months());
}

// dtquery 2.x: with a context or a format's locale, the record's values.
TEST(DtQuery, OlderGettersReadTheRecord) {
    DtSession s;
    kel_intl_entry *fr = nullptr, *ja = nullptr;
    ASSERT_EQ(s.load("french", &fr), 1);
    ASSERT_EQ(s.load("japanese", &ja), 1);
    s.def.time = fr;
    EXPECT_STREQ(kel_intl_months(&s.ctx, nullptr)[0], "janvier");
    EXPECT_EQ(kel_intl_months(&s.ctx, nullptr), fr->datetime->months);
    EXPECT_STREQ(kel_intl_days(&s.ctx, nullptr)[0], "lundi");
    EXPECT_EQ(kel_intl_firstday(&s.ctx, nullptr), 1u);
    EXPECT_EQ(kel_intl_dateorder_id(&s.ctx, nullptr), 2u);
    EXPECT_EQ(kel_intl_is12hour(&s.ctx, nullptr), 0u);
    kel_locale jl{};
    jl.time = ja;
    kel_datafmt fmt{};
    fmt.locale = &jl;
    EXPECT_STREQ(kel_intl_dateorder(&s.ctx, &fmt), "ymd");
    EXPECT_EQ(kel_intl_dateorder_id(&s.ctx, &fmt), 3u);
    EXPECT_STREQ(kel_intl_days(&s.ctx, &fmt)[0], "\346\227\245\346\233\234\346\227\245");  // Sunday first
    EXPECT_EQ(kel_intl_firstday(&s.ctx, &fmt), 7u);
    // An entry without a record: the built-in names, never a crash.
    kel_intl_entry bare = *ja;
    bare.datetime = nullptr;
    jl.time = &bare;
    EXPECT_EQ(kel_intl_months(&s.ctx, &fmt), kel__get_months());
    kel_locale empty{};
    fmt.locale = &empty;
    EXPECT_DEATH(kel_intl_months(&s.ctx, &fmt), "kel_dtquery") << "a locale without a time entry";
}

// dtquery 3.x: every name of every language, converted into the set.
TEST(DtQuery, NamesInEachLanguageInTheLocalesSet) {
    for (const LangLocale &l : kLocales) {
        SCOPED_TRACE(l.locale);
        const DtlocExpect *x = expect_of(l.language);
        ASSERT_NE(x, nullptr);
        DtSession s;
        kel_intl_entry *e = nullptr;
        ASSERT_EQ(s.load(l.locale, &e), 1);
        kel_locale loc{e, e, e, e, e, e, nullptr, nullptr};
        expect_names(s, loc, *x, l.iconv_set);
        char buf[64];
        int32_t len = 0;
        const int32_t rc = keln_intl_dateorder(&s.ctx, &loc, buf, sizeof buf, &len);
        EXPECT_EQ(copied(rc, buf, len), x->dateorder);
        EXPECT_EQ(keln_intl_is12hour(&s.ctx, &loc), int32_t(x->is12hour));
        // Without a locale: the context's default locale.
        s.def = loc;
        EXPECT_EQ(keln_intl_dateorder(&s.ctx, nullptr, buf, sizeof buf, &len), 1);
        EXPECT_EQ(std::string(buf, size_t(len)), x->dateorder);
    }
}

// dtquery 3.5: every locale of the tree's locales.dat hands out every name
// of its language in its own character set.
TEST(DtQuery, EveryLocaleOfTheTreeHoldsItsNames) {
    DtSession s;
    const std::vector<TreeLocale> locales = tree_locales();
    for (const TreeLocale &l : locales) {
        SCOPED_TRACE(l.name + " " + l.language + " " + l.charset);
        std::string charset = l.charset;
        for (char &c : charset) c = char(std::tolower(static_cast<unsigned char>(c)));
        const IconvName *set = std::find_if(std::begin(kIconvNames), std::end(kIconvNames),
                                            [&](const IconvName &n) { return charset == n.charset; });
        ASSERT_NE(set, std::end(kIconvNames));
        const DtlocExpect *x = expect_of(l.language);
        ASSERT_NE(x, nullptr);
        kel_intl_entry *e = nullptr;
        ASSERT_EQ(s.load(l.name, &e), 1) << s.path;
        kel_locale loc{e, e, e, e, e, e, nullptr, nullptr};
        expect_names(s, loc, *x, set->iconv_set);
    }
    EXPECT_GT(locales.size(), 100u);
}

// dtquery 3.6: th_TH keeps its texts in TIS-620, which converts through
// iconv's table; the bytes are those of Python's tis_620 codec.
TEST(DtQuery, ThaiNamesInTis620) {
    DtSession s;
    kel_intl_entry *e = nullptr;
    ASSERT_EQ(s.load("th_TH", &e), 1) << s.path;
    kel_locale loc{e, e, e, e, e, e, nullptr, nullptr};
    char buf[64];
    int32_t len = 0;
    EXPECT_EQ(keln_intl_month(&s.ctx, &loc, KEL_DTNAME_MONTHS, 11, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, size_t(len)), "\xb8.\xa4.");  // the twelfth month
    EXPECT_EQ(keln_intl_month(&s.ctx, &loc, KEL_DTNAME_MONTHS, 0, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, size_t(len)), "\xc1.\xa4.");  // the first
    EXPECT_EQ(keln_intl_day(&s.ctx, &loc, KEL_DTNAME_DAYS, 0, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, size_t(len)), "\xcd\xd2.");  // Sunday
}

// dtquery 4.x: a buffer too short is the conversion's code, not success.
TEST(DtQuery, ShortBuffersAreReported) {
    DtSession s;
    kel_intl_entry *e = nullptr;
    ASSERT_EQ(s.load("german", &e), 1);
    kel_locale loc{e, e, e, e, e, e, nullptr, nullptr};
    char buf[16];
    int32_t len = 0;
    // "September": 9 bytes.
    EXPECT_EQ(keln_intl_month(&s.ctx, &loc, KEL_DTNAME_MONTHS, 8, buf, 9, &len), 1);
    EXPECT_EQ(len, 9);
    EXPECT_NE(keln_intl_month(&s.ctx, &loc, KEL_DTNAME_MONTHS, 8, buf, 8, &len), 1);
    EXPECT_EQ(keln_intl_dateorder(&s.ctx, &loc, buf, 3, &len), 1);
    EXPECT_EQ(len, 3);
}

// dtquery 5.x: wrong kinds and indexes stop at the precondition.
TEST(DtQuery, WrongKindsAndIndexes) {
    DtSession s;
    kel_intl_entry *e = nullptr;
    ASSERT_EQ(s.load("spanish", &e), 1);
    kel_locale loc{e, e, e, e, e, e, nullptr, nullptr};
    char buf[16];
    int32_t len = 0;
    EXPECT_EQ(keln_intl_month(&s.ctx, &loc, KEL_DTNAME_SHORTMONTHS, 0, buf, sizeof buf, &len), 1);
    EXPECT_EQ(std::string(buf, size_t(len)), "ene");
    EXPECT_DEATH(keln_intl_month(&s.ctx, &loc, KEL_DTNAME_SHORTMONTHS, 12, buf, sizeof buf, &len), "kel_dtquery");
    EXPECT_DEATH(keln_intl_month(&s.ctx, &loc, KEL_DTNAME_MONTHS, -1, buf, sizeof buf, &len), "kel_dtquery");
    EXPECT_DEATH(keln_intl_month(&s.ctx, &loc, KEL_DTNAME_DAYS, 0, buf, sizeof buf, &len), "kel_dtquery");
    EXPECT_DEATH(keln_intl_day(&s.ctx, &loc, KEL_DTNAME_DAYS, 7, buf, sizeof buf, &len), "kel_dtquery");
    EXPECT_DEATH(keln_intl_day(&s.ctx, &loc, KEL_DTNAME_MONTHS, 0, buf, sizeof buf, &len), "kel_dtquery");
}

// dtquery 6.x: kel_intl_convt_firstday.
TEST(DtQuery, ConvertFirstDay) {
    struct Case {
        int32_t day, first, wanted, expected;
    } cases[] = {
        {3, 7, 1, 2}, {1, 1, 1, 1}, {0, 1, 1, 0}, {7, 7, 7, 0}, {-20, 1, 1, 1}, {-30, 1, 7, -1},
        {INT32_MAX, INT32_MAX, 1, int32_t(((int64_t(INT32_MAX) * 2 - 1) % 7 + 7) % 7)},
        {INT32_MIN, INT32_MIN, INT32_MIN, int32_t(((int64_t(INT32_MIN) * 2 - 1) % 7 + 8 - int64_t(INT32_MIN)) % 7)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kel_intl_convt_firstday(c.day, c.first, c.wanted), c.expected) << c.day << " " << c.first;
}
