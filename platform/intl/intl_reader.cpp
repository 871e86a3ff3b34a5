// intl_reader.cpp - the sectioned file reader of the internationalisation
// library.
//
// A file is read whole into one NUL-terminated buffer (`text_`, at most
// INTL_READER_MAX_FILE_BYTES) when it is opened, and then walked forwards
// line by line.  The syntax (docs/localisation-files.md) in short:
//
//     ; comment            # comment          (whole lines only)
//     [section name]
//     key = value, "quoted, value", <00 1a ff>
//
// Inside quotes "" stands for one quote, and a backslash with the byte after
// it is passed on unchanged (and never ends the value); nothing else is
// changed, so the message catalogue's own escapes reach it as written.
//
// Representation while open:
//   - `pos_` is the start of the next line not yet consumed.  A line is
//     consumed when the reader hands out its section name or key; a section
//     line met by intl_nextentry is only looked at, so that the following
//     intl_nextsection finds it.
//   - Section names and keys are terminated in place in `text_` when their
//     line is consumed (the byte overwritten is a ']', a blank or the '=',
//     all of which lie behind the parse position by then), so they stay
//     valid until the reader moves on.
//   - The values of the current entry lie in [vpos_, vend_) of its line;
//     `entry_` is 0 without a current entry, 1 while values remain and 2
//     when they are done.  Each value is decoded into `value_`, which is
//     grown to the rest of the line plus five bytes before decoding (a
//     decoded value is never longer than its text), so the decoder never
//     checks room byte by byte; the terminator and four more zero bytes
//     follow every value.
//   - `error_` keeps the first failure of the file or of memory; every later
//     call answers it again.  Calls out of order answer INTL_E_STATE without
//     changing anything.
//
// Every line the reader passes is checked in full, also lines of sections
// and entries that the caller skips, so a malformed line is reported
// wherever it is; lines after the point where the caller stops are never
// looked at.

#include "tbxintl.h"

#include <cstdio>
#include <cstring>

// Callers put the state on their stacks: its size is part of the interface.
static_assert(sizeof(void *) != 8 || sizeof(intl_reader) == 72, "intl_reader changed size");

