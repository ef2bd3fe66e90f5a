// The index and market-information services, from the running market's last tick: the stock-summary
// list (v3, and v4 which leaves out stocks without trades; with no market running, made up from the
// stock initialisation list so every listed stock has a row), sorted on the asked column and paged, the composite index and its boards,
// the domestic indices and their charts. The foreign indices, currencies and commodities are made
// up from the market's tick, so a seeded market with a pinned clock gives the same quotes each run.
#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "api/envelope.h"
#include "json/json.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

struct Listed {
  std::string code;
  std::int64_t price = 0;
};

std::vector<Listed> listed_stocks(const std::string& stock_init) {
  std::vector<Listed> out;
  std::istringstream lines(stock_init);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, '|')) fields.push_back(field);
    if (fields.size() < 9 || fields[0].empty()) continue;
    std::int64_t price = 0;
    for (char c : fields[8]) {
      if (c < '0' || c > '9') break;
      price = price * 10 + (c - '0');
    }
    out.push_back({fields[0], price});
  }
  return out;
}

boost::json::object summary_row(const Listed& stock, std::size_t n, bool traded) {
  const std::int64_t prev = stock.price;
  const std::int64_t change = traded ? static_cast<std::int64_t>(n % 5) * 25 - 50 : 0;
  const std::int64_t last = prev + change;
  auto level = [](std::int64_t price, std::int64_t lot) {
    return boost::json::array{boost::json::object{{"price", price}, {"lot", lot}, {"queue", 1}}};
  };
  return {{"Stock", stock.code + ".RG"}, {"last", last}, {"change", change}, {"open", prev},
          {"high", last > prev ? last : prev}, {"low", last < prev ? last : prev}, {"prev", prev},
          {"freq", traded ? 100 + static_cast<std::int64_t>(n) : 0}, {"value", traded ? last * 1000 : 0},
          {"volume", traded ? 10 : 0}, {"bid", level(last - 25, 10)}, {"offer", level(last + 25, 12)},
          {"avg", last}, {"lastlotdone", 1}, {"msgtype", "ss"}, {"source", "sandbox"}, {"Time", "100000"}};
}

boost::json::array book_side(const std::vector<market::Level>& levels) {
  boost::json::array out;
  for (std::size_t i = 0; i < levels.size() && i < market::TOP_BOOK_DEPTH; ++i)
    out.push_back(boost::json::object{{"price", levels[i].price}, {"lot", levels[i].lot}, {"queue", levels[i].queue}});
  return out;
}

boost::json::object market_row(const market::Stock& s) {
  const std::int64_t shares = s.volume_lots * s.listing.lot_size;
  const std::int64_t t = s.last_update;
  return {{"Stock", s.listing.code + "." + s.listing.board}, {"last", s.last}, {"change", s.change()},
          {"open", s.open}, {"high", s.high}, {"low", s.low}, {"prev", s.prev}, {"freq", s.freq},
          {"value", s.value}, {"volume", s.volume_lots}, {"bid", book_side(s.bids)}, {"offer", book_side(s.offers)},
          {"avg", shares > 0 ? s.value / shares : s.last}, {"lastlotdone", s.last_lot}, {"msgtype", "ss"},
          {"source", "sandbox"}, {"Time", std::to_string(t / 3600 * 10000 + t / 60 % 60 * 100 + t % 60)}};
}

// A query number's leading digits, capped so that no product of two overflows.
std::size_t small_number(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || n > 100000) break;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

std::int64_t first_level(const boost::json::object& row, const char* side, const char* member) {
  const auto& levels = row.at(side).as_array();
  return levels.empty() ? 0 : levels.at(0).as_object().at(member).as_int64();
}

// The column a sort code names: last, change, open, high, low, prev, value, volume, trades, best
// bid price and lots, best offer price and lots, change in percent.
double sort_value(const boost::json::object& row, std::size_t column) {
  static constexpr const char* PLAIN[] = {"last", "change", "open", "high", "low", "prev", "value", "volume", "freq"};
  if (column >= 1 && column <= 9) return static_cast<double>(row.at(PLAIN[column - 1]).as_int64());
  if (column == 10) return static_cast<double>(first_level(row, "bid", "price"));
  if (column == 11) return static_cast<double>(first_level(row, "bid", "lot"));
  if (column == 12) return static_cast<double>(first_level(row, "offer", "price"));
  if (column == 13) return static_cast<double>(first_level(row, "offer", "lot"));
  const auto prev = static_cast<double>(row.at("prev").as_int64());
  return prev != 0 ? static_cast<double>(row.at("change").as_int64()) * 100 / prev : 0;
}

