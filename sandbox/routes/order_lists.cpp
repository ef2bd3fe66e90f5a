// The order lists, answered from the sandbox brokerage: the day's orders, the active ones, the
// history, the trades by period and by stock (market orders and the children of split orders show
// there as the brokerage's orders), the day's market orders; and the split and advanced orders
// that the order routes keep. Each day or history list carries its rows twice: in `data` as the
// brokerage's records, and as the trading client reads them (`releaseDirectInfo` for the day's
// lists, `orders` for the history). The active list is the newer service's: its own rows in `data`.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "json/json.h"
#include "market/session_clock.h"
#include "routes/helpers.h"
#include "routes/orders.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

// One order as the lists show it.
struct OrderRow {
  std::string orderID;
  std::string clOrderRef;
  std::string clientCode;
  std::string stockCode;
  std::string buySell;
  std::int64_t ordPrice = 0;
  std::int64_t ordQty = 0;
  std::int64_t matchQty = 0;
  std::int64_t remainQty = 0;
  std::string status;
  std::string timeInForce;
  std::string orderDate;
  std::string orderTime;
  std::string updateTime;
};
BOOST_DESCRIBE_STRUCT(OrderRow, (), (orderID, clOrderRef, clientCode, stockCode, buySell, ordPrice, ordQty, matchQty,
                                     remainQty, status, timeInForce, orderDate, orderTime, updateTime))

// One trade as the lists show it.
struct TradeRow {
  std::string tradeNo;
  std::string orderID;
  std::string clientCode;
  std::string stockCode;
  std::string buySell;
  std::int64_t tradePrice = 0;
  std::int64_t tradeQty = 0;
  std::string tradeDate;
  std::string tradeTime;
  std::string settlementDate;
  // The same trade as the client's trade table names it.
  std::string clientID;
  std::string stockID;
  std::int64_t tradeVolume = 0;
  std::int64_t amount = 0;
};
BOOST_DESCRIBE_STRUCT(TradeRow, (), (tradeNo, orderID, clientCode, stockCode, buySell, tradePrice, tradeQty, tradeDate,
                                     tradeTime, settlementDate, clientID, stockID, tradeVolume, amount))

// One order as the client's order tables read it: quantities in shares, times in epoch seconds.
struct ClientOrderRow {
  std::string ordId;
  std::string exchordid;
  std::string clOrdreff;
  std::string accno;
  std::string stockcode;
  std::string buySell;
  std::string ostatus;
  std::int64_t ordPrice = 0;
  std::int64_t ordQty = 0;
  std::int64_t matchQty = 0;
  std::int64_t avgPrice = 0;
  std::int64_t matchValue = 0;
  std::int64_t lotsize = 100;
  std::string ordertype;
  std::int64_t orderPeriod = 0;
  std::int64_t relTime = 0;
  std::string remark;
};
BOOST_DESCRIBE_STRUCT(ClientOrderRow, (), (ordId, exchordid, clOrdreff, accno, stockcode, buySell, ostatus, ordPrice,
                                           ordQty, matchQty, avgPrice, matchValue, lotsize, ordertype, orderPeriod,
                                           relTime, remark))

// One order of an earlier day as the client's history table reads it (ordperiod in epoch milliseconds).
struct HistoryOrderRow {
  std::string od_id;
  std::int64_t od_time = 0;
  std::string stockcode;
  std::string bs;
  std::string ostatus;
  std::int64_t oprice = 0;
  std::int64_t oqty = 0;
  std::int64_t mqty = 0;
  std::int64_t ordValue = 0;
  std::int64_t ordperiod = 0;
  std::string remark;
};
BOOST_DESCRIBE_STRUCT(HistoryOrderRow, (), (od_id, od_time, stockcode, bs, ostatus, oprice, oqty, mqty, ordValue,
                                            ordperiod, remark))

