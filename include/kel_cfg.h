/*
 * kel_cfg.h - the runtime configuration reader: the handle callers hold and
 * the process-wide application global that anchors the chain of parsed
 * configuration files.
 *
 * keln_cfg (a handle on one opened configuration file) and keln_cfg_iter
 * (a walk over the values of an entry) are opaque: callers hold pointers
 * and pass them back.  kel_appglobal is public and its layout is fixed,
 * since callers may reference the record too.
 */
#ifndef KEL_CFG_H
#define KEL_CFG_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_thread.h"

KEL_BEGIN_DECLS

typedef struct keln_cfg keln_cfg;
typedef struct keln_cfg_iter keln_cfg_iter;
struct keln_cfg_file;

/* The process-wide, reference-counted application global, zero-filled when
 * made. */
typedef struct kel_appglobal {
    uint32_t usage[4];                 /* usage counters; never changed by the library,
                                          all 0 at the last drop */
    int32_t refcount;                  /* references given out */
    void *caller_value;                /* the value given at the first reference */
    keln_mutex mutex;                  /* guards the count and the chain */
    struct keln_cfg_file *first_file;  /* first file node of the chain, or null */
} kel_appglobal;

/* Flag of kel_appglobal_alloc and kel_appglobal_drop: the library's one
 * static instance (otherwise a record of the caller's own). */
#define KEL_APPGLOBAL_STATIC 1u

/* Gives a reference to the application global in *out: the static instance
 * with KEL_APPGLOBAL_STATIC, else a new record.  `caller_value` is stored at
 * the first reference.  1; 0 when the record's mutex cannot be made or
 * taken; -1 when a new record cannot be allocated. */
KEL_API int32_t kel_appglobal_alloc(kel_appglobal **out, void *caller_value, uint32_t flags);
/* Gives a reference back, with the flags of kel_appglobal_alloc; the last
 * one drops the configuration chain and (without KEL_APPGLOBAL_STATIC) frees
 * the record.  1, or 0 when the mutex cannot be taken. */
KEL_API int32_t kel_appglobal_drop(kel_appglobal *global, uint32_t flags);

/* Name lengths of keln_init_cfg besides 1 to 512 bytes. */
#define KEL_CFG_DEFAULT_FILE (-99999) /* $TABRIX/ini/qes.cfg */
/* Options of keln_drop_cfg. */
#define KEL_CFG_DROP_NORMAL (-99999)
#define KEL_CFG_DROP_FORCED 300
/* Results of keln_get_cfg besides 1 and 0. */
#define KEL_CFG_TRUNCATED (-113)
#define KEL_CFG_NO_MORE (-204)

/* Opens the configuration file named by `name_len` bytes of `name` (-9: a
 * NUL-terminated name; KEL_CFG_DEFAULT_FILE: the installation's ini/qes.cfg)
 * and stores a new handle in *out.  The file is parsed once per process and
 * shared by every handle of the same name.  1, or 0 after a report through
 * the context's client-message callback. */
KEL_API int32_t keln_init_cfg(kel_context *ctx, const char *name, int32_t name_len, keln_cfg **out);
/* Gives a handle back (KEL_CFG_DROP_NORMAL), or ends its file for every
 * handle (KEL_CFG_DROP_FORCED: the others are detached).  The last handle
 * frees the parsed copy.  1, or 0 for a detached handle. */
KEL_API int32_t keln_drop_cfg(keln_cfg *cfg, int32_t option);
/* Drops a whole chain of file nodes with their parsed copies; live handles
 * are detached.  Called by the application global's last drop. */
KEL_API void keln_globdrop_cfg(struct keln_cfg_file *first);

/* Copies a value of `key` in `section` (lengths -9: NUL-terminated) into
 * buf: the key's own values in file order, then those of the included
 * sections, depth first.  Without `iter` (or with *iter null at the start)
 * the first value; with `iter` one value per call.  1 copied whole (a NUL
 * added when there is room); KEL_CFG_TRUNCATED the buffer filled, no NUL;
 * KEL_CFG_NO_MORE no (more) values, *iter null again; 0 failure.  *full_len
 * (when given) receives the value's length. */
KEL_API int32_t keln_get_cfg(keln_cfg *cfg, const char *section, int32_t section_len, const char *key,
                             int32_t key_len, keln_cfg_iter **iter, char *buf, int32_t buf_len,
                             int32_t *full_len);
/* Ends an iteration given up before KEL_CFG_NO_MORE.  Returns 1. */
KEL_API int32_t keln_nextdrop_cfg(keln_cfg *cfg, keln_cfg_iter *iter);

/* The parse of one file node, as keln_init_cfg runs it on a node of the
 * application global's chain whose parsed copy is still empty:
 * cfg__init_parse opens the copy's file and makes its reader state (1, or 0
 * after a report); cfg__parse reads the whole file into the copy's
 * sections (1 when the file was read to its end, syntax errors the parser
 * got past included; 0 when it had to give up); cfg__clean_parse releases
 * the reader state and closes the file (1).  A parse keeps its state in
 * the node's parsed copy; the node is the caller's to guard while it runs. */
KEL_API int32_t cfg__init_parse(struct keln_cfg_file *node);
KEL_API int32_t cfg__parse(struct keln_cfg_file *node);
KEL_API int32_t cfg__clean_parse(struct keln_cfg_file *node);

/* Pieces of a parse in progress (between cfg__init_parse and
 * cfg__clean_parse of the node), as the parser uses them.  A token stands
 * for some bytes of the node's read buffer; a chain of tokens for their
 * joined text.
 * cfg__getc: the image of the file's next character, -1 at its end or on a
 * failure.  cfg__lexstate: 1 the normal, 2 the string condition of the
 * scanner; returns it.
 * cfg__newtok: a new empty token at the current read position (null when
 * out of memory); cfg__cat: chain b appended to chain a, returns a;
 * cfg__catbuf: the joined text of a chain in a new block of the copy's
 * pool, not NUL-terminated (1, or 0 when out of memory); cfg__clearparse:
 * drops every token but the newest (flag 0 also marks the current section
 * bad); cfg__clearbuf: moves the text still needed to the buffer's front;
 * cfg__parse_error: reports a syntax error at the current token, returns 1.
 * cfg__add_section, cfg__add_entry, cfg__add_include: add to the copy a
 * section, an entry of the current section, an include of the current
 * section, named by token chains (1, 0 when not added). */
struct cfg__token;
KEL_API int32_t cfg__getc(struct keln_cfg_file *node);
KEL_API int32_t cfg__lexstate(struct keln_cfg_file *node, int32_t condition);
KEL_API struct cfg__token *cfg__newtok(struct keln_cfg_file *node);
KEL_API struct cfg__token *cfg__cat(struct keln_cfg_file *node, struct cfg__token *a, struct cfg__token *b);
KEL_API int32_t cfg__catbuf(struct keln_cfg_file *node, const struct cfg__token *chain, char **text,
                            uint32_t *len);
KEL_API void cfg__clearparse(struct keln_cfg_file *node, int32_t flag);
KEL_API void cfg__clearbuf(struct keln_cfg_file *node);
KEL_API int32_t cfg__parse_error(struct keln_cfg_file *node);
KEL_API int32_t cfg__add_section(struct keln_cfg_file *node, struct cfg__token *name);
KEL_API int32_t cfg__add_entry(struct keln_cfg_file *node, struct cfg__token *key, struct cfg__token *value);
KEL_API int32_t cfg__add_include(struct keln_cfg_file *node, struct cfg__token *name);

KEL_END_DECLS

#endif /* KEL_CFG_H */
