// Requests sent past the REST sender, each over a client of its own: the authentication calls
// (built-in certificates and public roots, the gateway's device headers and pins added to the
// call's own) and the updater's (the system's roots or the updater's file, the call's headers only).
//
//   api::HeaderMap own;
//   own.insert("authorization", std::move(*authorization));
//   api::GatewayPeer gateway{app};
//   api::DirectRequest request{
//       .method = api::http::Method::post, .url = *url, .headers = std::move(own), .timeout = limit};
//   auto answer = co_await api::send_direct(std::move(gateway), std::move(request));
//
// Arguments go in as named locals (GCC 12 destroys a temporary argument of a co_awaited call twice).
// Threads: any coroutine.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "api/headers.h"
#include "api/http.h"
#include "common/result.h"
#include "framework/app.h"

namespace kovraplus::api {

// The authentication gateway: pinned and public roots, HTTPS only, the header set of
// default_api_headers over the call's own.
struct GatewayPeer {
  framework::App app;
};

// The update server: the system's roots (or roots_file), HTTPS only, the answer capped at max_body.
struct UpdatePeer {
  std::string roots_file;
  std::chrono::milliseconds connect_timeout{};
  std::size_t max_body = 0;
};

using DirectPeer = std::variant<GatewayPeer, UpdatePeer>;

struct DirectRequest {
  http::Method method = http::Method::get;
  std::string url;
  HeaderMap headers;  // the call's own
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{};
  std::function<bool(const http::Response& head)> on_head;
  std::function<void(std::size_t length)> on_body_chunk;
};

struct DirectError {
  bool client_failed = false;  // no client could be built: nothing was sent
  http::TransportError transport;
};

asio::awaitable<Result<http::Response, DirectError>> send_direct(DirectPeer peer, DirectRequest request);

}  // namespace kovraplus::api
