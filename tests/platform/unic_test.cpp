// The Unicode library stand-in: its id table against ICU, iconv and the
// support library's character-set table, handles, conversions with their
// cuts, the tables read out of iconv, one handle shared by threads,
// conversion in pieces against the whole-text calls, and which sets are
// single-byte.

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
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


// ---- Conversion in pieces ---------------------------------------------------

using namespace std::string_literals;

// uniconv_ToUnicode and uniconv_FromUnicode have one shape: elements S of
// the source to elements D of the target.
template <typename S, typename D>
using PieceCall = int32_t (*)(uniconv_handle *, D **, const D *, const S **, const S *, int32_t);

using Handle = std::unique_ptr<uniconv_handle, int32_t (*)(uniconv_handle *)>;

// A handle of the id, shared or private, with '?' as its substitute and
// 0x3F3F as its two-byte one.
Handle open_with_substitutes(int32_t id, bool shared) {
    uniconv_handle *h = nullptr;
    EXPECT_EQ(shared ? uniconv_HandleGet(id, &h) : uniconv_HandleGetPrivate(id, &h), UNICONV_OK) << id;
    if (h != nullptr) {
        EXPECT_EQ(uniconv_SetSubstituteChar(h, '?'), UNICONV_OK) << id;
        EXPECT_EQ(uniconv_SetDBCSSubstituteChar(h, 0x3F3F), UNICONV_OK) << id;
    }
    return Handle(h, uniconv_HandleFree);
}

template <typename T>
std::string hex(const std::basic_string<T> &s) {
    std::string r;
    for (T c : s) {
        char b[8];
        std::snprintf(b, sizeof b, sizeof(T) == 1 ? "%02x " : "%04x ", unsigned(std::make_unsigned_t<T>(c)));
        r += b;
    }
    return r;
}

// uniconv_unistrFromS and uniconv_unistrToS have one shape too.
template <typename S, typename D>
using WholeCall = int32_t (*)(uniconv_handle *, D *, int32_t, const S *, int32_t, int32_t *);

// What a whole-text call writes for a text, without the terminating zero,
// into a buffer too large to cut it; its code.
template <typename S, typename D>
int32_t whole_through(WholeCall<S, D> call, uniconv_handle *h, const std::basic_string<S> &text,
                      std::basic_string<D> *out) {
    std::basic_string<D> buf(4 * text.size() + 8, D('#'));
    int32_t count = 0;
    const int32_t r = call(h, buf.data(), int32_t(buf.size()), text.data(), int32_t(text.size()), &count);
    out->assign(buf.data(), r == UNICONV_OK ? size_t(count - 1) : 0);
    return r;
}
int32_t whole_text(uniconv_handle *h, const std::string &bytes, std::u16string *out) {
    return whole_through(uniconv_unistrFromS, h, bytes, out);
}
int32_t whole_text(uniconv_handle *h, const std::u16string &units, std::string *out) {
    return whole_through(uniconv_unistrToS, h, units, out);
}

// How a caller cuts a text for conversion in pieces.
struct Cut {
    size_t piece;      // source elements a piece; the last piece holds what remains
    size_t room;       // elements of every target, >= 1
    bool flush_apart;  // the pieces go without flush, and a last call flushes what they left unread
};

// The text converted as a caller does it: piece after piece, each through
// targets of cut.room elements until its call returns 1, a piece starting
// wherever the call before left *source; everything the targets receive is
// appended to *out.  Empty when every call kept its contract, else what
// went wrong and where.
template <typename S, typename D>
std::string convert_in_pieces(PieceCall<S, D> call, uniconv_handle *h, const std::basic_string<S> &text,
                              const Cut &cut, std::basic_string<D> *out) {
    out->clear();
    std::vector<std::pair<size_t, bool>> steps;  // the end of each call's source, and its flush
    for (size_t end = std::min(cut.piece, text.size());; end = std::min(end + cut.piece, text.size())) {
        steps.emplace_back(end, end == text.size() && !cut.flush_apart);
        if (end == text.size()) break;
    }
    if (cut.flush_apart) steps.emplace_back(text.size(), true);
    std::vector<D> target(cut.room);  // exactly the room, so that a write past it is caught
    const S *src = text.data();
    for (const auto &[end, flush] : steps) {
        const S *const src_end = text.data() + end;
        for (;;) {
            D *t = target.data();
            const S *const before = src;
            const int32_t r = call(h, &t, target.data() + target.size(), &src, src_end, flush ? 1 : 0);
            auto at = [&] { return " at source element " + std::to_string(before - text.data()); };
            if (t < target.data() || t > target.data() + target.size() || src < before || src > src_end)
                return "the pointers left their buffers" + at();
            out->append(target.data(), t);
            if (r == UNICONV_OK) break;
            if (r != UNICONV_E_NOROOM) return "code " + std::to_string(r) + at();
            if (t == target.data()) return "UNICONV_E_NOROOM with nothing written" + at();
        }
        if (flush && src != src_end) return "a flushing call left source unread";
        if (src_end - src > 3) return "a piece left more than an incomplete character unread";
    }
    return "";
}

