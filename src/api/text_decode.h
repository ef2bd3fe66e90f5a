// Turning an answer's body into text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kovraplus::api {

// The charset parameter of a Content-Type value, lower-cased, without quotes.
std::optional<std::string> charset_of(std::string_view content_type);

// The body as UTF-8 text: a byte-order mark decides first (and is dropped), then the charset of
// the Content-Type, then UTF-8 (also for an unknown charset). Malformed bytes become U+FFFD.
std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type);

// UTF-8 with every malformed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace kovraplus::api
