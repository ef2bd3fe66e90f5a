// The listener from start to stop against the local push service: the stored ids handed over at
// login, each message handled once across reconnections and acknowledged, messages that fail
// dropped without their ids, one listener at a time, and no secret of the registration in a log.
#include "features/push/listener.h"

#include <atomic>

#include "features/push/registration.h"
#include "framework/app_state.h"
#include "push/settings.h"
#include "push_fixture.h"
#include "runtime/runtime.h"
#include "support/notification_bus/dunst_desktop.h"
#include "support/notification_bus/notification_bus.h"

namespace kovraplus::push::testing {
namespace {

using push_service::PushEncoding;

std::string order_notice(const std::string& body) {
  return R"({"data":{"type":"ORDER"},"from":"12345678901","priority":"high","notification":{"title":"Order Matched","body":")" +
         body + R"("},"fcmMessageId":"m"})";
}

class ListenerTest : public PushFeatureTest {
 protected:
  void SetUp() override {
    PushFeatureTest::SetUp();
    PushLimits limits;
    limits.clock = [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(1000 + seconds.load())); };
    framework::install(*app, limits);
  }
  void TearDown() override {
    (void)runtime::block_on(stop_push_service(*app));
    PushFeatureTest::TearDown();
  }

  // Registers as sign-in does, then starts the listener; gives the messaging token.
  std::string sign_in(std::size_t logins = 1) {
    auto registration = runtime::block_on(register_push(*app));
    if (!registration) throw std::runtime_error(registration.error().message);
    spawn_push_listener(*app);
    EXPECT_TRUE(service.wait_for_logins(logins, WAIT));
    EXPECT_TRUE(service.wait_connected(1, WAIT));
    return registration->fcm_token;
  }

  bool stored_ids_are(const std::string& content) {
    return pump_until([&] { return row("persistent_id") == content; });
  }

  std::atomic<int> seconds{0};
};

TEST_F(ListenerTest, TheStoredIdsAreHandedOverAtLoginAndTheListStartsAgainEmpty) {
  set_row("persistent_id", "0:9%_old|0:8");
  sign_in();
  EXPECT_EQ(service.logins().back().received_persistent_ids, (std::vector<std::string>{"0:9%_old", "0:8"}));
  EXPECT_EQ(row("persistent_id"), "");
}

TEST_F(ListenerTest, AMessageIsShownStoredAnnouncedAcknowledgedAndItsIdKept) {
  const std::string token = sign_in();
  ASSERT_TRUE(service.send_message(token, order_notice("BBCA 1 lot"), PushEncoding::aes128gcm, "0:1%_a"));
  ASSERT_TRUE(service.send_message(token, order_notice("BBRI 2 lot"), PushEncoding::aesgcm, "0:2"));
  // Each id is saved by a task of its own: either may land first.
  ASSERT_TRUE(pump_until([&] {
    const auto ids = row("persistent_id");
    return ids == "0:1%_a|0:2" || ids == "0:2|0:1%_a";
  }));
  ASSERT_TRUE(pump_until([&] { return events_named("NewNotification") == 2; }));
  EXPECT_EQ(notices().size(), 2u);
  ASSERT_TRUE(service.wait_for_acknowledged(2, WAIT));
  EXPECT_EQ(service.acknowledged(), (std::vector<std::string>{"0:1%_a", "0:2"}));
}

TEST_F(ListenerTest, EachMessageIsHandledOnceAcrossAReconnection) {
  const std::string token = sign_in();
  service.lose_acknowledgements(true);  // the service still holds the message when the line drops
  ASSERT_TRUE(service.send_message(token, order_notice("first"), PushEncoding::aes128gcm, "0:1%_a"));
  ASSERT_TRUE(stored_ids_are("0:1%_a"));
  seconds += 25;  // the connection lived long enough for the listener to come back at once
  ASSERT_TRUE(service.close_connections());
  ASSERT_TRUE(service.wait_for_logins(2, WAIT));
  ASSERT_TRUE(service.wait_connected(1, WAIT));
  EXPECT_EQ(service.logins().back().received_persistent_ids, (std::vector<std::string>{"", "0:1%_a"}));
  // Sent again all the same, and an id that differs only in case: the first is dropped.
  const std::size_t acks = service.acknowledged().size();
  ASSERT_TRUE(service.send_message(token, order_notice("first"), PushEncoding::aes128gcm, "0:1%_a"));
  ASSERT_TRUE(service.send_message(token, order_notice("second"), PushEncoding::aes128gcm, "0:1%_A"));
  ASSERT_TRUE(service.wait_for_acknowledged(acks + 2, WAIT));
  ASSERT_TRUE(stored_ids_are("0:1%_a|0:1%_A"));
  ASSERT_TRUE(pump_until([&] { return events_named("NewNotification") == 2; }));
  EXPECT_EQ(notices(), (std::vector<std::pair<std::string, std::string>>{{"Order Matched", "first"},
                                                                         {"Order Matched", "second"}}));
}

