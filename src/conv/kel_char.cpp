// kel_char.cpp - conversions of character text to numbers, binary, text and
// the date and time forms: the destination cores every text source shares,
// and the members whose source is character text (datatypes 0, 2, 4, 21,
// 22, 34).
//
// A core receives text, its length in bytes and the character attributes
// of the text's set (null: single-byte, nothing folded).  Integers and bit
// go through the text-to-integer readers, which fold multibyte digits
// themselves; floats and exact numerics fold the text to ASCII into a
// 1,024-byte work buffer first; money goes through the money readers;
// binary and varbinary decode hexadecimal text, two digits a byte; text
// goes to text by a copy within one character set (cut after a whole
// character) or through the character-set engine between two; date text is
// parsed as UTF-8 with the source locale's names and order.  Each
// core maps its engine's outcome to the library's codes.  No core writes
// past its destination: fixed types by their size, binary and text by the
// format's room, varbinary and varchar by their 256 data bytes.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "conv/kel_decread.h"
#include "conv/kel_finish.h"
#include "intl/kel_csconv_internal.h"
#include "intl/kel_dtnames_builtin.h"
#include "kel_csconv.h"
#include "kel_ctype.h"
#include "kel_dateparse.h"
#include "kel_dtloc.h"
#include "kel_dtnames.h"
#include "kel_hex.h"
#include "kel_internal.h"
#include "kel_money.h"
#include "kel_numeric.h"
#include "kel_numtext.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kel_char")

#include "conv/kel_textconv.h"


