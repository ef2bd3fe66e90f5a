// Web addresses fetched as a data URL or as text.
#include "command/general/base64.h"
#include "command/general/commands.h"
#include "command/general/http_get.h"
#include "api/text_decode.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace kovraplus::command::general {

using api::decode_body_text;

namespace {

// A Content-Type value is used whole when it is plain visible ASCII (blanks and tabs included).
std::string media_type(const std::optional<std::string>& content_type) {
  if (!content_type) return "image/png";
  for (unsigned char c : *content_type) {
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return "image/png";
  }
  return *content_type;
}

}  // namespace

asio::awaitable<Result<std::string, ApiError>> fetch_url_as_base64(std::string url) {
  auto job = [url = std::move(url)]() -> Result<std::string, ApiError> {
    auto answer = http_get(url);
    if (!answer) return fail(transport_error_to_api_error(answer.error()));
    return "data:" + media_type(answer->content_type) + ";base64," + base64_encode(answer->body);
  };
  co_return co_await runtime::spawn_blocking(std::move(job));
}

asio::awaitable<Result<std::string>> fetch_page_content(std::string url) {
  auto job = [url = std::move(url)]() -> Result<std::string> {
    auto answer = http_get(url);
    if (!answer) {
      log::get("kovraplus::command::general").debug("fetch failed: {}", answer.error().detail);
      return fail(answer.error().head_arrived ? "Failed to read response body" : "Failed to fetch the URL");
    }
    std::optional<std::string_view> content_type;
    if (answer->content_type) content_type = *answer->content_type;
    return decode_body_text(answer->body, content_type);
  };
  co_return co_await runtime::spawn_blocking(std::move(job));
}

}  // namespace kovraplus::command::general
