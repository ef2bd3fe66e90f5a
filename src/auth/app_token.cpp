/*
 * Fetches the gateway's application token with a client-credentials grant and carries the outcome
 * into the session cache and the session table. fetch_app_access_token picks the credentials for
 * the configured environment, posts the request and sorts the answer. A decoded token is cached
 * and then stored, while a refusal or a missing answer puts an empty token with a 60 s lifetime in
 * its place. Failures to build the URL, the header or the HTTP client come back as text and leave
 * the earlier token alone. The refresh loop reads the cached lifetime to decide when to call
 * again.
 */
#include "auth/app_token.h"

#include <boost/json/parse.hpp>
#include <chrono>

#include "api/client.h"
#include "api/direct.h"
#include "api/environment.h"
#include "api/headers.h"
#include "api/http.h"
#include "api/text_decode.h"
#include "auth/auth_log.h"
#include "auth/storage_crypto.h"
#include "common/base64.h"
#include "context/deployment.h"
#include "json/json.h"
#include "log/log.h"
#include "store/database.h"
#include "store/session_cache.h"

namespace kovraplus::auth {

namespace {

// An environment other than 0, 1 or -1 gives an empty pair rather than an error; the request is
// then still built, with a lone ":" as the text behind its Basic credentials.
context::ClientCredentials credentials_for(const context::Deployment& deployment, std::int32_t environment) {
  switch (environment) {
    case 0:
      return deployment.app_client_credentials.prod;
    case 1:
      return deployment.app_client_credentials.dev;
    case -1:
      return deployment.app_client_credentials.mock;
    default:
      return {};
  }
}

const char* reason_phrase(std::uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

// After a refusal or no answer: an empty token, retried once 60 s have passed.
asio::awaitable<void> reset_cached_token(const framework::App& app) {
  std::string none;
  (void)co_await store::set_app_access_token(app, std::move(none));
  (void)co_await store::set_app_token_refresh_interval(app, FAILED_TOKEN_EXPIRES_IN_SECS);
}

// The lifetime is the one reset_cached_token puts in the cache, so table and cache agree after a
// failure.
AppTokenResponse empty_token() {
  return AppTokenResponse{.access_token = "", .scope = "", .token_type = "", .expires_in = FAILED_TOKEN_EXPIRES_IN_SECS};
}

// The error_code overload reports bad syntax through ec instead of throwing. A body of {"code":7}
// is kept as an object, while plain text such as Unknown Error becomes JSON null.
boost::json::value parse_reason(const std::string& text) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec);
  return ec ? boost::json::value(nullptr) : v;
}

}  // namespace

std::string status_line_text(std::uint16_t status) {
  const char* phrase = reason_phrase(status);
  return std::to_string(status) + " " + (phrase ? phrase : "<unknown status code>");
}

asio::awaitable<Result<>> store_app_token(const store::Pool& pool, const AppTokenResponse& token) {
  // The four values fill $1 to $4 as name, content, name, content, so their order matters. Only
  // the token is encrypted; the lifetime is stored as decimal text.
  std::vector<store::Value> params{std::string("apim_token"), encrypt_for_storage(token.access_token),
                                   std::string("app_expires_in"), std::to_string(token.expires_in)};
  // One statement writes both rows, so a failed write cannot leave a new token beside the lifetime
  // of an old one.
  auto written =
      co_await pool.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2), ($3, $4);", std::move(params));
  if (!written) co_return fail("Error inserting into database: " + written.error().message);
  co_return Result<>{};
}

asio::awaitable<AppTokenOutcome> fetch_app_access_token(framework::App app) {
  auto url =
      api::build_auth_url(app, "/token", std::pair{std::string("grant_type"), std::string("client_credentials")});
  if (!url) co_return url.error().message;
  std::int32_t environment = api::read_api_environment(app);
  context::ClientCredentials pair = credentials_for(*context::deployment(app), environment);
  // A URL containing "apigateway" is replaced by one with the path /token/jwt and no grant_type
  // query parameter; the grant type still travels in the form body below. The match runs over the
  // whole URL text, not just the host.
  if (url->find("apigateway") != std::string::npos) {
    url = api::build_auth_url(app, "/token/jwt");
    if (!url) co_return url.error().message;
  }
  auto authorization = api::build_authorization_header("Basic " + base64_encode(pair.id + ":" + pair.secret));
  if (!authorization) co_return authorization.error().message;
  api::HeaderMap own;
  own.insert("authorization", std::move(*authorization));
  own.insert("content-type", "application/x-www-form-urlencoded");
  api::GatewayPeer gateway{app};
  api::DirectRequest request{.method = api::http::Method::post,
                             .url = std::move(*url),
                             .headers = std::move(own),
                             .body = std::string("grant_type=client_credentials"),
                             .timeout = std::chrono::seconds(APP_TOKEN_REQUEST_TIMEOUT_SECS)};
  auto answer = co_await api::send_direct(std::move(gateway), std::move(request));
  // A client that could not be set up says nothing about the token, so this returns before the
  // resets.
  if (!answer && answer.error().client_failed) co_return "Failed to build HTTP client: " + answer.error().transport.text;

  // The cache is emptied first, so that happens even when the database cannot be opened. Database
  // trouble is only logged here, and the caller gets the same text either way.
  if (!answer) {
    co_await reset_cached_token(app);
    auto pool = co_await store::open_database_pool(app);
    if (!pool) {
      auth_log().error("Error get db pool");
    } else {
      AppTokenResponse reset = empty_token();
      auto stored = co_await store_app_token(*pool, reset);
      if (!stored) auth_log().error("Error resetting token in database: {}", stored.error().message);
    }
    auth_log().error("{}", answer.error().transport.text);
    co_return std::string("Error making request");
  }

  // Opened before the status is looked at: without a database even a 200 ends here, with its token
  // neither cached nor stored.
  auto pool = co_await store::open_database_pool(app);
  if (!pool) co_return pool.error().message;

  if (answer->status == 200) {
    auto session = co_await store::read_session(app);
    if (session) {
      auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() -
                                                                      session->last_updated_api_token);
      auth_log().debug("Last update apim token is {} second ago", elapsed.count() < 0 ? 60 : elapsed.count());
    }
    if (answer->body_error) co_return "Error parsing JSON response: " + answer->body_error->text;
    // Decoded before anything is written, so an unreadable 200 leaves the earlier token in place.
    auto token = json::decode<AppTokenResponse>(answer->body);
    if (!token) co_return "Error parsing JSON response: " + token.error().message;
    (void)co_await store::set_app_access_token(app, token->access_token);
    (void)co_await store::set_app_token_refresh_interval(app, token->expires_in);
    // The cache already holds the new token and its lifetime by now; a failed write still makes
    // the outcome an error text.
    if (auto stored = co_await store_app_token(*pool, *token); !stored) co_return stored.error().message;
    co_return std::move(*token);
  }

  // A body that could not be read is replaced by a text that is not JSON, so the reason becomes
  // null while the status still reaches the caller.
  std::string text = answer->body_error ? std::string("Unknown Error")
                                        : api::decode_body_text(answer->body, answer->header("content-type"));
  boost::json::value reason = parse_reason(text);
  co_await reset_cached_token(app);
  AppTokenResponse reset = empty_token();
  // Unlike in the branch without an answer, a failed write here changes the outcome: the caller
  // gets the database error instead of the refusal.
  if (auto stored = co_await store_app_token(*pool, reset); !stored) co_return stored.error().message;
  co_return AppTokenFailure{.status_code = answer->status, .message = status_line_text(answer->status),
                            .reason = std::move(reason)};
}

}  // namespace kovraplus::auth
