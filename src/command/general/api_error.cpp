/*
 * Turns an ApiError into the JSON error the page reads and supplies the fixed messages; a status
 * of 0 and absent data stay unset in the page's record.
 */
#include "command/general/api_error.h"

#include <boost/describe/class.hpp>
#include <cstdio>

#include "command/answer_json.h"

namespace kovraplus::command::general {

namespace {

struct ApiErrorPage {
  std::string message;
  std::optional<std::string> status;
  std::optional<std::string> body;
};
BOOST_DESCRIBE_STRUCT(ApiErrorPage, (), (message, status, body))
KOVRAPLUS_JSON_OMIT_ABSENT(ApiErrorPage)

}  // namespace

Answer error_answer(const ApiError& error) {
  ApiErrorPage page{.message = error.message, .status = std::nullopt, .body = error.data};
  if (error.status != 0) {
    // A 16-bit status has at most five digits, so eight bytes hold it with its terminator; 404
    // gives "404", and 7 would be padded to "007".
    char text[8];
    std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(error.status));
    page.status = text;
  }
  return json_error(page);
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
    // A status without a text of its own ends here, as does the 200 that
    // transport_error_to_api_error passes to get this general message.
    default:
      return "Something went wrong handling this request";
  }
}

ApiError io_error_to_api_error(std::string system_text) {
  return ApiError{.message = std::move(system_text), .status = 0, .data = std::nullopt};
}

}  // namespace kovraplus::command::general
