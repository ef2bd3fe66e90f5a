// The latest price of one stock as the market-information service sends it inside its answers
// (the order book's, the latest-price list's); the quotes and the priced positions both read it.
#pragma once

#include <string>

#include <boost/describe/class.hpp>

namespace kovraplus::api {

struct WatchlistLatestPriceApiResponse {
  std::string boardCode;
  std::string secCode;
  double last = 0;
  double change = 0;
  double changePct = 0;
  double prev = 0;
};
BOOST_DESCRIBE_STRUCT(WatchlistLatestPriceApiResponse, (), (boardCode, secCode, last, change, changePct, prev))

}  // namespace kovraplus::api
