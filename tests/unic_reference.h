// unic_reference.h - the library's roads between a character set and
// Unicode as keln_charset_convert took them in two steps, rebuilt from the
// Unicode library's whole-text calls alone; the pseudo-random texts that
// the differential tests give both the members and this model; and a count
// of the allocations a call makes.
//
// The roads, after the plain copy and the caller's routines (which the
// tests do not take):
//   - the 7-bit copy, between two sets that hold ASCII: the bytes before
//     the first byte of 0x80 or more within the room are copied, that byte
//     included (the room's bytes when there is none); the copy is the
//     result only when the whole text is 7-bit and fits, and otherwise
//     what it wrote stays under what the Unicode road writes next, so the
//     destination may hold source bytes past the result's length;
//   - into UTF-8 (a destination in the context's UTF-8 description): the
//     whole text into UTF-16 in a buffer of a unit more than the text has
//     bytes (any result but 1 or -1328 is code 0, the out length
//     untouched), then into UTF-8 within the room (whole characters; -113
//     when they do not all fit);
//   - through UTF-16, between two other sets: the whole text into UTF-16
//     the same way, where a cut of at least one unit is not a failure but
//     marks the result cut, then into the destination set with the
//     engine's substitutes ('?', and "??" in a double-byte set) in a
//     buffer of a byte more than the room (-113 when the library reports
//     no room, code 0 and length 0 when it fails).
// Each call opens private handles of its own: the engine's kept handles
// start each text from the converter's initial state and keep the
// settings they were opened with, so they convert as these do.
//
// Lengths are bytes of text; rooms are destination bytes (0 or more).
#ifndef KEL_UNIC_REFERENCE_H
#define KEL_UNIC_REFERENCE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tbxintl.h"
#include "tbxunic.h"

