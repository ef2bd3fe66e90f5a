// The answer records of broker activity, market movers and ideas, with their wire names. The
// tables' head and rows are maps from column key to cell text: their entries reach the page in
// the map's order, and a key repeated in one object keeps its last value.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "api/envelope.h"

namespace kovraplus::brokers {

using TextMap = std::map<std::string, std::string>;

// ---- tables of the stock-utility and financial services ----

struct TopStockResponse {
  // The row count is a value of its own next to the rows; nothing here compares it with
  // data.size(), so loop over data and not up to this number.
  std::int64_t numberofrows = 0;
  std::string service;
  std::int64_t number = 0;
  std::string time;
  // Being a std::map, it is walked in byte order of the keys and not in the order received:
  // columns "1", "2", "10" come out as "1", "10", "2".
  TextMap header;
  std::vector<TextMap> data;
};
// Boost.Describe knows only the members listed here. A field added to the struct but not to this
// list compiles, yet stays invisible to code that walks the description.
BOOST_DESCRIBE_STRUCT(TopStockResponse, (), (numberofrows, service, number, time, header, data))

struct TopBrokerResponse {
  std::string datetrx;
  std::int64_t numberofrows = 0;
  std::string service;
  std::int64_t number = 0;
  std::string time;
  TextMap header;
  std::vector<TextMap> data;
};
BOOST_DESCRIBE_STRUCT(TopBrokerResponse, (), (datetrx, numberofrows, service, number, time, header, data))

struct HistoryTopBrokerResponse : TopStockResponse {};
// The own member list is empty because the six fields come through the described base; a field
// added to TopStockResponse and its list therefore shows up in this record too.
BOOST_DESCRIBE_STRUCT(HistoryTopBrokerResponse, (TopStockResponse), ())

// ---- the broker-summary service ----

struct BrokerListData {
  std::string code;
  std::string name;
  std::string type;
};
BOOST_DESCRIBE_STRUCT(BrokerListData, (), (code, name, type))

struct BrokerListResponse : api::Envelope<std::vector<BrokerListData>> {};
BOOST_DESCRIBE_STRUCT(BrokerListResponse, (api::Envelope<std::vector<BrokerListData>>), ())

struct BuyerSellerBrokerSummary {
  std::string broker;
  std::int64_t lot = 0;
  std::int64_t value = 0;
  double avg = 0;
  // Optional, so that a missing frequency stays distinct from a frequency of 0, whereas lot, value
  // and avg start at 0 and cannot show that difference.
  std::optional<std::int64_t> freq;
};
BOOST_DESCRIBE_STRUCT(BuyerSellerBrokerSummary, (), (broker, lot, value, avg, freq))

struct BrokerSummaryData {
  // A double holds every whole number only up to 2^53: a total of 9007199254740993 would be kept
  // as 9007199254740992. The per-broker value is an int64 and has no such rounding.
  double totalValue = 0;
  double foreignValue = 0;
  std::int64_t totalLot = 0;
  double average = 0;
  std::vector<BuyerSellerBrokerSummary> buyer;
  std::vector<BuyerSellerBrokerSummary> seller;
};
BOOST_DESCRIBE_STRUCT(BrokerSummaryData, (), (totalValue, foreignValue, totalLot, average, buyer, seller))

// The broker-summary service's answer of two sides: the server's status and message, the number
// of entries on each side as it counts them, and the sides themselves when it has them.
template <class Data>
struct SidesEnvelope {
  std::int64_t status = 0;
  std::string message;
  // Both counts are plain fields beside the sides, not computed from them. With data empty they
  // can still hold numbers, so they are no proof that there is a side to read.
  std::int64_t buyerLength = 0;
  std::int64_t sellerLength = 0;
  // Test it before use: an empty optional means no sides at all, while a present Data may still
  // hold two empty vectors.
  std::optional<Data> data;

