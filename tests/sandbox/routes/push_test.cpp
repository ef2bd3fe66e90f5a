// The broker's push notices through the real push service program: a signed-in installation hears
// its fills ("Trade Done", then "Order Filled" once the order is matched in full) and its device's
// verdict after a retry, and each price alert the market reaches once; a user whose sign-in carried
// no token hears nothing.
#include <boost/json.hpp>
#include <condition_variable>
#include <mutex>

#include "program.h"
#include "push_endpoints.h"
#include "push/listen.h"
#include "push/registration.h"
#include "features/settings/records.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "routes/fixture.h"
#include "runtime/runtime.h"
#include "support/scoped_env.h"
#include "support/timing.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
using namespace std::chrono_literals;
namespace push = kovraplus::push;
namespace runtime = kovraplus::runtime;

struct Heard {
  std::string type, title, body;
  boost::json::object data;
};

// The real push service program and one installation registered with it and listening, ready once
// the service takes sends for it; every notice it hears is kept in order.
class ListeningInstallation {
 public:
  ListeningInstallation() : program_(SANDBOX_PUSH_PROGRAM_PATH, {"--https-port", "0", "--connection-port", "0"}) {}
  ~ListeningInstallation() {
    if (!listener_) return;
    stop_.cancel();
    (void)listener_->get();
  }

  // Starts the program, points the broker's sender at it, registers and listens; empty when ready.
  std::string start() {
    if (!program_.started()) return "the push service did not start";
    const auto base = program_.ready_address(20s);
    if (!base) return program_.output();
    const auto connection = program_.ready_address(1s, "push connection on 127.0.0.1:");
    if (!connection) return program_.output();
    const auto endpoints =
        kovraplus::test::sandbox_push_endpoints_at(*base, static_cast<std::uint16_t>(std::stoi(*connection)));
    const std::string https_port = base->substr(base->rfind(':') + 1);
    port_.emplace("KOVRAPLUS_SANDBOX_PUSH_PORT", https_port.c_str());
    auto registration = runtime::block_on(
        push::register_installation(endpoints, kovraplus::context::built_in_deployment().push.production));
    if (!registration) return registration.error().message;
    token_ = registration->fcm_token;
    auto callback = [this](std::string payload, std::optional<std::string>) {
      auto value = kovraplus::json::parse(payload);
      if (!value || !value->is_object()) return;
      const auto& o = value->as_object();
      const auto* data = o.if_contains("data");
      const auto* notification = o.if_contains("notification");
      if (!data || !data->is_object() || !notification || !notification->is_object()) return;
      std::lock_guard lock(mutex_);
      heard_.push_back({text_of(data->as_object().at("type")), text_of(notification->as_object().at("title")),
                        text_of(notification->as_object().at("body")), data->as_object()});
      changed_.notify_all();
    };
    listener_.emplace(runtime::spawn_with_handle(push::listen(
        endpoints, push::checkin_credentials(registration->gcm).value(), registration->keys, {}, callback, stop_)));
    // Sent only once the installation is connected: the service answers 409 before.
    const auto deadline = std::chrono::steady_clock::now() + kovraplus::test::scaled(10s);
    kovraplus::test::HttpsReply probe;
    do {
      probe = kovraplus::test::https_fetch(
          {.method = "POST",
           .url = endpoints.installations_base + "/send",
           .roots_pem = endpoints.roots_pem,
           .headers = {"content-type: application/json"},
           .body = boost::json::serialize(boost::json::object{{"token", token_}, {"payload", "probe"}})});
      if (probe.status != 409) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return probe.status == 200 ? "" : "the probe was answered " + std::to_string(probe.status) + " " + probe.body;
  }

  const std::string& token() const { return token_; }

  // What was heard once at least `count` notices arrived, or all of it at the tests' bound.
  std::vector<Heard> heard_at_least(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kovraplus::test::scaled(10s), [&] { return heard_.size() >= count; });
    return heard_;
  }

 private:
  kovraplus::test::ChildProgram program_;
  std::optional<kovraplus::test::ScopedEnv> port_;
  std::string token_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Heard> heard_;
  runtime::CancellationToken stop_;
  std::optional<runtime::JoinHandle<kovraplus::Result<>>> listener_;
};

