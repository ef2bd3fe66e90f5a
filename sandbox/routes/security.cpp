// Account security: the signed PIN check, PIN change and reset by one-time code, password change
// and reset, the device list and the device registration retry. What a user changes (PIN,
// password, pending codes, the devices seen) lives in the feature's rows of the state; the codes are
// written to the sandbox's log, where a tester reads them.
#include <boost/describe/class.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <ctime>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "common/hidden_positions.h"
#include "features/security/records.h"
#include "json/json.h"
#include "log/log.h"
#include "routes/helpers.h"
#include "routes/push.h"
#include "routes/registry.h"
#include "routes/security.h"

namespace kovraplus::sandbox {
namespace {

// Every demo user's PIN until they change it.
constexpr std::string_view DEMO_PIN = "123456";
// Shared by issue_code, which generates this many digits, and six_digits, which accepts a new PIN
// of exactly this length.
constexpr std::size_t CODE_DIGITS = 6;
// One minute, sent to the client as the countdown of both code-sending answers.
constexpr std::int64_t OTP_RESEND_WAIT_MS = 60000;
// Fifteen seconds, sent as the countdown of the registration retry answer.
constexpr std::int64_t DEVICE_RETRY_WAIT_MS = 15000;

// Keys of a user's rows.
constexpr std::string_view PIN_KEY = "pin";
// Absent until the user changes or resets the password; current_password then falls back to the
// demo user's own.
constexpr std::string_view PASSWORD_KEY = "password";
// The code sent for a PIN reset and not yet verified. It has its own key, so it cannot be spent on
// a password reset.
constexpr std::string_view PIN_OTP_KEY = "pin-otp";
// Holds "1" from a successful pin_otp_verify until pin_set spends it. This row is what links the
// two requests.
constexpr std::string_view PIN_OTP_VERIFIED_KEY = "pin-otp-verified";
// The code sent for a password reset, spent by password_reset in the same request that sets the
// password.
constexpr std::string_view PASSWORD_OTP_KEY = "password-otp";
// Followed by the client's own device id, so "device:abc" is the row of client abc. my_devices
// also uses the prefix to tell device rows from the others.
constexpr std::string_view DEVICE_KEY_PREFIX = "device:";

spdlog::logger& security_log() {
  return log::get("kovraplus::sandbox::security");
}

struct PinRequest {
  std::string username;
  std::string pin;
};
// The described member names are the JSON keys of the body, so renaming a member changes what
// clients have to send.
BOOST_DESCRIBE_STRUCT(PinRequest, (), (username, pin))

struct ChangePinRequest {
  std::string oldPIN;
  std::string newPIN;
};
BOOST_DESCRIBE_STRUCT(ChangePinRequest, (), (oldPIN, newPIN))

struct OtpRequest {
  std::string otp;
};
BOOST_DESCRIBE_STRUCT(OtpRequest, (), (otp))

struct SetPinRequest {
  std::string pin;
};
BOOST_DESCRIBE_STRUCT(SetPinRequest, (), (pin))

struct ChangePasswordRequest {
  std::string oldPassword;
  std::string newPassword;
};
BOOST_DESCRIBE_STRUCT(ChangePasswordRequest, (), (oldPassword, newPassword))

struct SignedPin {
  std::string message;
  std::string altMessage;
};
BOOST_DESCRIBE_STRUCT(SignedPin, (), (message, altMessage))

struct Wait {
  std::int64_t countdown = 0;  // milliseconds before another code may be asked for
};
BOOST_DESCRIBE_STRUCT(Wait, (), (countdown))

struct RetryAnswer {
  // This answer is not an api::Envelope: it has an error flag and no length, so register_retry
  // encodes it directly.
  std::int64_t status = 200;
  std::string message;
  Wait data;
  bool error = false;
};
BOOST_DESCRIBE_STRUCT(RetryAnswer, (), (status, message, data, error))

template <class D>
std::string envelope(std::string message, D data, std::int64_t length = 1) {
  // With the default length of 1 this wraps a single record. Answers without data pass
  // std::nullopt and 0, and must name D themselves because it cannot be deduced from nullopt as an
  // optional string.
  return json::encode(
      api::Envelope<D>{.status = 200, .message = std::move(message), .length = length, .data = std::move(data)});
}

// Works on text rather than a number, so leading zeros count: "000123" passes, while "12345" fails
// on length and "-12345" on its first character.
bool six_digits(std::string_view pin) {
  return pin.size() == CODE_DIGITS && pin.find_first_not_of("0123456789") == std::string_view::npos;
}

// A user without a PIN row gets DEMO_PIN. A store failure is passed on as an error instead, so
// that a read problem is not mistaken for an unchanged PIN.
Result<std::string> current_pin(const FeatureStore& store, const DemoUser& user) {
  auto pin = store.get(user.username, PIN_KEY);
  if (!pin) return fail(pin.error());
  return pin->value_or(std::string(DEMO_PIN));
}

// A fresh code for the user under `key`, written to the log for whoever tests the flow.
Result<std::string> issue_code(FeatureStore& store, const DemoUser& user, std::string_view key, std::string_view use) {
  std::string code = random_digits(CODE_DIGITS);
  // Stored before it is logged, so a code that shows up in the log is one that was saved.
  if (auto put = store.put(user.username, key, code); !put) return fail(put.error());
  security_log().info("OTP for {} ({}): {}", user.username, use, code);
  return code;
}

// True once: a matching code is spent.
Result<bool> spend_code(FeatureStore& store, const DemoUser& user, std::string_view key, std::string_view given) {
  // Three outcomes: an error when the store fails, false when the code is missing or differs, true
  // when it matched and was erased. A wrong guess leaves the row alone, so with "482913" stored,
  // "111111" gives false, "482913" then gives true, and a second "482913" gives false.
  auto code = store.get(user.username, key);
  if (!code) return fail(code.error());
  if (!*code || given.empty() || **code != given) return false;
  // Erased before success is reported. If the erase fails the caller gets an error, not true, so a
  // code that is still in the store never counts as spent.
  if (auto erased = store.erase(user.username, key); !erased) return fail(erased.error());
  return true;
}

// The signed text's parts as the client rebuilds them: the access token, the message's bytes at
// the hidden positions, the message's first segment.
https::Response validate_pin(const SandboxState& state, const FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (!user) return unauthorized();
  auto body = json::decode<PinRequest>(request.body);
  if (!body) return refused(400, "Bad Request");
  auto pin = current_pin(store, *user);
  if (!pin) return store_failure(pin.error());
  // A body naming another user than the signed-in one gets the same answer as a wrong PIN.
  if (body->username != user->username || body->pin != *pin) return refused(400, "PIN salah");
  // Three segments split by bars: random hex, username, Unix time in seconds, as in
  // "9f3c...|demo|1767600000". The hex part cannot contain a bar, so the first bar always ends the
  // random segment.
  const std::string message = random_hex(16) + "|" + user->username + "|" +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                 Clock::now().time_since_epoch()).count());
  const std::string access_token = request.header("accessToken").value_or("");
  // The order of the three parts matters, since the signature covers their concatenation. The
  // picked bytes are taken as Latin-1 and turned into UTF-8 before joining. For the message above
  // the last part is "9f3c...", without the bar.
  const std::string text = access_token + latin1_to_utf8(pick_hidden(message, state.config().hidden_positions)) +
                           message.substr(0, message.find('|'));
  // The client receives the message in clear and the signature over the derived text in
  // altMessage; the derived text itself is not sent.
  return json_answer(200, envelope("PIN valid", SignedPin{.message = message, .altMessage = state.sign_with_key(text)}));
}

