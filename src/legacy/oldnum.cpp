// oldnum.cpp - the older interface's conversions to and from exact numerics
// (kel_numeric: a precision byte 1 to 77, a scale byte 0 to 77 and the
// 33-byte array of a sign byte and the big-endian magnitude of
// value x 10^scale; 35 bytes) and its exact-numeric null setter.
//
// Most members wrap the typed conversion of their pair: a zeroed context
// and two zeroed format records on the stack (no locale, no registry, no
// callbacks, no format flags) carry the datatypes and maximum lengths of
// the member's row, the typed member does the work and its code is
// translated by the one table of legacy/oldnum.h.  The typed family reads
// -2562 in a numeric destination's precision or scale as "take it from the
// source"; the older interface has no such value, so the wrappers hand an
// out-of-range value on instead and the caller gets -7 or -8 for it.  The
// typed text member stops the process for a room below 0, so the text
// members refuse a dstlen below -1 (the only negative length no form
// reads as unbounded) with -1 before calling it.
//
// The byte members copy the array itself, by the number family's byte
// rules (legacy/kelold_num.h, the rules of kel_anytobinary and
// kel_anytovarybin over the 33 bytes); kel_mb_chartonum reads text
// through the exact-numeric engine without rounding.  The rows of the
// members are the exact-numeric group of legacy/kelold_members.def.
//
// No member allocates, keeps state or takes a lock.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\oldnum")

#include "kel_context.h"
#include "kel_conv.h"
#include "kel_datafmt.h"
#include "kel_numeric.h"
#include "kel_numtext.h"
#include "kel_oldconv.h"
#include "legacy/kelold_num.h"
#include "legacy/kelold_util.h"
#include "legacy/oldnum.h"

// The number family's rules are kel::oldnum itself; this unit's own
// pieces sit one level below, apart from them.
namespace kel::oldnum::exact {
namespace {

enum class Rule {
    Fixed,          // typed conversion to a fixed-size type
    ToNum,          // typed conversion to a numeric at the caller's precision and scale
    Char,           // typed conversion to text, then the char form
    String,         // ... the string form
    Ntbstring,      // ... the ntbstring form
    Varychar,       // ... the varychar form
    ToBin,          // the array as binary
    ToVarybin,      // the array as varybin
    BinToNum,       // bytes into the array
    VarybinToNum,   // varybin bytes into the array
    CharToNum,      // text through the engine
    VarycharToNum,  // varychar text through the engine
    NumNull,        // the null setter
};

constexpr int32_t kRecord = int32_t(sizeof(kel_numeric));  // 35
constexpr int32_t kArea = KEL_NUM_MAXLEN;                  // 33
constexpr int32_t kUnbounded = 0x7fffffff;                 // the room of an unbounded text form
// Text of this many bytes or more (after folding to ASCII) is refused.
constexpr int32_t kTextLimit = 1024;
// The folding work area: the limit plus the widest character, so that a
// copy the room stops early is always one of 1024 bytes or more.
constexpr int32_t kFoldRoom = kTextLimit + 4;

static_assert(kRecord == 35, "kel_numeric: precision, scale, 33-byte array");

bool is_null(const void *src, int32_t srclen) { return src == nullptr || srclen == 0; }

// Zeroes a plain record with one store per 8 bytes.  A value-initialised
// record of this size is cleared with a string instruction whose start-up
// cost is most of a wrapper's own time; the stores it is given here are
// not merged back into one.
template <class T, size_t... I>
[[gnu::always_inline]] inline void clear_words(T &record, std::index_sequence<I...>) {
    auto *p = reinterpret_cast<unsigned char *>(&record);
    const uint64_t zero = 0;
    (std::memcpy(p + 8 * I, &zero, 8), ...);
}
template <class T>
[[gnu::always_inline]] inline void clear(T &record) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 8 == 0);
    clear_words(record, std::make_index_sequence<sizeof(T) / 8>{});
}

