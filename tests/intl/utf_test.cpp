// UTF-8 and UTF-16 converters: the family's handling of surrogates, long
// forms and U+FFFE/U+FFFF, room and padding at every boundary, and random
// valid text against ICU.

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kel_utf.h"

namespace {

constexpr uint8_t kGuard = 0xAA;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(char(b));
    return s;
}

std::string units_bytes(const std::u16string &u) { return std::string(reinterpret_cast<const char *>(u.data()), 2 * u.size()); }

struct Outcome {
    uint32_t flags;
    uint32_t used;
    uint32_t written;
    std::string out;  // the written bytes
};

enum class Dir { k8to16, k16to8, k16to16 };

// Runs a converter on a copy of `src` at an odd address into a guarded
// destination of `room` bytes, also at an odd address, and checks that
// nothing outside the written bytes changed.
Outcome run(Dir dir, const std::string &src, uint32_t room, const void *pad = nullptr) {
    std::vector<uint8_t> in(src.size() + 1);
    std::memcpy(in.data() + 1, src.data(), src.size());
    std::vector<uint8_t> buf(room + 17, kGuard);
    uint8_t *dst = buf.data() + 9;
    Outcome o{};
    o.used = o.written = 0xDEAD;
    switch (dir) {
        case Dir::k8to16:
            o.flags = kel__fou_utf8_to_utf16(in.data() + 1, uint32_t(src.size()), dst, room, &o.used, &o.written,
                                             static_cast<const kel_utf16 *>(pad));
            break;
        case Dir::k16to8:
            o.flags = kel__fou_utf16_to_utf8(in.data() + 1, uint32_t(src.size()), dst, room, &o.used, &o.written,
                                             static_cast<const uint8_t *>(pad));
            break;
        case Dir::k16to16:
            o.flags = kel__fou_utf16_to_utf16(in.data() + 1, uint32_t(src.size()), dst, room, &o.used,
                                              &o.written, static_cast<const kel_utf16 *>(pad));
            break;
    }
    EXPECT_LE(o.used, src.size());
    EXPECT_LE(o.written, room);
    if (o.written > room) return o;
    for (size_t i = 0; i < buf.size(); ++i) {
        const bool inside = i >= 9 && i < 9 + o.written;
        if (!inside) {
            EXPECT_EQ(buf[i], kGuard) << "byte " << i << " outside the written part changed";
        }
    }
    o.out.assign(reinterpret_cast<const char *>(dst), o.written);
    return o;
}

struct Case {
    const char *name;
    Dir dir;
    std::string src;
    uint32_t room;
    std::string out;
    uint32_t flags;
    uint32_t used;
};

std::u16string U(std::initializer_list<char16_t> u) { return std::u16string(u); }

