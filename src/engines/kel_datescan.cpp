// kel_datescan.cpp - the date-time text scanner: cuts length-delimited text
// in any described character set into tokens (numbers, separators, AM/PM,
// month names, 'T', the end), and matches words against lists of names.
//
// A character is classified through the descriptor by its ASCII equivalent
// A (0 when it has none): A ' ' is a blank, ',', '-', '/', '.', ':', 'T'
// and 't' are one-character tokens, an A of '0' to '9' whose page-0 typemap
// row carries the digit flag starts a number, and a character of the
// identifier lexical class starts a word.  So a double-byte set's
// full-width digits and separators read as their ASCII forms.  Because the
// one-character tokens are looked at before words, a word beginning with
// 'T' is cut after the 'T'.
//
// Bounds: `remaining` bytes from the position are readable and no byte at
// or beyond them is read.  A character whose bytes run past the end (a cut
// last character, or a length-table entry longer than what is left) is of
// no class: scanning it fails.  A number holds at most 8 digits, so its
// value fits 32 bits; the ninth digit ends the scan with a failure before
// the value could grow further.  Names are folded into 31-byte buffers, and
// a word or folded name longer than 30 bytes never matches.
//
// Paths: a descriptor without a length table has one byte a character, and
// each byte then has a fixed class (token character, digit, identifier
// character, ASCII equivalent) that the rules above give it.  The scanner
// reads such text a byte at a time through that class: for the built-in
// descriptor from a 256-entry table made at compile time from its typemap,
// for any other from the descriptor's own tables, byte by byte.  Text of a
// descriptor with a length table walks through the descriptor's rules a
// character at a time.  All three give the same tokens for the same
// description (a test holds them to it).  Built-in text of exactly the
// shape "yyyy-mm-dd hh:mm:ss" in ASCII has its tokens written at once.

#include <array>
#include <cstring>

#include "intl/kel_dtnames_builtin.h"
#include "intl/kel_mbrules.h"
#include "intl/kel_typemap_builtin.h"
#include "kel_ctype.h"
#include "kel_dateparse.h"
#include "engines/kel_datescan.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\datetime")

