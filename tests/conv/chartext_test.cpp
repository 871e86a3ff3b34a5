// Text to text and text to dates: the copies, cuts, quote doubling and
// finishing of keln_chartochar and keln_chartovarchar and their varchar
// twins within one character set; conversions between latin-1, UTF-8 and
// Shift-JIS against Python's codecs (chartext_expect.h); and the
// text-to-date members over locales of each date order, with the names,
// styles and ranges they read, in a session of the default tree.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "../kel_charset_fixture.h"
#include "chartext_expect.h"
#include "conv_fixture.h"
#include "intl/dtloc_session.h"
#include "kel_conv.h"
#include "kel_datetime.h"
#include "kel_dtloc.h"
#include "tbxintl.h"

namespace {

using kel_test::fmt;

constexpr uint32_t kTerm = KEL_FMT_NULLTERM;
constexpr uint32_t kZero = KEL_FMT_PADZERO;
constexpr uint32_t kBlank = KEL_FMT_PADBLANK;
constexpr uint32_t kQuotes = KEL_FMT_QUOTES;
constexpr int32_t kUntouched = -7777;

struct Outcome {
    int32_t code;
    int32_t result_len;
    std::string bytes;  // the first result_len bytes (all of the room when the length is not one)
};

// Runs a text-to-text member into a room of `room` bytes followed by guard
// bytes, which must stay untouched.
Outcome run_text(kel_conv_fn fn, kel_context *ctx, const kel_datafmt &sf, const void *src, kel_datafmt df) {
    const int32_t room = df.datatype == 18 ? int32_t(sizeof(kel_varchar)) : df.maxlength;
    std::vector<char> dst(size_t(room) + 16, '#');
    int32_t rl = kUntouched;
    const int32_t code = fn(ctx, &sf, src, &df, dst.data(), &rl);
    for (size_t i = size_t(room); i < dst.size(); ++i) EXPECT_EQ(dst[i], '#') << "written past the room at " << i;
    if (df.datatype == 18) {
        kel_varchar v;
        std::memcpy(&v, dst.data(), sizeof v);
        return {code, rl, std::string(v.str, size_t(v.len >= 0 && v.len <= 256 ? v.len : 0))};
    }
    const size_t n = rl >= 0 && rl <= room ? size_t(rl) : size_t(room);
    return {code, rl, std::string(dst.data(), n)};
}

// ---- One character set -------------------------------------------------------

struct CharCase {
    const char *name;
    std::string text;
    int32_t room;
    uint32_t flags;
    int32_t code;
    int32_t result_len;
    std::string bytes;
};

// keln_chartochar within the built-in set: rooms, flags, quotes.
TEST(CharToChar, OneSetCases) {
    using namespace std::string_literals;
    const CharCase cases[] = {
        {"fits, terminated", "hello", 10, kTerm, 1, 6, "hello\0"s},
        {"fills the room, terminated", "hello", 5, kTerm, -113, 5, "hell\0"s},
        {"cut by the room", "hello", 3, 0, -113, 3, "hel"},
        {"exact room, no flags", "hello", 5, 0, 1, 5, "hello"},
        {"room 0", "hello", 0, kTerm, -113, 0, ""},
        {"quotes doubled", "it's", 10, kQuotes | kTerm, 1, 6, "it''s\0"s},
        {"quotes fill the room", "it's", 5, kQuotes, 1, 5, "it''s"},
        {"quotes: room ends inside the pair", "it's", 3, kQuotes, -113, 2, "it"},
        {"quotes cut, then terminated", "it's", 3, kQuotes | kTerm, -113, 3, "it\0"s},
        // The terminator takes the doubled quote whole: no lone quote is
        // left in front of it.
        {"quotes cut to the room, terminated", "it's", 4, kQuotes | kTerm, -113, 4, "it\0\0"s},
        {"blank padding", "ab", 5, kBlank, 1, 5, "ab   "},
        {"blank padding, terminated", "ab", 5, kBlank | kTerm, 1, 5, "ab  \0"s},
        {"zero padding", "ab", 4, kZero, 1, 4, "ab\0\0"s},
        {"both pad flags", "ab", 4, kZero | kBlank, -106, 2, "ab"},
        {"without 0x20 quotes stay single", "it's", 10, 0, 1, 4, "it's"},
    };
    kel_test::TestContext tc;
    for (const CharCase &c : cases) {
        SCOPED_TRACE(c.name);
        const kel_datafmt sf = fmt(0, int32_t(c.text.size()));
        const Outcome o = run_text(&keln_chartochar, tc.get(), sf, c.text.data(), fmt(0, c.room, c.flags));
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.result_len, c.result_len);
        EXPECT_EQ(o.bytes, c.bytes);
    }
}

