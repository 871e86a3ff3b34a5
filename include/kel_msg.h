/*
 * kel_msg.h - the localized message catalogue and the error texts built
 * from it.
 *
 * Messages live in the message files of a language (under the installation
 * home, locales/message/LANGUAGE/FILE), one section per layer, one entry per
 * message: the SQLSTATE and the pieces of the text, stored as UTF-8.  A
 * catalogue node holds, for one pair of language and character set, the
 * files read so far, their layers and at most KEL_MSG_CACHE_MAX messages
 * converted into the character set; a full node evicts its oldest message
 * (by insertion, not by use) for each new one.  Nodes are shared by every
 * locale entry with that pair and belong to the context's localisation
 * globals (keln_intl_message_drop frees them).
 *
 * A context opens its catalogue with kel_errinit, which reads "kelnlib.loc"
 * with the layers below and preloads the four default messages of layer 1;
 * later look-ups load single messages on demand.
 *
 *   layer 1  "keldefaults"  fallback texts: 1 memory, 2 layer, 3 origin,
 *                           4 message
 *   layer 2  "kellayer"     layer texts, by the error number's layer byte
 *   layer 3  "kelorigin"    origin texts, by the origin byte
 *   layer 4  "kelapierror"  message texts, by the low byte
 *
 * An error number is layer << 24 | origin << 16 | severity << 8 | message.
 * Its text is "ROUTINE: LAYER: ORIGIN: MESSAGE", with up to two further
 * parameters put into the message text (the placeholders %1 and %2 of
 * intl_strbuild, tbxintl.h).
 *
 * Every look-up and addition runs under the node's mutex.  Texts are handed
 * out as copies made under that mutex, never as pointers into the cache, so
 * a look-up on another thread that evicts the message cannot pull a text
 * from under its reader.
 */
#ifndef KEL_MSG_H
#define KEL_MSG_H

#include "kel_base.h"
#include "kel_context.h"
#include "kel_intl.h"
#include "kel_thread.h"

KEL_BEGIN_DECLS

struct keln_gid_entry;

/* The most messages a node caches. */
#define KEL_MSG_CACHE_MAX 100
/* The most messages one preload table may ask for. */
#define KEL_MSG_PRELOAD_MAX 100

/* Layers of the library's own catalogue. */
#define KEL_MSG_LAYER_DEFAULTS 1
#define KEL_MSG_LAYER_LAYER    2
#define KEL_MSG_LAYER_ORIGIN   3
#define KEL_MSG_LAYER_API      4

/* The origin whose message texts come from the internationalisation
 * library (intl_errstr of the negated message number). */
#define KEL_MSG_ORIGIN_INTL 5

/* The message-catalogue handle of a context (ctx->msg_handle). */
typedef struct kel_err_handle {
    kel_locale *locale;  /* the context's default locale at the latest kel_errinit */
    char *file_name;     /* the message file: "kelnlib.loc"; owned */
} kel_err_handle;

struct kel_err_file;
struct kel_err_message;

/* One catalogue node: a language in a character set.  Everything below the
 * identifiers is guarded by `mutex`. */
typedef struct kel_msg_node {
    struct keln_gid_entry *language_id;   /* the language's object identifier */
    struct keln_gid_entry *charset_id;    /* the character-set description's identifier */
    struct kel_err_file *files;           /* files read, in reading order */
    struct kel_err_message *newest;       /* the age list: every cached message, newest first */
    int32_t count;                        /* cached messages, 0 to KEL_MSG_CACHE_MAX */
    keln_mutex mutex;
    struct kel_msg_node *next;
} kel_msg_node;

/* A row of a layer table: the layer's identifier and its section name. */
typedef struct kel_err_layerdef {
    uint32_t layer;
    const char *section;
} kel_err_layerdef;

/* A message of a layer: a row of a preload table and the key of a look-up. */
typedef struct kel_err_msgid {
    uint32_t layer;
    uint32_t number;
} kel_err_msgid;

