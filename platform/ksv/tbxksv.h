/*
 * tbxksv.h - the security library: factories, contexts, named profiles of
 * settings, keys, key pairs and ciphers, over OpenSSL 3.
 *
 * A factory holds the caller's callbacks (memory, locks, thread identity),
 * its configuration properties and its providers; a context made on a
 * factory holds named profiles; keys, key pairs and ciphers are made on a
 * context from a profile.  The only algorithm is RSA; ciphers use OAEP
 * padding with SHA-256 and MGF1-SHA-256 and an empty label, so a cipher
 * text is the RSAES-OAEP output of RFC 8017: exactly as many bytes as the
 * modulus, big-endian.
 *
 * Providers are known by name only; no file is loaded by name.
 * "tbxksv_fips" and "tbxksv_openssl" are OpenSSL's default provider (no
 * FIPS validation is claimed); "tbxksv_profiler" and
 * "tbxksv_propertiesconfig" are this library's own profile and property
 * services and need nothing loaded.
 *
 * Every call returns TBXKSV_OK (0) or one of the TBXKSV_E_ codes; on a
 * failure, outputs are untouched and nothing made by the call is left
 * behind.  The records of this library are allocated through the factory's
 * allocate callback; OpenSSL's own memory is OpenSSL's.  A factory, its
 * contexts, keys and key pairs may be used from several threads at once; a
 * cipher belongs to one thread.
 */
#ifndef TBXKSV_H
#define TBXKSV_H

#include <stddef.h>
#include <stdint.h>

#if defined(KSV_BUILDING)
#define KSV_API __attribute__((visibility("default")))
#else
#define KSV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define TBXKSV_OK             0
#define TBXKSV_E_ARG          1 /* a null or malformed argument */
#define TBXKSV_E_MEMORY       2 /* an allocation failed */
#define TBXKSV_E_NOTFOUND     3 /* no profile, provider or property of that name */
#define TBXKSV_E_UNSUPPORTED  4 /* an algorithm, encoding, mode or key type not offered */
#define TBXKSV_E_KEY          5 /* a key that cannot be made, read or used */
#define TBXKSV_E_CRYPTO       6 /* the cipher operation failed */
#define TBXKSV_E_ROOM         7 /* an output buffer is too small */
#define TBXKSV_E_PROVIDER     8 /* a provider could not be loaded */

#define TBXKSV_MODE_ENCRYPT 1
#define TBXKSV_MODE_DECRYPT 2

/* The callbacks a factory uses, 152 bytes of pointer-sized slots.  The
 * first argument of each is the callback record itself.  Every slot up to
 * thread_id must be filled. */
typedef struct tbxksv_callbacks {
    void *(*allocate)(void *self, size_t size);
    void (*release)(void *self, void *block);
    void *(*reallocate)(void *self, void *block, size_t size);
    void *reserved0;
    void *(*mutex_create)(void *self);                 /* null when none can be made */
    int32_t (*mutex_delete)(void *self, void *mutex);  /* nonzero on success, as the rest */
    int32_t (*mutex_take)(void *self, void *mutex);
    int32_t (*mutex_try)(void *self, void *mutex);
    int32_t (*mutex_release)(void *self, void *mutex);
    uint64_t (*thread_id)(void *self);
    void *reserved[9];
} tbxksv_callbacks;

/* A buffer: data and length in bytes. */
typedef struct tbxksv_buffer {
    void *data;
    uint64_t length;
} tbxksv_buffer;

typedef struct tbxksv_factory tbxksv_factory;
typedef struct tbxksv_context tbxksv_context;
typedef struct tbxksv_key tbxksv_key;
typedef struct tbxksv_keypair tbxksv_keypair;
typedef struct tbxksv_cipher tbxksv_cipher;

/* Called when a factory first needs its providers, with the argument to
 * hand to _tbxksv_shared_initialize_provider; 0 when they are loaded. */
typedef int32_t (*tbxksv_provider_loader)(void *arg);
/* Called with the factory and the code of each failure. */
typedef int32_t (*tbxksv_error_callback)(tbxksv_factory *factory, int32_t code);

/* Library start-up: checks the record and initialises OpenSSL once. */
KSV_API int32_t tbxksv_initialize_library(const tbxksv_callbacks *callbacks);

/* A factory using the callbacks (the record must outlive the factory). */
KSV_API int32_t tbxksv_factory_create(const tbxksv_callbacks *callbacks, tbxksv_factory **factory);
KSV_API int32_t tbxksv_factory_destroy(tbxksv_factory *factory);
KSV_API int32_t tbxksv_factory_set_provider_loading_callback(tbxksv_factory *factory, tbxksv_provider_loader cb);
KSV_API int32_t tbxksv_factory_set_error_callback(tbxksv_factory *factory, tbxksv_error_callback cb);
/* Known properties: "KSV.securedataservice.1.provider" (the provider of
 * keys and ciphers, which the loader must have loaded) and
 * "KSV.profiler.1.provider" (the provider of profiles).  Another name:
 * TBXKSV_E_NOTFOUND. */
