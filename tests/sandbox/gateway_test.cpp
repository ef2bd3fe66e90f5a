// The gateway as a whole: the bearer rule on every route, a request no route takes, the login key's
// scrambling and the built-in data.
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

// Crosses every listed route with every kind of credential. The requests differ only in the
// authorization header, and the last credential gets a 200, so a 401 in the other rows is down to
// the token and not to the body or the route.
TEST_F(SandboxRoutes, EveryRouteWantsACurrentApplicationTokenOfThisRun) {
  const auto now = Clock::now();
  const GatewayClient& client = broker_->state().config().clients.front();
  // A second gateway issues a token for the same client at the same moment. It must still be
  // refused here, which shows that a token is good only at the run that issued it.
  auto other = start_broker();
  const std::string other_run = other->state().issue_app_token(client, now);
  // Issuing the token as of two hours ago makes it expired already, with no waiting in the test.
  const std::string expired = broker_->state().issue_app_token(client, now - std::chrono::hours(2));
  const std::string current = app_token();
  // A user token is no application token.
  const std::string user_token =
      broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), now).access_token;
  // This comes from a second issue of user tokens, apart from the access token above, because the
  // renewal route needs a real refresh token to reach its 200.
  const std::string refresh_body =
      R"({"refreshToken":")" +
      broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), now).refresh_token + R"("})";

  struct Route {
    const char* method;
    const char* target;
    std::string body;
  } routes[] = {{"POST", LOGIN, login_body("demo", "demo123")},
                {"POST", REFRESH, refresh_body},
                {"GET", STOCK_INIT, ""},
                {"GET", FRAKSI, ""}};
  struct Credential {
    const char* name;
    // No value means that no authorization header is sent at all, which is a different case from a
    // header without a usable token.
    std::optional<std::string> header;
    long status;
  } credentials[] = {
      {"none", std::nullopt, 401},
      {"empty bearer", "authorization: Bearer ", 401},
      {"garbage", bearer("not-a-token"), 401},
      {"expired", bearer(expired), 401},
      {"from another run", bearer(other_run), 401},
      {"a user access token", bearer(user_token), 401},
      {"current", bearer(current), 200},
  };
  // The renewal route gets the same refresh token seven times, with the current credential last.
  // Its expected 200 therefore also shows that the six refused requests did not use the token up.
  for (const Route& route : routes) {
    for (const Credential& credential : credentials) {
      SCOPED_TRACE(std::string(route.target) + " with " + credential.name);
      std::vector<std::string> headers{"content-type: application/json"};
      if (credential.header) headers.push_back(*credential.header);
      const HttpsReply reply = send(route.method, route.target, headers, route.body);
      // Stops on a failed connection or handshake, where the status says nothing about the token
      // rule.
      ASSERT_TRUE(reply.transferred) << reply.error;
      EXPECT_EQ(reply.status, credential.status) << reply.body;
      if (reply.status == 401) {
        // The record the program decodes for a refused login or renewal.
        auto failure = json::decode<FailureRecord>(reply.body);
        ASSERT_TRUE(failure) << failure.error().message;
        EXPECT_EQ(failure->status, 401);
        EXPECT_TRUE(failure->error);
      }
    }
  }
}

TEST(SandboxData, BuiltInDataLoadsAndBrokenUserFilesAreRefused) {
  EXPECT_GE(built_in_users().size(), 9u);
  for (const auto& user : built_in_users()) {
    SCOPED_TRACE(user.username);
    // A built-in user answers a login in one of two ways: status 200 comes with a profile, and
    // another status comes with a failure record that repeats that same status.
    if (user.status == 200) {
      ASSERT_TRUE(user.profile);
    } else {
      // The failure record the program decodes, with the answer's own status.
      auto failure = json::decode<FailureRecord>(user.failure);
      ASSERT_TRUE(failure) << failure.error().message;
      EXPECT_EQ(failure->status, user.status);
    }
  }

  // A complete profile, shared by the good case and the duplicate case, so that the duplicate is
  // refused for its repeated name and not for a missing field.
  const std::string profile =
      R"({"name":"n","email":"e","email_verified":true,"user_cif":"c","user_kovra":"k","list_acc":["1T"],)"
      R"("reg_step":"r","need_chg_pass":0,"new_user":0,"mi_delay_status":"m","sku_adv_order_status":0,)"
      R"("sku_adv_order_url":"","device_status":"TRUSTED"})";
  // Each refused text breaks one rule. The user listed twice has another password and status the
  // second time, so the username alone decides what a duplicate is; 42 is a number but not an HTTP
  // status.
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"one good user", R"([{"username":"a","password":"p","status":200,"profile":)" + profile + "}]", true},
      {"listed twice",
       R"([{"username":"a","password":"p","status":200,"profile":)" + profile +
           R"(},{"username":"a","password":"q","status":503,"failure":{"status":503}}])",
       false},
      {"200 without profile", R"([{"username":"a","password":"p","status":200}])", false},
      {"failure not an object", R"([{"username":"a","password":"p","status":401,"failure":"x"}])", false},
      {"not a status", R"([{"username":"a","password":"p","status":42,"failure":{}}])", false},
      {"no username", R"([{"username":"","password":"p","status":503,"failure":{}}])", false},
      {"not a list", R"({"username":"a"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto users = parse_demo_users(c.text);
    // The error is read only when parsing failed, since a good result has none to show.
    EXPECT_EQ(users.ok(), c.ok) << (users ? std::string() : users.error().message);
  }
}

// A path no route file serves is named in a 501, as the routes the sandbox lists but cannot answer
// are, so a page calling something not built yet sees which call it was.
TEST_F(SandboxRoutes, ARequestNoRouteTakesAnswers501NamingItself) {
  // The answer names the method and the path without the query: a GET of "/kp-nothing/v1/here?x=1"
  // is reported as "GET /kp-nothing/v1/here".
  struct Case {
    const char* method;
    const char* target;
    const char* named;
  } cases[] = {
      {"GET", "/kp-nothing/v1/here?x=1", "GET /kp-nothing/v1/here"},
      {"POST", "/kp-stock-util/v1/stockinit", "POST /kp-stock-util/v1/stockinit"},  // served for GET only
      {"DELETE", "/", "DELETE /"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The token is a current one, so the request gets past the bearer rule and the 501 comes from
    // the missing route; without it a 401 could hide that.
    const HttpsReply reply = send(c.method, c.target, {bearer(app_token())});
    ASSERT_TRUE(reply.transferred) << reply.error;
    EXPECT_EQ(reply.status, 501) << reply.body;
    EXPECT_EQ(reply.content_type, "application/json");
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << reply.body;
    EXPECT_EQ(failure->status, 501);
    EXPECT_TRUE(failure->error);
    EXPECT_EQ(failure->message, std::string("The sandbox does not serve ") + c.named);
  }
}

}  // namespace
