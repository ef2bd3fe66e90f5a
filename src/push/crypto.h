// The few OpenSSL primitives that web-push decryption and key creation need, over byte strings.
// Pure; any thread.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kovraplus::push::crypto {

inline constexpr std::size_t P256_POINT_SIZE = 65;  // 0x04 || x || y
inline constexpr std::size_t P256_SCALAR_SIZE = 32;
inline constexpr std::size_t GCM_TAG_SIZE = 16;
inline constexpr std::size_t GCM_NONCE_SIZE = 12;
inline constexpr std::size_t AES128_KEY_SIZE = 16;
// The subscription's authentication secret.
inline constexpr std::size_t AUTH_SECRET_SIZE = 16;

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// HKDF (RFC 5869) with SHA-256: extract with `salt`, expand with `info` to `length` (at most 32) bytes.
std::string hkdf_sha256(std::string_view salt, std::string_view ikm, std::string_view info,
                        std::size_t length);

// A P-256 public key from its uncompressed point; refused unless the point lies on the curve.
Result<Pkey> public_key_from_point(std::string_view point);
// A P-256 key pair from its private scalar and public point; refused when they do not match.
Result<Pkey> key_pair_from(std::string_view scalar, std::string_view point);
// A new P-256 key pair and its two encodings.
struct NewKeyPair {
  std::string point;
  std::string scalar;
};
Result<NewKeyPair> generate_key_pair();

// The ECDH shared secret (the x coordinate, 32 bytes).
Result<std::string> ecdh(EVP_PKEY* own, EVP_PKEY* peer);

// AES-128-GCM without associated data. `sealed` is the ciphertext followed by its 16-byte tag; the
// plaintext is handed back only when the tag checks out.
Result<std::string> aes128gcm_open(std::string_view key, std::string_view nonce, std::string_view sealed);

Result<std::string> random_bytes(std::size_t count);

}  // namespace kovraplus::push::crypto
