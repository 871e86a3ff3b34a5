// The built-in translator: the route table cell by cell, kel_intl_xlate's
// codes, lengths and varchar records, every table routine on all 256 bytes
// against Python's codecs, and the Japanese routines on every JIS X 0208
// character.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kel_xlate.h"
#include "xlate_expect.h"

namespace {

// A locale whose ctype entry names a set of the given charset id.
struct FakeSet {
    // Links attribute block, charset node, ctype entry and locale into one chain, the path by
    // which a charset id is found from a locale. The links point at this object's own members, so
    // a copied or moved FakeSet would still refer to the old one; keep each in place while a
    // format uses it.
    explicit FakeSet(uint8_t id) {
        attrib.charset_id = id;
        node.attrib = &attrib;
        entry.charset = &node;
        locale.ctype = &entry;
    }
    kel_char_attrib attrib{};
    kel_chardesc_node node{};
    kel_intl_entry entry{};
    kel_locale locale{};
};

// The row and column order of the route table. The letters in RouteKindsCellByCell are indexed by
// position in this list, so a change of order here must be made there too.
constexpr uint32_t kIds[KEL_XLAT_SETS] = {0, 1, 2, 3, 4, 5, 140, 141, 142, 255};

class Xlate : public ::testing::Test {
protected:
    // Builds the set on first request and hands back the same locale afterwards, so two formats of
    // one id share one pointer. The map owns the sets through unique_ptr, which keeps the
    // addresses fixed as more are added.
    kel_locale *loc(uint32_t id) {
        auto &slot = sets_[id];
        if (!slot) slot = std::make_unique<FakeSet>(uint8_t(id));
        return &slot->locale;
    }
    // maxlength does double duty: in a source format it is the text length, in a destination
    // format the room. A varchar format ignores it and goes by the record instead.
    kel_datafmt fmt(uint32_t id, int32_t maxlength = 0, kel_datatype type = 0) {
        kel_datafmt f{};
        f.datatype = type;
        f.maxlength = maxlength;
        f.locale = loc(id);
        return f;
    }
    uint32_t kind(uint32_t from, uint32_t to) {
        kel_datafmt a = fmt(from), b = fmt(to);
        // 99 is none of the kinds 0 to 3, so a call that left k unwritten would fail the
        // comparison in the caller.
        uint32_t k = 99;
        kel_intl_will_xlate(&ctx, &a, &b, &k);
        return k;
    }

    struct Result {
        // 1 for a complete result, -101 when the destination is too short, -115 when a character
        // was replaced by '?', -116 when no route exists.
        int32_t code;
        int32_t used;
        int32_t len;
        std::string out;
    };
    // Translates `text` in a destination of `room` bytes (guarded).
    Result xlate(uint32_t from, uint32_t to, const std::string &text, int32_t room) {
        kel_datafmt a = fmt(from, int32_t(text.size())), b = fmt(to, room);
        // Eight bytes beyond the room are filled with '#', so a routine that writes too far
        // changes a guard byte rather than foreign memory.
        std::vector<char> dst(size_t(room) + 8, '#');
        Result r{};
        // A negative start value makes a length that was never set fail the EXPECT_GE below.
        r.used = r.len = -7;
        r.code = kel_intl_xlate(&ctx, &a, text.data(), &b, dst.data(), &r.used, &r.len);
        EXPECT_GE(r.len, 0);
        EXPECT_LE(r.len, room);
        // Checks the unused room as well as the guard: with room 8 and 4 bytes written, bytes 4 to
        // 15 must still be '#'. The max keeps a negative length from turning into a huge size_t.
        for (size_t i = size_t(std::max(r.len, 0)); i < dst.size(); ++i) EXPECT_EQ(dst[i], '#') << "byte " << i;
        r.out.assign(dst.data(), size_t(std::max(r.len, 0)));
        return r;
    }

