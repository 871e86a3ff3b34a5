// The wire helpers beside OpenSSL.
//
// Scrambling a 30-byte text (four 8-byte blocks, nine FEAL-8 key schedules
// and encipherments each) beside AES-128-ECB of four 16-byte blocks through
// EVP with its key set up each time: a reference figure for what a
// standard block cipher costs on the same number of blocks, not the same
// job.  Before timing, each must give its text back.
//
// RSA-1024 OAEP (SHA-256, MGF1-SHA-256) encryption and decryption of a
// 30-byte text through the library beside EVP_PKEY_encrypt and
// EVP_PKEY_decrypt called directly, each with a fresh EVP_PKEY_CTX per
// message as a caller of OpenSSL encrypting one message would.  Before
// timing, OpenSSL must decrypt the library's cipher text of our public key
// and the library must decrypt OpenSSL's.

#include <benchmark/benchmark.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kel_extended.h"
#include "kel_wire.h"

namespace {

const uint8_t kKey[8] = {0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46, 0x8A, 0xCE};
const uint8_t kText[30] = {'a', 'u', 't', 'h', 'e', 'n', 't', 'i', 'c', 'a', 't', 'e', ' ', 'm', 'e',
                           ' ', 'w', 'i', 't', 'h', ' ', 't', 'h', 'i', 's', ' ', 't', 'e', 'x', 't'};
const uint8_t kAesKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint32_t kCaller = 0;

void fail(const char *what) {
    std::fprintf(stderr, "wire_bench: %s\n", what);
    std::exit(1);
}

bool aes_ecb(bool enc, const uint8_t *in, uint8_t *out) {
    static EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    return EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kAesKey, nullptr, enc ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out, &n, in, 64) == 1 &&
           EVP_CipherFinal_ex(ctx, out + n, &m) == 1 && n + m == 64;
}

// The library's owner and peer, and OpenSSL's own key pair and the
// library owner's public key as an EVP_PKEY.
struct Rsa {
    kel_ext_holder *holder = nullptr;
    kel_ext_handle *owner = nullptr, *peer = nullptr;
    std::string pem;
    EVP_PKEY *owner_pub = nullptr;  // the library owner's public key
    EVP_PKEY *own = nullptr;        // OpenSSL's key pair, 1024 bits
    Rsa() {
        char buf[2048];
        uint32_t len = 0;
        if (kel_extended_alloc_factory(&holder) != 1 || kel_extended_alloc_handle(holder, &owner, &kCaller) != 1 ||
            kel_extended_alloc_handle(holder, &peer, &kCaller) != 1 ||
            kel_extended_initialize_pubkey(owner, buf, sizeof buf, &len) != 1)
            fail("the library cannot make its keys");
        pem.assign(buf, len);
        OSSL_DECODER_CTX *dec = OSSL_DECODER_CTX_new_for_pkey(&owner_pub, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY,
                                                              nullptr, nullptr);
        const unsigned char *p = reinterpret_cast<const unsigned char *>(pem.data());
        size_t n = pem.size();
        if (dec == nullptr || OSSL_DECODER_from_data(dec, &p, &n) != 1) fail("OpenSSL cannot read our PEM");
        OSSL_DECODER_CTX_free(dec);
        own = EVP_RSA_gen(1024);
        if (own == nullptr) fail("OpenSSL cannot make a key");
    }
};

Rsa &rsa() {
    static Rsa r;
    return r;
}

EVP_PKEY_CTX *oaep_ctx(EVP_PKEY *key, bool enc) {
    EVP_PKEY_CTX *c = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    if (c == nullptr || (enc ? EVP_PKEY_encrypt_init(c) : EVP_PKEY_decrypt_init(c)) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md_name(c, "SHA256", nullptr) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md_name(c, "SHA256", nullptr) != 1) {
        EVP_PKEY_CTX_free(c);
        return nullptr;
    }
    return c;
}

size_t evp_encrypt(EVP_PKEY *key, const uint8_t *in, size_t len, uint8_t *out, size_t room) {
    EVP_PKEY_CTX *c = oaep_ctx(key, true);
    size_t n = room;
    const bool ok = c != nullptr && EVP_PKEY_encrypt(c, out, &n, in, len) == 1;
    EVP_PKEY_CTX_free(c);
    return ok ? n : 0;
}

