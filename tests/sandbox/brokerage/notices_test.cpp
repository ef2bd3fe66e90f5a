// The brokerage beside the simulated market on a real nats-server: a resting buy fills against
// the market's trades at its own price, and the order, trade and position notices reach the
// account's subjects in the form the client hands on.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "brokerage/desk.h"
#include "json/json.h"
#include "market/encode.h"
#include "market/runner.h"
#include "records.h"
#include "support/nats/libnats_client.h"
#include "support/nats/nats_server.h"

namespace {

using namespace std::chrono_literals;
using namespace kovraplus::sandbox;

TEST(BrokerNotices, AFillAgainstTheMarketIsAnnouncedOnTheAccountsSubjects) {
  kovraplus::test::NatsServer server;
  std::mutex mutex;
  std::set<std::string> heard;  // "<subject> <event>"
  kovraplus::test::LibnatsClient subscriber(server.tcp_url());
  for (const char* subject : {"kovra.trade.0010001T", "kovra.portfolio.0010001T"}) {
    subscriber.subscribe(subject, [&](std::string_view s, std::string_view payload) {
      auto notice = kovraplus::json::decode<market::WireAccountNotice>(payload);
      ASSERT_TRUE(notice) << payload;
      EXPECT_EQ(notice->account, "0010001T");
      EXPECT_EQ(notice->stock, "BBCA");
      std::lock_guard lock(mutex);
      heard.insert(std::string(s) + " " + notice->event);
    });
  }
  subscriber.flush();

  auto desk = brokerage::Desk::create(built_in_users(), std::nullopt);
  ASSERT_TRUE(desk.ok()) << desk.error().message;
  const auto now = brokerage::trading_time(std::chrono::system_clock::now());
  // Far above the market: the next trade of BBCA crosses it.
  auto placed = (*desk)->place({"0010001T", "R1", "BBCA", 'B', 20000, 100}, now);
  ASSERT_TRUE(placed.ok()) << placed.error().message;
  const std::string id = placed->orders.front().id;

  auto runner = market::MarketRunner::start(
      {.nats = server.tcp_url(),
       .seed = 7,
       .clock = market::ClockMode::Open,
       .rate = 2000,
       .on_tick = [&](market::Market& m, const market::Tick& tick) {
         (void)(*desk)->market_tick(m, tick, now);
         return (*desk)->take_notices();
       }});
  ASSERT_TRUE(runner.ok()) << runner.error().message;
  const std::set<std::string> expected{"kovra.trade.0010001T order", "kovra.trade.0010001T trade",
                                       "kovra.portfolio.0010001T position"};
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard lock(mutex);
      if (heard == expected) break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE((*runner)->stop().ok());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, expected);
  }
  const auto order = (*desk)->read([&](const brokerage::Ledger& l) { return *l.order(id); });
  EXPECT_EQ(order.status, brokerage::OrderStatus::Matched);
  const auto fills = (*desk)->read([](const brokerage::Ledger& l) { return l.fills(); });
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills.front().price, 20000);
}

}  // namespace
