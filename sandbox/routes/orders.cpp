// Order entry: new orders, amendments and withdrawals go to the sandbox brokerage, which matches
// them against its other orders and the simulated market and queues the users' notices. A
// refusal is answered as the broker does, status -1 with the reason; the split, advanced and
// market orders are not served.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "json/json.h"
#include "market/simulator.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

struct OrderBody {
  std::string buySell;
  std::string clOrderRef;
  std::string clientCode;
  std::string insvtType;
  std::int64_t ordPrice = 0;
  std::int64_t ordQty = 0;
  std::int64_t orderPeriod = 0;
  std::int64_t slPrice = 0;
  std::string stockCode;
  std::string stopLimit;
  std::string timeInForce;
  std::optional<std::string> split;
};
BOOST_DESCRIBE_STRUCT(OrderBody, (), (buySell, clOrderRef, clientCode, insvtType, ordPrice, ordQty, orderPeriod,
                                      slPrice, stockCode, stopLimit, timeInForce, split))

struct AmendBody {
  std::string clientCode;
  std::string newCliOrderRef;
  std::int64_t newOrdPeriod = 0;
  boost::json::value newPrice;
  boost::json::value newQty;
  std::string newTimeInForce;
  std::string oldCliOrderRef;
  std::string orderID;
  bool parent = false;
};
BOOST_DESCRIBE_STRUCT(AmendBody, (), (clientCode, newCliOrderRef, newOrdPeriod, newPrice, newQty, newTimeInForce,
                                      oldCliOrderRef, orderID, parent))

struct WithdrawBody {
  std::string orderID;
  std::string clientCode;
  std::string oldCliOrderRef;
  std::string newCliOrderRef;
};
BOOST_DESCRIBE_STRUCT(WithdrawBody, (), (orderID, clientCode, oldCliOrderRef, newCliOrderRef))

struct OrderAnswerData {
  std::optional<std::string> orderID;
  std::optional<std::string> clOrderRef;
  std::optional<std::string> status;
  std::optional<std::string> rejectReason;
  std::optional<std::string> inputBy;
};
BOOST_DESCRIBE_STRUCT(OrderAnswerData, (), (orderID, clOrderRef, status, rejectReason, inputBy))

struct OrderAnswer : api::Envelope<OrderAnswerData> {
  bool error = false;
};
BOOST_DESCRIBE_STRUCT(OrderAnswer, (api::Envelope<OrderAnswerData>), (error))

struct AmendAnswerData {
  std::optional<std::string> orderID;
  std::optional<std::string> newOrderID;
  std::optional<std::string> oldOrderID;
  std::optional<std::int64_t> newQty;
  std::optional<std::int64_t> newMQty;
  std::optional<std::int64_t> newPrice;
  std::string status;
  std::optional<double> avgPrice;
  std::optional<std::string> newTimeInForce;
  std::optional<std::int64_t> newOrdPeriod;
  std::optional<std::string> newCliOrderRef;
  std::optional<std::string> oldCliOrderRef;
  std::optional<std::string> newExOrdId;
  std::optional<std::string> oldExOrdId;
  std::string inputBy;
  std::optional<std::string> rejectReason;
  std::optional<std::string> stockCode;
  std::optional<std::string> buySell;
};
BOOST_DESCRIBE_STRUCT(AmendAnswerData, (),
                      (orderID, newOrderID, oldOrderID, newQty, newMQty, newPrice, status, avgPrice, newTimeInForce,
                       newOrdPeriod, newCliOrderRef, oldCliOrderRef, newExOrdId, oldExOrdId, inputBy, rejectReason,
                       stockCode, buySell))

using AmendAnswer = api::Envelope<AmendAnswerData>;

struct WithdrawAnswerData {
  std::optional<std::string> newOrderID;
  std::optional<std::string> oldOrderID;
  std::string status;
  std::optional<std::string> rejectReason;
  std::int64_t orderQty = 0;
  double avgPrice = 0;
  std::optional<std::string> newCliOrderRef;
  std::optional<std::string> oldCliOrderRef;
  std::string inputBy;
  std::int64_t mqty = 0;
};
BOOST_DESCRIBE_STRUCT(WithdrawAnswerData, (), (newOrderID, oldOrderID, status, rejectReason, orderQty, avgPrice,
                                               newCliOrderRef, oldCliOrderRef, inputBy, mqty))