/* --- the catalogue ------------------------------------------------------ */

/* Opens the context's catalogue: makes its handle when it has none (on the
 * context's default locale, file "kelnlib.loc"), else moves the handle to the
 * current default locale; then reads the library's catalogue as kel_err_init
 * does and returns its result.  -1 when the handle cannot be made (the
 * context then keeps none).  The context, its default locale and that
 * locale's message entry (with its language name and node) are required.
 * No lock: call it while no other thread uses the context's catalogue. */
KEL_API int32_t kel_errinit(kel_context *ctx);

/* Frees the context's handle and clears ctx->msg_handle; 1, also without a
 * handle.  The nodes stay with the localisation globals. */
KEL_API int32_t kel_errdrop(kel_context *ctx);

/* Reads the handle's message file into the node of the handle's locale:
 * the sections of the layer table (n_layers rows, at least 1), and from
 * them the messages of the preload table (n_preload rows, 0 to
 * KEL_MSG_PRELOAD_MAX; null for none).  A file already read is read again
 * for its preloads only.
 *   1     every listed section was found
 *   0     a listed section is missing, or the node's mutex cannot be taken;
 *         a file record made by this call is dropped with its messages
 *   -1    no memory (nothing half-made stays)
 *   -301  the reader failed (its code in ctx->last_reader_error)
 *   -414  the file cannot be opened (and 0 or -301 of the path builder)
 *   or the code of a failed text conversion. */
KEL_API int32_t kel_err_init(kel_context *ctx, kel_err_handle *handle, const kel_err_layerdef *layers,
                             int32_t n_layers, const kel_err_msgid *preload, int32_t n_preload);

/* Looks a message up, loading it from the file on a miss, and stores a
 * NUL-terminated copy of its text, in the locale's character set, in
 * *text_out; the caller frees it with keln_free.  The copy is made under the
 * node's mutex.  1; 0 when the catalogue has no such file, layer or message
 * (the file is not opened for a layer it was not read with); -1 no memory;
 * or a failure code as for kel_err_init.  *text_out is null unless 1. */
KEL_API int32_t kel_err_msg(kel_context *ctx, kel_err_handle *handle, const kel_err_msgid *id,
                            char **text_out);

/* Looks a message up as kel_err_msg does and stores its SQLSTATE's length
 * in *out_len.  When the SQLSTATE fits buf_len bytes it is copied, the rest
 * of buf zero-filled (no terminator when it fills buf exactly), and 1 is
 * returned; 0 when it does not fit (buf untouched); otherwise the look-up's
 * result.  buf_len must be at least 1. */
KEL_API int32_t kel_err_sqlstate(kel_context *ctx, kel_err_handle *handle, uint32_t number, uint32_t layer,
                                 char *buf, int32_t buf_len, int32_t *out_len);

/* Hangs on `entry` the node of its language and character set, making the
 * node when the context has none (under the caller's localisation mutex).
 * The entry's character-set description must be loaded.  1; -1 no memory;
 * 0 when the node's mutex cannot be made.  `unused` is not read. */
KEL_API int32_t kel__msg_node_attach(kel_context *ctx, struct keln_gid_entry *language_id,
                                     kel_intl_entry *entry, void *unused);

/* Frees every node of the context with its files, layers, messages and
 * mutex, and empties the list.  No lock. */
KEL_API void keln_intl_message_drop(kel_context *ctx);

/* --- error texts -------------------------------------------------------- */

/* Parameter types. */
#define KEL_EP_STRING 0 /* a NUL-terminated string */
#define KEL_EP_INT    8 /* the address of an int32_t, read when the text is built */

typedef struct kel_errparam {
    int32_t type;        /* KEL_EP_STRING or KEL_EP_INT */
    const void *value;
} kel_errparam;

