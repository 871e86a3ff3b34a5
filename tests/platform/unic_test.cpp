// The Unicode library stand-in: its id table against ICU, iconv and the
// support library's character-set table, handles, conversions with their
// cuts, the tables read out of iconv, and one handle shared by threads.

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kel_csconv.h"
#include "tbxunic.h"
#include "unic_iconv.h"
#include "unic_iconv_expect.h"

namespace {

std::vector<int32_t> known_ids() {
    std::vector<int32_t> ids(size_t(uniconv_KnownIds(nullptr, 0)));
    uniconv_KnownIds(ids.data(), int32_t(ids.size()));
    return ids;
}

// Every id names an exact ICU converter (its canonical name, not an alias
// that ICU would resolve to another variant) that opens, or an iconv set
// that opens, or none at all and then fails like an id nobody knows.
TEST(UnicIds, EachNamesAnExactConverterOrNone) {
    std::set<int32_t> seen;
    for (int32_t id : known_ids()) {
        EXPECT_TRUE(seen.insert(id).second) << "twice: " << id;
        uniconv_handle *h = reinterpret_cast<uniconv_handle *>(1);
        const char *icu = uniconv_ConverterName(id);
        const char *iconv_name = uniconv_IconvName(id);
        if (icu == nullptr && iconv_name != nullptr) {
            iconv_t cd = iconv_open("UTF-16LE", iconv_name);
            ASSERT_NE(cd, iconv_t(-1)) << id << " " << iconv_name;
            iconv_close(cd);
            ASSERT_EQ(uniconv_HandleGet(id, &h), UNICONV_OK) << id;
            uniconv_HandleFree(h);
            continue;
        }
        EXPECT_EQ(iconv_name, nullptr) << id << ": ICU's converter comes first";
        if (icu == nullptr) {
            EXPECT_EQ(uniconv_HandleGet(id, &h), UNICONV_E_UNKNOWN) << id;
            EXPECT_EQ(h, nullptr);
            continue;
        }
        UErrorCode err = U_ZERO_ERROR;
        UConverter *c = ucnv_open(icu, &err);
        ASSERT_TRUE(U_SUCCESS(err)) << id << " " << icu;
        EXPECT_STREQ(ucnv_getName(c, &err), icu) << id;
        ucnv_close(c);
        ASSERT_EQ(uniconv_HandleGet(id, &h), UNICONV_OK) << id;
        uniconv_HandleFree(h);
    }
}

TEST(UnicIds, CoverTheCharacterSetTable) {
    std::vector<int32_t> ids = known_ids();
    std::set<int32_t> known(ids.begin(), ids.end());
    for (const kel_charset_entry &row : kel_charset_table) {
        if (row.library_id == KEL_UNIC_NONE) continue;
        EXPECT_TRUE(known.count(row.library_id)) << row.name;
    }
    uniconv_handle *h = nullptr;
    EXPECT_EQ(uniconv_HandleGet(-3, &h), UNICONV_E_UNKNOWN);
    EXPECT_EQ(uniconv_HandleGet(12345, &h), UNICONV_E_UNKNOWN);
    EXPECT_EQ(uniconv_HandleGet(1, nullptr), UNICONV_E_ARG);
}

class UnicHandle : public ::testing::Test {
protected:
    uniconv_handle *open(int32_t id) {
        uniconv_handle *h = nullptr;
        EXPECT_EQ(uniconv_HandleGet(id, &h), UNICONV_OK);
        handles_.push_back(h);
        return h;
    }
    void TearDown() override {
        for (uniconv_handle *h : handles_) uniconv_HandleFree(h);
    }

private:
    std::vector<uniconv_handle *> handles_;
};

// Shift-JIS through ICU and IBM 932 through iconv's table hold the same
// characters here, and give the same results.
class UnicHandleKinds : public UnicHandle, public ::testing::WithParamInterface<int32_t> {};

TEST_P(UnicHandleKinds, ToAndFromUtf16WithTheirCounts) {
    uniconv_handle *sjis = open(GetParam());
    char16_t u[8];
    int32_t count = 0;
    // Two characters and an embedded zero: counts include the terminator.
    EXPECT_EQ(uniconv_unistrFromS(sjis, u, 8, "\x82\xa0\0a", 4, &count), UNICONV_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::u16string(u, 3), std::u16string(u"\u3042\0a", 3));
    EXPECT_EQ(u[3], u'\0');
    // Cut to the buffer: cap - 1 units and the zero.
    EXPECT_EQ(uniconv_unistrFromS(sjis, u, 2, "abc", 3, &count), UNICONV_E_CUT);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(u[0], u'a');
    EXPECT_EQ(u[1], u'\0');

    char b[8] = {};
    EXPECT_EQ(uniconv_unistrToS(sjis, b, 8, u"a\u3042\u3044", 3, &count), UNICONV_OK);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::string(b, 5), "a\x82\xa0\x82\xa2");
    // Does not fit: whole characters only, then the zero.
    const std::string fits[] = {"", "", std::string("a\0", 2), std::string("a\0", 2), std::string("a\x82\xa0\0", 4),
                                std::string("a\x82\xa0\0", 4)};
    for (int32_t cap = 1; cap <= 5; ++cap) {
        std::string buf(8, '#');
        EXPECT_EQ(uniconv_unistrToS(sjis, buf.data(), cap, u"a\u3042\u3044", 3, &count), UNICONV_E_NOROOM) << cap;
        EXPECT_EQ(buf.substr(0, size_t(count)), cap == 1 ? std::string(1, '\0') : fits[cap]) << cap;
        EXPECT_EQ(buf[size_t(cap)], '#') << cap;
    }
    // A character the set lacks is the substitute: "?" until set otherwise.
    EXPECT_EQ(uniconv_SetSubstituteChar(sjis, '?'), UNICONV_OK);
    EXPECT_EQ(uniconv_unistrToS(sjis, b, 8, u"aก", 2, &count), UNICONV_OK);
    EXPECT_EQ(std::string(b, size_t(count)), std::string("a?\0", 3));
    EXPECT_EQ(uniconv_SetSubstituteChar(sjis, '*'), UNICONV_OK);
    EXPECT_EQ(uniconv_SetDBCSSubstituteChar(sjis, 0x8181), UNICONV_OK);  // not a set of two-byte characters only
    EXPECT_EQ(uniconv_unistrToS(sjis, b, 8, u"aก", 2, &count), UNICONV_OK);
    EXPECT_EQ(std::string(b, size_t(count)), std::string("a*\0", 3));
    int32_t f = 0;
    EXPECT_EQ(uniconv_GetExpansionFactor(sjis, &f), UNICONV_OK);
    EXPECT_EQ(f, 2);
    EXPECT_EQ(uniconv_GetExpansion(GetParam(), UNICONV_ID_UTF8, &f), UNICONV_OK);
    EXPECT_EQ(f, 3);
    EXPECT_EQ(uniconv_GetExpansion(UNICONV_ID_UTF8, GetParam(), &f), UNICONV_OK);
    EXPECT_EQ(f, 2);
}

