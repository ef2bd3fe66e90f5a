// Order entry on the sandbox brokerage. Plain and market orders, amendments and withdrawals go to
// the brokerage, which matches them against its other orders, the simulated market's trades and (for
// market orders) its book, and queues the users' notices. Split and advanced orders are the
// brokerage's held orders (brokerage/held_orders.h); these routes check their callers and shape
// their answers. The held orders, the order budget and the advanced-order terms' acceptance are
// this feature's rows of the state file. A refusal is answered as the broker does, status -1 with
// the reason.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "auth/records.h"
#include "brokerage/desk.h"
#include "brokerage/held_orders.h"
#include "features/orders/records.h"
#include "json/json.h"
#include "market/encode.h"
#include "market/feed.h"
#include "market/session_clock.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/orders.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

// The bodies the client sends and the answers it reads are its own records (features/orders);
// what stands here is the sandbox's alone.

// The body of a single market order: the client builds it from the command's arguments and has no
// record of it.
struct MarketBody {
  std::string clOrderRef;
  std::string buySell;
  std::string stockCode;
  std::int64_t ordType = 0;
  std::int64_t ordQty = 0;
  std::string clientCode;
};
BOOST_DESCRIBE_STRUCT(MarketBody, (), (clOrderRef, buySell, stockCode, ordType, ordQty, clientCode))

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

// The common checks of the order routes: the caller and the account. An answer when they fail.
template <class Body>
std::optional<https::Response> refuse_caller(const SandboxState& state, const https::Request& request,
                                                const Result<Body>& body, const DemoUser*& user) {
  user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  if (!body) return json_answer(400, error_record(400, body.error().message));
  if (!owns_account(*user, body->clientCode)) {
    return json_answer(400, error_record(400, "Account " + body->clientCode + " is not the user's"));
  }
  return std::nullopt;
}

// An answer as the broker starts it: every member written, with 0 or empty where it has no figure
// yet. The client's records take null in several of these members; the broker does not send it.
template <class Answer>
Answer blank_answer() {
  Answer answer{};
  answer.status = 0;
  answer.message = "";
  answer.length = 0;
  if constexpr (requires(Answer& a) { a.data.emplace(); }) answer.data.emplace();
  if constexpr (requires(Answer& a) { a.error = false; }) answer.error = false;
  return answer;
}

// The broker's refusal: status -1, the order's status and the reason in the answer's data.
template <class Answer>
https::Response refusal(Answer answer, std::string data_status, std::string reason) {
  answer.status = REFUSED;
  answer.message = REFUSED_MESSAGE;
  answer.data->status = std::move(data_status);
  answer.data->rejectReason = std::move(reason);
  return json_answer(200, json::encode(answer));
}

// A new order as the answers name it.
struct Placed {
  std::string id;
  std::string status;
};

Result<Placed> placed(const Result<brokerage::Change>& change) {
  if (!change) return fail(change.error());
  const brokerage::Order& order = change->orders.front();
  return Placed{order.id, std::string(brokerage::order_status_text(order.status))};
}

// The answer to a new order: its number and status, or the broker's refusal.
https::Response order_answer(const DemoUser& user, const std::string& client_ref, const Result<Placed>& order) {
  auto answer = blank_answer<orders::BuySellResponse>();
  answer.data->clOrderRef = client_ref;
  answer.data->inputBy = user.username;
  if (!order) {
    answer.error = true;
    return refusal(std::move(answer), "R", order.error().message);
  }
  answer.message = "success";
  answer.length = 1;
  answer.data->orderID = order->id;
  answer.data->status = order->status;
  return json_answer(200, json::encode(answer));
}

// The side's letter, or why the text is none.
Result<char> side_of(const std::string& text) {
  if (text != "B" && text != "S") return fail("Side must be B or S");
  return text[0];
}

