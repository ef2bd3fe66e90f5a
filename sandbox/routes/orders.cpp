// Order entry on the sandbox brokerage. Plain and market orders, amendments and withdrawals go to
// the brokerage, which matches them against its other orders, the simulated market's trades and (for
// market orders) its book, and queues the users' notices. Split orders are kept here as their
// child orders in the brokerage; advanced orders wait here until the market's last price meets
// their trigger, then go to the brokerage as plain orders. Both, the order budget and the
// advanced-order terms' acceptance are this feature's rows of the state file. A refusal is
// answered as the broker does, status -1 with the reason.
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
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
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
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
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

// ---- the feature's own orders: split orders and advanced orders ----

std::string time_now_text(const brokerage::TradingTime& t) { return market::clock_text(t.seconds); }

// The split orders and advanced orders of every account, in memory and in the feature's rows
// (owner: the account; key: "split/<number>" or "advanced/<id>"), and the numbers they are given.
// Threads: the routes and the market's tick each take the lock.
class HeldOrders {
 public:
  HeldOrders(SandboxState& state, FeatureStore& store) : state_(state), store_(store) {}

  // Reads every account's rows; an unreadable row is reported, and skipped.
  void load();

  https::Response place_split(const https::Request& request, bool smart);
  https::Response withdraw_split(const https::Request& request);
  https::Response place_advanced(const https::Request& request);
  https::Response stop_advanced(const https::Request& request);
  // The advanced orders' triggers and validity against the market's last prices, then the split
  // orders' progress.
  void watch(const market::Market& market, brokerage::TradingTime now);

 private:
  Result<std::int64_t> next_number();
  Result<> keep(const SplitOrder& order);
  Result<> keep(const AdvancedOrder& order);
  // The split order's matched lots and status from its children; true when they changed.
  bool refresh(SplitOrder& order);
  void announce(const SplitOrder& order, const brokerage::TradingTime& now);
  // The trigger met: the order goes to the brokerage at its price (a trailing stop at the last).
  void release(AdvancedOrder& order, std::int64_t last, brokerage::TradingTime now);

  SandboxState& state_;
  FeatureStore& store_;
  std::mutex mutex_;
  std::map<std::string, SplitOrder> splits_;       // by account and number
  std::map<std::string, AdvancedOrder> advanced_;  // by account and id
};

constexpr const char* ORDERS_FEATURE = "orders";  // the store the gateway gives these routes
constexpr const char* NUMBERS_OWNER = "orders";
constexpr const char* NEXT_NUMBER_KEY = "next_number";
constexpr const char* SPLIT_KEY = "split/";
constexpr const char* ADVANCED_KEY = "advanced/";

// The in-memory keys: the account and the order's number or id.
std::string held_key(const std::string& account, const std::string& order) { return account + "|" + order; }
std::string split_key(const std::string& account, std::int64_t number) { return held_key(account, std::to_string(number)); }

https::Response order_store_failure(const Error& error) {
  return json_answer(500, error_record(500, "The sandbox could not keep the order: " + error.message));
}

// Every split and advanced order row of the account, each decoded on its own.
Result<HeldOrdersOfAccount> read_held(const FeatureStore& store, const std::string& account) {
  auto rows = store.list(account);
  if (!rows) return fail(rows.error());
  HeldOrdersOfAccount out;
  for (const auto& [key, value] : *rows) {
    std::optional<Error> error;
    if (key.starts_with(SPLIT_KEY)) {
      auto order = json::decode<SplitOrder>(value);
      if (order) out.splits.push_back(std::move(*order));
      if (!order) error = order.error();
    } else if (key.starts_with(ADVANCED_KEY)) {
      auto order = json::decode<AdvancedOrder>(value);
      if (order) out.advanced.push_back(std::move(*order));
      if (!order) error = order.error();
    }
    if (error) out.unreadable.push_back(key + ": " + error->message);
  }
  return out;
}

