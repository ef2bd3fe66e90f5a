// The stock-utility service's market capitalisation, from the simulated market: listed shares
// times the previous close, for the asked stocks the market lists (others are left out, as the
// broker does). With no market running, the market as it opens.
#include <boost/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "json/json.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

https::Response market_cap(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return json_answer(401, error_record(401, "Unauthorized"));
  auto body = json::parse(request.body);
  const boost::json::value* list = body && body->is_object() ? body->as_object().if_contains("listdata") : nullptr;
  if (form_value(query_of(request), "x") != "1" || !list || !list->is_array()) {
    return json_answer(400, error_record(400, "Bad Request"));
  }
  const auto view = state.market().view();
  const std::vector<market::Stock>& stocks = view->tick > 0 ? view->stocks : opening_stocks();
  boost::json::array data;
  for (const boost::json::value& code : list->as_array()) {
    if (!code.is_string()) continue;
    for (const market::Stock& s : stocks) {
      if (s.listing.code != code.as_string()) continue;
      const auto shares = static_cast<double>(s.shares);
      data.push_back(boost::json::object{{"stock", s.listing.code},
                                         {"listedshares", shares},
                                         {"tradeableshares", shares},
                                         {"prevprice", static_cast<double>(s.prev)},
                                         {"marketcap", shares * static_cast<double>(s.prev)},
                                         {"lastupdate", "2024-01-02 08:00:00"}});
      break;
    }
  }
  const auto count = static_cast<std::int64_t>(data.size());
  return json_answer(200, boost::json::serialize(boost::json::object{
                              {"ops", "query"}, {"servertime", "2024-01-02 08:00:00"}, {"numofstocks", count},
                              {"data", std::move(data)}}));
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
