// The unscrambler on any input: the first 8 bytes are the key, the next 33
// a scrambled form (cut or zero-filled to 33) and the whole input again a
// hexadecimal form of its own length, and the first 70 bytes of it a form
// of the right length.  Checks: no crash, nothing written past the 30 bytes
// of a text, a text length of at most 30, and no output at all on refusal.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_wire.h"

namespace {

const bool kHome = [] { return setenv("TABRIX", KEL_SHARE_DIR, 0) == 0; }();

constexpr uint8_t kUntouched = 0xA7;

void check(int32_t rc, const std::vector<uint8_t> &out, int32_t out_len) {
    if (rc == 1 && (out_len < 0 || out_len > 30)) std::abort();
    if (rc != 1 && out_len != -1) std::abort();
    if (rc != 1)
        for (uint8_t b : out)
            if (b != kUntouched) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t key[8] = {};
    if (size > 0) std::memcpy(key, data, size < 8 ? size : 8);
    const uint8_t *rest = size > 8 ? data + 8 : data;
    const size_t rest_len = size > 8 ? size - 8 : 0;

    uint8_t form[33] = {};
    if (rest_len > 0) std::memcpy(form, rest, rest_len < 33 ? rest_len : 33);
    std::vector<uint8_t> out(30, kUntouched);  // exactly the room of a text
    int32_t out_len = -1;
    int32_t rc = kel__string_uninitialize(key, 8, form, 33, out.data(), &out_len);
    check(rc, out, out_len);

    // A hexadecimal form of any length, and one of exactly 70 characters.
    std::vector<char> hex(size);
    if (size > 0) std::memcpy(hex.data(), data, size);
    out.assign(30, kUntouched);
    out_len = -1;
    rc = kel_uninitialize_hex_strings(key, 8, hex.data(), static_cast<int32_t>(hex.size()), out.data(), &out_len);
    check(rc, out, out_len);
    std::vector<char> hex70(70, '0');
    std::memcpy(hex70.data(), "0x01", 4);
    if (rest_len > 0) std::memcpy(hex70.data() + 4, rest, rest_len < 66 ? rest_len : 66);
    out.assign(30, kUntouched);
    out_len = -1;
    rc = kel_uninitialize_hex_strings(key, 8, hex70.data(), 70, out.data(), &out_len);
    check(rc, out, out_len);
    return 0;
}
