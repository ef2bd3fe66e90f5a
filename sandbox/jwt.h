// Compact JWS with HS256: what the sandbox issues as application and user tokens. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kovraplus::sandbox {

// header.payload.signature, each part base64url without padding; `payload_json` goes in as given.
std::string jwt_sign(std::string_view payload_json, std::string_view key);

// The payload's JSON text when the token has three parts, names HS256 in its header and carries
// the signature that `key` makes; nothing otherwise. Claims are the caller's to check.
std::optional<std::string> jwt_verify(std::string_view token, std::string_view key);

std::string base64url_encode(std::string_view bytes);

}  // namespace kovraplus::sandbox
