/*
 * kel_path.h - installation paths, the transport configuration file name,
 * a copying environment lookup, and the openers of the localisation files.
 *
 * Every path starts with the installation's home directory (the variable
 * TABRIX, through intl_home) and goes on with fixed lower-case directory
 * names and the caller's names, joined by '/':
 *
 *   home/ini/sql.ini                         interfaces file
 *   home[/QES]/ini/FILE                      configuration files
 *   home/locales[/LANG[/CHARSET]]/FILE       locales.dat
 *   home/locales/message/LANG/FILE           message files
 *   home/charsets[/CHARSET[/FILE[.EXT]]]     charset.loc, sort orders
 *   home/locales/{money,numeric,datetime}/NAME.{mon,num,dt}
 *
 * QES is the value of TABRIX_QES, put in where the caller asks for it.
 *
 * Names that come from callers or files (language, character set, file,
 * extension, category name) are single path components: one that is empty
 * where it is required, "." or "..", or holds a '/' or '\' is refused, so no
 * name can lead a path out of its directory.  An optional name given empty
 * counts as not given.
 *
 * Builders return 1 with the NUL-terminated path in the buffer; 0 when a
 * name is refused (the buffer then holds "") or the path does not fit, the
 * home directory itself included (the buffer then holds the path as far as
 * it was built, "" when not even the home directory fits); KEL_E_LOCREAD
 * (-301) when the home directory is unknown, after storing intl_home's
 * negative code in the context's last_reader_error when a context is given.
 * A buffer length below 1 builds nothing and returns 0 (or -301).  A null
 * buffer, or a null context or name where one is required, is an assertion
 * failure (kel_raise_invalid_null_pointer); under the continuable abort mode
 * the call then returns 0.
 *
 * The builders and openers keep no state and may run on any thread.  The
 * transport configuration override is process-wide and unlocked.
 */
#ifndef KEL_PATH_H
#define KEL_PATH_H

#include "kel_context.h"

KEL_BEGIN_DECLS

struct intl_reader;

/* Room of the path an opener builds: at most 1024 characters. */
#define KEL_PATH_OPEN_ROOM 1025
/* Room of the transport configuration override: at most 511 characters. */
#define KEL_PATH_NXLCFG_ROOM 512

/* home[/QES]/[SUBDIR/]FILE: QES when use_qes is exactly 1 and TABRIX_QES is
 * set; SUBDIR and FILE each when not null.  The whole buffer is cleared to
 * zero bytes first.  SUBDIR is taken as the caller writes it (it may name
 * more than one level, separated by '/'), but a SUBDIR with a ".." level is
 * refused (0, the buffer cleared); FILE must be a single component.  No context:
 * -301 touches none. */
KEL_API int32_t kel_path_anyfile(char *buf, int32_t buf_len, const char *subdir, const char *file,
                                 int32_t use_qes);

/* home/ini/sql.ini.  The context is required. */
KEL_API int32_t kel_path_ifile(kel_context *ctx, char *buf, int32_t buf_len);

/* home[/QES]/ini/FILE: QES when use_qes is non-zero and TABRIX_QES is set.
 * The context may be null; FILE is required. */
KEL_API int32_t kel_path_cfgfile(kel_context *ctx, const char *file, char *buf, int32_t buf_len,
                                 int32_t use_qes);

/* home/locales[/LANG[/CHARSET]]/FILE: the character set only with a
 * language.  The context and FILE are required. */
KEL_API int32_t kel_path_locfile(kel_context *ctx, const char *lang, const char *charset,
                                 const char *file, char *buf, int32_t buf_len);

/* home/locales/message/LANG/FILE.  LANG and FILE are required and
 * NUL-terminated; both lengths are not used (FILE is measured).  The whole
 * buffer is cleared to zero bytes first.  The context may be null. */
KEL_API int32_t kel_path_msgfile(kel_context *ctx, const char *lang, int32_t lang_len,
                                 const char *file, int32_t file_len, char *buf, int32_t buf_len);

/* home/charsets[/CHARSET][/FILE[.EXT]]: each part when given, the extension
 * only with a file.  The context may be null. */
KEL_API int32_t kel_path_charfile(kel_context *ctx, const char *charset, const char *file,
                                  const char *ext, char *buf, int32_t buf_len);

/* home/locales/money/NAME.mon (category 4), .../numeric/NAME.num (5),
 * .../datetime/NAME.dt (6).  Any other category is an assertion failure
 * (kel_bomb; 0 when it returns).  The context and NAME are required. */
KEL_API int32_t kel_path_categoryfile(kel_context *ctx, int32_t category, const char *name,
                                      char *buf, int32_t buf_len);

/* Sets the process-wide transport configuration override: null empties it
 * (1); a path of 512 characters or more is refused (0, the override keeps its
 * value); otherwise the path is copied (1).  Not locked: set it before other
 * threads ask for the name. */
KEL_API int32_t kel_set_nxlcfg(const char *path);

/* Writes the transport configuration file name into buf and returns its
 * length, or 0 with nothing usable written.  In order: the override when it
 * is set (0 when it does not fit with its terminator); else the variable
 * TABRIX_NXL_CFG (0 when it does not fit or cannot be read); else
 * home[/QES]/ini/libnxl64.cfg (0 when it cannot be built).  buf is
 * required. */
KEL_API int32_t kel_get_nxlcfg(char *buf, int32_t buf_len);

/* A copy of the variable's value in memory from keln_malloc, exactly its
 * length plus a terminator, which the caller frees with keln_free.  Values
 * are read into 256 bytes of room: a value of 256 characters or more gives
 * null, as do a null name, a variable that is unset or empty, a failed read
 * and no memory. */
KEL_API char *kel_getenv(const char *name);

/* The openers build a localisation file's path (into KEL_PATH_OPEN_ROOM
 * bytes) with the builder named, and open it with intl_open into the
 * caller's reader state.  When path_out is given its size must be at least
 * 1 (kel_bomb); it receives the path, cut to size - 1 characters, before the
 * open, so that it names the file also when the open fails.  Return 1 with
 * the reader open (the caller closes it with intl_close); the builder's 0 or
 * -301 (path_out untouched); KEL_E_LOCOPEN (-414) when the file cannot be
 * opened, with intl_open's negative code in the context's
 * last_reader_error.  The context and the reader are required. */

/* kel_path_locfile; used for locales.dat. */
KEL_API int32_t kel__open_locfile(kel_context *ctx, const char *lang, const char *charset,
                                  const char *file, struct intl_reader *reader, char *path_out,
                                  int32_t path_out_size);
/* kel_path_charfile; used for charset.loc and the sort-order files. */
KEL_API int32_t kel__open_charfile(kel_context *ctx, const char *charset, const char *file,
                                   const char *ext, struct intl_reader *reader, char *path_out,
                                   int32_t path_out_size);
/* kel_path_msgfile; used for the message files of a language. */
KEL_API int32_t kel__open_msgfile(kel_context *ctx, const char *lang, int32_t lang_len,
                                  const char *file, int32_t file_len, struct intl_reader *reader,
                                  char *path_out, int32_t path_out_size);
/* kel_path_cfgfile; used for objectid.dat.  No path-out buffer. */
KEL_API int32_t kel__open_cfgfile(kel_context *ctx, const char *file, struct intl_reader *reader,
                                  int32_t use_qes);

KEL_END_DECLS

#endif /* KEL_PATH_H */
