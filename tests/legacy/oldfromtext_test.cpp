// The older conversions from text: the generated case table
// (tools/mkoldfromtext_cases.py: Python int(), float(), Decimal money and
// bytes.fromhex models) through every source form of each destination, the
// null-value rule over the member list, the source length rules of the
// varychar forms, text in a multibyte set, the float syntax check, and the
// parity of every number, bit and money member with its no-bounds and typed
// twins over a seeded sweep of texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kel_internal.h"

KEL_SOURCE_PATH("tests\\oldfromtext")

#include "conv/conv_fixture.h"
#include "kel_charset_fixture.h"
#include "kel_conv.h"
#include "kel_nobounds.h"
#include "kel_oldconv.h"
#include "kel_test_util.h"
#include "legacy/kelold_fromtext.h"
#include "oldfromtext_cases.h"
#include "tbxintl.h"

namespace {

using kel_test::member;
using kel_test::to_hex;

using PairFn = int32_t (*)(const void *, int32_t, void *, int32_t);
using MbFn = int32_t (*)(const void *, int32_t, void *, int32_t, const kel_char_attrib *);

constexpr size_t kRoom = 80;
constexpr uint8_t kFill = 0xEE;

// How a member receives its text.
enum class Form { CHAR, VARYCHAR, MB_CHAR, MB_VARYCHAR };

struct Out {
    int32_t code;
    uint8_t dst[kRoom];
};

// One call, the source in a heap block of exactly its size so that a read
// past it is caught under the sanitizers: the text alone, or a length word
// holding `word` and the text.
Out call(const std::string &dest, Form form, const std::string &text, int32_t dstlen, const kel_char_attrib *attr,
         int32_t word) {
    const bool vary = form == Form::VARYCHAR || form == Form::MB_VARYCHAR;
    const bool mb = form == Form::MB_CHAR || form == Form::MB_VARYCHAR;
    const std::string name = std::string(mb ? "kel_mb_" : "kel_") + (vary ? "varycharto" : "charto") + dest;
    const size_t size = text.size() + (vary ? 2 : 0);
    std::unique_ptr<char[]> src(new char[size == 0 ? 1 : size]);
    if (vary) {
        const auto w = int16_t(word);
        std::memcpy(src.get(), &w, 2);
    }
    if (!text.empty()) std::memcpy(src.get() + (vary ? 2 : 0), text.data(), text.size());
    Out o{};
    std::memset(o.dst, kFill, sizeof o.dst);
    const auto srclen = int32_t(text.size());
    if (mb) {
        const MbFn fn = member<MbFn>(name);
        EXPECT_NE(fn, nullptr) << name;
        o.code = fn != nullptr ? fn(src.get(), srclen, o.dst, dstlen, attr) : 12345;
    } else {
        const PairFn fn = member<PairFn>(name);
        EXPECT_NE(fn, nullptr) << name;
        o.code = fn != nullptr ? fn(src.get(), srclen, o.dst, dstlen) : 12345;
    }
    return o;
}

// The destination against an expectation: "??" a byte not checked, every
// byte past the expectation untouched.
void expect_bytes(const Out &o, const std::string &expect) {
    const size_t n = expect.size() / 2;
    ASSERT_LE(n, kRoom);
    for (size_t i = 0; i < n; ++i) {
        const std::string want = expect.substr(2 * i, 2);
        if (want == "??") continue;
        EXPECT_EQ(to_hex(o.dst + i, 1), want) << "byte " << i;
    }
    for (size_t i = n; i < kRoom; ++i) {
        if (o.dst[i] != kFill) {
            ADD_FAILURE() << "byte " << i << " written";
            break;
        }
    }
}

// ---- The generated cases --------------------------------------------------------

TEST(OldFromText, EveryModelCaseThroughEverySourceForm) {
    size_t calls = 0;
    for (const OldFromTextCase &k : kOldFromTextCases) {
        const std::string text(k.text, size_t(k.len));
        SCOPED_TRACE(std::string(k.dest) + " " + k.forms + " \"" + text + "\" dstlen " + std::to_string(k.dstlen));
        const std::string forms = k.forms;
        if (forms != "mb") {
            for (Form f : {Form::CHAR, Form::VARYCHAR}) {
                SCOPED_TRACE(f == Form::CHAR ? "char" : "varychar");
                const Out o = call(k.dest, f, text, k.dstlen, nullptr, k.len);
                EXPECT_EQ(o.code, k.code);
                expect_bytes(o, k.expect);
                ++calls;
            }
        }
        if (forms != "plain") {
            // A null descriptor and the built-in one read ASCII text alike.
            for (const kel_char_attrib *attr : {static_cast<const kel_char_attrib *>(nullptr), kel_get_charattrib()}) {
                for (Form f : {Form::MB_CHAR, Form::MB_VARYCHAR}) {
                    SCOPED_TRACE(std::string(f == Form::MB_CHAR ? "mb char" : "mb varychar") +
                                 (attr ? " built-in" : " null"));
                    const Out o = call(k.dest, f, text, k.dstlen, attr, k.len);
                    EXPECT_EQ(o.code, k.code);
                    expect_bytes(o, k.expect);
                    ++calls;
                }
            }
        }
    }
    EXPECT_GT(calls, 1500u);
}

TEST(OldFromText, FloatSyntaxCheck) {
    for (const FloatSyntaxCase &k : kFloatSyntaxCases) {
        SCOPED_TRACE(std::string("\"").append(k.text, size_t(k.len)).append("\""));
        EXPECT_EQ(kel__mb_floatsyntax(k.text, k.len, nullptr), k.result);
        EXPECT_EQ(kel__mb_floatsyntax(k.text, k.len, kel_get_typemap()), k.result);
    }
    // The typemap decides what a digit is.
    std::vector<uint8_t> typemap(kel_get_typemap(), kel_get_typemap() + KEL_TYPEMAP_PAGE_BYTES);
    typemap[size_t('5') * KEL_TYPEMAP_ROW_BYTES + 3] &= uint8_t(~KEL_TM_DIGIT);
    typemap[size_t('x') * KEL_TYPEMAP_ROW_BYTES + 3] |= KEL_TM_DIGIT;
    EXPECT_EQ(kel__mb_floatsyntax("15", 2, typemap.data()), 1);
    EXPECT_EQ(kel__mb_floatsyntax("1x", 2, typemap.data()), 0);
    EXPECT_EQ(kel__mb_floatsyntax("1x", 2, nullptr), 1);
}

// ---- Member list and null values ---------------------------------------------------

struct Row {
    const char *name;
    bool mb;
    bool vary;
};

std::vector<Row> rows() {
    std::vector<Row> out;
#define KELOLD_FROMTEXT_MEMBER(name, shape, source, ...) \
    out.push_back({#name, std::string(#shape) == "MB", std::string(#source) != "CHAR"});
#include "legacy/kelold_members.def"
#undef KELOLD_FROMTEXT_MEMBER
    return out;
}

int32_t call_raw(const Row &r, const void *src, int32_t srclen, void *dst, int32_t dstlen) {
    if (r.mb) return member<MbFn>(r.name)(src, srclen, dst, dstlen, nullptr);
    return member<PairFn>(r.name)(src, srclen, dst, dstlen);
}

TEST(OldFromText, NullValuesWriteNothing) {
    const std::vector<Row> all = rows();
    EXPECT_EQ(all.size(), 34u);
    for (const Row &r : all) {
        SCOPED_TRACE(r.name);
        uint8_t dst[16];
        std::memset(dst, kFill, sizeof dst);
        const char text[] = "\x00\x00" "12";
        EXPECT_EQ(call_raw(r, nullptr, 2, dst, 8), 0);
        EXPECT_EQ(call_raw(r, text + 2, 0, dst, 8), 0);
        if (r.vary) {  // a length word of 0
            EXPECT_EQ(call_raw(r, text, 2, dst, 8), 0);
        }
        for (uint8_t b : dst) EXPECT_EQ(b, kFill);
    }
}

// ---- Source lengths ---------------------------------------------------------------

TEST(OldFromText, VarycharTextIsTheSmallerOfSrclenAndItsLengthWord) {
    // srclen 3, word 1: the one byte "1".
    Out o = call("i4", Form::VARYCHAR, "123", 0, nullptr, 1);
    EXPECT_EQ(o.code, 4);
    expect_bytes(o, "01000000");
    // srclen 3, word 7: the three bytes the caller describes, never beyond.
    o = call("flt8", Form::MB_VARYCHAR, "2.5", 0, nullptr, 7);
    EXPECT_EQ(o.code, 8);
    // The hexadecimal members alike: "ab" of "abcd" ...
    o = call("binary", Form::VARYCHAR, "abcd", 2, nullptr, 2);
    EXPECT_EQ(o.code, 1);
    expect_bytes(o, "ab00");
    o = call("varybin", Form::VARYCHAR, "abcdef", 4, nullptr, 4);
    EXPECT_EQ(o.code, 2);
    expect_bytes(o, "0200abcd0000");
    // ... and "abcd" when the word claims more than srclen.
    o = call("binary", Form::VARYCHAR, "abcd", 4, nullptr, 9);
    EXPECT_EQ(o.code, 2);
    expect_bytes(o, "abcd0000");
    // A negative word is refused with nothing written.
    for (const char *dest : {"binary", "i4", "flt8", "money"}) {
        SCOPED_TRACE(dest);
        o = call(dest, Form::VARYCHAR, "abcd", 8, nullptr, -4);
        EXPECT_EQ(o.code, KEL_OLD_DOMAIN);
        expect_bytes(o, "");
    }
}

TEST(OldFromTextDeathTest, NegativeSrclenOfBitIsAProgrammingError) {
    uint8_t bit = 0;
    EXPECT_DEATH(kel_chartobit("1", -1, &bit, 0), "assertion failed, file 'generic\\\\src\\\\oldconv'");
    const char vary[] = "\x01\x00" "1";
    EXPECT_DEATH(kel_varychartobit(vary, -1, &bit, 0), "assertion failed");
}

TEST(OldFromText, NegativeSrclenOfAFloatIsNoText) {
    double d = 7.0;
    EXPECT_EQ(kel_chartoflt8("1", -1, &d, 0), -3);
    EXPECT_EQ(kel_mb_chartoflt8("1", -1, &d, 0, kel_get_charattrib()), -3);
    EXPECT_EQ(d, 7.0);
}

// Long texts are read where they are: no copy and no limit for plain text
// and text that needs no folding; a text folded through a to-ASCII map folds
// whole up to 1024 bytes.
TEST(OldFromText, LongTexts) {
    kel_test::SjisDescriptor sjis;
    const std::string long_num = std::string(5000, '0') + "1.5" + std::string(3000, ' ');
    for (const kel_char_attrib *attr : {static_cast<const kel_char_attrib *>(nullptr), kel_get_charattrib()}) {
        double d = 0;
        EXPECT_EQ(kel_mb_chartoflt8(long_num.data(), int32_t(long_num.size()), &d, 0, attr), 8);
        EXPECT_EQ(d, 1.5);
    }
    double d = 0;
    EXPECT_EQ(kel_chartoflt8(long_num.data(), int32_t(long_num.size()), &d, 0), 8);
    EXPECT_EQ(d, 1.5);
    d = 7;
    EXPECT_EQ(kel_mb_chartoflt8(long_num.data(), int32_t(long_num.size()), &d, 0, sjis.get()), -3);
    EXPECT_EQ(d, 7.0);
    for (size_t n : {1021u, 1024u, 1025u}) {
        SCOPED_TRACE(n);
        const std::string t = std::string(n - 3, ' ') + "2.5";
        float f = 7;
        EXPECT_EQ(kel_mb_chartoflt4(t.data(), int32_t(t.size()), &f, 0, sjis.get()), n <= 1024 ? 4 : -3);
        EXPECT_EQ(f, n <= 1024 ? 2.5f : 7.0f);
    }
}

// No member allocates: with the next allocation armed to fail, long texts
// convert through every float form and the allocation is never asked for.
TEST(OldFromText, FloatMembersAllocateNothing) {
    kel_test::SjisDescriptor sjis;
    const std::string t = std::string(900, ' ') + "-12.75e-1" + std::string(900, ' ');
    intl_fault_fail_nth(1);
    double d = 0;
    float f = 0;
    EXPECT_EQ(kel_chartoflt8(t.data(), int32_t(t.size()), &d, 0), 8);
    EXPECT_EQ(kel_chartoflt4(t.data(), int32_t(t.size()), &f, 0), 4);
    EXPECT_EQ(kel_mb_chartoflt8(t.data(), int32_t(t.size()), &d, 0, nullptr), 8);
    const std::string shorter = t.substr(500, 1000);
    EXPECT_EQ(kel_mb_chartoflt4(shorter.data(), int32_t(shorter.size()), &f, 0, sjis.get()), 4);
    EXPECT_EQ(intl_fault_fail_nth(0), 1) << "an allocation was made";
    EXPECT_EQ(d, -1.275);
    EXPECT_EQ(f, -1.275f);
}

// ---- Multibyte text -------------------------------------------------------------------

// Shift-JIS full-width forms: digits 82 4F to 82 58, '.' 81 44, '-' 81 7C,
// blank 81 40.
std::string fw(const std::string &ascii) {
    std::string out;
    for (char c : ascii) {
        if (c >= '0' && c <= '9') out += std::string("\x82") + char(0x4F + (c - '0'));
        else if (c == '.') out += "\x81\x44";
        else if (c == '-') out += "\x81\x7C";
        else if (c == ' ') out += "\x81\x40";
        else out += c;
    }
    return out;
}

TEST(OldFromText, FullWidthTextThroughTheDescriptor) {
    kel_test::SjisDescriptor sjis;
    ASSERT_EQ(sjis.built(), 1);
    struct Case {
        const char *dest;
        std::string text;
        int32_t code;
        std::string expect;
    };
    const Case cases[] = {
        {"i4", fw("-123"), 4, "85ffffff"},
        {"i2", fw("40000"), -1, "409c"},
        {"i1", fw("255"), 1, "ff"},
        {"money", fw("12.5"), 8, "0000000048e80100"},
        {"mny4", fw("-1.25"), 4, "2ccfffff"},
        {"flt8", fw("12.5"), 8, "0000000000002940"},
        {"flt8", fw("1e3"), 8, "0000000000408f40"},
        {"flt4", fw("-0.5"), 4, "000000bf"},
        {"flt8", fw("1.5x"), -3, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dest) + " " + to_hex(reinterpret_cast<const uint8_t *>(c.text.data()), c.text.size()));
        for (Form f : {Form::MB_CHAR, Form::MB_VARYCHAR}) {
            const Out o = call(c.dest, f, c.text, 0, sjis.get(), int32_t(c.text.size()));
            EXPECT_EQ(o.code, c.code);
            expect_bytes(o, c.expect);
        }
        // The plain member reads the bytes in code page 850: no number.
        const Out o = call(c.dest, Form::CHAR, c.text, 0, nullptr, 0);
        EXPECT_EQ(o.code, -3);
    }
}

// A damaged descriptor never sends a member past its text (the sanitizers
// watch the exactly-sized source).
TEST(OldFromText, BrokenDescriptorStaysInsideTheText) {
    kel_test::BrokenSjisDescriptor broken;
    std::mt19937 rng(6123);
    for (int i = 0; i < 400; ++i) {
        std::string t;
        const int n = int(rng() % 12) + 1;
        for (int j = 0; j < n; ++j) t += char(rng() % 256);
        for (const char *dest : {"i1", "i2", "i4", "flt4", "flt8", "money", "mny4"}) {
            const Out o = call(dest, Form::MB_CHAR, t, 0, broken.get(), 0);
            EXPECT_TRUE(o.code == -3 || o.code == -2 || o.code == -1 || o.code > 0) << o.code;
        }
    }
}

// ---- Parity with the no-bounds and typed twins ---------------------------------------

std::vector<std::string> sweep() {
    std::mt19937 rng(6124);
    const std::string alphabet = "0123456789000111999  +-.eE";
    std::vector<std::string> v = {"0", "-0", "255", "256", "32767", "-32768", "40000", "2147483647", "-2147483648",
                                  "2147483648", "3.4028235e38", "3.4028234e38", "1e-46", "1e308", "1e309",
                                  "1e-400", "214748.3647", "214748.3648", "922337203685477.5807", "1,000.25",
                                  " 1", "1x", "+ 5", "nan", "inf", "0x10", "1.00005"};
    for (int i = 0; i < 2500; ++i) {
        std::string t;
        const int n = int(rng() % 20) + 1;
        for (int j = 0; j < n; ++j) t += alphabet[rng() % alphabet.size()];
        if (rng() % 16 == 0) t[rng() % t.size()] = "x\t,"[rng() % 3];
        v.push_back(t);
    }
    return v;
}

// A twin's code in the older interface's terms.
int32_t as_old(int32_t twin, int32_t size) {
    switch (twin) {
    case 1: return size;
    case -101: return -1;
    case -102: return -2;
    case -105: return -3;
    default: return 1000 + twin;
    }
}

// Where the older member and a twin may answer differently, and why.  Each
// is (older code, twin code in the older terms); anything else must agree.
struct Allowed {
    const char *member;
    const char *twin;  // "nb", "typed" or "both"
    int32_t old_code, twin_code;
    const char *why;
};
const Allowed kAllowed[] = {
    {"bit", "both", -3, 1, "the older rule reads digits from the end: a leading blank or sign is no bit"},
    {"bit", "typed", 1, -1, "the typed twin reads a 32-bit integer, the older rule digits without a range"},
    {"bit", "typed", -3, -1, "the typed twin stops at an overflowing digit before it meets the bad text"},
    {"flt4", "both", 4, -2, "a double that is 0 as a single: the older member writes 0 and succeeds"},
    {"flt4", "typed", -1, 4, "above the largest single yet rounding to it: clamped here, rounded by the typed twin"},
};

bool allowed(const std::string &dest, const char *twin, int32_t old_code, int32_t twin_code) {
    for (const Allowed &a : kAllowed) {
        if (dest == a.member && (std::string(a.twin) == "both" || std::string(a.twin) == twin) &&
            a.old_code == old_code && a.twin_code == twin_code)
            return true;
    }
    return false;
}

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

// A no-bounds text member on `text` in the descriptor given, into `out`
// (16 guard-filled bytes) with a maximum length of maxlen: its code.
int32_t nb_text(NbFn nb, const kel_char_attrib *attr, const std::string &text, uint8_t (&out)[16], int32_t maxlen) {
    kelnb_conv_ctx ctx{};
    ctx.attr = attr;
    kelnb_value s{};
    s.len_bytes = int32_t(text.size());
    s.data = reinterpret_cast<uint8_t *>(const_cast<char *>(text.data()));
    std::memset(out, kFill, sizeof out);
    kelnb_value d{};
    d.data = out;
    d.maxlen_bytes = maxlen;
    return nb(&ctx, &s, &d);
}

TEST(OldFromText, SameValuesAsTheNoBoundsAndTypedTwins) {
    struct Twin {
        const char *dest;
        int32_t dst_type;
        int32_t size;
    };
    const Twin twins[] = {{"i1", 6, 1},    {"i2", 7, 2},     {"i4", 8, 4},     {"bit", 11, 1},
                          {"flt4", 9, 4},  {"flt8", 10, 8},  {"mny4", 15, 4},  {"money", 14, 8}};
    kel_test::TestContext tctx;
    size_t compared = 0;
    const std::vector<std::string> texts = sweep();
    for (const Twin &t : twins) {
        for (const bool vary : {false, true}) {
            const std::string pair = std::string(vary ? "varychar" : "char") + "to" + t.dest;
            const auto nb = member<NbFn>(
                std::string("kelnb_") + (vary ? "varchar" : "char") + "to" + t.dest);
            const auto typed = member<kel_conv_fn>(std::string("keln_") + (vary ? "varchar" : "char") + "to" + t.dest);
            ASSERT_NE(nb, nullptr) << pair;
            ASSERT_NE(typed, nullptr) << pair;
            for (const std::string &text : texts) {
                SCOPED_TRACE(pair + " \"" + text + "\"");
                const Out o = call(t.dest, vary ? Form::VARYCHAR : Form::CHAR, text, 0, nullptr, int32_t(text.size()));

                uint8_t nb_out[16];
                const int32_t nc = as_old(nb_text(nb, kel_get_charattrib(), text, nb_out, t.size), t.size);

                kel_datafmt sf = kel_test::fmt(vary ? 18 : 0, vary ? 0 : int32_t(text.size()));
                kel_varchar vc = kel_test::varchar(text);
                const void *src = vary ? static_cast<const void *>(&vc) : text.data();
                kel_datafmt df = kel_test::fmt(t.dst_type);
                uint8_t typed_out[16];
                std::memset(typed_out, kFill, sizeof typed_out);
                int32_t typed_len = 0;
                const int32_t tc = as_old(typed(tctx.get(), &sf, src, &df, typed_out, &typed_len), t.size);

                if (o.code != nc) {
                    EXPECT_TRUE(allowed(t.dest, "nb", o.code, nc)) << o.code << " / nb " << nc;
                }
                if (o.code != tc) {
                    EXPECT_TRUE(allowed(t.dest, "typed", o.code, tc)) << o.code << " / typed " << tc;
                }
                const size_t n = size_t(t.size);
                if (o.code == t.size && nc == t.size) {
                    EXPECT_EQ(to_hex(o.dst, n), to_hex(nb_out, n));
                }
                if (o.code == t.size && tc == t.size) {
                    EXPECT_EQ(to_hex(o.dst, n), to_hex(typed_out, n));
                }
                // Clamped values agree too.
                if (o.code == -1 && nc == -1 && (t.dst_type == 9 || t.dst_type == 10)) {
                    EXPECT_EQ(to_hex(o.dst, n), to_hex(nb_out, n));
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 40000u);
}

// The multibyte members in a described set agree with the no-bounds twins
// given the same descriptor.
TEST(OldFromText, MultibyteSameValuesAsTheNoBoundsTwins) {
    kel_test::SjisDescriptor sjis;
    size_t compared = 0;
    for (const char *dest : {"i1", "i2", "i4", "flt8", "money", "mny4"}) {
        const auto nb = member<NbFn>(
            std::string("kelnb_charto") + dest);
        ASSERT_NE(nb, nullptr);
        for (const std::string &ascii : sweep()) {
            const std::string text = fw(ascii);
            SCOPED_TRACE(std::string(dest) + " \"" + ascii + "\"");
            const Out o = call(dest, Form::MB_CHAR, text, 0, sjis.get(), 0);
            uint8_t nb_out[16];
            const int32_t size = dest[0] == 'i' ? dest[1] - '0' : (std::string(dest) == "mny4" ? 4 : 8);
            const int32_t nc = as_old(nb_text(nb, sjis.get(), text, nb_out, 8), size);
            // The multibyte float members check the syntax before reading:
            // an out-of-range number followed by bad text is -3 here.
            const bool syntax_first = std::string(dest) == "flt8" && o.code == -3 && (nc == -1 || nc == -2);
            if (!syntax_first) {
                EXPECT_EQ(o.code, nc);
            }
            if (o.code == size && nc == size) {
                EXPECT_EQ(to_hex(o.dst, size_t(size)), to_hex(nb_out, size_t(size)));
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000u);
}

}  // namespace

namespace {

// Hexadecimal text: the same bytes and outcome as the typed twin, the room
// zero-filled alike, over a seeded sweep of digit texts with blanks, tabs
// and prefixes.  The typed twin trims blanks only; the older members trim
// every white-space byte (kel_isspace), so a text with a tab is compared
// only where both read it.
TEST(OldFromText, HexSameBytesAsTheTypedTwin) {
    kel_test::TestContext tctx;
    std::mt19937 rng(6125);
    const std::string alphabet = "0123456789abcdefABCDEF0000  x\t";
    size_t compared = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string t = rng() % 4 == 0 ? "0x" : "";
        const int n = int(rng() % 14) + 1;
        for (int j = 0; j < n; ++j) t += alphabet[rng() % alphabet.size()];
        if (rng() % 3 == 0) t = " " + t + " ";
        const int32_t room = int32_t(rng() % 9) + 1;
        SCOPED_TRACE("\"" + t + "\" room " + std::to_string(room));
        const Out o = call("binary", Form::CHAR, t, room, nullptr, 0);
        kel_datafmt sf = kel_test::fmt(0, int32_t(t.size()));
        kel_datafmt df = kel_test::fmt(1, room, 0x2);
        uint8_t out[kRoom];
        std::memset(out, kFill, sizeof out);
        int32_t len = 0;
        const int32_t tc = keln_chartobin(tctx.get(), &sf, t.data(), &df, out, &len);
        const bool has_tab = t.find('\t') != std::string::npos;
        if (tc == 1) {
            if (!has_tab || o.code >= 0) {
                EXPECT_GE(o.code, 0);
                EXPECT_EQ(to_hex(o.dst, size_t(room)), to_hex(out, size_t(room)));
            }
        } else if (tc == -113) {
            EXPECT_EQ(o.code, -1);
            EXPECT_EQ(to_hex(o.dst, size_t(room)), to_hex(out, size_t(room)));
        } else if (!has_tab) {
            EXPECT_EQ(tc, -105);
            EXPECT_EQ(o.code, -3);
        }
        ++compared;
    }
    EXPECT_EQ(compared, 4000u);
}

}  // namespace
