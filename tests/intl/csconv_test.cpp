// Character-set conversion between locales: the character-set table, every
// path of keln_charset_convert (copy, registered routine, 7-bit copy, into
// UTF-8, through UTF-16), both UTF-8 legs, cuts after whole characters and
// in a stateful set, growth factors, the process-wide handle under
// concurrent use, and end-to-end bytes against Python's codecs; the sets
// converted through iconv's tables against their references.

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "csconv_expect.h"
#include "iconv_expect.h"
#include "kel_charset_fixture.h"
#include "kel_csconv.h"
#include "kel_intl.h"
#include "kel_objid.h"
#include "kel_userconv.h"
#include "tbxintl.h"
#include "tbxunic.h"
#include "unic_reference.h"

namespace {

constexpr uint32_t kUntouched = 0xDEADu;

// Whether the destination, filled with '#' before the call, still holds
// '#' past the first n bytes: a conversion writes what it reports and no
// byte more (no terminating zero either).
bool untouched_past(const std::vector<char> &dst, size_t n) {
    for (size_t i = n; i < dst.size(); ++i)
        if (dst[i] != '#') return false;
    return true;
}

uint32_t charset_id_named(const std::string &name) {
    for (const kel_charset_entry &row : kel_charset_table)
        if (name == row.name) return row.charset_id;
    return 17;  // a number without a row
}

// One character set as a loaded locale would hold it: a description with
// its descriptor, an entry, and a locale whose every slot is that entry.
struct Set {
    kel_char_attrib attr{};
    kel_chardesc_node node{};
    kel_intl_entry entry{};
    kel_locale locale{};
};

// A context whose object-identifier table is the installation's, with the
// utf8 description on its globals and locales made on demand.
class Csconv : public ::testing::Test {
protected:
    void SetUp() override {
        const char *saved = std::getenv("TABRIX");
        if (saved) saved_ = saved;
        setenv("TABRIX", KEL_SHARE_DIR, 1);
        ASSERT_EQ(keln_intl_load_globalid(&ctx, &globals.gid_table), 1);
        ctx.intl_globals = &globals;
        globals.utf8 = &set("utf8").node;
        ctx.default_locale = &set("iso_1").locale;
    }
    void TearDown() override {
        keln_set_persistent_handle(nullptr);
        keln_drop_user_charconv_list(&ctx);
        keln_intl_drop_globalid(&ctx, globals.gid_table);
        if (saved_) setenv("TABRIX", saved_->c_str(), 1);
        else unsetenv("TABRIX");
    }

    // The set of that name; "sjis" gets the real Shift-JIS descriptor so
    // that copies cut after whole characters.
    Set &set(const std::string &name) {
        auto &slot = sets_[name];
        if (slot) return *slot;
        slot = std::make_unique<Set>();
        Set &s = *slot;
        s.attr = name == "sjis" ? *sjis_.get() : *kel_get_charattrib();
        s.attr.charset_id = uint8_t(charset_id_named(name));
        keln_gid_entry *id = nullptr;
        int32_t cls = KEL_GID_CHARSET;
        keln_globalid(&ctx, KEL_GID_BY_NAME, &id, &cls, KEL_UNUSED, const_cast<char *>(name.c_str()),
                      KEL_NULLTERM, nullptr, nullptr);
        s.node = kel_chardesc_node{id, &s.attr, nullptr, nullptr};
        s.entry.charset = &s.node;
        kel_intl_entry *e = &s.entry;
        s.locale = kel_locale{e, e, e, e, e, e, &ctx, nullptr};
        return s;
    }
    kel_datafmt fmt(const std::string &name, int32_t len, int32_t datatype = 0) {
        kel_datafmt f{};
        f.datatype = datatype;
        f.maxlength = len;
        f.locale = &set(name).locale;
        return f;
    }

    struct Result {
        int32_t code;
        uint32_t out_len;
        std::string bytes;  // the destination's first out_len bytes (or room when untouched)
    };
    Result convert(const std::string &from, const std::string &to, const std::string &text, int32_t room,
                   uint32_t category = KEL_LC_CTYPE) {
        kel_datafmt s = fmt(from, int32_t(text.size()));
        kel_datafmt d = fmt(to, room);
        std::vector<char> dst(size_t(room) + 8, '#');
        uint32_t out = kUntouched;
        int32_t code = keln_charset_convert(&ctx, category, &s, text.data(), &d, dst.data(), &out);
        EXPECT_EQ(dst[size_t(room)], '#') << "written past the room";
        size_t n = out == kUntouched ? 0 : out;
        if (out != kUntouched) {
            EXPECT_TRUE(untouched_past(dst, n)) << from << " -> " << to << ": written past the out length";
        }
        return {code, out, std::string(dst.data(), n)};
    }
    Result to_utf8(const std::string &from, const std::string &text, uint32_t room) {
        kel_datafmt s = fmt(from, int32_t(text.size()));
        std::vector<char> dst(size_t(room) + 8, '#');
        uint32_t out = kUntouched;
        int32_t code = kel__charset_to_utf8(&ctx, 1, &s, &set(from).entry, text.data(), dst.data(), room, &out);
        EXPECT_EQ(dst[room], '#') << "written past the room";
        if (out != kUntouched) {
            EXPECT_TRUE(untouched_past(dst, out)) << from << " -> utf8: written past the out length";
        }
        return {code, out, std::string(dst.data(), out == kUntouched ? 0 : out)};
    }
    Result from_utf8(const std::string &to, const std::string &text, int32_t room) {
        kel_datafmt d = fmt(to, room);
        std::vector<char> dst(size_t(room) + 8, '#');
        int32_t out = int32_t(kUntouched);
        int32_t code = kel__charset_from_utf8(&ctx, 1, text.data(), int32_t(text.size()), &d, &set(to).entry,
                                              dst.data(), &out);
        EXPECT_EQ(dst[size_t(room)], '#') << "written past the room";
        uint32_t u = uint32_t(out);
        if (u != kUntouched) {
            EXPECT_TRUE(untouched_past(dst, u)) << "utf8 -> " << to << ": written past the out length";
        }
        return {code, u, std::string(dst.data(), u == kUntouched ? 0 : u)};
    }

    // A text from one set into another through the engine: its code and
    // the bytes written.
    struct ConvertCase {
        const char *from;
        const char *to;
        std::string text;
        int32_t room;
        int32_t code;
        std::string bytes;
    };
    template <size_t N>
    void expect_converts(const ConvertCase (&cases)[N]) {
        for (const ConvertCase &c : cases) {
            Result r = convert(c.from, c.to, c.text, c.room);
            EXPECT_EQ(r.code, c.code) << c.from << " -> " << c.to << " " << c.text;
            EXPECT_EQ(r.bytes, c.bytes) << c.from << " -> " << c.to << " " << c.text;
        }
    }

    // A row of the codec tables out of UTF-8, through the from-UTF-8 leg
    // and through the engine: code 1 and the row's bytes both ways.
    void expect_out_of_utf8(const kel_test::CsconvCase &c) {
        const std::string utf8(c.utf8), bytes(c.bytes);
        const int32_t room = int32_t(bytes.size()) + 4;
        for (const Result &r : {from_utf8(c.set, utf8, room), convert("utf8", c.set, utf8, room)}) {
            EXPECT_EQ(r.code, 1) << c.codec << " " << utf8;
            EXPECT_EQ(r.bytes, bytes) << c.codec << " " << utf8;
        }
    }

