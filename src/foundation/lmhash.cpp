// lmhash.cpp - the key hash, the bucket and step routines, and the
// operations of the chained and open-addressing hash tables.
//
// A key is the caller's pointer and length, stored in the node as given and
// compared by length and bytes.  Neither table checks for duplicates: a key
// added twice is stored twice.  The key hash itself (lm_key_hash) is
// described in lm_internal.h.
//
// Chained table (lm_buckets): size buckets, each the head of a doubly linked
// chain of LM_STORED nodes; a new node goes to the head of its bucket, so a
// key stored twice is found in its newest copy.  Nodes come from the list's
// pool or allocate callback and go back to the pool on delete.
//
// Open-addressing table (lm_slots): size slots, each with its own node,
// LM_READY (never used), LM_STORED (holds an item) or LM_EMPTIED (its item
// was deleted).  The probe sequence of a key with bucket b and step s starts
// at (b + s) mod size (the sum in unsigned 32 bits) and goes on slot by slot,
// wrapping, for at most size probes.  A lookup goes past slots that hold no
// item, so an absent key costs size probes.  At most size items fit; adds and
// deletes allocate nothing.
//
// The current item of a table is the cursor when it holds an item
// (LM_STORED); a delete from an open table leaves the cursor on the emptied
// slot, which is then no current item.

#include "lm_internal.h"

#include "kel_debug.h"

#include <cstring>

KEL_SOURCE_PATH("generic\\src\\lmhash")

namespace {

// A key argument resolved: `given` when the caller passed a key pointer and
// a length other than KEL_UNUSED; otherwise the empty key.  `hash` is its
// lm_key_hash, which the nodes keep so that a lookup passes the other keys
// of its chain or probe sequence without reading their bytes.
struct Key {
    void *bytes = nullptr;
    int32_t len = 0;
    uint32_t hash = 0;
    bool given = false;
};

[[gnu::always_inline]] inline bool resolve_key(void *key, int32_t key_len, Key *out);
bool same_key(const lm_node *node, const Key &k);
bool holds_item(const lm_node *node) { return node != nullptr && node->state == LM_STORED; }
bool own_routines(const lm_buckets *rec) { return rec->bucket_fn == lm__hash_bucket; }
bool own_routines(const lm_slots *rec) { return rec->bucket_fn == lm__hash_bucket && rec->step_fn == lm__hash_step; }

// The table record of a live list of each kind, into *rec; false for any
// other list (the exported routines are reached by name as well, and a list
// of another kind holds another record).
bool chained_table(lm_list *list, lm_buckets **rec) {
    using kel::lm::live;
    if (!live(list) || !live(list->info) || list->info->type != LM_HASH_CHAINED) return false;
    *rec = static_cast<lm_buckets *>(list->storage);
    return live(*rec) && (*rec)->buckets != nullptr;
}
bool open_table(lm_list *list, lm_slots **rec) {
    using kel::lm::live;
    if (!live(list) || !live(list->info) || list->info->type != LM_HASH_OPEN) return false;
    *rec = static_cast<lm_slots *>(list->storage);
    return live(*rec) && (*rec)->slots != nullptr && (*rec)->size >= kel::lm::kMinOpenSize;
}

[[gnu::always_inline]] inline int32_t hash_find(lm_list *list, lm_buckets *rec, const Key &k, uint32_t *out_bucket);
void hash_unlink(lm_list *list, lm_buckets *rec, lm_node *node);
int32_t hash_print_all(const lm_buckets *rec, lm_item_fn fn);
int32_t hash_apply(const lm_buckets *rec, lm_item_fn fn);

template <class Find, class Walk>
bool keyed_op(lm_list *list, int32_t op, const Key &k, void *data, Find find, Walk walk, int32_t *rc);

[[gnu::always_inline]] inline uint32_t first_probe(const lm_slots *rec, const Key &k);
uint32_t next_slot(const lm_slots *rec, uint32_t at);
[[gnu::always_inline]] inline int32_t slot_find(lm_list *list, lm_slots *rec, const Key &k);
int32_t slot_print_all(const lm_slots *rec, lm_item_fn fn);
int32_t slot_apply(const lm_slots *rec, lm_item_fn fn);

}  // namespace

