// kel_dtloc.cpp - date-time locale records: loading them from a language's
// kelmar.loc, copies, comparisons, the drop, and the derived entries of
// keln_intl_set_dtfmt.
//
// A kel_dtloc holds its names as owned UTF-8 copies with their lengths, in
// contiguous pointer arrays (the older queries hand out the arrays), the
// day names rotated so that the first day of the week comes first.  Records
// of the context's chain are shared by every entry of their language
// (identifier set) or belong to one derived entry (identifier null,
// set-by-user 1); the chain owns them all until keln_intl_dt_drop.

#include "kel_dtloc.h"

#include <cstring>

#include "kel_internal.h"
#include "kel_locale_internal.h"
#include "kel_msg.h"
#include "kel_path.h"
#include "kel_thread.h"
#include "tbxintl.h"

// Builds date-time records from a language's file or from an existing record and links them into a
// chain held by the context's globals. Loading first searches that chain by identifier and opens
// the file only on a miss, so entries of one language share a record. Setting a format never edits
// a shared record: it copies the entry and its record, looks in the cache for an equal pair, and
// puts either the pair found or the new one at the head of both lists. Comparison therefore
// decides between reuse and growth, and a record must be in the chain before its entry can be
// unlinked.
KEL_SOURCE_PATH("generic\\src\\kel_dtloc")

