/*
 * Signs a user in: it obtains an application token, posts the credentials with it as bearer and
 * turns the answer into the record the page gets. A status other than 200 ends the login without
 * touching the stored user tokens. After a 200 the order matters: the user tokens and their
 * lifetime are saved first, then the session rows and the PIN-check key, and only then do the
 * refresh loops start, since they read the saved session. Stock data and the NATS connection come
 * last. Optional work hangs on hooks in SessionServices, each tested before it is called.
 */
#include "auth/login.h"

#include "api/client.h"
#include "api/direct.h"
#include "api/environment.h"
#include "api/headers.h"
#include "api/http.h"
#include "auth/app_token.h"
#include "auth/auth_log.h"
#include "auth/refresh_loops.h"
#include "auth/renewal.h"
#include "auth/services.h"
#include "auth/storage_crypto.h"
#include "context/app_context.h"
#include "context/deployment.h"
#include "json/json.h"
#include "log/log.h"
#include "platform/device_info.h"
#include "platform/machine_id.h"
#include "store/database.h"
#include "store/session_cache.h"

namespace kovraplus::auth {

namespace {

LoginError server_error(std::int64_t status, std::string message) {
  return LoginError{.status = status, .message = std::move(message), .data = std::nullopt, .error = true};
}

// Replacing an existing row relies on name being unique in the table. Content is written as given,
// so the caller encrypts it beforehand where that is wanted.
asio::awaitable<Result<>> write_row(const store::Pool& pool, const char* name, const std::string& content) {
  std::vector<store::Value> params{std::string(name), content};
  auto written = co_await pool.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", std::move(params));
  if (!written) co_return fail("Error inserting into database: " + written.error().message);
  co_return Result<>{};
}

// A failure record of the body; `status` replaces the body's own unless absent. An unreadable body
// fails with `unreadable`, or with the reader's description when that is null.
Result<LoginOutcome> failure_record(const api::http::Response& answer, const char* unreadable, const char* log_text,
                                    std::optional<std::int64_t> status) {
  if (answer.body_error) {
    return fail(unreadable ? std::string(unreadable) : "[LOGIN] Error parsing JSON response: " + answer.body_error->text);
  }
  auto decoded = json::decode<LoginResponseFailure>(answer.body);
  if (!decoded) {
    return fail(unreadable ? std::string(unreadable) : "[LOGIN] Error parsing JSON response: " + decoded.error().message);
  }
  // An empty log_text still logs the record, without a prefix; only null turns the line off.
  if (log_text) auth_log().debug("{}{}", log_text, json::encode(*decoded));
  if (status) decoded->status = *status;
  return LoginOutcome(std::move(*decoded));
}

}  // namespace

asio::awaitable<Result<LoginOutcome>> login_user(framework::App app, std::string username, std::string password) {
  AppTokenOutcome app_token = co_await fetch_app_access_token(app);
  std::string token;
  // A refused application token does not end the login: the code goes on with an empty token. Only
  // the error-text outcome returns here.
  if (auto* got = std::get_if<AppTokenResponse>(&app_token)) {
    token = got->access_token;
  } else if (auto* refused = std::get_if<AppTokenFailure>(&app_token)) {
    auth_log().error("error fetching app access token {}", refused->message);
  } else {
    co_return fail(std::get<std::string>(app_token));
  }

  auto url = api::parse_api_url(app, api::ApiService::AccountAuthV4B, "auth/login");
  if (!url) co_return fail(url.error());
  SessionServices services = session_services(app);
  std::string firebase_id;
  if (services.register_push) {
    // Without a registration the login goes on; the listener started afterwards tries again.
    auto token = co_await services.register_push(app);
    if (token) {
      firebase_id = std::move(*token);
    } else {
      auth_log().error("Failed register fcm");
    }
  }
  auth_log().debug("Login URL: {}", *url);

  api::HeaderMap own;
  own.insert("accept", "application/json");
  own.insert("content-type", "application/json");
  auto authorization = api::build_authorization_header("Bearer " + token);
  if (!authorization) co_return fail(authorization.error());
  own.insert("authorization", std::move(*authorization));

  // A machine id that cannot be read is sent as an empty deviceId rather than ending the login.
  auto machine = platform::read_machine_guid();
  LoginRequest body{.username = username,
                    .password = std::move(password),
                    .deviceId = machine ? *machine : std::string(),
                    .appVersion = std::string(context::VERSION),
                    .firebaseId = std::move(firebase_id),
                    .deviceSeries = platform::device_info_or_unknown().series};

  api::DirectRequest request{.method = api::http::Method::post,
                             .url = std::move(*url),
                             .headers = std::move(own),
                             .body = json::encode(body),
                             .timeout = std::chrono::seconds(LOGIN_REQUEST_TIMEOUT_SECS)};
  body.password.clear();
  api::GatewayPeer gateway{app};
  auto answer = co_await api::send_direct(std::move(gateway), std::move(request));
  if (!answer && answer.error().client_failed) {
    co_return fail("Failed to create HTTP client: " + answer.error().transport.text);
  }
  if (!answer) co_return fail("Error making request");

  // Opened before the status is judged, so without a database the page gets an error text even for
  // a refusal.
  auto pool = co_await store::open_database_pool(app);
  if (!pool) co_return fail(pool.error());

  auth_log().info("Trying to cleaning nats connection on login!");
  // Called before the status is judged, so it runs ahead of a refusal as well as a success.
  if (services.disconnect_nats) co_await services.disconnect_nats(app);

  // Only 200 leaves the switch; the other branches return. For example, a 404 becomes a LoginError
  // with status 404 and "Server Error", while a 500 is reported with status -1 and its body is not
  // read.
  switch (answer->status) {
    case 200:
      break;
    case 202: {
      // Kept in a variable so that the listener is started even when the body could not be
      // decoded.
      auto outcome = failure_record(*answer, nullptr, "Error need verification: ", 202);
      // The device's verdict arrives as a push message while the user confirms it.
      if (services.start_push_listener) services.start_push_listener(app);
      co_return outcome;
    }
    case 303:
      // No status is passed, so the page sees whichever number the body itself carries.
      co_return failure_record(*answer, "See Other", "Error See Other: ", std::nullopt);
    case 400:
      co_return failure_record(*answer, "Bad Request", "Error Bad Request: ", 400);
    case 401:
      co_return failure_record(*answer, "Unauthorized", "Error Unauthorized: ", 401);
    case 429:
      co_return failure_record(*answer, "Too Many Request", "", 429);
    case 500:
      co_return LoginOutcome(server_error(-1, "Internal Server Error"));
    case 503:
      co_return failure_record(*answer, "Service Unavailable", "Error forcing update: ", 503);
    default:
      co_return LoginOutcome(server_error(answer->status, "Server Error"));
  }

  if (answer->body_error) co_return fail("[LOGIN] Error parsing JSON response: " + answer->body_error->text);
  auto ok = json::decode<LoginResponseOk>(answer->body);
  if (!ok) co_return fail("[LOGIN] Error parsing JSON response: " + ok.error().message);
  // Ends before anything of the new session is saved: a user who must change the password gets a
  // failure record with status 0 and an Indonesian text asking for a new one, although the service
  // answered 200.
  if (ok->data.need_chg_pass == 1) {
    co_return LoginOutcome(LoginResponseFailure{.status = 0,
                                                .message = "Silahkan atur ulang password Anda untuk melanjutkan",
                                                .data = std::nullopt,
                                                .error = true});
  }

  // A failure here or in one of the rows below ends the login before the refresh loops start.
  if (auto stored = co_await update_user_tokens_in_db(app, ok->data.access_token, ok->data.refresh_token); !stored) {
    co_return fail(stored.error());
  }
  (void)co_await store::set_user_token_refresh_interval(app, ok->data.expires_in);

  // Encoded before the status is set to 200 at the end, so the row keeps the status of the body.
  std::string auth_session = encrypt_for_storage(json::encode(*ok));
  if (auto r = co_await write_row(*pool, "auth_session", auth_session); !r) {
    co_return fail(r.error());
  }
  if (auto r = co_await write_row(*pool, "username", username); !r) co_return fail(r.error());
  std::string sku_status = std::to_string(ok->data.sku_adv_order_status);
  if (auto r = co_await write_row(*pool, "sku_adv_order_status", sku_status); !r) co_return fail(r.error());
  if (auto r = co_await write_row(*pool, "sku_adv_order_url", ok->data.sku_adv_order_url); !r) {
    co_return fail(r.error());
  }

  // An answer without check_sum stores an empty key, so the key of an earlier login does not stay
  // behind.
  set_token_variable(app, ok->data.check_sum ? decode_base64_string(*ok->data.check_sum,
                                                                   context::deployment(app)->pin_check_hidden_positions)
                                             : std::string());

  // Cancels the loops of an earlier login, so a second sign-in does not leave two pairs running.
  // The stop token passed next is fresh and not kept here; cancel is the one a later login or
  // logout fires.
  runtime::CancellationToken cancel = reset_refresh_cancel_token(app);
  start_token_refresh_loops(app, runtime::CancellationToken(), std::move(cancel));
  auth_log().info("Token refresh loops restarted after login");
  if (services.start_push_listener) services.start_push_listener(app);

  if (services.refresh_all_stock) {
    // A failed stock load turns the outcome into a 422 record whose error and error_description
    // carry the same text. A failed NATS connection below is only logged, and the login still
    // succeeds.
    if (auto reloaded = co_await services.refresh_all_stock(app); !reloaded) {
      std::string text = "Failed checking all_stock: " + reloaded.error().message;
      co_return LoginOutcome(LoginError{.status = 422,
                                        .message = "Failed initialization stocks, please login again!",
                                        .data = LoginErrorData{.error = text, .error_description = text},
                                        .error = true});
    }
  }

  auth_log().info("Trying to connect Nats");
  if (services.connect_nats) {
    if (auto connected = co_await services.connect_nats(app); !connected) {
      auth_log().warn("Failed to connect NATS: {}", connected.error().message);
    }
  }
  ok->status = 200;
  co_return LoginOutcome(std::move(*ok));
}

}  // namespace kovraplus::auth
