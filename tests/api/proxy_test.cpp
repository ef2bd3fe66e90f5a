/*
 * Checks how requests from an embedded frame are passed on to a site and how the site's answer is
 * turned back for the frame. The handler is mostly called directly, with the fake gateway as the
 * origin; the last test goes through the registered scheme of a headless app, where the check of
 * the asking page comes in as well. Cookies set by a site are stored in the app under its origin,
 * so later requests in the same test carry them.
 */
#include "api/proxy.h"
#include "api_fixture.h"
#include "app/scheme_bridge.h"
#include "support/headless_app.h"

namespace kovraplus::api::testing {
namespace {

class ProxyTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    sites = deployment_for_gateway(gateway.base(), dir.path());
    sites.ipo_production_origin = gateway.base();
    // Of these origins just the ipo production one is the gateway. The others end in .invalid, a
    // reserved suffix that does not resolve, so a request sent to a wrong origin fails instead of
    // reaching some host.
    sites.ipo_staging_origin = "https://ipo-staging.invalid";
    sites.chart_production_origin = "https://chart.invalid";
    sites.chart_development_origin = "https://chart-dev.invalid";
    context::install_deployment(*app, sites);
  }

  Result<ProxyAnswer> forward(ProxyRequest request, bool flag = false) {
    // The origin is handed over as it is, so these calls do not depend on the environment number.
    // The flag ends up in the isuat header: the header test passes true and finds "true" at the
    // site.
    return run(api_proxy_handler(*app, std::move(request), default_http_client(sites), gateway.base(), flag));
  }

  static std::vector<std::string> values(const http::Headers& headers, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers) {
      if (n == name) out.push_back(v);
    }
    return out;
  }

  context::Deployment sites;
};

TEST_F(ProxyTest, OriginPerSchemeAndEnvironment) {
  // The two schemes read -1 differently: ipo goes to staging for it, tradingview to production.
  // The number 2 and an unknown scheme yield an empty origin.
  EXPECT_EQ(proxy_origin(sites, "ipo", 0), gateway.base());
  EXPECT_EQ(proxy_origin(sites, "ipo", 1), "https://ipo-staging.invalid");
  EXPECT_EQ(proxy_origin(sites, "ipo", -1), "https://ipo-staging.invalid");
  EXPECT_EQ(proxy_origin(sites, "tradingview", -1), "https://chart.invalid");
  EXPECT_EQ(proxy_origin(sites, "tradingview", 0), "https://chart.invalid");
  EXPECT_EQ(proxy_origin(sites, "tradingview", 1), "https://chart-dev.invalid");
  EXPECT_EQ(proxy_origin(sites, "ipo", 2), "");
  EXPECT_EQ(proxy_origin(sites, "other", 0), "");
}

TEST_F(ProxyTest, PathAndQueryReachTheSite) {
  gateway.on("GET", "/", FakeResponse::text(200, "root"));
  gateway.on("GET", "/a/b", FakeResponse::text(200, "ab"));
  // The path and query go on unchanged: %20 stays encoded and a bare "?" is kept. The host after
  // the scheme has no influence, and the fragment is cut off.
  const std::pair<std::string, std::string> cases[] = {
      {"ipo://proxy/", "/"},
      {"ipo://proxy/a/b?x=1&y=%20", "/a/b?x=1&y=%20"},
      {"ipo://proxy/a/b?", "/a/b?"},
      {"ipo://other-host/a/b#frag", "/a/b"},
  };
  for (const auto& [uri, target] : cases) {
    auto r = forward(ProxyRequest{.uri = uri});
    ASSERT_TRUE(r) << uri << ": " << r.error().message;
  }
  auto seen = gateway.requests();
  // Has to stop the test on a mismatch, because the loop below indexes cases by the number of
  // requests seen.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].target, cases[i].second);
  EXPECT_FALSE(forward(ProxyRequest{.uri = "not a url"}));
}

TEST_F(ProxyTest, HeadersAreFilteredAndTheTokenAdded) {
  gateway.on("POST", "/api/data", FakeResponse::json(401, R"({"denied":true})"));
  // Host, Authorization and isuat from the frame must give way to the proxy's values, whereas both
  // spellings of x-test have to pass. Content-Length 7 is also the true length of "payload".
  ProxyRequest request{.method = "POST",
                       .uri = "ipo://proxy/api/data",
                       .headers = {{"Host", "proxy"},
                                   {"Authorization", "frame's own"},
                                   {"Content-Length", "7"},
                                   {"isuat", "maybe"},
                                   {"X-Test", "1"},
                                   {"x-test", "2"},
                                   {"Cookie", "b=2"}},
                       .body = "payload"};
  auto r = forward(std::move(request), true);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 401);  // the site's own answer, untouched
  EXPECT_EQ(r->body, R"({"denied":true})");
  EXPECT_TRUE(heard().empty());
  auto seen = gateway.requests().at(0);
  EXPECT_EQ(seen.body, "payload");
  EXPECT_EQ(seen.header("authorization"), "user-token");
  EXPECT_EQ(seen.header("isuat"), "true");
  EXPECT_EQ(seen.header("cookie"), "b=2");
  EXPECT_EQ(seen.header("host"), "127.0.0.1:" + std::to_string(gateway.port()));
  EXPECT_EQ(seen.header("content-length"), "7");
  std::vector<std::string> tests;
  for (const auto& [n, v] : seen.headers) {
    if (n == "x-test" || n == "X-Test") tests.push_back(v);
  }
  EXPECT_EQ(tests, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(values(r->headers, "Access-Control-Allow-Origin"), std::vector<std::string>{"app://localhost"});
  EXPECT_EQ(values(r->headers, "content-type"), std::vector<std::string>{"application/json"});
}

