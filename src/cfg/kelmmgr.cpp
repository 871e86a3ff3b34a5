// kelmmgr.cpp - the region memory manager.
//
// Representation.  A region starts with its header (size, kind 1 obtained
// through the allocate callback or 2 caller memory, next region, first free
// chunk: 24 bytes), then chunks.  A chunk is an 8-byte header (body size in
// bytes, a multiple of 8) and its body, which is what first fit hands out; a
// fresh region of S bytes is one free chunk with a body of S - 32.  A free
// chunk keeps the next free chunk of its region in the first 8 bytes of its
// body; the free chunks of a region are in address order and never adjacent.
// A split leaves a second free chunk only when its body can hold that link.
//
// A direct block is a chunk whose body starts with the link to the next
// direct block of its manager; what is handed out starts 8 bytes later.
//
// Strategy 2236 (size classes).  A block of class c is 2^(c+4) bytes: an
// 8-byte header (a word: class in bits 0 to 3, page tag in bits 4 to 20,
// KFree while free, or KBig with the requested size for a large request
// served by a direct block; then the block's offset in its page) and the
// usable part.  A page is a direct block of 2^(L+4) + 8 bytes: an 8-byte
// page word, then the blocks.  A free block keeps next and previous links
// of its class list after its header.  The buddy of a block at offset o of
// size s lies at o ^ s; two buddies merge when their header words are equal
// (same page, same class, both free).  A free is one push; merging runs
// only when a class list is empty and no larger block can be split.
//
// Strategy 2237 (arena): blocks with a 40-byte header (size, next, a pointer
// to the cursor, bytes left, next free address), served front to back;
// single frees are refused; the drop releases everything.
//
// Strategy 2238 (cells): cells of one stride (the first request's size
// rounded up to 8, plus an 8-byte state word in front), cut from direct
// blocks of the granule and kept on a free list; the state word tells a
// free cell from one in use, so a double free is caught.
//
// Sizes are 32-bit; every sum and rounding is checked before it is made.
// Every live region is in an address-sorted index, so a free finds its
// region in O(log regions).

#include "cfg/kelmmgr.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "kel_internal.h"
#include "tbxintl.h"

KEL_SOURCE_PATH("generic\\src\\kelmmgr")

struct kel_mm_region {
    uint32_t size;          // bytes of the whole region
    uint32_t kind;          // 1 callback memory, 2 caller memory
    kel_mm_region *next;    // next region of the header's list
    struct Chunk *first_free;
};

struct Chunk {
    uint32_t body;          // body size in bytes
    uint32_t spare;
    unsigned char *data() { return reinterpret_cast<unsigned char *>(this) + 8; }
    Chunk *&next_free() { return *reinterpret_cast<Chunk **>(data()); }
};

// A class block (strategy 2236); the links are valid only while it is free.
struct kel_mm_block {
    uint32_t word;
    uint32_t offset;        // from the start of its page's block area
    kel_mm_block *next;
    kel_mm_block *prev;
};