// Each text converted in pieces, in every cut: pieces of every size, with
// flush on the last or on a call of its own, through targets of every size
// from one element to the whole result.  A conversion starts after
// uniconv_HandleReset on a handle that has just finished another.
template <typename S, typename D>
void expect_pieces_give_the_whole(PieceCall<S, D> call, uniconv_handle *h, const std::basic_string<S> &text,
                                  const std::basic_string<D> &whole) {
    for (bool apart : {false, true}) {
        for (size_t room = 1; room <= whole.size() + 1; ++room) {
            for (size_t piece = 1; piece <= std::max<size_t>(text.size(), 1); ++piece) {
                ASSERT_EQ(uniconv_HandleReset(h), UNICONV_OK);
                std::basic_string<D> got;
                const std::string fault = convert_in_pieces(call, h, text, Cut{piece, room, apart}, &got);
                if (fault.empty() && got == whole) continue;
                ADD_FAILURE() << "text " << hex(text) << "in pieces of " << piece << ", targets of " << room
                              << (apart ? ", flush apart: " : ": ")
                              << (fault.empty() ? "got " + hex(got) + "whole text " + hex(whole) : fault);
                return;  // one report a text and direction
            }
        }
    }
}

struct PieceCase {
    int32_t id;
    const char *what;
    std::string bytes;     // read to UTF-16
    std::u16string units;  // written in the set, with '?' for what it lacks
    int32_t from_code = UNICONV_OK;  // what writing the units whole returns
};

