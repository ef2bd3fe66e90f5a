// The index and market-information services, from the running market's last tick: the stock-summary
// list (v3, and v4 which leaves out stocks without trades; with no market running, made up from the
// stock initialisation list so every listed stock has a row), sorted on the asked column and paged, the composite index and its boards,
// the domestic indices and their charts. The foreign indices, currencies and commodities are made
// up from the market's tick, so a seeded market with a pinned clock gives the same quotes each run.
#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "json/json.h"
#include "market/snapshot.h"
#include "routes/chart_bars.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

// One row of the stock initialisation list, cut down to what summary_row needs. It is used only
// while no market is running; with ticks present the rows come from market::Stock instead.
struct Listed {
  std::string code;
  std::int64_t price = 0;
};

// Splits each line at "|" and takes the code from the first field and the price from the ninth.
// File order is kept, and it matters: the caller uses a stock's position to make up its figures.
std::vector<Listed> listed_stocks(const std::string& stock_init) {
  std::vector<Listed> out;
  std::istringstream lines(stock_init);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, '|')) fields.push_back(field);
    // fields[8] is read below, so shorter lines must be dropped here. getline yields no field
    // after a trailing "|", so a line that ends right after its eighth separator counts eight
    // fields and is dropped too.
    if (fields.size() < 9 || fields[0].empty()) continue;
    std::int64_t price = 0;
    // Only leading digits count: "1250.00" gives 1250, and a field that starts with anything else
    // gives 0.
    for (char c : fields[8]) {
      if (c < '0' || c > '9') break;
      price = price * 10 + (c - '0');
    }
    out.push_back({fields[0], price});
  }
  return out;
}

// Makes up a row from the stock's position n in the full list. The change cycles through -50, -25,
// 0, 25 and 50: n = 3 with a price of 1000 gives change 25, last 1025, high 1025, low 1000 and
// value 1025000. An untraded stock keeps its previous price and has zero frequency, value and
// volume, but still shows a bid and an offer.
boost::json::object summary_row(const Listed& stock, std::size_t n, bool traded) {
  const std::int64_t prev = stock.price;
  const std::int64_t change = traded ? static_cast<std::int64_t>(n % 5) * 25 - 50 : 0;
  const std::int64_t last = prev + change;
  auto level = [](std::int64_t price, std::int64_t lot) {
    return boost::json::array{boost::json::object{{"price", price}, {"lot", lot}, {"queue", 1}}};
  };
  // The member names and number kinds must match market_row, because sort_value reads either row
  // by name with as_int64, which throws on a number stored as another kind.
  return {{"Stock", stock.code + ".RG"}, {"last", last}, {"change", change}, {"open", prev},
          {"high", last > prev ? last : prev}, {"low", last < prev ? last : prev}, {"prev", prev},
          {"freq", traded ? 100 + static_cast<std::int64_t>(n) : 0}, {"value", traded ? last * 1000 : 0},
          {"volume", traded ? 10 : 0}, {"bid", level(last - 25, 10)}, {"offer", level(last + 25, 12)},
          {"avg", last}, {"lastlotdone", 1}, {"msgtype", "ss"}, {"source", "sandbox"}, {"Time", "100000"}};
}

// Keeps the snapshot's order, so element 0, which first_level reads for sorting, is the snapshot's
// first level. A side without orders becomes an empty array.
boost::json::array book_side(const std::vector<market::Level>& levels) {
  boost::json::array out;
  for (std::size_t i = 0; i < levels.size() && i < market::TOP_BOOK_DEPTH; ++i)
    out.push_back(boost::json::object{{"price", levels[i].price}, {"lot", levels[i].lot}, {"queue", levels[i].queue}});
  return out;
}