    kel_context ctx{};
    std::map<uint32_t, std::unique_ptr<FakeSet>> sets_;
};

// The table as the routes were laid out: "=" copy, "7" the 7-bit routine,
// "-" none, "R" a routine of its own.
TEST_F(Xlate, RouteKindsCellByCell) {
    // Each string is a source and each position in it a destination, both in kIds order:
    // rows[2][1] is 'R', so 2 into 1 has a routine of its own.
    const char *rows[KEL_XLAT_SETS] = {
        "=77777777R",  // ascii_8
        "7=RRRR777R",  // iso_1
        "7R=RRR777-",  // cp850
        "7RR=RR777-",  // cp437
        "7RRR=R777-",  // roman8
        "7RRRR=777-",  // mac
        "777777=RR-",  // eucjis
        "777777R=R-",  // sjis
        "777777RR=-",  // deckanji
        "77-------=",  // tbxchar
    };
    for (int i = 0; i < KEL_XLAT_SETS; ++i) {
        EXPECT_EQ(kel_xlat_route_table[i].src_id, kIds[i]);
        for (int j = 0; j < KEL_XLAT_SETS; ++j) {
            SCOPED_TRACE(testing::Message() << kIds[i] << " -> " << kIds[j]);
            const kel_xlat_route_cell &cell = kel_xlat_route_table[i].cells[j];
            EXPECT_EQ(cell.dst_id, kIds[j]);
            const uint32_t want = rows[i][j] == '=' ? 1 : rows[i][j] == '7' ? 2 : rows[i][j] == 'R' ? 3 : 0;
            EXPECT_EQ(kind(kIds[i], kIds[j]), want);
            // Both a copy (1) and a missing route (0) have a null routine, so the pointer alone
            // cannot tell them apart; only the kind does.
            EXPECT_EQ(cell.routine == nullptr, want < 2);
            kel_datafmt a = fmt(kIds[i]), b = fmt(kIds[j]);
            EXPECT_EQ(kel__xlat_route(&ctx, &a, &b), cell.routine);
            if (want == 2) {
                EXPECT_EQ(cell.routine, &kel__xlat_7bit);
            }
        }
    }
    // The named routines in their cells.
    struct Named {
        // Pins cells to functions by address, since the kind 3 would not reveal two routines that
        // were swapped. One routine may fill several cells: the one from 141 serves both 140 and
        // 142.
        uint32_t from, to;
        kel_xlat_fn *fn;
    } named[] = {
        {0, 255, kel__xlat_to_tbxchar},         {1, 255, kel__xlat_to_tbxchar},
        {2, 3, kel__xlat_cp850_to_cp437},       {3, 2, kel__xlat_cp437_to_cp850},
        {5, 4, kel__xlat_mac_to_roman8},        {4, 1, kel__xlat_roman8_to_iso_1},
        {140, 141, kel__xlat_eucjis_to_sjis},   {140, 142, kel__xlat_eucjis_to_deckanji},
        {141, 140, kel__xlat_sjis_to_euc},      {141, 142, kel__xlat_sjis_to_euc},
        {142, 140, kel__xlat_deckanji_to_eucjis}, {142, 141, kel__xlat_deckanji_to_sjis},
    };
    for (const Named &n : named) {
        kel_datafmt a = fmt(n.from), b = fmt(n.to);
        EXPECT_EQ(kel__xlat_route(&ctx, &a, &b), n.fn) << n.from << " -> " << n.to;
    }
}

TEST_F(Xlate, SameLocaleOrSameIdIsACopyEvenWithoutARow) {
    // Id 17 is absent from kIds, so the answer 1 can only come from comparing locales or ids, not
    // from a table cell.
    EXPECT_EQ(kind(17, 17), 1u);  // one locale
    FakeSet other(17);
    kel_datafmt a = fmt(17), b = fmt(17);
    b.locale = &other.locale;  // another locale of the same set
    uint32_t k = 0;
    kel_intl_will_xlate(&ctx, &a, &b, &k);
    EXPECT_EQ(k, 1u);
    EXPECT_EQ(kel__xlat_route(&ctx, &a, &b), nullptr);
    EXPECT_EQ(kind(17, 1), 0u);  // no row
    EXPECT_EQ(kind(1, 17), 0u);  // no cell
    // A format without a locale takes the context's default.
    ctx.default_locale = loc(2);
    kel_datafmt c = fmt(1);
    kel_datafmt d{};
    kel_intl_will_xlate(&ctx, &c, &d, &k);
    EXPECT_EQ(k, 3u);
    EXPECT_EQ(kel__xlat_route(&ctx, &c, &d), &kel__xlat_iso_1_to_cp850);
}

struct XlateCase {
    const char *name;
    uint32_t from, to;
    std::string text;
    int32_t room;
    std::string out;
    int32_t code;
    // Source bytes consumed, which can be fewer than given even when code is 1: in case 13 the
    // lone lead byte at the end is left over, so used is 2 of 3. A caller has to compare used with
    // the length to notice a cut character.
    int32_t used;
};

TEST_F(Xlate, Cases) {
    // Replacement outranks shortness: case 8 is both and gives -115. A pair is never split: in
    // case 14 one byte of room remains after "a", so the pair stays unread. A rejected character
    // gives one '?' per byte, three in case 11. Case 8 splits its literal because "\x96" would
    // otherwise swallow the hex digits "def", and case 27 passes a length because its text holds a
    // zero byte.
    const XlateCase table[] = {
        {"1 cp850 e-acute into iso_1", 2, 1, "caf\x82", 8, "caf\xE9", 1, 4},
        {"2 cp437 sharp s into cp850", 3, 2, "\xE1", 4, "\xE1", 1, 1},
        {"3 cp437 sharp s into iso_1", 3, 1, "\xE1", 4, "\xDF", 1, 1},
        {"4 cp437 box drawing into cp850", 3, 2, "a\xB6", 4, "a?", -115, 2},
        {"5 mac 220 into iso_1", 5, 1, "\xDC", 4, "?", -115, 1},
        {"6 iso_1 control position into cp850", 1, 2, "\x96", 4, "?", -115, 1},
        {"7 ten bytes into six", 1, 2, "abcdefghij", 6, "abcdef", -101, 6},
        {"8 short and replaced", 1, 2, "ab\x96" "defghij", 6, "ab?def", -115, 6},
        {"9 eucjis into sjis", 140, 141, "\xB0\xA1", 4, "\x88\x9F", 1, 2},
        {"10 sjis into eucjis", 141, 140, "\x88\x9F", 4, "\xB0\xA1", 1, 2},
        {"11 eucjis 0x8F and two bytes", 140, 141, "a\x8F\xB0\xA1z", 8, "a???z", -115, 5},
        {"12 eucjis 0x8E and one byte", 140, 142, "\x8E\xB1", 8, "??", -115, 2},
        {"13 sjis lone lead at the end", 141, 140, "ab\x88", 8, "ab", 1, 2},
        {"14 eucjis pair cut by the room", 140, 141, "a\xB0\xA1", 2, "a", -101, 1},
        {"15 eucjis 0x8F cut by the source", 140, 142, "\x8F\xB0", 8, "", 1, 0},
        {"16 sjis bad trail", 141, 140, "\x88\x7F", 8, "??", -115, 2},
        {"17 sjis lead F0", 141, 142, "\xF0\x40", 8, "??", -115, 2},
        {"18 sjis half-width katakana", 141, 140, "\xB1", 8, "?", -115, 1},
        {"19 sjis E0 lead", 141, 140, "\xE0\x40", 8, "\xDF\xA1", 1, 2},
        {"20 deckanji bad trail", 142, 141, "\xB0\x41", 8, "??", -115, 2},
        {"21 deckanji into eucjis", 142, 140, "\xB0\xA1\xFF", 8, "\xB0\xA1?", -115, 3},
        {"22 7-bit route", 140, 1, "ab\xB0\xA1", 8, "ab??", -115, 4},
        {"23 cp850 into tbxchar", 2, 255, "abc", 8, "", -116, 0},
        {"24 tbxchar into cp850", 255, 2, "abc", 8, "", -116, 0},
        {"25 same set copies", 2, 2, "abc\xFF", 8, "abc\xFF", 1, 4},
        {"26 same set into less room", 2, 2, "abcdef", 4, "abcd", -101, 4},
        {"27 zero bytes into tbxchar", 1, 255, std::string("a\0b\xE9", 4), 8, std::string("a\0b\xE9", 4), 1, 4},
        {"28 tbxchar short", 0, 255, "abcdef", 3, "abc", -101, 3},
        {"29 mac florin into cp850", 5, 2, "\xC4", 4, "?", -115, 1},
        {"30 mac florin into cp437", 5, 3, "\xC4", 4, "\x9F", 1, 1},
        {"31 mac en dash into cp850", 5, 2, "\xD0", 4, "\xF0", 1, 1},
        {"32 cp437 sigma into mac", 3, 5, "\xE4", 4, "\xB7", 1, 1},
        {"33 iso_1 no-break space into roman8", 1, 4, "\xA0", 4, "\xA0", 1, 1},
        {"34 cp850 no-break space into roman8", 2, 4, "\xFF", 4, "?", -115, 1},
        {"35 empty source", 1, 2, "", 4, "", 1, 0},
        {"36 empty room", 1, 2, "abc", 0, "", -101, 0},
    };
    for (const XlateCase &c : table) {
        SCOPED_TRACE(c.name);
        // Kept to show afterwards that translation left the source bytes alone.
        const std::string before = c.text;
        const Result r = xlate(c.from, c.to, c.text, c.room);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.used, c.used);
        EXPECT_EQ(r.len, int32_t(c.out.size()));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(c.text, before);
    }
}

