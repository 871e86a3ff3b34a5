// kel_cspieces.cpp - text of any length between a character set and
// UTF-16 in pieces of a fixed size (kel_cspieces.h), for the roads of the
// character-set engine.
//
// Single-byte sets: a set whose converter says it is single-byte
// (uniconv_IsSingleByte) gets two tables, read once through handles opened
// and set as the engine opens and sets its own: every byte value as one
// text (each must read as one unit, and every pair of bytes as the two
// units of its bytes alone, so that a byte reads the same wherever it
// stands), and every unit of the BMP but the surrogates as one text (each
// must write as one byte), a pair and the lone halves probed apart.  The
// handles undo the moved IBM PC controls as they read, with the form that
// decides which sets hold ASCII, so the tables agree with that decision
// and with the 7-bit copy.  A set whose readings break any of these rules
// keeps its converter.  The UTF-8 form of each byte's unit is kept beside
// them.  Memory: 512 bytes of units, 256 of block numbers, 1024 of UTF-8
// forms and 256 a distinct block of 256 bytes (a set has some five), and
// 256 bytes for each pair of single-byte sets converted between.
//
// Pieces: a source hands out UTF-16 units a buffer at a time (kPiece
// units on the stack of the writer), a converter being called again where
// its target filled; the writers stop where the room does.  The cut of a
// converter's room is the engine's: the longest prefix of whole units
// whose bytes fit, found by the same search over prefixes, but among the
// prefixes up to just past the point where the room ran out.

#include "kel_cspieces.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "kel_csconv.h"
#include "kel_internal.h"
#include "kel_utf.h"

KEL_SOURCE_PATH("generic\\src\\kel_csconv")

namespace kel::intl::pieces {

namespace {

constexpr size_t kRows = KEL_CHARSET_TABLE_ROWS;
// The units a writer converts at a time.
constexpr int32_t kPiece = 4096;

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool is_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// Whether one of the four units of w is U+D800 or above: its top bit set
// and its low 15 bits plus 0x2800 carrying into bit 15 (no carry leaves
// its lane).
bool any_from_d800(uint64_t w) {
    return (w & ((w & 0x7FFF7FFF7FFF7FFFULL) + 0x2800280028002800ULL) & 0x8000800080008000ULL) != 0;
}

// A handle the table reader opens, freed when it goes.
struct OwnedHandle {
    uniconv_handle *h = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    ~OwnedHandle() { uniconv_HandleFree(h); }
};

// A single-byte table and the blocks it owns.
struct OwnedTable {
    SingleByte table{};
    std::vector<std::array<uint8_t, 256>> blocks;
};

// ---- Writing UTF-8 ----------------------------------------------------------------

// The UTF-8 form of a code point into d (room for 4): its length.
int32_t put_utf8(char *d, uint32_t c) {
    if (c < 0x80) {
        d[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        d[0] = char(0xC0 | c >> 6);
        d[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        d[0] = char(0xE0 | c >> 12);
        d[1] = char(0x80 | (c >> 6 & 0x3F));
        d[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    d[0] = char(0xF0 | c >> 18);
    d[1] = char(0x80 | (c >> 12 & 0x3F));
    d[2] = char(0x80 | (c >> 6 & 0x3F));
    d[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// The character of the units at u[i] (n in all), a pair's or U+FFFD for a
// lone half, and in *step the units it takes.
uint32_t char_at(const char16_t *u, int32_t i, int32_t n, int32_t *step) {
    const char16_t c = u[i];
    *step = 1;
    if (!is_surrogate(c)) return c;
    if (!is_high(c) || i + 1 >= n || !is_low(u[i + 1])) return 0xFFFD;
    *step = 2;
    return ((uint32_t(c) & 0x3FF) << 10 | (u[i + 1] & 0x3FFu)) + 0x10000;
}

// An index j from i such that every unit of u[i, j) is below U+D800: the
// start of the first vector or word of four from i that holds one from
// U+D800 up, or of the last units, fewer than four, or n where those are
// below it too.  Sixteen units a round where the processor has SSE2 (a
// unit from U+D800 up leaves something after U+D7FF is taken off,
// unsigned), and the last few in the vector that ends the text.
int32_t below_d800_end(const char16_t *u, int32_t i, int32_t n) {
#if defined(__SSE2__)
    const __m128i d7ff = _mm_set1_epi16(int16_t(0xD7FF)), zero = _mm_setzero_si128();
    auto high = [&](int32_t at) {
        return _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(u + at)), d7ff);
    };
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(high(i), high(i + 8)), zero)) != 0xFFFF) break;
    for (; i + 8 <= n; i += 8)
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high(i), zero)) != 0xFFFF) break;
    // Fewer than eight left: the vector that ends with them passes them all
    // at once when every unit of it is below U+D800.
    if (i < n && i + 8 > n && n >= 8 && _mm_movemask_epi8(_mm_cmpeq_epi16(high(n - 8), zero)) == 0xFFFF)
        return n;
#endif
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, u + i, sizeof w);
        if (any_from_d800(w)) break;
    }
    return i;
}

// Whether n units hold no U+FFFE or U+FFFF and no lone surrogate: what
// to_utf16_room copies as they stand, and what the library's UTF-16 to
// UTF-8 step writes as char_at reads it.
bool plain_units(const char16_t *u, int32_t n) {
    for (int32_t i = below_d800_end(u, 0, n); i < n; i = below_d800_end(u, i, n)) {
        const char16_t c = u[i];
        if (c >= 0xFFFE) return false;
        if (is_high(c)) {
            if (i + 1 >= n || !is_low(u[i + 1])) return false;
            i += 2;
        } else if (is_low(c)) {
            return false;
        } else {
            ++i;
        }
    }
    return true;
}