void HeldOrders::load() {
  std::lock_guard lock(mutex_);
  for (const DemoUser& user : state_.config().users) {
    if (!user.profile) continue;
    for (const std::string& account : user.profile->list_acc) {
      auto held = read_held(store_, account);
      if (!held) {
        std::fprintf(stderr, "sandbox state: orders of %s: %s\n", account.c_str(), held.error().message.c_str());
        continue;
      }
      for (SplitOrder& order : held->splits) splits_[split_key(account, order.orderno)] = std::move(order);
      for (AdvancedOrder& order : held->advanced) advanced_[held_key(account, order.orderId)] = std::move(order);
      for (const std::string& bad : held->unreadable) std::fprintf(stderr, "sandbox state: %s of %s\n", bad.c_str(), account.c_str());
    }
  }
}

Result<std::int64_t> HeldOrders::next_number() {
  auto stored = store_.get(NUMBERS_OWNER, NEXT_NUMBER_KEY);
  if (!stored) return fail(stored.error());
  std::int64_t next = 1;
  if (*stored) {
    auto [end, ec] = std::from_chars((*stored)->data(), (*stored)->data() + (*stored)->size(), next);
    if (ec != std::errc()) next = 1;
  }
  if (auto put = store_.put(NUMBERS_OWNER, NEXT_NUMBER_KEY, std::to_string(next + 1)); !put) return fail(put.error());
  return next;
}

Result<> HeldOrders::keep(const SplitOrder& order) {
  return store_.put(order.clientCode, SPLIT_KEY + std::to_string(order.orderno), json::encode(order));
}

Result<> HeldOrders::keep(const AdvancedOrder& order) {
  return store_.put(order.order.clientCode, ADVANCED_KEY + order.orderId, json::encode(order));
}

// Why the brokerage would refuse the order now, or nothing.
std::optional<std::string> order_refusal(const SandboxState& state, const std::string& account, char side,
                                         const std::string& stock, std::int64_t quantity, std::int64_t price) {
  return state.desk().read([&](const brokerage::Ledger& l) { return l.refusal(account, side, stock, quantity, price); });
}

// The child orders' sizes in lots: `count` children, equal for a normal or smart split (the first
// ones one lot more where it does not divide), between `from` and `to` lots at random for a random
// split; they add up to `lots`.
Result<std::vector<std::int64_t>> split_sizes(std::int64_t lots, std::int64_t count, std::int64_t from, std::int64_t to,
                                              bool random, std::int64_t minimum) {
  if (count < 2 || count > 99) return fail("Split count must be from 2 to 99");
  if (!random) {
    if (lots / count < minimum) return fail("Min quantity per order split is " + std::to_string(minimum));
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), lots / count);
    for (std::int64_t i = 0; i < lots % count; ++i) ++sizes[static_cast<std::size_t>(i)];
    return sizes;
  }
  if (from < 1 || to < from) return fail("Split range must be whole lots with the lower bound first");
  if (lots < count * from || lots > count * to) {
    return fail("Split range cannot hold " + std::to_string(lots) + " lots in " + std::to_string(count) + " orders");
  }
  std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), from);
  std::int64_t left = lots - count * from;
  std::mt19937_64 rng{std::random_device{}()};
  // Each pass gives a random child with room a random part of what is left; a child that is full
  // leaves the draw, so every pass places at least one lot and the range holds what is left.
  std::vector<std::size_t> open(sizes.size());
  for (std::size_t i = 0; i < open.size(); ++i) open[i] = i;
  while (left > 0 && !open.empty()) {
    const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(rng);
    std::int64_t& size = sizes[open[pick]];
    const std::int64_t add = std::uniform_int_distribution<std::int64_t>(1, std::min(to - size, left))(rng);
    size += add;
    left -= add;
    if (size == to) {
      open[pick] = open.back();
      open.pop_back();
    }
  }
  return sizes;
}

