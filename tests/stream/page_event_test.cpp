// A stream message in the real page: the embedded page in a WebKitGTK window under Xvfb, over the
// real bridge and the program's commands, connected to a real nats-server. The page's check panel
// ("?e2e=1") connects, subscribes and listens; a message published to the server must show up in
// the page as the event of the name the subscribe command answered.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/environment.h"
#include "command/dispatcher.h"
#include "context/app_context.h"
#include "context/assets.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "json/json.h"
#include "market/runner.h"
#include "runtime/main_thread.h"
#include "store/session_cache.h"
#include "stream/nats_state.h"
#include "stream/teardown.h"
#include "support/embedded_page.h"
#include "support/main_loop.h"
#include "support/page_script.h"
#include "support/nats/libnats_client.h"
#include "support/nats/nats_server.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::framework {
namespace {

using namespace std::chrono_literals;
using gtk::GtkWindowImpl;
using test::pump_until;
using test::js;
using test::wait_js;

[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

std::string json_string(const std::string& s) {
  return json::write(boost::json::value(s));
}

class StreamPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context::Deployment d = context::built_in_deployment();
    d.market_data_production_base = server.ws_url();
    d.market_data_development_base = server.ws_url();
    context::install_deployment(d);
    api::set_api_environment(0);

    Builder builder;
    builder.invoke_handler(command::invoke_handler);
    builder.manage(std::make_shared<stream::NatsState>());
    auto app = builder.build(test::embedded_page_context(), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    runtime::set_main_dispatcher([a = *app_](std::function<void()> fn) { a.post_to_main(std::move(fn)); });
    store::Session session;
    session.apim_token = "app-token";
    session.user_access_token = "user-token";
    session.user_refresh_token = "refresh-token";
    app_->manage(std::make_shared<store::SessionCache>(session));
    auto window = app_->create_window({.label = "main", .url = "index.html?e2e=1", .title = "stream page"});
    ASSERT_TRUE(window) << window.error().message;
    window_ = std::dynamic_pointer_cast<GtkWindowImpl>(*window);
    ASSERT_TRUE(window_);
    ASSERT_EQ(wait_js(*window_, "document.querySelector('#core-check') !== null", "true"), "true")
        << "the page did not show its check panel";
  }

  void TearDown() override {
    if (app_) stream::close_nats_blocking(app_->state<stream::NatsState>());
    window_.reset();
    test::close_test_app(app_);
    runtime::set_main_dispatcher(nullptr);
  }

  // Invokes through the panel and returns what it shows: [state, value].
  std::string invoke(const std::string& cmd, const std::string& args_json) {
    ++answers_;
    js(*window_, "document.querySelector('#core-cmd').value = " + json_string(cmd) +
                     "; document.querySelector('#core-args').value = " + json_string(args_json) +
                     "; document.querySelector('#core-invoke').click(); true");
    EXPECT_EQ(wait_js(*window_, "document.querySelector('#core-result').dataset.answers",
                      "\"" + std::to_string(answers_) + "\""),
              "\"" + std::to_string(answers_) + "\"");
    return js(*window_,
              "JSON.stringify([document.querySelector('#core-result').dataset.state, "
              "JSON.parse(document.querySelector('#core-result').textContent)])");
  }

  void listen(const std::string& event) {
    js(*window_, "document.querySelector('#core-listen-event').value = " + json_string(event) +
                     "; document.querySelector('#core-listen').click(); true");
    // The panel lists the events it listens to, joined by commas.
    ASSERT_EQ(wait_js(*window_,
                      "document.querySelector('#core-listening').textContent.split(',').includes(" +
                          json_string(event) + ")",
                      "true"),
              "true");
  }

  test::AppDirs dirs_;
  test::NatsServer server;
  std::optional<App> app_;
  std::shared_ptr<GtkWindowImpl> window_;
  int answers_ = 0;
};

TEST_F(StreamPageTest, AMessagePublishedToTheServerArrivesInThePageAsItsEvent) {
  ASSERT_EQ(invoke("nats_connect", "{}"), R"("[\"ok\",null]")");
  ASSERT_EQ(invoke("subscribe_position", R"({"currentUserId":"U1"})"), R"("[\"ok\",\"kovra-portfolio-U1\"]")");
  listen("kovra-portfolio-U1");
  // The subscription reaches the server on the client's next flush; publish until the page hears.
  const std::string heard = "document.querySelector('#core-heard li')?.textContent ?? ''";
  const std::string expected = json_string(R"(kovra-portfolio-U1 "{\"a\":1}")");
  std::string last;
  for (int i = 0; i < 20 && last != expected; ++i) {
    {
      test::LibnatsClient publisher(server.tcp_url());
      publisher.publish("kovra.portfolio.U1", R"({"a":1})");
      publisher.flush();
    }
    pump_until([&] { return (last = js(*window_, heard)) != "\"\""; }, 1s);
    if (last != "\"\"") break;
  }
  EXPECT_EQ(last, expected);
}

// The simulated market (seeded, its clock pinned open) publishing on the server: the page's
// subscriptions to a stock's book and last price and to the composite each see their values change.
TEST_F(StreamPageTest, TheSimulatedMarketMovesABookALastPriceAndTheCompositeInThePage) {
  ASSERT_EQ(invoke("nats_connect", "{}"), R"("[\"ok\",null]")");
  std::vector<std::string> events;
  for (const auto& [command, args] : {std::pair{"subscribe_orderbook", R"({"stockCode":"BBCA"})"},
                                      std::pair{"subscribe_lastprice", R"({"stockCode":"BBCA"})"},
                                      std::pair{"subscribe_indices", R"({"indexName":"composite"})"}}) {
    auto answer = json::parse(json::parse(invoke(command, args)).value().as_string());
    ASSERT_TRUE(answer && answer->is_array() && answer->as_array().at(1).is_string()) << command;
    events.emplace_back(answer->as_array().at(1).as_string());
    listen(events.back());
  }
  auto market = sandbox::market::MarketRunner::start(
      {.nats = server.tcp_url(), .seed = 7, .clock = sandbox::market::ClockMode::Open, .rate = 2000});
  ASSERT_TRUE(market) << market.error().message;
  // The distinct values of one field among the payloads heard for one event.
  auto distinct = [&](const std::string& event, const char* field) {
    const std::string script =
        "(() => { const name = " + json_string(event) + ", key = " + json_string(field) +
        ", seen = new Set(); for (const li of document.querySelectorAll('#core-heard li')) {"
        " const t = li.textContent ?? ''; if (!t.startsWith(name + ' ')) continue;"
        " try { const p = JSON.parse(t.slice(name.length + 1)); if (p && key in p) seen.add(JSON.stringify(p[key])); }"
        " catch (e) {} } return seen.size; })()";
    return std::stoi(js(*window_, script));
  };
  const bool moved = pump_until([&] {
    return distinct(events[0], "buyOrderBook") >= 2 && distinct(events[1], "last") >= 2 &&
           distinct(events[2], "last") >= 2;
  }, 30s);
  EXPECT_TRUE(moved) << distinct(events[0], "buyOrderBook") << " books, " << distinct(events[1], "last")
                     << " last prices, " << distinct(events[2], "last") << " composite values";
  ASSERT_TRUE((*market)->stop());
}

}  // namespace
}  // namespace kovraplus::framework