// The UTF-8 forms of n units into d, which has room for three bytes a
// unit, characters as char_at reads them; the end of what it wrote.  From
// sixty-four units on, units that plain_units passes go through the
// library's UTF-16 to UTF-8 step, which takes them in vectors and writes
// the same forms for them (for fewer the check and the call cost more than
// they save).  Else a run of three-byte forms in one loop, four ASCII
// units a word where an ASCII one starts them, and the rest a character
// at a time.
char *put_units_utf8(const char16_t *u, int32_t n, char *d) {
    if (n >= 64 && plain_units(u, n)) {
        uint32_t written = 0;
        const uint32_t flags = kel__fou_utf16_to_utf8(u, uint32_t(2 * n), d, uint32_t(3 * n), nullptr, &written, nullptr);
        KEL_DEBUG_REQUIRE(flags == KEL_UTF_DONE);  // no unit it refuses, and room for three bytes a unit
        return d + written;
    }
    auto three_bytes = [](char16_t c) { return c >= 0x800 && !is_surrogate(c); };
    int32_t i = 0;
    while (i < n) {
        char16_t c = u[i];
        if (three_bytes(c)) {
            // The common case of CJK text: a run of them in one loop.
            do {
                d += put_utf8(d, c);
            } while (++i < n && three_bytes(c = u[i]));
            continue;
        }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (c < 0x80 && n - i >= 4) {  // the first unit in the low bits
            uint64_t w;
            std::memcpy(&w, u + i, sizeof w);
            if ((w & 0xFF80FF80FF80FF80ULL) == 0) {
                const auto four =
                    uint32_t((w & 0x7F) | (w >> 8 & 0x7F00) | (w >> 16 & 0x7F0000) | (w >> 24 & 0x7F000000));
                std::memcpy(d, &four, sizeof four);
                d += 4;
                i += 4;
                continue;
            }
        }
#endif
        int32_t step = 1;
        d += put_utf8(d, is_surrogate(c) ? char_at(u, i, n, &step) : c);  // a half: a pair, or U+FFFD
        i += step;
    }
    return d;
}

// The text's units through the handle, whole: true with them in out.
bool read_units(uniconv_handle *h, const std::vector<char> &bytes, std::vector<char16_t> &out) {
    out.assign(bytes.size() + 1, 0);
    int32_t count = 0;
    const int32_t r = uniconv_unistrFromS(h, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()),
                                          &count);
    if ((r != UNICONV_OK && r != UNICONV_OK_SUBST) || count < 1) return false;
    out.resize(size_t(count) - 1);
    return true;
}

// The units' bytes through the handle, whole: true with them in out.
bool write_units(uniconv_handle *h, const std::vector<char16_t> &units, std::vector<char> &out) {
    out.assign(units.size() * 2 + 8, 0);
    int32_t count = 0;
    const int32_t r = uniconv_unistrToS(h, out.data(), int32_t(out.size()), units.data(), int32_t(units.size()),
                                        &count);
    if ((r != UNICONV_OK && r != UNICONV_OK_SUBST) || count < 1) return false;
    out.resize(size_t(count) - 1);
    return true;
}

// Reads the tables of a single-byte set (see the top of this file); false
// when its readings are not those of a single-byte set.
bool read_tables(int32_t library_id, OwnedTable &t) {
    OwnedHandle in, out;
    if (uniconv_HandleGetPrivate(library_id, &in.h) != UNICONV_OK ||
        uniconv_HandleGetPrivate(library_id, &out.h) != UNICONV_OK)
        return false;
    set_engine_substitutes(out.h);

    // Every byte, alone and in every pair.
    std::vector<char> bytes(256);
    for (int b = 0; b < 256; ++b) bytes[size_t(b)] = char(b);
    std::vector<char16_t> units;
    if (!read_units(in.h, bytes, units) || units.size() != 256) return false;
    std::copy(units.begin(), units.end(), t.table.unit);
    bytes.resize(2 * 65536);
    for (int p = 0; p < 65536; ++p) {
        bytes[size_t(2 * p)] = char(p >> 8);
        bytes[size_t(2 * p + 1)] = char(p & 0xFF);
    }
    if (!read_units(in.h, bytes, units) || units.size() != bytes.size()) return false;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (units[i] != t.table.unit[static_cast<unsigned char>(bytes[i])]) return false;
    t.table.plain = std::none_of(std::begin(t.table.unit), std::end(t.table.unit),
                                 [](char16_t u) { return is_surrogate(u) || u >= 0xFFFE; });
    int odd_first = 256, odd_last = -1;
    for (int b = 0; b < 256; ++b) {
        const char16_t u = t.table.unit[b];
        if (u != b) {
            odd_first = std::min(odd_first, b);
            odd_last = b;
        }
        uint8_t *e = t.table.utf8[b];
        e[3] = uint8_t(put_utf8(reinterpret_cast<char *>(e), is_surrogate(u) ? 0xFFFD : u));
    }
    t.table.odd_first = uint8_t(odd_last < 0 ? 0 : odd_first);
    t.table.odd_count = uint16_t(odd_last < 0 ? 0 : odd_last - odd_first + 1);
    for (int k = 0; k < 32; ++k) {
        const int byte = t.table.odd_first + k;
        const int differs = k < t.table.odd_count ? t.table.unit[byte] ^ byte : 0;
        t.table.odd_low[k] = uint8_t(differs & 0xFF);
        t.table.odd_high[k] = uint8_t(differs >> 8);
    }

    // Every unit of the BMP but the surrogates, a byte each.
    units.clear();
    for (uint32_t c = 0; c < 0x10000; ++c)
        if (!is_surrogate(char16_t(c))) units.push_back(char16_t(c));
    std::vector<char> written;
    if (!write_units(out.h, units, written) || written.size() != units.size()) return false;
    // A pair and the lone halves, alone and between two letters.
    std::vector<char> probe;
    if (!write_units(out.h, {0xD800, 0xDC00}, probe) || probe.size() != 1) return false;
    const char pair_byte = probe[0];
    if (!write_units(out.h, {0xDBFF, 0xDFFF, 0xD83D, 0xDE00}, probe) || probe != std::vector<char>{pair_byte, pair_byte})
        return false;
    if (!write_units(out.h, {0x41, 0xD800, 0x41}, probe) || probe.size() != 3) return false;
    const char lone = probe[1];
    const char a = written[0x41];
    const std::vector<char> want{a, lone, a, lone, lone, a, lone};
    if (!write_units(out.h, {0x41, 0xD800, 0x41, 0xDC00, 0xDBFF, 0x41, 0xDFFF}, probe) || probe != want) return false;
    // A high half that ends the text is a character cut short: one
    // converter writes it as a lone surrogate, another refuses the text.
    if (write_units(out.h, {0x41, 0xDBFF}, probe)) {
        if (probe != std::vector<char>{a, lone}) return false;
        t.table.refuses_cut_pair = false;
    } else {
        t.table.refuses_cut_pair = true;
    }

    // The two stages; blocks that are alike are kept once.
    std::array<uint8_t, 256> block;
    size_t next = 0;  // index into written, in code point order without the surrogates
    for (uint32_t hi = 0; hi < 256; ++hi) {
        for (uint32_t lo = 0; lo < 256; ++lo)
            block[lo] = (hi >= 0xD8 && hi <= 0xDF) ? uint8_t(lone) : uint8_t(written[next++]);
        auto same = std::find(t.blocks.begin(), t.blocks.end(), block);
        if (same == t.blocks.end()) {
            t.blocks.push_back(block);
            same = t.blocks.end() - 1;
        }
        t.table.block_of[hi] = uint8_t(same - t.blocks.begin());
    }
    KEL_DEBUG_REQUIRE(next == written.size());
    t.table.pair_byte = uint8_t(pair_byte);
    t.table.blocks = reinterpret_cast<const uint8_t(*)[256]>(t.blocks.data());
    return true;
}