// A conversion in place leaves the text where it is and finishes it; with
// quote doubling the source is copied aside first, so that each quote is
// doubled once.
TEST(CharToChar, InPlace) {
    kel_test::TestContext tc;
    char buf[16] = "hello";
    kel_datafmt sf = fmt(0, 5);
    kel_datafmt df = fmt(0, 10, kTerm);
    int32_t rl = 0;
    EXPECT_EQ(keln_chartochar(tc.get(), &sf, buf, &df, buf, &rl), 1);
    EXPECT_EQ(rl, 6);
    EXPECT_STREQ(buf, "hello");

    char q[16] = "a'b'c";
    df = fmt(0, 10, kQuotes | kTerm);
    EXPECT_EQ(keln_chartochar(tc.get(), &sf, q, &df, q, &rl), 1);
    EXPECT_EQ(rl, 8);
    EXPECT_STREQ(q, "a''b''c");

    // A source longer than the stack copy: the copy aside comes from the
    // allocator, and its failure is reported.
    std::string big(2000, 'x');
    big[1] = '\'';
    std::vector<char> room(big.begin(), big.end());
    room.resize(4100);
    sf = fmt(0, int32_t(big.size()));
    df = fmt(0, 4100);
    df.format = kQuotes;
    intl_fault_fail_nth(1);
    EXPECT_EQ(keln_chartochar(tc.get(), &sf, room.data(), &df, room.data(), &rl), -1);
    intl_fault_fail_nth(0);
    EXPECT_EQ(keln_chartochar(tc.get(), &sf, room.data(), &df, room.data(), &rl), 1);
    EXPECT_EQ(rl, 2001);
    EXPECT_EQ(std::string(room.data(), 4), "x''x");
}

TEST(CharToVarchar, OneSetCases) {
    kel_test::TestContext tc;
    const std::string long_text(300, 'a');
    Outcome o = run_text(&keln_chartovarchar, tc.get(), fmt(0, 300), long_text.data(), fmt(18, 0));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 258);
    EXPECT_EQ(o.bytes, std::string(256, 'a'));

    // No quotes, no terminator, no padding.
    o = run_text(&keln_chartovarchar, tc.get(), fmt(0, 4), "it's", fmt(18, 0, kQuotes | kTerm | kBlank));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 258);
    EXPECT_EQ(o.bytes, "it's");
}

TEST(VarcharToText, TwinDifferences) {
    using namespace std::string_literals;
    kel_test::TestContext tc;
    const kel_datafmt vf = fmt(18, 0);
    // An empty varchar is an ordinary value.
    kel_varchar empty = kel_test::varchar("");
    Outcome o = run_text(&keln_varchartochar, tc.get(), vf, &empty, fmt(0, 10, kTerm));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 1);
    EXPECT_EQ(o.bytes, "\0"s);
    o = run_text(&keln_varchartochar, tc.get(), vf, &empty, fmt(0, 0));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 0);
    o = run_text(&keln_varchartovarchar, tc.get(), vf, &empty, fmt(18, 0));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 258);
    EXPECT_EQ(o.bytes, "");
    // 200 bytes into a room of 10.
    const kel_varchar v200 = kel_test::varchar(std::string(200, 'z'));
    o = run_text(&keln_varchartochar, tc.get(), vf, &v200, fmt(0, 10));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 10);
    EXPECT_EQ(o.bytes, std::string(10, 'z'));
    o = run_text(&keln_varchartochar, tc.get(), vf, &v200, fmt(0, 0));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 0);
    // Flag 0x20 is not read by the varchar member; the full room with a
    // terminator loses its last byte.
    const kel_varchar q = kel_test::varchar("it's");
    o = run_text(&keln_varchartochar, tc.get(), vf, &q, fmt(0, 4, kQuotes | kTerm));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 4);
    EXPECT_EQ(o.bytes, "it'\0"s);
    o = run_text(&keln_varchartovarchar, tc.get(), vf, &v200, fmt(18, 0));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.bytes, std::string(200, 'z'));
}