// One open order as the newer service lists it: quantities in lots, the date and time as texts.
struct ActiveOrderRow {
  std::string id;
  std::string orderDate;  // "YYYYMMDD"
  std::string orderTime;  // "HH:mm:ss"
  std::string stockCode;
  std::string board;
  std::string bs;
  std::string orderStatus;
  std::int64_t volume = 0;
  std::int64_t volumeDone = 0;
  std::int64_t price = 0;
  std::string idx;
  std::string accname;
  std::string orderReff;
  std::int64_t orderPeriod = 0;
  std::string message;
};
BOOST_DESCRIBE_STRUCT(ActiveOrderRow, (), (id, orderDate, orderTime, stockCode, board, bs, orderStatus, volume,
                                           volumeDone, price, idx, accname, orderReff, orderPeriod, message))

struct ReleaseAnswer : api::Envelope<std::vector<OrderRow>> {
  std::vector<ClientOrderRow> releaseDirectInfo;
};
BOOST_DESCRIBE_STRUCT(ReleaseAnswer, (api::Envelope<std::vector<OrderRow>>), (releaseDirectInfo))

struct HistoryAnswer : api::Envelope<std::vector<OrderRow>> {
  std::vector<HistoryOrderRow> orders;
};
BOOST_DESCRIBE_STRUCT(HistoryAnswer, (api::Envelope<std::vector<OrderRow>>), (orders))

constexpr std::int64_t PAGE_SIZE = 20;

std::string time_text(const brokerage::TradingTime& t) { return market::clock_text(t.seconds); }

// An order and the average price of its fills (rounded to a whole price, as the tables show it).
struct PricedOrder {
  brokerage::Order order;
  std::int64_t average = 0;
};

OrderRow order_row(const PricedOrder& p) {
  const brokerage::Order& o = p.order;
  return {o.id, o.client_ref, o.account, o.stock, std::string(1, o.side), o.price, o.quantity, o.matched,
          o.active() ? o.remaining() : 0, std::string(brokerage::order_status_text(o.status)), o.time_in_force,
          brokerage::date_text(o.entered.date), time_text(o.entered), time_text(o.updated)};
}

// The exchange's clock runs at UTC+7; the client's times are epoch seconds.
constexpr std::int64_t EXCHANGE_OFFSET_SECONDS = 7 * 3600;

std::int64_t epoch_seconds(const brokerage::TradingTime& t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.date.time_since_epoch()).count() + t.seconds -
         EXCHANGE_OFFSET_SECONDS;
}

// The client's status codes: a withdrawn order reads "C" (Cancelled) there.
std::string client_status(const brokerage::Order& o) {
  return o.status == brokerage::OrderStatus::Withdrawn ? "C" : std::string(brokerage::order_status_text(o.status));
}

constexpr std::int64_t LOT_SHARES = 100;

ClientOrderRow client_order_row(const PricedOrder& p) {
  const brokerage::Order& o = p.order;
  return {o.id, o.id, o.client_ref, o.account, o.stock, std::string(1, o.side), client_status(o), o.price, o.quantity,
          o.matched, p.average, o.matched * p.average, LOT_SHARES, o.time_in_force, 0, epoch_seconds(o.entered), ""};
}

ActiveOrderRow active_order_row(const brokerage::Order& o, const std::string& holder) {
  return {o.id,
          brokerage::date_text(o.entered.date),
          time_text(o.entered),
          o.stock,
          "RG",
          std::string(1, o.side),
          client_status(o),
          o.quantity / LOT_SHARES,
          o.matched / LOT_SHARES,
          o.price,
          o.id,
          holder,
          o.client_ref,
          0,
          ""};
}

HistoryOrderRow history_order_row(const PricedOrder& p) {
  const brokerage::Order& o = p.order;
  return {o.id,     epoch_seconds(o.entered), o.stock,   std::string(1, o.side), client_status(o),
          o.price,  o.quantity,               o.matched, o.quantity * o.price,  epoch_seconds(o.entered) * 1000,
          ""};
}

