// kel_sortord.cpp - sort-order files: the header, the builder of the
// 1796-byte sort table of a single-byte order, and the sort-order lists of
// the character-set descriptions.
//
// Building a table (all weights are bytes, 1 to 255 where they count):
//   - "lig" lines first: each names ligature characters and the two
//     characters they expand to, "after" (sorting just after the two
//     written out) or "equal" (level with them);
//   - then "char" lines, primary weight 1, 2, ... (at most 255); a line's
//     values rise in secondary weight from 0, the "="-joined tokens of a
//     value in tertiary weight from 1;
//   - the ligatures are installed as kind-3 expansion entries, the own
//     weights of characters that begin two-byte characters move to kind-0
//     entries at the end of their chains, and every weight gets its
//     successor (the first character of the next primary weight).
// Every byte value 1 to 255 must end up with weights.  The builder keeps
// every counter, link and index inside the table: an expansion entry is
// taken only while fewer than 64 are in use, chains are walked at most 64
// steps and only through entries in use, and a weight that would pass 255
// refuses the file.

#include "kel_sortorder.h"

#include "intl/kel_chardesc_internal.h"
#include "intl/kel_reader_guard.h"
#include "kel_chardesc.h"
#include "kel_ctype.h"
#include "kel_internal.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "tbxintl.h"

#include <array>
#include <cstddef>
#include <cstring>

// Finds or loads the sort order an entry names: one already on the character set's list is reused,
// otherwise its "srt" file is read, its header checked and, for a non-binary order of class 1, its
// table built. The header pass hands the first key that is not its own to the builder, and the
// same reader runs on from there. Ligature lines are only collected at first, since char lines
// need them to leave gaps in the secondary weights; their entries are installed once the weights
// of their expansion characters are known. Every step returns 1 for success, and any other value
// is passed up. A node joins the list only when whole.
KEL_SOURCE_PATH("generic\\src\\kel_sortord")

static_assert(sizeof(kel_sortweight) == 4);
static_assert(sizeof(kel_sortexpansion) == 12);
// The sizes add up as 4 leading bytes, 256 weights of 4 bytes (to offset 1028) and 64 expansion
// entries of 12 bytes: 1028 + 768 = 1796.
static_assert(sizeof(kel_sorttable) == KEL_SORTTABLE_BYTES);
static_assert(offsetof(kel_sorttable, chars) == 4);
static_assert(offsetof(kel_sorttable, expansions) == 1028);

namespace {

using kel::intl::reader_end;

// Neither kind is 0, so a Ligature with kind 0 is one whose clause has not been read yet.
enum LigKind : uint8_t { kAfter = 1, kEqual = 2 };

struct Ligature {
    std::array<uint8_t, KEL_SORT_LIG_CHARS> chars{};  // the ligature characters
    uint32_t count = 0;
    uint8_t x = 0, y = 0;                              // the two expansion characters
    uint8_t kind = 0;                                  // kAfter or kEqual
};

// The order of the entries matters: each "after" entry takes the next free secondary place behind
// its expansion characters, counted from the entries before it.
struct Ligatures {
    std::array<Ligature, KEL_SORT_LIGATURES> e{};
    uint32_t count = 0;

    bool is_lig_char(uint8_t c) const {
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = 0; j < e[i].count; ++j)
                if (e[i].chars[j] == c) return true;
        return false;
    }
    // Places of "after" entries before `upto` whose expansion holds c.
    uint32_t after_places(uint8_t c, uint32_t upto) const {
        // An entry that expands to the same character twice counts as two places for it. The char
        // lines and the ligature pass both count this way, so the gaps left and the places taken
        // agree.
        uint32_t n = 0;
        for (uint32_t i = 0; i < upto && i < count; ++i)
            if (e[i].kind == kAfter) n += uint32_t(e[i].x == c) + uint32_t(e[i].y == c);
        return n;
    }
};

// Running counters of the char lines.
struct Weights {
    // The counters are wider than the bytes they end up in, so a value of 256 can be seen and
    // refused before it is narrowed.
    uint32_t primary = 0;
    uint32_t secondary = 0;
    uint32_t tertiary = 1;
};

