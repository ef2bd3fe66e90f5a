// A stream message in the real page: the embedded page in a WebKitGTK window under Xvfb, over the
// real bridge and the program's commands, connected to a real nats-server. The page's check panel
// ("?e2e=1") connects, subscribes and listens; a message published to the server must show up in
// the page as the event of the name the subscribe command answered. Signed in as demo against the
// sandbox program and its simulated market, the page sees a book, a last price and the composite move.
// The whole page in that window, driven with the keyboard and pointer of the display, places a
// limit buy from its Buy Order widget, and the order rests with the broker and in the page's list.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "app/plugins/plugins.h"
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
#include "support/user_token.h"
#include "support/x11_probe.h"
#include "support/xvfb_environment.h"

namespace kovraplus::framework {
namespace {

using namespace std::chrono_literals;
using gtk::GtkWindowImpl;
using test::js;
using test::pump_until;
using test::settle;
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
      session.user_access_token = test::user_token_with_accounts({"U1"});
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
    if (whole_page_) {
      ASSERT_TRUE(app_->plugin(plugins::page_plugins()));
    }
    auto window = app_->create_window({.label = "main",
                                       .url = whole_page_ ? "index.html" : "index.html?e2e=1",
                                       .title = WINDOW_TITLE,
                                       .inner_size = LogicalSize{.width = 1366, .height = 768}});
    ASSERT_TRUE(window) << window.error().message;
    window_ = std::dynamic_pointer_cast<GtkWindowImpl>(*window);
    ASSERT_TRUE(window_);
    if (whole_page_) return;
    ASSERT_EQ(wait_js(*window_, "document.querySelector('#core-check') !== null", "true"), "true")
        << "the page did not show its check panel";
  }

  static constexpr const char* WINDOW_TITLE = "stream page";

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
  // The program's page with its plugins, as a user sees it, instead of the check panel.
  bool whole_page_ = false;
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

// Signed in as demo, the account streams of demo2's account are refused and nothing is subscribed;
// demo's own are followed.
TEST_F(SandboxPageTest, SignedInAsDemoOnlyDemosAccountStreamsAreFollowed) {
  const auto login = json::parse(
      json::parse(invoke("login", R"({"username":"demo","password":"demo123"})")).value().as_string());
  ASSERT_TRUE(login && login->is_array() && login->as_array().at(0) == "ok")
      << (login ? json::write(*login) : "");
  ASSERT_EQ(invoke("nats_connect", "{}"), R"("[\"ok\",null]")");
  for (const char* command : {"subscribe_position", "subscribe_trade", "subscribe_split_smart"}) {
    SCOPED_TRACE(command);
    const auto refused =
        json::parse(json::parse(invoke(command, R"({"currentUserId":"0010006T"})")).value().as_string());
    ASSERT_TRUE(refused && refused->is_array());
    EXPECT_EQ(json::write(*refused),
              json::write(boost::json::array{"error", "invalid args `currentUserId` for command `" +
                                                          std::string(command) +
                                                          "`: 0010006T is not an account of the signed-in user"}));
    EXPECT_FALSE(subscribe(command, R"({"currentUserId":"0010001T"})").empty());
  }
  const auto raw =
      json::parse(json::parse(invoke("nats_subscribe", R"({"subject":"kovra.trade.0010006T"})")).value().as_string());
  ASSERT_TRUE(raw && raw->is_array());
  EXPECT_EQ(raw->as_array().at(0), "error") << json::write(*raw);
}

// An amount as the page writes it: "." between thousands.
std::string thousands(int n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ".");
  return digits;
}

// The whole page in the window, signed out; the test types and clicks on the display as a user.
class SandboxWindowTest : public SandboxPageTest {
 protected:
  SandboxWindowTest() { whole_page_ = true; }