// The character member's road for plain text against the shell's full road,
// which its varchar twin takes for the same text (the two differ only in
// flag 0x20, left out here): texts of every length to 80 (each width of the
// short copies and the longer one), rooms around the length, each finishing
// flag; and the copied bytes against the text itself.
TEST(CharToChar, PlainRoadAgreesWithTheFullRoad) {
    kel_test::TestContext tc;
    std::string alphabet;
    for (int i = 0; i < 80; ++i) alphabet.push_back(char('!' + i * 7 % 90));
    const uint32_t kFlags[] = {0, kTerm, kBlank, kZero, kBlank | kTerm, kZero | kTerm, kZero | kBlank};
    for (int32_t len = 1; len <= int32_t(alphabet.size()); ++len)
        for (int32_t room : {0, 1, 2, len - 2, len - 1, len, len + 1, len + 2}) {
            if (room < 0) continue;
            for (uint32_t flags : kFlags) {
                SCOPED_TRACE(testing::Message() << "length " << len << ", room " << room << ", flags " << flags);
                const std::string text = alphabet.substr(0, size_t(len));
                const kel_varchar v = kel_test::varchar(text);
                const Outcome plain =
                    run_text(&keln_chartochar, tc.get(), fmt(0, len), text.data(), fmt(0, room, flags));
                const Outcome full = run_text(&keln_varchartochar, tc.get(), fmt(18, 0), &v, fmt(0, room, flags));
                EXPECT_EQ(plain.code, full.code);
                EXPECT_EQ(plain.result_len, full.result_len);
                EXPECT_EQ(plain.bytes, full.bytes);
                // The text's bytes lead, but for a terminator that took the last place.
                const size_t kept = size_t(std::min(len, room) - ((flags & kTerm) != 0 && room <= len && room > 0));
                EXPECT_EQ(plain.bytes.substr(0, kept), text.substr(0, kept));
            }
        }
}

// Text copied within one buffer, the destination a few bytes before or
// after the source: every byte is read before it is overwritten.
TEST(CharToChar, OverlappingCopyWithinOneBuffer) {
    kel_test::TestContext tc;
    for (int32_t len : {1, 3, 7, 8, 15, 16, 31, 32, 33, 63, 64, 65, 100})
        for (int32_t shift : {-5, -1, 1, 5}) {
            SCOPED_TRACE(testing::Message() << "length " << len << ", shift " << shift);
            std::vector<char> buf(size_t(len) + 16), expected;
            for (size_t i = 0; i < buf.size(); ++i) buf[i] = char('a' + i % 26);
            expected = buf;
            char *src = buf.data() + 8, *dst = src + shift;
            std::memmove(expected.data() + 8 + shift, expected.data() + 8, size_t(len));
            const kel_datafmt sf = fmt(0, len), df = fmt(0, len + 1);
            int32_t rl = 0;
            EXPECT_EQ(keln_chartochar(tc.get(), &sf, src, &df, dst, &rl), 1);
            EXPECT_EQ(rl, len);
            EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string(expected.begin(), expected.end()));
        }
}

// In Shift-JIS no character is cut, by the room or by the terminator.
TEST(CharToChar, MultibyteCopyCutsWholeCharacters) {
    using namespace std::string_literals;
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    kel_test::TestContext tc(sjis.get());
    const std::string text = "a\x82\xa0\x82\xa2";  // a, hiragana a, hiragana i
    const kel_varchar v = kel_test::varchar(text);
    struct Case {
        int32_t room;
        uint32_t flags;
        int32_t code, result_len;
        std::string bytes;
    } cases[] = {
        {4, 0, -113, 3, "a\x82\xa0"},
        {4, kTerm, -113, 4, "a\x82\xa0\0"s},
        {5, kTerm, -113, 5, "a\x82\xa0\0\xa2"s},  // the terminator takes the last character's place
        {5, 0, 1, 5, text},
        {2, 0, -113, 1, "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.room) + " " + std::to_string(c.flags));
        for (bool var : {false, true}) {
            const Outcome o = var ? run_text(&keln_varchartochar, tc.get(), fmt(18, 0), &v, fmt(0, c.room, c.flags))
                                  : run_text(&keln_chartochar, tc.get(), fmt(0, 5), text.data(),
                                             fmt(0, c.room, c.flags));
            EXPECT_EQ(o.code, c.code) << var;
            EXPECT_EQ(o.result_len, c.result_len) << var;
            EXPECT_EQ(o.bytes, c.bytes) << var;
        }
    }
    // Into a varchar: 255 bytes of a then double-byte characters leave the
    // last one out.
    std::string long_text(255, 'a');
    for (int i = 0; i < 10; ++i) long_text += "\x82\xa0";
    const Outcome o = run_text(&keln_chartovarchar, tc.get(), fmt(0, int32_t(long_text.size())), long_text.data(),
                               fmt(18, 0));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.bytes, std::string(255, 'a'));
}