class PushNoticeRoutes : public SandboxRoutes {
 protected:
  // Signs the user in with the installation's messaging token as firebaseId.
  static ::testing::AssertionResult sign_in_with_token(const char* username, const std::string& token) {
    auto body = kovraplus::json::parse(login_body(username, "demo123"));
    if (!body) return ::testing::AssertionFailure() << "no login body";
    body->as_object()["firebaseId"] = token;
    const HttpsReply signed_in =
        send("POST", LOGIN, {bearer(app_token()), "content-type: application/json"}, kovraplus::json::write(*body));
    if (signed_in.status != 200) return ::testing::AssertionFailure() << signed_in.status << " " << signed_in.body;
    return ::testing::AssertionSuccess();
  }
};

TEST_F(PushNoticeRoutes, FillsAndDeviceVerdictsReachTheSignedInInstallation) {
  ListeningInstallation installation;
  const std::string started = installation.start();
  ASSERT_EQ(started, "");

  // demo signs in with the installation's token; demo2 without one.
  ASSERT_TRUE(sign_in_with_token("demo", installation.token()));
  ASSERT_EQ(login("demo2", "demo123").status, 200);

  const auto now = Clock::now();
  auto user_headers = [&](const char* username) {
    return std::vector<std::string>{
        bearer(app_token()), "content-type: application/json",
        "accessToken: " + broker_->state().issue_user_tokens(*broker_->state().find_user(username), now).access_token};
  };
  auto order_body = [](const char* account, std::int64_t price) {
    boost::json::object o{{"buySell", "B"},  {"clOrderRef", "REF"}, {"clientCode", account}, {"insvtType", "I"},
                          {"ordPrice", price}, {"ordQty", 100},      {"orderPeriod", 0},      {"slPrice", 0},
                          {"stockCode", "BBRI"}, {"stopLimit", "0"}, {"timeInForce", "0"}};
    return kovraplus::json::write(o);
  };
  const HttpsReply demo_buy = send("POST", "/kp-order-stock/v3/", user_headers("demo"), order_body("0010001T", 9990));
  ASSERT_EQ(demo_buy.status, 200) << demo_buy.body;
  const HttpsReply demo2_buy = send("POST", "/kp-order-stock/v3/", user_headers("demo2"), order_body("0010006T", 9990));
  ASSERT_EQ(demo2_buy.status, 200) << demo2_buy.body;
  const std::string order_id = text_of(kovraplus::json::parse(demo_buy.body)->as_object().at("data").as_object().at("orderID"));
  {
    const auto time = brokerage::trading_time(now);
    kovraplus::sandbox::market::Market market(kovraplus::sandbox::market::built_in_listings());
    kovraplus::sandbox::market::Tick tick;
    const auto* stock = market.find("BBRI");
    ASSERT_NE(stock, nullptr);
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(stock - market.stocks().data()), 9980,
                           200 / stock->listing.lot_size});
    broker_->state().desk().market_tick(market, tick, time);
  }
  const std::vector<Heard> got = installation.heard_at_least(2);
  ASSERT_GE(got.size(), 2u) << got.size() << " notices";
  EXPECT_EQ(got[0].type, "TRADE");
  EXPECT_EQ(got[0].title, "Trade Done");
  EXPECT_EQ(got[0].body, "Buy BBRI 100 shares at 9990 (order " + order_id + ")");
  EXPECT_EQ(text_of(got[0].data.at("account")), "0010001T");
  EXPECT_EQ(got[1].type, "ORDER");
  EXPECT_EQ(got[1].title, "Order Filled");
  EXPECT_EQ(got[1].body, "Buy BBRI 100 shares at 9990 is fully matched (order " + order_id + ")");

  // The device retry names the installation again; the simulated customer approves the device.
  boost::json::object retry{{"username", "demo"}, {"deviceId", "d"}, {"appVersion", "1.12.0"},
                            {"firebaseId", installation.token()}, {"deviceSeries", "s"}, {"deviceType", "DESKTOP"}};
  ASSERT_EQ(send("POST", "/kp-account-auth/v4/auth/devices/register/retry",
                 {bearer(app_token()), "content-type: application/json"}, kovraplus::json::write(retry))
                .status,
            200);
  const std::vector<Heard> heard = installation.heard_at_least(3);
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard[2].type, "TRUSTED_DEVICE");
  EXPECT_EQ(text_of(heard[2].data.at("code")), "304");
  EXPECT_EQ(text_of(heard[2].data.at("action")), "approve");
  EXPECT_EQ(heard.size(), 3u);  // nothing for demo2's fill
}

