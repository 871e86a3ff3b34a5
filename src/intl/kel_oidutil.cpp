// kel_oidutil.cpp - identifiers of wire representations, identifiers
// received from peers, their comparison, and the conversion
// acknowledgement; with the debug dumps of identifiers, the table and an
// acknowledgement (internal: no operation calls them).
//
// An identifier is a keln_gid_entry of the context's table; encodings are
// BER (tag, length, content), at most 255 bytes.  Local names of a record
// are at most 254 bytes where they name a representation, so the name
// buffer below has a byte more for its terminator.

#include <cstring>

#include "kel_debug.h"
#include "kel_intl.h"
#include "kel_internal.h"
#include "kel_oidutil.h"

// Translates numeric representation codes, local names and encoded bytes into pointers to entries
// of the context's identifier table, and turns an entry back into a code. The name-based paths
// meet in keln_globalid, while keln_gid_to_oid walks the class lists itself, so the context needs
// its table before either is used. Lookups preset their output before searching, so a miss does
// not leave the caller's old value there. keln_init_convack fills an acknowledgement slot by slot
// through these lookups; copying and comparing then work on the stored pointers, which still refer
// to the table's own entries.
KEL_SOURCE_PATH("generic\\src\\kel_oidutil")

extern "C" KEL_API const keln_id_string_row keln_tds_rep_names[KEL_TDS_REP_NAME_ROWS] = {
    {2, "int2_lsb_high"},
    {3, "int2_lsb_low"},
    {0, "int4_lsb_high"},
    {1, "int4_lsb_low"},
    {6, "char_ascii"},
    {7, "char_ebcdic"},
    {4, "float_ieee_lsb_high"},
    {10, "float_ieee_lsb_low"},
    {11, "float_nd5000"},
    {5, "float_vaxd"},
    {12, "flt4_ieee_lsb_high"},
    {13, "flt4_ieee_lsb_low"},
    {14, "flt4_vaxf"},
    {15, "flt4_nd5000"},
    {KEL_UNUSED, nullptr},
};

namespace {

// The longest representation name, and its buffer with the terminator.
constexpr int32_t kRepNameMax = 254;

// Gives null when the context has no internationalisation globals, so the caller must test the
// result before it indexes the classes.
const keln_gid_table *table_of(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx->intl_globals);
    if (ctx->intl_globals == nullptr) return nullptr;
    return ctx->intl_globals->gid_table;
}

// The record of a local name in a class: keln_globalid's code.
int32_t by_name(kel_context *ctx, int32_t cls, const char *name, int32_t len, keln_gid_entry **record) {
    // The class goes by address, but cls is this function's own copy, so anything written there
    // does not reach the caller. The cast is needed because the same parameter is the output
    // buffer in the search by encoding, as keln_oid_to_tds uses it.
    return keln_globalid(ctx, KEL_GID_BY_NAME, record, &cls, KEL_UNUSED, const_cast<char *>(name), len, nullptr,
                         nullptr);
}

// Labels pair with the slots of keln_convack by position, so the order here must follow the field
// order of the struct.
constexpr const char *kConvackSlots[11] = {"integer2", "integer4", "integer8", "float4",   "float8", "charset",
                                           "natlang",  "collate",  "datetime", "money",    "numeric"};

// Views the acknowledgement as an array starting at integer2, so that loops can index its slots.
// The assertion below ties the struct to exactly 11 pointers; it checks the size but not the
// order, so a reordered field would still compile and be printed under the wrong label.
keln_gid_entry *const *slots(const keln_convack *ack) { return &ack->integer2; }
static_assert(sizeof(keln_convack) == 11 * sizeof(keln_gid_entry *));

// Both lines are 68 characters wide, 69 with the terminator; the rule reaches that with two blanks
// and 66 dashes.
const char kSeparator[] = "====================================================================";
const char kRule[] = "  ------------------------------------------------------------------";
static_assert(sizeof kSeparator == 69 && sizeof kRule == 69);

// Prints the opening banner of a dump: the separator, the title line (its
// text already ending in a newline) and the separator.  For a null record
// it also prints the NULL line and the closing separator and returns
// false: the dump is over.
bool dump_banner(const char *title, const void *record) {
    keln_debug_print("%s\n", kSeparator);
    // The format adds a second newline to the one in the title, which leaves a blank line before
    // the lower separator.
    keln_debug_print("%s\n", title);
    keln_debug_print("%s\n", kSeparator);
    if (record != nullptr) return true;
    keln_debug_print("%s\n", "\tNULL\n");
    keln_debug_print("%s\n", kSeparator);
    return false;
}

}  // namespace