TEST(CharToCharDeath, NegativeRoomStops) {
    kel_test::TestContext tc;
    kel_datafmt sf = fmt(0, 3), df = fmt(0, -1);
    char dst[4];
    int32_t rl = 0;
    EXPECT_DEATH(keln_chartochar(tc.get(), &sf, "abc", &df, dst, &rl), "assertion failed");
}

// ---- Sessions of the default tree -----------------------------------------------

// A session with the locales of the tests: us_english (iso_1, mdy),
// french (iso_1, dmy), japanese (Shift-JIS) and default (UTF-8).
class TextSession : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"us_english", "french", "german", "japanese", "default"}) {
            kel_intl_entry *e = nullptr;
            ASSERT_EQ(s.load(name, &e), 1) << name;
            entries_[name] = e;
            locales_[name] = s.locale(e);
        }
    }
    kel_locale *loc(const std::string &name) { return locales_.at(name); }
    kel_locale *of_set(const std::string &set) {
        if (set == "iso_1") return loc("us_english");
        if (set == "sjis") return loc("japanese");
        return loc("default");
    }
    kel_datafmt text_fmt(kel_datatype type, int32_t len, kel_locale *l, uint32_t flags = 0) {
        kel_datafmt f = fmt(type, len, flags);
        f.locale = l;
        return f;
    }

    kel_test::DtSession s;
    std::map<std::string, kel_intl_entry *> entries_;
    std::map<std::string, kel_locale *> locales_;
};

// Between sets, against Python's codecs; within one set the member's own
// copy.  The char member runs every case, the varchar members the cases
// their twins share (no quotes; a varchar destination has no flags).
TEST_F(TextSession, TextBetweenSetsAgainstPythonCodecs) {
    for (const kel_test::CharTextCase &c : kel_test::kCharTextCases) {
        SCOPED_TRACE(c.name);
        const kel_datafmt sf = text_fmt(0, int32_t(c.source.size()), of_set(c.from));
        const kel_datafmt df = text_fmt(0, c.room, of_set(c.to), c.flags);
        Outcome o = run_text(&keln_chartochar, &s.ctx, sf, c.source.data(), df);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.result_len, c.result_len);
        EXPECT_EQ(o.bytes, c.bytes);
        if ((c.flags & kQuotes) != 0) continue;
        const kel_varchar v = kel_test::varchar(std::string(c.source));
        o = run_text(&keln_varchartochar, &s.ctx, text_fmt(18, 0, of_set(c.from)), &v, df);
        EXPECT_EQ(o.code, c.code) << "varchar";
        EXPECT_EQ(o.result_len, c.result_len) << "varchar";
        EXPECT_EQ(o.bytes, c.bytes) << "varchar";
    }
}

// Two entries of one set (the japanese entry and a copy of it that differs
// in its language): the text is copied by the member and cut after a whole
// character, as within one entry.
TEST_F(TextSession, EntriesOfOneSetCopy) {
    kel_intl_entry other = *entries_.at("japanese");
    other.language_name = nullptr;
    other.next = nullptr;
    kel_locale l = *loc("japanese");
    l.collate = l.ctype = l.message = l.monetary = l.numeric = l.time = &other;
    l.next = nullptr;
    std::string text(255, 'a');
    text += "\x93\xfa\x96\x7b";
    const kel_datafmt sf = text_fmt(0, int32_t(text.size()), loc("japanese"));
    Outcome o = run_text(&keln_chartovarchar, &s.ctx, sf, text.data(), text_fmt(18, 0, &l));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 258);
    EXPECT_EQ(o.bytes, std::string(255, 'a'));
    const kel_varchar v = kel_test::varchar(text.substr(250));
    o = run_text(&keln_varchartovarchar, &s.ctx, text_fmt(18, 0, loc("japanese")), &v, text_fmt(18, 0, &l));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.bytes, text.substr(250));
    o = run_text(&keln_chartochar, &s.ctx, sf, text.data(), text_fmt(0, 257, &l, kTerm));
    // 257 bytes hold the first double-byte character; the terminator then
    // takes its place.
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 257);
    EXPECT_EQ(o.bytes, std::string(255, 'a') + std::string(1, '\0') + "\xfa");
}

