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

KEL_END_DECLS

#endif /* KEL_CFG_H */
