// kel_unic.cpp - UTF-16 text (unichar 25, unitext 29) to every other kind,
// by way of UTF-8: the temporary UTF-8 locale, the length of terminated
// UTF-16 text, and the members whose source is UTF-16 (the UNIC rows of
// kel_members.def).
//
// A UTF-16 value is units in the machine's byte order, its length in bytes
// (an odd last byte is invalid, as are U+FFFE and U+FFFF; a lone surrogate
// is not, and becomes the three-byte form of its own value).  The members
// turn it into UTF-8 in a work buffer, then:
//   - numbers, money and bit hand the UTF-8 text to the text core of their
//     kind with the attributes of the context's UTF-8 set: what the
//     character member would do under a UTF-8 locale, without making one;
//   - dates and character text hand it to the character member under the
//     context's UTF-8 locale, whose collate, ctype and time slots hold the
//     UTF-8 entries (the date readers and writers take their set from the
//     time slot, the text copy from ctype); it is made once per default
//     locale and kept with the localisation state, so a call only finds
//     it.  Character text that the character-set engine would convert
//     through the Unicode library (no lone surrogate, no quotes doubled)
//     goes from the units into the destination's set at once, through the
//     set's single-byte table or a converter kept for it, a piece at a
//     time, and text into the UTF-8 set is written as UTF-8 as it stands,
//     with the cut of the UTF-8 form and the finish the two steps give
//     (kel_csconv_internal.h): no UTF-8 between, nothing allocated;
//   - binary and UTF-16 destinations copy the units, checking them;
//   - varchar and varbinary go through the char or bin member into a work
//     buffer and then the varchar or varbinary step.
// The work buffers of the fixed-size kinds hold the longest text of their
// kind (64 bytes for the integers, 1024 for floats, 79 for exact numerics,
// 24 for money, 2048 for dates); a run of trailing blanks of a
// blank-padded value is read as one blank, so padding never makes a value
// too long.  Work buffers are owned by guards and released on every path.

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kel_unic.h"
#include "kel_internal.h"
#include "kel_locale.h"
#include "kel_intload.h"
#include "intl/kel_csconv_internal.h"
#include "intl/kel_intl_attr.h"
#include "intl/kel_locale_internal.h"
#include "kel_utf.h"
#include "kel_ctype.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_unic")

#include "conv/kel_finish.h"
#include "conv/kel_textconv.h"

extern "C" {

// Contract in kel_unic.h.
KEL_API uint64_t keln_unistrlen(const kel_utf16 *text) {
    KEL_REQUIRE_PTR(text);
    if (text == nullptr) return 0;
    uint64_t n = 0;
    while (text[n] != 0) ++n;
    return 2 * n;
}

// Contract in kel_unic.h.
KEL_API int32_t kel__unic_utf8_locale(kel_context *ctx, kel_locale **loc_out) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(loc_out);
    if (ctx == nullptr || loc_out == nullptr) return KEL_TRACE(PV_FAIL);
    *loc_out = nullptr;
    kel_locale *loc = nullptr;
    int32_t rc = keln_loc_alloc(ctx, &loc);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    rc = kel::intl::utf8_slots(ctx, loc);
    if (rc != PV_SUCCEED) {
        kel__unic_locale_drop(ctx, loc);
        return KEL_TRACE(rc);
    }
    *loc_out = loc;
    return PV_SUCCEED;
}

