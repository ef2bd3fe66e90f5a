#include "api/fetcher.h"

#include "api/client.h"
#include "api/response.h"
#include "api/session_hooks.h"
#include "json/json.h"
#include "platform/device_info.h"
#include "store/session_cache.h"

namespace kovraplus::api {

namespace {

// The path sets no time-out of its own; this bound keeps a silent server from holding the
// password screens forever.
constexpr std::chrono::seconds FETCHER_TIMEOUT{60};

}  // namespace

ErrorResponse fetcher_failure(std::string text) {
  return ErrorResponse{.status = 500, .message = std::move(text), .data = std::nullopt, .error = true};
}

ErrorResponse fetcher_undecodable(std::string_view reader_message) {
  return fetcher_failure(std::string(DECODING_BODY_TEXT) + ": " + std::string(reader_message));
}

Fetcher fetcher_request(framework::App app) {
  http::Client client = default_http_client(*context::deployment(app));
  Fetcher f{.headers = {}, .app = std::move(app), .client = std::move(client)};
  f.headers.insert("user-agent", api_user_agent(platform::device_info_or_unknown().series));
  f.headers.insert("accept", "application/json");
  f.headers.insert("content-type", "application/json");
  return f;
}

asio::awaitable<Fetcher> with_authorization(Fetcher fetcher) {
  auto token = co_await store::get_app_access_token(fetcher.app);
  // The password screens come before any sign-in: when the start could not fetch a token (no
  // network then), the first call fetches one rather than going out with none.
  if (!token || token->empty()) {
    if (co_await fetch_app_access_token(fetcher.app)) token = co_await store::get_app_access_token(fetcher.app);
  }
  fetcher.headers.insert("authorization", "Bearer " + (token ? *token : std::string()));
  co_return fetcher;
}

asio::awaitable<Result<FetcherAnswer, ErrorResponse>> fetcher_exchange(const Fetcher& fetcher, http::Method method,
                                                                       std::string url, std::string body) {
  http::Request request{.method = method,
                        .url = std::move(url),
                        .headers = http::Headers(fetcher.headers.entries().begin(), fetcher.headers.entries().end()),
                        .body = std::move(body),
                        .timeout = FETCHER_TIMEOUT};
  auto answer = co_await http::send(fetcher.client, std::move(request));
  if (!answer) co_return fail(fetcher_failure(answer.error().text));
  if (answer->body_error) co_return fail(fetcher_undecodable(answer->body_error->text));
  co_return FetcherAnswer{.status = answer->status, .body = std::move(answer->body)};
}

}  // namespace kovraplus::api
