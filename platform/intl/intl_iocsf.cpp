// intl_iocsf.cpp - character-set-aware file input: a regular file read as
// bytes through a buffer of our own, so that reading one byte at a time
// costs a copy, not a system call.
//
// The handle keeps a 64 KiB window of the file: `pos` the next byte to hand
// out, `fill` the bytes read into the window.  A read error is remembered
// (sticky) and told apart from the end of the file by intl_iocsferror.

#include "tbxintl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

struct intl_iocsf {
    int fd;                 // the open file
    int32_t error;          // 1 after a read error
    int32_t eof;            // 1 once read() gave 0
    int64_t fail_at;        // injected read error at this file offset, or -1
    int64_t window_start;   // file offset of buf[0]
    size_t pos;             // next byte of buf to hand out
    size_t fill;            // bytes valid in buf
    unsigned char buf[65536];
};

namespace {

std::atomic<int64_t> g_fail_at{-1};  // test control for new handles

// Refills the window; false at the end of the file or on an error.
bool refill(intl_iocsf *f) {
    if (f->error != 0 || f->eof != 0) return false;
    f->window_start += int64_t(f->fill);
    f->pos = 0;
    f->fill = 0;
    size_t want = sizeof f->buf;
    if (f->fail_at >= f->window_start) {
        const int64_t before = f->fail_at - f->window_start;
        if (before == 0) {
            f->error = 1;
            return false;
        }
        if (before < int64_t(want)) want = size_t(before);
    }
    for (;;) {
        const ssize_t got = ::read(f->fd, f->buf, want);
        if (got > 0) {
            f->fill = size_t(got);
            return true;
        }
        if (got == 0) {
            f->eof = 1;
            return false;
        }
        if (errno != EINTR) {
            f->error = 1;
            return false;
        }
    }
}

}  // namespace

extern "C" {

INTL_API intl_iocsf *intl_iocsfopen(const char *path, int32_t mode) {
    if (path == nullptr || mode != INTL_IOCSF_READ) return nullptr;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto *f = static_cast<intl_iocsf *>(keln_malloc(sizeof(intl_iocsf)));
    if (f == nullptr) {
        ::close(fd);
        return nullptr;
    }
    f->fd = fd;
    f->error = 0;
    f->eof = 0;
    f->fail_at = g_fail_at.load(std::memory_order_relaxed);
    f->window_start = 0;
    f->pos = 0;
    f->fill = 0;
    return f;
}

INTL_API size_t intl_iocsfread(void *buf, size_t size, size_t count, intl_iocsf *f) {
    if (f == nullptr || buf == nullptr || size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) return 0;
    const size_t total = size * count;
    auto *out = static_cast<unsigned char *>(buf);
    size_t done = 0;
    // One byte, the reader's usual request, takes the short road.
    if (total == 1 && f->pos < f->fill) {
        *out = f->buf[f->pos++];
        return 1;
    }
    while (done < total) {
        if (f->pos == f->fill && !refill(f)) break;
        size_t n = f->fill - f->pos;
        if (n > total - done) n = total - done;
        std::memcpy(out + done, f->buf + f->pos, n);
        f->pos += n;
        done += n;
    }
    return done / size;
}

INTL_API int32_t intl_iocsferror(const intl_iocsf *f) { return f != nullptr ? f->error : 0; }

INTL_API void intl_iocsfclose(intl_iocsf *f) {
    if (f == nullptr) return;
    ::close(f->fd);
    keln_free(f);
}

INTL_API int64_t intl_iocsf_fail_at(int64_t offset) {
    return g_fail_at.exchange(offset < 0 ? -1 : offset, std::memory_order_relaxed);
}

}  // extern "C"