https::Response place_order(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<orders::BuySellRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  std::optional<std::string> reason = stock_refusal(body->stockCode);
  const auto side = side_of(body->buySell);
  if (!side) reason = side.error().message;
  Result<Placed> order = fail(reason.value_or(""));
  if (!reason) {
    order = placed(state.desk().place({body->clientCode, body->clOrderRef, body->stockCode, *side, body->ordPrice,
                                       body->ordQty, body->timeInForce},
                                      brokerage::trading_time(Clock::now())));
  }
  return order_answer(*user, body->clOrderRef, order);
}

// One amendment of an order of the account: the price and the quantity (the matched part included)
// must be whole numbers.
Result<brokerage::Change> amend_one(const SandboxState& state, const std::string& account, const std::string& order_id,
                                    const std::string& new_ref, const boost::json::value& new_price,
                                    const boost::json::value& new_quantity) {
  const auto price = whole(new_price);
  const auto quantity = whole(new_quantity);
  if (!price || !quantity) return fail("Price and quantity must be whole numbers");
  if (!own_order(state, order_id, account)) return fail("Unknown order " + order_id);
  return state.desk().amend({order_id, new_ref, *price, *quantity}, brokerage::trading_time(Clock::now()));
}

// The withdrawal of an order of the account.
Result<brokerage::Change> withdraw_one(const SandboxState& state, const std::string& account,
                                       const std::string& order_id) {
  if (!own_order(state, order_id, account)) return fail("Unknown order " + order_id);
  return state.desk().withdraw(order_id, brokerage::trading_time(Clock::now()));
}

https::Response amend_order(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<orders::AmendRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  auto answer = blank_answer<orders::AmendRespose>();
  answer.data->orderID = body->orderID;
  answer.data->oldOrderID = body->orderID;
  answer.data->newCliOrderRef = body->newCliOrderRef;
  answer.data->oldCliOrderRef = body->oldCliOrderRef;
  answer.data->newTimeInForce = body->newTimeInForce;
  answer.data->newOrdPeriod = body->newOrdPeriod;
  answer.data->inputBy = user->username;
  const auto change = amend_one(state, body->clientCode, body->orderID, body->newCliOrderRef, body->newPrice, body->newQty);
  if (!change) return refusal(std::move(answer), "R", change.error().message);
  const brokerage::Order order = change->orders.front();
  answer.message = "success";
  answer.length = 1;
  answer.data->newOrderID = order.id;
  answer.data->newQty = order.quantity;
  answer.data->newMQty = order.matched;
  answer.data->newPrice = order.price;
  answer.data->status = std::string(brokerage::order_status_text(order.status));
  answer.data->avgPrice = state.desk().read([&](const brokerage::Ledger& l) { return l.average_price(order.id); });
  answer.data->stockCode = order.stock;
  answer.data->buySell = std::string(1, order.side);
  return json_answer(200, json::encode(answer));
}

// A withdrawal's answer by the user: the quantities of an order it does not name are 0.
orders::WithdrawRespose withdraw_answer(const DemoUser& user) {
  auto answer = blank_answer<orders::WithdrawRespose>();
  answer.data->orderQty = 0;
  answer.data->avgPrice = 0.0;
  answer.data->mqty = 0;
  answer.data->inputBy = user.username;
  return answer;
}

https::Response withdraw_order(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<orders::WithdrawRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  auto answer = withdraw_answer(*user);
  answer.data->oldOrderID = body->orderID;
  answer.data->newCliOrderRef = body->newCliOrderRef;
  answer.data->oldCliOrderRef = body->oldCliOrderRef;
  const auto current = own_order(state, body->orderID, body->clientCode);
  const auto change = withdraw_one(state, body->clientCode, body->orderID);
  if (current) {
    answer.data->orderQty = current->quantity;
    answer.data->mqty = current->matched;
    answer.data->avgPrice = state.desk().read([&](const brokerage::Ledger& l) { return l.average_price(current->id); });
  }
  if (!change) {
    return refusal(std::move(answer), current ? std::string(brokerage::order_status_text(current->status)) : "R",
                   change.error().message);
  }
  answer.message = "success";
  answer.length = 1;
  answer.data->newOrderID = body->orderID;
  answer.data->status = std::string(brokerage::order_status_text(change->orders.front().status));
  return json_answer(200, json::encode(answer));
}