static_assert(sizeof(std::array<uint8_t, 256>) == 256);

// The tables of each row, made under its once flag: the row's own when it
// is the first row of its converter, else those of that first row; the
// row's entry then holds them, or kNone when it has none, so that a look-up
// after the first is one load.
const SingleByte kNone{};
std::array<std::once_flag, kRows> g_table_once;
std::array<std::unique_ptr<OwnedTable>, kRows> g_owned;
std::array<std::atomic<const SingleByte *>, kRows> g_tables{};

// The byte-to-byte tables of each pair of rows, made on first use; a
// thread that loses the race to publish one frees its own.
using PairRow = std::array<std::atomic<const uint8_t *>, kRows>;
std::array<std::atomic<PairRow *>, kRows> g_pairs{};

PairRow *pair_row(int32_t src_row) {
    PairRow *r = g_pairs[size_t(src_row)].load(std::memory_order_acquire);
    if (r != nullptr) return r;
    auto *fresh = new (std::nothrow) PairRow{};
    if (fresh == nullptr) return nullptr;
    if (g_pairs[size_t(src_row)].compare_exchange_strong(r, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return r;
}

// ---- A converter's room -------------------------------------------------------------

// What the first `want` units of the source become through the handle,
// flushed, as the engine's search over prefixes measures them: one unit
// fewer when the last of them is the high half of a pair, and the whole
// text when it has fewer.  Their bytes (-1 when the converter fails);
// written into dst, whose room the caller knows they fit, when it is
// given, else only counted.
struct Prefix {
    int32_t bytes;
    bool whole_text;  // the text ended within the want
};
Prefix encode_prefix(Units &src, uniconv_handle *h, int32_t want, char *dst, int32_t room) {
    src.rewind();
    uniconv_HandleReset(h);
    char scratch[512];
    char *const base = dst != nullptr ? dst : scratch;
    const char *const tend = dst != nullptr ? dst + room : scratch + sizeof scratch;
    char *t = base;
    int64_t counted = 0;  // bytes of earlier fills of the scratch
    char16_t buf[kPiece];
    int32_t have = 0;  // units the converter left unread, at the start of buf
    int32_t fed = 0;   // units taken from the source
    bool whole = false;
    for (;;) {
        int32_t n = src.next(buf + have, kPiece - have);
        if (src.failed()) return {-1, false};
        if (n == 0 || (src.at_end() && fed + n <= want)) whole = true;
        n = std::min(n, want - fed);
        fed += n;
        const bool end = whole || fed >= want;
        int32_t total = have + n;
        if (end && !whole && total > 0 && is_high(buf[total - 1])) --total;  // whole units only
        const char16_t *s = buf;
        for (;;) {
            const int32_t r = uniconv_FromUnicode(h, &t, tend, &s, buf + total, end ? 1 : 0);
            if (r == UNICONV_E_NOROOM && dst == nullptr) {
                counted += t - scratch;
                t = scratch;
                continue;
            }
            if (r != UNICONV_OK) return {-1, false};
            break;
        }
        have = int32_t(buf + total - s);
        if (have > 0) std::memmove(buf, s, size_t(have) * sizeof(char16_t));
        if (end) break;
    }
    counted += t - base;
    return {int32_t(std::min<int64_t>(counted, INT32_MAX)), whole};
}

}  // namespace

// Contract in kel_cspieces.h.
void set_engine_substitutes(uniconv_handle *h) {
    uniconv_SetSubstituteChar(h, '?');
    uniconv_SetDBCSSubstituteChar(h, 0x3F3F);
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__SSE2__)
namespace {

// The sixteen bytes v widened, each the unit of its value, into d.
inline void store_widened(__m128i v, unsigned char *d) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), _mm_unpackhi_epi8(v, zero));
}

