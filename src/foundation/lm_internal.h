// lm_internal.h - what the list manager's source files share: the record
// checks, the key hash and the routines one file of the module calls in
// another.  Its preconditions use the macros of kel_internal.h.
//
// The key hash (lm_key_hash) lives here as a constexpr function so that the
// module and its tests compute it from one definition.
#ifndef LM_INTERNAL_H
#define LM_INTERNAL_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kel_internal.h"
#include "kel_list.h"
#include "tbxintl.h"

namespace kel::lm {

// Defaults of a new context's shared state.
inline constexpr uint32_t kDefaultType = LM_LINKED_LIST;
inline constexpr uint32_t kDefaultTableSize = 10;
inline constexpr int32_t kDefaultPrefill = 0;
inline constexpr int32_t kMinVersion = 1100;  // oldest creator version accepted

// Smallest table sizes: a chained table needs a bucket to hash into, an
// open-addressing table two slots because its step is taken modulo size - 1.
inline constexpr uint32_t kMinChainedSize = 1;
inline constexpr uint32_t kMinOpenSize = 2;

// A record is live when it is present and not yet released.
template <class Rec>
constexpr bool live(const Rec *rec) {
    return rec != nullptr && rec->state != LM_FREED;
}

// --- key hash ----------------------------------------------------------------
//
// Keys are read as big-endian 4-byte words, each byte widened as a signed
// 8-bit value (so a byte of 0x80 or more sets every bit above its place),
// and folded as h = h * 37 + w in unsigned 32-bit arithmetic.  The words are
// taken in pairs; a zero word that would open a pair is dropped, and the pair
// then re-forms from the next word (so "00000000 abcd 00000000 efgh" folds
// abcd, the zero, then efgh opening a new pair).  The 1 to 3 bytes left at the
// end are padded on the right with 'Z' (0x5A) and folded last.  The empty key
// hashes to 0.

constexpr uint32_t widen_byte(unsigned char b) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
}

constexpr uint32_t key_word(const unsigned char *p) {
    uint32_t raw = 0;
    if (std::is_constant_evaluated()) {
        raw = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    } else {
        std::memcpy(&raw, p, sizeof raw);  // one load, then the bytes in big-endian order
        if constexpr (std::endian::native == std::endian::little) raw = __builtin_bswap32(raw);
    }
    if ((raw & 0x80808080u) == 0) return raw;  // no byte to widen: the plain big-endian word
    uint32_t w = widen_byte(p[0]);
    for (int i = 1; i < 4; ++i) w = (w << 8) | widen_byte(p[i]);
    return w;
}

// The 1 to 3 bytes at the end of a key as their padded word.
constexpr uint32_t tail_word(const unsigned char *t, size_t tail) {
    constexpr unsigned char kTailPad = 0x5A;  // 'Z'
    const unsigned char last[4] = {t[0], tail > 1 ? t[1] : kTailPad, tail > 2 ? t[2] : kTailPad, kTailPad};
    return key_word(last);
}

[[gnu::always_inline]] constexpr uint32_t lm_key_hash(const unsigned char *key, size_t len_bytes) {
    constexpr uint32_t kMultiplier = 37;
    uint32_t h = 0;
    const size_t words = len_bytes / 4;
    bool opens_pair = true;
    size_t i = 0;
    // While a pair opens at i and neither of its words is zero, the pair
    // folds in one step: h * 37 * 37 + w0 * 37 + w1.  Outside constant
    // evaluation a pair of words without a byte to widen is one load.
    if (!std::is_constant_evaluated()) {
        for (; i + 2 <= words; i += 2) {
            uint64_t pair = 0;
            std::memcpy(&pair, key + 4 * i, sizeof pair);
            if ((pair & 0x8080808080808080u) != 0) break;
            if constexpr (std::endian::native == std::endian::little) pair = __builtin_bswap64(pair);
            const auto w0 = uint32_t(pair >> 32), w1 = uint32_t(pair);
            if (w0 == 0 || w1 == 0) break;
            h = h * (kMultiplier * kMultiplier) + w0 * kMultiplier + w1;
        }
    }
    for (; i + 2 <= words; i += 2) {
        const uint32_t w0 = key_word(key + 4 * i), w1 = key_word(key + 4 * i + 4);
        if (w0 == 0 || w1 == 0) break;
        h = h * (kMultiplier * kMultiplier) + w0 * kMultiplier + w1;
    }
    for (; i < words; ++i) {
        const uint32_t w = key_word(key + 4 * i);
        if (opens_pair && w == 0) continue;  // dropped; the next word opens the pair
        h = h * kMultiplier + w;
        opens_pair = !opens_pair;
    }
    const size_t tail = len_bytes % 4;
    if (tail != 0) h = h * kMultiplier + tail_word(key + 4 * words, tail);
    return h;
}

