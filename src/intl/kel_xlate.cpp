// kel_xlate.cpp - the built-in translator: the route table between its ten
// character sets, the route queries, kel_intl_xlate, and the translation
// routines.
//
// Every routine shares one frame: n is the smaller of the source length and
// the destination length (0 when either is negative), flag KEL_XLAT_SHORT
// is set when the destination is the shorter, and the routine reads the
// first n source bytes and writes exactly as many destination bytes.  A
// double-byte character that the n-th byte cuts is left out: both outs stop
// before it.  Source and destination may be the same buffer.
//
// The single-byte tables are generated (kel_xlate_tables.h).  A table holds
// the bytes from its first byte up to 255 (216 for a mac source); below the
// first byte a routine either copies (cp437 and cp850 share 128 to 154) or
// replaces.  The Japanese routines read the double-byte forms: eucjis and
// deckanji characters are two bytes 0xA1 to 0xFE (eucjis also has 0x8E and
// one byte, 0x8F and two), sjis a lead 0x81 to 0x9F or 0xE0 to 0xFC and a
// trail 0x40 to 0xFC other than 0x7F.

#include <algorithm>
#include <cstring>

#include "kel_internal.h"
#include "kel_varlen.h"
#include "kel_xlate.h"
#include "kel_xlate_tables.h"

KEL_SOURCE_PATH("generic\\src\\kel_xlate")

