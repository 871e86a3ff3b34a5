// Tests of the single-byte tables of the character-set engine's roads
// through UTF-16 (src/intl/kel_cspieces.cpp, compiled into this program):
// every table of the tree is what its converter reads and writes, one byte
// and one unit at a time, and agrees with which sets hold ASCII.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "intl/kel_cspieces.h"
#include "kel_csconv.h"
#include "tbxunic.h"
#include "unic_reference.h"

namespace {

using kel::intl::pieces::SingleByte;
using kel_test::unic_ref::Handle;

// What a destination holds before a writer runs.
constexpr uint8_t kRoomFill = 0xEE;

// Runs write(dst, room) and reference(dst, room) into destinations of
// every room from none to whole + 3, each filled with kRoomFill: the same
// code, length and every byte.
template <class Write, class Reference>
void every_room(int32_t whole, Write write, Reference reference) {
    for (int32_t room = 0; room <= whole + 3; ++room) {
        std::vector<uint8_t> got(size_t(room) + 8, kRoomFill), want(size_t(room) + 8, kRoomFill);
        const kel::intl::pieces::Written w = write(reinterpret_cast<char *>(got.data()), room);
        const kel_test::unic_ref::Leg leg = reference(want.data(), room);
        ASSERT_EQ(w.code, leg.code) << "room " << room;
        ASSERT_EQ(w.bytes, leg.produced) << "room " << room;
        ASSERT_EQ(kel_test::unic_ref::first_difference(got, want), "") << "room " << room;
    }
}

// The units one text reads as through the handle, whole.
std::u16string read(uniconv_handle *h, const std::string &bytes) {
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    int32_t count = 0;
    const int32_t r = uniconv_unistrFromS(h, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &count);
    EXPECT_TRUE(r == UNICONV_OK || r == UNICONV_OK_SUBST) << r;
    out.resize(size_t(std::max(count, 1)) - 1);
    return out;
}

// The bytes units write as through the handle, whole.
std::string write(uniconv_handle *h, const std::u16string &units) {
    std::string out(units.size() * 4 + 4, '\0');
    int32_t count = 0;
    const int32_t r = uniconv_unistrToS(h, out.data(), int32_t(out.size()), units.data(), int32_t(units.size()), &count);
    EXPECT_TRUE(r == UNICONV_OK || r == UNICONV_OK_SUBST) << r;
    out.resize(size_t(std::max(count, 1)) - 1);
    return out;
}

// Every row of the character-set table with a converter: a table exactly
// when the converter is single-byte, and then each byte read alone is its
// unit, each unit of the BMP written alone is its byte (a lone surrogate
// included), a pair is pair_byte, and a set that holds ASCII reads and
// writes 0x00 to 0x7F as themselves.  Rows of one converter are read once.
TEST(SingleByteTables, EachIsWhatItsConverterReadsAndWrites) {
    std::set<int32_t> seen;
    size_t tables = 0;
    for (int32_t row = 0; row < int32_t(KEL_CHARSET_TABLE_ROWS); ++row) {
        const int32_t id = kel_charset_table[row].library_id;
        const int32_t single = uniconv_IsSingleByte(id);
        const SingleByte *t = kel::intl::pieces::single_byte(row);
        SCOPED_TRACE(kel_charset_table[row].name);
        EXPECT_EQ(t != nullptr, single == 1);
        if (t == nullptr || !seen.insert(id).second) continue;
        ++tables;
        const Handle in(id), out(id, true);
        for (int b = 0; b < 256; ++b) {
            const std::u16string u = read(in.get(), std::string(1, char(b)));
            ASSERT_EQ(u.size(), 1u) << "byte " << b;
            EXPECT_EQ(u[0], t->unit[b]) << "byte " << b;
        }
        for (uint32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const std::string bytes = write(out.get(), std::u16string(1, char16_t(c)));
            ASSERT_EQ(bytes.size(), 1u) << "unit " << c;
            ASSERT_EQ(uint8_t(bytes[0]), t->byte_of(char16_t(c))) << "unit " << c;
        }
        // Lone halves between letters, and a high half that ends the text.
        for (uint32_t c = 0xD800; c <= 0xDFFF; c += 0x7F) {
            const std::string bytes = write(out.get(), std::u16string{u'a', char16_t(c), u'a'});
            ASSERT_EQ(bytes.size(), 3u) << "unit " << c;
            EXPECT_EQ(uint8_t(bytes[1]), t->byte_of(char16_t(c))) << "unit " << c;
        }
        {
            std::string cut(8, '\0');
            const char16_t text[] = {u'a', 0xDBFF};
            int32_t count = 0;
            const int32_t r = uniconv_unistrToS(out.get(), cut.data(), 8, text, 2, &count);
            EXPECT_EQ(t->refuses_cut_pair, r != UNICONV_OK && r != UNICONV_OK_SUBST);
        }
        const std::string pair = write(out.get(), u"\xd83d\xde00");
        ASSERT_EQ(pair.size(), 1u);
        EXPECT_EQ(uint8_t(pair[0]), t->pair_byte);
        bool plain = true;
        for (char16_t u : t->unit) plain &= !(u >= 0xD800 && u <= 0xDFFF) && u < 0xFFFE;
        EXPECT_EQ(t->plain, plain);
        // The bytes that read as another unit span exactly [odd_first,
        // odd_first + odd_count).
        int odd_first = -1, odd_last = -1;
        for (int b = 0; b < 256; ++b) {
            if (t->unit[b] == b) continue;
            if (odd_first < 0) odd_first = b;
            odd_last = b;
        }
        EXPECT_EQ(t->odd_count, odd_first < 0 ? 0 : odd_last - odd_first + 1);
        if (odd_first >= 0) {
            EXPECT_EQ(t->odd_first, odd_first);
        }
        for (int k = 0; k < 32; ++k) {
            const int byte = t->odd_first + k;
            const int differs = k < t->odd_count ? t->unit[byte] ^ byte : 0;
            EXPECT_EQ(t->odd_low[k] | t->odd_high[k] << 8, differs) << "odd byte " << k;
        }
        if (uniconv_HoldsAscii(id) == 1) {
            for (int b = 0; b < 0x80; ++b) {
                EXPECT_EQ(t->unit[b], char16_t(b)) << "byte " << b;
                EXPECT_EQ(t->byte_of(char16_t(b)), b) << "unit " << b;
            }
        }
    }
    EXPECT_GE(tables, 60u);
}

// Bytes widen to the units their table reads them as (or, with no table,
// to their values), at every length and alignment around the blocks of
// sixteen: every byte in turn, runs of ASCII and Latin letters with one
// odd byte placed anywhere, and a long text of all bytes.  Each distinct
// table of the tree, and none.
TEST(SingleByteTables, BytesWidenToTheirUnits) {
    std::vector<const SingleByte *> tables{nullptr};
    for (int32_t row = 0; row < int32_t(KEL_CHARSET_TABLE_ROWS); ++row)
        if (const SingleByte *t = kel::intl::pieces::single_byte(row);
            t != nullptr && std::find(tables.begin(), tables.end(), t) == tables.end())
            tables.push_back(t);
    ASSERT_GE(tables.size(), 60u);
    std::mt19937 rng(0xB17E5);
    std::vector<std::string> texts;
    std::string every(256, '\0');
    for (int b = 0; b < 256; ++b) every[size_t(b)] = char(b);
    texts.push_back(every + every);
    for (int odd : {0x80, 0x9F, 0xA4, 0xE9, 0xFF}) {
        for (size_t at : {size_t(0), size_t(7), size_t(15), size_t(16), size_t(31), size_t(40)}) {
            std::string latin = "caf\xe9 cr\xe8" "me br\xfbl\xe9" "e na\xef" "ve stra\xdf" "e ";  // 31 bytes
            latin += latin;
            latin[at] = char(odd);
            texts.push_back(latin);
        }
    }
    std::string long_text(5000, '\0');
    for (char &c : long_text) c = char(rng() % 256);
    texts.push_back(long_text);
    for (const SingleByte *t : tables) {
        for (const std::string &text : texts) {
            for (size_t from = 0; from < 3; ++from) {
                for (size_t n = 0; from + n <= text.size(); n += n < 80 ? 1 : 997) {
                    std::vector<char16_t> want(n + 1, u'#'), got(n + 1, u'#');
                    for (size_t i = 0; i < n; ++i) {
                        const auto b = static_cast<unsigned char>(text[from + i]);
                        want[i] = t != nullptr ? t->unit[b] : char16_t(b);
                    }
                    // Written at an odd address too.
                    std::vector<unsigned char> at_odd(2 * n + 3, 0x23);
                    kel::intl::pieces::widen_bytes(t, reinterpret_cast<const unsigned char *>(text.data() + from),
                                                   got.data(), int32_t(n));
                    kel::intl::pieces::widen_bytes(t, reinterpret_cast<const unsigned char *>(text.data() + from),
                                                   at_odd.data() + 1, int32_t(n));
                    ASSERT_EQ(got, want) << "from " << from << ", " << n << " bytes";
                    ASSERT_EQ(std::memcmp(at_odd.data() + 1, want.data(), 2 * n), 0) << "from " << from;
                    ASSERT_EQ(at_odd[2 * n + 1], 0x23) << "from " << from << ", " << n << " bytes";
                }
            }
        }
    }
}

// Two single-byte sets: each byte becomes what the first set reads it as,
// written by the second, and a set that is not single-byte has none.
TEST(SingleByteTables, ByteToByteOfTwoSets) {
    auto row_named = [](const char *name) {
        for (int32_t row = 0; row < int32_t(KEL_CHARSET_TABLE_ROWS); ++row)
            if (std::strcmp(kel_charset_table[row].name, name) == 0) return row;
        ADD_FAILURE() << name;
        return -1;
    };
    const std::pair<const char *, const char *> pairs[] = {
        {"cp1252", "cp850"}, {"cp437", "cp850"}, {"koi8", "cp1251"}, {"cp037", "cp500"}, {"iso_1", "ascii_8"},
        {"cp850", "cp850"},
    };
    for (const auto &[from, to] : pairs) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        const int32_t s = row_named(from), d = row_named(to);
        const uint8_t *bb = kel::intl::pieces::byte_to_byte(s, d);
        ASSERT_NE(bb, nullptr);
        EXPECT_EQ(kel::intl::pieces::byte_to_byte(s, d), bb) << "made once";
        const Handle in(kel_charset_table[s].library_id), out(kel_charset_table[d].library_id, true);
        for (int b = 0; b < 256; ++b) {
            const std::string got = write(out.get(), read(in.get(), std::string(1, char(b))));
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(uint8_t(got[0]), bb[b]) << "byte " << b;
        }
    }
    EXPECT_EQ(kel::intl::pieces::byte_to_byte(row_named("sjis"), row_named("cp850")), nullptr);
    EXPECT_EQ(kel::intl::pieces::byte_to_byte(row_named("cp850"), row_named("utf8")), nullptr);
    EXPECT_EQ(kel::intl::pieces::single_byte(-1), nullptr);
    EXPECT_EQ(kel::intl::pieces::single_byte(int32_t(KEL_CHARSET_TABLE_ROWS)), nullptr);
}