// The typed conversion Fn on the zeroed frame; *result_len its result
// length.
template <kel_conv_fn Fn>
int32_t call_typed(kel_datatype src_type, int32_t src_max, const void *src, kel_datatype dst_type, int32_t dst_max,
                   int32_t precision, int32_t scale, void *dst, int32_t *result_len) {
    kel_context ctx;
    kel_datafmt src_fmt;
    kel_datafmt dst_fmt;
    clear(ctx);
    clear(src_fmt);
    clear(dst_fmt);
    src_fmt.datatype = src_type;
    src_fmt.maxlength = src_max;
    dst_fmt.datatype = dst_type;
    dst_fmt.maxlength = dst_max;
    dst_fmt.precision = precision;
    dst_fmt.scale = scale;
    return Fn(&ctx, &src_fmt, src, &dst_fmt, dst, result_len);
}

// The value's text into `text` with room `room` (kUnbounded or at least
// 0): its length, or a translated code (nothing more written than what
// the typed conversion left: the start of a text too long).
template <kel_conv_fn Fn>
int32_t num_text(const void *src, char *text, int32_t room) {
    int32_t n = 0;
    const int32_t rc = call_typed<Fn>(16, kRecord, src, 0, room, 0, 0, text, &n);
    return rc == PV_SUCCEED ? n : old_code(rc);
}

// ---- Bytes ------------------------------------------------------------------

// -7 for a precision outside 1 to 77, -8 for a scale outside 0 to 77,
// else 0: what every member building a numeric checks before it writes.
constexpr int32_t bad_precision_scale(int32_t precision, int32_t scale) {
    if (precision < 1 || precision > KEL_NUM_MAXPREC) return KEL_OLD_PRECISION;
    if (scale < 0 || scale > KEL_NUM_MAXSCALE) return KEL_OLD_SCALE;
    return 0;
}

// A numeric of the (checked) precision and scale whose array starts with
// the k bytes given, k in [0, 33], and is zero after them.
int32_t put_num(void *dst, int32_t precision, int32_t scale, const uint8_t *bytes, int32_t k) {
    auto *num = static_cast<uint8_t *>(dst);
    num[0] = uint8_t(precision);
    num[1] = uint8_t(scale);
    if (k > 0) std::memcpy(num + 2, bytes, size_t(k));
    std::memset(num + 2 + k, 0, size_t(kArea - k));
    return kRecord;
}

// Precision and scale stored, the first min(n, 33) bytes copied (none for
// a negative n) and the rest of the array zeroed.
int32_t bytes_to_num(const uint8_t *bytes, int32_t n, void *dst, int32_t precision, int32_t scale) {
    if (const int32_t bad = bad_precision_scale(precision, scale)) return bad;
    return put_num(dst, precision, scale, bytes, std::clamp(n, 0, kArea));
}

// ---- Text -------------------------------------------------------------------

// `len` bytes of text into dst at the precision and scale, without
// rounding.  The null-value rule and the destination pointer are the
// caller's; here the precision, the scale and the text.
int32_t text_to_num(const char *text, int32_t len, void *dst, int32_t precision, int32_t scale,
                    const kel_char_attrib *attr) {
    if (const int32_t bad = bad_precision_scale(precision, scale)) return bad;
    // A negative length is no text, whichever way it would be read.
    if (len < 0) return KEL_OLD_SYNTAX;
    char work[kFoldRoom + 1];
    int32_t n;
    if (attr != nullptr) {
        n = kel__conv2ascii(text, len, work, kFoldRoom, attr);
    } else {
        if (len >= kTextLimit) return KEL_OLD_SYNTAX;
        std::memcpy(work, text, size_t(len));
        n = len;
    }
    if (n < 0 || n >= kTextLimit) return KEL_OLD_SYNTAX;
    work[n] = '\0';
    auto *num = static_cast<uint8_t *>(dst);
    num[0] = uint8_t(precision);
    num[1] = uint8_t(scale);
    uint8_t *data = num + 2;
    int32_t len_bytes = keln_num_getlen(precision);
    switch (kel__subchartoexctnume(work, n, &data, &len_bytes, &num[0], &num[1], 0)) {
    case KEL_NUM_OK: return kRecord;
    case KEL_NUM_OVERFLOW:
    case KEL_NUM_LOST: return KEL_OLD_OVERFLOW;
    case KEL_NUM_BADLEN: return KEL_OLD_SYNTAX;
    default: KEL_UNREACHED(KEL_OLD_SYNTAX);
    }
}

