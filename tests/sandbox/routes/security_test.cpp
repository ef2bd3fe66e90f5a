// The security routes: PIN answers signed with the key login hides in check_sum, PIN change and
// reset with a one-time code from the sandbox's log, password change and reset (login takes the new
// one), the device list with the asking device, and the device retry.
#include "routes/fixture.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "auth/records.h"
#include "common/hidden_positions.h"
#include "features/security/records.h"
#include "log/log.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

constexpr const char* PIN_CHECK = "/kp-account-auth/v4/auth/pin/with-data";
constexpr const char* PIN_CHANGE = "/kp-account-detail/v2/oltuser/pin/change";
// A PIN reset takes three calls in this order: send the code, verify it, then set the new PIN.
constexpr const char* PIN_OTP = "/kp-account-detail/v2/oltuser/pin/otp-send";
constexpr const char* PIN_VERIFY = "/kp-account-detail/v2/oltuser/pin/otp-verify";
constexpr const char* PIN_SET = "/kp-account-detail/v2/oltuser/pin/set";
constexpr const char* PASSWORD_CHANGE = "/kp-account-detail/v2/account/password/change";
// A password reset has no separate verify call; the code travels with the new password to
// PASSWORD_RESET.
constexpr const char* PASSWORD_OTP = "/kp-account-detail/v2/account/password/reset/otp-send/with-data";
constexpr const char* PASSWORD_RESET = "/kp-account-detail/v2/account/password/reset";
constexpr const char* DEVICES = "/kp-my-device/v1/list";
constexpr const char* RETRY = "/kp-account-auth/v4/auth/devices/register/retry";

// What a test keeps from one login: the token that signed PIN answers are bound to, the key to
// check them with, and headers ready to send.
struct Session {
  std::string access_token;
  std::string key_text;  // check_sum without its fillers
  // The order matters: the device test replaces element 3, the device_id, to act as another
  // desktop.
  std::vector<std::string> headers;
};

// Takes the reply of a login already made. A reply that cannot be decoded records a failure and
// gives an empty Session, because ASSERT cannot be used in a function that returns a value.
Session sign_in(const HttpsReply& reply, const std::string& app) {
  auto ok = json::decode<LoginResponseOk>(reply.body);
  EXPECT_TRUE(ok) << reply.body;
  if (!ok) return {};
  // check_sum is base64 over the key text with filler characters mixed in; remove_hidden takes
  // them out at the positions the deployment lists.
  auto scrambled = base64_decode_strict(ok->data.check_sum.value_or(""));
  EXPECT_TRUE(scrambled);
  return Session{
      .access_token = ok->data.access_token,
      .key_text = remove_hidden(scrambled.value_or(""), context::built_in_deployment().pin_check_hidden_positions),
      .headers = {app, "accessToken: " + ok->data.access_token, "content-type: application/json",
                  "device_id: desk-0042", "device-series: Sandbox Test Machine", "device-type: DESKTOP"}};
}

// Checks a SHA-256 signature with a base64 DER public key. Bad base64, an unreadable key and a
// wrong signature all give false, so a false result does not tell which of them it was.
bool verifies(const std::string& key_base64, const std::string& text, const std::string& signature_base64) {
  auto der = base64_decode_strict(key_base64);
  auto signature = base64_decode_strict(signature_base64);
  if (!der || !signature) return false;
  // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets this copy.
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())),
                                                          &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The key is tested first, so a null one never reaches OpenSSL. Both calls are compared with 1
  // because a failure can also be a negative number, which would count as true.
  return key && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                          reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

// Returns the object by value. Any other body records a failure and gives an empty object, so the
// caller can go on.
boost::json::object object_of(const HttpsReply& reply) {
  auto value = json::parse(reply.body);
  EXPECT_TRUE(value && value->is_object()) << reply.body;
  return value && value->is_object() ? value->as_object() : boost::json::object{};
}

std::string pin_body(std::string_view username, std::string_view pin) {
  boost::json::object body;
  body["username"] = username;
  body["pin"] = pin;
  return json::write(body);
}