// Contract in kel_unic.h.
KEL_API int32_t kel__unic_locale_drop(kel_context *ctx, kel_locale *loc) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(loc);
    if (ctx == nullptr || loc == nullptr) return KEL_TRACE(PV_FAIL);
    return KEL_TRACE(keln_loc_drop(ctx, loc));
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace kel::unic {

using kel::textconv::Core;

enum class Rule {
    I1, I2, I4, I8, Ui2, Ui4, Ui8, Flt4, Flt8, Num, Mny4, Money, Bit,  // text cores
    Date4, Datetime, Datea, Timea,                                     // character members
    Char, Text, Bin, Unichar, Image, Varchar, Varbin
};

constexpr uint64_t kUtf16Types = uint64_t(1) << 25 | uint64_t(1) << 29;

constexpr bool in_set(uint64_t set, kel_datatype t) { return t >= 0 && t < 64 && (set >> t & 1) != 0; }

// The destinations whose room is the format's maximum length.
constexpr bool has_room(Rule r) {
    return r == Rule::Char || r == Rule::Text || r == Rule::Bin || r == Rule::Unichar || r == Rule::Image;
}

// The entry checks in their fixed order; true when all hold.  A failed
// check is reported (the process stops under the default abort mode).
// Reached only when one of them fails (entry_holds).  The destination is
// only compared with null, and is not const: it may not be written yet.
template <uint64_t Dsts, Rule R>
[[gnu::noinline, gnu::cold]] bool entry_ok(const kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
              void *dst, const int32_t *result_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr)
        return false;
    KEL_REQUIRE(src_fmt->maxlength >= 1);
    if (src_fmt->maxlength < 1) return false;
    if constexpr (has_room(R)) {
        KEL_REQUIRE(dst_fmt->maxlength >= 0);
        if (dst_fmt->maxlength < 0) return false;
    }
    KEL_REQUIRE(in_set(kUtf16Types, src_fmt->datatype));
    KEL_REQUIRE(in_set(Dsts, dst_fmt->datatype));
    return in_set(kUtf16Types, src_fmt->datatype) && in_set(Dsts, dst_fmt->datatype);
}

// True when every entry check holds (nothing to report).
template <uint64_t Dsts, Rule R>
inline bool entry_holds(const kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                        const kel_datafmt *dst_fmt, void *dst, const int32_t *result_len) {
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr || src_fmt->maxlength < 1)
        return false;
    if (has_room(R) && dst_fmt->maxlength < 0) return false;
    return in_set(kUtf16Types, src_fmt->datatype) && in_set(Dsts, dst_fmt->datatype);
}

// The source length with a run of trailing blank units read as one blank
// (an odd last byte stays, for the converter to refuse).
int32_t without_padding(const void *src, int32_t len) {
    if (len % 2 != 0) return len;
    const auto *b = static_cast<const unsigned char *>(src);
    auto unit = [b](int32_t at) {
        char16_t u;
        std::memcpy(&u, b + at, sizeof u);
        return u;
    };
    while (len >= 4 && unit(len - 2) == u' ' && unit(len - 4) == u' ') len -= 2;
    return len;
}

// A block from keln_malloc, freed when the guard goes.
class HeapBuf {
  public:
    explicit HeapBuf(size_t bytes) : p_(static_cast<char *>(keln_malloc(std::max<size_t>(bytes, 1)))) {
        if (p_ != nullptr) std::memset(p_, 0, std::max<size_t>(bytes, 1));
    }
    ~HeapBuf() { keln_free(p_); }
    HeapBuf(const HeapBuf &) = delete;
    HeapBuf &operator=(const HeapBuf &) = delete;
    char *get() const { return p_; }

  private:
    char *p_;
};

// The record that describes UTF-8 text to a character member: every field
// zero but the datatype (char), the terminator flag, the length and the
// locale.
kel_datafmt utf8_record(int32_t len, kel_locale *loc) {
    kel_datafmt f{};
    f.datatype = 0;
    f.format = KEL_FMT_NULLTERM;
    f.maxlength = len;
    f.locale = loc;
    return f;
}

// The work buffer of each kind read through UTF-8.
constexpr int32_t work_bytes(Rule r) {
    switch (r) {
    case Rule::Flt4:
    case Rule::Flt8: return 1024;
    case Rule::Num: return 79;
    case Rule::Mny4:
    case Rule::Money: return 24;
    case Rule::Date4:
    case Rule::Datetime:
    case Rule::Datea:
    case Rule::Timea: return 2048;
    default: return 64;  // the integers
    }
}

constexpr Core core_of(Rule r) {
    switch (r) {
    case Rule::I1: return Core::I1;
    case Rule::I2: return Core::I2;
    case Rule::I4: return Core::I4;
    case Rule::I8: return Core::I8;
    case Rule::Ui2: return Core::Ui2;
    case Rule::Ui4: return Core::Ui4;
    case Rule::Ui8: return Core::Ui8;
    case Rule::Flt4: return Core::Flt4;
    case Rule::Flt8: return Core::Flt8;
    case Rule::Num: return Core::Num;
    case Rule::Mny4: return Core::Mny4;
    case Rule::Money: return Core::Money;
    default: return Core::Bit;
    }
}

