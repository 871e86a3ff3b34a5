// kel_mnyconv.h - the frame of the conversions whose source is money: the
// two source traits (4- and 8-byte money), the destination column rules
// over the money engine, and the member shell.
//
// A source loads its bytes with memcpy (the caller's buffer need not be
// aligned) and widens them to a kel_mny, the intermediate value of every
// rule: 4-byte money widens exactly, so a 4-byte and an 8-byte value of the
// same amount convert alike everywhere.  The rules reach the engine through
// its own routines (kel_money.h), which round half away from zero into
// integers and give the exact count over 10000 rounded once into floats.
// The integer, exact-numeric, varchar and binary destinations share the
// stores of the integer family (kel_numconv.h); what differs between the
// cells of one column is the member's row of kel_members.def.
//
// Money text is the engine's: an optional '-', at least one integer digit,
// a point and 1 to 4 decimals, never grouped, independent of the locale.
//
// Each source file that defines members includes this header after its
// KEL_SOURCE_PATH, so that a shell's reports name that file.
#ifndef KEL_MNYCONV_H
#define KEL_MNYCONV_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "conv/kel_binconv.h"
#include "conv/kel_numconv.h"
#include "kel_conv.h"
#include "kel_internal.h"
#include "kel_money.h"
#include "kel_numeric.h"

