// The answer records of the quotes, with their wire names, and the trade book by price that the
// feature builds itself from the server's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/latest_price_records.h"
#include "command/answer.h"
#include "json/attributes.h"

namespace kovraplus::quotes {

// ---- latest prices and the order book ----

using api::WatchlistLatestPriceApiResponse;

struct OrderBookIndicative {
  std::int64_t price = 0;
  std::int64_t lot = 0;
  std::int64_t queue = 0;
};
BOOST_DESCRIBE_STRUCT(OrderBookIndicative, (), (price, lot, queue))

struct OrderBookSummary {
  std::string boardCode;
  std::string secCode;
  std::int64_t bestBidQuantity = 0;
  double bestBidPrice = 0;
  std::int64_t totalBidQuantity = 0;
  std::int64_t bestOfferQuantity = 0;
  double bestOfferPrice = 0;
  std::int64_t totalOfferQuantity = 0;
  double last = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double open = 0;
  double change = 0;
  boost::json::value buyOrderBook;  // the levels, carried unread
  boost::json::value sellOrderBook;
  double changePct = 0;
  double tradeValue = 0;
  double tradeFreq = 0;
  double avgPrice = 0;
  double tradeVolumeLot = 0;
  std::int64_t iep = 0;
  double iev = 0;
  std::optional<double> arb;
  std::optional<double> ara;
  std::optional<std::vector<OrderBookIndicative>> buyIndicativeOB;
  std::optional<std::vector<OrderBookIndicative>> sellIndicativeOB;
};
BOOST_DESCRIBE_STRUCT(OrderBookSummary, (),
                      (boardCode, secCode, bestBidQuantity, bestBidPrice, totalBidQuantity, bestOfferQuantity,
                       bestOfferPrice, totalOfferQuantity, last, high, low, close, open, change, buyOrderBook,
                       sellOrderBook, changePct, tradeValue, tradeFreq, avgPrice, tradeVolumeLot, iep, iev, arb,
                       ara, buyIndicativeOB, sellIndicativeOB))

// An element of the latest-price answer: the trade summary is required (null allowed).
struct WatchlistCurMsgInfoResponse {
  boost::json::value tradeSummary;
  std::optional<OrderBookSummary> obSummary;
  std::optional<boost::json::value> inSummary;
  std::string dataType;
  std::optional<WatchlistLatestPriceApiResponse> latestPrice;
};
BOOST_DESCRIBE_STRUCT(WatchlistCurMsgInfoResponse, (), (tradeSummary, obSummary, inSummary, dataType, latestPrice))

// An element of the order-book answer: the same members in another order, the trade summary optional.
struct CurMsgInfo {
  std::string dataType;
  std::optional<WatchlistLatestPriceApiResponse> latestPrice;
  std::optional<boost::json::value> tradeSummary;
  std::optional<OrderBookSummary> obSummary;
  std::optional<boost::json::value> inSummary;
};
BOOST_DESCRIBE_STRUCT(CurMsgInfo, (), (dataType, latestPrice, tradeSummary, obSummary, inSummary))

template <class Element>
struct MarketInfoEnvelope {
  std::int64_t status = 0;
  std::string remarks;
  double sendingTime = 0;
  std::optional<std::vector<Element>> curMsgInfo;