namespace {

// --- the shared frame -------------------------------------------------------

struct Frame {
    int32_t n;       // [0, INT32_MAX]: the bytes to work through
    uint32_t flags;  // KEL_XLAT_SHORT, then KEL_XLAT_REPLACED as found
};

Frame open_frame(int32_t src_len, int32_t dst_len) {
    Frame f{std::max(std::min(src_len, dst_len), 0), 0};
    if (dst_len < src_len) f.flags |= KEL_XLAT_SHORT;
    return f;
}

bool args_present(const char *src, const char *dst, const uint32_t *used, const uint32_t *written) {
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(used);
    KEL_REQUIRE_PTR(written);
    return src != nullptr && dst != nullptr && used != nullptr && written != nullptr;
}

// --- single-byte tables -----------------------------------------------------

struct TableSpec {
    const uint8_t *table;  // destination bytes for first .. last
    uint8_t first;         // first byte the table covers
    uint8_t last;          // last byte it covers; above: "?"
    bool copy_below;       // bytes 128 .. first - 1: copied (true) or "?"
};

uint32_t by_table(const TableSpec &spec, const char *src, int32_t src_len, char *dst, int32_t dst_len,
                  uint32_t *used, uint32_t *written) {
    if (!args_present(src, dst, used, written)) return 0;
    Frame f = open_frame(src_len, dst_len);
    for (int32_t i = 0; i < f.n; ++i) {
        const uint8_t b = uint8_t(src[i]);
        uint8_t out = b;
        if (b >= 0x80) {
            if (b < spec.first)
                out = spec.copy_below ? b : 0;
            else if (b <= spec.last)
                out = spec.table[b - spec.first];
            else
                out = 0;
            if (out == 0) {
                out = '?';
                f.flags |= KEL_XLAT_REPLACED;
            }
        }
        dst[i] = char(out);
    }
    *used = *written = uint32_t(f.n);
    return f.flags;
}

// The table routines: name, source, destination, first byte, last byte,
// bytes below the first copied.
#define KEL_XLAT_TABLE_ROUTINES(X)               \
    X(cp437, cp850, 155, 255, true)              \
    X(cp850, cp437, 155, 255, true)              \
    X(cp437, iso_1, 128, 255, false)             \
    X(cp437, roman8, 128, 255, false)            \
    X(cp437, mac, 128, 255, false)               \
    X(cp850, iso_1, 128, 255, false)             \
    X(cp850, roman8, 128, 255, false)            \
    X(cp850, mac, 128, 255, false)               \
    X(iso_1, cp437, 160, 255, false)             \
    X(iso_1, cp850, 160, 255, false)             \
    X(iso_1, roman8, 160, 255, false)            \
    X(iso_1, mac, 160, 255, false)               \
    X(roman8, cp437, 176, 255, false)            \
    X(roman8, iso_1, 160, 255, false)            \
    X(roman8, cp850, 160, 255, false)            \
    X(roman8, mac, 160, 255, false)              \
    X(mac, iso_1, 128, 216, false)               \
    X(mac, cp850, 128, 216, false)               \
    X(mac, cp437, 128, 216, false)               \
    X(mac, roman8, 128, 216, false)

#define KEL_XLAT_SPEC(s, d, first, last, copy)                                                          \
    constexpr TableSpec k_##s##_to_##d{kel_xlate_tables::k_##s##_to_##d, first, last, copy};             \
    static_assert(sizeof kel_xlate_tables::k_##s##_to_##d == size_t(last) - size_t(first) + 1,            \
                  "table " #s " to " #d " covers its range");
KEL_XLAT_TABLE_ROUTINES(KEL_XLAT_SPEC)
#undef KEL_XLAT_SPEC

// --- double-byte sets -------------------------------------------------------

constexpr bool euc_byte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// A valid JIS X 0208 pair in its EUC form, written as Shift_JIS.
void euc_to_sjis(uint8_t c1, uint8_t c2, uint8_t *out) {
    uint32_t s1 = ((c1 + 1u) >> 1) + 0x30;  // [0x81, 0xAF]
    if (s1 > 0x9F) s1 += 0x40;              // [0xE0, 0xEF]
    uint32_t s2;
    if ((c1 & 1) == 0)
        s2 = c2 - 2u;  // [0x9F, 0xFC]
    else
        s2 = c2 < 0xE0 ? c2 - 0x61u : c2 - 0x60u;  // [0x40, 0x7E] or [0x80, 0x9E]
    out[0] = uint8_t(s1);
    out[1] = uint8_t(s2);
}

// What one non-ASCII character of a double-byte routine takes and makes.
struct Step {
    int32_t len;     // source bytes of the character: 1 to 3
    bool replaced;   // out holds len "?"
    uint8_t out[3];  // the len destination bytes
};

Step replaced(int32_t len) { return {len, true, {'?', '?', '?'}}; }

// The byte lengths and translations, by source form.  `rest` is the number
// of bytes left in the frame from b onwards; a step longer than that is
// never translated, so only its length may be looked at.
Step step_deckanji(const uint8_t *p, int32_t rest, bool to_sjis) {
    if (!euc_byte(p[0])) return replaced(1);
    if (rest < 2) return {2, false, {}};
    if (!euc_byte(p[1])) return replaced(2);
    Step s{2, false, {p[0], p[1], 0}};
    if (to_sjis) euc_to_sjis(p[0], p[1], s.out);
    return s;
}

Step step_eucjis(const uint8_t *p, int32_t rest, bool to_sjis) {
    if (p[0] == 0x8E) return replaced(2);
    if (p[0] == 0x8F) return replaced(3);
    return step_deckanji(p, rest, to_sjis);
}

Step step_sjis(const uint8_t *p, int32_t rest) {
    const uint8_t lead = p[0];
    const bool two_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
    if (lead >= 0xF0 && lead <= 0xFC) return replaced(2);
    if (!two_byte) return replaced(1);
    if (rest < 2) return {2, false, {}};
    const uint32_t t = p[1];
    if (t < 0x40 || t == 0x7F || t > 0xFC) return replaced(2);
    const uint32_t l = lead >= 0xE0 ? lead - 0x40u : lead;  // [0x81, 0xAF]
    Step s{2, false, {}};
    if (t < 0x9F) {
        s.out[0] = uint8_t(2 * l - 0x61);
        s.out[1] = uint8_t(t < 0x7F ? t + 0x61 : t + 0x60);
    } else {
        s.out[0] = uint8_t(2 * l - 0x60);
        s.out[1] = uint8_t(t + 2);
    }
    return s;
}

// The frame of the double-byte routines: ASCII is copied, every other
// character translated by `next`.
template <typename Next>
uint32_t by_steps(const char *src, int32_t src_len, char *dst, int32_t dst_len, uint32_t *used,
                  uint32_t *written, Next next) {
    if (!args_present(src, dst, used, written)) return 0;
    Frame f = open_frame(src_len, dst_len);
    const auto *s = reinterpret_cast<const uint8_t *>(src);
    int32_t i = 0;
    while (i < f.n) {
        if (s[i] < 0x80) {
            dst[i] = char(s[i]);
            ++i;
            continue;
        }
        const int32_t rest = f.n - i;
        const Step step = next(s + i, rest);
        if (step.len > rest) break;  // a character cut by the frame's end
        std::memcpy(dst + i, step.out, size_t(step.len));
        if (step.replaced) f.flags |= KEL_XLAT_REPLACED;
        i += step.len;
    }
    *used = *written = uint32_t(i);
    return f.flags;
}

// --- the route table --------------------------------------------------------


const kel_xlat_route_cell *find_cell(uint32_t src_id, uint32_t dst_id) {
    for (const kel_xlat_route_row &row : kel_xlat_route_table) {
        if (row.src_id != src_id) continue;
        for (const kel_xlat_route_cell &cell : row.cells)
            if (cell.dst_id == dst_id) return &cell;
        return nullptr;
    }
    return nullptr;
}

const kel_locale *format_locale(const kel_context *ctx, const kel_datafmt *fmt) {
    return fmt->locale != nullptr ? fmt->locale : ctx->default_locale;
}

// The two sets of a translation, and whether they are one and the same.
struct Sets {
    bool valid;  // false: an argument was missing (the process was not stopped)
    bool same;
    uint32_t src_id;
    uint32_t dst_id;
};

Sets find_sets(kel_context *ctx, const kel_datafmt *src_fmt, const kel_datafmt *dst_fmt) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(dst_fmt);
    if (ctx == nullptr || src_fmt == nullptr || dst_fmt == nullptr) return {};
    const kel_locale *src_loc = format_locale(ctx, src_fmt);
    const kel_locale *dst_loc = format_locale(ctx, dst_fmt);
    KEL_REQUIRE_PTR(src_loc);
    KEL_REQUIRE_PTR(dst_loc);
    if (src_loc == nullptr || dst_loc == nullptr) return {};
    KEL_REQUIRE(src_loc->ctype != nullptr);
    KEL_REQUIRE(dst_loc->ctype != nullptr);
    if (src_loc->ctype == nullptr || dst_loc->ctype == nullptr) return {};
    if (src_loc == dst_loc) return {true, true, 0, 0};
    const uint32_t src_id = kel__xlat_charset_id(src_loc->ctype);
    const uint32_t dst_id = kel__xlat_charset_id(dst_loc->ctype);
    return {true, src_id == dst_id, src_id, dst_id};
}

int32_t code_of_flags(uint32_t flags) {
    if (flags == 0) return PV_SUCCEED;
    if ((flags & KEL_XLAT_REPLACED) != 0) return KEL_E_NOCHARCONV;
    if (flags == KEL_XLAT_SHORT) return KEL_E_OVERFLOW;
    kel_bomb(kSourcePath, __LINE__);
    return PV_FAIL;
}

}  // namespace

