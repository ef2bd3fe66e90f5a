// A stream message in the real page: the embedded page in a WebKitGTK window under Xvfb, over the
// real bridge and the program's commands, connected to a real nats-server. The page's check panel
// ("?e2e=1") connects, subscribes and listens; a message published to the server must show up in
// the page as the event of the name the subscribe command answered. Signed in as demo against the
// sandbox program and its simulated market, the page sees a book, a last price and the composite move.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/environment.h"
#include "api/session_hooks.h"
#include "app/commands/table.h"
#include "app/session_wiring.h"
#include "auth/refresh_loops.h"
#include "auth/storage_crypto.h"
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
#include "runtime/runtime.h"
#include "sandbox/program.h"
#include "store/database.h"
#include "store/session_cache.h"
#include "store/startup.h"
#include "stream/nats_state.h"
#include "stream/teardown.h"
#include "support/embedded_page.h"
#include "support/main_loop.h"
#include "libnats_client/libnats_client.h"
#include "support/nats/nats_server.h"
#include "support/page_script.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::framework {
namespace {

using namespace std::chrono_literals;
using gtk::GtkWindowImpl;
using test::js;
using test::pump_until;
using test::wait_js;

[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

std::string json_string(const std::string& s) {
  return json::write(boost::json::value(s));
}

class StreamPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    open(market_data_deployment(), [](App& app) {
      store::Session session;
      session.apim_token = "app-token";
      session.user_access_token = "user-token";
      session.user_refresh_token = "refresh-token";
      app.manage(std::make_shared<store::SessionCache>(session));
    });
  }

  // The built-in deployment with the market data on this test's server.
  context::Deployment market_data_deployment() {
    context::Deployment d = context::built_in_deployment();
    d.market_data_production_base = server.ws_url();
    d.market_data_development_base = server.ws_url();
    return d;
  }