  BOOST_DESCRIBE_CLASS(MarketInfoEnvelope, (), (status, remarks, sendingTime, curMsgInfo), (), ())
};

// Records of their own names, which the reader's texts name ("expected struct OrderBookResponse").
struct LatestStockPriceResponse : MarketInfoEnvelope<WatchlistCurMsgInfoResponse> {};
BOOST_DESCRIBE_STRUCT(LatestStockPriceResponse, (MarketInfoEnvelope<WatchlistCurMsgInfoResponse>), ())

struct OrderBookResponse : MarketInfoEnvelope<CurMsgInfo> {};
BOOST_DESCRIBE_STRUCT(OrderBookResponse, (MarketInfoEnvelope<CurMsgInfo>), ())

// ---- the live-trade snapshot ----

struct LiveTradeResponse {
  std::int64_t status = 0;
  boost::json::value remarks;                        // required, null allowed
  std::string msg;
  std::optional<boost::json::value> latestTradeDetail;  // the trade rows, carried unread
};
BOOST_DESCRIBE_STRUCT(LiveTradeResponse, (), (status, remarks, msg, latestTradeDetail))

// ---- mini prices: every member may be missing and takes its default ----

struct MiniPriceNode {
  std::string time;
  std::string chl;
};
BOOST_DESCRIBE_STRUCT(MiniPriceNode, (), (time, chl))
KOVRAPLUS_JSON_DEFAULTS(MiniPriceNode)

struct MiniPriceStockData {
  std::string stock;
  double stnl = 0;
  std::string pohl;
  std::string timeupdate;
  std::vector<MiniPriceNode> node;
};
BOOST_DESCRIBE_STRUCT(MiniPriceStockData, (), (stock, stnl, pohl, timeupdate, node))
KOVRAPLUS_JSON_DEFAULTS(MiniPriceStockData)

struct MiniPriceResponse {
  std::string msgtype;
  std::string lastupdate;
  std::string requeststock;
  std::vector<MiniPriceStockData> data;
};
BOOST_DESCRIBE_STRUCT(MiniPriceResponse, (), (msgtype, lastupdate, requeststock, data))
KOVRAPLUS_JSON_DEFAULTS(MiniPriceResponse)

// ---- the trade book by time (every member required) and its chart (every member defaulted) ----

struct MetaTime {
  std::string stockCode;
  std::string tradeDate;
  std::string interval;
};
BOOST_DESCRIBE_STRUCT(MetaTime, (), (stockCode, tradeDate, interval))

struct SummaryTime {
  std::int64_t totalBuyLot = 0;
  std::int64_t totalSellLot = 0;
  double avgBuyPercentage = 0;
  double avgSellPercentage = 0;
  std::int64_t totalPreLot = 0;
  std::int64_t totalPreFreq = 0;
  std::int64_t totalPostLot = 0;
  std::int64_t totalPostFreq = 0;
};
BOOST_DESCRIBE_STRUCT(SummaryTime, (),
                      (totalBuyLot, totalSellLot, avgBuyPercentage, avgSellPercentage, totalPreLot, totalPreFreq,
                       totalPostLot, totalPostFreq))

struct HistoryTime {
  std::string time;
  std::int64_t buyLot = 0;
  std::int64_t sellLot = 0;
  double buyPercentage = 0;
  double sellPercentage = 0;
  std::int64_t preLot = 0;
  std::int64_t preFreq = 0;
  std::int64_t postLot = 0;
  std::int64_t postFreq = 0;
};
BOOST_DESCRIBE_STRUCT(HistoryTime, (),
                      (time, buyLot, sellLot, buyPercentage, sellPercentage, preLot, preFreq, postLot, postFreq))

struct TradeBookTimeResponse {
  MetaTime meta;
  SummaryTime summary;
  std::vector<HistoryTime> histories;
};
BOOST_DESCRIBE_STRUCT(TradeBookTimeResponse, (), (meta, summary, histories))

struct MetaChart {
  std::string stockCode;
  std::string interval;
};
BOOST_DESCRIBE_STRUCT(MetaChart, (), (stockCode, interval))
KOVRAPLUS_JSON_DEFAULTS(MetaChart)

struct HistoryChart {
  std::string time;
  std::int64_t buyLot = 0;
  std::int64_t sellLot = 0;
  std::int64_t preLot = 0;
  std::int64_t postLot = 0;
};
BOOST_DESCRIBE_STRUCT(HistoryChart, (), (time, buyLot, sellLot, preLot, postLot))
KOVRAPLUS_JSON_DEFAULTS(HistoryChart)

struct TradeBookChartResponse {
  MetaChart meta;
  std::vector<HistoryChart> histories;
};
BOOST_DESCRIBE_STRUCT(TradeBookChartResponse, (), (meta, histories))
KOVRAPLUS_JSON_DEFAULTS(TradeBookChartResponse)

// ---- the trade book by price, built from the server's text ----

struct HistoryPrice {
  std::int64_t price = 0;
  std::int64_t totalLot = 0;
  std::int64_t totalFreq = 0;
  std::int64_t buyLot = 0;
  std::int64_t sellLot = 0;
  std::int64_t buyFreq = 0;
  std::int64_t sellFreq = 0;
  std::int64_t preLot = 0;
  std::int64_t preFreq = 0;
  std::int64_t postLot = 0;
  std::int64_t postFreq = 0;
};
BOOST_DESCRIBE_STRUCT(HistoryPrice, (),
                      (price, totalLot, totalFreq, buyLot, sellLot, buyFreq, sellFreq, preLot, preFreq, postLot,
                       postFreq))

struct SummaryPrice {
  std::int64_t totalLot = 0;
  std::int64_t totalFreq = 0;
  std::int64_t totalBuyLot = 0;
  std::int64_t totalSellLot = 0;
  std::int64_t totalBuyFreq = 0;
  std::int64_t totalSellFreq = 0;
  std::int64_t totalPreLot = 0;
  std::int64_t totalPreFreq = 0;
  std::int64_t totalPostLot = 0;
  std::int64_t totalPostFreq = 0;
};
BOOST_DESCRIBE_STRUCT(SummaryPrice, (),
                      (totalLot, totalFreq, totalBuyLot, totalSellLot, totalBuyFreq, totalSellFreq, totalPreLot,
                       totalPreFreq, totalPostLot, totalPostFreq))

struct TradeBookPriceResponse {
  std::vector<HistoryPrice> histories;  // highest price first
  SummaryPrice summary;
};
BOOST_DESCRIBE_STRUCT(TradeBookPriceResponse, (), (histories, summary))

// Volume (shares) and frequency by price, of one tagged segment of the trade-book text: one entry
// per price, ascending (a flat list: a 10,000-item answer costs a few allocations, not one each).
struct TradeBookPair {
  std::int64_t price = 0;
  std::int64_t volume = 0;
  std::int64_t frequency = 0;
  friend bool operator==(const TradeBookPair&, const TradeBookPair&) = default;
};
using TradeBookPairs = std::vector<TradeBookPair>;

// One segment body: items split at "|", each trimmed of Unicode white space, read as
// price#volume#frequency (strict signed 64-bit decimals); malformed items are skipped and a later
// item of a price replaces an earlier one.
TradeBookPairs parse_trade_book_pairs(std::string_view body);

// The whole text: segments split at "-", the "B:", "S:", "PRE:" and "POST:" ones joined by price
// (a later segment of a tag replacing the earlier one), volumes turned into lots.
TradeBookPriceResponse trade_book_by_price(std::string_view text);

// The suspended stocks of the suspended-stock file: trimmed lines ending in "-RG", without the
// suffix, each code once, in the order of the lines.
std::vector<std::string> suspended_codes(std::string_view text);

// ---- the answers' shapes ----

// The records written again with the members of their untyped values ascending.
command::Answer latest_price_answer(LatestStockPriceResponse&& answer);
command::Answer order_book_answer(OrderBookResponse&& answer);
command::Answer live_trade_answer(LiveTradeResponse&& answer);
// Plain-text answers.
command::Answer trade_book_price_answer(std::string body);
command::Answer suspended_list_answer(std::string body);

}  // namespace kovraplus::quotes
