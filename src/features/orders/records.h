// The request and answer records of order entry, with the broker's own names and spellings.
// Members stand in wire order: the body sent and the answer handed to the page keep it. A
// boost::json::value member is carried as it came (a price or quantity the server or the page may
// write as a number or a text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "auth/records.h"

namespace kovraplus::orders {

// ---- placement ----

struct BuySellRequest {
  std::string buySell;
  std::string clOrderRef;
  std::string clientCode;
  std::string insvtType;
  // A whole number, so a fractional price has no place here, while an amendment's newPrice keeps
  // whatever JSON value it was given.
  std::int64_t ordPrice = 0;
  // Five lots of a stock with a lot size of 100 stand here as 500, not 5.
  std::int64_t ordQty = 0;  // shares: lots times the stock's lot size
  std::int64_t orderPeriod = 0;
  std::int64_t slPrice = 0;
  std::string stockCode;
  std::string stopLimit;
  std::string timeInForce;
  // Decides which endpoint takes the order, PLACE_ORDER or PLACE_SPLIT_ORDER. "3,100,500" means a
  // count of 3, a minimum of 100 and a maximum of 500. An unset optional and an empty text are
  // different states.
  std::optional<std::string> split;  // "count,min,max" of a split order
};
// The JSON mapping sees only the members listed here, in this order. A member added to the struct
// but forgotten in the list still compiles and is silently missing from the JSON, so the two must
// change together. This holds for each described record below.
BOOST_DESCRIBE_STRUCT(BuySellRequest, (),
                      (buySell, clOrderRef, clientCode, insvtType, ordPrice, ordQty, orderPeriod, slPrice, stockCode,
                       stopLimit, timeInForce, split))

struct BuySellAdvancedRequest {
  // Optional so that an unset condition differs from a condition of 0; the same goes for
  // additionalValue.
  std::optional<std::int64_t> additionalCondition;
  std::optional<std::int64_t> additionalValue;
  std::int64_t advType = 0;
  std::string buySell;
  std::string clOrderRef;
  std::string clientCode;
  std::int64_t opr = 0;
  std::int64_t ordPrice = 0;
  std::int64_t ordQty = 0;
  std::int64_t ordType = 0;
  std::string stockCode;
  std::int64_t triggerVal = 0;
  std::int64_t validUntil = 0;
  // Stands last although the members above it are in byte order by name. Sorting it into place
  // would change the body that is sent.
  std::string timeInForce;
};
BOOST_DESCRIBE_STRUCT(BuySellAdvancedRequest, (),
                      (additionalCondition, additionalValue, advType, buySell, clOrderRef, clientCode, opr, ordPrice,
                       ordQty, ordType, stockCode, triggerVal, validUntil, timeInForce))

// The type names are the service's spellings ("BuyResposeData"); the reader's texts show them.
struct BuyResposeData {
  // With all five members optional, a refusal that has a rejectReason but no orderID still fits
  // the record.
  std::optional<std::string> orderID;
  std::optional<std::string> clOrderRef;
  std::optional<std::string> status;
  std::optional<std::string> rejectReason;
  std::optional<std::string> inputBy;
};
BOOST_DESCRIBE_STRUCT(BuyResposeData, (), (orderID, clOrderRef, status, rejectReason, inputBy))

// The answer of every placement: a refusal is a 200 answer too (status -1 and data.rejectReason).
struct BuySellResponse {
  // May hold the number -1 or the text "-1", so code that compares it must look at the value's
  // kind first.
  boost::json::value status;
  std::optional<std::string> message;
  std::optional<boost::json::value> length;
  // Test that it is set before reading rejectReason.
  std::optional<BuyResposeData> data;
  std::optional<bool> error;
};
BOOST_DESCRIBE_STRUCT(BuySellResponse, (), (status, message, length, data, error))

// ---- market orders ----

struct BulkSellItem {
  // The same record serves as the page's argument, as an entry of the request and as the echo in
  // BulkSellItemResponse, so a changed member changes all three.
  std::string clOrderRef;
  std::string stockCode;
  std::int64_t ordType = 0;
  std::int64_t ordQty = 0;  // shares
};
BOOST_DESCRIBE_STRUCT(BulkSellItem, (), (clOrderRef, stockCode, ordType, ordQty))

struct BulkSellRequest {
  std::string clientCode;
  // The items carry no client code; the one beside the list covers them all.
  std::vector<BulkSellItem> listSell;
};
BOOST_DESCRIBE_STRUCT(BulkSellRequest, (), (clientCode, listSell))

struct BulkSellItemResponse {
  // Belongs to one item. The whole answer is a plain array with no status of its own, so each
  // element has to be checked: one sale may be refused while the next is accepted.
  std::int64_t status = 0;
  std::string message;
  std::optional<BulkSellItem> data;
};
BOOST_DESCRIBE_STRUCT(BulkSellItemResponse, (), (status, message, data))

using BulkSellResponse = std::vector<BulkSellItemResponse>;

// ---- amendment ----

struct AmendRequest {
  std::string clientCode;
  // Spelled "Cli" here but "cl" in the placement records. The member name is the JSON key, so
  // making the spellings agree would change what is sent.
  std::string newCliOrderRef;
  std::int64_t newOrdPeriod = 0;
  // A default-constructed value is JSON null, not 0, so a record built in C++ must set both
  // newPrice and newQty. A price given as 1500 or as "1500" keeps its kind.
  boost::json::value newPrice;
  boost::json::value newQty;
  std::string newTimeInForce;
  std::string oldCliOrderRef;
  std::string orderID;
  bool parent = false;
};
BOOST_DESCRIBE_STRUCT(AmendRequest, (),
                      (clientCode, newCliOrderRef, newOrdPeriod, newPrice, newQty, newTimeInForce, oldCliOrderRef,
                       orderID, parent))

struct AmendBulkItem {
  // The members of AmendRequest in the same order, without clientCode, which AmendBulkRequest
  // holds once for all items, and without parent.
  std::string newCliOrderRef;
  std::int64_t newOrdPeriod = 0;
  boost::json::value newPrice;
  boost::json::value newQty;
  std::string newTimeInForce;
  std::string oldCliOrderRef;
  std::string orderID;
};
BOOST_DESCRIBE_STRUCT(AmendBulkItem, (),
                      (newCliOrderRef, newOrdPeriod, newPrice, newQty, newTimeInForce, oldCliOrderRef, orderID))

struct AmendBulkRequest {
  // The list goes before the client code here, while BulkWithdrawRequest has them the other way
  // round; both orders are the wire order.
  std::vector<AmendBulkItem> amendItem;
  std::string clientCode;
};
BOOST_DESCRIBE_STRUCT(AmendBulkRequest, (), (amendItem, clientCode))

struct AmendResposeData {
  std::optional<std::string> orderID;
  std::optional<std::string> newOrderID;
  std::optional<std::string> oldOrderID;
  std::optional<boost::json::value> newQty;
  std::optional<boost::json::value> newMQty;
  std::optional<boost::json::value> newPrice;
  // Only this and inputBy are plain members; the other sixteen are optional and need a test before
  // use.
  std::string status;
  std::optional<boost::json::value> avgPrice;
  std::optional<std::string> newTimeInForce;
  std::optional<std::int64_t> newOrdPeriod;
  std::optional<std::string> newCliOrderRef;
  std::optional<std::string> oldCliOrderRef;
  std::optional<std::string> newExOrdId;
  std::optional<std::string> oldExOrdId;
  std::string inputBy;
  std::optional<std::string> rejectReason;
  std::optional<std::string> stockCode;
  std::optional<std::string> buySell;
};
BOOST_DESCRIBE_STRUCT(AmendResposeData, (),
                      (orderID, newOrderID, oldOrderID, newQty, newMQty, newPrice, status, avgPrice, newTimeInForce,
                       newOrdPeriod, newCliOrderRef, oldCliOrderRef, newExOrdId, oldExOrdId, inputBy, rejectReason,
                       stockCode, buySell))

// The answer of single and bulk amendment.
struct AmendRespose {
  std::int64_t status = 0;
  std::optional<std::string> message;
  std::int64_t length = 0;
  // One object even for a bulk amendment, so the record holds no result per item, unlike
  // BulkSellResponse.
  std::optional<AmendResposeData> data;
};
BOOST_DESCRIBE_STRUCT(AmendRespose, (), (status, message, length, data))

struct AmendTradingLimitRequest {
  std::string clientCode;
  // An integer here but a text in AmendRequest and WithdrawRequest, so an id taken from those
  // records needs converting.
  std::int64_t orderID = 0;
  std::string stockCode;
  std::int64_t orderQty = 0;
  std::int64_t orderPrice = 0;
};
BOOST_DESCRIBE_STRUCT(AmendTradingLimitRequest, (), (clientCode, orderID, stockCode, orderQty, orderPrice))

struct AmendTradingLimitRespose {
  // A text, while AmendRespose has a number under the same name; the two cannot share one status
  // check.
  std::string status;
  std::string stockcode;
  // A double holds whole amounts exactly up to 2^53, about 9.0e15.
  double tradinglimit = 0;
  double cash = 0;
};
BOOST_DESCRIBE_STRUCT(AmendTradingLimitRespose, (), (status, stockcode, tradinglimit, cash))

// ---- withdrawal ----

struct WithdrawRequest {
  std::string orderID;
  std::string clientCode;
  std::string oldCliOrderRef;
  std::string newCliOrderRef;
};
BOOST_DESCRIBE_STRUCT(WithdrawRequest, (), (orderID, clientCode, oldCliOrderRef, newCliOrderRef))

struct CancelItem {
  // The three references of WithdrawRequest in another order: orderID comes last here and first
  // there.
  std::string newCliOrderRef;
  std::string oldCliOrderRef;
  std::string orderID;
};
BOOST_DESCRIBE_STRUCT(CancelItem, (), (newCliOrderRef, oldCliOrderRef, orderID))

struct BulkWithdrawRequest {
  std::string clientCode;
  std::vector<CancelItem> cancelItem;
};
BOOST_DESCRIBE_STRUCT(BulkWithdrawRequest, (), (clientCode, cancelItem))

struct WithdrawResposeData {
  std::optional<std::string> newOrderID;
  std::optional<std::string> oldOrderID;
  std::string status;
  std::optional<std::string> rejectReason;
  // Not optional, as with avgPrice and mqty: a missing amount can only show as JSON null, so check
  // the kind before reading a number.
  boost::json::value orderQty;
  boost::json::value avgPrice;
  std::optional<std::string> newCliOrderRef;
  std::optional<std::string> oldCliOrderRef;
  std::string inputBy;
  boost::json::value mqty;
};
BOOST_DESCRIBE_STRUCT(WithdrawResposeData, (),
                      (newOrderID, oldOrderID, status, rejectReason, orderQty, avgPrice, newCliOrderRef,
                       oldCliOrderRef, inputBy, mqty))

// The answer of single and bulk withdrawal.
struct WithdrawRespose : api::Envelope<std::optional<WithdrawResposeData>> {};
// The struct adds no members, so its own list is empty and everything comes from the base named in
// the middle argument. Without that base the mapping would find nothing to read or write. A struct
// of its own, rather than an alias, keeps the service's type name.
BOOST_DESCRIBE_STRUCT(WithdrawRespose, (api::Envelope<std::optional<WithdrawResposeData>>), ())

struct WithdrawSmartRequest {
  std::string clientCode;
  // Comparing it with the answer's orderno needs a conversion, and leading zeros do not survive
  // it: "0012" corresponds to 12.
  std::string orderNo;
};
BOOST_DESCRIBE_STRUCT(WithdrawSmartRequest, (), (clientCode, orderNo))

struct WithdrawSmartResposeData {
  std::string action;
  std::string user;
  std::int64_t status = 0;
  std::string message;
  std::int64_t orderno = 0;  // a number here, a text in the request
};
BOOST_DESCRIBE_STRUCT(WithdrawSmartResposeData, (), (action, user, status, message, orderno))

struct WithdrawSmartRespose {
  std::int64_t status = 0;
  std::string message;
  std::optional<std::int64_t> length;
  // A plain member, unlike the optional data of the other withdrawal answers. It has its own
  // status and message beside the outer ones.
  WithdrawSmartResposeData data;
  // Has three states. Testing the optional alone is also true for an explicit false, so the value
  // inside must be read as well.
  std::optional<bool> error;  // true: refused, message says why
};
BOOST_DESCRIBE_STRUCT(WithdrawSmartRespose, (), (status, message, length, data, error))

struct WithdrawAdvanceOrderRequest {
  // Written orderId in the advanced-order records and orderID elsewhere; these are different JSON
  // keys.
  std::string orderId;
  std::string clientCode;
  std::string clOrderRef;
};
BOOST_DESCRIBE_STRUCT(WithdrawAdvanceOrderRequest, (), (orderId, clientCode, clOrderRef))

struct WithdrawAdvanceResponseData {
  std::string orderId;
  std::string status;
  std::optional<std::string> rejectReason;
  std::string inputBy;
};
BOOST_DESCRIBE_STRUCT(WithdrawAdvanceResponseData, (), (orderId, status, rejectReason, inputBy))

struct WithdrawAdvanceResponse : api::Envelope<std::optional<WithdrawAdvanceResponseData>> {};
BOOST_DESCRIBE_STRUCT(WithdrawAdvanceResponse, (api::Envelope<std::optional<WithdrawAdvanceResponseData>>), ())

// ---- buying power and budget ----

struct OrderBuyingPowerByStockCodeResponse {
  std::string status;
  std::string stockcode;
  double tradinglimitmin = 0;
  double tradinglimitmax = 0;  // what the page shows as the buying power
  double rratio = 0;
};
BOOST_DESCRIBE_STRUCT(OrderBuyingPowerByStockCodeResponse, (),
                      (status, stockcode, tradinglimitmin, tradinglimitmax, rratio))

struct BudgetRequest {
  double budgetValue = 0;
  double budgetFrac1 = 0;
  double budgetFrac2 = 0;
  double budgetFrac3 = 0;
  // Can have any length; nothing in the record ties it to the three fixed fractions above, so the
  // code that fills it must keep them consistent.
  std::vector<double> fractions;
};
BOOST_DESCRIBE_STRUCT(BudgetRequest, (), (budgetValue, budgetFrac1, budgetFrac2, budgetFrac3, fractions))

struct BudgetResponseData {
  double budgetValue = 0;
  double budgetFrac1 = 0;
  double budgetFrac2 = 0;
  double budgetFrac3 = 0;
  // Optional here though plain in the request, so test it before iterating.
  std::optional<std::vector<double>> fractions;
};
BOOST_DESCRIBE_STRUCT(BudgetResponseData, (), (budgetValue, budgetFrac1, budgetFrac2, budgetFrac3, fractions))

using BudgetEnvelope = api::Envelope<std::optional<BudgetResponseData>, std::int32_t>;
struct BudgetResponse : BudgetEnvelope {};
// The alias BudgetEnvelope is needed because the envelope has two template arguments. Angle
// brackets do not group for the preprocessor, so the comma between them would split the type into
// two bases.
BOOST_DESCRIBE_STRUCT(BudgetResponse, (BudgetEnvelope), ())

// ---- advanced-order terms ----

struct SkuAdvOrderRequest {
  std::string username;
  std::string deviceSeries;
  std::string deviceType;
  std::string appVersion;
};
// Like BulkSellRequest and BudgetRequest, this body reaches its descriptor already encoded
// (BodyKind::given), so records.cpp has no REQUEST line for it.
BOOST_DESCRIBE_STRUCT(SkuAdvOrderRequest, (), (username, deviceSeries, deviceType, appVersion))

}  // namespace kovraplus::orders
