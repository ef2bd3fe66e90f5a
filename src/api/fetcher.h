// The older request path of the password-reset calls: a JSON body with the application token as
// bearer, answered by the server's own success and failure records. No stall gate, no built-in
// certificates, no device headers, no 401 handling.
// Threads: any coroutine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "api/headers.h"
#include "api/http.h"
#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::api {

using SuccessEnvelope = Envelope<std::optional<boost::json::value>, std::uint32_t>;
struct SuccessResponse : SuccessEnvelope {};
BOOST_DESCRIBE_STRUCT(SuccessResponse, (SuccessEnvelope), ())

struct ErrorResponse {
  std::int32_t status = 0;
  std::string message;
  std::optional<boost::json::value> data;
  bool error = true;
};
BOOST_DESCRIBE_STRUCT(ErrorResponse, (), (status, message, data, error))

struct Fetcher {
  HeaderMap headers;
  framework::App app;
  http::Client client;
};

// user-agent, accept and content-type; the client over the system's roots.
Fetcher fetcher_request(framework::App app);
// "authorization": "Bearer " and the application token ("Bearer " alone without one).
asio::awaitable<Fetcher> with_authorization(Fetcher fetcher);

// A 2xx answer as SuccessResponse, another as ErrorResponse; a transport failure, or a body that
// is not the expected record, becomes the status-500 ErrorResponse with the failure's text.
asio::awaitable<Result<SuccessResponse, ErrorResponse>> fetcher_send(const Fetcher& fetcher, http::Method method,
                                                                     std::string url, std::string body);

}  // namespace kovraplus::api
