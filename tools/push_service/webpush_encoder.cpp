#include "push_service/webpush_encoder.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "common/base64.h"

namespace kovraplus::push_service {

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("webpush encoder: ") + what);
}

std::string random(std::size_t n) {
  std::string s(n, '\0');
  check(RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(n)) == 1, "RAND_bytes");
  return s;
}

std::string point_of(EVP_PKEY* key) {
  std::string point(65, '\0');
  std::size_t size = 0;
  check(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char*>(point.data()), point.size(),
                                        &size) == 1 &&
            size == 65,
        "export point");
  return point;
}

Pkey peer_key(const std::string& point) {
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("P-256"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(point.data()),
                                        point.size()),
      OSSL_PARAM_construct_end()};
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  check(ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
            EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) == 1,
        "import point");
  return Pkey(raw);
}

std::string derive(EVP_PKEY* own, EVP_PKEY* peer) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(own, nullptr));
  std::size_t n = 0;
  check(ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), peer) == 1 &&
            EVP_PKEY_derive(ctx.get(), nullptr, &n) == 1,
        "derive");
  std::string out(n, '\0');
  check(EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n) == 1, "derive");
  return out;
}

// HKDF through the KDF interface (the client computes it from HMAC by hand).
std::string hkdf(const std::string& salt, const std::string& ikm, const std::string& info, std::size_t n) {
  std::unique_ptr<EVP_KDF, Deleter<EVP_KDF, EVP_KDF_free>> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>> ctx(EVP_KDF_CTX_new(kdf.get()));
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(ikm.data()), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end()};
  std::string out(n, '\0');
  check(ctx && EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), n, params) == 1,
        "hkdf");
  return out;
}

std::string seal(const std::string& key, std::string nonce, std::uint64_t seq, const std::string& plain) {
  for (int i = 0; i < 8; ++i)
    nonce[11 - i] = static_cast<char>(nonce[11 - i] ^ static_cast<char>(seq >> (8 * i)));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  std::string out(plain.size() + 16, '\0');
  int n = 0;
  int m = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  check(ctx &&
            EVP_EncryptInit_ex2(ctx.get(), EVP_aes_128_gcm(),
                                reinterpret_cast<const unsigned char*>(key.data()),
                                reinterpret_cast<const unsigned char*>(nonce.data()), nullptr) == 1 &&
            EVP_EncryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), o + n, &m) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, o + plain.size()) == 1,
        "seal");
  return out;
}

struct Agreement {
  std::string sender_point;
  std::string secret;
};

Agreement agree(const std::string& receiver_point) {
  Pkey sender(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(sender != nullptr, "keygen");
  Pkey peer = peer_key(receiver_point);
  return {point_of(sender.get()), derive(sender.get(), peer.get())};
}

std::string u16(std::size_t v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

}  // namespace

std::string encrypt_aes128gcm(const PushSubscription& to, std::string_view plaintext,
                              const Aes128gcmOptions& options) {
  const std::size_t room = options.record_size - 16 - 1 - options.padding;
  check(options.record_size > 17 + options.padding, "record size too small for the padding");
  Agreement a = agree(to.point);
  std::string info = std::string("WebPush: info", 13) + '\0' + to.point + a.sender_point;
  std::string ikm = hkdf(to.auth_secret, a.secret, info, 32);
  std::string salt = random(16);
  std::string cek = hkdf(salt, ikm, std::string("Content-Encoding: aes128gcm", 27) + '\0', 16);
  std::string nonce = hkdf(salt, ikm, std::string("Content-Encoding: nonce", 23) + '\0', 12);
  const std::string& id = options.header_point ? *options.header_point : a.sender_point;
  std::string out = salt;
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((options.record_size >> shift) & 0xFF);
  out += static_cast<char>(id.size());
  out += id;
  std::size_t at = 0;
  std::uint64_t seq = 0;
  do {
    std::string chunk(plaintext.substr(at, room));
    at += chunk.size();
    const bool last = at >= plaintext.size();
    chunk += last ? options.last_delimiter.value_or('\x02') : '\x01';
    chunk.append(options.padding, '\0');
    out += seal(cek, nonce, seq++, chunk);
  } while (at < plaintext.size());
  return out;
}

AesgcmMessage encrypt_aesgcm(const PushSubscription& to, std::string_view plaintext,
                             const AesgcmOptions& options) {
  check(options.record_size > 2 + options.padding, "record size too small for the padding");
  const std::size_t room = options.record_size - 2 - options.padding;
  Agreement a = agree(to.point);
  std::string prk = hkdf(to.auth_secret, a.secret, std::string("Content-Encoding: auth", 22) + '\0', 32);
  std::string context = std::string("P-256", 5) + '\0' + u16(65) + to.point + u16(65) + a.sender_point;
  std::string salt = random(16);
  std::string cek = hkdf(salt, prk, std::string("Content-Encoding: aesgcm", 24) + '\0' + context, 16);
  std::string nonce = hkdf(salt, prk, std::string("Content-Encoding: nonce", 23) + '\0' + context, 12);
  AesgcmMessage m;
  m.crypto_key = "dh=" + base64url_encode(a.sender_point);
  m.encryption = "salt=" + base64url_encode(salt) + ";rs=" + std::to_string(options.record_size);
  std::size_t at = 0;
  std::uint64_t seq = 0;
  // Records are full until the last, which must be shorter: a padding-only one when the text ends
  // on a record boundary.
  for (;;) {
    std::string chunk(plaintext.substr(at, room));
    at += chunk.size();
    std::string record = u16(options.declared_padding.value_or(options.padding)) +
                         std::string(options.padding, options.padding_byte) + chunk;
    m.body += seal(cek, nonce, seq++, record);
    if (record.size() < options.record_size) break;
  }
  return m;
}

std::string point_off_curve() {
  std::string p(65, '\0');
  p[0] = '\x04';
  p[32] = '\x01';  // x = 1
  p[64] = '\x01';  // y = 1: 1 != 1 - 3 + b (mod p)
  return p;
}

SubscriptionKeys make_subscription_keys() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "keygen");
  BIGNUM* d = nullptr;
  check(EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) == 1, "export scalar");
  std::string scalar(32, '\0');
  BN_bn2binpad(d, reinterpret_cast<unsigned char*>(scalar.data()), 32);
  BN_free(d);
  return {point_of(key.get()), scalar, random(16)};
}

}  // namespace kovraplus::push_service