TEST_F(Xlate, VarcharRecords) {
    // The lengths 999 and 3 are deliberately wrong: four bytes are read and four written, so
    // neither value can have been used.
    kel_datafmt a = fmt(2, 999, KEL_DT_VARCHAR), b = fmt(1, 3, KEL_DT_VARCHAR);
    kel_varchar src{}, dst{};
    int32_t used = -1, len = -1;
    // The source's own length counts, the destination holds 256 bytes.
    src.len = 4;
    std::memcpy(src.str, "caf\x82", 4);
    EXPECT_EQ(kel_intl_xlate(&ctx, &a, &src, &b, &dst, &used, &len), 1);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(dst.len, 4);
    EXPECT_EQ(std::string(dst.str, 4), "caf\xE9");
    // A full varchar into a plain destination that is shorter.
    src.len = 256;
    // A record filled to its limit of 256 bytes; 100 of them fit the plain destination, hence
    // -101.
    std::memset(src.str, 'x', 256);
    kel_datafmt plain = fmt(1, 100);
    std::vector<char> out(100);
    EXPECT_EQ(kel_intl_xlate(&ctx, &a, &src, &plain, out.data(), &used, &len), -101);
    EXPECT_EQ(len, 100);
    // An empty varchar gives an empty result.
    src.len = 0;
    // A stale length, so that the 0 expected below proves the call stores it even when nothing is
    // copied.
    dst.len = 99;
    EXPECT_EQ(kel_intl_xlate(&ctx, &a, &src, &b, &dst, &used, &len), 1);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(dst.len, 0);
    // Same set, varchar to varchar in place.
    kel_datafmt same = fmt(2, 0, KEL_DT_VARCHAR);
    src.len = 3;
    std::memcpy(src.str, "abc", 3);
    // Source and destination are the same record here, so the copy must cope with full overlap and
    // keep the length.
    EXPECT_EQ(kel_intl_xlate(&ctx, &same, &src, &same, &src, &used, &len), 1);
    EXPECT_EQ(src.len, 3);
    EXPECT_EQ(std::string(src.str, 3), "abc");
}

