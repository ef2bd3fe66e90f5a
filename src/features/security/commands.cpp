// The feature's table: REST rows for the calls the REST kit answers, and the bodies of the PIN check
// (its answer's signature decides), the password-reset calls of the older request path and the
// device registration retry, which goes out before anyone is signed in.
#include "features/security/commands.h"

#include <array>

#include "api/direct.h"
#include "api/fetcher.h"
#include "api/headers.h"
#include "api/response.h"
#include "auth/app_token.h"
#include "auth/login.h"
#include "auth/login_records.h"
#include "auth/records.h"
#include "auth/services.h"
#include "command/answer_json.h"
#include "command/api_answer.h"
#include "command/rest_row.h"
#include "context/app_context.h"
#include "context/deployment.h"
#include "features/security/endpoints.h"
#include "features/security/pin_check.h"
#include "log/log.h"
#include "platform/device_info.h"
#include "platform/machine_id.h"
#include "store/session_cache.h"

namespace kovraplus::security {

namespace {

using command::Answer;
using command::Arg;
using command::ArgInfo;
using command::Ctx;
using std::string;

constexpr ArgInfo PIN_ARGS[] = {{.key = "username"}, {.key = "pin"}};

// The answer is passed on only when its signature verifies against the key of this application's
// login, over a text that holds this session's access token.
asio::awaitable<Answer> validate_pin(Ctx& ctx, string username, string pin) {
  framework::App app = ctx.app();
  const std::array<rest::Value, 2> values{rest::value_of(username), rest::value_of(pin)};
  const std::span<const ArgInfo> args(PIN_ARGS);
  const std::span<const rest::Value> given(values);
  auto body = co_await rest::send(app, VALIDATE_PIN, args, given);
  if (!body) co_return api::error_answer(body.error());
  auto answer = json::decode<ValidatePinResponse>(*body);
  if (!answer) co_return api::error_answer(api::deserialization_error(answer.error().message));

  const SignedFields fields = signed_fields(answer->data);
  const api::AccessTokens tokens = co_await api::get_access_tokens(app, true);
  const std::string text = signed_text(tokens.user_token.value_or(std::string()), fields.message,
                                       context::deployment(app)->pin_check_hidden_positions);
  if (auto fault = signature_fault(auth::token_variable(app), text, fields.signature)) {
    co_return api::error_answer(api::ApiError{.message = std::move(*fault)});
  }
  co_return command::json_answer(*answer);
}

// One call of the password-reset service on the older request path: the body record as JSON, the
// success record S or the service's ErrorResponse.
template <class S, class B>
asio::awaitable<Answer> password_reset_call(framework::App app, api::http::Method method, std::string_view path,
                                            const B& body) {
  auto url = api::parse_api_url(app, ApiService::AccountDetailV2, path);
  if (!url) co_return command::json_error(api::fetcher_failure(url.error().message));
  api::Fetcher bare = api::fetcher_request(app);
  api::Fetcher fetcher = co_await api::with_authorization(std::move(bare));
  std::string address = std::move(*url);
  std::string text = json::encode(body);
  auto answer = co_await api::fetcher_send<S>(fetcher, method, std::move(address), std::move(text));
  if (!answer) co_return command::json_error(answer.error());
  co_return command::json_answer(*answer);
}

asio::awaitable<Answer> send_otp(Ctx& ctx, string user_id) {
  framework::App app = ctx.app();
  SendOtpRequest body{.userid = std::move(user_id)};
  co_return co_await password_reset_call<api::SuccessResponse>(app, Method::post,
                                                               "account/password/reset/otp-send/with-data", body);
}

asio::awaitable<Answer> reset_password_forgot(Ctx& ctx, string otpcode, string userid, string password) {
  framework::App app = ctx.app();
  ResetPasswordRequest body{.otp = std::move(otpcode), .password = std::move(password), .userid = std::move(userid)};
  co_return co_await password_reset_call<PinTextResponse>(app, Method::put, "account/password/reset", body);
}

spdlog::logger& authentication_log() {
  return log::get("kovraplus::command::authentication");
}

// Asks the back end to send this device's verification request again; the verdict comes later as
// a push message. Every failure is a plain text for the page.
asio::awaitable<Answer> retry_register_device(Ctx& ctx, string username) {
  framework::App app = ctx.app();
  auto token = co_await store::get_app_access_token(app);
  if (!token) co_return Answer::error(token.error().message);
  auto url = api::parse_api_url(app, ApiService::AccountAuthV4B, "auth/devices/register/retry");
  if (!url) co_return Answer::error(url.error().message);
  // As at login: without a push registration the request goes with an empty token.
  std::string firebase_id;
  if (auto register_push = auth::session_services(app).register_push) {
    auto fcm_token = co_await register_push(app);
    if (fcm_token) {
      firebase_id = std::move(*fcm_token);
    } else {
      authentication_log().error("Failed register fcm");
    }
  }
  authentication_log().debug("Retry register device URL: {}", *url);
  auto authorization = api::build_authorization_header("Bearer " + *token);
  if (!authorization) co_return Answer::error(authorization.error().message);

  auto machine = platform::read_machine_guid();
  RetryRegisterDeviceRequest body{.username = std::move(username),
                                  .deviceId = machine ? *machine : std::string(),
                                  .appVersion = std::string(context::VERSION),
                                  .firebaseId = std::move(firebase_id),
                                  .deviceSeries = platform::device_info_or_unknown().series,
                                  .deviceType = "DESKTOP"};
  api::HeaderMap own;
  own.insert("accept", "application/json");
  own.insert("content-type", "application/json");
  own.insert("authorization", std::move(*authorization));
  // No answer time is set for this call; the login's bound keeps a silent server from holding the
  // verification dialog.
  api::DirectRequest request{.method = api::http::Method::post,
                             .url = std::move(*url),
                             .headers = std::move(own),
                             .body = json::encode(body),
                             .timeout = std::chrono::seconds(auth::LOGIN_REQUEST_TIMEOUT_SECS)};
  api::GatewayPeer gateway{app};
  auto answer = co_await api::send_direct(std::move(gateway), std::move(request));
  if (!answer && answer.error().client_failed) {
    co_return Answer::error("Failed to create HTTP client: " + answer.error().transport.text);
  }
  if (!answer) co_return Answer::error("Error making request");
  if (answer->status < 200 || answer->status >= 300) {
    co_return Answer::error("Request failed with status: " + auth::status_line_text(answer->status));
  }
  if (answer->body_error) co_return Answer::error("[LOGIN] Error parsing JSON response: " + answer->body_error->text);
  auto record = json::decode<auth::LoginResponseFailure>(answer->body);
  if (!record) co_return Answer::error("[LOGIN] Error parsing JSON response: " + record.error().message);
  authentication_log().info("Error need verification: {}", json::encode(*record));
  record->status = 202;
  co_return command::json_answer(*record);
}

constexpr auto TABLE = command::table({
    ASYNC("validate_pin", validate_pin, Arg<string>{"username"}, Arg<string>{"pin"}),
    REST("change_pin", CHANGE_PIN, Arg<string>{"oldPin"}, Arg<string>{"newPin"}),
    REST("reset_pin_request", RESET_PIN_REQUEST),
    REST("reset_pin_verification", RESET_PIN_VERIFICATION, Arg<string>{"otp"}),
    REST("reset_pin_set_new_pin", RESET_PIN_SET_NEW_PIN, Arg<string>{"pin"}),
    REST("change_password", CHANGE_PASSWORD, Arg<string>{"oldPassword"}, Arg<string>{"newPassword"}),
    ASYNC("send_otp", send_otp, Arg<string>{"user_id"}),
    ASYNC("reset_password_forgot", reset_password_forgot, Arg<string>{"otpcode"}, Arg<string>{"userid"},
          Arg<string>{"password"}),
    REST("get_my_devices", GET_MY_DEVICES),
    ASYNC("retry_register_device", retry_register_device, Arg<string>{"username"}),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::security
