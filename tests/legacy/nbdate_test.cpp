// The no-bounds members of date and time sources: the generated case table
// (tools/mknbdate_cases.py, a model of the rules in Python's datetime)
// through every member by name, the edge cases one by one, and the parity
// of every member with its typed twin over a seeded sweep, text included
// (in a session of the default tree, the twin's locale style and short
// month names handed to this family's context).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "conv/conv_fixture.h"
#include "intl/dtloc_session.h"
#include "kel_conv.h"
#include "kel_datetime.h"
#include "kel_dtloc.h"
#include "kel_nobounds.h"
#include "kel_test_util.h"
#include "nbdate_cases.h"

namespace {

using kel_test::bytes_of;
using kel_test::from_hex;
using kel_test::to_hex;

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

NbFn member(const std::string &name) { return kel_test::member<NbFn>(name); }

const char *const kEnglish[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The abbreviations differ in length, and the accented letters take two bytes in UTF-8. The last
// name writes its c as \x63 because a plain c is a hexadecimal digit and would be read as part of
// the escape before it.
const char *const kFrench[12] = {"janv", "f\xc3\xa9vr", "mars", "avr", "mai",  "juin",
                                 "juil", "ao\xc3\xbbt", "sept", "oct", "nov", "d\xc3\xa9\x63"};

constexpr size_t kRoom = 128;
constexpr uint8_t kFill = 0xEE;
// The same 12345 that the case table uses for a destination length the member did not store.
constexpr int32_t kUntouched = 12345;

struct Call {
    int32_t code;
    int32_t length;
    uint8_t dst[kRoom];
};

// One call: the source at an odd address, the destination filled, the
// context's caller bytes and the records' unread fields set to garbage
// that must survive.
Call run(NbFn fn, const std::vector<uint8_t> &src, uint32_t style, const char *const *names, int32_t maxlength,
         uint32_t flags) {
    // There is no slack behind the source, so a member that reads more than the form's size leaves
    // the allocation.
    std::vector<uint8_t> unaligned(src.size() + 1);
    std::memcpy(unaligned.data() + 1, src.data(), src.size());
    kelnb_conv_ctx ctx{};
    std::memset(ctx.caller, 0xA5, sizeof ctx.caller);
    ctx.flags = flags;
    ctx.style = style;
    // May be null. The edge rows expect -105 when a style needs month names and has none, and
    // success when the style does without them.
    ctx.short_months = names;
    const kelnb_conv_ctx ctx_before = ctx;
    kelnb_value s{};
    s.len_bytes = -7;  // not read
    s.user = 0x5A5A;
    s.data = unaligned.data() + 1;
    const kelnb_value s_before = s;
    Call c{};
    std::memset(c.dst, kFill, sizeof c.dst);
    kelnb_value d{};
    d.len_bytes = kUntouched;
    d.maxlen_bytes = maxlength;
    d.user = 0x5A5A;
    d.data = c.dst;
    c.code = fn(&ctx, &s, &d);
    c.length = d.len_bytes;
    EXPECT_EQ(std::memcmp(&ctx, &ctx_before, sizeof ctx), 0) << "context changed";
    EXPECT_EQ(std::memcmp(&s, &s_before, sizeof s), 0) << "source record changed";
    EXPECT_EQ(d.user, 0x5A5A);
    EXPECT_EQ(d.maxlen_bytes, maxlength);
    return c;
}

const char *const *names_of(int32_t id) { return id == 1 ? kEnglish : id == 2 ? kFrench : nullptr; }

// ---- The generated cases ------------------------------------------------------

TEST(NbDate, EveryModelCase) {
    for (const NbDateCase &k : kNbDateCases) {
        SCOPED_TRACE(std::string(k.member) + " src " + k.src_hex + " style " + std::to_string(k.style) + " names " +
                     std::to_string(k.names) + " room " + std::to_string(k.maxlength) + " flags " +
                     std::to_string(k.flags));
        const NbFn fn = member(k.member);
        ASSERT_NE(fn, nullptr);
        const Call c = run(fn, from_hex(k.src_hex), k.style, names_of(k.names), k.maxlength, k.flags);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.length, k.length);
        // Here a pattern has no open bytes, so the written part is compared as one string and the
        // loop after it checks the rest of the room against the fill.
        const std::string want = k.expect;
        std::string got = to_hex(c.dst, want.size() / 2);
        EXPECT_EQ(got, want);
        // Nothing past what the model writes.
        for (size_t i = want.size() / 2; i < kRoom; ++i) {
            if (c.dst[i] != kFill) {
                ADD_FAILURE() << "byte " << i << " written: " << to_hex(c.dst, i + 1);
                break;
            }
        }
    }
}

// Every date row of the member list is an exported member with model cases.
TEST(NbDate, EveryListedMemberIsExportedAndModelled) {
    const char *const names[] = {
#define KELNB_DATE_MEMBER(name, ...) #name,
#include "legacy/kelnb_members.def"
#undef KELNB_DATE_MEMBER
    };
    // The count is pinned, so a date row added to or removed from the list fails here until the
    // number follows.
    EXPECT_EQ(std::size(names), 41u);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(member(name), nullptr);
        bool modelled = false;
        for (const NbDateCase &k : kNbDateCases) modelled = modelled || std::strcmp(k.member, name) == 0;
        EXPECT_TRUE(modelled);
    }
}