namespace kel::mnyconv {

using numconv::in_set;
using numconv::Out;
using numconv::Rule;
using numconv::store;

enum class Src { MNY4, MONEY };

// What a value below an integer destination's range gives, cell by cell.
enum class Below {
    NONE,   // no money value lies below it (i8)
    LIMIT,  // the destination's smallest value stored, -101 (i1, i2, i4)
    KEEP,   // -101 with nothing stored: any negative source (ui2, ui4)
    ZERO,   // 0 stored, result length 0, -105: any negative source (ui8)
};

// ---- Source traits --------------------------------------------------------

template <Src S> struct Source;
template <> struct Source<Src::MNY4> {
    static constexpr int32_t size = int32_t(sizeof(kel_mny4));
    static kel_mny load(const void *src) {
        kel_mny4 m;
        std::memcpy(&m, src, sizeof m);
        kel_mny w;
        kel__mny4tomny(&m, &w);
        return w;
    }
};
template <> struct Source<Src::MONEY> {
    static constexpr int32_t size = int32_t(sizeof(kel_mny));
    static kel_mny load(const void *src) {
        kel_mny w;
        std::memcpy(&w, src, sizeof w);
        return w;
    }
};

// ---- Text -------------------------------------------------------------------

// The room of a money text work buffer: the longest text with grouping and
// four decimals ("-922,337,203,685,477.5808", 25 bytes) and the byte before
// it, where the engine may put a blank for a leading comma.
constexpr int32_t kTextRoom = 32;

// The decimals a destination precision asks for: 0 or below means 2, 1 to
// 4 that many, more than 4 means 4.
constexpr int32_t decimals_of(int32_t precision) { return precision <= 0 ? 2 : std::min(precision, 4); }

// The value's text with `decimals` (1 to 4) digits after the point, rounded
// half away from zero, ungrouped; returns its first character, the text
// ending at the end of `work`.
inline const char *money_text(const kel_mny &w, int32_t decimals, char (&work)[kTextRoom], int32_t *n) {
    const char *p = kel__mnytochar(&w, work, kTextRoom, KEL_MNY_DECIMALS(decimals));
    KEL_REQUIRE(p != nullptr);  // the room holds every value's text
    if (p == nullptr) {
        *n = 0;
        return work;
    }
    *n = int32_t(work + kTextRoom - p);
    return p;
}

// ---- Integer destinations -----------------------------------------------------

// Into i4, i1 and i2: the value rounded half away from zero by the engine's
// 32-bit routine.  i4 takes its answer as it is (the limit in the value's
// direction and -101 beyond the 32-bit range); i1 and i2 take it as a
// temporary: beyond the 32-bit range -101 with nothing stored, else the
// temporary against the destination's range (the limit passed and -101).
template <Rule R>
inline int32_t to_signed(const kel_mny &w, const Out &out) {
    using D = typename numconv::IntDest<R>::type;
    *out.result_len = int32_t(sizeof(D));
    int32_t t = 0;
    const int32_t r = kel__mnytoi4(&w, &t);
    if constexpr (R == Rule::I4) {
        store<int32_t>(out.buf, t);
        return r == KEL_MNY_OK ? PV_SUCCEED : KEL_E_OVERFLOW;
    } else {
        if (r != KEL_MNY_OK) return KEL_E_OVERFLOW;
        return numconv::to_int<D>(t, KEL_E_OVERFLOW, out);
    }
}

// Into ui4 and ui2: the engine's unsigned 32-bit routine, which refuses any
// negative source (nothing stored, -101) and rounds the others half up.
// ui4 takes its answer as it is (4294967295 and -101 above the range); ui2
// takes it as a temporary: refused, -101 with nothing stored, else the
// temporary against 65535.
template <Rule R>
inline int32_t to_unsigned(const kel_mny &w, const Out &out) {
    using D = typename numconv::IntDest<R>::type;
    *out.result_len = int32_t(sizeof(D));
    uint32_t t = 0;
    const bool negative = w.high < 0;
    const int32_t r = kel__mnytoui4(&w, &t);
    if (negative) return KEL_E_OVERFLOW;
    if constexpr (R == Rule::Ui4) {
        store<uint32_t>(out.buf, t);
        return r == KEL_MNY_OK ? PV_SUCCEED : KEL_E_OVERFLOW;
    } else {
        if (r != KEL_MNY_OK) return KEL_E_OVERFLOW;
        return numconv::to_int<D>(t, KEL_E_OVERFLOW, out);
    }
}

// ---- Text destinations ------------------------------------------------------

// The text with the decimals of the destination precision; the first
// min(n, room) characters at the start of the destination, then the
// character finisher with the whole length n: 1 with the terminator or
// padding of the flags when it fits, -101 when it does not (the room's
// last byte a NUL when a terminator was asked), -106 for both pad flags.
// A negative room is a programming error.  The caller's format is only
// read: a negative precision counts as 0.
inline int32_t to_char(const kel_mny &w, const Out &out) {
    const int32_t m = out.fmt->maxlength;
    KEL_REQUIRE(m >= 0);
    if (m < 0) return KEL_E_DOMAIN;
    char work[kTextRoom];
    int32_t n = 0;
    const char *text = money_text(w, decimals_of(out.fmt->precision), work, &n);
    const int32_t k = std::min(n, m);
    *out.result_len = k;
    std::memcpy(out.buf, text, size_t(k));
    if (k == n && (out.fmt->format & numconv::kFinishFlags) == 0) return PV_SUCCEED;
    return kel__char_result_finish(n, out.fmt, out.buf, out.result_len);
}

// Varchar: the text with the default two decimals (the precision is not
// read), its length word and the text without a NUL; result length 258.
inline int32_t to_varchar(const kel_mny &w, const Out &out) {
    char work[kTextRoom];
    int32_t n = 0;
    const char *text = money_text(w, 2, work, &n);
    return numconv::to_varchar(text, n, numconv::PLAIN, out);
}

// ---- The rules ---------------------------------------------------------------

template <Rule R, class S>
inline int32_t apply(const kel_mny &w, const void *raw, kel_context *ctx, const kel_datafmt *src_fmt, const Out &out) {
    if constexpr (R == Rule::Bit) {
        *out.result_len = 1;
        store<uint8_t>(out.buf, w.high != 0 || w.low != 0 ? 1 : 0);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::I1 || R == Rule::I2 || R == Rule::I4) {
        return to_signed<R>(w, out);
    } else if constexpr (R == Rule::Ui2 || R == Rule::Ui4) {
        return to_unsigned<R>(w, out);
    } else if constexpr (R == Rule::I8) {
        *out.result_len = int32_t(sizeof(int64_t));
        int64_t t = 0;
        (void)kel__mnytoi8(&w, &t);  // always fits
        store<int64_t>(out.buf, t);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Ui8) {
        uint64_t t = 0;
        if (kel__mnytoui8(&w, &t) != KEL_MNY_OK) {  // a negative source
            store<uint64_t>(out.buf, 0);
            *out.result_len = 0;
            return KEL_E_SYNTAX;
        }
        *out.result_len = int32_t(sizeof t);
        store<uint64_t>(out.buf, t);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Flt4) {
        *out.result_len = int32_t(sizeof(float));
        float f = 0;
        (void)kel__mnytoflt4(&w, 0, &f);
        store<float>(out.buf, f);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Flt8) {
        *out.result_len = int32_t(sizeof(double));
        double d = 0;
        (void)kel__mnytoflt8(&w, 0, &d);
        store<double>(out.buf, d);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Num) {
        return numconv::to_num(w, numconv::NO_SRC, out);
    } else if constexpr (R == Rule::Mny4) {
        *out.result_len = int32_t(sizeof(kel_mny4));
        kel_mny4 m{};
        const int32_t r = kel__mnytomny4(&w, &m);  // 4, or -1 with the limit
        std::memcpy(out.buf, &m, sizeof m);
        return r == 4 ? PV_SUCCEED : KEL_E_OVERFLOW;
    } else if constexpr (R == Rule::Money) {
        *out.result_len = int32_t(sizeof(kel_mny));
        std::memcpy(out.buf, &w, sizeof w);
        return PV_SUCCEED;
    } else if constexpr (R == Rule::Char) {
        return to_char(w, out);
    } else if constexpr (R == Rule::Varchar) {
        return to_varchar(w, out);
    } else if constexpr (R == Rule::Bin) {
        return bin::fixed_to_bin(ctx, src_fmt, raw, out.fmt, out.buf, out.result_len, S::size);
    } else {
        static_assert(R == Rule::Varbin);
        return bin::fixed_to_varbin(ctx, src_fmt, raw, out.fmt, out.buf, out.result_len, S::size);
    }
}

// What a value below the range gives in each integer column (the rules
// above); a row's `below` must name it, so the member list reads against
// the member table it comes from.
template <Rule R>
constexpr Below below_of() {
    if constexpr (R == Rule::I1 || R == Rule::I2 || R == Rule::I4)
        return Below::LIMIT;
    else if constexpr (R == Rule::Ui2 || R == Rule::Ui4)
        return Below::KEEP;
    else if constexpr (R == Rule::Ui8)
        return Below::ZERO;
    else
        return Below::NONE;
}

namespace {

// The shell every member of the family instantiates: the entry checks in
// their fixed order (the six pointers, the source datatype, the destination
// datatype), the load, the column's rule.  Returns KEL_E_DOMAIN after a
// refused argument when the abort mode lets the process go on.
template <Src SK, uint64_t Srcs, uint64_t Dsts, Rule R, Below B>
int32_t run_member(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                   void *dst, int32_t *result_len) {
    using S = Source<SK>;
    static_assert(B == below_of<R>(), "a cell's code below the range matches its column");
    if (ctx == nullptr || src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr ||
        result_len == nullptr || !in_set(Srcs, src_fmt->datatype) || !in_set(Dsts, dst_fmt->datatype)) [[unlikely]]
        return numconv::refuse(ctx, src_fmt, src, dst_fmt, dst, result_len, Srcs, Dsts);
    const kel_mny w = S::load(src);
    return apply<R, S>(w, src, ctx, src_fmt, Out{dst, dst_fmt, result_len});
}

}  // namespace

}  // namespace kel::mnyconv

// Defines the members of one source from kel_members.def: a source file
// defines KEL_MNY_SOURCE_<source> as EMIT before the include; the rows of
// the other source expand to nothing.
#define KEL_MNY_PICK_EMIT(name, source, srcs, dsts, rule, below, exported)                                  \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt,          \
                                                      const void *src, const kel_datafmt *dst_fmt, void *dst, \
                                                      int32_t *result_len) {                                \
        using namespace kel::mnyconv;                                                                       \
        return run_member<Src::source, (srcs), (dsts), Rule::rule, Below::below>(ctx, src_fmt, src, dst_fmt, \
                                                                                 dst, result_len);          \
    }
#define KEL_MNY_PICK_KEL_MNY_SOURCE_MNY4(...)
#define KEL_MNY_PICK_KEL_MNY_SOURCE_MONEY(...)
#define KEL_MNY_PICK_(what) KEL_MNY_PICK_##what
#define KEL_MNY_PICK(what) KEL_MNY_PICK_(what)
#define KEL_MNY_MEMBER(name, source, ...) KEL_MNY_PICK(KEL_MNY_SOURCE_##source)(name, source, __VA_ARGS__)

#endif  // KEL_MNYCONV_H