INSTANTIATE_TEST_SUITE_P(IcuAndIconv, UnicHandleKinds, ::testing::Values(50, 932));

TEST_F(UnicHandle, SubstitutesAndFactors) {
    uniconv_handle *ebcdic = open(37);
    uniconv_SetSubstituteChar(ebcdic, '?');
    char b[4];
    int32_t count = 0;
    EXPECT_EQ(uniconv_unistrToS(ebcdic, b, 4, u"\u20ac", 1, &count), UNICONV_OK);
    EXPECT_EQ(std::string(b, size_t(count - 1)), "\x6f");  // "?" in EBCDIC
    int32_t f = 0;
    EXPECT_EQ(uniconv_GetExpansionFactor(open(UNICONV_ID_UTF8), &f), UNICONV_OK);
    EXPECT_EQ(f, 3);
    EXPECT_EQ(uniconv_GetExpansion(1, UNICONV_ID_UTF8, &f), UNICONV_OK);
    EXPECT_EQ(f, 3);
    EXPECT_EQ(uniconv_GetExpansion(UNICONV_ID_UTF16, UNICONV_ID_UTF8, &f), UNICONV_OK);
    EXPECT_EQ(f, 2);
    EXPECT_EQ(uniconv_GetExpansion(1, 41, &f), UNICONV_E_UNKNOWN);  // macthai
    EXPECT_EQ(uniconv_GetExpansion(1, 30, &f), UNICONV_OK);         // greek8, through iconv
    EXPECT_EQ(f, 1);
    uniconv_request req;
    EXPECT_EQ(i18nuni_RequestSetDefaults(&req), UNICONV_OK);
    uniconv_handle *h = nullptr;
    EXPECT_EQ(uniconv_HandleGetU(1, &req, nullptr, 0, &h), UNICONV_OK);
    uniconv_HandleFree(h);
}

