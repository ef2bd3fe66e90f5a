// The order lists and trading rules. The sandbox keeps no orders or trades yet and runs no trading
// clock, so those routes answer 501 naming themselves; the price fractions are its market's own
// steps (the stock-summary quotes move by them), and the stock list is served by stock_util.cpp.
#include <boost/json.hpp>

#include <cstdint>

#include "json/json.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

struct Band {
  std::int64_t min_price;
  std::int64_t max_price;
  std::int64_t fraction;
};

// The price step of each price range of the sandbox market.
constexpr Band BANDS[] = {
    {1, 199, 1}, {200, 499, 2}, {500, 1999, 5}, {2000, 4999, 10}, {5000, 999999999, 25},
};

std::string fraksi_answer() {
  boost::json::array data;
  for (const Band& band : BANDS) {
    data.push_back(boost::json::object{{"group", "RG"},
                                       {"minPrice", band.min_price},
                                       {"maxPrice", band.max_price},
                                       {"fraction", band.fraction}});
  }
  const auto length = static_cast<std::int64_t>(data.size());
  boost::json::object answer{{"status", 0}, {"message", "success"}, {"length", length}, {"data", std::move(data)}};
  return json::write(answer);
}

// Routes whose answers the sandbox has no data for: path prefix, and the route as the message names it.
struct Unserved {
  const char* prefix;
  const char* route;
};
constexpr Unserved UNSERVED[] = {
    {"/kp-order-stock/v3/list/", "GET /kp-order-stock/v3/list/{clientCode}"},
    {"/kp-order-stock/v3/list/market/", "GET /kp-order-stock/v3/list/market/{clientCode}"},
    {"/kp-order-stock/v3/list/history/", "GET /kp-order-stock/v3/list/history/{clientCode}"},
    {"/kp-order-stock/v3/list/tradebyperiod/", "GET /kp-order-stock/v3/list/tradebyperiod/{clientCode}"},
    {"/kp-order-stock/v3/list/tradebyhistory/", "GET /kp-order-stock/v3/list/tradebyhistory/{clientCode}"},
    {"/kp-order-stock/v3/orderStockPerClient/", "GET /kp-order-stock/v3/orderStockPerClient/{clientCode}/{stockCode}"},
    {"/kp-order-stock/v3/fast-order/", "GET /kp-order-stock/v3/fast-order/{clientCode}/{stockCode}"},
    {"/kp-order-stock/v4/active/", "GET /kp-order-stock/v4/active/{clientCode}"},
    {"/kp-order-stock/v3/split-smart/list/", "GET /kp-order-stock/v3/split-smart/list/{clientCode}"},
    {"/kp-order-stock/v3/advanced/list-all/", "GET /kp-order-stock/v3/advanced/list-all/{clientCode}"},
    {"/kp-stock-util/v1/stocknotation", "GET /kp-stock-util/v1/stocknotation"},
    {"/kp-equity-mi/v3/marketinfo/tradeStatus", "GET /kp-equity-mi/v3/marketinfo/tradeStatus"},
};

}  // namespace

void install_order_lists_routes(test::FakeGateway& gateway, const SandboxState& state) {
  add_route(gateway, "GET", "/kp-equity-mi/v3/marketinfo/fraksi", [&state](const test::RecordedRequest& request) {
    if (!has_app_bearer(state, request)) return json_answer(401, error_record(401, "Unauthorized"));
    return json_answer(200, fraksi_answer());
  });
  for (const Unserved& u : UNSERVED) {
    add_prefix_route(gateway, "GET", u.prefix, [&state, route = u.route](const test::RecordedRequest& request) {
      if (!has_app_bearer(state, request)) return json_answer(401, error_record(401, "Unauthorized"));
      return not_served(route);
    });
  }
}

}  // namespace kovraplus::sandbox