namespace {

constexpr uint32_t kOpenMagic = 0x52444c4eu;  // marks an open state
constexpr size_t kValuePad = 4;               // zero bytes after a value's terminator
constexpr size_t kReadChunk = 64 * 1024;      // bytes asked of fread at a time

enum EntryState : int32_t { kNoEntry = 0, kValuesLeft = 1, kValuesDone = 2 };

enum class LineKind { kEnd, kSkip, kSection, kEntry, kBad };

// One line of the file, as classify_line sees it.
struct Line {
    LineKind kind = LineKind::kEnd;
    size_t next = 0;        // start of the following line
    size_t content_end = 0; // end of the line without "\n" or "\r\n"
    size_t name_begin = 0;  // section name or key: [name_begin, name_end)
    size_t name_end = 0;
    size_t values = 0;      // entry: first byte after the '='
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool has_nul(const char *text, size_t begin, size_t end) {
    return std::memchr(text + begin, '\0', end - begin) != nullptr;
}

bool is_open(const intl_reader *r) { return r != nullptr && r->magic_ == kOpenMagic; }

// Looks at the line starting at `at` without changing anything.
Line classify_line(const intl_reader *r, size_t at) {
    Line line;
    const char *t = r->text_;
    if (at >= r->text_len_) {
        line.next = r->text_len_;
        return line;
    }
    const void *nl = std::memchr(t + at, '\n', r->text_len_ - at);
    const size_t eol = nl ? static_cast<size_t>(static_cast<const char *>(nl) - t) : r->text_len_;
    line.next = nl ? eol + 1 : eol;
    line.content_end = (eol > at && t[eol - 1] == '\r') ? eol - 1 : eol;

    size_t p = at;
    while (p < line.content_end && is_blank(t[p])) ++p;
    if (p == line.content_end || t[p] == ';' || t[p] == '#') {
        line.kind = LineKind::kSkip;
        return line;
    }

    line.kind = LineKind::kBad;
    if (t[p] == '[') {
        const size_t begin = p + 1;
        const void *close = std::memchr(t + begin, ']', line.content_end - begin);
        if (close == nullptr) return line;
        const size_t end = static_cast<size_t>(static_cast<const char *>(close) - t);
        if (end == begin || has_nul(t, begin, end)) return line;
        for (size_t q = end + 1; q < line.content_end; ++q)
            if (!is_blank(t[q])) return line;
        line.kind = LineKind::kSection;
        line.name_begin = begin;
        line.name_end = end;
        return line;
    }

    const void *eq = std::memchr(t + p, '=', line.content_end - p);
    if (eq == nullptr) return line;
    size_t end = static_cast<size_t>(static_cast<const char *>(eq) - t);
    line.values = end + 1;
    while (end > p && is_blank(t[end - 1])) --end;
    if (end == p || has_nul(t, p, end)) return line;
    line.kind = LineKind::kEntry;
    line.name_begin = p;
    line.name_end = end;
    return line;
}

const char *fail(intl_reader *r, int32_t code, int32_t *status) {
    r->error_ = code;
    if (status) *status = code;
    return nullptr;
}

const char *answer(int32_t code, int32_t *status) {
    if (status) *status = code;
    return nullptr;
}

// Makes room for a value decoded from the rest of the current line.
bool reserve_value(intl_reader *r) {
    const size_t need = (r->vend_ - r->vpos_) + kValuePad + 1;
    if (need <= r->value_room_) return true;
    void *grown = keln_realloc(r->value_, need);
    if (grown == nullptr) return false;
    r->value_ = static_cast<char *>(grown);
    r->value_room_ = need;
    return true;
}

// Decodes the value at vpos_ into value_ (or only checks it when `out` is
// null) and moves past it and its ',' separator.  Returns INTL_OK with
// *more set to whether another value follows, or INTL_E_SYNTAX.
int32_t scan_value(intl_reader *r, char *out, bool *more) {
    const char *t = r->text_;
    const size_t end = r->vend_;
    size_t p = r->vpos_;
    size_t n = 0;  // bytes decoded
    auto emit = [&](char c) {
        if (out) out[n] = c;
        ++n;
    };

    while (p < end && is_blank(t[p])) ++p;
    if (p < end && t[p] == '"') {
        ++p;
        for (;;) {
            if (p >= end || t[p] == '\0') return INTL_E_SYNTAX;  // unterminated, or a zero byte
            if (t[p] == '\\') {
                // The pair is passed on as it stands: the message catalogue
                // un-escapes it, and an escaped quote must not end the value.
                if (p + 1 >= end || t[p + 1] == '\0') return INTL_E_SYNTAX;
                emit(t[p]);
                emit(t[p + 1]);
                p += 2;
                continue;
            }
            if (t[p] == '"') {
                if (p + 1 < end && t[p + 1] == '"') {
                    emit('"');
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            emit(t[p++]);
        }
    } else if (p < end && t[p] == '<') {
        ++p;
        for (;;) {
            while (p < end && is_blank(t[p])) ++p;
            if (p >= end) return INTL_E_SYNTAX;
            if (t[p] == '>') {
                ++p;
                break;
            }
            const int hi = hex_digit(t[p]);
            const int lo = p + 1 < end ? hex_digit(t[p + 1]) : -1;
            if (hi < 0 || lo < 0) return INTL_E_SYNTAX;
            emit(static_cast<char>(static_cast<unsigned char>(hi * 16 + lo)));
            p += 2;
        }
    } else {
        const size_t begin = p;
        while (p < end && t[p] != ',') {
            if (t[p] == '\0') return INTL_E_SYNTAX;
            ++p;
        }
        size_t stop = p;
        while (stop > begin && is_blank(t[stop - 1])) --stop;
        for (size_t q = begin; q < stop; ++q) emit(t[q]);
    }

    while (p < end && is_blank(t[p])) ++p;
    if (p < end && t[p] != ',') return INTL_E_SYNTAX;  // text after a quoted or raw value
    if (out) std::memset(out + n, 0, kValuePad + 1);
    *more = p < end;
    r->vpos_ = *more ? p + 1 : p;
    if (!*more) r->entry_ = kValuesDone;
    return INTL_OK;
}

// Checks the values of the current entry that the caller did not read.
int32_t pass_values(intl_reader *r) {
    while (r->entry_ == kValuesLeft) {
        bool more = false;
        const int32_t rc = scan_value(r, nullptr, &more);
        if (rc != INTL_OK) return rc;
    }
    return INTL_OK;
}

// Consumes an entry line: terminates its key and sets up its values.
const char *take_entry(intl_reader *r, const Line &line) {
    r->pos_ = line.next;
    r->vpos_ = line.values;
    r->vend_ = line.content_end;
    size_t p = line.values;
    while (p < line.content_end && is_blank(r->text_[p])) ++p;
    r->entry_ = p < line.content_end ? kValuesLeft : kValuesDone;
    r->text_[line.name_end] = '\0';
    return r->text_ + line.name_begin;
}

// Reads the whole stream into a NUL-terminated block of keln_malloc memory.
int32_t read_all(std::FILE *f, char **text, size_t *len) {
    char *buf = nullptr;
    size_t have = 0, room = 0;
    for (;;) {
        if (room - have < kReadChunk + 1) {
            const size_t grown_room = room + kReadChunk + 1;
            void *grown = keln_realloc(buf, grown_room);
            if (grown == nullptr) {
                keln_free(buf);
                return INTL_E_MEMORY;
            }
            buf = static_cast<char *>(grown);
            room = grown_room;
        }
        const size_t got = std::fread(buf + have, 1, kReadChunk, f);
        have += got;
        if (have > INTL_READER_MAX_FILE_BYTES) {
            keln_free(buf);
            return INTL_E_TOOBIG;
        }
        if (got < kReadChunk) {
            if (std::ferror(f)) {
                keln_free(buf);
                return INTL_E_READ;
            }
            break;
        }
    }
    buf[have] = '\0';
    *text = buf;
    *len = have;
    return INTL_OK;
}

}  // namespace

extern "C" {

INTL_API int32_t intl_open(const char *path, intl_reader *reader) {
    if (reader == nullptr) return INTL_E_ARG;
    std::memset(reader, 0, sizeof *reader);
    if (path == nullptr) return INTL_E_ARG;

    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return INTL_E_OPEN;
    char *text = nullptr;
    size_t len = 0;
    const int32_t rc = read_all(f, &text, &len);
    std::fclose(f);
    if (rc != INTL_OK) return rc;

    reader->text_ = text;
    reader->text_len_ = len;
    // A UTF-8 byte-order mark that an editor put in front is not text.
    if (len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) reader->pos_ = 3;
    reader->magic_ = kOpenMagic;
    return INTL_OK;
}

INTL_API const char *intl_nextsection(intl_reader *r, int32_t *status) {
    if (r == nullptr) return answer(INTL_E_ARG, status);
    if (!is_open(r)) return answer(INTL_E_STATE, status);
    if (r->error_ != INTL_OK) return answer(r->error_, status);

    const int32_t rc = pass_values(r);
    if (rc != INTL_OK) return fail(r, rc, status);
    r->entry_ = kNoEntry;
    for (;;) {
        const Line line = classify_line(r, r->pos_);
        switch (line.kind) {
            case LineKind::kEnd:
                r->pos_ = line.next;
                return answer(INTL_OK, status);
            case LineKind::kSkip:
                r->pos_ = line.next;
                break;
            case LineKind::kSection:
                r->pos_ = line.next;
                r->in_section_ = 1;
                r->text_[line.name_end] = '\0';
                if (status) *status = INTL_OK;
                return r->text_ + line.name_begin;
            case LineKind::kEntry: {
                if (!r->in_section_) return fail(r, INTL_E_SYNTAX, status);  // entry before any section
                take_entry(r, line);
                const int32_t pass = pass_values(r);
                if (pass != INTL_OK) return fail(r, pass, status);
                r->entry_ = kNoEntry;
                break;
            }
            case LineKind::kBad:
                return fail(r, INTL_E_SYNTAX, status);
        }
    }
}

INTL_API const char *intl_nextentry(intl_reader *r, int32_t *status) {
    if (r == nullptr) return answer(INTL_E_ARG, status);
    if (!is_open(r)) return answer(INTL_E_STATE, status);
    if (r->error_ != INTL_OK) return answer(r->error_, status);
    if (!r->in_section_) return answer(INTL_E_STATE, status);

    const int32_t rc = pass_values(r);
    if (rc != INTL_OK) return fail(r, rc, status);
    r->entry_ = kNoEntry;
    for (;;) {
        const Line line = classify_line(r, r->pos_);
        switch (line.kind) {
            case LineKind::kEnd:
            case LineKind::kSection:  // left for intl_nextsection
                return answer(INTL_OK, status);
            case LineKind::kSkip:
                r->pos_ = line.next;
                break;
            case LineKind::kEntry:
                if (status) *status = INTL_OK;
                return take_entry(r, line);
            case LineKind::kBad:
                return fail(r, INTL_E_SYNTAX, status);
        }
    }
}

INTL_API const char *intl_nextvalue(intl_reader *r, int32_t *status) {
    if (r == nullptr) return answer(INTL_E_ARG, status);
    if (!is_open(r)) return answer(INTL_E_STATE, status);
    if (r->error_ != INTL_OK) return answer(r->error_, status);
    if (r->entry_ == kNoEntry) return answer(INTL_E_STATE, status);
    if (r->entry_ == kValuesDone) return answer(INTL_OK, status);

    if (!reserve_value(r)) return fail(r, INTL_E_MEMORY, status);
    bool more = false;
    const int32_t rc = scan_value(r, r->value_, &more);
    if (rc != INTL_OK) return fail(r, rc, status);
    if (status) *status = more ? 1 : 0;
    return r->value_;
}

INTL_API int32_t intl_close(intl_reader *r) {
    if (r == nullptr) return INTL_E_ARG;
    if (!is_open(r)) return INTL_E_STATE;
    keln_free(r->text_);
    keln_free(r->value_);
    std::memset(r, 0, sizeof *r);
    return INTL_OK;
}

}  // extern "C"
