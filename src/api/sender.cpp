/*
 * Carries a REST call from its ApiRequest to body text or an error. The main path waits at the
 * stall gate, builds a client and runs attempt, a second time when handle_api_response asks for a
 * resend. The plain path shares the gate, URL and header steps but skips handle_api_response, so
 * there a 401 neither renews the session nor signs out. The default time-out is kept per
 * application and read when a call is made.
 */
#include "api/sender.h"

#include <atomic>

#include "api/stall_gate.h"
#include "api/text_decode.h"
#include "framework/app_state.h"

namespace kovraplus::api {

namespace {

// Starts at 10 * 1000 = 10000 ms. Atomic, because a call may read it while another thread stores a
// new value.
struct DefaultTimeout {
  std::atomic<std::int64_t> ms{DEFAULT_REQUEST_TIMEOUT_SECS * 1000};
};

http::Headers wire_headers(const HeaderMap& set) {
  return http::Headers(set.entries().begin(), set.entries().end());
}

// One try of the call: its header set built (the tokens read now), the body and Content-Length
// put to it, sent, and the answer read. The first try and the resend after a renewal both go
// through here, so they differ only in the tokens the build reads.
asio::awaitable<ResponseOutcome> attempt(const http::Client& client, const ApiRequest& request,
                                         const http::Body& body, const std::string& url) {
  HeaderMap set = co_await gateway_request_headers(request.app, request.user_token, request.own_headers);
  http::Request out{.method = request.method, .url = url};
  if (body) {
    // A content type already in the set stays; JSON is the fallback.
    if (!set.contains("content-type")) set.insert("content-type", "application/json");
    set.insert("content-length", std::to_string(body->size()));
    // Assigned, not moved, as a resend needs the same body again.
    out.body = body;
  } else {
    set.insert("content-length", "0");
  }
  out.headers = wire_headers(set);
  auto answer = co_await http::send(client, std::move(out));
  // A transport failure is an error outcome, not a Resend, so the call is not tried again.
  if (!answer) co_return transport_error_to_api_error(answer.error());
  co_return co_await handle_api_response(request.app, std::move(*answer));
}

}  // namespace

std::chrono::milliseconds default_request_timeout(const framework::App& app) {
  return std::chrono::milliseconds(framework::shared_state<DefaultTimeout>(app)->ms.load());
}

void set_default_request_timeout(const framework::App& app, std::chrono::milliseconds timeout) {
  framework::shared_state<DefaultTimeout>(app)->ms.store(timeout.count());
}

asio::awaitable<Result<std::string, ApiError>> send_api_request_body(ApiRequest request) {
  std::string url = build_api_url(request.app, request.service, request.path);
  // Comes before the headers are built, so that a call held here during a renewal reads the tokens
  // afterwards.
  co_await wait_at_stall_gate(request.app, url);
  QueryMap query = build_query_map(request.query);
  auto client = build_rest_client(request.app, request.timeout ? *request.timeout : default_request_timeout(request.app));
  if (!client) co_return fail(transport_error_to_api_error(client.error()));
  std::string full_url = append_query(url, query);

  // Takes the text out of request, which attempt also receives; from here on the body is read from
  // this object.
  const http::Body body(std::move(request.body));
  ResponseOutcome outcome = co_await attempt(*client, request, body, full_url);
  // At most one resend, with the same client, URL and body and no second wait at the gate. A
  // Resend from the second try matches neither type below and ends in the last error.
  if (std::holds_alternative<Resend>(outcome)) outcome = co_await attempt(*client, request, body, full_url);
  if (auto* body = std::get_if<std::string>(&outcome)) co_return std::move(*body);
  if (auto* error = std::get_if<ApiError>(&outcome)) co_return fail(std::move(*error));
  co_return fail(ApiError{.message = "Authentication failed after retry"});
}

asio::awaitable<Result<std::string, ApiError>> send_plain_request(ApiRequest request) {
  std::string url = build_api_url(request.app, request.service, request.path);
  co_await wait_at_stall_gate(request.app, url);
  auto client = build_rest_client(request.app, std::nullopt);
  if (!client) co_return fail(transport_error_to_api_error(client.error()));
  HeaderMap set = co_await gateway_request_headers(request.app, request.user_token, request.own_headers);
  // Neither request.body nor request.timeout is read here; the limit is the application's default,
  // set on the request while the client is built without one.
  http::Request out{.method = request.method,
                    .url = append_query(url, build_query_map(request.query)),
                    .headers = wire_headers(set),
                    .timeout = default_request_timeout(request.app)};
  auto answer = co_await http::send(*client, std::move(out));
  if (!answer) co_return fail(transport_error_to_api_error(answer.error()));
  // A body that broke off fails whatever its status; past this line the text of a 404 or 500 is
  // returned just like that of a 200.
  if (answer->body_error) co_return fail(transport_error_to_api_error(*answer->body_error));
  co_return decode_body_text(answer->body, answer->header("content-type"));
}

}  // namespace kovraplus::api
