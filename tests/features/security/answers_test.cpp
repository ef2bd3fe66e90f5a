// What the page receives from the security commands, one case per answer family: the PIN calls'
// two error forms, the password and device records decoded strictly, the older request path's
// success, server and decoding failures, and the device retry's texts.
#include <string>

#include "features/security/commands.h"
#include "support/feature_test.h"

namespace kovraplus::security::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using SecurityTest = kovraplus::test::FeatureTest<&commands>;

// Feeds the security commands prepared server answers and compares the JSON that comes back, for
// success and for failure. Most rows name the command, its arguments, the path, the server's
// answer, whether the call should succeed, the expected text and the method. The tests are split
// by how a command reports failure: a record with status 500, the call's own error value, the
// server's error record or a plain text. Where the exact wording can vary, the tests call the
// command themselves and check only the stable parts. An answer must be set on the gateway before
// the call that needs it.
constexpr const char* CHANGE = "/kp-account-detail/v2/oltuser/pin/change";
constexpr const char* SEND = "/kp-account-detail/v2/oltuser/pin/otp-send";
constexpr const char* VERIFY = "/kp-account-detail/v2/oltuser/pin/otp-verify";
constexpr const char* SET = "/kp-account-detail/v2/oltuser/pin/set";
constexpr const char* PASSWORD = "/kp-account-detail/v2/account/password/change";
constexpr const char* DEVICES_PATH = "/kp-my-device/v1/list";
constexpr const char* OTP = "/kp-account-detail/v2/account/password/reset/otp-send/with-data";
constexpr const char* RESET = "/kp-account-detail/v2/account/password/reset";
constexpr const char* RETRY_PATH = "/kp-account-auth/v4/auth/devices/register/retry";

constexpr const char* CHANGE_ARGS = R"({"oldPin":"111111","newPin":"222222"})";
constexpr const char* RESET_ARGS = R"({"otpcode":"1","userid":"u","password":"p"})";
// The same decoding failure has two shapes: this record, where status is a number and error is
// true, and the bare pair of body and message in UNDECODABLE. Which one applies depends on the
// command, not on the answer that failed to decode.
constexpr const char* UNDECODABLE_500 = R"({"status":500,"message":"Struct Deserialization error","data":null,"error":true})";
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

TEST_F(SecurityTest, PinCallsAnswerTheRecordOrTheirErrorForm) {
  // The first two change_pin rows succeed because data is absent, which is answered as null, or a
  // text; the object in the third fails. For the reset calls the same object passes through whole.
  // When the HTTP call fails, the message is chosen by its status, 400 and 403 having different
  // texts, and the server's own "bad" is dropped. Only the reset_pin_verification form keeps the
  // server's body, escaped inside a string, and gives the status as the text "400".
  const AnswerCase cases[] = {
      // data: a text or null for change_pin, any JSON for the reset calls; unknown members dropped.
      {"change_pin", CHANGE_ARGS, CHANGE, FakeResponse::json(200, R"({"status":200,"message":"ok","length":0,"x":1})"),
       true, R"({"status":200,"message":"ok","length":0,"data":null})", "PUT"},
      {"change_pin", CHANGE_ARGS, CHANGE, FakeResponse::json(200, R"({"status":200,"message":"ok","length":1,"data":"d"})"),
       true, R"({"status":200,"message":"ok","length":1,"data":"d"})", "PUT"},
      {"change_pin", CHANGE_ARGS, CHANGE, FakeResponse::json(200, R"({"status":200,"message":"ok","length":1,"data":{"a":1}})"),
       false, UNDECODABLE_500, "PUT"},
      {"reset_pin_request", "{}", SEND, FakeResponse::json(200, R"({"status":200,"message":"ok","length":1,"data":{"a":1}})"),
       true, R"({"status":200,"message":"ok","length":1,"data":{"a":1}})", "POST"},
      {"reset_pin_request", "{}", SEND, FakeResponse::json(200, R"({"status":-1,"message":"ok","length":1})"), false,
       UNDECODABLE_500, "POST"},
      // A failed call: status 500 whatever the call's, its message only ...
      {"change_pin", CHANGE_ARGS, CHANGE, FakeResponse::json(400, R"({"message":"bad"})"), false,
       R"({"status":500,"message":"There was a problem with your request","data":null,"error":true})", "PUT"},
      {"reset_pin_set_new_pin", R"({"pin":"1"})", SET, FakeResponse::json(403, "no"), false,
       R"({"status":500,"message":"This endpoint requires a token","data":null,"error":true})", "PUT"},
      // ... but reset_pin_verification fails with the call's own error value.
      {"reset_pin_verification", R"({"otp":"1"})", VERIFY, FakeResponse::json(400, R"({"message":"bad"})"), false,
       R"({"body":"{\"message\":\"bad\"}","message":"There was a problem with your request","status":"400"})", "POST"},
      {"reset_pin_verification", R"({"otp":"1"})", VERIFY, FakeResponse::json(200, R"({"status":200})"), false,
       UNDECODABLE, "POST"},
      {"reset_pin_verification", R"({"otp":"1"})", VERIFY,
       FakeResponse::json(200, R"({"status":200,"message":"ok","length":0,"data":[1]})"), true,
       R"({"status":200,"message":"ok","length":0,"data":[1]})", "POST"},
  };
  expect_answers(cases);
}