namespace {

constexpr uint32_t kRegionHeader = 24;
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kRegionOverhead = kRegionHeader + kChunkHeader;   // 32
constexpr uint32_t kMinRegion = kRegionOverhead + 8;                 // room for one link
constexpr uint32_t kFree = 0x40000000u;
constexpr uint32_t kBig = 0x80000000u;
constexpr uint32_t kClassMask = 0xFu;
constexpr uint32_t kTagMask = 0x1FFFF0u;   // bits 4 to 20
constexpr uint32_t kArenaHeader = 40;
constexpr uint32_t kCellFree = 0x46524545u;   // "FREE"
constexpr uint32_t kCellUsed = 0x55534544u;   // "USED"

static_assert(sizeof(kel_mm_region) == kRegionHeader);
static_assert(sizeof(Chunk) == kChunkHeader);
static_assert(sizeof(kel_mm_block) == 24);

struct ArenaBlock {
    uint64_t size;          // bytes of the block, header included
    ArenaBlock *next;
    void *cursor;           // points at `left`
    uint64_t left;          // bytes not yet handed out
    unsigned char *next_free;
};
static_assert(sizeof(ArenaBlock) == kArenaHeader);

// Rounds up to a multiple of 8; false when that does not fit 32 bits.
bool round8(uint32_t n, uint32_t *out) {
    if (n > UINT32_MAX - 7) return false;
    *out = (n + 7) & ~7u;
    return true;
}

bool add32(uint32_t a, uint32_t b, uint32_t *out) {
    if (a > UINT32_MAX - b) return false;
    *out = a + b;
    return true;
}

unsigned char *bytes(void *p) { return static_cast<unsigned char *>(p); }

Chunk *first_chunk(kel_mm_region *r) { return reinterpret_cast<Chunk *>(bytes(r) + kRegionHeader); }
unsigned char *region_end(kel_mm_region *r) { return bytes(r) + r->size; }
Chunk *chunk_of(void *body) { return reinterpret_cast<Chunk *>(bytes(body) - kChunkHeader); }

// ---- locking ---------------------------------------------------------

class LockGuard {
public:
    explicit LockGuard(kel_mm *mm) : h_(mm->header), mm_(mm) {
        if (h_->take_fn != nullptr && h_->release_fn != nullptr && (h_->flags & KEL_MMH_NOLOCK) == 0) {
            result_ = h_->take_fn(mm, h_->lock_arg);
            held_ = result_ == 1;
        }
    }
    ~LockGuard() { release(); }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;
    bool failed() const { return result_ != 1; }
    int32_t result() const { return result_; }
    void release() {
        if (held_) {
            held_ = false;
            if (h_->release_fn != nullptr) h_->release_fn(mm_, h_->lock_arg);
        }
    }
    void forget() { held_ = false; }

private:
    kel_mm_header *h_;
    kel_mm *mm_;
    int32_t result_ = 1;
    bool held_ = false;
};

// ---- the region index ------------------------------------------------

// Position of the first region whose address is above p.
uint32_t index_upper(const kel_mm_header *h, const void *p) {
    uint32_t lo = 0, hi = h->index_count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (reinterpret_cast<uintptr_t>(h->index[mid]) <= reinterpret_cast<uintptr_t>(p)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool index_insert(kel_mm_header *h, kel_mm_region *r) {
    if (h->index_count == h->index_room) {
        const uint32_t room = h->index_room == 0 ? 8 : h->index_room * 2;
        if (room < h->index_room) return false;
        void *grown = keln_realloc(h->index, size_t(room) * sizeof(kel_mm_region *));
        if (grown == nullptr) return false;
        h->index = static_cast<kel_mm_region **>(grown);
        h->index_room = room;
    }
    const uint32_t at = index_upper(h, r);
    std::memmove(h->index + at + 1, h->index + at, size_t(h->index_count - at) * sizeof(kel_mm_region *));
    h->index[at] = r;
    ++h->index_count;
    return true;
}

void index_remove(kel_mm_header *h, kel_mm_region *r) {
    if (h->last_found == r) h->last_found = nullptr;
    const uint32_t at = index_upper(h, r);
    KEL_REQUIRE(at > 0 && h->index[at - 1] == r);
    if (at == 0 || h->index[at - 1] != r) return;
    std::memmove(h->index + at - 1, h->index + at, size_t(h->index_count - at) * sizeof(kel_mm_region *));
    --h->index_count;
}

bool open_push(kel_mm_header *h, kel_mm_region *r) {
    if (h->open_count == h->open_room) {
        const uint32_t room = h->open_room == 0 ? 8 : h->open_room * 2;
        if (room < h->open_room) return false;
        void *grown = keln_realloc(h->open, size_t(room) * sizeof(kel_mm_region *));
        if (grown == nullptr) return false;
        h->open = static_cast<kel_mm_region **>(grown);
        h->open_room = room;
    }
    h->open[h->open_count++] = r;
    return true;
}

void open_erase_at(kel_mm_header *h, uint32_t at) {
    std::memmove(h->open + at, h->open + at + 1, size_t(h->open_count - at - 1) * sizeof(kel_mm_region *));
    --h->open_count;
}

void open_remove(kel_mm_header *h, kel_mm_region *r) {
    for (uint32_t i = h->open_count; i-- > 0;) {
        if (h->open[i] == r) {
            open_erase_at(h, i);
            return;
        }
    }
}

bool holds(kel_mm_region *r, const void *p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    return a >= reinterpret_cast<uintptr_t>(r) + kRegionOverhead && a < reinterpret_cast<uintptr_t>(region_end(r));
}

// The region whose chunk area holds p, or null: the region found last,
// else the one the index names.
kel_mm_region *region_of(kel_mm_header *h, const void *p) {
    kel_mm_region *r = h->last_found;
    if (r != nullptr && holds(r, p)) return r;
    const uint32_t at = index_upper(h, p);
    if (at == 0) return nullptr;
    r = h->index[at - 1];
    if (!holds(r, p)) return nullptr;
    h->last_found = r;
    return r;
}

// ---- regions and chunks ------------------------------------------------

// Makes `size` bytes at `mem` a region of the given kind.  Caller memory is
// aligned to 8 first.  False when too small or the index cannot grow.
bool add_region(kel_mm_header *h, void *mem, uint64_t size, uint32_t kind) {
    const auto addr = reinterpret_cast<uintptr_t>(mem);
    const uintptr_t skip = (8 - addr % 8) % 8;
    if (size < skip) return false;
    size -= skip;
    if (size > UINT32_MAX) size = UINT32_MAX;
    size &= ~uint64_t(7);
    if (size < kMinRegion) return false;
    auto *r = reinterpret_cast<kel_mm_region *>(addr + skip);
    if (!index_insert(h, r)) return false;
    if (!open_push(h, r)) {
        index_remove(h, r);
        return false;
    }
    r->size = uint32_t(size);
    r->kind = kind;
    r->next = h->first_region;
    Chunk *c = first_chunk(r);
    c->body = r->size - kRegionOverhead;
    c->spare = 0;
    c->next_free() = nullptr;
    r->first_free = c;
    h->first_region = r;
    h->bytes_held += size;
    return true;
}

void unlink_region(kel_mm_header *h, kel_mm_region *r) {
    for (kel_mm_region **link = &h->first_region; *link != nullptr; link = &(*link)->next) {
        if (*link == r) {
            *link = r->next;
            break;
        }
    }
    index_remove(h, r);
    open_remove(h, r);
}

// Takes n bytes (a multiple of 8, at least 8) from the free chunks of r.
void *take_from_region(kel_mm_region *r, uint32_t n) {
    for (Chunk **link = &r->first_free; *link != nullptr; link = &(*link)->next_free()) {
        Chunk *c = *link;
        if (c->body < n) continue;
        const uint32_t rest = c->body - n;
        if (rest >= kChunkHeader + 8) {
            auto *tail = reinterpret_cast<Chunk *>(c->data() + n);
            tail->body = rest - kChunkHeader;
            tail->spare = 0;
            tail->next_free() = c->next_free();
            *link = tail;
            c->body = n;
        } else {
            *link = c->next_free();   // taken whole: a remainder too small to hold a link stays inside
        }
        return c->data();
    }
    return nullptr;
}

// First fit of n bytes over every region, adding one when none has room.
int32_t first_fit(kel_mm *mm, uint32_t n, void **out) {
    kel_mm_header *h = mm->header;
    uint32_t need;
    if (!round8(n < 8 ? 8 : n, &need)) return KEL_MM_NOMEM;
    for (uint32_t i = h->open_count; i-- > 0;) {   // newest first, as the region list
        kel_mm_region *r = h->open[i];
        if (r->size < need) continue;
        if (void *p = take_from_region(r, need)) {
            if (r->first_free == nullptr) open_erase_at(h, i);
            *out = p;
            return KEL_MM_OK;
        }
    }
    uint32_t with_overhead;
    if (!add32(need, kRegionOverhead, &with_overhead)) return KEL_MM_NOMEM;
    const uint32_t size = h->region_size > with_overhead ? h->region_size : with_overhead;
    if (h->alloc_fn == nullptr) return KEL_MM_NOMEM;
    if (h->limit != KEL_MM_NO_LIMIT && h->bytes_held + size > uint64_t(uint32_t(h->limit)))
        return KEL_MM_NOMEM;
    void *mem = h->alloc_fn(mm, h->cb_arg, size);
    if (mem == nullptr) return KEL_MM_NOMEM;
    if (!add_region(h, mem, size, 1)) {
        if (h->free_fn != nullptr) h->free_fn(mm, h->cb_arg, mem);
        return KEL_MM_NOMEM;
    }
    kel_mm_region *fresh = h->first_region;
    void *p = take_from_region(fresh, need);
    KEL_REQUIRE(p != nullptr);
    if (p == nullptr) return KEL_MM_NOMEM;
    if (fresh->first_free == nullptr) open_remove(h, fresh);
    *out = p;
    return KEL_MM_OK;
}

// Gives a chunk back to its region, merging neighbours; a callback region
// that is whole again goes back to the callback.
void free_chunk(kel_mm *mm, void *body) {
    kel_mm_header *h = mm->header;
    kel_mm_region *r = region_of(h, body);
    KEL_REQUIRE(r != nullptr);
    if (r == nullptr) return;
    Chunk *c = chunk_of(body);
    Chunk *prev = nullptr;
    Chunk **link = &r->first_free;
    while (*link != nullptr && bytes(*link) < bytes(c)) {
        prev = *link;
        link = &(*link)->next_free();
    }
    // Already free: inside the previous free chunk, or the next one itself.
    const bool twice = (prev != nullptr && bytes(c) < prev->data() + prev->body) || *link == c;
    KEL_REQUIRE(!twice);
    if (twice) return;
    Chunk *next = *link;
    if (r->first_free == nullptr) open_push(h, r);   // on failure the room is only not found again
    c->next_free() = next;
    *link = c;
    if (next != nullptr && c->data() + c->body == bytes(next)) {
        c->body += kChunkHeader + next->body;
        c->next_free() = next->next_free();
    }
    if (prev != nullptr && prev->data() + prev->body == bytes(c)) {
        prev->body += kChunkHeader + c->body;
        prev->next_free() = c->next_free();
    }
    Chunk *only = r->first_free;
    if (r->kind == 1 && only == first_chunk(r) && only->next_free() == nullptr &&
        only->body == r->size - kRegionOverhead) {
        unlink_region(h, r);
        if (h->free_fn != nullptr) h->free_fn(mm, h->cb_arg, r);
    }
}

// ---- direct blocks -----------------------------------------------------

struct DirectLink {
    kel_mm_block *next;
};

int32_t direct_alloc(kel_mm *mm, uint32_t n, void **out) {
    uint32_t total;
    if (!add32(n, 8, &total)) return KEL_MM_NOMEM;
    void *body = nullptr;
    const int32_t rc = first_fit(mm, total, &body);
    if (rc != KEL_MM_OK) return rc;
    reinterpret_cast<DirectLink *>(body)->next = mm->first_direct;
    mm->first_direct = static_cast<kel_mm_block *>(body);
    *out = bytes(body) + 8;
    return KEL_MM_OK;
}

void direct_free(kel_mm *mm, void *handed) {
    auto *body = reinterpret_cast<kel_mm_block *>(bytes(handed) - 8);
    kel_mm_block **link = &mm->first_direct;
    while (*link != nullptr && *link != body) link = &reinterpret_cast<DirectLink *>(*link)->next;
    KEL_REQUIRE(*link != nullptr);
    if (*link == nullptr) return;
    *link = reinterpret_cast<DirectLink *>(body)->next;
    free_chunk(mm, body);
}

void free_all_direct(kel_mm *mm) {
    kel_mm_block *b = mm->first_direct;
    mm->first_direct = nullptr;
    while (b != nullptr) {
        kel_mm_block *next = reinterpret_cast<DirectLink *>(b)->next;
        free_chunk(mm, b);
        b = next;
    }
}

// ---- strategy 2236: size classes ----------------------------------------

uint32_t class_bytes(uint32_t c) { return uint32_t(1) << (c + 4); }

void list_push(kel_mm *mm, kel_mm_block *b, uint32_t c) {
    kel_mm_block *&head = mm->state.classes.lists[c];
    b->prev = nullptr;
    b->next = head;
    if (head != nullptr) head->prev = b;
    head = b;
}

void list_unlink(kel_mm *mm, kel_mm_block *b, uint32_t c) {
    if (b->prev != nullptr) b->prev->next = b->next;
    else mm->state.classes.lists[c] = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
}

void classes_start(kel_mm *mm) {
    uint32_t halvings = 0;
    for (uint32_t g = mm->granule - 1; g != 0; g >>= 1) ++halvings;
    uint32_t largest = halvings > 4 ? halvings - 4 : 0;
    if (largest > KEL_MM_CLASS_LISTS - 1) largest = KEL_MM_CLASS_LISTS - 1;
    mm->state.classes.largest = largest;
    for (auto &l : mm->state.classes.lists) l = nullptr;
}

// Splits free block b of class c into two of class c - 1 and pushes the
// upper one; b becomes the lower one (not on a list).
kel_mm_block *split_block(kel_mm *mm, kel_mm_block *b, uint32_t c) {
    const uint32_t half = class_bytes(c - 1);
    auto *upper = reinterpret_cast<kel_mm_block *>(bytes(b) + half);
    const uint32_t word = (b->word & ~kClassMask) | (c - 1);
    upper->word = word;
    upper->offset = b->offset + half;
    b->word = word;
    list_push(mm, upper, c - 1);
    return b;
}

kel_mm_block *buddy_of(kel_mm_block *b, uint32_t c) {
    unsigned char *area = bytes(b) - b->offset;
    return reinterpret_cast<kel_mm_block *>(area + (b->offset ^ class_bytes(c)));
}

// Merges free buddy pairs of classes 0 to below c, cascading upward.
void merge_below(kel_mm *mm, uint32_t c) {
    for (uint32_t k = 0; k < c; ++k) {
        kel_mm_block *b = mm->state.classes.lists[k];
        while (b != nullptr) {
            kel_mm_block *next = b->next;
            kel_mm_block *buddy = buddy_of(b, k);
            if (buddy->word == b->word && buddy->offset == (b->offset ^ class_bytes(k))) {
                if (buddy == next) next = buddy->next;
                list_unlink(mm, b, k);
                list_unlink(mm, buddy, k);
                kel_mm_block *lower = bytes(b) < bytes(buddy) ? b : buddy;
                lower->word = (lower->word & ~kClassMask) | (k + 1);
                list_push(mm, lower, k + 1);
            }
            b = next;
        }
    }
}

// A free block of class c taken off the lists by splitting a larger one.
kel_mm_block *split_down(kel_mm *mm, uint32_t c) {
    const uint32_t largest = mm->state.classes.largest;
    uint32_t k = c + 1;
    while (k <= largest && mm->state.classes.lists[k] == nullptr) ++k;
    if (k > largest) return nullptr;
    kel_mm_block *b = mm->state.classes.lists[k];
    list_unlink(mm, b, k);
    for (; k > c; --k) b = split_block(mm, b, k);
    return b;
}

int32_t classes_new_page(kel_mm *mm) {
    const uint32_t largest = mm->state.classes.largest;
    void *page = nullptr;
    const int32_t rc = direct_alloc(mm, class_bytes(largest) + 8, &page);
    if (rc != KEL_MM_OK) return rc;
    auto *b = reinterpret_cast<kel_mm_block *>(bytes(page) + 8);
    const uint32_t tag = uint32_t((reinterpret_cast<uintptr_t>(page) >> 2) << 4) & kTagMask;
    *static_cast<uint32_t *>(page) = tag;
    b->word = tag | kFree | largest;
    b->offset = 0;
    list_push(mm, b, largest);
    return KEL_MM_OK;
}

int32_t classes_alloc(kel_mm *mm, uint32_t n, void **out) {
    const uint32_t counted = n < 12 ? 12 : n;
    if (counted > 0x7FFFFFFFu - 16) return KEL_MM_NOMEM;
    const uint32_t largest = mm->state.classes.largest;
    // The smallest class of at least counted + 8 bytes (counted is 12 or
    // more, so never class 0): 2^(c+4) >= counted + 8.
    const uint32_t c = uint32_t(std::bit_width(counted + 7)) - 4;
    if (c > largest) {
        void *direct = nullptr;
        const int32_t rc = direct_alloc(mm, counted + 8, &direct);
        if (rc != KEL_MM_OK) return rc;
        *static_cast<uint32_t *>(direct) = n | kBig;
        *out = bytes(direct) + 8;
        return KEL_MM_OK;
    }
    kel_mm_block *b = mm->state.classes.lists[c];
    if (b != nullptr) {
        list_unlink(mm, b, c);
    } else if ((b = split_down(mm, c)) == nullptr) {
        merge_below(mm, c);
        b = mm->state.classes.lists[c];
        if (b != nullptr) list_unlink(mm, b, c);
        else b = split_down(mm, c);
        if (b == nullptr) {
            const int32_t rc = classes_new_page(mm);
            if (rc != KEL_MM_OK) return rc;
            b = split_down(mm, c);
            if (b == nullptr) {   // the page itself is of class c
                b = mm->state.classes.lists[c];
                list_unlink(mm, b, c);
            }
        }
    }
    b->word &= ~kFree;
    *out = bytes(b) + 8;
    return KEL_MM_OK;
}

void classes_free(kel_mm *mm, void *p) {
    auto *b = reinterpret_cast<kel_mm_block *>(bytes(p) - 8);
    if ((b->word & kBig) != 0) {
        b->word &= ~kBig;
        direct_free(mm, b);
        return;
    }
    const uint32_t c = b->word & kClassMask;
    KEL_REQUIRE((b->word & kFree) == 0);
    KEL_REQUIRE(c <= mm->state.classes.largest);
    if ((b->word & kFree) != 0 || c > mm->state.classes.largest) return;
    b->word |= kFree;
    list_push(mm, b, c);
}

uint32_t classes_capacity(const kel_mm_block *b) {
    if ((b->word & kBig) != 0) return b->word & ~kBig;
    return class_bytes(b->word & kClassMask) - 8;
}

// ---- strategy 2237: arena ------------------------------------------------

int32_t arena_alloc(kel_mm *mm, uint32_t n, void **out) {
    uint32_t need;
    if (!round8(n, &need)) return KEL_MM_NOMEM;
    for (auto *a = static_cast<ArenaBlock *>(mm->state.arena.first); a != nullptr; a = a->next) {
        if (a->left >= need) {
            *out = a->next_free;
            a->next_free += need;
            a->left -= need;
            return KEL_MM_OK;
        }
    }
    uint32_t size;
    if (!add32(need, kArenaHeader, &size)) return KEL_MM_NOMEM;
    if (size < mm->granule) size = mm->granule;
    void *mem = nullptr;
    const int32_t rc = direct_alloc(mm, size, &mem);
    if (rc != KEL_MM_OK) return rc;
    auto *a = static_cast<ArenaBlock *>(mem);
    a->size = size;
    a->next = static_cast<ArenaBlock *>(mm->state.arena.first);
    a->cursor = &a->left;
    a->left = size - kArenaHeader - need;
    *out = bytes(mem) + kArenaHeader;
    a->next_free = bytes(mem) + kArenaHeader + need;
    mm->state.arena.first = a;
    return KEL_MM_OK;
}

// ---- strategy 2238: cells -------------------------------------------------

struct Cell {
    uint32_t state;         // kCellFree or kCellUsed
    uint32_t spare;
    Cell *next;             // while free: the next free cell (first 8 body bytes)
};

int32_t cells_alloc(kel_mm *mm, uint32_t n, void **out) {
    auto &st = mm->state.cells;
    if (st.stride == 0) {
        uint32_t body;
        if (!round8(n < 8 ? 8 : n, &body) || !add32(body, 8, &st.stride)) return KEL_MM_NOMEM;
        st.size = n;
        if (mm->granule < st.stride) mm->granule = st.stride;
        else mm->granule -= mm->granule % st.stride;
    } else if (n != st.size) {
        return KEL_MM_REFUSED;
    }
    if (st.free_cells == nullptr) {
        void *mem = nullptr;
        const int32_t rc = direct_alloc(mm, mm->granule, &mem);
        if (rc != KEL_MM_OK) return rc;
        const uint32_t count = mm->granule / st.stride;
        Cell *next = nullptr;
        for (uint32_t i = count; i-- > 0;) {
            auto *cell = reinterpret_cast<Cell *>(bytes(mem) + size_t(i) * st.stride);
            cell->state = kCellFree;
            cell->next = next;
            next = cell;
        }
        st.free_cells = next;
    }
    auto *cell = static_cast<Cell *>(st.free_cells);
    st.free_cells = cell->next;
    cell->state = kCellUsed;
    *out = bytes(cell) + 8;
    return KEL_MM_OK;
}

void cells_free(kel_mm *mm, void *p) {
    auto *cell = reinterpret_cast<Cell *>(bytes(p) - 8);
    KEL_REQUIRE(cell->state == kCellUsed);
    if (cell->state != kCellUsed) return;
    cell->state = kCellFree;
    cell->next = static_cast<Cell *>(mm->state.cells.free_cells);
    mm->state.cells.free_cells = cell;
}

// ---- allocation by strategy (lock held) ------------------------------------

int32_t alloc_locked(kel_mm *mm, uint32_t size, void **out) {
    if ((mm->flags & KEL_MM_HAS_ALLOCATED) == 0) {
        switch (mm->strategy) {
            case KEL_MM_CLASSES: classes_start(mm); break;
            case KEL_MM_ARENA: mm->state.arena.first = nullptr; break;
            case KEL_MM_CELLS: mm->state.cells = {}; break;
            default: break;
        }
    }
    int32_t rc;
    switch (mm->strategy) {
        case KEL_MM_CLASSES: rc = classes_alloc(mm, size, out); break;
        case KEL_MM_ARENA: rc = arena_alloc(mm, size, out); break;
        case KEL_MM_CELLS: rc = cells_alloc(mm, size, out); break;
        default:
            KEL_REQUIRE(false);
            return KEL_MM_REFUSED;
    }
    mm->flags |= KEL_MM_HAS_ALLOCATED;
    return rc;
}

// ---- construction ------------------------------------------------------------

constexpr uint32_t kHeaderBytes = (sizeof(kel_mm_header) + 7) & ~size_t(7);
constexpr uint32_t kBuiltBytes = kHeaderBytes + ((sizeof(kel_mm) + 7) & ~size_t(7));

void init_header(kel_mm_header *h, uint32_t flags) {
    *h = kel_mm_header{};
    h->region_size = KEL_MM_DEFAULT_REGION;
    h->limit = KEL_MM_NO_LIMIT;
    h->flags = flags;
}

void init_manager(kel_mm *mm, kel_mm_header *h, uint32_t flags) {
    std::memset(static_cast<void *>(mm), 0, sizeof *mm);
    mm->header = h;
    mm->strategy = KEL_MM_CLASSES;
    mm->granule = KEL_MM_DEFAULT_GRANULE;
    mm->flags = flags;
}

void *kel__mm_ctx_alloc(kel_mm *mm, void *arg, uint32_t size) {
    auto *ctx = static_cast<kel_context *>(arg);
    (void)mm;
    if (ctx == nullptr || ctx->alloc_fn == nullptr) return nullptr;
    return ctx->alloc_fn(ctx, size);
}

void kel__mm_ctx_free(kel_mm *mm, void *arg, void *block) {
    auto *ctx = static_cast<kel_context *>(arg);
    (void)mm;
    if (ctx != nullptr && ctx->free_fn != nullptr) ctx->free_fn(ctx, block);
}

int32_t kel__mm_ctx_lock(kel_mm *mm, void *lock) {
    const kel_context *ctx = mm->header->ctx;
    if (ctx == nullptr || ctx->locks == nullptr || ctx->locks->take == nullptr) return 1;
    return ctx->locks->take(lock);
}

int32_t kel__mm_ctx_unlock(kel_mm *mm, void *lock) {
    const kel_context *ctx = mm->header->ctx;
    if (ctx == nullptr || ctx->locks == nullptr || ctx->locks->release == nullptr) return 1;
    return ctx->locks->release(lock);
}

void put32(void *value, uint32_t v, uint32_t *len) {
    std::memcpy(value, &v, 4);
    if (len != nullptr) *len = 4;
}

template <class T>
void put_ptr(void *value, T v, uint32_t *len) {
    std::memcpy(value, &v, sizeof v);
    if (len != nullptr) *len = 8;
}

template <class Fn>
Fn as_fn(void *value) {
    return reinterpret_cast<Fn>(value);
}

uint32_t as32(void *value) { return uint32_t(reinterpret_cast<uintptr_t>(value)); }

int32_t find_or_make_subpool(kel_mm *mm, uint32_t id, kel_mm **out) {
    for (kel_mm *s = mm->first_subpool; s != nullptr; s = s->next_subpool) {
        if (s->subpool_id == id) {
            *out = s;
            return KEL_MM_OK;
        }
    }
    void *mem = nullptr;
    const int32_t rc = first_fit(mm, sizeof(kel_mm), &mem);
    if (rc != KEL_MM_OK) return rc;
    auto *s = static_cast<kel_mm *>(mem);
    init_manager(s, mm->header, KEL_MM_ALLOCATED);
    s->strategy = mm->strategy;
    s->granule = mm->granule;
    s->subpool_id = id;
    s->parent = mm;
    s->next_subpool = mm->first_subpool;
    mm->first_subpool = s;
    *out = s;
    return KEL_MM_OK;
}

int32_t clear_lock(kel_mm *mm, LockGuard &guard) {
    kel_mm_header *h = mm->header;
    const kel_mm_lock_fn release = h->release_fn;
    void *arg = h->lock_arg;
    h->take_fn = nullptr;
    h->release_fn = nullptr;
    h->lock_arg = nullptr;
    h->flags &= ~KEL_MMH_CTX_LOCK;
    guard.forget();
    return release != nullptr ? release(mm, arg) : 1;
}

int32_t props_locked(kel_mm *mm, uint32_t action, uint32_t prop, void *value, uint32_t extra,
                     uint32_t *len, LockGuard &guard) {
    kel_mm_header *h = mm->header;
    const bool started = (mm->flags & KEL_MM_HAS_ALLOCATED) != 0;
    if (action == KEL_MM_CLEAR) {
        if (prop == KEL_MM_P_TAKELOCK || prop == KEL_MM_P_LOCKARG || prop == KEL_MM_P_RELEASELOCK)
            return clear_lock(mm, guard);
        return KEL_MM_BADPROP;
    }
    if (action == KEL_MM_GET) {
        KEL_REQUIRE_PTR(value);
        if (value == nullptr) return KEL_MM_REFUSED;
        switch (prop) {
            case KEL_MM_P_STRATEGY: put32(value, mm->strategy, len); return KEL_MM_OK;
            case KEL_MM_P_ALLOC: put_ptr(value, h->alloc_fn, len); return KEL_MM_OK;
            case KEL_MM_P_CBARG: put_ptr(value, h->cb_arg, len); return KEL_MM_OK;
            case KEL_MM_P_FREE: put_ptr(value, h->free_fn, len); return KEL_MM_OK;
            case KEL_MM_P_TAKELOCK: put_ptr(value, h->take_fn, len); return KEL_MM_OK;
            case KEL_MM_P_LOCKARG: put_ptr(value, h->lock_arg, len); return KEL_MM_OK;
            case KEL_MM_P_RELEASELOCK: put_ptr(value, h->release_fn, len); return KEL_MM_OK;
            case KEL_MM_P_REGIONSIZE: put32(value, h->region_size, len); return KEL_MM_OK;
            case KEL_MM_P_LIMIT: put32(value, uint32_t(h->limit), len); return KEL_MM_OK;
            case KEL_MM_P_EXTRAREGION: return KEL_MM_BADPROP;
            case KEL_MM_P_SUBPOOL: {
                kel_mm *s = nullptr;
                const int32_t rc = find_or_make_subpool(mm, extra, &s);
                if (rc == KEL_MM_OK) put_ptr(value, s, len);
                return rc;
            }
            case KEL_MM_P_GRANULE: put32(value, mm->granule, len); return KEL_MM_OK;
            default: return KEL_MM_BADPROP;
        }
    }
    switch (prop) {
        case KEL_MM_P_STRATEGY: {
            const uint32_t s = as32(value);
            KEL_REQUIRE(s >= KEL_MM_NONE && s <= KEL_MM_CELLS);
            if (s < KEL_MM_NONE || s > KEL_MM_CELLS) return KEL_MM_BADPROP;
            if (started) return KEL_MM_REFUSED;
            mm->strategy = s;
            return KEL_MM_OK;
        }
        case KEL_MM_P_ALLOC:
            KEL_REQUIRE_PTR(value);
            if (value == nullptr) return KEL_MM_BADPROP;
            h->alloc_fn = as_fn<kel_mm_alloc_fn>(value);
            return KEL_MM_OK;
        case KEL_MM_P_CBARG: h->cb_arg = value; return KEL_MM_OK;
        case KEL_MM_P_FREE:
            KEL_REQUIRE_PTR(value);
            if (value == nullptr) return KEL_MM_BADPROP;
            h->free_fn = as_fn<kel_mm_free_fn>(value);
            return KEL_MM_OK;
        case KEL_MM_P_TAKELOCK:
            KEL_REQUIRE_PTR(value);
            if (value == nullptr) return KEL_MM_BADPROP;
            if (h->take_fn != nullptr) return KEL_MM_REFUSED;
            h->take_fn = as_fn<kel_mm_lock_fn>(value);
            return KEL_MM_OK;
        case KEL_MM_P_LOCKARG: h->lock_arg = value; return KEL_MM_OK;
        case KEL_MM_P_RELEASELOCK:
            KEL_REQUIRE_PTR(value);
            if (value == nullptr) return KEL_MM_BADPROP;
            h->release_fn = as_fn<kel_mm_lock_fn>(value);
            return KEL_MM_OK;
        case KEL_MM_P_REGIONSIZE: {
            const uint32_t v = as32(value);
            KEL_REQUIRE(v >= 1);
            if (v < 1) return KEL_MM_BADPROP;
            h->region_size = v;
            return KEL_MM_OK;
        }
        case KEL_MM_P_LIMIT: {
            const uint32_t v = as32(value);
            KEL_REQUIRE(v >= 1 && v <= INT32_MAX);
            if (v < 1 || v > INT32_MAX) return KEL_MM_BADPROP;
            h->limit = int32_t(v);
            return KEL_MM_OK;
        }
        case KEL_MM_P_EXTRAREGION:
            KEL_REQUIRE_PTR(value);
            KEL_REQUIRE(extra >= 17);
            if (value == nullptr || extra < 17) return KEL_MM_BADPROP;
            return add_region(h, value, extra, 2) ? KEL_MM_OK : KEL_MM_REFUSED;
        case KEL_MM_P_GRANULE: {
            const uint32_t v = as32(value);
            KEL_REQUIRE(v >= 1);
            if (v < 1) return KEL_MM_BADPROP;
            if (started) return KEL_MM_REFUSED;
            mm->granule = v;
            return KEL_MM_OK;
        }
        case KEL_MM_P_SUBPOOL:
        case KEL_MM_P_BUILTSIZE: return KEL_MM_REFUSED;
        default: return KEL_MM_BADPROP;
    }
}

// Frees the direct blocks of a sub-pool and of its sub-pools, and their
// records, leaving the shared regions to the parent.
void drop_subpool_tree(kel_mm *root, kel_mm *s) {
    while (s->first_subpool != nullptr) {
        kel_mm *child = s->first_subpool;
        s->first_subpool = child->next_subpool;
        drop_subpool_tree(root, child);
    }
    free_all_direct(s);
    free_chunk(root, s);   // the record's region may go back: name the root to the callbacks
}

bool unlink_subpool(kel_mm *s) {
    for (kel_mm **link = &s->parent->first_subpool; *link != nullptr; link = &(*link)->next_subpool) {
        if (*link == s) {
            *link = s->next_subpool;
            return true;
        }
    }
    return false;
}

}  // namespace

// End of the interface's helpers; the manager's operations follow.

int32_t kel__mm_create(kel_context *ctx, kel_mm **out) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(out);
    if (ctx == nullptr || out == nullptr) return KEL_MM_REFUSED;
    KEL_REQUIRE(ctx->version >= 114);
    if (ctx->version < 114) return KEL_MM_REFUSED;
    kel_mm_header *h;
    kel_mm *mm;
    bool allocated = false;
    if (*out == nullptr) {
        if (ctx->alloc_fn == nullptr) return KEL_MM_REFUSED;
        h = static_cast<kel_mm_header *>(ctx->alloc_fn(ctx, sizeof(kel_mm_header)));
        if (h == nullptr) return KEL_MM_REFUSED;
        mm = static_cast<kel_mm *>(ctx->alloc_fn(ctx, sizeof(kel_mm)));
        if (mm == nullptr) {
            if (ctx->free_fn != nullptr) ctx->free_fn(ctx, h);
            return KEL_MM_REFUSED;
        }
        init_header(h, KEL_MMH_CTX_ALLOCATED);
        init_manager(mm, h, KEL_MM_ALLOCATED);
        allocated = true;
    } else {
        h = reinterpret_cast<kel_mm_header *>(*out);
        mm = reinterpret_cast<kel_mm *>(bytes(*out) + kHeaderBytes);
        init_header(h, KEL_MMH_IN_BUFFER);
        init_manager(mm, h, KEL_MM_IN_BUFFER);
    }
    h->ctx = ctx;
    h->alloc_fn = kel__mm_ctx_alloc;
    h->free_fn = kel__mm_ctx_free;
    h->cb_arg = ctx;
    if (ctx->locks != nullptr) {
        if (ctx->locks->create != nullptr) {
            const int32_t rc = ctx->locks->create(&h->lock_arg);
            if (rc != 1) {
                if (allocated && ctx->free_fn != nullptr) {
                    ctx->free_fn(ctx, mm);
                    ctx->free_fn(ctx, h);
                }
                return rc;
            }
            h->flags |= KEL_MMH_CTX_LOCK;
        }
        h->take_fn = kel__mm_ctx_lock;
        h->release_fn = kel__mm_ctx_unlock;
    }
    *out = mm;
    return KEL_MM_OK;
}

int32_t kel__mm_create_in_buffer(void *buffer, uint32_t size, kel_mm **out) {
    KEL_REQUIRE_PTR(out);
    if (out == nullptr) return KEL_MM_REFUSED;
    void *at = *out != nullptr ? static_cast<void *>(*out) : buffer;
    if (at == nullptr) return KEL_MM_REFUSED;
    if (*out == nullptr && size < kBuiltBytes) return KEL_MM_REFUSED;
    KEL_REQUIRE(reinterpret_cast<uintptr_t>(at) % 8 == 0);
    if (reinterpret_cast<uintptr_t>(at) % 8 != 0) return KEL_MM_REFUSED;
    auto *h = static_cast<kel_mm_header *>(at);
    auto *mm = reinterpret_cast<kel_mm *>(bytes(at) + kHeaderBytes);
    init_header(h, KEL_MMH_IN_BUFFER);
    init_manager(mm, h, KEL_MM_IN_BUFFER);
    if (*out == nullptr && size - kBuiltBytes >= kMinRegion) {
        if (!add_region(h, bytes(at) + kBuiltBytes, size - kBuiltBytes, 2)) return KEL_MM_REFUSED;
    }
    *out = mm;
    return KEL_MM_OK;
}

int32_t kel__mm_props(kel_mm *mm, uint32_t action, uint32_t prop, void *value, uint32_t extra,
                      uint32_t *len) {
    KEL_REQUIRE(action >= KEL_MM_GET && action <= KEL_MM_CLEAR);
    KEL_REQUIRE(prop >= KEL_MM_P_STRATEGY && prop <= KEL_MM_P_GRANULE);
    if (action < KEL_MM_GET || action > KEL_MM_CLEAR || prop < KEL_MM_P_STRATEGY || prop > KEL_MM_P_GRANULE)
        return KEL_MM_BADPROP;
    if (prop == KEL_MM_P_BUILTSIZE) {
        if (action != KEL_MM_GET) return action == KEL_MM_SET ? KEL_MM_REFUSED : KEL_MM_BADPROP;
        KEL_REQUIRE_PTR(value);
        if (value == nullptr) return KEL_MM_REFUSED;
        put32(value, kBuiltBytes, len);
        return KEL_MM_OK;
    }
    KEL_REQUIRE_PTR(mm);
    if (mm == nullptr) return KEL_MM_REFUSED;
    LockGuard guard(mm);
    if (guard.failed()) return guard.result();
    return props_locked(mm, action, prop, value, extra, len, guard);
}

int32_t kel__mm_subpool_create(kel_mm *mm, uint32_t id, kel_mm **out) {
    KEL_REQUIRE_PTR(mm);
    KEL_REQUIRE_PTR(out);
    if (mm == nullptr || out == nullptr) return KEL_MM_REFUSED;
    return find_or_make_subpool(mm, id, out);
}

int32_t kel__mm_alloc(kel_mm *mm, uint32_t size, void **out) {
    KEL_REQUIRE_PTR(mm);
    KEL_REQUIRE_PTR(out);
    if (mm == nullptr || out == nullptr) return KEL_MM_REFUSED;
    void *p = nullptr;
    int32_t rc;
    {
        LockGuard guard(mm);
        if (guard.failed()) return guard.result();
        rc = alloc_locked(mm, size, &p);
    }
    if (rc != KEL_MM_OK) return rc;
    std::memset(p, 0, size);
    *out = p;
    return KEL_MM_OK;
}

int32_t kel__mm_realloc(kel_mm *mm, uint32_t size, void **inout) {
    KEL_REQUIRE_PTR(mm);
    KEL_REQUIRE_PTR(inout);
    if (mm == nullptr || inout == nullptr) return KEL_MM_REFUSED;
    KEL_REQUIRE_PTR(*inout);
    if (*inout == nullptr) return KEL_MM_REFUSED;
    LockGuard guard(mm);
    if (guard.failed()) return guard.result();
    if (mm->strategy != KEL_MM_CLASSES) return KEL_MM_REFUSED;
    const kel_mm_region *held = region_of(mm->header, *inout);
    KEL_REQUIRE(held != nullptr);
    if (held == nullptr) return KEL_MM_REFUSED;
    auto *b = reinterpret_cast<kel_mm_block *>(bytes(*inout) - 8);
    const uint32_t capacity = classes_capacity(b);
    if (size <= capacity) return KEL_MM_OK;
    void *moved = nullptr;
    const int32_t rc = alloc_locked(mm, size, &moved);
    if (rc != KEL_MM_OK) return rc;
    std::memcpy(moved, *inout, capacity);
    classes_free(mm, *inout);
    *inout = moved;
    return KEL_MM_OK;
}

int32_t kel__mm_free(kel_mm *mm, void *block) {
    KEL_REQUIRE_PTR(mm);
    KEL_REQUIRE_PTR(block);
    if (mm == nullptr || block == nullptr) return KEL_MM_REFUSED;
    KEL_REQUIRE((mm->flags & KEL_MM_HAS_ALLOCATED) != 0);
    if ((mm->flags & KEL_MM_HAS_ALLOCATED) == 0) return KEL_MM_REFUSED;
    LockGuard guard(mm);
    KEL_REQUIRE(!guard.failed());
    if (guard.failed()) return guard.result();
    const kel_mm_region *held = region_of(mm->header, block);
    KEL_REQUIRE(held != nullptr);
    if (held == nullptr) return KEL_MM_REFUSED;
    switch (mm->strategy) {
        case KEL_MM_CLASSES: classes_free(mm, block); return KEL_MM_OK;
        case KEL_MM_CELLS: cells_free(mm, block); return KEL_MM_OK;
        default: return KEL_MM_REFUSED;
    }
}

int32_t kel__mm_drop(kel_mm *mm, int32_t option) {
    KEL_REQUIRE_PTR(mm);
    if (mm == nullptr) return KEL_MM_REFUSED;
    KEL_REQUIRE((mm->flags & (KEL_MM_ALLOCATED | KEL_MM_IN_BUFFER)) != 0);
    KEL_REQUIRE(option == KEL_MM_DROP_NORMAL || option == KEL_MM_DROP_FORCED);
    if ((mm->flags & (KEL_MM_ALLOCATED | KEL_MM_IN_BUFFER)) == 0 ||
        (option != KEL_MM_DROP_NORMAL && option != KEL_MM_DROP_FORCED))
        return KEL_MM_REFUSED;
    kel_mm *root = mm;
    while (root->parent != nullptr) root = root->parent;
    LockGuard guard(root);   // a dropped sub-pool's record is gone before the release
    if (guard.failed()) return guard.result();
    if (option == KEL_MM_DROP_NORMAL && mm->first_subpool != nullptr) return KEL_MM_BUSY;
    if (mm->parent != nullptr) {
        const bool linked = unlink_subpool(mm);
        KEL_REQUIRE(linked);
        if (!linked) return KEL_MM_REFUSED;
        drop_subpool_tree(root, mm);   // a forced drop takes the sub-pool's own sub-pools with it
        return KEL_MM_OK;
    }
    kel_mm_header *h = mm->header;
    h->flags |= KEL_MMH_NOLOCK;
    kel_mm_region *r = h->first_region;
    while (r != nullptr) {
        kel_mm_region *next = r->next;
        if (r->kind == 1 && h->free_fn != nullptr) h->free_fn(mm, h->cb_arg, r);
        r = next;
    }
    h->first_region = nullptr;
    keln_free(h->index);
    h->index = nullptr;
    h->last_found = nullptr;
    h->index_count = h->index_room = 0;
    keln_free(h->open);
    h->open = nullptr;
    h->open_count = h->open_room = 0;
    guard.release();
    kel_context *ctx = h->ctx;
    if ((h->flags & KEL_MMH_CTX_LOCK) != 0 && ctx != nullptr && ctx->locks != nullptr &&
        ctx->locks->destroy != nullptr)
        ctx->locks->destroy(h->lock_arg);
    const bool free_mm = (mm->flags & KEL_MM_ALLOCATED) != 0;
    const bool free_header = (h->flags & KEL_MMH_CTX_ALLOCATED) != 0;
    if (ctx != nullptr && ctx->free_fn != nullptr) {
        if (free_mm) ctx->free_fn(ctx, mm);
        if (free_header) ctx->free_fn(ctx, h);
    }
    return KEL_MM_OK;
}