constexpr kel_conv_fn date_member(Rule r) {
    switch (r) {
    case Rule::Date4: return &keln_chartodate4;
    case Rule::Datetime: return &keln_chartodatetime;
    case Rule::Datea: return &keln_chartodatea;
    default: return &keln_chartotimea;
    }
}

// What the UTF-8 step of a fixed-size kind reports: 1 and the text, or the
// member's code.
template <Rule R>
int32_t utf8_step(const void *src, int32_t src_len, char *work, uint32_t room, uint32_t *produced) {
    const int32_t len = without_padding(src, src_len);
    // 7-bit text, the common case of numbers and dates, is its own UTF-8.
    if (len % 2 == 0 && uint32_t(len / 2) <= room) {
        const auto *b = static_cast<const unsigned char *>(src);
        int32_t n = 0;
        for (; n < len / 2; ++n) {
            char16_t u;
            std::memcpy(&u, b + 2 * n, sizeof u);
            if (u >= 0x80) break;
            work[n] = char(u);
        }
        if (n == len / 2) {
            *produced = uint32_t(n);
            return PV_SUCCEED;
        }
    }
    const uint32_t flags = kel__fou_utf16_to_utf8(src, uint32_t(len), work, room, nullptr, produced, nullptr);
    if (flags == KEL_UTF_DONE) return PV_SUCCEED;
    // The float members keep -101 for invalid UTF-16 too.
    if (flags == KEL_UTF_NOROOM || R == Rule::Flt4 || R == Rule::Flt8) return KEL_E_OVERFLOW;
    return KEL_E_NOCHARCONV;
}

// Numbers, money and bit: the text core of the kind, with the UTF-8 set's
// attributes, as the character member reads text of a UTF-8 locale.
template <Rule R>
int32_t to_number(kel_context *ctx, const void *src, int32_t src_len, const kel_datafmt *dst_fmt, void *dst,
                  int32_t *result_len, char *work, uint32_t room) {
    uint32_t produced = 0;
    const int32_t rc = utf8_step<R>(src, src_len, work, room, &produced);
    if (rc != PV_SUCCEED) return rc;
    const kel_intl_globals *g = ctx->intl_globals;
    if (g == nullptr || g->utf8 == nullptr) return KEL_TRACE(KEL_E_NOCHARCONV);  // no UTF-8 set loaded
    const kel::textconv::TextIn in{work, int32_t(produced), g->utf8->attrib, KEL_FMT_NULLTERM};
    return kel::textconv::run_core<core_of(R)>(in, kel::textconv::Out{dst, dst_fmt, result_len},
                                                kel::textconv::kCharTwin);
}

template <Rule R>
int32_t fixed_kind(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                   void *dst, int32_t *result_len) {
    constexpr int32_t kRoom = work_bytes(R);
    char work[kRoom];
    if constexpr (R == Rule::Date4 || R == Rule::Datetime || R == Rule::Datea || R == Rule::Timea) {
        uint32_t produced = 0;
        const int32_t rc = utf8_step<R>(src, src_fmt->maxlength, work, kRoom, &produced);
        if (rc != PV_SUCCEED) return rc;
        if (produced == 0) {  // no text: no date
            *result_len = 0;
            return KEL_E_SYNTAX;
        }
        kel_locale *loc = kel::intl::utf8_locale_or_null(ctx);
        if (loc == nullptr) return KEL_E_NOCHARCONV;
        const kel_datafmt text = utf8_record(int32_t(produced), loc);
        return date_member(R)(ctx, &text, work, dst_fmt, dst, result_len);
    } else {
        return to_number<R>(ctx, src, src_fmt->maxlength, dst_fmt, dst, result_len, work, kRoom);
    }
}

// Bit: any length of text, in a buffer that holds the UTF-8 form of the
// whole source (three bytes a unit at most).
int32_t to_bit(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
               void *dst, int32_t *result_len) {
    const int32_t len = without_padding(src, src_fmt->maxlength);
    const size_t need = 3 * (size_t(len) / 2);
    char stack[256];
    if (need <= sizeof stack) return to_number<Rule::Bit>(ctx, src, len, dst_fmt, dst, result_len, stack, sizeof stack);
    HeapBuf heap(need);
    if (heap.get() == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    return to_number<Rule::Bit>(ctx, src, len, dst_fmt, dst, result_len, heap.get(), uint32_t(need));
}

// True when no unit of the even-length text is U+FFFE or U+FFFF, a unit
// being one of them exactly when its value with the low bit set is 0xFFFF.
// Thirty-two units a round where the processor has SSE2, tested once a
// round; then four units a word (a zero lane of the complement).
bool units_valid(const void *src, int32_t len) {
    const auto *b = static_cast<const unsigned char *>(src);
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi16(1), all = _mm_set1_epi16(-1);
    for (; i + 64 <= len; i += 64) {
        __m128i hit = _mm_setzero_si128();
        for (int32_t j = 0; j < 64; j += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + j));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_or_si128(v, ones), all));
        }
        if (_mm_movemask_epi8(hit) != 0) return false;
    }