KEL_API int32_t lm__hash_key(const void *key, int32_t len, uint32_t *out_hash) {
    KEL_EXPECT(len >= 0, PV_FAIL);
    KEL_EXPECT(len == 0 || key != nullptr, PV_FAIL);
    *out_hash = len == 0 ? 0 : kel::lm::lm_key_hash(static_cast<const unsigned char *>(key), size_t(len));
    return PV_SUCCEED;
}

KEL_API int32_t lm__hash_bucket(const void *key, int32_t len, uint32_t size, uint32_t *out_bucket) {
    *out_bucket = 0;
    uint32_t h = 0;
    if (size < kel::lm::kMinChainedSize || lm__hash_key(key, len, &h) != PV_SUCCEED) return PV_FAIL;
    *out_bucket = kel::lm::bucket_of(h, size);
    return PV_SUCCEED;
}

// The step is taken modulo size - 1, so it needs two slots at least.
KEL_API int32_t lm__hash_step(const void *key, int32_t len, uint32_t size, uint32_t *out_step) {
    *out_step = 0;
    uint32_t h = 0;
    if (size < kel::lm::kMinOpenSize || lm__hash_key(key, len, &h) != PV_SUCCEED) return PV_FAIL;
    *out_step = kel::lm::step_of(h, size);
    return PV_SUCCEED;
}

KEL_API int32_t lm__hash_op(lm_list *list, int32_t op, void *key, int32_t key_len, void *data, void **out_data) {
    lm_buckets *rec = nullptr;
    KEL_EXPECT(chained_table(list, &rec), PV_FAIL);
    Key k;
    KEL_EXPECT(resolve_key(key, key_len, &k), PV_FAIL);
    uint32_t bucket = 0;
    int32_t rc = PV_SUCCEED;

    // The most frequent operation goes straight to the lookup.
    if (op == LM_FIND) {
        if (hash_find(list, rec, k, &bucket) != PV_SUCCEED) return KEL_TRACE(LM_NOT_FOUND);
        if (out_data != nullptr) *out_data = list->cursor->data;
        return KEL_TRACE(PV_SUCCEED);
    }

    switch (op) {
        case LM_ADD: {
            if (own_routines(rec) && rec->size >= kel::lm::kMinChainedSize)
                bucket = kel::lm::bucket_of(k.hash, rec->size);
            else
                KEL_EXPECT(rec->bucket_fn(k.bytes, k.len, rec->size, &bucket) == PV_SUCCEED, PV_FAIL);
            KEL_DEBUG_REQUIRE(bucket < rec->size);
            lm_node *node = nullptr;
            rc = lm__node_get(list, &node);
            if (rc != PV_SUCCEED) return KEL_TRACE(rc);
            node->key = k.bytes;
            node->key_len = k.len;
            node->key_hash = k.hash;
            node->data = data;
            node->prev = nullptr;
            node->next = rec->buckets[bucket];
            if (node->next != nullptr) node->next->prev = node;
            rec->buckets[bucket] = node;
            node->state = LM_STORED;
            list->cursor = node;
            list->info->item_count += 1;
            break;
        }
        case LM_DELETE:
            // Deleting from an empty table, by key or not, is a caller's error.
            KEL_EXPECT(list->info->item_count >= 1, PV_FAIL);
            if (k.given && hash_find(list, rec, k, &bucket) != PV_SUCCEED) return KEL_TRACE(LM_NOT_FOUND);
            KEL_EXPECT(holds_item(list->cursor), PV_FAIL);
            hash_unlink(list, rec, list->cursor);
            break;
        default: {
            const auto find = [&](const Key &key) { return hash_find(list, rec, key, &bucket); };
            const auto walk = [&](bool apply, lm_item_fn fn) { return apply ? hash_apply(rec, fn) : hash_print_all(rec, fn); };
            if (!keyed_op(list, op, k, data, find, walk, &rc)) return KEL_TRACE(rc);
            break;
        }
    }
    if (out_data != nullptr) *out_data = list->cursor != nullptr ? list->cursor->data : nullptr;
    return KEL_TRACE(rc);
}