// ---- The members ------------------------------------------------------------

template <Rule R, kel_datatype ST, int32_t SM, kel_datatype DT, int32_t DM, kel_conv_fn Fn>
int32_t member(const void *src, int32_t srclen, void *dst, int32_t dstlen, int32_t precision, int32_t scale,
               const kel_char_attrib *attr) {
    if constexpr (R == Rule::NumNull) {
        // (dst, dstlen, substitute, substitute length, precision, scale)
        KEL_EXPECT_PTR(dst, KEL_OLD_DOMAIN);
        if (const int32_t bad = bad_precision_scale(precision, scale)) return bad;
        if (src != nullptr && srclen != 0) return kel_numtonum(src, srclen, dst, dstlen, precision, scale);
        return put_num(dst, precision, scale, nullptr, 0);  // zero at the precision and scale
    } else if constexpr (R == Rule::VarybinToNum || R == Rule::VarycharToNum) {
        // The length word, never more than srclen; a negative word is refused.
        if (src == nullptr || srclen == 0) return KEL_OLD_NULL;
        const int32_t n = old::vary_source_len(src, srclen);
        if (n <= 0) return n;
        if constexpr (R == Rule::VarybinToNum) {
            return bytes_to_num(old::vary_bytes(src), n, dst, precision, scale);
        } else {
            KEL_EXPECT_PTR(dst, KEL_OLD_DOMAIN);
            return text_to_num(reinterpret_cast<const char *>(old::vary_bytes(src)), n, dst, precision, scale, attr);
        }
    } else {
        if (is_null(src, srclen)) return KEL_OLD_NULL;
        if constexpr (R == Rule::Fixed) {
            int32_t n = 0;
            const int32_t rc = call_typed<Fn>(ST, SM, src, DT, DM, 0, 0, dst, &n);
            return rc == PV_SUCCEED ? n : old_code(rc);
        } else if constexpr (R == Rule::ToNum) {
            // No value means "from the source" here: -2562 is out of range.
            if (precision == KEL_FROM_SOURCE) precision = 0;
            if (scale == KEL_FROM_SOURCE) scale = -1;
            int32_t n = 0;
            const int32_t rc = call_typed<Fn>(ST, SM, src, DT, DM, precision, scale, dst, &n);
            return rc == PV_SUCCEED ? n : old_code(rc);
        } else if constexpr (R == Rule::Char) {
            if (dstlen < -1) return KEL_OLD_OVERFLOW;
            auto *text = static_cast<char *>(dst);
            const int32_t n = num_text<Fn>(src, text, dstlen == -1 ? kUnbounded : dstlen);
            if (n > 0) kel__padchar(text, dstlen, n);
            return n;
        } else if constexpr (R == Rule::String || R == Rule::Ntbstring) {
            auto *text = static_cast<char *>(dst);
            const old::Room room = old::string_room(dstlen);
            const int32_t n = num_text<Fn>(src, text, room.unbounded ? kUnbounded : room.bytes);
            if (n <= 0) return n;
            if constexpr (R == Rule::String)
                kel__padstring(text, dstlen, n);
            else
                text[n] = '\0';
            return n;
        } else if constexpr (R == Rule::Varychar) {
            KEL_EXPECT_PTR(dst, KEL_OLD_DOMAIN);
            if (dstlen < -1) return KEL_OLD_OVERFLOW;
            auto *text = reinterpret_cast<char *>(old::vary_bytes(dst));
            const int32_t n = num_text<Fn>(src, text, dstlen == -1 ? kUnbounded : dstlen);
            if (n > 0) {
                (void)old::store_len_word(dst, n);  // at most KEL_NUM_TEXT_MAX
                return n;
            }
            // A room of 0 cannot take the "*".
            if (dstlen != 0) text[0] = '*';
            (void)old::store_len_word(dst, dstlen != 0 ? 1 : 0);
            return n;
        } else if constexpr (R == Rule::ToBin) {
            // A dstlen below 1 is unbounded; a shorter room than 33 takes
            // its first dstlen bytes and gives -1, unpadded; a longer one
            // is zero-filled after them.
            return bytes_to_binary(static_cast<const uint8_t *>(src) + 2, kArea, dst, dstlen);
        } else if constexpr (R == Rule::ToVarybin) {
            // min(33, dstlen) bytes (none for a dstlen below 1) and their
            // count in the length word; -1 when that is below 33.
            return bytes_to_varybin(static_cast<const uint8_t *>(src) + 2, kArea, dst, dstlen);
        } else if constexpr (R == Rule::BinToNum) {
            return bytes_to_num(static_cast<const uint8_t *>(src), srclen, dst, precision, scale);
        } else {
            static_assert(R == Rule::CharToNum);
            KEL_EXPECT_PTR(dst, KEL_OLD_DOMAIN);
            return text_to_num(static_cast<const char *>(src), srclen, dst, precision, scale, attr);
        }
    }
}

}  // namespace
}  // namespace kel::oldnum::exact

