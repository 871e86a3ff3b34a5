// kel_path.cpp - installation paths and the opening of localisation files.
//
// A path is the home directory (intl_home) followed by segments, each a
// separator ("/" or, before an extension, ".") and a text.  A builder lists
// its segments in a small table and hands it to build_path, which
//   1. refuses any caller's name that is not a single path component
//      (empty where required, ".", "..", or holding '/' or '\'), and any
//      subdirectory with a ".." component, so that a name from a caller or
//      a file cannot reach outside its directory or the home directory;
//   2. writes the home directory into the caller's buffer, or answers 0 when
//      the home directory alone does not fit and -301 when it is unknown;
//   3. appends each segment through PathBuf::append, which checks before it
//      writes that the running length, the segment and the terminator fit
//      the buffer, so nothing is ever written past it and a path that does
//      not fit gives 0 with the part built so far.
// Lengths are counted in bytes as size_t; a buffer length is an int32_t of
// the interface and below 1 means no room at all.
//
// The transport configuration override is a process-wide 512-byte buffer
// holding at most 511 characters, empty at load.  It is not locked: callers
// set it before other threads ask for the name.

#include "kel_path.h"

#include "kel_internal.h"
#include "tbxintl.h"

#include <cstring>

KEL_SOURCE_PATH("generic\\src\\kel_path")

namespace {

enum class Part {
    kFixed,     // a fixed name of the library, taken as it is
    kRequired,  // a caller's name that must be a valid component
    kOptional,  // a caller's name, left out when null or empty
    kVerbatim,  // left out when null or empty, otherwise taken as it is
    kSubpath,   // left out when null or empty; '/'-separated levels, none ".."
};

struct Segment {
    const char *sep;   // "/" or "."
    const char *text;  // the segment's text, possibly null
    Part part;         // how the text is checked
};

int32_t build_path(kel_context *ctx, char *buf, int32_t buf_len, bool clear, const Segment *segs,
                   size_t count);
bool read_qes(char *qes);

constexpr size_t kQesRoom = 512;   // room of the TABRIX_QES value
constexpr size_t kEnvRoom = 256;   // room of a kel_getenv value

// One row per category file kind, by category number.
struct CategoryDir {
    int32_t category;  // 4 monetary, 5 numeric, 6 time
    const char *dir;   // directory under home/locales
    const char *ext;   // extension of the file
};
constexpr CategoryDir kCategoryDirs[] = {
    {4, "money", "mon"},
    {5, "numeric", "num"},
    {6, "datetime", "dt"},
};

char g_nxlcfg[KEL_PATH_NXLCFG_ROOM] = "";  // the transport configuration override

int32_t open_built(kel_context *ctx, int32_t built, const char *path, intl_reader *reader,
                   char *path_out, int32_t path_out_size);

}  // namespace