    kel_intl_globals globals{};
    kel_context ctx{};

private:
    kel_test::SjisDescriptor sjis_;
    std::map<std::string, std::unique_ptr<Set>> sets_;
    std::optional<std::string> saved_;
};

// Bytes of text in an ICU converter, for expectations in stateful sets.
std::string icu_encode(const char *converter, const std::u16string &text) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *c = ucnv_open(converter, &err);
    std::string out(64, '\0');
    int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), text.data(), int32_t(text.size()), &err);
    ucnv_close(c);
    out.resize(size_t(n));
    return out;
}

TEST(CharsetTable, RowsLookupsAndNames) {
    static_assert(KEL_CHARSET_TABLE_ROWS == 172);
    for (const kel_charset_entry &row : kel_charset_table) {
        EXPECT_EQ(row.name_len, std::strlen(row.name)) << row.name;
        EXPECT_LE(row.charset_id, 255u) << row.name;
    }
    // The rows the table is known by: first, out of order, last.
    EXPECT_STREQ(kel_charset_table[0].name, "ascii_8");
    EXPECT_STREQ(kel_charset_table[171].name, "tbxchar");
    EXPECT_EQ(kel_charset_table[171].charset_id, 255u);

    struct Case {
        const char *name;
        int32_t found;
        int32_t library_id;
    } cases[] = {
        {"utf8", 1, -4}, {"UTF8", 0, 99}, {"tbxchar", 1, -3}, {"big5hk", 1, 47}, {"kz1048", 1, 54},
        {"cp858", 1, 858}, {"utf", 0, 99}, {"utf16", 1, -1}, {"rcsu", 1, -5}, {"", 0, 99},
    };
    for (const Case &c : cases) {
        int32_t id = 99;
        EXPECT_EQ(kel_get_csid(c.name, &id), c.found) << c.name;
        EXPECT_EQ(id, c.library_id) << c.name;
    }
    int32_t id = 99;
    EXPECT_EQ(kel__charset_unicode_id(87, &id), 1);  // kz1048, out of order
    EXPECT_EQ(id, 54);
    EXPECT_EQ(kel__charset_unicode_id(197, &id), 1);  // cp858
    EXPECT_EQ(id, 858);
    id = 99;
    EXPECT_EQ(kel__charset_unicode_id(17, &id), 0);
    EXPECT_EQ(id, 99);
    // Every number of the table, and every other below 300, gives what a
    // scan from the first row finds.
    for (uint32_t cs = 0; cs < 300; ++cs) {
        const kel_charset_entry *first = nullptr;
        for (const kel_charset_entry &row : kel_charset_table) {
            if (row.charset_id == cs) {
                first = &row;
                break;
            }
        }
        id = 99;
        EXPECT_EQ(kel__charset_unicode_id(cs, &id), first != nullptr ? 1 : 0) << cs;
        EXPECT_EQ(id, first != nullptr ? first->library_id : 99) << cs;
    }
}

// Which of the sets that convert hold ASCII in 0x00 to 0x7F, as the Unicode
// library finds from their tables: all but the EBCDIC code pages (single-
// byte, and the stateful Japanese, Korean and Chinese hosts) and UTF-16.
// The IBM PC code pages, whose tables swap 0x1A, 0x1C and 0x7F, hold it.
TEST(CharsetTable, WhichSetsHoldAscii) {
    const std::set<std::string> not_ascii = {
        "cp273",  "cp280",  "cp284",  "cp285",  "cp297",  "cp277",  "cp870",  "cp278",  "cp875",
        "cp424",  "cp1026", "cp037",  "cp500",  "cp1047", "cp290",  "cp930",  "cp939",  "cp933",
        "cp937",  "cp935",  "cp1140", "cp1141", "cp1142", "cp1143", "cp1144", "cp1145", "cp1146",
        "cp1147", "cp1148", "cp1149", "cp420",  "cp871v1", "utf16",
    };
    size_t converting = 0;
    for (const kel_charset_entry &row : kel_charset_table) {
        const int32_t holds = uniconv_HoldsAscii(row.library_id);
        if (holds == UNICONV_E_UNKNOWN) continue;
        ++converting;
        EXPECT_EQ(holds, not_ascii.count(row.name) ? 0 : 1) << row.name;
    }
    EXPECT_GT(converting, 100u);
    EXPECT_EQ(uniconv_HoldsAscii(UNICONV_ID_NONE), UNICONV_E_UNKNOWN);
}

TEST(Copy7bit, Cases) {
    struct Case {
        std::string src;
        int32_t room;
        int32_t code;
        int32_t out;
        std::string dst;  // the destination's first bytes afterwards
    } cases[] = {
        {"abc", 5, 1, 3, "abc"},
        {"abcdefghijklmnop", 16, 1, 16, "abcdefghijklmnop"},
        {"abcdef", 3, -113, 3, "abc"},
        {"ab\x80" "c", 5, -116, 0, "ab\x80"},
        {"abcdefghij\xe9", 11, -116, 0, "abcdefghij\xe9"},
        {"abcdefghij\xe9", 10, -113, 10, "abcdefghij"},  // the high byte lies past the room
        {"", 4, 1, 0, ""},
        {std::string("a\0b", 3), 3, 1, 3, std::string("a\0b", 3)},
    };
    for (const Case &c : cases) {
        std::string dst(32, '#');
        int32_t out = 77;
        EXPECT_EQ(kel__charset_copy7bit(dst.data(), c.room, c.src.data(), int32_t(c.src.size()), &out), c.code)
            << c.src;
        EXPECT_EQ(out, c.out) << c.src;
        EXPECT_EQ(dst.substr(0, c.dst.size()), c.dst) << c.src;
        EXPECT_EQ(dst[c.dst.size()], '#') << c.src;
    }
}

TEST_F(Csconv, PlainCopyBetweenLocalesSharingASet) {
    Set &a = set("iso_1");
    Set b;  // another locale and entry with the same description
    b.entry.charset = &a.node;
    kel_intl_entry *e = &b.entry;
    b.locale = kel_locale{e, e, e, e, e, e, &ctx, nullptr};
    const std::string text = "\xe9t\xe9 \x80\x9f";  // bytes are not interpreted
    kel_datafmt s = fmt("iso_1", int32_t(text.size()));
    kel_datafmt d{};
    d.maxlength = 16;
    d.locale = &b.locale;
    char dst[16];
    uint32_t out = 0;
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, text.data(), &d, dst, &out), 1);
    EXPECT_EQ(std::string(dst, out), text);
    // Cut: reported as such, with the bytes written.
    d.maxlength = 3;
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, text.data(), &d, dst, &out), -113);
    EXPECT_EQ(out, 3u);
    EXPECT_EQ(std::string(dst, 3), text.substr(0, 3));
}

TEST_F(Csconv, PlainCopyCutsAfterAWholeDoubleByteCharacter) {
    // "a" and two Shift-JIS characters in a room of 4: the second would be split.
    const std::string text = "a\x82\xa0\x82\xa2";
    Result r = convert("sjis", "sjis", text, 4);
    EXPECT_EQ(r.code, -113);
    EXPECT_EQ(r.bytes, "a\x82\xa0");
}

int32_t g_routine_calls = 0;
const void *g_routine_src = nullptr;
int32_t marking_routine(kel_context *, const kel_datafmt *, const void *src, const kel_datafmt *dst_fmt, void *dst,
                        int32_t *out_len) {
    ++g_routine_calls;
    g_routine_src = src;
    int32_t n = std::min<int32_t>(dst_fmt->datatype == KEL_DT_VARCHAR ? 256 : dst_fmt->maxlength, 2);
    char *text = dst_fmt->datatype == KEL_DT_VARCHAR ? static_cast<kel_varchar *>(dst)->str : static_cast<char *>(dst);
    std::memcpy(text, "RR", size_t(n));
    *out_len = n;
    return -117;
}

