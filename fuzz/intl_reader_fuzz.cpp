// Fuzzes the sectioned file reader: the input's first byte chooses how much
// of each section and entry the walk reads (so that the skipping paths run
// too), the rest is the file.  Properties checked: no crash and no read past
// a value's four guaranteed bytes; statuses only 0, 1 (values) or negative;
// a status of 1 is followed by another value; a file failure is answered
// again by every later call; the walk ends; intl_close frees everything (the
// leak checker of the sanitizer build sees the rest).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tbxintl.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Touches the first four bytes and the terminator of a value.
void touch(const char *v) {
    volatile unsigned sum = 0;
    for (int i = 0; i < 4; ++i) sum = sum + static_cast<unsigned char>(v[i]);
    const size_t n = std::strlen(v);
    check(v[n] == '\0');
}

std::string scratch_path() {
    static const std::string path = "/tmp/intl_reader_fuzz." + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string path = scratch_path();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    intl_reader r;
    if (intl_open(path.c_str(), &r) != INTL_OK) return 0;
    const size_t max_steps = 4 * size + 16;  // every step consumes a byte or ends a level
    size_t steps = 0;
    int32_t st = 0, failure = 0;
    unsigned section_no = 0;
    while (failure == 0) {
        const char *sec = intl_nextsection(&r, &st);
        check(++steps < max_steps);
        if (sec == nullptr) {
            check(st <= 0);
            failure = st;
            break;
        }
        check(st == 0);
        ++section_no;
        if ((mode & 1) && section_no % 2 == 0) continue;  // skip whole sections
        unsigned entry_no = 0;
        while (failure == 0) {
            const char *key = intl_nextentry(&r, &st);
            check(++steps < max_steps);
            if (key == nullptr) {
                check(st <= 0);
                failure = st;
                break;
            }
            check(st == 0 && key[0] != '\0');
            ++entry_no;
            if ((mode & 2) && entry_no % 2 == 0) continue;  // skip unread values
            unsigned value_no = 0;
            for (;;) {
                const char *v = intl_nextvalue(&r, &st);
                check(++steps < max_steps);
                if (v == nullptr) {
                    check(st <= 0);
                    failure = st;
                    break;
                }
                check(st == 0 || st == 1);
                touch(v);
                ++value_no;
                if (st == 0) {
                    check(intl_nextvalue(&r, &st) == nullptr && st == 0);
                    break;
                }
                if ((mode & 4) && value_no >= 1u + (mode >> 4)) break;  // leave the rest unread
            }
        }
    }
    if (failure < 0) {
        check(failure != INTL_E_STATE);
        check(intl_nextsection(&r, &st) == nullptr && st == failure);
        check(intl_nextentry(&r, &st) == nullptr && st == failure);
    }
    check(intl_close(&r) == INTL_OK);
    std::remove(path.c_str());
    return 0;
}
