// Base64 as the page, the servers and the stored values write it. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovraplus {

// Standard alphabet ("+", "/"), padded with "=".
std::string base64_encode(std::string_view bytes);

// The forgiving reading of base64 text: "+" or "-" for 62 and "/" or "_" for 63; carriage returns
// and line feeds skipped anywhere; the first "=" ends the data and only "=", CR and LF may follow;
// padding not required (a final group of 2 or 3 characters gives 1 or 2 bytes). Nothing on any
// other character or on a single character left over.
std::optional<std::string> base64_decode_lenient(std::string_view text);

// RFC 4648 exactly: standard alphabet, "=" padding required, unused bits zero, nothing else.
std::optional<std::string> base64_decode_strict(std::string_view text);

// The URL alphabet ("-", "_") without padding, as web-push keys and JWTs are written.
std::string base64url_encode(std::string_view bytes);
// The URL alphabet only, padding optional, no line breaks; nothing on any other character.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace kovraplus
