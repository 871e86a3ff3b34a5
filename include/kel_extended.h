/*
 * kel_extended.h - public-key encryption of short strings for the wire.
 *
 * The key owner makes an RSA key pair and hands its public key out as PEM
 * text (a SubjectPublicKeyInfo, "-----BEGIN PUBLIC KEY-----"); the peer
 * loads that text and encrypts a short string with it; the owner decrypts
 * the result.  The cryptography is done by the security library
 * (libtbxksv64, over OpenSSL 3).
 *
 * Cipher text: RSAES-OAEP (RFC 8017) with SHA-256, MGF1 with SHA-256 and an
 * empty label; exactly as many bytes as the key's modulus (128 for a
 * 1024-bit key), big-endian, with nothing before or after it.  So
 * `openssl pkeyutl -encrypt -pubin -inkey PUB.pem -pkeyopt
 * rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt
 * rsa_mgf1_md:sha256` makes a cipher text the owner decrypts.  A text may
 * hold at most modulus - 66 bytes (62 for 1024 bits).
 *
 * Key length: the variable TABRIX_RSA_KEY_BITS, read once per process on
 * the first kel_extended_alloc_handle, gives the length of the keys that
 * owners make, 1024 to 16384 bits; unset, it is 1024.  Another value is
 * reported once on standard error and makes every kel_extended_alloc_handle
 * fail.  1024-bit RSA is weak by today's standards: an installation that
 * can choose should set 2048 or more on the owner's side (peers take any
 * key of 1024 to 16384 bits).
 *
 * All results are 1 for success and 0 for failure, without a report.  A
 * handle is used by one thread at a time, except that any number of
 * threads may decrypt on one owner handle at once.  Arguments marked "not
 * null" are checked through kel_raise_invalid_null_pointer.
 */
#ifndef KEL_EXTENDED_H
#define KEL_EXTENDED_H

#include "kel_base.h"

KEL_BEGIN_DECLS

typedef struct kel_ext_holder kel_ext_holder; /* holds the security library's factory */
typedef struct kel_ext_handle kel_ext_handle; /* a context and its keys */

/* Makes the factory holder into *holder (not null): 1 at once when *holder
 * is already set; else 1 with the new holder, or 0 with *holder untouched
 * and nothing left behind. */
KEL_API int32_t kel_extended_alloc_factory(kel_ext_holder **holder);

/* Destroys the factory and frees the holder; null is 1.  Drop every handle
 * of the factory first.  Returns 1. */
KEL_API int32_t kel_extended_drop_factory(kel_ext_holder *holder);

/* Makes a handle into *handle when it is null (an existing one is kept),
 * copies the 4-byte caller value into it and sets up its cipher settings.
 * All three pointers are not null.  1, or 0 when the handle cannot be made
 * (*handle untouched, nothing left behind) or the key-length setting is
 * invalid. */
KEL_API int32_t kel_extended_alloc_handle(kel_ext_holder *holder, kel_ext_handle **handle,
                                          const void *caller_value);

/* Key owner: makes a new key pair (replacing and destroying the handle's
 * keys) and writes the public key as PEM text and a NUL into `buf` of
 * `buf_len` bytes; *written (not null) is the text length without the NUL.
 * 0 with *written 0 when the key cannot be made or the text and its NUL do
 * not fit (the new key pair is kept then). */
KEL_API int32_t kel_extended_initialize_pubkey(kel_ext_handle *handle, char *buf, int32_t buf_len,
                                               uint32_t *written);

/* Peer: encrypts `text_len` bytes of `text` (null only with a length of 0)
 * with the public key of `pem` (`pem_len` bytes, not null).  The key is
 * loaded on the first call and kept while later calls give the same text;
 * a different text loads the new key.  Keys below 1024 or above 16384 bits
 * are refused.  *out_len (not null) is the room of `out` (not null) on
 * entry, which must exceed the modulus size (129 bytes for 1024 bits), and
 * the cipher-text length on success; 0 on any failure, with the output
 * length 0. */
KEL_API int32_t kel_extended_initialize_tds_strings(kel_ext_handle *handle, const uint8_t *text, int32_t text_len,
                                                    const char *pem, int32_t pem_len, uint8_t *out,
                                                    int32_t *out_len);

/* Key owner: decrypts `len` bytes of cipher text with the handle's private
 * key.  *out_len (not null) is the room of `out` (not null), which must
 * exceed the modulus size, and on success the plaintext length (no NUL is
 * written).  Every failure (bad room, no private key, a cipher text that is
 * not one of this key) looks alike: 0 with the output length 0 and nothing
 * written.  Safe on several threads at once on one handle. */
KEL_API int32_t kel_extended_uninitialize_tds_strings(kel_ext_handle *handle, const uint8_t *cipher, int32_t len,
                                                      uint8_t *out, int32_t *out_len);

/* Destroys the handle's private key, public key and key pair: 1, or 0 when
 * the security library refuses.  handle is not null. */
KEL_API int32_t kel_extended_keypair_destroy(kel_ext_handle *handle);

/* Destroys the handle's keys and context and frees it; null is 1; 0 when a
 * destroy failed (the handle is freed all the same). */
KEL_API int32_t kel_extended_drop_handle(kel_ext_handle *handle);

/* The provider loader handed to the security library: loads its providers
 * by name for the argument it is given; 0 when all are loaded, else the
 * first failure. */
KEL_API int32_t kel_provider_load_cb(void *arg);

KEL_END_DECLS

#endif /* KEL_EXTENDED_H */
