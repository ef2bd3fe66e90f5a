#include "push/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/base64.h"
#include "json/json.h"
#include "push/crypto.h"

namespace kovraplus::push {
namespace {

// The form each configuration value must have; any values of that form serve.
void expect_configuration_form(const PushConfiguration& c, std::size_t sender_digits,
                               std::size_t project_length) {
  const std::string prefix = "1:";
  ASSERT_TRUE(c.app_id.starts_with(prefix)) << c.app_id;
  const std::string sender = c.app_id.substr(2, sender_digits);
  EXPECT_EQ(sender.find_first_not_of("0123456789"), std::string::npos) << c.app_id;
  EXPECT_EQ(c.app_id.substr(2 + sender_digits, 5), ":web:") << c.app_id;
  const std::string hex = c.app_id.substr(2 + sender_digits + 5);
  EXPECT_EQ(hex.size(), 22u) << c.app_id;
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << c.app_id;
  EXPECT_EQ(c.project_id.size(), project_length);
  EXPECT_EQ(c.project_id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);
  EXPECT_EQ(c.api_key.size(), 39u);
  EXPECT_TRUE(c.api_key.starts_with("AIza"));
  EXPECT_EQ(c.vapid_key.size(), 87u);
  auto point = base64url_decode(c.vapid_key);
  ASSERT_TRUE(point);
  EXPECT_TRUE(crypto::public_key_from_point(*point)) << "the application-server key is not a P-256 point";
}

TEST(PushDeploymentSettings, SandboxConfigurationsHaveTheirForms) {
  std::ifstream file(SANDBOX_DEPLOYMENT_FILE);
  std::stringstream text;
  text << file.rdbuf();
  auto all = json::parse(text.str());
  ASSERT_TRUE(all) << all.error().message;
  auto push = json::from_value<PushDeployment>(all->as_object().at("push"));
  ASSERT_TRUE(push) << push.error().message;
  expect_configuration_form(push->production, 12, 15);
  expect_configuration_form(push->development, 11, 13);
  EXPECT_EQ(push->endpoints.connection_port, 5228);
  for (const auto* url :
       {&push->endpoints.checkin_url, &push->endpoints.register_url, &push->endpoints.installations_base,
        &push->endpoints.registrations_base, &push->endpoints.send_base}) {
    EXPECT_TRUE(url->starts_with("https://127.0.0.1:")) << *url;
  }
}

}  // namespace
}  // namespace kovraplus::push