// ---- Edge cases ---------------------------------------------------------------------

constexpr int32_t kDay2001 = 36923;                     // 2001-02-03
// A tick is 1/300 second: 1080000 in an hour and 18000 in a minute, so 10:20 is 11160000.
constexpr uint32_t kTicks1020 = 10 * 1080000 + 20 * 18000;  // 10:20
// 366 days of microseconds. It is the value of 0001-01-01, so the count starts one leap year
// earlier; the row that converts a zero time to a big datetime expects exactly this number.
constexpr uint64_t kY1 = 31622400000000ULL;
constexpr uint64_t kDayUs = 86400000000ULL;
// 693595 days separate 0001-01-01 from 1900-01-01, the day that the older date types count as 0.
constexpr uint64_t kBig1900 = kY1 + 693595ULL * kDayUs;  // 1900-01-01

// As many bytes are compared as the expected text holds. A closing \xee adds one byte to show that
// the member stopped there, and "\xee" alone shows that nothing was written at the start.
struct Edge {
    const char *member;
    std::vector<uint8_t> src;
    uint32_t style;
    const char *const *names;
    int32_t maxlength;
    uint32_t flags;
    std::string expect;  // bytes from 0, compared over their length
    int32_t length;
    int32_t code;
};

// The text rows walk one value through shrinking rooms. Style 1 gives "02/03/01": a room of 5 cuts
// it to "02/03" with -113, a room of 8 with a terminator asked for keeps the text but reports
// -101, and a room of 9 holds both.
TEST(NbDate, EdgeCasesOfTheMembers) {
    const auto s = [](auto v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); };
    const std::vector<uint8_t> feb3 = bytes_of(kel_datetime{kDay2001, kTicks1020});
    // The rounding rows differ by target. 1001500 microseconds is 300.45 ticks, so a datetime gets
    // 300 and -113 for the part lost. A date4 holds whole minutes and reports no such loss: 12:00
    // plus 500 microseconds is minute 720 with code 1. At day 65535 and 25911000 ticks, which is
    // 23:59:30, rounding up would need day 65536, more than the 16-bit day can hold, so the row
    // expects -101 and untouched bytes.
    const Edge rows[] = {
        {"kelnb_datetochar", feb3, 101, kEnglish, 30, 0, "02/03/2001\xee", 10, 1},
        {"kelnb_datetochar", feb3, 101, kEnglish, 30, KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT,
         std::string(20, ' ') + "02/03/2001\xee", 30, 1},
        {"kelnb_datetochar", feb3, 24, kEnglish, 30, 0, "\xee", kUntouched, -114},
        {"kelnb_datetochar", feb3, 100, nullptr, 30, 0, "\xee", kUntouched, -105},
        // A style the formatters need no names for does not read them.
        {"kelnb_datetochar", feb3, 101, nullptr, 30, 0, "02/03/2001", 10, 1},
        {"kelnb_datetochar", feb3, 1, kEnglish, 5, 0, "02/03\xee", 5, -113},
        {"kelnb_datetochar", feb3, 1, kEnglish, 8, KELNB_FMT_NULLTERM, "02/03/01\xee", 8, -101},
        {"kelnb_datetochar", feb3, 1, kEnglish, 9, KELNB_FMT_NULLTERM, std::string("02/03/01\0\xee", 10), 9, 1},
        {"kelnb_datetochar", feb3, 1, kEnglish, 12, KELNB_FMT_PADBLANK | KELNB_FMT_RIGHT | KELNB_FMT_NULLTERM,
         "\xee\xee\xee\xee" "02/03/01\xee", 8, -106},
        // A negative room is no room: nothing is written.
        {"kelnb_datetochar", feb3, 1, kEnglish, -1, 0, "\xee", 0, -113},
        {"kelnb_datetovarchar", feb3, 1, kEnglish, -5, KELNB_FMT_NULLTERM, "\xee", 0, -113},
        // Styles above every known one, as unsigned words.
        {"kelnb_datetochar", feb3, 0x80000000u, kEnglish, 30, 0, "\xee", kUntouched, -114},
        {"kelnb_datetovarchar", feb3, 141, kEnglish, 30, 0, "\xee", kUntouched, -114},
        // The varchar members read no flags.
        {"kelnb_datetovarchar", feb3, 0, kEnglish, 30, KELNB_FMT_PADZERO | KELNB_FMT_PADBLANK,
         "Feb  3 2001 10:20AM\xee", 19, 1},
        {"kelnb_bigdatetodate", bytes_of(kY1 + 584022ULL * kDayUs), 0, nullptr, 0, 0, "", 8, -102},
        {"kelnb_bigdatetodate", bytes_of(kBig1900 + 1001500ULL), 0, nullptr, 0, 0,
         s(kel_datetime{0, 300}) + "\xee", 8, -113},
        {"kelnb_bigtimetodate4", bytes_of(uint64_t(12 * 3600000000ULL + 500)), 0, nullptr, 0, 0,
         s(kel_date4{0, 720}) + "\xee", 4, 1},
        {"kelnb_dateatodate", bytes_of(int32_t(-73048)), 0, nullptr, 0, 0, s(kel_datetime{0, 0}) + "\xee", 8, -101},
        {"kelnb_timeatochar", bytes_of(int32_t(kTicks1020)), 1, kEnglish, 30, 0, std::string("\0\xee", 2), 1, 1},
        {"kelnb_timeatochar", bytes_of(int32_t(kTicks1020)), 1, kEnglish, 0, 0, "\xee", 0, -113},
        {"kelnb_bigtimetobigdatetime", bytes_of(uint64_t(0)), 0, nullptr, 0, 0, s(kY1) + "\xee", 8, 1},
        // A half minute rounds up once; a microsecond less stays.
        {"kelnb_bigdatetotime4", bytes_of(kBig1900 + 30000000ULL), 0, nullptr, 0, 0, s(kel_date4{0, 1}), 4, 1},
        {"kelnb_bigdatetotime4", bytes_of(kBig1900 + 29999999ULL), 0, nullptr, 0, 0, s(kel_date4{0, 0}), 4, 1},
        // Day 65535 at 23:59:30 has no next day: nothing written.
        {"kelnb_datetodate4", bytes_of(kel_datetime{65535, 25911000}), 0, nullptr, 0, 0, "\xee\xee\xee\xee", 4,
         -101},
        {"kelnb_dateatodate4", bytes_of(int32_t(-1)), 0, nullptr, 0, 0, "\xee\xee\xee\xee", 4, -101},
        {"kelnb_timeatobigtime", bytes_of(int32_t(-1)), 0, nullptr, 0, 0, s(uint64_t(0) - 3000) + "\xee", 8, -101},
        // The time-only styles: the time alone, or with the date of its day.
        {"kelnb_timeatochar", bytes_of(int32_t(kTicks1020)), 0, nullptr, 30, 0, "10:20AM\xee", 7, 1},
        {"kelnb_bigtimetochar", bytes_of(uint64_t(0)), 109, kEnglish, 40, 0, "Jan  1 0001 12:00:00:000AM\xee", 26,
         1},
        {"kelnb_dateatochar", bytes_of(int32_t(kDay2001)), 9, kEnglish, 30, 0, "Feb  3 2001\xee", 11, 1},
    };
    for (const Edge &e : rows) {
        SCOPED_TRACE(std::string(e.member) + " " + to_hex(e.src.data(), e.src.size()) + " style " +
                     std::to_string(e.style));
        const Call c = run(member(e.member), e.src, e.style, e.names, e.maxlength, e.flags);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.length, e.length);
        // Hexadecimal text on both sides keeps zero bytes and the fill readable in a failure
        // message.
        EXPECT_EQ(to_hex(c.dst, e.expect.size()),
                  to_hex(reinterpret_cast<const uint8_t *>(e.expect.data()), e.expect.size()));
    }
}