using WithdrawAnswer = api::Envelope<WithdrawAnswerData>;

constexpr std::int64_t REFUSED = -1;
constexpr const char* REFUSED_MESSAGE = "Order rejected";

// A whole number given as a JSON integer or a float without a fraction.
std::optional<std::int64_t> whole(const boost::json::value& v) {
  if (v.is_int64()) return v.as_int64();
  if (v.is_uint64() && v.as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v.as_uint64());
  if (v.is_double() && std::trunc(v.as_double()) == v.as_double() && std::abs(v.as_double()) < 9e15) {
    return static_cast<std::int64_t>(v.as_double());
  }
  return std::nullopt;
}

double average_price(const brokerage::Ledger& ledger, const std::string& order_id) {
  double value = 0;
  std::int64_t shares = 0;
  for (const brokerage::Fill& f : ledger.fills()) {
    if (f.order_id != order_id) continue;
    value += static_cast<double>(f.price * f.quantity);
    shares += f.quantity;
  }
  return shares == 0 ? 0.0 : value / static_cast<double>(shares);
}

// The order of that number when it belongs to the account.
std::optional<brokerage::Order> own_order(const SandboxState& state, const std::string& id, const std::string& account) {
  return state.desk().read([&](const brokerage::Ledger& l) -> std::optional<brokerage::Order> {
    const brokerage::Order* o = l.order(id);
    if (o == nullptr || o->account != account) return std::nullopt;
    return *o;
  });
}

// Why the stock cannot be traded, or nothing.
std::optional<std::string> stock_refusal(std::string_view code) {
  for (const auto& listing : market::built_in_listings()) {
    if (listing.code != code) continue;
    if (listing.suspended) return "Stock " + std::string(code) + " is suspended";
    return std::nullopt;
  }
  return "Unknown stock " + std::string(code);
}

// The common checks of the three routes: the caller and the account. An answer when they fail.
template <class Body>
std::optional<https::Response> refuse_caller(const SandboxState& state, const https::Request& request,
                                                const Result<Body>& body, const DemoUser*& user) {
  user = signed_in_user(state, request);
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
  if (!body) return json_answer(400, error_record(400, body.error().message));
  if (!owns_account(*user, body->clientCode)) {
    return json_answer(400, error_record(400, "Account " + body->clientCode + " is not the user's"));
  }
  return std::nullopt;
}

// The broker's refusal: status -1, the order's status and the reason in the answer's data.
template <class Answer>
https::Response refusal(Answer answer, std::string data_status, std::string reason) {
  answer.status = REFUSED;
  answer.message = REFUSED_MESSAGE;
  answer.data.status = std::move(data_status);
  answer.data.rejectReason = std::move(reason);
  return json_answer(200, json::encode(answer));
}

https::Response place_order(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<OrderBody>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  OrderAnswer answer;
  answer.data.clOrderRef = body->clOrderRef;
  answer.data.inputBy = user->username;
  std::optional<std::string> reason = stock_refusal(body->stockCode);
  if (body->buySell.size() != 1) reason = "Side must be B or S";
  if (!reason) {
    auto change = state.desk().place({body->clientCode, body->clOrderRef, body->stockCode, body->buySell[0],
                                      body->ordPrice, body->ordQty, body->timeInForce},
                                     brokerage::trading_time(Clock::now()));
    if (change) {
      const brokerage::Order& order = change->orders.front();
      answer.message = "success";
      answer.length = 1;
      answer.data.orderID = order.id;
      answer.data.status = std::string(brokerage::order_status_text(order.status));
      return json_answer(200, json::encode(answer));
    }
    reason = change.error().message;
  }
  answer.error = true;
  return refusal(std::move(answer), "R", std::move(*reason));
}

