// Character-attribute descriptors: the built-in code page 850 descriptor
// against the code page's classification written out independently here,
// the record allocator, and both image kinds of the builder.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kel_charattr.h"
#include "kel_charset_fixture.h"
#include "tbxintl.h"

namespace {

// The code page's classes as lists of hexadecimal bytes and ranges.
struct ClassRow {
    // These are the expected third and fourth bytes of a typemap row.
    int lex, flags;
    const char *bytes;
};
// Flags combine bits: 41-46 carry 0x11, the 0x01 of the other capitals plus the 0x10 that 30-39
// also have in 0x14. The lists must cover all 256 bytes without overlap, which expected_typemap
// checks.
const ClassRow kClasses[] = {
    {0x08, 0x00, "00"},
    {0x20, 0x20, "01-06 0E-13 16-1B 1D-1F 21 25-26 28-2F 3A-3F 5B-5E 60 7B-7E 9E-9F A6-B4 B8-BD "
                 "BF-C5 C8-CE D9-DD DF F0-F3 F6 FB-FE"},
    {0x08, 0x20, "07-08 1C"},
    {0x08, 0x08, "09-0D 20 FF"},
    {0x20, 0x08, "7F"},
    {0x01, 0x20, "14-15 23 40 5F EE-EF F4-F5 F7-FA"},
    {0x10, 0x20, "22 27"},
    {0x40, 0x20, "24 9C BE CF"},
    {0x02, 0x14, "30-39"},
    {0x01, 0x11, "41-46"},
    {0x01, 0x01, "47-5A 80 8E-90 92 99-9A 9D A5 B5-B7 C7 D1-D4 D6-D8 DE E0 E2-E3 E5 E8-EB ED"},
    {0x01, 0x12, "61-66"},
    {0x01, 0x02, "67-7A 81-8D 91 93-98 9B A0-A4 C6 D0 D5 E1 E4 E6-E7 EC"},
};

// Each item is upper/lower and is applied in both directions. Bytes 98 and D5 are left out because
// their mapping goes one way; expected_typemap sets them separately.
const char kPairs[] =
    "80/87 8E/84 8F/86 90/82 92/91 99/94 9A/81 9D/9B A5/A4 B5/A0 B6/83 B7/85 C7/C6 D1/D0 D2/88 "
    "D3/89 D4/8A D6/A1 D7/8C D8/8B DE/8D E0/A2 E2/93 E3/95 E5/E4 E8/E7 E9/A3 EA/96 EB/97 ED/EC";

// Ranges include both ends: "09-0D 20" gives 9, 10, 11, 12, 13, 32. An item without a dash is a
// range of one byte.
std::vector<int> expand(const char *list) {
    std::vector<int> out;
    std::istringstream in(list);
    std::string item;
    while (in >> item) {
        const auto dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash), nullptr, 16);
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1), nullptr, 16);
        for (int b = first; b <= last; ++b) out.push_back(b);
    }
    return out;
}

struct Row {
    int upper, lower, lex, flags;
};

// Builds the table in layers, and the order matters: identity case forms first, then classes, then
// two-way case pairs, then the one-way exceptions that must not be overwritten.
std::vector<Row> expected_typemap() {
    std::vector<Row> rows(256);
    std::vector<int> seen(256, 0);
    // A byte that no pair mentions keeps itself as both case forms.
    for (int b = 0; b < 256; ++b) rows[size_t(b)].upper = rows[size_t(b)].lower = b;
    for (const ClassRow &c : kClasses)
        for (int b : expand(c.bytes)) {
            rows[size_t(b)].lex = c.lex, rows[size_t(b)].flags = c.flags;
            ++seen[size_t(b)];
        }
    // A byte in two lists would silently keep the later class, and one in none would keep zeros.
    // The count exposes both mistakes in the table itself.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(seen[size_t(b)], 1) << "class list, byte " << std::hex << b;
    // pair(0x41, 0x61) sets the lower form of row 0x41 and the upper form of row 0x61, leaving
    // their other case forms alone.
    auto pair = [&](int up, int low) { rows[size_t(up)].lower = low, rows[size_t(low)].upper = up; };
    for (int c = 0x41; c <= 0x5A; ++c) pair(c, c + 0x20);
    std::istringstream in(kPairs);
    std::string item;
    while (in >> item) pair(std::stoi(item.substr(0, 2), nullptr, 16), std::stoi(item.substr(3), nullptr, 16));
    // Using pair here would also change the lower form of 0x59 from 0x79 to 0x98, so just the
    // upward direction is set.
    rows[0x98].upper = 0x59;
    rows[0xD5].upper = 0x49;
    return rows;
}

