// kel_sortcmp.cpp - comparison of byte strings by the sort table of a
// single-byte sort order.
//
// Each string is walked weight by weight: a character with own weights
// gives its character entry; any other character is resolved through its
// expansion chain: a two-byte character when the next byte matches (the
// walk then moves past it), the own weights of a character that also begins
// two-byte characters, or a ligature, which gives two weights, the second
// held as the string's pending weight for the next step.  One pass, no
// allocation, no lock; the table and the strings are only read.

#include "kel_sortorder.h"

#include "kel_internal.h"

#include <cstring>

KEL_SOURCE_PATH("generic\\src\\kel_sortcmp")

namespace {

// The walk of one string.
struct Walk {
    const uint8_t *pos;
    const uint8_t *end;
    const uint8_t *start;
    kel_sortweight pending;  // tertiary 0: none
};

int32_t compare(const kel_sorttable *t, const void *s1, uint32_t len1, const void *s2, int32_t len2);
int32_t compare3(const kel_sorttable *t, const void *s1, uint32_t len1, const void *s2, int32_t len2);

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// The table is required; a negative second length is reported and counts
// as 0.  False: compare nothing.
inline bool checked(const kel_sorttable *table, int32_t &len2) {
    KEL_REQUIRE_PTR(table);
    if (table == nullptr) return false;
    KEL_REQUIRE(len2 >= 0);
    if (len2 < 0) len2 = 0;
    return true;
}

}  // namespace

extern "C" {

// The exported names call the internal comparisons directly (not through
// each other's symbols), so that a comparison costs one call.

KEL_API int32_t kel_ps_dl_sqlhilo(const kel_sorttable *table, const void *s1, uint32_t len1, const void *s2,
                                  int32_t len2) {
    return sign(checked(table, len2) ? compare(table, s1, len1, s2, len2) : 0);
}

KEL_API int32_t kel_spec_tord(const kel_sorttable *table, const void *s1, uint32_t len1, const void *s2,
                              int32_t len2) {
    return sign(checked(table, len2) ? compare3(table, s1, len1, s2, len2) : 0);
}

KEL_API int32_t kel__sortord_strcmp(const kel_sorttable *table, const void *s1, uint32_t len1, const void *s2,
                                    int32_t len2) {
    return checked(table, len2) ? compare(table, s1, len1, s2, len2) : 0;
}

KEL_API int32_t kel__sortord_strcmp3(const kel_sorttable *table, const void *s1, uint32_t len1, const void *s2,
                                     int32_t len2) {
    return checked(table, len2) ? compare3(table, s1, len1, s2, len2) : 0;
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

Walk make_walk(const void *s, size_t len) {
    const auto *p = static_cast<const uint8_t *>(s);
    if (p == nullptr) len = 0;
    return Walk{p, p + len, p, kel_sortweight{0, 0, 0, 0}};
}

// Resolves the character whose chain starts at `link`.  A finished table
// ends every chain in an entry of kind 0 or 3; a chain that does not is an
// assertion failure, after which the character weighs nothing.
[[gnu::noinline]] kel_sortweight kel__sortord_expand(const kel_sorttable *t, uint8_t link, Walk &w) {
    for (uint32_t steps = 0; link < t->expansions_used && steps < KEL_SORT_EXPANSIONS; ++steps) {
        const kel_sortexpansion &e = t->expansions[link];
        switch (e.kind) {
        case KEL_SORT_OWN:
            return e.a;
        case KEL_SORT_TWOBYTE:
            if (w.pos < w.end && *w.pos == e.a.primary) {
                ++w.pos;
                return e.b;
            }
            break;
        case KEL_SORT_LIGATURE:
            w.pending = e.b;
            return e.a;
        default:
            steps = KEL_SORT_EXPANSIONS;
            continue;
        }
        link = e.next;
    }
    KEL_REQUIRE(false);
    return kel_sortweight{0, 0, 1, 0};
}

// The next weight of a walk; false when the string has ended.
inline bool next_weight(const kel_sorttable *t, Walk &w, kel_sortweight &out) {
    if (w.pending.tertiary != 0) {
        out = w.pending;
        w.pending.tertiary = 0;
        return true;
    }
    if (w.pos == w.end) return false;
    const kel_sortweight c = t->chars[*w.pos++];
    if (c.tertiary != 0) {
        out = c;
        return true;
    }
    out = kel__sortord_expand(t, c.successor, w);
    return true;
}

bool only_blanks(const uint8_t *p, const uint8_t *end) {
    for (; p < end; ++p)
        if (*p != ' ') return false;
    return true;
}

// Length of the common prefix of two strings that both walks may skip:
// identical bytes give identical weights, as long as the prefix ends after
// a character with own weights (one that never joins the byte after it
// into a two-byte character).  Secondary differences in it are 0.
size_t common_prefix(const kel_sorttable *t, const uint8_t *a, size_t na, const uint8_t *b, size_t nb) {
    const size_t n = na < nb ? na : nb;
    size_t i = 0;
    while (i + 8 <= n && std::memcmp(a + i, b + i, 8) == 0) i += 8;
    while (i < n && a[i] == b[i]) ++i;
    while (i > 0 && t->chars[a[i - 1]].tertiary == 0) --i;
    return i;
}

int32_t compare(const kel_sorttable *t, const void *s1, uint32_t len1, const void *s2, int32_t len2) {
    Walk a = make_walk(s1, len1), b = make_walk(s2, size_t(len2));
    if (a.pos != nullptr && b.pos != nullptr) {
        const size_t skip = common_prefix(t, a.pos, len1, b.pos, size_t(len2));
        a.pos += skip;
        b.pos += skip;
    }
    int32_t secondary = 0;
    for (;;) {
        kel_sortweight wa, wb;
        if (!next_weight(t, a, wa)) {
            if (b.pending.tertiary != 0) return -1;
            return only_blanks(b.pos, b.end) ? secondary : -1;
        }
        if (!next_weight(t, b, wb)) {
            const uint8_t *from = a.pos > a.start ? a.pos - 1 : a.pos;
            return only_blanks(from, a.end) ? secondary : 1;
        }
        if (wa.primary != wb.primary) return int32_t(wa.primary) - int32_t(wb.primary);
        if (secondary == 0 && wa.secondary != wb.secondary)
            secondary = int32_t(wa.secondary) - int32_t(wb.secondary);
    }
}

int32_t compare3(const kel_sorttable *t, const void *s1, uint32_t len1, const void *s2, int32_t len2) {
    Walk a = make_walk(s1, len1), b = make_walk(s2, size_t(len2));
    for (;;) {
        kel_sortweight wa, wb;
        if (!next_weight(t, a, wa) || !next_weight(t, b, wb)) return 0;
        if (wa.tertiary != wb.tertiary) return int32_t(wa.tertiary) - int32_t(wb.tertiary);
    }
}

}  // namespace