// "count,from,to", three whole numbers.
std::optional<std::array<std::int64_t, 3>> split_text(std::string_view text) {
  std::array<std::int64_t, 3> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out[i]);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    if ((comma == std::string_view::npos) != (i + 1 == out.size())) return std::nullopt;
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return out;
}

constexpr std::int64_t SMART_MINIMUM_LOTS = 5;
constexpr std::int64_t SPLIT_MINIMUM_LOTS = 2;

https::Response HeldOrders::place_split(const https::Request& request, bool smart) {
  const auto body = json::decode<orders::BuySellRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state_, request, body, user)) return *refused;
  const auto now = brokerage::trading_time(Clock::now());
  const auto side = side_of(body->buySell);
  const market::Listing* listing = nullptr;
  for (const auto& l : market::built_in_listings()) {
    if (l.code == body->stockCode) listing = &l;
  }
  std::optional<std::string> reason = stock_refusal(body->stockCode);
  if (!side) reason = side.error().message;
  const auto split = split_text(body->split.value_or(""));
  if (!reason && !split) reason = "Split must be three whole numbers: count,from,to";
  if (!reason && (body->ordQty <= 0 || body->ordQty % listing->lot_size != 0)) reason = "Quantity must be whole lots";
  if (reason) return order_answer(*user, body->clOrderRef, fail(*reason));
  // The whole order must fit before any child goes out (which also bounds its size).
  if (auto refused = order_refusal(state_, body->clientCode, *side, body->stockCode, body->ordQty, body->ordPrice)) {
    return order_answer(*user, body->clOrderRef, fail(*refused));
  }
  const std::int64_t lots = body->ordQty / listing->lot_size;
  const bool random = !smart && (*split)[1] != 0;
  auto sizes = split_sizes(lots, (*split)[0], (*split)[1], (*split)[2], random,
                           smart ? SMART_MINIMUM_LOTS : (random ? 1 : SPLIT_MINIMUM_LOTS));
  if (!sizes) return order_answer(*user, body->clOrderRef, fail(sizes.error()));

  std::lock_guard lock(mutex_);
  auto number = next_number();
  if (!number) return order_store_failure(number.error());
  SplitOrder order{.orderno = *number,
                   .clientCode = body->clientCode,
                   .stockCode = body->stockCode,
                   .buySell = body->buySell,
                   .price = body->ordPrice,
                   .lots = lots,
                   .lotSize = listing->lot_size,
                   .method = smart ? 1 : 0,
                   .split = (*split)[0],
                   .splitFrom = smart ? 0 : (*split)[1],
                   .splitTo = smart ? 0 : (*split)[2],
                   .status = "1",
                   .inputBy = user->username,
                   .orderDate = brokerage::date_text(now.date),
                   .orderTime = time_now_text(now)};
  for (std::size_t i = 0; i < sizes->size(); ++i) {
    auto child = state_.desk().place({body->clientCode, body->clOrderRef + "-" + std::to_string(i + 1), body->stockCode,
                                      *side, body->ordPrice, (*sizes)[i] * listing->lot_size, body->timeInForce},
                                     now);
    if (!child) {
      // Nothing of a refused split order stays in the book.
      for (const std::string& id : order.children) (void)state_.desk().withdraw(id, now);
      return order_answer(*user, body->clOrderRef, fail(child.error()));
    }
    order.children.push_back(child->orders.front().id);
  }
  refresh(order);
  if (auto kept = keep(order); !kept) return order_store_failure(kept.error());
  splits_[split_key(order.clientCode, order.orderno)] = order;
  announce(order, now);
  return order_answer(*user, body->clOrderRef, Placed{std::to_string(order.orderno), order.status});
}