TEST(BuiltinDescriptor, Fields) {
    const kel_char_attrib *d = kel_get_charattrib();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->status, 0);
    EXPECT_EQ(d->charset_class, KEL_CHARSET_SINGLEBYTE);
    EXPECT_EQ(d->charset_id, 2);
    EXPECT_EQ(d->name_len, 5);
    EXPECT_STREQ(d->name, "cp850");
    const uint8_t attrib[5] = {1, 1, 0, 1, 1};
    EXPECT_EQ(std::memcmp(d->attrib, attrib, 5), 0);
    EXPECT_EQ(d->lentable, nullptr);
    EXPECT_EQ(d->toascii, nullptr);
    EXPECT_EQ(d->typemap, kel_get_typemap());
    EXPECT_NE(d->soundex, nullptr);
    EXPECT_EQ(kel_get_charattrib(), d);  // one shared constant
}

TEST(BuiltinDescriptor, TypemapMatchesTheCodePage) {
    const std::vector<Row> want = expected_typemap();
    const uint8_t *t = kel_get_typemap();
    for (int b = 0; b < 256; ++b) {
        // A row is four bytes: upper form, lower form, lexical class, flags. The row for 'A'
        // therefore starts at offset 260.
        const uint8_t *r = t + b * 4;
        EXPECT_EQ(r[0], want[size_t(b)].upper) << "upper of " << std::hex << b;
        EXPECT_EQ(r[1], want[size_t(b)].lower) << "lower of " << std::hex << b;
        EXPECT_EQ(r[2], want[size_t(b)].lex) << "class of " << std::hex << b;
        EXPECT_EQ(r[3], want[size_t(b)].flags) << "flags of " << std::hex << b;
    }
}

TEST(BuiltinDescriptor, NotableRows) {
    const uint8_t *t = kel_get_typemap();
    auto row = [t](int b) { return t + b * 4; };
    EXPECT_EQ(row(0x7F)[3], KEL_TM_SPACE);
    EXPECT_EQ(row(0x00)[3], 0);
    for (int b = 0x01; b <= 0x1F; ++b) {  // the controls outside 09 to 0D
        if (b < 0x09 || b > 0x0D) {
            EXPECT_EQ(row(b)[3], KEL_TM_PUNCT) << b;
        }
    }
    // The built-in map sets neither bit for any byte, so callers cannot use the graph flag of this
    // descriptor to find visible characters.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(row(b)[3] & (KEL_TM_GRAPH | KEL_TM_LEAD), 0) << b;
    // y with diaeresis and dotless i go up to plain Y and I, which come back
    // down to y and i.
    EXPECT_EQ(row(0x98)[0], 0x59);
    EXPECT_EQ(row(0xD5)[0], 0x49);
    EXPECT_EQ(row(0x59)[1], 0x79);
    EXPECT_EQ(row(0x49)[1], 0x69);
    // Lower case without an upper-case form.
    for (int b : {0xE1, 0xE6}) {
        // The lower-case flag does not promise a different upper form: these bytes map to
        // themselves.
        EXPECT_EQ(row(b)[0], b);
        EXPECT_EQ(row(b)[3], KEL_TM_LOWER);
    }
}

// Entries are digit characters, not numbers. '0' marks a letter without a sound code, while a zero
// byte marks everything outside the map. 'S' is index 18 of the string, which holds '2'.
TEST(BuiltinDescriptor, SoundexMap) {
    const uint8_t *s = kel_get_charattrib()->soundex;
    const std::string digits = "01230120022455012623010202";
    const uint8_t *t = kel_get_typemap();
    for (int b = 0; b < 256; ++b) {
        int want = 0;
        if (b >= 'A' && b <= 'Z') want = digits[size_t(b - 'A')];
        if (b >= 'a' && b <= 'z') want = digits[size_t(b - 'a')];
        // The mask 3 selects the upper and lower flags, so accented letters get '0'. 0xE1 and 0xE6
        // carry the lower flag too but stay outside the map.
        if (b >= 0x80 && (t[b * 4 + 3] & 3) != 0 && b != 0xE1 && b != 0xE6) want = '0';
        EXPECT_EQ(s[b], want) << std::hex << b;
    }
    EXPECT_EQ(s[uint8_t('S')], '2');
    EXPECT_EQ(s[0x80], '0');
    EXPECT_EQ(s[0xE1], 0);
}

