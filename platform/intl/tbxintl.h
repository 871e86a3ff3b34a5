/*
 * tbxintl.h - the internationalisation library: memory and text services,
 * and the reader of the installation's sectioned localisation files.
 *
 * This is the library that the support library takes its memory from and
 * that reads the installation's environment.  Everything it formats or parses
 * is done in the C locale, whatever locale the process has selected.
 *
 * All functions are safe to call from several threads at once; a reader
 * state is used by one thread at a time.
 */
#ifndef TBXINTL_H
#define TBXINTL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(INTL_BUILDING)
#define INTL_API __attribute__((visibility("default")))
#else
#define INTL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of this library; intl_errstr gives their texts. */
#define INTL_OK          0
#define INTL_E_MEMORY   -1 /* out of memory */
#define INTL_E_NOHOME   -2 /* TABRIX is set to the empty text */
#define INTL_E_NOROOM   -3 /* a value does not fit the buffer given */
#define INTL_E_ARG      -4 /* a null pointer or a negative size */
#define INTL_E_OPEN     -5 /* a file cannot be opened */
#define INTL_E_READ     -6 /* a file cannot be read */
#define INTL_E_SYNTAX   -7 /* a file is malformed */
#define INTL_E_STATE    -8 /* a reader call out of order */
#define INTL_E_TOOBIG   -9 /* a file is larger than the reader takes */

/* Memory.  keln_malloc and keln_calloc give a block or null; keln_realloc
 * with a null block makes a new one, and on failure leaves the old block
 * as it was.  A size of 0 still gives a distinct block.  keln_free accepts
 * null. */
INTL_API void *keln_malloc(size_t size);
INTL_API void *keln_calloc(size_t count, size_t size);
INTL_API void *keln_realloc(void *block, size_t size);
INTL_API void keln_free(void *block);

/* Test control: make the nth allocation from now (1 = the very next call of
 * keln_malloc, keln_calloc or keln_realloc) fail with null, once.  0 turns the
 * injection off, which is the state at load.  Returns the previous setting.
 * Meant for tests of out-of-memory paths; it counts allocations of every
 * thread. */
INTL_API int32_t intl_fault_fail_nth(int32_t nth);

/* Bounded copy and append of NUL-terminated text into a destination of
 * `size` bytes.  The result is always terminated when size is at least 1.
 * Both return the length the whole text needs (for intl_strlcat: the length
 * of the destination's text plus the source's, where the destination's is
 * counted at most up to size); a result at or above size means the text was
 * cut. */
INTL_API size_t intl_strlcpy(char *dst, const char *src, size_t size);
INTL_API size_t intl_strlcat(char *dst, const char *src, size_t size);

/* Bounded printf-style formatting in the C locale.  Always terminated when
 * size is at least 1; returns the length the whole text needs, or a negative
 * value when the format is invalid. */
INTL_API int32_t intl_snprintf(char *buf, size_t size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
INTL_API int32_t intl_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));

/* The installation's home directory copied into buf: the variable TABRIX,
 * or when it is not set, the tree that came with the library: found from
 * the library's own file (the tree installed beside it, wherever the
 * install lies; the checkout's share/ for the library of a build tree),
 * else the home the build was configured with (KEL_INSTALL_HOMEDIR under
 * the configured prefix).
 * Returns its length; INTL_E_NOHOME when TABRIX is set to the empty text,
 * INTL_E_NOROOM when it does not fit with its terminator (buf untouched),
 * INTL_E_ARG for a null buffer. */
INTL_API int32_t intl_home(char *buf, int32_t size);

/* The value of the environment variable `name` copied into buf.  Returns its
 * length, 0 when the variable is not set (buf then holds ""), INTL_E_NOROOM
 * when the value does not fit with its terminator (buf untouched: a value is
 * never cut silently), INTL_E_ARG for a null argument or a size below 1. */
INTL_API int32_t intlgetenv(char *buf, int32_t size, const char *name);