// Between sets into a varchar: the engine converts, a cut leaves the varchar
// complete.
TEST_F(TextSession, VarcharBetweenSets) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "\xe9";  // latin-1 e acute: two bytes in UTF-8
    Outcome o = run_text(&keln_chartovarchar, &s.ctx, text_fmt(0, 200, loc("us_english")), text.data(),
                         text_fmt(18, 0, loc("default")));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 258);
    std::string expect;
    for (int i = 0; i < 128; ++i) expect += "\xc3\xa9";
    EXPECT_EQ(o.bytes, expect);
    const kel_varchar v = kel_test::varchar("caf\xe9");
    o = run_text(&keln_varchartovarchar, &s.ctx, text_fmt(18, 0, loc("us_english")), &v,
                 text_fmt(18, 0, loc("default")));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.bytes, "caf\xc3\xa9");
}

// An engine failure (a set without a converter) is passed on with nothing
// reported as written.
TEST_F(TextSession, EngineFailureIsPassedOn) {
    kel_char_attrib attr = *kel_get_charattrib();
    attr.charset_id = 6;  // decmcs: no converter
    kel_chardesc_node node = *entries_.at("us_english")->charset;
    node.attrib = &attr;
    node.next = nullptr;
    kel_intl_entry e = *entries_.at("us_english");
    e.charset = &node;
    e.next = nullptr;
    kel_locale l{};
    l.collate = l.ctype = l.message = l.monetary = l.numeric = l.time = &e;
    const std::string text = "caf\xe9";
    const kel_datafmt sf = text_fmt(0, 4, loc("us_english"));
    Outcome o = run_text(&keln_chartochar, &s.ctx, sf, text.data(), text_fmt(0, 10, &l, kTerm));
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.result_len, 0);
    o = run_text(&keln_chartovarchar, &s.ctx, sf, text.data(), text_fmt(18, 0, &l));
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.result_len, 0);
    EXPECT_EQ(o.bytes, "");
    // 7-bit text needs no converter.
    o = run_text(&keln_chartochar, &s.ctx, text_fmt(0, 3, loc("us_english")), "caf", text_fmt(0, 10, &l, kTerm));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.bytes, std::string("caf") + '\0');
}

// ---- Text to dates -------------------------------------------------------------------

int32_t days_since_1900(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return int32_t((sys_days(year(y) / month(m) / day(d)) - sys_days(1900y / January / 1d)).count());
}

struct Ymd {
    int y;
    unsigned m, d;
};

// A locale of a date order: the us_english entry with a record of its own.
struct OrderLocale {
    kel_dtloc rec{};
    kel_intl_entry entry{};
    kel_locale locale{};
    OrderLocale(const kel_intl_entry &base, const kel_dtloc *names, uint32_t order_id) {
        rec = *names;
        rec.dateorder_id = order_id;
        rec.dtfmt = uint32_t(kel__dtloc_order_style(order_id));
        rec.next = nullptr;
        entry = base;
        entry.datetime = &rec;
        entry.next = nullptr;
        locale.collate = locale.ctype = locale.message = locale.monetary = locale.numeric = locale.time = &entry;
    }
};

