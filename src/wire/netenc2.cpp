// netenc2.cpp - public-key encryption of short strings through the
// security library: the factory holder, the handle and its keys, the PEM
// export of the owner's public key, the peer's encryption and the owner's
// decryption.
//
// The security library gets this library's allocator, recursive mutexes
// and thread identity through one constant callback record.  Everything a
// call makes (profiles aside, which live with the context) is owned by a
// guard and destroyed on every failure path, so no bad peer message or
// failed call leaves a cipher, key or buffer behind.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kel_extended.h"
#include "kel_internal.h"
#include "kel_thread.h"
#include "tbxintl.h"
#include "tbxksv.h"

// Lets an owner generate an RSA key pair and give out its public half as PEM text, and lets a peer
// encrypt short data with that text for the owner to decrypt. The exported calls check their
// arguments and hand the work to helpers that return bool and keep partial results in guards. A
// holder comes first, then a handle on it, whose creation sets up the "crypto" profile that key
// generation and both cipher directions name. After that the owner must make a pair before it can
// decrypt, while the peer needs only the PEM text. The key length comes from one environment
// setting, read once per process.
KEL_SOURCE_PATH("generic\\src\\netenc2")

struct kel_ext_holder {
    tbxksv_factory *factory;
};
// The holder stays exactly one 64-bit pointer wide; an added field or another pointer size stops
// the build.
static_assert(sizeof(kel_ext_holder) == 8);

// Key generation fills pair, pub and priv and leaves pem null. Loading a peer's text replaces only
// pub and pem, so a handle that did both keeps its own priv beside the peer's pub.
struct kel_ext_handle {
    tbxksv_context *context;
    // Copied from the caller's pointer when the handle is made or reused, so the caller's storage
    // need not outlive that call.
    uint8_t caller_value[4];
    tbxksv_keypair *pair;  // null until the owner makes one
    tbxksv_key *pub;       // the owner's own, or the peer's loaded from pem
    tbxksv_key *priv;      // owner only
    char *pem;             // the PEM text pub came from (keln_malloc), else null
    int32_t pem_len;
};

