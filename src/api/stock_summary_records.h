// The stock-summary list's answer and the market-capitalisation answer, shared by the page's
// stock-summary commands, the market-cap command and the stream's stock-summary table. Records
// only (no Asio): the stream's pure decoders build on them too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

namespace kovraplus::api {

// One bid level of a stock-summary row.
struct Bid {
  std::int64_t price = 0;
  std::int64_t lot = 0;
  std::int64_t queue = 0;
};
BOOST_DESCRIBE_STRUCT(Bid, (), (price, lot, queue))

// One offer level; the same layout, its own name in the reader's messages.
struct Offer {
  std::int64_t price = 0;
  std::int64_t lot = 0;
  std::int64_t queue = 0;
};
BOOST_DESCRIBE_STRUCT(Offer, (), (price, lot, queue))

// One stock's day figures. "Stock" carries the board suffix (".RG") as the server sends it.
struct StockSummaryData {
  std::string source;
  std::string msgtype;
  std::string Time;
  std::string Stock;
  std::int64_t prev = 0;
  std::int64_t high = 0;
  std::int64_t open = 0;
  std::int64_t low = 0;
  std::int64_t last = 0;
  std::int64_t freq = 0;
  std::int64_t value = 0;
  std::int64_t volume = 0;
  std::vector<Bid> bid;
  std::vector<Offer> offer;
  double avg = 0;
  std::int64_t lastlotdone = 0;
  std::int64_t change = 0;
  std::optional<double> marketcap;
};
BOOST_DESCRIBE_STRUCT(StockSummaryData, (),
                      (source, msgtype, Time, Stock, prev, high, open, low, last, freq, value, volume, bid, offer,
                       avg, lastlotdone, change, marketcap))

// Status -1: the server has no rows to give.
struct StockSumaryResponse {
  std::int64_t status = 0;
  std::string message;
  std::optional<std::int64_t> length;
  std::optional<std::vector<StockSummaryData>> data;
};
BOOST_DESCRIBE_STRUCT(StockSumaryResponse, (), (status, message, length, data))

// The market-capitalisation figures of one stock.
struct MarketCap {
  std::string stock;
  double listedshares = 0;
  double tradeableshares = 0;
  double prevprice = 0;
  double marketcap = 0;
  std::string lastupdate;
};
BOOST_DESCRIBE_STRUCT(MarketCap, (), (stock, listedshares, tradeableshares, prevprice, marketcap, lastupdate))

struct MarketCapResponse {
  std::string ops;
  std::string servertime;
  std::int64_t numofstocks = 0;
  std::vector<MarketCap> data;
};
BOOST_DESCRIBE_STRUCT(MarketCapResponse, (), (ops, servertime, numofstocks, data))

}  // namespace kovraplus::api
