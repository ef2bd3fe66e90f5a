// The technical chart's frame in a real WebKitGTK window under Xvfb: the embedded page frames the
// "tradingview" scheme, the program's scheme handler and proxy carry the core's user token to the
// sandbox's chart site on its own listener, and the chart page reports its range back to the page.
// With a token that is no user's the site refuses the page and the frame reports nothing.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/scheme_bridge.h"
#include "app/commands/table.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/invocation.h"
#include "gateway.h"
#include "store/session_cache.h"
#include "support/embedded_page.h"
#include "support/fake_gateway/fake_gateway.h"
#include "support/fake_gateway/gateway_deployment.h"
#include "support/main_loop.h"
#include "support/page_script.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::framework {
namespace {

using gtk::GtkWindowImpl;
using test::js;
using test::wait_js;

[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

class ChartFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& chain = test::FakeGateway::pinned_chain();
    auto started = sandbox::Gateway::start(sandbox::GatewaySettings{
        .certificate_chain_pem = chain.server_chain_pem(),
        .private_key_pem = chain.leaf_key_pem,
        .port = 0,
        .config = sandbox::built_in_config(context::built_in_deployment()),
        .chart_port = 0});
    ASSERT_TRUE(started) << started.error().message;
    broker_ = std::move(*started);

    Builder builder;
    builder.invoke_handler(command::invoke_handler);
    app::register_proxy_schemes(builder);
    auto app = builder.build(test::embedded_page_context(), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    auto sites = test::deployment_for_gateway(broker_->base(), dirs_.root());
    sites.chart_production_origin = broker_->chart_base();
    sites.chart_development_origin = broker_->chart_base();
    context::install_deployment(*app_, sites);
  }

  void TearDown() override {
    window_.reset();
    test::close_test_app(app_);
    broker_.reset();
  }

  // Opens the page with the core holding `token`, frames the chart of `stock` and answers the
  // frame's messages the page heard once the frame has loaded, as "origin instruksi" lines.
  std::string frame_chart(const std::string& token, const std::string& stock) {
    store::Session session;
    session.user_access_token = token;
    app_->manage(std::make_shared<store::SessionCache>(session));
    auto window = app_->create_window({.label = "main", .url = "index.html?e2e=1", .title = "chart frame"});
    EXPECT_TRUE(window) << window.error().message;
    if (!window) return "";
    window_ = std::dynamic_pointer_cast<GtkWindowImpl>(*window);
    EXPECT_EQ(wait_js(*window_, "document.querySelector('#core-check') !== null", "true"), "true");
    js(*window_,
       "window.heard = []; window.addEventListener('message', (e) => window.heard.push(e.origin + ' ' + e.data?.instruksi));"
       "(() => { const f = document.createElement('iframe'); f.id = 'chart';"
       " f.onload = () => (window.chartLoaded = true);"
       " f.src = 'tradingview://proxy/?stockCode=" + stock + "&interval=D&userId=C1&is_uat=false&disabledHeaderSymbolSearch=true';"
       " document.body.appendChild(f); return true; })()");
    EXPECT_EQ(wait_js(*window_, "window.chartLoaded === true", "true"), "true") << "the frame did not load";
    // The frame's script runs before its load event, so what it posted is queued before the page's
    // own message after the load: once that one is heard, the frame has said all it will.
    js(*window_, "window.postMessage({instruksi: 'end'}, '*'); true");
    wait_js(*window_, "window.heard.some((m) => m.endsWith(' end'))", "true");
    return js(*window_, "window.heard.filter((m) => !m.endsWith(' end')).join('|')");
  }

  test::AppDirs dirs_;
  std::unique_ptr<sandbox::Gateway> broker_;
  std::optional<App> app_;
  std::shared_ptr<GtkWindowImpl> window_;
};

TEST_F(ChartFrameTest, TheSignedInUsersChartLoadsAndReportsItsRangeToThePage) {
  const std::string token =
      broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), sandbox::Clock::now()).access_token;
  EXPECT_EQ(frame_chart(token, "BBCA"), "\"tradingview://proxy date_range\"");
  EXPECT_EQ(js(*window_, "document.getElementById('chart').src.includes(" + json_string(token) + ")"), "false");
}

TEST_F(ChartFrameTest, AStaleTokenLeavesTheFrameRefusedAndSilent) {
  EXPECT_EQ(frame_chart("stale-token", "BBCA"), "\"\"");
}

}  // namespace
}  // namespace kovraplus::framework