TEST_F(ProxyTest, CookiesAreKeptPerSiteAndRewrittenForTheFrame) {
  FakeResponse first = FakeResponse::text(200, "one");
  // The rewriting drops Secure and SameSite in either case, and Domain when it has a value. A
  // Domain without "=" stays, and "tail=1;" comes out as "tail=1; " because its empty last part is
  // kept.
  first.headers = {{"Set-Cookie", "sid=abc; Path=/; Domain=example.com; Secure; HttpOnly; SameSite=Lax"},
                   {"Set-Cookie", "theme=dark; SECURE; samesite=None; Domain"},
                   {"Set-Cookie", "tail=1;"},
                   {"Set-Cookie", "noequals; Path=/"},
                   {"Set-Cookie", "theme=light"}};
  first.body = "one";
  gateway.on("GET", "/login", first);
  auto r = forward(ProxyRequest{.uri = "ipo://proxy/login"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(values(r->headers, "set-cookie"),
            (std::vector<std::string>{"sid=abc; Path=/; HttpOnly", "theme=dark; Domain", "tail=1; ", "noequals; Path=/",
                                      "theme=light"}));
  // The stored side keeps name and value only. theme was set twice and appears once, with its
  // later value light; "noequals" has no value to store and is missing.
  EXPECT_EQ(proxy_cookie_header(*app, gateway.base()), "sid=abc; tail=1; theme=light");
  EXPECT_EQ(proxy_cookie_header(*app, "https://chart.invalid"), "");

  FakeResponse logout = FakeResponse::text(200, "bye");
  logout.headers = {{"Set-Cookie", "sid=; Path=/"}};
  logout.body = "bye";
  gateway.on("GET", "/logout", logout);
  ASSERT_TRUE(forward(ProxyRequest{.uri = "ipo://proxy/logout", .headers = {{"cookie", "b=2"}}}));
  // This request left before the logout answer came, so sid is still in it, and the frame's own
  // cookie follows the stored ones. The empty sid in the answer then removes the stored one.
  EXPECT_EQ(gateway.requests().at(1).header("cookie"), "sid=abc; tail=1; theme=light; b=2");
  EXPECT_EQ(proxy_cookie_header(*app, gateway.base()), "tail=1; theme=light");
}

TEST_F(ProxyTest, AnswerWithoutContentTypeIsOctetStream) {
  FakeResponse bare;
  bare.status = 200;
  bare.body = "\x01\x02";
  gateway.on("GET", "/bin", bare);
  auto r = forward(ProxyRequest{.uri = "ipo://proxy/bin"});
  ASSERT_TRUE(r);
  EXPECT_EQ(values(r->headers, "content-type"), std::vector<std::string>{"application/octet-stream"});
  EXPECT_EQ(r->body, "\x01\x02");
}

TEST_F(ProxyTest, SchemeBridgeAnswersOurPagesOnly) {
  gateway.on("GET", "/page", FakeResponse::html(200, "<p>ipo</p>"));
  store::Session session;
  session.user_access_token = "user-token";
  // This app is separate from the fixture's, so it needs a deployment and session of its own; the
  // deployment still points to the same gateway.
  test::HeadlessApp bridged({.configure = [](framework::Builder& builder) { app::register_proxy_schemes(builder); },
                             .deployment = sites,
                             .session = session});
  auto* backend = &bridged.backend();

  auto ours = backend->request("ipo", framework::SchemeRequest{.uri = "ipo://proxy/page", .page_uri = "app://localhost/"});
  EXPECT_EQ(ours.status, 200);
  EXPECT_EQ(ours.body, "<p>ipo</p>");
  EXPECT_EQ(ours.mime, "text/html; charset=utf-8");

  auto foreign = backend->request("ipo", framework::SchemeRequest{.uri = "ipo://proxy/page", .page_uri = "https://evil.example/"});
  EXPECT_EQ(foreign.status, 403);
  // Still the one request from our page: the foreign page was turned away before anything was
  // sent.
  EXPECT_EQ(gateway.requests().size(), 1u);

  set_api_environment(bridged.app(), 5);
  auto nowhere = backend->request("ipo", framework::SchemeRequest{.uri = "ipo://proxy/page", .page_uri = "app://localhost/"});
  EXPECT_EQ(nowhere.status, 500);
  EXPECT_EQ(nowhere.mime, "text/plain");
  EXPECT_FALSE(nowhere.body.empty());
}

}  // namespace
}  // namespace kovraplus::api::testing
