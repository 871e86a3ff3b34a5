// kelcfg_records.h - the records of the configuration reader (internal).
//
// A handle (keln_cfg) sits in the ring of its file node; a file node
// (keln_cfg_file) sits on the application global's chain and owns the
// parsed copy (keln_cfg_data) of its file.  Everything inside a parsed
// copy - sections, entries, values, their texts, the reader state and the
// tokens of a parse - comes from the copy's pool (a kel_mm); the lists come
// from the copy's list-manager context, whose records are cut in bulk from
// large blocks that the copy owns.  Dropping the pool and those blocks frees
// the whole copy at once, without visiting a list.
//
// Texts (section names, keys, values, include names) are the file's raw
// bytes as the parser joined them, not NUL-terminated; they are compared by
// length and bytes.  A value's text follows its record in the same pool
// block: freeing the record frees the text.  An entry's block holds the
// entry, its first value, its key and that value's text; it is cut from the
// list-manager memory beside the entry's lists (a parse makes one for every
// entry), so it too stays until the copy is dropped.
#ifndef KEL_CFG_RECORDS_H
#define KEL_CFG_RECORDS_H

#include <cstdint>

#include "cfg/kelmmgr.h"
#include "kel_cfg.h"
#include "kel_context.h"
#include "kel_list.h"
#include "kel_thread.h"

struct cfg__readstate;
struct cfg__list_block;

struct keln_cfg {
    keln_cfg *next;             // ring of the file node's handles
    keln_cfg *prev;
    kel_context *ctx;           // the context given at the open
    keln_cfg_file *file;        // null once detached by a forced drop
};

struct keln_cfg_file {
    keln_cfg_file *next;        // chain of the application global
    keln_cfg_file *prev;        // null for the first node
    int32_t count;              // handles in the ring
    keln_cfg *head;             // newest handle
    struct keln_cfg_data *data; // null until loaded
    keln_mutex mutex;
    int32_t state;              // KEL_CFG_LOADING, KEL_CFG_LOADED or KEL_CFG_FAILED
};

// A file node's load state: finders attach to a node being loaded and wait
// for the load; a node whose load failed is skipped and taken off the chain.
inline constexpr int32_t KEL_CFG_LOADING = 0;
inline constexpr int32_t KEL_CFG_LOADED = 1;
inline constexpr int32_t KEL_CFG_FAILED = -1;

struct keln_cfg_data {
    char *name;                 // in the pool, NUL-terminated
    uint32_t name_len;          // without the NUL
    lm_ctx *lm;                 // owns the lists of this copy; named by the file name
    lm_list *sections;          // chained hash of keln_cfg_section by name
    kel_mm *pool;               // holds every record and text of the copy
    void *pool_block;           // the keln_malloc block the pool is built in
    keln_mutex mutex;           // the pool's lock
    cfg__readstate *reader;     // while the file is parsed
    // The list-manager context's memory: blocks from keln_malloc, newest
    // first, cut from the front; a record given back stays in its block
    // until the copy is dropped.
    cfg__list_block *list_blocks;
    unsigned char *list_next;   // free bytes of the newest block
    size_t list_room;
    size_t list_total;          // bytes of all the blocks
    uint64_t lookup_gen;        // stamp of the current look-up (under the mutex)
    uint64_t level_serial;      // serial of the newest look-up level (under the mutex)
};

struct keln_cfg_section {
    char *name;
    uint32_t name_len;
    lm_list *includes;          // linked list of keln_cfg_value naming earlier sections
    lm_list *entries;           // chained hash of keln_cfg_entry by key
    struct keln_cfg_entry *first_entry;  // the same entries, newest first, for walks
    uint32_t entry_count;       // entries in `entries`
    uint32_t table_size;        // buckets of `entries`
    uint64_t empty_gen;         // look-up stamp under which this section gave nothing
    int32_t empty_anchor;       // ... while the level of this depth, of serial empty_serial,
    uint64_t empty_serial;      //     is on the chain (-1: on any chain)
};

struct keln_cfg_entry {
    char *key;
    uint32_t key_len;
    lm_list *values;            // linked list of keln_cfg_value, in file order
    keln_cfg_entry *next_in_section;  // chain from keln_cfg_section::first_entry
};

struct keln_cfg_value {
    char *text;                 // may be empty (length 0)
    uint32_t len;
};

// The value made with an entry, in the entry's own block.
inline keln_cfg_value *kel__cfg_first_value(keln_cfg_entry *entry) {
    return reinterpret_cast<keln_cfg_value *>(entry + 1);
}

