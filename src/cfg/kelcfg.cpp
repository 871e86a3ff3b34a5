// kelcfg.cpp - the configuration reader's parsed copies: making a copy
// (its pool, lock and section list), dropping a copy, a section or an
// entry, the pool's callbacks, and the raising of the reader's reports
// through the context's client-message callback.
//
// A parsed copy's pool is a kel_mm built in a keln_malloc block, taking its
// regions from keln_malloc and locked by the copy's own mutex.  Its lists
// live in a list-manager context named by the file name, whose records are
// cut from large blocks of the copy (a parse makes a list and its records
// for every entry: an allocation each would cost more than the parse).  A
// record given back stays in its block: the lists of a section dropped for
// a syntax error keep their bytes until the copy goes.  Dropping the pool
// and those blocks frees the copy at once; no list is visited.

#include <atomic>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

#include "cfg/kelcfg_records.h"
#include "kel_internal.h"
#include "kel_msg.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kelcfg")

static_assert(offsetof(kel_appglobal, usage) == 0);
static_assert(offsetof(kel_appglobal, refcount) == 16);
static_assert(offsetof(kel_appglobal, caller_value) == 24);
static_assert(offsetof(kel_appglobal, mutex) == 32);
static_assert(offsetof(kel_appglobal, first_file) == 40);
static_assert(sizeof(kel_appglobal) == 48);

namespace {

std::atomic<kel_cfg_report_sink> g_sink{nullptr};

constexpr int32_t kListVersion = 1100;
// A region of exactly fifteen pages of the pool's size classes: a page of
// 4096 bytes takes 4120 of a region (its page word, its direct-block link
// and its chunk header), a region 24 for its header.  Filled to the last
// byte, a region leaves the pool's list of regions with room, so that a new
// page never walks past regions that cannot hold it (with a tail left over,
// every region stays on that list and each page costs a walk of them all).
// Below glibc's 64 KiB consolidation threshold.
constexpr uint32_t kPoolPageBytes = 4096 + 8 + 8 + 8;
constexpr uint32_t kPoolRegionBytes = 24 + 15 * kPoolPageBytes;

// Blocks of the list-manager memory: the first small (most files are
// short), each next one twice the last, up to a size below glibc's mmap
// threshold.
constexpr size_t kFirstListBlock = 4096;
constexpr size_t kLargestListBlock = 96 * 1024;
// Past kMappedAfter bytes of blocks (a large file: a parse takes some 360
// bytes of list memory per entry, so some 45,000 entries), blocks are
// mappings of their own of kMappedBlock bytes with huge pages asked for: a
// fresh 4 KiB page costs a fault, and a parse of a large file would fault
// in every page of its copy at each load, since the heap gives the pages
// of a dropped copy back.  Smaller copies stay on the heap, which keeps
// their pages for the next one and wastes nothing on a block's unused end.
// The mappings are the copy's alone and go when it is dropped; where no
// mapping is made the heap serves.
constexpr size_t kMappedAfter = size_t(16) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedBlock = 2 * kHugePage;
// The list manager's records hold nothing wider than a pointer; its name
// copies are bytes.  Eight-byte cuts save a parse 16 bytes per entry over
// malloc's alignment.
constexpr size_t kListAlign = alignof(void *);
static_assert(alignof(lm_ctx) <= kListAlign && alignof(lm_list) <= kListAlign && alignof(lm_node) <= kListAlign &&
              alignof(lm_chain) <= kListAlign && alignof(lm_buckets) <= kListAlign && alignof(lm_slots) <= kListAlign);

}  // namespace

struct cfg__list_block {
    cfg__list_block *next;  // the older block
    size_t size;            // bytes of the block, this header included
    size_t mapped;          // bytes of its own mapping, or 0 for a heap block
};