// The lanes of sixteen bytes that lie in the table's odd span, from `at`,
// the bytes less odd_first: at most odd_count - 1 (`last`, unsigned)
// leaves nothing when that is taken off.
inline __m128i odd_lanes(__m128i at, __m128i last) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(at, last), _mm_setzero_si128());
}

// The three ways of widening whole blocks of sixteen bytes of the n at b
// into d; each gives the bytes it took (a multiple of sixteen).

// Each byte as the unit of its value.
int32_t widen_plain(const unsigned char *b, unsigned char *d, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) store_widened(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i)), d + 2 * i);
    return i;
}

// By a table whose odd span holds at most 32 bytes, with no branch on the
// bytes: each lane's difference from its own value is looked up among the
// span's 32 by byte shuffles (its low and high byte, from the span's first
// or second sixteen; a shuffle gives zero for a lane whose index has its
// top bit set) and applied where the lane is odd.
__attribute__((target("ssse3"))) int32_t widen_few_odd(const SingleByte &t, const unsigned char *b, unsigned char *d,
                                                       int32_t n) {
    const __m128i zero = _mm_setzero_si128(), to_first = _mm_set1_epi8(0x70), to_second = _mm_set1_epi8(0x10);
    const __m128i first = _mm_set1_epi8(char(t.odd_first)), last = _mm_set1_epi8(char(t.odd_count - 1));
    auto table = [](const uint8_t *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); };
    const __m128i low0 = table(t.odd_low), low1 = table(t.odd_low + 16);
    const __m128i high0 = table(t.odd_high), high1 = table(t.odd_high + 16);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        const __m128i at = _mm_sub_epi8(v, first);  // a lane's place in the span, where it is odd
        const __m128i odd = odd_lanes(at, last);
        // 0x70 to 0x7F for a place in the first sixteen (0x80 up, zero, in
        // the second); 0x00 to 0x0F for one in the second (0xF0 up in the
        // first).
        const __m128i in_first = _mm_adds_epu8(at, to_first), in_second = _mm_sub_epi8(at, to_second);
        const __m128i low = _mm_and_si128(
            odd, _mm_or_si128(_mm_shuffle_epi8(low0, in_first), _mm_shuffle_epi8(low1, in_second)));
        const __m128i high = _mm_and_si128(
            odd, _mm_or_si128(_mm_shuffle_epi8(high0, in_first), _mm_shuffle_epi8(high1, in_second)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 2 * i),
                         _mm_xor_si128(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(low, high)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 2 * i + 16),
                         _mm_xor_si128(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(low, high)));
    }
    return i;
}

// By a table whose odd span starts at 0x80 or above: each block widened as
// it stands, then its lanes in the span looked up one by one.  A block
// that has one costs a branch that is hard to foresee.
int32_t widen_patched(const SingleByte &t, const unsigned char *b, unsigned char *d, int32_t n) {
    const __m128i first = _mm_set1_epi8(char(t.odd_first)), last = _mm_set1_epi8(char(t.odd_count - 1));
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        store_widened(v, d + 2 * i);
        for (auto m = uint32_t(_mm_movemask_epi8(odd_lanes(_mm_sub_epi8(v, first), last))); m != 0; m &= m - 1) {
            const int32_t k = i + __builtin_ctz(m);
            const char16_t u = t.unit[b[k]];
            std::memcpy(d + 2 * k, &u, sizeof u);
        }
    }
    return i;
}

bool has_ssse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
const bool g_ssse3 = has_ssse3();

}  // namespace
#endif

constexpr int32_t kPatchedFrom = 48;  // bytes

// Contract in kel_cspieces.h.  Sixteen bytes at a time where the bytes
// that the table reads as other units, its odd span, are few (32 or
// fewer: 0x80 to 0x9F in windows-1252, 0xA4 to 0xBE in ISO 8859-15, none
// in ISO 8859-1) and the processor has SSSE3's byte shuffle; where they
// lie from 0x80 up, for a text of at least kPatchedFrom bytes, with the
// odd lanes looked up after (ASCII then costs no look-up); else, and for
// the rest of the text, four look-ups a store.
void widen_bytes(const SingleByte *t, const unsigned char *b, void *dst, int32_t n) {
    auto *d = static_cast<unsigned char *>(dst);
    auto unit = [t](unsigned char c) { return t != nullptr ? t->unit[c] : char16_t(c); };
    int32_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#if defined(__SSE2__)
    const int32_t odd = t != nullptr ? t->odd_count : 0;
    if (odd == 0) i = widen_plain(b, d, n);
    else if (odd <= 32 && g_ssse3) i = widen_few_odd(*t, b, d, n);
    else if (n >= kPatchedFrom && t->odd_first >= 0x80) i = widen_patched(*t, b, d, n);
#endif
    for (; i + 4 <= n; i += 4) {  // four units a store, the first at the lowest address
        const uint64_t w = uint64_t(unit(b[i])) | uint64_t(unit(b[i + 1])) << 16 | uint64_t(unit(b[i + 2])) << 32 |
                           uint64_t(unit(b[i + 3])) << 48;
        std::memcpy(d + 2 * i, &w, sizeof w);
    }
#endif
    for (; i < n; ++i) {
        const char16_t u = unit(b[i]);
        std::memcpy(d + 2 * i, &u, sizeof u);
    }
}