#endif
    constexpr uint64_t kOnes = 0x0001000100010001ULL, kHigh = 0x8000800080008000ULL;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        std::memcpy(&w, b + i, sizeof w);
        const uint64_t y = ~(w | kOnes);
        if (((y - kOnes) & ~y & kHigh) != 0) return false;
    }
    for (; i < len; i += 2) {
        char16_t u;
        std::memcpy(&u, b + i, sizeof u);
        if (u >= 0xFFFE) return false;
    }
    return true;
}

// The UTF-8 length of n units at b as if none were a surrogate (a byte a
// unit, one more from U+0080, one more from U+0800), and whether one is
// U+D800 or above: eight units at a time where the processor has SSE2.
struct UnitsForm {
    uint64_t bytes;
    bool from_d800;
};
// Inlined: a form returned through memory costs more than the count.
[[gnu::always_inline]] inline UnitsForm units_form(const unsigned char *b, int32_t n) {
    uint64_t bytes = uint64_t(n);
    bool from_d800 = false;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        // Counted the other way round: 3 bytes a unit, one fewer for each
        // unit below U+0800 and one more fewer below U+0080 (a unit below a
        // bound has nothing left after the shift by its bits).  A unit from
        // U+D800 up leaves something after U+D7FF is taken off, unsigned.
        const __m128i zero = _mm_setzero_si128(), d7ff = _mm_set1_epi16(int16_t(0xD7FF)),
                      ones = _mm_set1_epi16(1);
        __m128i high = zero, total = zero;  // total: four 32-bit sums of the -1s
        // The eight units at `at`: -1 a lane below U+0080, -1 more below
        // U+0800.
        auto count = [&](const unsigned char *at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            const __m128i below = _mm_add_epi16(_mm_cmpeq_epi16(_mm_srli_epi16(v, 7), zero),
                                                _mm_cmpeq_epi16(_mm_srli_epi16(v, 11), zero));
            high = _mm_or_si128(high, _mm_subs_epu16(v, d7ff));
            return below;
        };
        // Sixteen units a round into two sums, each at least -2 a lane a
        // round: after 8192 rounds the two together are at least -32768.
        while (n - i >= 16) {
            const int32_t rounds = std::min((n - i) / 16, 8192);
            __m128i sum0 = zero, sum1 = zero;
            for (int32_t r = 0; r < rounds; ++r, i += 16) {
                sum0 = _mm_add_epi16(sum0, count(b + 2 * i));
                sum1 = _mm_add_epi16(sum1, count(b + 2 * i + 16));
            }
            total = _mm_add_epi32(total, _mm_madd_epi16(_mm_add_epi16(sum0, sum1), ones));
        }
        // The last units: eight more, then the last eight of the text
        // again with the lanes already counted left out.
        __m128i sum = zero;
        if (n - i >= 8) {
            sum = count(b + 2 * i);
            i += 8;
        }
        if (i < n) {
            static constexpr int16_t kFromLane[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};
            const __m128i take = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kFromLane + (n - i)));
            sum = _mm_add_epi16(sum, _mm_and_si128(count(b + 2 * (n - 8)), take));
            i = n;
        }
        total = _mm_add_epi32(total, _mm_madd_epi16(sum, ones));
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), total);
        const int64_t below = int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];  // [-2i, 0]
        bytes = uint64_t(3 * int64_t(i) + below);
        from_d800 = _mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xFFFF;
    }
#endif
    for (; i < n; ++i) {
        char16_t u;
        std::memcpy(&u, b + 2 * i, sizeof u);
        bytes += (u >= 0x80) + (u >= 0x800);
        from_d800 |= u >= 0xD800;
    }
    return {bytes, from_d800};
}