const std::vector<PieceCase> &piece_cases() {
    static const std::vector<PieceCase> cases = {
        {1252, "windows-1252: undefined bytes, an embedded zero; characters it lacks, surrogates",
         "a\x80\x81\x8d\xff\x1a\x7f\0" "b"s, u"a\u20ac\u00ff\u0100\0" u"\xd800" u"b" u"\xdc00" u"c\U0001F600"s},
        {3, "cp437, ICU's single-byte set with moved controls",
         "\x1a\x1c\x7f\x80\xb0" "a\x1a"s, u"\x1a\x1c\x7f\u00c7\u2591\u20ac\x7f\U0001F600"s},
        {50, "Shift-JIS, ICU's, with moved controls: pairs, an undefined pair, a lead with a moved control "
             "after it, a lone lead at the end",
         "a\x82\xa0\xb1\x1a\x85\x40\x81\x7f\x1c\x82"s, u"a\u3042\uff71\x1a\u0e01\U00020B9F" u"\xd800" u"b\x7f"s},
        {932, "IBM 932 from iconv, with moved controls",
         "a\x1a\x82\xa0\xb1\x7f\x85\x40\x1c\x81" "a\x82"s,
         u"a\x1a\u3042\uff71\x7f\u0e01\x1c\U00020B9F" u"\xdc00" u"b"s},
        {30, "HP Greek-8 from iconv, single-byte: undefined bytes",
         "a\x80\xa1\xc1\xff"s, u"a\u0391\u20ac" u"\xd800" u"b"s},
        {-4, "UTF-8: four bytes, a cut four-byte sequence, bad bytes, an encoded surrogate, a cut sequence at the end",
         "a\xc3\xa9\xf0\x9f\x98\x80\xf0\x9f\x98" "a\xff\xed\xa0\x80\xc3" "\0\xe3\x81"s,
         u"a\u00e9\U0001F600" u"\xd800" u"b" u"\xdc00" u"c\U0010FFFF"s},
        {48, "GB 18030: four-byte characters beyond U+FFFF and below, cut four-byte sequences",
         "\x81\x30\x81\x30\x90\x30\x81\x30\x95\x32\x82\x36" "a\x81\x30" "b\x81\x30\x81"s,
         u"\u0080\U00010000\U00020000" u"\xd800" u"a\u00e9\U0010FFFF"s},
        {47, "Big5-HKSCS: U+00CA U+0304 and U+00CA alone, characters beyond U+FFFF, a lone lead at the end",
         "\x88\x62\x88\x66\xfa\x40\x9c\x71" "a\x88"s, u"\u00ca\u0304\u00ca" u"a\u00ca\U00020547\U00020021\u00ca"s},
        {930, "IBM 930, stateful EBCDIC: shifts, an empty shift, a lone byte of a pair at the end",
         "a\x0e\x44\x81\x44\x82\x0f\x81\x0e\x0f\x0e\x44"s, u"a\u3042\u3044b\u0e01\u3042"s},
        {49, "EUC-JP: two- and three-byte characters, a cut three-byte one at the end",
         "a\x8e\xb1\x8f\xb0\xa1\xa4\xa2\xa1" "\x8f\xb0"s, u"a\uff71\u4e02\u3042\u0e01"s},
        // A lone surrogate ends the text: ICU's converters refuse the text
        // (a pair cut short), an iconv table writes the substitute as
        // anywhere else; in pieces, as whole.
        {1252, "windows-1252: a lone lead surrogate ends the text", ""s, u"a" u"\xd800"s, UNICONV_E_CONVERT},
        {930, "IBM 930: a lone lead surrogate ends the text", ""s, u"\u3042" u"\xd800"s, UNICONV_E_CONVERT},
        {932, "IBM 932 from iconv: a lone lead surrogate ends the text", ""s, u"a" u"\xd800"s},
        {-4, "UTF-8: a lone trail surrogate ends the text", ""s, u"a" u"\xdc00"s, UNICONV_E_CONVERT},
    };
    return cases;
}

// Pieces add up to what the whole-text calls write, both ways, on private
// and shared handles, with ICU's converters and iconv's tables.
TEST(UnicPieces, AddUpToTheWholeText) {
    for (const PieceCase &c : piece_cases()) {
        for (bool shared : {false, true}) {
            SCOPED_TRACE(std::to_string(c.id) + " " + c.what + (shared ? ", shared handle" : ", private handle"));
            const Handle h = open_with_substitutes(c.id, shared);
            ASSERT_NE(h, nullptr);
            std::u16string units;
            std::string bytes;
            const int32_t to_code = whole_text(h.get(), c.bytes, &units);
            const int32_t from_code = whole_text(h.get(), c.units, &bytes);
            EXPECT_EQ(to_code, UNICONV_OK) << "whole text " << hex(c.bytes);
            EXPECT_EQ(from_code, c.from_code) << "whole text " << hex(c.units);
            if (to_code == UNICONV_OK) expect_pieces_give_the_whole(uniconv_ToUnicode, h.get(), c.bytes, units);
            if (from_code == UNICONV_OK) {
                expect_pieces_give_the_whole(uniconv_FromUnicode, h.get(), c.units, bytes);
            } else {
                // In pieces the text is refused where it ends.
                ASSERT_EQ(uniconv_HandleReset(h.get()), UNICONV_OK);
                char out[64];
                char *t = out;
                const unic_utf16 *src = c.units.data(), *end = src + c.units.size();
                EXPECT_EQ(uniconv_FromUnicode(h.get(), &t, out + sizeof out, &src, end, 0), UNICONV_OK);
                EXPECT_EQ(uniconv_FromUnicode(h.get(), &t, out + sizeof out, &src, end, 1), from_code);
            }
        }
    }
}