  bool shows(const std::string& selector, std::chrono::milliseconds bound = 60s) {
    return wait_js(*window_, "document.querySelector(" + json_string(selector) + ") !== null", "true", bound) == "true";
  }
  void click(const std::string& selector) {
    js(*window_, "document.querySelector(" + json_string(selector) + ").click(); true");
  }
  // Gives the field its text as typing would (the page's forms hear the input event), the field
  // focused; the keys that matter to the flow (F2, the PIN, Return) are typed on the display.
  void type_into(const std::string& selector, const std::string& text) {
    js(*window_, "(() => { const f = document.querySelector(" + json_string(selector) + "); f.focus();"
                 " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(f, " + json_string(text) + ");"
                 " f.dispatchEvent(new Event('input', {bubbles: true})); return true; })()");
  }
  // Key by key, the window's loop running between them as it does for a user's typing.
  void type(const std::string& text) {
    for (char c : text) {
      x_->type_text(xid_, std::string(1, c));
      pump_until([] { return false; }, 50ms);
    }
  }
  int number(const std::string& expression) {
    // The digits of the value; 0 for none, or for a script the page did not finish.
    const std::string text = js(*window_, "Number(String(" + expression + ").replace(/\\D/g, '')) || 0");
    const auto value = json::parse(text);
    return value && value->is_number() ? static_cast<int>(value->to_number<double>()) : 0;
  }

