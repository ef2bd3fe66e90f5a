// The URL encoders: form encoding, and percent-encoding of path segments, query values in path
// text and names that must stay one segment. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kovraplus::api {

// application/x-www-form-urlencoded form of one name or value (blank as "+").
std::string form_encode(std::string_view text);

// Percent-encodes a value for use as one path segment ("/", "?", "#", "%" and the rest of the
// reserved set encoded; unreserved bytes kept), so outside text cannot change which resource a
// URL names.
std::string encode_path_segment(std::string_view text);

// Percent-encodes one value of a query written into path text (unreserved bytes kept).
std::string encode_query_component(std::string_view text);

// Percent-encodes every byte that is not an ASCII letter or digit: a name that stays one segment
// whatever it holds.
std::string encode_alphanumeric(std::string_view text);

}  // namespace kovraplus::api
