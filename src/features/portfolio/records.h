// The answer records of the portfolio commands, with their wire names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "api/latest_price_records.h"
#include "command/answer.h"

namespace kovraplus::portfolio {

// ---- stock positions ----

// One position row as the service sends it: every member any JSON, required, kept as received.
struct AllAccStockPos {
  // A boost::json::value starts out as JSON null, so a member nobody has filled reads as null and
  // not as 0 or "". The kind of a value is known only at run time: code that wants a number or a
  // text here has to test the kind first, because get_string() and its siblings require the
  // matching kind.
  boost::json::value accno;
  boost::json::value stockcode;
  boost::json::value reffprice;
  boost::json::value avgprice;
  boost::json::value stockval;
  boost::json::value stockonhand;
  boost::json::value stockoutstand;
  boost::json::value stockoutstandReceive;
  boost::json::value stockoutstandDeliver;
  boost::json::value stockoverdue;
  boost::json::value tbuydone;
  boost::json::value tsselldone;
  boost::json::value tbuyordervalue;
  boost::json::value tlsellordervalue;
  boost::json::value tssellordervalue;
  boost::json::value tbuyvalue;
  boost::json::value tlsellvalue;
  boost::json::value tssellvalue;
  boost::json::value rstockAvail;
  boost::json::value rhcut;
};
// The macro repeats the member names by hand, and they become the names that reflection reports. A
// member added to the struct but left out of this list still compiles, yet code that walks the
// description passes over it. The macro has to stand in the namespace of the struct, where
// argument-dependent lookup finds it.
BOOST_DESCRIBE_STRUCT(AllAccStockPos, (),
                      (accno, stockcode, reffprice, avgprice, stockval, stockonhand, stockoutstand,
                       stockoutstandReceive, stockoutstandDeliver, stockoverdue, tbuydone, tsselldone, tbuyordervalue,
                       tlsellordervalue, tssellordervalue, tbuyvalue, tlsellvalue, tssellvalue, rstockAvail, rhcut))

struct AllAccStockPosResponse {
  // Kept as raw JSON, unlike the text status of AccStockPosResponse and the integer status of
  // LatestStockPriceResponse, so one comparison cannot serve the three.
  boost::json::value status;
  std::vector<AllAccStockPos> accstockpos;
};
BOOST_DESCRIBE_STRUCT(AllAccStockPosResponse, (), (status, accstockpos))

struct AccStockPosResponse {
  std::string status;
  std::string description;
  // The initialisers matter: a plain double would be indeterminate. An answer that sets just the
  // status and description therefore carries 0 in the three figures, which cannot be told from a
  // real zero.
  double avgPrice = 0;
  double gainLoss = 0;
  double stockAvailable = 0;
};
BOOST_DESCRIBE_STRUCT(AccStockPosResponse, (), (status, description, avgPrice, gainLoss, stockAvailable))

// ---- latest prices, as far as the priced positions read them ----

using api::WatchlistLatestPriceApiResponse;

// The summaries beside the latest price are carried unread.
struct WatchlistCurMsgInfoResponse {
  boost::json::value tradeSummary;
  // An optional around a JSON value has two ways of being empty: no value at all, and a value that
  // is JSON null. tradeSummary above has just the second, so test has_value() here before looking
  // at the kind.
  std::optional<boost::json::value> obSummary;
  std::optional<boost::json::value> inSummary;
  std::string dataType;
  // Empty means that there is no price, which stays distinct from a price record whose numbers are
  // 0.
  std::optional<WatchlistLatestPriceApiResponse> latestPrice;
};
BOOST_DESCRIBE_STRUCT(WatchlistCurMsgInfoResponse, (), (tradeSummary, obSummary, inSummary, dataType, latestPrice))

struct LatestStockPriceResponse {
  std::int64_t status = 0;
  std::string remarks;
  double sendingTime = 0;
  // Three states are possible: no list, an empty list, and a list with entries. Dereference it
  // only after testing that it holds a value.
  std::optional<std::vector<WatchlistCurMsgInfoResponse>> curMsgInfo;
};
BOOST_DESCRIBE_STRUCT(LatestStockPriceResponse, (), (status, remarks, sendingTime, curMsgInfo))

struct LatestPriceListRequest {
  // The same type as the result of position_codes, which keeps repeats; a list taken from there
  // can name one code several times.
  std::vector<std::string> list;
};
BOOST_DESCRIBE_STRUCT(LatestPriceListRequest, (), (list))

// One position priced at its latest price.
struct FormattedStockPosition {
  std::string instrCode;
  double sellQty = 0;
  double avgPrice = 0;
  double reffPrice = 0;
  double gainLoss = 0;
  double instrQty = 0;
  double eqMkt = 0;
  double pct = 0;
  double uglv = 0;
  double glpct = 0;
  // The underscore is part of the described name. Renaming the member to match its neighbours
  // would change that name too.
  double buy_value = 0;
  // Stays empty for a row without a price, while the numbers above still hold their 0 defaults; a
  // reader tells the two cases apart here and not by a zero figure.
  std::optional<WatchlistLatestPriceApiResponse> latestPrice;
};
BOOST_DESCRIBE_STRUCT(FormattedStockPosition, (),
                      (instrCode, sellQty, avgPrice, reffPrice, gainLoss, instrQty, eqMkt, pct, uglv, glpct,
                       buy_value, latestPrice))

// ---- asset allocation and position ----

struct LastPriceAssetAllocation {
  std::string boardcode;
  std::string secCode;
  double last = 0;
  double change = 0;
  double changepct = 0;
  double prev = 0;
  // Optional texts keep "absent" apart from an empty text, which the plain strings above cannot
  // do.
  std::optional<std::string> lastupdate;
  std::optional<std::string> time;
};
BOOST_DESCRIBE_STRUCT(LastPriceAssetAllocation, (), (boardcode, secCode, last, change, changepct, prev, lastupdate, time))

struct StockPortfolioAssetAllocation {
  std::string instrCode;
  double avgPrice = 0;
  double reffPrice = 0;
  double gainLoss = 0;
  double instrQty = 0;
  double eqMkt = 0;
  double pct = 0;
  // A different type from the latestPrice of FormattedStockPosition, although the member name is
  // the same; one cannot be assigned to the other.
  std::optional<LastPriceAssetAllocation> latestPrice;
};
BOOST_DESCRIBE_STRUCT(StockPortfolioAssetAllocation, (),
                      (instrCode, avgPrice, reffPrice, gainLoss, instrQty, eqMkt, pct, latestPrice))

struct StockPortfolioAssetAllocationResponse {
  boost::json::value status;
  std::vector<StockPortfolioAssetAllocation> assetAllocationList;
};
BOOST_DESCRIBE_STRUCT(StockPortfolioAssetAllocationResponse, (), (status, assetAllocationList))

struct AssetPositionResponse {
  std::string user;
  // The figures in this record are plain doubles starting at 0, so a figure that was not filled in
  // looks the same as a real zero.
  double regularStock = 0;
  double regularReturn = 0;
  double marginStock = 0;
  double marginReturn = 0;
  double mfStock = 0;
  double mfStockAll = 0;
  double mfReturn = 0;
  double bondStock = 0;
  double bondReturn = 0;
  double tradingLimit = 0;
  double buyOpen = 0;
  double cashAvailable = 0;
  double cashAvailableBuyOpen = 0;
};
BOOST_DESCRIBE_STRUCT(AssetPositionResponse, (),
                      (user, regularStock, regularReturn, marginStock, marginReturn, mfStock, mfStockAll, mfReturn,
                       bondStock, bondReturn, tradingLimit, buyOpen, cashAvailable, cashAvailableBuyOpen))

// ---- settlement ----

struct SettlementDetailInfoDetail {
  std::string labelperiod;
  // Amounts are binary doubles: decimal fractions such as 0.1 are held approximately, so compare
  // sums with a tolerance and not with ==.
  double arap = 0;
  double cash = 0;
  double remaintradelimit = 0;
  double cashont3 = 0;
  double remainfundval = 0;
  double usedfundval = 0;
  double receiveable = 0;
  double payable = 0;
  double netamount = 0;
  double interestamt = 0;
  double fundtransfer = 0;
  double cashtn = 0;
};
BOOST_DESCRIBE_STRUCT(SettlementDetailInfoDetail, (),
                      (labelperiod, arap, cash, remaintradelimit, cashont3, remainfundval, usedfundval, receiveable,
                       payable, netamount, interestamt, fundtransfer, cashtn))

struct SettlementDetailInfoResponse {
  std::string status;
  std::string remark;
  std::string userid;
  std::string accno;
  std::vector<SettlementDetailInfoDetail> detail;
};
BOOST_DESCRIBE_STRUCT(SettlementDetailInfoResponse, (), (status, remark, userid, accno, detail))

struct SettlementScheduleInfoDetail {
  std::string dayinfo;
  std::string date;
  // A whole number, unlike the double amounts of SettlementDetailInfoDetail. A fraction has no
  // place here, and converting a double such as 10.75 would cut it to 10.
  std::int64_t value = 0;
};
BOOST_DESCRIBE_STRUCT(SettlementScheduleInfoDetail, (), (dayinfo, date, value))

struct SettlementScheduleInfoResponse {
  std::string status;
  std::string remark;
  std::string userid;
  std::string accno;
  // The capital letter is part of the described name, so bringing the member into line with the
  // lower-case ones would change that name.
  std::vector<SettlementScheduleInfoDetail> SettlementScheduleInfo;
};
BOOST_DESCRIBE_STRUCT(SettlementScheduleInfoResponse, (), (status, remark, userid, accno, SettlementScheduleInfo))

// ---- performance ----

struct InvestmentJourneySummaryGain {
  double amount = 0;
  double total = 0;
  double avg = 0;
};
BOOST_DESCRIBE_STRUCT(InvestmentJourneySummaryGain, (), (amount, total, avg))

// The service's own spelling; the same members as the gains.
struct InvestmentJourneysummaryLoss {
  double amount = 0;
  double total = 0;
  double avg = 0;
};
// A type of its own despite the equal members: a gain record does not convert to a loss record,
// and the lower-case "s" has to be repeated exactly here.
BOOST_DESCRIBE_STRUCT(InvestmentJourneysummaryLoss, (), (amount, total, avg))

struct InvestmentJourney {
  std::string clientId;
  double totalReturn = 0;
  double totalUnrealized = 0;
  double totalRealized = 0;
  double totalDividend = 0;
  double tradeTotal = 0;
  double tradeFrequency = 0;
  double tradeAvg = 0;
  double tradeAdtv = 0;
  // Both summaries are held by value, so a journey always has them, with zeros by default. The
  // journey as a whole is what can be missing, through the optional in InvestmentJourneyResponse.
  InvestmentJourneySummaryGain summaryGain;
  InvestmentJourneysummaryLoss summaryLoss;
  double pct = 0;
};
BOOST_DESCRIBE_STRUCT(InvestmentJourney, (),
                      (clientId, totalReturn, totalUnrealized, totalRealized, totalDividend, tradeTotal,
                       tradeFrequency, tradeAvg, tradeAdtv, summaryGain, summaryLoss, pct))

struct InvestmentJourneyResponse : api::Envelope<std::optional<InvestmentJourney>> {};
// The second argument names the base class and the third stays empty because the struct adds no
// member. Code that walks the description reaches the envelope's members through that base, so
// dropping it here would hide them.
BOOST_DESCRIBE_STRUCT(InvestmentJourneyResponse, (api::Envelope<std::optional<InvestmentJourney>>), ())

struct InvestmentJourneyYearResponse : api::Envelope<std::vector<std::int64_t>> {};
// The payload is a plain list, so having no entries is expressed by an empty vector and there is
// no separate "absent" state.
BOOST_DESCRIBE_STRUCT(InvestmentJourneyYearResponse, (api::Envelope<std::vector<std::int64_t>>), ())

struct GainLossSummary {
  std::string clientId;
  double performance = 0;
  std::int64_t totalTrx = 0;
};
BOOST_DESCRIBE_STRUCT(GainLossSummary, (), (clientId, performance, totalTrx))

struct GainLossSummaryResponse : api::Envelope<std::optional<GainLossSummary>> {};
// The optional lets the envelope arrive without a summary; test it before reading, since a summary
// with 0 transactions is a different answer.
BOOST_DESCRIBE_STRUCT(GainLossSummaryResponse, (api::Envelope<std::optional<GainLossSummary>>), ())

struct GainLossDetail {
  std::string tradeDate;
  std::string clientId;
  std::string stockId;
  // A 64-bit whole count beside double prices: multiplying it with one of them converts it to
  // double, which is exact up to 2^53.
  std::int64_t sellLot = 0;
  double avgBuyPrice = 0;
  double avgSellPrice = 0;
  double tradeValue = 0;
  double gainLoss = 0;
  double pctGainLoss = 0;
};
BOOST_DESCRIBE_STRUCT(GainLossDetail, (),
                      (tradeDate, clientId, stockId, sellLot, avgBuyPrice, avgSellPrice, tradeValue, gainLoss,
                       pctGainLoss))

struct GainLossDetailResponse : api::Envelope<std::vector<GainLossDetail>> {};
// Detail rows come as a vector, so unlike the summary above a reader can loop over them without a
// test; an empty result runs zero times.
BOOST_DESCRIBE_STRUCT(GainLossDetailResponse, (api::Envelope<std::vector<GainLossDetail>>), ())

// The position rows with their untyped values in the pass-through form.
command::Answer all_positions_answer(AllAccStockPosResponse&& answer);

// The rows priced at the first price entry of their code; one output row per position row.
std::vector<FormattedStockPosition> format_positions(const AllAccStockPosResponse& positions,
                                                     const LatestStockPriceResponse& prices);
// The codes of the rows whose stock code is a text, in row order, repeats kept.
std::vector<std::string> position_codes(const AllAccStockPosResponse& positions);

}  // namespace kovraplus::portfolio
