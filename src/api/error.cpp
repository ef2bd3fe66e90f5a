/*
 * Renders an ApiError in two forms, JSON for the page and a debug text, and supplies the fixed
 * message of an HTTP status. Both renderings treat status 0 as no status: page_json leaves the
 * optional empty, and describe writes None. The functions share no mutable state.
 */
#include "api/error.h"

#include <boost/describe/class.hpp>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <string_view>

#include "json/json.h"

namespace kovraplus::api {

namespace {

// Keys in ascending order, as the page compares error values by their text.
struct ApiErrorPage {
  std::optional<std::string> body;
  std::string message;
  std::optional<std::string> status;
};
BOOST_DESCRIBE_STRUCT(ApiErrorPage, (), (body, message, status))
KOVRAPLUS_JSON_OMIT_ABSENT(ApiErrorPage)

std::string three_digits(std::uint16_t status) {
  // The width is a minimum: 7 gives "007", and the largest value, 65535, still fits with its
  // terminator.
  char text[8];
  std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(status));
  return text;
}

}  // namespace

std::string page_json(const ApiError& error) {
  ApiErrorPage page{.body = error.data, .message = error.message, .status = std::nullopt};
  if (error.status != 0) page.status = three_digits(error.status);
  return json::encode(page);
}

namespace {

// A text in double quotes with the escapes of a debug rendering: a quote, a backslash and the
// common control characters by name, the other control characters as \u{hex}.
std::string debug_quoted(std::string_view text) {
  static constexpr std::pair<char, std::string_view> NAMED[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\0', "\\0"}};
  std::string out = "\"";
  for (char c : text) {
    const auto* named = std::find_if(std::begin(NAMED), std::end(NAMED), [c](const auto& n) { return n.first == c; });
    if (named != std::end(NAMED)) {
      out += named->second;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char code[12];
      std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += code;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe(const ApiError& error) {
  std::string out = "ApiError { message: " + debug_quoted(error.message) + ", status: ";
  out += error.status != 0 ? "Some(" + std::to_string(error.status) + ")" : std::string("None");
  out += ", data: ";
  // Absent data and empty data stay distinct: None against Some("").
  out += error.data ? "Some(" + debug_quoted(*error.data) + ")" : std::string("None");
  out += " }";
  return out;
}

std::string status_error_message(std::uint16_t status) {
  switch (status) {
    case 400:
      return "There was a problem with your request";
    case 401:
      return "Request unauthorized or token no longer valid";
    case 403:
      return "This endpoint requires a token";
    case 404:
      return "Not found";
    case 500:
      return "Internal server error";
    default:
      // Any other value lands here, 502 and 0 included.
      return "Something went wrong handling this request";
  }
}

ApiError io_error_to_api_error(std::string system_text) {
  // Status 0 and absent data make page_json write the message alone.
  return ApiError{.message = std::move(system_text), .status = 0, .data = std::nullopt};
}

}  // namespace kovraplus::api
