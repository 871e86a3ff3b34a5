// ksv.cpp - the security library over OpenSSL 3.
//
// Each factory has its own OpenSSL library context, so the providers it
// loads serve it alone and nothing of OpenSSL's process-wide state (its
// allocator included) is changed.  The records of this library (factories,
// contexts, profiles and their values, keys, key pairs, ciphers, encoded
// keys, decryption scratch) come from the factory's allocate callback and
// go back through its release callback; each is a plain struct made zero
// and filled field by field.  Every failure path releases what the call
// made and clears OpenSSL's error queue of the calling thread, so a loop of
// failing calls does not grow memory.

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>

#include "tbxksv.h"

// Makes and loads RSA keys and runs RSA-OAEP encryption and decryption behind opaque C handles,
// with the settings read from named profiles. A factory comes first: its loader callback registers
// providers, and creating a context runs the loader until the provider check has passed once. A
// context then holds profiles, each a list of typed values. Key pair, key and cipher calls read a
// profile under the context's lock, refuse settings other than the supported ones, and do the work
// with OpenSSL objects. Contexts, key pairs, keys and ciphers each keep a bare pointer to their
// factory, so the factory has to be destroyed last.
static_assert(sizeof(tbxksv_callbacks) == 152);
// Callers fill this record themselves, so its layout is part of the binary interface; a build that
// lays it out differently stops here.
static_assert(sizeof(tbxksv_buffer) == 16);