// ---- Parity with the typed family -------------------------------------------------------

struct Row {
    const char *name;
    const char *source;
    const char *destination;
};
// The date rows of the list become strings here, which datatype_of turns into the type numbers
// used to find the twin's cell.
const Row kRows[] = {
#define KELNB_DATE_MEMBER(name, source, destination, rule) {#name, #source, #destination},
#include "legacy/kelnb_members.def"
#undef KELNB_DATE_MEMBER
};

// Sources are listed in capitals and destinations in mixed case, so each type but the two text
// ones appears twice. An unknown name gives -1, which the parity test would use as a table index,
// so a new name in the list needs an entry here first.
int32_t datatype_of(const std::string &k) {
    static const std::pair<const char *, int32_t> types[] = {
        {"DATE4", 13},     {"DATETIME", 12}, {"DATEA", 27},       {"TIMEA", 28},   {"BIGDATETIME", 35},
        {"BIGTIME", 36},   {"Date4", 13},    {"Datetime", 12},    {"Datea", 27},   {"Timea", 28},
        {"Bigdatetime", 35}, {"Bigtime", 36}, {"Char", 0},        {"Varchar", 18}};
    for (const auto &[name, type] : types)
        if (k == name) return type;
    return -1;
}

// Meant for source types: datetime, big datetime and big time take eight bytes, and the others in
// the table take four.
int32_t size_of(int32_t type) { return type == 12 || type == 35 || type == 36 ? 8 : 4; }