TEST_F(Csconv, RegisteredRoutineIsCalledAndItsCodePassedOn) {
    kel_conv_fn fn = &marking_routine;
    uint32_t factor = 5;
    ASSERT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_SET, "iso_1", 5, "cp850", 5,
                                            &factor, &fn),
              1);
    g_routine_calls = 0;
    // A varchar source goes to the routine as the caller gave it, and the
    // routine alone writes the varchar destination.
    kel_varchar src{};
    src.len = 3;
    std::memcpy(src.str, "abc", 3);
    kel_varchar dst{};
    dst.len = 99;
    kel_datafmt s = fmt("iso_1", 0, KEL_DT_VARCHAR);
    kel_datafmt d = fmt("cp850", 0, KEL_DT_VARCHAR);
    uint32_t out = 0;
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, &src, &d, &dst, &out), -117);
    EXPECT_EQ(g_routine_calls, 1);
    EXPECT_EQ(g_routine_src, &src);
    EXPECT_EQ(out, 2u);
    EXPECT_EQ(dst.len, 99);
    EXPECT_EQ(std::string(dst.str, 2), "RR");
    // The reverse pair has no routine.
    EXPECT_EQ(convert("cp850", "iso_1", "x", 4).code, 1);
    EXPECT_EQ(g_routine_calls, 1);
    // Its factor is the growth of the pair.
    uint32_t f = 0;
    EXPECT_EQ(keln_convert_max_multiplier(&ctx, KEL_LC_CTYPE, &set("iso_1").locale, &set("cp850").locale, &f), 1);
    EXPECT_EQ(f, 5u);
    // Both UTF-8 legs consult the registrations too.
    ASSERT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_SET, "iso_1", 5, "utf8", 4,
                                            nullptr, &fn),
              1);
    ASSERT_EQ(keln_set_user_charset_convert(&ctx, KEL_USERCONV_SET, "utf8", 4, "cp850", 5,
                                            nullptr, &fn),
              1);
    EXPECT_EQ(to_utf8("iso_1", "abc", 1).code, -117);
    EXPECT_EQ(to_utf8("iso_1", "abc", 1).bytes, "R");  // the room went to the routine
    EXPECT_EQ(from_utf8("cp850", "abc", 2).code, -117);
    EXPECT_EQ(g_routine_calls, 4);
}

TEST_F(Csconv, PathsAndCodes) {
    const ConvertCase cases[] = {
        // 7-bit copy
        {"cp850", "iso_1", "hello", 16, 1, "hello"},
        {"deckanji", "iso_1", "7 bits", 16, 1, "7 bits"},  // no Unicode converter needed
        {"iso_1", "cp850", "abcdefgh", 5, -113, "abcde"},
        {"iso_1", "cp850", "", 4, 1, ""},
        // through UTF-16
        {"iso_1", "cp850", "caf\xe9", 8, 1, "caf\x82"},
        {"cp437", "cp1252", "\xe1", 4, 1, "\xdf"},
        {"iso_1", "cp850", std::string("a\0\xe9z", 4), 8, 1, std::string("a\0\x82z", 4)},  // embedded zero
        {"iso_1", "cp850", "\xe9\xe9\xe9", 2, -113, "\x82\x82"},
        // never the 7-bit copy into or out of EBCDIC
        {"iso_1", "cp037", "AB 1", 8, 1, "\xc1\xc2\x40\xf1"},
        {"cp037", "cp850", "\xc1\xc2", 8, 1, "AB"},
        // characters the destination lacks become "?" in the set's coding
        {"cp1252", "iso_1", "\x80 5", 8, 1, "? 5"},
        {"iso_1", "ascii_8", "\xe9t\xe9", 8, 1, "?t?"},
        {"cp1252", "cp037", "\x80", 4, 1, "\x6f"},
        // into UTF-8
        {"cp850", "utf8", "\x82t\x82", 8, 1, "\xc3\xa9t\xc3\xa9"},
        {"cp850", "utf8", "\x82\x82", 3, -113, "\xc3\xa9"},
        {"cp037", "utf8", std::string("\0", 1), 8, 1, std::string("\0", 1)},
        {"cp037", "utf8", "\xc1\xc2", 2, 1, "AB"},  // exactly the room
        // characters the destination lacks become "?", invisible ones too
        {"utf8", "koi8", "a\xc2\xad" "b", 8, 1, "a?b"},        // soft hyphen
        {"utf8", "koi8", "a\xe2\x80\x8b" "b", 8, 1, "a?b"},    // zero-width space
        {"utf8", "cp850", "a\xe2\x80\x8d" "b", 8, 1, "a?b"},   // zero-width joiner
        {"utf8", "iso_1", "a\xe2\x81\xa0" "b", 8, 1, "a?b"},   // word joiner
        {"utf8", "cp037", "a\xef\xbb\xbf" "b", 8, 1, "\x81\x6f\x82"},  // byte-order mark, in EBCDIC
        {"cp1252", "koi8", "a\xad" "b", 8, 1, "a?b"},           // soft hyphen between two sets
        // out of UTF-8 through UTF-16, cut after a whole double-byte character
        {"utf8", "sjis", "a\xe3\x81\x82\xe3\x81\x84", 4, -113, "a\x82\xa0"},
        {"utf8", "sjis", "a\xe3\x81\x82\xe3\x81\x84", 5, 1, "a\x82\xa0\x82\xa2"},
        // sets without a converter
        {"iso_1", "macthai", "\xe9", 4, 0, ""},
        {"deckanji", "iso_1", "\xb0\xa1", 4, 0, ""},
    };
    expect_converts(cases);
}

TEST_F(Csconv, EarlyFailuresLeaveTheOutLength) {
    // A destination set without a row, and one whose row has no converter.
    Result r = convert("iso_1", "nosuchset", "\xe9", 4);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out_len, kUntouched);
    r = convert("iso_1", "teletex", "\xe9", 4);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out_len, kUntouched);
    // Lengths refused before anything is read: a negative source length, a
    // varchar that claims more than 256 bytes, a negative room.
    char dst[4] = {'#', '#', '#', '#'};
    uint32_t out = kUntouched;
    kel_datafmt s = fmt("iso_1", -1);
    kel_datafmt d = fmt("iso_1", 4);
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, "x", &d, dst, &out), 0);
    kel_varchar v{};
    v.len = 300;
    s = fmt("iso_1", 0, KEL_DT_VARCHAR);
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, &v, &d, dst, &out), 0);
    v.len = -2;
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, &v, &d, dst, &out), 0);
    s = fmt("iso_1", 1);
    d = fmt("cp850", -5);
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, "x", &d, dst, &out), 0);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(std::string(dst, 4), "####");
}