// What a batch did: the orders it changed and, for each one it could not, the reason.
struct BatchOutcome {
  std::int64_t done = 0;
  std::vector<std::string> failures;  // "<order>: <reason>"

  void add(const std::string& order_id, const Result<brokerage::Change>& change) {
    if (change) {
      ++done;
    } else {
      failures.push_back(order_id + ": " + change.error().message);
    }
  }
  // Every order of the batch done: "success"; else how many were not, and which.
  std::string message(std::string_view verb) const {
    if (failures.empty()) return "success";
    return std::to_string(failures.size()) + " of " + std::to_string(failures.size() + static_cast<std::size_t>(done)) +
           " orders not " + std::string(verb);
  }
  std::string reasons() const {
    std::string out;
    for (const std::string& f : failures) out += (out.empty() ? "" : "; ") + f;
    return out;
  }
};

// The batch's answer: status 0 when every order was done, else -1 with the orders that were not in
// the message and the data's reason; length counts the orders done.
template <class Answer>
https::Response batch_answer(Answer answer, const BatchOutcome& outcome, std::string_view verb, std::string done_status) {
  answer.message = outcome.message(verb);
  answer.length = outcome.done;
  if (outcome.failures.empty()) {
    answer.data->status = std::move(done_status);
    return json_answer(200, json::encode(answer));
  }
  answer.status = REFUSED;
  answer.data->status = "R";
  answer.data->rejectReason = outcome.reasons();
  return json_answer(200, json::encode(answer));
}

https::Response amend_bulk(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<orders::AmendBulkRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  BatchOutcome outcome;
  for (const orders::AmendBulkItem& item : body->amendItem) {
    outcome.add(item.orderID,
                amend_one(state, body->clientCode, item.orderID, item.newCliOrderRef, item.newPrice, item.newQty));
  }
  auto answer = blank_answer<orders::AmendRespose>();
  answer.data->inputBy = user->username;
  return batch_answer(std::move(answer), outcome, "amended", "A");
}

https::Response withdraw_bulk(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<orders::BulkWithdrawRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  BatchOutcome outcome;
  for (const orders::CancelItem& item : body->cancelItem) {
    outcome.add(item.orderID, withdraw_one(state, body->clientCode, item.orderID));
  }
  return batch_answer(withdraw_answer(*user), outcome, "withdrawn", "W");
}

// The number at the end of an order's identifier ("SB-0000000012" is 12), or nothing.
std::optional<std::int64_t> order_number(std::string_view id) {
  const auto digits = id.find_last_not_of("0123456789");
  const std::string_view tail = digits == std::string_view::npos ? id : id.substr(digits + 1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), n);
  if (tail.empty() || ec != std::errc() || end != tail.data() + tail.size()) return std::nullopt;
  return n;
}

// What the account may spend on an amended order: its buying power and what the order (order
// number 0: none) holds of it now, since the amendment releases that first.
https::Response amend_trading_limit(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<orders::AmendTradingLimitRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  auto answer = state.desk().read([&](const brokerage::Ledger& l) -> std::optional<orders::AmendTradingLimitRespose> {
    std::int64_t held = 0;
    if (body->orderID != 0) {
      auto it = std::find_if(l.orders().begin(), l.orders().end(), [&](const brokerage::Order& o) {
        return o.account == body->clientCode && order_number(o.id) == body->orderID;
      });
      if (it == l.orders().end()) return std::nullopt;
      if (it->side == 'B' && it->active()) held = it->remaining() * it->price;
    }
    const brokerage::Account* account = l.account(body->clientCode);
    return orders::AmendTradingLimitRespose{.status = "00",
                                            .stockcode = body->stockCode,
                                            .tradinglimit = static_cast<double>(l.buying_power(body->clientCode) + held),
                                            .cash = static_cast<double>(account ? account->cash : 0)};
  });
  if (!answer) return json_answer(400, error_record(400, "Unknown order " + std::to_string(body->orderID)));
  return json_answer(200, json::encode(*answer));
}

