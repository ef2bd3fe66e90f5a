#include "api/error.h"

#include <boost/describe/class.hpp>
#include <cstdio>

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

std::string describe(const ApiError& error) {
  std::string out = "ApiError { message: " + error.message + ", status: ";
  out += error.status != 0 ? three_digits(error.status) : "None";
  out += ", data: ";
  out += error.data ? *error.data : "None";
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
      return "Something went wrong handling this request";
  }
}

ApiError io_error_to_api_error(std::string system_text) {
  return ApiError{.message = std::move(system_text), .status = 0, .data = std::nullopt};
}

}  // namespace kovraplus::api