// Texts longer than any buffer the handles use inside, with moved controls
// throughout or one in 128 elements between plain letters (with or without
// line breaks and tabs, which no set moves, every few elements), and a
// character of two bytes or units just before a control (elements 126 and
// 127) and across element 511 | 512 and 1023 | 1024.
TEST(UnicPieces, LongTextsWithMovedControls) {
    const struct {
        int32_t id;
        const char *wide_bytes;  // a character of two bytes, or two of one
        char16_t wide_units[3];  // a surrogate pair
    } sets[] = {{3, "\x80\xb0", u"\U0001F600"}, {50, "\x82\xa0", u"\U00020B9F"}, {932, "\x82\xa0", u"\U00020B9F"}};
    const char dense[] = "\x1a" "a\x1c\x7f" "b";
    const char controls[] = "\x1a\x1c\x7f";
    enum class Mix { Dense, Sparse, SparseWithLines };
    for (const auto &set : sets) {
        for (Mix mix : {Mix::Dense, Mix::Sparse, Mix::SparseWithLines}) {
            std::string bytes;
            std::u16string units;
            while (bytes.size() < 1030) {
                const size_t at = bytes.size();  // units.size() too
                if (at == 126 || at == 511 || at == 1023) {
                    bytes += set.wide_bytes;
                    units += set.wide_units;
                    continue;
                }
                char c = char('a' + at % 26);
                if (mix == Mix::Dense) c = dense[at % 5];
                else if (at % 128 == 0) c = controls[at / 128 % 3];
                else if (mix == Mix::SparseWithLines && at % 37 == 0) c = '\n';
                else if (mix == Mix::SparseWithLines && at % 11 == 0) c = '\t';
                bytes += c;
                units += char16_t(c);
            }
            SCOPED_TRACE(std::to_string(set.id) + (mix == Mix::Dense    ? ", dense controls"
                                                   : mix == Mix::Sparse ? ", sparse controls"
                                                                        : ", sparse controls among lines"));
            const Handle h = open_with_substitutes(set.id, false);
            ASSERT_NE(h, nullptr);
            std::u16string whole_units;
            std::string whole_bytes;
            ASSERT_EQ(whole_text(h.get(), bytes, &whole_units), UNICONV_OK);
            ASSERT_EQ(whole_text(h.get(), units, &whole_bytes), UNICONV_OK);
            for (size_t piece : {size_t(1), size_t(127), size_t(511), size_t(513), bytes.size()}) {
                for (size_t room : {size_t(7), size_t(511), size_t(2000)}) {
                    const Cut cut{piece, room, false};
                    SCOPED_TRACE("pieces of " + std::to_string(piece) + ", targets of " + std::to_string(room));
                    std::u16string got_units;
                    std::string got_bytes;
                    ASSERT_EQ(uniconv_HandleReset(h.get()), UNICONV_OK);
                    EXPECT_EQ(convert_in_pieces(uniconv_ToUnicode, h.get(), bytes, cut, &got_units), "");
                    EXPECT_EQ(got_units, whole_units);
                    ASSERT_EQ(uniconv_HandleReset(h.get()), UNICONV_OK);
                    EXPECT_EQ(convert_in_pieces(uniconv_FromUnicode, h.get(), units, cut, &got_bytes), "");
                    EXPECT_EQ(got_bytes, whole_bytes);
                }
            }
        }
    }
}