constexpr const char* BUYING_POWER_PREFIX = "/kp-order-stock/v3/bpStock/";

// The account's buying power for one stock: the figures the account's cash position shows.
https::Response buying_power(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  const std::string rest = request.path().substr(std::string_view(BUYING_POWER_PREFIX).size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos) {
    return json_answer(400, error_record(400, "The path must name an account and a stock"));
  }
  const std::string account = rest.substr(0, slash);
  const std::string stock = rest.substr(slash + 1);
  if (!owns_account(*user, account)) return json_answer(400, error_record(400, "Account " + account + " is not the user's"));
  if (auto refused = stock_refusal(stock); refused && refused->starts_with("Unknown")) {
    return json_answer(400, error_record(400, *refused));
  }
  auto answer = state.desk().read([&](const brokerage::Ledger& l) {
    const brokerage::Account* a = l.account(account);
    const std::int64_t cash = a ? a->cash : 0;
    return orders::OrderBuyingPowerByStockCodeResponse{
        .status = "00",
        .stockcode = stock,
        .tradinglimitmin = static_cast<double>(std::max<std::int64_t>(0, cash - l.held_by_buys(account))),
        .tradinglimitmax = static_cast<double>(l.buying_power(account)),
        .rratio = l.margin_ratio(account)};
  });
  return json_answer(200, json::encode(answer));
}

// ---- market orders ----

constexpr std::int64_t FILL_AND_KILL = 3;
constexpr std::int64_t FILL_OR_KILL = 4;

// The other side of the running market's book for a market order: the levels outside the
// brokerage's own orders (which the brokerage fills itself), in shares.
std::vector<brokerage::BookLevel> other_side(const market::Stock& stock, char side) {
  const auto& levels = side == 'B' ? stock.offers : stock.bids;
  const auto& own = side == 'B' ? stock.own_offers : stock.own_bids;
  std::vector<brokerage::BookLevel> out;
  for (const market::Level& level : levels) {
    std::int64_t lots = level.lot;
    for (const market::Level& o : own) {
      if (o.price == level.price) lots -= o.lot;
    }
    if (lots > 0) out.push_back({level.price, lots * stock.listing.lot_size});
  }
  return out;
}

bool continuous_session(market::Session session) {
  return session == market::Session::Session1 || session == market::Session::Session2;
}

// One market order of the account against the running market's view.
Result<Placed> market_order(const SandboxState& state, const market::MarketView& view, const std::string& account,
                            const std::string& client_ref, const std::string& stock_code, const std::string& side_text,
                            std::int64_t type, std::int64_t quantity) {
  const auto side = side_of(side_text);
  if (!side) return fail(side.error());
  if (auto refused = stock_refusal(stock_code)) return fail(*refused);
  if (type != 0 && type != FILL_AND_KILL && type != FILL_OR_KILL) {
    return fail("Unknown market order type " + std::to_string(type));
  }
  if (!continuous_session(view.session)) return fail("Market orders are taken in the trading sessions only");
  const market::Stock* stock = view.find(stock_code);
  if (stock == nullptr) return fail("Unknown stock " + stock_code);
  // Type 0 is taken as fill and kill: a market order never rests.
  return placed(state.desk().place_market({account, client_ref, stock_code, *side, quantity, type == FILL_OR_KILL},
                                          other_side(*stock, *side), brokerage::trading_time(Clock::now())));
}

constexpr const char* MARKET_ROUTE = "POST /kp-order-stock/v3/market";
constexpr const char* BULK_SELL_ROUTE = "POST /kp-order-stock/v3/market/bulk/sell";

