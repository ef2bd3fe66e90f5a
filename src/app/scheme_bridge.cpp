/*
 * Answers the page's requests to two custom schemes by forwarding them over HTTP. Each request
 * passes an origin check, gets its target from the deployment and the current API environment, and
 * continues as a coroutine on the runtime, so the caller does not wait for the network. The
 * responder travels with the request and is answered once on each path: refusal, proxy failure or
 * success. The HTTP client is shared application state, built on first use.
 */
#include "app/scheme_bridge.h"

#include <memory>
#include <mutex>

#include "api/client.h"
#include "api/environment.h"
#include "api/proxy.h"
#include "framework/app_state.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace kovraplus::app {

namespace {

// One client for both schemes, so connections to the sites are reused (copies share them).
struct ProxyClient {
  // Guards the client below, which must not be read until call_once has returned.
  std::once_flag built;
  api::http::Client client;
};

api::http::Client proxy_client(const framework::App& app) {
  auto held = framework::shared_state<ProxyClient>(app);
  // Concurrent first requests wait here until one of them has built the client. The setting is
  // changed inside the same call, so the shared client is not modified afterwards. If building
  // throws, the flag stays unset and the next request tries again.
  std::call_once(held->built, [&] {
    held->client = api::default_http_client(*context::deployment(app));
    held->client.settings.decode_content = true;
  });
  return held->client;
}

// Only pages of our own origin may reach the sites through the core.
bool from_our_page(const framework::SchemeRequest& request) {
  // The slash in the prefix matters: without it, a host that merely starts with localhost, such as
  // localhostx, would pass. The bare origin has no slash and is therefore compared in full.
  return request.page_uri.starts_with("app://localhost/") || request.page_uri == "app://localhost";
}

// Everything is taken by value because the coroutine outlives the call to serve; reference
// parameters would dangle after its first suspension.
asio::awaitable<void> proxy_request(framework::App app, framework::SchemeRequest request,
                                    framework::SchemeResponder responder, std::string origin, bool flag) {
  api::ProxyRequest proxied{.method = std::move(request.method),
                            .uri = std::move(request.uri),
                            .headers = std::move(request.headers),
                            .body = std::move(request.body)};
  api::http::Client client = proxy_client(app);
  auto answer = co_await api::api_proxy_handler(app, std::move(proxied), client, std::move(origin), flag);
  if (!answer) {
    responder.respond(framework::SchemeResponse{
        .status = 500, .mime = "text/plain", .headers = {{"Content-Type", "text/plain"}}, .body = answer.error().message});
    co_return;
  }
  // The binary type stands when the answer carries no content-type header.
  framework::SchemeResponse response{.status = answer->status, .mime = "application/octet-stream"};
  for (auto& [name, value] : answer->headers) {
    // The comparison is exact and expects a lowercase name. The value is copied into mime before
    // the next line moves it into the header list; in the opposite order mime would get a
    // moved-from string.
    if (name == "content-type") response.mime = value;
    response.headers.emplace_back(std::move(name), std::move(value));
  }
  response.body = std::move(answer->body);
  responder.respond(std::move(response));
}

void serve(std::string_view scheme, framework::App& app, framework::SchemeRequest request,
           framework::SchemeResponder responder) {
  if (!from_our_page(request)) {
    log::get("kovraplus::app").debug("{} request from outside our pages refused", scheme);
    responder.respond(framework::SchemeResponse{.status = 403, .mime = "text/plain", .body = "forbidden"});
    return;
  }
  // Read for each request, so a change of environment applies from the next request on, while
  // those already spawned keep their origin.
  std::int32_t environment = api::read_api_environment(app);
  std::string origin = api::proxy_origin(*context::deployment(app), scheme, environment);
  // The flag is false for environment 0 and true for any other number, so 1 and 2 are treated
  // alike here.
  runtime::spawn(proxy_request(app, std::move(request), std::move(responder), std::move(origin), environment != 0));
}

}  // namespace

void serve_ipo_scheme(framework::App& app, framework::SchemeRequest request, framework::SchemeResponder responder) {
  serve("ipo", app, std::move(request), std::move(responder));
}

void serve_tradingview_scheme(framework::App& app, framework::SchemeRequest request,
                              framework::SchemeResponder responder) {
  serve("tradingview", app, std::move(request), std::move(responder));
}

// These names must match the strings the two handlers pass to serve, since that string, not the
// registered name, selects the origin.
void register_proxy_schemes(framework::Builder& builder) {
  builder.register_async_uri_scheme("ipo", serve_ipo_scheme);
  builder.register_async_uri_scheme("tradingview", serve_tradingview_scheme);
}

}  // namespace kovraplus::app