bool HeldOrders::refresh(SplitOrder& order) {
  const auto [matched, active] = state_.desk().read([&](const brokerage::Ledger& l) {
    std::int64_t shares = 0;
    bool any_active = false;
    for (const std::string& id : order.children) {
      if (const brokerage::Order* o = l.order(id)) {
        shares += o->matched;
        any_active = any_active || o->active();
      }
    }
    return std::pair{shares, any_active};
  });
  const std::int64_t done = matched / std::max<std::int64_t>(order.lotSize, 1);
  std::string status = order.status;
  if (!active) status = done == order.lots ? "5" : "4";
  if (done == order.done && status == order.status) return false;
  order.done = done;
  order.status = std::move(status);
  return true;
}

void HeldOrders::announce(const SplitOrder& order, const brokerage::TradingTime& now) {
  market::WireSplitOrderUpdate update{.type = "split",
                                      .order_id = std::to_string(order.orderno),
                                      .client_id = order.clientCode,
                                      .date = order.orderDate,
                                      .status = order.status,
                                      .stock = order.stockCode,
                                      .price = order.price,
                                      .volume = order.lots,
                                      .side = order.buySell == "B" ? "buy" : "sell",
                                      .method = order.method,
                                      .trigger_order_id = "",
                                      .trigger_time = time_now_text(now),
                                      .trigger_status = order.status,
                                      .input_date = order.orderDate + " " + order.orderTime,
                                      .input_user = order.inputBy,
                                      .split = order.split,
                                      .split_from = order.splitFrom,
                                      .split_to = order.splitTo,
                                      .send_volume = order.done};
  state_.desk().announce(
      {{market::split_order_subject(order.clientCode), market::split_order_update_payload(update)}});
}

https::Response HeldOrders::withdraw_split(const https::Request& request) {
  const auto body = json::decode<orders::WithdrawSmartRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state_, request, body, user)) return *refused;
  auto answer = blank_answer<orders::WithdrawSmartRespose>();
  answer.data.action = "withdraw";
  answer.data.user = user->username;
  const auto number = order_number(body->orderNo);
  std::lock_guard lock(mutex_);
  auto it = number && std::to_string(*number) == body->orderNo ? splits_.find(split_key(body->clientCode, *number))
                                                                : splits_.end();
  std::optional<std::string> reason;
  if (it == splits_.end()) {
    reason = "Unknown split order " + body->orderNo;
  } else {
    answer.data.orderno = it->second.orderno;
    refresh(it->second);
    if (it->second.status != "1") reason = "Split order " + body->orderNo + " is no longer working";
  }
  if (reason) {
    answer.status = REFUSED;
    answer.message = *reason;
    answer.error = true;
    answer.data.status = REFUSED;
    answer.data.message = *reason;
    return json_answer(200, json::encode(answer));
  }
  SplitOrder& order = it->second;
  const auto now = brokerage::trading_time(Clock::now());
  for (const std::string& id : order.children) {
    const auto child = own_order(state_, id, order.clientCode);
    if (child && child->active()) (void)state_.desk().withdraw(id, now);
  }
  refresh(order);
  order.status = "4";  // even when its last child filled meanwhile, the order was withdrawn
  if (auto kept = keep(order); !kept) return order_store_failure(kept.error());
  announce(order, now);
  answer.message = "success";
  answer.length = 1;
  answer.data.message = "Split order " + body->orderNo + " withdrawn";
  return json_answer(200, json::encode(answer));
}

constexpr std::int64_t AT_OR_ABOVE = 2;
constexpr std::int64_t AT_OR_BELOW = 4;
constexpr std::int64_t TRAILING_STOP = 3;

bool trailing(const orders::BuySellAdvancedRequest& order) {
  return order.advType == TRAILING_STOP || order.additionalCondition == TRAILING_STOP;
}