// Without the running market there is no book to fill against.
std::optional<https::Response> without_market(const market::MarketView& view, const char* route) {
  if (view.tick != 0) return std::nullopt;
  return not_served(std::string(route) + " while no market runs");
}

https::Response place_market_order(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<MarketBody>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  const auto view = state.market().view();
  if (auto refused = without_market(*view, MARKET_ROUTE)) return *refused;
  return order_answer(*user, body->clOrderRef,
                      market_order(state, *view, body->clientCode, body->clOrderRef, body->stockCode, body->buySell,
                                   body->ordType, body->ordQty));
}

// Each item is one market sell with its own result, in the order given.
https::Response bulk_market_sell(const SandboxState& state, const https::Request& request) {
  const auto body = json::decode<orders::BulkSellRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  const auto view = state.market().view();
  if (auto refused = without_market(*view, BULK_SELL_ROUTE)) return *refused;
  orders::BulkSellResponse answer;
  for (const orders::BulkSellItem& item : body->listSell) {
    const auto order =
        market_order(state, *view, body->clientCode, item.clOrderRef, item.stockCode, "S", item.ordType, item.ordQty);
    answer.push_back(order ? orders::BulkSellItemResponse{0, "success", item}
                           : orders::BulkSellItemResponse{REFUSED, order.error().message, item});
  }
  return json_answer(200, json::encode(answer));
}

// ---- the feature's own orders: split orders and advanced orders (brokerage/held_orders.h) ----

constexpr const char* ORDERS_FEATURE = "orders";  // the store the gateway gives these routes

https::Response order_store_failure(const Error& error) {
  return json_answer(500, error_record(500, "The sandbox could not keep the order: " + error.message));
}

// A new split or advanced order's answer: its number and status, the broker's refusal, or the
// state file's failure.
template <class Order, class Id>
https::Response held_answer(const DemoUser& user, const std::string& client_ref, const brokerage::Held<Order>& held,
                            Id id_of) {
  if (held.not_kept) return order_store_failure(*held.not_kept);
  if (held.refusal) return order_answer(user, client_ref, fail(*held.refusal));
  return order_answer(user, client_ref, Placed{id_of(*held.order), held.order->status});
}

// The side and the stock, as a plain order checks them.
std::optional<std::string> side_and_stock_refusal(const std::string& side, const std::string& stock) {
  std::optional<std::string> reason = stock_refusal(stock);
  if (const auto checked = side_of(side); !checked) reason = checked.error().message;
  return reason;
}

https::Response place_split(const SandboxState& state, brokerage::HeldOrders& held, const https::Request& request,
                            bool smart) {
  const auto body = json::decode<orders::BuySellRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  if (auto reason = side_and_stock_refusal(body->buySell, body->stockCode)) {
    return order_answer(*user, body->clOrderRef, fail(*reason));
  }
  const auto outcome = held.place_split({.order = {body->clientCode, body->clOrderRef, body->stockCode, body->buySell[0],
                                                   body->ordPrice, body->ordQty, body->timeInForce},
                                         .split = body->split.value_or(""),
                                         .smart = smart,
                                         .input_by = user->username},
                                        brokerage::trading_time(Clock::now()));
  return held_answer(*user, body->clOrderRef, outcome,
                     [](const brokerage::SplitOrder& o) { return std::to_string(o.orderno); });
}

https::Response withdraw_split(const SandboxState& state, brokerage::HeldOrders& held, const https::Request& request) {
  const auto body = json::decode<orders::WithdrawSmartRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  auto answer = blank_answer<orders::WithdrawSmartRespose>();
  answer.data.action = "withdraw";
  answer.data.user = user->username;
  const auto outcome = held.withdraw_split(body->clientCode, body->orderNo, brokerage::trading_time(Clock::now()));
  if (outcome.not_kept) return order_store_failure(*outcome.not_kept);
  if (outcome.order) answer.data.orderno = outcome.order->orderno;
  if (outcome.refusal) {
    answer.status = REFUSED;
    answer.message = *outcome.refusal;
    answer.error = true;
    answer.data.status = REFUSED;
    answer.data.message = *outcome.refusal;
    return json_answer(200, json::encode(answer));
  }
  answer.message = "success";
  answer.length = 1;
  answer.data.message = "Split order " + body->orderNo + " withdrawn";
  return json_answer(200, json::encode(answer));
}

