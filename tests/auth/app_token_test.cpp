/*
 * Exercises fetching the application's access token against a local gateway and checks where a
 * result shows up: the returned outcome, the session and the stored rows. A case registers the
 * answer for the token path, calls fetch and then reads session() and row(). A 200 answer that
 * decodes stores the token; other statuses or a lost connection empty it, and a 200 answer that
 * does not decode leaves it alone. The last test covers the refresh interval arithmetic by itself.
 */
#include "auth_fixture.h"
#include "common/base64.h"

namespace kovraplus::auth::testing {
namespace {

std::string basic(const context::ClientCredentials& c) {
  return "Basic " + base64_encode(c.id + ":" + c.secret);
}

AppTokenOutcome fetch(framework::App app) {
  return run(fetch_app_access_token(std::move(app)));
}

TEST_F(AuthTest, AppTokenFromTheDevelopmentTokenPath) {
  auto d = deployment_for_gateway(gateway.base(), dirs.root());
  d.app_client_credentials.dev = {"dev-id-dev-id-dev-id-dev-id-", "dev-secret-dev-secret-dev-se"};
  context::install_deployment(*app, d);
  api::set_api_environment(*app, 1);
  gateway.on("POST", "/token",
             FakeResponse::json(200, R"({"access_token":"app-1","scope":"s","token_type":"Bearer","expires_in":3600})"));
  auto outcome = fetch(*app);
  ASSERT_TRUE(std::holds_alternative<AppTokenResponse>(outcome)) << std::get<std::string>(outcome);
  auto seen = gateway.requests().at(0);
  EXPECT_EQ(seen.target, "/token?grant_type=client_credentials");
  EXPECT_EQ(seen.body, "grant_type=client_credentials");
  EXPECT_EQ(seen.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.header("authorization"), basic(d.app_client_credentials.dev));
  EXPECT_EQ(seen.header("public-key-pins"), d.public_key_pins);
  EXPECT_TRUE(seen.header("device-series"));

  EXPECT_EQ(session().apim_token, "app-1");
  // The session keeps three quarters of the lifetime, 3600 * 3 / 4 = 2700, so a refresh comes
  // before expiry, while the stored row keeps the raw 3600.
  EXPECT_EQ(session().app_expires_in, 2700);
  auto stored = row("apim_token");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("app-1"), std::string::npos);
  EXPECT_EQ(*decrypt_from_storage(*stored), "app-1");
  EXPECT_EQ(row("app_expires_in"), "3600");
}

TEST_F(AuthTest, AppTokenFromTheGatewayJwtPath) {
  // A gateway base names "apigateway": the token path is /token/jwt without a query.
  auto d = deployment_for_gateway(gateway.base() + "/apigateway", dirs.root());
  context::install_deployment(*app, d);
  gateway.on("POST", "/apigateway/token/jwt",
             FakeResponse::json(200, R"({"access_token":"app-0","scope":"s","token_type":"Bearer","expires_in":82})"));
  auto outcome = fetch(*app);
  ASSERT_TRUE(std::holds_alternative<AppTokenResponse>(outcome));
  auto seen = gateway.requests().at(0);
  EXPECT_EQ(seen.target, "/apigateway/token/jwt");
  EXPECT_EQ(seen.body, "grant_type=client_credentials");
  EXPECT_EQ(seen.header("authorization"), basic(d.app_client_credentials.prod));
  // 82 * 3 / 4 is 61.5, cut to 61, just above the floor of 60.
  EXPECT_EQ(session().app_expires_in, 61);
}

TEST_F(AuthTest, AppTokenRefusalsAndFailuresEmptyTheToken) {
  set_session([](store::Session& s) { s.apim_token = "old"; });
  struct Case {
    FakeResponse answer;
    std::string outcome;  // the refusal's JSON, or the error text
  };
  // The 201 row carries a complete token and is still refused, so a 2xx status is not enough for
  // success. A body that is not JSON becomes a null reason, and a status without a standard phrase
  // gets a placeholder text.
  const Case cases[] = {
      {FakeResponse::json(401, R"({"error":"invalid_client"})"),
       R"({"status_code":401,"message":"401 Unauthorized","reason":{"error":"invalid_client"}})"},
      {FakeResponse::html(503, "<html>down</html>"), R"({"status_code":503,"message":"503 Service Unavailable","reason":null})"},
      {FakeResponse::json(201, R"({"access_token":"a","scope":"s","token_type":"t","expires_in":1})"),
       R"({"status_code":201,"message":"201 Created","reason":{"access_token":"a","scope":"s","token_type":"t","expires_in":1}})"},
      {FakeResponse::json(599, "{}"), R"({"status_code":599,"message":"599 <unknown status code>","reason":{}})"},
  };
  for (const auto& c : cases) {
    gateway.on("POST", "/token", c.answer);
    auto outcome = fetch(*app);
    ASSERT_TRUE(std::holds_alternative<AppTokenFailure>(outcome)) << c.answer.status;
    EXPECT_EQ(json::encode(std::get<AppTokenFailure>(outcome)), c.outcome);
    EXPECT_EQ(session().apim_token, "");
    EXPECT_EQ(session().app_expires_in, 60);
    EXPECT_EQ(*decrypt_from_storage(*row("apim_token")), "");
    EXPECT_EQ(row("app_expires_in"), "60");
  }
}

TEST_F(AuthTest, AppTokenBodyThatDoesNotDecodeChangesNothing) {
  set_session([](store::Session& s) { s.apim_token = "kept"; });
  // A lifetime written as 3600.0 fails to decode because an integer is required, and the second
  // body has no lifetime at all.
  for (const char* body : {R"({"access_token":"a","scope":"s","token_type":"t","expires_in":3600.0})",
                           R"({"access_token":"a","scope":"s","token_type":"t"})"}) {
    gateway.on("POST", "/token", FakeResponse::json(200, body));
    auto outcome = fetch(*app);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_TRUE(std::get<std::string>(outcome).starts_with("Error parsing JSON response: ")) << std::get<std::string>(outcome);
    EXPECT_EQ(session().apim_token, "kept");
  }
}

TEST_F(AuthTest, AppTokenWithoutAnswerResetsAndRetriesLater) {
  std::string base;
  {
    // This gateway is destroyed at the end of the block, so its address no longer has a listener
    // and the request gets no answer.
    FakeGateway gone;
    base = gone.base();
  }
  context::install_deployment(*app, deployment_for_gateway(base, dirs.root()));
  set_session([](store::Session& s) {
    s.apim_token = "old";
    s.app_expires_in = 2700;
  });
  auto outcome = fetch(*app);
  EXPECT_EQ(std::get<std::string>(outcome), "Error making request");
  EXPECT_EQ(session().apim_token, "");
  EXPECT_EQ(session().app_expires_in, 60);
  EXPECT_EQ(*decrypt_from_storage(*row("apim_token")), "");
}

TEST(RefreshInterval, ThreeQuartersWithAFloorAndNoOverflow) {
  // Multiplying INT64_MAX by 3 first would overflow, so the expected value splits it: n = 4q + r
  // gives 3q + 3r / 4, here with r = 3 and 9 / 4 = 2. Small and negative lifetimes hit the floor:
  // 81 gives 60.75, cut to 60, and -5 gives 60.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {3600, 2700}, {82, 61}, {81, 60}, {80, 60}, {0, 60}, {-5, 60}, {INT64_MAX, INT64_MAX / 4 * 3 + (INT64_MAX % 4) * 3 / 4}};
  for (auto [lifetime, interval] : cases) EXPECT_EQ(store::user_token_refresh_interval(lifetime), interval) << lifetime;
  EXPECT_EQ(store::app_token_refresh_interval(INT32_MAX), static_cast<std::int32_t>(std::int64_t{INT32_MAX} * 3 / 4));
}

}  // namespace
}  // namespace kovraplus::auth::testing