const std::vector<Case> &cases() {
    static const std::vector<Case> table = {
        // --- UTF-8 to UTF-16
        {"1.1 two bytes", Dir::k8to16, bytes({0xC3, 0xA9}), 8, units_bytes(U({0xE9})), 0, 2},
        {"1.2 three bytes", Dir::k8to16, bytes({0xE2, 0x82, 0xAC}), 8, units_bytes(U({0x20AC})), 0, 3},
        {"1.3 four bytes to a pair", Dir::k8to16, bytes({0xF0, 0x9F, 0x98, 0x80}), 4, units_bytes(U({0xD83D, 0xDE00})), 0, 4},
        {"1.4 U+10FFFF", Dir::k8to16, bytes({0xF4, 0x8F, 0xBF, 0xBF}), 4, units_bytes(U({0xDBFF, 0xDFFF})), 0, 4},
        {"1.5 U+FFFE refused", Dir::k8to16, "a" + bytes({0xEF, 0xBF, 0xBE}), 8, "a" + std::string(1, '\0'), 4, 1},
        {"1.6 U+FFFF refused", Dir::k8to16, bytes({0xEF, 0xBF, 0xBF}), 8, "", 4, 0},
        {"1.7 above U+10FFFF", Dir::k8to16, bytes({0xF4, 0x90, 0x80, 0x80}), 8, "", 4, 0},
        {"1.8 lone lead at the end", Dir::k8to16, "a" + bytes({0xC3}), 8, units_bytes(u"a"), 4, 1},
        {"1.9 overlong zero accepted", Dir::k8to16, bytes({0xC0, 0x80}), 8, units_bytes(U({0})), 0, 2},
        {"1.10 overlong three-byte zero", Dir::k8to16, bytes({0xE0, 0x80, 0x80}), 8, units_bytes(U({0})), 0, 3},
        {"1.11 encoded surrogate accepted", Dir::k8to16, bytes({0xED, 0xA0, 0x80}), 8, units_bytes(U({0xD800})), 0, 3},
        {"1.12 four-byte form below U+10000", Dir::k8to16, bytes({0xF0, 0x8D, 0xA0, 0x80}), 8, units_bytes(U({0xD800})), 0, 4},
        {"1.13 four-byte form of U+FFFE", Dir::k8to16, bytes({0xF0, 0x8F, 0xBF, 0xBE}), 8, "", 4, 0},
        {"1.14 continuation as lead", Dir::k8to16, bytes({0x80}), 8, "", 4, 0},
        {"1.15 lead F8", Dir::k8to16, bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), 8, "", 4, 0},
        {"1.16 lead FF", Dir::k8to16, bytes({0xFF}), 8, "", 4, 0},
        {"1.17 bad continuation", Dir::k8to16, bytes({0xC3, 0x41}), 8, "", 4, 0},
        {"1.18 three-byte cut", Dir::k8to16, bytes({0xE2, 0x82}), 8, "", 4, 0},
        {"1.19 four-byte cut", Dir::k8to16, bytes({0xF0, 0x9F, 0x98}), 8, "", 4, 0},
        {"1.20 bad third of four", Dir::k8to16, bytes({0xF0, 0x9F, 0x41, 0x80}), 8, "", 4, 0},
        {"1.21 ab into 3 bytes", Dir::k8to16, "ab", 3, units_bytes(u"a"), 2, 1},
        {"1.22 pair needs 4 bytes", Dir::k8to16, bytes({0xF0, 0x9F, 0x98, 0x80}), 3, "", 2, 0},
        {"1.23 room before value", Dir::k8to16, "x" + bytes({0xEF, 0xBF, 0xBE}), 2, units_bytes(u"x"), 2, 1},
        {"1.24 value before room (4 bytes)", Dir::k8to16, "x" + bytes({0xF4, 0x90, 0x80, 0x80}), 2, units_bytes(u"x"), 4, 1},
        {"1.25 empty", Dir::k8to16, "", 0, "", 0, 0},
        {"1.26 zero byte is text", Dir::k8to16, std::string("a\0b", 3), 6, units_bytes(std::u16string(u"a\0b", 3)), 0, 3},
        {"1.27 ASCII block then a stop", Dir::k8to16, std::string(17, 'q') + bytes({0x80}), 64, units_bytes(std::u16string(17, u'q')), 4, 17},
        {"1.28 ASCII block into short room", Dir::k8to16, std::string(40, 'q'), 33, units_bytes(std::u16string(16, u'q')), 2, 16},
        // --- UTF-16 to UTF-8
        {"2.1 pair", Dir::k16to8, units_bytes(U({0xD83D, 0xDE00})), 8, bytes({0xF0, 0x9F, 0x98, 0x80}), 0, 4},
        {"2.2 lone low", Dir::k16to8, units_bytes(U({0xDC00})), 8, bytes({0xED, 0xB0, 0x80}), 0, 2},
        {"2.3 high then ASCII", Dir::k16to8, units_bytes(U({0xD800, 0x41})), 8, bytes({0xED, 0xA0, 0x80, 0x41}), 0, 4},
        {"2.4 high then U+E000", Dir::k16to8, units_bytes(U({0xD800, 0xE000})), 8, bytes({0xED, 0xA0, 0x80, 0xEE, 0x80, 0x80}), 0, 4},
        {"2.5 high at the end", Dir::k16to8, units_bytes(U({0x41, 0xDBFF})), 8, bytes({0x41, 0xED, 0xAF, 0xBF}), 0, 4},
        {"2.6 high, high, low", Dir::k16to8, units_bytes(U({0xD800, 0xD83D, 0xDE00})), 8, bytes({0xED, 0xA0, 0x80, 0xF0, 0x9F, 0x98, 0x80}), 0, 6},
        {"2.7 odd length", Dir::k16to8, units_bytes(u"A") + "x", 8, "A", 4, 2},
        {"2.8 high and an odd byte", Dir::k16to8, units_bytes(U({0xD800})) + "x", 8, bytes({0xED, 0xA0, 0x80}), 4, 2},
        {"2.9 U+FFFE", Dir::k16to8, units_bytes(U({0x41, 0xFFFE})), 8, "A", 4, 2},
        {"2.10 U+FFFF with no room", Dir::k16to8, units_bytes(U({0xFFFF})), 0, "", 4, 0},
        {"2.11 widths", Dir::k16to8, units_bytes(U({0x7F, 0x80, 0x7FF, 0x800, 0xFFFD})), 16,
         bytes({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBD}), 0, 10},
        {"2.12 pair into 3 bytes", Dir::k16to8, units_bytes(U({0xD83D, 0xDE00})), 3, "", 2, 0},
        {"2.13 two-byte form into 1 byte", Dir::k16to8, units_bytes(U({0x41, 0xE9})), 2, "A", 2, 2},
        {"2.14 ASCII block then a stop", Dir::k16to8, units_bytes(std::u16string(19, u'z') + U({0xFFFF})), 64, std::string(19, 'z'), 4, 38},
        {"2.15 ASCII block into short room", Dir::k16to8, units_bytes(std::u16string(40, u'z')), 21, std::string(21, 'z'), 2, 42},
        // --- UTF-16 checking copy
        {"3.1 unpaired surrogate copied", Dir::k16to16, units_bytes(U({0xD800, 0x41})), 8, units_bytes(U({0xD800, 0x41})), 0, 4},
        {"3.2 U+FFFF refused", Dir::k16to16, units_bytes(U({0x41, 0xFFFF})), 8, units_bytes(u"A"), 4, 2},
        {"3.3 odd length", Dir::k16to16, units_bytes(u"A") + "x", 8, units_bytes(u"A"), 4, 2},
        {"3.4 room of 3", Dir::k16to16, units_bytes(u"AB"), 3, units_bytes(u"A"), 2, 2},
    };
    return table;
}