// Needs the old PIN, unlike pin_set. For a user who has never changed it, current_pin makes that
// the demo PIN.
https::Response change_pin(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (!user) return unauthorized();
  auto body = json::decode<ChangePinRequest>(request.body);
  if (!body) return refused(400, "Bad Request");
  auto pin = current_pin(store, *user);
  if (!pin) return store_failure(pin.error());
  if (body->oldPIN != *pin) return refused(400, "PIN lama salah");
  // Checked before the write, so a stored PIN has six digits whether it came from here or from
  // pin_set.
  if (!six_digits(body->newPIN)) return refused(400, "PIN harus 6 digit angka");
  if (auto put = store.put(user->username, PIN_KEY, body->newPIN); !put) return store_failure(put.error());
  return json_answer(200, envelope<std::optional<std::string>>("PIN berhasil diubah", std::nullopt, 0));
}

// First of the three steps of a PIN reset: send a code, verify it, set the PIN. Each step is a
// separate request, and the progress between them is kept in the user's rows.
https::Response pin_otp_send(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (!user) return unauthorized();
  if (auto code = issue_code(store, *user, PIN_OTP_KEY, "PIN reset"); !code) return store_failure(code.error());
  return json_answer(200, envelope("OTP terkirim", Wait{.countdown = OTP_RESEND_WAIT_MS}));
}

