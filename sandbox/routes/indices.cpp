// The market-information service: the stock-summary list (v3, and v4 which leaves out stocks
// without trades), from the running market's last tick; with no market running, made up from the
// stock initialisation list so every listed stock has a row.
#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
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

https::Response stock_summary(const SandboxState& state, const https::Request& request, bool without_zero) {
  if (!has_app_bearer(state, request)) return json_answer(401, error_record(401, "Unauthorized"));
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
  std::size_t page_size = 0;
  for (char c : form_value(query, "pageSize")) {
    if (c < '0' || c > '9' || page_size > 100000) break;
    page_size = page_size * 10 + static_cast<std::size_t>(c - '0');
  }
  boost::json::array rows;
  const auto view = state.market().view();
  if (view->tick > 0) {
    for (const market::Stock& s : view->stocks) {
      if (rows.size() >= page_size) break;
      if (without_zero && s.freq == 0) continue;
      if (!all && std::find(wanted.begin(), wanted.end(), s.listing.code) == wanted.end()) continue;
      rows.push_back(market_row(s));
    }
  }
  auto stocks = view->tick > 0 ? std::vector<Listed>() : listed_stocks(state.config().stock_init);
  for (std::size_t i = 0; i < stocks.size() && rows.size() < page_size; ++i) {
    const bool traded = i % 7 != 6;
    if (without_zero && !traded) continue;
    if (!all && std::find(wanted.begin(), wanted.end(), stocks[i].code) == wanted.end()) continue;
    rows.push_back(summary_row(stocks[i], i, traded));
  }
  const auto length = static_cast<std::int64_t>(rows.size());
  return json_answer(200, json::encode(api::Envelope<boost::json::value>{
                              .message = "success", .length = length, .data = std::move(rows)}));
}

}  // namespace

void install_indices_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  add_route(gateway, "POST", "/kp-equity-mi/v3/marketinfo/stockSummary/list",
            [&state](const https::Request& request) { return stock_summary(state, request, false); });
  add_route(gateway, "POST", "/kp-equity-mi/v4/marketinfo/stockSummary/list",
            [&state](const https::Request& request) { return stock_summary(state, request, true); });
}

}  // namespace kovraplus::sandbox
