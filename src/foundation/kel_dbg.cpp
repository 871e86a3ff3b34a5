// kel_dbg.cpp - assertions, abort, panic and the debug output stream.
//
// Programming errors are not returned as codes: a null argument or a broken
// invariant is reported on standard error with the reporting source's path
// and line, and then the abort routine ends the process.  On Linux the
// structured exception of the original platform is the signal SIGABRT:
//   abort mode 1 (the default): standard error is closed and abort() ends
//     the process; a SIGABRT handler that returns cannot continue it;
//   any other mode: standard error is flushed and SIGABRT is raised; when
//     the caller's handler returns, so does the report, and the caller goes
//     on after its failed check.
//
// The debug stream is the file opened by keln_debug_setfile, or standard
// output when none is open.  Text for it is formatted in the C locale.  It and the abort mode are process-wide and
// unlocked (relaxed atomics, so concurrent readers are race-free); set them
// while the process is single-threaded.

#include "kel_debug.h"
#include "kel_internal.h"
#include "tbxintl.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

KEL_SOURCE_PATH("generic\\src\\kel_dbg")

namespace {

std::atomic<int32_t> g_abort_mode{1};
std::atomic<FILE *> g_debug_file{nullptr};

FILE *debug_stream() {
    FILE *f = g_debug_file.load(std::memory_order_relaxed);
    return f ? f : stdout;
}

// Ends the process by SIGABRT, or returns when the mode is continuable and
// a handler of the caller let execution go on.
void kel__abort() {
    if (g_abort_mode.load(std::memory_order_relaxed) == 1) {
        std::fclose(stderr);
        std::abort();
    }
    std::fflush(stderr);
    std::raise(SIGABRT);
}

void close_debug_file() {
    if (FILE *f = g_debug_file.exchange(nullptr, std::memory_order_relaxed)) std::fclose(f);
}

// Writes all of [data, data + len) to the file descriptor, retrying after
// short writes and interruptions; gives up silently on any other error.
void write_all(int fd, const char *data, size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
}

// Formats in the C locale (through intl_vsnprintf, so numbers never take
// the process locale's decimal comma) and writes the text to `out`.  Short
// texts are built on the stack; longer ones in one heap block, and a text
// that cannot be allocated is written cut to the stack buffer.
void write_formatted(FILE *out, const char *fmt, va_list ap) {
    char local[512];
    va_list again;
    va_copy(again, ap);
    const int32_t need = intl_vsnprintf(local, sizeof local, fmt, ap);
    if (need < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(need) < sizeof local) {
        std::fwrite(local, 1, static_cast<size_t>(need), out);
    } else if (char *big = static_cast<char *>(keln_malloc(static_cast<size_t>(need) + 1))) {
        intl_vsnprintf(big, static_cast<size_t>(need) + 1, fmt, again);
        std::fwrite(big, 1, static_cast<size_t>(need), out);
        keln_free(big);
    } else {
        std::fwrite(local, 1, sizeof local - 1, out);
    }
    va_end(again);
}

// One conversion with its single argument, through write_formatted.
void emit(FILE *out, const char *spec, ...) {
    va_list ap;
    va_start(ap, spec);
    write_formatted(out, spec, ap);
    va_end(ap);
}

// --- the formatter of keln_debug_vprint --------------------------------------
//
// A conversion specification is '%', then every character up to and
// including the first of c d l s x X; an l followed by d or x takes that
// character too.  Only specifications whose middle holds flags, width and
// precision ("-+ #0" digits '.'), then for d, x and X optionally the length
// modifier h or hh (which still reads one int), and that fit the 24-byte
// collection buffer with their terminator go to the runtime's printf.  Any other one, such as
// "%*d" (which would make printf read an argument that was never passed),
// "%u %d" (two conversions for one argument) or a lone "%l", is written out
// as the text it is; its argument is still consumed so that the next
// conversion meets its own argument.

constexpr size_t kSpecRoom = 24;  // collected specification with its terminator

bool is_conversion(char c) {
    return c == 'c' || c == 'd' || c == 'l' || c == 's' || c == 'x' || c == 'X';
}

bool is_flag_width_precision(char c) {
    return c != '\0' && std::strchr("-+ #0123456789.", c) != nullptr;
}

// True when the middle of the specification holds only flags, width and
// precision, after them h or hh when the conversion is d, x or X, and the
// whole specification fits the collection buffer.
bool is_passable(const char *spec, size_t len, char conv, size_t conv_len) {
    if (len >= kSpecRoom) return false;
    size_t middle_end = len - conv_len;  // one past the middle
    if (conv == 'd' || conv == 'x' || conv == 'X')
        for (int h = 0; h < 2 && middle_end > 1 && spec[middle_end - 1] == 'h'; ++h) --middle_end;
    for (size_t i = 1; i < middle_end; ++i)
        if (!is_flag_width_precision(spec[i])) return false;
    return true;
}

// Formats one specification [spec, spec + len) with its argument.  `conv`
// is the conversion character ('l' stands for ld and lx, `conv_len` is the
// number of conversion characters at the end: 1, or 2 for ld/lx).
void format_one(FILE *out, const char *spec, size_t len, char conv, size_t conv_len, va_list &ap) {
    const bool lone_l = conv == 'l' && conv_len == 1;
    const bool pass = !lone_l && is_passable(spec, len, conv, conv_len);
    char buf[kSpecRoom];
    if (pass) {
        std::memcpy(buf, spec, len);
        buf[len] = '\0';
    }
    switch (conv) {
        case 'd':
        case 'x':
        case 'X': {
            const int value = va_arg(ap, int);
            if (pass) emit(out, buf, value);
            break;
        }
        case 'c': {
            const int value = static_cast<signed char>(va_arg(ap, int) & 0xFF);
            if (pass) emit(out, buf, value);
            break;
        }
        case 's': {
            const char *value = va_arg(ap, const char *);
            if (pass) emit(out, buf, value ? value : "(null)");
            break;
        }
        case 'l': {
            const long value = va_arg(ap, long);
            if (pass) emit(out, buf, value);
            break;
        }
        default:
            break;
    }
    if (!pass) std::fwrite(spec, 1, len, out);
}

}  // namespace