size_t evp_decrypt(EVP_PKEY *key, const uint8_t *in, size_t len, uint8_t *out, size_t room) {
    EVP_PKEY_CTX *c = oaep_ctx(key, false);
    size_t n = room;
    const bool ok = c != nullptr && EVP_PKEY_decrypt(c, out, &n, in, len) == 1;
    EVP_PKEY_CTX_free(c);
    return ok ? n : 0;
}

int32_t kel_encrypt(uint8_t *out, int32_t room) {
    int32_t len = room;
    return kel_extended_initialize_tds_strings(rsa().peer, kText, sizeof kText, rsa().pem.data(),
                                               static_cast<int32_t>(rsa().pem.size()), out, &len) == 1
               ? len
               : 0;
}

int32_t kel_decrypt(const uint8_t *in, int32_t in_len, uint8_t *out, int32_t room) {
    int32_t len = room;
    return kel_extended_uninitialize_tds_strings(rsa().owner, in, in_len, out, &len) == 1 ? len : 0;
}

void BM_kel_scramble30(benchmark::State &state) {
    uint8_t form[33];
    int32_t len = 0;
    for (auto _ : state) {
        kel__string_initialize(kKey, 8, kText, sizeof kText, form, &len);
        benchmark::DoNotOptimize(form);
    }
}

void BM_aes128ecb_4blocks(benchmark::State &state) {
    uint8_t in[64] = {}, out[64];
    std::memcpy(in, kText, sizeof kText);
    for (auto _ : state) {
        aes_ecb(true, in, out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_kel_rsa1024_encrypt(benchmark::State &state) {
    uint8_t out[256];
    for (auto _ : state) benchmark::DoNotOptimize(kel_encrypt(out, sizeof out));
}

void BM_evp_rsa1024_encrypt(benchmark::State &state) {
    uint8_t out[256];
    for (auto _ : state) benchmark::DoNotOptimize(evp_encrypt(rsa().owner_pub, kText, sizeof kText, out, sizeof out));
}

void BM_kel_rsa1024_decrypt(benchmark::State &state) {
    uint8_t ct[256], out[256];
    const int32_t n = kel_encrypt(ct, sizeof ct);
    for (auto _ : state) benchmark::DoNotOptimize(kel_decrypt(ct, n, out, sizeof out));
}

void BM_evp_rsa1024_decrypt(benchmark::State &state) {
    uint8_t ct[256], out[256];
    const size_t n = evp_encrypt(rsa().own, kText, sizeof kText, ct, sizeof ct);
    for (auto _ : state) benchmark::DoNotOptimize(evp_decrypt(rsa().own, ct, n, out, sizeof out));
}

const bool kChecked = [] {
    uint8_t form[33], text[30];
    int32_t len = 0, text_len = 0;
    if (kel__string_initialize(kKey, 8, kText, sizeof kText, form, &len) != 1 ||
        kel__string_uninitialize(kKey, 8, form, 33, text, &text_len) != 1 || text_len != 30 ||
        std::memcmp(text, kText, 30) != 0)
        fail("the scrambler does not give its text back (is TABRIX set to the installation tree?)");
    uint8_t block[64] = {}, enc[64], dec[64];
    std::memcpy(block, kText, sizeof kText);
    if (!aes_ecb(true, block, enc) || !aes_ecb(false, enc, dec) || std::memcmp(dec, block, 64) != 0)
        fail("AES-128-ECB does not give its text back");
    uint8_t ct[256], out[256];
    const int32_t n = kel_encrypt(ct, sizeof ct);
    if (n != 128 || evp_decrypt(rsa().own, ct, 0, out, sizeof out) != 0) fail("the library cannot encrypt");
    // OpenSSL encrypts for the library's owner, and the library decrypts.
    const size_t m = evp_encrypt(rsa().owner_pub, kText, sizeof kText, ct, sizeof ct);
    if (m != 128 || kel_decrypt(ct, 128, out, sizeof out) != 30 || std::memcmp(out, kText, 30) != 0)
        fail("the library does not decrypt OpenSSL's cipher text");
    const size_t k = evp_encrypt(rsa().own, kText, sizeof kText, ct, sizeof ct);
    if (evp_decrypt(rsa().own, ct, k, out, sizeof out) != 30) fail("OpenSSL does not decrypt its own cipher text");
    return true;
}();

}  // namespace

BENCHMARK(BM_kel_scramble30);
BENCHMARK(BM_aes128ecb_4blocks);
BENCHMARK(BM_kel_rsa1024_encrypt);
BENCHMARK(BM_evp_rsa1024_encrypt);
BENCHMARK(BM_kel_rsa1024_decrypt);
BENCHMARK(BM_evp_rsa1024_decrypt);