namespace {

// The 604-byte record of intl_datetime.
struct RawRecord {
    // The offsets follow from the array sizes: 12 * 21 = 252, plus 12 * 10 = 372, plus 7 * 31 =
    // 589, and three bytes of padding bring firstday to 592. The reader fills this layout
    // directly, so changing a width breaks the asserts below.
    char months[12][21];
    char shortmonths[12][10];
    char days[7][31];
    char pad[3];
    int32_t firstday;
    char dateorder[4];
    int32_t is12hour;
};
static_assert(sizeof(RawRecord) == 604);
static_assert(offsetof(RawRecord, shortmonths) == 252);
static_assert(offsetof(RawRecord, days) == 372);
static_assert(offsetof(RawRecord, firstday) == 592);
static_assert(offsetof(RawRecord, dateorder) == 596);
static_assert(offsetof(RawRecord, is12hour) == 600);

// The date orders in id order (id = index + 1) and their default styles.
constexpr char kOrders[6][4] = {"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
// Parallel to kOrders, so both must keep the same sequence: "ymd" has index 2, hence id 3 and
// style 11.
constexpr int32_t kStyles[6] = {0, 3, 11, 13, 14, 15};

// An empty text still gets a one-byte allocation, so it stays distinct from a null name. On
// failure neither output is touched, which leaves a zeroed record fit for kel__dtloc_free.
bool copy_text(const char *src, size_t len, char **dst, uint32_t *dst_len) {
    auto *copy = static_cast<char *>(keln_malloc(len + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, src, len);
    copy[len] = '\0';
    *dst = copy;
    *dst_len = uint32_t(len);
    return true;
}

// Fills the names of rec from the reader's record (days in the file's
// order, Monday first, rotated to start at its firstday, 1 Monday to 7
// Sunday, already checked); false on no memory, with what was copied left in
// rec for kel__dtloc_free.
bool fill_names(kel_dtloc *rec, const RawRecord &raw) {
    const auto firstday = uint32_t(raw.firstday);  // [1, 7]
    for (int i = 0; i < 12; ++i) {
        const char *m = raw.months[i];
        const char *s = raw.shortmonths[i];
        if (!copy_text(m, std::strlen(m), &rec->months[i], &rec->months_len[i])) return false;
        if (!copy_text(s, std::strlen(s), &rec->shortmonths[i], &rec->shortmonths_len[i])) return false;
    }
    for (uint32_t i = 0; i < 7; ++i) {
        // With firstday 7, i = 0 gives index 6 (Sunday) and i = 1 gives 7 % 7 = 0 (Monday); with
        // firstday 1 the order is unchanged. The lengths come from strlen, so each field must be
        // terminated within its width.
        const char *d = raw.days[(firstday - 1 + i) % 7];  // [0, 6]
        if (!copy_text(d, std::strlen(d), &rec->days[i], &rec->days_len[i])) return false;
    }
    return true;
}

// The id is looked up from the stored copy, and the style from that id, so the three fields agree.
// An order that is not in kOrders keeps its text but gets id 1 and style 0.
void set_order(kel_dtloc *rec, const char *order) {
    intl_strlcpy(rec->dateorder, order, sizeof rec->dateorder);
    rec->dateorder_id = kel__dtloc_order_id(rec->dateorder);
    rec->dtfmt = uint32_t(kel__dtloc_order_style(rec->dateorder_id));
    rec->set_by_user = 0;
}

// Identifiers are compared by address, not by content. Derived records have a null id, so a search
// for a real identifier passes over them.
kel_dtloc *kel__dtloc_find(kel_intl_globals *g, keln_gid_entry *id) {
    for (kel_dtloc *r = g->datetimes; r != nullptr; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

// Two nulls are equal, but null and an empty text are not. Lengths are compared before the bytes,
// so memcmp stays within both texts.
bool same_text(const char *a, int32_t a_len, const char *b, int32_t b_len) {
    if ((a == nullptr) != (b == nullptr)) return false;
    return a == nullptr || (a_len == b_len && std::memcmp(a, b, size_t(a_len)) == 0);
}

// The identifier at the first word of a shared record, or null.
const void *first_word(const void *record) {
    return record == nullptr ? nullptr : *static_cast<const void *const *>(record);
}

// Takes rec off the chain; false when the chain does not hold it.
bool chain_remove(kel_intl_globals *g, kel_dtloc *rec, kel_dtloc *hint) {
    if (hint != nullptr && hint->next == rec) {
        hint->next = rec->next;
        return true;
    }
    // p points at the link itself, so removing the first record needs no special case.
    for (kel_dtloc **p = &g->datetimes; *p != nullptr; p = &(*p)->next) {
        if (*p == rec) {
            *p = rec->next;
            return true;
        }
    }
    return false;
}

bool chain_holds(const kel_intl_globals *g, const kel_dtloc *rec) {
    for (const kel_dtloc *r = g->datetimes; r != nullptr; r = r->next)
        if (r == rec) return true;
    return false;
}

// Gives dst fresh copies of src's time, numeric and monetary names and the
// shared numeric and monetary records (kel__intl_entry_copy leaves them out;
// a derived entry standing in all six slots must keep them).  False on no
// memory, with what was copied left in dst for kel__intl_entry_free.
bool copy_categories(const kel_intl_entry *src, kel_intl_entry *dst) {
    // Ties each source name to its destination so that one loop serves all three. The destination
    // pointers are overwritten without being freed, so they must own nothing yet.
    struct Name {
        const char *from;
        int32_t len;
        char **to;
        int32_t *to_len;
    };
    for (const Name &n : {Name{src->time_name, src->time_name_len, &dst->time_name, &dst->time_name_len},
                          Name{src->numeric_name, src->numeric_name_len, &dst->numeric_name, &dst->numeric_name_len},
                          Name{src->monetary_name, src->monetary_name_len, &dst->monetary_name,
                               &dst->monetary_name_len}}) {
        if (n.from == nullptr) continue;
        uint32_t len = 0;
        if (!copy_text(n.from, size_t(n.len), n.to, &len)) return false;
        *n.to_len = int32_t(len);
    }
    dst->numeric = src->numeric;
    dst->monetary = src->monetary;
    return true;
}

// Holds the mutex for a scope, so each early return releases it. A mutex that could not be taken
// is not released, and the caller must test taken() before touching the lists. Copying is barred
// because a second object would release the mutex twice.
class IntlLock {
public:
    explicit IntlLock(keln_mutex mutex) : mutex_(mutex), taken_(keln_take_mutex(mutex)) {}
    ~IntlLock() {
        if (taken_ == PV_SUCCEED) keln_release_mutex(mutex_);
    }
    IntlLock(const IntlLock &) = delete;
    IntlLock &operator=(const IntlLock &) = delete;
    bool taken() const { return taken_ == PV_SUCCEED; }

private:
    keln_mutex mutex_;
    int32_t taken_;
};

}  // namespace

extern "C" {

// Contract in kel_dtloc.h.
KEL_API uint32_t kel__dtloc_order_id(const char *dateorder) {
    KEL_REQUIRE_PTR(dateorder);
    if (dateorder == nullptr) return 1;
    // Comparing four characters includes the terminator, so "dmy" gives 2 while a longer text
    // starting with "dmy" matches nothing and falls back to 1.
    for (uint32_t i = 0; i < 6; ++i)
        if (std::strncmp(dateorder, kOrders[i], 4) == 0) return i + 1;
    return 1;
}

// Contract in kel_dtloc.h.
KEL_API int32_t kel__dtloc_order_style(uint32_t order_id) {
    KEL_REQUIRE(order_id >= 1 && order_id <= 6);
    if (order_id < 1 || order_id > 6) return -1;
    return kStyles[order_id - 1];
}

// Contract in kel_dtloc.h.
KEL_API int32_t kel__dtloc_load(kel_context *ctx, kel_intl_entry *entry, char *path, uint32_t path_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(entry);
    if (ctx == nullptr || entry == nullptr) return KEL_TRACE(PV_FAIL);
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    KEL_REQUIRE(entry->charset != nullptr && entry->messages != nullptr);
    if (g == nullptr || entry->charset == nullptr || entry->messages == nullptr) return KEL_TRACE(PV_FAIL);
    keln_gid_entry *language = entry->messages->language_id;
    if (kel_dtloc *found = kel__dtloc_find(g, language)) {
        entry->datetime = found;
        return PV_SUCCEED;
    }

    intl_reader reader;
    // The opener takes a signed size, so larger values are clamped rather than turning negative.
    const int32_t room = path_size > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(path_size);
    int32_t rc = kel__open_msgfile(ctx, entry->language_name, entry->language_name_len, "kelmar.loc", 10, &reader,
                                   path, room);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    // Closes the reader on the early returns. The normal path closes it by hand to see the result,
    // then clears r so that it is not closed a second time.
    struct Closer {
        intl_reader *r;
        ~Closer() {
            if (r != nullptr) intl_close(r);
        }
    } closer{&reader};

    int32_t status = 0;
    const char *section;
    while ((section = intl_nextsection(&reader, &status)) != nullptr && std::strcmp(section, "datetime") != 0) {
    }
    // A null section has two meanings: a negative status is a read error and is kept in the
    // context, while otherwise the file simply has no datetime section, which is a plain failure.
    if (section == nullptr) {
        if (status < 0) {
            ctx->last_reader_error = status;
            return KEL_TRACE(KEL_E_LOCREAD);
        }
        return KEL_TRACE(PV_FAIL);
    }
    auto *raw = static_cast<RawRecord *>(keln_calloc(1, sizeof(RawRecord)));
    if (raw == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    struct FreeRaw {
        RawRecord *p;
        ~FreeRaw() { keln_free(p); }
    } free_raw{raw};
    rc = intl_datetime(&reader, raw);
    if (rc < 0) {
        ctx->last_reader_error = rc;
        return KEL_TRACE(KEL_E_LOCREAD);
    }
    // The stand-in refuses a first day outside 1 to 7; the rotation needs it.
    if (raw->firstday < 1 || raw->firstday > 7) {
        ctx->last_reader_error = INTL_E_SYNTAX;
        return KEL_TRACE(KEL_E_LOCREAD);
    }
    // Zeroed memory matters here: if a name cannot be copied, kel__dtloc_free meets null in the
    // slots not yet filled.
    auto *rec = static_cast<kel_dtloc *>(keln_calloc(1, sizeof(kel_dtloc)));
    if (rec == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    if (!fill_names(rec, *raw)) {
        kel__dtloc_free(rec);
        return KEL_TRACE(PV_MEM_ERROR);
    }
    set_order(rec, raw->dateorder);
    rec->firstday = uint32_t(raw->firstday);
    rec->is12hour = uint32_t(raw->is12hour);
    rec->id = language;

    // Closing can still report an error, so it comes before the record is published; on failure
    // the record is dropped while nothing else points to it. The close result replaces
    // last_reader_error even on success.
    rc = intl_close(&reader);
    closer.r = nullptr;
    ctx->last_reader_error = rc;
    if (rc < 0) {
        kel__dtloc_free(rec);
        return KEL_TRACE(KEL_E_LOCREAD);
    }
    rec->next = g->datetimes;
    g->datetimes = rec;
    entry->datetime = rec;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_dtloc.h.
KEL_API int32_t kel__dtloc_copy(const kel_dtloc *src, kel_dtloc *dst) {
    KEL_REQUIRE_PTR(src);
    KEL_REQUIRE_PTR(dst);
    if (src == nullptr || dst == nullptr) return KEL_TRACE(PV_FAIL);
    dst->id = src->id;
    dst->is12hour = src->is12hour;
    for (int i = 0; i < 12; ++i) {
        if (!copy_text(src->months[i], src->months_len[i], &dst->months[i], &dst->months_len[i]) ||
            !copy_text(src->shortmonths[i], src->shortmonths_len[i], &dst->shortmonths[i],
                       &dst->shortmonths_len[i])) {
            kel__dtloc_free(dst);
            return KEL_TRACE(PV_MEM_ERROR);
        }
    }
    for (int i = 0; i < 7; ++i) {
        if (!copy_text(src->days[i], src->days_len[i], &dst->days[i], &dst->days_len[i])) {
            kel__dtloc_free(dst);
            return KEL_TRACE(PV_MEM_ERROR);
        }
    }
    dst->firstday = src->firstday;
    std::memcpy(dst->dateorder, src->dateorder, sizeof dst->dateorder);
    dst->dtfmt = src->dtfmt;
    dst->set_by_user = src->set_by_user;
    dst->dateorder_id = src->dateorder_id;
    dst->next = nullptr;
    return PV_SUCCEED;
}

// Contract in kel_dtloc.h.
KEL_API void kel__dtloc_free(kel_dtloc *rec) {
    if (rec == nullptr) return;
    for (char *m : rec->months) keln_free(m);
    for (char *s : rec->shortmonths) keln_free(s);
    for (char *d : rec->days) keln_free(d);
    keln_free(rec);
}

// Contract in kel_dtloc.h.
KEL_API int32_t kel__dtloc_cmp(const kel_dtloc *a, const kel_dtloc *b) {
    KEL_REQUIRE_PTR(a);
    KEL_REQUIRE_PTR(b);
    if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
    // An identifier on either side settles the result: the same one means equal, and a shared
    // record never equals a derived one. Only two records without identifiers are compared field
    // by field.
    if (a->id != nullptr || b->id != nullptr) return a->id == b->id ? 1 : 0;
    if (a->is12hour != b->is12hour) return 0;
    for (int i = 0; i < 12; ++i) {
        if (!same_text(a->months[i], int32_t(a->months_len[i]), b->months[i], int32_t(b->months_len[i])) ||
            !same_text(a->shortmonths[i], int32_t(a->shortmonths_len[i]), b->shortmonths[i],
                       int32_t(b->shortmonths_len[i])))
            return 0;
    }
    for (int i = 0; i < 7; ++i)
        if (!same_text(a->days[i], int32_t(a->days_len[i]), b->days[i], int32_t(b->days_len[i]))) return 0;
    return a->firstday == b->firstday && std::memcmp(a->dateorder, b->dateorder, 4) == 0 && a->dtfmt == b->dtfmt &&
                   a->set_by_user == b->set_by_user && a->dateorder_id == b->dateorder_id
               ? 1
               : 0;
}

// Contract in kel_dtloc.h.
KEL_API void keln_intl_dt_drop(kel_context *ctx) {
    KEL_REQUIRE_PTR(ctx);
    if (ctx == nullptr) return;
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    if (g == nullptr) return;
    kel_dtloc *r = g->datetimes;
    g->datetimes = nullptr;
    while (r != nullptr) {
        kel_dtloc *next = r->next;
        kel__dtloc_free(r);
        r = next;
    }
}

// Contract in kel_dtloc.h.
KEL_API int32_t keln_intl_get_dtfmt(kel_context *ctx, const kel_locale *locale) {
    KEL_REQUIRE_PTR(ctx);
    if (locale == nullptr && ctx != nullptr) locale = ctx->default_locale;
    KEL_REQUIRE_PTR(locale);
    if (locale == nullptr) return 0;
    KEL_REQUIRE_PTR(locale->time);
    if (locale->time == nullptr || locale->time->datetime == nullptr) return 0;
    return int32_t(locale->time->datetime->dtfmt);
}

// Contract in kel_dtloc.h.
KEL_API int32_t keln_intl_set_dtfmt(kel_context *ctx, kel_locale *locale, const int32_t *dtfmt) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(dtfmt);
    if (ctx == nullptr || dtfmt == nullptr) return KEL_TRACE(PV_FAIL);
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    if (locale == nullptr) locale = ctx->default_locale;
    KEL_REQUIRE_PTR(locale);
    if (g == nullptr || locale == nullptr) return KEL_TRACE(PV_FAIL);
    kel_intl_entry *base = locale->time;
    KEL_REQUIRE_PTR(base);
    if (base == nullptr || base->datetime == nullptr) return KEL_TRACE(PV_FAIL);

    IntlLock lock(g->mutex);
    if (!lock.taken()) return KEL_TRACE(PV_FAIL);
    kel_intl_entry *entry = nullptr;
    int32_t rc = kel__intl_entry_alloc(ctx, &entry);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    if ((rc = kel__intl_entry_copy(base, entry)) != PV_SUCCEED) {
        kel__intl_entry_free(ctx, entry);
        return KEL_TRACE(rc);
    }
    if (!copy_categories(base, entry)) {
        kel__intl_entry_free(ctx, entry);
        return KEL_TRACE(PV_MEM_ERROR);
    }
    // Without a name, the derived entry cannot compare equal to a named one, so the search below
    // leaves named entries where they are.
    keln_free(entry->locale_name);
    entry->locale_name = nullptr;
    entry->locale_name_len = 0;
    auto *rec = static_cast<kel_dtloc *>(keln_calloc(1, sizeof(kel_dtloc)));
    if (rec == nullptr) {
        kel__intl_entry_free(ctx, entry);
        return KEL_TRACE(PV_MEM_ERROR);
    }
    // On failure the copy has already freed rec, so only the entry remains to be released here.
    if ((rc = kel__dtloc_copy(base->datetime, rec)) != PV_SUCCEED) {
        kel__intl_entry_free(ctx, entry);
        return KEL_TRACE(rc);
    }
    // A null id makes kel__dtloc_cmp go by contents, so the chosen style takes part in the match.
    rec->id = nullptr;
    rec->dtfmt = uint32_t(*dtfmt);
    rec->set_by_user = 1;
    entry->datetime = rec;

    kel_intl_entry *found = nullptr;
    if ((rc = kel__intl_entry_unlink(ctx, entry, &found)) != PV_SUCCEED) {
        kel__dtloc_free(rec);
        kel__intl_entry_free(ctx, entry);
        return KEL_TRACE(rc);
    }
    // An equal pair is reused instead of adding a duplicate: asking for style 3 again can bring
    // back the entry made the first time. It is the same object moved to the front, so other
    // locales that point to it stay valid. Its record cannot be null, since it compared equal to
    // one that has a record.
    if (found != nullptr) {
        kel__dtloc_free(rec);
        kel__intl_entry_free(ctx, entry);
        entry = found;
        rec = found->datetime;
    }
    locale->collate = locale->ctype = locale->message = entry;
    locale->monetary = locale->numeric = locale->time = entry;
    // The link to the old head is set before the entry is published, so a walk from the new head
    // reaches the rest of the cache.
    entry->next = g->cache;
    kel::intl::publish_cache_head(g, entry);
    rec->next = g->datetimes;
    g->datetimes = rec;
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_dtloc.h.
KEL_API int32_t kel__intl_entry_cmp(const kel_intl_entry *a, const kel_intl_entry *b) {
    KEL_REQUIRE_PTR(a);
    KEL_REQUIRE_PTR(b);
    if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
    if (!same_text(a->locale_name, a->locale_name_len, b->locale_name, b->locale_name_len)) return 0;
    if (!same_text(a->charset_name, a->charset_name_len, b->charset_name, b->charset_name_len)) return 0;
    if (first_word(a->charset) != first_word(b->charset)) return 0;
    if (!same_text(a->sortorder_name, a->sortorder_name_len, b->sortorder_name, b->sortorder_name_len)) return 0;
    // The names are already known to be equal, so testing one side is enough. When both are null
    // the sort-order records are ignored; the numeric and monetary checks below work the same way,
    // while charset and messages are compared regardless.
    if (a->sortorder_name != nullptr && first_word(a->sortorder) != first_word(b->sortorder)) return 0;
    if (!same_text(a->language_name, a->language_name_len, b->language_name, b->language_name_len)) return 0;
    if (first_word(a->messages) != first_word(b->messages)) return 0;
    if (!same_text(a->time_name, a->time_name_len, b->time_name, b->time_name_len)) return 0;
    if ((a->datetime == nullptr) != (b->datetime == nullptr)) return 0;
    if (a->datetime != nullptr && kel__dtloc_cmp(a->datetime, b->datetime) == 0) return 0;
    if (!same_text(a->numeric_name, a->numeric_name_len, b->numeric_name, b->numeric_name_len)) return 0;
    if (a->numeric_name != nullptr && first_word(a->numeric) != first_word(b->numeric)) return 0;
    if (!same_text(a->monetary_name, a->monetary_name_len, b->monetary_name, b->monetary_name_len)) return 0;
    if (a->monetary_name != nullptr && first_word(a->monetary) != first_word(b->monetary)) return 0;
    return 1;
}

// Contract in kel_dtloc.h.
KEL_API int32_t kel__intl_entry_unlink(kel_context *ctx, const kel_intl_entry *entry, kel_intl_entry **found) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(entry);
    KEL_REQUIRE_PTR(found);
    if (ctx == nullptr || entry == nullptr || found == nullptr) return KEL_TRACE(PV_FAIL);
    *found = nullptr;
    kel_intl_globals *g = ctx->intl_globals;
    KEL_REQUIRE_PTR(g);
    if (g == nullptr) return KEL_TRACE(PV_FAIL);
    kel_intl_entry *prev = nullptr;
    kel_intl_entry *e = g->cache;
    while (e != nullptr && kel__intl_entry_cmp(e, entry) == 0) {
        prev = e;
        e = e->next;
    }
    if (e == nullptr) return PV_SUCCEED;
    // The record is checked before anything moves: a failure loses nothing.
    if (e->datetime != nullptr && !chain_holds(g, e->datetime)) return KEL_TRACE(PV_FAIL);
    // The previous entry's record is the hint because keln_intl_set_dtfmt pushes an entry and its
    // record together, so neighbours in the cache are often neighbours in the chain. The result
    // needs no test, as the record was just found there.
    if (e->datetime != nullptr) chain_remove(g, e->datetime, prev != nullptr ? prev->datetime : nullptr);
    if (prev == nullptr)
        kel::intl::publish_cache_head(g, e->next);
    else
        prev->next = e->next;
    e->next = nullptr;
    *found = e;
    return PV_SUCCEED;
}

}  // extern "C"