namespace {

// One character at a position, as the scanner sees it.
struct CharView {
    uint32_t len;        // its byte length, 1 to 15
    bool whole;          // all of its bytes lie before the end
    uint8_t ascii;       // ASCII equivalent, 0 when none or cut
    const uint8_t *row;  // its typemap row (valid only when whole)
};

[[gnu::always_inline]] inline CharView view_char(const kel_char_attrib *a, const uint8_t *p, size_t left);
[[gnu::always_inline]] inline bool is_number_start(const kel_char_attrib *a, const CharView &c);
[[gnu::always_inline]] inline bool is_digit_char(const CharView &c);
[[gnu::always_inline]] inline bool is_ident_char(const CharView &c);
int32_t number_kind(int32_t digits);
int32_t number_token(int32_t digits, int32_t value, const char *end, int32_t left, const char **pos,
                     int32_t *remaining, kel_dt_token *token);
int32_t scan_general(const char **pos, int32_t *remaining, kel_dt_token *token, const char *const *months,
                     const char *const *shortmonths, const kel_char_attrib *attr, const kel_char_attrib *a);
int32_t word_token(const uint8_t *word, const uint8_t *end, int32_t chars, int32_t left, const char **pos,
                   int32_t *remaining, kel_dt_token *token, const char *const *months,
                   const char *const *shortmonths, const kel_char_attrib *attr);
int32_t fold_word(const uint8_t *p, size_t len, const kel_char_attrib *a, uint8_t *out);
bool name_matches(const uint8_t *name, const kel_char_attrib *a, const uint8_t *word, int32_t word_len);

// The class of a one-byte character: bits 0 to 2 the one-character token
// it is (kByte*), then three flags, and in the high byte its ASCII
// equivalent.
using ByteClass = uint16_t;
constexpr ByteClass kByteNone = 0;     // no one-character token
constexpr ByteClass kByteBlank = 1;    // ' '
constexpr ByteClass kByteComma = 2;    // ','
constexpr ByteClass kByteDateSep = 3;  // '-' or '/'
constexpr ByteClass kBytePoint = 4;    // '.'
constexpr ByteClass kByteColon = 5;    // ':'
constexpr ByteClass kByteT = 6;        // 'T' or 't'
constexpr ByteClass kByteTokenMask = 0x07;
constexpr ByteClass kByteNumStart = 0x08;  // may start a number (is_number_start)
constexpr ByteClass kByteDigit = 0x10;     // may continue a number (is_digit_char)
constexpr ByteClass kByteIdent = 0x20;     // an identifier character (is_ident_char)

// The token kind of each one-character class; -1 for none (and the blank,
// which is skipped before).
constexpr int8_t kOneCharKind[8] = {
    -1,                 // kByteNone
    -1,                 // kByteBlank
    KEL_DTTOK_COMMA,    // kByteComma
    KEL_DTTOK_DATESEP,  // kByteDateSep
    KEL_DTTOK_DATESEP,  // kBytePoint (value -1)
    KEL_DTTOK_COLON,    // kByteColon
    KEL_DTTOK_T,        // kByteT
    -1,                 // unused
};

constexpr ByteClass byte_class(uint8_t ascii, uint8_t lex, uint8_t flags, bool ascii_row_digit);

// Classes of the built-in descriptor: one table lookup a byte.
struct BuiltinClasses {
    [[gnu::always_inline]] inline ByteClass operator()(uint8_t b) const;
};

// Classes of another descriptor without a length table, from its tables.
struct DescribedClasses {
    const kel_char_attrib *a;
    [[gnu::always_inline]] inline ByteClass operator()(uint8_t b) const;
};

template <class Classes>
[[gnu::always_inline]] inline int32_t scan_one_byte(const Classes &cls, const char **pos, int32_t *remaining, kel_dt_token *token,
                      const char *const *months, const char *const *shortmonths, const kel_char_attrib *attr);
template <class Classes>
bool scan_tokens(const Classes &cls, const char *text, int32_t len, kel_dt_token *tokens,
                 const char *const *months, const char *const *shortmonths, const kel_char_attrib *attr);
bool scan_iso_shape(const char *text, int32_t len, kel_dt_token *tokens);

// The family's number of UTF-8 (the character-set table's utf8 row).
constexpr uint32_t kUtf8CharsetId = 190;

// The summary of records up to and with an end token.
constexpr kel::dtscan::TextSummary summarise(const kel_dt_token *tokens) {
    kel::dtscan::TextSummary s{0, 0, 0};
    for (int32_t i = 0; tokens[i].kind != KEL_DTTOK_END; ++i) {
        s.kinds |= 1u << tokens[i].kind;  // kinds 0 to 12
        s.signature = s.signature << 4 | uint64_t(tokens[i].kind);
        ++s.count;
    }
    return s;
}

// The summary of the records scan_iso_shape writes.
constexpr kel::dtscan::TextSummary iso_shape_summary() {
    kel_dt_token t[kel::dtscan::kIsoTokens + 1]{};
    for (int32_t i = 0; i < kel::dtscan::kIsoTokens; ++i) t[i].kind = kel::dtscan::kIsoKinds[i];
    t[kel::dtscan::kIsoTokens].kind = KEL_DTTOK_END;
    return summarise(t);
}
constexpr kel::dtscan::TextSummary kIsoShapeSummary = iso_shape_summary();

}  // namespace

