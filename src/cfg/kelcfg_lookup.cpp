// kelcfg_lookup.cpp - the values of a key in a section of a parsed copy:
// the key's own values in file order, then, include by include in file
// order, what the same look-up gives in the included section, depth first.
//
// A walk is a chain of levels from the copy's pool, one per section being
// searched; the caller holds the deepest one between calls.  A look-up holds
// the copy's mutex from start to end: the finds by name move the lists'
// cursors, and the levels come from the pool.  Walks over values and
// includes use cursors of their own.
//
// An include whose section is already on the chain of levels is skipped
// (a file may name a section twice and so make includes form a cycle), and
// a section that gave nothing during one call is not searched again in that
// call while what it owed that to is unchanged, so an absent key costs time
// linear in the sections.  What a section gives can depend on the chain
// above it: an include it skipped for a section above it may, on another
// path, be searched and give values.  Each level therefore records its
// anchor, the deepest level above it whose presence its search relied on
// (through a skipped include or a section passed over as empty); the chain
// is a stack, so while that level is on it, so is every level above it.  A
// section that gave nothing is passed over again only while its anchor
// level is on the chain; without an anchor, on any chain.  It would give
// nothing there either: more sections above can only skip more includes.

#include <cstring>

#include "cfg/kelcfg_records.h"
#include "kel_internal.h"

KEL_SOURCE_PATH("generic\\src\\kelcfg")

