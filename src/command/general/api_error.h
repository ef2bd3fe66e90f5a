// The error value of a failed REST call or web fetch, and its fixed texts.
// Light: bodies include it freely.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command/answer.h"

namespace kovraplus::command::general {

struct ApiError {
  std::string message;
  std::uint16_t status = 0;         // 0: no HTTP status
  std::optional<std::string> data;  // the answer's body text
  friend bool operator==(const ApiError&, const ApiError&) = default;
};

// The page's form: {"message": ..., "status": "404", "body": ...}, "status" only when set (as
// three-digit text) and "body" only when set.
Answer error_answer(const ApiError& error);

// The fixed text of an HTTP status.
std::string status_error_message(std::uint16_t status);

// A file-system failure: the system's text, no status, no body.
ApiError io_error_to_api_error(std::string system_text);

}  // namespace kovraplus::command::general
