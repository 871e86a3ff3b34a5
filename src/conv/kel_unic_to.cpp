// kel_unic_to.cpp - conversions of every kind into the UTF-16 text types,
// unichar (datatype 25) and unitext (29).
//
// A value reaches UTF-16 by way of UTF-8 text.  The character member of its
// source (keln_i4tochar for an i4, and so on) writes that text into a work
// buffer described by an intermediate record (datatype 0, no flags, room
// the buffer's size); kel__fou_utf8_to_utf16 turns it into the caller's
// destination, which is then finished by the destination's flags.  The
// roads, one a row kind of kel_members.def:
//   NUMBER  integers, unsigned integers, floats, exact numerics and the bit:
//           their text is ASCII, independent of any locale, so the first
//           step runs with no locale at all (no allocation, no lock);
//   MONEY   the same, the record taking the destination's precision, which
//           sets the number of decimals of the text;
//   DATE    dates and times: the first step writes month names in the set
//           of its record's time category, so it runs under the context's
//           UTF-8 locale, whose collate, ctype and time categories are
//           UTF-8 (made once per default locale and kept with the
//           localisation state, found under the localisation mutex);
//   TEXT    character text: converted from the set of its own locale into
//           UTF-8 under that locale, then into UTF-16.  Text that the
//           character-set engine would take through the Unicode library
//           goes straight into UTF-16 instead, through its set's
//           single-byte table or a converter kept for the set, a piece at
//           a time, with the same units (kel_csconv_internal.h); UTF-8
//           text is decoded as it stands.  Neither allocates;
//   COPY    binary and image bytes are taken as UTF-16 already and copied
//           with kel__fou_utf16_to_utf16's checks (no odd byte, U+FFFE or
//           U+FFFF);
//   VARCHAR a varchar's text (at most 256 bytes, in its own set) into a
//           work buffer, then the TEXT road;
//   VARBIN  a varbinary's bytes into a work buffer, then COPY.
//
// Lengths are bytes on both sides.  UTF-16 results are whole units; a
// destination that runs out keeps the whole characters that fit (the
// converter never writes half a surrogate pair), and a terminator the
// destination asks for goes on a whole unit, never between the two halves
// of a pair.  The copies are the exception: they copy unit by unit as
// keln_unichartounichar does, so a cut may end on a high surrogate and a
// terminator takes the last unit written, whatever it is.  An empty value
// gives an empty result, finished like any other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kel_conv.h"
#include "kel_internal.h"
#include "kel_intl.h"
#include "kel_intload.h"
#include "kel_locale.h"
#include "kel_unic.h"
#include "kel_utf.h"
#include "intl/kel_csconv_internal.h"
#include "intl/kel_intl_attr.h"
#include "intl/kel_locale_internal.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_unic")

// Every member, for the first steps that the rows name.
#define KEL_ANY_MEMBER(name, exported)                                                                   \
    extern "C" int32_t name(kel_context *, const kel_datafmt *, const void *, const kel_datafmt *, void *, \
                            int32_t *);
#include "conv/kel_members.def"
#undef KEL_ANY_MEMBER