TradeRow trade_row(const brokerage::Fill& f) {
  return {f.trade_no, f.order_id, f.account, f.stock, std::string(1, f.side), f.price, f.quantity,
          brokerage::date_text(f.time.date), time_text(f.time), brokerage::date_text(f.settlement), f.account, f.stock,
          f.quantity, f.price * f.quantity};
}

template <class Row>
https::Response list_answer(std::vector<Row> rows) {
  const auto length = static_cast<std::int64_t>(rows.size());
  return json_answer(200, json::encode(api::Envelope<std::vector<Row>>{
                              .message = "success", .length = length, .data = std::move(rows)}));
}

// The path's segments after `prefix`.
std::vector<std::string> segments_after(const https::Request& request, std::string_view prefix) {
  // Named: path() returns a new string, and a view of the temporary would outlive it.
  const std::string path = request.path();
  std::string_view rest = path;
  rest.remove_prefix(std::min(rest.size(), prefix.size()));
  std::vector<std::string> out;
  while (true) {
    const auto slash = rest.find('/');
    out.emplace_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

std::optional<std::int64_t> number_of(std::string_view text) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The rows of page `page` (from 1; a lower number is the first page) of `size` (below 1: the
// usual size); nothing when the page starts beyond what an index can count, so that a huge number
// is refused instead of overflowing.
template <class Row>
std::optional<std::vector<Row>> page_of(std::vector<Row> rows, std::int64_t page, std::int64_t size) {
  if (page < 1) page = 1;
  if (size < 1) size = PAGE_SIZE;
  if (page - 1 > std::numeric_limits<std::int64_t>::max() / size) return std::nullopt;
  const auto count = static_cast<std::int64_t>(rows.size());
  const std::int64_t from = std::min((page - 1) * size, count);
  const std::int64_t to = from + std::min(size, count - from);
  return std::vector<Row>(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to));
}

https::Response page_refused(std::int64_t page) {
  return json_answer(400, error_record(400, "The page number is out of range: " + std::to_string(page)));
}

template <class Row>
https::Response page_answer(std::vector<Row> rows, std::int64_t page, std::int64_t size) {
  auto shown = page_of(std::move(rows), page, size);
  if (!shown) return page_refused(page);
  return list_answer(std::move(*shown));
}

template <class Make>
auto rows_of(const std::vector<PricedOrder>& orders, Make make) {
  std::vector<decltype(make(orders.front()))> out;
  out.reserve(orders.size());
  for (const PricedOrder& o : orders) out.push_back(make(o));
  return out;
}

enum class OrderList { Today, Paged, PerStock, Active, History, Market };

struct OrderListRoute {
  const char* prefix;
  OrderList list;
};
constexpr OrderListRoute ORDER_LISTS[] = {
    {"/kp-order-stock/v3/list/", OrderList::Paged},  // "list/{c}" and "list/{c}/{page}"
    {"/kp-order-stock/v3/list/history/", OrderList::History},
    {"/kp-order-stock/v3/list/market/", OrderList::Market},
    {"/kp-order-stock/v3/orderStockPerClient/", OrderList::PerStock},
    {"/kp-order-stock/v3/fast-order/", OrderList::PerStock},
    {"/kp-order-stock/v4/active/", OrderList::Active},
};

https::Response order_list(const SandboxState& state, const https::Request& request, const OrderListRoute& route) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  const auto segments = segments_after(request, route.prefix);
  const std::string& account = segments.front();
  if (!owns_account(*user, account)) return json_answer(400, error_record(400, "Account " + account + " is not the user's"));
  OrderList list = route.list;
  std::optional<std::int64_t> page;
  std::string stock;
  if (list == OrderList::Paged && segments.size() == 1) list = OrderList::Today;
  if (list == OrderList::Paged) {
    page = number_of(segments[1]);
    if (!page) return json_answer(400, error_record(400, "Not a page number: " + segments[1]));
  }
  if (list == OrderList::PerStock) {
    if (segments.size() < 2) return json_answer(400, error_record(400, "The stock code is missing"));
    stock = segments[1];
  }
  const auto today = brokerage::trading_time(Clock::now()).date;
  auto orders = state.desk().read([&](const brokerage::Ledger& ledger) {
    std::vector<PricedOrder> out;
    for (const brokerage::Order& o : ledger.orders()) {
      if (o.account != account) continue;
      const bool of_today = o.entered.date == today;
      const bool wanted = list == OrderList::History ? !of_today
                          : list == OrderList::Active ? o.active()
                          : list == OrderList::PerStock ? of_today && o.stock == stock
                          : list == OrderList::Market   ? of_today && brokerage::is_market_order(o)
                                                        : of_today;
      if (wanted) out.push_back({o, std::llround(ledger.average_price(o.id))});
    }
    return out;
  });
  if (page) {
    // Pages run from the latest order back, so that the first page holds what came in last.
    std::reverse(orders.begin(), orders.end());
    auto shown = page_of(std::move(orders), *page, PAGE_SIZE);
    if (!shown) return page_refused(*page);
    orders = std::move(*shown);
  }
  if (list == OrderList::Active) {
    const std::string holder = user->profile ? user->profile->name : std::string();
    return list_answer(rows_of(orders, [&](const PricedOrder& p) { return active_order_row(p.order, holder); }));
  }
  const auto length = static_cast<std::int64_t>(orders.size());
  if (list == OrderList::History) {
    HistoryAnswer answer;
    answer.message = "success";
    answer.length = length;
    answer.data = rows_of(orders, order_row);
    answer.orders = rows_of(orders, history_order_row);
    return json_answer(200, json::encode(answer));
  }
  ReleaseAnswer answer;
  answer.message = "success";
  answer.length = length;
  answer.data = rows_of(orders, order_row);
  answer.releaseDirectInfo = rows_of(orders, client_order_row);
  return json_answer(200, json::encode(answer));
}

// "tradebyperiod" (dateFrom, dateTo, limit, page) and "tradebyhistory" (dateFrom, dateTo, page,
// stockCode); dates as eight digits, an empty one leaving that end open. The period's list is the
// trade history of the days before today: the client reads today's trades off the day's orders and
// shows the two lists one after the other.
https::Response trade_list(const SandboxState& state, const https::Request& request, std::string_view prefix,
                              bool by_stock) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  const std::string account = segments_after(request, prefix).front();
  if (!owns_account(*user, account)) return json_answer(400, error_record(400, "Account " + account + " is not the user's"));
  const std::string query = query_of(request);
  std::optional<std::chrono::sys_days> from, to;
  for (auto [name, date] : {std::pair{"dateFrom", &from}, std::pair{"dateTo", &to}}) {
    const std::string text = form_value(query, name);
    if (text.empty()) continue;
    *date = brokerage::parse_date_text(text);
    if (!*date) return json_answer(400, error_record(400, std::string(name) + " is not a date of eight digits: " + text));
  }
  const std::string stock = by_stock ? form_value(query, "stockCode") : std::string();
  const auto page = number_of(form_value(query, "page")).value_or(1);
  const auto limit = by_stock ? PAGE_SIZE : number_of(form_value(query, "limit")).value_or(PAGE_SIZE);
  const auto today = brokerage::trading_time(Clock::now()).date;
  auto rows = state.desk().read([&](const brokerage::Ledger& ledger) {
    std::vector<TradeRow> out;
    for (const brokerage::Fill& f : ledger.fills()) {
      if (f.account != account || (from && f.time.date < *from) || (to && f.time.date > *to)) continue;
      if (!by_stock && f.time.date >= today) continue;
      if (by_stock && f.stock != stock) continue;
      out.push_back(trade_row(f));
    }
    return out;
  });
  return page_answer(std::move(rows), page, limit);
}

