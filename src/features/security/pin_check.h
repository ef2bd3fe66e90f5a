// The PIN check's signed answer: the text the back end signs and the verification of its RSA
// signature against the key from the login. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace kovraplus::security {

inline constexpr const char* SIGNATURE_NOT_MATCH = "Signature not match";
inline constexpr const char* INVALID_KEY_BASE64 = "Invalid public key Base64";
inline constexpr const char* INVALID_SPKI = "Invalid SPKI public key";
inline constexpr const char* KEY_NOT_REENCODED = "Failed to re-encode key";

// data.message and data.altMessage, "Unknown" for each that data (an object) does not hold as a text.
struct SignedFields {
  std::string message;
  std::string signature;
};
SignedFields signed_fields(const boost::json::value& data);

// The access token, then the message's bytes at the hidden positions (as characters), then the
// message up to its first "|".
std::string signed_text(std::string_view access_token, std::string_view message,
                        std::span<const std::uint32_t> hidden_positions);

// Nothing when `signature` (base64) is an RSASSA-PKCS1-v1_5 SHA-256 signature of `text` by the key
// `key_text` (a PEM public-key block, or its base64 body); else the refusal's message. An empty key
// refuses every answer.
std::optional<std::string> signature_fault(std::string_view key_text, std::string_view text, std::string_view signature);

}  // namespace kovraplus::security
