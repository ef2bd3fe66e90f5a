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
#include "json/json.h"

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
// "authorization": "Bearer " and the application token, fetched first when none is held ("Bearer "
// alone when that fails too).
asio::awaitable<Fetcher> with_authorization(Fetcher fetcher);

// The status-500 ErrorResponse of a call that brought no usable record, with the failure's text.
ErrorResponse fetcher_failure(std::string text);
// The failure of a body that is not the record its status calls for: "error decoding response
// body: " and the reader's message.
ErrorResponse fetcher_undecodable(std::string_view reader_message);

struct FetcherAnswer {
  std::uint16_t status = 0;
  std::string body;
};
// The whole answer, or the status-500 ErrorResponse of a transport failure.
asio::awaitable<Result<FetcherAnswer, ErrorResponse>> fetcher_exchange(const Fetcher& fetcher, http::Method method,
                                                                       std::string url, std::string body);

// A 2xx answer as S (SuccessResponse, or one whose data is typed), another as ErrorResponse; a
// transport failure, or a body that is not the expected record, becomes the status-500
// ErrorResponse with the failure's text.
template <class S = SuccessResponse>
asio::awaitable<Result<S, ErrorResponse>> fetcher_send(const Fetcher& fetcher, http::Method method, std::string url,
                                                       std::string body) {
  auto answer = co_await fetcher_exchange(fetcher, method, std::move(url), std::move(body));
  if (!answer) co_return fail(std::move(answer).error());
  if (answer->status >= 200 && answer->status < 300) {
    auto ok = json::decode<S>(answer->body);
    if (!ok) co_return fail(fetcher_undecodable(ok.error().message));
    co_return std::move(*ok);
  }
  auto refused = json::decode<ErrorResponse>(answer->body);
  if (!refused) co_return fail(fetcher_undecodable(refused.error().message));
  co_return fail(std::move(*refused));
}

}  // namespace kovraplus::api