https::Response amend_order(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<AmendBody>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  AmendAnswer answer;
  answer.data.orderID = body->orderID;
  answer.data.oldOrderID = body->orderID;
  answer.data.newCliOrderRef = body->newCliOrderRef;
  answer.data.oldCliOrderRef = body->oldCliOrderRef;
  answer.data.newTimeInForce = body->newTimeInForce;
  answer.data.newOrdPeriod = body->newOrdPeriod;
  answer.data.inputBy = user->username;
  const auto price = whole(body->newPrice);
  const auto quantity = whole(body->newQty);
  const bool own = own_order(state, body->orderID, body->clientCode).has_value();
  Result<brokerage::Change> change = fail("Unknown order " + body->orderID);
  if (!price || !quantity) {
    change = fail("Price and quantity must be whole numbers");
  } else if (own) {
    change = state.desk().amend({body->orderID, body->newCliOrderRef, *price, *quantity},
                                brokerage::trading_time(Clock::now()));
  }
  if (!change) return refusal(std::move(answer), "R", change.error().message);
  const brokerage::Order order = change->orders.front();
  answer.message = "success";
  answer.length = 1;
  answer.data.newOrderID = order.id;
  answer.data.newQty = order.quantity;
  answer.data.newMQty = order.matched;
  answer.data.newPrice = order.price;
  answer.data.status = std::string(brokerage::order_status_text(order.status));
  answer.data.avgPrice = state.desk().read([&](const brokerage::Ledger& l) { return average_price(l, order.id); });
  answer.data.stockCode = order.stock;
  answer.data.buySell = std::string(1, order.side);
  return json_answer(200, json::encode(answer));
}

https::Response withdraw_order(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<WithdrawBody>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  WithdrawAnswer answer;
  answer.data.oldOrderID = body->orderID;
  answer.data.newCliOrderRef = body->newCliOrderRef;
  answer.data.oldCliOrderRef = body->oldCliOrderRef;
  answer.data.inputBy = user->username;
  const auto current = own_order(state, body->orderID, body->clientCode);
  Result<brokerage::Change> change = fail("Unknown order " + body->orderID);
  if (current) change = state.desk().withdraw(body->orderID, brokerage::trading_time(Clock::now()));
  if (current) {
    answer.data.orderQty = current->quantity;
    answer.data.mqty = current->matched;
    answer.data.avgPrice = state.desk().read([&](const brokerage::Ledger& l) { return average_price(l, current->id); });
  }
  if (!change) {
    return refusal(std::move(answer), current ? std::string(brokerage::order_status_text(current->status)) : "R",
                   change.error().message);
  }
  answer.message = "success";
  answer.length = 1;
  answer.data.newOrderID = body->orderID;
  answer.data.status = std::string(brokerage::order_status_text(change->orders.front().status));
  return json_answer(200, json::encode(answer));
}

// Order routes whose kinds the brokerage does not keep.
struct Unserved {
  const char* method;
  const char* path;
  bool prefix;
  const char* route;
};
constexpr Unserved UNSERVED[] = {
    {"POST", "/kp-order-stock/v3/split", false, "POST /kp-order-stock/v3/split"},
    {"POST", "/kp-order-stock/v3/split-smart", false, "POST /kp-order-stock/v3/split-smart"},
    {"POST", "/kp-order-stock/v3/split-smart/cancel", false, "POST /kp-order-stock/v3/split-smart/cancel"},
    {"POST", "/kp-order-stock/v3/market", false, "POST /kp-order-stock/v3/market"},
    {"POST", "/kp-order-stock/v3/advanced/stop", false, "POST /kp-order-stock/v3/advanced/stop"},
    {"GET", "/kp-order-stock/v3/bpStock/", true, "GET /kp-order-stock/v3/bpStock/{clientCode}/{stockCode}"},
};

}  // namespace

void install_orders_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  add_route(gateway, "POST", "/kp-order-stock/v3/",
            [&state](const https::Request& request) { return place_order(state, request); });
  add_route(gateway, "POST", "/kp-order-stock/v3/amend",
            [&state](const https::Request& request) { return amend_order(state, request); });
  add_route(gateway, "POST", "/kp-order-stock/v3/cancel",
            [&state](const https::Request& request) { return withdraw_order(state, request); });
  for (const Unserved& u : UNSERVED) {
    Handler handler = [&state, route = u.route](const https::Request& request) {
      if (!has_app_bearer(state, request)) return json_answer(401, error_record(401, "Unauthorized"));
      return not_served(route);
    };
    if (u.prefix) {
      add_prefix_route(gateway, u.method, u.path, std::move(handler));
    } else {
      add_route(gateway, u.method, u.path, std::move(handler));
    }
  }
}

}  // namespace kovraplus::sandbox