TEST_F(Csconv, VarcharSourceAndDestination) {
    kel_varchar src{};
    src.len = 4;
    std::memcpy(src.str, "caf\xe9", 4);
    kel_varchar dst{};
    std::memset(dst.str, '#', sizeof dst.str);
    kel_datafmt s = fmt("iso_1", 999, KEL_DT_VARCHAR);  // the length word counts, not maxlength
    kel_datafmt d = fmt("utf8", 1, KEL_DT_VARCHAR);     // the room is 256 whatever maxlength says
    uint32_t out = 0;
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, &src, &d, &dst, &out), 1);
    EXPECT_EQ(out, 5u);
    EXPECT_EQ(dst.len, 5);
    EXPECT_EQ(std::string(dst.str, 5), "caf\xc3\xa9");
    EXPECT_EQ(std::string(dst.str + 5, 4), "####") << "written past the text";
    // 256 bytes of iso_1 double in UTF-8: cut to 256, whole characters.
    src.len = 256;
    std::memset(src.str, 0xe9, 256);
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, &src, &d, &dst, &out), -113);
    EXPECT_EQ(out, 256u);
    EXPECT_EQ(dst.len, 256);
}

// A cut in a stateful set closes the shift state: the bytes end with
// shift-in and the out length counts what was written.
TEST_F(Csconv, CutInAStatefulSetClosesTheShift) {
    const std::string text = "\x82\xa0\x82\xa2\x82\xa4";  // three hiragana in Shift-JIS
    const std::string one = icu_encode("ibm-930_P120-1999", u"\u3042");
    const std::string two = icu_encode("ibm-930_P120-1999", u"\u3042\u3044");
    ASSERT_EQ(one.back(), '\x0f');
    for (int32_t room = int32_t(one.size()); room < int32_t(two.size()); ++room) {
        Result r = convert("sjis", "cp930", text, room);
        EXPECT_EQ(r.code, -113) << room;
        EXPECT_EQ(r.bytes, one) << room;
    }
    Result r = convert("sjis", "cp930", text, int32_t(two.size()));
    EXPECT_EQ(r.code, -113);
    EXPECT_EQ(r.bytes, two);
}

TEST_F(Csconv, CategoryPicksTheSlot) {
    // A locale whose time slot holds cp850 while its ctype slot is iso_1.
    Set &iso = set("iso_1");
    Set &cp = set("cp850");
    kel_locale mixed = iso.locale;
    mixed.time = &cp.entry;
    kel_datafmt s = fmt("iso_1", 1);
    kel_datafmt d{};
    d.maxlength = 4;
    d.locale = &mixed;
    char dst[4];
    uint32_t out = 0;
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_TIME, &s, "\xe9", &d, dst, &out), 1);
    EXPECT_EQ(std::string(dst, out), "\x82");
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &s, "\xe9", &d, dst, &out), 1);
    EXPECT_EQ(std::string(dst, out), "\xe9");
    // A format without a locale takes the context's default (iso_1).
    d.locale = nullptr;
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_NUMERIC, &s, "\xe9", &d, dst, &out), 1);
    EXPECT_EQ(std::string(dst, out), "\xe9");
}

TEST_F(Csconv, CategoriesOutsideTwoToSixStop) {
    kel_datafmt s = fmt("iso_1", 1);
    kel_datafmt d = fmt("cp850", 4);
    char dst[4];
    uint32_t out = 0;
    EXPECT_DEATH(keln_charset_convert(&ctx, 1, &s, "x", &d, dst, &out), "kel_csconv");
    EXPECT_DEATH(keln_charset_convert(&ctx, 7, &s, "x", &d, dst, &out), "kel_csconv");
}

// The from-UTF-8 leg takes buffers of the text's size: when one cannot be
// had the code is -1 and the out length is left alone.  The roads through
// UTF-16 between two sets and into UTF-8 take none, so an allocation that
// would fail leaves their results as they are.
TEST_F(Csconv, NoMemory) {
    for (int32_t nth = 1; nth <= 2; ++nth) {
        intl_fault_fail_nth(nth);
        Result r = from_utf8("cp850", "\xc3\xa9", 4);
        intl_fault_fail_nth(0);
        EXPECT_EQ(r.code, -1) << nth;
        EXPECT_EQ(r.out_len, kUntouched) << nth;
    }
    const std::string latin = std::string(300, 'a') + "\xe9\x80\xff" + std::string(5000, '\xe8');
    const std::string japanese = std::string(300, 'a') + "\x82\xa0\x88\x9f" + std::string(600, '\x83');
    struct Case {
        const char *from, *to;
        const std::string *text;
        int32_t room;
    } cases[] = {
        {"iso_1", "cp850", &latin, 6000}, {"iso_1", "cp850", &latin, 400},   {"iso_1", "utf8", &latin, 20000},
        {"sjis", "utf8", &japanese, 4000}, {"sjis", "iso_1", &japanese, 1000}, {"iso_1", "sjis", &latin, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to + ", room " + std::to_string(c.room));
        const Result want = convert(c.from, c.to, *c.text, c.room);
        intl_fault_fail_nth(1000);
        const Result got = convert(c.from, c.to, *c.text, c.room);
        EXPECT_EQ(intl_fault_fail_nth(0), 1000) << "an allocation was made";
        EXPECT_EQ(got.code, want.code);
        EXPECT_EQ(got.out_len, want.out_len);
        EXPECT_EQ(got.bytes, want.bytes);
    }
}

TEST_F(Csconv, ToUtf8Leg) {
    struct Case {
        const char *from;
        std::string text;
        uint32_t room;
        int32_t code;
        std::string bytes;
    } cases[] = {
        {"utf8", "\xc3\xa9t\xc3\xa9", 16, 1, "\xc3\xa9t\xc3\xa9"},
        {"utf8", "\xc3\xa9t\xc3\xa9", 4, -113, "\xc3\xa9t"},  // not half of the last character
        {"utf8", "\xc3\xa9t\xc3\xa9", 5, 1, "\xc3\xa9t\xc3\xa9"},
        {"iso_1", "plain", 5, 1, "plain"},
        {"iso_1", "\xe9\xe9", 3, -113, "\xc3\xa9"},
        {"cp037", "\xc1\xc2", 4, 1, "AB"},
        {"cp037", std::string("\0", 1), 8, 1, std::string("\0", 1)},
        {"iso_1", "caf\xe9", 8, 1, "caf\xc3\xa9"},
        {"sjis", "\x82\xa0", 8, 1, "\xe3\x81\x82"},
        {"gb18030", "\x81\x30\x81\x30", 8, 1, "\xc2\x80"},
        {"iso_1", "", 0, 1, ""},
    };
    for (const Case &c : cases) {
        Result r = to_utf8(c.from, c.text, c.room);
        EXPECT_EQ(r.code, c.code) << c.from << " " << c.text;
        EXPECT_EQ(r.bytes, c.bytes) << c.from << " " << c.text;
    }
    Result r = to_utf8("macthai", "\xe9", 8);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out_len, kUntouched);
}