namespace kel::textconv {
namespace {

// ---- Integers and bit ---------------------------------------------------

// A reader's result as the member's code: 4 (a value) and 0 (empty) are
// success, -1 out of range, -2 syntax.
int32_t reader_code(int32_t reader) {
    switch (reader) {
    case KEL_NUMTEXT_READ:
    case KEL_NUMTEXT_EMPTY: return PV_SUCCEED;
    case KEL_NUMTEXT_RANGE: return KEL_E_OVERFLOW;
    case KEL_NUMTEXT_SYNTAX: return KEL_E_SYNTAX;
    default: kel_bomb(kSourcePath, __LINE__); return KEL_E_SYNTAX;
    }
}

template <class T>
using Reader = int32_t (*)(const char *, int32_t, T *, const kel_char_attrib *);

// The most digits read at once: their value always fits the 64-bit
// accumulator, and is then measured against the destination's range.
template <class T>
constexpr int32_t kPlainDigits = sizeof(T) == 4 ? 10 : 19;

// The common shape of integer text read at once: an optional sign right at
// the start, 1 to kPlainDigits ASCII digits, nothing else, a value in the
// destination's range.  False for any other text, which the reader then
// reads; where this succeeds the reader gives the same value in every
// character set (ASCII digits and signs are one-byte characters that stand
// for themselves).
template <class T>
inline bool read_plain_decimal(const char *text, int32_t len, T *out) {
    using U = std::make_unsigned_t<T>;
    static_assert(sizeof(T) >= 4);
    const bool neg = len > 0 && text[0] == '-';
    if constexpr (!std::is_signed_v<T>)
        if (neg) return false;
    const char *p = text + int32_t(neg);
    const int32_t n = len - int32_t(neg);
    if (n < 1 || n > kPlainDigits<T>) return false;
    uint64_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - unsigned('0');
        if (d > 9) return false;
        v = v * 10 + d;
    }
    // A negative magnitude may pass the largest value by one.
    if (v > uint64_t(std::numeric_limits<T>::max()) + uint64_t(neg)) return false;
    *out = neg ? T(U(0) - U(v)) : T(v);
    return true;
}

// The integer cores: the reader writes a local, which is stored whatever it
// holds after a value or an overflow (the reader's own outcome).  Inlined
// into each member, so plain text never leaves the member.
template <class T, Reader<T> Read>
[[gnu::always_inline]] inline int32_t core_int(const TextIn &in, const Out &out, const Twin &) {
    *out.result_len = int32_t(sizeof(T));
    T v{};
    if constexpr (sizeof(T) >= 4) {
        if (read_plain_decimal(in.text, in.len, &v)) {
            std::memcpy(out.buf, &v, sizeof v);
            return PV_SUCCEED;
        }
    }
    const int32_t code = reader_code(Read(in.text, in.len, &v, in.attr));
    std::memcpy(out.buf, &v, sizeof v);
    if (code == KEL_E_SYNTAX) *out.result_len = 0;
    return code;
}

// Bit: 1 for any non-zero integer text, 0 for zero; untouched on failure.
int32_t core_bit(const TextIn &in, const Out &out, const Twin &) {
    *out.result_len = 1;
    int32_t v = 0;
    const int32_t code = reader_code(kel__chtoi4_mb(in.text, in.len, &v, in.attr));
    if (code == PV_SUCCEED) *static_cast<uint8_t *>(out.buf) = v != 0 ? 1 : 0;
    if (code == KEL_E_SYNTAX) *out.result_len = 0;
    return code;
}

// ---- ASCII work text ----------------------------------------------------

// The text folded to ASCII in `work` (kWorkBytes), its length returned.
// A set without a to-ASCII map folds nothing: the bytes are copied.
int32_t to_work(const TextIn &in, char *work) {
    if (in.attr == nullptr || in.attr->toascii == nullptr) {
        std::memcpy(work, in.text, size_t(in.len));
        return in.len;
    }
    return kel__conv2ascii(in.text, in.len, work, kWorkBytes - 1, in.attr);
}

// ---- Floats ---------------------------------------------------------------

using decread::FltOutcome;
using decread::FltRead;
using decread::read_double;

template <class F>
int32_t store_float(const Out &out, F v, int32_t code) {
    std::memcpy(out.buf, &v, sizeof v);
    return code;
}

// The largest 4-byte float as a double.  A value read above it (or below
// its negative) is out of range even where it would round down to it.
constexpr double kFlt4Max = double(std::numeric_limits<float>::max());

template <class F>
int32_t core_float(const TextIn &in, const Out &out, const Twin &) {
    if (in.len >= kWorkBytes) {
        *out.result_len = 0;
        return KEL_E_SYNTAX;
    }
    *out.result_len = int32_t(sizeof(F));
    FltRead r;
    if (in.attr == nullptr || in.attr->toascii == nullptr) {
        r = read_double(in.text, in.len);  // nothing to fold: read the text where it is
    } else {
        char work[kWorkBytes];
        r = read_double(work, to_work(in, work));
    }
    constexpr F kMax = std::numeric_limits<F>::max();
    switch (r.outcome) {
    case FltOutcome::Syntax:
        *out.result_len = 0;
        return KEL_E_SYNTAX;
    case FltOutcome::Underflow:
        return store_float<F>(out, F(0), KEL_E_UNDERFLOW);
    case FltOutcome::Overflow:
        return store_float<F>(out, r.value < 0 ? -kMax : kMax, KEL_E_OVERFLOW);
    case FltOutcome::Value:
        break;
    }
    if constexpr (sizeof(F) == 4) {
        if (std::fabs(r.value) > kFlt4Max) return store_float<F>(out, r.value < 0 ? -kMax : kMax, KEL_E_OVERFLOW);
        const auto f = static_cast<float>(r.value);
        if (f == 0.0f && r.value != 0.0) return store_float<F>(out, 0.0f, KEL_E_UNDERFLOW);
        return store_float<F>(out, f, PV_SUCCEED);
    } else {
        return store_float<F>(out, r.value, PV_SUCCEED);
    }
}

// ---- Exact numerics -----------------------------------------------------

// The engine's codes as the member's: OK, OVERFLOW, BADLEN (syntax), LOST.
int32_t num_code(int32_t engine, const Twin &twin) {
    switch (engine) {
    case KEL_NUM_OK: return PV_SUCCEED;
    case KEL_NUM_OVERFLOW: return KEL_E_OVERFLOW;
    case KEL_NUM_BADLEN: return KEL_E_SYNTAX;
    case KEL_NUM_LOST: return twin.num_lost_code;
    default: kel_bomb(kSourcePath, __LINE__); return KEL_E_SYNTAX;
    }
}

constexpr uint8_t kInferred = 255;  // a precision or scale byte the engine infers

int32_t core_num(const TextIn &in, const Out &out, const Twin &twin) {
    const kel_datafmt &df = *out.fmt;
    if (twin.num_fixed_result_len) *out.result_len = int32_t(sizeof(kel_numeric));
    uint8_t prec;
    if (twin.num_from_source && df.precision == KEL_FROM_SOURCE)
        prec = kInferred;
    else if (df.precision < 1 || df.precision > KEL_NUM_MAXPREC)
        return KEL_E_PRECISION;
    else
        prec = uint8_t(df.precision);
    uint8_t scale;
    if (df.scale == KEL_FROM_SOURCE && twin.num_scale_source != 0)
        scale = uint8_t(twin.num_scale_source);
    else if (df.scale < 0 || df.scale > KEL_NUM_MAXSCALE)
        return KEL_E_SCALE;
    else
        scale = uint8_t(df.scale);
    if (in.len >= kWorkBytes) {
        *out.result_len = 0;
        return KEL_E_SYNTAX;
    }
    char work[kWorkBytes];
    int32_t n = to_work(in, work);
    if (twin.num_nul_ends_text && (in.src_flags & KEL_FMT_NULLTERM) != 0) {
        const void *nul = std::memchr(work, 0, size_t(n));
        if (nul != nullptr) n = int32_t(static_cast<const char *>(nul) - work);
    }
    auto *num = static_cast<uint8_t *>(out.buf);
    num[0] = prec;
    num[1] = scale;
    uint8_t *const area = num + 2;
    uint8_t *data = area;
    int32_t len_bytes = prec == kInferred ? 0 : keln_num_getlen(prec);
    const int32_t engine = kel__subchartoexctnume(work, n, &data, &len_bytes, &num[0], &num[1], 0);
    if (data != area) {
        // An inferred precision leaves the value at the end of the area.
        std::memmove(area, data, size_t(len_bytes));
        std::memset(area + len_bytes, 0, size_t(KEL_NUM_MAXLEN - len_bytes));
    }
    const int32_t code = num_code(engine, twin);
    if (!twin.num_fixed_result_len) {
        const uint8_t p = num[0];
        *out.result_len = p >= 1 && p <= KEL_NUM_MAXPREC ? kelb_get_Prec_To_Len(p) + 2 : int32_t(sizeof(kel_numeric));
    }
    if (code == KEL_E_SYNTAX) *out.result_len = 0;
    return code;
}

// ---- Money ----------------------------------------------------------------

int32_t money_code(int32_t engine) {
    switch (engine) {
    case KEL_MNY_OK: return PV_SUCCEED;
    case KEL_MNY_OVERFLOW: return KEL_E_OVERFLOW;
    case KEL_MNY_SYNTAX: return KEL_E_SYNTAX;
    default: kel_bomb(kSourcePath, __LINE__); return KEL_E_SYNTAX;
    }
}

template <class M, int32_t (*Read)(M *, const char *, int32_t, int32_t, const kel_char_attrib *)>
int32_t core_money(const TextIn &in, const Out &out, const Twin &) {
    *out.result_len = int32_t(sizeof(M));
    M m{};
    const int32_t code = money_code(Read(&m, in.text, in.len, 0, in.attr));
    if (code == KEL_E_SYNTAX) {
        *out.result_len = 0;
        return code;
    }
    std::memcpy(out.buf, &m, sizeof m);
    return code;
}

// ---- Hexadecimal text ---------------------------------------------------

using kel::hex_value;

// Decodes up to `room` bytes of trimmed hexadecimal text.  An odd count of
// digits makes the first byte of the first digit alone.
struct HexResult {
    enum Outcome { Done, Leftover, BadFirst, BadPair, NoRoom } outcome;
    int32_t written;
};

HexResult decode_hex(const char *text, int32_t len, uint8_t *out, int32_t room) {
    int32_t written = 0;
    if (len % 2 != 0) {
        if (room <= 0) return {HexResult::NoRoom, 0};
        const int v = hex_value(static_cast<unsigned char>(*text));
        if (v < 0) return {HexResult::BadFirst, 0};
        out[written++] = static_cast<uint8_t>(v);
        ++text;
        --len;
    }
    while (len > 0 && written < room) {
        const int hi = hex_value(static_cast<unsigned char>(text[0]));
        const int lo = hex_value(static_cast<unsigned char>(text[1]));
        if ((hi | lo) < 0) return {HexResult::BadPair, written};
        out[written++] = static_cast<uint8_t>(hi << 4 | lo);
        text += 2;
        len -= 2;
    }
    return {len > 0 ? HexResult::Leftover : HexResult::Done, written};
}

int32_t core_bin(const TextIn &in, const Out &out, const Twin &twin) {
    const int32_t room = out.fmt->maxlength;
    if (twin.bin_room_checked) {
        KEL_REQUIRE(room >= 0);
        if (room < 0) return KEL_E_DOMAIN;
    }
    const char *text = in.text;
    int32_t len = in.len;
    if (len > 0) kel__hex_trim(&text, &len);
    auto *buf = static_cast<uint8_t *>(out.buf);
    *out.result_len = 0;
    const HexResult r = decode_hex(text, len, buf, room);
    switch (r.outcome) {
    case HexResult::NoRoom: return KEL_E_OVERFLOW;
    case HexResult::BadFirst:
    case HexResult::BadPair: return KEL_E_SYNTAX;
    case HexResult::Leftover: *out.result_len = r.written; return twin.bin_leftover_code;
    case HexResult::Done: break;
    }
    *out.result_len = r.written;
    if (room > r.written) kel__bin_result_pad(r.written, out.fmt, buf, out.result_len);
    return PV_SUCCEED;
}

int32_t core_varbin(const TextIn &in, const Out &out, const Twin &twin) {
    const char *text = in.text;
    int32_t len = in.len;
    if (len > 0) kel__hex_trim(&text, &len);
    auto *buf = static_cast<uint8_t *>(out.buf);
    *out.result_len = 0;
    // The varchar twin wants room in the format for a lone first digit.
    const bool room_for_odd = !twin.varbin_count_below_room || out.fmt->maxlength > 0;
    if (len % 2 != 0 && !room_for_odd) return KEL_E_OVERFLOW;
    const HexResult r = decode_hex(text, len, buf + 2, KEL_VAR_MAXLEN);
    switch (r.outcome) {
    case HexResult::NoRoom: return KEL_E_OVERFLOW;  // not reached: the room is 256
    case HexResult::BadFirst:
        if (!twin.varbin_count_below_room) var_set_len(buf, 0);
        return KEL_E_SYNTAX;
    case HexResult::BadPair: var_set_len(buf, 0); return KEL_E_SYNTAX;
    case HexResult::Leftover:
    case HexResult::Done: break;
    }
    var_set_len(buf, r.written);
    if (r.outcome == HexResult::Leftover) {
        if (twin.varbin_count_below_room) {
            *out.result_len = r.written;
            return KEL_E_OVERFLOW;
        }
        *out.result_len = int32_t(sizeof(kel_varbinary));
        return KEL_E_TRUNCATED;
    }
    *out.result_len = int32_t(sizeof(kel_varbinary));
    if (twin.varbin_count_below_room && r.written >= out.fmt->maxlength) return KEL_E_OVERFLOW;
    return PV_SUCCEED;
}

// ---- Text to text --------------------------------------------------------

// The character-type entry of a format's locale (its own, else the
// context's default); null when there is none, which reads as the
// built-in set.
const kel_intl_entry *ctype_entry(kel_context *ctx, const kel_datafmt *fmt) {
    const kel_locale *loc = kel::intl::text_locale(ctx, fmt);
    return loc != nullptr ? loc->ctype : nullptr;
}

bool is_multibyte(const kel_char_attrib *attr) { return attr != nullptr && attr->attrib[0] > 1; }

// A work copy of text: on the stack when it is short, else from
// keln_malloc, freed when the guard goes.
class WorkText {
public:
    explicit WorkText(size_t bytes)
        : p_(bytes <= sizeof stack_ ? stack_ : static_cast<char *>(keln_malloc(bytes))) {}
    ~WorkText() {
        if (p_ != stack_) keln_free(p_);
    }
    WorkText(const WorkText &) = delete;
    WorkText &operator=(const WorkText &) = delete;
    char *get() const { return p_; }

private:
    char stack_[768];  // three times a varchar's 256 bytes
    char *p_;
};

// True when [a, a + alen) and [b, b + blen) share a byte.
bool overlaps(const char *a, int32_t alen, const char *b, int32_t blen) {
    const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return alen > 0 && blen > 0 && pa < pb + uintptr_t(blen) && pb < pa + uintptr_t(alen);
}

// Copies text into the destination doubling its single quotes.  Text that
// shares bytes with the destination (a conversion in place, or text the
// engine has just written there) is first copied aside, so the copy never
// reads what it has overwritten.  1, -113 (the room ran out after the last
// whole, fully doubled character) or -1 (no memory for the copy aside);
// the result length holds the bytes written.
int32_t copy_doubling_quotes(const char *text, int32_t len, const Out &out, const kel_char_attrib *attr) {
    char *dst = static_cast<char *>(out.buf);
    WorkText aside(overlaps(text, len, dst, out.fmt->maxlength) ? size_t(len) : 0);
    if (overlaps(text, len, dst, out.fmt->maxlength)) {
        if (aside.get() == nullptr) return PV_MEM_ERROR;
        std::memcpy(aside.get(), text, size_t(len));
        text = aside.get();
    }
    kel_datafmt src_fmt{};
    src_fmt.maxlength = len;
    return kel__char_copy_quoted(text, &src_fmt, dst, out.fmt, out.result_len, attr, kel::finish::kQuote);
}

// Copies n bytes as memmove does; runs of up to 64 bytes without a call,
// as two blocks that may overlap each other (the first and the last 8, 16
// or 32 bytes, or 4, 2, 1): every byte of a run is loaded before any is
// stored, so source and destination may overlap.
void move_text(char *dst, const char *src, size_t n) {
    struct Block32 {
        unsigned char bytes[32];
    };
    struct Block16 {
        unsigned char bytes[16];
    };
    const auto two = [&](auto block) {
        using B = decltype(block);
        const B head = kel::load<B>(src), tail = kel::load<B>(src + n - sizeof(B));
        kel::store(dst, head);
        kel::store(dst + n - sizeof(B), tail);
    };
    if (n > 64) {
        std::memmove(dst, src, n);
    } else if (n > 32) {
        two(Block32{});
    } else if (n > 16) {
        two(Block16{});
    } else if (n >= 8) {
        two(uint64_t{});
    } else if (n >= 4) {
        two(uint32_t{});
    } else if (n >= 2) {
        two(uint16_t{});
    } else if (n == 1) {
        *dst = *src;
    }
}

// The common case of text into text: text in one set that fits with room
// for a terminator, without quotes or padding, is the finisher's plain
// case.  It is copied (unless it is already in place) and terminated where
// the destination asks; true then, else false with nothing written.
bool copy_plain_text(const char *text, int32_t len, bool one_set, bool quotes, const kel_datafmt &df, char *dst,
                     int32_t *result_len) {
    if (!one_set || quotes || len >= df.maxlength || (df.format & (KEL_FMT_PADZERO | KEL_FMT_PADBLANK)) != 0)
        return false;
    if (len > 0 && dst != text) move_text(dst, text, size_t(len));
    *result_len = len;
    if ((df.format & KEL_FMT_NULLTERM) != 0) {
        dst[len] = '\0';
        *result_len = len + 1;
    }
    return true;
}

// Character text into character text.  Text in one character set is
// copied here, cut after the last whole character that fits the room;
// text between two sets goes through the character-set engine.  With
// quote doubling (character source, flag 0x20) the copy doubles every
// single quote.  A cut anywhere gives -113 after the finisher has
// terminated or padded the text as the destination asks.  A terminator
// that must take the last character of a full room takes a doubled quote
// whole (both bytes), never one of its two quotes.
int32_t core_char(const TextIn &in, const Out &out, const Twin &twin) {
    const kel_datafmt &df = *out.fmt;
    const int32_t room = df.maxlength;
    KEL_REQUIRE(room >= 0);
    if (room < 0) return KEL_E_DOMAIN;
    char *dst = static_cast<char *>(out.buf);
    *out.result_len = std::min(in.len, room);
    if (room == 0 && in.len > 0) return KEL_E_TRUNCATED;

    const bool quotes = twin.char_quotes && (df.format & KEL_FMT_QUOTES) != 0;
    const bool one_set = kel::intl::one_charset(ctype_entry(in.ctx, in.fmt), ctype_entry(in.ctx, &df));
    if (copy_plain_text(in.text, in.len, one_set, quotes, df, dst, out.result_len)) return PV_SUCCEED;
    const kel_char_attrib *dst_attr = in.attr;
    bool cut = false;
    if (!one_set) {
        dst_attr = kel::intl::charattr(in.ctx, &df);
        uint32_t converted = 0;
        const int32_t rc = keln_charset_convert(in.ctx, KEL_LC_CTYPE, in.fmt, in.src, &df, dst, &converted);
        if (rc != PV_SUCCEED && rc != KEL_E_TRUNCATED) {
            *out.result_len = 0;
            return KEL_TRACE(rc);
        }
        cut = rc == KEL_E_TRUNCATED;
        *out.result_len = int32_t(converted);
        if (quotes) {
            const int32_t qc = copy_doubling_quotes(dst, int32_t(converted), out, dst_attr);
            if (qc != PV_SUCCEED && qc != KEL_E_TRUNCATED) return qc;
            cut |= qc == KEL_E_TRUNCATED;
        }
    } else if (quotes) {
        const int32_t qc = copy_doubling_quotes(in.text, in.len, out, in.attr);
        if (qc != PV_SUCCEED && qc != KEL_E_TRUNCATED) return qc;
        cut = qc == KEL_E_TRUNCATED;
    } else {
        int32_t n = *out.result_len;
        if (is_multibyte(in.attr)) n = kelnb__mb_trunclen(in.attr, in.text, in.len, room);
        if (n > 0 && dst != in.text) std::memmove(dst, in.text, size_t(n));
        *out.result_len = n;
        cut = n < in.len;
    }
    const int32_t fc = kel::finish::char_result(*out.result_len, &df, dst, out.result_len, dst_attr,
                                                quotes ? kel::finish::kQuote : kel::finish::kNoQuote);
    if (fc == KEL_E_OVERFLOW) return KEL_E_TRUNCATED;  // the terminator took the last character
    if (fc != PV_SUCCEED) return fc;
    return cut ? KEL_E_TRUNCATED : PV_SUCCEED;
}

// Character text into a varchar: at most 256 bytes after the length word,
// result length 258; text in one set copied here and cut after a whole
// character, text between sets converted by the engine.  No quotes, no
// terminator, no padding.
int32_t core_varchar(const TextIn &in, const Out &out, const Twin &) {
    char *text = static_cast<char *>(out.buf) + sizeof(int16_t);
    if (!kel::intl::one_charset(ctype_entry(in.ctx, in.fmt), ctype_entry(in.ctx, out.fmt))) {
        uint32_t converted = 0;
        const int32_t rc = keln_charset_convert(in.ctx, KEL_LC_CTYPE, in.fmt, in.src, out.fmt, out.buf, &converted);
        if (rc != PV_SUCCEED && rc != KEL_E_TRUNCATED) {
            var_set_len(out.buf, 0);
            *out.result_len = 0;
            return KEL_TRACE(rc);
        }
        *out.result_len = int32_t(sizeof(kel_varchar));  // the engine set the length word
        return rc;
    }
    int32_t n = std::min(in.len, KEL_VAR_MAXLEN);
    if (is_multibyte(in.attr)) n = kelnb__mb_trunclen(in.attr, in.text, in.len, KEL_VAR_MAXLEN);
    if (n > 0) std::memmove(text, in.text, size_t(n));
    var_set_len(out.buf, n);
    *out.result_len = int32_t(sizeof(kel_varchar));
    return n < in.len ? KEL_E_TRUNCATED : PV_SUCCEED;
}

// ---- Text to dates --------------------------------------------------------

constexpr kel_datatype kTypeChar = 0;
constexpr kel_datatype kTypeBigDatetime = 35;
constexpr kel_datatype kTypeBigTime = 36;

// What a date parser needs of the source locale.
struct DateLocale {
    const kel_intl_entry *time;  // the time entry
    const kel_char_attrib *utf8_attr;
    int32_t style;               // the style the caller gave the locale, else 0
    int32_t order_id;            // [1, 6]
    const char *const *months;
    const char *const *shortmonths;
};

// The source locale's time entry and its date names, order and style; a
// locale without a date-time record has the built-in English names, order
// 1 and style 0.  False after the report when localisation has not
// started on the context or the locale has no time entry.
bool date_locale(kel_context *ctx, const kel_datafmt *fmt, DateLocale *out) {
    const kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    if (g == nullptr) return false;
    KEL_REQUIRE_PTR(g->utf8);
    if (g->utf8 == nullptr) return false;
    const kel_locale *loc = fmt->locale != nullptr ? fmt->locale : ctx->default_locale;
    KEL_REQUIRE_PTR(loc);
    if (loc == nullptr) return false;
    KEL_REQUIRE_PTR(loc->time);
    if (loc->time == nullptr) return false;
    out->time = loc->time;
    out->utf8_attr = g->utf8->attrib;
    if (const kel_dtloc *r = loc->time->datetime; r != nullptr) {
        // A style derived from the date order would refuse text in the
        // other orders and four-digit years; only one the caller set counts.
        out->style = r->set_by_user != 0 ? int32_t(r->dtfmt) : 0;
        out->order_id = int32_t(r->dateorder_id);
        out->months = r->months;
        out->shortmonths = r->shortmonths;
    } else {
        out->style = 0;
        out->order_id = int32_t(kel__get_dateorder_id());
        out->months = kel__get_months();
        out->shortmonths = kel__get_shortmonths();
    }
    return true;
}

// True when the text reads the same in UTF-8: 7-bit text in a set that
// holds ASCII in 0x00 to 0x7F, on a context without routines of its own
// (which the UTF-8 step would otherwise call first).
bool ascii_as_utf8(const kel_context *ctx, const kel_intl_entry *time, const TextIn &in) {
    if (ctx->user_charconv_list != nullptr) return false;
    if (!kel::intl::holds_ascii(time->charset != nullptr ? time->charset->attrib : nullptr)) return false;
    int32_t i = 0;
    for (; i + 8 <= in.len; i += 8) {
        uint64_t word;
        std::memcpy(&word, in.text + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) return false;
    }
    for (; i < in.len; ++i)
        if (static_cast<unsigned char>(in.text[i]) >= 0x80) return false;
    return true;
}

// The parser of each date kind and destination, storing a local value that
// the core copies to the destination on success.
int32_t parse_date(Core kind, kel_datatype dst_type, const char *text, int32_t len, const DateLocale &l,
                   void *value) {
    const auto a = l.utf8_attr;
    int32_t lost = 0;
    switch (kind) {
    case Core::Date4:
        return kel__date4fromchar_mb(static_cast<kel_date4 *>(value), text, len, l.style, l.order_id, l.months,
                                     l.shortmonths, a);
    case Core::Datetime:
        if (dst_type == kTypeBigDatetime)
            return kel__bigdatetimefromchar_mb(static_cast<kel_bigdatetime *>(value), text, len, l.style,
                                               l.order_id, l.months, l.shortmonths, a);
        return kel__datefromchar_mb(static_cast<kel_datetime *>(value), text, len, l.style, l.order_id, l.months,
                                    l.shortmonths, a, &lost);
    case Core::Datea:
        return kel__dateafromchar_mb(static_cast<kel_datea *>(value), text, len, l.style, l.order_id, l.months,
                                     l.shortmonths, a);
    case Core::Timea:
        if (dst_type == kTypeBigTime)
            return kel__bigtimefromchar_mb(static_cast<kel_bigtime *>(value), text, len, l.style, l.order_id,
                                           l.months, l.shortmonths, a);
        return kel__timeafromchar_mb(static_cast<kel_timea *>(value), text, len, l.style, l.order_id, l.months,
                                     l.shortmonths, a, &lost);
    default: kel_bomb(kSourcePath, __LINE__); return KEL_DTPARSE_SYNTAX;
    }
}

// The size of each date kind's value.
constexpr int32_t date_size(Core kind, kel_datatype dst_type) {
    switch (kind) {
    case Core::Datetime: return 8;
    case Core::Timea: return dst_type == kTypeBigTime ? 8 : 4;
    default: return 4;
    }
}

// Date text: converted from the source locale's time set into UTF-8 (in a
// work buffer of three times the text's length; text already in UTF-8 is
// read where it is), then parsed with the UTF-8 set's attributes and the
// source locale's names, order and style.  1; -101 a date or time that
// cannot be built or lies outside the destination's range; -105 text that
// is no date (result length 0); -1 no work buffer; the UTF-8 step's other
// codes.  The destination is written on success only.
template <Core Kind>
int32_t core_date(const TextIn &in, const Out &out, const Twin &) {
    const kel_datatype dst_type = out.fmt->datatype;
    const int32_t size = date_size(Kind, dst_type);
    *out.result_len = size;
    DateLocale loc{};
    if (!date_locale(in.ctx, in.fmt, &loc)) return KEL_TRACE(PV_FAIL);

    const char *text = in.text;
    int32_t len = in.len;
    const size_t work_bytes = 3 * size_t(in.len);
    const bool as_is = in.ctx->intl_globals->utf8 == loc.time->charset || ascii_as_utf8(in.ctx, loc.time, in);
    WorkText work(as_is ? 0 : std::max<size_t>(work_bytes, 1));
    if (!as_is) {
        if (work.get() == nullptr) return PV_MEM_ERROR;
        kel_datafmt text_fmt = *in.fmt;  // the text alone, without a length word
        text_fmt.datatype = kTypeChar;
        text_fmt.maxlength = in.len;
        uint32_t utf8_len = 0;
        const uint32_t room = uint32_t(std::min<size_t>(work_bytes, std::numeric_limits<uint32_t>::max()));
        const int32_t rc = kel__charset_to_utf8(in.ctx, 1, &text_fmt, loc.time, in.text, work.get(), room, &utf8_len);
        if (rc != PV_SUCCEED) return rc;
        text = work.get();
        len = int32_t(utf8_len);
    }
    alignas(8) unsigned char value[8] = {};
    const int32_t r = parse_date(Kind, dst_type, text, len, loc, value);
    if (r < 0) {
        *out.result_len = 0;
        return KEL_E_SYNTAX;
    }
    if (r > 0) return KEL_E_OVERFLOW;
    std::memcpy(out.buf, value, size_t(size));
    return PV_SUCCEED;
}

}  // namespace

