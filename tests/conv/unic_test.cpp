// UTF-16 text to every kind, in a session of the default tree: text into
// latin-1, UTF-8 and Shift-JIS against Python's codecs (unic_expect.h);
// invalid units, odd bytes and surrogates; the copies and their finishing;
// the two-step varchar and varbinary members; dates with the locale's own
// month names; padding, work buffers and allocation failures; the
// temporary UTF-8 locale on two threads at once.  The number kinds run the
// text-to-number case table through a UTF-16 adapter (textnum_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "case_runner.h"
#include "conv_fixture.h"
#include "intl/dtloc_session.h"
#include "kel_conv.h"
#include "kel_datetime.h"
#include "kel_money.h"
#include "kel_unic.h"
#include "kel_utf.h"
#include "tbxintl.h"
#include "unic_expect.h"
#include "unic_reference.h"

namespace {

using kel_test::fmt;

constexpr uint32_t kTerm = KEL_FMT_NULLTERM;
constexpr int32_t kUntouched = -7777;

// UTF-16 of ASCII text, as utf-16-le writes it.
std::string u16(const std::string &ascii) {
    std::string s;
    for (char c : ascii) {
        s.push_back(c);
        s.push_back('\0');
    }
    return s;
}
std::string units(std::initializer_list<char16_t> us) {
    std::string s;
    for (char16_t u : us) {
        s.push_back(char(u & 0xFF));
        s.push_back(char(u >> 8));
    }
    return s;
}

int32_t days_since_1900(int y, int m, int d) {
    // Days from 1900-01-01 (civil calendar).
    auto days_from_civil = [](int yy, unsigned mm, unsigned dd) {
        yy -= mm <= 2;
        const int era = (yy >= 0 ? yy : yy - 399) / 400;
        const unsigned yoe = unsigned(yy - era * 400);
        const unsigned doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + int(doe) - 719468;
    };
    return days_from_civil(y, unsigned(m), unsigned(d)) - days_from_civil(1900, 1, 1);
}

// A session whose default locale is us_english, with the locales of the
// tests loaded.
class Utf16Session : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *name : {"us_english", "french", "japanese", "default"}) {
            kel_intl_entry *e = nullptr;
            ASSERT_EQ(s.load(name, &e), 1) << name;
            entries_[name] = e;
        }
        use_default("us_english");
        for (const char *name : {"us_english", "french", "japanese", "default"}) locales_[name] = s.locale(entries_[name]);
    }
    void use_default(const std::string &name) {
        kel_intl_entry *e = entries_.at(name);
        s.def.collate = s.def.ctype = s.def.message = s.def.monetary = s.def.numeric = s.def.time = e;
    }
    kel_locale *of_set(const std::string &set) {
        if (set == "iso_1") return locales_.at("us_english");
        if (set == "sjis") return locales_.at("japanese");
        return locales_.at("default");
    }
    size_t locale_count() const {
        size_t n = 0;
        for (const kel_locale *l = s.g.locales; l != nullptr; l = l->next) ++n;
        return n;
    }
    kel_datafmt src_fmt(const std::string &u, kel_datatype t = 25) { return fmt(t, int32_t(u.size())); }

    kel_test::DtSession s;
    std::map<std::string, kel_intl_entry *> entries_;
    std::map<std::string, kel_locale *> locales_;
};

struct Outcome {
    int32_t code;
    int32_t rl;
    std::string bytes;
};

// A member into a room followed by guard bytes that must stay untouched.
Outcome run(kel_conv_fn fn, kel_context *ctx, const kel_datafmt &sf, const std::string &src, const kel_datafmt &df,
            int32_t room) {
    std::vector<char> dst(size_t(room) + 16, '#');
    std::vector<char> unaligned(src.size() + 1);
    std::memcpy(unaligned.data() + 1, src.data(), src.size());
    const kel_datafmt sf_before = sf, df_before = df;
    int32_t rl = kUntouched;
    const int32_t code = fn(ctx, &sf, unaligned.data() + 1, &df, dst.data(), &rl);
    for (size_t i = size_t(room); i < dst.size(); ++i) EXPECT_EQ(dst[i], '#') << "written past the room at " << i;
    EXPECT_EQ(std::memcmp(&sf, &sf_before, sizeof sf), 0) << "source format written";
    EXPECT_EQ(std::memcmp(&df, &df_before, sizeof df), 0) << "destination format written";
    const size_t n = rl >= 0 && rl <= room ? size_t(rl) : size_t(room);
    return {code, rl, std::string(dst.data(), n)};
}

// ---- Character text --------------------------------------------------------

// Every case through keln_unichartochar, keln_unichartotext (text
// destinations) and both source datatypes.
TEST_F(Utf16Session, TextAgainstPythonCodecs) {
    const size_t before = locale_count();
    for (const kel_test::UnicharTextCase &c : kel_test::kUnicharTextCases) {
        SCOPED_TRACE(c.name);
        const std::string src(c.source);
        kel_datafmt df = fmt(0, c.room, c.flags);
        df.locale = of_set(c.to);
        for (kel_datatype st : {25, 29}) {
            const Outcome o = run(&keln_unichartochar, &s.ctx, src_fmt(src, st), src, df, c.room);
            EXPECT_EQ(o.code, c.code);
            EXPECT_EQ(o.rl, c.result_len);
            EXPECT_EQ(o.bytes, std::string(c.bytes));
        }
        df.datatype = 4;
        const Outcome o = run(&keln_unichartotext, &s.ctx, src_fmt(src), src, df, c.room);
        EXPECT_EQ(o.code, c.code) << "text";
        EXPECT_EQ(o.bytes, std::string(c.bytes)) << "text";
    }
    EXPECT_EQ(locale_count(), before);
}

// A call into an exact-size room, the whole room compared.
using Room = kel_test::RoomResult;
constexpr auto into_room = &kel_test::call_into_room;