boost::json::object market_row(const market::Stock& s) {
  // Volume is kept in lots while value is money, so the average price needs shares: value /
  // shares, cut to a whole number. With no shares traded the average falls back to last, which
  // also avoids dividing by zero.
  const std::int64_t shares = s.volume_lots * s.listing.lot_size;
  // Seconds since midnight, written below as hours, minutes and seconds run together in one
  // number. 34205 gives 9 * 10000 + 30 * 100 + 5, sent as "93005"; 36000 gives "100000".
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
    // The cap is tested before a digit is added, so the result is at most 1000009. "123456789"
    // stops at 123456, "20abc" gives 20, and text without a leading digit gives 0.
    if (c < '0' || c > '9' || n > 100000) break;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// An empty side counts as 0, so a stock with no bids or no offers can still be sorted.
std::int64_t first_level(const boost::json::object& row, const char* side, const char* member) {
  const auto& levels = row.at(side).as_array();
  return levels.empty() ? 0 : levels.at(0).as_object().at(member).as_int64();
}

// The column a sort code names: last, change, open, high, low, prev, value, volume, trades, best
// bid price and lots, best offer price and lots, change in percent.
double sort_value(const boost::json::object& row, std::size_t column) {
  // The order is the sort code itself: code 1 reads PLAIN[0], code 9 reads "freq". Moving an entry
  // changes what clients' sort codes mean.
  static constexpr const char* PLAIN[] = {"last", "change", "open", "high", "low", "prev", "value", "volume", "freq"};
  if (column >= 1 && column <= 9) return static_cast<double>(row.at(PLAIN[column - 1]).as_int64());
  if (column == 10) return static_cast<double>(first_level(row, "bid", "price"));
  if (column == 11) return static_cast<double>(first_level(row, "bid", "lot"));
  if (column == 12) return static_cast<double>(first_level(row, "offer", "price"));
  if (column == 13) return static_cast<double>(first_level(row, "offer", "lot"));
  // Reached for code 14, as the caller lets through only 1 to 14. A change of 25 on a previous
  // price of 1000 gives 2.5; a previous price of 0 gives 0 rather than a division by zero.
  const auto prev = static_cast<double>(row.at("prev").as_int64());
  return prev != 0 ? static_cast<double>(row.at("change").as_int64()) * 100 / prev : 0;
}

// The body chooses the stocks, through "allData" or "list", while the query string sets sorting
// and paging. Rows are collected from one of two sources, sorted as a whole and only then cut to a
// page, so the order runs on across pages.
https::Response stock_summary(const SandboxState& state, const https::Request& request, bool without_zero) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::parse(request.body);
  if (!body || !body->is_object()) return json_answer(400, error_record(400, "Bad Request"));
  const auto& o = body->as_object();
  // Only a JSON true counts; the string "true" does not. Without it and without a list nothing
  // matches, and the answer is a success with no rows.
  const bool all = o.contains("allData") && o.at("allData").is_bool() && o.at("allData").as_bool();
  std::vector<std::string> wanted;
  if (const auto* list = o.if_contains("list"); list && list->is_array()) {
    for (const auto& v : list->as_array()) {
      if (v.is_string()) wanted.emplace_back(v.as_string());
    }
  }
  // Without a "?" the substring starts at the end of the target, which gives an empty query.
  const auto query = request.target.substr(request.target.find('?') == std::string::npos ? request.target.size()
                                                                                           : request.target.find('?') + 1);
  // A size that reads as 0 gives an empty page, since the page loop below stops at page_size rows.
  const std::size_t page_size = small_number(form_value(query, "pageSize"));
  std::vector<boost::json::object> matching;
  // One view serves both the choice of source and the rows, so a tick arriving during the request
  // cannot mix the two.
  const auto view = state.market().view();
  if (view->tick > 0) {
    for (const market::Stock& s : view->stocks) {
      if (without_zero && s.freq == 0) continue;
      // Wanted codes are compared with the bare listing code, without the board suffix that the
      // row's "Stock" member carries.
      if (!all && std::find(wanted.begin(), wanted.end(), s.listing.code) == wanted.end()) continue;
      matching.push_back(market_row(s));
    }
  }
  // Left empty while the market runs, so the loop below does nothing and made-up rows never join
  // market rows.
  auto stocks = view->tick > 0 ? std::vector<Listed>() : listed_stocks(state.config().stock_init);
  for (std::size_t i = 0; i < stocks.size(); ++i) {
    // Every seventh stock, at positions 6, 13, 20 and so on, counts as untraded. The position is
    // that in the full list, before filtering, so a stock gets the same figures whichever stocks
    // are asked for.
    const bool traded = i % 7 != 6;
    if (without_zero && !traded) continue;
    if (!all && std::find(wanted.begin(), wanted.end(), stocks[i].code) == wanted.end()) continue;
    matching.push_back(summary_row(stocks[i], i, traded));
  }
  const std::size_t sort_by = small_number(form_value(query, "sortBy"));
  const bool descending = form_value(query, "sortType") == "1";
  // Any other code, or none, leaves the rows in the order of their source.
  if (sort_by >= 1 && sort_by <= 14) {
    // Stable, so rows with equal values keep their source order and paging through them is
    // repeatable. Both directions use a strict comparison, as the sort requires; a "not less" test
    // for descending order would break it on equal values.
    std::stable_sort(matching.begin(), matching.end(), [&](const auto& a, const auto& b) {
      const double x = sort_value(a, sort_by);
      const double y = sort_value(b, sort_by);
      return descending ? x > y : x < y;
    });
  }
  // Pages count from 1; a page past the end is empty.
  const std::size_t page = std::max<std::size_t>(small_number(form_value(query, "page")), 1);
  boost::json::array rows;
  // Page 3 with a size of 20 starts at index 40. Moving the rows out is fine because matching is
  // not read again.
  for (std::size_t i = (page - 1) * page_size; i < matching.size() && rows.size() < page_size; ++i) {
    rows.push_back(std::move(matching[i]));
  }
  // The number of rows on this page, not of all matches. It is taken before rows is moved into the
  // envelope.
  const auto length = static_cast<std::int64_t>(rows.size());
  return json_answer(200, json::encode(api::Envelope<boost::json::value>{
                              .message = "success", .length = length, .data = std::move(rows)}));
}