// Second step: trades the code for the verified mark that pin_set asks for.
https::Response pin_otp_verify(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (!user) return unauthorized();
  auto body = json::decode<OtpRequest>(request.body);
  if (!body) return refused(400, "Bad Request");
  auto spent = spend_code(store, *user, PIN_OTP_KEY, body->otp);
  if (!spent) return store_failure(spent.error());
  if (!*spent) return refused(400, "OTP salah");
  // Written only after the code is spent. If this write fails the code is already gone, and the
  // user has to ask for a new one.
  if (auto put = store.put(user->username, PIN_OTP_VERIFIED_KEY, "1"); !put) return store_failure(put.error());
  return json_answer(200, envelope<std::optional<std::string>>("OTP valid", std::nullopt, 0));
}

// Last step: sets the PIN without the old one, on the strength of the verified mark.
https::Response pin_set(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (!user) return unauthorized();
  auto body = json::decode<SetPinRequest>(request.body);
  if (!body) return refused(400, "Bad Request");
  // Comes before the mark is spent, so a malformed PIN is refused without costing the user the
  // verification and can be corrected and sent again.
  if (!six_digits(body->pin)) return refused(400, "PIN harus 6 digit angka");
  // The mark is handled as a code whose value is "1". Spending it means one verification allows
  // one attempt to store a PIN; another reset starts again from a new code.
  auto verified = spend_code(store, *user, PIN_OTP_VERIFIED_KEY, "1");
  if (!verified) return store_failure(verified.error());
  if (!*verified) return refused(400, "Verifikasi OTP terlebih dahulu");
  if (auto put = store.put(user->username, PIN_KEY, body->pin); !put) return store_failure(put.error());
  return json_answer(200, envelope<std::optional<std::string>>("PIN berhasil diatur", std::nullopt, 0));
}

// The state is not const here because current_password opens the feature store through it.
https::Response change_password(SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (!user) return unauthorized();
  auto body = json::decode<ChangePasswordRequest>(request.body);
  if (!body) return refused(400, "Bad Request");
  // Reads the PASSWORD_KEY row that this handler writes below, so a second change must give the
  // password set by the first one, not the demo user's original.
  auto password = current_password(state, *user);
  if (!password) return store_failure(password.error());
  if (body->oldPassword != *password) return refused(400, "Password lama salah");
  if (body->newPassword.empty()) return refused(400, "Password baru tidak boleh kosong");
  if (auto put = store.put(user->username, PASSWORD_KEY, body->newPassword); !put) return store_failure(put.error());
  return json_answer(200, envelope<std::optional<std::string>>("Password berhasil diubah", std::nullopt, 0));
}

// The customer named by "userid" of a body, who need not be signed in.
const DemoUser* named_user(const SandboxState& state, const boost::json::value& body) {
  // A body that is not an object, a missing or non-string userid, an unknown user and a user
  // without a profile all end as nullptr, which the caller answers with one refusal.
  const auto* object = body.if_object();
  const auto* userid = object ? object->if_contains("userid") : nullptr;
  if (!userid || !userid->is_string()) return nullptr;
  const DemoUser* user = state.find_user(userid->as_string());
  return user && user->profile ? user : nullptr;
}

// Asks for the app's bearer rather than a signed-in user, because someone resetting a password may
// be unable to sign in. The user therefore comes from the body.
https::Response password_otp_send(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::parse(request.body);
  if (!body) return refused(400, "Bad Request");
  const DemoUser* user = named_user(state, *body);
  if (!user) return refused(400, "User tidak ditemukan");
  if (auto code = issue_code(store, *user, PASSWORD_OTP_KEY, "password reset"); !code) return store_failure(code.error());
  return json_answer(200, envelope("OTP terkirim", Wait{.countdown = OTP_RESEND_WAIT_MS}));
}