TEST(Utf, Cases) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(c.dir, c.src, c.room);
        EXPECT_EQ(o.flags, c.flags);
        EXPECT_EQ(o.used, c.used);
        EXPECT_EQ(o.out, c.out);
    }
}

TEST(Utf, PaddingFillsWhatIsLeftOnEveryStop) {
    const kel_utf16 unit = 0x2020;
    const uint8_t byte = '*';
    // "a" into 7 bytes: "a" and two pad units; the odd last byte stays.
    Outcome o = run(Dir::k8to16, "a", 7, &unit);
    EXPECT_EQ(o.flags, 0u);
    EXPECT_EQ(o.written, 6u);
    EXPECT_EQ(o.out, units_bytes(U({u'a', 0x2020, 0x2020})));
    // A refused sequence stops the text; the pad still follows.
    o = run(Dir::k8to16, "a" + bytes({0x80}), 6, &unit);
    EXPECT_EQ(o.flags, 4u);
    EXPECT_EQ(o.used, 1u);
    EXPECT_EQ(o.out, units_bytes(U({u'a', 0x2020, 0x2020})));
    // A full destination is padded into its odd last byte's neighbour only.
    o = run(Dir::k8to16, "ab", 3, &unit);
    EXPECT_EQ(o.flags, 2u);
    EXPECT_EQ(o.written, 2u);
    o = run(Dir::k16to8, units_bytes(U({0x41, 0xFFFF})), 5, &byte);
    EXPECT_EQ(o.flags, 4u);
    EXPECT_EQ(o.out, "A****");
    o = run(Dir::k16to8, units_bytes(U({0x41, 0x20AC})), 3, &byte);
    EXPECT_EQ(o.flags, 2u);
    EXPECT_EQ(o.out, "A**");
    o = run(Dir::k16to16, units_bytes(u"A"), 5, &unit);
    EXPECT_EQ(o.flags, 0u);
    EXPECT_EQ(o.out, units_bytes(U({u'A', 0x2020})));
}