TEST_F(Csconv, FromUtf8Leg) {
    struct Case {
        const char *to;
        std::string text;
        int32_t room;
        int32_t code;
        std::string bytes;
    } cases[] = {
        {"utf8", "abcd", 3, -113, "abc"},  // one byte longer than the room
        {"utf8", "a\xe2\x82\xac", 3, -113, "a"},
        {"iso_1", "caf\xc3\xa9", 8, 1, "caf\xe9"},
        {"iso_1", "\xe2\x82\xac!", 8, 1, "?!"},
        {"sjis", "\xe3\x81\x82\xe3\x81\x84", 3, -113, "\x82\xa0"},
        {"cp037", "A", 1, 1, "\xc1"},
        {"cp850", std::string("a\0\xc3\xa9", 4), 8, 1, std::string("a\0\x82", 3)},
        {"iso_1", "", 4, 1, ""},
        {"iso_1", "\xff\xfe", 4, 1, "??"},  // malformed UTF-8 becomes substitutes
        {"koi8", "a\xc2\xad" "b\xef\xbb\xbf", 8, 1, "a?b?"},  // invisible characters the set lacks
    };
    for (const Case &c : cases) {
        Result r = from_utf8(c.to, c.text, c.room);
        EXPECT_EQ(r.code, c.code) << c.to << " " << c.text;
        EXPECT_EQ(r.bytes, c.bytes) << c.to << " " << c.text;
    }
    Result r = from_utf8("macthai", "x", 4);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out_len, kUntouched);
    // Without a home directory the path of the tables cannot be built.
    setenv("TABRIX", "", 1);  // empty: no home (unset falls back to the installed tree)
    r = from_utf8("iso_1", "x", 4);
    EXPECT_NE(r.code, 1);
    EXPECT_EQ(r.out_len, kUntouched);
    setenv("TABRIX", KEL_SHARE_DIR, 1);
    // A negative length is refused.
    kel_datafmt d = fmt("iso_1", 4);
    char dst[4];
    int32_t out = 7;
    EXPECT_EQ(kel__charset_from_utf8(&ctx, 1, "x", -1, &d, &set("iso_1").entry, dst, &out), 0);
    EXPECT_EQ(out, 7);
}

TEST_F(Csconv, GrowthFactors) {
    struct Case {
        const char *from;
        const char *to;
        int32_t code;
        uint32_t factor;
    } cases[] = {
        {"iso_1", "utf8", 1, 3}, {"sjis", "utf8", 1, 3}, {"utf8", "sjis", 1, 2},
        {"iso_1", "cp850", 1, 1}, {"utf8", "iso_1", 1, 1}, {"iso_1", "nosuchset", 0, 77},
        {"iso_1", "macthai", 0, 77},
        // sets read from iconv's tables
        {"iso_1", "greek8", 1, 1}, {"cp932", "utf8", 1, 3}, {"utf8", "cp932", 1, 2}, {"tis620", "sjis", 1, 2},
    };
    for (const Case &c : cases) {
        uint32_t f = 77;
        EXPECT_EQ(keln_convert_max_multiplier(&ctx, KEL_LC_CTYPE, &set(c.from).locale, &set(c.to).locale, &f), c.code)
            << c.from << " " << c.to;
        EXPECT_EQ(f, c.factor) << c.from << " " << c.to;
    }
    uint32_t f = 0;
    EXPECT_EQ(keln_convert_max_multiplier(&ctx, KEL_LC_CTYPE, nullptr, nullptr, &f), 1);
    EXPECT_EQ(f, 1u);
    // Category 1 takes the ctype slot.
    EXPECT_EQ(keln_convert_max_multiplier(&ctx, 1, &set("iso_1").locale, &set("utf8").locale, &f), 1);
    EXPECT_EQ(f, 3u);
}

TEST_F(Csconv, PersistentHandleServesBothUtf8Legs) {
    uniconv_handle *h = nullptr;
    ASSERT_EQ(uniconv_HandleGet(1, &h), 1);  // iso_1
    EXPECT_EQ(keln_set_persistent_handle(h), h);
    EXPECT_EQ(kel__persistent_handle(), h);
    // cp850 byte 0x82 is read as iso_1's U+0082 through the handle.
    EXPECT_EQ(to_utf8("cp850", "\x82", 4).bytes, "\xc2\x82");
    // And the from-UTF-8 leg writes iso_1 whatever the entry says; it keeps
    // the handle's own substitute.
    EXPECT_EQ(from_utf8("cp850", "\xc3\xa9", 4).bytes, "\xe9");
    EXPECT_EQ(from_utf8("cp850", "\xe2\x82\xac", 4).bytes, "\x1a");
    keln_set_persistent_handle(nullptr);
    EXPECT_EQ(from_utf8("cp850", "\xc3\xa9", 4).bytes, "\x82");
    uniconv_HandleFree(h);
}

// One character of a set that is not ASCII and reads back as itself: its
// bytes and its UTF-8 form, read through the library's handle of the set.
struct NonAscii {
    std::string bytes;
    std::string utf8;
};
std::optional<NonAscii> non_ascii_character(int32_t library_id) {
    uniconv_handle *h = nullptr;
    if (uniconv_HandleGet(library_id, &h) != UNICONV_OK) return std::nullopt;
    std::optional<NonAscii> found;
    auto try_bytes = [&](const std::string &b) {
        char16_t u[4];
        int32_t n = 0;
        if (uniconv_unistrFromS(h, u, 4, b.data(), int32_t(b.size()), &n) != UNICONV_OK || n != 2 || u[0] < 0x80 ||
            u[0] == 0xFFFD || (u[0] >= 0xD800 && u[0] <= 0xDFFF))
            return false;
        char back[8];
        int32_t m = 0;
        if (uniconv_unistrToS(h, back, 8, u, 1, &m) != UNICONV_OK || std::string(back, size_t(m - 1)) != b)
            return false;
        char utf8[4];
        const int32_t w = uniutf8_unistrToUTF8(utf8, 4, u, 1, nullptr);
        found = NonAscii{b, std::string(utf8, size_t(w))};
        return true;
    };
    for (int b = 0x80; b < 0x100 && !found; ++b) try_bytes(std::string(1, char(b)));
    for (int lead = 0x81; lead < 0x100 && !found; ++lead)
        for (int trail = 0x40; trail < 0x100 && !found; ++trail) try_bytes({char(lead), char(trail)});
    uniconv_HandleFree(h);
    return found;
}

// In every set that converts and holds ASCII, each byte 0x00 to 0x7F reads
// as the code point of its value and that code point writes as the byte:
// alone (the 7-bit copy) and beside a character that is not ASCII (the
// converter), both ways through UTF-8, and between the set and iso_1.  The
// IBM PC code pages, whose tables swap 0x1A, 0x1C and 0x7F, are among the
// sets.
TEST_F(Csconv, AsciiBytesReadAsThemselvesInEveryPosition) {
    std::set<int32_t> seen;
    size_t sets = 0;
    for (const kel_charset_entry &row : kel_charset_table) {
        if (uniconv_HoldsAscii(row.library_id) != 1 || !seen.insert(row.library_id).second) continue;
        const std::string name = row.name;
        SCOPED_TRACE(name);
        const std::optional<NonAscii> other = non_ascii_character(row.library_id);
        if (!other) continue;  // ASCII itself: its bytes only ever take the 7-bit copy
        ++sets;
        int bad = 0;
        for (int b = 0; b < 0x80 && bad < 4; ++b) {
            const std::string ascii(1, char(b));
            const std::string before = ascii + other->bytes, before_utf8 = ascii + other->utf8;
            const std::string rows[][2] = {
                {to_utf8(name, ascii, 8).bytes, ascii},
                {to_utf8(name, before, 16).bytes, before_utf8},
                {from_utf8(name, ascii, 8).bytes, ascii},
                {from_utf8(name, before_utf8, 16).bytes, before},
                {convert(name, "iso_1", before, 16).bytes.substr(0, 1), ascii},
                {convert("iso_1", name, ascii + "\xe9", 16).bytes.substr(0, 1), ascii},
            };
            for (size_t i = 0; i < std::size(rows); ++i) {
                if (rows[i][0] == rows[i][1]) continue;
                ADD_FAILURE() << "byte " << b << ", way " << i << ": got " << testing::PrintToString(rows[i][0]);
                ++bad;
            }
        }
    }
    EXPECT_GT(sets, 60u);
}

