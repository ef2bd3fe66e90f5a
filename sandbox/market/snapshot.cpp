#include "market/snapshot.h"

#include <algorithm>

namespace kovraplus::sandbox::market {
namespace {

BrokerActivity& activity_of(std::vector<BrokerActivity>& brokers, const std::string& code) {
  auto it = std::lower_bound(brokers.begin(), brokers.end(), code,
                             [](const BrokerActivity& b, const std::string& c) { return b.code < c; });
  if (it == brokers.end() || it->code != code) it = brokers.insert(it, BrokerActivity{.code = code});
  return *it;
}

}  // namespace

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

void MarketSnapshot::update(const Market& market, const Tick& tick) {
  auto next = std::make_shared<MarketView>();
  std::vector<BrokerActivity> brokers;
  {
    std::lock_guard lock(mutex_);
    // A new day starts its activity afresh.
    if (!(tick.session_changed && tick.session == Session::PreOpening)) brokers = view_->brokers;
  }
  for (const Trade& t : tick.trades) {
    const std::int64_t value = t.price * t.lot * market.stocks()[t.stock].listing.lot_size;
    BrokerActivity& buyer = activity_of(brokers, t.buyer);
    buyer.buy_lots += t.lot;
    buyer.buy_value += value;
    ++buyer.freq;
    BrokerActivity& seller = activity_of(brokers, t.seller);
    seller.sell_lots += t.lot;
    seller.sell_value += value;
    if (t.seller != t.buyer) ++seller.freq;
  }
  next->tick = tick.number;
  next->session = tick.session;
  next->stocks = market.stocks();
  next->composite = market.composite();
  next->indices = market.indices();
  next->totals = market.totals();
  next->brokers = std::move(brokers);
  std::lock_guard lock(mutex_);
  view_ = std::move(next);
}

std::shared_ptr<const MarketView> MarketSnapshot::view() const {
  std::lock_guard lock(mutex_);
  return view_;
}

}  // namespace kovraplus::sandbox::market