// The UTF-8 form of UTF-16 text as kel__fou_utf16_to_utf8 measures it
// within a cap: the units that fit (k), their bytes, and what stopped the
// count.  A lone surrogate takes the three bytes of its own value there,
// which the UTF-8 converter of the road through UTF-16 reads as three
// U+FFFD: such text is `lone`.
struct Utf8Form {
    int32_t k;
    int32_t bytes;
    bool invalid;  // U+FFFE or U+FFFF met within the cap
    bool lone;     // a lone surrogate within the cap (three bytes of its own value)
};

// The count of utf8_form, character by character, for text with a unit
// from U+D800 up or a form beyond the cap.
[[gnu::noinline]] Utf8Form utf8_form_counted(const unsigned char *b, int32_t n, int32_t cap) {
    auto unit = [b](int32_t i) {
        char16_t u;
        std::memcpy(&u, b + 2 * i, sizeof u);
        return u;
    };
    int32_t k = 0, bytes = 0;
    bool lone = false;
    while (k < n) {
        // Four ASCII units at a time.
        if (k + 4 <= n && cap - bytes >= 4) {
            uint64_t w;
            std::memcpy(&w, b + 2 * k, sizeof w);
            if ((w & 0xFF80FF80FF80FF80ULL) == 0) {
                k += 4;
                bytes += 4;
                continue;
            }
        }
        const char16_t u = unit(k);
        int32_t w = 3, step = 1;
        if (u < 0x80) w = 1;
        else if (u < 0x800) w = 2;
        else if (u >= 0xFFFE) return {k, bytes, true, false};
        else if (u >= 0xD800 && u <= 0xDFFF) {
            if (u <= 0xDBFF && k + 1 < n && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
                w = 4;
                step = 2;
            } else if (bytes + 3 <= cap) {
                lone = true;
            }
        }
        if (bytes + w > cap) break;
        bytes += w;
        k += step;
    }
    return {k, bytes, false, lone};
}

// The form of utf8_form_counted into *k, *bytes and *lone (false: the
// text is refused), the common case in one pass and inlined: no unit from
// U+D800 up, and the whole form within the cap.  Scalars, not a form: a
// form put together from the two cases costs more than the count.
[[gnu::always_inline]] inline bool utf8_form(const unsigned char *b, int32_t n, int32_t cap, int32_t *k,
                                             int32_t *bytes, bool *lone) {
    const UnitsForm whole = units_form(b, n);
    if (!whole.from_d800 && whole.bytes <= uint64_t(cap)) {
        *k = n;
        *bytes = int32_t(whole.bytes);
        *lone = false;
        return true;
    }
    const Utf8Form f = utf8_form_counted(b, n, cap);
    *k = f.k;
    *bytes = f.bytes;
    *lone = f.lone;
    return !f.invalid;
}

// UTF-16 text into the UTF-8 set, when its UTF-8 form fits the room (with
// a byte to spare for a terminator), no padding or quotes are asked and no
// unit is refused: what the two steps give then, their UTF-8 form copied
// and terminated as asked.  True with the code in *rc; false, with nothing promised of the
// destination, for the two steps to write it.
bool into_utf8(const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt, void *dst,
               int32_t *result_len, int32_t *rc) {
    const int32_t room = dst_fmt->maxlength;
    if ((dst_fmt->format & (KEL_FMT_QUOTES | KEL_FMT_PADZERO | KEL_FMT_PADBLANK)) != 0) return false;
    // A short text is converted with room for its worst case, which keeps
    // the converter on its fast road to the end, and copied when it is
    // whole and fits; a longer one straight into the room, when no unit is
    // refused (the two steps then leave the destination as it was).
    uint32_t written = 0, flags;
    constexpr int32_t kShortUnits = 1024;
    if (const int32_t units = src_fmt->maxlength / 2; units <= kShortUnits) {
        char work[3 * kShortUnits];
        flags = kel__fou_utf16_to_utf8(src, uint32_t(src_fmt->maxlength), work, uint32_t(3 * units), nullptr, &written,
                                       nullptr);
        if (flags == KEL_UTF_DONE && int32_t(written) <= room) std::memcpy(dst, work, written);
    } else if (!units_valid(src, src_fmt->maxlength)) {
        return false;
    } else {
        flags = kel__fou_utf16_to_utf8(src, uint32_t(src_fmt->maxlength), dst, uint32_t(room), nullptr, &written,
                                       nullptr);
    }
    // A form that fills the room exactly is copied whole too, and ends
    // there unless a terminator must take its last character.
    const bool term = (dst_fmt->format & KEL_FMT_NULLTERM) != 0;
    if (flags != KEL_UTF_DONE || int32_t(written) > room || (term && int32_t(written) == room) || written == 0)
        return false;
    *result_len = int32_t(written);
    if (term) {
        static_cast<char *>(dst)[written] = '\0';
        *result_len = int32_t(written) + 1;
    }
    *rc = PV_SUCCEED;
    return true;
}