KSV_API int32_t tbxksv_factory_set_config_property(tbxksv_factory *factory, const char *name, const char *value);

/* Loads the provider a loader names, for the factory behind `arg`.  The
 * name is the provider's name followed by "26" and ".dll"; 0 when it is
 * loaded (or needs no loading), TBXKSV_E_NOTFOUND for an unknown name. */
KSV_API int32_t _tbxksv_shared_initialize_provider(const char *file_name, void *arg);

/* A context: the first context of a factory runs the provider loader and
 * checks that the configured providers are there. */
KSV_API int32_t tbxksv_context_create(tbxksv_factory *factory, tbxksv_context **context);
KSV_API int32_t tbxksv_context_destroy(tbxksv_context *context);

/* Makes the named profile on the context, or empties it when it exists.
 * `parent` must be null (profiles do not inherit). */
KSV_API int32_t tbxksv_profile_create(tbxksv_context *context, const char *parent, const char *name);
/* Sets a value of a profile, replacing one of the same key.  Strings and
 * buffers are copied. */
KSV_API int32_t tbxksv_profile_set_string_value(tbxksv_context *context, const char *profile, const char *key,
                                                const char *value);
KSV_API int32_t tbxksv_profile_set_integer_value(tbxksv_context *context, const char *profile, const char *key,
                                                 int64_t value);
KSV_API int32_t tbxksv_profile_set_buffer_value(tbxksv_context *context, const char *profile, const char *key,
                                                const tbxksv_buffer *value);

/* A key pair from a profile with "cipherAlgorithm" "rsa" and "keyLength"
 * (bits, 1024 to 16384). */
KSV_API int32_t tbxksv_keypair_create(tbxksv_context *context, const char *profile, tbxksv_keypair **pair);
KSV_API int32_t tbxksv_keypair_destroy(tbxksv_keypair *pair);
/* The public (k1) and private (k2) keys of a pair, each a new key that the
 * caller destroys; they stay valid after the pair is destroyed. */
KSV_API int32_t tbxksv_keypair_get_k1(tbxksv_keypair *pair, tbxksv_key **key);
KSV_API int32_t tbxksv_keypair_get_k2(tbxksv_keypair *pair, tbxksv_key **key);

/* A key from a profile with "keySource" "loadFromEncoded", "keyEncoding"
 * "PEM", "keyType" "public", "cipherAlgorithm" "rsa" and "keyData" (the PEM
 * text of a SubjectPublicKeyInfo). */
KSV_API int32_t tbxksv_key_create(tbxksv_context *context, const char *profile, tbxksv_key **key);
KSV_API int32_t tbxksv_key_destroy(tbxksv_key *key);
/* The size of the key's modulus in bits. */
KSV_API int32_t tbxksv_key_get_length(const tbxksv_key *key, int32_t *bits);
/* The public key encoded as the profile's "keyEncoding" ("PEM"): a new
 * buffer record and its data (the text, no NUL counted), both from the
 * factory's allocate callback; the caller releases both. */
KSV_API int32_t tbxksv_key_get_encoded(tbxksv_context *context, const tbxksv_key *key, const char *profile,
                                       tbxksv_buffer **encoded);

/* A cipher of the profile's "cipherAlgorithm" in mode 1 (encrypt, public or
 * private key) or 2 (decrypt, private key only). */
KSV_API int32_t tbxksv_cipher_create(tbxksv_context *context, const char *profile, int32_t mode,
                                     const tbxksv_key *key, tbxksv_cipher **cipher);
/* The room the output of an input of `in_len` bytes needs: the modulus
 * size.  Encrypting refuses a longer input than the padding allows
 * (TBXKSV_E_ROOM). */
KSV_API int32_t tbxksv_cipher_get_output_size(tbxksv_cipher *cipher, uint64_t in_len, uint64_t *out_size);
/* Runs the cipher over `in` into `out` (its length is the room) and sets
 * *written.  A decryption failure of any kind is TBXKSV_E_CRYPTO, with
 * nothing written. */
KSV_API int32_t tbxksv_cipher_finalize(tbxksv_cipher *cipher, const tbxksv_buffer *in, tbxksv_buffer *out,
                                       uint64_t *written);
KSV_API int32_t tbxksv_cipher_destroy(tbxksv_cipher *cipher);

/* The text of a code, cut to the buffer and terminated. */
KSV_API int32_t tbxksv_get_error_message(int32_t code, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* TBXKSV_H */