// Bucket of a hash: the hash modulo the size.  [0, size - 1]
constexpr uint32_t bucket_of(uint32_t hash, uint32_t size) { return hash % size; }

// Step of a hash for open addressing (size of 2 or more).  [1, size - 1]
constexpr uint32_t step_of(uint32_t hash, uint32_t size) { return (hash * 7u) % (size - 1) + 1; }

// Property outputs: a 32-bit word or a pointer into the caller's buffer
// (which need not be aligned), and its length into *out_len when given.
inline void put_word(void *buffer, int32_t *out_len, uint32_t value) {
    std::memcpy(buffer, &value, sizeof value);
    if (out_len != nullptr) *out_len = int32_t(sizeof value);
}

inline void put_pointer(void *buffer, int32_t *out_len, const void *value) {
    std::memcpy(buffer, &value, sizeof value);
    if (out_len != nullptr) *out_len = int32_t(sizeof value);
}

// The item function of a print or apply: the list's print function, or the
// one whose address the data argument holds (null when either is missing).
inline lm_item_fn item_function(const lm_list *list, int32_t op, void *data) {
    if (op != LM_APPLY) return list->info->print_fn;
    return data != nullptr ? *static_cast<lm_item_fn *>(data) : nullptr;
}

}  // namespace kel::lm

// --- routines shared between the module's files ------------------------------

// Measures a name or key length: KEL_NULLTERM gives the strlen of `text`
// plus 1 when `with_nul`, any other length at or above 0 is kept.  False for
// another negative length, a null text with a non-zero length, or a measured
// length beyond INT32_MAX.
bool lm__measure(const char *text, int32_t len, bool with_nul, int32_t *out_len);

// lm__copy_out, the copy of a value into a caller's buffer, is exported:
// kel_list.h.

// A block of `size_bytes` from the list's allocate callback, or null.
void *lm__take(lm_list *list, size_t size_bytes);
// Gives a block back through the list's free callback (null is ignored).
void lm__give(lm_list *list, void *block);

// Storage builders and releases; each returns 1, -1 for no memory, or the
// result of what it called.  The releases give back every node and report
// how many held items through *out_items, without touching the item count.
int32_t lm__buckets_build(lm_list *list, lm_buckets **out);
int32_t lm__slots_build(lm_list *list, lm_slots **out);
int32_t lm__buckets_drop(lm_list *list, lm_buckets *rec, int32_t *out_items);
int32_t lm__slots_drop(lm_list *list, lm_slots *rec, int32_t *out_items);

// The node pool.  lm__pool_fill makes prefill - counted nodes (at least 1);
// lm__pool_shrink releases nodes after the prefill fell from `previous`, or
// all of them when `previous` equals the prefill.
int32_t lm__pool_fill(lm_list *list, int32_t counted);
int32_t lm__pool_shrink(lm_list *list, int32_t previous);
int32_t lm__node_get(lm_list *list, lm_node **out);
int32_t lm__node_put(lm_list *list, lm_node *node);

// The key hash and the bucket and step routines stored in the table
// records (lm__hash_key, lm__hash_bucket, lm__hash_step) are exported:
// kel_list.h.

// The operations of each list kind, behind lm_list_op.
int32_t lm__chain_op(lm_list *list, int32_t op, void *key, int32_t key_len, void *data, void **out_data);
int32_t lm__queue_op(lm_list *list, int32_t op, void *data, void **out_data);
int32_t lm__stack_op(lm_list *list, int32_t op, void *data, void **out_data);
// lm__hash_op and lm__slot_op, those of the two hash tables, are exported:
// kel_list.h.

// --- copies in the library's heap ----------------------------------------------
//
// lm__copy_len, lm__copy_new and lm__copy_replace, the copies of a value in
// a block of the library allocator, are exported: kel_list.h.

#endif  // LM_INTERNAL_H