namespace {

constexpr int32_t kDefaultKeyBits = 1024;
constexpr int32_t kMinKeyBits = 1024;
constexpr int32_t kMaxKeyBits = 16384;

// ---- Callbacks of the security library ----------------------------------

void *kel__ext_cb_malloc(void *, size_t size) { return keln_malloc(size == 0 ? 1 : size); }
void kel__ext_cb_free(void *, void *block) { keln_free(block); }
void *kel__ext_cb_realloc(void *, void *block, size_t size) { return keln_realloc(block, size); }
void *kel__ext_cb_mutex_create(void *) {
    keln_mutex m = nullptr;
    // Turns the status into a pointer: 1 yields the new mutex, and any other status yields null.
    return keln_create_mutex(&m) == 1 ? m : nullptr;
}
int32_t kel__ext_cb_mutex_delete(void *, void *m) { return keln_delete_mutex(static_cast<keln_mutex>(m)); }
int32_t kel__ext_cb_mutex_take(void *, void *m) { return keln_take_mutex(static_cast<keln_mutex>(m)); }
int32_t kel__ext_cb_mutex_try(void *, void *m) { return keln_try_mutex(static_cast<keln_mutex>(m)); }
int32_t kel__ext_cb_mutex_release(void *, void *m) { return keln_release_mutex(static_cast<keln_mutex>(m)); }
uint64_t kel__ext_cb_thread_id(void *) { return keln_thread_id(); }

// Slots at byte offsets 0 to 72; the rest null.
const tbxksv_callbacks kCallbacks = {
    kel__ext_cb_malloc,       kel__ext_cb_free,         kel__ext_cb_realloc,
    nullptr,                  kel__ext_cb_mutex_create, kel__ext_cb_mutex_delete,
    kel__ext_cb_mutex_take,   kel__ext_cb_mutex_try,    kel__ext_cb_mutex_release,
    kel__ext_cb_thread_id,    {},
};

// Fetches the text of a failure and drops it: nothing is shown.
int32_t kel__ext_error_cb(tbxksv_factory *, int32_t code) {
    char text[256];
    return tbxksv_get_error_message(code, text, sizeof text);
}

// ---- The key-length setting -----------------------------------------------

int32_t g_key_bits = 0;  // 0: invalid setting
// The first caller reads the setting while concurrent callers wait, so they all see the final
// g_key_bits. A later change of the variable has no effect in the same process.
std::once_flag g_key_bits_once;

// Leaves g_key_bits at 0 when the setting is refused, which kel_extended_alloc_handle takes as a
// reason to make no handle.
void read_key_bits() {
    char buf[32];
    const int32_t n = intlgetenv(buf, sizeof buf, "TABRIX_RSA_KEY_BITS");
    if (n == 0) {
        g_key_bits = kDefaultKeyBits;
        return;
    }
    long bits = 0;
    char *end = nullptr;
    if (n > 0) bits = std::strtol(buf, &end, 10);
    // The test of n comes first because end is still null after a failed look-up and *end would be
    // read through it. Then end == buf catches text without digits and *end catches a tail: "2048"
    // is accepted, "2048x" stops at the x and is refused, and "512" parses but lies below 1024.
    if (n < 0 || end == buf || *end != '\0' || bits < kMinKeyBits || bits > kMaxKeyBits) {
        std::fprintf(stderr, "libtbxkeln64: TABRIX_RSA_KEY_BITS must be a number of bits from %d to %d; "
                             "public-key encryption is disabled\n", kMinKeyBits, kMaxKeyBits);
        return;
    }
    g_key_bits = static_cast<int32_t>(bits);
}

int32_t key_bits() {
    std::call_once(g_key_bits_once, read_key_bits);
    return g_key_bits;
}

// ---- Guards -------------------------------------------------------------

template <class T, int32_t (*Destroy)(T *)>
class Owned {
public:
    Owned() = default;
    ~Owned() { reset(); }
    // A copied guard would destroy the same object a second time.
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    // Lets a create call store straight into the guard. It does not release an object already
    // held, so it may be used only on an empty guard.
    T **out() { return &p_; }
    T *get() const { return p_; }
    // Passes ownership to the caller and empties the guard, whose destructor then has nothing to
    // destroy.
    T *release() {
        T *p = p_;
        p_ = nullptr;
        return p;
    }
    void reset() {
        if (p_ != nullptr) Destroy(p_);
        p_ = nullptr;
    }

private:
    T *p_ = nullptr;
};

using OwnedKey = Owned<tbxksv_key, tbxksv_key_destroy>;
using OwnedPair = Owned<tbxksv_keypair, tbxksv_keypair_destroy>;
using OwnedCipher = Owned<tbxksv_cipher, tbxksv_cipher_destroy>;

// Destroys one key field of the handle: false when the library refuses.
template <class T, int32_t (*Destroy)(T *)>
bool destroy_field(T *&field) {
    // A null field counts as success, so this also runs on a handle that never had the key. The
    // field is cleared even when the library refuses, so that a later call cannot destroy the same
    // object twice.
    if (field == nullptr) return true;
    const bool ok = Destroy(field) == TBXKSV_OK;
    field = nullptr;
    return ok;
}

// Each destroy call stands to the left of && ok so that it runs even after an earlier refusal; the
// other way round, a refused priv would leave pub and pair alive. The handle keeps its context and
// can take new keys.
bool kel__ext_keys_destroy(kel_ext_handle *h) {
    bool ok = destroy_field<tbxksv_key, tbxksv_key_destroy>(h->priv);
    ok = destroy_field<tbxksv_key, tbxksv_key_destroy>(h->pub) && ok;
    ok = destroy_field<tbxksv_keypair, tbxksv_keypair_destroy>(h->pair) && ok;
    keln_free(h->pem);
    h->pem = nullptr;
    h->pem_len = 0;
    return ok;
}

// Destroys the holder's factory, when it has one (its result is of no use
// here), and frees the holder.
void kel__ext_factory_destroy(kel_ext_holder *h) {
    if (h->factory != nullptr) tbxksv_factory_destroy(h->factory);
    keln_free(h);
}

// The chained ok skips the remaining steps after the first refusal. The caller's pointer is
// written only when every step succeeded, so it never shows a half-configured factory.
bool kel__ext_factory_create(kel_ext_holder **holder) {
    tbxksv_initialize_library(&kCallbacks);
    kel_ext_holder *h = static_cast<kel_ext_holder *>(keln_calloc(1, sizeof(kel_ext_holder)));
    if (h == nullptr) return false;
    bool ok = tbxksv_factory_create(&kCallbacks, &h->factory) == TBXKSV_OK;
    ok = ok && tbxksv_factory_set_provider_loading_callback(h->factory, kel_provider_load_cb) == TBXKSV_OK;
    ok = ok && tbxksv_factory_set_error_callback(h->factory, kel__ext_error_cb) == TBXKSV_OK;
    ok = ok && tbxksv_factory_set_config_property(h->factory, "KSV.securedataservice.1.provider", "tbxksv_fips") ==
                   TBXKSV_OK;
    ok = ok && tbxksv_factory_set_config_property(h->factory, "KSV.profiler.1.provider", "tbxksv_profiler") ==
                   TBXKSV_OK;
    // keln_calloc left h->factory null, so the same clean-up serves a failure before and after the
    // factory came into being.
    if (!ok) {
        kel__ext_factory_destroy(h);
        return false;
    }
    *holder = h;
    return true;
}

// Sets up the profile that kel__ext_keypair_create and run_cipher refer to by name, so it has to
// succeed before either of them runs on the context.
bool crypto_profile(tbxksv_context *c, int32_t bits) {
    return tbxksv_profile_create(c, nullptr, "crypto") == TBXKSV_OK &&
           tbxksv_profile_set_string_value(c, "crypto", "cipherAlgorithm", "rsa") == TBXKSV_OK &&
           tbxksv_profile_set_integer_value(c, "crypto", "keyLength", bits) == TBXKSV_OK;
}

// Collects the new pair and both of its keys in guards before touching the handle, so a failure
// leaves the old keys usable. Dropping the old pem along with the old keys matters: otherwise
// kel__ext_pubkey_load_pem could take the owner's new pub for the key of the former peer text.
bool kel__ext_keypair_create(kel_ext_handle *h) {
    OwnedPair pair;
    OwnedKey pub, priv;
    if (tbxksv_keypair_create(h->context, "crypto", pair.out()) != TBXKSV_OK ||
        tbxksv_keypair_get_k1(pair.get(), pub.out()) != TBXKSV_OK ||
        tbxksv_keypair_get_k2(pair.get(), priv.out()) != TBXKSV_OK)
        return false;
    kel__ext_keys_destroy(h);
    h->pair = pair.release();
    h->pub = pub.release();
    h->priv = priv.release();
    return true;
}

bool kel__ext_pubkey_export_pem(kel_ext_handle *h, char *buf, int32_t buf_len, uint32_t *written) {
    tbxksv_buffer *encoded = nullptr;
    if (tbxksv_profile_create(h->context, nullptr, "keydump") != TBXKSV_OK ||
        tbxksv_profile_set_string_value(h->context, "keydump", "keyEncoding", "PEM") != TBXKSV_OK ||
        tbxksv_key_get_encoded(h->context, h->pub, "keydump", &encoded) != TBXKSV_OK)
        return false;
    const uint64_t len = encoded->length;
    // The terminating NUL needs a byte of its own: 271 bytes of text need a buffer of 272. The
    // sign is tested first because a negative length cast to uint64_t would look like a huge
    // buffer.
    const bool fits = buf_len > 0 && len + 1 <= static_cast<uint64_t>(buf_len);
    if (fits) {
        std::memcpy(buf, encoded->data, len);
        buf[len] = '\0';
        *written = static_cast<uint32_t>(len);
    }
    // Both blocks are freed whether or not the text fitted, the data first because its pointer
    // lives in the record.
    keln_free(encoded->data);
    keln_free(encoded);
    return fits;
}

// Loads the peer's public key unless the handle holds the key of this very
// text already.
bool kel__ext_pubkey_load_pem(kel_ext_handle *h, const char *pem, int32_t pem_len) {
    if (pem_len < 0) return false;
    // An owner's own pub has a null pem and therefore never matches here, so a peer text always
    // replaces it.
    if (h->pub != nullptr && h->pem != nullptr && h->pem_len == pem_len &&
        std::memcmp(h->pem, pem, static_cast<size_t>(pem_len)) == 0)
        return true;
    char *copy = static_cast<char *>(keln_malloc(static_cast<size_t>(pem_len) + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, pem, static_cast<size_t>(pem_len));
    copy[pem_len] = '\0';
    const tbxksv_buffer data = {copy, static_cast<uint64_t>(pem_len)};
    OwnedKey key;
    int32_t bits = 0;
    tbxksv_context *c = h->context;
    // The handle stays untouched until every step has passed, including the length limits, so a
    // bad text leaves the former pub and pem in place. A key of 512 bits, for example, loads but
    // is refused by the last two tests.
    const bool ok = tbxksv_profile_create(c, nullptr, "keyload") == TBXKSV_OK &&
                    tbxksv_profile_set_string_value(c, "keyload", "keySource", "loadFromEncoded") == TBXKSV_OK &&
                    tbxksv_profile_set_string_value(c, "keyload", "keyEncoding", "PEM") == TBXKSV_OK &&
                    tbxksv_profile_set_string_value(c, "keyload", "keyType", "public") == TBXKSV_OK &&
                    tbxksv_profile_set_string_value(c, "keyload", "cipherAlgorithm", "rsa") == TBXKSV_OK &&
                    tbxksv_profile_set_buffer_value(h->context, "keyload", "keyData", &data) == TBXKSV_OK &&
                    tbxksv_key_create(h->context, "keyload", key.out()) == TBXKSV_OK &&
                    tbxksv_key_get_length(key.get(), &bits) == TBXKSV_OK && bits >= kMinKeyBits &&
                    bits <= kMaxKeyBits;
    // The key text is not kept in the profile once the key is made.
    tbxksv_profile_create(h->context, nullptr, "keyload");
    if (!ok) {
        keln_free(copy);
        return false;
    }
    // The new pub and the text it came from are stored together, because the comparison at the top
    // trusts pem to describe pub.
    destroy_field<tbxksv_key, tbxksv_key_destroy>(h->pub);
    keln_free(h->pem);
    h->pub = key.release();
    h->pem = copy;
    h->pem_len = pem_len;
    return true;
}

// Runs a cipher of `mode` with `key` over the input into out/room; the
// written length on success, -1 on any failure.
int64_t run_cipher(kel_ext_handle *h, int32_t mode, const tbxksv_key *key, const uint8_t *in, int32_t in_len,
                   uint8_t *out, int32_t room) {
    // A null key is an ordinary case: a handle without a generated pair has no priv, so decryption
    // ends here. Negative lengths must be refused before the casts to unsigned below.
    if (key == nullptr || in_len < 0 || room < 0) return -1;
    OwnedCipher cipher;
    uint64_t size = 0;
    if (tbxksv_cipher_create(h->context, "crypto", mode, key, cipher.out()) != TBXKSV_OK ||
        tbxksv_cipher_get_output_size(cipher.get(), static_cast<uint64_t>(in_len), &size) != TBXKSV_OK)
        return -1;
    // The room must exceed the library's size figure by one byte: a size of 256 needs a room of
    // 257. Testing before the finalize call means that a short buffer is not written at all.
    if (size + 1 > static_cast<uint64_t>(room)) return -1;
    const tbxksv_buffer input = {const_cast<uint8_t *>(in), static_cast<uint64_t>(in_len)};
    tbxksv_buffer output = {out, size};
    uint64_t written = 0;
    if (tbxksv_cipher_finalize(cipher.get(), &input, &output, &written) != TBXKSV_OK) return -1;
    return static_cast<int64_t>(written);
}

bool kel__ext_encrypt(kel_ext_handle *h, const uint8_t *text, int32_t text_len, uint8_t *out, int32_t *out_len) {
    // *out_len carries the room in and the written length out. It is 0 after a failure, but the
    // return value is what tells a failure from an empty result.
    const int64_t n = run_cipher(h, TBXKSV_MODE_ENCRYPT, h->pub, text, text_len, out, *out_len);
    *out_len = n < 0 ? 0 : static_cast<int32_t>(n);
    return n >= 0;
}

bool kel__ext_decrypt(kel_ext_handle *h, const uint8_t *cipher, int32_t len, uint8_t *out, int32_t *out_len) {
    const int64_t n = run_cipher(h, TBXKSV_MODE_DECRYPT, h->priv, cipher, len, out, *out_len);
    *out_len = n < 0 ? 0 : static_cast<int32_t>(n);
    return n >= 0;
}

// The peer's side: the key of the PEM text, then the encryption.  *out_len
// is the room on entry.
bool kel__string_extended_initialize(kel_ext_handle *h, const char *pem, int32_t pem_len, const uint8_t *text,
                                     int32_t text_len, uint8_t *out, int32_t *out_len) {
    if (!kel__ext_pubkey_load_pem(h, pem, pem_len)) {
        *out_len = 0;
        return false;
    }
    return kel__ext_encrypt(h, text, text_len, out, out_len);
}

bool kel__string_extended_uninitialize(kel_ext_handle *h, const uint8_t *cipher, int32_t len, uint8_t *out,
                                       int32_t *out_len) {
    return kel__ext_decrypt(h, cipher, len, out, out_len);
}

// A handle with its context on the factory.
kel_ext_handle *kel__ext_context_create(kel_ext_holder *holder) {
    kel_ext_handle *h = static_cast<kel_ext_handle *>(keln_calloc(1, sizeof(kel_ext_handle)));
    if (h == nullptr) return nullptr;
    if (tbxksv_context_create(holder->factory, &h->context) != TBXKSV_OK) {
        keln_free(h);
        return nullptr;
    }
    return h;
}

}  // namespace

extern "C" {

// Loads the providers in table order and returns the first nonzero status without trying the rest.
// The name is joined from its parts, so "tbxksv_fips" becomes "tbxksv_fips26.dll".
KEL_API int32_t kel_provider_load_cb(void *arg) {
    static const char *const kProviders[] = {"tbxksv_profiler", "tbxksv_propertiesconfig", "tbxksv_fips",
                                             "tbxksv_openssl"};
    for (const char *name : kProviders) {
        char file[255];
        intl_snprintf(file, sizeof file, "%s%s%s", name, "26", ".dll");
        const int32_t rc = _tbxksv_shared_initialize_provider(file, arg);
        if (rc != 0) return rc;
    }
    return 0;
}

KEL_API int32_t kel_extended_alloc_factory(kel_ext_holder **holder) {
    KEL_REQUIRE_PTR(holder);
    if (holder == nullptr) return 0;
    // An existing holder is kept and counts as success. The caller's variable must therefore be
    // null before the first call, since any other value is taken for a live holder.
    if (*holder != nullptr) return 1;
    return kel__ext_factory_create(holder) ? 1 : 0;
}

KEL_API int32_t kel_extended_drop_factory(kel_ext_holder *holder) {
    if (holder == nullptr) return 1;
    // The caller's own pointer is not cleared; it has to be set to null before it goes to
    // kel_extended_alloc_factory again.
    kel__ext_factory_destroy(holder);
    return 1;
}

// Makes a handle, or refreshes the one passed in, which keeps its context and keys and gets the
// new caller_value and the "crypto" profile set up again.
KEL_API int32_t kel_extended_alloc_handle(kel_ext_holder *holder, kel_ext_handle **handle, const void *caller_value) {
    KEL_REQUIRE_PTR(holder);
    KEL_REQUIRE_PTR(handle);
    KEL_REQUIRE_PTR(caller_value);
    if (holder == nullptr || handle == nullptr || caller_value == nullptr) return 0;
    const int32_t bits = key_bits();
    if (bits == 0) return 0;
    kel_ext_handle *h = *handle;
    const bool made = h == nullptr;
    if (made) {
        h = kel__ext_context_create(holder);
        if (h == nullptr) return 0;
    }
    std::memcpy(h->caller_value, caller_value, sizeof h->caller_value);
    if (!crypto_profile(h->context, bits)) {
        // Only a handle made by this call is dropped; one that was passed in still belongs to the
        // caller.
        if (made) kel_extended_drop_handle(h);
        return 0;
    }
    *handle = h;
    return 1;
}

// Each call generates a new pair, so data encrypted for the previous public key can no longer be
// decrypted with this handle. If the PEM text does not fit, the result is 0 with *written at 0,
// although the handle already holds the new pair.
KEL_API int32_t kel_extended_initialize_pubkey(kel_ext_handle *handle, char *buf, int32_t buf_len,
                                               uint32_t *written) {
    KEL_REQUIRE_PTR(handle);
    KEL_REQUIRE_PTR(buf);
    KEL_REQUIRE_PTR(written);
    if (handle == nullptr || buf == nullptr || written == nullptr) return 0;
    *written = 0;
    if (!kel__ext_keypair_create(handle)) return 0;
    return kel__ext_pubkey_export_pem(handle, buf, buf_len, written) ? 1 : 0;
}

KEL_API int32_t kel_extended_initialize_tds_strings(kel_ext_handle *handle, const uint8_t *text, int32_t text_len,
                                                    const char *pem, int32_t pem_len, uint8_t *out,
                                                    int32_t *out_len) {
    KEL_REQUIRE_PTR(handle);
    KEL_REQUIRE_PTR(pem);
    KEL_REQUIRE_PTR(out);
    KEL_REQUIRE_PTR(out_len);
    if (handle == nullptr || pem == nullptr || out == nullptr || out_len == nullptr) return 0;
    if (text_len != 0) KEL_REQUIRE_PTR(text);
    // Empty input may come with a null pointer. A negative length with a pointer passes this test
    // and is refused later by run_cipher.
    if (text_len != 0 && text == nullptr) {
        *out_len = 0;
        return 0;
    }
    return kel__string_extended_initialize(handle, pem, pem_len, text, text_len, out, out_len) ? 1 : 0;
}

KEL_API int32_t kel_extended_uninitialize_tds_strings(kel_ext_handle *handle, const uint8_t *cipher, int32_t len,
                                                      uint8_t *out, int32_t *out_len) {
    KEL_REQUIRE_PTR(handle);
    KEL_REQUIRE_PTR(out);
    KEL_REQUIRE_PTR(out_len);
    if (handle == nullptr || out == nullptr || out_len == nullptr) return 0;
    if (len != 0) KEL_REQUIRE_PTR(cipher);
    if (len != 0 && cipher == nullptr) {
        *out_len = 0;
        return 0;
    }
    return kel__string_extended_uninitialize(handle, cipher, len, out, out_len) ? 1 : 0;
}

KEL_API int32_t kel_extended_keypair_destroy(kel_ext_handle *handle) {
    KEL_REQUIRE_PTR(handle);
    if (handle == nullptr) return 0;
    return kel__ext_keys_destroy(handle) ? 1 : 0;
}

// Keys go before the context they were made in. The handle is freed whatever the library answers,
// so the pointer is dead even when the result is 0.
KEL_API int32_t kel_extended_drop_handle(kel_ext_handle *handle) {
    if (handle == nullptr) return 1;
    bool ok = kel__ext_keys_destroy(handle);
    if (handle->context != nullptr) ok = tbxksv_context_destroy(handle->context) == TBXKSV_OK && ok;
    keln_free(handle);
    return ok ? 1 : 0;
}

}  // extern "C"