extern "C" {

KEL_API int32_t kel__dt_scan(const char **pos, int32_t *remaining, kel_dt_token *token,
                             const char *const *months, const char *const *shortmonths,
                             const kel_char_attrib *attr) {
    KEL_REQUIRE_PTR(pos);
    KEL_REQUIRE_PTR(remaining);
    KEL_REQUIRE_PTR(token);
    if (pos == nullptr || remaining == nullptr || token == nullptr) return KEL_DTTOK_FAIL;
    return kel::dtscan::scan(pos, remaining, token, months, shortmonths, attr);
}

KEL_API int32_t kel__dt_match_name(const char *word, int32_t word_len, const char *const *names,
                                   int32_t count, const kel_char_attrib *attr) {
    return kel::dtscan::match_name(word, word_len, names, count, attr);
}

KEL_API int32_t kel__dt_token_find(const kel_dt_token *tokens, int32_t kind) {
    KEL_REQUIRE_PTR(tokens);
    if (tokens == nullptr) return -1;
    return kel::dtscan::token_find(tokens, kind);
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace kel::dtscan {

int32_t scan(const char **pos, int32_t *remaining, kel_dt_token *token, const char *const *months,
             const char *const *shortmonths, const kel_char_attrib *attr) {
    KEL_DEBUG_REQUIRE(pos != nullptr && remaining != nullptr && token != nullptr);
    const kel_char_attrib *a = kel::mb::resolve(attr);
    if (a == &kel::kBuiltinCharAttrib)
        return scan_one_byte(BuiltinClasses{}, pos, remaining, token, months, shortmonths, attr);
    if (a->lentable == nullptr)
        return scan_one_byte(DescribedClasses{a}, pos, remaining, token, months, shortmonths, attr);
    return scan_general(pos, remaining, token, months, shortmonths, attr, a);
}

bool scan_text(const char *text, int32_t len, kel_dt_token *tokens, const char *const *months,
               const char *const *shortmonths, const kel_char_attrib *attr, TextSummary *summary) {
    KEL_DEBUG_REQUIRE(tokens != nullptr && summary != nullptr);
    const kel_char_attrib *a = kel::mb::resolve(attr);
    bool scanned = false;
    // The shape holds ASCII digits and separators only, which are one-byte
    // characters standing for themselves in the built-in set and in UTF-8
    // (the set the conversions parse date text in).
    if ((a == &kel::kBuiltinCharAttrib || a->charset_id == kUtf8CharsetId) && scan_iso_shape(text, len, tokens)) {
        *summary = kIsoShapeSummary;
        return true;
    }
    if (a == &kel::kBuiltinCharAttrib) {
        scanned = scan_tokens(BuiltinClasses{}, text, len, tokens, months, shortmonths, attr);
    } else if (a->lentable == nullptr) {
        scanned = scan_tokens(DescribedClasses{a}, text, len, tokens, months, shortmonths, attr);
    } else {
        const char *pos = text;
        int32_t left = len;
        for (int32_t n = 0; n < KEL_DT_TOKENS; ++n) {
            const int32_t k = scan_general(&pos, &left, &tokens[n], months, shortmonths, attr, a);
            if (k == KEL_DTTOK_FAIL) return false;
            if (k == KEL_DTTOK_END) {
                scanned = true;
                break;
            }
        }
    }
    if (!scanned) return false;
    *summary = summarise(tokens);
    return true;
}

int32_t match_name(const char *word, int32_t word_len, const char *const *names, int32_t count,
                   const kel_char_attrib *attr) {
    if (word == nullptr || names == nullptr || word_len < 0 || word_len > KEL_DT_NAME_MAX) return -1;
    const kel_char_attrib *a = kel::mb::resolve(attr);
    uint8_t folded[KEL_DT_NAME_MAX + 1];
    const int32_t wlen = fold_word(reinterpret_cast<const uint8_t *>(word), size_t(word_len), a, folded);
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) continue;
        if (name_matches(reinterpret_cast<const uint8_t *>(names[i]), a, folded, wlen)) return i;
    }
    return -1;
}

}  // namespace kel::dtscan