TEST(Utf, OutsMayBeNull) {
    char16_t out[4];
    EXPECT_EQ(kel__fou_utf8_to_utf16("ab", 2, out, sizeof out, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(out[1], u'b');
    char out8[4];
    EXPECT_EQ(kel__fou_utf16_to_utf8(u"ab", 4, out8, 1, nullptr, nullptr, nullptr), 2u);
    EXPECT_EQ(kel__fou_utf16_to_utf16(u"ab", 4, out, sizeof out, nullptr, nullptr, nullptr), 0u);
    // Empty buffers may be null.
    EXPECT_EQ(kel__fou_utf8_to_utf16(nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr), 0u);
    const uint8_t pad = ' ';
    EXPECT_EQ(kel__fou_utf16_to_utf8(nullptr, 0, nullptr, 0, nullptr, nullptr, &pad), 0u);
}

// --- random valid text against ICU ------------------------------------------

// Code points of a kind of text; never a surrogate, U+FFFE or U+FFFF, on
// which the family's forms and ICU's part ways.
std::u16string random_text(std::mt19937 &rng, int kind, size_t chars) {
    std::u16string s;
    auto put = [&](char32_t c) {
        if (c >= 0x10000) {
            s.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            s.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            s.push_back(char16_t(c));
        }
    };
    std::uniform_int_distribution<int> pick(0, 99);
    for (size_t i = 0; i < chars; ++i) {
        const int r = pick(rng);
        char32_t c;
        switch (kind) {
            case 0: c = char32_t(0x20 + r % 95); break;                                         // ASCII
            case 1: c = r < 80 ? char32_t(0x20 + r) : char32_t(0xA0 + (r * 7) % 0x160); break;  // Latin
            case 2: c = r < 5 ? u' ' : char32_t(0x4E00 + std::uniform_int_distribution<int>(0, 0x51FF)(rng));
                    break;                                                                  // CJK
            default: {                                                                          // everything
                std::uniform_int_distribution<uint32_t> any(0, 0x10FFFF);
                do c = any(rng); while ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF);
                if (r < 40) c = char32_t(r + 0x30);
            }
        }
        put(c);
    }
    return s;
}

std::string icu_to_utf8(const std::u16string &s) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t need = 0;
    u_strToUTF8(nullptr, 0, &need, s.data(), int32_t(s.size()), &err);
    std::string out(size_t(need), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), need, &need, s.data(), int32_t(s.size()), &err);
    EXPECT_TRUE(U_SUCCESS(err));
    return out;
}

TEST(Utf, RandomValidTextMatchesIcu) {
    std::mt19937 rng(20261219);
    for (int kind = 0; kind < 4; ++kind) {
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " round " << round);
            const std::u16string text = random_text(rng, kind, rng() % 300);
            const std::string utf8 = icu_to_utf8(text);
            const std::string utf16 = units_bytes(text);

            Outcome o = run(Dir::k16to8, utf16, uint32_t(utf8.size()) + 5);
            ASSERT_EQ(o.flags, 0u);
            ASSERT_EQ(o.out, utf8);
            o = run(Dir::k8to16, utf8, uint32_t(utf16.size()));
            ASSERT_EQ(o.flags, 0u);
            ASSERT_EQ(o.out, utf16);

            // A smaller room stops after the longest run of whole
            // characters that fits, and says how far it got.
            const uint32_t room8 = uint32_t(rng() % (utf8.size() + 1));
            o = run(Dir::k16to8, utf16, room8);
            const std::string part8 = o.out;
            EXPECT_EQ(o.flags, part8.size() == utf8.size() ? 0u : 2u);
            EXPECT_EQ(utf8.compare(0, part8.size(), part8), 0);
            EXPECT_EQ(icu_to_utf8(text.substr(0, o.used / 2)), part8);
            if (o.flags == 2u) {
                const size_t next = (text[o.used / 2] & 0xFC00) == 0xD800 ? 2 : 1;
                EXPECT_GT(icu_to_utf8(text.substr(0, o.used / 2 + next)).size(), room8);
            }

            const uint32_t room16 = uint32_t(rng() % (utf16.size() + 1));
            o = run(Dir::k8to16, utf8, room16);
            EXPECT_EQ(o.flags, o.written == utf16.size() ? 0u : 2u);
            EXPECT_EQ(utf16.compare(0, o.out.size(), o.out), 0);
            EXPECT_EQ(units_bytes(text).substr(0, o.written), o.out);
            EXPECT_EQ(icu_to_utf8(std::u16string(reinterpret_cast<const char16_t *>(o.out.data()), o.written / 2)),
                      utf8.substr(0, o.used));
            if (o.flags == 2u) {
                const uint32_t next = (text[o.written / 2] & 0xFC00) == 0xD800 ? 4 : 2;
                EXPECT_GT(o.written + next, room16);
            }
        }
    }
}