  // Builds the app on `d`, gives it its session through `prepare` and opens the page's check panel.
  void open(const context::Deployment& d, const std::function<void(App&)>& prepare) {

    Builder builder;
    builder.invoke_handler(command::invoke_handler);
    builder.manage(std::make_shared<stream::NatsState>());
    auto app = builder.build(test::embedded_page_context(), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    context::install_deployment(*app_, d);
    runtime::set_main_dispatcher([a = *app_](std::function<void()> fn) { a.post_to_main(std::move(fn)); });
    prepare(*app_);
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

  // The number of distinct values of `field` (of whole payloads when null) among the payloads heard
  // for `event`.
  int distinct(const std::string& event, const char* field) {
    const std::string script =
        "(() => { const name = " + json_string(event) + ", key = " + (field ? json_string(field) : "null") +
        ", seen = new Set(); for (const li of document.querySelectorAll('#core-heard li')) {"
        " const t = li.textContent ?? ''; if (!t.startsWith(name + ' ')) continue;"
        " try { const p = JSON.parse(t.slice(name.length + 1));"
        " if (p && key === null) seen.add(JSON.stringify(p)); else if (p && key in p) "
        "seen.add(JSON.stringify(p[key])); }"
        " catch (e) {} } return seen.size; })()";
    return std::stoi(js(*window_, script));
  }

  // Subscribes with `command` and listens to the event it answers; that event's name.
  std::string subscribe(const char* command, const char* args) {
    auto answer = json::parse(json::parse(invoke(command, args)).value().as_string());
    const bool named = answer && answer->is_array() && answer->as_array().at(1).is_string();
    EXPECT_TRUE(named) << command << ": " << (answer ? json::write(*answer) : "no answer");
    if (!named) return {};
    std::string event(answer->as_array().at(1).as_string());
    listen(event);
    return event;
  }

  test::AppDirs dirs_;
  test::NatsServer server;
  std::optional<App> app_;
  std::shared_ptr<GtkWindowImpl> window_;
  int answers_ = 0;
};

TEST_F(StreamPageTest, AMessagePublishedToTheServerArrivesInThePageAsItsEvent) {
  ASSERT_EQ(invoke("nats_connect", "{}"), R"("[\"ok\",null]")");
  ASSERT_EQ(invoke("subscribe_position", R"({"currentUserId":"U1"})"),
            R"("[\"ok\",\"kovra-portfolio-U1\"]")");
  listen("kovra-portfolio-U1");
  // The subscription reaches the server on the client's next flush; publish until the page hears.
  const std::string heard = "document.querySelector('#core-heard li')?.textContent ?? ''";
  const std::string expected = json_string(R"(kovra-portfolio-U1 "{\"a\":1}")");
  std::string last;
  for (int i = 0; i < 20 && last != expected; ++i) {
    {
      libnats::Client publisher(server.tcp_url());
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
  const std::vector<std::string> events = {subscribe("subscribe_orderbook", R"({"stockCode":"BBCA"})"),
                                           subscribe("subscribe_lastprice", R"({"stockCode":"BBCA"})"),
                                           subscribe("subscribe_indices", R"({"indexName":"composite"})")};
  ASSERT_FALSE(HasFailure());
  auto market = sandbox::market::MarketRunner::start(
      {.nats = server.tcp_url(), .seed = 7, .clock = sandbox::market::ClockMode::Open, .rate = 2000});
  ASSERT_TRUE(market) << market.error().message;
  const bool moved = pump_until(
      [&] {
        return distinct(events[0], "buyOrderBook") >= 2 && distinct(events[1], "last") >= 2 &&
               distinct(events[2], "last") >= 2;
      },
      30s);
  EXPECT_TRUE(moved) << distinct(events[0], "buyOrderBook") << " books, " << distinct(events[1], "last")
                     << " last prices, " << distinct(events[2], "last") << " composite values";
  ASSERT_TRUE((*market)->stop());
}

asio::awaitable<void> prepare_database(App app, std::string url,
                                       std::shared_ptr<std::promise<store::DatabaseStartup>> done) {
  done->set_value(co_await store::init_database(std::move(app), std::move(url), app::startup_services()));
}

// The sandbox program on this test's server, running the simulated market (seeded, its clock
// pinned open), and the page's session as the program prepares it, with no user signed in yet.
class SandboxPageTest : public StreamPageTest {
 protected:
  void SetUp() override {
    sandbox_.emplace(SANDBOX_PROGRAM_PATH,
                     std::vector<std::string>{"--port", "0", "--market", server.tcp_url(), "--seed", "7"});
    const auto base = sandbox_->ready_address(20s);
    ASSERT_TRUE(base) << sandbox_->output();
    context::Deployment d = market_data_deployment();
    d.prod_api_base = *base;
    d.dev_api_base = *base;
    auth::reset_key_cache_for_testing();
    open(d, [this](App& app) {
      app::install_session_wiring(app);
      auth::configure_key_store(
          auth::KeyStoreSettings{.fallback_file = app.dirs().app_data / "storage.key", .try_keyring = false});
      auto url = store::database_url(app, true);
      ASSERT_TRUE(url) << url.error().message;
      auto done = std::make_shared<std::promise<store::DatabaseStartup>>();
      auto startup = done->get_future();
      runtime::spawn(prepare_database(app, *url, done));
      ASSERT_TRUE(pump_until([&] { return startup.wait_for(0s) == std::future_status::ready; }, 20s))
          << "the database was not prepared";
    });
  }

  void TearDown() override {
    if (app_) auth::cancel_refresh_loops(*app_);
    if (app_) stream::close_nats_blocking(app_->state<stream::NatsState>());
    // The sign-in's refresh loops hold the app: ending the runtime here lets their copies go on
    // this thread before the app's own, which must be the last.
    runtime::shutdown();
    StreamPageTest::TearDown();
    sandbox_.reset();
  }

  std::optional<test::ChildProgram> sandbox_;
};

// Signed in as demo, the page subscribes to a stock's book and last price and to the composite:
// after the first of each, the next change of each comes within 2 s, a few of the market's ticks.
TEST_F(SandboxPageTest, SignedInAsDemoABookALastPriceAndTheCompositeChangeWithTheTicks) {
  const auto login = json::parse(
      json::parse(invoke("login", R"({"username":"demo","password":"demo123"})")).value().as_string());
  ASSERT_TRUE(login && login->is_array() && login->as_array().at(0) == "ok")
      << (login ? json::write(*login) : "");
  ASSERT_EQ(login->as_array().at(1).at("status").as_int64(), 200) << json::write(*login);
  ASSERT_EQ(invoke("nats_connect", "{}"), R"("[\"ok\",null]")");
  const std::string book = subscribe("subscribe_orderbook", R"({"stockCode":"BBCA"})");
  const std::string price = subscribe("subscribe_lastprice", R"({"stockCode":"BBCA"})");
  const std::string composite = subscribe("subscribe_indices", R"({"indexName":"composite"})");
  ASSERT_FALSE(HasFailure());

  // The first of each may take the subscription's round trip.
  ASSERT_TRUE(pump_until(
      [&] {
        return distinct(book, "buyOrderBook") >= 1 && distinct(price, nullptr) >= 1 &&
               distinct(composite, "last") >= 1;
      },
      20s))
      << distinct(book, "buyOrderBook") << " books, " << distinct(price, nullptr) << " trades, "
      << distinct(composite, "last") << " composite values";
  // A last price is a trade's: the next trade (its time, volume, maybe its price) is a new payload.
  for (const auto& [event, field] :
       {std::pair{book, "buyOrderBook"}, std::pair{price, static_cast<const char*>(nullptr)},
        std::pair{composite, "last"}}) {
    const int seen = distinct(event, field);
    // The market ticks several times a second; the bound is for a loaded machine's page.
    EXPECT_TRUE(pump_until([&] { return distinct(event, field) > seen; }, 10s))
        << event << ": no change within 10 s after " << seen << " distinct values";
  }
}

}  // namespace
}  // namespace kovraplus::framework