// map[p] is the first character of the next primary weight above p that has one, and slots below
// `fill` are set. Slots from the last such weight on stay 0.
struct Successors {
    std::array<uint8_t, 256> map{};
    uint32_t fill = 0;
};

// The successor field of a character serves twice: while the table is built it is the index of the
// first expansion entry, with this value for none; in a finished table it is that index only where
// the tertiary weight is 0.
constexpr uint8_t kNoLink = KEL_SORT_END;

int32_t load(kel_context *ctx, keln_gid_entry *id, kel_intl_entry *entry, char *path, uint32_t path_size);
int32_t kel__sortord_header(kel_context *ctx, kel_sortorder *h, const char **first_key, intl_reader *r);
int32_t kel__sortord_build(kel_context *ctx, kel_sortorder_node *node, const char *key, intl_reader *r);
int32_t kel__sortord_lig_line(kel_context *ctx, intl_reader *r, Ligatures &ligs);
int32_t kel__sortord_char_line(kel_context *ctx, kel_sorttable *t, intl_reader *r, const Ligatures &ligs, Weights &w,
                  int32_t preference, Successors &succ);
int32_t kel__sortord_set_weight(kel_sorttable *t, uint8_t c1, uint8_t c2, const Weights &w);
int32_t kel__sortord_ligatures(kel_sorttable *t, const Ligatures &ligs);
int32_t kel__sortord_finish(kel_sorttable *t, const Successors &succ);

}  // namespace

