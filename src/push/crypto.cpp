/*
 * Wraps OpenSSL 3 calls for key import, key agreement, key derivation and record opening, taking
 * and returning byte strings. Both import functions check sizes first and then share
 * key_from_params, which builds the EVP key and has OpenSSL validate it. OpenSSL objects are held
 * in unique_ptr with matching deleters, so every early return frees them. Failures come back as
 * Result errors, and no state is kept between calls.
 */
#include "push/crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <array>

namespace kovraplus::push::crypto {

namespace {

// Size of one HMAC output, and so the most that the single-block HKDF below can give.
constexpr std::size_t SHA256_SIZE = 32;

struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;
// BN_clear_free zeroes the number before freeing it, because the numbers held this way are private
// scalars.
struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
struct ParamBldDeleter {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamDeleter {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

// Only changes the pointer type; the viewed text must outlive the use.
const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, SHA256_SIZE> out{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(), out.data(), &length);
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// A null scalar asks for a public key only; with a scalar the result is a key pair and the match
// between the halves is checked as well.
Result<Pkey> key_from_params(std::string_view point, const BIGNUM* scalar) {
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldDeleter> build(OSSL_PARAM_BLD_new());
  if (!build ||
      OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) !=
          1 ||
      (scalar && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) != 1)) {
    return fail("could not prepare the key");
  }
  // The builder refers to the pushed point and scalar without copying them until this call, so
  // both must stay alive up to here.
  std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(build.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  // Importing the point decodes it, which refuses a point off the curve.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) !=
          1) {
    return fail("the point is not on the P-256 curve");
  }
  // Takes ownership of the imported key, so the failing checks below free it.
  Pkey key(raw);
  PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return fail("the point is not on the P-256 curve");
  // Importing does not by itself prove that the scalar produces the given point, hence the
  // separate pairwise check.
  if (scalar && EVP_PKEY_pairwise_check(check.get()) != 1)
    return fail("the private key does not match its public key");
  return key;
}

}  // namespace

// Extract is HMAC(salt, ikm); expand is HMAC(prk, info then 0x01). One expand round gives 32
// bytes, enough for the 12, 16 and 32 asked for in decryption, so there is no loop over further
// blocks.
std::string hkdf_sha256(std::string_view salt, std::string_view ikm, std::string_view info,
                        std::size_t length) {
  const std::string prk = hmac_sha256(salt, ikm);
  std::string block(info);
  block += '\x01';
  std::string okm = hmac_sha256(prk, block);
  // A shorter request keeps the leading bytes: 12 for a nonce, 16 for a key. A request above 32
  // still gets 32.
  okm.resize(length < SHA256_SIZE ? length : SHA256_SIZE);
  return okm;
}

Result<Pkey> public_key_from_point(std::string_view point) {
  // The size is tested first, so point[0] exists when it is read. Compressed points, 33 bytes
  // starting with 02 or 03, are refused here.
  if (point.size() != P256_POINT_SIZE || point[0] != '\x04') {
    return fail("the public key is not an uncompressed P-256 point");
  }
  return key_from_params(point, nullptr);
}

Result<Pkey> key_pair_from(std::string_view scalar, std::string_view point) {
  if (scalar.size() != P256_SCALAR_SIZE) return fail("the private key is not a P-256 scalar");
  if (point.size() != P256_POINT_SIZE || point[0] != '\x04') {
    return fail("the public key is not an uncompressed P-256 point");
  }
  // Reads the scalar as a big-endian number.
  Bn number(BN_bin2bn(bytes(scalar), static_cast<int>(scalar.size()), nullptr));
  if (!number) return fail("the private key is not a P-256 scalar");
  return key_from_params(point, number.get());
}

Result<NewKeyPair> generate_key_pair() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return fail("could not create a P-256 key");
  NewKeyPair pair;
  pair.point.resize(P256_POINT_SIZE);
  std::size_t point_size = 0;
  // Left null so that OpenSSL allocates the number; the caller then owns it, and the Bn below
  // takes it over.
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                      reinterpret_cast<unsigned char*>(pair.point.data()), pair.point.size(),
                                      &point_size) != 1 ||
      point_size != P256_POINT_SIZE ||
      EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) {
    return fail("could not export the P-256 key");
  }
  Bn scalar(raw);
  pair.scalar.resize(P256_SCALAR_SIZE);
  // Padded output keeps the width at 32 bytes. A scalar that happens to start with a zero byte
  // would otherwise come out as 31 bytes, and key_pair_from would refuse it.
  if (BN_bn2binpad(scalar.get(), reinterpret_cast<unsigned char*>(pair.scalar.data()),
                   static_cast<int>(P256_SCALAR_SIZE)) != static_cast<int>(P256_SCALAR_SIZE)) {
    return fail("could not export the P-256 key");
  }
  return pair;
}

// `own` must contain the private key. The first derive call, with no buffer, only reports the size
// needed; the second writes the secret.
Result<std::string> ecdh(EVP_PKEY* own, EVP_PKEY* peer) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1) {
    return fail("key agreement failed");
  }
  std::string secret(length, '\0');
  if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1) {
    return fail("key agreement failed");
  }
  // The second call sets length to the bytes actually written, which may be fewer than first
  // reported.
  secret.resize(length);
  return secret;
}

Result<std::string> aes128gcm_open(std::string_view key, std::string_view nonce, std::string_view sealed) {
  // The cipher takes key and nonce as bare pointers and reads 16 and 12 bytes, so their sizes must
  // be checked here. The tag bound also keeps the subtraction below from wrapping.
  if (key.size() != AES128_KEY_SIZE || nonce.size() != GCM_NONCE_SIZE || sealed.size() < GCM_TAG_SIZE) {
    return fail("the record is shorter than its tag");
  }
  // A 20-byte record splits into 4 bytes of ciphertext and 16 of tag. GCM does not pad, so the
  // plaintext is as long as the ciphertext.
  const std::string_view body = sealed.substr(0, sealed.size() - GCM_TAG_SIZE);
  // Copied because the control call that sets the tag takes a non-const pointer.
  std::string tag(sealed.substr(body.size()));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  std::string plain(body.size(), '\0');
  int length = 0;
  int final_length = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // The plaintext stays in this buffer until the tag has been checked by the final call.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &length, bytes(body), static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(GCM_TAG_SIZE), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + length, &final_length) != 1) {
    // The update call may already have written decrypted bytes that failed authentication, so they
    // are erased before the error is returned.
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail("the authentication tag does not match");
  }
  return plain;
}

Result<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // Only a return of 1 means the buffer was filled. The count must fit in an int.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    return fail("the random generator failed");
  }
  return out;
}

}  // namespace kovraplus::push::crypto