// The same texts in each date order: fields by the order, a four-digit year
// anywhere, a leading four-digit year (year, month, day except in ydm),
// month names in every order.  The style a locale's order implies is not
// the parser's: separated dates read in every order.
TEST_F(TextSession, DatesInEachOrder) {
    struct Row {
        const char *text;
        Ymd by_order[6];  // orders 1 mdy to 6 dym
    } rows[] = {
        {"1/2/3", {{2003, 1, 2}, {2003, 2, 1}, {2001, 2, 3}, {2001, 3, 2}, {2002, 1, 3}, {2002, 3, 1}}},
        {"05/01/2000", {{2000, 5, 1}, {2000, 1, 5}, {2000, 5, 1}, {2000, 1, 5}, {2000, 5, 1}, {2000, 1, 5}}},
        {"2000-01-05", {{2000, 1, 5}, {2000, 1, 5}, {2000, 1, 5}, {2000, 5, 1}, {2000, 1, 5}, {2000, 1, 5}}},
        {"12.11.10 10:20", {{2010, 12, 11}, {2010, 11, 12}, {2012, 11, 10}, {2012, 10, 11}, {2011, 12, 10}, {2011, 10, 12}}},
        {"Mar 4 2001", {{2001, 3, 4}, {2001, 3, 4}, {2001, 3, 4}, {2001, 3, 4}, {2001, 3, 4}, {2001, 3, 4}}},
        {"20010304", {{2001, 3, 4}, {2001, 3, 4}, {2001, 3, 4}, {2001, 3, 4}, {2001, 3, 4}, {2001, 3, 4}}},
    };
    const kel_intl_entry &base = *entries_.at("us_english");
    for (uint32_t order = 1; order <= 6; ++order) {
        OrderLocale ol(base, base.datetime, order);
        for (const Row &r : rows) {
            SCOPED_TRACE(std::string(r.text) + " in order " + std::to_string(order));
            const Ymd want = r.by_order[order - 1];
            const int32_t days = days_since_1900(want.y, want.m, want.d);
            const std::string text = r.text;
            const kel_varchar v = kel_test::varchar(text);
            const kel_datafmt cf = text_fmt(0, int32_t(text.size()), &ol.locale);
            const kel_datafmt vf = text_fmt(18, 0, &ol.locale);
            for (bool var : {false, true}) {
                const void *src = var ? static_cast<const void *>(&v) : text.data();
                const kel_datafmt &sf = var ? vf : cf;
                kel_datetime dt{};
                kel_datafmt df = fmt(12, 8);
                int32_t rl = 0;
                EXPECT_EQ((var ? keln_varchartodatetime : keln_chartodatetime)(&s.ctx, &sf, src, &df, &dt, &rl), 1);
                EXPECT_EQ(rl, 8);
                EXPECT_EQ(dt.dt_days, days);
                kel_datea da = 0;
                df = fmt(27, 4);
                EXPECT_EQ((var ? keln_varchartodatea : keln_chartodatea)(&s.ctx, &sf, src, &df, &da, &rl), 1);
                EXPECT_EQ(rl, 4);
                EXPECT_EQ(da, days);
                kel_date4 d4{};
                df = fmt(13, 4);
                EXPECT_EQ((var ? keln_varchartodate4 : keln_chartodate4)(&s.ctx, &sf, src, &df, &d4, &rl), 1);
                EXPECT_EQ(d4.d4_days, days);
                kel_bigdatetime big = 0;
                df = fmt(35, 8);
                EXPECT_EQ((var ? keln_varchartodatetime : keln_chartodatetime)(&s.ctx, &sf, src, &df, &big, &rl), 1);
                const uint64_t time_usec =
                    text.find("10:20") == std::string::npos ? 0 : (10 * 3600 + 20 * 60) * uint64_t(1000000);
                EXPECT_EQ(big, (uint64_t(days) + 693595) * KEL_USEC_PER_DAY + KEL_USEC_TO_YEAR1 + time_usec);
            }
        }
    }
}

// Month names of the locale, read from text in the locale's set, and the
// built-in English names where a locale has no date-time record.
TEST_F(TextSession, NamesOfTheSourceLocale) {
    struct Row {
        const char *locale;
        const char *text;  // in the locale's set
        int32_t code;
        Ymd want;
    } rows[] = {
        {"french", "15 mars 2001", 1, {2001, 3, 15}},
        {"french", "1 f\xe9vrier 1999", 1, {1999, 2, 1}},  // latin-1 e acute
        {"german", "3 M\xe4rz 2002", 1, {2002, 3, 3}},
        {"german", "3/4/5", 1, {2005, 4, 3}},             // day, month, year
        {"french", "05/01/2000", 1, {2000, 1, 5}},        // a four-digit year in day-month-year order
        {"german", "2000-01-05", 1, {2000, 1, 5}},
        {"french", "Mar 4 2001", -105, {}},               // no English names in French
        {"us_english", "Mar 4 2001", 1, {2001, 3, 4}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.locale) + ": " + r.text);
        const std::string text = r.text;
        const kel_datafmt sf = text_fmt(0, int32_t(text.size()), loc(r.locale));
        kel_datafmt df = fmt(12, 8);
        kel_datetime dt{};
        int32_t rl = 0;
        EXPECT_EQ(keln_chartodatetime(&s.ctx, &sf, text.data(), &df, &dt, &rl), r.code);
        if (r.code == 1) {
            EXPECT_EQ(dt.dt_days, days_since_1900(r.want.y, r.want.m, r.want.d));
        }
    }

    // An entry without a record: English names, month-day-year.
    kel_intl_entry bare = *entries_.at("french");
    bare.datetime = nullptr;
    bare.next = nullptr;
    kel_locale l{};
    l.collate = l.ctype = l.message = l.monetary = l.numeric = l.time = &bare;
    for (const auto &[text, want] : {std::pair<std::string, Ymd>{"Mar 4 2001", {2001, 3, 4}},
                                     std::pair<std::string, Ymd>{"1/2/3", {2003, 1, 2}}}) {
        SCOPED_TRACE(text);
        const kel_varchar v = kel_test::varchar(text);
        const kel_datafmt sf = text_fmt(18, 0, &l);
        kel_datafmt df = fmt(27, 4);
        kel_datea da = 0;
        int32_t rl = 0;
        EXPECT_EQ(keln_varchartodatea(&s.ctx, &sf, &v, &df, &da, &rl), 1);
        EXPECT_EQ(da, days_since_1900(want.y, want.m, want.d));
    }
}