namespace {

enum : int32_t { kValues = 0, kIncludesFirst = 1, kIncludes = 2 };

constexpr int32_t kCopied = 1;
constexpr int32_t kTruncated = KEL_CFG_TRUNCATED;
constexpr int32_t kNoMore = KEL_CFG_NO_MORE;

struct Walk {
    keln_cfg_data *data;
    kel_context *ctx;
    const char *key;
    int32_t key_len;
    uint64_t gen;
};

void free_level(keln_cfg_data *data, keln_cfg_iter *level) {
    if (level->local == 0) kel__mm_free(data->pool, level);
}

void free_upwards(keln_cfg_data *data, keln_cfg_iter *level) {
    while (level != nullptr) {
        keln_cfg_iter *parent = level->parent;
        free_level(data, level);
        level = parent;
    }
}

void name_cut(const char *name, int32_t len, char (&out)[255]) {
    const size_t n = len < 254 ? size_t(len) : 254;
    if (n != 0) std::memcpy(out, name, n);
    out[n] = '\0';
}

// The section of that name (the later of two namesakes), or null: *rc is
// then 0 for an absent section and -1 for a failed find.
keln_cfg_section *find_section(keln_cfg_data *data, const char *name, int32_t len, int32_t *rc) {
    void *item = nullptr;
    *rc = 0;
    if (len == 0) return nullptr;
    const int32_t found = lm_list_op(data->sections, LM_FIND, const_cast<char *>(name), len, nullptr, &item);
    if (found == 1) return static_cast<keln_cfg_section *>(item);
    if (found != LM_NOT_FOUND) *rc = -1;
    return nullptr;
}

// A new level for `section`, placed on its key's first value when the
// section has the key.  Null with *rc 0 (no memory) or -1 (a failed find).
// A single look-up's root lives in `local`.
keln_cfg_iter *new_level(Walk &w, keln_cfg_section *section, keln_cfg_iter *parent, int32_t *rc,
                         keln_cfg_iter *local = nullptr) {
    void *mem = local;
    *rc = 0;
    if (mem == nullptr && kel__mm_alloc(w.data->pool, sizeof(keln_cfg_iter), &mem) != KEL_MM_OK) return nullptr;
    auto *level = static_cast<keln_cfg_iter *>(mem);
    *level = keln_cfg_iter{};
    level->local = local != nullptr ? 1 : 0;
    level->section = section;
    level->parent = parent;
    level->depth = parent != nullptr ? parent->depth + 1 : 0;
    level->anchor = -1;
    level->serial = ++w.data->level_serial;
    level->fresh = 1;
    level->phase = kIncludesFirst;
    void *item = nullptr;
    const int32_t found = w.key_len == 0 ? LM_NOT_FOUND
                                         : lm_list_op(section->entries, LM_FIND, const_cast<char *>(w.key),
                                                      w.key_len, nullptr, &item);
    if (found == 1) {
        level->entry = static_cast<keln_cfg_entry *>(item);
        item = nullptr;
        if (lm_list_op(level->entry->values, LM_FIRST, &level->value_cursor, 0, nullptr, &item) == 1 &&
            item != nullptr) {
            level->value = static_cast<keln_cfg_value *>(item);
            level->phase = kValues;
        }
    } else if (found != LM_NOT_FOUND) {
        free_level(w.data, level);
        *rc = -1;
        return nullptr;
    }
    return level;
}

// The level of `level`'s chain that searches `section`, or null.
keln_cfg_iter *searching(keln_cfg_iter *level, const keln_cfg_section *section) {
    while (level != nullptr && level->section != section) level = level->parent;
    return level;
}

// The level of `level`'s chain at `depth` (at most level->depth).
keln_cfg_iter *level_at(keln_cfg_iter *level, int32_t depth) {
    while (level->depth > depth) level = level->parent;
    return level;
}

// `level` relies on the levels down to `depth` staying on its chain; a
// level's own presence is no condition on what it gives.
void rely_on(keln_cfg_iter *level, int32_t depth) {
    const int32_t above = depth < level->depth ? depth : level->depth - 1;  // [-1, level->depth - 1]
    if (above > level->anchor) level->anchor = above;
}

// Whether `section`, searched from `level`, is known to give nothing in
// this look-up.
bool known_empty(const Walk &w, keln_cfg_iter *level, const keln_cfg_section *section) {
    if (section->empty_gen != w.gen) return false;
    if (section->empty_anchor < 0) return true;
    return section->empty_anchor <= level->depth &&
           level_at(level, section->empty_anchor)->serial == section->empty_serial;
}

int32_t copy_value(const keln_cfg_value *v, char *buf, int32_t buf_len, int32_t *full_len) {
    if (full_len != nullptr) *full_len = int32_t(v->len);
    if (uint32_t(buf_len) < v->len) {
        if (buf_len > 0) std::memcpy(buf, v->text, size_t(buf_len));
        return kTruncated;
    }
    if (v->len != 0) std::memcpy(buf, v->text, v->len);
    if (uint32_t(buf_len) > v->len) buf[v->len] = '\0';
    return kCopied;
}

// Moves `level` on to its next value, or past its values.
void next_value(keln_cfg_iter *level) {
    void *item = nullptr;
    if (level->phase == kValues && level->entry != nullptr &&
        lm_list_op(level->entry->values, LM_NEXT, &level->value_cursor, 0, nullptr, &item) == 1 &&
        item != nullptr) {
        level->value = static_cast<keln_cfg_value *>(item);
        return;
    }
    level->value = nullptr;
    if (level->phase == kValues) level->phase = kIncludesFirst;
}

// From `cur`, the level whose value comes next, or null when the walk is
// over (*rc -204) or failed (*rc 0).  Exhausted levels are freed on the way.
keln_cfg_iter *advance(Walk &w, keln_cfg_iter *cur, int32_t *rc) {
    for (;;) {
        if (cur->phase == kValues && cur->value != nullptr) return cur;
        // The includes of this level, from the first or after the current.
        void *item = nullptr;
        int32_t step;
        lm_list *includes = cur->section->includes;
        if (cur->phase != kIncludes) {
            cur->phase = kIncludes;
            step = includes != nullptr ? lm_list_op(includes, LM_FIRST, &cur->include_cursor, 0, nullptr, &item) : 0;
        } else {
            step = lm_list_op(includes, LM_NEXT, &cur->include_cursor, 0, nullptr, &item);
        }
        keln_cfg_iter *descend = nullptr;
        while (step == 1 && item != nullptr) {
            auto *inc = static_cast<keln_cfg_value *>(item);
            cur->include = inc;
            int32_t frc = 0;
            keln_cfg_section *s = find_section(w.data, inc->text, int32_t(inc->len), &frc);
            if (s == nullptr) {
                char cut[255];
                name_cut(inc->text, int32_t(inc->len), cut);
                kel__cfg_raise(w.ctx, frc < 0 ? KEL_CFG_E_LIST : KEL_CFG_E_NOSECTION, "keln_get_cfg",
                               frc < 0 ? nullptr : cut);
            } else if (keln_cfg_iter *holder = searching(cur, s)) {
                if (holder != cur) rely_on(cur, holder->depth);
            } else if (known_empty(w, cur, s)) {
                if (s->empty_anchor >= 0) rely_on(cur, s->empty_anchor);
            } else {
                int32_t lrc = 0;
                descend = new_level(w, s, cur, &lrc);
                if (descend == nullptr) {
                    kel__cfg_raise(w.ctx, lrc < 0 ? KEL_CFG_E_LIST : KEL_CFG_E_NOMEM,
                                   lrc < 0 ? "keln_get_cfg" : "keln_init_cfg");
                    free_upwards(w.data, cur);
                    *rc = 0;
                    return nullptr;
                }
                break;
            }
            item = nullptr;
            step = lm_list_op(includes, LM_NEXT, &cur->include_cursor, 0, nullptr, &item);
        }
        if (descend != nullptr) {
            cur->child = descend;
            cur = descend;
            continue;
        }
        // Exhausted: a section searched from its start in this call gave
        // nothing, and gives nothing again while its anchor is on the chain.
        keln_cfg_iter *parent = cur->parent;
        if (cur->fresh) {
            keln_cfg_section *section = cur->section;
            section->empty_gen = w.gen;
            section->empty_anchor = cur->anchor;
            section->empty_serial = cur->anchor >= 0 ? level_at(cur, cur->anchor)->serial : 0;
        }
        if (parent != nullptr && cur->anchor >= 0) rely_on(parent, cur->anchor);
        free_level(w.data, cur);
        if (parent == nullptr) {
            *rc = kNoMore;
            return nullptr;
        }
        parent->child = nullptr;
        cur = parent;
    }
}

int32_t measured(const char *text, int32_t len) {
    if (len == KEL_NULLTERM) {
        const size_t n = std::strlen(text);
        return n > size_t(INT32_MAX) ? -1 : int32_t(n);
    }
    return len;
}

}  // namespace