// Seeded values of a source in its domain, and its ends.
std::vector<std::vector<uint8_t>> sweep(int32_t type) {
    // The fixed seed gives the same values on each call, so a member sees identical inputs in
    // every style and a failure can be repeated.
    std::mt19937_64 rng(108);
    std::vector<std::vector<uint8_t>> out;
    // Days from -53690 to 2958463, which are 1753-01-01 and 9999-12-31 counted from 1900-01-01.
    const auto day = [&] { return int32_t(rng() % (2958463 + 53691)) - 53690; };
    // 25920000 is 24 * 1080000, so the result stays below one full day of ticks.
    const auto ticks = [&] { return uint32_t(rng() % 25920000); };
    for (int i = 0; i < 400; ++i) {
        switch (type) {
        // The first half covers the whole datetime range. The second keeps to days 0 to 65535,
        // which a date4 can hold, because few of the wide values would convert to one. The braces
        // also fix the order of evaluation, so the day is drawn before the ticks with any
        // compiler.
        case 12: out.push_back(bytes_of(kel_datetime{i < 200 ? day() : int32_t(rng() % 65536), ticks()})); break;
        // The day may be any 16-bit value, but the minute has to stay below 1440.
        case 13: out.push_back(bytes_of(kel_date4{uint16_t(rng()), uint16_t(rng() % 1440)})); break;
        // This type reaches further back than datetime: -693595 is 0001-01-01, and the last day is
        // again 9999-12-31.
        case 27: out.push_back(bytes_of(int32_t(rng() % (2958463 + 693596)) - 693595)); break;
        case 28: out.push_back(bytes_of(int32_t(ticks()))); break;
        case 35: {
            // The upper bound is 3652425 days of microseconds, the start of year 10000, so the
            // largest possible value is the last microsecond of 9999.
            const uint64_t v = kY1 + rng() % (315569520000000000ULL - kY1);
            // Every other value is cut to whole milliseconds, for example 1234567 to 1234000, so
            // the sweep meets values both with and without odd microseconds.
            out.push_back(bytes_of(i % 2 == 0 ? v : v / 1000 * 1000));
            break;
        }
        // Big time, within one day; the same alternation is done by dividing and multiplying by
        // either 1 or 1000.
        default: out.push_back(bytes_of(uint64_t(rng() % kDayUs) / (i % 2 == 0 ? 1 : 1000) * (i % 2 == 0 ? 1 : 1000)));
        }
    }
    return out;
}

// A cell is found at row times dimension plus column, with the source type as the row and the
// destination type as the column.
kel_conv_fn cell(int32_t row, int32_t col) {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table[row * int32_t(dim) + col].fn;
}

// Styles from 100 up are folded onto the lower ones first, so 112 counts as 12 and is a date-only
// style, while 108 becomes 8 and is not.
bool date_only(int32_t style) {
    const int32_t s = style >= 100 ? style - 100 : style;
    return (s >= 1 && s <= 7) || (s >= 10 && s <= 15);
}

