// Fuzzes the numeric text reader: byte 0 picks the round flag and the
// precision, byte 1 the scale (255: inferred), the rest is the text, in an
// exact-size buffer so that a read past its length is caught.  A text that
// parses must print back and parse again to the same value.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_numeric.h"

namespace {

struct Parsed {
    int32_t code;
    uint8_t area[33];
    kel_exctnume e;
};

void parse(const char *text, int32_t len, uint8_t precision, uint8_t scale, int32_t round, Parsed &out) {
    std::memset(out.area, 0, sizeof out.area);
    uint8_t *data = out.area;
    int32_t area_len = 0;
    uint8_t p = precision, s = scale;
    out.code = kel__subchartoexctnume(text, len, &data, &area_len, &p, &s, round);
    out.e = kel_exctnume{};
    out.e.len_bytes = area_len;
    out.e.precision = p;
    out.e.scale = s;
    out.e.data = data;
    if (data < out.area || data + area_len > out.area + sizeof out.area) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const int32_t round = data[0] & 1;
    const auto precision = static_cast<uint8_t>(data[0] >> 1);  // 0 to 127: above 77 inferred
    const uint8_t scale = data[1];
    const std::vector<char> text(data + 2, data + size);
    const char dummy = 0;
    Parsed a;
    parse(text.empty() ? &dummy : text.data(), static_cast<int32_t>(text.size()), precision, scale, round, a);
    if (a.code != 0 && a.code != 6) return 0;
    if (a.code == 6 && round == 1) std::abort();  // rounding never reports lost digits

    char buf[KEL_NUM_TEXT_MAX];
    const int32_t start = kel__subexctnumetochar(&a.e, buf, sizeof buf);
    if (start < 0) {
        if (kel__exctnume_checkprecision(&a.e) == 0 && a.e.precision <= 77 && a.e.scale <= 77) std::abort();
        return 0;
    }
    const int32_t n = static_cast<int32_t>(sizeof buf) - start;
    const std::vector<char> again(buf + start, buf + sizeof buf);
    Parsed b;
    parse(again.data(), n, a.e.precision, a.e.scale, 0, b);
    if (b.code != 0) std::abort();
    if (kel__exctnume_cmp(&a.e, &b.e, 3) != 0) std::abort();
    return 0;
}