KEL_API int32_t keln_get_cfg(keln_cfg *cfg, const char *section, int32_t section_len, const char *key,
                             int32_t key_len, keln_cfg_iter **iter, char *buf, int32_t buf_len,
                             int32_t *full_len) {
    KEL_EXPECT_PTR(cfg, 0);
    KEL_EXPECT_PTR(buf, 0);
    kel_context *ctx = cfg->ctx;
    keln_cfg_data *data = kel__cfg_enter_data(cfg);
    if (data == nullptr) {
        // Detached by a forced drop of another handle: the walk's levels
        // went with the copy.
        kel__cfg_raise(ctx, KEL_CFG_E_DETACHED, "keln_get_cfg");
        if (iter != nullptr) *iter = nullptr;
        return KEL_TRACE(0);
    }
    int32_t rc = 0;
    keln_cfg_iter stack_root;
    keln_cfg_iter *cur = iter != nullptr ? *iter : nullptr;
    Walk w{data, ctx, key, 0, ++data->lookup_gen};
    if (cur == nullptr) {
        section_len = section != nullptr ? measured(section, section_len) : -1;
        w.key_len = key != nullptr ? measured(key, key_len) : -1;
        if (section_len < 0 || w.key_len < 0 || buf_len < 0) {
            keln_release_mutex(data->mutex);
            return KEL_TRACE(0);
        }
        int32_t frc = 0;
        keln_cfg_section *s = find_section(data, section, section_len, &frc);
        if (s == nullptr) {
            if (frc < 0) {
                kel__cfg_raise(ctx, KEL_CFG_E_LIST, "keln_get_cfg");
            } else if (section_len > 0) {
                char cut[255];
                name_cut(section, section_len, cut);
                kel__cfg_raise(ctx, KEL_CFG_E_NOSECTION, "keln_get_cfg", cut);
            }
            keln_release_mutex(data->mutex);
            return KEL_TRACE(0);
        }
        int32_t lrc = 0;
        cur = new_level(w, s, nullptr, &lrc, iter == nullptr ? &stack_root : nullptr);
        if (cur == nullptr) {
            kel__cfg_raise(ctx, lrc < 0 ? KEL_CFG_E_LIST : KEL_CFG_E_NOMEM,
                           lrc < 0 ? "keln_get_cfg" : "keln_init_cfg");
            keln_release_mutex(data->mutex);
            return KEL_TRACE(0);
        }
    } else {
        if (buf_len < 0) {
            keln_release_mutex(data->mutex);
            return KEL_TRACE(0);
        }
        w.key_len = key != nullptr ? measured(key, key_len) : 0;
        for (keln_cfg_iter *l = cur; l != nullptr; l = l->parent) l->fresh = 0;
        next_value(cur);
    }
    cur = advance(w, cur, &rc);
    if (cur != nullptr) rc = copy_value(cur->value, buf, buf_len, full_len);
    if (iter != nullptr) {
        *iter = cur;
    } else {
        free_upwards(data, cur);
    }
    keln_release_mutex(data->mutex);
    return KEL_TRACE(rc);
}

KEL_API int32_t keln_nextdrop_cfg(keln_cfg *cfg, keln_cfg_iter *iter) {
    KEL_EXPECT_PTR(cfg, 0);
    if (iter == nullptr) return KEL_TRACE(1);
    keln_cfg_data *data = kel__cfg_enter_data(cfg);
    if (data == nullptr) return KEL_TRACE(1);  // the levels went with the copy
    keln_cfg_iter *level = iter;
    while (level->parent != nullptr) level = level->parent;
    while (level != nullptr) {
        keln_cfg_iter *child = level->child;
        free_level(data, level);
        level = child;
    }
    keln_release_mutex(data->mutex);
    return KEL_TRACE(1);
}