// The writers read a whole text in place when they can (the units of a
// single-byte set into UTF-8 by its UTF-8 forms, the caller's UTF-16 into
// a single-byte table or, aligned, into a converter in one call, a short
// text through a converter into UTF-16 whole).  They
// give what the roads they stand for give at every room from none to past
// the result: code, length and every byte of the destination, which starts
// filled and must keep what the result does not cover.
TEST(SingleByteTables, WritersGiveTheWholeTextRoadsAtEveryRoom) {
    using kel::intl::pieces::Units;
    using kel::intl::pieces::Written;
    namespace ref = kel_test::unic_ref;
    auto row_named = [](const char *name) {
        for (int32_t row = 0; row < int32_t(KEL_CHARSET_TABLE_ROWS); ++row)
            if (std::strcmp(kel_charset_table[row].name, name) == 0) return row;
        ADD_FAILURE() << name;
        return -1;
    };
    ref::Random rng(0x5EB17E);
    for (const char *name : {"cp1252", "cp437", "cp037", "koi8", "sjis", "eucjis", "cp932", "big5hk"}) {
        SCOPED_TRACE(name);
        const int32_t row = row_named(name), id = kel_charset_table[row].library_id;
        const SingleByte *t = kel::intl::pieces::single_byte(row);
        if (t != nullptr) {
            SCOPED_TRACE("into UTF-8");
            const std::string text = ref::set_text(rng, ref::characters_of(id), 120);
            const ref::Units u = ref::read_units(id, text, false);
            ASSERT_TRUE(u.ok);
            every_room(
                3 * int32_t(text.size()),
                [&](char *d, int32_t room) {
                    Units src = Units::of_table(*t, text.data(), int32_t(text.size()));
                    return kel::intl::pieces::to_utf8_room(src, d, room);
                },
                [&](uint8_t *d, int32_t room) { return ref::utf16_to_utf8(u.units, d, room); });
        }
        // Into a converter: the units at an even address (in place) and at
        // an odd one (a piece at a time), against the whole-text road.
        // Into a table: in place, against the same units a piece at a time
        // (as the source hands them out where it reads a lone surrogate as
        // three U+FFFD).
        if (t == nullptr) {
            // Into UTF-16 through the converter (a short text whole, when
            // nothing in it needs the pieces), against its units read
            // whole and handed out as they stand.
            SCOPED_TRACE("through the converter into UTF-16 and UTF-8");
            const std::string text = ref::set_text(rng, ref::characters_of(id), 300);
            const ref::Units u = ref::read_units(id, text, false);
            ASSERT_TRUE(u.ok);
            const ref::Handle h(id);
            const int32_t len = int32_t(text.size());
            for (int32_t room = 0; room <= 2 * len + 4; ++room) {
                std::vector<uint8_t> got(size_t(room) + 8, kRoomFill), want(size_t(room) + 8, kRoomFill);
                Units src = Units::of_handle(h.get(), text.data(), len);
                src.set_limit(len);
                const kel::intl::pieces::Utf16Written w = kel::intl::pieces::to_utf16_room(src, got.data(), room);
                Units ref_src = Units::of_utf16(u.units.data(), int32_t(u.units.size()));
                ref_src.set_limit(len);
                const kel::intl::pieces::Utf16Written r = kel::intl::pieces::to_utf16_room(ref_src, want.data(), room);
                ASSERT_EQ(w.bytes, r.bytes) << "room " << room;
                ASSERT_EQ(w.cut, r.cut) << "room " << room;
                ASSERT_EQ(w.invalid, r.invalid) << "room " << room;
                ASSERT_FALSE(w.failed) << "room " << room;
                ASSERT_EQ(src.limited(), ref_src.limited()) << "room " << room;
                ASSERT_EQ(ref::first_difference(got, want), "") << "room " << room;
            }
            // And into UTF-8 (a short text as one piece).
            every_room(
                3 * len,
                [&](char *d, int32_t room) {
                    Units src = Units::of_handle(h.get(), text.data(), len);
                    src.set_limit(len);
                    return kel::intl::pieces::to_utf8_room(src, d, room);
                },
                [&](uint8_t *d, int32_t room) { return ref::utf16_to_utf8(u.units, d, room); });
        }
        // The text has no lone surrogate, which the engine's roads hand on
        // as three U+FFFD; into a converter it runs past the work buffer
        // for short rooms, and past the room's margin.
        std::u16string units = ref::utf16_text(rng, t != nullptr ? 120 : 400, false, ref::units_of(id));
        std::vector<char> odd(2 * units.size() + 1);
        std::memcpy(odd.data() + 1, units.data(), 2 * units.size());
        const int32_t n = int32_t(units.size());
        if (t != nullptr) {
            SCOPED_TRACE("out of UTF-16 into the table");
            every_room(
                n + 2,
                [&](char *d, int32_t room) {
                    Units src = Units::of_utf16(units.data(), n);
                    return kel::intl::pieces::to_table_room(src, *t, d, room);
                },
                [&](uint8_t *d, int32_t room) {
                    Units src = Units::of_utf16(units.data(), n, true);
                    const Written w = kel::intl::pieces::to_table_room(src, *t, reinterpret_cast<char *>(d), room);
                    return ref::Leg{w.code, w.bytes};
                });
            continue;
        }
        for (const void *at : {static_cast<const void *>(units.data()), static_cast<const void *>(odd.data() + 1)}) {
            SCOPED_TRACE(at == units.data() ? "out of UTF-16, aligned" : "out of UTF-16, odd address");
            const ref::Handle h(id, true);
            every_room(
                int32_t(write(h.get(), units).size()) + 40,
                [&](char *d, int32_t room) {
                    Units src = Units::of_utf16(at, n);
                    return kel::intl::pieces::to_handle_room(src, h.get(), d, room);
                },
                [&](uint8_t *d, int32_t room) { return ref::utf16_to_set(id, units, false, d, room); });
        }
    }
}

}  // namespace

