// plugin:log|log: a line of the page's console in the native log.
#include "app/plugins/call.h"
#include "log/log.h"

namespace kovraplus::framework::plugins {

namespace {

// The page numbers its levels 1 (trace) to 5 (error).
spdlog::level::level_enum level_of(std::int64_t level) {
  // Level 3 and any number outside 1 to 5 are logged as info, so an unexpected level never loses
  // the line.
  switch (level) {
    case 1:
      return spdlog::level::trace;
    case 2:
      return spdlog::level::debug;
    case 4:
      return spdlog::level::warn;
    case 5:
      return spdlog::level::err;
    default:
      return spdlog::level::info;
  }
}

Answer log_line(Call& call) {
  std::string error;
  std::int64_t level = 0;
  std::string message;
  // The first argument that fails stops the reading, so the error names that one.
  if (!call.arg("level", level, error) || !call.arg("message", message, error)) return Answer::error(error);
  std::optional<std::string> location;
  if (!call.arg("location", location, error)) return Answer::error(error);
  auto& logger = log::get("kovraplus::webview");
  if (location && !location->empty()) {
    // The page's text is passed as an argument, not as the format string, so braces in it are
    // logged as they stand.
    logger.log(level_of(level), "{}: {}", *location, message);
  } else {
    logger.log(level_of(level), "{}", message);
  }
  return Answer::null();
}

}  // namespace

void add_log(Table& table) {
  table["plugin:log|log"] = {.main = log_line};
}

}  // namespace kovraplus::framework::plugins
