// The sandbox's e-IPO site through the program's own "ipo" scheme handler and API proxy, as the
// page's frame reaches it: with the signed-in user's token the start page lists the offerings and
// each offering's page answers; with a stale token a page tells its parent "token_expire" with the
// page to reopen, and the frame's own authorization never replaces the core's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/scheme_bridge.h"
#include "framework/headless/headless_backend.h"
#include "gateway.h"
#include "support/fake_gateway/gateway_deployment.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::sandbox {
namespace {

using test::FakeGateway;

class SandboxIpoSite : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& chain = FakeGateway::pinned_chain();
    auto started = Gateway::start(GatewaySettings{.certificate_chain_pem = chain.server_chain_pem(),
                                                  .private_key_pem = chain.leaf_key_pem,
                                                  .port = 0,
                                                  .config = built_in_config(context::built_in_deployment())});
    ASSERT_TRUE(started) << started.error().message;
    broker = std::move(*started);
    sites = test::deployment_for_gateway(broker->base(), dirs.root());
    sites.ipo_production_origin = broker->base();
    sites.ipo_staging_origin = broker->base();
  }

  // The scheme's answer to a frame of our page asking `uri`, the core holding `token`.
  framework::SchemeResponse frame_asks(const std::string& token, const std::string& uri,
                                       framework::Headers headers = {}) {
    store::Session session;
    session.user_access_token = token;
    test::HeadlessApp core({.configure = [](framework::Builder& builder) { app::register_proxy_schemes(builder); },
                            .deployment = sites,
                            .session = session});
    return core.backend().request(
        "ipo", framework::SchemeRequest{.uri = uri, .headers = std::move(headers), .page_uri = "app://localhost/"});
  }

  std::string demo_token() {
    return broker->state().issue_user_tokens(*broker->state().find_user("demo"), Clock::now()).access_token;
  }

  test::AppDirs dirs;
  std::unique_ptr<Gateway> broker;
  context::Deployment sites;
};

TEST_F(SandboxIpoSite, TheSignedInUserSeesTheOfferingsAndEachOfferingsPage) {
  const auto start = frame_asks(demo_token(), "ipo://proxy/");
  ASSERT_EQ(start.status, 200) << start.body;
  EXPECT_EQ(start.mime, "text/html; charset=utf-8");
  EXPECT_NE(start.body.find("Signed in as demo"), std::string::npos) << start.body;
  // The first offering's link: "e-ipo/offering?code=CODE".
  const std::string link_start = "href=\"e-ipo/offering?code=";
  const auto at = start.body.find(link_start);
  ASSERT_NE(at, std::string::npos) << start.body;
  const auto code_at = at + link_start.size();
  const std::string code = start.body.substr(code_at, start.body.find('"', code_at) - code_at);
  ASSERT_FALSE(code.empty());
  std::size_t rows = 0;
  for (auto at = start.body.find("<tr><td><a "); at != std::string::npos; at = start.body.find("<tr><td><a ", at + 1)) ++rows;
  EXPECT_GE(rows, 3u);  // several offerings, each a row with its link

  const auto offering = frame_asks(demo_token(), "ipo://proxy/e-ipo/offering?code=" + code);
  ASSERT_EQ(offering.status, 200) << offering.body;
  EXPECT_NE(offering.body.find("data-testid=\"ipo-offering\">" + code + " · "), std::string::npos) << offering.body;
  EXPECT_EQ(frame_asks(demo_token(), "ipo://proxy/e-ipo/offering?code=NOPE").status, 404);
}

TEST_F(SandboxIpoSite, AStaleTokenTellsTheParentToRefreshAndReopenThePage) {
  const struct {
    const char* uri;
    const char* last_page;
  } cases[] = {
      {"ipo://proxy/", ""},
      {"ipo://proxy/e-ipo/offering?code=BBCA", "e-ipo/offering?code=BBCA"},
      // Nothing of the address can end the script's text.
      {"ipo://proxy/e-ipo/offering?code=%22%3C/script%3E", "e-ipo/offering?code=%22%3C/script%3E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto answer = frame_asks("stale-token", c.uri);
    EXPECT_EQ(answer.status, 401);
    EXPECT_NE(answer.body.find(std::string("parent.postMessage({instruksi:\"token_expire\",lastPage:\"") +
                               c.last_page + "\"},\"*\")"),
              std::string::npos)
        << answer.body;
    EXPECT_EQ(answer.body.find("Signed in as"), std::string::npos);
  }
  // A frame cannot bring a token of its own: the core's stale one is what the site sees.
  const auto own = frame_asks("stale-token", "ipo://proxy/", {{"Authorization", demo_token()}});
  EXPECT_EQ(own.status, 401) << own.body;
}

}  // namespace
}  // namespace kovraplus::sandbox