TEST(DescriptorRecord, AllocAndFree) {
    kel_char_attrib *d = kel_alloc_char_attrib();
    ASSERT_NE(d, nullptr);
    kel_free_char_attrib(d);
    kel_free_char_attrib(nullptr);
    intl_fault_fail_nth(1);
    EXPECT_EQ(kel_alloc_char_attrib(), nullptr);
    // Ends the forced failure so that it does not reach allocations made by later tests.
    intl_fault_fail_nth(0);
}

// The descriptor points into the caller's image instead of copying the tables, so the image must
// outlive it. The soundex map starts at offset 1028 of the 1285 bytes.
TEST(BuildCharAttrib, SingleByteImage) {
    std::vector<uint8_t> image(1285);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
    kel_char_attrib d{};
    EXPECT_EQ(kel_build_char_attrib(KEL_CHARATTR_IMAGE_SB, 0x1234, "iso_1", image.data(), &d), 1);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.charset_class, 1);
    EXPECT_EQ(d.charset_id, 0x34);  // low byte only
    EXPECT_EQ(d.name_len, 5);
    EXPECT_STREQ(d.name, "iso_1");
    const uint8_t attrib[5] = {1, 1, 0, 1, 1};
    EXPECT_EQ(std::memcmp(d.attrib, attrib, 5), 0);
    EXPECT_EQ(d.lentable, nullptr);
    EXPECT_EQ(d.toascii, nullptr);
    EXPECT_EQ(d.typemap, image.data());
    EXPECT_EQ(d.soundex, image.data() + 1028);
    EXPECT_EQ(image[3], 21);  // a single-byte image is not changed
}

// The name field keeps 29 characters and a terminator, while name_len stays 40. Code that uses
// name_len to walk the stored name would run past its text.
TEST(BuildCharAttrib, LongNameIsCutButItsLengthKept) {
    std::vector<uint8_t> image(1285);
    kel_char_attrib d{};
    const std::string name(40, 'n');
    ASSERT_EQ(kel_build_char_attrib(KEL_CHARATTR_IMAGE_SB, 1, name.c_str(), image.data(), &d), 1);
    EXPECT_EQ(d.name_len, 40);
    EXPECT_EQ(std::string(d.name), name.substr(0, 29));
}

TEST(BuildCharAttrib, RefusesWithoutChangingTheDescriptor) {
    std::vector<uint8_t> image(1285);
    kel_char_attrib d{}, before{};
    // A non-zero pattern makes even a descriptor that was merely cleared show up as changed.
    std::memset(&d, 0x5A, sizeof d);
    // Copying raw bytes carries any padding along, which the later memcmp also compares.
    std::memcpy(&before, &d, sizeof d);
    // Each row has one fault: a null image, a kind just above or just below the accepted 1001 and
    // 1002, or a null name.
    struct Case {
        int n;
        int32_t kind;
        void *image;
        const char *name;
    } cases[] = {
        {1, 1001, nullptr, "x"},
        {2, 1003, image.data(), "x"},
        {3, 1000, image.data(), "x"},
        {4, 1002, image.data(), nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kel_build_char_attrib(c.kind, 1, c.name, c.image, &d), 0) << c.n;
        EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << c.n;
    }
    EXPECT_EQ(kel_build_char_attrib(1001, 1, "x", image.data(), nullptr), 0);
}

// Stores the most significant byte first: 300, which is 0x12C, becomes 00 00 01 2C.
void put_be32(std::vector<uint8_t> &img, size_t at, uint32_t v) {
    img[at] = uint8_t(v >> 24), img[at + 1] = uint8_t(v >> 16), img[at + 2] = uint8_t(v >> 8), img[at + 3] = uint8_t(v);
}

