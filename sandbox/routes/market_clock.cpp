// The market's fast day, moved on by a flow that wants to see the day's later sessions (kovraplus_sandbox
// --fast-day): POST /sandbox/market-clock {"from": "HH:MM:SS" (optional), "pace": seconds a tick} sets
// where it stands and how fast it goes from there, and answers the time and session it stands in.
// The sandbox's own tool, not one of the broker's routes.
#include <boost/describe/class.hpp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "json/json.h"
#include "market/session_clock.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

struct MarketClockBody {
  std::optional<std::string> from;
  std::int64_t pace = 0;
};
BOOST_DESCRIBE_STRUCT(MarketClockBody, (), (from, pace))

struct MarketClockAnswer {
  std::string time;
  std::string session;
};
BOOST_DESCRIBE_STRUCT(MarketClockAnswer, (), (time, session))

// "HH:MM:SS" as seconds of the day; nothing for any other text.
std::optional<std::int64_t> seconds_of(const std::string& text) {
  int h = 0, m = 0, s = 0;
  char end = 0;
  if (text.size() != 8 || std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &end) != 3) return std::nullopt;
  if (h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) return std::nullopt;
  return h * 3600 + m * 60 + s;
}

https::Response move_market_clock(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  if (!state.config().market_fast_day) return refused(409, "the market's clock is pinned: start the sandbox with --market and --fast-day");
  auto body = json::decode<MarketClockBody>(request.body);
  if (!body) return refused(400, "not a market clock body: " + body.error().message);
  std::optional<std::int64_t> from;
  if (body->from) {
    from = seconds_of(*body->from);
    if (!from) return refused(400, "from: not a time HH:MM:SS: " + *body->from);
  }
  if (auto moved = state.fast_day().move_on(from, body->pace); !moved) return refused(400, moved.error().message);
  const std::int64_t now = state.fast_day().now().seconds;
  const MarketClockAnswer answer{market::clock_text(now), std::string(market::session_info(market::session_at(now)).state)};
  return json_answer(200, json::encode(answer));
}

}  // namespace

void install_market_clock_routes(const RouteSetup& setup) {
  const SandboxState& state = setup.state;
  add_route(setup.server, "POST", "/sandbox/market-clock",
            [&state](const https::Request& r) { return move_market_clock(state, r); });
}

}  // namespace kovraplus::sandbox
