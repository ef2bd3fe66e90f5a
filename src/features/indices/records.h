// The answer records of the index, global-market and chart commands, with their wire names. The
// stock-summary records are shared with the stream (api/stock_summary_records.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "command/answer.h"
#include "json/attributes.h"

namespace kovraplus::indices {

// ---- the composite index board ----

// Traded value, volume and number of trades of one board.
struct BoardFigures {
  double value = 0;
  std::int64_t volume = 0;
  std::int64_t frequency = 0;
};
BOOST_DESCRIBE_STRUCT(BoardFigures, (), (value, volume, frequency))
struct Regular : BoardFigures {};
BOOST_DESCRIBE_STRUCT(Regular, (BoardFigures), ())
struct Negotiated : BoardFigures {};
BOOST_DESCRIBE_STRUCT(Negotiated, (BoardFigures), ())
struct Cash : BoardFigures {};
BOOST_DESCRIBE_STRUCT(Cash, (BoardFigures), ())

struct MsBoardInfo {
  Regular regular;
  Negotiated negotiated;
  Cash cash;
  boost::json::value total;
};
BOOST_DESCRIBE_STRUCT(MsBoardInfo, (), (regular, negotiated, cash, total))

struct MsInfo {
  MsBoardInfo msBoardInfo;
  boost::json::value msForeignInfo;
};
BOOST_DESCRIBE_STRUCT(MsInfo, (), (msBoardInfo, msForeignInfo))

struct IHSGBoardDataResponse {
  std::int64_t status = 0;
  boost::json::value remarks;
  MsInfo msInfo;
};
BOOST_DESCRIBE_STRUCT(IHSGBoardDataResponse, (), (status, remarks, msInfo))

// The board with its free-form members in the pass-through form.
command::Answer board_answer(IHSGBoardDataResponse&& answer);

// ---- the composite index's day figures ----

struct MktTradeInfo {
  double marketVal = 0;
  double marketVol = 0;
  std::int64_t marketFreq = 0;
  std::int64_t totalUp = 0;
  std::int64_t totalNoChange = 0;
  std::int64_t totalDown = 0;
  std::int64_t totalUnTrade = 0;
};
BOOST_DESCRIBE_STRUCT(MktTradeInfo, (),
                      (marketVal, marketVol, marketFreq, totalUp, totalNoChange, totalDown, totalUnTrade))

struct IndiceSummary {
  std::string indiceCode;
  double indiceVal = 0;
  double close = 0;
  double open = 0;
  double high = 0;
  double low = 0;
  double change = 0;
  double chgPercent = 0;
  MktTradeInfo mktTradeInfo;
};
BOOST_DESCRIBE_STRUCT(IndiceSummary, (),
                      (indiceCode, indiceVal, close, open, high, low, change, chgPercent, mktTradeInfo))

struct IHSGInitDataResponse {
  std::int64_t status = 0;
  std::optional<IndiceSummary> indiceSummary;
};
BOOST_DESCRIBE_STRUCT(IHSGInitDataResponse, (), (status, indiceSummary))

// ---- quotes of the index service ----

// The index service's answer: every member optional.
template <class Data>
struct QuoteEnvelope {
  std::optional<std::int32_t> status;
  std::optional<std::string> message;
  std::optional<std::int32_t> length;
  std::optional<Data> data;

  BOOST_DESCRIBE_CLASS(QuoteEnvelope, (), (status, message, length, data), (), ())
};

// The body of the domestic index quote; `time` is taken once per call, so a resend repeats it.
struct IndexDomesticRequest {
  std::string code;
  std::string userid;
  std::string sid;
  std::int64_t time = 0;
  std::string appid;
};
BOOST_DESCRIBE_STRUCT(IndexDomesticRequest, (), (code, userid, sid, time, appid))

struct IndexDomesticData {
  std::optional<std::string> source;
  std::optional<std::string> msgtype;
  std::optional<std::string> Time;
  std::optional<std::string> indices;
  std::optional<double> open;
  std::optional<double> last;
  std::optional<double> high;
  std::optional<double> low;
  std::optional<double> prev;
  std::optional<double> chg;
  std::optional<double> chgpct;
};
BOOST_DESCRIBE_STRUCT(IndexDomesticData, (), (source, msgtype, Time, indices, open, last, high, low, prev, chg, chgpct))

struct IndexDomesticResponse : QuoteEnvelope<IndexDomesticData> {};
BOOST_DESCRIBE_STRUCT(IndexDomesticResponse, (QuoteEnvelope<IndexDomesticData>), ())

// One row of a global list: foreign indices, currencies and commodities share it.
struct IndexGlobalQuote {
  std::optional<std::string> code;
  std::optional<std::string> createdOn;
  std::optional<std::string> updatedOn;
  std::optional<std::string> aliasCode;
  std::optional<std::string> aliasName;
  std::optional<std::string> name;
  std::optional<double> price;
  std::optional<double> change;
  std::optional<double> changePct;
  std::optional<std::string> img;
};
BOOST_DESCRIBE_STRUCT(IndexGlobalQuote, (),
                      (code, createdOn, updatedOn, aliasCode, aliasName, name, price, change, changePct, img))

template <class Quote>
struct QuoteList {
  std::optional<std::string> lastUpdate;
  std::optional<std::vector<Quote>> quoteList;

  BOOST_DESCRIBE_CLASS(QuoteList, (), (lastUpdate, quoteList), (), ())
};

// Each list under its own record names, which the reader's messages show.
#define KOVRAPLUS_INDICES_QUOTE_LIST(Prefix)                                          \
  struct Prefix##Data : QuoteList<Prefix##Quote> {};                                  \
  BOOST_DESCRIBE_STRUCT(Prefix##Data, (QuoteList<Prefix##Quote>), ())                 \
  struct Prefix##Response : QuoteEnvelope<Prefix##Data> {};                           \
  BOOST_DESCRIBE_STRUCT(Prefix##Response, (QuoteEnvelope<Prefix##Data>), ())

struct CurrencyQuote : IndexGlobalQuote {};
BOOST_DESCRIBE_STRUCT(CurrencyQuote, (IndexGlobalQuote), ())
struct CommodityQuote : IndexGlobalQuote {};
BOOST_DESCRIBE_STRUCT(CommodityQuote, (IndexGlobalQuote), ())

KOVRAPLUS_INDICES_QUOTE_LIST(IndexGlobal)
KOVRAPLUS_INDICES_QUOTE_LIST(Currency)
KOVRAPLUS_INDICES_QUOTE_LIST(Commodity)
#undef KOVRAPLUS_INDICES_QUOTE_LIST

// ---- index charts ----

struct IndexChartItem {
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  double value = 0;
  std::int64_t time = 0;
  std::int64_t w_ = 0;
};
BOOST_DESCRIBE_STRUCT(IndexChartItem, (), (open, close, high, low, value, time, w_))

// What the chart service answers when it has no bars.
struct IndexChartNoData {
  std::string s;
  std::optional<std::int64_t> nextTime;
};
BOOST_DESCRIBE_STRUCT(IndexChartNoData, (), (s, nextTime))

using IndexChartResult = std::variant<std::vector<IndexChartItem>, IndexChartNoData>;
KOVRAPLUS_JSON_UNTAGGED(IndexChartResult)

// The bars as received, or [] for the no-data answer.
command::Answer chart_answer(IndexChartResult&& answer);

}  // namespace kovraplus::indices
