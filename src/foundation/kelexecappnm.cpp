// kelexecappnm.cpp - the application name of the running program.
//
// The name is the file name of the process's executable (/proc/self/exe)
// without its directory and without its last extension, so
// /opt/apps/Report.Tool.exe gives "Report.Tool".  As on the original
// platform, the path is read into a 260-byte buffer and a path that fills it
// is refused rather than used cut.

#include "kel_version.h"
#include "kel_internal.h"
#include "tbxintl.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <unistd.h>

KEL_SOURCE_PATH("nt386\\src\\kelexecappnm")

namespace {

constexpr size_t kPathRoom = 260;  // room of the executable path buffer

// The file name of `path` without directory and last extension: what
// follows the last '/', cut before its last '.'.  A name that is only an
// extension (".profile") keeps it, as the runtime's path splitter does.
std::string_view file_stem(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    return name;
}

}  // namespace

extern "C" {

KEL_API int32_t keln__genappname_from_exec(kel_context *, char *buf, int32_t buf_len,
                                           int32_t case_mode) {
    KEL_REQUIRE_PTR(buf);
    KEL_REQUIRE(buf_len >= 1);
    if (buf == nullptr || buf_len < 1) return KEL_TRACE(0);

    char path[kPathRoom];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return KEL_TRACE(0);

    const std::string_view stem = file_stem(std::string_view(path, static_cast<size_t>(n)));
    if (stem.empty()) return KEL_TRACE(0);
    char name[kPathRoom];
    std::memcpy(name, stem.data(), stem.size());
    name[stem.size()] = '\0';

    intl_strlcpy(buf, name, static_cast<size_t>(buf_len));
    for (int32_t i = 0; i < buf_len && buf[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(buf[i]);
        if (case_mode == 1) buf[i] = static_cast<char>(std::tolower(c));
        if (case_mode == 2) buf[i] = static_cast<char>(std::toupper(c));
    }
    return 1;
}

}  // extern "C"