// A conversion abandoned part way, both ways, leaves state in the handle: a
// lead byte or surrogate waiting, a shift state, output that did not fit
// its target.  uniconv_HandleReset forgets it, and the next conversion
// gives the whole text's result again.
TEST(UnicPieces, ResetForgetsAnAbandonedConversion) {
    for (const PieceCase &c : piece_cases()) {
        for (bool shared : {false, true}) {
            SCOPED_TRACE(std::to_string(c.id) + " " + c.what + (shared ? ", shared handle" : ", private handle"));
            const Handle h = open_with_substitutes(c.id, shared);
            ASSERT_NE(h, nullptr);
            std::u16string whole_units;
            std::string whole_bytes;
            if (whole_text(h.get(), c.bytes, &whole_units) != UNICONV_OK ||
                whole_text(h.get(), c.units, &whole_bytes) != UNICONV_OK)
                continue;  // AddUpToTheWholeText reports it
            // Abandoned after up to `stop` elements of each text without
            // flush: through one element of room, which leaves what did not
            // fit inside, or through room for everything, which leaves what
            // may not be a whole character waiting.
            for (size_t room : {size_t(1), size_t(64)}) {
                for (size_t stop = 1; stop <= std::max(c.bytes.size(), c.units.size()); ++stop) {
                    ASSERT_EQ(uniconv_HandleReset(h.get()), UNICONV_OK);
                    std::vector<char16_t> u(room);
                    unic_utf16 *ut = u.data();
                    const char *bs = c.bytes.data();
                    uniconv_ToUnicode(h.get(), &ut, u.data() + room, &bs, bs + std::min(stop, c.bytes.size()), 0);
                    std::vector<char> b(room);
                    char *bt = b.data();
                    const char16_t *us = c.units.data();
                    uniconv_FromUnicode(h.get(), &bt, b.data() + room, &us, us + std::min(stop, c.units.size()), 0);

                    ASSERT_EQ(uniconv_HandleReset(h.get()), UNICONV_OK);
                    std::u16string got_units;
                    std::string got_bytes;
                    EXPECT_EQ(convert_in_pieces(uniconv_ToUnicode, h.get(), c.bytes,
                                                Cut{c.bytes.size() + 1, whole_units.size() + 1, false}, &got_units),
                              "");
                    EXPECT_EQ(got_units, whole_units) << "abandoned after " << stop << " through " << room;
                    EXPECT_EQ(convert_in_pieces(uniconv_FromUnicode, h.get(), c.units,
                                                Cut{c.units.size() + 1, whole_bytes.size() + 1, false}, &got_bytes),
                              "");
                    EXPECT_EQ(got_bytes, whole_bytes) << "abandoned after " << stop << " through " << room;
                }
            }
        }
    }
}


// A call with bad arguments (a row of RefuseBadArguments).
struct BadArguments {
    const char *what;
    bool handle, target, source;  // whether each is given
    int target_at, target_end;    // offsets into the target buffer; -1: a null *target
    int source_at, source_end;    // offsets into the source text; -1: a null *source
};

// The call is refused and nothing moves: the pointers stay where they were
// and the target of four elements keeps its fill.
template <typename S, typename D>
void expect_refused(PieceCall<S, D> call, uniconv_handle *h, const BadArguments &row, const S *text) {
    D buf[4] = {D('#'), D('#'), D('#'), D('#')};
    D *t = row.target_at < 0 ? nullptr : buf + row.target_at;
    const S *src = row.source_at < 0 ? nullptr : text + row.source_at;
    D *const t0 = t;
    const S *const src0 = src;
    EXPECT_EQ(call(row.handle ? h : nullptr, row.target ? &t : nullptr, buf + row.target_end,
                   row.source ? &src : nullptr, text + row.source_end, 1),
              UNICONV_E_ARG);
    EXPECT_EQ(t, t0);
    EXPECT_EQ(src, src0);
    EXPECT_EQ(std::basic_string<D>(buf, 4), std::basic_string<D>(4, D('#')));
}

// Bad arguments are refused before anything is read or written: the
// pointers stay where they were and the buffers untouched, both ways, with
// ICU's converters and iconv's tables.
TEST(UnicPieces, RefuseBadArguments) {
    const BadArguments rows[] = {
        {"no handle", false, true, true, 0, 4, 0, 3},
        {"no target", true, false, true, 0, 4, 0, 3},
        {"a null *target", true, true, true, -1, 4, 0, 3},
        {"no source", true, true, false, 0, 4, 0, 3},
        {"a null *source", true, true, true, 0, 4, -1, 3},
        {"target_end before *target", true, true, true, 2, 1, 0, 3},
        {"source_end before *source", true, true, true, 0, 4, 2, 1},
    };
    for (int32_t id : {50, 932}) {
        const Handle h = open_with_substitutes(id, false);
        ASSERT_NE(h, nullptr);
        for (const BadArguments &row : rows) {
            SCOPED_TRACE(std::to_string(id) + ": " + row.what);
            expect_refused(uniconv_ToUnicode, h.get(), row, "a\x82\xa0");
            expect_refused(uniconv_FromUnicode, h.get(), row, u"a\u3042b");
        }
    }
    EXPECT_EQ(uniconv_HandleReset(nullptr), UNICONV_E_ARG);
}

