// The simulated market over whole trading days: the session schedule, prices on the grid and
// inside the limits, suspended stocks, the day roll, the indices, and one seed giving one market.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>

#include "market/feed.h"
#include "market/simulator.h"

namespace {

using namespace kovraplus::sandbox::market;

// Counts seconds from midnight, so at(9, 30) is 34200; odd seconds are added at the call.
constexpr std::int64_t at(int h, int m) { return h * 3600 + m * 60; }

TEST(MarketSessions, ScheduleOfTheDay) {
  struct Case {
    std::int64_t seconds;
    const char* state;
  };
  // Most rows sit on the first second of a session, since a start time belongs to the session it
  // opens: 8:44:59 is still CLOSED and 8:45:00 is PRE_OPENING.
  const Case cases[] = {
      {0, "CLOSED"},
      {at(8, 44) + 59, "CLOSED"},
      {at(8, 45), "PRE_OPENING"},
      {at(8, 55), "PRE_OPEN_NO_CANCEL"},
      {at(8, 58), "PRE_OPEN_MATCHING"},
      {at(9, 0), "OPEN_SESSION_1"},
      {at(11, 59) + 59, "OPEN_SESSION_1"},
      {at(12, 0), "BREAK"},
      {at(13, 30), "OPEN_SESSION_2"},
      {at(15, 50), "PRE_CLOSING"},
      {at(15, 57), "PRE_CLOSE_NO_CANCEL"},
      {at(15, 59), "PRE_CLOSE_MATCHING"},
      {at(16, 1), "POST_TRADING"},
      {at(16, 15), "CLOSED"},
      {at(23, 59), "CLOSED"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_info(session_at(c.seconds)).state, c.state) << clock_text(c.seconds);
  }
  EXPECT_EQ(hhmmss(at(9, 30) + 5), 93005);
  EXPECT_EQ(trade_time_text(at(9, 3) + 7), "090307");
  EXPECT_FALSE(parse_clock_mode("Open"));
  EXPECT_EQ(SessionClock(ClockMode::Open).now(), (MarketTime{0, at(10, 0)}));

  // The fast clock runs a minute a second and skips the night: 460 s make a day.
  const auto now = std::chrono::system_clock::now();
  // The second argument is when the clock started. Twenty real seconds are twenty market minutes,
  // and landing on 9:00 means the day begins at 8:40. The tolerance of 60 allows one real second
  // to pass between taking `now` and reading the clock.
  const MarketTime first = SessionClock(ClockMode::Fast, now - std::chrono::seconds(20)).now();
  EXPECT_EQ(first.day, 0);
  EXPECT_NEAR(static_cast<double>(first.seconds), static_cast<double>(at(9, 0)), 60);
  // 470 s is one day of 460 s plus 10 s, so ten market minutes after 8:40 on day 1.
  const MarketTime second = SessionClock(ClockMode::Fast, now - std::chrono::seconds(470)).now();
  EXPECT_EQ(second.day, 1);
  EXPECT_NEAR(static_cast<double>(second.seconds), static_cast<double>(at(8, 50)), 60);
}

// A fast day stands at 10:00 until moved on, then steps its pace each tick, only forward, and
// stops at the close.
TEST(MarketClock, FastDayMovesOnWhenAskedAndStopsAtTheClose) {
  auto day = std::make_shared<FastDay>();
  SessionClock clock(day);
  EXPECT_EQ(clock.now(), (MarketTime{0, at(10, 0)}));
  EXPECT_EQ(clock.now(), (MarketTime{0, at(10, 0)}));

  ASSERT_TRUE(day->move_on(at(11, 59), 30));
  // Each clock.now() after move_on is a tick that steps first and then answers: 11:59:30, then
  // 12:00:00. The call inside the Break check steps once more, which is why 12:00:30 is expected
  // further down. day->now() reads the time without stepping.
  EXPECT_EQ(clock.now().seconds, at(11, 59) + 30);
  EXPECT_EQ(clock.now().seconds, at(12, 0));
  EXPECT_EQ(session_at(clock.now().seconds), Session::Break);

  struct Refused {
    std::optional<std::int64_t> from;
    std::int64_t pace;
  };
  // In turn: a start behind the clock's 12:00:30, a pace below and one above the accepted range,
  // and a start after the 16:15 close. No `from` means going on from where the clock stands.
  for (const Refused& r : {Refused{at(9, 0), 30}, Refused{std::nullopt, -1}, Refused{std::nullopt, 3601}, Refused{at(17, 0), 30}}) {
    EXPECT_FALSE(day->move_on(r.from, r.pace)) << (r.from ? clock_text(*r.from) : "here") << " at " << r.pace;
  }
  EXPECT_EQ(day->now().seconds, at(12, 0) + 30);  // a refused move leaves the clock where it stood

  // A full step from 16:14 would reach 16:24; the clock is held at 16:15 instead, and further
  // ticks keep it there.
  ASSERT_TRUE(day->move_on(at(16, 14), 600));
  EXPECT_EQ(clock.now().seconds, at(16, 15));
  EXPECT_EQ(clock.now().seconds, at(16, 15));
  EXPECT_EQ(session_at(day->now().seconds), Session::Closed);
}

TEST(MarketListings, StockListAndSuspensions) {
  const auto& listings = built_in_listings();
  ASSERT_GE(listings.size(), 30u);
  std::set<std::string> suspended;
  for (const auto& l : listings) {
    if (l.suspended) suspended.insert(l.code);
  }
  EXPECT_EQ(suspended, (std::set<std::string>{"SRIL", "WSKT"}));

  // The line with too few fields is dropped without an error, so two lines give one listing. 1003
  // lies in the band with a step of 5 and becomes 1005.
  auto parsed = parse_listings("AAAA|RG|A|0|N|N|Energy|x|1003|100|N|1|1|1||X|0|X\nshort|line\n", "AAAA-TN\n");
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ(parsed->front().reference_price, 1005);  // put on the grid
  EXPECT_EQ(parsed->front().notation, "X");
  EXPECT_FALSE(parsed->front().suspended);  // only "-RG" lines name suspended stocks

  // A line with all its fields but an unreadable price fails the whole list, and the message names
  // the stock and the text found.
  auto bad = parse_listings("BBBB|RG|B|0|N|N|Energy|x|abc|100|N|1|1|1|||0|", "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "stock list: BBBB: reference price is not a positive number: abc");
}

// Steps a market through a whole day, one tick every `every` seconds, and checks every tick.
TEST(MarketSimulator, WholeDayKeepsTheRules) {
  Market market(built_in_listings());
  Rng rng(11);
  std::set<std::string> states;
  int half_day = 0;
  std::uint64_t trades = 0;
  // The shortest sessions, such as 8:58 to 9:00, last two minutes, so a step of 30 s lands in
  // every one of them. A step longer than that could miss a state and break the count of 11 below.
  for (std::int64_t t = at(8, 30); t < at(16, 30); t += 30) {
    const Tick tick = market.step({0, t}, rng);
    states.insert(std::string(session_info(tick.session).state));
    half_day += tick.half_day_recap ? 1 : 0;
    trades += tick.trades.size();
    if (!is_continuous(tick.session)) {
      EXPECT_TRUE(tick.trades.empty()) << clock_text(t);
    }
    for (const Trade& trade : tick.trades) {
      EXPECT_FALSE(market.stocks()[trade.stock].listing.suspended);
      // The stocks are read after the step, so the trade is compared with the last price as this
      // tick left it.
      if (tick.session == Session::PostTrading) {
        EXPECT_EQ(trade.price, market.stocks()[trade.stock].last);
      }
    }
    for (const Stock& s : market.stocks()) {
      SCOPED_TRACE(s.listing.code + " at " + clock_text(t));
      EXPECT_EQ(floor_to_tick(s.last), s.last);
      EXPECT_LE(s.last, s.limits.ara);
      EXPECT_GE(s.last, s.limits.arb);
      for (const Level& l : s.bids) EXPECT_TRUE(l.price <= s.last && l.price >= s.limits.arb && floor_to_tick(l.price) == l.price);
      for (const Level& l : s.offers) EXPECT_TRUE(l.price >= s.last && l.price <= s.limits.ara && floor_to_tick(l.price) == l.price);
      // Both sides keep their best price first. A bid or an offer may equal the last price, but
      // never both at once, or the book would be locked. front() needs an element, so a one-sided
      // book is left out.
      if (!s.bids.empty() && !s.offers.empty()) {
        EXPECT_LT(s.bids.front().price, s.offers.front().price);
      }
      if (s.listing.suspended) {
        EXPECT_EQ(s.freq, 0);
      }
      if (!is_call_auction(tick.session)) {
        EXPECT_TRUE(s.bid_ind.empty());
      }
    }
  }
  EXPECT_EQ(states.size(), 11u);
  EXPECT_EQ(half_day, 1);
  EXPECT_GT(trades, 1000u);
  EXPECT_NE(market.composite().last, market.composite().prev);
  const MarketTotals& totals = market.totals();
  // Each stock falls in exactly one of the four groups, so their sum is the number of stocks.
  EXPECT_EQ(totals.advancing + totals.declining + totals.unchanged + totals.untraded,
            static_cast<std::int64_t>(market.stocks().size()));
  EXPECT_GE(totals.untraded, 2);  // the suspended ones
}

TEST(MarketSimulator, NewDayTakesTheCloseAsPrevious) {
  Market market(built_in_listings());
  Rng rng(5);
  for (int i = 0; i < 200; ++i) market.step({0, at(10, 0)}, rng);
  // A copy, because the step into day 1 changes the stock in the market itself; a reference would
  // show the new day's values on both sides of the comparisons.
  const Stock before = *market.find("BBCA");
  const double composite = market.composite().last;
  // The higher day number brings the roll. 8:00 is before the pre-opening, so no trade or order
  // has yet touched the fresh counters and books.
  market.step({1, at(8, 0)}, rng);
  const Stock& after = *market.find("BBCA");
  EXPECT_EQ(after.prev, before.last);
  EXPECT_EQ(after.freq, 0);
  EXPECT_EQ(after.open, 0);
  EXPECT_EQ(after.limits.ara, auto_rejection_limits(before.last, false).ara);
  EXPECT_TRUE(after.bids.empty() && after.offers.empty());
  EXPECT_DOUBLE_EQ(market.composite().prev, composite);
}

TEST(MarketSimulator, OneSeedOneMarket) {
  // Market and generator are built anew in each run, so the seed is the only thing that differs.
  // Subjects and payloads are compared in order; the run with seed 4 rules out output that ignores
  // the seed.
  auto run = [](std::uint64_t seed) {
    Market market(built_in_listings());
    Rng rng(seed);
    std::vector<std::string> payloads;
    for (int i = 0; i < 50; ++i) {
      for (auto& m : tick_messages(market, market.step({0, at(10, 0)}, rng))) payloads.push_back(m.subject + " " + m.payload);
    }
    return payloads;
  };
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
}

}  // namespace
