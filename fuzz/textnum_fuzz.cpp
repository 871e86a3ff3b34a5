// Fuzzes the text-to-number, binary and varbinary members through both
// source adapters.  Input: byte 0 picks the member (over the list), byte 1
// the descriptor (bits 0-1: built-in, Shift-JIS, Shift-JIS with a bent
// length table), the source flag 0x1 (bit 2), a bogus varchar length word
// (bit 3); byte 2 the destination's room, precision or scale; the rest is
// the text, in an exact-size copy.  The destination is an exact-size heap
// block, so a write past it is caught.
//
// Properties: every call returns one of its documented codes; a syntax
// error reports length 0; success reports the destination's size (text to
// binary: at most its room; exact numerics: 2 + the precision's length, or
// 35 for the varchar member); an integer member agrees with its reader.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/conv/conv_fixture.h"
#include "../tests/kel_charset_fixture.h"
#include "kel_conv.h"
#include "kel_numtext.h"

namespace {

struct Row {
    const char *core;
    bool varchar;
    uint64_t dsts;
    kel_conv_fn fn;
};
const Row kAllRows[] = {
#define CHAR false
#define VARCHAR true
#define KEL_TEXT_MEMBER(name, source, dsts, core, checks, exported) {#core, source, dsts, name},
#include "conv/kel_members.def"
#undef KEL_TEXT_MEMBER
#undef CHAR
#undef VARCHAR
};
// The number and binary members (the text and date members have their own
// target, chartext_fuzz).
const std::vector<Row> kRows = [] {
    std::vector<Row> rows;
    for (const Row &r : kAllRows) {
        const std::string c = r.core;
        if (c != "Char" && c != "Varchar" && c.rfind("Date", 0) != 0 && c != "Timea") rows.push_back(r);
    }
    return rows;
}();
const size_t kRowCount = kRows.size();

int32_t size_of(kel_datatype t) {
    switch (t) {
    case 6: case 11: return 1;
    case 7: case 31: return 2;
    case 8: case 9: case 15: case 32: return 4;
    case 10: case 14: case 20: case 30: case 33: return 8;
    case 16: case 17: return 35;
    case 19: return 258;
    default: return -1;
    }
}

bool allowed(int32_t code) {
    switch (code) {
    case 1: case -101: case -102: case -103: case -104: case -105: case -113: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static kel_test::SjisDescriptor sjis;
    static kel_test::BrokenSjisDescriptor broken;
    if (size < 3 || size > 2048) return 0;
    const Row &row = kRows[data[0] % kRowCount];
    const int desc = data[1] & 3;
    const kel_char_attrib *attr = desc == 1 ? sjis.get() : desc == 2 ? broken.get() : kel_get_charattrib();
    kel_test::TestContext tc(attr);
    const std::vector<char> text(data + 3, data + size);

    kel_datafmt sf = kel_test::fmt(row.varchar ? 18 : 0, int32_t(text.size()), (data[1] & 4) ? 1u : 0u);
    if (!row.varchar && text.empty()) return 0;  // a character source has a byte at least
    std::vector<char> src_bytes;
    if (row.varchar) {
        kel_varchar v = kel_test::varchar(std::string(text.begin(), text.end()).substr(0, 256));
        if (data[1] & 8) v.len = int16_t(int16_t(data[2]) * 131 - 300);
        src_bytes.assign(reinterpret_cast<char *>(&v), reinterpret_cast<char *>(&v) + sizeof v);
    } else {
        src_bytes = text;
    }

    const kel_datatype dst_type = kel_datatype(__builtin_ctzll(row.dsts));
    int32_t room = size_of(dst_type);
    if (room < 0) room = data[2] % 40;  // binary: the room from the input
    kel_datafmt df = kel_test::fmt(dst_type, room);
    df.precision = int32_t(data[2] % 80) - 1;
    df.scale = int32_t(data[2] / 3 % 80) - 1;
    if (data[2] == 255) df.precision = df.scale = KEL_FROM_SOURCE;
    std::vector<unsigned char> dst(size_t(room > 0 ? room : 1));
    int32_t rl = -7;
    const int32_t code = row.fn(tc.get(), &sf, src_bytes.data(), &df, dst.data(), &rl);
    if (!allowed(code)) std::abort();
    if (code == -105 && rl != 0) std::abort();
    const std::string core = row.core;
    if (code == 1) {
        if (core == "Bin") {
            if (rl < 0 || rl > room) std::abort();
        } else if (core == "Num") {
            if (row.varchar ? rl != 35 : (rl < 4 || rl > 35)) std::abort();
        } else if (rl != size_of(dst_type)) {
            std::abort();
        }
    }
    if (core == "I4" && !row.varchar && desc != 2) {
        int32_t v = 0;
        const int32_t r = kel__chtoi4_mb(text.data(), int32_t(text.size()), &v, attr);
        const int32_t want = r == 4 || r == 0 ? 1 : r == -1 ? -101 : -105;
        if (want != code) std::abort();
        if (code == 1 && std::memcmp(&v, dst.data(), 4) != 0) std::abort();
    }
    return 0;
}
