#include "push/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/base64.h"
#include "push/content_encoding.h"
#include "push_service/webpush_encoder.h"

namespace kovraplus::push {
namespace {

TEST(PushRegistrationRecord, WrittenCompactWithQuotedDecimalsAndReadBack) {
  const CheckinCredentials credentials{-42, std::numeric_limits<std::uint64_t>::max()};
  const PushRegistration record{gcm_credentials(credentials), "tok:en", {"pub", "priv", "auth"}};
  const std::string text = write_push_registration(record);
  EXPECT_EQ(text,
            R"({"gcm":{"android_id":"-42","security_token":"18446744073709551615"},"fcm_token":"tok:en",)"
            R"("keys":{"public_key":"pub","private_key":"priv","auth_secret":"auth"}})");
  auto back = read_push_registration(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(write_push_registration(*back), text);
  EXPECT_EQ(checkin_credentials(back->gcm).value(), credentials);
}

TEST(PushRegistrationRecord, ReadingRefusals) {
  const std::string keys = R"("keys":{"public_key":"p","private_key":"q","auth_secret":"a"})";
  struct Case {
    std::string text;
    const char* reason;
  } cases[] = {
      {"{}", "missing field `gcm`"},
      {"", ""},
      {R"({"gcm":{"android_id":"1","security_token":"2"},"fcm_token":"t"})", "missing field `keys`"},
      {R"({"gcm":{"android_id":"1"},"fcm_token":"t",)" + keys + "}", "missing field `security_token`"},
      {R"({"gcm":{"android_id":1,"security_token":"2"},"fcm_token":"t",)" + keys + "}", "invalid type"},
      {R"({"gcm":{"android_id":"1x","security_token":"2"},"fcm_token":"t",)" + keys + "}", "`android_id`"},
      {R"({"gcm":{"android_id":"1","security_token":"-2"},"fcm_token":"t",)" + keys + "}",
       "`security_token`"},
      {R"({"gcm":{"android_id":"1","security_token":"18446744073709551616"},"fcm_token":"t",)" + keys + "}",
       "`security_token`"},
      {R"({"gcm":{"android_id":"1","security_token":"2"},"fcm_token":"t","fcm_token":"u",)" + keys + "}",
       "duplicate field `fcm_token`"},
      {R"({"gcm":{"android_id":"1","security_token":"2"},"fcm_token":"t",)" + keys + "} x", ""},
  };
  for (const auto& c : cases) {
    auto r = read_push_registration(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().message.find(c.reason), std::string::npos) << c.text << ": " << r.error().message;
  }
  // Unknown members are ignored.
  EXPECT_TRUE(read_push_registration(
      R"({"gcm":{"android_id":"1","security_token":"2","x":0},"fcm_token":"t","extra":[],)" + keys + "}"));
}

TEST(WebPushKeyCreation, NewKeysDecryptWhatIsSentToThem) {
  auto keys = create_web_push_keys();
  ASSERT_TRUE(keys) << keys.error().message;
  EXPECT_EQ(base64url_decode(keys->public_key)->size(), 65u);
  EXPECT_EQ(base64url_decode(keys->private_key)->size(), 32u);
  EXPECT_EQ(base64url_decode(keys->auth_secret)->size(), 16u);
  EXPECT_EQ(keys->public_key.find('='), std::string::npos);
  auto receiver = ReceiverKeys::read(*keys);
  ASSERT_TRUE(receiver) << receiver.error().message;
  const push_service::PushSubscription to{*base64url_decode(keys->public_key), *base64url_decode(keys->auth_secret)};
  EXPECT_EQ(receiver->decrypt_aes128gcm(push_service::encrypt_aes128gcm(to, "hi")).value(), "hi");
  // Two creations never share material.
  auto again = create_web_push_keys();
  EXPECT_NE(again->private_key, keys->private_key);
  EXPECT_NE(again->auth_secret, keys->auth_secret);
}

}  // namespace
}  // namespace kovraplus::push