// The codes the routes write to the sandbox's log while it lives.
class LoggedCodes {
 public:
  // The buffer keeps the last 16 lines; older ones drop out, so a code should be read soon after
  // it is requested.
  LoggedCodes() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)) {
    // The bare message, without time or level, so that last can match from the start of the line.
    sink_->set_pattern("%v");
    kovraplus::log::get("kovraplus::sandbox::security").sinks().push_back(sink_);
  }
  // Removes whichever sink is last, so nothing else may add a sink to this logger and leave it
  // there while this object lives.
  ~LoggedCodes() { kovraplus::log::get("kovraplus::sandbox::security").sinks().pop_back(); }
  // The code of the last line "OTP for <user> (<use>): <code>".
  std::string last(std::string_view user, std::string_view use) const {
    const std::string head = "OTP for " + std::string(user) + " (" + std::string(use) + "): ";
    std::string code;
    // The lines come from oldest to newest and each match overwrites the one before, so the newest
    // code remains. Without a match the result is empty, which the callers catch by checking for
    // six characters. Taking just six also cuts off the line end.
    for (const std::string& line : sink_->last_formatted()) {
      if (line.starts_with(head)) code = line.substr(head.size(), 6);
    }
    return code;
  }

 private:
  // Shared with the logger, which holds its own reference while the sink is attached.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(SandboxRoutes, PinAnswersAreSignedForTheSessionWithTheKeyLoginHides) {
  const std::string app = bearer(app_token());
  Session s = sign_in(login("demo", "demo123"), app);
  // The hidden text must be exactly the broker's public key; a single filler left in or a key
  // character lost would break every check below.
  ASSERT_EQ(s.key_text, broker_->state().public_key_base64());

  auto answer = send("POST", PIN_CHECK, s.headers, pin_body("demo", "123456"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  // auto makes a copy here. object_of returns a temporary, so a reference into it would dangle.
  auto data = object_of(answer)["data"].as_object();
  const std::string message = text_of(data["message"]);
  ASSERT_NE(message.find('|'), std::string::npos) << message;
  const auto& series = context::built_in_deployment().pin_check_hidden_positions;
  // The signature does not cover the message as sent. It covers the access token, then the
  // characters picked from the hidden positions and converted to UTF-8, then the part of the
  // message before the bar.
  const std::string signed_text =
      s.access_token + latin1_to_utf8(pick_hidden(message, series)) + message.substr(0, message.find('|'));
  EXPECT_TRUE(verifies(s.key_text, signed_text, text_of(data["altMessage"])));
  // Over another session's token it does not verify.
  Session other = sign_in(login("demo", "demo123"), app);
  ASSERT_NE(other.access_token, s.access_token);
  // Only the token at the front is exchanged and the rest of the text stays the same, so the
  // failure can come only from the session.
  EXPECT_FALSE(verifies(s.key_text, other.access_token + signed_text.substr(s.access_token.size()),
                        text_of(data["altMessage"])));

  EXPECT_EQ(send("POST", PIN_CHECK, s.headers, pin_body("demo", "000000")).status, 400);
  // The PIN is right for demo2, but the session belongs to demo, so the name in the body is not
  // enough.
  EXPECT_EQ(send("POST", PIN_CHECK, s.headers, pin_body("demo2", "123456")).status, 400);
  EXPECT_EQ(send("POST", PIN_CHECK, {app}, pin_body("demo", "123456")).status, 401);
}

TEST_F(SandboxRoutes, PinChangesAndResetsWithACodeFromTheLog) {
  const std::string app = bearer(app_token());
  Session s = sign_in(login("demo2", "demo123"), app);
  // Tells which PIN is in force: 200 for the current one, 400 for any other. It is asked after
  // each change to see both that the new PIN works and that the old one stopped.
  auto check = [&](const char* pin) { return send("POST", PIN_CHECK, s.headers, pin_body("demo2", pin)).status; };

  EXPECT_EQ(send("PUT", PIN_CHANGE, s.headers, R"({"oldPIN":"000000","newPIN":"111111"})").status, 400);
  // A new PIN with letters is refused even with the right old one. Neither refusal changes
  // anything, so the next call can still give 123456 as the old PIN.
  EXPECT_EQ(send("PUT", PIN_CHANGE, s.headers, R"({"oldPIN":"123456","newPIN":"12ab56"})").status, 400);
  auto changed = send("PUT", PIN_CHANGE, s.headers, R"({"oldPIN":"123456","newPIN":"111111"})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  // Compared as text, so the order of the fields and the null data are fixed as well.
  EXPECT_EQ(changed.body, R"({"status":200,"message":"PIN berhasil diubah","length":0,"data":null})");
  EXPECT_EQ(check("123456"), 400);
  EXPECT_EQ(check("111111"), 200);

  // Must exist before the code is requested, or the line that carries it would not be captured.
  LoggedCodes codes;
  // Setting a PIN needs a verified code; a wrong code verifies nothing, and a code serves once.
  EXPECT_EQ(send("PUT", PIN_SET, s.headers, R"({"pin":"222222"})").status, 400);
  ASSERT_EQ(send("POST", PIN_OTP, s.headers).status, 200);
  const std::string code = codes.last("demo2", "PIN reset");
  ASSERT_EQ(code.size(), 6u);
  // The real code could happen to be 000000; the other value is then used, so this one is wrong in
  // every case.
  const std::string wrong = code == "000000" ? "000001" : "000000";
  // A wrong attempt does not use up the real code: the next line still verifies it.
  EXPECT_EQ(send("POST", PIN_VERIFY, s.headers, R"({"otp":")" + wrong + R"("})").status, 400);
  EXPECT_EQ(send("POST", PIN_VERIFY, s.headers, R"({"otp":")" + code + R"("})").status, 200);
  EXPECT_EQ(send("POST", PIN_VERIFY, s.headers, R"({"otp":")" + code + R"("})").status, 400);
  EXPECT_EQ(send("PUT", PIN_SET, s.headers, R"({"pin":"222222"})").status, 200);
  // One verified code allows one new PIN, so the second attempt is refused and 222222 stays in
  // force.
  EXPECT_EQ(send("PUT", PIN_SET, s.headers, R"({"pin":"333333"})").status, 400);
  EXPECT_EQ(check("111111"), 400);
  EXPECT_EQ(check("222222"), 200);
  EXPECT_EQ(send("POST", PIN_OTP, {app}).status, 401);
  // The suite's other tests find the demo PIN.
  EXPECT_EQ(send("PUT", PIN_CHANGE, s.headers, R"({"oldPIN":"222222","newPIN":"123456"})").status, 200);
}

TEST_F(SandboxRoutes, PasswordsChangeAndResetAndLoginTakesTheNewOne) {
  const std::string app = bearer(app_token());
  Session s = sign_in(login("demo2", "demo123"), app);
  // A wrong old password is refused and leaves the password as it was, as the change that follows
  // shows.
  EXPECT_EQ(send("PUT", PASSWORD_CHANGE, s.headers, R"({"oldPassword":"nope","newPassword":"x1"})").status, 400);
  auto changed = send("PUT", PASSWORD_CHANGE, s.headers, R"({"oldPassword":"demo123","newPassword":"changed-1"})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(login("demo2", "demo123").status, 401);
  EXPECT_EQ(login("demo2", "changed-1").status, 200);

  // The forgotten password, with nobody signed in: the application token and the code.
  LoggedCodes codes;
  // No accessToken among them: a user who forgot the password has no session to name.
  const std::vector<std::string> headers = {app, "content-type: application/json"};
  auto sent = send("POST", PASSWORD_OTP, headers, R"({"userid":"demo2"})");
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(object_of(sent)["data"].as_object()["countdown"], 60000);
  const std::string code = codes.last("demo2", "password reset");
  ASSERT_EQ(code.size(), 6u);
  // An unknown user gives 400, while a missing application token gives 401 even for a user who
  // exists.
  EXPECT_EQ(send("POST", PASSWORD_OTP, headers, R"({"userid":"nobody"})").status, 400);
  EXPECT_EQ(send("POST", PASSWORD_OTP, {}, R"({"userid":"demo2"})").status, 401);
  const std::string wrong = code == "000000" ? "000001" : "000000";
  // The wrong code must neither change the password nor spend the real code, which is used right
  // after this.
  EXPECT_EQ(send("PUT", PASSWORD_RESET, headers, R"({"otp":")" + wrong + R"(","password":"reset-2","userid":"demo2"})")
                .status,
            400);
  auto reset = send("PUT", PASSWORD_RESET, headers, R"({"otp":")" + code + R"(","password":"reset-2","userid":"demo2"})");
  ASSERT_EQ(reset.status, 200) << reset.body;
  EXPECT_TRUE(object_of(reset)["data"].is_string()) << reset.body;
  EXPECT_EQ(login("demo2", "changed-1").status, 401);
  EXPECT_EQ(login("demo2", "reset-2").status, 200);
  // The code was spent.
  EXPECT_EQ(send("PUT", PASSWORD_RESET, headers, R"({"otp":")" + code + R"(","password":"again","userid":"demo2"})")
                .status,
            400);
  // The suite's other tests find the demo password.
  Session again = sign_in(login("demo2", "reset-2"), app);
  EXPECT_EQ(send("PUT", PASSWORD_CHANGE, again.headers, R"({"oldPassword":"reset-2","newPassword":"demo123"})").status,
            200);
}

TEST_F(SandboxRoutes, DevicesListTheAskingDesktopBesideTheUsersPhone) {
  const std::string app = bearer(app_token());
  Session s = sign_in(login("demo", "demo123"), app);
  auto first = send("GET", DEVICES, s.headers);
  ASSERT_EQ(first.status, 200) << first.body;
  auto list = json::decode<kovraplus::security::DeviceListResponse>(first.body);
  ASSERT_TRUE(list) << list.error().message;
  // The phone comes first and the asking desktop second. The desktop is known from the headers of
  // this very request, so nothing has to register it beforehand.
  ASSERT_EQ(list->data.size(), 2u);
  EXPECT_EQ(list->length, 2);
  EXPECT_EQ(list->data[0].deviceType, "ANDROID");
  const auto& desk = list->data[1];
  EXPECT_EQ(desk.clientDeviceId, "desk-0042");
  EXPECT_EQ(desk.deviceType, "DESKTOP");
  EXPECT_EQ(desk.deviceSeries, "Sandbox Test Machine");
  EXPECT_TRUE(desk.isTrustedDevice);
  EXPECT_TRUE(desk.lastUsedAt);

  // The same desktop again is the same entry; another one joins it.
  s.headers[3] = "device_id: desk-0043";
  auto second = json::decode<kovraplus::security::DeviceListResponse>(send("GET", DEVICES, s.headers).body);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->data.size(), 3u);
  // The second request is made as desk-0043, yet desk-0042 keeps its place and its deviceId, so an
  // entry lasts beyond the request that added it.
  EXPECT_EQ(second->data[1].deviceId, desk.deviceId);
  EXPECT_EQ(second->data[2].clientDeviceId, "desk-0043");
  EXPECT_EQ(send("GET", DEVICES, {app}).status, 401);
}

TEST_F(SandboxRoutes, DeviceRetryAsksTheUserToWait) {
  const std::string app = bearer(app_token());
  const std::string body = R"({"username":"demo","deviceId":"d","appVersion":"1.12.0","firebaseId":"",)"
                           R"("deviceSeries":"s","deviceType":"DESKTOP"})";
  // Sent with the application token alone, since a user waiting for a device to be approved has no
  // access token yet.
  auto answer = send("POST", RETRY, {app, "content-type: application/json"}, body);
  ASSERT_EQ(answer.status, 200) << answer.body;
  // The status is 200 but the body has the shape of a failed login, so the client's failure record
  // reads it; its error flag must be false.
  auto record = json::decode<kovraplus::auth::LoginResponseFailure>(answer.body);
  ASSERT_TRUE(record) << answer.body;
  EXPECT_FALSE(record->error);
  EXPECT_EQ(send("POST", RETRY, {}, body).status, 401);
}

}  // namespace