extern "C" {

KEL_API void kel_bomb(const char *path, int32_t line) {
    std::fprintf(stderr, "\n\rassertion failed, file '%s' line %d\n\r", path ? path : "(null)", line);
    kel__abort();
}

KEL_API void kel_raise_invalid_null_pointer(const char *path, int32_t line) {
    std::fprintf(stderr, "\nInvalid NULL pointer , file '%s' line %d\n", path ? path : "(null)", line);
    kel__abort();
}

KEL_API void kel_toggle_abort(int32_t mode) { g_abort_mode.store(mode, std::memory_order_relaxed); }

KEL_API void kel_panic(const char *text) {
    KEL_REQUIRE_PTR(text);
    std::fprintf(stderr, "\nINTERNAL ERROR: unrecoverable error: %s\n", text ? text : "(null)");
    std::fflush(stderr);
    std::exit(-1);
}

KEL_API int32_t keln_dbg_stack(void *, void *, int32_t, void *) { return 0; }

KEL_API int32_t keln_debug_setfile(kel_context *, const char *name, int32_t on) {
    close_debug_file();
    if (on == 0 || name == nullptr) return 1;
    FILE *f = std::fopen(name, "w");
    if (f == nullptr) return 0;
    g_debug_file.store(f, std::memory_order_relaxed);
    return 1;
}

KEL_API int32_t keln_debug_print(const char *fmt, ...) {
    FILE *out = debug_stream();
    va_list ap;
    va_start(ap, fmt);
    write_formatted(out, fmt, ap);
    va_end(ap);
    std::fflush(out);
    return 1;
}

// The walk of the small formatter; the rules are written above format_one.
// Ordinary text is written in runs; a format that ends inside a
// specification writes "illegal format specification\n" and stops.
KEL_API int32_t keln_debug_vprint(const char *fmt, va_list ap_in) {
    FILE *out = debug_stream();
    va_list ap;
    va_copy(ap, ap_in);
    const char *p = fmt;
    while (*p != '\0') {
        if (*p != '%') {
            const size_t run = std::strcspn(p, "%");
            std::fwrite(p, 1, run, out);
            p += run;
            continue;
        }
        if (p[1] == '%') {
            std::fputc('%', out);
            p += 2;
            continue;
        }
        const char *end = p + 1;
        while (*end != '\0' && !is_conversion(*end)) ++end;
        if (*end == '\0') {
            std::fputs("illegal format specification\n", out);
            break;
        }
        const char conv = *end;
        size_t conv_len = 1;
        if (conv == 'l' && (end[1] == 'd' || end[1] == 'x')) conv_len = 2;
        const size_t len = static_cast<size_t>(end - p) + conv_len;
        format_one(out, p, len, conv, conv_len, ap);
        p += len;
    }
    va_end(ap);
    std::fflush(out);
    return 1;
}

KEL_API int32_t kel_copstr(char *dst, const char *src, int32_t size) {
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(src);
    const size_t len = std::strlen(src);
    if (size < 1 || len >= static_cast<size_t>(size)) {
        kel_bomb(kSourcePath, __LINE__);
        if (size < 1) return static_cast<int32_t>(len);
    }
    return static_cast<int32_t>(intl_strlcpy(dst, src, static_cast<size_t>(size)));
}

KEL_API int32_t kel_catstr(char *dst, const char *src, int32_t size) {
    KEL_REQUIRE_PTR(dst);
    KEL_REQUIRE_PTR(src);
    const size_t have = size > 0 ? strnlen(dst, static_cast<size_t>(size)) : 0;
    const size_t len = std::strlen(src);
    if (size < 1 || have + len >= static_cast<size_t>(size)) {
        kel_bomb(kSourcePath, __LINE__);
        if (size < 1) return static_cast<int32_t>(len);
    }
    return static_cast<int32_t>(intl_strlcat(dst, src, static_cast<size_t>(size)));
}

KEL_API void kel_perr(const char *text) {
    KEL_REQUIRE_PTR(text);
    if (text == nullptr) return;
    const size_t len = std::strlen(text);
    std::fwrite(text, 1, len, stderr);
    std::fflush(stderr);
    const int fd = ::open("tbxinit.err", O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    write_all(fd, text, len);
    ::close(fd);
}

}  // extern "C"