// Each core twice: inline for the character members below (char_core), and
// out of line for the other sources (run_core).
namespace {
template <Core C>
int32_t char_core(const TextIn &in, const Out &out, const Twin &twin);
}  // namespace

#define KEL_DEFINE_CORE(c, fn)                                                                         \
    namespace {                                                                                        \
    template <>                                                                                        \
    inline int32_t char_core<Core::c>(const TextIn &in, const Out &out, const Twin &twin) {            \
        return fn(in, out, twin);                                                                      \
    }                                                                                                  \
    }                                                                                                  \
    template <>                                                                                        \
    int32_t run_core<Core::c>(const TextIn &in, const Out &out, const Twin &twin) {                    \
        return char_core<Core::c>(in, out, twin);                                                      \
    }
KEL_DEFINE_CORE(Bit, core_bit)
KEL_DEFINE_CORE(I1, (core_int<uint8_t, kel__chtoi1_mb>))
KEL_DEFINE_CORE(I2, (core_int<int16_t, kel__chtoi2_mb>))
KEL_DEFINE_CORE(I4, (core_int<int32_t, kel__chtoi4_mb>))
KEL_DEFINE_CORE(I8, (core_int<int64_t, kel__chtoi8_mb>))
KEL_DEFINE_CORE(Ui2, (core_int<uint16_t, kel__chtoui2_mb>))
KEL_DEFINE_CORE(Ui4, (core_int<uint32_t, kel__chtoui4_mb>))
KEL_DEFINE_CORE(Ui8, (core_int<uint64_t, kel__chtoui8_mb>))
KEL_DEFINE_CORE(Flt4, core_float<float>)
KEL_DEFINE_CORE(Flt8, core_float<double>)
KEL_DEFINE_CORE(Num, core_num)
KEL_DEFINE_CORE(Mny4, (core_money<kel_mny4, kel__mny4fromchar_mb>))
KEL_DEFINE_CORE(Money, (core_money<kel_mny, kel__mnyfromchar_mb>))
KEL_DEFINE_CORE(Bin, core_bin)
KEL_DEFINE_CORE(Varbin, core_varbin)
KEL_DEFINE_CORE(Char, core_char)
KEL_DEFINE_CORE(Varchar, core_varchar)
KEL_DEFINE_CORE(Date4, core_date<Core::Date4>)
KEL_DEFINE_CORE(Datetime, core_date<Core::Datetime>)
KEL_DEFINE_CORE(Datea, core_date<Core::Datea>)
KEL_DEFINE_CORE(Timea, core_date<Core::Timea>)
#undef KEL_DEFINE_CORE