// --- long texts against a plain model of the rules --------------------------

// The rules one character at a time, with no blocks, no runs and no
// shortcuts: what the converters must do on any input.
Outcome model(Dir dir, const std::string &src, uint32_t room) {
    const auto *s = reinterpret_cast<const uint8_t *>(src.data());
    const size_t n = src.size();
    size_t i = 0;
    std::string out;
    auto unit = [&](uint32_t u) { out.push_back(char(u & 0xFF)), out.push_back(char(u >> 8)); };
    auto cont = [&](size_t k) { return (s[k] & 0xC0) == 0x80; };
    uint32_t flags = 0;
    while (flags == 0 && i < n) {
        if (dir == Dir::k8to16) {
            const uint32_t c = s[i];
            size_t len;
            uint32_t v;
            if (c < 0x80) {
                len = 1, v = c;
            } else if (c >= 0xC0 && c < 0xE0 && n - i >= 2 && cont(i + 1)) {
                len = 2, v = (c & 0x1F) << 6 | (s[i + 1] & 0x3F);
            } else if (c >= 0xE0 && c < 0xF0 && n - i >= 3 && cont(i + 1) && cont(i + 2)) {
                len = 3, v = (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
                if (room - out.size() < 2) { flags = 2; break; }
                if (v >= 0xFFFE) { flags = 4; break; }
            } else if (c >= 0xF0 && c < 0xF8 && n - i >= 4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
                len = 4, v = (c & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F);
                if (v == 0xFFFE || v == 0xFFFF || v >= 0x110000) { flags = 4; break; }
            } else {
                flags = 4;
                break;
            }
            const size_t need = v >= 0x10000 ? 4 : 2;
            if (room - out.size() < need) { flags = 2; break; }
            if (need == 4) {
                unit(0xD800 | ((v - 0x10000) >> 10)), unit(0xDC00 | (v & 0x3FF));
            } else {
                unit(v);
            }
            i += len;
        } else {
            if (n - i < 2) { flags = 4; break; }
            const uint32_t u = s[i] | uint32_t(s[i + 1]) << 8;
            const uint32_t next = n - i >= 4 ? s[i + 2] | uint32_t(s[i + 3]) << 8 : 0;
            std::string form;
            size_t len = 2;
            if (u >= 0xFFFE) { flags = 4; break; }
            if (u < 0x80) {
                form = {char(u)};
            } else if (u < 0x800) {
                form = {char(0xC0 | u >> 6), char(0x80 | (u & 0x3F))};
            } else if (u >= 0xD800 && u <= 0xDBFF && (next & 0xFC00) == 0xDC00) {
                const uint32_t v = ((u & 0x3FF) << 10 | (next & 0x3FF)) + 0x10000;
                form = {char(0xF0 | v >> 18), char(0x80 | (v >> 12 & 0x3F)), char(0x80 | (v >> 6 & 0x3F)),
                        char(0x80 | (v & 0x3F))};
                len = 4;
            } else {
                form = {char(0xE0 | u >> 12), char(0x80 | (u >> 6 & 0x3F)), char(0x80 | (u & 0x3F))};
            }
            if (room - out.size() < form.size()) { flags = 2; break; }
            out += form;
            i += len;
        }
    }
    return {flags, uint32_t(i), uint32_t(out.size()), out};
}

// The converter and the model agree on one text in one room: flags, source
// used and the bytes written.
testing::AssertionResult like_model(Dir dir, const std::string &src, uint32_t room) {
    const Outcome want = model(dir, src, room);
    const Outcome got = run(dir, src, room);
    if (got.flags == want.flags && got.used == want.used && got.out == want.out) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "room " << room << ": flags " << got.flags << " (model " << want.flags
                                       << "), used " << got.used << " (model " << want.used << "), output "
                                       << (got.out == want.out ? "the same" : "different");
}

// Pieces of text of every width, and the faults the converters stop at.
std::string utf8_piece(std::mt19937 &rng) {
    static const std::vector<std::string> pieces = {
        "a", "word ", bytes({0xC3, 0xA9}), bytes({0xD0, 0x96}), bytes({0xE6, 0x9D, 0xB1}),
        bytes({0xEF, 0xBC, 0xA1}), bytes({0xF0, 0x9F, 0x98, 0x80}), bytes({0xC0, 0x80}), bytes({0xED, 0xA0, 0x80}),
        bytes({0xEF, 0xBF, 0xBD}), bytes({0xF0, 0x8D, 0xA0, 0x80}),
        // faults: a stray continuation, a cut sequence, U+FFFE, a bad lead
        bytes({0x80}), bytes({0xE6, 0x9D}), bytes({0xEF, 0xBF, 0xBE}), bytes({0xF8}), bytes({0xF4, 0x90, 0x80, 0x80})};
    const size_t k = rng() % 100;
    return pieces[k < 96 ? k % 11 : 11 + k % 5];
}

std::string utf16_piece(std::mt19937 &rng) {
    static const std::vector<std::u16string> pieces = {u"a", u"word ", u"é", u"Ж", u"東", u"Ａ", u"😀", U({0xFFFD}),
                                                       U({0xD800}), U({0xDC00}), U({0xD800, 0xE000}), U({0xFFFE}),
                                                       U({0xFFFF})};
    const size_t k = rng() % 100;
    return units_bytes(pieces[k < 98 ? k % 11 : 11 + k % 2]);
}

// Long texts go through the converters' block steps: characters cut at
// every offset of a block, faults inside a block, and rooms that end inside
// one, against the model; nothing past the written bytes may change.
TEST(Utf, LongTextsMatchTheModel) {
    std::mt19937 rng(1219);
    for (int round = 0; round < 1500; ++round) {
        const Dir dir = round % 2 ? Dir::k16to8 : Dir::k8to16;
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::string src = std::string(size_t(rng() % 70), 'x');  // moves the pieces across block edges
        const size_t pieces = 1 + rng() % 120;
        for (size_t i = 0; i < pieces; ++i) src += dir == Dir::k8to16 ? utf8_piece(rng) : utf16_piece(rng);
        if (rng() % 8 == 0) src.push_back('\x01');  // an odd length for UTF-16
        const uint32_t most = dir == Dir::k8to16 ? 2 * uint32_t(src.size()) : 3 * uint32_t(src.size());
        for (uint32_t room : {most, uint32_t(rng() % (most + 1)), uint32_t(rng() % 200)}) {
            ASSERT_TRUE(like_model(dir, src, room));
        }
    }
}

// UTF-16 runs of ASCII of every length up to a few blocks, between wider
// characters and at the end of the text, in every room: the short runs go
// unit by unit and the long ones in blocks, from wherever the run starts.
TEST(Utf, AsciiRunsOfEveryLengthIntoUtf8) {
    for (const std::u16string &after : {std::u16string(u"é東"), std::u16string(u"東"), std::u16string()}) {
        for (size_t run = 1; run <= 40; ++run) {
            std::u16string text(1, u'Ж');
            text.append(run, u'a').append(after).append(run % 7, u'b');
            const std::string src = units_bytes(text);
            SCOPED_TRACE(testing::Message() << "run " << run << ", " << after.size() << " after");
            for (uint32_t room = 0; room <= 3 * uint32_t(text.size()); ++room)
                ASSERT_TRUE(like_model(Dir::k16to8, src, room));
        }
    }
}

// One character or fault placed at each offset around the edges of the
// 16- and 64-byte blocks, after ASCII or after three-byte text.
TEST(Utf, CharactersAtBlockEdges) {
    const std::vector<std::string> utf8 = {bytes({0xC3, 0xA9}), bytes({0xE6, 0x9D, 0xB1}),
                                           bytes({0xF0, 0x9F, 0x98, 0x80}), bytes({0xEF, 0xBF, 0xBF}),
                                           bytes({0xE6, 0x9D}) + "z", bytes({0x80})};
    const std::vector<std::u16string> utf16 = {u"é", u"東", u"😀", U({0xDBFF}), U({0xFFFE})};
    for (const bool cjk : {false, true}) {
        for (size_t at = 0; at < 140; ++at) {
            for (const std::string &piece : utf8) {
                std::string src;
                while (src.size() < at) src += cjk && at - src.size() >= 3 ? bytes({0xE4, 0xB8, 0x80}) : "q";
                src += piece + std::string(90, 'r');
                ASSERT_TRUE(like_model(Dir::k8to16, src, 2 * uint32_t(src.size()))) << at;
            }
            for (const std::u16string &piece : utf16) {
                std::u16string text(at, cjk ? u'丁' : u'q');
                text += piece + std::u16string(40, u'r');
                const std::string src = units_bytes(text);
                ASSERT_TRUE(like_model(Dir::k16to8, src, 3 * uint32_t(src.size()))) << at;
            }
        }
    }
}

// UTF-16 steps take surrogates themselves: pairs and lone surrogates next to
// each other, at every offset of a step and across its end, after text of
// one, two or three bytes a unit, with rooms that end around them.
TEST(Utf, SurrogatesInsideUtf16Steps) {
    const std::vector<std::u16string> pieces = {
        U({0xD83D, 0xDE00}),                  // a pair
        U({0xD800, 0xD83D, 0xDE00}),          // a lone high, then a pair
        U({0xD83D, 0xDE00, 0xDC00}),          // a pair, then a lone low
        U({0xDC00, 0xDBFF, 0xDFFF, 0xDBFF}),  // lone low, pair, lone high
        U({0xD800, 0xE000}),                  // a high before a non-surrogate
        U({0xDC00, 0xDC00, 0xD800, 0xD800}),  // lone surrogates only
        U({0xD83D, 0xDE00, 0xD800, 0xDC00}),  // two pairs
        U({0xD800, 0xFFFE}),                  // a high before a refused unit
        U({0xD83D, 0xDE00, 0xFFFF}),          // a pair before a refused unit
    };
    const std::u16string fillers[] = {u"q", u"\u00e9", u"\u4e01", u"a\u00e9\u4e01\u0416"};
    for (const std::u16string &filler : fillers) {
        for (size_t at = 0; at < 72; ++at) {
            for (const std::u16string &piece : pieces) {
                std::u16string text;
                while (text.size() < at) text += filler;
                text.resize(at);
                for (const size_t tail : {size_t(0), size_t(40)}) {
                    std::u16string whole = text + piece;
                    while (whole.size() < at + piece.size() + tail) whole += filler;
                    const std::string src = units_bytes(whole);
                    const uint32_t most = 3 * uint32_t(whole.size());
                    // Rooms around the piece's place in the output, where the
                    // steps give way to the scalar loop, and the whole room.
                    const uint32_t before = model(Dir::k16to8, units_bytes(text), most).written;
                    std::vector<uint32_t> rooms = {most};
                    for (uint32_t r = before; r < before + 8; ++r) rooms.push_back(r);
                    for (uint32_t r = before + 40; r < before + 124 && tail != 0; ++r) rooms.push_back(r);
                    for (const uint32_t room : rooms) {
                        ASSERT_TRUE(like_model(Dir::k16to8, src, room)) << at;
                    }
                }
            }
        }
    }
}

// Random UTF-16 dense in surrogates, paired or not, among units of every
// width, against the model in any room.
TEST(Utf, RandomSurrogateTextMatchesTheModel) {
    std::mt19937 rng(16);
    const char16_t some[] = {u'a', u' ', 0xE9, 0x416, 0x7FF, 0x800, 0x4E01, 0xFFFD, 0xD7FF, 0xE000};
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::u16string text;
        const size_t n = rng() % 300;
        while (text.size() < n) {
            const uint32_t r = rng() % 100;
            if (r < 25) {
                text += U({char16_t(0xD800 + rng() % 0x400), char16_t(0xDC00 + rng() % 0x400)});
            } else if (r < 35) {
                text.push_back(char16_t(0xD800 + rng() % 0x800));
            } else if (r < 36) {
                text.push_back(char16_t(0xFFFE + rng() % 2));
            } else {
                text.push_back(some[rng() % 10]);
            }
        }
        const std::string src = units_bytes(text);
        const uint32_t most = 3 * uint32_t(src.size());
        for (uint32_t room : {most, uint32_t(rng() % (most + 1)), uint32_t(rng() % (most + 1))}) {
            ASSERT_TRUE(like_model(Dir::k16to8, src, room));
        }
    }
}