namespace {

// The room includes the terminator: 63 characters fit, and copy_name refuses 64 or more instead of
// cutting them.
constexpr size_t kNameRoom = 64;     // profile names, value keys, property values
constexpr int32_t kMinKeyBits = 1024;
constexpr int32_t kMaxKeyBits = 16384;

// Provider bits of a factory.
constexpr uint32_t kProvProfiler = 1;
// This bit and the profiler's have no OpenSSL object behind them. Registering them just records
// that the loader named them, which is what ensure_providers tests.
constexpr uint32_t kProvProperties = 2;
constexpr uint32_t kProvDefault = 4;  // OpenSSL's default provider

enum class ValueKind { string, integer, buffer };

// One setting of a profile. set_value replaces by key whatever the kind, so a profile holds at
// most one value per key, and storing an integer under a key that held a string drops the string.
struct Value {
    Value *next;
    ValueKind kind;
    char key[kNameRoom];
    int64_t integer;
    size_t len;      // bytes of data (a string's without its NUL)
    // For an integer nothing is stored behind the record and len is 0, so this pointer must not be
    // read then.
    uint8_t *data;   // follows the record in the same block
};

// Names are unique within a context because tbxksv_profile_create reuses a record of the same
// name. The value list is changed under the context's mutex.
struct Profile {
    Profile *next;
    char name[kNameRoom];
    Value *values;
};

// A lock through the caller's callbacks.
struct Lock {
    const tbxksv_callbacks *cb;
    void *mutex;
    Lock(const tbxksv_callbacks *c, void *m) : cb(c), mutex(m) {
        cb->mutex_take(const_cast<tbxksv_callbacks *>(cb), mutex);
    }
    // Runs after the return expression has been evaluated, so in a "return fail(...)" inside a
    // locked scope the error callback is called while the mutex is still held.
    ~Lock() { cb->mutex_release(const_cast<tbxksv_callbacks *>(cb), mutex); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
};

}  // namespace

struct tbxksv_factory {
    // Borrowed, not copied: the table must stay in place until the factory and everything made
    // from it are gone, since every release goes through it.
    const tbxksv_callbacks *cb;
    // Guards the loader, the error callback setting, the provider bits and the two provider names.
    // Profiles have their own lock in each context.
    void *mutex;
    tbxksv_provider_loader loader;
    tbxksv_error_callback on_error;
    OSSL_LIB_CTX *libctx;
    // Null until the loader registers a file name that maps to kProvDefault; the null test there
    // keeps a second registration from loading it again.
    OSSL_PROVIDER *default_provider;
    uint32_t providers;  // kProv bits loaded
    bool loaded;         // the loader has run successfully
    // Empty text means that the property was not set, and ensure_providers then uses its built-in
    // name.
    char data_provider[kNameRoom];
    char profile_provider[kNameRoom];
};

struct tbxksv_context {
    tbxksv_factory *factory;
    // Guards the profile list and all values in it. Pointers from find_profile and find_value may
    // be used only while it is held, because another thread can replace and free a value as soon
    // as it is released.
    void *mutex;
    Profile *profiles;
};

struct tbxksv_key {
    tbxksv_factory *factory;
    EVP_PKEY *pkey;
    // Decides whether tbxksv_cipher_create accepts the key for decryption. The two keys taken from
    // one pair share the same EVP_PKEY and differ in this flag alone.
    bool has_private;
};

struct tbxksv_keypair {
    tbxksv_factory *factory;
    EVP_PKEY *pkey;
};

struct tbxksv_cipher {
    tbxksv_factory *factory;
    EVP_PKEY_CTX *pctx;
    int32_t mode;
    // Taken from the key at creation, for example 256 for a 2048-bit key. It is the ciphertext
    // length, the required input length for decryption and the size of the decryption scratch.
    size_t modulus_bytes;
};

namespace {

void *cb_self(const tbxksv_callbacks *cb) { return const_cast<tbxksv_callbacks *>(cb); }

// Gives a zeroed record with `extra` zero bytes behind it in the same block, or null. Callers rely
// on the zeros: unset pointers are null, flags are false and stored strings are already
// terminated. T must be a plain struct, as no constructor runs.
template <class T>
T *make(const tbxksv_callbacks *cb, size_t extra = 0) {
    void *p = cb->allocate(cb_self(cb), sizeof(T) + extra);
    if (p != nullptr) std::memset(p, 0, sizeof(T) + extra);
    return static_cast<T *>(p);
}
void release(const tbxksv_callbacks *cb, void *p) {
    if (p != nullptr) cb->release(cb_self(cb), p);
}

// Common exit for errors: empties the thread's OpenSSL queue, reports to the callback if there is
// one, and hands the code back so that callers can return it directly. A null factory is accepted
// for calls whose handle was null. Some callers hold a lock here, so a callback that re-enters the
// library may take that mutex again on the same thread.
int32_t fail(tbxksv_factory *f, int32_t code) {
    ERR_clear_error();
    if (f != nullptr && f->on_error != nullptr) f->on_error(f, code);
    return code;
}

bool copy_name(char *dst, const char *src) {
    const size_t n = std::strlen(src);
    if (n >= kNameRoom) return false;
    std::memcpy(dst, src, n + 1);
    return true;
}

Profile *find_profile(tbxksv_context *c, const char *name) {
    for (Profile *p = c->profiles; p != nullptr; p = p->next)
        if (std::strcmp(p->name, name) == 0) return p;
    return nullptr;
}

// Matches the kind as well as the key, so a keyLength stored as a string is not found when an
// integer is asked for.
const Value *find_value(const Profile *p, const char *key, ValueKind kind) {
    for (const Value *v = p->values; v != nullptr; v = v->next)
        if (v->kind == kind && std::strcmp(v->key, key) == 0) return v;
    return nullptr;
}

// A missing value counts as a mismatch, so a setting that must have a given text must also be
// present. The comparison is exact and case-sensitive; strcmp can be used because a string's data
// is followed by a zero byte.
bool string_is(const Profile *p, const char *key, const char *want) {
    const Value *v = find_value(p, key, ValueKind::string);
    return v != nullptr && std::strcmp(reinterpret_cast<const char *>(v->data), want) == 0;
}

// Frees the whole chain from v on; to free a single value, cut its next link first. Buffer
// contents are wiped before the block goes back because they can hold key material.
void free_values(const tbxksv_callbacks *cb, Value *v) {
    while (v != nullptr) {
        Value *next = v->next;
        if (v->kind == ValueKind::buffer) OPENSSL_cleanse(v->data, v->len);
        release(cb, v);
        v = next;
    }
}

// Shared by the three typed setters. The new record is built completely before the lock is taken,
// which keeps allocation and copying outside it, and it is linked in only once the profile is
// known to exist. On failure the profile keeps its old value.
int32_t set_value(tbxksv_context *c, const char *profile, const char *key, ValueKind kind, int64_t integer,
                  const void *data, size_t len) {
    if (c == nullptr || profile == nullptr || key == nullptr || (len > 0 && data == nullptr))
        return fail(c ? c->factory : nullptr, TBXKSV_E_ARG);
    tbxksv_factory *f = c->factory;
    // One byte more than the data, left zero by make, terminates it. "PEM" has len 3 and extra 4,
    // so data[3] is the NUL.
    const size_t extra = kind == ValueKind::integer ? 0 : len + 1;
    Value *v = make<Value>(f->cb, extra);
    if (v == nullptr) return fail(f, TBXKSV_E_MEMORY);
    if (!copy_name(v->key, key)) {
        release(f->cb, v);
        return fail(f, TBXKSV_E_ARG);
    }
    v->kind = kind;
    v->integer = integer;
    v->len = len;
    v->data = reinterpret_cast<uint8_t *>(v + 1);
    if (len > 0) std::memcpy(v->data, data, len);
    Lock lock(f->cb, c->mutex);
    Profile *p = find_profile(c, profile);
    if (p == nullptr) {
        release(f->cb, v);
        return fail(f, TBXKSV_E_NOTFOUND);
    }
    // Walks the links rather than the records, so that the first value and later ones are replaced
    // by the same assignment. The new value takes the old one's place in the list.
    for (Value **at = &p->values; *at != nullptr; at = &(*at)->next) {
        if (std::strcmp((*at)->key, key) == 0) {
            Value *old = *at;
            v->next = old->next;
            *at = v;
            // Without this cut free_values would go on and free the values that now follow the new
            // record.
            old->next = nullptr;
            free_values(f->cb, old);
            return TBXKSV_OK;
        }
    }
    v->next = p->values;
    p->values = v;
    return TBXKSV_OK;
}

// The provider bit that a loader's file name asks for, or 0.
uint32_t provider_bit(const char *file_name) {
    static const struct { const char *file; uint32_t bit; } kKnown[] = {
        {"tbxksv_profiler26.dll", kProvProfiler},
        {"tbxksv_propertiesconfig26.dll", kProvProperties},
        {"tbxksv_fips26.dll", kProvDefault},
        {"tbxksv_openssl26.dll", kProvDefault},
    };
    for (const auto &k : kKnown)
        if (std::strcmp(file_name, k.file) == 0) return k.bit;
    return 0;
}

// Turns a configured name into a loader file name, so both share one table: "tbxksv_profiler"
// becomes "tbxksv_profiler26.dll". A name too long for the array is cut by snprintf and then
// matches no entry, giving 0.
uint32_t provider_bit_of_name(const char *name) {
    char file[kNameRoom + 8];
    std::snprintf(file, sizeof file, "%s26.dll", name);
    return provider_bit(file);
}

// Runs the loader once and checks the configured providers; factory lock held.
int32_t ensure_providers(tbxksv_factory *f) {
    // Set only after every check below has passed. After a failure the next context creation runs
    // the loader again, with the bits registered so far kept.
    if (f->loaded) return TBXKSV_OK;
    if (f->loader == nullptr) return TBXKSV_E_PROVIDER;
    // The loader runs with the factory lock held, and _tbxksv_shared_initialize_provider takes the
    // same lock. A loader that calls it from this thread therefore needs mutex callbacks that let
    // the owner take the mutex again.
    if (f->loader(f) != 0) return TBXKSV_E_PROVIDER;
    const char *wanted[2] = {f->data_provider[0] ? f->data_provider : "tbxksv_openssl",
                             f->profile_provider[0] ? f->profile_provider : "tbxksv_profiler"};
    for (const char *w : wanted) {
        const uint32_t bit = provider_bit_of_name(w);
        if (bit == 0 || (f->providers & bit) == 0) return TBXKSV_E_PROVIDER;
    }
    // Tested separately because the configured names need not include this provider, while the RSA
    // work in the factory's library context needs it.
    if ((f->providers & kProvDefault) == 0) return TBXKSV_E_PROVIDER;
    f->loaded = true;
    return TBXKSV_OK;
}

// Same lookup as find_profile, but read-only; the caller must hold the context's mutex and keep
// holding it while using the result.
const Profile *profile_locked(tbxksv_context *c, const char *name) { return find_profile(c, name); }

}  // namespace

extern "C" {

// Checks every callback that this library calls, so later code can call them without testing.
// tbxksv_factory_create runs it as well, which makes a separate call before it optional.
KSV_API int32_t tbxksv_initialize_library(const tbxksv_callbacks *cb) {
    if (cb == nullptr || cb->allocate == nullptr || cb->release == nullptr || cb->mutex_create == nullptr ||
        cb->mutex_delete == nullptr || cb->mutex_take == nullptr || cb->mutex_release == nullptr)
        return TBXKSV_E_ARG;
    return OPENSSL_init_crypto(0, nullptr) == 1 ? TBXKSV_OK : TBXKSV_E_CRYPTO;
}

KSV_API int32_t tbxksv_factory_create(const tbxksv_callbacks *cb, tbxksv_factory **out) {
    if (tbxksv_initialize_library(cb) != TBXKSV_OK || out == nullptr) return TBXKSV_E_ARG;
    tbxksv_factory *f = make<tbxksv_factory>(cb);
    if (f == nullptr) return TBXKSV_E_MEMORY;
    f->cb = cb;
    f->mutex = cb->mutex_create(cb_self(cb));
    // The library context is made only if the mutex exists, so the single null test below covers
    // both failures, and the mutex is deleted only when it was made.
    f->libctx = f->mutex != nullptr ? OSSL_LIB_CTX_new() : nullptr;
    if (f->libctx == nullptr) {
        if (f->mutex != nullptr) cb->mutex_delete(cb_self(cb), f->mutex);
        release(cb, f);
        ERR_clear_error();
        return TBXKSV_E_MEMORY;
    }
    *out = f;
    return TBXKSV_OK;
}

// Takes no lock: no other thread may be using the factory, and its contexts, keys, key pairs and
// ciphers must be gone, since they reach the callbacks through it.
KSV_API int32_t tbxksv_factory_destroy(tbxksv_factory *f) {
    if (f == nullptr) return TBXKSV_E_ARG;
    // The provider belongs to the library context, so it is unloaded before that context is freed.
    if (f->default_provider != nullptr) OSSL_PROVIDER_unload(f->default_provider);
    OSSL_LIB_CTX_free(f->libctx);
    f->cb->mutex_delete(cb_self(f->cb), f->mutex);
    release(f->cb, f);
    return TBXKSV_OK;
}

KSV_API int32_t tbxksv_factory_set_provider_loading_callback(tbxksv_factory *f, tbxksv_provider_loader cb) {
    if (f == nullptr || cb == nullptr) return TBXKSV_E_ARG;
    Lock lock(f->cb, f->mutex);
    f->loader = cb;
    return TBXKSV_OK;
}

// Null is accepted and turns error reporting off.
KSV_API int32_t tbxksv_factory_set_error_callback(tbxksv_factory *f, tbxksv_error_callback cb) {
    if (f == nullptr) return TBXKSV_E_ARG;
    Lock lock(f->cb, f->mutex);
    f->on_error = cb;
    return TBXKSV_OK;
}

// Sets which providers ensure_providers will demand. It has to come before the first successful
// context creation, as the names are not looked at again after that.
KSV_API int32_t tbxksv_factory_set_config_property(tbxksv_factory *f, const char *name, const char *value) {
    if (f == nullptr || name == nullptr || value == nullptr) return fail(f, TBXKSV_E_ARG);
    Lock lock(f->cb, f->mutex);
    char *slot = nullptr;
    if (std::strcmp(name, "KSV.securedataservice.1.provider") == 0) slot = f->data_provider;
    else if (std::strcmp(name, "KSV.profiler.1.provider") == 0) slot = f->profile_provider;
    if (slot == nullptr) return fail(f, TBXKSV_E_NOTFOUND);
    // The name is checked against the known providers before it is copied, so a refused value
    // leaves the earlier setting in place.
    if (provider_bit_of_name(value) == 0 || !copy_name(slot, value)) return fail(f, TBXKSV_E_NOTFOUND);
    return TBXKSV_OK;
}

// Called by the loader, once per provider file, with the factory passed as `arg`. The file name is
// only matched against the table in provider_bit; no file of that name is opened here.
KSV_API int32_t _tbxksv_shared_initialize_provider(const char *file_name, void *arg) {
    tbxksv_factory *f = static_cast<tbxksv_factory *>(arg);
    if (f == nullptr || file_name == nullptr) return TBXKSV_E_ARG;
    const uint32_t bit = provider_bit(file_name);
    if (bit == 0) return TBXKSV_E_NOTFOUND;
    Lock lock(f->cb, f->mutex);
    if (bit == kProvDefault && f->default_provider == nullptr) {
        f->default_provider = OSSL_PROVIDER_load(f->libctx, "default");
        if (f->default_provider == nullptr) return fail(f, TBXKSV_E_PROVIDER);
    }
    // Reached only after a needed load has succeeded, so a set kProvDefault bit means that
    // default_provider is not null.
    f->providers |= bit;
    return TBXKSV_OK;
}

// The provider check has its own scope, so the factory lock is released before the context is
// allocated. *out is written only on success.
KSV_API int32_t tbxksv_context_create(tbxksv_factory *f, tbxksv_context **out) {
    if (f == nullptr || out == nullptr) return fail(f, TBXKSV_E_ARG);
    {
        Lock lock(f->cb, f->mutex);
        const int32_t rc = ensure_providers(f);
        if (rc != TBXKSV_OK) return fail(f, rc);
    }
    tbxksv_context *c = make<tbxksv_context>(f->cb);
    if (c == nullptr) return fail(f, TBXKSV_E_MEMORY);
    c->factory = f;
    c->mutex = f->cb->mutex_create(cb_self(f->cb));
    if (c->mutex == nullptr) {
        release(f->cb, c);
        return fail(f, TBXKSV_E_MEMORY);
    }
    *out = c;
    return TBXKSV_OK;
}

// Takes no lock, so no other call may be using the context. Keys and ciphers made through it stay
// usable, because they refer to the factory and not to the context.
KSV_API int32_t tbxksv_context_destroy(tbxksv_context *c) {
    if (c == nullptr) return TBXKSV_E_ARG;
    const tbxksv_callbacks *cb = c->factory->cb;
    for (Profile *p = c->profiles; p != nullptr;) {
        Profile *next = p->next;
        free_values(cb, p->values);
        release(cb, p);
        p = next;
    }
    cb->mutex_delete(cb_self(cb), c->mutex);
    release(cb, c);
    return TBXKSV_OK;
}

// Makes an empty profile, or empties an existing one of that name so that it can be filled afresh.
// A parent is not supported and must be null.
KSV_API int32_t tbxksv_profile_create(tbxksv_context *c, const char *parent, const char *name) {
    if (c == nullptr || parent != nullptr || name == nullptr) return fail(c ? c->factory : nullptr, TBXKSV_E_ARG);
    tbxksv_factory *f = c->factory;
    if (std::strlen(name) >= kNameRoom) return fail(f, TBXKSV_E_ARG);
    Lock lock(f->cb, c->mutex);
    if (Profile *p = find_profile(c, name); p != nullptr) {
        free_values(f->cb, p->values);
        p->values = nullptr;
        return TBXKSV_OK;
    }
    Profile *p = make<Profile>(f->cb);
    if (p == nullptr) return fail(f, TBXKSV_E_MEMORY);
    // The result needs no test because the length was checked before the lock was taken.
    copy_name(p->name, name);
    p->next = c->profiles;
    c->profiles = p;
    return TBXKSV_OK;
}

KSV_API int32_t tbxksv_profile_set_string_value(tbxksv_context *c, const char *profile, const char *key,
                                                const char *value) {
    if (value == nullptr) return fail(c ? c->factory : nullptr, TBXKSV_E_ARG);
    return set_value(c, profile, key, ValueKind::string, 0, value, std::strlen(value));
}

KSV_API int32_t tbxksv_profile_set_integer_value(tbxksv_context *c, const char *profile, const char *key,
                                                 int64_t value) {
    return set_value(c, profile, key, ValueKind::integer, value, nullptr, 0);
}

KSV_API int32_t tbxksv_profile_set_buffer_value(tbxksv_context *c, const char *profile, const char *key,
                                                const tbxksv_buffer *value) {
    if (value == nullptr) return fail(c ? c->factory : nullptr, TBXKSV_E_ARG);
    return set_value(c, profile, key, ValueKind::buffer, 0, value->data, value->length);
}

// Generates an RSA key of the size given by the profile's integer keyLength; cipherAlgorithm must
// be "rsa". The size is copied out so that the lock is not held during generation, which can take
// long for large keys.
KSV_API int32_t tbxksv_keypair_create(tbxksv_context *c, const char *profile, tbxksv_keypair **out) {
    if (c == nullptr || profile == nullptr || out == nullptr) return fail(c ? c->factory : nullptr, TBXKSV_E_ARG);
    tbxksv_factory *f = c->factory;
    int64_t bits = 0;
    {
        Lock lock(f->cb, c->mutex);
        const Profile *p = profile_locked(c, profile);
        if (p == nullptr) return fail(f, TBXKSV_E_NOTFOUND);
        if (!string_is(p, "cipherAlgorithm", "rsa")) return fail(f, TBXKSV_E_UNSUPPORTED);
        const Value *len = find_value(p, "keyLength", ValueKind::integer);
        if (len == nullptr) return fail(f, TBXKSV_E_NOTFOUND);
        bits = len->integer;
    }
    // Both limits are inclusive. The check comes before the cast to int below, so a 64-bit value
    // too large for int is refused rather than narrowed.
    if (bits < kMinKeyBits || bits > kMaxKeyBits) return fail(f, TBXKSV_E_UNSUPPORTED);
    tbxksv_keypair *kp = make<tbxksv_keypair>(f->cb);
    if (kp == nullptr) return fail(f, TBXKSV_E_MEMORY);
    EVP_PKEY_CTX *gen = EVP_PKEY_CTX_new_from_name(f->libctx, "RSA", nullptr);
    EVP_PKEY *pkey = nullptr;
    // The && chain stops at the first failing step, and the steps depend on this order: the size
    // can be set only on a context initialised for key generation.
    const bool ok = gen != nullptr && EVP_PKEY_keygen_init(gen) == 1 &&
                    EVP_PKEY_CTX_set_rsa_keygen_bits(gen, static_cast<int>(bits)) == 1 &&
                    EVP_PKEY_generate(gen, &pkey) == 1;
    EVP_PKEY_CTX_free(gen);
    if (!ok) {
        EVP_PKEY_free(pkey);
        release(f->cb, kp);
        return fail(f, TBXKSV_E_KEY);
    }
    kp->factory = f;
    kp->pkey = pkey;
    *out = kp;
    return TBXKSV_OK;
}

KSV_API int32_t tbxksv_keypair_destroy(tbxksv_keypair *kp) {
    if (kp == nullptr) return TBXKSV_E_ARG;
    EVP_PKEY_free(kp->pkey);
    release(kp->factory->cb, kp);
    return TBXKSV_OK;
}

// Makes a key record that shares the pair's EVP_PKEY through a reference of its own, so the pair
// and its keys can be destroyed in any order.
static int32_t keypair_key(tbxksv_keypair *kp, tbxksv_key **out, bool with_private) {
    if (kp == nullptr || out == nullptr) return TBXKSV_E_ARG;
    tbxksv_key *k = make<tbxksv_key>(kp->factory->cb);
    if (k == nullptr) return fail(kp->factory, TBXKSV_E_MEMORY);
    if (EVP_PKEY_up_ref(kp->pkey) != 1) {
        release(kp->factory->cb, k);
        return fail(kp->factory, TBXKSV_E_KEY);
    }
    k->factory = kp->factory;
    k->pkey = kp->pkey;
    // false for tbxksv_keypair_get_k1, true for tbxksv_keypair_get_k2.
    k->has_private = with_private;
    *out = k;
    return TBXKSV_OK;
}

KSV_API int32_t tbxksv_keypair_get_k1(tbxksv_keypair *kp, tbxksv_key **out) { return keypair_key(kp, out, false); }
KSV_API int32_t tbxksv_keypair_get_k2(tbxksv_keypair *kp, tbxksv_key **out) { return keypair_key(kp, out, true); }

// Loads a public RSA key from the PEM text in the profile's keyData buffer. The record is
// allocated first and filled last, so a failure has just the record and a possible EVP_PKEY to
// undo. has_private stays false from make, which rules the key out for decryption.
KSV_API int32_t tbxksv_key_create(tbxksv_context *c, const char *profile, tbxksv_key **out) {
    if (c == nullptr || profile == nullptr || out == nullptr) return fail(c ? c->factory : nullptr, TBXKSV_E_ARG);
    tbxksv_factory *f = c->factory;
    tbxksv_key *k = make<tbxksv_key>(f->cb);
    if (k == nullptr) return fail(f, TBXKSV_E_MEMORY);
    int32_t rc = TBXKSV_OK;
    EVP_PKEY *pkey = nullptr;
    {
        Lock lock(f->cb, c->mutex);
        const Profile *p = profile_locked(c, profile);
        const Value *data = p != nullptr ? find_value(p, "keyData", ValueKind::buffer) : nullptr;
        // A missing profile and missing key data give the same code; the four string settings are
        // compared only when both are there.
        if (p == nullptr || data == nullptr) {
            rc = TBXKSV_E_NOTFOUND;
        } else if (!string_is(p, "keySource", "loadFromEncoded") || !string_is(p, "keyEncoding", "PEM") ||
                   !string_is(p, "keyType", "public") || !string_is(p, "cipherAlgorithm", "rsa")) {
            rc = TBXKSV_E_UNSUPPORTED;
        } else {
            OSSL_DECODER_CTX *dec = OSSL_DECODER_CTX_new_for_pkey(&pkey, "PEM", "SubjectPublicKeyInfo", "RSA",
                                                                  EVP_PKEY_PUBLIC_KEY, f->libctx, nullptr);
            // The decoder moves this pointer and lowers the length as it reads, so it works on
            // copies and the stored value keeps its own.
            const unsigned char *bytes = data->data;
            size_t len = data->len;
            if (dec == nullptr || OSSL_DECODER_from_data(dec, &bytes, &len) != 1 || pkey == nullptr) rc = TBXKSV_E_KEY;
            OSSL_DECODER_CTX_free(dec);
        }
    }
    // Cleanup waits until the lock is released. pkey may still be null here, which EVP_PKEY_free
    // accepts.
    if (rc != TBXKSV_OK) {
        EVP_PKEY_free(pkey);
        release(f->cb, k);
        return fail(f, rc);
    }
    k->factory = f;
    k->pkey = pkey;
    *out = k;
    return TBXKSV_OK;
}

KSV_API int32_t tbxksv_key_destroy(tbxksv_key *k) {
    if (k == nullptr) return TBXKSV_E_ARG;
    EVP_PKEY_free(k->pkey);
    release(k->factory->cb, k);
    return TBXKSV_OK;
}

KSV_API int32_t tbxksv_key_get_length(const tbxksv_key *k, int32_t *bits) {
    if (k == nullptr || bits == nullptr) return TBXKSV_E_ARG;
    *bits = EVP_PKEY_get_bits(k->pkey);
    return TBXKSV_OK;
}

// Writes the public half of a key as PEM text, also for a key with has_private set. The result is
// two blocks from the allocate callback, the buffer record and its text, and both belong to the
// caller.
KSV_API int32_t tbxksv_key_get_encoded(tbxksv_context *c, const tbxksv_key *k, const char *profile,
                                       tbxksv_buffer **out) {
    if (c == nullptr || k == nullptr || profile == nullptr || out == nullptr)
        return fail(c ? c->factory : nullptr, TBXKSV_E_ARG);
    tbxksv_factory *f = c->factory;
    {
        Lock lock(f->cb, c->mutex);
        const Profile *p = profile_locked(c, profile);
        if (p == nullptr) return fail(f, TBXKSV_E_NOTFOUND);
        if (!string_is(p, "keyEncoding", "PEM")) return fail(f, TBXKSV_E_UNSUPPORTED);
    }
    OSSL_ENCODER_CTX *enc =
        OSSL_ENCODER_CTX_new_for_pkey(k->pkey, EVP_PKEY_PUBLIC_KEY, "PEM", "SubjectPublicKeyInfo", nullptr);
    unsigned char *text = nullptr;
    size_t len = 0;
    const bool ok = enc != nullptr && OSSL_ENCODER_to_data(enc, &text, &len) == 1;
    OSSL_ENCODER_CTX_free(enc);
    if (!ok) {
        OPENSSL_free(text);
        return fail(f, TBXKSV_E_KEY);
    }
    tbxksv_buffer *b = make<tbxksv_buffer>(f->cb);
    // Skipped when the record could not be made, so the one test of data below covers both
    // allocations.
    void *data = b != nullptr ? f->cb->allocate(cb_self(f->cb), len + 1) : nullptr;
    if (data == nullptr) {
        release(f->cb, b);
        OPENSSL_free(text);
        return fail(f, TBXKSV_E_MEMORY);
    }
    // The text is copied because OpenSSL allocated it with its own allocator, whereas the caller
    // has to be able to free it through the callbacks.
    std::memcpy(data, text, len);
    static_cast<char *>(data)[len] = '\0';
    OPENSSL_free(text);
    b->data = data;
    // The terminator is not counted, so the text can be used either by its length or as a C
    // string.
    b->length = len;
    *out = b;
    return TBXKSV_OK;
}

// Prepares an RSA operation for one direction. The OpenSSL context holds its own reference to the
// key, so the key record may be destroyed before the cipher.
KSV_API int32_t tbxksv_cipher_create(tbxksv_context *c, const char *profile, int32_t mode, const tbxksv_key *k,
                                     tbxksv_cipher **out) {
    if (c == nullptr || profile == nullptr || k == nullptr || out == nullptr)
        return fail(c ? c->factory : nullptr, TBXKSV_E_ARG);
    tbxksv_factory *f = c->factory;
    if (mode != TBXKSV_MODE_ENCRYPT && mode != TBXKSV_MODE_DECRYPT) return fail(f, TBXKSV_E_UNSUPPORTED);
    // Refused here, at creation, so a key without the private flag never reaches
    // tbxksv_cipher_finalize in decrypt mode.
    if (mode == TBXKSV_MODE_DECRYPT && !k->has_private) return fail(f, TBXKSV_E_KEY);
    {
        Lock lock(f->cb, c->mutex);
        const Profile *p = profile_locked(c, profile);
        if (p == nullptr) return fail(f, TBXKSV_E_NOTFOUND);
        if (!string_is(p, "cipherAlgorithm", "rsa")) return fail(f, TBXKSV_E_UNSUPPORTED);
    }
    tbxksv_cipher *ci = make<tbxksv_cipher>(f->cb);
    if (ci == nullptr) return fail(f, TBXKSV_E_MEMORY);
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_pkey(f->libctx, k->pkey, nullptr);
    // Initialisation comes first because the padding and digest settings apply to the initialised
    // operation. Both sides must use the same settings: SHA-256 for OAEP and for its mask
    // function.
    const bool ok = pctx != nullptr &&
                    (mode == TBXKSV_MODE_ENCRYPT ? EVP_PKEY_encrypt_init(pctx) : EVP_PKEY_decrypt_init(pctx)) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
                    EVP_PKEY_CTX_set_rsa_oaep_md_name(pctx, "SHA256", nullptr) == 1 &&
                    EVP_PKEY_CTX_set_rsa_mgf1_md_name(pctx, "SHA256", nullptr) == 1;
    if (!ok) {
        EVP_PKEY_CTX_free(pctx);
        release(f->cb, ci);
        return fail(f, TBXKSV_E_CRYPTO);
    }
    ci->factory = f;
    ci->pctx = pctx;
    ci->mode = mode;
    ci->modulus_bytes = static_cast<size_t>(EVP_PKEY_get_size(k->pkey));
    *out = ci;
    return TBXKSV_OK;
}

// Gives the buffer size to provide before tbxksv_cipher_finalize. For decryption it is an upper
// bound, as the plaintext is shorter than the modulus; the exact length comes from `written`.
KSV_API int32_t tbxksv_cipher_get_output_size(tbxksv_cipher *ci, uint64_t in_len, uint64_t *out_size) {
    if (ci == nullptr || out_size == nullptr) return TBXKSV_E_ARG;
    // OAEP with SHA-256 carries at most k - 2 * 32 - 2 bytes.
    const uint64_t most = ci->modulus_bytes > 66 ? ci->modulus_bytes - 66 : 0;
    // With a 2048-bit key the modulus is 256 bytes, so 190 bytes of input pass and 191 are
    // refused; with 1024 bits the limit is 62.
    if (ci->mode == TBXKSV_MODE_ENCRYPT && in_len > most) return fail(ci->factory, TBXKSV_E_ROOM);
    *out_size = ci->modulus_bytes;
    return TBXKSV_OK;
}

// Processes one whole message. On input out->length is the room in the caller's buffer; it is not
// changed, and the result's length goes to *written, on success only. No lock is taken, so one
// cipher must not be used by two threads at once.
KSV_API int32_t tbxksv_cipher_finalize(tbxksv_cipher *ci, const tbxksv_buffer *in, tbxksv_buffer *out,
                                       uint64_t *written) {
    if (ci == nullptr || in == nullptr || out == nullptr || written == nullptr ||
        (in->length > 0 && in->data == nullptr) || out->data == nullptr)
        return fail(ci ? ci->factory : nullptr, TBXKSV_E_ARG);
    tbxksv_factory *f = ci->factory;
    const unsigned char *src = static_cast<const unsigned char *>(in->data);
    static const unsigned char kEmpty[1] = {0};
    // An empty input may come with a null pointer; OpenSSL is then given a valid address with
    // length 0.
    if (src == nullptr) src = kEmpty;
    if (ci->mode == TBXKSV_MODE_ENCRYPT) {
        if (out->length < ci->modulus_bytes) return fail(f, TBXKSV_E_ROOM);
        // Passed in as the room available and set by OpenSSL to the bytes written.
        size_t n = out->length;
        if (EVP_PKEY_encrypt(ci->pctx, static_cast<unsigned char *>(out->data), &n, src, in->length) != 1)
            return fail(f, TBXKSV_E_CRYPTO);
        *written = n;
        return TBXKSV_OK;
    }
    // Decryption goes through scratch of the modulus size, cleansed after,
    // so that the caller's buffer receives a whole plaintext or nothing.
    if (in->length != ci->modulus_bytes) return fail(f, TBXKSV_E_CRYPTO);
    unsigned char *scratch = static_cast<unsigned char *>(f->cb->allocate(cb_self(f->cb), ci->modulus_bytes));
    if (scratch == nullptr) return fail(f, TBXKSV_E_MEMORY);
    // Starts as the size of the scratch and becomes the plaintext length, which is then compared
    // with the caller's room.
    size_t n = ci->modulus_bytes;
    int32_t rc = TBXKSV_OK;
    if (EVP_PKEY_decrypt(ci->pctx, scratch, &n, src, in->length) != 1) rc = TBXKSV_E_CRYPTO;
    else if (n > out->length) rc = TBXKSV_E_ROOM;
    if (rc == TBXKSV_OK) {
        std::memcpy(out->data, scratch, n);
        *written = n;
    }
    // Done on failure too, since the scratch can hold plaintext when the caller's buffer was too
    // small. The full size is wiped, not just n bytes.
    OPENSSL_cleanse(scratch, ci->modulus_bytes);
    release(f->cb, scratch);
    // fail comes last, so the scratch is already wiped and released when the error callback runs.
    return rc == TBXKSV_OK ? rc : fail(f, rc);
}

KSV_API int32_t tbxksv_cipher_destroy(tbxksv_cipher *ci) {
    if (ci == nullptr) return TBXKSV_E_ARG;
    EVP_PKEY_CTX_free(ci->pctx);
    release(ci->factory->cb, ci);
    return TBXKSV_OK;
}

// The code is the index into the table, so the order of the texts must follow the numbers of the
// TBXKSV_ codes. A text longer than the buffer is cut but still terminated, without an error.
KSV_API int32_t tbxksv_get_error_message(int32_t code, char *buf, size_t size) {
    static const char *const kTexts[] = {
        "success",
        "a null or malformed argument",
        "out of memory",
        "no profile, provider or property of that name",
        "an algorithm, encoding, mode or key type that is not offered",
        "a key that cannot be made, read or used",
        "the cipher operation failed",
        "an output buffer is too small",
        "a provider could not be loaded",
    };
    if (buf == nullptr || size == 0) return TBXKSV_E_ARG;
    // The range test comes before the indexing: with nine texts 0 to 8 are known, and a negative
    // code or 9 gives "unknown error" together with TBXKSV_E_NOTFOUND.
    const bool known = code >= 0 && code < static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0]);
    std::snprintf(buf, size, "%s", known ? kTexts[code] : "unknown error");
    return known ? TBXKSV_OK : TBXKSV_E_NOTFOUND;
}

}  // extern "C"