// The character members' fast roads: plain decimal text into the 4- and
// 8-byte integers, plain text into text; the other cores have none.
namespace {
template <class T>
bool fast_int(kel_context *, const kel_datafmt *, const char *text, int32_t len, const kel_datafmt *, void *dst,
              int32_t *result_len) {
    T v;
    if (!read_plain_decimal(text, len, &v)) return false;
    std::memcpy(dst, &v, sizeof v);
    *result_len = int32_t(sizeof(T));
    return true;
}

// Character text into character text in its plain case, decided from the
// two locales' character-type entries before the source attributes are
// read (the plain case needs none).
bool fast_char(kel_context *ctx, const kel_datafmt *src_fmt, const char *text, int32_t len,
               const kel_datafmt *dst_fmt, void *dst, int32_t *result_len) {
    const bool quotes = kCharTwin.char_quotes && (dst_fmt->format & KEL_FMT_QUOTES) != 0;
    const bool one_set = kel::intl::one_charset(ctype_entry(ctx, src_fmt), ctype_entry(ctx, dst_fmt));
    return copy_plain_text(text, len, one_set, quotes, *dst_fmt, static_cast<char *>(dst), result_len);
}

template <Core C>
constexpr FastFn char_fast = nullptr;
template <>
constexpr FastFn char_fast<Core::Char> = &fast_char;
template <>
constexpr FastFn char_fast<Core::I4> = &fast_int<int32_t>;
template <>
constexpr FastFn char_fast<Core::I8> = &fast_int<int64_t>;
template <>
constexpr FastFn char_fast<Core::Ui4> = &fast_int<uint32_t>;
template <>
constexpr FastFn char_fast<Core::Ui8> = &fast_int<uint64_t>;
}  // namespace

}  // namespace kel::textconv

// ---- The members whose source is character text ----------------------------

#define KEL_TEXT_MEMBER(name, source, dsts, core, checks, exported) \
    KEL_TEXT_EMIT(source, CHAR)(name, dsts, core, checks, exported)
#include "conv/kel_members.def"
#undef KEL_TEXT_MEMBER
