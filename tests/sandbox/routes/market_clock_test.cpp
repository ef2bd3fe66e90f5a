// The fast day's clock route: refused without the program's bearer or on a pinned market; on a
// fast day it moves the clock forward only, and refuses a body it cannot read.
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

constexpr const char* MARKET_CLOCK = "/sandbox/market-clock";

// Starts a gateway of its own, as the fixture's market is pinned. The fast day is switched on in
// the settings before they are moved into start(). A failed start throws, since a function that
// returns a value cannot use ASSERT; the caller owns the gateway it gets.
std::unique_ptr<Gateway> start_fast_day_broker() {
  GatewaySettings settings;
  settings.certificate_chain_pem = test_chain().server_chain_pem();
  settings.private_key_pem = test_chain().leaf_key_pem;
  settings.config = built_in_config(context::built_in_deployment());
  settings.config.market_fast_day = true;
  auto broker = Gateway::start(std::move(settings));
  if (!broker) throw std::runtime_error(broker.error().message);
  return std::move(*broker);
}

TEST_F(SandboxRoutes, MarketClockIsRefusedWithoutTheBearerAndOnAPinnedMarket) {
  EXPECT_EQ(send("POST", MARKET_CLOCK, {"content-type: application/json"}, R"({"pace":10})").status, 401);
  // The same body with a valid bearer gets past the 401, so the 409 comes from the pinned market
  // alone.
  const HttpsReply pinned = send("POST", MARKET_CLOCK, {bearer(app_token()), "content-type: application/json"}, R"({"pace":10})");
  EXPECT_EQ(pinned.status, 409) << pinned.body;
}

TEST(SandboxMarketClock, AFastDayMovesForwardOnlyAndRefusesWhatItCannotRead) {
  auto broker = start_fast_day_broker();
  const SandboxState& state = broker->state();
  const std::vector<std::string> headers = {
      "authorization: Bearer " + state.issue_app_token(state.config().clients.front(), Clock::now()),
      "content-type: application/json"};
  const auto move = [&](const std::string& body) {
    return test::https_fetch(HttpsRequest{.method = "POST",
                                          .url = broker->base() + MARKET_CLOCK,
                                          .roots_pem = test_chain().bundle_pem(),
                                          .headers = headers,
                                          .body = body});
  };

  const HttpsReply moved = move(R"({"from":"11:59:00","pace":15})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.body, R"({"time":"11:59:00","session":"OPEN_SESSION_1"})");
  // Reading next() also advances the clock by the pace: 11:59:00 plus 15 seconds is 43155. The
  // checks below start from that time.
  EXPECT_EQ(state.fast_day().next().seconds, 11 * 3600 + 59 * 60 + 15);

  struct Case {
    const char* body;
    const char* why;
  };
  // The first case is well formed and fails only because 10:30:00 lies behind the clock's
  // 11:59:15.
  for (const Case& c : {Case{R"({"from":"10:30:00","pace":15})", "before the clock's time"},
                        Case{R"({"from":"25:00:00","pace":15})", "no time of day"},
                        Case{R"({"from":"11:59","pace":15})", "not HH:MM:SS"},
                        Case{R"({"from":"16:20:00","pace":15})", "past the day"},
                        Case{R"({"pace":-1})", "a negative pace"},
                        Case{R"({"pace":"fast"})", "a pace that is no number"},
                        Case{"not json", "no JSON"}}) {
    const HttpsReply refused = move(c.body);
    EXPECT_EQ(refused.status, 400) << c.why << ": " << refused.body;
  }
  // Read with now(), which does not advance the clock, so the 15 seconds are those of the earlier
  // next().
  EXPECT_EQ(state.fast_day().now().seconds, 11 * 3600 + 59 * 60 + 15) << "a refused move leaves the clock";

  // A pace of 0 is accepted, unlike a negative one, and stops the clock: next() gives 43155 again.
  // Without "from" the time stays where it was.
  const HttpsReply stands = move(R"({"pace":0})");
  ASSERT_EQ(stands.status, 200) << stands.body;
  EXPECT_EQ(state.fast_day().next().seconds, 11 * 3600 + 59 * 60 + 15);
}

}  // namespace
