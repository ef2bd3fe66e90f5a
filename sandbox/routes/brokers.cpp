// The stock-utility service's market capitalisation, from the simulated market: listed shares
// times the previous close, for the asked stocks the market lists (others are left out, as the
// broker does). With no market running, the market as it opens.
#include <boost/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "api/stock_summary_records.h"
#include "json/json.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

https::Response market_cap(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::parse(request.body);
  const boost::json::value* list = body && body->is_object() ? body->as_object().if_contains("listdata") : nullptr;
  if (form_value(query_of(request), "x") != "1" || !list || !list->is_array()) {
    return json_answer(400, error_record(400, "Bad Request"));
  }
  const auto view = state.market().view();
  const std::vector<market::Stock>& stocks = view->tick > 0 ? view->stocks : opening_stocks();
  api::MarketCapResponse answer{.ops = "query", .servertime = "2024-01-02 08:00:00"};
  for (const boost::json::value& code : list->as_array()) {
    if (!code.is_string()) continue;
    for (const market::Stock& s : stocks) {
      if (s.listing.code != code.as_string()) continue;
      const auto shares = static_cast<double>(s.shares);
      answer.data.push_back({.stock = s.listing.code,
                             .listedshares = shares,
                             .tradeableshares = shares,
                             .prevprice = static_cast<double>(s.prev),
                             .marketcap = shares * static_cast<double>(s.prev),
                             .lastupdate = "2024-01-02 08:00:00"});
      break;
    }
  }
  answer.numofstocks = static_cast<std::int64_t>(answer.data.size());
  return json_answer(200, json::encode(answer));
}

}  // namespace

// Only the market capitalisation is served; the other broker-activity routes are not registered,
// so the gateway answers them with its 501 naming the request.
void install_brokers_routes(const RouteSetup& setup) {
  const SandboxState& state = setup.state;
  add_route(setup.server, "POST", "/kp-stock-util/v1/marketcap",
            [&state](const https::Request& request) { return market_cap(state, request); });
}

}  // namespace kovraplus::sandbox