// `size` bytes of the copy's list-manager memory (8-aligned, not zeroed),
// or null: the same cut as the copy's list records, freed with them when
// the copy is dropped.
inline void *kel__cfg_list_memory(keln_cfg_data *data, size_t size) {
    return data->lm->alloc_fn(data->lm->cb_arg, size);
}
// One level of a walk over the values of a key (from the copy's pool): the
// section searched, its entry of the key (or null), the cursors over the
// entry's values and over the section's includes, and the neighbouring
// levels.  The caller holds the deepest level.
struct keln_cfg_iter {
    keln_cfg_section *section;
    keln_cfg_entry *entry;
    keln_cfg_value *value;
    keln_cfg_value *include;
    lm_node *value_cursor;
    lm_node *include_cursor;
    keln_cfg_iter *parent;
    keln_cfg_iter *child;
    int32_t phase;              // 0 values, 1 includes not started, 2 includes
    int32_t fresh;              // made by the current call
    int32_t local;              // the root of a single look-up, on its caller's stack
    int32_t depth;              // levels above this one: 0 at the root
    int32_t anchor;             // what this level gave depends on the levels down to this depth
                                // staying on the chain; -1 when it depends on none
    uint64_t serial;            // tells this level from a later one at the same depth
};

// Error numbers of the configuration reader (layer 1, origin 4).
inline constexpr uint32_t KEL_CFG_E_LIST = 0x01040601;
inline constexpr uint32_t KEL_CFG_E_NOMEM = 0x01040602;
inline constexpr uint32_t KEL_CFG_E_OPEN = 0x01040603;
inline constexpr uint32_t KEL_CFG_E_DETACHED = 0x01040604;
inline constexpr uint32_t KEL_CFG_E_NAMELEN = 0x01040605;
inline constexpr uint32_t KEL_CFG_E_READ = 0x01040606;
inline constexpr uint32_t KEL_CFG_E_NOSECTION = 0x01040607;
inline constexpr uint32_t KEL_CFG_E_INCLUDE = 0x01040007;
inline constexpr uint32_t KEL_CFG_E_SYNTAX = 0x01040008;
inline constexpr uint32_t KEL_CFG_E_OTHERS = 0x01040009;

// Raises report `number` of the configuration reader for `ctx` through the
// context's client-message callback (kel__err_raise_callback, the texts of
// the context's catalogue, or the built-in texts when it has none): the
// routine name `routine` and, when not null, one text `text` (kel_ep_s or
// kel_ep_ss).  Silent for a null context or one without a callback.
void kel__cfg_raise(kel_context *ctx, uint32_t number, const char *routine, const char *text = nullptr);

// Raises the syntax error KEL_CFG_E_SYNTAX for `ctx` as kel__cfg_raise
// does (kel_ep_sds): the file name, the reader's line count (read through
// `line` when the text is built) and the current token's text.
void kel__cfg_raise_syntax(kel_context *ctx, const char *file, const uint32_t *line, const char *token);

// A tap that sees each report before it is raised, its parameters as texts
// (the line count in decimal): the white-box tests record them there, as a
// built text does not show them without a catalogue.  Returns the previous
// tap.
using kel_cfg_report_sink = void (*)(kel_context *ctx, uint32_t number, const char *const *params,
                                     int32_t count);
kel_cfg_report_sink kel__cfg_set_report_sink(kel_cfg_report_sink sink);

// The parsed copy's life: a new, empty copy named by `name_len` bytes of
// `name`, its pool built in a keln_malloc block and locked by the copy's
// mutex (1, or 0 after a report); and the drop of a copy with everything in
// it (accepts null).
int32_t kel__cfg_data_create(kel_context *ctx, const char *name, uint32_t name_len, keln_cfg_data **out);
void kel__cfg_drop_data(keln_cfg_data *data);
void kel__cfg_drop_section(keln_cfg_data *data, keln_cfg_section *section);
void kel__cfg_drop_entry(keln_cfg_data *data, keln_cfg_entry *entry);

// The pool's callbacks.
int32_t kel__cfg_lock(kel_mm *mm, void *mutex);
int32_t kel__cfg_unlock(kel_mm *mm, void *mutex);
void *kel__cfg_pool_alloc(kel_mm *mm, void *arg, uint32_t size);
void kel__cfg_pool_free(kel_mm *mm, void *arg, void *block);

// The store (kelcfg_store): finding or making the node of a name with `h`
// attached (*loaded 1 loaded, 2 being loaded, 0 new: the caller loads it),
// loading a new node for its opener `h`, and a look-up's entry to the copy
// behind a handle (its mutex taken; null when detached).
int32_t kel__cfg_find_file(kel_context *ctx, const char *name, int32_t len, keln_cfg *h, keln_cfg_file **out,
                           int32_t *loaded);
int32_t kel__cfg_load(keln_cfg_file *node, keln_cfg *h);
keln_cfg_data *kel__cfg_enter_data(keln_cfg *cfg);

// The parse (kelcfgy) that reads the data's file into the data's sections,
// cfg__init_parse, cfg__parse and cfg__clean_parse, is exported: kel_cfg.h.

#endif  // KEL_CFG_RECORDS_H