namespace kel_test::unic_ref {

// A private handle of a library id (null when the id has none), with the
// engine's substitutes when asked; freed when it goes.
class Handle {
  public:
    explicit Handle(int32_t id, bool substitutes = false) {
        if (uniconv_HandleGetPrivate(id, &h_) != UNICONV_OK) {
            h_ = nullptr;
        } else if (substitutes) {
            uniconv_SetSubstituteChar(h_, '?');
            uniconv_SetDBCSSubstituteChar(h_, 0x3F3F);
        }
    }
    ~Handle() { uniconv_HandleFree(h_); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    uniconv_handle *get() const { return h_; }

  private:
    uniconv_handle *h_ = nullptr;
};

// Whether the library converts the set of an id, and whether that set
// holds ASCII in 0x00 to 0x7F (the condition of the 7-bit copy).
inline bool converts(int32_t id) { return uniconv_HoldsAscii(id) != UNICONV_E_UNKNOWN; }
inline bool holds_ascii(int32_t id) { return uniconv_HoldsAscii(id) == 1; }

// The out length a road leaves alone (its early failures).
constexpr int32_t kNoLength = -1;

// What a road gives: its code and the bytes it reports (kNoLength when it
// left the out length alone).  The destination holds what it wrote.
struct Leg {
    int32_t code;
    int32_t produced;
};

// The 7-bit copy into dst[0, room): true when it is the result, with its
// byte count in *n; false when a byte of 0x80 or more lies within the
// room (it and the bytes before it were written) or the text is longer
// than the room (the room's bytes were written).
inline bool copy_7bit(const std::string &text, uint8_t *dst, int32_t room, int32_t *n) {
    const int32_t len = int32_t(text.size());
    const int32_t within = std::min(room, len);
    int32_t i = 0;
    while (i < within && static_cast<unsigned char>(text[size_t(i)]) < 0x80) ++i;
    const int32_t written = i < within ? i + 1 : within;
    if (written > 0) std::memcpy(dst, text.data(), size_t(written));
    *n = within;
    return i == within && room >= len;
}

// Text of a set as the engine read it into UTF-16: all of it at once into
// a buffer of len + 1 units.  ok false for any result but 1 and -1328 (and
// for a cut, unless cuts are taken; a cut then sets cut).
struct Units {
    bool ok;
    bool cut;
    std::u16string units;
};
inline Units read_units(int32_t id, const std::string &text, bool take_cuts) {
    const Handle h(id);
    if (h.get() == nullptr) return {false, false, {}};
    std::u16string buf(text.size() + 1, u'\0');
    int32_t count = 0;
    const int32_t r =
        uniconv_unistrFromS(h.get(), buf.data(), int32_t(buf.size()), text.data(), int32_t(text.size()), &count);
    const bool cut = take_cuts && r == UNICONV_E_CUT && count >= 2;
    if (r != UNICONV_OK && r != UNICONV_OK_SUBST && !cut) return {false, false, {}};
    buf.resize(size_t(count - 1));
    return {true, cut, buf};
}

// The leg into UTF-8 after the 7-bit copy: the units within the room (at
// most three bytes a unit), whole characters, a lone surrogate as U+FFFD.
inline Leg utf16_to_utf8(const std::u16string &u, uint8_t *dst, int32_t room) {
    const int32_t cap = int32_t(std::min<int64_t>(room, 3 * int64_t(u.size())));
    std::vector<char> out(size_t(cap) + 1);
    int32_t written = 0;
    const int32_t r = uniutf8_unistrToUTF8(out.data(), cap, u.data(), int32_t(u.size()), &written);
    Leg leg{0, 0};
    if (r == UNIUTF8_E_NOROOM) leg = {-113, written};
    else if (r >= 0) leg = {1, r};
    if (leg.produced < 0 || leg.produced > cap) leg = {0, 0};
    if (leg.produced > 0) std::memcpy(dst, out.data(), size_t(leg.produced));
    return leg;
}

// The leg out of UTF-16 into the set of an id, with the engine's
// substitutes, in a buffer of room + 1 bytes.
inline Leg utf16_to_set(int32_t id, const std::u16string &u, bool cut, uint8_t *dst, int32_t room) {
    const Handle h(id, true);
    if (h.get() == nullptr) return {0, kNoLength};
    std::vector<char> out(size_t(room) + 1);
    int32_t count = 0;
    const int32_t r = uniconv_unistrToS(h.get(), out.data(), room + 1, u.data(), int32_t(u.size()), &count);
    Leg leg{0, 0};
    if (r == UNICONV_OK || r == UNICONV_OK_SUBST) leg = {cut ? -113 : 1, count - 1};
    else if (r == UNICONV_E_NOROOM || r == UNICONV_E_NOROOM2) leg = {-113, count - 1};
    if (leg.produced > 0) std::memcpy(dst, out.data(), size_t(leg.produced));
    return leg;
}

// Text of the set of src_id into a destination in the context's UTF-8
// description: the 7-bit copy, then the leg into UTF-8.
inline Leg to_utf8(int32_t src_id, const std::string &text, uint8_t *dst, int32_t room) {
    int32_t n = 0;
    if (holds_ascii(src_id) && holds_ascii(UNICONV_ID_UTF8) && copy_7bit(text, dst, room, &n)) return {1, n};
    const Units t = read_units(src_id, text, false);
    if (!t.ok) return {0, kNoLength};
    return utf16_to_utf8(t.units, dst, room);
}

// Text of the set of src_id into the set of dst_id (any destination but
// the context's UTF-8 description): the 7-bit copy, then through UTF-16.
inline Leg through_utf16(int32_t src_id, int32_t dst_id, const std::string &text, uint8_t *dst, int32_t room) {
    int32_t n = 0;
    if (holds_ascii(src_id) && holds_ascii(dst_id) && copy_7bit(text, dst, room, &n)) return {1, n};
    if (!converts(dst_id)) return {0, kNoLength};
    const Units t = read_units(src_id, text, true);
    if (!t.ok) return {0, kNoLength};
    return utf16_to_set(dst_id, t.units, t.cut, dst, room);
}

// ---- Texts ---------------------------------------------------------------------

// A deterministic source of pseudo-random numbers (SplitMix64).
class Random {
  public:
    explicit Random(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }

  private:
    uint64_t s_;
};

// Code points spread over the scripts of the table's sets: Latin, Greek,
// Cyrillic, Hebrew, Arabic, Thai, punctuation and the euro sign, kana,
// ideographs, Hangul, half-width katakana, and two beyond U+FFFF.
inline std::vector<char32_t> sample_code_points() {
    std::vector<char32_t> cps;
    const struct {
        char32_t first, last, step;
    } ranges[] = {
        {0xA0, 0x17F, 3},     {0x370, 0x3FF, 5},    {0x400, 0x4FF, 5},     {0x5D0, 0x5EA, 2},
        {0x620, 0x64A, 3},    {0xE01, 0xE5B, 3},    {0x2013, 0x2122, 7},   {0x20AC, 0x20AC, 1},
        {0x3001, 0x30FF, 5},  {0x4E00, 0x9FA5, 397}, {0xAC00, 0xD7A3, 457}, {0xFF61, 0xFF9F, 3},
        {0x1F600, 0x1F600, 1}, {0x20B9F, 0x20B9F, 1},
    };
    for (const auto &r : ranges)
        for (char32_t c = r.first; c <= r.last; c += r.step) cps.push_back(c);
    return cps;
}

inline std::u16string utf16_of(char32_t c) {
    if (c < 0x10000) return std::u16string(1, char16_t(c));
    c -= 0x10000;
    return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

// The characters of the sample that the set of an id holds: each one's
// bytes, which read back as that character alone.
inline std::vector<std::string> characters_of(int32_t id) {
    std::vector<std::string> chars;
    const Handle h(id);
    if (h.get() == nullptr) return chars;
    for (const char32_t c : sample_code_points()) {
        const std::u16string u = utf16_of(c);
        char bytes[16];
        int32_t n = 0;
        if (uniconv_unistrToS(h.get(), bytes, sizeof bytes, u.data(), int32_t(u.size()), &n) != UNICONV_OK || n < 2)
            continue;
        char16_t back[8];
        int32_t m = 0;
        if (uniconv_unistrFromS(h.get(), back, 8, bytes, n - 1, &m) != UNICONV_OK ||
            std::u16string(back, size_t(m - 1)) != u)
            continue;
        chars.emplace_back(bytes, size_t(n - 1));
    }
    return chars;
}

// Text of len bytes in a set: runs of ASCII (with the controls 0x00, 0x1A,
// 0x1C and 0x7F, which IBM's PC code pages move, and the shift and escape
// bytes of stateful sets), characters of the set, lone bytes of 0x80 or
// more (lead bytes without their trail, bytes a set leaves undefined),
// random pairs and random bytes.  The last character may be cut.
inline std::string set_text(Random &rng, const std::vector<std::string> &chars, size_t len) {
    static const char kAscii[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;'-";
    static const char kControls[] = {'\x00', '\x1a', '\x1c', '\x7f', '\x0e', '\x0f', '\x1b', '\n'};
    std::string t;
    while (t.size() < len) {
        const uint32_t k = rng.below(16);
        if (k < 6) {
            for (uint32_t n = 1 + rng.below(8); n > 0; --n)
                t += rng.below(12) == 0 ? kControls[rng.below(sizeof kControls)]
                                        : kAscii[rng.below(sizeof kAscii - 1)];
        } else if (k < 11 && !chars.empty()) {
            t += chars[rng.below(uint32_t(chars.size()))];
        } else if (k < 13) {
            t += char(0x80 + rng.below(0x80));
        } else if (k == 13) {
            t += char(0x80 + rng.below(0x80));
            t += char(rng.below(0x100));
        } else if (k == 14) {
            t += "\x1a\x1c\x7f"[rng.below(3)];
        } else {
            t += char(rng.below(0x100));
        }
    }
    t.resize(len);
    return t;
}

// The characters of the sample that the set of an id holds, in UTF-16.
inline std::vector<std::u16string> units_of(int32_t id) {
    std::vector<std::u16string> chars;
    const Handle h(id);
    if (h.get() == nullptr) return chars;
    for (const std::string &c : characters_of(id)) {
        char16_t u[8];
        int32_t n = 0;
        if (uniconv_unistrFromS(h.get(), u, 8, c.data(), int32_t(c.size()), &n) == UNICONV_OK)
            chars.emplace_back(u, size_t(n - 1));
    }
    return chars;
}

// UTF-16 text of n units: runs of ASCII, characters of a set (own, when
// given) and of the whole sample, the replacement character and U+FEFF,
// surrogate pairs, other units below U+D800, and with lone_surrogates an
// occasional high or low surrogate standing alone.  Never U+FFFE or
// U+FFFF.  Without lone surrogates a pair that the length cuts leaves 'z'
// in place of its high half, so the text still has n units.
inline std::u16string utf16_text(Random &rng, size_t n, bool lone_surrogates,
                                 const std::vector<std::u16string> &own = {}) {
    static const std::vector<char32_t> sample = sample_code_points();
    std::u16string t;
    while (t.size() < n) {
        const uint32_t k = rng.below(20);
        if (k < 7) {
            for (uint32_t m = 1 + rng.below(8); m > 0; --m) t += char16_t(0x20 + rng.below(0x5F));
        } else if (k < 12 && !own.empty()) {
            t += own[rng.below(uint32_t(own.size()))];
        } else if (k < 14) {
            t += utf16_of(sample[rng.below(uint32_t(sample.size()))]);
        } else if (k == 14) {
            t += rng.below(2) ? u'\xfffd' : u'\xfeff';
        } else if (k < 17) {
            t += utf16_of(0x10000 + rng.below(0x100000));
        } else if (k == 17 && lone_surrogates) {
            t += char16_t((rng.below(2) ? 0xD800 : 0xDC00) + rng.below(0x400));
        } else {
            t += char16_t(rng.below(0x20) == 0 ? rng.below(0x20) : 0x80 + rng.below(0xD800 - 0x80));
        }
    }
    t.resize(n);
    if (!lone_surrogates && !t.empty() && t.back() >= 0xD800 && t.back() <= 0xDBFF) t.back() = u'z';
    return t;
}

// ---- Allocations ---------------------------------------------------------------

// The blocks that run() takes from keln_malloc, keln_calloc and
// keln_realloc (every thread's), counted by the intl stand-in's fault
// injection: its countdown is armed far ahead, and what is left of it
// afterwards tells how many calls were made.  The injection is off again
// when it returns.
template <class Run>
int32_t allocations_in(Run &&run) {
    constexpr int32_t kFar = 1 << 30;
    intl_fault_fail_nth(kFar);
    run();
    return kFar - intl_fault_fail_nth(0);
}

// ---- Reports -------------------------------------------------------------------

// Where two destination images first differ, and sixteen bytes of each
// from there in hexadecimal; empty when they are the same.
inline std::string first_difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want) {
    if (got == want) return {};
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    auto hex = [at](const std::vector<uint8_t> &b) {
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (size_t i = at; i < b.size() && i < at + 16; ++i) {
            s += digits[b[i] >> 4];
            s += digits[b[i] & 15];
        }
        return s;
    };
    return "images of " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           " bytes differ from byte " + std::to_string(at) + ": " + hex(got) + " want " + hex(want);
}

// Whether a conversion's outcome is the reference's: its code, the length
// it reports (the member `len`) and every byte of its destination, each
// difference reported as a failure.
template <class Outcome, class Length>
bool same_outcome(const Outcome &got, const Outcome &want, Length Outcome::*len) {
    EXPECT_EQ(got.code, want.code);
    EXPECT_EQ(got.*len, want.*len);
    const std::string diff = first_difference(got.bytes, want.bytes);
    EXPECT_EQ(diff, "");
    return got.code == want.code && got.*len == want.*len && diff.empty();
}

}  // namespace kel_test::unic_ref

#endif  // KEL_UNIC_REFERENCE_H