/* The parameters of an error text.  The first is the reporting routine's
 * name; the others are put into the message text as the format describes
 * them. */
typedef struct kel_errparams {
    int32_t count;            /* 1 to 3 */
    const char *format;       /* "%s", "%ld", "%s %s", "%ld %s", "%ld %ld", "%s %ld" */
    kel_errparam params[3];
} kel_errparams;

/* The builders clear the whole record and fill it; each returns the
 * record.  The integers are kept by address. */
KEL_API kel_errparams *kel_ep_s(kel_errparams *ep, const char *name);
KEL_API kel_errparams *kel_ep_sd(kel_errparams *ep, const char *name, const int32_t *d);
KEL_API kel_errparams *kel_ep_ss(kel_errparams *ep, const char *name, const char *s);
KEL_API kel_errparams *kel_ep_sss(kel_errparams *ep, const char *name, const char *s1, const char *s2);
KEL_API kel_errparams *kel_ep_sds(kel_errparams *ep, const char *name, const int32_t *d, const char *s);
KEL_API kel_errparams *kel_ep_sdd(kel_errparams *ep, const char *name, const int32_t *d1, const int32_t *d2);
KEL_API kel_errparams *kel_ep_ssd(kel_errparams *ep, const char *name, const char *s, const int32_t *d);

/* The record handed to the context's client-message callback. */
#define KEL_CLIENTMSG_TEXT_ROOM 1024
typedef struct kel_clientmsg {
    int32_t severity;                        /* bits 8 to 15 of the error number */
    int32_t msgnumber;                       /* the whole error number */
    char text[KEL_CLIENTMSG_TEXT_ROOM];      /* the error text, NUL-terminated */
    int32_t textlen;
    int32_t osnumber;                        /* 0 */
    char ostext[KEL_CLIENTMSG_TEXT_ROOM];    /* empty */
    int32_t ostextlen;                       /* 0 */
    int32_t status;                          /* not set */
    char sqlstate[8];
    int32_t sqlstatelen;
} kel_clientmsg;

/* The context's client-message callback (ctx->client_msg_fn). */
typedef int32_t (*kel_clientmsg_fn)(kel_context *ctx, kel_clientmsg *msg);

/* Writes the error text of `errnum` into buf (buf_size bytes, no
 * terminator) and stores the bytes written in *out_len.  A message text
 * given (msg, msg_len) is used as it stands; otherwise the message comes
 * from `msg_layer` of the catalogue, with the parameters after the first put
 * in.  fit 0: a text longer than buf_size is not written, its whole length
 * goes to *out_len and 0 is returned; fit 1: the text is cut at buf_size.
 * 1 otherwise.  Parts the catalogue cannot give fall back to the default
 * messages of layer 1 and then to built-in texts. */
KEL_API int32_t kel_notrunc_errmsg(kel_context *ctx, kel_err_handle *handle, uint32_t errnum,
                                   const kel_errparams *ep, const char *msg, int32_t msg_len,
                                   uint32_t msg_layer, int32_t fit, char *buf, int32_t buf_size,
                                   int32_t *out_len);

/* kel_notrunc_errmsg with fit 1. */
KEL_API void kel_build_errmsg(kel_context *ctx, kel_err_handle *handle, uint32_t errnum,
                              const kel_errparams *ep, const char *msg, int32_t msg_len, uint32_t msg_layer,
                              char *buf, int32_t buf_size, int32_t *out_len);

/* Builds the client message of `errnum` (text from layer 4, SQLSTATE, or
 * "ZZZZZ" without one) and returns what the context's callback returns; 0
 * at once without a callback.  A context without a catalogue handle gets the
 * built-in texts of every part ("unable to get ...") and "ZZZZZ". */
KEL_API int32_t kel__err_raise_callback(kel_context *ctx, uint32_t errnum, const kel_errparams *ep);

KEL_END_DECLS

#endif /* KEL_MSG_H */
