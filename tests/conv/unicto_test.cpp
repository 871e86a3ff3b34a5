// Conversions to UTF-16 text: every number, bit and money case of the
// character members' models written as UTF-16 (unicto_expect.h, from
// tools/mkunicto_cases.py) through the table's cells; character text of
// the tree's locales through the char, text and varchar members; dates in
// the default locale's style; the copies of binary bytes; finishing at
// the room's edge and surrogate pairs at a cut; empty values; allocation
// failures; threads on one context.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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
#include "kel_dtloc.h"
#include "kel_intload.h"
#include "kel_money.h"
#include "kel_unic.h"
#include "kel_userconv.h"
#include "kel_utf.h"
#include "tbxintl.h"
#include "tbxunic.h"
#include "unic_reference.h"
#include "unicto_expect.h"

namespace {

using kel_test::fmt;
using kel_test::from_hex;
using kel_test::to_hex;

constexpr uint32_t kTerm = KEL_FMT_NULLTERM;
constexpr uint32_t kZero = KEL_FMT_PADZERO;
constexpr uint32_t kBlank = KEL_FMT_PADBLANK;

const kel_conv_cell *builtin() {
    const kel_conv_cell *table = nullptr;
    uint32_t dim = 0;
    kel__conv_builtin_table(&table, &dim);
    return table;
}
kel_conv_fn cell(int32_t src, int32_t dst) { return builtin()[src * 40 + dst].fn; }
kel_conv_fn by_name(const char *name) { return reinterpret_cast<kel_conv_fn>(dlsym(RTLD_DEFAULT, name)); }

std::vector<uint8_t> utf16(const std::u16string &s) {
    std::vector<uint8_t> b(s.size() * 2);
    if (!b.empty()) std::memcpy(b.data(), s.data(), b.size());
    return b;
}

// A call into an exact-size room followed by guard bytes that must stay.
using Out = kel_test::RoomResult;
constexpr auto call = &kel_test::call_into_room;

// The expected bytes from 0, then the fill of the room untouched.
void expect_image(const Out &o, const std::string &hex) {
    const std::vector<uint8_t> want = from_hex(hex);
    ASSERT_LE(want.size(), o.bytes.size());
    EXPECT_EQ(to_hex(o.bytes.data(), want.size()), hex);
    for (size_t i = want.size(); i < o.bytes.size(); ++i) EXPECT_EQ(o.bytes[i], 0xEE) << "byte " << i;
}

// ---- Numbers, the bit and money against the character members' models --------

TEST(UnicTo, EveryNumberCaseOfTheCharacterMembers) {
    size_t n = 0;
    for (const kel_test::UniNumCase &k : kel_test::kUniNumCases) {
        SCOPED_TRACE(std::string(k.member) + " " + k.src_hex + " room " + std::to_string(k.room) + " flags " +
                     std::to_string(k.flags) + " p " + std::to_string(k.precision));
        const int32_t col = n++ % 2 == 0 ? 25 : 29;
        const kel_conv_fn fn = cell(k.src_type, col);
        ASSERT_NE(fn, nullptr);
        if (const kel_conv_fn named = by_name(k.member)) {
            ASSERT_EQ(fn, named);
        }
        kel_datafmt df = fmt(col, k.room, k.flags);
        df.precision = k.precision;
        const kel_test::Call c = kel_test::run(fn, k.src_type, from_hex(k.src_hex), df);
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.result_len, k.result_len);
        kel_test::expect_bytes(c, k.expect_hex);
    }
    EXPECT_GT(n, 1000u);
}

TEST(UnicTo, TableOnlyMembersHaveNoSymbol) {
    for (const char *name : {"keln_i8tounichar", "keln_ui2tounichar", "keln_ui4tounichar", "keln_ui8tounichar"})
        EXPECT_EQ(by_name(name), nullptr) << name;
    EXPECT_NE(cell(30, 25), nullptr);
    EXPECT_EQ(cell(30, 25), cell(30, 29));
    EXPECT_NE(cell(5, 25), cell(5, 29));  // image: its own member to unichar, the binary one to unitext
    EXPECT_EQ(cell(5, 29), &keln_bintounichar);
    EXPECT_EQ(cell(4, 25), &keln_texttounichar);
    EXPECT_EQ(cell(35, 29), &keln_datetimetounichar);
    EXPECT_EQ(cell(36, 25), &keln_timeatounichar);
}

struct EdgeCase {
    const char *name;
    int32_t value;
    int32_t room;
    uint32_t flags;
    int32_t code;
    int32_t result_len;
    std::u16string image;  // the room's bytes from 0; the rest stays 0xEE
};

// The finishing of an i4's text at the edges of the room.
TEST(UnicTo, IntegerTextAtTheRoomsEdge) {
    using namespace std::string_literals;
    const EdgeCase cases[] = {
        {"fits, no flags", -5, 10, 0, 1, 4, u"-5"},
        {"fills exactly, terminated", 123, 6, kTerm, -113, 6, u"12\0"s},
        {"terminator past an odd room", 123, 7, kTerm, -113, 6, u"12\0"s},
        {"terminated", 123, 8, kTerm, 1, 8, u"123\0"s},
        {"blank padding", 123, 20, kBlank, 1, 20, u"123       "},
        {"blank padding, terminated", 123, 12, kBlank | kTerm, 1, 12, u"123  \0"s},
        {"zero padding", 123, 10, kZero, 1, 10, u"123\0\0"s},
        {"both pad flags", 123, 10, kZero | kBlank, -106, 6, u"123"},
        {"cut", 12345, 6, 0, -113, 6, u"123"},
        {"cut, terminated", 12345, 6, kTerm, -113, 6, u"12\0"s},
        {"no room for a unit", 7, 1, 0, -113, 0, u""},
        {"no room, terminated", 7, 1, kTerm, -113, 0, u""},
        {"room 0", 7, 0, kTerm, -113, 0, u""},
    };
    kel_test::TestContext tc;
    for (const EdgeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const kel_datafmt sf = fmt(8);  // a fixed-size source: its length is not read
        const Out o = call(&keln_i4tounichar, tc.get(), sf, &c.value, fmt(25, c.room, c.flags));
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.result_len, c.result_len);
        expect_image(o, to_hex(utf16(c.image).data(), c.image.size() * 2));
    }
}