extern "C" {

// Contract in kel_oidutil.h.
KEL_API int32_t keln_tds_to_oid(kel_context *ctx, int32_t cls, int32_t code, keln_gid_entry **record) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(record);
    if (ctx == nullptr || record == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE(cls >= 0 && cls < KEL_GID_CLASS_COUNT);
    *record = nullptr;
    if (cls < 0 || cls >= KEL_GID_CLASS_COUNT) return KEL_TRACE(PV_FAIL);
    const char *name = nullptr;
    // The code becomes a name first, because the table is searched by name: 2 gives
    // "int2_lsb_high", which is then sought in class cls. A code without a row ends in PV_FAIL,
    // whereas the second step passes on the code of keln_globalid.
    if (keln_id_to_string(ctx, keln_tds_rep_names, code, &name) != PV_SUCCEED) return KEL_TRACE(PV_FAIL);
    return KEL_TRACE(by_name(ctx, cls, name, KEL_NULLTERM, record));
}

// Contract in kel_oidutil.h.
KEL_API int32_t keln_oid_to_tds(kel_context *ctx, const keln_gid_entry *record, int32_t *code) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(record);
    KEL_REQUIRE_PTR(code);
    if (ctx == nullptr || record == nullptr || code == nullptr) return KEL_TRACE(PV_FAIL);
    *code = KEL_UNUSED;
    // The name is copied only when it fits kRepNameMax bytes; one byte more
    // holds its terminator.
    char name[kRepNameMax + 1];
    uint32_t name_len = 0;
    int32_t cls = 0;
    // The search takes a pointer to a modifiable entry pointer, so it works on this local one and
    // the caller's pointer stays as it was.
    keln_gid_entry *rec = const_cast<keln_gid_entry *>(record);  // read for its encoding only
    int32_t rc = keln_globalid(ctx, KEL_GID_BY_OID, &rec, &cls, 1, name, kRepNameMax, nullptr, &name_len);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    // Tested before the terminator is written: a length of 254 puts it in the last byte,
    // name[254], and a longer one would write outside the buffer.
    if (name_len > uint32_t(kRepNameMax)) return KEL_TRACE(PV_FAIL);
    name[name_len] = '\0';
    // Uses the same name table as keln_tds_to_oid in the other direction, so "char_ascii" gives 6.
    // An entry whose name is not in that table has no code, even though its encoding was found.
    return KEL_TRACE(keln_string_to_id(ctx, keln_tds_rep_names, name, code));
}

// Contract in kel_oidutil.h.
KEL_API int32_t keln_gid_to_oid(kel_context *ctx, int32_t cls, const unsigned char *bytes, int32_t len,
                                keln_gid_entry **record) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(record);
    if (ctx == nullptr || record == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE(len >= 0);
    KEL_REQUIRE(cls == KEL_UNUSED || (cls >= 0 && cls < KEL_GID_CLASS_COUNT));
    *record = nullptr;
    if (len < 0 || (cls != KEL_UNUSED && (cls < 0 || cls >= KEL_GID_CLASS_COUNT))) return KEL_TRACE(PV_FAIL);
    // An empty identifier counts as success with a null record, so callers must test the record as
    // well as the return code. This is decided before the table is needed.
    if (bytes == nullptr || len == 0) return KEL_TRACE(PV_SUCCEED);
    const keln_gid_table *table = table_of(ctx);
    KEL_REQUIRE_PTR(table);
    if (table == nullptr) return KEL_TRACE(PV_FAIL);
    // KEL_UNUSED widens the search to the full range of classes; otherwise first and last are
    // equal and one list is walked.
    const int32_t first = cls == KEL_UNUSED ? 0 : cls;
    const int32_t last = cls == KEL_UNUSED ? KEL_GID_CLASS_COUNT - 1 : cls;
    for (int32_t c = first; c <= last; ++c) {
        for (keln_gid_entry *e = table->classes[c]; e != nullptr; e = e->next) {
            // The lengths must agree before the bytes are compared, which keeps memcmp within both
            // buffers and stops a prefix from matching. The first match wins, so with KEL_UNUSED
            // an encoding present in two classes gives the entry of the lower class.
            if (e->encoding_len == uint32_t(len) && std::memcmp(e->encoding, bytes, size_t(len)) == 0) {
                *record = e;
                return KEL_TRACE(PV_SUCCEED);
            }
        }
    }
    return KEL_TRACE(PV_FAIL);
}

