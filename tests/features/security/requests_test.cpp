// The wire request of every security command: method, raw target and body bytes, one line per
// command (validate_pin's, which only a signed answer passes, stands in pin_check_test.cpp).
#include "features/security/commands.h"
#include "support/feature_test.h"

namespace kovraplus::security::testing {
namespace {

using kovraplus::test::WireCase;
using SecurityTest = kovraplus::test::FeatureTest<&commands>;

// Canned replies whose shapes differ by command: DEVICES holds a list where OK holds null, and
// RETRY carries an error flag but neither length nor data.
constexpr const char* OK = R"({"status":200,"message":"ok","length":0,"data":null})";
constexpr const char* DEVICES = R"({"status":200,"message":"ok","length":0,"data":[]})";
constexpr const char* RETRY = R"({"status":200,"message":"sent","error":false})";

const WireCase WIRE[] = {
    {"change_pin", R"({"newPin":"654321","oldPin":"123456"})", "/kp-account-detail/v2/oltuser/pin/change", OK, false,
     "PUT", R"({"oldPIN":"123456","newPIN":"654321"})"},
    {"reset_pin_request", "{}", "/kp-account-detail/v2/oltuser/pin/otp-send", OK, false, "POST", ""},
    {"reset_pin_verification", R"({"otp":"0042"})", "/kp-account-detail/v2/oltuser/pin/otp-verify", OK, false, "POST",
     R"({"otp":"0042"})"},
    // Relayed unchanged: empty, or not digits.
    {"reset_pin_set_new_pin", R"({"pin":""})", "/kp-account-detail/v2/oltuser/pin/set", OK, false, "PUT",
     R"({"pin":""})"},
    {"reset_pin_set_new_pin", R"({"pin":"12ab\"56"})", "/kp-account-detail/v2/oltuser/pin/set", OK, false, "PUT",
     R"({"pin":"12ab\"56"})"},
    {"change_password", R"({"newPassword":"n\u00e9w","oldPassword":""})", "/kp-account-detail/v2/account/password/change",
     R"({"data":null,"length":0,"message":"OK","status":200})", false, "PUT",
     "{\"oldPassword\":\"\",\"newPassword\":\"n\xc3\xa9w\"}"},
    // The older path: the application token only, members by name.
    {"send_otp", R"({"user_id":"abc"})", "/kp-account-detail/v2/account/password/reset/otp-send/with-data", OK, false,
     "POST", R"({"userid":"abc"})", false},
    {"reset_password_forgot", R"({"userid":"u1","password":"p w","otpcode":"9"})",
     "/kp-account-detail/v2/account/password/reset", OK, false, "PUT", R"({"otp":"9","password":"p w","userid":"u1"})",
     false},
    {"get_my_devices", "{}", "/kp-my-device/v1/list", DEVICES},
};

TEST_F(SecurityTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
  for (const auto& r : gateway.requests()) {
    EXPECT_EQ(r.header("authorization"), "Bearer app-token") << r.target;
    // Requests without a body, such as the otp-send POST and the device list, are not held to a
    // content type.
    if (r.body.empty()) continue;
    EXPECT_EQ(r.header("content-type"), "application/json") << r.target;
  }
  const auto seen = gateway.requests();
  // The older path carries no device headers and no pins.
  for (const auto& r : seen) {
    // This fragment picks out both older commands, since send_otp's target continues past it with
    // /otp-send/with-data, and leaves out /account/password/change.
    if (r.target.find("/account/password/reset") == std::string::npos) continue;
    EXPECT_FALSE(r.header("device_id")) << r.target;
    EXPECT_FALSE(r.header("public-key-pins")) << r.target;
    EXPECT_EQ(r.header("accept"), "application/json") << r.target;
  }
}

TEST_F(SecurityTest, DeviceRetryGoesOutWithTheApplicationTokenAndTheDeviceHeaders) {
  const WireCase retry[] = {{"retry_register_device", R"({"username":" Demo "})",
                             "/kp-account-auth/v4/auth/devices/register/retry", RETRY, false, "POST", "", false}};
  // The table helper is not used here because the body holds values of the running installation;
  // the reply is registered by hand and the body checked member by member.
  gateway.on("POST", retry[0].target, kovraplus::test::FakeResponse::json(200, RETRY));
  auto answer = call(retry[0].command, retry[0].args);
  EXPECT_TRUE(answer.ok) << answer.json;
  auto seen = gateway.requests();
  // Must stop the test on failure: front() on an empty list is undefined.
  ASSERT_EQ(seen.size(), 1u);
  const auto& r = seen.front();
  EXPECT_EQ(r.method, "POST");
  auto body = json::parse(r.body);
  ASSERT_TRUE(body) << r.body;
  const auto& o = body->as_object();
  // The exact count also bounds the loop below, which indexes the six names in order without a
  // check of its own.
  ASSERT_EQ(o.size(), 6u) << r.body;
  const char* order[] = {"username", "deviceId", "appVersion", "firebaseId", "deviceSeries", "deviceType"};
  std::size_t i = 0;
  for (const auto& member : o) EXPECT_EQ(member.key(), order[i++]) << r.body;
  // The surrounding spaces and the capital must survive: the name is neither trimmed nor
  // lowercased. The values of deviceId and deviceSeries are left unchecked, only their places in
  // the order.
  EXPECT_EQ(o.at("username"), " Demo ");
  EXPECT_EQ(o.at("appVersion"), "1.12.0");
  EXPECT_EQ(o.at("firebaseId"), "");
  EXPECT_EQ(o.at("deviceType"), "DESKTOP");
  EXPECT_EQ(r.header("authorization"), "Bearer app-token");
  EXPECT_EQ(r.header("device-type"), "DESKTOP");
  EXPECT_EQ(r.header("accept"), "application/json");
  EXPECT_TRUE(r.header("public-key-pins"));
  EXPECT_FALSE(r.header("accesstoken"));
}

TEST_F(SecurityTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // Each row breaks one rule: a number or null where text is required, a missing member, or a
  // misspelt one. Names are case-sensitive, so oldPIN is no substitute for oldPin, and send_otp
  // reads user_id although it sends userid.
  const std::pair<const char*, const char*> refused[] = {
      {"validate_pin", R"({"username":"demo","pin":123456})"},
      {"validate_pin", R"({"username":"demo"})"},
      {"change_pin", R"({"oldPIN":"1","newPIN":"2"})"},
      {"change_pin", R"({"oldPin":"1","newPin":2})"},
      {"reset_pin_verification", R"({"otp":42})"},
      {"reset_pin_set_new_pin", R"({"pin":123456})"},
      {"change_password", R"({"oldPassword":"a"})"},
      {"send_otp", R"({"userid":"abc"})"},
      {"reset_password_forgot", R"({"otpcode":"1","userid":"u","password":null})"},
      {"retry_register_device", R"({"username":1})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::security::testing