namespace {

// The table of a row, read on the first call for it: its own, the first
// row's of the same converter, or kNone.
[[gnu::noinline]] const SingleByte *first_single_byte(int32_t row) {
    std::call_once(g_table_once[size_t(row)], [row] {
        const int32_t lib = kel_charset_table[row].library_id;
        const SingleByte *made = &kNone;
        int32_t first = 0;  // the first row of the same converter
        while (kel_charset_table[first].library_id != lib) ++first;
        if (first < row) {
            if (const SingleByte *shared = single_byte(first)) made = shared;
        } else if (uniconv_IsSingleByte(lib) == 1) {
            try {
                auto owned = std::make_unique<OwnedTable>();
                if (read_tables(lib, *owned)) {
                    made = &owned->table;
                    g_owned[size_t(row)] = std::move(owned);
                }
            } catch (const std::bad_alloc &) {
                // The set keeps its converter.
            }
        }
        g_tables[size_t(row)].store(made, std::memory_order_release);
    });
    return g_tables[size_t(row)].load(std::memory_order_acquire);
}

}  // namespace

// Contract in kel_cspieces.h.
const SingleByte *single_byte(int32_t row) {
    if (row < 0 || size_t(row) >= kRows) return nullptr;
    const SingleByte *t = g_tables[size_t(row)].load(std::memory_order_acquire);
    if (t == nullptr) [[unlikely]] t = first_single_byte(row);
    return t != &kNone ? t : nullptr;
}

// Contract in kel_cspieces.h.
const uint8_t *byte_to_byte(int32_t src_row, int32_t dst_row) {
    const SingleByte *s = single_byte(src_row);
    if (s == nullptr) return nullptr;
    const SingleByte *d = single_byte(dst_row);
    if (d == nullptr) return nullptr;
    PairRow *row = pair_row(src_row);
    if (row == nullptr) return nullptr;
    std::atomic<const uint8_t *> &slot = (*row)[size_t(dst_row)];
    const uint8_t *have = slot.load(std::memory_order_acquire);
    if (have != nullptr) return have;
    auto *fresh = new (std::nothrow) uint8_t[256];
    if (fresh == nullptr) return nullptr;
    for (int b = 0; b < 256; ++b) fresh[b] = d->byte_of(s->unit[b]);
    if (slot.compare_exchange_strong(have, fresh, std::memory_order_acq_rel)) return fresh;
    delete[] fresh;
    return have;
}

// ---- Units --------------------------------------------------------------------------

Units Units::of_table(const SingleByte &t, const char *text, int32_t len) {
    Units u(Kind::TABLE, text, len);
    u.table_ = &t;
    return u;
}

Units Units::of_handle(uniconv_handle *h, const char *text, int32_t len) {
    Units u(Kind::HANDLE, text, len);
    u.handle_ = h;
    uniconv_HandleReset(h);
    return u;
}

Units Units::of_utf16(const void *units, int32_t n, bool lone_as_three) {
    Units u(Kind::UTF16, units, n);
    u.lone_as_three_ = lone_as_three;
    return u;
}

void Units::rewind() {
    pos_ = 0;
    read_ = 0;
    has_carry_ = false;
    done_ = false;
    failed_ = false;
    limited_ = false;
    if (kind_ == Kind::HANDLE) uniconv_HandleReset(handle_);
}

// The next units of the text into buf (cap >= 1), before the carry and the
// limit are applied: their number, 0 at the end.
int32_t Units::raw(char16_t *buf, int32_t cap) {
    switch (kind_) {
        case Kind::UTF16: {
            if (!lone_as_three_) {
                const int32_t n = std::min(cap, len_ - pos_);
                // The caller's units, at any alignment.
                std::memcpy(buf, static_cast<const char *>(text_) + 2 * size_t(pos_), size_t(n) * sizeof(char16_t));
                pos_ += n;
                return n;
            }
            const auto *b = static_cast<const unsigned char *>(text_);
            auto unit_at = [b](int32_t i) {
                char16_t c;
                std::memcpy(&c, b + 2 * i, sizeof c);
                return c;
            };
            int32_t n = 0;
            while (n < cap && pos_ < len_) {
                const char16_t u = unit_at(pos_);
                if (!is_surrogate(u)) {
                    buf[n++] = u;
                    ++pos_;
                } else if (is_high(u) && pos_ + 1 < len_ && is_low(unit_at(pos_ + 1))) {
                    if (cap - n < 2) break;
                    buf[n++] = u;
                    buf[n++] = unit_at(pos_ + 1);
                    pos_ += 2;
                } else {
                    if (cap - n < 3) break;
                    buf[n++] = 0xFFFD;
                    buf[n++] = 0xFFFD;
                    buf[n++] = 0xFFFD;
                    ++pos_;
                }
            }
            return n;
        }
        case Kind::TABLE: {
            const int32_t n = std::min(cap, len_ - pos_);
            widen_bytes(table_, static_cast<const unsigned char *>(text_) + pos_, buf, n);
            pos_ += n;
            return n;
        }
        case Kind::HANDLE: {
            if (done_) return 0;
            unic_utf16 *t = buf;
            const char *s = static_cast<const char *>(text_) + pos_;
            const int32_t r = uniconv_ToUnicode(handle_, &t, buf + cap, &s, static_cast<const char *>(text_) + len_, 1);
            pos_ = int32_t(s - static_cast<const char *>(text_));
            if (r == UNICONV_OK) {
                done_ = true;
            } else if (r != UNICONV_E_NOROOM) {
                failed_ = true;
                return 0;
            }
            return int32_t(t - buf);
        }
    }
    return 0;
}