  // Described inside the body because BOOST_DESCRIBE_STRUCT at namespace scope needs a concrete
  // type, not a template. The last two lists are the protected and private members, of which there
  // are none.
  BOOST_DESCRIBE_CLASS(SidesEnvelope, (), (status, message, buyerLength, sellerLength, data), (), ())
};

// A derived struct and not an alias, which gives the answer a type of its own to be registered by
// name. The fields of the envelope are used directly, as in response.data->buyer.
struct BrokerSummaryResponse : SidesEnvelope<BrokerSummaryData> {};
BOOST_DESCRIBE_STRUCT(BrokerSummaryResponse, (SidesEnvelope<BrokerSummaryData>), ())

struct BuyerSellerBrokerActivity {
  std::string stock;
  std::int64_t val = 0;
  // The text forms are stored beside their numbers and neither is derived from the other here;
  // code that changes val, lot or avg has to set the matching text itself.
  std::string valStr;
  std::int64_t lot = 0;
  std::string lotStr;
  double avg = 0;
  std::string avgStr;
};
BOOST_DESCRIBE_STRUCT(BuyerSellerBrokerActivity, (), (stock, val, valStr, lot, lotStr, avg, avgStr))

struct BrokerActivityData {
  std::vector<BuyerSellerBrokerActivity> buyer;
  std::vector<BuyerSellerBrokerActivity> seller;
};
BOOST_DESCRIBE_STRUCT(BrokerActivityData, (), (buyer, seller))

struct BrokerActivityResponse : SidesEnvelope<BrokerActivityData> {};
BOOST_DESCRIBE_STRUCT(BrokerActivityResponse, (SidesEnvelope<BrokerActivityData>), ())

// ---- the ideas feed ----

struct KovraIdeasMediaActions {
  std::string action;
  std::string actionHandler;
  std::string actionUrl;
};
BOOST_DESCRIBE_STRUCT(KovraIdeasMediaActions, (), (action, actionHandler, actionUrl))

struct KovraIdeasMediaContent {
  std::string mediaCaption;
  std::string mediaImage;
  std::string mediaUrl;
};
BOOST_DESCRIBE_STRUCT(KovraIdeasMediaContent, (), (mediaCaption, mediaImage, mediaUrl))

struct KovraIdeasQuote {
  std::string quoteCode;
};
BOOST_DESCRIBE_STRUCT(KovraIdeasQuote, (), (quoteCode))

struct KovraIdeasSliders {
  std::string imageURL;
};
BOOST_DESCRIBE_STRUCT(KovraIdeasSliders, (), (imageURL))

struct KovraIdeasData {
  std::vector<KovraIdeasMediaActions> actions;
  std::string category;
  bool hasDetail = false;
  std::int64_t id = 0;
  // Height and width are separate integers that both start at 0, so a division of one by the other
  // must first rule out a zero divisor.
  std::int64_t imgContainerHeightRatio = 0;
  std::int64_t imgContainerWidthRatio = 0;
  std::string lastUpdateLabel;
  std::int64_t lastUpdateTimeStamp = 0;
  bool like = false;
  std::vector<KovraIdeasMediaContent> mediaContent;
  std::vector<KovraIdeasQuote> quote;
  std::vector<KovraIdeasSliders> sliders;
  std::string status;
  std::string subtitle;
  std::string summary;
  std::string title;
  std::int64_t totalLike = 0;
  std::string type;
  std::int64_t views = 0;
};
// Members are listed by name, so a renamed field must be changed here as well or the build fails;
// a field merely added and not listed gives no error.
BOOST_DESCRIBE_STRUCT(KovraIdeasData, (),
                      (actions, category, hasDetail, id, imgContainerHeightRatio, imgContainerWidthRatio,
                       lastUpdateLabel, lastUpdateTimeStamp, like, mediaContent, quote, sliders, status, subtitle,
                       summary, title, totalLike, type, views))

struct KovraIdeasResponse {
  bool error = false;
  std::string message;
  // Kept apart from data.size(): a total of 40 beside 10 entries is representable, and nothing
  // here rejects it.
  std::int64_t totalData = 0;
  std::vector<KovraIdeasData> data;
};
BOOST_DESCRIBE_STRUCT(KovraIdeasResponse, (), (error, message, totalData, data))

// ---- the content service ----

struct KovraStockPicksData {
  // Every member of a pick is optional text, figures and percentages included. An absent value
  // thus differs from "", and a caller that wants a number must check for presence and then parse.
  std::optional<std::string> range;
  std::optional<std::string> target;
  std::optional<std::string> targetPct;
  std::optional<std::string> stopLoss;
  std::optional<std::string> stopLossPct;
  std::optional<std::string> type;
  std::optional<std::string> targetDate;
  std::optional<std::string> note;
  std::optional<std::string> cta;
  std::optional<std::string> code;
  std::optional<std::string> descImageUrl;
  std::optional<std::string> description;
};
BOOST_DESCRIBE_STRUCT(KovraStockPicksData, (),
                      (range, target, targetPct, stopLoss, stopLossPct, type, targetDate, note, cta, code,
                       descImageUrl, description))

struct KovraStockPicksResponse : api::Envelope<std::vector<KovraStockPicksData>> {};
BOOST_DESCRIBE_STRUCT(KovraStockPicksResponse, (api::Envelope<std::vector<KovraStockPicksData>>), ())

struct InfoAndPromotionData {
  std::string id;
  std::string title;
  std::string bannerUrlPath;
  // Dates are held as text, with no check of their format or that the start precedes the end;
  // comparing them as dates needs parsing first.
  std::string startDate;
  std::string endDate;
  std::string content;
  std::string action;
  std::string type;
  std::int64_t priority = 0;
  std::string updateDate;
  std::string createDate;
  std::string assetClass;
  std::string detail;
  bool read = false;
};
BOOST_DESCRIBE_STRUCT(InfoAndPromotionData, (),
                      (id, title, bannerUrlPath, startDate, endDate, content, action, type, priority, updateDate,
                       createDate, assetClass, detail, read))

struct InfoAndPromotionResponse : api::Envelope<std::vector<InfoAndPromotionData>> {};
BOOST_DESCRIBE_STRUCT(InfoAndPromotionResponse, (api::Envelope<std::vector<InfoAndPromotionData>>), ())

}  // namespace kovraplus::brokers
