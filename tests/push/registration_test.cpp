#include "push/registration.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "pki/pki.h"
#include "runtime/runtime.h"
#include "push_service/push_service.h"

namespace kovraplus::push {
namespace {

TEST(PushRegistration, GivesAUsableRecord) {
  push_service::PushService service;
  auto r = runtime::block_on(register_installation(service.endpoints(), service.configuration()));
  ASSERT_TRUE(r) << r.error().message;
  const PushRegistration& registration = *r;
  const CheckinCredentials credentials = checkin_credentials(registration.gcm).value();
  EXPECT_EQ(service.checkins(), 1u);
  EXPECT_EQ(service.registrations(), 1u);
  EXPECT_FALSE(registration.fcm_token.empty());
  // The service hands out security tokens above the signed range; they survive the record.
  EXPECT_GT(credentials.security_token, static_cast<std::uint64_t>(INT64_MAX));
  EXPECT_TRUE(read_push_registration(write_push_registration(registration)));
}

TEST(PushRegistration, FailuresNameTheStep) {
  push_service::PushService service;
  auto configuration = service.configuration();
  configuration.api_key = "AIzaSyWrongKeyOfTheLocalPushService0000";
  auto r = runtime::block_on(register_installation(service.endpoints(), configuration));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "installation failed: status 403");
  EXPECT_EQ(service.registrations(), 0u);

  configuration = service.configuration();
  configuration.project_id = "../other";
  r = runtime::block_on(register_installation(service.endpoints(), configuration));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the push project id is not a plain name");

  auto untrusted = service.endpoints();
  untrusted.roots_pem.clear();  // the system's roots do not know the test authority
  r = runtime::block_on(register_installation(untrusted, service.configuration()));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("check-in failed: TLS handshake"), std::string::npos) << r.error().message;
}

TEST(PushRegistration, AServiceWithAGivenIdentityIsTrustedThroughItsRoot) {
  // As the sandbox runs it: the deployment's certificate chain on the deployment's ports.
  auto chain = pki::make_chain("kovraplus-sandbox", {"127.0.0.1"});
  ASSERT_TRUE(chain);
  push_service::PushServiceOptions options;
  options.certificate_chain_pem = chain->server_chain_pem();
  options.private_key_pem = chain->leaf_key_pem;
  push_service::PushService service(options);
  auto endpoints = service.endpoints();
  EXPECT_TRUE(endpoints.roots_pem.empty());
  endpoints.roots_pem = chain->old_root_pem;
  auto r = runtime::block_on(register_installation(endpoints, service.configuration()));
  EXPECT_TRUE(r) << r.error().message;
}

}  // namespace
}  // namespace kovraplus::push