// The money members write as many decimals as the destination's precision
// asks (0: two, at most four).
TEST(UnicTo, MoneyTakesTheDestinationsPrecision) {
    kel_test::TestContext tc;
    const kel_mny4 m4{15000};  // 1.5
    const struct {
        int32_t precision;
        std::u16string text;
    } rows[] = {{0, u"1.50"}, {1, u"1.5"}, {4, u"1.5000"}, {9, u"1.5000"}};
    for (const auto &r : rows) {
        kel_datafmt df = fmt(29, 40);
        df.precision = r.precision;
        const Out o = call(&keln_mny4tounichar, tc.get(), fmt(15), &m4, df);
        EXPECT_EQ(o.code, 1) << r.precision;
        expect_image(o, to_hex(utf16(r.text).data(), r.text.size() * 2));
    }
}

// ---- Binary copies ---------------------------------------------------------------

struct CopyCase {
    const char *name;
    std::string src_hex;
    int32_t room;
    uint32_t flags;
    int32_t code;
    int32_t result_len;
    std::string image_hex;
};

TEST(UnicTo, BinaryCopies) {
    const CopyCase cases[] = {
        {"two units", "41004200", 10, 0, 1, 4, "41004200"},
        {"odd byte count", "410042", 10, 0, -115, 2, "4100"},
        {"U+FFFE", "4100feff", 10, 0, -115, 2, "4100"},
        {"U+FFFF", "ffff", 10, 0, -115, 0, ""},
        {"D800 E000 copied as it is", "00d800e0", 10, 0, 1, 4, "00d800e0"},
        {"lone low surrogate", "00dc4100", 10, 0, 1, 4, "00dc4100"},
        {"terminated", "41004200", 10, kTerm, 1, 6, "410042000000"},
        {"cut", "410042004300", 4, 0, -113, 4, "41004200"},
        {"cut inside a pair: the high half is written and counted", "61003dd800de", 4, 0, -113, 4, "61003dd8"},
        {"cut inside a pair, terminated", "41003dd800de", 4, kTerm, -113, 4, "41000000"},
        {"cut after a pair, terminated on the last unit", "3dd800de4100", 5, kTerm, -113, 4, "3dd80000"},
        {"blank padding", "4100", 7, kBlank, 1, 6, "410020002000"},
    };
    kel_test::TestContext tc;
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> src = from_hex(c.src_hex);
        for (const kel_conv_fn fn : {cell(1, 25), cell(3, 29), cell(5, 25), cell(5, 29)}) {
            const Out o = call(fn, tc.get(), fmt(fn == &keln_imagetounichar ? 5 : 1, int32_t(src.size())), src.data(),
                               fmt(25, c.room, c.flags));
            EXPECT_EQ(o.code, c.code);
            EXPECT_EQ(o.result_len, c.result_len);
            expect_image(o, c.image_hex);
        }
    }
}

// The binary and image copies copy as keln_unichartounichar does: the same
// code, bytes and result length for every room and flag around the text
// (the result length of -115 aside, which only the copies set).
TEST(UnicTo, BinaryCopiesAgreeWithTheUtf16Copy) {
    const char *const sources[] = {
        "61003dd800de",  // a, then a pair the room may cut
        "3dd800de4100",  // a pair, then a
        "3dd800de3dd801de",
        "00d800d8",      // two high surrogates
        "00dc4100",      // a lone low surrogate
        "41004200fffe",  // ends on U+FEFF, valid
        "4100ffff",      // U+FFFF
        "41004200430044",  // an odd byte at the end
    };
    const uint32_t flag_sets[] = {0, kTerm, kBlank, kZero, kTerm | kBlank, kZero | kBlank};
    kel_test::TestContext tc;
    for (const char *hex : sources) {
        const std::vector<uint8_t> src = from_hex(hex);
        const auto len = int32_t(src.size());
        for (int32_t room = 0; room <= len + 4; ++room) {
            for (const uint32_t flags : flag_sets) {
                SCOPED_TRACE(std::string(hex) + " room " + std::to_string(room) + " flags " + std::to_string(flags));
                const Out want = call(&keln_unichartounichar, tc.get(), fmt(25, len), src.data(), fmt(25, room, flags));
                for (const kel_conv_fn fn : {cell(1, 25), cell(3, 29), cell(5, 25), cell(5, 29)}) {
                    const Out got = call(fn, tc.get(), fmt(fn == &keln_imagetounichar ? 5 : 1, len), src.data(),
                                         fmt(25, room, flags));
                    EXPECT_EQ(got.code, want.code);
                    if (want.code != -115) {
                        EXPECT_EQ(got.result_len, want.result_len);
                    }
                    EXPECT_EQ(got.bytes, want.bytes);
                }
            }
        }
    }
}

TEST(UnicTo, VarbinaryConvertsItsCountOnly) {
    kel_test::TestContext tc;
    kel_varbinary v{};
    std::memset(v.array, 0x41, sizeof v.array);
    const uint8_t four[] = {0x41, 0x00, 0x42, 0x00};
    std::memcpy(v.array, four, 4);
    v.len = 4;
    Out o = call(&keln_varbintounichar, tc.get(), fmt(19), &v, fmt(25, 64));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 4);
    expect_image(o, "41004200");
    // Empty: an empty result, finished.
    v.len = 0;
    o = call(&keln_varbintounichar, tc.get(), fmt(19), &v, fmt(25, 8, kTerm));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 2);
    expect_image(o, "0000");
    o = call(&keln_varbintounichar, tc.get(), fmt(19), &v, fmt(25, 0));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 0);
    // A length word outside 0 to 256 is refused by the first step.
    v.len = 300;
    o = call(&keln_varbintounichar, tc.get(), fmt(19), &v, fmt(25, 8));
    EXPECT_EQ(o.code, -105);
    EXPECT_EQ(o.result_len, 0);
    expect_image(o, "");
}

// ---- Text and dates in a session of the default tree ----------------------------