// Contract in kel_oidutil.h.  The name is taken from the locale's entry
// (the character set of the ctype slot, or the language of the message
// slot) and looked up in the identifier table's class of that part.
KEL_API int32_t keln_locale_to_oid(kel_context *ctx, const kel_locale *locale, int32_t kind,
                                   keln_gid_entry **record) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(locale);
    KEL_REQUIRE_PTR(record);
    if (ctx == nullptr || locale == nullptr || record == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_REQUIRE(kind == KEL_LOCOID_CHARSET || kind == KEL_LOCOID_LANGUAGE);
    *record = nullptr;
    if (kind != KEL_LOCOID_CHARSET && kind != KEL_LOCOID_LANGUAGE) return KEL_TRACE(PV_FAIL);
    const bool charset = kind == KEL_LOCOID_CHARSET;
    char name[255];
    int32_t name_len = 0;
    const int32_t got = kel_intl_getstr(locale, charset ? KEL_LC_CTYPE : KEL_LC_MESSAGE,
                                        charset ? KEL_LOCSTR_CHARSET : KEL_LOCSTR_LANGUAGE, name,
                                        int32_t(sizeof name), &name_len);
    if (got != PV_SUCCEED) return KEL_TRACE(got);
    int32_t cls = charset ? KEL_GID_CHARSET : KEL_GID_NATLANG;
    // The name goes with the length reported by kel_intl_getstr, so the lookup does not depend on
    // a terminator.
    return KEL_TRACE(keln_globalid(ctx, KEL_GID_BY_NAME, record, &cls, KEL_UNUSED, name, name_len, nullptr, nullptr));
}

// Contract in kel_oidutil.h.
KEL_API int32_t keln_oid_cmp(kel_context *ctx, const keln_gid_entry *a, const keln_gid_entry *b) {
    KEL_REQUIRE_PTR(ctx);
    // Covers the same entry on both sides and also two nulls, so at least one pointer is non-null
    // further down.
    if (a == b) return PV_SUCCEED;
    if (a != nullptr && b != nullptr) {
        // Different entries are equal when their encodings are; names play no part. Two zero
        // lengths match without memcmp, whose pointers could then be null.
        bool same = a->encoding_len == b->encoding_len &&
                    (a->encoding_len == 0 || std::memcmp(a->encoding, b->encoding, a->encoding_len) == 0);
        return KEL_TRACE(same ? PV_SUCCEED : PV_FAIL);
    }
    // Exactly one side is null here. A missing identifier equals an entry with no encoding and
    // differs from one that has bytes.
    const keln_gid_entry *other = a != nullptr ? a : b;
    return other->encoding == nullptr || other->encoding_len == 0 ? PV_SUCCEED : PV_FAIL;
}

// Contract in kel_oidutil.h.
KEL_API int32_t keln_init_convack(kel_context *ctx, keln_convack *ack, int32_t integer2, int32_t integer4,
                                  int32_t integer8, int32_t float4, int32_t float8, const char *charset,
                                  int32_t charset_len, const char *natlang, int32_t natlang_len,
                                  const char *collate, int32_t collate_len, const char *datetime,
                                  int32_t datetime_len, const char *money, int32_t money_len, const char *numeric,
                                  int32_t numeric_len) {
    (void)integer8;
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(ack);
    if (ctx == nullptr || ack == nullptr) return KEL_TRACE(PV_FAIL);
    *ack = keln_convack{};
    // Clears the slots already filled, so a failure halfway, say at float8 after integer2 was
    // found, leaves no partial acknowledgement.
    auto fail = [&](int32_t rc) {
        *ack = keln_convack{};
        return KEL_TRACE(rc);
    };
    struct Rep {
        int32_t cls, code;
        keln_gid_entry **slot;
    } reps[] = {
        {KEL_GID_INTEGER2, integer2, &ack->integer2},
        {KEL_GID_INTEGER4, integer4, &ack->integer4},
        {KEL_GID_FLOAT4, float4, &ack->float4},
        {KEL_GID_FLOAT8, float8, &ack->float8},
    };
    // These four representations are mandatory: one unknown code fails the whole call. integer8 is
    // not looked up and its slot stays null.
    for (const Rep &r : reps) {
        int32_t rc = keln_tds_to_oid(ctx, r.cls, r.code, r.slot);
        if (rc != PV_SUCCEED) return fail(rc);
    }
    struct Name {
        int32_t cls;
        const char *name;
        int32_t len;
        keln_gid_entry **slot;
    } names[] = {
        {KEL_GID_CHARSET, charset, charset_len, &ack->charset},
        {KEL_GID_NATLANG, natlang, natlang_len, &ack->natlang},
        {KEL_GID_COLLATE, collate, collate_len, &ack->collate},
        {KEL_GID_DATETIME, datetime, datetime_len, &ack->datetime},
        {KEL_GID_MONEY, money, money_len, &ack->money},
        {KEL_GID_NUMERIC, numeric, numeric_len, &ack->numeric},
    };
    for (const Name &n : names) {
        // A terminated name is measured here so that the emptiness test below sees its real
        // length. A null name keeps its given length, since strlen cannot read it.
        int32_t len = n.len == KEL_NULLTERM && n.name != nullptr ? int32_t(std::strlen(n.name)) : n.len;
        // The named parts are optional: "" with KEL_NULLTERM measures 0, its slot stays null and
        // the call can still succeed. A null name with a positive length is refused instead.
        if (len < 1) continue;
        KEL_REQUIRE_PTR(n.name);
        if (n.name == nullptr) return fail(PV_FAIL);
        int32_t rc = by_name(ctx, n.cls, n.name, len, n.slot);
        if (rc != PV_SUCCEED) return fail(rc);
    }
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_oidutil.h.
KEL_API int32_t keln_copy_convack(kel_context *ctx, const keln_convack *src, keln_convack *dst) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst);
    // The copy below duplicates the pointers, not the entries, so both acknowledgements depend on
    // the same table staying alive.
    if (src == nullptr || dst == nullptr) return KEL_TRACE(PV_FAIL);
    *dst = *src;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_oidutil.h.