namespace {

[[gnu::always_inline]] inline CharView view_char(const kel_char_attrib *a, const uint8_t *p, size_t left) {
    CharView c{};
    c.len = kel::mb::char_len(a->lentable, p, left);
    c.whole = c.len <= left;
    if (c.whole) {
        c.ascii = kel::mb::ascii_of(a, p, c.len, c.len);
        c.row = kel::mb::typemap_row(a, p, c.len);
    }
    return c;
}

// The first digit of a number: an ASCII digit equivalent whose own page-0
// row (the row of the ASCII character) is a digit's.
[[gnu::always_inline]] inline bool is_number_start(const kel_char_attrib *a, const CharView &c) {
    if (!c.whole || c.ascii < '0' || c.ascii > '9' || a->typemap == nullptr) return false;
    return (a->typemap[size_t(c.ascii) * KEL_TYPEMAP_ROW_BYTES + 3] & KEL_TM_DIGIT) != 0;
}

// A following digit: a digit by its own row, with an ASCII digit as its
// equivalent (a digit of the set that folds to no ASCII digit ends the
// number, and the next scan rejects it).
[[gnu::always_inline]] inline bool is_digit_char(const CharView &c) {
    return c.whole && (c.row[3] & KEL_TM_DIGIT) != 0 && c.ascii >= '0' && c.ascii <= '9';
}

[[gnu::always_inline]] inline bool is_ident_char(const CharView &c) { return c.whole && (c.row[2] & KEL_LEX_IDENT) != 0; }

// Digit count to token kind; 7 and more than 8 digits fail.
int32_t number_kind(int32_t digits) {
    switch (digits) {
        case 1:
        case 2:
        case 3: return KEL_DTTOK_NUM;
        case 4: return KEL_DTTOK_NUM4;
        case 5: return KEL_DTTOK_NUM5;
        case 6:
        case 8: return KEL_DTTOK_NUM68;
        default: return KEL_DTTOK_FAIL;
    }
}

// The end of a number of `digits` digits (at most 8) and `value`, `left`
// bytes after it at `end`: the position moves behind it and the value is
// stored whatever the count; a count of no kind (7) fails with the digits
// and the kind unstored.
int32_t number_token(int32_t digits, int32_t value, const char *end, int32_t left, const char **pos,
                     int32_t *remaining, kel_dt_token *token) {
    *pos = end;
    *remaining = left;
    token->value = value;
    const int32_t kind = number_kind(digits);
    if (kind == KEL_DTTOK_FAIL) return kind;
    token->kind = kind;
    token->digits = digits;
    return kind;
}

// Folds one character of `have` readable bytes (its length `len`, or fewer
// when cut) onto out + n; false when it would pass KEL_DT_NAME_MAX bytes.
bool fold_char(const kel_char_attrib *a, const uint8_t *p, uint32_t len, size_t have, uint8_t *out,
               int32_t *n) {
    const uint8_t ascii = len <= have ? kel::mb::ascii_of(a, p, len, len) : 0;
    const size_t take = ascii != 0 ? 1 : (len < have ? len : have);
    if (size_t(*n) + take > KEL_DT_NAME_MAX) return false;
    if (ascii != 0) out[(*n)++] = ascii;
    else {
        std::memcpy(out + *n, p, take);
        *n += int32_t(take);
    }
    return true;
}

// Folds a word of `len` bytes (at most KEL_DT_NAME_MAX, and folding never
// lengthens) and returns the folded length.
int32_t fold_word(const uint8_t *p, size_t len, const kel_char_attrib *a, uint8_t *out) {
    int32_t n = 0;
    size_t at = 0;
    while (at < len) {
        const size_t left = len - at;
        const uint32_t clen = kel::mb::char_len(a->lentable, p + at, left);
        const size_t have = clen < left ? clen : left;
        fold_char(a, p + at, clen, have, out, &n);
        at += have;
    }
    return n;
}

// Whether a NUL-terminated name, folded, equals the folded word: the name
// is folded a character at a time and compared as it goes, so a mismatch
// stops the walk and nothing past its NUL is read.
bool name_matches(const uint8_t *p, const kel_char_attrib *a, const uint8_t *word, int32_t word_len) {
    int32_t n = 0;  // folded bytes of the name so far, at most KEL_DT_NAME_MAX
    uint8_t ch[KEL_DT_NAME_MAX + 1];
    if (a->lentable == nullptr) {
        // One byte a character: each folds to its ASCII equivalent or itself.
        for (; *p != 0; ++p, ++n) {
            const uint8_t c = kel::mb::ascii_of(a, p, 1, 1);
            if (n >= word_len || word[n] != (c != 0 ? c : *p)) return false;
        }
        return n == word_len;
    }
    while (*p != 0) {
        // The bytes readable from here: those before the NUL, as many as
        // the longest character may need.
        size_t avail = 1;
        while (avail < 15 && p[avail] != 0) ++avail;
        const uint32_t clen = kel::mb::char_len(a->lentable, p, avail);
        const size_t have = clen < avail ? clen : avail;
        int32_t k = 0;
        if (!fold_char(a, p, clen, have, ch, &k)) return false;
        if (n + k > word_len) return false;
        for (int32_t j = 0; j < k; ++j)
            if (word[n + j] != ch[j]) return false;
        n += k;
        p += have;
    }
    return n == word_len;
}

}  // namespace