// A session whose default locale is "default" (utf8, us_english), with the
// locales of the text and date cases loaded.
struct TreeLocales {
    kel_test::DtSession s;
    std::map<std::string, kel_locale *> loc;
    std::map<std::string, kel_intl_entry *> entry;

    TreeLocales() {
        for (const char *name : {"default", "us_english", "french", "german", "spanish", "japanese"}) {
            kel_intl_entry *e = nullptr;
            EXPECT_EQ(s.load(name, &e), 1) << name;
            entry[name] = e;
            loc[name] = s.locale(e);
        }
        use_default("default");
    }
    void use_default(const std::string &name) {
        kel_intl_entry *d = entry.at(name);
        s.def.collate = s.def.ctype = s.def.message = s.def.monetary = s.def.numeric = s.def.time = d;
    }
    size_t locale_count() const {
        size_t n = 0;
        for (const kel_locale *l = s.g.locales; l != nullptr; l = l->next) ++n;
        return n;
    }
    kel_context *ctx() { return &s.ctx; }
};

TEST(UnicTo, CharacterTextThroughTheCharTextAndVarcharMembers) {
    TreeLocales t;
    const size_t locales = t.locale_count();
    for (const kel_test::UniTextCase &k : kel_test::kUniTextCases) {
        SCOPED_TRACE(std::string(k.locale) + " " + k.src_hex + " room " + std::to_string(k.room) + " flags " +
                     std::to_string(k.flags));
        const std::vector<uint8_t> src = from_hex(k.src_hex);
        kel_datafmt sf = fmt(0, int32_t(src.size()));
        sf.locale = t.loc.at(k.locale);
        const kel_datafmt df = fmt(k.room % 2 == 0 ? 25 : 29, k.room, k.flags);
        Out o = call(cell(0, 25), t.ctx(), sf, src.data(), df);
        EXPECT_EQ(o.code, k.code);
        EXPECT_EQ(o.result_len, k.result_len);
        expect_image(o, k.expect_hex);

        sf.datatype = 4;
        o = call(cell(4, 29), t.ctx(), sf, src.data(), df);
        EXPECT_EQ(o.code, k.code);
        EXPECT_EQ(o.result_len, k.result_len);
        expect_image(o, k.expect_hex);

        ASSERT_LE(src.size(), 256u);
        kel_varchar v{};
        v.len = int16_t(src.size());
        std::memcpy(v.str, src.data(), src.size());
        kel_datafmt vf = fmt(18);
        vf.locale = t.loc.at(k.locale);
        o = call(cell(18, 25), t.ctx(), vf, &v, df);
        EXPECT_EQ(o.code, k.code);
        EXPECT_EQ(o.result_len, k.result_len);
        expect_image(o, k.expect_hex);
    }
    EXPECT_EQ(t.locale_count(), locales) << "a temporary locale was left on the list";
}

