// The broker's push notices through the real push service program: a signed-in installation hears
// its fills ("Trade Done", then "Order Filled" once the order is matched in full) and its device's
// verdict after a retry; a user whose sign-in carried no token hears nothing.
#include <boost/json.hpp>
#include <condition_variable>
#include <mutex>

#include "program.h"
#include "push_endpoints.h"
#include "push/listen.h"
#include "push/registration.h"
#include "routes/fixture.h"
#include "runtime/runtime.h"
#include "support/scoped_env.h"
#include "support/timing.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
using namespace std::chrono_literals;
namespace push = kovraplus::push;
namespace runtime = kovraplus::runtime;

// One notice as the listener's callback unpacks it. The three strings are the fields the checks
// read for each notice; data is kept whole because its keys differ by type, such as account for a
// trade and code and action for a device verdict.
struct Heard {
  std::string type, title, body;
  boost::json::object data;
};

TEST_F(SandboxRoutes, FillsAndDeviceVerdictsReachTheSignedInInstallation) {
  // Port 0 leaves the choice of port to the system, so the two real ports are known only from the
  // ready lines read below.
  kovraplus::test::ChildProgram program(SANDBOX_PUSH_PROGRAM_PATH, {"--https-port", "0", "--connection-port", "0"});
  ASSERT_TRUE(program.started());
  const auto base = program.ready_address(20s);
  ASSERT_TRUE(base) << program.output();
  const auto connection = program.ready_address(1s, "push connection on 127.0.0.1:");
  ASSERT_TRUE(connection) << program.output();
  const auto endpoints = kovraplus::test::sandbox_push_endpoints_at(*base, static_cast<std::uint16_t>(std::stoi(*connection)));
  // The last colon is the one before the port; a search from the front could stop at the colon of
  // a scheme.
  const std::string https_port = base->substr(base->rfind(':') + 1);
  // Set before the sign-ins and the orders, so the port is in place before anything that leads to
  // a notice, and only for the life of this object.
  kovraplus::test::ScopedEnv port("KOVRAPLUS_SANDBOX_PUSH_PORT", https_port.c_str());

  // Blocks until the registration is complete. Its gcm credentials and keys go to the listener,
  // while fcm_token is the address that the probe, demo's sign-in and the device retry name.
  auto registration = runtime::block_on(
      push::register_installation(endpoints, kovraplus::context::built_in_deployment().push.production));
  ASSERT_TRUE(registration) << registration.error().message;
  // Guards heard, which the callback fills while the test reads it. The mutex, the condition
  // variable and the vector are declared ahead of stop_listener, so they are destroyed after the
  // listener has ended.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Heard> heard;
  auto callback = [&](std::string payload, std::optional<std::string>) {
    auto value = kovraplus::json::parse(payload);
    // A payload that is not a JSON object is dropped. The probe sent below carries the bare word
    // "probe", so it is not counted among the notices.
    if (!value || !value->is_object()) return;
    const auto& o = value->as_object();
    const auto* data = o.if_contains("data");
    const auto* notification = o.if_contains("notification");
    if (!data || !data->is_object() || !notification || !notification->is_object()) return;
    // Taken only after the parsing, so the lock covers just the append and the wake-up.
    std::lock_guard lock(mutex);
    heard.push_back({text_of(data->as_object().at("type")), text_of(notification->as_object().at("title")),
                     text_of(notification->as_object().at("body")), data->as_object()});
    changed.notify_all();
  };
  runtime::CancellationToken stop;
  auto listener = runtime::spawn_with_handle(push::listen(
      endpoints, push::checkin_credentials(registration->gcm).value(), registration->keys, {}, callback, stop));
  // A failed ASSERT returns from the test at once, so the listener is ended in a destructor, which
  // runs on each way out. Without it the task could still call the callback after the locals it
  // captures by reference are gone.
  struct StopListener {
    runtime::CancellationToken& stop;
    runtime::JoinHandle<kovraplus::Result<>>& listener;
    ~StopListener() {
      // Cancel comes first: get waits for the task, and the task listens until the token is
      // cancelled.
      stop.cancel();
      (void)listener.get();
    }
  } stop_listener{stop, listener};
  // Sent only once the installation is connected: the service answers 409 before.
  const auto deadline = std::chrono::steady_clock::now() + kovraplus::test::scaled(10s);
  kovraplus::test::HttpsReply probe;
  // The body runs at least once, so probe holds a real reply even if the deadline has already
  // passed.
  do {
    probe = kovraplus::test::https_fetch(
        {.method = "POST",
         .url = endpoints.installations_base + "/send",
         .roots_pem = endpoints.roots_pem,
         .headers = {"content-type: application/json"},
         .body = boost::json::serialize(boost::json::object{{"token", registration->fcm_token}, {"payload", "probe"}})});
    // Any status but 409 ends the loop, so an unexpected error is reported at once by the check
    // below instead of after the full wait.
    if (probe.status != 409) break;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(probe.status, 200) << probe.body;

  // demo signs in with the installation's token; demo2 without one.
  auto body = kovraplus::json::parse(login_body("demo", "demo123"));
  ASSERT_TRUE(body);
  // Adds the key or replaces the value login_body wrote. This is what ties demo's sign-in to the
  // installation.
  body->as_object()["firebaseId"] = registration->fcm_token;
  const HttpsReply signed_in =
      send("POST", LOGIN, {bearer(app_token()), "content-type: application/json"}, kovraplus::json::write(*body));
  ASSERT_EQ(signed_in.status, 200) << signed_in.body;
  ASSERT_EQ(login("demo2", "demo123").status, 200);

  // One clock reading dates both the issued tokens and the trading time of the tick that fills the
  // orders.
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
    // This market is used only to look up BBRI and to accompany the tick; it is never stepped, so
    // the one trade added by hand is all that can fill the orders.
    kovraplus::sandbox::market::Market market(kovraplus::sandbox::market::built_in_listings());
    kovraplus::sandbox::market::Tick tick;
    const auto* stock = market.find("BBRI");
    ASSERT_NE(stock, nullptr);
    // A trade names its stock by position in stocks(), hence the pointer subtraction. The price
    // 9980 is under both buy limits of 9990, and 200 shares cover both orders of 100; with a lot
    // size of 100 that is 2 lots. The notices are still expected to quote the order's 9990, not
    // 9980.
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(stock - market.stocks().data()), 9980,
                           200 / stock->listing.lot_size});
    broker_->state().desk().market_tick(market, tick, time);
  }
  std::vector<Heard> got;
  {
    std::unique_lock lock(mutex);
    // One full fill gives two notices, so both are awaited. The predicate is tested before
    // sleeping, so notices that came before this point are not missed.
    ASSERT_TRUE(changed.wait_for(lock, kovraplus::test::scaled(10s), [&] { return heard.size() >= 2; }))
        << heard.size() << " notices";
    // Copied under the lock, so the checks below need not hold it while the listener may still
    // append.
    got = heard;
  }
  EXPECT_EQ(got[0].type, "TRADE");
  EXPECT_EQ(got[0].title, "Trade Done");
  EXPECT_EQ(got[0].body, "Buy BBRI 100 shares at 9990 (order " + order_id + ")");
  // demo2's order was placed for 0010006T, so a notice about the wrong fill would show here.
  EXPECT_EQ(text_of(got[0].data.at("account")), "0010001T");
  EXPECT_EQ(got[1].type, "ORDER");
  EXPECT_EQ(got[1].title, "Order Filled");
  EXPECT_EQ(got[1].body, "Buy BBRI 100 shares at 9990 is fully matched (order " + order_id + ")");

  // The device retry names the installation again; the simulated customer approves the device.
  boost::json::object retry{{"username", "demo"}, {"deviceId", "d"}, {"appVersion", "1.12.0"},
                            {"firebaseId", registration->fcm_token}, {"deviceSeries", "s"}, {"deviceType", "DESKTOP"}};
  ASSERT_EQ(send("POST", "/kp-account-auth/v4/auth/devices/register/retry",
                 {bearer(app_token()), "content-type: application/json"}, kovraplus::json::write(retry))
                .status,
            200);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kovraplus::test::scaled(10s), [&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard[2].type, "TRUSTED_DEVICE");
    EXPECT_EQ(text_of(heard[2].data.at("code")), "304");
    EXPECT_EQ(text_of(heard[2].data.at("action")), "approve");
    EXPECT_EQ(heard.size(), 3u);  // nothing for demo2's fill
  }
}

}  // namespace