https::Response stock_summary(const SandboxState& state, const https::Request& request, bool without_zero) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::parse(request.body);
  if (!body || !body->is_object()) return json_answer(400, error_record(400, "Bad Request"));
  const auto& o = body->as_object();
  const bool all = o.contains("allData") && o.at("allData").is_bool() && o.at("allData").as_bool();
  std::vector<std::string> wanted;
  if (const auto* list = o.if_contains("list"); list && list->is_array()) {
    for (const auto& v : list->as_array()) {
      if (v.is_string()) wanted.emplace_back(v.as_string());
    }
  }
  const auto query = request.target.substr(request.target.find('?') == std::string::npos ? request.target.size()
                                                                                           : request.target.find('?') + 1);
  const std::size_t page_size = small_number(form_value(query, "pageSize"));
  std::vector<boost::json::object> matching;
  const auto view = state.market().view();
  if (view->tick > 0) {
    for (const market::Stock& s : view->stocks) {
      if (without_zero && s.freq == 0) continue;
      if (!all && std::find(wanted.begin(), wanted.end(), s.listing.code) == wanted.end()) continue;
      matching.push_back(market_row(s));
    }
  }
  auto stocks = view->tick > 0 ? std::vector<Listed>() : listed_stocks(state.config().stock_init);
  for (std::size_t i = 0; i < stocks.size(); ++i) {
    const bool traded = i % 7 != 6;
    if (without_zero && !traded) continue;
    if (!all && std::find(wanted.begin(), wanted.end(), stocks[i].code) == wanted.end()) continue;
    matching.push_back(summary_row(stocks[i], i, traded));
  }
  const std::size_t sort_by = small_number(form_value(query, "sortBy"));
  const bool descending = form_value(query, "sortType") == "1";
  if (sort_by >= 1 && sort_by <= 14) {
    std::stable_sort(matching.begin(), matching.end(), [&](const auto& a, const auto& b) {
      const double x = sort_value(a, sort_by);
      const double y = sort_value(b, sort_by);
      return descending ? x > y : x < y;
    });
  }
  // Pages count from 1; a page past the end is empty.
  const std::size_t page = std::max<std::size_t>(small_number(form_value(query, "page")), 1);
  boost::json::array rows;
  for (std::size_t i = (page - 1) * page_size; i < matching.size() && rows.size() < page_size; ++i) {
    rows.push_back(std::move(matching[i]));
  }
  const auto length = static_cast<std::int64_t>(rows.size());
  return json_answer(200, json::encode(api::Envelope<boost::json::value>{
                              .message = "success", .length = length, .data = std::move(rows)}));
}

// ---- the composite index and its boards ----

std::int64_t board_shares(const market::Stock& s) { return s.volume_lots * s.listing.lot_size; }

boost::json::object board_figures(const market::MarketView& view, std::string_view board) {
  double value = 0;
  std::int64_t volume = 0;
  std::int64_t freq = 0;
  for (const market::Stock& s : view.stocks) {
    if (!board.empty() && s.listing.board != board) continue;
    value += static_cast<double>(s.value);
    volume += board_shares(s);
    freq += s.freq;
  }
  return {{"value", value}, {"volume", volume}, {"frequency", freq}};
}

https::Response board_data(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  const auto view = state.market().view();
  // The sandbox has no negotiated trades; foreign figures it does not keep.
  boost::json::object negotiated{{"value", 0.0}, {"volume", 0}, {"frequency", 0}};
  boost::json::object boards{{"regular", board_figures(*view, "RG")},
                             {"negotiated", std::move(negotiated)},
                             {"cash", board_figures(*view, "TN")},
                             {"total", board_figures(*view, "")}};
  boost::json::object info{{"msBoardInfo", std::move(boards)}, {"msForeignInfo", nullptr}};
  return json_answer(200, boost::json::serialize(
                              boost::json::object{{"status", 0}, {"remarks", nullptr}, {"msInfo", std::move(info)}}));
}

https::Response composite(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  const auto view = state.market().view();
  boost::json::value summary = nullptr;
  if (view->tick > 0) {
    const market::Index& c = view->composite;
    const market::MarketTotals& t = view->totals;
    const double change = c.last - c.prev;
    summary = boost::json::object{
        {"indiceCode", c.name},
        {"indiceVal", c.last},
        {"close", c.prev},
        {"open", c.open},
        {"high", c.high},
        {"low", c.low},
        {"change", change},
        {"chgPercent", c.prev != 0 ? change * 100 / c.prev : 0.0},
        {"mktTradeInfo", boost::json::object{{"marketVal", static_cast<double>(t.trade_value)},
                                             {"marketVol", static_cast<double>(t.volume)},
                                             {"marketFreq", t.freq},
                                             {"totalUp", t.advancing},
                                             {"totalNoChange", t.unchanged},
                                             {"totalDown", t.declining},
                                             {"totalUnTrade", t.untraded}}}};
  }
  return json_answer(200, boost::json::serialize(boost::json::object{{"status", 0}, {"indiceSummary", summary}}));
}

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The composite answers to its own name and to the one the page's chart asks for, "IHSG".
const market::Index* find_index(const market::MarketView& view, std::string_view name) {
  if (same_name(view.composite.name, name) || same_name("IHSG", name)) return &view.composite;
  for (const market::Index& index : view.indices) {
    if (same_name(index.name, name)) return &index;
  }
  return nullptr;
}

