// kel_textconv.h - the frame of the conversions that read text: the
// destination cores, the source adapters and the member shell.
//
// A member is a thin shell: the entry checks in their fixed order (pointers,
// the source length of character text, the source datatype, the destination
// datatype), the source adapter (character text: the format's maximum
// length; varchar: its length word through kel::var_text), the character
// attributes of the source, then the core of its destination kind.  A
// number or binary core takes plain text, its length and the attributes,
// never a locale; the text and date cores also get the context and the
// source format, since the character sets of both sides (text) or the
// source's date names and order (dates) decide their work.  The
// differences between a character member and its varchar twin are the
// fields of one Twin record per source.
//
// Each source file that defines members includes this header after its
// KEL_SOURCE_PATH, so that a shell's reports name that file.
#ifndef KEL_TEXTCONV_H
#define KEL_TEXTCONV_H

#include <array>
#include <cstdint>

#include "kel_conv.h"
#include "kel_intl.h"
#include "kel_internal.h"
#include "kel_varlen.h"
#include "intl/kel_intl_attr.h"

namespace kel::textconv {

enum class Src { CHAR, VARCHAR };
enum class Core {
    Bit, I1, I2, I4, I8, Ui2, Ui4, Ui8, Flt4, Flt8, Num, Mny4, Money, Bin, Varbin,
    // Text to text and to the date kinds: these read the locales of both
    // formats, so their TextIn carries the context and the source format.
    Char, Varchar, Date4, Datetime, Datea, Timea
};
enum class Checks { ALL6, NO_CTX };

constexpr uint64_t dt_bit(int32_t t) { return uint64_t(1) << t; }
constexpr uint64_t kCharTypes = dt_bit(0) | dt_bit(2) | dt_bit(4) | dt_bit(21) | dt_bit(22) | dt_bit(34);
constexpr uint64_t kVarcharTypes = dt_bit(18);

constexpr bool in_set(uint64_t set, kel_datatype t) { return t >= 0 && t < 64 && (set >> t & 1) != 0; }

// Works of the float and numeric cores are copied into a stack buffer of
// this size; longer text is refused.
constexpr int32_t kWorkBytes = 1024;

// What differs between a character member and its varchar twin.
struct Twin {
    uint64_t src_types;          // accepted source datatypes
    bool num_from_source;        // -2562 precision and scale taken from the text (255)
    bool num_nul_ends_text;      // source flag 0x1: the text ends at its first NUL
    bool num_fixed_result_len;   // result length 35 from the start
    int32_t num_scale_source;    // the scale byte for a -2562 scale (0: refused)
    int32_t num_lost_code;       // engine code 6 (digits past the scale)
    int32_t bin_leftover_code;   // hexadecimal digits left after the room
    bool bin_room_checked;       // a negative destination room stops the process
    bool varbin_count_below_room;  // varbinary: 1 only when the count is below the room
    bool char_quotes;            // text to text: destination flag 0x20 doubles single quotes
};

//                                  types          from  nul    35     -2562 scale  lost  leftover  room   count<room quotes
constexpr Twin kCharTwin    = {kCharTypes,    true,  true,  false, 255,         -113, -113,     true,  false,     true};
constexpr Twin kVarcharTwin = {kVarcharTypes, false, false, true,  254,         -101, -101,     false, true,      false};

constexpr const Twin &twin_of(Src s) { return s == Src::CHAR ? kCharTwin : kVarcharTwin; }

// The source text as a core sees it.
struct TextIn {
    const char *text;
    int32_t len;                  // [0, ...)
    const kel_char_attrib *attr;  // null: single-byte, nothing folded
    uint32_t src_flags;           // the source format's flags
    // For the text and date cores only: the member's context, source format
    // and source value as the caller passed them (a varchar with its
    // length word), for the character-set engine and the locales.
    kel_context *ctx = nullptr;
    const kel_datafmt *fmt = nullptr;
    const void *src = nullptr;
};

// The destination as a core sees it.
struct Out {
    void *buf;
    const kel_datafmt *fmt;  // read only
    int32_t *result_len;
};

// The cores, one per destination kind, defined in kel_char.cpp.  A shell
// calls its core directly, so the character members get it inlined.
template <Core C>
int32_t run_core(const TextIn &in, const Out &out, const Twin &twin);
#define KEL_DECLARE_CORE(c) template <> int32_t run_core<Core::c>(const TextIn &, const Out &, const Twin &);
KEL_DECLARE_CORE(Bit)
KEL_DECLARE_CORE(I1)
KEL_DECLARE_CORE(I2)
KEL_DECLARE_CORE(I4)
KEL_DECLARE_CORE(I8)
KEL_DECLARE_CORE(Ui2)
KEL_DECLARE_CORE(Ui4)
KEL_DECLARE_CORE(Ui8)
KEL_DECLARE_CORE(Flt4)
KEL_DECLARE_CORE(Flt8)
KEL_DECLARE_CORE(Num)
KEL_DECLARE_CORE(Mny4)
KEL_DECLARE_CORE(Money)
KEL_DECLARE_CORE(Bin)
KEL_DECLARE_CORE(Varbin)
KEL_DECLARE_CORE(Char)
KEL_DECLARE_CORE(Varchar)
KEL_DECLARE_CORE(Date4)
KEL_DECLARE_CORE(Datetime)
KEL_DECLARE_CORE(Datea)
KEL_DECLARE_CORE(Timea)
#undef KEL_DECLARE_CORE

using CoreFn = int32_t (*)(const TextIn &, const Out &, const Twin &);

namespace {

// The entry checks of a shell in their fixed order, each reported as it
// fails; KEL_E_DOMAIN after the first group that fails, PV_SUCCEED when all
// hold.  Reached only when one of them fails, so the reports run here alone.
template <Src S, uint64_t Dsts, Checks K>
[[gnu::noinline, gnu::cold]] int32_t refuse_entry(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                                  const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) {
    if constexpr (K == Checks::ALL6) {
        KEL_REQUIRE_PTR(ctx);
        if (ctx == nullptr) return KEL_E_DOMAIN;
    }
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(result_len);
    if (src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr || result_len == nullptr)
        return KEL_E_DOMAIN;
    constexpr const Twin &twin = twin_of(S);
    if constexpr (S == Src::CHAR) {
        KEL_REQUIRE(src_fmt->maxlength >= 1);
        if (src_fmt->maxlength < 1) return KEL_E_DOMAIN;
    }
    KEL_REQUIRE(in_set(twin.src_types, src_fmt->datatype));
    KEL_REQUIRE(in_set(Dsts, dst_fmt->datatype));
    if (!in_set(twin.src_types, src_fmt->datatype) || !in_set(Dsts, dst_fmt->datatype)) return KEL_E_DOMAIN;
    return PV_SUCCEED;
}

// True when every entry check of a shell holds (nothing to report).
template <Src S, uint64_t Dsts, Checks K>
inline bool entry_holds(const kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                        const kel_datafmt *dst_fmt, const void *dst, const int32_t *result_len) {
    if (K == Checks::ALL6 && ctx == nullptr) return false;
    if (src == nullptr || src_fmt == nullptr || dst == nullptr || dst_fmt == nullptr || result_len == nullptr)
        return false;
    if (S == Src::CHAR && src_fmt->maxlength < 1) return false;
    return in_set(twin_of(S).src_types, src_fmt->datatype) && in_set(Dsts, dst_fmt->datatype);
}

// A member's road for the common text: the whole conversion where the
// text has the plain form its destination reads at once (nothing to report
// and the same result as the core's), else false and nothing written.
// It gets the member's arguments with the source as text of its length.
using FastFn = bool (*)(kel_context *ctx, const kel_datafmt *src_fmt, const char *text, int32_t len,
                        const kel_datafmt *dst_fmt, void *dst, int32_t *result_len);

// The shell's full road: every entry check, the source adapter, the
// attributes, the core.
template <Src S, uint64_t Dsts, Core C, Checks K, CoreFn Run>
[[gnu::always_inline]] inline int32_t run_full(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                               const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) {
    if (!entry_holds<S, Dsts, K>(ctx, src_fmt, src, dst_fmt, dst, result_len)) [[unlikely]] {
        const int32_t rc = refuse_entry<S, Dsts, K>(ctx, src_fmt, src, dst_fmt, dst, result_len);
        if (rc != PV_SUCCEED) return rc;
    }
    constexpr const Twin &twin = twin_of(S);

    TextIn in{static_cast<const char *>(src), 0, nullptr, src_fmt->format};
    if constexpr (S == Src::CHAR) {
        in.len = src_fmt->maxlength;
    } else {
        VarText v;
        if (!var_text(src, &v)) {
            *result_len = 0;
            return KEL_E_SYNTAX;
        }
        in.text = v.text;
        in.len = v.len;
    }
    // The hexadecimal decoders read only ASCII digits, and the date cores
    // parse UTF-8 text: no source attributes.
    constexpr bool kDateCore = C == Core::Date4 || C == Core::Datetime || C == Core::Datea || C == Core::Timea;
    if constexpr (C != Core::Bin && C != Core::Varbin && !kDateCore) in.attr = kel::intl::charattr(ctx, src_fmt);
    if constexpr (C == Core::Char || C == Core::Varchar || kDateCore) {
        in.ctx = ctx;
        in.fmt = src_fmt;
        in.src = src;
    }
    return Run(in, Out{dst, dst_fmt, result_len}, twin);
}

// The full road out of line, behind a member's fast road: the fast road
// then keeps no registers for it and ends in a jump here.
template <Src S, uint64_t Dsts, Core C, Checks K, CoreFn Run>
[[gnu::noinline]] int32_t run_full_outline(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                                           const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) {
    return run_full<S, Dsts, C, K, Run>(ctx, src_fmt, src, dst_fmt, dst, result_len);
}

// The shell every text member instantiates; Run is the core of C, or a copy
// of it the member's source file has inline; Fast, where given, the road of
// character text in its common form, taken when every entry check holds
// and the attributes need no report.  Returns KEL_E_DOMAIN after a refused
// argument when the abort mode lets the process go on.
template <Src S, uint64_t Dsts, Core C, Checks K, CoreFn Run = &run_core<C>, FastFn Fast = nullptr>
int32_t run_member(kel_context *ctx, const kel_datafmt *src_fmt, const void *src, const kel_datafmt *dst_fmt,
                   void *dst, int32_t *result_len) {
    if constexpr (Fast != nullptr) {
        static_assert(S == Src::CHAR);
        if (entry_holds<S, Dsts, K>(ctx, src_fmt, src, dst_fmt, dst, result_len) &&
            kel::intl::charattr_inline(ctx, src_fmt) &&
            Fast(ctx, src_fmt, static_cast<const char *>(src), src_fmt->maxlength, dst_fmt, dst, result_len))
            [[likely]]
            return PV_SUCCEED;
        return run_full_outline<S, Dsts, C, K, Run>(ctx, src_fmt, src, dst_fmt, dst, result_len);
    } else {
        return run_full<S, Dsts, C, K, Run>(ctx, src_fmt, src, dst_fmt, dst, result_len);
    }
}

}  // namespace

}  // namespace kel::textconv