extern "C" {

KEL_API int32_t kel__sortord_load(kel_context *ctx, keln_gid_entry *id, kel_intl_entry *entry, char *path,
                                  uint32_t path_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(id);
    KEL_REQUIRE_PTR(path);
    KEL_REQUIRE_PTR(entry);
    if (ctx == nullptr || id == nullptr || path == nullptr || entry == nullptr) return 0;
    KEL_REQUIRE_PTR(entry->charset);
    if (entry->charset == nullptr) return 0;
    return KEL_TRACE(load(ctx, id, entry, path, path_size));
}

// Frees one node and what it owns, without following `next` or unlinking it, so a node on a
// character set's list must be taken off first. The table is null for a binary order, and the
// header can be null when a load stops early.
KEL_API void kel__sortord_free(kel_sortorder_node *node) {
    KEL_REQUIRE_PTR(node);
    if (node == nullptr) return;
    keln_free(node->header);
    keln_free(node->table);
    keln_free(node);
}

// Lends out the table, which stays owned by the node. On failure *table_out is left untouched. A
// binary order succeeds with a null table, so a caller has to test the pointer as well as the
// result.
KEL_API int32_t kel_intl_sortorder(const kel_locale *locale, kel_sorttable **table_out) {
    KEL_REQUIRE_PTR(locale);
    KEL_REQUIRE_PTR(table_out);
    if (locale == nullptr || table_out == nullptr) return 0;
    const kel_intl_entry *e = locale->collate;
    if (e == nullptr || e->charset == nullptr || e->sortorder == nullptr || e->charset->sortorders == nullptr)
        return 0;
    *table_out = e->sortorder->table;
    return 1;
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

bool key_is(const char *key, const char *name) { return kel_unsignstrcmp(key, name) == 0; }

// Frees a half-built node on every early return of load(); load() clears the pointer once the list
// has taken the node over.
struct NodeGuard {
    kel_sortorder_node *node;
    ~NodeGuard() {
        if (node != nullptr) kel__sortord_free(node);
    }
};

int32_t load(kel_context *ctx, keln_gid_entry *id, kel_intl_entry *entry, char *path, uint32_t path_size) {
    kel_chardesc_node *cs = entry->charset;
    // Identifiers are compared by pointer, so an order already loaded for this character set is
    // shared and its file is not opened again.
    for (kel_sortorder_node *n = cs->sortorders; n != nullptr; n = n->next) {
        if (n->id == id) {
            entry->sortorder = n;
            return 1;
        }
    }
    char dir[30], file[30];
    if (!kel::intl::canonical_name(cs->id, entry->charset_name, dir)) return 0;
    if (!kel::intl::canonical_name(id, entry->sortorder_name, file)) return 0;

    NodeGuard guard{static_cast<kel_sortorder_node *>(keln_calloc(1, sizeof(kel_sortorder_node)))};
    if (guard.node == nullptr) return PV_MEM_ERROR;
    guard.node->id = id;

    // The length parameter is signed, so a larger size is clamped rather than turned negative.
    const int32_t room = path_size > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(path_size);
    intl_reader reader;
    int32_t rc = kel__open_charfile(ctx, dir, file, "srt", &reader, path, room);
    if (rc != 1) return rc;
    kel::intl::ReaderGuard file_guard(&reader);

    int32_t status = 0;
    const char *section;
    // Other sections are passed over; the loop ends at "sortorder" or with a null section at the
    // end of the file or on an error, which `status` tells apart.
    while ((section = intl_nextsection(&reader, &status)) != nullptr && !key_is(section, "sortorder")) {
    }
    if (section == nullptr) return reader_end(ctx, status, 0);

    guard.node->header = static_cast<kel_sortorder *>(keln_calloc(1, sizeof(kel_sortorder)));
    if (guard.node->header == nullptr) return PV_MEM_ERROR;
    const char *first_key = nullptr;
    rc = kel__sortord_header(ctx, guard.node->header, &first_key, &reader);
    if (rc != 1) return rc;
    const uint32_t klass = guard.node->header->order_class;
    KEL_REQUIRE(klass == 1 || klass == 2);
    // A class 2 header can pass the checks, but no table is built for it and the load returns 0.
    rc = klass == 1 ? kel__sortord_build(ctx, guard.node, first_key, &reader) : 0;
    if (rc != 1) return rc;

    // Closed by hand rather than by the guard, because the result counts: a failed close drops the
    // node before anything points to it.
    const int32_t closed = file_guard.close();
    ctx->last_reader_error = closed;
    if (closed < 0) return KEL_E_LOCREAD;
    guard.node->next = cs->sortorders;
    cs->sortorders = guard.node;
    entry->sortorder = guard.node;
    // From here the list owns the node; without this line the guard would free a node that is
    // still linked.
    guard.node = nullptr;
    return 1;
}

// Keys of the header, as bits of the set of required keys seen.
enum : uint32_t { kSeenClass = 1, kSeenId = 2, kSeenName = 4, kSeenCharset = 8, kSeenDesc = 16, kSeenMenu = 32 };
constexpr uint32_t kSeenAll = 63;

// The class decides which keys may follow the header. A class still 0, because no "class" line
// came first, matches no key and so refuses the file.
bool allowed_first_line(uint32_t klass, const char *key) {
    static constexpr const char *kClass1[] = {"lig", "char", "ignore char"};
    static constexpr const char *kClass2[] = {"not_found", "lig", "char", "alphabet", "row", "row-low",
                                              "row-high", "plane", "group", "ignore char", "ignore row",
                                              "ignore plane", "ignore group"};
    if (klass == 1) {
        for (const char *k : kClass1)
            if (key_is(key, k)) return true;
    } else if (klass == 2) {
        for (const char *k : kClass2)
            if (key_is(key, k)) return true;
    }
    return false;
}

// Reads header lines in any order until a key that is not a header key, which goes back through
// first_key because the reader has already moved past it. "preference" and "binary" are optional
// and default to 1 and 0; the six other keys must all appear.
int32_t kel__sortord_header(kel_context *ctx, kel_sortorder *h, const char **first_key, intl_reader *r) {
    h->preference = 1;
    h->binary = 0;
    uint32_t seen = 0;
    const char *key = nullptr;
    for (;;) {
        int32_t status = 0;
        key = intl_nextentry(r, &status);
        if (key == nullptr) {
            if (status < 0) return reader_end(ctx, status, 0);
            // Only a binary order may end after its header. *first_key is then null, which the
            // builder never looks at because it returns first for such an order.
            if (h->binary != 1) return 0;
            break;
        }
        int32_t rc;
        if (key_is(key, "class")) {
            uint8_t v = 0;
            rc = kel__sortord_getbyte(ctx, r, &v);
            if (rc == 1 && v != 1 && v != 2) rc = 0;
            h->order_class = v;
            seen |= kSeenClass;
        } else if (key_is(key, "id")) {
            uint8_t v = 0;
            rc = kel__sortord_getbyte(ctx, r, &v);
            if (rc == 1 && v == 0) rc = 0;
            h->id = v;
            seen |= kSeenId;
        } else if (key_is(key, "name")) {
            rc = kel__sortord_getname(ctx, r, h->name, 1, 30);
            seen |= kSeenName;
        } else if (key_is(key, "charset")) {
            rc = kel__sortord_getname(ctx, r, h->charset, 1, 30);
            seen |= kSeenCharset;
        } else if (key_is(key, "menuname")) {
            rc = kel__sortord_getname(ctx, r, nullptr, 0, 0);
            seen |= kSeenMenu;
        } else if (key_is(key, "description")) {
            rc = kel__sortord_getname(ctx, r, h->description, 0, 255);
            seen |= kSeenDesc;
        } else if (key_is(key, "preference")) {
            rc = kel__sortord_getbool(ctx, r, &h->preference);
        } else if (key_is(key, "binary")) {
            rc = kel__sortord_getbool(ctx, r, &h->binary);
        } else {
            break;
        }
        if (rc != 1) return rc;
    }
    if (key != nullptr && !allowed_first_line(h->order_class, key)) return 0;
    // The six bits add up to 63, so a single missing key refuses the file. A repeated key sets the
    // same bit again and its later value replaces the earlier one.
    if (seen != kSeenAll) return 0;
    *first_key = key;
    return 1;
}

int32_t kel__sortord_build(kel_context *ctx, kel_sortorder_node *node, const char *key, intl_reader *r) {
    if (node->header->binary == 1) return 1;
    auto *t = static_cast<kel_sorttable *>(keln_calloc(1, sizeof(kel_sorttable)));
    if (t == nullptr) return PV_MEM_ERROR;
    // Attached to the node at once, so that each failure below leaves the table to the node's
    // guard.
    node->table = t;
    // The table comes zeroed, and a tertiary weight of 0 means "no weights yet". Links need their
    // own end mark, since 0 is a valid entry index.
    for (kel_sortweight &c : t->chars) c.successor = kNoLink;
    for (kel_sortexpansion &e : t->expansions) e.next = kNoLink;
    t->flags = 0x01;

    Ligatures ligs;
    Successors succ;
    int32_t status = 0;
    // All lig lines must come before the first char line: a later one fails the "char" test below.
    // A file that ends after them has no characters and does not load.
    while (key_is(key, "lig")) {
        t->flags |= 0x30;
        const int32_t rc = kel__sortord_lig_line(ctx, r, ligs);
        if (rc != 1) return rc;
        key = intl_nextentry(r, &status);
        if (key == nullptr) return reader_end(ctx, status, 0);
    }
    Weights w;
    // Each pass is one line and one primary weight, used up even when the line holds only two-byte
    // characters.
    while (w.primary < 255) {
        w.primary += 1;
        w.secondary = 0;
        w.tertiary = 1;
        if (key_is(key, "ignore char")) break;  // its values are not read; the lines before it count
        if (!key_is(key, "char")) return 0;
        const int32_t rc = kel__sortord_char_line(ctx, t, r, ligs, w, node->header->preference, succ);
        if (rc != 1) return rc;
        key = intl_nextentry(r, &status);
        if (key == nullptr) {
            if (status < 0) return reader_end(ctx, status, 0);
            break;
        }
    }
    // This must run before the finishing pass, which clears the weights of characters that begin
    // two-byte characters; a ligature expanding to one of those would then copy zeros.
    const int32_t rc = kel__sortord_ligatures(t, ligs);
    if (rc != 1) return rc;
    return kel__sortord_finish(t, succ);
}

const uint8_t *skip_blanks(const uint8_t *p) {
    while (*p == ' ') ++p;
    return p;
}

// The blank after the word is part of the test. A bare "after" is no clause: it is read as a
// ligature value and refused, since "f" follows "a" where "=" or the end must stand.
bool is_clause(const uint8_t *v, uint8_t *kind) {
    const char *p = reinterpret_cast<const char *>(skip_blanks(v));
    if (std::strncmp(p, "after ", 6) == 0) *kind = kAfter;
    else if (std::strncmp(p, "equal ", 6) == 0) *kind = kEqual;
    else return false;
    return true;
}

bool is_expansion_char(const Ligatures &ligs, uint8_t c, uint32_t upto) {
    for (uint32_t i = 0; i < upto; ++i)
        if (ligs.e[i].x == c || ligs.e[i].y == c) return true;
    return false;
}

// Reads values until the clause, one Ligature per value, then gives them all the clause's two
// characters and kind. In the value "X=Y", X and Y become characters of one ligature, told apart
// by tertiary weight alone. A line without a clause does not succeed.
int32_t kel__sortord_lig_line(kel_context *ctx, intl_reader *r, Ligatures &ligs) {
    const uint32_t first = ligs.count;
    uint8_t kind = 0;
    const uint8_t *clause = nullptr;
    for (;;) {
        int32_t status = 0;
        const auto *v = reinterpret_cast<const uint8_t *>(intl_nextvalue(r, &status));
        if (v == nullptr) return reader_end(ctx, status, 0);
        if (is_clause(v, &kind)) {
            clause = v;
            break;
        }
        if (ligs.count >= KEL_SORT_LIGATURES) return 0;
        Ligature &e = ligs.e[ligs.count];
        e = Ligature{};
        ++ligs.count;  // counted now, so that its own characters are ligature characters
        const uint8_t *p = skip_blanks(v);
        for (;;) {
            const uint8_t c = *p;
            // No character may be in two ligatures, nor be both a ligature and an expansion
            // character. Entries from `first` on have no expansion yet, so only earlier lines are
            // searched here; this line's own clause is tested below.
            if (c == 0 || ligs.is_lig_char(c) || is_expansion_char(ligs, c, first)) return 0;
            if (e.count >= KEL_SORT_LIG_CHARS) return 0;
            e.chars[e.count++] = c;
            p = skip_blanks(p + 1);
            if (*p == '=') {
                ++p;
                continue;
            }
            if (*p == 0) break;
            return 0;
        }
    }
    // Both clause words have five letters, so + 5 lands on the blank after either. Exactly two
    // characters must follow: "after ae" passes, while "after a e" and "after ae " with a trailing
    // blank do not.
    const uint8_t *p = skip_blanks(skip_blanks(clause) + 5);
    const uint8_t x = p[0];
    if (x == 0 || ligs.is_lig_char(x)) return 0;
    const uint8_t y = p[1];
    if (y == 0 || ligs.is_lig_char(y) || p[2] != 0) return 0;
    for (uint32_t i = first; i < ligs.count; ++i) {
        ligs.e[i].x = x;
        ligs.e[i].y = y;
        ligs.e[i].kind = kind;
    }
    return 1;
}

int32_t kel__sortord_char_line(kel_context *ctx, kel_sorttable *t, intl_reader *r, const Ligatures &ligs, Weights &w,
                  int32_t preference, Successors &succ) {
    uint8_t last = t->last_char;
    for (;;) {
        int32_t status = 0;
        const auto *v = reinterpret_cast<const uint8_t *>(intl_nextvalue(r, &status));
        if (v == nullptr) {
            if (status < 0) return reader_end(ctx, status, 0);
            t->last_char = last;
            return 1;
        }
        if (v[0] == 0) return 0;
        // Of the three low flag bits exactly one is set at a time, moving from 0x01 to 0x02 or
        // 0x04 and never back. Without ligature gaps the third value of a line is the first to
        // start with a secondary weight of 2.
        if (w.secondary > 1 && (t->flags & 0x01) != 0) t->flags = uint8_t((t->flags & ~0x01) | 0x02);
        // The first token sets the width for its whole value: "a=b" and "ch=Ch" are fine, "a=bc"
        // and "ch=a" are refused.
        const bool two = v[1] != ' ' && v[1] != '=' && v[1] != 0;
        uint32_t step = 1;
        const uint8_t *p = v;
        for (;;) {
            if (w.tertiary >= 2 && preference == 1) t->flags = uint8_t((t->flags & ~0x03) | 0x04);
            const uint8_t c1 = p[0];
            if (c1 == 0 || ligs.is_lig_char(c1)) return 0;
            uint8_t c2 = 0;
            if (two) {
                c2 = p[1];
                if (c2 == 0 || c2 == '=' || c2 == ' ' || ligs.is_lig_char(c2)) return 0;
                t->flags |= 0x10;
            } else {
                // Leaves room for the "after" ligatures of this character. If one ligature expands
                // to "ae" and "a" has secondary weight 0, the step is 2: the ligature takes 1 and
                // the next value gets 2.
                step += ligs.after_places(c1, ligs.count);
            }
            if (w.secondary > 255 || w.tertiary > 255) return 0;
            const int32_t rc = kel__sortord_set_weight(t, c1, c2, w);
            if (rc != 1) return rc;
            last = c1;
            if (!two && w.secondary == 0 && w.tertiary == 1) {
                for (uint32_t k = succ.fill; k + 1 <= w.primary; ++k) succ.map[k] = c1;
                succ.fill = w.primary;
            }
            w.tertiary += 1;
            p += two ? 2 : 1;
            if (*p == '=') {
                t->flags |= 0x08;
                ++p;
                continue;
            }
            break;
        }
        w.secondary += step;
        w.tertiary = 1;
        // A blank ends the value and what follows it is not looked at; any other byte here means a
        // token of the wrong width.
        if (*p != ' ' && *p != 0) return 0;
    }
}

// Follows a chain from `link`, at most one visit per entry in use.  Calls
// fn(entry) for each; stops when fn returns false.  Returns false when the
// chain leaves the entries in use (a table this file never builds).
template <class Fn>
bool walk_chain(kel_sorttable *t, uint8_t link, Fn fn) {
    for (uint32_t steps = 0; link != kNoLink; ++steps) {
        // The bound is the number of entries in use, so an entry still being filled in cannot be
        // reached until expansions_used is raised.
        if (link >= t->expansions_used || steps >= KEL_SORT_EXPANSIONS) return false;
        kel_sortexpansion &e = t->expansions[link];
        // Stopping early also returns true, so callers that refuse an entry keep their own `ok`
        // and test both.
        if (!fn(e)) return true;
        link = e.next;
    }
    return true;
}

// Gives a character its weights. A single byte stores them in its own slot and may do so once; a
// two-byte character gets an entry at the head of the first byte's chain, and the same second byte
// twice is refused. The two kinds may come in either order for one first byte.
int32_t kel__sortord_set_weight(kel_sorttable *t, uint8_t c1, uint8_t c2, const Weights &w) {
    kel_sortweight &ch = t->chars[c1];
    if (c2 == 0) {
        if (ch.tertiary != 0) return 0;
        bool ok = true;
        if (!walk_chain(t, ch.successor, [&](kel_sortexpansion &e) {
                if (e.next != kNoLink && e.kind != KEL_SORT_TWOBYTE) ok = false;
                return ok;
            }) || !ok)
            return 0;
        ch.primary = uint8_t(w.primary);
        ch.secondary = uint8_t(w.secondary);
        ch.tertiary = uint8_t(w.tertiary);
        return 1;
    }
    bool ok = true;
    if (!walk_chain(t, ch.successor, [&](kel_sortexpansion &e) {
            if ((e.kind != KEL_SORT_TWOBYTE && e.kind != 2) || e.a.primary == c2) ok = false;
            return ok;
        }) || !ok)
        return 0;
    if (t->expansions_used >= KEL_SORT_EXPANSIONS) return 0;
    const uint8_t n = t->expansions_used;
    kel_sortexpansion &e = t->expansions[n];
    e.kind = KEL_SORT_TWOBYTE;
    e.twobyte = 1;
    e.a = kel_sortweight{c2, 0, 0, 0};
    e.b = kel_sortweight{uint8_t(w.primary), uint8_t(w.secondary), uint8_t(w.tertiary), 0};
    // The old head must be saved in the new entry before it is replaced, or the earlier two-byte
    // characters of this byte would be lost.
    e.next = ch.successor;
    ch.successor = n;
    t->expansions_used = uint8_t(n + 1);
    return 1;
}

int32_t kel__sortord_ligatures(kel_sorttable *t, const Ligatures &ligs) {
    for (uint32_t i = 0; i < ligs.count; ++i) {
        const Ligature &l = ligs.e[i];
        const uint32_t extra = l.kind == kAfter ? 1 : 0;
        const kel_sortweight &x = t->chars[l.x], &y = t->chars[l.y];
        // With `a` at secondary 0, the first "after" ligature on it gets 0 + 0 + 1 = 1 and the
        // second 0 + 1 + 1 = 2, the places the char line left free.
        const uint32_t sx = x.secondary + ligs.after_places(l.x, i) + extra;
        const uint32_t sy = y.secondary + ligs.after_places(l.y, i) + extra;
        if (sx > 255 || sy > 255) return 0;
        for (uint32_t j = 0; j < l.count; ++j) {
            if (t->expansions_used >= KEL_SORT_EXPANSIONS) return 0;
            const uint8_t n = t->expansions_used;
            kel_sortexpansion &e = t->expansions[n];
            e.kind = KEL_SORT_LIGATURE;
            e.twobyte = 0;
            e.next = kNoLink;
            e.a = kel_sortweight{x.primary, uint8_t(sx), uint8_t(j + 1), 0};
            e.b = kel_sortweight{y.primary, uint8_t(sy), uint8_t(j + 1), 0};
            // Overwriting the link loses no chain, because char lines refuse ligature characters
            // and so never hang an entry on one.
            t->chars[l.chars[j]].successor = n;
            if (j > 0) t->flags |= 0x08;
            t->expansions_used = uint8_t(n + 1);
        }
    }
    return 1;
}

// Needs all weights and ligature entries in place. For each byte it first settles whether the
// weights stay in the slot or move to the chain, then fills in the successors, and it refuses the
// file if a byte has no weights.
int32_t kel__sortord_finish(kel_sorttable *t, const Successors &succ) {
    // Byte 0 cannot appear in a file, so it gets its weights here; the nonzero tertiary weight
    // lets it pass the test below, and its successor becomes map[0], the first character of
    // primary weight 1.
    t->chars[0] = kel_sortweight{0, 0, 1, kNoLink};
    for (uint32_t b = 0; b < 256; ++b) {
        kel_sortweight &ch = t->chars[b];
        // If "c" has weights 3, 0, 1 and "ch" is also listed, the chain of "c" becomes the entry
        // for "h" followed by a new entry holding 3, 0, 1, and the slot keeps only the link.
        if (ch.tertiary != 0 && ch.successor != kNoLink) {
            if (t->expansions_used >= KEL_SORT_EXPANSIONS) return 0;
            const uint8_t n = t->expansions_used;
            kel_sortexpansion *last = nullptr;
            if (!walk_chain(t, ch.successor, [&](kel_sortexpansion &e) {
                    last = &e;
                    return true;
                }) || last == nullptr)
                return 0;
            kel_sortexpansion &e = t->expansions[n];
            e.kind = KEL_SORT_OWN;
            e.twobyte = 0;
            e.next = kNoLink;
            e.a = kel_sortweight{ch.primary, ch.secondary, ch.tertiary, 0};
            e.b = kel_sortweight{0, 0, 0, 0};
            last->next = n;
            t->expansions_used = uint8_t(n + 1);
            // The cleared tertiary weight marks the slot as a link and sends this same byte into
            // the chain walk below.
            ch.primary = ch.secondary = ch.tertiary = 0;
        } else if (ch.tertiary == 0) {
            // Catches a byte that no line names, and one that only begins two-byte characters
            // without weights of its own. An expansion character missing from the char lines is
            // refused here too.
            if (ch.successor == kNoLink || ch.successor >= t->expansions_used ||
                t->expansions[ch.successor].kind == KEL_SORT_TWOBYTE)
                return 0;
        }
        if (ch.tertiary == 0) {
            bool ok = true;
            if (!walk_chain(t, ch.successor, [&](kel_sortexpansion &e) {
                    if (e.kind == KEL_SORT_OWN) {
                        e.a.successor = succ.map[e.a.primary];
                    } else if (e.kind == KEL_SORT_TWOBYTE) {
                        e.b.successor = succ.map[e.b.primary];
                    } else if (e.kind == KEL_SORT_LIGATURE) {
                        e.a.successor = succ.map[e.a.primary];
                        e.b.successor = succ.map[e.b.primary];
                    } else {
                        ok = false;
                    }
                    return ok;
                }) || !ok)
                return 0;
        } else {
            // The link can be replaced because a byte that still has its weights here has no
            // chain.
            ch.successor = succ.map[ch.primary];
        }
    }
    return 1;
}

}  // namespace
