/*
 * Turns each market tick into a fresh view that other threads can read while the market moves on.
 * `update` takes over the last view's running day activity, or copies it if a reader still holds
 * that view, folds the tick's trades into it, copies the market's state beside it and swaps the
 * result in. The helpers do the folding into vectors kept sorted by binary search, or appended in
 * time order. One mutex guards the swap and the hand-out, so a view someone has obtained is no
 * longer changed.
 */
#include "market/snapshot.h"

#include <algorithm>

namespace kovraplus::sandbox::market {
namespace {

// Finds the broker's entry, or inserts an empty one at its sorted place. An insertion can move the
// other entries, so the reference holds only until the next call on the same vector.
BrokerActivity& activity_of(std::vector<BrokerActivity>& brokers, const std::string& code) {
  auto it = std::lower_bound(brokers.begin(), brokers.end(), code,
                             [](const BrokerActivity& b, const std::string& c) { return b.code < c; });
  if (it == brokers.end() || it->code != code) it = brokers.insert(it, BrokerActivity{.code = code});
  return *it;
}

// The buyer's counts are finished before the seller is looked up, because that lookup may insert
// and leave `buyer` dangling.
void add_broker_sides(std::vector<BrokerActivity>& brokers, const Trade& t, std::int64_t value) {
  BrokerActivity& buyer = activity_of(brokers, t.buyer);
  buyer.buy_lots += t.lot;
  buyer.buy_value += value;
  ++buyer.freq;
  BrokerActivity& seller = activity_of(brokers, t.seller);
  seller.sell_lots += t.lot;
  seller.sell_value += value;
  // A broker on both sides of a trade stood in one trade, not two: crossing 5 lots with itself
  // adds 5 to buy_lots, 5 to sell_lots and 1 to freq.
  if (t.seller != t.buyer) ++seller.freq;
}

// Counts the trade once as a purchase and once as a sale, each under its own investor type, so
// foreign plus domestic buy lots equal foreign plus domestic sell lots.
void add_session_one(SessionOneRecap& recap, const Trade& t, std::int64_t value) {
  auto side = [&](InvestorFlow& flow, bool buy) {
    (buy ? flow.buy_lots : flow.sell_lots) += t.lot;
    (buy ? flow.buy_value : flow.sell_value) += value;
  };
  const bool foreign_buyer = t.buyer_type == "A";
  const bool foreign_seller = t.seller_type == "A";
  side(foreign_buyer ? recap.foreign : recap.domestic, true);
  side(foreign_seller ? recap.foreign : recap.domestic, false);
  // The per-stock list is only as long as the caller sized it; `update` resizes it before folding
  // trades in.
  if (t.stock < recap.foreign_by_stock.size()) {
    if (foreign_buyer) side(recap.foreign_by_stock[t.stock], true);
    if (foreign_seller) side(recap.foreign_by_stock[t.stock], false);
  }
  add_broker_sides(recap.brokers, t, value);
  recap.last_trade = std::max(recap.last_trade, t.time);
}

// Like `activity_of`, but keyed by code and investor kind, so one broker can have two entries. The
// same limit applies to the returned reference.
template <class T>
T& keyed(std::vector<T>& entries, const std::string& code, bool foreign) {
  auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<const std::string&, bool>(code, foreign),
                             [](const T& e, const std::pair<const std::string&, bool>& key) {
                               // false sorts before true, which puts a code's domestic entry ahead
                               // of its foreign one.
                               return e.code != key.first ? e.code < key.first : e.foreign < key.second;
                             });
  if (it == entries.end() || it->code != code || it->foreign != foreign) {
    T entry;
    entry.code = code;
    entry.foreign = foreign;
    it = entries.insert(it, std::move(entry));
  }
  return *it;
}

void add_broker_trade(DayTrades& day, const Trade& t, std::int64_t value) {
  BrokerTrades& buyer = keyed(day.brokers, t.buyer, t.buyer_type == "A");
  buyer.buy_lots += t.lot;
  buyer.buy_value += value;
  ++buyer.buy_freq;
  BrokerTrades& seller = keyed(day.brokers, t.seller, t.seller_type == "A");
  seller.sell_lots += t.lot;
  seller.sell_value += value;
  ++seller.sell_freq;

  // Integer division rounds down to the step: a trade at 33000 (09:10) falls in the point starting
  // at 32400 (09:00).
  const std::int64_t start = t.time / FLOW_STEP * FLOW_STEP;
  // Only the latest point is compared, so trades must come in time order; an earlier one would
  // open a second point for a step already recorded.
  if (day.flow.empty() || day.flow.back().start != start) day.flow.push_back({.start = start});
  FlowPoint& point = day.flow.back();
  point.time = t.time;
  point.last = t.price;
  FlowPoint::Net& bought = keyed(point.brokers, t.buyer, t.buyer_type == "A");
  bought.lots += t.lot;
  bought.value += value;
  FlowPoint::Net& sold = keyed(point.brokers, t.seller, t.seller_type == "A");
  // Sales are subtracted, so a point's nets add up to zero over its brokers. A broker crossing
  // with itself within one investor kind keeps an entry with a net of 0.
  sold.lots -= t.lot;
  sold.value -= value;
}

void add_trade(DayTrades& day, const Trade& t) {
  const bool buy = t.action == "BUY";
  // Keeps the prices ascending, with one entry per price however often the stock returns to it.
  auto at = std::lower_bound(day.by_price.begin(), day.by_price.end(), t.price,
                             [](const auto& entry, std::int64_t price) { return entry.first < price; });
  if (at == day.by_price.end() || at->first != t.price) at = day.by_price.insert(at, {t.price, PriceActivity{}});
  PriceActivity& level = at->second;
  (buy ? level.buy_lots : level.sell_lots) += t.lot;
  ++(buy ? level.buy_freq : level.sell_freq);
  // Rounds down to the minute, 33059 to 33000, and like the flow relies on trades arriving in time
  // order. Minutes without a trade get no entry.
  const std::int64_t minute = t.time / 60 * 60;
  if (day.by_minute.empty() || day.by_minute.back().minute != minute) day.by_minute.push_back({.minute = minute});
  (buy ? day.by_minute.back().buy_lots : day.by_minute.back().sell_lots) += t.lot;
  day.by_minute.back().last = t.price;
}

}  // namespace