namespace kel::unic {

enum class Road { NUMBER, MONEY, DATE, TEXT, COPY, VARCHAR, VARBIN };

using ConvFn = int32_t (*)(kel_context *, const kel_datafmt *, const void *, const kel_datafmt *, void *,
                           int32_t *);

constexpr uint64_t kUnicharTypes = (uint64_t(1) << 25) | (uint64_t(1) << 29);

constexpr bool in_set(uint64_t set, kel_datatype t) { return t >= 0 && t < 64 && (set >> t & 1) != 0; }

// Whether the source format's maximum length is the value's length (and
// must be at least 1): character text, binary and image bytes.  Fixed-size
// values, varchars and varbinaries are not measured by it.
constexpr bool measured(Road r) { return r == Road::TEXT || r == Road::COPY; }

namespace {

// ---- Finishing ----------------------------------------------------------------

constexpr uint32_t kTerm = KEL_FMT_NULLTERM;

char16_t unit_at(const unsigned char *b, int32_t pos) {
    char16_t u;
    std::memcpy(&u, b + pos, sizeof u);
    return u;
}

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void put_zero_unit(unsigned char *b, int32_t pos) {
    const char16_t zero = 0;
    std::memcpy(b + pos, &zero, sizeof zero);
}

// Where a terminator that takes the text's last unit goes: on the high
// half of the pair that unit ends (text built from characters), or on that
// unit whatever it is (a copy of units).
enum class Pairs { WHOLE, UNITS };

// The terminator of a result that leaves it no room after itself: written
// bytes w (whole units) in a room of at least 2 bytes.  U+0000 takes the
// room's last whole unit: the first unit after the text when that is free,
// else the text's last unit (or, for WHOLE, the high half of the pair that
// unit ends).  Returns the result length: the bytes of the room in use.
int32_t terminate_cut(unsigned char *b, int32_t w, int32_t room, Pairs pairs) {
    KEL_DEBUG_REQUIRE(room >= 2 && w >= 0 && w <= room && w % 2 == 0);
    int32_t t = (room - 2) & ~1;  // [0, room - 2]
    if (t >= w) {
        put_zero_unit(b, w);
        return w + 2;
    }
    t = w - 2;
    if (pairs == Pairs::WHOLE && t >= 2) {
        const char16_t last = unit_at(b, t), before = unit_at(b, t - 2);
        if (is_low(last) && is_high(before)) t -= 2;
    }
    put_zero_unit(b, t);
    return w;
}

// Finishes w bytes of UTF-16 in the destination by its flags.  A result
// that was cut, or that leaves no room for the terminator it asks for,
// gives -113 (terminated on a whole unit when the room has one); else the
// finisher's padding and terminator (-106 for both pad flags).
int32_t finish(int32_t w, bool cut, const kel_datafmt *df, void *dst, int32_t *result_len,
               Pairs pairs = Pairs::WHOLE) {
    const int32_t room = df->maxlength;
    auto *b = static_cast<unsigned char *>(dst);
    *result_len = w;
    const bool term = (df->format & kTerm) != 0;
    if (cut || (term && room - w < 2)) {
        if (term && room >= 2) *result_len = terminate_cut(b, w, room, pairs);
        return KEL_E_TRUNCATED;
    }
    if ((df->format & (KEL_FMT_NULLTERM | KEL_FMT_PADZERO | KEL_FMT_PADBLANK)) == 0) return PV_SUCCEED;
    const int32_t rc = kel__unichar_result_finish(w, df, dst, result_len);
    return rc == KEL_E_OVERFLOW ? KEL_E_TRUNCATED : rc;
}

// UTF-8 text of len bytes into the destination as UTF-16, finished.  -115
// for text that is not UTF-8 (the units before it stay, counted).
int32_t from_utf8(const char *text, int32_t len, const kel_datafmt *df, void *dst, int32_t *result_len) {
    uint32_t written = 0;
    uint32_t flags = 0;
    if (len > 0)
        flags = kel__fou_utf8_to_utf16(text, uint32_t(len), dst, uint32_t(df->maxlength), nullptr, &written, nullptr);
    if (flags == 4) {
        *result_len = int32_t(written);
        return KEL_E_NOCHARCONV;
    }
    return finish(int32_t(written), flags == 2, df, dst, result_len);
}

// ASCII text (the text of a number, the bit or money) into the
// destination, a unit a byte: what the converter gives for it, without
// its per-call work on text this short.
int32_t widen_ascii(const char *text, int32_t len, const kel_datafmt *df, void *dst, int32_t *result_len) {
    const int32_t n = std::min(len, df->maxlength / 2);  // the units that fit
    auto *b = static_cast<unsigned char *>(dst);
    for (int32_t i = 0; i < n; ++i) {
        KEL_DEBUG_REQUIRE(static_cast<unsigned char>(text[i]) < 0x80);
        const char16_t u = static_cast<unsigned char>(text[i]);
        std::memcpy(b + 2 * i, &u, sizeof u);
    }
    return finish(2 * n, n < len, df, dst, result_len);
}

// UTF-16 bytes into the destination, checked and finished as
// keln_unichartounichar copies them: unit by unit, so a room that ends
// between the two halves of a pair keeps the high half, and the result
// length is always the bytes written.
int32_t copy_utf16(const void *src, int32_t len, const kel_datafmt *df, void *dst, int32_t *result_len) {
    uint32_t written = 0;
    uint32_t flags = 0;
    if (len > 0)
        flags = kel__fou_utf16_to_utf16(src, uint32_t(len), dst, uint32_t(df->maxlength), nullptr, &written, nullptr);
    if (flags == 4) {
        *result_len = int32_t(written);
        return KEL_E_NOCHARCONV;
    }
    return finish(int32_t(written), flags == 2, df, dst, result_len, Pairs::UNITS);
}

// ---- The roads ------------------------------------------------------------------

// The first step's destination record: zeroed, then the datatype and the
// room; no flags, so the text is neither terminated nor padded.
kel_datafmt step_record(kel_datatype type, int32_t room, kel_locale *loc) {
    kel_datafmt f{};
    f.datatype = type;
    f.maxlength = room;
    f.locale = loc;
    return f;
}

// A work buffer of character text: on the stack when short, else from
// keln_malloc, freed when the guard goes.
class WorkBuffer {
  public:
    explicit WorkBuffer(size_t bytes)
        : p_(bytes <= sizeof stack_ ? stack_ : static_cast<char *>(keln_malloc(bytes))) {}
    ~WorkBuffer() {
        if (p_ != stack_) keln_free(p_);
    }
    WorkBuffer(const WorkBuffer &) = delete;
    WorkBuffer &operator=(const WorkBuffer &) = delete;
    char *get() const { return p_; }