// An empty source, with or without flush, into a target with room or none:
// 1, nothing read or written.  A source with no room at all: no room,
// nothing written; given room, the conversion goes on to the whole result.
TEST(UnicPieces, EmptySourceAndNoRoom) {
    const struct {
        int32_t id;
        std::string bytes;
        std::u16string units;
    } sets[] = {
        {1252, "a\x80"s, u"a\u20ac"s},
        {50, "\x82\xa0" "a"s, u"\u3042a"s},
        {930, "\x0e\x44\x81\x0f"s, u"\u3042"s},
        {UNICONV_ID_UTF8, "\xf0\x9f\x98\x80"s, u"\U0001F600"s},
        {932, "\x82\xa0" "a"s, u"\u3042a"s},
    };
    for (const auto &set : sets) {
        const Handle h = open_with_substitutes(set.id, true);
        ASSERT_NE(h, nullptr);
        for (int32_t flush : {0, 1}) {
            for (int room : {0, 4}) {
                SCOPED_TRACE(std::to_string(set.id) + ", flush " + std::to_string(flush) + ", room " +
                             std::to_string(room));
                ASSERT_EQ(uniconv_HandleReset(h.get()), UNICONV_OK);
                char16_t ubuf[4] = {u'#', u'#', u'#', u'#'};
                unic_utf16 *ut = ubuf;
                const char *bs = set.bytes.data();
                EXPECT_EQ(uniconv_ToUnicode(h.get(), &ut, ubuf + room, &bs, bs, flush), UNICONV_OK);
                EXPECT_EQ(ut, ubuf);
                EXPECT_EQ(bs, set.bytes.data());
                EXPECT_EQ(std::u16string(ubuf, 4), u"####");
                char bbuf[4] = {'#', '#', '#', '#'};
                char *bt = bbuf;
                const unic_utf16 *us = set.units.data();
                EXPECT_EQ(uniconv_FromUnicode(h.get(), &bt, bbuf + room, &us, us, flush), UNICONV_OK);
                EXPECT_EQ(bt, bbuf);
                EXPECT_EQ(us, set.units.data());
                EXPECT_EQ(std::string(bbuf, 4), "####");
            }
        }
        SCOPED_TRACE(std::to_string(set.id) + ", no room");
        std::u16string whole_units;
        std::string whole_bytes;
        ASSERT_EQ(whole_text(h.get(), set.bytes, &whole_units), UNICONV_OK);
        ASSERT_EQ(whole_text(h.get(), set.units, &whole_bytes), UNICONV_OK);
        ASSERT_EQ(uniconv_HandleReset(h.get()), UNICONV_OK);
        char16_t ubuf[16];
        unic_utf16 *ut = ubuf;
        const char *bs = set.bytes.data();
        const char *const bytes_end = bs + set.bytes.size();
        EXPECT_EQ(uniconv_ToUnicode(h.get(), &ut, ubuf, &bs, bytes_end, 1), UNICONV_E_NOROOM);
        EXPECT_EQ(ut, ubuf);
        EXPECT_EQ(uniconv_ToUnicode(h.get(), &ut, ubuf + 16, &bs, bytes_end, 1), UNICONV_OK);
        EXPECT_EQ(std::u16string(ubuf, size_t(ut - ubuf)), whole_units);
        char bbuf[16];
        char *bt = bbuf;
        const unic_utf16 *us = set.units.data();
        const unic_utf16 *const units_end = us + set.units.size();
        EXPECT_EQ(uniconv_FromUnicode(h.get(), &bt, bbuf, &us, units_end, 1), UNICONV_E_NOROOM);
        EXPECT_EQ(bt, bbuf);
        EXPECT_EQ(uniconv_FromUnicode(h.get(), &bt, bbuf + 16, &us, units_end, 1), UNICONV_OK);
        EXPECT_EQ(std::string(bbuf, size_t(bt - bbuf)), whole_bytes);
    }
}

// ---- Single-byte sets -------------------------------------------------------