// A style the caller set for the locale is the parser's style.
TEST_F(TextSession, StyleSetForTheLocale) {
    kel_locale *l = loc("us_english");
    const std::string two = "05/01/00", four = "05/01/2000";
    kel_datafmt df = fmt(12, 8);
    kel_datetime dt{};
    int32_t rl = 0;
    kel_datafmt sf = text_fmt(0, int32_t(two.size()), l);
    ASSERT_EQ(keln_chartodatetime(&s.ctx, &sf, two.data(), &df, &dt, &rl), 1);
    EXPECT_EQ(dt.dt_days, days_since_1900(2000, 5, 1));
    const int32_t style = 103;  // dd/mm/yyyy
    ASSERT_EQ(keln_intl_set_dtfmt(&s.ctx, l, &style), 1);
    EXPECT_EQ(keln_chartodatetime(&s.ctx, &sf, two.data(), &df, &dt, &rl), -105);
    EXPECT_EQ(rl, 0);
    sf = text_fmt(0, int32_t(four.size()), l);
    EXPECT_EQ(keln_chartodatetime(&s.ctx, &sf, four.data(), &df, &dt, &rl), 1);
    EXPECT_EQ(dt.dt_days, days_since_1900(2000, 1, 5));
}

// Codes and result lengths of every date member, character text and
// varchar alike.
TEST_F(TextSession, DateCodesAndLengths) {
    struct Row {
        kel_conv_fn chr, var;
        kel_datatype type;
        const char *text;
        int32_t code, result_len;
        uint64_t value;  // the stored value on success, as its bytes read little-endian
    };
    const uint64_t t1020 = (10 * 3600 + 20 * 60) * uint64_t(300);  // ticks
    const int32_t d2000 = days_since_1900(2000, 1, 5);
    const Row rows[] = {
        {keln_chartodatetime, keln_varchartodatetime, 12, "2000-01-05 10:20", 1, 8, uint64_t(uint32_t(d2000)) | t1020 << 32},
        {keln_chartodatetime, keln_varchartodatetime, 12, "1752-12-31", -101, 8, 0},
        {keln_chartodatetime, keln_varchartodatetime, 12, "hello", -105, 0, 0},
        {keln_chartodatetime, keln_varchartodatetime, 12, "2000-02-30", -101, 8, 0},
        {keln_chartodatetime, keln_varchartodatetime, 35, "0001-01-01", 1, 8, KEL_USEC_TO_YEAR1},
        {keln_chartodatetime, keln_varchartodatetime, 35, "25:00", -101, 8, 0},
        {keln_chartodatetime, keln_varchartodatetime, 35, "10:20:30.1234567", -105, 0, 0},
        {keln_chartodate4, keln_varchartodate4, 13, "2079-06-06 23:59", 1, 4,
         uint64_t(days_since_1900(2079, 6, 6)) | uint64_t(1439) << 16},
        {keln_chartodate4, keln_varchartodate4, 13, "2079-06-07", -101, 4, 0},
        {keln_chartodate4, keln_varchartodate4, 13, "1899-12-31", -101, 4, 0},
        {keln_chartodatea, keln_varchartodatea, 27, "0001-01-01", 1, 4, uint64_t(uint32_t(-693595))},
        {keln_chartodatea, keln_varchartodatea, 27, "Jan 1 2000 x", -105, 0, 0},
        {keln_chartotimea, keln_varchartotimea, 28, "10:20", 1, 4, t1020},
        {keln_chartotimea, keln_varchartotimea, 28, "24:00", -101, 4, 0},
        {keln_chartotimea, keln_varchartotimea, 28, "10:20PM", 1, 4, t1020 + 12 * 3600 * 300},
        {keln_chartotimea, keln_varchartotimea, 36, "10:20:30.000001", 1, 8, (10 * 3600 + 20 * 60 + 30) * 1000000ull + 1},
        {keln_chartotimea, keln_varchartotimea, 36, "", 1, 8, 0},  // blank text: midnight
    };
    for (const Row &r : rows) {
        for (bool var : {false, true}) {
            SCOPED_TRACE(std::string(r.text) + " into " + std::to_string(r.type) + (var ? " varchar" : " char"));
            const std::string text = r.text;
            if (!var && text.empty()) continue;  // character text has at least one byte
            const kel_varchar v = kel_test::varchar(text);
            const kel_datafmt sf = var ? text_fmt(18, 0, loc("us_english"))
                                       : text_fmt(0, int32_t(text.size()), loc("us_english"));
            kel_datafmt df = fmt(r.type, 8);
            unsigned char dst[16];
            std::memset(dst, 0x5A, sizeof dst);
            int32_t rl = kUntouched;
            EXPECT_EQ((var ? r.var : r.chr)(&s.ctx, &sf, var ? static_cast<const void *>(&v) : text.data(), &df, dst,
                                            &rl),
                      r.code);
            EXPECT_EQ(rl, r.result_len);
            if (r.code == 1) {
                uint64_t got = 0;
                std::memcpy(&got, dst, size_t(r.result_len));
                EXPECT_EQ(got, r.value);
            } else {
                EXPECT_EQ(dst[0], 0x5A) << "written on failure";
            }
            EXPECT_EQ(dst[8], 0x5A);
        }
    }
}