TEST_F(SecurityTest, PasswordAndDeviceRecordsAreDecodedStrictly) {
  // Has an unknown member, name, and lacks lastUsedAt, so that one record tests both the dropping
  // of extras and the filling in of an optional member.
  const std::string device =
      R"({"deviceId":"d1","clientDeviceId":"m1","deviceRole":"PRIMARY","deviceType":"DESKTOP","deviceModel":"PC",)"
      R"("deviceSeries":"Linux","approvalStatus":"APPROVED","ipAddress":"1.2.3.4","location":"Jakarta",)"
      R"("registeredAt":"r","approvedAt":"a","isTrustedDevice":true,"name":"later"})";
  // What the page should get for that device: name is gone, and lastUsedAt appears as null in its
  // fixed place before isTrustedDevice.
  const std::string device_page =
      R"({"deviceId":"d1","clientDeviceId":"m1","deviceRole":"PRIMARY","deviceType":"DESKTOP","deviceModel":"PC",)"
      R"("deviceSeries":"Linux","approvalStatus":"APPROVED","ipAddress":"1.2.3.4","location":"Jakarta",)"
      R"("registeredAt":"r","approvedAt":"a","lastUsedAt":null,"isTrustedDevice":true})";
  const std::string list = R"({"status":200,"message":"ok","length":1,"data":[)" + device + "]}";
  const std::string list_page = R"({"status":200,"message":"ok","length":1,"data":[)" + device_page + "]}";
  std::string no_approval = list;
  // The 17 characters are the member "approvedAt":"a" with its trailing comma, so the rest stays
  // valid JSON and the case fails for the absent member alone. Changing the value in device means
  // changing both the search text and this length; if the text isn't found, replace throws.
  no_approval.replace(no_approval.find(R"("approvedAt":"a",)"), 17, "");
  // For change_password, data may be null but must be present, and 200.0 is not accepted as a
  // whole number. Its answer lists the members by name, data first, while get_my_devices keeps the
  // order of the record. A 204 counts as a failed call, with its empty body passed on. A device
  // list may be empty but not null, and one device without approvedAt fails the whole list.
  const AnswerCase cases[] = {
      {"change_password", "{\"oldPassword\":\"a\",\"newPassword\":\"b\"}", PASSWORD,
       FakeResponse::json(200, R"({"status":200,"message":"OK","length":0,"data":null,"extra":1})"), true,
       R"({"data":null,"length":0,"message":"OK","status":200})", "PUT"},
      {"change_password", "{\"oldPassword\":\"a\",\"newPassword\":\"b\"}", PASSWORD,
       FakeResponse::json(200, R"({"status":200,"message":"OK","length":0})"), false, UNDECODABLE, "PUT"},
      {"change_password", "{\"oldPassword\":\"a\",\"newPassword\":\"b\"}", PASSWORD,
       FakeResponse::json(200, R"({"status":200.0,"message":"OK","length":0,"data":1})"), false, UNDECODABLE, "PUT"},
      {"change_password", "{\"oldPassword\":\"a\",\"newPassword\":\"b\"}", PASSWORD, FakeResponse::json(204, ""), false,
       R"({"body":"","message":"Something went wrong handling this request","status":"204"})", "PUT"},
      {"get_my_devices", "{}", DEVICES_PATH, FakeResponse::json(200, list), true, list_page.c_str()},
      {"get_my_devices", "{}", DEVICES_PATH, FakeResponse::json(200, R"({"status":200,"message":"OK","length":0,"data":[]})"),
       true, R"({"status":200,"message":"OK","length":0,"data":[]})"},
      {"get_my_devices", "{}", DEVICES_PATH, FakeResponse::json(200, R"({"status":200,"message":"OK","length":0,"data":null})"),
       false, UNDECODABLE},
      {"get_my_devices", "{}", DEVICES_PATH, FakeResponse::json(200, no_approval), false, UNDECODABLE},
  };
  expect_answers(cases);
}

