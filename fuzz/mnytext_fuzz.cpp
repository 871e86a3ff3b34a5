// Fuzzes the money text reader over Shift-JIS text.  The first input byte
// picks the descriptor (bit 0: the Shift-JIS descriptor, or a copy whose
// length table claims 0 or 15 bytes for some characters); the rest is the
// text, in an exact-size copy so that a read past its length is caught.
//
// Properties: every call returns one of the reader's three codes and stays
// inside the text; a text that reads without error prints back (four
// decimals, with and without grouping) to text that reads to the same
// value.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/kel_charset_fixture.h"
#include "kel_charattr.h"
#include "kel_money.h"

namespace {

// The Shift-JIS descriptor and its copy with a bent length table.
struct Descriptors {
    kel_test::SjisDescriptor sjis_owner;
    kel_test::BrokenSjisDescriptor broken_owner;
    const kel_char_attrib &sjis = *sjis_owner.get();
    const kel_char_attrib &broken = *broken_owner.get();
    Descriptors() {
        if (sjis_owner.built() != 1 || broken_owner.built() != 1) std::abort();
    }
};

bool same(const kel_mny &a, const kel_mny &b) { return a.high == b.high && a.low == b.low; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const Descriptors d;
    if (size == 0 || size > 4096) return 0;
    const kel_char_attrib *attr = (data[0] & 1) != 0 ? &d.broken : &d.sjis;
    std::vector<char> text(data + 1, data + size);
    const char dummy = 0;
    const char *p = text.empty() ? &dummy : text.data();

    kel_mny m;
    const int32_t rc = kel__mnyfromchar_mb(&m, p, int32_t(text.size()), 0, attr);
    if (rc != KEL_MNY_OK && rc != KEL_MNY_OVERFLOW && rc != KEL_MNY_SYNTAX) std::abort();
    if (rc != KEL_MNY_OK) return 0;

    for (const int32_t options : {KEL_MNY_DECIMALS(4), KEL_MNY_GROUP | KEL_MNY_DECIMALS(4)}) {
        char buf[25];  // the longest text exactly
        const char *out = kel__mnytochar(&m, buf, int32_t(sizeof buf), options);
        if (out == nullptr) std::abort();
        const std::vector<char> printed(out, static_cast<const char *>(buf + sizeof buf));
        kel_mny back;
        if (kel__mnyfromchar_mb(&back, printed.data(), int32_t(printed.size()), 0, &d.sjis) != KEL_MNY_OK ||
            !same(back, m))
            std::abort();
    }
    return 0;
}
