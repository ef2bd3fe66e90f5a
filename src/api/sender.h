// The REST request paths: send_api_request (stall gate, 401 renewal with one resend, status
// mapping, decoding) and send_plain_request (the body text of any answer).
//
//   auto r = co_await api::send_api_request<CashPositionResponse>(api::ApiRequest{
//       .service = ApiService::AccountDetailV2,
//       .path = "cash/" + api::encode_path_segment(clientCode), .app = ctx.app()});
//
// The sender builds the headers itself, once per try (gateway_request_headers): the first try's
// and, after a renewal, the resend's with the renewed tokens.
//
// Values from the page that go into a path must pass encode_path_segment; query values are
// form-encoded by the sender.
// Threads: any coroutine.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>
#include <boost/describe/class.hpp>

#include "api/client.h"
#include "api/environment.h"
#include "api/error.h"
#include "api/headers.h"
#include "api/response.h"
#include "api/url_encode.h"
#include "framework/app.h"
#include "json/json.h"

namespace kovraplus::api {

struct ApiRequest {
  HeaderMap own_headers;  // the call's own, over the gateway's set (gateway_request_headers)
  bool user_token = true;  // whether the accessToken header goes out
  ApiService service = ApiService::StockUtilV1;
  std::string path;
  std::optional<QueryPairs> query;
  http::Method method = http::Method::get;
  std::optional<std::string> body;  // JSON text: json_body(record)
  std::optional<std::chrono::milliseconds> timeout;
  framework::App app;
};

template <class B>
std::string json_body(const B& body) {
  return json::encode(body);
}

// The body record of the list calls: {"allData": ..., "list": [...]}.
struct ListRequest {
  bool allData = false;
  std::vector<std::string> list;
};
BOOST_DESCRIBE_STRUCT(ListRequest, (), (allData, list))

inline constexpr int DEFAULT_REQUEST_TIMEOUT_SECS = 10;
// The application's time-out of a request that sets none (DEFAULT_REQUEST_TIMEOUT_SECS until set);
// tests shorten it.
std::chrono::milliseconds default_request_timeout(const framework::App& app);
void set_default_request_timeout(const framework::App& app, std::chrono::milliseconds timeout);

// The 200 body of the call, or its error value. The typed form below decodes it.
asio::awaitable<Result<std::string, ApiError>> send_api_request_body(ApiRequest request);

// T is a described record, or boost::json::value for answers handed to the page as they are.
template <class T>
asio::awaitable<Result<T, ApiError>> send_api_request(ApiRequest request) {
  auto body = co_await send_api_request_body(std::move(request));
  if (!body) co_return fail(std::move(body).error());
  auto decoded = json::decode<T>(*body);
  if (!decoded) co_return fail(deserialization_error(decoded.error().message));
  co_return std::move(*decoded);
}

// The body text of whatever answer comes (error statuses included); only transport failures fail.
asio::awaitable<Result<std::string, ApiError>> send_plain_request(ApiRequest request);

}  // namespace kovraplus::api
