// The trading rules, answered from the sandbox market: the stock list, the stock notations, the
// market's trade status and session, and the price fractions (the market's own steps).
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "brokerage/desk.h"
#include "api/envelope.h"
#include "features/trading_rules/records.h"
#include "json/json.h"
#include "market/session_clock.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

// Both ends of a band are inclusive, and the rows below join without a gap: 199 still moves in
// steps of 1, 200 already in steps of 2. A changed limit needs its neighbour changed as well.
struct Band {
  std::int64_t min_price;
  std::int64_t max_price;
  std::int64_t fraction;
};

// The price step of each price range of the sandbox market.
constexpr Band BANDS[] = {
    {1, 199, 1}, {200, 499, 2}, {500, 1999, 5}, {2000, 4999, 10}, {5000, 999999999, 25},
};

// Not the client's FraksiData: it would write "maxChange": null, a member the broker's rows carry
// and the sandbox has no figure for.
std::string fraksi_answer() {
  boost::json::array data;
  for (const Band& band : BANDS) {
    data.push_back(boost::json::object{{"group", "RG"},
                                       {"minPrice", band.min_price},
                                       {"maxPrice", band.max_price},
                                       {"fraction", band.fraction}});
  }
  // Counted before the array is moved into the envelope; afterwards its size would no longer be
  // the number of rows.
  const auto length = static_cast<std::int64_t>(data.size());
  return json::encode(
      api::Envelope<boost::json::value>{.message = "success", .length = length, .data = std::move(data)});
}

// The meanings of the notation letters the sandbox stock list uses.
struct Notation {
  // The letter is matched against the characters of a listing's notation text, so one listing can
  // carry several notations.
  char letter;
  const char* description;
};
constexpr Notation NOTATIONS[] = {
    {'B', "Bankruptcy petition"},  {'M', "Moratorium petition"},        {'E', "Negative equity"},
    {'A', "Adverse audit opinion"}, {'D', "Disclaimer audit opinion"},  {'L', "Late financial report"},
    {'S', "No revenue reported"},  {'C', "Legal case"},                 {'Q', "Restricted trading"},
    {'Y', "No annual general meeting"}, {'X', "Full call auction"},
};

// An unknown or missing stock code is no error: no listing matches and the answer is a 200 with an
// empty description list. The rows follow the order of NOTATIONS, not that of the listing's text,
// so a listing marked "LE" answers E first and then L.
https::Response stock_notation(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  const std::string query = query_of(request);
  const std::string wanted = form_value(query, "notation");
  const std::string code = form_value(query, "stock");
  trading_rules::StockNotationResponse answer;
  for (const auto& listing : market::built_in_listings()) {
    if (listing.code != code) continue;
    for (const Notation& n : NOTATIONS) {
      if (listing.notation.find(n.letter) == std::string::npos) continue;
      // The "notation" parameter is a set of letters: "EL" lets both E and L through, and an empty
      // or absent one filters nothing.
      if (!wanted.empty() && wanted.find(n.letter) == std::string::npos) continue;
      answer.description.push_back({std::string(1, n.letter), std::string(1, n.letter), n.description});
    }
  }
  return json_answer(200, json::encode(answer));
}

// Serves two answers on one path: the session record when the query has a "type" parameter,
// otherwise the fuller trade status. Both are derived from the same second of the day, so state
// and time agree within an answer.
https::Response trade_status(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  const brokerage::TradingTime now = brokerage::trading_time(Clock::now());
  // The running market's clock, which a fast day moves on; it stands at 10:00 until the first tick.
  const auto view = state.market().view();
  const bool market_runs = state.config().market_pinned_open || state.config().market_fast_day;
  // The time comes from the first source that applies: the market's own clock once it has ticked,
  // the fixed opening time while a pinned or fast market waits for its first tick, and the real
  // trading time otherwise.
  const std::int64_t seconds = view->tick > 0 ? view->time.seconds : market_runs ? market::OPEN_PIN : now.seconds;
  const market::Session session = market::session_at(seconds);
  const market::SessionInfo info = market::session_info(session);
  // The added "&" lets one search find the parameter at the start of the query as well as later,
  // while "subtype=" does not match. The value itself is not read, so "type=" is enough.
  if (("&" + query_of(request)).find("&type=") != std::string::npos) {
    // Packs the time into decimal digits: 34215 seconds is 9 hours, 570 % 60 = 30 minutes and 15
    // seconds, giving 90000 + 3000 + 15 = 93015. Being a number, it has no leading zero before ten
    // o'clock.
    const std::int64_t hhmmss = seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60;
    trading_rules::TradingSessionResponse answer{std::string(info.state), info.state_id, std::string(info.description),
                                                 hhmmss};  // ntime as hhmmss
    return json_answer(200, json::encode(answer));
  }
  // The date is that of the real trading time even when the seconds come from the market's clock.
  // Its text is cut as four, two and two digits, so it must be at least six characters long or
  // substr throws.
  const std::string date = brokerage::date_text(now.date);
  const std::string stamp =
      date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " + market::clock_text(seconds);
  trading_rules::TradeStatusResponse answer{"SANDBOX", "TS", stamp, stamp, "RG", "ALL", std::string(info.state),
                                            std::string(info.description), market::is_continuous(session)};
  return json_answer(200, json::encode(answer));
}

}  // namespace

// The handlers capture the state by reference and read it anew on each request, so the state must
// outlive the server.
void install_trading_rules_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  add_route(gateway, "GET", "/kp-stock-util/v1/stockinit", [&state](const https::Request& request) {
    if (!has_app_bearer(state, request)) return unauthorized();
    return https::Response::text(200, state.config().stock_init);
  });
  add_route(gateway, "GET", "/kp-equity-mi/v3/marketinfo/fraksi", [&state](const https::Request& request) {
    if (!has_app_bearer(state, request)) return unauthorized();
    return json_answer(200, fraksi_answer());
  });
  add_route(gateway, "GET", "/kp-stock-util/v1/stocknotation",
            [&state](const https::Request& request) { return stock_notation(state, request); });
  add_route(gateway, "GET", "/kp-equity-mi/v3/marketinfo/tradeStatus",
            [&state](const https::Request& request) { return trade_status(state, request); });
}

}  // namespace kovraplus::sandbox