// Character text of every set of the table, in a locale of its own, gives
// what its two steps give when composed from the members: the text into
// UTF-8 under the UTF-8 locale, then that UTF-8 text into UTF-16.  Texts
// with characters many sets lack, bytes some sets leave undefined, lone
// lead bytes, shift and escape sequences, an encoded surrogate, four-byte
// characters beyond U+FFFF, lone surrogates of a UTF-16 set, every byte
// value, and one byte more than a varchar holds; every room around the
// end of the result, and the terminator and padding flags.
TEST(UnicTo, CharacterTextOfEverySetAsItsTwoStepsGiveIt) {
    TreeLocales t;
    kel_context *ctx = t.ctx();
    kel_locale *utf8 = nullptr;
    ASSERT_EQ(kel__unic_utf8_locale(ctx, &utf8), 1);
    std::string every(256, '\0');
    for (int b = 0; b < 256; ++b) every[size_t(b)] = char(b);
    const std::vector<std::string> texts = {
        "A",
        "Caf\xe9 \x80\x81\x8d\x9f\xa0\xff!",
        "\x81",
        "ab\x82\xa0\x81",
        "\x0e\x41\x42\x0f\x41",
        "\x1b$B\x30\x21\x1b(Bz",
        "\xed\xa0\x80x",
        "a\x90\x30\x81\x30\xe3\x32\x9a\x35",
        "\xd8\x00\x00\x41\xdc\x00",
        std::string("\0A\0B\0C\0D\0E\xd8\0", 12),
        "abcdefghi\xe9",
        every,
        std::string(257, '\xe9'),
    };
    const kel_conv_fn members[] = {&keln_chartounichar, &keln_texttounichar, &keln_varchartounichar};
    for (const kel_charset_entry &row : kel_charset_table) {
        kel_test::TableSetLocale set(ctx, row);
        const std::string name = row.name;
        for (const std::string &text : texts) {
            const int32_t len = int32_t(text.size());
            // The two steps.
            kel_datafmt sf = fmt(0, len);
            sf.locale = set.get();
            kel_datafmt mid = fmt(0, 3 * len);
            mid.locale = utf8;
            std::vector<char> work(size_t(3 * len));
            int32_t work_len = 0;
            const int32_t first = keln_chartochar(ctx, &sf, text.data(), &mid, work.data(), &work_len);
            kel_datafmt wf = fmt(0, work_len);
            wf.locale = utf8;
            const int32_t whole = first == 1 && work_len > 0
                                      ? call(&keln_chartounichar, ctx, wf, work.data(), fmt(25, 8 * len)).result_len
                                      : 0;
            std::vector<int32_t> rooms;
            for (int32_t r = 0; r <= 5; ++r) rooms.push_back(r);
            for (int32_t r = std::max(6, whole - 5); r <= whole + 5; ++r) rooms.push_back(r);
            for (const int32_t room : rooms) {
                for (const uint32_t flags : {0u, kTerm, kBlank, kZero | kTerm}) {
                    SCOPED_TRACE(name + " text of " + std::to_string(len) + " bytes, room " + std::to_string(room) +
                                 " flags " + std::to_string(flags));
                    const kel_datafmt df = fmt(room % 2 == 0 ? 25 : 29, room, flags);
                    Out want{first, work_len, std::vector<uint8_t>(size_t(room), 0xEE)};
                    if (first == 1) {
                        ASSERT_GT(work_len, 0);
                        want = call(&keln_chartounichar, ctx, wf, work.data(), df);
                    }
                    for (const kel_conv_fn fn : members) {
                        Out got;
                        if (fn == &keln_varchartounichar) {
                            if (len > KEL_VAR_MAXLEN) continue;
                            kel_varchar v{};
                            v.len = int16_t(len);
                            std::memcpy(v.str, text.data(), text.size());
                            kel_datafmt vf = fmt(18);
                            vf.locale = set.get();
                            got = call(fn, ctx, vf, &v, df);
                        } else {
                            kel_datafmt tf = sf;
                            tf.datatype = fn == &keln_texttounichar ? 4 : 0;
                            got = call(fn, ctx, tf, text.data(), df);
                        }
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
    EXPECT_EQ(kel__unic_locale_drop(ctx, utf8), 1);
}

// ---- Against the engine's road, rebuilt from the Unicode library ------------------

namespace unic_ref = kel_test::unic_ref;

// The first of keln_chartounichar's two steps for text of the set of a
// library id: the text into UTF-8 as the character-set engine's leg into
// UTF-8 takes it, into a work buffer of three bytes a byte (which that leg
// never fills).
struct Utf8Step {
    unic_ref::Leg leg;
    std::vector<uint8_t> text;
};
Utf8Step utf8_step(int32_t id, const std::string &text) {
    Utf8Step s{{0, 0}, std::vector<uint8_t>(3 * text.size())};
    s.leg = unic_ref::to_utf8(id, text, s.text.data(), int32_t(s.text.size()));
    return s;
}

// What keln_chartounichar gives after that step: the UTF-8 text decoded
// into the destination and finished, as the member does for text of a
// UTF-8 locale (`utf8`).  A failure of the first step gives its code, a
// result length of 0 and the destination untouched.
Out engine_road_to_unichar(kel_context *ctx, kel_locale *utf8, const Utf8Step &first, const kel_datafmt &df) {
    if (first.leg.code != 1)
        return {first.leg.code, first.leg.code == -113 ? first.leg.produced : 0,
                std::vector<uint8_t>(size_t(df.maxlength), kel_test::kFill)};
    if (first.leg.produced == 0) {
        // No characters (a stateful set's shifts alone): the empty result,
        // finished by the destination's flags.
        const kel_varchar empty{};
        kel_datafmt vf = fmt(18);
        vf.locale = utf8;
        return call(&keln_varchartounichar, ctx, vf, &empty, df);
    }
    kel_datafmt wf = fmt(0, first.leg.produced);
    wf.locale = utf8;
    return call(&keln_chartounichar, ctx, wf, first.text.data(), df);
}

// Whether a member's result is the reference's: code, result length and
// the whole room (a difference is reported).
bool same_result(const Out &got, const Out &want) { return unic_ref::same_outcome(got, want, &Out::result_len); }

// Rooms around a UTF-16 result of `whole` bytes (image: the result in a
// room of `all` bytes, which holds all of it): none, one and two bytes,
// three pseudo-random cuts, between the two halves of the first surrogate
// pair and one byte after its high half, one and two bytes either side of
// the end, and `all`.
std::vector<int32_t> rooms_around_units(const std::vector<uint8_t> &image, int32_t whole, int32_t all,
                                        unic_ref::Random &rng) {
    std::vector<int32_t> rooms = {0, 1, 2, 3, all};
    for (int32_t i = 0; i + 4 <= whole; i += 2) {
        const unsigned u = image[size_t(i)] | unsigned(image[size_t(i) + 1]) << 8;
        if (u >= 0xD800 && u <= 0xDBFF) {
            rooms.push_back(i + 2);
            rooms.push_back(i + 3);
            break;
        }
    }
    for (int k = 0; k < 3 && whole > 8; ++k) rooms.push_back(4 + int32_t(rng.below(uint32_t(whole - 6))));
    for (int32_t d = -2; d <= 2; ++d) rooms.push_back(whole + d);
    std::sort(rooms.begin(), rooms.end());
    rooms.erase(std::unique(rooms.begin(), rooms.end()), rooms.end());
    rooms.erase(rooms.begin(), std::lower_bound(rooms.begin(), rooms.end(), 0));
    return rooms;
}

// Character text of every set that the Unicode library converts, in a
// locale of its own, gives through the char, text and varchar members
// what the engine's road through UTF-8 gives (engine_road_to_unichar):
// pseudo-random texts of 1 byte to 64 KiB (ASCII runs, the set's own
// characters, the controls IBM's PC code pages move, lone lead bytes,
// bytes the set leaves undefined, the last character cut) and a 7-bit
// text; rooms that cut nowhere, at the start, inside a pair and around the
// end; no flags, a terminator, blank padding; unichar and unitext.  Long
// texts take one of the flag settings a room, in turn.
TEST(UnicTo, CharacterTextOfEverySetAsTheEngineRoadGivesIt) {
    TreeLocales t;
    kel_context *ctx = t.ctx();
    kel_locale *utf8 = nullptr;
    ASSERT_EQ(kel__unic_utf8_locale(ctx, &utf8), 1);
    const size_t lengths[] = {1, 1, 3, 40, 300, 5000, 65536};
    const uint32_t flag_sets[] = {0u, kTerm, kBlank};
    size_t sets = 0;
    for (size_t r = 0; r < KEL_CHARSET_TABLE_ROWS; ++r) {
        const kel_charset_entry &row = kel_charset_table[r];
        if (!unic_ref::converts(row.library_id)) continue;
        ++sets;
        kel_test::TableSetLocale set(ctx, row);
        const std::vector<std::string> chars = unic_ref::characters_of(row.library_id);
        unic_ref::Random rng(0x7E57C0DE00ULL + r);
        std::vector<std::string> texts;
        for (const size_t len : lengths) texts.push_back(unic_ref::set_text(rng, chars, len));
        texts.push_back("Seven-bit text, all of it: 0x1A \x1a 0x1C \x1c 0x7F \x7f.");
        // In a UTF-16 set, U+FFFE and lone surrogates in either byte order.
        texts.push_back(std::string("a\0\0a\xff\xfe\xfe\xff\xd8\0\0\xd8\xdc\0\0\xdc", 16));
        for (const std::string &text : texts) {
            const int32_t len = int32_t(text.size());
            const Utf8Step first = utf8_step(row.library_id, text);
            const int32_t all = 2 * len + 8;  // a unit a byte at most, and a terminator
            const Out full = engine_road_to_unichar(ctx, utf8, first, fmt(25, all));
            const int32_t whole = full.result_len;  // up to a unit the decoder refuses, if any
            // A long text takes one flag setting and one of the char and
            // text members a room, in turn.
            const bool every = len <= 1000;
            size_t turn = 0;
            bool ok = true;
            for (const int32_t room : rooms_around_units(full.bytes, whole, all, rng)) {
                const size_t pick = turn++;
                for (size_t f = 0; f < std::size(flag_sets) && ok; ++f) {
                    if (!every && f != pick % std::size(flag_sets)) continue;
                    SCOPED_TRACE(std::string(row.name) + " text of " + std::to_string(len) + " bytes, room " +
                                 std::to_string(room) + " flags " + std::to_string(flag_sets[f]));
                    const kel_datafmt df = fmt((room + int32_t(f)) % 2 == 0 ? 25 : 29, room, flag_sets[f]);
                    const Out want = engine_road_to_unichar(ctx, utf8, first, df);
                    kel_datafmt sf = fmt(0, len);
                    sf.locale = set.get();
                    if (every || pick % 2 == 0)
                        ok = same_result(call(&keln_chartounichar, ctx, sf, text.data(), df), want);
                    sf.datatype = 4;
                    if (ok && (every || pick % 2 == 1))
                        ok = same_result(call(&keln_texttounichar, ctx, sf, text.data(), df), want);
                    if (ok && len <= KEL_VAR_MAXLEN) {
                        kel_varchar v{};
                        v.len = int16_t(len);
                        std::memcpy(v.str, text.data(), text.size());
                        kel_datafmt vf = fmt(18);
                        vf.locale = set.get();
                        ok = same_result(call(&keln_varchartounichar, ctx, vf, &v, df), want);
                    }
                }
            }
        }
    }
    EXPECT_GT(sets, 100u);
    EXPECT_EQ(kel__unic_locale_drop(ctx, utf8), 1);
}

// A routine the caller registered for the pair of sets converts the text
// on its way into UTF-8, whatever set the text is in; the process-wide
// handle converts from its own set.  Both are seen in the UTF-16 result.
int32_t into_utf8_as_r(kel_context *, const kel_datafmt *, const void *, const kel_datafmt *, void *dst,
                       int32_t *result_len) {
    static_cast<char *>(dst)[0] = 'R';
    *result_len = 1;
    return 1;
}

TEST(UnicTo, RegisteredRoutineAndProcessWideHandle) {
    TreeLocales t;
    kel_context *ctx = t.ctx();
    const std::string text = "\xe9t\xe9";
    kel_datafmt sf = fmt(0, int32_t(text.size()));
    sf.locale = t.loc.at("us_english");  // iso_1
    EXPECT_EQ(to_hex(call(&keln_chartounichar, ctx, sf, text.data(), fmt(25, 8)).bytes.data(), 6),
              "e9007400e900");
    kel_conv_fn routine = &into_utf8_as_r;
    ASSERT_EQ(keln_set_user_charset_convert(ctx, KEL_USERCONV_SET, "iso_1", 5, "utf8", 4,
                                            nullptr, &routine),
              1);
    Out o = call(&keln_chartounichar, ctx, sf, text.data(), fmt(25, 8));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 2);
    expect_image(o, "5200");
    keln_drop_user_charconv_list(ctx);
    // The process-wide handle of code page 437 reads 0xE9 as U+0398.
    uniconv_handle *cp437 = nullptr;
    int32_t lib = 0;
    ASSERT_EQ(kel_get_csid("cp437", &lib), 1);
    ASSERT_EQ(uniconv_HandleGet(lib, &cp437), UNICONV_OK);
    keln_set_persistent_handle(cp437);
    o = call(&keln_chartounichar, ctx, sf, text.data(), fmt(25, 8));
    keln_set_persistent_handle(nullptr);
    uniconv_HandleFree(cp437);
    EXPECT_EQ(o.code, 1);
    expect_image(o, "980374009803");
}

TEST(UnicTo, VarcharEdges) {
    TreeLocales t;
    // Thirty characters into a 20-byte room: ten of them, cut.
    const std::string text(30, 'x');
    kel_varchar v{};
    v.len = 30;
    std::memcpy(v.str, text.data(), 30);
    Out o = call(&keln_varchartounichar, t.ctx(), fmt(18), &v, fmt(25, 20));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 20);
    expect_image(o, to_hex(utf16(std::u16string(10, u'x')).data(), 20));
    // A room of 0 does not size the work buffer: nothing fits, nothing stops.
    o = call(&keln_varchartounichar, t.ctx(), fmt(18), &v, fmt(25, 0));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 0);
    // An empty varchar gives an empty result, finished by the flags.
    v.len = 0;
    o = call(&keln_varchartounichar, t.ctx(), fmt(18), &v, fmt(25, 6, kBlank));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.result_len, 6);
    expect_image(o, "200020002000");
    o = call(&keln_varchartounichar, t.ctx(), fmt(18), &v, fmt(25, 0, kTerm));
    EXPECT_EQ(o.code, -113);
    EXPECT_EQ(o.result_len, 0);
    // A bad length word is the first step's -105, not an empty success.
    v.len = -1;
    o = call(&keln_varchartounichar, t.ctx(), fmt(18), &v, fmt(25, 6));
    EXPECT_EQ(o.code, -105);
    EXPECT_EQ(o.result_len, 0);
}

TEST(UnicTo, DatesInTheDefaultLocalesStyle) {
    TreeLocales t;
    std::string cur;
    int32_t style = -1;
    size_t n = 0, made = 0;
    bool utf8_entry = false;
    const size_t locales = t.locale_count();
    for (const kel_test::UniDateCase &k : kel_test::kUniDateCases) {
        if (k.locale != cur || k.style != style) {
            cur = k.locale;
            style = k.style;
            t.use_default(cur);
            // Whether the tree holds the default locale's language and sort
            // order in UTF-8: without it no temporary locale can be made.
            char path[1024];
            kel_intl_entry *e = nullptr;
            utf8_entry = keln_intl_load_tbxtypes(t.ctx(), KEL_LC_CHARSET, "utf8", 4, path, sizeof path,
                                                 t.entry.at(cur), &e) == 1;
        }
        SCOPED_TRACE(cur + " style " + std::to_string(style) + " type " + std::to_string(k.src_type) + " " +
                     k.src_hex);
        const std::vector<uint8_t> src = from_hex(k.src_hex);
        // The date and time sources are fixed-size: a length of 0 is not read.
        const Out o = call(cell(k.src_type, n++ % 2 == 0 ? 25 : 29), t.ctx(), fmt(k.src_type), src.data(),
                           fmt(25, 512));
        if (!utf8_entry) {
            EXPECT_EQ(o.code, -115);
            EXPECT_EQ(o.result_len, kel_test::kUntouched);
            expect_image(o, "");
            continue;
        }
        ASSERT_EQ(o.code, 1);
        EXPECT_EQ(o.result_len, int32_t(std::strlen(k.expect_hex) / 2));
        expect_image(o, k.expect_hex);
        ++made;
    }
    EXPECT_GT(n, 80u);
    EXPECT_GE(made, 34u);  // the default locale and japanese at least
    EXPECT_EQ(t.locale_count(), locales);
}

// Allocation failures on a context that has not made its UTF-8 locale yet:
// the UTF-8 locale (-115) is reported, and nothing is left behind; once
// made, the locale is kept, and long text of any set allocates nothing.
TEST(UnicTo, EachAllocationFailingInTurn) {
    const std::string text(1000, 'a');
    kel_datafmt sf = fmt(0, int32_t(text.size()));
    bool failed = false;
    for (int32_t nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE(nth);
        TreeLocales t;
        const size_t locales = t.locale_count();
        intl_fault_fail_nth(nth);
        Out o = call(&keln_chartounichar, t.ctx(), sf, text.data(), fmt(25, 4000));
        intl_fault_fail_nth(0);
        EXPECT_TRUE(o.code == 1 || o.code == -115) << o.code;
        if (nth == 1) {
            EXPECT_EQ(o.code, -115);
        }
        failed |= o.code != 1;
        EXPECT_EQ(t.locale_count(), locales);
        o = call(&keln_chartounichar, t.ctx(), sf, text.data(), fmt(25, 4000));
        EXPECT_EQ(o.code, 1);
    }
    EXPECT_TRUE(failed);
    {
        // A date: only the locale allocates.
        TreeLocales t;
        const size_t locales = t.locale_count();
        const kel_date4 d{0, 0};
        intl_fault_fail_nth(1);
        const Out o = call(&keln_date4tounichar, t.ctx(), fmt(13), &d, fmt(25, 100));
        intl_fault_fail_nth(0);
        EXPECT_EQ(o.code, -115);
        EXPECT_EQ(t.locale_count(), locales);
    }
    TreeLocales t;
    ASSERT_EQ(call(&keln_chartounichar, t.ctx(), sf, text.data(), fmt(25, 4000)).code, 1);
    const std::string latin(1000, '\xe9'), japanese = std::string(500, 'a') + std::string(250, '\x82') + "\xa0";
    for (const auto &[locale, src] : {std::pair{"default", &text}, {"us_english", &latin}, {"japanese", &japanese}}) {
        SCOPED_TRACE(locale);
        kel_datafmt f = fmt(0, int32_t(src->size()));
        f.locale = t.loc.at(locale);
        ASSERT_EQ(call(&keln_chartounichar, t.ctx(), f, src->data(), fmt(25, 4000)).code, 1);
        intl_fault_fail_nth(1000);
        const Out o = call(&keln_chartounichar, t.ctx(), f, src->data(), fmt(25, 4000));
        EXPECT_EQ(intl_fault_fail_nth(0), 1000) << "an allocation was made";
        EXPECT_EQ(o.code, 1);
    }
}

// Character text of 3 MiB converts into UTF-16 without taking a block from
// the allocator, whatever its set (single-byte, multibyte, the UTF-8 of
// the default locale), once the first calls have made what is kept (the
// UTF-8 locale, the thread's converters, a set's tables); and the result
// is the engine road's, or for UTF-8 text its plain decoding.
TEST(UnicTo, LongTextConvertsWithoutAllocating) {
    TreeLocales t;
    kel_context *ctx = t.ctx();
    kel_locale *utf8 = nullptr;
    ASSERT_EQ(kel__unic_utf8_locale(ctx, &utf8), 1);
    constexpr size_t kLen = size_t(3) << 20;
    unic_ref::Random rng(0xA110C);
    struct Road {
        const char *set;  // a row of the table, or null for the default locale's UTF-8
        std::string text;
    };
    std::vector<Road> roads;
    for (const char *name : {"cp1252", "sjis"}) {
        int32_t id = 0;
        ASSERT_EQ(kel_get_csid(name, &id), 1);
        roads.push_back({name, unic_ref::set_text(rng, unic_ref::characters_of(id), kLen)});
    }
    {
        const std::u16string u = unic_ref::utf16_text(rng, kLen / 2, false);
        std::string text(3 * u.size(), '\0');
        const int32_t n = uniutf8_unistrToUTF8(text.data(), int32_t(text.size()), u.data(), int32_t(u.size()), nullptr);
        ASSERT_GT(n, 0);
        text.resize(size_t(n));
        roads.push_back({nullptr, text});
    }
    for (const Road &r : roads) {
        SCOPED_TRACE(r.set != nullptr ? r.set : "the default locale's UTF-8");
        std::unique_ptr<kel_test::TableSetLocale> set;
        int32_t id = 0;
        if (r.set != nullptr) {
            for (const kel_charset_entry &row : kel_charset_table)
                if (std::string(row.name) == r.set) set = std::make_unique<kel_test::TableSetLocale>(ctx, row);
            ASSERT_EQ(kel_get_csid(r.set, &id), 1);
        }
        kel_datafmt sf = fmt(0, int32_t(r.text.size()));
        sf.locale = set != nullptr ? set->get() : nullptr;
        const kel_datafmt df = fmt(25, 2 * int32_t(r.text.size()) + 8);
        Out want{1, 0, std::vector<uint8_t>(size_t(df.maxlength), kel_test::kFill)};
        if (set != nullptr) {
            want = engine_road_to_unichar(ctx, utf8, utf8_step(id, r.text), df);
        } else {
            uint32_t written = 0;
            ASSERT_EQ(kel__fou_utf8_to_utf16(r.text.data(), uint32_t(r.text.size()), want.bytes.data(),
                                             uint32_t(want.bytes.size()), nullptr, &written, nullptr),
                      KEL_UTF_DONE);
            want.result_len = int32_t(written);
        }
        ASSERT_EQ(want.code, 1);
        // A first call makes what is kept (longer than the short road takes).
        kel_datafmt first_sf = sf;
        first_sf.maxlength = 2000;
        (void)call(&keln_chartounichar, ctx, first_sf, r.text.data(), fmt(25, 4008));
        Out got;
        EXPECT_EQ(unic_ref::allocations_in([&] { got = call(&keln_chartounichar, ctx, sf, r.text.data(), df); }), 0);
        same_result(got, want);
    }
    EXPECT_EQ(kel__unic_locale_drop(ctx, utf8), 1);
}

// ---- Threads -------------------------------------------------------------------

TEST(UnicThreads, ToUtf16OnOneContext) {
    TreeLocales t;
    const size_t locales = t.locale_count();
    auto work = [&t](int32_t seed, int32_t *bad) {
        for (int32_t i = 0; i < 200; ++i) {
            const kel_date4 d{uint16_t(seed + i), 0};
            char16_t out[64];
            int32_t rl = 0;
            const kel_datafmt sf = fmt(13, 4);
            const kel_datafmt df = fmt(25, int32_t(sizeof out));
            if (keln_date4tounichar(t.ctx(), &sf, &d, &df, out, &rl) != 1) ++*bad;
            const char text[] = "caf\xc3\xa9";
            kel_datafmt cf = fmt(0, 5);
            cf.locale = t.loc.at("default");
            if (keln_chartounichar(t.ctx(), &cf, text, &df, out, &rl) != 1 || rl != 8) ++*bad;
        }
    };
    int32_t bad1 = 0, bad2 = 0;
    std::thread a(work, 0, &bad1), b(work, 5000, &bad2);
    a.join();
    b.join();
    EXPECT_EQ(bad1 + bad2, 0);
    EXPECT_EQ(t.locale_count(), locales);
}

// The UTF-8 locale is kept with the context's localisation state and made
// again whenever the entry cache has gained entries: conversions on three
// threads of a context whose cache grows on a fourth all give the same
// results, and leave the context's locale list as it was.
TEST(UnicThreads, WhileTheEntryCacheGrows) {
    TreeLocales t;
    const size_t locales = t.locale_count();
    const size_t cache = t.s.cache_size();
    std::atomic<bool> done{false};
    auto convert = [&t, &done](int32_t seed, int32_t *bad) {
        for (int32_t i = 0; i < 300 || !done.load(); ++i) {
            char16_t out[64];
            int32_t rl = 0;
            const kel_datafmt df = fmt(25, int32_t(sizeof out));
            const char text[] = "caf\xe9";
            kel_datafmt cf = fmt(0, 4);
            cf.locale = t.loc.at("us_english");
            if (keln_chartounichar(t.ctx(), &cf, text, &df, out, &rl) != 1 || rl != 8 || out[3] != 0xE9) ++*bad;
            const kel_date4 d{uint16_t(seed + i % 1000), 0};
            const kel_datafmt sf = fmt(13, 4);
            if (keln_date4tounichar(t.ctx(), &sf, &d, &df, out, &rl) != 1) ++*bad;
            const std::u16string u = u"\u00e9t\u00e9";
            kel_datafmt uf = fmt(25, int32_t(2 * u.size()));
            kel_datafmt lf = fmt(0, 8);
            lf.locale = t.loc.at("us_english");
            char bytes[8];
            if (keln_unichartochar(t.ctx(), &uf, u.data(), &lf, bytes, &rl) != 1 || rl != 3 ||
                std::memcmp(bytes, "\xe9t\xe9", 3) != 0)
                ++*bad;
        }
    };
    // Entries derived from the loaded locales in other sets, each one new
    // to the cache (some sets have no tables for a language: skipped).
    auto grow = [&t, &done] {
        for (const char *base : {"german", "spanish", "japanese", "us_english"}) {
            for (const char *set : {"cp850", "cp1252", "iso15", "mac", "roman8", "cp437"}) {
                char path[1024];
                kel_intl_entry *e = nullptr;
                (void)keln_intl_load_tbxtypes(t.ctx(), KEL_LC_CHARSET, set, int32_t(std::strlen(set)), path,
                                              sizeof path, t.entry.at(base), &e);
            }
        }
        done = true;
    };
    int32_t bad[3] = {0, 0, 0};
    std::thread a(convert, 0, &bad[0]), b(convert, 3000, &bad[1]), c(convert, 6000, &bad[2]), g(grow);
    a.join();
    b.join();
    c.join();
    g.join();
    EXPECT_EQ(bad[0] + bad[1] + bad[2], 0);
    EXPECT_GT(t.s.cache_size(), cache + 2) << "the cache did not grow";
    EXPECT_EQ(t.locale_count(), locales);
}

// What every road of the conversions between character sets gives, on
// one context: keln_charset_convert between two sets through UTF-16 (both
// ICU's converters and an iconv table), the character members into UTF-16
// and back, and a date into UTF-16 (through the UTF-8 locale).
struct Roads {
    TreeLocales t;
    std::map<std::string, kel_locale *> set;  // a locale of each set

    Roads() {
        for (const char *name : {"cp1252", "cp850"}) {
            kel_intl_entry *e = nullptr;
            EXPECT_EQ(t.s.load(name, &e), 1) << name;
            set[name] = t.s.locale(e);
        }
        char path[1024];
        kel_intl_entry *e = nullptr;
        EXPECT_EQ(keln_intl_load_tbxtypes(t.ctx(), KEL_LC_CHARSET, "cp932", 5, path, sizeof path,
                                          t.entry.at("japanese"), &e),
                  1);
        set["cp932"] = t.s.locale(e);
    }

    // Every result of the roads, as one text (codes, lengths and bytes).
    std::string run(int32_t seed) {
        std::string out;
        auto add = [&out](int32_t code, const void *p, int32_t len) {
            out += std::to_string(code) + ":" + std::string(static_cast<const char *>(p), size_t(len)) + "|";
        };
        const std::string latin = "caf\xe9 \x80 " + std::to_string(seed % 100);
        const std::string japanese = "\x82\xa0\x88\x9f" + std::to_string(seed % 100);
        const struct {
            const char *from, *to;
            const std::string &text;
        } pairs[] = {{"cp1252", "cp850", latin}, {"cp850", "cp1252", latin}, {"cp932", "cp1252", japanese}};
        for (const auto &p : pairs) {
            kel_datafmt sf = fmt(0, int32_t(p.text.size()));
            sf.locale = set.at(p.from);
            kel_datafmt df = fmt(0, 32);
            df.locale = set.at(p.to);
            char bytes[32];
            uint32_t n = 0;
            add(keln_charset_convert(t.ctx(), KEL_LC_CTYPE, &sf, p.text.data(), &df, bytes, &n), bytes, int32_t(n));
        }
        for (const char *name : {"cp1252", "cp932"}) {
            const std::string &text = std::string(name) == "cp932" ? japanese : latin;
            kel_datafmt cf = fmt(0, int32_t(text.size()));
            cf.locale = set.at(name);
            const kel_datafmt uf = fmt(25, 64);
            char16_t units[32];
            int32_t rl = 0;
            add(keln_chartounichar(t.ctx(), &cf, text.data(), &uf, units, &rl), units, rl);
            kel_datafmt back = fmt(0, 32);
            back.locale = set.at(name);
            kel_datafmt from = fmt(25, rl);
            char bytes[32];
            int32_t n = 0;
            add(keln_unichartochar(t.ctx(), &from, units, &back, bytes, &n), bytes, n);
        }
        const kel_date4 d{uint16_t(seed), 0};
        const kel_datafmt sf = fmt(13, 4), df = fmt(25, 64);
        char16_t units[32];
        int32_t rl = 0;
        add(keln_date4tounichar(t.ctx(), &sf, &d, &df, units, &rl), units, rl);
        return out;
    }
};

// Eight threads on one context through every road give what one thread
// gives, while a ninth loads new entries into the same context.
TEST(UnicThreads, EveryRoadOnOneContext) {
    Roads r;
    constexpr int kRounds = 60;
    std::vector<std::string> want;
    for (int i = 0; i < kRounds; ++i) want.push_back(r.run(i));
    // Every road converts (code 1) on one thread: eight results a round.
    size_t ok = 0;
    for (size_t at = 0; at < want[0].size(); at = want[0].find('|', at) + 1) ok += want[0].compare(at, 2, "1:") == 0;
    ASSERT_EQ(ok, 8u) << want[0];
    std::atomic<bool> loading{true};
    auto load = [&r, &loading] {
        for (const char *set : {"iso15", "mac", "roman8", "cp437", "cp852", "cp1250"}) {
            char path[1024];
            kel_intl_entry *e = nullptr;
            (void)keln_intl_load_tbxtypes(r.t.ctx(), KEL_LC_CHARSET, set, int32_t(std::strlen(set)), path,
                                          sizeof path, r.t.entry.at("german"), &e);
        }
        loading = false;
    };
    int bad[8] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds || loading.load(); ++i)
                if (r.run(i % kRounds) != want[size_t(i % kRounds)]) ++bad[t];
        });
    std::thread loader(load);
    for (std::thread &th : threads) th.join();
    loader.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(bad[t], 0) << t;
}