TEST_F(SecurityTest, OlderPathAnswersTheServersRecordsOrAServerError) {
  // Here data may be left out and is answered as null, and 201 is a success just as 200 is. In the
  // failing row the HTTP status is 401 but the page sees 7, the status inside the server's record,
  // with data added as null.
  const AnswerCase cases[] = {
      {"send_otp", R"({"user_id":"u"})", OTP,
       FakeResponse::json(200, R"({"status":200,"message":"sent","length":0,"data":{"countdown":60000}})"), true,
       R"({"status":200,"message":"sent","length":0,"data":{"countdown":60000}})", "POST"},
      {"send_otp", R"({"user_id":"u"})", OTP, FakeResponse::json(201, R"({"status":201,"message":"sent","length":0})"),
       true, R"({"status":201,"message":"sent","length":0,"data":null})", "POST"},
      // The server's own error record, its status rather than the HTTP one; no revalidation on 401.
      {"send_otp", R"({"user_id":"u"})", OTP, FakeResponse::json(401, R"({"status":7,"message":"no","error":true})"),
       false, R"({"status":7,"message":"no","data":null,"error":true})", "POST"},
      {"reset_password_forgot", RESET_ARGS, RESET,
       FakeResponse::json(200, R"({"status":200,"message":"done","length":1,"data":"OK"})"), true,
       R"({"status":200,"message":"done","length":1,"data":"OK"})", "PUT"},
  };
  expect_answers(cases);
  // One request per row above: a row added there raises this number. The 401 row is the one that
  // would push it higher if the command tried again.
  EXPECT_EQ(gateway.requests().size(), 4u);  // nothing sent twice

  // A body that is not the record its status calls for: data not a text, an empty or HTML body.
  const std::pair<const char*, FakeResponse> undecodable[] = {
      {"reset_password_forgot", FakeResponse::json(200, R"({"status":200,"message":"ok","length":1,"data":{"a":1}})")},
      {"reset_password_forgot", FakeResponse::json(400, "")},
      {"send_otp", FakeResponse::html(400, "<html>down</html>")},
      {"send_otp", FakeResponse::json(200, R"({"status":-200,"message":"ok","length":1})")},
  };
  // Every pair must end in the same 500 record, whether the HTTP status was 200 or 400. The last
  // send_otp body lacks data, which is allowed, so it is the negative status that makes it
  // undecodable.
  for (const auto& [command, answer] : undecodable) {
    // The table holds only the command and the answer, so method, path and arguments are picked
    // from the command name. A third command in the table would need its own choice here, or it
    // would be called as reset_password_forgot.
    const bool otp = std::string_view(command) == "send_otp";
    gateway.on(otp ? "POST" : "PUT", otp ? OTP : RESET, answer);
    auto got = call(command, otp ? R"({"user_id":"u"})" : RESET_ARGS);
    ASSERT_FALSE(got.ok) << answer.body;
    auto record = json::parse(got.json);
    ASSERT_TRUE(record) << got.json;
    EXPECT_EQ(record->at("status"), 500) << got.json;
    EXPECT_EQ(record->at("error"), true) << got.json;
    EXPECT_TRUE(record->at("data").is_null()) << got.json;
    // Only the start of the message is compared, because the text after it depends on what went
    // wrong in decoding.
    EXPECT_TRUE(std::string_view(record->at("message").as_string()).starts_with("error decoding response body"))
        << got.json;
  }
}

