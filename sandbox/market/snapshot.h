// The running market as the REST routes read it: the runner copies the market into a new view at
// each tick, under a lock, so a route on the gateway's thread never reads the market while it steps.
// Threads: update from the runner's thread, view from any.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "market/simulator.h"

namespace kovraplus::sandbox::market {

// One broker code's side of the day's trades.
struct BrokerActivity {
  std::string code;
  std::int64_t buy_lots = 0;
  std::int64_t sell_lots = 0;
  std::int64_t buy_value = 0;
  std::int64_t sell_value = 0;
  std::int64_t freq = 0;  // trades it stood in, on either side
};

// The day's trades of one stock at one price, by the side that started them.
struct PriceActivity {
  std::int64_t buy_lots = 0;
  std::int64_t buy_freq = 0;
  std::int64_t sell_lots = 0;
  std::int64_t sell_freq = 0;
};

// The same within one minute of the day.
struct MinuteActivity {
  std::int64_t minute = 0;  // seconds of day at the minute's start
  std::int64_t buy_lots = 0;
  std::int64_t sell_lots = 0;
  std::int64_t last = 0;  // the price of the minute's last trade
};

// One broker's trades of one stock for one kind of investor (a foreign or a domestic one): the
// buyer's side of each trade counts for the buying broker and the buyer's type, the seller's side
// for the selling broker and the seller's type, so a stock's buying and selling sides each add up to
// its traded lots and value.
struct BrokerTrades {
  std::string code;
  bool foreign = false;
  std::int64_t buy_lots = 0;
  std::int64_t buy_value = 0;
  std::int64_t buy_freq = 0;
  std::int64_t sell_lots = 0;
  std::int64_t sell_value = 0;
  std::int64_t sell_freq = 0;
};

inline constexpr std::int64_t FLOW_STEP = 15 * 60;  // seconds of one point of a broker flow

// One point of a stock's broker flow: the trades within FLOW_STEP from `start`, their last price,
// and each broker's (and investor kind's) bought less sold lots and value within it.
struct FlowPoint {
  struct Net {
    std::string code;
    bool foreign = false;
    std::int64_t lots = 0;
    std::int64_t value = 0;
  };
  std::int64_t start = 0;  // seconds of day
  std::int64_t time = 0;   // seconds of day of its latest trade
  std::int64_t last = 0;
  std::vector<Net> brokers;  // by code, domestic before foreign
};

// One stock's trades of the day, by price (ascending), by minute (in time order), by broker and
// investor kind (by code, domestic before foreign) and as its broker flow (in time order).
struct DayTrades {
  std::vector<std::pair<std::int64_t, PriceActivity>> by_price;
  std::vector<MinuteActivity> by_minute;
  std::vector<BrokerTrades> brokers;
  std::vector<FlowPoint> flow;
};

// One side's trades: bought and sold lots and values.
struct InvestorFlow {
  std::int64_t buy_lots = 0;
  std::int64_t sell_lots = 0;
  std::int64_t buy_value = 0;
  std::int64_t sell_value = 0;
};

// The first session's trades of the day, for its recap: by investor side (a foreign buyer or
// seller, "A", or a domestic one), per stock for the foreign side, and per broker.
struct SessionOneRecap {
  std::vector<InvestorFlow> foreign_by_stock;  // in the order of `stocks`
  InvestorFlow foreign;
  InvestorFlow domestic;
  std::vector<BrokerActivity> brokers;  // by code
  std::int64_t last_trade = 0;          // seconds of day of its latest trade; 0 before the first
};

inline constexpr std::size_t RECENT_TRADES = 2000;  // market-wide trades the view keeps

struct MarketView {
  std::uint64_t tick = 0;  // 0: no step yet, or no market running
  MarketTime time;         // of the last tick
  Session session = Session::Closed;
  std::vector<Stock> stocks;  // last prices and books
  Index composite;
  std::vector<Index> indices;
  MarketTotals totals;
  std::vector<BrokerActivity> brokers;  // the day's, by code
  std::vector<Trade> recent_trades;      // the day's latest, oldest first, at most RECENT_TRADES
  std::vector<DayTrades> day_trades;     // one per stock, in the order of `stocks`
  SessionOneRecap session_one;

  const Stock* find(std::string_view code) const;  // without the board suffix
  const BrokerActivity* broker(std::string_view code) const;
  // The day's trades of one of `stocks`; nullptr for a stock of another view.
  const DayTrades* day_of(const Stock& stock) const;
};

class MarketSnapshot {
 public:
  // After a step (and after the brokerage stood its orders in the books).
  void update(const Market& market, const Tick& tick);
  // The view of the last tick; never null.
  std::shared_ptr<const MarketView> view() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const MarketView> view_ = std::make_shared<MarketView>();
};

}  // namespace kovraplus::sandbox::market
