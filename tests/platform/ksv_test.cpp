// The security library on its own: provider loading by name, configuration
// properties, profiles and their refusals, keys of the wrong kind for a
// cipher, the padding limit, and the error texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "tbxksv.h"

namespace {

// Drives the security library through its C interface, with callbacks built on the standard heap
// and std::recursive_mutex. A Factory takes these callbacks, a loader that names the providers and
// an error callback that counts; a context comes from the factory, and profiles, keys and ciphers
// are made within the context. Teardown runs the other way, with the factory last. The profile
// test is one long sequence in which the values set so far decide what the next call accepts, so
// its steps cannot be reordered.
void *t_alloc(void *, size_t n) { return std::malloc(n == 0 ? 1 : n); }
void t_free(void *, void *p) { std::free(p); }
void *t_realloc(void *, void *p, size_t n) { return std::realloc(p, n); }
// Recursive, so that a thread already holding the mutex may take it again; with a plain std::mutex
// that would be undefined.
void *t_mutex_create(void *) { return new std::recursive_mutex; }
int32_t t_mutex_delete(void *, void *m) {
    // The cast must name the type t_mutex_create made, since deleting through a void pointer is
    // undefined.
    delete static_cast<std::recursive_mutex *>(m);
    return 1;
}
int32_t t_mutex_take(void *, void *m) {
    static_cast<std::recursive_mutex *>(m)->lock();
    return 1;
}
int32_t t_mutex_try(void *, void *m) { return static_cast<std::recursive_mutex *>(m)->try_lock() ? 1 : 0; }
int32_t t_mutex_release(void *, void *m) {
    static_cast<std::recursive_mutex *>(m)->unlock();
    return 1;
}
// One constant id makes all callers look like the same thread, which suits tests that start no
// threads of their own.
uint64_t t_thread(void *) { return 1; }

// Filled by position, so the entries must follow the member order of tbxksv_callbacks; the fourth
// stays null.
const tbxksv_callbacks kCb = {t_alloc,      t_free,          t_realloc, nullptr, t_mutex_create, t_mutex_delete,
                              t_mutex_take, t_mutex_try, t_mutex_release, t_thread, {}};

// Stops at the first provider that fails and hands its code back to the library.
int32_t load_all(void *arg) {
    for (const char *f : {"tbxksv_profiler26.dll", "tbxksv_fips26.dll"}) {
        const int32_t rc = _tbxksv_shared_initialize_provider(f, arg);
        if (rc != 0) return rc;
    }
    return 0;
}
int32_t load_unknown(void *arg) { return _tbxksv_shared_initialize_provider("libcrypto.so", arg); }
// Reports success without loading a provider, so the failure has to be noticed when the context is
// created.
int32_t load_nothing(void *) { return 0; }

// Shared by all tests and not reset, so a test compares it with a value taken beforehand.
int g_errors = 0;
int32_t count_error(tbxksv_factory *, int32_t) { return ++g_errors, 0; }

// Owns the factory and destroys it at the end of the scope, so contexts must be destroyed before
// that. The constructor uses EXPECT because ASSERT returns from the function, which a constructor
// does not allow.
struct Factory {
    tbxksv_factory *f = nullptr;
    explicit Factory(tbxksv_provider_loader loader) {
        EXPECT_EQ(tbxksv_factory_create(&kCb, &f), TBXKSV_OK);
        EXPECT_EQ(tbxksv_factory_set_provider_loading_callback(f, loader), TBXKSV_OK);
        EXPECT_EQ(tbxksv_factory_set_error_callback(f, count_error), TBXKSV_OK);
    }
    ~Factory() { tbxksv_factory_destroy(f); }
};

TEST(KsvProviders, LoadedByNameOnly) {
    {
        Factory fa(load_all);
        EXPECT_EQ(tbxksv_factory_set_config_property(fa.f, "KSV.securedataservice.1.provider", "tbxksv_fips"), 0);
        EXPECT_EQ(tbxksv_factory_set_config_property(fa.f, "KSV.other", "x"), TBXKSV_E_NOTFOUND);
        EXPECT_EQ(tbxksv_factory_set_config_property(fa.f, "KSV.profiler.1.provider", "/tmp/evil.so"),
                  TBXKSV_E_NOTFOUND);
        tbxksv_context *c = nullptr;
        ASSERT_EQ(tbxksv_context_create(fa.f, &c), TBXKSV_OK);
        EXPECT_EQ(tbxksv_context_destroy(c), TBXKSV_OK);
    }
    // One loader returns an error and the other returns 0 with nothing loaded; both end in the
    // same code, and no context is left to destroy.
    for (tbxksv_provider_loader loader : {load_unknown, load_nothing}) {
        Factory fa(loader);
        tbxksv_context *c = nullptr;
        EXPECT_EQ(tbxksv_context_create(fa.f, &c), TBXKSV_E_PROVIDER);
        EXPECT_EQ(c, nullptr);
    }
}

TEST(KsvProfiles, KeysAndCiphers) {
    Factory fa(load_all);
    tbxksv_context *c = nullptr;
    ASSERT_EQ(tbxksv_context_create(fa.f, &c), TBXKSV_OK);
    // Refused because the profile does not exist yet; setting a value does not create one.
    EXPECT_EQ(tbxksv_profile_set_string_value(c, "crypto", "cipherAlgorithm", "rsa"), TBXKSV_E_NOTFOUND);
    EXPECT_EQ(tbxksv_profile_create(c, "parent", "crypto"), TBXKSV_E_ARG);
    ASSERT_EQ(tbxksv_profile_create(c, nullptr, "crypto"), TBXKSV_OK);
    tbxksv_keypair *kp = nullptr;
    EXPECT_EQ(tbxksv_keypair_create(c, "crypto", &kp), TBXKSV_E_UNSUPPORTED);  // no algorithm yet
    ASSERT_EQ(tbxksv_profile_set_string_value(c, "crypto", "cipherAlgorithm", "rsa"), TBXKSV_OK);
    EXPECT_EQ(tbxksv_keypair_create(c, "crypto", &kp), TBXKSV_E_NOTFOUND);     // no length
    ASSERT_EQ(tbxksv_profile_set_integer_value(c, "crypto", "keyLength", 512), TBXKSV_OK);
    // The length is now present but 512 is not accepted, which gives a different code from the
    // missing length above.
    EXPECT_EQ(tbxksv_keypair_create(c, "crypto", &kp), TBXKSV_E_UNSUPPORTED);
    ASSERT_EQ(tbxksv_profile_set_integer_value(c, "crypto", "keyLength", 1024), TBXKSV_OK);  // replaces 512
    ASSERT_EQ(tbxksv_keypair_create(c, "crypto", &kp), TBXKSV_OK);
    tbxksv_key *pub = nullptr, *priv = nullptr;
    ASSERT_EQ(tbxksv_keypair_get_k1(kp, &pub), TBXKSV_OK);
    ASSERT_EQ(tbxksv_keypair_get_k2(kp, &priv), TBXKSV_OK);
    // The pair goes first; each key taken from it is destroyed separately at the end of the test.
    EXPECT_EQ(tbxksv_keypair_destroy(kp), TBXKSV_OK);  // the keys stay valid
    int32_t bits = 0;
    EXPECT_EQ(tbxksv_key_get_length(pub, &bits), TBXKSV_OK);
    EXPECT_EQ(bits, 1024);

    tbxksv_cipher *ci = nullptr;
    const int before = g_errors;
    EXPECT_EQ(tbxksv_cipher_create(c, "crypto", TBXKSV_MODE_DECRYPT, pub, &ci), TBXKSV_E_KEY);
    EXPECT_EQ(tbxksv_cipher_create(c, "crypto", 3, priv, &ci), TBXKSV_E_UNSUPPORTED);
    EXPECT_EQ(g_errors, before + 2);  // each failure goes to the error callback
    ASSERT_EQ(tbxksv_cipher_create(c, "crypto", TBXKSV_MODE_ENCRYPT, pub, &ci), TBXKSV_OK);
    uint64_t size = 0;
    // A 1024-bit key gives 128-byte blocks. An input of 62 bytes leaves 66 for the padding; 63
    // would leave 65, which is too few.
    EXPECT_EQ(tbxksv_cipher_get_output_size(ci, 62, &size), TBXKSV_OK);
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(tbxksv_cipher_get_output_size(ci, 63, &size), TBXKSV_E_ROOM);
    uint8_t text[3] = {1, 2, 3}, ct[128], small[127];
    tbxksv_buffer in = {text, 3}, out = {ct, sizeof ct}, tight = {small, sizeof small};
    uint64_t n = 0;
    // One byte short of the 128 needed. The refusal does not use up the cipher, since the same one
    // succeeds on the next call.
    EXPECT_EQ(tbxksv_cipher_finalize(ci, &in, &tight, &n), TBXKSV_E_ROOM);
    ASSERT_EQ(tbxksv_cipher_finalize(ci, &in, &out, &n), TBXKSV_OK);
    EXPECT_EQ(n, 128u);
    tbxksv_cipher_destroy(ci);
    ASSERT_EQ(tbxksv_cipher_create(c, "crypto", TBXKSV_MODE_DECRYPT, priv, &ci), TBXKSV_OK);
    uint8_t plain[2] = {0xEE, 0xEE};
    tbxksv_buffer ct_in = {ct, 128}, plain_out = {plain, sizeof plain};
    // The 99 and the 0xEE bytes are markers: the 3-byte plaintext does not fit into 2 bytes, and
    // neither the count nor the buffer may change.
    n = 99;
    EXPECT_EQ(tbxksv_cipher_finalize(ci, &ct_in, &plain_out, &n), TBXKSV_E_ROOM);  // whole plaintext or nothing
    EXPECT_EQ(n, 99u);
    EXPECT_EQ(plain[0], 0xEE);
    tbxksv_cipher_destroy(ci);

    // The encoded key needs the "PEM" encoding; the text round-trips into a key.
    tbxksv_buffer *enc = nullptr;
    ASSERT_EQ(tbxksv_profile_create(c, nullptr, "dump"), TBXKSV_OK);
    EXPECT_EQ(tbxksv_key_get_encoded(c, pub, "dump", &enc), TBXKSV_E_UNSUPPORTED);
    ASSERT_EQ(tbxksv_profile_set_string_value(c, "dump", "keyEncoding", "PEM"), TBXKSV_OK);
    ASSERT_EQ(tbxksv_key_get_encoded(c, pub, "dump", &enc), TBXKSV_OK);
    ASSERT_EQ(tbxksv_profile_create(c, nullptr, "load"), TBXKSV_OK);
    for (const char *kv : {"keySource=loadFromEncoded", "keyEncoding=PEM", "keyType=public", "cipherAlgorithm=rsa"}) {
        const std::string s(kv);
        // Splits each entry at the equals sign, so "keyType=public" sets keyType to public.
        const size_t eq = s.find('=');
        ASSERT_EQ(tbxksv_profile_set_string_value(c, "load", s.substr(0, eq).c_str(), s.substr(eq + 1).c_str()), 0);
    }
    tbxksv_key *loaded = nullptr;
    EXPECT_EQ(tbxksv_key_create(c, "load", &loaded), TBXKSV_E_NOTFOUND);  // no key data yet
    ASSERT_EQ(tbxksv_profile_set_buffer_value(c, "load", "keyData", enc), TBXKSV_OK);
    ASSERT_EQ(tbxksv_key_create(c, "load", &loaded), TBXKSV_OK);
    ASSERT_EQ(tbxksv_profile_set_string_value(c, "load", "keyType", "private"), TBXKSV_OK);
    tbxksv_key *refused = nullptr;
    // Only keyType has changed since the load that worked; the stored data is still the encoded
    // public key.
    EXPECT_EQ(tbxksv_key_create(c, "load", &refused), TBXKSV_E_UNSUPPORTED);
    // The data goes first because its pointer lives in enc. std::free matches blocks that come
    // from malloc, as those of t_alloc do.
    std::free(enc->data);
    std::free(enc);
    tbxksv_key_destroy(loaded);
    tbxksv_key_destroy(pub);
    tbxksv_key_destroy(priv);
    tbxksv_context_destroy(c);
}

TEST(KsvErrors, Texts) {
    char buf[64];
    EXPECT_EQ(tbxksv_get_error_message(TBXKSV_E_ROOM, buf, sizeof buf), TBXKSV_OK);
    EXPECT_STREQ(buf, "an output buffer is too small");
    // Five bytes hold four characters and the zero; a cut message still counts as success.
    EXPECT_EQ(tbxksv_get_error_message(TBXKSV_E_CRYPTO, buf, 5), TBXKSV_OK);
    EXPECT_STREQ(buf, "the ");
    EXPECT_EQ(tbxksv_get_error_message(99, buf, sizeof buf), TBXKSV_E_NOTFOUND);
    EXPECT_EQ(tbxksv_initialize_library(nullptr), TBXKSV_E_ARG);
}

}  // namespace