// A thread keeps converter handles for the sets it converts, and they go
// when it ends: threads that start, convert and end leave no handle open.
TEST(UnicThreads, HandlesGoWithTheirThreads) {
    Roads r;
    const std::string want = r.run(7);
    const int64_t before = uniconv_LiveHandles();
    for (int i = 0; i < 20; ++i) {
        int64_t during = 0;
        std::string got;
        std::thread([&] {
            got = r.run(7);
            during = uniconv_LiveHandles();
        }).join();
        EXPECT_EQ(got, want);
        EXPECT_GT(during, before) << "the thread kept no handle";
        EXPECT_EQ(uniconv_LiveHandles(), before) << "round " << i;
    }
}

// ---- Entry checks -------------------------------------------------------------------

TEST(UnicToDeathTest, RefusedArguments) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kel_test::TestContext tc;
    int32_t v = 1;
    char16_t out[8];
    int32_t rl = 0;
    const kel_datafmt sf = fmt(8), df = fmt(25, 16);
    EXPECT_DEATH(keln_i4tounichar(tc.get(), &sf, &v, &df, out, nullptr), "");
    const kel_datafmt neg = fmt(25, -1);
    EXPECT_DEATH(keln_i4tounichar(tc.get(), &sf, &v, &neg, out, &rl), "");
    const kel_datafmt wrong_dst = fmt(0, 16);
    EXPECT_DEATH(keln_i4tounichar(tc.get(), &sf, &v, &wrong_dst, out, &rl), "");
    const kel_datafmt wrong_src = fmt(7);
    EXPECT_DEATH(keln_i4tounichar(tc.get(), &wrong_src, &v, &df, out, &rl), "");
    const kel_datafmt empty_bin = fmt(1, 0);
    EXPECT_DEATH(keln_bintounichar(tc.get(), &empty_bin, &v, &df, out, &rl), "");
    EXPECT_DEATH(keln_chartounichar(tc.get(), &empty_bin, &v, &df, out, &rl), "");
}

}  // namespace
