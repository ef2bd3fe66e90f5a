// The push registration record and its parts, as they are stored and handed to the listener.
#pragma once

#include <boost/describe/class.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kovraplus::push {

// Web-push key material, each unpadded base64url: the uncompressed P-256 public point (65 bytes),
// its private scalar (32 bytes) and the 16-byte authentication secret.
struct WebPushKeys {
  std::string public_key;
  std::string private_key;
  std::string auth_secret;
};
BOOST_DESCRIBE_STRUCT(WebPushKeys, (), (public_key, private_key, auth_secret))

// The device's check-in credentials as the record writes them: decimal texts.
struct GcmCredentials {
  std::string android_id;      // signed 64-bit
  std::string security_token;  // unsigned 64-bit
};
BOOST_DESCRIBE_STRUCT(GcmCredentials, (), (android_id, security_token))

struct PushRegistration {
  GcmCredentials gcm;
  std::string fcm_token;
  WebPushKeys keys;
};
BOOST_DESCRIBE_STRUCT(PushRegistration, (), (gcm, fcm_token, keys))

// The same credentials as numbers, as check-in and login use them.
struct CheckinCredentials {
  std::int64_t android_id = 0;
  std::uint64_t security_token = 0;
  friend bool operator==(const CheckinCredentials&, const CheckinCredentials&) = default;
};

GcmCredentials gcm_credentials(const CheckinCredentials& credentials);
// Refused unless both texts are plain decimals in range.
Result<CheckinCredentials> checkin_credentials(const GcmCredentials& credentials);

// The compact JSON text of a record, members in their declared order.
std::string write_push_registration(const PushRegistration& registration);
// Members by name, all required, others ignored, none twice; the credentials must be decimals.
Result<PushRegistration> read_push_registration(std::string_view text);

// A new subscription's keys: a P-256 pair and 16 random bytes.
Result<WebPushKeys> create_web_push_keys();

}  // namespace kovraplus::push
