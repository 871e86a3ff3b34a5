// Fuzzes the date-time text parser and its entry points on arbitrary bytes.
// Input: byte 0 picks the date style, byte 1 the date order id (0 to 7),
// byte 2 the character attributes (built-in or Shift-JIS) and the month
// names (English, or none); the rest is the text, copied into a buffer of
// exactly its length so that a read past it is caught by the sanitizers.
//
// Properties: no crash; every result follows the convention (0, 99 from the
// parser, a negative code for bad text, a positive one for a value out of
// range); and every accepted value written in a style that holds all its
// fields (109 for the tick forms, 140 for the microsecond forms) parses
// back to itself.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/kel_charset_fixture.h"
#include "kel_dateparse.h"
#include "kel_dtnames.h"

namespace {

constexpr int32_t kStyles[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 21, 22, 23, 101, 102, 103,
                               104, 105, 110, 111, 112, 121, 140, -1, 99};

void require(bool ok) {
    if (!ok) std::abort();
}

void check_code(int32_t code) { require(code == 0 || code == -1 || code == -2 || (code >= 1 && code <= 9)); }

const char *const *kFull = kel__get_months();
const char *const *kShort = kel__get_shortmonths();

// Written in style 109, a datetime parses back to itself.
void round_trip_datetime(const kel_datetime &v) {
    char text[KEL_DTFMT_MAXLEN];
    const int32_t n = kel__datetochar(&v, text, sizeof text, 109, kShort);
    require(n > 0);
    kel_datetime back{};
    int32_t lost = 0;
    require(kel__datefromchar_mb(&back, text, n, 0, 1, kFull, kShort, nullptr, &lost) == 0);
    require(back.dt_days == v.dt_days && back.dt_ticks == v.dt_ticks && lost == 0);
}

// Written in style 140, a bigdatetime parses back to itself.
void round_trip_big(const kel_bigdatetime &v) {
    char text[KEL_DTFMT_MAXLEN];
    const int32_t n = kel__bigdatetimetochar(&v, text, sizeof text, 140, kShort);
    require(n > 0);
    kel_bigdatetime back = 0;
    require(kel__bigdatetimefromchar_mb(&back, text, n, 0, 1, kFull, kShort, nullptr) == 0);
    require(back == v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    static const kel_test::SjisDescriptor sjis;
    const int32_t style = kStyles[data[0] % (sizeof kStyles / sizeof kStyles[0])];
    const int32_t order = data[1] % 8;
    const kel_char_attrib *attr = (data[2] & 1) ? sjis.get() : nullptr;
    const char *const *full = (data[2] & 2) ? nullptr : kFull;
    const char *const *shortm = (data[2] & 2) ? nullptr : kShort;
    std::vector<char> text(data + 3, data + size);
    const char *p = text.empty() ? nullptr : text.data();
    const auto len = int32_t(text.size());

    for (int32_t kind = 0; kind <= 3; ++kind) {
        for (int32_t type : {12, 35}) {
            kel_daterec r{};
            int32_t lost = -1;
            const int32_t code = kel__dt_parse(&r, p, len, kind, style, order, full, shortm, attr, type, &lost);
            require(code == 0 || code == 99 || code == -1 || code == -2 || code == 1 || code == 9);
            require(lost == 0 || lost == 1);
            if (code == 0 || code == 99) {
                require(r.millisecond >= 0 && r.millisecond <= 999);
                require(r.fraction >= 0 && r.fraction <= 999999);
            }
        }
    }

    kel_datetime v{};
    int32_t lost = 0;
    int32_t code = kel__datefromchar_mb(&v, p, len, style, order, full, shortm, attr, &lost);
    check_code(code);
    if (code == 0) round_trip_datetime(v);

    kel_bigdatetime b = 0;
    code = kel__bigdatetimefromchar_mb(&b, p, len, style, order, full, shortm, attr);
    check_code(code);
    if (code == 0) round_trip_big(b);

    kel_date4 d4{};
    code = kel__date4fromchar_mb(&d4, p, len, style, order, full, shortm, attr);
    check_code(code);
    if (code == 0) {
        kel_datetime w{};
        kel__date4todt(&d4, &w);
        round_trip_datetime(w);
    }

    kel_datea da = 0;
    code = kel__dateafromchar_mb(&da, p, len, style, order, full, shortm, attr);
    check_code(code);
    if (code == 0) require(kel__datea_check_range(&da) == 0);

    kel_timea ta = 0;
    code = kel__timeafromchar_mb(&ta, p, len, style, order, full, shortm, attr, &lost);
    check_code(code);
    if (code == 0) require(kel__timea_check_range(&ta) == 0);

    code = kel__timefromchar_mb(&v, p, len, style, attr, &lost);
    check_code(code);
    if (code == 0) require(v.dt_days == 0);

    kel_bigtime bt = 0;
    code = kel__bigtimefromchar_mb(&bt, p, len, style, order, full, shortm, attr);
    check_code(code);
    if (code == 0) require(bt < KEL_USEC_PER_DAY);
    return 0;
}
