// lminit.cpp - list-manager contexts: creation and ending, the context
// properties, and the module's copy utilities.
//
// A context (lm_ctx) owns a copy of its name, a shared state record
// (lm_ctx_state: the defaults for new lists, the version, the number of
// lists and the current list) and the chain of its lists, newest first.
// Every block of the context comes from its allocate callback and goes back
// through its free callback, both called with the one callback argument.
//
// Invariants of a ready context: state LM_READY, a shared state LM_READY,
// list_count equal to the length of the chain, and current_list null or a
// list of the chain whose name copy current_name points to.  A record given
// back is first zeroed with the state LM_FREED, and a name copy is zeroed,
// so that a stale handle is caught by the state checks.
//
// Version numbers start at 1100.  Name lengths are signed 32-bit;
// KEL_NULLTERM measures the name and keeps its NUL in the copy.

#include "lm_internal.h"

#include "kel_ctype.h"
#include "tbxintl.h"

#include <cstring>

KEL_SOURCE_PATH("generic\\src\\lminit")

// Callers pass these records by pointer and other libraries of the family
// walk them; pin the fields they read.
static_assert(offsetof(lm_ctx, state) == 0 && offsetof(lm_ctx_state, state) == 0);
static_assert(offsetof(lm_list, state) == 0 && offsetof(lm_list_info, state) == 0);
static_assert(offsetof(lm_node, state) == 0 && offsetof(lm_node, key) == 8 &&
              offsetof(lm_node, key_len) == 16 && offsetof(lm_node, key_hash) == 20 &&
              offsetof(lm_node, data) == 24 &&
              offsetof(lm_node, prev) == 32 && offsetof(lm_node, next) == 40 && sizeof(lm_node) == 48);
static_assert(sizeof(lm_ctx) == 64 && sizeof(lm_ctx_state) == 40);
static_assert(sizeof(lm_list) == 80 && sizeof(lm_list_info) == 64);

namespace {

int32_t init_context(int32_t version, const char *name, int32_t name_len, lm_ctx **out_ctx,
                     lm_alloc_fn alloc_fn, lm_free_fn free_fn, void *cb_arg);
int32_t drop_all_lists(lm_ctx *ctx);
void release_context(lm_ctx *ctx);
int32_t default_property(lm_ctx_state *st, int32_t action, int32_t prop, void *buffer, int32_t *out_len);
int32_t current_name_property(lm_ctx *ctx, int32_t action, void *buffer, int32_t len, int32_t *out_len);

}  // namespace

KEL_API void *lm__default_alloc(void *, size_t size_bytes) { return keln_malloc(size_bytes); }
KEL_API void lm__default_free(void *, void *block) { keln_free(block); }