// UTF-16 units into UTF-8 give what the UTF-8 converter gives at every
// room: pairs as their characters, lone halves as U+FFFD, U+FFFE and
// U+FFFF as their forms, runs of ASCII at every alignment, long texts as
// short ones, and whole characters at a cut.
TEST(Utf16Units, IntoUtf8AtEveryRoom) {
    using kel::intl::pieces::Units;
    namespace ref = kel_test::unic_ref;
    ref::Random rng(0x0FF8);
    std::vector<std::u16string> texts = {
        u"abcdefgh\u00e9ijklmnop",
        std::u16string(u"\xd83d\xde00" u"abcd\xd800" u"efgh\xdc00" u"ijk\xdbff", 16),
        std::u16string(u"\xfffe\xffff" u"ab\u0800\u07ff\u007f\u0080z", 10),
        u"\u4e2d\u6587abc\u0416defgh",
    };
    for (const size_t n : {1, 7, 33, 200}) texts.push_back(ref::utf16_text(rng, n, true));
    // Long texts with no lone half, and the same with one unit that is not
    // written as it stands, in the middle or last (between whole
    // characters, so that a half stays alone).
    for (const size_t n : {63, 64, 65, 700}) texts.push_back(ref::utf16_text(rng, n, false));
    for (const char16_t odd : {u'\xffff', u'\xfffe', u'\xdc00', u'\xd800'}) {
        std::u16string t =
            ref::utf16_text(rng, 150, false) + odd + ref::utf16_text(rng, 149, false) + u"\u3042\u4e2d";
        texts.push_back(t);
        t[150] = u'\u3042';
        t.back() = odd;
        texts.push_back(t);
    }
    for (const std::u16string &text : texts) {
        const int32_t n = int32_t(text.size());
        SCOPED_TRACE("text of " + std::to_string(n) + " units");
        every_room(
            3 * n,
            [&](char *d, int32_t room) {
                Units src = Units::of_utf16(text.data(), n);
                return kel::intl::pieces::to_utf8_room(src, d, room);
            },
            [&](uint8_t *d, int32_t room) { return ref::utf16_to_utf8(text, d, room); });
    }
}
