// The market's view for the REST routes: a copy of the market as the tick left it, and the day's
// trades by broker code on both sides, started afresh when a new day opens.
#include <gtest/gtest.h>

#include <cstdint>

#include "market/snapshot.h"

namespace {

using namespace kovraplus::sandbox::market;

Trade trade(std::size_t stock, std::int64_t price, std::int64_t lot, const char* buyer, const char* seller) {
  Trade t;
  t.stock = stock;
  t.price = price;
  t.lot = lot;
  t.buyer = buyer;
  t.seller = seller;
  return t;
}

TEST(MarketSnapshot, KeepsTheMarketAsTheTickLeftItAndTheDaysBrokerActivity) {
  Market market(built_in_listings());
  Rng rng(7);
  MarketSnapshot snapshot;
  EXPECT_EQ(snapshot.view()->tick, 0u);
  EXPECT_TRUE(snapshot.view()->stocks.empty());

  Tick tick = market.step({0, OPEN_PIN}, rng);
  const auto lot_size = market.stocks()[0].listing.lot_size;
  tick.trades = {trade(0, 1000, 2, "AA", "BB"), trade(0, 1010, 3, "BB", "CC"), trade(1, 500, 1, "AA", "AA")};
  snapshot.update(market, tick);
  const auto first = snapshot.view();
  ASSERT_EQ(first->stocks.size(), market.stocks().size());
  EXPECT_EQ(first->tick, tick.number);
  EXPECT_EQ(first->find(market.stocks()[0].listing.code)->last, market.stocks()[0].last);
  EXPECT_EQ(first->composite.last, market.composite().last);
  EXPECT_EQ(first->find("NOPE"), nullptr);

  struct Case {
    const char* code;
    std::int64_t buy_lots, sell_lots, buy_value, sell_value, freq;
  } cases[] = {
      {"AA", 3, 1, (2000 + 500) * lot_size, 500 * lot_size, 2},  // a cross of its own counts once
      {"BB", 3, 2, 3030 * lot_size, 2000 * lot_size, 2},
      {"CC", 0, 3, 0, 3030 * lot_size, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const BrokerActivity* b = first->broker(c.code);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->buy_lots, c.buy_lots);
    EXPECT_EQ(b->sell_lots, c.sell_lots);
    EXPECT_EQ(b->buy_value, c.buy_value);
    EXPECT_EQ(b->sell_value, c.sell_value);
    EXPECT_EQ(b->freq, c.freq);
  }

  // The next tick adds to the day; a view handed out before stays as it was.
  Tick next = market.step({0, OPEN_PIN + 1}, rng);
  next.trades = {trade(0, 1000, 5, "CC", "AA")};
  snapshot.update(market, next);
  EXPECT_EQ(snapshot.view()->broker("CC")->buy_lots, 5);
  EXPECT_EQ(first->broker("CC")->buy_lots, 0);

  // A new day's opening starts the activity afresh.
  Tick morning = market.step({1, 8 * 3600 + 46 * 60}, rng);
  morning.session_changed = true;
  morning.session = Session::PreOpening;
  morning.trades.clear();
  snapshot.update(market, morning);
  EXPECT_TRUE(snapshot.view()->brokers.empty());
}

}  // namespace
