// The registration against the local push service: made once per environment, stored sealed under
// the token storage's key, read back from the sealed or the plain form, never replaced while its row
// stands, and tried again after the service refused it.
#include "features/push/registration.h"

#include "push/records.h"
#include "push_fixture.h"
#include "runtime/runtime.h"

namespace kovraplus::push::testing {
namespace {

using RegistrationTest = PushFeatureTest;

// Waits for the registration and hands on its result, errors included, so that a test can check
// the message.
Result<PushRegistration> registered(framework::App app) {
  return runtime::block_on(register_push(std::move(app)));
}

TEST_F(RegistrationTest, TheFirstCallRegistersOnceAndStoresTheRecordSealed) {
  auto first = registered(*app);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(service.registrations(), 1u);
  const auto stored = row("registration_fcm");
  ASSERT_TRUE(stored);
  // The last entry is a member name, not a value: the row must not even show the structure of the
  // record.
  for (const std::string& secret : {first->keys.private_key, first->keys.auth_secret, first->gcm.security_token,
                                    first->fcm_token, std::string("private_key")}) {
    EXPECT_EQ(stored->find(secret), std::string::npos) << "the row shows " << secret;
  }
  auto opened = auth::decrypt_from_storage(*stored);
  ASSERT_TRUE(opened) << opened.error().message;
  // The sealed text is exactly what the record's writer gives, and the next check holds it to the
  // form without spaces.
  EXPECT_EQ(*opened, write_push_registration(*first));
  EXPECT_EQ(opened->find(' '), std::string::npos);

  auto second = registered(*app);
  ASSERT_TRUE(second);
  EXPECT_EQ(write_push_registration(*second), write_push_registration(*first));
  // The count still at 1 shows that the second record was read from the row and not fetched again.
  EXPECT_EQ(service.registrations(), 1u);
  EXPECT_FALSE(row("registration_fcm_uat"));
}

TEST_F(RegistrationTest, EachEnvironmentHasItsOwnRow) {
  api::set_api_environment(*app, 1);
  auto development = registered(*app);
  ASSERT_TRUE(development);
  EXPECT_TRUE(row("registration_fcm_uat"));
  EXPECT_FALSE(row("registration_fcm"));
  api::set_api_environment(*app, 0);
  auto production = registered(*app);
  ASSERT_TRUE(production);
  // Both environments reach the same local service with the same configuration, so differing
  // tokens show that the second registration was really made and not copied from the first row.
  EXPECT_NE(production->fcm_token, development->fcm_token);
  EXPECT_EQ(service.registrations(), 2u);
}

TEST_F(RegistrationTest, ARowInThePlainFormIsReadLikeASealedOne) {
  // The ids are strings at awkward values, a negative one and 2^64 - 1, and must come back
  // unchanged when the record is written again.
  const std::string plain =
      R"({"gcm":{"android_id":"-42","security_token":"18446744073709551615"},"fcm_token":"t1",)"
      R"("keys":{"public_key":"p","private_key":"k","auth_secret":"a"}})";
  set_row("registration_fcm", plain);
  auto record = registered(*app);
  ASSERT_TRUE(record) << record.error().message;
  EXPECT_EQ(write_push_registration(*record), plain);
  EXPECT_EQ(service.registrations(), 0u);
}

TEST_F(RegistrationTest, AnUnusableRowFailsEveryCallAndIsNeverReplaced) {
  kovraplus::test::LogCapture log("kovraplus::firestore_sync");
  // Each error is compared as a prefix, since the parser may add its own detail. A NULL content
  // reads like "{}", with the first member missing, and the last row already fails at decryption,
  // before any parsing.
  const std::pair<std::optional<std::string>, const char*> rows[] = {
      {std::nullopt, "Failed to parse registration JSON: missing field `gcm`"},
      {"", "Failed to parse registration JSON: "},
      {"{}", "Failed to parse registration JSON: missing field `gcm`"},
      {"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRo=", "Error extracting content from database: Error decrypting content"},
  };
  for (const auto& [content, error] : rows) {
    set_row("registration_fcm", content);
    // The second call shows that the first failure neither repaired the row nor led to a
    // registration.
    for (int i = 0; i < 2; ++i) {
      auto record = registered(*app);
      ASSERT_FALSE(record) << content.value_or("NULL");
      EXPECT_TRUE(record.error().message.starts_with(error)) << record.error().message;
    }
    EXPECT_EQ(row("registration_fcm"), content.value_or("<null>"));
  }
  EXPECT_EQ(service.registrations(), 0u);
  // Not even the check-in was made, so an unusable row stops the call before any request reaches
  // the service.
  EXPECT_EQ(service.checkins(), 0u);
}

TEST_F(RegistrationTest, ARefusedRegistrationStoresNothingAndTheNextCallTriesAgain) {
  context::Deployment d = *context::deployment(*app);
  // Kept before the key is changed, to be put back for the second attempt. Only the production
  // configuration is spoiled, as this test leaves the environment at its default, whose row is
  // "registration_fcm".
  const PushConfiguration right = d.push.production;
  d.push.production.api_key = "AIzaSyWrongKeyOfNoApplicationAtAll000000";
  context::install_deployment(*app, d);
  kovraplus::test::LogCapture log("kovraplus::firestore_sync");
  auto refused = registered(*app);
  ASSERT_FALSE(refused);
  // The caller gets the text of an empty record, not the cause; the refusal itself appears only in
  // the log line looked for below.
  EXPECT_TRUE(refused.error().message.starts_with("Failed to parse registration JSON: missing field `gcm`"))
      << refused.error().message;
  EXPECT_FALSE(row("registration_fcm"));
  bool logged = false;
  for (const auto& line : log.lines()) logged |= line.starts_with("Failed to register FCM: ");
  EXPECT_TRUE(logged) << ::testing::PrintToString(log.lines());

  d.push.production = right;
  context::install_deployment(*app, d);
  auto record = registered(*app);
  ASSERT_TRUE(record) << record.error().message;
  // The refused attempt does not count, so the one registration is the one made after the right
  // key was restored.
  EXPECT_EQ(service.registrations(), 1u);
  EXPECT_TRUE(row("registration_fcm"));
}

}  // namespace
}  // namespace kovraplus::push::testing