// UTF-16 text into character text of every set of the table, in a
// locale of its own, gives what its two steps give when composed from the
// members: the UTF-8 form cut at 3/2 of the room (the text into UTF-8
// under the UTF-8 locale), then that text into the set.  Texts with
// characters many sets lack, ASCII before and after them, quotes, a zero
// unit, lone surrogates, a pair, U+FFFE and an odd byte; every room around
// the end of the result and a room beyond the short road; the terminator,
// padding and quote flags.  The destination's whole room is compared.
TEST_F(Utf16Session, TextIntoEverySetAsItsTwoStepsGiveIt) {
    kel_locale *utf8 = nullptr;
    ASSERT_EQ(kel__unic_utf8_locale(&s.ctx, &utf8), 1);
    std::u16string long_text;
    for (int i = 0; i < 300; ++i) long_text += char16_t(i % 3 == 0 ? u'a' + i % 26 : 0xA0 + i);
    const std::vector<std::u16string> texts = {
        u"A",
        u"Caf\u00e9 cr\u00e8me",
        u"abcdefghij\u00e9",
        u"\u20ac\u4e2d\u0416\uff76x\u00e9",
        u"'it''s'",
        std::u16string(u"a\0b", 3),
        u"x\xd800y",
        u"\xdc00z",
        u"\xd83d\xde00!",
        u"ok\xfffe",
        long_text,
    };
    const kel_conv_fn members[] = {&keln_unichartochar, &keln_unichartotext};
    for (const kel_charset_entry &row : kel_charset_table) {
        kel_test::TableSetLocale set(&s.ctx, row);
        for (const std::u16string &t : texts) {
            for (const bool odd : {false, true}) {
                std::string src(reinterpret_cast<const char *>(t.data()), t.size() * 2);
                if (odd) {
                    if (t.size() > 2) continue;
                    src += 'q';
                }
                const kel_datafmt sf = src_fmt(src);
                int32_t whole = 0;  // the result's length with room for all of it
                {
                    kel_datafmt df = fmt(0, 4 * int32_t(src.size()) + 8);
                    df.locale = set.get();
                    whole = into_room(&keln_unichartochar, &s.ctx, sf, src.data(), df).result_len;
                }
                std::vector<int32_t> rooms = {1100};
                for (int32_t r = 0; r <= 5; ++r) rooms.push_back(r);
                for (int32_t r = std::max(6, whole - 5); r <= whole + 5; ++r) rooms.push_back(r);
                for (const int32_t room : rooms) {
                    // The first step: the UTF-8 form within 3/2 of the room.
                    std::vector<char> mid(size_t(3 * room / 2) + 1);
                    uint32_t mid_len = 0;
                    const uint32_t step = kel__fou_utf16_to_utf8(src.data(), uint32_t(src.size()), mid.data(),
                                                                 uint32_t(3 * room / 2), nullptr, &mid_len, nullptr);
                    for (const uint32_t flags : {0u, uint32_t(KEL_FMT_NULLTERM), uint32_t(KEL_FMT_PADBLANK),
                                                 uint32_t(KEL_FMT_PADZERO | KEL_FMT_NULLTERM),
                                                 uint32_t(KEL_FMT_QUOTES | KEL_FMT_NULLTERM)}) {
                        SCOPED_TRACE(std::string(row.name) + " text of " + std::to_string(src.size()) +
                                     " bytes, room " + std::to_string(room) + " flags " + std::to_string(flags));
                        kel_datafmt df = fmt(0, room, flags);
                        df.locale = set.get();
                        Room want{-115, kel_test::kUntouched, std::vector<uint8_t>(size_t(room), kel_test::kFill)};
                        if (step != KEL_UTF_INVALID && mid_len == 0) {
                            want.code = -113;
                            want.result_len = 0;
                        } else if (step != KEL_UTF_INVALID) {
                            kel_datafmt tf = fmt(0, int32_t(mid_len), KEL_FMT_NULLTERM);
                            tf.locale = utf8;
                            want = into_room(&keln_chartochar, &s.ctx, tf, mid.data(), df);
                            if (want.code == 1 && step == KEL_UTF_NOROOM) want.code = -113;
                        }
                        for (const kel_conv_fn fn : members) {
                            df.datatype = fn == &keln_unichartotext ? 4 : 0;
                            const Room got = into_room(fn, &s.ctx, sf, src.data(), df);
                            EXPECT_EQ(got.code, want.code);
                            EXPECT_EQ(got.result_len, want.result_len);
                            EXPECT_TRUE(got.bytes == want.bytes)
                                << kel_test::to_hex(got.bytes.data(), got.bytes.size()) << " want "
                                << kel_test::to_hex(want.bytes.data(), want.bytes.size());
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(kel__unic_locale_drop(&s.ctx, utf8), 1);
}

// ---- Against the engine's road, rebuilt from the Unicode library ------------------

namespace unic_ref = kel_test::unic_ref;

// What keln_unichartochar gives for UTF-16 text into the set of a library
// id (any set but the context's UTF-8 description): the text into UTF-8
// within 3/2 of the room, whole characters (text that is not UTF-16 is
// -115 with the result length untouched; no character within that room,
// -113 with a result length of 0 and nothing written); that UTF-8 text
// into the set as the character-set engine's road through UTF-16 takes it
// (its failure: its code, a result length of 0); then the engine's bytes
// finished by the destination's flags as keln_chartochar finishes them in
// a single-byte description, as the table's locales have; -113 when the
// UTF-8 step was cut.
Room engine_road_to_char(int32_t id, const std::string &src, const kel_datafmt &df) {
    const int32_t room = df.maxlength;
    Room r{-115, kel_test::kUntouched, std::vector<uint8_t>(size_t(room), kel_test::kFill)};
    const uint32_t cap = uint32_t(3 * int64_t(room) / 2);
    std::vector<char> mid(size_t(cap) + 1);
    uint32_t mid_len = 0;
    const uint32_t step =
        kel__fou_utf16_to_utf8(src.data(), uint32_t(src.size()), mid.data(), cap, nullptr, &mid_len, nullptr);
    if (step == KEL_UTF_INVALID) return r;
    r.code = KEL_E_TRUNCATED;
    r.result_len = 0;
    if (mid_len == 0) return r;
    const unic_ref::Leg leg =
        unic_ref::through_utf16(UNICONV_ID_UTF8, id, std::string(mid.data(), mid_len), r.bytes.data(), room);
    if (leg.code != 1 && leg.code != KEL_E_TRUNCATED) {
        r.code = leg.code;
        return r;
    }
    r.result_len = leg.produced;
    const int32_t fc = kel__char_result_finish(leg.produced, &df, r.bytes.data(), &r.result_len);
    r.code = fc == KEL_E_OVERFLOW ? KEL_E_TRUNCATED : fc != 1 ? fc : leg.code;
    if (r.code == 1 && step == KEL_UTF_NOROOM) r.code = KEL_E_TRUNCATED;
    return r;
}

// Whether a member's result is the reference's: code, result length and
// the whole room (a difference is reported).
bool same_result(const Room &got, const Room &want) { return unic_ref::same_outcome(got, want, &Room::result_len); }

std::string bytes_of(const std::u16string &u) {
    return std::string(reinterpret_cast<const char *>(u.data()), 2 * u.size());
}

// UTF-16 text into character text of every set that the Unicode library
// converts, in a locale of its own, gives through the char and text
// members what the engine's road gives (engine_road_to_char): pseudo-random
// texts of 1 to 32768 units (ASCII runs, characters of the set and of
// many scripts, surrogate pairs, lone surrogates, a high half at the end),
// a 7-bit text, one with U+FFFE and one with an odd last byte; rooms that
// cut nowhere, just after the text's 7-bit start (where the engine's 7-bit
// copy leaves a byte of the UTF-8 form behind), at pseudo-random places
// and around the end; no flags, a terminator, blank padding; unichar and
// unitext sources.  Long texts take one flag setting and one member a
// room, in turn.
TEST_F(Utf16Session, TextIntoEverySetAsTheEngineRoadGivesIt) {
    const size_t lengths[] = {1, 1, 2, 20, 150, 2500, 32768};
    const uint32_t flag_sets[] = {0u, kTerm, uint32_t(KEL_FMT_PADBLANK)};
    size_t sets = 0;
    for (size_t r = 0; r < KEL_CHARSET_TABLE_ROWS; ++r) {
        const kel_charset_entry &row = kel_charset_table[r];
        if (!unic_ref::converts(row.library_id)) continue;
        ++sets;
        kel_test::TableSetLocale set(&s.ctx, row);
        unic_ref::Random rng(0xF1E1D5E7ULL * (r + 1));
        const std::vector<std::u16string> own = unic_ref::units_of(row.library_id);
        std::vector<std::string> texts;
        for (const size_t n : lengths) texts.push_back(bytes_of(unic_ref::utf16_text(rng, n, true, own)));
        texts.push_back(bytes_of(u"Plain 7-bit text, 0x1A \x1a 0x1C \x1c 0x7F \x7f."));
        std::u16string bad = unic_ref::utf16_text(rng, 60, true);
        bad[rng.below(60)] = 0xFFFE;
        texts.push_back(bytes_of(bad));
        texts.push_back(bytes_of(unic_ref::utf16_text(rng, 3, true)) + 'q');
        for (const std::string &src : texts) {
            const int32_t len = int32_t(src.size());
            int32_t seven_bit = 0;  // the units before the first from U+0080
            while (2 * seven_bit + 1 < len && src[size_t(2 * seven_bit) + 1] == 0 &&
                   static_cast<unsigned char>(src[size_t(2 * seven_bit)]) < 0x80)
                ++seven_bit;
            const int32_t all = 4 * len + 8;  // a room that holds the whole result
            const Room full = engine_road_to_char(row.library_id, src, fmt(0, all));
            const int32_t whole = full.code == -115 ? 0 : full.result_len;
            // The longest text cuts once at a pseudo-random place in its
            // first eighth and once a byte before its end: each cut of it
            // costs a search for the longest prefix that fits.
            const bool longest = len > 10000;
            std::vector<int32_t> rooms = {0, 1, 2, 3, seven_bit + 1, seven_bit + 2, all};
            for (int k = 0; k < (longest ? 1 : 3) && whole > 8; ++k)
                rooms.push_back(4 + int32_t(rng.below(uint32_t(longest ? whole / 8 : whole - 6))));
            for (int32_t d = longest ? -1 : -2; d <= (longest ? 1 : 2); ++d)
                if (whole + d >= 0) rooms.push_back(whole + d);
            std::sort(rooms.begin(), rooms.end());
            rooms.erase(std::unique(rooms.begin(), rooms.end()), rooms.end());
            // A long text takes one flag setting and one of the members a
            // room, in turn.
            const bool every = len <= 1000;
            size_t turn = 0;
            bool ok = true;
            for (const int32_t room : rooms) {
                const size_t pick = turn++;
                for (size_t f = 0; f < std::size(flag_sets) && ok; ++f) {
                    if (!every && f != pick % std::size(flag_sets)) continue;
                    SCOPED_TRACE(std::string(row.name) + " text of " + std::to_string(len) + " bytes, room " +
                                 std::to_string(room) + " flags " + std::to_string(flag_sets[f]));
                    kel_datafmt df = fmt(0, room, flag_sets[f]);
                    df.locale = set.get();
                    const Room want = engine_road_to_char(row.library_id, src, df);
                    const kel_datafmt sf = src_fmt(src, (room + int32_t(f)) % 2 == 0 ? 25 : 29);
                    if (every || pick % 2 == 0)
                        ok = same_result(into_room(&keln_unichartochar, &s.ctx, sf, src.data(), df), want);
                    df.datatype = 4;
                    if (ok && (every || pick % 2 == 1))
                        ok = same_result(into_room(&keln_unichartotext, &s.ctx, sf, src.data(), df), want);
                }
            }
        }
    }
    EXPECT_GT(sets, 100u);
}

// Invalid UTF-16 (an odd last byte, U+FFFE, U+FFFF) gives -115 from every
// member that reads the text, and the result length is left alone.
TEST_F(Utf16Session, InvalidUnitsAreRefused) {
    const std::string bad[] = {u16("42") + "\x01",  units({u'4', 0xFFFE}),
                               units({0xFFFF, u'2'}), std::string("\x34"),
                               u16("12345") + units({0xFFFF}) + u16("67"), units({0xFFFE}) + u16("1234567"),
                               u16("1234567") + units({0xFFFE}), u16("12345678") + "\x01"};
    struct Row {
        kel_conv_fn fn;
        kel_datatype dst;
        int32_t code;
    } rows[] = {
        {&keln_unichartoi1, 6, -115},      {&keln_unichartoi4, 8, -115},      {&keln_unichartoui8, 33, -115},
        {&keln_unichartoi8, 30, -115},     {&keln_unichartonum, 16, -115},    {&keln_unichartomoney, 14, -115},
        {&keln_unichartomny4, 15, -115},   {&keln_unichartobit, 11, -115},    {&keln_unichartodatetime, 12, -115},
        {&keln_unichartodate4, 13, -115},  {&keln_unichartodatea, 27, -115},  {&keln_unichartotimea, 28, -115},
        {&keln_unichartochar, 0, -115},    {&keln_unichartotext, 4, -115},    {&keln_unichartobin, 1, -115},
        {&keln_unichartounichar, 25, -115}, {&keln_unichartovarchar, 18, -115}, {&keln_unichartovarbin, 19, -115},
        {&keln_unichartoflt8, 10, -101},   {&keln_unichartoflt4, 9, -101},
    };
    for (const std::string &src : bad) {
        for (const Row &r : rows) {
            SCOPED_TRACE(std::to_string(r.dst) + " of " + std::to_string(src.size()) + " bytes");
            kel_datafmt df = fmt(r.dst, 40);
            df.precision = 10;
            unsigned char dst[300];
            std::memset(dst, 0x5A, sizeof dst);
            int32_t rl = kUntouched;
            const kel_datafmt sf = src_fmt(src);
            EXPECT_EQ(r.fn(&s.ctx, &sf, src.data(), &df, dst, &rl), r.code);
            if (r.dst != 4) {
                EXPECT_EQ(rl, kUntouched);
            }
            if (r.dst != 1 && r.dst != 25) {
                EXPECT_EQ(dst[0], 0x5A) << "destination written";
            }
        }
    }
}

// A refused unit anywhere in a long text, one the whole of which fits the
// room, refuses it with the out length untouched: U+FFFE and U+FFFF at
// every place of a text of 1100 units (past the short work buffer of the
// UTF-8 road) into the UTF-8 set, whose room is then left as it was, and
// of one of 100 units into UTF-16 (whose checking copy writes the units
// before the refused one, so its room is not looked at).
TEST_F(Utf16Session, RefusedUnitAnywhereInALongText) {
    const struct {
        kel_conv_fn fn;
        kel_datatype dst;
        size_t units;
    } members[] = {{&keln_unichartochar, 0, 1100}, {&keln_unichartounichar, 25, 100}};
    for (const auto &m : members) {
        std::u16string text;
        for (size_t i = 0; i < m.units; ++i) text += char16_t(i % 5 == 4 ? 0x4E00 + i : u'a' + i % 26);
        kel_datafmt df = fmt(m.dst, int32_t(4 * m.units));
        df.locale = of_set("utf8");
        for (const char16_t refused : {char16_t(0xFFFE), char16_t(0xFFFF)}) {
            for (size_t at = 0; at < m.units; ++at) {
                std::u16string bad = text;
                bad[at] = refused;
                const std::string src(reinterpret_cast<const char *>(bad.data()), 2 * bad.size());
                std::vector<char> dst(4 * m.units, '#');
                int32_t rl = kUntouched;
                const kel_datafmt sf = src_fmt(src);
                ASSERT_EQ(m.fn(&s.ctx, &sf, src.data(), &df, dst.data(), &rl), -115) << m.dst << " at " << at;
                EXPECT_EQ(rl, kUntouched) << m.dst << " at " << at;
                if (m.dst == 0) {
                    ASSERT_EQ(std::count(dst.begin(), dst.end(), '#'), ptrdiff_t(dst.size())) << "written, at " << at;
                }
            }
        }
    }
}

// The image member copies any bytes, odd ones too.
TEST_F(Utf16Session, ImageCopiesUnchecked) {
    const std::string src = units({0xFFFE, u'a'}) + "\x07";
    kel_datafmt df = fmt(5, 8, KEL_FMT_PADZERO);
    Outcome o = run(&keln_unichartoimage, &s.ctx, src_fmt(src), src, df, 8);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.rl, 8);
    EXPECT_EQ(o.bytes, src + std::string(3, '\0'));
    df = fmt(5, 3);
    o = run(&keln_unichartoimage, &s.ctx, src_fmt(src), src, df, 3);
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.rl, 3);
    EXPECT_EQ(o.bytes, src.substr(0, 3));
}

// ---- Copies ------------------------------------------------------------------

TEST_F(Utf16Session, CopiesAndTheirFinishing) {
    const std::string abc = units({u'a', 0xD800, u'c'});  // a lone surrogate is copied as it stands
    struct Row {
        const char *name;
        kel_conv_fn fn;
        kel_datatype dst;
        int32_t room;
        uint32_t flags;
        int32_t code;
        int32_t rl;
        std::string bytes;
    } rows[] = {
        {"unichar fits", &keln_unichartounichar, 25, 10, 0, 1, 6, abc},
        {"unichar terminated", &keln_unichartounichar, 29, 10, kTerm, 1, 8, abc + units({0})},
        {"unichar exact, terminated", &keln_unichartounichar, 25, 6, kTerm, -113, 6, abc.substr(0, 4) + units({0})},
        {"unichar exact", &keln_unichartounichar, 25, 6, 0, 1, 6, abc},
        {"unichar cut", &keln_unichartounichar, 25, 4, 0, -113, 4, abc.substr(0, 4)},
        {"unichar cut, terminated on a whole unit", &keln_unichartounichar, 25, 5, kTerm, -113, 4,
         abc.substr(0, 2) + units({0})},
        {"unichar odd room, terminated", &keln_unichartounichar, 25, 7, kTerm, -113, 6, abc.substr(0, 4) + units({0})},
        {"unichar blank-padded", &keln_unichartounichar, 25, 10, KEL_FMT_PADBLANK, 1, 10, abc + units({u' ', u' '})},
        {"unichar room 0", &keln_unichartounichar, 25, 0, kTerm, -113, 0, ""},
        {"bin fits, zero-padded", &keln_unichartobin, 1, 8, KEL_FMT_PADZERO, 1, 8, abc + std::string(2, '\0')},
        {"bin cut", &keln_unichartobin, 3, 5, KEL_FMT_PADZERO, -113, 4, abc.substr(0, 4)},
        {"image", &keln_unichartoimage, 5, 6, 0, 1, 6, abc},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const kel_datafmt df = fmt(r.dst, r.room, r.flags);
        const Outcome o = run(r.fn, &s.ctx, src_fmt(abc), abc, df, r.room);
        EXPECT_EQ(o.code, r.code);
        EXPECT_EQ(o.rl, r.rl);
        EXPECT_EQ(o.bytes, r.bytes);
    }
}

// ---- Two steps ---------------------------------------------------------------

TEST_F(Utf16Session, VarcharAndVarbinary) {
    const size_t before = locale_count();
    const std::string twenty = u16("0123456789");
    kel_datafmt df = fmt(19, 0);  // a varbinary's maximum length is left at 0
    kel_varbinary vb{};
    int32_t rl = 0;
    kel_datafmt sf = src_fmt(twenty);
    EXPECT_EQ(keln_unichartovarbin(&s.ctx, &sf, twenty.data(), &df, &vb, &rl), 1);
    EXPECT_EQ(vb.len, 20);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(vb.array), 20), twenty);

    // A varchar's maximum length left at 0 and at 1 still gets the text, in
    // the destination locale's set; that locale stays valid and listed.
    const std::string cafe = units({u'c', u'a', u'f', 0xE9});
    for (int32_t maxlength : {0, 1, 258}) {
        SCOPED_TRACE(maxlength);
        df = fmt(18, maxlength);
        df.locale = of_set("iso_1");
        kel_varchar v{};
        sf = src_fmt(cafe);
        EXPECT_EQ(keln_unichartovarchar(&s.ctx, &sf, cafe.data(), &df, &v, &rl), 1);
        EXPECT_EQ(std::string(v.str, size_t(v.len)), "caf\xe9");
        EXPECT_EQ(rl, int32_t(sizeof(kel_varchar)));
    }
    bool listed = false;
    for (const kel_locale *l = s.g.locales; l != nullptr; l = l->next) listed |= l == of_set("iso_1");
    EXPECT_TRUE(listed);
    EXPECT_EQ(locale_count(), before);

    // Longer than a varchar: cut at 256 bytes, -113.
    const std::string long_text = u16(std::string(300, 'x'));
    df = fmt(18, 0);
    kel_varchar v{};
    sf = src_fmt(long_text);
    EXPECT_EQ(keln_unichartovarchar(&s.ctx, &sf, long_text.data(), &df, &v, &rl), -113);
    EXPECT_EQ(v.len, 256);
    // Longer than a varbinary likewise.
    df = fmt(19, 0);
    EXPECT_EQ(keln_unichartovarbin(&s.ctx, &sf, long_text.data(), &df, &vb, &rl), -113);
    EXPECT_EQ(vb.len, 256);
}

// A varchar takes every text whose form in the destination's set fits its
// 256 bytes, whatever the UTF-8 form's length; a longer one is cut there.
TEST_F(Utf16Session, VarcharTakesWhatFitsItsRecord) {
    auto repeat = [](const std::string &s, size_t n) {
        std::string r;
        for (size_t i = 0; i < n; ++i) r += s;
        return r;
    };
    const std::string e_acute = units({0xE9}), sun = units({0x65E5});
    const struct Row {
        const char *name;
        std::string text;  // UTF-16
        int32_t maxlength;
        const char *set;
        int32_t code;
        std::string str;  // the varchar's text
    } rows[] = {
        {"200 U+00E9 into latin-1", repeat(e_acute, 200), 258, "iso_1", 1, std::string(200, '\xe9')},
        {"256 U+00E9 fill the record", repeat(e_acute, 256), 258, "iso_1", 1, std::string(256, '\xe9')},
        {"257 U+00E9 are cut at 256", repeat(e_acute, 257), 258, "iso_1", -113, std::string(256, '\xe9')},
        {"200 U+00E9, maximum length left at 0", repeat(e_acute, 200), 0, "iso_1", 1, std::string(200, '\xe9')},
        {"200 U+00E9, maximum length above a record", repeat(e_acute, 200), 1000, "iso_1", 1,
         std::string(200, '\xe9')},
        {"128 U+65E5 into Shift-JIS", repeat(sun, 128), 258, "sjis", 1, repeat("\x93\xfa", 128)},
        {"200 U+FF76, three bytes of UTF-8 each, into Shift-JIS", repeat(units({0xFF76}), 200), 258, "sjis", 1,
         std::string(200, '\xb6')},
        {"256 U+FF76 fill the record", repeat(units({0xFF76}), 256), 258, "sjis", 1, std::string(256, '\xb6')},
        {"300 U+FF76 are cut at 256", repeat(units({0xFF76}), 300), 258, "sjis", -113, std::string(256, '\xb6')},
        {"100 U+00E9 into UTF-8", repeat(e_acute, 100), 258, "utf8", 1, repeat("\xc3\xa9", 100)},
    };
    const size_t before = locale_count();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        kel_datafmt df = fmt(18, r.maxlength);
        df.locale = of_set(r.set);
        kel_varchar v{};
        int32_t rl = kUntouched;
        const kel_datafmt sf = src_fmt(r.text);
        EXPECT_EQ(keln_unichartovarchar(&s.ctx, &sf, r.text.data(), &df, &v, &rl), r.code);
        EXPECT_EQ(std::string(v.str, size_t(std::clamp<int16_t>(v.len, 0, 256))), r.str);
        EXPECT_EQ(rl, int32_t(sizeof(kel_varchar)));
    }
    EXPECT_EQ(locale_count(), before);
}

// ---- Numbers, bit and dates ----------------------------------------------------

TEST_F(Utf16Session, NumbersAndTheirBuffers) {
    auto i4 = [&](const std::string &src, int32_t *v, int32_t *rl) {
        const kel_datafmt sf = src_fmt(src);
        const kel_datafmt df = fmt(8, 4);
        return keln_unichartoi4(&s.ctx, &sf, src.data(), &df, v, rl);
    };
    int32_t v = 0, rl = kUntouched;
    EXPECT_EQ(i4(u16("42"), &v, &rl), 1);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(rl, 4);
    // Blank padding of any length is read as the value it pads.
    v = 0;
    EXPECT_EQ(i4(u16("-42" + std::string(200, ' ')), &v, &rl), 1);
    EXPECT_EQ(v, -42);
    // A 65-byte UTF-8 form does not fit the integers' 64 bytes.
    uint8_t i1 = 0x5A;
    rl = kUntouched;
    const std::string long1 = u16(std::string(64, '0') + "1");
    kel_datafmt sf = src_fmt(long1);
    kel_datafmt df = fmt(6, 1);
    EXPECT_EQ(keln_unichartoi1(&s.ctx, &sf, long1.data(), &df, &i1, &rl), -101);
    EXPECT_EQ(i1, 0x5A);
    EXPECT_EQ(rl, kUntouched);
    const std::string fits = u16(std::string(63, '0') + "1");
    sf = src_fmt(fits);
    EXPECT_EQ(keln_unichartoi1(&s.ctx, &sf, fits.data(), &df, &i1, &rl), 1);
    EXPECT_EQ(i1, 1);
    // 64 units whose UTF-8 form is 65 bytes; a non-digit letter is syntax.
    const std::string wide = u16(std::string(63, '0')) + units({0xE9});
    sf = src_fmt(wide);
    EXPECT_EQ(keln_unichartoi1(&s.ctx, &sf, wide.data(), &df, &i1, &rl), -101);
    const std::string letter = units({u'4', 0xE9, u'2'});
    sf = src_fmt(letter);
    EXPECT_EQ(keln_unichartoi1(&s.ctx, &sf, letter.data(), &df, &i1, &rl), -105);
    EXPECT_EQ(rl, 0);
    // Money's 24 bytes, exact numerics' 79.
    const std::string m24 = u16("123456789012345.12345678"), m25 = u16("123456789012345.123456789");
    kel_mny m{};
    df = fmt(14, 8);
    sf = src_fmt(m24);
    EXPECT_EQ(keln_unichartomoney(&s.ctx, &sf, m24.data(), &df, &m, &rl), 1);
    sf = src_fmt(m25);
    EXPECT_EQ(keln_unichartomoney(&s.ctx, &sf, m25.data(), &df, &m, &rl), -101);
    // The bit reads text of any length, whatever its maximum length says.
    const std::string one = u16(std::string(300, '0') + "7");
    uint8_t bit = 0x5A;
    df = fmt(11, 0);
    sf = src_fmt(one);
    EXPECT_EQ(keln_unichartobit(&s.ctx, &sf, one.data(), &df, &bit, &rl), 1);
    EXPECT_EQ(bit, 1);
    intl_fault_fail_nth(1);
    EXPECT_EQ(keln_unichartobit(&s.ctx, &sf, one.data(), &df, &bit, &rl), -1);
    intl_fault_fail_nth(0);
    const std::string zero = u16("0");
    sf = src_fmt(zero);
    EXPECT_EQ(keln_unichartobit(&s.ctx, &sf, zero.data(), &df, &bit, &rl), 1);
    EXPECT_EQ(bit, 0);
    // Floats: the 1024-byte buffer takes 1024 bytes, which the text reader
    // refuses as it refuses them in character text; 1025 do not fit.
    double d = 0;
    df = fmt(10, 8);
    const std::string f1023 = u16("1." + std::string(1021, '0')), f1024 = u16("1." + std::string(1022, '0')),
                      f1025 = u16("1." + std::string(1023, '0'));
    sf = src_fmt(f1023);
    EXPECT_EQ(keln_unichartoflt8(&s.ctx, &sf, f1023.data(), &df, &d, &rl), 1);
    EXPECT_EQ(d, 1.0);
    sf = src_fmt(f1024);
    EXPECT_EQ(keln_unichartoflt8(&s.ctx, &sf, f1024.data(), &df, &d, &rl), -105);
    sf = src_fmt(f1025);
    EXPECT_EQ(keln_unichartoflt8(&s.ctx, &sf, f1025.data(), &df, &d, &rl), -101);
}

// Dates read through the temporary locale, with the names and order of the
// default locale.
TEST_F(Utf16Session, DatesWithTheLocalesNames) {
    // Under a Shift-JIS default locale the text is read as UTF-8 all the
    // same (the time slot of the temporary locale is UTF-8 too).
    use_default("japanese");
    const std::string feb = u16("1999/2/1");
    kel_datetime dt{};
    kel_datafmt df = fmt(12, 8);
    kel_datafmt sf = src_fmt(feb);
    int32_t rl = 0;
    EXPECT_EQ(keln_unichartodatetime(&s.ctx, &sf, feb.data(), &df, &dt, &rl), 1);
    EXPECT_EQ(dt.dt_days, days_since_1900(1999, 2, 1));
    // A default locale whose sort order has no UTF-8 table gets no
    // temporary locale.
    use_default("french");
    EXPECT_EQ(keln_unichartodatetime(&s.ctx, &sf, feb.data(), &df, &dt, &rl), -115);
    use_default("us_english");
    const std::string padded = u16("Mar 4 2001" + std::string(2100, ' '));
    sf = src_fmt(padded, 29);
    kel_date4 d4{};
    df = fmt(13, 4);
    EXPECT_EQ(keln_unichartodate4(&s.ctx, &sf, padded.data(), &df, &d4, &rl), 1);
    EXPECT_EQ(d4.d4_days, days_since_1900(2001, 3, 4));
    const std::string t = u16("10:20:30");
    sf = src_fmt(t);
    kel_timea ta = 0;
    df = fmt(28, 4);
    EXPECT_EQ(keln_unichartotimea(&s.ctx, &sf, t.data(), &df, &ta, &rl), 1);
    kel_datea da = 0;
    df = fmt(27, 4);
    const std::string iso = u16("2000-01-05");
    sf = src_fmt(iso);
    EXPECT_EQ(keln_unichartodatea(&s.ctx, &sf, iso.data(), &df, &da, &rl), 1);
    EXPECT_EQ(da, days_since_1900(2000, 1, 5));
    const std::string long_date = u16("x" + std::string(2048, '1'));
    sf = src_fmt(long_date);
    rl = kUntouched;
    EXPECT_EQ(keln_unichartodatea(&s.ctx, &sf, long_date.data(), &df, &da, &rl), -101);
    EXPECT_EQ(rl, kUntouched);
}

// Each allocation failing in turn: a code, never a leak or a locale left
// in the list (ASan checks the leaks).
TEST_F(Utf16Session, AllocationFailingInTurn) {
    const std::string src = units({u'2', u'0', u'0', u'0', u'-', u'0', u'1', u'-', u'0', u'5', 0xE9});
    const std::string date = u16("2000-01-05");
    struct Row {
        kel_conv_fn fn;
        kel_datatype dst;
        const std::string *text;
    } rows[] = {
        {&keln_unichartochar, 0, &src},    {&keln_unichartotext, 4, &src},     {&keln_unichartovarchar, 18, &src},
        {&keln_unichartovarbin, 19, &src}, {&keln_unichartodatea, 27, &date}, {&keln_unichartodatetime, 35, &date},
    };
    const size_t before = locale_count();
    for (const Row &r : rows) {
        for (int32_t nth = 1; nth <= 8; ++nth) {
            SCOPED_TRACE(std::to_string(r.dst) + " failing allocation " + std::to_string(nth));
            kel_datafmt df = fmt(r.dst, 64);
            df.locale = of_set("iso_1");
            unsigned char dst[300];
            int32_t rl = 0;
            const kel_datafmt sf = src_fmt(*r.text);
            intl_fault_fail_nth(nth);
            const int32_t code = r.fn(&s.ctx, &sf, r.text->data(), &df, dst, &rl);
            intl_fault_fail_nth(0);
            EXPECT_TRUE(code == 1 || code == -1 || code == -115 || code == 0) << code;
            EXPECT_EQ(locale_count(), before);
        }
    }
}

// The temporary locale: made from the default locale with the UTF-8 entry
// in its collate, ctype and time slots, listed while it lives; one derived
// entry serves every call.
TEST_F(Utf16Session, TemporaryLocale) {
    const size_t before = locale_count();
    kel_locale *a = nullptr, *b = nullptr;
    ASSERT_EQ(kel__unic_utf8_locale(&s.ctx, &a), 1);
    ASSERT_EQ(kel__unic_utf8_locale(&s.ctx, &b), 1);
    EXPECT_EQ(locale_count(), before + 2);
    EXPECT_EQ(a->ctype, a->collate);
    EXPECT_EQ(a->time, a->collate);
    EXPECT_EQ(a->ctype, b->ctype);
    EXPECT_EQ(a->ctype->charset, s.g.utf8);
    EXPECT_EQ(a->message, s.def.message);
    EXPECT_EQ(a->ctype->datetime, s.def.time->datetime);
    EXPECT_EQ(kel__unic_locale_drop(&s.ctx, a), 1);
    EXPECT_EQ(kel__unic_locale_drop(&s.ctx, b), 1);
    EXPECT_EQ(locale_count(), before);
    // A failure after the locale was allocated frees it again.
    const size_t cache = s.cache_size();
    for (int32_t nth = 1; nth <= 6; ++nth) {
        kel_locale *c = nullptr;
        intl_fault_fail_nth(nth);
        const int32_t rc = kel__unic_utf8_locale(&s.ctx, &c);
        intl_fault_fail_nth(0);
        if (rc == 1) {
            EXPECT_EQ(kel__unic_locale_drop(&s.ctx, c), 1);
        } else {
            EXPECT_EQ(c, nullptr);
        }
        EXPECT_EQ(locale_count(), before);
    }
    EXPECT_EQ(s.cache_size(), cache);
    // Made from the default locales whose sort order has a UTF-8 table;
    // french's nocase order has none, and nothing stays allocated.
    use_default("french");
    kel_locale *none = nullptr;
    EXPECT_EQ(kel__unic_utf8_locale(&s.ctx, &none), KEL_E_LOCOPEN);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(locale_count(), before);
    // A member that needs the temporary locale then writes nothing and
    // leaves no length beyond its room (the UTF-8 form is longer).
    {
        const std::string text = u16("abcdef");
        const kel_datafmt sf = src_fmt(text);
        const kel_datafmt df = fmt(4, 4);
        char out[4];
        int32_t rl = -7;
        EXPECT_EQ(keln_unichartotext(&s.ctx, &sf, text.data(), &df, out, &rl), KEL_E_NOCHARCONV);
        EXPECT_EQ(rl, 0);
    }
    for (const char *name : {"japanese", "default", "us_english"}) {
        use_default(name);
        kel_locale *c = nullptr;
        EXPECT_EQ(kel__unic_utf8_locale(&s.ctx, &c), 1) << name;
        if (c != nullptr) {
            EXPECT_EQ(kel__unic_locale_drop(&s.ctx, c), 1);
        }
    }
}

// UTF-16 text of 3 MiB converts into character text without taking a
// block from the allocator, whatever the destination's set (single-byte,
// multibyte, UTF-8) and whether or not the text holds lone surrogates
// (which the old road wrote as the three bytes of their own value, each
// read back as a character of its own), once the first calls have made
// what is kept (the UTF-8 locale, the thread's converters, a set's
// tables); and the result is the engine road's, or in UTF-8 the text's
// UTF-8 form.
TEST_F(Utf16Session, LongTextConvertsWithoutAllocating) {
    constexpr size_t kUnits = size_t(3) << 19;  // 3 MiB
    unic_ref::Random rng(0xA110C16);
    int32_t sjis = 0;
    ASSERT_EQ(kel_get_csid("sjis", &sjis), 1);
    const std::vector<std::u16string> own = unic_ref::units_of(sjis);  // with Shift-JIS's characters
    for (const bool lone : {false, true}) {
        const std::u16string u = unic_ref::utf16_text(rng, kUnits, lone, own);
        const std::string src = bytes_of(u);
        const kel_datafmt sf = src_fmt(src);
        const int32_t room = int32_t(2 * src.size()) + 8;
        for (const char *name : {"cp1252", "sjis", "utf8"}) {
            SCOPED_TRACE(std::string(name) + (lone ? ", lone surrogates" : ", surrogate pairs only"));
            std::unique_ptr<kel_test::TableSetLocale> set;
            int32_t id = 0;
            ASSERT_EQ(kel_get_csid(name, &id), 1);
            for (const kel_charset_entry &row : kel_charset_table)
                if (std::string(row.name) == name && id != UNICONV_ID_UTF8)
                    set = std::make_unique<kel_test::TableSetLocale>(&s.ctx, row);
            kel_datafmt df = fmt(0, room);
            df.locale = set != nullptr ? set->get() : locales_.at("default");
            Room want{1, 0, std::vector<uint8_t>(size_t(room), kel_test::kFill)};
            if (set != nullptr) {
                want = engine_road_to_char(id, src, df);
            } else {
                uint32_t written = 0;
                ASSERT_EQ(kel__fou_utf16_to_utf8(src.data(), uint32_t(src.size()), want.bytes.data(), uint32_t(room),
                                                 nullptr, &written, nullptr),
                          KEL_UTF_DONE);
                want.result_len = int32_t(written);
            }
            ASSERT_EQ(want.code, 1);
            // A first call makes what is kept (longer than the short road takes).
            const kel_datafmt first_sf = fmt(25, 4000);
            kel_datafmt first_df = df;
            first_df.maxlength = 8000;
            (void)into_room(&keln_unichartochar, &s.ctx, first_sf, src.data(), first_df);
            Room got;
            EXPECT_EQ(
                unic_ref::allocations_in([&] { got = into_room(&keln_unichartochar, &s.ctx, sf, src.data(), df); }),
                0);
            same_result(got, want);
        }
    }
}

class Utf16Threads : public Utf16Session {};

TEST_F(Utf16Threads, TwoThreadsThroughTheTemporaryLocale) {
    const size_t before = locale_count();
    const kel_locale *head = s.g.locales;
    auto work = [this](int seed, int *failures) {
        for (int i = 0; i < 200; ++i) {
            const std::string text = u16(std::to_string(seed * 1000 + i));
            const kel_datafmt sf = src_fmt(text);
            kel_datafmt df = fmt(0, 20);
            df.locale = of_set("iso_1");
            char out[20];
            int32_t rl = 0;
            if (keln_unichartochar(&s.ctx, &sf, text.data(), &df, out, &rl) != 1) ++*failures;
            if (std::string(out, size_t(rl)) != std::to_string(seed * 1000 + i)) ++*failures;
            const std::string date = u16("2000-01-05");
            const kel_datafmt dsf = src_fmt(date);
            kel_datea da = 0;
            df = fmt(27, 4);
            if (keln_unichartodatea(&s.ctx, &dsf, date.data(), &df, &da, &rl) != 1) ++*failures;
        }
    };
    int f1 = 0, f2 = 0;
    std::thread t1(work, 1, &f1), t2(work, 2, &f2);
    t1.join();
    t2.join();
    EXPECT_EQ(f1 + f2, 0);
    EXPECT_EQ(locale_count(), before);
    EXPECT_EQ(s.g.locales, head);
}

// The converters kept for each set are opened by whichever thread needs
// one first and then shared: threads converting text of every set both
// ways at once get what one thread gets afterwards.
TEST_F(Utf16Threads, KeptConvertersOfEverySetOnSeveralThreads) {
    std::vector<std::unique_ptr<kel_test::TableSetLocale>> sets;
    for (const kel_charset_entry &row : kel_charset_table)
        sets.push_back(std::make_unique<kel_test::TableSetLocale>(&s.ctx, row));
    const std::string bytes = "Caf\xe9 \x80\xa4!";
    const std::string wide = units({u'C', u'a', u'f', 0xE9, u' ', 0x20AC, 0x4E2D, u'!'});
    // Both ways for one set: code, length and bytes of each result.
    auto both = [&](size_t k) {
        kel_datafmt sf = fmt(0, int32_t(bytes.size()));
        sf.locale = sets[k]->get();
        const kel_datafmt uf = fmt(25, 64);
        char out[64] = {};
        int32_t rl = 0;
        std::string r = std::to_string(keln_chartounichar(&s.ctx, &sf, bytes.data(), &uf, out, &rl));
        r += " " + std::string(out, size_t(std::clamp(rl, 0, 64))) + " ";
        const kel_datafmt wf = src_fmt(wide);
        kel_datafmt cf = fmt(0, 64);
        cf.locale = sets[k]->get();
        std::memset(out, 0, sizeof out);
        r += std::to_string(keln_unichartochar(&s.ctx, &wf, wide.data(), &cf, out, &rl));
        return r + " " + std::string(out, size_t(std::clamp(rl, 0, 64)));
    };
    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(sets.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < sets.size(); ++i) {
                const size_t k = (i + size_t(t) * 7) % sets.size();
                got[size_t(t)][k] = both(k);
            }
        });
    for (std::thread &t : threads) t.join();
    for (size_t k = 0; k < sets.size(); ++k) {
        const std::string want = both(k);
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[size_t(t)][k], want) << kel_charset_table[k].name;
    }
}