TEST_F(Xlate, NoRouteWritesNothing) {
    // 2 into 255 is a '-' cell. Both lengths must still be set to 0, while the destination keeps
    // its bytes.
    kel_datafmt a = fmt(2, 3), b = fmt(255, 3);
    char dst[3] = {'#', '#', '#'};
    int32_t used = -1, len = -1;
    EXPECT_EQ(kel_intl_xlate(&ctx, &a, "abc", &b, dst, &used, &len), -116);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(std::string(dst, 3), "###");
}

using XlateDeath = Xlate;

// EXPECT_DEATH runs its statement in a child process and matches the error output, so the parent
// carries on with the same objects. Each bad value is put right before the next check, leaving one
// cause for each stop.
TEST_F(XlateDeath, BadArgumentsStopTheProcessBeforeAnyCopy) {
    kel_varchar vc{};
    char dst[8];
    int32_t used, len;
    kel_datafmt a = fmt(1, 4), b = fmt(2, 8);
    // One more than the 256 bytes a record holds.
    vc.len = 257;
    kel_datafmt av = fmt(1, 0, KEL_DT_VARCHAR);
    EXPECT_DEATH(kel_intl_xlate(&ctx, &av, &vc, &b, dst, &used, &len), "kel_xlate");
    vc.len = -1;
    EXPECT_DEATH(kel_intl_xlate(&ctx, &av, &vc, &b, dst, &used, &len), "kel_xlate");
    a.maxlength = -1;
    EXPECT_DEATH(kel_intl_xlate(&ctx, &a, "abcd", &b, dst, &used, &len), "kel_xlate");
    a.maxlength = 4;
    b.maxlength = -1;
    EXPECT_DEATH(kel_intl_xlate(&ctx, &a, "abcd", &b, dst, &used, &len), "kel_xlate");
    b.maxlength = 8;
    EXPECT_DEATH(kel_intl_xlate(&ctx, &a, "abcd", &b, dst, nullptr, &len), "kel_xlate");
    uint32_t k;
    EXPECT_DEATH(kel_intl_will_xlate(&ctx, &a, &b, nullptr), "kel_xlate");
    kel_locale bare{};
    kel_datafmt c = a;
    c.locale = &bare;  // no ctype entry
    EXPECT_DEATH(kel_intl_will_xlate(&ctx, &c, &b, &k), "kel_xlate");
    kel_intl_entry no_set{};
    EXPECT_DEATH(kel__xlat_charset_id(&no_set), "kel_xlate");
    kel_datafmt d{};  // no locale and no default
    EXPECT_DEATH(kel_intl_will_xlate(&ctx, &d, &b, &k), "kel_xlate");
}