extern "C" {

KEL_API int32_t kel_path_anyfile(char *buf, int32_t buf_len, const char *subdir, const char *file,
                                 int32_t use_qes) {
    KEL_REQUIRE_PTR(buf);
    if (buf == nullptr) return 0;
    char qes[kQesRoom];
    const bool with_qes = use_qes == 1 && read_qes(qes);
    const Segment segs[] = {
        {"/", with_qes ? qes : nullptr, Part::kVerbatim},
        {"/", subdir, Part::kSubpath},
        {"/", file, Part::kOptional},
    };
    return build_path(nullptr, buf, buf_len, true, segs, sizeof segs / sizeof segs[0]);
}

KEL_API int32_t kel_path_ifile(kel_context *ctx, char *buf, int32_t buf_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(buf);
    if (ctx == nullptr || buf == nullptr) return 0;
    const Segment segs[] = {{"/", "ini", Part::kFixed}, {"/", "sql.ini", Part::kFixed}};
    return build_path(ctx, buf, buf_len, false, segs, sizeof segs / sizeof segs[0]);
}

KEL_API int32_t kel_path_cfgfile(kel_context *ctx, const char *file, char *buf, int32_t buf_len,
                                 int32_t use_qes) {
    KEL_REQUIRE_PTR(file);
    KEL_REQUIRE_PTR(buf);
    if (file == nullptr || buf == nullptr) return 0;
    char qes[kQesRoom];
    const bool with_qes = use_qes != 0 && read_qes(qes);
    const Segment segs[] = {
        {"/", with_qes ? qes : nullptr, Part::kVerbatim},
        {"/", "ini", Part::kFixed},
        {"/", file, Part::kRequired},
    };
    return build_path(ctx, buf, buf_len, false, segs, sizeof segs / sizeof segs[0]);
}

KEL_API int32_t kel_path_locfile(kel_context *ctx, const char *lang, const char *charset,
                                 const char *file, char *buf, int32_t buf_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(file);
    KEL_REQUIRE_PTR(buf);
    if (ctx == nullptr || file == nullptr || buf == nullptr) return 0;
    const bool with_lang = lang != nullptr && *lang != '\0';
    const Segment segs[] = {
        {"/", "locales", Part::kFixed},
        {"/", lang, Part::kOptional},
        {"/", with_lang ? charset : nullptr, Part::kOptional},  // only below a language
        {"/", file, Part::kRequired},
    };
    return build_path(ctx, buf, buf_len, false, segs, sizeof segs / sizeof segs[0]);
}

KEL_API int32_t kel_path_msgfile(kel_context *ctx, const char *lang, int32_t, const char *file,
                                 int32_t, char *buf, int32_t buf_len) {
    KEL_REQUIRE_PTR(lang);
    KEL_REQUIRE_PTR(file);
    KEL_REQUIRE_PTR(buf);
    if (lang == nullptr || file == nullptr || buf == nullptr) return 0;
    // Both lengths are ignored: the names are terminated, and the file is
    // measured so that the fit check counts exactly what is appended.
    const Segment segs[] = {
        {"/", "locales", Part::kFixed},
        {"/", "message", Part::kFixed},
        {"/", lang, Part::kRequired},
        {"/", file, Part::kRequired},
    };
    return build_path(ctx, buf, buf_len, true, segs, sizeof segs / sizeof segs[0]);
}

KEL_API int32_t kel_path_charfile(kel_context *ctx, const char *charset, const char *file,
                                  const char *ext, char *buf, int32_t buf_len) {
    KEL_REQUIRE_PTR(buf);
    if (buf == nullptr) return 0;
    const bool with_file = file != nullptr && *file != '\0';
    const Segment segs[] = {
        {"/", "charsets", Part::kFixed},
        {"/", charset, Part::kOptional},
        {"/", file, Part::kOptional},
        {".", with_file ? ext : nullptr, Part::kOptional},  // only after a file
    };
    return build_path(ctx, buf, buf_len, false, segs, sizeof segs / sizeof segs[0]);
}

KEL_API int32_t kel_path_categoryfile(kel_context *ctx, int32_t category, const char *name,
                                      char *buf, int32_t buf_len) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(buf);
    if (ctx == nullptr || name == nullptr || buf == nullptr) return 0;
    const CategoryDir *kind = nullptr;
    for (const CategoryDir &row : kCategoryDirs)
        if (row.category == category) kind = &row;
    KEL_REQUIRE(kind != nullptr);
    if (kind == nullptr) return KEL_TRACE(0);
    const Segment segs[] = {
        {"/", "locales", Part::kFixed},
        {"/", kind->dir, Part::kFixed},
        {"/", name, Part::kRequired},
        {".", kind->ext, Part::kFixed},
    };
    return build_path(ctx, buf, buf_len, false, segs, sizeof segs / sizeof segs[0]);
}