// Every character a set lacks becomes one substitute, the invisible
// (default-ignorable) ones too; a handle without a substitute of its own
// writes its set's.
TEST_F(UnicHandle, EveryLackingCharacterIsSubstituted) {
    uniconv_handle *koi8 = open(32);
    uniconv_handle *ebcdic = open(37);
    uniconv_SetSubstituteChar(koi8, '?');
    uniconv_SetSubstituteChar(ebcdic, '?');
    uniconv_handle *latin1 = open(1);  // keeps its own, 0x1A
    const struct {
        uniconv_handle *h;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {koi8, u"a\u00adb", "a?b"},  // soft hyphen
        {koi8, u"a\u200bb", "a?b"},  // zero-width space
        {koi8, u"a\u200db", "a?b"},  // zero-width joiner
        {koi8, u"a\u2060b", "a?b"},  // word joiner
        {koi8, u"a\ufeffb", "a?b"},  // byte-order mark
        {koi8, u"a\u20acb", "a?b"},
        {koi8, u"\u00ad\u00ad", "??"},
        {koi8, std::u16string{u'a', char16_t(0xD800), u'b'}, "a?b"},  // a lone surrogate
        {ebcdic, u"a\u200bb", "\x81\x6f\x82"},
        {latin1, u"a\u200bb", "a\x1a" "b"},
    };
    for (const auto &c : cases) {
        char b[8];
        int32_t count = 0;
        EXPECT_EQ(uniconv_unistrToS(c.h, b, 8, c.text.c_str(), int32_t(c.text.size()), &count), UNICONV_OK);
        EXPECT_EQ(std::string(b, size_t(count - 1)), c.bytes) << c.bytes;
    }
}

TEST(UnicUtf8, CutsKeepWholeCharacters) {
    char b[8];
    int32_t written = 0;
    EXPECT_EQ(uniutf8_unistrToUTF8(b, 8, u"a\u00e9", 2, &written), 3);
    EXPECT_EQ(std::string(b, 4), std::string("a\xc3\xa9\0", 4));
    std::string buf(8, '#');
    EXPECT_EQ(uniutf8_unistrToUTF8(buf.data(), 4, u"a\u00e9\U0001F600", 4, &written), UNIUTF8_E_NOROOM);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(buf.substr(0, 3), "a\xc3\xa9");
    EXPECT_EQ(buf[4], '#');
    // A lone surrogate becomes U+FFFD.
    EXPECT_EQ(uniutf8_unistrToUTF8(b, 8, u"\xd800", 1, &written), 3);
    EXPECT_EQ(std::string(b, 3), "\xef\xbf\xbd");

    char16_t u[4];
    EXPECT_EQ(uniutf8_unistrFromUTF8(u, 4, "a\xf0\x9f\x98\x80", 5, &written), 4);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(uniutf8_unistrFromUTF8(u, 3, "a\xf0\x9f\x98\x80", 5, &written), UNIUTF8_E_NOROOM);
    EXPECT_EQ(written, 1);  // never half a pair
    EXPECT_EQ(uniutf8_unistrFromUTF8(u, 4, "\xff", 1, &written), 2);
    EXPECT_EQ(u[0], u'\xfffd');
}

