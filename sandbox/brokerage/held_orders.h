// The orders the brokerage holds outside its book: split orders, kept as their child orders in the
// ledger, and advanced orders, which wait here until the market's last price meets their trigger and
// then go to the ledger as plain orders. Both stand in memory and in the order feature's rows of the
// state file (owner: the account; key: "split/<number>" or "advanced/<id>"), numbered from one
// counter there. The routes check the caller and the request's side and stock, and shape the
// answers; the rules of these orders stand here.
// Threads: every member may be called from any thread (the routes and the market's tick each take
// the lock).
#pragma once

#include <boost/describe.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brokerage/desk.h"
#include "common/result.h"
#include "feature_store.h"
#include "features/orders/records.h"
#include "market/simulator.h"
#include "records.h"

namespace kovraplus::sandbox::brokerage {

// A split order: its child orders stand in the ledger.
struct SplitOrder {
  std::int64_t orderno = 0;
  std::string clientCode;
  std::string stockCode;
  std::string buySell;
  std::int64_t price = 0;
  std::int64_t lots = 0;
  std::int64_t lotSize = 100;
  std::int64_t method = 0;  // 0 normal or random, 1 smart
  std::int64_t split = 0;
  std::int64_t splitFrom = 0;
  std::int64_t splitTo = 0;
  std::vector<std::string> children;  // the ledger's orders
  std::string status;                 // "1" working, "4" withdrawn, "5" matched
  std::int64_t done = 0;              // lots matched, as last announced
  std::string inputBy;
  std::string orderDate;
  std::string orderTime;
};
BOOST_DESCRIBE_STRUCT(SplitOrder, (), (orderno, clientCode, stockCode, buySell, price, lots, lotSize, method, split,
                                       splitFrom, splitTo, children, status, done, inputBy, orderDate, orderTime))

// An advanced order, held until its trigger releases it to the ledger.
struct AdvancedOrder {
  std::string orderId;
  orders::BuySellAdvancedRequest order;  // as the client sent it
  std::string status;  // "O" working, "M" released, "S" stopped, "R" refused at release, "C" expired
  std::optional<std::string> rejectReason;
  std::optional<std::string> releasedOrderId;
  std::int64_t peak = 0;  // a trailing stop's highest last price since entry
  std::string inputBy;
  std::string orderDate;
  std::string orderTime;
};
BOOST_DESCRIBE_STRUCT(AdvancedOrder, (), (orderId, order, status, rejectReason, releasedOrderId, peak, inputBy,
                                          orderDate, orderTime))

// The split and advanced orders of one account, in the order of their keys.
struct HeldOrdersOfAccount {
  std::vector<SplitOrder> splits;
  std::vector<AdvancedOrder> advanced;
  std::vector<std::string> unreadable;  // "key: why" of each row that could not be read
};
// Every split and advanced order row of the account in the store, each decoded on its own.
Result<HeldOrdersOfAccount> read_held(const FeatureStore& store, const std::string& account);

// What a request on a held order came to: the order as it stands (also beside a refusal, when the
// request named one), why the broker refuses the request, or the state file's failure to keep it.
template <class Order>
struct Held {
  std::optional<Order> order;
  std::optional<std::string> refusal;
  std::optional<Error> not_kept;
};

// A new split order, its side and stock already checked: the whole order, which its children share
// out (each child's reference is the order's with "-1", "-2", ... added).
struct NewSplit {
  NewOrder order;
  std::string split;  // "count,from,to"
  bool smart = false;
  std::string input_by;
};

class HeldOrders {
 public:
  HeldOrders(Desk& desk, FeatureStore& store) : desk_(desk), store_(store) {}

  // Reads the rows of every account of the users; an unreadable row is reported, and skipped.
  void load(const std::vector<DemoUser>& users);

  // The whole order must fit before any child goes out; a child the ledger refuses withdraws those
  // placed before it.
  Held<SplitOrder> place_split(const NewSplit& split, TradingTime now);
  // The working children withdrawn; the order stays withdrawn even when its last child filled meanwhile.
  Held<SplitOrder> withdraw_split(const std::string& account, const std::string& order_no, TradingTime now);
  // An advanced order of its side and stock already checked.
  Held<AdvancedOrder> place_advanced(const orders::BuySellAdvancedRequest& order, const std::string& input_by,
                                     TradingTime now);
  Held<AdvancedOrder> stop_advanced(const std::string& account, const std::string& order_id,
                                    const std::string& client_ref);
  // The advanced orders' triggers and validity against the market's last prices, then the split
  // orders' progress; run at the start of each market tick.
  void watch(const market::Market& market, TradingTime now);

 private:
  Result<std::int64_t> next_number();
  Result<> keep(const SplitOrder& order);
  Result<> keep(const AdvancedOrder& order);
  // The split order's matched lots and status from its children; true when they changed.
  bool refresh(SplitOrder& order);
  // Queues the split order's update on the account's subject.
  void announce(const SplitOrder& order, const TradingTime& now);
  // The trigger met: the order goes to the ledger at its price (a trailing stop at the last).
  void release(AdvancedOrder& order, std::int64_t last, TradingTime now);

  Desk& desk_;
  FeatureStore& store_;
  std::mutex mutex_;
  std::map<std::string, SplitOrder> splits_;       // by account and number
  std::map<std::string, AdvancedOrder> advanced_;  // by account and id
};

}  // namespace kovraplus::sandbox::brokerage