// The tables follow a 44-byte header without gaps: 44 + 256 = 300, + 512 = 812, + 2048 = 2860, +
// 256 = 3116. The arguments change just the lengths in the header; offsets and buffer size stay
// fixed.
std::vector<uint8_t> multibyte_image(uint32_t lentable_len, uint32_t toascii_len) {
    std::vector<uint8_t> img(44 + 256 + 512 + 2048 + 256);
    img[0] = 0xAB, img[1] = 0xCD;                       // status as it lies
    img[2] = 2;                                         // class
    // Bytes 5 and 6 differ, so a builder that copied the five in file order would give 2, 22 where
    // 22, 2 is expected.
    img[3] = 2, img[4] = 11, img[5] = 2, img[6] = 22, img[7] = 1;  // attributes 0, 1, 3, 2, 4
    put_be32(img, 12, 44), put_be32(img, 16, lentable_len);
    put_be32(img, 20, 300), put_be32(img, 24, toascii_len);
    // 2048 bytes are two pages of 256 four-byte rows, matching the page count 2 in attribute 3.
    put_be32(img, 28, 812), put_be32(img, 32, 2048);
    put_be32(img, 36, 2860), put_be32(img, 40, 256);
    return img;
}

TEST(BuildCharAttrib, MultibyteImageHeader) {
    std::vector<uint8_t> img = multibyte_image(256, 512);
    kel_char_attrib d{};
    ASSERT_EQ(kel_build_char_attrib(KEL_CHARATTR_IMAGE_MB, 0x1FF, "eucjis", img.data(), &d), 1);
    uint16_t status;
    // The status is taken in host order without a swap, unlike the header words, so the expected
    // value depends on the machine's byte order.
    std::memcpy(&status, img.data(), 2);
    EXPECT_EQ(d.status, status);
    EXPECT_EQ(d.charset_class, 2);
    EXPECT_EQ(d.charset_id, 0xFF);
    EXPECT_STREQ(d.name, "eucjis");
    const uint8_t attrib[5] = {2, 11, 22, 2, 1};
    EXPECT_EQ(std::memcmp(d.attrib, attrib, 5), 0);
    EXPECT_EQ(d.lentable, img.data() + 44);
    EXPECT_EQ(d.toascii, img.data() + 300);
    EXPECT_EQ(d.typemap, img.data() + 812);
    EXPECT_EQ(d.soundex, img.data() + 2860);
    // The header words now lie in host order.
    uint32_t words[8];
    // The builder converts these eight words inside the image, so the image must be writable and
    // no longer has its big-endian header afterwards.
    std::memcpy(words, img.data() + 12, sizeof words);
    const uint32_t want[8] = {44, 256, 300, 512, 812, 2048, 2860, 256};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], want[i]) << i;
}

// The offsets stay non-zero in every case, so the length alone decides whether a table pointer is
// null.
TEST(BuildCharAttrib, ZeroLengthTablesAreAbsent) {
    struct Case {
        int n;
        uint32_t lentable_len, toascii_len;
        bool has_lentable, has_toascii;
    } cases[] = {
        {1, 0, 512, false, true},
        {2, 256, 0, true, false},
        {3, 0, 0, false, false},
    };
    for (const Case &c : cases) {
        // Each case needs a fresh image because building rewrites the header words.
        std::vector<uint8_t> img = multibyte_image(c.lentable_len, c.toascii_len);
        kel_char_attrib d{};
        ASSERT_EQ(kel_build_char_attrib(KEL_CHARATTR_IMAGE_MB, 1, "m", img.data(), &d), 1) << c.n;
        EXPECT_EQ(d.lentable != nullptr, c.has_lentable) << c.n;
        EXPECT_EQ(d.toascii != nullptr, c.has_toascii) << c.n;
    }
}

TEST(BuildCharAttrib, GeneratedShiftJisImage) {
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    const kel_char_attrib *d = sjis.get();
    EXPECT_EQ(d->charset_class, KEL_CHARSET_MULTIBYTE);
    EXPECT_EQ(d->attrib[0], 2);
    EXPECT_EQ(d->attrib[3], kel_fixture::kSjisTypemapPages);
    ASSERT_NE(d->lentable, nullptr);
    ASSERT_NE(d->toascii, nullptr);
    // The high half of an entry is the display width and the low half the byte length: 0x22 is two
    // columns and two bytes, 0x11 one of each.
    EXPECT_EQ(d->lentable[0x81], 0x22);
    EXPECT_EQ(d->lentable[uint8_t('A')], 0x11);
    // Every lead row names a page inside the typemap.
    for (int b = 0; b < 256; ++b)
        if (d->typemap[b * 4 + 3] & KEL_TM_LEAD) {
            // In a lead row the first byte is a page number, not an upper-case form. A number
            // equal to the page count would already send the trail-byte lookup past the typemap.
            EXPECT_LT(d->typemap[b * 4], d->attrib[3]) << b;
        }
}

}  // namespace
