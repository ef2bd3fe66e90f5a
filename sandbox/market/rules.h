// The exchange's price rules the simulated market keeps to: the price fraction bands (the price step
// of each price range, also served as the fraction table) and the auto-rejection limits around the
// previous close. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovraplus::sandbox::market {

struct FractionBand {
  std::string group;
  std::int64_t minPrice = 0;
  std::int64_t maxPrice = 0;
  std::int64_t fraction = 0;
  std::int64_t maxChange = 0;  // the auto-rejection limit of the band, in percent of the previous close
};

// The bands of the regular board, lowest prices first; together they cover 1 .. PRICE_CEILING.
const std::vector<FractionBand>& fraction_bands();

inline constexpr std::int64_t PRICE_CEILING = 999'999'999;
// Lowest price of a regular stock, and of a stock in full call auction.
inline constexpr std::int64_t REGULAR_FLOOR = 50;
inline constexpr std::int64_t CALL_AUCTION_FLOOR = 1;
inline constexpr std::int64_t CALL_AUCTION_LIMIT_PCT = 10;

// The price step that holds at `price` (a price below the first band takes the first band's).
std::int64_t tick_size(std::int64_t price);
// The nearest valid prices at or below / at or above `price`.
std::int64_t floor_to_tick(std::int64_t price);
std::int64_t ceil_to_tick(std::int64_t price);
// One valid step up or down from a valid price.
std::int64_t tick_up(std::int64_t price);
std::int64_t tick_down(std::int64_t price);

struct PriceLimits {
  std::int64_t ara = 0;  // upper auto-rejection price
  std::int64_t arb = 0;  // lower auto-rejection price
};

// The limits around the previous close: the band's percentage (CALL_AUCTION_LIMIT_PCT in full call
// auction), the upper one rounded down and the lower one up to valid prices, never below the floor.
PriceLimits auto_rejection_limits(std::int64_t prev, bool call_auction);

}  // namespace kovraplus::sandbox::market