KEL_API int32_t kel_set_nxlcfg(const char *path) {
    if (path == nullptr) {
        g_nxlcfg[0] = '\0';
        return 1;
    }
    const size_t len = strnlen(path, sizeof g_nxlcfg);
    if (len >= sizeof g_nxlcfg) return KEL_TRACE(0);
    std::memcpy(g_nxlcfg, path, len + 1);
    return 1;
}

KEL_API int32_t kel_get_nxlcfg(char *buf, int32_t buf_len) {
    KEL_REQUIRE_PTR(buf);
    if (buf == nullptr) return 0;
    if (g_nxlcfg[0] != '\0') {
        const size_t len = std::strlen(g_nxlcfg);
        if (buf_len < 1 || len >= static_cast<size_t>(buf_len)) return KEL_TRACE(0);
        std::memcpy(buf, g_nxlcfg, len + 1);
        return static_cast<int32_t>(len);
    }
    const int32_t env_len = intlgetenv(buf, buf_len, "TABRIX_NXL_CFG");
    if (env_len < 0) return KEL_TRACE(0);
    if (env_len > 0) return env_len;
    if (kel_path_cfgfile(nullptr, "libnxl64.cfg", buf, buf_len, 1) != 1) return KEL_TRACE(0);
    return static_cast<int32_t>(std::strlen(buf));
}

KEL_API char *kel_getenv(const char *name) {
    if (name == nullptr) return nullptr;
    char value[kEnvRoom];
    const int32_t len = intlgetenv(value, static_cast<int32_t>(sizeof value), name);
    if (len <= 0) return nullptr;
    auto *copy = static_cast<char *>(keln_malloc(static_cast<size_t>(len) + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, value, static_cast<size_t>(len) + 1);
    return copy;
}

KEL_API int32_t kel__open_locfile(kel_context *ctx, const char *lang, const char *charset,
                                  const char *file, intl_reader *reader, char *path_out,
                                  int32_t path_out_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(reader);
    if (ctx == nullptr || reader == nullptr) return 0;
    char path[KEL_PATH_OPEN_ROOM];
    const int32_t built = kel_path_locfile(ctx, lang, charset, file, path, sizeof path);
    return open_built(ctx, built, path, reader, path_out, path_out_size);
}

KEL_API int32_t kel__open_charfile(kel_context *ctx, const char *charset, const char *file,
                                   const char *ext, intl_reader *reader, char *path_out,
                                   int32_t path_out_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(reader);
    if (ctx == nullptr || reader == nullptr) return 0;
    char path[KEL_PATH_OPEN_ROOM];
    const int32_t built = kel_path_charfile(ctx, charset, file, ext, path, sizeof path);
    return open_built(ctx, built, path, reader, path_out, path_out_size);
}

KEL_API int32_t kel__open_msgfile(kel_context *ctx, const char *lang, int32_t lang_len,
                                  const char *file, int32_t file_len, intl_reader *reader,
                                  char *path_out, int32_t path_out_size) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(reader);
    if (ctx == nullptr || reader == nullptr) return 0;
    char path[KEL_PATH_OPEN_ROOM];
    const int32_t built = kel_path_msgfile(ctx, lang, lang_len, file, file_len, path, sizeof path);
    return open_built(ctx, built, path, reader, path_out, path_out_size);
}

KEL_API int32_t kel__open_cfgfile(kel_context *ctx, const char *file, intl_reader *reader,
                                  int32_t use_qes) {
    KEL_REQUIRE_PTR(ctx);
    KEL_REQUIRE_PTR(reader);
    if (ctx == nullptr || reader == nullptr) return 0;
    char path[KEL_PATH_OPEN_ROOM];
    const int32_t built = kel_path_cfgfile(ctx, file, path, sizeof path, use_qes);
    return open_built(ctx, built, path, reader, nullptr, 0);
}

}  // extern "C"

// End of public API. Implementation details follow.

namespace {

// A path being built in the caller's buffer: `len` bytes written and
// terminated, `room` bytes available in all.
class PathBuf {
public:
    PathBuf(char *buf, size_t room, size_t len) : buf_(buf), room_(room), len_(len) {}

