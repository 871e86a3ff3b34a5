// Fuzzes the no-bounds members whose source is a float.  Input: byte 0
// picks the member (over the float rows of the member list), byte 1 the
// format flags, bytes 2-3 the destination's maximum length (signed), 4 and
// 5 its precision and scale; the next 4 or 8 bytes are the source value,
// any bit pattern (zero-extended when short).  The destination is an
// exact-size heap block (the type's size, or the maximum length), so a
// write past it is caught.
//
// Properties: every call returns one of the codes of these members; the
// length is within the destination; -107 comes exactly from a NaN into an
// integer, money or numeric, or an infinity into a numeric (past the
// numeric's precision, scale and room checks); an integer stored with 1 is
// the value truncated; a text stored with 1 and no padding reads back, in
// the C locale, as the value itself.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "kel_nobounds.h"
#include "kel_numeric.h"

namespace {

using NbFn = int32_t (*)(const kelnb_conv_ctx *, const kelnb_value *, kelnb_value *);

struct Member {
    NbFn fn;
    std::string_view name;
};

const Member kMembers[] = {
#define KELNB_FLT_MEMBER(name, ...) {&name, #name},
#include "legacy/kelnb_members.def"
#undef KELNB_FLT_MEMBER
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];
constexpr size_t kHeader = 6;

bool allowed(int32_t rc) {
    switch (rc) {
    case 1: case -101: case -103: case -104: case -106: case -107: return true;
    default: return false;
    }
}

// The destination kind: what follows "to" in the member's name.
std::string_view kind_of(std::string_view name) { return name.substr(name.find("to", 6) + 2); }

int32_t fixed_size(std::string_view k) {
    if (k == "bit" || k == "i1") return 1;
    if (k == "i2" || k == "ui2") return 2;
    if (k == "i4" || k == "ui4" || k == "flt4" || k == "mny4") return 4;
    if (k == "i8" || k == "ui8" || k == "flt8" || k == "money") return 8;
    return 0;
}

bool is_integer(std::string_view k) { return k[0] == 'i' || k[0] == 'u'; }

double stored_integer(std::string_view k, const uint8_t *b) {
    if (k == "i1") return b[0];
    if (k == "i2") { int16_t v; std::memcpy(&v, b, 2); return v; }
    if (k == "ui2") { uint16_t v; std::memcpy(&v, b, 2); return v; }
    if (k == "i4") { int32_t v; std::memcpy(&v, b, 4); return v; }
    if (k == "ui4") { uint32_t v; std::memcpy(&v, b, 4); return v; }
    if (k == "i8") { int64_t v; std::memcpy(&v, b, 8); return double(v); }
    uint64_t v;
    std::memcpy(&v, b, 8);
    return double(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader) return 0;
    const Member &m = kMembers[data[0] % kMemberCount];
    const bool flt4 = m.name.substr(6, 4) == "flt4";
    uint8_t raw[8] = {};
    std::memcpy(raw, data + kHeader, std::min<size_t>(size - kHeader, flt4 ? 4 : 8));
    // The value in an exact-size copy.
    std::unique_ptr<uint8_t[]> src_bytes(new uint8_t[flt4 ? 4 : 8]);
    std::memcpy(src_bytes.get(), raw, flt4 ? 4 : 8);
    double v;
    if (flt4) {
        float f;
        std::memcpy(&f, raw, 4);
        v = f;
    } else {
        std::memcpy(&v, raw, 8);
    }

    kelnb_conv_ctx ctx{};
    ctx.flags = data[1];
    int16_t maxlen;
    std::memcpy(&maxlen, data + 2, 2);
    const std::string_view kind = kind_of(m.name);
    const int32_t fixed = fixed_size(kind);
    const int32_t room = fixed > 0 ? fixed : std::max<int32_t>(maxlen, 0);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(room) + 1]);  // +1: never empty
    kelnb_value src{};
    src.data = src_bytes.get();
    kelnb_value dst{};
    dst.len_bytes = -12345;
    dst.maxlen_bytes = maxlen;
    dst.precision = data[4];
    dst.scale = data[5];
    dst.data = buf.get();

    const int32_t rc = m.fn(&ctx, &src, &dst);
    if (!allowed(rc)) std::abort();
    if (dst.maxlen_bytes != maxlen) std::abort();
    const bool numeric = kind == "num";
    if (numeric ? dst.len_bytes != maxlen && dst.len_bytes != 0 : dst.len_bytes < 0 || dst.len_bytes > room)
        std::abort();

    const bool checks_passed = !numeric || (dst.precision >= 1 && dst.precision <= 77 && dst.scale <= 77 &&
                                            maxlen >= keln_num_getlen(dst.precision));
    const bool no_value = std::isnan(v) || (std::isinf(v) && numeric);
    const bool exact = is_integer(kind) || numeric || kind == "mny4" || kind == "money";
    if ((rc == -107) != (no_value && exact && checks_passed)) std::abort();
    if (is_integer(kind) && rc == 1 && stored_integer(kind, buf.get()) != std::trunc(v)) std::abort();
    // Every integer type holds 0 to 255: a value there is never clamped.
    if (is_integer(kind) && rc == -101 && v >= 0 && v <= 255) std::abort();

    const bool text = kind == "char" || kind == "varchar";
    if (text && rc == 1 && (kind == "varchar" || (ctx.flags & 6u) == 0)) {
        int32_t n = dst.len_bytes;
        if (kind == "char" && (ctx.flags & 1u) != 0) {
            if (n < 1 || buf[size_t(n) - 1] != 0) std::abort();
            --n;
        }
        const char *t = reinterpret_cast<const char *>(buf.get());
        double back = 0;
        const auto r = std::from_chars(t, t + n, back);
        if (r.ec != std::errc() || r.ptr != t + n) std::abort();
        if (!(back == v || (std::isnan(v) && std::isnan(back)))) std::abort();
    }
    return 0;
}