https::Response place_advanced(const SandboxState& state, brokerage::HeldOrders& held, const https::Request& request) {
  const auto body = json::decode<orders::BuySellAdvancedRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  if (auto reason = side_and_stock_refusal(body->buySell, body->stockCode)) {
    return order_answer(*user, body->clOrderRef, fail(*reason));
  }
  const auto outcome = held.place_advanced(*body, user->username, brokerage::trading_time(Clock::now()));
  return held_answer(*user, body->clOrderRef, outcome, [](const brokerage::AdvancedOrder& o) { return o.orderId; });
}

https::Response stop_advanced(const SandboxState& state, brokerage::HeldOrders& held, const https::Request& request) {
  const auto body = json::decode<orders::WithdrawAdvanceOrderRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state, request, body, user)) return *refused;
  auto answer = blank_answer<orders::WithdrawAdvanceResponse>();
  answer.data->orderId = body->orderId;
  answer.data->inputBy = user->username;
  const auto outcome = held.stop_advanced(body->clientCode, body->orderId, body->clOrderRef);
  if (outcome.not_kept) return order_store_failure(*outcome.not_kept);
  if (outcome.refusal) {
    return refusal(std::move(answer), outcome.order ? outcome.order->status : "R", *outcome.refusal);
  }
  answer.message = "success";
  answer.length = 1;
  answer.data->status = outcome.order->status;
  return json_answer(200, json::encode(answer));
}

// ---- budget and the advanced-order terms ----

constexpr const char* BUDGET_KEY = "budget";
constexpr const char* TERMS_KEY = "sku_adv_order_status";

// The budget's row keeps the body as the client sent it; the answer carries it, or none.
orders::BudgetResponse budget_answer(const std::optional<orders::BudgetRequest>& kept) {
  orders::BudgetResponse answer;
  answer.message = "success";
  if (kept) {
    answer.length = 1;
    answer.data = orders::BudgetResponseData{.budgetValue = kept->budgetValue,
                                             .budgetFrac1 = kept->budgetFrac1,
                                             .budgetFrac2 = kept->budgetFrac2,
                                             .budgetFrac3 = kept->budgetFrac3,
                                             .fractions = kept->fractions};
  }
  return answer;
}

https::Response get_budget(const SandboxState& state, const FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  auto stored = store.get(user->username, BUDGET_KEY);
  if (!stored) return order_store_failure(stored.error());
  if (!*stored) return json_answer(200, json::encode(budget_answer(std::nullopt)));
  auto budget = json::decode<orders::BudgetRequest>(**stored);
  if (!budget) return order_store_failure(budget.error());
  return json_answer(200, json::encode(budget_answer(*budget)));
}

https::Response put_budget(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  auto budget = json::decode<orders::BudgetRequest>(request.body);
  if (!budget) return json_answer(400, error_record(400, budget.error().message));
  if (budget->budgetValue < 0) return json_answer(400, error_record(400, "The budget cannot be negative"));
  if (auto put = store.put(user->username, BUDGET_KEY, json::encode(*budget)); !put) return order_store_failure(put.error());
  return json_answer(200, json::encode(budget_answer(*budget)));
}