// Contract in kel_cspieces.h.
int32_t Units::next(char16_t *buf, int32_t cap) {
    KEL_DEBUG_REQUIRE(cap >= 2);
    if (failed_ || limited_) return 0;
    int32_t n = 0;
    if (has_carry_) {
        buf[n++] = carry_;
        has_carry_ = false;
    }
    // A converter may stop with nothing new while its target is short of a
    // whole character; a piece always holds one when the text has one.
    while (n < cap) {
        const int32_t got = raw(buf + n, cap - n);
        if (failed_) return 0;
        n += got;
        if (got == 0) break;
        if (kind_ != Kind::HANDLE || n >= 2) break;
    }
    // A high half that ends a piece waits for the next, unless the text
    // ends with it.
    if (n >= 2 && is_high(buf[n - 1])) {
        const bool at_end = kind_ == Kind::HANDLE ? done_ : pos_ >= len_;
        if (!at_end) {
            carry_ = buf[--n];
            has_carry_ = true;
        }
    }
    if (int64_t(read_) + n > limit_) {
        n = limit_ - read_;
        if (n > 0 && is_high(buf[n - 1])) --n;
        limited_ = true;
        has_carry_ = false;
    }
    read_ += n;
    return n;
}

// ---- Writers ------------------------------------------------------------------------

namespace {

// The longest text, in bytes, that goes through a converter whole.
constexpr int32_t kShortText = 512;

// A short text of the source's handle through it whole, into work (cap
// units at most): their number, the source then marked as read; -1, the
// source rewound, where the converter fails or stops short of the end, or
// the units pass the source's limit.  Not inlined, so that the compiler
// does not take the converter for a reader of the buffer it fills.
[[gnu::noinline]] int32_t decode_whole(Units &src, uniconv_handle *h, const char *text, int32_t len,
                                       char16_t *work, int32_t cap) {
    char16_t *t = work;
    const char *s = text;
    const int32_t r = uniconv_ToUnicode(h, &t, work + cap, &s, text + len, 1);
    const int32_t n = int32_t(t - work);
    if (r != UNICONV_OK || n > src.limit()) {
        src.rewind();
        return -1;
    }
    src.units_taken(n);
    return n;
}

// A short text through a converter into UTF-16, through a work buffer:
// what the pieces give, when the whole text fits the room and the limit
// and no unit in it is replaced or stops the copy.  True with the result
// in *out; false with the source rewound and the room untouched.
bool short_to_utf16(Units &src, uniconv_handle *h, const char *text, int32_t len, void *dst, int32_t room,
                    Utf16Written *out) {
    char16_t work[kShortText + 1];
    const int32_t n = decode_whole(src, h, text, len, work, std::min(room / 2, kShortText + 1));
    if (n < 0) return false;
    if (!plain_units(work, n)) {
        src.rewind();
        return false;
    }
    std::memcpy(dst, work, size_t(n) * sizeof(char16_t));
    *out = {2 * n, false, false, false};
    return true;
}

}  // namespace

// Contract in kel_cspieces.h.  A short text through a converter is
// converted whole when it can be; anything else a piece at a time.
Utf16Written to_utf16_room(Units &src, void *dst, int32_t room) {
    uniconv_handle *h = nullptr;
    int32_t len = 0;
    if (const char *text = src.unread_handle_text(&h, &len); text != nullptr && len <= kShortText) {
        if (Utf16Written w{}; short_to_utf16(src, h, text, len, dst, room, &w)) return w;
    }
    auto *d = static_cast<unsigned char *>(dst);
    const int32_t cap_units = room / 2;
    int32_t w = 0;  // units written
    char16_t buf[kPiece];
    for (;;) {
        const int32_t n = src.next(buf, kPiece);
        if (src.failed()) return {0, false, false, true};
        if (n == 0) return {2 * w, false, false, false};
        int32_t i = 0;
        while (i < n) {
            // A run of units that are characters of their own: none from
            // U+D800 up, by vectors and words, then one by one.
            int32_t j = below_d800_end(buf, i, n);
            while (j < n && (buf[j] < 0xD800 || (buf[j] > 0xDFFF && buf[j] < 0xFFFE))) ++j;
            const int32_t run = std::min(j - i, cap_units - w);
            std::memcpy(d + 2 * w, buf + i, size_t(run) * sizeof(char16_t));
            w += run;
            if (run < j - i) return {2 * w, true, false, false};
            i = j;
            if (i == n) break;
            const char16_t u = buf[i];
            if (w >= cap_units) return {2 * w, true, false, false};
            if (u >= 0xFFFE) return {2 * w, false, true, false};
            if (is_high(u) && i + 1 < n && is_low(buf[i + 1])) {
                if (cap_units - w < 2) return {2 * w, true, false, false};
                std::memcpy(d + 2 * w, buf + i, 2 * sizeof(char16_t));
                w += 2;
                i += 2;
            } else {
                const char16_t sub = 0xFFFD;  // a lone surrogate, as its UTF-8 form reads
                std::memcpy(d + 2 * w, &sub, sizeof sub);
                ++w;
                ++i;
            }
        }
    }
}

// Hands the source's pieces in turn to piece(buf, n, w), which writes
// them at dst + w (advancing w) and answers 1 to go on, -113 where the
// room stops it or 0 where the text is refused.
template <typename Piece>
Written write_pieces(Units &src, Piece piece) {
    int32_t w = 0;
    char16_t buf[kPiece];
    for (;;) {
        const int32_t n = src.next(buf, kPiece);
        if (src.failed()) return {PV_FAIL, 0};
        if (n == 0) return {PV_SUCCEED, w};
        const int32_t code = piece(buf, n, w);
        if (code != PV_SUCCEED) return {code, code == PV_FAIL ? 0 : w};
    }
}

