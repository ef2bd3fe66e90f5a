/*
 * Rebuilds the text that a PIN answer's signature covers and decides whether that signature holds.
 * The caller first takes message and signature out of the answer's data, joins the message with
 * the access token, then passes the result on with the login's key. The key is decoded, held to
 * strict limits and read back into a fresh object before it verifies anything. Each refusal is
 * returned as a message, and an empty optional is the sole sign of success. No state is kept
 * between calls.
 */
#include "features/security/pin_check.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>

#include "common/base64.h"
#include "common/hidden_positions.h"

namespace kovraplus::security {

namespace {

// The two size limits act at different stages: a 5000-bit modulus is refused as INVALID_SPKI,
// while a 1024-bit one passes acceptable_spki and is refused later as SIGNATURE_NOT_MATCH.
constexpr int MAX_KEY_BITS = 4096;
constexpr int MIN_VERIFY_BITS = 2048;
constexpr int MAX_EXPONENT_BITS = 33;  // below 2^33

// Binds each OpenSSL type to its own free function, so every early return below releases what it
// holds.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using PubkeyPtr = std::unique_ptr<X509_PUBKEY, Freer<X509_PUBKEY, X509_PUBKEY_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;

std::string text_member(const boost::json::value& data, std::string_view name) {
  const auto* object = data.if_object();
  const auto* member = object ? object->if_contains(name) : nullptr;
  return member && member->is_string() ? std::string(member->as_string()) : std::string("Unknown");
}

// The search resumes at the cut itself, not after it, so of two adjacent line breaks the second is
// found too.
void erase_all(std::string& text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// The base64 body of the key: the PEM markers and line breaks gone, blanks trimmed at both ends.
std::string key_body(std::string_view key_text) {
  std::string body(key_text);
  erase_all(body, "-----BEGIN PUBLIC KEY-----");
  erase_all(body, "-----END PUBLIC KEY-----");
  erase_all(body, "\n");
  erase_all(body, "\r");
  constexpr std::string_view blanks = " \t\f\v";
  const auto first = body.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  // For " AB " first is 1 and the last non-blank is 2, giving length 2. The last search cannot
  // fail once the first has succeeded.
  return body.substr(first, body.find_last_not_of(blanks) - first + 1);
}

// OpenSSL allocates the number because out starts as null, so the caller owns the result.
BignumPtr bn_param(const EVP_PKEY* key, const char* name) {
  BIGNUM* out = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &out) != 1) return nullptr;
  return BignumPtr(out);
}

// The DER SubjectPublicKeyInfo of an RSA key within the limits the check allows: rsaEncryption
// with NULL parameters, an odd modulus of at most 4096 bits, an odd exponent from 3 to below
// 2^33 and below the modulus, written exactly as DER writes it (nothing after it).
bool acceptable_spki(const std::string& der, PubkeyPtr& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  PubkeyPtr pub(d2i_X509_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  // d2i moves p past what it consumed, so any bytes left after the key make the pointers differ.
  if (!pub || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return false;
  ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR* algor = nullptr;
  // The algorithm pointers filled in here, and the key from X509_PUBKEY_get0 below, still belong
  // to pub and must not be freed.
  if (X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, &algor, pub.get()) != 1) return false;
  if (OBJ_obj2nid(algorithm) != NID_rsaEncryption) return false;
  int parameter_type = V_ASN1_UNDEF;
  const void* parameter = nullptr;
  X509_ALGOR_get0(nullptr, &parameter_type, &parameter, algor);
  if (parameter_type != V_ASN1_NULL) return false;
  const EVP_PKEY* key = X509_PUBKEY_get0(pub.get());
  if (!key) return false;
  BignumPtr n = bn_param(key, OSSL_PKEY_PARAM_RSA_N);
  BignumPtr e = bn_param(key, OSSL_PKEY_PARAM_RSA_E);
  if (!n || !e) return false;
  if (BN_is_negative(n.get()) || !BN_is_odd(n.get()) || BN_num_bits(n.get()) > MAX_KEY_BITS) return false;
  // Zero fails as even and one has its own test, which leaves 3 as the smallest exponent.
  if (BN_is_negative(e.get()) || !BN_is_odd(e.get()) || BN_is_one(e.get()) ||
      BN_num_bits(e.get()) > MAX_EXPONENT_BITS || BN_cmp(e.get(), n.get()) >= 0) {
    return false;
  }
  // Given a null pointer, i2d allocates the buffer, so it is freed before either return. Length is
  // tested first so that a failed encoding is never compared.
  unsigned char* again = nullptr;
  const int length = i2d_X509_PUBKEY(pub.get(), &again);
  const bool canonical = length > 0 && std::string_view(reinterpret_cast<const char*>(again), length) == der;
  OPENSSL_free(again);
  if (!canonical) return false;
  out = std::move(pub);
  return true;
}

}  // namespace

SignedFields signed_fields(const boost::json::value& data) {
  return SignedFields{.message = text_member(data, "message"), .signature = text_member(data, "altMessage")};
}

std::string signed_text(std::string_view access_token, std::string_view message,
                        std::span<const std::uint32_t> hidden_positions) {
  std::string text(access_token);
  text += latin1_to_utf8(pick_hidden(message, hidden_positions));
  // "OK|abc" contributes "OK"; without a "|" find gives npos and the whole message is appended.
  text += message.substr(0, message.find('|'));
  return text;
}

std::optional<std::string> signature_fault(std::string_view key_text, std::string_view text, std::string_view signature) {
  // Without a key from the login no answer can be trusted.
  if (key_text.empty()) return SIGNATURE_NOT_MATCH;
  auto der = base64_decode_strict(key_body(key_text));
  if (!der) return INVALID_KEY_BASE64;
  PubkeyPtr pub;
  if (!acceptable_spki(*der, pub)) return INVALID_SPKI;

  // The verifier gets its own copy of the key, read back from DER.
  unsigned char* encoded = nullptr;
  const int length = i2d_PUBKEY(X509_PUBKEY_get0(pub.get()), &encoded);
  if (length <= 0) return KEY_NOT_REENCODED;
  // d2i advances the pointer it is given, so a copy is passed and encoded keeps the address to
  // free.
  const unsigned char* p = encoded;
  PkeyPtr key(d2i_PUBKEY(nullptr, &p, length));
  OPENSSL_free(encoded);
  if (!key) return KEY_NOT_REENCODED;

  auto bytes = base64_decode_strict(signature);
  if (!bytes || EVP_PKEY_get_bits(key.get()) < MIN_VERIFY_BITS) return SIGNATURE_NOT_MATCH;
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return SIGNATURE_NOT_MATCH;
  const int verified =
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // EVP_DigestVerify may return a negative value on error, which would count as true, so only
  // exactly 1 is accepted.
  if (verified != 1) return SIGNATURE_NOT_MATCH;
  return std::nullopt;
}

}  // namespace kovraplus::security