std::string time_of_day(std::int64_t seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600 % 24),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::int64_t latest_update(const market::MarketView& view) {
  std::int64_t latest = 0;
  for (const market::Stock& s : view.stocks) latest = std::max(latest, s.last_update);
  return latest;
}

https::Response domestic_quote(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::parse(request.body);
  const boost::json::value* code = body && body->is_object() ? body->as_object().if_contains("code") : nullptr;
  if (!code || !code->is_string()) return json_answer(400, error_record(400, "Bad Request"));
  const auto view = state.market().view();
  const market::Index* index = view->tick > 0 ? find_index(*view, code->as_string()) : nullptr;
  boost::json::value data = nullptr;
  if (index) {
    data = boost::json::object{{"source", "sandbox"},
                               {"msgtype", "ix"},
                               {"Time", time_of_day(latest_update(*view))},
                               {"indices", index->name},
                               {"open", index->open},
                               {"last", index->last},
                               {"high", index->high},
                               {"low", index->low},
                               {"prev", index->prev},
                               {"chg", index->last - index->prev},
                               {"chgpct", index->prev != 0 ? (index->last - index->prev) * 100 / index->prev : 0.0}};
  }
  return json_answer(200, boost::json::serialize(boost::json::object{
                              {"status", 0}, {"message", index ? "success" : "not found"}, {"length", index ? 1 : 0},
                              {"data", data}}));
}

// ---- world markets, made up ----

struct WorldQuote {
  const char* code;
  const char* alias;
  const char* name;
  double base;
};

constexpr WorldQuote WORLD_INDICES[] = {
    {"DJI", "DJIA", "Dow Jones Industrial Average", 38000},
    {"SPX", "S&P 500", "Standard & Poor's 500", 5000},
    {"N225", "NIKKEI", "Nikkei 225", 39000},
    {"HSI", "HANG SENG", "Hang Seng", 17000},
    {"STI", "STI", "Straits Times", 3200},
};
constexpr WorldQuote CURRENCIES[] = {
    {"USD-IDR", "USD/IDR", "US Dollar", 15600},
    {"SGD-IDR", "SGD/IDR", "Singapore Dollar", 11600},
    {"JPY-IDR", "JPY/IDR", "Japanese Yen", 105},
    {"EUR-IDR", "EUR/IDR", "Euro", 17000},
};
constexpr WorldQuote COMMODITIES[] = {
    {"GOLD", "GOLD", "Gold", 2300},
    {"CRUDE", "CRUDE OIL", "Crude Oil", 80},
    {"COAL", "COAL", "Newcastle Coal", 130},
    {"CPO", "CPO", "Crude Palm Oil", 3900},
};

// A number in [-1, 1) from the text and the step, the same on every run.
double wobble(std::string_view text, std::uint64_t step) {
  std::uint64_t h = 1469598103934665603ULL ^ (step * 0x9E3779B97F4A7C15ULL);
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  h ^= h >> 29;
  return static_cast<double>(h % 2000001) / 1000000.0 - 1.0;
}

double rounded_to(double value, double step) { return std::round(value / step) * step; }

template <std::size_t N>
https::Response world_quotes(const SandboxState& state, const https::Request& request, const WorldQuote (&quotes)[N],
                             const char* image_dir) {
  if (!has_app_bearer(state, request)) return unauthorized();
  const auto view = state.market().view();
  // One move a minute of the market's ticks; the previous close is the day's first value.
  const std::uint64_t step = view->tick / 60;
  boost::json::array rows;
  for (const WorldQuote& q : quotes) {
    const double prev = rounded_to(q.base * (1 + wobble(q.code, 0) / 50), 0.01);
    const double price = rounded_to(prev * (1 + wobble(q.code, step + 1) / 100), 0.01);
    const double change = rounded_to(price - prev, 0.01);
    rows.push_back(boost::json::object{{"code", q.code},
                                       {"createdOn", "2024-01-02 09:00:00"},
                                       {"updatedOn", "2024-01-02 " + time_of_day(latest_update(*view))},
                                       {"aliasCode", q.alias},
                                       {"aliasName", q.name},
                                       {"name", q.name},
                                       {"price", price},
                                       {"change", change},
                                       {"changePct", rounded_to(change * 100 / prev, 0.01)},
                                       {"img", std::string(image_dir) + q.code + ".png"}});
  }
  const auto length = static_cast<std::int64_t>(rows.size());
  boost::json::object data{{"lastUpdate", time_of_day(latest_update(*view))}, {"quoteList", std::move(rows)}};
  return json_answer(200, boost::json::serialize(boost::json::object{
                              {"status", 0}, {"message", "success"}, {"length", length}, {"data", std::move(data)}}));
}