// Sets whose kind is known: single-byte ones of ICU, EBCDIC among them, and
// of iconv; sets of several bytes a character, stateful and Unicode ones;
// ids without a converter.
TEST(UnicSingleByte, KnownSets) {
    const struct {
        int32_t id;
        const char *what;
        bool from_iconv;  // the set is one of iconv's tables
        int32_t single;
    } rows[] = {
        {1252, "windows-1252", false, 1},
        {3, "cp437", false, 1},
        {1, "ISO 8859-1", false, 1},
        {0, "US-ASCII", false, 1},
        {37, "EBCDIC cp037", false, 1},
        {30, "HP Greek-8", true, 1},
        {44, "HP Roman-9", true, 1},
        {54, "KZ-1048", true, 1},
        {33, "TIS-620", true, 1},
        {50, "Shift-JIS", false, 0},
        {49, "EUC-JP", false, 0},
        {48, "GB 18030", false, 0},
        {930, "IBM 930, stateful EBCDIC", false, 0},
        {932, "IBM 932", true, 0},
        {UNICONV_ID_UTF8, "UTF-8", false, 0},
        {UNICONV_ID_UTF16, "UTF-16", false, 0},
        {5026, "no converter", false, UNICONV_E_UNKNOWN},
        {UNICONV_ID_NONE, "none", false, UNICONV_E_UNKNOWN},
        {12345, "an id nobody knows", false, UNICONV_E_UNKNOWN},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(uniconv_IsSingleByte(row.id), row.single) << row.id << " " << row.what;
        EXPECT_EQ(uniconv_IconvName(row.id) != nullptr, row.from_iconv) << row.id << " " << row.what;
    }
}

// What ICU says of its converter: single-byte when a character takes one
// byte at most and what the set holds are single code points below
// U+10000.
int32_t icu_says_single_byte(const char *name) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *c = ucnv_open(name, &err);
    if (U_FAILURE(err)) return -1;
    USet *set = uset_openEmpty();
    USet *beyond_bmp = uset_open(0x10000, 0x10FFFF);
    ucnv_getUnicodeSet(c, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &err);
    const bool single =
        U_SUCCESS(err) && ucnv_getMaxCharSize(c) == 1 && !uset_hasStrings(set) && uset_containsNone(set, beyond_bmp);
    uset_close(beyond_bmp);
    uset_close(set);
    ucnv_close(c);
    return single ? 1 : 0;
}

// What iconv says of its set: single-byte when no byte alone is the start
// of a longer character and each reads as at most one code point below
// U+10000.
int32_t iconv_says_single_byte(const char *name) {
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == iconv_t(-1)) return -1;
    bool single = true;
    for (int b = 0; b < 256 && single; ++b) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in[1] = {char(b)};
        unsigned char out[16];
        char *ip = in;
        char *op = reinterpret_cast<char *>(out);
        size_t in_left = 1, out_left = sizeof out;
        errno = 0;
        const size_t r = iconv(cd, &ip, &in_left, &op, &out_left);
        const size_t written = sizeof out - out_left;
        if (r == size_t(-1) && errno == EINVAL) single = false;  // a lead byte
        if (written > 4) single = false;                         // more than one code point
        if (written == 4 && (out[2] | out[3]) != 0) single = false;
    }
    iconv_close(cd);
    return single ? 1 : 0;
}

// Over every id: what the converter behind it says, ICU's or iconv's, and
// UNICONV_E_UNKNOWN for an id with neither.  Both answers occur among the
// sets of each kind.
TEST(UnicSingleByte, AgreesWithEveryConverter) {
    int seen[2][2] = {};  // [ICU, iconv][0, 1]
    for (int32_t id : known_ids()) {
        const char *icu = uniconv_ConverterName(id);
        const char *iconv_name = uniconv_IconvName(id);
        const int32_t want = icu != nullptr          ? icu_says_single_byte(icu)
                             : iconv_name != nullptr ? iconv_says_single_byte(iconv_name)
                                                     : UNICONV_E_UNKNOWN;
        ASSERT_NE(want, -1) << id << ": the converter does not open";
        EXPECT_EQ(uniconv_IsSingleByte(id), want) << id;
        if (want >= 0) ++seen[icu != nullptr ? 0 : 1][want];
    }
    EXPECT_GT(seen[0][0], 0);
    EXPECT_GT(seen[0][1], 0);
    EXPECT_GT(seen[1][0], 0);
    EXPECT_GT(seen[1][1], 0);
}

}  // namespace
