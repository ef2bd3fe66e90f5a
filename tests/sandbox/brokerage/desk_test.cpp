// The brokerage's resting orders standing in the simulated market's books: the books the desk has
// the market publish, read back by the client's decoder, carry each active order's lots at its
// price until it fills, is amended or is withdrawn.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brokerage/desk.h"
#include "json/json.h"
#include "market/feed.h"
#include "records.h"
#include "stream/decode/order_book.h"

namespace {

using namespace kovraplus::sandbox;
namespace decode = kovraplus::stream::decode;

constexpr const char* DEMO_ACCOUNT = "0010001T";

struct Seen {
  double lot = 0;
  double queue = 0;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// The bid level at `price` of the book published on `subject` among `messages`, as the client reads it;
// nothing when that book was not published, a zero level when it holds no such price.
std::optional<Seen> bid_level(const std::vector<market::Message>& messages, const std::string& subject,
                              std::int64_t price) {
  for (const market::Message& m : messages) {
    if (m.subject != subject) continue;
    auto book = kovraplus::json::from_value<decode::OrderBookData>(decode::orderbook_handler(m.payload));
    EXPECT_TRUE(book && book->buyOrderBook) << m.payload;
    if (!book || !book->buyOrderBook) return std::nullopt;
    for (const auto& level : *book->buyOrderBook) {
      if (level.price == static_cast<double>(price)) return Seen{level.quantity, level.queue};
    }
    return Seen{};
  }
  return std::nullopt;
}

TEST(BrokerBook, ARestingBuyStandsAtItsLevelInThePublishedBooksUntilItFillsIsAmendedOrIsWithdrawn) {
  market::Market market(market::built_in_listings());
  market::Rng rng(7);
  const auto* bbca = market.find("BBCA");
  ASSERT_NE(bbca, nullptr);
  const std::size_t index = static_cast<std::size_t>(bbca - market.stocks().data());
  for (int i = 0; i < 50 && bbca->bids.size() < 4; ++i) (void)market.step({0, 10 * 3600}, rng);
  ASSERT_GE(bbca->bids.size(), 4u);
  // Below the best bid, so no trade of the market crosses them in this test.
  const market::Level first = bbca->bids[2];
  const market::Level second = bbca->bids[3];
  const std::string top = market::board_subject(market::ORDERBOOK_PREFIX, bbca->listing);
  const std::string all = market::board_subject(market::ORDERBOOK_ALL_PREFIX, bbca->listing);

  auto desk = brokerage::Desk::create(built_in_users(), std::nullopt);
  ASSERT_TRUE(desk.ok()) << desk.error().message;
  const brokerage::TradingTime now{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15}, 10 * 3600};
  market::Tick quiet;
  quiet.time = {0, 10 * 3600};
  // Without orders the books stay the market's own.
  EXPECT_TRUE((*desk)->market_tick(market, quiet, now).empty());

  auto placed = (*desk)->place({DEMO_ACCOUNT, "R1", "BBCA", 'B', first.price, 500}, now);
  ASSERT_TRUE(placed.ok()) << placed.error().message;
  const std::string id = placed->orders.front().id;

  market::Tick partly = quiet;
  partly.trades.push_back({quiet.time.seconds, index, first.price, 2});

  struct Stage {
    const char* name;
    std::function<void()> act;
    const market::Tick& tick;
    Seen first;
    Seen second;
  };
  const std::vector<Stage> stages = {
      {"placed: 5 lots",
       [] {},
       quiet,
       {double(first.lot + 5), double(first.queue + 1)},
       {double(second.lot), double(second.queue)}},
      {"2 lots filled by the market's trade",
       [] {},
       partly,
       {double(first.lot + 3), double(first.queue + 1)},
       {double(second.lot), double(second.queue)}},
      {"amended to 900 shares at the next level down",
       [&] {
         ASSERT_TRUE((*desk)->amend({id, "R2", second.price, 900}, now).ok());
       },
       quiet,
       {double(first.lot), double(first.queue)},
       {double(second.lot + 7), double(second.queue + 1)}},
      {"withdrawn",
       [&] { ASSERT_TRUE((*desk)->withdraw(id, now).ok()); },
       quiet,
       {double(first.lot), double(first.queue)},
       {double(second.lot), double(second.queue)}},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    stage.act();
    const auto books = (*desk)->market_tick(market, stage.tick, now);
    for (const std::string& subject : {top, all}) {
      EXPECT_EQ(bid_level(books, subject, first.price), stage.first) << subject;
      EXPECT_EQ(bid_level(books, subject, second.price), stage.second) << subject;
    }
  }
  const auto order = (*desk)->read([&](const brokerage::Ledger& l) { return *l.order(id); });
  EXPECT_EQ(order.matched, 200);
  EXPECT_EQ(order.status, brokerage::OrderStatus::Withdrawn);
  // Nothing stands any more: the books are not published again.
  EXPECT_TRUE((*desk)->market_tick(market, quiet, now).empty());
  EXPECT_EQ(bbca->bids[2], first);
}

}  // namespace

namespace {

// The broker's day is the exchange's (UTC+7): 17:00 UTC is already the next day there, and the
// page takes "today" from the same day (libraries/exchange_day.ts).
TEST(BrokerDay, TheDayTurnsAtMidnightInJakartaNotAtMidnightUtc) {
  using namespace std::chrono;
  const sys_days utc_day = 2026y / December / 16;
  const struct {
    system_clock::duration utc;
    sys_days day;
    std::int64_t seconds;
  } cases[] = {
      {hours(0) + minutes(30), utc_day, 7 * 3600 + 30 * 60},
      {hours(16) + minutes(59) + seconds(59), utc_day, 86399},
      {hours(17), utc_day + days(1), 0},
      {hours(23) + minutes(30), utc_day + days(1), 6 * 3600 + 30 * 60},
  };
  for (const auto& c : cases) {
    const brokerage::TradingTime t = brokerage::trading_time(utc_day + c.utc);
    EXPECT_EQ(t.date, c.day) << duration_cast<minutes>(c.utc).count() << " minutes after midnight UTC";
    EXPECT_EQ(t.seconds, c.seconds);
    EXPECT_EQ(brokerage::date_text(t.date), c.day == utc_day ? "20261216" : "20261217");
  }
}

}  // namespace
