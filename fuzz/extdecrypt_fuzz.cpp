// Decryption of any bytes as a cipher text on one owner handle, into an
// output of exactly the room the call needs.  Checks: no crash, no leak, a
// failure gives the output length 0 with nothing written, and a success a
// plaintext no longer than OAEP allows (62 bytes for 1024-bit keys).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel_extended.h"

namespace {

constexpr uint8_t kUntouched = 0x5C;
const uint32_t kCaller = 0;

// The owner's factory and handle live for the whole run.
kel_ext_holder *g_holder = nullptr;
kel_ext_handle *g_owner = nullptr;

kel_ext_handle *owner() {
    if (g_owner == nullptr) {
        char pem[2048];
        uint32_t len = 0;
        if (kel_extended_alloc_factory(&g_holder) != 1 ||
            kel_extended_alloc_handle(g_holder, &g_owner, &kCaller) != 1 ||
            kel_extended_initialize_pubkey(g_owner, pem, sizeof pem, &len) != 1)
            std::abort();
    }
    return g_owner;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    std::vector<uint8_t> cipher(size);
    if (size > 0) std::memcpy(cipher.data(), data, size);
    std::vector<uint8_t> out(129, kUntouched);
    int32_t len = static_cast<int32_t>(out.size());
    const int32_t rc = kel_extended_uninitialize_tds_strings(owner(), cipher.empty() ? nullptr : cipher.data(),
                                                             static_cast<int32_t>(cipher.size()), out.data(), &len);
    if (rc == 1) {
        if (len < 0 || len > 62) std::abort();
    } else {
        if (rc != 0 || len != 0) std::abort();
        for (uint8_t b : out)
            if (b != kUntouched) std::abort();
    }
    return 0;
}