  std::optional<test::X11Probe> x_;
  unsigned long xid_ = 0;
};

TEST_F(SandboxWindowTest, ALimitBuyBelowTheMarketFromTheBuyOrderWidgetRestsWithTheBroker) {
  x_.emplace();
  ASSERT_TRUE(x_->ok());
  ASSERT_TRUE(pump_until([&] { return (xid_ = x_->find_window(WINDOW_TITLE)) != 0; }, 20s));

  // The sign-in comes after the splash; What's New shows over it once.
  ASSERT_TRUE(shows("[data-screen='LoginScreen'] #login-username", 90s)) << "no sign-in screen";
  pump_until([] { return false; }, 1500ms);
  js(*window_, R"JS([...document.querySelectorAll("[role=dialog]")]
       .find((d) => d.getAttribute("aria-label") === "What's New")
       ?.querySelectorAll("button").forEach((b) => b.textContent.trim() === "OK" && b.click()); true)JS");
  type_into("#login-username", "demo");
  type_into("#login-password", "demo123");
  x_->press_key(xid_, "Return");
  ASSERT_TRUE(shows("[data-frame='AppLayout']"))
      << "not signed in: " << js(*window_, "[document.querySelector('#login-username')?.value, document.querySelector('#login-password')?.value.length, document.body.innerText.slice(0, 400)]");
  ASSERT_TRUE(pump_until([&] { return js(*window_, "['/stock', '/workspace'].includes(location.pathname)") == "true"; }, 30s));
  if (js(*window_, "location.pathname") == "\"/workspace\"") {
    const std::string tile =
        "[...document.querySelectorAll('[data-testid=workspace-tile] button')].find((b) => b.textContent.trim() === 'New Workspace')";
    ASSERT_TRUE(pump_until([&] { return js(*window_, tile + " !== undefined") == "true"; }, 30s));
    js(*window_, tile + ".click(); true");
  }
  ASSERT_TRUE(shows("[data-screen='StockScreen']")) << js(*window_, "[location.pathname, document.body.innerText.slice(0, 400)]");
  ASSERT_TRUE(pump_until([&] { return js(*window_, "(JSON.parse(localStorage.getItem('fraksi_store') ?? 'null')?.state?.fraksi ?? []).length > 0") == "true"; }, 30s))
      << "no price fractions after the sign-in";

  // F2 opens the Buy Order of the trading account, locked until the PIN is typed.
  const std::string widget = "[data-testid='widget-stk-buy-order']";
  const std::string form = widget + " [data-testid='order-form-buy']";
  js(*window_, "document.activeElement?.blur(); true");
  for (int i = 0; i < 20 && !shows(widget, 3s); ++i) x_->press_key(xid_, "F2");
  ASSERT_TRUE(shows(widget)) << "F2 opened no Buy Order";
  ASSERT_TRUE(pump_until([&] { return js(*window_, "document.querySelector('[data-testid=pin-dialog]')?.contains(document.activeElement) ?? false") == "true"; }, 30s));
  type("123456");
  ASSERT_TRUE(shows(form)) << "the PIN did not unlock the form";

  // TLKM, its book beside the form.
  type_into(form + " input[role='combobox']", "TLKM");
  ASSERT_TRUE(shows("[role='option']"));
  x_->press_key(xid_, "Return");
  const std::string bid = widget + " [data-testid='order-form-book'] [data-testid='ob-bid-price']";
  ASSERT_TRUE(pump_until([&] { return number("document.querySelector(" + json_string(bid) + ")?.textContent ?? ''") > 0; }, 30s));
  // Halfway from the lower auto-rejection price up to the best bid, on its tick: a price the market
  // does not come down to while the flow runs on a loaded machine.
  const std::string priced = settle(*window_, R"JS(window.__KOVRAPLUS__.invoke("get_order_book", {stockCode: "TLKM", all: false}).then((a) => {
      const s = a.curMsgInfo[0].obSummary, middle = Math.floor((s.arb + s.bestBidPrice) / 2);
      const bands = JSON.parse(localStorage.getItem("fraksi_store")).state.fraksi;
      const tick = bands.find((b) => b.minPrice <= middle && middle <= b.maxPrice)?.fraction ?? 1;
      return s.arb > 0 && s.arb < s.bestBidPrice ? Math.floor(middle / tick) * tick : 0; }))JS");
  const auto parsed = json::parse(priced);
  ASSERT_TRUE(parsed && parsed->at("ok").as_bool()) << priced;
  const int low = static_cast<int>(parsed->at("value").to_number<double>());
  ASSERT_GT(low, 0) << priced;
  type_into(form + " input[name='ordPrice']", std::to_string(low));
  type_into(form + " input[name='ordQty']", "1");
  x_->press_key(xid_, "Tab");
  ASSERT_TRUE(pump_until([&] { return number("document.querySelector(" + json_string(form + " input[name='ordPrice']") + ").value") == low; }, 10s));
  const std::string submit = "[...document.querySelectorAll(" + json_string(form + " button") + ")].find((b) => b.textContent.includes('Submit Buy'))";
  ASSERT_TRUE(pump_until([&] { return js(*window_, submit + "?.disabled === false") == "true"; }, 10s)) << "the form cannot be sent";
  js(*window_, submit + ".click(); true");

  // The confirmation's send button holds the focus: Return sends, once.
  ASSERT_TRUE(shows(widget + " [data-testid='order-confirmation-buy']"));
  ASSERT_TRUE(pump_until([&] { return js(*window_, "document.activeElement?.classList.contains('kp-order-submit') ?? false") == "true"; }, 10s));
  x_->press_key(xid_, "Return");
  EXPECT_TRUE(pump_until([&] { return js(*window_, "document.body.innerText.includes('Cool, your order is being processed')") == "true"; }, 30s))
      << "no toast of the order";

  // The broker holds it, resting; the Buy Order's list of today's orders shows it.
  const std::string resting =
      settle(*window_, "window.__KOVRAPLUS__.invoke('get_order_list_stock', {clientCode: '0010001T'}).then((a) => "
                       "(a.data ?? []).filter((o) => o.stockCode === 'TLKM' && o.ordPrice === " + std::to_string(low) +
                       " && o.buySell === 'B').map((o) => o.status))");
  EXPECT_EQ(resting, R"({"ok":true,"value":["O"]})");
  click(widget + " [role='tab']#buy-basic");
  const std::string shown = "document.querySelector(" + json_string(widget + " [role='tabpanel']") + ")?.innerText ?? ''";
  const std::string price = json_string(thousands(low));
  EXPECT_TRUE(pump_until([&] { return js(*window_, "(" + shown + ").includes(" + price + ") && (" + shown + ").includes('TLKM')") == "true"; }, 30s))
      << js(*window_, shown);
}

}  // namespace
}  // namespace kovraplus::framework
