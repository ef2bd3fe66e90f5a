// The price grid and the auto-rejection limits, at and around the band edges.
#include <gtest/gtest.h>

#include "market/rules.h"

namespace {

using namespace kovraplus::sandbox::market;

TEST(MarketRules, StepsStayOnTheGridAcrossBandEdges) {
  struct Case {
    std::int64_t price, tick, floor, ceil, up, down;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 2, 1},
      {199, 1, 199, 199, 200, 198},
      {200, 2, 200, 200, 202, 199},
      {201, 2, 200, 202, 203, 199},  // off the grid: rounded, not stepped
      {499, 2, 498, 500, 501, 497},
      {500, 5, 500, 500, 505, 498},
      {1998, 5, 1995, 2000, 2003, 1993},
      {2000, 10, 2000, 2000, 2010, 1995},
      {4990, 10, 4990, 4990, 5000, 4980},
      {5000, 25, 5000, 5000, 5025, 4990},
      {9880, 25, 9875, 9900, 9905, 9855},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    EXPECT_EQ(tick_size(c.price), c.tick);
    EXPECT_EQ(floor_to_tick(c.price), c.floor);
    EXPECT_EQ(ceil_to_tick(c.price), c.ceil);
    if (floor_to_tick(c.price) == c.price) {
      EXPECT_EQ(tick_up(c.price), c.up);
      EXPECT_EQ(tick_down(c.price), c.down);
    }
  }
}

TEST(MarketRules, LimitsFollowTheBandOfThePreviousClose) {
  struct Case {
    std::int64_t prev;
    bool call_auction;
    std::int64_t ara, arb;
  };
  const Case cases[] = {
      {9875, false, 11850, 7900},  // 20%
      {4990, false, 6225, 3750},   // 25%, the upper limit in the next band, rounded down to its step
      {2000, false, 2500, 1500},
      {150, false, 202, 98},       // 35%, the upper limit rounded down to the step of its band
      {70, false, 94, 50},         // never below the regular floor
      {50, false, 67, 50},
      {1500, true, 1650, 1350},    // full call auction: 10%
      {5, true, 5, 5},             // too small to move: the limits hold the price
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prev);
    const PriceLimits limits = auto_rejection_limits(c.prev, c.call_auction);
    EXPECT_EQ(limits.ara, c.ara);
    EXPECT_EQ(limits.arb, c.arb);
  }
}

}  // namespace
