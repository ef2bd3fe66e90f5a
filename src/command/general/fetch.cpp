// Web addresses fetched as a data URL or as text.
#include "api/response.h"
#include "api/text_decode.h"
#include "command/general/base64.h"
#include "command/general/commands.h"
#include "command/general/web_client.h"
#include "log/log.h"

namespace kovraplus::command::general {

using api::decode_body_text;

namespace {

// A Content-Type value is used whole when it is plain visible ASCII (blanks and tabs included).
std::string media_type(const std::optional<std::string>& content_type) {
  if (!content_type) return "image/png";
  for (unsigned char c : *content_type) {
    // One byte outside tab and 0x20 to 0x7E rejects the whole value, so a line break or a UTF-8
    // letter cannot get into the data URL. An empty value passes and is returned empty.
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return "image/png";
  }
  return *content_type;
}

}  // namespace

asio::awaitable<Result<std::string, ApiError>> fetch_url_as_base64(std::string url) {
  HeadCallback no_head;
  auto answer = co_await web_get(std::move(url), web_client_settings(), std::move(no_head));
  if (!answer) co_return fail(api::transport_error_to_api_error(answer.error()));
  // A transfer can deliver its head and still lose its body, so success needs both checks.
  if (answer->body_error) co_return fail(api::transport_error_to_api_error(*answer->body_error));
  // Parameters are kept: "text/html; charset=utf-8" gives "data:text/html; charset=utf-8;base64,"
  // and then the body.
  co_return "data:" + media_type(answer->header("content-type")) + ";base64," + base64_encode(answer->body);
}

// The status is not examined here, so the text of an error page is returned like any other. The
// cause of a failure goes to the log, while the caller gets one of two fixed messages.
asio::awaitable<Result<std::string>> fetch_page_content(std::string url) {
  HeadCallback no_head;
  auto answer = co_await web_get(std::move(url), web_client_settings(), std::move(no_head));
  if (!answer) {
    log::get("kovraplus::command::general").debug("fetch failed: {}", answer.error().text);
    co_return fail("Failed to fetch the URL");
  }
  if (answer->body_error) {
    log::get("kovraplus::command::general").debug("fetch failed: {}", answer->body_error->text);
    co_return fail("Failed to read response body");
  }
  co_return decode_body_text(answer->body, answer->header("content-type"));
}

}  // namespace kovraplus::command::general
