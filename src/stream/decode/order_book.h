// The order-book stream: the raw message with its "#"-separated level texts, the summary that the
// handlers emit, and the reader of that summary for the stock-summary table. Pure; any thread.
#pragma once

#include "common/result.h"
#include "json/attributes.h"

#include <boost/describe/class.hpp>
#include <boost/json/fwd.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovraplus::stream::decode {

struct RawOrderBookEntry {
  double price = 0;
  double lot = 0;
  double queue = 0;
  friend bool operator==(const RawOrderBookEntry&, const RawOrderBookEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(RawOrderBookEntry, (), (price, lot, queue))

struct RawIndicativePrice {
  double bestbid = 0;
  double bestoffer = 0;
  double openprice = 0;
  std::string crosstype;
  double openqty = 0;
  std::optional<double> bestbidsize;
  std::optional<double> bestoffersize;
};
BOOST_DESCRIBE_STRUCT(RawIndicativePrice, (),
                      (bestbid, bestoffer, openprice, crosstype, openqty, bestbidsize, bestoffersize))

struct RawOrderBookWsData {
  std::string source;
  std::string msgtype;
  std::string Time;
  std::string Stock;
  std::vector<std::string> bid;
  std::vector<std::string> offer;
  double tradefreq = 0;
  double open = 0;
  double change = 0;
  double close = 0;
  double last = 0;
  double tradevalue = 0;
  double tradevolumelot = 0;
  double high = 0;
  double low = 0;
  double avgprice = 0;
  double tradevalueallboard = 0;
  double tradevolumelotallboard = 0;
  double lastlotdone = 0;
  RawIndicativePrice indicativeprice;
  double ARA = 0;
  double ARB = 0;
  std::optional<double> sentinelprice;
  std::optional<std::vector<RawOrderBookEntry>> bid_ind;
  std::optional<std::vector<RawOrderBookEntry>> offer_ind;
};
BOOST_DESCRIBE_STRUCT(RawOrderBookWsData, (),
                      (source, msgtype, Time, Stock, bid, offer, tradefreq, open, change, close, last,
                       tradevalue, tradevolumelot, high, low, avgprice, tradevalueallboard,
                       tradevolumelotallboard, lastlotdone, indicativeprice, ARA, ARB, sentinelprice,
                       bid_ind, offer_ind))

struct OrderBookEntry {
  std::string messageType;
  std::string orderType;
  double quantity = 0;
  std::optional<double> lotChange;
  double price = 0;
  double queue = 0;
  double volumePct = 0;
};
BOOST_DESCRIBE_STRUCT(OrderBookEntry, (),
                      (messageType, orderType, quantity, lotChange, price, queue, volumePct))
KOVRAPLUS_JSON_OMIT_ABSENT(OrderBookEntry)

struct OrderBookIndicative {
  double price = 0;
  double lot = 0;
  double queue = 0;
};
BOOST_DESCRIBE_STRUCT(OrderBookIndicative, (), (price, lot, queue))

// The order-book summary, shared with the REST order-book snapshot.
struct OrderBookSummary {
  std::string boardCode;
  std::string secCode;
  double bestBidQuantity = 0;
  double bestBidPrice = 0;
  double totalBidQuantity = 0;
  double bestOfferQuantity = 0;
  double bestOfferPrice = 0;
  double totalOfferQuantity = 0;
  double last = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double open = 0;
  double change = 0;
  std::optional<std::vector<OrderBookEntry>> buyOrderBook;
  std::optional<std::vector<OrderBookEntry>> sellOrderBook;
  double changePct = 0;
  double tradeValue = 0;
  double tradeFreq = 0;
  double avgPrice = 0;
  double tradeVolumeLot = 0;
  double iep = 0;
  double iev = 0;
  double ara = 0;
  double arb = 0;
  std::optional<std::vector<OrderBookIndicative>> buyIndicativeOB;
  std::optional<std::vector<OrderBookIndicative>> sellIndicativeOB;
};
BOOST_DESCRIBE_STRUCT(OrderBookSummary, (),
                      (boardCode, secCode, bestBidQuantity, bestBidPrice, totalBidQuantity,
                       bestOfferQuantity, bestOfferPrice, totalOfferQuantity, last, high, low, close, open,
                       change, buyOrderBook, sellOrderBook, changePct, tradeValue, tradeFreq, avgPrice,
                       tradeVolumeLot, iep, iev, ara, arb, buyIndicativeOB, sellIndicativeOB))
KOVRAPLUS_JSON_OMIT_ABSENT(OrderBookSummary)

// The streamed summary: the summary fields flat, then the market capitalisation and the build time.
struct OrderBookData : OrderBookSummary {
  std::optional<double> marketcap;
  double time = 0;
};
BOOST_DESCRIBE_STRUCT(OrderBookData, (OrderBookSummary), (marketcap, time))
KOVRAPLUS_JSON_OMIT_ABSENT(OrderBookData)

// Why a list of level texts did not decode: a wrong piece count (expected 3, found n), or a piece that
// is not a number (`field` "changes", "lot" or "queue", with the number reader's reason).
struct OrderBookLevelError {
  std::string message;
  std::size_t expected = 0;
  std::size_t found = 0;
  std::string field;
  std::string reason;
};

// Each text is "delta#lot#queue"; price = delta + base. Absent or empty gives an empty list; the first
// bad text fails the whole list.
Result<std::vector<RawOrderBookEntry>, OrderBookLevelError> decode_order_book_levels(
    const std::optional<std::vector<std::string>>& texts, double base_price);

// The summary of one decoded message; `time_ms` is the build time in whole milliseconds since 1970.
OrderBookData order_book_summary(const RawOrderBookWsData& raw, double time_ms);

// The message handlers of the order-book subjects (".rg" and ".tn" alike) and of the all-board
// order-book subjects: the summary as a JSON object, or the payload itself as a JSON string when it
// does not decode. They read the system clock and nothing else.
boost::json::value orderbook_handler(std::string_view payload);
boost::json::value orderbook_expand_handler(std::string_view payload);

// Reads a summary object back (the stock-summary table merges it). Non-objects are refused.
Result<OrderBookData> read_order_book_data(const boost::json::value& value);

}  // namespace kovraplus::stream::decode
