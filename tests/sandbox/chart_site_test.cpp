// The sandbox's technical-chart site through the program's own "tradingview" scheme handler and API
// proxy, as the page's chart frame reaches it: the signed-in user's token (which the core adds; the
// frame's address never carries it) opens a stock's page with the market's bars at each interval; a
// stale token, an unknown stock or interval, and a page the site does not have are refused plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "app/scheme_bridge.h"
#include "framework/headless/headless_backend.h"
#include "gateway.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "support/fake_gateway/gateway_deployment.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::sandbox {
namespace {

using test::FakeGateway;

class SandboxChartSite : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& chain = FakeGateway::pinned_chain();
    auto started = Gateway::start(GatewaySettings{.certificate_chain_pem = chain.server_chain_pem(),
                                                  .private_key_pem = chain.leaf_key_pem,
                                                  .port = 0,
                                                  .config = built_in_config(context::built_in_deployment()),
                                                  .chart_port = 0});
    ASSERT_TRUE(started) << started.error().message;
    broker = std::move(*started);
    ASSERT_NE(broker->chart_base(), broker->base()) << "the chart site listens on a port of its own";
    sites = test::deployment_for_gateway(broker->base(), dirs.root());
    sites.chart_production_origin = broker->chart_base();
    sites.chart_development_origin = broker->chart_base();
  }

  // The scheme's answer to a chart frame of our page asking `uri`, the core holding `token`.
  framework::SchemeResponse frame_asks(const std::string& token, const std::string& uri, framework::Headers headers = {},
                                       std::string method = "GET") {
    store::Session session;
    session.user_access_token = token;
    test::HeadlessApp core({.configure = [](framework::Builder& builder) { app::register_proxy_schemes(builder); },
                            .deployment = sites,
                            .session = session});
    return core.backend().request("tradingview", framework::SchemeRequest{.uri = uri,
                                                                          .method = std::move(method),
                                                                          .headers = std::move(headers),
                                                                          .page_uri = "app://localhost/"});
  }

  std::string demo_token() {
    return broker->state().issue_user_tokens(*broker->state().find_user("demo"), Clock::now()).access_token;
  }

  // The market a while into its first session, shown to the site; a stock that has traded.
  market::Stock traded_stock() {
    market::Market running{market::built_in_listings()};
    market::Rng rng(7);
    market::Tick tick;
    for (int i = 0; i < 300; ++i) tick = running.step({0, market::OPEN_PIN + i}, rng);
    broker->state().market().update(running, tick);
    const auto traded = std::ranges::find_if(running.stocks(), [](const market::Stock& s) { return s.open > 0 && s.last > 1000; });
    EXPECT_NE(traded, running.stocks().end());
    return *traded;
  }

  static std::string attribute(const std::string& body, const std::string& name) {
    const auto at = body.find(name + "=\"");
    if (at == std::string::npos) return "";
    const auto from = at + name.size() + 2;
    return body.substr(from, body.find('"', from) - from);
  }

  test::AppDirs dirs;
  std::unique_ptr<Gateway> broker;
  context::Deployment sites;
};

TEST_F(SandboxChartSite, TheSignedInUsersFrameShowsTheStocksBarsEndingAtItsLastPrice) {
  const market::Stock stock = traded_stock();
  const std::string code = stock.listing.code;
  const std::string query = "&userId=C1&is_uat=false&disabledHeaderSymbolSearch=true";
  const auto page = frame_asks(demo_token(), "tradingview://proxy/?stockCode=IDX%3A" + code + "&interval=60" + query);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.mime, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("data-testid=\"chart-symbol\">IDX:" + code + "<"), std::string::npos) << page.body;
  EXPECT_EQ(attribute(page.body, "data-last-close"), std::to_string(stock.last));
  EXPECT_NE(page.body.find("data-interval=\"60\" class=\"on\""), std::string::npos);
  EXPECT_EQ(page.body.find("symbol-search\">"), std::string::npos) << "the stock detail's chart has no search";
  EXPECT_GT(std::stoi(attribute(page.body, "data-count")), 1);

  // Every interval the page offers draws bars, the week and month ones fewer than the days they hold.
  int days = 0;
  for (const std::string interval : {"1", "5", "15", "60", "D", "W", "M"}) {
    SCOPED_TRACE(interval);
    const auto answer = frame_asks(demo_token(), "tradingview://proxy/?stockCode=" + code + "&interval=" + interval + query);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(attribute(answer.body, "data-last-close"), std::to_string(stock.last));
    const int count = std::stoi(attribute(answer.body, "data-count"));
    if (interval == "D") days = count;
    if (interval == "W") {
      EXPECT_LT(count, days);
    }
    EXPECT_GT(count, 0);
  }
  // The widget's chart has its own search; a bare or lower-case code is the same stock.
  const auto widget = frame_asks(demo_token(), "tradingview://proxy/?stockCode=" + code + "&interval=D&disabledHeaderSymbolSearch=false");
  EXPECT_NE(widget.body.find("id=\"symbol-search\""), std::string::npos);
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(frame_asks(demo_token(), "tradingview://proxy/?stockCode=" + lower).body.find(">IDX:" + code + "<"), std::string::npos);
}

TEST_F(SandboxChartSite, OnlyTheCoresTokenOfASignedInUserOpensAPage) {
  traded_stock();
  const std::string uri = "tradingview://proxy/?stockCode=BBCA&interval=D";
  const auto stale = frame_asks("stale-token", uri);
  EXPECT_EQ(stale.status, 401);
  EXPECT_NE(stale.body.find("chart-signed-out"), std::string::npos) << stale.body;
  EXPECT_EQ(stale.body.find("chart-bars"), std::string::npos);
  // A frame cannot bring a token of its own, in a header or in its address.
  EXPECT_EQ(frame_asks("stale-token", uri, {{"Authorization", demo_token()}}).status, 401);
  EXPECT_EQ(frame_asks("stale-token", uri + "&authorization=" + demo_token()).status, 401);
  EXPECT_EQ(frame_asks("", uri).status, 401);
}

TEST_F(SandboxChartSite, WhatTheSiteDoesNotHaveIsRefusedPlainly) {
  traded_stock();
  const struct {
    const char* method;
    const char* uri;
    int status;
    const char* says;
  } cases[] = {
      {"GET", "tradingview://proxy/?stockCode=NOPE1&interval=D", 404, "No such symbol"},
      {"GET", "tradingview://proxy/?stockCode=%3Cscript%3E&interval=D", 404, "No such symbol"},
      {"GET", "tradingview://proxy/?stockCode=BBCA&interval=%3Cb%3E", 400, "No such interval: &lt;b&gt;"},
      {"GET", "tradingview://proxy/history?symbol=BBCA&resolution=1D", 501, "The sandbox does not serve GET /history"},
      {"POST", "tradingview://proxy/", 501, "The sandbox does not serve POST /"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto answer = frame_asks(demo_token(), c.uri, {}, c.method);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.says), std::string::npos) << answer.body;
    EXPECT_EQ(answer.body.find("<b>"), std::string::npos);
  }
}

}  // namespace
}  // namespace kovraplus::sandbox
