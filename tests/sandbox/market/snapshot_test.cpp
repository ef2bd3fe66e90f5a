// The market's view for the REST routes: a copy of the market as the tick left it, and the day's
// trades by broker code on both sides, by price and minute per stock, and the latest market-wide,
// all started afresh when a new day opens.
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

// The first tick of the next day's pre-opening.
Tick next_morning(Market& market, Rng& rng) {
  Tick morning = market.step({1, 8 * 3600 + 46 * 60}, rng);
  morning.session_changed = true;
  morning.session = Session::PreOpening;
  morning.trades.clear();
  return morning;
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
  auto first = snapshot.view();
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

  // The next tick adds to the day; a view handed out before stays as it was, its books too.
  const std::vector<Stock> first_stocks = first->stocks;
  Tick next = market.step({0, OPEN_PIN + 1}, rng);
  next.trades = {trade(0, 1000, 5, "CC", "AA")};
  snapshot.update(market, next);
  EXPECT_EQ(snapshot.view()->broker("CC")->buy_lots, 5);
  EXPECT_EQ(first->broker("CC")->buy_lots, 0);
  auto same_books = [](const std::vector<Stock>& a, const std::vector<Stock>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].listing.code != b[i].listing.code || a[i].last != b[i].last || a[i].bids != b[i].bids ||
          a[i].offers != b[i].offers)
        return false;
    }
    return true;
  };
  EXPECT_TRUE(same_books(first->stocks, first_stocks));
  EXPECT_FALSE(same_books(market.stocks(), first_stocks)) << "the tick should have moved some book";
  // With no view held, the next tick still adds to the whole day so far.
  first.reset();
  Tick third = market.step({0, OPEN_PIN + 2}, rng);
  third.trades = {trade(0, 1000, 1, "CC", "BB")};
  snapshot.update(market, third);
  {
    const auto view = snapshot.view();
    EXPECT_EQ(view->broker("CC")->buy_lots, 6);
    EXPECT_EQ(view->broker("AA")->buy_lots, 3);
    EXPECT_EQ(view->broker("BB")->sell_lots, 3);
    EXPECT_EQ(view->recent_trades.size(), 5u);
    // Written over the storage of the view no one held: the market as this tick left it.
    EXPECT_TRUE(same_books(view->stocks, market.stocks()));
  }

  // A new day's opening starts the activity afresh.
  snapshot.update(market, next_morning(market, rng));
  EXPECT_TRUE(snapshot.view()->brokers.empty());
}

TEST(MarketSnapshot, KeepsEachStocksTradesByPriceAndMinuteAndTheLatestTrades) {
  Market market(built_in_listings());
  Rng rng(7);
  MarketSnapshot snapshot;
  auto at = [](Trade t, std::int64_t time, const char* action) {
    t.time = time;
    t.action = action;
    return t;
  };
  Tick tick = market.step({0, OPEN_PIN}, rng);
  tick.trades = {at(trade(0, 1000, 2, "AA", "BB"), 36000, "BUY"), at(trade(0, 995, 3, "AA", "BB"), 36030, "SELL"),
                 at(trade(0, 1000, 4, "AA", "BB"), 36061, "SELL"), at(trade(1, 500, 1, "AA", "BB"), 36061, "BUY")};
  snapshot.update(market, tick);
  Tick next = market.step({0, OPEN_PIN + 1}, rng);
  next.trades = {at(trade(0, 1000, 1, "AA", "BB"), 36070, "BUY")};
  snapshot.update(market, next);

  const auto view = snapshot.view();
  ASSERT_EQ(view->day_trades.size(), market.stocks().size());
  const DayTrades& day = view->day_trades[0];
  ASSERT_EQ(day.by_price.size(), 2u);
  EXPECT_EQ(day.by_price[0].first, 995);  // ascending
  EXPECT_EQ(day.by_price[0].second.sell_lots, 3);
  const PriceActivity& thousand = day.by_price[1].second;
  EXPECT_EQ(thousand.buy_lots, 3);
  EXPECT_EQ(thousand.buy_freq, 2);
  EXPECT_EQ(thousand.sell_lots, 4);
  EXPECT_EQ(thousand.sell_freq, 1);
  ASSERT_EQ(day.by_minute.size(), 2u);
  EXPECT_EQ(day.by_minute[0].minute, 36000);
  EXPECT_EQ(day.by_minute[0].buy_lots, 2);
  EXPECT_EQ(day.by_minute[0].sell_lots, 3);
  EXPECT_EQ(day.by_minute[0].last, 995);
  EXPECT_EQ(day.by_minute[1].minute, 36060);
  EXPECT_EQ(day.by_minute[1].buy_lots, 1);
  EXPECT_EQ(day.by_minute[1].last, 1000);
  ASSERT_EQ(view->recent_trades.size(), 5u);
  EXPECT_EQ(view->recent_trades.back().lot, 1);  // the newest last

  // The latest trades are bounded; a new day starts them and the stocks' books afresh.
  Tick busy = market.step({0, OPEN_PIN + 2}, rng);
  busy.trades.assign(RECENT_TRADES + 10, at(trade(2, 700, 1, "AA", "BB"), 36100, "BUY"));
  snapshot.update(market, busy);
  EXPECT_EQ(snapshot.view()->recent_trades.size(), RECENT_TRADES);
  EXPECT_EQ(snapshot.view()->recent_trades.front().stock, 2u);
  snapshot.update(market, next_morning(market, rng));
  EXPECT_TRUE(snapshot.view()->recent_trades.empty());
  EXPECT_TRUE(snapshot.view()->day_trades[0].by_price.empty());
}

}  // namespace