KEL_API int32_t keln_cmp_convack(kel_context *ctx, const keln_convack *a, const keln_convack *b) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(a);
    KEL_REQUIRE_PTR(b);
    if (a == nullptr || b == nullptr) return PV_FAIL;
    // Slots 6 to 10, natlang to numeric, are not compared, so acknowledgements that differ only in
    // money are equal. Slots null on both sides match, as integer8 does after keln_init_convack.
    for (int i = 0; i < 6; ++i)  // integer2 to charset
        if (keln_oid_cmp(ctx, slots(a)[i], slots(b)[i]) != PV_SUCCEED) return PV_FAIL;
    return PV_SUCCEED;
}

// --- debug dumps (internal) ---------------------------------------------

int32_t kel__dbg_oid(kel_context *ctx, const keln_gid_entry *record) {
    (void)ctx;
    if (record == nullptr) {
        keln_debug_print("%s\n", "OID: \tNULL");
        return PV_SUCCEED;
    }
    keln_debug_print("OID: \t%.*s (%d)\n", int(record->text_len), record->text, int(record->text_len));
    keln_debug_print("%s", "\t\tglobal id:");
    // Bytes are printed without padding, so 06 02 appears as 0x6 0x2.
    for (uint32_t i = 0; i < record->encoding_len; ++i) keln_debug_print(" 0x%x", unsigned(record->encoding[i]));
    keln_debug_print(" (%d)\n", int(record->encoding_len));
    keln_debug_print("\t\tnumber of local names: %d\n", int(record->name_count));
    keln_debug_print("%s", "\t\tlocal names\n");
    // A null text is replaced by an empty string because %s must not receive null; the stored
    // length is still printed.
    for (const keln_gid_name *n = record->names; n != nullptr; n = n->next)
        keln_debug_print("\t\t\t%.*s (%d)\n", int(n->len), n->text != nullptr ? n->text : "", int(n->len));
    return PV_SUCCEED;
}

int32_t kel__dbg_oid_table(kel_context *ctx, const keln_gid_table *table) {
    if (!dump_banner("OID TABLE\n", table)) return PV_SUCCEED;
    for (int32_t c = 0; c < KEL_GID_CLASS_COUNT; ++c) {
        const char *name = nullptr;
        // A class without a name is still dumped, under "unknown", so its entries are not lost
        // from the output.
        if (keln_id_to_string(ctx, keln_gid_class_names, c, &name) != PV_SUCCEED) name = "unknown";
        keln_debug_print("  CLASS: %s\n", name);
        keln_debug_print("%s\n", kRule);
        for (const keln_gid_entry *e = table->classes[c]; e != nullptr; e = e->next) kel__dbg_oid(ctx, e);
        keln_debug_print("%s\n", kSeparator);
    }
    return PV_SUCCEED;
}

int32_t kel__dbg_convack(kel_context *ctx, const keln_convack *ack) {
    if (!dump_banner("CONVACK\n", ack)) return PV_SUCCEED;
    for (int i = 0; i < 11; ++i) {
        keln_debug_print("CLASS: %s\n", kConvackSlots[i]);
        keln_debug_print("%s\n", kRule);
        // An unset slot is passed on as null, which kel__dbg_oid prints as a NULL line, so all 11
        // labels appear.
        kel__dbg_oid(ctx, slots(ack)[i]);
        keln_debug_print("%s\n", kRule);
    }
    keln_debug_print("%s\n", kSeparator);
    return PV_SUCCEED;
}

int32_t kel__dbg_datafuncs(kel_context *ctx, const void *table) {
    (void)ctx;
    // Only the frame is printed; the table is tested for null but not read. For null, dump_banner
    // has already written the closing separator.
    if (dump_banner("DATAFUNCS\n", table)) keln_debug_print("%s\n", kSeparator);
    return PV_SUCCEED;
}

}  // extern "C"