// Date text in a set other than UTF-8 is converted first; a varchar's work
// buffer follows its length word, not its format's maximum length.
TEST_F(TextSession, DateTextInOtherSets) {
    kel_datafmt df = fmt(27, 4);
    kel_datea da = 0;
    int32_t rl = 0;
    const std::string sjis_iso = "2001-03-04 \x8c\xdf\x91\x4f";  // 2001-03-04, then a kanji word
    kel_datafmt sf = text_fmt(0, 10, loc("japanese"));
    EXPECT_EQ(keln_chartodatea(&s.ctx, &sf, sjis_iso.data(), &df, &da, &rl), 1);
    EXPECT_EQ(da, days_since_1900(2001, 3, 4));

    // A long text needs a work buffer from the allocator.
    const std::string long_text = "1 f\xe9vrier 1999" + std::string(300, ' ');
    sf = text_fmt(0, int32_t(long_text.size()), loc("french"));
    kel_datetime when{};
    kel_datafmt when_fmt = fmt(12, 8);
    intl_fault_fail_nth(1);
    EXPECT_EQ(keln_chartodatetime(&s.ctx, &sf, long_text.data(), &when_fmt, &when, &rl), -1);
    intl_fault_fail_nth(0);
    EXPECT_EQ(keln_chartodatetime(&s.ctx, &sf, long_text.data(), &when_fmt, &when, &rl), 1);
    EXPECT_EQ(when.dt_days, days_since_1900(1999, 2, 1));

    const kel_varchar v = kel_test::varchar("1 f\xe9vrier 1999 10:20:30");
    for (int32_t maxlength : {0, 1, 258}) {
        SCOPED_TRACE(maxlength);
        sf = text_fmt(18, maxlength, loc("french"));
        kel_datetime dt{};
        kel_datafmt dtf = fmt(12, 8);
        EXPECT_EQ(keln_varchartodatetime(&s.ctx, &sf, &v, &dtf, &dt, &rl), 1);
        EXPECT_EQ(dt.dt_days, days_since_1900(1999, 2, 1));
    }
}

TEST(TextToDateDeath, LocalisationNotStartedStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;  // no localisation globals
    const kel_datafmt sf = fmt(0, 10);
    kel_datafmt df = fmt(12, 8);
    kel_datetime dt{};
    int32_t rl = 0;
    EXPECT_DEATH(keln_chartodatetime(tc.get(), &sf, "2000-01-05", &df, &dt, &rl), "Invalid NULL pointer");
    kel_intl_globals g{};  // globals whose start-up has not run: no UTF-8 set
    tc.get()->intl_globals = &g;
    const kel_varchar v = kel_test::varchar("2000-01-05");
    const kel_datafmt vf = fmt(18, 0);
    df = fmt(27, 4);
    EXPECT_DEATH(keln_varchartodatea(tc.get(), &vf, &v, &df, &dt, &rl), "Invalid NULL pointer");
}

}  // namespace