// ---- the composite index and its boards ----

std::int64_t board_shares(const market::Stock& s) { return s.volume_lots * s.listing.lot_size; }

// An empty board name sums all stocks, whatever their board. Volume is in shares, not lots, unlike
// the stock-summary rows: 3 lots of 100 add 300.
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
  // "total" is a pass of its own over all the stocks, so it also takes in those on boards other
  // than "RG" and "TN".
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
  // Before the first tick the summary stays null while the status is still 0, so a client has to
  // test "indiceSummary" itself.
  if (view->tick > 0) {
    const market::Index& c = view->composite;
    const market::MarketTotals& t = view->totals;
    const double change = c.last - c.prev;
    // "close" carries the previous close; the current value is "indiceVal". With last 7070 and
    // prev 7000 the change is 70 and the percentage 1.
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
  // The four-iterator form also compares lengths, so a name does not match a longer one it begins.
  // The casts to unsigned char are needed because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The composite answers to its own name and to the one the page's chart asks for, "IHSG".
const market::Index* find_index(const market::MarketView& view, std::string_view name) {
  // Checked ahead of the other indices, so the composite wins if one of them shares its name. The
  // returned pointer leads into the view and must not outlive it.
  if (same_name(view.composite.name, name) || same_name("IHSG", name)) return &view.composite;
  for (const market::Index& index : view.indices) {
    if (same_name(index.name, name)) return &index;
  }
  return nullptr;
}

std::string time_of_day(std::int64_t seconds) {
  char text[16];
  // Hours wrap at 24, and each part is padded to two digits: 34205 gives "09:30:05".
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600 % 24),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::int64_t latest_update(const market::MarketView& view) {
  // Stays 0, shown as "00:00:00", when there are no stocks or none has a later update.
  std::int64_t latest = 0;
  for (const market::Stock& s : view.stocks) latest = std::max(latest, s.last_update);
  return latest;
}

https::Response domestic_quote(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::parse(request.body);
  // A body that does not parse, is not an object or lacks "code" all end as a null pointer here,
  // so one test below answers 400 for them.
  const boost::json::value* code = body && body->is_object() ? body->as_object().if_contains("code") : nullptr;
  if (!code || !code->is_string()) return json_answer(400, error_record(400, "Bad Request"));
  const auto view = state.market().view();
  // An unknown index, or any index before the first tick, is not an HTTP error: the answer is 200
  // with "not found", length 0 and null data.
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
  // The code also seeds wobble and names the image file, so changing it changes the quote's
  // figures and its picture.
  const char* code;
  const char* alias;
  const char* name;
  // The level the made-up previous close stays within 2% of. It must not be 0, because the
  // percentage change is divided by that close.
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
  // The step is mixed in before the text, so the same text gives unrelated values for neighbouring
  // steps. The unsigned products wrap, which is well defined and keeps the result the same on
  // every platform.
  std::uint64_t h = 1469598103934665603ULL ^ (step * 0x9E3779B97F4A7C15ULL);
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  h ^= h >> 29;
  // The remainder runs from 0 to 2000000, giving -1 to 1 in steps of a millionth: 0 gives -1,
  // 1000000 gives 0.
  return static_cast<double>(h % 2000001) / 1000000.0 - 1.0;
}

// Rounds to the nearest multiple of step, which must not be 0: 105.237 with 0.01 gives 105.24.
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
    // Step 0 is kept for the previous close and prices use step + 1, so the two never share a
    // seed. For a base of 2300, a wobble of 0.5 gives a close of 2323; a price wobble of -0.2 then
    // gives 2318.35 and a change of -4.65.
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

// ---- index and stock charts, made up around the day's figures ----

std::int64_t query_integer(std::string_view query, std::string_view name, bool& ok) {
  const std::string text = form_value(query, name);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // ok is only ever cleared, so one flag can cover several calls. The whole text must be a number:
  // an empty value and "12x" both fail, while a negative number passes and is left to chart_bars.
  ok = ok && ec == std::errc() && end == text.data() + text.size();
  return value;
}

// Returns the bar length in seconds, or 0 for a resolution it does not know. A bare number means
// minutes: "5" gives 300, and "60" gives 3600, the same as "1H".
std::int64_t resolution_seconds(std::string_view resolution) {
  if (resolution == "1D" || resolution == "D") return 86400;
  if (resolution == "1H") return 3600;
  std::int64_t minutes = 0;
  auto [end, ec] = std::from_chars(resolution.data(), resolution.data() + resolution.size(), minutes);
  if (ec != std::errc() || end != resolution.data() + resolution.size() || minutes <= 0) return 0;
  return minutes * 60;
}

// The day's figures of the charted index or stock, and the step its values are rounded to.
struct DayFigures {
  double prev = 0;
  double open = 0;  // 0 before the day's first trade
  double high = 0;
  double low = 0;
  double last = 0;
  // Stocks use 1, for whole prices, and indices 0.01.
  double unit = 0.01;
};

std::optional<DayFigures> day_figures(const market::MarketView& view, std::string_view symbol) {
  // Stocks are looked up before indices, so a symbol that names both is charted as the stock.
  // chart picks its last price in the same order, and the two should stay in step.
  if (const market::Stock* s = view.find(symbol); s && s->last > 0) {
    return DayFigures{static_cast<double>(s->prev), static_cast<double>(s->open), static_cast<double>(s->high),
                      static_cast<double>(s->low),  static_cast<double>(s->last), 1};
  }
  if (const market::Index* index = find_index(view, symbol); index && index->last > 0) {
    return DayFigures{index->prev, index->open, index->high, index->low, index->last, 0.01};
  }
  return std::nullopt;
}

// Intraday bars stand at the minutes of continuous trading, sessions 1 and 2.
bool traded_minute(std::int64_t unix_seconds) {
  const std::int64_t local = unix_seconds + market::EXCHANGE_UTC_OFFSET;
  // The remainder of a negative number is negative in C++, so a day is added and the remainder
  // taken again. This always hands session_at a second within the day.
  const auto session = market::session_at((local % market::SECONDS_PER_DAY + market::SECONDS_PER_DAY) % market::SECONDS_PER_DAY);
  return session == market::Session::Session1 || session == market::Session::Session2;
}

bool bar_stands(std::int64_t t, std::int64_t step) {
  if (step >= market::SECONDS_PER_DAY) return true;
  // One traded minute is enough, so a long bar that partly covers a break still stands.
  for (std::int64_t minute = t; minute < t + step; minute += 60) {
    if (traded_minute(minute)) return true;
  }
  return false;
}

// Today's bars from the day's open to its last price, their closes reaching the day's low and high
// as the quote beside the chart reads them: a walk tied down at the open, the high, the low and the
// last, its wobble kept within the day's range.
std::vector<ChartBar> day_bars(const std::vector<std::int64_t>& times, const DayFigures& day, std::string_view drawn) {
  // n bars need n + 1 points: bar i opens at point i and closes at point i + 1, so each bar opens
  // where the last one closed. times must be ascending and not empty, as the last lines index into
  // the bars.
  const std::size_t n = times.size();
  // Widened to take in the open and the last price, so that the clamp below can never cut off an
  // anchor.
  const double high = std::max({day.high, day.open, day.last});
  const double low = std::min({day.low, day.open, day.last});
  std::vector<double> walk(n + 1, 0.0);
  // Each step is seeded by the bar's own time and the drawn name, so the same request for the same
  // day draws the same shape.
  for (std::size_t i = 1; i <= n; ++i) walk[i] = walk[i - 1] + wobble(drawn, static_cast<std::uint64_t>(times[i - 1]));
  // The day's high and low stand where the walk is highest and lowest between the ends.
  std::vector<std::pair<std::size_t, double>> anchors{{0, day.open}, {n, day.last}};
  if (n >= 2) {
    // Leaves out both ends, which are already tied to the open and the last price. The + 1 below
    // turns a position in this span back into one in walk.
    const auto inner = std::span(walk).subspan(1, n - 1);
    const auto top = static_cast<std::size_t>(std::ranges::max_element(inner) - inner.begin()) + 1;
    const auto bottom = static_cast<std::size_t>(std::ranges::min_element(inner) - inner.begin()) + 1;
    anchors.emplace_back(top, high);
    // With two bars there is a single inner point, so both extremes fall on it. The high takes it,
    // and the low is reached by a wick at the end.
    if (bottom != top) anchors.emplace_back(bottom, low);
    // The segment loop needs the anchors from left to right; the high may come before or after the
    // low.
    std::ranges::sort(anchors);
  }
  double spread = 0;
  for (double w : walk) spread = std::max(spread, std::abs(w));
  // Scales the walk so that its largest value is a quarter of the day's range: for a range of 100
  // that is 25. A flat walk gets 0 instead of a division by zero.
  const double amplitude = spread > 0 ? (high - low) / 4 / spread : 0;
  std::vector<double> points(n + 1);
  for (std::size_t a = 0; a + 1 < anchors.size(); ++a) {
    const auto [from, start] = anchors[a];
    const auto [to, end] = anchors[a + 1];
    for (std::size_t i = from; i <= to; ++i) {
      const double along = to > from ? static_cast<double>(i - from) / static_cast<double>(to - from) : 0;
      // How far the walk strays from the straight line between the segment's two ends. It is 0 at
      // both, so the path meets each anchor. If the walk goes from 0 to 2 over four steps and
      // stands at 0.9 after the first, the line is at 0.5 and the bend is 0.4.
      const double bend = walk[i] - (walk[from] + (walk[to] - walk[from]) * along);
      // A bend near the high or low, or the rounding, could step outside the day's range, hence
      // the clamp.
      points[i] = std::clamp(rounded_to(start + (end - start) * along + amplitude * bend, day.unit), low, high);
    }
  }
  // Rounding to the unit may have shifted the anchors slightly; this puts the exact figures back,
  // so the last close equals the quoted last price.
  for (const auto& [i, value] : anchors) points[i] = value;
  std::vector<ChartBar> bars;
  for (std::size_t i = 0; i < n; ++i) {
    const double top = std::max(points[i], points[i + 1]);
    const double bottom = std::min(points[i], points[i + 1]);
    // The time + 1 gives a seed apart from the walk's. Before rounding, a wick is at most a
    // fortieth of the day's range.
    const double wick = rounded_to(std::abs(wobble(drawn, static_cast<std::uint64_t>(times[i]) + 1)) * (high - low) / 40, day.unit);
    bars.push_back({times[i], points[i], points[i + 1], std::min(high, top + wick), std::max(low, bottom - wick)});
  }
  // A single bar reaches the day's high and low by its wicks.
  auto bar_of = [&](auto extreme) {
    // There is one point more than there are bars; the final point is the close of the last bar,
    // so its index is brought down to n - 1.
    return std::min(static_cast<std::size_t>(extreme(points) - points.begin()), n - 1);
  };
  bars[bar_of(std::ranges::max_element)].high = high;
  bars[bar_of(std::ranges::min_element)].low = low;
  return bars;
}

https::Response chart(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  const std::string query = query_of(request);
  bool ok = true;
  // Both numbers are read before ok is tested, so a fault in either gives the same 400.
  const std::int64_t from = query_integer(query, "from", ok);
  const std::int64_t to = query_integer(query, "to", ok);
  if (!ok) return json_answer(400, error_record(400, "Bad Request"));
  const auto view = state.market().view();
  const auto bars = chart_bars(*view, form_value(query, "symbol"), form_value(query, "resolution"), from, to);
  // No value means an unknown resolution, a bad request; an empty list is a valid request with
  // nothing to draw.
  if (!bars) return json_answer(400, error_record(400, "Bad Request"));
  // With nothing known, or nothing in range, the no-data form.
  if (bars->empty()) return json_answer(200, R"({"s":"no_data"})");
  const market::Stock* stock = view->find(form_value(query, "symbol"));
  const market::Index* index = find_index(*view, form_value(query, "symbol"));
  const double last = stock && stock->last > 0 ? static_cast<double>(stock->last) : index ? index->last : 0;
  boost::json::array out;
  for (const ChartBar& b : *bars) {
    // "value" comes from the current last price, so it is the same on every bar of the answer.
    out.push_back(boost::json::object{{"open", b.open}, {"close", b.close}, {"high", b.high}, {"low", b.low},
                                      {"value", rounded_to(last * 1000, 1)}, {"time", b.time}, {"w_", 0}});
  }
  return json_answer(200, boost::json::serialize(out));
}

}  // namespace