extern "C" {

// Contract in kel_list.h.  Not thread-safe on one out_ctx.
KEL_API int32_t lm_initlm_ex(int32_t version, const char *name, int32_t name_len, lm_ctx **out_ctx,
                             lm_alloc_fn alloc_fn, lm_free_fn free_fn, void *cb_arg) {
    KEL_EXPECT_PTR(out_ctx, PV_FAIL);
    KEL_EXPECT_PTR(alloc_fn, PV_FAIL);
    KEL_EXPECT_PTR(free_fn, PV_FAIL);
    KEL_EXPECT(version >= kel::lm::kMinVersion, PV_FAIL);
    return KEL_TRACE(init_context(version, name, name_len, out_ctx, alloc_fn, free_fn, cb_arg));
}

// Contract in kel_list.h.
KEL_API int32_t lm_initlm(int32_t version, const char *name, int32_t name_len, lm_ctx **out_ctx) {
    return KEL_TRACE(lm_initlm_ex(version, name, name_len, out_ctx, lm__default_alloc, lm__default_free, nullptr));
}

// Contract in kel_list.h.
KEL_API int32_t lm_exit(lm_ctx *ctx, int32_t option) {
    using kel::lm::live;
    if (ctx == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_EXPECT(live(ctx) && live(ctx->shared), PV_FAIL);
    if (option == KEL_UNUSED) {
        if (ctx->lists != nullptr) return KEL_TRACE(PV_FAIL);
    } else if (option != LM_EXIT_FORCE) {
        kel_bomb(kSourcePath, __LINE__);  // an unknown option then forces the exit
    }
    const int32_t rc = drop_all_lists(ctx);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    KEL_EXPECT(ctx->shared->list_count == 0, PV_FAIL);
    release_context(ctx);
    return KEL_TRACE(PV_SUCCEED);
}

// Contract in kel_list.h.
KEL_API int32_t lm_property(lm_ctx *ctx, int32_t action, int32_t prop, void *buffer, int32_t len,
                            int32_t *out_len) {
    using kel::lm::live;
    if (ctx == nullptr) return KEL_TRACE(PV_FAIL);
    KEL_EXPECT(live(ctx) && live(ctx->shared), PV_FAIL);
    if (out_len != nullptr) *out_len = 0;
    lm_ctx_state *st = ctx->shared;
    switch (prop) {
        case LM_PROP_LIST_TYPE:
        case LM_PROP_TABLE_SIZE:
        case LM_PROP_PREFILL:
            return KEL_TRACE(default_property(st, action, prop, buffer, out_len));
        case LM_PROP_VERSION:
        case LM_PROP_LIST_COUNT:
            KEL_EXPECT(action == LM_GET && len == KEL_UNUSED, PV_FAIL);
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            kel::lm::put_word(buffer, out_len,
                     static_cast<uint32_t>(prop == LM_PROP_VERSION ? st->version : st->list_count));
            return KEL_TRACE(PV_SUCCEED);
        case LM_PROP_CURRENT_LIST:
            KEL_EXPECT(live(st->current_list), PV_FAIL);
            KEL_EXPECT(action == LM_GET && len == KEL_UNUSED, PV_FAIL);
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            kel::lm::put_pointer(buffer, out_len, st->current_list);
            return KEL_TRACE(PV_SUCCEED);
        case LM_PROP_CURRENT_NAME:
            return KEL_TRACE(current_name_property(ctx, action, buffer, len, out_len));
        default:
            KEL_UNREACHED(PV_FAIL);
    }
}

}  // extern "C"

// --- copy utilities ----------------------------------------------------------

bool lm__measure(const char *text, int32_t len, bool with_nul, int32_t *out_len) {
    if (len == KEL_NULLTERM) {
        if (text == nullptr) return false;
        const size_t measured = std::strlen(text) + (with_nul ? 1 : 0);
        if (measured > size_t(INT32_MAX)) return false;
        *out_len = int32_t(measured);
        return true;
    }
    if (len < 0 || (len > 0 && text == nullptr)) return false;
    *out_len = len;
    return true;
}

KEL_API int32_t lm__copy_out(const void *value, int32_t len, int32_t terminate, void *buffer, int32_t buf_len,
                     int32_t *out_needed) {
    KEL_EXPECT_PTR(buffer, PV_FAIL);
    KEL_EXPECT(buf_len >= 0 && len >= 0 && (terminate == 0 || terminate == 1), PV_FAIL);
    const int32_t value_len = value == nullptr ? 0 : len;
    KEL_EXPECT(value_len <= INT32_MAX - terminate, PV_FAIL);
    const int32_t needed = value_len + terminate;
    if (needed <= buf_len) {
        if (value_len > 0) std::memcpy(buffer, value, size_t(value_len));
        if (terminate == 1) static_cast<char *>(buffer)[value_len] = '\0';
    }
    if (out_needed != nullptr) *out_needed = needed;
    return KEL_TRACE(PV_SUCCEED);
}

KEL_API int32_t lm__copy_len(const void *value, int32_t len, int32_t terminate, int32_t *out_len,
                             int32_t *out_needed) {
    if (out_len == nullptr || out_needed == nullptr) {
        kel_raise_invalid_null_pointer(kSourcePath, __LINE__);
        return KEL_TRACE(PV_FAIL);
    }
    *out_len = 0;
    *out_needed = 0;
    size_t n = 0;
    if (value != nullptr) n = len == KEL_NULLTERM ? std::strlen(static_cast<const char *>(value)) : size_t(len);
    if ((terminate != 0 && terminate != 1) || (value != nullptr && len < 0 && len != KEL_NULLTERM) ||
        n > size_t(INT32_MAX - terminate)) {
        kel_bomb(kSourcePath, __LINE__);
        return KEL_TRACE(PV_FAIL);
    }
    *out_len = int32_t(n);
    *out_needed = int32_t(n) + terminate;
    return KEL_TRACE(PV_SUCCEED);
}

KEL_API int32_t lm__copy_new(const void *value, int32_t len, int32_t terminate, char **out_copy,
                             int32_t *out_len) {
    if (out_copy == nullptr || out_len == nullptr) {
        kel_raise_invalid_null_pointer(kSourcePath, __LINE__);
        return KEL_TRACE(PV_FAIL);
    }
    *out_copy = nullptr;
    *out_len = 0;
    int32_t value_len = 0;
    int32_t needed = 0;
    const int32_t rc = lm__copy_len(value, len, terminate, &value_len, &needed);
    if (rc != PV_SUCCEED) return KEL_TRACE(rc);
    if (value_len == 0) return KEL_TRACE(PV_SUCCEED);
    auto *copy = static_cast<char *>(keln_malloc(size_t(needed)));
    if (copy == nullptr) return KEL_TRACE(PV_MEM_ERROR);
    std::memcpy(copy, value, size_t(value_len));
    if (terminate == 1) copy[value_len] = '\0';
    *out_copy = copy;
    *out_len = value_len;
    return KEL_TRACE(PV_SUCCEED);
}

KEL_API int32_t lm__copy_replace(const void *value, int32_t len, int32_t terminate, char **inout_copy,
                                 int32_t *out_len) {
    if (inout_copy == nullptr || out_len == nullptr) {
        kel_raise_invalid_null_pointer(kSourcePath, __LINE__);
        return KEL_TRACE(PV_FAIL);
    }
    char *fresh = nullptr;
    int32_t fresh_len = 0;
    const int32_t rc = lm__copy_new(value, len, terminate, &fresh, &fresh_len);
    if (rc == PV_FAIL) return KEL_TRACE(rc);
    keln_free(*inout_copy);
    *inout_copy = fresh;
    *out_len = fresh_len;
    return KEL_TRACE(rc);
}

// End of public API. Implementation details follow.

namespace {

// Gives a context record back as it is (the failure paths of creation).
void give_back(lm_free_fn free_fn, void *cb_arg, void *block) {
    if (block != nullptr) free_fn(cb_arg, block);
}

int32_t init_context(int32_t version, const char *name, int32_t name_len, lm_ctx **out_ctx,
                     lm_alloc_fn alloc_fn, lm_free_fn free_fn, void *cb_arg) {
    int32_t copy_len = 0;
    KEL_EXPECT(lm__measure(name, name_len, true, &copy_len), PV_FAIL);
    *out_ctx = nullptr;

    auto *ctx = static_cast<lm_ctx *>(alloc_fn(cb_arg, sizeof(lm_ctx)));
    if (ctx == nullptr) return PV_MEM_ERROR;
    *ctx = lm_ctx{};
    ctx->state = LM_NEW;
    ctx->alloc_fn = alloc_fn;
    ctx->free_fn = free_fn;
    ctx->cb_arg = cb_arg;

    auto *st = static_cast<lm_ctx_state *>(alloc_fn(cb_arg, sizeof(lm_ctx_state)));
    if (st == nullptr) {
        *ctx = lm_ctx{};
        ctx->state = LM_FREED;
        give_back(free_fn, cb_arg, ctx);
        return PV_MEM_ERROR;
    }
    *st = lm_ctx_state{};
    st->state = LM_NEW;
    ctx->shared = st;

    char *copy = nullptr;
    if (copy_len > 0) {
        copy = static_cast<char *>(alloc_fn(cb_arg, size_t(copy_len)));
        if (copy == nullptr) {
            // Nothing of a context that cannot hold its name is kept.
            give_back(free_fn, cb_arg, st);
            give_back(free_fn, cb_arg, ctx);
            return PV_MEM_ERROR;
        }
        // A measured name's copy ends with the NUL that strlen stopped at.
        std::memcpy(copy, name, size_t(copy_len));
    }
    ctx->name = copy;
    ctx->name_len = copy_len;
    ctx->name_check = 0;
    ctx->lists = nullptr;
    ctx->state = LM_READY;

    st->default_type = kel::lm::kDefaultType;
    st->default_table_size = kel::lm::kDefaultTableSize;
    st->default_prefill = kel::lm::kDefaultPrefill;
    st->version = version;
    st->list_count = 0;
    st->current_name = nullptr;
    st->current_list = nullptr;
    st->state = LM_READY;

    *out_ctx = ctx;
    return PV_SUCCEED;
}

int32_t drop_all_lists(lm_ctx *ctx) {
    lm_list *list = ctx->lists;
    while (list != nullptr) {
        lm_list *next = list->next_list;  // the drop releases the handle
        const int32_t rc = lm_list_drop(list, LM_DROP_FORCE);
        if (rc != PV_SUCCEED) return rc;
        list = next;
    }
    ctx->lists = nullptr;
    return PV_SUCCEED;
}

void release_context(lm_ctx *ctx) {
    const lm_free_fn free_fn = ctx->free_fn;
    void *const cb_arg = ctx->cb_arg;
    if (ctx->name != nullptr) {
        kel_secure_memset(ctx->name, 0, uint64_t(ctx->name_len));
        free_fn(cb_arg, ctx->name);
    }
    lm_ctx_state *st = ctx->shared;
    *st = lm_ctx_state{};
    st->state = LM_FREED;
    free_fn(cb_arg, st);
    *ctx = lm_ctx{};
    ctx->state = LM_FREED;
    free_fn(cb_arg, ctx);
}

// Properties 1 to 3: the defaults of new lists.
int32_t default_property(lm_ctx_state *st, int32_t action, int32_t prop, void *buffer, int32_t *out_len) {
    uint32_t *field = nullptr;
    uint32_t initial = 0;
    uint32_t prefill_word = static_cast<uint32_t>(st->default_prefill);
    switch (prop) {
        case LM_PROP_LIST_TYPE: field = &st->default_type; initial = kel::lm::kDefaultType; break;
        case LM_PROP_TABLE_SIZE: field = &st->default_table_size; initial = kel::lm::kDefaultTableSize; break;
        default: field = &prefill_word; initial = static_cast<uint32_t>(kel::lm::kDefaultPrefill); break;
    }
    switch (action) {
        case LM_GET:
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            kel::lm::put_word(buffer, out_len, *field);
            return PV_SUCCEED;
        case LM_SET:
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            std::memcpy(field, buffer, sizeof *field);
            break;
        case LM_CLEAR:
            *field = initial;
            break;
        default:
            KEL_UNREACHED(PV_FAIL);
    }
    if (prop == LM_PROP_PREFILL) st->default_prefill = static_cast<int32_t>(prefill_word);
    return PV_SUCCEED;
}

void make_current(lm_ctx_state *st, lm_list *list) {
    st->current_list = list;
    st->current_name = list != nullptr ? list->info->name : nullptr;
}

// Property 6: the current list by name.
int32_t current_name_property(lm_ctx *ctx, int32_t action, void *buffer, int32_t len, int32_t *out_len) {
    using kel::lm::live;
    lm_ctx_state *st = ctx->shared;
    KEL_EXPECT(live(st->current_list) && live(st->current_list->info), PV_FAIL);
    switch (action) {
        case LM_GET:
            return lm__copy_out(st->current_name, st->current_list->info->name_len, 1, buffer, len, out_len);
        case LM_SET: {
            KEL_EXPECT_PTR(buffer, PV_FAIL);
            int32_t want = 0;
            KEL_EXPECT(len != 0 && lm__measure(static_cast<const char *>(buffer), len, false, &want), PV_FAIL);
            for (lm_list *l = ctx->lists; l != nullptr; l = l->next_list) {
                const lm_list_info *info = l->info;
                if (info->name_len >= want && want > 0 && std::memcmp(info->name, buffer, size_t(want)) == 0) {
                    make_current(st, l);
                    return PV_SUCCEED;
                }
            }
            return PV_FAIL;
        }
        case LM_CLEAR:
            make_current(st, ctx->lists);
            return PV_SUCCEED;
        default:
            KEL_UNREACHED(PV_FAIL);
    }
}

}  // namespace
