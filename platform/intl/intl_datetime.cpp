// intl_datetime.cpp - the date-time record of a message file's current
// section ("datetime" in kelmar.loc).
//
// The record is 604 bytes, zero-filled by the caller:
//
//     [0, 252)    12 month names of 21 bytes, NUL-terminated, January first
//     [252, 372)  12 short month names of 10 bytes
//     [372, 589)  7 day names of 31 bytes, Monday first
//     [592, 596)  first day of the week, int32_t 1 (Monday) to 7 (Sunday)
//     [596, 600)  date order, three of d, m, y and a NUL ("mdy")
//     [600, 604)  12-hour flag, int32_t 0 or 1
//
// The section's keys (docs/localisation-files.md): months (12 values),
// shortmonths (12), days (7), firstday, dateorder and hour12 (one each).
// Every key must be given exactly once; a name that does not fit its field
// is refused, never cut.

#include "tbxintl.h"

#include <cstring>

namespace {

constexpr size_t kMonthRoom = 21;
constexpr size_t kShortRoom = 10;
constexpr size_t kDayRoom = 31;
constexpr size_t kMonthsAt = 0;
constexpr size_t kShortAt = 252;
constexpr size_t kDaysAt = 372;
constexpr size_t kFirstDayAt = 592;
constexpr size_t kOrderAt = 596;
constexpr size_t kHour12At = 600;
constexpr size_t kRecordBytes = 604;
static_assert(kShortAt == kMonthsAt + 12 * kMonthRoom);
static_assert(kDaysAt == kShortAt + 12 * kShortRoom);
static_assert(kDaysAt + 7 * kDayRoom <= kFirstDayAt);
static_assert(kHour12At + 4 == kRecordBytes);

// One key of the section: where its values go.
struct Key {
    const char *name;  // the key in the file
    size_t at;         // byte position of the first value's field
    size_t room;       // bytes of one field (0: a 32-bit integer)
    int32_t count;     // values the key takes
};

constexpr Key kKeys[] = {
    {"months", kMonthsAt, kMonthRoom, 12},   //
    {"shortmonths", kShortAt, kShortRoom, 12},
    {"days", kDaysAt, kDayRoom, 7},          //
    {"firstday", kFirstDayAt, 0, 1},
    {"dateorder", kOrderAt, 4, 1},           //
    {"hour12", kHour12At, 0, 1},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// A decimal integer from lo to hi; false otherwise.
bool parse_int(const char *v, int32_t lo, int32_t hi, int32_t *out) {
    if (*v == '\0') return false;
    int32_t n = 0;
    for (; *v != '\0'; ++v) {
        if (*v < '0' || *v > '9' || n > 1000) return false;
        n = n * 10 + (*v - '0');
    }
    if (n < lo || n > hi) return false;
    *out = n;
    return true;
}

// Stores one value of key k at index i; an intl code.
int32_t store(const Key &k, int32_t i, const char *value, unsigned char *rec) {
    if (k.room == 0) {
        int32_t n = 0;
        const bool first_day = k.at == kFirstDayAt;
        if (!parse_int(value, first_day ? 1 : 0, first_day ? 7 : 1, &n)) return INTL_E_SYNTAX;
        std::memcpy(rec + k.at, &n, sizeof n);
        return INTL_OK;
    }
    const size_t len = std::strlen(value);
    if (len >= k.room) return INTL_E_NOROOM;
    std::memcpy(rec + k.at + size_t(i) * k.room, value, len + 1);
    return INTL_OK;
}

}  // namespace

extern "C" {

INTL_API int32_t intl_datetime(intl_reader *reader, void *record) {
    if (reader == nullptr || record == nullptr) return INTL_E_ARG;
    auto *rec = static_cast<unsigned char *>(record);
    bool seen[kKeyCount] = {};
    int32_t status = 0;
    const char *key;
    while ((key = intl_nextentry(reader, &status)) != nullptr) {
        size_t k = 0;
        while (k < kKeyCount && std::strcmp(kKeys[k].name, key) != 0) ++k;
        if (k == kKeyCount || seen[k]) return INTL_E_SYNTAX;
        seen[k] = true;
        int32_t i = 0;
        const char *value;
        while ((value = intl_nextvalue(reader, &status)) != nullptr) {
            if (i == kKeys[k].count) return INTL_E_SYNTAX;
            const int32_t rc = store(kKeys[k], i++, value, rec);
            if (rc != INTL_OK) return rc;
        }
        if (status < 0) return status;
        if (i != kKeys[k].count) return INTL_E_SYNTAX;
    }
    if (status < 0) return status;
    for (bool s : seen)
        if (!s) return INTL_E_SYNTAX;
    return INTL_OK;
}

}  // extern "C"