// The acceptance of the advanced-order terms, for the user the access token names; the body's
// user name must be that user's.
https::Response accept_terms(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  auto body = json::decode<orders::SkuAdvOrderRequest>(request.body);
  if (!body) return json_answer(400, error_record(400, body.error().message));
  if (body->username != user->username) return json_answer(400, error_record(400, "The user name is not the signed-in user's"));
  if (auto put = store.put(user->username, TERMS_KEY, "1"); !put) return order_store_failure(put.error());
  return json_answer(
      200, json::encode(auth::ValidatePinResponse{.status = 0, .message = "success", .length = 1, .data = nullptr}));
}

}  // namespace

Result<brokerage::HeldOrdersOfAccount> held_orders_of(SandboxState& state, const std::string& account) {
  return brokerage::read_held(state.feature_store(ORDERS_FEATURE), account);
}

Result<std::int64_t> advanced_terms_status(SandboxState& state, const DemoUser& user) {
  auto accepted = state.feature_store(ORDERS_FEATURE).get(user.username, TERMS_KEY);
  if (!accepted) return fail(accepted.error());
  if (*accepted == "1") return 1;
  return user.profile ? user.profile->sku_adv_order_status : 0;
}

void install_orders_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  FeatureStore& store = setup.store;
  // Lives as long as the handlers and the desk's watcher, which the state outlives the server with.
  auto held = std::make_shared<brokerage::HeldOrders>(setup.state.desk(), store);
  held->load(setup.state.config().users);
  setup.state.desk().watch_ticks([held](const market::Market& m, brokerage::TradingTime now) { held->watch(m, now); });

  struct Route {
    const char* method;
    const char* path;
    Handler handler;
  };
  const Route routes[] = {
      {"POST", "/kp-order-stock/v3/", [&state](const https::Request& r) { return place_order(state, r); }},
      {"POST", "/kp-order-stock/v3/split", [&state, held](const https::Request& r) { return place_split(state, *held, r, false); }},
      {"POST", "/kp-order-stock/v3/split-smart", [&state, held](const https::Request& r) { return place_split(state, *held, r, true); }},
      {"POST", "/kp-order-stock/v3/split-smart/cancel", [&state, held](const https::Request& r) { return withdraw_split(state, *held, r); }},
      {"POST", "/kp-order-stock/v3/advanced", [&state, held](const https::Request& r) { return place_advanced(state, *held, r); }},
      {"POST", "/kp-order-stock/v3/advanced/stop", [&state, held](const https::Request& r) { return stop_advanced(state, *held, r); }},
      {"POST", "/kp-order-stock/v3/market", [&state](const https::Request& r) { return place_market_order(state, r); }},
      {"POST", "/kp-order-stock/v3/market/bulk/sell", [&state](const https::Request& r) { return bulk_market_sell(state, r); }},
      {"POST", "/kp-order-stock/v3/amend", [&state](const https::Request& r) { return amend_order(state, r); }},
      {"POST", "/kp-order-stock/v3/amend/bulk", [&state](const https::Request& r) { return amend_bulk(state, r); }},
      {"POST", "/kp-order-stock/v3/amendTradingLimit", [&state](const https::Request& r) { return amend_trading_limit(state, r); }},
      {"POST", "/kp-order-stock/v3/cancel", [&state](const https::Request& r) { return withdraw_order(state, r); }},
      {"POST", "/kp-order-stock/v3/cancel/bulk", [&state](const https::Request& r) { return withdraw_bulk(state, r); }},
      {"GET", "/kp-account-detail/v1/oltuserprofile/budget", [&state, &store](const https::Request& r) { return get_budget(state, store, r); }},
      {"PUT", "/kp-account-detail/v1/oltuserprofile/budget", [&state, &store](const https::Request& r) { return put_budget(state, store, r); }},
      {"POST", "/kp-account-auth/v4/auth/sku-adv-order", [&state, &store](const https::Request& r) { return accept_terms(state, store, r); }},
  };
  for (const Route& route : routes) add_route(gateway, route.method, route.path, route.handler);
  add_prefix_route(gateway, "GET", BUYING_POWER_PREFIX, [&state](const https::Request& r) { return buying_power(state, r); });
}

}  // namespace kovraplus::sandbox