TEST_F(ListenerTest, AMessageDueFromBeforeAReconnectionArrivesThen) {
  const std::string token = sign_in();
  service.lose_acknowledgements(true);
  ASSERT_TRUE(service.send_message(token, order_notice("broken"), PushEncoding::aes128gcm, "0:t", true));
  ASSERT_TRUE(service.send_message(token, order_notice("kept"), PushEncoding::aes128gcm, "0:k"));
  ASSERT_TRUE(stored_ids_are("0:k"));
  seconds += 25;
  ASSERT_TRUE(service.close_connections());
  ASSERT_TRUE(service.wait_for_logins(2, WAIT));
  // The broken one was never taken as received: the service sends it again, and it is dropped again.
  EXPECT_EQ(service.logins().back().received_persistent_ids, (std::vector<std::string>{"", "0:k"}));
  ASSERT_TRUE(service.send_message(token, order_notice("after"), PushEncoding::aes128gcm, "0:after"));
  ASSERT_TRUE(stored_ids_are("0:k|0:after"));
  const auto acknowledged = service.acknowledged();
  EXPECT_EQ(std::count(acknowledged.begin(), acknowledged.end(), "0:t"), 0);
}

TEST_F(ListenerTest, MessagesThatFailAreDroppedWithALineAndTheirIdsAreNotKept) {
  kovraplus::test::LogCapture log("kovraplus::push");
  const std::string token = sign_in();
  ASSERT_TRUE(service.send_empty_message("0:empty"));
  ASSERT_TRUE(service.send_message(token, order_notice("tampered"), PushEncoding::aes128gcm, "0:t", true));
  ASSERT_TRUE(service.send_message(token, order_notice("tampered"), PushEncoding::aesgcm, "0:t2", true));
  ASSERT_TRUE(service.send_message(token, order_notice("good"), PushEncoding::aes128gcm, "0:g"));
  ASSERT_TRUE(stored_ids_are("0:g"));
  ASSERT_TRUE(service.wait_for_acknowledged(1, WAIT));
  EXPECT_EQ(service.acknowledged(), std::vector<std::string>{"0:g"});
  ASSERT_TRUE(pump_until([&] { return events_named("NewNotification") == 1; }));
  EXPECT_EQ(notices(), (std::vector<std::pair<std::string, std::string>>{{"Order Matched", "good"}}));
  EXPECT_TRUE(log.has("Received data message with empty raw_data")) << ::testing::PrintToString(log.lines());
  int dropped = 0;
  for (const auto& line : log.lines()) dropped += line.starts_with("Dropped push message 0:t");
  EXPECT_EQ(dropped, 2) << ::testing::PrintToString(log.lines());
}

TEST_F(ListenerTest, ASecondStartStopsTheFirstSoOneListenerRuns) {
  sign_in();
  spawn_push_listener(*app);
  ASSERT_TRUE(service.wait_for_logins(2, WAIT));
  ASSERT_TRUE(service.wait_connected(1, WAIT));
  // A ping answered after the new login: an old connection still open would count by then.
  ASSERT_TRUE(service.send_ping());
  ASSERT_TRUE(service.wait_for_heartbeat_acks(1, WAIT));
  EXPECT_EQ(service.connected(), 1u);
  EXPECT_EQ(service.logins().size(), 2u);
}

TEST_F(ListenerTest, AStopEndsTheConnectionOnceAndSaysSoOnlyThen) {
  kovraplus::test::LogCapture log("kovraplus::firestore_sync");
  EXPECT_FALSE(runtime::block_on(stop_push_service(*app)));  // before any start
  sign_in();
  EXPECT_TRUE(runtime::block_on(stop_push_service(*app)));
  EXPECT_TRUE(service.wait_connected(0, WAIT));
  EXPECT_FALSE(runtime::block_on(stop_push_service(*app)));
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Success stop push service"), 1);
}