// A set without a converter is judged by its description: cp871 (EBCDIC,
// which the library does not convert) described as ASCII takes the 7-bit
// copy; described with no letters at 0x41 to 0x5A it does not, and with no
// converter either, there is no road (code 0, the out length untouched).
TEST_F(Csconv, SetWithoutAConverterIsJudgedByItsDescription) {
    const Result ascii = convert("cp871", "iso_1", "AB", 4);
    EXPECT_EQ(ascii.code, 1);
    EXPECT_EQ(ascii.bytes, "AB");
    std::vector<uint8_t> foreign(kel_get_typemap(), kel_get_typemap() + 256 * KEL_TYPEMAP_ROW_BYTES);
    std::fill(foreign.begin() + 'A' * KEL_TYPEMAP_ROW_BYTES, foreign.begin() + ('Z' + 1) * KEL_TYPEMAP_ROW_BYTES, 0);
    set("cp871").attr.typemap = foreign.data();
    const Result other = convert("cp871", "iso_1", "AB", 4);
    EXPECT_EQ(other.code, 0);
    EXPECT_EQ(other.out_len, kUntouched);
}

// A byte that the source set refuses becomes its substitute control
// U+001A, which every set that holds ASCII writes as 0x1A.
TEST_F(Csconv, SubstituteControlWritesAsItsByte) {
    const ConvertCase cases[] = {
        {"eucjis", "sjis", "\x41\xa1", 8, 1, "\x41\x1a"},
        {"utf8", "cp437", "\x1a\xc3\x87", 8, 1, "\x1a\x80"},
        {"cp437", "utf8", "\x1a\x80", 8, 1, "\x1a\xc3\x87"},
        {"cp850", "cp437", "\x7f\x1c\x1a\x80", 8, 1, "\x7f\x1c\x1a\x80"},
    };
    expect_converts(cases);
}

// ---- Against the engine's roads, rebuilt from the Unicode library -----------------

namespace unic_ref = kel_test::unic_ref;

constexpr uint8_t kFill = 0xEE;

// A conversion's whole outcome: its code, the out length (kUntouched when
// not written) and the destination's bytes with eight guard bytes after
// them (a varchar: all of its 258 bytes).
struct Image {
    int32_t code;
    uint32_t out_len;
    std::vector<uint8_t> bytes;
};

// What keln_charset_convert gives between the sets of two library ids as
// the engine's roads take them: the 7-bit copy, then into UTF-8 (into the
// context's UTF-8 description) or through UTF-16; into a destination of
// room bytes, or into a varchar (room 256), whose length word is the out
// length whenever that is written.
Image engine_road(int32_t sid, int32_t did, bool into_utf8, const std::string &text, bool varchar_dst,
                  int32_t room) {
    Image want{0, kUntouched, std::vector<uint8_t>((varchar_dst ? sizeof(kel_varchar) : size_t(room)) + 8, kFill)};
    uint8_t *d = want.bytes.data() + (varchar_dst ? offsetof(kel_varchar, str) : 0);
    const int32_t cap = varchar_dst ? KEL_VARCHAR_ROOM : room;
    const unic_ref::Leg leg = into_utf8 ? unic_ref::to_utf8(sid, text, d, cap)
                                        : unic_ref::through_utf16(sid, did, text, d, cap);
    want.code = leg.code;
    if (leg.produced != unic_ref::kNoLength) {
        want.out_len = uint32_t(leg.produced);
        if (varchar_dst) {
            const int16_t n = int16_t(leg.produced);
            std::memcpy(want.bytes.data(), &n, sizeof n);
        }
    }
    return want;
}

// A pair of sets of the engine's roads: their names in the fixture, and
// their library ids.
struct SetPair {
    std::string from, to;
    int32_t sid, did;
};
SetPair pair_of(const std::string &from, const std::string &to) {
    SetPair p{from, to, 0, 0};
    EXPECT_EQ(kel_get_csid(from.c_str(), &p.sid), 1) << from;
    EXPECT_EQ(kel_get_csid(to.c_str(), &p.did), 1) << to;
    return p;
}

// Text of a character set into another as keln_charset_convert converts it
// (plain text or a varchar source), into a destination filled with kFill:
// a room of room bytes followed by eight guard bytes, or a varchar.
Image convert_image(kel_context *ctx, const kel_datafmt &sf0, const kel_datafmt &df0, const std::string &text,
                    bool varchar_src, bool varchar_dst) {
    kel_datafmt sf = sf0, df = df0;
    kel_varchar v{};
    const void *src = text.data();
    if (varchar_src) {
        sf.datatype = KEL_DT_VARCHAR;
        v.len = int16_t(text.size());
        std::memcpy(v.str, text.data(), text.size());
        src = &v;
    }
    if (varchar_dst) df.datatype = KEL_DT_VARCHAR;
    Image got{0, kUntouched,
              std::vector<uint8_t>((varchar_dst ? sizeof(kel_varchar) : size_t(df.maxlength)) + 8, kFill)};
    got.code = keln_charset_convert(ctx, KEL_LC_CTYPE, &sf, src, &df, got.bytes.data(), &got.out_len);
    return got;
}

bool same_image(const Image &got, const Image &want) { return unic_ref::same_outcome(got, want, &Image::out_len); }

// keln_charset_convert between single-byte sets, between multibyte ones,
// between the two kinds, and into UTF-8 gives what the engine's roads give
// (engine_road): pseudo-random texts of 1 byte to 64 KiB in the source set
// (its characters, ASCII runs, the controls the IBM PC code pages move,
// lone lead bytes, undefined bytes), a 7-bit text; plain and varchar
// sources (up to a varchar's length) into plain and varchar destinations;
// rooms of none, one and two bytes, just after the text's 7-bit start
// (where the 7-bit copy leaves a byte of the source behind), at
// pseudo-random places and around the end.  The whole destination is
// compared, its bytes past the result too.
TEST_F(Csconv, TextBetweenSetsAsTheEngineRoadsGiveIt) {
    const SetPair pairs[] = {
        pair_of("cp1252", "cp850"), pair_of("cp850", "cp437"),  pair_of("sjis", "eucjis"),
        pair_of("cp932", "sjis"),   pair_of("cp1252", "sjis"),  pair_of("sjis", "cp1252"),
        pair_of("eucjis", "iso_1"), pair_of("cp1252", "utf8"),  pair_of("cp437", "utf8"),
        pair_of("sjis", "utf8"),
    };
    const size_t lengths[] = {1, 1, 3, 40, 300, 5000, 65536};
    uint64_t seed = 0xC5C0;
    for (const SetPair &p : pairs) {
        const bool into_utf8 = p.to == "utf8";
        const std::vector<std::string> chars = unic_ref::characters_of(p.sid);
        unic_ref::Random rng(++seed);
        std::vector<std::string> texts;
        for (const size_t len : lengths) texts.push_back(unic_ref::set_text(rng, chars, len));
        texts.push_back("Seven-bit text, 0x1A \x1a 0x1C \x1c 0x7F \x7f.");
        for (const std::string &text : texts) {
            const int32_t len = int32_t(text.size());
            const kel_datafmt sf = fmt(p.from, len), df = fmt(p.to, 0);
            int32_t seven_bit = 0;  // the bytes before the first of 0x80 or more
            while (seven_bit < len && static_cast<unsigned char>(text[size_t(seven_bit)]) < 0x80) ++seven_bit;
            const int32_t all = 4 * len + 8;  // a room that holds the whole result
            const Image full = engine_road(p.sid, p.did, into_utf8, text, false, all);
            ASSERT_NE(full.out_len, kUntouched) << p.from << " -> " << p.to;
            const int32_t whole = int32_t(full.out_len);
            // The longest text cuts once in its first eighth and once a
            // byte before its end: each cut of it costs a search for the
            // longest prefix that fits.
            const bool longest = len > 10000;
            std::vector<int32_t> rooms = {0, 1, 2, seven_bit + 1, seven_bit + 2, all};
            for (int k = 0; k < (longest ? 1 : 3) && whole > 8; ++k)
                rooms.push_back(3 + int32_t(rng.below(uint32_t(longest ? whole / 8 : whole - 5))));
            for (int32_t d = longest ? -1 : -2; d <= (longest ? 1 : 2); ++d)
                if (whole + d >= 0) rooms.push_back(whole + d);
            std::sort(rooms.begin(), rooms.end());
            rooms.erase(std::unique(rooms.begin(), rooms.end()), rooms.end());
            bool ok = true;
            for (const bool varchar_src : {false, true}) {
                if (varchar_src && len > KEL_VAR_MAXLEN) continue;
                for (const bool varchar_dst : {false, true}) {
                    for (const int32_t room : varchar_dst ? std::vector<int32_t>{0} : rooms) {
                        if (!ok) break;
                        SCOPED_TRACE(p.from + " -> " + p.to + ", text of " + std::to_string(len) + " bytes" +
                                     (varchar_src ? " in a varchar" : "") +
                                     (varchar_dst ? " into a varchar" : ", room " + std::to_string(room)));
                        kel_datafmt d = df;
                        d.maxlength = room;
                        ok = same_image(convert_image(&ctx, sf, d, text, varchar_src, varchar_dst),
                                        engine_road(p.sid, p.did, into_utf8, text, varchar_dst, room));
                    }
                }
            }
        }
    }
}