KEL_API int32_t lm__slot_op(lm_list *list, int32_t op, void *key, int32_t key_len, void *data, void **out_data) {
    lm_slots *rec = nullptr;
    KEL_EXPECT(open_table(list, &rec), PV_FAIL);
    Key k;
    KEL_EXPECT(resolve_key(key, key_len, &k), PV_FAIL);
    int32_t rc = PV_SUCCEED;

    // The most frequent operation goes straight to the lookup.
    if (op == LM_FIND) {
        if (slot_find(list, rec, k) != PV_SUCCEED) return KEL_TRACE(LM_NOT_FOUND);
        if (out_data != nullptr) *out_data = list->cursor->data;
        return KEL_TRACE(PV_SUCCEED);
    }

    switch (op) {
        case LM_ADD: {
            lm_node *free_slot = nullptr;
            uint32_t at = first_probe(rec, k);
            for (uint32_t probes = 0; probes < rec->size; ++probes, at = next_slot(rec, at)) {
                if (rec->slots[at]->state != LM_STORED) {
                    free_slot = rec->slots[at];
                    break;
                }
            }
            if (free_slot == nullptr) return KEL_TRACE(PV_FAIL);  // every slot holds an item
            free_slot->key = k.bytes;
            free_slot->key_len = k.len;
            free_slot->key_hash = k.hash;
            free_slot->data = data;
            free_slot->prev = nullptr;
            free_slot->next = nullptr;
            free_slot->state = LM_STORED;
            list->cursor = free_slot;
            list->info->item_count += 1;
            break;
        }
        case LM_DELETE: {
            if (k.given && slot_find(list, rec, k) != PV_SUCCEED) return KEL_TRACE(LM_NOT_FOUND);
            KEL_EXPECT(holds_item(list->cursor), PV_FAIL);
            lm_node *slot = list->cursor;
            list->info->item_count -= 1;
            slot->key = nullptr;
            slot->key_len = 0;
            slot->key_hash = 0;
            slot->data = nullptr;
            slot->state = LM_EMPTIED;
            break;
        }
        default: {
            const auto find = [&](const Key &key) { return slot_find(list, rec, key); };
            const auto walk = [&](bool apply, lm_item_fn fn) { return apply ? slot_apply(rec, fn) : slot_print_all(rec, fn); };
            if (!keyed_op(list, op, k, data, find, walk, &rc)) return KEL_TRACE(rc);
            break;
        }
    }
    if (out_data != nullptr) *out_data = list->cursor != nullptr ? list->cursor->data : nullptr;
    return KEL_TRACE(rc);
}

// End of public API. Implementation details follow.