// ---- the split and advanced orders the order routes keep ----

// One split order as the client's split table reads it: lots, the side as "buy" or "sell".
struct SplitListRow {
  std::string orderno;
  std::string clientCode;
  std::string stock;
  std::string side;
  std::string status;
  std::int64_t method = 0;
  std::int64_t price = 0;
  std::int64_t volume = 0;
  std::int64_t done = 0;
  std::int64_t doneshares = 0;
  std::int64_t split = 0;
  std::int64_t splitfrom = 0;
  std::int64_t splitto = 0;
  std::string ordertime;
};
BOOST_DESCRIBE_STRUCT(SplitListRow, (), (orderno, clientCode, stock, side, status, method, price, volume, done,
                                         doneshares, split, splitfrom, splitto, ordertime))

// One advanced order as the client's advanced table reads it: shares, the validity in epoch
// milliseconds (the order's day for a day order, none for GTC).
struct AdvancedListRow {
  std::string orderID;
  std::string clOrderRef;
  std::string clientCode;
  std::string stockCode;
  std::string buySell;
  std::string status;
  std::int64_t advType = 0;
  std::int64_t opr = 0;
  std::int64_t triggerVal = 0;
  std::string advDesc;
  std::int64_t ordPrice = 0;
  std::int64_t ordQty = 0;
  std::string timeInForce;
  std::int64_t validUntil = 0;
  std::string orderDate;
  std::string orderTime;
  std::optional<std::string> rejectReason;
  std::optional<std::string> releasedOrderId;
};
BOOST_DESCRIBE_STRUCT(AdvancedListRow, (), (orderID, clOrderRef, clientCode, stockCode, buySell, status, advType, opr,
                                            triggerVal, advDesc, ordPrice, ordQty, timeInForce, validUntil, orderDate,
                                            orderTime, rejectReason, releasedOrderId))