/* The sectioned file reader.
 *
 * A localisation file is a sequence of named sections, a section a sequence
 * of entries, and an entry a key with an ordered list of values; the text
 * syntax is described in docs/localisation-files.md.  The reader walks a
 * file forwards only: intl_nextsection moves to the next section (skipping
 * what is left of the current one), intl_nextentry to the next entry of the
 * current section, intl_nextvalue to the next value of the current entry.
 *
 * The state is an ordinary record owned by the caller (on its stack, for
 * example); its fields are private to the reader.  intl_open fills it and
 * allocates the copy of the file and a value buffer; intl_close frees them.
 * After intl_open has returned INTL_OK the caller must call intl_close once,
 * whatever the reading gave; after a failed open the state holds nothing and
 * must not be closed (intl_close then answers INTL_E_STATE harmlessly if it
 * is).
 *
 * Texts handed out stay valid as follows: a section name until the next
 * intl_nextsection, an entry key until the next intl_nextentry or
 * intl_nextsection, a value until the next call of any of the three; all of
 * them until intl_close.  Every value is NUL-terminated and followed by at
 * least four more zero bytes, so that its first four bytes can always be
 * read, also for a raw value of fewer bytes.
 *
 * A failure of the file (malformed text) or of memory is sticky: every
 * later call answers null with the same status.  A call out of order
 * (INTL_E_STATE) leaves the state as it was. */
#define INTL_READER_MAX_FILE_BYTES ((size_t)16 * 1024 * 1024) /* larger files: INTL_E_TOOBIG */

typedef struct intl_reader {
    uint32_t magic_;       /* private: marks an open state */
    int32_t error_;        /* private: the first file or memory failure, else 0 */
    char *text_;           /* private: the whole file, NUL-terminated */
    size_t text_len_;      /* private: its length in bytes */
    size_t pos_;           /* private: start of the next unread line */
    size_t vpos_;          /* private: next value of the current entry */
    size_t vend_;          /* private: end of the current entry's line */
    char *value_;          /* private: the value last handed out */
    size_t value_room_;    /* private: bytes allocated at value_ */
    int32_t in_section_;   /* private: 1 once a section has been entered */
    int32_t entry_;        /* private: 0 no entry, 1 values left, 2 values done */
} intl_reader;

/* Opens the file at `path` and reads it whole into memory.  Returns INTL_OK
 * with the state open; INTL_E_ARG for a null argument, INTL_E_OPEN when the
 * file cannot be opened, INTL_E_READ when it cannot be read (a directory,
 * for example), INTL_E_TOOBIG beyond INTL_READER_MAX_FILE_BYTES,
 * INTL_E_MEMORY.  On failure the state holds nothing (a non-null state is
 * overwritten in every case; its old contents are not looked at). */
INTL_API int32_t intl_open(const char *path, intl_reader *reader);

/* The name of the next section, or null.  *status is 0 with a name and with
 * null at the end of the file; negative (INTL_E_SYNTAX, INTL_E_MEMORY, or
 * INTL_E_ARG / INTL_E_STATE for a null or closed state) with null on
 * failure.  Lines passed over, also in skipped sections, are checked. */
INTL_API const char *intl_nextsection(intl_reader *reader, int32_t *status);

/* The key of the next entry of the current section, or null at the end of
 * the section (*status 0).  Values of the current entry not yet read are
 * passed over.  INTL_E_STATE before the first section; INTL_E_SYNTAX and the
 * other failures as for intl_nextsection. */
INTL_API const char *intl_nextentry(intl_reader *reader, int32_t *status);

/* The next value of the current entry, or null when it has no more
 * (*status 0).  With a value, *status is 1 when another value follows on the
 * same entry and 0 when this was its last.  INTL_E_STATE when there is no
 * current entry (before the first entry of a section, or after
 * intl_nextentry has answered null); INTL_E_SYNTAX for a malformed value. */
