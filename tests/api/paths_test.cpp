/*
 * Sends POST calls through a Fetcher to the fixture's fake gateway and compares both what comes
 * back and what went over the wire. Each test goes through one helper, which builds the Fetcher
 * with its authorization and then sends with it. The gateway's request log grows over a whole
 * test, so a loop over cases has to pick out its own request.
 */
#include "api/fetcher.h"
#include "api_fixture.h"

namespace kovraplus::api::testing {
namespace {

// The lambda captures nothing and takes its values as parameters, because a coroutine copies
// parameters into its frame but reaches captures through the lambda object, which is a temporary
// here. For that reason url, a reference outside, becomes a string by value inside.
Result<SuccessResponse, ErrorResponse> send_fetcher(framework::App app, const std::string& url, std::string body) {
  return run([](framework::App a, std::string u, std::string b) -> asio::awaitable<Result<SuccessResponse, ErrorResponse>> {
    Fetcher f = co_await with_authorization(fetcher_request(a));
    co_return co_await fetcher_send(f, http::Method::post, u, std::move(b));
  }(std::move(app), url, std::move(body)));
}

TEST_F(ApiTest, FetcherReadsTheServersOwnRecords) {
  const std::string url = gateway.base() + "/kp-account-auth/v4/auth/otp";
  struct Case {
    FakeResponse answer;
    bool ok;
    std::string page;  // the command's value or error value
  };
  // A success without data encodes it as null, while a success without length does not decode at
  // all and counts as an error, even at HTTP 200.
  const Case cases[] = {
      {FakeResponse::json(201, R"({"status":201,"message":"sent","length":0})"), true,
       R"({"status":201,"message":"sent","length":0,"data":null})"},
      {FakeResponse::json(200, R"({"status":200,"message":"ok","length":1,"data":{"x":[1]}})"), true,
       R"({"status":200,"message":"ok","length":1,"data":{"x":[1]}})"},
      {FakeResponse::json(400, R"({"status":-1,"message":"bad otp","error":true})"), false,
       R"({"status":-1,"message":"bad otp","data":null,"error":true})"},
      {FakeResponse::html(400, "<html>no</html>"), false, ""},
      {FakeResponse::json(200, R"({"status":200,"message":"ok"})"), false, ""},
  };
  for (const auto& c : cases) {
    gateway.on("POST", "/kp-account-auth/v4/auth/otp", c.answer);
    auto r = send_fetcher(*app, url, R"({"phone":"1"})");
    ASSERT_EQ(r.ok(), c.ok) << c.answer.body;
    if (c.ok) {
      EXPECT_EQ(json::encode(*r), c.page);
    } else if (!c.page.empty()) {
      EXPECT_EQ(json::encode(r.error()), c.page);
    } else {
      // An empty page marks an answer that fits neither record. The HTML at 400 and the incomplete
      // JSON at 200 both end as status 500, so the HTTP status does not survive.
      EXPECT_EQ(r.error().status, 500) << c.answer.body;
      EXPECT_TRUE(r.error().error);
      EXPECT_FALSE(r.error().message.empty());
    }
  }
  auto seen = gateway.requests().at(0);
  EXPECT_EQ(seen.body, R"({"phone":"1"})");
  EXPECT_EQ(seen.header("authorization"), "Bearer app-token");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("accept"), "application/json");
  EXPECT_FALSE(seen.header("accesstoken"));
  EXPECT_FALSE(seen.header("public-key-pins"));
  EXPECT_FALSE(seen.header("device_id"));
}

// Held token: sent as it is. None held (the start had no network): one is fetched first; a fetch
// that fails leaves the bare "Bearer " as before.
TEST_F(ApiTest, FetcherFetchesAnApplicationTokenWhenNoneIsHeld) {
  const std::string path = "/kp-account-auth/v4/auth/otp";
  gateway.on("POST", path, FakeResponse::json(201, R"({"status":201,"message":"sent","length":0})"));
  struct Case {
    const char* held;
    bool fetch_works;
    int fetches;
    const char* sent;
  } cases[] = {{"app-token", true, 0, "Bearer app-token"},
               {"", true, 1, "Bearer fresh-token"},
               {"", false, 1, "Bearer"}};  // the gateway reads the value trimmed
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    // The token is set anew for each case because a successful fetch stores one: without this the
    // third case would start with the second's "fresh-token", and no fetch would take place.
    ASSERT_TRUE(run(store::set_app_access_token(*app, c.held)));
    int fetches = 0;
    install_session_hooks(*app, SessionHooks{.fetch_app_access_token = [&](framework::App a) -> asio::awaitable<Result<>> {
                            ++fetches;
                            if (!c.fetch_works) co_return fail("Couldn't connect to server");
                            co_return co_await store::set_app_access_token(a, "fresh-token");
                          }});
    const std::size_t before = gateway.requests().size();
    ASSERT_TRUE(send_fetcher(*app, gateway.base() + path, "{}"));
    EXPECT_EQ(fetches, c.fetches);
    ASSERT_EQ(gateway.requests().size(), before + 1);
    EXPECT_EQ(gateway.requests().back().header("authorization"), c.sent);
  }
}

TEST_F(ApiTest, FetcherTransportFailureIsAServerError) {
  std::string base;
  {
    // The gateway lives only for this block, so base then names a port where it no longer listens.
    FakeGateway gone;
    base = gone.base();
  }
  auto r = send_fetcher(*app, base + "/x", "{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, 500);
  EXPECT_TRUE(r.error().error);
  EXPECT_FALSE(r.error().data);
}

}  // namespace
}  // namespace kovraplus::api::testing