// The alert request of a price alert on `stock` at `price`.
std::string price_alert_request(const std::string& stock, std::int64_t price) {
  return kovraplus::json::encode(kovraplus::settings::SetAlertRequest{
      .subsType = 2, .alertInfo = {.alertKey = std::nullopt, .alertData = {2, stock, 1, true, std::to_string(price)}}});
}

// An alert set while the seeded market stands below (or above) its price fires at the tick whose
// price reaches it, without being read, and is heard once: not again at the next ticks nor when read.
TEST_F(PushNoticeRoutes, APriceAlertTheMarketReachesIsHeardOnce) {
  namespace mk = kovraplus::sandbox::market;
  ListeningInstallation installation;
  const std::string started = installation.start();
  ASSERT_EQ(started, "");
  ASSERT_TRUE(sign_in_with_token("demo", installation.token()));

  mk::Market early(mk::built_in_listings()), later(mk::built_in_listings());
  mk::Rng early_rng(11), later_rng(11);
  mk::Tick early_tick, later_tick;
  for (int i = 0; i < 40; ++i) early_tick = early.step({0, mk::OPEN_PIN + i}, early_rng);
  for (int i = 0; i < 400; ++i) later_tick = later.step({0, mk::OPEN_PIN + i}, later_rng);
  // Two stocks whose price moved between the two ticks: the first alert's, then the second's.
  std::vector<std::pair<std::string, std::int64_t>> moved;
  for (const mk::Stock& s : early.stocks()) {
    const mk::Stock* then = later.find(s.listing.code);
    if (then && s.last > 0 && then->last > 0 && then->last != s.last) moved.emplace_back(s.listing.code, then->last);
    if (moved.size() == 2) break;
  }
  ASSERT_EQ(moved.size(), 2u);
  const auto& [code, target] = moved[0];
  broker_->state().market().update(early, early_tick);
  const auto now = Clock::now();
  const std::vector<std::string> demo = {
      bearer(app_token()), "content-type: application/json",
      "accessToken: " + broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), now).access_token};
  const std::string subscribe = "/kp-account-setting-alert/v1/oltuserprofile/alert/subs";
  ASSERT_EQ(send("PUT", subscribe, demo, price_alert_request(code, target)).status, 200);

  const auto time = brokerage::trading_time(now);
  auto& desk = broker_->state().desk();
  desk.market_tick(early, {}, time);  // not reached yet
  desk.market_tick(later, {}, time);
  desk.market_tick(later, {}, time);
  ASSERT_EQ(send("GET", "/kp-account-setting-alert/v1/oltuserprofile/alert/", demo).status, 200);
  // The second alert fires behind the first: heard after it, it shows whether the first came twice.
  broker_->state().market().update(early, early_tick);
  ASSERT_EQ(send("PUT", subscribe, demo, price_alert_request(moved[1].first, moved[1].second)).status, 200);
  desk.market_tick(later, {}, time);

  const std::vector<Heard> heard = installation.heard_at_least(2);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].type, "PRICE_ALERT");
  EXPECT_EQ(heard[0].title, "Price Alert");
  const char* side = target > early.find(code)->last ? ">= " : "<= ";
  EXPECT_EQ(heard[0].body, code + " reached " + std::to_string(target) + " (alert " + side + std::to_string(target) + ")");
  EXPECT_EQ(text_of(heard[0].data.at("stock")), code);
  EXPECT_EQ(heard[0].data.at("firedPrice").as_int64(), target);
  EXPECT_EQ(text_of(heard[1].data.at("stock")), moved[1].first);
}

}  // namespace
