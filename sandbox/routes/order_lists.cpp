// The order lists, answered from the sandbox brokerage: the day's orders, the active ones, the
// history, the trades by period and by stock (market orders and the children of split orders show
// there as the brokerage's orders). Each order list carries its rows twice: in `data` as the
// brokerage's records, and as the trading client reads them (`releaseDirectInfo` for the day's
// lists, `orders` for the history). The market, split and advanced lists are not served and answer
// 501 naming themselves.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "json/json.h"
#include "market/session_clock.h"
#include "routes/helpers.h"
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

ClientOrderRow client_order_row(const PricedOrder& p) {
  const brokerage::Order& o = p.order;
  return {o.id, o.id, o.client_ref, o.account, o.stock, std::string(1, o.side), client_status(o), o.price, o.quantity,
          o.matched, p.average, o.matched * p.average, 100, o.time_in_force, 0, epoch_seconds(o.entered), ""};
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

enum class OrderList { Today, Paged, PerStock, Active, History };

struct OrderListRoute {
  const char* prefix;
  OrderList list;
};
constexpr OrderListRoute ORDER_LISTS[] = {
    {"/kp-order-stock/v3/list/", OrderList::Paged},  // "list/{c}" and "list/{c}/{page}"
    {"/kp-order-stock/v3/list/history/", OrderList::History},
    {"/kp-order-stock/v3/orderStockPerClient/", OrderList::PerStock},
    {"/kp-order-stock/v3/fast-order/", OrderList::PerStock},
    {"/kp-order-stock/v4/active/", OrderList::Active},
};

https::Response order_list(const SandboxState& state, const https::Request& request, const OrderListRoute& route) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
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
  if (list == OrderList::Active) return list_answer(rows_of(orders, order_row));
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
// stockCode); dates as eight digits, an empty one leaving that end open.
https::Response trade_list(const SandboxState& state, const https::Request& request, std::string_view prefix,
                              bool by_stock) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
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
  auto rows = state.desk().read([&](const brokerage::Ledger& ledger) {
    std::vector<TradeRow> out;
    for (const brokerage::Fill& f : ledger.fills()) {
      if (f.account != account || (from && f.time.date < *from) || (to && f.time.date > *to)) continue;
      if (by_stock && f.stock != stock) continue;
      out.push_back(trade_row(f));
    }
    return out;
  });
  return page_answer(std::move(rows), page, limit);
}

// Routes whose answers the sandbox has no data for: path prefix, and the route as the message names it.
struct Unserved {
  const char* prefix;
  const char* route;
};
constexpr Unserved UNSERVED[] = {
    {"/kp-order-stock/v3/list/market/", "GET /kp-order-stock/v3/list/market/{clientCode}"},
    {"/kp-order-stock/v3/split-smart/list/", "GET /kp-order-stock/v3/split-smart/list/{clientCode}"},
    {"/kp-order-stock/v3/advanced/list-all/", "GET /kp-order-stock/v3/advanced/list-all/{clientCode}"},
};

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
  for (const Unserved& u : UNSERVED) {
    add_prefix_route(gateway, "GET", u.prefix, [&state, route = u.route](const https::Request& request) {
      if (!has_app_bearer(state, request)) return json_answer(401, error_record(401, "Unauthorized"));
      return not_served(route);
    });
  }
}

}  // namespace kovraplus::sandbox