https::Response HeldOrders::place_advanced(const https::Request& request) {
  const auto body = json::decode<orders::BuySellAdvancedRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state_, request, body, user)) return *refused;
  const auto now = brokerage::trading_time(Clock::now());
  const auto side = side_of(body->buySell);
  std::optional<std::string> reason = stock_refusal(body->stockCode);
  if (!side) reason = side.error().message;
  if (!reason && body->opr != AT_OR_ABOVE && body->opr != AT_OR_BELOW) reason = "Trigger operator must be 2 or 4";
  if (!reason && trailing(*body) && (*side != 'S' || body->additionalValue.value_or(0) <= 0)) {
    reason = "A trailing stop is a sell with a positive trailing amount";
  }
  if (!reason && body->triggerVal <= 0) reason = "Trigger price must be positive";
  if (!reason && body->timeInForce != "0" && body->timeInForce != "1" && body->timeInForce != "2") {
    reason = "Validity must be 0, 1 or 2";
  }
  if (!reason) {
    // Checked now and again at release; nothing is held meanwhile.
    reason = order_refusal(state_, body->clientCode, *side, body->stockCode, body->ordQty, body->ordPrice);
  }
  if (reason) return order_answer(*user, body->clOrderRef, fail(*reason));
  std::lock_guard lock(mutex_);
  auto number = next_number();
  if (!number) return order_store_failure(number.error());
  char id[24];
  std::snprintf(id, sizeof id, "SA-%010lld", static_cast<long long>(*number));
  AdvancedOrder order{.orderId = id,
                      .order = *body,
                      .status = "O",
                      .inputBy = user->username,
                      .orderDate = brokerage::date_text(now.date),
                      .orderTime = time_now_text(now)};
  if (auto kept = keep(order); !kept) return order_store_failure(kept.error());
  advanced_[held_key(order.order.clientCode, order.orderId)] = order;
  return order_answer(*user, body->clOrderRef, Placed{order.orderId, order.status});
}

https::Response HeldOrders::stop_advanced(const https::Request& request) {
  const auto body = json::decode<orders::WithdrawAdvanceOrderRequest>(request.body);
  const DemoUser* user = nullptr;
  if (auto refused = refuse_caller(state_, request, body, user)) return *refused;
  auto answer = blank_answer<orders::WithdrawAdvanceResponse>();
  answer.data->orderId = body->orderId;
  answer.data->inputBy = user->username;
  std::lock_guard lock(mutex_);
  auto it = advanced_.find(held_key(body->clientCode, body->orderId));
  if (it == advanced_.end() || it->second.order.clOrderRef != body->clOrderRef) {
    return refusal(std::move(answer), "R", "Unknown advanced order " + body->orderId);
  }
  AdvancedOrder& order = it->second;
  if (order.status != "O") {
    return refusal(std::move(answer), order.status, "Advanced order " + body->orderId + " is no longer working");
  }
  AdvancedOrder stopped = order;
  stopped.status = "S";
  if (auto kept = keep(stopped); !kept) return order_store_failure(kept.error());
  order = std::move(stopped);
  answer.message = "success";
  answer.length = 1;
  answer.data->status = order.status;
  return json_answer(200, json::encode(answer));
}

// The broker's date of a moment given in milliseconds since 1970.
std::chrono::sys_days trading_date(std::int64_t millis) {
  // In whole numbers: any value the page sends maps to a day, none overflows a clock's count.
  const std::int64_t seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0) + market::EXCHANGE_UTC_OFFSET;
  const std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  return std::chrono::sys_days(std::chrono::days(days));
}

// An order of the day lapses when the day ends; one valid until a date, when that day ends.
bool expired(const AdvancedOrder& order, const brokerage::TradingTime& now) {
  if (order.order.timeInForce == "0") return order.orderDate != brokerage::date_text(now.date);
  if (order.order.timeInForce == "2") return now.date > trading_date(order.order.validUntil);
  return false;
}