  private:
    char stack_[768];  // three bytes a byte of a varchar's text
    char *p_;
};

// Character text of the source format's locale into UTF-16.  Text the
// character-set engine would convert through the Unicode library (or copy
// as 7-bit text) goes into UTF-16 at once, with the units the two steps
// would give; text in the UTF-8 set is its own first step.  Anything else
// takes the two steps: into UTF-8 in a work buffer of three bytes a source
// byte, so that the first step never cuts (a room above the 32-bit range
// is held at its top), then into UTF-16.
int32_t text_road(kel_context *ctx, const kel_datafmt *sf, const void *src, kel_datatype inter, int32_t per_byte,
                  const kel_datafmt *df, void *dst, int32_t *result_len) {
    kel_locale *loc = kel::intl::utf8_locale_or_null(ctx);
    if (loc == nullptr) return KEL_E_NOCHARCONV;
    const char *text = static_cast<const char *>(src);
    const kel_locale *own = kel::intl::text_locale(ctx, sf);
    if (own != nullptr && kel::intl::one_charset(own->ctype, loc->ctype))
        return from_utf8(text, sf->maxlength, df, dst, result_len);
    kel::intl::Utf16Text u{};
    if (kel::intl::charset_to_utf16(ctx, sf, text, sf->maxlength, loc->ctype, dst, df->maxlength, &u)) {
        if (u.invalid) {
            *result_len = u.bytes;
            return KEL_E_NOCHARCONV;
        }
        return finish(u.bytes, u.cut, df, dst, result_len);
    }
    const int64_t want = int64_t(per_byte) * sf->maxlength;
    const int32_t room = int32_t(std::min<int64_t>(want, INT32_MAX));
    WorkBuffer work{size_t(room)};
    if (work.get() == nullptr) return PV_MEM_ERROR;
    const kel_datafmt rec = step_record(inter, room, loc);
    int32_t n = 0;
    const int32_t rc = keln_chartochar(ctx, sf, src, &rec, work.get(), &n);
    if (rc != PV_SUCCEED) {
        *result_len = n;
        return rc;
    }
    return from_utf8(work.get(), n, df, dst, result_len);
}

template <Road R, ConvFn First, int32_t Work, kel_datatype Inter>
int32_t run_road(kel_context *ctx, const kel_datafmt *sf, const void *src, const kel_datafmt *df, void *dst,
                 int32_t *result_len) {
    if constexpr (R == Road::NUMBER || R == Road::MONEY) {
        char work[Work];
        kel_datafmt rec = step_record(Inter, Work, nullptr);
        if constexpr (R == Road::MONEY) rec.precision = df->precision;
        const int32_t rc = First(ctx, sf, src, &rec, work, result_len);
        if (rc != PV_SUCCEED) return rc;
        return widen_ascii(work, *result_len, df, dst, result_len);
    } else if constexpr (R == Road::DATE) {
        char work[Work];
        kel_locale *loc = kel::intl::utf8_locale_or_null(ctx);
        if (loc == nullptr) return KEL_E_NOCHARCONV;
        const kel_datafmt rec = step_record(Inter, Work, loc);
        int32_t n = 0;
        const int32_t rc = First(ctx, sf, src, &rec, work, &n);
        if (rc != PV_SUCCEED) {
            *result_len = n;
            return rc;
        }
        return from_utf8(work, n, df, dst, result_len);
    } else if constexpr (R == Road::TEXT) {
        return text_road(ctx, sf, src, Inter, Work, df, dst, result_len);
    } else if constexpr (R == Road::COPY) {
        return copy_utf16(src, sf->maxlength, df, dst, result_len);
    } else {
        // VARCHAR and VARBIN: the value's bytes, bounded by its length word,
        // into a work buffer that holds any of them; then the second road.
        static_assert(Work >= KEL_VAR_MAXLEN);
        char work[Work];
        const kel_datafmt rec = step_record(Inter, Work, R == Road::VARCHAR ? sf->locale : nullptr);
        int32_t n = 0;
        const int32_t first = First(ctx, sf, src, &rec, work, &n);
        if (first != PV_SUCCEED && first != KEL_E_TRUNCATED) {
            *result_len = n;
            return first;
        }
        int32_t rc;
        if (n == 0) {
            rc = finish(0, false, df, dst, result_len);
        } else {
            kel_datafmt from = rec;
            from.maxlength = n;
            rc = R == Road::VARCHAR ? text_road(ctx, &from, work, 0, 3, df, dst, result_len)
                                    : copy_utf16(work, n, df, dst, result_len);
        }
        return rc == PV_SUCCEED && first == KEL_E_TRUNCATED ? KEL_E_TRUNCATED : rc;
    }
}

// The entry checks in their fixed order, each reported as it fails: the six
// pointers, the source length where it measures the value, the room, the
// source datatype, the destination datatype.  KEL_E_DOMAIN after a report
// when the abort mode lets the process go on.
template <Road R>
[[gnu::cold, gnu::noinline]] int32_t refuse(kel_context *ctx, const kel_datafmt *sf, const void *src,
                                            const kel_datafmt *df, const void *dst, const int32_t *result_len,
                                            uint64_t srcs) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(sf);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(df);
    KEL_REQUIRE_PTR(result_len);
    if (ctx == nullptr || src == nullptr || sf == nullptr || dst == nullptr || df == nullptr || result_len == nullptr)
        return KEL_E_DOMAIN;
    if constexpr (measured(R)) KEL_REQUIRE(sf->maxlength >= 1);
    KEL_REQUIRE(df->maxlength >= 0);
    KEL_REQUIRE(in_set(srcs, sf->datatype));
    KEL_REQUIRE(in_set(kUnicharTypes, df->datatype));
    return KEL_E_DOMAIN;
}

template <Road R, uint64_t Srcs, ConvFn First, int32_t Work, kel_datatype Inter>
int32_t run_member(kel_context *ctx, const kel_datafmt *sf, const void *src, const kel_datafmt *df, void *dst,
                   int32_t *result_len) {
    if (ctx == nullptr || src == nullptr || sf == nullptr || dst == nullptr || df == nullptr ||
        result_len == nullptr || (measured(R) && sf->maxlength < 1) || df->maxlength < 0 ||
        !in_set(Srcs, sf->datatype) || !in_set(kUnicharTypes, df->datatype)) [[unlikely]]
        return refuse<R>(ctx, sf, src, df, dst, result_len, Srcs);
    return run_road<R, First, Work, Inter>(ctx, sf, src, df, dst, result_len);
}

}  // namespace

}  // namespace kel::unic

// End of the frame.  The members, one a row of kel_members.def.

#ifndef KEL_MEMBER_VIS_EXPORTED
#define KEL_MEMBER_VIS_EXPORTED KEL_API
#define KEL_MEMBER_VIS_TABLE_ONLY
#endif
#define KEL_UNI_MEMBER(name, kind, srcs, first, work, inter, exported)                                       \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt,          \
                                                      const void *src, const kel_datafmt *dst_fmt, void *dst, \
                                                      int32_t *result_len) {                                \
        using namespace kel::unic;                                                                          \
        return run_member<Road::kind, (srcs), (first), (work), (inter)>(ctx, src_fmt, src, dst_fmt, dst,    \
                                                                         result_len);                       \
    }
#include "conv/kel_members.def"
#undef KEL_UNI_MEMBER
