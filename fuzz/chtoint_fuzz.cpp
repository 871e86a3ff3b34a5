// Fuzzes the text-to-integer readers over Shift-JIS text.  The first input
// byte picks the reader (low three bits) and the descriptor (bit 3: the
// Shift-JIS descriptor, or a copy whose length table claims 0 or 15 bytes
// for some characters); the rest is the text, in an exact-size copy so that
// a read past its length is caught.
//
// Property, for the sound descriptor: reading the text through the
// descriptor gives the same result and value as reading its ASCII folding
// (kel__conv2ascii) as raw bytes.  For the broken one: every call returns
// and stays inside the text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/kel_charset_fixture.h"
#include "kel_charattr.h"
#include "kel_numtext.h"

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

struct Result {
    int32_t rc;
    uint64_t value;
};

Result read(int which, const char *text, int32_t len, const kel_char_attrib *attr) {
    switch (which) {
    case 0: { uint8_t v; int32_t rc = kel__chtoi1_mb(text, len, &v, attr); return {rc, v}; }
    case 1: { int16_t v; int32_t rc = kel__chtoi2_mb(text, len, &v, attr); return {rc, uint64_t(int64_t(v))}; }
    case 2: { uint16_t v; int32_t rc = kel__chtoui2_mb(text, len, &v, attr); return {rc, v}; }
    case 3: { int32_t v; int32_t rc = kel__chtoi4_mb(text, len, &v, attr); return {rc, uint64_t(int64_t(v))}; }
    case 4: { int64_t v; int32_t rc = kel__chtoi8_mb(text, len, &v, attr); return {rc, uint64_t(v)}; }
    case 5: { uint32_t v; int32_t rc = kel__chtoui4_mb(text, len, &v, attr); return {rc, v}; }
    default: { uint64_t v; int32_t rc = kel__chtoui8_mb(text, len, &v, attr); return {rc, v}; }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const Descriptors d;
    if (size == 0 || size > 4096) return 0;
    const int which = data[0] & 7;
    const bool broken = (data[0] & 8) != 0;
    std::vector<char> text(data + 1, data + size);
    const int32_t len = int32_t(text.size());
    const char dummy = 0;
    const char *p = text.empty() ? &dummy : text.data();

    const Result r = read(which, p, len, broken ? &d.broken : &d.sjis);
    if (r.rc != 4 && r.rc != 0 && r.rc != -1 && r.rc != -2) std::abort();

    std::vector<char> folded(text.size() + 1);
    const int32_t n = kel__conv2ascii(p, len, folded.data(), len, broken ? &d.broken : &d.sjis);
    if (n < 0 || n > len) std::abort();
    if (!broken) {
        // Exact-size copy of the folding, read as raw bytes.
        std::vector<char> ascii(folded.begin(), folded.begin() + n);
        const Result raw = read(which, ascii.empty() ? &dummy : ascii.data(), n, nullptr);
        if (raw.rc != r.rc || raw.value != r.value) std::abort();
    }
    return 0;
}