namespace {

// A text of a single-byte set whose bytes read as no surrogate, into
// UTF-8 by the set's UTF-8 forms: what to_utf8_room gives for its units.
// Eight bytes at a time while the room keeps space for their forms and
// three more, and three more bytes of text follow them: eight ASCII bytes
// that read as themselves are copied as they stand, else each form is
// stored as four bytes, its last one or two past the form written over by
// the forms that follow.  The rest, a form at a time as it fits.
Written table_to_utf8(const SingleByte &t, const unsigned char *b, int32_t len, char *dst, int32_t room) {
    int32_t i = 0, w = 0;
    constexpr int32_t kSlack = 8 * 3 + 1 + 3 * 3;  // eight forms, the last one's fourth byte, three forms more
    const uint64_t ascii_mask = t.ascii_as_is() ? 0x8080808080808080ULL : ~uint64_t(0);
    while (len - i >= 8 + 3 && room - w >= kSlack) {
        uint64_t eight;
        std::memcpy(&eight, b + i, sizeof eight);
        if ((eight & ascii_mask) == 0) {
            std::memcpy(dst + w, &eight, sizeof eight);
            w += 8;
        } else {
            for (int32_t k = 0; k < 8; ++k) {
                const uint8_t *e = t.utf8[b[i + k]];
                std::memcpy(dst + w, e, 4);
                w += e[3];
            }
        }
        i += 8;
    }
    for (; i < len; ++i) {
        const uint8_t *e = t.utf8[b[i]];
        if (room - w < e[3]) return {KEL_E_TRUNCATED, w};
        std::memcpy(dst + w, e, e[3]);
        w += e[3];
    }
    return {PV_SUCCEED, w};
}

}  // namespace

// Contract in kel_cspieces.h.  A text of a single-byte set whose bytes
// read as no surrogate goes straight through the set's UTF-8 forms, a
// short text through a converter as one piece; any other source a piece
// at a time.
Written to_utf8_room(Units &src, char *dst, int32_t room) {
    const SingleByte *table = nullptr;
    int32_t len = 0;
    if (const char *text = src.unread_bytes(&table, &len); text != nullptr && table->plain)
        return table_to_utf8(*table, reinterpret_cast<const unsigned char *>(text), len, dst, room);
    auto piece = [dst, room](const char16_t *buf, int32_t n, int32_t &w) {
        if (room - w >= 3 * n) {  // three bytes a unit: no character can be cut
            w = int32_t(put_units_utf8(buf, n, dst + w) - dst);
            return PV_SUCCEED;
        }
        for (int32_t i = 0; i < n;) {
            int32_t step = 1;
            const uint32_t c = char_at(buf, i, n, &step);
            if (room - w < (c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4)) return KEL_E_TRUNCATED;
            w += put_utf8(dst + w, c);
            i += step;
        }
        return PV_SUCCEED;
    };
    // A short text through a converter: its units whole, as one piece,
    // when they are within the limit.
    uniconv_handle *h = nullptr;
    if (const char *text = src.unread_handle_text(&h, &len); text != nullptr && len <= kShortText) {
        char16_t work[kShortText + 1];
        if (const int32_t n = decode_whole(src, h, text, len, work, kShortText + 1); n >= 0) {
            int32_t w = 0;
            const int32_t code = n > 0 ? piece(work, n, w) : PV_SUCCEED;
            return {code, w};
        }
    }
    return write_pieces(src, piece);
}

namespace {

// n units at b (any alignment) into a single-byte set: the whole text
// read in place, or one piece of it (which ends with a high half only
// where the text does).
Written units_to_table(const unsigned char *b, int32_t n, const SingleByte &t, char *dst, int32_t room) {
    auto unit = [b](int32_t i) {
        char16_t u;
        std::memcpy(&u, b + 2 * size_t(i), sizeof u);
        return u;
    };
    int32_t i = 0, w = 0;
    while (i < n) {
        // A run of units that are not surrogates, a byte each: four at a
        // time while none is from U+D800 up, then one by one.
        const int32_t stop = i + std::min(n - i, room - w);
        const int32_t shift = w - i;  // the byte of unit j goes to dst[j + shift]
        int32_t j = i;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Four units below U+0100, as most of a Latin text is, read their
        // block directly.
        const uint8_t *latin = t.blocks[t.block_of[0]];
        for (; j + 4 <= stop; j += 4) {  // the first unit in the low bits
            uint64_t four;
            std::memcpy(&four, b + 2 * size_t(j), sizeof four);
            uint32_t bytes = 0;  // the four bytes, one store
            if ((four & 0xFF00FF00FF00FF00ULL) == 0) {
                for (int32_t k = 0; k < 4; ++k) bytes |= uint32_t(latin[(four >> (16 * k)) & 0xFF]) << (8 * k);
            } else {
                if (any_from_d800(four)) break;
                for (int32_t k = 0; k < 4; ++k) bytes |= uint32_t(t.byte_of(char16_t(four >> (16 * k)))) << (8 * k);
            }
            std::memcpy(dst + j + shift, &bytes, sizeof bytes);
        }
#endif
        for (; j < stop && !is_surrogate(unit(j)); ++j) dst[j + shift] = char(t.byte_of(unit(j)));
        w += j - i;
        i = j;
        if (i == n) break;
        if (w >= room) return {KEL_E_TRUNCATED, w};
        const char16_t u = unit(i);
        if (is_high(u) && i + 1 == n && t.refuses_cut_pair) return {PV_FAIL, 0};
        if (is_high(u) && i + 1 < n && is_low(unit(i + 1))) {
            dst[w++] = char(t.pair_byte);
            i += 2;
        } else {
            dst[w++] = char(t.byte_of(u));
            ++i;
        }
    }
    return {PV_SUCCEED, w};
}

}  // namespace

