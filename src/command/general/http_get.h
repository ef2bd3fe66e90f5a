// The plain web client of the fetch commands: one GET, no headers of the program, http and https
// only (also after a redirect), with a time-out and a cap on the body.
// Threads: any; blocking (callers on the runtime use the blocking pool).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "command/api_answer.h"
#include "common/result.h"

namespace kovraplus::command::general {

using api::ApiError;
using api::io_error_to_api_error;
using api::status_error_message;

struct FetchLimits {
  std::chrono::milliseconds timeout{60'000};  // the whole transfer
  std::chrono::milliseconds connect_timeout{15'000};
  std::size_t max_body = std::size_t{64} << 20;
  long max_redirects = 10;
};

struct FetchAnswer {
  std::uint16_t status = 0;
  // The final answer's Content-Type value (blanks around it removed), when it had one.
  std::optional<std::string> content_type;
  std::string body;
};

struct FetchFailure {
  bool timed_out = false;
  bool head_arrived = false;       // the final answer's head had come when it failed
  bool stopped_by_caller = false;  // on_head said stop
  std::string detail;              // for the log
};

// GET url and read the whole body. on_head, when given, hears the final answer's status once its
// head has arrived (redirects followed), before any of the body; false stops the transfer.
// Any HTTP status is an answer.
Result<FetchAnswer, FetchFailure> http_get(const std::string& url, const FetchLimits& limits = {},
                                           const std::function<bool(std::uint16_t status)>& on_head = {});

// "The request timed out. Please try again." for a time-out, else the general text; no status
// (a failed transfer carries none), no body.
ApiError transport_error_to_api_error(const FetchFailure& failure);

}  // namespace kovraplus::command::general
