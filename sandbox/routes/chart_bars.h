// The made-up price bars of a stock or index around the running market's day: the index routes'
// chart answers and the chart site's pages draw the same ones, so a chart agrees with the quote.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "market/snapshot.h"

namespace kovraplus::sandbox {

struct ChartBar {
  std::int64_t time = 0;  // Unix seconds of the bar's start; a daily bar at its date's midnight (UTC)
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
};

// The latest bars (1000 at most) from `from` to `to` at `resolution` ("1", "5", "60", "1H", "1D",
// "D"), today's ending at the last price; nothing for a resolution it does not know, no bars when
// the symbol has not traded or nothing stands in the range.
std::optional<std::vector<ChartBar>> chart_bars(const market::MarketView& view, std::string_view symbol,
                                                std::string_view resolution, std::int64_t from, std::int64_t to);

}  // namespace kovraplus::sandbox
