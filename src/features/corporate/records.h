// The answer records of the corporate actions and news: the calendar's union of eight kinds (an
// unknown kind kept as received), the per-stock union of six kinds (no other kind accepted), the
// stock list, the news engine's two readings and the corporate news envelopes.
//
// Every answer text is read with KOVRAPLUS_JSON_DECLARED_REPEATS: a key given twice fails the
// answer where a record declares it, and a repeat of a key the record skips is skipped too.
#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "command/answer.h"
#include "json/attributes.h"
#include "json/unknown_kind.h"

namespace kovraplus::corporate {

using std::optional;
using std::string;
using std::vector;

// ---- the calendar and its categories: required fields, every other member optional text ----

struct CorporateActionDividend {
  string stockCode;
  optional<string> cumDate, exDate, recordingDate, paymentDate, currency, amount;
};
BOOST_DESCRIBE_STRUCT(CorporateActionDividend, (), (stockCode, cumDate, exDate, recordingDate, paymentDate, currency, amount))

struct CorporateActionStockSplit {
  string stockCode;
  optional<string> ratio, cumDate, exDate, recordingDate;
};
BOOST_DESCRIBE_STRUCT(CorporateActionStockSplit, (), (stockCode, ratio, cumDate, exDate, recordingDate))

// The same members; its own type, so that its messages name it.
struct CorporateActionReverseSplit : CorporateActionStockSplit {};
BOOST_DESCRIBE_STRUCT(CorporateActionReverseSplit, (CorporateActionStockSplit), ())

struct CorporateActionRightIssue {
  string stockCode;
  optional<string> ratio, price, cumDate, exDate, recordingDate, tradingStart, tradingEnd;
};
BOOST_DESCRIBE_STRUCT(CorporateActionRightIssue, (),
                      (stockCode, ratio, price, cumDate, exDate, recordingDate, tradingStart, tradingEnd))

struct CorporateActionWarrant {
  string stockCode;
  optional<string> tradingStart, tradingEnd, exercisePrice, exerciseStart, exerciseEnd;
};
BOOST_DESCRIBE_STRUCT(CorporateActionWarrant, (),
                      (stockCode, tradingStart, tradingEnd, exercisePrice, exerciseStart, exerciseEnd))

struct CorporateActionBonus {
  string stockCode;
  optional<string> ratio, cumDate, exDate, recordingDate, paymentDate;
};
BOOST_DESCRIBE_STRUCT(CorporateActionBonus, (), (stockCode, ratio, cumDate, exDate, recordingDate, paymentDate))

struct CorporateActionRups {
  string stockCode;
  optional<string> date, time, venue;
};
BOOST_DESCRIBE_STRUCT(CorporateActionRups, (), (stockCode, date, time, venue))

struct CorporateActionPublicExpose : CorporateActionRups {};
BOOST_DESCRIBE_STRUCT(CorporateActionPublicExpose, (CorporateActionRups), ())

// A kind the client does not know is kept whole, so the page can still show that something stands
// on that day: {"type":"Unknown","raw":<the element as the service sent it>}.
using CorporateActionItem =
    std::variant<CorporateActionDividend, CorporateActionStockSplit, CorporateActionReverseSplit,
                 CorporateActionRightIssue, CorporateActionWarrant, CorporateActionBonus, CorporateActionRups,
                 CorporateActionPublicExpose, json::UnknownKind>;
KOVRAPLUS_JSON_TAGGED(CorporateActionItem, "type", "DIVIDEND", "STOCK-SPLIT", "REVERSE-SPLIT", "RIGHT-ISSUE",
                      "WARRANT", "BONUS", "RUPS", "PUBLIC-EXPOSE", "Unknown")
KOVRAPLUS_JSON_TAGGED_ARRAYS(CorporateActionItem)

struct CorporateActionResponse {
  bool error = false;
  string message;
  optional<vector<CorporateActionItem>> data;
};
BOOST_DESCRIBE_STRUCT(CorporateActionResponse, (), (error, message, data))
KOVRAPLUS_JSON_DECLARED_REPEATS(CorporateActionResponse)

struct CorporateActionCategory {
  string type;
  string label;
};
BOOST_DESCRIBE_STRUCT(CorporateActionCategory, (), (type, label))

struct CorporateActionCategoriesResponse {
  bool error = false;
  string message;
  optional<vector<CorporateActionCategory>> data;
};
BOOST_DESCRIBE_STRUCT(CorporateActionCategoriesResponse, (), (error, message, data))
KOVRAPLUS_JSON_DECLARED_REPEATS(CorporateActionCategoriesResponse)

// ---- the corporate actions of one stock: every member falls back to "" or 0, also for null ----

struct CorpActionRups {
  string date, time, venue;
  std::int64_t sortNumber = 0;
};
BOOST_DESCRIBE_STRUCT(CorpActionRups, (), (date, time, venue, sortNumber))
KOVRAPLUS_JSON_NULL_DEFAULTS(CorpActionRups)

struct CorpActionDividend {
  string cumDate, exDate, recordingDate, dividend, paymentDate;
  std::int64_t sortNumber = 0;
};
BOOST_DESCRIBE_STRUCT(CorpActionDividend, (), (cumDate, exDate, recordingDate, dividend, paymentDate, sortNumber))
KOVRAPLUS_JSON_NULL_DEFAULTS(CorpActionDividend)

struct CorpActionRightIssue {
  string ratio, factor, price, cumDate, exDate, recordingDate, tradingStart, tradingEnd;
  std::int64_t sortNumber = 0;
};
BOOST_DESCRIBE_STRUCT(CorpActionRightIssue, (),
                      (ratio, factor, price, cumDate, exDate, recordingDate, tradingStart, tradingEnd, sortNumber))
KOVRAPLUS_JSON_NULL_DEFAULTS(CorpActionRightIssue)

// A stock split and a reverse split: one record, two alternatives of the union.
struct CorpActionSplit {
  string ratio, cumDate, exDate, recordingDate, splitFactor;
  std::int64_t sortNumber = 0;
};
BOOST_DESCRIBE_STRUCT(CorpActionSplit, (), (ratio, cumDate, exDate, recordingDate, splitFactor, sortNumber))
KOVRAPLUS_JSON_NULL_DEFAULTS(CorpActionSplit)

struct CorpActionWarrant {
  string tradingStart, tradingEnd, exercisePrice, exerciseStart, exerciseEnd;
  std::int64_t sortNumber = 0;
};
BOOST_DESCRIBE_STRUCT(CorpActionWarrant, (),
                      (tradingStart, tradingEnd, exercisePrice, exerciseStart, exerciseEnd, sortNumber))
KOVRAPLUS_JSON_NULL_DEFAULTS(CorpActionWarrant)

// No fallback: a kind other than these six fails the answer.
using CorpActionItem =
    std::variant<CorpActionRups, CorpActionDividend, CorpActionRightIssue, CorpActionSplit, CorpActionSplit,
                 CorpActionWarrant>;
KOVRAPLUS_JSON_TAGGED(CorpActionItem, "type", "RUPS", "Dividend", "Right Issue", "Stock Split", "Reverse Split",
                      "Warrant")
KOVRAPLUS_JSON_TAGGED_ARRAYS(CorpActionItem)

struct CorpActionsResponse {
  string stock;
  vector<CorpActionItem> list;
};
BOOST_DESCRIBE_STRUCT(CorpActionsResponse, (), (stock, list))
KOVRAPLUS_JSON_NULL_DEFAULTS(CorpActionsResponse)
KOVRAPLUS_JSON_DECLARED_REPEATS(CorpActionsResponse)

struct CorpActionStockItem {
  string symbol;
  string type;
};
BOOST_DESCRIBE_STRUCT(CorpActionStockItem, (), (symbol, type))
KOVRAPLUS_JSON_NULL_DEFAULTS(CorpActionStockItem)

// "error" may be left out (false) but not null; the other two may be either.
struct CorpActionStockListResponse {
  bool error = false;
  optional<string> message;
  optional<vector<CorpActionStockItem>> data;
};
BOOST_DESCRIBE_STRUCT(CorpActionStockListResponse, (), (error, message, data))
KOVRAPLUS_JSON_DEFAULTS(CorpActionStockListResponse)
KOVRAPLUS_JSON_DECLARED_REPEATS(CorpActionStockListResponse)

// The page's map: each upper-cased symbol to its kind, a later entry replacing an earlier one; or the
// failure the service's own "error" flag asks for.
command::Answer stock_list_answer(CorpActionStockListResponse&& answer);
// The symbol as the map keys it: upper-cased character by character.
string upper_case(std::string_view text);

// ---- the news engine, read two ways ----

namespace quote {

struct Success {
  string stock;
  string lastupdate;
  double lastprice = 0;
  double outshared = 0;
  double marketcap = 0;
};
BOOST_DESCRIBE_STRUCT(Success, (), (stock, lastupdate, lastprice, outshared, marketcap))
KOVRAPLUS_JSON_OBJECT_ONLY(Success)

struct Fail {
  double status = 0;
  string remarks;
};
BOOST_DESCRIBE_STRUCT(Fail, (), (status, remarks))
KOVRAPLUS_JSON_OBJECT_ONLY(Fail)

using NewsEngineResponse = std::variant<Success, Fail>;
KOVRAPLUS_JSON_UNTAGGED(NewsEngineResponse)
KOVRAPLUS_JSON_DECLARED_REPEATS(NewsEngineResponse)

}  // namespace quote

namespace analysis {

// A status-and-remarks answer reads as this record of empty texts and zeros.
struct NewsEngineResponse {
  string stock;
  string lastupdate;
  double lastprice = 0;
  double outshared = 0;
  double marketcap = 0;
};
BOOST_DESCRIBE_STRUCT(NewsEngineResponse, (), (stock, lastupdate, lastprice, outshared, marketcap))
KOVRAPLUS_JSON_NULL_DEFAULTS(NewsEngineResponse)
KOVRAPLUS_JSON_DECLARED_REPEATS(NewsEngineResponse)

}  // namespace analysis

// ---- the corporate news list ----

struct NewsItem {
  string created_date;
  string title;
  string filename;
  string file_location;
  string news_info_id;
};
BOOST_DESCRIBE_STRUCT(NewsItem, (), (created_date, title, filename, file_location, news_info_id))

struct CorporateNews {
  string stock;
  string lastupdate;
  optional<vector<NewsItem>> data;
};
BOOST_DESCRIBE_STRUCT(CorporateNews, (), (stock, lastupdate, data))
KOVRAPLUS_JSON_DECLARED_REPEATS(CorporateNews)

// ---- all corporate actions and the corporate news by kind: one envelope, five lists ----

struct ActionData {
  string stockCode;
  string action;
};
BOOST_DESCRIBE_STRUCT(ActionData, (), (stockCode, action))

struct DevidenData {
  string cashDividen, cumDate, exDate, recordingDate, paymentDate;
};
BOOST_DESCRIBE_STRUCT(DevidenData, (), (cashDividen, cumDate, exDate, recordingDate, paymentDate))

struct RightIssueData {
  string ratio, price, cumDate, exDate, recordingDate, period;
};
BOOST_DESCRIBE_STRUCT(RightIssueData, (), (ratio, price, cumDate, exDate, recordingDate, period))

struct PublicExposeData {
  string date, time, place;
};
BOOST_DESCRIBE_STRUCT(PublicExposeData, (), (date, time, place))

struct RupsData : PublicExposeData {};
BOOST_DESCRIBE_STRUCT(RupsData, (PublicExposeData), ())

// status, message, length and the list; each answer its own type, so that its messages name it.
#define KOVRAPLUS_CORPORATE_NEWS_ENVELOPE(Name, Record) \
  struct Name {                                         \
    std::int64_t status = 0;                            \
    string message;                                     \
    std::int64_t length = 0;                            \
    optional<vector<Record>> data;                      \
  };                                                    \
  BOOST_DESCRIBE_STRUCT(Name, (), (status, message, length, data)) \
  KOVRAPLUS_JSON_DECLARED_REPEATS(Name)

KOVRAPLUS_CORPORATE_NEWS_ENVELOPE(CorporateNewsActionResponse, ActionData)
KOVRAPLUS_CORPORATE_NEWS_ENVELOPE(CorporateNewsDevidenResponse, DevidenData)
KOVRAPLUS_CORPORATE_NEWS_ENVELOPE(CorporateNewsPublicExposeResponse, PublicExposeData)
KOVRAPLUS_CORPORATE_NEWS_ENVELOPE(CorporateNewsRightIssueResponse, RightIssueData)
KOVRAPLUS_CORPORATE_NEWS_ENVELOPE(CorporateNewsRupsResponse, RupsData)
#undef KOVRAPLUS_CORPORATE_NEWS_ENVELOPE

}  // namespace kovraplus::corporate
