// kelmmgr.h - the region memory manager (internal to the library).
//
// A kel_mm takes memory in regions from an allocate callback (or from caller
// memory), hands out pieces by one of three strategies and frees everything
// at once when it is dropped.  See kelmmgr.cpp for the representation.
#ifndef KEL_CFG_KELMMGR_H
#define KEL_CFG_KELMMGR_H

#include <cstdint>

#include "kel_context.h"

struct kel_mm;
struct kel_mm_region;
struct kel_mm_block;

using kel_mm_alloc_fn = void *(*)(kel_mm *mm, void *cb_arg, uint32_t size);
using kel_mm_free_fn = void (*)(kel_mm *mm, void *cb_arg, void *block);
using kel_mm_lock_fn = int32_t (*)(kel_mm *mm, void *lock_arg);

// Return codes.
inline constexpr int32_t KEL_MM_OK = 1;
inline constexpr int32_t KEL_MM_REFUSED = 0;
inline constexpr int32_t KEL_MM_NOMEM = -1;
inline constexpr int32_t KEL_MM_BUSY = -4;
inline constexpr int32_t KEL_MM_BADPROP = -214;

// Strategies.
inline constexpr uint32_t KEL_MM_NONE = 2235;     // accepted, names no allocator
inline constexpr uint32_t KEL_MM_CLASSES = 2236;  // power-of-two size classes (default)
inline constexpr uint32_t KEL_MM_ARENA = 2237;    // bump allocation, no single frees
inline constexpr uint32_t KEL_MM_CELLS = 2238;    // cells of one size

// Actions and properties of kel__mm_props.
inline constexpr uint32_t KEL_MM_GET = 33, KEL_MM_SET = 34, KEL_MM_CLEAR = 35;
inline constexpr uint32_t KEL_MM_P_STRATEGY = 1235, KEL_MM_P_ALLOC = 1236, KEL_MM_P_CBARG = 1237,
                          KEL_MM_P_FREE = 1238, KEL_MM_P_TAKELOCK = 1239, KEL_MM_P_LOCKARG = 1240,
                          KEL_MM_P_RELEASELOCK = 1241, KEL_MM_P_REGIONSIZE = 1242,
                          KEL_MM_P_LIMIT = 1243, KEL_MM_P_EXTRAREGION = 1244,
                          KEL_MM_P_BUILTSIZE = 1245, KEL_MM_P_SUBPOOL = 1246,
                          KEL_MM_P_GRANULE = 1247;

// Drop options.
inline constexpr int32_t KEL_MM_DROP_NORMAL = -99999;
inline constexpr int32_t KEL_MM_DROP_FORCED = 300;

// Header flags.
inline constexpr uint32_t KEL_MMH_CTX_ALLOCATED = 1, KEL_MMH_IN_BUFFER = 2, KEL_MMH_CTX_LOCK = 16,
                          KEL_MMH_NOLOCK = 32;
// Manager flags.
inline constexpr uint32_t KEL_MM_ALLOCATED = 1, KEL_MM_IN_BUFFER = 2, KEL_MM_HAS_ALLOCATED = 8;

inline constexpr uint32_t KEL_MM_DEFAULT_REGION = 4136;
inline constexpr uint32_t KEL_MM_DEFAULT_GRANULE = 4096;
inline constexpr int32_t KEL_MM_NO_LIMIT = -9999;
inline constexpr uint32_t KEL_MM_CLASS_LISTS = 16;

// Shared by a manager and its sub-pools.
struct kel_mm_header {
    kel_mm_alloc_fn alloc_fn;   // obtains a region, or null
    kel_mm_free_fn free_fn;     // gives a region back
    void *cb_arg;               // handed to both
    kel_mm_lock_fn take_fn;     // takes the lock, 1 on success
    kel_mm_lock_fn release_fn;  // releases it
    void *lock_arg;             // handed to both
    uint32_t region_size;       // bytes of a new region (at least a request's needs)
    uint64_t bytes_held;        // sum of the sizes of every region ever added
    int32_t limit;              // KEL_MM_NO_LIMIT, or the most bytes_held may reach
    kel_mm_region *first_region;
    kel_context *ctx;           // owning context, or null
    uint32_t flags;             // KEL_MMH_*
    // Every live region, sorted by address, so that a free finds its region
    // by binary search (library allocator; grows geometrically).
    kel_mm_region **index;
    uint32_t index_count;
    uint32_t index_room;
    // The regions that have a free chunk, oldest first: first fit looks
    // only at these, so full regions (every page, every large block) cost
    // nothing to pass.
    kel_mm_region **open;
    uint32_t open_count;
    uint32_t open_room;
    // The region a free or resize found last: frees come in runs within one
    // region, so it is tried before the index (null once it leaves).
    kel_mm_region *last_found;
};