extern "C" {

// The rows and the cells of each row in the order ascii_8, iso_1, cp850,
// cp437, roman8, mac, eucjis, sjis, deckanji, tbxchar; "7" is the generic
// 7-bit routine, "=" a plain copy, "-" no route.
#define SAME(id) {id, KEL_XLAT_SAME, nullptr}
#define SEVEN(id) {id, KEL_XLAT_SEVENBIT, kel__xlat_7bit}
#define NONE(id) {id, KEL_XLAT_NONE, nullptr}
#define OWN(id, fn) {id, KEL_XLAT_DEDICATED, fn}
const kel_xlat_route_row kel_xlat_route_table[KEL_XLAT_SETS] = {
    {KEL_XLAT_ASCII_8,
     {SAME(0), SEVEN(1), SEVEN(2), SEVEN(3), SEVEN(4), SEVEN(5), SEVEN(140), SEVEN(141), SEVEN(142),
      OWN(255, kel__xlat_to_tbxchar)}},
    {KEL_XLAT_ISO_1,
     {SEVEN(0), SAME(1), OWN(2, kel__xlat_iso_1_to_cp850), OWN(3, kel__xlat_iso_1_to_cp437),
      OWN(4, kel__xlat_iso_1_to_roman8), OWN(5, kel__xlat_iso_1_to_mac), SEVEN(140), SEVEN(141), SEVEN(142),
      OWN(255, kel__xlat_to_tbxchar)}},
    {KEL_XLAT_CP850,
     {SEVEN(0), OWN(1, kel__xlat_cp850_to_iso_1), SAME(2), OWN(3, kel__xlat_cp850_to_cp437),
      OWN(4, kel__xlat_cp850_to_roman8), OWN(5, kel__xlat_cp850_to_mac), SEVEN(140), SEVEN(141), SEVEN(142),
      NONE(255)}},
    {KEL_XLAT_CP437,
     {SEVEN(0), OWN(1, kel__xlat_cp437_to_iso_1), OWN(2, kel__xlat_cp437_to_cp850), SAME(3),
      OWN(4, kel__xlat_cp437_to_roman8), OWN(5, kel__xlat_cp437_to_mac), SEVEN(140), SEVEN(141), SEVEN(142),
      NONE(255)}},
    {KEL_XLAT_ROMAN8,
     {SEVEN(0), OWN(1, kel__xlat_roman8_to_iso_1), OWN(2, kel__xlat_roman8_to_cp850),
      OWN(3, kel__xlat_roman8_to_cp437), SAME(4), OWN(5, kel__xlat_roman8_to_mac), SEVEN(140), SEVEN(141),
      SEVEN(142), NONE(255)}},
    {KEL_XLAT_MAC,
     {SEVEN(0), OWN(1, kel__xlat_mac_to_iso_1), OWN(2, kel__xlat_mac_to_cp850), OWN(3, kel__xlat_mac_to_cp437),
      OWN(4, kel__xlat_mac_to_roman8), SAME(5), SEVEN(140), SEVEN(141), SEVEN(142), NONE(255)}},
    {KEL_XLAT_EUCJIS,
     {SEVEN(0), SEVEN(1), SEVEN(2), SEVEN(3), SEVEN(4), SEVEN(5), SAME(140), OWN(141, kel__xlat_eucjis_to_sjis),
      OWN(142, kel__xlat_eucjis_to_deckanji), NONE(255)}},
    {KEL_XLAT_SJIS,
     {SEVEN(0), SEVEN(1), SEVEN(2), SEVEN(3), SEVEN(4), SEVEN(5), OWN(140, kel__xlat_sjis_to_euc), SAME(141),
      OWN(142, kel__xlat_sjis_to_euc), NONE(255)}},
    {KEL_XLAT_DECKANJI,
     {SEVEN(0), SEVEN(1), SEVEN(2), SEVEN(3), SEVEN(4), SEVEN(5), OWN(140, kel__xlat_deckanji_to_eucjis),
      OWN(141, kel__xlat_deckanji_to_sjis), SAME(142), NONE(255)}},
    {KEL_XLAT_TBXCHAR,
     {SEVEN(0), SEVEN(1), NONE(2), NONE(3), NONE(4), NONE(5), NONE(140), NONE(141), NONE(142), SAME(255)}},
};
#undef SAME
#undef SEVEN
#undef NONE
#undef OWN

// Contract in kel_xlate.h.
KEL_API uint32_t kel__xlat_charset_id(const kel_intl_entry *entry) {
    KEL_REQUIRE_PTR(entry);
    if (entry == nullptr) return 0;
    KEL_REQUIRE_PTR(entry->charset);
    if (entry->charset == nullptr) return 0;
    KEL_REQUIRE_PTR(entry->charset->attrib);
    if (entry->charset->attrib == nullptr) return 0;
    return entry->charset->attrib->charset_id;
}

// Contract in kel_xlate.h.
KEL_API void kel_intl_will_xlate(kel_context *ctx, const kel_datafmt *src_fmt, const kel_datafmt *dst_fmt,
                                 uint32_t *kind) {
    KEL_REQUIRE_PTR(kind);
    const Sets sets = find_sets(ctx, src_fmt, dst_fmt);
    if (kind == nullptr) return;
    if (!sets.valid) {
        *kind = KEL_XLAT_NONE;
        return;
    }
    if (sets.same) {
        *kind = KEL_XLAT_SAME;
        return;
    }
    const kel_xlat_route_cell *cell = find_cell(sets.src_id, sets.dst_id);
    *kind = cell != nullptr ? cell->kind : KEL_XLAT_NONE;
}

// Contract in kel_xlate.h.
KEL_API kel_xlat_fn *kel__xlat_route(kel_context *ctx, const kel_datafmt *src_fmt, const kel_datafmt *dst_fmt) {
    const Sets sets = find_sets(ctx, src_fmt, dst_fmt);
    if (!sets.valid || sets.same) return nullptr;
    const kel_xlat_route_cell *cell = find_cell(sets.src_id, sets.dst_id);
    return cell != nullptr ? cell->routine : nullptr;
}

// Contract in kel_xlate.h.
KEL_API int32_t kel_intl_xlate(kel_context *ctx, const kel_datafmt *src_fmt, const void *src,
                               const kel_datafmt *dst_fmt, void *dst, int32_t *src_used, int32_t *dst_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src_fmt);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst_fmt);
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(src_used);
    KEL_REQUIRE_PTR(dst_len);
    if (ctx == nullptr || src_fmt == nullptr || src == nullptr || dst_fmt == nullptr || dst == nullptr ||
        src_used == nullptr || dst_len == nullptr)
        return PV_FAIL;

    uint32_t kind = KEL_XLAT_NONE;
    kel_intl_will_xlate(ctx, src_fmt, dst_fmt, &kind);
    *src_used = 0;
    *dst_len = 0;
    if (kind == KEL_XLAT_NONE) return KEL_E_NOROUTE;

    // Both lengths are checked before anything is read past them.
    const char *text;
    int32_t len;
    if (src_fmt->datatype == KEL_DT_VARCHAR) {
        kel::VarText v;
        const bool valid = kel::var_text(src, &v);
        KEL_REQUIRE(valid);
        if (!valid) return PV_FAIL;
        text = v.text;
        len = v.len;
    } else {
        text = static_cast<const char *>(src);
        len = src_fmt->maxlength;
        KEL_REQUIRE(len >= 0);
        if (len < 0) return PV_FAIL;
    }
    kel_varchar *dst_varchar = nullptr;
    char *out;
    int32_t room;
    if (dst_fmt->datatype == KEL_DT_VARCHAR) {
        dst_varchar = static_cast<kel_varchar *>(dst);
        out = dst_varchar->str;
        room = KEL_VARCHAR_ROOM;
    } else {
        out = static_cast<char *>(dst);
        room = dst_fmt->maxlength;
        KEL_REQUIRE(room >= 0);
        if (room < 0) return PV_FAIL;
    }

    if (kind == KEL_XLAT_SAME) {
        const int32_t n = std::min(len, room);
        if (out != text) std::memmove(out, text, size_t(n));
        *src_used = *dst_len = n;
        if (dst_varchar != nullptr) dst_varchar->len = int16_t(n);
        return n < len ? KEL_E_OVERFLOW : PV_SUCCEED;
    }

    kel_xlat_fn *routine = kel__xlat_route(ctx, src_fmt, dst_fmt);
    if (routine == nullptr) return KEL_E_NOROUTE;
    uint32_t used = 0;
    uint32_t written = 0;
    const uint32_t flags = routine(text, len, out, room, &used, &written);
    *src_used = int32_t(used);   // [0, len]
    *dst_len = int32_t(written); // [0, room]
    if (dst_varchar != nullptr) dst_varchar->len = int16_t(written);
    return code_of_flags(flags);
}