// ---- The exported members, one per row of the member list -----------------

#define KELOLD_NUMERIC_EMIT(name, shape, rule, st, sm, dt, dm, fn) KELOLD_NUMERIC_EMIT_##shape(name, rule, st, sm, dt, dm, fn)

#define KELOLD_NUMERIC_CALL(rule, st, sm, dt, dm, fn) \
    kel::oldnum::exact::member<kel::oldnum::exact::Rule::rule, (st), (sm), (dt), (dm), (fn)>

#define KELOLD_NUMERIC_EMIT_PAIR(name, rule, st, sm, dt, dm, fn)                                        \
    extern "C" KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen) {      \
        return KELOLD_NUMERIC_CALL(rule, st, sm, dt, dm, fn)(src, srclen, dst, dstlen, 0, 0, nullptr); \
    }
#define KELOLD_NUMERIC_EMIT_TONUM(name, rule, st, sm, dt, dm, fn)                                         \
    extern "C" KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen,          \
                                    int32_t precision, int32_t scale) {                                  \
        return KELOLD_NUMERIC_CALL(rule, st, sm, dt, dm, fn)(src, srclen, dst, dstlen, precision, scale, \
                                                             nullptr);                                   \
    }
#define KELOLD_NUMERIC_EMIT_MB_TONUM(name, rule, st, sm, dt, dm, fn)                                      \
    extern "C" KEL_API int32_t name(const void *src, int32_t srclen, void *dst, int32_t dstlen,          \
                                    int32_t precision, int32_t scale, const kel_char_attrib *attrib) {   \
        return KELOLD_NUMERIC_CALL(rule, st, sm, dt, dm, fn)(src, srclen, dst, dstlen, precision, scale, \
                                                             attrib);                                    \
    }
#define KELOLD_NUMERIC_EMIT_NUMNULL(name, rule, st, sm, dt, dm, fn)                                          \
    extern "C" KEL_API int32_t name(void *dst, int32_t dstlen, const void *subst, int32_t substlen,          \
                                    int32_t precision, int32_t scale) {                                     \
        return KELOLD_NUMERIC_CALL(rule, st, sm, dt, dm, fn)(subst, substlen, dst, dstlen, precision, scale, \
                                                             nullptr);                                      \
    }

#define KELOLD_NUMERIC_MEMBER KELOLD_NUMERIC_EMIT
#include "legacy/kelold_members.def"
#undef KELOLD_NUMERIC_MEMBER
