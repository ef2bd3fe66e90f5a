// An encoder of web-push message bodies written apart from the client's decryption: OpenSSL's HKDF
// and cipher interfaces straight, a fresh sender key per message. For the round-trip tests and the
// local push service. Throws std::runtime_error when OpenSSL fails. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovraplus::push_service {

// A subscription's public side, raw bytes: the 65-byte point and the 16-byte auth secret.
struct PushSubscription {
  std::string point;
  std::string auth_secret;
};

struct Aes128gcmOptions {
  std::uint32_t record_size = 4096;
  std::size_t padding = 0;  // zero bytes after each record's delimiter
  // Replaces the last record's delimiter (the correct one is 0x02).
  std::optional<char> last_delimiter;
  // Replaces the sender's point written into the header (the key used to encrypt stays the real one).
  std::optional<std::string> header_point;
};
std::string encrypt_aes128gcm(const PushSubscription& to, std::string_view plaintext,
                              const Aes128gcmOptions& options = {});

struct AesgcmMessage {
  std::string crypto_key;  // "dh=<sender point>"
  std::string encryption;  // "salt=<salt>;rs=<record size>"
  std::string body;
};
struct AesgcmOptions {
  std::uint32_t record_size = 4096;
  std::size_t padding = 0;
  char padding_byte = '\0';  // anything else is bad padding
  // Replaces the padding length written at the head of each record.
  std::optional<std::size_t> declared_padding;
};
AesgcmMessage encrypt_aesgcm(const PushSubscription& to, std::string_view plaintext,
                             const AesgcmOptions& options = {});

// A 65-byte uncompressed point that does not lie on P-256.
std::string point_off_curve();

// A new subscription key set: raw point, raw scalar, raw auth secret.
struct SubscriptionKeys {
  std::string point;
  std::string scalar;
  std::string auth_secret;
};
SubscriptionKeys make_subscription_keys();

}  // namespace kovraplus::push_service