struct AdvancedAnswer : api::Envelope<std::vector<AdvancedListRow>> {
  std::vector<AdvancedListRow> advancedOrderInfo;
};
BOOST_DESCRIBE_STRUCT(AdvancedAnswer, (api::Envelope<std::vector<AdvancedListRow>>), (advancedOrderInfo))

// "YYYYMMDD" and "HH:MM:SS" as "YYYY-MM-DD HH:MM:SS", which sorts as text.
std::string stamp_text(const std::string& date, const std::string& time) {
  if (date.size() != 8) return date + " " + time;
  return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " + time;
}

SplitListRow split_row(const brokerage::SplitOrder& o) {
  return {std::to_string(o.orderno), o.clientCode, o.stockCode, o.buySell == "B" ? "buy" : "sell", o.status,
          o.method, o.price, o.lots, o.done, o.done * o.lotSize, o.split, o.splitFrom, o.splitTo,
          stamp_text(o.orderDate, o.orderTime)};
}

constexpr std::int64_t TRIGGER_AT_OR_ABOVE = 2;

std::string grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return n < 0 ? "-" + digits : digits;
}

// What the order waits for, in words.
std::string condition_text(const orders::BuySellAdvancedRequest& o) {
  if (o.advType == 3 || o.additionalCondition == 3) {
    return "Sell when the last price falls " + grouped(o.additionalValue.value_or(0)) + " below its highest";
  }
  return std::string(o.buySell == "B" ? "Buy" : "Sell") + " when the last price is " +
         (o.opr == TRIGGER_AT_OR_ABOVE ? ">= " : "<= ") + grouped(o.triggerVal);
}

std::int64_t day_millis(const std::string& date) {
  const auto day = brokerage::parse_date_text(date);
  if (!day) return 0;
  return (std::chrono::duration_cast<std::chrono::seconds>(day->time_since_epoch()).count() - EXCHANGE_OFFSET_SECONDS) * 1000;
}