namespace {

bool resolve_key(void *key, int32_t key_len, Key *out) {
    *out = Key{};
    if (key == nullptr || key_len == KEL_UNUSED) return true;  // no key: the empty key
    int32_t len = key_len;  // a given length needs no measuring
    if (key_len < 0 && !lm__measure(static_cast<const char *>(key), key_len, false, &len)) return false;
    out->bytes = key;
    out->len = len;
    out->hash = len == 0 ? 0 : kel::lm::lm_key_hash(static_cast<const unsigned char *>(key), size_t(len));
    out->given = true;
    return true;
}

// A key found by the very pointer it was stored with needs no byte compare.
bool same_key(const lm_node *node, const Key &k) {
    if (node->key_len != k.len) return false;
    return node->key == k.bytes || k.len == 0 || std::memcmp(node->key, k.bytes, size_t(k.len)) == 0;
}


// The operations that both tables do alike once they can find a key: find,
// replace, current, print, print all and apply.  `find(k)` makes the item of
// key k current and answers PV_SUCCEED, or answers PV_FAIL; `walk(apply,
// fn)` applies fn to every item (apply) or prints them all.  Stores the
// operation's result in *rc and answers true when the caller is to finish
// the operation (hand out the current item); false when it ends here, with
// the caller's out data untouched (an absent key, nothing to replace, no
// item function, or a programming error: the walking operations and
// unknown numbers).
template <class Find, class Walk>
bool keyed_op(lm_list *list, int32_t op, const Key &k, void *data, Find find, Walk walk, int32_t *rc) {
    const auto stop = [rc](int32_t code) {
        *rc = code;
        return false;
    };
    *rc = PV_SUCCEED;
    switch (op) {
        case LM_FIND:
            return find(k) == PV_SUCCEED || stop(LM_NOT_FOUND);
        case LM_REPLACE:
            if (k.given && find(k) != PV_SUCCEED) return stop(LM_NOT_FOUND);
            if (!holds_item(list->cursor)) return stop(PV_FAIL);  // nothing to replace
            list->cursor->data = data;
            return true;
        case LM_CURRENT:
            return true;
        case LM_PRINT:
        case LM_PRINT_ALL:
        case LM_APPLY: {
            const lm_item_fn fn = kel::lm::item_function(list, op, data);
            if (fn == nullptr) return stop(PV_FAIL);
            if (op != LM_PRINT) {
                *rc = walk(op == LM_APPLY, fn);
                return true;
            }
            if (k.given && find(k) != PV_SUCCEED) return stop(LM_NOT_FOUND);
            if (holds_item(list->cursor))
                *rc = fn(list->cursor->data);
            else
                keln_debug_print("\nNULL\n");
            return true;
        }
        default:
            kel_bomb(kSourcePath, __LINE__);  // the walking operations and unknown numbers
            return stop(PV_FAIL);
    }
}

// --- chained table -----------------------------------------------------------

int32_t hash_find(lm_list *list, lm_buckets *rec, const Key &k, uint32_t *out_bucket) {
    // With the table's own routine the bucket comes from the key's hash, and
    // a node whose kept hash differs holds another key.  A caller's routine
    // may place keys by other rules: compare every node of the bucket then.
    const bool by_hash = own_routines(rec) && rec->size >= kel::lm::kMinChainedSize;
    if (by_hash)
        *out_bucket = kel::lm::bucket_of(k.hash, rec->size);
    else if (rec->bucket_fn(k.bytes, k.len, rec->size, out_bucket) != PV_SUCCEED)
        return PV_FAIL;
    KEL_DEBUG_REQUIRE(*out_bucket < rec->size);
    for (lm_node *node = rec->buckets[*out_bucket]; node != nullptr; node = node->next) {
        if ((!by_hash || node->key_hash == k.hash) && same_key(node, k)) {
            list->cursor = node;
            return PV_SUCCEED;
        }
    }
    return PV_FAIL;
}

void hash_unlink(lm_list *list, lm_buckets *rec, lm_node *node) {
    uint32_t bucket = 0;
    rec->bucket_fn(node->key, node->key_len, rec->size, &bucket);
    KEL_DEBUG_REQUIRE(bucket < rec->size);
    if (node->prev != nullptr) node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    if (rec->buckets[bucket] == node) rec->buckets[bucket] = node->next;
    list->cursor = node->prev != nullptr ? node->prev : node->next;
    list->info->item_count -= 1;
    lm__node_put(list, node);
}

// Each bucket: its keys, then its data; a call that gives 0 ends the pass it
// is in, and the walk stops after that bucket.
int32_t hash_print_all(const lm_buckets *rec, lm_item_fn fn) {
    int32_t last = PV_SUCCEED;
    bool stopped = false;
    for (uint32_t i = 0; i < rec->size && !stopped; ++i) {
        lm_node *head = rec->buckets[i];
        if (head == nullptr) {
            keln_debug_print("\n***Chain empty***\n");
            continue;
        }
        keln_debug_print("\nKeys:\n");
        for (lm_node *n = head; n != nullptr; n = n->next)
            if ((last = fn(n->key)) == 0) { stopped = true; break; }
        keln_debug_print("\nData:\n");
        for (lm_node *n = head; n != nullptr; n = n->next)
            if ((last = fn(n->data)) == 0) { stopped = true; break; }
        keln_debug_print("\n");
    }
    return stopped ? PV_FAIL : last;
}

int32_t hash_apply(const lm_buckets *rec, lm_item_fn fn) {
    int32_t last = PV_SUCCEED;
    for (uint32_t i = 0; i < rec->size; ++i)
        for (lm_node *n = rec->buckets[i]; n != nullptr; n = n->next)
            if ((last = fn(n->data)) == 0) return last;
    return last;
}

// --- open-addressing table ---------------------------------------------------

uint32_t first_probe(const lm_slots *rec, const Key &k) {
    uint32_t b = 0, s = 0;
    if (own_routines(rec)) {
        // The table's own routines: the key's hash serves both.
        b = kel::lm::bucket_of(k.hash, rec->size);
        s = kel::lm::step_of(k.hash, rec->size);
    } else {
        rec->bucket_fn(k.bytes, k.len, rec->size, &b);
        rec->step_fn(k.bytes, k.len, rec->size, &s);
    }
    KEL_DEBUG_REQUIRE(b < rec->size && s < rec->size);
    // (b + s) mod size, the sum taken in 32 bits.  Both are below size, so
    // unless the sum wrapped (sizes above 2^31) one subtraction does.
    const uint32_t sum = b + s;
    if (sum < b) return sum % rec->size;
    return sum >= rec->size ? sum - rec->size : sum;
}

// The slot after `at`, wrapping from the last to slot 0.
uint32_t next_slot(const lm_slots *rec, uint32_t at) {
    KEL_DEBUG_REQUIRE(at < rec->size);
    return at + 1 == rec->size ? 0 : at + 1;
}

int32_t slot_find(lm_list *list, lm_slots *rec, const Key &k) {
    const bool by_hash = own_routines(rec);
    uint32_t at = first_probe(rec, k);
    for (uint32_t probes = 0; probes < rec->size; ++probes, at = next_slot(rec, at)) {
        lm_node *slot = rec->slots[at];
        if (slot->state == LM_STORED && (!by_hash || slot->key_hash == k.hash) && same_key(slot, k)) {
            list->cursor = slot;
            return PV_SUCCEED;
        }
    }
    return PV_FAIL;
}

// Keys of every item in slot order, then their data; a call that gives 0
// ends the pass it is in (the data pass still runs).
int32_t slot_print_all(const lm_slots *rec, lm_item_fn fn) {
    int32_t last = PV_SUCCEED;
    bool stopped = false;
    keln_debug_print("Keys:\n");
    for (uint32_t i = 0; i < rec->size; ++i)
        if (holds_item(rec->slots[i]) && (last = fn(rec->slots[i]->key)) == 0) { stopped = true; break; }
    keln_debug_print("\nData:\n");
    for (uint32_t i = 0; i < rec->size; ++i)
        if (holds_item(rec->slots[i]) && (last = fn(rec->slots[i]->data)) == 0) { stopped = true; break; }
    keln_debug_print("\n");
    return stopped ? PV_FAIL : last;
}

int32_t slot_apply(const lm_slots *rec, lm_item_fn fn) {
    int32_t last = PV_SUCCEED;
    for (uint32_t i = 0; i < rec->size; ++i)
        if (holds_item(rec->slots[i]) && (last = fn(rec->slots[i]->data)) == 0) return last;
    return last;
}

}  // namespace

// The look-ups behind LM_FIND, by name: the item of the key becomes the
// list's current one.
KEL_API int32_t lm__hash_find(lm_list *list, void *key, int32_t key_len, uint32_t *out_bucket) {
    lm_buckets *rec = nullptr;
    KEL_EXPECT(chained_table(list, &rec) && out_bucket != nullptr, PV_FAIL);
    Key k;
    KEL_EXPECT(resolve_key(key, key_len, &k), PV_FAIL);
    return KEL_TRACE(hash_find(list, rec, k, out_bucket));
}

KEL_API int32_t lm__slot_find(lm_list *list, void *key, int32_t key_len) {
    lm_slots *rec = nullptr;
    KEL_EXPECT(open_table(list, &rec), PV_FAIL);
    Key k;
    KEL_EXPECT(resolve_key(key, key_len, &k), PV_FAIL);
    return KEL_TRACE(slot_find(list, rec, k));
}