TEST(NbDate, SameValuesAsTheTypedTwins) {
    kel_test::DtSession t;
    kel_intl_entry *e = nullptr;
    ASSERT_EQ(t.load("us_english", &e), 1);
    kel_locale *loc = t.locale(e);
    // Each category of the session's default locale points at the loaded entry, before any twin is
    // called.
    t.def.collate = t.def.ctype = t.def.message = t.def.monetary = t.def.numeric = t.def.time = e;
    const int32_t styles[] = {0, 1, 3, 6, 8, 9, 12, 16, 19, 20, 23, 36, 38, 40, 100, 101, 106, 108, 109, 112, 121,
                              122, 136, 139, 140};
    size_t compared = 0, texts = 0;
    for (const Row &r : kRows) {
        const std::string name = r.name;
        const int32_t st = datatype_of(r.source);
        const int32_t dt = datatype_of(r.destination);
        const kel_conv_fn typed = cell(st, dt);
        // Unlike the integer sweep there is no lookup by symbol name: a date row without a cell in
        // the table is a failure.
        ASSERT_NE(typed, nullptr) << name;
        const NbFn nb = member(name);
        ASSERT_NE(nb, nullptr) << name;
        const bool text = dt == 0 || dt == 18;
        const bool time_only = st == 28 || st == 36;
        // Dropped microseconds are reported here, not by the typed members.
        const bool reports_drop = (st == 35 || st == 36) && (dt == 12 || dt == 28);
        // The style affects text alone, so the other destinations take a single pass with style 0.
        for (const int32_t style : text ? std::vector<int32_t>(std::begin(styles), std::end(styles))
                                        : std::vector<int32_t>{0}) {
            // The twin takes its style from the locale and this family from its context. The style
            // is therefore set first and the record read afterwards, so that the month names
            // passed on are those of the locale the twin formats with.
            ASSERT_EQ(keln_intl_set_dtfmt(&t.ctx, loc, &style), 1);
            const kel_dtloc *rec = loc->time->datetime;
            ASSERT_NE(rec, nullptr);
            for (const std::vector<uint8_t> &src : sweep(st)) {
                SCOPED_TRACE(name + " " + to_hex(src.data(), src.size()) + " style " + std::to_string(style));
                const Call c = run(nb, src, uint32_t(style), rec->shortmonths, 64, 0);
                kel_datafmt sf = kel_test::fmt(st, size_of(st));
                kel_datafmt df = kel_test::fmt(dt, dt == 18 ? 258 : 64);
                // Ties the twin to the locale whose style was just set; the call to this family
                // got the same style as an argument.
                df.locale = loc;
                uint8_t out[300];
                std::memset(out, kFill, sizeof out);
                int32_t typed_len = kUntouched;
                const int32_t typed_code = typed(&t.ctx, &sf, src.data(), &df, out, &typed_len);
                ++compared;
                if (text) {
                    // A varchar twin stores a two-byte length before the text. Replacing typed_len
                    // with it lets the comparisons below serve both text types.
                    const uint8_t *typed_text = dt == 18 ? out + 2 : out;
                    if (dt == 18) {
                        int16_t n;
                        std::memcpy(&n, out, 2);
                        typed_len = n;
                    }
                    // Where the typed family writes another style: date4 in
                    // the styles with seconds, a time in a date-only style.
                    if ((st == 13 && (style == 8 || style == 108 || style == 9 || style == 109)) ||
                        (time_only && date_only(style))) {
                        // For a time in a date-only style this family gives a single zero byte, as
                        // the edge rows for style 1 show. For date4 in the styles with seconds
                        // nothing is compared; those values are left to the model cases and the
                        // edge rows.
                        if (time_only) {
                            EXPECT_EQ(c.length, 1);
                            EXPECT_EQ(c.dst[0], 0);
                        }
                        continue;
                    }
                    EXPECT_EQ(c.code, typed_code);
                    ASSERT_EQ(c.length, typed_len);
                    EXPECT_EQ(to_hex(c.dst, size_t(c.length)), to_hex(typed_text, size_t(typed_len)));
                    // Counted after the skipped styles, so this number covers only texts that were
                    // really compared, whereas the other counter includes the skipped calls.
                    ++texts;
                    continue;
                }
                EXPECT_EQ(c.length, typed_len);
                // The only accepted difference in code: -113 here must meet a plain success in the
                // twin. The bytes are still compared below, so both must have dropped the
                // microseconds to the same result.
                if (reports_drop && c.code == -113) {
                    EXPECT_EQ(typed_code, 1);
                } else if (st == 35 && dt == 12 && c.code != 1) {
                    // Out of range: the typed member writes nothing.
                    EXPECT_EQ(c.code, typed_code);
                    continue;
                } else {
                    EXPECT_EQ(c.code, typed_code);
                }
                // After a success or a reported loss the stored bytes must agree. After other
                // codes only the length and the code are checked.
                if (c.code == 1 || c.code == -113) {
                    EXPECT_EQ(to_hex(c.dst, size_t(typed_len)), to_hex(out, size_t(typed_len)));
                }
            }
        }
    }
    // A text member adds 400 values in 25 styles, at most 10000 texts, so passing 30000 takes at
    // least four of them. The limits catch a sweep that skipped most of its work.
    EXPECT_GT(compared, 20000u);
    EXPECT_GT(texts, 30000u);
}

}  // namespace