// Completes the reset in one request: the body carries the user, the code and the new password, so
// no verified mark is kept as in the PIN flow.
https::Response password_reset(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::decode<security::ResetPasswordRequest>(request.body);
  if (!body) return refused(400, "Bad Request");
  const DemoUser* user = state.find_user(body->userid);
  // The same conditions as in named_user, applied to the decoded record, so both steps of the
  // reset accept the same users.
  if (!user || !user->profile) return refused(400, "User tidak ditemukan");
  // Tested before spend_code, so an empty password does not use up the code.
  if (body->password.empty()) return refused(400, "Password baru tidak boleh kosong");
  auto spent = spend_code(store, *user, PASSWORD_OTP_KEY, body->otp);
  if (!spent) return store_failure(spent.error());
  if (!*spent) return refused(400, "OTP salah");
  if (auto put = store.put(user->username, PASSWORD_KEY, body->password); !put) return store_failure(put.error());
  // Unlike the other changes here, the data is the string "OK" with the default length of 1, not
  // null with 0.
  return json_answer(200, envelope<std::string>("Password berhasil diatur", "OK"));
}

// UTC in ISO 8601 form, as in "2026-01-05T08:00:00Z". That is 20 characters and a terminator,
// which fits the buffer of 32. It matches the fixed dates of the demo phone.
std::string now_text() {
  const std::time_t now = Clock::to_time_t(Clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Builds the record for a desktop seen for the first time, approved on the spot. Missing headers
// fall back to "DESKTOP" and "Unknown". lastUsedAt stays empty because my_devices fills it in
// right after.
security::DeviceDetail new_desktop(const https::Request& request, std::string client_id) {
  // Taken once, so the registration and approval times are identical.
  const std::string now = now_text();
  // The id is random, so it stays the same between calls only because my_devices stores the record
  // and reuses it.
  return security::DeviceDetail{.deviceId = "DSK-" + random_hex(6),
                                .clientDeviceId = std::move(client_id),
                                .deviceRole = "SECONDARY",
                                .deviceType = request.header("device-type").value_or("DESKTOP"),
                                .deviceModel = "Desktop",
                                .deviceSeries = request.header("device-series").value_or("Unknown"),
                                .approvalStatus = "APPROVED",
                                .ipAddress = "127.0.0.1",
                                .location = "Jakarta, Indonesia",
                                .registeredAt = now,
                                .approvedAt = now,
                                .lastUsedAt = std::nullopt,
                                .isTrustedDevice = true};
}

// The user's devices: a trusted phone of the demo data, and each desktop that has listed them,
// the asking one (by its "device_id" header) last used now.
https::Response my_devices(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (!user) return unauthorized();
  const std::string client_id = request.header("device_id").value_or("");
  // A request without the header, or with an empty one, still gets the list but leaves no device
  // row behind.
  if (!client_id.empty()) {
    auto known = store.get(user->username, std::string(DEVICE_KEY_PREFIX) + client_id);
    if (!known) return store_failure(known.error());
    std::optional<security::DeviceDetail> device;
    // A stored row that no longer decodes leaves device empty, so it is treated like a new desktop
    // and replaced by a fresh record with a new deviceId.
    if (*known) {
      if (auto stored = json::decode<security::DeviceDetail>(**known)) device = std::move(*stored);
    }
    if (!device) device = new_desktop(request, client_id);
    device->lastUsedAt = now_text();
    // Saved before the rows are listed below, so a desktop already appears in the answer to its
    // own first request.
    if (auto put = store.put(user->username, std::string(DEVICE_KEY_PREFIX) + client_id, json::encode(*device)); !put) {
      return store_failure(put.error());
    }
  }
  // Built anew for each answer and not stored, so it comes first and is present even when no
  // desktop has been seen.
  std::vector<security::DeviceDetail> devices{security::DeviceDetail{.deviceId = "MOB-0001",
                                                                     .clientDeviceId = "android-" + user->username,
                                                                     .deviceRole = "PRIMARY",
                                                                     .deviceType = "ANDROID",
                                                                     .deviceModel = "Pixel 8",
                                                                     .deviceSeries = "Android 14",
                                                                     .approvalStatus = "APPROVED",
                                                                     .ipAddress = "10.0.0.2",
                                                                     .location = "Jakarta, Indonesia",
                                                                     .registeredAt = "2026-01-05T08:00:00Z",
                                                                     .approvedAt = "2026-01-05T08:00:00Z",
                                                                     .lastUsedAt = std::nullopt,
                                                                     .isTrustedDevice = true}};
  auto rows = store.list(user->username);
  if (!rows) return store_failure(rows.error());
  for (const auto& [key, value] : *rows) {
    // The same user's PIN, password and pending codes are rows of this store too; this test keeps
    // them out of the device list.
    if (!key.starts_with(DEVICE_KEY_PREFIX)) continue;
    // A device row that does not decode is left out instead of failing the whole list.
    if (auto device = json::decode<security::DeviceDetail>(value)) devices.push_back(std::move(*device));
  }
  // Counted before the call, because the vector is moved in the same argument list and could be
  // empty by the time its size was read. With two stored desktops the length is 3, the phone
  // included.
  const auto length = static_cast<std::int64_t>(devices.size());
  return json_answer(200, envelope("success", std::move(devices), length));
}

// Runs with the app's bearer alone, so the user is the one named in the body. Nothing is written
// to this feature's rows.
https::Response register_retry(SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::decode<security::RetryRegisterDeviceRequest>(request.body);
  if (!body) return refused(400, "Bad Request");
  if (!state.find_user(body->username)) return refused(400, "User tidak ditemukan");
  // The simulated customer approves the device at once: the verdict arrives as a push notice.
  remember_push_token(state, body->username, body->firebaseId);
  // Given the username but not the firebaseId, which is why the token is remembered first. The
  // notice is sent before this request is answered.
  send_push_notice(state, body->username, R"({"type":"TRUSTED_DEVICE","code":"304","action":"approve"})",
                   "Device Verification", "This device is approved for " + body->username);
  return json_answer(200, json::encode(RetryAnswer{.message = "Permintaan verifikasi dikirim ulang",
                                                   .data = Wait{.countdown = DEVICE_RETRY_WAIT_MS}}));
}

}  // namespace

// Stands outside the unnamed namespace so that code beyond these handlers can ask for the password
// in force. It opens the "security" store by name, which has to be the name these routes are
// installed under, or changed passwords would not be found.
Result<std::string> current_password(SandboxState& state, const DemoUser& user) {
  auto changed = state.feature_store("security").get(user.username, PASSWORD_KEY);
  if (!changed) return fail(changed.error());
  // The row wins over the demo user's own password, which applies only while no row exists.
  return changed->value_or(user.password);
}

void install_security_routes(const RouteSetup& setup) {
  // The handlers outlive this call, while setup is a temporary made by install_routes. Its
  // references are therefore copied into locals, and the lambdas capture the state and store
  // themselves, not setup.
  SandboxState& state = setup.state;
  FeatureStore& store = setup.store;
  https::Server& server = setup.server;
  add_route(server, "POST", "/kp-account-auth/v4/auth/pin/with-data",
            [&state, &store](const https::Request& r) { return validate_pin(state, store, r); });
  add_route(server, "PUT", "/kp-account-detail/v2/oltuser/pin/change",
            [&state, &store](const https::Request& r) { return change_pin(state, store, r); });
  add_route(server, "POST", "/kp-account-detail/v2/oltuser/pin/otp-send",
            [&state, &store](const https::Request& r) { return pin_otp_send(state, store, r); });
  add_route(server, "POST", "/kp-account-detail/v2/oltuser/pin/otp-verify",
            [&state, &store](const https::Request& r) { return pin_otp_verify(state, store, r); });
  add_route(server, "PUT", "/kp-account-detail/v2/oltuser/pin/set",
            [&state, &store](const https::Request& r) { return pin_set(state, store, r); });
  add_route(server, "PUT", "/kp-account-detail/v2/account/password/change",
            [&state, &store](const https::Request& r) { return change_password(state, store, r); });
  add_route(server, "POST", "/kp-account-detail/v2/account/password/reset/otp-send/with-data",
            [&state, &store](const https::Request& r) { return password_otp_send(state, store, r); });
  add_route(server, "PUT", "/kp-account-detail/v2/account/password/reset",
            [&state, &store](const https::Request& r) { return password_reset(state, store, r); });
  add_route(server, "GET", "/kp-my-device/v1/list",
            [&state, &store](const https::Request& r) { return my_devices(state, store, r); });
  // Captures the state alone, since register_retry takes no store.
  add_route(server, "POST", "/kp-account-auth/v4/auth/devices/register/retry",
            [&state](const https::Request& r) { return register_retry(state, r); });
}

}  // namespace kovraplus::sandbox
