// A scratch file for a fuzz target that hands its input to a reader by
// path: a fresh name under /tmp, made when first asked for and removed when
// the program ends (libFuzzer ends through exit(), which runs the
// destructors of function-local statics), so that a run leaves nothing
// behind however many inputs it tried.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kel_fuzz {

class ScratchFile {
public:
    // `stem` names the target, as "/tmp/<stem>_XXXXXX".
    explicit ScratchFile(const char *stem) : path_(std::string("/tmp/") + stem + "_XXXXXX") {
        const int fd = mkstemp(path_.data());
        if (fd < 0) std::abort();
        close(fd);
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

}  // namespace kel_fuzz