namespace {

size_t round_up(size_t n, size_t to) { return (n + to - 1) & ~(to - 1); }

// A mapping of at least `bytes` (a multiple of the huge page) whose huge
// pages are asked for; null when the system refuses it.
void *map_block(size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Only the whole huge pages inside the mapping can be huge.
    const uintptr_t lo = round_up(reinterpret_cast<uintptr_t>(p), kHugePage);
    const uintptr_t hi = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t(kHugePage - 1);
    if (hi > lo) (void)madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
    return p;
}

// The list manager's allocate callback: the next `size` bytes of the newest
// block, or of a new block when it has no room.
void *list_alloc(void *arg, size_t size) {
    auto *data = static_cast<keln_cfg_data *>(arg);
    size = round_up(size == 0 ? 1 : size, kListAlign);
    if (size > data->list_room) {
        const size_t header = round_up(sizeof(cfg__list_block), kListAlign);
        if (size > SIZE_MAX / 2 - header) return nullptr;
        size_t bytes = data->list_blocks == nullptr ? kFirstListBlock : data->list_blocks->size * 2;
        if (bytes > kLargestListBlock) bytes = kLargestListBlock;
        if (bytes < header + size) bytes = header + size;
        cfg__list_block *block = nullptr;
        size_t mapped = 0;
        if (data->list_total >= kMappedAfter) {
            mapped = round_up(bytes > kMappedBlock ? bytes : kMappedBlock, kHugePage);
            block = static_cast<cfg__list_block *>(map_block(mapped));
            if (block == nullptr) mapped = 0;
            else bytes = mapped;
        }
        if (block == nullptr) block = static_cast<cfg__list_block *>(keln_malloc(bytes));
        if (block == nullptr) return nullptr;
        data->list_total += bytes;
        block->next = data->list_blocks;
        block->size = bytes;
        block->mapped = mapped;
        data->list_blocks = block;
        data->list_next = reinterpret_cast<unsigned char *>(block) + header;
        data->list_room = bytes - header;
    }
    void *out = data->list_next;
    data->list_next += size;
    data->list_room -= size;
    return out;
}

// The list manager's free callback: the record stays in its block, which
// goes when the copy is dropped.
void list_free(void *, void *) {}

void drop_list_blocks(keln_cfg_data *data) {
    for (cfg__list_block *b = data->list_blocks; b != nullptr;) {
        cfg__list_block *next = b->next;
        if (b->mapped != 0) munmap(b, b->mapped);
        else keln_free(b);
        b = next;
    }
    data->list_blocks = nullptr;
    data->list_total = 0;
    data->list_next = nullptr;
    data->list_room = 0;
}

}  // namespace

namespace {

// Shows the report to the tap, then hands it to the context's callback.
void raise_report(kel_context *ctx, uint32_t number, const kel_errparams &ep, const char *const *texts,
                  int32_t count) {
    const kel_cfg_report_sink sink = g_sink.load(std::memory_order_acquire);
    if (sink != nullptr) sink(ctx, number, texts, count);
    if (ctx == nullptr || ctx->client_msg_fn == nullptr) return;
    (void)kel__err_raise_callback(ctx, number, &ep);
}

}  // namespace

void kel__cfg_raise(kel_context *ctx, uint32_t number, const char *routine, const char *text) {
    KEL_REQUIRE_PTR(routine);
    if (routine == nullptr) return;
    kel_errparams ep;
    if (text != nullptr) kel_ep_ss(&ep, routine, text);
    else kel_ep_s(&ep, routine);
    const char *texts[2] = {routine, text};
    raise_report(ctx, number, ep, texts, text != nullptr ? 2 : 1);
}

void kel__cfg_raise_syntax(kel_context *ctx, const char *file, const uint32_t *line, const char *token) {
    KEL_REQUIRE(file != nullptr && line != nullptr && token != nullptr);
    if (file == nullptr || line == nullptr || token == nullptr) return;
    kel_errparams ep;
    // The signed type of the same width may read the count (the builders
    // keep integers by address and read them when the text is built).
    kel_ep_sds(&ep, file, reinterpret_cast<const int32_t *>(line), token);
    char decimal[16];
    intl_snprintf(decimal, sizeof decimal, "%" PRIu32, *line);
    const char *texts[3] = {file, decimal, token};
    raise_report(ctx, KEL_CFG_E_SYNTAX, ep, texts, 3);
}

kel_cfg_report_sink kel__cfg_set_report_sink(kel_cfg_report_sink sink) {
    return g_sink.exchange(sink, std::memory_order_acq_rel);
}

int32_t kel__cfg_lock(kel_mm *, void *mutex) {
    return mutex != nullptr ? keln_take_mutex(static_cast<keln_mutex>(mutex)) : 1;
}

int32_t kel__cfg_unlock(kel_mm *, void *mutex) {
    return mutex != nullptr ? keln_release_mutex(static_cast<keln_mutex>(mutex)) : 1;
}

void *kel__cfg_pool_alloc(kel_mm *, void *, uint32_t size) { return keln_malloc(size); }

void kel__cfg_pool_free(kel_mm *, void *, void *block) { keln_free(block); }