// The direct road of to_char into any set but UTF-8 (loc is the context's
// UTF-8 locale), kept apart from the UTF-8 case, which then has less to
// set up: see to_char_direct.
[[gnu::noinline]] bool to_set_direct(kel_context *ctx, kel_locale *loc, const kel_datafmt *src_fmt, const void *src,
                                     const kel_datafmt *dst_fmt, void *dst, int32_t *result_len, int32_t *rc) {
    const int32_t room = dst_fmt->maxlength;
    const int32_t n = src_fmt->maxlength / 2;
    int32_t k = 0, bytes = 0;
    bool lone = false;
    if (!utf8_form(static_cast<const unsigned char *>(src), n, int32_t(3 * int64_t(room) / 2), &k, &bytes, &lone)) {
        *rc = KEL_E_NOCHARCONV;  // the first step refuses the text
        return true;
    }
    if (k == 0) return false;
    int32_t code = 0, converted = 0;
    if (!kel::intl::utf16_to_charset(ctx, loc->ctype, dst_fmt, src, k, lone, bytes, static_cast<char *>(dst),
                                     room, &code, &converted))
        return false;
    if (code == PV_FAIL) {
        *result_len = 0;
        *rc = KEL_TRACE(PV_FAIL);
        return true;
    }
    *result_len = converted;
    const int32_t fc = kel::finish::char_result(converted, dst_fmt, dst, result_len,
                                                kel::intl::charattr(ctx, dst_fmt), kel::finish::kNoQuote);
    int32_t r = code;
    if (fc == KEL_E_OVERFLOW) r = KEL_E_TRUNCATED;  // the terminator took the last character
    else if (fc != PV_SUCCEED) r = fc;
    *rc = r == PV_SUCCEED && k < n ? KEL_E_TRUNCATED : r;
    return true;
}

// The direct road of to_char: units cut where their UTF-8 form passes 3/2
// of the room, straight into the destination's set through the engine's
// direct road (or into UTF-8 as they stand), then finished as
// keln_chartochar finishes text it had the engine convert.  True with the
// code in *rc; false, with nothing written, where the text or the
// destination takes the two steps (an odd length, quotes doubled, a set the
// engine converts otherwise).
bool to_char_direct(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                    void *dst, int32_t *result_len, int32_t *rc) {
    const int32_t len = src_fmt->maxlength, room = dst_fmt->maxlength;
    if (len % 2 != 0 || room < 1 || (dst_fmt->format & KEL_FMT_QUOTES) != 0) return false;
    kel_locale *loc = kel::intl::utf8_locale_or_null(ctx);
    if (loc == nullptr) return false;
    const kel_locale *dloc = kel::intl::text_locale(ctx, dst_fmt);
    if (dloc != nullptr && kel::intl::one_charset(loc->ctype, dloc->ctype))
        return into_utf8(src_fmt, src, dst_fmt, dst, result_len, rc);
    return to_set_direct(ctx, loc, src_fmt, src, dst_fmt, dst, result_len, rc);
}

