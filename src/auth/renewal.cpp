/*
 * Trades the user's refresh token for a new pair over HTTP and puts that pair into effect.
 * revalidate_session drives the work: it closes the stall gate, reads the refresh token and the
 * application token from the store, calls renew_user_tokens for the exchange and hands the result
 * to update_user_tokens_in_db. The exchange itself touches no stored state, so a refused or failed
 * request leaves the old pair in place. Errors travel back as text in Result, and the first one
 * ends the renewal.
 */
#include "auth/renewal.h"

#include <boost/describe/class.hpp>
#include <chrono>

#include "api/client.h"
#include "api/direct.h"
#include "api/environment.h"
#include "api/headers.h"
#include "api/http.h"
#include "api/stall_gate.h"
#include "api/text_decode.h"
#include "auth/auth_log.h"
#include "auth/records.h"
#include "auth/storage_crypto.h"
#include "json/json.h"
#include "log/log.h"
#include "store/database.h"
#include "store/session_cache.h"

namespace kovraplus::auth {

// The application token authorizes the call in the header, while the user's refresh token travels
// in the JSON body. Every failure, from building the URL to decoding the answer, becomes an error
// text.
asio::awaitable<Result<UserTokens>> renew_user_tokens(const framework::App& app, std::string app_token,
                                                      std::string refresh_token) {
  auto url = api::build_auth_url(app, "/kp-account-auth/v4/auth/refresh");
  if (!url) co_return fail(url.error());
  auto authorization = api::build_authorization_header("Bearer " + app_token);
  if (!authorization) co_return fail(authorization.error());
  api::HeaderMap own;
  own.insert("authorization", std::move(*authorization));
  own.insert("content-type", "application/json");
  api::GatewayPeer gateway{app};
  api::DirectRequest request{.method = api::http::Method::post,
                             .url = std::move(*url),
                             .headers = std::move(own),
                             .body = json::encode(RenewTokenRequest{std::move(refresh_token)}),
                             .timeout = std::chrono::seconds(REFRESH_REQUEST_TIMEOUT_SECS)};
  auto answer = co_await api::send_direct(std::move(gateway), std::move(request));
  // A client that could not be set up is reported with its cause; other transport failures get the
  // fixed text below.
  if (!answer && answer.error().client_failed) {
    co_return fail("Failed to create HTTP client: " + answer.error().transport.text);
  }
  if (!answer) co_return fail("Error making request");
  // Only 200 counts as success: a 201 or 204 would be decoded as a RenewTokenErrorResponse further
  // down.
  if (answer->status == 200) {
    if (answer->body_error) co_return fail("Error parsing JSON response: " + answer->body_error->text);
    auto decoded = json::decode<RenewTokenResponse>(answer->body);
    if (!decoded) co_return fail("Error parsing JSON response: " + decoded.error().message);
    co_return UserTokens{std::move(decoded->data.access_token), std::move(decoded->data.refresh_token)};
  }
  if (answer->body_error) co_return fail("Error parsing JSON error response: " + answer->body_error->text);
  auto refused = json::decode<RenewTokenErrorResponse>(answer->body);
  if (!refused) co_return fail("Error parsing JSON error response: " + refused.error().message);
  // The status in this text is the one inside the JSON body, not the HTTP status of the answer.
  co_return fail("Error renewing tokens. Status code: " + std::to_string(refused->status) +
                 ", Message: " + refused->message);
}

asio::awaitable<Result<>> update_user_tokens_in_db(const framework::App& app, std::string access_token,
                                                   std::string refresh_token) {
  // Opened before anything changes, so without a database the cache keeps the old pair too.
  auto pool = co_await store::open_database_pool(app);
  if (!pool) co_return fail(pool.error());
  // The sealed forms and the event payload are made first because both plain strings are moved
  // into the cache below.
  std::string sealed_access = encrypt_for_storage(access_token);
  std::string sealed_refresh = encrypt_for_storage(refresh_token);
  std::string event_payload = json::encode(access_token);
  (void)co_await store::set_user_access_token(app, std::move(access_token));
  (void)co_await store::set_user_refresh_token(app, std::move(refresh_token));
  std::vector<store::Value> params{std::string("user_access_token"), std::move(sealed_access),
                                   std::string("user_refresh_token"), std::move(sealed_refresh)};
  auto written =
      co_await pool->execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2), ($3, $4);", std::move(params));
  // The cache already holds the new pair at this point; only the rows and the event are missing
  // when the write fails.
  if (!written) co_return fail("Error inserting into database: " + written.error().message);
  framework::App handle = app;
  handle.emit("update_user_tokens_in_db", std::move(event_payload));
  co_return Result<>{};
}

asio::awaitable<Result<>> revalidate_session(framework::App app) {
  // Held in a local, so the gate stays closed across every co_await below until the coroutine
  // returns. The refresh token is read only after closing.
  api::StallGateClosed gate = co_await api::close_stall_gate(app);
  auto refresh = co_await store::get_user_refresh_token(app);
  if (!refresh) co_return fail(refresh.error());
  auto app_token = co_await store::get_app_access_token(app);
  auth_log().info("Revalidating Session Token");
  if (auto session = co_await store::read_session(app)) {
    // The age serves the debug line alone. A negative one, as after the clock was set back, is
    // logged as 60.
    auto age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() -
                                                                session->last_updated_user_access_token);
    auth_log().debug("Last update user token is {} second ago", age.count() < 0 ? 60 : age.count());
  }
  // Without an application token the request still goes out, with nothing after "Bearer ", and the
  // server's answer decides.
  std::string bearer = app_token ? *app_token : std::string();
  auto renewed = co_await renew_user_tokens(app, std::move(bearer), std::move(*refresh));
  if (!renewed) co_return fail(renewed.error());
  // An empty access token in a successful answer is not stored, so it cannot replace the current
  // one.
  if (!renewed->access_token.empty()) {
    auth_log().info("Saving new tokens to local storage");
    auto stored = co_await update_user_tokens_in_db(app, std::move(renewed->access_token),
                                                    std::move(renewed->refresh_token));
    if (!stored) co_return fail(stored.error());
  }
  auth_log().info("Got new access token and refresh token!");
  co_return Result<>{};
}

}  // namespace kovraplus::auth