void HeldOrders::release(AdvancedOrder& order, std::int64_t last, brokerage::TradingTime now) {
  const orders::BuySellAdvancedRequest& o = order.order;
  const std::int64_t price = trailing(o) ? last : o.ordPrice;
  auto change = state_.desk().place({o.clientCode, o.clOrderRef, o.stockCode, o.buySell[0], price, o.ordQty, "0"}, now);
  if (change) {
    order.status = "M";
    order.releasedOrderId = change->orders.front().id;
  } else {
    order.status = "R";
    order.rejectReason = change.error().message;
  }
}

void HeldOrders::watch(const market::Market& market, brokerage::TradingTime now) {
  std::lock_guard lock(mutex_);
  for (auto& [key, order] : advanced_) {
    if (order.status != "O") continue;
    const market::Stock* stock = market.find(order.order.stockCode);
    const std::int64_t last = stock ? stock->last : 0;
    bool changed = false;
    if (expired(order, now)) {
      order.status = "C";
      changed = true;
    } else if (last > 0 && trailing(order.order)) {
      if (last > order.peak) {
        order.peak = last;
        changed = true;
      }
      if (last <= order.peak - order.order.additionalValue.value_or(0)) {
        release(order, last, now);
        changed = true;
      }
    } else if (last > 0 && (order.order.opr == AT_OR_ABOVE ? last >= order.order.triggerVal
                                                          : last <= order.order.triggerVal)) {
      release(order, last, now);
      changed = true;
    }
    if (changed) {
      if (auto kept = keep(order); !kept) std::fprintf(stderr, "sandbox state: %s\n", kept.error().message.c_str());
    }
  }
  for (auto& [key, order] : splits_) {
    if (order.status != "1" || !refresh(order)) continue;
    if (auto kept = keep(order); !kept) std::fprintf(stderr, "sandbox state: %s\n", kept.error().message.c_str());
    announce(order, now);
  }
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
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
  auto stored = store.get(user->username, BUDGET_KEY);
  if (!stored) return order_store_failure(stored.error());
  if (!*stored) return json_answer(200, json::encode(budget_answer(std::nullopt)));
  auto budget = json::decode<orders::BudgetRequest>(**stored);
  if (!budget) return order_store_failure(budget.error());
  return json_answer(200, json::encode(budget_answer(*budget)));
}

https::Response put_budget(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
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
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
  auto body = json::decode<orders::SkuAdvOrderRequest>(request.body);
  if (!body) return json_answer(400, error_record(400, body.error().message));
  if (body->username != user->username) return json_answer(400, error_record(400, "The user name is not the signed-in user's"));
  if (auto put = store.put(user->username, TERMS_KEY, "1"); !put) return order_store_failure(put.error());
  return json_answer(
      200, json::encode(auth::ValidatePinResponse{.status = 0, .message = "success", .length = 1, .data = nullptr}));
}

}  // namespace

Result<HeldOrdersOfAccount> held_orders_of(SandboxState& state, const std::string& account) {
  return read_held(state.feature_store(ORDERS_FEATURE), account);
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
  auto held = std::make_shared<HeldOrders>(setup.state, store);
  held->load();
  setup.state.desk().watch_ticks([held](const market::Market& m, brokerage::TradingTime now) { held->watch(m, now); });

  struct Route {
    const char* method;
    const char* path;
    Handler handler;
  };
  const Route routes[] = {
      {"POST", "/kp-order-stock/v3/", [&state](const https::Request& r) { return place_order(state, r); }},
      {"POST", "/kp-order-stock/v3/split", [held](const https::Request& r) { return held->place_split(r, false); }},
      {"POST", "/kp-order-stock/v3/split-smart", [held](const https::Request& r) { return held->place_split(r, true); }},
      {"POST", "/kp-order-stock/v3/split-smart/cancel", [held](const https::Request& r) { return held->withdraw_split(r); }},
      {"POST", "/kp-order-stock/v3/advanced", [held](const https::Request& r) { return held->place_advanced(r); }},
      {"POST", "/kp-order-stock/v3/advanced/stop", [held](const https::Request& r) { return held->stop_advanced(r); }},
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
