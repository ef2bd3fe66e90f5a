// The error value of a failed REST call or web fetch, its fixed texts, and the mapping of
// transport failures. Light: command bodies include it freely.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kovraplus::api {

struct ApiError {
  std::string message;
  std::uint16_t status = 0;         // 0: no HTTP status
  std::optional<std::string> data;  // the answer's body text, or a decoding failure's text
  friend bool operator==(const ApiError&, const ApiError&) = default;
};

// The page's form, keys ascending: {"body": ..., "message": ..., "status": "404"}, "status" only
// when set (as three-digit text) and "body" only when set.
std::string page_json(const ApiError& error);
// The debug rendering where an error is written into a text:
// ApiError { message: "Not found", status: Some(404), data: Some("x") } (None for what it lacks).
std::string describe(const ApiError& error);

// The fixed text of an HTTP status.
std::string status_error_message(std::uint16_t status);

// A file-system failure: the system's text, no status, no body.
ApiError io_error_to_api_error(std::string system_text);

inline constexpr const char* TIMED_OUT_TEXT = "The request timed out. Please try again.";

}  // namespace kovraplus::api
