// What sign-in and the order lists read of the order routes' rows.
#pragma once

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "features/orders/records.h"
#include "records.h"
#include "state.h"

namespace kovraplus::sandbox {

// A split order as this feature keeps it: its child orders stand in the brokerage.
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
  std::vector<std::string> children;  // the brokerage's orders
  std::string status;                 // "1" working, "4" withdrawn, "5" matched
  std::int64_t done = 0;              // lots matched, as last announced
  std::string inputBy;
  std::string orderDate;
  std::string orderTime;
};
BOOST_DESCRIBE_STRUCT(SplitOrder, (), (orderno, clientCode, stockCode, buySell, price, lots, lotSize, method, split,
                                       splitFrom, splitTo, children, status, done, inputBy, orderDate, orderTime))

// An advanced order as this feature keeps it until its trigger releases it to the brokerage.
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


// The split and advanced orders the order routes keep for one account, in the order of their keys.
struct HeldOrdersOfAccount {
  std::vector<SplitOrder> splits;
  std::vector<AdvancedOrder> advanced;
  std::vector<std::string> unreadable;  // "key: why" of each row that could not be read
};
Result<HeldOrdersOfAccount> held_orders_of(SandboxState& state, const std::string& account);

// Whether the user has accepted the advanced-order terms: 1 once they have through the terms
// route, else the demo data's value.
Result<std::int64_t> advanced_terms_status(SandboxState& state, const DemoUser& user);

}  // namespace kovraplus::sandbox
