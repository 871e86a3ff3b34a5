// Fuzzes the reader of a language's date-time section: the input is a
// kelmar.loc file, and every section of it is read as a date-time record
// (month, short month and day names, first day, date order, 12-hour flag).
// Properties checked: no crash; the result is success or one of the
// reader's own failure codes; nothing is written past the 604-byte record;
// the walk ends and intl_close frees everything (the sanitizer build's leak
// checker sees the rest).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tbxintl.h"

namespace {

constexpr size_t kRecordBytes = 604;
constexpr size_t kGuardBytes = 64;
constexpr unsigned char kGuard = 0xA5;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool known_code(int32_t rc) {
    switch (rc) {
    case INTL_OK:
    case INTL_E_MEMORY:
    case INTL_E_NOROOM:
    case INTL_E_READ:
    case INTL_E_SYNTAX:
    case INTL_E_STATE:
    case INTL_E_TOOBIG:
        return true;
    default:
        return false;
    }
}

std::string scratch_path() {
    static const std::string path = "/tmp/dtsection_fuzz." + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = scratch_path();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    intl_reader reader;
    if (intl_open(path.c_str(), &reader) != INTL_OK) {
        std::remove(path.c_str());
        return 0;
    }
    int32_t status = 0;
    for (int sections = 0; intl_nextsection(&reader, &status) != nullptr; ++sections) {
        check(sections < 1 << 20);
        unsigned char record[kRecordBytes + kGuardBytes];
        std::memset(record, 0, kRecordBytes);
        std::memset(record + kRecordBytes, kGuard, kGuardBytes);
        const int32_t rc = intl_datetime(&reader, record);
        check(known_code(rc));
        for (size_t i = 0; i < kGuardBytes; ++i) check(record[kRecordBytes + i] == kGuard);
    }
    check(intl_close(&reader) == INTL_OK);
    std::remove(path.c_str());
    return 0;
}
