// The application token: each deployment pair gets one, any other credential is refused.
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

// Runs a table of requests, each differing in credentials, route or grant. Wrong or missing
// credentials give 401, while a valid pair asking for another grant gives 400.
TEST_F(SandboxRoutes, TokenGrantsEachDeploymentPairAndRefusesAnyOther) {
  const auto pairs = context::built_in_deployment().app_client_credentials;
  ASSERT_FALSE(pairs.prod.id.empty());
  const std::string form = "content-type: application/x-www-form-urlencoded";
  const std::string grant = "grant_type=client_credentials";
  // One token request and the status it must get. The cut secret loses its first character, and
  // the mixed case joins two valid halves, so matching the id or the secret alone is not enough.
  struct Case {
    const char* name;
    const char* target;
    std::vector<std::string> headers;
    std::string body;
    long status;
  } cases[] = {
      {"prod pair, /token/jwt", "/token/jwt", {basic(pairs.prod), form}, grant, 200},
      {"dev pair, /token with the query",
       "/token?grant_type=client_credentials",
       {basic(pairs.dev), form},
       grant,
       200},
      {"mock pair", "/token?grant_type=client_credentials", {basic(pairs.mock), form}, grant, 200},
      {"id of one pair, secret of another",
       "/token?grant_type=client_credentials",
       {basic({pairs.dev.id, pairs.mock.secret}), form},
       grant,
       401},
      {"secret cut short",
       "/token/jwt",
       {basic({pairs.prod.id, pairs.prod.secret.substr(1)}), form},
       grant,
       401},
      {"no authorization", "/token/jwt", {form}, grant, 401},
      {"bearer in place of basic", "/token/jwt", {"authorization: Bearer x", form}, grant, 401},
      {"basic value not base64", "/token/jwt", {"authorization: Basic !!!", form}, grant, 401},
      {"another grant", "/token/jwt", {basic(pairs.prod), form}, "grant_type=password", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpsReply reply = send("POST", c.target, c.headers, c.body);
    // Fatal: without a transferred reply there is no status to judge, and the remaining cases are
    // skipped.
    ASSERT_TRUE(reply.transferred) << reply.error;
    EXPECT_EQ(reply.status, c.status) << reply.body;
    // Holds for refusals as well as for granted tokens.
    EXPECT_EQ(reply.content_type, "application/json");
    if (c.status == 200) {
      auto token = json::decode<AppTokenResponse>(reply.body);
      ASSERT_TRUE(token) << token.error().message;
      EXPECT_EQ(token->token_type, "Bearer");
      EXPECT_EQ(token->expires_in, 3600);
      // The token is what the other routes accept.
      EXPECT_EQ(send("GET", STOCK_INIT, {bearer(token->access_token)}).status, 200);
    } else {
      // A refusal must still be a JSON object with an error member, whichever status it has.
      auto body = json::parse(reply.body);
      ASSERT_TRUE(body && body->is_object()) << reply.body;
      EXPECT_TRUE(body->as_object().contains("error"));
    }
  }
}

}  // namespace