// Four-byte sequences in long UTF-8 texts: pairs at both ends of their
// range, the long form of a value below U+10000, refused values and a cut
// sequence, each at every offset around the 16- and 64-byte blocks after
// text of each width (so also cut by a chunk's end), with pairs right
// after it; rooms end before the pair, between its two units and inside
// the text after it.
TEST(Utf, FourByteSequencesAtBlockEdges) {
    const std::string pair = bytes({0xF0, 0x9F, 0x98, 0x80});
    const std::vector<std::string> fours = {
        bytes({0xF0, 0x90, 0x80, 0x80}), bytes({0xF4, 0x8F, 0xBF, 0xBF}), pair,
        bytes({0xF0, 0x8D, 0xA0, 0x80}),   // one unit, D800
        bytes({0xF0, 0x8F, 0xBF, 0xBF}),   // U+FFFF, refused
        bytes({0xF4, 0x90, 0x80, 0x80}),   // above U+10FFFF
        bytes({0xF5, 0x80, 0x80, 0x80}), bytes({0xF7, 0xBF, 0xBF, 0xBF}), bytes({0xF8, 0x88, 0x80, 0x80}),
        bytes({0xF0, 0x9F, 0x98}) + "z", bytes({0xF0, 0x9F, 0x98, 0x80, 0x80})};
    const std::vector<std::string> fillers = {"q", bytes({0xC3, 0xA9}), bytes({0xE4, 0xB8, 0x80}), pair};
    for (const std::string &filler : fillers) {
        for (size_t at = 0; at < 140; ++at) {
            std::string lead_in;
            while (lead_in.size() + filler.size() <= at) lead_in += filler;
            lead_in += std::string(at - lead_in.size(), 'q');
            const uint32_t before = model(Dir::k8to16, lead_in, 2 * uint32_t(lead_in.size())).written;
            for (const std::string &four : fours) {
                const std::string src = lead_in + four + pair + "a" + pair + pair + std::string(90, 'r');
                for (uint32_t room : {2 * uint32_t(src.size()), before, before + 2, before + 3, before + 14}) {
                    ASSERT_TRUE(like_model(Dir::k8to16, src, room)) << at;
                }
            }
        }
    }
}