    // Appends sep and text when both fit with the terminator; otherwise
    // leaves the buffer as it is and answers false.
    bool append(const char *sep, const char *text) {
        const size_t sep_len = std::strlen(sep);
        const size_t text_len = std::strlen(text);
        if (sep_len + text_len >= room_ - len_) return false;  // room_ > len_ always
        std::memcpy(buf_ + len_, sep, sep_len);
        std::memcpy(buf_ + len_ + sep_len, text, text_len);
        len_ += sep_len + text_len;
        buf_[len_] = '\0';
        return true;
    }

private:
    char *buf_;
    size_t room_;
    size_t len_;
};

// True for a name that is one path component and nothing more.
bool is_component(const char *name) {
    if (name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

bool is_given(const char *text) { return text != nullptr && text[0] != '\0'; }

// True for a subdirectory none of whose '/'-separated levels is "..", the
// one level that climbs; a backslash is an ordinary byte of a name here.
bool stays_below(const char *subdir) {
    for (const char *level = subdir;;) {
        const char *end = std::strchr(level, '/');
        const size_t len = end ? static_cast<size_t>(end - level) : std::strlen(level);
        if (len == 2 && level[0] == '.' && level[1] == '.') return false;
        if (end == nullptr) return true;
        level = end + 1;
    }
}

int32_t build_path(kel_context *ctx, char *buf, int32_t buf_len, bool clear, const Segment *segs,
                   size_t count) {
    if (clear && buf_len > 0) std::memset(buf, 0, static_cast<size_t>(buf_len));

    for (size_t i = 0; i < count; ++i) {
        const Segment &s = segs[i];
        const bool refused = (s.part == Part::kRequired && !is_component(s.text)) ||
                             (s.part == Part::kOptional && is_given(s.text) && !is_component(s.text)) ||
                             (s.part == Part::kSubpath && is_given(s.text) && !stays_below(s.text));
        if (refused) {
            if (buf_len > 0) buf[0] = '\0';
            return KEL_TRACE(0);
        }
    }

    // With no room at all, one byte of probe still tells an unknown home
    // directory (-301) from one that does not fit (0).
    char probe = '\0';
    const int32_t home_len = buf_len > 0 ? intl_home(buf, buf_len) : intl_home(&probe, 1);
    if (home_len == INTL_E_NOROOM) {
        if (buf_len > 0) buf[0] = '\0';
        return KEL_TRACE(0);
    }
    if (home_len < 0) {
        if (ctx != nullptr) ctx->last_reader_error = home_len;
        return KEL_TRACE(KEL_E_LOCREAD);
    }

    PathBuf path(buf, static_cast<size_t>(buf_len), static_cast<size_t>(home_len));
    for (size_t i = 0; i < count; ++i) {
        const Segment &s = segs[i];
        if (!is_given(s.text)) continue;
        if (!path.append(s.sep, s.text)) return KEL_TRACE(0);
    }
    return 1;
}

// Reads TABRIX_QES into `qes` (kQesRoom bytes); true when it is set and
// not empty.
bool read_qes(char *qes) {
    return intlgetenv(qes, static_cast<int32_t>(kQesRoom), "TABRIX_QES") > 0;
}

int32_t open_built(kel_context *ctx, int32_t built, const char *path, intl_reader *reader,
                   char *path_out, int32_t path_out_size) {
    if (built != 1) return built;  // traced by the builder
    if (path_out != nullptr) {
        KEL_REQUIRE(path_out_size >= 1);
        if (path_out_size >= 1) intl_strlcpy(path_out, path, static_cast<size_t>(path_out_size));
    }
    const int32_t rc = intl_open(path, reader);
    if (rc < 0) {
        ctx->last_reader_error = rc;
        return KEL_TRACE(KEL_E_LOCOPEN);
    }
    return 1;
}

}  // namespace
