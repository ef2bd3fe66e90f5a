/*
 * Looks a price up in one static band table and derives the rest from the row found: the step, the
 * rounding to it and the day's limits. The search goes by upper bounds alone, so the rows must
 * stay in ascending order.
 */
#include "market/rules.h"

#include <algorithm>

namespace kovraplus::sandbox::market {

const std::vector<FractionBand>& fraction_bands() {
  static const std::vector<FractionBand> bands = {
      {"regular", 1, 199, 1, 35},
      {"regular", 200, 499, 2, 25},
      {"regular", 500, 1999, 5, 25},
      {"regular", 2000, 4999, 10, 25},
      {"regular", 5000, PRICE_CEILING, 25, 20},
  };
  return bands;
}

namespace {

const FractionBand& band_of(std::int64_t price) {
  const auto& bands = fraction_bands();
  for (const auto& band : bands) {
    if (price <= band.maxPrice) return band;
  }
  // Only a price above PRICE_CEILING gets here; it takes the last band.
  return bands.back();
}

}  // namespace

std::int64_t tick_size(std::int64_t price) { return band_of(price).fraction; }

std::int64_t floor_to_tick(std::int64_t price) {
  const std::int64_t f = tick_size(price);
  return std::max<std::int64_t>(price / f * f, 1);
}

std::int64_t ceil_to_tick(std::int64_t price) {
  // Band bounds are multiples of the next band's step, so rounding up never leaves the grid.
  const std::int64_t f = tick_size(price);
  return (price + f - 1) / f * f;
}

std::int64_t tick_up(std::int64_t price) { return std::min(price + tick_size(price), PRICE_CEILING); }

// From 200 this gives 199; the step at 200 itself is 2 and would skip to 198.
std::int64_t tick_down(std::int64_t price) {
  // The step below a band's lowest price is the lower band's.
  return std::max<std::int64_t>(price - tick_size(price - 1), 1);
}

PriceLimits auto_rejection_limits(std::int64_t prev, bool call_auction) {
  const std::int64_t pct = call_auction ? CALL_AUCTION_LIMIT_PCT : band_of(prev).maxChange;
  const std::int64_t floor = call_auction ? CALL_AUCTION_FLOOR : REGULAR_FLOOR;
  // For a close of 1990 the room is 497: 2487 goes down to 2480 (step 10) and 1493 up to 1495
  // (step 5).
  const std::int64_t room = prev * pct / 100;
  PriceLimits limits;
  limits.ara = std::max(floor_to_tick(prev + room), prev);
  // The outer min keeps arb at the close when that is itself below the floor.
  limits.arb = std::min(std::max(ceil_to_tick(prev - room), floor), prev);
  return limits;
}

}  // namespace kovraplus::sandbox::market