// Text thick with four-byte sequences (several in a block, lanes of a pair
// on both sides of a block's end), with a rare fault, against the model.
TEST(Utf, DenseFourByteTextMatchesTheModel) {
    const std::vector<std::string> pieces = {
        "a", " ", bytes({0xC3, 0xA9}), bytes({0xE6, 0x9D, 0xB1}), bytes({0xF0, 0x9F, 0x98, 0x80}),
        bytes({0xF3, 0xA0, 0x80, 0x81}), bytes({0xF0, 0x90, 0x80, 0x80}), bytes({0xF4, 0x8F, 0xBF, 0xBF}),
        bytes({0xF0, 0x8D, 0xA0, 0x80}),
        // faults
        bytes({0xF0, 0x8F, 0xBF, 0xBE}), bytes({0xF4, 0x90, 0x80, 0x80}), bytes({0xF0, 0x9F, 0x98}), bytes({0x80})};
    std::mt19937 rng(4242);
    for (int round = 0; round < 800; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::string src;
        const size_t n = 1 + rng() % 160;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = rng() % 400;
            src += pieces[k < 200 ? 4 + k % 4 : k < 396 ? k % 9 : 9 + k % 4];
        }
        const uint32_t most = 2 * uint32_t(src.size());
        for (uint32_t room : {most, uint32_t(rng() % (most + 1)), uint32_t(rng() % (most + 1)) | 2}) {
            ASSERT_TRUE(like_model(Dir::k8to16, src, room));
        }
    }
}

// Every UTF-16 text, valid or not, comes back unchanged through UTF-8: the
// family's forms keep lone surrogates.
TEST(Utf, AnyUnitsRoundTripThroughUtf8) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::u16string s;
        const size_t n = rng() % 64;
        for (size_t i = 0; i < n; ++i) {
            char16_t u = char16_t(rng());
            if (rng() % 2) u = char16_t(0xD800 + rng() % 0x800);  // many surrogates
            if (u >= 0xFFFE) u = 0x41;
            s.push_back(u);
        }
        const Outcome a = run(Dir::k16to8, units_bytes(s), uint32_t(3 * s.size()));
        ASSERT_EQ(a.flags, 0u);
        const Outcome b = run(Dir::k8to16, a.out, uint32_t(2 * s.size()));
        ASSERT_EQ(b.flags, 0u);
        ASSERT_EQ(b.out, units_bytes(s));
    }
}

}  // namespace