namespace {

// The class the scanner's rules give a one-byte character with ASCII
// equivalent `ascii`, lexical class `lex` and flags `flags` (its typemap
// row), where `ascii_row_digit` says whether the row of the ASCII
// character itself carries the digit flag.
constexpr ByteClass byte_class(uint8_t ascii, uint8_t lex, uint8_t flags, bool ascii_row_digit) {
    ByteClass c = kByteNone;
    switch (ascii) {
        case ' ': c = kByteBlank; break;
        case ',': c = kByteComma; break;
        case '-':
        case '/': c = kByteDateSep; break;
        case '.': c = kBytePoint; break;
        case ':': c = kByteColon; break;
        case 'T':
        case 't': c = kByteT; break;
        default: break;
    }
    const bool ascii_digit = ascii >= '0' && ascii <= '9';
    if (ascii_digit && ascii_row_digit) c |= kByteNumStart;
    if (ascii_digit && (flags & KEL_TM_DIGIT) != 0) c |= kByteDigit;
    if ((lex & KEL_LEX_IDENT) != 0) c |= kByteIdent;
    return ByteClass(c | ByteClass(ascii) << 8);
}

using ByteClassTable = std::array<ByteClass, 256>;

// The built-in descriptor has no to-ASCII map: the equivalent is the
// lower-case byte of the row.
constexpr ByteClassTable make_builtin_classes() {
    const auto &t = kel::charattr_detail::kTypemap;
    ByteClassTable out{};
    for (size_t b = 0; b < 256; ++b) {
        const uint8_t ascii = t[b * KEL_TYPEMAP_ROW_BYTES + 1];
        const bool ascii_row_digit = (t[size_t(ascii) * KEL_TYPEMAP_ROW_BYTES + 3] & KEL_TM_DIGIT) != 0;
        out[b] = byte_class(ascii, t[b * KEL_TYPEMAP_ROW_BYTES + 2], t[b * KEL_TYPEMAP_ROW_BYTES + 3],
                            ascii_row_digit);
    }
    return out;
}

constexpr ByteClassTable kBuiltinClasses = make_builtin_classes();

// Spot checks of the table against the built-in code page.
static_assert(kBuiltinClasses[' '] == (kByteBlank | ' ' << 8));
static_assert(kBuiltinClasses['7'] == (kByteNumStart | kByteDigit | '7' << 8));
static_assert(kBuiltinClasses['T'] == (kByteT | kByteIdent | 't' << 8));
static_assert(kBuiltinClasses['J'] == (kByteIdent | 'j' << 8));
static_assert(kBuiltinClasses['\t'] == ('\t' << 8));

[[gnu::always_inline]] inline ByteClass BuiltinClasses::operator()(uint8_t b) const { return kBuiltinClasses[b]; }

// The same rules as view_char, is_number_start, is_digit_char and
// is_ident_char for a character of one byte: whole, its equivalent from the
// to-ASCII map or the row, its row always the page-0 row of the byte (a
// one-byte character never follows a lead row).
[[gnu::always_inline]] inline ByteClass DescribedClasses::operator()(uint8_t b) const {
    const uint8_t *t = a->typemap;
    const uint8_t ascii = kel::mb::ascii_of(a, &b, 1, 1);
    if (t == nullptr) return byte_class(ascii, 0, 0, false);
    const uint8_t *row = t + size_t(b) * KEL_TYPEMAP_ROW_BYTES;
    const bool ascii_row_digit = (t[size_t(ascii) * KEL_TYPEMAP_ROW_BYTES + 3] & KEL_TM_DIGIT) != 0;
    return byte_class(ascii, row[2], row[3], ascii_row_digit);
}

// One token of one-byte text; the contract of scan().
template <class Classes>
[[gnu::always_inline]] inline int32_t scan_one_byte(const Classes &cls, const char **pos, int32_t *remaining,
                                                    kel_dt_token *token, const char *const *months,
                                                    const char *const *shortmonths,
                                                    const kel_char_attrib *attr) {
    token->digits = 0;
    token->value = 0;
    const auto *p = reinterpret_cast<const uint8_t *>(*pos);
    int32_t left = *remaining;

    ByteClass c = 0;
    for (;;) {
        if (left < 1) {
            token->kind = KEL_DTTOK_END;
            *pos = reinterpret_cast<const char *>(p);
            *remaining = left;
            return KEL_DTTOK_END;
        }
        c = cls(*p);
        if ((c & kByteTokenMask) != kByteBlank) break;
        ++p;
        --left;
    }

    // The one-character tokens by table, not by a jump on the class.
    const uint32_t code = c & kByteTokenMask;
    int32_t kind = kOneCharKind[code];
    if (code == kBytePoint) token->value = -1;
    if (kind >= 0) {
        token->kind = kind;
        *pos = reinterpret_cast<const char *>(p + 1);
        *remaining = left - 1;
        return kind;
    }

    if ((c & kByteNumStart) != 0) {
        int32_t value = (c >> 8) - '0';  // [0, 99999999] throughout
        int32_t digits = 1;
        ++p;
        --left;
        while (left > 0) {
            const ByteClass d = cls(*p);
            if ((d & kByteDigit) == 0) break;
            if (digits == 8) return KEL_DTTOK_FAIL;  // a ninth digit: too long
            value = value * 10 + ((d >> 8) - '0');
            ++digits;
            ++p;
            --left;
        }
        return number_token(digits, value, reinterpret_cast<const char *>(p), left, pos, remaining, token);
    }

    if ((c & kByteIdent) != 0) {
        const uint8_t *word = p;
        while (left > 0 && (cls(*p) & kByteIdent) != 0) {
            ++p;
            --left;
        }
        return word_token(word, p, int32_t(p - word), left, pos, remaining, token, months, shortmonths, attr);
    }
    return KEL_DTTOK_FAIL;
}

// The whole text of one-byte characters; the contract of scan_text().
// The same steps as scan_one_byte a token at a time, with the position
// held in a local (not stored back through a pointer after every token)
// and each record written once; a word still goes through word_token.
// Every record of a failed token holds what scan_one_byte leaves in it.
template <class Classes>
bool scan_tokens(const Classes &cls, const char *text, int32_t len, kel_dt_token *tokens,
                 const char *const *months, const char *const *shortmonths, const kel_char_attrib *attr) {
    const auto *p = reinterpret_cast<const uint8_t *>(text);
    const uint8_t *const end = p + (len > 0 ? len : 0);
    for (int32_t n = 0; n < KEL_DT_TOKENS; ++n) {
        kel_dt_token *token = &tokens[n];
        while (p != end && (cls(*p) & kByteTokenMask) == kByteBlank) ++p;
        if (p == end) {
            *token = {KEL_DTTOK_END, 0, 0};
            return true;
        }
        const ByteClass c = cls(*p);
        const uint32_t code = c & kByteTokenMask;
        const int32_t kind = kOneCharKind[code];
        if (kind >= 0) {
            *token = {kind, 0, code == kBytePoint ? -1 : 0};
            ++p;
            continue;
        }
        if ((c & kByteNumStart) != 0) {
            int32_t value = (c >> 8) - '0';  // [0, 99999999] throughout
            int32_t digits = 1;
            for (++p; p != end; ++p) {
                const ByteClass d = cls(*p);
                if ((d & kByteDigit) == 0) break;
                if (digits == 8) {  // a ninth digit: too long
                    token->digits = 0;
                    token->value = 0;
                    return false;
                }
                value = value * 10 + ((d >> 8) - '0');
                ++digits;
            }
            const int32_t nk = number_kind(digits);
            if (nk == KEL_DTTOK_FAIL) {
                token->digits = 0;
                token->value = value;
                return false;
            }
            *token = {nk, digits, value};
            continue;
        }
        token->digits = 0;
        token->value = 0;
        if ((c & kByteIdent) == 0) return false;
        const uint8_t *word = p;
        while (p != end && (cls(*p) & kByteIdent) != 0) ++p;
        const char *pos = nullptr;
        int32_t left = 0;
        if (word_token(word, p, int32_t(p - word), int32_t(end - p), &pos, &left, token, months, shortmonths,
                       attr) == KEL_DTTOK_FAIL)
            return false;
    }
    return false;
}

// The common numeric text "yyyy-mm-dd hh:mm:ss", byte for byte in ASCII:
// 'd' stands for a digit '0' to '9', any other byte for itself.
constexpr char kIsoShape[] = "dddd-dd-dd dd:dd:dd";
constexpr int32_t kIsoShapeLen = int32_t(sizeof kIsoShape - 1);

// The built-in classes the tokens of scan_iso_shape rest on: an ASCII
// digit starts and continues a number and is its own value, '-' is a date
// separator and ':' a colon (neither a digit, so each ends a number), and
// the blank is skipped.
constexpr bool digits_are_plain() {
    for (int c = '0'; c <= '9'; ++c)
        if (kBuiltinClasses[size_t(c)] != (kByteNumStart | kByteDigit | ByteClass(c) << 8)) return false;
    return true;
}
static_assert(digits_are_plain());
static_assert(kBuiltinClasses['-'] == (kByteDateSep | '-' << 8));
static_assert(kBuiltinClasses[':'] == (kByteColon | ':' << 8));

// The value of the `n` ASCII digits at p.
int32_t digits_value(const uint8_t *p, int32_t n) {
    int32_t v = 0;  // [0, 9999]
    for (int32_t i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// Built-in text of exactly the shape kIsoShape: the tokens scan_tokens
// gives it (by the classes above: a four-digit number, separator, two
// digits, separator, two digits, then after the blank three two-digit
// numbers between colons, and the end), written without the walk.  False,
// with nothing written, for any other text.
bool scan_iso_shape(const char *text, int32_t len, kel_dt_token *tokens) {
    if (len != kIsoShapeLen) return false;
    const auto *p = reinterpret_cast<const uint8_t *>(text);
    uint32_t bad = 0;  // nonzero once a byte leaves the shape
    // Unrolled, each place's test is fixed at compile time (digit or byte).
#pragma GCC unroll 19
    for (int32_t i = 0; i < kIsoShapeLen; ++i) {
        const auto want = uint8_t(kIsoShape[i]);
        bad |= want == 'd' ? uint32_t(uint8_t(p[i] - '0') > 9) : uint32_t(p[i] ^ want);
    }
    if (bad != 0) return false;
    tokens[0] = {KEL_DTTOK_NUM4, 4, digits_value(p, 4)};
    tokens[1] = {KEL_DTTOK_DATESEP, 0, 0};
    tokens[2] = {KEL_DTTOK_NUM, 2, digits_value(p + 5, 2)};
    tokens[3] = {KEL_DTTOK_DATESEP, 0, 0};
    tokens[4] = {KEL_DTTOK_NUM, 2, digits_value(p + 8, 2)};
    tokens[5] = {KEL_DTTOK_NUM, 2, digits_value(p + 11, 2)};
    tokens[6] = {KEL_DTTOK_COLON, 0, 0};
    tokens[7] = {KEL_DTTOK_NUM, 2, digits_value(p + 14, 2)};
    tokens[8] = {KEL_DTTOK_COLON, 0, 0};
    tokens[9] = {KEL_DTTOK_NUM, 2, digits_value(p + 17, 2)};
    tokens[10] = {KEL_DTTOK_END, 0, 0};
    return true;
}

// Any descriptor: every character through the descriptor's rules.
int32_t scan_general(const char **pos, int32_t *remaining, kel_dt_token *token, const char *const *months,
                     const char *const *shortmonths, const kel_char_attrib *attr, const kel_char_attrib *a) {
    token->digits = 0;
    token->value = 0;
    const auto *p = reinterpret_cast<const uint8_t *>(*pos);
    int32_t left = *remaining;

    // Blanks are skipped; only the blank itself, not a tab.
    CharView c{};
    for (;;) {
        if (left < 1) {
            token->kind = KEL_DTTOK_END;
            *pos = reinterpret_cast<const char *>(p);
            *remaining = left;
            return KEL_DTTOK_END;
        }
        c = view_char(a, p, size_t(left));
        if (!c.whole) return KEL_DTTOK_FAIL;
        if (c.ascii != ' ') break;
        p += c.len;
        left -= int32_t(c.len);
    }

    int32_t kind = -1;
    switch (c.ascii) {
        case ',': kind = KEL_DTTOK_COMMA; break;
        case '-':
        case '/': kind = KEL_DTTOK_DATESEP; break;
        case '.': kind = KEL_DTTOK_DATESEP, token->value = -1; break;
        case ':': kind = KEL_DTTOK_COLON; break;
        case 'T':
        case 't': kind = KEL_DTTOK_T; break;
        default: break;
    }
    if (kind >= 0) {
        token->kind = kind;
        *pos = reinterpret_cast<const char *>(p + c.len);
        *remaining = left - int32_t(c.len);
        return kind;
    }

    if (is_number_start(a, c)) {
        int32_t value = c.ascii - '0';  // [0, 99999999] throughout
        int32_t digits = 1;
        p += c.len;
        left -= int32_t(c.len);
        while (left > 0) {
            const CharView d = view_char(a, p, size_t(left));
            if (!is_digit_char(d)) break;
            if (digits == 8) return KEL_DTTOK_FAIL;  // a ninth digit: too long
            value = value * 10 + (d.ascii - '0');
            ++digits;
            p += d.len;
            left -= int32_t(d.len);
        }
        return number_token(digits, value, reinterpret_cast<const char *>(p), left, pos, remaining, token);
    }

    if (is_ident_char(c)) {
        const uint8_t *word = p;
        int32_t chars = 0;
        while (left > 0) {
            const CharView w = view_char(a, p, size_t(left));
            if (!w.whole || !is_ident_char(w)) break;
            ++chars;
            p += w.len;
            left -= int32_t(w.len);
        }
        return word_token(word, p, chars, left, pos, remaining, token, months, shortmonths, attr);
    }
    return KEL_DTTOK_FAIL;
}

// The end of a word [word, end) of `chars` characters, `left` bytes after
// it: the position moves behind it; then AM or PM for a two-character word,
// else a month name, full or short; a word that is neither fails.
int32_t word_token(const uint8_t *word, const uint8_t *end, int32_t chars, int32_t left, const char **pos,
                   int32_t *remaining, kel_dt_token *token, const char *const *months,
                   const char *const *shortmonths, const kel_char_attrib *attr) {
    *pos = reinterpret_cast<const char *>(end);
    *remaining = left;
    const auto word_len = int32_t(end - word);
    const char *wtext = reinterpret_cast<const char *>(word);
    int32_t value = -1;
    int32_t kind = KEL_DTTOK_FAIL;
    if (chars == 2) {
        value = kel::dtscan::match_name(wtext, word_len, kel__get_ampm(), 2, attr);
        if (value >= 0) kind = KEL_DTTOK_AMPM;
    }
    if (kind == KEL_DTTOK_FAIL) {
        if (months == nullptr || shortmonths == nullptr) return KEL_DTTOK_FAIL;
        value = kel::dtscan::match_name(wtext, word_len, months, 12, attr);
        if (value < 0) value = kel::dtscan::match_name(wtext, word_len, shortmonths, 12, attr);
        if (value < 0) return KEL_DTTOK_FAIL;
        kind = KEL_DTTOK_MONTH;
    }
    token->kind = kind;
    token->value = value;
    return kind;
}

}  // namespace