// The table read out of iconv for HP Roman-8, which Python's hp_roman8
// describes: every byte decodes as the codec says and its character encodes
// back to it; nothing else encodes.  IBM 932's table leaves out iconv's
// one-way mappings, and stateful sets and unknown names give no table.
TEST(UnicIconvTable, ReadsASetAsItsCodecSays) {
    std::unique_ptr<unic_iconv::Table> t = unic_iconv::Table::load("HP-ROMAN8");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->max_char_bytes(), 1);
    std::set<int32_t> chars;
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const unic_iconv::Table::Decoded d = t->decode(&byte, 1);
        const int32_t want = kel_test::kRoman8[b];
        EXPECT_EQ(d.cp, want < 0 ? U'\uFFFD' : char32_t(want)) << b;
        EXPECT_EQ(d.n_bytes, 1);
        if (want < 0) continue;
        chars.insert(want);
        unsigned char out[2] = {0, 0};
        EXPECT_EQ(t->encode(char32_t(want), out), 1) << b;
        EXPECT_EQ(out[0], byte) << b;
    }
    unsigned char out[2];
    for (char32_t c = 0; c < 0x3000; ++c) {
        if (!chars.count(int32_t(c))) {
            EXPECT_EQ(t->encode(c, out), 0) << int(c);
        }
    }

    std::unique_ptr<unic_iconv::Table> ibm = unic_iconv::Table::load("IBM932");
    ASSERT_NE(ibm, nullptr);
    EXPECT_EQ(ibm->max_char_bytes(), 2);
    EXPECT_EQ(ibm->encode(U'\u00e9', out), 0);  // iconv writes 0x7F, which reads back as DEL
    EXPECT_EQ(ibm->encode(U'\u3042', out), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 2), "\x82\xa0");
    EXPECT_EQ(unic_iconv::Table::load("IBM930"), nullptr);  // shift-out and shift-in
    EXPECT_EQ(unic_iconv::Table::load("ISO-2022-JP"), nullptr);
    EXPECT_EQ(unic_iconv::Table::load("NO-SUCH-SET"), nullptr);
}
// The controls that IBM's tables swap read and write as themselves at every
// place of texts of 1 to 20 characters, on shared and private handles, in
// a set ICU converts (cp437) and in one read out of iconv (cp932); the
// other characters of the text are the set's own.
TEST(UnicAsciiBytes, SwappedControlsAsThemselvesAtEveryPlace) {
    const struct {
        int32_t id;
        const char *filler;   // a character of the set that is not ASCII, and its code point
        char16_t filler_unit;
    } sets[] = {{3, "\x80", 0x00C7}, {932, "\xb1", 0xFF71}};
    for (const auto &set : sets) {
        EXPECT_EQ(uniconv_HoldsAscii(set.id), 1) << set.id;
        for (bool shared : {true, false}) {
            uniconv_handle *h = nullptr;
            ASSERT_EQ(shared ? uniconv_HandleGet(set.id, &h) : uniconv_HandleGetPrivate(set.id, &h), UNICONV_OK);
            for (unsigned char control : {0x1A, 0x1C, 0x7F}) {
                for (int32_t len = 1; len <= 20; ++len) {
                    for (int32_t at = 0; at < len; ++at) {
                        std::string bytes;
                        std::u16string units;
                        for (int32_t k = 0; k < len; ++k) {
                            const bool ascii = k == at || k % 3 == 1;
                            bytes += k == at ? std::string(1, char(control)) : ascii ? "a" : set.filler;
                            units += k == at ? char16_t(control) : ascii ? u'a' : set.filler_unit;
                        }
                        std::u16string u(units.size() + 1, u'\0');
                        int32_t n = 0;
                        ASSERT_EQ(uniconv_unistrFromS(h, u.data(), int32_t(u.size()), bytes.data(),
                                                      int32_t(bytes.size()), &n),
                                  UNICONV_OK);
                        EXPECT_EQ(u.substr(0, size_t(n - 1)), units) << set.id << " " << int(control) << " " << at;
                        std::string b(bytes.size() + 1, '\0');
                        ASSERT_EQ(uniconv_unistrToS(h, b.data(), int32_t(b.size()), units.data(),
                                                    int32_t(units.size()), &n),
                                  UNICONV_OK);
                        EXPECT_EQ(b.substr(0, size_t(n - 1)), bytes) << set.id << " " << int(control) << " " << at;
                    }
                }
            }
            // A substitute given as one of those controls is written as it.
            EXPECT_EQ(uniconv_SetSubstituteChar(h, '\x1a'), UNICONV_OK);
            const char16_t lacking[] = {0x0E01};  // Thai ko kai, in neither set
            char out[4];
            int32_t n = 0;
            EXPECT_EQ(uniconv_unistrToS(h, out, 4, lacking, 1, &n), UNICONV_OK);
            EXPECT_EQ(std::string(out, size_t(n - 1)), "\x1a") << set.id;
            uniconv_HandleFree(h);
        }
    }
}


// One handle shared by threads, through ICU (Shift-JIS) and through an
// iconv table (IBM 932).
TEST(UnicThreads, OneHandleSharedByThreads) {
    for (int32_t id : {50, 932}) {
        uniconv_handle *h = nullptr;
        ASSERT_EQ(uniconv_HandleGet(id, &h), UNICONV_OK);
        std::vector<std::thread> threads;
        std::vector<int> bad(8, 0);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 500; ++i) {
                    char16_t u[8];
                    char b[8];
                    int32_t n = 0, m = 0;
                    if (uniconv_unistrFromS(h, u, 8, "\x82\xa0x", 3, &n) != UNICONV_OK ||
                        uniconv_unistrToS(h, b, 8, u, n - 1, &m) != UNICONV_OK ||
                        std::string(b, size_t(m - 1)) != "\x82\xa0x")
                        ++bad[size_t(t)];
                }
            });
        }
        for (auto &th : threads) th.join();
        uniconv_HandleFree(h);
        for (int b : bad) EXPECT_EQ(b, 0) << id;
    }
}

}  // namespace
