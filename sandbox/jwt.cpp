/*
 * Signs and checks three-part tokens with HMAC-SHA256 under a key the caller supplies. Signing
 * computes the MAC over the encoded header and payload; verifying recomputes it over the received
 * text as it stands and decodes the parts only after a match.
 */
#include "jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "common/base64.h"

namespace kovraplus::sandbox {
namespace {

constexpr std::string_view HEADER_JSON = R"({"alg":"HS256","typ":"JWT"})";
constexpr std::size_t MAX_TOKEN_SIZE = 16 * 1024;

std::string hs256(std::string_view data, std::string_view key) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &size);
  // Raw digest bytes, 32 for SHA-256, not hex; they may include zeros, hence the explicit length.
  return std::string(reinterpret_cast<const char*>(out), size);
}

bool names_hs256(std::string_view header_part) {
  auto header = base64_decode_lenient(header_part);
  if (!header) return false;
  // With an error code passed in, malformed JSON is reported here instead of thrown.
  boost::system::error_code ec;
  auto value = boost::json::parse(*header, ec);
  if (ec || !value.is_object()) return false;
  const auto* alg = value.as_object().if_contains("alg");
  return alg && alg->is_string() && alg->as_string() == "HS256";
}

}  // namespace

// The qualified name matters: unqualified, this would call itself.
std::string base64url_encode(std::string_view bytes) { return kovraplus::base64url_encode(bytes); }

std::string jwt_sign(std::string_view payload_json, std::string_view key) {
  std::string input = base64url_encode(HEADER_JSON) + "." + base64url_encode(payload_json);
  const std::string signature = base64url_encode(hs256(input, key));
  return input + "." + signature;
}

std::optional<std::string> jwt_verify(std::string_view token, std::string_view key) {
  if (token.size() > MAX_TOKEN_SIZE) return std::nullopt;
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  // Exactly two dots are allowed. In "a.b.c" first is 1 and second is 3, so the signed input is
  // "a.b" and the signature "c".
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view input = token.substr(0, second);
  const std::string expected = base64url_encode(hs256(input, key));
  const std::string_view given = token.substr(second + 1);
  // Lengths are compared first because CRYPTO_memcmp reads the same count from both sides; its
  // time does not depend on where the bytes differ.
  if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0) {
    return std::nullopt;
  }
  if (!names_hs256(token.substr(0, first))) return std::nullopt;
  return base64_decode_lenient(token.substr(first + 1, second - first - 1));
}

}  // namespace kovraplus::sandbox