TEST_F(ListenerTest, AListenerThatEndedIsNotReportedStopped) {
  service.refuse_logins();
  kovraplus::test::LogCapture log("kovraplus::firestore_sync");
  auto registration = runtime::block_on(register_push(*app));
  ASSERT_TRUE(registration);
  spawn_push_listener(*app);
  ASSERT_TRUE(service.wait_for_logins(1, WAIT));
  // Refused within the first seconds: listening ends for good.
  const auto end = std::chrono::steady_clock::now() + WAIT;
  bool stopped = true;
  while (stopped && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
    stopped = runtime::block_on(stop_push_service(*app));
    if (stopped) spawn_push_listener(*app);  // it was still running: start it again and look once more
  }
  EXPECT_FALSE(stopped);
}

TEST_F(ListenerTest, NoLogLineCarriesTheRegistrationsSecrets) {
  kovraplus::test::LogCapture sync("kovraplus::firestore_sync");
  kovraplus::test::LogCapture client("kovraplus::push");
  const std::string token = sign_in();
  ASSERT_TRUE(service.send_message(token, order_notice("x"), PushEncoding::aes128gcm, "0:1"));
  ASSERT_TRUE(stored_ids_are("0:1"));
  auto record = runtime::block_on(register_push(*app));
  ASSERT_TRUE(record);
  std::vector<std::string> lines = sync.lines();
  for (const auto& line : client.lines()) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  for (const std::string& secret :
       {record->keys.private_key, record->keys.auth_secret, record->gcm.security_token, record->fcm_token}) {
    for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

TEST_F(ListenerTest, TheDesktopShowsWhatTheDisplayRulesAllow) {
  kovraplus::test::NotificationBus desktop({"body"});
  ASSERT_TRUE(desktop.ready()) << "no D-Bus daemon or notification service";
  kovraplus::test::SessionBusAddress bus(desktop.address());
  set_row("notification_trade_done", "0");
  const std::string token = sign_in();
  auto notice = [](const char* type, const char* title, const char* body) {
    return std::string(R"({"data":{"type":")") + type + R"("},"from":"f","priority":"high","notification":{"title":")" +
           title + R"(","body":")" + body + R"("},"fcmMessageId":"m"})";
  };
  ASSERT_TRUE(service.send_message(token, notice("TRADE", "Trade Done", "hidden by the switch"), PushEncoding::aes128gcm, "0:1"));
  ASSERT_TRUE(service.send_message(token, notice("CANCEL_ORDER_FAK", "Cancelled", "never shown"), PushEncoding::aes128gcm, "0:2"));
  // Their display tasks have read the switch by the time they are stored, well before the next one.
  ASSERT_TRUE(pump_until([&] { return events_named("NewNotification") == 2; }));
  ASSERT_TRUE(service.send_message(token, notice("ORDER", "Order Filled", "BBCA 100 shares"), PushEncoding::aes128gcm, "0:3"));
  ASSERT_TRUE(pump_until([&] { return events_named("NewNotification") == 3 && !desktop.shown().empty(); }));
  // Every one is stored and announced; only the last reaches the desktop.
  EXPECT_EQ(events_named("NewNotification"), 3u);
  EXPECT_EQ(desktop.shown(), (std::vector<std::pair<std::string, std::string>>{{"Order Filled", "BBCA 100 shares"}}));
  // The trade and the cancelled order tell the page to reload its lists, each time in order.
  ASSERT_TRUE(pump_until([&] { return events_named("RefreshOrderListFast") == 2; }));
  EXPECT_EQ(events_named("RefreshStockPos"), 2u);
}

// The whole way to a real notification daemon: dunst, drawing on a display of its own, gets the
// order-filled notice's title and its body, escaped for the markup it says it reads.
TEST_F(ListenerTest, AnOrderFilledNoticeReachesARealNotificationDaemon) {
  kovraplus::test::DunstDesktop desktop;
  auto started = desktop.start();
  ASSERT_TRUE(started) << started.error().message;
  kovraplus::test::SessionBusAddress bus(desktop.address());
  const std::string token = sign_in();
  ASSERT_TRUE(service.send_message(token, order_notice("Buy TLKM 100 shares at 9000 is fully matched & done"),
                                   PushEncoding::aes128gcm, "0:1"));
  ASSERT_TRUE(pump_until([&] { return events_named("NewNotification") == 1; }));
  EXPECT_EQ(desktop.wait_for_shown(1, WAIT),
            (std::vector<std::pair<std::string, std::string>>{
                {"Order Matched", "Buy TLKM 100 shares at 9000 is fully matched &amp; done"}}))
      << desktop.output();
}

}  // namespace
}  // namespace kovraplus::push::testing