// Picks the bar times first, newest to oldest, then gives them prices in two parts: bars before
// today walk back from the previous close, and today's are drawn by day_bars. The result is in
// ascending time. No value is returned for an unknown resolution; an unknown symbol, a market
// without ticks or an impossible range gives an empty list.
std::optional<std::vector<ChartBar>> chart_bars(const market::MarketView& view, std::string_view symbol,
                                                std::string_view resolution, std::int64_t from, std::int64_t to) {
  const std::int64_t step = resolution_seconds(resolution);
  if (step == 0) return std::nullopt;
  const auto day = view.tick > 0 ? day_figures(view, symbol) : std::nullopt;
  if (!day || from < 0 || from > to) return std::vector<ChartBar>{};
  // An index's bars are the same by any of its names.
  const market::Index* index = find_index(view, symbol);
  // The name serves as the seed for wobble, so "IHSG" and the composite's own name must come down
  // to one text here. A stock keeps the symbol as it was asked.
  const std::string drawn = index && !view.find(symbol) ? index->name : std::string(symbol);

  // Today is the exchange's date, up to the market's time of day; a daily bar stands at the
  // date's midnight (UTC). Nothing stands later.
  const std::int64_t date_start = std::chrono::duration_cast<std::chrono::seconds>(
                                      brokerage::trading_time(Clock::now()).date.time_since_epoch())
                                      .count();
  // date_start is the date's midnight in UTC; the exchange's own midnight comes earlier by its
  // offset. With an offset of 25200 seconds, local midnight falls 25200 seconds before date_start.
  const std::int64_t today_start = date_start - market::EXCHANGE_UTC_OFFSET;
  const bool daily = step >= market::SECONDS_PER_DAY;
  const std::int64_t horizon = daily ? date_start : today_start + view.time.seconds;
  // For one-day bars only the one at date_start is today's, since the bar before it ends exactly
  // there. For longer bars it is the one whose span runs past that midnight.
  auto is_today = [&](std::int64_t t) { return daily ? t + step > date_start : t >= today_start; };

  // The latest bars, at most MAX_BARS of them: today's (once the day has traded) and those before.
  constexpr std::size_t MAX_BARS = 1000;
  std::vector<std::int64_t> today, before;  // latest first
  // The division brings the start down to a multiple of step: 1000 with a step of 300 gives 900.
  // Walking backwards means that the limit drops the oldest bars, and times skipped below do not
  // count towards it.
  for (std::int64_t t = std::min(to, horizon) / step * step; t >= from && today.size() + before.size() < MAX_BARS; t -= step) {
    if (!bar_stands(t, step)) continue;
    if (!is_today(t)) {
      before.push_back(t);
    } else if (day->open > 0) {
      today.push_back(t);
    }
  }
  std::vector<ChartBar> bars;
  double close = day->prev;  // the bars before today walk back from the previous close
  for (std::int64_t t : before) {
    // Each bar moves at most half a percent. With a close of 1000 and a wobble of 0.4 the open is
    // 998, and for a stock the high becomes 1002 and the low 996.
    const double open = rounded_to(close * (1 - wobble(drawn, static_cast<std::uint64_t>(t)) / 200), day->unit);
    bars.push_back({t, open, close, rounded_to(std::max(open, close) * 1.002, day->unit),
                    rounded_to(std::min(open, close) * 0.998, day->unit)});
    // The next bar in this loop is the one before in time, so it has to close where this one
    // opened.
    close = open;
  }
  std::reverse(bars.begin(), bars.end());
  // day_bars draws from the open to the last price in the order given, so it needs the earliest
  // time first.
  std::reverse(today.begin(), today.end());
  if (!today.empty()) {
    const auto ours = day_bars(today, *day, drawn);
    bars.insert(bars.end(), ours.begin(), ours.end());
  }
  return bars;
}

// The handlers hold a reference to the state itself, not to setup, so the state must live as long
// as the server can call them.
void install_indices_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  // The v3 and v4 routes share one handler; the last argument alone decides whether stocks without
  // trades are left out.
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
  // This route and the two after it share world_quotes and differ only in the table and image
  // directory passed, so a new group of quotes needs just a table and a route.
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
