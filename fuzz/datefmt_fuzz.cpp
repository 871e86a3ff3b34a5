// Fuzzes the date formatters, crackers, parts, names and additions on
// arbitrary bytes taken as a value of each form.  Input: byte 0 picks the
// style (and the part code), byte 1 the output room, the rest the value.
// Each output buffer has exactly the room given, so a write past it is
// caught by the sanitizers; results must never claim more than the room.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engines/kel_date_internal.h"
#include "kel_datetime.h"
#include "kel_dtnames.h"

namespace {

using FormatFn = int32_t (*)(const void *, char *, int32_t, int32_t, const char *const *);

template <class T>
int32_t call(int32_t (*f)(const T *, char *, int32_t, int32_t, const char *const *), const void *v, char *out,
             int32_t room, int32_t style, const char *const *months) {
    T value;
    std::memcpy(&value, v, sizeof value);
    return f(&value, out, room, style, months);
}

void check(int32_t result, int32_t room) {
    if (result > room || result > KEL_DTFMT_MAXLEN || result < KEL_DTFMT_BADROOM) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    uint8_t value[8] = {};
    std::memcpy(value, data + 2, size - 2 < 8 ? size - 2 : 8);
    const int32_t style = data[0] < 160 ? data[0] : int32_t(int8_t(data[0]));  // some negative
    const int32_t room = data[1] % 48;
    const char *const *months = (data[0] & 1) ? kel__get_shortmonths() : kel__get_months();

    std::vector<char> out(size_t(room) + 0);
    char *p = room > 0 ? out.data() : nullptr;
    char dummy;
    if (p == nullptr) p = &dummy;  // a room of 0 must write nothing: dummy is never touched
    const char before = dummy = '#';
    check(call(kel__datetochar, value, p, room, style, months), room);
    check(call(kel__bigdatetimetochar, value, p, room, style, months), room);
    check(call(kel__date4tochar, value, p, room, style, months), room);
    check(call(kel__dateatochar, value, p, room, style, months), room);
    check(call(kel__timeatochar, value, p, room, style, months), room);
    check(call(kel__bigtimetochar, value, p, room, style, months), room);
    check(call(kel__datetochar, value, p, room, style, nullptr), room);
    if (room == 0 && dummy != before) std::abort();

    kel_datetime dt;
    uint64_t big;
    std::memcpy(&dt, value, 8);
    std::memcpy(&big, value, 8);
    const int32_t part = data[0] % 15;
    std::vector<char> name(KEL_DATENAME_ROOM);
    if (kel__datename(part, &dt, name.data(), kel__get_months(), kel__get_weekdays()) > KEL_DATENAME_ROOM)
        std::abort();
    if (kel__bigdatename(part, &big, name.data(), kel__get_months(), kel__get_weekdays()) > KEL_DATENAME_ROOM)
        std::abort();

    // Arithmetic must not overflow on any value or count.
    int32_t count;
    std::memcpy(&count, value + 4, 4);
    if (part <= 13) {
        kel_datetime t = dt;
        (void)kel__date_add(part, count, &t);
        int32_t diff;
        (void)kel__datediff(part, &dt, &t, &diff);
    }
    kelnb_value src{}, dst{};
    uint64_t out8 = 0;
    src.len_bytes = 8, src.token = KEL_TOKEN_BIGDATETIME, src.data = value;
    dst.maxlen_bytes = 8, dst.token = (data[1] & 1) ? KEL_TOKEN_BIGDATETIME : KEL_TOKEN_BIGTIME;
    dst.data = reinterpret_cast<uint8_t *>(&out8);
    (void)kel__bigdateadd_both(part, count, &src, &dst);
    int64_t bdiff;
    (void)kel__bigdatediff(part, &big, &out8, &bdiff);

    const int32_t len = (data[1] & 2) ? 4 : 8;
    if (kel__bin_date_valid(&len, value) == 1) {
        // A valid binary date formats in full in every known style.
        char text[KEL_DTFMT_MAXLEN];
        kel_datetime v;
        if (len == 4) {
            kel_date4 d4;
            std::memcpy(&d4, value, 4);
            kel__date4todt(&d4, &v);
        } else {
            std::memcpy(&v, value, 8);
        }
        const int32_t r = kel__datetochar(&v, text, sizeof text, 109, kel__get_shortmonths());
        if (r <= 0) std::abort();
    }
    return 0;
}