// Every byte of each source set through its table routine, against the
// text translated by Python's codecs.
TEST_F(Xlate, TableRoutinesMatchPythonCodecs) {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[size_t(i)] = char(i);
    for (const auto &v : xlate_expect::kSingleByte) {
        SCOPED_TRACE(v.routine);
        kel_datafmt a = fmt(v.src_id), b = fmt(v.dst_id);
        kel_xlat_fn *fn = kel__xlat_route(&ctx, &a, &b);
        ASSERT_NE(fn, nullptr);
        std::string out(256, '\0');
        uint32_t used = 0, written = 0;
        // Calls the routine directly, so the result is a set of flags and not one of
        // kel_intl_xlate's codes. Equality with KEL_XLAT_REPLACED further down also shows that the
        // short flag is not raised when 256 bytes go into a room of 256.
        const uint32_t flags = fn(all.data(), 256, out.data(), 256, &used, &written);
        EXPECT_EQ(used, 256u);
        EXPECT_EQ(written, 256u);
        const std::string want(v.bytes, 256);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(uint8_t(out[size_t(i)]), uint8_t(want[size_t(i)])) << "byte " << i;
        EXPECT_EQ(flags, KEL_XLAT_REPLACED);  // every set lacks some character of the other
        // Byte by byte: the flag is raised exactly for the replacements.
        for (int i = 128; i < 256; ++i) {
            char o = 0;
            const uint32_t f = fn(&all[size_t(i)], 1, &o, 1, &used, &written);
            EXPECT_EQ(f, want[size_t(i)] == '?' ? KEL_XLAT_REPLACED : 0u) << "byte " << i;
        }
    }
}

TEST_F(Xlate, JapaneseRoutinesOnEveryJisCharacter) {
    for (int i = 0; i < xlate_expect::kJisCount; ++i) {
        // Each record is four bytes, the EUC pair and then the Shift-JIS pair, so character i
        // starts at 4 * i.
        const std::string euc(xlate_expect::kJisPairs + 4 * i, 2);
        const std::string sjis(xlate_expect::kJisPairs + 4 * i + 2, 2);
        char out[2];
        uint32_t used, written;
        // ASSERT ends the test at the first wrong character instead of printing a failure for each
        // of the thousands that follow.
        ASSERT_EQ(kel__xlat_eucjis_to_sjis(euc.data(), 2, out, 2, &used, &written), 0u);
        ASSERT_EQ(std::string(out, 2), sjis) << i;
        ASSERT_EQ(kel__xlat_deckanji_to_sjis(euc.data(), 2, out, 2, &used, &written), 0u);
        ASSERT_EQ(std::string(out, 2), sjis) << i;
        ASSERT_EQ(kel__xlat_sjis_to_euc(sjis.data(), 2, out, 2, &used, &written), 0u);
        ASSERT_EQ(std::string(out, 2), euc) << i;
        // These characters have the same two bytes in both sets, so the output must equal the
        // input.
        ASSERT_EQ(kel__xlat_eucjis_to_deckanji(euc.data(), 2, out, 2, &used, &written), 0u);
        ASSERT_EQ(std::string(out, 2), euc) << i;
    }
}

TEST_F(Xlate, RoutinesClampNegativeLengths) {
    char out[4] = {'#', '#', '#', '#'};
    uint32_t used = 9, written = 9;
    // A source length of -1 counts as 0: nothing is consumed and no flag is raised. The starting 9
    // shows that used is really written.
    EXPECT_EQ(kel__xlat_7bit("ab", -1, out, 4, &used, &written), 0u);
    EXPECT_EQ(used, 0u);
    // A room of -3 counts as 0, and with two source bytes waiting that is reported as short, not
    // as an empty success.
    EXPECT_EQ(kel__xlat_cp850_to_iso_1("ab", 2, out, -3, &used, &written), KEL_XLAT_SHORT);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(std::string(out, 4), "####");
}

}  // namespace