// Character text: the UTF-8 form, cut at 3/2 of the room, into the
// destination's set through keln_chartochar (or the short road, with the
// same result).
template <Rule R>
int32_t to_char(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                void *dst, int32_t *result_len) {
    if (int32_t rc = 0; to_char_direct(ctx, src_fmt, src, dst_fmt, dst, result_len, &rc)) return rc;
    const uint32_t n = uint32_t(3 * int64_t(dst_fmt->maxlength) / 2);
    HeapBuf work(n);
    if (work.get() == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    uint32_t produced = 0;
    const uint32_t flags =
        kel__fou_utf16_to_utf8(src, uint32_t(src_fmt->maxlength), work.get(), n, nullptr, &produced, nullptr);
    if (flags == KEL_UTF_INVALID) return KEL_E_NOCHARCONV;
    const bool cut = flags == KEL_UTF_NOROOM;
    if constexpr (R == Rule::Text) *result_len = int32_t(produced);
    if (produced == 0) {  // not one character fits
        *result_len = 0;
        return KEL_E_TRUNCATED;
    }
    kel_locale *loc = kel::intl::utf8_locale_or_null(ctx);
    if (loc == nullptr) {
        // Nothing was written: no length beyond the room is left behind.
        *result_len = 0;
        return KEL_E_NOCHARCONV;
    }
    const kel_datafmt text = utf8_record(int32_t(produced), loc);
    const int32_t rc = keln_chartochar(ctx, &text, work.get(), dst_fmt, dst, result_len);
    return rc == PV_SUCCEED && cut ? KEL_E_TRUNCATED : rc;
}

void put_unit(void *dst, int32_t at, char16_t u) { std::memcpy(static_cast<char *>(dst) + at, &u, sizeof u); }

// Binary and UTF-16: the units as they stand, checked.  A whole valid
// source that fits is one copy; anything else goes through the checking
// copy, which stops where the source or the room does.
template <Rule R>
int32_t copy_units(const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt, void *dst,
                   int32_t *result_len) {
    const int32_t room = dst_fmt->maxlength;
    const int32_t len = src_fmt->maxlength;
    uint32_t written = 0;
    uint32_t flags = KEL_UTF_DONE;
    if (len % 2 == 0 && len <= room && units_valid(src, len)) {
        std::memcpy(dst, src, size_t(len));
        written = uint32_t(len);
    } else {
        flags = kel__fou_utf16_to_utf16(src, uint32_t(len), dst, uint32_t(room), nullptr, &written, nullptr);
    }
    if (flags == KEL_UTF_INVALID) return KEL_E_NOCHARCONV;
    *result_len = int32_t(written);
    const bool term = (dst_fmt->format & KEL_FMT_NULLTERM) != 0;
    if (flags == KEL_UTF_NOROOM) {
        // A UTF-16 result cut with a terminator asked for ends on a whole
        // zero unit in place of its last one.
        if (R == Rule::Unichar && term && written >= 2) put_unit(dst, int32_t(written) - 2, 0);
        return KEL_E_TRUNCATED;
    }
    if constexpr (R == Rule::Bin) {
        return kel__bin_result_pad(int32_t(written), dst_fmt, dst, result_len);
    } else {
        if (term && int32_t(written) == room && written >= 2) {
            put_unit(dst, int32_t(written) - 2, 0);
            return KEL_E_TRUNCATED;
        }
        const int32_t rc = kel__unichar_result_finish(int32_t(written), dst_fmt, dst, result_len);
        return rc == KEL_E_OVERFLOW ? KEL_E_TRUNCATED : rc;
    }
}

// Image: the bytes as they stand, unchecked.
int32_t copy_image(const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt, void *dst,
                   int32_t *result_len) {
    const int32_t room = dst_fmt->maxlength;
    const int32_t len = src_fmt->maxlength;
    if (len > room) {
        std::memmove(dst, src, size_t(room));
        *result_len = room;
        return KEL_E_TRUNCATED;
    }
    kel_memmovefn_nt(dst, src, uint64_t(len));
    *result_len = len;
    return kel__bin_result_pad(len, dst_fmt, dst, result_len);
}

// Varchar: the char step into a work buffer, then keln_chartovarchar.  A
// varchar keeps at most 256 bytes of text, each byte of a character whose
// UTF-8 form is at most 4 bytes long; the char step cuts its UTF-8 form at
// 3/2 of its room, so a room of 683 bytes (1024 of UTF-8) never cuts a
// text that the varchar could hold, whatever the set (200 characters
// U+00E9 are 400 bytes of UTF-8, 200 U+FF76 600 bytes, and 200 bytes in
// latin-1 or Shift-JIS).  The destination's maximum length does not size
// it: a varchar format left at 0 still takes a whole varchar, and a larger
// room would only hold bytes the varchar step drops.
int32_t varchar_steps(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                      void *dst, int32_t *result_len, char *work, int32_t room) {
    kel_datafmt mid{};
    mid.datatype = 0;
    mid.maxlength = room;
    mid.locale = dst_fmt->locale;
    int32_t mid_len = 0;
    const int32_t first = keln_unichartochar(ctx, src_fmt, src, &mid, work, &mid_len);
    if (first != PV_SUCCEED && first != KEL_E_TRUNCATED) return first;
    const bool cut = first == KEL_E_TRUNCATED;
    if (mid_len <= 0) {  // nothing to hand on: an empty varchar
        const int16_t zero = 0;
        std::memcpy(dst, &zero, sizeof zero);
        *result_len = int32_t(sizeof(kel_varchar));
        return cut ? KEL_E_TRUNCATED : PV_SUCCEED;
    }
    mid.maxlength = mid_len;
    const int32_t second = keln_chartovarchar(ctx, &mid, work, dst_fmt, dst, result_len);
    return second == PV_SUCCEED && cut ? KEL_E_TRUNCATED : second;
}

int32_t to_varchar(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                   void *dst, int32_t *result_len) {
    constexpr int32_t kUtf8Room = 4 * KEL_VAR_MAXLEN;  // 1024
    char work[(2 * kUtf8Room + 2) / 3];                // 683: 3 * 683 / 2 = 1024
    static_assert(3 * int32_t(sizeof work) / 2 >= kUtf8Room);
    return varchar_steps(ctx, src_fmt, src, dst_fmt, dst, result_len, work, int32_t(sizeof work));
}

// Varbinary: the bin step into a buffer of the source's length, then
// keln_bintovarbin.
int32_t to_varbin(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                  void *dst, int32_t *result_len) {
    HeapBuf work(size_t(src_fmt->maxlength));
    if (work.get() == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    kel_datafmt mid{};
    mid.datatype = 1;
    mid.maxlength = src_fmt->maxlength;
    int32_t mid_len = 0;
    const int32_t first = keln_unichartobin(ctx, src_fmt, src, &mid, work.get(), &mid_len);
    if (first != PV_SUCCEED && first != KEL_E_TRUNCATED) return first;
    const bool cut = first == KEL_E_TRUNCATED;
    if (mid_len <= 0) {  // nothing to hand on: an empty varbinary
        const int16_t zero = 0;
        std::memcpy(dst, &zero, sizeof zero);
        *result_len = int32_t(sizeof(kel_varbinary));
        return cut ? KEL_E_TRUNCATED : PV_SUCCEED;
    }
    mid.maxlength = mid_len;
    const int32_t second = keln_bintovarbin(ctx, &mid, work.get(), dst_fmt, dst, result_len);
    return second == PV_SUCCEED && cut ? KEL_E_TRUNCATED : second;
}

template <uint64_t Dsts, Rule R>
int32_t run_member(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                   void *dst, int32_t *result_len) {
    if (!entry_holds<Dsts, R>(ctx, src_fmt, src, dst_fmt, dst, result_len)) [[unlikely]] {
        if (!entry_ok<Dsts, R>(ctx, src_fmt, src, dst_fmt, dst, result_len)) return KEL_E_DOMAIN;
    }
    if constexpr (R == Rule::Bit) return to_bit(ctx, src_fmt, src, dst_fmt, dst, result_len);
    else if constexpr (R == Rule::Char || R == Rule::Text) return to_char<R>(ctx, src_fmt, src, dst_fmt, dst, result_len);
    else if constexpr (R == Rule::Bin || R == Rule::Unichar) return copy_units<R>(src_fmt, src, dst_fmt, dst, result_len);
    else if constexpr (R == Rule::Image) return copy_image(src_fmt, src, dst_fmt, dst, result_len);
    else if constexpr (R == Rule::Varchar) return to_varchar(ctx, src_fmt, src, dst_fmt, dst, result_len);
    else if constexpr (R == Rule::Varbin) return to_varbin(ctx, src_fmt, src, dst_fmt, dst, result_len);
    else return fixed_kind<R>(ctx, src_fmt, src, dst_fmt, dst, result_len);
}

}  // namespace kel::unic

#define KEL_UNIC_VIS_EXPORTED KEL_API
#define KEL_UNIC_VIS_TABLE_ONLY
#define KEL_UNIC_MEMBER(name, dsts, rule, exported)                                                         \
    extern "C" KEL_UNIC_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, \
                                                    const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) { \
        return kel::unic::run_member<(dsts), kel::unic::Rule::rule>(ctx, src_fmt, src, dst_fmt, dst, result_len); \
    }
#include "conv/kel_members.def"
#undef KEL_UNIC_MEMBER
