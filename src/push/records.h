// The push registration record and its parts, as they are stored and handed to the listener.
#pragma once

#include <boost/describe/class.hpp>
#include <string>

namespace kovraplus::push {

// Web-push key material, each unpadded base64url: the uncompressed P-256 public point (65 bytes),
// its private scalar (32 bytes) and the 16-byte authentication secret.
struct WebPushKeys {
  std::string public_key;
  std::string private_key;
  std::string auth_secret;
};
BOOST_DESCRIBE_STRUCT(WebPushKeys, (), (public_key, private_key, auth_secret))

}  // namespace kovraplus::push