TEST(Utf16, UnistrlenCountsBytes) {
    const char16_t text[] = u"ab\xD800z";
    EXPECT_EQ(keln_unistrlen(reinterpret_cast<const kel_utf16 *>(text)), 8u);
    const char16_t empty[] = u"";
    EXPECT_EQ(keln_unistrlen(reinterpret_cast<const kel_utf16 *>(empty)), 0u);
}

// The entry checks stop the process: each pointer null in turn, a source
// length below 1, a refused source or destination datatype, a negative
// room where the destination has one.
TEST(Utf16Death, EntryChecks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    const std::string src = u16("1");
    const kel_datafmt sf = fmt(25, 2);
    const kel_datafmt df = fmt(8, 4);
    int32_t v = 0, rl = 0;
    for (int hole = 0; hole < 6; ++hole) {
        EXPECT_DEATH(keln_unichartoi4(hole == 0 ? nullptr : tc.get(), hole == 2 ? nullptr : &sf,
                                      hole == 1 ? nullptr : src.data(), hole == 4 ? nullptr : &df,
                                      hole == 3 ? nullptr : &v, hole == 5 ? nullptr : &rl),
                     "Invalid NULL pointer")
            << hole;
    }
    const kel_datafmt empty = fmt(25, 0), wrong_src = fmt(0, 2), wrong_dst = fmt(7, 2), negative = fmt(0, -1);
    EXPECT_DEATH(keln_unichartoi4(tc.get(), &empty, src.data(), &df, &v, &rl), "assertion failed");
    EXPECT_DEATH(keln_unichartoi4(tc.get(), &wrong_src, src.data(), &df, &v, &rl), "assertion failed");
    EXPECT_DEATH(keln_unichartoi4(tc.get(), &sf, src.data(), &wrong_dst, &v, &rl), "assertion failed");
    EXPECT_DEATH(keln_unichartochar(tc.get(), &sf, src.data(), &negative, &v, &rl), "assertion failed");
}

}  // namespace