// Contract in kel_cspieces.h.  UTF-16 units as they stand are read in
// place; any other source a piece at a time.
Written to_table_room(Units &src, const SingleByte &t, char *dst, int32_t room) {
    int32_t whole = 0;
    if (const void *units = src.unread_units(&whole))
        return units_to_table(static_cast<const unsigned char *>(units), whole, t, dst, room);
    return write_pieces(src, [&t, dst, room](const char16_t *buf, int32_t n, int32_t &w) {
        // A piece ends with a high half only where the text does.
        const Written r = units_to_table(reinterpret_cast<const unsigned char *>(buf), n, t, dst + w, room - w);
        w += r.bytes;
        return r.code;
    });
}

// Contract in kel_cspieces.h.  When the text does not fit, the last bytes
// the converter wrote may be part of a character the cut leaves out: the
// room's last bytes are kept aside before it may reach them and put back
// past the cut's result.  UTF-16 units as they stand go to the converter
// in place when they are aligned as its units must be: into a work buffer
// when the room is short, else into the room short of its last bytes,
// which are kept only if the text goes on past it.  Any other source goes
// a piece at a time, the room's last bytes kept first.
Written to_handle_room(Units &src, uniconv_handle *h, char *dst, int32_t room) {
    constexpr int32_t kMargin = 32;  // more than the bytes of any character, or of a sequence written as one
    const int32_t kept_from = std::max(0, room - kMargin);
    char kept[kMargin];
    bool have_kept = false;
    auto keep = [&] {
        if (room > kept_from) std::memcpy(kept, dst + kept_from, size_t(room - kept_from));
        have_kept = true;
    };

    // The text does not fit, the converter having read `past` units: the
    // cut, among the prefixes up to just past them (whose bytes do not
    // fit), growing the bound while they do.
    auto cut = [&](int32_t past) -> Written {
        int32_t lo = 0, hi = past + 1;
        for (int32_t step = 8;; step *= 2) {
            const Prefix p = encode_prefix(src, h, hi, nullptr, room);
            if (p.bytes < 0) return {PV_FAIL, 0};
            if (p.bytes > room) break;
            if (p.whole_text) {  // all of it fits after all
                lo = hi;
                break;
            }
            lo = hi;
            hi = past + step;
        }
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            const Prefix p = encode_prefix(src, h, mid, nullptr, room);
            if (p.bytes < 0) return {PV_FAIL, 0};
            if (p.bytes <= room) lo = mid;
            else hi = mid;
        }
        const Prefix fit = encode_prefix(src, h, lo, dst, room);
        if (fit.bytes < 0 || fit.bytes > room) return {PV_FAIL, 0};
        if (have_kept)
            for (int32_t i = std::max(fit.bytes, kept_from); i < room; ++i) dst[i] = kept[i - kept_from];
        return {fit.whole_text ? PV_SUCCEED : KEL_E_TRUNCATED, fit.bytes};
    };

    uniconv_HandleReset(h);
    int32_t whole = 0;
    if (const void *units = src.unread_units(&whole);
        units != nullptr && reinterpret_cast<uintptr_t>(units) % alignof(unic_utf16) == 0) {
        const auto *first = static_cast<const unic_utf16 *>(units);
        const unic_utf16 *s = first;
        constexpr int32_t kShortRoom = 256;
        if (room <= kShortRoom) {
            char work[kShortRoom];
            char *t = work;
            const int32_t r = uniconv_FromUnicode(h, &t, work + room, &s, first + whole, 1);
            if (r == UNICONV_OK) {
                std::memcpy(dst, work, size_t(t - work));
                return {PV_SUCCEED, int32_t(t - work)};
            }
            return r == UNICONV_E_NOROOM ? cut(int32_t(s - first)) : Written{PV_FAIL, 0};
        }
        char *t = dst;
        int32_t r = uniconv_FromUnicode(h, &t, dst + kept_from, &s, first + whole, 1);
        if (r == UNICONV_E_NOROOM) {  // on into the rest of the room
            keep();
            r = uniconv_FromUnicode(h, &t, dst + room, &s, first + whole, 1);
        }
        if (r == UNICONV_OK) return {PV_SUCCEED, int32_t(t - dst)};
        return r == UNICONV_E_NOROOM ? cut(int32_t(s - first)) : Written{PV_FAIL, 0};
    }
    keep();
    char *t = dst;
    char16_t buf[kPiece];
    int32_t have = 0;
    for (;;) {
        const int32_t n = src.next(buf + have, kPiece - have);
        if (src.failed()) return {PV_FAIL, 0};
        const bool end = n == 0 || src.at_end();
        const char16_t *s = buf;
        const int32_t r = uniconv_FromUnicode(h, &t, dst + room, &s, buf + have + n, end ? 1 : 0);
        if (r == UNICONV_E_NOROOM) {
            const int32_t unread = int32_t(buf + have + n - s);
            return cut(src.read() - unread);  // [0, units read]
        }
        if (r != UNICONV_OK) return {PV_FAIL, 0};
        have = int32_t(buf + have + n - s);
        if (have > 0) std::memmove(buf, s, size_t(have) * sizeof(char16_t));
        if (end) return {PV_SUCCEED, int32_t(t - dst)};
    }
}

}  // namespace kel::intl::pieces