TEST_F(SecurityTest, OlderPathWithoutAnAnswerIsAServerError) {
  std::string base;
  {
    // Starts a gateway just to obtain an address, then destroys it at the end of the block, so
    // that the address is well formed but has nothing behind it. The string is declared outside
    // the block to outlive the gateway.
    kovraplus::test::FakeGateway gone;
    base = gone.base();
  }
  // Points the app at the dead address in place of the fixture's gateway, and so must come before
  // the call.
  context::install_deployment(*app, kovraplus::test::deployment_for_gateway(base, dir.path()));
  auto got = call("send_otp", R"({"user_id":"u"})");
  ASSERT_FALSE(got.ok);
  auto record = json::parse(got.json);
  ASSERT_TRUE(record) << got.json;
  EXPECT_EQ(record->at("status"), 500);
  // The message describes the connection failure and its wording can differ between systems, so it
  // only has to be present.
  EXPECT_FALSE(record->at("message").as_string().empty());
}

TEST_F(SecurityTest, DeviceRetryAnswers202OrAText) {
  // A success is answered with status 202 although the server's record says 200. Absent data
  // becomes null, and the unknown x is dropped. A failed call gives a JSON string and not an
  // object, which is why the expected texts carry their own quotes; it is built from the HTTP
  // status and its standard phrase, and the body is not used.
  const AnswerCase cases[] = {
      {"retry_register_device", R"({"username":"u"})", RETRY_PATH,
       FakeResponse::json(200, R"({"status":200,"message":"m","data":{"countdown":15000},"error":false,"x":1})"), true,
       R"({"status":202,"message":"m","data":{"countdown":15000},"error":false})", "POST"},
      {"retry_register_device", R"({"username":"u"})", RETRY_PATH,
       FakeResponse::json(200, R"({"status":200,"message":"m","error":false})"), true,
       R"({"status":202,"message":"m","data":null,"error":false})", "POST"},
      {"retry_register_device", R"({"username":"u"})", RETRY_PATH, FakeResponse::json(401, R"({"status":401})"), false,
       R"("Request failed with status: 401 Unauthorized")", "POST"},
      {"retry_register_device", R"({"username":"u"})", RETRY_PATH, FakeResponse::json(429, "{}"), false,
       R"("Request failed with status: 429 Too Many Requests")", "POST"},
  };
  expect_answers(cases);
  // The same record as in the second row above but without error, which shows that error is
  // required while data is not.
  gateway.on("POST", RETRY_PATH, FakeResponse::json(200, R"({"status":200,"message":"m"})"));
  auto got = call("retry_register_device", R"({"username":"u"})");
  EXPECT_FALSE(got.ok);
  // The prefix begins with a quote because the answer is itself a JSON string. The parser's detail
  // after it is left unchecked.
  EXPECT_TRUE(got.json.starts_with(R"("[LOGIN] Error parsing JSON response: )")) << got.json;
}

}  // namespace
}  // namespace kovraplus::security::testing