INTL_API const char *intl_nextvalue(intl_reader *reader, int32_t *status);

/* Frees what the open state holds and marks it closed.  INTL_OK; INTL_E_ARG
 * for null, INTL_E_STATE for a state that is not open. */
INTL_API int32_t intl_close(intl_reader *reader);

/* The date-time record of the current section (a "datetime" section of a
 * language's kelmar.loc), read to the section's end, into `record`: 604
 * bytes that the caller has zero-filled.  Layout and keys are given in
 * intl_datetime.cpp and docs/localisation-files.md.  INTL_OK; INTL_E_ARG
 * for a null argument; INTL_E_SYNTAX for an unknown or repeated key, a key
 * with the wrong number of values, a first day outside 1 to 7 or a 12-hour
 * flag other than 0 and 1, or a missing key; INTL_E_NOROOM for a name too
 * long for its field; the reader's own failures.  The record may be partly
 * written on failure. */
INTL_API int32_t intl_datetime(intl_reader *reader, void *record);

/* Character-set-aware file input, used by the configuration reader.  A file
 * is delivered as its bytes, unconverted, so that the reader can assemble
 * whole characters of the file's character set itself.
 *
 * intl_iocsfopen opens a regular file for reading (mode INTL_IOCSF_READ, the
 * only mode offered); null when the path is null, the mode is another, the
 * file cannot be opened, it is not a regular file (a directory, a device, a
 * pipe) or no memory is left.
 *
 * intl_iocsfread reads up to `count` items of `size` bytes into `buf` and
 * returns the number of whole items read; 0 at the end of the file and on a
 * read error, which intl_iocsferror then tells apart (nonzero after an
 * error; the error is sticky).  Bytes of a last item cut by the end of the
 * file are consumed and lost, as with fread.
 *
 * intl_iocsfclose closes the handle and frees it; accepts null.  A handle
 * is used by one thread at a time. */
#define INTL_IOCSF_READ 2
typedef struct intl_iocsf intl_iocsf;
INTL_API intl_iocsf *intl_iocsfopen(const char *path, int32_t mode);
INTL_API size_t intl_iocsfread(void *buf, size_t size, size_t count, intl_iocsf *file);
INTL_API int32_t intl_iocsferror(const intl_iocsf *file);
INTL_API void intl_iocsfclose(intl_iocsf *file);

/* Test control: the read that would deliver the byte at `offset` (counted
 * from the start of a file) fails with a read error, on every handle opened
 * after the call; a negative offset turns the injection off, the state at
 * load.  Returns the previous setting. */
INTL_API int64_t intl_iocsf_fail_at(int64_t offset);
/* Message templates.  Writes `tmpl` into buf of `size` bytes with the
 * parameters put into its placeholders, NUL-terminated, and returns the
 * length written without the terminator.
 *
 * Placeholders: %1 to %9 stand for the parameters in the order given (a
 * parameter may appear any number of times, or not at all); %% writes one
 * %.  Any other % is written as it stands, so a template without
 * placeholders comes out unchanged.
 *
 * `fmt` describes the parameters that follow it, one conversion each, in
 * order: %s a NUL-terminated string (const char *), %d or %ld a 32-bit
 * integer passed as int32_t (l is accepted and means the same); text between
 * conversions is ignored.  At most 9 parameters.
 *
 * Errors: INTL_E_ARG for flags other than 0, a null buffer, template or
 * format, a size of 0, a format with another conversion or more than 9, a
 * placeholder naming a parameter the format does not give, or a null string
 * parameter; INTL_E_NOROOM when the result does not fit with its
 * terminator.  On every error buf holds "" (when size is at least 1). */
INTL_API int32_t intl_strbuild(int32_t flags, char *buf, size_t size, const char *tmpl, const char *fmt,
                               ...);

/* The constant text of one of the codes above; unknown codes give
 * "unknown error". */
INTL_API const char *intl_errstr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* TBXINTL_H */
