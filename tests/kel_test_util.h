// kel_test_util.h - small fixtures shared by the test suites: a scratch
// folder, whole-file reads, an environment variable set for a scope,
// capture of a file descriptor and of the debug stream, hexadecimal dumps
// and reads of byte strings, the bytes of a value, and exported functions
// looked up by name.
#ifndef KEL_TEST_UTIL_H
#define KEL_TEST_UTIL_H

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kel_debug.h"

namespace kel_test {

// Sets an environment variable (or unsets it, with nullopt) for the life of
// the object and puts the old value back.  An empty TABRIX makes the
// installation home unknown; an unset one falls back to the installed tree.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    std::optional<std::string> old_;
};

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kel_test_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sends a file descriptor (1 or 2) to a scratch file until text() is asked
// for or the object goes; the C streams are flushed on both sides.
class FdCapture {
public:
    explicit FdCapture(int fd) : fd_(fd), file_(dir_.file("capture")) {
        std::fflush(nullptr);
        saved_ = dup(fd_);
        const int sink = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(sink, fd_);
        close(sink);
    }
    ~FdCapture() { restore(); }
    FdCapture(const FdCapture &) = delete;
    FdCapture &operator=(const FdCapture &) = delete;

    std::string text() {
        restore();
        return read_file(file_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(nullptr);
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
    }
    int fd_;
    TempDir dir_;
    std::string file_;
    int saved_ = -1;
};

// Points the library's debug stream at a scratch file while it lives.
class DebugCapture {
public:
    DebugCapture() : file_(dir_.file("debug.out")) { keln_debug_setfile(nullptr, file_.c_str(), 1); }
    ~DebugCapture() { keln_debug_setfile(nullptr, nullptr, 0); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    // Everything printed so far (the library flushes after each print).
    std::string text() const { return read_file(file_); }

private:
    TempDir dir_;
    std::string file_;
};

// The bytes as lower-case hexadecimal, two digits a byte, nothing between.
inline std::string to_hex(const uint8_t *b, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}
inline std::string to_hex(const char *b, size_t n) { return to_hex(reinterpret_cast<const uint8_t *>(b), n); }

// The bytes of a value as it lies in memory.
template <class T>
std::vector<uint8_t> bytes_of(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The bytes of a hexadecimal text, a pair of digits each (an odd last
// digit is dropped).
inline std::vector<uint8_t> from_hex(const std::string &hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The exported function of that name as a pointer of type Fn, or null
// when the library exports none.
template <class Fn>
Fn member(const std::string &name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name.c_str()));
}

}  // namespace kel_test

#endif  // KEL_TEST_UTIL_H