// The pointer leads into this view's own vector, so the caller must keep the view alive while
// using it.
const Stock* MarketView::find(std::string_view code) const {
  for (const Stock& s : stocks) {
    if (s.listing.code == code) return &s;
  }
  return nullptr;
}

const BrokerActivity* MarketView::broker(std::string_view code) const {
  for (const BrokerActivity& b : brokers) {
    if (b.code == code) return &b;
  }
  return nullptr;
}

const DayTrades* MarketView::day_of(const Stock& stock) const {
  // The element's offset in `stocks` is its index, and `day_trades` follows the same order; pass a
  // reference to the element itself, not to a copy.
  const auto index = static_cast<std::size_t>(&stock - stocks.data());
  return index < day_trades.size() ? &day_trades[index] : nullptr;
}

void MarketSnapshot::update(const Market& market, const Tick& tick) {
  auto next = std::make_shared<MarketView>();
  std::vector<BrokerActivity> brokers;
  std::vector<Trade> recent;
  std::vector<DayTrades> day_trades;
  SessionOneRecap session_one;
  // Held from the read of the last view to the new one's place: a reader that asks in between would
  // otherwise get the last view with its day moved out of it.
  std::lock_guard lock(mutex_);
  // No reader holds the last view (a reader gets one only under this lock): its storage is ours to
  // reuse. Every view is made here, not const, so writing to it writes to a view of our own.
  MarketView* unread = view_.use_count() == 1 ? const_cast<MarketView*>(view_.get()) : nullptr;
  if (unread) {
    // The market is copied over the last view's books and names, which keep their storage: a fresh
    // copy allocated every stock's books and names anew at each tick.
    next->stocks = std::move(unread->stocks);
    next->indices = std::move(unread->indices);
  }
  // A new day starts its activity afresh.
  if (!(tick.session_changed && tick.session == Session::PreOpening)) {
    if (unread) {
      // Its day moves on into the next one: copying the day's trades at every tick was most of the
      // sandbox's work by the afternoon.
      MarketView& last = *unread;
      brokers = std::move(last.brokers);
      recent = std::move(last.recent_trades);
      day_trades = std::move(last.day_trades);
      session_one = std::move(last.session_one);
    } else {
      brokers = view_->brokers;
      recent = view_->recent_trades;
      day_trades = view_->day_trades;
      session_one = view_->session_one;
    }
  }
  // Gives each stock its slot on the first update and after a new day's reset; otherwise the size
  // already matches and nothing changes.
  day_trades.resize(market.stocks().size());
  for (const Trade& t : tick.trades) {
    if (t.stock < day_trades.size()) add_trade(day_trades[t.stock], t);
  }
  recent.insert(recent.end(), tick.trades.begin(), tick.trades.end());
  // Drops the oldest from the front: 1995 kept trades plus 10 new ones make 2005, so the first 5
  // go.
  if (recent.size() > RECENT_TRADES) recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(RECENT_TRADES));
  session_one.foreign_by_stock.resize(market.stocks().size());
  for (const Trade& t : tick.trades) {
    // Price is per share and `lot` counts lots, so the lot size converts: 3 lots of 100 at 5000
    // are worth 1500000.
    const std::int64_t value = t.price * t.lot * market.stocks()[t.stock].listing.lot_size;
    add_broker_sides(brokers, t, value);
    if (t.stock < day_trades.size()) add_broker_trade(day_trades[t.stock], t, value);
    if (tick.session == Session::Session1) add_session_one(session_one, t, value);
  }
  next->tick = tick.number;
  next->time = tick.time;
  next->session = tick.session;
  // Copy assignment into the vector taken from the last view, which is how its storage gets
  // reused.
  next->stocks = market.stocks();
  next->composite = market.composite();
  next->indices = market.indices();
  next->totals = market.totals();
  next->brokers = std::move(brokers);
  next->recent_trades = std::move(recent);
  next->day_trades = std::move(day_trades);
  next->session_one = std::move(session_one);
  // Drops the snapshot's hold on the old view; readers that still have it keep it alive until they
  // let go.
  view_ = std::move(next);
}

// The copied pointer raises the use count under the lock, which tells `update` to copy the day's
// activity rather than move it out from under the reader.
std::shared_ptr<const MarketView> MarketSnapshot::view() const {
  std::lock_guard lock(mutex_);
  return view_;
}

}  // namespace kovraplus::sandbox::market