// Between two single-byte sets a text converted in place gives what it
// gives into a room of its own; a destination that overlaps the text one
// byte either way is written a byte at a time in order, each byte from the
// text as the bytes before it have left it.
TEST_F(Csconv, SingleBytePairInPlaceAndOverlapping) {
    std::string text;
    for (int k = 0; k < 5; ++k)
        for (int b = 255; b >= 0; --b) text += char(b);
    text += "tail";
    const int32_t len = int32_t(text.size());
    const kel_datafmt sf = fmt("cp1252", len), df = fmt("cp850", len);
    std::string want(text.size(), '\0');
    uint32_t want_len = 0;
    ASSERT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &sf, text.data(), &df, want.data(), &want_len), PV_SUCCEED);
    ASSERT_EQ(want_len, uint32_t(len));
    uint8_t map[256];  // byte to byte, from the text's first 256 bytes
    for (int b = 0; b < 256; ++b) map[255 - b] = uint8_t(want[size_t(b)]);

    std::string buf = text;
    uint32_t n = 0;
    EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &sf, buf.data(), &df, buf.data(), &n), PV_SUCCEED);
    EXPECT_EQ(n, want_len);
    EXPECT_EQ(buf, want);

    for (const int shift : {1, -1}) {
        SCOPED_TRACE("destination at " + std::to_string(shift));
        std::vector<uint8_t> got(text.size() + 1), model(text.size() + 1);
        const size_t at = shift > 0 ? 0 : 1;  // where the text starts
        std::memcpy(got.data() + at, text.data(), text.size());
        model = got;
        for (size_t i = 0; i < text.size(); ++i) model[at + shift + i] = map[model[at + i]];
        n = 0;
        EXPECT_EQ(keln_charset_convert(&ctx, KEL_LC_CTYPE, &sf, got.data() + at, &df, got.data() + at + shift, &n),
                  PV_SUCCEED);
        EXPECT_EQ(n, want_len);
        EXPECT_EQ(got, model);
    }
}

// Text of 3 MiB converts between two sets, single-byte or multibyte, and
// into UTF-8 without taking a block from the allocator, once the first
// calls have made what is kept (the thread's converters, a set's tables);
// and the result is the engine roads'.
TEST_F(Csconv, LongTextConvertsWithoutAllocating) {
    constexpr size_t kLen = size_t(3) << 20;
    const SetPair pairs[] = {pair_of("cp1252", "cp850"), pair_of("sjis", "eucjis"), pair_of("cp1252", "utf8"),
                             pair_of("sjis", "utf8")};
    unic_ref::Random rng(0xA110CC5);
    std::map<std::string, std::string> texts;
    for (const char *name : {"cp1252", "sjis"}) {
        int32_t id = 0;
        ASSERT_EQ(kel_get_csid(name, &id), 1);
        texts[name] = unic_ref::set_text(rng, unic_ref::characters_of(id), kLen);
    }
    for (const SetPair &p : pairs) {
        SCOPED_TRACE(p.from + " -> " + p.to);
        const std::string &text = texts.at(p.from);
        const bool into_utf8 = p.to == "utf8";
        const int32_t room = 3 * int32_t(text.size()) + 8;
        const Image want = engine_road(p.sid, p.did, into_utf8, text, false, room);
        ASSERT_EQ(want.code, 1);
        // A first call makes what is kept.
        (void)convert_image(&ctx, fmt(p.from, 2000), fmt(p.to, 6008), text, false, false);
        Image got;
        EXPECT_EQ(unic_ref::allocations_in([&] {
                      got = convert_image(&ctx, fmt(p.from, int32_t(text.size())), fmt(p.to, room), text, false, false);
                  }),
                  0);
        same_image(got, want);
    }
}

// The thread tests also run under ThreadSanitizer.
using CsconvThreads = Csconv;

TEST_F(CsconvThreads, PersistentHandleSharedByThreads) {
    uniconv_handle *h = nullptr;
    ASSERT_EQ(uniconv_HandleGet(2, &h), 1);  // cp850
    keln_set_persistent_handle(h);
    Set &cp = set("cp850");
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            kel_datafmt s{};
            s.maxlength = 4;
            kel_datafmt d{};
            d.maxlength = 16;
            for (int i = 0; i < 300; ++i) {
                char buf[16];
                uint32_t out = 0;
                if (kel__charset_to_utf8(&ctx, 1, &s, &cp.entry, "\x82t\x82\x81", buf, 16, &out) != 1 ||
                    std::string(buf, out) != "\xc3\xa9t\xc3\xa9\xc3\xbc")
                    ++failures[size_t(t)];
                int32_t n = 0;
                if (kel__charset_from_utf8(&ctx, 1, "\xc3\xbc\xc3\xa9", 4, &d, &cp.entry, buf, &n) != 1 ||
                    std::string(buf, size_t(n)) != "\x81\x82")
                    ++failures[size_t(t)];
            }
        });
    }
    for (auto &th : threads) th.join();
    keln_set_persistent_handle(nullptr);
    uniconv_HandleFree(h);
    for (int f : failures) EXPECT_EQ(f, 0);
}