int32_t kel__cfg_data_create(kel_context *ctx, const char *name, uint32_t name_len, keln_cfg_data **out) {
    KEL_REQUIRE_PTR(out);
    KEL_REQUIRE(name != nullptr || name_len == 0);
    if (out == nullptr || (name == nullptr && name_len != 0)) return 0;
    auto *data = static_cast<keln_cfg_data *>(keln_malloc(sizeof(keln_cfg_data)));
    if (data == nullptr) {
        kel__cfg_raise(ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return 0;
    }
    *data = keln_cfg_data{};
    uint32_t built = 0;
    kel__mm_props(nullptr, KEL_MM_GET, KEL_MM_P_BUILTSIZE, &built, 0, nullptr);
    bool ok = keln_create_mutex(&data->mutex) == 1;
    if (ok) ok = (data->pool_block = keln_malloc(built)) != nullptr;
    if (ok) {
        data->pool = static_cast<kel_mm *>(data->pool_block);
        ok = kel__mm_create_in_buffer(nullptr, 0, &data->pool) == KEL_MM_OK;
        if (!ok) data->pool = nullptr;
    }
    if (ok) {
        kel_mm *mm = data->pool;
        kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_LOCKARG, data->mutex, 0, nullptr);
        kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_RELEASELOCK, kel_mm_fn(&kel__cfg_unlock), 0, nullptr);
        kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_TAKELOCK, kel_mm_fn(&kel__cfg_lock), 0, nullptr);
        kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_ALLOC, kel_mm_fn(&kel__cfg_pool_alloc), 0, nullptr);
        kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_FREE, kel_mm_fn(&kel__cfg_pool_free), 0, nullptr);
        // A parse takes many pages: regions of fifteen pages keep the number
        // of regions (and of their allocations and frees) small.
        kel__mm_props(mm, KEL_MM_SET, KEL_MM_P_REGIONSIZE, kel_mm_value(kPoolRegionBytes), 0, nullptr);
        void *text = nullptr;
        ok = kel__mm_alloc(mm, name_len + 1, &text) == KEL_MM_OK;
        if (ok) {
            if (name_len != 0) std::memcpy(text, name, name_len);
            data->name = static_cast<char *>(text);
            data->name_len = name_len;
        }
    }
    if (ok) ok = lm_initlm_ex(kListVersion, data->name, int32_t(name_len), &data->lm, list_alloc, list_free, data) == 1;
    if (ok) ok = lm_list_alloc(data->lm, LM_HASH_CHAINED, "sections", KEL_NULLTERM, &data->sections) == 1;
    if (!ok) {
        kel__cfg_raise(ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        kel__cfg_drop_data(data);
        return 0;
    }
    *out = data;
    return 1;
}

void kel__cfg_drop_data(keln_cfg_data *data) {
    if (data == nullptr) return;
    // The list-manager context and all its lists are records in the list
    // blocks, holding only pointers into the pool: both go whole.
    if (data->pool != nullptr) kel__mm_drop(data->pool, KEL_MM_DROP_FORCED);
    data->lm = nullptr;
    data->sections = nullptr;
    drop_list_blocks(data);
    keln_free(data->pool_block);
    if (data->mutex != nullptr) keln_delete_mutex(data->mutex);
    keln_free(data);
}

void kel__cfg_drop_entry(keln_cfg_data *data, keln_cfg_entry *entry) {
    if (entry == nullptr) return;
    if (entry->values != nullptr) {
        lm_node *cursor = nullptr;
        void *item = nullptr;
        int32_t rc = lm_list_op(entry->values, LM_FIRST, &cursor, 0, nullptr, &item);
        const void *first = kel__cfg_first_value(entry);
        while (rc == 1 && item != nullptr) {
            if (item != first) kel__mm_free(data->pool, item);   // a later value, with its text
            item = nullptr;
            rc = lm_list_op(entry->values, LM_NEXT, &cursor, 0, nullptr, &item);
        }
        lm_list_drop(entry->values, LM_DROP_FORCE);
    }
    // The entry's block, with its key and first value, is list memory: it
    // stays until the copy is dropped.
}

void kel__cfg_drop_section(keln_cfg_data *data, keln_cfg_section *section) {
    if (section == nullptr) return;
    for (keln_cfg_entry *e = section->first_entry; e != nullptr;) {
        keln_cfg_entry *next = e->next_in_section;
        kel__cfg_drop_entry(data, e);
        e = next;
    }
    section->first_entry = nullptr;
    if (section->entries != nullptr) lm_list_drop(section->entries, LM_DROP_FORCE);
    if (section->includes != nullptr) {
        lm_node *cursor = nullptr;
        void *item = nullptr;
        int32_t rc = lm_list_op(section->includes, LM_FIRST, &cursor, 0, nullptr, &item);
        while (rc == 1 && item != nullptr) {
            kel__mm_free(data->pool, item);   // the value with its text
            item = nullptr;
            rc = lm_list_op(section->includes, LM_NEXT, &cursor, 0, nullptr, &item);
        }
        lm_list_drop(section->includes, LM_DROP_FORCE);
    }
    if (section->name != nullptr) kel__mm_free(data->pool, section->name);
    kel__mm_free(data->pool, section);
}