// ---- index charts, made up around the index's value ----

std::int64_t query_integer(std::string_view query, std::string_view name, bool& ok) {
  const std::string text = form_value(query, name);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  ok = ok && ec == std::errc() && end == text.data() + text.size();
  return value;
}

std::int64_t resolution_seconds(std::string_view resolution) {
  if (resolution == "1D" || resolution == "D") return 86400;
  if (resolution == "1H") return 3600;
  std::int64_t minutes = 0;
  auto [end, ec] = std::from_chars(resolution.data(), resolution.data() + resolution.size(), minutes);
  if (ec != std::errc() || end != resolution.data() + resolution.size() || minutes <= 0) return 0;
  return minutes * 60;
}

https::Response chart(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  const std::string query = query_of(request);
  bool ok = true;
  const std::int64_t from = query_integer(query, "from", ok);
  const std::int64_t to = query_integer(query, "to", ok);
  const std::string symbol = form_value(query, "symbol");
  const std::int64_t step = resolution_seconds(form_value(query, "resolution"));
  if (!ok || step == 0) return json_answer(400, error_record(400, "Bad Request"));
  const auto view = state.market().view();
  const market::Index* index = find_index(*view, symbol);
  double level = 0;
  if (index && index->last > 0) level = index->last;
  if (const market::Stock* stock = view->find(symbol); stock && stock->last > 0) level = static_cast<double>(stock->last);
  // An index's bars are the same by any of its names.
  const std::string drawn = index ? index->name : symbol;
  // Bars end at the last tick's value; with nothing known, or nothing in range, the no-data form.
  constexpr std::int64_t MAX_BARS = 1000;
  if (level <= 0 || from < 0 || from > to) return json_answer(200, R"({"s":"no_data"})");
  const std::int64_t first = std::max(from / step * step, to / step * step - (MAX_BARS - 1) * step);
  boost::json::array bars;
  double close = level;
  for (std::int64_t t = to / step * step; t >= first && t >= from; t -= step) {
    const double open = rounded_to(close * (1 - wobble(drawn, static_cast<std::uint64_t>(t)) / 200), 0.01);
    const double high = std::max(open, close) * 1.002;
    const double low = std::min(open, close) * 0.998;
    bars.push_back(boost::json::object{{"open", open}, {"close", close}, {"high", rounded_to(high, 0.01)},
                                       {"low", rounded_to(low, 0.01)}, {"value", rounded_to(level * 1000, 1)},
                                       {"time", t}, {"w_", 0}});
    close = open;
  }
  if (bars.empty()) return json_answer(200, R"({"s":"no_data"})");
  std::reverse(bars.begin(), bars.end());
  return json_answer(200, boost::json::serialize(bars));
}

}  // namespace

void install_indices_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  add_route(gateway, "POST", "/kp-equity-mi/v3/marketinfo/stockSummary/list",
            [&state](const https::Request& request) { return stock_summary(state, request, false); });
  add_route(gateway, "POST", "/kp-equity-mi/v4/marketinfo/stockSummary/list",
            [&state](const https::Request& request) { return stock_summary(state, request, true); });
  add_route(gateway, "GET", "/kp-equity-mi/v2/marketinfo/marketStatistic/0",
            [&state](const https::Request& request) { return board_data(state, request); });
  add_route(gateway, "GET", "/kp-equity-mi/v2/marketinfo/ihsg",
            [&state](const https::Request& request) { return composite(state, request); });
  add_route(gateway, "POST", "/kp-index-com/v1/quote/index-domestik",
            [&state](const https::Request& request) { return domestic_quote(state, request); });
  add_route(gateway, "GET", "/kp-index-com/v1/quote/index-global",
            [&state](const https::Request& request) { return world_quotes(state, request, WORLD_INDICES, "/img/index/"); });
  add_route(gateway, "GET", "/kp-index-com/v1/quote/currency",
            [&state](const https::Request& request) { return world_quotes(state, request, CURRENCIES, "/img/currency/"); });
  add_route(gateway, "GET", "/kp-index-com/v1/quote/commodity",
            [&state](const https::Request& request) { return world_quotes(state, request, COMMODITIES, "/img/commodity/"); });
  add_route(gateway, "GET", "/kp-chart-data/v1/history/lite",
            [&state](const https::Request& request) { return chart(state, request); });
}

}  // namespace kovraplus::sandbox