// Threads converting on their own handles, sets of every kind at once.
TEST_F(CsconvThreads, ConcurrentConversions) {
    for (const char *name : {"iso_1", "cp850", "sjis", "cp037", "utf8"}) set(name);
    std::vector<std::thread> threads;
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                Result a = convert("iso_1", "cp850", "caf\xe9", 8);
                Result b = convert("utf8", "sjis", "\xe3\x81\x82", 8);
                Result c = convert("cp037", "utf8", "\xc1", 8);
                if (a.bytes != "caf\x82" || b.bytes != "\x82\xa0" || c.bytes != "A") ++failures[size_t(t)];
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

// Python's codecs: every text of the table into each set and back, through
// both UTF-8 legs and through the engine between the set and utf8.
TEST_F(Csconv, EndToEndAgainstPythonCodecs) {
    for (const kel_test::CsconvCase &c : kel_test::kCsconvCases) {
        expect_out_of_utf8(c);
        const std::string utf8(c.utf8), bytes(c.bytes);
        Result t = to_utf8(c.set, bytes, uint32_t(utf8.size()) + 4);
        EXPECT_EQ(t.code, 1) << c.codec << " " << utf8;
        EXPECT_EQ(t.bytes, utf8) << c.codec << " " << utf8;
        Result e = convert(c.set, "utf8", bytes, int32_t(utf8.size()) + 4);
        EXPECT_EQ(e.bytes, utf8) << c.codec << " " << utf8;
    }
}

// Texts holding characters the set lacks, out of UTF-8: one "?" for each.
TEST_F(Csconv, SubstitutesAgainstPythonCodecs) {
    for (const kel_test::CsconvCase &c : kel_test::kCsconvSubstitutedCases) expect_out_of_utf8(c);
}

// The sets that convert through iconv's tables: every character of each,
// out of its set into UTF-8 through the engine and the to-UTF-8 leg, and
// back through the engine and the from-UTF-8 leg.
TEST_F(Csconv, IconvSetsAgainstTheirReferences) {
    for (const kel_test::IconvCase &c : kel_test::kIconvCases) {
        const std::string utf8(c.utf8), bytes(c.bytes);
        SCOPED_TRACE(std::string(c.set) + " (" + c.source + ")");
        const int32_t room = int32_t(utf8.size()) + 4;
        for (const Result &r : {convert(c.set, "utf8", bytes, room), to_utf8(c.set, bytes, uint32_t(room))}) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.bytes, utf8);
        }
        for (const Result &r : {convert("utf8", c.set, utf8, room), from_utf8(c.set, utf8, room)}) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.bytes, bytes);
        }
    }
}

// A byte a single-byte set leaves undefined reads as U+FFFD, and so
// becomes "?" in another set; TIS-620 leaves 0x80 to 0xA0 undefined, where
// Windows 874 has the euro sign, an ellipsis and quotation marks.
TEST_F(Csconv, IconvSetsUndefinedBytes) {
    std::map<std::string, std::set<int>> defined;
    for (const kel_test::IconvCase &c : kel_test::kIconvCases)
        if (std::string(c.set) != "cp932")
            for (char b : c.bytes) defined[c.set].insert(static_cast<unsigned char>(b));
    ASSERT_EQ(defined.size(), 5u);
    for (const auto &[name, bytes] : defined) {
        for (int b = 0x80; b < 0x100; ++b) {
            if (bytes.count(b)) continue;
            const std::string text = std::string("a") + char(b);
            EXPECT_EQ(convert(name, "utf8", text, 8).bytes, "a\xef\xbf\xbd") << name << " " << b;
            EXPECT_EQ(convert(name, "iso_1", text, 8).bytes, "a?") << name << " " << b;
        }
    }
    for (int b = 0x80; b <= 0xA0; ++b) EXPECT_EQ(defined["tis620"].count(b), 0u) << b;
}

// Substitutes, malformed double-byte text, cuts and conversions between an
// iconv set and an ICU one.
TEST_F(Csconv, IconvSetsSubstitutesAndCuts) {
    const ConvertCase cases[] = {
        // characters the destination lacks become "?"
        {"utf8", "greek8", "caf\xc3\xa9", 8, 1, "caf?"},
        {"utf8", "tis620", "\xe2\x82\xac 5", 8, 1, "? 5"},        // the euro sign of Windows 874
        {"utf8", "cp932", "\xc3\xa9t\xc3\xa9", 8, 1, "?t?"},      // iconv's one-way 0x7F is not taken
        {"utf8", "kz1048", "\xf0\x9f\x98\x80!", 8, 1, "?!"},      // a surrogate pair is one character
        {"cp932", "iso_1", "\x82\xa0x", 8, 1, "?x"},
        // malformed double-byte text: a substitute, and the rest goes on
        {"cp932", "utf8", "a\x81", 8, 1, "a\xef\xbf\xbd"},           // a lead byte at the end
        {"cp932", "utf8", "\x81 b", 8, 1, "\xef\xbf\xbd b"},         // a lead byte before a space
        {"cp932", "utf8", "\374\374b", 8, 1, "\357\277\275b"},    // an undefined pair is one character
        {"cp932", "sjis", "\x81\x81\x82\xa0", 8, 1, "\x81\x81\x82\xa0"},
        // cut after a whole double-byte character, both ways
        {"utf8", "cp932", "a\xe3\x81\x82\xe3\x81\x84", 4, -113, "a\x82\xa0"},
        {"utf8", "cp932", "a\xe3\x81\x82\xe3\x81\x84", 5, 1, "a\x82\xa0\x82\xa2"},
        {"cp932", "utf8", "\x82\xa0\x82\xa2", 5, -113, "\xe3\x81\x82"},
        {"cp932", "utf8", "\x82\xa0\x82\xa2", 6, 1, "\xe3\x81\x82\xe3\x81\x84"},
        {"tis620", "utf8", "\xb8\xd1", 5, -113, "\xe0\xb8\x98"},
        // between an iconv set and an ICU one, and between two iconv sets
        {"greek8", "iso88597", "\xc1\xe1", 4, 1, "\xc1\xe1"},
        {"tis620", "cp874", "\xb8\xd1", 4, 1, "\xb8\xd1"},
        {"roman9", "greek8", "A\xe1", 4, 1, "A?"},
    };
    expect_converts(cases);
}

// Every room around the length of a text of one- and two-byte characters:
// the result is the longest prefix of whole characters that fits.  (The
// engine's own cuts are rows above: before the Unicode library it runs the
// 7-bit copy, whose bytes may stay past a shorter result.)
TEST_F(Csconv, IconvSetCutAtEveryRoom) {
    const std::string utf8 = "a\346\227\245b\346\234\254\350\252\236";  // a, nichi, b, hon, go
    const std::string bytes = "a\223\372b\226\173\214\352";
    const size_t ends[] = {0, 1, 3, 4, 6, 8};  // where the characters end in bytes
    for (int32_t room = 0; room <= int32_t(bytes.size()) + 1; ++room) {
        size_t fits = 0;
        for (size_t e : ends)
            if (e <= size_t(room)) fits = e;
        const int32_t code = size_t(room) >= bytes.size() ? 1 : -113;
        const Result r = from_utf8("cp932", utf8, room);
        EXPECT_EQ(r.code, code) << room;
        EXPECT_EQ(r.bytes, bytes.substr(0, fits)) << room;
    }
}

// Threads converting through the shared table of each iconv set, each on
// handles of its own, with the first use of a table among them.
TEST_F(CsconvThreads, IconvSetsOnManyThreads) {
    for (const char *name : {"utf8", "greek8", "tis620", "cp932", "kz1048", "iso_1"}) set(name);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                Result a = convert("utf8", "greek8", "\xce\xb1\xc3\xa9", 8);
                Result b = convert("cp932", "utf8", "\x82\xa0\x81", 8);
                Result c = convert("tis620", "kz1048", "\xb8x", 8);
                Result d = convert("kz1048", "iso_1", "\xb0\xe9", 8);
                if (a.bytes != "\xe1?" || b.bytes != "\xe3\x81\x82\xef\xbf\xbd" || c.bytes != "?x" ||
                    d.bytes != "\xb0?")
                    ++failures[size_t(t)];
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