AdvancedListRow advanced_row(const brokerage::AdvancedOrder& a) {
  const orders::BuySellAdvancedRequest& o = a.order;
  const std::int64_t valid = o.timeInForce == "1" ? 0 : o.timeInForce == "2" ? o.validUntil : day_millis(a.orderDate);
  return {a.orderId, o.clOrderRef, o.clientCode, o.stockCode, o.buySell, a.status, o.advType, o.opr, o.triggerVal,
          condition_text(o), o.ordPrice, o.ordQty, o.timeInForce, valid, a.orderDate, a.orderTime, a.rejectReason,
          a.releasedOrderId};
}

// The account's held orders for a signed-in owner, or the refusal.
Result<brokerage::HeldOrdersOfAccount, https::Response> held_of(SandboxState& state, const https::Request& request,
                                                    std::string_view prefix) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return fail(unauthorized());
  const std::string account = segments_after(request, prefix).front();
  if (!owns_account(*user, account)) return fail(json_answer(400, error_record(400, "Account " + account + " is not the user's")));
  auto held = held_orders_of(state, account);
  if (!held) return fail(json_answer(500, error_record(500, "The sandbox could not read the orders: " + held.error().message)));
  return std::move(*held);
}

// The day's split orders and those still working, latest first.
https::Response split_list(SandboxState& state, const https::Request& request) {
  auto held = held_of(state, request, "/kp-order-stock/v3/split-smart/list/");
  if (!held) return held.error();
  const std::string today = brokerage::date_text(brokerage::trading_time(Clock::now()).date);
  std::vector<SplitListRow> rows;
  for (const brokerage::SplitOrder& o : held->splits) {
    if (o.orderDate == today || o.status == "1") rows.push_back(split_row(o));
  }
  std::sort(rows.begin(), rows.end(), [](const SplitListRow& a, const SplitListRow& b) { return a.ordertime > b.ordertime; });
  return list_answer(std::move(rows));
}

// The day's advanced orders and those still waiting, latest first.
https::Response advanced_list(SandboxState& state, const https::Request& request) {
  auto held = held_of(state, request, "/kp-order-stock/v3/advanced/list-all/");
  if (!held) return held.error();
  const std::string today = brokerage::date_text(brokerage::trading_time(Clock::now()).date);
  AdvancedAnswer answer;
  for (const brokerage::AdvancedOrder& o : held->advanced) {
    if (o.orderDate == today || o.status == "O") answer.advancedOrderInfo.push_back(advanced_row(o));
  }
  std::sort(answer.advancedOrderInfo.begin(), answer.advancedOrderInfo.end(), [](const auto& a, const auto& b) {
    return std::tie(a.orderDate, a.orderTime, a.orderID) > std::tie(b.orderDate, b.orderTime, b.orderID);
  });
  answer.message = "success";
  answer.length = static_cast<std::int64_t>(answer.advancedOrderInfo.size());
  answer.data = answer.advancedOrderInfo;
  return json_answer(200, json::encode(answer));
}

}  // namespace

void install_order_lists_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  for (const OrderListRoute& route : ORDER_LISTS) {
    add_prefix_route(gateway, "GET", route.prefix, [&state, &route](const https::Request& request) {
      return order_list(state, request, route);
    });
  }
  for (auto [prefix, by_stock] : {std::pair{"/kp-order-stock/v3/list/tradebyperiod/", false},
                                  std::pair{"/kp-order-stock/v3/list/tradebyhistory/", true}}) {
    add_prefix_route(gateway, "GET", prefix, [&state, prefix, by_stock](const https::Request& request) {
      return trade_list(state, request, prefix, by_stock);
    });
  }
  SandboxState& held = setup.state;
  add_prefix_route(gateway, "GET", "/kp-order-stock/v3/split-smart/list/",
                   [&held](const https::Request& request) { return split_list(held, request); });
  add_prefix_route(gateway, "GET", "/kp-order-stock/v3/advanced/list-all/",
                   [&held](const https::Request& request) { return advanced_list(held, request); });
}

}  // namespace kovraplus::sandbox
