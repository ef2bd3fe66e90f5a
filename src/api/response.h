// What one REST answer becomes: the 200 body for decoding, an ApiError, or a request to send the
// call once more after the session was renewed.
// Threads: any coroutine.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "api/error.h"
#include "api/http.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::api {

struct Resend {};
// The 200 body (not yet decoded), the error value, or resend.
using ResponseOutcome = std::variant<std::string, ApiError, Resend>;

inline constexpr int REVALIDATE_MIN_GAP_SECS = 30;

// 200: the body; a body that broke off gives "Struct Deserialization error". 401: revalidates
// (once for concurrent 401s, not again within 30 s of a success) and asks for a resend, or signs
// out, sends "ExpiredLogout" and fails. 403 outside "auth/pin": "show_pin_form_immediately".
// Others: the status's fixed text with the body text.
asio::awaitable<ResponseOutcome> handle_api_response(const framework::App& app, http::Response response);

// "The request timed out. Please try again." when the failure is a time-out, else the text of
// its status (or of 200 when it has none).
ApiError transport_error_to_api_error(const http::TransportError& error);

inline constexpr const char* DESERIALIZATION_ERROR_TEXT = "Struct Deserialization error";
inline constexpr const char* DECODING_BODY_TEXT = "error decoding response body";

// The error value of a 200 body that could not be read or decoded: "Struct Deserialization error"
// with the body "error decoding response body". Logs "Error parse_response: <reader's message>"
// once, at error level; the caller passes the reader's message, never the answer's text.
ApiError deserialization_error(std::string_view reader_message);

}  // namespace kovraplus::api