// Contract in kel_xlate.h.
KEL_API uint32_t kel__xlat_7bit(const char *src, int32_t src_len, char *dst, int32_t dst_len, uint32_t *used,
                                uint32_t *written) {
    if (!args_present(src, dst, used, written)) return 0;
    Frame f = open_frame(src_len, dst_len);
    for (int32_t i = 0; i < f.n; ++i) {
        const uint8_t b = uint8_t(src[i]);
        if (b < 0x80) {
            dst[i] = char(b);
        } else {
            dst[i] = '?';
            f.flags |= KEL_XLAT_REPLACED;
        }
    }
    *used = *written = uint32_t(f.n);
    return f.flags;
}

// Contract in kel_xlate.h: one instance of by_table per table.
#define KEL_XLAT_DEFINE(s, d, first, last, copy)                                                                \
    KEL_API uint32_t kel__xlat_##s##_to_##d(const char *src, int32_t src_len, char *dst, int32_t dst_len,     \
                                            uint32_t *used, uint32_t *written) {                              \
        return by_table(k_##s##_to_##d, src, src_len, dst, dst_len, used, written);                          \
    }
KEL_XLAT_TABLE_ROUTINES(KEL_XLAT_DEFINE)
#undef KEL_XLAT_DEFINE

// Contract in kel_xlate.h.
KEL_API uint32_t kel__xlat_deckanji_to_eucjis(const char *src, int32_t src_len, char *dst, int32_t dst_len,
                                              uint32_t *used, uint32_t *written) {
    return by_steps(src, src_len, dst, dst_len, used, written,
                    [](const uint8_t *p, int32_t rest) { return step_deckanji(p, rest, false); });
}

// Contract in kel_xlate.h.
KEL_API uint32_t kel__xlat_deckanji_to_sjis(const char *src, int32_t src_len, char *dst, int32_t dst_len,
                                            uint32_t *used, uint32_t *written) {
    return by_steps(src, src_len, dst, dst_len, used, written,
                    [](const uint8_t *p, int32_t rest) { return step_deckanji(p, rest, true); });
}

// Contract in kel_xlate.h.
KEL_API uint32_t kel__xlat_eucjis_to_deckanji(const char *src, int32_t src_len, char *dst, int32_t dst_len,
                                              uint32_t *used, uint32_t *written) {
    return by_steps(src, src_len, dst, dst_len, used, written,
                    [](const uint8_t *p, int32_t rest) { return step_eucjis(p, rest, false); });
}

// Contract in kel_xlate.h.
KEL_API uint32_t kel__xlat_eucjis_to_sjis(const char *src, int32_t src_len, char *dst, int32_t dst_len,
                                          uint32_t *used, uint32_t *written) {
    return by_steps(src, src_len, dst, dst_len, used, written,
                    [](const uint8_t *p, int32_t rest) { return step_eucjis(p, rest, true); });
}

// Contract in kel_xlate.h.
KEL_API uint32_t kel__xlat_sjis_to_euc(const char *src, int32_t src_len, char *dst, int32_t dst_len,
                                       uint32_t *used, uint32_t *written) {
    return by_steps(src, src_len, dst, dst_len, used, written,
                    [](const uint8_t *p, int32_t rest) { return step_sjis(p, rest); });
}

// Contract in kel_xlate.h.  Zero bytes are text like any other: the whole
// frame is copied.
KEL_API uint32_t kel__xlat_to_tbxchar(const char *src, int32_t src_len, char *dst, int32_t dst_len,
                                      uint32_t *used, uint32_t *written) {
    if (!args_present(src, dst, used, written)) return 0;
    const Frame f = open_frame(src_len, dst_len);
    if (dst != src) std::memmove(dst, src, size_t(f.n));
    *used = *written = uint32_t(f.n);
    return f.flags;
}

}  // extern "C"