// Defines the members of one source kind from kel_members.def: with
// KEL_TEXT_SOURCE set to CHAR or VARCHAR before the include, rows of the
// other source are skipped.  The character members live beside the cores
// (kel_char.cpp) and call their inline copies, char_core, behind their fast
// roads, char_fast.
#define KEL_TEXT_EMIT_CHAR_CHAR(name, dsts, core, checks, exported)                                    \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,     \
                                    const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) {      \
        using namespace kel::textconv;                                                                 \
        return run_member<Src::CHAR, (dsts), Core::core, Checks::checks, &char_core<Core::core>,       \
                          char_fast<Core::core>>(ctx, src_fmt, src, dst_fmt, dst, result_len);         \
    }
#define KEL_TEXT_EMIT_VARCHAR_VARCHAR(name, dsts, core, checks, exported)                              \
    extern "C" KEL_MEMBER_VIS_##exported int32_t name(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,     \
                                    const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) {      \
        using namespace kel::textconv;                                                                 \
        return run_member<Src::VARCHAR, (dsts), Core::core, Checks::checks>(ctx, src_fmt, src,        \
                                                                             dst_fmt, dst, result_len); \
    }
#define KEL_TEXT_EMIT_CHAR_VARCHAR(name, dsts, core, checks, exported)
#define KEL_TEXT_EMIT_VARCHAR_CHAR(name, dsts, core, checks, exported)
// An exported member has default visibility; a table-only one stays hidden
// and is reached through the conversion table alone.
#define KEL_MEMBER_VIS_EXPORTED KEL_API
#define KEL_MEMBER_VIS_TABLE_ONLY
#define KEL_TEXT_EMIT_(a, b) KEL_TEXT_EMIT_##a##_##b
#define KEL_TEXT_EMIT(a, b) KEL_TEXT_EMIT_(a, b)

#endif  // KEL_TEXTCONV_H