struct kel_mm {
    kel_mm_header *header;
    uint32_t strategy;          // KEL_MM_CLASSES (default), KEL_MM_ARENA, KEL_MM_CELLS
    uint32_t granule;           // default 4096
    uint32_t flags;             // KEL_MM_*
    uint32_t subpool_id;
    kel_mm_block *first_direct; // direct blocks of this manager
    kel_mm *parent;             // null except for a sub-pool
    kel_mm *first_subpool;
    kel_mm *next_subpool;
    union {
        struct {
            uint32_t largest;                           // largest class L, at most 15
            kel_mm_block *lists[KEL_MM_CLASS_LISTS];    // free blocks of classes 0 to L
        } classes;
        struct {
            void *first;                                // newest arena block
        } arena;
        struct {
            uint32_t size;                              // cell size fixed by the first request
            uint32_t stride;                            // size rounded up to 8, plus 8
            void *free_cells;                           // first free cell
        } cells;
    } state;
};

// Makes a manager for a context (version 114 or more): in the caller block
// *mm holds (at least the size property 1245 answers), else in two blocks
// of the context's allocator.  Regions come from the context's allocator;
// the context's lock callbacks, when it has a table, make and take its lock.
// 1; 0 when the allocator fails (nothing kept); a failed lock creation's
// result.  A null argument or an old version stops the process.
int32_t kel__mm_create(kel_context *ctx, kel_mm **mm);

// Makes a manager without callbacks in the caller block *mm, or else at the
// start of `buffer` (at least the size property 1245 answers), the rest of
// which becomes its first region.  1, or 0 for a buffer too small.
int32_t kel__mm_create_in_buffer(void *buffer, uint32_t size, kel_mm **mm);

// Gets (33), sets (34) or clears (35) a property 1235 to 1247; see
// kelmmgr.cpp.  1; 0 refused; -1 no memory (a sub-pool); -214 bad property.
int32_t kel__mm_props(kel_mm *mm, uint32_t action, uint32_t prop, void *value, uint32_t extra,
                      uint32_t *len);

// Zero-filled memory of at least `size` bytes in *out, 8-aligned.  1; 0 a
// cell size other than the first (strategy 2238); -1 no region could be
// had (no allocate callback, the limit, the callback failed, or a size
// that cannot be served); *out is then untouched.
int32_t kel__mm_alloc(kel_mm *mm, uint32_t size, void **out);

// Strategy 2236 only (0 for the others): a block that holds `size` bytes
// stays; else a new one gets the old contents, the old is freed and *inout
// changes.  The added part is not zero-filled.  -1 leaves *inout as it was.
int32_t kel__mm_realloc(kel_mm *mm, uint32_t size, void **inout);

// Gives a block back (strategy 2237: refused, 0).  An address that no
// region holds, or a block freed twice, stops the process.
int32_t kel__mm_free(kel_mm *mm, void *block);

// Drops a manager (-99999 normal, 300 forced): a normal drop with sub-pools
// is refused (-4); a sub-pool's drop frees only its own memory; a root's
// frees every callback region, its lock and its records.  1 when dropped.
int32_t kel__mm_drop(kel_mm *mm, int32_t option);

// The sub-pool of `id`, made from the parent's regions when none exists.
int32_t kel__mm_subpool_create(kel_mm *mm, uint32_t id, kel_mm **out);

// Set a property to a plain number or pointer (the value is passed itself).
inline void *kel_mm_value(uintptr_t v) { return reinterpret_cast<void *>(v); }
template <class Fn>
inline void *kel_mm_fn(Fn fn) { return reinterpret_cast<void *>(fn); }

#endif  // KEL_CFG_KELMMGR_H
